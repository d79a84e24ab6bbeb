// File sets on the sample dictionary (1 articulos, 2 tickets, 3 familias):
// mode strings, opening a set and going back with RESTORE, a set naming an
// unknown file (nothing applied), a failing open, and FILESEL.
#include "data/fileset.h"

#include <string>

#include "core/num.h"
#include "data/datafile.h"
#include "data/lock.h"
#include "lang/expr.h"
#include "records_fixture.h"

namespace tl {
namespace datatest {
namespace {

constexpr uint16_t kItems = 1, kTickets = 2, kFamilies = 3;

class FileSetTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    ASSERT_EQ(LoadSample(), 0);
  }
  void TearDown() override {
    DataFileCloseAll();
    EnvPopTo(kEnvSecFsel, 0);
    DataFixture::TearDown();
  }
  // The open modes of files 1..3, e.g. "1 0 8".
  std::string Modes() {
    return std::to_string(DataFileMode(1)) + " " + std::to_string(DataFileMode(2)) + " " +
           std::to_string(DataFileMode(3));
  }
  // The mode string of a set as numbers, or "E<code>".
  std::string ModeString(const std::string& text) {
    DynString m = FileSetModes(S(text));
    std::string r;
    if (StrIsError(m)) {
      r = "E" + std::to_string(m.length);
    } else {
      for (uint16_t i = 0; i < m.length; ++i)
        r += (i ? " " : "") + std::to_string(uint8_t(m.data[i]));
    }
    StrRelease(mark_);
    return r;
  }
  Status Open(const std::string& text) {
    Status r = FileSetOpen(S(text));
    StrRelease(mark_);
    return r;
  }
  std::string Eval(const std::string& text) {
    const Status s = Evaluate(S(text));
    std::string r =
        s == kExprNumber ? "N:" + std::string(StrView(NumNewestToText())) : "E" + std::to_string(s);
    StrRelease(mark_);
    return r;
  }
};

TEST_F(FileSetTest, ModeStrings) {
  const char* const cases[][2] = {
      {"articulos;1,familias", "1 0 8"},  // listed without a mode: read-only; the last current
      {"1;2,tickets", "2 8 0"},
      {"familias;18", "0 0 26"},                 // the last keeps its mode and becomes current
      {"articulos,tickets,articulos", "8 1 0"},  // listed twice: the last mode wins
      {" tickets ; 2 , ", "0 10 0"},             // blanks around, a blank entry skipped
      {"ARTICULOS", "8 0 0"},                    // names are matched in lower case
      {"", "0 0 0"},                             // every file closed
      {"articulos,nosuch", "E166"},
      {"4", "E166"},
      {"0;1", "E166"},
      {"articulos;x", "E163"},
      {"articulos;256", "E163"},
  };
  for (const auto& c : cases) EXPECT_EQ(ModeString(c[0]), c[1]) << c[0];
  ErrorClear();
  EXPECT_EQ(ModeString("tickets,nosuch;2"), "E166");
  EXPECT_EQ(RecordedCode(), FileOpening);
  EXPECT_EQ(Context(), "nosuch;2");
}

TEST_F(FileSetTest, OpenAndRestore) {
  // Records to stand on, so that a kept open shows as a kept position.
  ASSERT_EQ(DataFileOpen(kItems, kModeCurrent), kPosEnd);
  for (char code : {'A', 'B', 'C'}) {
    RecordClear(kItems);
    RecordImage(kItems, kImageWork).data[0] = code;
    ASSERT_EQ(DataFileAdd(kItems), 0);
  }
  ASSERT_EQ(DataFileClose(kItems), 0);
  StrRelease(mark_);

  ASSERT_EQ(Open("articulos;1,familias"), 0);  // file 1 opened last: its first record
  EXPECT_EQ(Modes(), "1 0 8");
  EXPECT_EQ(SysInt(kSysCurFil), kFamilies);
  EXPECT_EQ(FileSetDepth(), 1);
  ASSERT_EQ(DataFileMove(kItems, kMoveNext), 0);  // on B

  ASSERT_EQ(Open("articulos;1,tickets;2"), 0);
  EXPECT_EQ(Modes(), "1 10 0");
  EXPECT_EQ(SysInt(kSysCurFil), kTickets);
  EXPECT_TRUE(Exists("tickets.lock"));
  EXPECT_EQ(V(FieldGet(kItems, 1, kImageWork)), "B         ");  // kept open, kept in place
  StrRelease(mark_);

  ASSERT_EQ(Open("RESTORE"), 0);
  EXPECT_EQ(Modes(), "1 0 8");
  EXPECT_EQ(SysInt(kSysCurFil), kFamilies);
  EXPECT_FALSE(Exists("tickets.lock"));
  EXPECT_EQ(FileSetDepth(), 1);

  ASSERT_EQ(Open("RESTORE"), 0);
  EXPECT_EQ(Modes(), "0 0 0");
  EXPECT_EQ(FileSetDepth(), 0);
  ErrorClear();
  EXPECT_EQ(Open("RESTORE"), INTERNALERROR);
  EXPECT_EQ(Context(), "RESTORE");
}

TEST_F(FileSetTest, AnUnknownFileAppliesNothing) {
  ASSERT_EQ(Open("articulos;1,familias"), kPosEnd);  // file 1 opened last: empty
  ErrorClear();
  EXPECT_EQ(Open("tickets;2,nosuch"), FileOpening);
  EXPECT_EQ(Context(), "nosuch");
  EXPECT_EQ(Modes(), "1 0 8");
  EXPECT_EQ(SysInt(kSysCurFil), kFamilies);
  EXPECT_EQ(FileSetDepth(), 1);
  EXPECT_FALSE(Exists("tickets.lock"));
  EXPECT_FALSE(Exists("tickets.FD"));
}

TEST_F(FileSetTest, AFailingOpenStopsAndRestoreGoesBack) {
  ASSERT_EQ(Open("familias"), 0);  // file 1 closed last: its result
  FileLock other;                  // another holder of tickets
  ASSERT_EQ(FileLockTake(kTickets, &other), 0);
  // From the last file down: familias closes, tickets is refused, articulos
  // is not reached.
  EXPECT_EQ(Open("articulos,tickets;2"), PermissionDenied);
  EXPECT_EQ(Modes(), "0 0 0");
  EXPECT_EQ(FileSetDepth(), 2);  // pushed: the caller goes back with RESTORE
  EXPECT_EQ(Open("RESTORE"), 0);
  EXPECT_EQ(Modes(), "0 0 8");
  FileLockRelease(&other);
}

TEST_F(FileSetTest, FileSelInTheLanguage) {
  EXPECT_EQ(Eval("FILESEL('articulos;1,tickets')"), "N:2");
  EXPECT_EQ(Modes(), "1 8 0");
  EXPECT_EQ(Eval("FILESEL('nosuch')"), "E166");
  EXPECT_EQ(Eval("FILESEL('RESTORE')"), "N:0");
  EXPECT_EQ(Modes(), "0 0 0");
  EXPECT_EQ(Eval("FILESEL('RESTORE')"), "E141");
}

}  // namespace
}  // namespace datatest
}  // namespace tl
