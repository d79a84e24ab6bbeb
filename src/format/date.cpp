// Dates: validation, display styles, reading typed dates, two-digit years and
// the current date and time as text (see date.h).
#include "format/date.h"

#include <cstring>

#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "format/clock.h"
#include "format/locale.h"
#include "lang/var.h"

namespace tl {

namespace {

// Bit of _AUXSTAT that keeps empty date fields empty instead of today.
constexpr uint16_t kAuxKeepEmptyDates = 64;

// Backing byte for empty results: they get a non-null data pointer and length 0 without taking
// room in the string area.
char g_empty[1] = {0};
inline DynString Empty() { return DynString{g_empty, 0}; }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

DynString Blanks(uint16_t n) { return StrAlloc(n, ' '); }

// Reads a stored date: 8 digits, blanks around them allowed.
bool ReadStored(DynString text, int* y, int* m, int* d) {
  DynString v = StrTrim(text, 3, StrMake(" ", 1));
  if (v.length != 8) return false;
  for (int i = 0; i < 8; ++i)
    if (!IsDigit(v.data[i])) return false;
  auto num = [&](int from, int n) {
    // For "20240115" the three calls give 2024, 1 and 15. The outputs are written before the range
    // check, so a false return can leave an impossible date in them.
    int r = 0;
    for (int i = from; i < from + n; ++i) r = r * 10 + (v.data[i] - '0');
    return r;
  };
  *y = num(0, 4);
  *m = num(4, 2);
  *d = num(6, 2);
  return DateValid(*y, *m, *d);
}

// Writes a number of at least `digits` digits (0 <= n <= 9999) into buf.
DynString Digits(int n, int digits, char* buf) {
  // Digits come out lowest first, so they are collected in tmp, padded with zeros and then
  // reversed into buf: 5 with two digits goes through "50" to "05". The do loop runs at least
  // once, so 0 still gives a digit.
  int len = 0;
  char tmp[8];
  do {
    tmp[len++] = char('0' + n % 10);
    n /= 10;
  } while (n && len < 8);
  while (len < digits) tmp[len++] = '0';
  for (int i = 0; i < len; ++i) buf[i] = tmp[len - 1 - i];
  return StrMake(buf, uint16_t(len));
}

// Replaces "[D]", "[M]" and "[Y]", in that order, in a picture.
DynString FillPicture(DynString picture, DynString day, DynString month, DynString year) {
  // Each pass works on the result of the one before, so a marker inside an inserted text would be
  // replaced too. StrKeep then drops the intermediate strings and leaves just the final one.
  uint16_t mark = StrMark();
  DynString r = StrReplace(picture, StrMake("[D]", 3), day, true);
  r = StrReplace(r, StrMake("[M]", 3), month, true);
  r = StrReplace(r, StrMake("[Y]", 3), year, true);
  return StrKeep(mark, r);
}

// A part of a typed date read as a number (blanks around it ignored); 0 when
// it holds no digits.
int64_t PartNumber(DynString part) { return Int64FromText(StrTrim(part, 3)); }

}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index below. The 0 also makes DateValid refuse such a month, since no day
  // from 1 up fits in it.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

bool DateValid(int year, int month, int day) {
  return year >= 0 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

DynString DateToday() {
  ClockTime c = ClockNow();
  // An installed clock source may return anything: the year is clamped and the other parts are cut
  // to two digits to fit the 8 characters.
  int y = c.year < 0 ? 0 : (c.year > 9999 ? 9999 : c.year);
  return StrFormat(8, "%04d%02d%02d", y, c.month % 100, c.day % 100);
}

DynString DateNowText(int style) {
  uint16_t mark = StrMark();
  DynString today = DateToday();
  if (StrIsError(today)) return today;
  // Today is passed as real text, not as an empty one, so FormatDate never gets to test the option
  // bit.
  return StrKeep(mark, FormatDate(today, style));
}

DynString TimeNowText() {
  ClockTime c = ClockNow();
  return StrFormat(8, "%02d:%02d:%02d", c.hour % 100, c.minute % 100, c.second % 100);
}

DynString JoinDateParts(DynString month, DynString day, DynString year) {
  if (StrIsError(month)) return month;
  if (StrIsError(day)) return day;
  if (StrIsError(year)) return year;
  DynString first = LocaleDayFirst() ? day : month;
  DynString second = LocaleDayFirst() ? month : day;
  // Summed in 32 bits, because three 16-bit lengths could wrap before the limit is checked. The 2
  // is for the hyphens.
  uint32_t n = uint32_t(first.length) + second.length + year.length + 2;
  if (n > kStrMax) return StrError(STRINGTOOLONG);
  DynString r = StrAlloc(uint16_t(n));
  if (StrIsError(r)) return r;
  char* p = r.data;
  std::memcpy(p, first.data, first.length);
  p += first.length;
  *p++ = '-';
  std::memcpy(p, second.data, second.length);
  p += second.length;
  *p++ = '-';
  std::memcpy(p, year.data, year.length);
  return r;
}

DynString FormatDate(DynString stored, int style) {
  if (StrIsError(stored)) return stored;
  uint16_t mark = StrMark();
  DynString v = stored;
  // Only length 0 means today; a text of blanks goes on to ReadStored and is refused. With the bit
  // set, an empty text takes that path as well.
  if (v.length == 0 && !SysIntTest(kSysAuxStat, kAuxKeepEmptyDates)) {
    v = DateToday();
    if (StrIsError(v)) return v;
  }
  int y, m, d;
  if (!ReadStored(v, &y, &m, &d)) {
    // Released before Blanks allocates; the other way round, the result would be freed with the
    // temporaries.
    StrRelease(mark);
    if (style == kDateShort) return Blanks(8);
    if (style == kDateMedium) return Blanks(10);
    return Empty();
  }
  char yb[8], mb[8], db[8];
  DynString dd = Digits(d, 2, db);
  DynString r;
  switch (style) {
    case kDateStored:
      // The text goes back untrimmed: ReadStored trimmed only its own view, so surrounding blanks
      // survive.
      r = v;
      break;
    case kDateShort:
      r = JoinDateParts(Digits(m, 2, mb), dd, Digits(y % 100, 2, yb));
      break;
    case kDateMedium:
      r = JoinDateParts(Digits(m, 2, mb), dd, Digits(y, 4, yb));
      break;
    case kDateMonthYear:
      // ReadStored has proved m to be 1..12, so the month index is in range here and in the long
      // style.
      r = FillPicture(StrMake("[M] [Y]", 7), dd, StrSub(LocaleGet().months[m - 1], 0, 3),
                      Digits(y, 4, yb));
      break;
    case kDateLong:
      r = FillPicture(LocaleGet().long_picture, dd, LocaleGet().months[m - 1], Digits(y, 4, yb));
      break;
    default:
      StrRelease(mark);
      return Empty();
  }
  return StrKeep(mark, r);
}

DynString ParseDate(DynString text) {
  if (StrIsError(text)) return text;
  DynString first, second, year;
  // The first separator found is the one that splits the whole text: "1/15-2024" has no third part
  // and ends as the empty text.
  uint16_t s = StrFindAny(text, 0, StrMake("-./", 3), false);
  if (s == kNotFound) {
    if (text.length == 6) {
      // DDMMYY whatever the language.
      DynString day = StrSub(text, 0, 2), month = StrSub(text, 2, 2);
      // Put in the locale's order because the shared code below undoes it: with month first,
      // "150124" gives first "01" and second "15", read back as month 1, day 15.
      first = LocaleDayFirst() ? day : month;
      second = LocaleDayFirst() ? month : day;
      year = StrSub(text, 4, 2);
    } else if (text.length == 0) {
      if (SysIntTest(kSysAuxStat, kAuxKeepEmptyDates)) return Blanks(8);
      return DateToday();
    } else {
      // Returned without validation, so callers can get back text that is not a date.
      return text;
    }
  } else {
    char sep = text.data[s];
    first = ListField(text, sep, 1);
    second = ListField(text, sep, 2);
    year = ListField(text, sep, 3);
  }
  year = StrTrim(year, 3);
  int64_t a = PartNumber(first), b = PartNumber(second);
  // PartNumber gives 0 both for a part without digits and for a typed zero; neither can be a day
  // or month.
  if (a == 0 || b == 0 || year.length == 0) return Empty();
  // Only exactly two digits are expanded: "24" goes through the pivot, while "024" is taken
  // literally as year 24.
  int64_t y = (year.length == 2 && IsDigit(year.data[0]) && IsDigit(year.data[1]))
                  ? ExpandTwoDigitYear((year.data[0] - '0') * 10 + (year.data[1] - '0'))
                  : Int64FromText(year);
  int64_t month = LocaleDayFirst() ? b : a;
  int64_t day = LocaleDayFirst() ? a : b;
  // Each part is checked on its own, so that an oversized day cannot spill
  // into the month ('1-128-2024' is not 28 February).
  if (y < 0 || y > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
      !DateValid(int(y), int(month), int(day)))
    return Empty();
  return StrFormat(8, "%04d%02d%02d", int(y), int(month), int(day));
}

int ExpandTwoDigitYear(int yy) {
  int base = SysInt(kSysBYear);
  // With a base of 2000 and a break year of 50, 24 gives 2024 and 50 gives 1950. The result is not
  // range-checked here; ParseDate does that.
  return yy < SysInt(kSysBkYear) ? yy + base : yy + base - 100;
}

}  // namespace tl
