// Record tables, system integers and numbers, hooks.
#include "core/tables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/strarea.h"

namespace tl {
namespace {

// Exercises the record tables, the system integers and numbers stored in two of them, and the
// separate hook slots. TableSet writes a fixed-size element by index and grows the table's single
// block to reach it, while TableGet hands out pointers into that block, which growth makes stale.
// The table directory is itself a memory block, so MemInit has to come before TablesInit and
// TablesDone before MemFinish. Hooks live outside the directory and survive TablesDone, so the
// hook test clears its own.
class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemSetSizes(512, 0xFFFF);
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(TablesInit(), 0);
    // Taken after TablesInit so that the directory is counted. Tests compare against it to see
    // whether a table's block was really returned.
    base_blocks_ = MemInUse();
  }
  void TearDown() override {
    TablesDone();
    MemFinish(true);
  }
  uint16_t base_blocks_ = 0;
};

// Three 32-bit fields leave no padding, so whole elements can be compared with memcmp.
struct Rec {
  uint32_t a;
  uint32_t b;
  uint32_t c;
};

Rec MakeRec(uint32_t v) { return Rec{v, v + 1, v + 2}; }

// An empty range counts as zero. For any other length p must be readable, so a missing element
// cannot be passed in.
bool IsZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST_F(TablesTest, SetGrowsTableAndZeroFillsNewElements) {
  const uint16_t slot = kTableFields;
  Rec r5 = MakeRec(50);
  // Setting index 5 in an unused slot creates six elements, of which 0 to 4 must read as zeros.
  void* p5 = TableSet(slot, 5, &r5, sizeof(Rec));
  ASSERT_NE(p5, nullptr);
  EXPECT_EQ(TableInfo(slot, kTableCount), 6);
  EXPECT_EQ(TableInfo(slot, kTableElementSize), sizeof(Rec));
  EXPECT_EQ(TableGet(slot, 5), p5);
  EXPECT_EQ(std::memcmp(p5, &r5, sizeof r5), 0);
  for (uint16_t i = 0; i < 5; ++i) EXPECT_TRUE(IsZero(TableGet(slot, i), sizeof(Rec))) << i;
  EXPECT_EQ(TableGet(slot, 6), nullptr);
  EXPECT_EQ(MemInUse(), base_blocks_ + 1) << "one owner-15 block per table";

  // Growing again keeps the old elements and zero-fills the new ones.
  Rec r1 = MakeRec(10);
  ASSERT_NE(TableSet(slot, 1, &r1, sizeof(Rec)), nullptr);
  Rec r9 = MakeRec(90);
  // Growing from 6 to 10 elements moves the table to a new block, so p5 must not be used after
  // this and elements are fetched again by index.
  ASSERT_NE(TableSet(slot, 9, &r9, sizeof(Rec)), nullptr);
  EXPECT_EQ(TableInfo(slot, kTableCount), 10);
  EXPECT_EQ(std::memcmp(TableGet(slot, 1), &r1, sizeof r1), 0);
  EXPECT_EQ(std::memcmp(TableGet(slot, 5), &r5, sizeof r5), 0);
  EXPECT_EQ(std::memcmp(TableGet(slot, 9), &r9, sizeof r9), 0);
  for (uint16_t i : {6, 7, 8}) EXPECT_TRUE(IsZero(TableGet(slot, i), sizeof(Rec))) << i;

  // Null data makes the element without writing it.
  void* p12 = TableSet(slot, 12, nullptr, sizeof(Rec));
  ASSERT_NE(p12, nullptr);
  EXPECT_TRUE(IsZero(p12, sizeof(Rec)));
  // Intact guards show that none of the growing or zero-filling wrote past a block's end.
  EXPECT_EQ(MemCheckGuards(), 0);
}

TEST_F(TablesTest, SetCopiesFromInsideTheSameTableWhileGrowing) {
  const uint16_t slot = kTableKeySegments;
  Rec r = MakeRec(7);
  ASSERT_NE(TableSet(slot, 0, &r, sizeof r), nullptr);
  // The source lies in the block that growing replaces.
  void* p = TableSet(slot, 40, TableGet(slot, 0), sizeof r);
  // The element has to be copied before the old block is freed, or the new element 40 would be
  // filled from released memory.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, &r, sizeof r), 0);
  // Overlapping copy inside the table without growth.
  ASSERT_NE(TableSet(slot, 39, TableGet(slot, 40), sizeof r), nullptr);
  EXPECT_EQ(std::memcmp(TableGet(slot, 39), &r, sizeof r), 0);
}

TEST_F(TablesTest, BadArgumentsWriteNothingAndReturnNull) {
  const uint16_t slot = kTableKeys;
  uint64_t v = 0x1122334455667788u;
  // The first set fixes the slot's element size at 8 and its count at 3, which the refused calls
  // below must leave alone.
  ASSERT_NE(TableSet(slot, 2, &v, 8), nullptr);
  uint32_t small = 5;
  EXPECT_EQ(TableSet(slot, 1, &small, 4), nullptr) << "wrong element size";
  EXPECT_EQ(TableSet(slot, 10, &small, 4), nullptr) << "wrong size does not grow either";
  EXPECT_EQ(TableInfo(slot, kTableCount), 3);
  EXPECT_TRUE(IsZero(TableGet(slot, 1), 8));
  EXPECT_EQ(TableSet(kTableSlots, 0, &v, 8), nullptr) << "slot beyond the directory";
  EXPECT_EQ(TableSet(9, 0, &v, 0), nullptr) << "element size 0";
  // Index 65,535 would need 65,536 elements, one more than a 16-bit count can hold.
  EXPECT_EQ(TableSet(9, 0xFFFF, &v, 8), nullptr) << "count would pass 65,535";
  EXPECT_EQ(TableInfo(9, kTableCount), 0);
  EXPECT_EQ(TableGet(kTableSlots, 0), nullptr);
  EXPECT_EQ(TableInfo(slot, 7), 0) << "unknown mode";
}

TEST_F(TablesTest, DeleteMovesLaterElementsDownAndFreesEmptyTable) {
  const uint16_t slot = kTableDocuments;
  for (uint16_t i = 0; i < 4; ++i) {
    Rec r = MakeRec(i * 10);
    ASSERT_NE(TableSet(slot, i, &r, sizeof r), nullptr);
  }
  // Removing index 1 from 0, 10, 20, 30 leaves 0, 20, 30, so indexes held for later elements shift
  // down by one.
  ASSERT_EQ(TableDelete(slot, 1), 0);
  EXPECT_EQ(TableInfo(slot, kTableCount), 3);
  const uint32_t expect[] = {0, 20, 30};
  for (uint16_t i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<Rec*>(TableGet(slot, i))->a, expect[i]) << i;
  EXPECT_EQ(TableGet(slot, 3), nullptr);
  ASSERT_EQ(TableDelete(slot, 2), 0) << "deleting the last element";
  EXPECT_EQ(static_cast<Rec*>(TableGet(slot, 1))->a, 20u);

  // Growing after a shrink shows zeros, never the deleted elements' bytes.
  ASSERT_NE(TableSet(slot, 3, nullptr, sizeof(Rec)), nullptr);
  // Index 2 held the record starting with 30 before its deletion, so bytes left over from it would
  // show up here.
  EXPECT_TRUE(IsZero(TableGet(slot, 2), sizeof(Rec)));
  ASSERT_EQ(TableDelete(slot, 3), 0);
  ASSERT_EQ(TableDelete(slot, 2), 0);

  ASSERT_EQ(TableDelete(slot, 0), 0);
  // The previous delete moved the last element to index 0, so the same index is deleted again.
  ASSERT_EQ(TableDelete(slot, 0), 0) << "the only element";
  EXPECT_EQ(TableGet(slot, 0), nullptr);
  EXPECT_EQ(TableInfo(slot, kTableCount), 0);
  // Freeing the table also forgets its element size, which is what lets the slot be reused for
  // 2-byte elements.
  EXPECT_EQ(TableInfo(slot, kTableElementSize), 0);
  EXPECT_EQ(MemInUse(), base_blocks_) << "the table's block went back";

  // A freed slot takes a new element size.
  uint16_t w = 3;
  EXPECT_NE(TableSet(slot, 0, &w, sizeof w), nullptr);
  EXPECT_EQ(TableInfo(slot, kTableElementSize), 2);
}

TEST_F(TablesTest, DeleteFailuresAre176) {
  EXPECT_EQ(TableDelete(kTableScreens, 0), StructMemError) << "no table";
  Rec r = MakeRec(1);
  ASSERT_NE(TableSet(kTableScreens, 1, &r, sizeof r), nullptr);
  EXPECT_EQ(TableDelete(kTableScreens, 2), StructMemError) << "no such element";
  EXPECT_EQ(TableDelete(kTableSlots, 0), StructMemError) << "no such slot";
  EXPECT_EQ(TableInfo(kTableScreens, kTableCount), 2);
  // With the directory gone, a delete gives the same code as for a missing table or element.
  TablesDone();
  EXPECT_EQ(TableDelete(kTableScreens, 0), StructMemError) << "no directory";
}

TEST_F(TablesTest, FreeAndDoneReturnEveryBlock) {
  uint16_t before = MemInUse();
  for (uint16_t s : {kTableFiles, kTableArrays, kTableSysNums, uint16_t(23)}) {
    int64_t v = s;
    // The slot number also serves as the index, so each table gets a different length but still
    // takes just one block.
    ASSERT_NE(TableSet(s, s, &v, sizeof v), nullptr) << s;
  }
  EXPECT_EQ(MemInUse(), before + 4);
  TableFree(kTableArrays);
  TableFree(kTableArrays);  // twice is harmless
  EXPECT_EQ(TableGet(kTableArrays, 0), nullptr);
  EXPECT_EQ(MemInUse(), before + 3);
  TablesDone();
  // The count before included the directory, so losing it and the remaining tables ends one below.
  EXPECT_EQ(MemInUse(), before - 1) << "the directory went too";
  EXPECT_EQ(TableGet(kTableFiles, 0), nullptr);
  TablesDone();  // twice is harmless
}

TEST_F(TablesTest, HeapFailureLeavesTableAsItWas) {
  Rec r = MakeRec(3);
  ASSERT_NE(TableSet(kTableScreenWindows, 0, &r, sizeof r), nullptr);
  MemFailNextAllocs(1);
  // Growth has to get the new block before it touches the old one; that is why count and contents
  // survive the failure.
  EXPECT_EQ(TableSet(kTableScreenWindows, 4, &r, sizeof r), nullptr);
  EXPECT_EQ(TableInfo(kTableScreenWindows, kTableCount), 1);
  EXPECT_EQ(std::memcmp(TableGet(kTableScreenWindows, 0), &r, sizeof r), 0);

  // System integers: a set that cannot grow the table reports the old value.
  ASSERT_EQ(SysIntSet(kSysTrace, 9), 9);
  MemFailNextAllocs(1);
  // The setter returns the value in force afterwards, so a caller sees the failure as a result
  // that differs from what was asked for.
  EXPECT_EQ(SysIntSet(kSysUser01, 5), 0) << "element did not exist";
  EXPECT_EQ(SysInt(kSysUser01), 0);
  EXPECT_EQ(SysInt(kSysTrace), 9);
  MemFailNextAllocs(1);
  EXPECT_EQ(SysIntFlag(kSysUser01, 4, true), 0);
  MemFailNextAllocs(1);
  EXPECT_EQ(SysNumSet(3, 77), 0);
  EXPECT_EQ(SysNum(3), 0);

  // A shrink that cannot get its smaller block still deletes.
  for (uint16_t i = 1; i < 3; ++i) {
    Rec x = MakeRec(i);
    ASSERT_NE(TableSet(kTableScreenWindows, i, &x, sizeof x), nullptr);
  }
  MemFailNextAllocs(1);
  // Without a smaller block the elements are moved down inside the old one, and the third
  // element's bytes remain behind the new end.
  ASSERT_EQ(TableDelete(kTableScreenWindows, 0), 0);
  EXPECT_EQ(TableInfo(kTableScreenWindows, kTableCount), 2);
  EXPECT_EQ(static_cast<Rec*>(TableGet(kTableScreenWindows, 0))->a, 1u);
  ASSERT_NE(TableSet(kTableScreenWindows, 2, nullptr, sizeof r), nullptr);
  // Growing back to three elements has to clear that leftover tail, which held 2, 3, 4.
  EXPECT_TRUE(IsZero(TableGet(kTableScreenWindows, 2), sizeof r)) << "stale tail came back";
  EXPECT_EQ(MemCheckGuards(), 0);
}

TEST_F(TablesTest, InitFailureIs176AndRecorded) {
  TablesDone();
  ErrorRecord(2, 0, 0, 0);
  MemFailNextAllocs(1);
  EXPECT_EQ(TablesInit(), StructMemError);
  // The record packs the module number into the upper 16 bits and the code into the lower 16.
  EXPECT_EQ(ErrorRecorded(), (uint32_t(ModStructFuncs) << 16) | StructMemError);
  ErrorRecord(2, 0, 0, 0);
  EXPECT_EQ(SysIntSet(kSysPrecis, 2), 0) << "no directory: nothing is set";
  EXPECT_EQ(TablesInit(), 0);
  EXPECT_EQ(TablesInit(), 0) << "a second init keeps the directory";
  // The directory kept by the repeated init still accepts values.
  EXPECT_EQ(SysIntSet(kSysPrecis, 2), 2);
}

TEST_F(TablesTest, BlockTableTornDownUnderTheDirectoryReadsAsNone) {
  ASSERT_EQ(SysIntSet(kSysPrecis, 2), 2);
  MemFinish(true);  // wrong order: the directory's block is gone
  // Reads must notice that the directory's block no longer exists and must not follow the old
  // reference.
  EXPECT_EQ(SysInt(kSysPrecis), 0);
  EXPECT_EQ(TableGet(kTableSysInts, 0), nullptr);
  ASSERT_EQ(MemInit(), 0);
  // A new block table does not bring the old directory back. Values read as 0 and cannot be set
  // until TablesInit runs again.
  EXPECT_EQ(SysInt(kSysPrecis), 0);
  EXPECT_EQ(SysIntSet(kSysPrecis, 4), 0);
  ASSERT_EQ(TablesInit(), 0);
  EXPECT_EQ(SysIntSet(kSysPrecis, 4), 4);
}

TEST_F(TablesTest, SystemIntegersReadZeroUntilSetAndKeepSignedValues) {
  EXPECT_EQ(SysInt(kSysAuxStat), 0);
  EXPECT_EQ(SysInt(60000), 0);
  EXPECT_EQ(SysIntSet(kSysPrecis, 2), 2);
  // Storing one integer creates all those below it, each reading as 0.
  EXPECT_EQ(TableInfo(kTableSysInts, kTableCount), kSysPrecis + 1);
  EXPECT_EQ(TableInfo(kTableSysInts, kTableElementSize), 2);
  EXPECT_EQ(SysInt(kSysTrace), 0) << "below a set one, never set";
  // The lowest 16-bit value must come back with its sign, so no negative number can serve as an
  // error mark.
  EXPECT_EQ(SysIntSet(kSysInHnd, -32768), -32768);
  EXPECT_EQ(SysInt(kSysInHnd), -32768);
  EXPECT_EQ(SysInt(kSysPrecis), 2);
  EXPECT_EQ(SysIntSet(0xFFFF, 1), 0) << "no room for element 65,535";

  EXPECT_EQ(SysNum(5), 0);
  EXPECT_EQ(SysNumSet(5, INT64_MIN), INT64_MIN);
  EXPECT_EQ(SysNum(5), INT64_MIN);
  EXPECT_EQ(TableInfo(kTableSysNums, kTableElementSize), 8);
}

TEST_F(TablesTest, SystemIntegerFlags) {
  struct Case {
    uint16_t start;
    uint16_t mask;
    bool on;
    uint16_t after;
    int result;
  } cases[] = {
      {0, 64, true, 64, 1},          {64, 64, false, 0, 0},
      {0x8001, 0x8000, false, 1, 0}, {0, 0x8000, true, 0x8000, 1},
      {3, 6, false, 1, 0},           {1, 6, true, 7, 1},
      {0xFFFF, 0, false, 0xFFFF, 0}, {0x00F0, 0x0F0F, true, 0x0FFF, 1},
  };
  // On ORs the mask in and off clears it, and the result tells whether the masked bits are set
  // afterwards. For example 3 with mask 6 off is 011 without 110, which leaves 1 and returns 0. An
  // empty mask changes nothing and tests as 0.
  for (const Case& c : cases) {
    SysIntSet(kSysAuxStat, int16_t(c.start));
    EXPECT_EQ(SysIntFlag(kSysAuxStat, c.mask, c.on), c.result) << c.start << "/" << c.mask;
    // The stored value is signed, so 0x8001 is held as -32767; the cast back lets the bit patterns
    // be compared.
    EXPECT_EQ(uint16_t(SysInt(kSysAuxStat)), c.after) << c.start << "/" << c.mask;
    EXPECT_EQ(SysIntTest(kSysAuxStat, c.mask), c.result);
  }
  EXPECT_EQ(SysIntTest(kSysUser01, 0xFFFF), 0) << "never set";
}

TEST_F(TablesTest, SystemIntegersIgnoreASlotOfAnotherSize) {
  int64_t wide = 99;
  ASSERT_NE(TableSet(kTableSysInts, 0, &wide, sizeof wide), nullptr);
  // The slot holds 8-byte elements, so the 2-byte accessor has to check the size and not read part
  // of the 99.
  EXPECT_EQ(SysInt(0), 0);
  EXPECT_EQ(SysIntSet(0, 5), 0);
}

// Two functions with different results let a call prove which slot it came from.
intptr_t Twice(intptr_t x) { return 2 * x; }
intptr_t Thrice(intptr_t x) { return 3 * x; }

TEST_F(TablesTest, HooksStoreTwentyFiveSlots) {
  EXPECT_EQ(HookSetFn(&Twice, 0), 0);
  EXPECT_EQ(HookSetFn(&Thrice, 24), 24);
  EXPECT_EQ(HookSetFn(&Twice, 25), 255);
  // 255 is the failure result and also lies outside the slots 0 to 24, so passing it back in is
  // refused as well.
  EXPECT_EQ(HookSet(nullptr, 255), 255);
  EXPECT_EQ(HookGet(25), nullptr);
  EXPECT_EQ(HookGet(0xFFFF), nullptr);
  EXPECT_EQ(HookGet(13), nullptr);
  // The type named here must match the stored function's, because calling through another function
  // type is undefined.
  auto* h0 = HookGetAs<intptr_t(intptr_t)>(0);
  auto* h24 = HookGetAs<intptr_t(intptr_t)>(24);
  ASSERT_NE(h0, nullptr);
  ASSERT_NE(h24, nullptr);
  EXPECT_EQ(h0(21), 42);
  EXPECT_EQ(h24(5), 15);
  TablesDone();
  EXPECT_EQ(HookGet(24), reinterpret_cast<Hook>(&Thrice)) << "hooks are not tables";
  // Setting null empties a slot. It is needed here because hooks outlast the tables and would
  // otherwise stay for later tests.
  EXPECT_EQ(HookSet(nullptr, 0), 0);
  EXPECT_EQ(HookSet(nullptr, 24), 24);
  EXPECT_EQ(HookGet(0), nullptr);
}

}  // namespace
}  // namespace tl
