// tlx reorg and tlx run as an administrator uses them, each a real process:
// the progress line (plain lines into a pipe, one redrawn line on a
// terminal), the check that follows, a locked file, and procedure files run
// as EXEC$ runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Tlx() { return std::string(TL_BINARY_DIR) + "/tools/tlx"; }

class TlxReorgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(Tlx().c_str(), X_OK) != 0) GTEST_SKIP() << "tlx is not built";
    char tmpl[] = "/tmp/tl_tlxreorg_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // File t: CODE A2, NAME A6, key 1 CODE. Five records, two deleted, and
    // no index at all: only the data file is sound.
    Put("TLDICC.DAT", "01*    *01t\r\n01       002 ACODE\r\n01       006 ANAME\r\n31<0001002>\r\n");
    Put("t.FD", std::string("CCcarl  ") +
                    "\x1B"
                    "Aanna  " +
                    "BBbert  " +
                    "\x1B"
                    "Ddora  " +
                    "AAalf   ");
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs tlx in the folder; standard output in *out, standard error in *err.
  int Run(const std::vector<std::string>& args, std::string* out, std::string* err = nullptr) {
    std::string cmd = Quote(Tlx()) + " -C " + Quote(dir_);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(dir_ + "/out.txt") + " 2>" + Quote(dir_ + "/err.txt") + " </dev/null";
    int st = std::system(cmd.c_str());
    *out = Get("out.txt");
    if (err) *err = Get("err.txt");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string dir_;
};

TEST_F(TlxReorgTest, ReorganisesShowsProgressAndChecks) {
  std::string out, err;
  EXPECT_EQ(Run({"check", "t"}, &out), 1);  // the missing index shows
  EXPECT_EQ(Run({"reorg", "t"}, &out, &err), 0) << err;
  EXPECT_EQ(out,
            "reorganising t:  20% (1 of 5 records)\n"
            "reorganising t:  40% (2 of 5 records)\n"
            "reorganising t:  60% (3 of 5 records)\n"
            "reorganising t:  80% (4 of 5 records)\n"
            "reorganising t: 100% (5 of 5 records)\n"
            "ok 3\n");
  EXPECT_EQ(Get("t.FD"), "CCcarl  BBbert  AAalf   ");
  EXPECT_EQ(Run({"dump", "t"}, &out), 0);
  EXPECT_EQ(out, "AAalf   \nBBbert  \nCCcarl  \n");
  EXPECT_EQ(Run({"reorg", "1"}, &out), 0);  // by number; nothing to drop now
  EXPECT_EQ(out.substr(out.size() - 5), "ok 3\n");
  EXPECT_EQ(Run({"reorg", "nosuch"}, &out, &err), 2);
  EXPECT_EQ(Run({"reorg"}, &out, &err), 2);
  EXPECT_EQ(Run({"reorg", "t", "--bogus"}, &out, &err), 2);
}

TEST_F(TlxReorgTest, ALockedFileIsLeftAloneUnlessUnlocked) {
  Put("t.lock", " ");
  // A live holder keeps the advisory lock of its lock file (a lock file
  // without one is a dead process's, which the next taker removes).
  int holder = ::open((dir_ + "/t.lock").c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::string out, err;
  EXPECT_EQ(Run({"reorg", "t"}, &out, &err), 1);
  EXPECT_NE(err.find("Permission Denied"), std::string::npos) << err;
  EXPECT_NE(err.find("locked by another process"), std::string::npos) << err;
  EXPECT_EQ(Get("t.FD").size(), 40u);  // untouched
  EXPECT_EQ(Run({"reorg", "t", "--unlock"}, &out, &err), 0) << err;
  EXPECT_EQ(out.substr(0, 28), "removed the lock file of t\nr");
  EXPECT_EQ(out.substr(out.size() - 5), "ok 3\n");
  EXPECT_NE(::access((dir_ + "/t.lock").c_str(), F_OK), 0);
  ::close(holder);
}

TEST_F(TlxReorgTest, OnATerminalTheProgressLineIsRedrawn) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);
  std::string tlx = Tlx();
  pid_t pid = ::fork();
  if (pid == 0) {
    int s = ::open(slave.c_str(), O_RDWR);
    if (s < 0) ::_exit(127);
    ::dup2(s, STDOUT_FILENO);
    ::execl(tlx.c_str(), tlx.c_str(), "-C", dir_.c_str(), "reorg", "t", (char*)nullptr);
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string out;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the child closed its side
    }
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
  // The terminal turns "\n" into "\r\n".
  EXPECT_EQ(out,
            "\rreorganising t:  20% (1 of 5 records)"
            "\rreorganising t:  40% (2 of 5 records)"
            "\rreorganising t:  60% (3 of 5 records)"
            "\rreorganising t:  80% (4 of 5 records)"
            "\rreorganising t: 100% (5 of 5 records)\r\n"
            "ok 3\r\n");
}

TEST_F(TlxReorgTest, RunExecutesAProcedureFile) {
  Put("proc.txt", "A$='sum';\r\nWRITE('made.txt';-3;A$+' 6')\r\n");
  std::string out, err;
  EXPECT_EQ(Run({"run", "proc.txt"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "0\n");
  EXPECT_EQ(Get("made.txt"), "sum 6");
  EXPECT_EQ(Run({"run", "missing.txt"}, &out, &err), 1);
  EXPECT_EQ(out, "164 File Not Found\n");
  EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
  Put("bad.txt", "X=(1");
  EXPECT_EQ(Run({"run", "bad.txt"}, &out, &err), 1);
  EXPECT_EQ(out.substr(0, 4), "129 ");
  EXPECT_EQ(Run({"run"}, &out, &err), 2);
}

}  // namespace
