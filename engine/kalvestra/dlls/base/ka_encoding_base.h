// KaEncodingBase: the implementation shared by the engine's eight text encodings, and the eight
// encodings themselves. An encoding converts through two rows of the converter table
// (ka_char_converter.h): the native side, found by the native encoding's name, and its own
// character set, found by its converter name. The encoding manager (ka_encoding_mgr.h) makes them.
//
// Converting runs one character at a time. An illegal sequence fails (EILSEQ), a cut character
// at the end fails (EINVAL), a full destination fails (E2BIG). A character the target set lacks
// becomes U+FFFD, the replacement character, except Unicode tag characters (U+E0000..U+E007F),
// which carry no text and are dropped; a target that lacks U+FFFD too fails (EILSEQ).
#pragma once
#include <atomic>

#include "ka_char_converter.h"
#include "ka_encoding.h"
#include "ka_str.h"

namespace ka_base {

class KaEncodingBase : public KaEncoding {
 public:
  ~KaEncodingBase() override = default;
  KaEncodingBase(const KaEncodingBase&) = delete;
  KaEncodingBase& operator=(const KaEncodingBase&) = delete;

  bool Init() override;
  void Prepare() override {}
  void SetNativeEncoding(const KaEncoding& native) override;
  const KaStr& GetName() const override { return m_name; }

  int32_t FromNativeString(const KaStr& text, char* destination, int32_t size) override;
  int32_t FromNativeChar(uint32_t c, char* destination, int32_t size) override;
  int32_t FromNative(const char* source, int32_t length, char* destination, int32_t size) override;
  int32_t ToNative(const char* source, int32_t length, char* destination, int32_t size) override;
  int32_t GetChar(KaArchive& archive) override;

  int32_t GetEncodedLengthOfString(const KaStr& text) override;
  int32_t GetEncodedLength(const char* text, int32_t length) override;
  int32_t GetNativeLength(const char* text, int32_t length) override;
  // n times the bytes a character may take in the own character set.
  int32_t MaxEncodedSize(int32_t n) const override;
  // n times the bytes a character may take on the native side: every character of this encoding
  // is at least one byte and becomes at most that many native bytes (a GBK character takes three
  // UTF-8 bytes, a VISCII byte up to three).
  int32_t MaxNativeSize(int32_t n) const override;
  KaStr& ConvertToString(KaStr& out, const char* text, int32_t length) override;

  int GetLastError() const override { return m_lastError.load(std::memory_order_relaxed); }

  // The name whose converter the native side uses (Init binds it); "GBK" at construction.
  const KaStr& GetNativeName() const { return m_nativeName; }
  // Sets that name without binding it; Init binds it.
  void SetNativeName(const KaStr& name) { m_nativeName = name; }

 protected:
  // name: the encoding's name; converterName: the row of its own character set. Binds the
  // converters as Init does.
  KaEncodingBase(const char* name, const char* converterName);

  // DecodeChar's conversion of one whole character of this encoding: its native bytes packed,
  // and length; -length when it does not convert.
  int32_t DecodePacked(const char* bytes, int32_t length, uint32_t& packed);

 private:
  // The conversion loop. A null destination counts the bytes instead of writing them.
  int32_t Convert(const KaCharConverter& from, const KaCharConverter& to, const char* source, int32_t length,
                  char* destination, int32_t size);
  // Fails a conversion: keeps the error code, answers 0.
  int32_t Fail(int error);
  // Binds both converters; a name the table lacks is logged and gets the fallback row.
  void Bind();

  KaStr m_name;
  const char* m_converterName;
  KaStr m_nativeName;
  // Written by whichever thread's conversion failed last.
  std::atomic<int> m_lastError;
  const KaCharConverter* m_native;
  const KaCharConverter* m_own;
};

// Code page 850 behind the name "ASCII": one byte a character, answered unchanged by DecodeChar.
class KaEncodingASCII : public KaEncodingBase {
 public:
  KaEncodingASCII() : KaEncodingBase("ASCII", "CP850") {}
  bool IsSingleByte() const override { return true; }
  bool IsLeadByte(uint8_t) const override { return false; }
  int32_t DecodeChar(const char* bytes, int32_t count, uint32_t& packed) override;
};

// Vietnamese VISCII: one byte a character, converted to native text by DecodeChar.
class KaEncodingVISCII : public KaEncodingBase {
 public:
  KaEncodingVISCII() : KaEncodingBase("VISCII", "VISCII") {}
  bool IsSingleByte() const override { return true; }
  bool IsLeadByte(uint8_t) const override { return false; }
  int32_t DecodeChar(const char* bytes, int32_t count, uint32_t& packed) override;
};

// UCS-2, two bytes a character; every byte is a lead byte.
class KaEncodingUCS2 : public KaEncodingBase {
 public:
  bool IsSingleByte() const override { return false; }
  bool IsLeadByte(uint8_t) const override { return true; }
  int32_t DecodeChar(const char* bytes, int32_t count, uint32_t& packed) override;

 protected:
  using KaEncodingBase::KaEncodingBase;
};

// "Unicode": UCS-2 little-endian.
class KaEncodingUnicode : public KaEncodingUCS2 {
 public:
  KaEncodingUnicode() : KaEncodingUCS2("Unicode", "UCS-2LE") {}
};

// "BigEndianUnicode": UCS-2 big-endian.
class KaEncodingBigEndianUnicode : public KaEncodingUCS2 {
 public:
  KaEncodingBigEndianUnicode() : KaEncodingUCS2("BigEndianUnicode", "UCS-2BE") {}
};

// UTF-8: one to four bytes, the length told by the lead byte.
class KaEncodingUTF8 : public KaEncodingBase {
 public:
  // DecodeChar's answer for a lead byte that starts no sequence or a following byte that is not
  // a continuation byte.
  static constexpr int32_t kMalformed = -100;

  KaEncodingUTF8() : KaEncodingBase("UTF-8", "UTF-8") {}
  bool IsSingleByte() const override { return false; }
  bool IsLeadByte(uint8_t byte) const override { return byte >= 0x80; }
  int32_t DecodeChar(const char* bytes, int32_t count, uint32_t& packed) override;
};

// The double-byte code pages: bytes below 0x80 stand alone, any other byte leads a two-byte
// character.
class KaEncodingDoubleByte : public KaEncodingBase {
 public:
  bool IsSingleByte() const override { return false; }
  bool IsLeadByte(uint8_t byte) const override { return byte >= 0x80; }
  int32_t DecodeChar(const char* bytes, int32_t count, uint32_t& packed) override;

 protected:
  using KaEncodingBase::KaEncodingBase;
};

// Simplified Chinese.
class KaEncodingGBK : public KaEncodingDoubleByte {
 public:
  KaEncodingGBK() : KaEncodingDoubleByte("GBK", "GBK") {}
};

// Korean.
class KaEncodingCP949 : public KaEncodingDoubleByte {
 public:
  KaEncodingCP949() : KaEncodingDoubleByte("CP949", "CP949") {}
};

// Traditional Chinese; the manager also makes it for the name "BIG5".
class KaEncodingCP950 : public KaEncodingDoubleByte {
 public:
  KaEncodingCP950() : KaEncodingDoubleByte("CP950", "CP950") {}
};

}  // namespace ka_base
