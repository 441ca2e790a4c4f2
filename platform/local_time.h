// Calendar time in the local time zone.
#pragma once
#include <cstdint>

namespace platform {

struct CalendarTime {
  int year;          // full year, e.g. 2026
  int month;         // 1-12
  int dayOfWeek;     // 0 = Sunday
  int day;           // 1-31
  int hour;          // 0-23
  int minute;        // 0-59
  int second;        // 0-60
  int milliseconds;  // 0-999
};

// Local calendar time of a count of seconds since the epoch; false when it cannot be converted.
// The milliseconds are set to 0.
bool ToLocalTime(int64_t seconds, CalendarTime* out);

// The current local time, with milliseconds, read from the system's real-time clock.
void LocalNow(CalendarTime* out);

}  // namespace platform
