// Devices: kinds, options, printed bytes (code page, control codes, wrapping,
// paging), where files go, and the failures that stop a print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices_fixture.h"
#include "app/cmdline.h"
#include "format/clock.h"
#include "lang/var.h"

namespace tl {
namespace devtest {
namespace {

using DeviceTest = DevicesFixture;

// The text printed on both devices of the code-page test, line by line.
const char* const kCodePageLines[] = {
    "Ni\xf1o \xe1\xe9\xed\xf3\xfa \xba\xd1\r\n",
    "\x0fSMALL\x12\r\n",
    "\x0eWIDE\x14\r\n",
    ("\x10U\x11\x1c\x1d\x1e\x1f" "end\r\n"),
};

TEST_F(DeviceTest, KindOfEachName) {
  struct Case {
    const char* name;
    uint8_t kind;
  } cases[] = {
      {"", kDevReport},
      {"CON", kDevReport},
      {"CON extra", kDevReport},
      {"LPT1", kDevFile | kDevPort | kDevControl},
      {"LPT1:", kDevFile},  // only characters below ":" are cut off
      {"lp0", kDevFile | kDevPort | kDevControl},
      {"usb3", kDevFile | kDevPort | kDevControl},
      {"LPTX", kDevFile},
      {"COM1:9600,8,N,1", kDevSerial | kDevControl},
      {"COM12:9600", kDevFile},  // two characters before the colon: a file name
      {"report.PDF", kDevPdf},
      {"report.pdf", kDevPdf},
      {"ticket.txt", kDevFile},
      {"WINPRN", kDevFile},  // only a print dialog with bit 0x80 of _SYSCOMPAT
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceKind(S(c.name)), c.kind) << c.name;
}

// Bit 0x80 of _SYSCOMPAT brings in the print dialog and, when the spooler's
// driver knows the printer (after name substitution), the spooler kind.
TEST_F(DeviceTest, SpoolerAndDialogKindsFollowSysCompat) {
  static std::string asked;
  DeviceDriver spooler{};
  spooler.exists = [](DynString name) {
    asked = std::string(StrView(name));
    return asked == "\\\\server\\tickets";
  };
  DeviceDriverSet(kDriverSpooler, &spooler);
  ASSERT_EQ(VarSet(S("LPT2$"), S("\\\\server\\tickets")), 0);
  SysIntSet(kSysSysCompat, 0x80);
  EXPECT_EQ(DeviceKind(S("WINPRN")), kDevDialog);
  EXPECT_EQ(DeviceKind(S("WINPRN /LANDSCAPE")), kDevDialog);
  EXPECT_EQ(DeviceKind(S("LPT2")), kDevSpooler | kDevPort | kDevControl);
  EXPECT_EQ(asked, "\\\\server\\tickets");
  EXPECT_EQ(DeviceKind(S("LPT1")), kDevFile | kDevPort | kDevControl);
  EXPECT_EQ(DeviceKind(S("COM1:9600,8,N,1")), kDevSerial | kDevControl);  // never a spooler
  SysIntSet(kSysSysCompat, 0);
  EXPECT_EQ(DeviceKind(S("LPT2")), kDevFile | kDevPort | kDevControl);
  DeviceDriverSet(kDriverSpooler, nullptr);
  // No driver for the spooler or the dialog yet: opening them is refused.
  SysIntSet(kSysSysCompat, 0x80);
  Device d;
  EXPECT_EQ(DeviceOpen(S("WINPRN"), &d), FEATUREREMOVED);
  EXPECT_EQ(DeviceClose(&d), 0);
  SysIntSet(kSysSysCompat, 0);
}

TEST_F(DeviceTest, OptionsAndPrinterEntryDefaults) {
  PutPrinterFile({Entry({}, 40, 0), Entry({}, 42, 30)});
  SetEnv("TILLORA_LPT2", Path("lpt2.bin").c_str());
  SetEnv("TILLORA_LPT3", Path("lpt3.bin").c_str());
  struct Case {
    const char* device;
    uint16_t width, lines, st;
    uint8_t view;
  } cases[] = {
      {"LPT2", 42, 30, 1, 0},                     // entry 2 of the file
      {"LPT2 /LP=0 /WD=0", 0, 0, 1, 0},           // no paging, no wrapping
      {"LPT3", 80, 72, 1, 0},                     // the file has no entry 3: entry 0
      {"a.log /LP:66 /WD=132 /ST=4", 132, 66, 4, 0},
      {"a.log /VW=yes", 80, 72, 1, 1},
      {"a.log /VW=no", 80, 72, 1, 0},
  };
  for (const Case& c : cases) {
    Device d;
    ASSERT_EQ(DeviceOpen(S(c.device), &d), 0) << c.device;
    EXPECT_EQ(d.width, c.width) << c.device;
    EXPECT_EQ(d.page_length, c.lines) << c.device;
    EXPECT_EQ(d.st, c.st) << c.device;
    EXPECT_EQ(d.view, c.view) << c.device;
    EXPECT_EQ(Sys(kSysDevWid), int16_t(c.width));
    EXPECT_EQ(Sys(kSysDevHig), int16_t(c.lines));
    EXPECT_EQ(std::string(d.name), c.device);
    EXPECT_EQ(DeviceClose(&d), 0);
  }
}

// The same lines to a printer port (a file standing in through TILLORA_LPT1)
// and to a plain file: the port gets OEM letters and the printer's
// sequences, the file keeps the letters and loses the mode codes.
TEST_F(DeviceTest, CodePageAndControlCodesOnPortAndFile) {
  PutPrinterFile({Entry({"\x1b\x0f", "\x12", "\x1bW1", "\x1bW0", "\x1b-1", "\x1b-0"}, 40, 0)});
  SetEnv("TILLORA_LPT1", Path("lpt1.bin").c_str());
  for (const char* device : {"LPT1", "plain.txt"}) {
    Device d;
    ASSERT_EQ(DeviceOpen(S(device), &d), 0) << device;
    for (const char* line : kCodePageLines) ASSERT_EQ(Print(&d, line), 0) << device;
    EXPECT_EQ(d.head.line, 5);
    EXPECT_EQ(d.head.column, 1);
    ASSERT_EQ(DeviceEnd(&d), 0);
    ASSERT_EQ(DeviceClose(&d), 0);
  }
  EXPECT_EQ(Get("lpt1.bin"), Expected("codepage_lpt1.bin"));
  EXPECT_EQ(Get("plain.txt"), Expected("codepage_plain.bin"));
}

TEST_F(DeviceTest, WrapsAtTheWidthAndPublishesTheHead) {
  Device d;
  ASSERT_EQ(DeviceOpen(S("wrap.txt /WD=10 /LP=0"), &d), 0);
  ASSERT_EQ(Print(&d, "ABCDEFGHIJKLMNOPQRSTUVWXY"), 0);
  EXPECT_EQ(d.head.line, 3);
  EXPECT_EQ(d.head.column, 6);
  EXPECT_EQ(Sys(kSysDevLin), 3);
  EXPECT_EQ(Sys(kSysDevPos), 6);
  EXPECT_EQ(Sys(kSysDevPag), 1);
  ASSERT_EQ(DeviceClose(&d), 0);
  EXPECT_EQ(Get("wrap.txt"), Expected("wrap10.bin"));
}

TEST_F(DeviceTest, HeadMovesAndPages) {
  Device d;
  ASSERT_EQ(DeviceOpen(S("moves.txt /WD=20 /LP=3"), &d), 0);
  // A line filled exactly to the width gets its line end.
  ASSERT_EQ(Print(&d, std::string(20, 'x')), 0);
  EXPECT_EQ(d.head.line, 2);
  EXPECT_EQ(d.head.column, 1);
  ASSERT_EQ(DeviceMoveTo(&d, 3, 5), 0);  // one line end, four blanks
  EXPECT_EQ(d.head.line, 3);
  EXPECT_EQ(d.head.column, 5);
  ASSERT_EQ(DeviceMoveTo(&d, 1, 1), 0);  // line 1 from line 3: one line end, next page
  EXPECT_EQ(d.head.page, 2);
  EXPECT_EQ(d.head.line, 1);
  ASSERT_EQ(DeviceMoveTo(&d, 5, 3), 0);  // past the page: line 2, at the width
  EXPECT_EQ(d.head.line, 2);
  EXPECT_EQ(d.head.column, 20);
  ASSERT_EQ(DeviceMoveTo(&d, 0, 0), 0);  // column 0: nothing
  // Column past the width: the next line, column 25 - 20.
  ASSERT_EQ(DeviceMoveTo(&d, 1, 25), 0);
  EXPECT_EQ(d.head.line, 3);
  EXPECT_EQ(d.head.column, 5);
  // The page length and width can be taken back from _DEVHIG and _DEVWID.
  SysIntSet(kSysDevHig, 0);
  SysIntSet(kSysDevWid, 8);
  DevicePublish(&d, true);
  EXPECT_EQ(d.page_length, 0);
  EXPECT_EQ(d.width, 8);
  ASSERT_EQ(DeviceClose(&d), 0);
  std::string expected = std::string(20, 'x') + "\r\n" + "\r\n    " + "\r\n" + "\r\n" +
                         std::string(19, ' ') + "\r\n" + "    ";
  EXPECT_EQ(Get("moves.txt"), expected);
  EXPECT_EQ(Get("moves.txt").find('\f'), std::string::npos);
}

// Targets the paged head never visits (line 0; the line after the last one,
// which a column past the width asks for) end at a line it does visit
// instead of printing line ends for ever.
TEST_F(DeviceTest, MovesToLinesOffThePageEnd) {
  Device d;
  ASSERT_EQ(DeviceOpen(S("off.txt /LP=1 /WD=80"), &d), 0);
  ASSERT_EQ(DeviceMoveTo(&d, 0, 134), 0);  // line 2 of a one-line page: next page, line 1
  EXPECT_EQ(d.head.page, 2);
  EXPECT_EQ(d.head.line, 1);
  EXPECT_EQ(d.head.column, 54);
  ASSERT_EQ(DeviceClose(&d), 0);
  ASSERT_EQ(DeviceOpen(S("off2.txt /LP=3 /WD=20"), &d), 0);
  ASSERT_EQ(DeviceMoveTo(&d, 0, 2), 0);  // line 0: line 1
  EXPECT_EQ(d.head.line, 1);
  EXPECT_EQ(d.head.column, 2);
  ASSERT_EQ(DeviceClose(&d), 0);
  EXPECT_EQ(Get("off.txt"), "\r\n" + std::string(53, ' '));
  EXPECT_EQ(Get("off2.txt"), " ");
}

TEST_F(DeviceTest, LogAndOutFilesGrowOthersAreReplaced) {
  Put("ticket.log", "old\r\n");
  Put("ticket.OUT", "old\r\n");
  Put("ticket.txt", "old\r\n");
  for (const char* name : {"ticket.log", "ticket.OUT", "ticket.txt"}) {
    Device d;
    ASSERT_EQ(DeviceOpen(S(std::string(name) + " /LP=0"), &d), 0);
    ASSERT_EQ(Print(&d, "new\r\n"), 0);
    ASSERT_EQ(DeviceClose(&d), 0);
  }
  EXPECT_EQ(Get("ticket.log"), "old\r\nnew\r\n");
  EXPECT_EQ(Get("ticket.OUT"), "old\r\nnew\r\n");
  EXPECT_EQ(Get("ticket.txt"), "new\r\n");
}

TEST_F(DeviceTest, WhereFileLikeDevicesWrite) {
  SetEnv("TILLORA_LPT1", Path("lpt1.bin").c_str());
  Device d;
  // lp0 and friends write to unixprn.txt.
  ASSERT_EQ(DeviceOpen(S("lp0 /LP=0"), &d), 0);
  ASSERT_EQ(Print(&d, "to unixprn"), 0);
  ASSERT_EQ(DeviceClose(&d), 0);
  EXPECT_EQ(Get("unixprn.txt"), "to unixprn");
  // Name substitution comes before the TILLORA_LPTn mapping.
  ASSERT_EQ(VarSet(S("LPT1$"), S("subst.prn")), 0);
  ASSERT_EQ(DeviceOpen(S("LPT1"), &d), 0);
  EXPECT_EQ(d.model, 1);  // the model still comes from NAME
  ASSERT_EQ(Print(&d, "through LPT1$"), 0);
  ASSERT_EQ(DeviceClose(&d), 0);
  EXPECT_EQ(Get("subst.prn"), "through LPT1$");
  EXPECT_FALSE(Exists("lpt1.bin"));
  // An empty LPT1$ leaves the name alone.
  ASSERT_EQ(VarSet(S("LPT1$"), S("")), 0);
  ASSERT_EQ(DeviceOpen(S("LPT1"), &d), 0);
  ASSERT_EQ(DeviceClose(&d), 0);
  EXPECT_TRUE(Exists("lpt1.bin"));
}

// A printer port that is a real character device (a terminal line here):
// bytes go out in order although the device cannot be positioned.
TEST_F(DeviceTest, PrinterPortOnACharacterDevice) {
  Pty pty;
  ASSERT_TRUE(pty.Open());
  int keep = open(pty.path.c_str(), O_RDWR | O_NOCTTY);  // raw, so the bytes pass as sent
  ASSERT_GE(keep, 0);
  termios t{};
  tcgetattr(keep, &t);
  cfmakeraw(&t);
  tcsetattr(keep, TCSANOW, &t);
  SetEnv("TILLORA_LPT1", pty.path.c_str());
  Device d;
  ASSERT_EQ(DeviceOpen(S("LPT1 /LP=0"), &d), 0);
  ASSERT_EQ(Print(&d, "first\r\n"), 0);
  ASSERT_EQ(Print(&d, "se\xf1or\r\n"), 0);
  ASSERT_EQ(DeviceClose(&d), 0);
  EXPECT_EQ(pty.Drain(), "first\r\nse\xa4or\r\n");
  close(keep);
}

TEST_F(DeviceTest, RefusedKindsAndDevicesThatCannotOpen) {
  Device d;
  EXPECT_EQ(DeviceOpen(S("report.pdf"), &d), FEATUREREMOVED);
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, FEATUREREMOVED);
  EXPECT_EQ(ErrorRecorded() >> 16, ModDevices);
  EXPECT_NE(StrView(ErrorContextText()).find("Pdf_DevInit"), std::string_view::npos);
  EXPECT_EQ(DevicePrint(&d, S("x")), FEATUREREMOVED);  // not open: nothing printed
  EXPECT_EQ(DeviceClose(&d), 0);
  ErrorClear();
  EXPECT_EQ(DeviceOpen(S(""), &d), FEATUREREMOVED);  // report window: no driver yet
  EXPECT_EQ(DeviceClose(&d), 0);
  // A file in a folder that does not exist, a port standing in for one.
  EXPECT_EQ(DeviceOpen(S("nofolder\\x.txt"), &d), kNothing);
  EXPECT_EQ(d.handle, kNoHandle);
  EXPECT_EQ(DeviceClose(&d), 0);
  SetEnv("TILLORA_LPT1", Path("nofolder/lpt").c_str());
  EXPECT_EQ(DeviceOpen(S("LPT1"), &d), kNothing);
  EXPECT_EQ(DeviceClose(&d), 0);
  ErrorClear();
  // A serial line that does not exist.
  SetEnv("TILLORA_COM1", Path("no-such-tty").c_str());
  EXPECT_EQ(DeviceOpen(S("COM1:9600,8,N,1"), &d), DEVICETIMEOUT);
  EXPECT_NE(StrView(ErrorContextText()).find("COM1:9600,8,N,1"), std::string_view::npos);
  EXPECT_EQ(DeviceClose(&d), 0);
  // A view request on a file: the viewer is not available.
  ASSERT_EQ(DeviceOpen(S("view.txt /VW=Y"), &d), 0);
  ASSERT_EQ(Print(&d, "x"), 0);
  EXPECT_EQ(DeviceEnd(&d), FEATUREREMOVED);
  EXPECT_EQ(DeviceClose(&d), 0);
  EXPECT_EQ(Get("view.txt"), "x");
}

// A write that the file refuses stops the print: the error comes back and
// the head stays where it was. A plain file is written through a buffer, so
// the refusal shows where the buffer goes out (a raw send, the end, the
// close), and the head goes back to before every byte that was lost.
TEST_F(DeviceTest, FailedWriteLeavesTheHead) {
  for (int at = 0; at < 3; ++at) {  // DeviceSend, DeviceEnd, DeviceClose
    Device d;
    ASSERT_EQ(DeviceOpen(S("short.txt /WD=40"), &d), 0);
    ASSERT_EQ(Print(&d, "one\r\n"), 0);
    ASSERT_EQ(DeviceSend(&d, S("")), 0);  // "one" reaches the file
    StreamFaultSet(StreamFault::kDiskFull, 1, "short.txt");
    ASSERT_EQ(Print(&d, "two\r\n"), 0);  // held in the buffer
    ASSERT_EQ(DeviceMoveTo(&d, 5, 3), 0);
    EXPECT_EQ(d.head.line, 5);
    Status st = at == 0 ? DeviceSend(&d, S("x")) : at == 1 ? DeviceEnd(&d) : DeviceClose(&d);
    EXPECT_EQ(st, DISKWRITERROR) << at;
    EXPECT_EQ(d.result, DISKWRITERROR) << at;
    EXPECT_EQ(d.head.line, 2) << at;
    EXPECT_EQ(d.head.column, 1) << at;
    EXPECT_EQ(Sys(kSysDevLin), 2) << at;
    if (at < 2) {  // the disk stays full: what comes next is lost too
      ASSERT_EQ(DeviceMoveTo(&d, 5, 1), 0);
      EXPECT_EQ(DeviceClose(&d), DISKWRITERROR);
      EXPECT_EQ(d.head.line, 2);
    }
    StreamFaultSet(StreamFault::kNone, 0);
    DeviceClose(&d);
    EXPECT_EQ(Get("short.txt"), "one\r\n") << at;
  }
}

// Drawer bytes are values: printed, 250 would become the OEM letter 163;
// sent, they arrive as they are.
TEST_F(DeviceTest, SendPassesBytesUnconverted) {
  SetEnv("TILLORA_LPT1", Path("drawer.bin").c_str());
  Device d;
  ASSERT_EQ(DeviceOpen(S("LPT1"), &d), 0);
  const std::string drawer("\x1bp\x00\x19\xfa", 5);
  ASSERT_EQ(DeviceSend(&d, S(drawer)), 0);
  EXPECT_EQ(d.head.column, 1);
  ASSERT_EQ(Print(&d, drawer), 0);
  ASSERT_EQ(DeviceClose(&d), 0);
  EXPECT_EQ(Get("drawer.bin"), drawer + std::string("\x1bp\x00\x19\xa3", 5));
}

// The report window's driver plugs in through the table.
TEST_F(DeviceTest, InstalledDriverServesItsKind) {
  static std::string log;
  log.clear();
  DeviceDriver report{};
  report.open = [](Device* d, DynString name) -> Status {
    log += "open " + std::string(StrView(name)) + ";";
    d->handle = 7;
    return 0;
  };
  report.write = [](Device*, const char* b, uint16_t n) -> Status {
    log.append(b, n);
    return 0;
  };
  report.end = [](Device*) -> Status {
    log += ";end";
    return 0;
  };
  report.close = [](Device*) -> Status {
    log += ";close";
    return 0;
  };
  DeviceDriverSet(kDriverReport, &report);
  Device d;
  ASSERT_EQ(DeviceOpen(S(" /WD=20"), &d), 0);
  EXPECT_EQ(d.kind, kDevReport | kDevOpenBit);
  ASSERT_EQ(Print(&d, "\xe1\x0f"), 0);  // other devices: letters kept, SI a blank
  ASSERT_EQ(DeviceEnd(&d), 0);
  ASSERT_EQ(DeviceClose(&d), 0);
  DeviceDriverSet(kDriverReport, nullptr);
  EXPECT_EQ(log, "open CON;\xe1 ;end;close");
}

TEST_F(DeviceTest, PrintFileLineByLine) {
  Put("in.txt", "first\nsecond\r\n\nlast");
  EXPECT_EQ(PrintFile(S("out.txt /LP=0"), S("in.txt")), 0);
  EXPECT_EQ(Get("out.txt"), "first\r\nsecond\r\n\r\nlast\r\n");
  EXPECT_EQ(PrintFile(S("out2.txt"), S("missing.txt")), FileNotFound);
  EXPECT_EQ(PrintFile(S("x.pdf"), S("in.txt")), FEATUREREMOVED);
}

// A serial print that took more than 1,000 ms by the runtime's clock of
// whole seconds reports DEVICETIMEOUT; the bytes were written.
TEST_F(DeviceTest, SlowSerialPrintTimesOut) {
  Pty pty;
  ASSERT_TRUE(pty.Open());
  SetEnv("TILLORA_COM1", pty.path.c_str());
  Device d;
  ASSERT_EQ(DeviceOpen(S("COM1:9600,8,N,1 /LP=0"), &d), 0);
  static int calls;
  calls = 0;
  ClockSetSource([]() {
    ClockTime t{2026, 1, 1, 10, 0, 0, 0};
    t.second = 2 * calls++;  // every reading two seconds later
    return t;
  });
  EXPECT_EQ(Print(&d, "slow"), DEVICETIMEOUT);
  ClockSetSource(nullptr);
  EXPECT_EQ(pty.Drain(), "slow");
  EXPECT_EQ(Print(&d, "fast"), 0);
  EXPECT_EQ(DeviceClose(&d), 0);
}

// With the MODE option PRNTOFILE, control-code devices print to unixprn.txt:
// the serial port becomes a file device.
TEST_F(DeviceTest, PrintToFileMode) {
  ASSERT_EQ(StoreCommandLine(S("tillora /MODE=PRNTOFILE")), 0);
  EXPECT_EQ(DeviceKind(S("COM1:9600,8,N,1")), kDevFile | kDevControl);
  SetEnv("TILLORA_LPT1", Path("lpt1.bin").c_str());
  for (const char* device : {"COM1:9600,8,N,1 /LP=0", "LPT1 /LP=0"}) {
    Device d;
    ASSERT_EQ(DeviceOpen(S(device), &d), 0) << device;
    ASSERT_EQ(Print(&d, "\xf1\r\n"), 0);
    ASSERT_EQ(DeviceClose(&d), 0);
  }
  EXPECT_EQ(Get("unixprn.txt"), "\xa4\r\n\xa4\r\n");
  EXPECT_FALSE(Exists("lpt1.bin"));
  EXPECT_EQ(DeviceKind(S("plain.txt")), kDevFile);
}

// A printer port whose device is missing does not open (and no file is made
// in its place).
TEST_F(DeviceTest, MissingPrinterDevice) {
  SetEnv("TILLORA_LPT4", "/dev/tl-no-such-printer");
  Device d;
  EXPECT_EQ(DeviceOpen(S("LPT4"), &d), kNothing);
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, FileNotFound);
  EXPECT_EQ(::access("/dev/tl-no-such-printer", F_OK), -1);
  EXPECT_EQ(DeviceClose(&d), 0);
}

// The console prints a text file and reports the status line.
TEST_F(DeviceTest, ConsolePrintsATextFile) {
  Put("in.txt", "se\xf1or\nline 2\n");
  SetEnv("TILLORA_LPT1", Path("lpt1.bin").c_str());
  auto run = [&](const std::string& args) {
    std::string cmd = std::string(TL_BINARY_DIR) + "/tools/tlx -C '" + host_ + "' print " + args;
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      ::pclose(p);
    }
    return out;
  };
  EXPECT_EQ(run("LPT1 --text in.txt"), "0\n");
  EXPECT_EQ(Get("lpt1.bin"), "se\xa4or\r\nline 2\r\n");
  EXPECT_EQ(run("'out.txt /WD=4' --text in.txt"), "0\n");
  EXPECT_EQ(Get("out.txt"), "se\xf1o\r\nr\r\nline\r\n 2\r\n");
  EXPECT_EQ(run("x.pdf --text in.txt"), "#148 FEATUREREMOVED\n");
  EXPECT_EQ(run("out.txt --text missing.txt"), "#164 File Not Found\n");
  // With a document: the file is the document's data stream.
  Put("LINES.PDC", "01001>\x17\r\n02001\\\\\\\\\x19\r\n");
  EXPECT_EQ(run("'doc.txt /LP=0' --text in.txt --document LINES.PDC"), "0\n");
  EXPECT_EQ(Get("doc.txt"), ">\r\nse\xf1o\r\nline\r\n");
  EXPECT_EQ(run("doc.txt --text in.txt --document NONE.PDC"), "#164 File Not Found\n");
  EXPECT_EQ(run("doc.txt --text in.txt --doc LINES.PDC"), "");  // usage, on stderr
}

}  // namespace
}  // namespace devtest
}  // namespace tl
