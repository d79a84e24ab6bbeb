// A started runtime with a temporary folder as the current folder (and as
// the APPPATH_DEFAULT folder, where "VMPRNP00.DAT" is looked for), and
// pseudo-terminal pairs standing in for serial lines. The process
// environment and the current folder are put back afterwards.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "app/errors.h"
#include "core/strarea.h"
#include "core/tables.h"
#include "data/stream.h"
#include "devices/device.h"
#include "devices/printer.h"
#include "devices/serialport.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {
namespace devtest {

inline DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

// A pseudo-terminal pair: the far end (master) stays with the test, the
// near end's path is what the program opens.
struct Pty {
  int master = -1;
  std::string path;

  bool Open() {
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    path = ttyname(slave);
    close(slave);  // the program opens the line by its name
    return true;
  }
  void Close() {
    if (master >= 0) close(master);
    master = -1;
  }
  // Everything that arrives within ms milliseconds of the last byte.
  std::string Drain(int ms = 100) {
    std::string got;
    char buf[4096];
    for (;;) {
      pollfd pf{master, POLLIN, 0};
      if (poll(&pf, 1, ms) <= 0 || !(pf.revents & POLLIN)) break;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }
  bool Send(const std::string& bytes) {
    return write(master, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }
  // The line settings as the far side sees them.
  termios Far() const {
    termios t{};
    tcgetattr(master, &t);
    return t;
  }
  ~Pty() { Close(); }
};

class DevicesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MemSetSizes(512, 64);
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(VarsInit(), 0);
    ErrorClear();
    char tmpl[] = "/tmp/tl_dev_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    char real[4096];
    ASSERT_NE(::realpath(tmpl, real), nullptr);
    host_ = real;
    root_ = FsFromHost(host_);
    old_cwd_ = FsCurrentFolder();
    ASSERT_EQ(FsChangeFolder(root_), 0);
    ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemDocPath, S(root_)), 0);
    for (int n = 1; n <= 4; ++n) {
      SetEnv("TILLORA_LPT" + std::to_string(n), nullptr);
      SetEnv("TILLORA_COM" + std::to_string(n), nullptr);
    }
    mark_ = StrMark();
  }
  void TearDown() override {
    EXPECT_EQ(StrMark(), mark_) << "an operation left strings behind";
    SerialCloseAll();
    for (auto& [name, value] : saved_env_) {
      if (value.first)
        ::setenv(name.c_str(), value.second.c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    FsChangeFolder(old_cwd_);
    std::system(("rm -rf '" + host_ + "'").c_str());
    VarsDone();
    MemFinish(true);
  }

  void SetEnv(const std::string& name, const char* value) {
    if (!saved_env_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_env_[name] = {old != nullptr, old ? old : ""};
    }
    if (value)
      ::setenv(name.c_str(), value, 1);
    else
      ::unsetenv(name.c_str());
  }
  std::string Path(const std::string& rel) const { return host_ + "/" + rel; }
  void Put(const std::string& rel, const std::string& bytes) {
    std::ofstream(Path(rel), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& rel) {
    std::ifstream in(Path(rel), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) {
    struct stat st;
    return ::stat(Path(rel).c_str(), &st) == 0;
  }
  // An expected file of tests/devices/expected.
  static std::string Expected(const std::string& name) {
    std::ifstream in(std::string(TL_SOURCE_DIR) + "/tests/devices/expected/" + name,
                     std::ios::binary);
    if (!in) return "<missing expected file " + name + ">";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A "VMPRNP00.DAT" of a 160-byte header and the given 96-byte entries.
  void PutPrinterFile(const std::vector<std::string>& entries) {
    std::string bytes(kPrinterHeaderSize, 'H');
    for (std::string e : entries) {
      e.resize(kPrinterEntrySize, '\0');
      bytes += e;
    }
    Put("VMPRNP00.DAT", bytes);
    PrinterTableReset();
  }
  // One 96-byte entry: sequences for slots 0..9, width, page length.
  static std::string Entry(const std::vector<std::string>& seqs, uint8_t width, uint8_t lines) {
    std::string e(kPrinterEntrySize, '\0');
    for (size_t i = 0; i < seqs.size() && i < 10; ++i) e.replace(i * 8, seqs[i].size(), seqs[i]);
    e[80] = char(width);
    e[88] = char(lines);
    return e;
  }
  Status Print(Device* d, const std::string& text) { return DevicePrint(d, S(text)); }
  int16_t Sys(uint16_t n) { return SysInt(n); }

  std::string host_;  // /tmp/tl_dev_xxx
  std::string root_;  // \tmp\tl_dev_xxx
  std::string old_cwd_;
  uint16_t mark_ = 0;
  std::map<std::string, std::pair<bool, std::string>> saved_env_;
};

}  // namespace devtest
}  // namespace tl
