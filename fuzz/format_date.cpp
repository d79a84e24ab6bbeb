// libFuzzer target: ParseDate of arbitrary typed text, then FormatDate of the
// result in every style. Input: an options byte (language, the option that
// keeps empty dates empty, the two-digit year pivot), then the text. Checks
// that a date read back is 8 digits or empty (or the text itself when it has
// no separator), that every valid stored date shows in style 2 and reads back
// unchanged, and that every temporary is released.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/strarea.h"
#include "core/tables.h"
#include "format/date.h"
#include "lang/env.h"
#include "lang/var.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool SameText(tl::DynString a, tl::DynString b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tl::MemSetSizes(512, 0xFFFF);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tl;
  if (size < 1 || size > 4096) return 0;
  const uint8_t opts = data[0];
  DynString text = StrMake(data + 1, uint16_t(size - 1));
  EnvSet(kEnvSecSystem, kEnvItemLang, opts & 1 ? StrMake("ES", 2) : StrMake("EN", 2));
  SysIntFlag(kSysAuxStat, 64, (opts & 2) != 0);
  SysIntSet(kSysBkYear, int16_t((opts >> 2) * 3));

  uint16_t mark = StrMark();
  DynString r = ParseDate(text);
  Check(!StrIsError(r));
  Check(r.length == 0 || r.length == 8 || SameText(r, text));
  for (int style = -1; style <= 5; ++style) Check(!StrIsError(FormatDate(r, style)));
  DynString stored = FormatDate(r, 0);
  if (r.length == 8 && stored.length) {
    DynString shown = FormatDate(stored, 2);
    Check(shown.length == 10);
    Check(SameText(ParseDate(shown), stored));
  }
  StrRelease(mark);
  Check(StrMark() == mark);
  return 0;
}
