/*
 * Expands two unrelated kinds of token. ExpandLocalizedTokens scans the text once, builds a key
 * for each token and passes both plain bytes and looked-up values through Expansion, so the
 * measuring call and the writing call follow the same path. ExpandTimeTokens formats the stored
 * frame time and substitutes each date token in a string copy.
 */
#include "ka_tokens.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "ka_time.h"

namespace ka_base {

namespace {

// The key of a token: prefix, "_", name and terminator.
constexpr int kKeySize = 250;
// The longest key takes 20 + 1 + 200 + 1 = 222 bytes.
static_assert(kLocalizePrefixMax + 1 + kLocalizeNameMax + 1 <= kKeySize, "every valid key must fit");

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Counts the result and, when there is an output, writes it there, always keeping a byte free
// for the terminator.
class Expansion {
 public:
  Expansion(char* output, int size) : m_output(output), m_size(size < 0 ? 0 : size) {}

  bool Put(const char* bytes, size_t n) {
    if (n >= static_cast<size_t>(INT_MAX - m_count)) return false;
    if (m_output != nullptr) {
      // Equality fails as well, which reserves the terminator's byte: "Hello" fits a size of 6,
      // but with 5 its last character is refused.
      if (n >= static_cast<size_t>(m_size - m_count)) return false;
      memcpy(m_output + m_count, bytes, n);
    }
    m_count += static_cast<int>(n);
    return true;
  }

  int Finish() {
    if (m_output != nullptr) {
      // Put cannot catch a size of 0 when the text is empty, since it is never called then.
      if (m_count >= m_size) return -1;
      m_output[m_count] = '\0';
    }
    return m_count;
  }

 private:
  char* m_output;
  int m_size;
  int m_count = 0;
};

}  // namespace

int ExpandLocalizedTokens(const char* text, char* output, int outputSize, KaLocalizeLookup lookup,
                          const char* prefix) {
  if (lookup == nullptr || text == nullptr) return -1;
  char key[kKeySize];
  size_t keyStart = 0;
  if (prefix != nullptr) {
    size_t n = strlen(prefix);
    if (n > static_cast<size_t>(kLocalizePrefixMax)) return -1;
    memcpy(key, prefix, n);
    key[n] = '_';
    keyStart = n + 1;
  }
  Expansion out(output, outputSize);
  const char* p = text;
  while (*p != '\0') {
    if (strncmp(p, "$L:", 3) != 0) {
      if (!out.Put(p, 1)) return -1;
      ++p;
      continue;
    }
    const char* name = p + 3;
    const char* end = name;
    while (IsNameChar(*end) && end - name <= kLocalizeNameMax) ++end;
    size_t nameLength = static_cast<size_t>(end - name);
    // The scan stops at 201 characters at the latest, so an overlong name is refused before it is
    // copied into key. An empty name passes and looks up just the prefix and "_", or "".
    if (*end != '$' || nameLength > static_cast<size_t>(kLocalizeNameMax)) return -1;
    memcpy(key + keyStart, name, nameLength);
    key[keyStart + nameLength] = '\0';
    const char* value = lookup(key);
    if (value == nullptr || !out.Put(value, strlen(value))) return -1;
    // Scanning resumes after the closing "$", so tokens inside a looked-up value are copied as
    // they are.
    p = end + 1;
  }
  return out.Finish();
}

KaStr ExpandTimeTokens(const char* text) {
  KaTime frame;
  KaTime::GetFrameTime(frame);
  KaDateTime t(frame.seconds);
  const int year = t.year - 2000;
  KaStr result(text);
  // Formatted here rather than through kaFormatTemp, whose buffers the caller may still hold.
  char value[48];
  auto replace = [&](const char* token, const char* format, int a, int b, int c) {
    snprintf(value, sizeof value, format, a, b, c);
    result.Replace(token, value);
  };
  // Each format uses only as many of the three numbers as it needs; printf ignores the rest. For 7
  // March 2024, "[D]" becomes 240307 and "[M]" 2403.
  replace("[Y]", "%02d", year, 0, 0);
  replace("[M]", "%02d%02d", year, t.month, 0);
  replace("[D]", "%02d%02d%02d", year, t.month, t.day);
  replace("[m]", "%02d", t.month, 0, 0);
  replace("[d]", "%02d", t.day, 0, 0);
  replace("[T]", "%02d%02d%02d", t.hour, t.minute, t.second);
  return result;
}

}  // namespace ka_base
