// Relations between two files (sales -> stock): the relation text, following
// with every flag, browsing, bulk mode and key-range updates; update
// relations loaded from the update-relation file; the record write step with
// its key checks and the order and sign in which relations run.
#include "data/relation.h"

#include <string>

#include "core/num.h"
#include "data/builtins_data.h"
#include "data/datafile.h"
#include "data/recordstore.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "records_fixture.h"

namespace tl {
namespace datatest {
namespace {

constexpr uint16_t kSales = 1, kStock = 2;

// sales: CODE A4, QTY N4, FAM A2 (key 1 CODE); stock: CODE A4, QTY N6,
// FAM A2 (key 1 CODE, key 2 FAM).
const char kDict[] =
    "01*    *01sales\r\n"
    "01       004 ACODE\r\n"
    "01       004 NQTY\r\n"
    "01       002 AFAM\r\n"
    "31<0001004>\r\n"
    "02*    *02stock\r\n"
    "02       004 ACODE\r\n"
    "02       006 NQTY\r\n"
    "02       002 AFAM\r\n"
    "32<0001004>\r\n"
    "32<0011002>\r\n";
// Relation 1 to stock by code, 2 by family; 12R1K3 must not be taken for
// relation 1 of file 2; 2R3K has no key number; 2R4K1 gives an empty value.
const char kRel[] = "61:12R1K3=X:2R1K1=CODE{sales}:2R2K2=FAM{sales}\r\n61:2R3K=Y:2R4K1=''\r\n";

class RelationTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    ASSERT_EQ(Load(kDict, kRel), 0);
    ASSERT_EQ(DataFileOpen(kStock, kModeCurrent), kPosEnd);
    for (const char* r : {"AB01,10,F1", "AB02,5,F1", "CD01,7,F2"}) ASSERT_EQ(Add(kStock, r), 0);
    ASSERT_EQ(DataFileOpen(kSales, kModeCurrent), kPosEnd);
    saved_up_ = SysInt(kSysUpStat);
  }
  void TearDown() override {
    SysIntSet(kSysUpStat, saved_up_);
    SysIntSet(kSysScrStat, 0);
    SysIntSet(kSysAuxStat, 0);
    DataFileCloseAll();
    EnvPopTo(kEnvSecUpdRel, 0);
    DataFixture::TearDown();
  }
  // Image 1 of file from "CODE,QTY,FAM".
  Status Set(uint16_t file, const std::string& rec) {
    RecordClear(file);
    size_t a = rec.find(','), b = rec.find(',', a + 1);
    Status s = FieldSet(file, 1, S(rec.substr(0, a)));
    if (!s) s = FieldSet(file, 2, S(rec.substr(a + 1, b - a - 1)));
    if (!s) s = FieldSet(file, 3, S(rec.substr(b + 1)));
    StrRelease(mark_);
    return s;
  }
  Status Add(uint16_t file, const std::string& rec) {
    Status s = Set(file, rec);
    return s ? s : DataFileAdd(file);
  }
  // The value of an expression as text ("E<code>" on failure).
  std::string Text(const std::string& expr) {
    DynString t = EvaluateText(S(expr));
    std::string r = StrIsError(t) ? "E" + std::to_string(t.length) : std::string(StrView(t));
    StrRelease(mark_);
    return r;
  }
  void Run(const std::string& statement) {
    EXPECT_EQ(EvaluateStatement(S(statement)), 0) << statement;
    StrRelease(mark_);
  }
  int64_t Int(const std::string& expr) {
    int64_t v = EvaluateInteger(S(expr));
    StrRelease(mark_);
    return v;
  }
  // The stock records in key 1 order as "CODE QTY FAM" texts.
  std::string Stock() {
    std::string out;
    for (Status s = DataFileMove(kStock, kMoveFirst); s == 0; s = DataFileMove(kStock, kMoveNext)) {
      out += (out.empty() ? "" : ",") + V(FieldGet(kStock, 1, kImageWork)) + " " +
             Text("QTY{stock}") + " " + V(FieldGet(kStock, 3, kImageWork));
    }
    return out;
  }
  Status Follow(uint16_t r, uint16_t flags, const std::string& data = "") {
    Status s = RelationFollow(kSales, kStock, r, flags, S(data));
    StrRelease(mark_);
    return s;
  }
  int16_t saved_up_ = 0;
};

TEST_F(RelationTest, KeysAndExpressionsOfTheRelationText) {
  struct Case {
    uint16_t a, b, r, key;
    const char* expression;
  };
  const Case cases[] = {
      {1, 2, 1, 1, "CODE{sales}"},  // the entry 12R1K3 before it is not taken
      {1, 2, 2, 2, "FAM{sales}"},
      {1, 12, 1, 0, ""},  // no file 12
      {1, 2, 3, 0, ""},   // no key number
      {1, 3, 1, 0, ""},   // no such file
      {2, 1, 1, 0, ""},   // stock has no relation text
      {1, 2, 9, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.b) + "R" + std::to_string(c.r));
    EXPECT_EQ(RelationKey(c.a, c.b, c.r), c.key);
    EXPECT_EQ(V(RelationExpression(c.a, c.b, c.r)), c.expression);
  }
}

TEST_F(RelationTest, FollowFindsChangesCreatesAndDeletes) {
  ASSERT_EQ(Set(kSales, "AB01,3,F1"), 0);
  // Found, with data: the record is rewritten.
  EXPECT_EQ(Follow(1, 1, "QTY{stock}=QTY{stock}-QTY{sales}"), 0);
  EXPECT_EQ(SysInt(kSysRelRes), 0);
  EXPECT_EQ(Stock(), "AB01 7 F1,AB02 5 F1,CD01 7 F2");
  // Found with the condition bit: nothing is written.
  EXPECT_EQ(Follow(1, 1 | kRelCondition, "QTY{stock}=0"), 0);
  EXPECT_EQ(Stock(), "AB01 7 F1,AB02 5 F1,CD01 7 F2");

  // Missing without 0x04: nothing added; the images hold the searched key.
  ASSERT_EQ(Set(kSales, "ZZ99,3,F3"), 0);
  EXPECT_EQ(Follow(1, 1, "QTY{stock}=1"), kPosEnd);
  EXPECT_EQ(Text("CODE{stock}"), "ZZ99");
  EXPECT_EQ(DataFileCount(kStock), 3u);
  // Missing with 0x04: created with the data, _RELRES 4 after an end of file.
  EXPECT_EQ(Follow(1, 1 | kRelCreate, "QTY{stock}=QTY{sales};FAM{stock}=FAM{sales}"), kPosEnd);
  EXPECT_EQ(SysInt(kSysRelRes), 4);
  ASSERT_EQ(Set(kSales, "AA00,2,F0"), 0);
  // A soft search reads the next record; the new one starts blank all the same.
  EXPECT_EQ(Follow(1, 1 | kRelSoft | kRelCreate, "QTY{stock}=QTY{sales}"), kPosNotFound);
  EXPECT_EQ(SysInt(kSysRelRes), 0);  // created after a status of 1
  EXPECT_EQ(Stock(), "AA00 2   ,AB01 7 F1,AB02 5 F1,CD01 7 F2,ZZ99 3 F3");

  // Delete (0x0C) of a record that exists.
  ASSERT_EQ(Set(kSales, "AB02,0,F1"), 0);
  EXPECT_EQ(Follow(1, 1 | kRelDelete), 0);
  EXPECT_EQ(SysInt(kSysRelRes), 12);
  EXPECT_EQ(Stock(), "AA00 2   ,AB01 7 F1,CD01 7 F2,ZZ99 3 F3");
  EXPECT_EQ(Follow(1, 1 | kRelDelete), kPosNotFound);  // gone: nothing more
  EXPECT_EQ(SysInt(kSysRelRes), 0);
}

TEST_F(RelationTest, FollowRefusesAndIgnores) {
  ErrorClear();
  EXPECT_EQ(Follow(9, 1), BADINPUTDATA);  // no such relation
  EXPECT_EQ(RecordedCode(), BADINPUTDATA);
  EXPECT_EQ(Context(), "(File:1, Relation:2R9)");
  EXPECT_EQ(Follow(3, 1), BADINPUTDATA);  // no key number
  EXPECT_EQ(RelationFollow(kSales, 7, 1, 1, S("")), DATAOUTBOUND);
  StrRelease(mark_);
  // An empty value does nothing at all.
  DataFileMove(kStock, kMoveFirst);
  EXPECT_EQ(Follow(4, 1 | kRelCreate, "QTY{stock}=1"), 0);
  EXPECT_EQ(DataFileCount(kStock), 3u);
  EXPECT_EQ(Text("CODE{stock}"), "AB01");
  // A blank value loses the soft bit: nothing is read.
  ASSERT_EQ(Set(kSales, ",1,"), 0);
  EXPECT_EQ(Follow(1, 1 | kRelSoft), kPosNotFound);
  EXPECT_EQ(Text("CODE{stock}"), "    ");
}

TEST_F(RelationTest, BrowsingStepsToTheNextRelatedRecord) {
  ASSERT_EQ(Set(kSales, "AB01,1,F1"), 0);
  SysIntFlag(kSysScrStat, kScrBrowse, true);
  EXPECT_EQ(Follow(1, 1 | kRelSoft), 0);
  EXPECT_EQ(Text("CODE{stock}"), "AB02");
  EXPECT_EQ(SysInt(kSysRelRes), 2);
  EXPECT_FALSE(SysIntTest(kSysScrStat, kScrBrowse));
  // Page Up steps back.
  ASSERT_EQ(Set(kSales, "AB02,1,F1"), 0);
  SysIntSet(kSysLastKey, kLastKeyBackward);
  SysIntFlag(kSysScrStat, kScrBrowse, true);
  EXPECT_EQ(Follow(1, 1 | kRelSoft), 0);
  EXPECT_EQ(Text("CODE{stock}"), "AB01");
  // With 0x08, steps until the condition holds.
  SysIntSet(kSysLastKey, 0);
  ASSERT_EQ(Set(kSales, "AB01,1,F1"), 0);
  SysIntFlag(kSysScrStat, kScrBrowse, true);
  EXPECT_EQ(Follow(1, 1 | kRelSoft | kRelCondition, "QTY{stock}>6"), 0);
  EXPECT_EQ(Text("CODE{stock}"), "CD01");
  // Without the browse bit nothing moves.
  EXPECT_EQ(Follow(1, 1 | kRelSoft), 0);
  EXPECT_EQ(Text("CODE{stock}"), "AB01");
  EXPECT_EQ(SysInt(kSysRelRes), 0);
}

TEST_F(RelationTest, BulkModeUpdatesTheKeyRangeAndFileRelReachesIt) {
  ASSERT_EQ(Set(kSales, "XXXX,1,F1"), 0);
  DataFileMove(kStock, kMoveLast);  // CD01, kept through the update
  SysIntFlag(kSysUpStat, kUpBulk, true);
  EXPECT_EQ(Follow(2, 1, "QTY{stock}=QTY{stock}+100"), 0);
  SysIntFlag(kSysUpStat, kUpBulk, false);
  EXPECT_EQ(Text("CODE{stock}"), "CD01");
  EXPECT_EQ(DataFileCtrlOf(kStock)->current_key, 1);
  EXPECT_EQ(Stock(), "AB01 110 F1,AB02 105 F1,CD01 7 F2");
  // FILEREL (file; b; r; flags; data) in the language.
  ASSERT_EQ(Set(kSales, "AB02,1,F1"), 0);
  EXPECT_EQ(Text("FILEREL(1;2;1;0;QTY{stock}=QTY{stock}-5)"), "0");
  EXPECT_EQ(Text("FILEREL(1;2;9)"), "E163");
  EXPECT_EQ(Stock(), "AB01 110 F1,AB02 100 F1,CD01 7 F2");
}

TEST_F(RelationTest, KeyRangeUpdateVisitsEachRecordOnceAndCreates) {
  DataFileMove(kStock, kMoveFirst);
  // Each record moves to the end of the range as it is changed; a plain walk
  // would meet it again.
  EXPECT_EQ(KeyRangeUpdate(kStock, 2, S("F"), 0, S("FAM{stock}='F9';QTY{stock}=QTY{stock}+1")), 0);
  StrRelease(mark_);
  EXPECT_EQ(Stock(), "AB01 11 F9,AB02 6 F9,CD01 8 F9");
  // Nothing in the range: created with 0x04 (the value in the key), then run.
  SysIntSet(kSysRelRes, 0);
  EXPECT_EQ(KeyRangeUpdate(kStock, 2, S("G1"), kRelCreate, S("QTY{stock}=42")), 0);
  EXPECT_EQ(SysInt(kSysRelRes), 4);
  EXPECT_EQ(KeyRangeUpdate(kStock, 2, S("H1"), 0, S("QTY{stock}=1")), 0);  // nothing there
  StrRelease(mark_);
  EXPECT_EQ(Stock(), "     42 G1,AB01 11 F9,AB02 6 F9,CD01 8 F9");
  // A failing expression stops the walk: nothing written.
  EXPECT_GE(KeyRangeUpdate(kStock, 2, S("F9"), 0, S("QTY{stock}=(1")), kFirstError);
  StrRelease(mark_);
  EXPECT_EQ(Stock(), "     42 G1,AB01 11 F9,AB02 6 F9,CD01 8 F9");
}

// ---- Update relations and the record write step ----------------------------------

class StoreTest : public RelationTest {
 protected:
  void SetUp() override {
    RelationTest::SetUp();
    ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemApName, S("TL0011")), 0);
    ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemDocPath, S(root_)), 0);
    // File 1's relation 0 numbers the runs (1 for -1, 3 for +1); relation 1
    // notes the code it saw and counts (two lines, joined); relation 2 notes
    // _UPSTAT. File 2 has a relation 1 of its own.
    Put("TLRELUP.DAT",
        "0100 S#=S#*10+(_SGN+2)\r\n"
        "0101T$=T$+CODE{sales}+','\r\n"
        "0201X#=1\r\n"
        "0101N#=N#+1\r\n"
        "0102B#=_UPSTAT\r\n"
        "bad line\r\n"
        "01\r\n");
    Put("TLRELUPSQL.DAT", "0101Q#=1\r\n");
    StrRelease(mark_);
  }
  void Reset() { Run("S#=0;T$='';N#=0"); }
  Status Store(uint16_t flags, const std::string& list = "1", const std::string& check = "") {
    Status s = RecordStore(flags, kSales, S(list), S(check));
    StrRelease(mark_);
    return s;
  }
  std::string RelText(uint16_t file, const std::string& list) {
    DynString t = UpdateRelationsText(file, S(list));
    std::string r = StrIsError(t) ? "E" + std::to_string(t.length) : std::string(StrView(t));
    StrRelease(mark_);
    return r;
  }
};

TEST_F(StoreTest, UpdateRelationsLoadTextAndRelease) {
  EXPECT_EQ(UpdateRelationsLoad(kSales, S("NONE")), 0);
  EXPECT_EQ(EnvCount(kEnvSecUpdRel), 0);
  ASSERT_EQ(UpdateRelationsLoad(kSales, S("")), 0);
  EXPECT_EQ(DataFileCtrlOf(kSales)->relation_base, 0);
  EXPECT_EQ(EnvCount(kEnvSecUpdRel), 3);  // relations 0, 1 and 2
  EXPECT_EQ(V(EnvGet(kEnvSecUpdRel, 1)), "T$=T$+CODE{sales}+',';N#=N#+1");
  ASSERT_EQ(UpdateRelationsLoad(kSales, S("")), 0);  // once only
  EXPECT_EQ(EnvCount(kEnvSecUpdRel), 3);
  ASSERT_EQ(UpdateRelationsLoad(kStock, S("")), 0);
  EXPECT_EQ(DataFileCtrlOf(kStock)->relation_base, 3);
  EXPECT_EQ(EnvCount(kEnvSecUpdRel), 5);

  const char* const cases[][2] = {
      {"1", "S#=S#*10+(_SGN+2);T$=T$+CODE{sales}+',';N#=N#+1"},
      {"2, 1,2", "S#=S#*10+(_SGN+2);B#=_UPSTAT;T$=T$+CODE{sales}+',';N#=N#+1"},
      {"", "S#=S#*10+(_SGN+2)"},
      {"0", "S#=S#*10+(_SGN+2)"},               // relation 0 once
      {"1+1", "S#=S#*10+(_SGN+2);B#=_UPSTAT"},  // evaluated
      {"4", "S#=S#*10+(_SGN+2)"},               // entry 4 is the stock file's, not ours
      {"'x'", "S#=S#*10+(_SGN+2)"},
      {"NOPE(", "E129"},
  };
  for (const auto& c : cases) EXPECT_EQ(RelText(kSales, c[0]), c[1]) << c[0];
  EXPECT_EQ(RelText(kStock, "1"), "X#=1");

  ASSERT_EQ(UpdateRelationsRelease(kSales, 3), 0);
  EXPECT_EQ(EnvCount(kEnvSecUpdRel), 3);
  EXPECT_EQ(DataFileCtrlOf(kSales)->relation_base, 0);
  EXPECT_EQ(DataFileCtrlOf(kStock)->relation_base, kNoRelationBase);  // its entries went
  EXPECT_EQ(RelText(kStock, "1"), "");
  ASSERT_EQ(UpdateRelationsRelease(kSales, 0), 0);
  EXPECT_EQ(DataFileCtrlOf(kSales)->relation_base, kNoRelationBase);
  // Loaded again, from the SQL file this time.
  SysIntSet(kSysAuxStat, kAuxSql);
  ASSERT_EQ(UpdateRelationsLoad(kSales, S("")), 0);
  EXPECT_EQ(RelText(kSales, "1"), "Q#=1");
  SysIntSet(kSysAuxStat, 0);
  // No update-relation file: nothing loaded, not looked for again.
  UpdateRelationsRelease(kSales, 0);
  std::remove((host_ + "/TLRELUP.DAT").c_str());
  ASSERT_EQ(UpdateRelationsLoad(kSales, S("")), 0);
  EXPECT_EQ(DataFileCtrlOf(kSales)->relation_base, 0);
  EXPECT_EQ(RelText(kSales, "1"), "");
}

TEST_F(StoreTest, RelationsRunInOrderWithTheirSign) {
  ASSERT_EQ(UpdateRelationsLoad(kSales, S("")), 0);
  Run("_SGN=0");
  // An addition: once, +1.
  Reset();
  ASSERT_EQ(Set(kSales, "AB01,2,F1"), 0);
  EXPECT_EQ(Store(kStoreAdd | kStoreKeyCheck), 0);
  EXPECT_EQ(Text("S#"), "3");
  EXPECT_EQ(Text("T$"), "AB01,");
  EXPECT_EQ(SysInt(kSysSgn), 0);  // put back
  // A rewrite: -1 on the old record, then +1 on the new one.
  ASSERT_EQ(DataFileFind(kSales, 1, S("AB01"), 0), 0);
  StrRelease(mark_);
  ASSERT_EQ(FieldSet(kSales, 1, S("AB09")), 0);
  Reset();
  EXPECT_EQ(Store(kStoreRewrite), 0);
  EXPECT_EQ(Text("S#"), "13");
  EXPECT_EQ(Text("T$"), "AB01,AB09,");
  EXPECT_EQ(Text("N#"), "2");
  // Without _UPSTAT 0x01 the old-record run sees image 1.
  ASSERT_EQ(DataFileFind(kSales, 1, S("AB09"), 0), 0);
  StrRelease(mark_);
  ASSERT_EQ(FieldSet(kSales, 1, S("AB07")), 0);
  SysIntFlag(kSysUpStat, kUpOldRecord, false);
  Reset();
  EXPECT_EQ(Store(kStoreRewrite), 0);
  EXPECT_EQ(Text("T$"), "AB07,AB07,");
  SysIntFlag(kSysUpStat, kUpOldRecord, true);
  // A deletion: once, -1, on the record as read.
  ASSERT_EQ(DataFileFind(kSales, 1, S("AB07"), 0), 0);
  StrRelease(mark_);
  ASSERT_EQ(FieldSet(kSales, 1, S("ZZZZ")), 0);  // an edit the deletion discards
  Reset();
  EXPECT_EQ(Store(kStoreDelete), 0);
  EXPECT_EQ(Text("S#"), "1");
  EXPECT_EQ(Text("T$"), "AB07,");
  EXPECT_EQ(RecordImage(kSales, kImageWork).data[0], char(kDeletedMark));  // image 1 put back
  EXPECT_EQ(DataFileCount(kSales), 0u);
  EXPECT_EQ(Store(kStoreDelete), kPosEnd);  // nothing left to delete
  // No relations with 0x1000; relations alone with 0x100.
  Reset();
  ASSERT_EQ(Set(kSales, "CD01,1,F2"), 0);
  EXPECT_EQ(Store(kStoreAdd | kStoreNoRelations), 0);
  EXPECT_EQ(Text("S#"), "0");
  EXPECT_EQ(Store(kStoreNew), 0);
  EXPECT_EQ(Text("S#"), "3");
  EXPECT_EQ(DataFileCount(kSales), 1u);
}

TEST_F(StoreTest, KeyChecksWriteNothing) {
  ASSERT_EQ(UpdateRelationsLoad(kSales, S("")), 0);
  ASSERT_EQ(Add(kSales, "AB01,1,F1"), 0);
  Reset();
  // A blank key.
  ASSERT_EQ(Set(kSales, ",5,F1"), 0);
  EXPECT_EQ(Store(kStoreAdd | kStoreKeyCheck), kStoreKeyBlank);
  // A key check that gives the same on a blank record (FAM is blank here).
  ASSERT_EQ(Set(kSales, "AB05,5,"), 0);
  EXPECT_EQ(Store(kStoreAdd | kStoreKeyCheck, "1", "FAM{sales}"), kStoreKeyBlank);
  EXPECT_EQ(V(FieldGet(kSales, 1, kImageWork)), "AB05");  // image 1 put back
  StrRelease(mark_);
  // A key-1 value already in the file.
  ASSERT_EQ(Set(kSales, "AB01,5,F1"), 0);
  EXPECT_EQ(Store(kStoreAdd | kStoreKeyCheck, "1", "CODE{sales}"), kStoreBadKey);
  EXPECT_EQ(DataFileCount(kSales), 1u);
  EXPECT_EQ(Text("S#"), "0");  // no relation ran
  // Repeated keys allowed: written, reported as repeated, relations run.
  SysIntFlag(kSysUpStat, kUpDuplicates, true);
  EXPECT_EQ(Store(kStoreAdd | kStoreKeyCheck), kPosRepeated);
  EXPECT_EQ(DataFileCount(kSales), 2u);
  EXPECT_EQ(Text("S#"), "3");
  // Bulk mode follows the configuration only while relations run.
  SysIntSet(kSysAuxStat, kAuxSql);
  ASSERT_EQ(Set(kSales, "EF01,5,F1"), 0);
  EXPECT_EQ(Store(kStoreAdd, "2"), 0);
  EXPECT_EQ(Int("B#") & kUpBulk, kUpBulk);
  EXPECT_FALSE(SysIntTest(kSysUpStat, kUpBulk));
}

}  // namespace
}  // namespace datatest
}  // namespace tl
