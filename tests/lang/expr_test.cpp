// Tests of the expression evaluator: operators and precedence, the empty
// operand rule, rounding, string comparison patterns, assignment to every kind
// of target, sequences and separators, calls (built-in, application, hooks,
// arrays), field references through the field provider, errors with their
// detail texts, and the string area left as it was found.
#include "lang/expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/num.h"
#include "core/tables.h"
#include "lang/env.h"
#include "lang/var.h"

namespace tl {
namespace {

// This must add no entry to the string area, because Eval checks the exact mark after evaluating
// such a text. The length is cut to 16 bits, so longer input needs EvaluateBytes.
DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }
DynString Z(const char* z) { return StrFromZ(z); }

// ---- Providers installed by some tests ---------------------------------------

std::string g_field_write;  // "reference=value" of the last field write

// Stands in for the data layer. A read returns the field as text and sets a type letter; '2' and
// 'N' make the evaluator treat it as a number, 'A' as a string. Failures travel in the returned
// string itself. The leading blanks of the price check that number reading skips them.
DynString FakeField(uint16_t mode, DynString ref, DynString value, char* type) {
  const std::string r(StrView(ref));
  if (mode == kFieldWrite) {
    if (r == "NOPE{articulos}") return StrError(SINTAXERROR);
    // Kept for the test to inspect, since it shows both the reference and the text form in which
    // the evaluator hands over the value.
    g_field_write = r + "=" + std::string(StrView(value));
    return StrMake("", 0);
  }
  if (r == "PRICE{articulos}" || r == "T.IVA.{1}") {
    *type = '2';
    return StrCopy(Z("   12.50"));
  }
  if (r == "NAME{articulos}") {
    *type = 'A';
    return StrCopy(Z("Widget    "));
  }
  if (r == "{articulos}") {
    *type = 'N';
    return StrCopy(Z("3"));
  }
  // An unknown reference ends up as the result of the expression: OTHER{articulos} gives 161.
  return StrError(FILEOUTBOUND);
}

// Answers _TXT$ (its arguments joined with "|") and _COL (a number); declines
// every other name.
DynString FakeApp(DynString name, DynString args) {
  // The arguments arrive already evaluated, as one text with zero bytes between them. They are
  // turned into "|" so that the expected result can be written as a plain literal.
  const std::string n(StrView(name));
  if (n == "_COL") return StrCopy(Z("12.5"));
  if (n == "_TXT$") {
    std::string a(StrView(args));
    for (char& c : a)
      if (c == '\0') c = '|';
    return StrCopy(S("[" + a + "]"));
  }
  if (n == "_FAIL") return StrError(DATAOUTBOUND);
  // This means "not mine" and is not an error: the evaluator goes on and treats the name as an
  // array.
  return StrError(kNothing);
}

// Answers reads of a single name and declines everything else. The value is given as text and used
// as a plain number, so _TODAY+1 is 20240132 with no calendar involved.
Status FakeSysValue(uint16_t mode, DynString name, DynString* value) {
  if (mode == kSysValueRead && std::string(StrView(name)) == "_TODAY") {
    *value = Z("20240131");
    return 0;
  }
  return kNothing;
}

// Application function 34 ("MYFN$"): records its call; no arguments gives no
// value; otherwise the argument texts joined with "/" and the raw rest.
std::string g_call;
// Numbers reach a function scaled by 100, so the argument 1+1 is recorded as 200. The call is
// recorded before any return, which lets a test check it even when the function gives no value or
// cancels.
Status MyFn(const ExprCall& c, ExprValue* r) {
  g_call = std::string(StrView(c.name)) + "#" + std::to_string(c.number) + ":";
  std::string out;
  for (uint16_t i = 0; i < c.count; ++i) {
    if (i) out += "/";
    const ExprValue& v = c.values[i];
    if (v.type == kExprString) out += "'" + std::string(StrView(v.text)) + "'";
    if (v.type == kExprNumber) out += std::to_string(v.number);
    if (v.type == NullExpression) out += "null";
  }
  g_call += out + " rest=" + std::string(StrView(c.args)).substr(c.rest);
  if (c.count == 0) return NullExpression;
  if (out == "'cancel'") return UserCanceled;
  r->type = kExprString;
  // The local text is gone once the function returns, so the result needs its own copy in the
  // string area.
  r->text = StrCopy(S(out));
  return 0;
}

// ---- Fixture -------------------------------------------------------------------

class ExprTest : public ::testing::Test {
 protected:
  // Memory comes first, then the variables, then a clean error state, because only the first error
  // is kept and an old one would mask the one under test. The mark is taken last, so that the
  // setup does not count as a leak.
  void SetUp() override {
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(VarsInit(), 0);
    ClearError();
    mark_ = StrMark();
  }
  void TearDown() override {
    EXPECT_EQ(StrMark(), mark_) << "an evaluation left strings behind";
    // Hooks and application functions outlive the memory set up for a test, so they are removed
    // here whether or not the test installed them.
    for (uint16_t h : {kHookSysValue, kHookAppFunction, kHookFieldAccess}) HookSet(nullptr, h);
    ExprAppFunctionSet(34, nullptr);
    VarsDone();
    MemFinish(true);
  }
  // Clears both places an error is kept: the recorded code and the detail text in the environment
  // store.
  static void ClearError() {
    ErrorRecord(2, 0, 0, 0);
    EnvSet(kEnvSecDialog, kEnvItemErrorDetail, StrMake("", 0));
  }
  // "N:<number text>", "S:<text>", "null" or "E<code>"; the area is released.
  std::string Eval(const std::string& text) {
    const Status s = Evaluate(S(text));
    // Stricter than looking for leaks: a number, a string or a null result must leave exactly one
    // entry above the mark, and an error none. The numeric comparison covers the number and string
    // statuses.
    EXPECT_EQ(StrMark(), s <= 1 || s == NullExpression ? mark_ + 1 : mark_) << text;
    std::string r;
    if (s == kExprNumber) {
      r = "N:" + std::string(StrView(NumNewestToText()));
    } else if (s == kExprString) {
      r = "S:" + std::string(StrView(StrNewest()));
    } else if (s == NullExpression) {
      r = "null";
    } else {
      r = "E" + std::to_string(s);
    }
    StrRelease(mark_);
    return r;
  }
  static std::string Detail() {
    return std::string(StrView(EnvGet(kEnvSecDialog, kEnvItemErrorDetail)));
  }
  uint16_t mark_ = 0;
};

struct Case {
  const char* text;
  const char* want;
};

// ---- Operators -----------------------------------------------------------------

TEST_F(ExprTest, OperatorsAndPrecedence) {
  // Results are rounded to two decimals, halves away from zero: 0.01*0.5 is 0.005 and gives 0.01.
  // Division by zero gives 0 without an error. "%" takes a percentage, 200%15 = 30, and the \xF7
  // character subtracts it, 200 - 30 = 170; that literal is split because the hex escape would
  // otherwise swallow the digits 15. "|" binds tighter than "*": 1|2*3 is 3*3 = 9. "&" drops
  // fractions first, so 6.9&3.2 is 6&3 = 2.
  const Case cases[] = {
      {"2+3*4", "N:14"},
      {"2*3+4", "N:10"},
      {"10-2-3", "N:5"},
      {"1.5*1.5", "N:2.25"},
      {"(2+3)*4", "N:20"},
      {"2*(3+4)", "N:14"},
      {"((1))", "N:1"},
      {"10/4", "N:2.5"},
      {"1/3", "N:0.33"},
      {"2/3", "N:0.67"},
      {"-2/3", "N:-0.67"},
      {"7/0", "N:0"},
      {"0.01*0.5", "N:0.01"},
      {"-0.01*0.5", "N:-0.01"},
      {"24/2/3", "N:4"},
      {"200%15", "N:30"},
      {"200\xF7"
       "15",
       "N:170"},
      {"1.23%0.5", "N:0.01"},
      {"3>2", "N:1"},
      {"2>3", "N:0"},
      {"2<3", "N:1"},
      {"2==2", "N:1"},
      {"2>=2", "N:1"},
      {"2<=1", "N:0"},
      {"2<>2", "N:0"},
      {"1+2>2", "N:1"},
      {"1>0&&2>1", "N:1"},
      {"1&&0", "N:0"},
      {"0.5&&2", "N:1"},
      {"0||0", "N:0"},
      {"0||0.01", "N:1"},
      {"1|2", "N:3"},
      {"3|1", "N:0"},
      {"1@2", "N:3"},
      {"6&3", "N:2"},
      {"6.9&3.2", "N:2"},
      {"1@@2", "N:1"},
      {"3@@1", "N:0"},
      {"0@@0", "N:0"},
      {"1|2*3", "N:9"},
      {"2*1|2", "N:6"},
      {"1+1==2&&3>2", "N:1"},
      {"", "N:0"},
      {"5D3", "N:5000"},
      {".5", "N:0.5"},
      {"2.5D1", "N:2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// There is no separate minus sign: a missing operand counts as 0 and is joined to the next
// operator first. So 2*-3 is 2*(0-3) = -6, where plain precedence would give 2*0-3 = -3. A missing
// operand at the end is 0 as well, which makes 5* equal 0.
TEST_F(ExprTest, EmptyOperandBindsToTheOperatorAfterIt) {
  const Case cases[] = {
      {"-5", "N:-5"}, {"2*-3", "N:-6"}, {"2*-3+1", "N:-4"},  {"-5*2", "N:-10"},
      {"--5", "N:5"}, {"2--3", "N:5"},  {"2*-3*4", "N:-24"}, {"-(2+3)", "N:-5"},
      {"2+", "N:2"},  {"5*", "N:0"},    {"1>-1", "N:1"},     {"3*-1>-4", "N:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// The right side is the number of decimals, with its fraction dropped: 1.9 counts as 1. Negative
// values round to tens and beyond. In 2.345!1+1 the literal is first held as 2.35, then rounded to
// 2.4, so the sum is 3.4; rounding 2.345 directly would give 2.3.
TEST_F(ExprTest, RoundingOperator) {
  const Case cases[] = {
      {"2.35!1", "N:2.4"},     {"-2.35!1", "N:-2.4"}, {"2.5!0", "N:3"},       {"2.49!0", "N:2"},
      {"1234.5!-1", "N:1230"}, {"1.25!3", "N:1.25"},  {"1.25!2", "N:1.25"},   {"1.25!1.9", "N:1.3"},
      {"-0.5!0", "N:-1"},      {"5!-30", "N:0"},      {"2.345!1+1", "N:3.4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// The setting takes effect within the same text and stays for later evaluations, so each line sets
// the precision it needs.
TEST_F(ExprTest, PrecisionIsReadAtEveryOperation) {
  EXPECT_EQ(Eval("_PRECIS=3;1/3"), "N:0.333");
  EXPECT_EQ(Eval("_PRECIS=0;7/2"), "N:4");
  EXPECT_EQ(Eval("_PRECIS=0;5!-1"), "N:10");
  EXPECT_EQ(Eval("_PRECIS=2;1/8"), "N:0.13");
}

// A dotted name that does not exist reads as 0 and gives no error, so it cannot be told from a
// constant that is really 0.
TEST_F(ExprTest, NamedConstants) {
  const Case cases[] = {
      {".datem", "N:100"}, {".datey", "N:10000"}, {".envvar", "N:9"},    {".dialog", "N:7"},
      {".usrfif", "N:38"}, {".previous", "N:20"}, {".iscgi", "N:16384"}, {".lang", "N:0"},
      {".nosuch", "N:0"},  {".datem*2", "N:200"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// ---- Strings -------------------------------------------------------------------

TEST_F(ExprTest, StringOperationsAndPatterns) {
  // A "*" on the right of == makes a pattern that ignores case. At the end it compares what stands
  // before it and ignores whatever follows, so 'abxy' matches 'AB*CD'. At the start it searches
  // anywhere in the left text. Without a star case counts, and <> takes the star literally. Order
  // compares unsigned bytes, which puts \xE9 after z.
  const Case cases[] = {
      {"'a'+'b'", "S:ab"},      {"\"it's\"+'x'", "S:it'sx"},
      {"'a' + 'b'", "S:ab"},    {"'a b'+'c'", "S:a bc"},
      {"'ABC'=='ab*'", "N:1"},  {"'ABC'=='*bc'", "N:1"},
      {"'abc'=='ABC'", "N:0"},  {"'abxy'=='AB*CD'", "N:1"},
      {"'ab'=='abc*'", "N:0"},  {"'xABCy'=='*abc*z'", "N:1"},
      {"'abc'=='*'", "N:1"},    {"'abc'=='*x'", "N:0"},
      {"'ab*'=='ab*'", "N:1"},  {"'abc'<>'ab*'", "N:1"},
      {"'abc'<'abd'", "N:1"},   {"'ab'<'abc'", "N:1"},
      {"'b'>'abc'", "N:1"},     {"'ab'>='ab'", "N:1"},
      {"'ab'<='aa'", "N:0"},    {"'\xE9'>'z'", "N:1"},
      {"'x'<>'y'", "N:1"},      {"''+''", "S:"},
      {"'a'+'b'=='ab'", "N:1"}, {"'a'b", "S:'A'B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

TEST_F(ExprTest, PatternRuleCanBeTurnedOff) {
  // With this value set the star is an ordinary character, so just the identical text still
  // matches. Setting it back to 0 must bring the patterns back at once.
  SysIntSet(kSysAuxStat, 128);
  EXPECT_EQ(Eval("'ABC'=='AB*'"), "N:0");
  EXPECT_EQ(Eval("'AB*'=='AB*'"), "N:1");
  SysIntSet(kSysAuxStat, 0);
  EXPECT_EQ(Eval("'ABC'=='AB*'"), "N:1");
}

TEST_F(ExprTest, StringOperatorMisuseAndMixedTypes) {
  // Strings can be joined and compared; other operators give 147. Mixing the two types gives 128,
  // and X$ counts as a string by its suffix even though nothing was assigned to it.
  const Case cases[] = {
      {"'a'*'b'", "E147"}, {"'a'-'b'", "E147"}, {"'a'&&'b'", "E147"}, {"'a'!'b'", "E147"},
      {"'a'+1", "E128"},   {"1+'a'", "E128"},   {"1=='1'", "E128"},   {"X$+1", "E128"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// ---- Variables, assignment and sequences ---------------------------------------

TEST_F(ExprTest, AssignmentToVariables) {
  // The suffix decides the type: $ holds a string, # a number with decimals, and a bare name a
  // whole number. Values last from line to line here, so the order of the checks matters.
  EXPECT_EQ(Eval("X$='a'+'b'"), "S:ab");
  EXPECT_EQ(Eval("X$"), "S:ab");
  EXPECT_EQ(Eval("X$=X$+'c';X$"), "S:abc");
  EXPECT_EQ(Eval("A=B=5"), "N:5");
  EXPECT_EQ(Eval("A+B"), "N:10");
  EXPECT_EQ(Eval("A=B=2+3;A*10+B"), "N:55");  // every target gets the whole value
  EXPECT_EQ(Eval("N=2.5"), "N:2.5");          // the value of the assignment
  EXPECT_EQ(Eval("N"), "N:3");                // the integer variable rounds
  EXPECT_EQ(Eval("N=-2.5;N"), "N:-3");
  EXPECT_EQ(Eval("P#=1.25;P#*2"), "N:2.5");
  EXPECT_EQ(Eval("Q#=Q#+1;Q#=Q#+1;Q#"), "N:2");
  EXPECT_EQ(Eval("1+C=4"), "N:5");  // the target is the operand before "="
  EXPECT_EQ(Eval("C"), "N:4");
  EXPECT_EQ(Eval("NEVER$"), "S:");
  EXPECT_EQ(Eval("NEVER#+NEVER"), "N:0");
  EXPECT_EQ(Eval("_PRECIS"), "N:2");
  EXPECT_EQ(Eval(".lf$"), "S:\r\n");
}

TEST_F(ExprTest, BadAssignments) {
  // The first three rows give a valid target the wrong type, 128. In the others the left side
  // cannot be assigned at all, 147: parentheses already turn A into a plain value.
  const Case cases[] = {
      {"X$=5", "E128"},  {"N='a'", "E128"},    {"P#='a'", "E128"},
      {"'a'=1", "E147"}, {"(A)=1", "E147"},    {"5=1", "E147"},
      {"=1", "E147"},    {".datem=1", "E147"}, {"FN$TRIM(X$)=1", "E147"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

TEST_F(ExprTest, SequencesAndSeparators) {
  // The value of a sequence is that of its last part, and a trailing separator adds no part. "=>",
  // "+=" and "!=" also act as separators: A+=1 leaves A alone and gives 1, and 1!=2 gives 2.
  const Case cases[] = {
      {"A=1;B=A+1;B", "N:2"}, {"1;'x'", "S:x"},    {"A=7;", "N:7"}, {"1,2", "N:2"},
      {"1:2", "N:2"},         {"A=1;A+=1", "N:1"}, {"3=>4", "N:4"}, {"1!=2", "N:2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// The text is copied before it runs, so assignments that move the environment
// store do not disturb an expression held in the store itself.
TEST_F(ExprTest, TextHeldInTheStoreSurvivesAssignments) {
  ASSERT_EQ(EnvSet(kEnvSecAux, 0, Z("Z$='a fairly long text to move things';W$=Z$+'!';W$")), 0);
  EXPECT_EQ(Evaluate(EnvGet(kEnvSecAux, 0)), kExprString);
  EXPECT_EQ(StrView(StrNewest()), "a fairly long text to move things!");
  // This test calls Evaluate directly, so it has to release the result itself before TearDown
  // compares the mark.
  StrRelease(mark_);
}

TEST_F(ExprTest, ArrayElements) {
  EXPECT_EQ(Eval("ARR#(3)"), "N:0");  // reading makes the array, 0..3
  EXPECT_EQ(Eval("ARR#(2)=4.5;ARR#(2)*2"), "N:9");
  EXPECT_EQ(Eval("I=1;ARR#(I+1)"), "N:4.5");
  // The indices of the first read set the size in every dimension: here 0..2 by 0..3. Later
  // accesses may separate the indices with a comma or a semicolon.
  EXPECT_EQ(Eval("M(2;3)"), "N:0");
  EXPECT_EQ(Eval("M(1,2)=7.4;M(1;2)+M(0;0)"), "N:7");  // integer elements drop the fraction
  EXPECT_EQ(Eval("ARR#(4)"), "E168");
  EXPECT_EQ(Eval("NOPE#(1)=1"), "E149");
  EXPECT_EQ(Eval("ARR#(1)='x'"), "E128");
  EXPECT_EQ(Eval("ARR#('x')"), "E128");
  EXPECT_EQ(Eval("BIG(1;1;1;1;1)"), "E149");
  EXPECT_EQ(Eval("X(3);X(1;2)=9"), "E149");  // more indices than dimensions
  EXPECT_EQ(Eval("X(1;2)"), "E149");
  EXPECT_EQ(Eval("X(3)"), "N:0");  // nothing was written to element 3
  // A string array made by reading: blank elements of a fixed width.
  EXPECT_EQ(Eval("L$(3)"), "S:" + std::string(kArrayStringWidth, ' '));
  // Elements have a fixed width, so a shorter text is filled with blanks and does not come back as
  // it was assigned.
  EXPECT_EQ(Eval("L$(1)='abc';L$(1)"), "S:abc" + std::string(kArrayStringWidth - 3, ' '));
  EXPECT_EQ(Eval("ARR#()"), "E147");
}

// ---- Hooks and field references --------------------------------------------------

TEST_F(ExprTest, FieldReferencesGoThroughTheFieldProvider) {
  // With no provider, reading and writing both fail, and the detail text is the whole reference,
  // so a user can see which field was meant.
  EXPECT_EQ(Eval("PRICE{articulos}"), "E148");  // no provider
  EXPECT_EQ(Detail(), "PRICE{articulos}");
  EXPECT_EQ(Eval("PRICE{articulos}=1"), "E148");
  HookSetFn(&FakeField, kHookFieldAccess);
  // A numeric field on the left turns the string beside it into a number: 12.50 equals '12.50',
  // and adding '1' gives 13.5. On the right it does not, so the same comparison turned round is a
  // type error.
  const Case cases[] = {
      {"PRICE{articulos}*2", "N:25"},
      {"PRICE{articulos}=='12.50'", "N:1"},  // a numeric field reads the string as a number
      {"PRICE{articulos}+'1'", "N:13.5"},
      {"'12.50'==PRICE{articulos}", "E128"},  // only a left field does
      {"T.IVA.{1}", "N:12.5"},
      {"NAME{articulos}", "S:Widget    "},
      {"NAME{articulos}=='widget*'", "N:1"},
      {"NAME{articulos}+1", "E128"},
      {"{articulos}", "N:3"},
      {"OTHER{articulos}", "E161"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
  // The right side is computed first and handed to the provider as text, "7", while the expression
  // itself keeps the value.
  EXPECT_EQ(Eval("PRICE{articulos}=3.5*2"), "N:7");
  EXPECT_EQ(g_field_write, "PRICE{articulos}=7");
  EXPECT_EQ(Eval("NAME{articulos}='Gadget'"), "S:Gadget");
  EXPECT_EQ(g_field_write, "NAME{articulos}=Gadget");
  // The error returned by the provider becomes the result of the assignment.
  EXPECT_EQ(Eval("NOPE{articulos}=1"), "E147");
}

TEST_F(ExprTest, ApplicationCallsAndSystemValues) {
  // This read creates an array called _COL. The calls below still get 12.5 from the hook, so the
  // hook is asked before the arrays, and an array is used just when the hook declines.
  EXPECT_EQ(Eval("_COL(1)"), "N:0");  // no hook: an array element like any other
  HookSetFn(&FakeApp, kHookAppFunction);
  HookSetFn(&FakeSysValue, kHookSysValue);
  const Case cases[] = {
      {"_COL(-1)*2", "N:25"},     {"_TXT$(-1;'a';1.5)", "S:[-1|a|1.5]"},
      {"_TXT$()", "S:[]"},        {"_FAIL(1)", "E168"},
      {"_OTHER(2)", "N:0"},  // declined: an array element
      {"_TODAY+1", "N:20240132"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// ---- Built-in and application functions -----------------------------------------

// Functions installed by a higher layer at start-up have no code in a bare
// language layer.
TEST_F(ExprTest, BuiltinsWithoutCodeReportTheirName) {
  EXPECT_EQ(ExprFunctionNumber(Z("FN$TRIM")), 19);
  EXPECT_EQ(ExprFunctionNumber(Z("fn$trim")), 19);
  EXPECT_EQ(ExprFunctionNumber(Z("SQLCHILD")), 33);
  EXPECT_EQ(ExprFunctionNumber(Z("TRIM")), 0);
  // The names are stored one after another with a zero byte after each; two characters and a zero
  // plus seven and a zero make the 11 bytes compared.
  EXPECT_EQ(std::string(StrView(EnvGet(kEnvSecSystem, kEnvItemFuncList))).substr(0, 11),
            std::string("_#\0FN#FLEN\0", 11));
  for (const char* text : {"FN$MASK('##';1)", "fn$date()", "1+TIME$()", "KEY$()"}) {
    ClearError();
    EXPECT_EQ(Eval(text), "E148") << text;
  }
  ClearError();
  EXPECT_EQ(Eval("2*FN#VALN('1')"), "E148");
  EXPECT_EQ(Detail(), "FN#VALN");
  ClearError();
  EXPECT_EQ(Eval("A=_ACCEPT#(2)"), "E148");  // the macro expands to FN#VALN(FN$TRIM(...
  EXPECT_EQ(Detail(), "FN#VALN");
}

TEST_F(ExprTest, ApplicationFunctionsReceiveEvaluatedArguments) {
  // Function numbers are positions in this list. It is rebuilt with zero bytes in place of commas
  // and extended, so MYFN$ follows the 33 built-in names as number 34 and NOFN becomes 35. The
  // added text needs its length given, 1+5+1+4 = 11, because it starts with a zero byte.
  std::string list(kExprFunctionNames);
  for (char& c : list)
    if (c == ',') c = '\0';
  list += std::string("\0MYFN$\0NOFN", 11);
  ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemFuncList, S(list)), 0);
  // Number 33 belongs to a built-in function and is refused here.
  EXPECT_EQ(ExprAppFunctionSet(33, &MyFn), SINTAXERROR);
  ASSERT_EQ(ExprAppFunctionSet(34, &MyFn), 0);
  EXPECT_EQ(Eval("MYFN$('a';1+1;'b'+'c')+'!'"), "S:'a'/200/'bc'!");
  EXPECT_EQ(g_call, "MYFN$#34:'a'/200/'bc' rest=");
  // An argument left empty arrives as the number 0, so the function still sees two arguments.
  EXPECT_EQ(Eval("myfn$(;2)"), "S:0/200");
  EXPECT_EQ(Eval("MYFN$()"), "null");   // no value, accepted as the whole expression
  EXPECT_EQ(Eval("MYFN$()+1"), "N:1");  // as a left operand it is empty
  EXPECT_EQ(Eval("1+MYFN$()"), "E147");
  EXPECT_EQ(Eval("'a'+MYFN$()+'b'"), "E147");
  EXPECT_EQ(Eval("MYFN$('cancel');X$=1"), "E122");  // stops the sequence
  EXPECT_EQ(Eval("NOFN(1)"), "E147");               // listed but no handler
  EXPECT_EQ(Eval("MYFN$(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17)"), "E147");
  EXPECT_EQ(EvaluateCondition(Z("MYFN$()")), NullExpression);
}

TEST_F(ExprTest, RawArgumentsAreCutLikeExpressions) {
  // Cuts happen at ";", ",", ":" and "=>" outside quotes and parentheses. The position moves on
  // with every call, and the final ";" must not produce an empty sixth argument.
  const DynString args = Z("A+1;'x;y',F(1;2):B=>C;");
  const char* want[] = {"A+1", "'x;y'", "F(1;2)", "B", "C"};
  uint16_t pos = 0;
  DynString arg;
  for (const char* w : want) {
    ASSERT_TRUE(ExprNextArgument(args, &pos, &arg)) << w;
    EXPECT_EQ(StrView(arg), w);
  }
  EXPECT_FALSE(ExprNextArgument(args, &pos, &arg));
}

// ---- Errors ----------------------------------------------------------------------

TEST_F(ExprTest, ErrorsAndTheirDetailTexts) {
  struct ErrCase {
    const char* text;
    Status code;
    const char* detail;
  };
  // The detail starts at the part that failed and runs to the end of the text, closing parentheses
  // included: for 1+2+'a' it is 2+'a'. Numbers are 64-bit counts of hundredths, so
  // 92233720368547758 just fits below 92233720368547758.07 and ten times as much overflows.
  const ErrCase cases[] = {
      {"(A", LoopFailure, "(A"},
      {"A)*(B", LoopFailure, "(B"},
      {"F(1)(2)+1", SINTAXERROR, "F(1)(2)+1"},
      {"(1)2", SINTAXERROR, "(1)2"},
      {"A B", SINTAXERROR, " B"},
      {"1+A  B*2", SINTAXERROR, "  B*2"},
      {"'x' 'y'", SINTAXERROR, " 'y'"},
      {"3X+1", SINTAXERROR, "3X+1"},
      {"1.2.3", SINTAXERROR, "1.2.3"},
      {"4(2)", SINTAXERROR, "4(2)"},
      {"99999999999999999999", EXPCALCERROR, "99999999999999999999"},
      {"1D40", EXPCALCERROR, "1D40"},
      {"92233720368547758*10", EXPCALCERROR, "92233720368547758*10"},
      {"'a'+1", TypeMismatch, "'a'+1"},
      {"1+2+'a'", TypeMismatch, "2+'a'"},
      {"1+(2*('a'-'b'))", SINTAXERROR, "'a'-'b'))"},
  };
  for (const ErrCase& c : cases) {
    // Needed before every row: with an earlier error still recorded, the check of the recorded
    // code would see the old one.
    ClearError();
    EXPECT_EQ(Eval(c.text), "E" + std::to_string(c.code)) << c.text;
    EXPECT_EQ(Detail(), c.detail) << c.text;
    // The recorded value carries the module in its upper 16 bits and the error code in the lower
    // ones.
    EXPECT_EQ(ErrorRecorded(), (uint32_t(ModExpExec) << 16) | c.code) << c.text;
  }
  // Accepted blanks: next to an operator character and at either end.
  for (const char* ok : {"A + B", " A+B ", "( A )", "F( 1 ; 2 )", "A  +  B"})
    EXPECT_EQ(Eval(ok).substr(0, 2), "N:") << ok;
}

TEST_F(ExprTest, OnlyTheFirstErrorIsKept) {
  // No clearing between the two calls: the second still returns its own code, but the record keeps
  // the first.
  EXPECT_EQ(Eval("'a'+1"), "E128");
  EXPECT_EQ(Eval("(A"), "E129");
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, TypeMismatch);
}

// The texts nest in different ways: groups, missing operands before a minus, chained assignments
// and calls within calls. All must meet the depth limit, since one that escaped it could exhaust
// the stack. Thirty levels must still work.
TEST_F(ExprTest, DeepNestingIsAnErrorNotACrash) {
  const std::string ok = std::string(30, '(') + "1" + std::string(30, ')');
  EXPECT_EQ(Eval(ok), "N:1");
  const std::string groups = std::string(2000, '(') + "1" + std::string(2000, ')');
  EXPECT_EQ(Eval(groups), "E159");
  EXPECT_EQ(Eval("2*" + std::string(5000, '-') + "3"), "E159");
  std::string chain;
  for (int i = 0; i < 500; ++i) chain += "A=";
  EXPECT_EQ(Eval(chain + "1"), "E159");
  std::string calls;
  for (int i = 0; i < 200; ++i) calls += "X(";
  EXPECT_EQ(Eval(calls + "1" + std::string(200, ')')), "E159");
}

TEST_F(ExprTest, TextsBeyondSixtyFourKilobytesAreRefused) {
  const std::string big(70000, '1');
  // The size is passed on its own here because S would cut 70,000 to 4,464 and the text would then
  // be accepted.
  EXPECT_EQ(EvaluateBytes(big.data(), big.size()), STRINGTOOLONG);
  EXPECT_EQ(StrMark(), mark_);
  ASSERT_EQ(VarSet(Z("BIG$"), S(std::string(40000, 'x'))), 0);
  EXPECT_EQ(Eval("BIG$+BIG$"), "E146");
  // The parentheses are one short, as nothing closes the call itself. The missing one is reported,
  // not the depth.
  EXPECT_EQ(Eval("FN$X(" + std::string(400, '(') + "1" + std::string(400, ')')), "E129");
}

// A long flat expression keeps the area to a few strings whatever its length.
TEST_F(ExprTest, LongExpressionsReuseTheArea) {
  // Intermediate results have to be given back as the evaluation goes on; Eval checks that a
  // single entry remains. The joined text is "S:" plus 3001 times three letters. The longest
  // input, 36,001 bytes, stays under the 16-bit limit of S.
  ASSERT_EQ(VarSet(Z("S$"), Z("abc")), 0);
  std::string sum = "1", cat = "S$", cmp = "0";
  for (int i = 0; i < 3000; ++i) {
    sum += "+1";
    cat += "+S$";
    cmp += "+(S$=='abc')";
  }
  EXPECT_EQ(Eval(sum), "N:3001");
  EXPECT_EQ(Eval(cmp), "N:3000");
  const std::string s = Eval(cat);
  EXPECT_EQ(s.size(), 2 + 3 * 3001u);
  std::string seq;
  for (int i = 0; i < 3000; ++i) seq += "T$='x'+S$;";
  EXPECT_EQ(Eval(seq + "T$"), "S:xabc");
}

// ---- Entry points ------------------------------------------------------------------

TEST_F(ExprTest, EntryPoints) {
  // An empty or blank condition is true, a string result is false, and an error comes back as its
  // code, so a caller must compare with 1 and not just test for nonzero.
  EXPECT_EQ(EvaluateCondition(Z("")), 1);
  EXPECT_EQ(EvaluateCondition(Z("   ")), 1);
  EXPECT_EQ(EvaluateCondition(Z("2>1")), 1);
  EXPECT_EQ(EvaluateCondition(Z("1>2")), 0);
  EXPECT_EQ(EvaluateCondition(Z("0.01")), 1);
  EXPECT_EQ(EvaluateCondition(Z("'yes'")), 0);
  EXPECT_EQ(EvaluateCondition(Z("A B")), SINTAXERROR);
  EXPECT_EQ(StrMark(), mark_);

  EXPECT_EQ(StrView(EvaluateText(Z("1.5*2"))), "3");
  EXPECT_EQ(StrView(EvaluateText(Z("1/3"))), "0.33");
  EXPECT_EQ(StrView(EvaluateText(Z("-1/20"))), "-0.05");
  EXPECT_EQ(StrView(EvaluateText(Z("'ab'+'c'"))), "abc");
  StrRelease(mark_);
  // A failure is returned as an error string whose length field holds the code, and it adds
  // nothing to the area.
  const DynString err = EvaluateText(Z("'a'+1"));
  EXPECT_TRUE(StrIsError(err));
  EXPECT_EQ(err.length, TypeMismatch);
  EXPECT_EQ(StrMark(), mark_);

  // Halves round away from zero. A string result and an error both give 0, so a caller cannot tell
  // them from a real zero.
  EXPECT_EQ(EvaluateInteger(Z("2.5")), 3);
  EXPECT_EQ(EvaluateInteger(Z("-2.5")), -3);
  EXPECT_EQ(EvaluateInteger(Z("2.49")), 2);
  EXPECT_EQ(EvaluateInteger(Z("'7'")), 0);
  EXPECT_EQ(EvaluateInteger(Z("(")), 0);

  // Returns 0 or the error code and drops the value; what remains is the effect of the assignment,
  // which the reading of K confirms.
  EXPECT_EQ(EvaluateStatement(Z("K=4")), 0);
  EXPECT_EQ(EvaluateStatement(Z("'a'+1")), TypeMismatch);
  EXPECT_EQ(EvaluateInteger(Z("K")), 4);
  EXPECT_EQ(StrMark(), mark_);

  ExprValue v;
  EXPECT_EQ(EvaluateValue(Z("'x'+'y'"), &v), kExprString);
  EXPECT_EQ(StrView(v.text), "xy");
  EXPECT_EQ(EvaluateValue(Z("1/4"), &v), kExprNumber);
  // The number is in hundredths: 1/4 is 0.25 and is held as 25.
  EXPECT_EQ(v.number, 25);
  StrRelease(mark_);
  // An error string passed as the expression gives back its own code and is not evaluated.
  EXPECT_EQ(Evaluate(StrError(DATAOUTBOUND)), DATAOUTBOUND);
}

TEST_F(ExprTest, CombineConditions) {
  struct CombineCase {
    const char* c1;
    const char* c2;
    const char* op;
    const char* want;
  };
  // Two ordinary conditions are put in parentheses so that the operator between them cannot
  // regroup their parts. A condition starting with "1&&" replaces the other one, loses that
  // prefix, and the operator is ignored. An empty side drops out and leaves the other without
  // parentheses.
  const CombineCase cases[] = {
      {"A>1", "B<2", "&&", "(A>1)&&(B<2)"},
      {"1&&X>0", "Y", "||", "X>0"},
      {"X", "1&&Y", "&&", "Y"},
      {"", "Y", "&&", "Y"},
      {"X", "", "&&", "X"},
      {"", "", "&&", ""},
  };
  for (const CombineCase& c : cases) {
    const DynString r = CombineConditions(Z(c.c1), Z(c.c2), Z(c.op));
    EXPECT_EQ(StrView(r), c.want) << c.c1 << " " << c.c2;
  }
  StrRelease(mark_);
}

}  // namespace
}  // namespace tl
