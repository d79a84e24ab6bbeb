// Lock files between real processes: a lock taken by one process refuses the
// other's exclusive open, lock and reorganisation; of many processes racing
// for one lock exactly one gets it; a refused taker never removes the
// holder's lock; temporary-data mode uses none.
#include "data/lock.h"

#include <string>
#include <vector>

#include "child_process.h"
#include "data/reorg.h"
#include "records_fixture.h"

namespace tl {
namespace datatest {
namespace {

class LockTest : public RecordsFixture {};

TEST_F(LockTest, ALockRefusesEveryOtherHolderInAnotherProcess) {
  ChildLink link;
  ASSERT_TRUE(link.Open());
  pid_t child = SpawnChild(&link, [&]() -> int {
    if (link.Wait() != '1') return 99;
    int fails = 0;
    ErrorClear();
    if (DataFileOpen(kT, kRW | kModeExclusive) != PermissionDenied) fails |= 1;
    FileLock mine;
    ErrorClear();
    if (FileLockTake(kT, &mine) != PermissionDenied || mine.held) fails |= 2;
    if (Context() !=
        "t.lock: locked by another process (when it no longer runs: tlx reorg t --unlock)")
      fails |= 4;
    if (FileLockTry(kT, &mine)) fails |= 8;
    FileLockRelease(&mine);  // holds nothing: must leave the other's lock alone
    if (FileReorganise(kT, nullptr, nullptr) != PermissionDenied) fails |= 16;
    link.Send('2');
    if (link.Wait() != '3') return 98;
    // Released: now it is ours.
    if (FileLockTake(kT, &mine) != 0 || !mine.held) fails |= 32;
    FileLockRelease(&mine);
    return fails;
  });
  ASSERT_GT(child, 0);
  FileLock lock;
  ASSERT_EQ(FileLockTake(kT, &lock), 0);
  EXPECT_TRUE(lock.held);
  EXPECT_EQ(Get("t.lock"), " ");
  link.Send('1');
  ASSERT_EQ(link.Wait(), '2');
  EXPECT_EQ(Get("t.lock"), " ");  // the refused process left our lock alone
  EXPECT_FALSE(Exists("t.FD"));   // and its reorganisation did nothing
  FileLockRelease(&lock);
  EXPECT_FALSE(Exists("t.lock"));
  link.Send('3');
  EXPECT_EQ(ChildExit(child), 0);
  EXPECT_FALSE(Exists("t.lock"));
}

TEST_F(LockTest, OfManyProcessesRacingExactlyOneTakesTheLock) {
  // Every child blocks on one pipe; closing its write end wakes them all.
  // Each tells its result on another, then waits until every child has
  // tried: a winner that ended early would leave a lock whose holder is
  // gone, which a late taker rightly breaks.
  int go[2], told[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(told), 0);
  ASSERT_EQ(::pipe(done), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < 6; ++i) {
    kids.push_back(SpawnChild(nullptr, [&]() -> int {
      ::close(go[1]);
      ::close(done[1]);
      char c;
      (void)!::read(go[0], &c, 1);
      FileLock lock;
      const bool won = FileLockTry(kT, &lock);
      c = won ? 'W' : 'L';
      (void)!::write(told[1], &c, 1);
      (void)!::read(done[0], &c, 1);
      return 0;
    }));
  }
  ::close(go[0]);
  ::close(go[1]);
  ::close(done[0]);
  int winners = 0;
  for (size_t i = 0; i < kids.size(); ++i) {
    char c = 0;
    ASSERT_EQ(::read(told[0], &c, 1), 1);
    winners += c == 'W';
  }
  ::close(done[1]);
  for (pid_t k : kids) EXPECT_EQ(ChildExit(k), 0);
  ::close(told[0]);
  ::close(told[1]);
  EXPECT_EQ(winners, 1);
  EXPECT_TRUE(FileLockExists(kT));  // its holder ended without releasing it
  EXPECT_EQ(FileLockBreak(kT), 0);
  EXPECT_FALSE(FileLockExists(kT));
}

TEST_F(LockTest, TheLockOfAKilledHolderIsBrokenByTheNextTaker) {
  // A holder killed while it had the file exclusively leaves its lock file,
  // but the system dropped its advisory lock with it.
  ChildLink link;
  ASSERT_TRUE(link.Open());
  pid_t child = SpawnChild(&link, [&]() -> int {
    if (DataFileOpen(kT, kRW | kModeExclusive) != kPosEnd) return 1;
    link.Send('1');
    ::pause();
    return 0;
  });
  ASSERT_EQ(link.Wait(), '1');
  EXPECT_EQ(KillChild(child), 128 + SIGKILL);
  EXPECT_TRUE(FileLockExists(kT));
  EXPECT_EQ(DataFileOpen(kT, kRW | kModeExclusive), kPosEnd);
  // The log file is named after the application prefix, which this fixture
  // may leave unset.
  std::string log = Get("TLlog.txt") + Get("log.txt");
  EXPECT_NE(log.find("t.lock: lock file of a process that no longer runs removed"),
            std::string::npos)
      << log;
  EXPECT_EQ(DataFileClose(kT), 0);
  EXPECT_FALSE(FileLockExists(kT));
}

TEST_F(LockTest, ALockFileWithoutAHolderIsBrokenAndABreakAlwaysRemovesIt) {
  // Made by hand (or by a program that keeps no advisory lock): taken over.
  Put("t.lock", " ");
  FileLock lock;
  EXPECT_EQ(FileLockTake(kT, &lock), 0);
  EXPECT_TRUE(lock.held);
  // The administrator's break removes even a held one, and is idempotent.
  EXPECT_EQ(FileLockBreak(kT), 0);
  EXPECT_EQ(FileLockBreak(kT), 0);
  EXPECT_FALSE(FileLockExists(kT));
  FileLockRelease(&lock);
  EXPECT_EQ(DataFileOpen(kT, kRW | kModeExclusive), kPosEnd);
  EXPECT_EQ(DataFileClose(kT), 0);
  EXPECT_FALSE(FileLockExists(kT));
}

TEST_F(LockTest, TemporaryDataModeUsesNoLockFile) {
  SysIntFlag(kSysUpStat, kUpTempData, true);
  FileLock lock;
  EXPECT_EQ(FileLockTake(kT, &lock), 0);
  EXPECT_FALSE(lock.held);
  EXPECT_FALSE(Exists("t.lock"));
  FileLockRelease(&lock);
  SysIntFlag(kSysUpStat, kUpTempData, false);
}

TEST_F(LockTest, InvalidFiles) {
  FileLock lock;
  EXPECT_EQ(FileLockTake(9, &lock), DATAOUTBOUND);
  EXPECT_FALSE(FileLockTry(0, &lock));
  EXPECT_FALSE(FileLockExists(9));
  EXPECT_EQ(FileLockBreak(9), DATAOUTBOUND);
}

}  // namespace
}  // namespace datatest
}  // namespace tl
