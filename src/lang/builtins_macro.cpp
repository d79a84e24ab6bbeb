// MACRO$: bracket templates. Each "[expr]" of a template is replaced, left to
// right, by the value of expr:
//   1. with kMacroNames, expr is first looked up as a name in the value list
//      (NAME=value pairs separated by ","), then by the installed lookup (the
//      application's names and the process environment); a value found is
//      used as it is;
//   2. otherwise, unless expr ends with "%" (a placeholder left for the file
//      name expansion, kept as written), expr is evaluated: a number gives its
//      text with up to _PRECIS decimals ("" for 0 with kMacroZeroEmpty), a
//      string itself, no value the empty text; a failure ends the expansion;
//   3. unless kMacroNoTrim the value is trimmed; kMacroSingle or kMacroDouble
//      enclose it in quotes.
// The scan goes on after the inserted text, or over it with kMacroRescan.
// Brackets inside quotes are left alone unless kMacroInQuotes; the quotes of
// expr itself are always respected when its "]" is looked for. "[$]" is left
// for the print documents.
//
// Invariant: the text being expanded is one string kept at the caller's mark,
// so the area holds it and at most one value besides, whatever the number of
// brackets; and at most kMacroMaxExpansions brackets are expanded.
#include <cstring>

#include "core/list.h"
#include "core/num.h"
#include "core/text.h"
#include "lang/builtins.h"

namespace tl {

namespace {

const DynString kEmpty = {const_cast<char*>(""), 0};
MacroNameLookup g_lookup = nullptr;

// The value of name in the list of NAME=value pairs.
bool ValueListFind(DynString values, DynString name, DynString* out) {
  const uint16_t n = ListCount(values, ',');
  for (uint16_t i = 1; i <= n; ++i) {
    const DynString field = ListField(values, ',', i);
    const uint16_t eq = StrFindChar(field, 0, '=', true);
    if (eq == kNotFound) continue;
    if (StrCompare(StrTrim(StrMake(field.data, eq), 3), name) != 0) continue;
    *out = StrMake(field.data + eq + 1, uint16_t(field.length - eq - 1));
    return true;
  }
  return false;
}

// The "]" closing the "[" at open, nested brackets counted and quotes inside
// skipped; kNotFound when there is none.
uint16_t CloseOf(DynString text, uint16_t open) {
  int depth = 0;
  for (uint32_t i = open; i < text.length; ++i) {
    const char c = text.data[i];
    if (c == '\'' || c == '"') {
      const void* q = std::memchr(text.data + i + 1, c, text.length - i - 1);
      if (!q) return kNotFound;
      i = uint32_t(static_cast<const char*>(q) - text.data);
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return uint16_t(i);
    }
  }
  return kNotFound;
}

// The value of one bracket's expression (a new string or a view), or an
// error string.
DynString ValueOf(DynString expr, uint16_t flags, DynString values) {
  DynString v;
  bool found = false;
  if (flags & kMacroNames) {
    found = ValueListFind(values, expr, &v);
    if (!found && g_lookup) found = g_lookup(expr, &v);
  }
  if (!found) {
    if (expr.length && expr.data[expr.length - 1] == '%') {
      v = expr;
    } else {
      ExprValue r;
      const Status s = EvaluateValue(expr, &r);
      if (s >= UserCanceled && s != NullExpression) return StrError(s);
      if (s == kExprNumber && r.number == 0 && (flags & kMacroZeroEmpty)) {
        v = kEmpty;
      } else {
        v = BuiltinValueText(r);
      }
    }
  }
  if (StrIsError(v)) return v;
  if (!(flags & kMacroNoTrim)) v = StrTrim(v, 3);
  if (flags & kMacroSingle) return StrEnclose(v, '\'');
  if (flags & kMacroDouble) return StrEnclose(v, '"');
  return v;
}

// text[0, from) + value + text[to, end), kept at mark.
DynString Splice(uint16_t mark, DynString text, uint16_t from, uint16_t to, DynString value) {
  const uint32_t total = uint32_t(from) + value.length + (text.length - to);
  if (total > kStrMax) {
    StrRelease(mark);
    return StrError(STRINGTOOLONG);
  }
  DynString out = StrAlloc(uint16_t(total));
  if (StrIsError(out)) {
    StrRelease(mark);
    return out;
  }
  std::memcpy(out.data, text.data, from);
  if (value.length) std::memcpy(out.data + from, value.data, value.length);
  std::memcpy(out.data + from + value.length, text.data + to, text.length - to);
  return StrKeep(mark, out);
}

}  // namespace

void MacroSetNameLookup(MacroNameLookup lookup) { g_lookup = lookup; }

DynString MacroExpand(DynString tmpl, uint16_t flags, DynString values) {
  if (StrIsError(tmpl)) return tmpl;
  if (StrIsError(values)) return values;
  const uint16_t mark = StrMark();
  DynString text = StrCopy(tmpl);
  const bool plain = flags & kMacroInQuotes;
  uint32_t expansions = 0;
  for (uint16_t pos = 0; !StrIsError(text) && pos < text.length;) {
    const uint16_t open = StrFindChar(text, pos, '[', plain);
    if (open == kNotFound) break;
    const uint16_t close = CloseOf(text, open);
    if (close == kNotFound) {
      StrRelease(mark);
      return StrError(LoopFailure);
    }
    const DynString expr = StrMake(text.data + open + 1, uint16_t(close - open - 1));
    if (expr.length == 1 && expr.data[0] == '$') {
      pos = uint16_t(close + 1);
      continue;
    }
    if (++expansions > kMacroMaxExpansions) {
      StrRelease(mark);
      return StrError(LoopFailure);
    }
    const DynString value = ValueOf(expr, flags, values);
    if (StrIsError(value)) {
      StrRelease(mark);
      return value;
    }
    const uint16_t length = value.length;
    text = Splice(mark, text, open, uint16_t(close + 1), value);
    pos = uint16_t((flags & kMacroRescan) ? open : open + length);
  }
  if (StrIsError(text)) return text;
  if (flags & kMacroBraces) {
    text = StrReplace(StrReplace(text, StrFromZ("\\{"), StrFromZ("["), true), StrFromZ("\\}"),
                      StrFromZ("]"), true);
    text = StrKeep(mark, text);
  }
  if ((flags & kMacroEvaluate) && !StrIsError(text)) {
    ExprValue r;
    const Status s = EvaluateValue(StrTrim(text, 3), &r);
    if (s >= UserCanceled && s != NullExpression) {
      StrRelease(mark);
      return StrError(s);
    }
    text = StrKeep(mark, BuiltinValueText(r));
  }
  return text;
}

Status BuiltinMacro(const ExprCall& call, ExprValue* result) {
  DynString tmpl, values;
  int64_t flags;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &tmpl)) return s;
  if (Status s = BuiltinArgWhole(call, 1, 0, &flags)) return s;
  if (Status s = BuiltinArgText(call, 2, kEmpty, &values)) return s;
  return BuiltinText(result, MacroExpand(tmpl, uint16_t(flags), values));
}

}  // namespace tl
