// Screen windows: the placement grid and its conversions, window kinds and
// their creation, the default position, the fitted cell, and the controls of
// a screen (fields, labels, command buttons, colour slots).
//
// Invariants:
//  1. The pending placement record is in force exactly while its column
//     count is not 0.
//  2. Every conversion uses integer arithmetic only (pixels truncate), so a
//     grid position always maps to the same pixel for a given cell.
#include "screens/scrwin.h"

#include <algorithm>
#include <cstring>

#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/env.h"
#include "lang/var.h"
#include "screens/capture.h"
#include "screens/screen.h"
#include "ui/controls.h"
#include "ui/font.h"
#include "ui/hooks.h"

namespace tl {

namespace {

// The standing grid is 80 by 25 without margins until it is changed. PlacementReset repeats these
// numbers, so change both together.
Placement g_standing = {80, 25, 0, 0, 0, 0};
Placement g_pending = {0, 0, 0, 0, 0, 0};

// The choice is made anew on each call, so setting a pending column count changes the result of
// the conversions that follow at once.
Placement& InForce() { return g_pending.columns ? g_pending : g_standing; }

// ORDER KINDS: class names by kind + 1.
const char kKindClasses[] = ",LnMant,Mant,MantDlg,Grid,Dialogx,DevSel,Progress";

}  // namespace

// This is a reference to the live record, not a copy: later changes to that record show through
// it, but it does not move to the other record when the one in force changes.
const Placement& PlacementInForce() { return InForce(); }

// Because -1 means "leave as it is", a margin or spacing of -1 cannot be set. The returned record
// is a copy.
Placement SetPlacement(int left, int top, int bottom, int spacing) {
  Placement& p = InForce();
  if (left != -1) p.left = int16_t(left);
  if (top != -1) p.top = int16_t(top);
  if (bottom != -1) p.bottom = int16_t(bottom);
  if (spacing != -1) p.spacing = int16_t(spacing);
  return p;
}

void SetGridSize(int columns, int rows, bool pending) {
  Placement& p = pending ? g_pending : g_standing;
  // Setting pending columns to 0 also takes the pending record out of force. Columns and rows are
  // set apart: after a clear, a pending size of 40 columns and -1 rows puts a record in force
  // whose row count is still 0.
  if (columns != -1) {
    p.columns = int16_t(columns);
    if (columns == 0) p.left = 0;
  }
  if (rows != -1) {
    p.rows = int16_t(rows);
    if (rows == 0) p.top = p.bottom = p.spacing = 0;
  }
}

// With the column count back at 0, the standing record, which this does not touch, is in force
// again.
void PlacementPendingClear() { g_pending = Placement{0, 0, 0, 0, 0, 0}; }

void PlacementReset() {
  g_standing = Placement{80, 25, 0, 0, 0, 0};
  PlacementPendingClear();
}

int ColumnX(int c) {
  const Placement& p = InForce();
  // -1 stands for the last column of the grid. With cells 8 wide and a left margin of 2, column 10
  // starts at (10 + 2 - 1) * 8 + 1 = 89.
  if (c == -1) c = p.columns;
  return (c + p.left - 1) * CellSize().width + 1;
}

int RowY(int r) {
  const Placement& p = InForce();
  if (r == -1) r = p.rows;
  // The product is formed before the division, so the spacing is truncated once per position and
  // the error does not add up from row to row. Row 3 with cells 16 high and 10 percent spacing is
  // 2 * 16 * 110 / 100 + 1 = 36.
  return (r + p.top - 1) * CellSize().height * (100 + p.spacing) / 100 + 1;
}

int ColumnsWidth(int n) {
  const Placement& p = InForce();
  // -1 asks for the whole grid with its left margin; any other n is taken as a plain number of
  // columns without margin.
  if (n == -1) n = p.columns + p.left;
  return n * CellSize().width;
}

int RowsHeight(int n) {
  const Placement& p = InForce();
  // -1 covers the grid's rows with both the top and bottom margins; any other n gets no margin
  // added, so callers add theirs first.
  if (n == -1) n = p.rows + p.top + p.bottom;
  return n * CellSize().height * (100 + p.spacing) / 100;
}

int ColumnXFromRight(int c) {
  const Placement& p = InForce();
  // Counted back from the last column: on 80 columns 0 gives column 80 and 3 gives column 77. A
  // larger count than the grid has stops at column 0.
  return ColumnX(p.columns - std::min<int>(c, p.columns));
}

int RowYFromBottom(int r) {
  const Placement& p = InForce();
  // Counted back from the end of the bottom margin, not from the last grid row: with 25 rows and a
  // bottom margin of 2, 0 gives row 27. Unlike the column version, r is not limited.
  return RowY(p.rows + p.bottom - r);
}

PixelSize ScreenWindowSize(int columns, int rows) {
  const Placement& p = InForce();
  if (columns == -1) columns = p.columns;
  if (rows == -1) rows = p.rows;
  PixelSize s{0, 0};
  // A count of 0 leaves that side at 0 pixels, without margins. Otherwise the left margin widens
  // the window, and the top and bottom margins and the spacing make it higher.
  if (columns) s.width = (columns + p.left) * CellSize().width;
  if (rows) s.height = RowsHeight(rows + p.top + p.bottom);
  return s;
}

void FitCell(int width, int height, int* cell_width, int* cell_height) {
  const Placement& p = InForce();
  // If either side is zero or less, both are replaced by the screen's.
  if (width <= 0 || height <= 0) {
    PixelSize scr = ScreenSize(0);
    width = scr.width;
    height = scr.height;
  }
  // The left margin is counted on both sides and one spare row is added, while the bottom margin
  // is not counted. For 80 by 25 without margins, 640 by 480 gives cells 640 / 80 = 8 wide and 480
  // / 26 = 18 high. The lower limit of 1 keeps the divisors and the result from reaching 0.
  int rows = p.rows + p.top + 1, cols = p.columns + 2 * p.left;
  *cell_height = std::max(1, height * 100 / (100 + p.spacing) / std::max(1, rows));
  *cell_width = std::max(1, width / std::max(1, cols));
}

Point DefaultWindowPosition(uint32_t flags) {
  Hwnd cur = WindowCurrent();
  if (!cur) {
    PixelSize scr = ScreenSize(0);
    // Without a current window the whole grid, margins included, is centred on the screen. The
    // optional shift comes before the limit at 0, so a grid larger than the screen still starts at
    // a visible corner.
    Point pt{(scr.width - ColumnsWidth(-1)) / 2, (scr.height - RowsHeight(-1)) / 2};
    if (SysIntTest(kSysScrStat, 8)) {
      pt.x += 100;
      pt.y += 60;
    }
    return Point{std::max(pt.x, 0), std::max(pt.y, 0)};
  }
  return UiBuiltinDefaultPosition(flags);
}

DynString ScreenWindowClass(int kind) {
  if (kind < 0 || kind >= 12) return StrError(BADINPUTDATA);
  // The list starts with a comma, so kind 0 finds an empty field and falls through to the
  // application name, while kind 1 reads field 2, LnMant. Inserting a name moves the classes of
  // the kinds after it.
  DynString name = ListField(StrFromZ(kKindClasses), ',', uint16_t(kind + 1));
  if (name.length) return name;
  DynString app = StrTrim(ListField(EnvGet(kEnvSecSystem, kEnvItemApName), ':', 1), 3);
  // The first colon-separated part of the application entry is used, and the fixed name only when
  // that part is empty after trimming.
  return app.length ? app : StrFromZ("TL0011");
}

uint32_t ScreenWindowStyle(int kind) {
  // Kinds 0, 1, 2 and 8 are ordinary windows with a minimize box, kind 11 gets no style bits, and
  // the rest are modal popups. There is no range check here; ScreenWindowCreate makes it
  // beforehand.
  switch (kind) {
    case 0: case 1: case 2: case 8:
      return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    case 11:
      return 0;
    default:
      return WS_POPUP | WS_CAPTION | WS_SYSMENU | kWsModal;
  }
}

Hwnd ScreenWindowCreate(int kind, uint32_t flags, DynString title, Hwnd parent, int columns,
                        int rows, WndProc proc) {
  if (kind < 0 || kind >= 12) {
    ErrorRecord(1, ModScreens, BADINPUTDATA, BADINPUTDATA);
    return 0;
  }
  (void)parent;  // the window stack's top owns every new window
  uint16_t mark = StrMark();
  DynString cls = ScreenWindowClass(kind);
  uint32_t style = ScreenWindowStyle(kind);
  PixelSize client = ScreenWindowSize(columns, rows);
  PixelSize full = FrameSize(client.width, client.height, kind);
  Rect work = WsWorkArea();
  int ww = work.Width(), wh = work.Height();
  PixelSize cell = CellSize();
  int w = full.width, h = full.height;
  // A window within one cell of the work area in both directions takes exactly the work area's
  // size.
  if (std::abs(w - ww) < cell.width && std::abs(h - wh) < cell.height) {
    w = ww;
    h = wh;
  } else {
    // A side that does not fit is cut to the work area and the other side grows by 24 for the
    // scroll bar, which may make that one too large in turn. The two flags let each side be cut
    // once, so the loop ends. With a work area of 800 by 600, 700 by 700 becomes 724 by 600.
    bool taller_done = false, wider_done = false;
    for (;;) {
      if (!taller_done && h > wh) {
        h = wh;
        w += 24;  // room for the vertical bar
        taller_done = true;
        continue;
      }
      if (!wider_done && w > ww) {
        w = ww;
        h += 24;
        wider_done = true;
        continue;
      }
      break;
    }
  }
  Point pos = DefaultWindowPosition(flags);
  // The window is moved back so that its far edges stay within the work area's size; one larger
  // than that starts at 0.
  pos.x = std::min(pos.x, std::max(0, ww - w));
  pos.y = std::min(pos.y, std::max(0, wh - h));
  // The bars follow from the size wanted at first, not from the room added for a bar. A window of
  // 700 by 700 shown as 724 by 600 gets only the vertical bar, with a range of 100.
  bool hbar = full.width > w, vbar = full.height > h;
  if (hbar) style |= WS_HSCROLL;
  if (vbar) style |= WS_VSCROLL;
  Hwnd win = WindowCreate(cls, title, style, pos.x, pos.y, w, h, proc ? proc : ScreenWindowProc);
  // The class name may lie in the string area, so the release waits until the window has been
  // created.
  StrRelease(mark);
  if (!win) return 0;
  if (hbar) WsSetScrollRange(win, SB_HORZ, 0, full.width - w, false);
  if (vbar) WsSetScrollRange(win, SB_VERT, 0, full.height - h, false);
  WindowShow(kind == kKindMain ? 4 : 1);
  return win;
}

int FieldControlWidth(int w, int cw) {
  // From the second ten on, each ten characters take half a cell off, and a remainder above 5
  // counts as another ten. With cw 8, 10 characters give 80 pixels and 26 give 208 - 2 * 4 = 200.
  // Under 6 characters q is 0, which adds half a cell: 3 characters give 28.
  int q = w / 10 + (w % 10 > 5 ? 1 : 0);
  int width = w * cw - (q - 1) * (cw / 2);
  return std::max(width, 15);
}

Status CreateFieldControls(uint16_t first, uint16_t last) {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = lv ? ScreenGet(lv->screen) : nullptr;
  if (!s || !WsIsWindow(lv->window)) return WindowsControlError;
  PixelSize cell = CellSize();
  int cw = cell.width, ch = cell.height;
  bool check_boxes = SysIntTest(kSysAuxStat, 16);
  // Fields are numbered from 1: a last beyond the screen is cut to its field count, and a first of
  // 0 means 1.
  if (last > s->field_count) last = s->field_count;
  for (uint16_t i = first ? first : 1; i <= last; i++) {
    ScreenField& f = s->fields[i - 1];
    if (f.edit_mode == kEditHidden) continue;
    // Calling this again rebuilds the controls. The old one is destroyed first, or two children
    // would share the id 1999 + i (field 1 has 2000).
    if (f.control && WsIsWindow(f.control)) WsDestroyWindow(f.control);
    f.control = 0;
    int x = ColumnX(f.col), y = RowY(f.row);
    bool editable = f.edit_mode != kEditReadOnly;
    Hwnd c;
    if (f.type == 'L' && check_boxes) {
      uint32_t style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX;
      c = WsCreateWindow(0, "BUTTON", "", style, x, y, 4 * cw, ch, lv->window, 1999 + i);
      if (c) SubclassControl(c, kSubclassCheck);
    } else {
      char shown = f.type;
      uint32_t style = FieldControlStyle(f.type, editable, false, &shown);
      int width = FieldControlWidth(f.width, cw);
      // The edit box starts a quarter cell to the left of the grid position, but not before pixel
      // 1.
      c = WsCreateWindow(WS_EX_CLIENTEDGE, "EDIT", "", style, std::max(x - cw / 4, 1), y, width,
                         ch, lv->window, 1999 + i);
      if (c) {
        // The typing limit is the input width when one is set; the box itself is still sized from
        // the field's width.
        WsSendMessage(c, EM_LIMITTEXT, f.input_width ? f.input_width : f.width);
        SubclassControl(c, kSubclassField);
      }
    }
    // The first failure ends the loop. Controls made for earlier fields stay, and this field's
    // handle remains 0.
    if (!c) return ErrorRecord(1, ModScreens, WindowsControlError, WindowsControlError);
    FontApply(c, 2);
    f.control = c;
    // The control shows what the buffer holds, without its padding.
    DynString t = FieldText(i);
    if (f.type == 'L' && check_boxes) {
      // The box was created unchecked just above, so one toggle is enough to show a stored '1'.
      if (t.length && t.data[0] == '1') CheckToggle(c);
    } else {
      WsSetWindowText(c, std::string(StrView(t)));
    }
  }
  return 0;
}

Hwnd CreateLabel(Hwnd window, int row, int column, DynString text, bool right_aligned) {
  if (!WsIsWindow(window) || StrIsError(text)) return 0;
  const Placement& p = InForce();
  // The id follows from the position, so a new label at the same place replaces the old one. On 80
  // columns, row 2, column 5 gives 4000 + 5 + 160 = 4165. Ids are distinct for columns 1 to 80,
  // but they change with the column count in force.
  int id = 4000 + column + row * p.columns;
  if (Hwnd old = WsGetDlgItem(window, id)) WsDestroyWindow(old);
  PixelSize cell = CellSize();
  Hwnd c = WsCreateWindow(0, "STATIC", std::string(StrView(text)),
                          WS_CHILD | WS_VISIBLE | (right_aligned ? SS_RIGHT : SS_LEFT),
                          ColumnX(column), RowY(row),
                          cell.width * text.length, cell.height, window, id);
  if (c) FontApply(c, 2);
  return c;
}

Status EnableCommand(int n, bool on) {
  Hwnd w = WindowCurrent();
  // 3000 + n is the id ButtonBar gives to the command at position n of its list, also when some
  // commands are not shown.
  Hwnd b = w ? WsFindControl(w, 3000 + n) : 0;
  if (!b) return BADINPUTDATA;
  WsEnableWindow(b, on);
  return 0;
}

int ControlColour(Hwnd window, int id, int colour) {
  ScreenLevel* lv = ScreenLevelOf(window);
  Screen* s = lv ? ScreenGet(lv->screen) : nullptr;
  if (!s) return -1;
  // Slots already bound to this id are searched before a free one is taken, so a control does not
  // get two. A negative colour only asks, and gets -1 when the id has no slot.
  for (ColourSlot& slot : s->attrs)
    if (slot.id == id) {
      if (colour >= 0) slot.colour = colour;
      return slot.colour;
    }
  if (colour < 0) return -1;
  // An id of 0 marks a free slot. When none is left, the result is -1 and the colour is not
  // stored.
  for (ColourSlot& slot : s->attrs)
    if (slot.id == 0) {
      slot = ColourSlot{id, colour};
      return colour;
    }
  return -1;
}

}  // namespace tl
