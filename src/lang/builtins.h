// The built-in functions of the expression language: the helpers every layer
// uses to read arguments and give results, the bracket template expansion of
// MACRO$, the hook types of the command and relational-update providers, and
// the functions of this layer (those that need nothing above the core).
//
// Functions that need the formatting, application or data layers live there
// and are installed into the function table at start-up with ExprBuiltinSet
// (lang/expr.h); until then a call of one of them is FEATUREREMOVED (148).
//
// Argument rules shared by all functions: an argument that is absent takes
// its default; an argument that yielded no value reads as the empty text (and,
// where a whole number is wanted, as absent); a number where a text is wanted,
// or a text where a whole number is wanted, is Type Mismatch (128); whole
// numbers are rounded half away from zero.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "lang/expr.h"

namespace tl {

// ---- Reading arguments -------------------------------------------------------

// Argument i (from 0) of the call; null when the call has fewer.
inline const ExprValue* BuiltinArg(const ExprCall& call, uint16_t i) {
  return i < call.count ? &call.values[i] : nullptr;
}
// Argument i as a text (no value: empty; absent: def). 0, or 128 for a number.
Status BuiltinArgText(const ExprCall& call, uint16_t i, DynString def, DynString* out);
// Argument i as a text, a number written with up to _PRECIS decimals and no
// trailing zeros (a new string). 0, or 145 when the area is full.
Status BuiltinArgValueText(const ExprCall& call, uint16_t i, DynString def, DynString* out);
// Argument i as a whole number (absent or no value: def). 0, or 128 for a text.
Status BuiltinArgWhole(const ExprCall& call, uint16_t i, int64_t def, int64_t* out);
// A scaled number as a whole number, rounded half away from zero.
int64_t BuiltinWholeOf(int64_t scaled);

// ---- Giving results ----------------------------------------------------------

// Sets a text result. An error string's code is returned instead (163 for a
// null text without one).
Status BuiltinText(ExprValue* result, DynString text);
// Sets a number result (scaled, as the evaluator keeps numbers).
Status BuiltinNumber(ExprValue* result, int64_t scaled);
// Sets a whole-number result (scaled up by 10^_PRECIS, saturating).
Status BuiltinWhole(ExprValue* result, int64_t whole);
// The value's text: a string as it is, a number with up to _PRECIS decimals,
// no value as the empty text. A new string for numbers.
DynString BuiltinValueText(const ExprValue& value);

// ---- Bracket templates (MACRO$) -----------------------------------------------

// Flags of MacroExpand.
constexpr uint16_t kMacroInQuotes = 1;    // brackets inside quotes are expanded too
constexpr uint16_t kMacroNoTrim = 2;      // values keep their blanks
constexpr uint16_t kMacroNames = 4;       // look names up before evaluating
constexpr uint16_t kMacroEvaluate = 8;    // evaluate the expanded text at the end
constexpr uint16_t kMacroZeroEmpty = 16;  // a number 0 gives the empty text
constexpr uint16_t kMacroSingle = 32;     // values in single quotes
constexpr uint16_t kMacroDouble = 64;     // values in double quotes
constexpr uint16_t kMacroRescan = 128;    // inserted text is scanned again
constexpr uint16_t kMacroBraces = 256;    // "\{" and "\}" become "[" and "]"
// Expansions of one template at most (a value that names itself under
// kMacroRescan would never end); more is Loop Failure (129).
constexpr uint32_t kMacroMaxExpansions = 4096;

// Looks up a name for kMacroNames after the value list: true with *value set
// (a view or a new string) when the name is known.
using MacroNameLookup = bool (*)(DynString name, DynString* value);
// Installs the lookup of the application's names and the process environment
// (the application layer's); null: the value list alone answers.
void MacroSetNameLookup(MacroNameLookup lookup);

// The template with each "[expr]" replaced, left to right, by its value (see
// builtins_macro.cpp). "[$]" is left for the print documents. A new string, or
// an error string: 129 for a "[" without its "]" or too many expansions, 146
// when the result passes 65,535 bytes, or the code (122 or more) of an
// expression that failed.
DynString MacroExpand(DynString tmpl, uint16_t flags, DynString values);

// ---- Providers in hook slots --------------------------------------------------

// Hook 1 (kHookCommand), the command provider of EXEC$: runs the command
// `name` with its parameter (mode 2) and leaves its output on top of stack
// section 30. Returns 0 or a code. It never starts an operating-system
// process for a text that came from an expression.
using ExprCommandHook = Status(DynString name, DynString parameter, uint16_t mode);
constexpr uint16_t kCommandOutput = 2;
constexpr uint16_t kEnvSecOutput = 30;  // stack of command output and scan codes

// Hook 3 (kHookRelUpdate), the application's relational update of FILEREL:
// file, the two pass-through numbers, the flags and the raw text of the rest
// of the argument list. Returns a status.
using ExprRelUpdateHook = Status(uint16_t file, int64_t a, int64_t b, uint16_t flags,
                                 DynString rest);

// ---- Functions of this layer (entries of kExprBuiltins) -------------------------

Status BuiltinAccumulator(const ExprCall& call, ExprValue* result);          // _#
Status BuiltinAccumulatorSet(const ExprCall& call, const ExprValue& value);  // _#(n)=
Status BuiltinStringLength(const ExprCall& call, ExprValue* result);         // FN#SLEN
Status BuiltinListNumber(const ExprCall& call, ExprValue* result);           // FN#PARM
Status BuiltinAccumulate(const ExprCall& call, ExprValue* result);           // FN#ACUM
Status BuiltinChooseNumber(const ExprCall& call, ExprValue* result);         // CHK#
Status BuiltinChange(const ExprCall& call, ExprValue* result);               // FN$CHNG
Status BuiltinChars(const ExprCall& call, ExprValue* result);                // FN$CHRS
Status BuiltinFieldText(const ExprCall& call, ExprValue* result);            // FN$FLDS
Status BuiltinMid(const ExprCall& call, ExprValue* result);                  // FN$MIDS
Status BuiltinListField(const ExprCall& call, ExprValue* result);            // FN$PARM
Status BuiltinTrim(const ExprCall& call, ExprValue* result);                 // FN$TRIM
Status BuiltinEnvelop(const ExprCall& call, ExprValue* result);              // ENVELOP$
Status BuiltinChooseText(const ExprCall& call, ExprValue* result);           // CHK$
Status BuiltinSort(const ExprCall& call, ExprValue* result);                 // SORT$
Status BuiltinMacro(const ExprCall& call, ExprValue* result);                // MACRO$
Status BuiltinEnviron(const ExprCall& call, ExprValue* result);              // ENVRON$
Status BuiltinStore(const ExprCall& call, ExprValue* result);                // _$
Status BuiltinTemplate(const ExprCall& call, ExprValue* result);             // EXP$
Status BuiltinSqlChild(const ExprCall& call, ExprValue* result);             // SQLCHILD

// ---- Sorted lists (SORT$) -------------------------------------------------------

// Owner tag of the memory blocks of sorted lists.
constexpr uint16_t kOwnerSortList = 12;
constexpr uint16_t kSortHandleSize = 24;
constexpr uint32_t kSortMaxBytes = 16u << 20;
// Flags of a sorted list.
constexpr uint16_t kSortUnique = 1;
constexpr uint16_t kSortDescending = 2;
constexpr uint16_t kSortNulSeparated = 64;
constexpr uint16_t kSortTrimRight = 128;

}  // namespace tl
