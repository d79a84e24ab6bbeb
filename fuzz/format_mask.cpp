// libFuzzer target: MaskFromSpec and ApplyMask with an arbitrary mask, value
// and mode. Input: a mode byte, an options byte, then the mask, a NUL and the
// value. Checks that a fill keeps the mask's length, that only an exhausted
// string area is ever reported, and that every temporary is released.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/strarea.h"
#include "core/tables.h"
#include "format/locale.h"
#include "format/mask.h"
#include "lang/env.h"
#include "lang/var.h"

namespace {

constexpr char kSpanishNumber[] = ",.'0123456789,-D',' NS','  ,NO,SI'";

void SetLocale(const char* number) {
  char item[256];
  size_t n = std::strlen(number), d = std::strlen(tl::kBuiltinDateParams);
  std::memcpy(item, number, n);
  item[n] = 0;
  std::memcpy(item + n + 1, tl::kBuiltinDateParams, d);
  item[n + 1 + d] = 0;
  item[n + 2 + d] = ' ';
  tl::EnvSet(tl::kEnvSecSystem, tl::kEnvItemLocale, tl::StrMake(item, uint16_t(n + d + 3)));
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A result is the right length, or the area ran out.
void CheckFill(tl::DynString mask, tl::DynString r) {
  if (tl::StrIsError(r))
    Check(r.length == tl::OUTOFMEMORY);
  else
    Check(r.length == mask.length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tl::MemSetSizes(1024, 0xFFFF);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tl;
  if (size < 2 || size > 8192) return 0;
  static const int kModes[4] = {kMaskText, kMaskNumber, kMaskAuto, 7};
  const int mode = kModes[data[0] & 3];
  const uint8_t opts = data[1];
  const char* text = reinterpret_cast<const char*>(data + 2);
  size_t n = size - 2;
  const char* nul = static_cast<const char*>(std::memchr(text, 0, n));
  size_t mask_len = nul ? size_t(nul - text) : n;
  DynString mask = StrMake(text, uint16_t(mask_len));
  DynString value = nul ? StrMake(nul + 1, uint16_t(n - mask_len - 1)) : StrMake("", 0);

  SetLocale(opts & 1 ? kSpanishNumber : kBuiltinNumberParams);
  SysIntSet(kSysPrecis, int16_t((opts >> 1) & 7));
  EnvSet(kEnvSecSystem, kEnvItemMaskParms, opts & 16 ? StrMake("3,0,1", 5) : StrMake("", 0));

  uint16_t mark = StrMark();
  CheckFill(mask, ApplyMask(mask, value, mode));
  uint16_t lost = 0;
  DynString r = MaskFillNumber(mask, value, (opts & 32) != 0, &lost);
  CheckFill(mask, r);
  // Rounding may rewrite the value (a 'D' suffix expanded, saturated at 64 bits).
  Check(lost <= value.length + 22);
  DynString spec = MaskFromSpec(mask);
  if (!StrIsError(spec)) {
    if (mask.length && (mask.data[0] == '\\' || mask.data[0] == '#' || mask.data[0] == '0'))
      Check(spec.length == mask.length);
    CheckFill(spec, ApplyMask(spec, value, mode));
  }
  StrRelease(mark);
  Check(StrMark() == mark);
  return 0;
}
