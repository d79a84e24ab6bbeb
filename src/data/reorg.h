// Reorganisation of a data file: the live records written again side by side
// (deleted ones dropped) and the index built afresh from them.
//
// Files of a reorganisation of file N (names from DataFileName):
//   N.FD, N.DIR        the file set in use (data and index)
//   N.TMP              the new data file while it is being written
//   N.DIR.TMP          the new index while it is being written
// (".NDX" in place of ".DIR" with the index option of _COMPAT.)
//
// Invariants (they make a kill at any moment harmless):
//   1. N.FD and N.DIR are not touched until N.TMP and N.DIR.TMP are complete
//      and closed.
//   2. The new set is put in place by two renames, data first: N.TMP -> N.FD
//      (the commit point), then N.DIR.TMP -> N.DIR. So N.DIR.TMP present
//      with N.TMP absent means "committed, index still to be put in place";
//      N.TMP present means "not committed".
//   3. Leftovers are settled by ReorganiseRecover: a committed reorganisation
//      is finished (its index renamed into place), an uncommitted one undone
//      (N.DIR.TMP removed before N.TMP, so that an undo killed half way is
//      still read as uncommitted). Either way the old or the new set is
//      whole afterwards, and nothing the old set held is lost: the new data
//      file holds every record of the old one that is not marked deleted.
//   4. The whole reorganisation runs under the file's lock (lock.h), so no
//      exclusive user (a maintenance window, another reorganisation) works
//      on the file meanwhile, and under its change lock (datafile.cpp), so
//      no writer sharing the file changes it meanwhile. A killed
//      reorganisation leaves its lock file, as any killed exclusive holder
//      does; the next taker sees that its holder is gone and removes it.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// Called once per record of the old data file, in record order: the record's
// key-1 value (a view, valid during the call), its number from 0 and the
// number of records. Deleted records are reported too.
using ReorganiseProgress = void (*)(void* context, DynString key, uint32_t record,
                                    uint32_t records);

// Reorganises file (0 or 255: the current file): closes it when this process
// has it open, takes its lock, settles leftovers of an earlier run, writes
// the live records of N.FD in their order into a new data file, builds its
// index (equal keys in record order, as additions one by one would), and puts
// both in place (invariants above). A trailing partial record (a write that
// never completed) is dropped. The file is left closed. 0; 168 (invalid file);
// 175 (locked by another process: nothing done); 131 (a read of the old data
// file came short), 137 (the new files cannot be written or put in place),
// 145 (no memory) - each recorded with the file and, for record errors, the
// record's key value in the context; the old set is then still in place,
// unless the data rename succeeded and the index rename failed, which the
// next recovery finishes.
Status FileReorganise(uint16_t file, ReorganiseProgress progress, void* context);

// Whether file has leftovers of a reorganisation (N.TMP or N.DIR.TMP).
bool ReorganiseLeftovers(uint16_t file);
// Settles leftovers (invariant 3). The caller holds the file's lock and does
// not have the file open. 0 (also when there is nothing to do), 168, or 137
// recorded when a rename or removal fails.
Status ReorganiseRecover(uint16_t file);
// Settles leftovers before the file is opened: only when there are some, the
// file is not open in this process and its lock can be taken (another holder
// may be a reorganisation at work, which is then left alone). 0 or
// ReorganiseRecover's error.
Status ReorganiseRecoverIfNeeded(uint16_t file);

// Stages reported to the test hook.
constexpr int kReorgStageLocked = 1;        // lock taken, leftovers settled
constexpr int kReorgStageDataWritten = 2;   // N.TMP complete and closed
constexpr int kReorgStageIndexWritten = 3;  // N.DIR.TMP complete and closed
constexpr int kReorgStageDataRenamed = 4;   // N.TMP is now N.FD (committed)
constexpr int kReorgStageIndexRenamed = 5;  // N.DIR.TMP is now N.DIR
// Tests only: a function called at each stage (null: none).
void ReorganiseSetStageHook(void (*hook)(int stage));

}  // namespace tl
