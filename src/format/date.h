// Dates: stored as 8 digits YYYYMMDD; shown in five styles; read back from
// what a user types. A date is valid when its year is 0..9999, its month
// 1..12 and its day 1 up to the month's length, February having 29 days in
// every year divisible by 4 (there is no century rule).
//
// Functions that make text return new strings of the string area, release
// their temporaries on every path, pass an error string argument through and
// give error string 145 when the area is full.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// FormatDate styles.
constexpr int kDateStored = 0;     // the stored text unchanged
constexpr int kDateShort = 1;      // 'MM-DD-YY' (day first for ES, FR, IT)
constexpr int kDateMedium = 2;     // 'MM-DD-YYYY' (day first for ES, FR, IT)
constexpr int kDateMonthYear = 3;  // 'Jan 2024'
constexpr int kDateLong = 4;       // the long-date picture: 'January 15,2024'

// Days in a month of a year (0 for a month outside 1..12).
int DaysInMonth(int year, int month);
// Whether year, month and day make a valid date.
bool DateValid(int year, int month, int day);

// Today's date as stored: 8 digits YYYYMMDD from the clock.
DynString DateToday();
// Today's date in a style (whatever the option bits say).
DynString DateNowText(int style);
// The current time as text 'hh:mm:ss' (24-hour clock).
DynString TimeNowText();

// Month, day and year texts joined as "%s-%s-%s", day first for the languages
// "ES,FR,IT".
DynString JoinDateParts(DynString month, DynString day, DynString year);

// The date text of a stored date (8 digits, blanks around it ignored) in a
// style 0..4. An empty text means today unless bit 64 of _AUXSTAT is set. An
// invalid date gives 8 blanks in style 1, 10 blanks in style 2 and the empty
// text otherwise; an unknown style gives the empty text.
DynString FormatDate(DynString stored, int style);

// The stored date (8 digits) of a typed date: three parts separated by the
// first "-", "." or "/" (month first, or day first for ES, FR, IT; a year of
// two digits is expanded), or six digits DDMMYY in every language. Without a
// separator an empty text gives today (8 blanks when bit 64 of _AUXSTAT is
// set) and any other text is taken as already stored. An impossible or
// incomplete date gives the empty text.
DynString ParseDate(DynString text);

// The four-digit year of a two-digit year yy: yy + _BYEAR when yy < _BKYEAR,
// otherwise yy + _BYEAR - 100.
int ExpandTwoDigitYear(int yy);

}  // namespace tl
