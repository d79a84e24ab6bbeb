// Field types: fitting values to a type and width, display and input
// conversions, typed numbers and the compatibility forms (see types.h).
#include "format/types.h"

#include <cstring>
#include <string>

#include "core/num.h"
#include "core/status.h"
#include "core/tables.h"
#include "core/text.h"
#include "format/date.h"
#include "format/locale.h"
#include "format/mask.h"
#include "lang/var.h"

namespace tl {

namespace {

// Backs every zero-length text made here, so an empty result takes nothing from the string area
// and cannot fail.
char g_empty[1] = {0};
inline DynString Empty() { return DynString{g_empty, 0}; }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Caps only the upper end. Callers must rule out a negative width first, since the cast would turn
// -1 into 65535.
inline uint16_t ClampWidth(int w) { return uint16_t(w > kStrMax ? kStrMax : w); }

DynString Blanks(int width) { return width > 0 ? StrAlloc(ClampWidth(width), ' ') : Empty(); }

DynString LeftAlign(DynString v, uint16_t w) {
  DynString r = StrAlloc(w, ' ');
  if (StrIsError(r)) return r;
  std::memcpy(r.data, v.data, v.length < w ? v.length : w);
  return r;
}

// The value must not be longer than w: the start offset is w minus its length, and a longer value
// would be copied to before the buffer. FitNumber tests this before calling.
DynString RightAlign(DynString v, uint16_t w) {
  DynString r = StrAlloc(w, ' ');
  if (StrIsError(r)) return r;
  std::memcpy(r.data + (w - v.length), v.data, v.length);
  return r;
}

// The number that does not fit its width.
DynString OutOfBounds() {
  ErrorRecord(1, ModFormatStrings, DATAOUTBOUND, 0);
  return StrError(DATAOUTBOUND);
}

// The code whose default mask a number type uses: its own for N and 1..9, N
// for the other codes below "A".
char NumberMaskType(char type) { return (type >= '1' && type <= '9') ? type : 'N'; }

// A number mask of w "#" with a point before the last d positions (when
// d + 1 < w), as the default mask of a digit code would have.
DynString NumberMask(uint16_t w, int d) {
  DynString m = StrAlloc(w, '#');
  if (StrIsError(m)) return m;
  if (d > 0 && d + 1 < w) m.data[w - d - 1] = '.';
  return m;
}

// The number text laid, with "." and ",", into the default mask of the type at
// the width; without a width, into a mask just wide enough, blanks on the left
// dropped. *lost receives the characters that did not fit.
DynString LayNumber(char type, DynString number, int width, uint16_t* lost) {
  // The mask is a temporary; StrKeep at the end drops it and keeps only the filled text.
  uint16_t mark = StrMark();
  DynString mask;
  if (width >= 0) {
    mask = DefaultMask(NumberMaskType(type), width, 1);
  } else {
    int d = TypeDecimals(type);
    // The two extra positions leave room for the point and one more digit. "5" with type 2 gets
    // the five-wide mask "##.##", which fills to " 5.00" and is trimmed to "5.00".
    mask = NumberMask(ClampWidth(number.length + d + 2), d);
  }
  DynString r = MaskFillNumber(mask, number, true, lost);
  if (width < 0) r = StrTrim(r, 1, StrMake(" ", 1));
  return StrKeep(mark, r);
}

// A number that already fits is only right-aligned and its digits stay as typed; a wider one is
// laid into a mask with fewer decimals, which does the rounding.
DynString FitNumber(DynString value, uint16_t w) {
  DynString v = StrTrim(value, 3);
  if (w >= v.length) return RightAlign(v, w);
  uint16_t pos = StrFindChar(v, 0, '.', true);
  // Without a point the whole text, sign included, counts as integer part, so no decimals can be
  // given up to make it fit.
  if (pos == kNotFound) pos = v.length;
  if (w < pos) return OutOfBounds();
  // What remains after the integer part and the point goes to decimals: "12.345" in width 5 has
  // pos 2, so d is 2 and the mask is "##.##". At width 2 d is -1 and is taken as 0.
  int d = w - pos - 1;
  uint16_t mark = StrMark();
  uint16_t lost = 0;
  DynString r = MaskFillNumber(NumberMask(w, d < 0 ? 0 : d), v, true, &lost);
  if (StrIsError(r)) return r;
  if (lost) {
    // Rounding carried into one integer digit too many ('99.7' in 2).
    StrRelease(mark);
    return OutOfBounds();
  }
  return StrKeep(mark, r);
}

// A typed number in exponent form ("5D3", "-1.5D2": the mantissa times ten to
// the power after "D") as the plain number it stands for ("5000", "-150"); any
// other text as it is. An exponent beyond 400 is taken as 400: such a number
// fits no field anyway.
DynString PlainNumber(DynString n) {
  if (StrIsError(n)) return n;
  const void* d = n.length ? std::memchr(n.data, 'D', n.length) : nullptr;
  if (!d) return n;
  const uint16_t at = uint16_t(static_cast<const char*>(d) - n.data);
  int e = 0;
  // The test before each step keeps e below 4000 however many digits follow, so it cannot
  // overflow; the line after the loop then brings it down to 400.
  for (uint16_t i = at + 1; i < n.length && IsDigit(n.data[i]); ++i)
    if (e < 400) e = e * 10 + (n.data[i] - '0');
  if (e > 400) e = 400;
  const bool neg = at > 0 && n.data[0] == '-';
  std::string whole, frac;
  bool dot = false;
  for (uint16_t i = neg ? 1 : 0; i < at; ++i) {
    const char c = n.data[i];
    if (c == '.')
      dot = true;
    else if (IsDigit(c))
      (dot ? frac : whole) += c;
  }
  std::string digits = whole + frac;
  // The point moves right by the exponent, and zeros are added when the digits run out. "-1.5D2"
  // has digits "15" and point 1 + 2 = 3, giving "150"; "1.25D1" has digits "125" and point 2,
  // giving "12.5".
  size_t point = whole.size() + size_t(e);
  if (digits.size() < point) digits.append(point - digits.size(), '0');
  std::string out = digits.substr(0, point);
  std::string rest = digits.substr(point);
  size_t lead = out.find_first_not_of('0');
  out = lead == std::string::npos ? "0" : out.substr(lead);
  while (!rest.empty() && rest.back() == '0') rest.pop_back();
  if (!rest.empty()) out += '.' + rest;
  // The sign is put back only after leading and trailing zeros are gone, so that a zero in any
  // spelling comes out as "0" and not "-0".
  if (neg && out != "0") out.insert(out.begin(), '-');
  if (out.size() > kStrMax) out.resize(kStrMax);
  return StrCopy(StrMake(out.data(), uint16_t(out.size())));
}

}  // namespace

// The zero test is needed because strchr also finds the terminating NUL of the list.
bool IsTypeCode(char c) { return c != 0 && std::strchr(kTypeCodes, c) != nullptr; }

// Compared as unsigned, so that characters above 127 do not count as below "A" where char is
// signed.
bool IsNumberType(char c) { return c == 'N' || static_cast<unsigned char>(c) < 'A'; }

int TypeDecimals(char c) { return (c >= '1' && c <= '9') ? c - '0' : 0; }

Status TypeSpecRead(DynString spec, char* type, int* width) {
  if (StrIsError(spec) || spec.length < 2 || !IsTypeCode(spec.data[0])) return BADINPUTDATA;
  int32_t w = 0;
  for (uint16_t i = 1; i < spec.length; ++i) {
    if (!IsDigit(spec.data[i])) return BADINPUTDATA;
    w = w * 10 + (spec.data[i] - '0');
    // Tested after each digit, so w is at most 65535 before the next multiplication and cannot
    // overflow. The outputs are written only after the whole text has passed.
    if (w > kStrMax) return BADINPUTDATA;
  }
  *type = spec.data[0];
  *width = w;
  return 0;
}

DynString FitToWidth(char type, DynString value, int width) {
  if (StrIsError(value) || width < 0) return value;
  uint16_t w = ClampWidth(width);
  switch (type) {
    case 'V':
      return Blanks(w);
    case 'A':
    case 'B':
    case 'C':
    case 'P':
      return LeftAlign(value, w);
    case 'D':
    case 'F':
      // Drops the century: "20240315" is stored as "240315". Left-aligning would instead cut off
      // the day.
      if (w == 6 && value.length == 8) return StrCopy(StrSub(value, 2, 6));
      return LeftAlign(value, w);
    default:
      // A logical is right-aligned like a number. "T" and any letter without a case of its own
      // give blanks.
      if (type == 'L' || IsNumberType(type)) return FitNumber(value, w);
      return Blanks(w);
  }
}

DynString FitToType(char type, DynString value, int width) {
  if (type >= '1' && type <= '9') {
    if (StrIsError(value)) return value;
    // No lost count is asked for, so integer digits that do not fit are dropped on the left
    // without an error, whereas FitToWidth reports DATAOUTBOUND.
    return LayNumber(type, StrTrim(value, 3), width, nullptr);
  }
  return FitToWidth(type, value, width);
}

DynString FormatForDisplay(char type, DynString value, int width) {
  if (StrIsError(value)) return value;
  if (type == 'D' || type == 'F') {
    int style = width == 8 ? kDateShort : (width == 10 ? kDateMedium : 0);
    // An empty F value skips FormatDate and stays blank, while an empty D value is passed on.
    // Widths other than 8 and 10 have no style and show blanks.
    if (style && (type == 'D' || value.length)) return FormatDate(value, style);
    return Blanks(width);
  }
  if (type == 'L') {
    char c = value.length ? value.data[0] : ' ';
    // The words are ordered blank, no, yes. An empty value counts as blank, and any character
    // other than a blank or "1" shows the word for no.
    DynString word = LocaleGet().logical_words[c == ' ' ? 0 : (c == '1' ? 2 : 1)];
    return width < 0 ? StrCopy(word) : LeftAlign(word, ClampWidth(width));
  }
  if (IsNumberType(type)) {
    DynString v = StrTrim(value, 3);
    if (width < 0) return StrCopy(v);
    uint16_t mark = StrMark();
    // The mask must hold "." here, because the number fill finds the decimals by it and only then
    // writes the user's separator in its place.
    DynString mask = DefaultMask(NumberMaskType(type), width, 1);
    return StrKeep(mark, ApplyMask(mask, v, kMaskAuto));
  }
  if (width >= 0 && width != value.length) return FitToWidth(type, value, width);
  return value;
}

DynString ParseDisplayText(char type, DynString text, int width) {
  if (StrIsError(text)) return text;
  uint16_t mark = StrMark();
  DynString r;
  if (type == 'B' || type == 'C') {
    r = FitToWidth(type, StrKeepChars(text, StrMake("0123456789 ", 11)), width);
    // An all-blank C field stays blank; otherwise the padding becomes zeros as well, so "12" at
    // width 4 is stored as "1200".
    if (type == 'C' && !StrIsError(r) && StrTrim(r, 1).length) {
      // Copied before the in-place change, because FitToWidth returns its argument itself when the
      // width is negative.
      r = StrCopy(r);
      for (uint16_t i = 0; !StrIsError(r) && i < r.length; ++i)
        if (r.data[i] == ' ') r.data[i] = '0';
    }
  } else if (type == 'D' || type == 'F') {
    r = ParseDate(text);
  } else if (type == 'L') {
    char stored = ' ';
    if (text.length) {
      char c = text.data[0];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      DynString keys = LocaleGet().logical_keys;
      const void* hit = keys.length ? std::memchr(keys.data, c, keys.length) : nullptr;
      long pos = hit ? static_cast<const char*>(hit) - keys.data : -1;
      // The position in the key list decides: with the built-in " NY", a typed "y" is raised to
      // "Y", found at 2 and stored as "1". Unknown characters are stored as blank.
      stored = pos == 1 ? '0' : (pos == 2 ? '1' : ' ');
    }
    r = StrAlloc(1, uint8_t(stored));
  } else if (IsNumberType(type)) {
    uint16_t lost = 0;
    // Stored as the plain number, so that the width check below sees it.
    r = LayNumber(type, PlainNumber(ParseTypedNumber(text)), width, &lost);
    if (lost && !StrIsError(r)) {
      // Release comes first, so that the error string is made after the mark and is not released
      // with the temporaries.
      StrRelease(mark);
      return OutOfBounds();
    }
  } else {
    r = text;
  }
  // Dates, logicals and plain texts get their width here, so a date parsed to eight digits loses
  // its century at width 6. An error string passes through unchanged.
  if (width >= 0) r = FitToWidth(type, r, width);
  return StrKeep(mark, r);
}

DynString ParseTypedNumber(DynString text) {
  if (StrIsError(text)) return text;
  DynString t = StrTrim(text, 3);
  // These views last only until the next LocaleGet, so nothing in the loop may call it.
  const LocaleParams& lp = LocaleGet();
  char buf[20];
  uint16_t n = 0;
  for (uint16_t i = 0; i < t.length && n < sizeof buf; ++i) {
    char c = t.data[i];
    bool accepted =
        c == '.' || (lp.accepted.length && std::memchr(lp.accepted.data, c, lp.accepted.length));
    if (!accepted) break;
    if (c == '-' && n > 0) break;
    // A leading zero stays when it is the last character or stands before the decimal separator:
    // "007" gives "7", but "0" stays "0".
    if (n == 0 && c == '0' && i + 1 < t.length && t.data[i + 1] != lp.decimal) continue;
    buf[n++] = c == lp.decimal ? '.' : c;
  }
  return StrCopy(StrMake(buf, n));
}

int CompatWidth(char type, int width) {
  // With the bit set the width counts integer digits only, so type 2 at width 5 becomes 5 + 2 + 1
  // = 8, the one being the point.
  if (type >= '1' && type <= '8' && SysIntTest(kSysCompat, kCompatIntegerWidths))
    return width + (type - '0') + 1;
  return width;
}

DynString FieldValueRead(char type, DynString text) {
  if (StrIsError(text)) return text;
  if (type == 'F' && text.length == 6 && SysIntTest(kSysCompat, kCompatCenturyMarker)) {
    DynString r = StrAlloc(8);
    if (StrIsError(r)) return r;
    const unsigned char c0 = static_cast<unsigned char>(text.data[0]);
    std::memcpy(r.data + 2, text.data, 6);
    if (c0 > '@') {
      std::memcpy(r.data, "20", 2);
      // Undoes the shift of 17 made by FieldValueWrite, which turns "0".."9" into "A".."J". "C4 3
      // 5" becomes "2024 3 5", and the loop below fills the blanks to give "20240305".
      r.data[2] = char(c0 - 17);
    } else if (c0 > ' ') {
      std::memcpy(r.data, "19", 2);
    } else {
      std::memcpy(r.data, "  ", 2);
    }
    if (r.data[0] != ' ')
      for (uint16_t i = 0; i < 8; ++i)
        if (r.data[i] == ' ') r.data[i] = '0';
    return r;
  }
  if (type == 'N' && text.length && text.data[0] == 'D') {
    uint16_t raw = uint16_t(Int64FromText(StrSub(text, 1, 0xFFFF)));
    // The cast to a signed 16-bit number lets the masked form carry negative values: "D23101"
    // reads as 1 and "D42435" as -1.
    return IntToText(int16_t(raw ^ kMaskedWholeKey));
  }
  return text;
}

DynString FieldValueWrite(char type, int width, DynString text) {
  if (StrIsError(text)) return text;
  // The digit test leaves blank texts alone and keeps a text that already starts with a marker
  // letter from being shifted twice.
  if (type == 'F' && width == 6 && text.length && IsDigit(text.data[0]) &&
      SysIntTest(kSysCompat, kCompatCenturyMarker)) {
    DynString r = StrCopy(text);
    if (StrIsError(r)) return r;
    r.data[0] = char(r.data[0] + 17);
    // The leading zeros of month and day are stored as blanks; FieldValueRead turns them back into
    // zeros.
    if (r.length > 2 && r.data[2] == '0') r.data[2] = ' ';
    if (r.length > 4 && r.data[4] == '0') r.data[4] = ' ';
    return r;
  }
  return text;
}

}  // namespace tl
