// Trace lines, log blocks and the internal assertion.
#include "app/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/errors.h"
#include "app/msgbox.h"
#include "app/paths.h"
#include "core/tables.h"
#include "format/date.h"
#include "lang/env.h"
#include "platform/fs.h"

namespace tl {

namespace {

// Null stands for AbortProcess; Assert makes that choice only when a condition fails.
AssertEnd g_assert_end = nullptr;

[[noreturn]] void AbortProcess() { std::abort(); }

bool WriteAll(std::FILE* f, const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }
bool WriteZ(std::FILE* f, const char* z) { return WriteAll(f, z, std::strlen(z)); }

}  // namespace

DynString LogName() {
  DynString set = EnvGet(kEnvSecDialog, kEnvItemLogName);
  // A copy, because a view into the store would move with the next store change.
  if (set.length) return StrCopy(set);
  uint16_t mark = StrMark();
  return StrKeep(mark, StrConcat(AppPrefix(), StrFromZ("log.txt")));
}

Status LogSetName(DynString name) {
  // kNothing is turned into BADINPUTDATA because callers such as ErrorText read kNothing as "use
  // the recorded error".
  if (Status c = StrCheck(name)) return c == kNothing ? BADINPUTDATA : c;
  if (name.length == 0) return 0;
  // The item is set first: LogName below reads it back, so the file deleted is the new log, not
  // the previous one.
  if (Status c = EnvSet(kEnvSecDialog, kEnvItemLogName, name)) return c;
  uint16_t mark = StrMark();
  FsRemove(StrView(LogName()));
  StrRelease(mark);
  return 0;
}

Status LogLine(DynString text, uint16_t flag) {
  // With _TRACE at 6, flag 4 gives 4 and writes; flag 1 gives 0 and returns before any file is
  // opened.
  if ((flag & uint16_t(SysInt(kSysTrace))) == 0) return 0;
  uint16_t mark = StrMark();
  std::FILE* f = FsOpen(StrView(LogName()), "ab");
  // The name is needed only for the open, so releasing it here also covers the early return; the
  // same mark later frees the PathsShown text.
  StrRelease(mark);
  if (!f) return FileNotFound;
  // People read the log: paths in the operating system's form.
  const DynString shown = PathsShown(text);
  if (Status c = StrCheck(shown))
    std::fprintf(f, "Error #%u", unsigned(c));
  else
    WriteAll(f, shown.data, shown.length);
  // The file is open in binary mode, so the CR has to be written explicitly.
  WriteZ(f, "\r\n");
  std::fclose(f);
  StrRelease(mark);
  return 0;
}

Status LogBlock(DynString text, DynString file) {
  if (StrIsError(file)) return StrCheck(file);
  uint16_t mark = StrMark();
  DynString name = file.length ? file : LogName();
  std::FILE* f = FsOpen(StrView(name), "ab");
  if (!f) {
    // Must precede StrRelease, since name may be a string LogName made after the mark.
    ErrorContext(FileNotFound, name, false);
    StrRelease(mark);
    return FileNotFound;
  }
  DynString date = DateNowText(kDateMedium);
  DynString time = TimeNowText();
  // The precision arguments bound each text by its length, so no terminating zero is needed.
  std::fprintf(f, "*****************************\r\n Date:%.*s - Time:%.*s - User:0\r\n",
               int(StrView(date).size()), StrView(date).data(), int(StrView(time).size()),
               StrView(time).data());
  const DynString shown = PathsShown(text);
  // An error string leaves the body empty, but the heading and closing asterisks are still
  // written.
  if (!StrCheck(shown)) WriteAll(f, shown.data, shown.length);
  WriteZ(f, "\r\n**********************\r\n\r\n");
  std::fclose(f);
  StrRelease(mark);
  return 0;
}

AssertEnd AssertSetEnd(AssertEnd end) {
  AssertEnd old = g_assert_end;
  g_assert_end = end;
  return old;
}

void Assert(bool cond, const char* function_name) {
  if (cond) return;
  const char* name = function_name ? function_name : "";
  // Straight to the provider: the box must not depend on the catalogue or on
  // any window, both of which may be what went wrong.
  MsgBoxGetProvider()(name, "Assertion Fail", kBoxError, false);
  // The result is ignored: a log that cannot be opened must not keep the ending step from running.
  LogBlock(StrFromZ(name), StrFromZ("assertions.log"));
  (g_assert_end ? g_assert_end : AbortProcess)();
}

}  // namespace tl
