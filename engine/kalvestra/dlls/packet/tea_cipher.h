// The TEA block cipher that scrambles the stored bytes of storage methods 4 to 7 (and, through
// method 5, every pack's file table): 64-bit blocks, a 128-bit key, 32 cycles.
//
// Contract:
//  - A block is 8 bytes: two little-endian u32 halves, y (bytes 0 to 3) and z (bytes 4 to 7).
//  - The prefix functions scramble the leading blocks of a buffer: the block at offset b is
//    processed while b < limit and b + 8 < length, stopping at the first offset that fails. So 8
//    bytes or fewer stay plain, a block ending exactly at the end of the data stays plain, and at
//    most limit bytes are enciphered. Packs on disk depend on this rule byte for byte.
#pragma once
#include <cstdint>

using TeaKey = uint32_t[4];

// Enciphers or deciphers one 8-byte block in place.
void TeaEncipher(uint8_t* block, const TeaKey& key);
void TeaDecipher(uint8_t* block, const TeaKey& key);

// Enciphers or deciphers the leading blocks of data[0..length) in place by the prefix rule.
void TeaEncipherPrefix(uint8_t* data, uint32_t length, uint32_t limit, const TeaKey& key);
void TeaDecipherPrefix(uint8_t* data, uint32_t length, uint32_t limit, const TeaKey& key);
