// Feeds arbitrary bytes to both decompressors with small output capacities. Neither may write
// beyond the capacity or claim more than it; whatever one accepts must compress and decompress
// back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ka_compress.h"

namespace {

// The libraries are not built with the sanitizers, so a guard area behind the output shows
// writes beyond the capacity.
constexpr size_t kGuardSize = 256;
constexpr uint8_t kGuard = 0x5A;

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Output {
  explicit Output(uint32_t capacity) : capacity(capacity), bytes(capacity + kGuardSize, kGuard) {}
  void CheckGuard() const {
    for (size_t i = capacity; i < bytes.size(); ++i) Require(bytes[i] == kGuard);
  }
  uint32_t capacity;
  std::vector<uint8_t> bytes;
};

void CheckLZORoundTrip(const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> packed(ka_base::kaCompressLZOBound(size));
  const int n = ka_base::kaCompressLZO(data, size, packed.data());
  Require(n > 0);
  std::vector<uint8_t> back(size);
  Require(ka_base::kaDecompressLZO(packed.data(), static_cast<uint32_t>(n), back.data(), size) ==
          static_cast<int>(size));
  Require(size == 0 || std::memcmp(back.data(), data, size) == 0);
}

void CheckZlibRoundTrip(const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> packed(ka_base::kaCompressZlibBound(size));
  uint32_t n = static_cast<uint32_t>(packed.size());
  Require(ka_base::kaCompressZlib(data, size, packed.data(), &n));
  std::vector<uint8_t> back(size);
  uint32_t m = size;
  Require(ka_base::kaUncompressZlib(packed.data(), n, back.data(), &m) && m == size);
  Require(size == 0 || std::memcmp(back.data(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the capacity, 0 to 4095 bytes; the rest is the compressed input.
  const uint32_t capacity = data[0] | (data[1] & 0x0F) << 8;
  const uint8_t* in = data + 2;
  const uint32_t inSize = static_cast<uint32_t>(size - 2);

  Output lzo(capacity);
  const int n = ka_base::kaDecompressLZO(in, inSize, lzo.bytes.data(), capacity);
  lzo.CheckGuard();
  Require(n <= static_cast<int>(capacity));
  if (n >= 0) CheckLZORoundTrip(lzo.bytes.data(), static_cast<uint32_t>(n));

  Output zlib(capacity);
  uint32_t written = capacity;
  const bool ok = ka_base::kaUncompressZlib(in, inSize, zlib.bytes.data(), &written);
  zlib.CheckGuard();
  Require(ok ? written <= capacity : written == capacity);
  if (ok) CheckZlibRoundTrip(zlib.bytes.data(), written);
  return 0;
}
