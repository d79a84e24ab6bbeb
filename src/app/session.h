// The session status file "%APNAME%FSTAT.DAT" (TLFSTAT.DAT in the current
// folder): one decimal digit, 1 while a session runs and 0 after a clean end,
// so that the next start can tell that the last one did not end cleanly.
#pragma once
#include <cstdint>

#include "core/status.h"

namespace tl {

// The recovery options offered after an unclean end (installed by the
// recovery dialog); its result is not looked at.
using RecoveryDialogFn = Status (*)();
// Installs the recovery dialog (null: none); returns the one it replaces.
RecoveryDialogFn SessionSetRecovery(RecoveryDialogFn dialog);

// Compares the file's digit (a missing or empty file, or another first
// character, reads 0) with state (0 or 1): equal and 1 means the previous
// session did not end cleanly: message 0115 in a warning box, then the
// recovery dialog, the file left as it is; equal and 0: nothing; different:
// the digit of state is written over the file's first character (the file is
// created when missing). 0, or 138 (DISKOPENERROR) / 137 (DISKWRITERROR) with
// the file name as context when the write fails.
Status SessionMark(int state);

}  // namespace tl
