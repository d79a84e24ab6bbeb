// Documents on a screen: a grid from the screen's line fields, lines stored
// from the screen, saved, loaded again in key order, a line deleted, saved
// again.
#include "screens/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict_fixture.h"
#include "data/document.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "screens/capture.h"
#include "screens/screen.h"
#include "screens/screens_fixture.h"

namespace tl {
namespace datatest {
namespace {

// File 1 "docs": DOC A4 @0, N_LINE N2 @4, CODE A4 @6, QTY 2/8 @10 (record
// 18); key 1 = DOC + N_LINE. File 2 "other": NAME A5.
const char* kDict =
    "01*    *01docs\r\n"
    "01       004 ADOC\r\n"
    "01       002 NN_LINE\r\n"
    "01       004 ACODE\r\n"
    "01       008 2QTY\r\n"
    "31<0001006>\r\n"
    "02*    *02other\r\n"
    "02       005 ANAME\r\n";
constexpr uint16_t kDocs = 1;

class DocumentTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    ASSERT_EQ(Load(kDict), 0);
    ASSERT_LT(DataFileOpen(kDocs, kModeCurrent), kFirstError);
    DocumentsInstall();
  }
  void TearDown() override {
    GridFree(&g_);
    ScreensShutdown();
    HookSetFn<SysValueHook>(nullptr, kHookSysValue);
    DataFileCloseAll();
    DataFixture::TearDown();
  }
  // A screen of the header field DOCNO$ and the line fields CODE$ and QTY#,
  // all bound to "docs", with params after them; opened as the current level.
  void OpenScreen(const std::string& params) {
    ScreenBuild b;
    auto field = [&](int16_t row, uint16_t width, char type, uint16_t field) {
      ScreenField f{};
      f.row = row;
      f.col = 10;
      f.width = width;
      f.type = type;
      f.file = kDocs;
      f.field = field;
      b.fields.push_back(f);
    };
    field(1, 4, 'A', 1);
    field(2, 4, 'A', 3);
    field(3, 8, '2', 4);
    b.params = "FD$=\"DOCNO$,CODE$,QTY#\":" + params;
    b.main_file = kDocs;
    b.columns = 80;
    b.rows = 25;
    uint16_t screen = 0;
    ASSERT_EQ(CompileScreen(b, &screen), 0);
    ASSERT_EQ(ScreenLevelOpen(screen, 0), 0);
  }
  // Types a line into the screen and stores it in row r.
  void TypeLine(uint16_t r, const char* code, const char* qty) {
    GridSetCurrent(&g_, r);
    ASSERT_EQ(SetField(kMaskPut, 2, StrFromZ(code)), 0);
    ASSERT_EQ(SetField(kMaskPut, 3, StrFromZ(qty)), 0);
    ASSERT_EQ(DocumentLineStore(&g_, kLineFromScreen), 0);
  }
  // Image 1 becomes rec, blank-padded.
  void SetImage(const std::string& rec) {
    DynString img = RecordImage(kDocs, kImageWork);
    ASSERT_FALSE(StrIsError(img));
    std::string r = rec;
    r.resize(img.length, ' ');
    std::memcpy(img.data, r.data(), img.length);
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (uint16_t r = 1; r <= g_.rows_used; ++r)
      out.push_back(V(GridCellGet(&g_, r, 1)) + "|" + V(GridCellGet(&g_, r, 2)));
    return out;
  }
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    for (Status s = DataFileMove(kDocs, kMoveFirst); s == 0; s = DataFileMove(kDocs, kMoveNext))
      out.push_back(V(RecordImage(kDocs, kImageWork)));
    return out;
  }
  int Var(const char* name) {
    uint16_t m = StrMark();
    int v = int(EvaluateInteger(StrFromZ(name)));
    StrRelease(m);
    return v;
  }
  Grid g_;
};

// The screens layer and the grid names installed in any order, any number
// of times (the point of sale installs both): one chain, ending in the
// provider that was there first, with no provider calling another in a loop.
TEST_F(DocumentTest, InstallingAgainKeepsOneChain) {
  HookSetFn<SysValueHook>(
      [](uint16_t, DynString name, DynString* value) -> Status {
        if (StrView(name) != "_BASE") return kNothing;
        *value = StrMake("b", 1);
        return 0;
      },
      kHookSysValue);
  DocumentsInstall();
  ScreensInstall();
  DocumentsInstall();
  ScreensInstall();
  DocumentsInstall();
  SysValueHook* hook = HookGetAs<SysValueHook>(kHookSysValue);
  ASSERT_NE(hook, nullptr);
  DynString v{};
  ASSERT_EQ(hook(kSysValueRead, S("_BASE"), &v), 0);
  EXPECT_EQ(StrView(v), "b");
  EXPECT_EQ(hook(kSysValueRead, S("_NOBODY"), &v), kNothing);
}

TEST_F(DocumentTest, AGridOfLineFieldsAndAssignedValues) {
  OpenScreen("");
  // A screen field, a field of the main file, a field of another file and
  // an expression.
  const char* list = "DOCNO$,N_LINE{},NAME{other},'ABC'+'DE'";
  uint16_t width = 0;
  ASSERT_EQ(GridCreate(&g_, 2, 3, StrFromZ(",Amount"), StrFromZ(list), 0, &width), 0);
  EXPECT_EQ(width, (4 + 1) + (8 + 1));
  EXPECT_EQ(g_.capacity, kGridDefaultCapacity);
  EXPECT_EQ(g_.mode, kGridDocument);
  struct Want {
    uint16_t width, file, field;
    const char* title;
    const char* name;
  } want[] = {{4, kDocs, 3, "CODE", "CODE$"},   {8, kDocs, 4, "Amount", "QTY#"},
              {4, kDocs, 1, "DOC", "DOCNO$"},   {2, kDocs, 2, "N_LINE", "N_LINE{}"},
              {5, 0, 0, "", "NAME{other}"},      {5, 0, 0, "", "'ABC'+'DE'"}};
  ASSERT_EQ(g_.column_count, 6);
  for (uint16_t c = 0; c < 6; ++c) {
    SCOPED_TRACE(c + 1);
    EXPECT_EQ(g_.columns[c].width, want[c].width);
    EXPECT_EQ(g_.columns[c].file, want[c].file);
    EXPECT_EQ(g_.columns[c].field, want[c].field);
    EXPECT_STREQ(g_.columns[c].title, want[c].title);
    EXPECT_STREQ(g_.columns[c].name, want[c].name);
  }
  // No line fields when the first is not below the last; MODE$ sets the mode.
  ScreensShutdown();
  OpenScreen("MODE$=\"NAVIGATION\"");
  ASSERT_EQ(GridCreate(&g_, 2, 2, StrFromZ(""), StrFromZ("CODE$"), 7, &width), 0);
  EXPECT_EQ(g_.column_count, 1);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(g_.capacity, 7);
  EXPECT_EQ(g_.mode, kGridNavigation);
  EXPECT_EQ(GridCreate(&g_, 2, 9, StrFromZ(""), StrFromZ(""), 0, &width), DATAOUTBOUND);
}

TEST_F(DocumentTest, SavedReloadedInKeyOrderALineDeletedSavedAgain) {
  OpenScreen(
      "WRITECAB0$=\"1\":WRITELINS$=\"WRITES=WRITES+1\":SAVED$=\"SAVES=SAVES+1\":"
      "READLINS$=\"READS=READS+1,AFTER=AFTER+1\":LNDEL$=\"_LNUM==2,DELS=DELS+1\"");
  uint16_t width = 0;
  ASSERT_EQ(GridCreate(&g_, 2, 3, StrFromZ(""), StrFromZ(""), 10, &width), 0);
  ASSERT_EQ(SetField(kMaskPut, 1, StrFromZ("D001")), 0);  // the header's key, into image 1
  TypeLine(1, "A1", "1.5");
  TypeLine(2, "B2", "2");
  TypeLine(3, "C3", "3");
  TypeLine(4, "D4", "4.25");
  const std::vector<std::string> typed = {"A1  |    1.50", "B2  |    2.00", "C3  |    3.00",
                                          "D4  |    4.25"};
  EXPECT_EQ(Rows(), typed);

  GridSetCurrent(&g_, 2);
  ASSERT_EQ(DocumentSave(&g_), 0);
  EXPECT_EQ(Var("WRITES"), 4);
  EXPECT_EQ(Var("SAVES"), 1);
  EXPECT_EQ(g_.flags, 0);
  EXPECT_EQ(g_.current, 2);
  // The header is image 1 as the screen left it (the line fields too).
  EXPECT_EQ(Records(), (std::vector<std::string>{"D001  D4      4.25", "D001 1A1      1.50",
                                                 "D001 2B2      2.00", "D001 3C3      3.00",
                                                 "D001 4D4      4.25"}));

  // Loaded again: the rows come back in key order, READLINS$ around each.
  GridClear(&g_);
  SetImage("D001");
  ASSERT_EQ(DocumentLinesLoad(&g_, StrFromZ(""), StrFromZ("")), 0);
  EXPECT_EQ(Rows(), typed);
  EXPECT_EQ(Var("READS"), 4);
  EXPECT_EQ(Var("AFTER"), 4);
  EXPECT_EQ(g_.current, 1);

  // Row 3 back into the screen.
  GridSetCurrent(&g_, 3);
  ASSERT_EQ(DocumentLineStore(&g_, kLineToScreen), 0);
  EXPECT_EQ(V(FieldText(2)), "C3");
  EXPECT_EQ(V(FieldText(3)), "    3.00");
  // _GRIDn reads the current row of the active grid.
  GridSetActive(&g_);
  {
    uint16_t m = StrMark();
    EXPECT_EQ(V(EvaluateText(StrFromZ("_GRID1$"))), "C3  ");
    StrRelease(m);
  }

  // LNDEL$ refuses row 3 and lets row 2 go; saved again.
  uint16_t m = StrMark();
  DynString lndel = ScreenParam(kParLnDel, 0);
  ASSERT_EQ(DocumentLineDelete(&g_, lndel), 0);
  EXPECT_EQ(g_.rows_used, 4);
  GridSetCurrent(&g_, 2);
  ASSERT_EQ(DocumentLineDelete(&g_, lndel), 0);
  StrRelease(m);
  EXPECT_EQ(Var("DELS"), 1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{typed[0], typed[2], typed[3]}));
  SetImage("D001");
  ASSERT_EQ(DocumentSave(&g_), 0);
  EXPECT_EQ(Records(), (std::vector<std::string>{"D001              ", "D001 1A1      1.50",
                                                 "D001 2C3      3.00", "D001 3D4      4.25"}));
  ASSERT_EQ(DataFileClose(kDocs), 0);
  CheckResult res;
  ASSERT_EQ(DataFileCheck(kDocs, [](void*, const char*) {}, nullptr, &res), 0);
  EXPECT_EQ(res.problems, 0u);
  EXPECT_EQ(res.live, 4u);
}

TEST_F(DocumentTest, LinesLoadInKeyOrderAtTheCurrentRowWithinTheCapacity) {
  OpenScreen("");
  // Lines written out of order, a header, and another document after.
  for (const char* r : {"D002 3C3      3.00", "D002 1A1      1.00", "D002              ",
                        "D002 2B2      2.00", "D003 1Z9      9.00"}) {
    SetImage(r);
    ASSERT_EQ(DataFileAdd(kDocs), 0);
  }
  uint16_t width = 0;
  ASSERT_EQ(GridCreate(&g_, 2, 3, StrFromZ(""), StrFromZ(""), 4, &width), 0);
  ASSERT_EQ(GridCellSet(&g_, 1, 1, StrFromZ("OLD")), 0);
  ASSERT_EQ(GridCellSet(&g_, 2, 1, StrFromZ("END")), 0);
  GridSetCurrent(&g_, 2);
  SetImage("D002");
  // Three rows are there from row 2 on: the three lines go in before "END",
  // which falls beyond the capacity with the last insertion.
  ASSERT_EQ(DocumentLinesLoad(&g_, StrFromZ(""), StrFromZ("")), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"OLD |        ", "A1  |    1.00", "B2  |    2.00",
                                              "C3  |    3.00"}));
  EXPECT_EQ(g_.current, 2);
  // A document without lines loads nothing.
  SetImage("D009");
  ASSERT_EQ(DocumentLinesLoad(&g_, StrFromZ(""), StrFromZ("")), 0);
  EXPECT_EQ(g_.rows_used, 4);
}

}  // namespace
}  // namespace datatest
}  // namespace tl

// ---- Through the window: typed into a pop-up, headless ---------------------------

namespace tl {
namespace scrtest {
namespace {

// The sample dictionary's "tickets" (file 2): NUMBER N8, N_LINE N4, DATE D8,
// CODE C10, QTY 3/9, AMOUNT 2/10; key 1 NUMBER + N_LINE. Its files go to a
// fresh folder.
class DocumentWindowTest : public ScreensTest {
 protected:
  static constexpr uint16_t kTickets = 2;
  void SetUp() override {
    ScreensTest::SetUp();
    char tmpl[] = "/tmp/tl_docwin_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    host_ = tmpl;
    uint16_t m = StrMark();
    std::string dict = FsFromHost(std::string(TL_SOURCE_DIR) + "/tests/fixtures/dict");
    std::string data = FsFromHost(host_);
    ASSERT_EQ(DictionaryLoad(S(dict), S("TL"), S(data)), 0);
    StrRelease(m);
    ASSERT_LT(DataFileOpen(kTickets, kModeCurrent), kFirstError);
    DocumentsInstall();
  }
  void TearDown() override {
    GridFree(&g_);
    DataFileCloseAll();
    HookSetFn<SysValueHook>(nullptr, kHookSysValue);
    ScreensTest::TearDown();
    std::system(("rm -rf '" + host_ + "'").c_str());
  }
  // Types a line's code and quantity (the focus on the code field) and
  // stores it in row r; the focus comes back to the code field.
  void TypeLine(uint16_t r, const char* code, const char* qty) {
    Type(code);
    Key(VK_TAB);
    Type(qty);
    KeyWith(VK_SHIFT, VK_TAB);  // back to the code (Tab on the last field confirms)
    Drain();
    GridSetCurrent(&g_, r);
    ASSERT_EQ(DocumentLineStore(&g_, kLineFromScreen), 0);
  }
  // The file's records (NUMBER N_LINE|CODE|QTY) in key order; the images
  // (the header on the screen) are kept.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    DataFileState state;
    EXPECT_EQ(DataFileStateSave(kTickets, &state), 0);
    for (Status s = DataFileMove(kTickets, kMoveFirst); s == 0;
         s = DataFileMove(kTickets, kMoveNext)) {
      std::string r(StrView(RecordImage(kTickets, kImageWork)));
      out.push_back(r.substr(0, 12) + "|" + r.substr(20, 10) + "|" + r.substr(30, 9));
    }
    EXPECT_EQ(DataFileStateRestore(&state), 0);
    return out;
  }
  std::string host_;
  Grid g_;
};

TEST_F(DocumentWindowTest, FourTypedLinesSavedReloadedOneDeletedSavedAgain) {
  Open("'Ticket:':'N8','Code:':'C10','Qty:':'39' /FILEDEF$=\"2;1,2;4,2;5,2\":WRITECAB0$=\"1\"");
  uint16_t width = 0;
  ASSERT_EQ(GridCreate(&g_, 2, 3, S(""), S(""), 20, &width), 0);
  Type("42");
  Key(VK_TAB);
  Drain();
  TypeLine(1, "1001", "1");
  TypeLine(2, "1002", "2.5");
  TypeLine(3, "1003", "3");
  TypeLine(4, "1004", "4");
  ASSERT_EQ(g_.rows_used, 4);
  EXPECT_EQ(Text(1), "      42");

  ASSERT_EQ(DocumentSave(&g_), 0);
  std::vector<std::string> saved = Lines();
  ASSERT_EQ(saved.size(), 5u);
  // CODE is of type C: its blanks become zeros.
  const char* want[] = {"      42    |", "      42   1|1001000000|    1.000",
                        "      42   2|1002000000|    2.500", "      42   3|1003000000|    3.000",
                        "      42   4|1004000000|    4.000"};
  EXPECT_EQ(saved[0].substr(0, 13), want[0]);  // the header (line fields as left)
  for (int i = 1; i < 5; ++i) EXPECT_EQ(saved[size_t(i)], want[i]);

  // Reloaded in key order into an empty grid; row 2 goes back to the screen.
  GridClear(&g_);
  ASSERT_EQ(DocumentLinesLoad(&g_, S(""), S("")), 0);
  ASSERT_EQ(g_.rows_used, 4);
  GridSetCurrent(&g_, 2);
  ASSERT_EQ(DocumentLineStore(&g_, kLineToScreen), 0);
  Drain();
  EXPECT_EQ(Text(2), "1002000000");
  EXPECT_EQ(Text(3), "    2.500");

  // Row 2 deleted, saved again: three lines numbered 1 to 3.
  ASSERT_EQ(DocumentLineDelete(&g_, S("1")), 0);
  ASSERT_EQ(DocumentSave(&g_), 0);
  saved = Lines();
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[1], want[1]);
  EXPECT_EQ(saved[2], "      42   2|1003000000|    3.000");
  EXPECT_EQ(saved[3], "      42   3|1004000000|    4.000");
  Key(VK_ESCAPE);
  Collect();
  ASSERT_EQ(DataFileClose(kTickets), 0);
  CheckResult res;
  ASSERT_EQ(DataFileCheck(kTickets, [](void*, const char*) {}, nullptr, &res), 0);
  EXPECT_EQ(res.problems, 0u);
  EXPECT_EQ(res.live, 4u);
}

}  // namespace
}  // namespace scrtest
}  // namespace tl
