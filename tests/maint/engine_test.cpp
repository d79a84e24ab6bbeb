// The maintenance engine and window layer in process, on a headless desktop:
// the IK$(1) record range, the store step (nothing written for an unchanged
// record, yet flushed and SAVED$ run; SVE without a current record adds; DEL
// without one is 5), an empty file starting on a new record with SET$ item
// 2, the button enabling by state (the document bar's Import and Print
// mode by their parameters), the status line, the follow-ups and the help
// topics of the F1 menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "maint/mant.h"
#include "platform/fs.h"
#include "screens/screens_fixture.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace tl {
namespace mainttest {
namespace {

using scrtest::V;
using uitest::S;

class MaintTest : public scrtest::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    char tmpl[] = "/tmp/tl_maint_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    host_ = tmpl;
    std::string src = std::string(TL_SOURCE_DIR) + "/tests/fixtures/maint";
    std::system(("cp '" + src + "'/* '" + host_ + "'").c_str());
    old_cwd_ = FsCurrentFolder();
    std::string root = FsFromHost(host_);
    ASSERT_EQ(FsChangeFolder(root), 0);
    ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemDocPath, S(root)), 0);
    ASSERT_EQ(DictionaryLoad(S(root), S("TL"), S(root)), 0);
  }
  void TearDown() override {
    if (rec_) Close();
    DataFileCloseAll();
    FsChangeFolder(old_cwd_);
    std::system(("rm -rf '" + host_ + "'").c_str());
    ScreensTest::TearDown();
  }
  // A screen of the item file: the fixture's layout with these parameters.
  void Screen(const std::string& params) {
    std::ifstream in(std::string(TL_SOURCE_DIR) + "/tests/fixtures/maint/ITEMS.PAN");
    std::string pan((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(host_ + "/TEST.PAN", std::ios::binary) << pan;
    std::ofstream(host_ + "/TEST.PPN", std::ios::binary)
        << " 1 FD$=\"_CODE$,_DESC$,_PRICE#,_FAM$\"\n" << params;
  }
  void Add(const char* code, const char* desc) {
    ASSERT_LT(DataFileOpen(1, kModeCurrent), kFirstError);
    RecordClear(1);
    FieldSet(1, 1, S(code));
    FieldSet(1, 2, S(desc));
    ASSERT_EQ(DataFileAdd(1), 0);
    ASSERT_EQ(DataFileClose(1), 0);
  }
  // Opens the window as MantWindow does, without running its loop.
  Status Open(uint16_t mode = 0x16, const char* ref = "TEST,1,60,12,1") {
    SetPlacement(0, 1, 1, -1);
    Status st = MantCreateWindow(S(ref), mode, 0, ScreenWindowProc, &rec_);
    if (st) return st;
    ScreenActionSet(MantActionWin, nullptr, rec_);
    MantButtonBar(81, S(""));
    WsShowWindow(rec_->window, SW_SHOW);
    MantSetState(MantInitialState(mode), rec_);
    MantUpdateBar(kStKeep, S(""), rec_);
    return 0;
  }
  void Close() {
    Hwnd w = rec_->window;
    MantClose(rec_);
    rec_ = nullptr;
    if (WsIsWindow(w)) WsDestroyWindow(w);
  }
  std::string Code() { return V(FieldGet(1, 1, kImageWork)); }
  std::string Text(uint16_t field) { return V(FieldText(field)); }
  bool ButtonOn(int n) { return WsIsWindowEnabled(WsGetDlgItem(rec_->window, 3000 + n)); }
  int64_t Num(const char* expr) { return EvaluateInteger(S(expr)); }
  std::string Bytes(const std::string& rel) {
    std::ifstream in(host_ + "/" + rel, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  std::string host_, old_cwd_;
  MantRec* rec_ = nullptr;
};

TEST_F(MaintTest, BrowsingStaysInsideTheIk1Range) {
  for (const char* c : {"A1", "B1", "B2", "C1"}) Add(c, "x");
  Screen(" 1 IK$(1)=\"'B'\"\n");
  ASSERT_EQ(Open(), 0);
  // The open (TOP) walks forwards to the first record of the range.
  EXPECT_EQ(Code(), "B1    ");
  EXPECT_EQ(Text(1), "B1");
  EXPECT_EQ(rec_->state, kStIndex);
  EXPECT_EQ(MantCommand(1, kCodeNxt), 0);
  EXPECT_EQ(Code(), "B2    ");
  // Past the range on key 1: "End of file", on the first record after it.
  EXPECT_EQ(MantCommand(1, kCodeNxt), kPosEnd);
  EXPECT_EQ(Code(), "C1    ");
  // BOT walks backwards from the last record; TOP forwards from the first.
  EXPECT_EQ(MantCommand(1, kCodeBot), 0);
  EXPECT_EQ(Code(), "B2    ");
  EXPECT_EQ(MantCommand(1, kCodeTop), 0);
  EXPECT_EQ(Code(), "B1    ");
  EXPECT_EQ(MantCommand(1, kCodePrv), kPosEnd);
  // A search outside the range reports "not found".
  EXPECT_EQ(MantFind(S("C1"), 1), 1);
  // On another index the records outside the range are skipped, not ended.
  MantCommand(1, kCodeTop);
  ASSERT_EQ(DataFileSetKey(1, 2), 0);
  EXPECT_EQ(MantCommand(1, kCodeTop), 0);
  EXPECT_EQ(Code(), "B1    ");
  EXPECT_EQ(MantCommand(1, kCodeNxt), 0);
  EXPECT_EQ(Code(), "B2    ");
  // A command that does not move, on a record outside the range, ends
  // (a command that does not move reports 0) instead of reading the same
  // record again without end.
  ASSERT_EQ(DataFileFind(1, 1, S("C1"), 0), 0);
  EXPECT_EQ(MantCommand(1, kCodeLst), 0);
  EXPECT_EQ(Code(), "C1    ");
}

TEST_F(MaintTest, TheStoreStepWritesOnlyChangesYetAlwaysFlushesAndRunsSaved) {
  Add("A1", "Apple");
  Screen(" 1 SAVED$=\"SAVES#=SAVES#+1\"\n");
  ASSERT_EQ(Open(), 0);
  // Every command's store step ends with SAVED$ (the open's TOP too).
  EXPECT_EQ(Num("SAVES#"), 1);
  std::string before = Bytes("items.FD");
  EXPECT_EQ(MantCommand(1, kCodeSve), 0);
  EXPECT_EQ(Bytes("items.FD"), before);
  EXPECT_EQ(Num("SAVES#"), 2);
  // A change is written by SVE and seen on disk at once.
  ASSERT_EQ(FieldSet(1, 2, S("Apricot")), 0);
  EXPECT_EQ(MantCommand(1, kCodeSve), 0);
  EXPECT_NE(Bytes("items.FD").find("Apricot"), std::string::npos);
  EXPECT_EQ(RecordModified(1), 0);
  EXPECT_EQ(Num("SAVES#"), 3);
  // Without a current record: DEL is "Bad Key" (5) and the record the file
  // stands on is read again; SVE adds.
  ASSERT_EQ(MantCommand(1, 0x0001), 0);
  EXPECT_EQ(MantCommand(1, kCodeDel), 5);
  EXPECT_EQ(Code(), "A1    ");
  EXPECT_EQ(DataFileCount(1), 1u);
  ASSERT_EQ(MantCommand(1, 0x0001), 0);
  FieldSet(1, 1, S("B2"));
  FieldSet(1, 2, S("Banana"));
  EXPECT_EQ(MantCommand(1, 0x0F00), 0);
  EXPECT_EQ(DataFileCount(1), 2u);
  // An addition of a key-1 value that exists is refused (5) and writes nothing.
  ASSERT_EQ(MantCommand(1, 0x0001), 0);
  FieldSet(1, 1, S("A1"));
  EXPECT_EQ(MantCommand(1, kCodeIns), 5);
  EXPECT_EQ(DataFileCount(1), 2u);
}

TEST_F(MaintTest, AnEmptyFileOpensOnANewRecordAndRunsSetItem2) {
  Screen(" 1 SET$=\"OPENS#=OPENS#+1,NEWS#=NEWS#+1\"\n");
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(rec_->state, kStNew);
  EXPECT_EQ(Num("OPENS#"), 1);
  EXPECT_EQ(Num("NEWS#"), 1);
  EXPECT_EQ(Code(), "      ");
  // Every field is open while a new record is entered; Save waits (bar 1
  // disables it in states 2 and 4 to 11), New and the moves stay.
  EXPECT_TRUE(WsIsWindowEnabled(ScreenCurrent()->fields[0].control));
  EXPECT_TRUE(WsIsWindowEnabled(ScreenCurrent()->fields[1].control));
  EXPECT_FALSE(ButtonOn(kCmdSve));
  EXPECT_TRUE(ButtonOn(kCmdNew));
  EXPECT_TRUE(ButtonOn(kCmdNxt));
}

TEST_F(MaintTest, FieldsAndButtonsFollowTheState) {
  Add("A1", "Apple");
  Screen("");
  ASSERT_EQ(Open(), 0);
  const tl::Screen* s = ScreenCurrent();
  // Index search: only the key field; no Search, no Save.
  EXPECT_EQ(rec_->state, kStIndex);
  EXPECT_TRUE(WsIsWindowEnabled(s->fields[0].control));
  EXPECT_FALSE(WsIsWindowEnabled(s->fields[1].control));
  EXPECT_FALSE(ButtonOn(kCmdFnd));
  EXPECT_FALSE(ButtonOn(kCmdSve));
  EXPECT_EQ(WsGetWindowText(WsGetDlgItem(rec_->window, 3101)), "[ 1 ]");
  EXPECT_EQ(WsGetWindowText(WsGetDlgItem(rec_->window, 1481)), " [Index search [PgDn/PgUp]]");
  // Editing: the key field closed, the others open, Search and Save back.
  MantSetState(kStEdit, rec_);
  MantUpdateBar(kStKeep, S(""), rec_);
  EXPECT_FALSE(WsIsWindowEnabled(s->fields[0].control));
  EXPECT_TRUE(WsIsWindowEnabled(s->fields[1].control));
  EXPECT_TRUE(ButtonOn(kCmdFnd));
  EXPECT_TRUE(ButtonOn(kCmdSve));
  EXPECT_EQ(ScreenLevelCurrent()->current_field, 2);
}

TEST_F(MaintTest, StatusLineFollowUpsAndButtonLabels) {
  Screen(" 1 STATMSG$=\"0070\"\n");
  Add("A1", "Apple");
  ASSERT_EQ(Open(), 0);
  // Every state from 8 shows item 9; a message code is its text; an empty
  // part is left out.
  uint16_t mark = StrMark();
  EXPECT_EQ(V(MantStatusText(9, S("x"))), " [Modify] [x] [Help]");
  EXPECT_EQ(V(MantStatusText(2, S(""))), " [Index search [PgDn/PgUp]] [Help]");
  EXPECT_EQ(V(MantStatusText(4, S("0024"))), " [Line editing] [Key Updated Canceled] [Help]");
  StrRelease(mark);
  struct Case {
    uint8_t before, after;
    uint16_t event, follow;
  } cases[] = {
      {2, 2, 2, 27},       {3, 2, 2, 27},      {2, 3, 1, 41},         {2, 3, 0x1901, 0xFFFF},
      {3, 3, 1, 0xFFFF},   {3, 6, 1, 42},      {11, 14, 1, 42},       {2, 3, 41, 0xFFFF},
      {6, 6, 42, 0xFFFF},  {8, 10, 1, 0xFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MantFollowUp(c.before, c.after, c.event), c.follow)
        << int(c.before) << "->" << int(c.after) << " event " << c.event;
  EXPECT_EQ(WsGetWindowText(WsGetDlgItem(rec_->window, 3000 + kCmdNxt)), "Next");
  EXPECT_EQ(WsGetWindowText(WsGetDlgItem(rec_->window, 3000 + kCmdDel)), "Delete");
  EXPECT_EQ(WsGetDlgItem(rec_->window, 3000 + kCmdIns), 0);
  Close();
  // A window of 30 columns or fewer gets the short labels.
  ScreensShutdown();
  ScreensInstall();
  ASSERT_EQ(Open(0x16, "TEST,1,30,12,1"), 0);
  EXPECT_EQ(WsGetWindowText(WsGetDlgItem(rec_->window, 3000 + kCmdNxt)), ">");
  EXPECT_EQ(WsGetWindowText(WsGetDlgItem(rec_->window, 3000 + kCmdSve)), "[x]");
  EXPECT_EQ(WsGetWindowText(WsGetDlgItem(rec_->window, 3000 + kCmdNew)), "/ / /");
  EXPECT_EQ(MantCommandCode(kCmdSve), 0x0F00);
  EXPECT_EQ(MantCommandCode(kCmdRld), 0);
  EXPECT_EQ(MantCommandCode(kCmdNls), 255);
}

// The document bar's Import and Print mode buttons: Import is open only in
// line editing and only when the screen has LOAD_IMPORT$, Print mode only
// with DOC$. The commands without a code (IMP, MDE, PRN, TSL) leave the
// record, the file and the state as they are.
TEST_F(MaintTest, ImportAndPrintButtonsFollowTheirParametersAndChangeNothing) {
  Add("A1", "Apple");
  struct Case {
    const char* params;
    bool import_in_lines, print;
  } cases[] = {
      {" 1 LOAD_IMPORT$=\"ITEMS.TXT\"\n 1 DOC$=\"PRN,ITEMS\"\n", true, true},
      {"", false, false},
  };
  for (const Case& c : cases) {
    Screen(c.params);
    ASSERT_EQ(Open(), 0) << c.params;
    ASSERT_EQ(MantButtonBar(2, S("14,17")), 0);
    ScreenCurrent()->bar_kind = 2;
    for (uint8_t t : {kStIndex, kStEdit, kStLines}) {
      MantEnableButtons(t, 2);
      EXPECT_EQ(ButtonOn(kCmdImp), t == kStLines && c.import_in_lines) << c.params << int(t);
      EXPECT_EQ(ButtonOn(kCmdPrn), c.print) << c.params << int(t);
    }
    std::string before = Bytes("items.FD");
    ASSERT_FALSE(before.empty());
    uint8_t state = rec_->state;
    for (uint8_t n : {kCmdImp, kCmdMde, kCmdPrn, kCmdTsl}) {
      EXPECT_EQ(MantCommandCode(n), kCodeNone);
      UiDispatch(rec_->window, EventMake(kEvButton, n));
      EXPECT_EQ(Code(), "A1    ") << int(n);
      EXPECT_EQ(rec_->state, state) << int(n);
    }
    EXPECT_EQ(Bytes("items.FD"), before);
    Close();
    ScreensShutdown();
    ScreensInstall();
  }
}

TEST_F(MaintTest, HelpTopicsOfTheF1Menu) {
  Add("A1", "Apple");
  struct Case {
    const char* help;
    const char* topic;
  } cases[] = {{"'STOCK'", "STOCK,4"}, {"'STOCK,P'", "STOCK,P04"}};
  for (const Case& c : cases) {
    Screen(std::string(" 1 HELP$=\"") + c.help + "\"\n");
    ASSERT_EQ(Open(), 0);
    GoToField(4);
    Boxes().clear();
    // No help file here: the box of 0071/0072 names the topic asked for.
    MantHelpMenu(rec_);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(std::string("Help Page not defined\r\n") + c.topic),
              std::string::npos)
        << Boxes()[0];
    Close();
    ScreensShutdown();
    ScreensInstall();
  }
  // A field with neither HELP$ nor selection windows: nothing happens.
  Screen("");
  ASSERT_EQ(Open(), 0);
  Boxes().clear();
  EXPECT_EQ(MantHelpMenu(rec_), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MaintTest, TaskCommandsOfTheRunner) {
  // ExpEval runs the first ","-field; tasks without a server are 147.
  EXPECT_EQ(TaskRun(S("ExpEval DONE#=7,ignored"), kMantDefaultMode), 0);
  EXPECT_EQ(Num("DONE#"), 7);
  EXPECT_EQ(TaskRun(S("Report SALES"), 5), SINTAXERROR);
  EXPECT_EQ(TaskRun(S("Copy A,B"), 5), SINTAXERROR);
  // A capture window of a screen that asks for processing (PRCNAME$) that
  // no layer provides: 163, and no window or level is left.
  Screen(" 1 PRCNAME$=\"'STOCKUPD'\"\n");
  uint16_t levels = ScreenLevelCount();
  EXPECT_EQ(TaskRun(S("Accept TEST,1,60,12,1"), 5), BADINPUTDATA);
  EXPECT_EQ(ScreenLevelCount(), levels);
  EXPECT_EQ(WindowDepth(), 0);
  // A missing screen of the default task (MantMain) is the open's error.
  EXPECT_EQ(TaskRun(S("NOSUCH,1,40,10,1"), 5), FileNotFound);
  uint16_t mark = StrMark();
  EXPECT_EQ(V(MantAppletCommand(1)).substr(0, 27), "Accept 'Kgs:':'26','Tot:':'");
  EXPECT_EQ(V(MantAppletCommand(3)), "");
  StrRelease(mark);
}

}  // namespace
}  // namespace mainttest
}  // namespace tl
