// Memory that lies below 4 GiB, for callers that hand addresses to code computing them modulo
// 2^32 (scripts that add offsets to an address with 32-bit arithmetic).
//
// Every block is its own mapping of whole pages, zero-filled; blocks are meant to be few and
// long-lived. Safe from any thread.
#pragma once
#include <cstddef>

namespace platform {

// A block of at least size bytes (at least one) whose every byte lies below 2^32, or null when
// no such memory is left.
void* AllocateLowMemory(size_t size);

// Releases a block AllocateLowMemory answered. Null, and any address that is not the start of a
// live block, are ignored, so a stray or repeated release cannot unmap memory it does not own.
void FreeLowMemory(void* block);

}  // namespace platform
