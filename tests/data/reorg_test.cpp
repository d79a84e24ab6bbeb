// Reorganisation: deleted records dropped, keys rebuilt in the order
// additions would give them, records the index lost kept, the progress
// callback, failures that leave the old files as they were, and a real child
// process killed at every stage, after which the old or the new file set is
// whole (once leftovers are settled) and nothing saved is lost.
#include "data/reorg.h"

#include <string>
#include <vector>

#include "child_process.h"
#include "data/fileset.h"
#include "data/lock.h"
#include "records_fixture.h"

namespace tl {
namespace datatest {
namespace {

class ReorgTest : public RecordsFixture {
 protected:
  // Twelve records of t, three of them deleted (numbers 2, 5 and 7); the file
  // is closed. Codes repeat so that equal keys are in play.
  void MakeFile() {
    ASSERT_EQ(DataFileOpen(kT, kRW), kPosEnd);
    const char* recs[] = {"BBbert", "AAanna", "CCcarl", "AAalf",  "DDdora", "BBbea",
                          "EEemil", "AAamos", "FFfred", "CCcora", "GGgus",  "AAava"};
    for (const char* r : recs) ASSERT_LT(Add(kT, r), kFirstError) << r;
    for (const char* gone : {"CCcarl", "BBbea", "AAamos"}) {
      ASSERT_EQ(Find(kT, std::string(gone).substr(2), 0, 2), 0) << gone;
      ASSERT_EQ(DataFileDelete(kT, 0), 0) << gone;
    }
    ASSERT_EQ(DataFileClose(kT), 0);
  }
  // The records in the order of key, read from a fresh read-only open.
  std::vector<std::string> Records(uint16_t key) {
    std::vector<std::string> out;
    if (DataFileOpen(kT, kModeReadOnly) >= kFirstError) return {"<open failed>"};
    DataFileSetKey(kT, key);
    out = Walk(kT);
    DataFileClose(kT);
    return out;
  }
  const std::vector<std::string> kByCode = {"AAanna  ", "AAalf   ", "AAava   ",
                                            "BBbert  ", "CCcora  ", "DDdora  ",
                                            "EEemil  ", "FFfred  ", "GGgus   "};
};

struct Seen {
  std::vector<std::string> keys;
  std::vector<uint32_t> numbers;
  uint32_t records = 0;
};

TEST_F(ReorgTest, DropsDeletedRecordsAndRebuildsEveryKey) {
  MakeFile();
  const std::vector<std::string> by_name = Records(2);
  ASSERT_EQ(Check(kT), "ok 9");
  ASSERT_EQ(Get("t.FD").size(), 12u * 8);
  Seen seen;
  ErrorClear();
  ASSERT_EQ(FileReorganise(
                kT,
                [](void* c, DynString key, uint32_t record, uint32_t records) {
                  auto* s = static_cast<Seen*>(c);
                  s->keys.push_back(std::string(StrView(key)));
                  s->numbers.push_back(record);
                  s->records = records;
                },
                &seen),
            0);
  EXPECT_EQ(Get("t.FD").size(), 9u * 8);  // the live records side by side
  EXPECT_EQ(Check(kT), "ok 9");
  EXPECT_EQ(Records(1), kByCode);
  EXPECT_EQ(Records(2), by_name);
  // Every record of the old file was reported, deleted ones too, in order.
  ASSERT_EQ(seen.numbers.size(), 12u);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(seen.numbers[i], i);
  EXPECT_EQ(seen.records, 12u);
  EXPECT_EQ(seen.keys[0], "BB");
  EXPECT_EQ(seen.keys[2][0], char(kDeletedMark));
  EXPECT_EQ(seen.keys[11], "AA");
  // Nothing left behind, the file closed, no free numbers any more.
  for (const char* f : {"t.TMP", "t.DIR.TMP", "t.lock"}) EXPECT_FALSE(Exists(f)) << f;
  EXPECT_EQ(DataFileMode(kT), 0);
  ASSERT_EQ(DataFileOpen(kT, kRW), 0);
  EXPECT_EQ(DataFileFreeCount(kT), 0u);
  EXPECT_EQ(DataFileCount(kT), 9u);
}

TEST_F(ReorgTest, EqualKeysFollowRecordOrderAsAdditionsWould) {
  // A deleted number reused by a later addition: the index lists the equal
  // keys in the order they were added, the data file in record order.
  ASSERT_EQ(DataFileOpen(kT, kRW), kPosEnd);
  ASSERT_EQ(Add(kT, "AAfirst"), 0);              // record 0
  ASSERT_EQ(Add(kT, "AAsecond"), kPosRepeated);  // record 1
  ASSERT_EQ(Find(kT, "first", 0, 2), 0);
  ASSERT_EQ(DataFileDelete(kT, 0), 0);
  ASSERT_EQ(Add(kT, "AAthird"), 0);  // takes record 0 again (key 2 is current)
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Records(1), (std::vector<std::string>{"AAsecond", "AAthird "}));
  ASSERT_EQ(FileReorganise(kT, nullptr, nullptr), 0);
  // Adding the records of the data file one by one, in record order, gives
  // third (record 0) before second (record 1).
  EXPECT_EQ(Records(1), (std::vector<std::string>{"AAthird ", "AAsecond"}));
  EXPECT_EQ(Check(kT), "ok 2");
}

TEST_F(ReorgTest, KeepsRecordsTheIndexLostAndDropsATornLastRecord) {
  ASSERT_EQ(DataFileOpen(kT, kRW), kPosEnd);
  ASSERT_EQ(Add(kT, "BBbert"), 0);
  ASSERT_EQ(Add(kT, "AAanna"), 0);
  ASSERT_EQ(DataFileClose(kT), 0);
  // A record written whose index entry never reached the disk, then half of
  // another one.
  Put("t.FD", Get("t.FD") + "CCcarl  " + "DDd");
  EXPECT_NE(Check(kT), "ok 3");
  ASSERT_EQ(FileReorganise(kT, nullptr, nullptr), 0);
  EXPECT_EQ(Check(kT), "ok 3");
  EXPECT_EQ(Records(1), (std::vector<std::string>{"AAanna  ", "BBbert  ", "CCcarl  "}));
}

TEST_F(ReorgTest, AFileOpenHereIsClosedFirstAndEmptyFilesWork) {
  MakeFile();
  ASSERT_EQ(DataFileOpen(kT, kRW | kModeExclusive), 0);  // our own lock
  ASSERT_EQ(FileReorganise(kT, nullptr, nullptr), 0);
  EXPECT_EQ(DataFileMode(kT), 0);
  EXPECT_FALSE(Exists("t.lock"));
  EXPECT_EQ(Check(kT), "ok 9");
  // A file that was never made, and one with lines (key on N_LINE).
  ASSERT_EQ(FileReorganise(kLines, nullptr, nullptr), 0);
  EXPECT_EQ(Get("lines.FD"), "");
  EXPECT_EQ(Check(kLines), "ok 0");
  SysIntSet(kSysCurFil, 0);  // no current file to stand for
  EXPECT_EQ(FileReorganise(0, nullptr, nullptr), DATAOUTBOUND);
}

TEST_F(ReorgTest, AFailureLeavesTheOldFilesAsTheyWere) {
  struct Case {
    StreamFault fault;
    const char* where;
    Status code;
  };
  const Case cases[] = {
      {StreamFault::kReadShort, "t.FD", FileIO},            // the old data
      {StreamFault::kDiskFull, "t.TMP", DISKWRITERROR},     // the new data
      {StreamFault::kWriteShort, "t.TMP", DISKWRITERROR},   // the new data
      {StreamFault::kWriteFail, "DIR.TMP", DISKWRITERROR},  // the new index
  };
  MakeFile();
  const std::string fd = Get("t.FD"), dir = Get("t.DIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ErrorClear();
    StreamFaultSet(c.fault, 1, c.where);
    EXPECT_EQ(FileReorganise(kT, nullptr, nullptr), c.code);
    EXPECT_TRUE(StreamFaultFired());
    StreamFaultSet(StreamFault::kNone, 0);
    EXPECT_EQ(RecordedCode(), c.code);
    EXPECT_EQ(Get("t.FD"), fd);
    EXPECT_EQ(Get("t.DIR"), dir);
    for (const char* f : {"t.TMP", "t.DIR.TMP", "t.lock"}) EXPECT_FALSE(Exists(f)) << f;
  }
  ASSERT_EQ(FileReorganise(kT, nullptr, nullptr), 0);
  EXPECT_EQ(Check(kT), "ok 9");
}

// ---- Killed half way ------------------------------------------------------------

int g_kill_stage = 0;  // stage at which the child stops, 0: at a record
ChildLink* g_link = nullptr;

void StopHere() {
  g_link->Send('!');
  for (;;) ::pause();  // the parent kills us here
}

TEST_F(ReorgTest, AChildKilledAtAnyStageLosesNothing) {
  const int points[] = {0,
                        kReorgStageLocked,
                        kReorgStageDataWritten,
                        kReorgStageIndexWritten,
                        kReorgStageDataRenamed,
                        kReorgStageIndexRenamed};
  for (int point : points) {
    SCOPED_TRACE("killed at stage " + std::to_string(point));
    for (const char* f : {"t.FD", "t.DIR", "t.lock"}) std::remove((host_ + "/" + f).c_str());
    MakeFile();
    const std::string old_fd = Get("t.FD"), old_dir = Get("t.DIR");
    ChildLink link;
    ASSERT_TRUE(link.Open());
    g_kill_stage = point;
    g_link = &link;
    pid_t child = SpawnChild(&link, [&]() -> int {
      ReorganiseSetStageHook([](int stage) {
        if (stage == g_kill_stage) StopHere();
      });
      FileReorganise(
          kT,
          [](void*, DynString, uint32_t record, uint32_t) {
            if (g_kill_stage == 0 && record == 6) StopHere();
          },
          nullptr);
      return 1;  // not killed: the stage was never reached
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(link.Wait(), '!');
    EXPECT_EQ(KillChild(child), 128 + SIGKILL);

    // What the kill left on disk.
    EXPECT_TRUE(Exists("t.lock"));  // as any killed exclusive holder leaves it
    if (point < kReorgStageDataRenamed) {
      EXPECT_EQ(Get("t.FD"), old_fd);  // the old set, untouched
      EXPECT_EQ(Get("t.DIR"), old_dir);
    } else if (point == kReorgStageDataRenamed) {
      EXPECT_TRUE(Exists("t.DIR.TMP"));  // committed, index not yet in place
      EXPECT_FALSE(Exists("t.TMP"));
    } else {
      EXPECT_EQ(Check(kT), "ok 9");  // the new set, whole
      EXPECT_EQ(Get("t.FD").size(), 9u * 8);
    }
    const bool leftovers = point != kReorgStageLocked && point != kReorgStageIndexRenamed;
    EXPECT_EQ(ReorganiseLeftovers(kT), leftovers);

    // The killed holder's lock keeps no one out: the next taker breaks it.
    // Opening the file, through a file set or on its own, settles the
    // leftovers first: the old or the new set is whole, with every live
    // record.
    if (point % 2) {
      ASSERT_LT(FileSetOpen(S("t;1")), kFirstError);
    } else {
      ASSERT_LT(DataFileOpen(kT, kRW), kFirstError);
    }
    EXPECT_FALSE(ReorganiseLeftovers(kT));
    EXPECT_EQ(Walk(kT), kByCode);
    if (point % 2) {
      ASSERT_EQ(FileSetOpen(S("RESTORE")), 0);
    } else {
      ASSERT_EQ(DataFileClose(kT), 0);
    }
    EXPECT_EQ(Check(kT), "ok 9");
    const size_t size = Get("t.FD").size();
    EXPECT_TRUE(size == old_fd.size() || size == 9u * 8) << size;

    // And the reorganisation itself goes through.
    ASSERT_EQ(FileReorganise(kT, nullptr, nullptr), 0);
    EXPECT_EQ(Check(kT), "ok 9");
    EXPECT_EQ(Get("t.FD").size(), 9u * 8);
    EXPECT_EQ(Records(1), kByCode);
  }
}

TEST_F(ReorgTest, RecoveryUndoesAnUndoKilledHalfWay) {
  // The new data file and index written, then an undo killed after removing
  // the index: the data file alone still reads as uncommitted.
  MakeFile();
  const std::string fd = Get("t.FD"), dir = Get("t.DIR");
  Put("t.TMP", "AAanna  ");
  EXPECT_TRUE(ReorganiseLeftovers(kT));
  EXPECT_EQ(ReorganiseRecoverIfNeeded(kT), 0);
  EXPECT_FALSE(Exists("t.TMP"));
  EXPECT_EQ(Get("t.FD"), fd);
  EXPECT_EQ(Get("t.DIR"), dir);
  EXPECT_FALSE(Exists("t.lock"));
  // A file open in this process is left alone.
  ASSERT_EQ(DataFileOpen(kT, kRW), 0);
  Put("t.TMP", "x");
  EXPECT_EQ(ReorganiseRecoverIfNeeded(kT), 0);
  EXPECT_TRUE(Exists("t.TMP"));
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(ReorganiseRecover(kT), 0);
  EXPECT_FALSE(Exists("t.TMP"));
}

}  // namespace
}  // namespace datatest
}  // namespace tl
