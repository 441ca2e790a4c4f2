// KaEncoding: one text encoding. The engine keeps its text in one process-wide native encoding
// (GBK until a default code page is set) and reads files in others; an encoding converts between
// its own bytes and native text and tells the readers how many bytes a character takes.
//
// Encodings are found by name through the encoding manager (ka_encoding_mgr.h): "ASCII" (which
// converts through code page 850), "UTF-8", "Unicode" (UCS-2 little-endian), "BigEndianUnicode",
// "GBK", "CP949", "CP950" (also found as "BIG5") and "VISCII".
//
// Contract:
//  - The manager owns every encoding; callers keep plain pointers while the manager lives.
//  - Conversions answer the bytes written and 0 on failure; the failure's C library error code
//    (EILSEQ, EINVAL or E2BIG) stays in the encoding (GetLastError). Nothing is NUL-terminated.
//  - A packed native character is a character's native bytes in a 32-bit value, first byte in the
//    lowest byte, unused high bytes zero: "A" is 0x41, the GBK bytes D6 D0 are 0xD0D6.
//  - Conversions may run on any thread at once. Changing the native side (SetNativeEncoding) is
//    done while nothing converts, during start-up.
#pragma once
#include <cstdint>

namespace ka_base {

class KaArchive;
class KaStr;

class KaEncoding {
 public:
  virtual ~KaEncoding() = default;

  // Binds the converters of the native side and of the encoding's own character set. A name
  // the converter table lacks is logged and converts as US-ASCII, so this answers true.
  virtual bool Init() = 0;
  // Called before Init is repeated and before the encoding is deleted.
  virtual void Prepare() = 0;
  // Takes native's name as the native side, then Prepare, then Init.
  virtual void SetNativeEncoding(const KaEncoding& native) = 0;
  // The encoding's name ("CP950" also when it was found as "BIG5").
  virtual const KaStr& GetName() const = 0;
  // Whether every character is one byte.
  virtual bool IsSingleByte() const = 0;

  // FromNative over the string's bytes.
  virtual int32_t FromNativeString(const KaStr& text, char* destination, int32_t size) = 0;
  // FromNative over the bytes of a packed native character: 4 of them when c > 0xFFFFFF, 3 when
  // bits 16-23 are set, 1 when bits 8-15 are clear, else 2.
  virtual int32_t FromNativeChar(uint32_t c, char* destination, int32_t size) = 0;
  // Native text to this encoding: the bytes written into destination (size bytes of room), 0
  // for an empty source or on failure.
  virtual int32_t FromNative(const char* source, int32_t length, char* destination, int32_t size) = 0;
  // Text of this encoding to native text; as FromNative.
  virtual int32_t ToNative(const char* source, int32_t length, char* destination, int32_t size) = 0;

  // Whether a character of more than one byte may start with this byte.
  virtual bool IsLeadByte(uint8_t byte) const = 0;
  // Decodes the character at bytes (count bytes available) into a packed native character:
  // the bytes used, 0 when more bytes are needed (never more than 4 in all), or a negative
  // number whose magnitude is the length of a bad sequence (-100 for a malformed UTF-8 one).
  virtual int32_t DecodeChar(const char* bytes, int32_t count, uint32_t& packed) = 0;
  // Reads one character from the archive as a packed native character; -1 at the end of the
  // archive or for a sequence that does not decode (a failed conversion is logged).
  virtual int32_t GetChar(KaArchive& archive) = 0;

  // GetEncodedLength over the string.
  virtual int32_t GetEncodedLengthOfString(const KaStr& text) = 0;
  // The bytes that length bytes of native text take in this encoding; 0 when they do not convert.
  virtual int32_t GetEncodedLength(const char* text, int32_t length) = 0;
  // The bytes that length bytes of this encoding take as native text; 0 when they do not convert.
  virtual int32_t GetNativeLength(const char* text, int32_t length) = 0;
  // Room enough for n native bytes converted to this encoding.
  virtual int32_t MaxEncodedSize(int32_t n) const = 0;
  // Room enough for n bytes of this encoding converted to native text.
  virtual int32_t MaxNativeSize(int32_t n) const = 0;
  // Replaces out with the native form of length bytes of this encoding (up to a NUL in the
  // result; empty when they do not convert) and answers out.
  virtual KaStr& ConvertToString(KaStr& out, const char* text, int32_t length) = 0;

  // The C library error code of the last failed conversion, 0 before any failed.
  virtual int GetLastError() const = 0;
};

// Moves cursor over the character there: by the bytes DecodeChar used, by the length of a bad
// sequence, and by one byte when the character is cut by end or malformed (so a loop over a text
// always advances; callers stop at end).
void EncodingStepChar(KaEncoding& encoding, const char*& cursor, const char* end);
// The step EncodingStepChar would take from position.
int32_t EncodingCharLength(KaEncoding& encoding, const char* position, const char* end);

// The shared empty text.
extern const char kaEmptyString[];

}  // namespace ka_base
