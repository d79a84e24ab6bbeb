// Selection windows, the F1 menu of a maintenance window and the task
// commands they start (the runtime's task dispatcher): Accept and AcceptRun
// run a capture, MantMain a maintenance window, Help a help topic, ExpEval
// statements; every other task is a syntax error (147).
//
// A field's WINDOWS$ item is a ";"-list of selection windows whose last
// item is a condition. The value a selection window chooses comes back as
// a pending assignment (stack 34, "VAR,FIELDS"): the window's reference
// puts it there when it opens, and the field that opened it takes it once
// the window is gone.
#include <string>
#include <type_traits>
#include <vector>

#include "app/messages.h"
#include "app/msgbox.h"
#include "app/settings.h"
#include "app/task.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "maint/mant.h"
#include "screens/accept.h"
#include "screens/capture.h"
#include "screens/screen.h"
#include "ui/popup.h"

namespace tl {

namespace {

// ORDER APPLETS: "Calculator,Add_Applet".
const char kAppletNames[] = "Calculator,Add_Applet";
const char* const kAppletCommands[] = {
    "Accept 'Kgs:':'26','Tot:':'26' /FD$=\"_SUM#,_TOT#\":ASSIGN$=\",_SUM#+_TOT#\":_SUM#$=\"_TOT#\""
    ":NO_EDIT$=\"_TOT#\"",
    "Accept 'Kgs:':'26':,'Tot:':'26' /ASSIGN$=\"0,_SCRF1#+_SCRF2#\":_SCRF1#$=\"_SCRF2#,_SCRF1#\""
    ":NOEDIT$=\"_SCRF2#\":WRITE$=\"_clc#=_SCRF2#\"",
};

DynString View(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

std::string Unquoted(std::string t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  if (t.size() >= 2 && (t[0] == '"' || t[0] == '\'') && t.back() == t[0])
    t = t.substr(1, t.size() - 2);
  return t;
}

// The ";"-items of the field's WINDOWS$ item.
std::vector<std::string> WindowItems(uint16_t field) {
  std::vector<std::string> out;
  Screen* s = ScreenCurrent();
  std::string item = Unquoted(std::string(StrView(FieldParamText(s, field, kFpWindows))));
  if (item.empty()) return out;
  uint16_t mark = StrMark();
  uint16_t n = ListCount(View(item), ';');
  for (uint16_t i = 1; i <= n; i++) out.emplace_back(StrView(ListField(View(item), ';', i)));
  StrRelease(mark);
  return out;
}

// Whether the argument of Accept names a screen (a reference of four items
// or more, not of mode 8) rather than a definition string.
bool NamesScreen(DynString arg) {
  if (StrFindChar(arg, 0, '\'', false) != kNotFound || StrFindChar(arg, 0, ':', false) != kNotFound)
    return false;
  if (ListCount(arg, ',') < 4) return false;
  ScreenRef ref;
  if (ParseScreenRef(arg, &ref)) return false;
  return ref.mode != 8;
}

Hwnd g_menu_owner = 0;
Point MenuPosition() {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = ScreenCurrent();
  ScreenField* f = ScreenFieldGet(s, lv ? lv->current_field : 0);
  if (f && f->control) {
    Rect r = WsGetWindowRect(f->control);
    return Point{r.left, r.top};
  }
  Rect r = WsGetWindowRect(g_menu_owner);
  return Point{r.left + 20, r.top + 40};
}

// The processing hook a capture screen asks for: ACCEPT_PRC% (1..7 names a
// slot, read as 7 for any other value), else the first of STEPS$, PRCNAME$,
// DOCNAME$, PARM_FILE$ that is set; 0 for none.
uint16_t ProcessSlot(DynString params, std::string* parm_file) {
  uint16_t mark = StrMark();
  uint16_t slot = 0;
  DynString prc = StrTrim(ScreenParamIn(params, kParAcceptPrc, 0), 3);
  int64_t n = prc.length ? EvaluateInteger(prc) : 0;
  if (n != 0) {
    slot = n >= kHookProcParmFile && n <= kHookProcSteps ? uint16_t(n) : kHookProcSteps;
  } else {
    const struct {
      int par;
      uint16_t slot;
    } order[] = {{kParSteps, kHookProcSteps},
                 {kParPrcName, kHookProcName},
                 {kParDocName, kHookProcDocument},
                 {kParParmFile, kHookProcParmFile}};
    for (const auto& o : order) {
      DynString v = StrTrim(ScreenParamIn(params, o.par, 0), 3);
      if (v.length) {
        slot = o.slot;
        if (o.slot == kHookProcParmFile) *parm_file = Unquoted(std::string(StrView(v)));
        break;
      }
    }
  }
  StrRelease(mark);
  return slot;
}

// A capture window of another screen (mode 106) and its processing. 163
// when the screen asks for processing that no layer provides; 0 when the
// capture was left without confirming.
Status CaptureWindow(DynString reference) {
  // The current field's ALARM$ first.
  ScreenLevel* lv = ScreenLevelCurrent();
  if (lv && lv->current_field)
    if (Status v = ValidateField(lv->current_field)) return v;
  uint16_t before = ScreenCurrentNumber();
  uint16_t number = 0;
  Status st = OpenScreenFile(StrMake("", 0), reference, &number);
  uint16_t slot = 0;
  std::string parm_file;
  if (st == 0) {
    tl::Screen* s = ScreenGet(number);
    slot = ProcessSlot(StrMake(s->params.data(), uint16_t(s->params.size())), &parm_file);
    if (s->users == 0) ScreenFree(number);  // MantWindow compiles it again
  }
  ScreenSetCurrent(before);
  if (st) return st;
  MantProcessHook hook = slot ? HookGetAs<std::remove_pointer_t<MantProcessHook>>(slot) : nullptr;
  if (slot && !hook) return BADINPUTDATA;
  if (slot == kHookProcParmFile && !parm_file.empty())
    if (Status l = SettingsLoad(View(parm_file), true)) return l;
  st = MantWindow(reference, 106);
  if (st == 0 && hook) st = hook(reference);
  return st;
}

// Runs a task command; a capture's values go to *values when given.
Status RunTask(DynString command, uint16_t default_task, std::string* values) {
  uint16_t mark = StrMark();
  DynString q = TaskQualify(command, default_task);
  if (Status c = StrCheck(q)) {
    StrRelease(mark);
    return c;
  }
  TaskCommand tc = TaskParse(q);
  Status r;
  if (tc.code) {
    r = tc.code == BADINPUTDATA ? SINTAXERROR : tc.code;
  } else {
    std::string arg(StrView(tc.argument));
    switch (tc.task) {
      case kTaskAccept:
      case kTaskAcceptRun:
        if (NamesScreen(View(arg))) {
          r = CaptureWindow(View(arg));
        } else {
          CaptureResult cr = AskPopup(StrMake("", 0), View(arg));
          r = cr.status;
          if (values) *values = cr.values;
        }
        break;
      case kTaskMantMain:
        r = MantWindow(View(arg), kMantDefaultMode);
        break;
      case kTaskHelp:
        r = HelpShow(View(arg));
        break;
      case kTaskExpEval: {
        std::string first(StrView(ListField(View(arg), ',', 1)));
        r = EvaluateStatement(View(first));
        if (r == NullExpression) r = 0;
        break;
      }
      default:
        r = SINTAXERROR;
    }
  }
  StrRelease(mark);
  return r;
}

}  // namespace

DynString MantAppletCommand(uint16_t n) {
  if (n < 1 || n > 2) return StrMake("", 0);
  return StrFromZ(kAppletCommands[n - 1]);
}

Status TaskRun(DynString command, uint16_t default_task) {
  return RunTask(command, default_task, nullptr);
}

Status MantSelectWindow(MantRec* rec) {
  ScreenLevel* lv = ScreenLevelCurrent();
  if (!lv || !rec) return 0;
  uint16_t f = lv->current_field;
  std::vector<std::string> items = WindowItems(f);
  if (items.empty()) return 0;
  uint16_t mark = StrMark();
  std::string cond = Unquoted(items.back());
  bool on = items.size() == 1 || cond.empty() || EvaluateInteger(View(cond)) != 0;
  StrRelease(mark);
  if (!on) {
    SetField(kMaskClear, f, StrMake("", 0));
    return BadUserData;
  }
  rec->select_field = f;
  std::string command = Unquoted(items[0]);
  mark = StrMark();
  Status r = 0;
  uint16_t wret = EnvCount(kEnvSecWret);
  uint16_t applet = ListFind(StrFromZ(kAppletNames), View(Unquoted(command)), ',');
  if (applet) {
    std::string values;
    r = RunTask(MantAppletCommand(applet), kTaskMantMain, &values);
    if (r == 0 && !values.empty()) {
      uint16_t n = ListCount(View(values), ',');
      std::string last = Unquoted(std::string(StrView(ListField(View(values), ',', n))));
      r = SetField(kMaskPut, f, View(last));
    }
  } else {
    r = RunTask(View(command), kTaskMantMain, nullptr);
  }
  StrRelease(mark);
  // The field that opened the window takes what it chose.
  if (ScreenLevelCurrent() == lv) {
    lv->current_field = f;
    if (EnvCount(kEnvSecWret) > 0 && EnvCount(kEnvSecWret) >= wret) {
      Status p = ScreenPendingTake();
      if (r == 0 || r == UserCanceled) r = p;
    }
    GoToField(f);
  }
  return r == UserCanceled ? 0 : r;
}

Status MantHelpMenu(MantRec* rec) {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = ScreenCurrent();
  if (!lv || !s) return 0;
  uint16_t f = lv->current_field;
  SysIntSet(kSysCurEdFld, int16_t(f));
  if (rec) rec->shown = false;
  uint16_t mark = StrMark();
  std::string help = Unquoted(std::string(StrView(ScreenParam(kParHelp, 0))));
  int h = help.empty() ? 0 : 1;
  std::vector<std::string> windows = WindowItems(f);
  if (!windows.empty()) windows.pop_back();  // the condition
  std::string menu;
  if (h) menu = std::string(StrView(MsgText("0070")));
  if (h + int(windows.size()) > 1) {
    for (size_t i = 0; i < windows.size(); i++) {
      std::string title = Unquoted(std::string(StrView(ListField(View(windows[i]), ',', 9))));
      if (title.empty()) {
        char num[24];
        std::snprintf(num, sizeof num, "%zu", i + 1);
        title = std::string(StrView(MsgFormat(200, MsgText("0073"), {StrFromZ(num)})));
      }
      if (!menu.empty()) menu += ",";
      menu += title;
    }
  }
  int choice = 1;
  int items = menu.empty() ? 0 : ListCount(View(menu), ',');
  if (items > 1) {
    g_menu_owner = lv->window;
    choice = PopupMenu(lv->window, View(menu), MenuPosition);
  }
  std::string command;
  uint16_t applet = 0;
  if (choice == h && h) {
    char num[8];
    if (ListCount(View(help), ',') <= 1) {
      std::snprintf(num, sizeof num, "%u", f);
      command = help + "," + num;
    } else {
      std::snprintf(num, sizeof num, "%02u", f % 100);
      command = help + num;
    }
    command = std::string(StrView(TaskQualify(View(command), kTaskHelp)));
  } else if (choice > h && size_t(choice - h) <= windows.size()) {
    std::string w = Unquoted(windows[choice - h - 1]);
    applet = ListFind(StrFromZ(kAppletNames), View(w), ',');
    command = applet ? std::string(StrView(MantAppletCommand(applet)))
                     : std::string(StrView(TaskQualify(View(w), kTaskMantMain)));
  }
  Status r = 0;
  TaskCommand tc = command.empty() ? TaskCommand{} : TaskParse(View(command));
  bool run = (!menu.empty() && choice > 0) || tc.task == kTaskAccept;
  if (!command.empty() && run && tc.code == 0) {
    if (tc.task == kTaskAccept) {
      CaptureResult cr = AskPopup(StrMake("", 0), tc.argument);
      r = cr.status == UserCanceled ? 0 : cr.status;
      if (cr.status == 0 && !cr.values.empty()) {
        uint16_t n = ListCount(View(cr.values), ',');
        std::string last = Unquoted(std::string(StrView(ListField(View(cr.values), ',', n))));
        r = SetField(kMaskPut, f, View(last));
      }
    } else if (tc.task == kTaskHelp) {
      r = HelpShow(tc.argument);
      if (r >= kFirstError) {
        DynString text = StrConcat(StrConcat(MsgText("0072"), StrFromZ("\r\n")), tc.argument);
        MsgBox(text, MsgText("0071"), kBoxError);
        if (rec) rec->shown = true;
      }
    } else {
      r = RunTask(View(command), kTaskMantMain, nullptr);
      if (r == 0) r = 32;
    }
  }
  StrRelease(mark);
  if (r == 32 || r == UserCanceled) return 0;  // nothing for the dispatcher to act on
  return r;
}

}  // namespace tl
