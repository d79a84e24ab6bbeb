// Tests of the built-in functions on data files and streams, driven through
// the evaluator on real files in a temporary folder: FILEFIND, FILELOCATE,
// KEY$, IER, FN$FLDS on field references, FN#FLEN of data files, the
// stream-handle forms of FILESEL, READ$ and WRITE, and the way FILEREL chooses
// between hook 3 and the relational update.
#include "data/builtins_data.h"

#include <string>

#include "app/builtins_app.h"
#include "core/num.h"
#include "core/tables.h"
#include "lang/builtins.h"
#include "lang/expr.h"
#include "records_fixture.h"

namespace tl {
namespace {

using datatest::kLines;
using datatest::kRW;
using datatest::kT;
using datatest::S;

class BuiltinsDataTest : public datatest::RecordsFixture {
 protected:
  void SetUp() override {
    RecordsFixture::SetUp();
    BuiltinsAppInit();
    BuiltinsDataInit();
    ASSERT_EQ(DataFileOpen(kT, kRW), kPosEnd);
    for (const char* r : {"BBbob", "AAanna", "CCcarl"}) ASSERT_EQ(Add(kT, r), 0) << r;
  }
  void TearDown() override {
    BuiltinsDataSetRelations(nullptr, nullptr);
    HookSet(nullptr, kHookRelUpdate);
    RecordsFixture::TearDown();
  }
  // "N:<number text>", "S:<text>", "null" or "E<code>"; the area is released.
  std::string Eval(const std::string& text) {
    const Status s = Evaluate(S(text));
    std::string r;
    if (s == kExprNumber) {
      r = "N:" + std::string(StrView(NumNewestToText()));
    } else if (s == kExprString) {
      r = "S:" + std::string(StrView(StrNewest()));
    } else {
      r = "E" + std::to_string(s);
    }
    StrRelease(mark_);
    return r;
  }
  void Run(const char* const (*cases)[2], size_t n) {
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(Eval(cases[i][0]), cases[i][1]) << cases[i][0];
  }
};

#define RUN_CASES(table) Run(table, sizeof(table) / sizeof(table[0]))

TEST_F(BuiltinsDataTest, FindKeysAndStatuses) {
  const char* const cases[][2] = {
      {"FILEFIND('BB')", "N:0"},
      {"KEY$()", "S:BB"},
      {"FN$FLDS(NAME{t})", "S:bob   "},
      {"IER()+IER(1)", "N:0"},
      {"FILEFIND('BC')", "N:1"},
      {"IER()", "N:1"},
      {"FILEFIND('BC';1;1;2);FN$FLDS(CODE{t})", "S:CC"},  // soft: the next greater
      {"FILEFIND('ZZ';0)", "N:2"},
      {"IER()", "N:2"},
      {"FILEFIND('anna';1;2)", "N:0"},
      {"KEY$()", "S:anna  "},  // the found key became current
      {"KEY$(1;1)", "S:AA"},
      {"KEY$(1;0)", "S:"},
      {"FILEFIND('A';1;3)", "E168"},  // no third key
      {"FILEFIND(5)", "E128"},
      {"FILEFIND('A';'t')", "E128"},
      {"KEY$(1;1;3)", "E168"},
  };
  RUN_CASES(cases);
  SysIntSet(kSysCurFil, 0);
  EXPECT_EQ(Eval("IER()"), "E168");  // no current file
  EXPECT_EQ(Eval("FILEFIND('A')"), "E168");
}

TEST_F(BuiltinsDataTest, KeysOfImagesAndSegments) {
  // Image 1 changed, image 2 keeps the record as read.
  ASSERT_EQ(Eval("FILEFIND('BB')"), "N:0");
  SetImage(kT, "XXxavier");
  EXPECT_EQ(Eval("KEY$(1;1;1)+'/'+KEY$(1;1;2)"), "S:XX/BB");
  EXPECT_EQ(Eval("FN$FLDS(NAME{t};1)+'/'+FN$FLDS(NAME{t};2)"), "S:xavier/bob   ");
  EXPECT_EQ(Eval("FN$FLDS(NAME{t})==FN$FLDS(NAME{1};1)"), "N:1");
  // A key of two segments (NAME, then CODE) cut to its first segment.
  ASSERT_EQ(DataFileCloseAll(), 0);
  ASSERT_EQ(Load("01*    *01t\r\n01       002 ACODE\r\n01       006 ANAME\r\n"
                 "31<00030060001002>\r\n"),
            0);
  for (uint16_t kind : {kNameData, kNameIndex}) {
    const DynString name = DataFileName(kT, kind);
    ASSERT_EQ(FileRemove(name), 0);
    StrRelease(mark_);
  }
  ASSERT_EQ(DataFileOpen(kT, kRW), kPosEnd);
  ASSERT_EQ(Add(kT, "BBbob"), 0);
  const char* const cases[][2] = {
      {"KEY$()", "S:bob   BB"},
      {"KEY$(1;1;1;1)", "S:bob   "},
      {"KEY$(1;1;1;2)", "S:bob   BB"},
      {"KEY$(1;1;1;9)", "S:bob   BB"},
  };
  RUN_CASES(cases);
}

TEST_F(BuiltinsDataTest, RecordCommands) {
  const char* const cases[][2] = {
      {"FILELOCATE('TOP');KEY$(1;1)", "S:AA"},
      {"FILELOCATE('NXT');KEY$(1;1)", "S:BB"},
      {"FILELOCATE('bot';1);KEY$(1;1)", "S:CC"},
      {"FILELOCATE('NEXT')", "N:2"},
      {"FILELOCATE('TOP');FILELOCATE('PREVIOUS')", "N:1"},
      {"FILELOCATE('NEW')", "N:3"},
      {"IER()", "N:3"},
      {"FN$FLDS(CODE{t})", "S:  "},
      {"FILELOCATE('TOP');FILELOCATE('DEL')", "N:0"},
      {"FN#FLEN('t')", "N:2"},
      {"FILELOCATE(1)", "E128"},
  };
  RUN_CASES(cases);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Check(kT), "ok 2");
}

TEST_F(BuiltinsDataTest, FieldTextsAndLengths) {
  Put("other.bin", std::string(1234, 'x'));
  const char* const cases[][2] = {
      {"FN#FLEN('t')", "N:3"},
      {"FN#FLEN('lines')", "N:0"},  // closed, no index yet
      {"FN#FLEN('other.bin')", "N:1234"},
      {"FN#FLEN('nothing.bin')", "N:0"},
      {"A$='v';FN$FLDS(A$)", "S:v"},
      {"FN$FLDS(NOPE{t})", "E147"},
      {"FN$FLDS({t})", "E147"},
      {"FN$FLDS(NAME{t};3)", "E168"},
      {"FN$FLDS(NAME{t};'a')", "E128"},
  };
  RUN_CASES(cases);
  ASSERT_EQ(DataFileClose(kT), 0);
  EXPECT_EQ(Eval("FN#FLEN('t')"), "N:3");  // from the index file's header
}

TEST_F(BuiltinsDataTest, Streams) {
  EXPECT_EQ(Eval("H=FILESEL('s.txt';1);H>2"), "N:1");
  const char* const cases[][2] = {
      {"WRITE(H;-1;'hello')", "N:0"},
      {"WRITE(H;-1;' world')", "N:0"},
      {"READ$(H;0;5)", "S:hello"},
      {"READ$(H;-1;0)", "S:"},  // not at the end yet
      {"READ$(H)", "S: world"},
      {"READ$(H;-1;0)", "S:\x1A"},  // at the end
      {"READ$(H;6)", "S:world"},
      {"WRITE(H;0;'J')", "N:0"},
      {"READ$(H;0;2)", "S:Je"},
      {"WRITE(H;-5;'x')", "N:163"},
      {"READ$(0)", "S:"},  // the standard streams are never read
      {"FILESEL(H)", "N:0"},
      {"READ$(H)", "S:"},  // closed
      {"WRITE(H;0;'x')", "N:163"},
      {"FILESEL(77)", "N:0"},
      {"READ$('s.txt')", "S:Jello world"},  // a path goes to the application layer
      {"WRITE('s.txt';-1;'!')", "N:0"},
  };
  RUN_CASES(cases);
  EXPECT_EQ(Get("s.txt"), "Jello world!");
  BuiltinsDataSetRelations(nullptr, nullptr);  // take out what DataInstall put in
  EXPECT_EQ(Eval("FILESEL('set1')"), "E148");  // no file-selection command installed
  BuiltinsDataSetRelations(nullptr, [](DynString command) -> Status {
    return StrView(command) == "set1" ? 0 : FileOpening;
  });
  EXPECT_EQ(Eval("FILESEL('set1')"), "N:0");
  EXPECT_EQ(Eval("FILESEL('set2')"), "E166");
}

std::string g_rel;
Status FakeFollow(uint16_t a, uint16_t b, uint16_t r, uint16_t flags, DynString data) {
  g_rel = "follow " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(r) + "," +
          std::to_string(flags) + "," + std::string(StrView(data));
  return b == 9 ? BADINPUTDATA : 4;
}
Status FakeHook(uint16_t a, int64_t b, int64_t r, uint16_t flags, DynString data) {
  g_rel = "hook " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(r) + "," +
          std::to_string(flags) + "," + std::string(StrView(data));
  return 0;
}

TEST_F(BuiltinsDataTest, RelationalUpdates) {
  BuiltinsDataSetRelations(nullptr, nullptr);  // take out what DataInstall put in
  EXPECT_EQ(Eval("FILEREL(0;2;1)"), "E148");   // no relations layer
  BuiltinsDataSetRelations(&FakeFollow, nullptr);
  EXPECT_EQ(Eval("FILEREL(0;2;1;2;X=1;Y=2)"), "N:4");
  EXPECT_EQ(g_rel, "follow 1,2,1,1,X=1;Y=2");  // bit 1 added, bit 2 dropped
  EXPECT_EQ(Eval("_LASTKEY=23;FILEREL(1;2;1;2)"), "N:4");
  EXPECT_EQ(g_rel, "follow 1,2,1,3,");  // Page Up keeps bit 2
  EXPECT_EQ(Eval("_LASTKEY=4;FILEREL(1;2;1;18)"), "N:4");
  EXPECT_EQ(g_rel, "follow 1,2,1,19,");
  EXPECT_EQ(Eval("FILEREL(1;9;1)"), "E163");
  HookSetFn(&FakeHook, kHookRelUpdate);
  EXPECT_EQ(Eval("FILEREL(1;2;1;4;Z=1)"), "N:4");  // bit 4 of _UPSTAT is clear
  EXPECT_EQ(g_rel.substr(0, 6), "follow");
  EXPECT_EQ(Eval("_UPSTAT=_UPSTAT|4;FILEREL(1;2;1;4;Z=1)"), "N:0");
  EXPECT_EQ(g_rel, "hook 1,2,1,5,Z=1");
  EXPECT_EQ(Eval("FILEREL(1;2)"), "E147");
  EXPECT_EQ(Eval("FILEREL(1;2;'x')"), "E128");
}

}  // namespace
}  // namespace tl
