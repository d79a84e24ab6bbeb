// Lock files of the data files, for every holder: a data file opened in an
// exclusive mode (datafile.h), a reorganisation, a recovery. One name and one
// form, so each refuses the others.
//
// A lock file is the file's stored name followed by ".lock", in the current
// folder, holding one blank. Its presence means some process holds the file
// exclusively; its holder also keeps an advisory lock (fs.h) on it, which
// the system drops when the holder ends however it ends, so a lock file
// whose advisory lock is free was left by a process that no longer runs.
//
// Life of a lock file:
//
//     (none) --take: made under a private name, advisory lock taken, linked
//               to the lock name (fails when it exists)--> held
//     held --release: removed, then the advisory lock dropped--> (none)
//     held --holder killed--> stale (advisory lock free)
//     stale --next take: advisory lock taken, still the same file, removed,
//               with a log block--> (none) --> the take starts again
//     any --FileLockBreak (an administrator, tlx reorg FILE --unlock)--> (none)
//
// Invariants:
//   1. A lock file appears under its name in one atomic step (a link of a
//      file already complete and already advisory-locked): of two processes
//      trying at once exactly one succeeds, and no one can ever see a lock
//      file of a live holder without its advisory lock.
//   2. A FileLock removes only a lock file it made itself; a stale one is
//      removed only by a taker that holds its advisory lock and has checked
//      that the name still names that very file.
//   3. In temporary-data mode (bit 0x02 of _UPSTAT) no lock file is used: a
//      take succeeds without one, and the release has nothing to remove.
//   4. A process lists the lock files it holds from take to release: a step
//      working inside its caller's hold learns it from FileLockHeldHere
//      instead of being refused by its own lock.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "data/stream.h"

namespace tl {

// One holder's lock on one data file.
struct FileLock {
  char name[kStreamNameMax] = {};  // the lock file's name; empty when none is held
  bool held = false;               // this holder created the lock file
  int fd = -1;                     // the lock file opened, its advisory lock held
};

// Takes the lock of file (1..count) into *lock. A lock file left by a
// process that no longer runs is removed first (a log block tells). 0 when
// taken (or in temporary-data mode, where nothing is made); 175 (Permission
// Denied), recorded under DataFile with "<lock name>: locked by another
// process (when it no longer runs: tlx reorg <file> --unlock)" as the
// context, when a live holder has it; 175 with ": lock file not created"
// when it cannot be made; 168 for an invalid file.
Status FileLockTake(uint16_t file, FileLock* lock);
// FileLockTake without recording anything: true when taken (or nothing is
// needed in temporary-data mode).
bool FileLockTry(uint16_t file, FileLock* lock);
// FileLockTake, retried for up to wait_ms while another process holds the
// lock (its holder is at work for milliseconds, such as another terminal's
// document save). 0 or FileLockTake's status after the wait.
Status FileLockWait(uint16_t file, FileLock* lock, int wait_ms);
// Whether this process holds the lock of file (a take not yet released): a
// step inside that hold, such as a document save whose caller took the lock
// around it, must not take it again (the second take is refused).
bool FileLockHeldHere(uint16_t file);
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
