// One running copy of a program per user: a lock that a process holds until it ends.
//
// The lock is an advisory whole-file lock on "<name>.lock" in the user's runtime folder
// ($XDG_RUNTIME_DIR when it is a folder of the user's own that nobody else may enter, else a
// folder "ka-instance-<uid>" under $TMPDIR or /tmp that is made with mode 0700 and checked to
// belong to the user and to be no symbolic link). The file is opened close-on-exec and without
// following a symbolic link, so a started child does not inherit the lock and nobody else can
// place a file or link there to hold it. The system drops the lock when the process ends,
// however it ends.
#pragma once

namespace platform {

enum class InstanceLockResult {
  kAcquired,       // this process holds the lock now (also when it already held it)
  kHeldElsewhere,  // another process holds the lock of that name
  kFailed,         // the folder or the lock file could not be made or opened
};

// Takes the instance lock of that name (a file name without folders, e.g. the executable's file
// name) and keeps it until the process ends. Safe from any thread.
InstanceLockResult AcquireInstanceLock(const char* name);

}  // namespace platform
