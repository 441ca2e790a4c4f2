// KaMemPacket: the message body of the engine. Every network data packet, every updater message
// and every remote event is built in one and read from one.
//
// A packet holds two areas: a byte area, written and read as a stream of raw bytes, 16-bit
// length-prefixed blobs and strings, and a bit area carried whole beside it.
//
// Contract:
//  - A packet never throws and never reads or writes outside its areas. An operation that would
//    pass a limit sets the sticky error flag and answers false. The flag is cleared only by
//    BeginRead, BeginWrite and SetData; later operations that fit still succeed, so callers test
//    each result.
//  - Received bytes are outside input: every length read from the byte area is checked against
//    the bytes really there before it is used.
//  - All integers in the byte area are little-endian. A binary field is a u16 length n and n
//    bytes; a string field is a u16 length n that counts the terminating NUL, the n - 1
//    characters and the NUL.
//  - The content is described by the limits while reading (mode 1) and by the positions in any
//    other mode; GetPackedSize, Pack and CopyFrom take it that way.
//  - A packet has no lock; it belongs to the thread that fills or reads it.
#pragma once

#include <cstdint>

namespace ka_base {

class KaMemPacket {
 public:
  // Capacity limits: 64,000 bytes and 2,040 bits (255 bytes of bits, so that a bit length always
  // fits its byte count in one byte).
  static constexpr int32_t kMaxBytes = 64000;
  static constexpr int32_t kMaxBits = 2040;
  static constexpr int32_t kDefaultBytes = 1024;
  static constexpr int32_t kDefaultBits = 256;

  static constexpr uint32_t kModeNone = 0;
  static constexpr uint32_t kModeRead = 1;
  static constexpr uint32_t kModeWrite = 2;

  // Mode 0 with a 1024-byte and a 256-bit area, limits at the capacities.
  KaMemPacket();
  // Mode 0, empty, then SetSize(bytes, bits); a refused size leaves the packet without areas.
  KaMemPacket(int32_t bytes, int32_t bits);
  // A default packet that then copies other's content (CopyFrom).
  KaMemPacket(const KaMemPacket& other);
  KaMemPacket& operator=(const KaMemPacket&) = delete;
  virtual ~KaMemPacket();

  // Makes sure the areas hold at least bytes bytes and bits bits. Growing an area reallocates it
  // without keeping its contents and sets its limit to the new capacity; a smaller request
  // changes nothing. False for bytes outside 0..kMaxBytes, bits outside 0..kMaxBits or no memory
  // (a byte area grown before the bit request was refused stays grown); mode and positions are
  // never touched.
  bool SetSize(int32_t bytes, int32_t bits);
  // Loads received content: SetSize with the counts, then mode 1 with byteCount bytes and
  // bitCount bits copied in, positions at 0 and the error cleared. False when SetSize refuses.
  bool SetData(const void* bytes, int32_t byteCount, const void* bits, int32_t bitCount);
  // Rewinds for reading: error cleared, mode 1, positions 0, limits unchanged.
  void BeginRead();
  // Starts writing: error cleared, mode 2, positions 0, the bit area zeroed. The byte limit is
  // kept, so after SetData only that data's length can be written until SetSize grows the area.
  void BeginWrite();
  // Replaces this packet's content with other's, limits and positions both set to the content
  // length; the mode is kept. False when SetSize refuses.
  bool CopyFrom(const KaMemPacket& other);

  // Raw bytes at the byte position; neither looks at the mode. n = 0 succeeds, a negative n is
  // refused like an overflow.
  bool WriteBytes(const void* p, int32_t n);
  bool ReadBytes(void* p, int32_t n);
  bool WriteByte(uint8_t value);
  bool WriteLong(int32_t value);
  bool ReadByte(uint8_t& value);
  bool ReadLong(int32_t& value);

  // A binary field. When the bytes do not fit after the length, the length stays written and the
  // position stays past it. Counts outside 0..65535 are refused before anything is written.
  bool WriteBinary(const void* p, int32_t n);
  // Reads a binary field; p points into the packet's byte area, nothing is copied. A zero length
  // is valid. A failure after the length leaves the position past it.
  bool ReadBinary(const uint8_t*& p, int32_t& n);
  // A string field; a text of 65,535 characters or more cannot be represented and is refused.
  bool WriteString(const char* text);
  // Reads a string field; text points into the packet's byte area. The field's last byte is
  // overwritten with NUL first, so a field written without its NUL loses its last character
  // instead of running on. A zero length is refused.
  bool ReadString(const char*& text);

  // Moves n raw bytes in the direction of the mode: reads in mode 1, writes in any other.
  bool SerializeRaw(void* p, int32_t n);

  // Size of the packed form: B + ceil(N / 8) + 4 for B content bytes and N content bits.
  int32_t GetPackedSize() const;
  // Writes the packed form (u16 B, the B bytes, u16 N, ceil(N / 8) bytes of bits) to dst and sets
  // size to its length. False, with nothing written, when size is smaller than GetPackedSize.
  bool Pack(void* dst, int32_t& size) const;
  // Loads a packed form from the first size bytes at src as SetData would, and sets size to the
  // bytes it took. False when the form is cut short or its lengths exceed the limits (the packet
  // is then unchanged), or when no memory is left.
  bool Unpack(const void* src, int32_t& size);

  bool HasError() const { return error != 0; }
  uint32_t GetMode() const { return mode; }
  // Content lengths by the rule above.
  int32_t GetByteLength() const { return mode == kModeRead ? byteLimit : bytePos; }
  int32_t GetBitLength() const { return mode == kModeRead ? bitCount : bitPos; }
  const uint8_t* GetBytes() const { return bytes; }
  const uint8_t* GetBits() const { return bits; }
  int32_t GetBytePos() const { return bytePos; }
  int32_t GetByteLimit() const { return byteLimit; }
  int32_t GetByteCapacity() const { return byteCapacity; }
  int32_t GetBitCapacity() const { return bitCapacity; }

 private:
  // Checks that n more bytes fit between the position and the limit; otherwise sets the error.
  bool Fits(int32_t n);

  uint32_t mode = kModeNone;
  uint8_t error = 0;
  uint8_t* bytes = nullptr;
  int32_t bytePos = 0;
  int32_t byteLimit = 0;
  int32_t byteCapacity = 0;
  uint8_t* bits = nullptr;
  int32_t bitPos = 0;
  int32_t bitCount = 0;
  int32_t bitCapacity = 0;
};

}  // namespace ka_base
