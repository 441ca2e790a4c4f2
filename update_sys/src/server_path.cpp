/*
 * Takes a server's name apart at its separators and refuses it at the first component that could
 * lead outside the game folder.
 */
#include "server_path.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsSafeServerPath(const std::string& name) {
  if (name.empty() || IsSeparator(name[0])) return false;
  // "C:..." names a drive (also "C:a", relative to that drive).
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  // The bound includes the size so that a trailing separator yields one last, empty component: for
  // "a/" start reaches 2 and the name is refused.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) {
      const unsigned char c = static_cast<unsigned char>(name[end]);
      if (c < 0x20 || c == 0x7F) return false;
      ++end;
    }
    const std::string component = name.substr(start, end - start);
    if (component.empty() || component == "..") return false;
    start = end + 1;
  }
  return true;
}
