// tlx accept and tlx screen run as real processes on the headless backend,
// driven by input scripts: typing and moving between fields, confirming and
// cancelling, validation refusing a value, follow-up fields, a scanned code,
// a check box, and the screen-file fixture with its screenshot.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TlxRun {
  std::string out, err;
  int status;  // exit status; -1 when killed by a signal
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class TlxScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tl_screen_e2e_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + Quote(dir_)).c_str()); }

  // Runs "tlx -C DIR [globals] WORD ARGS --backend headless --script S",
  // killed after two minutes (a hang shows as status 124).
  TlxRun Tlx(const std::vector<std::string>& globals, const std::string& word,
          const std::vector<std::string>& args, const std::string& script) {
    std::string spath = dir_ + "/script.txt";
    std::ofstream(spath, std::ios::binary) << script;
    std::string cmd = "timeout 120 " + std::string(TL_BINARY_DIR) + "/tools/tlx -C " + Quote(dir_);
    for (const std::string& g : globals) cmd += " " + Quote(g);
    cmd += " " + word;
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " --backend headless --script " + Quote(spath);
    cmd += " >" + Quote(dir_ + "/.out") + " 2>" + Quote(dir_ + "/.err");
    int st = std::system(cmd.c_str());
    TlxRun r{ReadFile(dir_ + "/.out"), ReadFile(dir_ + "/.err"), -1};
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
  }
  TlxRun Accept(const std::string& def, const std::string& script,
             const std::vector<std::string>& globals = {}) {
    return Tlx(globals, "accept", {def}, script);
  }
  void CopyFixtures() {
    std::string src = std::string(TL_SOURCE_DIR) + "/tests/fixtures";
    std::system(("cp " + Quote(src + "/dict") + "/* " + Quote(src + "/screens") + "/* " +
                 Quote(dir_))
                    .c_str());
  }

  std::string dir_;
};

TEST_F(TlxScreen, TypingTabAndEnterOnTheLastFieldConfirmAndPrintTheValues) {
  TlxRun r = Accept("'Name:':'A20':NOM$,'Price:':'212':P#",
                 "expect 2000 \"\"\n"
                 "type Alice\n"
                 "key tab\n"
                 "type 12.5\n"
                 "key enter\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "'Alice','12.50'\n");
}

TEST_F(TlxScreen, EscCancelsWithCode122AndShiftTabGoesBack) {
  TlxRun r = Accept("'Name:':'A20':NOM$,'City:':'A20':CITY$",
                 "type Bob\nkey tab\ntype Rome\nkey shift+tab\nexpect 2000 Bob\nkey esc\n");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "#122 User Canceled\n");
}

TEST_F(TlxScreen, CtrlEndConfirmsFromTheFirstField) {
  TlxRun r = Accept("'A:':'A5'::'x','B:':'A5'::'y','C:':'A5'::'z'",
                 "type 1\nkey shift+tab\nkey ctrl+end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // A field that is moved to has its text selected: typing replaces it.
  EXPECT_EQ(r.out, "'1','y','z'\n");
}

TEST_F(TlxScreen, AlarmRefusesAValueUntilItHolds) {
  // A zero quantity is refused with a box; the field keeps the focus, so
  // the corrected value is typed into it and Enter then confirms.
  TlxRun r = Accept("'Qty:':'N3':Q% /ALARM$=\"_SCRF1#>0\"",
                 "type 0\nkey enter\nanswer ok\nexpect 2000 \"  0\"\ntype 7\nkey enter\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "'7'\n");
}

TEST_F(TlxScreen, UpdfieldsRecomputesTheFollowingField) {
  TlxRun r = Accept(
      "'Price:':'212',' Qty:':'N3','Total:':'212' "
      "/UPDFIELDS$=\"_SCRF3#,_SCRF3#\":ASSIGN$=\",,_SCRF1#*_SCRF2#\":NOEDIT$=\"_SCRF3#\"",
      "type 2.5\nkey tab\ntype 4\nkey shift+tab\nexpect 2002 \"       10.00\"\nkey tab\n"
      "key enter\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "'2.50','4','10.00'\n");
}

TEST_F(TlxScreen, AScannedCodeFillsTheFieldAndMovesOn) {
  // A keyboard-wedge scanner: Ctrl+], the code, Enter.
  TlxRun r = Accept("'Code:':'A20','Qty:':'N3' /SCANSET$=\"_SCAN$\":SCANWIN$=\"0\"",
                 "key ctrl+]\ntype 4006381333931\nkey enter\ntype 2\nkey enter\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "'4006381333931','2'\n");
}

TEST_F(TlxScreen, ALogicalFieldIsACheckBoxWhenAuxstatAsksForIt) {
  TlxRun r = Accept("'Member:':'L1':M%,'Name:':'A10':N$",
                 "key space\nexpect 2000 Y\nkey tab\ntype Al\nkey enter\n",
                 {"--set", "_AUXSTAT=16"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "'1','Al'\n");
}

TEST_F(TlxScreen, TheScreenFilePairShowsLabelsCaptionAndBoundFields) {
  CopyFixtures();
  std::string shots = std::string(TL_BINARY_DIR) + "/shots";
  std::system(("mkdir -p " + Quote(shots)).c_str());
  std::string png = shots + "/screen_item.png";
  std::remove(png.c_str());
  // Price 0 is refused by ALARM$; 2.5 then gives the total through
  // UPDFIELDS$ and ASSIGN$; Enter on the last editable field confirms.
  TlxRun r = Tlx({}, "screen", {"ITEM,1", "--shot", png},
              "type A100\nkey tab\ntype Blue mug\nkey tab\ntype 0\nkey enter\nanswer ok\n"
              "type 2.5\nkey shift+tab\nexpect 2003 \"        5.00\"\n"
              "key tab\nkey enter\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "_CODE$=[A100]\n_DESC$=[Blue mug]\n_PRICE#=[      2.50]\n_TOTAL#=[        5.00]\n");
  EXPECT_EQ(ReadFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(TlxScreen, AMissingScreenFileIsFileNotFound) {
  TlxRun r = Tlx({}, "screen", {"NOSUCH,1"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("#164"), std::string::npos) << r.err;
}

}  // namespace
