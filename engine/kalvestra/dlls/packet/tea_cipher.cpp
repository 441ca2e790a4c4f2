// TEA, enciphering 64-bit blocks with a 128-bit key in 32 cycles.
#include "tea_cipher.h"

namespace {

// The running sum and both halves wrap modulo 2^32, and deciphering needs exactly that wrap, so
// these stay unsigned 32-bit.
constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;
constexpr uint32_t kBlock = 8;

// Put together from single bytes, so the value depends neither on the host's byte order nor on the
// alignment of p.
uint32_t Load(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void Store(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// One loop serves both directions, so they pick the same blocks. With length 24 and limit 24,
// offsets 0 and 8 are processed, while 16 + 8 < 24 fails. The 64-bit b keeps b + 8 from wrapping.
template <void (*Cipher)(uint8_t*, const TeaKey&)>
void ApplyPrefix(uint8_t* data, uint32_t length, uint32_t limit, const TeaKey& key) {
  // Strict on both sides: a block that ends exactly at the end of the data stays plain.
  for (uint64_t b = 0; b < limit && b + kBlock < length; b += kBlock) Cipher(data + b, key);
}

}  // namespace

void TeaEncipher(uint8_t* block, const TeaKey& key) {
  uint32_t y = Load(block);
  uint32_t z = Load(block + 4);
  uint32_t sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    sum += kDelta;
    y += ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
    z += ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
  }
  Store(block, y);
  Store(block + 4, z);
}

void TeaDecipher(uint8_t* block, const TeaKey& key) {
  uint32_t y = Load(block);
  uint32_t z = Load(block + 4);
  // The sum enciphering ends with, 0xC6EF3720 after the wrap.
  uint32_t sum = kDelta * kCycles;
  for (int i = 0; i < kCycles; ++i) {
    // Steps are undone in reverse: z first, because it was mixed with the new y.
    z -= ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
    y -= ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
    sum -= kDelta;
  }
  Store(block, y);
  Store(block + 4, z);
}

void TeaEncipherPrefix(uint8_t* data, uint32_t length, uint32_t limit, const TeaKey& key) {
  ApplyPrefix<TeaEncipher>(data, length, limit, key);
}

void TeaDecipherPrefix(uint8_t* data, uint32_t length, uint32_t limit, const TeaKey& key) {
  ApplyPrefix<TeaDecipher>(data, length, limit, key);
}
