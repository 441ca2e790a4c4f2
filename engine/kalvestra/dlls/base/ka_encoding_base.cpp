/*
 * Converts text by decoding each character to a code point with one converter row and encoding it
 * with another. Both directions, the length counts and DecodePacked all end in Convert; they
 * differ in which row comes first and whether a destination is given. The DecodeChar overrides
 * find where a character ends and, unless a byte is answered as it stands, hand it to
 * DecodePacked; GetChar feeds them one archive byte at a time. The two row pointers are shared by
 * all conversions and change only in Bind, so binding must not overlap with converting.
 */
#include "ka_encoding_base.h"

#include <cerrno>
#include <climits>

#include "ka_archive.h"
#include "ka_base.h"
#include "ka_log.h"
#include "ka_memory.h"

namespace ka_base {

namespace {

constexpr uint32_t kReplacementChar = 0xFFFD;
constexpr uint32_t kFirstTagChar = 0xE0000;
constexpr uint32_t kLastTagChar = 0xE007F;

// Results of ConvertToString up to this size are built on the stack; larger ones in a heap block.
constexpr int32_t kStackConversion = 4000;

// Room for the bytes of one character when a conversion only counts them.
constexpr int32_t kCountScratch = 8;

// n times perChar, 0 for a negative n, saturated at the largest i32.
int32_t Scale(int32_t n, int perChar) {
  if (n <= 0) return 0;
  // The product needs 64 bits: 1,000,000,000 times 3 is 3,000,000,000, which exceeds 2,147,483,647
  // and is cut to that.
  const int64_t m = static_cast<int64_t>(n) * perChar;
  return m > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m);
}

}  // namespace

KaEncodingBase::KaEncodingBase(const char* name, const char* converterName)
    : m_name(name), m_converterName(converterName), m_nativeName("GBK"), m_lastError(0) {
  Bind();
}

void KaEncodingBase::Bind() {
  auto lookup = [](const char* name) {
    const KaCharConverter* row = KaCharConverter::Find(name);
    if (row) return row;
    KaLog::Error(kaGetBaseLog(), "Can't found encoding '%s'\n", name);
    return &KaCharConverter::Fallback();
  };
  // Neither pointer is ever null after this, so the conversions use them unchecked.
  m_native = lookup(m_nativeName.c_str());
  m_own = lookup(m_converterName);
}

bool KaEncodingBase::Init() {
  Bind();
  return true;
}

void KaEncodingBase::SetNativeEncoding(const KaEncoding& native) {
  m_nativeName = native.GetName();
  Prepare();
  Init();
}

int32_t KaEncodingBase::Fail(int error) {
  m_lastError.store(error, std::memory_order_relaxed);
  return 0;
}

// On failure the answer is 0, but bytes of the characters converted before it may already be in
// destination.
int32_t KaEncodingBase::Convert(const KaCharConverter& from, const KaCharConverter& to, const char* source,
                                int32_t length, char* destination, int32_t size) {
  if (!source || length <= 0) return 0;
  char scratch[kCountScratch];
  int32_t read = 0;
  int32_t written = 0;
  while (read < length) {
    const KaDecodedChar c = from.Decode(source + read, length - read);
    if (c.status == KaDecodedChar::kIllegal) return Fail(EILSEQ);
    if (c.status == KaDecodedChar::kTooFew) {
      if (c.used == 0) return Fail(EINVAL);
      read += c.used;  // a shift sequence: no character of its own
      continue;
    }
    if (written >= size) return Fail(E2BIG);

    char* out = destination ? destination + written : scratch;
    const int32_t room = destination ? size - written : kCountScratch;
    int n = to.Encode(c.codePoint, out, room);
    if (n == KaCharConverter::kUnmappable) {
      if (c.codePoint >= kFirstTagChar && c.codePoint <= kLastTagChar) {
        n = 0;
      } else {
        n = to.Encode(kReplacementChar, out, room);
        if (n == KaCharConverter::kUnmappable) return Fail(EILSEQ);
      }
    }
    // Comparing with the room left, not adding first, keeps written from overflowing when only
    // counting, where size is INT32_MAX but each character is encoded into the small scratch
    // buffer.
    if (n == KaCharConverter::kTooSmall || n > size - written) return Fail(E2BIG);
    written += n;
    read += c.used;
  }
  return written;
}

int32_t KaEncodingBase::FromNative(const char* source, int32_t length, char* destination, int32_t size) {
  return Convert(*m_native, *m_own, source, length, destination, size);
}

int32_t KaEncodingBase::ToNative(const char* source, int32_t length, char* destination, int32_t size) {
  return Convert(*m_own, *m_native, source, length, destination, size);
}

int32_t KaEncodingBase::FromNativeString(const KaStr& text, char* destination, int32_t size) {
  return FromNative(text.c_str(), text.Length(), destination, size);
}

// For 0xD0D6 bits 16 and up are clear and bits 8-15 are not, so count stays 2 and the bytes
// converted are D6, D0. Zero converts as a single NUL byte.
int32_t KaEncodingBase::FromNativeChar(uint32_t c, char* destination, int32_t size) {
  int32_t count = 2;
  if (c > 0xFFFFFF) {
    count = 4;
  } else if (c & 0xFF0000) {
    count = 3;
  } else if ((c & 0xFF00) == 0) {
    count = 1;
  }
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(c >> (8 * i));
  return FromNative(bytes, count, destination, size);
}

int32_t KaEncodingBase::GetEncodedLengthOfString(const KaStr& text) {
  return GetEncodedLength(text.c_str(), text.Length());
}

// The lengths only count: a conversion without a destination needs no buffer, so these are as
// safe on several threads as the conversions themselves.
int32_t KaEncodingBase::GetEncodedLength(const char* text, int32_t length) {
  return Convert(*m_native, *m_own, text, length, nullptr, INT32_MAX);
}

int32_t KaEncodingBase::GetNativeLength(const char* text, int32_t length) {
  return Convert(*m_own, *m_native, text, length, nullptr, INT32_MAX);
}

int32_t KaEncodingBase::MaxEncodedSize(int32_t n) const { return Scale(n, m_own->MaxBytesPerChar()); }

int32_t KaEncodingBase::MaxNativeSize(int32_t n) const { return Scale(n, m_native->MaxBytesPerChar()); }

KaStr& KaEncodingBase::ConvertToString(KaStr& out, const char* text, int32_t length) {
  const int32_t room = MaxNativeSize(length);
  char onStack[kStackConversion];
  char* buffer = onStack;
  // A room of 3999 still fits the stack buffer with its terminator at index 3999; 4000 needs the
  // heap.
  if (room >= kStackConversion) {
    buffer = static_cast<char*>(KA_MALLOC(static_cast<uint32_t>(room) + 1));
    if (!buffer) {
      Fail(ENOMEM);
      out = "";
      return out;
    }
  }
  const int32_t n = ToNative(text, length, buffer, room);
  buffer[n] = '\0';
  // out is assigned only after the conversion, so text may point into out's own characters. A
  // failed conversion gives n = 0 and so an empty string.
  out = buffer;
  if (buffer != onStack) KA_FREE(buffer);
  return out;
}

int32_t KaEncodingBase::DecodePacked(const char* bytes, int32_t length, uint32_t& packed) {
  packed = 0;
  char native[4];
  const int32_t n = ToNative(bytes, length, native, sizeof native);
  if (n <= 0) return -length;
  // The cast through uint8_t stops a signed char such as D6 from spreading ones into the higher
  // bytes. D6 D0 packs as 0xD6 | 0xD000 = 0xD0D6.
  for (int32_t i = 0; i < n; ++i) packed |= static_cast<uint32_t>(static_cast<uint8_t>(native[i])) << (8 * i);
  return length;
}

// Reading byte by byte leaves the archive just behind the character. In GBK, D6 alone makes
// DecodeChar answer 0, so D0 is read and the second call answers 2. Bytes of a failed sequence
// stay consumed.
int32_t KaEncodingBase::GetChar(KaArchive& archive) {
  char bytes[4];
  if (archive.Serialize(bytes, 1) != 1) return -1;
  if (IsSingleByte()) return static_cast<uint8_t>(bytes[0]);
  // DecodeChar tells after each byte whether the character needs more; it never needs more than
  // the four bytes read here.
  for (int32_t count = 1; count <= 4; ++count) {
    uint32_t packed = 0;
    const int32_t r = DecodeChar(bytes, count, packed);
    if (r > 0) return static_cast<int32_t>(packed);
    if (r < 0) {
      if (r != KaEncodingUTF8::kMalformed)
        KaLog::Error(kaGetBaseLog(), "KaEncoding%s.GetChar error\n", m_name.c_str());
      return -1;
    }
    if (count == 4 || archive.Serialize(bytes + count, 1) != 1) return -1;
  }
  return -1;
}

int32_t KaEncodingASCII::DecodeChar(const char* bytes, int32_t count, uint32_t& packed) {
  if (count < 1) return 0;
  packed = static_cast<uint8_t>(bytes[0]);
  return 1;
}

int32_t KaEncodingVISCII::DecodeChar(const char* bytes, int32_t count, uint32_t& packed) {
  if (count < 1) return 0;
  return DecodePacked(bytes, 1, packed);
}

int32_t KaEncodingUCS2::DecodeChar(const char* bytes, int32_t count, uint32_t& packed) {
  if (count < 2) return 0;
  return DecodePacked(bytes, 2, packed);
}

int32_t KaEncodingUTF8::DecodeChar(const char* bytes, int32_t count, uint32_t& packed) {
  if (count < 1) return 0;
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  if (lead < 0x80) {
    packed = lead;
    return 1;
  }
  int32_t length;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
  } else {
    // Continuation bytes (0x80-0xBF) and 0xF8-0xFF end here, as none can start a sequence.
    return kMalformed;
  }
  // The following bytes at hand are checked before more are asked for, so that a sequence
  // broken early is known as soon as the break is seen.
  for (int32_t i = 1; i < length && i < count; ++i) {
    // With E4 41 at hand this answers at count 2, so GetChar does not read a third byte.
    if ((static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80) return kMalformed;
  }
  if (count < length) return 0;
  return DecodePacked(bytes, length, packed);
}

int32_t KaEncodingDoubleByte::DecodeChar(const char* bytes, int32_t count, uint32_t& packed) {
  if (count < 1) return 0;
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  if (lead < 0x80) {
    packed = lead;
    return 1;
  }
  // A lone lead byte asks for more. The second byte is not checked here: a pair that does not
  // convert comes back from DecodePacked as -2, and EncodingStepChar then skips both bytes.
  if (count < 2) return 0;
  return DecodePacked(bytes, 2, packed);
}

}  // namespace ka_base
