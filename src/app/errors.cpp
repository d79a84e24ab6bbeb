// Error names and texts, the error context text (item 9.9) and the error box.
#include "app/errors.h"

#include "app/messages.h"
#include "app/msgbox.h"
#include "app/paths.h"
#include "core/text.h"
#include "lang/env.h"

namespace tl {

namespace {

char g_empty[1] = {0};
DynString Empty() { return DynString{g_empty, 0}; }

Status Resolve(Status code) {
  if (code != kNothing) return code;
  Status recorded = Status(ErrorRecorded() & 0xFFFF);
  return recorded ? recorded : kNothing;
}

bool NameIsContext(Status code) { return code == kUndefined || code == BadUserData; }

}  // namespace

Status ErrorContext(Status code, DynString text, bool append) {
  if (StrIsError(text)) return code;
  uint16_t mark = StrMark();
  DynString old = EnvGet(kEnvSecDialog, kEnvItemErrorDetail);
  if (append && old.length) {
    // Keep the older lines, dropping the newest of them until the old text
    // is short enough; a text without line breaks is simply cut.
    while (old.length > kErrorContextKeep) {
      uint16_t cr = StrFindLastChar(old, '\r', true);
      old = StrSub(old, 0, cr == kNotFound ? kErrorContextKeep : cr);
    }
    DynString joined = StrConcat(StrConcat(old, StrMake("\r\n", 2)), text);
    if (!StrIsError(joined)) EnvSet(kEnvSecDialog, kEnvItemErrorDetail, joined);
  } else {
    EnvSet(kEnvSecDialog, kEnvItemErrorDetail, text);
  }
  StrRelease(mark);
  return code;
}

DynString ErrorContextText() { return EnvGet(kEnvSecDialog, kEnvItemErrorDetail); }

void ErrorClear() {
  ErrorRecord(2, 0, 0, 0);
  if (EnvGet(kEnvSecDialog, kEnvItemErrorDetail).length)
    EnvSet(kEnvSecDialog, kEnvItemErrorDetail, Empty());
}

DynString ErrorName(Status code) {
  code = Resolve(code);
  if (NameIsContext(code)) {
    DynString context = EnvGet(kEnvSecDialog, kEnvItemErrorDetail);
    // A copy: the context is emptied when the box that shows it closes.
    if (context.length) return StrCopy(context);
  }
  if (code == 0) return MsgText("0005");
  if (code < kUndefined) return MsgText("0008");
  return StrFromZ(StatusName(code));
}

DynString ErrorText(Status code) {
  code = Resolve(code);
  uint16_t mark = StrMark();
  DynString text = ErrorName(code);
  if (code >= kFirstError) {
    text = StrConcat(MsgText("0009"), text);
    // The location belongs to the recorded error, which is always an error:
    // beside a warning's text it would name somebody else's failure.
    const char* module = ModuleName(uint16_t(ErrorRecorded() >> 16));
    if (*module) {
      text = StrConcat(text, StrMake("(", 1));
      text = StrConcat(text, StrFromZ(module));
      text = StrConcat(text, StrMake(")", 1));
    }
  }
  DynString context = EnvGet(kEnvSecDialog, kEnvItemErrorDetail);
  if (context.length && !NameIsContext(code)) {
    text = StrConcat(text, StrMake(": ", 2));
    text = StrConcat(text, context);
  }
  // People read it: paths in the operating system's form.
  const DynString shown = StrIsError(text) ? text : PathsShown(text);
  return StrKeep(mark, StrIsError(shown) ? text : shown);
}

Status ErrorBox(Status code) {
  code = Resolve(code);
  uint16_t mark = StrMark();
  bool warning = code < kFirstError;
  DynString caption = MsgText(warning ? "0012" : "0013");
  DynString text = ErrorText(code);
  if (StrIsError(text)) text = StrFromZ(StatusName(code));
  MsgBox(text, caption, warning ? kBoxWarning : kBoxError);
  if (EnvGet(kEnvSecDialog, kEnvItemErrorDetail).length)
    EnvSet(kEnvSecDialog, kEnvItemErrorDetail, Empty());
  StrRelease(mark);
  return code;
}

}  // namespace tl
