// KaCharConverter: one character set of the engine's conversion table, converting one character at a
// time between its bytes and a Unicode code point. The text encodings (ka_encoding_base.h) run their
// conversion loops over two of these: the native side and their own character set.
//
// The table has nine rows, found by exact, case-sensitive name:
//   "ASCII" (US-ASCII, the fallback row), "UTF-8", "GBK", "CP950", "CP949", "CP850", "VISCII",
//   "UCS-2LE", "UCS-2BE".
//
// The conversions run on the C library's iconv. An iconv descriptor keeps state and must never be
// used by two threads at once, so every thread opens its own descriptors (lazily, the first time it
// converts with a row) and closes them when it ends; the converters themselves are shared constants
// and may be used from any thread.
#pragma once
#include <cstdint>

namespace ka_base {

// What decoding the bytes at the start of a text found.
struct KaDecodedChar {
  enum Status {
    kChar,     // one character: codePoint, taking `used` bytes
    kTooFew,   // the bytes end inside a character; `used` bytes of shift sequence may be skipped
    kIllegal,  // the bytes are not a character of this set
  };
  Status status;
  int used;
  uint32_t codePoint;
};

class KaCharConverter {
 public:
  // Encode answers these instead of a byte count.
  static constexpr int kUnmappable = -1;  // the set has no form for the code point
  static constexpr int kTooSmall = -2;    // the character does not fit the room given

  // The row of exactly that name, or null when the table has none.
  static const KaCharConverter* Find(const char* name);
  // The first row ("ASCII"), used where a name is not in the table.
  static const KaCharConverter& Fallback();

  KaCharConverter(const KaCharConverter&) = delete;
  KaCharConverter& operator=(const KaCharConverter&) = delete;

  // The row's name in the table.
  const char* Name() const { return m_name; }
  // The most bytes one character takes in this set.
  int MaxBytesPerChar() const { return m_maxBytesPerChar; }

  // Decodes the first character of bytes[0..count). A count of 0 or less is too few.
  KaDecodedChar Decode(const char* bytes, int count) const;
  // Writes the code point's bytes into out (room for size bytes): the bytes written (0 for a
  // code point the set drops silently), kUnmappable or kTooSmall.
  int Encode(uint32_t codePoint, char* out, int size) const;

 private:
  friend struct KaCharConverterTable;
  constexpr KaCharConverter(int row, const char* name, const char* charset, int maxBytesPerChar)
      : m_row(row), m_name(name), m_charset(charset), m_maxBytesPerChar(maxBytesPerChar) {}

  int m_row;              // index into every thread's descriptor slots
  const char* m_name;     // name in the table
  const char* m_charset;  // the C library's name of the character set
  int m_maxBytesPerChar;
};

}  // namespace ka_base
