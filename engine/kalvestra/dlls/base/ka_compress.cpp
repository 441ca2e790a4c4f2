// The compression calls over liblzo2 and zlib.
#include "ka_compress.h"

#include <lzo1x.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace ka_base {
namespace {

// The library checks once that it was built for this machine's type sizes.
bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// LZO1X-1 keeps its dictionary in a work area of the caller. Sharing one between threads would
// let two compressions overwrite each other's dictionary and produce damaged output, so every
// thread that compresses gets its own, made on its first compression.
lzo_voidp LzoWorkArea() {
  constexpr size_t kWords = (LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t);
  thread_local const std::unique_ptr<lzo_align_t[]> area(new lzo_align_t[kWords]);
  return area.get();
}

// compress and uncompress share one shape: destination, its length in and out, source.
using ZlibCall = int (*)(Bytef*, uLongf*, const Bytef*, uLong);

bool RunZlib(ZlibCall call, const void* src, uint32_t srcLen, void* dst, uint32_t* dstLen) {
  if (dstLen == nullptr) return false;
  uLongf written = *dstLen;
  if (call(static_cast<Bytef*>(dst), &written, static_cast<const Bytef*>(src), srcLen) != Z_OK) return false;
  *dstLen = static_cast<uint32_t>(written);
  return true;
}

}  // namespace

uint64_t kaCompressLZOBound(uint32_t srcLen) { return uint64_t{srcLen} + srcLen / 16 + 64 + 3; }

int kaCompressLZO(const void* src, uint32_t srcLen, void* dst) {
  if (!LzoReady() || kaCompressLZOBound(srcLen) > INT_MAX) return -1;
  lzo_uint written = 0;
  if (lzo1x_1_compress(static_cast<const lzo_bytep>(src), srcLen, static_cast<lzo_bytep>(dst), &written,
                       LzoWorkArea()) != LZO_E_OK)
    return -1;
  return static_cast<int>(written);
}

int kaDecompressLZO(const void* src, uint32_t srcLen, void* dst, uint32_t dstCapacity) {
  // The shortest stream is the 3-byte end marker; anything shorter is not worth a call.
  if (!LzoReady() || srcLen < 3) return -1;
  lzo_uint written = std::min<uint32_t>(dstCapacity, INT_MAX);
  // The safe decompressor checks every read against srcLen and every write against the
  // capacity. A stream that ends before srcLen counts as damaged too: the caller's length then
  // does not describe the data, so the result cannot be trusted to be what was stored.
  if (lzo1x_decompress_safe(static_cast<const lzo_bytep>(src), srcLen, static_cast<lzo_bytep>(dst), &written,
                            nullptr) != LZO_E_OK)
    return -1;
  return static_cast<int>(written);
}

uint64_t kaCompressZlibBound(uint32_t srcLen) { return compressBound(srcLen); }

bool kaCompressZlib(const void* src, uint32_t srcLen, void* dst, uint32_t* dstLen) {
  return RunZlib(compress, src, srcLen, dst, dstLen);
}

bool kaUncompressZlib(const void* src, uint32_t srcLen, void* dst, uint32_t* dstLen) {
  if (dstLen == nullptr || *dstLen > 0) return RunZlib(uncompress, src, srcLen, dst, dstLen);
  // zlib answers success for any stream when given no room at all (it decodes into a byte of
  // its own and reports nothing written), which would pass non-empty data off as empty. With
  // one byte of room, only a stream that really is empty succeeds with nothing written.
  uint8_t probe;
  uint32_t written = 1;
  return RunZlib(uncompress, src, srcLen, &probe, &written) && written == 0;
}

}  // namespace ka_base
