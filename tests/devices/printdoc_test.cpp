// Print documents: templates printed to file devices, the bytes compared with
// the expected files of tests/fixtures/print byte for byte.
#include "devices/printdoc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/dict_fixture.h"
#include "data/selection.h"
#include "devices/device.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace tl {
namespace {

using datatest::S;
using datatest::V;

// file 1 "tlines": a ticket's lines, key DOC + N_LINE.
// file 2 "sales":  one sale per record, key CODE.
const char* kDict =
    "01*    *01tlines\r\n"
    "01       004 ADOC\r\n"
    "01       002 NN_LINE\r\n"
    "01       012 AITEM\r\n"
    "01       003 NQTY\r\n"
    "01       007 2PRICE\r\n"
    "02*    *02sales\r\n"
    "02       004 ACODE\r\n"
    "02       010 ANAME\r\n"
    "02       008 2AMOUNT\r\n"
    "31<0001004>\r\n";

constexpr uint16_t kLines = 1;
constexpr uint16_t kSales = 2;

std::string Expected(const std::string& name) {
  std::ifstream in(std::string(TL_SOURCE_DIR) + "/tests/fixtures/print/" + name, std::ios::binary);
  if (!in) return "<missing " + name + ">";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrintDocTest : public datatest::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    ASSERT_EQ(Load(kDict), 0);
    env8_ = EnvCount(kEnvSecDocLines);
  }
  void TearDown() override {
    EXPECT_EQ(EnvCount(kEnvSecDocLines), env8_) << "a print left its lines behind";
    DataFileCloseAll();
    DataFixture::TearDown();
  }

  void Record(uint16_t file, const std::vector<std::string>& fields) {
    RecordClear(file);
    for (size_t i = 0; i < fields.size(); ++i)
      ASSERT_EQ(FieldSet(file, uint16_t(i + 1), S(fields[i])), 0) << fields[i];
    ASSERT_EQ(DataFileAdd(file), 0);
  }
  void Set(const std::string& statement) {
    ASSERT_EQ(EvaluateStatement(S(statement)), 0) << statement;
  }
  // Prints with the given texts; the status.
  Status Print(const std::string& device, const std::string& doc, const std::string& settings = "",
               const std::string& cond = "", const std::string& limits = "",
               const std::string& copies = "", const std::string& progress = "") {
    DocumentParams p{};
    p.device = S(device);
    p.document = S(doc);
    p.settings = S(settings);
    p.condition = S(cond);
    p.limits = S(limits);
    p.copies = S(copies);
    p.progress = S(progress);
    return DocumentPrint(p, kNoStream, nullptr);
  }

  uint16_t env8_ = 0;
};

// ---- The 40-column receipt -------------------------------------------------------

// Header, band lines over the ticket's lines with totals, relative lines, a
// conditional line and a closing line.
const std::string kReceipt =
    "01010\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\x17SHOP$\r\n"
    "02001Ticket:|\\\\\\\\\x17,DOC{1}\r\n"
    "03001----------------------------------------\x17\r\n"
    "04001\\\\\\\\\\\\\\\\\\\\\\\\|###|####.##|#####.##\x19"
    "ITEM{1},QTY{1},PRICE{1},QTY{1}*PRICE{1} /TOTALBASE%=1\r\n"
    "05024----------------\x18\r\n"
    "06001TOTAL                         |#####.##\x18,_#(3) /WD=40\r\n"
    "00001_#(1)>=5\tMany items:|###\x17,_#(1)\r\n"
    "00001_#(3)>1000\tNever printed\x17\r\n"
    "02005Thank you for your visit\x18\r\n";

class ReceiptTest : public PrintDocTest {
 protected:
  void SetUp() override {
    PrintDocTest::SetUp();
    ASSERT_EQ(DataFileOpen(kLines, kModeCurrent), 2);
    Record(kLines, {"0001", "1", "Bread", "2", "1.25"});
    Record(kLines, {"0001", "2", "Milk", "1", "0.99"});
    Record(kLines, {"0001", "3", "Apples", "3", "2.40"});
    Record(kLines, {"0002", "1", "Other ticket", "1", "9.99"});
    Set("SHOP$='   Tillora Demo'");
    Put("RECEIPT.PDC", kReceipt);
    ASSERT_EQ(DataFileFind(kLines, 1, S("0001"), kFindSoft), 0);
  }
};

TEST_F(ReceiptTest, PrintsHeaderBandTotalsConditionalLineAndFooter) {
  EXPECT_EQ(Print("receipt.txt /LP=0 /WD=40", "RECEIPT.PDC", "", "", "0001"), 0);
  EXPECT_EQ(Get("receipt.txt"), Expected("receipt.txt"));
  // The totals stay readable after the print: quantity 6, amount 10.69.
  const uint16_t m = StrMark();
  EXPECT_EQ(V(EvaluateText(S("_#(1)"))), "6");
  EXPECT_EQ(V(EvaluateText(S("_#(3)"))), "10.69");
  StrRelease(m);
}

TEST_F(ReceiptTest, CopiesStartAgainWithClearedTotals) {
  EXPECT_EQ(Print("receipt.txt /LP=0 /WD=40", "RECEIPT.PDC", "", "", "0001", "1"), 0);
  EXPECT_EQ(Get("receipt.txt"), Expected("receipt.txt") + Expected("receipt.txt"));
}

// Each extra copy first releases the file's record selection (the earlier
// one becomes current again); the copies still print the ticket whole.
TEST_F(ReceiptTest, EachExtraCopyReleasesTheRecordSelection) {
  struct Case {
    const char* copies;
    uint32_t left;  // entries of the selection current afterwards
  } cases[] = {{"", 1}, {"1", 3}, {"2", 0}};
  for (const Case& c : cases) {
    const uint16_t m = StrMark();
    ASSERT_EQ(SelectionBuild(kLines, 1, S("0001"), S("0001"), 10, 0, S("")), 0);
    ASSERT_EQ(SelectionBuild(kLines, 1, S("0002"), S("0002"), 10, 0, S("")), 0);
    StrRelease(m);
    ASSERT_EQ(SelectionCount(kLines), 1u);
    ASSERT_EQ(DataFileFind(kLines, 1, S("0001"), kFindSoft), 0);
    EXPECT_EQ(Print("receipt.txt /LP=0 /WD=40", "RECEIPT.PDC", "", "", "0001", c.copies), 0);
    std::string want;
    for (int n = 0; n <= std::atoi(c.copies); ++n) want += Expected("receipt.txt");
    EXPECT_EQ(Get("receipt.txt"), want) << c.copies;
    EXPECT_EQ(SelectionCount(kLines), c.left) << c.copies;
    SelectionReleaseAll();
  }
}

TEST_F(ReceiptTest, ConditionFiltersTheBandAndLimitsEndIt) {
  // Only lines of a quantity below 3; the condition also picks the first one.
  EXPECT_EQ(Print("receipt.txt /LP=0 /WD=40", "RECEIPT.PDC", "", "QTY{1}<3", "0001"), 0);
  const std::string out = Get("receipt.txt");
  EXPECT_NE(out.find("Bread"), std::string::npos);
  EXPECT_NE(out.find("Milk"), std::string::npos);
  EXPECT_EQ(out.find("Apples"), std::string::npos);
  EXPECT_EQ(out.find("Other ticket"), std::string::npos);
  EXPECT_EQ(out.find("Many items"), std::string::npos);  // 3 items only
}

TEST_F(ReceiptTest, SettingsItemOneFalseOpensNothing) {
  EXPECT_EQ(Print("receipt.txt /LP=0", "RECEIPT.PDC", "0"), OutOfData);
  EXPECT_FALSE(Exists("receipt.txt"));
  // Item 2 false: the document is not printed, but the device was opened.
  EXPECT_EQ(Print("receipt.txt /LP=0", "RECEIPT.PDC", "1,0"), 0);
  EXPECT_EQ(Get("receipt.txt"), "");
}

// ---- A report over pages ------------------------------------------------------------

// Page length 12: a title and a column header (CONTINUE% ends the header of
// later pages before the first-page-only line), six records a page (the page
// footer at row 11 leaves row 9 as the last usable one), the footer on each
// page, the grand total once.
const std::string kReport =
    "01001SALES REPORT                |Page|##\x17,,_DEVPAG\r\n"
    "02001CODE NAME            AMOUNT\x17 /CONTINUE%=5:0\r\n"
    "03001(first page only)\x17\r\n"
    "04001\\\\\\\\|\\\\\\\\\\\\\\\\\\\\|#####,.##\x19,, /TOTALBASE%=1\r\n"
    "11001Carried |#######,.##\x17\x17,_#(2)\r\n"
    "12001Total   |#######,.##\x17,_#(2)\r\n";

class ReportTest : public PrintDocTest {
 protected:
  void SetUp() override {
    PrintDocTest::SetUp();
    ASSERT_EQ(DataFileOpen(kSales, kModeCurrent), 2);
    for (int i = 1; i <= 14; ++i) {
      char code[8], amount[16];
      std::snprintf(code, sizeof code, "S%03d", i);
      std::snprintf(amount, sizeof amount, "%d.%02d", i * 100, i);
      Record(kSales, {code, "Item " + std::to_string(i), amount});
    }
    Put("REPORT.PDC", kReport);
    ASSERT_EQ(DataFileMove(kSales, kMoveFirst), 0);
  }
};

TEST_F(ReportTest, OverflowsWithFootersHeadersAndContinue) {
  EXPECT_EQ(Print("report.txt /LP=12 /WD=40", "REPORT.PDC", "", "", "\xFF"), 0);
  EXPECT_EQ(Get("report.txt"), Expected("report.txt"));
}

TEST_F(ReportTest, ContinueBeforeTheFirstLineStops) {
  Put("BAD.PDC",
      "01001Head\x17 /CONTINUE%=5:1\r\n"
      "02001\\\\\\\\\x19"
      "CODE{2}\r\n"
      "11001Foot\x17\x17\r\n");
  EXPECT_EQ(Print("bad.txt /LP=12", "BAD.PDC", "", "", "\xFF"), PRCSTCKERROR);
}

TEST_F(ReportTest, BreakForcesAPageAndBrkendEndsTheBand) {
  Put("BRK.PDC",
      "01001P|##\x17,_DEVPAG\r\n"
      "02001\\\\\\\\\x19"
      "CODE{2} /BREAK$=CODE{2}=='S003' /BRKEND$=CODE{2}>'S004'\r\n"
      "03001end\x18\r\n");
  EXPECT_EQ(Print("brk.txt /LP=10 /WD=20", "BRK.PDC", "", "", "\xFF"), 0);
  EXPECT_EQ(Get("brk.txt"),
            "P  1\r\nS001\r\nS002\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"  // BREAK$ true for S003
            "P  2\r\nS003\r\nS004\r\nend\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

// Nested bands: a ticket line (band) with its item lines (nested band). When
// the items overflow, the page header's CONTINUE%=3:1 goes back one band line:
// the ticket line prints again on the new page and its items go on below it.
TEST_F(PrintDocTest, NestedBandsContinueOnTheNextPage) {
  ASSERT_EQ(DataFileOpen(kLines, kModeCurrent), 2);
  const char* items[][2] = {{"0001", "a"}, {"0001", "b"}, {"0001", "c"},
                            {"0002", "d"}, {"0002", "e"}, {"0002", "f"},
                            {"0002", "g"}, {"0003", "h"}, {"0003", "i"}};
  int n = 0;
  for (auto& it : items) Record(kLines, {it[0], std::to_string(++n), it[1], "1", "1"});
  Put("NEST.PDC",
      "01001Tickets|P|#\x17,,_DEVPAG /CONTINUE%=3:1\r\n"
      "02001Ticket|\\\\\\\\\x19,D$=DOC{1} /MAXLINE%=7\r\n"
      "03003\\\x19ITEM{1} /BRKEND$=DOC{1}<>D$\r\n");
  ASSERT_EQ(DataFileMove(kLines, kMoveFirst), 0);
  EXPECT_EQ(Print("nest.txt /LP=8 /WD=20", "NEST.PDC", "", "", "\xFF"), 0);
  EXPECT_EQ(Get("nest.txt"), Expected("nested.txt"));
}

// A band driven by ATEND$ alone (no data file), rows LINESTEP% + EXTRASTEP%
// apart, the progress expression run before the pass and once per record.
TEST_F(PrintDocTest, AtendStepsAndProgress) {
  Put("AT.PDC", "01001\\\\\\\\|#\x19'row',N /ATEND$=(N=N+1)<4 /LINESTEP%=2 /EXTRASTEP%=1\r\n");
  Set("N=0");
  Set("P=0");
  EXPECT_EQ(Print("at.txt /LP=0", "AT.PDC", "", "", "", "", "P=P+1"), 0);
  EXPECT_EQ(Get("at.txt"), "\r\nrow  0\r\n\r\n\r\nrow  1\r\n\r\n\r\nrow  2\r\n\r\n\r\nrow  3\r\n");
  EXPECT_EQ(EvaluateInteger(S("P")), 5);
}

TEST_F(PrintDocTest, AuxIsClearedDuringThePrintAndTotalsKeptOnRequest) {
  Put("AUX.PDC", "01001#|#\x17_AUX,5 /TOTALBASE%=1\r\n");
  Set("_AUX=3");
  Set("_#('DIM';255)");
  Set("_#(1)=100");
  Set("_AUXSTAT=5");  // 0x01: keep the totals
  EXPECT_EQ(Print("aux.txt /LP=0", "AUX.PDC"), 0);
  EXPECT_EQ(Get("aux.txt"), "0 5\r\n");
  EXPECT_EQ(EvaluateInteger(S("_AUX")), 3);
  EXPECT_EQ(EvaluateInteger(S("_AUXSTAT")), 0);  // bits 0x07 cleared afterwards
  EXPECT_EQ(EvaluateInteger(S("_#(1)")), 105);
  // Without the bit each pass starts from cleared totals.
  EXPECT_EQ(Print("aux.txt /LP=0", "AUX.PDC"), 0);
  EXPECT_EQ(EvaluateInteger(S("_#(1)")), 5);
}

TEST_F(PrintDocTest, ConsolePrintsADocumentOverAFile) {
  ASSERT_EQ(DataFileOpen(kSales, kModeExclusive), 2);
  Record(kSales, {"S001", "Bread", "1.25"});
  Record(kSales, {"S002", "Milk", "0.99"});
  DataFileCloseAll();
  Put("LIST.PDC",
      "01001\\\\\\\\|#####,.##\x19"
      "CODE{2},AMOUNT{2} /TOTALBASE%=1\r\n"
      "01001Total|#####,.##\x18,_#(1)\r\n");
  auto run = [&](const std::string& args) {
    const std::string cmd =
        std::string(TL_BINARY_DIR) + "/tools/tlx -C '" + host_ + "' print " + args;
    std::string out;
    if (FILE* f = ::popen(cmd.c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, f)) out += buf;
      ::pclose(f);
    }
    return out;
  };
  EXPECT_EQ(run("'list.txt /LP=0' LIST.PDC --file sales --limits S"), "0\n");
  EXPECT_EQ(Get("list.txt"), "S001     1.25\r\nS002     0.99\r\nTotal     2.24\r\n");
  EXPECT_EQ(run("'list.txt /LP=0' LIST.PDC --file sales --limits S --cond \"AMOUNT{2}<1\""), "0\n");
  EXPECT_EQ(Get("list.txt"), "S002     0.99\r\nTotal     0.99\r\n");
  EXPECT_EQ(run("list.txt MISSING.PDC"), "#164 File Not Found\n");
  EXPECT_EQ(run("list.txt LIST.PDC --settings 0"), "#127 Out of Data\n");
}

// A print started from inside a line of another print (through an
// application function): its lines go after the outer ones and leave again,
// and the outer print goes on with its own lines.
DynString InnerPrint(DynString name, DynString) {
  if (StrView(name) != "_INNER$") return StrError(kNothing);
  DocumentParams p{};
  p.device = StrFromZ("inner.txt /LP=0 /WD=8");
  p.document = StrFromZ("INNER.PDC");
  const Status s = DocumentPrint(p, kNoStream, nullptr);
  return s ? StrError(s) : StrFromZ("done");
}

TEST_F(PrintDocTest, PrintsNest) {
  Put("OUTER.PDC",
      "01001\\\\\\\\\\|\\\\\\\\\\\\\\\\\x17'outer',_INNER$(1)\r\n"
      "00001_INNER$(1)=='done'\tafter the inner print\x17\r\n");
  Put("INNER.PDC", "01003inner\x17\r\n02003two\x17\r\n");
  HookSetFn(&InnerPrint, kHookAppFunction);
  EXPECT_EQ(Print("outer.txt /LP=0 /WD=30", "OUTER.PDC"), 0);
  HookSet(nullptr, kHookAppFunction);
  EXPECT_EQ(Get("inner.txt"), "  inner\r\n  two\r\n");
  // The inner print ran in the condition, with the outer head at a line
  // start: the outer print still has its own width, not the inner 8.
  EXPECT_EQ(Get("outer.txt"), "outer done    \r\nafter the inner print\r\n");
}

// MAXLINE% counted back from the page length, and WD narrowing one line.
TEST_F(ReportTest, MaxlineFromThePageEndAndLineWidth) {
  Put("MAX.PDC",
      "01001CODES\x17\r\n"
      "02001\\\\\\\\\x19"
      "CODE{2} /MAXLINE%=-4 /BRKEND$=CODE{2}>'S005'\r\n"
      "03001wrapped at five\x18 /WD=5\r\n");
  EXPECT_EQ(Print("max.txt /LP=8 /WD=40", "MAX.PDC", "", "", "\xFF"), 0);
  EXPECT_EQ(Get("max.txt"),
            "CODES\r\nS001\r\nS002\r\nS003\r\n\r\n\r\n\r\n\r\n"  // rows 2..4 of 8
            "CODES\r\nS004\r\nS005\r\nwrapp\r\ned at\r\n five\r\n\r\n\r\n");
}

// Bit 0x04 of _UPSTAT: the band steps to the plain next record and ends at
// the end of the file (the band condition still picks what prints).
TEST_F(ReportTest, UpstatBitStepsToThePlainNextRecord) {
  Put("UP.PDC",
      "01001\\\\\\\\\x19"
      "CODE{2} /LINESTEP%=1\r\n");
  Set("_UPSTAT=5");
  EXPECT_EQ(Print("up.txt /LP=0", "UP.PDC", ",,,CODE{2}>'S011'", "", "\xFF"), 0);
  Set("_UPSTAT=1");
  EXPECT_EQ(Get("up.txt"), "S012\r\nS013\r\nS014\r\n");
}

// ---- Bad input -------------------------------------------------------------------------

TEST_F(PrintDocTest, BadTemplatesStopThePrint) {
  Put("NOSEP.PDC", "01001Header\x17\r\n02001no separator here\r\n");
  Put("LOOP.PDC", "01001A\x17\r\n     :INCLUDE 'LOOP2.PDC'\r\n");
  Put("LOOP2.PDC", "     :INCLUDE 'LOOP.PDC'\r\n");
  Put("MISSINC.PDC", "01001A\x17\r\n     :INCLUDE 'NOWHERE.PDC'\r\n");
  Put("MISSDYN.PDC", "     :DYNAMIC_LINE 'NOWHERE.TXT'\r\n");
  struct Case {
    const char* doc;
    Status expected;
  } cases[] = {
      {"NOSEP.PDC", kNothing},   {"LOOP.PDC", BADINPUTDATA},   {"MISSINC.PDC", kNothing},
      {"MISSDYN.PDC", kNothing}, {"ABSENT.PDC", FileNotFound}, {"", FileNotFound},
  };
  for (const Case& c : cases) {
    ErrorClear();
    EXPECT_EQ(Print("bad.txt", c.doc), c.expected) << c.doc;
  }
  // The line without separator stops the print after the header was printed.
  ErrorClear();
  EXPECT_EQ(Print("bad.txt /LP=0", "NOSEP.PDC"), kNothing);
  EXPECT_EQ(Get("bad.txt"), "Header");
  ErrorClear();
  EXPECT_EQ(Print("bad.txt", "ABSENT.PDC"), FileNotFound);
  EXPECT_NE(Context().find("ABSENT.PDC"), std::string::npos);
}

TEST_F(PrintDocTest, MaskLongerThanTheWidthWraps) {
  Put("WIDE.PDC", "01003\\\\\\\\\\\\\\\\\\\\\\\\\x17X$\r\n02001end\x17\r\n");
  Set("X$='ABCDEFGHIJKL'");
  EXPECT_EQ(Print("wide.txt /LP=0 /WD=8", "WIDE.PDC"), 0);
  // Six characters fit from column 3, the rest goes on the next line.
  EXPECT_EQ(Get("wide.txt"), "  ABCDEF\r\nGHIJKL\r\nend\r\n");
}

TEST_F(PrintDocTest, ExpressionErrorStopsAndClosesTheDevice) {
  Put("ERR.PDC", "01001\\\\\\\\\x17 1+'a'\r\n02001never\x17\r\n");
  EXPECT_EQ(Print("err.txt /LP=0", "ERR.PDC"), TypeMismatch);
  EXPECT_EQ(Get("err.txt"), "");
  EXPECT_EQ(StreamOpenCount(), 0);
}

// ---- Lines, directives, splitting -------------------------------------------------

TEST_F(PrintDocTest, LineParseTakesTheColumnsApart) {
  DocLine l;
  const std::string a = "05010\\\\\\|###.##\x17NAME$, TOTAL# /TOTALBASE%=1",
                    b = "SI001foot\x19\x19", c = "00004A$=='x'\ttext\x18", d = "01001no separator";
  ASSERT_EQ(DocumentLineParse(S(a), &l), 0);
  EXPECT_EQ(l.row, 5);
  EXPECT_EQ(l.column, 10);
  EXPECT_EQ(l.kind, kDocKindFixed);
  EXPECT_EQ(V(l.layout), "\\\\\\|###.##");
  EXPECT_EQ(V(l.expressions), "NAME$, TOTAL#");
  EXPECT_EQ(V(l.options), "/TOTALBASE%=1");
  ASSERT_EQ(DocumentLineParse(S(b), &l), 0);
  EXPECT_EQ(l.row, 1);
  EXPECT_EQ(l.kind, kDocKindBand | kDocFooter);
  const uint16_t m = StrMark();
  ASSERT_EQ(DocumentLineParse(S(c), &l), 0);
  EXPECT_TRUE(l.conditional);
  EXPECT_EQ(V(l.condition), "A$=='x'");
  EXPECT_EQ(V(l.text), "00004text\x18");
  EXPECT_EQ(l.kind, kDocKindRelative);
  StrRelease(m);
  EXPECT_EQ(DocumentLineParse(S(d), &l), kNothing);
}

TEST_F(PrintDocTest, TotalsTheWorkedExample) {
  // Row 05, column 010, two pieces, NAME$ and TOTAL#, slot 1 of _#.
  Put("EX.PDC", "05010\\\\\\\\\\\\|###.##\x17NAME$,TOTAL# /TOTALBASE%=1\r\n");
  Set("NAME$='Anna'");
  Set("TOTAL#=12.5");
  EXPECT_EQ(Print("ex.txt /LP=0", "EX.PDC"), 0);
  EXPECT_EQ(Get("ex.txt"), "\r\n\r\n\r\n\r\n         Anna    12.50\r\n");
  const uint16_t m = StrMark();
  EXPECT_EQ(V(EvaluateText(S("_#(1)"))), "12.5");
  StrRelease(m);
}

TEST_F(PrintDocTest, ConditionalLinePrintsOnTheHeadLineOrBelow) {
  // ST=2. The first line fills the width: the head goes to column 1 of line
  // 2, where the first conditional line prints; the second one prints ST
  // lines below the head, which is then inside line 2.
  Put("COND.PDC",
      "01001ABCDEFGHIJ\x17\r\n"
      "00001\tcol one\x17\r\n"
      "00001\tafter\x17\r\n"
      "00001 0 \tnever\x17\r\n");
  EXPECT_EQ(Print("cond.txt /LP=0 /WD=10 /ST=2", "COND.PDC"), 0);
  EXPECT_EQ(Get("cond.txt"), "ABCDEFGHIJ\r\ncol one\r\n\r\nafter\r\n");
}

TEST_F(PrintDocTest, IncludeAndDynamicLinesLoadInPlace) {
  Put("MAIN.PDC",
      "01001first\x17\r\n"
      "     :INCLUDE 'PART'+'.PDC'\r\n"
      "     :DYNAMIC_LINE 'DYN.TXT'\r\n"
      "09001last\x17\r\n");
  Put("PART.PDC", "02001part\x17\r\n");
  Put("DYN.TXT", "SHOW#>0\tdyn\x18\r\n");
  EnvPush(kEnvSecDocLines, S("an outer print's line"));
  uint16_t first, end;
  ASSERT_EQ(DocumentLoad(S("MAIN.PDC"), &first, &end), 0);
  EXPECT_EQ(first, env8_ + 1);
  ASSERT_EQ(end, first + 4);
  EXPECT_EQ(V(EnvGet(kEnvSecDocLines, first + 1)), "02001part\x17");
  EXPECT_EQ(V(EnvGet(kEnvSecDocLines, first + 2)), "    1SHOW#>0\tdyn\x18");
  EnvPopTo(kEnvSecDocLines, first);
  // A nested print leaves the outer print's lines alone.
  Set("SHOW#=1");
  EXPECT_EQ(Print("main.txt /LP=0", "MAIN.PDC"), 0);
  EXPECT_EQ(EnvCount(kEnvSecDocLines), first);
  EXPECT_EQ(V(EnvGet(kEnvSecDocLines, first - 1)), "an outer print's line");
  EnvPopTo(kEnvSecDocLines, env8_);
  EXPECT_EQ(Get("main.txt"), "first\r\npart\r\ndyn\r\n\r\n\r\n\r\n\r\n\r\nlast\r\n");
}

TEST_F(PrintDocTest, DeviceDocumentSplit) {
  Set("DEV$='tickets.log /LP=0'");
  struct Case {
    const char* text;
    int part;
    const char* expected;
  } cases[] = {
      {"LPT1 /LP=66, TICKET.PDC", 1, "LPT1 /LP=66"},
      {"LPT1 /LP=66, TICKET.PDC", 2, "TICKET.PDC"},
      {"TICKET.PDC", 1, ""},
      {"TICKET.PDC", 2, "TICKET.PDC"},
      {"DEV$,REPORT.PDC /FILE=sales", 1, "tickets.log /LP=0"},
      {"DEV$,REPORT.PDC /FILE=sales", 2, "REPORT.PDC"},
      {"DEV$,REPORT.PDC /FILE=sales", 3, "SALES"},
  };
  for (const Case& c : cases) {
    const uint16_t m = StrMark();
    EXPECT_EQ(V(DeviceDocumentSplit(S(c.text), c.part)), c.expected) << c.text << " " << c.part;
    StrRelease(m);
  }
  EXPECT_EQ(SysInt(kSysCurFil), kSales);  // part 3 made sales current
}

TEST_F(PrintDocTest, TextFileAsDataStream) {
  Put("DATA.TXT", "first line\r\nsecond\tB\r\nthird\r\n");
  Put("TXT.PDC",
      "01001--\x17\r\n"
      "02001\\\\\\\\\\\\\\\\\\\\\\\\|\\\\\x19\r\n"
      "03001==\x18\r\n");
  EXPECT_EQ(DocumentPrintFile(S("txt.txt /LP=0"), S("TXT.PDC"), S(Path("DATA.TXT"))), 0);
  // Piece 1 takes the line (or its first tab field), piece 2 the second field.
  EXPECT_EQ(Get("txt.txt"),
            "--\r\nfirst line     \r\nsecond       B \r\nthird          \r\n==\r\n");
}

// PrintFile with a document name prints the file as that document's data
// stream; with an empty (blank) one, line by line as before.
TEST_F(PrintDocTest, PrintFileWithADocumentName) {
  Put("DATA.TXT", "first line\r\nsecond\r\n");
  Put("TXT.PDC", "01001--\x17\r\n02001\\\\\\\\\\\\\x19\r\n");
  EXPECT_EQ(PrintFile(S("doc.txt /LP=0"), S(Path("DATA.TXT")), S("TXT.PDC")), 0);
  EXPECT_EQ(Get("doc.txt"), "--\r\nfirst \r\nsecond\r\n");  // a mask of six
  EXPECT_EQ(PrintFile(S("plain.txt /LP=0"), S(Path("DATA.TXT")), S("  ")), 0);
  EXPECT_EQ(Get("plain.txt"), "first line\r\nsecond\r\n");
  EXPECT_EQ(PrintFile(S("doc.txt /LP=0"), S(Path("NONE.TXT")), S("TXT.PDC")), FileNotFound);
}

TEST_F(PrintDocTest, HeaderImageFoundByDocumentName) {
  Put("pdf_REP.png", "x");
  Put("EMPTY.PDC", "01001x\x17\r\n");
  Put("REPORT.PDC", "01001x\x17\r\n");
  EnvSet(kEnvSecSystem, kEnvItemDocPath, S(root_));
  EXPECT_EQ(Print("img.txt", "REPORT.PDC"), 0);
  EXPECT_NE(V(EnvGet(kEnvSecDialog, kEnvItemHeaderImage)).find("pdf_REP.png"), std::string::npos);
  // With a database name (field 2 of item 0.11) its own image comes first.
  Put("pdf_shop_REPORT.png", "x");
  EnvSet(kEnvSecSystem, kEnvItemDbList, S("host,shop"));
  EXPECT_EQ(Print("img.txt", "REPORT.PDC"), 0);
  EXPECT_NE(V(EnvGet(kEnvSecDialog, kEnvItemHeaderImage)).find("pdf_shop_REPORT.png"),
            std::string::npos);
  Put("pdf_EMPTY.png", "x");
  EXPECT_EQ(Print("img.txt", "EMPTY.PDC"), 0);
  EXPECT_NE(V(EnvGet(kEnvSecDialog, kEnvItemHeaderImage)).find("pdf_EMPTY.png"), std::string::npos);
}

}  // namespace
}  // namespace tl
