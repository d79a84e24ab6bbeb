// A fresh copy of the demo shop as the current folder, and a runtime started
// on it the way the point of sale starts (dictionary, PosAppCallback), for
// the tests of the pos folder. Message boxes are recorded, never shown.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "app/session.h"
#include "app/startup.h"
#include "core/status.h"
#include "data/dict.h"
#include "lang/var.h"
#include "platform/fs.h"
#include "pos/config.h"

namespace tl {
namespace postest {

inline DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
inline int RecordBox(std::string_view text, std::string_view, int, bool) {
  Boxes().push_back(std::string(text));
  return IDOK;
}

class ShopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tl_pos_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    host_ = tmpl;
    const std::string shop = std::string(TL_SOURCE_DIR) + "/demo/shop";
    ASSERT_EQ(std::system(("cp -r '" + shop + "/.' '" + host_ + "'").c_str()), 0);
    // The shop's closing reports go to the report window; here they go to a
    // file, so that the tests read what was printed.
    ASSERT_EQ(std::system(("sed -i \"s|^REPDEV\\$=.*|REPDEV\\$='reports.out /LP=0 /WD=40'|\" '" +
                           host_ + "/TLCLCFIX.DAT'")
                              .c_str()),
              0);
    old_cwd_ = FsCurrentFolder();
    ASSERT_EQ(::chdir(host_.c_str()), 0);
    Boxes().clear();
    old_provider_ = MsgBoxSetProvider(RecordBox);
    MsgModuleReset();
    ErrorRecord(2, 0, 0, 0);
    DataInstall();
  }
  void TearDown() override {
    if (started_) AppEnd(PosAppCallback, 0);
    MsgBoxSetProvider(old_provider_);
    if (MemInUse()) {
      VarsDone();
      MemFinish(true);
    }
    MsgModuleReset();
    ErrorRecord(2, 0, 0, 0);
    FsChangeFolder(old_cwd_);
    std::system(("rm -rf '" + host_ + "'").c_str());
  }
  // Starts the runtime installed in the shop folder (the default folder is
  // the program's folder, as for the console).
  Status Start() {
    const std::string line = "\"" + FsCurrentFolder() + "\\tillora\"";
    MemSetSizes(512, 0xFFFF);
    Status s = RuntimeStart(nullptr, S(line), StrFromZ("TL0011"),
                            StrFromZ("Tillora Standard for Windows"), kStartLoadDictionary,
                            PosAppCallback);
    started_ = s == 0 || MemInUse();
    return s;
  }
  // Ends the run as the entry point does: callback 3, shutdown.
  Status End() {
    started_ = false;
    return AppEnd(PosAppCallback, 0);
  }
  // Builds the item file from articulos.txt with the runtime console, as
  // scripts/demo-shop.sh does for a working copy; before Start().
  void LoadItems() {
    const std::string cmd = std::string(TL_BINARY_DIR) + "/tools/tlx -C '" + host_ +
                            "' load articulos < '" + host_ + "/articulos.txt' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Var(const std::string& name) {
    uint16_t m = StrMark();
    Status c = VarGet(S(name));
    std::string v = c ? "<error " + std::to_string(c) + ">" : std::string(StrView(StrNewest()));
    StrRelease(m);
    return v;
  }
  // An integer or number variable's whole part.
  int64_t Int(const std::string& name) {
    uint16_t m = StrMark();
    EXPECT_EQ(VarGet(S(name)), 0);
    int64_t v = VarValueNumber(StrNewest());
    StrRelease(m);
    return v / 100;
  }
  void SetVar(const std::string& name, const std::string& value) {
    uint16_t m = StrMark();
    ASSERT_EQ(VarSet(S(name), S(value)), 0);
    StrRelease(m);
  }
  void Put(const std::string& rel, const std::string& text) {
    std::ofstream(host_ + "/" + rel, std::ios::binary) << text;
  }
  std::string Get(const std::string& rel) {
    std::ifstream in(host_ + "/" + rel, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Remove(const std::string& rel) { ::unlink((host_ + "/" + rel).c_str()); }

  std::string host_, old_cwd_;
  bool started_ = false;
  MsgBoxProvider old_provider_ = nullptr;
};

}  // namespace postest
}  // namespace tl
