#include "platform/spin_lock.h"

#include <sched.h>

#include <atomic>

namespace platform {
namespace {
std::atomic_ref<int32_t> Word(volatile int32_t* word) {
  // The word is only ever touched through atomic operations, so dropping volatile is safe.
  return std::atomic_ref<int32_t>(*const_cast<int32_t*>(word));
}
}  // namespace

void SpinAcquire(volatile int32_t* word) {
  while (Word(word).exchange(1, std::memory_order_acquire) != 0) sched_yield();
}

bool SpinTryAcquire(volatile int32_t* word) { return Word(word).exchange(1, std::memory_order_acquire) == 0; }

void SpinRelease(volatile int32_t* word) { Word(word).exchange(0, std::memory_order_release); }

}  // namespace platform
