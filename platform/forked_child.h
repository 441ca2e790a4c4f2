// Running a piece of this program in a forked copy of the process, for tests that must see what a
// process leaves behind when it dies in the middle of its work: files half written, a pack's kind
// tag left open. Nothing but the disk connects the copy with the caller after the fork.
//
// Contract:
//  - body runs in the child. When it returns, the child ends at once with status 0; when it
//    throws, with status 1. Either way no exit handler, static destructor or stdio flush of the
//    copy runs: those belong to the parent.
//  - KillCurrentProcess ends the calling process with SIGKILL, as the system kills a program:
//    nothing of it runs any more and no buffered output reaches its file.
//  - Only the calling thread is copied; the caller should not hold locks that other threads use.
#pragma once
#include <functional>

namespace platform {

enum class ChildEnd {
  kExited,  // body returned
  kKilled,  // the child was ended by SIGKILL
  kFailed,  // no child could be made, body threw, or the child ended some other way
};

// Forks, runs body in the child and waits for it to end.
ChildEnd RunInForkedChild(const std::function<void()>& body);

// Sends SIGKILL to the calling process; does not return.
[[noreturn]] void KillCurrentProcess();

}  // namespace platform
