// The field, list, check-box and screen window procedures, field control
// styles and the check-box toggle.
//
// Invariants:
//  1. 0 <= g_scan.length <= kScanMax: the scan buffer is never written past
//     its end; characters beyond the 19th of a code are dropped.
//  2. The procedure table holds at most one entry per live control; an
//     entry leaves with its control's WM_NCDESTROY.
#include "ui/controls.h"

#include <cstring>

#include "core/tables.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/var.h"
#include "ui/buttons.h"
#include "ui/hooks.h"
#include "ui/internal.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace tl {

namespace {

// Turns the window messages of edit fields, lists, check boxes and screen windows into events for
// UiDispatch. SubclassControl records a control's previous procedure in a hash table keyed by
// handle and installs FieldProc, ListProc or CheckProc; these act on the messages they know and
// give the rest to Forward, which looks up the recorded procedure. Screen windows are not in that
// table and fall back on WsDefWindowProc. The modifier flags and scan buffer in g_scan are one set
// for all edit fields, so a scan under way carries over when the focus moves.
ScanState g_scan = {};

// ---- The table of replaced procedures (open addressing by handle) ----------

constexpr int kProcSlots = 1024;
struct ProcEntry {
  Hwnd hwnd;  // 0 free; kTombstone removed
  WndProc old;
};
constexpr Hwnd kTombstone = 0xFFFFFFFFu;
ProcEntry g_procs[kProcSlots];
int g_proc_count = 0;

// Linear probing from w % 1024. A free slot ends the search but a tombstone does not: handles 5
// and 1029 both start at slot 5, and once 5 is removed, 1029 in slot 6 is still reached.
int ProcFind(Hwnd w) {
  for (int i = 0, k = int(w % kProcSlots); i < kProcSlots; i++, k = (k + 1) % kProcSlots) {
    if (g_procs[k].hwnd == w) return k;
    if (g_procs[k].hwnd == 0) return -1;
  }
  return -1;
}

bool ProcAdd(Hwnd w, WndProc old) {
  int found = ProcFind(w);
  if (found >= 0) {
    g_procs[found].old = old;
    return true;
  }
  // With at most 1,023 live entries, the loop below finds a free slot or a tombstone. Taking the
  // first one cannot duplicate w, since ProcFind has just searched its whole chain.
  if (g_proc_count >= kProcSlots - 1) return false;
  for (int i = 0, k = int(w % kProcSlots); i < kProcSlots; i++, k = (k + 1) % kProcSlots) {
    if (g_procs[k].hwnd == 0 || g_procs[k].hwnd == kTombstone) {
      g_procs[k] = ProcEntry{w, old};
      g_proc_count++;
      return true;
    }
  }
  return false;
}

void ProcRemove(Hwnd w) {
  int k = ProcFind(w);
  if (k < 0) return;
  g_procs[k] = ProcEntry{kTombstone, nullptr};
  g_proc_count--;
}

// Passes a message on to the control's own procedure.
intptr_t Forward(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  int k = ProcFind(w);
  WndProc old = k >= 0 ? g_procs[k].old : nullptr;
  // The entry goes only after old has been read, because the control's own procedure must still
  // get WM_NCDESTROY.
  if (msg == WM_NCDESTROY) ProcRemove(w);
  if (!old) return WsDefWindowProc(w, msg, wp, lp);
  return WsCallWindowProc(old, w, msg, wp, lp);
}

// ---- Scan mode -------------------------------------------------------------

void ScanChar(Hwnd w, uint8_t ch) {
  // Character 29 also restarts a scan in progress, dropping what was kept. For 29, A, B, 7, 13 the
  // queue receives "AB7"; any other character below 32 ends the code just as 13 does.
  if (ch == 29) {
    g_scan.scanning = true;
    g_scan.length = 0;
    return;
  }
  if (!g_scan.scanning) return;
  if (ch >= 32) {
    if (g_scan.length < kScanMax) g_scan.buffer[g_scan.length++] = char(ch);
    return;
  }
  // A failed push loses the code; event 24 then finds an empty queue.
  EnvPush(kEnvSecScanQueue, StrMake(g_scan.buffer, g_scan.length));
  // Scan mode is off before the event goes out, so keys handled while the event runs are ordinary
  // keys again.
  g_scan.length = 0;
  g_scan.scanning = false;
  UiDispatch(w, EventMake(kEvScanReady, 0));
}

// ---- Procedures --------------------------------------------------------------

intptr_t FieldProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  switch (msg) {
    case WM_SETFOCUS:
      // A refusal returns before Forward, so the edit control's own procedure does not learn of
      // the focus.
      if (UiDispatch(w, EventMake(kEvFocusIn, 0)) == kRefuseFocus) return 0;
      break;
    case WM_KILLFOCUS:
      UiDispatch(w, EventMake(kEvFocusOut, 0));
      break;
    case WM_KEYDOWN: {
      uint32_t vk = uint32_t(wp) & 0xFF;
      if (vk == VK_SHIFT) {
        g_scan.shift = true;
        break;
      }
      if (vk == VK_CONTROL) {
        g_scan.ctrl = true;
        break;
      }
      // During a scan, keys go to the edit control without raising events, so an Enter or Tab that
      // ends the code is not also taken as a field key. The modifiers are tracked above this test
      // to stay current.
      if (g_scan.scanning) break;
      uint16_t code;
      if (vk == VK_TAB && g_scan.shift && !g_scan.ctrl)
        code = kKeyShiftTab;
      else if (vk == VK_END && g_scan.ctrl && !g_scan.shift)
        code = kKeyCtrlEnd;
      else
        code = KeyCode(vk);
      SysIntSet(kSysLastKey, int16_t(code));
      // An unrecognised key is recorded and left to the edit control; a recognised one is kept
      // from it even when the key map gives no event.
      if (code == kKeyOther) break;
      if (uint16_t ev = KeyEvent(code)) {
        // The event may move the focus away before the key comes up.
        g_scan.ctrl = false;
        UiDispatch(w, ev);
      }
      return 0;
    }
    case WM_KEYUP: {
      uint32_t vk = uint32_t(wp) & 0xFF;
      if (vk == VK_SHIFT) g_scan.shift = false;
      if (vk == VK_CONTROL) g_scan.ctrl = false;
      break;
    }
    case WM_CHAR:
      // ScanChar only watches: the character is still forwarded, so a scanned code also reaches
      // the field's own procedure.
      ScanChar(w, uint8_t(wp));
      break;
    case kMsgScanField:
      UiDispatch(w, EventMake(kEvScanMessage, 0));
      return 0;
  }
  return Forward(w, msg, wp, lp);
}

// Enter becomes the OK command with notification code 0, which a screen window turns into the
// event of button 3100. Esc goes straight to the dispatcher through the key map in force.
intptr_t ListProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_KEYDOWN) {
    uint16_t code = KeyCode(uint32_t(wp));
    if (code == kKeyEnter) {
      Hwnd parent = WsGetParent(w);
      if (parent) WsSendMessage(parent, WM_COMMAND, MakeWParam(kIdOk, 0), intptr_t(w));
      return 0;
    }
    if (code == kKeyEsc) {
      UiDispatch(w, KeyEvent(kKeyEsc));
      return 0;
    }
  }
  return Forward(w, msg, wp, lp);
}

intptr_t CheckProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  switch (msg) {
    case WM_KILLFOCUS:
      UiDispatch(w, EventMake(kEvFocusOut, 0));
      break;
    case WM_KEYDOWN: {
      uint32_t vk = uint32_t(wp) & 0xFF;
      // Shift is asked of the keyboard here, because g_scan.shift follows only the keys that
      // FieldProc sees.
      if (vk == VK_RETURN || vk == VK_TAB || vk == VK_ESCAPE) {
        // Each key raises its own event, as in an edit field.
        uint16_t code = vk == VK_TAB && WsGetKeyState(VK_SHIFT) < 0 ? kKeyShiftTab : KeyCode(vk);
        SysIntSet(kSysLastKey, int16_t(code));
        UiDispatch(w, KeyEvent(code));
        // Handled: the check box would pass these keys on to its window,
        // which must not act on them a second time.
        return 0;
      } else if (vk == VK_SPACE) {
        CheckToggle(w);
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // the second of two quick clicks
      CheckToggle(w);
      break;
  }
  // The event raised above may have destroyed the control; then there is nothing left to forward
  // to.
  if (!WsIsWindow(w)) return 0;
  return Forward(w, msg, wp, lp);
}

intptr_t ScreenProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp, bool selection) {
  switch (msg) {
    case WM_CLOSE:
      // UiDispatch also answers 0 when no dispatcher is installed, so the window then stays open.
      if (UiDispatch(w, EventMake(kEvCloseRequest, 0)) != 0) WsDestroyWindow(w);
      return 0;
    case WM_COMMAND: {
      uint16_t id = LoWord(wp), code = HiWord(wp);
      // The command sent back to this window has code 0, so it ends at the ControlEvent call
      // below, like a click on OK.
      if (selection && code == LBN_DBLCLK) {
        WsSendMessage(w, WM_COMMAND, MakeWParam(kIdOk, 0), lp);
        return 0;
      }
      if (selection && code == 9) {
        SysIntSet(kSysLastKey, int16_t(kKeyOther));
        UiDispatch(w, EventMake(kEvListConfirmed, 0));
        return 0;
      }
      // Other notification codes are swallowed. An identifier without an event gives 0, which
      // UiDispatch drops.
      if (code == 0) UiDispatch(w, ControlEvent(id));
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      WindowScroll(w, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LoWord(wp), int16_t(HiWord(wp)));
      return 0;
    case WM_DESTROY:
      if (WindowPop(w) == 1) WsPostQuitMessage(0);
      return 0;
    case WM_SETFOCUS: {
      // Tested before the push, which would make the answer true; pushed before the dispatch, so
      // that the handler finds the window on the stack.
      bool first = !WindowInStack(w);
      if (first) WindowPush(w, kPlainWindow);
      UiDispatch(w, EventMake(first ? kEvFirstFocus : kEvFocusIn, 0));
      return 0;
    }
    case WM_KEYDOWN: {
      uint32_t vk = uint32_t(wp) & 0xFF;
      if (vk == VK_ESCAPE) {
        WsSendMessage(w, WM_CLOSE, 0, 0);
        return 0;
      }
      // Tab passed on by a focused button: the button's next-field event,
      // as a field raises it.
      Hwnd focus = WsGetFocus();
      // Only a direct child counts, and the event names that child as its source, not this window.
      if (vk == VK_TAB && focus && WsGetParent(focus) == w) {
        uint16_t code = WsGetKeyState(VK_SHIFT) < 0 ? kKeyShiftTab : KeyCode(vk);
        SysIntSet(kSysLastKey, int16_t(code));
        if (uint16_t ev = KeyEvent(code)) UiDispatch(focus, ev);
        return 0;
      }
      break;
    }
    case kMsgFieldEvent:
      UiDispatch(w, EventMake(kEvFieldMessage, uint8_t(wp)));
      return 0;
    case WM_DRAWITEM: {
      const DrawItem* di = reinterpret_cast<const DrawItem*>(lp);
      if (!di || di->ctl_type != ODT_BUTTON) break;
      // Colour -1 reads the slot without storing. A control without a colour ends as kNoColor and
      // is left to the default procedure.
      Color c = UiColourValue(UiControlColour(w, di->ctl_id, -1));
      if (c == kNoColor) break;
      ButtonDrawColoured(di, c);
      return 1;
    }
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

}  // namespace

// The order of the checks decides the result: an unknown kind fails even with the compatibility
// bit set, while with that bit an invalid control still gives 0.
Status SubclassControl(Hwnd control, int kind) {
  WndProc proc = kind == kSubclassField   ? FieldProc
                 : kind == kSubclassList  ? ListProc
                 : kind == kSubclassCheck ? CheckProc
                                          : nullptr;
  if (!proc) return BADINPUTDATA;
  if (SysIntTest(kSysCompat, kCompatNoSubclass)) return 0;
  if (!WsIsWindow(control)) return WindowsControlError;
  WndProc current = reinterpret_cast<WndProc>(uintptr_t(WsGetWindowLong(control, GWLP_WNDPROC)));
  // Recording one of these three procedures as the old one would make Forward call back into this
  // layer without end, so a change of kind leaves the table entry alone.
  if (current == FieldProc || current == ListProc || current == CheckProc) {
    WsSubclass(control, proc);  // another kind: the control's own procedure stays
    return 0;
  }
  // Recorded before it is installed, so that the first message to the new procedure already finds
  // its predecessor.
  if (!ProcAdd(control, current)) return WindowsControlError;
  WsSubclass(control, proc);
  return 0;
}

const ScanState& FieldScanState() { return g_scan; }

uint32_t FieldControlStyle(char type, bool editable, bool read_only, char* shown_type) {
  uint32_t style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
  // Added before the read-only return, so a logical field that cannot be edited keeps the bit too.
  if (type == 'L') style |= 2;
  if (shown_type) *shown_type = type;
  if (!editable || read_only) return style | ES_READONLY;
  if (type == 'P') {
    if (shown_type) *shown_type = 'A';
    return style | ES_PASSWORD;
  }
  // The test of type is needed because strchr also matches the terminating zero, which would
  // right-align a field of type 0.
  if (type && std::strchr("NL123456789", type)) style |= ES_RIGHT;
  return style;
}

Status CheckToggle(Hwnd check) {
  if (!WsIsWindow(check)) return WindowsControlError;
  if (WsSendMessage(check, BM_GETCHECK) == BST_CHECKED) {
    WsSendMessage(check, BM_SETCHECK, BST_UNCHECKED);
    WsSetWindowText(check, std::string());
    return 0;
  }
  // The caption is made before the box is touched, so a failure leaves it unchecked with its old
  // text. Both ways out release the string area to this mark.
  uint16_t mark = StrMark();
  DynString caption = FormatForDisplay('L', StrMake("1", 1), 1);
  if (StrIsError(caption)) {
    StrRelease(mark);
    return caption.length;
  }
  WsSendMessage(check, BM_SETCHECK, BST_CHECKED);
  WsSetWindowText(check, std::string(StrView(caption)));
  StrRelease(mark);
  return 0;
}

intptr_t ScreenWindowProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  return ScreenProc(w, msg, wp, lp, false);
}

intptr_t SelectionWindowProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  return ScreenProc(w, msg, wp, lp, true);
}

// Slots become free, not tombstones, so probe chains start afresh. Controls do not get their
// procedures back: one still subclassed would from then on be forwarded to WsDefWindowProc.
void ControlsReset() {
  g_scan = ScanState{};
  for (ProcEntry& e : g_procs) e = ProcEntry{0, nullptr};
  g_proc_count = 0;
}

}  // namespace tl
