// A started runtime (string area, store, system variables) with a fresh
// temporary folder as the current folder, the data module installed, and
// checks that no test leaves a stream open or strings behind.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/errors.h"
#include "app/msgbox.h"
#include "core/strarea.h"
#include "core/tables.h"
#include "data/dict.h"
#include "data/stream.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {
namespace datatest {

inline DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }
inline std::string V(DynString s) {
  return StrIsError(s) ? "<error " + std::to_string(s.length) + ">" : std::string(StrView(s));
}

class DataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // No disk flush per index save (a power cut is not what these tests
    // make); TL_NO_SYNC= (empty) in the environment keeps the flushes.
    ::setenv("TL_NO_SYNC", "1", 0);
    MemSetSizes(512, 64);
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(VarsInit(), 0);
    ErrorClear();
    char tmpl[] = "/tmp/tl_data_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    host_ = tmpl;
    root_ = FsFromHost(host_);
    old_cwd_ = FsCurrentFolder();
    ASSERT_EQ(FsChangeFolder(root_), 0);
    old_box_ =
        MsgBoxSetProvider([](std::string_view, std::string_view, int, bool) -> int { return 1; });
    DataInstall();
    StreamFaultSet(StreamFault::kNone, 0);
    mark_ = StrMark();
  }
  void TearDown() override {
    EXPECT_EQ(StrMark(), mark_) << "an operation left strings behind";
    EXPECT_EQ(StreamOpenCount(), 0) << "a stream was left open";
    for (uint16_t s = 3; s < kStreamSlots; ++s) StreamClose(s);
    StreamFaultSet(StreamFault::kNone, 0);
    DictionaryRelease();
    MsgBoxSetProvider(old_box_);
    FsChangeFolder(old_cwd_);
    std::system(("rm -rf '" + host_ + "'").c_str());
    VarsDone();
    MemFinish(true);
  }

  // Writes a file at a path relative to the test folder (host form).
  void Put(const std::string& rel, const std::string& bytes) {
    std::ofstream(host_ + "/" + rel, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& rel) {
    std::ifstream in(host_ + "/" + rel, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) {
    struct stat st;
    return ::stat((host_ + "/" + rel).c_str(), &st) == 0;
  }
  // The runtime name of a file in the test folder.
  std::string Path(const std::string& rel) { return root_ + "\\" + rel; }

  // Writes TLDICC.DAT and TLREL.DAT (none when rel is null), then loads
  // prefix TL from the test folder.
  Status Load(const std::string& dicc, const char* rel = nullptr) {
    Put("TLDICC.DAT", dicc);
    if (rel)
      Put("TLREL.DAT", rel);
    else
      std::remove((host_ + "/TLREL.DAT").c_str());
    ErrorClear();
    return DictionaryLoad(S(root_), S("TL"), S(root_));
  }
  // Loads the shared sample dictionary of tests/fixtures/dict.
  Status LoadSample() {
    std::string dir = std::string(TL_SOURCE_DIR) + "/tests/fixtures/dict";
    for (const char* f : {"TLDICC.DAT", "TLREL.DAT"}) {
      std::ifstream in(dir + "/" + f, std::ios::binary);
      Put(f, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    ErrorClear();
    return DictionaryLoad(S(root_), S("TL"), S(root_));
  }
  std::string Context() { return std::string(StrView(ErrorContextText())); }
  static uint16_t RecordedModule() { return uint16_t(ErrorRecorded() >> 16); }
  static Status RecordedCode() { return Status(ErrorRecorded() & 0xFFFF); }

  std::string host_;  // /tmp/tl_data_xxx
  std::string root_;  // \tmp\tl_data_xxx
  std::string old_cwd_;
  MsgBoxProvider old_box_ = nullptr;
  uint16_t mark_ = 0;
};

}  // namespace datatest
}  // namespace tl
