// The six codecs of the storage methods.
#include "arithmetic.h"

#include <cstring>

#include "ka_compress.h"
#include "ka_settings.h"

namespace {

// How far the TEA variants encipher: the head of the coded bytes is enough to make them
// unreadable without the key, and cheap on large entries.
constexpr uint32_t kCompressedPrefix = 64;
constexpr uint32_t kCopyPrefix = 128;
constexpr uint32_t kBlock = 8;

// The keys of codecs 4 to 7, in that order, from the settings header.
const TeaKey& KeyOf(uint32_t codec) { return ka_settings::kTeaKeys[codec - 4]; }

uint64_t CompressedBound(uint32_t n) { return 2 * uint64_t{n} + 1024; }

// Deflate's longest match (258 bytes) costs at least two bits, so no zlib stream decodes to more
// than 1032 times its size; LZO1X's length codes add at most 255 bytes a byte. The margin covers
// the tiny inputs whose headers dominate.
uint64_t DecodedBound(uint32_t n) { return 1032 * uint64_t{n} + 1024; }

bool CopyInto(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  if (inLen > outLen) return false;
  if (inLen > 0) std::memcpy(out, in, inLen);
  outLen = inLen;
  return true;
}

// The chain works on whole 8-byte blocks; their byte order does not matter to a XOR.
uint64_t LoadBlock(const uint8_t* p) {
  uint64_t block;
  std::memcpy(&block, p, kBlock);
  return block;
}

void StoreBlock(uint8_t* p, uint64_t block) { std::memcpy(p, &block, kBlock); }

}  // namespace

uint64_t CLzoArithmetic::OutputBound(uint32_t n) const { return CompressedBound(n); }

uint64_t CLzoArithmetic::MaxDecodedSize(uint32_t n) const { return DecodedBound(n); }

bool CLzoArithmetic::Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  if (outLen < ka_base::kaCompressLZOBound(inLen)) return false;
  const int written = ka_base::kaCompressLZO(in, inLen, out);
  if (written < 0) return false;
  outLen = static_cast<uint32_t>(written);
  return true;
}

bool CLzoArithmetic::Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  // The safe decompressor, bounded by the capacity: malformed bytes cannot write past out.
  const int written = ka_base::kaDecompressLZO(in, inLen, out, outLen);
  if (written < 0) return false;
  outLen = static_cast<uint32_t>(written);
  return true;
}

uint64_t CZlibArithmetic::OutputBound(uint32_t n) const { return CompressedBound(n); }

uint64_t CZlibArithmetic::MaxDecodedSize(uint32_t n) const { return DecodedBound(n); }

bool CZlibArithmetic::Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  return ka_base::kaCompressZlib(in, inLen, out, &outLen);
}

bool CZlibArithmetic::Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  return ka_base::kaUncompressZlib(in, inLen, out, &outLen);
}

bool CLzoArithmeticEncryptType1::Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  if (!CLzoArithmetic::Encode(in, inLen, out, outLen)) return false;
  TeaEncipherPrefix(out, outLen, kCompressedPrefix, KeyOf(4));
  return true;
}

bool CLzoArithmeticEncryptType1::Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  TeaDecipherPrefix(in, inLen, kCompressedPrefix, KeyOf(4));
  return CLzoArithmetic::Decode(in, inLen, out, outLen);
}

bool CZlibArithmeticEncryptType1::Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  if (!CZlibArithmetic::Encode(in, inLen, out, outLen)) return false;
  TeaEncipherPrefix(out, outLen, kCompressedPrefix, KeyOf(5));
  return true;
}

bool CZlibArithmeticEncryptType1::Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  TeaDecipherPrefix(in, inLen, kCompressedPrefix, KeyOf(5));
  return CZlibArithmetic::Decode(in, inLen, out, outLen);
}

bool CArithmeticEncryptType1::Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  if (!CopyInto(in, inLen, out, outLen)) return false;
  TeaEncipherPrefix(out, outLen, kCopyPrefix, KeyOf(6));
  return true;
}

bool CArithmeticEncryptType1::Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  if (inLen > outLen) return false;
  TeaDecipherPrefix(in, inLen, kCopyPrefix, KeyOf(6));
  return CopyInto(in, inLen, out, outLen);
}

bool CArithmeticEncryptType2::Encode(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  if (!CopyInto(in, inLen, out, outLen)) return false;
  if (inLen < kBlock) return true;
  // Each block after the first is XORed with the plain block before it, as long as it ends
  // before the end of the data; the copy above already holds the first block and the rest.
  for (uint64_t b = kBlock; b + kBlock < inLen; b += kBlock) {
    StoreBlock(out + b, LoadBlock(in + b - kBlock) ^ LoadBlock(in + b));
  }
  TeaEncipher(out, KeyOf(7));
  return true;
}

bool CArithmeticEncryptType2::Decode(uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t& outLen) {
  if (!CopyInto(in, inLen, out, outLen)) return false;
  if (inLen < kBlock) return true;
  TeaDecipher(out, KeyOf(7));
  // Each block decodes against the one decoded before it, kept at hand rather than read back.
  uint64_t previous = LoadBlock(out);
  for (uint64_t b = kBlock; b + kBlock < inLen; b += kBlock) {
    previous ^= LoadBlock(in + b);
    StoreBlock(out + b, previous);
  }
  return true;
}

std::unique_ptr<CArithmetic> CreateCodec(uint32_t mode) {
  switch (mode) {
    case 2:
      return std::make_unique<CLzoArithmetic>();
    case 3:
      return std::make_unique<CZlibArithmetic>();
    case 4:
      return std::make_unique<CLzoArithmeticEncryptType1>();
    case 5:
      return std::make_unique<CZlibArithmeticEncryptType1>();
    case 6:
      return std::make_unique<CArithmeticEncryptType1>();
    case 7:
      return std::make_unique<CArithmeticEncryptType2>();
    default:
      return nullptr;
  }
}
