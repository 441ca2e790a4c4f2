/*
 * Puts the calling thread to sleep or yields its turn.
 */
#include "platform/sleep.h"

#include <sched.h>

#include <cerrno>
#include <ctime>

namespace platform {

void SleepMs(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the unslept time back into ts, so a signal only resumes the remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void YieldThread() { sched_yield(); }

}  // namespace platform
