// Lock files of the data files, for every holder: a data file opened in an
// exclusive mode (datafile.h), a reorganisation, a recovery. One name and one
// form, so each refuses the others.
//
// A lock file is the file's stored name followed by ".lock", in the current
// folder, holding one blank. Its presence means some process holds the file
// exclusively. Invariants:
//   1. A lock is taken by creating the file exclusively (one atomic step): of
//      two processes trying at once, exactly one succeeds.
//   2. A FileLock removes only a lock file it created itself.
//   3. In temporary-data mode (bit 0x02 of _UPSTAT) no lock file is used: a
//      take succeeds without one, and the release has nothing to remove.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "data/stream.h"

namespace tl {

// One holder's lock on one data file.
struct FileLock {
  char name[kStreamNameMax] = {};  // the lock file's name; empty when none is held
  bool held = false;               // this holder created the lock file
};

// Takes the lock of file (1..count) into *lock. 0 when taken (or in
// temporary-data mode, where nothing is made); 175 (Permission Denied),
// recorded under DataFile with "<lock name>: locked by another process" as
// the context, when the lock file exists; 175 with ": lock file not created"
// when it cannot be made; 168 for an invalid file.
Status FileLockTake(uint16_t file, FileLock* lock);
// FileLockTake without recording anything: true when taken (or nothing is
// needed in temporary-data mode).
bool FileLockTry(uint16_t file, FileLock* lock);
// Removes the lock file when *lock holds it and forgets it. Never fails (a
// lock file that cannot be removed is left, as a kill would leave it).
void FileLockRelease(FileLock* lock);
// Whether the lock file of file exists (whoever made it); false for an
// invalid file.
bool FileLockExists(uint16_t file);
// Removes the lock file of file whoever made it: for an administrator, when
// the process that held it no longer runs. 0 (also when there was none), 168,
// or 175 when it exists and cannot be removed.
Status FileLockBreak(uint16_t file);

}  // namespace tl
