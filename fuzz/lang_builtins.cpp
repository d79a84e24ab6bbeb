// MACRO$ and SORT$ through the evaluator on arbitrary input. The first byte
// picks the flags; the rest is used three ways: as a template or list held in
// a variable (MACRO$(T$;f), SORT$(T$;f)), as the elements of a sorted list
// built behind a handle, and, cut to 24 bytes, as a forged handle. The input
// is also evaluated as an expression of its own. After each input the area is
// back at its mark, every block's guard is intact, and the sorted lists made
// are freed again so the block table never fills.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/num.h"
#include "core/strarea.h"
#include "core/tables.h"
#include "lang/builtins.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace {

using namespace tl;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Start() {
  MemSetSizes(512, 64);
  if (MemInit() != 0 || VarsInit() != 0) return false;
  const uint16_t m = StrMark();
  VarSet(StrFromZ("A$"), StrFromZ(" abc "));
  VarSetInteger(StrFromZ("N"), 7);
  StrRelease(m);
  return true;
}

// Evaluates text; checks the area and leaves it at m.
void Eval(const char* text, uint16_t m) {
  const Status s = Evaluate(StrFromZ(text));
  if (s == kExprNumber || s == kExprString || s == NullExpression) {
    Check(StrMark() == m + 1);
  } else {
    Check(StrMark() == m);
  }
  StrRelease(m);
}

void FreeSortLists() {
  MemBlockEntry e;
  for (uint16_t h = 0; MemEntry(h, &e) == 0; ++h)
    if (e.block && e.owner == kOwnerSortList) MemFree(kOwnerSortList, e.block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size == 0) return 0;
  const uint16_t m = StrMark();
  const unsigned flags = data[0] | (size > 1 ? (data[1] & 1u) << 8 : 0u);
  const char* body = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1 > 60000 ? 60000 : size - 1;
  const DynString text = StrMake(body, uint16_t(n));

  if (VarSet(StrFromZ("T$"), text) == 0) {
    char expr[64];
    std::snprintf(expr, sizeof expr, "MACRO$(T$;%u;'X=1,A=b')", flags);
    Eval(expr, m);
    std::snprintf(expr, sizeof expr, "SORT$(T$;%u)", flags & 0xFF);
    Eval(expr, m);
  }

  // A sorted list of the input's pieces (cut at ",") behind a handle.
  char expr[96];
  std::snprintf(expr, sizeof expr, "H$=SORT$('NEW';%u;%u;%u)", 1 + data[0] % 9, data[0] % 5,
                flags & 3);
  Eval(expr, m);
  size_t at = 0;
  for (int k = 0; k < 64 && at < n; ++k) {
    size_t end = at;
    while (end < n && end - at < 12 && body[end] != ',') ++end;
    if (VarSet(StrFromZ("E$"), StrMake(body + at, uint16_t(end - at))) == 0)
      Eval("H$=SORT$('ADD';H$;E$)", m);
    at = end + 1;
  }
  for (const char* move : {"TOP", "NXT", "BOT", "PRV", "NEXT", "x"}) {
    std::snprintf(expr, sizeof expr, "H$=SORT$('MOVE';H$;'%s');G$=SORT$('GET';H$)", move);
    Eval(expr, m);
  }
  Eval("SORT$('KILL';H$)", m);

  // The input's first 24 bytes as a handle: refused or harmless, never a
  // reach into memory it does not describe.
  if (n >= kSortHandleSize && VarSet(StrFromZ("F$"), StrMake(body, kSortHandleSize)) == 0) {
    Eval("SORT$('GET';F$)", m);
    Eval("F$=SORT$('ADD';F$;'zz')", m);
    Eval("F$=SORT$('MOVE';F$;'BOT')", m);
  }

  // The input as an expression of its own.
  const Status s = EvaluateBytes(body, n);
  Check(s <= 1 || s == NullExpression ? StrMark() == m + 1 : StrMark() == m);
  StrRelease(m);

  FreeSortLists();
  SysIntSet(kSysPrecis, 2);
  SysIntSet(kSysAuxStat, 0);
  SysIntSet(kSysSqlStk, 0);
  ErrorRecord(2, 0, 0, 0);
  Check(MemCheckGuards() == 0);
  return 0;
}
