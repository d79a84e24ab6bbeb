// The message pop-up, the progress question and the pop-up menu.
#include "ui/popup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/errors.h"
#include "core/list.h"
#include "ui/font.h"
#include "ui/internal.h"
#include "ui/window.h"

namespace tl {

namespace {

// Shows a notice window that is updated in place, and runs a pop-up menu that answers with an item
// number. PopupShow creates the window once and keeps its handle in g_popup; later calls only
// replace the window text. PopupProc holds no text of its own: it reads the window text at each
// paint and splits it with Lines, the same function that sized the window. PopupMenu shares none
// of this state.
Hwnd g_popup = 0;

// The lines of a pop-up text: separated by CR; LF characters are dropped.
std::vector<std::string> Lines(const std::string& text) {
  // Starts with one empty line, so an empty text still counts as one; "A\r\nB" gives two lines,
  // but "A\nB" gives the single line "AB".
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r')
      lines.emplace_back();
    else if (c != '\n')
      lines.back().push_back(c);
  }
  return lines;
}

intptr_t PopupProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_PAINT) {
    Canvas* c = reinterpret_cast<Canvas*>(wp);
    Rect r = CanvasBounds(c);
    CanvasFill(c, r, Rgb(128, 128, 128));
    std::vector<std::string> lines = Lines(WsGetWindowText(w));
    int ch = CellSize().height;
    CanvasSetFont(c, FontCurrent());
    CanvasSetBkMode(c, BK_TRANSPARENT);
    CanvasSetTextColor(c, Rgb(255, 255, 255));
    // Three lines of 16 pixels in an area 96 high start at 48 - 24 = 24. The floor of 0 keeps the
    // first line visible when the text is taller than the window.
    int y = std::max(r.Height() / 2 - int(lines.size()) * ch / 2, 0);
    for (const std::string& line : lines) {
      int tw = CanvasTextWidth(c, line.data(), line.size());
      CanvasText(c, (r.Width() - tw) / 2, y, line);
      y += ch;
    }
    return 0;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

}  // namespace

Status PopupShow(DynString text) {
  if (Status c = StrCheck(text)) return c;
  std::string t(StrView(text));
  // A handle whose window is gone counts as no window, so the pop-up is made anew.
  if (!WsIsWindow(g_popup)) {
    g_popup = 0;
    std::string cls = UiClassFor("TlMessagePopup", PopupProc);
    if (cls.empty()) return WindowsControlError;
    std::vector<std::string> lines = Lines(t);
    size_t longest = 0;
    for (const std::string& l : lines) longest = std::max(longest, l.size());
    PixelSize cell = CellSize();
    Rect work = WsWorkArea();
    int height = cell.height * (int(lines.size()) + 3);
    // Measured in cells per byte of the longest line, before any font metrics are asked.
    int width = std::min(cell.width * int(longest), work.Width() - 10);
    // Topmost and never active: the window below keeps its focus.
    g_popup = WsCreateWindow(WS_EX_TOPMOST | WS_EX_NOACTIVATE, cls, t, WS_POPUP | WS_DLGFRAME,
                             work.left + (work.Width() - width) / 2,
                             work.top + (work.Height() - height) / 2, width, height, 0, 0);
    if (!g_popup) return WindowsControlError;
    WsShowWindow(g_popup, SW_SHOWNA);
  } else {
    // The size and position stay those of the first text; a longer one is not given more room.
    WsSetWindowText(g_popup, t);
  }
  // The caller is busy and pumps no messages: show the text now.
  WsInvalidate(g_popup);
  // Paints within this call instead of waiting for a message loop.
  WsUpdateWindow(g_popup);
  return 0;
}

void PopupClose() {
  if (WsIsWindow(g_popup)) WsDestroyWindow(g_popup);
  g_popup = 0;
}

Hwnd PopupWindow() { return WsIsWindow(g_popup) ? g_popup : 0; }

Status ProgressPopUpCancel() {
  // An error recorded earlier keeps its own context text.
  if ((ErrorRecorded() & 0xFFFF) == 0) ErrorContext(FEATUREREMOVED, "ProgressPopUpCancel");
  return ErrorRecord(1, ModScreens, FEATUREREMOVED, FEATUREREMOVED);
}

int PopupMenu(Hwnd owner, DynString items, PopupPositionFn position) {
  constexpr int kFirstId = 1700, kMaxItems = 250;
  if (StrIsError(items) || !WsStarted()) return 0;
  uint16_t n = ListCount(items, ',');
  if (n == 0) return 0;
  std::vector<std::string> texts;
  // Fields past the 250th are dropped without an error, and quotes around a field are kept.
  for (uint16_t i = 1; i <= n && i <= kMaxItems; i++)
    texts.emplace_back(StrView(ListField(items, ',', i)));
  Point p = position ? position() : WsGetCursorPos();
  // On Windows a menu whose owner is not in the foreground may stay open when the user clicks
  // elsewhere.
  if (WsIsWindow(owner)) WsSetForegroundWindow(WsGetTopLevel(owner));
  int id = WsTrackPopupMenu(owner, texts, kFirstId, p.x, p.y,
                            TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD);
  // Identifier 1702 gives 1702 - 1699 = 3; a menu closed without a choice gives 0.
  return id >= kFirstId ? id - (kFirstId - 1) : 0;
}

// Drops the handle only; PopupClose is the one that destroys the window.
void PopupReset() { g_popup = 0; }

}  // namespace tl
