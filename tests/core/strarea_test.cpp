// String area and memory block table.
#include "core/strarea.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tl {
namespace {

// Exercises the string area, a stack of strings addressed by marks, and the table of owned memory
// blocks beneath it. The fixture builds fresh global state for each test, and the usual path is to
// take a mark, allocate above it, then keep a result or release back to the mark. Tests that need
// another size must finish the old state before calling Start again, because a second MemInit is
// refused. The plain MemBlocks tests build their own small tables, since they count free entries
// exactly.
class StrAreaTest : public ::testing::Test {
 protected:
  // The area also gets one slot per KB, so kb limits the number of strings as well as the bytes. A
  // fatal assertion here leaves only this helper; a test body that calls it carries on.
  void Start(uint16_t kb) {
    MemSetSizes(kb, 64);
    ASSERT_EQ(MemInit(), 0);
  }
  void SetUp() override { Start(512); }
  void TearDown() override { MemFinish(true); }
};

TEST_F(StrAreaTest, AllocationRoundsTopToFourAndReleaseRestoresIt) {
  // Advances are measured from this base, so the case table holds plain rounded lengths: 5 bytes
  // take 8 and 9 take 12.
  const uint32_t base = StrAreaState().used;
  struct Case {
    uint16_t n;
    uint32_t advance;
  } cases[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}};
  for (const Case& c : cases) {
    uint16_t m = StrMark();
    DynString s = StrAlloc(c.n, 'x');
    ASSERT_FALSE(StrIsError(s));
    EXPECT_EQ(s.length, c.n);
    EXPECT_EQ(StrAreaState().used - base, c.advance) << "length " << c.n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.data) % 4, 0u);
    EXPECT_EQ(StrMark(), m + 1) << "a zero-length string still takes a slot";
    EXPECT_EQ(StrRelease(m), m);
    EXPECT_EQ(StrAreaState().used, base);
  }
}

TEST_F(StrAreaTest, KeepCopiesResultDownToJustAboveTheMark) {
  uint16_t m = StrMark();
  // The 13 bytes of a take 16, so b starts 16 bytes above it. Keeping b's 21 bytes at a's address
  // overlaps b's first 5, and afterwards neither a nor b may be read.
  DynString a = StrCopy(StrFromZ("temporary one"));
  DynString b = StrConcat(a, StrFromZ(" and two"));
  DynString kept = StrKeep(m, b);
  EXPECT_EQ(StrView(kept), "temporary one and two");
  EXPECT_EQ(StrMark(), m + 1);
  EXPECT_EQ(kept.data, a.data) << "kept copy starts where the first temporary was";

  // Keeping constant text (below the mark) copies it too.
  uint16_t m2 = StrMark();
  DynString c = StrKeep(m2, StrFromZ("const"));
  EXPECT_EQ(StrMark(), m2 + 1);
  EXPECT_EQ(StrView(c), "const");
}

TEST_F(StrAreaTest, KeepManyKeepsEveryResultInOrder) {
  uint16_t m = StrMark();
  // Ten fillers lie between the mark and the results, so the kept strings have to move down past
  // 1,000 bytes.
  for (int i = 0; i < 10; ++i) StrAlloc(100, 'z');
  DynString x = StrCopy(StrFromZ("first result"));
  DynString y = StrCopy(StrFromZ("second, a longer result"));
  DynString z = StrFromZ("third (constant)");
  // The descriptors are passed by address because each is rewritten to point at its copy. The
  // constant is copied as well, which gives three slots above m.
  ASSERT_EQ(StrKeepMany(m, {&x, &y, &z}), 0);
  EXPECT_EQ(StrMark(), m + 3);
  EXPECT_EQ(StrView(x), "first result");
  EXPECT_EQ(StrView(y), "second, a longer result");
  EXPECT_EQ(StrView(z), "third (constant)");
  DynString bad = StrError(OUTOFMEMORY);
  // One error string in the list makes the whole call return that string's code.
  EXPECT_EQ(StrKeepMany(StrMark(), {&x, &bad}), OUTOFMEMORY);
}

TEST_F(StrAreaTest, ErrorStringsPassThrough) {
  DynString e = StrError(TypeMismatch);
  EXPECT_EQ(StrCheck(e), TypeMismatch);
  // A null pointer with length 0 is neither a good string nor a coded error, so it gets its own
  // result. Empty text with a real pointer checks as 0.
  EXPECT_EQ(StrCheck(DynString{nullptr, 0}), 0xFFFF);
  EXPECT_EQ(StrCheck(StrFromZ("")), 0);
  EXPECT_EQ(StrConcat(e, StrFromZ("a")).length, TypeMismatch);
  EXPECT_EQ(StrConcat(StrFromZ("a"), e).length, TypeMismatch);
  EXPECT_EQ(StrCopy(e).length, TypeMismatch);
  EXPECT_EQ(StrKeep(StrMark(), e).length, TypeMismatch);
  EXPECT_STREQ(StrToZ(e), "");
  EXPECT_EQ(StrFromZ(nullptr).length, BADINPUTDATA);
  EXPECT_TRUE(StrIsError(StrFromZ(nullptr)));
}

TEST_F(StrAreaTest, StackOfSlotsFillsAtTheLastSlot) {
  // 512 slots with entry 0 the area start: the 511th string fits, the 512th does not.
  for (int i = 1; i <= 511; ++i) ASSERT_FALSE(StrIsError(StrAlloc(1))) << i;
  // 511 strings of 4 bytes use only 2,044 bytes, so it is the slots that run out here and not the
  // space.
  EXPECT_EQ(StrSlotsLeft(1), OUTOFMEMORY);
  DynString s = StrAlloc(1);
  EXPECT_TRUE(StrIsError(s));
  EXPECT_EQ(s.length, OUTOFMEMORY);
  StrRelease(0);
  EXPECT_EQ(StrSlotsLeft(511), 0);
  EXPECT_FALSE(StrIsError(StrAlloc(1)));
}

TEST_F(StrAreaTest, MarksNeverReachedAndAMissingAreaChangeNothing) {
  DynString a = StrAlloc(8);
  // Only slot 1 is in use, so a release to 40 leaves the index alone and returns the mark still in
  // force.
  EXPECT_EQ(StrRelease(40), 1) << "an entry never written is no mark";
  EXPECT_EQ(StrRelease(0xFFFF), 1);
  EXPECT_EQ(StrNewest().data, a.data);
  MemFinish(true);
  EXPECT_EQ(StrMark(), 0);
  EXPECT_EQ(StrRelease(3), 0);
  EXPECT_EQ(StrAlloc(4).length, OUTOFMEMORY);
  EXPECT_EQ(StrSlotsLeft(1), OUTOFMEMORY);
  // Builds the area again so that TearDown finds the state SetUp left.
  Start(512);
}

TEST_F(StrAreaTest, FullAreaRefusesAndStaysConsistent) {
  MemFinish(true);
  Start(1);  // 1 KB area, 1 slot: only entry 0
  EXPECT_TRUE(StrIsError(StrAlloc(4)));
  MemFinish(true);
  Start(4);  // 4 KB, 4 slots
  EXPECT_FALSE(StrIsError(StrAlloc(2000)));
  // After 2,000 bytes a further 2,100 would need 4,100, which is more than the 4,096 of the area.
  DynString big = StrAlloc(2100);
  EXPECT_EQ(big.length, OUTOFMEMORY);
  EXPECT_LT(StrAreaState().used, StrAreaState().size) << "top stays inside the area";
  StrRelease(0);
  EXPECT_EQ(StrAreaState().used, 0u);
  // Four bytes at the end are held back, so an empty area offers 4,092.
  EXPECT_EQ(StrFreeSpace(), 4096u - 4);
  EXPECT_EQ(StrFreeView().length, 4096 - 4);
}

TEST_F(StrAreaTest, ConcatLongerThan65535IsRefused) {
  DynString a = StrAlloc(40000, 'a');
  DynString b = StrAlloc(30000, 'b');
  // 70,000 bytes would fit in the area but not in the 16-bit length. The later join of 40,000 and
  // 25,535 lands exactly on the limit.
  DynString r = StrConcat(a, b);
  EXPECT_TRUE(StrIsError(r));
  EXPECT_EQ(r.length, STRINGTOOLONG);
  DynString ok = StrConcat(a, StrMake(b.data, 25535));
  EXPECT_EQ(ok.length, 65535);
  EXPECT_STREQ(StrToZ(ok), "") << "no room for a terminator after 65,535 bytes";
}

TEST_F(StrAreaTest, ToZAndFromZ) {
  const char* z = StrToZ(StrFromZ(""));
  EXPECT_STREQ(z, "");
  EXPECT_EQ(StrMark(), 1) << "the empty text is a real NUL in the area";
  EXPECT_STREQ(StrToZ(StrMake("abcdef", 3)), "abc");
}

TEST_F(StrAreaTest, FormatIsBoundedAndRecords146) {
  ErrorRecord(2, 0, 0, 0);
  DynString s = StrFormat(20, "%s-%d", "item", 42);
  EXPECT_EQ(StrView(s), "item-42");
  uint16_t m = StrMark();
  DynString t = StrFormat(5, "%s", "too long");
  EXPECT_EQ(t.length, STRINGTOOLONG);
  EXPECT_TRUE(StrIsError(t));
  EXPECT_EQ(StrMark(), m) << "nothing left behind";
  // The upper half of the record is the module number and the lower half the error code.
  EXPECT_EQ(ErrorRecorded(), (16u << 16) | STRINGTOOLONG);
  // The limit counts characters without a terminator, so five fit in five.
  EXPECT_EQ(StrView(StrFormat(5, "%s", "exact")), "exact");
}

TEST_F(StrAreaTest, CopyOverlappingMovesDown) {
  uint16_t m = StrMark();
  // Three bytes take 4, so the 23-byte source sits only 4 above its destination and 19 bytes
  // overlap.
  StrAlloc(3, 'x');
  DynString src = StrCopy(StrFromZ("overlapping source text"));
  DynString kept = StrKeep(m, src);  // destination overlaps the source
  EXPECT_EQ(StrView(kept), "overlapping source text");
}

TEST(MemBlocks, OwnerTagsGuardsAndHandles) {
  MemSetSizes(16, 4);
  // The area and its slot stack take two of the four entries, leaving two for the test.
  ASSERT_EQ(MemInit(), 0);
  EXPECT_EQ(MemInit(), 124);
  EXPECT_EQ(MemInUse(), 2) << "the area and its stack";
  uint16_t h = MemAllocHandle(7, 10, 'q');
  ASSERT_NE(h, 0xFFFF);
  MemBlockEntry e{};
  ASSERT_EQ(MemEntry(h, &e), 0);
  EXPECT_EQ(e.owner, 7);
  EXPECT_EQ(e.size, 10u);
  EXPECT_EQ(e.block[9], 'q');
  EXPECT_EQ(MemEntry(4, &e), BADINPUTDATA);

  void* z = MemAlloc(8, 16);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(MemAllocHandle(1, 1, 0), 0xFFFF) << "table of 4 entries is full";

  EXPECT_EQ(MemFree(9, z), INTERNALERROR) << "wrong owner";
  EXPECT_EQ(MemFree(8, reinterpret_cast<char*>(z) + 1), MEMORYALLOCERR);

  // 10 + 6 ends exactly at the block's 16 bytes; starting at 11 would end at 17.
  EXPECT_EQ(MemWriteAt(z, 10, StrMake("123456", 6)), 0);
  EXPECT_EQ(MemWriteAt(z, 11, StrMake("123456", 6)), DATAOUTBOUND);
  EXPECT_EQ(MemWriteAt(z, 0xFFFFFFF0u, StrMake("1", 1)), DATAOUTBOUND);

  // Overrun the block by one byte: the guard catches it and the block stays.
  static_cast<char*>(z)[16] = 'X';
  uint16_t bad = 0;
  EXPECT_EQ(MemCheckGuards(&bad), MemoryOverflow);
  EXPECT_EQ(MemFree(8, z), MemoryOverflow);
  // The guard byte is zero, so putting it back makes the block freeable again.
  static_cast<char*>(z)[16] = 0;
  EXPECT_EQ(MemFree(8, z), 0);

  EXPECT_EQ(MemFree(7, e.block), 0);
  void* r = MemAlloc(8, 4);
  std::memcpy(r, "abcd", 4);
  // Resizing allocates a new block, copies the old 4 bytes and then frees the old one, so r is
  // stale from here on.
  void* r2 = MemResize(8, r, 4, 64);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(std::memcmp(r2, "abcd", 4), 0);
  EXPECT_EQ(MemFree(8, r), MEMORYALLOCERR) << "the old block was freed";

  void* filler = MemAlloc(5, 1);
  ASSERT_NE(filler, nullptr);
  // Even a shrink from 64 to 8 fails, because old and new block must exist side by side.
  EXPECT_EQ(MemResize(8, r2, 4, 8), nullptr) << "resize needs a free entry; none left";
  EXPECT_EQ(MemFree(8, r2), 0) << "a failed resize keeps the old block";
  EXPECT_EQ(MemFinish(false), 5) << "blocks in use: nothing freed, highest owner";
  EXPECT_EQ(MemInUse(), 3);
  EXPECT_EQ(MemFinish(true), 5);
  EXPECT_EQ(MemInUse(), 0);
}

TEST(MemBlocks, HeapFailureLeavesEntryFree) {
  MemSetSizes(16, 8);
  ASSERT_EQ(MemInit(), 0);
  MemFailNextAllocs(1);
  EXPECT_EQ(MemAlloc(3, 10), nullptr);
  // The entry claimed for the failed allocation must be given back, or each failure would use up
  // the table.
  EXPECT_EQ(MemInUse(), 2);
  EXPECT_NE(MemAlloc(3, 10), nullptr);
  MemFinish(true);
}

}  // namespace
}  // namespace tl
