// Message boxes of the runtime shown by the window system: answers from an
// input script, the owner, input typed ahead, unanswerable boxes.
#include "app/msgbox.h"

#include <string>

#include "ui/msgboxes.h"
#include "ui_fixture.h"

namespace tl {
namespace uitest {
namespace {

class Boxes : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    UiInstallMessageBoxes();
  }
  // Returns void because ASSERT_TRUE needs it. A script that does not load ends only this helper;
  // the calling test is marked as failed but runs on.
  static void Script(const char* text) {
    std::string err;
    ASSERT_TRUE(WsScriptLoad(text, &err)) << err;
  }
};

// Gives two numbers that no box returns, so the test can tell that AskThen passes on the result of
// this function and not the answer itself.
uint16_t Next(uint16_t answer) { return answer == kAskYes ? 77 : 88; }

TEST_F(Boxes, ScriptAnswersReachTheCallersAsAnswers) {
  Hwnd main = ScreenWindow("main");
  // Each box takes one answer, in order, so the lines must match the seven calls below.
  Script(
      "answer no\nanswer yes\nanswer cancel\nanswer ok\nanswer retry\n"
      "answer yes\nanswer no\n");
  EXPECT_EQ(AskYesNo(S("Delete the ticket?")), 0);
  EXPECT_EQ(AskYesNo(S("Delete the ticket?")), 1);
  EXPECT_EQ(MsgBox(S("Save the changes?"), S(""), kBoxYesNoCancel), kAnswerCancel);
  EXPECT_EQ(InfoBox(S("Shop"), S("Ticket saved")), 0);
  EXPECT_EQ(MsgBox(S("Printer offline"), S(""), kBoxRetryCancel), 'Y');
  EXPECT_EQ(AskThen(S("Close the till?"), S(""), Next), 77);
  EXPECT_EQ(AskThen(S("Close the till?"), S(""), Next), 88);
  EXPECT_TRUE(Failures().empty()) << Failures()[0];
  EXPECT_TRUE(WsIsWindowEnabled(main));
  EXPECT_EQ(WindowCurrent(), main);
}

struct Seen {
  bool checked;
  bool owner_enabled;
  Hwnd owner;
};
Seen g_seen;
Hwnd g_main = 0;

// MsgBox does not return until it is answered, so the box can only be examined from a timer that
// fires inside its loop. The timer is stopped at once to run a single time.
void LookAtTheBox(Hwnd, uint32_t, uintptr_t id, uint64_t) {
  WsKillTimer(0, id);
  Hwnd box = WsOpenMessageBox();
  g_seen = Seen{box != 0, WsIsWindowEnabled(g_main), box ? WsGetOwner(box) : 0};
}

TEST_F(Boxes, OwnedByTheCurrentWindowExceptTheAssertionBox) {
  g_main = ScreenWindow("main");
  struct Case {
    bool owned;
    bool owner_enabled;
    Hwnd owner;
  };
  // Built after g_main is set, since the rows copy its value. An owned box disables its owner
  // while open; the other has no owner and leaves the window enabled.
  const Case cases[] = {{true, false, g_main}, {false, true, 0}};
  for (const Case& c : cases) {
    g_seen = Seen{false, false, 0};
    // The timer fires at 5 and the script answers after 20, so the box is still open when it is
    // examined.
    WsSetTimer(0, 0, 5, LookAtTheBox);
    Script("wait 20\nanswer ok\n");
    EXPECT_EQ(MsgBoxGetProvider()("Check", "Assertion Fail", kBoxError, c.owned), IDOK);
    ASSERT_TRUE(g_seen.checked);
    EXPECT_EQ(g_seen.owner_enabled, c.owner_enabled);
    EXPECT_EQ(g_seen.owner, c.owner);
    EXPECT_TRUE(WsIsWindowEnabled(g_main));
  }
}

TEST_F(Boxes, InputTypedAheadIsDroppedOnlyWhenNoWindowIsOpen) {
  // With no window open, both this message and the key are thrown away by the box.
  WsPostMessage(0, WM_USER + 5);
  WsInjectKey('A', true);
  WsQueueAnswer(IDOK);
  EXPECT_EQ(MsgBox(S("Starting"), S(""), kBoxInfo), 'Y');
  Msg m;
  EXPECT_FALSE(WsPeekMessage(&m, true));

  Hwnd main = ScreenWindow("main");
  WsPostMessage(main, WM_USER + 6);
  WsQueueAnswer(IDOK);
  EXPECT_EQ(MsgBox(S("Running"), S(""), kBoxInfo), 'Y');
  ASSERT_TRUE(WsPeekMessage(&m, true));
  EXPECT_EQ(m.message, WM_USER + 6u);
}

TEST_F(Boxes, UnansweredBoxFailsInsteadOfWaiting) {
  ScreenWindow("main");
  EXPECT_EQ(AskYesNo(S("Nobody will answer this")), 0);  // the cancelling answer: No
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_NE(Failures()[0].find("Nobody will answer this"), std::string::npos);
}

TEST_F(Boxes, BeforeTheWindowSystemStartsBoxesGoToTheConsole) {
  // The provider installed by SetUp stays in place, so it must notice by itself that there is no
  // window system. It writes to stderr and still answers.
  WsShutdown();
  testing::internal::CaptureStderr();
  EXPECT_EQ(MsgBox(S("No display yet"), S("Start"), kBoxInfo), 'Y');
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("No display yet"), std::string::npos);
}

}  // namespace
}  // namespace uitest
}  // namespace tl
