/*
 * Shortens text by stepping through it in the native encoding and keeping the last character
 * boundary within the limit.
 */
#include "render/native_cut.h"

#include <cstring>

#include "ka_encoding.h"
#include "ka_encoding_mgr.h"

namespace {

// The encoding the process's native text is in (see the header).
ka_base::KaEncoding* NativeEncoding() {
  ka_base::KaEncodingMgr* manager = ka_base::kaGetEncodingMgr();
  if (manager == nullptr) return nullptr;
  const ka_base::KaStr name = manager->GetDefaultName();
  return std::strcmp(name.c_str(), "ASCII") == 0 ? manager->Find("GBK") : manager->GetDefaultEncoding();
}

}  // namespace

std::string CutNativeText(const char* text, size_t maxBytes) {
  if (text == nullptr) return {};
  const size_t length = std::strlen(text);
  if (length <= maxBytes) return std::string(text, length);
  ka_base::KaEncoding* encoding = NativeEncoding();
  if (encoding == nullptr) return std::string(text, maxBytes);
  const char* end = text + length;
  const char* cut = text;
  // With two-byte characters and a limit of 5, next goes 0, 2, 4, 6 and the loop stops with cut at
  // 4. As the text is longer than the limit, next passes the limit at the latest on reaching end.
  for (const char* next = text; next <= text + maxBytes; ka_base::EncodingStepChar(*encoding, next, end)) {
    cut = next;
  }
  return std::string(text, cut);
}
