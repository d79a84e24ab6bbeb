// Built-in functions on numbers, dates, times and masks: FN#VALN (numbers as
// typed and date arithmetic), FN$DATE, FN$MASK and TIME$.
//
// Dates are stored YYYYMMDD; February has 29 days in every year divisible by
// 4, as everywhere in the runtime (format/date.h). Date arithmetic works on
// day numbers under that rule, so carrying days into months and years, both
// ways, is one addition. Results outside the years 0..9999 are DATAOUTBOUND
// (168); a date text that is not 8 digits is BADINPUTDATA (163).
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "app/builtins_app.h"
#include "app/paths.h"
#include "core/num.h"
#include "core/text.h"
#include "format/clock.h"
#include "format/date.h"
#include "format/mask.h"
#include "format/types.h"
#include "lang/builtins.h"
#include "platform/fs.h"

namespace tl {

namespace {

const DynString kEmpty = {const_cast<char*>(""), 0};

struct Ymd {
  int64_t y, m, d;
};

constexpr int64_t kDaysIn4Years = 4 * 365 + 1;
constexpr int64_t kMaxYear = 9999;

// Days before month m (1..12) in year y.
int64_t DaysBeforeMonth(int64_t y, int64_t m) {
  int64_t n = 0;
  for (int64_t i = 1; i < m; ++i) n += DaysInMonth(int(y % 4 ? 1 : 4), int(i));
  return n;
}

// Day number of a date whose month is 1..12 (the day may lie outside its
// month); year 0 day 1 is 0. Years from 0 up.
int64_t DayNumber(const Ymd& t) {
  return t.y * 365 + (t.y + 3) / 4 + DaysBeforeMonth(t.y, t.m) + t.d - 1;
}

Ymd FromDayNumber(int64_t n) {
  Ymd t{n / kDaysIn4Years * 4, 1, 1};
  int64_t r = n % kDaysIn4Years;
  if (r >= 366) {  // the first year of each four is the leap year
    r -= 366;
    t.y += 1 + r / 365;
    r %= 365;
  }
  while (r >= DaysInMonth(int(t.y % 4 ? 1 : 4), int(t.m))) {
    r -= DaysInMonth(int(t.y % 4 ? 1 : 4), int(t.m));
    ++t.m;
  }
  t.d = r + 1;
  return t;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((b - 1 - a) / b); }

// Months carried into years, then days into months and years. false when
// the date leaves the years 0..9999.
bool Normalise(Ymd* t) {
  const int64_t q = FloorDiv(t->m - 1, 12);
  t->y += q;
  t->m -= q * 12;
  if (t->y < 0 || t->y > kMaxYear) return false;
  const int64_t n = DayNumber(*t);
  if (n < 0 || n > DayNumber(Ymd{kMaxYear, 12, 31})) return false;
  *t = FromDayNumber(n);
  return true;
}

// A stored date: 8 digits, blanks around ignored.
bool ReadDate(DynString text, Ymd* t) {
  const DynString s = StrTrim(text, 3);
  if (s.length != 8) return false;
  int64_t v[8];
  for (int i = 0; i < 8; ++i) {
    if (s.data[i] < '0' || s.data[i] > '9') return false;
    v[i] = s.data[i] - '0';
  }
  t->y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  t->m = v[4] * 10 + v[5];
  t->d = v[6] * 10 + v[7];
  return true;
}

int64_t DateValue(const Ymd& t) { return t.y * 10000 + t.m * 100 + t.d; }

// The base argument of date arithmetic: a number, or a text of digits (a
// stored date or an amount); absent or empty 0.
Status ReadBase(const ExprCall& call, int64_t* base) {
  *base = 0;
  const ExprValue* v = BuiltinArg(call, 2);
  if (!v || v->type == NullExpression) return 0;
  if (v->type == kExprNumber) {
    *base = BuiltinWholeOf(v->number);
    return 0;
  }
  const DynString s = StrTrim(v->text, 3);
  uint16_t i = s.length && s.data[0] == '-' ? 1 : 0;
  if (s.length == i) return s.length ? BADINPUTDATA : 0;
  for (uint16_t k = i; k < s.length; ++k)
    if (s.data[k] < '0' || s.data[k] > '9') return BADINPUTDATA;
  *base = Int64FromText(s);
  return 0;
}

// Date arithmetic of FN#VALN: kind D, M, Y or V.
Status DateArithmetic(char kind, DynString text, int64_t base, int64_t* out) {
  if (StrTrim(text, 3).length == 0) {
    *out = 0;  // a blank date field: no date, nothing to compute
    return 0;
  }
  Ymd t;
  if (!ReadDate(text, &t)) return BADINPUTDATA;
  if (!Normalise(&t)) return DATAOUTBOUND;
  if (base >= 10001) {
    Ymd b{base / 10000, base / 100 % 100, base % 100};
    if (!Normalise(&b)) return DATAOUTBOUND;
    switch (kind) {
      case 'D':
        // Exact day numbers: counting whole years as 365 days and walking the
        // months in one year's lengths is a day off across a leap year's end.
        *out = DayNumber(t) - DayNumber(b);
        return 0;
      case 'M':
        *out = (t.y - b.y) * 12 + (t.m - b.m);
        return 0;
      case 'Y':
        *out = t.y - b.y;
        return 0;
      default:
        *out = 0;
        return 0;
    }
  }
  // An amount: the limits keep the sums far inside 64 bits.
  if (base < -kMaxYear * 366) return DATAOUTBOUND;
  switch (kind) {
    case 'D':
      t.d += base;
      break;
    case 'M': {
      // A day beyond the end of the month reached is its last day.
      Ymd first{t.y, t.m + base, 1};
      if (!Normalise(&first)) return DATAOUTBOUND;
      const int64_t last = DaysInMonth(int(first.y % 4 ? 1 : 4), int(first.m));
      t = Ymd{first.y, first.m, t.d > last ? last : t.d};
      break;
    }
    case 'Y':
      t.y += base;
      break;
    default:
      break;
  }
  if (t.y < 0 || t.y > kMaxYear) return DATAOUTBOUND;
  if (!Normalise(&t)) return DATAOUTBOUND;
  *out = DateValue(t);
  return 0;
}

// Last-write time of a file, in local time. false when it cannot be opened.
bool FileWriteTime(DynString path, ClockTime* out) {
  std::FILE* f = FsOpen(StrView(path), "rb");
  if (!f) return false;
  struct stat st {};
  const bool ok = ::fstat(fileno(f), &st) == 0;
  std::fclose(f);
  std::tm tm{};
  if (!ok || !localtime_r(&st.st_mtim.tv_sec, &tm)) return false;
  *out = ClockTime{tm.tm_year + 1900,
                   tm.tm_mon + 1,
                   tm.tm_mday,
                   tm.tm_hour,
                   tm.tm_min,
                   tm.tm_sec,
                   int(st.st_mtim.tv_nsec / 1000000)};
  return true;
}

// The first argument as a file path for style bit 128: its last-write time,
// or 164 (with the path as detail) when there is no such file.
Status FileTimeArgument(const ExprCall& call, ClockTime* out) {
  DynString path;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &path)) return s;
  const DynString expanded = ExpandName(path);
  if (StrIsError(expanded)) return expanded.length;
  if (!FileWriteTime(expanded, out)) return ExprFail(FileNotFound, expanded);
  return 0;
}

constexpr int64_t kDayMillis = 86400000;

// A time text in milliseconds since midnight: [[h:]m:]s[.fraction]; an empty
// text is now.
int64_t ReadTime(DynString text) {
  DynString s = StrTrim(text, 3);
  if (s.length == 0) {
    const ClockTime c = ClockNow();
    return ((c.hour * 60 + c.minute) * 60 + c.second) * 1000LL + c.millis;
  }
  int64_t ms = 0;
  const uint16_t dot = StrFindChar(s, 0, '.', true);
  if (dot != kNotFound) {
    int scale = 100;
    for (uint16_t i = dot + 1; i < s.length && scale && s.data[i] >= '0' && s.data[i] <= '9'; ++i) {
      ms += (s.data[i] - '0') * scale;
      scale /= 10;
    }
    s.length = dot;
  }
  int64_t field[3] = {0, 0, 0};
  uint16_t n = 0, from = 0;
  while (n < 3) {
    const uint16_t colon = n < 2 ? StrFindChar(s, from, ':', true) : kNotFound;
    const uint16_t end = colon == kNotFound ? s.length : colon;
    int64_t v = Int64FromText(StrMake(s.data + from, uint16_t(end - from)));
    if (v > 1000000000) v = 1000000000;  // far beyond a day in any unit
    if (v < -1000000000) v = -1000000000;
    field[n++] = v;
    if (colon == kNotFound) break;
    from = uint16_t(colon + 1);
  }
  // The last field read is the seconds, the one before the minutes.
  int64_t h = 0, m = 0, sec = field[n - 1];
  if (n >= 2) m = field[n - 2];
  if (n == 3) h = field[0];
  int64_t total = ((h * 60 + m) * 60 + sec) * 1000 + ms;
  total %= kDayMillis;
  return total < 0 ? total + kDayMillis : total;
}

}  // namespace

Status BuiltinValueNumber(const ExprCall& call, ExprValue* result) {
  DynString text, kind;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &text)) return s;
  if (Status s = BuiltinArgText(call, 1, StrFromZ("N"), &kind)) return s;
  const char k = kind.length ? kind.data[0] : 'N';
  if (k == 'N') return BuiltinNumber(result, NumFromText(ParseTypedNumber(text)));
  if (k != 'D' && k != 'M' && k != 'Y' && k != 'V') return SINTAXERROR;
  int64_t base, value;
  if (Status s = ReadBase(call, &base)) return s;
  if (Status s = DateArithmetic(k, text, base, &value)) return s;
  return BuiltinWhole(result, value);
}

Status BuiltinDate(const ExprCall& call, ExprValue* result) {
  int64_t style;
  if (Status s = BuiltinArgWhole(call, 1, 0, &style)) return s;
  DynString date;
  if (style & 128) {
    ClockTime c;
    if (Status s = FileTimeArgument(call, &c)) return s;
    date = StrFormat(8, "%04d%02d%02d", c.year % 10000, c.month, c.day);
  } else {
    if (Status s = BuiltinArgValueText(call, 0, kEmpty, &date)) return s;
    if (StrFindAny(date, 0, StrFromZ("-./"), true) != kNotFound) date = ParseDate(date);
  }
  return BuiltinText(result, FormatDate(date, int(style & 127)));
}

Status BuiltinMask(const ExprCall& call, ExprValue* result) {
  DynString mask, value;
  int64_t mode;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &mask)) return s;
  if (Status s = BuiltinArgValueText(call, 1, kEmpty, &value)) return s;
  if (Status s = BuiltinArgWhole(call, 2, kMaskAuto, &mode)) return s;
  return BuiltinText(result, ApplyMask(mask, value, int(mode)));
}

Status BuiltinTime(const ExprCall& call, ExprValue* result) {
  int64_t style;
  if (Status s = BuiltinArgWhole(call, 1, 0, &style)) return s;
  int64_t ms;
  if (style & 128) {
    ClockTime c;
    if (Status s = FileTimeArgument(call, &c)) return s;
    ms = ((c.hour * 60 + c.minute) * 60 + c.second) * 1000LL + c.millis;
  } else {
    DynString text;
    if (Status s = BuiltinArgText(call, 0, kEmpty, &text)) return s;
    ms = ReadTime(text);
  }
  const bool colons = style & 1;
  const int s = colons ? 1 : 0;
  char full[48];
  std::snprintf(full, sizeof full, "%02d%s%02d%s%02d.%03d", int(ms / 3600000), colons ? ":" : "",
                int(ms / 60000 % 60), colons ? ":" : "", int(ms / 1000 % 60), int(ms % 1000));
  const int length = (4 + s) + ((style & 2) ? 2 + s : 0) + ((style & 4) ? 4 : 0);
  return BuiltinText(result, StrCopy(StrMake(full, uint16_t(length))));
}

}  // namespace tl
