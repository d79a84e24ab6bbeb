// The sales window: its creation, its layout, its colours and the ticket it
// builds. The pages are sales_pages.cpp; the events sales_events.cpp.
#include "pos/sales.h"

#include <cstdio>
#include <cstring>

#include "app/errors.h"
#include "core/list.h"
#include "core/records.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/fileset.h"
#include "data/recordstore.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "pos/config.h"
#include "pos/sales_internal.h"
#include "pos/ticket.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/font.h"
#include "ui/keys.h"
#include "ui/loop.h"
#include "ui/panel.h"
#include "ui/window.h"

namespace tl {

namespace {

Grid g_ticket;  // document 0
Hwnd g_window = 0;
PosMaintenanceFn g_maintenance = nullptr;
void (*g_end_hook)() = nullptr;
BrushId g_brush = 0;  // the one coloured brush handed out (the previous one is deleted)

// The brush of a control's colour number, or 0 (the default) when it has none.
BrushId ControlBrush(Hwnd window, int id) {
  Color c = PosColour(ControlColour(window, id, -1));
  if (c == kNoColor) return 0;
  if (g_brush) BrushDelete(g_brush);
  g_brush = BrushCreateSolid(c);
  return g_brush;
}

intptr_t PosWindowProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  switch (msg) {
    case WM_SETFOCUS:
      if (!WsIsWindowVisible(w))
        WsShowWindow(w, PosReadWindowSize().given ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);
      break;
    case WM_DRAWITEM:
      if (PosDrawButton(w, reinterpret_cast<const DrawItem*>(lp))) return 1;
      break;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
      Hwnd control = Hwnd(lp);
      if (BrushId b = ControlBrush(w, WsGetDlgCtrlID(control))) {
        Canvas* c = reinterpret_cast<Canvas*>(wp);
        if (c) CanvasSetBkColor(c, BrushColor(b));
        return intptr_t(b);
      }
      break;
    }
  }
  return ScreenWindowProc(w, msg, wp, lp);
}

// The ticket reader (hook 2): "_NAME(line)" of a line field's FD$ name, or
// "_GRIDn(line)", read from document _USER01's grid; line -1 is the current
// one. Declines every other name.
DynString TicketReader(DynString name, DynString args) {
  Grid* g = PosDocument(SysInt(kSysUser01));
  Screen* s = ScreenGet(PosScreenNumber());
  if (!g || !s) return StrError(kNothing);
  uint16_t column = 0;
  uint16_t field = FieldByVarName(s, name);
  if (field >= 2) {
    column = uint16_t(field - 1);
  } else if (name.length > 5 && std::memcmp(name.data, "_GRID", 5) == 0) {
    uint32_t n = 0;
    uint16_t i = 5;
    for (; i < name.length && name.data[i] >= '0' && name.data[i] <= '9' && n < 10000; i++)
      n = n * 10 + uint32_t(name.data[i] - '0');
    if (i == 5) return StrError(kNothing);
    column = uint16_t(n);
  } else {
    return StrError(kNothing);
  }
  // The first argument: the line (the texts are NUL-separated).
  uint16_t end = 0;
  while (end < args.length && args.data[end] != '\0') end++;
  int64_t line = -1;
  if (end > 0) line = EvaluateInteger(StrMake(args.data, end));
  uint16_t row = line < 0 ? g->current : line > 0xFFFF ? 0xFFFF : uint16_t(line);
  if (row == 0 || row > g->rows_used || column == 0 || column > g->column_count)
    return StrMake("", 0);
  DynString cell = StrTrim(GridCellGet(g, row, column), 2);
  // A number cell holds the text as shown, with the user's decimal
  // separator: handed on in the plain form, so that a decimal comma is not
  // read as the end of the number (1,10 as 1).
  const ScreenField* f = column < s->field_count ? ScreenFieldGet(s, uint16_t(column + 1)) : nullptr;
  if (f && f->type < 'A' && cell.length) return StrCopy(ParseTypedNumber(cell));
  return StrCopy(cell);
}

// Creates a display field: control 2000 + k - 1 for screen field k, in a
// font of the given cell, with an optional colour.
Status DisplayField(Hwnd w, uint16_t k, int x, int y, int width, int cw, int ch, int colour) {
  Screen* s = ScreenGet(PosScreenNumber());
  ScreenField* f = s ? ScreenFieldGet(s, k) : nullptr;
  if (!f) return ScreenStructErr;
  bool editable = f->edit_mode != kEditReadOnly && f->edit_mode != kEditHidden;
  uint32_t style = FieldControlStyle(f->type, editable, false) & ~uint32_t(WS_TABSTOP);
  // The total's text is right-aligned in its field's width already; drawn
  // from the left it keeps clear of the window's edge.
  if (k == 1) style |= ES_READONLY;
  Hwnd c = WsCreateWindow(0, "EDIT", "", style, x, y, width, ch, w, kPosIdDisplay + k - 1);
  if (!c) return WindowsControlError;
  WsSendMessage(c, WM_SETFONT, FontForCell(cw, ch, 400, "Courier New"));
  if (editable) SubclassControl(c, kSubclassField);
  if (colour >= 0) ControlColour(w, kPosIdDisplay + k - 1, colour);
  f->control = c;
  return 0;
}

// The three display fields at the top of the right-hand panel.
Status DisplayFields(Hwnd w, const PosLayoutRecord& l) {
  Screen* s = ScreenGet(PosScreenNumber());
  if (!s || s->field_count < 3) return ScreenStructErr;
  const int w1 = s->fields[0].width ? s->fields[0].width : 1;
  const int w2 = s->fields[1].width, w3 = s->fields[2].width;
  // One character more than the field's width: the edit control's inner
  // margin would otherwise cut the last digit of the total.
  const int big_cw = l.right / (w1 + 1), big_ch = l.big_font;
  Status r = DisplayField(w, 1, l.left, big_ch / 4, l.right, big_cw, big_ch, 4);
  const int row2 = big_ch + 2 * (big_ch / 4);
  const int small_cw = l.right / (w2 + w3 + 2), small_ch = l.small_font;
  if (r == 0)
    r = DisplayField(w, 2, l.left, row2 + small_ch / 4, w2 * small_cw, small_cw, small_ch, -1);
  if (r == 0)
    r = DisplayField(w, 3, l.left + (w2 + 1) * small_cw, row2 + small_ch / 4, w3 * small_cw,
                     small_cw, small_ch, -1);
  // Each shows what the fields hold already.
  for (uint16_t k = 1; r == 0 && k <= 3; k++) r = SetField(kMaskRaw, k, FieldText(k));
  // An empty ticket shows a total of nought, in the field's own format.
  if (r == 0 && FieldText(1).length == 0) r = SetField(0, 1, StrMake("0", 1));
  return r;
}

// The function keys and the keypad of the right-hand panel.
Status Panels(Hwnd w, const PosLayoutRecord& l) {
  SetPlacement(l.left, l.top_height, l.middle_height, -1);
  Status r = ButtonGrid(w, 3, l.key_size, l.key_height, StrFromZ(kPosFunctionLabels),
                        kPosIdFunction, kPanelSpreadRows | kPanelSpreadColumns);
  if (r == 0) {
    SetPlacement(l.left, l.height * 60 / 100, 0, -1);
    r = ButtonGrid(w, 3, l.key_size, l.key_size, StrFromZ(kPosKeypadLabels), kPosIdKeypad,
                   kPanelSpreadRows);
  }
  SetPlacement(0, 0, 0, -1);
  return r;
}

uint16_t g_screen = 0;

}  // namespace

uint16_t PosScreenNumber() { return g_screen; }

void PosSetEndHook(void (*hook)()) { g_end_hook = hook; }
void PosRunEndHook() {
  if (auto h = g_end_hook) {
    g_end_hook = nullptr;
    h();
  }
}

PosLayoutRecord PosLayout(int width, int height) {
  PosLayoutRecord l{};
  l.width = width;
  l.height = height;
  l.left = width * 65 / 100;
  l.right = width - l.left;
  l.top_height = height * 30 / 100;
  l.middle_height = height * 40 / 100;
  l.item_size = width * 15 / 100;
  l.key_size = width * 8 / 100;
  l.key_height = l.right * 12 / 100;
  l.big_font = (height * 30 / 100) * 50 / 100;
  l.small_font = (height * 30 / 100) * 18 / 100;
  return l;
}

Color PosColour(int colour) {
  if (colour < 0) return kNoColor;
  const DynString table = StrFromZ(kPosColours);
  if (colour >= ListCount(table, ',')) return kNoColor;
  DynString e = ListField(table, ',', uint16_t(colour + 1));
  const char* p = e.data;
  uint16_t n = e.length;
  if (n && *p == '#') p++, n--;
  if (n != 6) return kNoColor;
  unsigned v = 0;
  for (uint16_t i = 0; i < 6; i++) {
    char ch = p[i];
    int d = ch >= '0' && ch <= '9'   ? ch - '0'
            : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
            : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                     : -1;
    if (d < 0) return kNoColor;
    v = v * 16 + unsigned(d);
  }
  return Rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
}

bool PosDrawButton(Hwnd window, const DrawItem* item) {
  if (!item || item->ctl_type != ODT_BUTTON) return false;
  Color c = PosColour(ControlColour(window, item->ctl_id, -1));
  if (c == kNoColor) return false;
  // The rounded rectangle, the caption shrunk until it fits, centred in
  // "Courier New", and the focus rectangle.
  ButtonDrawColoured(item, c);
  return true;
}

Grid* PosDocument(int index) { return index == 0 && g_window ? &g_ticket : nullptr; }
Hwnd PosWindow() { return g_window; }

void PosSetItemMaintenance(PosMaintenanceFn fn) { g_maintenance = fn; }
PosMaintenanceFn PosItemMaintenance() { return g_maintenance; }

Status PosInit(DynString screen_reference, Hwnd window, PosLayoutRecord* layout) {
  uint16_t number = 0;
  Status r = OpenScreenFile(StrMake("", 0), screen_reference, &number);
  if (r == 0) r = ScreenLevelOpen(number, window);
  if (r != 0) return r;
  g_screen = number;
  // The screen's fields have no controls of their own: the sales screen
  // makes its three display fields.
  if ((r = ScreenSetWin(1)) != 0) return r;
  r = FileSetOpen(ScreenParam(kParOpen, 0));
  if (r >= kFirstError) return r;
  // The ticket file's update relations (a stored line lowers its item's
  // stock), as a maintenance window loads them for its file.
  if (const uint16_t file = uint16_t(SysInt(kSysCurFil))) {
    uint16_t m = StrMark();
    r = UpdateRelationsLoad(file, StrMake("", 0));
    StrRelease(m);
    if (r >= kFirstError) return r;
  }
  {
    uint16_t m = StrMark();
    r = StrCheck(PosPageButtons(0));
    StrRelease(m);
    if (r != 0) return r;
  }
  Rect cr = WsGetClientRect(window);
  *layout = PosLayout(cr.Width(), cr.Height());
  ScreenActionSet(PosScreenEvent, nullptr, nullptr);
  HookSetFn(&TicketReader, kHookAppFunction);
  // A serial scanner (SCANDEF$, when CHKSCAN holds): its readings go the
  // way of a keyboard-wedge scanner's, through the scan queue and event 24.
  PosScannerStart(window);
  Screen* s = ScreenGet(number);
  uint16_t width = 0;
  int32_t capacity = ScreenParamNumber(kParMaxLin, 0);
  if (capacity <= 0 || capacity > 0xFFFF) capacity = kGridDefaultCapacity;
  uint16_t m = StrMark();
  r = GridCreate(&g_ticket, 2, s->field_count, StrMake("", 0), ScreenParam(kParLnAssign, 0),
                 uint16_t(capacity), &width);
  StrRelease(m);
  if (r != 0) return r;
  g_window = window;
  // The ticket is not made the active grid: the line fields' names must
  // read the screen's fields while a line is computed (the active grid's
  // provider would answer them from the current row); the lines are read
  // through the ticket reader's calls instead.
  SysIntSet(kSysUser01, 0);
  PosTicketAttach(&g_ticket, window);
  return 0;
}

Status PosMainBuild(DynString screen_reference, Hwnd* out) {
  *out = 0;
  SysIntSet(kSysCompat, int16_t(SysInt(kSysCompat) | 128));
  PosWindowSize size = PosReadWindowSize();
  if (size.given) ScreenSetFixedSize(size.width, size.height);
  int cw = 0, ch = 0;
  FitCell(0, 0, &cw, &ch);
  FontPush(ch, cw, 400, StrFromZ("Courier New"));
  ScreenRef ref{};
  Status r = ParseScreenRef(screen_reference, &ref);
  if (r != 0) return r;
  Hwnd w = ScreenWindowCreate(kKindMain, 0, EnvGet(kEnvSecSystem, kEnvItemApDesc), 0,
                              ref.columns ? ref.columns : -1, ref.rows ? ref.rows : -1,
                              PosWindowProc);
  if (!w) return WindowsControlError;
  *out = w;
  // Shown (maximised on the work area, or in the size of "config.txt")
  // before the layout is computed, so that the panels fill the area the
  // cashier sees.
  WsShowWindow(w, size.given ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);
  PosLayoutRecord l{};
  if ((r = PosInit(screen_reference, w, &l)) != 0) return r;
  if ((r = PosCreateItemButtons(0)) != 0) return r;
  if ((r = DisplayFields(w, l)) != 0) return r;
  if ((r = Panels(w, l)) != 0) return r;
  if (EnvGet(kPosSecPages, 0).length == 0)
    SysIntSet(kSysUser03, int16_t(SysInt(kSysUser03) | kPosFlagFirstRun));
  return 0;
}

void PosMainTakeDown(Hwnd w) {
  PosScannerStop();
  PosTicketAttach(nullptr, 0);
  if (HookGetAs<ExprAppCallHook>(kHookAppFunction) == &TicketReader)
    HookSetFn<ExprAppCallHook>(nullptr, kHookAppFunction);
  GridFree(&g_ticket);
  while (ScreenLevelCount()) ScreenLevelClose(true);
  if (w && WsIsWindow(w)) WsDestroyWindow(w);
  g_window = 0;
  g_screen = 0;
  if (g_brush) BrushDelete(g_brush);
  g_brush = 0;
}

Status PosMainWindow(DynString screen_reference) {
  // A pop-up of the start (the recovery offer after an unclean end) that
  // was the last window posts the quit message as it goes; it was meant
  // for its own loop, not for the sales window that comes next.
  Msg pending{};
  while (WsPeekQueued(&pending, false) && pending.message == WM_QUIT)
    WsPeekQueued(&pending, true);
  Hwnd w = 0;
  Status r = PosMainBuild(screen_reference, &w);
  if (r != 0) {
    ErrorBox(r);
    PosMainTakeDown(w);
    return r;
  }
  WsShowWindow(w, PosReadWindowSize().given ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);
  WsSetFocus(w);
  MessagePump();
  // The window was activated when it was shown, before its handler was
  // there to see it: its first activation is now, as the cashier sees it.
  if (SysInt(kSysUser03) & kPosFlagFirstRun) PosScreenEvent(w, EventMake(95, 0), nullptr);
  // The window's own loop; a quit (the input ended) leaves it.
  while (WsIsWindow(w)) {
    if (RunWindow(w) == 1) break;
  }
  if (WsIsWindow(w)) PosRunEndHook();
  PosMainTakeDown(w);
  return 0;
}

}  // namespace tl
