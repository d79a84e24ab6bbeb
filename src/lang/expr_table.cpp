// The table of the runtime's built-in functions of the expression language:
// names, code, how many arguments are evaluated before the call and the counts
// accepted. The functions of this layer are entered here; those that need a
// layer above (formatting, application, data) start empty and are installed
// at start-up with ExprBuiltinSet. A call of an empty entry fails with
// FEATUREREMOVED (148) rather than giving a wrong value.
#include "lang/builtins.h"
#include "lang/expr.h"

namespace tl {

namespace {
constexpr uint8_t kAll = kExprAllArgs;
constexpr uint8_t kAny = kExprMaxArgs;
}  // namespace

// ORDER BUILTINS: name, function, assignment, evaluated, min, max.
ExprBuiltin kExprBuiltins[kExprBuiltinCount] = {
    {"_#", BuiltinAccumulator, BuiltinAccumulatorSet, kAll, 1, 3},  // 1
    {"FN#FLEN", nullptr, nullptr, kAll, 1, 1},                      // 2 application, data
    {"FN#SLEN", BuiltinStringLength, nullptr, kAll, 1, 1},          // 3
    {"FN#PARM", BuiltinListNumber, nullptr, kAll, 1, 3},            // 4
    {"FN#VALN", nullptr, nullptr, kAll, 1, 3},                      // 5 application
    {"FN#ACUM", BuiltinAccumulate, nullptr, 0, 0, kAny},            // 6 raw
    {"CHK#", BuiltinChooseNumber, nullptr, 1, 1, 1},                // 7 first evaluated
    {"FILEFIND", nullptr, nullptr, kAll, 1, 4},                     // 8 data
    {"FILEREL", nullptr, nullptr, 4, 3, 4},                         // 9 data, at most 4 evaluated
    {"FILELOCATE", nullptr, nullptr, kAll, 1, 2},                   // 10 data
    {"FILESEL", nullptr, nullptr, kAll, 1, 2},                      // 11 data
    {"FN$CHNG", BuiltinChange, nullptr, kAll, 2, 4},                // 12
    {"FN$CHRS", BuiltinChars, nullptr, kAll, 1, 2},                 // 13
    {"FN$DATE", nullptr, nullptr, kAll, 0, 2},                      // 14 application
    {"FN$FLDS", BuiltinFieldText, nullptr, 0, 0, kAny},             // 15 raw; data for fields
    {"FN$MASK", nullptr, nullptr, kAll, 2, 3},                      // 16 application
    {"FN$MIDS", BuiltinMid, nullptr, kAll, 2, 3},                   // 17
    {"FN$PARM", BuiltinListField, nullptr, kAll, 0, kAny},          // 18
    {"FN$TRIM", BuiltinTrim, nullptr, kAll, 0, kAny},               // 19
    {"ENVELOP$", BuiltinEnvelop, nullptr, kAll, 1, 2},              // 20
    {"CHK$", BuiltinChooseText, nullptr, 1, 1, 1},                  // 21 first evaluated
    {"SORT$", BuiltinSort, nullptr, kAll, 1, 4},                    // 22
    {"EXEC$", nullptr, nullptr, kAll, 1, 2},                        // 23 application
    {"READ$", nullptr, nullptr, kAll, 1, 3},                        // 24 application, data
    {"WRITE", nullptr, nullptr, kAll, 3, 3},                        // 25 application, data
    {"MACRO$", BuiltinMacro, nullptr, kAll, 1, 3},                  // 26
    {"ENVRON$", BuiltinEnviron, nullptr, kAll, 1, 2},               // 27
    {"_$", BuiltinStore, nullptr, kAll, 0, 3},                      // 28
    {"KEY$", nullptr, nullptr, kAll, 0, 4},                         // 29 data
    {"TIME$", nullptr, nullptr, kAll, 0, 2},                        // 30 application
    {"IER", nullptr, nullptr, kAll, 0, 1},                          // 31 data
    {"EXP$", BuiltinTemplate, nullptr, 1, 1, 1},                    // 32 template evaluated
    {"SQLCHILD", BuiltinSqlChild, nullptr, 0, 0, kAny},             // 33 raw: evaluated nested
};

Status ExprBuiltinSet(uint16_t number, ExprBuiltinFn fn, ExprBuiltinAssignFn assign) {
  if (number < 1 || number > kExprBuiltinCount) return SINTAXERROR;
  kExprBuiltins[number - 1].fn = fn;
  kExprBuiltins[number - 1].assign = assign;
  return 0;
}

}  // namespace tl
