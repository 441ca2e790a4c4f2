#include "ka_unicode.h"

#include <cstring>

#include "ka_assert.h"

namespace ka_base {

namespace {

// The assertion text is kept as the engine has always reported it.
// clang-format off
void CheckText(const char* pStr) { KA_ASSERT(pStr!=NULL); }
// clang-format on

}  // namespace

const char* kaStrRChr(const char* pStr, char c) {
  CheckText(pStr);
  if (c == '\0') return nullptr;
  return strrchr(pStr, c);
}

const char* kaStrRPBrk(const char* pStr, const char* set) {
  CheckText(pStr);
  for (const char* p = pStr + strlen(pStr); p != pStr;) {
    --p;
    if (strchr(set, *p) != nullptr) return p;
  }
  return nullptr;
}

int kaStrIndexOf(const char* pStr, char c) {
  CheckText(pStr);
  if (c == '\0') return -1;
  const char* p = strchr(pStr, c);
  return p ? static_cast<int>(p - pStr) : -1;
}

}  // namespace ka_base
