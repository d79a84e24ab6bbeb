// The built-in functions of the expression language that work on data files
// and streams: FILEFIND, FILEREL, FILELOCATE, FILESEL, FN$FLDS (field
// references), KEY$, IER, and the fuller FN#FLEN (data files by name), READ$
// and WRITE (stream handles), which hand paths to the application layer.
//
// Two pieces of the relations layer (file sets and relational updates) are
// not part of this module; they reach FILESEL and FILEREL through
// BuiltinsDataSetRelations. Until they are installed, FILESEL with a
// selection command and a FILEREL not served by hook 3 are FEATUREREMOVED
// (148).
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// Installs this module's functions into the function table (replacing the
// application layer's FN#FLEN, READ$ and WRITE). Never fails; harmless to
// repeat; meant to be called with DataInstall.
void BuiltinsDataInit();

// The relational update of FILEREL: file a (resolved), file b, relation r,
// flags and the raw data expression; a status.
using RelationFollowFn = Status (*)(uint16_t a, uint16_t b, uint16_t r, uint16_t flags,
                                    DynString data);
// The file-selection command of FILESEL (a file set, or "RESTORE"); a status.
using FileSelectFn = Status (*)(DynString command);
// Installs the relations layer's pieces (null: none).
void BuiltinsDataSetRelations(RelationFollowFn follow, FileSelectFn select);

// Last keys that let FILEREL keep its soft-find bit.
constexpr int16_t kLastKeyPageUp = 23;
constexpr int16_t kLastKeyPageDown = 29;

}  // namespace tl
