// The wall clock of the runtime: today's date and the time of day, read from
// the operating system in one place so that tests can fix the clock.
#pragma once
#include <cstdint>

namespace tl {

struct ClockTime {
  int year;    // four digits
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..59 (60 on a leap second)
  int millis;  // 0..999
};

// A source of the current local time.
using ClockSource = ClockTime (*)();

// The current local time from the installed source (the system clock unless a
// test installed another). Never fails: a system clock that cannot be read
// gives 1 January 1970, 00:00:00.000.
ClockTime ClockNow();
// Installs a source; null puts the system clock back.
void ClockSetSource(ClockSource source);

}  // namespace tl
