/*
 * Builds, transforms and checks one protocol frame in place: flags in byte 0, then bit count, body
 * size and sequence as little-endian 16-bit numbers, then the body with the packet's bits ahead of
 * its bytes. A frame to send goes through Build, SetSequence, Compress and Scramble; a received
 * one through Parse, Unscramble, Decompress and Unpack. Scrambling covers the sequence and the
 * body but leaves the fields before them readable, so Parse can find the frame's end without a
 * key.
 */
#include "ka_net_packet.h"

#include <cstring>

#include "ka_compress.h"
#include "ka_log.h"
#include "ka_settings.h"

namespace ka_net {

using ka_base::KaLog;
using ka_base::KaMemPacket;

static_assert(ka_settings::kFrameKeyDivisor1 > 0 && ka_settings::kFrameKeyDivisor2 > 0,
              "the frame key divisors must be positive");
static_assert(KA_NetPacket::kMaxBody ==
                  KaMemPacket::kMaxBytes + (KaMemPacket::kMaxBits + 7) / 8,
              "the largest body is the largest packet's bytes and bits");

namespace {

// The log tag of frame errors: the frame object serves every session, so it names none.
constexpr const char* kLogTag = "KaNet";
constexpr int32_t kSequenceOffset = 5;

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void WriteU16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

int32_t kaDeriveFrameKey(uint32_t seed, uint8_t key[kFrameKeySize]) {
  if (seed == 0) return 0;
  // The divisors are unsigned settings; dividing a signed value by them in 32 bits would turn
  // the division unsigned and v + 1 + v / d1 can pass INT32_MAX, so the sums run in 64 bits.
  constexpr int64_t d1 = ka_settings::kFrameKeyDivisor1;
  constexpr int64_t d2 = ka_settings::kFrameKeyDivisor2;
  // Seeds above INT32_MAX become negative here, 0xFFFFFFFF giving v = -1, and the divisions round
  // toward zero. Both ends need the same arithmetic, or their keys differ.
  int64_t v = static_cast<int32_t>(seed);
  for (int32_t i = 0; i < kFrameKeySize; ++i) {
    key[i] = static_cast<uint8_t>(static_cast<uint64_t>(v + 1 + v / d1) & 0xFF);
    v /= d2;
  }
  return kFrameKeySize;
}

KA_NetPacket::KA_NetPacket() = default;
KA_NetPacket::~KA_NetPacket() = default;

int32_t KA_NetPacket::GetBitCount() const { return ReadU16(m_frame + 1); }
int32_t KA_NetPacket::GetBodySize() const { return ReadU16(m_frame + 3); }
uint16_t KA_NetPacket::GetSequence() const { return ReadU16(m_frame + kSequenceOffset); }
void KA_NetPacket::SetSequence(uint16_t sequence) { WriteU16(m_frame + kSequenceOffset, sequence); }
void KA_NetPacket::SetBodySize(int32_t size) { WriteU16(m_frame + 3, static_cast<uint32_t>(size)); }
void KA_NetPacket::SetControl() { m_frame[0] |= kFlagControl; }

bool KA_NetPacket::Build(const KaMemPacket& packet) {
  const int32_t bits = packet.GetBitLength();
  const int32_t bytes = packet.GetByteLength();
  if (bits < 0 || bits > kMaxBits || bytes < 0 || bytes > KaMemPacket::kMaxBytes) {
    m_length = 0;
    return false;
  }
  // Bits are rounded up to whole bytes: 10 bits and 5 bytes give bitBytes 2 and a body of 7.
  const int32_t bitBytes = (bits + 7) / 8;
  // Assigning the flags, not or-ing them, clears what the previous frame in this reused object
  // left set: control, compressed or scrambled.
  m_frame[0] = kFlagBase;
  WriteU16(m_frame + 1, static_cast<uint32_t>(bits));
  SetBodySize(bitBytes + bytes);
  SetSequence(0);
  if (bitBytes > 0) std::memcpy(m_frame + kHeaderSize, packet.GetBits(), bitBytes);
  if (bytes > 0) std::memcpy(m_frame + kHeaderSize + bitBytes, packet.GetBytes(), bytes);
  m_length = kHeaderSize + bitBytes + bytes;
  return true;
}

bool KA_NetPacket::Unpack(KaMemPacket& packet) const {
  const int32_t bits = GetBitCount();
  const int32_t bitBytes = GetBitBytes();
  const int32_t dataBytes = GetBodySize() - bitBytes;
  // Parse does not compare the bit count with the body size, since a compressed body may be
  // shorter than its bits. Here 100 bits need 13 bytes, so a body of 10 gives dataBytes -3 and is
  // refused.
  if (m_length < kHeaderSize || IsCompressed() || bits > kMaxBits || dataBytes < 0 ||
      dataBytes > KaMemPacket::kMaxBytes) {
    packet.SetData(nullptr, 0, nullptr, 0);
    return false;
  }
  const uint8_t* body = m_frame + kHeaderSize;
  if (packet.SetData(body + bitBytes, dataBytes, body, bits)) return true;
  packet.SetData(nullptr, 0, nullptr, 0);
  return false;
}

bool KA_NetPacket::ApplyKey(const uint8_t* key, int32_t length) {
  if (key == nullptr || length <= 0) return false;
  int32_t k = 0;
  // XOR with the same key undoes itself, so one loop serves both directions. The key restarts for
  // each frame; with a length of 4, frame bytes 5 and 9 both take key[0].
  for (int32_t i = kSequenceOffset; i < m_length; ++i) {
    m_frame[i] ^= key[k];
    if (++k == length) k = 0;
  }
  return true;
}

bool KA_NetPacket::Scramble(const uint8_t* key, int32_t length) {
  if (!ApplyKey(key, length)) return false;
  m_frame[0] |= kFlagScrambled;
  return true;
}

bool KA_NetPacket::Unscramble(const uint8_t* key, int32_t length) {
  if (!ApplyKey(key, length)) return false;
  m_frame[0] &= static_cast<uint8_t>(~kFlagScrambled);
  return true;
}

// Leaves the bit count alone, so a compressed frame still carries the count Unpack needs after
// Decompress.
void KA_NetPacket::ReplaceBody(int32_t size) {
  std::memcpy(m_frame + kHeaderSize, m_work, static_cast<size_t>(size));
  SetBodySize(size);
  m_length = kHeaderSize + size;
}

bool KA_NetPacket::Compress() {
  const int32_t body = m_length - kHeaderSize;
  if (body <= 0 || ka_base::kaCompressLZOBound(static_cast<uint32_t>(body)) > sizeof m_work) {
    return false;
  }
  const int packed = ka_base::kaCompressLZO(m_frame + kHeaderSize, static_cast<uint32_t>(body),
                                            m_work);
  // A result that saves nothing is discarded; the frame is untouched and can still go out
  // uncompressed, so false is no error here.
  if (packed <= 0 || packed >= body) return false;
  ReplaceBody(packed);
  m_frame[0] |= kFlagCompressed;
  return true;
}

bool KA_NetPacket::Decompress() {
  const int32_t body = m_length - kHeaderSize;
  if (body <= 0) return false;
  // Bounded by the largest body a frame can hold, so the result always fits the frame buffer.
  const int size = ka_base::kaDecompressLZO(m_frame + kHeaderSize, static_cast<uint32_t>(body),
                                            m_work, static_cast<uint32_t>(kMaxBody));
  // On failure the compressed flag stays set, which makes Unpack refuse the frame.
  if (size <= 0 || size > kMaxBody) return false;
  ReplaceBody(size);
  m_frame[0] &= static_cast<uint8_t>(~kFlagCompressed);
  return true;
}

// Answers 0 while more bytes are needed, -1 for a header that breaks the protocol, otherwise the
// bytes consumed. The header is judged as soon as it is complete, so a bad size is refused without
// waiting for its body.
int32_t KA_NetPacket::Parse(const uint8_t* p, int32_t available) {
  if (p == nullptr || available < kHeaderSize) return 0;
  KaLog* log = ka_base::GetEngineLog();
  if ((p[0] & kFlagMask) != kFlagBase) {
    KaLog::Error(log, "%s: net packet flag error\n", kLogTag);
    return -1;
  }
  const int32_t bits = ReadU16(p + 1);
  if (bits > kMaxBits) {
    KaLog::Error(log, "%s: net packet bit size error (%d)\n", kLogTag, bits);
    return -1;
  }
  const int32_t body = ReadU16(p + 3);
  if (body == 0 || body > kMaxBody) {
    KaLog::Error(log, "%s: net packet size error (%d)\n", kLogTag, body);
    return -1;
  }
  if (available < body + kHeaderSize) return 0;
  m_length = body + kHeaderSize;
  std::memcpy(m_frame, p, static_cast<size_t>(m_length));
  return m_length;
}

}  // namespace ka_net
