// The expression evaluator on arbitrary expression texts, with a few
// variables, an array, a field provider, an application hook and an
// application function (which evaluates its first argument again, so nested
// evaluations are reached). After each input: the area is back at its mark
// (plus the one result Evaluate leaves), a number result is 8 bytes, and the
// guard bytes of every block are intact.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/num.h"
#include "core/strarea.h"
#include "core/tables.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace {

using namespace tl;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

DynString Field(uint16_t mode, DynString ref, DynString, char* type) {
  if (mode == kFieldWrite) return StrMake("", 0);
  if (ref.length && ref.data[0] == 'X') return StrError(FILEOUTBOUND);
  *type = ref.length && ref.data[0] == 'P' ? '2' : 'A';
  return StrCopy(StrFromZ(*type == '2' ? "  12.50" : "Widget  "));
}

DynString App(DynString name, DynString args) {
  if (name.length > 1 && name.data[1] == 'N') return StrError(kNothing);
  return StrCopy(args);
}

Status Nested(const ExprCall& call, ExprValue* result) {
  if (call.count == 0) return NullExpression;
  if (call.values[0].type != kExprString) {
    *result = call.values[0];
    return 0;
  }
  return EvaluateValue(call.values[0].text, result) >= kFirstError ? SINTAXERROR : 0;
}

bool Start() {
  MemSetSizes(512, 32);  // few blocks: arrays made by the inputs stay bounded
  if (MemInit() != 0 || VarsInit() != 0) return false;
  VarSet(StrFromZ("A$"), StrFromZ("abc"));
  VarSetInteger(StrFromZ("N"), 7);
  VarSetInteger(StrFromZ("P#"), 3);
  const uint16_t m = StrMark();
  EvaluateStatement(StrFromZ("V#(3;2)"));
  std::string_view base(kExprFunctionNames);
  char list[sizeof kExprFunctionNames + 8];
  std::memcpy(list, kExprFunctionNames, sizeof kExprFunctionNames);
  for (char& c : list)
    if (c == ',') c = '\0';
  std::memcpy(list + base.size(), "\0EV$", 4);
  EnvSet(kEnvSecSystem, kEnvItemFuncList, StrMake(list, uint16_t(base.size() + 4)));
  ExprAppFunctionSet(kExprFirstAppFunction, &Nested);
  HookSetFn(&Field, kHookFieldAccess);
  HookSetFn(&App, kHookAppFunction);
  StrRelease(m);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  if (size == 0) data = reinterpret_cast<const uint8_t*>("");
  const uint16_t m = StrMark();
  const DynString text = StrMake(data, uint16_t(size > kStrMax ? kStrMax : size));

  const Status s = EvaluateBytes(reinterpret_cast<const char*>(data), size);
  if (s == kExprNumber || s == kExprString || s == NullExpression) {
    Check(StrMark() == m + 1);
    if (s == kExprNumber) Check(StrNewest().length == kNumStringLength);
  } else {
    Check(StrMark() == m);
  }
  StrRelease(m);

  const DynString t = EvaluateText(text);
  Check(StrIsError(t) ? StrMark() == m : StrMark() <= m + 1);
  StrRelease(m);
  EvaluateCondition(text);
  Check(StrMark() == m);

  // Inputs may change the switches; the next input starts from the defaults.
  SysIntSet(kSysPrecis, 2);
  SysIntSet(kSysAuxStat, 0);
  ErrorRecord(2, 0, 0, 0);
  Check(MemCheckGuards() == 0);
  return 0;
}
