// The base library's compression calls: LZO1X-1 (pack entries, network frames, downloads) and
// zlib (pack storage methods), thin calls over the two libraries.
//
// Every call works on one whole buffer. Destinations are caller memory; a call never writes
// beyond the capacity it is given (for kaCompressLZO, beyond kaCompressLZOBound of the source).
// All calls are safe from any thread: each thread that compresses with LZO has its own work area.
#pragma once
#include <cstdint>

namespace ka_base {

// The most bytes kaCompressLZO can write for srcLen bytes of input (incompressible data grows).
uint64_t kaCompressLZOBound(uint32_t srcLen);

// LZO1X-1 compression of src[0..srcLen) into dst, which must hold kaCompressLZOBound(srcLen)
// bytes. Answers the compressed length (an empty input compresses to 3 bytes), or -1 when the
// input is too large for a 32-bit result.
int kaCompressLZO(const void* src, uint32_t srcLen, void* dst);

// LZO1X decompression of one whole compressed buffer into dst, which holds dstCapacity bytes.
// Answers the decompressed length, or -1 when the data is damaged, does not fit dstCapacity, or
// does not end exactly at srcLen. Nothing is written beyond dstCapacity in any case.
int kaDecompressLZO(const void* src, uint32_t srcLen, void* dst, uint32_t dstCapacity);

// The most bytes kaCompressZlib can write for srcLen bytes of input.
uint64_t kaCompressZlibBound(uint32_t srcLen);

// zlib compression (a zlib stream at the default level) of src[0..srcLen) into dst. *dstLen
// holds dst's capacity on entry and the bytes written on success. False when dst is too small
// or dstLen is null; *dstLen is then left as it was.
bool kaCompressZlib(const void* src, uint32_t srcLen, void* dst, uint32_t* dstLen);

// zlib decompression of one zlib stream in src[0..srcLen) into dst. *dstLen holds dst's
// capacity on entry and the bytes written on success. False when the data is damaged or cut
// short, when it does not fit dst, or when dstLen is null; *dstLen is then left as it was.
bool kaUncompressZlib(const void* src, uint32_t srcLen, void* dst, uint32_t* dstLen);

}  // namespace ka_base
