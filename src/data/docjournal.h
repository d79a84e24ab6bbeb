// The journal that makes saving a document all-or-nothing.
//
// Saving a document deletes its records (the header and the lines, which
// share the first part of key 1) and adds them again, one record at a time,
// with update relations and statements in between. A process killed part way
// would leave a document without lines, or with half of them, and an index
// that no longer matches the data file. So before the first record changes,
// the records as they are go into an intent file beside the data file; the
// save ends by removing it. An intent file found when the file is next
// opened means a save that never finished: the document is put back as it
// was (its records found by the key prefix, whatever the save had done), and
// the index is built again from the data file.
//
// Files of a document save on file N (names from DataFileName):
//   N.FD.JNL        the intent: the document's key-1 prefix and its old records
//   N.FD.JNL.TMP    the intent while it is being written
//   N.DIR.JNL       the rebuilt index while a recovery writes it
// Intent form (numbers little-endian): "TLDOCJ01", record length L (16-bit),
// prefix length P (16-bit), record count n (32-bit), the P bytes of the
// prefix, n × L bytes of records, a 32-bit FNV-1a sum of everything before it.
//
// Invariants (they make a kill at any moment harmless):
//   1. No record of the document changes before the intent is complete,
//      synced and in place (written as N.FD.JNL.TMP, then renamed).
//   2. The save holds the file's lock from before the intent is written until
//      it is removed, so no other process takes the live save for a dead one.
//   3. A recovery is idempotent: it deletes every live record whose key-1
//      value begins with the prefix, adds the intent's records (into deleted
//      records first, then at the end), completes a partial last record as a
//      deleted one, and puts a new index in place by rename; only then is the
//      intent removed. Killed anywhere, it can run again from the start.
//   4. The save commits by removing the intent, after its last record and
//      index are written (DataFileFlush): the old document or the new one is
//      whole, never a mixture.
// Another process's changes to other records of the file are kept by a
// recovery (it works on the data file as it is); the document's update
// relations on other files are not undone.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"
#include "data/lock.h"

namespace tl {

// How long a save waits for another process's hold of the file's lock.
constexpr int kDocJournalLockWaitMs = 3000;

// A document save under way.
struct DocJournal {
  uint16_t file = 0;
  bool active = false;
  FileLock lock;  // taken by the save unless the file is open exclusively here
  char name[kStreamNameMax] = {};  // the intent file
};

// Starts the save of the document whose records have key-1 values beginning
// with prefix, in file (1..count, open): takes the lock when this process
// does not hold it (FileLockHeldHere; waiting up to kDocJournalLockWaitMs), copies the records into the intent file and puts it in
// place (invariant 1). The file's images and position are kept. In
// temporary-data mode (_UPSTAT 0x02) nothing is journalled (0, j inactive).
// 0; 168;
// 175 (the lock is held elsewhere); 137 (the intent cannot be written; nothing
// changed) or a read's error; 145.
Status DocJournalBegin(uint16_t file, DynString prefix, DocJournal* j);
// Commits the save (invariant 4): removes the intent and releases the lock
// taken by Begin. 0, or 137 when the intent cannot be removed (the next open
// then puts the old document back).
Status DocJournalCommit(DocJournal* j);
// Gives up a save that failed: the file is closed, recovered (the document
// put back as the intent holds it) and opened again with its mode; the lock
// is released. 0 or the recovery's or the open's error.
Status DocJournalRollback(DocJournal* j);

// Whether file has an intent file (a save that never finished).
bool DocJournalLeftovers(uint16_t file);
// Settles an intent file (invariant 3). The caller holds the file's lock and
// does not have the file open. 0 (also when there is none); 168; 137
// (recorded) when the data or the index cannot be written or the intent is
// for another record length; 130 when the data file cannot be read; 145.
Status DocJournalRecover(uint16_t file);
// Settles an intent file before the file is opened: only when there is one,
// the file is not open in this process and its lock can be taken (a holder
// may be a save at work). 0 or DocJournalRecover's error.
Status DocJournalRecoverIfNeeded(uint16_t file);

// Tests only: a function called after each step of a document save and of a
// recovery (null: none), with a step number counted from 1 by the caller of
// DocJournalStep.
void DocJournalSetStepHook(void (*hook)(int step));
// Reports the next step to the hook (used by the save and the recovery).
void DocJournalStep();
// Steps reported since the hook was set.
int DocJournalSteps();

}  // namespace tl
