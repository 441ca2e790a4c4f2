// Identity of the calling thread.
#pragma once
#include <cstdint>

namespace platform {

// A number that identifies the calling thread while it runs (the kernel's thread id).
uint32_t CurrentThreadId();

}  // namespace platform
