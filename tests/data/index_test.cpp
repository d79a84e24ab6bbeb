// Index files that do not fit their data file (truncated, numbers beyond the
// records, impossible counts, a partial last record) and what the checker
// reports for each kind of disagreement between an index and its data.
#include <string>
#include <vector>

#include "records_fixture.h"

namespace tl {
namespace datatest {
namespace {

using IndexTest = RecordsFixture;

// Two records: AB/one (0) and AC/two (1).
const char kTwo[] = "ABone   ACtwo   ";

TEST_F(IndexTest, DamagedIndexRefusesTheOpenWithItsReason) {
  const struct {
    const char* what;
    std::string index;
    const char* context;  // after "<index file>: "
  } cases[] = {
      {"truncated arrays", Le({0, 2, 0, 1, 0}),
       "truncated index (0 free, 2 live, 2 keys need 24 bytes, file has 20)"},
      {"counts beyond any file", Le({0xFFFFFFFF, 0xFFFFFFFF}),
       "truncated index (4294967295 free, 4294967295 live, 2 keys need 51539607548 bytes, file "
       "has 8)"},
      {"record beyond the data", Le({0, 2, 0, 5, 0, 1}),
       "key array holds record 5 beyond the data file (2 records)"},
      {"free number beyond the data", Le({1, 2, 2, 0, 1, 0, 1}),
       "free list holds record 2 beyond the data file (2 records)"},
      {"out of key order", Le({0, 2, 1, 0, 0, 1}), "key 1 entry 1: record 0 is out of key order"},
      {"listed twice", Le({0, 2, 0, 1, 0, 0}), "key 2 lists record 0 twice"},
      {"free and live", Le({1, 1, 0, 0, 1}), "key 1 lists free record 0"},
      {"free twice", Le({2, 0, 1, 1}), "free list holds record 1 twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("t.FD", kTwo);
    Put("t.DIR", c.index);
    ErrorClear();
    EXPECT_EQ(DataFileOpen(kT, kModeReadOnly), DiskIO);
    EXPECT_EQ(RecordedCode(), DiskIO);
    EXPECT_EQ(RecordedModule(), ModDataFile);
    EXPECT_EQ(Context(), Path("t.DIR") + ": " + c.context);
    EXPECT_EQ(DataFileMode(kT), 0);  // closed again, nothing held
    EXPECT_EQ(StreamOpenCount(), 0);
    EXPECT_EQ(Get("t.DIR"), c.index);  // and nothing written
    EXPECT_EQ(Get("t.FD"), kTwo);
    EXPECT_NE(Check(kT).rfind("ok", 0), 0u);
  }
}

TEST_F(IndexTest, AWriterPutsAKeyBackInOrderAndRefusesTheRest) {
  // A rewrite killed between its record and its index leaves the record at
  // its old place in the key: a writer sorts the key again.
  Put("t.FD", "ABzz    ACtwo   ");  // record 0 was "ABone", key 2 lists it first
  Put("t.DIR", Le({0, 2, 0, 1, 0, 1}));
  ASSERT_EQ(DataFileOpen(kT, kRW), 0);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.DIR"), Le({0, 2, 0, 1, 1, 0}));
  EXPECT_EQ(Check(kT), "ok 2");
  // Damage no interrupted change leaves is refused to writers too.
  Put("t.DIR", Le({0, 2, 0, 0, 0, 1}));
  EXPECT_EQ(DataFileOpen(kT, kRW), DiskIO);
  EXPECT_EQ(Get("t.DIR"), Le({0, 2, 0, 0, 0, 1}));
}

TEST_F(IndexTest, ExclusiveOpenOfADamagedFileReleasesTheLock) {
  Put("t.FD", kTwo);
  Put("t.DIR", Le({0, 2, 0, 7, 0, 1}));
  EXPECT_EQ(DataFileOpen(kT, kRW | kModeExclusive), DiskIO);
  EXPECT_FALSE(Exists("t.lock"));
}

TEST_F(IndexTest, ShortHeaderReadsAsEmptyAndAWriterListsTheRecordsAgain) {
  Put("t.FD", kTwo);
  Put("t.DIR", std::string("\x02\x00\x00", 3));
  EXPECT_EQ(DataFileOpen(kT, kModeReadOnly), 2);
  EXPECT_EQ(DataFileCount(kT), 0u);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Check(kT),
            "record 0 is missing from key 1\nrecord 1 is missing from key 1\n"
            "record 0 is missing from key 2\nrecord 1 is missing from key 2\n"
            "counts: the index has 0 live and 0 free, the data file 2 live and 0 deleted\n");
  // Whole records that no index lists (a process killed between the record
  // and its index) are listed by the next writer.
  EXPECT_EQ(DataFileOpen(kT, kRW), 0);
  EXPECT_EQ(DataFileCount(kT), 2u);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Check(kT), "ok 2");
}

TEST_F(IndexTest, AWriterCompletesADeletionWhoseMarkIsOnDisk) {
  // Record 0 is marked deleted, the index still lists it (killed between).
  Put("t.FD",
      "\x1b"
      "Bone   ACtwo   ");
  Put("t.DIR", Le({0, 2, 0, 1, 0, 1}));
  ASSERT_EQ(DataFileOpen(kT, kRW | kModeExclusive), 0);
  EXPECT_EQ(DataFileCount(kT), 1u);
  EXPECT_EQ(DataFileFreeCount(kT), 1u);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Check(kT), "ok 1");
  EXPECT_EQ(Get("t.DIR"), Le({1, 1, 0, 1, 1}));
}

TEST_F(IndexTest, PartialLastRecordIsNoRecordAndTheNextAdditionTakesItsPlace) {
  Put("t.FD", std::string(kTwo) + "AD");
  Put("t.DIR", Le({0, 2, 0, 1, 0, 1}));
  EXPECT_EQ(Check(kT), "data file: 2 bytes after record 2 are a partial record\n");
  ASSERT_EQ(DataFileOpen(kT, kRW), 0);
  EXPECT_EQ(Walk(kT), (std::vector<std::string>{"ABone   ", "ACtwo   "}));
  EXPECT_EQ(RecordRead(kT, 2, kImageWork), DISKREADERROR);
  EXPECT_EQ(Add(kT, "AAzero"), 0);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.FD"), std::string(kTwo) + "AAzero  ");
  EXPECT_EQ(Check(kT), "ok 3");
}

TEST_F(IndexTest, ChangesToARecordTheIndexDoesNotListAreRefused) {
  // Key 1 lists records 0 and 1, key 2 records 0 and 2: record 1 is missing
  // from key 2 (and 2 from key 1), which no writer can mend.
  Put("t.FD", std::string(kTwo) + "ADzz    ");
  Put("t.DIR", Le({0, 2, 0, 1, 0, 2}));
  ASSERT_EQ(DataFileOpen(kT, kRW), 0);
  ASSERT_EQ(Find(kT, "AC", 0, 1), 0);
  ErrorClear();
  EXPECT_EQ(DataFileDelete(kT, 0), INTERNALERROR);
  EXPECT_EQ(Context(), Path("t.DIR") + ": key 2 does not list record 1");
  SetImage(kT, "ACnew");
  EXPECT_EQ(DataFileRewrite(kT), INTERNALERROR);
  SetImage(kT, "AAtwo");  // key 2 unchanged: nothing to find there
  EXPECT_EQ(DataFileRewrite(kT), 0);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.FD"), "ABone   AAtwo   ADzz    ");
}

TEST_F(IndexTest, CheckerReportsEveryKindOfDisagreement) {
  const struct {
    const char* what;
    std::string data, index;
    std::vector<std::string> problems;  // each must be reported
  } cases[] = {
      {"out of order",
       kTwo,
       Le({0, 2, 1, 0, 0, 1}),
       {"key 1 entry 1: record 0 is out of key order"}},
      {"listed twice",
       kTwo,
       Le({0, 2, 0, 0, 0, 1}),
       {"record 0 is 2 times in key 1", "record 1 is missing from key 1"}},
      {"deleted but listed",
       "\x1b"
       "Bone   ACtwo   ",
       Le({0, 2, 0, 1, 0, 1}),
       {"key 1 entry 0: record 0 is deleted", "key 2 entry 0: record 0 is deleted",
        "deleted record 0 is not in the free list",
        "counts: the index has 2 live and 0 free, the data file 1 live and 1 deleted"}},
      {"free but live",
       kTwo,
       Le({1, 1, 0, 1, 1}),
       {"free list entry 0: record 0 is not deleted", "record 0 is missing from key 1"}},
      {"free twice",
       "\x1b"
       "Bone   ACtwo   ",
       Le({2, 1, 0, 0, 1, 1}),
       {"record 0 is in the free list twice"}},
      {"beyond",
       kTwo,
       Le({0, 2, 0, 9, 0, 1}),
       {"key 1 entry 1: record 9 is beyond the data file (2 records)"}},
      {"truncated",
       kTwo,
       Le({0, 2, 0, 1, 0}),
       {"index: truncated (0 free, 2 live and 2 keys need 24 bytes, it has 20)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("t.FD", c.data);
    Put("t.DIR", c.index);
    std::string report = Check(kT);
    for (const std::string& p : c.problems)
      EXPECT_NE(report.find(p + "\n"), std::string::npos) << report;
  }
  // A missing index with an empty data file is a sound empty file.
  Put("t.FD", "");
  FsRemove(Path("t.DIR"));
  EXPECT_EQ(Check(kT), "ok 0");
}

}  // namespace
}  // namespace datatest
}  // namespace tl
