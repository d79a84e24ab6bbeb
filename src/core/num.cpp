// Fixed-point numbers and integer conversions.
//
// Invariants:
//   1. No conversion touches the heap or writes past its fixed buffers: text
//      is read through the 20-character digit buffer of NumFromText and
//      written through local digit buffers of at most 20 characters.
//   2. Every result leaves through Saturate() or is already in range, so no
//      signed overflow happens anywhere in this file.
//   3. A function that makes a string makes exactly one (the result) and no
//      temporaries, or releases its temporaries to its own mark.
#include "core/num.h"

#include <climits>
#include <cstring>

#include "core/tables.h"
#include "core/text.h"

namespace tl {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

constexpr int64_t kPow10[kNumMaxPrecision + 1] = {1,
                                                  10,
                                                  100,
                                                  1000,
                                                  10000,
                                                  100000,
                                                  1000000,
                                                  10000000,
                                                  100000000,
                                                  1000000000,
                                                  10000000000,
                                                  100000000000,
                                                  1000000000000,
                                                  10000000000000,
                                                  100000000000000,
                                                  1000000000000000,
                                                  10000000000000000,
                                                  100000000000000000,
                                                  1000000000000000000};

// The size of the digit buffer through which every text is read.
constexpr int kDigitBuffer = 20;
// 10^38 is the largest power of ten in 128 bits.
constexpr int kMaxPow10_128 = 38;

int64_t Saturate(i128 x) {
  if (x > INT64_MAX) return INT64_MAX;
  if (x < INT64_MIN) return INT64_MIN;
  return int64_t(x);
}

i128 Pow10_128(int e) {
  i128 r = 1;
  for (int i = 0; i < e; ++i) r *= 10;
  return r;
}

// a / b rounded half away from zero (b not 0). Works on magnitudes so that
// even INT128_MIN-sized inputs cannot overflow.
i128 DivRound128(i128 a, i128 b) {
  const bool neg = (a < 0) != (b < 0);
  const u128 ua = a < 0 ? u128(0) - u128(a) : u128(a);
  const u128 ub = b < 0 ? u128(0) - u128(b) : u128(b);
  u128 q = ua / ub;
  const u128 r = ua - q * ub;
  if (r >= ub - r) ++q;  // 2r >= |b| without overflowing 2r
  // q <= 2^127 here only when b is ±1 and a is INT128_MIN, which 64-bit
  // callers never produce.
  return neg ? -i128(q) : i128(q);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The digit buffer of NumFromText. Leading zeros are never stored (they carry
// no value), so only texts beyond 64 bits can run out of room.
struct DigitBuffer {
  char text[kDigitBuffer];
  int length = 0;
  bool significant = false;  // a non-zero digit was stored
  bool overflow = false;     // a significant digit found no room

  void Sign(bool negative) {
    if (negative) text[length++] = '-';
  }
  void Digit(char c) {
    if (!significant && c == '0') return;
    significant = true;
    if (length >= kDigitBuffer) {
      overflow = true;
      return;
    }
    text[length++] = c;
  }
};

}  // namespace

int NumPrecision() {
  const int p = SysInt(kSysPrecis);
  return p < 0 ? 0 : p > kNumMaxPrecision ? kNumMaxPrecision : p;
}

int64_t NumPow10(int e) {
  if (e < 0) return 1;
  if (e > kNumMaxPrecision) return INT64_MAX;
  return kPow10[e];
}

int64_t NumNewest() {
  const DynString s = StrNewest();
  if (s.length == 0) return 0;
  if (s.length != kNumStringLength || !s.data) return -1;
  uint64_t u = 0;
  for (int i = kNumStringLength - 1; i >= 0; --i) u = (u << 8) | uint8_t(s.data[i]);
  return int64_t(u);
}

DynString NumString(int64_t v) {
  DynString s = StrAlloc(kNumStringLength);
  if (StrIsError(s)) return s;
  uint64_t u = uint64_t(v);
  for (int i = 0; i < kNumStringLength; ++i, u >>= 8) s.data[i] = char(u & 0xFF);
  return s;
}

int64_t NumFromText(DynString text) {
  if (StrCheck(text)) return 0;
  const uint16_t mark = StrMark();
  DynString t = StrTrim(text, 3);
  int zeros = 0;
  const uint16_t d = StrFindChar(t, 0, 'D', false);
  if (d != kNotFound) {
    const int16_t e = StrToInt(StrSub(t, d + 1, 0xFFFF));
    zeros = e > 0 ? e : 0;
    t.length = d;
  }
  StrRelease(mark);
  if (StrCheck(t)) return 0;

  const int p = NumPrecision();
  const char* s = t.data;
  const int n = t.length;
  int i = 0;
  while (i < n && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';

  DigitBuffer buf;
  buf.Sign(negative);
  while (i < n && IsDigit(s[i])) buf.Digit(s[i++]);
  const bool point = i < n && s[i] == '.';
  int frac = 0, frac_end = 0;
  if (point) {
    frac = frac_end = i + 1;
    while (frac_end < n && IsDigit(s[frac_end])) ++frac_end;
    i = frac_end;
  }
  // The zero suffix belongs to the text before the "D" only when all of it
  // was read; after a "." its zeros are fraction digits and add nothing.
  if (i == n && !point)
    for (int z = 0; z < zeros && !buf.overflow; ++z) buf.Digit('0');
  for (int k = 0; k < p; ++k) buf.Digit(frac + k < frac_end ? s[frac + k] : '0');
  // Of the fraction digits beyond P only the first decides half away from
  // zero; the rest cannot change the result.
  const bool round_up = frac + p < frac_end && s[frac + p] >= '5';

  if (buf.overflow) return negative ? INT64_MIN : INT64_MAX;
  int64_t v = Int64FromText(StrMake(buf.text, uint16_t(buf.length)));
  if (round_up) {
    if (negative && v != INT64_MIN) --v;
    if (!negative && v != INT64_MAX) ++v;
  }
  return v;
}

DynString NumStringFromText(DynString text) { return NumString(NumFromText(text)); }

DynString NumToText(int64_t n, int d) {
  if (d < 0) d = 0;
  if (d > kNumMaxDecimals) d = kNumMaxDecimals;
  if (n == 0) return StrCopy(StrMake("0", 1));

  char digits[kDigitBuffer];
  int pos = kDigitBuffer;
  uint64_t mag = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  for (; mag; mag /= 10) digits[--pos] = char('0' + mag % 10);
  const char* first = digits + pos;
  int count = kDigitBuffer - pos;

  // Trailing zeros of the value go with as many decimals as they cover.
  while (d > 0 && first[count - 1] == '0') --count, --d;
  const int total = count > d + 1 ? count : d + 1;  // digits after padding
  const int lead = total - count;                   // zeros padded after the sign
  const int length = (n < 0) + total + (d > 0);

  DynString r = StrAlloc(uint16_t(length));
  if (StrIsError(r)) return r;
  char* w = r.data;
  if (n < 0) *w++ = '-';
  for (int k = 0; k < total; ++k) {
    if (d > 0 && k == total - d) *w++ = '.';
    *w++ = k < lead ? '0' : first[k - lead];
  }
  return r;
}

DynString NumNewestToText() { return NumToText(NumNewest(), NumPrecision()); }

int64_t NumFromInt(int16_t value) { return NumScaleUp(value, NumPrecision()); }

int64_t NumFromIntText(DynString text) {
  const uint16_t mark = StrMark();
  const int16_t v = StrToInt(text);
  StrRelease(mark);
  return NumFromInt(v);
}

DynString NumIntString(int64_t k) { return NumString(NumScaleUp(k, NumPrecision())); }

int16_t NumNewestToInt() {
  const int64_t v = NumDivRound(NumNewest(), NumPow10(NumPrecision()));
  return int16_t(uint16_t(uint64_t(v) & 0xFFFF));
}

int64_t NumScaleUp(int64_t value, int count) {
  if (count == 0 || value == 0) return value;
  if (count > 0) {
    if (count > kNumMaxPrecision) return value < 0 ? INT64_MIN : INT64_MAX;
    return Saturate(i128(value) * kPow10[count]);
  }
  const int64_t down = -int64_t(count);
  if (down > kMaxPow10_128) return 0;
  return Saturate(DivRound128(value, Pow10_128(int(down))));
}

int64_t NumRoundTo(int64_t value, int s, int t) {
  const int64_t diff = int64_t(t) - s;
  if (diff >= 0) return NumScaleUp(value, diff > INT_MAX ? INT_MAX : int(diff));
  if (-diff > kMaxPow10_128) return 0;
  const i128 u = Pow10_128(int(-diff));
  i128 h = u / 2;  // u × 5 ÷ 10, without overflowing at 10^38
  if (value < 0) h = -h;
  return Saturate((i128(value) + h) / u * u);
}

int64_t NumDivRound(int64_t a, int64_t b) {
  if (b == 0) return 0;
  const bool neg = (a < 0) != (b < 0);
  const uint64_t ua = a < 0 ? uint64_t(0) - uint64_t(a) : uint64_t(a);
  const uint64_t ub = b < 0 ? uint64_t(0) - uint64_t(b) : uint64_t(b);
  uint64_t q = ua / ub;
  const uint64_t r = ua - q * ub;
  if (r >= ub - r) ++q;  // 2r >= |b|
  if (neg) return q > uint64_t(INT64_MAX) ? INT64_MIN : -int64_t(q);
  return q > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(q);
}

int64_t NumAdd(int64_t a, int64_t b) { return Saturate(i128(a) + b); }

int64_t NumSub(int64_t a, int64_t b) { return Saturate(i128(a) - b); }

int64_t NumMul(int64_t a, int64_t b) {
  return Saturate(DivRound128(i128(a) * b, kPow10[NumPrecision()]));
}

int64_t NumDiv(int64_t a, int64_t b) {
  if (b == 0) return 0;
  return Saturate(DivRound128(i128(a) * kPow10[NumPrecision()], b));
}

int64_t Int64FromText(DynString text) {
  if (StrCheck(text)) return 0;
  const char* s = text.data;
  const int n = text.length;
  int i = 0;
  while (i < n && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  uint64_t mag = 0;
  for (; i < n && IsDigit(s[i]); ++i) {
    const unsigned digit = unsigned(s[i] - '0');
    if (mag > (limit - digit) / 10) {
      mag = limit;  // saturated; the remaining digits change nothing
      break;
    }
    mag = mag * 10 + digit;
  }
  if (negative) return mag > uint64_t(INT64_MAX) ? INT64_MIN : -int64_t(mag);
  return int64_t(mag);
}

namespace {

// Decimal text of a 16-bit value into out (at least 7 bytes); its length.
int Int16Text(int32_t value, char* out) {
  const int16_t v = int16_t(uint16_t(uint32_t(value) & 0xFFFF));
  char tmp[8];
  int pos = 8;
  unsigned mag = v < 0 ? unsigned(-int32_t(v)) : unsigned(v);
  do tmp[--pos] = char('0' + mag % 10);
  while (mag /= 10);
  if (v < 0) tmp[--pos] = '-';
  std::memcpy(out, tmp + pos, size_t(8 - pos));
  return 8 - pos;
}

DynString RefuseInto(char* buf, uint16_t cap, Status code) {
  if (buf && cap > 0) buf[0] = 0;
  return StrError(code);
}

}  // namespace

DynString IntToText(int32_t value) {
  char tmp[8];
  const int n = Int16Text(value, tmp);
  return StrCopy(StrMake(tmp, uint16_t(n)));
}

DynString IntToTextPadded(int32_t value, uint16_t width, char fill, char* buf, uint16_t cap) {
  if (!buf) return StrError(BADINPUTDATA);
  char tmp[8];
  const uint32_t n = uint32_t(Int16Text(value, tmp));
  const uint32_t length = width > n ? width : n;
  if (length + 1 > cap) return RefuseInto(buf, cap, STRINGTOOLONG);
  std::memset(buf, fill, length - n);
  std::memcpy(buf + (length - n), tmp, n);
  buf[length] = 0;
  return StrMake(buf, uint16_t(length));
}

DynString IntToDigits(int32_t value, char* buf, uint16_t cap, int base) {
  if (!buf || base < 2 || base > 36) return RefuseInto(buf, cap, BADINPUTDATA);
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  char tmp[34];  // "-" and 32 binary digits
  int pos = int(sizeof tmp);
  uint32_t mag = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
  do tmp[--pos] = kDigits[mag % unsigned(base)];
  while (mag /= unsigned(base));
  if (value < 0) tmp[--pos] = '-';
  const uint32_t n = uint32_t(int(sizeof tmp) - pos);
  if (n + 1 > cap) return RefuseInto(buf, cap, STRINGTOOLONG);
  std::memcpy(buf, tmp + pos, n);
  buf[n] = 0;
  return StrMake(buf, uint16_t(n));
}

}  // namespace tl
