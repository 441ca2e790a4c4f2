// Whether two names stand for one file: the same name spelled two ways ("a.kap", ".\a.kap",
// "A.KAP" on a disk that matched it without regard to case), or two links to one file.
// The pack manager asks it before merging one pack into another.
#pragma once

namespace platform {

// True when both names (native-text names under the rules of files.h) resolve to files that
// exist and are one and the same file. False when either is missing or cannot be examined.
// Safe from any thread.
bool IsSameFile(const char* first, const char* second);

}  // namespace platform
