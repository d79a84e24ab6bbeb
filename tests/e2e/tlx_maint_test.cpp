// tlx maint runs as a real process on the headless backend, driven by input
// scripts, over the maintenance fixture (items with two keys, families, a
// document file): records created, browsed, searched, re-keyed, deleted;
// the loss-of-data question; a selection window filling a field; two
// processes sharing the item file while one window holds it; and the
// screen's serial scanner on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

std::string Tlx() { return std::string(TL_BINARY_DIR) + "/tools/tlx"; }

// Three items of the fixture, as tlx dump prints them.
const char kA1[] = "A1    Apple                     1.50FR  ";
const char kB2[] = "B2    Banana                    2.00FR  ";
const char kC3[] = "C3    Cherry                    3.25FR  ";

// Types the three items into a window that stands on a new record; leaving
// the last field saves each.
const char kCreateThree[] =
    "type A1\nkey tab\ntype Apple\nkey tab\ntype 1.5\nkey tab\ntype FR\nkey tab\n"
    "type B2\nkey tab\ntype Banana\nkey tab\ntype 2\nkey tab\ntype FR\nkey tab\n"
    "type C3\nkey tab\ntype Cherry\nkey tab\ntype 3.25\nkey tab\ntype FR\nkey tab\n";

const char kRef[] = "ITEMS,1,60,12,1";

class TlxMaint : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tl_maint_e2e_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::string src = std::string(TL_SOURCE_DIR) + "/tests/fixtures/maint";
    std::system(("cp " + Quote(src) + "/* " + Quote(dir_)).c_str());
  }
  void TearDown() override { std::system(("rm -rf " + Quote(dir_)).c_str()); }

  std::string Command(const std::string& word, const std::vector<std::string>& args) {
    std::string cmd = "timeout 120 " + Tlx() + " -C " + Quote(dir_) + " " + word;
    for (const std::string& a : args) cmd += " " + Quote(a);
    return cmd;
  }
  TlxRun Run(const std::string& cmd, const std::string& tag) {
    std::string out = dir_ + "/." + tag + ".out", err = dir_ + "/." + tag + ".err";
    int st = std::system((cmd + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
    TlxRun r{ReadFile(out), ReadFile(err), -1};
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
  }
  // tlx maint REF --backend headless --script (the script text).
  TlxRun Maint(const std::string& script, std::vector<std::string> extra = {}) {
    std::string spath = dir_ + "/script.txt";
    std::ofstream(spath, std::ios::binary) << script;
    std::vector<std::string> args = {kRef, "--backend", "headless", "--script", spath};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(Command("maint", args), "maint");
  }
  std::string Dump(const std::string& file = "items") {
    return Run(Command("dump", {file}), "dump").out;
  }
  void ExpectSound(const std::string& file = "items") {
    TlxRun r = Run(Command("check", {file}), "check");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, 2), "ok") << r.out;
  }
  void AddThree() {
    TlxRun r = Maint(kCreateThree + std::string("key esc\nkey esc\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Dump(), std::string(kA1) + "\n" + kB2 + "\n" + kC3 + "\n");
  }

  std::string dir_;
};

TEST_F(TlxMaint, ThreeRecordsCreatedThenBrowsedByTheBarAndTheKeys) {
  // An empty file opens on a new record; each record is saved as its last
  // field is left.
  AddThree();
  ExpectSound();
  std::string shots = std::string(TL_BINARY_DIR) + "/shots";
  std::system(("mkdir -p " + Quote(shots)).c_str());
  std::string png = shots + "/maint_items.png";
  std::remove(png.c_str());
  TlxRun r = Maint(
      "expect 2000 A1\nexpect 2001 Apple\nexpect 1481 \" [Index search [PgDn/PgUp]]\"\n"
      "click 3006\nexpect 2000 C3\n"      // Bottom
      "click 3003\nexpect 2000 B2\n"      // Prev.
      "click 3002\nexpect 2000 A1\n"      // Top
      "click 3005\nexpect 2000 B2\nexpect 2002 \"      2.00\"\n"  // Next
      "key pgdn\nexpect 2000 C3\n"
      // Past the last record: "End of file", and the window stays on it.
      "key pgdn\nanswer ok\nexpect 2000 C3\nexpect 2001 Cherry\n"
      "expect 1481 \" [Editing [PgDn/PgUp]]\"\n"
      "key pgup\nexpect 2000 B2\n"
      "key esc\nkey esc\n",
      {"--shot", png});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Browsing wrote nothing.
  EXPECT_EQ(Dump(), std::string(kA1) + "\n" + kB2 + "\n" + kC3 + "\n");
}

TEST_F(TlxMaint, SearchByTwoFieldsThenByTheSecondIndex) {
  AddThree();
  TlxRun r = Maint(
      // F6: the "Fields Selection" screen; description and family filled.
      "expect 2000 A1\nkey f6\nkey tab\ntype Cherry\nkey tab\nkey tab\ntype FR\nkey enter\n"
      "expect 2000 C3\nexpect 2001 Cherry\n"
      // A search that matches nothing: "End of file", back on the first record.
      "key f6\ntype ZZ\nkey ctrl+end\nanswer ok\nexpect 2000 A1\n"
      // The index button twice: index search, then the second index
      // (description), searched by Enter on its field.
      "click 3101\nclick 3101\nexpect 3101 \"[ 2 ]\"\n"
      "expect 1481 \" [Index search [PgDn/PgUp]]\"\n"
      "type Banana\nkey tab\nexpect 2000 B2\nexpect 2001 Banana\n"
      "expect 1481 \" [Editing [PgDn/PgUp]]\"\n"
      // Twice more: back to index 1 after the last.
      "key esc\nclick 3101\nexpect 3101 \"[ 1 ]\"\n"
      "key esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump(), std::string(kA1) + "\n" + kB2 + "\n" + kC3 + "\n");
}

TEST_F(TlxMaint, AKeyChangeIsRefusedADeleteAsksAndEscAsksBeforeLosingData) {
  AddThree();
  TlxRun r = Maint(
      // A new code typed over A1, then Next: 0024, the key stays A1.
      "expect 2000 A1\ntype Z9\nclick 3005\nanswer ok\nexpect 2000 A1\n"
      // Delete answered no, then yes: B2 takes A1's place.
      "click 3010\nanswer no\nexpect 2000 A1\n"
      "click 3010\nanswer yes\nexpect 2000 B2\n"
      // A changed description and Esc: 0018, no keeps the change on screen.
      "key tab\nexpect 2001 Banana\ntype Changed\nkey esc\nanswer no\nexpect 2001 Changed\n"
      // Yes drops it.
      "key esc\nanswer yes\nkey esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump(), std::string(kB2) + "\n" + kC3 + "\n");
  ExpectSound();
  // Esc with nothing changed asks nothing (an unanswered box would fail).
  r = Maint("key tab\nkey esc\nkey esc\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(TlxMaint, AChangedRecordIsSavedByNextAndASelectionWindowFillsAField) {
  AddThree();
  ASSERT_EQ(Run(Command("add", {"fams", "FAM=FR", "NAME=Fruit"}), "add").status, 0);
  ASSERT_EQ(Run(Command("add", {"fams", "FAM=VE", "NAME=Vegetables"}), "add").status, 0);
  TlxRun r = Maint(
      "click 3005\nexpect 2000 B2\n"
      "key tab\nkey tab\nexpect 2003 FR\n"
      // Enter on the family: the families window (a maintenance window of
      // its own) opens on the first family; Next, then Esc twice: VE comes
      // back through the pending assignment.
      "key enter\nexpect 2000 FR\nexpect 2001 Fruit\nkey pgdn\nexpect 2000 VE\n"
      "key esc\nkey esc\nexpect 2003 VE\n"
      // Next stores the changed record and moves on.
      "key pgdn\nexpect 2000 C3\nkey esc\nkey esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump(), std::string(kA1) + "\n" +
                        "B2    Banana                    2.00VE  \n" + kC3 + "\n");
  EXPECT_EQ(Dump("fams"), "FR  Fruit               \nVE  Vegetables          \n");
  ExpectSound();
}

// Waits up to 60 s for pred; false when it never held.
template <typename F>
bool Eventually(F pred) {
  for (int i = 0; i < 600; i++) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST_F(TlxMaint, WhileAWindowHoldsTheFileASecondIsRefusedAndReadersSeeEachSave) {
  AddThree();
  // The holder runs on SDL's dummy video driver, whose clock is real, so its
  // script waits between the two saves while this process looks.
  std::string spath = dir_ + "/holder.txt";
  std::ofstream(spath, std::ios::binary)
      << "click 3001\ntype D4\nkey tab\ntype Dates\nkey tab\ntype 4\nkey tab\ntype FR\nkey tab\n"
         "wait 6000\n"
         "type E5\nkey tab\ntype Eggplant\nkey tab\ntype 5\nkey tab\ntype VE\nkey tab\n"
         "wait 6000\nkey esc\nkey esc\n";
  std::string cmd = "SDL_VIDEODRIVER=dummy " +
                    Command("maint", {kRef, "--backend", "sdl", "--script", spath}) +
                    " >" + Quote(dir_ + "/.holder.out") + " 2>" + Quote(dir_ + "/.holder.err");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool first = Eventually([&] { return Dump().find("D4    Dates") != std::string::npos; });
  EXPECT_TRUE(first) << ReadFile(dir_ + "/.holder.err");
  std::string during = Dump();
  EXPECT_EQ(during.find("E5"), std::string::npos);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the holder ended too early";
  // A second window is refused with the lock's error and changes nothing.
  TlxRun second = Maint("type X1\nkey tab\nkey esc\nkey esc\n");
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("#175"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("locked by another process"), std::string::npos) << second.err;
  EXPECT_EQ(Dump(), during);
  // The holder's next save is seen while it still runs.
  bool next = Eventually([&] { return Dump().find("E5    Eggplant") != std::string::npos; });
  EXPECT_TRUE(next) << ReadFile(dir_ + "/.holder.err");
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_ + "/.holder.err");
  ExpectSound();
  EXPECT_EQ(Dump().substr(0, 3 * 41), std::string(kA1) + "\n" + kB2 + "\n" + kC3 + "\n");
  // The lock went with the holder: a window opens again.
  EXPECT_EQ(Maint("key esc\n").status, 0);
}

TEST_F(TlxMaint, ADocumentOfLinesInsertedDeletedAndSaved) {
  auto maint_docs = [&](const std::string& script) {
    std::string spath = dir_ + "/script.txt";
    std::ofstream(spath, std::ios::binary) << script;
    return Run(Command("maint", {"DOCS,1,60,12,2", "--backend", "headless", "--script", spath}),
               "docs");
  };
  // An empty document file opens on a new document: its number, then three
  // lines (leaving the quantity moves to the next line); Ctrl+End saves.
  TlxRun r = maint_docs(
      "type D1\nkey tab\ntype A1\nkey tab\ntype 2\nkey tab\ntype B2\nkey tab\ntype 3\n"
      "key tab\ntype C3\nkey tab\ntype 1\nkey ctrl+end\nkey esc\nkey esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string header = "D1                    \n";
  EXPECT_EQ(Dump("docs"), header +
                              "D1     1A1        2.00\n"
                              "D1     2B2        3.00\n"
                              "D1     3C3        1.00\n");
  ExpectSound("docs");
  // Opened again: the lines are loaded; the second is deleted (F8), a line
  // inserted in its place (F9) and the document saved.
  std::string shots = std::string(TL_BINARY_DIR) + "/shots";
  std::system(("mkdir -p " + Quote(shots)).c_str());
  r = maint_docs(
      "expect 2000 D1\nexpect 2001 A1\nkey tab\nexpect 2002 \"    2.00\"\n"
      "key tab\nkey tab\nexpect 2001 B2\nexpect 1481 \" [Line editing]\"\n"
      "key f8\nexpect 2001 C3\nkey f9\nexpect 2001 \"\"\ntype D4\nkey tab\ntype 5\n"
      "shot " + shots + "/maint_document.png\n"
      "key ctrl+end\nexpect 2001 A1\nkey esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump("docs"), header +
                              "D1     1A1        2.00\n"
                              "D1     2D4        5.00\n"
                              "D1     3C3        1.00\n");
  ExpectSound("docs");
  // A second document; Next and Prev. step from header to header.
  r = maint_docs("click 3001\ntype D2\nkey tab\ntype E5\nkey tab\ntype 7\nkey ctrl+end\n"
                 "key esc\nkey esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  r = maint_docs(
      "expect 2000 D1\nkey pgdn\nexpect 2000 D2\nexpect 2001 E5\nkey pgup\nexpect 2000 D1\n"
      "expect 2001 A1\nkey pgdn\nexpect 2000 D2\nkey pgdn\nanswer ok\nexpect 2000 D2\n"
      "key esc\nkey esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump("docs").substr(0, 5 * 23), header +
                              "D1     1A1        2.00\n"
                              "D1     2D4        5.00\n"
                              "D1     3C3        1.00\n"
                              "D2                    \n");
  // Del.Doc. (F11) removes the header and every line of the document shown.
  r = maint_docs("key f11\nanswer yes\nkey esc\nkey esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump("docs"), "D2                    \nD2     1E5        7.00\n");
  ExpectSound("docs");
}

TEST_F(TlxMaint, TheCalculatorOfF1FillsTheField) {
  AddThree();
  // The price's only selection window is the "Calculator" applet: F1 opens
  // it at once; its last value becomes the price, which Next then stores.
  TlxRun r = Maint(
      "click 3005\nexpect 2000 B2\nkey tab\nkey f1\ntype 2\nkey tab\ntype 3\nkey enter\n"
      "expect 2002 \"      3.00\"\nkey pgdn\nexpect 2000 C3\nkey esc\nkey esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump(), std::string(kA1) + "\n" + "B2    Banana                    3.00FR  \n" + kC3 +
                        "\n");
}

TEST_F(TlxMaint, TheF1MenuOffersHelpAndTheFieldsSelectionWindows) {
  AddThree();
  ASSERT_EQ(Run(Command("add", {"fams", "FAM=FR", "NAME=Fruit"}), "add").status, 0);
  ASSERT_EQ(Run(Command("add", {"fams", "FAM=VE", "NAME=Vegetables"}), "add").status, 0);
  std::ofstream(dir_ + "/ITEMS.PPN", std::ios::app) << " 1 HELP$=\"STOCK\"\n";
  // On the family: "Help" and "Untitled Window #1" (the headless desktop
  // puts the menu over the description). The window's choice comes back.
  TlxRun r = Maint(
      "key tab\nkey tab\nkey tab\nkey f1\nclickat 260 188\nexpect 2000 FR\nkey pgdn\n"
      "expect 2000 VE\nkey esc\nkey esc\nexpect 2003 VE\n"
      // "Help": no help file here, so the box says which page is missing.
      "key f1\nclickat 260 163\nanswer ok\nkey pgdn\nkey esc\nkey esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump().substr(0, 41), "A1    Apple                     1.50VE  \n");
}

TEST_F(TlxMaint, ThePointOfSaleReferenceWithMode102WorksOnTheOpenFile) {
  AddThree();
  // The item maintenance of the point of sale: screen 2 of TLMAIN, item 6
  // given, no mode in the reference; mode 102 (capture: it starts editing
  // the record the open file stands on and opens no files of its own).
  std::system(("sed 's/^\\* 1/* 2/' " + Quote(dir_ + "/ITEMS.PAN") + " > " +
               Quote(dir_ + "/TLMAIN.PAN") + " && sed 's/^ 1/ 2/' " + Quote(dir_ + "/ITEMS.PPN") +
               " > " + Quote(dir_ + "/TLMAIN.PPN"))
                  .c_str());
  std::string spath = dir_ + "/script.txt";
  std::ofstream(spath, std::ios::binary)
      << "expect 2000 A1\nexpect 1481 \" [Editing [PgDn/PgUp]]\"\ntype Apricot\nkey pgdn\n"
         "expect 2000 B2\nkey esc\nkey esc\n";
  TlxRun r = Run(Command("maint", {"TLMAIN,2,80,23,1,8", "--mode", "102", "--backend", "headless",
                                   "--script", spath}),
                 "pos");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dump(), "A1    Apricot                   1.50FR  \n" + std::string(kB2) + "\n" + kC3 +
                        "\n");
}

// The screen's scanner (SCAN: the item screen with CHKSCAN set by SET$,
// SCANDEF$ on COM1, SCANSET$ taking _SCAN$ into the code): the window opens
// the port, a reading on the line puts the code into the key field, whose
// index search then shows the record; the port is closed with the window.
// A scanner that cannot be opened refuses the window (172).
TEST_F(TlxMaint, TheScreensSerialScannerFindsTheScannedRecord) {
  AddThree();
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);
  termios before{};
  ASSERT_EQ(::tcgetattr(master, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  // SDL's dummy driver: its clock is real, so the poll timer runs while the
  // script waits.
  std::string spath = dir_ + "/scan.txt";
  std::string waits;
  for (int i = 0; i < 16; i++) waits += "wait 500\n";
  std::ofstream(spath, std::ios::binary)
      << "expect 2000 A1\n" << waits << "expect 2000 B2\nexpect 2001 Banana\nkey esc\nkey esc\n";
  std::string cmd = "TILLORA_COM1=" + Quote(slave) + " SDL_VIDEODRIVER=dummy " +
                    Command("maint", {"SCAN,1,60,12,1", "--backend", "sdl", "--script", spath}) +
                    " >" + Quote(dir_ + "/.scan.out") + " 2>" + Quote(dir_ + "/.scan.err");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The port is open once its line is raw (the master sees the same line).
  bool open = Eventually([&] {
    termios t{};
    return ::tcgetattr(master, &t) == 0 && !(t.c_lflag & ICANON);
  });
  EXPECT_TRUE(open) << ReadFile(dir_ + "/.scan.err");
  ::usleep(300 * 1000);  // past the open's flush of the line
  ASSERT_EQ(::write(master, "B2", 2), 2);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_ + "/.scan.err");
  ::close(master);
  // Browsing by the scanner wrote nothing.
  EXPECT_EQ(Dump(), std::string(kA1) + "\n" + kB2 + "\n" + kC3 + "\n");

  std::ofstream(spath, std::ios::binary) << "key esc\n";
  TlxRun refused = Run("TILLORA_COM1=" + Quote(dir_ + "/nosuchport") + " " +
                           Command("maint", {"SCAN,1,60,12,1", "--backend", "headless", "--script",
                                             spath}),
                       "refused");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("#172"), std::string::npos) << refused.err;
}

TEST_F(TlxMaint, AScreenThatCannotBeOpenedIsReported) {
  TlxRun r = Run(Command("maint", {"NOSUCH,1,40,10,1", "--backend", "headless"}), "missing");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("#164"), std::string::npos) << r.err;
}

}  // namespace
