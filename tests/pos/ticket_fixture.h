// The sales screen's ticket without its window, for the tests of tickets and
// closings: a fresh demo shop, the runtime started as the point of sale
// starts it, a headless desktop (pick lists and pop-ups), screen 1 of TLMAIN
// open on a window level with its OPEN$ file set, the ticket grid built as
// the sales screen builds it and attached to the ticket operations, and
// message boxes answered from a queue.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/fileset.h"
#include "data/recordstore.h"
#include "lang/expr.h"
#include "platform/ws.h"
#include "pos/ticket.h"
#include "pos_fixture.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/window.h"
#include "ui/recovery_install.h"
#include "app/recovery.h"
#include "core/text.h"

namespace tl {
namespace postest {

struct Answers {
  std::deque<int> queue;       // IDYES / IDNO / IDOK, in order
  std::vector<std::string> asked;
};
inline Answers& BoxAnswers() {
  static Answers a;
  return a;
}
inline int AnswerBox(std::string_view text, std::string_view, int, bool) {
  Answers& a = BoxAnswers();
  a.asked.push_back(std::string(text));
  if (a.queue.empty()) return IDOK;
  int r = a.queue.front();
  a.queue.pop_front();
  return r;
}

class TicketFixture : public ShopFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    LoadItems();
    StartSales();
  }
  // The runtime, the desktop and the sales screen's level and ticket.
  void StartSales() {
    std::string err;
    WsConfig cfg;
    cfg.backend = "headless";
    cfg.width = 1024;
    cfg.height = 768;
    ASSERT_TRUE(WsInit(cfg, &err)) << err;
    ws_ = true;
    UiReset();
    if (recovery_) {
      // A restart after a killed run: the recovery options are offered and
      // confirmed as preset (the lock files removed, the files reorganised).
      RecoveryInstall();
      RecoverySetAskFlags([](DynString, DynString, uint16_t) -> Status { return 0; });
    }
    BoxAnswers() = Answers{};
    MsgBoxSetProvider(AnswerBox);
    ASSERT_EQ(Start(), 0);
    ScreensInstall();
    DocumentsInstall();
    OpenSalesScreen();
  }
  void TearDown() override {
    PosTicketAttach(nullptr, 0);
    GridSetActive(nullptr);
    GridFree(&grid_);
    HookSetFn<ExprAppCallHook>(nullptr, kHookAppFunction);
    ScreensShutdown();
    // The grid provider sits above the screens' one: unchained as a whole,
    // as the next start installs the providers again.
    HookSetFn<SysValueHook>(nullptr, kHookSysValue);
    DataFileCloseAll();
    RecoverySetAskFlags(nullptr);
    if (ws_) WsShutdown();
    UiReset();
    ShopFixture::TearDown();
  }
  // Screen 1 of TLMAIN on a level without window, its files, the ticket.
  void OpenSalesScreen() {
    uint16_t screen = 0;
    ASSERT_EQ(OpenScreenFile(S("TLMAIN"), S("TLMAIN,1,0,0,2,5"), &screen), 0);
    ASSERT_EQ(ScreenLevelOpen(screen, 0), 0);
    uint16_t m = StrMark();
    ASSERT_LT(FileSetOpen(ScreenParam(kParOpen, 0)), kFirstError);
    StrRelease(m);
    ASSERT_EQ(SysInt(kSysCurFil), kTickets);
    ASSERT_EQ(UpdateRelationsLoad(kTickets, S("")), 0);
    Screen* s = ScreenGet(screen);
    ASSERT_NE(s, nullptr);
    uint16_t width = 0;
    m = StrMark();
    ASSERT_EQ(GridCreate(&grid_, 2, s->field_count, S(""), ScreenParam(kParLnAssign, 0),
                         uint16_t(ScreenParamNumber(kParMaxLin, 100)), &width),
              0);
    StrRelease(m);
    // Not made the active grid: its column names are the screen's field
    // variables, and an active grid would answer them from its current row
    // while the screen computes a new line (the line before's values).
    SysIntSet(kSysUser01, 0);
    HookSetFn<ExprAppCallHook>(&Reader, kHookAppFunction);
    PosTicketAttach(&grid_, 0);
  }
  // The ticket reader as the sales screen installs it: "_NAME(line)" of a
  // line field reads that field's column of the line (-1: current).
  static DynString Reader(DynString name, DynString args) {
    Grid* g = PosTicketGrid();
    ScreenLevel* lv = ScreenLevelCurrent();
    Screen* s = lv ? ScreenGet(lv->screen) : nullptr;
    if (!g || !s) return StrError(kNothing);
    uint16_t field = FieldByVarName(s, name);
    if (field < 2) return StrError(kNothing);
    uint16_t end = 0;
    while (end < args.length && args.data[end] != '\0') end++;
    int64_t line = end ? EvaluateInteger(StrMake(args.data, end)) : -1;
    uint16_t row = line < 0 ? g->current : uint16_t(line);
    uint16_t column = uint16_t(field - 1);
    if (row == 0 || row > g->rows_used || column > g->column_count) return StrMake("", 0);
    return StrCopy(StrTrim(GridCellGet(g, row, column), 2));
  }
  // A touch on an item button: the item read, the line fields computed and
  // stored as a new line (the quantity typed first in the entry field).
  void Sell(const std::string& code, const std::string& qty = "") {
    uint16_t m = StrMark();
    ASSERT_EQ(SetFieldText(2, S(qty)), 0);
    ASSERT_EQ(DataFileFind(kItems, 1, S(code), 0), 0) << code;
    ASSERT_EQ(RefreshFields(kMaskRecompute, 2, -1), 0);
    GridSetCurrent(&grid_, uint16_t(grid_.rows_used + 1));
    ASSERT_EQ(DocumentLineStore(&grid_, kLineFromScreen), 0);
    ASSERT_EQ(SetFieldText(2, S("")), 0);
    StrRelease(m);
  }
  void Key(uint32_t vk) {
    WsInjectKey(vk, true);
    WsInjectKey(vk, false);
  }
  void Type(const std::string& text) {
    for (char c : text) WsInjectChar(uint32_t(uint8_t(c)));
  }
  std::string Eval(const std::string& e) {
    uint16_t m = StrMark();
    DynString r = EvaluateText(S(e));
    std::string v = StrIsError(r) ? "<error " + std::to_string(r.length) + ">"
                                  : std::string(StrView(r));
    StrRelease(m);
    return v;
  }
  // The ticket file's records as "NUMERO|N_LINE|VENDEDOR|CODIGO|CANTIDAD|IMPORTE".
  std::vector<std::string> Tickets() {
    std::vector<std::string> out;
    for (Status s = DataFileMove(kTickets, kMoveFirst); s == 0;
         s = DataFileMove(kTickets, kMoveNext))
      out.push_back(Eval("NUMERO{tickets}") + "|" + Eval("N_LINE{tickets}") + "|" +
                    Eval("FN$TRIM(VENDEDOR{tickets})") + "|" + Eval("FN$TRIM(CODIGO{tickets})") +
                    "|" + Eval("CANTIDAD{tickets}") + "|" + Eval("IMPORTE{tickets}"));
    return out;
  }
  std::vector<std::string> Lines(const std::string& rel) {
    std::vector<std::string> out;
    std::string all = Get(rel), line;
    for (char c : all) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }
  static constexpr uint16_t kItems = 1;
  static constexpr uint16_t kTickets = 2;
  static constexpr uint16_t kCash = 3;
  Grid grid_;
  bool ws_ = false;
  bool recovery_ = false;
};

}  // namespace postest
}  // namespace tl
