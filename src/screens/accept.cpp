// Pop-up captures of definition strings: the window, the initial values
// (the part 4 expression, else the remembered value of the last confirmed
// run of the same screen), the run, and the collection of the values.
#include "screens/accept.h"

#include <algorithm>
#include <cstring>

#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "screens/scrwin.h"
#include "ui/controls.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace tl {

namespace {

// Runs a pop-up form described by a definition string and hands back what was typed. RunPopup
// turns the definition into a screen, sizes and creates its window, opens a level on it and fills
// the fields; CaptureValues then runs that level to its end, collects the answers and closes it.
// They must be called in this order, because CaptureValues works on whichever level is current. A
// confirmed run leaves its answers in the environment, where InitialValues finds them for the next
// pop-up. AskPopup joins the two halves, and CapturePopup and AskFlags build on it.
DynString View(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

// The default callback of pop-ups.
uint16_t DefaultCallback(Hwnd window, uint16_t event, void*) {
  // Window events are tried first; BADINPUTDATA from ScreenActionWinDefault means "not one of
  // mine" and passes the event on to the screen's default action.
  Status r = ScreenActionWinDefault(window, event);
  if (r != BADINPUTDATA) return r;
  r = ScreenDefaultAction(window, event);
  // After a successful action the focus returns to the current field's control, for instance when
  // a click had moved it elsewhere. An ended level is left alone, as its window is about to go.
  if (r == 0) {
    ScreenLevel* lv = ScreenLevelOf(window);
    if (lv && !lv->ended && lv->current_field) {
      Screen* s = ScreenGet(lv->screen);
      ScreenField* f = ScreenFieldGet(s, lv->current_field);
      if (f && f->control && WsIsWindow(f->control) && WsGetFocus() != f->control)
        WsSetFocus(f->control);
    }
  }
  return r;
}

// A plain variable name: letters, digits, "_" and the kind markers.
bool PlainVariable(const std::string& t) {
  // "QTY" passes, while "PRICE>=" stops at ">" and is left for ComparisonTarget. The name must
  // also have a kind that VarKind knows.
  if (t.empty() || !(std::isalpha(uint8_t(t[0])) || t[0] == '_')) return false;
  for (char c : t)
    if (!(std::isalnum(uint8_t(c)) || c == '_' || c == '$' || c == '#' || c == '%')) return false;
  return VarKind(View(t)) != VarKindCode::None;
}

// A name followed by a comparison operator ("PRICE>=").
bool ComparisonTarget(const std::string& t) {
  // For "PRICE>=" the scan stops at index 5 and leaves ">=" as the operator. A bare name leaves
  // nothing and is refused, so a target is never both a plain variable and a comparison.
  size_t i = 0;
  while (i < t.size() && (std::isalnum(uint8_t(t[i])) || std::strchr("_$#%{}", t[i]))) i++;
  if (i == 0 || i == t.size()) return false;
  std::string op = t.substr(i);
  return op == ">" || op == "<" || op == "==" || op == ">=" || op == "<=" || op == "<>" ||
         op == "=";
}

// The quoted text is copied out before the mark is released, so the result does not depend on the
// string area.
std::string Quoted(const std::string& v) {
  uint16_t mark = StrMark();
  DynString q = StrQuote(View(v), '\'');
  std::string out;
  if (StrIsError(q)) out.append("'").append(v).append("'");
  else out = std::string(StrView(q));
  StrRelease(mark);
  return out;
}

// Puts the initial values in (mask 118 with _AUXSTAT bit 64 set).
Status InitialValues(Screen* s) {
  // The bit's earlier state is put back at the end. An error ends the loop through st instead of
  // returning, so the restore runs then too.
  bool had = SysIntTest(kSysAuxStat, 64);
  SysIntFlag(kSysAuxStat, 64, true);
  Status st = 0;
  DynString remembered = EnvGet(kEnvSecDialog, kEnvItemRemembered);
  std::string rem(StrView(remembered));
  for (uint16_t i = 1; i <= s->definition.size() && st == 0; i++) {
    const DefinitionField& d = s->definition[i - 1];
    uint16_t mark = StrMark();
    DynString v;
    // An initial part that is present but empty gives a blank field; only a missing one falls back
    // to the remembered value at the same position.
    if (d.has_initial) {
      v = d.initial.empty() ? StrMake("", 0) : EvaluateText(View(d.initial));
    } else {
      v = StrUnquote(StrTrim(ListField(View(rem), ',', i), 3));
    }
    // An error string carries its status in its length.
    if (!StrIsError(v)) st = SetField(kMaskPut, i, v);
    else st = v.length;
    StrRelease(mark);
  }
  SysIntFlag(kSysAuxStat, 64, had);
  return st;
}

}  // namespace

Status RunPopup(DynString title, DynString definition, uint16_t flags, Hwnd parent,
                ScreenCallback callback) {
  uint16_t screen = 0;
  if (Status st = AcceptWinSelect(definition, flags, &screen)) return st;
  Screen* s = ScreenGet(screen);
  // The window's grid: SCREENSIZE$ (columns, rows and four margins), else
  // what the fields and labels take.
  uint16_t mark = StrMark();
  DynString size = ScreenParam(kParScreenSize, 0);
  int columns = 0, rows = 0;
  bool pending = false;
  // "40,10" gives 40 columns and 10 rows and leaves the margins alone, which need all six items. A
  // size that is zero or negative falls through to measuring the contents.
  if (StrTrim(size, 3).length) {
    columns = int(EvaluateInteger(ListField(size, ',', 1)));
    rows = int(EvaluateInteger(ListField(size, ',', 2)));
    if (columns > 0 && rows > 0) {
      SetGridSize(columns, rows, true);
      pending = true;
      if (ListCount(size, ',') >= 6)
        SetPlacement(int(EvaluateInteger(ListField(size, ',', 3))),
                     int(EvaluateInteger(ListField(size, ',', 4))),
                     int(EvaluateInteger(ListField(size, ',', 5))),
                     int(EvaluateInteger(ListField(size, ',', 6))));
    }
  }
  if (!pending) {
    // A field at column 10 with width 20 asks for 31 columns, and one in row 4 for 5 rows.
    for (const ScreenField& f : s->fields) {
      columns = std::max(columns, f.col + int(f.width) + 1);
      rows = std::max(rows, int(f.row) + 1);
    }
    for (const ScreenLabel& l : s->labels) {
      columns = std::max(columns, l.col + int(l.text.size()) + 1);
      rows = std::max(rows, int(l.row) + 1);
    }
    // The title's minimum comes before the cap, so a very long title still cannot push the window
    // past 200 columns.
    columns = std::max(columns, int(title.length) + 6);
    columns = std::min(columns, 200);
    rows = std::min(std::max(rows, 2), 60);
    SetGridSize(columns, rows, true);
    pending = true;
  }
  Hwnd w = parent;
  bool own = false;
  if (!w) {
    w = ScreenWindowCreate(kKindDialog, 0, title, 0, columns, rows, ScreenWindowProc);
    own = true;
  }
  // No level is open yet, so ScreenLevelClose cannot clean up: the screen and its kEnvSecAux entry
  // are dropped here by hand.
  if (!w) {
    PlacementPendingClear();
    StrRelease(mark);
    ScreenFree(screen);
    if (EnvCount(kEnvSecAux)) EnvPop(kEnvSecAux);
    return ErrorRecord(1, ModScreens, WindowsControlError, WindowsControlError);
  }
  Status st = ScreenLevelOpen(screen, w);
  if (st == 0) {
    // Set only now because ScreenLevelOpen starts from a blank level record. The controls are
    // created before InitialValues runs, so the values appear in them as they are set.
    ScreenLevelCurrent()->own_window = own;
    st = ScreenSetWin(2);
  }
  if (st == 0) st = InitialValues(s);
  PlacementPendingClear();
  StrRelease(mark);
  if (st != 0) {
    // When ScreenLevelOpen itself failed, the current level is the caller's; comparing the windows
    // keeps that one open. A window passed in as parent is not destroyed.
    if (ScreenLevelCurrent() && ScreenLevelCurrent()->window == w) ScreenLevelClose(true);
    if (own && WsIsWindow(w)) WsDestroyWindow(w);
    return st;
  }
  ScreenActionSet(callback ? callback : DefaultCallback, nullptr, nullptr);
  WsShowWindow(w, SW_SHOW);
  // The first editable field takes the focus as soon as the window is active.
  int first = NextField(0, +1);
  if (first > 0) GoToField(uint16_t(first));
  // Forgets the key that led here. A leftover Enter would make ScreenCancel treat a close request
  // as a confirmation.
  SysIntSet(kSysLastKey, int16_t(kKeyOther));
  return 0;
}

CaptureResult CaptureValues(DynString definition) {
  (void)definition;  // the open screen holds the parsed definition
  CaptureResult res{0, std::string(), std::string()};
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = lv ? ScreenGet(lv->screen) : nullptr;
  if (!s) {
    res.status = ScreenStructErr;
    return res;
  }
  ScreenCaptureRun();
  // Read again because other levels may have been opened and closed while the loop ran. The
  // outcome is taken from the level's own fields, which ScreenCaptureRun fills in even when the
  // window vanished.
  lv = ScreenLevelCurrent();
  bool confirmed = lv->ended && !lv->cancelled && KeyConfirms(lv->exit_key);
  std::string remembered;
  uint16_t exit_key = lv->exit_key;
  if (confirmed) {
    for (uint16_t i = 1; i <= s->definition.size(); i++) {
      const DefinitionField& d = s->definition[i - 1];
      // Field i of the screen belongs to part i of the definition; the two lists are read side by
      // side.
      const ScreenField& f = s->fields[i - 1];
      uint16_t mark = StrMark();
      std::string value(StrView(FieldText(i)));
      // A blank logical answer becomes an empty value, distinct from "0".
      if (f.type == 'L') {
        char c = LogicalStored(View(value));
        value = c == ' ' ? std::string() : std::string(1, c);
      }
      // The alternative name wins over the target. A target such as "PRICE>=" without an
      // alternative sets no variable and only yields a condition.
      std::string var = !d.alternative.empty() ? d.alternative
                        : PlainVariable(d.target) ? d.target
                                                  : std::string();
      // "Q%" names the integer variable Q, as the parameter fallbacks read it.
      if (!var.empty() && var.back() == '%') var.pop_back();
      if (!var.empty()) {
        std::string v = value;
        if (VarKind(View(var)) == VarKindCode::String) {
          size_t e = v.find_last_not_of(' ');
          v = e == std::string::npos ? std::string() : v.substr(0, e + 1);
        }
        VarSetText(View(var), View(v), 0);
      }
      // A number shows right-aligned; its value is the number alone.
      if (IsNumberType(f.type)) {
        size_t b = value.find_first_not_of(' ');
        value = b == std::string::npos ? std::string() : value.substr(b);
      }
      if (i > 1) res.values += ',';
      res.values += Quoted(value);
      // A password is never kept to be offered again.
      if (i > 1) remembered += ',';
      // The empty pair of quotes keeps the place, so the items after it still line up with their
      // fields.
      remembered += f.type == 'P' ? std::string("''") : Quoted(value);
      if (ComparisonTarget(d.target)) {
        // Text types are quoted in the condition and others are not: "NAME$==" with SMITH gives
        // NAME$=='SMITH', "PRICE>=" with 12.50 gives PRICE>=12.50, and both together are joined by
        // "&&".
        bool text_type = std::strchr("ABCDFP", f.type) != nullptr;
        std::string trimmed = value;
        size_t b = trimmed.find_first_not_of(' ');
        trimmed = b == std::string::npos ? std::string() : trimmed.substr(b);
        std::string cond = d.target + (text_type ? Quoted(trimmed) : trimmed);
        if (!res.conditions.empty()) res.conditions += "&&";
        res.conditions += cond;
      }
      StrRelease(mark);
    }
  }
  // Copied first, since closing the level blanks its record. The level goes before the window so
  // that events of the dying window no longer find a screen.
  Hwnd w = lv->window;
  bool own = lv->own_window;
  ScreenLevelClose(true);
  if (own && WsIsWindow(w)) WsDestroyWindow(w);
  // ScreenConfirm clears the last key except for Ctrl+End; that one is cleared here, once the exit
  // key has been read.
  if (exit_key == kKeyCtrlEnd) SysIntSet(kSysLastKey, 0);
  if (confirmed) {
    // Written only after a confirmation, so a cancelled run leaves the earlier remembered values
    // and conditions in force.
    EnvSet(kEnvSecDialog, kEnvItemRemembered, View(remembered));
    EnvSet(kEnvSecDialog, kEnvItemConditions, View(res.conditions));
    res.status = 0;
  } else {
    res.status = UserCanceled;
  }
  return res;
}

CaptureResult AskPopup(DynString title, DynString definition) {
  CaptureResult res{0, std::string(), std::string()};
  if (Status st = RunPopup(title, definition, 0, 0, nullptr)) {
    res.status = st;
    return res;
  }
  return CaptureValues(definition);
}

Status CapturePopup(DynString title, DynString definition, PopupCallback callback) {
  CaptureResult r = AskPopup(title, definition);
  // A cancel continues to the callback like a success. The callback sees 0 after ScreenConfirm
  // ended the capture, and the Esc code after an ordinary cancel.
  if (r.status != 0 && r.status != UserCanceled) return r.status;
  EnvPush(kEnvSecScrBuf, definition);
  if (!callback) return r.status;
  return callback(uint16_t(SysInt(kSysLastKey)));
}

Status AskFlags(DynString title, DynString names, uint16_t var) {
  uint16_t count = ListCount(names, ',');
  if (count == 0 || count > 16) return BADINPUTDATA;
  uint16_t bits = uint16_t(SysInt(var));
  std::string def;
  for (uint16_t i = 1; i <= count; i++) {
    std::string name(StrView(StrTrim(ListField(names, ',', i), 3)));
    // Quotes inside a name would end the label early in the definition built below.
    name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
    if (i > 1) def += ',';
    // "Print,Save" with only bit 2 set becomes 'Print:':'L1'::0,'Save:':'L1'::1.
    def.append("'").append(name).append(":':'L1'::").append((bits >> (i - 1)) & 1 ? "1" : "0");
  }
  CaptureResult r = AskPopup(title, View(def));
  if (r.status != 0) return r.status;
  // Starts from the old bits so that those above the last name survive: with two names, only the
  // lowest two bits can change.
  uint16_t out = bits;
  for (uint16_t i = 1; i <= count; i++) {
    uint16_t mark = StrMark();
    DynString v = StrUnquote(StrTrim(ListField(View(r.values), ',', i), 3));
    bool on = LogicalStored(v) == '1';
    StrRelease(mark);
    if (on) out = uint16_t(out | (1u << (i - 1)));
    else out = uint16_t(out & ~(1u << (i - 1)));
  }
  SysIntSet(var, int16_t(out));
  return 0;
}

}  // namespace tl
