// Printers through a real, private CUPS scheduler and the report window, as
// devices: raw receipts byte for byte, the default printer, a printer that
// does not exist, the scheduler stopped in the middle, the print dialog
// cancelled and confirmed (a PDF job of the right number of pages), and the
// report window driven by an input script.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devices/winprint.h"
#include "devices_fixture.h"
#include "platform/cupsd_fixture.h"
#include "platform/ws.h"
#include "ui/reportwin.h"
#include "ui/window.h"

namespace tl {
namespace devtest {
namespace {

using tl_test::PdfPageObjects;
using tl_test::PrivateCupsd;

class WinPrint : public DevicesFixture {
 protected:
  void SetUp() override {
    DevicesFixture::SetUp();
    std::string why;
    if (!cupsd_.Start(&why)) GTEST_SKIP() << "no private CUPS scheduler: " << why;
    ASSERT_TRUE(cupsd_.AddRawQueue("Office", true, &why)) << why;
    ASSERT_TRUE(cupsd_.AddRawQueue("Receipt", false, &why)) << why;
    WinPrintInstall();
    // Device names may name printers.
    SysIntSet(kSysSysCompat, 0x80);
    ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemApDesc, S("Tillora Standard")), 0);
  }
  void TearDown() override {
    if (WsStarted()) {
      WsShutdown();
      UiReset();
      WsSetFailHandler(nullptr);
    }
    DeviceDriverSet(kDriverSpooler, nullptr);
    DeviceDriverSet(kDriverDialog, nullptr);
    DeviceDriverSet(kDriverReport, nullptr);
    DevicesFixture::TearDown();
  }
  // The headless window system with a main window, and a script of input.
  void StartWindows(const std::string& script) {
    std::string err;
    WsConfig cfg;
    cfg.backend = "headless";
    ASSERT_TRUE(WsInit(cfg, &err)) << err;
    UiReset();
    WsSetFailHandler([](const std::string& m) { ADD_FAILURE() << m; });
    main_ = WindowCreate(S("Main"), S("main"), WS_VISIBLE, 0, 0, 800, 600, nullptr);
    ASSERT_TRUE(main_);
    ASSERT_TRUE(WsScriptLoad(script, &err)) << err;
  }
  PrivateCupsd cupsd_;
  Hwnd main_ = 0;
};

TEST_F(WinPrint, RawReceiptByteForByte) {
  Device d;
  ASSERT_EQ(DeviceOpen(S("Receipt /LP=0"), &d), 0);
  EXPECT_EQ(d.kind, kDevSpooler | kDevOpenBit);
  ASSERT_EQ(Print(&d, "TILLORA SHOP\r\n2 x Caf\xe9  3,00\r\n"), 0);
  ASSERT_EQ(DeviceSend(&d, S(std::string("\x1bp\x00\x19\xfa", 5))), 0);
  ASSERT_EQ(DeviceEnd(&d), 0);
  ASSERT_EQ(DeviceClose(&d), 0);
  const std::string want = std::string("TILLORA SHOP\r\n2 x Caf\xe9  3,00\r\n") + "\x1bp" +
                           std::string(1, '\0') + "\x19\xfa";
  EXPECT_EQ(cupsd_.WaitReceived("Receipt", want.size()), want);
}

TEST_F(WinPrint, PrinterPortNamedAfterAQueue) {
  // LPT1$ names the queue: the port becomes a spooler device that still
  // speaks the printer's code page.
  ASSERT_EQ(VarSet(S("LPT1$"), S("Receipt")), 0);
  Device d;
  ASSERT_EQ(DeviceOpen(S("LPT1 /LP=0"), &d), 0);
  EXPECT_TRUE(d.kind & kDevSpooler);
  EXPECT_TRUE(d.kind & kDevControl);
  ASSERT_EQ(Print(&d, "\xe1\r\n"), 0);
  ASSERT_EQ(DeviceClose(&d), 0);
  EXPECT_EQ(cupsd_.WaitReceived("Receipt", 3), "\xa0\r\n");
}

TEST_F(WinPrint, DefaultMissingAndOneAtATime) {
  EXPECT_EQ(WinPrinterExists(S("Receipt")), 0);
  EXPECT_EQ(WinPrinterExists(S("Nowhere")), BADINPUTDATA);
  EXPECT_EQ(SpoolerOpen(S("Nowhere"), S("T")), BADINPUTDATA);
  EXPECT_NE(std::string(StrView(ErrorContextText())).find("Nowhere"), std::string::npos);
  ErrorClear();
  // An empty name is CUPS's default printer.
  ASSERT_EQ(SpoolerOpen(S(""), S("T")), 0);
  EXPECT_EQ(SpoolerOpen(S("Receipt"), S("T")), DEVICEIOERROR);  // one at a time
  ASSERT_EQ(SpoolerWrite("default\r\n", 9), 0);
  ASSERT_EQ(SpoolerClose(), 0);
  EXPECT_EQ(cupsd_.WaitReceived("Office", 9), "default\r\n");
}

TEST_F(WinPrint, NoDefaultPrinterIs141) {
  // A second scheduler without printers (the clients now talk to it).
  PrivateCupsd bare;
  std::string why;
  ASSERT_TRUE(bare.Start(&why)) << why;
  EXPECT_EQ(SpoolerOpen(S(""), S("T")), INTERNALERROR);
}

TEST_F(WinPrint, SchedulerStoppedInTheMiddle) {
  Device d;
  ASSERT_EQ(DeviceOpen(S("Receipt /LP=0"), &d), 0);
  ASSERT_EQ(Print(&d, "first line\r\n"), 0);
  cupsd_.Stop();
  std::string line(200, 'x');
  line += "\r\n";
  Status st = 0;
  for (int i = 0; i < 2000 && st == 0; ++i) st = Print(&d, line);
  Status closed = DeviceClose(&d);
  // Either a write or the end fails: never reported printed.
  EXPECT_TRUE(st == DEVICEIOERROR || closed == DEVICEIOERROR) << st << " " << closed;
  EXPECT_EQ(cupsd_.Received("Receipt"), "");
}

TEST_F(WinPrint, PrintDialogCancelled) {
  StartWindows("click 2\n");
  Device d;
  EXPECT_EQ(DeviceOpen(S("WINPRN"), &d), UserCanceled);
  EXPECT_EQ(d.kind, kDevDialog);
  EXPECT_TRUE(WsIsWindowEnabled(main_));
}

TEST_F(WinPrint, PrintDialogConfirmedPrintsPdfPages) {
  const struct {
    const char* device;
    int pages;
  } cases[] = {{"WINPRN /LP=0", 2}, {"WINPRN /LP=0 /LANDSCAPE", 3}};
  for (const auto& c : cases) {
    StartWindows("click 1\n");  // the default, Office, is selected
    Device d;
    ASSERT_EQ(DeviceOpen(S(c.device), &d), 0) << c.device;
    for (int i = 1; i <= 100; ++i) ASSERT_EQ(Print(&d, "Line " + std::to_string(i) + "\r\n"), 0);
    ASSERT_EQ(DeviceEnd(&d), 0);
    ASSERT_EQ(DeviceClose(&d), 0);
    std::string got = cupsd_.WaitReceived("Office", 1000);
    for (int waited = 0; got.find("%%EOF") == std::string::npos && waited < 5000; waited += 50) {
      usleep(50000);
      got = cupsd_.Received("Office");
    }
    ASSERT_EQ(got.compare(0, 5, "%PDF-"), 0) << c.device;
    EXPECT_EQ(PdfPageObjects(got), c.pages) << c.device;
    std::ofstream(cupsd_.dir() + "/received-Office.bin", std::ios::trunc).close();
    WsShutdown();
    UiReset();
  }
}

std::function<void()>* g_check = nullptr;
void OnTimer(Hwnd, uint32_t, uintptr_t id, uint64_t) {
  WsKillTimer(0, id);
  if (g_check) (*g_check)();
}

TEST_F(WinPrint, ReportWindowShowsTheDocument) {
  ASSERT_EQ(EnvSet(kEnvSecSystem, 9, S("Close,Print")), 0);
  StartWindows("wait 20\nclick 3001\n");
  bool checked = false;
  std::function<void()> check = [&] {
    Hwnd w = ReportWindowHandle();
    ASSERT_TRUE(w);
    checked = true;
    EXPECT_EQ(WsGetWindowText(WsGetDlgItem(w, kReportTextBox)), "Ticket 12\r\nTotal 3,00\r\n");
    EXPECT_FALSE(WsIsWindowEnabled(main_));
  };
  g_check = &check;
  WsSetTimer(0, 0, 10, OnTimer);
  Device d;
  ASSERT_EQ(DeviceOpen(S(""), &d), 0);  // CON: the report window
  EXPECT_EQ(d.kind, kDevReport | kDevOpenBit);
  ASSERT_EQ(Print(&d, "Ticket 12\r\nTotal 3,00\r\n"), 0);
  ASSERT_EQ(DeviceEnd(&d), 0);
  g_check = nullptr;
  EXPECT_TRUE(checked);
  EXPECT_EQ(SysInt(kSysCurEdFld), 1);
  EXPECT_TRUE(WsIsWindowEnabled(main_));
  ASSERT_EQ(DeviceClose(&d), 0);
}

TEST_F(WinPrint, PdfStays148) {
  Device d;
  EXPECT_EQ(DeviceOpen(S("report.pdf"), &d), FEATUREREMOVED);
}

}  // namespace
}  // namespace devtest
}  // namespace tl
