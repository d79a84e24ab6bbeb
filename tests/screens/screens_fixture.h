// The windowing test fixture with the screens layer installed: a headless
// desktop, a console-like font of 8 x 16 cells, the sample dictionary, and
// message boxes answered OK and recorded.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/errors.h"
#include "app/msgbox.h"
#include "data/dict.h"
#include "lang/expr.h"
#include "platform/fs.h"
#include "screens/accept.h"
#include "screens/capture.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "ui/font.h"
#include "ui/ui_fixture.h"

namespace tl {
namespace scrtest {

using uitest::S;

inline std::string V(DynString s) {
  return StrIsError(s) ? "<error " + std::to_string(s.length) + ">" : std::string(StrView(s));
}

class ScreensTest : public uitest::UiTest {
 public:
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> b;
    return b;
  }

 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    Boxes().clear();
    MsgBoxSetProvider([](std::string_view text, std::string_view, int, bool) -> int {
      Boxes().emplace_back(text);
      return IDOK;
    });
    ErrorClear();
    DataInstall();
    PlacementReset();
    ScreensInstall();
    FontPush(16, 8, 0, S("Courier New"));
    mark_ = StrMark();
  }
  void TearDown() override {
    ScreensShutdown();
    FontPop();
    DictionaryRelease();
    PlacementReset();
    uitest::UiTest::TearDown();
  }

  // Loads the sample dictionary (articulos is file 1).
  static Status LoadDictionary() {
    std::string dir = FsFromHost(std::string(TL_SOURCE_DIR) + "/tests/fixtures/dict");
    uint16_t mark = StrMark();
    Status s = DictionaryLoad(S(dir), S("TL"), S(dir));
    StrRelease(mark);
    return s;
  }
  // Makes the screen-file fixtures the definition folder (item 0.5).
  static void UseFixtureScreens() {
    std::string dir = FsFromHost(std::string(TL_SOURCE_DIR) + "/tests/fixtures/screens");
    ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemDocPath, S(dir)), 0);
  }
  // Types a text into the focused control.
  static void Type(const std::string& text) {
    for (char c : text) WsInjectChar(uint8_t(c));
  }
  // Opens a pop-up of the definition (the first field has the focus).
  static void Open(const std::string& def) {
    uint16_t mark = StrMark();
    ASSERT_EQ(RunPopup(S("Test"), S(def), 0, 0, nullptr), 0);
    StrRelease(mark);
    Drain();
  }
  // Runs the open pop-up on the queued input and collects its values.
  static CaptureResult Collect() {
    uint16_t mark = StrMark();
    CaptureResult r = CaptureValues(S(""));
    StrRelease(mark);
    return r;
  }
  static std::string Text(uint16_t field) { return V(FieldText(field)); }
};

}  // namespace scrtest
}  // namespace tl
