#include "ka_archive.h"

#include "ka_encoding.h"
#include "ka_encoding_mgr.h"
#include "ka_object.h"
#include "ka_str.h"

namespace ka_base {
namespace {

// '?' stands for a sequence the encoding cannot decode, so text reading never fails on bad bytes.
constexpr int32_t kReplacementChar = 63;

// The bytes of a packed native character, in memory order up to the first zero byte (at most 4).
int PackedBytes(uint32_t packed, char out[4]) {
  int n = 0;
  while (n < 4 && (packed >> (8 * n)) & 0xFF) {
    out[n] = static_cast<char>(packed >> (8 * n));
    ++n;
  }
  return n;
}

// How a run of characters read into a caller's buffer ended.
enum class ReadEnd { kData, kLineFeed, kFull };

// Reads characters into buffer (room for size - 1 bytes and a NUL) until the end of data, a LF
// when lines are read, or a character that does not fit; the text is terminated in every case.
// For lines, CR is dropped and LF is not stored.
ReadEnd ReadChars(KaArchive& archive, char* buffer, int32_t size, bool line, int32_t& used) {
  used = 0;
  ReadEnd end;
  for (;;) {
    const int32_t c = archive.ReadChar();
    if (c == -1) {
      end = ReadEnd::kData;
      break;
    }
    if (line && c == '\n') {
      end = ReadEnd::kLineFeed;
      break;
    }
    if (line && c == '\r') continue;
    char bytes[4];
    const int n = PackedBytes(static_cast<uint32_t>(c), bytes);
    if (n > size - 1 - used) {
      end = ReadEnd::kFull;
      break;
    }
    for (int i = 0; i < n; ++i) buffer[used++] = bytes[i];
  }
  buffer[used] = '\0';
  return end;
}

}  // namespace

KaArchive::KaArchive(uint32_t archiveMode, KaEncoding* textEncoding)
    : mode(archiveMode), encoding(textEncoding ? textEncoding : kaGetResourceEncoding()), error(0) {}

KaArchive::~KaArchive() = default;

int32_t KaArchive::SerializeBits(void* buffer, int32_t bitCount) {
  // A negative count would turn into a negative transfer length.
  if (bitCount < 0) {
    SetError();
    return 0;
  }
  const int32_t byteCount = bitCount / 8 + (bitCount % 8 != 0);
  const int32_t moved = Serialize(buffer, byteCount);
  if (IsLoading() && bitCount % 8 != 0) {
    static_cast<uint8_t*>(buffer)[bitCount / 8] &= static_cast<uint8_t>((1u << (bitCount % 8)) - 1);
  }
  return moved;
}

void KaArchive::Seek(int32_t, int32_t) {}

void KaArchive::Flush() {}

bool KaArchive::Close() { return !HasError(); }

bool KaArchive::HasError() const { return error != 0; }

bool KaArchive::IsEof() const {
  const int32_t position = Tell();
  return position != -1 && position >= GetLength();
}

KaArchive& KaArchive::SerializeObject(KaObject& object) {
  object.Serialize(*this);
  return *this;
}

KaObject* KaArchive::ReadObject(KaClassType* type) { return kaReadObject(*this, type); }

bool KaArchive::WriteObject(KaObject* object, bool writeClass) { return kaWriteObject(*this, object, writeClass); }

uint32_t KaArchive::ReadBits(int32_t bitCount) {
  // More than 32 bits would run past the word.
  if (bitCount < 0 || bitCount > 32) {
    SetError();
    return 0;
  }
  // The word is assembled little-endian so the stream's bit order does not depend on the host.
  uint8_t bytes[4] = {0, 0, 0, 0};
  SerializeBits(bytes, bitCount);
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

bool KaArchive::WriteBits(uint32_t value, int32_t bitCount) {
  if (bitCount < 0 || bitCount > 32) {
    SetError();
    return false;
  }
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  SerializeBits(bytes, bitCount);
  return true;
}

void KaArchive::SetEncoding(KaEncoding* newEncoding) {
  if (newEncoding) encoding = newEncoding;
}

bool KaArchive::TransferByte(uint8_t* byte) { return Serialize(byte, 1) == 1; }

bool KaArchive::PutByte(uint8_t value) { return Serialize(&value, 1) == 1; }

bool KaArchive::PutWord(uint16_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return Serialize(bytes, 2) == 2;
}

int32_t KaArchive::ReadChar() {
  char bytes[4];
  if (Serialize(bytes, 1) != 1) return -1;
  const uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (!encoding || !encoding->IsLeadByte(first)) return first;
  for (int32_t count = 1; count < 4;) {
    if (Serialize(bytes + count, 1) != 1) return -1;
    ++count;
    uint32_t packed = 0;
    const int32_t result = encoding->DecodeChar(bytes, count, packed);
    if (result > 0) return static_cast<int32_t>(packed);
    if (result < 0) return kReplacementChar;
  }
  // An encoding that still wants more after 4 bytes breaks its own contract; the bytes read so
  // far are taken as one undecodable character rather than reading on without bound.
  return kReplacementChar;
}

bool KaArchive::ReadLine(char* buffer, int32_t size) {
  if (size <= 0) return false;
  int32_t used = 0;
  const ReadEnd end = ReadChars(*this, buffer, size, true, used);
  return end == ReadEnd::kLineFeed || (end == ReadEnd::kData && used > 0);
}

bool KaArchive::ReadText(char* buffer, int32_t size) {
  if (size <= 0) return false;
  int32_t used = 0;
  return ReadChars(*this, buffer, size, false, used) == ReadEnd::kData;
}

bool KaArchive::ReadAllText(KaStr& text) {
  // Characters are gathered in a chunk so that the string grows a kilobyte at a time, not a
  // character at a time.
  char chunk[1024];
  int32_t used = 0;
  text.Assign(nullptr);
  for (int32_t c; (c = ReadChar()) != -1;) {
    char bytes[4];
    const int n = PackedBytes(static_cast<uint32_t>(c), bytes);
    if (used + n > static_cast<int32_t>(sizeof chunk) - 1) {
      text.Append(chunk, used);
      used = 0;
    }
    for (int i = 0; i < n; ++i) chunk[used++] = bytes[i];
  }
  text.Append(chunk, used);
  return true;
}

KaEncoding* DetectTextEncoding(KaArchive& archive, KaEncoding* defaultEncoding, bool detect) {
  if (!detect) return defaultEncoding;
  const int32_t start = archive.Tell();
  uint8_t mark[3];
  KaEncoding* declared = nullptr;
  if (archive.Serialize(mark, 1) == 1) {
    if (mark[0] == 0xEF) {
      if (archive.Serialize(mark + 1, 2) == 2 && mark[1] == 0xBB && mark[2] == 0xBF)
        declared = GetUTF8Encoding();
    } else if (mark[0] == 0xFE) {
      if (archive.Serialize(mark + 1, 1) == 1 && mark[1] == 0xFF) declared = GetBigEndianUnicodeEncoding();
    } else if (mark[0] == 0xFF) {
      if (archive.Serialize(mark + 1, 1) == 1 && mark[1] == 0xFE) declared = kaGetUnicodeEncoding();
    }
  }
  if (declared) return declared;
  archive.Seek(start, 0);
  return defaultEncoding;
}

}  // namespace ka_base
