// The codecs under storage methods 2 to 7 and the TEA prefix rule: round trips, stored forms built
// by hand, and refusals of damaged or oversized input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

#include "arithmetic.h"
#include "pack_codec_bytes.h"
#include "tea_cipher.h"

namespace {

using namespace pack_test;

Bytes Encode(CArithmetic& codec, const Bytes& in) {
  Bytes out(codec.OutputBound(static_cast<uint32_t>(in.size())));
  auto n = static_cast<uint32_t>(out.size());
  EXPECT_TRUE(codec.Encode(in.data(), static_cast<uint32_t>(in.size()), out.data(), n));
  out.resize(n);
  return out;
}

// Decodes a copy of in (decoding changes its input) into exactly capacity bytes.
bool Decode(CArithmetic& codec, Bytes in, size_t capacity, Bytes& out) {
  out.assign(capacity + 16, 0xA5);
  auto n = static_cast<uint32_t>(capacity);
  const bool ok = codec.Decode(in.data(), static_cast<uint32_t>(in.size()), out.data(), n);
  for (size_t i = capacity; i < out.size(); ++i)
    EXPECT_EQ(out[i], 0xA5) << "written past the capacity at " << i;
  out.resize(ok ? n : 0);
  return ok;
}

TEST(TeaCipher, MatchesThePublishedVectorAndDeciphersBack) {
  // All-zero key and block: the published first vector of TEA.
  const TeaKey zero = {0, 0, 0, 0};
  uint8_t block[8] = {};
  TeaEncipher(block, zero);
  const uint8_t expected[8] = {0x0A, 0x3A, 0xEA, 0x41, 0x40, 0xA9, 0xBA, 0x94};
  EXPECT_EQ(Bytes(block, block + 8), Bytes(expected, expected + 8));
  TeaDecipher(block, zero);
  EXPECT_EQ(Bytes(block, block + 8), Bytes(8, 0));

  Bytes text = BytesOf("kalvestr");
  Bytes mine = text;
  TeaEncipher(mine.data(), ka_settings::kTeaKeys[1]);
  EXPECT_EQ(mine, EncipherBlocksAt(text, {0}, KeyOfCodec(5)));
}

// The prefix rule on its own: which blocks of data of a given length are enciphered.
struct PrefixCase {
  uint32_t length;
  uint32_t limit;
  size_t enciphered;  // bytes from the start that are enciphered
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.length << " bytes, limit " << c.limit; }

class TeaPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(TeaPrefix, EnciphersOnlyTheBlocksTheRuleNames) {
  const PrefixCase& c = GetParam();
  const Bytes plain = RandomBytes(c.length, c.length);
  Bytes data = plain;
  TeaEncipherPrefix(data.data(), c.length, c.limit, ka_settings::kTeaKeys[2]);
  EXPECT_EQ(data, EncipherBlocksAt(plain, BlockOffsets(c.enciphered), KeyOfCodec(6)));
  TeaDecipherPrefix(data.data(), c.length, c.limit, ka_settings::kTeaKeys[2]);
  EXPECT_EQ(data, plain);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, TeaPrefix,
                         testing::Values(PrefixCase{0, 64, 0}, PrefixCase{7, 64, 0}, PrefixCase{8, 64, 0},
                                         PrefixCase{9, 64, 8}, PrefixCase{16, 64, 8}, PrefixCase{17, 64, 16},
                                         PrefixCase{64, 64, 56}, PrefixCase{65, 64, 64},
                                         PrefixCase{200, 64, 64}, PrefixCase{128, 128, 120},
                                         PrefixCase{129, 128, 128}, PrefixCase{200, 128, 128}));

// Every codec gives back what it encoded, for the sizes around every block and prefix boundary.
class CodecRoundTrip : public testing::TestWithParam<int> {};

TEST_P(CodecRoundTrip, DecodesWhatItEncoded) {
  auto codec = CreateCodec(GetParam());
  EXPECT_EQ(codec->GetMode(), static_cast<uint32_t>(GetParam()));
  EXPECT_TRUE(codec->IsMode(GetParam(), 0));
  EXPECT_FALSE(codec->IsMode(GetParam(), 1));
  for (size_t size : {0, 1, 7, 8, 9, 16, 17, 63, 64, 65, 127, 128, 129, 4096, 100000}) {
    for (const Bytes& content : {RandomBytes(size, 7), TextBytes(size)}) {
      const Bytes coded = Encode(*codec, content);
      EXPECT_LE(coded.size(), codec->OutputBound(static_cast<uint32_t>(size)));
      Bytes back;
      ASSERT_TRUE(Decode(*codec, coded, size, back)) << "size " << size;
      EXPECT_EQ(back, content) << "size " << size;
    }
  }
}

TEST_P(CodecRoundTrip, RefusesAnOutputTooSmallAndWritesNothingPastIt) {
  auto codec = CreateCodec(GetParam());
  const Bytes content = TextBytes(5000);
  const Bytes coded = Encode(*codec, content);
  Bytes back;
  EXPECT_FALSE(Decode(*codec, coded, content.size() - 1, back));
  EXPECT_FALSE(Decode(*codec, coded, 0, back));
  // Encoding into too little room fails as well.
  Bytes out(10);
  auto n = static_cast<uint32_t>(out.size());
  EXPECT_FALSE(codec->Encode(content.data(), 5000, out.data(), n));
}

TEST_P(CodecRoundTrip, DecodedBoundCoversTheMostCompressibleContent) {
  auto codec = CreateCodec(GetParam());
  const Bytes zeros(4 << 20, 0);
  const Bytes coded = Encode(*codec, zeros);
  EXPECT_GE(codec->MaxDecodedSize(static_cast<uint32_t>(coded.size())), zeros.size());
}

INSTANTIATE_TEST_SUITE_P(AllCodecs, CodecRoundTrip, testing::Values(2, 3, 4, 5, 6, 7));

TEST(CodecBounds, OutputBoundOfEachCodec) {
  for (int id : {2, 3, 4, 5}) {
    EXPECT_EQ(CreateCodec(id)->OutputBound(0), 1024u);
    EXPECT_EQ(CreateCodec(id)->OutputBound(100), 1224u);
  }
  for (int id : {6, 7}) {
    EXPECT_EQ(CreateCodec(id)->OutputBound(0), 0u);
    EXPECT_EQ(CreateCodec(id)->OutputBound(100), 100u);
  }
  // Method 1 has no codec.
  EXPECT_EQ(CreateCodec(1), nullptr);
  EXPECT_EQ(CreateCodec(8), nullptr);
}

// ---- Stored forms, built byte by byte ----

// "abc" as LZO1X stores it: one literal run (17 + 3), the bytes, and the end marker.
const Bytes kLzoAbc = {0x14, 'a', 'b', 'c', 0x11, 0x00, 0x00};
// "abc" as a zlib stream of one stored block: header, final stored block of 3 bytes, Adler-32.
const Bytes kZlibStoredAbc = {0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFF,
                              'a',  'b',  'c',  0x02, 0x4D, 0x01, 0x27};

TEST(CodecStoredForm, LzoReadsAndWritesTheStream) {
  CLzoArithmetic lzo;
  EXPECT_EQ(Encode(lzo, BytesOf("abc")), kLzoAbc);
  Bytes back;
  ASSERT_TRUE(Decode(lzo, kLzoAbc, 3, back));
  EXPECT_EQ(back, BytesOf("abc"));
}

TEST(CodecStoredForm, ZlibReadsAStoredBlockAndWritesWhatZlibWrites) {
  CZlibArithmetic codec;
  Bytes back;
  ASSERT_TRUE(Decode(codec, kZlibStoredAbc, 3, back));
  EXPECT_EQ(back, BytesOf("abc"));
  const Bytes content = TextBytes(3000);
  Bytes expected(compressBound(3000));
  uLongf n = expected.size();
  ASSERT_EQ(compress(expected.data(), &n, content.data(), 3000), Z_OK);
  expected.resize(n);
  EXPECT_EQ(Encode(codec, content), expected);
}

TEST(CodecStoredForm, TeaVariantsOfLzoAndZlibEncipherTheStreamsHead) {
  // A 14-byte stream: only its first block is enciphered (the second would end past the data).
  Bytes back;
  CZlibArithmeticEncryptType1 zlibTea;
  ASSERT_TRUE(Decode(zlibTea, EncipherBlocksAt(kZlibStoredAbc, {0}, KeyOfCodec(5)), 3, back));
  EXPECT_EQ(back, BytesOf("abc"));
  // A 7-byte stream stays plain.
  CLzoArithmeticEncryptType1 lzoTea;
  EXPECT_EQ(Encode(lzoTea, BytesOf("abc")), kLzoAbc);
  ASSERT_TRUE(Decode(lzoTea, kLzoAbc, 3, back));
  EXPECT_EQ(back, BytesOf("abc"));
}

// Compressed streams of exactly 64 and 65 bytes: incompressible content is stored by zlib with 11
// bytes around it, and by LZO1X as one literal run with 4.
struct HeadCase {
  int codec;
  size_t contentSize;
  size_t codedSize;
  size_t enciphered;
};

void PrintTo(const HeadCase& c, std::ostream* os) {
  *os << "codec " << c.codec << ", " << c.codedSize << " bytes";
}

class CompressedHead : public testing::TestWithParam<HeadCase> {};

TEST_P(CompressedHead, EnciphersAtMostTheFirst64Bytes) {
  const HeadCase& c = GetParam();
  const Bytes content = RandomBytes(c.contentSize, 99);
  const Bytes plainCoded = Encode(*CreateCodec(c.codec - 2), content);
  ASSERT_EQ(plainCoded.size(), c.codedSize);
  const Bytes expected = EncipherBlocksAt(plainCoded, BlockOffsets(c.enciphered), KeyOfCodec(c.codec));
  auto codec = CreateCodec(c.codec);
  EXPECT_EQ(Encode(*codec, content), expected);
  Bytes back;
  ASSERT_TRUE(Decode(*codec, expected, content.size(), back));
  EXPECT_EQ(back, content);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, CompressedHead,
                         testing::Values(HeadCase{5, 53, 64, 56}, HeadCase{5, 54, 65, 64},
                                         HeadCase{5, 500, 511, 64}, HeadCase{4, 60, 64, 56},
                                         HeadCase{4, 61, 65, 64}));

struct CopyCase {
  size_t size;
  size_t enciphered;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class TeaCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(TeaCopy, StoresTheCopyWithItsFirst128BytesEnciphered) {
  const Bytes content = RandomBytes(GetParam().size, 5);
  const Bytes expected = EncipherBlocksAt(content, BlockOffsets(GetParam().enciphered), KeyOfCodec(6));
  CArithmeticEncryptType1 codec;
  EXPECT_EQ(Encode(codec, content), expected);
  Bytes back;
  ASSERT_TRUE(Decode(codec, expected, content.size(), back));
  EXPECT_EQ(back, content);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, TeaCopy,
                         testing::Values(CopyCase{8, 0}, CopyCase{16, 8}, CopyCase{17, 16}, CopyCase{64, 56},
                                         CopyCase{65, 64}, CopyCase{128, 120}, CopyCase{200, 128}));

// The XOR chain, built by hand: each block after the first that ends before the data's end is
// XORed with the plain block before it; the rest is copied; then the first block is enciphered.
Bytes XorChain(const Bytes& in) {
  Bytes out = in;
  if (in.size() < 8) return out;
  for (size_t b = 8; b + 8 < in.size(); b += 8)
    for (size_t i = 0; i < 8; ++i) out[b + i] = in[b - 8 + i] ^ in[b + i];
  return EncipherBlocksAt(out, {0}, KeyOfCodec(7));
}

class XorChainForm : public testing::TestWithParam<size_t> {};

TEST_P(XorChainForm, StoresTheChainedBlocks) {
  const Bytes content = RandomBytes(GetParam(), 11);
  const Bytes expected = XorChain(content);
  CArithmeticEncryptType2 codec;
  EXPECT_EQ(Encode(codec, content), expected);
  Bytes back;
  ASSERT_TRUE(Decode(codec, expected, content.size(), back));
  EXPECT_EQ(back, content);
}

INSTANTIATE_TEST_SUITE_P(Sizes, XorChainForm, testing::Values(0, 7, 8, 9, 16, 17, 24, 25, 1000));

TEST(CodecStoredForm, XorChainOfThreeBlocksByteForByte) {
  // 24 bytes: the second block is XORed with the first, the third (ending at the end) is copied.
  Bytes content(24);
  for (size_t i = 0; i < 24; ++i) content[i] = static_cast<uint8_t>(i * 3 + 1);
  Bytes expected = content;
  for (size_t i = 0; i < 8; ++i) expected[8 + i] = content[i] ^ content[8 + i];
  expected = EncipherBlocksAt(expected, {0}, KeyOfCodec(7));
  CArithmeticEncryptType2 codec;
  EXPECT_EQ(Encode(codec, content), expected);
  EXPECT_EQ(Bytes(expected.begin() + 16, expected.end()), Bytes(content.begin() + 16, content.end()));
}

TEST(CodecDamage, MalformedStreamsFailWithoutWritingPastTheCapacity) {
  Bytes back;
  // LZO: a literal run longer than the stream, and a match reaching before the output's start.
  EXPECT_FALSE(Decode(*CreateCodec(2), {0x20, 'a', 'b'}, 100, back));
  EXPECT_FALSE(Decode(*CreateCodec(2), {0x12, 'a', 0x20, 0xFF, 0xFF, 0x11, 0x00, 0x00}, 100, back));
  // A stream that ends before its bytes do.
  Bytes trailing = kLzoAbc;
  trailing.push_back(0);
  EXPECT_FALSE(Decode(*CreateCodec(2), trailing, 100, back));
  // zlib: a wrong checksum, a cut stream.
  Bytes badSum = kZlibStoredAbc;
  badSum.back() ^= 1;
  EXPECT_FALSE(Decode(*CreateCodec(3), badSum, 100, back));
  EXPECT_FALSE(Decode(*CreateCodec(3), Bytes(kZlibStoredAbc.begin(), kZlibStoredAbc.end() - 1), 100, back));
  for (int id : {2, 3, 4, 5}) {
    for (size_t cut = 0; cut < 40; ++cut) {
      Bytes coded = Encode(*CreateCodec(id), TextBytes(20000));
      coded.resize(std::min(coded.size(), cut));
      EXPECT_FALSE(Decode(*CreateCodec(id), coded, 20000, back)) << "codec " << id << " cut at " << cut;
    }
  }
}

}  // namespace
