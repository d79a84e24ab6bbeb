// A headless desktop for window-system tests: a recording window class, a
// recording failure handler and a pump that drains the queue.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ws.h"

namespace tl {

struct Logged {
  Hwnd hwnd;
  uint32_t msg;
  uintptr_t wp;
  intptr_t lp;
};

class WsTest : public ::testing::Test {
 public:
  static std::vector<Logged>& Log() {
    static std::vector<Logged> log;
    return log;
  }
  static std::vector<std::string>& Failures() {
    static std::vector<std::string> f;
    return f;
  }
  // Records everything, then does the default.
  static intptr_t RecProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    bool noise = msg == WM_PAINT || msg == WM_ERASEBKGND ||
                 (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC);
    if (!noise) Log().push_back({w, msg, wp, lp});
    return WsDefWindowProc(w, msg, wp, lp);
  }

 protected:
  void SetUp() override {
    Log().clear();
    Failures().clear();
    std::string err;
    WsConfig cfg;
    cfg.backend = "headless";
    cfg.width = 800;
    cfg.height = 600;
    ASSERT_TRUE(WsInit(cfg, &err)) << err;
    WsSetFailHandler([](const std::string& m) { Failures().push_back(m); });
    ASSERT_TRUE(WsRegisterClass(WndClass{"Rec", CS_DBLCLKS, RecProc, Rgb(240, 240, 240), 2}));
  }
  void TearDown() override {
    WsShutdown();
    WsSetFailHandler(nullptr);
  }

  // Dispatches until the queue is empty (or a quit arrives); returns whether
  // a quit was seen.
  static bool Pump() {
    Msg m;
    for (int guard = 0; guard < 100000; guard++) {
      if (!WsPeekMessage(&m, true)) return false;
      if (m.message == WM_QUIT) return true;
      WsTranslateMessage(&m);
      WsDispatchMessage(&m);
    }
    ADD_FAILURE() << "the queue never emptied";
    return false;
  }
  // Runs until WM_QUIT (scripts end with one).
  static int RunToQuit() {
    Msg m;
    for (int guard = 0; guard < 100000; guard++) {
      if (!WsGetMessage(&m)) return int(m.wparam);
      WsTranslateMessage(&m);
      WsDispatchMessage(&m);
    }
    ADD_FAILURE() << "the program never quit";
    return -1;
  }
  static Hwnd Top(const char* title = "main", uint32_t style = WS_OVERLAPPED | WS_VISIBLE,
                  Hwnd owner = 0) {
    return WsCreateWindow(0, "Rec", title, style, 10, 10, 600, 400, owner, 0);
  }
  static Hwnd Child(Hwnd parent, const char* cls, uint32_t style, int id, int x = 10, int y = 10,
                    int w = 120, int h = 30, const char* text = "") {
    return WsCreateWindow(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, id);
  }
  static void ClickOn(Hwnd w) {
    Rect r = WsGetWindowRect(w);
    WsInjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  static void Key(uint32_t vk) {
    WsInjectKey(vk, true);
    WsInjectKey(vk, false);
  }
  static void Type(const std::string& s) {
    for (char c : s) WsInjectChar(uint8_t(c));
  }
  // Messages of one kind that reached w, in order.
  static std::vector<Logged> Got(Hwnd w, uint32_t msg) {
    std::vector<Logged> out;
    for (const Logged& l : Log())
      if (l.hwnd == w && l.msg == msg) out.push_back(l);
    return out;
  }
  static std::vector<uint16_t> Notifications(Hwnd parent, int id) {
    std::vector<uint16_t> out;
    for (const Logged& l : Got(parent, WM_COMMAND))
      if (LoWord(l.wp) == id) out.push_back(HiWord(l.wp));
    return out;
  }
};

}  // namespace tl
