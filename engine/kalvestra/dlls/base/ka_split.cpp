#include "ka_split.h"

#include <cstdlib>
#include <cstring>

namespace ka_base {

int SplitString(const char* text, const char* delimiters, KaList<KaStr>& out, bool skipEmpty) {
  const size_t length = strlen(text);
  int pieces = 0;
  size_t pos = 0;
  // At least one round, so that the empty text gives its one empty piece.
  do {
    size_t run = strcspn(text + pos, delimiters);
    if (run > 0 || !skipEmpty) {
      KaStr piece;
      piece.Append(text + pos, static_cast<int>(run));
      out.Add(piece);
      ++pieces;
    }
    pos += run + 1;
  } while (pos < length);
  return pieces;
}

int SplitInts(const char* text, const char* delimiters, KaList<int>& out, bool skipEmpty) {
  KaList<KaStr> pieces;
  int count = SplitString(text, delimiters, pieces, skipEmpty);
  for (int i = 0; i < count; ++i) out.Add(atoi(pieces[i].c_str()));
  return count;
}

void JoinPath(KaStr& out, const char* directory, const char* name) {
  // Built apart, so that directory or name may be out's own text.
  KaStr path(directory);
  int n = path.Length();
  if (n > 1 && path[n - 1] != '\\' && path[n - 1] != '/') path.Append("\\", 1);
  path.Append(name);
  out = path;
}

}  // namespace ka_base
