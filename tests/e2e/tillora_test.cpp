// tillora run as a real process on a fresh copy of the demo shop, headless,
// driven by input scripts: the first-run notice, a sale with a price capture
// and a deleted line, page changes that wrap, the administrator password,
// the configuration saved and loaded again, the shutdown questions, the
// command line, and the screenshot of the sales screen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProgramRun {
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

const std::string kBin = TL_BINARY_DIR;
const std::string kSrc = TL_SOURCE_DIR;

class Tillora : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tl_tillora_e2e_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    shop_ = dir_ + "/shop";
  }
  void TearDown() override { std::system(("rm -rf " + Quote(dir_)).c_str()); }

  // A working copy of the demo shop, its item file built (items false: an
  // installation without any item yet).
  void Shop(bool items = true) {
    if (items) {
      ASSERT_EQ(std::system((kSrc + "/scripts/demo-shop.sh " + Quote(shop_) + " " +
                             Quote(kBin + "/tools/tlx") + " >/dev/null")
                                .c_str()),
                0);
    } else {
      ASSERT_EQ(std::system(("mkdir -p " + Quote(shop_) + " && cp -r " +
                             Quote(kSrc + "/demo/shop") + "/. " + Quote(shop_))
                                .c_str()),
                0);
    }
  }
  // Runs tillora on the shop with the script, killed after two minutes.
  ProgramRun Program(const std::string& script, const std::vector<std::string>& args = {}) {
    std::string spath = dir_ + "/script.txt";
    std::ofstream(spath, std::ios::binary) << script;
    std::string cmd = "timeout 120 " + kBin + "/tools/tillora -C " + Quote(shop_) +
                      " --backend headless --script " + Quote(spath);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(dir_ + "/.out") + " 2>" + Quote(dir_ + "/.err");
    int st = std::system(cmd.c_str());
    ProgramRun r{ReadFile(dir_ + "/.out"), ReadFile(dir_ + "/.err"), -1};
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
  }
  std::string Tlx(const std::string& args) {
    std::string out = dir_ + "/.tlx";
    std::system((kBin + "/tools/tlx -C " + Quote(shop_) + " " + args + " >" + Quote(out) +
                 " 2>&1")
                    .c_str());
    return ReadFile(out);
  }
  std::string File(const std::string& rel) { return ReadFile(shop_ + "/" + rel); }
  void Put(const std::string& rel, const std::string& text) {
    std::ofstream(shop_ + "/" + rel, std::ios::binary) << text;
  }

  std::string dir_, shop_;
};

// Lines of the scripts.
const char kTotalZero[] = "expect 2000 \"      0.00\"\n";

TEST_F(Tillora, FirstRunShowsTheNoticeOnce) {
  Shop(false);
  // The notice at the first activation; a page change has nothing to show.
  ProgramRun r = Program("answer ok\nclick 3004\nclick 3003\n" + std::string(kTotalZero));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("input script"), std::string::npos) << r.err;
  // With items there is no notice: an answer would be left unused.
  std::system(("rm -rf " + Quote(shop_)).c_str());
  Shop(true);
  r = Program("answer ok\n");
  EXPECT_NE(r.err.find("answer ok was never used"), std::string::npos) << r.err;
}

TEST_F(Tillora, ThreeItemsAPriceCaptureAndADeletedLine) {
  Shop();
  ProgramRun r = Program(
      // Baguette 1.10, Croissant 1.25, and Bakery misc. at 12.50 on the pad
      // (keys 1, 2, 5, 0 fill it from the right).
      "click 3650\nclick 3651\n"
      "click 3656\nclick 3606\nclick 3607\nclick 3604\nclick 3609\nkey enter\n"
      "expect 2000 \"     14.85\"\nexpect 2002 \"Bakery misc.\"\n"
      // Two of the next: the quantity typed on the keypad first.
      "click 3607\nexpect 2001 2\nclick 3652\nexpect 2000 \"     19.65\"\nexpect 2001 \"\"\n"
      // The last line deleted, then the one before it (<<, nul).
      "click 3002\nexpect 2000 \"     14.85\"\n"
      // Back one line and delete Croissant.
      "click 3000\nclick 3002\nexpect 2000 \"     13.60\"\n"
      // The price pad cancelled (Esc): no line, the total unchanged.
      "click 3656\nkey esc\nexpect 2000 \"     13.60\"\n"
      // "<<" on the keypad takes back a typed digit; on an empty entry nothing.
      "click 3600\nclick 3610\nclick 3610\nexpect 2001 \"\"\n"
      // Finished with PRN (the seller's list: Ana).
      "click 3007\nkey enter\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string tickets = Tlx("dump tickets");
  EXPECT_NE(tickets.find("Baguette"), std::string::npos) << tickets;
  EXPECT_NE(tickets.find("Bakery misc."), std::string::npos) << tickets;
  EXPECT_EQ(tickets.find("Croissant"), std::string::npos) << tickets;
  EXPECT_EQ(tickets.find("Rye bread"), std::string::npos) << tickets;
  EXPECT_NE(tickets.find("12.50"), std::string::npos) << tickets;
  std::string receipt = File("receipts.out");
  EXPECT_NE(receipt.find("Bakery misc."), std::string::npos) << receipt;
  // The header and its two lines, data and index agreeing.
  EXPECT_EQ(Tlx("check tickets").substr(0, 4), "ok 3") << Tlx("check tickets");
}

TEST_F(Tillora, ARefundOnTheSecondPad) {
  Shop();
  // "Return" (the last button of the deli page) asks the "Devolution
  // amount"; its line lowers the total.
  ProgramRun r = Program(
      "click 3650\n"
      "click 3003\nclick 3656\nshot refund-pad.png\nclick 3606\nclick 3605\nclick 3609\nkey enter\n"
      "expect 2002 Return\nexpect 2000 \"     -0.50\"\n"
      "click 3007\nkey enter\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string tickets = Tlx("dump tickets");
  EXPECT_NE(tickets.find("-1.60"), std::string::npos) << tickets;
}

// The closing report and the history are shown in the report window (the
// screenshot is left in the build folder); its Cancel button closes it.
TEST_F(Tillora, CashCloseFromTheAdministrationMenu) {
  Shop();
  const std::string shot = kBin + "/tests/tillora_cash_close_report.png";
  std::remove(shot.c_str());
  ProgramRun r = Program(
      "click 3650\nclick 3007\nkey enter\n"  // a ticket of 1.10
      "click 3006\nclick 1503\n"              // adm, Cash Close
      "expect-part 3299 \"CASH CLOSE\"\nexpect-part 3299 \"01001 Baguette\"\n"
      "expect-part 3299 \"incl. VAT 10% of      1.10 =     0.10\"\n"
      "shot " + shot + "\nclick 3000\nanswer yes\n"        // the report; continue
      "expect-part 3299 \"CASH CLOSES\"\nclick 3000\nanswer no\n" +  // the history; stop
      std::string(kTotalZero));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("input script"), std::string::npos) << r.err;
  EXPECT_EQ(Tlx("check caja").substr(0, 4), "ok 1") << Tlx("check caja");
  EXPECT_EQ(Tlx("check tickets").substr(0, 4), "ok 0") << Tlx("check tickets");
  EXPECT_EQ(ReadFile(shot).substr(1, 3), "PNG");
  EXPECT_EQ(File("reports.out"), "");  // nothing printed to a file
}

TEST_F(Tillora, PageChangesWrapAround) {
  Shop();
  ProgramRun r = Program(
      "expect 3650 Baguette\n"
      "click 3003\nexpect 3650 \"Ham 100 g\"\nexpect 3656 Return\n"  // pg- on page 1: the last
      "click 3004\nexpect 3650 Baguette\n"                           // pg+ on the last: page 1
      "click 3004\nclick 3004\nexpect 3650 \"Apples 1 kg\"\n"
      "click 3650\nexpect 2002 \"Apples 1 kg\"\nexpect 2000 \"      2.30\"\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Tillora, AWrongPasswordIsRefusedTheRightOneOpensTheMenu) {
  Shop();
  // A password written in the clear (an older file) counts as the password.
  std::string cfg = File("TLCLCUSR.DAT");
  size_t at = cfg.find("PSW$=''");
  ASSERT_NE(at, std::string::npos);
  Put("TLCLCUSR.DAT", cfg.replace(at, 7, "PSW$='s3cret'"));
  ProgramRun r = Program(
      "click 3006\ntype wrong\nkey enter\nanswer ok\n"          // Permission Denied
      "click 3006\ntype s3cret\nkey enter\nclick 1505\n"        // the menu, Cancel
      "click 3006\ntype 'S3CRET'\nkey enter\nanswer ok\n"       // case counts
      "click 3006\ntype 's3cret'\nkey enter\nclick 1505\n" +    // one pair of quotes goes
      std::string(kTotalZero));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("input script"), std::string::npos) << r.err;
}

TEST_F(Tillora, TheConfigurationIsSavedAndLoadedAgain) {
  Shop();
  ProgramRun r = Program(
      "click 3006\nclick 1502\n"
      "type Corner Shop\nkey tab\nkey tab\nkey tab\nkey end\ntype ,Eva\nkey tab\n"
      "type n3w-pass\nkey enter\nkey enter\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string cfg = File("TLCLCUSR.DAT");
  EXPECT_NE(cfg.find("NOM$='Corner Shop'"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("VEN$='Ana,Luis,Eva'"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("PSW$='$argon2id$"), std::string::npos) << cfg;
  EXPECT_EQ(cfg.find("n3w-pass"), std::string::npos) << cfg;
  // The next run reads it: the new password opens the configuration, which
  // shows the saved values; an empty password entry keeps the password.
  r = Program(
      "click 3006\ntype n3w-pass\nkey enter\nclick 1502\n"
      "expect 2000 \"Corner Shop\"\nexpect 2004 \"\"\n"
      "key tab\nkey tab\nkey tab\nkey tab\nkey tab\nkey enter\n"
      "click 3006\ntype n3w-pass\nkey enter\nclick 1505\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(File("TLCLCUSR.DAT"), cfg);
  // Cancelled: nothing changes (the cancel is reported).
  r = Program("click 3006\ntype n3w-pass\nkey enter\nclick 1502\ntype Other\nkey esc\nanswer ok\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(File("TLCLCUSR.DAT"), cfg);
}

TEST_F(Tillora, ShutdownAnsweredNoThenYes) {
  Shop();
  ProgramRun r = Program(
      "click 3650\n"
      "click 3005\nanswer yes\nanswer no\nexpect 2000 \"      1.10\"\n"  // cash report?, confirm?
      "key esc\nanswer no\nanswer no\nexpect 2002 Baguette\n"            // Esc: the same
      "click 3005\nanswer no\nanswer yes\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("input script"), std::string::npos) << r.err;
  EXPECT_EQ(File("TLFSTAT.DAT").substr(0, 1), "0");  // the session ended cleanly
}

TEST_F(Tillora, AfterAnUncleanEndTheRecoveryIsOfferedThenTheSale) {
  Shop();
  Put("TLFSTAT.DAT", "1");  // the last session did not end
  ProgramRun r = Program(
      "answer ok\n"                                       // "Last session uncorrectly closed"
      "key enter\nkey enter\nkey enter\nkey enter\n"      // the options, as offered
      "click 3650\nexpect 2000 \"      1.10\"\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("input script"), std::string::npos) << r.err;
  EXPECT_EQ(File("TLFSTAT.DAT").substr(0, 1), "0");
}

TEST_F(Tillora, AKeyboardScannerAddsTheItemWithTheTypedQuantity) {
  Shop();
  // A wedge scanner types the group separator (Ctrl+]), the code and Enter
  // into the focused field; 2 typed first on the keypad is the quantity.
  ProgramRun r = Program(
      "click 3607\nclick 2001\nkey ctrl+]\ntype 01003\nkey enter\n"
      "expect 2002 \"Rye bread\"\nexpect 2000 \"      4.80\"\nexpect 2001 \"\"\n"
      // A code that is no item adds nothing.
      "click 2001\nkey ctrl+]\ntype 99999\nkey enter\nexpect 2000 \"      4.80\"\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("input script"), std::string::npos) << r.err;
}

TEST_F(Tillora, CommandLine) {
  ProgramRun r{};
  int st = std::system((kBin + "/tools/tillora --help >" + Quote(dir_ + "/h") + " 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_NE(ReadFile(dir_ + "/h").find("--backend"), std::string::npos);
  st = std::system((kBin + "/tools/tillora --bogus >/dev/null 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(st), 2);
  // No display: the sdl backend says so and names the headless one.
  st = std::system(("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= " + kBin +
                    "/tools/tillora -C /tmp --backend sdl >" + Quote(dir_ + "/e") + " 2>&1")
                       .c_str());
  EXPECT_EQ(WEXITSTATUS(st), 2);
  EXPECT_NE(ReadFile(dir_ + "/e").find("headless"), std::string::npos) << ReadFile(dir_ + "/e");
  // The runtime's options, also written -NAME= and --NAME=: Spanish numbers.
  Shop();
  for (const char* lang : {"/LANG=ES", "--LANG=ES"}) {
    r = Program("expect 2000 \"      0,00\"\n", {lang});
    EXPECT_EQ(r.status, 0) << lang << " " << r.err;
  }
  // A folder without an installation: the missing settings file is named.
  std::system(("rm " + Quote(shop_ + "/TLCLCFIX.DAT")).c_str());
  r = Program("");
  EXPECT_GE(r.status, 128) << r.err;
  (void)r;
}

// The screenshot of the sales screen of the demo shop, with a ticket of
// three lines (left in the build folder for people to look at).
TEST_F(Tillora, SalesScreenScreenshot) {
  Shop();
  const std::string shot = kBin + "/tests/tillora_sales_screen.png";
  std::remove(shot.c_str());
  ProgramRun r = Program("click 3650\nclick 3653\nclick 3607\nclick 3655\n", {"--shot", shot});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string png = ReadFile(shot);
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// Spanish and German: the sales screen, the amount pad and the
// administration menu (screenshots left in the build folder for people to
// look at). Amounts carry the decimal comma everywhere, and the ticket adds
// up and is stored as in English.
TEST_F(Tillora, SpanishAndGermanScreens) {
  Shop();
  for (const std::string lang : {"ES", "DE"}) {
    const std::string base = kBin + "/tests/tillora_" + lang;
    for (const char* s : {"_sales.png", "_pad.png", "_admin.png"})
      std::remove((base + s).c_str());
    ProgramRun r = Program(
        // Baguette, Muffin, two Cookies: 9,30.
        "click 3650\nclick 3653\nclick 3607\nclick 3655\nexpect 2000 \"      9,30\"\n"
        "shot " + base + "_sales.png\n"
        // Bakery misc. at 1, 2, the decimal key, 5: 12,50.
        "click 3656\nexpect 3610 ,\nclick 3606\nclick 3607\nclick 3610\nclick 3604\n"
        "expect 2000 \"12,50\"\nshot " + base + "_pad.png\nkey enter\n"
        "expect 2000 \"     21,80\"\n"
        "click 3006\nshot " + base + "_admin.png\nclick 1505\n"
        "click 3007\nkey enter\n",
        {"--lang", lang});
    EXPECT_EQ(r.status, 0) << lang << " " << r.err;
    EXPECT_EQ(r.err.find("input script"), std::string::npos) << lang << " " << r.err;
    for (const char* s : {"_sales.png", "_pad.png", "_admin.png"})
      EXPECT_EQ(ReadFile(base + s).substr(1, 3), "PNG") << base + s;
    std::string tickets = Tlx("dump tickets");
    EXPECT_NE(tickets.find("21.80"), std::string::npos) << tickets;
    EXPECT_NE(tickets.find("12.50"), std::string::npos) << tickets;
    ASSERT_EQ(std::system(("rm -rf " + Quote(shop_)).c_str()), 0);
    Shop();
  }
}

}  // namespace
