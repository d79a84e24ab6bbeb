// The report window through input scripts: what it shows, its buttons and
// _CUREDFLD, Escape, its size rule and resizing, long reports and the limit.
#include "ui/reportwin.h"

#include <functional>
#include <string>

#include "ui/font.h"
#include "ui_fixture.h"

namespace tl {
namespace uitest {
namespace {

class Report : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    FontPush(20, 10, 0, S("Courier New"));
    main_ = ScreenWindow("main");
    Check() = nullptr;
  }
  // Runs inside the report's loop, when the script waits.
  static std::function<void(Hwnd)>& Check() {
    static std::function<void(Hwnd)> f;
    return f;
  }
  static void OnTimer(Hwnd, uint32_t, uintptr_t id, uint64_t) {
    WsKillTimer(0, id);
    if (Check()) Check()(ReportWindowHandle());
    Check() = nullptr;
  }
  // Shows text with a script; checks run at the script's first wait.
  Status Show(const std::string& text, int columns, int rows, const std::string& script) {
    std::string err;
    EXPECT_TRUE(WsScriptLoad(script, &err)) << err;
    WsSetTimer(0, 0, 10, OnTimer);
    Status st = ReportWindowShow(text.data(), text.size(), columns, rows, true);
    EXPECT_TRUE(Failures().empty()) << Failures()[0];
    EXPECT_FALSE(Check()) << "the check did not run";
    return st;
  }
  void ExpectClosed() {
    EXPECT_EQ(ReportWindowHandle(), 0u);
    EXPECT_TRUE(WsIsWindowEnabled(main_));
    EXPECT_EQ(WindowCurrent(), main_);
  }
  Hwnd main_ = 0;
};

TEST_F(Report, ShowsTheDocumentAndTheSecondButtonSetsCuredfld) {
  ASSERT_EQ(EnvSet(kEnvSecSystem, 9, S("Close,Print,\"Save\"")), 0);
  const std::string doc = "TILLORA SHOP\r\nTicket 12\r\n  2 x Caf\xe9  3,00\r\n";
  bool checked = false;
  Check() = [&](Hwnd w) {
    ASSERT_TRUE(w);
    checked = true;
    EXPECT_EQ(WsGetClassName(w), "Report");
    EXPECT_EQ(WsGetWindowText(w), "ReportWin");
    EXPECT_FALSE(WsIsWindowEnabled(main_));
    Hwnd box = WsGetDlgItem(w, kReportTextBox);
    EXPECT_EQ(WsGetWindowText(box), doc);
    EXPECT_EQ(WsGetFocus(), box);
    EXPECT_EQ(WsGetWindowText(WsGetDlgItem(w, 3000)), "Close");
    EXPECT_EQ(WsGetWindowText(WsGetDlgItem(w, 3001)), "Print");
    EXPECT_EQ(WsGetWindowText(WsGetDlgItem(w, 3002)), "Save");
    EXPECT_EQ(WsGetDlgItem(w, 3003), 0u);
  };
  SysIntSet(kSysCurEdFld, 7);
  EXPECT_EQ(Show(doc, 40, 20, "wait 20\nclick 3001\n"), 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(SysInt(kSysCurEdFld), 1);
  ExpectClosed();
}

TEST_F(Report, EscapeClosesAndTheBarFallsBackToCancel) {
  Check() = [&](Hwnd w) {
    ASSERT_TRUE(w);
    EXPECT_EQ(WsGetWindowText(WsGetDlgItem(w, 3000)), "Cancel");
    EXPECT_EQ(WsGetDlgItem(w, 3001), 0u);
  };
  SysIntSet(kSysCurEdFld, 7);
  EXPECT_EQ(Show("x\r\n", 40, 20, "wait 20\nkey esc\n"), 0);
  EXPECT_EQ(SysInt(kSysCurEdFld), 7);  // no button pressed
  ExpectClosed();
  // The only button gives 0.
  EXPECT_EQ(Show("x\r\n", 40, 20, "wait 20\nclick 3000\n"), 0);
  EXPECT_EQ(SysInt(kSysCurEdFld), 0);
}

TEST_F(Report, SizedToTheDeviceAndResized) {
  PixelSize cell = CellSize();
  Check() = [&](Hwnd w) {
    ASSERT_TRUE(w);
    Rect r = WsGetWindowRect(w);
    EXPECT_EQ(r.Width(), (40 + 5) * cell.width + 24);
    EXPECT_EQ(r.Height(), 20 * cell.height + 48);
    // Resized, the text box fills the client area below the bar.
    WsMoveWindow(w, r.left, r.top, 500, 300);
    Rect c = WsGetClientRect(w);
    Hwnd box = WsGetDlgItem(w, kReportTextBox);
    Rect b = WsGetWindowRect(box);
    Point top_left = WsClientToScreen(w, Point{0, 2 * cell.height});
    EXPECT_EQ(b.left, top_left.x);
    EXPECT_EQ(b.top, top_left.y);
    EXPECT_EQ(b.Width(), c.Width());
    EXPECT_EQ(b.Height(), c.Height() - 2 * cell.height);
    EXPECT_EQ(WsGetWindowRect(WsGetDlgItem(w, 3000)).Width(), c.Width());
  };
  EXPECT_EQ(Show("x\r\n", 40, 20, "wait 20\nkey esc\n"), 0);
  // A device larger than the screen, or without width or page length: the
  // screen's size.
  for (auto [cols, rows] : {std::pair{200, 100}, std::pair{0, 0}}) {
    Check() = [&](Hwnd w) {
      ASSERT_TRUE(w);
      Rect r = WsGetWindowRect(w);
      EXPECT_EQ(r.Width(), 1024);
      EXPECT_EQ(r.Height(), 768);
    };
    EXPECT_EQ(Show("x\r\n", cols, rows, "wait 20\nkey esc\n"), 0);
  }
}

TEST_F(Report, LongReportsUpToTheLimit) {
  // Far beyond what a window text holds: shown whole.
  std::string doc;
  for (int i = 0; doc.size() < 300000; ++i) doc += "Line " + std::to_string(i) + "\r\n";
  Check() = [&](Hwnd w) {
    ASSERT_TRUE(w);
    Hwnd box = WsGetDlgItem(w, kReportTextBox);
    EXPECT_EQ(size_t(WsSendMessage(box, WM_GETTEXTLENGTH)), doc.size());
  };
  EXPECT_EQ(Show(doc, 80, 60, "wait 20\nkey esc\n"), 0);
  // 64 MB or more: refused before any window.
  size_t before = WsTopLevelWindows().size();
  EXPECT_EQ(ReportWindowShow(doc.data(), kReportTextMax + 1, 80, 60, true), STRINGTOOLONG);
  EXPECT_EQ(WsTopLevelWindows().size(), before);
  ExpectClosed();
}

}  // namespace
}  // namespace uitest
}  // namespace tl
