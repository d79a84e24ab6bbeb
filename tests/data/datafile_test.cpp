// The record engine: the exact bytes of data and index files, searching and
// moving with their statuses, additions (repeated keys, N_LINE files),
// rewrites, deletions and the free list, growth of the index, saved states,
// open modes and lock files, flushing, command words, range scans, records
// written and files cut by another writer, and writes that fail half way.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/tables.h"
#include "data/lock.h"
#include "lang/var.h"
#include "records_fixture.h"

namespace tl {
namespace datatest {
namespace {

using DataFileTest = RecordsFixture;

// ---- File formats ------------------------------------------------------------

TEST_F(DataFileTest, OpeningAMissingFileCreatesBothFilesEmpty) {
  EXPECT_EQ(DataFileOpen(kT, kRW), kPosEnd);
  EXPECT_EQ(DataFileMode(kT), kRW);
  EXPECT_EQ(SysInt(kSysCurFil), kT);
  EXPECT_EQ(Get("t.FD"), "");
  EXPECT_EQ(Get("t.DIR"), "");
  EXPECT_EQ(Image(kT, kImageBoth), std::string(16, ' '));
  EXPECT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.DIR"), "");  // nothing changed: nothing written
  EXPECT_EQ(DataFileMode(kT), 0);
}

TEST_F(DataFileTest, DataAndIndexFilesHaveTheExactLayout) {
  ASSERT_EQ(DataFileOpen(kT, kRW), kPosEnd);
  ASSERT_EQ(Add(kT, "ACzeta"), 0);   // record 0
  ASSERT_EQ(Add(kT, "ABalpha"), 0);  // record 1
  ASSERT_EQ(Add(kT, "ADbeta"), 0);   // record 2
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.FD"), "ACzeta  ABalpha ADbeta  ");
  // F = 0, N = 3; key 1 (CODE): AB AC AD; key 2 (NAME): alpha beta zeta.
  EXPECT_EQ(Get("t.DIR"), Le({0, 3, 1, 0, 2, 1, 2, 0}));

  // Delete AC: its first byte becomes 0x1B, its number goes to the free list.
  ASSERT_EQ(DataFileOpen(kT, kRW), 0);
  ASSERT_EQ(Find(kT, "AC"), 0);
  ASSERT_EQ(DataFileDelete(kT, 0), 0);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.FD"),
            "\x1b"
            "Czeta  ABalpha ADbeta  ");
  // A whole new index in place of the old one: no stale bytes after it.
  EXPECT_EQ(Get("t.DIR"), Le({1, 2, 0, 1, 2, 1, 2}));
  EXPECT_FALSE(Exists("t.DIR.NEW"));

  // The next addition takes the free number back.
  ASSERT_EQ(DataFileOpen(kT, kRW), 0);
  ASSERT_EQ(Add(kT, "AAgamma"), 0);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.FD"), "AAgamma ABalpha ADbeta  ");
  EXPECT_EQ(Get("t.DIR"), Le({0, 3, 0, 1, 2, 1, 2, 0}));
  EXPECT_EQ(Check(kT), "ok 3");
}

TEST_F(DataFileTest, StaleBytesAfterTheIndexAreIgnored) {
  Put("t.FD", "ABx     ACy     ");
  Put("t.DIR", Le({0, 2, 0, 1, 0, 1}) + Le({77, 88, 99}) + "junk");
  ASSERT_EQ(DataFileOpen(kT, kRW), 0);
  EXPECT_EQ(DataFileCount(kT), 2u);
  EXPECT_EQ(Walk(kT), (std::vector<std::string>{"ABx     ", "ACy     "}));
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Check(kT), "ok 2");
}

// ---- Searching and moving -------------------------------------------------------

class NavigationTest : public RecordsFixture {
 protected:
  void SetUp() override {
    RecordsFixture::SetUp();
    ASSERT_EQ(DataFileOpen(kT, kRW), kPosEnd);
    // Key 1 values AB, AC, AC, AD (records 0..3).
    for (const char* r : {"ABone", "ACtwo", "ACthree", "ADfour"}) ASSERT_LE(Add(kT, r), 6);
  }
};

TEST_F(NavigationTest, FindStatusesAndPositions) {
  const struct {
    const char* value;
    uint8_t flags;
    Status status;
    uint32_t record;    // current record afterwards
    const char* image;  // image 1 afterwards, null: not checked
  } cases[] = {
      {"AC", 0, 0, 1, "ACtwo   "},   // the first of equal keys
      {"A", 0, 0, 0, "ABone   "},    // a shorter value finds the first that starts with it
      {"AB1", 0, 0, 0, "ABone   "},  // a longer value is cut to the key (2)
      {"AA", 0, 1, 0, nullptr},      // before the first: not found, nothing read
      {"AA", kFindSoft, 1, 0, "ABone   "},
      {"ACA", kFindSoft, 0, 1, "ACtwo   "},
      {"AE", 0, 2, kNoRecord, nullptr},  // beyond the last
      {"AE", kFindSoft, 2, kNoRecord, nullptr},
      {"", 0, 1, 0, nullptr},  // empty is one blank: before every key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SetImage(kT, "zzzzzzzz");
    EXPECT_EQ(Find(kT, c.value, c.flags, 1), c.status);
    EXPECT_EQ(DataFileCtrlOf(kT)->last_status, c.status);
    EXPECT_EQ(DataFileCurrentRecord(kT), c.record);
    if (c.image) {
      EXPECT_EQ(Image(kT), c.image);
      EXPECT_EQ(Image(kT, kImageRead), c.image);
    } else {
      EXPECT_EQ(Image(kT), "zzzzzzzz");  // untouched without kFindPrepare
    }
  }
  // kFindPrepare: blank images with the value in the key's fields.
  EXPECT_EQ(Find(kT, "AE", kFindPrepare, 1), 2);
  EXPECT_EQ(Image(kT), "AE      ");
  EXPECT_EQ(Image(kT, kImageRead), "        ");
  // Key 2 and the key number checks.
  EXPECT_EQ(Find(kT, "three", 0, 2), 0);
  EXPECT_EQ(DataFileCtrlOf(kT)->current_key, 2);
  EXPECT_EQ(DataFileCurrentRecord(kT), 2u);
  EXPECT_EQ(Find(kT, "x", 0, 3), DATAOUTBOUND);
  EXPECT_EQ(Context(), "(File:1, Key:3)");
  EXPECT_EQ(Find(kT, "x", 0, 0), DATAOUTBOUND);
  EXPECT_EQ(Find(kT, "x", 0, kCurrentKey), 2);  // key 2 still current: "x" > every name
}

TEST_F(NavigationTest, IndexSearchFirstAndLast) {
  EXPECT_EQ(IndexSearch(kT, 1, S("AC"), kSearchFirst), 0);
  EXPECT_EQ(DataFileCurrentRecord(kT), 1u);
  EXPECT_EQ(IndexSearch(kT, 1, S("AC"), kSearchLast), 0);
  EXPECT_EQ(DataFileCurrentRecord(kT), 2u);
  EXPECT_EQ(IndexSearch(kT, 1, S("A"), kSearchLast), 0);
  EXPECT_EQ(DataFileCurrentRecord(kT), 3u);
  EXPECT_EQ(IndexSearch(kT, 1, S("AZ"), kSearchLast), 2);
}

TEST_F(NavigationTest, MovesAtTheEnds) {
  EXPECT_EQ(DataFileMove(kT, kMoveFirst), 0);
  EXPECT_EQ(Image(kT), "ABone   ");
  // Previous from the first: 1, images cleared; with 0x02 the first again.
  EXPECT_EQ(DataFileMove(kT, kMovePrevious), 1);
  EXPECT_EQ(Image(kT), "        ");
  EXPECT_EQ(DataFileMove(kT, kMovePrevious | kMoveSoft), 1);
  EXPECT_EQ(Image(kT), "ABone   ");
  EXPECT_EQ(DataFileMove(kT, kMoveLast), 0);
  EXPECT_EQ(Image(kT), "ADfour  ");
  // Next from the last: 2, images cleared, still on the last entry.
  EXPECT_EQ(DataFileMove(kT, kMoveNext), 2);
  EXPECT_EQ(Image(kT, kImageBoth), std::string(16, ' '));
  EXPECT_EQ(DataFileCurrentRecord(kT), 3u);
  EXPECT_EQ(DataFileMove(kT, kMovePrevious), 0);
  EXPECT_EQ(Image(kT), "ACthree ");
  // Other bit combinations stay and read again; 0x01 clears.
  SetImage(kT, "changed");
  EXPECT_EQ(DataFileMove(kT, 0x40), 0);
  EXPECT_EQ(Image(kT), "ACthree ");
  EXPECT_EQ(DataFileMove(kT, kMoveClear | kMoveNext), 3);
  EXPECT_EQ(Image(kT, kImageBoth), std::string(16, ' '));
  EXPECT_EQ(DataFileCurrentRecord(kT), 2u);
  // Walking key 2 (names): four, one, three, two.
  ASSERT_EQ(DataFileSetKey(kT, 2), 0);
  EXPECT_EQ(Entries(kT), (std::vector<uint32_t>{3, 0, 2, 1}));
}

TEST_F(DataFileTest, EmptyFileMovesAndFindsGiveEndOfFile) {
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  for (uint8_t f : {kMoveFirst, kMoveLast, kMoveNext, kMovePrevious, uint8_t(0)})
    EXPECT_EQ(DataFileMove(kT, f), 2) << int(f);
  EXPECT_EQ(Find(kT, "AB"), 2);
  EXPECT_EQ(DataFileCurrentRecord(kT), kNoRecord);
  EXPECT_EQ(DataFileRewrite(kT), 0);  // images equal: nothing to do
  SetImage(kT, "x");
  EXPECT_EQ(DataFileRewrite(kT), 2);
  EXPECT_EQ(DataFileDelete(kT, 0), 2);
}

TEST_F(NavigationTest, RangeChecksAndScans) {
  // Forwards from AC with the bound "AC": inside for both ACs, then beyond.
  ASSERT_EQ(Find(kT, "AC", 0, 1), 0);
  EXPECT_EQ(DataFileInRange(kT, kMoveNext, S("AC")), 0);
  EXPECT_EQ(DataFileMoveInRange(kT, kMoveNext, S("AC")), 0);
  EXPECT_EQ(DataFileMoveInRange(kT, kMoveNext, S("AC")), 2);
  EXPECT_EQ(Image(kT), "ADfour  ");
  // Backwards the bound is a floor.
  EXPECT_EQ(DataFileMoveInRange(kT, kMovePrevious, S("AC")), 0);
  EXPECT_EQ(DataFileMoveInRange(kT, kMovePrevious, S("AC")), 0);
  EXPECT_EQ(DataFileMoveInRange(kT, kMovePrevious, S("AC")), 2);
  EXPECT_EQ(DataFileInRange(kT, kMoveNext, S("")), 0);
  // The last status wins when it is 2 or more.
  DataFileMove(kT, kMoveClear);
  EXPECT_EQ(DataFileInRange(kT, kMoveNext, S("")), 3);

  // Scan for NAME == "three" from the first record: looks at AB, then steps.
  std::vector<std::string> seen;
  static std::vector<std::string>* progress;
  progress = &seen;
  ASSERT_EQ(DataFileMove(kT, kMoveFirst), 0);
  uint8_t flags = kMoveNext;
  EXPECT_EQ(DataFileScanNext(kT, &flags, S("NAME{t}=='three '"), S(""),
                             [](DynString t) { progress->push_back(V(t)); }),
            0);
  EXPECT_EQ(Image(kT), "ACthree ");
  EXPECT_EQ(seen, (std::vector<std::string>{"AC", "AC"}));
  EXPECT_TRUE(flags & kMoveLooked);
  // The next call steps first; nothing else matches: end of file.
  EXPECT_EQ(DataFileScanNext(kT, &flags, S("NAME{t}=='three '"), S(""), nullptr), 2);
  // A bound ends the scan before the end.
  ASSERT_EQ(Find(kT, "AB", 0, 1), 0);
  flags = kMoveNext;
  EXPECT_EQ(DataFileScanNext(kT, &flags, S("NAME{t}=='four  '"), S("AC"), nullptr), 2);
  // An empty condition takes the current record; a move that does not step
  // ends after one try.
  ASSERT_EQ(Find(kT, "AC", 0, 1), 0);
  flags = kMoveNext;
  EXPECT_EQ(DataFileScanNext(kT, &flags, S(""), S(""), nullptr), 0);
  EXPECT_EQ(Image(kT), "ACtwo   ");
  flags = kMoveFirst | kMoveLooked;
  EXPECT_EQ(DataFileScanNext(kT, &flags, S("NAME{t}=='four  '"), S(""), nullptr), 2);
}

// ---- Additions ---------------------------------------------------------------

TEST_F(NavigationTest, RepeatedKeyIsAddedAfterItsEqualsAndReported) {
  ASSERT_EQ(DataFileSetKey(kT, 1), 0);
  EXPECT_EQ(Add(kT, "ACfive"), kPosRepeated);
  EXPECT_EQ(DataFileCount(kT), 5u);
  // On 6 the current entry is the first equal one, as a search finds it.
  EXPECT_EQ(DataFileCurrentRecord(kT), 1u);
  EXPECT_EQ(Entries(kT), (std::vector<uint32_t>{0, 1, 2, 4, 3}));
  // Unique on the current key: 0, even when key 1 repeats.
  ASSERT_EQ(DataFileSetKey(kT, 2), 0);
  EXPECT_EQ(Add(kT, "ABsix"), 0);
  EXPECT_EQ(DataFileCurrentRecord(kT), 5u);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Check(kT), "ok 6");
}

TEST_F(NavigationTest, ARecordBeginningWithTheDeletionMarkIsRefused) {
  const std::string data = Get("t.FD");
  ErrorClear();
  EXPECT_EQ(Add(kT,
                "\x1b"
                "Xbad"),
            BADINPUTDATA);
  EXPECT_EQ(RecordedCode(), BADINPUTDATA);
  ASSERT_EQ(Find(kT, "AD"), 0);
  SetImage(kT,
           "\x1b"
           "Dfour");
  EXPECT_EQ(DataFileRewrite(kT), BADINPUTDATA);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.FD"), data);
  EXPECT_EQ(Check(kT), "ok 4");
}

TEST_F(DataFileTest, FilesWithALineNumberFieldDoNotReportRepeatedKeys) {
  ASSERT_EQ(DataFileOpen(kLines, kRW), 2);
  EXPECT_EQ(Add(kLines, "D001 1abcd"), 0);
  EXPECT_EQ(Add(kLines, "D001 1efgh"), 0);
  EXPECT_EQ(DataFileCurrentRecord(kLines), 1u);  // the new record's entry
  EXPECT_EQ(Add(kLines, "D001 0ijkl"), 0);
  EXPECT_EQ(Entries(kLines), (std::vector<uint32_t>{2, 0, 1}));
}

TEST_F(DataFileTest, IndexGrowsPastBlocksOf64WithoutLosingEntries) {
  // Exclusive: the index is saved at growth and close only (a sharing
  // writer saves it after every change).
  ASSERT_EQ(DataFileOpen(kT, kRW | kModeExclusive), 2);
  std::mt19937 rng(7);
  std::vector<std::string> codes;
  for (int i = 0; i < 300; ++i) {
    std::string code = {char('A' + rng() % 26), char('A' + rng() % 26)};
    codes.push_back(code);
    ASSERT_LE(Add(kT, code + "n" + std::to_string(i)), kPosRepeated);
    if (i == 63) {
      EXPECT_EQ(Get("t.DIR"), "");  // 64 entries fit the first block
    }
    if (i == 64) {
      // The 65th addition saved the index of 64 records before growing.
      std::string dir = Get("t.DIR");
      ASSERT_EQ(dir.size(), 8u + 4 * 64 * 2);
      EXPECT_EQ(dir.substr(0, 8), Le({0, 64}));
    }
  }
  EXPECT_EQ(DataFileCount(kT), 300u);
  std::vector<std::string> walked = Walk(kT);
  ASSERT_EQ(walked.size(), 300u);
  std::vector<std::string> sorted = codes;
  std::stable_sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i].substr(0, 2), sorted[i]);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Check(kT), "ok 300");
  // Deleting 100 grows the free list past its first block too.
  ASSERT_EQ(DataFileOpen(kT, kRW), 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(DataFileDelete(kT, 0), 0) << i;
  EXPECT_EQ(DataFileCount(kT), 200u);
  EXPECT_EQ(DataFileFreeCount(kT), 100u);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Check(kT), "ok 200");
}

// ---- Rewrites and deletions -----------------------------------------------------

TEST_F(NavigationTest, RewriteMovesChangedKeysAndTheCurrentEntryFollows) {
  ASSERT_EQ(Find(kT, "AB", 0, 1), 0);
  SetImage(kT, "AZone");  // key 1 changes, key 2 does not
  EXPECT_EQ(DataFileRewrite(kT), 0);
  EXPECT_EQ(DataFileCurrentRecord(kT), 0u);
  EXPECT_EQ(Image(kT, kImageRead), "ABone   ");  // image 2 is left as it was
  EXPECT_EQ(DataFileMove(kT, kMovePrevious), 0);
  EXPECT_EQ(Image(kT), "ADfour  ");
  EXPECT_EQ(Entries(kT), (std::vector<uint32_t>{1, 2, 3, 0}));
  // A name change moves the key 2 entry only.
  ASSERT_EQ(Find(kT, "two", 0, 2), 0);
  SetImage(kT, "ACaaa");
  EXPECT_EQ(DataFileRewrite(kT), 0);
  EXPECT_EQ(Entries(kT), (std::vector<uint32_t>{1, 3, 0, 2}));
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.FD"), "AZone   ACaaa   ACthree ADfour  ");
  EXPECT_EQ(Check(kT), "ok 4");
}

TEST_F(NavigationTest, DeleteWithRepositioningAndReuseOfNumbers) {
  ASSERT_EQ(Find(kT, "AC", 0, 1), 0);  // record 1 ("ACtwo")
  EXPECT_EQ(DataFileDelete(kT, kFindSoft), 0);
  // The old value found again: the other AC.
  EXPECT_EQ(Image(kT), "ACthree ");
  EXPECT_EQ(Image(kT, kImageRead), "ACthree ");
  EXPECT_EQ(DataFileDelete(kT, kFindSoft), 1);  // no AC left: on AD
  EXPECT_EQ(Image(kT), "ADfour  ");
  EXPECT_EQ(DataFileCount(kT), 2u);
  EXPECT_EQ(DataFileFreeCount(kT), 2u);
  // Numbers come back last freed first.
  EXPECT_EQ(Add(kT, "AAx"), 0);
  EXPECT_EQ(DataFileCurrentRecord(kT), 2u);
  EXPECT_EQ(Add(kT, "AEy"), 0);
  EXPECT_EQ(DataFileCurrentRecord(kT), 1u);
  EXPECT_EQ(Add(kT, "AFz"), 0);
  EXPECT_EQ(DataFileCurrentRecord(kT), 4u);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Get("t.FD"), "ABone   AEy     AAx     ADfour  AFz     ");
  EXPECT_EQ(Check(kT), "ok 5");
}

TEST_F(NavigationTest, LookupLeavesTheCurrentKeyAndItsPosition) {
  ASSERT_EQ(Find(kT, "AD", 0, 1), 0);
  SetImage(kT, "keep");
  EXPECT_EQ(DataFileLookup(kT, 2, S("one"), 0), 0);  // no image: nothing read
  EXPECT_EQ(Image(kT), "keep    ");
  EXPECT_EQ(DataFileCtrlOf(kT)->current_key, 1);
  EXPECT_EQ(DataFileCurrentRecord(kT), 3u);
  EXPECT_EQ(DataFileLookup(kT, 2, S("thr"), kImageRead), 0);
  EXPECT_EQ(Image(kT, kImageRead), "ACthree ");
  EXPECT_EQ(Image(kT), "keep    ");
  EXPECT_EQ(DataFileLookup(kT, 2, S("p"), kImageWork), 1);  // no 0x02: not read
  EXPECT_EQ(Image(kT), "keep    ");
  EXPECT_EQ(DataFileLookup(kT, 2, S("p"), kImageBoth), 1);  // 3 holds 0x02
  EXPECT_EQ(Image(kT), "ACthree ");
  // On the current key the position is the search's.
  EXPECT_EQ(DataFileLookup(kT, 1, S("AB"), 0), 0);
  EXPECT_EQ(DataFileCurrentRecord(kT), 0u);
  EXPECT_EQ(DataFileLookup(kT, 5, S("AB"), 0), DATAOUTBOUND);
}

TEST_F(NavigationTest, SavedStateComesBack) {
  ASSERT_EQ(Find(kT, "AC", 0, 1), 0);
  DataFileState st;
  ASSERT_EQ(DataFileStateSave(kT, &st), 0);
  ASSERT_EQ(Find(kT, "four", 0, 2), 0);
  DataFileMove(kT, kMoveClear);
  ASSERT_EQ(DataFileStateRestore(&st), 0);
  EXPECT_EQ(st.images, nullptr);
  EXPECT_EQ(DataFileCtrlOf(kT)->current_key, 1);
  EXPECT_EQ(DataFileCtrlOf(kT)->last_status, 0);
  EXPECT_EQ(Image(kT, kImageBoth), "ACtwo   ACtwo   ");
  EXPECT_EQ(DataFileMove(kT, kMoveNext), 0);  // from the restored position
  EXPECT_EQ(Image(kT), "ACthree ");
  // A dropped state frees its copy.
  ASSERT_EQ(DataFileStateSave(kT, &st), 0);
  DataFileStateDrop(&st);
  EXPECT_EQ(st.images, nullptr);
}

// ---- Open modes, locks, flush -----------------------------------------------------

TEST_F(DataFileTest, ReopenWithTheSameModeKeepsTheCurrentRecord) {
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  ASSERT_EQ(Add(kT, "ABone"), 0);
  ASSERT_EQ(Add(kT, "ACtwo"), 0);
  ASSERT_EQ(Find(kT, "AC"), 0);
  EXPECT_EQ(DataFileOpen(kT, kRW), 0);
  EXPECT_EQ(Image(kT), "ACtwo   ");
  EXPECT_EQ(DataFileCurrentRecord(kT), 1u);
  // Another mode closes (writing the index) and opens on the first record.
  EXPECT_EQ(DataFileOpen(kT, kModeReadOnly), 0);
  EXPECT_EQ(Image(kT), "ABone   ");
  EXPECT_EQ(Get("t.DIR"), Le({0, 2, 0, 1, 0, 1}));
  // Read-only: writes fail and change nothing.
  ErrorClear();
  EXPECT_EQ(Add(kT, "ADx"), DISKWRITERROR);
  EXPECT_EQ(RecordedModule(), ModDataFile);
  EXPECT_EQ(DataFileCount(kT), 2u);
  EXPECT_EQ(DataFileOpen(kT, 0), 0);  // mode 0 closes
  EXPECT_EQ(DataFileMode(kT), 0);
  EXPECT_EQ(Check(kT), "ok 2");
}

TEST_F(DataFileTest, ReadOnlyOpenOfAMissingFileCreatesIt) {
  EXPECT_EQ(DataFileOpen(kT, kModeReadOnly), 2);
  EXPECT_TRUE(Exists("t.FD"));
  EXPECT_TRUE(Exists("t.DIR"));
}

TEST_F(DataFileTest, NoIndexModeAppendsAndWritesNoIndex) {
  ASSERT_EQ(DataFileOpen(kT, kRW | kModeNoIndex), 2);
  EXPECT_EQ(Add(kT, "ABone"), 0);
  EXPECT_EQ(Add(kT, "AAtwo"), 0);
  EXPECT_EQ(DataFileCount(kT), 0u);
  ASSERT_EQ(RecordRead(kT, 1, kImageBoth), 0);
  EXPECT_EQ(Image(kT, kImageRead), "AAtwo   ");
  EXPECT_EQ(RecordRead(kT, 2, kImageWork), DISKREADERROR);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_FALSE(Exists("t.DIR"));
  EXPECT_EQ(Get("t.FD"), "ABone   AAtwo   ");
}

TEST_F(DataFileTest, ExclusiveOpenTakesTheLockFile) {
  ASSERT_EQ(DataFileOpen(kT, kRW | kModeExclusive), 2);
  EXPECT_EQ(Get("t.lock"), " ");
  // Another exclusive mode of ours keeps our lock.
  EXPECT_EQ(DataFileOpen(kT, kModeExclusive), 2);
  EXPECT_EQ(Get("t.lock"), " ");
  // Dropping exclusivity releases it.
  EXPECT_EQ(DataFileOpen(kT, kRW), 2);
  EXPECT_FALSE(Exists("t.lock"));
  EXPECT_EQ(DataFileOpen(kT, kRW | kModeExclusive), 2);
  EXPECT_EQ(DataFileClose(kT), 0);
  EXPECT_FALSE(Exists("t.lock"));

  // Somebody else's lock (a live holder): 175, and a file that was open
  // stays as it was.
  FileLock other;
  ASSERT_EQ(FileLockTake(kT, &other), 0);
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  ErrorClear();
  EXPECT_EQ(DataFileOpen(kT, kRW | kModeExclusive), PermissionDenied);
  EXPECT_EQ(RecordedCode(), PermissionDenied);
  EXPECT_EQ(RecordedModule(), ModDataFile);
  EXPECT_EQ(Context(),
            "t.lock: locked by another process (when it no longer runs: tlx reorg t --unlock)");
  EXPECT_EQ(DataFileMode(kT), kRW);
  EXPECT_EQ(Get("t.lock"), " ");
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_TRUE(Exists("t.lock"));  // not ours to remove
  FileLockRelease(&other);
}

TEST_F(DataFileTest, TemporaryDataModeUsesFreshFilesWithoutLocks) {
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  ASSERT_EQ(Add(kT, "ABreal"), 0);
  ASSERT_EQ(DataFileClose(kT), 0);
  std::string tmp = host_ + "/tmp";
  Mkdir("tmp");
  SetEnv("TEMP", tmp.c_str());
  SysIntFlag(kSysUpStat, kUpTempData, true);
  EXPECT_EQ(DataFileOpen(kT, kRW | kModeExclusive), 2);  // not the real file
  EXPECT_FALSE(Exists("t.lock"));
  EXPECT_EQ(Add(kT, "ACtemp"), 0);
  EXPECT_EQ(DataFileFlush(kT, 0), 0);  // the same temporary files again
  EXPECT_EQ(DataFileCount(kT), 1u);
  EXPECT_EQ(Find(kT, "AC"), 0);
  EXPECT_EQ(DataFileClose(kT), 0);
  SysIntFlag(kSysUpStat, kUpTempData, false);
  EXPECT_EQ(Get("t.FD"), "ABreal  ");
  std::vector<std::string> left;
  FsListFiles(FsFromHost(tmp), "*", &left);
  EXPECT_TRUE(left.empty()) << left.size();  // removed at close
}

TEST_F(DataFileTest, FlushWritesTheIndexAndReadsItAgain) {
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  ASSERT_EQ(Add(kT, "ACone"), 0);
  ASSERT_EQ(Add(kT, "AEtwo"), 0);
  ASSERT_EQ(Find(kT, "AE"), 0);
  EXPECT_EQ(DataFileFlush(kT, 0), 0);
  EXPECT_EQ(Get("t.DIR"), Le({0, 2, 0, 1, 0, 1}));
  EXPECT_EQ(DataFileFlush(kT, 5), 5);  // a given status comes back
  // Another writer appends a record and rewrites the index behind our back.
  Put("t.FD", "ACone   AEtwo   ADnew   ");
  Put("t.DIR", Le({0, 3, 0, 2, 1, 2, 0, 1}));
  EXPECT_EQ(DataFileFlush(kT, 0), 0);
  EXPECT_EQ(DataFileCount(kT), 3u);
  EXPECT_EQ(DataFileCurrentRecord(kT), 1u);  // still on AE, now the third entry
  EXPECT_EQ(DataFileMove(kT, kMovePrevious), 0);
  EXPECT_EQ(Image(kT), "ADnew   ");
  // A key changed elsewhere: the keys this process remembers go with the
  // old index (AC becomes AF, now the last of key 1).
  Put("t.FD", "AFone   AEtwo   ADnew   ");
  Put("t.DIR", Le({0, 3, 2, 1, 0, 2, 0, 1}));
  EXPECT_EQ(DataFileFlush(kT, 0), 0);
  EXPECT_EQ(Find(kT, "AF"), 0);
  EXPECT_EQ(Find(kT, "AE"), 0);
  EXPECT_EQ(Find(kT, "AC"), 1);
}

// Another writer works on the data file while it is open here (a descriptor
// of its own, as another process has; its index is its own).
TEST_F(DataFileTest, RecordsWrittenElsewhereAreReadAsTheyAreAndNeverOverwritten) {
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  ASSERT_EQ(Add(kT, "ABone"), 0);
  ASSERT_EQ(Add(kT, "ACtwo"), 0);
  int other = ::open((host_ + "/t.FD").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::pwrite(other, "ADnew   ", 8, 16), 8);  // appended
  ASSERT_EQ(::pwrite(other, "ONE", 3, 2), 3);        // changed in place
  ::close(other);
  // A record positioned on is read as it is now.
  EXPECT_EQ(Find(kT, "AB"), 0);
  EXPECT_EQ(Image(kT), "ABONE   ");
  // The next addition goes after the appended record, not over it.
  EXPECT_EQ(Add(kT, "AEmine"), 0);
  EXPECT_EQ(Get("t.FD"), "ABONE   ACtwo   ADnew   AEmine  ");
  EXPECT_EQ(Walk(kT), (std::vector<std::string>{"ABONE   ", "ACtwo   ", "AEmine  "}));
  ASSERT_EQ(DataFileClose(kT), 0);
}

TEST_F(DataFileTest, ADataFileCutShortElsewhereGivesReadErrorsNotACrash) {
  ASSERT_EQ(DataFileOpen(kT, kRW), 2);
  ASSERT_EQ(Add(kT, "ABone"), 0);
  ASSERT_EQ(Add(kT, "ACtwo"), 0);
  ASSERT_EQ(DataFileFlush(kT, 0), 0);
  ASSERT_EQ(::truncate((host_ + "/t.FD").c_str(), 0), 0);
  EXPECT_EQ(DataFileMove(kT, kMoveFirst), DISKREADERROR);
  EXPECT_EQ(Find(kT, "AC"), DISKREADERROR);
  EXPECT_EQ(RecordRead(kT, 1, kImageWork), DISKREADERROR);
  ASSERT_EQ(DataFileClose(kT), 0);
}

// ---- Command words ---------------------------------------------------------------

TEST_F(NavigationTest, CommandWords) {
  const struct {
    const char* word;
    uint16_t code;
  } codes[] = {{"NEW", 3841}, {"top", 3876},  {"PRV", 3862}, {"Previous", 3862}, {"RLD", 0},
               {"NXT", 3858}, {"next", 3858}, {"BOT", 3872}, {"bottom", 3872},   {"FND", 64},
               {"SVE", 3840}, {"INS", 3328},  {"DEL", 1602}, {"LST", 66},        {"NLS", 255},
               {"BLS", 70},   {"TSL", 255},   {"FOO", 255},  {"", 255},          {"NX", 255}};
  for (const auto& c : codes) EXPECT_EQ(RecordCommandCode(S(c.word)), c.code) << c.word;

  EXPECT_EQ(DataFileCommand(kT, S("top")), 0);
  EXPECT_EQ(Image(kT), "ABone   ");
  EXPECT_EQ(DataFileCommand(kT, S("NEXT")), 0);
  EXPECT_EQ(Image(kT), "ACtwo   ");
  EXPECT_EQ(DataFileCommand(kT, S("BOT")), 0);
  EXPECT_EQ(DataFileCommand(kT, S("PRV")), 0);
  EXPECT_EQ(Image(kT), "ACthree ");
  SetImage(kT, "edited");
  EXPECT_EQ(DataFileCommand(kT, S("RLD")), 0);
  EXPECT_EQ(Image(kT), "ACthree ");
  EXPECT_EQ(DataFileCommand(kT, S("whatever")), kPosCleared);
  EXPECT_EQ(Image(kT), "        ");
  EXPECT_EQ(DataFileCommand(kT, S("FND")), 0);  // reads the current record again
  EXPECT_EQ(DataFileCommand(kT, S("DEL")), 0);
  EXPECT_EQ(DataFileCount(kT), 3u);
  EXPECT_EQ(Find(kT, "AC"), 0);
  EXPECT_EQ(Image(kT), "ACtwo   ");
  EXPECT_EQ(DataFileMove(kT, kMoveNext), 0);
  EXPECT_EQ(Image(kT), "ADfour  ");
}

TEST_F(DataFileTest, InvalidFilesGive168) {
  SysIntSet(kSysCurFil, 0);
  ErrorClear();
  EXPECT_EQ(DataFileOpen(7, kRW), DATAOUTBOUND);  // above the count: _CURFIL, which is 0
  EXPECT_EQ(Context(), "(File:0, Field:65535)");
  EXPECT_EQ(RecordedCode(), DATAOUTBOUND);
  EXPECT_EQ(DataFileMove(0, kMoveFirst), DATAOUTBOUND);
  EXPECT_EQ(DataFileAdd(0), DATAOUTBOUND);
  // A closed file: an empty index, writes refused.
  EXPECT_EQ(DataFileMove(kT, kMoveFirst), 2);
  EXPECT_EQ(DataFileAdd(kT), DISKWRITERROR);
}

}  // namespace
}  // namespace datatest
}  // namespace tl

namespace tl {
namespace datatest {
namespace {

// ---- Writes and reads that fail ----------------------------------------------------

// A file of 60 records is worked on (additions that cross the first index
// block, rewrites, deletions, the close) while the streams fail one transfer,
// or every write from one on. Afterwards, whatever failed: the file opens;
// every record whose operation was acknowledged is in the data file as it
// was acknowledged; and once a writer has opened it the index agrees with
// the data (a record cut short aside) and finds every such record.
class FaultTest : public RecordsFixture {
 protected:
  static std::string Code(int i) { return {char('A' + i / 26), char('A' + i % 26)}; }
  static std::string Rec(const std::string& code, const std::string& name) {
    std::string r = code + name;
    r.resize(8, ' ');
    return r;
  }

  void SetUp() override {
    RecordsFixture::SetUp();
    ASSERT_EQ(DataFileOpen(kT, kRW), 2);
    for (int i = 0; i < 60; ++i) {
      std::string r = Rec(Code(i * 2), "b" + std::to_string(i));
      ASSERT_EQ(Add(kT, r), 0);
      base_[Code(i * 2)] = r;
    }
    ASSERT_EQ(DataFileClose(kT), 0);
    data_ = Get("t.FD");
    index_ = Get("t.DIR");
  }

  // Runs the work; expected_ receives the records that must be there, and
  // unsure_ the codes whose content a failed rewrite may have mixed.
  void Work() {
    expected_ = base_;
    unsure_.clear();
    DataFileOpen(kT, mode_);
    for (int i = 0; i < 6; ++i) {  // new codes between the old ones
      std::string r = Rec(Code(i * 2 + 1), "n" + std::to_string(i));
      if (Add(kT, r) <= kPosRepeated) expected_[r.substr(0, 2)] = r;
    }
    for (int i = 10; i < 13; ++i) {
      std::string code = Code(i * 2);
      if (Find(kT, code, 0, 1) != 0) continue;
      std::string r = Rec(code, "rw" + std::to_string(i));
      SetImage(kT, r);
      if (DataFileRewrite(kT) == 0)
        expected_[code] = r;
      else
        unsure_.insert(code);
    }
    for (int i = 20; i < 23; ++i) {
      std::string code = Code(i * 2);
      if (Find(kT, code, 0, 1) != 0) continue;
      if (DataFileDelete(kT, 0) == 0) expected_.erase(code);
      // An unacknowledged deletion may or may not have happened.
      else
        unsure_.insert(code), expected_.erase(code);
    }
    DataFileClose(kT);
  }

  void Verify(const std::string& what) {
    SCOPED_TRACE(what);
    // Whatever failed, a writer opens the file (no half-written index) and
    // mends what the failed changes left: records not yet listed, a
    // rewritten record not yet moved in its keys.
    ErrorClear();
    ASSERT_LE(DataFileOpen(kT, kRW), kPosEnd) << Context();
    ASSERT_EQ(DataFileClose(kT), 0);
    std::string data = Get("t.FD");
    std::map<std::string, std::string> live;
    for (size_t at = 0; at + 8 <= data.size(); at += 8)
      if (data[at] != '\x1b') live[data.substr(at, 2)] = data.substr(at, 8);
    for (const auto& [code, rec] : expected_) {
      ASSERT_TRUE(live.count(code)) << code << " lost";
      if (!unsure_.count(code)) {
        EXPECT_EQ(live[code], rec) << code;
      }
    }
    // Sound, but for the bytes of a record whose write was cut short (the
    // next addition takes their place).
    std::string check = Check(kT);
    if (data.size() % 8)
      EXPECT_EQ(check, "data file: " + std::to_string(data.size() % 8) + " bytes after record " +
                           std::to_string(data.size() / 8) + " are a partial record\n");
    else
      EXPECT_EQ(check, "ok " + std::to_string(live.size()));
    // The index leads to every record.
    ASSERT_EQ(DataFileOpen(kT, kModeReadOnly), 0);
    for (const auto& [code, rec] : expected_) {
      EXPECT_EQ(Find(kT, code, 0, 1), 0) << code;
      if (!unsure_.count(code)) {
        EXPECT_EQ(Image(kT), rec);
      }
    }
    EXPECT_EQ(DataFileCount(kT), live.size());
    ASSERT_EQ(DataFileClose(kT), 0);
  }

  void Sweep(StreamFault fault, bool writes) {
    // A clean run counts the transfers.
    Put("t.FD", data_);
    Put("t.DIR", index_);
    StreamFaultSet(StreamFault::kNone, 0);
    Work();
    uint32_t total = writes ? StreamFaultWrites() : StreamFaultReads();
    ASSERT_GT(total, 10u);
    Verify("clean");
    for (uint32_t n = 1; n <= total; ++n) {
      Put("t.FD", data_);
      Put("t.DIR", index_);
      StreamFaultSet(fault, n);
      Work();
      bool fired = StreamFaultFired();
      StreamFaultSet(StreamFault::kNone, 0);
      ErrorClear();
      EXPECT_TRUE(fired) << n;
      Verify("transfer " + std::to_string(n));
      if (HasFatalFailure()) return;
    }
  }

  std::map<std::string, std::string> base_, expected_;
  std::set<std::string> unsure_;
  std::string data_, index_;
  // Exclusive: the index is saved at growth and close; a sharing writer
  // saves it after every change (each save a new file and a rename).
  uint8_t mode_ = kRW | kModeExclusive;
};

TEST_F(FaultTest, FailedWrite) { Sweep(StreamFault::kWriteFail, true); }
TEST_F(FaultTest, ShortWrite) { Sweep(StreamFault::kWriteShort, true); }
TEST_F(FaultTest, FullDisk) { Sweep(StreamFault::kDiskFull, true); }
TEST_F(FaultTest, FullDiskWhileSharing) {
  mode_ = kRW;
  Sweep(StreamFault::kDiskFull, true);
}
TEST_F(FaultTest, FailedRead) { Sweep(StreamFault::kReadFail, false); }
TEST_F(FaultTest, ShortRead) { Sweep(StreamFault::kReadShort, false); }

}  // namespace
}  // namespace datatest
}  // namespace tl
