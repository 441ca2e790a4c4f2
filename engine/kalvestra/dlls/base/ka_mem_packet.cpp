/*
 * Keeps a message body as two separately allocated areas: bytes moved through one shared position,
 * and bits copied only as a block. The typed reads and writes end in a bounds check against the
 * byte limit, which raises the sticky error on refusal, while Pack and Unpack turn the whole
 * content into a flat buffer and back. Which lengths count as content depends on the mode, so
 * switching the mode also changes what Pack and CopyFrom take.
 */
#include "ka_mem_packet.h"

#include <cstring>
#include <new>

namespace ka_base {
namespace {

// Largest length a u16 field can carry.
constexpr int32_t kMaxFieldLength = 0xFFFF;

// Rounds up to whole bytes: 9 bits take (9 + 7) / 8 = 2 bytes, 0 bits take none.
int32_t BitBytes(int32_t bitCount) { return (bitCount + 7) / 8; }

void StoreU16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Copies n bytes; a zero count may come with a null pointer, which memcpy does not allow.
void CopyBytes(void* dst, const void* src, int32_t n) {
  if (n > 0) std::memmove(dst, src, static_cast<size_t>(n));
}

}  // namespace

KaMemPacket::KaMemPacket() : KaMemPacket(kDefaultBytes, kDefaultBits) {}

KaMemPacket::KaMemPacket(int32_t byteSize, int32_t bitSize) { SetSize(byteSize, bitSize); }

// Delegates first so that the members start from a default packet. The copy stays in mode 0, where
// the positions CopyFrom sets give the content length.
KaMemPacket::KaMemPacket(const KaMemPacket& other) : KaMemPacket() { CopyFrom(other); }

KaMemPacket::~KaMemPacket() {
  delete[] bytes;
  delete[] bits;
}

bool KaMemPacket::SetSize(int32_t byteSize, int32_t bitSize) {
  if (byteSize < 0 || byteSize > kMaxBytes) return false;
  if (byteCapacity < byteSize) {
    delete[] bytes;
    bytes = new (std::nothrow) uint8_t[byteSize];
    byteCapacity = byteLimit = bytes ? byteSize : 0;
    if (!bytes) return false;
  }
  if (bitSize < 0 || bitSize > kMaxBits) return false;
  if (bitCapacity < bitSize) {
    delete[] bits;
    // Zeroed so that a bit area is never carried with bytes nobody wrote.
    bits = new (std::nothrow) uint8_t[BitBytes(bitSize)]();
    bitCapacity = bitCount = bits ? bitSize : 0;
    if (!bits) return false;
  }
  return true;
}

bool KaMemPacket::SetData(const void* data, int32_t byteCount, const void* bitData, int32_t bitLength) {
  // Done first because growing replaces the areas and resets the limits assigned below.
  if (!SetSize(byteCount, bitLength)) return false;
  error = 0;
  mode = kModeRead;
  bytePos = 0;
  byteLimit = byteCount;
  CopyBytes(bytes, data, byteCount);
  bitPos = 0;
  bitCount = bitLength;
  CopyBytes(bits, bitData, BitBytes(bitLength));
  return true;
}

void KaMemPacket::BeginRead() {
  error = 0;
  mode = kModeRead;
  bytePos = 0;
  bitPos = 0;
}

void KaMemPacket::BeginWrite() {
  error = 0;
  mode = kModeWrite;
  bytePos = 0;
  bitPos = 0;
  // Clears the full capacity rather than bitCount, so no bits of earlier, longer content survive.
  if (bits) std::memset(bits, 0, static_cast<size_t>(BitBytes(bitCapacity)));
}

bool KaMemPacket::CopyFrom(const KaMemPacket& other) {
  const int32_t byteLength = other.GetByteLength();
  const int32_t bitLength = other.GetBitLength();
  if (!SetSize(byteLength, bitLength)) return false;
  // Limit and position both take the length so that GetByteLength gives the same answer whichever
  // mode this packet is in.
  byteLimit = bytePos = byteLength;
  bitCount = bitPos = bitLength;
  CopyBytes(bytes, other.bytes, byteLength);
  CopyBytes(bits, other.bits, BitBytes(bitLength));
  return true;
}

// Does not move the position; callers do that themselves. With a limit of 10 and a position of 8,
// n = 2 passes and n = 3 sets the error.
bool KaMemPacket::Fits(int32_t n) {
  // Compared as a difference so that no sum can overflow.
  if (n < 0 || n > byteLimit - bytePos) {
    error = 1;
    return false;
  }
  return true;
}

bool KaMemPacket::WriteBytes(const void* p, int32_t n) {
  if (!Fits(n)) return false;
  CopyBytes(bytes + bytePos, p, n);
  bytePos += n;
  return true;
}

bool KaMemPacket::ReadBytes(void* p, int32_t n) {
  if (!Fits(n)) return false;
  CopyBytes(p, bytes + bytePos, n);
  bytePos += n;
  return true;
}

bool KaMemPacket::WriteByte(uint8_t value) { return WriteBytes(&value, 1); }

bool KaMemPacket::WriteLong(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 24)};
  return WriteBytes(le, 4);
}

bool KaMemPacket::ReadByte(uint8_t& value) { return ReadBytes(&value, 1); }

bool KaMemPacket::ReadLong(int32_t& value) {
  uint8_t le[4];
  if (!ReadBytes(le, 4)) return false;
  // The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
  // 24 would not fit a signed int.
  value = static_cast<int32_t>(le[0] | (le[1] << 8) | (le[2] << 16) | (static_cast<uint32_t>(le[3]) << 24));
  return true;
}

bool KaMemPacket::WriteBinary(const void* p, int32_t n) {
  if (n < 0 || n > kMaxFieldLength) {
    error = 1;
    return false;
  }
  if (!Fits(2)) return false;
  StoreU16(bytes + bytePos, static_cast<uint16_t>(n));
  bytePos += 2;
  return WriteBytes(p, n);
}

bool KaMemPacket::ReadBinary(const uint8_t*& p, int32_t& n) {
  if (!Fits(2)) return false;
  const int32_t length = LoadU16(bytes + bytePos);
  bytePos += 2;
  if (!Fits(length)) return false;
  p = bytes + bytePos;
  n = length;
  bytePos += length;
  return true;
}

bool KaMemPacket::WriteString(const char* text) {
  const size_t length = std::strlen(text) + 1;
  if (length > static_cast<size_t>(kMaxFieldLength)) {
    error = 1;
    return false;
  }
  return WriteBinary(text, static_cast<int32_t>(length));
}

bool KaMemPacket::ReadString(const char*& text) {
  const uint8_t* field = nullptr;
  int32_t length = 0;
  if (!ReadBinary(field, length)) return false;
  if (length == 0) {
    // A string field always holds at least its NUL; an empty one is malformed. The position
    // stays past the length field like every other failure after it.
    error = 1;
    return false;
  }
  // ReadBinary has moved bytePos just past the field, so this is the field's last byte; the
  // zero-length check above keeps the write from hitting the length prefix.
  bytes[bytePos - 1] = 0;
  text = reinterpret_cast<const char*>(field);
  return true;
}

bool KaMemPacket::SerializeRaw(void* p, int32_t n) {
  return mode == kModeRead ? ReadBytes(p, n) : WriteBytes(p, n);
}

int32_t KaMemPacket::GetPackedSize() const { return GetByteLength() + BitBytes(GetBitLength()) + 4; }

// Ten content bytes and 9 bits give 10 + 2 + 4 = 16 bytes: byte length at offset 0, bytes at 2,
// bit length at 12, bits at 14.
bool KaMemPacket::Pack(void* dst, int32_t& size) const {
  const int32_t total = GetPackedSize();
  if (size < total) return false;
  const int32_t byteLength = GetByteLength();
  const int32_t bitLength = GetBitLength();
  uint8_t* out = static_cast<uint8_t*>(dst);
  StoreU16(out, static_cast<uint16_t>(byteLength));
  CopyBytes(out + 2, bytes, byteLength);
  StoreU16(out + 2 + byteLength, static_cast<uint16_t>(bitLength));
  CopyBytes(out + 4 + byteLength, bits, BitBytes(bitLength));
  size = total;
  return true;
}

bool KaMemPacket::Unpack(const void* src, int32_t& size) {
  const uint8_t* in = static_cast<const uint8_t*>(src);
  if (size < 2) return false;
  const int32_t byteLength = LoadU16(in);
  // The second length must be present before it is read: a byteLength of 10 needs 10 + 2 bytes
  // after the first field, so a size of at least 14.
  if (byteLength > kMaxBytes || size - 2 < byteLength + 2) return false;
  const int32_t bitLength = LoadU16(in + 2 + byteLength);
  if (bitLength > kMaxBits) return false;
  const int32_t total = byteLength + BitBytes(bitLength) + 4;
  if (size < total) return false;
  if (!SetData(in + 2, byteLength, in + 4 + byteLength, bitLength)) return false;
  size = total;
  return true;
}

}  // namespace ka_base
