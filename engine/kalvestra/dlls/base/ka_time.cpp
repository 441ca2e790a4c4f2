/*
 * Keeps two separate clocks on the platform's second and millisecond counters, and turns second
 * counts into local calendar fields and text. kaGetWallTime adds elapsed counter milliseconds to a
 * stored start, while KaTime::Now takes its seconds straight from the system and uses the counter
 * only for the milliseconds. Start has to run before Now, which measures against the base it
 * takes. UpdateFrameTime stores one Now result, and GetFrameTime copies it out until the next
 * update.
 */
#include "ka_time.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "platform/sleep.h"

namespace ka_base {

KaWallTime g_wallClock = {0, 0};
uint32_t g_engineTime = 0;

namespace {

// The wall clock's start: the seconds first, then the counter read right after them.
int g_wallStartSeconds = static_cast<int>(platform::SystemSeconds());
uint32_t g_wallStartCounter = platform::MilliCounter();

struct TimeBase {
  uint32_t seconds;
  uint32_t counter;
  uint32_t lastRebase;
  uint32_t lastReading;
};
TimeBase g_timeBase = {0, 0, 0, 0};
KaTime g_frameTime = {0, 0, 0};

platform::CalendarTime LocalFields(uint32_t seconds) {
  platform::CalendarTime t{};
  platform::ToLocalTime(seconds, &t);
  return t;
}

}  // namespace

void kaGetWallTime(KaWallTime& out) {
  uint32_t now = platform::MilliCounter();
  // Unsigned subtraction survives a counter wrap: start 0xFFFFFF00 and reading 0x100 give 512. A
  // difference of 2^31 ms or more, about 24.8 days, turns negative just like a counter that went
  // back, and also restarts the clock below.
  int32_t d = static_cast<int32_t>(now - g_wallStartCounter);
  if (d >= 0) {
    out.seconds = g_wallStartSeconds + d / 1000;
    out.milliseconds = d % 1000;
    return;
  }
  // The counter went back: take the system time again.
  g_wallStartSeconds = static_cast<int>(platform::SystemSeconds());
  g_wallStartCounter = now;
  out.seconds = g_wallStartSeconds;
  out.milliseconds = 0;
}

void KaTime::Start() {
  g_timeBase.seconds = static_cast<uint32_t>(platform::SystemSeconds());
  uint32_t c = platform::MilliCounter();
  g_timeBase.counter = c;
  g_timeBase.lastRebase = c;
  g_timeBase.lastReading = c;
}

// With a base of 100 s at counter 5000, a reading of 102 s at counter 7350 gives -2000 - 5000 +
// 7350 = 350 ms.
void KaTime::Now(KaTime& out) {
  uint32_t t = static_cast<uint32_t>(platform::SystemSeconds());
  uint32_t c = platform::MilliCounter();
  // Milliseconds since the base minus whole seconds since the base: the position inside the
  // current second as the millisecond counter sees it. All in wrapping 32-bit arithmetic.
  int32_t m = static_cast<int32_t>((g_timeBase.seconds - t) * 1000u - g_timeBase.counter + c);
  // An equal counter lands here too: right after Start, within the same second, m goes from 0 to
  // -1 and is raised to 0 below.
  if (c <= g_timeBase.counter) {
    m -= 1;
    g_timeBase.seconds = t;
    g_timeBase.counter = c;
    g_timeBase.lastRebase = c;
  }
  if (m < -2) {
    // The second counter runs ahead of the millisecond counter: pull the base back, but
    // not further than a second behind the last re-base.
    uint32_t newBase = g_timeBase.counter + static_cast<uint32_t>(m);
    // With base 100 s, counter and lastRebase 5000, a reading of 101 s at 5400 gives m = -600 and
    // newBase 4400. As 5000 - 5400 is negative, the base moves; a reading at 5500 in that second
    // then gives 100 ms.
    if (static_cast<int32_t>(g_timeBase.lastRebase - (newBase + 1000u)) < 0) g_timeBase.counter = newBase;
    m = 0;
  } else if (m < 0) {
    m = 0;
  } else if (m > 999) {
    // The seconds lag behind the counter here; the answer holds at 999 and the base stays put.
    m = 999;
  }
  g_timeBase.lastReading = c;
  out.seconds = t;
  out.milliseconds = static_cast<uint16_t>(m);
  out.reserved = 0;
}

void KaTime::UpdateFrameTime() { Now(g_frameTime); }

void KaTime::GetFrameTime(KaTime& out) { out = g_frameTime; }

int KaTime::GetYear() const { return LocalFields(seconds).year; }
int KaTime::GetMonth() const { return LocalFields(seconds).month; }
int KaTime::GetDay() const { return LocalFields(seconds).day; }
int KaTime::GetHour() const { return LocalFields(seconds).hour; }
int KaTime::GetMinute() const { return LocalFields(seconds).minute; }
int KaTime::GetSecond() const { return LocalFields(seconds).second; }

namespace {
void CopyFields(const platform::CalendarTime& t, int& year, int& month, int& dayOfWeek, int& day, int& hour,
                int& minute, int& second, int& milliseconds) {
  year = t.year;
  month = t.month;
  dayOfWeek = t.dayOfWeek;
  day = t.day;
  hour = t.hour;
  minute = t.minute;
  second = t.second;
  milliseconds = t.milliseconds;
}
}  // namespace

KaDateTime::KaDateTime() { kaGetLocalTime(year, month, dayOfWeek, day, hour, minute, second, milliseconds); }

KaDateTime::KaDateTime(uint32_t time) { FromTime(time); }

bool KaDateTime::FromTime(uint32_t time) {
  platform::CalendarTime t;
  bool ok = platform::ToLocalTime(static_cast<int64_t>(time), &t);
  // t starts without values, so a failed conversion fills all eight fields before CopyFields reads
  // them.
  if (!ok) t = platform::CalendarTime{1900, 1, 1, 1, 0, 0, 0, 0};
  CopyFields(t, year, month, dayOfWeek, day, hour, minute, second, milliseconds);
  return ok;
}

void kaGetLocalTime(int& year, int& month, int& dayOfWeek, int& day, int& hour, int& minute, int& second,
                    int& milliseconds) {
  platform::CalendarTime t;
  platform::LocalNow(&t);
  CopyFields(t, year, month, dayOfWeek, day, hour, minute, second, milliseconds);
}

const char* kaGetTimeText() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  thread_local char text[35];
  platform::CalendarTime t;
  if (!platform::ToLocalTime(platform::SystemSeconds(), &t)) return "";
  // A four-digit year makes 25 characters plus the terminator. The next call on the same thread
  // overwrites the text.
  snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[t.dayOfWeek], kMonths[t.month - 1],
           t.day, t.hour, t.minute, t.second, t.year);
  return text;
}

int64_t kaTime64() { return platform::SystemSeconds(); }

void kaSleep(uint32_t milliseconds) { platform::SleepMs(milliseconds); }

void kaDebugBreak() { platform::DebugBreak(); }

uint32_t kaMilliCounter() { return platform::MilliCounter(); }

void kaRestartWallClock() {
  g_wallStartSeconds = static_cast<int>(platform::SystemSeconds());
  g_wallStartCounter = platform::MilliCounter();
}

}  // namespace ka_base
