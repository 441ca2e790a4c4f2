// The whole-buffer codecs under the storage methods of ids 2 to 7: LZO, zlib, both of them with
// the first 64 coded bytes TEA-enciphered, a TEA-enciphered copy, and an XOR chain of 8-byte
// blocks whose first block is TEA-enciphered. Codec 5 also encodes every pack's file table.
//
// Contract:
//  - Encode and Decode take outLen as the capacity of out and answer the length produced in it;
//    nothing is ever written beyond that capacity. Encode needs a capacity of OutputBound(inLen).
//  - Decode of codecs 4 to 7 deciphers the input in place first: the caller's input is changed.
//  - A codec fails (false) on malformed input and when the result does not fit the capacity;
//    it logs nothing. Whether the length produced is the one expected is the caller's check.
//  - The TEA codecs use the keys of the settings header (ka_settings::kTeaKeys); a pack can be
//    read only with the keys it was written with.
//  - A codec object holds no state besides its key: it may be used from several threads, except
//    that LZO compressions draw on the base library's per-thread work area.
#pragma once
#include <cstdint>
#include <memory>

#include "tea_cipher.h"

class CArithmetic {
 public:
  virtual ~CArithmetic() = default;
  // The codec id, 2 to 7.
  virtual uint32_t GetMode() const = 0;
  // Every codec has version 0.
  virtual uint32_t GetVersion() const { return 0; }
  // True when both equal the codec's own.
  bool IsMode(uint32_t mode, uint32_t version) const { return mode == GetMode() && version == GetVersion(); }
  // The capacity Encode needs for n bytes of input.
  virtual uint64_t OutputBound(uint32_t n) const = 0;
  // The most bytes n coded bytes can decode to; a stored size claiming more is damaged, and is
  // refused before anything is allocated for it.
  virtual uint64_t MaxDecodedSize(uint32_t n) const = 0;
  // Encodes in[0..inLen) into out; outLen: capacity in, produced length out.
  virtual bool Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) = 0;
  // Decodes in[0..inLen) into out; outLen: capacity in, produced length out.
  virtual bool Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) = 0;
};

// Codec 2: LZO1X-1; decoding checks every write against the capacity.
class CLzoArithmetic : public CArithmetic {
 public:
  uint32_t GetMode() const override { return 2; }
  // 2n + 1024.
  uint64_t OutputBound(uint32_t n) const override;
  // 1032n + 1024: no deflate stream expands further, and LZO1X stays well below it.
  uint64_t MaxDecodedSize(uint32_t n) const override;
  bool Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
  bool Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
};

// Codec 3: a zlib stream at the default level.
class CZlibArithmetic : public CArithmetic {
 public:
  uint32_t GetMode() const override { return 3; }
  // 2n + 1024.
  uint64_t OutputBound(uint32_t n) const override;
  // 1032n + 1024: no deflate stream expands further, and LZO1X stays well below it.
  uint64_t MaxDecodedSize(uint32_t n) const override;
  bool Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
  bool Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
};

// Codec 4: codec 2, then TEA over the first 64 bytes of the result.
class CLzoArithmeticEncryptType1 : public CLzoArithmetic {
 public:
  uint32_t GetMode() const override { return 4; }
  bool Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
  bool Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
};

// Codec 5: codec 3, then TEA over the first 64 bytes of the result. Encodes the file tables.
class CZlibArithmeticEncryptType1 : public CZlibArithmetic {
 public:
  uint32_t GetMode() const override { return 5; }
  bool Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
  bool Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
};

// Codec 6: a copy with TEA over the first 128 bytes. The length is kept.
class CArithmeticEncryptType1 : public CArithmetic {
 public:
  uint32_t GetMode() const override { return 6; }
  // n.
  uint64_t OutputBound(uint32_t n) const override { return n; }
  // n: the length is kept.
  uint64_t MaxDecodedSize(uint32_t n) const override { return n; }
  bool Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
  bool Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
};

// Codec 7: each 8-byte block after the first that ends before the end of the data is XORed with
// the plain block before it, the rest is copied, then the first block is enciphered; fewer than 8
// bytes are copied as they are. The length is kept.
class CArithmeticEncryptType2 : public CArithmetic {
 public:
  uint32_t GetMode() const override { return 7; }
  // n.
  uint64_t OutputBound(uint32_t n) const override { return n; }
  // n: the length is kept.
  uint64_t MaxDecodedSize(uint32_t n) const override { return n; }
  bool Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
  bool Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) override;
};

// A new codec of the id, 2 to 7; null for any other id.
std::unique_ptr<CArithmetic> CreateCodec(uint32_t mode);
