// Threads of the process: start one on an entry function, wait for it to end, or let it go.
// There is deliberately no way to kill or freeze a thread from outside: a thread that is killed
// in the middle of its work can leave a lock held or a file half written, so stopping is always
// cooperative (the thread is asked and returns from its entry) followed by a join.
#pragma once

namespace platform {

// A started thread that has not been joined or detached yet.
struct ThreadHandle;

// The function a new thread runs; the thread ends when it returns.
using ThreadEntry = void (*)(void* argument);

// Starts entry(argument) on a new thread with the default stack size. Answers the handle, or null
// when no thread could be made (then entry is never called).
ThreadHandle* StartThread(ThreadEntry entry, void* argument);

// Waits without time limit until the thread has returned from its entry, then releases the handle.
// Must not be called on the thread itself (it would wait for itself).
void JoinThread(ThreadHandle* thread);

// Releases the handle without waiting: the thread runs on and its resources are freed when it ends.
// This is how a thread lets go of its own handle.
void DetachThread(ThreadHandle* thread);

// True when the caller is the thread of the handle.
bool IsCurrentThread(const ThreadHandle* thread);

}  // namespace platform
