#include "platform/command_line.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace platform {

namespace {

// Appends one word so that the Windows splitting rules read it back unchanged: backslashes are
// literal except in front of a double quote, where each one must be doubled and the quote
// escaped; backslashes in front of the closing quote are doubled as well.
void AppendQuotedWord(std::string& out, const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
    out += word;
    return;
  }
  out += '"';
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
}

}  // namespace

std::string JoinCommandLine(const char* const* words, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    AppendQuotedWord(out, words[i] ? words[i] : "");
  }
  return out;
}

std::string ProcessCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return std::string();
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The words are each ended by a NUL byte.
  std::vector<const char*> words;
  for (size_t start = 0; start < raw.size();) {
    words.push_back(raw.c_str() + start);
    start = raw.find('\0', start);
    if (start == std::string::npos) break;
    ++start;
  }
  return JoinCommandLine(words.data(), static_cast<int>(words.size()));
}

}  // namespace platform
