// Reading the arguments of built-in functions and giving their results (see
// builtins.h for the rules shared by every function).
#include <climits>

#include "core/num.h"
#include "lang/builtins.h"

namespace tl {

Status BuiltinArgText(const ExprCall& call, uint16_t i, DynString def, DynString* out) {
  const ExprValue* v = BuiltinArg(call, i);
  if (!v) {
    *out = def;
    return 0;
  }
  // A present argument without a value passes this test and becomes empty text below, so def
  // serves only an absent one.
  if (v->type == kExprNumber) return TypeMismatch;
  *out = v->type == kExprString ? v->text : StrMake("", 0);
  return 0;
}

Status BuiltinArgValueText(const ExprCall& call, uint16_t i, DynString def, DynString* out) {
  const ExprValue* v = BuiltinArg(call, i);
  if (!v) {
    *out = def;
    return 0;
  }
  *out = BuiltinValueText(*v);
  // An error string carries its code in the length field, so that length becomes the status.
  return StrIsError(*out) ? out->length : 0;
}

Status BuiltinArgWhole(const ExprCall& call, uint16_t i, int64_t def, int64_t* out) {
  const ExprValue* v = BuiltinArg(call, i);
  if (!v || v->type == NullExpression) {
    *out = def;
    return 0;
  }
  if (v->type != kExprNumber) return TypeMismatch;
  *out = BuiltinWholeOf(v->number);
  return 0;
}

// With a precision of 2 the divisor is 100, so 250 gives 3 and -250 gives -3.
int64_t BuiltinWholeOf(int64_t scaled) { return NumDivRound(scaled, NumPow10(NumPrecision())); }

Status BuiltinText(ExprValue* result, DynString text) {
  // Checked before *result is written, so a failed text leaves the caller's value as it was.
  if (Status c = StrCheck(text)) return c == kNothing ? BADINPUTDATA : c;
  *result = ExprValue{text, 0, kExprString};
  return 0;
}

Status BuiltinNumber(ExprValue* result, int64_t scaled) {
  *result = ExprValue{StrMake("", 0), scaled, kExprNumber};
  return 0;
}

Status BuiltinWhole(ExprValue* result, int64_t whole) {
  // With a precision of 2, 7 is stored as 700, which BuiltinWholeOf turns back into 7.
  return BuiltinNumber(result, NumScaleUp(whole, NumPrecision()));
}

DynString BuiltinValueText(const ExprValue& value) {
  if (value.type == kExprNumber) return NumToText(value.number, NumPrecision());
  // Shares the value's bytes instead of copying them, so the result is valid only as long as they
  // are.
  if (value.type == kExprString) return value.text;
  return StrMake("", 0);
}

}  // namespace tl
