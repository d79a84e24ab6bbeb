// Processes sharing data files: additions seen by the other process after a
// flush, exclusive opens refused while another process holds the lock (and
// never granted to two at once), and the console's record commands run as
// separate programs against a locked and an unlocked file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/lock.h"
#include "records_fixture.h"

namespace tl {
namespace datatest {
namespace {

// One end of a pair of pipes between the test and a child process.
struct Link {
  int to_child[2] = {-1, -1};
  int to_parent[2] = {-1, -1};
  bool in_child = false;

  void Open() {
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(to_parent), 0);
  }
  void Send(char c) {
    int fd = in_child ? to_parent[1] : to_child[1];
    (void)!::write(fd, &c, 1);
  }
  // The next byte from the other side; 0 after 20 s or when it is gone.
  char Wait() {
    int fd = in_child ? to_child[0] : to_parent[0];
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 20000) == 1 && ::read(fd, &c, 1) == 1) return c;
    return 0;
  }
  void Close() {
    for (int* fds : {to_child, to_parent})
      for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) ::close(fds[i]), fds[i] = -1;
  }
};

class ProcessTest : public RecordsFixture {
 protected:
  // Runs body in a forked child, which ends with body's result as its exit
  // status (the child never returns into the test framework). Fork before
  // opening any data file: an open stream's offset would be shared.
  pid_t Spawn(const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      link_.in_child = true;
      int r = body();
      std::fflush(nullptr);
      ::_exit(r);
    }
    return pid;
  }
  static int ExitOf(pid_t pid) {
    int st = 0;
    if (::waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  void TearDown() override {
    link_.Close();
    RecordsFixture::TearDown();
  }
  Link link_;
};

TEST_F(ProcessTest, AdditionsAreSeenAfterAFlush) {
  // The files exist before either process opens them.
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  ASSERT_EQ(DataFileClose(kT), 0);
  link_.Open();
  pid_t child = Spawn([&]() -> int {
    int fails = 0;
    if (DataFileOpen(kT, kRW) != 2) fails |= 1;
    link_.Send('0');
    if (link_.Wait() != '1') return 99;
    if (Find(kT, "AA") == 0) fails |= 2;  // not yet: our index is older
    DataFileFlush(kT, 0);
    if (Find(kT, "AA") != 0 || Image(kT) != "AAparent") fails |= 4;
    if (Add(kT, "ABchild") != 0) fails |= 8;
    DataFileFlush(kT, 0);
    link_.Send('2');
    if (link_.Wait() != '3') return 98;
    DataFileFlush(kT, 0);
    if (Find(kT, "AC") != 0 || Image(kT) != "ACparent") fails |= 16;
    if (DataFileCount(kT) != 3) fails |= 32;
    DataFileClose(kT);
    return fails;
  });
  ASSERT_GT(child, 0);
  ASSERT_EQ(link_.Wait(), '0');
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  ASSERT_EQ(Add(kT, "AAparent"), 0);
  ASSERT_EQ(DataFileFlush(kT, 0), 0);
  link_.Send('1');
  ASSERT_EQ(link_.Wait(), '2');
  EXPECT_EQ(Find(kT, "AB"), 2);  // not yet
  ASSERT_EQ(DataFileFlush(kT, 0), 0);
  EXPECT_EQ(Find(kT, "AB"), 0);
  EXPECT_EQ(Image(kT), "ABchild ");
  ASSERT_EQ(Add(kT, "ACparent"), 0);
  ASSERT_EQ(DataFileFlush(kT, 0), 0);
  link_.Send('3');
  EXPECT_EQ(ExitOf(child), 0);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Check(kT), "ok 3");
}

TEST_F(ProcessTest, ExclusiveOpenIsRefusedWhileAnotherProcessHoldsTheLock) {
  link_.Open();
  pid_t child = Spawn([&]() -> int {
    if (link_.Wait() != '1') return 99;
    ErrorClear();
    Status r = DataFileOpen(kT, kRW | kModeExclusive);
    bool refused =
        r == PermissionDenied && DataFileMode(kT) == 0 &&
        Context() ==
            "t.lock: locked by another process (when it no longer runs: tlx reorg t --unlock)";
    link_.Send('2');
    if (link_.Wait() != '3') return 98;
    // Released: now it is ours, with the record the other process added.
    bool taken = DataFileOpen(kT, kRW | kModeExclusive) == 0 && Find(kT, "AA") == 0;
    DataFileClose(kT);
    return (refused ? 0 : 1) | (taken ? 0 : 2);
  });
  ASSERT_GT(child, 0);
  ASSERT_EQ(DataFileOpen(kT, kRW | kModeExclusive), 2);
  ASSERT_EQ(Add(kT, "AAmine"), 0);
  link_.Send('1');
  ASSERT_EQ(link_.Wait(), '2');
  EXPECT_EQ(Get("t.lock"), " ");  // the refused process left our lock alone
  ASSERT_EQ(DataFileClose(kT), 0);
  link_.Send('3');
  EXPECT_EQ(ExitOf(child), 0);
  EXPECT_FALSE(Exists("t.lock"));
}

TEST_F(ProcessTest, NoTwoProcessesHoldTheLockAtOnce) {
  // Each child takes the file exclusively over and over; while it holds it, a
  // marker file must not exist and is made and removed again.
  std::string marker = host_ + "/inside";
  std::vector<pid_t> kids;
  for (int i = 0; i < 4; ++i) {
    kids.push_back(Spawn([&]() -> int {
      int held = 0;
      for (int round = 0; round < 200 && held < 20; ++round) {
        if (DataFileOpen(kT, kRW | kModeExclusive) >= kFirstError) {
          ::usleep(200);
          continue;
        }
        int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0) return 1;  // somebody else is inside
        ::close(fd);
        ::usleep(300);
        ::unlink(marker.c_str());
        DataFileClose(kT);
        ++held;
      }
      return held > 0 ? 0 : 2;
    }));
  }
  for (pid_t k : kids) EXPECT_EQ(ExitOf(k), 0);
  EXPECT_FALSE(Exists("t.lock"));
}

// Writers sharing one file (no exclusive mode) at full speed: every
// acknowledged addition must be there and findable, whatever the others did
// meanwhile, and the file must check sound. Codes are unique per process
// (letter of the process, then the number), so each record can be looked for.
class SharedWritersTest : public ProcessTest {
 protected:
  static std::string Code(int proc, int i) {
    char c[16];
    std::snprintf(c, sizeof c, "%c%05d", 'a' + proc, i);
    return c;
  }
  // The dictionary of t gets a wider code (A6): processes x numbers.
  void SetUp() override {
    ProcessTest::SetUp();
    ASSERT_EQ(Load("01*    *01t\r\n"
                   "01       006 ACODE\r\n"
                   "01       006 ANAME\r\n"
                   "31<0001006>\r\n"
                   "31<0007006>\r\n"),
              0);
  }
  // Each of `procs` children adds `per` records, flushing after every
  // `flush_every[p]` additions (0: never); returns when all are done.
  void Run(int procs, int per, const std::vector<int>& flush_every) {
    ASSERT_EQ(DataFileOpen(kT, kRW), 2);  // the files exist before anyone starts
    ASSERT_EQ(DataFileClose(kT), 0);
    std::vector<pid_t> kids;
    for (int p = 0; p < procs; ++p) {
      kids.push_back(Spawn([&, p]() -> int {
        if (DataFileOpen(kT, kRW) != 2 && DataFileOpen(kT, kRW) >= kFirstError) return 10;
        for (int i = 0; i < per; ++i) {
          std::string code = Code(p, i);
          if (Add(kT, code + "n" + std::to_string(i)) != 0) return 11;
          int every = flush_every[p % flush_every.size()];
          if (every && (i + 1) % every == 0 && DataFileFlush(kT, 0) != 0) return 12;
        }
        return DataFileClose(kT) == 0 ? 0 : 13;
      }));
    }
    for (pid_t k : kids) EXPECT_EQ(ExitOf(k), 0);
  }
  void Verify(int procs, int per) {
    EXPECT_EQ(Check(kT), "ok " + std::to_string(procs * per));
    ASSERT_EQ(DataFileOpen(kT, kModeReadOnly), 0);
    EXPECT_EQ(DataFileCount(kT), uint32_t(procs * per));
    int missing = 0;
    for (int p = 0; p < procs; ++p)
      for (int i = 0; i < per; ++i)
        if (Find(kT, Code(p, i)) != 0) ++missing;
    EXPECT_EQ(missing, 0);
    ASSERT_EQ(DataFileClose(kT), 0);
  }
};

TEST_F(SharedWritersTest, FourWritersLoseNoRecord) {
  // 300 each keeps the suite quick; scripts/stress_shared.sh runs 2,000
  // each, many times, through TL_SHARED_PER.
  const char* per_env = std::getenv("TL_SHARED_PER");
  const int per = per_env && std::atoi(per_env) > 0 ? std::atoi(per_env) : 300;
  Run(4, per, {1, 10});  // flushes after every addition, and after every tenth
  Verify(4, per);
}

TEST_F(SharedWritersTest, AWriterKilledAnywhereLosesNoAcknowledgedRecord) {
  // A child adds records and tells each addition the engine acknowledged;
  // it is killed after a varying number. It shares the file, or has it
  // exclusively with a flush after each addition, or exclusively without
  // flushes (a load). The file then always opens; a record acknowledged by
  // a sharing writer or followed by a flush is there at once; after a
  // writer's open every record that reached the data file is, and the file
  // checks sound.
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  ASSERT_EQ(DataFileClose(kT), 0);
  int acknowledged_total = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const int kind = round % 3;  // 0 sharing, 1 exclusive with flushes, 2 without
    link_.Close();
    link_.Open();
    pid_t child = Spawn([&]() -> int {
      if (DataFileOpen(kT, kind ? kRW | kModeExclusive : kRW) >= kFirstError) return 10;
      for (int i = 0;; ++i) {
        if (Add(kT, Code(round % 26, i) + "k") != 0) return 11;
        if (kind == 1 && DataFileFlush(kT, 0) != 0) return 12;
        link_.Send('+');
      }
    });
    ASSERT_GT(child, 0);
    int acks = 0;
    const int kill_after = 5 + round * 11;
    while (acks < kill_after && link_.Wait() == '+') ++acks;
    ASSERT_EQ(acks, kill_after);
    ::kill(child, SIGKILL);
    ExitOf(child);
    // Acknowledgements sent before the kill but not yet read count too.
    while (true) {
      pollfd p{link_.to_parent[0], POLLIN, 0};
      char c;
      if (::poll(&p, 1, 0) != 1 || ::read(link_.to_parent[0], &c, 1) != 1) break;
      ++acks;
    }
    ErrorClear();
    ASSERT_EQ(DataFileOpen(kT, kModeReadOnly), 0) << Context();
    if (kind != 2) {
      for (int i = 0; i < acks; ++i) EXPECT_EQ(Find(kT, Code(round % 26, i)), 0) << i;
    }
    ASSERT_EQ(DataFileClose(kT), 0);
    // A writer's open (the dead holder's lock is broken, leftovers mended).
    ASSERT_LE(DataFileOpen(kT, kind ? kRW | kModeExclusive : kRW), 2) << Context();
    ASSERT_EQ(DataFileClose(kT), 0);
    ASSERT_EQ(DataFileOpen(kT, kModeReadOnly), 0);
    for (int i = 0; i < acks; ++i) EXPECT_EQ(Find(kT, Code(round % 26, i)), 0) << i;
    ASSERT_EQ(DataFileClose(kT), 0);
    acknowledged_total += acks;
    std::string check = Check(kT);
    ASSERT_EQ(check.rfind("ok ", 0), 0u) << check;
    EXPECT_GE(std::stoi(check.substr(3)), acknowledged_total);
  }
}

// ---- The console as a separate program ----------------------------------------

class ConsoleTest : public RecordsFixture {
 protected:
  void SetUp() override {
    RecordsFixture::SetUp();
    tlx_ = std::string(TL_BINARY_DIR) + "/tools/tlx";
    if (::access(tlx_.c_str(), X_OK) != 0) GTEST_SKIP() << "tlx is not built";
  }
  // Runs tlx in the test folder with input on its standard input; the exit
  // status, standard output in *out and standard error in *err.
  int Tlx(const std::string& args, std::string* out, std::string* err = nullptr,
          const std::string& input = "") {
    Put("in.txt", input);
    std::string cmd = "'" + tlx_ + "' -C '" + host_ + "' " + args + " <'" + host_ + "/in.txt' >'" +
                      host_ + "/out.txt' 2>'" + host_ + "/err.txt'";
    int st = std::system(cmd.c_str());
    *out = Get("out.txt");
    if (err) *err = Get("err.txt");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string tlx_;
};

TEST_F(ConsoleTest, RecordCommands) {
  std::string out, err;
  EXPECT_EQ(Tlx("add t CODE=AC NAME=two", &out, &err), 0) << err;
  EXPECT_EQ(out, "0\n");
  EXPECT_EQ(Tlx("add t CODE=AC NAME=again", &out), 0);
  EXPECT_EQ(out, "6 Repeated Key\n");
  EXPECT_EQ(Tlx("load 1", &out, &err, "AB\tone\r\nAD\tfour\nAB\tdup\n"), 0) << err;
  EXPECT_EQ(out, "3 added, 1 repeated key\n");
  EXPECT_EQ(Tlx("dump t", &out), 0);
  EXPECT_EQ(out, "ABone   \nABdup   \nACtwo   \nACagain \nADfour  \n");
  EXPECT_EQ(Tlx("dump t --key 2", &out), 0);
  EXPECT_EQ(out, "ACagain \nABdup   \nADfour  \nABone   \nACtwo   \n");
  EXPECT_EQ(Tlx("find t AD", &out), 0);
  EXPECT_EQ(out, "0\nADfour  \n");
  EXPECT_EQ(Tlx("find t f --key 2", &out), 0);
  EXPECT_EQ(out, "0\nADfour  \n");
  EXPECT_EQ(Tlx("find t AA", &out), 0);
  EXPECT_EQ(out, "1 Key not Found\n");
  EXPECT_EQ(Tlx("find t AA --soft", &out), 0);
  EXPECT_EQ(out, "1 Key not Found\nABone   \n");
  EXPECT_EQ(Tlx("find t ZZ", &out), 0);
  EXPECT_EQ(out, "2 End of file\n");
  EXPECT_EQ(Tlx("check t", &out), 0);
  EXPECT_EQ(out, "ok 5\n");
  EXPECT_EQ(Tlx("add t NOSUCH=1", &out, &err), 2);
  EXPECT_NE(err.find("NOSUCH"), std::string::npos) << err;
  EXPECT_EQ(Tlx("dump nosuchfile", &out, &err), 2);

  // Damage: the check lists it and fails.
  std::string dir = Get("t.DIR");
  std::swap(dir[12], dir[16]);  // key 1 entries 1 and 2: AB AC AB
  Put("t.DIR", dir);
  EXPECT_EQ(Tlx("check t", &out), 1);
  EXPECT_EQ(out, "key 1 entry 2: record 4 is out of key order\n");
}

TEST_F(ConsoleTest, FilesOpenedByExpressionsAreClosedWhenTheRuntimeEnds) {
  std::string out, err;
  ASSERT_EQ(Tlx("load t", &out, &err, "AB\tone\nAC\ttwo\nAD\tthree\n"), 0) << err;
  // The deletion reaches the index on disk, not only the data file.
  EXPECT_EQ(Tlx("eval \"FILESEL('t')\" \"FILEFIND('AC')\" \"FILELOCATE('DEL')\"", &out, &err), 0)
      << out << err;
  EXPECT_EQ(Tlx("check t", &out), 0) << out;
  EXPECT_EQ(out, "ok 2\n");
  // An exclusive open by an expression leaves no lock behind.
  EXPECT_EQ(Tlx("eval \"FILESEL('t;2')\"", &out, &err), 0) << out << err;
  EXPECT_FALSE(Exists("t.lock"));
  EXPECT_EQ(Tlx("add t CODE=AE NAME=four", &out, &err), 0) << err;
  EXPECT_EQ(out, "0\n");
}

TEST_F(ConsoleTest, SuccessIsPrintedOnlyOnceTheIndexIsOnDisk) {
  std::string out, err;
  // The new index cannot be made (its side file's name is taken by a
  // folder): the close that writes it fails.
  Mkdir("t.DIR.NEW");
  EXPECT_EQ(Tlx("add t CODE=AB NAME=x", &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("Disk I/O"), std::string::npos) << err;
  EXPECT_EQ(Tlx("load t", &out, &err, "AC\tone\nAD\ttwo\n"), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("the index could not be written"), std::string::npos) << err;
  ASSERT_EQ(::rmdir((host_ + "/t.DIR.NEW").c_str()), 0);
  // A line that cannot be added stops the load; the lines before it are in.
  EXPECT_EQ(Tlx("load t", &out, &err, "AE\tthree\nAF\tfour\nAG\tfive\textra\tvalue\n"), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("line 3 has 4 values"), std::string::npos) << err;
  EXPECT_NE(err.find("stopped at line 3; the 2 records of the lines before it are in"),
            std::string::npos)
      << err;
  EXPECT_EQ(Tlx("find t AF", &out), 0);
  EXPECT_EQ(out, "0\nAFfour  \n");
  // What reached the data file in the failed runs is listed by the next
  // writer: nothing is half there.
  EXPECT_EQ(Tlx("add t CODE=AH NAME=six --shared", &out, &err), 0) << err;
  EXPECT_EQ(out, "0\n");
  EXPECT_EQ(Tlx("check t", &out), 0) << out;
}

TEST_F(ConsoleTest, SharedLoadsAtOnceLoseNoRecord) {
  // Four loads at once, each sharing the file: every line is in.
  std::vector<std::string> inputs(4);
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 150; ++i)
      inputs[p] +=
          std::string(1, char('a' + p)) + char('A' + i % 26) + "\t" + std::to_string(i) + "\n";
  for (int p = 0; p < 4; ++p) Put("in" + std::to_string(p) + ".txt", inputs[p]);
  std::string cmd;
  for (int p = 0; p < 4; ++p)
    cmd += "'" + tlx_ + "' -C '" + host_ + "' load t --shared <'" + host_ + "/in" +
           std::to_string(p) + ".txt' >'" + host_ + "/out" + std::to_string(p) + ".txt' 2>&1 & ";
  cmd += "wait";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(Get("out" + std::to_string(p) + ".txt"), "150 added, 124 repeated keys\n");
  std::string out;
  EXPECT_EQ(Tlx("check t", &out), 0);
  EXPECT_EQ(out, "ok 600\n");
}

TEST_F(ConsoleTest, AdditionToAFileLockedByAnotherProcessIsRefused) {
  ASSERT_EQ(DataFileOpen(kT, kRW | kModeExclusive), 2);
  std::string out, err;
  // tlx opens exclusively for writing, as the maintenance windows do.
  EXPECT_EQ(Tlx("add t CODE=AB NAME=x", &out, &err), 1);
  EXPECT_NE(err.find("Permission Denied"), std::string::npos) << err;
  EXPECT_NE(err.find("locked by another process"), std::string::npos) << err;
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Tlx("add t CODE=AB NAME=x", &out, &err), 0) << err;
  EXPECT_FALSE(Exists("t.lock"));
}

}  // namespace
}  // namespace datatest
}  // namespace tl
