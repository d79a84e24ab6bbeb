// Tests of the variables: kinds, the system variables and their fixed numbers,
// integer rounding and wrapping, string values in the store, special names,
// the system-value provider, screen-field type variables and arrays.
#include "lang/var.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "lang/env.h"

namespace tl {
namespace {

DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }
DynString Z(const char* z) { return StrFromZ(z); }

// Each test starts with a fresh memory manager and variable store. Results come back as the newest
// string in the string area, so the helpers copy what they need into plain C++ values and then
// release back to mark_.
class VarTest : public ::testing::Test {
 protected:
  // Memory comes first because VarsInit allocates from it. The mark is taken last, so strings that
  // the set-up itself leaves lie below it and are not counted as leaks.
  void SetUp() override {
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(VarsInit(), 0);
    mark_ = StrMark();
  }
  // The mark is compared before anything is shut down. The hook is cleared so that a provider
  // installed by one test cannot answer in the next, and the block count is read before MemFinish
  // gives the memory back.
  void TearDown() override {
    EXPECT_EQ(StrMark(), mark_) << "an operation left strings behind";
    HookSet(nullptr, kHookSysValue);
    EXPECT_EQ(VarsDone(), 0);
    EXPECT_EQ(MemInUse(), 2) << "only the string area may be left";
    MemFinish(true);
  }
  // The text value of a variable (VarGet must succeed).
  std::string Text(const char* name) {
    // A non-void helper cannot use ASSERT_EQ, so a failed read is reported here and the helper
    // goes on to return whatever is newest.
    EXPECT_EQ(VarGet(Z(name)), 0) << name;
    // StrView refers to the string area, so the text is copied out before the release below.
    std::string r(StrView(StrNewest()));
    StrRelease(mark_);
    return r;
  }
  // The scaled number value of a variable.
  int64_t Num(const char* name) {
    EXPECT_EQ(VarGet(Z(name)), 0) << name;
    // Numbers are scaled by 100, so the value 2 is read as 200 and 25.5 as 2550.
    int64_t r = NumNewest();
    StrRelease(mark_);
    return r;
  }
  Status SetNum(const char* name, int64_t scaled) {
    // The status is kept in a local so that the strings can be released before returning.
    Status c = VarSet(Z(name), NumString(scaled));
    StrRelease(mark_);
    return c;
  }
  Status SetText(const char* name, const std::string& text) {
    Status c = VarSet(Z(name), S(text));
    StrRelease(mark_);
    return c;
  }
  // There is no release here, unlike in SetNum and SetText. VarSetText has to consume both
  // arguments itself, also when it fails, or the mark check in TearDown reports it.
  Status SetTyped(const char* name, const char* text, int flag) {
    return VarSetText(Z(name), Z(text), flag);
  }
  uint16_t mark_ = 0;
};

TEST_F(VarTest, SystemVariablesHaveFixedNumbersAndDefaults) {
  struct Case {
    const char* name;
    int index;
    int16_t value;
  } cases[] = {
      {"_AUXSTAT", 0, 0},  {"_DEVHIG", 4, 24},   {"_DEVWID", 5, 80},
      {"_LASTKEY", 11, 4}, {"_UPSTAT", 13, 1},   {"_COMPAT", 20, 0},
      {"_LB", 27, 128},    {"_SERIAL", 30, 0},   {"_TRACE", 31, 1},
      {"_PRECIS", 32, 2},  {"_BYEAR", 33, 2000}, {"_BKYEAR", 34, 80},
      {"_INHND", 36, 0},   {"_USER01", 41, 0},   {"_USER03", 43, 0},
      {"_AUX", 28, 0},  // a prefix of _AUXSTAT, which is listed earlier
      {"_COUNT", 17, 0},   {"_HCOUNT", 18, 0},   {"_SYSCOMPAT", 15, 0},
  };
  // One default is seen in three ways: by its place in the name list, as the raw 16-bit integer
  // and as a scaled number. _DEVHIG, for example, is index 4, raw 24 and scaled 2400.
  for (const Case& c : cases) {
    VarRef r = VarFind(Z(c.name));
    EXPECT_EQ(r.kind, VarKindCode::Integer) << c.name;
    EXPECT_EQ(r.index, c.index) << c.name;
    EXPECT_EQ(SysInt(uint16_t(c.index)), c.value) << c.name;
    EXPECT_EQ(Num(c.name), int64_t(c.value) * 100) << c.name;
  }
  EXPECT_EQ(kSysPrecis, 32);
  EXPECT_EQ(kSysTrace, 31);
  EXPECT_EQ(kSysUser01, 41);
  EXPECT_EQ(VarFind(Z("_COMPAT")).index, kSysCompat);
  EXPECT_EQ(VarFind(Z("_WMAXROW")).index, kSysWMaxRow);
  // The list of integer names must have exactly one entry for each system integer, because the
  // next variable made takes index kSysVarCount.
  EXPECT_EQ(ListCount(EnvGet(kEnvSecVarNames, kVarListInteger), ','), kSysVarCount);
  EXPECT_EQ(VarFind(Z("_ACUM$")).index, kVarAcum);
  EXPECT_EQ(VarFind(Z("_LTEXT$")).index, kVarLText);
  EXPECT_EQ(Text("_ACUMX$"), "");
}

TEST_F(VarTest, KindsFollowTheName) {
  struct Case {
    const char* name;
    VarKindCode kind;
  } cases[] = {
      {"A@B", VarKindCode::None},        {"X(@", VarKindCode::None},
      {"X(", VarKindCode::ArrayForm},    {"N#$(1)", VarKindCode::ArrayForm},
      {"TOTAL$", VarKindCode::String},   {"A#$", VarKindCode::String},
      {"PRICE#", VarKindCode::Number},   {"N", VarKindCode::Integer},
      {"_PRECIS", VarKindCode::Integer}, {"cnt%", VarKindCode::Integer},
  };
  // The cases fix the precedence: "@" rules out a kind even after "(", then "(" beats the
  // suffixes, then "$" beats "#", and the rest are integers. So "N#$(1)" is an array form and
  // "A#$" a string.
  for (const Case& c : cases) EXPECT_EQ(VarKind(Z(c.name)), c.kind) << c.name;
  EXPECT_EQ(VarKind(StrError(FileNotFound)), VarKindCode::None);
}

TEST_F(VarTest, IntegerAssignmentRoundsAndWraps) {
  struct Case {
    int64_t scaled;
    int16_t stored;
  } cases[] = {
      {250, 3},          {-250, -3},       {249, 2},          {-249, -2},        {50, 1},
      {4000000, -25536}, {3276700, 32767}, {3276800, -32768}, {-3276900, 32767}, {0, 0},
  };
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The rounded value then wraps to
  // 16 bits: 40000 - 65536 = -25536, and -32769 + 65536 = 32767.
  for (const Case& c : cases) {
    ASSERT_EQ(SetNum("N", c.scaled), 0) << c.scaled;
    EXPECT_EQ(SysInt(uint16_t(VarFind(Z("N")).index)), c.stored) << c.scaled;
    EXPECT_EQ(Num("N"), int64_t(c.stored) * 100) << c.scaled;
  }
  // A new integer variable is the next system integer after the system ones.
  EXPECT_EQ(VarFind(Z("N")).index, kSysVarCount);
}

TEST_F(VarTest, NumbersAndStringsKeepTheirValues) {
  ASSERT_EQ(SetNum("PRICE#", 123456789012345), 0);
  EXPECT_EQ(Num("PRICE#"), 123456789012345);
  EXPECT_EQ(SysNum(uint16_t(VarFind(Z("PRICE#")).index)), 123456789012345);
  ASSERT_EQ(SetText("NAME$", "first"), 0);
  ASSERT_EQ(SetText("OTHER$", "second"), 0);
  // Replacing NAME$ with a longer text must leave OTHER$, made after it, intact.
  ASSERT_EQ(SetText("NAME$", "a longer first value"), 0);
  EXPECT_EQ(Text("NAME$"), "a longer first value");
  EXPECT_EQ(Text("OTHER$"), "second");
  // NAME$ took index 3, and assigning to it again added no second entry.
  EXPECT_EQ(VarFind(Z("OTHER$")).index, 4);  // after the three system strings
  // Exact names: case makes two variables.
  ASSERT_EQ(SetText("Total$", "lower"), 0);
  ASSERT_EQ(SetText("TOTAL$", "upper"), 0);
  EXPECT_EQ(Text("Total$"), "lower");
  EXPECT_EQ(Text("TOTAL$"), "upper");
  EXPECT_NE(VarFind(Z("Total$")).index, VarFind(Z("TOTAL$")).index);
}

TEST_F(VarTest, UnsetVariablesReadEmptyOrZeroWithoutBeingMade) {
  EXPECT_EQ(Text("X$"), "");
  EXPECT_EQ(Num("N#"), 0);
  EXPECT_EQ(Num("I"), 0);
  // Index -1 means the name is not listed, so the reads above added nothing.
  EXPECT_EQ(VarFind(Z("X$")).index, -1);
  EXPECT_EQ(VarFind(Z("N#")).index, -1);
}

TEST_F(VarTest, NamesOfKindNoneOrArrayAreRefused) {
  // Array elements are reached through ArrayGet, ArraySet or VarSetText, not through plain VarGet
  // and VarSet.
  for (const char* name : {"A@B", "X(1)", "N#("}) {
    EXPECT_EQ(VarGet(Z(name)), SINTAXERROR) << name;
    EXPECT_EQ(SetNum(name, 100), SINTAXERROR) << name;
    EXPECT_EQ(VarFind(Z(name)).index, -1) << name;
  }
  // Names that would break the comma list cannot be made.
  for (const char* name : {"A,B", "Q'X", "Q\"X$", ""}) EXPECT_EQ(SetNum(name, 100), VARNAMEERROR);
  // Nor may such a name find a neighbouring pair of listed names.
  ASSERT_EQ(SetNum("A", 100), 0);
  ASSERT_EQ(SetNum("B", 200), 0);
  // A and B are now listed side by side, so the list contains the text "A,B". A bare substring
  // search would match it.
  EXPECT_EQ(VarFind(Z("A,B")).index, -1);
  EXPECT_EQ(Num("A,B"), 0);
  // An error passed as the name or as the value comes back as the status.
  EXPECT_EQ(VarSet(StrError(FileNotFound), S("x")), FileNotFound);
  EXPECT_EQ(VarSet(Z("A$"), StrError(OUTOFMEMORY)), OUTOFMEMORY);
}

TEST_F(VarTest, SpecialNamesReadTheirConstants) {
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {{".lf$", "\r\n"}, {".tab$", "\t"}, {".pchr$", "\\"}, {".null$", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.name), c.value) << c.name;
    // Assigning makes an ordinary variable, yet the name still reads the constant.
    ASSERT_EQ(SetText(c.name, "changed"), 0) << c.name;
    EXPECT_GE(VarFind(Z(c.name)).index, 0) << c.name;
    EXPECT_EQ(Text(c.name), c.value) << c.name;
  }
  EXPECT_EQ(Text(".LF$"), "");  // names are exact
}

TEST_F(VarTest, StoreFull) {
  ASSERT_EQ(SetText("BIG$", std::string(60000, 'x')), 0);
  const uint8_t* block = EnvBlock();
  std::string before(reinterpret_cast<const char*>(block), kEnvBytes);
  // The value does not fit: 159, nothing changes (the name did fit).
  ASSERT_EQ(SetText("SMALL$", "y"), 0);
  // The snapshot is taken after SMALL$ exists, so that adding its name does not show up as a
  // difference below.
  before.assign(reinterpret_cast<const char*>(block), kEnvBytes);
  EXPECT_EQ(SetText("SMALL$", std::string(2000, 'z')), STROUTBOUND);
  // The whole block is compared, so a partly written value or a moved neighbour would be noticed.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), kEnvBytes), before);
  EXPECT_EQ(Text("SMALL$"), "y");
  // Nearly nothing left: a name that does not fit the list cannot be made.
  uint32_t left = kEnvTextCapacity - 1 - EnvUsedBytes();
  // SMALL$ already holds one byte, so a text of 1 + left bytes grows the store by exactly left.
  // With 100 bytes left, the new text has 101 bytes and fills the store.
  ASSERT_EQ(SetText("SMALL$", std::string(1 + left, 'w')), 0);
  EXPECT_EQ(SetNum("NEWVAR", 100), VARNAMEERROR);
  EXPECT_EQ(VarFind(Z("NEWVAR")).index, -1);
  EXPECT_EQ(SetNum("_PRECIS", 200), 0);  // existing variables still take values
}

TEST_F(VarTest, SetIntegerAndFileNumbers) {
  ASSERT_EQ(VarSetInteger(Z("I"), 42), 0);
  EXPECT_EQ(Num("I"), 4200);
  ASSERT_EQ(VarSetInteger(Z("N#"), -7), 0);
  EXPECT_EQ(Num("N#"), -700);
  // A string target gets the plain digits, without decimals or scaling.
  ASSERT_EQ(VarSetInteger(Z("S$"), 42), 0);
  EXPECT_EQ(Text("S$"), "42");
  ASSERT_EQ(VarSetFileNumber(Z("ARTICULOS"), 3), 0);
  // The file name was given in capitals, but the variable is made in lower case. As names are
  // exact, the capital form stays unlisted.
  EXPECT_EQ(Num("articulos"), 300);
  EXPECT_EQ(VarFind(Z("ARTICULOS")).index, -1);
}

TEST_F(VarTest, SetTextFollowsTheTargetKind) {
  // 12.345 is 1234.5 when scaled, and the half rounds up to 1235.
  ASSERT_EQ(SetTyped("P#", "12.345", 0), 0);
  EXPECT_EQ(Num("P#"), 1235);
  ASSERT_EQ(SetTyped("Q", "2.5", 0), 0);
  EXPECT_EQ(Num("Q"), 300);
  ASSERT_EQ(SetTyped("T$", "12.345", 0), 0);  // a string target keeps the text
  EXPECT_EQ(Text("T$"), "12.345");
  ASSERT_EQ(SetTyped("U$", "abc", 1), 0);
  EXPECT_EQ(Text("U$"), "abc");
  ASSERT_EQ(SetTyped("R#", "7.5", 1), 0);
  EXPECT_EQ(Num("R#"), 750);
  // The same name gives SINTAXERROR through VarSet but TypeMismatch through VarSetText.
  EXPECT_EQ(SetTyped("A@B", "1", 0), TypeMismatch);
  // Array elements: indices are numbers or variables.
  int64_t bounds[] = {300, 200};
  // Reading makes the array with bounds 3 and 2. VarSetText does not make one, as the Z#(1) case
  // below shows.
  ASSERT_EQ(ArrayGet(Z("M#"), bounds, 2, S("")), 0);
  StrRelease(mark_);
  ASSERT_EQ(VarSetInteger(Z("J"), 2), 0);
  // J holds 2, so this writes element (1,2). Both ";" and "," separate indices.
  ASSERT_EQ(SetTyped("M#(1;J)", "4.5", 0), 0);
  ASSERT_EQ(SetTyped("M#(3,2)", "9", 0), 0);
  int64_t at[] = {100, 200};
  ASSERT_EQ(ArrayGet(Z("M#"), at, 2, S("")), 0);
  EXPECT_EQ(NumNewest(), 450);
  StrRelease(mark_);
  // Badly written references give TypeMismatch: no closing bracket, no array name, an expression,
  // a string variable or an empty index. Well-formed ones fail on the array itself: five indices,
  // 4 beyond the bound 3, or an array not yet made.
  struct Bad {
    const char* name;
    Status code;
  } bad[] = {{"M#(1", TypeMismatch},      {"(1)", TypeMismatch},
             {"M#(1;J+1)", TypeMismatch}, {"M#(1;S$)", TypeMismatch},
             {"M#(1;;2)", TypeMismatch},  {"M#(1;2;3;4;5)", DIMSTRUCERROR},
             {"M#(4;0)", DATAOUTBOUND},   {"Z#(1)", DIMSTRUCERROR}};
  for (const Bad& b : bad) EXPECT_EQ(SetTyped(b.name, "1", 0), b.code) << b.name;
}

// A provider for "_" names, as the screens module installs at start-up.
std::string g_asked;
std::string g_written;
// Returning 0 means the provider handled the request, kNothing passes it on to the store, and
// another status is reported to the caller as an error.
Status TestProvider(uint16_t mode, DynString name, DynString* value) {
  std::string n(StrView(name));
  g_asked = n;
  if (mode == kSysValueRead) {
    if (n == "_ROWS") {
      *value = StrCopy(Z("25.5"));
      return 0;
    }
    if (n == "_CLOCK$") {
      *value = Z("12:00");
      return 0;
    }
    if (n == "_BAD") return FileNotFound;
    return kNothing;
  }
  if (mode == kSysValueWrite && n == "_TAKEN") {
    g_written = std::string(StrView(*value));
    return 0;
  }
  return kNothing;
}

TEST_F(VarTest, SystemValueProviderAnswersFirst) {
  HookSetFn(&TestProvider, kHookSysValue);
  // The provider answers with the text "25.5", and it is read as 2550. The integer kind of the
  // name does not round it.
  EXPECT_EQ(Num("_ROWS"), 2550);
  EXPECT_EQ(g_asked, "_ROWS");
  EXPECT_EQ(Text("_CLOCK$"), "12:00");
  EXPECT_EQ(Num("_PRECIS"), 200);  // declined: the store answers
  EXPECT_EQ(g_asked, "_PRECIS");
  EXPECT_EQ(VarGet(Z("_BAD")), FileNotFound);
  // This is checked directly after the failed read, with no release between, so VarGet itself must
  // leave no string behind on an error.
  EXPECT_EQ(StrMark(), mark_);
  ASSERT_EQ(SetNum("_TAKEN", 500), 0);
  // A number reaches the provider in its 8-byte form, not as the digit "5".
  EXPECT_EQ(g_written.size(), 8u);
  EXPECT_EQ(VarFind(Z("_TAKEN")).index, -1);  // taken: the store is untouched
  // The provider declines this write, so the value goes to the store.
  ASSERT_EQ(SetNum("_USER02", 700), 0);
  EXPECT_EQ(SysInt(kSysUser02), 7);
  // Cleared first, so that an empty value afterwards proves the provider was not called.
  g_asked.clear();
  EXPECT_EQ(Num("PLAIN"), 0);  // names without "_" never reach it
  EXPECT_EQ(g_asked, "");
}

TEST_F(VarTest, ScreenFieldTypeVariables) {
  char type = 0;
  uint16_t width = 0;
  EXPECT_EQ(VarFieldType(3, &type, &width), VariableScreenField);
  // The first character is the type and the rest is the width, so "A30" is type A, width 30, and
  // "212" is type 2, width 12.
  ASSERT_EQ(SetText("_V3$", "A30"), 0);
  ASSERT_EQ(VarFieldType(3, &type, &width), 0);
  EXPECT_EQ(type, 'A');
  EXPECT_EQ(width, 30);
  ASSERT_EQ(SetText("_V4$", "212"), 0);
  ASSERT_EQ(VarFieldType(Z("4"), &type, &width), 0);
  EXPECT_EQ(type, '2');
  EXPECT_EQ(width, 12);
  // Refused are an empty text, a missing width, the type Z, a width that is not a number and one
  // too large for 16 bits.
  for (const char* bad : {"", "A", "Z9", "Ax", "N999999"}) {
    ASSERT_EQ(SetText("_V5$", bad), 0);
    EXPECT_EQ(VarFieldType(5, &type, &width), VariableScreenField) << bad;
  }
  // With this flag set the stored "A30" is no longer used: field 3 now reports V and 3, and field
  // 9, which has no variable, succeeds too.
  SysIntFlag(kSysCompat, kCompatNoFieldTypeVars, true);
  ASSERT_EQ(VarFieldType(3, &type, &width), 0);
  EXPECT_EQ(type, 'V');
  EXPECT_EQ(width, 3);
  EXPECT_EQ(VarFieldType(9, &type, &width), 0);  // missing is no error when off
}

class ArrayTest : public VarTest {
 protected:
  // Reads an element; the scaled number or the text in the out arguments.
  Status Get(const char* name, std::initializer_list<int64_t> whole, const char* init = "") {
    int64_t idx[8];
    uint16_t n = 0;
    // Tests give whole indices, while the array calls expect them scaled by 100 like other
    // numbers.
    for (int64_t w : whole) idx[n++] = w * 100;
    Status c = ArrayGet(Z(name), idx, n, Z(init));
    // After a failure both results are reset, so a test cannot mistake an earlier element for the
    // new one.
    last_num = c ? 0 : NumNewest();
    last_text = c ? "" : std::string(StrView(StrNewest()));
    StrRelease(mark_);
    return c;
  }
  Status Set(const char* name, std::initializer_list<int64_t> whole, DynString value) {
    int64_t idx[8];
    uint16_t n = 0;
    for (int64_t w : whole) idx[n++] = w * 100;
    Status c = ArraySet(Z(name), idx, n, value);
    StrRelease(mark_);
    return c;
  }
  // This hides the two-argument SetNum of VarTest inside the array tests.
  Status SetNum(const char* name, std::initializer_list<int64_t> whole, int64_t scaled) {
    DynString v = NumString(scaled);
    return Set(name, whole, v);
  }
  int64_t last_num = 0;
  std::string last_text;
};

TEST_F(ArrayTest, ReadCreatesWithTheIndicesAsBounds) {
  EXPECT_EQ(SetNum("N#", {2, 3}, 100), DIMSTRUCERROR);  // not made yet
  ASSERT_EQ(Get("N#", {2, 3}), 0);
  EXPECT_EQ(last_num, 0);
  ArrayInfo a{};
  ASSERT_EQ(ArrayFind(Z("N#("), &a), 0);
  EXPECT_EQ(a.kind, VarKindCode::Number);
  EXPECT_EQ(a.dims, 2);
  // Indices start at 0, so bounds 2 and 3 give sizes 3 and 4, which makes 12 elements of 8 bytes.
  EXPECT_EQ(a.sizes[0], 3);
  EXPECT_EQ(a.sizes[1], 4);
  EXPECT_EQ(a.elements, 12u);
  EXPECT_EQ(a.element_size, 8);
  // An array is listed with its opening bracket as part of the name.
  EXPECT_EQ(VarFind(Z("N#(")).index, 0);
  EXPECT_EQ(TableInfo(kTableArrays, kTableElementSize), kArrayRecordSize);
  bool tagged = false;
  MemBlockEntry e{};
  // Walks the memory handles until MemEntry fails, looking for the array's block. It must be
  // tagged with the arrays' owner and hold 96 bytes.
  for (uint16_t h = 0; MemEntry(h, &e) == 0; ++h)
    if (e.block == a.block) tagged = e.owner == kOwnerArrays && e.size == 12 * 8;
  EXPECT_TRUE(tagged);
  // Elements are laid out with the last index fastest.
  ASSERT_EQ(SetNum("N#", {1, 2}, 12345), 0);
  int64_t raw;
  // Element (1,2) lies after one full row of 4 and two more elements, so at 6 * 8 = byte 48.
  std::memcpy(&raw, a.block + (1 * 4 + 2) * 8, 8);
  EXPECT_EQ(raw, 12345);
  ASSERT_EQ(Get("N#", {1, 2}), 0);
  EXPECT_EQ(last_num, 12345);
  // An index is rounded to a whole number.
  int64_t frac[] = {149, 150};  // 1.49 and 1.5
  ASSERT_EQ(ArrayGet(Z("N#"), frac, 2, Z("")), 0);
  EXPECT_EQ(NumNewest(), 12345);
  StrRelease(mark_);
}

TEST_F(ArrayTest, ErrorsOfShapeAndBounds) {
  ASSERT_EQ(Get("X", {3}), 0);
  struct Case {
    const char* name;
    std::initializer_list<int64_t> idx;
    Status code;
  } cases[] = {
      {"X", {4}, DATAOUTBOUND},
      {"X", {-1}, DATAOUTBOUND},
      {"Y", {1, 2, 3, 4, 5}, DIMSTRUCERROR},
      {"Y", {0}, SINTAXERROR},
      {"Y", {0, 0}, SINTAXERROR},
      {"Y", {}, SINTAXERROR},
      {"S$", {3}, SINTAXERROR},
      {"A@", {3}, SINTAXERROR},
      {"Y", {-2}, DATAOUTBOUND},
      {"Y", {70000}, DATAOUTBOUND},
      {"Y", {9999, 9999}, OUTOFMEMORY},
  };
  // S$ fails because its initial text is empty and so gives no element width. Bounds of 0 alone
  // are refused, and {9999, 9999} would need 100 million elements.
  for (const Case& c : cases) EXPECT_EQ(Get(c.name, c.idx), c.code) << c.name;
  // None of the refused reads may leave Y in the name list.
  EXPECT_EQ(VarFind(Z("Y(")).index, -1);
  EXPECT_EQ(SetNum("X", {4}, 100), DATAOUTBOUND);
  EXPECT_EQ(SetNum("X", {1, 2, 3, 4, 5}, 100), DIMSTRUCERROR);
  EXPECT_EQ(SetNum("X", {1, 2}, 100), DIMSTRUCERROR);  // more indices than dimensions
  EXPECT_EQ(Get("X", {0, 3}), DIMSTRUCERROR);
  ASSERT_EQ(Get("W", {1, 1, 1, 1}), 0);  // four dimensions are allowed
  EXPECT_EQ(Get("W", {1, 1, 1, 2}), DATAOUTBOUND);
}

TEST_F(ArrayTest, IntegerElementsTruncate) {
  ASSERT_EQ(Get("K", {5}), 0);
  struct Case {
    int64_t scaled;
    int64_t read;
  } cases[] = {{290, 200}, {-290, -200}, {250, 200}, {4000070, -2553600}, {99, 0}};
  // Array elements drop the fraction, whereas plain integer variables round: 2.9 is stored as 2.
  // Wrapping still applies, so 40000.70 becomes 40000, then -25536, and reads as -2553600.
  for (const Case& c : cases) {
    ASSERT_EQ(SetNum("K", {5}, c.scaled), 0);
    ASSERT_EQ(Get("K", {5}), 0);
    EXPECT_EQ(last_num, c.read) << c.scaled;
  }
}

TEST_F(ArrayTest, StringElementsHaveFixedWidth) {
  // The initial text sets both the element width, here 5, and the starting content of the
  // elements.
  ASSERT_EQ(Get("L$", {2}, "....."), 0);
  EXPECT_EQ(last_text, ".....");
  ASSERT_EQ(Set("L$", {1}, Z("abcdefgh")), 0);
  ASSERT_EQ(Get("L$", {1}), 0);
  EXPECT_EQ(last_text, "abcde");
  ASSERT_EQ(Set("L$", {1}, Z("xy")), 0);
  ASSERT_EQ(Get("L$", {1}), 0);
  // A shorter text overwrites just its own length, so "xy" over "abcde" leaves "cde" in place.
  EXPECT_EQ(last_text, "xycde");
  ASSERT_EQ(Get("L$", {2}), 0);
  EXPECT_EQ(last_text, ".....");  // the neighbour is untouched
  ASSERT_EQ(Get("L$", {0}), 0);
  EXPECT_EQ(last_text, ".....");
}

TEST_F(ArrayTest, FreeReleasesEveryBlock) {
  ASSERT_EQ(Get("A", {3}), 0);
  ASSERT_EQ(Get("B#", {3}), 0);
  ASSERT_EQ(Get("C$", {3}, "xx"), 0);
  uint16_t in_use = MemInUse();
  ASSERT_EQ(ArraysFree(), 0);
  EXPECT_EQ(MemInUse(), in_use - 3 - 1);  // three blocks and table 6 itself
  EXPECT_EQ(TableInfo(kTableArrays, kTableCount), 0);
  // A later read makes the array again under its listed name.
  ASSERT_EQ(Get("A", {2}), 0);
  // Freeing the arrays keeps their names, so A gets its old index 0 back although its table entry
  // was gone.
  EXPECT_EQ(VarFind(Z("A(")).index, 0);
}

// Uses no fixture, because SetUp would already have made the variables.
TEST(VarsInitTest, FirstFailureStops) {
  ASSERT_EQ(MemInit(), 0);
  MemFailNextAllocs(1);
  EXPECT_EQ(VarsInit(), OUTOFMEMORY);
  EXPECT_EQ(EnvBlock(), nullptr);
  // Clears what the failed start left, so that the next VarsInit begins afresh. Its status is not
  // checked.
  VarsDone();
  ASSERT_EQ(VarsInit(), 0);
  EXPECT_EQ(VarsInit(), UndefWarning);  // already made
  EXPECT_EQ(VarsDone(), 0);
  // Without force, MemFinish reports the owner of memory still in use, here the string area. The
  // forced call then ends it.
  EXPECT_EQ(MemFinish(false), kOwnerStrArea);
  MemFinish(true);
}

}  // namespace
}  // namespace tl
