// Delimited lists, ranges and the name-and-value lookup: counting and fields
// under the quote rule, replacing/appending/removing fields, union and
// difference, option texts, error strings, too-long results and the mark each
// operation leaves behind.
#include "core/list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/status.h"
#include "core/strarea.h"

namespace {

using namespace tl;
using namespace std::string_view_literals;

// The length is cut to 16 bits, so a test text may have at most 65,535 bytes. Taking the size from
// the view keeps embedded NULs. A string made here does not move the mark, which the mark checks
// further down depend on.
DynString S(std::string_view v) { return StrMake(v.data(), uint16_t(v.size())); }
std::string Str(DynString s) { return std::string(StrView(s)); }

class ListTest : public ::testing::Test {
 protected:
  // The sizes are set before MemInit, and each test gets its own initialised area. If the ASSERT
  // fails, gtest skips the test body but still runs TearDown.
  void SetUp() override {
    MemSetSizes(512, 0xFFFF);
    ASSERT_EQ(MemInit(), 0);
  }
  void TearDown() override { MemFinish(true); }
};

// The count is the number of separators outside quotes plus one, so "a,b," has 3 fields and ","
// has 2. The empty list is the exception with 0 rather than 1.
TEST_F(ListTest, Count) {
  struct Case {
    // A view rather than a char pointer, because lists with NUL separators need the sv suffix:
    // without it "a\0'b\0c'" would be read as just "a".
    std::string_view list;
    char sep;
    uint16_t want;
  } cases[] = {
      {"a,b,", ',', 3},   {"a,b", ',', 2},          {"", ',', 0},           {",", ',', 2},
      {"a", ',', 1},      {"'a,b',c", ',', 2},      {"\"a,'b\",c", ',', 2}, {"a:b:c", ':', 3},
      {"a b", ' ', 2},    {"a\0'b\0c'"sv, '\0', 3},  // NUL lists ignore quotes
      {"a\0"sv, '\0', 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list));
    EXPECT_EQ(ListCount(S(c.list), c.sep), c.want);
  }
  // An error string carries its code in the length member, so the list functions must test for an
  // error before treating the length as a byte count.
  EXPECT_EQ(ListCount(StrError(OUTOFMEMORY), ','), 0);
  // 65,535 separators make 65,536 fields: the count saturates instead of wrapping to 0.
  EXPECT_EQ(ListCount(S(std::string(65535, ',')), ','), 65535);
}

TEST_F(ListTest, Fields) {
  struct Case {
    std::string_view list;
    char sep;
    uint16_t n;
    std::string_view want;
  } cases[] = {
      {"a,'b,c',d", ',', 1, "a"},  {"a,'b,c',d", ',', 2, "'b,c'"},  // raw: quotes stay
      {"a,'b,c',d", ',', 3, "d"},  {"a,'b,c',d", ',', 4, ""},
      {"a,'b,c',d", ',', 0, ""},   {"a,,b", ',', 2, ""},
      {"a,b,", ',', 3, ""},        {" a , b ", ',', 2, " b "},  // raw: blanks stay
      {"a'\0b'"sv, '\0', 2, "b'"},                              // NUL separator: no quote rule
      {"x:'y:z':w", ':', 3, "w"},  {"'a,b", ',', 2, ""},        // an unclosed quote hides the rest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " #" + std::to_string(c.n));
    DynString list = S(c.list);
    DynString f = ListField(list, c.sep, c.n);
    EXPECT_EQ(Str(f), c.want);
    // This also runs for field 0 and field 4 of a three-field list, so a missing field must still
    // give an empty view that points into the list or just past its end.
    EXPECT_TRUE(f.data >= list.data && f.data <= list.data + list.length);  // a view
  }
  // ListField hands back the quotes as part of the field; StrClean is the separate step that takes
  // them off, turning 'b,c' with quotes into b,c.
  EXPECT_EQ(Str(StrClean(ListField(S("a,'b,c',d"), ',', 2))), "b,c");

  // An existing empty field and a missing one differ in their span.
  StrSpan last = ListFieldSpan(S("a,b,"), ',', 3);
  // "a,b," is 4 bytes long and its third field starts after the last separator, so the offset
  // equals the list length. A caller must compare with kNotFound, as the length is 0 in both
  // cases.
  EXPECT_EQ(last.offset, 4);
  EXPECT_EQ(last.length, 0);
  EXPECT_EQ(ListFieldSpan(S("a,b"), ',', 3).offset, kNotFound);
  EXPECT_EQ(ListFieldSpan(S(""), ',', 1).offset, kNotFound);
  StrSpan mid = ListFieldSpan(S("ab,cde,f"), ',', 2);
  EXPECT_EQ(mid.offset, 3);
  EXPECT_EQ(mid.length, 3);
}

TEST_F(ListTest, FindAndNumbers) {
  EXPECT_EQ(ListFind(S("a,B,c"), S("B"), ','), 2);
  EXPECT_EQ(ListFind(S("a,B,c"), S("b"), ','), 0);  // case-sensitive
  EXPECT_EQ(ListFind(S("ab,a"), S("a"), ','), 2);   // whole fields only
  // An empty item matches an empty field, here the second one. In the next line the list itself is
  // empty, so it has no field to match and the answer is 0.
  EXPECT_EQ(ListFind(S("a,,b"), S(""), ','), 2);
  EXPECT_EQ(ListFind(S(""), S(""), ','), 0);
  EXPECT_EQ(ListFind(S("'x,y',z"), S("'x,y'"), ','), 1);
  EXPECT_EQ(ListFind(S("x;y;y"), S("y"), ';'), 2);
  EXPECT_EQ(ListFind(S("abc"), S("abcd"), ','), 0);

  DynString nums = S("1, 23 ,'7',yes,x,-4");
  // The index is the field number. Entries 0 and 7 lie outside the six fields and read 0, just as
  // the non-number "x" does. Blanks and quotes around a number are ignored, and "yes" reads 1.
  int16_t want[] = {0, 1, 23, 7, 1, 0, -4, 0};
  for (uint16_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ListFieldNumber(nums, ',', i), want[i]);
  }

  EXPECT_EQ(Str(ListToBytes(S("65, 66,'67',300"))), "ABC,");  // 300 mod 256 is ','
  EXPECT_EQ(Str(ListToBytes(S("0,1"))), "\0\1"sv);
  EXPECT_EQ(Str(ListToBytes(S(""))), "");

  // The last argument selects the longest field with 0 and the shortest with 1; it is not a field
  // number. The widths here are 2, 4 and 1, since the quotes around cdef are not counted, giving 4
  // and 1.
  EXPECT_EQ(ListFieldWidth(S("ab,'cdef',g"), ',', 0), 4);
  EXPECT_EQ(ListFieldWidth(S("ab,'cdef',g"), ',', 1), 1);
  EXPECT_EQ(ListFieldWidth(S("abc"), ',', 1), 3);
  EXPECT_EQ(ListFieldWidth(S(""), ',', 0), 0);
  EXPECT_EQ(ListFieldWidth(S(""), ',', 1), 0);
}

TEST_F(ListTest, SetField) {
  struct Case {
    std::string_view list, text;
    // The sign selects the operation: a positive n replaces field n, 0 appends, and a negative n
    // removes field -n and ignores the text. Replacing field 5 of "a,b" first adds separators
    // until the list has five fields, hence "a,b,,,X".
    int n;
    std::string_view want;
  } cases[] = {
      {"a,b,c", "X", 2, "a,X,c"}, {"a,b,c", "X", 1, "X,b,c"},
      {"a,b,c", "X", 3, "a,b,X"}, {"a,b", "X", 5, "a,b,,,X"},  // padded with separators
      {"", "X", 3, ",,X"},        {"", "X", 1, "X"},
      {"", "X", 0, "X"},  // append to an empty list
      {"a,b", "X", 0, "a,b,X"},   {"a,b,", "X", 0, "a,b,,X"},
      {"a,b,", "X", 3, "a,b,X"},  {"a,'b,c',d", "X", 3, "a,'b,c',X"},
      {"a,b", "", 1, ",b"},       {"a,b,c", "", -1, "b,c"},  // the separator after field 1 goes
      {"a,b,c", "", -2, "a,c"},                              // otherwise the one before
      {"a,b,c", "", -3, "a,b"},   {"a,b,", "", -3, "a,b"},
      {"a", "", -1, ""},          {"a,b", "ignored", -1, "b"},
      {"a,b,c", "", -7, "a,b,c"},  // beyond the count: unchanged
      {"", "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " #" + std::to_string(c.n));
    EXPECT_EQ(Str(ListSetField(S(c.list), S(c.text), ',', c.n)), c.want);
  }
  EXPECT_EQ(Str(ListSetField(S("x:y"), S("Z"), ':', 2)), "x:Z");
  EXPECT_EQ(Str(ListSetField(S("x\0y"sv), S("Z"), '\0', 0)), "x\0y\0Z"sv);
  // INT32_MIN has no positive counterpart in 32 bits, so a plain negation would overflow. It must
  // act like other removals beyond the count and leave the list unchanged.
  EXPECT_EQ(Str(ListSetField(S("a"), S(""), ',', INT32_MIN)), "a");
}

TEST_F(ListTest, TooLongResultsAreRefused) {
  std::string big(65000, 'a');
  // 65,000 bytes, one separator and 600 bytes make 65,601, more than a 16-bit length can hold. The
  // append must return an error instead of a shortened or wrapped string.
  DynString r = ListSetField(S(big), S(std::string(600, 'b')), ',', 0);
  EXPECT_TRUE(StrIsError(r));
  EXPECT_EQ(r.length, STRINGTOOLONG);
  // Field 70,000 of an empty list needs 69,999 separators before the "x", 70,000 bytes in total.
  // The INT32_MAX case below checks that working out this size does not overflow.
  EXPECT_EQ(ListSetField(S(""), S("x"), ',', 70000).length, STRINGTOOLONG);
  EXPECT_EQ(ListSetField(S(""), S("x"), ',', INT32_MAX).length, STRINGTOOLONG);
  // Exactly 65,535 bytes still fits.
  EXPECT_EQ(ListSetField(S(std::string(65533, 'a')), S("b"), ',', 0).length, 65535);

  // Neither list is too long alone; the union needs 40,000 + 1 + 30,000 = 70,001 bytes.
  std::string a(40000, 'a'), b(30000, 'b');
  EXPECT_EQ(ListUnion(S(a), ',', S(b), ',').length, STRINGTOOLONG);
}

TEST_F(ListTest, UnionAndDifference) {
  // The second list is split with its own separator, but the result is joined with the first
  // one's. Fields already present are skipped and new ones follow in their order of appearance, so
  // c and d are appended.
  EXPECT_EQ(Str(ListUnion(S("a,b"), ',', S("b;c;a;d"), ';')), "a,b,c,d");
  EXPECT_EQ(Str(ListUnion(S(""), ',', S("x,x,y"), ',')), "x,y");
  EXPECT_EQ(Str(ListUnion(S("a"), ',', S("b,"), ',')), "a,b");  // empty fields do not join
  EXPECT_EQ(Str(ListUnion(S("a,b"), ',', S(""), ',')), "a,b");
  EXPECT_EQ(Str(ListUnion(S("a"), ':', S("A,a"), ',')), "a:A");

  // What remains keeps its order and the first list's separator. Fields are compared and copied
  // raw, so 'b,c' in the last case keeps its quotes.
  EXPECT_EQ(Str(ListDifference(S("a,b,c,d"), ',', S("b;d"), ';')), "a,c");
  EXPECT_EQ(Str(ListDifference(S("a,b"), ',', S(""), ',')), "a,b");
  EXPECT_EQ(Str(ListDifference(S("a,b"), ',', S("b,a"), ',')), "");
  EXPECT_EQ(Str(ListDifference(S("a,'b,c'"), ',', S("a"), ',')), "'b,c'");
}

// Both bounds are inclusive, and a range without a dash stands for one value. The large cases need
// 64-bit bounds: 10,000,000,000 does not fit in 32 bits.
TEST_F(ListTest, Ranges) {
  struct Case {
    std::string_view range;
    int64_t value;
    bool want;
  } cases[] = {
      {"10-20", 15, true},
      {"10-20", 10, true},
      {"10-20", 20, true},
      {"10-20", 21, false},
      {"10-20", 9, false},
      {"5", 5, true},
      {"5", 6, false},
      {"10-15-20", 18, true},  // lo is the first field, hi the last
      {" 3 - 7 ", 7, true},
      {"10000000000-20000000000", 15000000000, true},
      {"10000000000-20000000000", 25000000000, false},
      {"0-99999999999999999999", INT64_MAX, true},  // saturates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range));
    EXPECT_EQ(RangeContains(S(c.range), c.value), c.want);
  }
  // The result is the 1-based number of the first range that holds the value, and 0 means none.
  // The third field, "30", is a range of one value.
  EXPECT_EQ(ListRangeFind(S("1-5,10-20,30"), 30), 3);
  EXPECT_EQ(ListRangeFind(S("1-5,10-20,30"), 12), 2);
  EXPECT_EQ(ListRangeFind(S("1-5,10-20,30"), 7), 0);
  EXPECT_EQ(ListRangeFind(S(""), 0), 0);
}

TEST_F(ListTest, KeyValue) {
  struct Case {
    std::string_view text, name;
    // The flags are bits: 1 asks for cleaning and 4 for settings separated by NULs, where a value
    // may contain blanks. With flag 4, "name=two words" gives both words, while "name:v rest"
    // without it gives just "v".
    int flags;
    std::string_view want;
  } cases[] = {
      {"/name=x/other=y", "name", 0, "x"},
      {"/name=x/other=y", "other", 0, "y"},
      {"/rename=x", "name", 0, ""},             // preceded by a letter
      {"/rename=x /name=z", "name", 0, "z"},    // the search goes on
      {"/name='a b'/z=1", "name", 3, "a b"},    // cleaned: quotes gone, blank kept
      {"/name='a b'/z=1", "name", 0, "'a b'"},  // raw
      {"/name='a b'", "name", 1, "a b"},
      {"/name=abc", "name", 3, "ABC"},  // a plain word is cleaned to upper case
      {"/name=abc", "name", 2, "abc"},  // flag 2 alone does nothing
      {"name:v rest", "name", 0, "v"},
      {"a=1&name=2&c=3", "name", 0, "2"},
      {"x name=", "name", 0, ""},
      {"/NAME=x", "name", 0, ""},         // names are case-sensitive
      {"name=2 name:1", "name", 0, "1"},  // "name:" is looked for first
      {"'/name=x'", "name", 0, ""},       // inside quotes
      {"a=1\0name=two words\0c=3"sv, "name", 4, "two words"},
      {"xname=1\0name=2"sv, "name", 4, "2"},
      {"a b=1\0name=1"sv, "b", 4, ""},  // flag 4: only after a NUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::string(c.name));
    EXPECT_EQ(Str(KeyValueGet(S(c.text), S(c.name), c.flags)), c.want);
  }
  // The value ends at the first blank outside quotes. Here a blank follows the "=" directly, so
  // the value is empty. The next two lines show that quotes keep the case while a plain word is
  // turned to upper case.
  EXPECT_EQ(Str(KeyValueClean(S("/APNAME= tl0011 "), S("APNAME"))), "");
  EXPECT_EQ(Str(KeyValueClean(S("/APNAME='tl0011'"), S("APNAME"))), "tl0011");
  EXPECT_EQ(Str(KeyValueClean(S("/APNAME=tl0011"), S("APNAME"))), "TL0011");

  StrSpan f = KeyValueFind(S("/a=1/bb=xyz"), S("bb"), 0);
  // In "/a=1/bb=xyz" the second "=" is at offset 7, so the value starts at 8. The span covers the
  // value without its name.
  EXPECT_EQ(f.offset, 8);
  EXPECT_EQ(f.length, 3);

  // Zero means found, despite the name. A setting with an empty value counts as found, which
  // KeyValueGet alone cannot tell from a missing one.
  EXPECT_EQ(KeyValueExists(S("/name="), S("name")), 0);
  EXPECT_EQ(KeyValueExists(S("/name=1"), S("name")), 0);
  EXPECT_NE(KeyValueExists(S("/name"), S("name")), 0);
  EXPECT_NE(KeyValueExists(S("/rename=x"), S("name")), 0);
  EXPECT_EQ(KeyValueExists(StrError(BADCOMMANDLINE), S("name")), BADCOMMANDLINE);
}

TEST_F(ListTest, ErrorStringsPassThrough) {
  const DynString e = StrError(BADSTRINGTYPE);
  const DynString ok = S("a,b");
  // An error in either argument must come back with its code unchanged, so that a caller can chain
  // calls and check once at the end.
  DynString results[] = {
      ListField(e, ',', 1),
      ListSetField(e, ok, ',', 1),
      ListSetField(ok, e, ',', 1),
      ListUnion(e, ',', ok, ','),
      ListUnion(ok, ',', e, ','),
      ListDifference(e, ',', ok, ','),
      ListDifference(ok, ',', e, ','),
      ListToBytes(e),
      KeyValueGet(e, S("a"), 0),
      KeyValueGet(ok, e, 0),
  };
  for (size_t i = 0; i < std::size(results); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(StrIsError(results[i]));
    EXPECT_EQ(results[i].length, BADSTRINGTYPE);
  }
  // These functions return no string and cannot carry the code. They answer as if nothing was
  // found.
  EXPECT_EQ(ListFind(e, S("a"), ','), 0);
  EXPECT_EQ(ListFieldNumber(e, ',', 1), 0);
  EXPECT_FALSE(RangeContains(e, 0));
  EXPECT_EQ(KeyValueFind(e, S("a"), 0).offset, kNotFound);
}

TEST_F(ListTest, MarkDiscipline) {
  DynString list = StrCopy(S("alpha,'b,c',gamma,delta"));
  // The mark is taken after the copy, so releasing to m drops later strings but keeps the list
  // itself.
  uint16_t m = StrMark();

  ListField(list, ',', 3);
  ListFind(list, S("gamma"), ',');
  ListCount(list, ',');
  ListFieldNumber(list, ',', 2);
  ListToBytes(S("1,2"));
  // ListToBytes has to build new bytes, so its result is dropped here before the mark is checked.
  // The quoted value in the next call needs no new string: its cleaned form is already part of the
  // text.
  StrRelease(m);
  KeyValueGet(S("/a='x'"), S("a"), 3);
  EXPECT_EQ(StrMark(), m);

  // Expects exactly one string above m, which must also be the newest, so no temporary may remain.
  // The text is compared before the release, as its bytes belong to the area until then.
  auto one_result = [&](DynString r, std::string_view want) {
    EXPECT_EQ(Str(r), want);
    EXPECT_EQ(StrMark(), m + 1);
    EXPECT_EQ(StrNewest().data, r.data);
    StrRelease(m);
  };
  one_result(ListSetField(list, S("X"), ',', 2), "alpha,X,gamma,delta");
  one_result(ListUnion(list, ',', S("delta,eps"), ','), "alpha,'b,c',gamma,delta,eps");
  one_result(ListDifference(list, ',', S("gamma"), ','), "alpha,'b,c',delta");
  // Unlike the quoted value above, this one changes to upper case and so needs a string of its
  // own.
  one_result(KeyValueGet(S("/a=xy"), S("a"), 3), "XY");
  EXPECT_EQ(StrAreaState().index, m);
}

}  // namespace
