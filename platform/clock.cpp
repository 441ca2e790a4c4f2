/*
 * Answers each clock read from a test's function when one is installed, and from the system
 * otherwise; the two functions are swapped through separate atomics.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {
std::atomic<uint32_t (*)()> g_testMilli{nullptr};
std::atomic<int64_t (*)()> g_testSeconds{nullptr};
}  // namespace

uint32_t MilliCounter() {
  if (auto fn = g_testMilli.load(std::memory_order_acquire)) return fn();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Added up in 64 bits and then cut to 32, which makes the wrap: 4294967 s and 296 ms are 2^32 ms
  // and read as 0.
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

int64_t SystemSeconds() {
  if (auto fn = g_testSeconds.load(std::memory_order_acquire)) return fn();
  return static_cast<int64_t>(time(nullptr));
}

void SetTestClock(const TestClock* clock) {
  g_testMilli.store(clock ? clock->milliCounter : nullptr, std::memory_order_release);
  g_testSeconds.store(clock ? clock->systemSeconds : nullptr, std::memory_order_release);
}

}  // namespace platform
