// Text operations: quote-rule searches, comparisons, clean/quote/brackets,
// replacement, substrings, small-integer reading, error strings passing
// through, and the mark each operation leaves behind.
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/status.h"
#include "core/strarea.h"

namespace {

using namespace tl;
using namespace std::string_view_literals;

// Checks the text operations on length-counted strings: searching, comparing, cleaning, quoting,
// replacing, cutting and reading small integers. S wraps test text without copying, so the text
// behind it must outlive the result, while Str copies a result out for comparison. Operations
// return either a view into their argument or a new string in the area, and the last test pins
// down which does which. Failures travel as error strings, and some also leave an entry in the
// global error record, which the fixture clears around each test.
DynString S(std::string_view v) { return StrMake(v.data(), uint16_t(v.size())); }
std::string Str(DynString s) { return std::string(StrView(s)); }

class TextTest : public ::testing::Test {
 protected:
  // The block table must exist before anything allocates, and the record is cleared so that a test
  // can expect 0 after successful calls.
  void SetUp() override {
    MemSetSizes(512, 0xFFFF);
    ASSERT_EQ(MemInit(), 0);
    ErrorRecord(2, 0, 0, 0);
  }
  void TearDown() override {
    ErrorRecord(2, 0, 0, 0);
    MemFinish(true);
  }
};

TEST_F(TextTest, FindCharFollowsQuoteRule) {
  struct Case {
    std::string_view text;
    uint16_t start;
    char c;
    bool plain;
    uint16_t want;
  } cases[] = {
      {"a,b", 0, ',', false, 1},
      {"'a,b',c", 0, ',', false, 5},
      {"'a,b',c", 0, ',', true, 2},
      {"\"it's\",x", 0, ',', false, 6},  // the other quote means nothing inside
      {"'it\"s',x", 0, ',', false, 6},
      {"'a,b", 0, ',', false, kNotFound},  // unclosed quote hides the rest
      {"'a,b", 0, ',', true, 2},
      {"ab'c'", 0, '\'', false, 2},  // a quote character itself can be found
      {"a,b,c", 2, ',', false, 3},
      {"a,b", 3, ',', false, kNotFound},
      {"a,b", 200, ',', false, kNotFound},
      {"", 0, ',', false, kNotFound},
  };
  // In 'a,b',c the quote opened at 0 closes at 4, so the comma found is at 5, while a plain search
  // stops at 2. Results count from the start of the text even when start is not 0, and a start at
  // or past the end finds nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(StrFindChar(S(c.text), c.start, c.c, c.plain), c.want);
  }
}

TEST_F(TextTest, OtherSearches) {
  EXPECT_EQ(StrFindAny(S("ab'c;d';e:f"), 0, S(";:"), false), 7);
  EXPECT_EQ(StrFindAny(S("ab'c;d';e:f"), 0, S(";:"), true), 4);
  EXPECT_EQ(StrFindAny(S("abc"), 0, S("xyz"), true), kNotFound);

  EXPECT_EQ(StrFindText(S("xx'abc'abc"), S("abc"), false), 7);
  EXPECT_EQ(StrFindText(S("xx'abc'abc"), S("abc"), true), 3);
  // The match fails at 0 after three equal characters, and the search has to resume at 1 and not
  // after them, or the hit at 2 would be lost.
  EXPECT_EQ(StrFindText(S("ababac"), S("abac"), true), 2);
  EXPECT_EQ(StrFindText(S("ab"), S("abc"), true), kNotFound);
  // Empty search text is reported as not found, and counting it gives 0, so a caller's loop over
  // matches cannot stand still on it.
  EXPECT_EQ(StrFindText(S("ab"), S(""), true), kNotFound);
  EXPECT_EQ(StrFindTextFrom(S("abcabc"), 1, S("abc"), true), 3);

  // The last comma lies inside quotes at 6, so the quote rule falls back to the one at 3.
  EXPECT_EQ(StrFindLastChar(S("a,b,'c,d'"), ',', false), 3);
  EXPECT_EQ(StrFindLastChar(S("a,b,'c,d'"), ',', true), 6);
  EXPECT_EQ(StrFindLastChar(S("abc"), ',', true), kNotFound);
  EXPECT_EQ(StrFindLastAny(S("a.b,'c.d'"), S(".,"), false), 3);
  EXPECT_EQ(StrFindLastAny(S("a.b,'c.d'"), S(".,"), true), 6);

  EXPECT_EQ(StrCountText(S("aaaa"), S("aa"), true), 2);  // non-overlapping
  EXPECT_EQ(StrCountText(S("x,'x',x"), S("x"), false), 2);
  EXPECT_EQ(StrCountText(S("x,'x',x"), S("x"), true), 3);
  EXPECT_EQ(StrCountText(S("abc"), S(""), true), 0);
}

TEST_F(TextTest, Comparisons) {
  EXPECT_EQ(StrCompareBytes("abc", "abd", 3), -1);
  EXPECT_EQ(StrCompareBytes("abd", "abc", 3), 1);
  EXPECT_EQ(StrCompareBytes("abc", "abd", 2), 0);
  EXPECT_EQ(StrCompareBytes("\x80", "a", 1), 1);  // unsigned bytes
  EXPECT_EQ(StrCompareBytes(nullptr, "a", 1), STROUTBOUND);
  // Null is checked before the length, so even comparing zero bytes is an error here.
  EXPECT_EQ(StrCompareBytes("a", nullptr, 0), STROUTBOUND);

  EXPECT_EQ(StrCompare(S("ab"), S("abc")), -1);  // shorter is smaller when equal
  EXPECT_EQ(StrCompare(S("abc"), S("ab")), 1);
  EXPECT_EQ(StrCompare(S("b"), S("abc")), 1);
  EXPECT_EQ(StrCompare(S("\xE9"), S("z")), 1);
  EXPECT_EQ(StrCompare(S(""), S("")), 0);
  // An error code comes back in place of an order, so callers have to tell it apart from -1, 0 and
  // 1.
  EXPECT_EQ(StrCompare(StrError(BADSTRINGTYPE), S("")), BADSTRINGTYPE);
}

TEST_F(TextTest, CaseTrimUnquoteClean) {
  EXPECT_EQ(Str(StrCase(S("aBc1\xE9"), 1)), "ABC1\xE9");
  EXPECT_EQ(Str(StrCase(S("aBc1\xC9"), 0)), "abc1\xC9");
  // Only mode 1 gives upper case; 0 and this unknown mode both give lower case.
  EXPECT_EQ(Str(StrCase(S("aBc"), 7)), "abc");

  // The mode is a pair of bits: 1 trims the front, 2 the end and 3 both.
  EXPECT_EQ(Str(StrTrim(S(" \tab \t"), 1)), "ab \t");
  EXPECT_EQ(Str(StrTrim(S(" \tab \t"), 2)), " \tab");
  EXPECT_EQ(Str(StrTrim(S(" \tab \t"), 3)), "ab");
  // The extra argument replaces the blanks as the set to trim. Mode 1 takes off the leading zeros
  // and leaves the last one.
  EXPECT_EQ(Str(StrTrim(S("00120"), 1, S("0"))), "120");
  EXPECT_EQ(Str(StrTrim(S("   "), 3)), "");

  struct Case {
    std::string_view in, clean;
  } cases[] = {
      {"  abc ", "abc"},  // case kept: blanks were removed
      {"abc", "ABC"},     // plain word: upper case
      {"'abc'", "abc"},   // quoted: case kept
      {"tl0011", "TL0011"},
      {"'tl0011'", "tl0011"},
      {"\"x y\"", "x y"},
      {" 'x y' ", "x y"},  // trimmed, then unquoted
      {"'a\"", "'A\""},    // mismatched quotes are not a pair
      {"'", "'"},
      {"''", ""},
      {"", ""},
      {"\xE9t\xE9", "\xE9T\xE9"},  // A..Z only
      {"'a,b'", "a,b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(Str(StrClean(S(c.in))), c.clean);
  }
  // Trimming and unquoting are views into the argument.
  DynString q = S(" 'x' ");
  // One blank and one quote are skipped, so the result begins 2 bytes into the argument and stays
  // valid only as long as that does.
  EXPECT_EQ(StrClean(q).data, q.data + 2);
  EXPECT_EQ(Str(StrUnquote(S("\"a\""))), "a");
  EXPECT_EQ(Str(StrUnquote(S("a"))), "a");
}

TEST_F(TextTest, QuoteAndBrackets) {
  EXPECT_EQ(Str(StrQuote(S("abc"), '\'')), "'abc'");
  // When the text contains the requested quote, the other kind is used. Text with both kinds
  // cannot be quoted at all and gives an error.
  EXPECT_EQ(Str(StrQuote(S("it's"), '\'')), "\"it's\"");
  EXPECT_EQ(Str(StrQuote(S("say \"x\""), '"')), "'say \"x\"'");
  EXPECT_EQ(Str(StrQuote(S(""), '"')), "\"\"");
  DynString both = StrQuote(S("it's \"x\""), '\'');
  EXPECT_TRUE(StrIsError(both));
  EXPECT_EQ(both.length, BADINPUTDATA);

  EXPECT_EQ(Str(StrEnclose(S("x"), '(')), "(x)");
  EXPECT_EQ(Str(StrEnclose(S("x"), '[')), "[x]");
  EXPECT_EQ(Str(StrEnclose(S("x"), '{')), "{x}");
  EXPECT_EQ(Str(StrEnclose(S("x"), '<')), "<x>");
  // A character that is not an opening bracket is used on both sides.
  EXPECT_EQ(Str(StrEnclose(S("x"), '%')), "%x%");
  EXPECT_EQ(StrIsEnclosed(S("(x)"), '('), 1);
  EXPECT_EQ(StrIsEnclosed(S("()"), '('), 1);
  EXPECT_EQ(StrIsEnclosed(S("%"), '%'), 0);  // needs more than one character
  EXPECT_EQ(StrIsEnclosed(S("(x]"), '('), 0);

  struct Case {
    std::string_view text;
    char opener;
    bool plain;
    std::string_view want;
  } cases[] = {
      {"x(a(b)c)y", '(', false, "a(b)c"}, {"%APNAME%x", '%', false, "APNAME"},
      {"(a)(b)", '(', false, "a"},        {"f[[1],[2]]", '[', false, "[1],[2]"},
      {"x(a(b", '(', false, ""},  // never balances
      {"x(a(b)", '(', false, ""},         {"none", '(', false, ""},
      {"('(')x)", '(', false, "'('"},  // quoted opener does not count
      {"'%a%'%b%", '%', false, "b"},   // quoted sections are skipped
  };
  // Nested openers raise a depth that closers lower: in x(a(b)c)y the first closer only returns to
  // depth 1, so the second ends the match. With % both ends are the same character and nothing
  // nests. A missing partner gives empty text, which looks the same as an empty pair.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(Str(StrBetween(S(c.text), c.opener, c.plain)), c.want);
  }

  // The span covers the content and not the brackets: the inner opener is at 4, so b is at offset
  // 5 with length 1.
  StrSpan in = StrInnermost(S("f(a,(b),c)"), '(', ')', false);
  EXPECT_EQ(in.offset, 5);
  EXPECT_EQ(in.length, 1);
  // A closer that comes before the opener does not make a pair.
  EXPECT_EQ(StrInnermost(S("a)b("), '(', ')', false).offset, kNotFound);
  EXPECT_EQ(StrInnermost(S("'(x)'(y)"), '(', ')', false).offset, 6);
}

TEST_F(TextTest, BetweenPlainCountsQuotedBrackets) {
  // In plain mode the "(" inside the quotes is counted, so the first ")" does
  // not balance and the next one is taken.
  EXPECT_EQ(Str(StrBetween(S("('(')x)"), '(', true)), "'(')x");
  // Two counted openers face a single closer, so the depth never returns to 0.
  EXPECT_EQ(Str(StrBetween(S("('(')x"), '(', true)), "");
}

TEST_F(TextTest, Replace) {
  struct Case {
    std::string_view text, search, repl;
    bool plain;
    std::string_view want;
  } cases[] = {
      {"a-b-c", "-", "+", false, "a+b+c"},
      {"aaa", "aa", "b", true, "ba"},
      {"a--b--", "--", "", true, "ab"},
      {"ab", "b", "xyz", true, "axyz"},
      {"x,'x',x", "x", "y", false, "y,'x',y"},  // quoted sections untouched
      {"x,'x',x", "x", "y", true, "y,'y',y"},
      {"it's 'q'", "'", "`", false, "it`s `q`"},  // a lone quote is searched plainly
      {"abc", "", "z", true, "abc"},
      {"abc", "q", "z", true, "abc"},
      {"", "a", "b", true, ""},
  };
  // Matches are taken from the left without overlap, so aaa with aa replaced gives ba. Inserted
  // text is not searched again, which is why b can become xyz without further effect. An empty
  // search text leaves the input as it is.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.search));
    EXPECT_EQ(Str(StrReplace(S(c.text), S(c.search), S(c.repl), c.plain)), c.want);
  }
  EXPECT_EQ(ErrorRecorded(), 0u);

  // The search table is divided evenly among the replacement characters: four characters for two
  // replacements make the items << and >>.
  EXPECT_EQ(Str(StrReplaceTable(S("a<<b>>c<<"), S("<<>>"), S("()"))), "a(b)c(");
  // With no replacement characters there is no item length to work out, so the text comes back
  // unchanged.
  EXPECT_EQ(Str(StrReplaceTable(S("abc"), S("b"), S(""))), "abc");
  // Items are applied in table order over the previous result.
  EXPECT_EQ(Str(StrReplaceTable(S("ab"), S("aB"), S("Bx"))), "xb");

  // Each character is translated once in a single pass; two passes would turn the new commas back
  // into dots.
  EXPECT_EQ(Str(StrTranslate(S("a.b,c"), ".,", ",.")), "a,b.c");
  EXPECT_EQ(Str(StrTranslate(S("abc"), "abc", "X")), "Xbc");  // no partner: kept
  // Length decides where the text ends, so a zero byte inside is kept like any other character.
  EXPECT_EQ(Str(StrTranslate(S("a\0b"sv), "ab", "xy")), "x\0y"sv);
  EXPECT_EQ(Str(StrTranslate(S("ab"), nullptr, nullptr)), "ab");

  EXPECT_EQ(Str(StrKeepChars(S("a1b2c3"), S("0123456789"))), "123");
  // Runs inside quotes stay as they are unless plain is set.
  EXPECT_EQ(Str(StrSqueeze(S("a  'b  c'  d"), ' ', false)), "a 'b  c' d");
  EXPECT_EQ(Str(StrSqueeze(S("a  'b  c'  d"), ' ', true)), "a 'b c' d");
  EXPECT_EQ(Str(StrSqueeze(S("--"), '-', true)), "-");
  EXPECT_EQ(Str(StrRepeat(S("ab"), 3)), "ababab");
  EXPECT_EQ(Str(StrRepeat(S("ab"), 0)), "");
  EXPECT_EQ(Str(StrRepeat(S(""), 9)), "");
  EXPECT_EQ(Str(StrChar('q')), "q");
}

TEST_F(TextTest, TooLongResultsAreRefused) {
  std::string big(256, 'x');
  // 256 times 256 is 65,536, one more than a length can hold; 65,535 repeats of one character just
  // fit.
  DynString r = StrRepeat(S(big), 256);  // 65,536 bytes
  EXPECT_TRUE(StrIsError(r));
  EXPECT_EQ(r.length, STRINGTOOLONG);
  EXPECT_EQ(StrRepeat(S("a"), 65535).length, 65535);

  std::string text(40000, 'a');
  // Each of the 40,000 characters doubles, giving 80,000.
  DynString rep = StrReplace(S(text), S("a"), S("bb"), true);
  EXPECT_TRUE(StrIsError(rep));
  EXPECT_EQ(rep.length, STRINGTOOLONG);
  // The recorded code differs from the returned one: the caller gets STRINGTOOLONG, while the
  // record holds MEMTESTERROR under the concatenation module.
  EXPECT_EQ(ErrorRecorded(), (uint32_t(ModStrConcat) << 16) | MEMTESTERROR);

  std::string max(65534, 'a');
  // Two added characters bring 65,534 to 65,536, just over the limit.
  EXPECT_EQ(StrQuote(S(max), '\'').length, STRINGTOOLONG);
  EXPECT_EQ(StrEnclose(S(max), '(').length, STRINGTOOLONG);
}

TEST_F(TextTest, ReplaceReportsFullArea) {
  // Fill the area so that only a little room is left.
  while (StrFreeSpace() > 60000) ASSERT_FALSE(StrIsError(StrAlloc(60000)));
  while (StrFreeSpace() > 200) ASSERT_FALSE(StrIsError(StrAlloc(100)));
  uint16_t m = StrMark();
  std::string text(100, 'a');
  // The result would need 300 bytes and at most 200 are free, so space fails here long before the
  // length limit.
  DynString r = StrReplace(S(text), S("a"), S("bbb"), true);
  EXPECT_TRUE(StrIsError(r));
  EXPECT_EQ(r.length, OUTOFMEMORY);
  EXPECT_EQ(ErrorRecorded(), (uint32_t(ModStrConcat) << 16) | MEMTESTERROR);
  EXPECT_EQ(StrRelease(m), m);
}

TEST_F(TextTest, SubAndWriteAt) {
  struct Case {
    int start;
    uint16_t count;
    std::string_view want;
  } cases[] = {
      {1, 3, "ell"},     {1, 0xFFFF, "ello"}, {3, 10, "lo"}, {-2, 0xFFFF, "lo"},
      {-2, 1, "lo"},  // a negative start runs to the end
      {-10, 0, "hello"}, {5, 1, ""},          {10, 3, ""},   {0, 0, ""},
  };
  DynString hello = S("hello");
  // A negative start counts from the end and ignores count: -2 in hello begins at 3. One that
  // reaches before the text, such as -10, begins at 0, and a start past the end gives an empty
  // view.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    DynString v = StrSub(hello, c.start, c.count);
    EXPECT_EQ(Str(v), c.want);
    EXPECT_TRUE(v.data >= hello.data && v.data <= hello.data + hello.length);  // a view
  }

  struct W {
    int pos;
    std::string_view src, want;
  } writes[] = {
      {4, "XYZ", "abcdXY"}, {-2, "XYZ", "abcdXY"}, {-10, "XYZ", "XYZdef"},
      {6, "XYZ", "abcdef"}, {0, "", "abcdef"},     {1, "Q", "aQcdef"},
  };
  // Writing is cut to the target: at 4 in six bytes only XY of XYZ fits, and the call still
  // returns 0. Position -2 means 4 as well.
  for (const W& w : writes) {
    SCOPED_TRACE(w.pos);
    // The write goes straight through the descriptor into this buffer, so it needs an array and
    // not a literal.
    char buf[8] = "abcdef";
    buf[6] = '#';  // past the target: must stay
    EXPECT_EQ(StrWriteAt(StrMake(buf, 6), w.pos, S(w.src)), 0);
    EXPECT_EQ(std::string_view(buf, 6), w.want);
    EXPECT_EQ(buf[6], '#');
  }
  DynString orig = S("abcdef");
  // Unlike StrWriteAt this changes a copy, which matters because the original here points into a
  // literal.
  EXPECT_EQ(Str(StrOverwrite(orig, 2, S("ZZ"))), "abZZef");
  EXPECT_EQ(Str(orig), "abcdef");
}

TEST_F(TextTest, SmallIntegers) {
  struct Case {
    std::string_view text;
    int16_t want;
  } cases[] = {
      {"42", 42},         {"  -7x", -7},
      {"+3", 3},          {"\t12", 12},
      {"yes", 1},         {"Si", 1},
      {"on", 1},          {"y", 1},
      {"S", 1},           {" yes", 0},
      {"abc", 0},         {"", 0},
      {"-", 0},           {"70000", 4464},
      {"-32768", -32768}, {"32767", 32767},
      {"65535", -1},      {"99999999999999999999", -1},  // 10^20 - 1 is 0xFFFF modulo 2^16
  };
  // Digits wrap modulo 65,536 and are then read as signed, so 70,000 becomes 4,464 and 65,535
  // becomes -1. Numbers may have leading blanks and trailing text, but a yes word must be the
  // whole field, so one blank in front makes it 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(StrToInt(S(c.text)), c.want);
  }
  // An error string reads as 0, so a caller who must tell the two apart has to check the string
  // first.
  EXPECT_EQ(StrToInt(StrError(OUTOFMEMORY)), 0);

  EXPECT_EQ(IsYesWord(S("YES")), 1);
  EXPECT_EQ(IsYesWord(S("yEs")), 1);
  EXPECT_EQ(IsYesWord(S("no")), 0);
  EXPECT_EQ(IsYesWord(S("YE")), 0);
  EXPECT_EQ(IsYesWord(S("YES,SI")), 0);  // whole field only
  EXPECT_EQ(IsYesWord(S("")), 0);

  EXPECT_EQ(Str(FirstNonEmpty(S(""), S("b"))), "b");
  EXPECT_EQ(Str(FirstNonEmpty(S("a"), S("b"))), "a");
  // An error string counts as non-empty and is returned, so the fallback does not hide the
  // failure.
  EXPECT_TRUE(StrIsError(FirstNonEmpty(StrError(OUTOFMEMORY), S("b"))));
  EXPECT_EQ(NonZero(0, 5), 5);
  EXPECT_EQ(NonZero(-3, 5), -3);
  EXPECT_EQ(IntMax(-1, 1), 1);
  EXPECT_EQ(IntMin(-1, 1), -1);
  EXPECT_EQ(IntMax(int16_t(-32768), 0), 0);
}

TEST_F(TextTest, ErrorStringsPassThrough) {
  const DynString e = StrError(BADSTRINGTYPE);
  const DynString ok = S("abc");
  DynString results[] = {
      StrCase(e, 1),
      StrTrim(e, 3),
      StrUnquote(e),
      StrClean(e),
      StrQuote(e, '\''),
      StrEnclose(e, '('),
      StrBetween(e, '(', false),
      StrReplace(e, ok, ok, false),
      StrReplace(ok, e, ok, false),
      StrReplace(ok, ok, e, false),
      StrReplaceTable(e, ok, ok),
      StrTranslate(e, "a", "b"),
      StrKeepChars(e, ok),
      StrSqueeze(e, ' ', false),
      StrRepeat(e, 2),
      StrSub(e, 0, 1),
      StrOverwrite(e, 0, ok),
      StrOverwrite(ok, 0, e),
  };
  // The same code must come out whichever operand carried it, including the search and replacement
  // texts.
  for (size_t i = 0; i < std::size(results); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(StrIsError(results[i]));
    EXPECT_EQ(results[i].length, BADSTRINGTYPE);
  }
  EXPECT_EQ(StrWriteAt(e, 0, ok), BADSTRINGTYPE);
  // Searches and counts have no way to return a code, so an error string looks like text without a
  // match.
  EXPECT_EQ(StrFindChar(e, 0, 'a', true), kNotFound);
  EXPECT_EQ(StrCountText(e, ok, true), 0);
  EXPECT_EQ(ErrorRecorded(), 0u);  // passing an error on records nothing
}

TEST_F(TextTest, MarkDiscipline) {
  // The source is copied into the area below the mark, so releasing to m later leaves it intact.
  DynString text = StrCopy(S("a-b-'c-d'-e"));
  uint16_t m = StrMark();

  // Views allocate nothing.
  StrSub(text, 2, 3);
  StrClean(S(" 'x' "));
  StrBetween(S("(a)"), '(', false);
  StrTrim(text, 3);
  EXPECT_EQ(StrMark(), m);

  // New strings: exactly one result, just above the caller's mark.
  auto one_result = [&](DynString r) {
    EXPECT_FALSE(StrIsError(r));
    // Working strings must be gone by now, so that a caller can keep or release exactly one.
    EXPECT_EQ(StrMark(), m + 1);
    EXPECT_EQ(StrNewest().data, r.data);
    // Resets the stack so that the next operation is measured from the same mark.
    StrRelease(m);
  };
  one_result(StrReplace(text, S("-"), S("+"), false));
  // Neither -- nor ab occurs in the text, yet a new string is still made, so callers need not
  // treat the unmatched case differently.
  one_result(StrReplaceTable(text, S("--ab"), S("xy")));
  one_result(StrKeepChars(text, S("abc")));
  one_result(StrSqueeze(text, '-', false));
  // Upper-casing needs new bytes, unlike the quoted word above, which StrClean returns as a view.
  one_result(StrClean(S("abc")));
  one_result(StrQuote(text, '\''));
  EXPECT_EQ(StrAreaState().index, m);
}

}  // namespace
