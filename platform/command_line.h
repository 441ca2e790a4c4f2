// The command line of the process as one text, the way the engine keeps it: the program name
// first, then the arguments, separated by blanks.
#pragma once
#include <string>

namespace platform {

// The words of the process's command line (from /proc/self/cmdline) joined with blanks. A word
// that is empty or holds a blank, a tab or a double quote is put in double quotes, with the
// backslashes and quotes inside escaped, so that splitting the text by the Windows command-line
// rules gives the words back. Empty when the command line cannot be read.
std::string ProcessCommandLine();

// Joins words the same way (one word each, in order).
std::string JoinCommandLine(const char* const* words, int count);

}  // namespace platform
