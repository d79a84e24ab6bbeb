// Fixed-pitch text pages into PDF: the face is always monospaced, widths
// follow the cell asked for, pages come out one by one, and a sink that
// fails makes the document fail.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include "platform/cupsd_fixture.h"
#include "platform/pdfpage.h"

namespace tl {
namespace {

// A sink that keeps everything: ctx is the std::string to fill, and true means the data was taken.
// Appending by length keeps zero bytes in the PDF.
bool ToString(void* ctx, const char* data, size_t n) {
  static_cast<std::string*>(ctx)->append(data, n);
  return true;
}

struct LimitedSink {
  std::string got;
  size_t limit;
};
// Refuses a chunk whole if it would pass the limit, so got never grows beyond it: with 190 of 200
// bytes used, a chunk of 20 adds nothing.
bool ToLimited(void* ctx, const char* data, size_t n) {
  auto* s = static_cast<LimitedSink*>(ctx);
  if (s->got.size() + n > s->limit) return false;
  s->got.append(data, n);
  return true;
}

// Asks fontconfig directly, as a check independent of PdfFixedFace.
bool IsMonospaced(const std::string& family) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  // Stays 0, which means proportional, if the matched font states no spacing.
  int spacing = 0;
  FcPatternGetInteger(m, FC_SPACING, 0, &spacing);
  FcPatternDestroy(p);
  FcPatternDestroy(m);
  // Accepts FC_CHARCELL as well, which ranks above FC_MONO; FC_DUAL ranks below it and fails.
  return spacing >= FC_MONO;
}

TEST(PdfPages, FacesResolveToFixedPitch) {
  // Missing, proportional and monospaced faces alike give a monospaced family.
  for (const char* face : {"Lucida Console", "No Such Face XYZ", "DejaVu Sans", "Courier New"}) {
    std::string family;
    ASSERT_TRUE(PdfFixedFace(face, &family)) << face;
    EXPECT_TRUE(IsMonospaced(family)) << face << " -> " << family;
  }
}

TEST(PdfPages, TextWidthFollowsTheCell) {
  std::string pdf, err;
  // At 300 dots per inch a dot is 72/300 = 0.24 points, so 2480 dots give a width of 595.2.
  PdfPages* doc = PdfPagesOpen(2480, 3508, 300, "T", &ToString, &pdf, &err);
  ASSERT_NE(doc, nullptr) << err;
  ASSERT_TRUE(PdfPagesSetFont(doc, "Lucida Console", 40, 27, 400));
  ASSERT_TRUE(PdfPagesBeginPage(doc));
  int a10 = 0, aw = 0, ai = 0;
  ASSERT_TRUE(PdfPagesText(doc, 140, 175, "0123456789", 10, &a10));
  ASSERT_TRUE(PdfPagesText(doc, 140, 225, "WWWWW", 5, &aw));
  ASSERT_TRUE(PdfPagesText(doc, 140, 275, "iiiii", 5, &ai));
  // Ten characters in cells 27 dots wide make 270; the tolerance leaves room for rounding.
  EXPECT_NEAR(a10, 270, 2);
  EXPECT_EQ(aw, ai);  // fixed pitch: columns line up
  // A Windows-1252 letter is one cell too.
  int ae = 0;
  // \xe9 is a single byte, so the length is 4 and the expected advance 4 * 27 = 108.
  ASSERT_TRUE(PdfPagesText(doc, 140, 325, "Caf\xe9", 4, &ae));
  EXPECT_NEAR(ae, 108, 2);
  // A page counts only once it is finished, and the first is still open.
  EXPECT_EQ(PdfPagesCount(doc), 0);
  ASSERT_TRUE(PdfPagesClose(doc, &err)) << err;
  EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(tl_test::PdfPageObjects(pdf), 1);
  // The page is A4 in points: 2480 x 3508 dots at 300 dpi.
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 595.2 841.92 ]"), std::string::npos);
}

TEST(PdfPages, PagesComeOutOneByOne) {
  std::string pdf, err;
  PdfPages* doc = PdfPagesOpen(3508, 2480, 300, "", &ToString, &pdf, &err);
  ASSERT_NE(doc, nullptr) << err;
  ASSERT_TRUE(PdfPagesSetFont(doc, "Lucida Console", 69, 46, 400));
  int advance;
  // Refused without spoiling the document: the pages below still succeed.
  EXPECT_FALSE(PdfPagesText(doc, 0, 0, "x", 1, &advance));  // no page yet
  for (int page = 0; page < 3; ++page) {
    // There is no call to end a page: beginning the next one finishes the one before, and
    // PdfPagesClose finishes the last.
    ASSERT_TRUE(PdfPagesBeginPage(doc));
    ASSERT_TRUE(PdfPagesText(doc, 99, 124, "Page", 4, &advance));
  }
  EXPECT_EQ(PdfPagesCount(doc), 2);  // the third is still open
  ASSERT_TRUE(PdfPagesClose(doc, &err)) << err;
  EXPECT_EQ(tl_test::PdfPageObjects(pdf), 3);
}

TEST(PdfPages, FailingSinkFailsTheDocument) {
  LimitedSink sink{"", 200};
  std::string err;
  PdfPages* doc = PdfPagesOpen(2480, 3508, 300, "T", &ToLimited, &sink, &err);
  ASSERT_NE(doc, nullptr) << err;
  ASSERT_TRUE(PdfPagesSetFont(doc, "Lucida Console", 40, 27, 400));
  bool ok = true;
  // When the refusal shows up depends on how much output is buffered, so the loop stops at the
  // first failed call and only the result of PdfPagesClose is fixed.
  for (int page = 0; page < 5 && ok; ++page) {
    int advance;
    ok = PdfPagesBeginPage(doc) && PdfPagesText(doc, 99, 124, "Lost", 4, &advance);
  }
  EXPECT_FALSE(PdfPagesClose(doc, &err));
  EXPECT_FALSE(err.empty());
}

TEST(PdfPages, AbortSendsNothingMore) {
  std::string pdf, err;
  PdfPages* doc = PdfPagesOpen(2480, 3508, 300, "T", &ToString, &pdf, &err);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(PdfPagesSetFont(doc, "Lucida Console", 40, 27, 400));
  ASSERT_TRUE(PdfPagesBeginPage(doc));
  size_t before = pdf.size();
  // Takes the place of PdfPagesClose: the document ends here without its closing "%%EOF" ever
  // reaching the sink.
  PdfPagesAbort(doc);
  EXPECT_EQ(pdf.size(), before);
  EXPECT_EQ(pdf.find("%%EOF"), std::string::npos);
}

TEST(PdfPages, SizesOutOfRangeAreRefused) {
  std::string pdf, err;
  // Zero width, negative height, one dot over the maximum, then a resolution too low and one too
  // high.
  const int cases[][3] = {{0, 3508, 300}, {2480, -1, 300}, {kPdfMaxDots + 1, 100, 300},
                          {2480, 3508, 10}, {2480, 3508, 100000}};
  for (const auto& c : cases) {
    EXPECT_EQ(PdfPagesOpen(c[0], c[1], c[2], "", &ToString, &pdf, &err), nullptr)
        << c[0] << "x" << c[1] << "@" << c[2];
  }
  // A refused document must not have sent even a header.
  EXPECT_TRUE(pdf.empty());
}

}  // namespace
}  // namespace tl
