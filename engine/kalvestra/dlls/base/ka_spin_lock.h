// The base library's scoped spin lock over a 32-bit lock word (0 free, 1 held).
// Used by the heap, the memory manager, the small-block allocators, the loggers and the
// creation of the base. It busy-waits, yielding between tries, and is not re-entrant.
#pragma once
#include <cstdint>

#include "platform/spin_lock.h"

namespace ka_base {

class KaSpinLockGuard {
 public:
  // Acquires the word, waiting as long as another holder keeps it.
  explicit KaSpinLockGuard(volatile int32_t* lockWord) : m_lockWord(lockWord) { platform::SpinAcquire(lockWord); }
  ~KaSpinLockGuard() { platform::SpinRelease(m_lockWord); }

  KaSpinLockGuard(const KaSpinLockGuard&) = delete;
  KaSpinLockGuard& operator=(const KaSpinLockGuard&) = delete;

 private:
  volatile int32_t* m_lockWord;
};

// One attempt to take a lock word: true when the caller now holds it.
inline bool kaSpinTryLock(volatile int32_t* lockWord) { return platform::SpinTryAcquire(lockWord); }
// Frees a word taken with kaSpinTryLock.
inline void kaSpinUnlock(volatile int32_t* lockWord) { platform::SpinRelease(lockWord); }

}  // namespace ka_base
