// CPackPattern: a wildcard pattern of the pack file system's listings, matched against entry
// names and directory paths through PCRE2. The wildcard "*" stands for a run of one or more
// word characters and dots; every other character stands for itself.
//
// Contract:
//  - The pattern is in the pack file system's normal form (lower case, "\" separators). Both it
//    and the texts it is matched against are read with "/" in place of "\".
//  - A match anywhere in the text counts: the text is searched, not matched whole.
//  - Every character of the pattern that means something to a regular expression is escaped, so
//    only "*" is ever a wildcard ("?", "[", "+", "(" and the rest match themselves).
//  - One object belongs to one thread at a time.
#pragma once
#include <string>

class CPackPattern {
 public:
  // Compiles the pattern; a pattern that cannot be compiled matches nothing.
  explicit CPackPattern(const std::string& pattern);
  ~CPackPattern();
  CPackPattern(const CPackPattern&) = delete;
  CPackPattern& operator=(const CPackPattern&) = delete;

  // Whether the pattern occurs in text ("\" read as "/").
  bool Matches(const std::string& text) const;

  // The regular expression a wildcard pattern becomes: "\" becomes "/", "*" becomes "[\w.]+",
  // every other character but letters, digits and bytes above 0x7F is escaped with "\".
  static std::string ToRegularExpression(const std::string& pattern);

 private:
  struct Compiled;
  Compiled* m_compiled;
};
