// Splitting texts into pieces and joining paths: command lines, number lists of the
// configuration, and file names built from a directory and a name.
#pragma once

#include "ka_str.h"
#include "kac_list.h"

namespace ka_base {

// Appends to out the runs of text between characters of the delimiter set. An empty run is
// skipped with skipEmpty, else appended as an empty string. An empty text yields one empty piece
// (none with skipEmpty); a trailing delimiter yields no trailing empty piece. Answers the number
// of pieces appended; out keeps what it held before.
int SplitString(const char* text, const char* delimiters, KaList<KaStr>& out, bool skipEmpty);

// SplitString, then each piece read by the C library's atoi (an empty piece gives 0), appended
// to out. Answers the number of values appended.
int SplitInts(const char* text, const char* delimiters, KaList<int>& out, bool skipEmpty);

// out = directory, a backslash, name; the backslash only when the directory is longer than one
// character and does not already end in a backslash or slash. So "a" and "b" give "ab": a
// one-character directory is taken as a drive or separator prefix the caller completes.
void JoinPath(KaStr& out, const char* directory, const char* name);

}  // namespace ka_base
