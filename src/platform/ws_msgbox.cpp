// Message boxes and pop-up menus: modal windows with their own message loops.
//
// A message box takes its answer, in this order, from: an answer queued ahead
// (a script's "answer" line before the box, or WsQueueAnswer); the input
// script while the box is open (only "answer", "shot", "expect" and "wait" may
// come before the answer); the person at the display (sdl). With none of
// these it is a failure, never a wait.
//
// Box states:
//
//   opening --queued answer--> answered (no window shown)
//      |
//      v
//   open (owner disabled) --button / key / script answer--> answered
//      |                   --WM_QUIT or failure-----------> cancelled
//      v
//   closing: owner enabled again, box destroyed, answer returned
#include <algorithm>

#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {

namespace {

// Shows modal windows and runs a nested message loop for each until it is answered. WsMessageBox
// and WsTrackPopupMenu keep the state in a local variable and pass its address as the creation
// parameter; the window procedure stores it in slot 0 and later records the result and sets done,
// which ends the loop. The function that opened the window then destroys it. The handles of the
// open box and menu are saved and restored around the loop, so these windows can nest. A quit met
// inside is posted again for the loops outside.
std::vector<std::string> labels = {"OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
Hwnd open_box = 0;
Hwnd open_menu = 0;

constexpr int kTextId = 0xFFFF;  // the box's text control
constexpr uint32_t kMsgMenuPick = WM_USER + 0x3F2;
constexpr uint32_t kMsgMenuHot = WM_USER + 0x3F3;

// Lives on the stack of WsMessageBox, which destroys the box before returning. result counts only
// once done is set.
struct BoxState {
  std::vector<int> ids;
  int def_id;
  int escape_id;  // 0: the box cannot be dismissed
  uint32_t icon;
  bool done;
  int result;
};

// The order is the one on screen, left to right, and the one the default-button index counts in.
// Types not listed get a lone OK.
std::vector<int> ButtonsOf(uint32_t type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
  }
  return {IDOK};
}

bool Has(const std::vector<int>& ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Cancel comes first, then a lone OK. Yes/No and Abort/Retry/Ignore give 0, so Esc and closing do
// nothing in those boxes.
int EscapeOf(const std::vector<int>& ids) {
  if (Has(ids, IDCANCEL)) return IDCANCEL;
  if (ids.size() == 1 && ids[0] == IDOK) return IDOK;
  return 0;
}

// The answer of a box nobody can answer.
int CancellingAnswer(const std::vector<int>& ids) {
  // Sets with Cancel or a lone OK are settled here; Yes/No goes on to give IDNO and
  // Abort/Retry/Ignore gives IDABORT.
  if (int e = EscapeOf(ids)) return e;
  if (Has(ids, IDNO)) return IDNO;
  if (Has(ids, IDABORT)) return IDABORT;
  return ids[0];
}

// Labels are stored by id - 1, so id 1 reads labels[0]. An id outside the table gives an empty
// text, which is static because a reference to it is returned.
const std::string& Label(int id) {
  static const std::string none;
  return id >= 1 && id <= int(labels.size()) ? labels[size_t(id) - 1] : none;
}

BoxState* BoxOf(Hwnd w) { return reinterpret_cast<BoxState*>(WsGetWindowLong(w, 0)); }

// The first answer stands; later ones are ignored.
void Finish(BoxState* st, int id) {
  if (st->done) return;
  st->done = true;
  st->result = id;
}

void PaintIcon(Canvas* c, uint32_t icon) {
  if (!icon) return;
  Color fill = Rgb(0, 90, 180), ink = Rgb(255, 255, 255);
  const char* mark = "i";
  if (icon == MB_ICONERROR) {
    fill = Rgb(200, 30, 30);
    mark = "X";
  } else if (icon == MB_ICONWARNING) {
    fill = Rgb(240, 190, 0);
    ink = Rgb(0, 0, 0);
    mark = "!";
  } else if (icon == MB_ICONQUESTION) {
    mark = "?";
  }
  // A 32-pixel square with corners of 32 comes out as a disc. WsMessageBox lays out its text
  // around the same 16-pixel margin and 32-pixel width, so the two must change together.
  Rect r{16, 16, 48, 48};
  BrushId b = BrushCreateSolid(fill);
  BrushId old = CanvasSelectBrush(c, b);
  Color old_pen = CanvasSetPen(c, fill);
  CanvasRoundRect(c, r, 32, 32);
  CanvasSelectBrush(c, old);
  CanvasSetPen(c, old_pen);
  BrushDelete(b);
  CanvasSetFont(c, FontStock(SYSTEM_FONT));
  CanvasSetBkMode(c, BK_TRANSPARENT);
  CanvasSetTextColor(c, ink);
  CanvasDrawText(c, mark, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

intptr_t BoxProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  BoxState* st = BoxOf(w);
  switch (msg) {
    case WM_CREATE:
      WsSetWindowLong(w, 0, reinterpret_cast<const CreateStruct*>(lp)->param);
      return 0;
    case WM_COMMAND:
      if (st && HiWord(wp) == BN_CLICKED && Has(st->ids, LoWord(wp))) Finish(st, LoWord(wp));
      return 0;
    case kMsgAnswer:
      // The 1 or 0 returned tells AnswerBox whether the box has such a button.
      if (!st || !Has(st->ids, int(wp))) return 0;
      Finish(st, int(wp));
      return 1;
    case WM_CLOSE:
      // Closing counts as the escape answer. The window is not destroyed here; WsMessageBox does
      // that after its loop.
      if (st && st->escape_id) Finish(st, st->escape_id);
      return 0;
    case WM_PAINT:
      if (st) PaintIcon(reinterpret_cast<Canvas*>(wp), st->icon);
      return 0;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

// Keys a dialog handles itself (Enter, Esc, Tab, arrows, first letters).
bool BoxKey(Hwnd box, BoxState* st, const Msg& m) {
  if (m.hwnd != box && WsGetParent(m.hwnd) != box) return false;
  if (m.message == WM_KEYDOWN) {
    uint32_t vk = uint32_t(m.wparam);
    Hwnd focus = WsGetFocus();
    if (vk == VK_RETURN) {
      // Enter takes the focused button when it is one of the answers, else the default one.
      int id = WsGetParent(focus) == box && Has(st->ids, WsGetDlgCtrlID(focus))
                   ? WsGetDlgCtrlID(focus)
                   : st->def_id;
      Finish(st, id);
      return true;
    }
    if (vk == VK_ESCAPE) {
      if (st->escape_id) Finish(st, st->escape_id);
      return true;
    }
    if (vk == VK_TAB || vk == VK_LEFT || vk == VK_RIGHT) {
      bool back = vk == VK_LEFT || (vk == VK_TAB && WsGetKeyState(VK_SHIFT) < 0);
      Hwnd next = WsNextTabStop(box, focus, back);
      if (next) WsSetFocus(next);
      return true;
    }
    return false;
  }
  // A letter arrives here as WM_CHAR, after its key went through WsTranslateMessage. It answers
  // only if exactly one label starts with it: with buttons relabelled "Save" and "Skip", s picks
  // neither.
  if (m.message == WM_CHAR) {
    int ch = std::tolower(int(m.wparam & 0xFF));
    int found = 0, count = 0;
    for (int id : st->ids) {
      const std::string& l = Label(id);
      if (!l.empty() && std::tolower(uint8_t(l[0])) == ch) {
        found = id;
        count++;
      }
    }
    if (count == 1) {
      Finish(st, found);
      return true;
    }
  }
  return false;
}

// ---- Pop-up menu -------------------------------------------------------------

struct MenuState {
  std::vector<Hwnd> items;
  // Index into items, or -1 while none is highlighted.
  int hot;
  bool done;
  int result;
};

MenuState* MenuOf(Hwnd w) { return reinterpret_cast<MenuState*>(WsGetWindowLong(w, 0)); }

intptr_t MenuProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  MenuState* st = MenuOf(w);
  switch (msg) {
    case WM_CREATE:
      WsSetWindowLong(w, 0, reinterpret_cast<const CreateStruct*>(lp)->param);
      return 0;
    case WM_KEYDOWN: {
      if (!st || st->items.empty()) return 0;
      int n = int(st->items.size());
      // From -1, Down goes to the first item and Up to the last; both wrap round.
      if (wp == VK_DOWN) st->hot = (st->hot + 1) % n;
      if (wp == VK_UP) st->hot = st->hot <= 0 ? n - 1 : st->hot - 1;
      if (wp == VK_RETURN && st->hot >= 0) {
        st->done = true;
        st->result = WsGetDlgCtrlID(st->items[size_t(st->hot)]);
      }
      // result stays 0, which the caller gets as nothing chosen.
      if (wp == VK_ESCAPE) st->done = true;
      WsInvalidate(w);
      return 0;
    }
    case kMsgMenuPick:
      if (st) {
        st->done = true;
        st->result = int(wp);
      }
      return 0;
    case kMsgMenuHot:
      if (st) st->hot = int(wp);
      WsInvalidate(w);
      return 0;
    // CookMouse posts kMsgMenuCancel when a button is pressed outside the menu.
    case kMsgMenuCancel:
    case WM_CLOSE:
      if (st) st->done = true;
      return 0;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

intptr_t MenuItemProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  Hwnd menu = WsGetParent(w);
  MenuState* st = MenuOf(menu);
  int index = -1;
  // The item finds its place by its handle. index stays -1 for messages that arrive during its
  // creation, since WsTrackPopupMenu adds it to the list afterwards.
  if (st)
    for (size_t i = 0; i < st->items.size(); i++)
      if (st->items[i] == w) index = int(i);
  switch (msg) {
    case WM_PAINT: {
      Canvas* c = reinterpret_cast<Canvas*>(wp);
      Rect r = CanvasBounds(c);
      bool hot = st && st->hot == index;
      CanvasFill(c, r, WsGetSysColor(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
      CanvasSetFont(c, ControlFont(w));
      CanvasSetBkMode(c, BK_TRANSPARENT);
      CanvasSetTextColor(c, WsGetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
      CanvasDrawText(c, WsGetWindowText(w), Rect{12, 0, r.right - 4, r.bottom},
                     DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
      // Sent only on a change, so that moving within one item does not repaint the menu each time.
      if (st && st->hot != index) WsSendMessage(menu, kMsgMenuHot, uintptr_t(index), 0);
      return 0;
    case WM_LBUTTONUP:
      WsSendMessage(menu, kMsgMenuPick, uintptr_t(WsGetDlgCtrlID(w)), 0);
      return 0;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

}  // namespace

void RegisterDialogClasses() {
  WsRegisterClass(WndClass{"WsMessageBox", 0, BoxProc, WsGetSysColor(COLOR_BTNFACE), 1});
  WsRegisterClass(WndClass{"WsMenu", 0, MenuProc, WsGetSysColor(COLOR_MENU), 1});
  WsRegisterClass(WndClass{"WsMenuItem", 0, MenuItemProc, kNoColor, 0});
  open_box = open_menu = 0;
}

// The window may be gone while the variable still names it, because the old value is put back only
// after the loop ends.
Hwnd OpenPopupMenu() { return WsIsWindow(open_menu) ? open_menu : 0; }
Hwnd WsOpenMessageBox() { return WsIsWindow(open_box) ? open_box : 0; }

bool AnswerBox(Hwnd box, int id) { return WsSendMessage(box, kMsgAnswer, uintptr_t(id), 0) != 0; }

// Replaces labels by position, OK first and No last. Empty entries keep the present text, a
// shorter list leaves the rest alone, and longer texts are cut to 64 bytes.
void WsSetMessageBoxLabels(const std::vector<std::string>& l) {
  for (size_t i = 0; i < labels.size() && i < l.size(); i++)
    if (!l[i].empty()) labels[i] = l[i].substr(0, 64);
}

int WsMessageBox(Hwnd owner, const std::string& text, const std::string& caption, uint32_t type) {
  if (!WsStarted()) return 0;
  BoxState st{ButtonsOf(type), 0, 0, type & MB_ICONMASK, false, 0};
  st.escape_id = EscapeOf(st.ids);
  int def_index = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  // Held to the last button: MB_DEFBUTTON3 on a Yes/No box gives min(2, 1) = 1, which is No.
  st.def_id = st.ids[size_t(std::min<int>(def_index, int(st.ids.size()) - 1))];
  int cancel = CancellingAnswer(st.ids);
  std::string desc = (caption.empty() ? std::string() : caption + ": ") + text;
  if (desc.size() > 160) desc = desc.substr(0, 157) + "...";
  if (WsScriptFailed()) return cancel;

  if (int q = TakeQueuedAnswer()) {
    if (Has(st.ids, q)) return q;
    WsFail("the queued answer \"" + Label(q) + "\" does not fit message box \"" + desc + "\"");
    return cancel;
  }
  if (!BackendInteractive() && (!ScriptLoaded() || ScriptFinished())) {
    WsFail("message box \"" + desc + "\" has no answer (" +
           (ScriptLoaded() ? "the input script has ended" : "no input script") + ")");
    return cancel;
  }

  // Layout.
  FontId f = FontStock(DEFAULT_GUI_FONT);
  TextMetrics tm = FontMetrics(f);
  Rect work = WsWorkArea();
  int icon = st.icon ? 32 : 0;
  int left = 16 + (icon ? icon + 14 : 0);
  // With a work area 1000 pixels wide and an icon, left is 62 and the text wraps at 600 - 62 - 16
  // = 522 pixels.
  int max_text = std::max(120, work.Width() * 3 / 5 - left - 16);
  std::vector<std::string> lines = WrapText(f, text, max_text);
  int text_w = 0;
  for (const std::string& l : lines) text_w = std::max(text_w, FontTextWidth(f, l));
  int text_h = std::max(1, int(lines.size())) * tm.height;
  int btn_w = 80;
  // The buttons share one width, that of the widest label plus 24 but at least 80. Two of 80 with
  // the gap of 8 make row_w 168.
  for (int id : st.ids) btn_w = std::max(btn_w, FontTextWidth(f, Label(id)) + 24);
  int btn_h = tm.height + 12, gap = 8, n = int(st.ids.size());
  int row_w = n * btn_w + (n - 1) * gap;
  int body_h = std::max(icon, text_h);
  int cw = std::max({left + text_w + 20, row_w + 32, 220});
  // Margin, body, gap, buttons, margin: with an icon, one line of text and a font height of 13
  // this is 16 + 32 + 18 + 25 + 12 = 103. The button position below uses the same bottom 12.
  int ch = 16 + body_h + 18 + btn_h + 12;
  uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  uint32_t ex = WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
  Rect r{0, 0, cw, ch};
  // Turns the client size into the outer size, so the centring has to come after it.
  WsAdjustWindowRect(&r, style, ex);
  int x = (work.Width() - r.Width()) / 2, y = (work.Height() - r.Height()) / 2;

  Hwnd top_owner = WsGetTopLevel(owner);
  bool disabled_owner = false;
  // An owner that is already disabled, as under another modal window, is left so and not enabled
  // at the end.
  if (top_owner && WsIsWindowEnabled(top_owner)) {
    WsEnableWindow(top_owner, false);
    disabled_owner = true;
  }
  Hwnd box = WsCreateWindow(ex, "WsMessageBox", caption, style, x, y, r.Width(), r.Height(),
                            top_owner, 0, reinterpret_cast<intptr_t>(&st));
  if (!box) {
    if (disabled_owner) WsEnableWindow(top_owner, true);
    WsFail("message box \"" + desc + "\" could not be created (window table full)");
    return cancel;
  }
  Hwnd txt = WsCreateWindow(0, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT, left,
                            16 + (body_h - text_h) / 2, text_w + 4, text_h, box, kTextId);
  WsSendMessage(txt, WM_SETFONT, f, 0);
  int bx = (cw - row_w) / 2, by = ch - 12 - btn_h;
  Hwnd def_btn = 0;
  for (int id : st.ids) {
    uint32_t bs =
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == st.def_id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    Hwnd b = WsCreateWindow(0, "BUTTON", Label(id), bs, bx, by, btn_w, btn_h, box, id);
    WsSendMessage(b, WM_SETFONT, f, 0);
    if (id == st.def_id) def_btn = b;
    bx += btn_w + gap;
  }
  WsShowWindow(box, SW_SHOW);
  // Done after showing the box, since WsSetFocus only keeps a request pending for a control in a
  // hidden window.
  if (def_btn) WsSetFocus(def_btn);

  // For a box opened from within another box's loop: the outer one becomes the waiting box again
  // afterwards.
  Hwnd prev_box = open_box;
  Hwnd prev_wait = WaitingBox();
  std::string prev_desc = WaitingBoxDescription();
  open_box = box;
  SetWaitingBox(box, desc);
  bool quit = false;
  int quit_code = 0;
  while (!st.done && WsIsWindow(box)) {
    Msg m;
    if (!WsGetMessage(&m)) {
      quit = true;
      quit_code = int(m.wparam);
      break;
    }
    if (BoxKey(box, &st, m)) continue;
    WsTranslateMessage(&m);
    WsDispatchMessage(&m);
  }
  SetWaitingBox(prev_wait, prev_desc);
  open_box = prev_box;
  int result = st.done ? st.result : cancel;
  // Comes before the box is destroyed: CanActivate refuses a disabled window, so the activation
  // could not go back to the owner.
  if (disabled_owner) WsEnableWindow(top_owner, true);
  WsDestroyWindow(box);
  // The loop has used up the quit, so it is posted again to end the outer loops as well.
  if (quit) WsPostQuitMessage(quit_code);
  return result;
}

// Returns first_id plus the index of the picked item, or 0 when the menu is dismissed, so the ids
// need to start above 0 to be told apart from that.
int WsTrackPopupMenu(Hwnd owner, const std::vector<std::string>& items, int first_id, int x, int y,
                     uint32_t flags) {
  if (!WsStarted() || items.empty() || items.size() > 1000) return 0;
  FontId f = FontStock(DEFAULT_GUI_FONT);
  int ih = FontMetrics(f).height + 10;
  int w = 120;
  for (const std::string& s : items) w = std::max(w, FontTextWidth(f, s) + 36);
  Rect work = WsWorkArea();
  w = std::min(w, work.Width());
  int h = std::min(int(items.size()) * ih + 2, work.Height());
  if (flags & TPM_RIGHTALIGN)
    x -= w;
  else if (flags & TPM_CENTERALIGN)
    x -= w / 2;
  if (flags & TPM_BOTTOMALIGN)
    y -= h;
  else if (flags & TPM_VCENTERALIGN)
    y -= h / 2;
  // Moves the aligned menu back inside the work area: a width of 120 at x 750 of 800 becomes x
  // 680.
  x = std::clamp(x, 0, std::max(0, work.Width() - w));
  y = std::clamp(y, 0, std::max(0, work.Height() - h));
  MenuState st{{}, -1, false, 0};
  Hwnd menu = WsCreateWindow(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "WsMenu", "", WS_POPUP | WS_BORDER,
                             x, y, w, h, WsGetTopLevel(owner), 0, reinterpret_cast<intptr_t>(&st));
  if (!menu) return 0;
  for (size_t i = 0; i < items.size(); i++) {
    Hwnd it = WsCreateWindow(0, "WsMenuItem", items[i], WS_CHILD | WS_VISIBLE, 0, int(i) * ih,
                             w - 2, ih, menu, first_id + int(i));
    if (!it) break;
    WsSendMessage(it, WM_SETFONT, f, 0);
    st.items.push_back(it);
  }
  WsShowWindow(menu, SW_SHOW);
  // Keys are routed to the focus window, so the menu itself must have it to get the arrows, Enter
  // and Esc.
  WsSetFocus(menu);
  Hwnd prev = open_menu;
  open_menu = menu;
  bool quit = false;
  int quit_code = 0;
  while (!st.done && WsIsWindow(menu)) {
    Msg m;
    if (!WsGetMessage(&m)) {
      quit = true;
      quit_code = int(m.wparam);
      break;
    }
    WsTranslateMessage(&m);
    WsDispatchMessage(&m);
  }
  open_menu = prev;
  WsDestroyWindow(menu);
  if (quit) WsPostQuitMessage(quit_code);
  return st.done ? st.result : 0;
}

}  // namespace tl
