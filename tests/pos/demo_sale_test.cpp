// The demo shop's ticket records written the way the sales screen writes
// them (header and lines through the record store with the update relations
// of the ticket file), and what that does to the items: the real data layer
// reading the shop's dictionary, relation and update-relation files.
#include "data/datafile.h"
#include "data/dict.h"
#include "data/fileset.h"
#include "data/recordstore.h"
#include "core/tables.h"
#include "lang/expr.h"
#include "pos_fixture.h"

namespace tl {
namespace {

using postest::S;
using postest::ShopFixture;

class DemoSaleTest : public ShopFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    LoadItems();
    ASSERT_EQ(Start(), 0);
    // The sales screen's file set.
    ASSERT_LT(FileSetOpen(S("articulos;4,caja;4,tickets")), kFirstError);
    ASSERT_EQ(SysInt(kSysCurFil), 2);
    ASSERT_EQ(UpdateRelationsLoad(2, S("")), 0);
  }
  void TearDown() override {
    DataFileCloseAll();
    ShopFixture::TearDown();
  }
  std::string Eval(const std::string& e) {
    uint16_t m = StrMark();
    DynString r = EvaluateText(S(e));
    std::string v = StrIsError(r) ? "<error " + std::to_string(r.length) + ">"
                                  : std::string(StrView(r));
    StrRelease(m);
    return v;
  }
  void Do(const std::string& statement) {
    uint16_t m = StrMark();
    EXPECT_EQ(EvaluateStatement(S(statement)), 0) << statement;
    StrRelease(m);
  }
  std::string Stock(const std::string& code) {
    uint16_t m = StrMark();
    EXPECT_EQ(DataFileFind(1, 1, S(code), 0), 0) << code;
    StrRelease(m);
    return Eval("STOCK{articulos}") + "/" + Eval("VENDIDO{articulos}") + "/" +
           Eval("IMPORTE{articulos}");
  }
  Status Store(uint16_t flags) {
    uint16_t m = StrMark();
    Status s = RecordStore(flags, 2, S(""), S(""));
    StrRelease(m);
    return s;
  }
  unsigned Problems(uint16_t file) {
    CheckResult res;
    EXPECT_EQ(DataFileCheck(
                  file, [](void*, const char* p) { ADD_FAILURE() << p; }, nullptr, &res),
              0);
    return res.problems;
  }
};

TEST_F(DemoSaleTest, StoredLinesLowerTheStockAndDeletedOnesPutItBack) {
  // Header of ticket 1: no line number, so the relation leaves the items.
  RecordClear(2);
  Do("NUMERO{tickets}=1;VENDEDOR{tickets}='Ana';TOTAL{tickets}=3.70;CODIGO{tickets}='01002'");
  EXPECT_EQ(Store(kStoreAdd), 0);
  // Two croissants, one apple bag, and a return.
  Do("N_LINE{tickets}=1;CODIGO{tickets}='01002';CANTIDAD{tickets}=2;IMPORTE{tickets}=2.50");
  EXPECT_EQ(Store(kStoreAdd), 0);
  Do("N_LINE{tickets}=2;CODIGO{tickets}='03001';CANTIDAD{tickets}=1;IMPORTE{tickets}=2.30");
  EXPECT_EQ(Store(kStoreAdd), 0);
  Do("N_LINE{tickets}=3;CODIGO{tickets}='04099';CANTIDAD{tickets}=1;IMPORTE{tickets}=-1.10");
  EXPECT_EQ(Store(kStoreAdd), 0);
  EXPECT_EQ(Stock("01002"), "98/2/2.5");
  EXPECT_EQ(Stock("03001"), "99/1/2.3");
  EXPECT_EQ(Stock("04099"), "100/1/-1.1");  // a return counts in the sales, not the stock
  EXPECT_EQ(Stock("01001"), "100/0/0");

  // Deleting the croissant line runs the relation on the old record.
  uint16_t m = StrMark();
  ASSERT_EQ(DataFileFind(2, 1, S("     1   1"), 0), 0);
  StrRelease(m);
  EXPECT_EQ(Store(kStoreDelete), 0);
  EXPECT_EQ(Stock("01002"), "100/0/0");
  EXPECT_EQ(Stock("03001"), "99/1/2.3");

  // Key order: the header before its lines; the last record's number is
  // the ticket number the next ticket follows.
  ASSERT_EQ(DataFileMove(2, kMoveFirst), 0);
  EXPECT_EQ(Eval("N_LINE{tickets}"), "0");
  ASSERT_EQ(DataFileMove(2, kMoveLast), 0);
  EXPECT_EQ(Eval("NUMERO{tickets}+1"), "2");
  // On disk, data and index agree once the files are flushed, as a saved
  // document flushes them.
  EXPECT_LT(DataFileFlush(1, 0), kFirstError);
  EXPECT_LT(DataFileFlush(2, 0), kFirstError);
  EXPECT_EQ(Problems(1), 0u);
  EXPECT_EQ(Problems(2), 0u);
}

}  // namespace
}  // namespace tl
