// The BUTTON control (push, check box, owner-drawn, picture) and the STATIC
// control (left, centred or right text; owner-drawn).
//
// Button states:
//
//   idle --mouse down / Space down--> pushed --up inside / Space up--> idle + BN_CLICKED
//                                      |  ^
//                    mouse leaves      v  | mouse comes back
//                                   tracking (not pushed)  --up outside--> idle
//
// BM_SETSTATE sets or clears "pushed" directly (a highlighted button).
// Keys other than the space bar are passed to the parent window.
// Invariant: BN_CLICKED is sent once per completed click, after an automatic
// check box has changed its state.
#include <algorithm>

#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {

namespace {

// One per button, allocated in WM_NCCREATE, held in window long 0 and freed in WM_NCDESTROY.
struct ButtonState {
  // Kept for every kind of button, but BM_GETCHECK reports it only for check boxes and push-like
  // buttons.
  int check = BST_UNCHECKED;
  // What is drawn as pressed. The mouse, the space bar and BM_SETSTATE all write it, so it does
  // not tell by itself that a click is under way.
  bool pushed = false;
  // A mouse press that began on this button is still held. It stays set while the pointer is
  // outside, which lets WM_MOUSEMOVE press the button again on return.
  bool tracking = false;
  // The space bar is held down here; it filters repeated key-downs and lets only a matching
  // release click.
  bool space = false;
  bool focused = false;
  // Zero means no picture, and the text is drawn even with BS_BITMAP. The button does not free the
  // image when it is destroyed.
  ImageId image = 0;
};

ButtonState* BtnOf(Hwnd w) { return reinterpret_cast<ButtonState*>(WsGetWindowLong(w, 0)); }
uint32_t Style(Hwnd w) { return uint32_t(WsGetWindowLong(w, GWL_STYLE)); }
uint32_t Kind(Hwnd w) { return Style(w) & BS_TYPEMASK; }
bool IsCheck(Hwnd w) {
  uint32_t k = Kind(w);
  return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX;
}

// The check changes before the parent is told, so a BN_CLICKED handler that asks for BM_GETCHECK
// reads the new value. A plain BS_CHECKBOX is not flipped here; its parent does that with
// BM_SETCHECK. The notification comes last because its handler may destroy the button and free st.
void Click(Hwnd w, ButtonState* st) {
  if (Kind(w) == BS_AUTOCHECKBOX) {
    st->check = st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    WsInvalidate(w);
  }
  NotifyParent(w, BN_CLICKED);
}

// A key the button does not use (everything but the space bar) goes on to
// its parent, as a dialog manager would route it: Esc and Tab on a focused
// button reach the window that owns it.
intptr_t ToParent(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  Hwnd parent = WsGetParent(w);
  return parent ? WsSendMessage(parent, msg, wp, lp) : 0;
}

void DrawCheckMark(Canvas* c, const Rect& box, Color ink) {
  // A tick: a short stroke down-right, then a long one up-right.
  int x = box.left + 3, y = box.top + box.Height() / 2 - 1;
  // With a 13-pixel box at left 1, top 0, the stroke starts at x 4, y 5 and fills columns 4 to 6,
  // each three pixels high and one lower than the last.
  for (int i = 0; i < 3; i++) CanvasFill(c, Rect{x + i, y + i, x + i + 1, y + i + 3}, ink);
  x += 3;
  y += 2;
  // In the same example this stroke covers columns 7 to 11, rising from rows 6-8 to rows 2-4.
  for (int i = 0; i < 5; i++) CanvasFill(c, Rect{x + i, y - i - 1, x + i + 1, y - i + 2}, ink);
}

void PaintOwnerDrawn(Hwnd w, ButtonState* st, Canvas* c) {
  Hwnd parent = WsGetParent(w);
  if (!parent) return;
  uint32_t state = 0;
  if (st->pushed) state |= ODS_SELECTED;
  if (!EffectivelyEnabled(w)) state |= ODS_DISABLED;
  if (st->focused) state |= ODS_FOCUS;
  // The item lives on this stack frame and is passed by address, so the parent may use it only
  // while it handles the message.
  DrawItem di{ODT_BUTTON, WsGetDlgCtrlID(w), 0, ODA_DRAWENTIRE, state, w, c, CanvasBounds(c)};
  WsSendMessage(parent, WM_DRAWITEM, uintptr_t(di.ctl_id), reinterpret_cast<intptr_t>(&di));
  // The desktop is recomposed from scratch, so the focus change a window
  // would have seen earlier is drawn again after the whole button.
  if (st->focused && WsIsWindow(w)) {
    DrawItem f{ODT_BUTTON, WsGetDlgCtrlID(w), 0, ODA_FOCUS, ODS_FOCUS, w, c, CanvasBounds(c)};
    WsSendMessage(parent, WM_DRAWITEM, uintptr_t(f.ctl_id), reinterpret_cast<intptr_t>(&f));
  }
}

void PaintButton(Hwnd w, ButtonState* st, Canvas* c) {
  Rect r = CanvasBounds(c);
  uint32_t style = Style(w);
  uint32_t kind = style & BS_TYPEMASK;
  bool en = EffectivelyEnabled(w);
  CanvasSetFont(c, ControlFont(w));
  CanvasSetBkMode(c, BK_TRANSPARENT);
  CanvasSetTextColor(c, WsGetSysColor(en ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  CanvasSetBkColor(c, WsGetSysColor(COLOR_BTNFACE));
  const std::string text = WsGetWindowText(w);
  if (kind == BS_OWNERDRAW) {
    PaintOwnerDrawn(w, st, c);
    return;
  }
  // A push-like check box skips this branch and is drawn as a push button that stays down while
  // checked.
  if ((kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) && !(style & BS_PUSHLIKE)) {
    ControlBackground(w, WM_CTLCOLORSTATIC, c, r, WsGetSysColor(COLOR_BTNFACE));
    int s = 13;
    // The box is 13 pixels square and centred vertically: in a control 21 high it spans 4 to 17,
    // and the text starts at x 18.
    Rect box{1, (r.Height() - s) / 2, 1 + s, (r.Height() - s) / 2 + s};
    CanvasFill(c, box, WsGetSysColor(en && !st->pushed ? COLOR_WINDOW : COLOR_BTNFACE));
    CanvasEdge(c, box, true);
    if (st->check == BST_CHECKED)
      DrawCheckMark(c, box, WsGetSysColor(en ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    Rect tr{box.right + 4, 0, r.right, r.bottom};
    CanvasDrawText(c, text, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (st->focused) {
      int tw = CanvasTextWidth(c, text.data(), text.size());
      int th = CanvasTextMetrics(c).height;
      int ty = (r.Height() - th) / 2;
      CanvasFocusRect(c,
                      Rect{tr.left - 1, ty - 1, std::min(r.right, tr.left + tw + 1), ty + th + 1});
    }
    return;
  }
  // Push buttons (and push-like check boxes, pictures).
  ControlBackground(w, WM_CTLCOLORBTN, c, r, WsGetSysColor(COLOR_BTNFACE));
  // Feeds both the sunken edge and the one-pixel shift of the contents.
  bool down = st->pushed || ((style & BS_PUSHLIKE) && st->check == BST_CHECKED);
  Rect face = r;
  if (kind == BS_DEFPUSHBUTTON) {
    CanvasFrame(c, r, WsGetSysColor(COLOR_WINDOWFRAME));
    // The default button's dark frame takes the outermost pixel, so the edge must be drawn one
    // pixel further in.
    face = RectInflate(r, -1, -1);
  }
  CanvasEdge(c, face, down);
  int shift = down ? 1 : 0;
  Rect inner = RectOffset(RectInflate(face, -3, -3), shift, shift);
  if ((style & BS_BITMAP) && st->image) {
    int iw = 0, ih = 0;
    ImageSize(st->image, &iw, &ih);
    if (iw > 0 && ih > 0) {
      // Centred; shrunk (keeping its shape) when larger than the button.
      double k = std::min({1.0, double(inner.Width()) / iw, double(inner.Height()) / ih});
      // A 100 by 50 picture in a 40 by 40 space gets k = 0.4 and is drawn 40 by 20, ten pixels
      // down. The lower limit of 1 keeps a very thin picture from rounding away to nothing.
      int dw = std::max(1, int(iw * k)), dh = std::max(1, int(ih * k));
      int x = inner.left + (inner.Width() - dw) / 2, y = inner.top + (inner.Height() - dh) / 2;
      CanvasImage(c, Rect{x, y, x + dw, y + dh}, st->image);
    }
  } else {
    // In Win32 values BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask; both
    // bits or neither means centred.
    uint32_t align = style & BS_CENTER;
    uint32_t dt = align == BS_LEFT ? DT_LEFT : align == BS_RIGHT ? DT_RIGHT : DT_CENTER;
    CanvasDrawText(c, text, inner, dt | DT_VCENTER | DT_SINGLELINE);
  }
  // Measured from face rather than inner, so the focus rectangle stays put while the contents
  // shift on a press.
  if (st->focused) CanvasFocusRect(c, RectInflate(face, -3, -3));
}

// ---- STATIC ---------------------------------------------------------------------------

void PaintStatic(Hwnd w, Canvas* c) {
  Rect r = CanvasBounds(c);
  uint32_t style = Style(w);
  uint32_t type = style & SS_TYPEMASK;
  bool en = EffectivelyEnabled(w);
  CanvasSetFont(c, ControlFont(w));
  CanvasSetTextColor(c, WsGetSysColor(en ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  CanvasSetBkColor(c, WsGetSysColor(COLOR_BTNFACE));
  if (type == 0xD) {  // owner-drawn
    Hwnd parent = WsGetParent(w);
    // This path returns before any background is filled, so the parent has to paint the whole
    // area.
    DrawItem di{ODT_STATIC, WsGetDlgCtrlID(w), 0, ODA_DRAWENTIRE, en ? 0u : ODS_DISABLED, w, c, r};
    if (parent)
      WsSendMessage(parent, WM_DRAWITEM, uintptr_t(di.ctl_id), reinterpret_cast<intptr_t>(&di));
    return;
  }
  ControlBackground(w, WM_CTLCOLORSTATIC, c, r, WsGetSysColor(COLOR_BTNFACE));
  CanvasSetBkMode(c, BK_TRANSPARENT);
  Rect tr = r;
  if (style & SS_SUNKEN) {
    CanvasEdge(c, r, true);
    tr = RectInflate(r, -2, -2);
  }
  uint32_t dt = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  if (type != SS_LEFTNOWORDWRAP) dt |= DT_WORDBREAK;
  // CanvasDrawText tests DT_SINGLELINE first, so SS_CENTERIMAGE overrides the word wrapping set
  // above.
  if (style & SS_CENTERIMAGE) dt |= DT_SINGLELINE | DT_VCENTER;
  CanvasDrawText(c, WsGetWindowText(w), tr, dt);
}

}  // namespace

intptr_t ButtonProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  ButtonState* st = BtnOf(w);
  // Before WM_NCCREATE and after WM_NCDESTROY there is no state, and the cases below would
  // dereference null.
  if (!st && msg != WM_NCCREATE) return WsDefWindowProc(w, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      WsSetWindowLong(w, 0, reinterpret_cast<intptr_t>(new ButtonState()));
      return 1;
    case WM_NCDESTROY:
      delete st;
      WsSetWindowLong(w, 0, 0);
      return 0;
    case WM_PAINT:
      PaintButton(w, st, reinterpret_cast<Canvas*>(wp));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (WsGetFocus() != w) WsSetFocus(w);
      // Moving the focus sends messages whose handlers may destroy this button, so the state is
      // read again before it is used.
      if (!(st = BtnOf(w))) return 0;
      st->pushed = st->tracking = true;
      // With the capture, moves and the release still arrive when the pointer has left the button.
      WsSetCapture(w);
      WsInvalidate(w);
      if (msg == WM_LBUTTONDBLCLK && (Style(w) & BS_NOTIFY)) NotifyParent(w, BN_DOUBLECLICKED);
      return 0;
    case WM_MOUSEMOVE:
      if (st->tracking) {
        bool in = WsGetClientRect(w).Contains(LParamX(lp), LParamY(lp));
        // Redraws only when the pointer crosses the edge, not on every move.
        if (in != st->pushed) {
          st->pushed = in;
          WsInvalidate(w);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (st->tracking) {
        bool in = WsGetClientRect(w).Contains(LParamX(lp), LParamY(lp));
        // All state is settled and the capture released before Click, since the parent's handler
        // may open another window or destroy this one.
        st->tracking = false;
        st->pushed = false;
        WsReleaseCapture();
        WsInvalidate(w);
        if (in) Click(w, st);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp != VK_SPACE) return ToParent(w, msg, wp, lp);
      // A held key repeats WM_KEYDOWN; only the first one changes anything.
      if (!st->space) {
        st->space = st->pushed = true;
        WsInvalidate(w);
      }
      return 0;
    case WM_KEYUP:
      if (wp != VK_SPACE) return ToParent(w, msg, wp, lp);
      if (st->space) {
        st->space = st->pushed = false;
        WsInvalidate(w);
        Click(w, st);
      }
      return 0;
    case WM_CHAR:
      // The space character is swallowed because its key messages already work the button.
      if (wp != ' ') return ToParent(w, msg, wp, lp);
      return 0;
    case WM_SETFOCUS:
      st->focused = true;
      WsInvalidate(w);
      if (Style(w) & BS_NOTIFY) NotifyParent(w, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focused = false;
      // The release will now go to another window, so a press by Space is dropped without a click.
      if (st->space) st->space = st->pushed = false;
      WsInvalidate(w);
      if (Style(w) & BS_NOTIFY) NotifyParent(w, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      WsInvalidate(w);
      return 0;
    case WM_SETTEXT:
      WsDefWindowProc(w, msg, wp, lp);
      WsInvalidate(w);
      return 1;
    case BM_GETCHECK:
      // The conditional applies to the whole test before it: other kinds of button answer 0
      // whatever their stored check is.
      return IsCheck(w) || (Style(w) & BS_PUSHLIKE) ? st->check : 0;
    case BM_SETCHECK:
      // Only two states are kept; a value other than BST_CHECKED clears the check.
      st->check = wp == uintptr_t(BST_CHECKED) ? BST_CHECKED : BST_UNCHECKED;
      WsInvalidate(w);
      return 0;
    case BM_GETSTATE:
      return st->check | (st->pushed ? BST_PUSHED : 0) | (st->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      st->pushed = wp != 0;
      WsInvalidate(w);
      return 0;
    case BM_CLICK:
      Click(w, st);
      return 0;
    case BM_SETSTYLE: {
      uint32_t s = Style(w);
      // Replaces only the type bits, so flags such as BS_NOTIFY and BS_PUSHLIKE survive.
      WsSetWindowLong(w, GWL_STYLE, (s & ~BS_TYPEMASK) | (uint32_t(wp) & BS_TYPEMASK));
      WsInvalidate(w);
      return 0;
    }
    case BM_GETIMAGE:
      return intptr_t(st->image);
    case BM_SETIMAGE: {
      ImageId old = st->image;
      // Other image types leave the picture alone. The previous id is returned either way, so the
      // caller can dispose of it.
      if (wp == IMAGE_BITMAP) st->image = ImageId(lp);
      WsInvalidate(w);
      return intptr_t(old);
    }
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

intptr_t StaticProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  switch (msg) {
    case WM_PAINT:
      PaintStatic(w, reinterpret_cast<Canvas*>(wp));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      // A static control reports the press itself, without capture or waiting for the release.
      if (Style(w) & SS_NOTIFY) NotifyParent(w, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (Style(w) & SS_NOTIFY) NotifyParent(w, STN_DBLCLK);
      return 0;
    case WM_SETTEXT:
      WsDefWindowProc(w, msg, wp, lp);
      WsInvalidate(w);
      return 1;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

}  // namespace tl
