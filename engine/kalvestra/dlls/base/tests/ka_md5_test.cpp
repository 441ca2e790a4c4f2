/*
 * Checks the MD5 class against known digests, first for input handed over in one piece, then for
 * the same input in other divisions, and finally for input pulled from a reader function. Bytes
 * collect through Update, and Final turns them into the stored digest and starts a new input, so
 * one object can serve several inputs in turn. The digest stays readable until the next successful
 * Final or stream. The stream tests use a fake reader that notes each requested size and can run
 * dry early.
 */
#include "ka_md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ka_str.h"

namespace ka_base {
namespace {

// One character more than the 32 digits, for the NUL that ToHex writes.
std::string Hex(const KaMD5& md5) {
  char hex[kMD5HexLength + 1];
  md5.ToHex(hex, sizeof(hex));
  return hex;
}

// Takes the length from the string, not from a NUL, and serves as the plain one-call reference for
// the known digests.
std::string DigestOf(const std::string& bytes) {
  KaMD5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  return Hex(md5);
}

struct Vector {
  std::string input;
  const char* hex;
};

// The RFC 1321 test suite, then runs of 'a' at every length where the padding changes shape:
// the length field just fits after the message, just does not, and the message fills blocks.
const Vector kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
    {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
    {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
};

TEST(KaMD5, KnownDigests) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(DigestOf(v.input), v.hex) << "length " << v.input.size();
  }
}

// Split 0 and split at the full length are included, so one of the two updates may be empty. The
// null update of zero bytes in between must change nothing.
TEST(KaMD5, EverySplitOfTheInputGivesTheSameDigest) {
  for (const Vector& v : kVectors) {
    for (size_t split = 0; split <= v.input.size(); ++split) {
      KaMD5 md5;
      md5.Update(v.input.data(), split);
      md5.Update(nullptr, 0);
      md5.Update(v.input.data() + split, v.input.size() - split);
      md5.Final();
      ASSERT_EQ(Hex(md5), v.hex) << "length " << v.input.size() << " split at " << split;
    }
  }
}

TEST(KaMD5, AMillionAsInUnevenPieces) {
  const std::string a(1'000'000, 'a');
  KaMD5 md5;
  // Uneven sizes meet the 64-byte block in different ways: 1 + 63 just fills one, 64 is a whole
  // one, and 65 leaves a byte over. One round of seven takes 11,440 bytes.
  const size_t pieces[] = {1, 63, 64, 65, 1000, 10240, 7};
  size_t done = 0;
  for (int i = 0; done < a.size(); ++i) {
    // The minimum cuts the last piece. After 87 rounds 4,720 bytes remain, the next five pieces
    // use 1,193 of them, and the piece of 10,240 shrinks to 3,527.
    const size_t n = std::min(pieces[i % 7], a.size() - done);
    md5.Update(a.data() + done, n);
    done += n;
  }
  md5.Final();
  EXPECT_EQ(Hex(md5), "7707d6ae4e027c70eea2a935c2296f21");
}

// Bytes given to Update don't show in the digest before Final is called.
TEST(KaMD5, DigestIsZeroUntilTheFirstFinal) {
  KaMD5 md5;
  md5.Update("abc", 3);
  EXPECT_EQ(Hex(md5), std::string(32, '0'));
}

// The second "abc" must give the digest of "abc" alone, not of "abcabc", which proves that Final
// cleared the context.
TEST(KaMD5, FinalStartsANewInputAndResetDropsPendingBytes) {
  KaMD5 md5;
  md5.Update("abc", 3);
  md5.Final();
  md5.Update("abc", 3);
  md5.Final();
  EXPECT_EQ(Hex(md5), "900150983cd24fb0d6963f7d28e17f72");

  md5.Update("something else", 14);
  md5.Reset();
  EXPECT_EQ(Hex(md5), "900150983cd24fb0d6963f7d28e17f72");  // the last Final stays readable
  md5.Final();
  // The digest of empty input, so nothing of "something else" survived the Reset.
  EXPECT_EQ(Hex(md5), "d41d8cd98f00b204e9800998ecf8427e");
}

// The returned pointer is the same with and without a target buffer, and a null target only skips
// the copy.
TEST(KaMD5, GetDigestCopiesTheBytesInOrder) {
  KaMD5 md5;
  md5.Update("abc", 3);
  md5.Final();
  uint8_t out[kMD5DigestSize] = {};
  EXPECT_EQ(md5.GetDigest(out), md5.GetDigest());
  EXPECT_EQ(md5.GetDigest(nullptr), md5.GetDigest());
  const uint8_t expected[kMD5DigestSize] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                            0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(std::memcmp(out, expected, kMD5DigestSize), 0);
}

// For a size n above 0, at most n - 1 digits are written, then a NUL: 17 gives 16 digits, and 40
// gives just the 32 there are.
TEST(KaMD5, ToHexNeverWritesBeyondTheGivenSize) {
  KaMD5 md5;
  md5.Update("abc", 3);
  md5.Final();
  const std::string full = "900150983cd24fb0d6963f7d28e17f72";
  // The size given and the text found; for sizes of 0 and below the buffer stays untouched.
  const struct {
    int size;
    std::string text;
  } cases[] = {{-1, ""},   {0, ""},   {1, ""}, {2, "9"}, {17, full.substr(0, 16)}, {32, full.substr(0, 31)},
               {33, full}, {40, full}};
  for (const auto& c : cases) {
    char buffer[48];
    std::memset(buffer, '#', sizeof(buffer));
    md5.ToHex(buffer, c.size);
    if (c.size <= 0) {
      EXPECT_EQ(buffer[0], '#') << "size " << c.size;
      continue;
    }
    EXPECT_EQ(std::string(buffer), c.text) << "size " << c.size;
    // The first position after the NUL. For size 2 the text is "9", so the 46 bytes from index 2
    // on must still be '#'.
    const size_t end = c.text.size() + 1;
    EXPECT_EQ(std::string(buffer + end, sizeof(buffer) - end), std::string(sizeof(buffer) - end, '#'))
        << "size " << c.size;
  }
  md5.ToHex(nullptr, 33);  // nothing to write to, nothing happens
}

TEST(KaMD5, ToStringAndMD5StringAgree) {
  uint8_t digest[kMD5DigestSize];
  MD5String("abc", digest);
  KaMD5 md5;
  md5.Update("abc", 3);
  md5.Final();
  EXPECT_EQ(std::memcmp(digest, md5.GetDigest(), kMD5DigestSize), 0);
  EXPECT_STREQ(md5.ToString().c_str(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5.ToString().Length(), kMD5HexLength);

  MD5String("", digest);
  const uint8_t empty[kMD5DigestSize] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                         0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
  EXPECT_EQ(std::memcmp(digest, empty, kMD5DigestSize), 0);
}

// A stream over a byte buffer that records the sizes asked for and can stop early.
class FakeStream {
 public:
  explicit FakeStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  // The returned function holds a pointer to this stream, so the stream must outlive it. Each call
  // hands out the next bytes and moves the position.
  KaMD5::ReadFn Reader() {
    return [this](void* buffer, uint32_t size) {
      m_requests.push_back(size);
      // Less than asked is delivered near the end: with 100 bytes left, a request for 10,240
      // returns 100 and the next one 0.
      const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(m_bytes.size() - m_pos));
      if (n > 0) std::memcpy(buffer, m_bytes.data() + m_pos, n);
      m_pos += n;
      return n;
    };
  }
  const std::vector<uint32_t>& Requests() const { return m_requests; }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
  std::vector<uint32_t> m_requests;
};

// The values repeat every 251 bytes, a length that fits neither the 64-byte nor the 10,240-byte
// block, so a block skipped or read twice changes the digest.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 % 251);
  return bytes;
}

// The last request asks for just the rest, 25,000 - 2 x 10,240 = 4,520, and not for a full block.
TEST(KaMD5Stream, ReadsInFileBlocksAndDigestsEverything) {
  FakeStream stream(Pattern(25000));
  KaMD5 md5;
  ASSERT_TRUE(md5.DigestStream(25000, stream.Reader()));
  EXPECT_EQ(Hex(md5), "8c9a20b9525fef62ab578b2bcf54f9e9");
  EXPECT_EQ(stream.Requests(), (std::vector<uint32_t>{10240, 10240, 4520}));
}

TEST(KaMD5Stream, EmptyStreamGivesTheEmptyDigestWithoutReading) {
  FakeStream stream({});
  KaMD5 md5;
  md5.Update("pending", 7);  // a new context is taken
  ASSERT_TRUE(md5.DigestStream(0, stream.Reader()));
  EXPECT_EQ(Hex(md5), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_TRUE(stream.Requests().empty());
}

// The stream should hold two blocks of 10,240. It ends before the first, inside it, exactly after
// it, or one byte short of the second, and each case must fail the same way.
TEST(KaMD5Stream, ShortReadFailsAndKeepsThePreviousDigest) {
  for (size_t available : {size_t{0}, size_t{100}, size_t{10240}, size_t{20479}}) {
    FakeStream stream(Pattern(available));
    KaMD5 md5;
    md5.Update("abc", 3);
    md5.Final();
    EXPECT_FALSE(md5.DigestStream(20480, stream.Reader())) << available << " bytes there";
    EXPECT_EQ(Hex(md5), "900150983cd24fb0d6963f7d28e17f72");
    md5.Final();  // the failed stream left nothing behind in the context
    EXPECT_EQ(Hex(md5), "d41d8cd98f00b204e9800998ecf8427e");
  }
}

// An answer of 11 for a request of 10 can't be true. Accepting it would digest a byte the reader
// was never asked for.
TEST(KaMD5Stream, ReaderClaimingMoreThanAskedFails) {
  KaMD5 md5;
  EXPECT_FALSE(md5.DigestStream(10, [](void*, uint32_t size) { return size + 1; }));
}

}  // namespace
}  // namespace ka_base
