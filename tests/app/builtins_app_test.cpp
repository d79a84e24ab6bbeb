// Tests of the built-in functions of the application layer, driven through
// the evaluator in a temporary folder: numbers as typed and date arithmetic
// (FN#VALN), dates and times of values and of files (FN$DATE, TIME$), masks,
// procedure files and the command provider (EXEC$), reading and writing files
// by path (READ$, WRITE and the settings-file update), FN#FLEN, and the names
// MACRO$ looks up.
#include "app/builtins_app.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "app_fixture.h"
#include "core/num.h"
#include "core/tables.h"
#include "format/clock.h"
#include "lang/builtins.h"
#include "lang/expr.h"

namespace tl {
namespace {

using apptest::S;

// A constant clock gives FN$DATE() and TIME$() exact expected values: 13:05:09.250 appears as
// "1305" in the default style and in full in style 7.
ClockTime FixedClock() { return ClockTime{2024, 1, 31, 13, 5, 9, 250}; }

class BuiltinsAppTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    BuiltinsAppInit();
    ClockSetSource(&FixedClock);
  }
  void TearDown() override {
    // The clock source and the command hook are not part of the test object, so both are cleared
    // here; CommandsGoToTheCommandProvider relies on starting without a provider.
    ClockSetSource(nullptr);
    HookSet(nullptr, kHookCommand);
    AppFixture::TearDown();
  }
  // "N:<number text>", "S:<text>", "null" or "E<code>"; the area is released.
  std::string Eval(const std::string& text) {
    // The status tells the kind of result as well as a failure. The value is then the newest
    // number or string, so it is read before anything else is evaluated.
    const Status s = Evaluate(S(text));
    std::string r;
    if (s == kExprNumber) {
      r = "N:" + std::string(StrView(NumNewestToText()));
    } else if (s == kExprString) {
      r = "S:" + std::string(StrView(StrNewest()));
    } else if (s == NullExpression) {
      r = "null";
    } else {
      r = "E" + std::to_string(s);
    }
    // r already holds a copy of the text. Releasing to mark_ also frees the S(text) argument,
    // which the base TearDown would otherwise report as left behind.
    StrRelease(mark_);
    return r;
  }
  // Rows share one runtime and run in order, so a variable set by one row is visible to the next.
  void Run(const char* const (*cases)[2], size_t n) {
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(Eval(cases[i][0]), cases[i][1]) << cases[i][0];
  }
  static std::string Detail() {
    return std::string(StrView(EnvGet(kEnvSecDialog, kEnvItemErrorDetail)));
  }
  // Sets a file's last-write time to a local date and time.
  void Touch(const std::string& rel, int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime work out whether summer time applies; a fixed 0 would shift a date such as 6 May
    // by an hour in zones that observe it.
    tm.tm_isdst = -1;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::mktime(&tm);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, (host_ + "/" + rel).c_str(), times, 0), 0);
  }
};

// A macro because sizeof needs the array itself; inside a function taking the table it would
// measure a pointer.
#define RUN_CASES(table) Run(table, sizeof(table) / sizeof(table[0]))

// ---- FN#VALN ---------------------------------------------------------------------

TEST_F(BuiltinsAppTest, NumbersAsTyped) {
  // Text that is no number counts as 0, while a wrong argument type gives 128 and an unknown
  // option or a bad argument count 147.
  const char* const cases[][2] = {
      {"FN#VALN('12.5')", "N:12.5"},    {"FN#VALN(' -3 ';'N')", "N:-3"},
      {"FN#VALN('1.005')", "N:1.01"},   {"FN#VALN('abc')", "N:0"},
      {"FN#VALN('')", "N:0"},           {"FN#VALN(5)", "E128"},
      {"FN#VALN('5';'Q')", "E147"},     {"FN#VALN()", "E147"},
      {"FN#VALN('1';'N';1;2)", "E147"},
  };
  RUN_CASES(cases);
  // _ACCEPT# counts fields from 1: field 2 of "x,12.50" is 12.50, doubled 25.
  ASSERT_EQ(EnvSet(kEnvSecDialog, kEnvItemDialogResult, S("x,12.50")), 0);
  EXPECT_EQ(Eval("_ACCEPT#(2)*2"), "N:25");
}

TEST_F(BuiltinsAppTest, DateDifferences) {
  // Here the third argument is a date, quoted or not, instead of an amount. 'M' and 'Y' ignore the
  // smaller parts: November 2023 to March 2025 is 2 * 12 + 3 - 11 = 16 months although the last is
  // incomplete, and 2025 - 2023 gives 2 years.
  const char* const cases[][2] = {
      {"FN#VALN('20240301';'D';20240201)", "N:29"},
      {"FN#VALN('20240301';'D';'20240201')", "N:29"},
      {"FN#VALN('20240201';'D';20240301)", "N:-29"},
      {"FN#VALN('20250101';'D';20240101)", "N:366"},  // exact days: 2024 is a leap year
      {"FN#VALN('20240101';'D';20231231)", "N:1"},    // across the end of a year
      {"FN#VALN('20240201';'D';20231231)", "N:32"},
      {"FN#VALN('20231231';'D';20240201)", "N:-32"},
      {"FN#VALN('20260101';'D';20250101)", "N:365"},
      {"FN#VALN('20240229';'D';20230228)", "N:366"},
      {"FN#VALN('20250301';'D';20241201)", "N:90"},
      {"FN#VALN('20240315';'D';20240310)", "N:5"},
      {"FN#VALN('20250315';'M';20231120)", "N:16"},
      {"FN#VALN('20250315';'Y';20231120)", "N:2"},
      {"FN#VALN('20250315';'V';20231120)", "N:0"},
  };
  RUN_CASES(cases);
}

TEST_F(BuiltinsAppTest, DateArithmetic) {
  // 'M' stops at the month's last day, but 'Y' rolls over: 29 February 2024 plus one year is 1
  // March 2025. 'V' carries parts that are out of range: 32 January becomes 1 February, and month
  // 13 with day 0 goes to January 2025 and back one day to 31 December 2024.
  const char* const cases[][2] = {
      {"FN#VALN('20240131';'M';1)", "N:20240229"},  // moved to the month's last day
      {"FN#VALN('20230131';'M';1)", "N:20230228"},
      {"FN#VALN('20240331';'M';-1)", "N:20240229"},
      {"FN#VALN('20240115';'M';-2)", "N:20231115"},
      {"FN#VALN('20240115';'M';24)", "N:20260115"},
      {"FN#VALN('20240131';'D';1)", "N:20240201"},
      {"FN#VALN('20240301';'D';-1)", "N:20240229"},
      {"FN#VALN('20230301';'D';-1)", "N:20230228"},
      {"FN#VALN('20241231';'D';366)", "N:20260101"},
      {"FN#VALN('20240101';'D';10000)", "N:20510519"},
      {"FN#VALN('21000228';'D';1)", "N:21000229"},  // every fourth year is a leap year
      {"FN#VALN('20240229';'Y';1)", "N:20250301"},
      {"FN#VALN('20240229';'Y';-4)", "N:20200229"},
      {"FN#VALN('20240132';'V')", "N:20240201"},
      {"FN#VALN('20240100';'V')", "N:20231231"},
      {"FN#VALN('20241300';'V')", "N:20241231"},
      {"FN#VALN('20240101';'D';0.6)", "N:20240102"},  // the amount is rounded
      {"FN#VALN('';'D';5)", "N:0"},                   // a blank date
  };
  RUN_CASES(cases);
}

TEST_F(BuiltinsAppTest, ImpossibleDates) {
  // 163 marks text that is not a date or an amount, 168 a base or result outside the calendar: the
  // day after 99991231 would need a fifth year digit, and year 1 minus 2 lies before year 1.
  const char* const cases[][2] = {
      {"FN#VALN('2024013';'D';1)", "E163"},
      {"FN#VALN('2024-01-31';'D';1)", "E163"},
      {"FN#VALN('20240101';'D';'abc')", "E163"},
      {"FN#VALN('99991231';'D';1)", "E168"},
      {"FN#VALN('00010101';'Y';-2)", "E168"},
      {"FN#VALN('20240101';'D';-99999999)", "E168"},
      {"FN#VALN('20240101';'M';-999999999999)", "E168"},
      {"FN#VALN('20240101';'D';99999999)", "E168"},  // an impossible date as base
  };
  RUN_CASES(cases);
}

// ---- Dates, times and masks ---------------------------------------------------------

TEST_F(BuiltinsAppTest, DatesTimesAndMasks) {
  // A lone number is seconds, so '90' is 1:30, and a single colon separates minutes from seconds.
  // Times wrap at 24 hours: 25:00:00 becomes 01:00:00, and -1 becomes one second before midnight.
  const char* const cases[][2] = {
      {"FN$DATE('20240131')", "S:20240131"},
      {"FN$DATE('20240131';1)", "S:01-31-24"},
      {"FN$DATE(20240131;2)", "S:01-31-2024"},
      {"FN$DATE('20240131';4)", "S:January 31,2024"},
      {"FN$DATE('1/31/2024')", "S:20240131"},
      {"FN$DATE()", "S:20240131"},  // today
      {"FN$DATE('20240131';'x')", "E128"},
      {"TIME$()", "S:1305"},
      {"TIME$('';7)", "S:13:05:09.250"},
      {"TIME$('1:02:03.5';7)", "S:01:02:03.500"},
      {"TIME$('1:02:03.5';2)", "S:010203"},
      {"TIME$('1:02:03.5';4)", "S:010203.5"},
      {"TIME$('1:02:03.5';1)", "S:01:02"},
      {"TIME$('12:30';7)", "S:00:12:30.000"},
      {"TIME$('90';3)", "S:00:01:30"},
      {"TIME$('.25';7)", "S:00:00:00.250"},
      {"TIME$('.1234';7)", "S:00:00:00.123"},
      {"TIME$('25:00:00';7)", "S:01:00:00.000"},
      {"TIME$('-1';7)", "S:23:59:59.000"},
      {"TIME$(5)", "E128"},
      {"FN$MASK('###.##';1.5)", "S:  1.50"},
      {"FN$MASK('#,###';1234;1)", "S:1,234"},
      {"FN$MASK('\\-\\';'ab')", "S:a-b"},
      {"FN$MASK('##')", "E147"},
      {"FN$MASK(1;1)", "E128"},
  };
  RUN_CASES(cases);
}

TEST_F(BuiltinsAppTest, DatesAndTimesOfFiles) {
  Put("stamp.txt", "x");
  Touch("stamp.txt", 2023, 5, 6, 7, 8, 9);
  // Adding 128 to a style makes the first argument a file name: 130 is style 2 and 135 is style 7,
  // applied to the file's last-write time.
  EXPECT_EQ(Eval("FN$DATE('stamp.txt';128)"), "S:20230506");
  EXPECT_EQ(Eval("FN$DATE('stamp.txt';130)"), "S:05-06-2023");
  EXPECT_EQ(Eval("TIME$('stamp.txt';135)"), "S:07:08:09.000");
  EXPECT_EQ(Eval("FN$DATE('%APPPATH_DOCS%\\stamp.txt';128)"), "S:20230506");
  EXPECT_EQ(Eval("FN$DATE('missing.txt';128)"), "E164");
  EXPECT_EQ(Detail(), "missing.txt");
  EXPECT_EQ(Eval("TIME$('missing.txt';128)"), "E164");
}

// ---- Files -------------------------------------------------------------------------

TEST_F(BuiltinsAppTest, ReadingFiles) {
  Put("r.txt", "hello world");
  // 70000 bytes exceed one string, so a whole read gives an empty text, while position 69990,
  // counted from 0, leaves just 10 bytes and succeeds.
  Put("big.txt", std::string(70000, 'z'));
  const char* const cases[][2] = {
      {"READ$('r.txt')", "S:hello world"},
      {"READ$('r.txt';6)", "S:world"},
      {"READ$('r.txt';6;3)", "S:wor"},
      {"READ$('r.txt';6;100)", "S:world"},
      {"READ$('r.txt';20)", "S:"},
      {"READ$('r.txt';-1)", "S:"},
      {"READ$('%APPPATH_DOCS%\\r.txt';0;5)", "S:hello"},
      {"READ$('none.txt')", "S:"},
      {"READ$('big.txt')", "S:"},  // more than one text can hold
      {"READ$('big.txt';69990)", "S:zzzzzzzzzz"},
      {"READ$(3)", "E148"},  // stream handles are the data layer's
      {"READ$('r.txt';'a')", "E128"},
      {"FN#FLEN('r.txt')", "N:11"},
      {"FN#FLEN('big.txt')", "N:70000"},
      {"FN#FLEN('none.txt')", "N:0"},
      {"FN#FLEN(1)", "E128"},
  };
  RUN_CASES(cases);
}

TEST_F(BuiltinsAppTest, WritingFiles) {
  // Position -1 appends, -3 replaces the whole file, and a positive one overwrites in place from
  // that byte: 'X' at 1 turns abcd into aXcd.
  EXPECT_EQ(Eval("WRITE('w.txt';-1;'ab')"), "N:0");
  EXPECT_EQ(Eval("WRITE('w.txt';-1;'cd')"), "N:0");
  EXPECT_EQ(Get("w.txt"), "abcd");
  EXPECT_EQ(Eval("WRITE('w.txt';1;'X')"), "N:0");
  EXPECT_EQ(Get("w.txt"), "aXcd");
  EXPECT_EQ(Eval("WRITE('w.txt';-3;'new')"), "N:0");
  EXPECT_EQ(Get("w.txt"), "new");
  EXPECT_EQ(Eval("WRITE('n.txt';2;'x')"), "N:0");
  EXPECT_EQ(Get("n.txt"), std::string("\0\0x", 3));
  // File errors come back as the function's number, so the evaluation itself succeeds; wrong
  // arguments, as further down, make it fail.
  EXPECT_EQ(Eval("WRITE('w.txt';-4;'x')"), "N:163");
  EXPECT_EQ(Eval("WRITE('nodir\\f.txt';-1;'x')"), "N:138");
  EXPECT_EQ(Eval("WRITE('nodir\\f.txt';-3;'x')"), "N:138");
  EXPECT_EQ(Get("w.txt"), "new");
  EXPECT_EQ(Eval("WRITE('w.txt';0)"), "E147");
  EXPECT_EQ(Eval("WRITE('w.txt';0;5)"), "E128");
  EXPECT_EQ(Eval("WRITE(1;0;'x')"), "E148");
}

TEST_F(BuiltinsAppTest, SettingsFileUpdate) {
  Put("set.dat", "A=1\r\nB$='old'\r\nC=3\r\n");
  ASSERT_EQ(VarSet(StrFromZ("Q$"), StrFromZ("a'b\"c")), 0);
  // X*2 is stored as its result 10, and the empty text for E as 0. B$ holds both kinds of quote,
  // so it is written as two quoted pieces joined by +. C is not named in the update and is kept,
  // behind the updated entries.
  EXPECT_EQ(Eval("X=5;WRITE('set.dat';-2;\"A=X*2,B$=Q$,E='',F=FN#PARM('a,b,c';'b')\")"), "N:0");
  EXPECT_EQ(Get("set.dat"), "A=10;B$=\"a'b\"+'\"c';E=0;F=2;C=3");
  // 10 * 1000 + 3 * 100 + 0 * 10 + 2 = 10302: the update also leaves the entries as variables,
  // even C, which it took from the file.
  EXPECT_EQ(Eval("A*1000+C*100+E*10+F"), "N:10302");
  EXPECT_EQ(Eval("B$"), "S:a'b\"c");
  // A failing expression changes nothing.
  EXPECT_EQ(Eval("WRITE('set.dat';-2;\"A=1,G='x'+1\")"), "N:128");
  EXPECT_EQ(Get("set.dat"), "A=10;B$=\"a'b\"+'\"c';E=0;F=2;C=3");
  // A file that does not exist yet is made.
  EXPECT_EQ(Eval("WRITE('fresh.dat';-2;'Z$=1+1')"), "N:0");
  EXPECT_EQ(Get("fresh.dat"), "Z$='2'");
  EXPECT_EQ(Eval("Z$"), "S:2");
}

// ---- EXEC$ -------------------------------------------------------------------------

std::string g_command;
// Notes its arguments as name/parameter/mode and leaves its output on top of the output section,
// where EXEC$ takes it from. For "fail" it returns before pushing anything.
Status FakeCommand(DynString name, DynString parameter, uint16_t mode) {
  g_command = std::string(StrView(name)) + "/" + std::string(StrView(parameter)) + "/" +
              std::to_string(mode);
  if (StrView(name) == "fail") return DiskIO;
  return EnvPush(kEnvSecOutput, StrFromZ("output"));
}

TEST_F(BuiltinsAppTest, ProcedureFiles) {
  // CR LF and a plain LF both end a statement. C becomes 1 + 1 = 2, so the first row gives 1 * 100
  // + 2 * 10 = 120.
  Put("proc.prc", "A=1\r\nB$='x'\nC=A+1");
  Mkdir("apps");
  Put("apps/p2.prc", "D=4");
  // The failing expression stops the procedure after E=1 has run, so the later row "E" finds 1,
  // not 2.
  Put("bad.prc", "E=1;'a'+1;E=2");
  Put("empty.prc", "");
  // p2.prc is not in the current folder; its bare name is found through the default folder set
  // here.
  Item(kItemDefaultFolder, root_ + "\\apps");
  const char* const cases[][2] = {
      {"EXEC$('proc.prc');A*100+C*10", "N:120"},
      {"EXEC$('proc.prc')+B$", "S:x"},
      {"EXEC$('p2.prc');D", "N:4"},
      {"EXEC$('%APPPATH_DEFAULT%\\p2.prc');D", "N:4"},
      {"EXEC$('empty.prc')", "S:"},
      {"EXEC$('bad.prc')", "E128"},
      {"E", "N:1"},
      {"EXEC$(1)", "E128"},
  };
  RUN_CASES(cases);
  EXPECT_EQ(Eval("EXEC$('missing.prc')"), "E164");
  EXPECT_EQ(Detail(), "missing.prc");
  Put("self.prc", "N=N+1;EXEC$('self.prc')");  // runs itself: bounded, not endless
  EXPECT_EQ(Eval("EXEC$('self.prc')"), "E159");
}

TEST_F(BuiltinsAppTest, CommandsGoToTheCommandProvider) {
  EXPECT_EQ(Eval("EXEC$('ls';'-l')"), "E148");  // no provider: no command is ever run
  EXPECT_EQ(Detail(), "EXEC$()");
  EXPECT_EQ(Eval("EXEC$('proc.prc';'x')"), "E148");  // a parameter makes it a command
  HookSetFn(&FakeCommand, kHookCommand);
  const uint16_t before = EnvCount(kEnvSecOutput);
  EXPECT_EQ(Eval("EXEC$('report';'1')"), "S:output");
  EXPECT_EQ(g_command, "report/1/2");
  EXPECT_EQ(EnvCount(kEnvSecOutput), before);  // the output was taken off the stack
  // The provider's own status becomes the evaluation's error, and a name can reach the provider
  // without a parameter.
  EXPECT_EQ(Eval("EXEC$('fail')"), "E" + std::to_string(DiskIO));
}

// ---- MACRO$ names ---------------------------------------------------------------------

TEST_F(BuiltinsAppTest, TemplateNames) {
  // [APNAME] yields just the leading "TL" of this item, without the digits and what follows the
  // colon.
  Item(kItemAppName, "TL0011:x");
  SetEnv("TL_BUILTINS_VAR", "abc");
  const char* const cases[][2] = {
      {"MACRO$('[APNAME]/[TL_BUILTINS_VAR]';4)", "S:TL/abc"},
      {"MACRO$('[APNAME]';4;'APNAME=mine')", "S:mine"},  // the value list comes first
      {"MACRO$('[NO_SUCH_NAME_X]';4)", "S:0"},           // not found: evaluated
      {"MACRO$('[%APNAME%]';4)", "S:%APNAME%"},
  };
  RUN_CASES(cases);
}

}  // namespace
}  // namespace tl
