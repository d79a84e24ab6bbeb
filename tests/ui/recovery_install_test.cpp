// The recovery options wired to the real layers (RecoveryInstall): after a
// killed run the session file opens the dialog, whose UnLock breaks the real
// lock files, whose Reorg. reorganises the real data files (deleted records
// dropped, the index rebuilt), and whose Backup copies the working folder,
// with the message pop-up on the headless desktop closed at the end. Only
// the option question is the test's, as the screens layer will give it.
#include "ui/recovery_install.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/paths.h"
#include "app/recovery.h"
#include "app/session.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/lock.h"
#include "platform/fs.h"
#include "ui/popup.h"
#include "ui_fixture.h"

namespace tl {
namespace {

using uitest::S;

std::vector<std::string> g_boxes;
int16_t g_preset = -1;

int Recorder(std::string_view text, std::string_view caption, int, bool) {
  g_boxes.push_back(std::string(caption) + "|" + std::string(text));
  return IDOK;
}
Status TickAllButRestore(DynString, DynString, uint16_t variable) {
  g_preset = SysInt(variable);
  SysIntSet(variable, kRecoverUnlock | kRecoverReorganise | kRecoverBackup);
  return 0;
}

class RecoveryInstallTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    char tmpl[] = "/tmp/tl_recover_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    host_ = tmpl;
    root_ = FsFromHost(host_);
    old_cwd_ = FsCurrentFolder();
    ASSERT_EQ(FsChangeFolder(root_), 0);
    ASSERT_EQ(EnvSet(kEnvSystem, kItemAppName, S("TL0011:")), 0);
    g_boxes.clear();
    g_preset = -1;
    MsgBoxSetProvider(Recorder);
    DataInstall();
    Put("TLDICC.DAT",
        "01*    *01t\r\n01       002 ACODE\r\n01       006 ANAME\r\n31<0001002>\r\n"
        "02*    *02u\r\n02       004 AWORD\r\n");
    ASSERT_EQ(DictionaryLoad(S(root_), S("TL"), S(root_)), 0);
    RecoveryInstall();
    RecoverySetAskFlags(TickAllButRestore);
  }
  void TearDown() override {
    DataFileCloseAll();
    DictionaryRelease();
    RecoverySetAccess({});
    RecoverySetAskFlags(nullptr);
    SessionSetRecovery(nullptr);
    FsChangeFolder(old_cwd_);
    std::system(("rm -rf '" + host_ + "'").c_str());
    UiTest::TearDown();
  }
  void Put(const std::string& rel, const std::string& bytes) {
    std::ofstream(host_ + "/" + rel, std::ios::binary) << bytes;
  }
  Status Add(uint16_t file, const std::string& rec) {
    DynString img = RecordImage(file, kImageWork);
    std::string r = rec;
    r.resize(img.length, ' ');
    std::copy(r.begin(), r.end(), img.data);
    return DataFileAdd(file);
  }
  std::string host_, root_, old_cwd_;
};

TEST_F(RecoveryInstallTest, KilledRunIsUnlockedReorganisedAndBackedUp) {
  // A run that wrote three records, deleted one, and was killed holding the
  // locks of both files.
  ASSERT_EQ(DataFileOpen(1, kModeCurrent), kPosEnd);
  for (const char* r : {"AAanna", "BBbert", "CCcora"}) ASSERT_LT(Add(1, r), kFirstError);
  ASSERT_EQ(DataFileFind(1, 1, S("BB"), 0), 0);
  ASSERT_EQ(DataFileDelete(1, 0), 0);
  ASSERT_EQ(DataFileClose(1), 0);
  ASSERT_EQ(FsFileSize(root_ + "\\t.FD"), 3 * 8);
  for (uint16_t f : {1, 2}) {
    uint16_t mark = StrMark();
    Put(std::string(StrView(DataFileLockName(f))), " ");
    StrRelease(mark);
    ASSERT_TRUE(FileLockExists(f));
  }
  Put("TLFSTAT.DAT", "1");

  EXPECT_EQ(SessionMark(1), 0);
  EXPECT_EQ(g_preset, 7);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[1], "Information Message|Process Completed Succesfully");
  EXPECT_FALSE(FileLockExists(1));
  EXPECT_FALSE(FileLockExists(2));
  EXPECT_EQ(FsFileSize(root_ + "\\t.FD"), 2 * 8) << "the deleted record is gone";
  EXPECT_EQ(PopupWindow(), 0u) << "the pop-up is closed";
  ASSERT_EQ(DataFileOpen(1, kModeReadOnly), 0);
  EXPECT_EQ(DataFileCount(1), 2u);
  EXPECT_EQ(DataFileFind(1, 1, S("CC"), 0), 0);
  ASSERT_EQ(DataFileClose(1), 0);
  // The backup holds the reorganised set.
  EXPECT_EQ(FsFileSize(root_ + "\\Backups\\t.FD"), 2 * 8);
  EXPECT_TRUE(FsExists(root_ + "\\Backups\\TLDICC.DAT"));
  EXPECT_FALSE(FsExists(root_ + "\\Backups\\t.lock"));
}

}  // namespace
}  // namespace tl
