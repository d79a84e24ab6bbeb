// Tests of error texts and the context text, message boxes and their answers
// (through a recording provider and the console provider on real streams),
// the log files, the assertion, the About box and the help texts.
#include "app/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/log.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "app_fixture.h"
#include "core/tables.h"
#include "format/clock.h"
#include "lang/env.h"

namespace tl {
namespace {

using apptest::S;
using apptest::V;

// What the recording provider saw, and the button it presses.
struct Shown {
  std::string text, caption;
  int kind;
  bool owned;
};
std::vector<Shown> g_shown;
int g_button = IDOK;

int Recorder(std::string_view text, std::string_view caption, int kind, bool owned) {
  // The views are copied into strings because the caller's text may be gone by the time a test
  // looks at it.
  g_shown.push_back({std::string(text), std::string(caption), kind, owned});
  return g_button;
}

// Puts the recorder in place of the real message box, so no test waits for a user. The provider,
// clock source and assertion end are process-wide hooks, and a test that changed one would affect
// those after it if TearDown did not reset them.
class ErrorsTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the runtime is there while the hooks
    // are changed.
    AppFixture::SetUp();
    MsgModuleReset();
    g_shown.clear();
    g_button = IDOK;
    old_provider_ = MsgBoxSetProvider(Recorder);
  }
  void TearDown() override {
    MsgBoxSetProvider(old_provider_);
    ClockSetSource(nullptr);
    AssertSetEnd(nullptr);
    MsgModuleReset();
    AppFixture::TearDown();
  }
  std::string Text(Status code) {
    return Run([&] { return ErrorText(code); });
  }
  std::string Context() { return V(ErrorContextText()); }
  MsgBoxProvider old_provider_ = nullptr;
};

// The full text is built from a class word, the error's name, the recorded module in brackets and,
// after a colon, the context. The parts without a value are left out.
TEST_F(ErrorsTest, ErrorTextCases) {
  ErrorRecord(1, ModStreams, FileNotFound, 0);
  ErrorContext(FileNotFound, "C:\\DATA\\TLDICC.DAT");
  // People read it: the path in the system's form (the context keeps the
  // runtime's).
  EXPECT_EQ(Text(FileNotFound), "Error File Not Found(Streams): /DATA/TLDICC.DAT");
  // kNothing stands for the recorded error, so it gives the same text as naming that error.
  EXPECT_EQ(Text(kNothing), "Error File Not Found(Streams): /DATA/TLDICC.DAT");
  EXPECT_EQ(Context(), "C:\\DATA\\TLDICC.DAT");
  ErrorClear();
  EXPECT_EQ(ErrorRecorded(), 0u);
  EXPECT_EQ(Context(), "");

  // With record and context empty only the fixed part is left. The codes up to 120 tried here read
  // "Warning " with its trailing blank, and codes without a name fall back to "Error Undefined".
  struct Case {
    Status code;
    const char* text;
  } cases[] = {
      {0, "Process Completed Succesfully"},
      {7, "Warning "},
      {120, "Warning "},
      {121, "Undefined"},
      {122, "User Canceled"},
      {126, "Bad user data"},
      {128, "Error Type Mismatch"},
      {182, "Error Undefined"},
      {185, "Error Graphic Support Low"},
      {300, "Error Undefined"},
      {kNothing, "Error Undefined"},  // nothing recorded
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.code), c.text) << c.code;

  // 121 and 126 are named by the context text, which is not repeated.
  ErrorContext(kUndefined, "unknown name XY$");
  EXPECT_EQ(Text(121), "unknown name XY$");
  EXPECT_EQ(Text(126), "unknown name XY$");
  EXPECT_EQ(Text(122), "User Canceled: unknown name XY$");
  // A location recorded for some error is not pinned on a warning's text.
  ErrorRecord(1, ModDataFile, OUTOFMEMORY, 0);
  EXPECT_EQ(Text(7), "Warning : unknown name XY$");
  // The location left out for warning 7 does appear here, because kNothing asks for the very error
  // it was recorded with.
  EXPECT_EQ(Text(kNothing), "Error OUTOFMEMORY(DataFile): unknown name XY$");
}

TEST_F(ErrorsTest, OnlyTheFirstErrorIsRecorded) {
  ErrorRecord(1, ModStreams, 7, 0);  // a warning is never recorded
  EXPECT_EQ(ErrorRecorded(), 0u);
  // ErrorRecord returns its last argument, so a caller can record an error and return its own
  // result in one statement.
  EXPECT_EQ(ErrorRecord(1, ModDataFile, FileOpening, 42), 42);
  ErrorRecord(1, ModStreams, FileNotFound, 0);
  // The module is in the upper 16 bits and the status in the lower. The later FileNotFound changed
  // neither half.
  EXPECT_EQ(ErrorRecorded(), (uint32_t(ModDataFile) << 16) | FileOpening);
  EXPECT_EQ(ErrorName(kNothing).length, 12);  // "File Opening"
}

TEST_F(ErrorsTest, ContextAppendCutsOlderText) {
  ErrorContext(0, "first");
  // The code passed in is returned unchanged, and the appended text goes on a new line after the
  // old one.
  EXPECT_EQ(ErrorContext(FileNotFound, S("second"), true), FileNotFound);
  EXPECT_EQ(Context(), "first\r\nsecond");
  ErrorContext(0, "third");  // without append: replaced
  EXPECT_EQ(Context(), "third");

  // Lines are dropped from the end of the old text until it fits.
  std::string a(600, 'a'), b(600, 'b'), c(100, 'c');
  // The old text has 600 + 2 + 600 + 2 + 100 = 1,304 characters. Dropping the last line leaves
  // 1,202, still over 1,024, so the b line goes too and only the 600 a's remain.
  ErrorContext(0, S(a + "\r\n" + b + "\r\n" + c), false);
  ErrorContext(0, S("new"), true);
  EXPECT_EQ(Context(), a + "\r\nnew");

  // A long text without a line break is cut to 1,024 characters.
  std::string flat(3000, 'x');
  ErrorContext(0, S(flat), false);
  ErrorContext(0, S("new"), true);
  // The limit applies to the old text alone: 1,024 kept characters, the line break and "new" make
  // 1,029.
  EXPECT_EQ(Context(), std::string(1024, 'x') + "\r\nnew");

  // An old text within the limit is kept whole.
  ErrorContext(0, S(std::string(1024, 'y')), false);
  ErrorContext(0, S("z"), true);
  EXPECT_EQ(Context(), std::string(1024, 'y') + "\r\nz");

  // Appending to nothing sets; an error string changes nothing.
  ErrorClear();
  ErrorContext(0, S("only"), true);
  EXPECT_EQ(Context(), "only");
  // The caller's code, 163, comes back and not the one inside the error string, so a failure while
  // building the context does not hide the first error.
  EXPECT_EQ(ErrorContext(163, StrError(OUTOFMEMORY), true), 163);
  EXPECT_EQ(Context(), "only");
}

TEST_F(ErrorsTest, ErrorBoxCaptionKindAndClearing) {
  ErrorRecord(1, ModStreams, FileNotFound, 0);
  ErrorContext(FileNotFound, "TLDICC.DAT");
  // ErrorBox returns the code it was given. It clears the context once shown but keeps the record.
  EXPECT_EQ(ErrorBox(FileNotFound), FileNotFound);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, "Error File Not Found(Streams): TLDICC.DAT");
  EXPECT_EQ(g_shown[0].caption, "Fatal Error Ocurred");
  EXPECT_EQ(g_shown[0].kind, kBoxError);
  EXPECT_TRUE(g_shown[0].owned);
  EXPECT_EQ(Context(), "");
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, FileNotFound);  // the record stays

  ErrorBox(UserCanceled);
  ASSERT_EQ(g_shown.size(), 2u);
  // No ": TLDICC.DAT" follows, because the first box used up the context. This code is also shown
  // as a warning under the milder caption, not as a fatal error.
  EXPECT_EQ(g_shown[1].text, "User Canceled");
  EXPECT_EQ(g_shown[1].caption, "Information Message");
  EXPECT_EQ(g_shown[1].kind, kBoxWarning);
}

// Buttons are reduced to three answers: 'Y' for OK, Yes and Retry, 'N' for No, and 3 for Cancel,
// Abort and Ignore. Button 0 means the box could not be shown and gives an error code instead. An
// empty caption is replaced by one that depends on the kind.
TEST_F(ErrorsTest, BoxAnswersByKindAndButton) {
  struct Case {
    int kind;
    int button;
    uint16_t answer;
    const char* caption;
  } cases[] = {
      {kBoxInfo, IDOK, 'Y', "Information Request"},
      {kBoxWarning, IDOK, 'Y', "Information Message"},
      {kBoxOkCancel, IDCANCEL, 3, "Information Request"},
      {kBoxError, IDOK, 'Y', "Fatal Error Ocurred"},
      {kBoxRetryCancel, IDRETRY, 'Y', "Information Message"},
      {kBoxRetryCancel, IDCANCEL, 3, "Information Message"},
      {kBoxYesNo, IDYES, 'Y', "Information Request"},
      {kBoxYesNo, IDNO, 'N', "Information Request"},
      {kBoxYesNoCancel, IDCANCEL, 3, "Information Request"},
      {kBoxYesNoCancel, IDNO, 'N', "Information Request"},
      {kBoxYesNoCancel, IDABORT, 3, "Information Request"},
      {kBoxYesNoCancel, IDIGNORE, 3, "Information Request"},
      {kBoxYesNoCancel, 0, WindowsControlError, "Information Request"},  // box failed
      {9, IDOK, 'Y', "Information Request"},                             // unknown kind: kind 0
  };
  for (const Case& c : cases) {
    g_shown.clear();
    g_button = c.button;
    EXPECT_EQ(MsgBox(S("text"), S(""), c.kind), c.answer) << c.kind << "/" << c.button;
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].caption, c.caption) << c.kind;
  }
  g_shown.clear();
  MsgBox(S("text"), S("Own caption"), kBoxYesNo);
  EXPECT_EQ(g_shown[0].caption, "Own caption");
  // The styles are the Windows message box flags: the icon in the high digit, the button set in
  // the low one. For example, 0x43 is the information icon 0x40 with Yes/No/Cancel 3, and 0x15 is
  // the error icon 0x10 with Retry/Cancel 5.
  EXPECT_EQ(MsgBoxStyle(kBoxInfo), 0x40u);
  EXPECT_EQ(MsgBoxStyle(kBoxWarning), 0x30u);
  EXPECT_EQ(MsgBoxStyle(kBoxOkCancel), 0x41u);
  EXPECT_EQ(MsgBoxStyle(kBoxError), 0x10u);
  EXPECT_EQ(MsgBoxStyle(kBoxRetryCancel), 0x15u);
  EXPECT_EQ(MsgBoxStyle(kBoxYesNo), 0x44u);
  EXPECT_EQ(MsgBoxStyle(kBoxYesNoCancel), 0x43u);
}

uint16_t g_continued = 0;
// Notes the answer it was handed and returns 77 for yes, a value AskThen does not produce by
// itself, so the test can tell whose result came back.
uint16_t Continuation(uint16_t answer) {
  g_continued = answer;
  return answer == kAskYes ? 77 : 0;
}

TEST_F(ErrorsTest, AskThenHandsTheAnswerOn) {
  g_button = IDYES;
  // Without a continuation the answer becomes 1 for yes and 0 for no; with one, the continuation's
  // own result is returned.
  EXPECT_EQ(AskThen(S("Go on?"), S(""), nullptr), 1);
  EXPECT_EQ(AskThen(S("Go on?"), S(""), Continuation), 77);
  EXPECT_EQ(g_continued, kAskYes);
  EXPECT_EQ(g_shown.back().kind, kBoxYesNo);
  g_button = IDNO;
  EXPECT_EQ(AskThen(S("Go on?"), S(""), nullptr), 0);
  EXPECT_EQ(AskThen(S("Go on?"), S(""), Continuation), 0);
  EXPECT_EQ(g_continued, kAskNo);
  g_button = 0;  // the box failed: its code comes back, no continuation runs
  // Reset so that a leftover answer from the earlier calls cannot pass for a fresh one.
  g_continued = 0;
  EXPECT_EQ(AskThen(S("Go on?"), S(""), Continuation), WindowsControlError);
  EXPECT_EQ(g_continued, 0);
}

TEST_F(ErrorsTest, InfoAndAboutBoxes) {
  // InfoBox takes the caption first and the text second, the reverse of MsgBox.
  EXPECT_EQ(InfoBox(S("Cap"), S("Body")), 0);
  EXPECT_EQ(g_shown.back().kind, kBoxInfo);
  EXPECT_EQ(g_shown.back().caption, "Cap");

  Item(kItemAppDescription, "Tillora Standard for Windows");
  Item(kItemLanguage, "EN");
  // The program path is quoted and followed by an option; the box is expected to show the bare
  // path, without quotes or options and with "/" separators.
  Item(kItemCommandLine, "\"\\opt\\tillora\\tillora\" /TRACE=257");
  Item(kItemDefaultFolder, "\\opt\\tillora");
  EXPECT_EQ(AboutBox(S("2")), 0);
  const std::string& about = g_shown.back().text;
  EXPECT_EQ(g_shown.back().caption, "About Box");
  // The comparison starts at "(2017)", so the wording before it may change without breaking the
  // test.
  EXPECT_EQ(about.substr(about.find("(2017)")),
            std::string("(2017)\r\n\r\n") +
                "Tillora Standard for Windows\r\n\r\nVersion 2.20 (1 EN 2 1700)\r\n\r\n"
                "Running:/opt/tillora/tillora\r\nDefault:/opt/tillora\r\nShared folder:" +
                FsToHost(Run([] { return AppPath(APPPATH_DATA); })));
}

TEST_F(ErrorsTest, AboutBoxFromAModuleIsBoundedAndSafe) {
  // A module's format is outside input: no conversion may read beyond the
  // texts given, and the result stays within 1,024 characters.
  Put("VM_LANG_EN.MSJ", "0076 %n%p%x%d %s%s%s%s%s%s%s%s%s%s%s%s " + std::string(2000, 'z') + "\n");
  Item(kItemAppDescription, "Desc");
  AboutBox(S("x"));
  // Stops the test here when no box was shown, since back() on an empty vector is undefined.
  ASSERT_FALSE(g_shown.empty());
  EXPECT_EQ(g_shown.back().text.size(), 1024u);
  // 2017, Desc and 2.20 come out in order although the conversions are %n, %p, %x and %d: the
  // letters do not decide how a value is read.
  EXPECT_EQ(g_shown.back().text.substr(0, 12), "2017Desc2.20");
}

TEST_F(ErrorsTest, ConsoleProviderOnStreams) {
  // Runs the console box on temporary files. The input is rewound after writing so the box reads
  // it from the start, and the output is rewound before it is read back.
  auto run = [](const std::string& input, bool interactive, int kind, std::string* shown) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::fputs(input.c_str(), in);
    std::rewind(in);
    int button = MsgBoxOnStreams(in, out, interactive, "Close?\r\nNow\xBF", "Caption", kind);
    std::rewind(out);
    char buf[512] = {0};
    size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    *shown = std::string(buf, n);
    std::fclose(in);
    std::fclose(out);
    return button;
  };
  std::string shown;
  // When not interactive, the first button is taken without waiting for an answer. The box is
  // still printed, with CR LF written as LF and the Windows-1252 byte BF written as UTF-8.
  EXPECT_EQ(run("", false, kBoxYesNoCancel, &shown), IDYES);
  EXPECT_EQ(shown, "\n== Caption ==\nClose?\nNow\xC2\xBF\n[Yes] [No] [Cancel]\n");
  EXPECT_EQ(run("c\n", true, kBoxYesNoCancel, &shown), IDCANCEL);
  // Leading blanks and letter case do not matter, and a word is accepted as well as its first
  // letter.
  EXPECT_EQ(run("  no\n", true, kBoxYesNoCancel, &shown), IDNO);
  EXPECT_EQ(run("x\nq\ny\n", true, kBoxYesNo, &shown), IDYES);   // asks again
  EXPECT_EQ(run("\n", true, kBoxRetryCancel, &shown), IDRETRY);  // empty line: first
  EXPECT_EQ(run("", true, kBoxOkCancel, &shown), IDOK);          // end of input: first
  EXPECT_EQ(run("C\n", true, kBoxOkCancel, &shown), IDCANCEL);
}

// Day and month differ and the small numbers need a leading zero, so a swapped or unpadded field
// would show: the log prints 03-07-2024 and 09:05:04.
ClockTime FixedClock() { return ClockTime{2024, 3, 7, 9, 5, 4, 250}; }

TEST_F(ErrorsTest, LogBlockLayout) {
  ClockSetSource(FixedClock);
  Item(kItemAppName, "TL0011:");
  // The default name takes the "TL" at the start of the application name and adds "log.txt".
  EXPECT_EQ(Run([] { return LogName(); }), "TLlog.txt");
  EXPECT_EQ(LogBlock(S("first\r\nblock"), S("")), 0);
  EXPECT_EQ(LogBlock(S("second"), S("")), 0);
  const std::string block1 =
      "*****************************\r\n Date:03-07-2024 - Time:09:05:04 - User:0\r\n"
      "first\r\nblock\r\n**********************\r\n\r\n";
  const std::string block2 =
      "*****************************\r\n Date:03-07-2024 - Time:09:05:04 - User:0\r\n"
      "second\r\n**********************\r\n\r\n";
  // The second call adds to the file, so both blocks are there in order.
  EXPECT_EQ(Get("TLlog.txt"), block1 + block2);

  // A name in the second argument sends the block to that file instead of the default log.
  EXPECT_EQ(LogBlock(S("x"), S("other.log")), 0);
  EXPECT_NE(Get("other.log").find("\r\nx\r\n"), std::string::npos);

  EXPECT_EQ(LogBlock(S("x"), S("missing\\folder\\f.log")), FileNotFound);
  // The context keeps the path as the caller wrote it, with backslashes.
  EXPECT_EQ(Context(), "missing\\folder\\f.log");
}

// A line is written when its flag shares a bit with the trace setting. With the setting at 1, flag
// 0x10 is skipped and still returns 0; at 0x11 both flags pass.
TEST_F(ErrorsTest, LogLineFollowsTheTraceFlags) {
  ASSERT_EQ(SysInt(kSysTrace), 1);
  ASSERT_EQ(LogSetName(S("trace.txt")), 0);
  EXPECT_EQ(Run([] { return LogName(); }), "trace.txt");
  EXPECT_EQ(LogLine(S("one"), 1), 0);
  EXPECT_EQ(LogLine(S("not traced"), 0x10), 0);
  SysIntSet(kSysTrace, 0x11);
  EXPECT_EQ(LogLine(S("two"), 0x10), 0);
  // An error string is logged by its code, 164 here, rather than being dropped.
  EXPECT_EQ(LogLine(StrError(FileNotFound), 0x01), 0);
  EXPECT_EQ(Get("trace.txt"), "one\r\ntwo\r\nError #164\r\n");
  // Setting the name again starts a fresh file; an empty name does nothing.
  EXPECT_EQ(LogSetName(S("trace.txt")), 0);
  // The old file is removed at once, and no new one exists until a line is written.
  EXPECT_EQ(Get("trace.txt"), "<missing>");
  EXPECT_EQ(LogSetName(S("")), 0);
  EXPECT_EQ(Run([] { return LogName(); }), "trace.txt");
}

// A global, because the lambda given to AssertSetEnd captures nothing and can only reach static
// data.
int g_ended = 0;

TEST_F(ErrorsTest, AssertShowsLogsAndEnds) {
  ClockSetSource(FixedClock);
  g_ended = 0;
  AssertSetEnd([] { ++g_ended; });
  Assert(true, "NeverShown");
  EXPECT_EQ(g_ended, 0);
  EXPECT_TRUE(g_shown.empty());
  // With the end replaced by a counter, Assert returns here and its effects can be examined.
  Assert(false, "TableSet");
  EXPECT_EQ(g_ended, 1);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, "TableSet");
  EXPECT_EQ(g_shown[0].caption, "Assertion Fail");
  EXPECT_EQ(g_shown[0].kind, kBoxError);
  // Unlike ErrorBox, the assertion shows its box without an owner window.
  EXPECT_FALSE(g_shown[0].owned);
  EXPECT_EQ(Get("assertions.log"),
            "*****************************\r\n Date:03-07-2024 - Time:09:05:04 - User:0\r\n"
            "TableSet\r\n**********************\r\n\r\n");
}

TEST_F(ErrorsTest, AssertEndsTheProcessByDefault) {
  // Takes the recorder away so that the console box is used, whose text the death test looks for.
  MsgBoxSetProvider(nullptr);
  // The block runs in a child process, so the redirected stdin and the ended process do not touch
  // the test program itself. The pattern is matched against the child's stderr.
  EXPECT_DEATH(
      {
        // The console box must not wait for an answer.
        if (!std::freopen("/dev/null", "r", stdin)) std::abort();
        Assert(false, "Broken");
      },
      "Assertion Fail");
  // The child wrote the log before it ended, and the parent can read it because both share the
  // folder on disk.
  EXPECT_NE(Get("assertions.log").find("Broken"), std::string::npos);
}

TEST_F(ErrorsTest, HelpTopics) {
  Item(kItemAppName, "TL0011:");
  // Topic numbers are compared by value, so "05" and " 5" are the same topic. The first matching
  // line gives the caption and later ones the text, even with another topic between them.
  Put("TLHELP.HLP",
      "05 Printing\r\n"
      "05 Choose the printer\r\n"
      "06 Other topic\r\n"
      " 5 then press OK\r\n"
      "0150 Closing\n"
      "0150 Count the cash\n");
  // The argument is "file,topic"; with nothing before the comma the file is found through the
  // application name.
  EXPECT_EQ(HelpShow(S(",5")), 0);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].caption, "Printing");
  EXPECT_EQ(g_shown[0].text, "Choose the printer\r\nthen press OK");
  EXPECT_EQ(g_shown[0].kind, kBoxInfo);
  EXPECT_EQ(HelpShow(S("TLHELP.HLP,150")), 0);
  EXPECT_EQ(g_shown[1].caption, "Closing");
  EXPECT_EQ(g_shown[1].text, "Count the cash");
  // An unknown topic and a missing file give the same code, and neither shows a box, so the count
  // below stays at 2.
  EXPECT_EQ(HelpShow(S(",7")), FileNotFound);
  EXPECT_EQ(HelpShow(S("NOHELP.HLP,5")), FileNotFound);
  EXPECT_EQ(g_shown.size(), 2u);
  // Found by name, as a path with the current folder.
  EXPECT_EQ(Run([] { return HelpFile(S("")); }), root_ + "\\TLHELP.HLP");
}

TEST_F(ErrorsTest, HelpFileInTheHelpFolderAndByLanguage) {
  Mkdir("Help");
  Put("Help/TLHELP_es.HLP", "01 Ayuda\n");
  Item(kItemAppName, "TL0011:");
  Item(kItemHelpFolder, root_ + "\\Help");
  // Only the file with the "_es" suffix exists, so without a language the search finds nothing and
  // returns empty text.
  EXPECT_EQ(Run([] { return HelpFile(S("")); }), "");  // no language: no suffix
  Item(kItemLanguage, "ES");
  // The language is set as "ES" but the suffix is looked up in lower case, which matters where
  // file names are case-sensitive.
  EXPECT_EQ(Run([] { return HelpFile(S("")); }), root_ + "\\Help\\TLHELP_es.HLP");
  EXPECT_EQ(HelpShow(S(",1")), 0);
  EXPECT_EQ(g_shown.back().caption, "Ayuda");
}

}  // namespace
}  // namespace tl
