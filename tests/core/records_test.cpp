// Fixed-width records in strings, 16/64-bit vectors and the string builder:
// searching only whole records, sorting (against a reference, in a nearly full
// area, and where the copy lands), bounds of vectors, and the builder's
// capacity and sticky error.
#include "core/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"

namespace {

using namespace tl;
using namespace std::string_view_literals;

DynString S(std::string_view v) { return StrMake(v.data(), uint16_t(v.size())); }
std::string Str(DynString s) { return std::string(StrView(s)); }

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemSetSizes(512, 0xFFFF);
    ASSERT_EQ(MemInit(), 0);
  }
  void TearDown() override { MemFinish(true); }
};

TEST_F(RecordsTest, Find) {
  DynString a = S("abcdefabcghi");
  EXPECT_EQ(RecordsFind(a, 4, "abc", 3), 0);
  EXPECT_EQ(RecordsFind(a, 4, "ghi", 3), 3);
  EXPECT_EQ(RecordsFind(a, 4, "xyz", 3), 0xFFFF);
  EXPECT_EQ(RecordsFind(a, 3, "ghi", 3), 0xFFFF);               // beyond count
  EXPECT_EQ(RecordsFind(a, 100, "ghi", 3), 3);                  // count cut to the string
  EXPECT_EQ(RecordsFind(S("abcdefg"), 9, "g\0\0", 3), 0xFFFF);  // no partial record
  EXPECT_EQ(RecordsFind(a, 4, "cde", 3), 0xFFFF);               // only at record boundaries
  EXPECT_EQ(RecordsFind(a, 4, "abc", 0), 0xFFFF);
  EXPECT_EQ(RecordsFind(a, 4, nullptr, 3), 0xFFFF);

  EXPECT_EQ(RecordsFindZero(S("\1\0\0\0\0\0\0\0"sv), 2), 1);
  EXPECT_EQ(RecordsFindZero(S("\1\0\0\0\0\0\0"sv), 2), 0xFFFF);
}

TEST_F(RecordsTest, SortMatchesReferenceAndLandsAtMark) {
  std::mt19937 rng(7);
  for (uint16_t width : {1, 2, 5}) {
    for (uint16_t count : {0, 1, 2, 3, 17, 1000}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(count));
      std::string bytes(size_t(width) * count, '\0');
      // Few distinct values so equal records are common; high bytes included.
      for (char& c : bytes) c = "a\x80\xFF\0"[rng() % 4];
      std::vector<std::string> ref;
      for (uint16_t i = 0; i < count; ++i) ref.push_back(bytes.substr(size_t(i) * width, width));
      std::stable_sort(ref.begin(), ref.end(), [](const std::string& x, const std::string& y) {
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                            [](char p, char q) { return uint8_t(p) < uint8_t(q); });
      });
      std::string want;
      for (const auto& r : ref) want += r;

      uint16_t m = StrMark();
      DynString r = RecordsSort(S(bytes), width, count);
      EXPECT_EQ(Str(r), want);
      EXPECT_EQ(StrMark(), m + 1);  // only the copy is left
      EXPECT_EQ(StrNewest().data, r.data);
      StrRelease(m);
    }
  }
}

TEST_F(RecordsTest, SortLeavesInputAndCutsCount) {
  std::string in = "dcba";
  DynString r = RecordsSort(S(in), 1, 3);
  EXPECT_EQ(Str(r), "bcd");
  EXPECT_EQ(in, "dcba");
  EXPECT_EQ(Str(RecordsSort(S("zyx"), 2, 5)), "zy");  // one whole record fits
  EXPECT_EQ(Str(RecordsSort(S("ba"), 0, 5)), "");
  DynString e = RecordsSort(StrError(FILEOUTBOUND), 1, 1);
  EXPECT_TRUE(StrIsError(e));
  EXPECT_EQ(e.length, FILEOUTBOUND);
}

TEST_F(RecordsTest, SortInNearlyFullArea) {
  // Room for the copy but not for a second, scratch copy.
  std::string bytes;
  for (int i = 999; i >= 0; --i) bytes += char('0' + i % 10), bytes += char('a' + i % 26);
  std::string want;
  {
    std::vector<std::string> v;
    for (size_t i = 0; i < bytes.size(); i += 2) v.push_back(bytes.substr(i, 2));
    std::sort(v.begin(), v.end());
    for (auto& s : v) want += s;
  }
  while (StrFreeSpace() > 60000) ASSERT_FALSE(StrIsError(StrAlloc(60000)));
  while (StrFreeSpace() > bytes.size() + 1000) ASSERT_FALSE(StrIsError(StrAlloc(500)));
  uint16_t m = StrMark();
  DynString r = RecordsSort(S(bytes), 2, 1000);
  ASSERT_FALSE(StrIsError(r));
  EXPECT_EQ(Str(r), want);
  EXPECT_EQ(StrMark(), m + 1);
}

TEST_F(RecordsTest, Vectors) {
  std::string v = "\x01\x02\x03\x04\x05";
  DynString s = S(v);
  EXPECT_EQ(VectorGet16(s, 0), 0x0201);
  EXPECT_EQ(VectorGet16(s, 1), 0x0403);
  EXPECT_EQ(VectorGet16(s, 2), 0);  // only one byte left
  EXPECT_EQ(VectorSet16(s, 1, 0xBEEF), 0);
  EXPECT_EQ(VectorGet16(s, 1), 0xBEEF);
  EXPECT_EQ(VectorSet16(s, 2, 0xFFFF), STROUTBOUND);
  EXPECT_EQ(v[4], '\x05');
  EXPECT_EQ(VectorSet16(StrError(OUTOFMEMORY), 0, 1), STROUTBOUND);
  EXPECT_EQ(VectorGet16(StrError(OUTOFMEMORY), 0), 0);

  std::string n("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01\0\0\0\0\0\0\x80"sv);
  EXPECT_EQ(VectorGet64(S(n), 0), -2);
  EXPECT_EQ(VectorGet64(S(n), 1), INT64_MIN + 1);
  EXPECT_EQ(VectorGet64(S(n), 2), 0);
  EXPECT_EQ(VectorGet64(S(n.substr(0, 15)), 1), 0);
}

TEST_F(RecordsTest, Builder) {
  char buf[8 + 4];
  std::fill(std::begin(buf), std::end(buf), '#');
  StrBuilder b = StrBuilderMake(buf, 8);
  EXPECT_EQ(StrBuilderPut(&b, S("abc")), 0);
  EXPECT_EQ(StrBuilderPut(&b, S("de")), 0);
  EXPECT_EQ(Str(StrBuilderView(b)), "abcde");
  EXPECT_EQ(StrBuilderPut(&b, S("X"), 1), 0);  // overwrite keeps the used length
  EXPECT_EQ(b.used, 5);
  EXPECT_EQ(StrBuilderPut(&b, S("yy"), 6), 0);    // ends exactly at the capacity
  EXPECT_EQ(Str(StrBuilderView(b)), "aXcde yy");  // the gap became a blank

  EXPECT_EQ(StrBuilderPut(&b, S("z")), STRCONCATERR);
  EXPECT_EQ(b.error, STRCONCATERR);
  // Sticky: even a write that fits is ignored now.
  EXPECT_EQ(StrBuilderPut(&b, S("Q"), 0), STRCONCATERR);
  EXPECT_EQ(buf[0], 'a');
  DynString v = StrBuilderView(b);
  EXPECT_TRUE(StrIsError(v));
  EXPECT_EQ(v.length, STRCONCATERR);
  EXPECT_EQ(std::string_view(buf + 8, 4), "####");

  StrBuilder c = StrBuilderMake(buf, 8);
  EXPECT_EQ(StrBuilderPut(&c, S("abc"), 0xFFFE), STRCONCATERR);
  StrBuilder d = StrBuilderMake(buf, 8);
  EXPECT_EQ(StrBuilderPut(&d, StrError(OUTOFMEMORY)), OUTOFMEMORY);
  EXPECT_EQ(d.error, OUTOFMEMORY);
  EXPECT_EQ(std::string_view(buf + 8, 4), "####");
}

}  // namespace
