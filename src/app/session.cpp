// The session status file.
#include "app/session.h"

#include <cstdio>

#include "app/errors.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "app/paths.h"
#include "platform/fs.h"

namespace tl {

namespace {

// Detects an unclean end by comparing before writing: a start that finds its own 1 still stored
// warns and runs the installed dialog. The dialog must therefore be installed before
// SessionMark(1), and a clean end must call SessionMark(0).
RecoveryDialogFn g_recovery = nullptr;

// The digit the file holds: its first character, 0 unless that is "1".."9".
int ReadState(DynString name) {
  std::FILE* f = FsOpen(StrView(name), "rb");
  if (!f) return 0;
  int c = std::getc(f);
  std::fclose(f);
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Writes the digit over the first character, keeping whatever follows it.
Status WriteState(DynString name, int state) {
  std::FILE* f = FsOpen(StrView(name), "rb+");
  // Tried second because "wb" would truncate an existing file and lose what follows the digit.
  if (!f) f = FsOpen(StrView(name), "wb");
  if (!f)
    return ErrorRecord(1, ModStreams, DISKOPENERROR, ErrorContext(DISKOPENERROR, name, false));
  bool ok = std::fputc('0' + state, f) != EOF;
  // The close comes first in the test so that it runs even after a failed write; buffered output
  // may fail only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok)
    return ErrorRecord(1, ModStreams, DISKWRITERROR, ErrorContext(DISKWRITERROR, name, false));
  return 0;
}

}  // namespace

RecoveryDialogFn SessionSetRecovery(RecoveryDialogFn dialog) {
  RecoveryDialogFn old = g_recovery;
  g_recovery = dialog;
  return old;
}

Status SessionMark(int state) {
  if (state != 0 && state != 1) return BADINPUTDATA;
  uint16_t mark = StrMark();
  DynString name = ExpandName(StrFromZ("%APNAME%FSTAT.DAT"));
  Status s = StrCheck(name);
  if (s == 0) {
    int held = ReadState(name);
    // A stored 5 differs from both states, so it is overwritten without a warning.
    if (held != state) {
      s = WriteState(name, state);
    } else if (state == 1) {
      MsgBox(MsgText("0115"), StrMake("", 0), kBoxWarning);
      if (g_recovery) g_recovery();
    }
  }
  StrRelease(mark);
  return s;
}

}  // namespace tl
