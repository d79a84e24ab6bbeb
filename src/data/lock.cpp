// Lock files of the data files (see lock.h): create-exclusive takes, releases
// by their maker only, and the administrator's break.
#include "data/lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/errors.h"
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

// The take itself: 0 taken, EEXIST held by someone, another errno value
// when the file cannot be made, -1 when no name can be formed.
int Take(uint16_t file, FileLock* lock) {
  *lock = FileLock{};
  if (SysIntTest(kSysUpStat, kUpTempData)) return 0;
  if (!LockName(file, lock->name)) return -1;
  // "x": the test for an existing lock and its creation are one step.
  std::FILE* f = FsOpen(lock->name, "wbx");
  if (!f) return errno == EEXIST ? EEXIST : (errno ? errno : EIO);
  bool ok = std::fputc(' ', f) != EOF;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    FsRemove(lock->name);
    return EIO;
  }
  lock->held = true;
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
  Status r = e < 0 ? Refused("", "lock file name cannot be formed")
                   : Refused(lock->name, e == EEXIST ? ": locked by another process"
                                                     : ": lock file not created");
  *lock = FileLock{};
  return r;
}

bool FileLockTry(uint16_t file, FileLock* lock) {
  if (ValidFile(file) && Take(file, lock) == 0) return true;
  *lock = FileLock{};
  return false;
}

void FileLockRelease(FileLock* lock) {
  if (lock->held && lock->name[0]) FsRemove(lock->name);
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
