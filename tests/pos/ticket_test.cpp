// Finishing tickets on the demo shop: PRN with the seller chosen from the
// pick list, the ticket saved with its lines, the registry entry and the
// receipt; CTA and the drawer bytes (to a file and to a serial port that is
// a pseudo-terminal); the reprint of an empty PRN; "C"; ticket maintenance.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "pos/ticket.h"
#include "ticket_fixture.h"

namespace tl {
namespace {

using postest::BoxAnswers;
using postest::S;
using postest::TicketFixture;

const std::string kDrawer("\x1B\x70\x00\x19\xFA", 5);

class TicketTest : public TicketFixture {
 protected:
  std::string Stock(const std::string& code) {
    uint16_t m = StrMark();
    EXPECT_EQ(DataFileFind(kItems, 1, S(code), 0), 0) << code;
    StrRelease(m);
    return Eval("STOCK{articulos}");
  }
};

TEST_F(TicketTest, PrnChoosesTheSellerSavesRegistersAndPrints) {
  Sell("01002", "2");  // two croissants
  Sell("03001");       // apples
  ASSERT_EQ(grid_.rows_used, 2);
  // The list of sellers "Ana,Luis": the second line.
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_RETURN);
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  EXPECT_EQ(Var("SELLER$"), "Luis");
  // Cleared for the next sale: no lines, the display emptied, total 0.
  EXPECT_EQ(grid_.rows_used, 0);
  EXPECT_EQ(StrView(FieldText(3)), "");
  EXPECT_EQ(Eval("_TOTAL#"), "0");
  // Header then its lines, under number 1.
  EXPECT_EQ(Tickets(), (std::vector<std::string>{"1|0|Luis||0|0", "1|1||01002|2|2.5",
                                                 "1|2||03001|1|2.3"}));
  // One registry line naming the ticket, its seller and its total.
  std::vector<std::string> reg = Lines("tlregistry.log");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_NE(reg[0].find("     1 "), std::string::npos) << reg[0];
  EXPECT_NE(reg[0].find("Luis"), std::string::npos) << reg[0];
  EXPECT_NE(reg[0].find("4.80"), std::string::npos) << reg[0];
  // The receipt: number, seller, lines, total; no drawer bytes.
  std::string receipt = Get("receipts.out");
  EXPECT_NE(receipt.find("Ticket      1"), std::string::npos) << receipt;
  EXPECT_NE(receipt.find("Luis"), std::string::npos) << receipt;
  EXPECT_NE(receipt.find("  2 Croissant                       2.50"), std::string::npos) << receipt;
  EXPECT_NE(receipt.find("  1 Apples 1 kg                     2.30"), std::string::npos) << receipt;
  EXPECT_NE(receipt.find("TOTAL                               4.80"), std::string::npos) << receipt;
  EXPECT_EQ(receipt.find(kDrawer), std::string::npos);
  // The next ticket is number 2.
  Sell("01001");
  Key(VK_DOWN);
  Key(VK_RETURN);
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  EXPECT_EQ(Var("SELLER$"), "Ana");
  EXPECT_EQ(Tickets().back().substr(0, 4), "2|1|");
  EXPECT_EQ(Lines("tlregistry.log").size(), 2u);
}

TEST_F(TicketTest, SellerCancelledOneSellerOrNone) {
  Sell("01001");
  Key(VK_ESCAPE);  // the pick list cancelled: nothing finished, no message
  EXPECT_EQ(PosFinishTicket(&grid_, 1), 0);
  EXPECT_EQ(grid_.rows_used, 1);
  EXPECT_TRUE(Tickets().empty());
  EXPECT_EQ(Get("tlregistry.log"), "<missing>");
  EXPECT_TRUE(BoxAnswers().asked.empty());
  // One seller: taken without asking; none: empty.
  SetVar("VEN$", "Ana");
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  EXPECT_EQ(Var("SELLER$"), "Ana");
  Sell("01001");
  SetVar("VEN$", " ");
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  EXPECT_EQ(Var("SELLER$"), "");
  EXPECT_EQ(Tickets().size(), 4u);
}

TEST_F(TicketTest, CtaSavesRegistersAndOpensTheDrawerOnly) {
  // A registry whose last entry was torn by a kill: the new entry starts on
  // a line of its own.
  Put("tlregistry.log", "     7 12-15-20");
  Sell("02001", "3");
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
  EXPECT_EQ(grid_.rows_used, 0);
  EXPECT_EQ(Tickets().size(), 2u);
  std::vector<std::string> reg = Lines("tlregistry.log");
  ASSERT_EQ(reg.size(), 2u);
  EXPECT_EQ(reg[0], "     7 12-15-20");
  EXPECT_EQ(reg[1].substr(0, 7), "     1 ");
  Remove("tlregistry.log");
  Remove("receipts.out");
  Sell("02001", "3");
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
  EXPECT_EQ(Lines("tlregistry.log").size(), 1u);
  EXPECT_EQ(Get("tlregistry.entry"), "<missing>");  // the scratch entry is gone
  // Exactly the five drawer bytes, unconverted, and no receipt.
  EXPECT_EQ(Get("receipts.out"), kDrawer);
  // CTA on an empty ticket only opens the drawer; with OPDRW$ empty never.
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
  EXPECT_EQ(Get("receipts.out"), kDrawer + kDrawer);
  SetVar("OPDRW$", "");
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
  EXPECT_EQ(Get("receipts.out"), kDrawer + kDrawer);
  EXPECT_EQ(Lines("tlregistry.log").size(), 1u);
}

TEST_F(TicketTest, DrawerBytesReachASerialPrinter) {
  // The receipt printer on COM1, which is a pseudo-terminal here.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  ASSERT_EQ(::setenv("TILLORA_COM1", ::ptsname(master), 1), 0);
  SetVar("TKDEV$", "COM1:9600,8,N,1 /LP=0 /WD=40");
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);  // CTA on an empty ticket
  std::string got;
  char buf[64];
  pollfd p{master, POLLIN, 0};
  while (got.size() < kDrawer.size() && ::poll(&p, 1, 2000) == 1) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  ::unsetenv("TILLORA_COM1");
  ::close(master);
  EXPECT_EQ(got, kDrawer);
  EXPECT_EQ(Get("receipts.out"), "<missing>");
}

TEST_F(TicketTest, PrnOnAnEmptyTicketReprintsTheLastOneAndOpensTheDrawer) {
  Sell("01002");
  SetVar("VEN$", "Ana");
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  Sell("03001");
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  const std::string second = Get("receipts.out").substr(Get("receipts.out").find("Ticket      2") - 200);
  Remove("receipts.out");
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  std::string out = Get("receipts.out");
  EXPECT_NE(out.find("Ticket      2"), std::string::npos) << out;
  EXPECT_NE(out.find("2.30"), std::string::npos) << out;
  EXPECT_EQ(out.find("Ticket      1"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - kDrawer.size()), kDrawer);
  // Nothing saved or registered.
  EXPECT_EQ(Tickets().size(), 4u);
  EXPECT_EQ(Lines("tlregistry.log").size(), 2u);
  (void)second;
}

TEST_F(TicketTest, ClearKeyEmptiesTheTicketOrDeletesTheLastOne) {
  SetVar("VEN$", "Ana");
  Sell("01001");
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  Sell("01002", "2");
  Sell("03001");
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  ASSERT_EQ(Tickets().size(), 5u);
  // With lines: emptied, nothing asked.
  Sell("02001");
  ASSERT_EQ(PosClearKey(), 0);
  EXPECT_EQ(grid_.rows_used, 0);
  EXPECT_TRUE(BoxAnswers().asked.empty());
  // Empty: asks naming the last ticket; no keeps it.
  BoxAnswers().queue = {IDNO};
  ASSERT_EQ(PosClearKey(), 0);
  ASSERT_EQ(BoxAnswers().asked.size(), 1u);
  EXPECT_EQ(BoxAnswers().asked[0], "Delete Last Ticket (n. 2)?");
  EXPECT_EQ(Tickets().size(), 5u);
  // Yes: the header and its lines go, the stock comes back.
  EXPECT_EQ(Stock("01002"), "98");
  BoxAnswers().queue = {IDYES};
  ASSERT_EQ(PosClearKey(), 0);
  EXPECT_EQ(Tickets().size(), 2u);
  EXPECT_EQ(Tickets()[1].substr(0, 4), "1|1|");
  EXPECT_EQ(Stock("01002"), "100");
  // The next ticket takes number 2 again (the registry keeps the deleted one).
  Sell("01003");
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
  EXPECT_EQ(Tickets().back().substr(0, 4), "2|1|");
  // Nothing left to delete: 127.
  BoxAnswers().queue = {IDYES, IDYES, IDOK};
  ASSERT_EQ(PosDeleteLastTicket(), 0);
  ASSERT_EQ(PosDeleteLastTicket(), 0);
  EXPECT_TRUE(Tickets().empty());
  EXPECT_EQ(PosDeleteLastTicket(), OutOfData);
}

TEST_F(TicketTest, MaintenanceCorrectsATicketUnderItsOwnNumber) {
  SetVar("VEN$", "Ana");
  Sell("01002", "2");
  Sell("03001");
  ASSERT_EQ(PosFinishTicket(&grid_, 1), 0);
  Sell("02001");
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
  // Ticket 1 asked for on the pop-up.
  Type("1");
  Key(VK_RETURN);
  ASSERT_EQ(PosTicketMaintenance(), 0);
  EXPECT_TRUE(SysIntTest(kSysUser03, kPosFlagMaintenance));
  ASSERT_EQ(grid_.rows_used, 2);
  EXPECT_EQ(StrView(StrTrim(GridCellGet(&grid_, 1, 3), 3)), "01002");
  EXPECT_EQ(StrView(StrTrim(GridCellGet(&grid_, 2, 3), 3)), "03001");
  // The apples line removed, a coffee added; finished with CTA.
  GridSetCurrent(&grid_, 2);
  ASSERT_EQ(GridRowShift(&grid_, -1), 0);
  Sell("02002");
  ASSERT_EQ(PosFinishTicket(&grid_, 0), 0);
  EXPECT_FALSE(SysIntTest(kSysUser03, kPosFlagMaintenance));
  std::vector<std::string> t = Tickets();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1].substr(0, 11), "1|1|Ana|010");
  EXPECT_EQ(t[2].substr(0, 11), "1|2|Ana|020");
  EXPECT_EQ(t[3].substr(0, 4), "2|0|");
  // A second registry entry for ticket 1, marked as a correction.
  std::vector<std::string> reg = Lines("tlregistry.log");
  ASSERT_EQ(reg.size(), 3u);
  EXPECT_NE(reg[2].find("     1 "), std::string::npos) << reg[2];
  EXPECT_NE(reg[2].find(" c", reg[2].size() - 4), std::string::npos) << reg[2];
  EXPECT_EQ(reg[0].find(" c", reg[0].size() - 4), std::string::npos) << reg[0];
  // A number that is not on file: 127, nothing loaded.
  BoxAnswers().queue = {IDOK};
  EXPECT_EQ(PosTicketLoad(S("9")), OutOfData);
  EXPECT_FALSE(SysIntTest(kSysUser03, kPosFlagMaintenance));
  EXPECT_EQ(grid_.rows_used, 0);
  // Maintenance left with "C": the ticket stays as it was.
  ASSERT_EQ(PosTicketLoad(S("2")), 0);
  ASSERT_EQ(PosClearKey(), 0);
  EXPECT_FALSE(SysIntTest(kSysUser03, kPosFlagMaintenance));
  EXPECT_EQ(Tickets().size(), 5u);
}

}  // namespace
}  // namespace tl
