// The recovery options offered at start-up after a run that did not end
// cleanly (the session file still held 1, see session.h): remove the data
// files' lock files, reorganise the data files, back the working files up or
// restore them from the backup folder.
//
// The working files are the regular files of the current folder; the backup
// folder is APPPATH_BACKUP ("Backups" below the documents folder). A backup
// set is recognised by its data files, the files with the extension "FD".
//
// Invariants:
//   1. Every copy is whole or absent: a file is copied to a fresh file beside
//      its target, synced, and renamed over the target (folder synced too).
//      A kill leaves each target either as it was or as the new copy.
//   2. A restore loses nothing: before any working file is replaced, the
//      working files it will replace are copied into a dated folder beside
//      the backup folder ("Replaced-YYYYMMDD-HHMMSS"). Until that folder is
//      complete, no working file is touched.
//   3. Lock files ("*.lock": some process holds a data file), unfinished
//      copies ("*.tlcopy") and the session file ("%APNAME%FSTAT.DAT": a
//      restore must not take back the mark of the session now running) are
//      never copied either way, and sub-folders are never walked.
//
// The data files, their locks, their reorganisation and the progress pop-up
// live in layers above this one; they are handed in with RecoverySetAccess.
// The question that asks for the options (a field capture) is handed in with
// RecoverySetAskFlags.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// Action bits, held in _USER01 while the dialog is open.
constexpr uint16_t kRecoverUnlock = 1;
constexpr uint16_t kRecoverReorganise = 2;
constexpr uint16_t kRecoverBackup = 4;
constexpr uint16_t kRecoverRestore = 8;
// Bit of _AUXSTAT set while the dialog is open (logical fields as check boxes).
constexpr uint16_t kAuxRecoveryDialog = 16;

// What RecoveryRun needs from the layers above. Null members: none (no data
// files to walk; no pop-up).
struct RecoveryAccess {
  // Name of data file n (1, 2, ... in dictionary order); empty beyond the last.
  DynString (*file_name)(uint16_t n);
  // Removes data file n's lock file, whoever made it: 0 or a code.
  Status (*unlock)(uint16_t n);
  // Reorganises data file n: 0 or a code.
  Status (*reorganise)(uint16_t n);
  // Shows or updates the centred message pop-up; closes it.
  Status (*popup_show)(DynString text);
  void (*popup_close)();
};
void RecoverySetAccess(RecoveryAccess access);

// Asks for option bits: one logical field per name of the ","-list, preset
// from the bits of system integer `variable`, which gets the answers when the
// user confirms. 0 when confirmed, 122 when cancelled, or an error.
using AskFlagsFn = Status (*)(DynString title, DynString names, uint16_t variable);
// Installs the question (null: none); returns the one it replaces.
AskFlagsFn RecoverySetAskFlags(AskFlagsFn ask);

// The dialog: _USER01 preset to UnLock, Reorg. and, when BackupDue, Backup;
// bit 16 of _AUXSTAT set meanwhile; the options asked ("Reorg. Options",
// "UnLock,Reorg.,Backup,Restore"); when confirmed, RecoveryRun, and the
// success box (message 0005) when it gives 0. _USER01 and the bit are put
// back. 0 (also when cancelled, and when no question is installed: then
// nothing is done), or the code of the first failed action or of the question.
Status RecoveryDialog();
// Runs the actions of bits: for each data file in order, its name in the
// pop-up, then with bit 1 its lock file removed, with bit 2 its
// reorganisation; then with bit 4 or 8 BackupCopy (bit 8: restore). The
// first failure stops the rest. The pop-up is closed. 0 or the code.
Status RecoveryRun(uint16_t bits);
// 1 when no backup was made today (the backup folder is missing - it is
// created then -, holds no file, or none of its "FD" files was written
// today), else 0.
int BackupDue();
// Copies the working files into the backup folder (created when missing),
// or with restore the backup folder's files into the current folder, first
// keeping the working files it replaces (invariant 2). 164 with the folder
// as context when the source holds no file (nothing copied); a failed copy
// stops the loop with the file's name as context (FileCopy's code).
Status BackupCopy(bool restore);
// Where the last restore of this run kept the working files it replaced
// (view of an internal text); empty when it replaced none.
DynString RecoveryReplacedFolder();
// Copies source over target (invariant 1). 0; 164 (File Not Found), 175
// (Permission Denied) or 0xFFFF for any other failure, with the source path
// as error context.
Status FileCopy(DynString source, DynString target);

}  // namespace tl
