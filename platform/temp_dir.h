// Private temporary directories, for work that must not touch anything else on disk (tests, and
// scratch files of the program itself).
#pragma once
#include <string>

namespace platform {

// Creates a new directory only this user can enter, under $TMPDIR (else /tmp), whose name starts
// with prefix. Answers its Linux path without a trailing "/", or an empty text when it cannot.
std::string MakeTempDirectory(const char* prefix);

// Deletes a directory with everything in it; symbolic links are removed, never followed. The
// path is a Linux path as MakeTempDirectory answers it (no name rules apply). False when
// anything is left.
bool RemoveTree(const std::string& path);

}  // namespace platform
