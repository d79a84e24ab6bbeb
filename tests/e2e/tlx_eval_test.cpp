// The console as an administrator uses it: tlx eval and tlx fmt, run as a
// real process, checked by their output and exit status.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Here status is the exit code, or -1 when the shell could not be started or did not exit
// normally.
struct TlxRun {
  std::string out;
  int status;
};

// Makes one shell word of any text: a quote inside closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs tlx with the arguments in a fresh temporary folder (so no settings or
// language files of the build tree are picked up).
TlxRun Tlx(const std::vector<std::string>& args, const std::string& dir = "") {
  std::string cmd = std::string(TL_BINARY_DIR) + "/tools/tlx";
  // With no dir the process works in the folder the test itself was started from.
  if (!dir.empty()) cmd += " -C " + Quote(dir);
  for (const std::string& a : args) cmd += " " + Quote(a);
  // Only standard output is compared, so the error lines the tests expect must be printed there.
  cmd += " 2>/dev/null";
  TlxRun r{"", -1};
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The pipe is read to its end first, so a long output cannot block the child; pclose then gives
  // a wait status, not the exit code.
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class TlxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tl_tlx_XXXXXX";
    // mkdtemp writes the name into the array itself; a failure here skips the test body.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(TlxTest, EvalPrintsOneLinePerExpressionAndKeepsVariables) {
  // N# keeps its fraction (2.5*2 is 5), while X=2.5 prints 2.5 but X then reads back as 3.
  TlxRun r = Tlx({"eval", "1+2*3", "-3/2", "N#=2.5", "N#*2", "'ab'+'cd'", "X=2.5", "X"}, dir_);
  EXPECT_EQ(r.out, "7\n-1.5\n2.5\n5\n'abcd'\n2.5\n3\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(TlxTest, EvalReportsErrorsByCodeAndNameAndExitsOne) {
  // The third expression still gives 2: an error takes its own output line and does not stop the
  // rest, but the exit status remembers it.
  TlxRun r = Tlx({"eval", "1+'a'", "(1+2", "2"}, dir_);
  EXPECT_EQ(r.out, "#128 Type Mismatch\n#129 Loop Failure\n2\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(TlxTest, SetStatementsRunFirstInOrder) {
  // B# is 4*10 only if A# was set before it, hence 41.
  TlxRun r = Tlx({"--set", "A#=4", "--set", "B#=A#*10", "eval", "B#+1"}, dir_);
  EXPECT_EQ(r.out, "41\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(Tlx({"--set", "(", "eval", "1"}, dir_).status, 0) << "a failing --set stops the run";
}

TEST_F(TlxTest, FmtOperations) {
  // The brackets make padding count: 20230229 is no real date and gives ten blanks, the width of
  // 12-31-2024.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"fmt", "date", "2", "20241231"}, "[12-31-2024]\n"},
      {{"fmt", "date", "2", "20230229"}, "[          ]\n"},
      {{"fmt", "pdate", "12/31/24"}, "[20241231]\n"},
      {{"fmt", "mask", "###,##0.00", "1234.5", "1"}, "[  1,234.50]\n"},
      {{"fmt", "display", "2", "10", "1234.5"}, "[   1234.50]\n"},
      {{"fmt", "fit", "A", "3", "abcdef"}, "[abc]\n"},
  };
  for (const Case& c : cases) {
    TlxRun r = Tlx(c.args, dir_);
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.status, 0) << c.args[1];
  }
}

TEST_F(TlxTest, LanguageChangesLocale) {
  TlxRun r = Tlx({"--lang", "ES", "fmt", "date", "2", "20241231"}, dir_);
  EXPECT_EQ(r.out, "[31-12-2024]\n");
}

TEST_F(TlxTest, LanguageTakesTheShippedModule) {
  // No module in the working folder: the build's lang folder serves it.
  EXPECT_EQ(Tlx({"--lang", "de", "fmt", "date", "4", "20241231"}, dir_).out,
            "[31. Dezember 2024]\n");
  EXPECT_EQ(Tlx({"--lang", "IT", "fmt", "display", "2", "10", "1234.5"}, dir_).out,
            "[   1234,50]\n");
  // PT ends with status 2 instead of falling back to another language.
  EXPECT_EQ(Tlx({"--lang", "PT", "fmt", "date", "4", "20241231"}, dir_).status, 2);
}

TEST_F(TlxTest, UnknownCommandsAndBadUsageAreClear) {
  EXPECT_EQ(Tlx({"frobnicate"}).status, 2);
  EXPECT_EQ(Tlx({"fmt", "date"}).status, 2);
  // The argument count is right here, so the type code alone causes the refusal.
  EXPECT_EQ(Tlx({"fmt", "display", "Q", "3", "x"}).status, 2) << "Q is no type code";
  TlxRun help = Tlx({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("eval"), std::string::npos);
}

}  // namespace
