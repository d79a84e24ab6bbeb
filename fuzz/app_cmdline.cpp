// The command-line normaliser and the option lookup on arbitrary lines. The
// normalised line is never longer than the input and never starts or ends
// with a blank or a tab; storing it and reading every option, the trace flags
// and the program folder never fail in any other way than by a status.
#include <cstddef>
#include <cstdint>

#include "app/cmdline.h"
#include "app/errors.h"
#include "app/paths.h"
#include "core/strarea.h"
#include "lang/var.h"

namespace {

bool Start() {
  tl::MemSetSizes(512, 0xFFFF);
  return tl::MemInit() == 0 && tl::VarsInit() == 0;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  if (size == 0) data = reinterpret_cast<const uint8_t*>("");
  using namespace tl;
  const uint16_t m = StrMark();
  const uint16_t n = uint16_t(size > kStrMax ? kStrMax : size);
  DynString line = StrMake(data, n);

  DynString norm = NormaliseCommandLine(line);
  if (!StrIsError(norm)) {
    Check(norm.length <= n);
    if (norm.length) {
      const char first = norm.data[0], last = norm.data[norm.length - 1];
      Check(first != ' ' && first != '\t' && last != ' ' && last != '\t');
    }
  }

  const Status s = StoreCommandLine(line);
  Check(s == 0 || s == BADCOMMANDLINE || s >= kFirstError);
  if (s == 0) {
    for (uint16_t k = 0; k <= 20; ++k) {
      DynString v = CmdOption(k);
      Check(!StrIsError(v) || v.length >= kFirstError);
    }
    CmdOptionIn(kOptMode, StrFromZ("ADMIN,PRNTOFILE"));
    CmdTraceFlags();
    AppPath(APPPATH_RUNPATH);
  }
  ErrorClear();
  StrRelease(m);
  Check(StrMark() == m);
  return 0;
}
