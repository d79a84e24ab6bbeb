// A cashier's process killed (SIGKILL) at random moments while it finishes
// ticket after ticket: after a restart, which settles a save left half done,
// the ticket file and its index agree, every ticket on file is whole (header
// and all its lines), every ticket in the registry is on file, and no ticket
// number is ever given twice. TL_TICKET_KILL_ROUNDS sets the number of kills
// (a few by default; the long run: TL_TICKET_KILL_ROUNDS=200 test_pos
// --gtest_filter='TicketKill*').
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>

#include "app/errors.h"
#include "app/messages.h"
#include "data/child_process.h"
#include "pos/ticket.h"
#include "ticket_fixture.h"

namespace tl {
namespace {

using datatest::ChildExit;
using datatest::ChildLink;
using datatest::KillChild;
using datatest::SpawnChild;
using postest::BoxAnswers;
using postest::S;
using postest::TicketFixture;

// The lines of ticket n: 1 to 3 of them, fixed by the number, so a check
// knows what a whole ticket holds.
int LinesOf(int64_t n) { return int(n % 3) + 1; }
const char* const kCodes[] = {"01002", "03001", "02001"};

class TicketKillTest : public TicketFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    LoadItems();
    recovery_ = true;
  }
  int64_t LastNumber() {
    if (DataFileMove(kTickets, kMoveLast) != 0) return 0;
    return std::stoll(Eval("NUMERO{tickets}"));
  }
  // The child: sells until it is killed (or has sold max tickets). Tells
  // the parent once it is ready and after every ticket.
  int Cashier(ChildLink* link, int max) {
    StartSales();
    if (!grid_.rows || ::testing::Test::HasFailure()) return 2;
    SetVar("VEN$", "Ana");
    link->Send('r');
    for (int i = 0; i < max; ++i) {
      const int64_t next = LastNumber() + 1;
      for (int l = 0; l < LinesOf(next); ++l) Sell(kCodes[l], std::to_string(l + 1));
      if (Status r = PosFinishTicket(&grid_, 1)) {
        uint16_t m = StrMark();
        std::fprintf(stderr, "cashier: ticket %lld: %s\n", static_cast<long long>(next),
                     std::string(StrView(ErrorText(r))).c_str());
        StrRelease(m);
        return 3;
      }
      link->Send('t');
    }
    return 0;
  }
};

TEST_F(TicketKillTest, KilledWhileFinishingTicketsLosesNoRegisteredTicketNorRepeatsANumber) {
  int rounds = 6;
  if (const char* r = ::getenv("TL_TICKET_KILL_ROUNDS")) rounds = std::max(1, std::atoi(r));
  std::mt19937 rng(12345u + unsigned(rounds));
  int sold_signals = 0, in_save = 0;
  for (int round = 0; round < rounds; ++round) {
    ChildLink link;
    ASSERT_TRUE(link.Open());
    pid_t pid = SpawnChild(&link, [&] { return Cashier(&link, 1000); });
    ASSERT_GT(pid, 0);
    if (link.Wait() != 'r') {
      ADD_FAILURE() << "round " << round << ": the cashier did not start (exit "
                    << KillChild(pid) << ")";
      break;
    }
    // Let it finish a ticket or two, then kill it anywhere in the next one.
    const int tickets = int(rng() % 3);
    for (int t = 0; t < tickets; ++t)
      if (link.Wait() == 't') ++sold_signals;
    ::usleep(useconds_t(rng() % 60000));
    EXPECT_EQ(KillChild(pid), 128 + SIGKILL) << "round " << round;
    // A lock or an intent left behind: the kill hit a save.
    if (Get("tickets.lock") != "<missing>" || Get("tickets.FD.JNL") != "<missing>") ++in_save;
  }
  // Restart (a save left half done is settled when the file opens) and check.
  StartSales();
  // The previous run did not end: the recovery was offered.
  ASSERT_FALSE(BoxAnswers().asked.empty());
  uint16_t m = StrMark();
  EXPECT_EQ(BoxAnswers().asked[0], std::string(StrView(MsgText("0115"))));
  StrRelease(m);
  unsigned problems = 0;
  CheckResult res;
  ASSERT_EQ(DataFileCheck(
                kTickets, [](void*, const char* p) { ADD_FAILURE() << p; }, nullptr, &res),
            0);
  problems += res.problems;
  EXPECT_EQ(problems, 0u);
  // Every ticket on file is whole.
  std::map<int64_t, std::vector<int>> on_file;
  for (Status st = DataFileMove(kTickets, kMoveFirst); st == 0;
       st = DataFileMove(kTickets, kMoveNext))
    on_file[std::stoll(Eval("NUMERO{tickets}"))].push_back(int(std::stoll(Eval("N_LINE{tickets}"))));
  for (const auto& [n, lines] : on_file) {
    std::vector<int> whole{0};
    for (int l = 1; l <= LinesOf(n); ++l) whole.push_back(l);
    EXPECT_EQ(lines, whole) << "ticket " << n;
  }
  // Every registered ticket is on file, and no number is registered twice.
  std::set<int64_t> registered;
  const std::vector<std::string> reg = Lines("tlregistry.log");
  for (size_t i = 0; i < reg.size(); ++i) {
    const std::string& line = reg[i];
    // Whole entries only: a number, a blank, the date (nothing torn, nothing
    // glued to a torn entry).
    ASSERT_GE(line.size(), 18u) << line;
    EXPECT_EQ(line[6], ' ') << line;
    EXPECT_EQ(line.substr(9, 1) + line.substr(12, 1), "--") << line;
    EXPECT_EQ(line.find("-2", 18), std::string::npos) << line;
    const int64_t n = std::stoll(line.substr(0, 6));
    EXPECT_TRUE(registered.insert(n).second)
        << "number " << n << " registered twice, line " << i + 1 << ": " << line << "\n"
        << "before: " << reg[i ? i - 1 : 0] << "\n"
        << "first: " << [&] {
             for (const std::string& l : reg)
               if (std::stoll(l.substr(0, 6)) == n) return l;
             return std::string();
           }();
    EXPECT_TRUE(on_file.count(n)) << "registered ticket " << n << " is not on file";
  }
  EXPECT_GE(registered.size(), size_t(sold_signals));
  // Numbers run from 1 without a gap (a killed save gives its number again,
  // a saved ticket never).
  int64_t expect = 1;
  for (const auto& [n, lines] : on_file) EXPECT_EQ(n, expect++);
  // And the shop goes on: the next ticket follows the last one.
  const int64_t last = on_file.empty() ? 0 : on_file.rbegin()->first;
  SetVar("VEN$", "Ana");
  Sell("01001");
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  EXPECT_EQ(LastNumber(), last + 1);
  std::printf("%d kills, %d of them inside a save; %zu tickets on file, %zu registered\n", rounds,
              in_save, on_file.size(), registered.size());
}

}  // namespace
}  // namespace tl
