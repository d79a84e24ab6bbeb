// The serial scanner: a code typed on the far side of a pseudo-terminal comes
// through the 350 ms poll timer to the main window, and from there through
// ScannerInput to the screens layer's scan handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "devices/scanner.h"
#include "devices_fixture.h"
#include "platform/ws.h"
#include "ui/controls.h"  // both headers in one file: one queue section

namespace tl {
namespace devtest {
namespace {

std::vector<std::string> g_delivered;
std::vector<std::pair<uintptr_t, intptr_t>> g_posts;

Status Handler(DynString reading) {
  // The reading is in _SCAN$ before the handler runs.
  uint16_t m = StrMark();
  std::string scan = VarGet(StrFromZ("_SCAN$")) == 0 ? std::string(StrView(StrNewest())) : "?";
  StrRelease(m);
  g_delivered.push_back(std::string(StrView(reading)) + "|" + scan);
  return 0;
}

// The main window's part: message 0x88E0 becomes the scanner's input.
intptr_t MainProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == kMsgSerialData) {
    g_posts.push_back({wp, lp});
    ScannerInput(uint16_t(wp));
    return 0;
  }
  return WsDefWindowProc(w, msg, wp, lp);
}

class ScannerTest : public DevicesFixture {
 protected:
  void SetUp() override {
    DevicesFixture::SetUp();
    g_delivered.clear();
    g_posts.clear();
    std::string err;
    WsConfig cfg;
    cfg.backend = "headless";
    ASSERT_TRUE(WsInit(cfg, &err)) << err;
    ASSERT_TRUE(WsRegisterClass(WndClass{"ScanMain", 0, MainProc, Rgb(255, 255, 255), 0}));
    main_ = WsCreateWindow(0, "ScanMain", "main", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, 0, 0);
    ASSERT_NE(main_, 0u);
    ScannerSetHandler(&Handler);
    ASSERT_TRUE(scanner_.Open());
    SetEnv("TILLORA_COM2", scanner_.path.c_str());
  }
  void TearDown() override {
    ScannerStop();
    ScannerSetHandler(nullptr);
    WsShutdown();
    DevicesFixture::TearDown();
  }
  // Lets the virtual clock pass ms and handles what the timers posted.
  void Wait(uint64_t ms) {
    WsAdvanceClock(ms);
    Msg m;
    for (int guard = 0; guard < 1000 && WsPeekMessage(&m, true); ++guard) {
      WsTranslateMessage(&m);
      WsDispatchMessage(&m);
    }
  }
  Status Start(const char* scandef) {
    uint16_t m = StrMark();
    Status st = ScannerStart(main_, S(scandef));
    StrRelease(m);
    return st;
  }

  Hwnd main_ = 0;
  Pty scanner_;
};

TEST_F(ScannerTest, CodeArrivesThroughThePollTimer) {
  ASSERT_EQ(VarSetInteger(S("CHKSCAN"), 1), 0);
  ASSERT_EQ(Start("COM2:9600,8,N,1"), 0);
  ASSERT_EQ(ScannerPort(), 0);
  EXPECT_EQ(uint16_t(SysInt(kSysSerial)), 0x100);
  Wait(350);
  EXPECT_TRUE(g_posts.empty());  // nothing queued: the tick posts nothing
  ASSERT_TRUE(scanner_.Send("8412345678905"));
  usleep(20000);
  Wait(349);
  EXPECT_TRUE(g_posts.empty());  // not yet a full period
  Wait(1);
  ASSERT_EQ(g_posts.size(), 1u);
  EXPECT_EQ(g_posts[0].first, 0u);    // the port
  EXPECT_EQ(g_posts[0].second, 13);   // the bytes waiting
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0], "8412345678905|8412345678905");
  // A reading of 21 characters is ignored; the next one of 20 is taken.
  ASSERT_TRUE(scanner_.Send(std::string(21, '7')));
  usleep(20000);
  Wait(350);
  EXPECT_EQ(g_delivered.size(), 1u);
  ASSERT_TRUE(scanner_.Send(std::string(20, '5')));
  usleep(20000);
  Wait(350);
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[1], std::string(20, '5') + "|" + std::string(20, '5'));
  // Stopped, the port is closed and nothing more comes.
  ScannerStop();
  EXPECT_EQ(SysInt(kSysSerial), 0);
  EXPECT_FALSE(SerialIsOpen(0));
  ASSERT_TRUE(scanner_.Send("123"));
  Wait(700);
  EXPECT_EQ(g_delivered.size(), 2u);
}

// A line error seen by the tick is cleared and that tick posts nothing.
TEST_F(ScannerTest, LineErrorSkipsATick) {
  ASSERT_EQ(VarSetInteger(S("CHKSCAN"), 1), 0);
  ASSERT_EQ(Start("COM2:9600,8,N,1"), 0);
  static int errors_left;
  errors_left = 1;
  SerialPortSetErrorSource([](int) -> uint32_t { return errors_left-- > 0 ? kSerialErrFrame : 0; });
  ASSERT_TRUE(scanner_.Send("42"));
  usleep(20000);
  Wait(350);
  EXPECT_TRUE(g_posts.empty());
  Wait(350);
  SerialPortSetErrorSource(nullptr);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0], "42|42");
}

// The runtime's end stops the scanner and closes the serial lines a program
// left open (the receipt printer's), once the devices are installed.
TEST_F(ScannerTest, RuntimeShutdownEndsTheDevices) {
  Pty printer;
  ASSERT_TRUE(printer.Open());
  SetEnv("TILLORA_COM1", printer.path.c_str());
  ASSERT_EQ(VarSetInteger(S("CHKSCAN"), 1), 0);
  ASSERT_EQ(Start("COM2:9600,8,N,1"), 0);
  uint16_t m = StrMark();
  const uint16_t line = SerialOpen(S("COM1:9600,8,N,1"));
  StrRelease(m);
  ASSERT_EQ(line, 1);
  DevicesInstall();
  RuntimeShutdown();
  RuntimeSetDeviceShutdown(nullptr);
  EXPECT_FALSE(SerialIsOpen(0));
  EXPECT_FALSE(SerialIsOpen(1));
  EXPECT_EQ(ScannerPort(), 0xFFFF);
}

TEST_F(ScannerTest, StartNeedsCheckScanAndAPort) {
  // CHKSCAN false: nothing starts.
  ASSERT_EQ(Start("COM2:9600,8,N,1"), 0);
  EXPECT_EQ(SysInt(kSysSerial), 0);
  ASSERT_EQ(VarSetInteger(S("CHKSCAN"), 1), 0);
  ASSERT_EQ(Start(""), 0);
  EXPECT_EQ(SysInt(kSysSerial), 0);
  // A port that cannot be opened is DEVICEIOERROR naming the device string;
  // a refused setting too (no scanner runs on garbage).
  SetEnv("TILLORA_COM3", Path("missing").c_str());
  EXPECT_EQ(Start("COM3:9600,8,N,1"), DEVICEIOERROR);
  EXPECT_EQ(Start("COM2:9600,8,Z,1"), DEVICEIOERROR);
  EXPECT_EQ(SysInt(kSysSerial), 0);
  ErrorClear();
  // Starting again replaces the running scanner.
  ASSERT_EQ(Start("COM2:9600,8,N,1"), 0);
  ASSERT_EQ(Start("COM2:9600,8,N,1"), 0);
  EXPECT_EQ(ScannerPort(), 0);
  EXPECT_FALSE(SerialIsOpen(1));
}

// Without a port (screen event 24) the last reading put on the scan queue is
// taken off it.
TEST_F(ScannerTest, QueuedReading) {
  ASSERT_EQ(EnvPush(kEnvSecScanQueue, S("111")), 0);
  ASSERT_EQ(EnvPush(kEnvSecScanQueue, S("222")), 0);
  EXPECT_EQ(ScannerInput(kNoPort), 0);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0], "222|222");
  EXPECT_EQ(EnvCount(kEnvSecScanQueue), 1);
  EXPECT_EQ(ScannerInput(kNoPort), 0);
  EXPECT_EQ(ScannerInput(kNoPort), 0);  // empty queue: nothing delivered
  EXPECT_EQ(g_delivered.size(), 2u);
}

}  // namespace
}  // namespace devtest
}  // namespace tl
