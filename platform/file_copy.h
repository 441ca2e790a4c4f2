// Replacing a file without ever leaving it half written: the new content goes to a file of its
// own in the target's folder, is flushed to the disk and is then renamed over the target in one
// step. A replacement that fails at any point leaves the target as it was.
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

// Puts the file replacement in the place of target in one step (both in the same folder): the
// replacement is flushed to the disk, takes the permission bits of the target it replaces (its own
// when there is no target), plus every execute bit its read bits allow when executable is set,
// and is renamed over the target. A read-only target is replaced too: it is the file being
// brought up to date. On failure both files stay as they were.
FileError ReplaceFile(const char* replacement, const char* target, bool executable);

}  // namespace platform
