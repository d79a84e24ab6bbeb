// The window stack, modal windows and focus, the nested message loops,
// show states, placement with scroll bars, and control texts.
#include <string>

#include "ui/buttons.h"
#include "ui/font.h"
#include "ui/loop.h"
#include "ui_fixture.h"

namespace tl {
namespace uitest {
namespace {

using Stack = UiTest;

// Creates a visible window without a procedure of its own. WindowCreate also pushes it on the
// stack, with the value kPlainWindow, so tests need no push themselves.
Hwnd Plain(const char* title) {
  return WindowCreate(StrFromZ("Plain"), StrFromZ(title), WS_VISIBLE, 10, 10, 200, 150, nullptr);
}

TEST_F(Stack, PushMovesToTopPopReportsEmptyAndFullStackKeepsTop) {
  Hwnd a = Plain("a"), b = Plain("b"), c = Plain("c");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(WindowDepth(), 3);
  EXPECT_EQ(WindowCurrent(), c);
  EXPECT_EQ(WindowValue(a), kPlainWindow);

  WindowPush(a, 7);  // already there: moved up, not added
  EXPECT_EQ(WindowDepth(), 3);
  EXPECT_EQ(WindowCurrent(), a);
  EXPECT_EQ(WindowValue(a), 7);
  // Moving a up closes its gap: a, b, c becomes b, c, a, which puts b at the bottom, index 0.
  EXPECT_EQ(WindowAt(0), b);

  EXPECT_EQ(WindowPop(a), 0);
  EXPECT_EQ(WindowCurrent(), c);
  EXPECT_EQ(WindowValue(a), -1);
  EXPECT_EQ(WindowPop(a), 0);  // not in the stack any more: nothing
  EXPECT_EQ(WindowPop(c), 0);
  // Only the pop that empties the stack answers 1; the pops before it answered 0.
  EXPECT_EQ(WindowPop(b), 1);
  EXPECT_EQ(WindowCurrent(), 0u);

  std::vector<Hwnd> many;
  // One push more than there are slots. The last window is refused rather than replacing another,
  // so the top stays the one pushed just before it.
  for (int i = 0; i < kWindowStackSlots + 1; i++) {
    // Created below the WindowCreate layer, so that WindowPush alone decides what enters the
    // stack.
    many.push_back(WsCreateWindow(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, 0, 0));
    WindowPush(many.back(), int16_t(i));
  }
  EXPECT_EQ(WindowDepth(), kWindowStackSlots);
  EXPECT_EQ(WindowCurrent(), many[kWindowStackSlots - 1]);
  EXPECT_FALSE(WindowInStack(many.back()));
  EXPECT_EQ(WindowValue(many.back()), -1);
}

TEST_F(Stack, WindowDestroyedBehindTheStacksBackIsDropped) {
  Hwnd a = Plain("a"), b = Plain("b");
  // Disabled by hand, the state a modal window leaves its owner in. Once b is gone, a has to be
  // both current and usable again.
  WsEnableWindow(a, false);
  WsDestroyWindow(b);  // a default procedure never pops
  EXPECT_EQ(WindowCurrent(), a);
  EXPECT_TRUE(WsIsWindowEnabled(a));
  EXPECT_EQ(WindowDepth(), 1);
}

TEST_F(Stack, ModalChildDisablesOwnerAndClosingReturnsFocusBelow) {
  // The dispatcher's answer decides a close request: 1 lets the window go, 0 keeps it.
  Answer() = [](Hwnd, uint16_t e) -> uint16_t { return EventOf(e) == kEvCloseRequest ? 1 : 0; };
  Hwnd main = ScreenWindow("main");
  ASSERT_TRUE(main);
  // Focus arrived before WindowCreate pushed it: the window pushed itself.
  ASSERT_EQ(Of(kEvFirstFocus).size(), 1u);
  EXPECT_EQ(Of(kEvFirstFocus)[0].source, main);
  EXPECT_EQ(WindowDepth(), 1);

  Hwnd child = ScreenWindow("child", WS_VISIBLE | kWsModal);
  ASSERT_TRUE(child);
  EXPECT_FALSE(WsIsWindowEnabled(main));
  EXPECT_EQ(WsGetOwner(child), main);
  EXPECT_EQ(WindowCurrent(), child);
  EXPECT_EQ(WsGetFocus(), child);

  // Drops the events of creation, so Codes() below holds just what closing the child causes.
  Events().clear();
  Key(VK_ESCAPE);  // Esc on the window is a close request
  // False means the queue ran empty without a quit: main is still in the stack.
  EXPECT_FALSE(Drain());
  EXPECT_FALSE(WsIsWindow(child));
  // The child's request comes first, then main regains the focus. That is a plain kEvFocusIn,
  // since main had its kEvFirstFocus when it was created.
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{kEvCloseRequest, kEvFocusIn}));
  EXPECT_EQ(Events()[1].source, main);
  EXPECT_TRUE(WsIsWindowEnabled(main));
  EXPECT_EQ(WindowCurrent(), main);
  EXPECT_EQ(WsGetFocus(), main);

  // Closing the only window posts the quit message.
  WsPostMessage(main, WM_CLOSE);
  EXPECT_TRUE(Drain());
  EXPECT_EQ(WindowCurrent(), 0u);
}

TEST_F(Stack, CloseRequestRefusedKeepsTheWindow) {
  Hwnd main = ScreenWindow("main");
  // Sent, not posted: the answer has been acted on when the call returns, so no Drain is needed.
  WsSendMessage(main, WM_CLOSE);  // the dispatcher answers 0
  EXPECT_TRUE(WsIsWindow(main));
  EXPECT_EQ(Of(kEvCloseRequest).size(), 1u);
}

TEST_F(Stack, CreationFailureLeavesNothingDisabled) {
  Hwnd main = ScreenWindow("main");
  // An empty class name cannot be registered.
  EXPECT_EQ(WindowCreate(StrFromZ(""), StrFromZ("x"), kWsModal, 0, 0, 10, 10, nullptr), 0u);
  // A modal window disables the one below it. When creation fails there is no child whose closing
  // would enable main again, so it must be left enabled.
  EXPECT_TRUE(WsIsWindowEnabled(main));
  EXPECT_EQ(WindowCurrent(), main);
}

// ---- Loops --------------------------------------------------------------------

using Loops = UiTest;

TEST_F(Loops, NestedModalLoopsEndWhenTheirWindowLeavesTheTop) {
  // Static, so the lambda can use both without capturing them. A static is initialised once per
  // process, hence the assignment below for repeated runs.
  static int inner_result = -1;
  static Hwnd child = 0;
  inner_result = -1;
  Answer() = [](Hwnd source, uint16_t e) -> uint16_t {
    if (e == EventMake(44, 0)) {  // the item button: open a modal child and run it
      child = ScreenWindow("child", WS_VISIBLE | kWsModal);
      // Queued before RunWindow, which does not return until its loop ends; the child has the
      // focus and takes the key.
      Key(VK_ESCAPE);  // closes the child: its loop ends, the main loop goes on
      // Gives 0: the child has left the top, but main is still in the stack and no quit was
      // posted.
      inner_result = RunWindow(child);
      // Only queued here. The outer loop handles it after this answer has returned, when main has
      // the focus again.
      Key(VK_ESCAPE);  // closes the main window: the stack is empty, quit
      return 0;
    }
    (void)source;
    return EventOf(e) == kEvCloseRequest ? 1 : 0;
  };
  Hwnd main = ScreenWindow("main");
  Hwnd button =
      WsCreateWindow(0, "BUTTON", "item", WS_CHILD | WS_VISIBLE, 10, 10, 80, 40, main, 3650);
  // The click waits in the queue until RunWindow dispatches it, so the nested loop starts from
  // inside the outer one.
  ClickOn(button);
  EXPECT_EQ(RunWindow(main), 1);
  EXPECT_EQ(inner_result, 0);
  EXPECT_FALSE(WsIsWindow(child));
  EXPECT_FALSE(WsIsWindow(main));
  // Focus events are left out; what counts is the order of the button and the two close requests,
  // child before main.
  std::vector<uint16_t> got;
  for (uint16_t c : Codes())
    if (c != kEvFirstFocus && c != kEvFocusIn) got.push_back(c);
  EXPECT_EQ(got, (std::vector<uint16_t>{EventMake(44, 0), kEvCloseRequest, kEvCloseRequest}));
}

TEST_F(Loops, QuitInAnInnerLoopEndsEveryLoop) {
  static int inner_result = -1;
  inner_result = -1;
  Answer() = [](Hwnd, uint16_t e) -> uint16_t {
    if (e == EventMake(44, 0)) {
      Hwnd child = ScreenWindow("child", WS_VISIBLE | kWsModal);
      // Posted before the inner loop starts, so that loop is the first to meet it. It must end
      // there and still reach the outer loop, which is why both results are 1.
      WsPostQuitMessage(5);
      inner_result = RunWindow(child);
    }
    return 0;
  };
  Hwnd main = ScreenWindow("main");
  Hwnd button =
      WsCreateWindow(0, "BUTTON", "item", WS_CHILD | WS_VISIBLE, 10, 10, 80, 40, main, 3650);
  ClickOn(button);
  EXPECT_EQ(RunWindow(main), 1);
  EXPECT_EQ(inner_result, 1);
  EXPECT_TRUE(WsIsWindow(main));  // quit ends loops, it closes nothing
  Msg m;
  // WsGetMessage answers false for a quit message, and wparam carries the exit code given to
  // WsPostQuitMessage, here 5.
  ASSERT_FALSE(WsGetMessage(&m));  // and it is still there for the outermost loop
  EXPECT_EQ(m.wparam, 5u);
}

TEST_F(Loops, RunWindowNeverHangsWithoutInput) {
  Hwnd main = ScreenWindow("main");
  EXPECT_EQ(RunWindow(main), 1);  // headless, no script: no input can arrive
  EXPECT_TRUE(WsIsWindow(main));
}

TEST_F(Loops, FieldFocusedBeforeRunWindowKeepsTheFocus) {
  Hwnd main = ScreenWindow("main", 0);  // not shown yet
  Hwnd field = TextBoxCreate(main, 10, 10, 100, 24, 2000, 0);
  // Subclassed, the field reports its focus to the dispatcher, which the event check at the end
  // relies on.
  ASSERT_EQ(SubclassControl(field, kSubclassField), 0);
  WsSetFocus(field);
  // Removes what WsSetFocus caused, so the single kEvFocusIn expected below comes from RunWindow
  // itself.
  Events().clear();
  EXPECT_EQ(RunWindow(main), 1);
  EXPECT_TRUE(WsIsWindowVisible(main));
  EXPECT_EQ(WsGetFocus(), field);
  ASSERT_EQ(Codes(), (std::vector<uint16_t>{kEvFocusIn}));
  EXPECT_EQ(Events()[0].source, field);
}

TEST_F(Loops, RunWindowEndReturnsWithTheWindowOpen) {
  Answer() = [](Hwnd source, uint16_t e) -> uint16_t {
    // The event comes from a control or its window; WsGetTopLevel gives the window whose loop has
    // to end.
    if (e == EventMake(44, 0)) RunWindowEnd(WsGetTopLevel(source));
    return 0;
  };
  Hwnd main = ScreenWindow("main");
  Hwnd button =
      WsCreateWindow(0, "BUTTON", "item", WS_CHILD | WS_VISIBLE, 10, 10, 80, 40, main, 3650);
  ClickOn(button);
  // The result is 0, as when a window leaves the top, so a caller must look at the stack to tell
  // the two apart.
  EXPECT_EQ(RunWindow(main), 0);
  EXPECT_EQ(WindowCurrent(), main);
}

TEST_F(Loops, MessagePumpDispatchesWaitingMessagesOnly) {
  Hwnd main = ScreenWindow("main");
  // The posted number travels in the event code: the low byte is the kind, kEvFieldMessage, and
  // the 9 is put beside it by EventMake.
  WsPostMessage(main, kMsgFieldEvent, 9);
  EXPECT_EQ(MessagePump(), 0);
  ASSERT_EQ(Of(kEvFieldMessage).size(), 1u);
  EXPECT_EQ(Of(kEvFieldMessage)[0].code, EventMake(kEvFieldMessage, 9));
  EXPECT_EQ(MessagePump(), 0);  // nothing waiting: back at once
  // Destroying the last window leaves a quit in the queue, which turns the pump's answer from 0 to
  // 1.
  WsDestroyWindow(main);
  EXPECT_EQ(MessagePump(), 1);  // the quit, and no window left
}

// ---- Show state, placement, scrolling -------------------------------------------

using Placement = UiTest;

TEST_F(Placement, ShowStatesMaximiseUnlessTheScreenSizeIsFixed) {
  EXPECT_EQ(WindowShow(-1), BADINPUTDATA);  // no window
  Hwnd w = WindowCreate(StrFromZ("Plain"), StrFromZ("w"), 0, 10, 10, 300, 200, nullptr);
  EXPECT_FALSE(WsIsWindowVisible(w));
  // 4 is kept as the show state, and the -1 that follows brings the window up maximised, 1024
  // wide.
  EXPECT_EQ(WindowShow(4), 0);
  EXPECT_EQ(WindowShowState(), 4);
  EXPECT_EQ(WindowShow(-1), 0);
  EXPECT_TRUE(WsIsWindowVisible(w));
  EXPECT_EQ(WsGetWindowRect(w).Width(), 1024);
  EXPECT_EQ(WindowShow(2), 0);  // normal again
  EXPECT_EQ(WsGetWindowRect(w).Width(), 300);
  EXPECT_EQ(WindowShowState(), 4);  // 2 shows, it stores nothing

  ScreenSetFixedSize(800, 600);
  // The kept state is still 4, yet the window stays 300 wide: a fixed screen size rules out
  // maximising.
  EXPECT_EQ(WindowShow(-1), 0);
  EXPECT_EQ(WsGetWindowRect(w).Width(), 300);
  EXPECT_EQ(WindowShow(1), 0);
  // Asking for 1 under a fixed size stores 0.
  EXPECT_EQ(WindowShowState(), 0);
}

TEST_F(Placement, CentreKeepInsideAndScrollBarsForOversizedWindows) {
  Hwnd w = ScreenWindow("w", WS_VISIBLE, 400, 300);
  // Position 0, 0 centres and size -1, -1 keeps the present size: left is 312 and top is 234.
  ASSERT_EQ(WindowPlace(0, 0, -1, -1), 0);
  Rect r = WsGetWindowRect(w);
  EXPECT_EQ(r.left, (1024 - 400) / 2);
  EXPECT_EQ(r.top, (768 - 300) / 2);

  WsMoveWindow(w, 900, -40, 400, 300);
  // Here -1 as the left keeps the present place, corrected to lie on the screen. From 900 the
  // right edge would be at 1300, so left becomes 624; the top goes from -40 to 0.
  ASSERT_EQ(WindowPlace(-1, 0, -1, -1), 0);
  r = WsGetWindowRect(w);
  EXPECT_EQ(r.left, 1024 - 400);
  EXPECT_EQ(r.top, 0);

  WsMoveWindow(w, 20, 30, 400, 300);
  ASSERT_EQ(WindowPlace(20, 30, 410, 300), 0);  // given position and size
  EXPECT_EQ(WsGetWindowRect(w).left, 20);
  EXPECT_EQ(WsGetWindowRect(w).Width(), 410);
  EXPECT_FALSE(WsGetWindowLong(w, GWL_STYLE) & WS_HSCROLL);

  // 176 pixels too wide: fitted to the screen, with a bar over the excess.
  ASSERT_EQ(WindowPlace(5, 6, 1200, 300), 0);
  r = WsGetWindowRect(w);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.Width(), 1024);
  // Start values outside the expected range, so a call that fills in nothing is noticed.
  int lo = -1, hi = -1;
  ASSERT_TRUE(WsGetWindowLong(w, GWL_STYLE) & WS_HSCROLL);
  WsGetScrollRange(w, SB_HORZ, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 176);
  // The directions are judged apart: a height of 300 fits, so only the horizontal bar appears.
  EXPECT_FALSE(WsGetWindowLong(w, GWL_STYLE) & WS_VSCROLL);

  // An excess of no more than one cell is not worth a bar.
  ASSERT_EQ(WindowPlace(5, 6, 1024 + CellSize().width, 300), 0);
  EXPECT_EQ(WsGetWindowRect(w).Width(), 1024 + CellSize().width);
}

TEST_F(Placement, ScrollMessagesMoveTheContentsWithinTheRange) {
  Hwnd w = ScreenWindow("w", WS_VISIBLE, 400, 300);
  Hwnd child = WsCreateWindow(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 100, 10, 50, 20, w, 1);
  // 1200 on a screen of 1024 gives the scroll range 0 to 176 that the steps below run into.
  ASSERT_EQ(WindowPlace(0, 0, 1200, 300), 0);
  int cw = CellSize().width;
  struct Step {
    uint16_t code;
    int track;
    int pos;
  };
  // The steps build on each other, each starting where the last one stopped. A line moves 2 pixels
  // and a page one cell width, and the result is held within 0 to 176: a line down at 176 stays
  // there, and tracking to 900 ends at 176.
  const Step steps[] = {
      {SB_LINEDOWN, 0, 2},       {SB_PAGEDOWN, 0, 2 + cw}, {SB_BOTTOM, 0, 176},
      {SB_LINEDOWN, 0, 176},     {SB_THUMBTRACK, 50, 50},  {SB_PAGEUP, 0, 50 - cw},
      {SB_THUMBTRACK, 900, 176}, {SB_TOP, 0, 0},           {SB_LINEUP, 0, 0}};
  for (const Step& s : steps) {
    WsSendMessage(w, WM_HSCROLL, MakeWParam(s.code, uint16_t(s.track)), 0);
    EXPECT_EQ(WsGetScrollPos(w, SB_HORZ), s.pos) << "code " << s.code;
    Rect cr = WsGetWindowRect(child);
    // The contents move against the bar. The child was made at x 100, so at position 50 it lies at
    // 50, and at 176 it lies at -76, left of the client area.
    EXPECT_EQ(cr.left - WsClientToScreen(w, Point{0, 0}).x, 100 - s.pos) << "code " << s.code;
  }
}

TEST_F(Placement, FrameSizesAndTheFixedScreen) {
  PixelSize normal = FrameSize(400, 300, 0), popup = FrameSize(400, 300, 5);
  EXPECT_GT(normal.width, 400);
  EXPECT_GT(normal.height, 300);
  EXPECT_EQ(popup.height, normal.height);  // both carry a caption
  EXPECT_EQ(ScreenSize(0).width, 1024);
  ScreenSetFixedSize(800, 600);
  EXPECT_TRUE(ScreenHasFixedSize());
  EXPECT_EQ(ScreenSize(0).width, 800);
  PixelSize cell = CellSize();
  PixelSize fixed = FrameSize(400, 300, 0);
  // With a fixed screen the frame comes from the cell size: one cell more in width, and one cell
  // plus the dialog frame more in height.
  EXPECT_EQ(fixed.width, 400 + cell.width);
  EXPECT_EQ(fixed.height, 300 + cell.height + WsGetSystemMetrics(SM_CYDLGFRAME));
  ScreenSetFixedSize(0, 0);
  EXPECT_FALSE(ScreenHasFixedSize());
  Hwnd w = ScreenWindow("w", WS_VISIBLE, 400, 300);
  // Given a window, ScreenSize measures its client area instead of the screen.
  EXPECT_EQ(ScreenSize(w).width, WsGetClientRect(w).Width());
}

// ---- Texts ---------------------------------------------------------------------

using Texts = UiTest;

TEST_F(Texts, LongestTextRoundTripsThroughAMultiLineBox) {
  Hwnd w = ScreenWindow("w");
  Hwnd box = TextBoxCreate(w, 10, 10, 300, 200, 77, kTextMultiLine);
  ASSERT_TRUE(box);
  std::string text(kStrMax, 'x');
  // A changing letter at each hundredth place, 'A' at 0, 'B' at 100, 'L' at 1100, so that a lost
  // or shifted piece shows in the comparison.
  for (size_t i = 0; i < text.size(); i += 100) text[i] = char('A' + (i / 100) % 26);
  text[1000] = '\r';
  text[1001] = '\n';
  ASSERT_EQ(WindowTextSet(box, S(text)), 0);
  // Texts fetched from a window take room in the string area. They are released back to this mark,
  // since TearDown fails the test if the mark has moved.
  uint16_t m = StrMark();
  DynString all = WindowTextGet(box, kStrMax);
  ASSERT_FALSE(StrIsError(all));
  EXPECT_EQ(all.length, kStrMax);
  // Compared inside EXPECT_TRUE, so a failure does not print both long texts.
  EXPECT_TRUE(StrView(all) == text);
  // -1 asks for the default length: the text is cut to its first 383 characters, without an error.
  DynString dflt = WindowTextGet(box, -1);
  EXPECT_EQ(dflt.length, 383);
  EXPECT_EQ(StrView(dflt), text.substr(0, 383));
  StrRelease(m);
  // The user may type up to the same length.
  EXPECT_EQ(WsSendMessage(box, EM_GETLIMITTEXT), intptr_t(kStrMax));
  // Without a window the two calls differ: setting reports an error, while getting yields an empty
  // text.
  EXPECT_EQ(WindowTextSet(0, S("x")), WindowsControlError);
  m = StrMark();
  EXPECT_EQ(WindowTextGet(0, -1).length, 0);
  StrRelease(m);
}

}  // namespace
}  // namespace uitest
}  // namespace tl
