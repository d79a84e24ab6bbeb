// A started runtime (string area, environment store, variables) with a
// temporary folder as the current folder, for the tests of the app folder.
// The process environment and the current folder are put back afterwards.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "app/errors.h"
#include "app/paths.h"
#include "core/strarea.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {
namespace apptest {

inline DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }
inline std::string V(DynString s) {
  return StrIsError(s) ? "<error " + std::to_string(s.length) + ">" : std::string(StrView(s));
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MemSetSizes(512, 64);
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(VarsInit(), 0);
    ErrorClear();
    char tmpl[] = "/tmp/tl_app_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    char real[4096];
    ASSERT_NE(::realpath(tmpl, real), nullptr);
    host_ = real;
    root_ = FsFromHost(host_);
    old_cwd_ = FsCurrentFolder();
    ASSERT_EQ(FsChangeFolder(root_), 0);
    mark_ = StrMark();
  }
  void TearDown() override {
    EXPECT_EQ(StrMark(), mark_) << "an operation left strings behind";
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
  void Item(uint16_t index, const std::string& text) {
    ASSERT_EQ(EnvSet(kEnvSystem, index, S(text)), 0);
  }
  std::string ItemText(uint16_t index) { return std::string(StrView(EnvGet(kEnvSystem, index))); }
  // Writes a file at a host path relative to the test folder.
  void Put(const std::string& rel, const std::string& text) {
    std::ofstream(host_ + "/" + rel, std::ios::binary) << text;
  }
  std::string Get(const std::string& rel) {
    std::ifstream in(host_ + "/" + rel, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Mkdir(const std::string& rel) { ASSERT_EQ(::mkdir((host_ + "/" + rel).c_str(), 0700), 0); }
  // The result of a string operation as text, releasing it.
  template <typename F>
  std::string Run(F f) {
    uint16_t m = StrMark();
    std::string r = V(f());
    StrRelease(m);
    return r;
  }

  std::string host_;  // /tmp/tl_app_xxx
  std::string root_;  // \tmp\tl_app_xxx
  std::string old_cwd_;
  uint16_t mark_ = 0;
  std::map<std::string, std::pair<bool, std::string>> saved_env_;
};

}  // namespace apptest
}  // namespace tl
