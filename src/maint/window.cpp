// Maintenance windows: the window over a screen and its main file, its bar
// of command buttons and status bar, the routing of its events to the
// engine, the confirmations (0018, 0024, 0025), the "Fields Selection"
// search, the index switch and the status line.
//
// Invariants:
//  1. Every command button is control 3000 + n, n the command's position in
//     the full command list, whatever bar shows it (keys raise the same
//     events as the buttons).
//  2. A window's result reaches the screen dispatcher only as 0, 4 (a close
//     request it accepts), 122 or a status of 126 and more: no other value
//     below 122, whose bits the dispatcher would read as requests.
//  3. After every handled event without error the state is set again
//     (MantSetState), so the enabled fields always follow the state.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "lang/builtins.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "maint/mant.h"
#include "screens/accept.h"
#include "screens/capture.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/font.h"
#include "ui/keys.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace tl {

MantRec* MantRecNew();
void MantRecFree(MantRec* r);
const uint8_t* MantBarCommands(uint8_t kind);

namespace {

// ORDER MANTCMD
const char kCommands[] = "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL";
const uint16_t kCodes[kCmdCount + 1] = {kCodeNone, kCodeNew, kCodeTop, kCodePrv, 0,
                                        kCodeNxt,  kCodeBot, kCodeFnd, kCodeSve, kCodeIns,
                                        kCodeDel,  kCodeLst, kCodeNone, kCodeBls, kCodeNone,
                                        kCodeNone, kCodeNone, kCodeNone, kCodeNone};
const char kShortLabels[] = "/ / /,<<,<,>,>>,?,[x],X";
constexpr int kIdIndexButton = 3101;
constexpr int kIdStatusText = 1481;
constexpr uint16_t kBarFlags = 81;  // bar 1, the index button and the status text

MantEndHook g_end_hook = nullptr;
int g_depth = 0;  // maintenance windows running

DynString View(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

// Sets a control's text only when it differs: every new text repaints the
// control, and the bar is updated after every event.
void SetTextIfChanged(Hwnd h, const std::string& text) {
  if (h && WsGetWindowText(h) != text) WsSetWindowText(h, text);
}

uint16_t LastStatus(uint16_t file) {
  return file && file <= FileCount() ? DataFileCtrlOf(file)->last_status : kPosEnd;
}

// Item n of a message (a comma list), as a std::string.
std::string MsgItem(const char* code, uint16_t n) {
  uint16_t mark = StrMark();
  std::string t(StrView(ListField(MsgText(code), ',', n)));
  StrRelease(mark);
  return t;
}

void Inform(const std::string& text) {
  if (text.empty()) return;
  uint16_t mark = StrMark();
  MsgBox(View(text), StrMake("", 0), kBoxInfo);
  StrRelease(mark);
}

// Shows a command's result: 1..121 as item r of 0023 (items that are empty
// show nothing), 128 and more as an error.
void ShowResult(Status r) {
  if (r >= kFirstError) ErrorBox(r);
  else if (r >= 1 && r <= kUndefined) Inform(MsgItem("0023", r));
}

// The bar kind of bar flags: 1, 2 or 4.
uint8_t BarKind(uint16_t flags) {
  if (flags & 1) return 1;
  if (flags & 2) return 2;
  return 4;
}

uint16_t FollowUpCallback(Hwnd window, uint16_t result, void* data) {
  (void)window;
  (void)result;
  MantRec* rec = static_cast<MantRec*>(data);
  // Only the event just handled has a follow-up (not the focus changes its
  // handling caused on the way).
  if (!rec || !rec->follow) return 0;
  rec->follow = false;
  uint16_t f = MantFollowUp(rec->before, rec->state, rec->event);
  // Into a document's lines from its key: the document is looked for first.
  if (f == 0xFFFF && rec->document && rec->before == kStIndex && rec->state == kStLines &&
      rec->event < 256)
    f = 41;
  return f == 0xFFFF ? 0 : f;
}

// Puts every field bound to the main file into the record (image 1).
Status FieldsToRecord(MantRec* rec) {
  Screen* s = ScreenCurrent();
  if (!s) return 0;
  for (uint16_t i = 1; i <= s->field_count; i++) {
    const ScreenField& f = s->fields[i - 1];
    if (f.file != rec->main_file || !f.field || !(f.flags & kFldEditable)) continue;
    // A document's line fields belong to its lines, not to the header.
    if (rec->document && i >= s->first_edit && i <= s->last_edit) continue;
    std::string text(StrView(FieldText(i)));
    uint16_t mark = StrMark();
    Status st = SetField(kMaskWrite | kMaskForce, i, View(text));
    StrRelease(mark);
    if (st >= kFirstError) return st;
  }
  return 0;
}

// Whether the key-1 value of the record differs from the record as read.
bool KeyChanged(uint16_t m) {
  uint16_t mark = StrMark();
  DynString a = KeyValue(m, 1, RecordImage(m, kImageWork));
  DynString b = KeyValue(m, 1, RecordImage(m, kImageRead));
  bool changed = !StrIsError(a) && !StrIsError(b) &&
                 (a.length != b.length || std::memcmp(a.data, b.data, a.length) != 0);
  StrRelease(mark);
  return changed;
}

// Puts the key-1 bytes of the record as read back into image 1.
void KeyRestore(uint16_t m) {
  KeySegments segs{};
  uint16_t n = KeySegmentsOf(m, 1, &segs);
  DynString work = RecordImage(m, kImageWork), read = RecordImage(m, kImageRead);
  if (StrIsError(work) || StrIsError(read)) return;
  for (uint16_t i = 0; i < n && i < kMaxKeySegments; i++) {
    const KeySegment& k = segs.segment[i];
    if (k.offset + k.length <= work.length)
      std::memcpy(const_cast<char*>(work.data) + k.offset, read.data + k.offset, k.length);
  }
}

// Runs the default navigation and keeps the cursor out of the document-type
// and index fields while editing (state 3).
uint16_t Navigate(Hwnd window, uint16_t event, MantRec* rec) {
  ScreenLevel* lv = ScreenLevelCurrent();
  uint8_t ev = EventOf(event);
  uint16_t start = lv->current_field;
  bool forward = ev == kEvNext || ev == 31;
  if ((forward || ev == 22) && start && start != kNoField) {
    // Leaving the last field (or Ctrl+End) ends the record: state 6, whose
    // follow-up saves it.
    if (Status v = ValidateField(start)) return v;
    if (ev == 22 || NextField(start, +1) < 0) {
      lv->current_field = kNoField;
      return 0;
    }
  }
  Screen* s = ScreenCurrent();
  if (rec->document && (rec->state & 7) == kStLines && s && start) {
    // Past the last line field: the next line; before the first: the one above.
    if ((forward && start == s->last_edit) || ((ev == 2 || ev == 32) && start == s->first_edit)) {
      if (forward)
        if (Status v = ValidateField(start)) return v;
      Status st = MantDocLineStep(rec, forward ? +1 : -1);
      GoToField(forward ? s->first_edit : s->last_edit);
      return st;
    }
  }
  uint16_t r = ScreenDefaultAction(window, event);
  if (r >= UserCanceled) return r;
  if ((rec->state & 7) == kStEdit && (ev == kEvNext || ev == 31 || ev == 2 || ev == 32)) {
    for (int guard = 0; guard < kMaxScreenFields; guard++) {
      uint8_t st = MantFieldState(lv->current_field, nullptr);
      if (st != kStDocType && st != kStIndex) break;
      uint16_t before = lv->current_field;
      ScreenDefaultAction(window, event);
      if (lv->current_field == before) break;
    }
    if (MantFieldState(lv->current_field, nullptr) == kStIndex && start) GoToField(start);
  }
  return 0;
}

}  // namespace

void MantSetEndHook(MantEndHook hook) { g_end_hook = hook; }

uint16_t MantCommandCode(uint16_t n) { return n <= kCmdCount ? kCodes[n] : kCodeNone; }
DynString MantCommandList() { return StrFromZ(kCommands); }

DynString MantStatusText(uint8_t state, DynString text) {
  uint16_t mark = StrMark();
  std::string parts[3];
  parts[0] = MsgItem("0027", uint16_t(std::min<uint8_t>(8, state) + 1));
  parts[1] = StrView(text);
  parts[2] = StrView(StrTrim(ScreenParam(kParStatMsg, 0), 3));
  if (parts[2].size() >= 2 && (parts[2][0] == '"' || parts[2][0] == '\'') &&
      parts[2].back() == parts[2][0])
    parts[2] = parts[2].substr(1, parts[2].size() - 2);
  std::string out;
  for (std::string& p : parts) {
    if (p.empty()) continue;
    if (p.size() == 4 && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      DynString m = MsgText(View(p));
      if (!StrIsError(m) && m.length) p = StrView(m);
    }
    DynString x = ExpandName(View(p));
    if (StrIsError(x) || !x.length) continue;
    out += " [";
    out += StrView(x);
    out += "]";
  }
  return StrKeep(mark, StrConcat(View(out), StrMake("", 0)));
}

Status MantButtonBar(uint16_t flags, DynString visible) {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = ScreenCurrent();
  if (!lv || !s || !WsIsWindow(lv->window)) return WindowsControlError;
  uint8_t kind = BarKind(flags);
  s->bar_kind = kind;  // so that MantEnableButtons knows the bar
  uint16_t mark = StrMark();
  DynString labels = EnvGet(kEnvSecSystem, 9);
  if (StrIsError(labels) || !StrTrim(labels, 3).length) {
    if (kind == 1) labels = s->columns && s->columns <= 30 ? StrFromZ(kShortLabels) : MsgText("0028");
    else if (kind == 4) labels = MsgText("0030");
    else labels = MsgText("0029");
  }
  std::string captions(StrView(labels));
  const uint8_t* cmds = MantBarCommands(kind);
  std::vector<int> shown;
  for (int i = 0; i < 8; i++) {
    if (visible.length) {
      char num[4];
      std::snprintf(num, sizeof num, "%u", cmds[i]);
      if (!ListFind(visible, StrFromZ(num), ',')) continue;
    }
    shown.push_back(i);
  }
  Rect client = WsGetClientRect(lv->window);
  int n = int(shown.size());
  PixelSize cell = CellSize();
  int width = n ? std::min(client.Width() / 8, client.Width() / n) : 0;
  int height = cell.height + 6;
  int x = (client.Width() - width * n) / 2;
  Status st = 0;
  for (int k = 0; k < n && st == 0; k++) {
    int i = shown[k];
    DynString caption = ListField(View(captions), ',', uint16_t(i + 1));
    if (!ButtonCreate(lv->window, x + k * width, 2, width, height, caption, 3000 + cmds[i], -1, 0))
      st = WindowsControlError;
  }
  if (st == 0 && flags >= 16) st = StatusBar(lv->window, flags);
  StrRelease(mark);
  return st;
}

Status MantCreateWindow(DynString reference, uint16_t mode, Hwnd parent, WndProc proc,
                        MantRec** out) {
  *out = nullptr;
  ScreenRef ref;
  if (Status st = ParseScreenRef(reference, &ref)) return st;
  uint16_t mark = StrMark();
  VarSetInteger(StrFromZ("_WMAXROW"), ref.number10);
  Hwnd w = parent;
  if (!parent) {
    w = ScreenWindowCreate(kKindMantDlg, 0, StrMake("", 0), 0, ref.columns ? ref.columns : -1,
                           ref.rows ? ref.rows : -1, proc);
  } else if (WsIsWindow(parent)) {
    WsSetWindowText(parent, MsgItem("0022", (mode & kMantShowRecord) ? 1 : 2));
  }
  StrRelease(mark);
  if (!w || !WsIsWindow(w)) return parent ? BADINPUTDATA : WindowsControlError;
  MantRec* rec = MantRecNew();
  if (!rec) {
    if (!parent) WsDestroyWindow(w);
    return ScreenStructErr;
  }
  rec->window = w;
  rec->parent = parent;
  Status st = MantOpen(reference, mode, w, rec);
  if (st < kFirstError || st == 0xFFFF) {
    Status d = MantDocOpen(rec);
    if (d >= kFirstError) {
      MantClose(rec);
      st = d;
    }
  }
  if (st >= kFirstError && st != 0xFFFF) {
    MantRecFree(rec);
    if (!parent && WsIsWindow(w)) WsDestroyWindow(w);
    return st;
  }
  if (!parent) {
    Screen* s = ScreenCurrent();
    if (s) {
      uint16_t m2 = StrMark();
      DynString caption = ScreenCaptionText(s);
      if (!StrIsError(caption) && caption.length) WsSetWindowText(w, std::string(StrView(caption)));
      StrRelease(m2);
    }
  }
  *out = rec;
  return 0;
}

Status MantWindow(DynString reference, uint16_t default_mode) {
  ScreenRef ref;
  if (Status st = ParseScreenRef(reference, &ref)) return st;
  uint16_t mode = ref.mode ? ref.mode : default_mode;
  SetPlacement(0, 1, 1, -1);
  MantRec* rec = nullptr;
  if (Status st = MantCreateWindow(reference, mode, 0, ScreenWindowProc, &rec)) return st;
  Hwnd w = rec->window;
  ScreenActionSet(MantActionWin, FollowUpCallback, rec);
  // A document gets the document bar (Insert, Del.Line, Del.Doc.).
  Status st = MantButtonBar(rec->document ? uint16_t(kBarFlags + 1) : kBarFlags, StrMake("", 0));
  if (st == 0) {
    WsShowWindow(w, SW_SHOW);
    MantSetState(MantInitialState(mode), rec);
    MantUpdateBar(kStKeep, StrMake("", 0), rec);
    // The layout file of a window opened with mode bit 8 is left in place:
    // it is installation data that the next open reads again.
    g_depth++;
    ScreenCaptureRun();
    g_depth--;
    if (g_depth == 0 && g_end_hook && WsIsWindow(w)) g_end_hook();
  }
  // Close what the window opened unless a close request did it already.
  ScreenLevel* lv = ScreenLevelCurrent();
  Status closed = 0;
  if (!rec->closed || (lv && lv->data == rec)) closed = MantClose(rec);
  // A close that failed part way still takes the window's level down.
  if (lv && lv->data == rec) ScreenLevelClose(true);
  if (WsIsWindow(w)) WsDestroyWindow(w);
  MantRecFree(rec);
  return st ? st : closed;
}

Status MantUpdateBar(uint8_t state, DynString text, MantRec* rec) {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = ScreenCurrent();
  if (!lv || !s || !rec) return 0;
  if (state != kStKeep) rec->state = state;
  MantEnableButtons(rec->state, s->bar_kind);
  uint16_t mark = StrMark();
  if (!s->first_edit) {
    char t[16];
    std::snprintf(t, sizeof t, "[ %u ]", lv->index);
    SetTextIfChanged(WsGetDlgItem(lv->window, kIdIndexButton), t);
  }
  if (Hwnd st = WsGetDlgItem(lv->window, kIdStatusText))
    SetTextIfChanged(st, std::string(StrView(MantStatusText(rec->state, text))));
  if (s->mode_flags & 4) {
    uint16_t keys[8];
    uint16_t nk = MantKeyFieldList((rec->state & 0x7F) == kStIndex ? lv->index : 1, keys);
    auto in_k = [&](uint16_t f) { return std::find(keys, keys + nk, f) != keys + nk; };
    uint8_t t = rec->state;
    for (uint16_t i = 1; i <= s->field_count; i++) {
      const ScreenField& f = s->fields[i - 1];
      if (!(f.flags & kFldEditable) || !f.control) continue;
      bool on;
      if (s->first_edit) {
        // A new document takes its key as a new record of any screen does.
        if (t & kStNew) on = true;
        else if (t <= kStIndex) on = i <= s->doc_first + nk;
        else if (t == kStLines) on = true;
        else on = !in_k(i);
      } else {
        if (t == kStIndex) on = in_k(i);
        else if (t & kStNew) on = true;
        else on = !in_k(i);
      }
      WsEnableWindow(f.control, on);
    }
  }
  StrRelease(mark);
  if (lv->current_field && lv->current_field != kNoField) GoToField(lv->current_field);
  return 0;
}

Status MantCancelCheck(MantRec* rec) {
  ScreenLevel* lv = ScreenLevelCurrent();
  if ((rec->state & 0x7F) >= kStEdit && rec->main_file && !(rec->mode & kMantNoLossCheck)) {
    // Esc does not take the text being typed; what it would lose counts.
    Screen* s = ScreenCurrent();
    ScreenField* f = lv ? ScreenFieldGet(s, lv->current_field) : nullptr;
    if (f && f->control && WsIsWindow(f->control) && f->type != 'L') {
      std::string typed = WsGetWindowText(f->control);
      if (typed != StrView(FieldText(lv->current_field))) {
        uint16_t mark = StrMark();
        SetField(kMaskPut, lv->current_field, View(typed));
        StrRelease(mark);
      }
    }
    FieldsToRecord(rec);
    if (RecordModified(rec->main_file)) {
      uint16_t mark = StrMark();
      int yes = AskYesNo(MsgText("0018"));
      StrRelease(mark);
      if (!yes) return kMantStop;
      // Confirmed: the changes are dropped and a new record started.
      MantSaveOrDelete(0x0001, rec);
    }
  }
  if (!rec->main_file) return kMantEnd;
  uint8_t st = rec->state & 0x7F;
  if (st < kStIndex || (st == kStIndex && !rec->parent)) return kMantEnd;
  rec->state = st >= kStEdit ? kStIndex : kStHeader;
  (void)lv;
  return 0;
}

Status MantSaveOrDelete(uint16_t code, MantRec* rec) {
  uint16_t m = rec->main_file;
  if (!m) return BADINPUTDATA;
  uint16_t mark = StrMark();
  if (code == kCodeDel) {
    if (!AskYesNo(MsgText("0025"))) {
      StrRelease(mark);
      return UserCanceled;
    }
  } else if (LastStatus(m) < 2) {
    FieldsToRecord(rec);
    if (KeyChanged(m)) {
      Inform(std::string(StrView(MsgText("0024"))));
      KeyRestore(m);
      uint16_t keys[8];
      uint16_t nk = MantKeyFieldList(1, keys);
      for (uint16_t i = 0; i < nk; i++) {
        uint16_t m2 = StrMark();
        DynString v = ComputeFieldValue(kMaskPut, keys[i]);
        if (!StrIsError(v)) SetField(kMaskPut, keys[i], v);
        StrRelease(m2);
      }
      code = 0;
    }
  }
  Status st = FieldsToRecord(rec);
  Status r = st ? st : MantCommand(m, code);
  bool moved = (code & 0xFF) != 0;
  if ((r == kPosNotFound || r == kPosEnd) && (code & 0x30)) {
    // The record engine blanks the images at the end of the file; the
    // window keeps showing the record it stands on.
    DataFileMove(m, 0x40);
  }
  ShowResult(r);
  if (moved && r < kFirstError) {
    RefreshFields(230, 1, -1);
    MantDocShow(rec);
  } else {
    RefreshFields(kMaskRefresh, 1, -1);
  }
  StrRelease(mark);
  return r;
}

Status MantSearch(MantRec* rec) {
  uint16_t m = rec->main_file;
  if (!m) return BADINPUTDATA;
  uint16_t mark = StrMark();
  std::string def;
  struct Named {
    std::string name;
    char type;
    uint16_t width;
  };
  std::vector<Named> names;
  FileEntry fe = DictFile(m);
  for (uint16_t i = 1; i <= fe.field_count; i++) {
    FieldEntry f{};
    if (!FieldInfo(m, i, &f)) continue;
    std::string name(StrView(FieldName(m, i)));
    char item[160];
    std::snprintf(item, sizeof item, "'%s:':'%c%u':%s{}==", name.c_str(), f.type, f.width,
                  name.c_str());
    if (!def.empty()) def += ",";
    def += item;
    names.push_back(Named{name, f.type, f.width});
  }
  CaptureResult cr = AskPopup(MsgText("0096"), View(def));
  Status r = cr.status;
  // Only the filled fields make conditions.
  std::string cond;
  for (size_t i = 0; r == 0 && i < names.size(); i++) {
    std::string v(StrView(StrTrim(ListField(View(cr.values), ',', uint16_t(i + 1)), 3)));
    std::string bare = v;
    if (bare.size() >= 2 && (bare[0] == '\'' || bare[0] == '"') && bare.back() == bare[0])
      bare = bare.substr(1, bare.size() - 2);
    while (!bare.empty() && bare.back() == ' ') bare.pop_back();
    if (bare.empty()) continue;
    bool number = std::strchr("123456789N", names[i].type) != nullptr;
    // A field's value keeps its blanks: the text is compared at the width.
    char q = bare.find('\'') == std::string::npos ? '\'' : '"';
    std::string value = number ? bare : v;
    if (!number && bare.find(q) == std::string::npos && bare.size() < names[i].width)
      value = q + bare + std::string(names[i].width - bare.size(), ' ') + q;
    if (!cond.empty()) cond += "&&";
    cond += names[i].name + "{}==" + value;
  }
  if (r == 0) {
    uint8_t flags = kMoveNext | kMoveLooked;
    r = DataFileScanNext(m, &flags, View(cond), StrMake("", 0), nullptr);
    SysIntSet(kSysIer, int16_t(r));
    if (r != 0) {
      DataFileMove(m, kMoveFirst);
      ShowResult(r);
    }
    RefreshFields(230, 1, -1);
    MantDocShow(rec);
  }
  StrRelease(mark);
  return r;
}

Status MantNextIndex(MantRec* rec, uint16_t file) {
  ScreenLevel* lv = ScreenLevelCurrent();
  if (!lv || !file) return 0;
  uint16_t keys = DictFile(file).key_count;
  uint16_t next = uint16_t(lv->index + 1);
  if (next > keys || next < 1) next = 1;
  lv->index = next;
  Status st = DataFileSetKey(file, next);
  uint16_t list[8];
  MantKeyFieldList(next, list);
  (void)rec;
  return st;
}

Status MantIndexSearch(DynString text, uint16_t index, MantRec* rec) {
  uint16_t mark = StrMark();
  DynString t = StrTrim(text, 3);
  if (!t.length) {
    StrRelease(mark);
    MantNextIndex(rec, rec->main_file);
    return kPosEnd;
  }
  Status r = MantFind(text, index);
  if (r != 0) {
    ShowResult(r);
    if (r < kFirstError) {
      // The found neighbour is not shown: the index fields show the record
      // the window stood on.
      DataFileMove(rec->main_file, 0x40);
      uint16_t keys[8];
      uint16_t nk = MantKeyFieldList(index, keys);
      for (uint16_t i = 0; i < nk; i++) {
        uint16_t m2 = StrMark();
        DynString v = ComputeFieldValue(kMaskPut, keys[i]);
        if (!StrIsError(v)) SetField(kMaskPut, keys[i], v);
        StrRelease(m2);
      }
    }
  } else {
    RefreshFields(kMaskPut, 1, -1);
    MantDocShow(rec);
  }
  StrRelease(mark);
  return r;
}

uint16_t MantActionWin(Hwnd window, uint16_t event, void* data) {
  MantRec* rec = static_cast<MantRec*>(data);
  ScreenLevel* lv = ScreenLevelCurrent();
  if (!rec || !lv) return 2;
  uint8_t ev = EventOf(event);
  if (ev == kEvFirstFocus || (ev == kEvFocusIn && !lv->focused_once)) {
    lv->focused_once = true;
    uint16_t keys[8];
    uint16_t nk = MantKeyFieldList(lv->index, keys);
    int first = nk ? keys[0] : NextField(0, +1);
    if (first > 0) GoToField(uint16_t(first));
    // A selection window's own assignment waits for the window below.
    if (!rec->gives_back) ScreenPendingTake();
    MantSetState(rec->state, rec);
    MantUpdateBar(kStKeep, StrMake("", 0), rec);
    return 0;
  }
  if (ev == 29) return ScreenActionWinDefault(window, event);
  uint16_t r = MantAction(window, event, rec);
  if (r == 0) MantUpdateBar(kStKeep, StrMake("", 0), rec);
  return r;
}

uint16_t MantAction(Hwnd window, uint16_t event, MantRec* rec) {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = ScreenCurrent();
  if (!lv || !s) return 0;
  uint8_t ev = EventOf(event), n = EventIndex(event);
  // Focus changes (also those of the windows a command opens over this
  // one) are no steps of the user: they leave the state alone.
  if (ev == kEvFocusOut) return 0;
  if (ev == kEvFocusIn) {
    if (!rec->gives_back) ScreenPendingTake();
    return 0;
  }
  uint8_t before = rec->state;
  rec->follow = false;
  rec->before = rec->state;
  rec->event = event;
  uint8_t reached = kStKeep;
  Status r = 0;
  switch (ev) {
    case 18:
      r = MantSelectWindow(rec);
      break;
    case 19:
      r = MantHelpMenu(rec);
      if (r >= kFirstError && rec->shown) r = 0;  // its own box said it
      break;
    case kEvCancel: {
      Status c = MantCancelCheck(rec);
      if (c == kMantEnd) {
        ScreenCancel(window, event);
        return UserCanceled;
      }
      if (c == kMantStop) return 0;
      RefreshFields(kMaskRefresh, 1, -1);
      reached = rec->state;
      break;
    }
    case kEvFieldMessage:
      MantScannerPoll(n);
      break;
    case kEvScanReady:
      r = ScreenDefaultAction(window, event);
      break;
    case kEvButton:
      if (n == kCmdFnd) {
        r = MantSearch(rec);
        if (r == 0) reached = kStEdit;
      } else if (n == 101) {
        if (rec->state == kStIndex) MantNextIndex(rec, rec->main_file);
        reached = kStIndex;
        rec->state = kStIndex;
        RefreshFields(kMaskRefresh, 1, -1);
      } else {
        uint16_t code = MantCommandCode(n);
        if (n == kCmdSve && LastStatus(rec->main_file) != 0) code = kCodeNew;
        if (code == kCodeNone && !(rec->document && n == kCmdDde)) return 0;
        int32_t voidmode = ScreenParamNumber(kParVoidMode, 0);
        code = uint16_t(code & ~uint16_t(voidmode));
        uint16_t cur = lv->current_field;
        ScreenField* f = ScreenFieldGet(s, cur);
        if (f && (f->flags & kFldUpdFields)) {
          uint16_t mark = StrMark();
          std::string text(StrView(FieldText(cur)));
          r = SetField(kMaskPutNoRead | kMaskForce, cur, View(text));
          StrRelease(mark);
          break;
        }
        if (rec->document) {
          bool lines = (rec->state & 7) == kStLines;
          if (n == kCmdIns && lines) {
            r = MantDocInsertLine(rec);
            break;
          }
          if (n == kCmdDel && lines) {
            r = MantDocDeleteLine(rec);
            break;
          }
          if (n == kCmdDel || n == kCmdDde) {
            r = MantDocDelete(rec);
            if (r == 0) reached = kStNew;
            break;
          }
          if (n == kCmdSve || (code & 0x0F00) == 0x0F00) {
            // The document is saved whole; a moving command then moves.
            if (rec->grid.flags || RecordModified(rec->main_file) ||
                LastStatus(rec->main_file) != 0 || n == kCmdSve)
              r = MantDocSave(rec);
            ShowResult(r);
            if (r == 0 && (code & 0xFF)) r = MantSaveOrDelete(uint16_t(code & 0xFF), rec);
            if (r == 0) reached = (code & 0x30) ? kStEdit : (code & 0x01) ? kStNew : kStIndex;
            break;
          }
        }
        r = MantSaveOrDelete(code, rec);
        if (r == 0) reached = (code & 0x30) ? kStEdit : (code & 0x01) ? kStNew : kStIndex;
      }
      break;
    case kEvCloseRequest:
      // The window's files are closed once its loop has returned.
      ScreenCancel(window, event);
      return kMantClosed;
    case 27:
      r = MantNextIndex(rec, rec->main_file);
      reached = kStIndex;
      break;
    case 30:  // bad data
      return BadUserData;
    case 41: {
      uint16_t mark = StrMark();
      uint16_t before_index = lv->index;
      DynString text = MantKeyText(lv->index);
      std::string t(StrView(text));
      r = MantIndexSearch(View(t), lv->index, rec);
      StrRelease(mark);
      if (r != 0 || lv->index != before_index) {
        reached = kStIndex;
        rec->state = kStIndex;
        uint16_t keys[8];
        uint16_t nk = MantKeyFieldList(lv->index, keys);
        if (nk) GoToField(keys[0]);
      }
      if (r < kFirstError) r = 0;
      break;
    }
    case 42:
      return MantAction(window, EventMake(kEvButton, kCmdSve), rec);
    default: {
      ScreenField* f = ScreenFieldGet(s, lv->current_field);
      if (ev == kEvNext && SysInt(kSysLastKey) == int16_t(kKeyEnter) && f &&
          (f->flags & kFldWindowCond) && FieldParamText(s, lv->current_field, kFpWindows).length) {
        r = MantSelectWindow(rec);
        break;
      }
      r = Navigate(window, event, rec);
      if (r < UserCanceled) {
        reached = MantFieldState(lv->current_field, rec);
      }
      break;
    }
  }
  // The follow-up looks at this event, not at those handled inside it.
  rec->before = before;
  rec->event = event;
  if (r >= UserCanceled) {
    if (r == BadUserData || r >= kFirstError) return r;
    return 0;
  }
  MantSetState(reached, rec);
  rec->follow = true;
  return 0;
}

}  // namespace tl


