/*
 * Exercises a packet with a byte area and a separate bit area, each with a capacity, and the
 * archive that wraps one. BeginWrite and BeginRead choose the mode and start over at the
 * beginning, and every transfer then moves one shared byte position. A transfer that doesn't fit
 * returns false and sets an error flag that stays set while later calls may still succeed.
 * Received data enters through SetData or Unpack, which leave the packet ready for reading, and
 * the tests pin down what remains after each refusal.
 */
#include "ka_mem_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ka_mem_packet_archive.h"

namespace ka_base {
namespace {

using Bytes = std::vector<uint8_t>;

// The content bytes of a packet by the mode rule.
Bytes Content(const KaMemPacket& packet) {
  // While writing, the length is the position reached; for received data it is the amount
  // received, however far reading has come.
  return Bytes(packet.GetBytes(), packet.GetBytes() + packet.GetByteLength());
}

// A packet in mode 1 holding exactly data, as received from a peer.
void Receive(KaMemPacket& packet, const Bytes& data) {
  // An empty vector is accepted too, which the field tests use for a packet without even a length.
  // A failing ASSERT leaves only this helper, not the calling test.
  ASSERT_TRUE(packet.SetData(data.data(), static_cast<int32_t>(data.size()), nullptr, 0));
}

TEST(KaMemPacket, DefaultPacketTakesExactly1024Bytes) {
  KaMemPacket packet;
  EXPECT_EQ(packet.GetMode(), KaMemPacket::kModeNone);
  EXPECT_EQ(packet.GetByteCapacity(), 1024);
  EXPECT_EQ(packet.GetByteLimit(), 1024);
  EXPECT_EQ(packet.GetBitCapacity(), 256);
  packet.BeginWrite();
  EXPECT_EQ(packet.GetMode(), KaMemPacket::kModeWrite);
  // Leaves exactly one byte free, so a 4-byte value fails where a single byte still fits.
  const Bytes block(1023, 0x5A);
  ASSERT_TRUE(packet.WriteBytes(block.data(), 1023));
  EXPECT_FALSE(packet.WriteLong(1));  // needs 4 of the 1 byte left: nothing written
  EXPECT_TRUE(packet.HasError());
  EXPECT_EQ(packet.GetBytePos(), 1023);
  EXPECT_TRUE(packet.WriteByte(7));  // the flag is sticky but does not block what fits
  EXPECT_FALSE(packet.WriteByte(8));
  EXPECT_EQ(packet.GetByteLength(), 1024);
  EXPECT_TRUE(packet.HasError());
  // Starting a new write is what clears the sticky flag.
  packet.BeginWrite();
  EXPECT_FALSE(packet.HasError());
}

// The two sizes are handled one after the other: with 2000 and 2041 the bytes grow to 2000
// although the bits are refused and the call answers false. A smaller request succeeds without
// shrinking anything, so 10 and 10 leave 1024 and 256.
TEST(KaMemPacket, SetSizeLimits) {
  struct Case {
    int32_t bytes, bits;
    bool ok;
    int32_t byteCapacity, bitCapacity;  // afterwards, starting from a default packet
  };
  const Case cases[] = {
      {64000, 2040, true, 64000, 2040}, {64001, 0, false, 1024, 256}, {0, 2041, false, 1024, 256},
      {2000, 2041, false, 2000, 256},   {-1, 0, false, 1024, 256},    {0, -1, false, 1024, 256},
      {10, 10, true, 1024, 256},        {1024, 257, true, 1024, 257}, {0, 0, true, 1024, 256},
  };
  for (const Case& c : cases) {
    KaMemPacket packet;
    packet.BeginWrite();
    // Four bytes written beforehand show that resizing, successful or refused, keeps mode and
    // position.
    ASSERT_TRUE(packet.WriteLong(5));
    EXPECT_EQ(packet.SetSize(c.bytes, c.bits), c.ok) << c.bytes << "/" << c.bits;
    EXPECT_EQ(packet.GetByteCapacity(), c.byteCapacity) << c.bytes << "/" << c.bits;
    EXPECT_EQ(packet.GetByteLimit(), c.byteCapacity) << c.bytes << "/" << c.bits;
    EXPECT_EQ(packet.GetBitCapacity(), c.bitCapacity) << c.bytes << "/" << c.bits;
    EXPECT_EQ(packet.GetMode(), KaMemPacket::kModeWrite);
    EXPECT_EQ(packet.GetBytePos(), 4);
  }
  // A refused size in the constructor leaves a packet without any room, not one of the default
  // size.
  KaMemPacket refused(64001, 8);
  EXPECT_EQ(refused.GetByteCapacity(), 0);
  refused.BeginWrite();
  EXPECT_FALSE(refused.WriteByte(1));
}

// The lowest byte comes first, so 0x12345678 is stored as 78 56 34 12 and -2 as FE FF FF FF,
// whatever the byte order of the machine.
TEST(KaMemPacket, IntegersAreLittleEndian) {
  KaMemPacket packet(16, 0);
  packet.BeginWrite();
  ASSERT_TRUE(packet.WriteLong(0x12345678));
  ASSERT_TRUE(packet.WriteLong(-2));
  ASSERT_TRUE(packet.WriteByte(0xAB));
  EXPECT_EQ(Content(packet), Bytes({0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xAB}));
  KaMemPacket in;
  Receive(in, Content(packet));
  int32_t a = 0, b = 0;
  uint8_t c = 0;
  ASSERT_TRUE(in.ReadLong(a) && in.ReadLong(b) && in.ReadByte(c));
  EXPECT_EQ(a, 0x12345678);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 0xAB);
  // All 9 bytes are used up, so one more read fails and raises the flag.
  EXPECT_FALSE(in.ReadByte(c));
  EXPECT_TRUE(in.HasError());
}

// A null source is fine when the count is 0. A negative count must be refused before it can be
// taken for a huge unsigned one.
TEST(KaMemPacket, RawTransfersRefuseNegativeCounts) {
  KaMemPacket packet;
  packet.BeginWrite();
  uint8_t byte = 0;
  EXPECT_TRUE(packet.WriteBytes(nullptr, 0));
  EXPECT_FALSE(packet.HasError());
  EXPECT_FALSE(packet.WriteBytes(&byte, -1));
  EXPECT_TRUE(packet.HasError());
  packet.BeginRead();
  EXPECT_FALSE(packet.ReadBytes(&byte, -1));
  EXPECT_FALSE(packet.WriteBinary(&byte, -1));
  // 65,536 is one more than the 16-bit length in front of the field can express.
  EXPECT_FALSE(packet.WriteBinary(&byte, 65536));
  EXPECT_EQ(packet.GetBytePos(), 0);
}

// The length counts the terminating NUL: "" is stored as 1 and one byte, "ab" as 3 and three
// bytes.
TEST(KaMemPacket, StringFieldCountsItsNul) {
  KaMemPacket packet(16, 0);
  packet.BeginWrite();
  ASSERT_TRUE(packet.WriteString(""));
  ASSERT_TRUE(packet.WriteString("ab"));
  EXPECT_EQ(Content(packet), Bytes({0x01, 0x00, 0x00, 0x03, 0x00, 'a', 'b', 0x00}));
  // The written content is described by the positions; a reader gets it as received data.
  KaMemPacket in;
  Receive(in, Content(packet));
  const char* text = nullptr;
  ASSERT_TRUE(in.ReadString(text));
  EXPECT_STREQ(text, "");
  ASSERT_TRUE(in.ReadString(text));
  EXPECT_STREQ(text, "ab");
  // The first field takes 3 bytes and the second length 2 more, so the text begins at offset 5.
  // Nothing is copied, which ties the pointer to the life of the packet's data.
  EXPECT_EQ(text, reinterpret_cast<const char*>(in.GetBytes()) + 5);  // points into the packet
}

TEST(KaMemPacket, ReceivedStringAndBinaryFields) {
  struct Case {
    const char* what;
    Bytes data;
    bool ok;
    std::string text;  // ReadString's text
    int32_t pos;       // bytePos afterwards
    bool binaryOk;     // ReadBinary's answer: a zero length is a valid binary field
  };
  // The position tells how far a refused read came: 0 when the 2-byte length itself was
  // incomplete, 2 when the length was read but its content was not accepted.
  const Case cases[] = {
      {"empty string", {0x01, 0x00, 0x00}, true, "", 3, true},
      {"no NUL: last character lost", {0x03, 0x00, 'a', 'b', 'c', 'd'}, true, "ab", 5, true},
      {"zero length", {0x00, 0x00}, false, "", 2, true},
      {"no length", {}, false, "", 0, false},
      {"half a length", {0x01}, false, "", 0, false},
      {"length beyond the data", {0x05, 0x00, 'a', 'b', 0x00}, false, "", 2, false},
      {"large length", {0xFF, 0xFF, 'a'}, false, "", 2, false},
  };
  for (const Case& c : cases) {
    // A fresh packet per case, so neither the position nor the flag carries over.
    KaMemPacket packet;
    Receive(packet, c.data);
    const char* text = nullptr;
    EXPECT_EQ(packet.ReadString(text), c.ok) << c.what;
    EXPECT_EQ(packet.HasError(), !c.ok) << c.what;
    EXPECT_EQ(packet.GetBytePos(), c.pos) << c.what;
    if (c.ok) {
      EXPECT_EQ(std::string(text), c.text) << c.what;
    }
  }
  // The same data read as binary. Zero length is the one case where the answers differ: a string
  // needs at least its NUL, a binary field may be empty.
  for (const Case& c : cases) {
    KaMemPacket packet;
    Receive(packet, c.data);
    const uint8_t* p = nullptr;
    // Starts at -1 so that a length of 0 is seen to be really stored.
    int32_t n = -1;
    const bool ok = packet.ReadBinary(p, n);
    EXPECT_EQ(ok, c.binaryOk) << c.what;
    EXPECT_EQ(packet.GetBytePos(), ok ? 2 + n : c.pos) << c.what;
    if (ok) {
      EXPECT_EQ(p, packet.GetBytes() + 2) << c.what;
      // The length is put together from its two bytes, low one first: 0x03 and 0x00 give 3.
      EXPECT_EQ(n, c.data[0] + (c.data[1] << 8)) << c.what;
    }
  }
}

TEST(KaMemPacket, LengthPrefixedWritesThatDoNotFitLeaveTheLength) {
  KaMemPacket packet(10, 0);
  packet.BeginWrite();
  ASSERT_TRUE(packet.WriteLong(0));
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  // 6 bytes free: the length takes 2, the 5 bytes do not fit in the other 4.
  EXPECT_FALSE(packet.WriteBinary(five, 5));
  EXPECT_TRUE(packet.HasError());
  // Four bytes plus the length that was already written. A failed field is not rolled back, so a
  // sender has to check the result before using the content.
  EXPECT_EQ(packet.GetBytePos(), 6);
  EXPECT_EQ(Content(packet), Bytes({0, 0, 0, 0, 5, 0}));
  // Length 2 and two bytes fill the last 4 exactly, despite the earlier failure.
  EXPECT_TRUE(packet.WriteBinary(five, 2));
  EXPECT_FALSE(packet.WriteBinary(five, 0));  // not even the length fits

  KaMemPacket big(KaMemPacket::kMaxBytes, 0);
  big.BeginWrite();
  EXPECT_FALSE(big.WriteString(std::string(65535, 'x').c_str()));  // 65,536 with the NUL
  // Here not even a length was written, because 65,536 can't be expressed in it and is refused
  // first.
  EXPECT_EQ(big.GetBytePos(), 0);
  // 2 for the length, 63,997 characters and the NUL make 64,000.
  EXPECT_TRUE(big.WriteString(std::string(63997, 'x').c_str()));  // exactly fills the packet
  EXPECT_EQ(big.GetBytePos(), 64000);
}

// Received data narrows the byte limit to its own length, and BeginWrite does not widen it again:
// 10 bytes fit and the eleventh fails, although a default packet has room for 1024.
TEST(KaMemPacket, SetDataLimitsLaterWrites) {
  KaMemPacket packet;
  const Bytes ten(10, 1);
  const uint8_t bits[2] = {0xFF, 0x0F};
  // 12 bits occupy two bytes, the second only in its lower half.
  ASSERT_TRUE(packet.SetData(ten.data(), 10, bits, 12));
  EXPECT_EQ(packet.GetMode(), KaMemPacket::kModeRead);
  EXPECT_EQ(packet.GetBitLength(), 12);
  EXPECT_EQ(packet.GetBits()[1], 0x0F);
  packet.BeginWrite();
  EXPECT_EQ(packet.GetBits()[0], 0);  // the whole bit area is cleared
  EXPECT_EQ(packet.GetBits()[1], 0);
  EXPECT_TRUE(packet.WriteBytes(ten.data(), 10));
  EXPECT_FALSE(packet.WriteByte(0));
  EXPECT_FALSE(packet.SetData(ten.data(), 64001, nullptr, 0));
}

// One call serves both directions, and a packet whose mode was never chosen counts as writing.
TEST(KaMemPacket, SerializeRawFollowsTheMode) {
  KaMemPacket packet(8, 0);
  uint8_t data[3] = {1, 2, 3};
  EXPECT_TRUE(packet.SerializeRaw(data, 3));  // mode 0 writes
  EXPECT_EQ(packet.GetByteLength(), 3);
  packet.BeginRead();
  uint8_t back[3] = {};
  EXPECT_TRUE(packet.SerializeRaw(back, 3));
  EXPECT_EQ(Bytes(back, back + 3), Bytes({1, 2, 3}));
  // Bytes 3 to 5 were never written but lie below the limit of 8. The third read would need 9 and
  // fails.
  EXPECT_TRUE(packet.SerializeRaw(back, 3));  // mode 1 reads up to the limit, not the content
  EXPECT_FALSE(packet.SerializeRaw(back, 3));
}

// The content is what counts, not the room of the source: "copy" takes 2 + 5 = 7 bytes, and 7
// becomes the limit of the copy.
TEST(KaMemPacket, CopyTakesTheContentByTheSourceMode) {
  KaMemPacket writer(100, 16);
  writer.BeginWrite();
  ASSERT_TRUE(writer.WriteString("copy"));
  KaMemPacket copy(writer);
  EXPECT_EQ(copy.GetMode(), KaMemPacket::kModeNone);
  EXPECT_EQ(Content(copy), Content(writer));
  EXPECT_EQ(copy.GetByteLimit(), 7);
  EXPECT_FALSE(copy.WriteByte(1));  // limit = content length

  KaMemPacket reader;
  Receive(reader, {1, 2, 3});
  uint8_t first = 0;
  ASSERT_TRUE(reader.ReadByte(first));  // moves the position, not the content
  // Sets a mode beforehand to show that CopyFrom leaves the target's mode alone.
  copy.BeginRead();
  ASSERT_TRUE(copy.CopyFrom(reader));
  EXPECT_EQ(copy.GetMode(), KaMemPacket::kModeRead);
  // All three bytes arrive although the source had already read one.
  EXPECT_EQ(Content(copy), Bytes({1, 2, 3}));
  // Copying a packet onto itself must not lose its content.
  EXPECT_TRUE(copy.CopyFrom(copy));
  EXPECT_EQ(Content(copy), Bytes({1, 2, 3}));
}

// A valid packed packet: 10 content bytes and 12 bits.
Bytes PackedSample(KaMemPacket& packet) {
  const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint8_t bits[2] = {0xA5, 0x0C};
  EXPECT_TRUE(packet.SetData(bytes, 10, bits, 12));
  // 2 + 10 bytes for the byte area and 2 + 2 for the 12 bits make 16. The filler 0xEE would give
  // away a position that Pack skipped.
  Bytes packed(static_cast<size_t>(packet.GetPackedSize()), 0xEE);
  // Goes in as the room available and comes back as the bytes used.
  int32_t size = static_cast<int32_t>(packed.size());
  EXPECT_TRUE(packet.Pack(packed.data(), size));
  EXPECT_EQ(size, static_cast<int32_t>(packed.size()));
  return packed;
}

// The form is byte count, bytes, bit count, bits, with both counts in two bytes, low one first.
TEST(KaMemPacket, PackedForm) {
  KaMemPacket packet;
  const Bytes packed = PackedSample(packet);
  EXPECT_EQ(packed, Bytes({10, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 0, 0xA5, 0x0C}));

  // One byte too small: neither the buffer nor the size may change, so no partial form appears.
  Bytes small(15, 0xEE);
  int32_t size = 15;
  EXPECT_FALSE(packet.Pack(small.data(), size));
  EXPECT_EQ(size, 15);
  EXPECT_EQ(small, Bytes(15, 0xEE));

  // Even without content the two counts remain, hence 4 bytes.
  KaMemPacket empty(0, 0);
  EXPECT_EQ(empty.GetPackedSize(), 4);
  Bytes four(4, 0xEE);
  size = 4;
  ASSERT_TRUE(empty.Pack(four.data(), size));
  EXPECT_EQ(four, Bytes({0, 0, 0, 0}));
}

TEST(KaMemPacket, UnpackRestoresAPackedPacket) {
  KaMemPacket source;
  Bytes packed = PackedSample(source);
  packed.push_back(0x77);  // trailing bytes belong to the caller
  KaMemPacket packet;
  int32_t size = static_cast<int32_t>(packed.size());
  ASSERT_TRUE(packet.Unpack(packed.data(), size));
  // The size went in as 17 and reports the 16 bytes consumed, so a caller can find what follows
  // the packet.
  EXPECT_EQ(size, 16);
  EXPECT_EQ(packet.GetMode(), KaMemPacket::kModeRead);
  EXPECT_EQ(Content(packet), Content(source));
  EXPECT_EQ(packet.GetBitLength(), 12);
  EXPECT_EQ(Bytes(packet.GetBits(), packet.GetBits() + 2), Bytes({0xA5, 0x0C}));
}

TEST(KaMemPacket, EveryTruncationOfAPackedPacketIsRefused) {
  KaMemPacket source;
  const Bytes packed = PackedSample(source);
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    KaMemPacket packet;
    packet.BeginWrite();
    // A marker that must survive. Every cut from 0 to 15 has to be noticed before Unpack touches
    // mode, content or the caller's size.
    ASSERT_TRUE(packet.WriteByte(0x42));
    // The cut copy lives in its own allocation so that the sanitizer sees any read beyond it.
    const Bytes truncated(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(cut));
    int32_t size = static_cast<int32_t>(cut);
    EXPECT_FALSE(packet.Unpack(truncated.data(), size)) << "cut at " << cut;
    EXPECT_EQ(size, static_cast<int32_t>(cut)) << "cut at " << cut;
    EXPECT_EQ(packet.GetMode(), KaMemPacket::kModeWrite) << "cut at " << cut;
    EXPECT_EQ(Content(packet), Bytes({0x42})) << "cut at " << cut;
  }
}

TEST(KaMemPacket, UnpackRefusesLengthsBeyondTheLimits) {
  // Both forms are as long as their counts demand, so only the limits can be the reason for the
  // refusal. 0xFA01 is 64,001.
  Bytes tooManyBytes(64001 + 4, 0);
  tooManyBytes[0] = 0x01;  // 64,001
  tooManyBytes[1] = 0xFA;
  // 0x07F9 is 2,041, one bit above the maximum, and rounds up to 256 bytes.
  Bytes tooManyBits = {0, 0, 0xF9, 0x07};  // 2,041 bits
  tooManyBits.resize(4 + 256, 0);
  for (const Bytes& form : {tooManyBytes, tooManyBits}) {
    KaMemPacket packet;
    int32_t size = static_cast<int32_t>(form.size());
    EXPECT_FALSE(packet.Unpack(form.data(), size));
    EXPECT_EQ(packet.GetByteCapacity(), 1024);
  }
}

TEST(KaMemPacketArchive, SerializeReportsThePacketFlag) {
  KaMemPacket packet(6, 0);
  packet.BeginWrite();
  KaMemPacketArchive out(packet, false);
  EXPECT_TRUE(out.IsStoring());
  // The 12 bits go into the byte area as two whole bytes. With the word, 4 of the 6 bytes are then
  // used.
  EXPECT_TRUE(out.WriteBits(0xABC, 12));
  EXPECT_TRUE(out.PutWord(0x1234));
  EXPECT_EQ(out.GetLength(), packet.GetPackedSize());
  EXPECT_EQ(out.Tell(), -1);
  EXPECT_FALSE(out.IsEof());
  uint8_t three[3] = {};
  EXPECT_EQ(out.Serialize(three, 3), -1);  // only 2 bytes left
  // The byte is stored, as the position 5 below shows, yet the answer is -1 because Serialize
  // reports the packet's sticky flag. One check at the end of a series is therefore enough to
  // learn of a failure.
  EXPECT_EQ(out.Serialize(three, 1), -1);  // fits, but the packet failed before
  EXPECT_EQ(packet.GetBytePos(), 5);
  EXPECT_FALSE(out.HasError());  // the archive's own flag is separate
  EXPECT_TRUE(out.Close());

  // A second archive over the same packet reads from the start, since the position lives in the
  // packet and not in the archive.
  packet.BeginRead();
  KaMemPacketArchive in(packet, true);
  EXPECT_TRUE(in.IsLoading());
  EXPECT_EQ(in.ReadBits(12), 0xABCu);
  uint8_t byte = 0;
  EXPECT_TRUE(in.TransferByte(&byte));
  // The low byte of 0x1234, which lies first after the 2 bytes of the bit value.
  EXPECT_EQ(byte, 0x34);
}

}  // namespace
}  // namespace ka_base
