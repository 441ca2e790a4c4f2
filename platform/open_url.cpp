/*
 * Screens an address by its scheme and bytes, then starts the desktop's opener with it as an
 * argument.
 */
#include "platform/open_url.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/process_start.h"

namespace platform {
namespace {

constexpr const char* kOpener = "/usr/bin/xdg-open";

}  // namespace

bool IsOpenableUrl(const char* url) {
  if (url == nullptr) return false;
  const bool web = strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
  if (!web) return false;
  for (const char* p = url; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // Bytes from 0x80 up pass; the unsigned cast keeps them from comparing as negative and so as
    // blanks.
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool OpenUrl(const char* url) {
  if (!IsOpenableUrl(url)) return false;
  return StartProcessWithArguments(kOpener, {"xdg-open", url}, nullptr, nullptr);
}

}  // namespace platform
