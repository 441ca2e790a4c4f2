// Helpers of the codec and storage-method tests: sample contents, and a TEA written out here
// from the published description, so that stored forms are built by hand rather than with the
// cipher under test.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ka_settings.h"

namespace pack_test {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Text-like bytes that compress well.
inline Bytes TextBytes(size_t n) {
  const std::string line = "data\\maps\\town01.kap 4096 9e107d9d372bb6826bd81d3542a419d6\n";
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(line[i % line.size()] + (i / 997) % 3);
  return bytes;
}

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The key of TEA codec 4, 5, 6 or 7 as the settings give it.
inline const uint32_t* KeyOfCodec(int codec) { return ka_settings::kTeaKeys[codec - 4]; }

// One block enciphered with TEA: 32 cycles, delta 0x9E3779B9, halves little-endian.
inline void ReferenceTeaBlock(uint8_t* p, const uint32_t* k) {
  uint32_t y = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  uint32_t z = uint32_t{p[4]} | uint32_t{p[5]} << 8 | uint32_t{p[6]} << 16 | uint32_t{p[7]} << 24;
  uint32_t sum = 0;
  for (int n = 0; n < 32; ++n) {
    sum += 0x9E3779B9u;
    y += ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
    z += ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
  }
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>(y >> (8 * i));
    p[4 + i] = static_cast<uint8_t>(z >> (8 * i));
  }
}

// bytes with the blocks at the listed offsets enciphered.
inline Bytes EncipherBlocksAt(Bytes bytes, const std::vector<size_t>& offsets, const uint32_t* key) {
  for (size_t offset : offsets) ReferenceTeaBlock(bytes.data() + offset, key);
  return bytes;
}

// 0, 8, ... up to (not including) end.
inline std::vector<size_t> BlockOffsets(size_t end) {
  std::vector<size_t> offsets;
  for (size_t b = 0; b < end; b += 8) offsets.push_back(b);
  return offsets;
}

}  // namespace pack_test
