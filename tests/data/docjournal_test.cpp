// Saving a document's records: the replace itself, its failure, and real
// child processes killed at every step of a save and of a recovery.
#include "data/docjournal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/tables.h"
#include "data/datafile.h"
#include "data/document.h"
#include "data/lock.h"
#include "data/stream.h"
#include "lang/var.h"
#include "records_fixture.h"

namespace tl {
namespace datatest {
namespace {

// File "lines": DOC A4, N_LINE N2, INFO A4; key DOC + N_LINE. A header has
// N_LINE blank.
const std::vector<std::string> kOldD1 = {"D001  HEAD", "D001 1L1  ", "D001 2L2  ", "D001 3L3  "};
const std::vector<std::string> kNewD1 = {"D001  NEW ", "D001 1N1  ", "D001 2N2  ", "D001 3N3  ",
                                         "D001 4N4  "};
const std::vector<std::string> kOthers = {"D000 1Z0  ", "D002  H2  ", "D002 1Z1  ", "D002 2Z2  "};

class DocSaveTest : public RecordsFixture {
 protected:
  void TearDown() override {
    GridFree(&g_);
    DocJournalSetStepHook(nullptr);
    RecordsFixture::TearDown();
  }
  // The file with the old document D001 among others, closed again.
  void MakeFile() {
    ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
    for (const auto* set : {&kOthers, &kOldD1})
      for (const std::string& r : *set) ASSERT_EQ(Add(kLines, r), 0);
    ASSERT_EQ(DataFileClose(kLines), 0);
  }
  // A grid of one column bound to INFO, with the new document's four lines
  // and two blank rows after them (trimmed by the save).
  void MakeGrid() {
    GridFree(&g_);
    GridColumn c;
    c.width = 4;
    c.file = kLines;
    c.field = 3;
    ASSERT_EQ(GridColumnAdd(&g_, c), 0);
    ASSERT_EQ(GridAllocate(&g_, 10), 0);
    for (uint16_t r = 1; r <= 4; ++r)
      ASSERT_EQ(GridCellSet(&g_, r, 1, S("N" + std::to_string(r))), 0);
    ASSERT_EQ(GridCellSet(&g_, 6, 1, S("")), 0);
  }
  // Saves the new D001: the header as edited in image 1, one header copy.
  Status Save() {
    SetImage(kLines, "D001  NEW ");
    uint16_t m = StrMark();
    DocumentSaveSpec spec;
    spec.file = kLines;
    spec.key = DocumentKeyOf(kLines, 1, kNoLine);
    spec.writecab0 = StrFromZ("1");
    Status r = DocumentSaveRecords(&g_, spec);
    StrRelease(m);
    return r;
  }
  // The records of the open file in key order.
  std::vector<std::string> All() { return Walk(kLines); }
  // What the file must hold: the others and D001 as given, in key order.
  static std::vector<std::string> With(const std::vector<std::string>& d1) {
    std::vector<std::string> out = {kOthers[0]};
    out.insert(out.end(), d1.begin(), d1.end());
    out.insert(out.end(), kOthers.begin() + 1, kOthers.end());
    return out;
  }
  Grid g_;
};

TEST_F(DocSaveTest, DocumentKeysDropTheLineNumberAndAddOne) {
  ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
  SetImage(kLines, "D007 3ABCD");
  uint16_t m = StrMark();
  EXPECT_EQ(V(DocumentKeyOf(kLines, 1, kNoLine)), "D007");
  EXPECT_EQ(V(DocumentKeyOf(kLines, 0, 1)), "D007 1");
  EXPECT_EQ(V(DocumentKeyOf(kLines, 1, 12)), "D00712");
  EXPECT_EQ(V(DocumentKeyOf(kLines, 1, 123)), "D00723");  // the field's width holds two digits
  EXPECT_EQ(V(DocumentKeyOf(kLines, 2, 1)), "<error 168>");
  StrRelease(m);
}

TEST_F(DocSaveTest, ASaveReplacesTheDocumentsRecords) {
  MakeFile();
  MakeGrid();
  ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
  ASSERT_EQ(Save(), 0);
  EXPECT_EQ(g_.rows_used, 4);  // the blank rows were trimmed
  EXPECT_EQ(g_.flags, 0);
  EXPECT_EQ(Image(kLines), "D001  NEW ");  // the header as edited, again
  EXPECT_FALSE(DocJournalLeftovers(kLines));
  EXPECT_FALSE(FileLockExists(kLines));
  EXPECT_EQ(All(), With(kNewD1));
  // Saved again with a line fewer: line 4 goes.
  ASSERT_EQ(GridRowShift(&g_, 0), BADINPUTDATA);
  GridSetCurrent(&g_, 4);
  ASSERT_EQ(GridRowShift(&g_, -1), 0);
  ASSERT_EQ(Save(), 0);
  EXPECT_EQ(All(), With({kNewD1.begin(), kNewD1.end() - 1}));
  ASSERT_EQ(DataFileClose(kLines), 0);
  EXPECT_EQ(Check(kLines), "ok 8");

  // A lock this process took around the save: the save works inside it
  // and leaves it held.
  ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
  FileLock around;
  ASSERT_EQ(FileLockTake(kLines, &around), 0);
  ASSERT_EQ(Save(), 0);
  EXPECT_TRUE(FileLockExists(kLines));
  EXPECT_TRUE(FileLockHeldHere(kLines));
  FileLockRelease(&around);
  EXPECT_FALSE(FileLockExists(kLines));
  ASSERT_EQ(DataFileClose(kLines), 0);

  // An exclusive open holds the lock already; an empty key is refused.
  ASSERT_LT(DataFileOpen(kLines, kRW | kModeExclusive), kFirstError);
  ASSERT_EQ(Save(), 0);
  EXPECT_TRUE(FileLockExists(kLines));
  SetImage(kLines, "");
  DocumentSaveSpec spec;
  spec.file = kLines;
  spec.key = StrFromZ("");
  EXPECT_EQ(DocumentSaveRecords(&g_, spec), BADINPUTDATA);
  EXPECT_EQ(All(), With({kNewD1.begin(), kNewD1.end() - 1}));
}

TEST_F(DocSaveTest, AFailedSaveLeavesTheOldDocument) {
  MakeFile();
  MakeGrid();
  ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
  // A write of the second line fails (after the deletions, the header and
  // the first line: two writes each).
  StreamFaultSet(StreamFault::kWriteFail, 13, "lines.FD");
  EXPECT_EQ(Save(), DISKWRITERROR);
  StreamFaultSet(StreamFault::kNone, 0);
  EXPECT_EQ(DataFileMode(kLines), kRW);  // open again, as it was
  EXPECT_EQ(Image(kLines), "D001  NEW ");
  EXPECT_EQ(All(), With(kOldD1));
  EXPECT_FALSE(DocJournalLeftovers(kLines));
  EXPECT_FALSE(FileLockExists(kLines));
  ASSERT_EQ(DataFileClose(kLines), 0);
  EXPECT_EQ(Check(kLines), "ok 8");

  // Temporary-data files are not journalled: they do not outlive the process.
  SysIntSet(kSysUpStat, int16_t(SysInt(kSysUpStat) | kUpTempData));
  DocJournal j;
  EXPECT_EQ(DocJournalBegin(kLines, StrFromZ("D001"), &j), 0);
  EXPECT_FALSE(j.active);
  EXPECT_FALSE(DocJournalLeftovers(kLines));
  SysIntSet(kSysUpStat, int16_t(SysInt(kSysUpStat) & ~kUpTempData));

  // A save failing inside the caller's own hold of the lock: put back under
  // that hold, which stays the caller's.
  FileLock mine;
  ASSERT_EQ(FileLockTake(kLines, &mine), 0);
  ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
  StreamFaultSet(StreamFault::kWriteFail, 13, "lines.FD");
  EXPECT_EQ(Save(), DISKWRITERROR);
  StreamFaultSet(StreamFault::kNone, 0);
  EXPECT_EQ(All(), With(kOldD1));
  EXPECT_FALSE(DocJournalLeftovers(kLines));
  EXPECT_TRUE(FileLockHeldHere(kLines));
  EXPECT_TRUE(FileLockExists(kLines));
  FileLockRelease(&mine);
  EXPECT_FALSE(FileLockHeldHere(kLines));
  ASSERT_EQ(DataFileClose(kLines), 0);

  // Another process holding the file's lock: nothing is touched.
  ChildLink link;
  ASSERT_TRUE(link.Open());
  pid_t child = SpawnChild(&link, [&]() -> int {
    FileLock other;
    if (FileLockTake(kLines, &other) != 0) return 1;
    link.Send('h');
    link.Wait();
    FileLockRelease(&other);
    return 0;
  });
  ASSERT_GT(child, 0);
  ASSERT_EQ(link.Wait(), 'h');
  EXPECT_FALSE(FileLockHeldHere(kLines));
  ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
  EXPECT_EQ(Save(), PermissionDenied);
  EXPECT_EQ(All(), With(kOldD1));
  link.Send('x');
  EXPECT_EQ(ChildExit(child), 0);
}

TEST_F(DocSaveTest, TheHeaderLoopAddsTheCopiesItsParametersAskFor) {
  struct Case {
    const char* what;
    const char* writecab0;
    int32_t numcab;
    const char* writecabs;
    const char* conditions;  // "WRITECAB<k>$" of copy k: character k - 1 ('-': none)
    int headers;
    int hnum;  // _HNUM afterwards: the last copy looked at
  } cases[] = {
      {"one copy", "1", 0, "", "", 1, 1},
      {"three copies, S1 their condition", "1", 3, "", "", 3, 3},
      {"copy 2 refused by its parameter", "1", 3, "", "-0-", 2, 3},
      {"none true: the last copy is added all the same", "0", 2, "", "", 1, 2},
      {"WRITECABS$: go on while S2 holds", "", 0, "N=0,N<3,N=N+1,1", "", 3, 3},
      {"WRITECABS$: S4 refuses all but the last", "", 0, "N=0,,,0", "", 1, 1},
      {"neither: no header", "", 0, "", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SysIntSet(kSysHNum, 0);
    for (const char* f : {"lines.FD", "lines.DIR"}) std::remove((host_ + "/" + f).c_str());
    MakeFile();
    MakeGrid();
    ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
    SetImage(kLines, "D001  NEW ");
    DocumentSaveSpec spec;
    spec.file = kLines;
    spec.key = StrFromZ("D001");
    spec.writecab0 = StrFromZ(c.writecab0);
    spec.numcab = c.numcab;
    spec.writecabs = StrFromZ(c.writecabs);
    spec.context = const_cast<char*>(c.conditions);
    spec.header_condition = [](void* context, uint16_t k) -> DynString {
      const char* cond = static_cast<const char*>(context);
      if (std::strlen(cond) < k || cond[k - 1] == '-') return StrMake("", 0);
      return StrMake(cond + k - 1, 1);
    };
    ASSERT_EQ(DocumentSaveRecords(&g_, spec), 0);
    std::vector<std::string> headers;
    for (const std::string& r : All())
      if (r.compare(0, 6, "D001  ") == 0) headers.push_back(r);
    EXPECT_EQ(headers, std::vector<std::string>(size_t(c.headers), "D001  NEW "));
    EXPECT_EQ(SysInt(kSysHNum), c.hnum);
    ASSERT_EQ(DataFileClose(kLines), 0);
    EXPECT_EQ(Check(kLines), "ok " + std::to_string(4 + 4 + c.headers));
  }
}

// ---- Killed half way ----------------------------------------------------------

int g_stop_at = 0;
ChildLink* g_link = nullptr;

void StopAt(int step) {
  if (step != g_stop_at) return;
  g_link->Send('!');
  for (;;) ::pause();  // the parent kills us here
}

// Runs body in a child that stops at step `at` of the document journal and
// is killed there. True when it was killed; false when it ended first (the
// steps ran out).
bool KillAtStep(int at, const std::function<void()>& body) {
  ChildLink link;
  EXPECT_TRUE(link.Open());
  g_stop_at = at;
  g_link = &link;
  pid_t child = SpawnChild(&link, [&]() -> int {
    DocJournalSetStepHook(StopAt);
    body();
    link.Send('.');
    return 0;
  });
  EXPECT_GT(child, 0);
  char c = link.Wait();
  if (c == '!') {
    EXPECT_EQ(KillChild(child), 128 + SIGKILL);
    return true;
  }
  EXPECT_EQ(c, '.');
  EXPECT_EQ(ChildExit(child), 0);
  return false;
}

TEST_F(DocSaveTest, AChildKilledAtAnyStepOfASaveLeavesOneDocumentWhole) {
  int steps = 0;
  for (int at = 1;; ++at) {
    SCOPED_TRACE("killed at step " + std::to_string(at));
    for (const char* f : {"lines.FD", "lines.DIR", "lines.lock", "lines.FD.JNL"})
      std::remove((host_ + "/" + f).c_str());
    MakeFile();
    MakeGrid();
    bool killed = KillAtStep(at, [&]() {
      DataFileOpen(kLines, kRW);
      Save();
      DataFileClose(kLines);
    });
    if (!killed) break;
    ++steps;
    // The save held the file's lock: the kill left its file behind, but no
    // live holder, so the recovery breaks it and settles the intent at once.
    const bool pending = DocJournalLeftovers(kLines);
    EXPECT_EQ(FileLockExists(kLines), pending);
    EXPECT_EQ(DocJournalRecoverIfNeeded(kLines), 0);
    EXPECT_FALSE(DocJournalLeftovers(kLines));
    EXPECT_FALSE(FileLockExists(kLines));

    ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
    EXPECT_FALSE(DocJournalLeftovers(kLines));
    std::vector<std::string> now = All();
    // Until the commit the old document comes back; after it, the new one.
    EXPECT_EQ(now, pending ? With(kOldD1) : With(kNewD1));
    ASSERT_EQ(DataFileClose(kLines), 0);
    EXPECT_EQ(Check(kLines), pending ? "ok 8" : "ok 9");
  }
  // The intent, four deletions, the flush, the header, four lines, the
  // commit: every one of them was a place to die.
  EXPECT_EQ(steps, 12);
}

TEST_F(DocSaveTest, ARecoveryKilledAtAnyStepCanRunAgain) {
  for (int at = 1;; ++at) {
    SCOPED_TRACE("recovery killed at step " + std::to_string(at));
    for (const char* f : {"lines.FD", "lines.DIR", "lines.lock", "lines.FD.JNL"})
      std::remove((host_ + "/" + f).c_str());
    MakeFile();
    MakeGrid();
    // A save killed after its second line...
    ASSERT_TRUE(KillAtStep(9, [&]() {
      DataFileOpen(kLines, kRW);
      Save();
    }));
    ASSERT_EQ(FileLockBreak(kLines), 0);
    ASSERT_TRUE(DocJournalLeftovers(kLines));
    // ...and then its recovery killed too.
    bool killed = KillAtStep(at, [&]() { DocJournalRecoverIfNeeded(kLines); });
    if (killed) {
      ASSERT_EQ(FileLockBreak(kLines), 0);
    }
    ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
    EXPECT_EQ(All(), With(kOldD1));
    ASSERT_EQ(DataFileClose(kLines), 0);
    EXPECT_EQ(Check(kLines), "ok 8");
    if (!killed) break;
  }
}

TEST_F(DocSaveTest, AnIncompleteIntentIsDroppedAndAPartialRecordCompleted) {
  MakeFile();
  const std::string fd = Get("lines.FD");
  // An intent cut short was never put in place by its writer: it changed
  // nothing, and is dropped.
  Put("lines.FD.JNL", std::string("TLDOCJ01\x0a\x00", 10));
  ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
  EXPECT_FALSE(DocJournalLeftovers(kLines));
  EXPECT_EQ(All(), With(kOldD1));
  ASSERT_EQ(DataFileClose(kLines), 0);
  EXPECT_EQ(Get("lines.FD"), fd);

  // A save killed right after its intent was in place, over a data file
  // whose last addition stopped half way.
  MakeGrid();
  ASSERT_TRUE(KillAtStep(1, [&]() {
    DataFileOpen(kLines, kRW);
    Save();
  }));
  ASSERT_EQ(FileLockBreak(kLines), 0);
  Put("lines.FD", Get("lines.FD") + "D001 5");
  ASSERT_LT(DataFileOpen(kLines, kRW), kFirstError);
  EXPECT_EQ(All(), With(kOldD1));
  ASSERT_EQ(DataFileClose(kLines), 0);
  EXPECT_EQ(Check(kLines), "ok 8");
  EXPECT_EQ(Get("lines.FD").size() % 10, 0u);
}

}  // namespace
}  // namespace datatest
}  // namespace tl
