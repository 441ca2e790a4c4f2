/*
 * Covers four small services: the spin lock, the clock with its replacement for tests, the
 * conversion to local time and thread ids.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/local_time.h"
#include "platform/spin_lock.h"
#include "platform/thread_id.h"

namespace {

TEST(SpinLock, KeepsTwoThreadsOutOfEachOther) {
  volatile int32_t word = 0;
  long counter = 0;  // unguarded apart from the lock: a lost update shows a broken lock
  auto work = [&] {
    for (int i = 0; i < 200000; ++i) {
      platform::SpinAcquire(&word);
      counter = counter + 1;
      platform::SpinRelease(&word);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 400000);
  EXPECT_EQ(word, 0);
}

TEST(SpinLock, TryAcquireTakesAFreeWordOnly) {
  volatile int32_t word = 0;
  EXPECT_TRUE(platform::SpinTryAcquire(&word));
  // The lock does not count its owner: even the thread that holds it is refused.
  EXPECT_FALSE(platform::SpinTryAcquire(&word));
  platform::SpinRelease(&word);
  EXPECT_TRUE(platform::SpinTryAcquire(&word));
}

uint32_t FixedCounter() { return 123; }

TEST(Clock, TestClockReplacesOnlyWhatItNames) {
  platform::TestClock clock{FixedCounter, nullptr};
  platform::SetTestClock(&clock);
  EXPECT_EQ(platform::MilliCounter(), 123u);
  // The null second entry leaves the real source of seconds in place.
  EXPECT_GT(platform::SystemSeconds(), 1'700'000'000);
  platform::SetTestClock(nullptr);
  uint32_t a = platform::MilliCounter();
  uint32_t b = platform::MilliCounter();
  // The signed difference keeps the order right when the counter wraps: with a = 0xFFFFFFFF and b
  // = 0 it is -1.
  EXPECT_LE(static_cast<int32_t>(a - b), 0);
}

TEST(LocalTime, ConvertsTheEpoch) {
  platform::CalendarTime t;
  ASSERT_TRUE(platform::ToLocalTime(86400 * 365, &t));
  // 86400 * 365 seconds is midnight UTC on 1 January 1971; zones west of UTC are still in 1970
  // then.
  EXPECT_TRUE(t.year == 1970 || t.year == 1971);
  EXPECT_EQ(t.milliseconds, 0);
}

TEST(ThreadId, DiffersBetweenThreads) {
  uint32_t mine = platform::CurrentThreadId();
  uint32_t other = 0;
  std::thread([&] { other = platform::CurrentThreadId(); }).join();
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine, platform::CurrentThreadId());
}

}  // namespace
