// Built-in functions on texts and lists, and the environment store access:
// FN#SLEN, FN#PARM, FN$CHNG, FN$CHRS, FN$MIDS, FN$PARM, FN$TRIM, ENVELOP$,
// EXP$, ENVRON$ and _$.
#include <cstdio>
#include <cstring>

#include "core/list.h"
#include "core/num.h"
#include "core/text.h"
#include "lang/builtins.h"
#include "lang/env.h"

namespace tl {

namespace {

DynString Lit(const char* z) { return StrFromZ(z); }
const DynString kEmpty = {const_cast<char*>(""), 0};

// The scaled number of a list field or range bound.
int64_t FieldNumber(DynString text) { return NumFromText(StrTrim(text, 3)); }

// Position of the first "low-high" field of list whose range holds value (a
// field without "-" is a range of one value); 0 when none.
uint16_t RangePosition(DynString list, int64_t value) {
  // Fields count from 1, which leaves 0 free for "not found". The first match wins where ranges
  // overlap: 4 in "1-5,3-9" gives 1.
  const uint16_t n = ListCount(list, ',');
  for (uint16_t i = 1; i <= n; ++i) {
    const DynString field = ListField(list, ',', i);
    const uint16_t parts = ListCount(field, '-');
    // A field with no parts is passed over but still holds its place in the numbering of the
    // fields after it.
    if (parts == 0) continue;
    const int64_t lo = FieldNumber(ListField(field, '-', 1));
    // The last part is the upper bound, so "7" has one part and serves as both bounds, and "1-5-9"
    // runs from 1 to 9.
    const int64_t hi = FieldNumber(ListField(field, '-', parts));
    if (lo <= value && value <= hi) return i;
  }
  return 0;
}

}  // namespace

Status BuiltinStringLength(const ExprCall& call, ExprValue* result) {
  DynString text;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &text)) return s;
  return BuiltinWhole(result, text.length);
}

// The arguments choose the result: the list alone gives its field count, and an item gives its
// position. A number as third argument gives the position of the range holding the item, and a
// text there is a second list, read at the item's position.
Status BuiltinListNumber(const ExprCall& call, ExprValue* result) {
  DynString list, item;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &list)) return s;
  if (call.count == 1) return BuiltinWhole(result, ListCount(list, ','));
  if (Status s = BuiltinArgValueText(call, 1, kEmpty, &item)) return s;
  if (call.count == 2) return BuiltinWhole(result, ListFind(list, item, ','));
  const ExprValue& source = call.values[2];
  if (source.type == kExprNumber) {
    const ExprValue& v = call.values[1];
    // RangePosition compares scaled numbers, so a numeric item is passed as it is and a text is
    // converted to the same scale.
    const int64_t value = v.type == kExprNumber ? v.number : NumFromText(item);
    return BuiltinWhole(result, RangePosition(list, value));
  }
  const uint16_t pos = ListFind(list, item, ',');
  const DynString text = source.type == kExprString ? source.text : kEmpty;
  // With list "A,B,C", item "B" and source "10,20,30" the position is 2 and the result 20. An item
  // that is not in the list gives 0, just as a field holding 0 does.
  return BuiltinNumber(result, pos ? FieldNumber(ListField(text, ',', pos)) : 0);
}

Status BuiltinChange(const ExprCall& call, ExprValue* result) {
  DynString text, key, other;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &text)) return s;
  if (Status s = BuiltinArgText(call, 1, kEmpty, &key)) return s;
  if (Status s = BuiltinArgText(call, 2, kEmpty, &other)) return s;
  // The key is tried as a command word first, so a key equal to one of these words is never taken
  // as a text to replace.
  switch (ListFind(Lit("UCASE,LCASE,CLEAN,FILTER"), key, ',')) {
    case 1:
      return BuiltinText(result, StrCase(text, 1));
    case 2:
      return BuiltinText(result, StrCase(text, 0));
    case 3:
      return BuiltinText(result, StrSqueeze(text, ' ', false));
    case 4: {
      // With three arguments, other names the characters to keep; a fourth makes it the first half
      // of a replacement table.
      if (call.count < 4) return BuiltinText(result, StrKeepChars(text, other));
      DynString table;
      if (Status s = BuiltinArgValueText(call, 3, kEmpty, &table)) return s;
      return BuiltinText(result, StrReplaceTable(text, other, table));
    }
    default:
      break;
  }
  bool plain = false;
  if (const ExprValue* v = BuiltinArg(call, 3)) {
    plain = v->type == kExprNumber ? BuiltinWholeOf(v->number) == 1
                                   : v->type == kExprString && StrCompare(v->text, Lit("1")) == 0;
  }
  return BuiltinText(result, StrReplace(text, key, other, plain));
}

Status BuiltinChars(const ExprCall& call, ExprValue* result) {
  int64_t count;
  if (Status s = BuiltinArgWhole(call, 1, 1, &count)) return s;
  const ExprValue& v = call.values[0];
  char code = 0;
  DynString unit = kEmpty;
  if (v.type == kExprNumber) {
    // Just the low eight bits count: 321 gives 65, the letter A. The unit points at this local, so
    // code has to outlive the StrRepeat call below.
    code = char(BuiltinWholeOf(v.number) & 0xFF);
    unit = StrMake(&code, 1);
  } else if (v.type == kExprString) {
    unit = v.text;
  }
  // Zero and negative counts must end here, before the count is cast to unsigned, where -1 would
  // become a huge number.
  if (count <= 0 || unit.length == 0) return BuiltinText(result, kEmpty);
  if (uint64_t(count) * unit.length > kStrMax) return STRINGTOOLONG;
  return BuiltinText(result, StrRepeat(unit, uint16_t(count)));
}

Status BuiltinMid(const ExprCall& call, ExprValue* result) {
  DynString text;
  int64_t start, length;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &text)) return s;
  if (Status s = BuiltinArgWhole(call, 1, 1, &start)) return s;
  if (Status s = BuiltinArgWhole(call, 2, -1, &length)) return s;
  const int64_t n = text.length;
  // Positions start at 1, and a negative start counts from the end: -3 in a text of 8 gives offset
  // 5, the last three characters. A start of 0 acts like 1.
  int64_t from = start >= 1 ? start - 1 : start < 0 ? n + start : 0;
  if (from < 0) from = 0;
  if (from >= n || length == 0) return BuiltinText(result, kEmpty);
  // The length is compared with what is left instead of being added first, so a huge length cannot
  // overflow. A negative one, the default, means up to the end.
  int64_t end = length < 0 || length > n - from ? n : from + length;
  return BuiltinText(result, StrMake(text.data + from, uint16_t(end - from)));
}

Status BuiltinListField(const ExprCall& call, ExprValue* result) {
  DynString list;
  int64_t n, sep;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &list)) return s;
  if (Status s = BuiltinArgWhole(call, 1, -1, &n)) return s;
  if (Status s = BuiltinArgWhole(call, 2, 44, &sep)) return s;
  // Checked before the cast to 16 bits, which would turn 65537 into field 1. The default of -1
  // also ends here, with an empty text.
  if (n <= 0 || n > 0xFFFF) return BuiltinText(result, kEmpty);
  return BuiltinText(result, ListField(list, char(sep & 0xFF), uint16_t(n)));
}

Status BuiltinTrim(const ExprCall& call, ExprValue* result) {
  DynString text, mode;
  if (Status s = BuiltinArgValueText(call, 0, kEmpty, &text)) return s;
  if (Status s = BuiltinArgText(call, 1, Lit("BOTHTRIM"), &mode)) return s;
  switch (ListFind(Lit("LEFTTRIM,RIGHTRIM,BOTHTRIM,FIT"), mode, ',')) {
    case 1:
      return BuiltinText(result, StrTrim(text, 1));
    case 2:
      return BuiltinText(result, StrTrim(text, 2));
    case 3:
      return BuiltinText(result, StrTrim(text, 3));
    case 4: {
      // Trimmed, then unquoted, or upper-cased when it was not quoted.
      const DynString t = StrTrim(text, 3);
      const DynString u = StrUnquote(t);
      // A changed length is the sign that quotes were removed: 'Abc' in quotes shrinks from 5 to 3
      // and keeps its case, while a bare Abc becomes ABC.
      return BuiltinText(result, u.length != t.length ? u : StrCase(t, 1));
    }
    default:
      return SINTAXERROR;
  }
}

Status BuiltinEnvelop(const ExprCall& call, ExprValue* result) {
  DynString text;
  int64_t code;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &text)) return s;
  if (Status s = BuiltinArgWhole(call, 1, '\'', &code)) return s;
  return BuiltinText(result, StrEnclose(text, char(code & 0xFF)));
}

Status BuiltinTemplate(const ExprCall& call, ExprValue* result) {
  DynString text;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &text)) return s;
  uint16_t pos = call.rest;
  DynString arg;
  char name[16];
  for (unsigned n = 1; ExprNextArgument(call.args, &pos, &arg); ++n) {
    // The closing underscore keeps "$1_" from matching the start of "$10_". Arguments are applied
    // in turn, so a "$2_" brought in by the first one is replaced by the second.
    const int k = std::snprintf(name, sizeof name, "$%u_", n);
    text = StrReplace(text, StrMake(name, uint16_t(k)), arg, true);
    // An error string carries its status in the length field.
    if (StrIsError(text)) return text.length;
  }
  return BuiltinText(result, text);
}

Status BuiltinEnviron(const ExprCall& call, ExprValue* result) {
  DynString name;
  int64_t item;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &name)) return s;
  if (Status s = BuiltinArgWhole(call, 1, 1, &item)) return s;
  if (item < 0 || item > 0xFFFF) return BuiltinText(result, kEmpty);
  const DynString text = EnvGet(kEnvSecSystem, uint16_t(item));
  // Items from 2 up are returned whole and the name is ignored; items 0 and 1 are searched for the
  // name.
  if (item >= 2) return BuiltinText(result, text);
  if (name.length == 0) return BuiltinText(result, kEmpty);
  return BuiltinText(result, KeyValueGet(text, name, kKvUnquote));
}

Status BuiltinStore(const ExprCall& call, ExprValue* result) {
  int64_t section, item;
  if (Status s = BuiltinArgWhole(call, 0, kEnvSecOutput, &section)) return s;
  if (Status s = BuiltinArgWhole(call, 1, 0, &item)) return s;
  if (section < 0 || section >= kEnvSections) return STROUTBOUND;
  const uint16_t sec = uint16_t(section);
  const bool stack = sec >= kEnvSecOutput;
  // A negative item is a number of entries to pop, which has a meaning for the stack sections
  // alone.
  if (item < 0 && !stack) return SINTAXERROR;
  if (item > 0xFFFF) return STROUTBOUND;
  if (call.count >= 3) {
    DynString value;
    if (Status s = BuiltinArgText(call, 2, kEmpty, &value)) return s;
    // A stack section ignores the item number here and appends the value at its end.
    const Status s = stack ? EnvPush(sec, value) : EnvSet(sec, uint16_t(item), value);
    if (s) return s;
  }
  // For stack sections every item from 0 up reads the top. In the queue sections that is the
  // oldest entry, so a push onto a queue already in use does not return the value just pushed.
  if (item >= 0) return BuiltinText(result, stack ? EnvTop(sec) : EnvGet(sec, uint16_t(item)));
  // Stops quietly once the section is empty, so -5 on three entries removes three without an
  // error. A value given in the same call has already been pushed and counts among them.
  for (int64_t i = 0; i < -item && EnvCount(sec) > 0; ++i) EnvPop(sec);
  return NullExpression;
}

}  // namespace tl
