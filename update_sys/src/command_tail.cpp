/*
 * Joins the program's arguments into one string and finds whole words in it by checking both
 * neighbours of each match.
 */
#include "command_tail.h"

#include <cstring>

bool HasSwitch(const std::string& tail, const char* word) {
  const size_t length = std::strlen(word);
  // The search resumes one character on: for "-a" in "-ab -a", the match at 0 fails and the one at
  // 4 counts.
  for (size_t at = tail.find(word); at != std::string::npos; at = tail.find(word, at + 1)) {
    const bool starts = at == 0 || tail[at - 1] == ' ' || tail[at - 1] == '\t';
    const size_t end = at + length;
    const bool ends = end == tail.size() || tail[end] == ' ' || tail[end] == '\t';
    if (starts && ends) return true;
  }
  return false;
}

std::string MakeCommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}
