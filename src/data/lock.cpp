// Lock files of the data files (see lock.h for their life): takes by a link
// of a complete, advisory-locked file, stale locks recognised by their free
// advisory lock, releases by their maker only, and the administrator's break.
#include "data/lock.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/errors.h"
#include "app/log.h"
#include "core/strarea.h"
#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {

namespace {

// The lock name of file into out (kStreamNameMax bytes); false when it
// cannot be formed.
bool LockName(uint16_t file, char* out) {
  uint16_t m = StrMark();
  DynString name = DataFileLockName(file);
  bool ok = !StrIsError(name) && name.length < kStreamNameMax;
  if (ok) {
    std::memcpy(out, name.data, name.length);
    out[name.length] = 0;
  }
  StrRelease(m);
  return ok;
}

Status Refused(const char* name, const char* why) {
  uint16_t m = StrMark();
  ErrorContext(PermissionDenied, StrConcat(StrFromZ(name), StrFromZ(why)), false);
  StrRelease(m);
  return ErrorRecord(1, ModDataFile, PermissionDenied, PermissionDenied);
}

bool ValidFile(uint16_t file) { return file >= 1 && file <= FileCount(); }

// The lock files this process holds, by name: a second take of one of them
// would find it "held by someone" (its advisory lock belongs to our first
// open), so a holder working inside another's hold asks here first. A name
// is listed from its take to its release; at most one holder a file. The
// taker's process id goes with it: a forked child inherits the list, not
// the holds.
struct Held {
  char name[kStreamNameMax];
  long pid;
};
Held g_held[kMaxFiles];

void HeldAdd(const char* name) {
  for (Held& h : g_held)
    if (!h.name[0]) {
      std::memcpy(h.name, name, std::strlen(name) + 1);
      h.pid = long(::getpid());
      return;
    }
  // Full (every file locked here already): the lock is still held, only a
  // nested take will be refused as by another process.
}

void HeldRemove(const char* name) {
  for (Held& h : g_held)
    if (h.name[0] && std::strcmp(h.name, name) == 0) h.name[0] = 0;
}

// Removes the lock file `name` when the process that made it no longer runs
// (its advisory lock is free) and writes a log block. True when removed (or
// already gone), false when a live holder has it.
bool BreakStale(const char* name) {
  int fd = FsLockOpen(name, false);
  if (fd < 0) return errno == ENOENT;
  bool gone = false;
  // Only the process holding the stale file's advisory lock may remove it,
  // and only while the name still names that file: a lock made anew since
  // (another taker broke this one first) is left alone.
  if (FsLockTake(fd, true, 0) == 0) {
    gone = !FsSameFileFd(fd, name) || FsRemove(name) == 0;
    if (gone && !FsExists(name)) {
      uint16_t m = StrMark();
      LogBlock(StrConcat(StrFromZ(name),
                         StrFromZ(": lock file of a process that no longer runs removed")),
               StrFromZ(""));
      StrRelease(m);
    }
  }
  FsLockClose(fd);
  return gone;
}

// The take itself: 0 taken, EEXIST held by someone, another errno value
// when the file cannot be made, -1 when no name can be formed.
int Take(uint16_t file, FileLock* lock) {
  *lock = FileLock{};
  if (SysIntTest(kSysUpStat, kUpTempData)) return 0;
  if (!LockName(file, lock->name)) return -1;
  // The lock file is made whole under a private name, locked, and then
  // linked to its name: it appears complete and locked, or not at all.
  char own[kStreamNameMax + 24];
  std::snprintf(own, sizeof own, "%s.%ld", lock->name, long(::getpid()));
  std::FILE* f = FsOpen(own, "wb");
  if (!f) return errno ? errno : EIO;
  bool ok = std::fputc(' ', f) != EOF;
  ok = std::fclose(f) == 0 && ok;
  int fd = ok ? FsLockOpen(own, false) : -1;
  if (fd < 0 || FsLockTake(fd, true, 0) != 0) {
    FsLockClose(fd);
    FsRemove(own);
    return EIO;
  }
  int e = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    e = FsLink(own, lock->name) == 0 ? 0 : (errno ? errno : EIO);
    if (e != EEXIST || !BreakStale(lock->name)) break;
  }
  FsRemove(own);
  if (e) {
    FsLockClose(fd);
    return e;
  }
  lock->fd = fd;
  lock->held = true;
  HeldAdd(lock->name);
  return 0;
}

}  // namespace

Status FileLockTake(uint16_t file, FileLock* lock) {
  if (!ValidFile(file)) {
    *lock = FileLock{};
    return FileCheck(file, kAnyField);
  }
  int e = Take(file, lock);
  if (e == 0) return 0;
  Status r;
  if (e < 0) {
    r = Refused("", "lock file name cannot be formed");
  } else if (e == EEXIST) {
    // The command that clears a lock whose holder is gone for good (one the
    // test above cannot see, such as a lock on another machine's share).
    char why[kStreamNameMax + 96];
    uint16_t m = StrMark();
    std::string_view bare = StrView(DataFileName(file, kNameBare));
    std::snprintf(why, sizeof why,
                  ": locked by another process (when it no longer runs: tlx reorg %.*s --unlock)",
                  int(bare.size()), bare.data());
    StrRelease(m);
    r = Refused(lock->name, why);
  } else {
    r = Refused(lock->name, ": lock file not created");
  }
  *lock = FileLock{};
  return r;
}

bool FileLockTry(uint16_t file, FileLock* lock) {
  if (ValidFile(file) && Take(file, lock) == 0) return true;
  *lock = FileLock{};
  return false;
}

Status FileLockWait(uint16_t file, FileLock* lock, int wait_ms) {
  // Polled: a lock file has no waiting list. 20 ms is short beside a save.
  for (int waited = 0; waited < wait_ms; waited += 20) {
    if (FileLockTry(file, lock)) return 0;
    FsSleepMs(20);
  }
  return FileLockTake(file, lock);
}

bool FileLockHeldHere(uint16_t file) {
  char name[kStreamNameMax];
  if (!ValidFile(file) || !LockName(file, name)) return false;
  for (const Held& h : g_held)
    if (h.name[0] && h.pid == long(::getpid()) && std::strcmp(h.name, name) == 0) return true;
  return false;
}

void FileLockRelease(FileLock* lock) {
  // Removed while its advisory lock is still held, so that no taker can
  // take it for a stale one in between.
  if (lock->held && lock->name[0]) {
    FsRemove(lock->name);
    HeldRemove(lock->name);
  }
  FsLockClose(lock->fd);
  *lock = FileLock{};
}

bool FileLockExists(uint16_t file) {
  char name[kStreamNameMax];
  return ValidFile(file) && LockName(file, name) && FsExists(name);
}

Status FileLockBreak(uint16_t file) {
  if (!ValidFile(file)) return FileCheck(file, kAnyField);
  char name[kStreamNameMax];
  if (!LockName(file, name) || !FsExists(name)) return 0;
  if (FsRemove(name) != 0) return Refused(name, ": lock file cannot be removed");
  return 0;
}

}  // namespace tl
