// Record selections: bounded, filtered, in key order; slots and their stack.
#include "data/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datafile.h"
#include "records_fixture.h"

namespace tl {
namespace datatest {
namespace {

class SelectionTest : public RecordsFixture {
 protected:
  void SetUp() override {
    RecordsFixture::SetUp();
    ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
    // Added out of order: the selection lists them in key order.
    for (const char* r : {"AAAB 2x2  ", "AAAA 1x1  ", "AAAB 1y1  ", "AAAC 1x3  ", "AAAB 3x4  ",
                          "AAAA 2y5  "})
      ASSERT_EQ(Add(kLines, r), 0);
  }
  void TearDown() override {
    SelectionReleaseAll();
    RecordsFixture::TearDown();
  }
  // The INFO of each selected record.
  std::vector<std::string> Infos() {
    std::vector<std::string> out;
    for (uint32_t i = 1; i <= SelectionCount(kLines); ++i) {
      EXPECT_EQ(SelectionRead(kLines, kImageBoth, i), 0);
      out.push_back(Image(kLines).substr(6, 4));
    }
    return out;
  }
};

TEST_F(SelectionTest, ListsTheRecordsWithinTheBoundInKeyOrder) {
  struct Case {
    const char* what;
    const char* start;
    const char* bound;
    uint32_t capacity;
    uint8_t mode;
    const char* condition;
    Status result;
    std::vector<std::string> infos;
  } cases[] = {
      {"one document", "AAAB", "AAAB", 100, 3, "", 0, {"y1  ", "x2  ", "x4  "}},
      {"from a line on", "AAAB 2", "AAAB", 100, 3, "", 0, {"x2  ", "x4  "}},
      {"capacity", "AAAA", "", 3, 3, "", 0, {"x1  ", "y5  ", "y1  "}},
      {"after the start value", "AAAA", "", 100, kSelectAfter, "", 0,
       {"y1  ", "x2  ", "x4  ", "x3  "}},
      {"condition", "AAAA", "", 100, 3, "INFO{}=='x2  '||INFO{}=='x3  '", 0, {"x2  ", "x3  "}},
      {"nothing within the bound", "AAAD", "AAAD", 100, 3, "", kPosEnd, {}},
      {"condition never true", "AAAB", "AAAB", 100, 3, "0", kPosEnd, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DataFileMove(kLines, kMoveLast), 0);
    const std::string before = Image(kLines, kImageBoth);
    EXPECT_EQ(SelectionBuild(kLines, 1, S(c.start), S(c.bound), c.capacity, c.mode, S(c.condition)),
              c.result);
    if (c.result == 0) {
      EXPECT_EQ(DataFileCtrlOf(kLines)->last_status, 0);
    } else {
      // Nothing selected: no selection stays and the images are as they were.
      EXPECT_EQ(DataFileCtrlOf(kLines)->selection, 0);
      EXPECT_EQ(Image(kLines, kImageBoth), before);
    }
    EXPECT_EQ(Infos(), c.infos);
    EXPECT_EQ(SelectionRead(kLines, kImageBoth, SelectionCount(kLines) + 1), kPosEnd);
    EXPECT_EQ(SelectionRead(kLines, kImageBoth, 0), kPosEnd);
    if (c.result == 0) {
      EXPECT_EQ(SelectionRelease(kLines), 0);
    }
    EXPECT_EQ(SelectionRelease(kLines), kPosEnd);  // none left
  }
}

TEST_F(SelectionTest, TwoEarlierSelectionsAreKeptAndAThirdRefused) {
  ASSERT_EQ(SelectionBuild(kLines, 1, S("AAAA"), S("AAAA"), 100, 3, S("")), 0);
  ASSERT_EQ(SelectionBuild(kLines, 1, S("AAAB"), S("AAAB"), 100, 3, S("")), 0);
  ASSERT_EQ(SelectionBuild(kLines, 1, S("AAAC"), S("AAAC"), 100, 3, S("")), 0);
  EXPECT_EQ(SelectionBuild(kLines, 1, S("AAAA"), S(""), 100, 3, S("")), DATAOUTBOUND);
  EXPECT_EQ(SelectionCount(kLines), 1u);  // the third is still current
  EXPECT_EQ(SelectionRelease(kLines), 0);
  EXPECT_EQ(Infos(), (std::vector<std::string>{"y1  ", "x2  ", "x4  "}));
  EXPECT_EQ(SelectionRelease(kLines), 0);
  EXPECT_EQ(Infos(), (std::vector<std::string>{"x1  ", "y5  "}));
  EXPECT_EQ(SelectionRelease(kLines), 0);
  EXPECT_EQ(SelectionCount(kLines), 0u);
}

TEST_F(SelectionTest, ReopeningAFileGivesItsSlotsBack) {
  // Eight slots in all: three selections per round would run out in the
  // third round if the slots of a file's reset control block stayed taken.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(SelectionBuild(kLines, 1, S("AAAA"), S(""), 100, 3, S("")), 0);
    ASSERT_EQ(DataFileClose(kLines), 0);
    ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
    EXPECT_EQ(SelectionCount(kLines), 0u);
  }
}

}  // namespace
}  // namespace datatest
}  // namespace tl
