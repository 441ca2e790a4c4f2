// Character searches on native byte texts, used for path separators, dots and delimiters. They
// work byte by byte, like the C library's searches: in GBK text a trail byte may equal an ASCII
// character (0x5C, the backslash, among them) and is not told apart from it.
#pragma once

namespace ka_base {

// The last occurrence of c in pStr; null when there is none or the text is empty. The
// terminator itself is never found. Asserts pStr!=NULL.
const char* kaStrRChr(const char* pStr, char c);
inline char* kaStrRChr(char* pStr, char c) {
  return const_cast<char*>(kaStrRChr(static_cast<const char*>(pStr), c));
}

// The last character of pStr that occurs in set; null when there is none. Asserts pStr!=NULL.
const char* kaStrRPBrk(const char* pStr, const char* set);
inline char* kaStrRPBrk(char* pStr, const char* set) {
  return const_cast<char*>(kaStrRPBrk(static_cast<const char*>(pStr), set));
}

// The index of the first occurrence of c in pStr; -1 when there is none or the text is empty.
// Asserts pStr!=NULL.
int kaStrIndexOf(const char* pStr, char c);

}  // namespace ka_base
