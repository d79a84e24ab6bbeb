// The table of the runtime's built-in functions of the expression language:
// names, how many arguments are evaluated before the call and the counts
// accepted. A function whose code is not written yet has a null entry, and a
// call of it fails with FEATUREREMOVED (148) rather than giving a wrong value.
#include "lang/expr.h"

namespace tl {

namespace {
constexpr uint8_t kAll = kExprAllArgs;
constexpr uint8_t kAny = kExprMaxArgs;
}  // namespace

// ORDER BUILTINS: name, function, assignment, evaluated, min, max.
const ExprBuiltin kExprBuiltins[kExprBuiltinCount] = {
    {"_#", nullptr, nullptr, kAll, 1, 3},           // 1
    {"FN#FLEN", nullptr, nullptr, kAll, 1, 1},      // 2
    {"FN#SLEN", nullptr, nullptr, kAll, 1, 1},      // 3
    {"FN#PARM", nullptr, nullptr, kAll, 1, 3},      // 4
    {"FN#VALN", nullptr, nullptr, kAll, 1, 3},      // 5
    {"FN#ACUM", nullptr, nullptr, 0, 0, kAny},      // 6 raw
    {"CHK#", nullptr, nullptr, 1, 0, kAny},         // 7 first evaluated
    {"FILEFIND", nullptr, nullptr, kAll, 1, 4},     // 8
    {"FILEREL", nullptr, nullptr, 4, 3, 4},         // 9 at most 4 evaluated
    {"FILELOCATE", nullptr, nullptr, kAll, 1, 2},   // 10
    {"FILESEL", nullptr, nullptr, kAll, 1, 2},      // 11
    {"FN$CHNG", nullptr, nullptr, kAll, 2, 4},      // 12
    {"FN$CHRS", nullptr, nullptr, kAll, 1, 2},      // 13
    {"FN$DATE", nullptr, nullptr, kAll, 0, 2},      // 14
    {"FN$FLDS", nullptr, nullptr, 0, 0, kAny},      // 15 raw
    {"FN$MASK", nullptr, nullptr, kAll, 2, 3},      // 16
    {"FN$MIDS", nullptr, nullptr, kAll, 2, 3},      // 17
    {"FN$PARM", nullptr, nullptr, kAll, 0, kAny},   // 18
    {"FN$TRIM", nullptr, nullptr, kAll, 0, kAny},   // 19
    {"ENVELOP$", nullptr, nullptr, kAll, 1, 2},     // 20
    {"CHK$", nullptr, nullptr, 1, 0, kAny},         // 21 first evaluated
    {"SORT$", nullptr, nullptr, kAll, 1, 4},        // 22
    {"EXEC$", nullptr, nullptr, kAll, 1, 2},        // 23
    {"READ$", nullptr, nullptr, kAll, 1, 3},        // 24
    {"WRITE", nullptr, nullptr, kAll, 3, 3},        // 25
    {"MACRO$", nullptr, nullptr, kAll, 1, 3},       // 26
    {"ENVRON$", nullptr, nullptr, kAll, 1, 2},      // 27
    {"_$", nullptr, nullptr, kAll, 0, 3},           // 28
    {"KEY$", nullptr, nullptr, kAll, 0, 4},         // 29
    {"TIME$", nullptr, nullptr, kAll, 0, 2},        // 30
    {"IER", nullptr, nullptr, kAll, 0, 1},          // 31
    {"EXP$", nullptr, nullptr, 1, 1, 1},            // 32 template evaluated
    {"SQLCHILD", nullptr, nullptr, kAll, 0, kAny},  // 33
};

}  // namespace tl
