// The frame codec against frames written out byte by byte from the wire format: what the builder
// writes must equal them, and the parser must read them, so that a reader and a writer that share
// one misreading cannot both pass.
#include "ka_net_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ka_compress.h"
#include "ka_mem_packet.h"
#include "ka_net_log_capture.h"
#include "ka_settings.h"

namespace ka_net {
namespace {

using ka_base::KaMemPacket;
using Bytes = std::vector<uint8_t>;

Bytes FrameBytes(const KA_NetPacket& frame) {
  return Bytes(frame.GetFrame(), frame.GetFrame() + frame.GetLength());
}

Bytes PacketBytes(const KaMemPacket& packet) {
  return Bytes(packet.GetBytes(), packet.GetBytes() + packet.GetByteLength());
}

// A packet written the way the sessions write control messages: u16 id, then u32 fields.
void WriteMessage(KaMemPacket& packet, uint16_t id, std::initializer_list<uint32_t> fields) {
  packet.BeginWrite();
  const uint8_t idBytes[2] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
  ASSERT_TRUE(packet.WriteBytes(idBytes, 2));
  for (uint32_t field : fields) ASSERT_TRUE(packet.WriteLong(static_cast<int32_t>(field)));
}

// The key of seed 1000 with the divisors 37 and 2, worked out by hand: 1000 + 1 + 27 = 1028
// (0x04), 500 + 1 + 13 = 514 (0x02), 250 + 1 + 6 = 257 (0x01), 125 + 1 + 3 = 129 (0x81), ...,
// 1 + 1 + 0 = 2, and from v = 0 on 0x01.
const uint8_t kKey1000[kFrameKeySize] = {0x04, 0x02, 0x01, 0x81, 0x40, 0x20, 0x10, 0x08,
                                         0x04, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                         0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                         0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};

bool DefaultDivisors() {
  return ka_settings::kFrameKeyDivisor1 == 37 && ka_settings::kFrameKeyDivisor2 == 2;
}

class NetPacketTest : public ::testing::Test {
 protected:
  std::unique_ptr<KA_NetPacket> frame = std::make_unique<KA_NetPacket>();
  KaMemPacket packet{KaMemPacket::kMaxBytes, KaMemPacket::kMaxBits};
  NetLogCapture log;
};

// A plain data frame: 12 bits (two bit bytes) and three data bytes, sequence 0x0102.
const Bytes kPlainFrame = {0x40, 0x0C, 0x00, 0x05, 0x00, 0x02, 0x01,
                           0xA5, 0x0F, 0x61, 0x62, 0x63};

TEST_F(NetPacketTest, BuildsAPlainFrameByteForByte) {
  const uint8_t bits[2] = {0xA5, 0x0F};
  ASSERT_TRUE(packet.SetData("abc", 3, bits, 12));
  ASSERT_TRUE(frame->Build(packet));
  frame->SetSequence(0x0102);
  EXPECT_EQ(FrameBytes(*frame), kPlainFrame);
  EXPECT_FALSE(frame->IsScrambled());
  EXPECT_FALSE(frame->IsCompressed());
  EXPECT_FALSE(frame->IsControl());
}

TEST_F(NetPacketTest, BuildTakesAWrittenPacketByItsPositions) {
  // A packet being written is described by its positions, not by its 64000-byte limit.
  packet.BeginWrite();
  ASSERT_TRUE(packet.WriteLong(0x04030201));
  ASSERT_TRUE(frame->Build(packet));
  EXPECT_EQ(FrameBytes(*frame), (Bytes{0x40, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 1, 2, 3, 4}));
}

TEST_F(NetPacketTest, ParsesAndUnpacksAPlainFrame) {
  ASSERT_EQ(frame->Parse(kPlainFrame.data(), static_cast<int32_t>(kPlainFrame.size())), 12);
  EXPECT_EQ(frame->GetSequence(), 0x0102);
  EXPECT_EQ(frame->GetBitCount(), 12);
  EXPECT_EQ(frame->GetBodySize(), 5);
  ASSERT_TRUE(frame->Unpack(packet));
  EXPECT_EQ(packet.GetMode(), KaMemPacket::kModeRead);
  EXPECT_EQ(PacketBytes(packet), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(packet.GetBitLength(), 12);
  EXPECT_EQ(packet.GetBits()[0], 0xA5);
  EXPECT_EQ(packet.GetBits()[1], 0x0F);
}

TEST_F(NetPacketTest, ParseTakesOneFrameOutOfAStream) {
  Bytes stream = kPlainFrame;
  stream.insert(stream.end(), kPlainFrame.begin(), kPlainFrame.begin() + 3);
  EXPECT_EQ(frame->Parse(stream.data(), static_cast<int32_t>(stream.size())), 12);
  EXPECT_EQ(FrameBytes(*frame), kPlainFrame);
}

TEST_F(NetPacketTest, EveryTruncationOfAValidFrameAsksForMore) {
  const Bytes frames[] = {kPlainFrame,
                          {0x44, 0x00, 0x00, 0x06, 0x00, 0x07, 0x00, 0x0C, 0x00, 1, 2, 3, 4}};
  for (const Bytes& whole : frames) {
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      // A copy of exactly cut bytes, so that reading past them shows under the sanitizers.
      Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_EQ(frame->Parse(part.data(), static_cast<int32_t>(cut)), 0) << "cut at " << cut;
    }
    EXPECT_EQ(frame->Parse(whole.data(), static_cast<int32_t>(whole.size())),
              static_cast<int32_t>(whole.size()));
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(NetPacketTest, HeaderChecksInTheirOrder) {
  struct Case {
    Bytes header;
    int32_t answer;
    const char* line;  // the log line of a refusal
  };
  const Case cases[] = {
      // All three flag bits set is still a frame; the top three bits must read 010.
      {{0x47, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}, 0, nullptr},
      {{0x5F, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}, 0, nullptr},
      {{0x20, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}, -1, "KaNet: net packet flag error\n"},
      {{0x60, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}, -1, "KaNet: net packet flag error\n"},
      {{0xC0, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}, -1, "KaNet: net packet flag error\n"},
      {{0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}, -1, "KaNet: net packet flag error\n"},
      // The flags are judged before the sizes.
      {{0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, -1, "KaNet: net packet flag error\n"},
      {{0x40, 0xF8, 0x07, 0xFF, 0x00, 0x00, 0x00}, 0, nullptr},  // 2040 bits
      {{0x40, 0xF9, 0x07, 0xFF, 0x00, 0x00, 0x00}, -1, "KaNet: net packet bit size error (2041)\n"},
      {{0x40, 0xF9, 0x07, 0x00, 0x00, 0x00, 0x00}, -1, "KaNet: net packet bit size error (2041)\n"},
      {{0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, -1, "KaNet: net packet size error (0)\n"},
      {{0x40, 0x00, 0x00, 0xFF, 0xFA, 0x00, 0x00}, 0, nullptr},  // 64255 bytes
      {{0x40, 0x00, 0x00, 0x00, 0xFB, 0x00, 0x00}, -1, "KaNet: net packet size error (64256)\n"},
      {{0x40, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, -1, "KaNet: net packet size error (65535)\n"},
  };
  for (const Case& c : cases) {
    log.lines().clear();
    EXPECT_EQ(frame->Parse(c.header.data(), 7), c.answer) << int(c.header[0]);
    if (c.line) {
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_EQ(log.lines()[0], c.line);
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

TEST_F(NetPacketTest, AnEmptyPacketBuildsAFrameNoPeerAccepts) {
  packet.BeginWrite();
  ASSERT_TRUE(frame->Build(packet));
  const Bytes sent = FrameBytes(*frame);
  EXPECT_EQ(sent, (Bytes{0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  auto receiver = std::make_unique<KA_NetPacket>();
  EXPECT_EQ(receiver->Parse(sent.data(), 7), -1);
  EXPECT_TRUE(log.Has("KaNet: net packet size error (0)\n"));
}

TEST_F(NetPacketTest, TheLargestPacketBuildsTheLargestFrame) {
  std::vector<uint8_t> data(KaMemPacket::kMaxBytes, 0x5A);
  std::vector<uint8_t> bits(255, 0xFF);
  ASSERT_TRUE(packet.SetData(data.data(), KaMemPacket::kMaxBytes, bits.data(), KaMemPacket::kMaxBits));
  ASSERT_TRUE(frame->Build(packet));
  EXPECT_EQ(frame->GetLength(), KA_NetPacket::kMaxFrame);
  EXPECT_EQ(frame->GetBodySize(), KA_NetPacket::kMaxBody);
  const Bytes sent = FrameBytes(*frame);
  auto receiver = std::make_unique<KA_NetPacket>();
  ASSERT_EQ(receiver->Parse(sent.data(), KA_NetPacket::kMaxFrame), KA_NetPacket::kMaxFrame);
  KaMemPacket out(KaMemPacket::kMaxBytes, KaMemPacket::kMaxBits);
  ASSERT_TRUE(receiver->Unpack(out));
  EXPECT_EQ(PacketBytes(out), data);
}

// The seed message, control message 11: u16 11, u32 protocol version 110, u32 seed.
TEST_F(NetPacketTest, SeedMessageFrame) {
  const Bytes expected = {0x44, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0B, 0x00,
                          0x6E, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x92};
  WriteMessage(packet, 11, {110, 0x92345678});
  ASSERT_TRUE(frame->Build(packet));
  frame->SetSequence(0);
  frame->SetControl();
  EXPECT_EQ(FrameBytes(*frame), expected);

  auto receiver = std::make_unique<KA_NetPacket>();
  ASSERT_EQ(receiver->Parse(expected.data(), static_cast<int32_t>(expected.size())), 17);
  EXPECT_TRUE(receiver->IsControl());
  EXPECT_FALSE(receiver->IsScrambled());
  EXPECT_EQ(receiver->GetSequence(), 0);
  KaMemPacket in;
  ASSERT_TRUE(receiver->Unpack(in));
  uint8_t id[2];
  int32_t version = 0, seed = 0;
  ASSERT_TRUE(in.ReadBytes(id, 2));
  ASSERT_TRUE(in.ReadLong(version));
  ASSERT_TRUE(in.ReadLong(seed));
  EXPECT_EQ(id[0] | (id[1] << 8), 11);
  EXPECT_EQ(version, 110);
  EXPECT_EQ(static_cast<uint32_t>(seed), 0x92345678u);
  EXPECT_FALSE(in.ReadBytes(id, 1));
}

// A ping (message 12, the sender's time) and its answer (message 13, the same time), each the
// 13-byte control frame the peers exchange.
TEST_F(NetPacketTest, PingAndPongFrames) {
  struct Case {
    uint16_t id;
    uint16_t sequence;
    Bytes bytes;
  };
  const Case cases[] = {
      {12, 0x0203, {0x44, 0x00, 0x00, 0x06, 0x00, 0x03, 0x02, 0x0C, 0x00, 0x10, 0x27, 0x00, 0x00}},
      {13, 0xFDE8, {0x44, 0x00, 0x00, 0x06, 0x00, 0xE8, 0xFD, 0x0D, 0x00, 0x10, 0x27, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    WriteMessage(packet, c.id, {10000});
    ASSERT_TRUE(frame->Build(packet));
    frame->SetSequence(c.sequence);
    frame->SetControl();
    EXPECT_EQ(FrameBytes(*frame), c.bytes);
    auto receiver = std::make_unique<KA_NetPacket>();
    ASSERT_EQ(receiver->Parse(c.bytes.data(), 13), 13);
    EXPECT_TRUE(receiver->IsControl());
    EXPECT_EQ(receiver->GetSequence(), c.sequence);
    KaMemPacket in;
    ASSERT_TRUE(receiver->Unpack(in));
    EXPECT_EQ(PacketBytes(in), Bytes(c.bytes.begin() + 7, c.bytes.end()));
  }
}

TEST(NetFrameKeyTest, DerivedKeys) {
  if (!DefaultDivisors()) GTEST_SKIP() << "the table is worked out for the divisors 37 and 2";
  struct Case {
    uint32_t seed;
    uint8_t key[kFrameKeySize];
  };
  // Worked out by hand from the rule, in wide arithmetic and with divisions toward zero.
  const Case cases[] = {
      {1000, {0x04, 0x02, 0x01, 0x81, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x01, 0x01, 0x01,
              0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
              0x01, 0x01, 0x01, 0x01}},
      // -1: -1 + 1 + 0 = 0, then -1 / 2 is 0 (toward zero), so 0x01 from then on.
      {0xFFFFFFFF, {0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                    0x01, 0x01, 0x01, 0x01, 0x01, 0x01}},
      // The sums of the extreme seeds pass the 32-bit range: -2147483648 + 1 - 58040098.
      {0x80000000, {0xDF, 0x70, 0x39, 0x1D, 0x0F, 0x08, 0x85, 0xC3, 0x62, 0x32, 0x9A, 0x4E, 0xA8,
                    0x55, 0x2B, 0x16, 0x8C, 0x47, 0x24, 0x93, 0xCA, 0xE6, 0xF4, 0xFB, 0x7E, 0xC0,
                    0xE1, 0xF1, 0xF9, 0xFD, 0xFF, 0x00}},
      {0x7FFFFFFF, {0x22, 0x91, 0xC8, 0xE4, 0xF2, 0xF9, 0x7C, 0x3E, 0x9F, 0xCF, 0x67, 0xB3, 0x59,
                    0xAC, 0xD6, 0xEB, 0x75, 0xBA, 0xDD, 0x6E, 0x37, 0x1B, 0x0D, 0x06, 0x83, 0x41,
                    0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
      {0xC0DE1234, {0x22, 0x92, 0xCA, 0x66, 0x34, 0x1B, 0x0E, 0x88, 0x45, 0xA4, 0x53, 0x2B, 0x97,
                    0x4C, 0xA7, 0x55, 0x2C, 0x97, 0xCC, 0xE7, 0xF4, 0xFB, 0xFF, 0x80, 0xC1, 0xE2,
                    0xF2, 0xFA, 0xFE, 0x00, 0x01, 0x01}},
  };
  for (const Case& c : cases) {
    uint8_t key[kFrameKeySize] = {};
    ASSERT_EQ(kaDeriveFrameKey(c.seed, key), kFrameKeySize);
    EXPECT_EQ(Bytes(key, key + kFrameKeySize), Bytes(c.key, c.key + kFrameKeySize))
        << std::hex << c.seed;
  }
}

TEST(NetFrameKeyTest, SeedZeroMeansNoKey) {
  uint8_t key[kFrameKeySize];
  std::memset(key, 0xEE, sizeof key);
  EXPECT_EQ(kaDeriveFrameKey(0, key), 0);
  EXPECT_EQ(key[0], 0xEE);
}

TEST(NetFrameSequenceTest, RunsToSixtyFiveThousandThenStartsAtOne) {
  EXPECT_EQ(kaNextFrameSequence(0), 1);
  EXPECT_EQ(kaNextFrameSequence(1), 2);
  EXPECT_EQ(kaNextFrameSequence(64999), 65000);
  EXPECT_EQ(kaNextFrameSequence(65000), 1);
  uint16_t sequence = 0;
  for (int i = 0; i < 65000; ++i) sequence = kaNextFrameSequence(sequence);
  EXPECT_EQ(sequence, 65000);
  EXPECT_EQ(kaNextFrameSequence(sequence), 1);
}

// The plain frame of four data bytes "ABCD", sequence 0x0102, scrambled with the key of seed
// 1000: every byte from offset 5 on XORed with the key, the flags gaining bit 0.
TEST_F(NetPacketTest, ScrambledFrameByteForByte) {
  if (!DefaultDivisors()) GTEST_SKIP() << "the key is worked out for the divisors 37 and 2";
  const Bytes plain = {0x40, 0x00, 0x00, 0x04, 0x00, 0x02, 0x01, 0x41, 0x42, 0x43, 0x44};
  const Bytes scrambled = {0x41, 0x00, 0x00, 0x04, 0x00, 0x06, 0x03, 0x40, 0xC3, 0x03, 0x64};
  uint8_t key[kFrameKeySize];
  ASSERT_EQ(kaDeriveFrameKey(1000, key), kFrameKeySize);

  packet.BeginWrite();
  ASSERT_TRUE(packet.WriteBytes("ABCD", 4));
  ASSERT_TRUE(frame->Build(packet));
  frame->SetSequence(0x0102);
  ASSERT_EQ(FrameBytes(*frame), plain);
  ASSERT_TRUE(frame->Scramble(key, kFrameKeySize));
  EXPECT_EQ(FrameBytes(*frame), scrambled);
  EXPECT_TRUE(frame->IsScrambled());

  auto receiver = std::make_unique<KA_NetPacket>();
  ASSERT_EQ(receiver->Parse(scrambled.data(), 11), 11);
  EXPECT_TRUE(receiver->IsScrambled());
  ASSERT_TRUE(receiver->Unscramble(key, kFrameKeySize));
  EXPECT_EQ(FrameBytes(*receiver), plain);
}

TEST_F(NetPacketTest, TheKeyStartsAgainAfterThirtyTwoBytes) {
  Bytes data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  packet.BeginWrite();
  ASSERT_TRUE(packet.WriteBytes(data.data(), 40));
  ASSERT_TRUE(frame->Build(packet));
  const Bytes plain = FrameBytes(*frame);
  ASSERT_TRUE(frame->Scramble(kKey1000, kFrameKeySize));
  const Bytes scrambled = FrameBytes(*frame);
  EXPECT_EQ(scrambled[0], 0x41);
  // The bit count and body size are never scrambled.
  EXPECT_EQ(Bytes(scrambled.begin() + 1, scrambled.begin() + 5),
            Bytes(plain.begin() + 1, plain.begin() + 5));
  for (size_t i = 5; i < plain.size(); ++i) {
    EXPECT_EQ(scrambled[i], plain[i] ^ kKey1000[(i - 5) % kFrameKeySize]) << i;
  }
  EXPECT_EQ(scrambled[5 + 32], plain[5 + 32] ^ kKey1000[0]);
}

TEST_F(NetPacketTest, ScramblingWithoutAKeyIsRefused) {
  const uint8_t scrambled[] = {0x41, 0x00, 0x00, 0x04, 0x00, 0x06, 0x03, 0x40, 0xC3, 0x03, 0x64};
  ASSERT_EQ(frame->Parse(scrambled, 11), 11);
  EXPECT_FALSE(frame->Unscramble(kKey1000, 0));
  EXPECT_FALSE(frame->Unscramble(nullptr, kFrameKeySize));
  EXPECT_FALSE(frame->Scramble(kKey1000, 0));
  EXPECT_EQ(FrameBytes(*frame), Bytes(scrambled, scrambled + 11));
}

// An LZO1X stream written by hand: a first literal run of four bytes (17 + 4, then the bytes),
// a match of 16 bytes at distance 4 (32 | 16 - 2, then (4 - 1) << 2 as u16) and the end marker
// (0x11 0x00 0x00). It decompresses to "abcd" five times.
const Bytes kLzoBody = {0x15, 'a', 'b', 'c', 'd', 0x2E, 0x0C, 0x00, 0x11, 0x00, 0x00};

TEST_F(NetPacketTest, DecompressesAnLzoFrameWrittenByHand) {
  // 16 bits of bit area inside the compressed body: two bit bytes, then 18 data bytes.
  Bytes wire = {0x42, 0x10, 0x00, static_cast<uint8_t>(kLzoBody.size()), 0x00, 0x09, 0x00};
  wire.insert(wire.end(), kLzoBody.begin(), kLzoBody.end());
  ASSERT_EQ(frame->Parse(wire.data(), static_cast<int32_t>(wire.size())), 18);
  EXPECT_TRUE(frame->IsCompressed());
  ASSERT_TRUE(frame->Decompress());
  EXPECT_FALSE(frame->IsCompressed());
  EXPECT_EQ(frame->Flags(), 0x40);
  EXPECT_EQ(frame->GetBodySize(), 20);
  EXPECT_EQ(frame->GetLength(), 27);
  EXPECT_EQ(frame->GetSequence(), 9);
  ASSERT_TRUE(frame->Unpack(packet));
  EXPECT_EQ(packet.GetBitLength(), 16);
  EXPECT_EQ(packet.GetBits()[0], 'a');
  EXPECT_EQ(packet.GetBits()[1], 'b');
  EXPECT_EQ(PacketBytes(packet), (Bytes{'c', 'd', 'a', 'b', 'c', 'd', 'a', 'b', 'c',
                                        'd', 'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'}));
}

TEST_F(NetPacketTest, CompressesOnlyWhatShrinks) {
  // Twenty times "abcd" shrinks; the compressed frame keeps the uncompressed bit count and
  // carries the LZO form of the whole body, which the library's own decompressor reads back.
  Bytes data;
  for (int i = 0; i < 20; ++i) data.insert(data.end(), {'a', 'b', 'c', 'd'});
  const uint8_t bits[1] = {0x03};
  ASSERT_TRUE(packet.SetData(data.data(), 80, bits, 2));
  ASSERT_TRUE(frame->Build(packet));
  frame->SetSequence(7);
  const Bytes plain = FrameBytes(*frame);
  ASSERT_TRUE(frame->Compress());
  EXPECT_EQ(frame->Flags(), 0x42);
  EXPECT_EQ(frame->GetBitCount(), 2);
  EXPECT_EQ(frame->GetSequence(), 7);
  const int32_t body = frame->GetBodySize();
  EXPECT_LT(body, 81);
  EXPECT_EQ(frame->GetLength(), body + 7);
  uint8_t out[128];
  EXPECT_EQ(ka_base::kaDecompressLZO(frame->GetFrame() + 7, static_cast<uint32_t>(body), out,
                                     sizeof out),
            81);
  EXPECT_EQ(Bytes(out, out + 81), Bytes(plain.begin() + 7, plain.end()));

  // Random bytes do not shrink: the frame stays as it was, uncompressed.
  std::mt19937 random(5);
  Bytes noise(1000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  ASSERT_TRUE(packet.SetData(noise.data(), 1000, nullptr, 0));
  ASSERT_TRUE(frame->Build(packet));
  const Bytes before = FrameBytes(*frame);
  EXPECT_FALSE(frame->Compress());
  EXPECT_EQ(FrameBytes(*frame), before);
  EXPECT_FALSE(frame->IsCompressed());
}

TEST_F(NetPacketTest, DecompressionIsBoundedByTheLargestBody) {
  // Zeros compress well, so a small frame can claim any decompressed size.
  struct Case {
    uint32_t size;
    bool accepted;
  };
  const Case cases[] = {{KA_NetPacket::kMaxBody, true},
                        {KA_NetPacket::kMaxBody + 1, false},
                        {KA_NetPacket::kMaxBody + 6, false},  // what fits beside a 7-byte header
                        {200000, false}};
  for (const Case& c : cases) {
    Bytes zeros(c.size, 0);
    Bytes packed(ka_base::kaCompressLZOBound(c.size));
    const int n = ka_base::kaCompressLZO(zeros.data(), c.size, packed.data());
    ASSERT_GT(n, 0);
    ASSERT_LE(n, KA_NetPacket::kMaxBody);
    Bytes wire = {0x42, 0x00, 0x00, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0};
    wire.insert(wire.end(), packed.begin(), packed.begin() + n);
    ASSERT_EQ(frame->Parse(wire.data(), static_cast<int32_t>(wire.size())), n + 7);
    EXPECT_EQ(frame->Decompress(), c.accepted) << c.size;
    if (c.accepted) {
      EXPECT_EQ(frame->GetLength(), KA_NetPacket::kMaxFrame);
    } else {
      EXPECT_EQ(FrameBytes(*frame), wire);
    }
  }
}

TEST_F(NetPacketTest, DamagedOrEmptyLzoBodiesAreRefused) {
  const Bytes bodies[] = {
      {0x11, 0x00, 0x00},                  // the end marker alone: nothing
      {0x15, 'a', 'b', 'c', 'd', 0x2E},    // cut inside the match
      {0x15, 'a', 'b', 'c', 'd', 0x2E, 0xFC, 0x00, 0x11, 0x00, 0x00},  // a match before the start
      {0x15, 'a', 'b', 'c', 'd', 0x11, 0x00, 0x00, 0x99},  // bytes after the end marker
  };
  for (const Bytes& body : bodies) {
    Bytes wire = {0x42, 0x00, 0x00, static_cast<uint8_t>(body.size()), 0x00, 0x00, 0x00};
    wire.insert(wire.end(), body.begin(), body.end());
    ASSERT_GT(frame->Parse(wire.data(), static_cast<int32_t>(wire.size())), 0);
    EXPECT_FALSE(frame->Decompress());
    EXPECT_EQ(FrameBytes(*frame), wire);
  }
}

TEST_F(NetPacketTest, UnpackRefusesWhatNoPacketHoldsAndLeavesNothingBehind) {
  // The previous packet's content must not be readable after a refused frame.
  ASSERT_TRUE(frame->Parse(kPlainFrame.data(), 12) == 12);
  ASSERT_TRUE(frame->Unpack(packet));
  ASSERT_EQ(PacketBytes(packet), (Bytes{'a', 'b', 'c'}));

  // A data part of 64001 bytes: legal on the wire, more than a packet holds.
  Bytes big = {0x40, 0x00, 0x00, 0x01, 0xFA, 0x00, 0x00};
  big.resize(7 + 64001, 0x77);
  ASSERT_EQ(frame->Parse(big.data(), static_cast<int32_t>(big.size())), 64008);
  EXPECT_FALSE(frame->Unpack(packet));
  EXPECT_EQ(packet.GetByteLength(), 0);
  EXPECT_EQ(packet.GetBitLength(), 0);
  uint8_t byte;
  EXPECT_FALSE(packet.ReadByte(byte));

  // 2040 bits and 64000 data bytes still fit.
  Bytes largest = {0x40, 0xF8, 0x07, 0xFF, 0xFA, 0x00, 0x00};
  largest.resize(KA_NetPacket::kMaxFrame, 0x11);
  ASSERT_EQ(frame->Parse(largest.data(), KA_NetPacket::kMaxFrame), KA_NetPacket::kMaxFrame);
  EXPECT_TRUE(frame->Unpack(packet));
  EXPECT_EQ(packet.GetByteLength(), KaMemPacket::kMaxBytes);

  // A body shorter than its bits.
  const Bytes shortBody = {0x40, 0x11, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF};  // 17 bits
  ASSERT_EQ(frame->Parse(shortBody.data(), 9), 9);
  EXPECT_EQ(frame->GetBitBytes(), 3);
  EXPECT_FALSE(frame->Unpack(packet));
  EXPECT_EQ(packet.GetByteLength(), 0);

  // A body still compressed.
  Bytes wire = {0x42, 0x00, 0x00, static_cast<uint8_t>(kLzoBody.size()), 0x00, 0x00, 0x00};
  wire.insert(wire.end(), kLzoBody.begin(), kLzoBody.end());
  ASSERT_GT(frame->Parse(wire.data(), static_cast<int32_t>(wire.size())), 0);
  EXPECT_FALSE(frame->Unpack(packet));
}

TEST_F(NetPacketTest, SendAndReceiveStepsUndoEachOther) {
  // The order a session uses: build, number, compress, scramble; then parse, unscramble,
  // decompress, unpack.
  Bytes data;
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<uint8_t>(i % 7));
  const uint8_t bits[3] = {0x12, 0x34, 0x01};
  ASSERT_TRUE(packet.SetData(data.data(), 3000, bits, 17));
  uint8_t key[kFrameKeySize];
  ASSERT_EQ(kaDeriveFrameKey(0x8F00AA55, key), kFrameKeySize);
  ASSERT_TRUE(frame->Build(packet));
  frame->SetSequence(65000);
  ASSERT_TRUE(frame->Compress());
  ASSERT_TRUE(frame->Scramble(key, kFrameKeySize));
  const Bytes sent = FrameBytes(*frame);
  EXPECT_EQ(sent[0], 0x43);

  auto receiver = std::make_unique<KA_NetPacket>();
  ASSERT_EQ(receiver->Parse(sent.data(), static_cast<int32_t>(sent.size())),
            static_cast<int32_t>(sent.size()));
  ASSERT_TRUE(receiver->Unscramble(key, kFrameKeySize));
  EXPECT_EQ(receiver->GetSequence(), 65000);
  ASSERT_TRUE(receiver->Decompress());
  KaMemPacket out(KaMemPacket::kMaxBytes, KaMemPacket::kMaxBits);
  ASSERT_TRUE(receiver->Unpack(out));
  EXPECT_EQ(PacketBytes(out), data);
  EXPECT_EQ(out.GetBitLength(), 17);
  EXPECT_EQ(Bytes(out.GetBits(), out.GetBits() + 3), Bytes(bits, bits + 3));
}

}  // namespace
}  // namespace ka_net
