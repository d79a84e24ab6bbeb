// Fuzz target: definition strings ("'Name:':'A35':NOM$ /FD$=..."). Each input
// is compiled as a pop-up screen without a window; the field records must
// lie inside the buffer, the parameter items inside the compiled parameter
// text, the parameter text must be on stack 31 while the screen exists, and
// nothing may be left in the string area.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/strarea.h"
#include "lang/env.h"
#include "lang/var.h"
#include "screens/screen.h"

namespace {

void Check(bool cond) {
  if (!cond) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    tl::MemSetSizes(512, 64);
    if (tl::MemInit() != 0 || tl::VarsInit() != 0) std::abort();
    return true;
  }();
  (void)started;
  if (size > 8000) return 0;
  const uint16_t mark = tl::StrMark();
  const uint16_t stack = tl::EnvCount(tl::kEnvSecAux);
  uint16_t n = 0;
  tl::DynString def = tl::StrMake(reinterpret_cast<const char*>(data), uint16_t(size));
  if (tl::AcceptWinSelect(def, 0, &n) == 0) {
    const tl::Screen* s = tl::ScreenGet(n);
    Check(s != nullptr);
    Check(s->definition.size() == s->field_count);
    uint32_t end = 0;
    for (const tl::ScreenField& f : s->fields) {
      Check(f.offset == end && f.width >= 1 && f.width <= tl::kFieldWidthMax);
      end += f.width;
      for (const tl::ParamSpan& p : f.params)
        Check(p.length == 0 || uint32_t(p.offset) + p.length <= s->params.size());
    }
    Check(end == s->buffer_length);
    Check(tl::EnvCount(tl::kEnvSecAux) == stack + 1);
    tl::EnvPop(tl::kEnvSecAux);
    Check(tl::ScreenFree(n) == 0);
  }
  Check(tl::ScreenCount() == 0);
  Check(tl::StrMark() == mark);
  return 0;
}
