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
//   3. a value with more decimals than the mask is rounded half away from zero;
//      a rounding that carries into a new integer digit goes back to step 2;
//   4. missing decimals are written as "0";
//   5. the value's characters are laid in from the right; what does not fit
//      on the left is lost (and counted).
// Only positions from the first to the last digit position are written.
#include "format/mask.h"

#include <cstring>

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
      const int p = NumPrecision();
      int64_t n = NumFromText(v);
      if (mdec < p) n = NumRoundTo(n, p, mdec);
      v = NumToText(n, p);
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
