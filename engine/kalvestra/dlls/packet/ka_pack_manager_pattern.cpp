/*
 * Translates a wildcard pattern into a regular expression, compiles it once in the constructor and
 * runs it against each text. The compiled code and its match data live together until the
 * destructor; a failed compile leaves both null, which matching checks first.
 */
#include "ka_pack_manager_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

struct CPackPattern::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_data* match = nullptr;
};

// For example, "data\*.txt" becomes "data/[\w.]+\.txt", which finds "data\a.b.txt" but not
// "data\.txt", as the wildcard needs at least one character.
std::string CPackPattern::ToRegularExpression(const std::string& pattern) {
  std::string expression;
  expression.reserve(pattern.size() * 2);
  for (char c : pattern) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      expression += '/';
    } else if (c == '*') {
      expression += "[\\w.]+";
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || byte >= 0x80) {
      expression += c;
    } else {
      // A backslash before any other ASCII character makes it stand for itself in PCRE2,
      // whether or not it would have meant something.
      expression += '\\';
      expression += c;
    }
  }
  return expression;
}

CPackPattern::CPackPattern(const std::string& pattern) : m_compiled(new Compiled) {
  std::string expression = ToRegularExpression(pattern);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  m_compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), 0, &error,
                                   &errorOffset, nullptr);
  if (m_compiled->code != nullptr) m_compiled->match = pcre2_match_data_create_from_pattern(m_compiled->code, nullptr);
}

CPackPattern::~CPackPattern() {
  pcre2_match_data_free(m_compiled->match);
  pcre2_code_free(m_compiled->code);
  delete m_compiled;
}

bool CPackPattern::Matches(const std::string& text) const {
  if (m_compiled->code == nullptr || m_compiled->match == nullptr) return false;
  std::string subject = text;
  std::replace(subject.begin(), subject.end(), '\\', '/');
  // PCRE2 returns negative values for no match and for errors alike, so both read as false. The
  // call writes into the object's match data although the method is const, so two calls on one
  // object must not overlap.
  return pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                     m_compiled->match, nullptr) >= 0;
}
