// The system's clocks: a 32-bit millisecond counter that wraps like a tick counter,
// and calendar seconds. Tests can replace both with a clock of their own.
#pragma once
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start; wraps after 2^32 ms (about 49.7 days).
uint32_t MilliCounter();

// Seconds since 1970-01-01 UTC, as time() answers.
int64_t SystemSeconds();

// A replacement clock for tests. Either reader may be null to keep the real one.
struct TestClock {
  uint32_t (*milliCounter)();
  int64_t (*systemSeconds)();
};

// Installs a test clock; a null argument restores the real clocks.
void SetTestClock(const TestClock* clock);

}  // namespace platform
