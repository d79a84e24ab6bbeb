// The closings on the demo shop: a cash close (report, caja record, the
// ticket file archived and emptied, numbers from 1 again, the items'
// counters cleared, the history) and a period close (report, registry footer
// and print, the registry archived and deleted); the console reads the
// archived files.
#include <dirent.h>

#include "pos/close.h"
#include "pos/ticket.h"
#include "ticket_fixture.h"

namespace tl {
namespace {

using postest::BoxAnswers;
using postest::S;
using postest::TicketFixture;

class CloseTest : public TicketFixture {
 protected:
  void SetUp() override {
    TicketFixture::SetUp();
    SetVar("VEN$", "Ana");
    Sell("01002", "2");
    Sell("03001");
    ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
    Sell("02001");
    ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
    Remove("receipts.out");
  }
  // The archive folders, sorted.
  std::vector<std::string> Archives() {
    std::vector<std::string> out;
    if (DIR* d = ::opendir((host_ + "/archive").c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The console on a folder: its output, and its exit status in *status.
  std::string Tlx(const std::string& folder, const std::string& args, int* status) {
    std::string cmd = std::string(TL_BINARY_DIR) + "/tools/tlx -C '" + folder + "' " + args +
                      " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = ::pclose(p);
    return out;
  }
  std::string Field(uint16_t file, const std::string& expr) {
    EXPECT_EQ(DataFileMove(file, kMoveFirst), 0);
    return Eval(expr);
  }
};

TEST_F(CloseTest, CashCloseFilesTheCashRecordArchivesAndEmptiesTheTickets) {
  // Continue after the report: yes; after the history: no (caja is kept).
  BoxAnswers().queue = {IDYES, IDNO};
  ASSERT_EQ(PosCashClose(), 0);
  ASSERT_EQ(BoxAnswers().asked.size(), 2u);
  EXPECT_EQ(BoxAnswers().asked[0], "Continue?");
  // The report, then the history, on the report device.
  std::string rep = Get("reports.out");
  EXPECT_NE(rep.find("CASH CLOSE"), std::string::npos) << rep;
  EXPECT_NE(rep.find("CASH CLOSES"), std::string::npos) << rep;
  EXPECT_EQ(Eval("PER"), "0");
  // One cash record: a cash close of 2 tickets, 5.70 in all.
  EXPECT_EQ(DataFileCount(kCash), 1u);
  EXPECT_EQ(Field(kCash, "TIPO{caja}"), "0");
  EXPECT_EQ(Eval("TICKETS{caja}"), "2");
  EXPECT_EQ(Eval("TOTAL{caja}"), "5.7");  // 4.80 + 0.90
  // The tickets are gone from the shop and kept in the archive.
  EXPECT_EQ(DataFileCount(kTickets), 0u);
  std::vector<std::string> arch = Archives();
  ASSERT_EQ(arch.size(), 1u);
  const std::string folder = host_ + "/archive/" + arch[0];
  EXPECT_EQ(arch[0].size(), std::string("2026-12-15-1").size());
  EXPECT_EQ(arch[0].substr(arch[0].size() - 2), "-1");
  int st = 0;
  std::string dump = Tlx(folder, "dump tickets", &st);
  EXPECT_EQ(st, 0) << dump;
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 5) << dump;
  EXPECT_NE(dump.find("01002"), std::string::npos) << dump;
  std::string check = Tlx(folder, "check tickets", &st);
  EXPECT_EQ(st, 0) << check;
  // The items' counters since the last close are cleared; the period's kept.
  ASSERT_EQ(DataFileFind(kItems, 1, S("01002"), 0), 0);
  EXPECT_EQ(Eval("VENDIDO{articulos}"), "0");
  EXPECT_EQ(Eval("VEND.PER{articulos}"), "2");
  // Numbers start again at 1, and a sale still lowers the stock (the
  // reopened ticket file keeps its update relation).
  ASSERT_EQ(DataFileFind(kItems, 1, S("01001"), 0), 0);
  const std::string stock = Eval("STOCK{articulos}");
  Sell("01001");
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
  EXPECT_EQ(Tickets().front().substr(0, 4), "1|0|");
  ASSERT_EQ(DataFileFind(kItems, 1, S("01001"), 0), 0);
  EXPECT_EQ(Eval("STOCK{articulos}+1"), stock);

  // A second close the same day: its own folder; the history confirmed
  // empties caja, which is archived too.
  BoxAnswers() = {};
  BoxAnswers().queue = {IDYES, IDYES};
  ASSERT_EQ(PosCashClose(), 0);
  EXPECT_EQ(DataFileCount(kCash), 0u);
  arch = Archives();
  ASSERT_EQ(arch.size(), 2u);
  EXPECT_EQ(arch[1].substr(arch[1].size() - 2), "-2");
  dump = Tlx(host_ + "/archive/" + arch[1], "dump caja", &st);
  EXPECT_EQ(st, 0) << dump;
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 2) << dump;
}

TEST_F(CloseTest, AnsweredNoOrNothingToCloseChangesNoFile) {
  BoxAnswers().queue = {IDNO};
  ASSERT_EQ(PosCashClose(), 0);
  EXPECT_NE(Get("reports.out").find("CASH CLOSE"), std::string::npos);
  EXPECT_EQ(DataFileCount(kCash), 0u);
  EXPECT_EQ(Tickets().size(), 5u);
  EXPECT_TRUE(Archives().empty());
  // No tickets: 127, shown, nothing printed.
  BoxAnswers().queue = {IDYES, IDYES, IDYES};
  ASSERT_EQ(PosDeleteLastTicket(), 0);
  ASSERT_EQ(PosDeleteLastTicket(), 0);
  Remove("reports.out");
  BoxAnswers().asked.clear();
  EXPECT_EQ(PosCashClose(), OutOfData);
  ASSERT_EQ(BoxAnswers().asked.size(), 1u);
  EXPECT_NE(BoxAnswers().asked[0].find("Out of Data"), std::string::npos);
  EXPECT_EQ(Get("reports.out"), "<missing>");
}

TEST_F(CloseTest, PeriodClosePrintsArchivesAndDeletesTheRegistry) {
  const std::string registry = Get("tlregistry.log");
  Put("tlregistry.log.first", registry);
  ASSERT_EQ(Lines("tlregistry.log").size(), 2u);
  // Continue (report): yes; print registry: no -> the registry stays.
  BoxAnswers().queue = {IDYES, IDNO};
  ASSERT_EQ(PosPeriodClose(), 0);
  EXPECT_EQ(BoxAnswers().asked[1], "Do you want to print registry?");
  EXPECT_EQ(BoxAnswers().asked.back(), "Process Completed Succesfully");
  EXPECT_NE(Get("reports.out").find("PERIOD CLOSE"), std::string::npos);
  EXPECT_EQ(Get("tlregistry.log"), registry);
  EXPECT_FALSE(SysIntTest(kSysUser03, kPosFlagPeriodClose) == 0);
  ASSERT_EQ(DataFileCount(kCash), 1u);
  EXPECT_EQ(Field(kCash, "TIPO{caja}"), "1");
  // The period counters are cleared at a period close.
  ASSERT_EQ(DataFileFind(kItems, 1, S("01002"), 0), 0);
  EXPECT_EQ(Eval("VENDIDO{articulos}"), "0");
  EXPECT_EQ(Eval("VEND.PER{articulos}"), "0");

  // A second period close on new sales: registry printed and deleted.
  Sell("01001");
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
  Remove("reports.out");
  BoxAnswers() = {};
  BoxAnswers().queue = {IDYES, IDYES, IDYES};
  ASSERT_EQ(PosPeriodClose(), 0);
  std::string rep = Get("reports.out");
  // The registry's three entries and its footer went to the report device.
  EXPECT_NE(rep.find("Period closed"), std::string::npos) << rep;
  EXPECT_EQ(Get("tlregistry.log"), "<missing>");
  std::vector<std::string> arch = Archives();
  ASSERT_EQ(arch.size(), 2u);
  std::vector<std::string> kept = Lines("archive/" + arch[1] + "/tlregistry.log");
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0], Lines("tlregistry.log.first").at(0));
  // The registry went to the report device line by line (the device wraps
  // at 40 columns), its footer last.
  EXPECT_NE(rep.find(kept[2].substr(0, 30)), std::string::npos) << rep;
  EXPECT_NE(kept[3].find("Period closed"), std::string::npos);
}

}  // namespace
}  // namespace tl
