/*
 * Checks the wall clock, the frame time, calendar fields, the time text and the assertion report.
 * The ManualClock tests put two hand-moved globals, a millisecond counter and a seconds value,
 * behind the platform clock. Each of them sets both and then restarts the wall clock or KaTime
 * before reading, because the start fixes the base that later readings are measured from. The
 * globals are not reset between tests, so a test cannot count on their starting values. The
 * calendar, text and assertion tests run without that clock.
 */
#include "ka_time.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ka_assert.h"
#include "platform/clock.h"

namespace ka_base {
namespace {

// A clock the tests move by hand.
uint32_t g_counter = 0;
int64_t g_seconds = 0;
uint32_t Counter() { return g_counter; }
int64_t Seconds() { return g_seconds; }

class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static because only the address is handed over, so the clock has to outlive SetUp.
    static const platform::TestClock clock{Counter, Seconds};
    platform::SetTestClock(&clock);
  }
  void TearDown() override { platform::SetTestClock(nullptr); }
};

TEST_F(ManualClock, WallTimeAdvancesWithTheCounterFromTheStart) {
  g_seconds = 1'000'000;
  g_counter = 70'000;
  kaRestartWallClock();
  g_counter += 2'500;
  g_seconds += 7;  // the system time is not consulted while the counter goes forward
  KaWallTime t;
  kaGetWallTime(t);
  // 2500 ms of counter on top of 1000000 s give 1000002 s and 500 ms; the seven system seconds
  // leave no trace.
  EXPECT_EQ(t.seconds, 1'000'002);
  EXPECT_EQ(t.milliseconds, 500);
}

TEST_F(ManualClock, WallTimeSurvivesTheCounterWrapping) {
  g_seconds = 5'000;
  g_counter = 4'294'967'000u;
  kaRestartWallClock();
  // The counter had 296 ms left before 2^32, and 200 more after it give 496 by unsigned
  // subtraction.
  g_counter = 200;
  KaWallTime t;
  kaGetWallTime(t);
  EXPECT_EQ(t.seconds, 5'000);
  EXPECT_EQ(t.milliseconds, 496);
}

TEST_F(ManualClock, WallTimeRebasesWhenTheCounterGoesBack) {
  g_seconds = 8'000;
  g_counter = 10'000;
  kaRestartWallClock();
  // Taken as a wrap, the step from 10000 to 9995 would be 4294967291 ms, about 49 days. Instead
  // the current system second becomes the new base, with 0 ms.
  g_counter = 9'995;
  g_seconds = 8'123;
  KaWallTime t;
  kaGetWallTime(t);
  EXPECT_EQ(t.seconds, 8'123);
  EXPECT_EQ(t.milliseconds, 0);
  g_counter += 1'250;  // measured from the new start
  kaGetWallTime(t);
  EXPECT_EQ(t.seconds, 8'124);
  EXPECT_EQ(t.milliseconds, 250);
}

TEST_F(ManualClock, KaTimeMillisecondsStayInRangeWhateverTheClocksDo) {
  g_seconds = 100;
  // This is 7296 ms short of the wrap, which the 7000 ms step crosses in the first round.
  g_counter = 4'294'960'000u;
  KaTime::Start();
  // Seconds and counter drifting apart, counters wrapping and standing still.
  const int steps[][2] = {{0, 300},  {1, 0},   {0, 999}, {3, 5},    {0, 0},    {-1, 40},
                          {0, 7000}, {1, 997}, {2, 1},   {0, 1500}, {5, 2000}, {0, 1}};
  // One round moves the counter by 12843 ms but the seconds by only 11, so the two drift about 1.8
  // s further apart each time.
  for (int round = 0; round < 50; ++round) {
    for (const auto& s : steps) {
      g_seconds += s[0];
      g_counter += static_cast<uint32_t>(s[1]);
      KaTime now;
      KaTime::Now(now);
      EXPECT_LE(now.milliseconds, 999);
      EXPECT_EQ(now.seconds, static_cast<uint32_t>(g_seconds));
      EXPECT_EQ(now.reserved, 0);
    }
  }
}

TEST_F(ManualClock, KaTimeFollowsTheCounterInsideASecond) {
  g_seconds = 2'000;
  g_counter = 50'000;
  KaTime::Start();
  g_counter += 250;
  KaTime now;
  KaTime::Now(now);
  EXPECT_EQ(now.seconds, 2'000u);
  EXPECT_EQ(now.milliseconds, 250);
  g_counter += 900;
  g_seconds += 1;
  KaTime::Now(now);
  EXPECT_EQ(now.seconds, 2'001u);
  // 1150 ms have passed since the start, and only the part below one second, 150, is kept.
  EXPECT_EQ(now.milliseconds, 150);
  KaTime::UpdateFrameTime();
  KaTime frame;
  KaTime::GetFrameTime(frame);
  EXPECT_EQ(frame.seconds, 2'001u);
}

TEST(KaTimeCalendar, FieldsOfTheSecondsInLocalTime) {
  // 2008-12-15 12:00:00 UTC, a Monday, is that date in every time zone from UTC-11 to UTC+11.
  const uint32_t noon = 1229342400u;
  const KaTime t{noon, 0, 0};
  EXPECT_EQ(t.GetYear(), 2008);
  EXPECT_EQ(t.GetMonth(), 12);
  EXPECT_EQ(t.GetDay(), 15);
  const KaDateTime local(noon);
  EXPECT_EQ(local.year, 2008);
  EXPECT_EQ(local.month, 12);
  EXPECT_EQ(local.day, 15);
  EXPECT_EQ(local.dayOfWeek, 1);
  EXPECT_EQ(local.milliseconds, 0);
  EXPECT_EQ(t.GetHour(), local.hour);
  EXPECT_EQ(t.GetMinute(), local.minute);
  EXPECT_EQ(t.GetSecond(), local.second);
}

TEST(KaDateTime, TakesTheValueAsUnsignedSeconds) {
  // 0xFFFFFFFF is early 2106, not one second before 1970.
  KaDateTime t(0);
  EXPECT_TRUE(t.FromTime(0xFFFFFFFFu));
  EXPECT_EQ(t.year, 2106);
  EXPECT_EQ(t.milliseconds, 0);
}

TEST(KaTimeText, HasTheCLibraryForm) {
  const char* text = kaGetTimeText();
  // The asctime layout, "Www Mmm dd hh:mm:ss yyyy" and a newline, has this length for any
  // four-digit year.
  ASSERT_EQ(strlen(text), 25u);
  EXPECT_EQ(text[3], ' ');
  EXPECT_EQ(text[7], ' ');
  EXPECT_EQ(text[13], ':');
  EXPECT_EQ(text[16], ':');
  EXPECT_EQ(text[24], '\n');
}

TEST(KaAssert, ThrowsTheReportText) {
  try {
    kaAssertReport("n >= 0", "engine\\kalvestra\\dlls\\base\\ka_str", 1169);
    FAIL() << "kaAssertReport returned";
  } catch (const char* text) {
    EXPECT_STREQ(text, "File: 'engine\\kalvestra\\dlls\\base\\ka_str' Line: 1169 \nAssert: n >= 0\n");
  }
  EXPECT_THROW(KA_ASSERT(1 + 1 == 3), const char*);
  EXPECT_NO_THROW(KA_ASSERT(1 + 1 == 2));
}

}  // namespace
}  // namespace ka_base
