#include "ka_char_converter.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace ka_base {

namespace {

constexpr int kRows = 9;

// The code point side of every descriptor: the C library's wide character, a host-order UCS-4
// value on this platform, which glibc converts in one step from and to each character set.
constexpr const char* kCodePointCharset = "WCHAR_T";

// Bytes handed to iconv per decode: no character of the table's sets is longer, and more would
// only be left over.
constexpr int kMaxCharBytes = 4;

const iconv_t kNotOpened = nullptr;
const iconv_t kOpenFailed = reinterpret_cast<iconv_t>(-1);

// The descriptors of one thread, one per row and direction, opened on first use.
class ThreadDescriptors {
 public:
  ThreadDescriptors() {
    for (int i = 0; i < kRows; ++i) m_decoders[i] = m_encoders[i] = kNotOpened;
  }
  ~ThreadDescriptors() {
    for (int i = 0; i < kRows; ++i) {
      Close(m_decoders[i]);
      Close(m_encoders[i]);
    }
  }
  ThreadDescriptors(const ThreadDescriptors&) = delete;
  ThreadDescriptors& operator=(const ThreadDescriptors&) = delete;

  // kOpenFailed when the C library lacks the character set.
  iconv_t Decoder(int row, const char* charset) { return Get(m_decoders[row], kCodePointCharset, charset); }
  iconv_t Encoder(int row, const char* charset) { return Get(m_encoders[row], charset, kCodePointCharset); }

 private:
  static iconv_t Get(iconv_t& slot, const char* to, const char* from) {
    if (slot == kNotOpened) slot = iconv_open(to, from);
    return slot;
  }
  static void Close(iconv_t cd) {
    if (cd != kNotOpened && cd != kOpenFailed) iconv_close(cd);
  }

  iconv_t m_decoders[kRows];
  iconv_t m_encoders[kRows];
};

thread_local ThreadDescriptors t_descriptors;

// Brings a descriptor back to its initial state after a failed call, so that nothing of the
// failed character is carried into the next conversion.
void Reset(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }

}  // namespace

struct KaCharConverterTable {
  static constexpr KaCharConverter kRowsOf[kRows] = {
      {0, "ASCII", "US-ASCII", 1}, {1, "UTF-8", "UTF-8", 4},     {2, "GBK", "GBK", 2},
      {3, "CP950", "CP950", 2},    {4, "CP949", "CP949", 2},     {5, "CP850", "CP850", 1},
      {6, "VISCII", "VISCII", 1},  {7, "UCS-2LE", "UCS-2LE", 2}, {8, "UCS-2BE", "UCS-2BE", 2},
  };
};

const KaCharConverter* KaCharConverter::Find(const char* name) {
  if (!name) return nullptr;
  for (const KaCharConverter& row : KaCharConverterTable::kRowsOf) {
    if (std::strcmp(row.m_name, name) == 0) return &row;
  }
  return nullptr;
}

const KaCharConverter& KaCharConverter::Fallback() { return KaCharConverterTable::kRowsOf[0]; }

KaDecodedChar KaCharConverter::Decode(const char* bytes, int count) const {
  if (count <= 0) return {KaDecodedChar::kTooFew, 0, 0};
  iconv_t cd = t_descriptors.Decoder(m_row, m_charset);
  if (cd == kOpenFailed) return {KaDecodedChar::kIllegal, 0, 0};

  // An output of exactly one code point makes iconv stop after the first character: it then
  // reports a full output (or success when that character was all the input), and the input it
  // consumed is that character's length.
  wchar_t codePoint = 0;
  char* in = const_cast<char*>(bytes);
  size_t inLeft = static_cast<size_t>(count < kMaxCharBytes ? count : kMaxCharBytes);
  const size_t inSize = inLeft;
  char* out = reinterpret_cast<char*>(&codePoint);
  size_t outLeft = sizeof codePoint;
  const bool failed = iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1);
  const int error = errno;
  if (failed) Reset(cd);
  const int used = static_cast<int>(inSize - inLeft);

  if (outLeft == 0) return {KaDecodedChar::kChar, used, static_cast<uint32_t>(codePoint)};
  // No character came out. Bytes consumed without output are a shift sequence; a full output
  // without any character means one sequence stands for several code points, which this
  // one-character interface cannot answer.
  if (!failed || error == EINVAL) return {KaDecodedChar::kTooFew, used, 0};
  return {KaDecodedChar::kIllegal, 0, 0};
}

int KaCharConverter::Encode(uint32_t codePoint, char* out, int size) const {
  iconv_t cd = t_descriptors.Encoder(m_row, m_charset);
  if (cd == kOpenFailed) return kUnmappable;

  wchar_t wide = static_cast<wchar_t>(codePoint);
  char* in = reinterpret_cast<char*>(&wide);
  size_t inLeft = sizeof wide;
  const size_t outSize = static_cast<size_t>(size > 0 ? size : 0);
  size_t outLeft = outSize;
  if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
    const int error = errno;
    Reset(cd);
    return error == E2BIG ? kTooSmall : kUnmappable;
  }
  return static_cast<int>(outSize - outLeft);
}

}  // namespace ka_base
