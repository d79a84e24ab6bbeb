// The print-dialog printer's pages: the geometry of portrait and landscape
// pages, where lines fall and when a page ends, and documents that fail.
#include <gtest/gtest.h>

#include <string>

#include "core/status.h"
#include "devices/gdipages.h"
#include "platform/cupsd_fixture.h"

namespace tl {
namespace {

bool ToString(void* ctx, const char* data, size_t n) {
  static_cast<std::string*>(ctx)->append(data, n);
  return true;
}
bool Refuse(void*, const char*, size_t) { return false; }

TEST(GdiPages, Geometry) {
  struct Case {
    int horz, vert;
    GdiGeometry want;
  };
  const Case cases[] = {
      // US letter at 600 dpi.
      {5100, 6600, {5100, 6600, true, 111, 55, 83, 64, 94, 330, 264, 6402}},
      // A4 at 300 dpi, portrait and landscape.
      {2480, 3508, {2480, 3508, true, 54, 27, 40, 64, 50, 175, 140, 3402}},
      {3508, 2480, {3508, 2480, false, 45, 22, 33, 36, 63, 124, 99, 2405}},
      // Square pages are portrait.
      {1000, 1000, {1000, 1000, true, 21, 10, 15, 64, 14, 50, 40, 970}},
  };
  for (const Case& c : cases) {
    GdiGeometry g = GdiGeometryOf(c.horz, c.vert);
    SCOPED_TRACE(std::to_string(c.horz) + "x" + std::to_string(c.vert));
    EXPECT_EQ(g.portrait, c.want.portrait);
    EXPECT_EQ(g.size_code, c.want.size_code);
    EXPECT_EQ(g.font_width, c.want.font_width);
    EXPECT_EQ(g.font_height, c.want.font_height);
    EXPECT_EQ(g.lines_per_page, c.want.lines_per_page);
    EXPECT_EQ(g.line_height, c.want.line_height);
    EXPECT_EQ(g.top_margin, c.want.top_margin);
    EXPECT_EQ(g.left_margin, c.want.left_margin);
    EXPECT_EQ(g.page_end, c.want.page_end);
  }
}

TEST(GdiPages, PageDotsTurnForLandscape) {
  int h, v;
  GdiPageDots(21000, 29700, 300, false, &h, &v);
  EXPECT_EQ(h, 2480);
  EXPECT_EQ(v, 3507);
  GdiPageDots(21000, 29700, 300, true, &h, &v);
  EXPECT_EQ(h, 3507);
  EXPECT_EQ(v, 2480);
  GdiPageDots(21590, 27940, 600, false, &h, &v);
  EXPECT_EQ(h, 5100);
  EXPECT_EQ(v, 6600);
}

// Prints n lines, one write each, and gives the y each line was drawn at.
std::vector<int> PrintLines(GdiPages* p, int n) {
  std::vector<int> ys;
  for (int i = 1; i <= n; ++i) {
    std::string line = "Line " + std::to_string(i);
    EXPECT_EQ(GdiPagesWrite(p, line.data(), uint16_t(line.size())), 0);
    ys.push_back(p->y);
    EXPECT_EQ(GdiPagesWrite(p, "\r\n", 2), 0);
  }
  return ys;
}

TEST(GdiPages, SixtyFiveLinesFitALetterPage) {
  for (int lines : {65, 66}) {
    std::string pdf;
    GdiPages p;
    ASSERT_EQ(GdiPagesBegin(&p, 5100, 6600, 600, "T", &ToString, &pdf), 0);
    std::vector<int> ys = PrintLines(&p, lines);
    EXPECT_EQ(ys[0], 330);
    EXPECT_EQ(ys[1], 424);
    EXPECT_EQ(ys[64], 330 + 64 * 94);  // 6346: still below 6402
    if (lines == 66) {
      EXPECT_EQ(ys[65], 330);  // 6440 is past the end: a new page
    }
    bool drew = false;
    ASSERT_EQ(GdiPagesEnd(&p, &drew), 0);
    EXPECT_TRUE(drew);
    // The line end after the 65th line leaves no blank page behind.
    EXPECT_EQ(tl_test::PdfPageObjects(pdf), lines == 65 ? 1 : 2) << lines << " lines";
  }
}

TEST(GdiPages, HundredLinesPortraitAndLandscape) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "Line " + std::to_string(i) + "\r\n";
  const struct {
    int horz, vert, pages;
  } cases[] = {{2480, 3508, 2}, {3508, 2480, 3}};
  for (const auto& c : cases) {
    std::string pdf;
    GdiPages p;
    ASSERT_EQ(GdiPagesBegin(&p, c.horz, c.vert, 300, "T", &ToString, &pdf), 0);
    ASSERT_EQ(GdiPagesWrite(&p, text.data(), uint16_t(text.size())), 0);
    ASSERT_EQ(GdiPagesEnd(&p, nullptr), 0);
    EXPECT_EQ(tl_test::PdfPageObjects(pdf), c.pages) << c.horz << "x" << c.vert;
  }
}

TEST(GdiPages, PiecesContinueTheLine) {
  std::string pdf;
  GdiPages p;
  ASSERT_EQ(GdiPagesBegin(&p, 2480, 3508, 300, "T", &ToString, &pdf), 0);
  EXPECT_EQ(p.y, 0);  // no page before the first text
  ASSERT_EQ(GdiPagesWrite(&p, "AB", 2), 0);
  EXPECT_EQ(p.y, 175);
  ASSERT_EQ(GdiPagesWrite(&p, "CD", 2), 0);
  EXPECT_NEAR(p.x, 140 + 4 * 27, 2);
  ASSERT_EQ(GdiPagesWrite(&p, "\r\n\r\nE", 5), 0);
  EXPECT_EQ(p.y, 275);
  EXPECT_NEAR(p.x, 140 + 27, 1);
  ASSERT_EQ(GdiPagesEnd(&p, nullptr), 0);
  EXPECT_EQ(p.y, 0);
}

TEST(GdiPages, FailuresAre172) {
  GdiPages p;
  std::string pdf;
  // A page too small for a line.
  EXPECT_EQ(GdiPagesBegin(&p, 20, 20, 300, "T", &ToString, &pdf), DEVICEIOERROR);
  // Nothing begun.
  EXPECT_EQ(GdiPagesWrite(&p, "x", 1), DEVICEIOERROR);
  // A sink that takes nothing: the first page (or the end) fails.
  ASSERT_EQ(GdiPagesBegin(&p, 2480, 3508, 300, "T", &Refuse, nullptr), 0);
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "Line\r\n";
  Status w = GdiPagesWrite(&p, text.data(), uint16_t(text.size()));
  Status e = GdiPagesEnd(&p, nullptr);
  EXPECT_TRUE(w == DEVICEIOERROR || e == DEVICEIOERROR) << w << " " << e;
  // An empty document draws nothing.
  ASSERT_EQ(GdiPagesBegin(&p, 2480, 3508, 300, "T", &ToString, &pdf), 0);
  bool drew = true;
  EXPECT_EQ(GdiPagesEnd(&p, &drew), 0);
  EXPECT_FALSE(drew);
}

}  // namespace
}  // namespace tl
