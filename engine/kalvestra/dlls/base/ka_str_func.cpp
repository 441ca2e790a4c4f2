#include "ka_str_func.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ka_assert.h"

namespace ka_base {

namespace {

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares at most limit bytes (a negative limit: to the terminator), folding A-Z when asked.
int CompareBytes(const char* a, const char* b, int limit, bool fold) {
  for (int i = 0; limit < 0 || i < limit; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (fold) {
      ca = FoldAscii(ca);
      cb = FoldAscii(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == '\0') break;
  }
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The switch words: 1 for a "true" or "on" prefix, 0 for "false" or "off", -1 for neither.
// Only the keyword's length is compared (see kaTextToInt).
int SwitchWord(const char* text) {
  if (kaStrNICmp(text, "true", 4) == 0 || kaStrNICmp(text, "on", 2) == 0) return 1;
  if (kaStrNICmp(text, "false", 5) == 0 || kaStrNICmp(text, "off", 3) == 0) return 0;
  return -1;
}

}  // namespace

int kaStrCmp(const char* a, const char* b) { return CompareBytes(a, b, -1, false); }

int kaStrNCmp(const char* a, const char* b, int n) {
  KA_ASSERT(n >= 0);
  return CompareBytes(a, b, n, false);
}

int kaStrICmp(const char* a, const char* b) { return CompareBytes(a, b, -1, true); }

int kaStrNICmp(const char* a, const char* b, int n) {
  KA_ASSERT(n >= 0);
  return CompareBytes(a, b, n, true);
}

int kaHexToInt(const char* text) {
  // The prefix is skipped unread, but never past the terminator of a shorter text.
  if (text[0] == '\0' || text[1] == '\0') return 0;
  uint32_t value = 0;
  for (const char* p = text + 2; *p != '\0'; ++p) {
    int digit = HexDigit(*p);
    if (digit < 0) return 0;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return static_cast<int>(value);
}

bool kaTextToInt(const char* text, int& out) {
  if (text == nullptr) return false;
  if (text[0] == '0' && text[1] == 'x') {
    out = kaHexToInt(text);
    return true;
  }
  if ((text[0] >= '0' && text[0] <= '9') || text[0] == '-') {
    // atol of a 32-bit long: out-of-range values stop at the int limits.
    long value = strtol(text, nullptr, 10);
    out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return true;
  }
  int word = SwitchWord(text);
  if (word < 0) return false;
  out = word;
  return true;
}

bool kaTextToBool(const char* text, bool& out) {
  if (text == nullptr) return false;
  int word = SwitchWord(text);
  if (word < 0 && !kaTextToInt(text, word)) return false;
  out = word != 0;
  return true;
}

const char* kaBoolToText(bool value) { return value ? "true" : "false"; }

// Both threads of the program (the UI and the update thread) convert numbers, so each thread
// has its own texts.
const char* kaIntToText(int value, bool hex) {
  thread_local char text[40];
  if (hex) {
    snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  } else {
    snprintf(text, sizeof text, "%d", value);
  }
  return text;
}

const char* kaUIntToText(unsigned value, bool hex) {
  thread_local char text[40];
  snprintf(text, sizeof text, hex ? "0x%X" : "%u", value);
  return text;
}

const char* kaFloatToText(float value) {
  thread_local char text[40];
  snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

const char* IntToString(int value) {
  thread_local char text[40];
  snprintf(text, sizeof text, "%d", value);
  return text;
}

}  // namespace ka_base
