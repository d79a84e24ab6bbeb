// Number conversions on arbitrary bytes: NumFromText, Int64FromText,
// NumToText, IntToDigits and IntToTextPadded must neither crash nor write past
// their buffers for any input and any precision, reading a text must leave the
// area's mark where it was, and every scaled number must read back from its
// own text unchanged.
//
// Input layout: byte 0 the precision (signed, so out-of-range values are
// tried too), byte 1 the decimals for NumToText and the width for the padded
// text, byte 2 the base for IntToDigits, bytes 3..6 an int32 for the integer
// conversions; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/num.h"
#include "core/strarea.h"
#include "core/tables.h"

namespace {

bool Start() {
  tl::MemSetSizes(512, 0xFFFF);
  return tl::MemInit() == 0 && tl::TablesInit() == 0;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  Check(started);
  uint8_t head[7] = {2, 2, 10, 0, 0, 0, 0};
  const size_t n = size < sizeof head ? size : sizeof head;
  std::memcpy(head, data, n);
  const uint8_t* rest = data + n;
  size_t rest_size = size - n;
  if (rest_size > tl::kStrMax) rest_size = tl::kStrMax;

  const int p = int8_t(head[0]) % 24;  // -23..23: out of range on both sides
  const int d = int8_t(head[1]);
  const int base = head[2] % 40;
  int32_t iv;
  std::memcpy(&iv, head + 3, sizeof iv);

  tl::SysIntSet(tl::kSysPrecis, int16_t(p));
  const uint16_t mark = tl::StrMark();
  const tl::DynString text = tl::StrMake(rest, uint16_t(rest_size));

  const int64_t v = tl::NumFromText(text);
  Check(tl::StrMark() == mark);
  const int64_t w = tl::Int64FromText(text);

  // A scaled number's text reads back as the same number at the same P.
  for (int64_t x : {v, w}) {
    tl::DynString t = tl::NumToText(x, tl::NumPrecision());
    Check(!tl::StrIsError(t));
    Check(tl::NumFromText(t) == x);
    Check(tl::Int64FromText(tl::NumToText(x, 0)) == x);
    tl::StrRelease(mark);
  }
  tl::DynString t = tl::NumToText(v, d);
  Check(!tl::StrIsError(t) && t.length <= 2 + tl::kNumMaxDecimals + 19);

  // Exact-size heap buffers so that the address sanitizer sees any overrun.
  const uint16_t cap = uint16_t(head[1] % 40);
  char* digits = new char[cap ? cap : 1];
  tl::DynString r = tl::IntToDigits(iv, digits, cap, base);
  Check(tl::StrIsError(r) || (r.length + 1u <= cap && digits[r.length] == 0));
  r = tl::IntToTextPadded(iv, uint16_t(head[2]), '0', digits, cap);
  Check(tl::StrIsError(r) || (r.length + 1u <= cap && r.length >= head[2]));
  delete[] digits;

  tl::NumMul(v, w);
  tl::NumDiv(v, w);
  tl::NumRoundTo(v, p, d);
  tl::NumScaleUp(w, d);
  tl::StrRelease(mark);
  return 0;
}
