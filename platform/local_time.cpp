#include "platform/local_time.h"

#include <ctime>

namespace platform {
namespace {
void FromTm(const tm& t, CalendarTime* out) {
  out->year = t.tm_year + 1900;
  out->month = t.tm_mon + 1;
  out->dayOfWeek = t.tm_wday;
  out->day = t.tm_mday;
  out->hour = t.tm_hour;
  out->minute = t.tm_min;
  out->second = t.tm_sec;
}
}  // namespace

bool ToLocalTime(int64_t seconds, CalendarTime* out) {
  time_t value = static_cast<time_t>(seconds);
  tm t;
  if (!localtime_r(&value, &t)) return false;
  FromTm(t, out);
  out->milliseconds = 0;
  return true;
}

void LocalNow(CalendarTime* out) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  FromTm(t, out);
  out->milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
}

}  // namespace platform
