// ExpandName and the pure path helpers on arbitrary texts, with the items
// they read filled from the input too.
//
// Input: lines separated by LF. Line 1 is the text to expand; lines 2..8 go
// into items 0.1..0.7 and line 9 into item 0.11 (the database connection), so
// placeholder values may themselves hold placeholders, refer to each other or
// be huge. The result is a string or error string 146 or 145, never anything
// else; the helpers never leave strings behind.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/errors.h"
#include "app/paths.h"
#include "core/strarea.h"
#include "lang/env.h"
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
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + (size > 200000 ? 200000 : size);

  DynString lines[9] = {};
  for (int i = 0; i < 9; ++i) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = nl ? nl : end;
    size_t len = size_t(stop - p);
    lines[i] = StrMake(p, uint16_t(len > kStrMax ? kStrMax : len));
    p = nl ? nl + 1 : end;
  }
  const uint16_t items[8] = {1, 2, 3, 4, 5, 6, 7, 11};
  for (int i = 0; i < 8; ++i) EnvSet(kEnvSystem, items[i], lines[i + 1]);

  const uint16_t m = StrMark();
  DynString text = lines[0];
  DynString r = ExpandName(text);
  Check(!StrIsError(r) || r.length == STRINGTOOLONG || r.length == OUTOFMEMORY);
  StrRelease(m);

  for (int flags = 0; flags < 16; ++flags) PathPart(text, flags);
  PathResolve(lines[1], text);
  PathResolve(text, lines[1]);
  PathJoin(text, lines[1]);
  for (int n = -1; n <= 6; ++n) PathLanguage(text, n);
  for (uint16_t k = 0; k <= 8; ++k) AppPath(k);
  StrRelease(m);
  Check(StrMark() == m);

  for (int i = 0; i < 8; ++i) EnvSet(kEnvSystem, items[i], StrMake("", 0));
  ErrorClear();
  return 0;
}
