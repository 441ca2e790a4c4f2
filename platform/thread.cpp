#include "platform/thread.h"

#include <pthread.h>

#include <new>

namespace platform {

struct ThreadHandle {
  pthread_t thread;
};

namespace {

// What the new thread needs to begin. It is separate from the handle because the handle may be
// detached and freed before the new thread first runs.
struct StartBlock {
  ThreadEntry entry;
  void* argument;
};

void* Trampoline(void* block) {
  StartBlock start = *static_cast<StartBlock*>(block);
  delete static_cast<StartBlock*>(block);
  start.entry(start.argument);
  return nullptr;
}

}  // namespace

ThreadHandle* StartThread(ThreadEntry entry, void* argument) {
  auto* handle = new (std::nothrow) ThreadHandle;
  auto* block = new (std::nothrow) StartBlock{entry, argument};
  if (handle && block && pthread_create(&handle->thread, nullptr, &Trampoline, block) == 0) return handle;
  delete handle;
  delete block;
  return nullptr;
}

void JoinThread(ThreadHandle* thread) {
  pthread_join(thread->thread, nullptr);
  delete thread;
}

void DetachThread(ThreadHandle* thread) {
  pthread_detach(thread->thread);
  delete thread;
}

bool IsCurrentThread(const ThreadHandle* thread) {
  return pthread_equal(thread->thread, pthread_self()) != 0;
}

}  // namespace platform
