// Field capture: window levels, the event dispatcher and the default
// actions, the field value operations, navigation, validation, confirm and
// cancel, pending assignments and scanner input.
//
// Invariants:
//  1. Every open level's buffer and saved copy are exactly its screen's
//     buffer_length long; a field's text lives at its offset, padded with
//     blanks to its display width.
//  2. A field's control shows the field's text without that padding (what
//     FieldText returns), so typing into an empty field starts at its left
//     edge.
//  3. Follow-ups nest at most kFollowDepth deep: a PERFORM$ that sets fields
//     which set fields again cannot recurse without end.
//  4. A screen's users count equals the number of open levels on it.
#include "screens/capture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/errors.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/dict.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "screens/scrwin.h"
#include "ui/controls.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace tl {

namespace {

// Keeps the stack of open screens and turns window events into field changes, moves between fields
// and endings. Dispatch finds the level of the window an event came from, makes it current and
// calls ScreenEvent, which first stores the typed text through SetField and then asks the level's
// callback or ScreenDefaultAction. SetField carries a value on to the buffer, the control, the
// record and the dependent fields. ScreenConfirm and ScreenCancel only mark the level as ended;
// ScreenCaptureRun then returns, and the values must be read before ScreenLevelClose. Field
// functions act on the current level, so the right one must be selected first.
ScreenLevel g_levels[kMaxLevels];
// Levels 0 to count - 1 are open, and the last is the one ScreenLevelClose takes away.
uint16_t g_level_count = 0;
// May point below the top of the stack, because Dispatch selects the level whose window got the
// event.
uint16_t g_level_current = 0;  // index + 1; 0 none
// The window whose event is being dispatched. It is 0 outside Dispatch, so a direct call of
// ScreenEvent takes no typed text.
Hwnd g_event_source = 0;
int g_follow_depth = 0;
constexpr int kFollowDepth = 8;
// The provider found at install time; FieldVariables passes on to it the names that are not fields
// of the current screen.
SysValueHook* g_previous_provider = nullptr;
bool g_installed_provider = false;

// Events of the default table.
constexpr uint8_t kEvPrev = 2, kEvDown = 31, kEvUp = 32, kEvHelp = 19, kEvRestore = 20,
                  kEvConfirmAny = 22, kEvClose = 29, kEvBadData = 30;

DynString View(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

Screen* LevelScreen(ScreenLevel* lv) { return lv ? ScreenGet(lv->screen) : nullptr; }

// The field a control is (0 when it is not a field of the level).
uint16_t FieldOfControl(ScreenLevel* lv, Hwnd c) {
  // Control ids start at 2000 for field 1, so id 2004 is field 5. The handle is compared as well,
  // since another control could carry an id in that range.
  Screen* s = LevelScreen(lv);
  if (!s || !c || c == lv->window) return 0;
  int id = WsGetDlgCtrlID(c) - 1999;
  if (id < 1 || id > s->field_count) return 0;
  return s->fields[id - 1].control == c ? uint16_t(id) : 0;
}

// Key classes (ORDER KEYCODES): bit 2 forward, 4 backward, 8 line, 16 page,
// 32 cancel, 64 end, 1 function key.
uint16_t KeyClass(uint16_t code) {
  // Down gives 10, forward plus line; a caller tests the bit it cares about and not the whole
  // value.
  switch (code) {
    case kKeyEnter: case kKeyTab: return 2;
    case kKeyDown: return 2 + 8;
    case kKeyPageDown: return 2 + 16;
    case kKeyShiftTab: return 4;
    case kKeyUp: return 4 + 8;
    case kKeyPageUp: return 4 + 16;
    case kKeyEsc: return 32;
    case kKeyCtrlEnd: return 64;
  }
  return code >= 11 && code <= 21 ? 1 : 0;
}

// Forward keys count as confirming, so Enter, Tab, Down and Page Down do, along with Ctrl+End.
// Esc, backward keys and function keys do not.
bool Confirming(uint16_t code) { return (KeyClass(code) & (2 | 64)) != 0; }

// Writes the text into the level's buffer slice of the field (padded or cut).
void BufferStore(ScreenLevel* lv, const ScreenField& f, DynString text) {
  if (lv->buffer.size() < size_t(f.offset) + f.width) return;
  // With width 5, "AB" is stored as "AB" and three blanks, and "ABCDEFG" as "ABCDE". The slice
  // keeps its length, so the neighbouring fields do not move.
  uint16_t n = std::min<uint16_t>(text.length, f.width);
  std::memcpy(&lv->buffer[f.offset], text.data, n);
  std::memset(&lv->buffer[f.offset + n], ' ', f.width - n);
}

DynString SliceText(const std::string& buf, const ScreenField& f) {
  // Type F keeps its trailing blanks as part of the value; other types lose the padding added by
  // BufferStore.
  if (buf.size() < size_t(f.offset) + f.width) return StrMake("", 0);
  uint16_t n = f.width;
  if (f.type != 'F')
    while (n && buf[f.offset + n - 1] == ' ') n--;
  return StrMake(buf.data() + f.offset, n);
}

bool IsCheckBox(const ScreenField& f) {
  // A logical field may also be shown as an edit control, so the type alone does not decide.
  return f.type == 'L' && f.control && WsGetClassName(f.control) == "BUTTON";
}

}  // namespace

char LogicalStored(DynString text) {
  // Text that starts with "1" or "0" is taken as already stored; anything else is read as a typed
  // word. Blank or unreadable text gives a blank, which callers can tell apart from "0".
  DynString t = StrTrim(text, 3);
  if (!t.length) return ' ';
  if (t.data[0] == '1' || t.data[0] == '0') return t.data[0];
  uint16_t mark = StrMark();
  DynString p = ParseDisplayText('L', t, 1);
  char c = !StrIsError(p) && p.length ? p.data[0] : ' ';
  StrRelease(mark);
  return c;
}

namespace {

// Shows the text in the control unless it shows it already.
void ControlShow(const ScreenField& f, DynString text) {
  // Does nothing without a live control, so values can be set before the controls exist or for
  // fields that have none.
  if (!f.control || !WsIsWindow(f.control)) return;
  if (IsCheckBox(f)) {
    bool on = LogicalStored(text) == '1';
    bool checked = WsSendMessage(f.control, BM_GETCHECK) == BST_CHECKED;
    if (on != checked) CheckToggle(f.control);
    return;
  }
  std::string_view now = StrView(text);
  // Writing an equal text again would reset the caret of the edit control the user is typing in.
  if (WsGetWindowText(f.control) != now) WsSetWindowText(f.control, std::string(now));
}

// The text the control holds, as a value: a check box gives "1" or "0".
std::string ControlValue(const ScreenField& f) {
  if (IsCheckBox(f)) return WsSendMessage(f.control, BM_GETCHECK) == BST_CHECKED ? "1" : "0";
  return WsGetWindowText(f.control);
}

// Field names of an UPDFIELDS$ item: separated by ";", "," or blanks.
void NamedFields(const Screen* s, DynString item, std::vector<uint16_t>* out) {
  uint16_t i = 0;
  // "2;NAME$,2" gives field 2 and then the field of NAME$; the repeated 2 is dropped. Order of
  // first mention is kept, since fields are refreshed in that order.
  while (i < item.length) {
    while (i < item.length && (item.data[i] == ';' || item.data[i] == ',' || item.data[i] == ' '))
      i++;
    uint16_t b = i;
    while (i < item.length && item.data[i] != ';' && item.data[i] != ',' && item.data[i] != ' ')
      i++;
    if (i == b) break;
    DynString name = StrMake(item.data + b, uint16_t(i - b));
    // A variable name is tried before a number. Names that match nothing and numbers beyond the
    // last field are skipped without an error.
    uint16_t f = FieldByVarName(s, name);
    if (!f && name.data[0] >= '0' && name.data[0] <= '9') f = uint16_t(StrToInt(name));
    if (f && f <= s->field_count && std::find(out->begin(), out->end(), f) == out->end())
      out->push_back(f);
  }
}

// Computes and sets one field when its flags share a bit with mask.
Status RefreshOne(uint16_t mask, uint16_t field) {
  Screen* s = ScreenCurrent();
  ScreenField* f = ScreenFieldGet(s, field);
  // A field that shares no flag with the mask is left as it is, and that counts as success.
  if (!f || !(f->flags & mask)) return 0;
  uint16_t mark = StrMark();
  DynString v = ComputeFieldValue(mask, field);
  Status st = StrCheck(v);
  if (st == 0) st = SetField(mask, field, v);
  StrRelease(mark);
  return st;
}

Status FollowUp(uint16_t mask, uint16_t field) {
  Screen* s = ScreenCurrent();
  if (!s) return 0;
  // At the limit the chain simply stops with 0; the value that led here stays set.
  if (g_follow_depth >= kFollowDepth) return 0;
  g_follow_depth++;
  Status st = 0;
  // PERFORM$ runs before the dependent fields are computed, so their expressions see what it
  // assigned. If it fails, they are not refreshed.
  DynString perform = FieldParamText(s, field, kFpPerform);
  if (perform.length) {
    uint16_t mark = StrMark();
    std::string text(StrView(perform));  // the parameter text stays; copy for safety
    st = EvaluateStatement(View(text));
    StrRelease(mark);
  }
  if (st == 0 && (mask & kMaskUpdFields)) {
    std::vector<uint16_t> first;
    NamedFields(s, FieldParamText(s, field, kFpUpdFields), &first);
    // Without the update bit, the named fields do not walk their own lists through SetField; the
    // walk below does it for the whole chain.
    uint16_t m1 = uint16_t(mask & ~kMaskUpdFields);
    // Must run before the walk, which appends to this list; otherwise the indirect fields would be
    // refreshed with both masks.
    for (uint16_t f : first)
      if (st == 0) st = RefreshOne(m1, f);
    // Then the fields reached from those, each once.
    std::vector<uint16_t> second, seen = first;
    seen.push_back(field);
    // Follows the chain with each field taken once. If field 1 names 2, 2 names 3 and 3 names 1,
    // then 2 is refreshed first, 3 second, and 1 is already in seen, which breaks the circle.
    // Indexing is needed because push_back can move the vector.
    for (size_t k = 0; k < first.size(); k++) {
      std::vector<uint16_t> next;
      NamedFields(s, FieldParamText(s, first[k], kFpUpdFields), &next);
      for (uint16_t f : next)
        if (std::find(seen.begin(), seen.end(), f) == seen.end()) {
          seen.push_back(f);
          second.push_back(f);
          first.push_back(f);  // walk on from it (the list grows; bounded by the fields)
        }
    }
    // A forced change also reaches bound fields that the lists do not name.
    if (mask & kMaskForce)
      for (uint16_t i = 1; i <= s->field_count; i++)
        if ((s->fields[i - 1].flags & kFldBound) &&
            std::find(seen.begin(), seen.end(), i) == seen.end()) {
          seen.push_back(i);
          second.push_back(i);
        }
    // Indirect fields neither read the record nor run their PERFORM$; they are computed from their
    // expressions and the values now on screen.
    uint16_t m2 = uint16_t(m1 & ~(kMaskRecord | kMaskPerform));
    for (uint16_t f : second)
      if (st == 0) st = RefreshOne(m2, f);
  }
  g_follow_depth--;
  return st;
}

// Shows an error of a result above 121 (126 shows its context text).
void ShowError(Status code) {
  if (code > kUndefined) ErrorBox(code);
}

// The first editable field of the list NextField walks.
uint16_t FirstEditable(Screen* s) {
  int n = NextField(0, +1);
  (void)s;
  return n > 0 ? uint16_t(n) : 0;
}

}  // namespace

// Pending assignment of stack 34: "VAR,FIELDS".
Status ScreenPendingTake() {
  if (EnvCount(kEnvSecWret) == 0) return 0;
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = LevelScreen(lv);
  if (!s) return 0;
  uint16_t mark = StrMark();
  // The entry leaves the stack here, so it is not tried again when a later step fails.
  DynString entry = EnvPopValue(kEnvSecWret);
  Status st = StrCheck(entry);
  if (st == 0 && entry.length) {
    // Only the first comma divides the entry. "TOTAL$,3;4" puts TOTAL$ into the current field and
    // then refreshes fields 3 and 4; with no current field, only the refresh happens.
    uint16_t comma = StrFindChar(entry, 0, ',', false);
    DynString var = StrTrim(comma == kNotFound ? entry : StrMake(entry.data, comma), 3);
    DynString rest = comma == kNotFound
                         ? StrMake("", 0)
                         : StrMake(entry.data + comma + 1, uint16_t(entry.length - comma - 1));
    if (var.length && lv->current_field) {
      st = VarGet(var);
      if (st == 0) {
        DynString v = StrNewest();
        if (VarKind(var) != VarKindCode::String) v = NumToText(VarValueNumber(v), NumPrecision());
        st = SetField(kMaskPut, lv->current_field, v);
      }
    }
    std::vector<uint16_t> fields;
    NamedFields(s, rest, &fields);
    for (uint16_t f : fields)
      if (st == 0) st = RefreshOne(kMaskPutNoRead, f);
  }
  StrRelease(mark);
  return st;
}

namespace {

// ---- The provider of field variables ----------------------------------------------

Status FieldVariables(uint16_t mode, DynString name, DynString* value) {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = LevelScreen(lv);
  // Names that are not fields of the current screen go down the chain, so a field hides a variable
  // of the same name while its level is current.
  uint16_t field = s ? FieldByVarName(s, name) : 0;
  if (!field) {
    if (g_previous_provider) return g_previous_provider(mode, name, value);
    return kNothing;
  }
  const ScreenField& f = s->fields[field - 1];
  if (mode == kSysValueRead) {
    DynString t = FieldText(field);
    // A blank logical field reads as "0" here, as does a blank numeric one below, so an expression
    // gets a number in both cases.
    if (f.type == 'L') {
      *value = StrMake(LogicalStored(t) == '1' ? "1" : "0", 1);
      return 0;
    }
    if (VarKind(name) != VarKindCode::String) {
      *value = t.length ? ParseTypedNumber(t) : StrMake("0", 1);
      return 0;
    }
    *value = t;
    return 0;
  }
  if (mode == kSysValueWrite) {
    // Assigning to a field variable goes through SetField like typed text, so the control, the
    // record and the dependent fields follow.
    uint16_t mark = StrMark();
    DynString text = *value;
    if (VarKind(name) != VarKindCode::String) text = NumToText(VarValueNumber(*value), NumPrecision());
    Status st = SetField(kMaskWrite, field, text);
    StrRelease(mark);
    return st;
  }
  return kNothing;
}

// ---- The dispatcher installed into the windowing layer ----------------------------

uint16_t Dispatch(Hwnd source, uint16_t event) {
  Hwnd top = WsGetTopLevel(source);
  ScreenLevel* lv = ScreenLevelOf(top);
  if (!lv) {
    // Not a screen's window: let it close, nothing else.
    return EventOf(event) == kEvCloseRequest ? 1 : 0;
  }
  uint16_t index = uint16_t(lv - g_levels);
  // Field functions and the callback work on the current level, so it has to match the window
  // before anything else runs.
  if (g_level_current != index + 1) ScreenLevelSelect(index);
  uint8_t ev = EventOf(event);
  uint16_t field = FieldOfControl(lv, source);
  // Set before the event is handled, so that the handler already sees the newly entered field as
  // the current one.
  if (field && ev == kEvFocusIn) {
    lv->current_field = field;
    SysIntSet(kSysCurEdFld, int16_t(field));
  }
  // Handling can dispatch further events, for instance while an error box is open; the outer
  // source is put back afterwards.
  Hwnd saved = g_event_source;
  g_event_source = source;
  uint16_t r = ScreenEvent(lv->window, event);
  g_event_source = saved;
  // A close request closes the window when its handling answers non-zero
  // (a cancelled capture, or a maintenance window's 4).
  return r;
}

// A callback's result: below 122, bit 2 asks for the default action, whose
// result then counts; status codes (122 and up) stand as they are.
uint16_t CallbackResult(Hwnd window, uint16_t event, uint16_t raw) {
  if (raw > kUndefined) return raw;
  // 2 runs the default action and 8 is returned as it is. For 10 the default action's result
  // replaces the whole value, so the 8 is gone.
  if (raw & 2) return ScreenDefaultAction(window, event);
  return raw;
}

Point DefaultPositionHook(uint32_t flags) { return DefaultWindowPosition(flags); }

void PanelMargins(int* left, int* top, int* bottom) {
  const Placement& p = PlacementInForce();
  *left = p.left;
  *top = p.top;
  *bottom = p.bottom;
}

}  // namespace

// ---- Levels ------------------------------------------------------------------------

Status ScreenLevelOpen(uint16_t screen, Hwnd window) {
  Screen* s = ScreenGet(screen);
  // Refused before the level count or the screen's users count is touched, so a failed open needs
  // no close.
  if (!s || g_level_count >= kMaxLevels)
    return ErrorRecord(1, ModScreens, ScreenStructErr, ScreenStructErr);
  ScreenLevel& lv = g_levels[g_level_count++];
  // The slot may have held an earlier level; its callback, buffers and flags must not carry over.
  lv = ScreenLevel{};
  lv.window = window;
  lv.screen = screen;
  lv.buffer.assign(s->buffer_length, ' ');
  lv.saved.assign(s->buffer_length, ' ');
  // A screen without a main file works on the current data file, and one without an index on index
  // 1.
  lv.file = s->main_file ? s->main_file : uint16_t(SysInt(kSysCurFil));
  lv.index = s->index ? s->index : 1;
  if (lv.file) {
    uint16_t mark = StrMark();
    DynString read = RecordImage(lv.file, kImageRead), work = RecordImage(lv.file, kImageWork);
    // The images are copied into the level; one that cannot be read leaves its copy empty and does
    // not stop the opening.
    if (!StrIsError(read)) lv.record_read.assign(StrView(read));
    if (!StrIsError(work)) lv.record_edit.assign(StrView(work));
    StrRelease(mark);
  }
  s->users++;
  // Comes after the count was raised, because ScreenLevelSelect refuses an index at or above it.
  ScreenLevelSelect(uint16_t(g_level_count - 1));
  // Waits on the stack until the first focus, when ScreenPendingTake has a field to put the value
  // into.
  if (!s->ref.pending.empty()) EnvPush(kEnvSecWret, View(s->ref.pending));
  return 0;
}

void ScreenLevelAttach(Hwnd window) {
  // Dispatch and ScreenLevelOf find a level by this handle, so a level opened without its final
  // window gets no events until it is attached.
  if (ScreenLevel* lv = ScreenLevelCurrent()) lv->window = window;
}

void ScreenLevelClose(bool free_screen) {
  if (!g_level_count) return;
  // Closes the top of the stack, which need not be the current level.
  ScreenLevel& lv = g_levels[g_level_count - 1];
  Screen* s = ScreenGet(lv.screen);
  if (s) {
    // Forgetting the handles makes later ControlShow calls do nothing instead of reaching
    // destroyed windows.
    for (ScreenField& f : s->fields) f.control = 0;
    if (s->users) s->users--;
    // Another level may still use the screen, so only the last one to close frees it. The
    // definition's environment entry goes first, while the screen can still be asked about it.
    if (s->users == 0 && free_screen) {
      if (s->from_definition && EnvCount(kEnvSecAux)) EnvPop(kEnvSecAux);
      ScreenFree(lv.screen);
    }
  }
  lv = ScreenLevel{};
  g_level_count--;
  if (g_level_count) ScreenLevelSelect(uint16_t(g_level_count - 1));
  else g_level_current = 0;
}

ScreenLevel* ScreenLevelCurrent() {
  // The pointer refers to a slot of g_levels: after a close the slot is blank, and a later open
  // reuses it, so look it up again after running callbacks.
  return g_level_current ? &g_levels[g_level_current - 1] : nullptr;
}
uint16_t ScreenLevelCount() { return g_level_count; }

ScreenLevel* ScreenLevelOf(Hwnd window) {
  if (!window) return nullptr;
  Hwnd top = WsGetTopLevel(window);
  // Searched from the top down, so the newest level wins when two share a window. Controls match
  // through their top-level window.
  for (int i = int(g_level_count) - 1; i >= 0; i--)
    if (g_levels[i].window && (g_levels[i].window == window || g_levels[i].window == top))
      return &g_levels[i];
  return nullptr;
}

void ScreenLevelSelect(uint16_t i) {
  if (i >= g_level_count) return;
  g_level_current = uint16_t(i + 1);
  ScreenSetCurrent(g_levels[i].screen);
  // The key map follows the selected screen, so keys mean what that screen expects.
  if (Screen* s = ScreenGet(g_levels[i].screen)) SysIntSet(kSysKeyMap, s->keymap);
}

// ---- Callbacks and dispatch ---------------------------------------------------------

void ScreenActionSet(ScreenCallback callback, ScreenFollowUp second, void* data) {
  ScreenLevel* lv = ScreenLevelCurrent();
  // A level with kLevelNoCallback keeps running on the default actions; the call is ignored
  // without an error.
  if (!lv || (lv->options & kLevelNoCallback)) return;
  lv->callback = callback;
  lv->second = second;
  lv->data = data;
}

Status ScreenActionWinDefault(Hwnd window, uint16_t event) {
  switch (EventOf(event)) {
    case kEvClose:
      if (WsIsWindow(window)) WsDestroyWindow(window);
      return 0;
    case kEvFirstFocus: {
      ScreenLevel* lv = ScreenLevelCurrent();
      if (!lv) return 0;
      // Tells ScreenDefaultAction that later focus events are ordinary ones.
      lv->focused_once = true;
      // A field chosen earlier, such as by RunPopup, is kept. A field must be current before the
      // pending entry is taken, since the entry's value goes there.
      uint16_t f = lv->current_field ? lv->current_field : FirstEditable(LevelScreen(lv));
      if (f) GoToField(f);
      return ScreenPendingTake();
    }
  }
  // Tells the caller that the event was not handled here, which DefaultCallback relies on to try
  // the next handler.
  return BADINPUTDATA;
}

Status ScreenSetWin(uint16_t flags) {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = LevelScreen(lv);
  if (!s) return ScreenStructErr;
  s->mode_flags = flags;
  // With bit 1 neither labels nor field controls are created.
  if (flags & 1) {
    EnvPopTo(kEnvSecUsrFif, 0);
    return 0;
  }
  for (const ScreenLabel& l : s->labels) {
    uint16_t mark = StrMark();
    CreateLabel(lv->window, l.row, l.col, View(l.text));
    StrRelease(mark);
  }
  // The fields from first_edit to last_edit get no control here. With 10 fields and the range 4 to
  // 6, controls are made for 1 to 3 and for 7 to 10.
  if (s->first_edit && s->last_edit) {
    Status st = 0;
    if (s->first_edit > 1) st = CreateFieldControls(1, uint16_t(s->first_edit - 1));
    if (st == 0 && s->last_edit < s->field_count)
      st = CreateFieldControls(uint16_t(s->last_edit + 1), s->field_count);
    return st;
  }
  return CreateFieldControls(1, s->field_count);
}

uint16_t ScreenEvent(Hwnd window, uint16_t event) {
  ScreenLevel* lv = ScreenLevelOf(window);
  if (!lv) lv = ScreenLevelCurrent();
  if (!lv || event == 0) return 0;
  // 1. The text typed in a field is taken first (not after Esc).
  uint16_t field = FieldOfControl(lv, g_event_source);
  // Esc must not store what it abandons, and a control that is just receiving the focus has
  // nothing new to take.
  if (field && SysInt(kSysLastKey) != kKeyEsc && EventOf(event) != kEvFocusIn) {
    Screen* s = LevelScreen(lv);
    const ScreenField& f = s->fields[field - 1];
    uint16_t mark = StrMark();
    std::string typed = ControlValue(f);
    Status st = 0;
    // The control shows the text without padding, as FieldText returns it, so a difference means
    // the user typed something.
    if (typed != StrView(FieldText(field))) st = SetField(kMaskPut, field, View(typed));
    // A refused text ends the event here: neither the callback nor the default action runs, so the
    // user cannot leave the field with it. The focus is set after the message box, which would
    // otherwise take it away.
    if (st > kUndefined) {
      // The field keeps its old text; the control shows it again.
      ControlShow(f, FieldText(field));
      StrRelease(mark);
      ShowError(st);
      GoToField(field);
      return st;
    }
    StrRelease(mark);
  }
  uint16_t r;
  if (lv->callback && !(lv->options & kLevelNoCallback)) {
    uint16_t raw = lv->callback(window, event, lv->data);
    r = CallbackResult(window, event, raw);
    // The second callback's follow-ups, dispatched the same way.
    for (int guard = 0; (raw == 0 || raw == 2) && lv->second && guard < 16; guard++) {
      uint16_t next = lv->second(window, raw, lv->data);
      // The second callback may name another event to run, and 0 ends the chain. Only results 0
      // and 2 continue it, at most 16 times, and the last event's result is the one that counts.
      if (!next) break;
      raw = lv->callback(window, next, lv->data);
      r = CallbackResult(window, next, raw);
    }
  } else {
    r = ScreenDefaultAction(window, event);
  }
  // Looked up again because the callback may have closed the level.
  lv = ScreenLevelOf(window);
  // A callback answers 64 to confirm. This calls ScreenConfirm directly, so ValidateField is not
  // run as it is for the OK button.
  if (r == 64 && lv) {
    r = ScreenConfirm(window, EventMake(kEvButton, 100));
  } else if (r == BadUserData) {
    ShowError(BadUserData);
    if (lv && lv->current_field) GoToField(lv->current_field);
  } else if (r <= kUndefined && (r & 8)) {
    // Posted and not sent, so the main window closes only after this event has been fully handled.
    if (Hwnd main = WindowAt(0)) WsPostMessage(main, WM_CLOSE);
  } else if (r > kUndefined && r != UserCanceled) {
    // Errors are shown here, so actions and callbacks can just return their code. A cancel is an
    // answer and shows nothing.
    ShowError(r);
  }
  return r;
}

uint16_t ScreenDefaultAction(Hwnd window, uint16_t event) {
  ScreenLevel* lv = ScreenLevelOf(window);
  if (!lv) lv = ScreenLevelCurrent();
  Screen* s = LevelScreen(lv);
  if (!s) return BADINPUTDATA;
  uint8_t ev = EventOf(event), index = EventIndex(event);
  switch (ev) {
    case kEvNext:
    case kEvDown: {
      uint16_t cur = lv->current_field;
      // Leaving forwards needs a valid field; a failed check keeps the user there, with the code
      // returned for display.
      if (cur) {
        if (Status v = ValidateField(cur)) return v;
      }
      int n = NextField(cur, +1);
      // Moving on from the last editable field confirms the screen. Inside the document lines
      // NextField wraps round instead, so this is not reached from there.
      if (n < 0) return ScreenConfirm(window, event);
      return GoToField(uint16_t(n));
    }
    case kEvPrev:
    case kEvUp: {
      // Moving back does not validate, so a user can return to correct an earlier field first. On
      // the first field the key does nothing.
      int n = NextField(lv->current_field, -1);
      if (n > 0) return GoToField(uint16_t(n));
      return 0;
    }
    case kEvHelp: {
      uint16_t mark = StrMark();
      DynString help = ScreenParam(kParHelp, 0);
      Status st = 0;
      if (help.length) {
        char num[8];
        int len = std::snprintf(num, sizeof num, "%u", lv->current_field);
        // The field number is appended to the help name: "INV" with field 3 current asks for
        // "INV3".
        st = HelpShow(StrConcat(help, StrMake(num, uint16_t(len))));
      }
      StrRelease(mark);
      return st;
    }
    case kEvRestore:
      if (lv->current_field) {
        uint16_t mark = StrMark();
        DynString t = ComputeFieldValue(kMaskSaved, lv->current_field);
        // SetFieldText changes only the buffer and the control; the record is not written and no
        // dependent field is refreshed.
        Status st = StrIsError(t) ? t.length : SetFieldText(lv->current_field, t);
        StrRelease(mark);
        return st;
      }
      return 0;
    case kEvCancel:
    case kEvCloseRequest:
      return ScreenCancel(window, event);
    case kEvConfirmAny:
      if (lv->current_field) {
        if (Status v = ValidateField(lv->current_field)) return v;
      }
      if (lv->line_editing && s->last_edit) {
        // Editing document lines: Ctrl+End leaves the lines for the first
        // editable field after them; only without one is the screen confirmed.
        for (uint16_t i = uint16_t(s->last_edit + 1); i <= s->field_count; i++)
          if (s->fields[i - 1].flags & kFldEditable) return GoToField(i);
      }
      return ScreenConfirm(window, event);
    case kEvButton:
      if (index == 100) {
        // The OK button checks the current field itself, since a mouse click skips the check made
        // by the forward keys.
        if (lv->current_field) {
          if (Status v = ValidateField(lv->current_field)) return v;
        }
        return ScreenConfirm(window, event);
      }
      if (index == 101) return ScreenCancel(window, event);
      return 0;  // maintenance commands belong to the maintenance window
    case kEvScanReady:
      return ScanHandle(window);
    case kEvClose:
    case kEvFirstFocus:
      return ScreenActionWinDefault(window, event);
    case kEvBadData:
      // ScreenEvent shows this code and puts the focus back into the current field.
      return BadUserData;
    case kEvFocusIn:
      // Windows made by WindowCreate are on the stack before their first
      // focus, so that focus arrives as 91: it is still the first.
      if (!lv->focused_once) return ScreenActionWinDefault(window, EventMake(kEvFirstFocus, 0));
      return ScreenPendingTake();
    case kEvFocusOut:
      return 0;  // the text was taken before the dispatch
    case 15: case 16: case kEvScanMessage: case kEvFieldMessage: case 43: case 44:
    case kEvListConfirmed:
      return 0;  // application-defined
  }
  return BADINPUTDATA;
}

// ---- Confirm and cancel -------------------------------------------------------------

Status ScreenConfirm(Hwnd window, uint16_t event) {
  ScreenLevel* lv = ScreenLevelOf(window);
  if (!lv) lv = ScreenLevelCurrent();
  if (!lv) return 0;
  (void)event;
  uint16_t key = uint16_t(SysInt(kSysLastKey));
  // After a mouse click the last key may be anything, so one that does not confirm is replaced by
  // Enter; KeyConfirms(exit_key) then holds for a confirmed level.
  if (!Confirming(key)) key = kKeyEnter;  // the OK button
  // Cleared so that the key is not acted on a second time. Ctrl+End stays, and CaptureValues
  // clears it after reading exit_key.
  if (key != kKeyCtrlEnd) SysIntSet(kSysLastKey, 0);
  uint16_t mark = StrMark();
  DynString on = ScreenParam(kParOnConfirm, 0);
  if (on.length) {
    DynString v = EvaluateText(on);
    if (!StrIsError(v)) {
      // The whole buffer goes into the variable named by the parameter; ScrBackRestore reads it
      // back from there.
      DynString var = ScrBackVariable(v);
      if (var.length) VarSet(var, View(lv->buffer));
    }
  }
  StrRelease(mark);
  lv->exit_key = key;
  lv->ended = true;
  lv->cancelled = false;
  // Only the loop ends. The level and its buffer stay, so the caller can still read the fields.
  if (WsIsWindow(lv->window)) RunWindowEnd(lv->window);
  return 0;
}

Status ScreenCancel(Hwnd window, uint16_t event) {
  ScreenLevel* lv = ScreenLevelOf(window);
  if (!lv) lv = ScreenLevelCurrent();
  if (!lv) return 0;
  uint16_t key = uint16_t(SysInt(kSysLastKey));
  // A close request that follows a confirming key keeps that key and ends as a confirmation with
  // result 0; any other way in counts as Esc.
  if (EventOf(event) != kEvCloseRequest || !Confirming(key)) {
    key = kKeyEsc;
    SysIntSet(kSysLastKey, int16_t(kKeyEsc));
  }
  uint16_t mark = StrMark();
  DynString on = ScreenParam(kParOnCancel, 0);
  if (on.length) {
    std::string text(StrView(on));
    EvaluateStatement(View(text));
  }
  StrRelease(mark);
  lv->exit_key = key;
  lv->ended = true;
  lv->cancelled = !Confirming(key);
  if (WsIsWindow(lv->window)) RunWindowEnd(lv->window);
  return lv->cancelled ? UserCanceled : 0;
}

Status ScreenCaptureRun() {
  ScreenLevel* lv = ScreenLevelCurrent();
  if (!lv || !WsIsWindow(lv->window)) return ScreenStructErr;
  Hwnd w = lv->window;
  uint16_t index = uint16_t(lv - g_levels);
  // Both conditions are needed: a window destroyed during the loop leaves the level without an
  // ended mark.
  while (!g_levels[index].ended && WsIsWindow(w)) {
    if (RunWindow(w) == 1) break;  // the quit message: nothing more will come
    // The loop returns when w is no longer the current window; a capture
    // whose window is not on top any more cannot go on (and must not spin).
    if (!g_levels[index].ended && WindowCurrent() != w) break;
  }
  ScreenLevel& l = g_levels[index];
  // The loop stopped without a confirm or cancel. Marking it as an Esc cancel gives the caller a
  // definite outcome and keeps half-typed values from being taken.
  if (!l.ended) {
    l.ended = true;
    l.cancelled = true;
    l.exit_key = kKeyEsc;
  }
  return l.cancelled ? UserCanceled : 0;
}

bool KeyConfirms(uint16_t key_code) { return Confirming(key_code); }

Status ScrBackRestore() {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = LevelScreen(lv);
  if (!s) return ScreenStructErr;
  uint16_t mark = StrMark();
  DynString on = ScreenParam(kParOnConfirm, 0);
  DynString v = on.length ? EvaluateText(on) : StrMake("", 0);
  DynString var = StrIsError(v) ? StrMake("", 0) : ScrBackVariable(v);
  Status st = 0;
  if (var.length && (st = VarGet(var)) == 0) {
    DynString saved = StrNewest();
    // A text longer than the buffer is not restored. A shorter one replaces only the beginning,
    // and the buffer keeps its length either way. Controls are updated, but no record is written
    // and no follow-ups run.
    if (saved.length <= lv->buffer.size()) {
      lv->buffer.replace(0, saved.length, saved.data, saved.length);
      for (const ScreenField& f : s->fields) ControlShow(f, SliceText(lv->buffer, f));
    }
  }
  StrRelease(mark);
  return st;
}

// ---- Install ----------------------------------------------------------------------------

void ScreensInstall() {
  UiSetDispatcher(Dispatch);
  // The present hooks are read first and only these four replaced, so those set by others stay.
  UiScreenHooks h = UiGetScreenHooks();
  h.fit_cell = FitCell;
  h.panel_margins = PanelMargins;
  h.default_position = DefaultPositionHook;
  h.control_colour = ControlColour;
  UiSetScreenHooks(h);
  SysValueHook* current = HookGetAs<SysValueHook>(kHookSysValue);
  // A second install must not store FieldVariables as its own predecessor: an unknown name would
  // then call it without end.
  if (current != &FieldVariables) {
    g_previous_provider = current;
    HookSetFn(&FieldVariables, kHookSysValue);
    g_installed_provider = true;
  }
}

void ScreensShutdown() {
  while (g_level_count) ScreenLevelClose(true);
  // Comes after the levels are closed, since ScreenLevelClose still needs their screens.
  ScreensReset();
  PlacementPendingClear();
  // The old provider returns only while ours is still the installed one; a provider hooked in
  // later is not overwritten.
  if (g_installed_provider && HookGetAs<SysValueHook>(kHookSysValue) == &FieldVariables)
    HookSetFn(g_previous_provider, kHookSysValue);
  g_installed_provider = false;
  g_previous_provider = nullptr;
  UiSetDispatcher(nullptr);
}

// ---- Field values ---------------------------------------------------------------------

DynString FieldText(uint16_t field) {
  ScreenLevel* lv = ScreenLevelCurrent();
  ScreenField* f = ScreenFieldGet(LevelScreen(lv), field);
  if (!f) return StrMake("", 0);
  return SliceText(lv->buffer, *f);
}

Status SetFieldText(uint16_t field, DynString text) {
  // Takes a text already in display form. Unlike SetField it does no conversion, no record write
  // and no follow-ups.
  if (StrIsError(text)) return text.length;
  ScreenLevel* lv = ScreenLevelCurrent();
  ScreenField* f = ScreenFieldGet(LevelScreen(lv), field);
  if (!f) return BADINPUTDATA;
  BufferStore(lv, *f, text);
  ControlShow(*f, SliceText(lv->buffer, *f));
  return 0;
}

DynString ComputeFieldValue(uint16_t mask, uint16_t field) {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = LevelScreen(lv);
  ScreenField* f = ScreenFieldGet(s, field);
  if (!f) return StrError(BADINPUTDATA);
  // The sources are tried in a fixed order: the screen text for mask 0, the saved copy, the
  // current file's record, the expression, another file's record, and at last the text already on
  // screen.
  if (mask == 0) return FieldText(field);
  if (mask & kMaskSaved) return SliceText(lv->saved, *f);
  uint16_t both = uint16_t(mask & f->flags);
  uint16_t current_file = uint16_t(SysInt(kSysCurFil));
  auto record_value = [&]() -> DynString {
    // Read from the work image, so changes not yet saved to the file are included.
    DynString raw = FieldGet(f->file, f->field, kImageWork);
    if (StrIsError(raw)) return raw;
    DynString v = FormatForDisplay(f->type, FieldValueRead(f->type, raw), f->width);
    return f->type == 'F' ? v : StrTrim(v, 2);
  };
  // Needs the record bit in both the mask and the field's flags, and wins over an expression when
  // both apply.
  if ((both & kMaskRecord) && f->file && f->file == current_file) return record_value();
  if (both & kMaskAssign) {
    DynString expr = FieldParamText(s, field, kFpAssign);
    uint16_t mark = StrMark();
    std::string text(StrView(expr));
    DynString v = EvaluateText(View(text));
    if (StrIsError(v)) {
      // The code is copied out because the release below ends the error string's life. The context
      // names the field and the expression for the message box.
      Status code = v.length;
      char num[8];
      int len = std::snprintf(num, sizeof num, "%u", field);
      DynString msg = MsgFormat(1024, MsgText("0017"), {StrMake(num, uint16_t(len)), View(text)});
      ErrorContext(code, msg, false);
      StrRelease(mark);
      return StrError(code);
    }
    // Keeps the result while the temporaries made since the mark are dropped.
    return StrKeep(mark, v);
  }
  // A field of a file other than the current one is read even without the record bit, unless the
  // mask asks for raw text.
  if (!(mask & kMaskRaw) && f->file && f->file != current_file) return record_value();
  // With no other source, the present text comes back, so refreshing such a field changes nothing.
  return FieldText(field);
}

Status SetField(uint16_t mask, uint16_t field, DynString text) {
  if (StrIsError(text)) return text.length;
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = LevelScreen(lv);
  ScreenField* fp = ScreenFieldGet(s, field);
  if (!fp) return BADINPUTDATA;
  const ScreenField f = *fp;
  uint16_t both = uint16_t(mask & f.flags);
  uint16_t mark = StrMark();
  DynString shown = text;
  DynString stored = text;
  // A blank text skips the conversion, so clearing a numeric field is not an error; the record
  // then gets an empty value.
  bool blank = StrTrim(text, 3).length == 0;
  // 1. Conversion to the type and the display form.
  if (!(both & kMaskRaw) && !blank && f.type != 'T' && f.type != 'V') {
    // A password is converted like plain text. From here two forms exist: stored goes to the
    // record and shown to the screen.
    char t = f.type == 'P' ? 'A' : f.type;
    // A logical value may come stored ("1", "0") or typed (a word's key).
    if (t == 'L') stored = StrMake(LogicalStored(text) == '1' ? "1" : LogicalStored(text) == '0' ? "0" : " ", 1);
    else stored = ParseDisplayText(t, text, f.stored_width ? f.stored_width : f.width);
    // Nothing has been changed at this point, so a refused text leaves buffer, control and record
    // as they were.
    if (StrIsError(stored)) {
      StrRelease(mark);
      return ErrorRecord(1, ModScreens, stored.length, stored.length);
    }
    shown = FormatForDisplay(t, stored, f.width);
    if (StrIsError(shown)) {
      StrRelease(mark);
      return shown.length;
    }
  }
  // 3. Trailing blanks go (not for F).
  if (f.type != 'F') shown = StrTrim(shown, 2);
  DynString current = FieldText(field);
  // An equal text skips the record write and the follow-ups, which also ends chains of fields that
  // set each other. kMaskForce runs them anyway.
  bool changed = shown.length != current.length ||
                 std::memcmp(shown.data, current.data, shown.length) != 0;
  Status st = 0;
  if (changed || (mask & kMaskForce)) {
    // Stored before the follow-ups, whose expressions may read this field and must find the new
    // value.
    BufferStore(lv, f, shown);
    // 2. The control (a check box follows the value).
    ControlShow(f, SliceText(lv->buffer, f));
    // The write needs the bit in the mask and in the field's flags, and a field tied to a file; a
    // display-only field stops here. A failed write also stops the follow-ups.
    if ((both & kMaskWrite) && f.file && f.field) {
      DynString value = blank ? StrMake("", 0) : stored;
      st = FieldSet(f.file, f.field, value);
    }
    if (st == 0 && (both & (kMaskPerform | kMaskUpdFields))) st = FollowUp(mask, field);
  }
  StrRelease(mark);
  return st;
}

Status RefreshFields(uint16_t mask, int first, int last) {
  Screen* s = ScreenCurrent();
  if (!s || !ScreenLevelCurrent()) return ScreenStructErr;
  // A negative last means up to the final field. Fields are taken in ascending order, so an
  // expression sees the lower-numbered ones already refreshed; the first error stops the rest.
  if (last < 0 || last > s->field_count) last = s->field_count;
  if (first < 1) first = 1;
  for (int i = first; i <= last; i++)
    if (Status st = RefreshOne(mask, uint16_t(i))) return st;
  return 0;
}

Status CopyFieldTexts(uint16_t flags, uint16_t first, uint16_t last) {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = LevelScreen(lv);
  if (!s) return ScreenStructErr;
  if (last > s->field_count) last = s->field_count;
  for (uint16_t i = first ? first : 1; i <= last; i++) {
    const ScreenField& f = s->fields[i - 1];
    if (lv->buffer.size() < size_t(f.offset) + f.width) continue;
    // Bit 16 copies the screen texts into the saved copy; without it the saved texts come back and
    // are shown. Neither direction touches the record or runs follow-ups.
    if (flags & 16) lv->saved.replace(f.offset, f.width, lv->buffer, f.offset, f.width);
    else lv->buffer.replace(f.offset, f.width, lv->saved, f.offset, f.width);
    if (!(flags & 16)) ControlShow(f, SliceText(lv->buffer, f));
  }
  return 0;
}

// ---- Navigation and validation ---------------------------------------------------------

Status ValidateField(uint16_t field) {
  Screen* s = ScreenCurrent();
  DynString alarm = FieldParamText(s, field, kFpAlarm);
  if (!alarm.length) return 0;
  uint16_t mark = StrMark();
  std::string cond(StrView(alarm));
  ExprValue v{};
  Status st = EvaluateValue(View(cond), &v);
  Status result = 0;
  if (st > kUndefined && st != NullExpression) {
    result = st;
  } else {
    // Numbers are scaled by the precision: with 2 decimals, 1 is held as 100. The division drops
    // decimals, so 1.50 also counts as 1.
    int64_t whole = v.type == kExprNumber ? v.number / NumPow10(NumPrecision()) : 0;
    if (v.type == kExprNumber && whole == 1) {
      result = 0;
    } else if (v.type == kExprNumber && whole >= 2) {
      // 1 accepts the field, while 2 or more is itself the code returned, capped to fit 16 bits.
      // Zero, a negative number or a text refuses the field below.
      result = uint16_t(whole > 0xFFFF ? 0xFFFF : whole);
    } else {
      // A condition that starts with a string variable and an operator
      // names its message: that variable's value.
      size_t i = 0;
      // For a condition beginning "MSG$<>" the scan stops at "$", and the value of MSG$ becomes
      // the message. Otherwise the condition's own text is shown.
      while (i < cond.size() && cond[i] != '$' && (std::isalnum(uint8_t(cond[i])) || cond[i] == '_'))
        i++;
      DynString text = View(cond);
      if (i > 0 && i < cond.size() && cond[i] == '$' && i + 1 < cond.size() &&
          std::strchr("<>=!", cond[i + 1])) {
        DynString name = StrMake(cond.data(), uint16_t(i + 1));
        if (VarGet(name) == 0) text = StrNewest();
      }
      ErrorContext(BadUserData, text, false);
      result = BadUserData;
    }
  }
  StrRelease(mark);
  return result;
}

int NextField(uint16_t current, int step) {
  Screen* s = ScreenCurrent();
  if (!s) return -1;
  // While the current field is one of the document lines, movement stays among them; from
  // elsewhere all editable fields are candidates.
  bool in_range = s->first_edit && current >= s->first_edit && current <= s->last_edit;
  uint16_t lo = in_range ? s->first_edit : 1, hi = in_range ? s->last_edit : s->field_count;
  // The candidates in edit order.
  uint16_t list[kMaxScreenFields];
  uint16_t n = 0;
  for (uint16_t i = lo; i <= hi; i++)
    if (s->fields[i - 1].flags & kFldEditable) list[n++] = i;
  // Ordered by edit_mode, with ties in field order: modes 2, 1, 1 for fields 1, 2, 3 give the
  // order 2, 3, 1.
  std::stable_sort(list, list + n, [&](uint16_t a, uint16_t b) {
    return s->fields[a - 1].edit_mode < s->fields[b - 1].edit_mode;
  });
  if (n == 0) return -1;
  int at = -1;
  for (uint16_t k = 0; k < n; k++)
    if (list[k] == current) at = k;
  // A current field that is 0 or not editable starts at the first candidate, or at the last when
  // going back.
  if (at < 0) return step > 0 ? list[0] : list[n - 1];
  int next = at + (step > 0 ? 1 : -1);
  if (next >= 0 && next < n) return list[next];
  // Running off either end gives -1, which ScreenDefaultAction takes as confirm when going forward
  // and as "stay" when going back.
  if (!in_range) return -1;
  // Inside the lines the move wraps round; the bit records that the end of the line was passed.
  SysIntFlag(kSysScrStat, 16, true);
  return next < 0 ? list[n - 1] : list[0];
}

Status GoToField(uint16_t field) {
  ScreenLevel* lv = ScreenLevelCurrent();
  ScreenField* f = ScreenFieldGet(LevelScreen(lv), field);
  if (!f) return BADINPUTDATA;
  // Recorded before the focus moves, because setting the focus can dispatch a focus event at once,
  // and its handler reads the current field.
  lv->current_field = field;
  SysIntSet(kSysCurEdFld, int16_t(field));
  if (f->control && WsIsWindow(f->control)) {
    if (WsGetFocus() != f->control) WsSetFocus(f->control);
    // Typing into a field that was moved to replaces its text.
    if (!IsCheckBox(*f)) WsSendMessage(f->control, EM_SETSEL, 0, -1);
  }
  return 0;
}

// ---- Scanner ------------------------------------------------------------------------------

Status ScanCodeDeliver(DynString code) {
  ScreenLevel* lv = ScreenLevelCurrent();
  if (!lv) return BADINPUTDATA;
  // The code must be queued before the event goes out, since ScanHandle takes it from the queue
  // and not from the event.
  if (Status st = EnvPush(kEnvSecScanQueue, code)) return st;
  // A live window goes through the dispatcher, which selects its level first; without one the
  // level is called directly.
  if (WsIsWindow(lv->window)) UiDispatch(lv->window, EventMake(kEvScanReady, 0));
  else ScreenEvent(lv->window, EventMake(kEvScanReady, 0));
  return 0;
}

Status ScanHandle(Hwnd window) {
  ScreenLevel* lv = ScreenLevelOf(window);
  if (!lv) lv = ScreenLevelCurrent();
  if (!lv || EnvCount(kEnvSecScanQueue) == 0) return 0;
  uint16_t mark = StrMark();
  // The oldest code: the queue is a stack section, so the rest go back on.
  uint16_t count = EnvCount(kEnvSecScanQueue);
  // With A, B, C queued, A is taken and B and C are pushed back in the same order. The texts are
  // copied first, since emptying the section drops the originals.
  std::vector<std::string> codes;
  for (uint16_t i = 0; i < count; i++) codes.emplace_back(StrView(EnvGet(kEnvSecScanQueue, i)));
  EnvPopTo(kEnvSecScanQueue, 0);
  for (size_t i = 1; i < codes.size(); i++) EnvPush(kEnvSecScanQueue, View(codes[i]));
  const std::string& code = codes[0];
  Status st = 0;
  if (code.size() > kScanCodeMax) {
    StrRelease(mark);
    return 0;  // too long for a code: dropped
  }
  // Set before SCANSET and SCANWIN parameters are read, so they can refer to the code just
  // scanned. Without a current field, this assignment is all that happens.
  st = VarSet(StrFromZ("_SCAN$"), View(code));
  uint16_t n = lv->current_field;
  DynString set = n ? StrTrim(ScreenParam(kParScanSet, n), 3) : StrMake("", 0);
  if (st == 0 && set.length) {
    DynString win = ScreenParam(kParScanWin, n);
    int64_t w = StrTrim(win, 3).length ? EvaluateInteger(win) : 0;
    ScreenField* f = ScreenFieldGet(LevelScreen(lv), n);
    // 1 empties the field and leaves the rest to its control through kMsgScanField; 0 puts the
    // variable's value in and moves on. Other values do neither.
    if (w == 1) {
      st = SetField(kMaskPut, n, StrMake("", 0));
      if (f && f->control) WsSendMessage(f->control, kMsgScanField);
    } else if (w == 0) {
      std::string var(StrView(set));
      st = VarGet(View(var));
      if (st == 0) {
        DynString v = StrNewest();
        if (VarKind(View(var)) != VarKindCode::String)
          v = NumToText(VarValueNumber(v), NumPrecision());
        st = SetField(kMaskPut, n, v);
      }
      if (st == 0) {
        // After the last field the focus stays put: a scan does not confirm the screen as Enter
        // would.
        int next = NextField(n, +1);
        if (next > 0) GoToField(uint16_t(next));
      }
    }
  }
  StrRelease(mark);
  if (st > kUndefined) ShowError(st);
  return st;
}

}  // namespace tl
