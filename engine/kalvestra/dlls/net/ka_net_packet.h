// KA_NetPacket: one frame of the engine's TCP protocol, and the codec that builds, parses,
// compresses, scrambles and unpacks it. The list and update servers are other programs, so the
// bytes below are a contract with them.
//
// Frame on the wire (integers little-endian):
//   offset 0  u8   flags: 0x40 plus bit 0 scrambled, bit 1 LZO body, bit 2 control frame
//                  (bits 3-4 zero when sent and ignored when received; bits 5-7 must be 010)
//   offset 1  u16  bit count of the bit area, at most 2040, always the uncompressed count
//   offset 3  u16  body size as it travels, 1 to 64255
//   offset 5  u16  the sender's sequence number
//   offset 7       body: ceil(bits / 8) bytes of bits, then the data bytes; compressed, the LZO1X
//                  form of that whole body. Scrambling XORs everything from offset 5 on.
//
// Contract:
//  - A frame object holds one frame in its own buffer of kMaxFrame bytes; nothing is allocated
//    per frame. The network device keeps one for sending and one for receiving, shared by all
//    its sessions, which is sound because the whole library runs on the thread that ticks it.
//  - Received bytes are outside input. Parse checks the header before it copies; Decompress never
//    produces more than the largest legal body; Unpack refuses a body that does not hold its bits
//    or whose data part is larger than a KaMemPacket may hold, and then leaves the packet empty,
//    so a refused frame can never be read as the packet that came before it.
//  - Scrambling needs a key: with none (length 0 or a null key) Scramble and Unscramble refuse
//    and leave the frame as it was.
//  - Errors are answered as false, 0 or -1 and never thrown.
#pragma once
#include <cstdint>

#include "ka_mem_packet.h"

namespace ka_net {

// Length of a frame's scrambling key; a session without a key has length 0.
inline constexpr int32_t kFrameKeySize = 32;

// Derives a session's scrambling key from the seed the server sent. Seed 0 means no key: answers
// 0 and leaves key alone. Otherwise writes kFrameKeySize bytes and answers kFrameKeySize: taking
// the seed as a signed 32-bit v, key[i] is the low byte of v + 1 + v / d1, then v becomes v / d2
// (signed division toward zero; d1 and d2 are the build's frame key divisors). Computed in 64
// bits, so no seed overflows.
int32_t kaDeriveFrameKey(uint32_t seed, uint8_t key[kFrameKeySize]);

// The sequence number after sequence: each direction of a session counts 0 (only its first
// frame), 1, 2, ..., 65000, then 1 again.
inline constexpr uint16_t kMaxFrameSequence = 65000;
inline constexpr uint16_t kaNextFrameSequence(uint16_t sequence) {
  return sequence >= kMaxFrameSequence ? uint16_t{1} : static_cast<uint16_t>(sequence + 1);
}

class KA_NetPacket {
 public:
  static constexpr int32_t kHeaderSize = 7;
  // The largest body on the wire and the largest frame (a session's receive buffer).
  static constexpr int32_t kMaxBody = 64255;
  static constexpr int32_t kMaxFrame = kMaxBody + kHeaderSize;
  // The largest bit count a frame may carry.
  static constexpr int32_t kMaxBits = 2040;

  static constexpr uint8_t kFlagBase = 0x40;
  static constexpr uint8_t kFlagMask = 0xE0;  // the bits that must read kFlagBase
  static constexpr uint8_t kFlagScrambled = 0x01;
  static constexpr uint8_t kFlagCompressed = 0x02;
  static constexpr uint8_t kFlagControl = 0x04;

  // An empty frame (length 0).
  KA_NetPacket();
  virtual ~KA_NetPacket();
  KA_NetPacket(const KA_NetPacket&) = delete;
  KA_NetPacket& operator=(const KA_NetPacket&) = delete;

  // Builds a plain data frame (flags 0x40, sequence 0) from the packet's content, its lengths
  // taken by the packet's mode: bit count N, body size ceil(N / 8) + B, the bits then the B bytes.
  // A packet without content builds a 7-byte frame with body size 0, which no peer accepts.
  // False, with the frame left empty, only for content no packet can hold (over 2040 bits or
  // 64000 bytes).
  bool Build(const ka_base::KaMemPacket& packet);
  // Loads the frame's body into packet with SetData: the first ceil(N / 8) bytes as the bit area
  // of N bits, the rest as the byte area; the packet is then in reading mode. False when the body
  // is compressed, holds fewer than ceil(N / 8) bytes, or its data part exceeds
  // KaMemPacket::kMaxBytes, or when SetData refuses; packet is then left empty (reading mode, no
  // bytes, no bits) unless SetData itself failed for want of memory.
  bool Unpack(ka_base::KaMemPacket& packet) const;

  // XORs every byte from offset 5 to the end of the frame with the key, restarting the key after
  // length bytes, and sets the scrambled flag. False, frame unchanged, without a key.
  bool Scramble(const uint8_t* key, int32_t length);
  // The same XOR, then clears the scrambled flag. False, frame unchanged, without a key.
  bool Unscramble(const uint8_t* key, int32_t length);
  bool IsScrambled() const { return (Flags() & kFlagScrambled) != 0; }

  // Replaces the body by its LZO1X-1 form and sets the compressed flag, only when that is
  // strictly shorter; false (frame unchanged) otherwise.
  bool Compress();
  // Replaces a compressed body by its decompressed form and clears the compressed flag. False,
  // frame unchanged, when the body is damaged, decompresses to nothing, or would exceed kMaxBody.
  bool Decompress();
  bool IsCompressed() const { return (Flags() & kFlagCompressed) != 0; }

  // Marks the frame as a control frame.
  void SetControl();
  bool IsControl() const { return (Flags() & kFlagControl) != 0; }

  // Reads a frame from the start of available bytes at p. Answers 0 when more bytes are needed,
  // -1 when the bytes cannot start a valid frame (after logging why: "KaNet: net packet flag
  // error\n", "KaNet: net packet bit size error (%d)\n" or "KaNet: net packet size error (%d)\n"
  // at error priority), or the frame's length, the frame having been copied into this object.
  // The header is judged as soon as its 7 bytes are there, before the body has arrived. A
  // refused or incomplete frame leaves the object as it was.
  int32_t Parse(const uint8_t* p, int32_t available);

  // The sequence field.
  uint16_t GetSequence() const;
  void SetSequence(uint16_t sequence);

  // The header's fields and the frame as it stands (kHeaderSize + body size bytes).
  uint8_t Flags() const { return m_frame[0]; }
  int32_t GetBitCount() const;
  int32_t GetBodySize() const;
  // Bytes of the body that hold the bits: ceil(bit count / 8).
  int32_t GetBitBytes() const { return (GetBitCount() + 7) / 8; }
  const uint8_t* GetFrame() const { return m_frame; }
  int32_t GetLength() const { return m_length; }

 private:
  // The XOR of Scramble and Unscramble; false without a key.
  bool ApplyKey(const uint8_t* key, int32_t length);
  void SetBodySize(int32_t size);
  // Copies size bytes of the output area over the body and sets the sizes.
  void ReplaceBody(int32_t size);

  // LZO can grow an incompressible body to n + n/16 + 67 bytes; the output area takes the
  // larger of that and the largest body.
  static constexpr int32_t kWorkSize = kMaxBody + kMaxBody / 16 + 64 + 3;

  int32_t m_length = 0;
  uint8_t m_frame[kMaxFrame] = {};
  uint8_t m_work[kWorkSize] = {};
};

}  // namespace ka_net
