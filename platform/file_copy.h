// Replacing a file by a copy of another without ever leaving the target half written: the copy
// goes to a new file in the target's folder, is flushed to the disk and is then renamed over the
// target in one step. A copy that fails at any point leaves the target as it was and removes
// its temporary file.
#pragma once
#include <string>

#include "platform/files.h"

namespace platform {

// Copies the file from over the file to (both native-text names under the rules of files.h).
// The copy gets the source's permission bits, plus every execute bit the source's read bits
// allow when executable is set. A read-only target is not replaced (kReadOnly); a missing source
// is kNotFound. On failure the system's text for the error goes to *reason when reason is given
// (empty when the system has none). Safe from any thread.
FileError CopyFileOver(const char* from, const char* to, bool executable, std::string* reason);

}  // namespace platform
