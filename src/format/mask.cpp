// Masks: default masks, the grouped mask notation and the number and text
// fills (see mask.h).
//
// The number fill works on a copy of the mask, in place, from the last digit
// position leftwards. Its steps, in order:
//   1. measure the digit part (t, its decimals mdec, its commas) and the value
//      (integer characters vint with the sign, decimals vdec);
//   2. when the value's integer part is wider than the slots: the commas become
//      digit positions, then decimals are given up one at a time (the digit
//      part moves right, the point with it);
//   3. a value with more decimals than the mask is rounded half away from zero,
//      once: from its own digits when the mask has fewer decimals than
//      _PRECIS, else by reading it as a number; a rounding that carries into a
//      new integer digit goes back to step 2;
//   4. missing decimals are written as "0";
//   5. the value's characters are laid in from the right; what does not fit
//      on the left is lost (and counted);
//   6. a negative value keeps its sign: it goes left of the "0" positions
//      that filled up its left, or, when digits were lost, takes the first
//      digit position.
// Only positions from the first to the last digit position are written.
#include "format/mask.h"

#include <cstring>
#include <string>

#include "core/list.h"
#include "core/num.h"
#include "core/text.h"
#include "format/locale.h"
#include "lang/env.h"

namespace tl {

namespace {

char g_empty[1] = {0};
inline DynString Empty() { return DynString{g_empty, 0}; }

inline bool IsDigitPlace(char c) { return c == '#' || c == '0'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Placeholder positions of a mask, found outside quotes.
struct MaskScan {
  uint16_t first_any = kNotFound;    // first of backslash, "?", "#", "0"
  uint16_t first_digit = kNotFound;  // first "#" or "0"
  uint16_t last_digit = kNotFound;   // last "#" or "0"
  bool has_text_place = false;       // a backslash or "?" anywhere, quotes or not
};

MaskScan ScanMask(DynString m) {
  MaskScan s;
  char quote = 0;
  for (uint16_t i = 0; i < m.length; ++i) {
    char c = m.data[i];
    if (c == '\\' || c == '?') s.has_text_place = true;
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    bool digit = IsDigitPlace(c);
    if (digit || c == '\\' || c == '?') {
      if (s.first_any == kNotFound) s.first_any = i;
      if (digit) {
        if (s.first_digit == kNotFound) s.first_digit = i;
        s.last_digit = i;
      }
    }
  }
  return s;
}

// The value as the number fill sees it: blanks and tabs trimmed, then any
// trailing characters that are not digits dropped. A view.
DynString NumberValue(DynString value) {
  DynString v = StrTrim(value, 3);
  while (v.length && !IsDigit(v.data[v.length - 1])) --v.length;
  return v;
}

struct ValueShape {
  int vdec;  // characters after the "."
  int vint;  // characters before it, the sign included
  bool neg;
};

ValueShape Shape(DynString v) {
  ValueShape s{0, 0, v.length > 0 && v.data[0] == '-'};
  const void* dot = v.length ? std::memchr(v.data, '.', v.length) : nullptr;
  if (dot) s.vdec = int(v.length) - int(static_cast<const char*>(dot) - v.data) - 1;
  s.vint = int(v.length) - s.vdec - (s.vdec > 0 ? 1 : 0);
  return s;
}

// A plain decimal text ("-12.345"): an optional "-", digits, at most one "."
// with digits on at least one side.
bool PlainDecimal(DynString v) {
  uint16_t i = v.length && v.data[0] == '-' ? 1 : 0;
  bool dot = false, digit = false;
  for (; i < v.length; ++i) {
    if (IsDigit(v.data[i]))
      digit = true;
    else if (v.data[i] == '.' && !dot)
      dot = true;
    else
      return false;
  }
  return digit;
}

// The plain decimal text v rounded half away from zero to d decimals, from
// its own digits (reading it as a number of _PRECIS decimals first would
// round twice: '12.345' to one decimal would give 12.4); trailing zeros of
// the decimals dropped, "-0" written "0". A new string.
DynString RoundDecimalText(DynString v, int d) {
  const bool neg = v.length && v.data[0] == '-';
  std::string t(v.data + (neg ? 1 : 0), v.length - (neg ? 1 : 0));
  size_t dot = t.find('.');
  std::string whole = dot == std::string::npos ? t : t.substr(0, dot);
  std::string frac = dot == std::string::npos ? std::string() : t.substr(dot + 1);
  if (whole.empty()) whole = "0";
  const bool up = int(frac.size()) > d && frac[size_t(d)] >= '5';
  if (int(frac.size()) > d) frac.resize(size_t(d));
  std::string digits = whole + frac;
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i - 1];
  }
  whole = digits.substr(0, digits.size() - frac.size());
  frac = digits.substr(digits.size() - frac.size());
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  size_t lead = whole.find_first_not_of('0');
  whole = lead == std::string::npos ? "0" : whole.substr(lead);
  std::string out = whole;
  if (!frac.empty()) out += '.' + frac;
  if (neg && out != "0") out.insert(out.begin(), '-');
  return StrCopy(StrMake(out.data(), uint16_t(out.size())));
}

inline int Slots(int t, int mdec, int commas) { return t + 1 - mdec - commas - (mdec > 0 ? 1 : 0); }

// Whether every character is one of ".-1234567890,D " (the automatic mode's
// test of a numeric value).
bool LooksNumeric(DynString v) {
  for (uint16_t i = 0; i < v.length; ++i) {
    char c = v.data[i];
    if (!IsDigit(c) && c != '.' && c != '-' && c != ',' && c != 'D' && c != ' ') return false;
  }
  return true;
}

}  // namespace

DynString DefaultMask(char type, int width, int dot_flag) {
  char fill;
  int decimals = 0;
  if (type == 'A' || type == 'B' || type == 'D' || type == 'L') {
    fill = '\\';
  } else if (type == 'N') {
    fill = '#';
  } else if (type >= '1' && type <= '9') {
    fill = '#';
    decimals = type - '0';
  } else {
    return Empty();
  }
  if (width < 1) return Empty();
  if (width > kStrMax) width = kStrMax;
  DynString m = StrAlloc(uint16_t(width), uint8_t(fill));
  if (StrIsError(m)) return m;
  if (decimals && decimals + 1 < width)
    m.data[width - (decimals + 1)] = dot_flag == 1 ? '.' : LocaleGet().decimal;
  return m;
}

DynString MaskFromSpec(DynString spec) {
  if (StrIsError(spec) || spec.length == 0) return spec;
  char c0 = spec.data[0];
  if (c0 != '\\' && !IsDigitPlace(c0)) {
    int64_t w = Int64FromText(StrSub(spec, 1, 0xFFFF));
    if (w != 0) return DefaultMask(c0, w > kStrMax ? kStrMax : (w < 0 ? -1 : int(w)), 1);
  }
  uint16_t p = StrFindText(spec, StrMake(",.", 2), false);
  if (p == kNotFound || p == 0) return spec;
  MaskScan sc = ScanMask(spec);
  if (sc.first_digit == kNotFound) return spec;

  const int n = spec.length;
  int e = p + 2;
  int group = 0;
  while (e < n && IsDigit(spec.data[e])) {
    if (group < 100000) group = group * 10 + (spec.data[e] - '0');
    ++e;
  }
  int count = group;
  DynString parms = EnvGet(kEnvSecSystem, kEnvItemMaskParms);
  if (parms.length && !StrIsError(parms))
    count = group + 1 <= 0xFFFF ? ListFieldNumber(parms, ',', uint16_t(group + 1)) : 0;
  if (count == 0) count = -1;

  uint16_t mark = StrMark();
  DynString out = StrCopy(spec);
  if (StrIsError(out)) return out;
  const int first = sc.first_digit;
  const char f = spec.data[first];
  const char g = spec.data[p - 1];
  int k = count;
  for (int pos = e - 1; pos >= first; --pos) {
    int before = k--;
    char c;
    if (before == 0 && pos != n - 1)
      c = '.';
    else if (k >= 0 || k == -2)
      c = g;
    else if (k < -2 && (k + 1) % 4 == 0 && pos != first)
      c = ',';
    else
      c = f;
    out.data[pos] = c;
  }
  return StrKeep(mark, out);
}

DynString MaskFillNumber(DynString mask, DynString value, bool builtin_separators, uint16_t* lost) {
  if (lost) *lost = 0;
  if (StrIsError(value)) return value;
  if (StrIsError(mask)) return mask;
  MaskScan sc = ScanMask(mask);
  if (sc.first_digit == kNotFound) return mask;
  char dec = '.', tho = ',';
  if (!builtin_separators) {
    const LocaleParams& lp = LocaleGet();
    dec = lp.decimal;
    tho = lp.thousands;
  }

  uint16_t mark = StrMark();
  DynString out = StrCopy(mask);
  if (StrIsError(out)) return out;
  char* M = out.data + sc.first_digit;
  int t = sc.last_digit - sc.first_digit;
  DynString v = NumberValue(value);

  int dot = -1;
  for (int i = 0; i < t; ++i)
    if (M[i] == '.') dot = i;
  int mdec = dot >= 0 ? t - dot : 0;
  int commas = 0;
  for (int i = 0; i <= t; ++i)
    if (M[i] == ',') ++commas;
  ValueShape vs = Shape(v);

  // Steps 2 and 3; each pass that goes round again has fewer commas or
  // decimals than the one before, so this ends.
  for (;;) {
    if (vs.vint > Slots(t, mdec, commas) && commas > 0) {
      // Right to left, so that two adjacent commas both become the digit after.
      for (int i = t - 1; i >= 0; --i)
        if (M[i] == ',') M[i] = M[i + 1];
      commas = 0;
    }
    while (vs.vint > Slots(t, mdec, commas) && mdec > 0) {
      std::memmove(M + 1, M, size_t(t));
      ++dot;
      --mdec;
    }
    if (vs.vdec > mdec) {
      if (mdec < NumPrecision() && PlainDecimal(v)) {
        // Once, from the value's own digits: reading it first would round
        // it to _PRECIS decimals and then again to mdec.
        v = RoundDecimalText(v, mdec);
      } else {
        // The reading alone is the rounding.
        const int p = NumPrecision();
        int64_t n = NumFromText(v);
        if (mdec < p) n = NumRoundTo(n, p, mdec);
        v = NumToText(n, p);
      }
      if (StrIsError(v)) {
        StrRelease(mark);
        return v;
      }
      vs = Shape(v);
      if (vs.vint > Slots(t, mdec, commas) && (commas > 0 || mdec > 0)) continue;
    }
    break;
  }

  // Step 4: missing decimals.
  if (v.length && vs.vdec < mdec) {
    int missing = mdec - vs.vdec;
    int md = mdec;
    int pos = t;
    while (missing > 0 && pos >= 0) {
      M[pos--] = '0';
      --missing;
      if (--md == 0 && pos >= 0) M[pos--] = dec;
    }
    t = pos;
  }

  // Step 5: the value from the right.
  int c = v.length;
  const bool commas_left = commas > 0;
  for (int i = t; i >= 0; --i) {
    const char mc = M[i];
    char put = mc == '.' ? dec : (mc == ',' ? tho : mc);
    if (c == 0) {
      if (mc == '#')
        put = ' ';
      else if (mc == '.' && v.length == 0 && i > 0 && M[i - 1] == '#')
        put = ' ';
      else if (mc == ',' && i > 0 && M[i - 1] == '#')
        put = ' ';
      M[i] = put;
      continue;
    }
    if (c == 1 && vs.neg) {
      M[i] = '-';
      c = 0;
      continue;
    }
    if (commas_left && mc == ',') {
      M[i] = put;
      continue;
    }
    const char vc = v.data[--c];
    if (vc == '.') {
      M[i] = dec;
      // A value with no integer digits shows a "0" before its point.
      if (vs.vint == (vs.neg ? 1 : 0) && i > 0) M[--i] = '0';
    } else {
      M[i] = vc;
    }
  }
  if (vs.neg && c > 0) {
    // Digits were lost on the left, and with them the sign: a negative
    // value is never shown without it, so the sign takes the first digit
    // position (one more digit is lost).
    for (int i = 0; i <= t; ++i) {
      if (IsDigit(M[i]) || M[i] == '-') {
        ++c;
        M[i] = '-';
        break;
      }
    }
  } else if (vs.neg) {
    // The sign stands left of the "0" positions that filled up the left of
    // the value ('-5' in '000' is '-05', not '0-5').
    int sign = -1, first_zero = -1;
    for (int i = 0; i <= t; ++i) {
      if (M[i] == '-') {
        sign = i;
        break;
      }
      if (first_zero < 0 && M[i] == '0' && IsDigitPlace(mask.data[sc.first_digit + i]))
        first_zero = i;
    }
    if (sign > 0 && first_zero >= 0) {
      M[sign] = '0';
      M[first_zero] = '-';
    }
  }
  if (lost) *lost = uint16_t(c);
  return StrKeep(mark, out);
}

DynString MaskFillText(DynString mask, DynString value) {
  if (StrIsError(value)) return value;
  if (StrIsError(mask)) return mask;
  MaskScan sc = ScanMask(mask);
  const bool by_position = sc.first_any != kNotFound &&
                           (mask.data[sc.first_any] == '?' || mask.data[sc.first_any] == '0');
  DynString out = StrCopy(mask);
  if (StrIsError(out)) return out;
  char* o = out.data;
  const int n = out.length;

  // A backslash, a run of blanks and a backslash become one text field. A run
  // that holds anything else is left as it is and the search goes on.
  for (int i = 0; i + 1 < n; ++i) {
    if (o[i] != '\\' || o[i + 1] != ' ') continue;
    int j = i + 1;
    while (j < n && o[j] == ' ') ++j;
    if (j < n && o[j] == '\\') {
      std::memset(o + i, '\\', size_t(j - i));
      i = j - 1;  // the closing backslash may open the next run
    }
  }

  int next = 0;
  for (int i = 0; i < n; ++i) {
    if (o[i] == '\\') {
      o[i] = next < value.length ? value.data[next] : ' ';
      ++next;
    } else if (o[i] == '?') {
      if (by_position) {
        o[i] = i < value.length ? value.data[i] : ' ';
      } else {
        o[i] = next < value.length ? value.data[next] : ' ';
        ++next;
      }
    }
  }
  return out;
}

DynString ApplyMask(DynString mask, DynString value, int mode) {
  if (StrIsError(value)) return value;
  if (StrIsError(mask)) return mask;
  MaskScan sc = ScanMask(mask);
  if (sc.first_any == kNotFound) return mask;
  const bool digit_first = IsDigitPlace(mask.data[sc.first_any]);
  if (mode == kMaskNumber || (mode != kMaskText && digit_first && LooksNumeric(value)))
    return MaskFillNumber(mask, value, mode == kMaskNumber, nullptr);
  if (digit_first && !sc.has_text_place) return mask;
  return MaskFillText(mask, value);
}

}  // namespace tl
