// The standard controls: EDIT, BUTTON, STATIC, LISTBOX, scroll bars, and the
// pop-up menu.
#include "ws_fixture.h"

namespace tl {
namespace {

// Gives each test a parent window, top, whose log shows what the controls report to it. Injected
// keys and clicks take effect in Pump, while WsSendMessage acts at once, so tests pump before they
// check.
class Controls : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    top = Top();
  }
  // Takes the focus at once, so that the next Type goes to this edit. Several edits in one test
  // share the same position, which does no harm while they are driven by keys alone.
  Hwnd Edit(uint32_t style = 0, int id = 100, int w = 200) {
    Hwnd e = Child(top, "EDIT", style, id, 10, 10, w, 24);
    WsSetFocus(e);
    return e;
  }
  static std::pair<int, int> Sel(Hwnd e) {
    // Starting at -1 makes an end that the control failed to write stand out from a real position
    // 0.
    int a = -1, b = -1;
    WsSendMessage(e, EM_GETSEL, reinterpret_cast<uintptr_t>(&a), reinterpret_cast<intptr_t>(&b));
    return {a, b};
  }
  Hwnd top = 0;
};

TEST_F(Controls, EditTypingCaretAndSelection) {
  Hwnd e = Edit();
  Type("hello");
  Pump();
  EXPECT_EQ(WsGetWindowText(e), "hello");
  EXPECT_EQ(Sel(e), std::make_pair(5, 5));
  // The caret goes from 5 to 3, so X lands after "hel" and leaves the caret at 4, the end of the
  // selection made below.
  Key(VK_LEFT);
  Key(VK_LEFT);
  Type("X");
  Pump();
  EXPECT_EQ(WsGetWindowText(e), "helXlo");
  // Shift+Home selects back to the start; typing replaces the selection.
  WsInjectKey(VK_SHIFT, true);
  Key(VK_HOME);
  WsInjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(Sel(e), std::make_pair(0, 4));
  // Y replaces "helX" and gives "Ylo"; Delete then removes the 'l' after the caret and the
  // backspace removes the Y, leaving "o".
  Type("Y");
  Key(VK_DELETE);
  Type("\b");
  Pump();
  EXPECT_EQ(WsGetWindowText(e), "o");
  // Each change told the parent; setting the text does too (single line).
  EXPECT_GE(Notifications(top, 100).size(), 5u);
  // Without this the typing above would still be counted in the exact list below.
  Log().clear();
  WsSetWindowText(e, "new");
  EXPECT_EQ(Notifications(top, 100), (std::vector<uint16_t>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(Sel(e), std::make_pair(0, 0));
  // An end of -1 means the end of the text, so this selects all three characters.
  WsSendMessage(e, EM_SETSEL, 0, -1);
  EXPECT_EQ(Sel(e), std::make_pair(0, 3));
}

TEST_F(Controls, EditLimitsDigitsReadOnlyPassword) {
  Hwnd e = Edit();
  EXPECT_EQ(WsSendMessage(e, EM_GETLIMITTEXT), 30000);
  WsSendMessage(e, EM_LIMITTEXT, 4);
  Log().clear();
  Type("123456");
  Pump();
  EXPECT_EQ(WsGetWindowText(e), "1234");
  auto n = Notifications(top, 100);
  // With a limit of 4, the '5' and the '6' are each refused with a notice of their own.
  EXPECT_EQ(std::count(n.begin(), n.end(), EN_MAXTEXT), 2);

  Hwnd d = Edit(ES_NUMBER | ES_RIGHT, 101);
  // Each character is judged alone: a refused one is dropped and the digits after it still go in.
  Type("1a2.3-");
  Pump();
  EXPECT_EQ(WsGetWindowText(d), "123");

  Hwnd r = Edit(ES_READONLY, 102);
  WsSetWindowText(r, "fixed");
  Type("zz\b");
  Key(VK_DELETE);
  Key(VK_HOME);
  Pump();
  EXPECT_EQ(WsGetWindowText(r), "fixed");
  EXPECT_EQ(Sel(r), std::make_pair(0, 0));  // the caret still moves

  Hwnd p = Edit(ES_PASSWORD, 103);
  Type("s3cret");
  Pump();
  EXPECT_EQ(WsGetWindowText(p), "s3cret");  // the program reads the real text
}

TEST_F(Controls, EditHoldsTheLargestText) {
  Hwnd e = Edit();
  // A limit of 0 asks for the largest one, and a larger request is cut back to the same 65,535.
  WsSendMessage(e, EM_LIMITTEXT, 0);
  EXPECT_EQ(WsSendMessage(e, EM_GETLIMITTEXT), 65535);
  WsSendMessage(e, EM_LIMITTEXT, 1000000);
  EXPECT_EQ(WsSendMessage(e, EM_GETLIMITTEXT), 65535);
  // One byte below the limit, so 'b' fits and 'c' does not.
  std::string big(65534, 'a');
  WsSetWindowText(e, big);
  // Setting the text puts the caret at the start, so it has to be moved to the end before typing.
  WsSendMessage(e, EM_SETSEL, 65534, 65534);
  Type("bc");  // only one more fits
  Pump();
  std::string t = WsGetWindowText(e);
  ASSERT_EQ(t.size(), 65535u);
  EXPECT_EQ(t.back(), 'b');
  // A longer text set by the program is cut at 65,535 bytes, never overrun.
  WsSetWindowText(e, std::string(70000, 'z'));
  EXPECT_EQ(WsGetWindowTextLength(e), 65535);
  Key(VK_END);
  Key(VK_HOME);
  Pump();
  WsRender();  // draws only the visible part
  EXPECT_EQ(Sel(e), std::make_pair(0, 0));
}

TEST_F(Controls, CheckBoxesToggle) {
  Hwnd autobox = Child(top, "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 200, 10, 10, 120, 24, "Auto");
  Hwnd manual = Child(top, "BUTTON", BS_CHECKBOX | WS_TABSTOP, 201, 10, 50, 120, 24, "Manual");
  ClickOn(autobox);
  ClickOn(manual);
  Pump();
  EXPECT_EQ(WsSendMessage(autobox, BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(WsSendMessage(manual, BM_GETCHECK), BST_UNCHECKED);  // the parent decides
  EXPECT_EQ(Notifications(top, 200), std::vector<uint16_t>{BN_CLICKED});
  EXPECT_EQ(Notifications(top, 201), std::vector<uint16_t>{BN_CLICKED});
  // Space on the focused box; a press released outside is no click.
  WsSetFocus(autobox);
  Key(VK_SPACE);
  Pump();
  // Space has toggled the box a second time, from checked back to unchecked.
  EXPECT_EQ(WsSendMessage(autobox, BM_GETCHECK), BST_UNCHECKED);
  Rect r = WsGetWindowRect(autobox);
  WsInjectMouse(WM_LBUTTONDOWN, r.left + 5, r.top + 5);
  // The release lands 50 pixels beyond the right edge, so the press is given up: the count below
  // stays at 2, from the first click and the Space key.
  WsInjectMouse(WM_MOUSEMOVE, r.right + 50, r.top + 5);
  WsInjectMouse(WM_LBUTTONUP, r.right + 50, r.top + 5);
  Pump();
  EXPECT_EQ(WsSendMessage(autobox, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(Notifications(top, 200).size(), 2u);
  // The pushed state can be set by the program (a highlighted button).
  WsSendMessage(manual, BM_SETSTATE, 1);
  // The state may hold other bits as well, so only the pushed one is tested.
  EXPECT_TRUE(WsSendMessage(manual, BM_GETSTATE) & BST_PUSHED);
}

TEST_F(Controls, FocusedButtonPassesTheKeysItDoesNotUseToItsParent) {
  Hwnd btn = Child(top, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 300, 10, 10, 100, 30, "Go");
  WsSetFocus(btn);
  Log().clear();
  Key(VK_ESCAPE);
  Key(VK_TAB);
  Key(VK_SPACE);
  Pump();
  std::vector<uint32_t> down;
  // The parent's log shows just the keys that the button handed on, in the order they were
  // pressed.
  for (const Logged& l : Got(top, WM_KEYDOWN)) down.push_back(uint32_t(l.wp));
  EXPECT_EQ(down, (std::vector<uint32_t>{VK_ESCAPE, VK_TAB}));  // Space stays with the button
  EXPECT_EQ(Got(top, WM_KEYUP).size(), 2u);
  EXPECT_EQ(Notifications(top, 300), std::vector<uint16_t>{BN_CLICKED});
  // Passing Tab to the parent does not move the focus by itself.
  EXPECT_EQ(WsGetFocus(), btn);
}

TEST_F(Controls, ListBoxSelectionKeysAndDoubleClick) {
  Hwnd lb = Child(top, "LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 3350, 10, 10, 200, 120);
  for (const char* s : {"Pear", "Apple", "Fig", "Kiwi", "Lime", "Plum", "Date", "Sloe"})
    WsSendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(s));
  EXPECT_EQ(WsSendMessage(lb, LB_GETCOUNT), 8);
  // Filling the list selects nothing.
  EXPECT_EQ(WsSendMessage(lb, LB_GETCURSEL), LB_ERR);
  int ih = int(WsSendMessage(lb, LB_GETITEMHEIGHT));
  Rect r = WsGetWindowRect(lb);
  // Half an item below the top of index 2, so the click hits the middle of "Fig" whatever the font
  // height. Client coordinates leave the border out.
  Point c = WsClientToScreen(lb, Point{20, ih * 2 + ih / 2});
  WsInjectClick(c.x, c.y);
  Pump();
  EXPECT_EQ(WsSendMessage(lb, LB_GETCURSEL), 2);
  EXPECT_EQ(WsListBoxText(lb, 2), "Fig");
  EXPECT_EQ(Notifications(top, 3350), (std::vector<uint16_t>{LBN_SETFOCUS, LBN_SELCHANGE}));
  // The second click at the same place and moment is a double click.
  Log().clear();
  WsInjectClick(c.x, c.y);
  Pump();
  // "Fig" is selected already, so no LBN_SELCHANGE comes with the double click.
  EXPECT_EQ(Notifications(top, 3350), (std::vector<uint16_t>{LBN_DBLCLK}));
  // Down goes from 2 to 3, then End to 7, the last of the eight items.
  Key(VK_DOWN);
  Key(VK_END);
  Pump();
  EXPECT_EQ(WsSendMessage(lb, LB_GETCURSEL), 7);
  EXPECT_GT(WsSendMessage(lb, LB_GETTOPINDEX), 0);  // scrolled to show it
  // The search starts after the current item, 7, so it wraps round and meets "Pear" at 0 before
  // "Plum" at 5.
  Type("p");
  Pump();
  EXPECT_EQ(WsSendMessage(lb, LB_GETCURSEL), 0);  // type-ahead wraps to "Pear"
  WsSendMessage(lb, LB_DELETESTRING, 0);
  // Deleting the selected item leaves no selection; it does not pass to the item that moves up.
  EXPECT_EQ(WsSendMessage(lb, LB_GETCURSEL), LB_ERR);
  (void)r;
}

TEST_F(Controls, ListBoxSortsAndAsksTheParentAboutKeys) {
  Hwnd lb = Child(top, "LISTBOX", LBS_SORT | LBS_WANTKEYBOARDINPUT, 9, 10, 10, 200, 100);
  for (const char* s : {"beta", "Alpha", "gamma"})
    WsSendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(s));
  EXPECT_EQ(WsListBoxText(lb, 0), "Alpha");
  EXPECT_EQ(WsListBoxText(lb, 2), "gamma");
  // An index past the last item gives an empty text.
  EXPECT_EQ(WsListBoxText(lb, 3), "");
  WsSetFocus(lb);
  Log().clear();
  Key(VK_RETURN);
  Pump();
  auto asked = Got(top, WM_VKEYTOITEM);
  ASSERT_EQ(asked.size(), 1u);
  // The key is in the low word of wp and the list box in lp, so one parent can serve several
  // lists.
  EXPECT_EQ(LoWord(asked[0].wp), VK_RETURN);
  EXPECT_EQ(Hwnd(asked[0].lp), lb);
}

// The owner paints its owner-drawn buttons; a script can click pictures too.
BrushId g_red = 0;
// A plain function cannot capture anything, so the brush reaches it through g_red. Messages it
// does not handle go on to RecProc, which keeps the log that Notifications reads.
intptr_t OwnerDraws(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_DRAWITEM) {
    auto* di = reinterpret_cast<DrawItem*>(lp);
    if (di->item_action == ODA_DRAWENTIRE) {
      CanvasSelectBrush(di->canvas, g_red);
      CanvasRoundRect(di->canvas, di->rc_item, 5, 5);
      FontId f = FontCreate("Courier New", 14, 0, 400);
      CanvasSetFont(di->canvas, f);
      CanvasSetBkMode(di->canvas, BK_TRANSPARENT);
      CanvasDrawText(di->canvas, "7", di->rc_item, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      FontDelete(f);  // deleted before the frame is painted: must still draw
    }
    return 1;
  }
  return WsTest::RecProc(w, msg, wp, lp);
}

TEST_F(Controls, OwnerDrawnButtonIsPaintedInItsColour) {
  g_red = BrushCreateSolid(Rgb(220, 0, 0));
  // The count is compared after the frame, since the paint code creates a font and deletes it
  // while the recorded text still needs it.
  int fonts_before = FontCount();
  WsSubclass(top, OwnerDraws);
  Hwnd b = Child(top, "BUTTON", BS_OWNERDRAW, 3600, 50, 50, 80, 80, "7");
  WsRender();
  Rect r = WsGetWindowRect(b);
  // The middle row avoids the rounded corners, and 10 pixels from the left lies between the
  // outline and the centred digit.
  EXPECT_EQ(WsDesktopPixel(r.left + 10, r.top + 40), Rgb(220, 0, 0));
  EXPECT_EQ(WsDesktopPixel(r.left, r.top + 40), Rgb(0, 0, 0));  // the pen outline
  EXPECT_EQ(FontCount(), fonts_before);  // deleted during the frame, freed after it
  ClickOn(b);
  Pump();
  EXPECT_EQ(Notifications(top, 3600), std::vector<uint16_t>{BN_CLICKED});
  // Only now is the brush free to go: each repaint of the button uses it.
  BrushDelete(g_red);
}

TEST_F(Controls, MultiLineReadOnlyEditScrolls) {
  Hwnd e = Child(top, "EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
                 500, 10, 10, 300, 200);
  std::string text;
  for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + "\r\n";
  WsSetWindowText(e, text);
  // Each of the 100 lines ends with a line break, so an empty last line follows.
  EXPECT_EQ(WsSendMessage(e, EM_GETLINECOUNT), 101);
  EXPECT_EQ(WsSendMessage(e, EM_GETFIRSTVISIBLELINE), 0);
  WsSendMessage(e, WM_VSCROLL, SB_PAGEDOWN, 0);
  int after_page = int(WsSendMessage(e, EM_GETFIRSTVISIBLELINE));
  EXPECT_GT(after_page, 3);
  // The bar's position is the number of the first visible line.
  EXPECT_EQ(WsGetScrollPos(e, SB_VERT), after_page);
  // The down arrow of the bar (in the frame) scrolls one line.
  Rect wr = WsGetWindowRect(e);
  // The horizontal bar takes the lowest 17 pixels; 5 more up and 5 in from the right edge hit the
  // down arrow.
  WsInjectClick(wr.right - 5, wr.bottom - 17 - 5);
  Pump();
  EXPECT_EQ(WsSendMessage(e, EM_GETFIRSTVISIBLELINE), after_page + 1);
  WsSetFocus(e);
  // Control has to be down for End to reach the end of the whole text, and is released so that it
  // does not affect later keys.
  WsInjectKey(VK_CONTROL, true);
  Key(VK_END);
  WsInjectKey(VK_CONTROL, false);
  Pump();
  EXPECT_GT(WsSendMessage(e, EM_GETFIRSTVISIBLELINE), 80);
  EXPECT_EQ(WsGetWindowText(e), text);
  WsRender();
}

TEST_F(Controls, ScrollBarControlTellsItsParent) {
  Hwnd sb = Child(top, "SCROLLBAR", SBS_VERT, 77, 300, 10, 17, 200);
  WsSetScrollRange(sb, SB_CTL, 0, 50, false);
  WsSetScrollPos(sb, SB_CTL, 10, false);
  EXPECT_EQ(WsSendMessage(sb, SBM_GETPOS), 10);
  // Returns the position before the call, 10; the new one, 99, is then held to the range's end,
  // 50.
  EXPECT_EQ(WsSetScrollPos(sb, SB_CTL, 99, false), 10);
  EXPECT_EQ(WsGetScrollPos(sb, SB_CTL), 50);  // clamped
  Log().clear();
  Rect r = WsGetWindowRect(sb);
  WsInjectClick(r.left + 8, r.top + 5);  // the up arrow
  Pump();
  auto got = Got(top, WM_VSCROLL);
  // One click gives two messages: the step itself, then the notice that scrolling has ended.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(LoWord(got[0].wp), SB_LINEUP);
  EXPECT_EQ(LoWord(got[1].wp), SB_ENDSCROLL);
  EXPECT_EQ(Hwnd(got[0].lp), sb);
}

TEST_F(Controls, StaticTellsTheParentItsColour) {
  static BrushId yellow = 0;
  // Static so that the lambda below can use it without a capture, and assigned separately because
  // an initialiser would run only once, while BrushDelete ends the brush on each run.
  yellow = BrushCreateSolid(Rgb(255, 255, 0));
  WsSubclass(top, [](Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (msg == WM_CTLCOLORSTATIC && WsGetDlgCtrlID(Hwnd(lp)) == 2000) {
      CanvasSetTextColor(reinterpret_cast<Canvas*>(wp), Rgb(0, 0, 255));
      // The returned brush fills the background; the text colour is set on the canvas passed in
      // wp.
      return intptr_t(yellow);
    }
    return WsTest::RecProc(w, msg, wp, lp);
  });
  Hwnd s = Child(top, "STATIC", SS_RIGHT, 2000, 20, 20, 200, 30, "12.50");
  // Its number, 2001, does not match the test above, so it shows the default colour for a
  // read-only edit.
  Hwnd ro = Child(top, "EDIT", ES_READONLY | ES_RIGHT, 2000 + 1, 20, 60, 200, 30);
  WsRender();
  Rect r = WsGetWindowRect(s);
  // The text is aligned to the right, so the top left corner shows pure background.
  EXPECT_EQ(WsDesktopPixel(r.left + 3, r.top + 3), Rgb(255, 255, 0));
  Rect e = WsGetWindowRect(ro);
  EXPECT_EQ(WsDesktopPixel(e.left + 4, e.top + 4), WsGetSysColor(COLOR_BTNFACE));
  BrushDelete(yellow);
}

}  // namespace
}  // namespace tl
