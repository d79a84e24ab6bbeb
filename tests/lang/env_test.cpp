// Tests of the environment store: the exact block layout after changes, the
// limits (items and bytes) with the store left byte for byte unchanged, the
// stack operations and the first-in, first-out queue sections.
#include "lang/env.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tl {
namespace {

// A plain model of the store: the block it must serialise to.
struct EnvModel {
  std::array<std::vector<std::string>, kEnvSections> sec;

  std::vector<uint8_t> Block() const {
    std::vector<uint8_t> b(kEnvBytes, 0);
    uint32_t item = 0, text = kEnvTextOffset;
    for (uint16_t s = 0; s < kEnvSections; ++s) {
      uint16_t n = uint16_t(sec[s].size());
      std::memcpy(&b[kEnvCountsOffset + s * 2], &n, 2);
      for (const std::string& t : sec[s]) {
        uint16_t len = uint16_t(t.size());
        std::memcpy(&b[kEnvLengthsOffset + item * 2], &len, 2);
        std::memcpy(&b[text], t.data(), t.size());
        ++item;
        text += len;
      }
    }
    return b;
  }
};

DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }
std::string V(DynString s) { return std::string(StrView(s)); }

std::vector<uint8_t> Snapshot() { return std::vector<uint8_t>(EnvBlock(), EnvBlock() + kEnvBytes); }

class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(EnvInit(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(EnvCheck(), 0);
    EnvDone();
    MemFinish(true);
  }
  // Applies the same EnvSet to the store and the model.
  void Set(uint16_t s, uint16_t i, const std::string& t) {
    ASSERT_EQ(EnvSet(s, i, S(t)), 0) << s << "." << i;
    if (model.sec[s].size() <= i) model.sec[s].resize(i + 1);
    model.sec[s][i] = t;
  }
  void ExpectModel() {
    ASSERT_EQ(EnvCheck(), 0);
    EXPECT_TRUE(Snapshot() == model.Block());
    for (uint16_t s = 0; s < kEnvSections; ++s) {
      ASSERT_EQ(EnvCount(s), model.sec[s].size()) << "section " << s;
      for (uint16_t i = 0; i < model.sec[s].size(); ++i)
        EXPECT_EQ(V(EnvGet(s, i)), model.sec[s][i]) << s << "." << i;
    }
  }
  EnvModel model;
};

TEST_F(EnvTest, InitTwiceAndOwner) {
  EXPECT_EQ(EnvInit(), UndefWarning);
  MemBlockEntry e{};
  bool found = false;
  for (uint16_t h = 0; MemEntry(h, &e) == 0; ++h)
    if (e.block == EnvBlock()) {
      found = true;
      EXPECT_EQ(e.owner, kOwnerEnv);
      EXPECT_EQ(e.size, kEnvBytes);
    }
  EXPECT_TRUE(found);
}

// Changing an item of a low section moves the slots and texts of every later
// section; the block must match the model byte for byte after each step.
TEST_F(EnvTest, SetMovesLaterSections) {
  Set(0, 0, "locale");
  Set(0, 1, "cmd line");
  Set(6, 2, "record image");
  Set(12, 0, "A,B,C");
  Set(13, 1, "value");
  Set(38, 0, "queue");
  ExpectModel();
  struct Step {
    uint16_t s, i;
    const char* text;
  } steps[] = {
      {0, 0, "a much longer locale text than before"},  // grows: everything after moves up
      {0, 0, ""},                                       // shrinks to nothing
      {6, 0, "first"},                                  // existing item of a middle section
      {6, 4, "past the end"},                           // creates items 3 and 4 in section 6
      {1, 0, "new section"},                            // new section before all others
      {38, 0, "q2"},                                    // the very last item
      {13, 1, "value"},                                 // same length: nothing moves
  };
  for (const Step& st : steps) {
    Set(st.s, st.i, st.text);
    ExpectModel();
  }
}

TEST_F(EnvTest, SetCreatesEmptyItemsUpToIndex) {
  Set(4, 1, "x");
  ASSERT_EQ(EnvSet(5, 5, S("five")), 0);
  EXPECT_EQ(EnvCount(5), 6);
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(EnvGet(5, i).length, 0) << i;
  EXPECT_EQ(V(EnvGet(5, 5)), "five");
  EXPECT_EQ(V(EnvGet(4, 1)), "x");
  EXPECT_EQ(EnvGet(5, 6).length, 0);   // beyond the count
  EXPECT_EQ(EnvGet(40, 0).length, 0);  // not a section
}

TEST_F(EnvTest, FullByItemsLeavesStoreUnchanged) {
  Set(13, 0, "z");
  ASSERT_EQ(EnvSet(3, 2000, S("")), 0);
  // 2,001 in section 3 + 1 in section 13; 45 more fit (2,047 in all).
  ASSERT_EQ(EnvSet(20, 44, S("last")), 0);
  EXPECT_EQ(EnvTotalItems(), 2047);
  std::vector<uint8_t> before = Snapshot();
  struct Case {
    uint16_t s, i;
  } cases[] = {{20, 45}, {0, 0}, {38, 0}, {3, 2001}, {0, 2048}, {39, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(EnvSet(c.s, c.i, S("x")), STROUTBOUND) << c.s << "." << c.i;
    EXPECT_TRUE(Snapshot() == before) << c.s << "." << c.i;
  }
  EXPECT_EQ(EnvPush(31, S("x")), STROUTBOUND);
  // Replacing an existing item still works when the item count is at its limit.
  EXPECT_EQ(EnvSet(13, 0, S("replaced")), 0);
  EXPECT_EQ(V(EnvGet(13, 0)), "replaced");
}

TEST_F(EnvTest, FullByBytesLeavesStoreUnchanged) {
  std::string big(60000, 'b');
  Set(2, 0, big);
  Set(30, 0, "tail");
  // 60,004 used: 1,356 more bytes fit (at most 61,360 in all).
  Set(1, 0, std::string(1356, 'c'));
  EXPECT_EQ(EnvUsedBytes(), kEnvTextCapacity - 1);
  std::vector<uint8_t> before = Snapshot();
  EXPECT_EQ(EnvSet(1, 0, S(std::string(1357, 'c'))), STROUTBOUND);
  EXPECT_EQ(EnvSet(0, 0, S("x")), STROUTBOUND);
  EXPECT_EQ(EnvPush(30, S("y")), STROUTBOUND);
  EXPECT_TRUE(Snapshot() == before);
  // An empty item still fits; shrinking frees room for others.
  Set(0, 0, "");
  Set(1, 0, "short");
  Set(5, 0, std::string(1000, 'd'));
  ExpectModel();
}

TEST_F(EnvTest, ErrorTextGivesItsCode) {
  Set(0, 0, "keep");
  std::vector<uint8_t> before = Snapshot();
  EXPECT_EQ(EnvSet(0, 0, StrError(FileNotFound)), FileNotFound);
  EXPECT_EQ(EnvSet(0, 0, DynString{nullptr, 0}), BADINPUTDATA);
  EXPECT_TRUE(Snapshot() == before);
}

// A text handed in as a view of another item must survive the move of the
// store's texts that the change itself causes.
TEST_F(EnvTest, SetFromAViewIntoTheStore) {
  Set(0, 0, "ab");
  Set(5, 0, "source text");
  Set(5, 1, "after");
  ASSERT_EQ(EnvSet(0, 0, EnvGet(5, 0)), 0);
  model.sec[0][0] = "source text";
  ExpectModel();
  DynString self = EnvGet(5, 0);
  ASSERT_EQ(EnvSet(5, 0, StrMake(self.data + 7, 4)), 0);  // a part of the item itself
  model.sec[5][0] = "text";
  ExpectModel();
  ASSERT_EQ(EnvSet(5, 3, EnvGet(5, 1)), 0);
  model.sec[5].resize(4);
  model.sec[5][3] = "after";
  ExpectModel();
}

TEST_F(EnvTest, StackOperations) {
  EXPECT_EQ(EnvPop(31), STROUTBOUND);
  EXPECT_EQ(EnvTop(31).length, 0);
  for (const char* t : {"one", "two", "three"}) ASSERT_EQ(EnvPush(31, S(t)), 0);
  Set(10, 0, "before");
  Set(32, 0, "after");
  model.sec[31] = {"one", "two", "three"};
  EXPECT_EQ(V(EnvTop(31)), "three");
  uint16_t m = StrMark();
  EXPECT_EQ(V(EnvPopValue(31)), "three");
  StrRelease(m);
  model.sec[31].pop_back();
  ExpectModel();
  ASSERT_EQ(EnvPush(30, S("x")), 0);
  model.sec[30] = {"x"};
  EXPECT_EQ(EnvCount(kEnvAllStacks), 4);  // 30, 31 and 32, not 10
  ASSERT_EQ(EnvPop(31), 0);
  model.sec[31].pop_back();
  ExpectModel();
  for (const char* t : {"b", "c", "d"}) ASSERT_EQ(EnvPush(31, S(t)), 0);
  model.sec[31] = {"one", "b", "c", "d"};
  ASSERT_EQ(EnvPopTo(31, 1), 0);
  model.sec[31].resize(1);
  ExpectModel();
  EXPECT_EQ(EnvPopTo(31, 5), 0);  // already below: nothing
  EXPECT_EQ(EnvPopTo(40, 0), STROUTBOUND);
  ExpectModel();
}

TEST_F(EnvTest, QueueSectionsAreFirstInFirstOut) {
  Set(38, 0, "other queue");
  for (const char* t : {"0001\tfirst", "0002\tsecond", "0003\tthird"})
    ASSERT_EQ(EnvQueuePush(S(t)), 0);
  EXPECT_EQ(EnvCount(kEnvSecFileLn), 3);
  EXPECT_EQ(V(EnvTop(kEnvSecFileLn)), "0001\tfirst");
  uint16_t m = StrMark();
  EXPECT_EQ(V(EnvQueueTake()), "0001\tfirst");
  EXPECT_EQ(V(EnvQueueTake()), "0002\tsecond");
  ASSERT_EQ(EnvQueuePush(S("0004\tfourth")), 0);
  EXPECT_EQ(V(EnvQueueTake()), "0003\tthird");
  EXPECT_EQ(V(EnvQueueTake()), "0004\tfourth");
  EXPECT_EQ(EnvQueueTake().length, 0);
  StrRelease(m);
  EXPECT_EQ(EnvQueuePush(S("x"), 36), STROUTBOUND);  // not a queue section
  // EnvPop and EnvPopTo take from the front of a queue as well.
  for (const char* t : {"a", "b", "c"}) ASSERT_EQ(EnvQueuePush(S(t)), 0);
  ASSERT_EQ(EnvPop(kEnvSecFileLn), 0);
  EXPECT_EQ(V(EnvTop(kEnvSecFileLn)), "b");
  ASSERT_EQ(EnvPopTo(kEnvSecFileLn, 1), 0);
  EXPECT_EQ(V(EnvGet(kEnvSecFileLn, 0)), "c");
  EXPECT_EQ(V(EnvGet(38, 0)), "other queue");
}

TEST_F(EnvTest, PopValueKeepsTheItemWhenTheAreaIsFull) {
  Set(31, 0, "keep me");
  uint16_t m = StrMark();
  while (!StrIsError(StrAlloc(4096))) {
  }
  while (!StrIsError(StrAlloc(4))) {
  }
  DynString v = EnvPopValue(31);
  EXPECT_EQ(StrCheck(v), OUTOFMEMORY);
  StrRelease(m);
  EXPECT_EQ(V(EnvTop(31)), "keep me");
  ExpectModel();
}

TEST(EnvNoStore, OperationsWithoutAStoreAreHarmless) {
  EXPECT_EQ(EnvBlock(), nullptr);
  EXPECT_EQ(EnvSet(0, 0, StrFromZ("x")), STROUTBOUND);
  EXPECT_EQ(EnvGet(0, 0).length, 0);
  EXPECT_EQ(EnvCount(0), 0);
  EXPECT_EQ(EnvPop(0), STROUTBOUND);
  EnvDone();
}

}  // namespace
}  // namespace tl
