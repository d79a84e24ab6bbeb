// Input scripts and message boxes driving a small shop-like window: modal
// loops (Get-based and Peek-based), boxes answered ahead or while open, pop-up
// menus, timers through "wait", screenshots, and the clear failures.
#include <filesystem>
#include <fstream>

#include "ws_fixture.h"

namespace tl {
namespace {

std::vector<std::string> g_events;
int g_ticks = 0;

void SetText(Hwnd top, int id, const std::string& t) { WsSetWindowText(WsGetDlgItem(top, id), t); }

// A modal window with a Close button (1) and an edit (2002).
Hwnd OpenModal(Hwnd owner) {
  WsEnableWindow(owner, false);
  Hwnd m = WsCreateWindow(0, "Rec", "Modal", WS_POPUP | WS_CAPTION | WS_VISIBLE, 200, 150, 300, 150,
                          owner, 0);
  WsCreateWindow(0, "BUTTON", "Close", WS_CHILD | WS_VISIBLE, 10, 80, 80, 30, m, 1);
  Hwnd e = WsCreateWindow(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, m, 2002);
  WsSetFocus(e);
  return m;
}

bool g_modal_done = false;
std::string g_modal_text;

intptr_t ModalParentProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp);

intptr_t ShopProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_COMMAND && HiWord(wp) == BN_CLICKED) {
    switch (LoWord(wp)) {
      case 3005: {
        g_events.push_back("box");
        int r = WsMessageBox(w, "Save the ticket?", "Shop", MB_YESNO | MB_ICONQUESTION);
        SetText(w, 2001, r == IDYES ? "yes" : r == IDNO ? "no" : "other");
        return 0;
      }
      case 3006:
      case 3008: {
        Hwnd m = OpenModal(w);
        WsSubclass(m, ModalParentProc);
        g_modal_done = false;
        if (LoWord(wp) == 3006) {
          WsModalLoop(&g_modal_done);
        } else {
          // The polling loop of the layer above: pump what waits, then look.
          bool quit = false;
          while (!g_modal_done && !quit) {
            Msg msg2;
            while (WsPeekMessage(&msg2, true)) {
              if (msg2.message == WM_QUIT) {
                quit = true;
                break;
              }
              WsTranslateMessage(&msg2);
              WsDispatchMessage(&msg2);
            }
          }
        }
        g_events.push_back("modal-end");
        WsEnableWindow(w, true);
        WsSetFocus(w);
        SetText(w, 2001, "back:" + g_modal_text);
        return 0;
      }
      case 3007: {
        Rect r = WsGetWindowRect(WsGetDlgItem(w, 3007));
        int id = WsTrackPopupMenu(w, {"One", "Two", "Three"}, 1700, r.left, r.top, TPM_BOTTOMALIGN);
        SetText(w, 2001, std::to_string(id));
        return 0;
      }
    }
  }
  if (msg == WM_TIMER) SetText(w, 2003, std::to_string(++g_ticks));
  if (msg == WM_DESTROY) WsPostQuitMessage(0);
  return WsDefWindowProc(w, msg, wp, lp);
}

intptr_t ModalParentProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_COMMAND && LoWord(wp) == 1 && HiWord(wp) == BN_CLICKED) {
    g_modal_text = WsGetWindowText(WsGetDlgItem(w, 2002));
    g_modal_done = true;
    WsDestroyWindow(w);
    return 0;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

class Script : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    g_events.clear();
    g_ticks = 0;
    g_modal_text.clear();
    ASSERT_TRUE(WsRegisterClass(WndClass{"Shop", 0, ShopProc, Rgb(240, 240, 240), 0}));
    shop = WsCreateWindow(0, "Shop", "Shop", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, 0, 0);
    Child(shop, "EDIT", WS_TABSTOP, 2001, 10, 10, 200, 24);
    Child(shop, "STATIC", 0, 2003, 220, 10, 100, 24);
    int x = 10;
    for (int id : {3005, 3006, 3007, 3008}) {
      Child(shop, "BUTTON", WS_TABSTOP, id, x, 500, 80, 40, "btn");
      x += 90;
    }
    WsSetTimer(shop, 1, 350, nullptr);
    dir = std::filesystem::temp_directory_path() /
          ("ws_script_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    WsTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // Loads and runs a script to its end; the quit code.
  int Run(const std::string& script) {
    std::string err;
    EXPECT_TRUE(WsScriptLoad(script, &err)) << err;
    return RunToQuit();
  }
  Hwnd shop = 0;
  std::filesystem::path dir;
};

TEST_F(Script, DrivesFieldsBoxesModalLoopsMenusTimersAndShots) {
  std::string png = (dir / "shop.png").string();
  int code =
      Run("# a cashier's morning\n"
          "click 2001\n"
          "type 12.50\n"
          "expect 2001 12.50\n"
          "expect-part 2001 2.5\n"
          "key Backspace\n"
          "expect 2001 12.5\n"
          "answer yes\n"  // queued ahead of the box
          "click 3005\n"
          "expect 2001 yes\n"
          "click 3005\n"
          "shot " +
          png +
          "\n"           // the box is on the screen
          "answer no\n"  // answered while it is open
          "expect 2001 no\n"
          "click 3006\n"
          "type abc\n"
          "click 1\n"
          "expect 2001 back:abc\n"
          "click 3007\n"
          "click 1702\n"
          "expect 2001 1702\n"
          "wait 349\n"
          "expect 2003 \"\"\n"
          "wait 1\n"
          "expect 2003 1\n");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Failures().empty()) << Failures()[0];
  EXPECT_FALSE(WsScriptFailed());
  std::ifstream f(png, std::ios::binary);
  char sig[8] = {};
  ASSERT_TRUE(f.read(sig, 8));
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

TEST_F(Script, PollingModalLoopSeesEachCommandBeforeTheNext) {
  int code =
      Run("click 3008\n"
          "type xy\n"
          "click 1\n"
          "click 3005\n"
          "answer no\n"
          "expect 2001 no\n");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Failures().empty()) << Failures()[0];
  // The modal loop ended before the next click reached the main window.
  EXPECT_EQ(g_events, (std::vector<std::string>{"modal-end", "box"}));
}

TEST_F(Script, FailuresStopTheScriptClearly) {
  struct Case {
    const char* script;
    const char* message_part;
  };
  const Case cases[] = {
      {"click 2001\ntype abc\nexpect 2001 abd\nclick 3005\n",
       "line 3: expect 2001: wanted \"abd\", found \"abc\""},
      {"click 3005\nclick 2001\n", "is open but the script gives no answer"},
      {"click 2001\ntype abc\nexpect-part 2001 bd\n", "line 3: expect 2001: wanted \"bd\""},
      {"click 3005\n", "has no answer (the input script has ended)"},
      {"click 3005\nwait 10\n", "ended without an answer"},
      {"click 3005\nanswer retry\n", "has no such button"},
      {"click 4242\n", "line 1: click 4242: no control with that identifier"},
      {"expect 9999 x\n", "no control with that identifier"},
      {"click 3005\nexpect 2001 yes\n",
       "line 2: expect 2001: message box \"Shop: Save the ticket?\" is open but the script "
       "gives no answer"},
      {"answer ok\nclick 3005\n", "does not fit message box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Failures().clear();
    g_events.clear();
    EXPECT_EQ(Run(c.script), 3);
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_NE(Failures()[0].find(c.message_part), std::string::npos) << Failures()[0];
    EXPECT_TRUE(WsScriptFailed());
    EXPECT_EQ(WsScriptError(), Failures()[0]);
    // Nothing after the failure ran, and the program was not left in a box.
    EXPECT_LE(g_events.size(), 1u);
    EXPECT_EQ(WsOpenMessageBox(), 0u);
    EXPECT_TRUE(WsIsWindowEnabled(shop));
  }
}

TEST_F(Script, UnusedAnswersAndClicksOnDisabledControlsFailWithTheirLine) {
  // The window system would drop the click: the script must not pass.
  Child(shop, "BUTTON", WS_TABSTOP | WS_DISABLED, 3009, 400, 500, 80, 40, "off");
  EXPECT_EQ(Run("click 2001\nclick 3009\n"), 3);
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0], "line 2: click 3009: the control is disabled");

  // An answer queued for a box that never came.
  Failures().clear();
  EXPECT_EQ(Run("click 2001\nanswer yes\ntype a\n"), 0);
  EXPECT_TRUE(Failures().empty());
  EXPECT_FALSE(WsScriptFinish());
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0], "line 2: answer yes was never used: no message box asked for it");
  Failures().clear();
  EXPECT_EQ(Run("answer no\nclick 3005\nexpect 2001 no\n"), 0);  // taken: a pass
  EXPECT_TRUE(WsScriptFinish());
  EXPECT_TRUE(Failures().empty());

  // Long texts are cut, so that both sides of a failed expectation show.
  Failures().clear();
  EXPECT_EQ(Run("click 2001\ntype " + std::string(500, 'x') + "\nexpect 2001 " +
                std::string(400, 'y') + "\n"),
            3);
  ASSERT_EQ(Failures().size(), 1u);
  const std::string& m = Failures()[0];
  EXPECT_LE(m.size(), 300u) << m;
  EXPECT_EQ(m.rfind("line 3: expect 2001: wanted \"yyy", 0), 0u) << m;
  EXPECT_NE(m.find("...\", found \""), std::string::npos) << m;
  EXPECT_NE(m.find("xxxxxxxxxx..."), std::string::npos) << m;
  EXPECT_EQ(WsScriptError(), m);
}

TEST_F(Script, LinesLeftWhenTheWindowsCloseAreAFailure) {
  // The shop is closed after the second line: the lines after it never run.
  std::string err;
  ASSERT_TRUE(WsScriptLoad("click 2001\ntype a\n# a comment\nexpect 2001 a\nclick 3005\n", &err));
  Msg m;
  // A peek hands over one script command per empty queue, so an empty peek
  // does not mean the script is done: keep polling until the text arrives.
  for (int i = 0; i < 100 && WsScriptActive(); ++i) {
    if (!WsPeekMessage(&m, true)) continue;
    WsTranslateMessage(&m);
    WsDispatchMessage(&m);
    if (WsGetWindowText(WsGetDlgItem(shop, 2001)) == "a") break;
  }
  WsDestroyWindow(shop);
  EXPECT_TRUE(Failures().empty());
  EXPECT_FALSE(WsScriptFinish());
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0],
            "the windows were closed before the script ended: 2 lines not run (next: line 4)");
  EXPECT_TRUE(WsScriptFailed());
  EXPECT_FALSE(WsScriptFinish());  // reported once
  EXPECT_EQ(Failures().size(), 1u);

  // Shutting down is the same check, so no program has to make its own.
  WsShutdown();
  WsConfig cfg;
  cfg.backend = "headless";
  ASSERT_TRUE(WsInit(cfg, &err)) << err;
  Failures().clear();
  ASSERT_TRUE(WsScriptLoad("key esc\n", &err));
  WsShutdown();
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_NE(Failures()[0].find("1 line not run (next: line 1)"), std::string::npos);
  ASSERT_TRUE(WsInit(cfg, &err)) << err;
  // A script run to its end, or none at all, finishes cleanly.
  EXPECT_TRUE(WsScriptFinish());
  ASSERT_TRUE(WsScriptLoad("# only a comment\n", &err));
  EXPECT_TRUE(WsScriptFinish());
}

TEST_F(Script, BoxWithoutAnyInputFailsAtOnce) {
  int r = WsMessageBox(shop, "Delete?", "Shop", MB_YESNOCANCEL | MB_ICONWARNING);
  EXPECT_EQ(r, IDCANCEL);  // the cancelling answer
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_NE(Failures()[0].find("\"Shop: Delete?\" has no answer (no input script)"),
            std::string::npos);
  // A queued answer needs no script.
  WsSetFailHandler(nullptr);
  WsShutdown();
  WsConfig cfg;
  cfg.backend = "headless";
  ASSERT_TRUE(WsInit(cfg, nullptr));
  WsQueueAnswer(IDRETRY);
  EXPECT_EQ(WsMessageBox(0, "Printer offline", "", MB_RETRYCANCEL | MB_ICONERROR), IDRETRY);
}

TEST(ScriptParse, RejectsBadLinesWithTheirNumbers) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"clik 1", "line 1: unknown command \"clik\""},
      {"# fine\n\nclick", "line 3: click needs a control identifier"},
      {"click 70000", "line 1: click needs"},
      {"clickat 10", "line 1: clickat needs two coordinates"},
      {"key Hyper+Q", "line 1: unknown key \"Hyper+Q\""},
      {"key A+B", "line 1: unknown key"},
      {"answer maybe", "line 1: answer must be"},
      {"wait soon", "line 1: wait needs milliseconds"},
      {"shot", "line 1: shot needs a file name"},
      {"type", "line 1: type needs a text"},
      {"expect x y", "line 1: expect needs a control identifier"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(WsScriptParse(c.text, nullptr, &err)) << c.text;
    EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
  }
  std::vector<ScriptCmd> cmds;
  std::string err;
  ASSERT_TRUE(
      WsScriptParse("key Shift+Tab\r\nkey Ctrl+]\n  type  two  spaces\nexpect 5 caf\xC3\xA9\n"
                    "key F11\nkey Ctrl+End\n",
                    &cmds, &err))
      << err;
  ASSERT_EQ(cmds.size(), 6u);
  using KP = std::pair<uint32_t, bool>;
  EXPECT_EQ(
      cmds[0].keys,
      (std::vector<KP>{{VK_SHIFT, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_SHIFT, false}}));
  EXPECT_EQ(cmds[1].keys[1].first, VK_OEM_6);
  EXPECT_EQ(cmds[2].text, " two  spaces");  // after one blank, kept as typed
  EXPECT_EQ(cmds[3].text, "caf\xE9");       // UTF-8 in the script, Windows-1252 inside
  EXPECT_EQ(cmds[4].keys[0].first, VK_F1 + 10);
  EXPECT_EQ(cmds[5].keys[1].first, VK_END);
}

std::vector<int> g_chars;
WndProc g_field_proc = nullptr;
intptr_t FieldSpy(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_CHAR) g_chars.push_back(int(wp));
  return WsCallWindowProc(g_field_proc, w, msg, wp, lp);
}

TEST_F(Script, ScannerSequenceReachesTheField) {
  // A keyboard-wedge scanner: Ctrl+], the digits, Enter.
  Hwnd e = WsGetDlgItem(shop, 2001);
  g_chars.clear();
  g_field_proc = WsSubclass(e, FieldSpy);
  EXPECT_EQ(Run("click 2001\nkey Ctrl+]\ntype 8412\nkey Enter\n"), 0);
  EXPECT_EQ(g_chars, (std::vector<int>{29, '8', '4', '1', '2', 13}));
  EXPECT_EQ(WsGetWindowText(e), "8412");
}

}  // namespace
}  // namespace tl
