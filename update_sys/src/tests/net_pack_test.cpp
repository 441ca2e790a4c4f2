/*
 * Checks how messages are packed and read item by item, and how an MD5 digest is turned into text.
 * Expected bytes are laid out by hand, so the tests fix the wire form itself and not just that
 * writing and reading agree. A failed read leaves the caller's variable alone and writes to the
 * log, which a recording output captures.
 */
#include "shared/pack_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_log.h"
#include "tests/ka_log_recording_output.h"

namespace {

using ka_base::KaMemPacket;

// Messages read from bytes laid out by hand: u8, little-endian i32, u16 length with NUL for
// strings, u16 length for binaries.
KaMemPacket Incoming(const std::string& bytes) {
  KaMemPacket packet;
  packet.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0);
  return packet;
}

class PackStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ka_base::kaBaseInit("+[script]\n", nullptr, 0));
    output = new ka_base::RecordingOutput("capture");
    ka_base::kaGetBase()->GetLog()->AddOutput(ka_base::SmartPtr<ka_base::KaLogOutput>(output));
  }
  void TearDown() override { ka_base::kaBaseRelease(); }

  ka_base::RecordingOutput* output = nullptr;
};

TEST_F(PackStreamTest, WritesItemsInTheirWireForm) {
  CNetPack pack;
  pack << uint8_t{0x7B} << int32_t{0x01020304} << std::string("ab");
  KaMemPacket& packet = pack.Packet();
  // One byte, four for the integer with the lowest first, two for the length 3 and three for "ab"
  // with its NUL make 10. The literal is split because "a" and "b" are hex digits and would
  // otherwise be read as part of \x00.
  const std::string expected("\x7B\x04\x03\x02\x01\x03\x00" "ab\x00", 10);
  int32_t size = packet.GetPackedSize();
  std::vector<uint8_t> packed(static_cast<size_t>(size));
  ASSERT_TRUE(packet.Pack(packed.data(), size));
  // The packed form is the byte count, the bytes, then the (empty) bit area.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packed.data()) + 2, expected.size()), expected);
  EXPECT_TRUE(output->lines.empty());
}

TEST_F(PackStreamTest, ReadsItemsAndLeavesFailedOnesUnchanged) {
  // The size 14 is given because the bytes contain NULs, at which a plain C string would end.
  KaMemPacket incoming = Incoming(std::string("\x05\xFF\xFF\xFF\xFF\x03\x00hi\x00\x02\x00\xAA\xBB", 14));
  CNetPack pack(&incoming);
  uint8_t byte = 0;
  int32_t number = 0;
  std::string text = "before";
  pack >> byte >> number >> text;
  EXPECT_EQ(byte, 5);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(text, "hi");
  const uint8_t* data = nullptr;
  int32_t length = 0;
  ASSERT_TRUE(pack.GetData(data, length));
  EXPECT_EQ(length, 2);
  EXPECT_EQ(data[1], 0xBB);
  // The message is used up: the string is missing, the text stays and two lines are logged.
  std::string missing = "kept";
  pack >> missing;
  EXPECT_EQ(missing, "kept");
  ASSERT_EQ(output->lines.size(), 2u);
  // The line number is matched by a pattern, so edits to the source that shift it do not break the
  // test.
  EXPECT_THAT(output->lines[0], ::testing::MatchesRegex("Err place file: update_sys\\\\src\\\\shared\\\\pack_stream "
                                                        "line: [0-9]+ function: CNetPack::operator >> \n"));
  EXPECT_EQ(output->lines[1], "mpInPack->ReadString failed!\n");
}

TEST_F(PackStreamTest, ABinaryIntoAFixedFieldTakesAtMostItsCapacity) {
  std::string sixteen(16, '\x11');
  KaMemPacket incoming = Incoming(std::string("\x10\x00", 2) + sixteen + std::string("\x11\x00", 2) + sixteen + "x");
  CNetPack pack(&incoming);
  uint8_t digest[16] = {};
  EXPECT_EQ(pack.Read(digest, 16), 16);
  EXPECT_EQ(digest[15], 0x11);
  uint8_t second[16] = {};
  // The second binary announces 0x11 = 17 bytes for a field of 16. It is refused as a whole with
  // -1 and not cut to fit, so the field keeps its zeros.
  EXPECT_EQ(pack.Read(second, 16), -1);
  EXPECT_EQ(second[0], 0);
  EXPECT_EQ(output->lines.back(), "mpInPack->ReadBinary failed!\n");
}

TEST(Md5Value, FormatsTheDigestOnceFinished) {
  Md5Value value;
  Md5OfString(value, "abc");
  const std::string once = Md5HexDigest(value, "v=");
  EXPECT_EQ(once, "v=900150983cd24fb0d6963f7d28e17f72");
  // Asking again for the same value must give the same digits, so the digest may be finished only
  // once; the text passed in is put in front.
  EXPECT_EQ(Md5HexDigest(value, once), once + "900150983cd24fb0d6963f7d28e17f72");
  Md5Value given;
  // Marks the digest as already complete, so the bytes set below are printed as they are. Each is
  // i * 17, which repeats one hex digit: 1 gives 11, 15 gives ff.
  given.finished = 1;
  for (int i = 0; i < 16; ++i) given.digest[i] = static_cast<uint8_t>(i * 17);
  EXPECT_EQ(Md5HexDigest(given, ""), "00112233445566778899aabbccddeeff");
}

}  // namespace
