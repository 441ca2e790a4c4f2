// C streams opened with the full set of stdio modes, for code that reads and writes one file
// through a single stream ("rb+", "wb+"): the pack files of the engine.
//
// Names follow the rules of platform/files.h (Windows names, case-insensitive matching of existing
// names, the read-only attribute). Unlike platform::OpenFile, no share lock is taken: a stream
// opened here behaves as a plain stdio stream does, and it is not inherited by child processes.
#pragma once
#include <cstdio>

#include "platform/files.h"

namespace platform {

// Opens a file as a C stream. mode is "r", "w" or "a", optionally followed by "+" (reading and
// writing), with "b" or "t" anywhere after the first letter ("rb+", "r+b", "wb+", "rt"); "b" and
// "t" are the same on Linux. "w" empties the file, "a" appends. A read-only file is not opened for
// writing, nor is a directory. Null on failure, with the reason in *error when error is given.
std::FILE* OpenStdioFile(const char* name, const char* mode, FileError* error = nullptr);

}  // namespace platform
