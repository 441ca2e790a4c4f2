// Suspending the calling thread.
#pragma once
#include <cstdint>

namespace platform {

// Sleeps for the given milliseconds; 0 gives up the rest of the time slice.
void SleepMs(uint32_t milliseconds);

// Gives up the rest of the time slice to another ready thread.
void YieldThread();

}  // namespace platform
