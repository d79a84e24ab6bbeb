// The print dialog through input scripts: the printers listed with the
// default selected, OK, another printer, Cancel, Escape and closing.
#include "ui/printdialog.h"

#include <functional>
#include <string>

#include "ui/font.h"
#include "ui_fixture.h"

namespace tl {
namespace uitest {
namespace {

// Drives the modal print dialog with input scripts, checking the answer it gives and the state it
// leaves. Run loads a script and then opens the dialog, returning only once it is closed, so
// checks on the open dialog have to come from a timer that fires while the script waits. That
// timer reaches the test through g_check, which points at a local of the test and so is set before
// Run and cleared after it.
class PrintDlg : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    FontPush(20, 10, 0, S("Courier New"));
    main_ = ScreenWindow("main");
  }
  Status Run(const std::string& script, int* chosen) {
    std::string err;
    EXPECT_TRUE(WsScriptLoad(script, &err)) << err;
    // The default is index 1, so one "key down" answers 2 and one "key up" answers 0.
    Status st = PrintDialog(printers_, 1, chosen);
    EXPECT_TRUE(Failures().empty()) << Failures()[0];
    EXPECT_EQ(PrintDialogHandle(), 0u);
    EXPECT_TRUE(WsIsWindowEnabled(main_));
    EXPECT_EQ(WindowCurrent(), main_);
    return st;
  }
  std::vector<std::string> printers_ = {"Office", "Receipt", "Kitchen"};
  Hwnd main_ = 0;
};

std::function<void()>* g_check = nullptr;
void OnTimer(Hwnd, uint32_t, uintptr_t id, uint64_t) {
  WsKillTimer(0, id);
  if (g_check) (*g_check)();
}

TEST_F(PrintDlg, ListsThePrintersWithTheDefaultSelected) {
  bool checked = false;
  std::function<void()> check = [&] {
    Hwnd w = PrintDialogHandle();
    // A failed ASSERT leaves only this lambda; checked then stays false and the test body notices.
    ASSERT_TRUE(w);
    checked = true;
    EXPECT_FALSE(WsIsWindowEnabled(main_));
    Hwnd list = WsGetDlgItem(w, kPrintDialogList);
    ASSERT_EQ(WsSendMessage(list, LB_GETCOUNT), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WsListBoxText(list, i), printers_[size_t(i)]);
    EXPECT_EQ(WsSendMessage(list, LB_GETCURSEL), 1);
    EXPECT_EQ(WsGetWindowText(w), "Print");
    EXPECT_EQ(WsGetWindowText(WsGetDlgItem(w, IDCANCEL)), "Cancel");
  };
  g_check = &check;
  // Fires at 10, inside the script's wait of 20, so the check runs before the click closes the
  // dialog.
  WsSetTimer(0, 0, 10, OnTimer);
  int chosen = -5;
  EXPECT_EQ(Run("wait 20\nclick 1\n", &chosen), 0);
  g_check = nullptr;
  EXPECT_TRUE(checked);
  EXPECT_EQ(chosen, 1);
}

TEST_F(PrintDlg, AnswersByScript) {
  const struct {
    const char* script;
    Status status;
    int chosen;
  } cases[] = {
      {"key down\nkey enter\n", 0, 2},
      {"key up\nclick 1\n", 0, 0},
      {"click 2\n", UserCanceled, -1},
      {"key esc\n", UserCanceled, -1},
      {"key alt+f4\n", UserCanceled, -1},
  };
  for (const auto& c : cases) {
    // Neither an index nor the -1 of a cancel, so a result that was not written shows.
    int chosen = -5;
    EXPECT_EQ(Run(c.script, &chosen), c.status) << c.script;
    EXPECT_EQ(chosen, c.chosen) << c.script;
  }
}

TEST_F(PrintDlg, NoPrinterSelectedKeepsItOpen) {
  printers_.clear();
  int chosen = -5;
  // OK with nothing to choose does nothing; Cancel then ends it.
  EXPECT_EQ(Run("click 1\nclick 2\n", &chosen), UserCanceled);
  EXPECT_EQ(chosen, -1);
}

}  // namespace
}  // namespace uitest
}  // namespace tl
