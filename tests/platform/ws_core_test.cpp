// Window system core: window life, focus and activation, modality, the queue,
// subclassing, timers and key translation.
#include <algorithm>

#include "ws_fixture.h"

namespace tl {
namespace {

using Core = WsTest;

TEST_F(Core, CreateAndDestroyOrderAndStaleHandles) {
  Hwnd top = Top();
  ASSERT_NE(top, 0u);
  Hwnd a = Child(top, "Rec", 0, 7);
  Hwnd b = Child(a, "Rec", 0, 8);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(WsGetParent(b), a);
  EXPECT_EQ(WsGetTopLevel(b), top);
  EXPECT_EQ(WsGetDlgItem(top, 7), a);
  EXPECT_EQ(WsGetDlgItem(top, 8), 0u);  // only direct children
  EXPECT_EQ(WsFindControl(top, 8), b);
  EXPECT_EQ(WsGetDlgCtrlID(b), 8);

  Log().clear();
  ASSERT_TRUE(WsDestroyWindow(top));
  // WM_DESTROY goes parent first, WM_NCDESTROY children first.
  std::vector<std::pair<Hwnd, uint32_t>> seen;
  for (const Logged& l : Log())
    if (l.msg == WM_DESTROY || l.msg == WM_NCDESTROY) seen.push_back({l.hwnd, l.msg});
  std::vector<std::pair<Hwnd, uint32_t>> want = {{top, WM_DESTROY}, {a, WM_DESTROY},
                                                 {b, WM_DESTROY},   {b, WM_NCDESTROY},
                                                 {a, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(WsIsWindow(top) || WsIsWindow(a) || WsIsWindow(b));

  // A new window in a freed slot never answers to an old handle.
  Hwnd again = Top();
  EXPECT_NE(again, top);
  EXPECT_FALSE(WsIsWindow(top));
  EXPECT_FALSE(WsDestroyWindow(top));
}

TEST_F(Core, CreationFailures) {
  EXPECT_EQ(WsCreateWindow(0, "NoSuchClass", "", 0, 0, 0, 10, 10, 0, 0), 0u);
  EXPECT_EQ(WsCreateWindow(0, "Rec", "", WS_CHILD, 0, 0, 10, 10, 0, 1), 0u);  // no parent
  WsRegisterClass(WndClass{"Refuses", 0,
                           [](Hwnd w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                             if (m == WM_CREATE) return -1;
                             return WsDefWindowProc(w, m, wp, lp);
                           },
                           kNoColor, 0});
  EXPECT_EQ(WsCreateWindow(0, "Refuses", "", WS_VISIBLE, 0, 0, 10, 10, 0, 0), 0u);
  EXPECT_TRUE(WsTopLevelWindows().empty());
  EXPECT_FALSE(WsRegisterClass(WndClass{"rec", 0, nullptr, kNoColor, 0}));  // names ignore case
}

TEST_F(Core, FocusActivationAndEnabling) {
  Hwnd top = Top();
  EXPECT_EQ(WsGetActiveWindow(), top);
  Hwnd e1 = Child(top, "Rec", WS_TABSTOP, 1);
  Hwnd e2 = Child(top, "Rec", WS_TABSTOP, 2, 10, 50);
  Log().clear();
  WsSetFocus(e1);
  WsSetFocus(e2);
  EXPECT_EQ(WsGetFocus(), e2);
  ASSERT_EQ(Got(e1, WM_KILLFOCUS).size(), 1u);
  EXPECT_EQ(Got(e1, WM_KILLFOCUS)[0].wp, e2);
  ASSERT_EQ(Got(e2, WM_SETFOCUS).size(), 1u);
  EXPECT_EQ(Got(e2, WM_SETFOCUS)[0].wp, e1);

  // Disabling the focus window takes the focus away; a disabled one refuses it.
  WsEnableWindow(e2, false);
  EXPECT_EQ(WsGetFocus(), 0u);
  EXPECT_EQ(WsSetFocus(e2), 0u);
  EXPECT_EQ(WsGetFocus(), 0u);
  EXPECT_EQ(WsNextTabStop(top, e1, false), e1);  // e2 is disabled, so around to e1

  // Focus in another top-level window activates it.
  Hwnd other = WsCreateWindow(0, "Rec", "other", WS_POPUP | WS_VISIBLE, 300, 300, 100, 100, 0, 0);
  EXPECT_EQ(WsGetActiveWindow(), other);
  WsSetFocus(e1);
  EXPECT_EQ(WsGetActiveWindow(), top);
  EXPECT_EQ(WsTopLevelWindows().back(), top);  // raised
}

TEST_F(Core, FocusAskedForWhileHiddenIsTakenWhenShown) {
  Hwnd top = Top("hidden", WS_OVERLAPPED);
  Hwnd e1 = Child(top, "Rec", WS_TABSTOP, 1);
  Hwnd e2 = Child(top, "Rec", WS_TABSTOP, 2, 10, 50);
  EXPECT_EQ(WsSetFocus(e1), e1);
  EXPECT_EQ(WsSetFocus(e2), e2);  // the latest request counts
  EXPECT_EQ(WsGetFocus(), 0u);
  Log().clear();
  WsShowWindow(top, SW_SHOW);
  EXPECT_EQ(WsGetActiveWindow(), top);
  EXPECT_EQ(WsGetFocus(), e2);
  EXPECT_TRUE(Got(top, WM_SETFOCUS).empty());  // straight to the control
  EXPECT_TRUE(Got(e1, WM_SETFOCUS).empty());
  // Taken once: activated again later, the window keeps its own focus rules.
  Hwnd other = Top("other");
  EXPECT_EQ(WsGetActiveWindow(), other);
  WsSetActiveWindow(top);
  EXPECT_EQ(WsGetFocus(), top);

  // A request for a control that is destroyed (or disabled) before the show
  // leaves the focus to the window.
  Hwnd again = Top("again", WS_OVERLAPPED);
  Hwnd gone = Child(again, "Rec", WS_TABSTOP, 3);
  Hwnd off = Child(again, "Rec", WS_TABSTOP, 4);
  WsSetFocus(gone);
  WsDestroyWindow(gone);
  WsShowWindow(again, SW_SHOW);
  EXPECT_EQ(WsGetFocus(), again);
  WsShowWindow(again, SW_HIDE);
  WsSetFocus(off);
  WsEnableWindow(off, false);
  WsShowWindow(again, SW_SHOW);
  EXPECT_EQ(WsGetFocus(), again);
}

TEST_F(Core, DisabledOwnerRefusesInputWhileModalChildIsOpen) {
  Hwnd owner = Top();
  Hwnd btn = Child(owner, "BUTTON", BS_PUSHBUTTON, 5, 10, 10, 100, 30, "Go");
  Hwnd edit = Child(owner, "EDIT", 0, 6, 10, 60, 100, 24);
  WsSetFocus(edit);
  WsEnableWindow(owner, false);
  Hwnd modal = WsCreateWindow(0, "Rec", "modal", WS_POPUP | WS_CAPTION | WS_VISIBLE, 400, 300, 200,
                              100, owner, 0);
  EXPECT_EQ(WsGetActiveWindow(), modal);
  EXPECT_EQ(WsGetOwner(modal), owner);
  Log().clear();
  ClickOn(btn);
  Type("x");
  Pump();
  EXPECT_TRUE(Notifications(owner, 5).empty());
  EXPECT_EQ(WsGetWindowText(edit), "");
  EXPECT_EQ(WsGetActiveWindow(), modal);

  // Closing the child: the owner, enabled again, becomes active.
  WsEnableWindow(owner, true);
  WsDestroyWindow(modal);
  EXPECT_EQ(WsGetActiveWindow(), owner);
  ClickOn(btn);
  Pump();
  EXPECT_EQ(Notifications(owner, 5), std::vector<uint16_t>{BN_CLICKED});
}

TEST_F(Core, PostKeepsOrderSendIsImmediatePrivateMessagesPass) {
  Hwnd w = Top();
  Log().clear();
  WsPostMessage(w, WM_USER + 1, 1, 0);
  WsPostMessage(w, 0x88E0, 0x0203, 0);
  WsPostMessage(w, WM_USER + 2, 3, 0);
  EXPECT_EQ(WsSendMessage(w, WM_USER + 9, 0, 0), 0);
  ASSERT_EQ(Log().size(), 1u);  // only the sent one so far
  EXPECT_EQ(Log()[0].msg, WM_USER + 9u);

  Msg m;
  ASSERT_TRUE(WsPeekMessage(&m, false));  // looking does not take
  EXPECT_EQ(m.message, WM_USER + 1u);
  Pump();
  std::vector<uint32_t> order;
  for (const Logged& l : Log()) order.push_back(l.msg);
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER + 9, WM_USER + 1, 0x88E0, WM_USER + 2}));
  EXPECT_EQ(Got(w, 0x88E0)[0].wp, 0x0203u);

  // Messages for a window destroyed meanwhile are dropped.
  Hwnd gone = Top("gone");
  WsPostMessage(gone, WM_USER + 3);
  WsDestroyWindow(gone);
  EXPECT_FALSE(WsPeekMessage(&m, true));
  EXPECT_FALSE(WsPostMessage(gone, WM_USER));

  WsPostMessage(w, WM_USER + 4);
  WsPostQuitMessage(7);
  ASSERT_TRUE(WsGetMessage(&m));
  EXPECT_EQ(m.message, WM_USER + 4u);
  EXPECT_FALSE(WsGetMessage(&m));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wparam, 7u);
}

TEST_F(Core, GetMessageNeverHangsWithoutInput) {
  Top();
  Msg m;
  EXPECT_FALSE(WsGetMessage(&m));  // headless, no script: nothing can ever come
  EXPECT_EQ(m.message, WM_QUIT);
}

WndProc g_prev = nullptr;
intptr_t Upper(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_CHAR && wp >= 'a' && wp <= 'z') wp -= 32;  // changes what the edit sees
  if (msg == WM_CHAR && wp == '!') return 0;               // swallowed
  return WsCallWindowProc(g_prev, w, msg, wp, lp);
}

TEST_F(Core, SubclassingReplacesAndChainsTheProcedure) {
  Hwnd top = Top();
  Hwnd edit = Child(top, "EDIT", 0, 3, 10, 10, 200, 24);
  g_prev = WsSubclass(edit, Upper);
  ASSERT_NE(g_prev, nullptr);
  EXPECT_EQ(WsGetWindowLong(edit, GWLP_WNDPROC), intptr_t(reinterpret_cast<uintptr_t>(Upper)));
  WsSetFocus(edit);
  Type("ab!c");
  Pump();
  EXPECT_EQ(WsGetWindowText(edit), "ABC");
  // Putting the old one back restores the plain behaviour.
  WsSetWindowLong(edit, GWLP_WNDPROC, intptr_t(reinterpret_cast<uintptr_t>(g_prev)));
  Type("d");
  Pump();
  EXPECT_EQ(WsGetWindowText(edit), "ABCd");
}

uint64_t g_clock = 0;
int g_ticks = 0;

TEST_F(Core, TimersFollowTheInjectedClockAndCoalesce) {
  g_clock = 1000;
  WsSetClock([](void*) { return g_clock; }, nullptr);
  Hwnd w = Top();
  ASSERT_EQ(WsSetTimer(w, 42, 350, nullptr), 42u);
  Log().clear();
  g_clock += 349;
  Pump();
  EXPECT_TRUE(Got(w, WM_TIMER).empty());
  g_clock += 1;
  Pump();
  ASSERT_EQ(Got(w, WM_TIMER).size(), 1u);
  EXPECT_EQ(Got(w, WM_TIMER)[0].wp, 42u);

  // Three periods pass without dispatching: one WM_TIMER waits, not three.
  g_clock += 3 * 350;
  Msg m;
  int timers = 0;
  while (WsPeekMessage(&m, true)) timers += m.message == WM_TIMER;
  EXPECT_EQ(timers, 1);

  // A timer with a callback and no window.
  g_ticks = 0;
  uintptr_t id = WsSetTimer(0, 0, 10, [](Hwnd, uint32_t, uintptr_t, uint64_t) { g_ticks++; });
  ASSERT_NE(id, 0u);
  g_clock += 10;
  Pump();
  EXPECT_EQ(g_ticks, 1);
  EXPECT_TRUE(WsKillTimer(0, id));
  EXPECT_TRUE(WsKillTimer(w, 42));
  g_clock += 5000;
  Log().clear();
  Pump();
  EXPECT_EQ(g_ticks, 1);
  EXPECT_TRUE(Got(w, WM_TIMER).empty());
  WsSetClock(nullptr, nullptr);
}

TEST_F(Core, KeyDownsTranslateToCharacters) {
  Hwnd w = Top();
  WsSetFocus(w);
  struct Case {
    std::vector<uint32_t> mods;
    uint32_t vk;
    bool text_separate;
    int want;  // -1: no WM_CHAR
  };
  const Case cases[] = {
      {{}, 'A', false, 'a'},          {{VK_SHIFT}, 'A', false, 'A'},
      {{}, '7', false, '7'},          {{}, VK_RETURN, false, 13},
      {{VK_SHIFT}, VK_TAB, false, 9}, {{}, VK_ESCAPE, false, 27},
      {{}, VK_BACK, false, 8},        {{VK_CONTROL}, VK_OEM_6, false, 29},  // Ctrl+]
      {{VK_CONTROL}, 'C', false, 3},  {{}, VK_F1 + 3, false, -1},
      {{}, VK_DOWN, false, -1},       {{}, 'A', true, -1},  // text comes by itself
      {{}, VK_RETURN, true, 13},
  };
  for (const Case& c : cases) {
    Log().clear();
    for (uint32_t m : c.mods) WsInjectKey(m, true);
    WsInjectKey(c.vk, true, c.text_separate);
    WsInjectKey(c.vk, false, c.text_separate);
    for (uint32_t m : c.mods) WsInjectKey(m, false);
    Pump();
    auto chars = Got(w, WM_CHAR);
    if (c.want < 0) {
      EXPECT_TRUE(chars.empty()) << "vk " << c.vk;
    } else {
      ASSERT_EQ(chars.size(), 1u) << "vk " << c.vk;
      EXPECT_EQ(int(chars[0].wp), c.want) << "vk " << c.vk;
    }
  }
}

// A key that moves the focus sends what follows to the new focus.
Hwnd g_next = 0;
WndProc g_edit_proc = nullptr;
intptr_t TabMoves(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_KEYDOWN && wp == VK_TAB) {
    WsSetFocus(g_next);
    return 0;
  }
  return WsCallWindowProc(g_edit_proc, w, msg, wp, lp);
}

TEST_F(Core, InputIsRoutedWhenTakenNotWhenMade) {
  Hwnd top = Top();
  Hwnd e1 = Child(top, "EDIT", 0, 1, 10, 10, 200, 24);
  Hwnd e2 = Child(top, "EDIT", 0, 2, 10, 50, 200, 24);
  g_next = e2;
  g_edit_proc = WsSubclass(e1, TabMoves);
  WsSetFocus(e1);
  Type("ab");
  WsInjectKey(VK_TAB, true, true);
  WsInjectKey(VK_TAB, false, true);
  Type("cd");
  Pump();
  EXPECT_EQ(WsGetWindowText(e1), "ab");
  EXPECT_EQ(WsGetWindowText(e2), "cd");
}

TEST_F(Core, CloseBoxAndFrameGeometry) {
  Hwnd w = WsCreateWindow(0, "Rec", "Frame", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100,
                          100, 300, 200, 0, 0);
  Rect wr = WsGetWindowRect(w), cr = WsGetClientRect(w);
  Rect adj{0, 0, cr.right, cr.bottom};
  WsAdjustWindowRect(&adj, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0);
  EXPECT_EQ(adj.Width(), wr.Width());
  EXPECT_EQ(adj.Height(), wr.Height());
  Point origin = WsClientToScreen(w, Point{0, 0});
  EXPECT_EQ(WsWindowFromPoint(origin), w);
  // The close box sits at the right end of the caption.
  Log().clear();
  WsInjectClick(wr.right - 12, origin.y - 12);
  Pump();
  EXPECT_EQ(Got(w, WM_CLOSE).size(), 1u);
  EXPECT_FALSE(WsIsWindow(w));  // the default handling destroys it
}

}  // namespace
}  // namespace tl
