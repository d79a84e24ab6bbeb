// The expression evaluator (module ExpExec): evaluates expression texts
// directly, without a compile step. A left-to-right scanner cuts the text into
// terms (an operand followed by an operator); each operand is evaluated when it
// is reached and operators are applied by precedence climbing.
//
// Values: a number is a 64-bit integer scaled by 10^P (P = _PRECIS), a string
// is its text. Comparisons and logical operators give the numbers 1 and 0.
//
// Operators, by number, with their precedence (higher binds tighter):
//   1 "*" 4   2 "/" 4   3 "!" 4 (round)   4 "%" 4 (percentage)   5 "\xF7" 4
//   6 "+" 3   7 "-" 3   8 "=" 0 (assignment)   9..14 "> < == >= <= <>" 2
//   15 "&" 1   16 "|" 5   17 "@" 1   18 "&&" 1   19 "||" 1   20 "@@" 1
// ";" and "," end one expression of a sequence, as does any operator
// character without an operator of its own (":", "=>", "+=" ...). The value of
// a sequence is the value of its last expression.
//
// Errors: the first code of 128 or more stops the evaluation, is recorded at
// module ExpExec (ErrorRecord) and its detail text (the failing term and the
// rest of the expression, at most 1,024 bytes) goes to item 9 of environment
// section 9, once per evaluation, at the innermost point of failure. Codes:
//   128 Type Mismatch   mixed types, assignment of the wrong type
//   129 Loop Failure    unbalanced parentheses (detail: the expression)
//   146 STRINGTOOLONG   a text or a result longer than 65,535 bytes
//   147 SINTAXERROR     misplaced blank, bad operand, string operator misuse,
//                       bad assignment target, wrong argument count
//   148 FEATUREREMOVED  a built-in function without code yet (detail: its
//                       name), a field reference with no field provider
//   155 EXPCALCERROR    a number beyond the 64-bit range (literal or result)
//   159 STROUTBOUND     groups, calls and operators nested too deep
//   and the codes of the variables, arrays, hooks and functions called.
// Every operation marks the string area on entry and releases everything but
// its result on return.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// ---- Values --------------------------------------------------------------

// Types of a value (the result of Evaluate); a function that produced no
// value gives NullExpression (123).
constexpr Status kExprNumber = 0;
constexpr Status kExprString = 1;

struct ExprValue {
  DynString text;  // the string (kExprString); empty otherwise
  int64_t number;  // the scaled number (kExprNumber); 0 otherwise
  Status type;     // kExprNumber, kExprString or NullExpression
};

// Groups, calls and operators nested deeper than this fail with 159.
constexpr int kExprMaxDepth = 64;
// Arguments of one call.
constexpr uint16_t kExprMaxArgs = 16;
// Longest error detail text kept.
constexpr uint16_t kExprDetailMax = 1024;

// ---- Evaluation ------------------------------------------------------------

// Evaluates the text: 0 (number) or 1 (string) with the value left as the
// newest string of the area (8 bytes for a number); 123 with an empty newest
// string when the text produced no value; otherwise the code (122 or more),
// with the area released to the mark of the call.
Status Evaluate(DynString text);
// Evaluate for callers holding plain bytes (the console): 146 when longer than
// 65,535 bytes.
Status EvaluateBytes(const char* text, size_t length);
// Evaluates the text into *out without pushing it: a string value stays above
// the caller's mark (the caller releases it). Returns what Evaluate returns;
// *out is a number 0 on failure.
Status EvaluateValue(DynString text, ExprValue* out);
// 1 when the text is empty (or blank) or evaluates to a non-zero number; 0
// when it evaluates to 0 or to a string; otherwise the code (122 or more).
Status EvaluateCondition(DynString text);
// The value as text (numbers with up to P decimals and no trailing zeros; an
// empty text for no value), kept across the release; an error string carrying
// the code of a failure (122 or more).
DynString EvaluateText(DynString text);
// The value rounded half away from zero to a whole number; 0 on any failure
// or when the value is a string.
int64_t EvaluateInteger(DynString text);
// Evaluates and throws the value away: 0, or the code when it is 128 or more.
Status EvaluateStatement(DynString text);
// The two conditions joined: "(" c1 ")" op "(" c2 ")". A condition that
// begins with "1&&" replaces the other one (and loses that prefix); an empty
// condition gives the other one (a view). Error string 146 when too long, 145
// when the area is full, or an argument's error code.
DynString CombineConditions(DynString c1, DynString c2, DynString op);

// ---- Built-in functions ----------------------------------------------------
//
// A call NAME(...) is a built-in call when the name, as written or upper-cased,
// is in the function list (item 8 of environment section 0, NUL-separated,
// filled from kExprFunctionNames on first use unless the application stored a
// list there first). Its number is its position: 1..33 are the runtime's
// functions (kExprBuiltins), 34..49 the application's (ExprAppFunctionSet).
// Arguments are expressions separated by ";" (or "," or ":"); the first
// `evaluated` of them are evaluated left to right before the call, the rest
// are left to the function as raw text.

struct ExprCall {
  DynString name;           // as written, without "("
  uint16_t number;          // position in the function list, from 1
  DynString args;           // the text between the parentheses (blanks removed)
  uint16_t rest;            // offset in args of the first argument not evaluated
  uint16_t count;           // number of evaluated arguments
  const ExprValue* values;  // the evaluated arguments, left to right
};

// Computes the function's value into *result (its type following the name: a
// name with "$" gives a string, any other a number). Returns 0 (or a warning
// below 122), 123 for no value, or a code of 122 or more that stops the
// evaluation. A string result must live in the string area or be static.
using ExprBuiltinFn = Status (*)(const ExprCall& call, ExprValue* result);
// Assignment to a call form of a built-in ("_#(3)=5"): 0 or an error code.
using ExprBuiltinAssignFn = Status (*)(const ExprCall& call, const ExprValue& value);

// "Evaluate every argument" for ExprBuiltin::evaluated.
constexpr uint8_t kExprAllArgs = kExprMaxArgs;

struct ExprBuiltin {
  const char* name;            // as in kExprFunctionNames
  ExprBuiltinFn fn;            // null: no code yet, a call is 148
  ExprBuiltinAssignFn assign;  // null: not an assignment target
  uint8_t evaluated;           // arguments evaluated before the call
  uint8_t min_args;            // accepted counts of evaluated arguments;
  uint8_t max_args;            //   any other count is 147
};

constexpr uint16_t kExprBuiltinCount = 33;
constexpr uint16_t kExprFirstAppFunction = 34;
constexpr uint16_t kExprLastAppFunction = 49;
// Function numbers of the runtime that the evaluator itself names.
constexpr uint16_t kExprFnAccumulator = 1;  // "_#"

// The runtime's function names, comma-separated (ORDER BUILTINS).
inline constexpr char kExprFunctionNames[] =
    "_#,FN#FLEN,FN#SLEN,FN#PARM,FN#VALN,FN#ACUM,CHK#,FILEFIND,FILEREL,FILELOCATE,FILESEL,"
    "FN$CHNG,FN$CHRS,FN$DATE,FN$FLDS,FN$MASK,FN$MIDS,FN$PARM,FN$TRIM,ENVELOP$,CHK$,SORT$,EXEC$,"
    "READ$,WRITE,MACRO$,ENVRON$,_$,KEY$,TIME$,IER,EXP$,SQLCHILD";
// The runtime's functions, by number - 1 (ORDER BUILTINS). The entries of
// functions that need a layer above this one are filled at start-up through
// ExprBuiltinSet; everything else in the table is fixed.
extern ExprBuiltin kExprBuiltins[kExprBuiltinCount];

// Installs the code of runtime function `number` (1..33) and its assignment
// form (null: not an assignment target). 0, or 147 for another number.
Status ExprBuiltinSet(uint16_t number, ExprBuiltinFn fn, ExprBuiltinAssignFn assign);
// For functions that name their own error detail: records code at ExpExec
// and, for an error of 128 or more, makes detail the detail text of the
// evaluation in progress (unless an inner failure set one). Returns code.
Status ExprFail(Status code, DynString detail);

// Installs the handler of application function `number` (34..49; null
// removes it). 0, or 147 for a number outside 34..49.
Status ExprAppFunctionSet(uint16_t number, ExprBuiltinFn fn);
// The number of a function name (as written or upper-cased), 0 when it is not
// in the function list.
uint16_t ExprFunctionNumber(DynString name);
// Cuts the next argument off a raw argument text: from *pos, up to the next
// ";", "," or ":" (or operator character without an operator of its own)
// outside quotes and parentheses. false when no argument is left; otherwise
// *arg is its text and *pos where the next one starts.
bool ExprNextArgument(DynString args, uint16_t* pos, DynString* arg);

// ---- Hooks ---------------------------------------------------------------

// Hook 2 (kHookAppFunction): the application's calls of names beginning with
// "_" that are not built-in. args holds the evaluated arguments as texts
// (numbers with up to P decimals, no value as empty), separated by NUL. Returns
// the result text (read as a number unless the name holds "$"), an error
// string carrying an error code, or the error string kNothing (0xFFFF) to
// decline: the call is then an array element like any other.
using ExprAppCallHook = DynString(DynString name, DynString args);

// Hook slot of the field provider: the data module answers field references
// NAME{FILE} through it. With no provider a field reference is 148.
constexpr uint16_t kHookFieldAccess = 8;
constexpr uint16_t kFieldRead = 0;
constexpr uint16_t kFieldWrite = 1;
// mode kFieldRead: resolves the reference and returns the field's text in the
//   working record image (compatibility forms undone) as a new string of the
//   area, with *type the field's type letter; a reference to a file alone
//   gives the file's number as text and type 'N'.
// mode kFieldWrite: stores value (a text) into the field, converted to its
//   type and width; returns an empty string.
// Failures: an error string carrying the code (147, 161, ...).
using ExprFieldHook = DynString(uint16_t mode, DynString reference, DynString value, char* type);

}  // namespace tl
