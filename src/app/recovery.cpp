// The recovery options: the dialog, the actions it runs, the backup copy and
// the test that proposes a backup. See recovery.h for the invariants.
#include "app/recovery.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/log.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "format/clock.h"
#include "format/date.h"
#include "platform/fs.h"

namespace tl {

namespace {

RecoveryAccess g_access = {};
AskFlagsFn g_ask = nullptr;
std::string g_replaced;  // the folder of the last restore's kept files

const char kTitle[] = "Reorg. Options";
const char kLabels[] = "UnLock,Reorg.,Backup,Restore";

DynString Z(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

bool EndsWithNoCase(const std::string& name, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = name[name.size() - n + i], b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The names of the regular files of folder (byte order) that a backup
// copies: lock files, unfinished copies and the session file left out
// (invariant 3). Empty when there are none; *listed gets ListFiles' code.
std::vector<std::string> CopiedNames(const std::string& folder, Status* listed) {
  std::vector<std::string> names;
  uint16_t mark = StrMark();
  std::string session(StrView(ExpandName(StrFromZ("%APNAME%FSTAT.DAT"))));
  for (char& c : session) c = char(std::tolower(static_cast<unsigned char>(c)));
  DynString list = ListFiles(PathJoin(Z(folder), StrFromZ("*.*")));
  *listed = StrCheck(list);
  // Split by hand: a file name may hold a quote, which the list rules would
  // take for the start of a quoted section.
  const std::string all = *listed == 0 ? std::string(StrView(list)) : std::string();
  for (size_t at = 0; *listed == 0 && at <= all.size();) {
    size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    std::string name = all.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == "." || name == "..") continue;
    if (EndsWithNoCase(name, ".lock") || EndsWithNoCase(name, ".tlcopy")) continue;
    if (name.size() == session.size() && EndsWithNoCase(name, session.c_str())) continue;
    names.push_back(name);
  }
  StrRelease(mark);
  return names;
}

std::string Joined(const std::string& folder, const std::string& name) {
  uint16_t mark = StrMark();
  std::string out(StrView(PathJoin(Z(folder), Z(name))));
  StrRelease(mark);
  return out;
}

// A fresh dated folder beside the backup folder for the working files a
// restore replaces. Empty when none could be made.
std::string MakeReplacedFolder(const std::string& backup) {
  uint16_t mark = StrMark();
  std::string parent(StrView(PathPart(Z(backup), kPathDrive | kPathFolder)));
  StrRelease(mark);
  ClockTime t = ClockNow();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "Replaced-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  for (int k = 1; k < 100; ++k) {
    std::string name = stamp;
    if (k > 1) name += "-" + std::to_string(k);
    std::string folder = Joined(parent, name);
    if (FsMakeFolder(folder) == 0) return folder;
    if (errno != EEXIST) break;
  }
  return std::string();
}

// Step of a restore before anything is replaced: the working files that the
// backup's files will replace are copied into a dated folder (invariant 2).
Status KeepReplaced(const std::string& work, const std::string& backup,
                    const std::vector<std::string>& names) {
  g_replaced.clear();
  std::vector<std::string> replaced;
  for (const std::string& name : names)
    if (FsExists(Joined(work, name)) && !FsIsFolder(Joined(work, name))) replaced.push_back(name);
  if (replaced.empty()) return 0;
  std::string folder = MakeReplacedFolder(backup);
  if (folder.empty()) {
    ErrorContext(DISKWRITERROR, Z(backup), false);
    return ErrorRecord(1, ModStreams, DISKWRITERROR, DISKWRITERROR);
  }
  for (const std::string& name : replaced) {
    uint16_t mark = StrMark();
    Status s = FileCopy(Z(Joined(work, name)), Z(Joined(folder, name)));
    StrRelease(mark);
    if (s) return s;
  }
  g_replaced = folder;
  return 0;
}

// Notes in the log where a restore kept the files it replaced. Written after
// the copies: the backup may hold a log file that replaces the working one.
void NoteReplaced(const std::string& backup) {
  if (g_replaced.empty()) return;
  uint16_t mark = StrMark();
  std::string note =
      "Restore from " + backup + ": the working files it replaced are kept in " + g_replaced;
  LogBlock(Z(note), StrMake("", 0));
  StrRelease(mark);
}

}  // namespace

void RecoverySetAccess(RecoveryAccess access) { g_access = access; }

AskFlagsFn RecoverySetAskFlags(AskFlagsFn ask) {
  AskFlagsFn old = g_ask;
  g_ask = ask;
  return old;
}

DynString RecoveryReplacedFolder() { return Z(g_replaced); }

Status FileCopy(DynString source, DynString target) {
  if (Status c = StrCheck(source)) return c;
  if (Status c = StrCheck(target)) return c;
  if (FsCopyFile(StrView(source), StrView(target)) == 0) return 0;
  const int e = errno;
  Status code = e == ENOENT                   ? FileNotFound
                : (e == EACCES || e == EPERM) ? PermissionDenied
                                              : 0xFFFF;
  ErrorContext(code, source, false);
  if (code != 0xFFFF) ErrorRecord(1, ModStreams, code, code);
  return code;
}

Status BackupCopy(bool restore) {
  uint16_t mark = StrMark();
  const std::string work(StrView(CurrentFolder()));
  // "Backups" below an unset documents folder is relative: made whole here,
  // so that the folder a restore keeps files in can be told to anyone.
  const std::string backup(StrView(PathResolve(Z(work), AppPath(APPPATH_BACKUP))));
  StrRelease(mark);
  if (restore) g_replaced.clear();
  const std::string& source = restore ? backup : work;
  const std::string& target = restore ? work : backup;
  if (!restore && !FsIsFolder(backup)) {
    mark = StrMark();
    Status made = MakeFolder(Z(backup));
    StrRelease(mark);
    if (made) return made;
  }
  Status listed = 0;
  std::vector<std::string> names = CopiedNames(source, &listed);
  if (names.empty()) {
    Status code = listed ? listed : FileNotFound;
    ErrorContext(code, Z(source), false);
    return ErrorRecord(1, ModStreams, code, code);
  }
  if (restore) {
    if (Status s = KeepReplaced(work, backup, names)) return s;
  }
  Status s = 0;
  for (const std::string& name : names) {
    mark = StrMark();
    s = FileCopy(Z(Joined(source, name)), Z(Joined(target, name)));
    if (s) ErrorContext(s, Z(name), false);
    StrRelease(mark);
    if (s) break;
  }
  if (restore) NoteReplaced(backup);
  return s;
}

int BackupDue() {
  uint16_t mark = StrMark();
  const std::string backup(StrView(AppPath(APPPATH_BACKUP)));
  const std::string today(StrView(DateToday()));
  StrRelease(mark);
  if (!FsIsFolder(backup)) {
    mark = StrMark();
    MakeFolder(Z(backup));
    StrRelease(mark);
    return 1;
  }
  Status listed = 0;
  int newest = 0;
  for (const std::string& name : CopiedNames(backup, &listed)) {
    if (!EndsWithNoCase(name, ".fd")) continue;
    int date = FsWriteDate(Joined(backup, name));
    if (date > newest) newest = date;
    if (newest >= std::atoi(today.c_str())) return 0;
  }
  return 1;
}

Status RecoveryRun(uint16_t bits) {
  Status s = 0;
  for (uint16_t n = 1; s == 0 && g_access.file_name && n != 0; ++n) {
    uint16_t mark = StrMark();
    DynString name = g_access.file_name(n);
    if (StrCheck(name) || name.length == 0) {
      StrRelease(mark);
      break;
    }
    if (g_access.popup_show) g_access.popup_show(name);
    StrRelease(mark);
    if ((bits & kRecoverUnlock) && g_access.unlock) s = g_access.unlock(n);
    if (s == 0 && (bits & kRecoverReorganise) && g_access.reorganise) s = g_access.reorganise(n);
  }
  if (s == 0 && (bits & (kRecoverBackup | kRecoverRestore)))
    s = BackupCopy((bits & kRecoverRestore) != 0);
  if (g_access.popup_close) g_access.popup_close();
  return s;
}

Status RecoveryDialog() {
  const int16_t saved = SysInt(kSysUser01);
  SysIntSet(kSysUser01, BackupDue() ? 7 : 3);
  SysIntFlag(kSysAuxStat, kAuxRecoveryDialog, true);
  Status s = 0;
  if (g_ask) {
    uint16_t mark = StrMark();
    s = g_ask(StrFromZ(kTitle), StrFromZ(kLabels), kSysUser01);
    StrRelease(mark);
    if (s == 0) {
      s = RecoveryRun(uint16_t(SysInt(kSysUser01)));
      if (s == 0) ErrorBox(0);
    } else if (s == UserCanceled) {
      s = 0;  // nothing chosen: nothing failed
    }
  }
  SysIntFlag(kSysAuxStat, kAuxRecoveryDialog, false);
  SysIntSet(kSysUser01, saved);
  return s;
}

}  // namespace tl
