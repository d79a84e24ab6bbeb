// Command-line normalisation, option lookup, the trace flags and the refusal
// of over-long command lines.
#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"
#include "core/list.h"
#include "core/status.h"

namespace tl {
namespace {

using namespace apptest;

using CmdLineTest = AppFixture;

// Each row pairs a raw line with its stored form. Outside quotes a run of blanks shrinks to one,
// and a "-" or "--" after a blank becomes "/". At most two dashes are taken, so "---A" gives
// "/-A". An unclosed quote protects everything up to the end of the line.
TEST_F(CmdLineTest, Normalisation) {
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"prog  --TRACE=257   -APNAME=tl0011", "prog /TRACE=257 /APNAME=tl0011"},
      {" \t prog /A=1 \t ", "prog /A=1"},
      {"prog '/X=a  b -c' -Y", "prog '/X=a  b -c' /Y"},  // nothing changes inside quotes
      {"prog \"a   --b\"  --c", "prog \"a   --b\" /c"},
      {"prog\t-A", "prog\t-A"},  // only a blank before "-" marks an option
      {"prog ---A", "prog /-A"},
      {"", ""},
      {"prog 'unclosed  -x", "prog 'unclosed  -x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run([&] { return NormaliseCommandLine(S(c.line)); }), c.want) << c.line;
  }
  // Storing normalises first, so the item read back holds the "/" form and not the text passed in.
  ASSERT_EQ(StoreCommandLine(S("prog  --TRACE=257   -APNAME=tl0011")), 0);
  EXPECT_EQ(ItemText(kItemCommandLine), "prog /TRACE=257 /APNAME=tl0011");
}

// An unquoted value comes back in upper case and ends at ":" or "&"; a quoted one keeps its case
// and its colons. "=" and ":" both separate name from value, and an option may also start after
// "&".
TEST_F(CmdLineTest, OptionLookup) {
  struct Case {
    const char* line;
    const char* name;
    const char* want;
  } cases[] = {
      {"prog  --TRACE=257   -APNAME=tl0011", "APNAME", "TL0011"},
      {"prog /apname=tl0011", "APNAME", "TL0011"},  // the lower-case spelling is found
      {"prog /APNAME=x", "apname", "X"},            // and the upper-case one
      {"prog /ApName=x", "APNAME", ""},             // mixed case only as written
      {"prog /ApName=x", "ApName", "X"},
      {"prog /DPATH=C:\\APPS", "DPATH", "C"},  // the value stops at ":"
      {"prog /DPATH=\"C:\\Apps\"", "DPATH", "C:\\Apps"},
      {"prog /DPATH:'/srv/shop'", "DPATH", "/srv/shop"},
      {"prog /MODE=admin&TRACE=3", "TRACE", "3"},
      {"prog /XAPNAME=1", "APNAME", ""},  // a name inside another is not it
      {"prog", "APNAME", ""},
  };
  for (const Case& c : cases) {
    // The lookup takes no line argument: it searches the line stored last, so each case must store
    // its own first.
    ASSERT_EQ(StoreCommandLine(S(c.line)), 0);
    EXPECT_EQ(Run([&] { return CmdOptionByName(S(c.name)); }), c.want) << c.line << " / " << c.name;
  }

  ASSERT_EQ(StoreCommandLine(S("prog -MODE=prntofile --DPATH=x")), 0);
  EXPECT_EQ(Run([] { return CmdOption(kOptMode); }), "PRNTOFILE");
  EXPECT_EQ(Run([] { return CmdOption(kOptDPath); }), "X");
  // The result is the position of the option's value in the list, counted from 1: MODE holds
  // PRNTOFILE, the second field, so 2. Zero means no match.
  EXPECT_EQ(CmdOptionIn(kOptMode, S("ADMIN,PRNTOFILE")), 2);
  EXPECT_EQ(CmdOptionIn(kOptApName, S("ADMIN,PRNTOFILE")), 0) << "absent option";
  EXPECT_EQ(CmdOptionIn(kOptApName, S("A,,B")), 0) << "an empty value matches no field";
  // Numbers 0 and 20 give empty text, not an error string.
  EXPECT_EQ(Run([] { return CmdOption(0); }), "");
  EXPECT_EQ(Run([] { return CmdOption(20); }), "");
  EXPECT_EQ(V(ListField(CmdOptionTable(), ',', 19)), "PASSW");
}

// Bit 0 is set whatever the line says, and the option's number is OR-ed in: 256 gives 257, 16
// gives 17, and 273 already has the bit and stays. Text that is not a number counts as 0, which
// leaves 1.
TEST_F(CmdLineTest, TraceFlags) {
  struct Case {
    const char* line;
    int16_t want;
  } cases[] = {
      {"prog", 1},
      {"prog /TRACE=256", 257},
      {"prog -TRACE=273", 273},
      {"prog /TRACE=yes", 1},
      {"prog /TRACE=abc", 1},
      {"prog /trace=16", 17},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StoreCommandLine(S(c.line)), 0);
    EXPECT_EQ(CmdTraceFlags(), c.want) << c.line;
  }
}

TEST_F(CmdLineTest, OverLongLinesAreRefusedWithContext) {
  ASSERT_EQ(StoreCommandLine(S("prog /A=1")), 0);
  std::string huge = "prog /X=" + std::string(40000, 'y');
  EXPECT_EQ(StoreCommandLine(S(huge)), BADCOMMANDLINE);
  // The low 16 bits of the record hold the status; the module sits above them, so it is masked
  // off.
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, BADCOMMANDLINE);
  EXPECT_EQ(V(ErrorContextText()).rfind("prog /X=yyy", 0), 0u);
  EXPECT_LT(ErrorContextText().length, 100);
  EXPECT_EQ(ItemText(kItemCommandLine), "prog /A=1") << "the old line stays";
  // Only the first error is recorded, so the record is emptied before the next checks.
  ErrorClear();

  // Exactly the limit is accepted (blanks squeeze to nothing).
  std::string edge = "p" + std::string(kCmdLineMax - 1, ' ');
  EXPECT_EQ(StoreCommandLine(S(edge)), 0);
  EXPECT_EQ(ItemText(kItemCommandLine), "p");
  // An error string passed as the line is handed back as its own code.
  EXPECT_EQ(StoreCommandLine(StrError(OUTOFMEMORY)), OUTOFMEMORY);
}

TEST_F(CmdLineTest, ArgumentVectors) {
  const std::string prog = FsProgramPath();
  const char* argv[] = {"ignored", "/TRACE=1", "-APNAME=ab\r"};
  // argv[0] is ignored in favour of the real program path, and the trailing "\r" is dropped.
  // Dashes stay as typed here; turning them into "/" is left to StoreCommandLine.
  EXPECT_EQ(Run([&] { return CmdLineFromArgs(3, argv); }), prog + " /TRACE=1 -APNAME=ab");
  EXPECT_EQ(Run([&] { return CmdLineFromArgs(1, argv); }), prog);

  // Values the shell unquoted are quoted again when they hold a blank, ":",
  // "/" or "&", so that the options read back whole.
  const char* folders[] = {"x",
                           "/DPATH=/srv/shop/APPS",
                           "-APNAME=tl 0011",
                           "--MODE:a:b",
                           "/TRACE=3",
                           "plain word",
                           "/USER='x y'"};
  // The quotes go around the value only, after "=" or ":", while an argument that is no option is
  // quoted whole. The USER value already has quotes and gets no second pair.
  EXPECT_EQ(Run([&] { return CmdLineFromArgs(7, folders); }),
            prog + " /DPATH=\"/srv/shop/APPS\" -APNAME=\"tl 0011\" --MODE:\"a:b\" /TRACE=3 " +
                "\"plain word\" /USER='x y'");
  {
    // The joined line is a temporary runtime string made outside Run, so it is released by hand,
    // and only after StoreCommandLine has used it.
    uint16_t mark = StrMark();
    ASSERT_EQ(StoreCommandLine(CmdLineFromArgs(7, folders)), 0);
    StrRelease(mark);
    // Being quoted, the values keep their case and inner ":" on the way back; unquoted, this path
    // would return in upper case.
    EXPECT_EQ(Run([] { return CmdOption(kOptDPath); }), "/srv/shop/APPS");
    EXPECT_EQ(Run([] { return CmdOption(kOptApName); }), "tl 0011");
    EXPECT_EQ(Run([] { return CmdOption(kOptMode); }), "a:b");
    EXPECT_EQ(Run([] { return CmdOption(kOptTrace); }), "3");
  }

  // Each argument has 20,000 characters, but joined they pass 40,000, so it is the total length
  // that is refused.
  std::string big(20000, 'z');
  const char* many[] = {"x", big.c_str(), big.c_str()};
  EXPECT_EQ(Run([&] { return CmdLineFromArgs(3, many); }), "<error 158>");
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, BADCOMMANDLINE);
  ErrorClear();
}

}  // namespace
}  // namespace tl
