// Tests of the built-in functions that need nothing above the language layer,
// driven through the evaluator: argument counts and types, defaults, raw
// arguments evaluated (or not) by the function, sorted lists and their
// handles, bracket templates, accumulators, the environment store access and
// the nesting of SQLCHILD. The string area must be left as it was found.
#include "lang/builtins.h"

#include <gtest/gtest.h>

#include <string>

#include "core/num.h"
#include "core/tables.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace tl {
namespace {

// The length goes into 16 bits, so a text of 65,536 bytes or more would wrap without notice:
// 70,000 bytes would become 4,464. Tests must keep their texts below that.
DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

// Every test gets a new memory and variable store, but within one test the variables, arrays and
// environment items set by one Eval are still there for the next. Many rows below depend on that,
// so their order matters.
class BuiltinsTest : public ::testing::Test {
 protected:
  // Memory must exist before the variables can be set up in it. The mark is taken last, so that
  // whatever the setup itself leaves in the string area lies below it and is not counted as a
  // leak.
  void SetUp() override {
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(VarsInit(), 0);
    ErrorRecord(2, 0, 0, 0);
    mark_ = StrMark();
  }
  // The mark is compared while the memory still exists, then things go down in the reverse order
  // of SetUp.
  void TearDown() override {
    EXPECT_EQ(StrMark(), mark_) << "a function left strings behind";
    // BracketTemplates leaves its lookup installed. Without this line the tests that run after it
    // would still resolve names through it.
    MacroSetNameLookup(nullptr);
    VarsDone();
    MemFinish(true);
  }
  // "N:<number text>", "S:<text>", "null" or "E<code>"; the area is released.
  std::string Eval(const std::string& text) {
    // The status has two jobs: for a number or a string it gives the type of the result, otherwise
    // it is the null result or an error code. The result itself waits as the newest entry of the
    // string area, so it has to be read before the release below.
    const Status s = Evaluate(S(text));
    std::string r;
    if (s == kExprNumber) {
      r = "N:" + std::string(StrView(NumNewestToText()));
    } else if (s == kExprString) {
      r = "S:" + std::string(StrView(StrNewest()));
    } else if (s == NullExpression) {
      r = "null";
    } else {
      r = "E" + std::to_string(s);
      // A failed evaluation must have cleaned up after itself. The release below would hide
      // anything it left, so this is checked first.
      EXPECT_EQ(StrMark(), mark_) << text;
    }
    StrRelease(mark_);
    return r;
  }
  static std::string Detail() {
    return std::string(StrView(EnvGet(kEnvSecDialog, kEnvItemErrorDetail)));
  }
  static std::string Str(const char* name) {
    const uint16_t m = StrMark();
    EXPECT_EQ(VarGet(StrFromZ(name)), 0);
    std::string r(StrView(StrNewest()));
    StrRelease(m);
    return r;
  }
  // Rows run from top to bottom in one shared store, so a row may use what an earlier one
  // assigned. The expression is printed on a mismatch because the loop gives all rows the same
  // source line.
  void Run(const char* const (*cases)[2], size_t n) {
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(Eval(cases[i][0]), cases[i][1]) << cases[i][0];
  }
  uint16_t mark_ = 0;
};

// Works only where the table is still a real array. Passed as a pointer, the division would no
// longer give the number of rows.
#define RUN_CASES(table) Run(table, sizeof(table) / sizeof(table[0]))

// ---- Texts and lists ---------------------------------------------------------------

TEST_F(BuiltinsTest, TextFunctions) {
  // MIDS counts from 1, or from the end when negative: -2 in six letters starts at the fifth and
  // gives EF, while -9 in three letters starts at the first. FILTER with a fourth text cuts the
  // third into pieces of equal length: 'onetwo' against '12' makes 6/2 = 3 letters each, so "one"
  // becomes 1, "two" becomes 2 and the blank stays. FIT upper-cases a text unless it is fully
  // quoted, in which case it just drops the quotes. ENVELOP$ closes 40 and 91 with the matching
  // bracket and repeats other characters such as 42.
  const char* const cases[][2] = {
      {"FN#SLEN('abc')", "N:3"},
      {"FN#SLEN('')", "N:0"},
      {"FN$MIDS('ABCDEF';2;3)", "S:BCD"},
      {"FN$MIDS('ABCDEF';-2)", "S:EF"},
      {"FN$MIDS('ABCDEF';-3;1)", "S:D"},
      {"FN$MIDS('ABCDEF';5;10)", "S:EF"},
      {"FN$MIDS('ABCDEF';1.5;2)", "S:BC"},  // whole numbers are rounded
      {"FN$MIDS('ABC';9)", "S:"},
      {"FN$MIDS('ABC';-9)", "S:ABC"},
      {"FN$MIDS('ABC';2;0)", "S:"},
      {"FN$CHNG('a  b   c';'CLEAN')", "S:a b c"},
      {"FN$CHNG(\"a  'b  c'\";'CLEAN')", "S:a 'b  c'"},
      {"FN$CHNG('abc';'UCASE')", "S:ABC"},
      {"FN$CHNG('AbC';'LCASE')", "S:abc"},
      {"FN$CHNG('a-b.c1';'FILTER';'abc')", "S:abc"},
      {"FN$CHNG('aXbYc';'FILTER';'XY';'-+')", "S:a-b+c"},
      {"FN$CHNG('one two';'FILTER';'onetwo';'12')", "S:1 2"},
      {"FN$CHNG('a.b.c';'.';'-')", "S:a-b-c"},
      {"FN$CHNG('abcb';'b')", "S:ac"},
      {"FN$CHNG(\"x 'x' x\";'x';'y')", "S:y 'x' y"},
      {"FN$CHNG(\"x 'x' x\";'x';'y';1)", "S:y 'y' y"},
      {"FN$CHRS(65;3)", "S:AAA"},
      {"FN$CHRS(65)", "S:A"},
      {"FN$CHRS('ab';2)", "S:abab"},
      {"FN$CHRS('x';0)", "S:"},
      {"FN$CHRS('x';-2)", "S:"},
      {"FN$PARM('a,b,c';2)", "S:b"},
      {"FN$PARM('a,b,c')", "S:"},
      {"FN$PARM('a,b,c';0)", "S:"},
      {"FN$PARM('a,b,c';4)", "S:"},
      {"FN$PARM('a;b';2;59)", "S:b"},
      {"FN$PARM(\"'x,y',z\";1)", "S:'x,y'"},
      {"FN$PARM()", "S:"},
      {"FN$TRIM('  a ')", "S:a"},
      {"FN$TRIM('  a ';'LEFTTRIM')", "S:a "},
      {"FN$TRIM('  a ';'RIGHTRIM')", "S:  a"},
      {"FN$TRIM(\" 'a b' \";'FIT')", "S:a b"},
      {"FN$TRIM(' ab ';'FIT')", "S:AB"},
      {"FN$TRIM(\"'ab\";'FIT')", "S:'AB"},
      {"FN$TRIM(1.50)", "S:1.5"},
      {"FN$TRIM()", "S:"},
      {"ENVELOP$('abc')", "S:'abc'"},
      {"ENVELOP$('abc';40)", "S:(abc)"},
      {"ENVELOP$('abc';91)", "S:[abc]"},
      {"ENVELOP$('abc';42)", "S:*abc*"},
      {"EXP$('X$1_Y';A+1)", "S:XA+1Y"},
      {"EXP$('$2_-$1_-$2_';a;b)", "S:b-a-b"},
      {"EXP$('none')", "S:none"},
  };
  RUN_CASES(cases);
}

// The result is a position from 1, or 0 when nothing matches. A third text is a parallel list: 'b'
// is second, so the second number, 2.25, comes back. A third argument of 0 makes the fields ranges
// with both ends included, so 19.5 falls in 10-19.5, but 19.6 lies in the gap before 20 and gives
// 0.
TEST_F(BuiltinsTest, ListNumbers) {
  const char* const cases[][2] = {
      {"FN#PARM('a,b,c')", "N:3"},
      {"FN#PARM('')", "N:0"},
      {"FN#PARM('a,b,c';'c')", "N:3"},
      {"FN#PARM('a,b,c';'x')", "N:0"},
      {"FN#PARM('10,20,30';20)", "N:2"},  // the number is written as text first
      {"FN#PARM('a,b,c';'b';'1.5,2.25,3')", "N:2.25"},
      {"FN#PARM('a,b,c';'x';'1,2,3')", "N:0"},
      {"FN#PARM('0-9,10-19.5,20-30';15;0)", "N:2"},
      {"FN#PARM('0-9,10-19.5,20-30';19.5;0)", "N:2"},
      {"FN#PARM('0-9,10-19.5,20-30';19.6;0)", "N:0"},
      {"FN#PARM('0-9,10-19';25;0)", "N:0"},
      {"FN#PARM('1,5,7';5;0)", "N:2"},  // a field without "-" is a range of one
  };
  RUN_CASES(cases);
}

// Wrong counts are 147, a number where a text is wanted (or the reverse) 128.
TEST_F(BuiltinsTest, ArgumentCountsAndTypes) {
  // An unknown mode word such as 'MIDDLE' is reported like a wrong count. Repeating a character
  // 70,000 times gives 146, the code for a result longer than a string can be.
  const char* const cases[][2] = {
      {"FN#SLEN()", "E147"},
      {"FN#SLEN('a';'b')", "E147"},
      {"FN#SLEN(12)", "E128"},
      {"FN#PARM()", "E147"},
      {"FN#PARM(1)", "E128"},
      {"FN$CHNG('a')", "E147"},
      {"FN$CHNG(1;'UCASE')", "E128"},
      {"FN$CHNG('a';'b';'c';'d';'e')", "E147"},
      {"FN$CHRS('x';'y')", "E128"},
      {"FN$CHRS('x';70000)", "E146"},
      {"FN$MIDS('a')", "E147"},
      {"FN$MIDS(123;1)", "E128"},
      {"FN$MIDS('a';'b')", "E128"},
      {"FN$TRIM('a';'MIDDLE')", "E147"},
      {"FN$TRIM('a';1)", "E128"},
      {"ENVELOP$()", "E147"},
      {"ENVELOP$(1)", "E128"},
      {"EXP$(1)", "E128"},
      {"CHK#()", "E147"},
      {"CHK#('a';1)", "E128"},
      {"_$(1;2;3;4)", "E147"},
      {"_$(5;0;6)", "E128"},
      {"MACRO$()", "E147"},
      {"MACRO$(1)", "E128"},
      {"MACRO$('x';'y')", "E128"},
      {"SORT$()", "E147"},
      {"SORT$(5)", "E128"},
      {"ENVRON$(1)", "E128"},
      {"_#()", "E147"},
  };
  RUN_CASES(cases);
}

// ---- Raw arguments ------------------------------------------------------------------

TEST_F(BuiltinsTest, ConditionalsEvaluateOnlyTheChosenArgument) {
  // The assignments prove that one branch runs: A=5 is done and B=6 is not, so A*10+B is 50 and
  // not 56. The mirrored row uses C and D because A still holds 5 from the row before.
  const char* const cases[][2] = {
      {"CHK#(1;5;1/0)", "N:5"},
      {"CHK#(0;5)", "N:0"},
      {"CHK#(0;5;7)", "N:7"},
      {"CHK#(0.4;5;7)", "N:7"},  // rounded to 0
      {"N=0;CHK#(N>0;100/N;0)", "N:0"},
      {"CHK#(1;A=5;B=6);A*10+B", "N:50"},
      {"CHK#(0;C=5;D=6);C*10+D", "N:6"},
      {"CHK$(0;'a')", "S:"},
      {"CHK$(1;'a';'b')", "S:a"},
      {"CHK$(0;'a';'b')", "S:b"},
      {"CHK$(1;X$='q')+X$", "S:qq"},
      {"CHK#(1;'x')", "E125"},  // Type Warning stops the expression
      {"CHK$(1;2)", "E125"},
      {"CHK#(1;(2)", "E129"},
  };
  RUN_CASES(cases);
}

// There are two forms. With a variable and two limits the variable ends one past the last, so
// after 1 to 10 it holds 11. With a condition, the term is added while the condition holds: I=I+1
// under I<5 adds 1+2+3+4+5 = 15. A third argument I<5 carries the I<3 loop to 15 as well, where
// I<3 alone would stop at 6. P#(10) is read first because reading creates the array that the
// assignments need.
TEST_F(BuiltinsTest, AccumulatingLoops) {
  const char* const cases[][2] = {
      {"FN#ACUM(I;I;1;10)", "N:55"},
      {"FN#ACUM(I;I;1;10);I", "N:11"},
      {"X=P#(10);P#(1)=2;P#(2)=3.5;FN#ACUM(I;P#(I);1;10)", "N:5.5"},
      {"FN#ACUM((I);(I*2);(1);(3))", "N:12"},
      {"FN#ACUM(I;'2.5';1;2)", "N:5"},  // a text term is read as a number
      {"FN#ACUM(I;1;5;1)", "N:0"},
      {"FN#ACUM(I;1;32766;40000)", "N:2"},  // stops before the 16-bit variable wraps
      {"I=0;FN#ACUM(I<5;I=I+1)", "N:15"},
      {"I=0;FN#ACUM(I<3;I=I+1;I<5)", "N:15"},
      {"FN#ACUM(0;1)", "N:0"},
      {"FN#ACUM(I;1;1;'a')", "E128"},
      {"FN#ACUM(I)", "E147"},
      {"FN#ACUM(1;1)", "E129"},  // never ends: the round budget stops it
      {"FN#ACUM(I;1/'a';1;3)", "E128"},
  };
  RUN_CASES(cases);
  // A loop variable with the # suffix is refused, and its name becomes the detail text, which Run
  // does not look at.
  EXPECT_EQ(Eval("FN#ACUM(X#;1;1;3)"), "E147");
  EXPECT_EQ(Detail(), "X#");
}

TEST_F(BuiltinsTest, SqlChildNestsAndRestoresItsVariables) {
  // Inside the child _CURROW reads 0 and _SQLSTK reads 1, and the outer _IER of 3 returns
  // afterwards in place of the 9: 0*100 + 1*10 + 3 = 13.
  EXPECT_EQ(Eval("_CURROW=5;_IER=3;SQLCHILD(X=_CURROW;Y=_SQLSTK;_IER=9);X*100+Y*10+_IER"), "N:13");
  EXPECT_EQ(Eval("_CURROW*10+_SQLSTK"), "N:50");
  // Seven levels are accepted and the eighth fails. The value is 0 although the innermost
  // expression is 1, so SQLCHILD does not pass on the value of its argument.
  std::string seven = "1";
  for (int i = 0; i < 7; ++i) seven = "SQLCHILD(" + seven + ")";
  EXPECT_EQ(Eval(seven), "N:0");
  EXPECT_EQ(Eval("SQLCHILD(" + seven + ")"), "E159");
  EXPECT_EQ(Eval("_SQLSTK"), "N:0");
  // The error inside the child stops the whole sequence. The next line shows that the nesting
  // depth is restored on the failing path too; otherwise repeated failures would use up the seven
  // levels.
  EXPECT_EQ(Eval("SQLCHILD(1;'a'+1);_SQLSTK"), "E128");
  EXPECT_EQ(Eval("_SQLSTK"), "N:0");
}

TEST_F(BuiltinsTest, FieldTextOfVariables) {
  const char* const cases[][2] = {
      {"A$='xy';FN$FLDS(A$)", "S:xy"},
      {"N#=1.5;FN$FLDS(N#;1)", "S:1.5"},
      {"FN$FLDS(NAME{articulos})", "E148"},  // field references belong to the data layer
      {"FN$FLDS()", "E147"},
  };
  RUN_CASES(cases);
}

// ---- Environment store ------------------------------------------------------------

TEST_F(BuiltinsTest, EnvironmentStoreAccess) {
  // Writing to item 0 of section 30 pushes: after 'x' and 'y' the top is y, -1 takes it off and x
  // shows again. Taking off more than there is, as -5 does, empties the stack without an error.
  // Section 5 is not a stack, so -1 is refused there. These rows must stay in order, since each
  // works on the stack the previous one left.
  const char* const cases[][2] = {
      {"_$(20;2;'abc')", "S:abc"},
      {"_$(20;2)", "S:abc"},
      {"_$(20;0)", "S:"},
      {"_$(30;0;'x');_$(30;0;'y');_$()", "S:y"},
      {"_$(30;-1)", "null"},
      {"_$()", "S:x"},
      {"_$(30;-5);_$()", "S:"},
      {"_$(5;-1)", "E147"},
      {"_$(39)", "E159"},
      {"_$(-1)", "E159"},
      {"_$(37;0;'first');_$(37;0;'second');_$(37)", "S:first"},  // a queue
  };
  RUN_CASES(cases);
  // The two dotted names lead to the item set here. _ACCEPT$ picks a field by position and fits it
  // as FN$TRIM does with 'FIT': the quoted 'y z' keeps its case and loses its quotes, while the
  // bare w becomes W.
  ASSERT_EQ(EnvSet(kEnvSecDialog, kEnvItemDialogResult, S("x, 'y z' ,w")), 0);
  EXPECT_EQ(Eval("_$(.envvar;.dialog)"), "S:x, 'y z' ,w");
  EXPECT_EQ(Eval("_ACCEPT$(2)"), "S:y z");
  EXPECT_EQ(Eval("_ACCEPT$(3)"), "S:W");
}

TEST_F(BuiltinsTest, EnvironParameters) {
  // The line mixes the forms that must be understood: "/" or "&" before a name, "=" or ":" before
  // its value, and quotes that hold a blank and are removed from the result.
  ASSERT_EQ(
      EnvSet(kEnvSecSystem, kEnvItemCmdLine, S("prog /APNAME=TL /DPATH='C:\\x y' /trace:5&MODE=a")),
      0);
  ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemApDesc, S("Shop")), 0);
  const char* const cases[][2] = {
      {"ENVRON$('APNAME')", "S:TL"}, {"ENVRON$('DPATH')", "S:C:\\x y"}, {"ENVRON$('trace')", "S:5"},
      {"ENVRON$('MODE';1)", "S:a"},  {"ENVRON$('NONE')", "S:"},         {"ENVRON$('';3)", "S:Shop"},
      {"ENVRON$('x';500)", "S:"},
  };
  RUN_CASES(cases);
}

// ---- Accumulators --------------------------------------------------------------------

TEST_F(BuiltinsTest, Accumulators) {
  ArrayInfo info;
  // Clearing an array that does not exist yet succeeds but must not create it; the assignment
  // after it still needs to fail with 149.
  EXPECT_EQ(Eval("_#('CLS')"), "N:0");
  EXPECT_EQ(ArrayFind(StrFromZ("_#("), &info), DIMSTRUCERROR) << "CLS created the array";
  EXPECT_EQ(Eval("_#(2)=5"), "E149");  // assigning before the array exists
  // Reading is what creates the array, sized by the index asked for: index 3 gives the elements 0
  // to 3, hence the count of four.
  EXPECT_EQ(Eval("_#(3)"), "N:0");
  ASSERT_EQ(ArrayFind(StrFromZ("_#("), &info), 0);
  EXPECT_EQ(info.elements, 4u);
  // 'CLS' with 3 and 1 clears elements 1 and 2 and keeps 3, so the sum is 0 + 0*10 + 3*100 = 300.
  // Names are looked up in _ACUMX$ and count from 0: 'C' is element 2 and 'B' element 1. An
  // unknown name reads as 0 but cannot be assigned.
  const char* const cases[][2] = {
      {"_#(2)=5;_#(2)", "N:5"},
      {"_#(1;1)", "N:5"},  // element 1 + offset 1
      {"_#(1)=1;_#(3)=3;_#('CLS';3;1);_#(1)+_#(2)*10+_#(3)*100", "N:300"},
      {"_#(0)=7;_#('CLS');_#(0)+_#(3)", "N:0"},
      {"_#(4)", "E168"},
      {"_#('DIM';3)", "N:0"},
      {"_#(2)=6;_#('DIM';9);_#(9)+_#(2)", "N:6"},  // a smaller array grows, values kept
      {"_#('DIM';9);_#(10)", "E168"},
      {"_#('DIM';65535)", "E168"},
      {"_ACUMX$='A,B,C';_#('C')=2.5;_#(2)", "N:2.5"},
      {"_#('B')=4;_#(1)", "N:4"},
      {"_#('Z')", "N:0"},
      {"_#('Z')=1", "E147"},
      {"_#(1)='a'", "E128"},
  };
  RUN_CASES(cases);
}

// ---- Sorted lists --------------------------------------------------------------------

TEST_F(BuiltinsTest, SortingLists) {
  // The flags are 1 to drop duplicates, 2 for descending order and 128 to leave out the padding.
  // Without 128 the elements are filled with blanks to the longest one, which is why 'a ' and 'a'
  // count as duplicates.
  const char* const cases[][2] = {
      {"SORT$('b,a,c')", "S:a,b,c"},
      {"SORT$('b,a,b,c')", "S:a,b,b,c"},
      {"SORT$('b,a,b,c';1)", "S:a,b,c"},
      {"SORT$('b,a,c';2)", "S:c,b,a"},
      {"SORT$('bb,a,ccc')", "S:a  ,bb ,ccc"},
      {"SORT$('bb,a,ccc';128)", "S:a,bb,ccc"},
      {"SORT$('a ,a';1)", "S:a "},  // equal once padded
      {"SORT$('b,,a';128)", "S:,a,b"},
      {"SORT$(\"'b,a',a\";128)", "S:'b,a',a"},  // quoted separators stay
      {"SORT$('')", "S:"},
      {"SORT$('a';1;2)", "E147"},
  };
  RUN_CASES(cases);
  // Flag 64 takes a zero byte as the separator. The expected text needs its length of 5 spelled
  // out, because a plain literal would end at that byte.
  EXPECT_EQ(Eval("SORT$('b'+FN$CHRS(0)+'a';64)"), std::string("S:a\0b", 5));
}

TEST_F(BuiltinsTest, SortedListHandles) {
  // Key length 1: elements with an equal key go right after the first of
  // them met from the front.
  EXPECT_EQ(Eval("H$=SORT$('NEW';4;1);FN#SLEN(H$)"), "N:24");
  // The list grows as b1; a1 b1; a1 b1 b2; a1 b1 b3 b2; and c goes to the end. So b3 comes before
  // b2, which the walk below expects.
  for (const char* e : {"b1", "a1", "b2", "b3", "c"})
    EXPECT_EQ(Eval(std::string("H$=SORT$('ADD';H$;'") + e + "');_IER"), "N:0") << e;
  EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'TOP');SORT$('GET';H$)"), "S:a1  ");
  const char* walk[] = {"b1  ", "b3  ", "b2  ", "c   "};
  for (const char* w : walk) {
    EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'next');_IER"), "N:0") << w;
    EXPECT_EQ(Eval("SORT$('GET';H$)"), std::string("S:") + w);
  }
  // Moving past the end sets _IER to 2 but keeps the position, so GET still returns the last
  // element.
  EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'NXT');_IER"), "N:2");  // left the elements
  EXPECT_EQ(Eval("SORT$('GET';H$)"), "S:c   ");
  EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'BOT');H$=SORT$('MOVE';H$;'PRV');SORT$('GET';H$)"), "S:b2  ");
  EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'TOP');H$=SORT$('MOVE';H$;'PREVIOUS');_IER"), "N:2");
  EXPECT_EQ(Eval("SORT$('ADD';H$;'toolong')"), "E163");
  EXPECT_EQ(Eval("SORT$('ADD';H$;5)"), "E128");
  EXPECT_EQ(Eval("SORT$('ADD';H$)"), "E147");
  EXPECT_EQ(Eval("SORT$('GET';'abc')"), "E147");                       // a handle of another length
  EXPECT_EQ(Eval("SORT$('GET';'123456789012345678901234')"), "E163");  // forged
  EXPECT_EQ(Eval("SORT$('KILL';H$)"), "S:0");
  EXPECT_EQ(Eval("SORT$('GET';H$)"), "E163");  // stale after KILL
}

TEST_F(BuiltinsTest, SortedListFlagsAndGrowth) {
  EXPECT_EQ(Eval("U$=SORT$('NEW';3;3;1);U$=SORT$('ADD';U$;'x');U$=SORT$('ADD';U$;'x');_IER"),
            "N:5");  // the duplicate is refused
  // Stepping back from the bottom fails at once, which shows that just one 'x' is in the list.
  EXPECT_EQ(Eval("U$=SORT$('MOVE';U$;'BOT');U$=SORT$('MOVE';U$;'PRV');_IER"), "N:2");
  // In an empty list MOVE sets _IER to 2 and GET returns an empty text: 2*10 + 0 = 20.
  EXPECT_EQ(Eval("E$=SORT$('NEW';2);E$=SORT$('MOVE';E$;'TOP');_IER*10+FN#SLEN(SORT$('GET';E$))"),
            "N:20");
  // Descending, past the first room of 256 elements (the block is doubled).
  EXPECT_EQ(Eval("D$=SORT$('NEW';3;3;2)").substr(0, 2), "S:");
  // 37 and 300 share no factor, so the numbers 100 to 399 come once each, in scattered order: 100,
  // 137, 174 and so on. A repeated or lost element would break the exact countdown below.
  for (int i = 0; i < 300; ++i) {
    const std::string e = std::to_string(100 + (i * 37) % 300);
    ASSERT_EQ(Eval("D$=SORT$('ADD';D$;'" + e + "');_IER"), "N:0") << e;
  }
  EXPECT_EQ(Eval("D$=SORT$('MOVE';D$;'TOP');SORT$('GET';D$)"), "S:399");
  for (int want = 398; want >= 100; --want) {
    ASSERT_EQ(Eval("D$=SORT$('MOVE';D$;'NXT');SORT$('GET';D$)"), "S:" + std::to_string(want));
  }
  EXPECT_EQ(Eval("D$=SORT$('MOVE';D$;'NXT');_IER"), "N:2");
  // Key length 0: every element goes right after the first one.
  EXPECT_EQ(Eval("K$=SORT$('NEW';1;0);K$=SORT$('ADD';K$;'a');K$=SORT$('ADD';K$;'b');"
                 "K$=SORT$('ADD';K$;'c');K$=SORT$('MOVE';K$;'BOT');SORT$('GET';K$)"),
            "S:b");
}

// ---- Bracket templates ---------------------------------------------------------------

bool FakeNames(DynString name, DynString* value) {
  if (StrView(name) != "APNAME") return false;
  *value = StrFromZ("TL");
  return true;
}

TEST_F(BuiltinsTest, BracketTemplates) {
  // Blanks around a value are cut unless flag 2 is given. Flag 4 looks names up in the list first,
  // and N shows that a name missing there is evaluated. Flag 8 evaluates the finished text, so 1+2
  // becomes 3. Flag 128 expands the result again, which for C$ holding its own bracket would go on
  // forever and ends in 129. A "]" within quotes does not close a bracket.
  const char* const cases[][2] = {
      {"MACRO$('a[1+2]b')", "S:a3b"},
      {"A$=' x ';MACRO$('<[A$]>')", "S:<x>"},
      {"MACRO$('<[A$]>';2)", "S:< x >"},
      {"MACRO$('<[A$]>';32)", "S:<'x'>"},
      {"MACRO$('<[A$]>';64)", "S:<\"x\">"},
      {"MACRO$('[0]')", "S:0"},
      {"MACRO$('[0]';16)", "S:"},
      {"MACRO$('[1/4]')", "S:0.25"},
      {"MACRO$(\"'[1]' [2]\")", "S:'[1]' 2"},
      {"MACRO$(\"'[1]' [2]\";1)", "S:'1' 2"},
      {"MACRO$(\"[FN$CHRS(93)+']']\")", "S:]]"},
      {"MACRO$('[NAME]-[X]';4;'NAME=Ann,X=1')", "S:Ann-1"},
      {"N=7;MACRO$('[N]';4;'X=1')", "S:7"},
      {"MACRO$('[%APNAME%]')", "S:%APNAME%"},
      {"MACRO$('[1]+[2]';8)", "S:3"},
      {"B$='[1+1]';MACRO$('[B$]')", "S:[1+1]"},
      {"MACRO$('[B$]';128)", "S:2"},
      {"C$='[C$]';MACRO$('[C$]';128)", "E129"},
      {"MACRO$('\\{x\\}';256)", "S:[x]"},
      {"MACRO$('[$] [1]')", "S:[$] 1"},
      {"MACRO$('a[1+2')", "E129"},  // a "[" without its "]"
      {"MACRO$('a]b')", "S:a]b"},
      {"MACRO$(\"[1+'a']\")", "E128"},
      {"MACRO$('[]')", "S:0"},
  };
  RUN_CASES(cases);
  // APNAME comes from the installed lookup, while X, which the lookup declines, comes from the
  // list.
  MacroSetNameLookup(&FakeNames);
  EXPECT_EQ(Eval("MACRO$('[APNAME]:[X]';4;'X=2')"), "S:TL:2");
  EXPECT_EQ(Eval("MACRO$('[APNAME]')"), "S:0");  // without flag 4 it is evaluated
}

// ---- Functions installed by higher layers --------------------------------------------

TEST_F(BuiltinsTest, FunctionsOfHigherLayersAreInstalledThroughTheSetter) {
  // Function 5 sits at index 4, as numbers start at 1. The entry is kept because the table is
  // shared by the whole test program and is put back at the end. The numbers 0 and 34 are just
  // outside the valid range.
  const ExprBuiltin saved = kExprBuiltins[4];
  EXPECT_EQ(ExprBuiltinSet(0, nullptr, nullptr), SINTAXERROR);
  EXPECT_EQ(ExprBuiltinSet(34, nullptr, nullptr), SINTAXERROR);
  ExprBuiltinSet(5, nullptr, nullptr);
  EXPECT_EQ(Eval("FN#VALN('1')"), "E148");
  ExprBuiltinSet(
      5, [](const ExprCall&, ExprValue* r) { return BuiltinWhole(r, 42); }, nullptr);
  EXPECT_EQ(Eval("FN#VALN('1')"), "N:42");
  EXPECT_EQ(Eval("FN#VALN()"), "E147");  // the counts stay the table's
  ExprBuiltinSet(5, saved.fn, saved.assign);
}

}  // namespace
}  // namespace tl
