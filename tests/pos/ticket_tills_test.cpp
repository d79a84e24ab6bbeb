// Three tills (three processes) finishing tickets at once on one shop: every
// ticket sold is on file whole and in the registry, the numbers run from 1
// without a gap or a repeat, and the ticket file checks clean. Each till
// sells under its own seller and gives its tickets as many lines as its
// place (till 1: one line, till 3: three), with the ticket's place in its
// run as the first line's quantity, so a ticket replaced by another till's,
// or glued to its lines, shows.
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "app/errors.h"
#include "data/child_process.h"
#include "pos/ticket.h"
#include "ticket_fixture.h"

namespace tl {
namespace {

using datatest::ChildExit;
using datatest::ChildLink;
using datatest::KillChild;
using datatest::SpawnChild;
using postest::TicketFixture;

constexpr int kTills = 3;
constexpr int kTicketsEach = 8;
const char* const kSellers[kTills] = {"Ana", "Ben", "Cai"};
const char* const kCodes[] = {"01002", "03001", "02001"};

class TicketTillsTest : public TicketFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    LoadItems();
  }
  // Till t: started, it waits for the go, then sells its tickets.
  int Till(ChildLink* link, int t) {
    StartSales();
    if (!grid_.rows || ::testing::Test::HasFailure()) return 2;
    SetVar("VEN$", kSellers[t]);
    link->Send('r');
    if (link->Wait() != 'g') return 4;
    for (int i = 0; i < kTicketsEach; ++i) {
      for (int l = 0; l <= t; ++l) Sell(kCodes[l], std::to_string(l == 0 ? i + 1 : l + 1));
      if (Status r = PosFinishTicket(&grid_, 1)) {
        uint16_t m = StrMark();
        std::fprintf(stderr, "till %d: ticket %d: %s\n", t + 1, i + 1,
                     std::string(StrView(ErrorText(r))).c_str());
        StrRelease(m);
        return 3;
      }
    }
    return End() == 0 ? 0 : 5;
  }
};

TEST_F(TicketTillsTest, TillsFinishingAtOnceNeverRepeatANumberNorLoseATicket) {
  ChildLink links[kTills];
  pid_t pids[kTills];
  for (int t = 0; t < kTills; ++t) {
    ASSERT_TRUE(links[t].Open());
    pids[t] = SpawnChild(&links[t], [&, t] { return Till(&links[t], t); });
    ASSERT_GT(pids[t], 0);
  }
  bool ready = true;
  for (int t = 0; t < kTills; ++t) ready = links[t].Wait() == 'r' && ready;
  if (!ready) {
    for (pid_t p : pids) KillChild(p);
    FAIL() << "a till did not start";
  }
  for (ChildLink& l : links) l.Send('g');
  for (int t = 0; t < kTills; ++t) EXPECT_EQ(ChildExit(pids[t]), 0) << "till " << t + 1;

  StartSales();
  CheckResult res;
  ASSERT_EQ(DataFileCheck(
                kTickets, [](void*, const char* p) { ADD_FAILURE() << p; }, nullptr, &res),
            0);
  EXPECT_EQ(res.problems, 0u);
  // The file's tickets: the header's seller, each record's line, the first
  // line's quantity.
  struct Ticket {
    std::set<std::string> sellers;
    std::vector<int> lines;
    int place = 0;  // the first line's quantity
  };
  std::map<int64_t, Ticket> on_file;
  for (Status st = DataFileMove(kTickets, kMoveFirst); st == 0;
       st = DataFileMove(kTickets, kMoveNext)) {
    Ticket& k = on_file[std::stoll(Eval("NUMERO{tickets}"))];
    const int line = int(std::stoll(Eval("N_LINE{tickets}")));
    if (line == 0) k.sellers.insert(Eval("FN$TRIM(VENDEDOR{tickets})"));
    k.lines.push_back(line);
    if (line == 1) k.place = int(std::stod(Eval("CANTIDAD{tickets}")));
  }
  std::map<std::string, std::set<int>> sold;  // seller: places of their tickets
  int64_t expect = 1;
  for (const auto& [n, k] : on_file) {
    EXPECT_EQ(n, expect++) << "numbers run without a gap";
    ASSERT_EQ(k.sellers.size(), 1u) << "ticket " << n << " has one header";
    const std::string seller = *k.sellers.begin();
    int t = 0;
    while (t < kTills && seller != kSellers[t]) ++t;
    ASSERT_LT(t, kTills) << "ticket " << n << ": seller " << seller;
    std::vector<int> whole{0};
    for (int l = 1; l <= t + 1; ++l) whole.push_back(l);
    EXPECT_EQ(k.lines, whole) << "ticket " << n << " of " << seller;
    EXPECT_TRUE(sold[seller].insert(k.place).second) << "ticket " << n << " twice";
  }
  EXPECT_EQ(on_file.size(), size_t(kTills * kTicketsEach));
  for (int t = 0; t < kTills; ++t) EXPECT_EQ(sold[kSellers[t]].size(), size_t(kTicketsEach)) << kSellers[t];
  // Every registry entry names a ticket on file, each ticket once.
  std::set<int64_t> registered;
  for (const std::string& line : Lines("tlregistry.log")) {
    ASSERT_GE(line.size(), 18u) << line;
    const int64_t n = std::stoll(line.substr(0, 6));
    EXPECT_TRUE(registered.insert(n).second) << "number " << n << " registered twice";
    EXPECT_TRUE(on_file.count(n)) << "registered ticket " << n << " is not on file";
  }
  EXPECT_EQ(registered.size(), on_file.size());
}

}  // namespace
}  // namespace tl
