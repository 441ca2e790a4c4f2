// Time in the engine: the wall clock of the current tick, the millisecond time base of
// time limits, drift-corrected KaTime values, calendar records and small time helpers.
#pragma once
#include <cstdint>

namespace ka_base {

// Wall time in whole seconds (as time() answers) and milliseconds 0-999.
struct KaWallTime {
  int seconds;
  int milliseconds;
};

// A wall time whose milliseconds stay in step with the seconds of time().
struct KaTime {
  uint32_t seconds;
  uint16_t milliseconds;
  uint16_t reserved;  // always 0

  // Takes a new time base: base seconds from time(), counters from the millisecond clock.
  static void Start();
  // The current time against the base (see the definition for the drift correction).
  static void Now(KaTime& out);
  // Frame time = Now(); run once per base tick.
  static void UpdateFrameTime();
  // The time of the current tick.
  static void GetFrameTime(KaTime& out);

  // Calendar fields of the seconds in local time.
  int GetYear() const;   // full year
  int GetMonth() const;  // 1-12
  int GetDay() const;    // 1-31
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
};

// Local date and time in eight fields.
struct KaDateTime {
  int year;
  int month;      // 1-12
  int dayOfWeek;  // 0 = Sunday
  int day;        // 1-31
  int hour;
  int minute;
  int second;
  int milliseconds;

  // Now, with milliseconds.
  KaDateTime();
  // The local time of a count of seconds (see FromTime).
  explicit KaDateTime(uint32_t time);
  // Local time of the value taken as unsigned 32-bit seconds; milliseconds 0. When the
  // value cannot be converted: 1900-01-01, day of week 1, 00:00:00, and false.
  bool FromTime(uint32_t time);
};

// The wall clock: advances with the millisecond counter from the program's start and takes
// the system time again only when the counter goes back.
void kaGetWallTime(KaWallTime& out);

// Takes the wall clock's start again, as at program start (for hosts and tests that
// replace the clock).
void kaRestartWallClock();

// The current local time in eight fields.
void kaGetLocalTime(int& year, int& month, int& dayOfWeek, int& day, int& hour, int& minute, int& second,
                    int& milliseconds);

// The current local time as "Www Mmm dd hh:mm:ss yyyy\n"; "" when it cannot be converted.
// The text lives in a per-thread buffer of 35 bytes.
const char* kaGetTimeText();

// time() as a 64-bit value.
int64_t kaTime64();

// Sleeps the calling thread.
void kaSleep(uint32_t milliseconds);

// Stops in the debugger.
void kaDebugBreak();

// The millisecond counter (32 bits, wrapping) that time limits are measured against.
uint32_t kaMilliCounter();

// The wall clock of the current base tick (written by the base's Init and Tick).
extern KaWallTime g_wallClock;
// The millisecond counter at the start of the current base tick.
extern uint32_t g_engineTime;

}  // namespace ka_base
