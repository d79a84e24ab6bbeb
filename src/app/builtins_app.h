// The built-in functions of the expression language that need the formatting
// or application layers: FN#FLEN (disk files), FN#VALN, FN$DATE, FN$MASK,
// EXEC$, READ$ and WRITE (paths), TIME$, and the names MACRO$ looks up with
// its flag 4. BuiltinsAppInit installs them into the function table.
//
// The stream-handle forms of READ$ and WRITE and the data-file form of
// FN#FLEN belong to the data layer, which installs fuller versions that hand
// the path forms back to the functions declared here. Until it does, a stream
// handle is FEATUREREMOVED (148).
#pragma once
#include "lang/expr.h"

namespace tl {

// Installs this layer's functions into the slots still empty, and the MACRO$
// name lookup. Never fails; harmless to repeat.
void BuiltinsAppInit();

// FN#FLEN of a path: the size in bytes of the disk file (0 when missing).
Status BuiltinFileLength(const ExprCall& call, ExprValue* result);
// READ$ of a path (folder variables expanded): length bytes (-1: to the end)
// from the position; the empty text on any failure, a file part longer than
// 65,535 bytes included.
Status BuiltinRead(const ExprCall& call, ExprValue* result);
// WRITE of a path: the status as the number result (0, 137 DISKWRITERROR,
// 138 DISKOPENERROR, 163 for a position below -3, or the settings update's).
Status BuiltinWrite(const ExprCall& call, ExprValue* result);
// The rest of this layer's functions (entries of the function table).
Status BuiltinValueNumber(const ExprCall& call, ExprValue* result);  // FN#VALN
Status BuiltinDate(const ExprCall& call, ExprValue* result);         // FN$DATE
Status BuiltinMask(const ExprCall& call, ExprValue* result);         // FN$MASK
Status BuiltinExec(const ExprCall& call, ExprValue* result);         // EXEC$
Status BuiltinTime(const ExprCall& call, ExprValue* result);         // TIME$

}  // namespace tl
