// Built-in functions that evaluate raw argument texts or keep state between
// calls: CHK#, CHK$, FN#ACUM, SQLCHILD, FN$FLDS (variables) and the
// accumulators _#.
//
// Invariants:
//   1. Every loop of FN#ACUM, nested ones included, draws on one budget of
//      kAccumMaxRounds rounds per outermost call, so no text can make the
//      evaluator run without end.
//   2. SQLCHILD puts _CURROW, _IER and _SQLSTK back on every path.
#include <algorithm>
#include <cstring>

#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/builtins.h"
#include "lang/var.h"

namespace tl {

namespace {

const DynString kEmpty = {const_cast<char*>(""), 0};

// Rounds of all FN#ACUM loops within one outermost call.
constexpr uint32_t kAccumMaxRounds = 250000;
int g_accum_depth = 0;
uint32_t g_accum_rounds = 0;

// Deepest nesting of SQLCHILD.
constexpr int16_t kSqlMaxDepth = 7;

// The text without the parentheses that enclose all of it.
DynString Unwrap(DynString text) {
  while (text.length >= 2 && text.data[0] == '(') {
    const DynString inner = StrBetween(text, '(', false);
    if (inner.data != text.data + 1 || inner.length != text.length - 2) break;
    text = inner;
  }
  return text;
}

// CHK# and CHK$: the condition chooses which raw argument is evaluated.
Status Choose(const ExprCall& call, ExprValue* result, bool text) {
  int64_t condition;
  if (Status s = BuiltinArgWhole(call, 0, 0, &condition)) return s;
  uint16_t pos = call.rest;
  DynString arg = kEmpty;
  bool have = ExprNextArgument(call.args, &pos, &arg);
  if (condition == 0) {
    arg = kEmpty;
    have = ExprNextArgument(call.args, &pos, &arg);
  }
  if (!have || arg.length == 0) return text ? BuiltinText(result, kEmpty) : BuiltinWhole(result, 0);
  const Status s = EvaluateValue(arg, result);
  if (s >= UserCanceled) return s;
  if ((s == kExprString) != text) return TypeWarning;
  return 0;
}

// Adds the value of term to *sum (a text is read as a number).
Status AddTerm(DynString term, int64_t* sum) {
  const uint16_t mark = StrMark();
  ExprValue v;
  const Status s = EvaluateValue(term, &v);
  if (s == kExprNumber) *sum = NumAdd(*sum, v.number);
  if (s == kExprString) *sum = NumAdd(*sum, NumFromText(v.text));
  StrRelease(mark);
  return s >= UserCanceled && s != NullExpression ? s : 0;
}

bool TakeRound() { return ++g_accum_rounds <= kAccumMaxRounds; }

// The counting loop: I=start, then term while I is not above the limit.
Status CountingLoop(const DynString* a, int64_t* sum) {
  const uint16_t mark = StrMark();
  ExprValue v;
  Status s = EvaluateValue(a[3], &v);
  StrRelease(mark);
  if (s >= UserCanceled) return s;
  if (s != kExprNumber) return TypeMismatch;
  const int64_t limit = BuiltinWholeOf(v.number);
  if (VarKind(a[0]) != VarKindCode::Integer) return ExprFail(SINTAXERROR, a[0]);
  DynString start = StrConcat(StrConcat(a[0], StrMake("=", 1)), a[2]);
  s = StrIsError(start) ? start.length : EvaluateStatement(start);
  StrRelease(mark);
  if (s) return s;
  for (;;) {
    if (Status c = VarGet(a[0])) return c;
    const int64_t i = BuiltinWholeOf(NumNewest());
    StrRelease(mark);
    if (i > limit) return 0;
    if (!TakeRound()) return ExprFail(LoopFailure, a[0]);
    if (Status c = AddTerm(a[1], sum)) return c;
    if (i >= INT16_MAX) return 0;  // one more would wrap the 16-bit variable
    if (Status c = VarSetInteger(a[0], i + 1)) return c;
  }
}

// The conditional loop: term while the condition (then the repeat
// condition) holds.
Status ConditionalLoop(const DynString* a, uint16_t n, int64_t* sum) {
  const DynString repeat = n >= 3 && a[2].length ? a[2] : a[0];
  Status s = EvaluateCondition(a[0]);
  while (s == 1) {
    if (!TakeRound()) return ExprFail(LoopFailure, a[0]);
    if (Status c = AddTerm(a[1], sum)) return c;
    s = EvaluateCondition(repeat);
  }
  return s >= UserCanceled ? s : 0;
}

// The accumulators' array and the index an argument names: a number n, or a
// name of the list in _ACUMX$ (position - 1). false for a name not listed.
const DynString kAccumArray = {const_cast<char*>("_#("), 3};

Status AccumIndex(const ExprValue& v, bool* listed, int64_t* n) {
  *listed = true;
  if (v.type == kExprNumber) {
    *n = BuiltinWholeOf(v.number);
    return 0;
  }
  const uint16_t mark = StrMark();
  if (Status s = VarGet(StrFromZ("_ACUMX$"))) return s;
  const uint16_t pos = ListFind(StrNewest(), v.type == kExprString ? v.text : kEmpty, ',');
  StrRelease(mark);
  *listed = pos != 0;
  *n = int64_t(pos) - 1;
  return 0;
}

// Zeroes elements [from, to) of the accumulators (to 0: up to the last).
Status AccumClear(int64_t to, int64_t from) {
  ArrayInfo a;
  if (ArrayFind(kAccumArray, &a) != 0 || a.kind != VarKindCode::Number || a.element_size != 8)
    return 0;
  if (to <= 0 || to > int64_t(a.elements)) to = a.elements;
  if (from < 0) from = 0;
  if (from < to) std::memset(a.block + from * 8, 0, size_t(to - from) * 8);
  return 0;
}

}  // namespace

Status BuiltinChooseNumber(const ExprCall& call, ExprValue* result) {
  return Choose(call, result, false);
}

Status BuiltinChooseText(const ExprCall& call, ExprValue* result) {
  return Choose(call, result, true);
}

Status BuiltinAccumulate(const ExprCall& call, ExprValue* result) {
  DynString a[4] = {kEmpty, kEmpty, kEmpty, kEmpty};
  uint16_t n = 0, pos = call.rest;
  while (n < 4 && ExprNextArgument(call.args, &pos, &a[n])) {
    a[n] = Unwrap(a[n]);
    ++n;
  }
  if (n < 2) return SINTAXERROR;
  if (g_accum_depth++ == 0) g_accum_rounds = 0;
  int64_t sum = 0;
  const Status s = n == 4 ? CountingLoop(a, &sum) : ConditionalLoop(a, n, &sum);
  --g_accum_depth;
  return s ? s : BuiltinNumber(result, sum);
}

Status BuiltinSqlChild(const ExprCall& call, ExprValue* result) {
  const int16_t depth = SysInt(kSysSqlStk);
  if (depth >= kSqlMaxDepth) return STROUTBOUND;
  const int16_t row = SysInt(kSysCurRow), ier = SysInt(kSysIer);
  SysIntSet(kSysSqlStk, int16_t(depth + 1));
  SysIntSet(kSysCurRow, 0);
  Status s = 0;
  uint16_t pos = call.rest;
  DynString arg;
  while (s == 0 && ExprNextArgument(call.args, &pos, &arg)) {
    const uint16_t mark = StrMark();
    ExprValue v;
    const Status e = EvaluateValue(arg, &v);
    StrRelease(mark);
    if (e >= UserCanceled && e != NullExpression) s = e;
  }
  SysIntSet(kSysCurRow, row);
  SysIntSet(kSysIer, ier);
  SysIntSet(kSysSqlStk, depth);
  return s ? s : BuiltinWhole(result, 0);
}

Status BuiltinFieldText(const ExprCall& call, ExprValue* result) {
  uint16_t pos = call.rest;
  DynString ref;
  if (!ExprNextArgument(call.args, &pos, &ref)) return SINTAXERROR;
  const bool marked =
      std::memchr(ref.data, '$', ref.length) || std::memchr(ref.data, '#', ref.length);
  if (!marked && std::memchr(ref.data, '{', ref.length)) return ExprFail(FEATUREREMOVED, call.name);
  ExprValue v;
  const Status s = EvaluateValue(ref, &v);
  if (s >= UserCanceled && s != NullExpression) return s;
  return BuiltinText(result, BuiltinValueText(v));
}

Status BuiltinAccumulator(const ExprCall& call, ExprValue* result) {
  const ExprValue& first = call.values[0];
  int64_t second, third;
  if (Status s = BuiltinArgWhole(call, 1, 0, &second)) return s;
  if (Status s = BuiltinArgWhole(call, 2, 0, &third)) return s;
  int64_t n = 0;
  if (first.type == kExprString) {
    switch (ListFind(StrFromZ("CLS,DIM"), first.text, ',')) {
      case 1:
        if (Status s = AccumClear(second, third)) return s;
        return BuiltinWhole(result, 0);
      case 2: {
        // DIM: elements 0 to the second argument exist afterwards; an
        // accumulator array made smaller before grows.
        n = 0;
        ArrayInfo a;
        if (second >= 0 && ArrayFind(kAccumArray, &a) == 0 && second >= int64_t(a.elements))
          if (Status s = ArrayGrow(kAccumArray, uint32_t(std::min<int64_t>(second, 0xFFFF) + 1)))
            return s;
        break;
      }
      default: {
        bool listed;
        if (Status s = AccumIndex(first, &listed, &n)) return s;
        if (!listed) return BuiltinWhole(result, 0);
        break;
      }
    }
  } else if (first.type == kExprNumber) {
    n = BuiltinWholeOf(first.number);
  }
  const int64_t index = NumScaleUp(NumAdd(n, second), NumPrecision());
  const uint16_t mark = StrMark();
  if (Status s = ArrayGet(kAccumArray, &index, 1, kEmpty)) return s;
  const int64_t value = NumNewest();
  StrRelease(mark);
  return BuiltinNumber(result, value);
}

Status BuiltinAccumulatorSet(const ExprCall& call, const ExprValue& value) {
  if (call.count < 1 || call.count > 2) return SINTAXERROR;
  if (value.type != kExprNumber) return TypeMismatch;
  const ExprValue& first = call.values[0];
  if (first.type == kExprString && ListFind(StrFromZ("CLS,DIM"), first.text, ','))
    return SINTAXERROR;
  bool listed;
  int64_t n, offset;
  if (Status s = AccumIndex(first, &listed, &n)) return s;
  if (!listed) return SINTAXERROR;
  if (Status s = BuiltinArgWhole(call, 1, 0, &offset)) return s;
  const int64_t index = NumScaleUp(NumAdd(n, offset), NumPrecision());
  char bytes[kNumStringLength];
  std::memcpy(bytes, &value.number, sizeof bytes);
  return ArraySet(kAccumArray, &index, 1, StrMake(bytes, sizeof bytes));
}

}  // namespace tl
