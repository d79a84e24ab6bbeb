// The expression evaluator: preparation of the text, the term scanner,
// operands, precedence climbing, operators, assignment, calls and the public
// evaluation entry points.
//
// Invariants:
//   1. The text being evaluated is a private copy in the string area, made on
//      entry with the blanks removed and the macros expanded; operands that
//      are literals are views into it. Values stored in the environment store
//      may therefore move while an expression runs.
//   2. A value's `base` is the mark taken just before the value was made:
//      every string it needs lies at or above that mark or outside the area,
//      so the area is released to it as soon as the value is consumed. This
//      keeps the area to a few strings per nesting level however long the
//      expression is.
//   3. g_depth counts the groups, calls and nested operator levels of all the
//      evaluations in progress (functions evaluate nested texts); it never
//      exceeds kExprMaxDepth, so a deep text fails instead of overflowing the
//      stack.
//   4. The detail text of a failure is written once per outermost evaluation,
//      by the innermost level that fails; outer levels only pass the code on.
#include "lang/expr.h"

#include <climits>
#include <cstring>

#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/env.h"
#include "lang/var.h"

namespace tl {

namespace {

// ---- Operators and characters ------------------------------------------------

// ORDER OP: operator numbers, by position in
// "*,/,!,%,\xF7,+,-,=,>,<,==,>=,<=,<>,&,|,@,&&,||,@@".
enum Op : uint8_t {
  kOpNone = 0,
  kOpMul,
  kOpDiv,
  kOpRound,
  kOpPercent,
  kOpLessPercent,
  kOpAdd,
  kOpSub,
  kOpAssign,
  kOpGt,
  kOpLt,
  kOpEq,
  kOpGe,
  kOpLe,
  kOpNe,
  kOpBitAnd,
  kOpBitOr,
  kOpAt,
  kOpAnd,
  kOpOr,
  kOpDisjoint,
};
// ORDER OP: precedence of each operator number.
constexpr uint8_t kPrec[] = {0, 4, 4, 4, 4, 4, 3, 3, 0, 2, 2, 2, 2, 2, 2, 1, 5, 1, 1, 1, 1};
static_assert(sizeof kPrec == kOpDisjoint + 1);

constexpr uint8_t kClassOp = 1;      // an operator character
constexpr uint8_t kClassQuote = 2;   // opens a quoted section
constexpr uint8_t kClassSecond = 4;  // may be the second character of a pair

struct CharClasses {
  uint8_t c[256];
};
constexpr CharClasses MakeClasses() {
  CharClasses t{};
  for (const char* p = "*/!%\xF7+-(;,:)=><&@|"; *p; ++p) t.c[uint8_t(*p)] |= kClassOp;
  for (const char* p = "=><&@|"; *p; ++p) t.c[uint8_t(*p)] |= kClassSecond;
  t.c[uint8_t('\'')] |= kClassQuote;
  t.c[uint8_t('"')] |= kClassQuote;
  return t;
}
constexpr CharClasses kClass = MakeClasses();

inline uint8_t ClassOf(char c) { return kClass.c[uint8_t(c)]; }
inline bool IsOpChar(char c) { return ClassOf(c) & kClassOp; }

uint8_t OpSingle(char c) {
  switch (c) {
    case '*':
      return kOpMul;
    case '/':
      return kOpDiv;
    case '!':
      return kOpRound;
    case '%':
      return kOpPercent;
    case '\xF7':
      return kOpLessPercent;
    case '+':
      return kOpAdd;
    case '-':
      return kOpSub;
    case '=':
      return kOpAssign;
    case '>':
      return kOpGt;
    case '<':
      return kOpLt;
    case '&':
      return kOpBitAnd;
    case '|':
      return kOpBitOr;
    case '@':
      return kOpAt;
    default:
      return kOpNone;
  }
}

uint8_t OpPair(char a, char b) {
  switch (a) {
    case '=':
      return b == '=' ? kOpEq : kOpNone;
    case '>':
      return b == '=' ? kOpGe : kOpNone;
    case '<':
      return b == '=' ? kOpLe : b == '>' ? kOpNe : kOpNone;
    case '&':
      return b == '&' ? kOpAnd : kOpNone;
    case '|':
      return b == '|' ? kOpOr : kOpNone;
    case '@':
      return b == '@' ? kOpDisjoint : kOpNone;
    default:
      return kOpNone;
  }
}

// ---- Named constants ---------------------------------------------------------

struct NamedConstant {
  const char* name;
  int16_t value;
};
// ".name" operands that stand for fixed numbers.
constexpr NamedConstant kConstants[] = {
    {"envron", 0},     {"lang", 0},       {"cmdline", 1}, {"apname", 2},    {"apdesc", 3},
    {"langmodule", 4}, {"docpath", 5},    {"docroot", 5}, {"helppath", 7},  {"funclist", 8},
    {"butlabels", 9},  {"maskparms", 10}, {"datem", 100}, {"datey", 10000}, {"envvar", 9},
    {"maincond", 1},   {"pdfhead", 3},    {"dialog", 7},  {"aux", 31},      {"scrbuf", 32},
    {"fsel", 33},      {"wret", 34},      {"fnparm", 35}, {"usrfil", 36},   {"fileln", 37},
    {"usrfif", 38},    {"top", 36},       {"next", 16},   {"previous", 20}, {"bottom", 32},
    {"noprint", 8192}, {"iscgi", 16384},
};

// ---- Macros --------------------------------------------------------------------

struct Macro {
  const char* name;    // with its "("
  const char* before;  // replaces the name
  const char* after;   // replaces the closing ")"
};
// Expanded in this order: the numeric form first.
constexpr Macro kMacros[] = {
    {"_ACCEPT#(", "FN#VALN(FN$TRIM(FN$PARM(_$(.envvar;.dialog);", ");'FIT'))"},
    {"_ACCEPT$(", "FN$TRIM(FN$PARM(_$(.envvar;.dialog);", ");'FIT')"},
};
constexpr uint32_t kMacroNameLength = 9;

// ---- State ---------------------------------------------------------------------

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint8_t kNum = 0;
constexpr uint8_t kStr = 1;
constexpr uint8_t kNull = 2;

int g_depth = 0;
bool g_detail_set = false;
ExprBuiltinFn g_app_functions[kExprLastAppFunction - kExprFirstAppFunction + 1] = {};

struct DepthGuard {
  bool ok;
  DepthGuard() : ok(++g_depth <= kExprMaxDepth) {}
  ~DepthGuard() { --g_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// The prepared text of one evaluation.
struct Eval {
  const char* text;
  uint32_t length;
};

// One term: an operand and the operator after it.
struct Term {
  uint32_t start;  // first character of the operand
  uint32_t end;    // the operator (or the limit): the operand is [start, end)
  uint32_t paren;  // "(" of a call or a group, kNone otherwise
  uint32_t close;  // its ")"
  uint32_t next;   // where the next term begins
  uint32_t limit;  // end of the text the term belongs to
  uint8_t op;      // operator number; kOpNone ends the expression
  bool more;       // a separator: another expression begins at next
};

struct Val {
  int64_t num;
  DynString text;
  uint16_t base;  // the mark before the value was made (invariant 2)
  uint8_t type;   // kNum, kStr or kNull
  bool empty;     // an empty operand: binds to the operator after it
  bool numfield;  // a field reference of a numeric type
};

DynString EmptyText() { return StrMake("", 0); }

void SetNumber(Val* v, int64_t n) {
  v->type = kNum;
  v->num = n;
  v->text = EmptyText();
  v->empty = false;
  v->numfield = false;
}

bool Saturated(int64_t v) { return v == INT64_MAX || v == INT64_MIN; }

// ---- Failures ------------------------------------------------------------------

// Records code at ExpExec and, for errors, sets the detail text (invariant 4).
Status FailDetail(Status code, DynString detail) {
  ErrorRecord(1, ModExpExec, code, code);
  if (code >= kFirstError && !g_detail_set) {
    g_detail_set = true;
    if (StrCheck(detail)) detail = EmptyText();
    if (detail.length > kExprDetailMax) detail.length = kExprDetailMax;
    EnvSet(kEnvSecDialog, kEnvItemErrorDetail, detail);
  }
  return code;
}

// Failure whose detail is the text from position `from` to the end.
Status Fail(const Eval& e, Status code, uint32_t from) {
  if (from > e.length) from = e.length;
  return FailDetail(code, StrMake(e.text + from, uint16_t(e.length - from)));
}

// ---- Scanning ------------------------------------------------------------------

// Position just after the quoted section opened at i (limit when unclosed).
inline uint32_t SkipQuote(const char* s, uint32_t i, uint32_t limit) {
  const void* q = std::memchr(s + i + 1, s[i], limit - i - 1);
  return q ? uint32_t(static_cast<const char*>(q) - s) + 1 : limit;
}

// The ")" matching the "(" at open, outside quotes; kNone when there is none.
uint32_t MatchParen(const char* s, uint32_t open, uint32_t limit) {
  uint32_t depth = 0;
  for (uint32_t i = open; i < limit;) {
    const char c = s[i];
    if (ClassOf(c) & kClassQuote) {
      i = SkipQuote(s, i, limit);
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i;
    }
    ++i;
  }
  return kNone;
}

// Cuts the term that begins at pos. 0, 129 (no matching ")") or 147 (text
// after a call's or group's ")" that is not an operator).
Status Scan(const char* s, uint32_t pos, uint32_t limit, Term* t) {
  t->start = pos;
  t->paren = kNone;
  t->close = kNone;
  t->limit = limit;
  t->op = kOpNone;
  t->more = false;
  uint32_t i = pos;
  while (i < limit) {
    const uint8_t cl = ClassOf(s[i]);
    if (!cl) {
      ++i;
      continue;
    }
    if (cl & kClassQuote) {
      i = SkipQuote(s, i, limit);
      continue;
    }
    const char c = s[i];
    if (c == '(') {
      if (t->paren != kNone) return SINTAXERROR;  // "F(1)(2)"
      const uint32_t close = MatchParen(s, i, limit);
      if (close == kNone) return LoopFailure;
      t->paren = i;
      t->close = close;
      i = close + 1;
      continue;
    }
    if (t->paren != kNone && i != t->close + 1) return SINTAXERROR;  // "(A)B"
    t->end = i;
    if (c == ';' || c == ',') {
      t->more = true;
      t->next = i + 1;
      return 0;
    }
    if (i + 1 < limit && (ClassOf(s[i + 1]) & kClassSecond)) {
      t->op = OpPair(c, s[i + 1]);
      t->next = i + 2;
    } else {
      t->op = OpSingle(c);
      t->next = i + 1;
    }
    // An operator character without an operator of its own separates.
    if (t->op == kOpNone) t->more = true;
    return 0;
  }
  if (t->paren != kNone && limit != t->close + 1) return SINTAXERROR;
  t->end = limit;
  t->next = limit;
  return 0;
}

// ---- Preparation ---------------------------------------------------------------

// First position at or after from where name occurs outside quotes, or kNone.
uint32_t FindOutsideQuotes(const char* s, uint32_t length, uint32_t from, const char* name,
                           uint32_t n) {
  for (uint32_t i = from; i + n <= length;) {
    if (ClassOf(s[i]) & kClassQuote) {
      i = SkipQuote(s, i, length);
      continue;
    }
    if (s[i] == name[0] && std::memcmp(s + i, name, n) == 0) return i;
    ++i;
  }
  return kNone;
}

// Replaces every macro call by its expansion; the text stays one string kept
// at mark (the previous copy is overwritten).
Status ExpandMacros(Eval* e, DynString original, uint16_t mark) {
  for (const Macro& m : kMacros) {
    const uint32_t before = uint32_t(std::strlen(m.before));
    const uint32_t after = uint32_t(std::strlen(m.after));
    uint32_t from = 0;
    for (;;) {
      const uint32_t k = FindOutsideQuotes(e->text, e->length, from, m.name, kMacroNameLength);
      if (k == kNone) break;
      const uint32_t open = k + kMacroNameLength - 1;
      const uint32_t close = MatchParen(e->text, open, e->length);
      if (close == kNone) return FailDetail(LoopFailure, original);
      const uint32_t arg = close - open - 1;
      const uint32_t total = e->length - (close + 1 - k) + before + arg + after;
      if (total > kStrMax) return FailDetail(STRINGTOOLONG, original);
      DynString out = StrAlloc(uint16_t(total));
      if (StrIsError(out)) return FailDetail(out.length, original);
      char* p = out.data;
      std::memcpy(p, e->text, k);
      p += k;
      std::memcpy(p, m.before, before);
      p += before;
      std::memcpy(p, e->text + open + 1, arg);
      p += arg;
      std::memcpy(p, m.after, after);
      p += after;
      std::memcpy(p, e->text + close + 1, e->length - close - 1);
      out = StrKeep(mark, out);
      if (StrIsError(out)) return FailDetail(out.length, original);
      e->text = out.data;
      e->length = out.length;
      from = k;  // a macro inside the argument comes next
    }
  }
  return 0;
}

// Makes the private copy of the text: parentheses counted, blanks checked and
// removed outside quotes, macros expanded. A blank is allowed next to an
// operator character and at either end of the text.
Status Prepare(DynString in, Eval* e) {
  const uint16_t mark = StrMark();
  const uint32_t n = in.length;
  DynString buf = StrAlloc(uint16_t(n));
  if (StrIsError(buf)) return FailDetail(buf.length, in);
  char* out = buf.data;
  uint32_t w = 0, opens = 0, closes = 0, blank_at = kNone;
  bool macro = false;
  char quote = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const char c = in.data[i];
    if (quote) {
      out[w++] = c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == ' ') {
      uint32_t j = i + 1;
      while (j < n && in.data[j] == ' ') ++j;
      const bool ok = i == 0 || j == n || IsOpChar(in.data[i - 1]) || IsOpChar(in.data[j]);
      if (!ok && blank_at == kNone) blank_at = i;
      i = j - 1;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++opens;
    } else if (c == ')') {
      ++closes;
    } else if (c == '_' && n - i >= kMacroNameLength && in.data[i + 1] == 'A') {
      macro = true;  // only a hint: the expansion checks the whole name
    }
    out[w++] = c;
  }
  if (opens != closes) return FailDetail(LoopFailure, in);
  if (blank_at != kNone)
    return FailDetail(SINTAXERROR, StrMake(in.data + blank_at, uint16_t(n - blank_at)));
  e->text = out;
  e->length = w;
  return macro ? ExpandMacros(e, in, mark) : 0;
}

// ---- Function list -------------------------------------------------------------

// The built-in names as a NUL list, for when the environment store is absent.
DynString StaticFunctionList() {
  static char list[sizeof kExprFunctionNames];
  static bool made = false;
  if (!made) {
    for (size_t i = 0; i < sizeof list; ++i)
      list[i] = kExprFunctionNames[i] == ',' ? '\0' : kExprFunctionNames[i];
    made = true;
  }
  return StrMake(list, uint16_t(sizeof list - 1));
}

// Item 8 of section 0, filled with the built-in names on first use.
DynString FunctionList() {
  DynString list = EnvGet(kEnvSecSystem, kEnvItemFuncList);
  if (list.length) return list;
  if (EnvSet(kEnvSecSystem, kEnvItemFuncList, StaticFunctionList()) == 0) {
    list = EnvGet(kEnvSecSystem, kEnvItemFuncList);
    if (list.length) return list;
  }
  return StaticFunctionList();
}

// ---- Evaluation ----------------------------------------------------------------

Status EvalExpr(const Eval& e, uint32_t pos, uint32_t limit, Val* v, Term* t);
Status EvalSeq(const Eval& e, uint32_t pos, uint32_t limit, Val* v);
Status Climb(const Eval& e, Val& left, Term& t, int min);

// Evaluates up to max arguments (expressions) of [pos, limit) into vals.
// *rest is where the arguments not evaluated begin (limit when none).
Status EvalArgs(const Eval& e, uint32_t pos, uint32_t limit, Val* vals, uint16_t max,
                uint16_t* count, uint32_t* rest) {
  DepthGuard g;
  if (!g.ok) return Fail(e, STROUTBOUND, pos);
  *count = 0;
  while (pos < limit && *count < max) {
    Term t;
    Val* v = &vals[*count];
    if (Status s = EvalExpr(e, pos, limit, v, &t)) return s;
    ++*count;
    pos = t.more ? t.next : limit;
  }
  *rest = pos;
  return 0;
}

// The argument values as a NUL list of texts (numbers with up to P decimals).
DynString ArgumentText(const Val* vals, uint16_t count) {
  uint32_t total = 0;
  DynString texts[kExprMaxArgs];
  for (uint16_t i = 0; i < count; ++i) {
    if (vals[i].type == kNum) {
      texts[i] = NumToText(vals[i].num, NumPrecision());
      if (StrIsError(texts[i])) return texts[i];
    } else {
      texts[i] = vals[i].text;
    }
    total += texts[i].length + (i ? 1 : 0);
  }
  if (total > kStrMax) return StrError(STRINGTOOLONG);
  DynString out = StrAlloc(uint16_t(total));
  if (StrIsError(out)) return out;
  char* p = out.data;
  for (uint16_t i = 0; i < count; ++i) {
    if (i) *p++ = '\0';
    std::memcpy(p, texts[i].data, texts[i].length);
    p += texts[i].length;
  }
  return out;
}

ExprValue ToExprValue(const Val& v) {
  if (v.type == kNull) return ExprValue{EmptyText(), 0, NullExpression};
  return ExprValue{v.type == kStr ? v.text : EmptyText(), v.type == kNum ? v.num : 0,
                   v.type == kStr ? kExprString : kExprNumber};
}

bool NameIsString(DynString name) { return std::memchr(name.data, '$', name.length) != nullptr; }

// Takes a function's or hook's string result as the value (kept at base).
Status TakeText(const Eval& e, const Term& t, DynString text, Val* v) {
  DynString kept = StrKeep(v->base, text);
  if (StrIsError(kept)) return Fail(e, kept.length, t.start);
  v->type = kStr;
  v->text = kept;
  return 0;
}

// Indices of an array element from evaluated arguments (all numbers).
Status Indices(const Eval& e, const Term& t, const Val* vals, uint16_t count, int64_t* out) {
  for (uint16_t i = 0; i < count; ++i) {
    if (vals[i].type != kNum) return Fail(e, TypeMismatch, t.start);
    out[i] = vals[i].num;
  }
  return 0;
}

// An array element read (the name with its "(").
Status ArrayRead(const Eval& e, const Term& t, const Val* vals, uint16_t count, Val* v) {
  int64_t idx[kExprMaxArgs];
  if (Status s = Indices(e, t, vals, count, idx)) return s;
  const DynString name = StrMake(e.text + t.start, uint16_t(t.paren - t.start + 1));
  // A string array that does not exist yet has no text to size its elements
  // by: it is made of blank elements of a fixed width.
  const bool text = NameIsString(name);
  const DynString init = text ? StrAlloc(kArrayStringWidth, ' ') : EmptyText();
  if (Status s = StrCheck(init)) return Fail(e, s, t.start);
  if (Status s = ArrayGet(name, idx, count, init)) return Fail(e, s, t.start);
  if (text) return TakeText(e, t, StrNewest(), v);
  const int64_t n = NumNewest();
  StrRelease(v->base);
  SetNumber(v, n);
  return 0;
}

// The hook in slot n as its real function type (null when unset).
template <class F>
F* HookAs(uint16_t n) {
  // Through void (*)() so the conversion from the generic type stays silent.
  return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(HookGet(n)));
}

Status CallBuiltin(const Eval& e, const Term& t, uint16_t number, Val* v) {
  const DynString name = StrMake(e.text + t.start, uint16_t(t.paren - t.start));
  ExprBuiltinFn fn = nullptr;
  uint8_t evaluated = kExprAllArgs, min_args = 0, max_args = kExprMaxArgs;
  if (number <= kExprBuiltinCount) {
    const ExprBuiltin& b = kExprBuiltins[number - 1];
    if (!b.fn) return FailDetail(FEATUREREMOVED, name);
    fn = b.fn;
    evaluated = b.evaluated;
    min_args = b.min_args;
    max_args = b.max_args;
  } else if (number <= kExprLastAppFunction) {
    fn = g_app_functions[number - kExprFirstAppFunction];
  }
  if (!fn) return Fail(e, SINTAXERROR, t.start);
  Val vals[kExprMaxArgs];
  uint16_t count = 0;
  uint32_t rest = 0;
  if (Status s = EvalArgs(e, t.paren + 1, t.close, vals, evaluated, &count, &rest)) return s;
  if ((evaluated == kExprAllArgs && rest < t.close) || count < min_args || count > max_args)
    return Fail(e, SINTAXERROR, t.start);
  ExprValue args[kExprMaxArgs];
  for (uint16_t i = 0; i < count; ++i) args[i] = ToExprValue(vals[i]);
  const ExprCall call{name,
                      number,
                      StrMake(e.text + t.paren + 1, uint16_t(t.close - t.paren - 1)),
                      uint16_t(rest - t.paren - 1),
                      count,
                      args};
  ExprValue result{EmptyText(), 0, kExprNumber};
  const Status s = fn(call, &result);
  if (s >= UserCanceled && s != NullExpression) return Fail(e, s, t.start);
  if (s == NullExpression || result.type == NullExpression) {
    StrRelease(v->base);
    SetNumber(v, 0);
    v->type = kNull;
    return 0;
  }
  if (result.type == kExprString) return TakeText(e, t, result.text, v);
  StrRelease(v->base);
  SetNumber(v, result.number);
  return 0;
}

// A call: built-in function, application function ("_" names, hook 2) or
// array element.
Status Call(const Eval& e, const Term& t, Val* v) {
  const DynString name = StrMake(e.text + t.start, uint16_t(t.paren - t.start));
  if (uint8_t(name.data[0]) < 'A') return Fail(e, SINTAXERROR, t.start);
  if (const uint16_t number = ExprFunctionNumber(name)) return CallBuiltin(e, t, number, v);
  Val vals[kExprMaxArgs];
  uint16_t count = 0;
  uint32_t rest = 0;
  if (Status s = EvalArgs(e, t.paren + 1, t.close, vals, kExprMaxArgs, &count, &rest)) return s;
  if (rest < t.close) return Fail(e, SINTAXERROR, t.start);
  if (name.data[0] == '_') {
    if (auto* hook = HookAs<ExprAppCallHook>(kHookAppFunction)) {
      DynString args = ArgumentText(vals, count);
      if (StrIsError(args)) return Fail(e, args.length, t.start);
      const DynString r = hook(name, args);
      const Status c = StrCheck(r);
      if (c != kNothing) {
        if (c) return Fail(e, c, t.start);
        if (NameIsString(name)) return TakeText(e, t, r, v);
        const int64_t n = NumFromText(r);
        StrRelease(v->base);
        if (Saturated(n)) return Fail(e, EXPCALCERROR, t.start);
        SetNumber(v, n);
        return 0;
      }
    }
  }
  return ArrayRead(e, t, vals, count, v);
}

// A ".word" operand: its constant, or 0 for a word not in the table.
int64_t NamedConstantValue(const char* p, uint32_t n) {
  for (const NamedConstant& c : kConstants)
    if (std::strlen(c.name) == n - 1 && std::memcmp(c.name, p + 1, n - 1) == 0)
      return NumScaleUp(c.value, NumPrecision());
  return 0;
}

// Digits with at most one "." and an optional "D" and digits.
bool IsNumberLiteral(const char* p, uint32_t n) {
  uint32_t i = 0;
  bool point = false;
  for (; i < n && p[i] != 'D'; ++i) {
    if (p[i] == '.' && !point) {
      point = true;
    } else if (p[i] < '0' || p[i] > '9') {
      return false;
    }
  }
  for (++i; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

bool IsNumericFieldType(char type) {
  return type == 'N' || type == 'L' || (type >= '1' && type <= '9');
}

// Evaluates the operand of term t into *v (or runs the assignment when the
// term's operator is "=").
Status Assign(const Eval& e, Term& t, Val* v);

Status Operand(const Eval& e, Term& t, Val* v) {
  v->base = StrMark();
  SetNumber(v, 0);
  if (t.op == kOpAssign) return Assign(e, t, v);
  if (t.paren != kNone) {
    if (t.paren != t.start) return Call(e, t, v);
    const uint16_t base = v->base;
    const Status s = EvalSeq(e, t.paren + 1, t.close, v);
    v->base = base;
    v->empty = false;
    v->numfield = false;
    return s;
  }
  const uint32_t n = t.end - t.start;
  if (n == 0) {
    v->empty = true;
    return 0;
  }
  const char* p = e.text + t.start;
  const DynString text = StrMake(p, uint16_t(n));
  bool quote = false, dollar = false, hash = false, brace = false;
  for (uint32_t i = 0; i < n; ++i) {
    switch (p[i]) {
      case '\'':
      case '"':
        quote = true;
        break;
      case '$':
        dollar = true;
        break;
      case '#':
        hash = true;
        break;
      case '{':
        brace = true;
        break;
      default:
        break;
    }
  }
  if (quote) {
    if (n >= 2 && (p[0] == '\'' || p[0] == '"') && p[n - 1] == p[0]) {
      v->text = StrMake(p + 1, uint16_t(n - 2));
    } else {
      v->text = StrClean(text);
      if (StrIsError(v->text)) return Fail(e, v->text.length, t.start);
    }
    v->type = kStr;
    return 0;
  }
  if (dollar) {
    if (Status s = VarGet(text)) return Fail(e, s, t.start);
    v->type = kStr;
    v->text = StrNewest();
    return 0;
  }
  if (!hash && brace) {
    auto* hook = HookAs<ExprFieldHook>(kHookFieldAccess);
    if (!hook) return Fail(e, FEATUREREMOVED, t.start);
    char type = 'A';
    const DynString r = hook(kFieldRead, text, EmptyText(), &type);
    if (Status s = StrCheck(r)) return Fail(e, s == kNothing ? BADINPUTDATA : s, t.start);
    if (!IsNumericFieldType(type)) {
      v->type = kStr;
      v->text = r;
      return 0;
    }
    const int64_t num = NumFromText(r);
    StrRelease(v->base);
    if (Saturated(num)) return Fail(e, EXPCALCERROR, t.start);
    SetNumber(v, num);
    v->numfield = true;
    return 0;
  }
  if (hash || uint8_t(p[0]) >= 'A') {
    if (Status s = VarGet(text)) return Fail(e, s, t.start);
    const int64_t num = NumNewest();
    StrRelease(v->base);
    SetNumber(v, num);
    return 0;
  }
  int64_t num;
  if (p[0] == '.' && n > 1 && uint8_t(p[1]) >= 'A') {
    num = NamedConstantValue(p, n);
  } else {
    if (!IsNumberLiteral(p, n)) return Fail(e, SINTAXERROR, t.start);
    num = NumFromText(text);
  }
  if (Saturated(num)) return Fail(e, EXPCALCERROR, t.start);
  SetNumber(v, num);
  return 0;
}

// Stores val into the target of term target. 0 or the failure.
Status Store(const Eval& e, const Term& target, const Val& val) {
  const uint32_t at = target.start;
  char bytes[kNumStringLength];
  std::memcpy(bytes, &val.num, sizeof bytes);
  const DynString number = StrMake(bytes, kNumStringLength);
  if (target.paren != kNone) {
    if (target.paren == target.start) return Fail(e, SINTAXERROR, at);
    const DynString name = StrMake(e.text + at, uint16_t(target.paren - at));
    if (uint8_t(name.data[0]) < 'A') return Fail(e, SINTAXERROR, at);
    Val vals[kExprMaxArgs];
    uint16_t count = 0;
    uint32_t rest = 0;
    if (const uint16_t fn = ExprFunctionNumber(name)) {
      if (fn != kExprFnAccumulator) return Fail(e, SINTAXERROR, at);
      const ExprBuiltin& b = kExprBuiltins[fn - 1];
      if (!b.assign) return FailDetail(FEATUREREMOVED, name);
      if (Status s = EvalArgs(e, target.paren + 1, target.close, vals, kExprMaxArgs, &count, &rest))
        return s;
      if (rest < target.close) return Fail(e, SINTAXERROR, at);
      ExprValue args[kExprMaxArgs];
      for (uint16_t i = 0; i < count; ++i) args[i] = ToExprValue(vals[i]);
      const ExprCall call{
          name,
          fn,
          StrMake(e.text + target.paren + 1, uint16_t(target.close - target.paren - 1)),
          uint16_t(target.close - target.paren - 1),
          count,
          args};
      if (Status s = b.assign(call, ToExprValue(val)); s >= UserCanceled) return Fail(e, s, at);
      return 0;
    }
    if (Status s = EvalArgs(e, target.paren + 1, target.close, vals, kExprMaxArgs, &count, &rest))
      return s;
    if (rest < target.close) return Fail(e, SINTAXERROR, at);
    int64_t idx[kExprMaxArgs];
    if (Status s = Indices(e, target, vals, count, idx)) return s;
    if ((val.type == kStr) != NameIsString(name)) return Fail(e, TypeMismatch, at);
    const DynString array = StrMake(name.data, uint16_t(name.length + 1));
    if (Status s = ArraySet(array, idx, count, val.type == kStr ? val.text : number))
      return Fail(e, s, at);
    return 0;
  }
  const uint32_t n = target.end - at;
  if (n == 0) return Fail(e, SINTAXERROR, at);
  const char* p = e.text + at;
  const DynString name = StrMake(p, uint16_t(n));
  const bool quote = std::memchr(p, '\'', n) || std::memchr(p, '"', n);
  const bool dollar = std::memchr(p, '$', n) != nullptr;
  const bool hash = std::memchr(p, '#', n) != nullptr;
  const bool brace = std::memchr(p, '{', n) != nullptr;
  if (quote) return Fail(e, SINTAXERROR, at);
  if (!dollar && !hash && brace) {
    auto* hook = HookAs<ExprFieldHook>(kHookFieldAccess);
    if (!hook) return Fail(e, FEATUREREMOVED, at);
    const uint16_t mark = StrMark();
    DynString text = val.type == kStr ? val.text : NumToText(val.num, NumPrecision());
    Status s = StrCheck(text);
    if (!s) {
      char type = 0;
      s = StrCheck(hook(kFieldWrite, name, text, &type));
    }
    StrRelease(mark);
    if (s) return Fail(e, s == kNothing ? BADINPUTDATA : s, at);
    return 0;
  }
  if (!dollar && !hash && uint8_t(p[0]) < 'A') return Fail(e, SINTAXERROR, at);
  if ((val.type == kStr) != dollar) return Fail(e, TypeMismatch, at);
  const uint16_t mark = StrMark();
  const Status s = VarSet(name, val.type == kStr ? val.text : number);
  StrRelease(mark);
  return s ? Fail(e, s, at) : 0;
}

// "target = value": the value is everything after "=" up to the end of the
// expression; the value of the assignment is that value. In a chain A=B=5
// the inner target is assigned first, both with the whole value.
Status Assign(const Eval& e, Term& t, Val* v) {
  DepthGuard g;
  if (!g.ok) return Fail(e, STROUTBOUND, t.start);
  const uint16_t base = v->base;
  const Term target = t;
  if (Status s = EvalExpr(e, t.next, t.limit, v, &t)) return s;
  v->base = base;
  v->empty = false;
  v->numfield = false;
  if (v->type == kNull) return Fail(e, SINTAXERROR, target.start);
  return Store(e, target, *v);
}

// ---- Operators -----------------------------------------------------------------

// a / b for 128-bit values, rounded half away from zero (b > 0).
__int128 DivRound128(__int128 a, __int128 b) {
  const bool neg = a < 0;
  const __int128 ua = neg ? -a : a;
  __int128 q = ua / b;
  if ((ua - q * b) * 2 >= b) ++q;
  return neg ? -q : q;
}

// left * right / 100, one rounding. false on overflow.
bool Percentage(int64_t a, int64_t b, int64_t* r) {
  const __int128 q = DivRound128(__int128(a) * b, __int128(NumPow10(NumPrecision())) * 100);
  if (q >= INT64_MAX || q <= INT64_MIN) return false;
  *r = int64_t(q);
  return true;
}

// The numeric operation; false when the result leaves the 64-bit range.
bool NumericOp(uint8_t op, int64_t a, int64_t b, int64_t* r) {
  const int p = NumPrecision();
  const int64_t one = NumPow10(p);
  switch (op) {
    case kOpMul:
      *r = NumMul(a, b);
      break;
    case kOpDiv:
      *r = NumDiv(a, b);
      break;
    case kOpRound: {
      const int64_t whole = b / one;
      if (whole >= p) {
        *r = a;
      } else {
        const int t = whole < -100 ? -100 : int(whole);
        *r = NumRoundTo(a, p, t);
      }
      break;
    }
    case kOpPercent:
      return Percentage(a, b, r);
    case kOpLessPercent: {
      int64_t part;
      if (!Percentage(a, b, &part)) return false;
      *r = NumSub(a, part);
      break;
    }
    case kOpAdd:
      *r = NumAdd(a, b);
      break;
    case kOpSub:
      *r = NumSub(a, b);
      break;
    case kOpGt:
      *r = a > b ? one : 0;
      return true;
    case kOpLt:
      *r = a < b ? one : 0;
      return true;
    case kOpEq:
      *r = a == b ? one : 0;
      return true;
    case kOpGe:
      *r = a >= b ? one : 0;
      return true;
    case kOpLe:
      *r = a <= b ? one : 0;
      return true;
    case kOpNe:
      *r = a != b ? one : 0;
      return true;
    case kOpAnd:
      *r = a && b ? one : 0;
      return true;
    case kOpOr:
      *r = a || b ? one : 0;
      return true;
    case kOpBitAnd:
    case kOpBitOr:
    case kOpAt:
    case kOpDisjoint: {
      const int64_t ia = a / one, ib = b / one;
      if (op == kOpDisjoint) {
        *r = (ia == 0 && ib == 0) || (ia & ib) ? 0 : one;
        return true;
      }
      const int64_t bits = op == kOpBitAnd ? (ia & ib) : (ia & ib) ? 0 : (ia | ib);
      *r = NumScaleUp(bits, p);
      break;
    }
    default:
      *r = 0;
      return true;
  }
  return !Saturated(*r);
}

inline char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SameIgnoringCase(const char* a, const char* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// "==" of two different strings where the right one holds "*".
bool PatternMatch(DynString left, DynString right, const char* star) {
  const uint32_t k = uint32_t(star - right.data);
  if (k > 0) return left.length >= k && SameIgnoringCase(left.data, right.data, k);
  const char* needle = right.data + 1;
  uint32_t n = right.length - 1u;
  if (const void* next = std::memchr(needle, '*', n))
    n = uint32_t(static_cast<const char*>(next) - needle);
  if (n == 0) return true;
  for (uint32_t i = 0; i + n <= left.length; ++i)
    if (SameIgnoringCase(left.data + i, needle, n)) return true;
  return false;
}

bool StringsEqual(DynString a, DynString b) {
  if (a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0))
    return true;
  if (SysIntTest(kSysAuxStat, 128)) return false;
  const void* star = b.length ? std::memchr(b.data, '*', b.length) : nullptr;
  return star && PatternMatch(a, b, static_cast<const char*>(star));
}

Status ApplyStrings(const Eval& e, uint8_t op, Val& left, const Val& right, uint32_t at) {
  if (op == kOpAdd) {
    DynString r = StrConcat(left.text, right.text);
    if (!StrIsError(r)) r = StrKeep(left.base, r);
    if (StrIsError(r)) return Fail(e, r.length, at);
    left.text = r;
    left.empty = false;
    left.numfield = false;
    return 0;
  }
  bool truth;
  switch (op) {
    case kOpEq:
      truth = StringsEqual(left.text, right.text);
      break;
    case kOpNe:
      truth = StrCompare(left.text, right.text) != 0;
      break;
    case kOpGt:
      truth = StrCompare(left.text, right.text) > 0;
      break;
    case kOpLt:
      truth = StrCompare(left.text, right.text) < 0;
      break;
    case kOpGe:
      truth = StrCompare(left.text, right.text) >= 0;
      break;
    case kOpLe:
      truth = StrCompare(left.text, right.text) <= 0;
      break;
    default:
      return Fail(e, SINTAXERROR, at);
  }
  StrRelease(left.base);
  SetNumber(&left, truth ? NumPow10(NumPrecision()) : 0);
  return 0;
}

// Applies op to left and right; the result replaces left.
Status Apply(const Eval& e, uint8_t op, Val& left, const Val& right, uint32_t at) {
  int64_t a = left.num, b = right.num;
  if (left.type == kStr && right.type == kStr) return ApplyStrings(e, op, left, right, at);
  if (left.type != right.type) {
    if (!(left.numfield && right.type == kStr)) return Fail(e, TypeMismatch, at);
    b = NumFromText(right.text);
    if (Saturated(b)) return Fail(e, EXPCALCERROR, at);
  }
  int64_t r;
  if (!NumericOp(op, a, b, &r)) return Fail(e, EXPCALCERROR, at);
  StrRelease(left.base);
  SetNumber(&left, r);
  return 0;
}

// Applies the operators of t and the terms after it while their precedence is
// at least min. left holds the value of t's operand; on return t is the term
// whose operator stopped the climb.
Status Climb(const Eval& e, Val& left, Term& t, int min) {
  while (t.op != kOpNone && kPrec[t.op] >= min) {
    const uint8_t op = t.op;
    const uint32_t at = t.start;
    Term n;
    if (Status s = Scan(e.text, t.next, t.limit, &n)) return Fail(e, s, t.next);
    Val right;
    if (Status s = Operand(e, n, &right)) return s;
    if (right.type == kNull) {
      // No value: an error as the last operand or after a string; otherwise
      // it stands as an empty operand.
      if (left.type == kStr || n.op == kOpNone) return Fail(e, SINTAXERROR, n.start);
      SetNumber(&right, 0);
      right.empty = true;
    }
    // A tighter operator after the right operand is applied first; an empty
    // right operand binds to the operator after it (2*-3 is 2*(0-3)).
    bool empty = right.empty;
    while (n.op != kOpNone && (empty || kPrec[n.op] > kPrec[op])) {
      DepthGuard g;
      if (!g.ok) return Fail(e, STROUTBOUND, n.start);
      if (Status s = Climb(e, right, n, kPrec[n.op])) return s;
      empty = false;
    }
    if (Status s = Apply(e, op, left, right, at)) return s;
    t = n;
  }
  return 0;
}

// One expression from pos: its value in *v, its last term in *t (whose
// operator is kOpNone).
Status EvalExpr(const Eval& e, uint32_t pos, uint32_t limit, Val* v, Term* t) {
  if (Status s = Scan(e.text, pos, limit, t)) return Fail(e, s, pos);
  if (Status s = Operand(e, *t, v)) return s;
  if (v->type == kNull && t->op != kOpNone) {
    SetNumber(v, 0);
    v->empty = true;
  }
  return Climb(e, *v, *t, 0);
}

// A sequence of expressions; the value is the last one's.
Status EvalSeq(const Eval& e, uint32_t pos, uint32_t limit, Val* v) {
  DepthGuard g;
  if (!g.ok) return Fail(e, STROUTBOUND, pos);
  const uint16_t mark = StrMark();
  for (;;) {
    Term t;
    if (Status s = EvalExpr(e, pos, limit, v, &t)) return s;
    if (!t.more || t.next >= limit) return 0;
    StrRelease(mark);
    pos = t.next;
  }
}

// Prepares and evaluates the text; the value's strings lie above the mark of
// the call.
Status Run(DynString text, Val* v) {
  v->base = StrMark();
  SetNumber(v, 0);
  if (Status c = StrCheck(text)) return c == kNothing ? BADINPUTDATA : c;
  if (g_depth == 0) g_detail_set = false;
  Eval e{};
  if (Status s = Prepare(text, &e)) return s;
  return EvalSeq(e, 0, e.length, v);
}

bool IsBlank(DynString text) {
  for (uint16_t i = 0; i < text.length; ++i)
    if (text.data[i] != ' ') return false;
  return true;
}

}  // namespace

// ---- Public entry points ---------------------------------------------------------

Status Evaluate(DynString text) {
  const uint16_t mark = StrMark();
  Val v;
  if (Status s = Run(text, &v)) {
    StrRelease(mark);
    return s;
  }
  DynString r;
  if (v.type == kStr) {
    r = StrKeep(mark, v.text);
  } else {
    StrRelease(mark);
    r = v.type == kNum ? NumString(v.num) : StrAlloc(0);
  }
  if (StrIsError(r)) return ErrorRecord(1, ModExpExec, r.length, r.length);
  return v.type == kNull ? NullExpression : v.type;
}

Status EvaluateBytes(const char* text, size_t length) {
  if (!text) return BADINPUTDATA;
  if (length > kStrMax) {
    if (g_depth == 0) g_detail_set = false;
    return FailDetail(STRINGTOOLONG, StrMake(text, kExprDetailMax));
  }
  return Evaluate(StrMake(text, uint16_t(length)));
}

Status EvaluateValue(DynString text, ExprValue* out) {
  Val v;
  const Status s = Run(text, &v);
  if (s) {
    *out = ExprValue{EmptyText(), 0, kExprNumber};
    return s;
  }
  *out = ToExprValue(v);
  return out->type;
}

Status EvaluateCondition(DynString text) {
  if (!StrCheck(text) && IsBlank(text)) return 1;
  const uint16_t mark = StrMark();
  Val v;
  Status s = Run(text, &v);
  StrRelease(mark);
  if (s) return s;
  if (v.type == kNull) return NullExpression;
  return v.type == kNum && v.num != 0 ? 1 : 0;
}

DynString EvaluateText(DynString text) {
  const uint16_t mark = StrMark();
  Val v;
  if (Status s = Run(text, &v)) {
    StrRelease(mark);
    return StrError(s);
  }
  if (v.type == kNull) {
    StrRelease(mark);
    return EmptyText();
  }
  DynString r = v.type == kStr ? v.text : NumToText(v.num, NumPrecision());
  return StrKeep(mark, r);
}

int64_t EvaluateInteger(DynString text) {
  const uint16_t mark = StrMark();
  Val v;
  const Status s = Run(text, &v);
  StrRelease(mark);
  if (s || v.type != kNum) return 0;
  return NumDivRound(v.num, NumPow10(NumPrecision()));
}

Status EvaluateStatement(DynString text) {
  const uint16_t mark = StrMark();
  Val v;
  const Status s = Run(text, &v);
  StrRelease(mark);
  return s >= kFirstError ? s : 0;
}

DynString CombineConditions(DynString c1, DynString c2, DynString op) {
  if (Status c = StrCheck(c1)) return StrError(c);
  if (Status c = StrCheck(c2)) return StrError(c);
  if (Status c = StrCheck(op)) return StrError(c);
  auto takes_over = [](DynString c) { return c.length >= 3 && std::memcmp(c.data, "1&&", 3) == 0; };
  if (takes_over(c1)) {
    c1 = StrMake(c1.data + 3, uint16_t(c1.length - 3));
    c2 = EmptyText();
  }
  if (takes_over(c2)) {
    c2 = StrMake(c2.data + 3, uint16_t(c2.length - 3));
    c1 = EmptyText();
  }
  if (!c1.length) return c2;
  if (!c2.length) return c1;
  const uint32_t total = uint32_t(c1.length) + c2.length + op.length + 4;
  if (total > kStrMax) return StrError(STRINGTOOLONG);
  DynString r = StrAlloc(uint16_t(total));
  if (StrIsError(r)) return r;
  char* p = r.data;
  *p++ = '(';
  std::memcpy(p, c1.data, c1.length);
  p += c1.length;
  *p++ = ')';
  std::memcpy(p, op.data, op.length);
  p += op.length;
  *p++ = '(';
  std::memcpy(p, c2.data, c2.length);
  p += c2.length;
  *p = ')';
  return r;
}

Status ExprFail(Status code, DynString detail) { return FailDetail(code, detail); }

Status ExprAppFunctionSet(uint16_t number, ExprBuiltinFn fn) {
  if (number < kExprFirstAppFunction || number > kExprLastAppFunction) return SINTAXERROR;
  g_app_functions[number - kExprFirstAppFunction] = fn;
  return 0;
}

uint16_t ExprFunctionNumber(DynString name) {
  if (StrCheck(name) || name.length == 0) return 0;
  const DynString list = FunctionList();
  if (uint16_t pos = ListFind(list, name, '\0')) return pos;
  char upper[64];
  if (name.length > sizeof upper) return 0;
  bool changed = false;
  for (uint16_t i = 0; i < name.length; ++i) {
    upper[i] = Upper(name.data[i]);
    changed |= upper[i] != name.data[i];
  }
  return changed ? ListFind(list, StrMake(upper, name.length), '\0') : 0;
}

bool ExprNextArgument(DynString args, uint16_t* pos, DynString* arg) {
  if (StrCheck(args) || *pos >= args.length) return false;
  const uint32_t start = *pos;
  uint32_t p = start, end = args.length, next = args.length;
  for (;;) {
    Term t;
    if (Scan(args.data, p, args.length, &t)) break;  // malformed: the rest is one argument
    if (t.op == kOpNone) {
      end = t.end;
      next = t.more ? t.next : args.length;
      break;
    }
    p = t.next;
  }
  *arg = StrMake(args.data + start, uint16_t(end - start));
  *pos = uint16_t(next);
  return true;
}

}  // namespace tl
