// The wall clock (see clock.h). The system call lives in ClockFromSystem and
// nowhere else in the runtime.
#include "format/clock.h"

#include <ctime>

namespace tl {

namespace {

ClockTime ClockFromSystem() {
  ClockTime c{1970, 1, 1, 0, 0, 0, 0};
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return c;
  std::tm tm{};
  if (!localtime_r(&ts.tv_sec, &tm)) return c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.millis = int(ts.tv_nsec / 1000000);
  return c;
}

ClockSource g_source = nullptr;

}  // namespace

ClockTime ClockNow() { return g_source ? g_source() : ClockFromSystem(); }

void ClockSetSource(ClockSource source) { g_source = source; }

}  // namespace tl
