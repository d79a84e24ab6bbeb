// The serial port on pseudo-terminals: settings from device strings (checked
// on the far side where a pseudo-terminal keeps them), slots, reads and
// writes, the receipt printer's drawer bytes, and a line that vanishes.
#include <gtest/gtest.h>

#include <string>

#include "devices_fixture.h"

namespace tl {
namespace devtest {
namespace {

using SerialTest = DevicesFixture;

TEST_F(SerialTest, SettingsFromTheDeviceString) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t baud = 0;
    uint8_t bits = 0;
    char parity = 0;
    uint8_t stop = 0;
  } cases[] = {
      {"9600,8,N,1", true, 9600, 8, 'N', 1},
      {"19200,7,e,2", true, 19200, 7, 'E', 2},
      {" 4800 , 8 , o , 1 ", true, 4800, 8, 'O', 1},
      {"9600,8,M,1", true, 9600, 8, 'M', 1},
      {"9600,8,s,1", true, 9600, 8, 'S', 1},
      {"9600,8,N,3", true, 9600, 8, 'N', 1},  // any digit but 2: one stop bit
      {"115200,8,N,1", false},                // 16 bits: 49,664, no such rate
      {"9601,8,N,1", false},                  // no such rate
      {"9600,8,X,1", false},                  // parity outside EMNOS
      {"9600,8,NN,1", false},
      {"9600,9,N,1", false},                  // data bits the line cannot take
      {"9600,4,N,1", false},
      {"9600,8,N", false},                    // a missing item
      {"9600,8,N,", false},
      {"fast,8,N,1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SerialSettings s{};
    Status st = SerialParseSettings(S(c.text), &s);
    EXPECT_EQ(st == 0, c.ok) << c.text;
    if (!c.ok || st) continue;
    EXPECT_EQ(s.baud, c.baud) << c.text;
    EXPECT_EQ(s.data_bits, c.bits) << c.text;
    EXPECT_EQ(s.parity, c.parity) << c.text;
    EXPECT_EQ(s.stop_bits, c.stop) << c.text;
  }
}

// The far side of a pseudo-terminal shows the speed, the stop bits and the
// raw, flow-control-free line. (A pseudo-terminal always reports 8 data bits
// and no parity, so those are asserted as requested.)
TEST_F(SerialTest, OpenAppliesTheSettings) {
  Pty a, b;
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  SetEnv("TILLORA_COM1", a.path.c_str());
  SetEnv("TILLORA_COM2", b.path.c_str());
  uint16_t p1 = SerialOpen(S("COM1:9600,8,N,1"));
  uint16_t p2 = SerialOpen(S("COM2:19200,7,e,2"));
  ASSERT_EQ(p1, 0);
  ASSERT_EQ(p2, 1);
  termios t = a.Far();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(t.c_oflag & OPOST);
  t = b.Far();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  SerialSettings s{};
  ASSERT_TRUE(SerialSettingsOf(p2, &s));
  EXPECT_EQ(s.data_bits, 7);
  EXPECT_EQ(s.parity, 'E');
  EXPECT_EQ(s.stop_bits, 2);
  // The line is held: a second open of the same line fails.
  EXPECT_EQ(SerialOpen(S("COM1:9600,8,N,1")), DEVICETIMEOUT);
  EXPECT_EQ(SerialClose(p1), 0);
  EXPECT_EQ(SerialClose(p1), kNothing);
  EXPECT_FALSE(SerialIsOpen(p1));
}

TEST_F(SerialTest, SlotsAndRefusals) {
  Pty lines[5];
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(lines[i].Open());
  for (int i = 0; i < 4; ++i) {
    SetEnv("TILLORA_COM" + std::to_string(i + 1), lines[i].path.c_str());
    ASSERT_EQ(SerialOpen(S("COM" + std::to_string(i + 1) + ":9600,8,N,1")), i);
  }
  SetEnv("TILLORA_COM5", lines[4].path.c_str());
  EXPECT_EQ(SerialOpen(S("COM5:9600,8,N,1")), kNoPort);  // a fifth port
  SerialCloseAll();
  // No ":" or no settings, and settings the line cannot take: refused, and
  // the line is not left held.
  EXPECT_EQ(SerialOpen(S("COM1")), kNoPort);
  EXPECT_EQ(SerialOpen(S("COM1:")), kNoPort);
  EXPECT_EQ(SerialOpen(S("COM1:115200,8,N,1")), kNoPort);
  EXPECT_EQ(SerialOpen(S("COM1:9600,8,Q,1")), kNoPort);
  EXPECT_EQ(SerialOpen(S("COM1:9600,8,N,1")), 0);
  SerialCloseAll();
  // A line that does not exist: 171 with the device string as context.
  ErrorClear();
  SetEnv("TILLORA_COM1", Path("gone").c_str());
  EXPECT_EQ(SerialOpen(S("COM1:9600,8,N,1")), DEVICETIMEOUT);
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, DEVICETIMEOUT);
  EXPECT_NE(StrView(ErrorContextText()).find("COM1:9600,8,N,1"), std::string_view::npos);
  // Not a tty at all: a plain file is no serial line.
  Put("plain", "x");
  SetEnv("TILLORA_COM1", Path("plain").c_str());
  EXPECT_EQ(SerialOpen(S("COM1:9600,8,N,1")), DEVICETIMEOUT);
  ErrorClear();
  // Without the variable, COMn is /dev/ttyS(n-1).
  SetEnv("TILLORA_COM3", nullptr);
  uint16_t m = StrMark();
  EXPECT_EQ(SerialHostPath(S("COM3")), "/dev/ttyS2");
  StrRelease(m);
}

TEST_F(SerialTest, ReadsCountsAndAll) {
  Pty pty;
  ASSERT_TRUE(pty.Open());
  SetEnv("TILLORA_COM1", pty.path.c_str());
  uint16_t port = SerialOpen(S("COM1:9600,8,N,1"));
  ASSERT_EQ(port, 0);
  uint16_t m = StrMark();
  EXPECT_EQ(SerialRead(port, kSerialAll), kNothing);  // nothing queued: no wait
  ASSERT_TRUE(pty.Send("12345"));
  usleep(20000);
  ASSERT_EQ(SerialRead(port, 3), 0);
  EXPECT_EQ(StrView(StrNewest()), "123");
  EXPECT_EQ(SerialRead(port, 3), kNothing);  // two were left: fewer than asked
  ASSERT_TRUE(pty.Send(std::string(400, 'z')));
  usleep(20000);
  ASSERT_EQ(SerialRead(port, kSerialAll), 0);
  EXPECT_EQ(StrNewest().length, kSerialReadMax);
  ASSERT_EQ(SerialRead(port, kSerialAll), 0);
  EXPECT_EQ(StrNewest().length, 16);
  StrRelease(m);
  ASSERT_EQ(SerialWrite(port, "out", 3), 0);
  EXPECT_EQ(pty.Drain(), "out");
  EXPECT_EQ(SerialWrite(3, "x", 1), kNothing);
}

// The demo shop's drawer bytes reach a serial receipt printer at 9600 8N1,
// untouched, after the switch-off sequences of the printer entry.
TEST_F(SerialTest, DrawerBytesReachTheSerialPrinter) {
  Pty printer;
  ASSERT_TRUE(printer.Open());
  SetEnv("TILLORA_COM1", printer.path.c_str());
  Device d;
  ASSERT_EQ(DeviceOpen(S("COM1:9600,8,N,1"), &d), 0);
  EXPECT_EQ(d.kind, kDevSerial | kDevControl | kDevOpenBit);
  termios t = printer.Far();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  SerialSettings s{};
  ASSERT_TRUE(SerialSettingsOf(d.handle, &s));
  EXPECT_EQ(s.data_bits, 8);
  EXPECT_EQ(s.parity, 'N');
  const std::string drawer("\x1b\x70\x00\x19\xfa", 5);
  ASSERT_EQ(DeviceSend(&d, S(drawer)), 0);
  ASSERT_EQ(DeviceClose(&d), 0);
  EXPECT_EQ(printer.Drain(), drawer);
  EXPECT_FALSE(SerialIsOpen(0));
}

// The printer's line vanishes in the middle of a ticket: the print stops
// with DEVICETIMEOUT and the head stays on the last line written.
TEST_F(SerialTest, PortVanishesMidPrint) {
  Pty printer;
  ASSERT_TRUE(printer.Open());
  SetEnv("TILLORA_COM1", printer.path.c_str());
  Device d;
  ASSERT_EQ(DeviceOpen(S("COM1:9600,8,N,1 /WD=40 /LP=0"), &d), 0);
  ASSERT_EQ(Print(&d, "TILLORA\r\n"), 0);
  ASSERT_EQ(Print(&d, "1 x Coffee"), 0);
  EXPECT_EQ(printer.Drain(), "TILLORA\r\n1 x Coffee");
  printer.Close();  // the far end is gone
  ErrorClear();
  EXPECT_EQ(Print(&d, "      1.20\r\n"), DEVICETIMEOUT);
  EXPECT_EQ(d.result, DEVICETIMEOUT);
  EXPECT_EQ(d.head.line, 2);
  EXPECT_EQ(d.head.column, 11);
  EXPECT_EQ(SysInt(kSysDevPos), 11);
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, DEVICETIMEOUT);
  DeviceClose(&d);
}

}  // namespace
}  // namespace devtest
}  // namespace tl
