// The lines grid: cells, row shifts, trimming, and the _GRIDn references.
#include "data/grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tables.h"
#include "dict_fixture.h"
#include "lang/var.h"

namespace tl {
namespace datatest {
namespace {

// Exercises a small lines grid of three text columns and room for five rows, made afresh for each
// test. Cells are written through the grid calls and read back as padded text, then compared with
// the expected rows. Two system integers mirror the grid and are checked beside it: one follows
// the number of rows used, the other the current row. Row shifts and current-row references work
// from the row last set with GridSetCurrent, so a test picks that row before calling them.
class GridTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    // Columns CODE (3), QTY (2), NAME (4): row width 9.
    for (auto [w, name] : {std::pair{3, "CODE$"}, {2, "QTY#"}, {4, "NAME$"}}) {
      GridColumn c;
      c.width = uint16_t(w);
      std::strcpy(c.name, name);
      // Columns go in before GridAllocate, because a grid that has its rows refuses further
      // columns.
      ASSERT_EQ(GridColumnAdd(&g_, c), 0);
    }
    ASSERT_EQ(GridAllocate(&g_, 5), 0);
  }
  // Also runs after a test that has already freed g_, so GridFree must accept a second call on the
  // same grid.
  void TearDown() override {
    GridFree(&g_);
    DataFixture::TearDown();
  }
  // Rows used as "code|qty|name" texts.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (uint16_t r = 1; r <= g_.rows_used; ++r)
      out.push_back(V(GridCellGet(&g_, r, 1)) + "|" + V(GridCellGet(&g_, r, 2)) + "|" +
                    V(GridCellGet(&g_, r, 3)));
    return out;
  }
  // Writes column 1 from row 1 down and clears nothing first, so a test that reuses the grid calls
  // GridClear before it. A failed assertion leaves only this helper, not the calling test.
  void Fill(std::initializer_list<const char*> codes) {
    uint16_t r = 1;
    for (const char* c : codes) ASSERT_EQ(GridCellSet(&g_, r++, 1, S(c)), 0);
  }
  Grid g_;
};

TEST_F(GridTest, CellsAreFixedWidthTextAndGrowTheRows) {
  EXPECT_EQ(g_.row_width, 9);
  // The widths before it: 3 + 2.
  EXPECT_EQ(g_.columns[2].offset, 5);
  // Setting (5, 2) of an empty grid makes rows 1 to 5, blank but that cell.
  ASSERT_EQ(GridCellSet(&g_, 5, 2, S("7")), 0);
  EXPECT_EQ(g_.rows_used, 5);
  EXPECT_EQ(SysInt(kSysLLst), 5);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"   |  |    ", "   |  |    ", "   |  |    ",
                                               "   |  |    ", "   |7 |    "}));
  EXPECT_NE(g_.flags & kGridModified, 0);
  // Values are cut or padded to the column's width.
  ASSERT_EQ(GridCellSet(&g_, 1, 3, S("LONGER")), 0);
  EXPECT_EQ(V(GridCellGet(&g_, 1, 3)), "LONG");
  // The current row stands for row 0.
  GridSetCurrent(&g_, 5);
  EXPECT_EQ(SysInt(kSysLNum), 5);
  ASSERT_EQ(GridCellSet(&g_, kGridCurrent, 1, S("ABC")), 0);
  EXPECT_EQ(V(GridCellGet(&g_, kGridCurrent, 1)), "ABC");

  // Outside the grid: 168 to set, empty to get.
  struct Case {
    uint16_t row, column;
  } bad[] = {{6, 1}, {1, 0}, {1, 4}};
  // Row 6 is past the capacity of 5, and columns run from 1 to 3. A refused read has length 0,
  // unlike a blank cell, which comes back as spaces of the column's width.
  for (const Case& c : bad) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    EXPECT_EQ(GridCellSet(&g_, c.row, c.column, S("x")), DATAOUTBOUND);
    EXPECT_EQ(GridCellGet(&g_, c.row, c.column).length, 0);
  }
  GridSetCurrent(&g_, 0);
  EXPECT_EQ(GridCellSet(&g_, kGridCurrent, 1, S("x")), DATAOUTBOUND);
  EXPECT_EQ(g_.rows_used, 5);
}

TEST_F(GridTest, RowShiftsInsertAndRemoveAtTheCurrentRow) {
  // The grid starts with three rows and holds five. An insertion point may be at most one past the
  // used rows (4), and rows used plus n at most capacity + 1: 3 + 4 = 7 exceeds 6. A removal must
  // end on a used row: two from row 3 would reach row 4.
  struct Case {
    const char* what;
    uint16_t current;
    int n;
    Status result;
    std::vector<std::string> codes;  // rows used afterwards, column 1
  } cases[] = {
      {"insert before row 2", 2, 1, 0, {"A  ", "   ", "B  ", "C  "}},
      {"insert two at the top", 0, 2, 0, {"   ", "   ", "A  ", "B  ", "C  "}},
      {"append after the last", 4, 1, 0, {"A  ", "B  ", "C  ", "   "}},
      {"remove row 2", 2, -1, 0, {"A  ", "C  "}},
      {"remove rows 2 and 3", 2, -2, 0, {"A  "}},
      {"remove all", 1, -3, 0, {}},
      {"zero", 1, 0, BADINPUTDATA, {"A  ", "B  ", "C  "}},
      {"removing rows not used", 3, -2, BADINPUTDATA, {"A  ", "B  ", "C  "}},
      {"beyond the capacity + 1", 1, 4, BADINPUTDATA, {"A  ", "B  ", "C  "}},
      {"insertion point past the rows", 5, 1, BADINPUTDATA, {"A  ", "B  ", "C  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridClear(&g_);
    Fill({"A", "B", "C"});
    // Set after GridClear, which puts the current row back to 0. The shift itself leaves it alone,
    // even when no rows remain.
    GridSetCurrent(&g_, c.current);
    EXPECT_EQ(GridRowShift(&g_, c.n), c.result);
    std::vector<std::string> codes;
    for (uint16_t r = 1; r <= g_.rows_used; ++r) codes.push_back(V(GridCellGet(&g_, r, 1)));
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(SysInt(kSysLLst), int16_t(c.codes.size()));
    EXPECT_EQ(g_.current, c.current);
    // Rows past the used ones are blank, so growing shows no leftovers.
    for (uint16_t r = g_.rows_used + 1; r <= g_.capacity; ++r) EXPECT_TRUE(GridRowBlank(&g_, r));
  }
}

TEST_F(GridTest, AFullGridLosesItsLastRowOnInsertion) {
  Fill({"A", "B", "C", "D", "E"});
  GridSetCurrent(&g_, 2);
  // 5 + 1 = 6 is just within the limit, so E falls off the end; two more rows would make 7.
  ASSERT_EQ(GridRowShift(&g_, 1), 0);  // capacity + 1 is allowed
  EXPECT_EQ(g_.rows_used, 5);
  std::vector<std::string> codes;
  for (uint16_t r = 1; r <= 5; ++r) codes.push_back(V(GridCellGet(&g_, r, 1)));
  EXPECT_EQ(codes, (std::vector<std::string>{"A  ", "   ", "B  ", "C  ", "D  "}));
  EXPECT_EQ(GridRowShift(&g_, 2), BADINPUTDATA);

  Grid empty;  // no rows yet
  EXPECT_EQ(GridRowShift(&empty, 1), BADINPUTDATA);
}

TEST_F(GridTest, TrimDropsTrailingBlankRowsButKeepsOne) {
  Fill({"A", "B"});
  // Writing a blank still raises the rows used to 5, which gives the trim something to drop. The
  // current row, 4, is then pulled back to the last row kept.
  ASSERT_EQ(GridCellSet(&g_, 5, 2, S(" ")), 0);  // rows 3 to 5 blank
  GridSetCurrent(&g_, 4);
  GridTrim(&g_);
  EXPECT_EQ(g_.rows_used, 2);
  EXPECT_EQ(g_.current, 2);
  EXPECT_EQ(SysInt(kSysLLst), 2);

  GridClear(&g_);
  ASSERT_EQ(GridCellSet(&g_, 1, 1, S("")), 0);  // one blank row
  GridTrim(&g_);
  EXPECT_EQ(g_.rows_used, 1);

  GridClear(&g_);
  EXPECT_EQ(g_.rows_used, 0);
  EXPECT_EQ(g_.current, 0);
  EXPECT_EQ(SysInt(kSysLNum), 0);
  EXPECT_NE(g_.flags & kGridModified, 0);
}

TEST_F(GridTest, GridReferencesReadTheCurrentRow) {
  Fill({"A", "B"});
  ASSERT_EQ(GridCellSet(&g_, 2, 3, S("NAME")), 0);
  GridSetCurrent(&g_, 2);
  DynString v;
  EXPECT_EQ(GridReference(S("_GRID1"), &v), kNothing);  // no active grid yet
  GridSetActive(&g_);
  struct Case {
    const char* name;
    Status result;
    const char* value;
  } cases[] = {
      {"_GRID1", 0, "B  "},   {"_GRID3$", 0, "NAME"}, {"NAME$", 0, "NAME"},
      {"_GRID4", kNothing, ""}, {"_GRID0", kNothing, ""}, {"_GRIDX", kNothing, ""},
      {"_GRID", kNothing, ""},  {"OTHER$", kNothing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied each time so that a value from the previous case cannot pass for this one's.
    v = StrMake("", 0);
    EXPECT_EQ(GridReference(S(c.name), &v), c.result);
    EXPECT_EQ(V(v), c.value);
  }
  // Freeing the active grid also deactivates it, so no later reference can reach freed rows.
  GridFree(&g_);
  EXPECT_EQ(GridActive(), nullptr);
}

TEST_F(GridTest, ColumnsAreBounded) {
  Grid g;
  GridColumn c;
  c.width = 1;
  for (uint16_t i = 0; i < kGridMaxColumns; ++i) ASSERT_EQ(GridColumnAdd(&g, c), 0);
  EXPECT_EQ(GridColumnAdd(&g, c), DATAOUTBOUND);
  EXPECT_EQ(g.error, DATAOUTBOUND);
  ASSERT_EQ(GridAllocate(&g, 0), 0);
  EXPECT_EQ(g.capacity, kGridDefaultCapacity);
  EXPECT_EQ(GridColumnAdd(&g, c), DATAOUTBOUND);  // rows already made
  GridFree(&g);
  Grid wide;
  // One such column fits, but two need 40,000 + 40,000 = 80,000 bytes.
  c.width = 40000;
  ASSERT_EQ(GridColumnAdd(&wide, c), 0);
  EXPECT_EQ(GridColumnAdd(&wide, c), DATAOUTBOUND);  // a row of more than 65,535 bytes
  GridFree(&wide);
}

}  // namespace
}  // namespace datatest
}  // namespace tl
