#include "platform/native_text.h"

#include <iconv.h>

#include <mutex>

namespace platform {
namespace {

std::mutex g_charsetLock;
std::string g_charset = "GBK";

bool IsPlainAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Converts the whole text or nothing: an invalid or unconvertible byte anywhere keeps the original.
std::string Convert(std::string_view text, const std::string& to, const std::string& from) {
  if (IsPlainAscii(text)) return std::string(text);
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  // Four bytes of output a byte of input hold any of these character sets in any direction.
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t result = iconv(cd, &in, &inLeft, &dst, &dstLeft);
  bool ok = result != static_cast<size_t>(-1) && inLeft == 0;
  // A conversion that had to substitute a character is no faithful name either.
  if (ok && result != 0) ok = false;
  iconv_close(cd);
  if (!ok) return std::string(text);
  out.resize(out.size() - dstLeft);
  return out;
}

std::string CurrentCharset() {
  std::lock_guard<std::mutex> guard(g_charsetLock);
  return g_charset;
}

}  // namespace

bool SetNativeCharset(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  iconv_t cd = iconv_open("UTF-8", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  std::lock_guard<std::mutex> guard(g_charsetLock);
  g_charset = name;
  return true;
}

std::string NativeCharset() { return CurrentCharset(); }

std::string NativeToUtf8(std::string_view text) { return Convert(text, "UTF-8", CurrentCharset()); }

std::string Utf8ToNative(std::string_view text) { return Convert(text, CurrentCharset(), "UTF-8"); }

}  // namespace platform
