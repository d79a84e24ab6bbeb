// Tests of the recovery options on real files in a temporary current folder:
// the dialog opened by the session file after a killed run, its preselection
// with and without a backup made today, unlock, reorganise, backup and
// restore with the files checked, a restore from an empty backup folder, and
// the file copy's failures. The option question and the data files' actions
// are filled in by the test, as the screens and data layers fill them.
#include "app/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/msgbox.h"
#include "app/session.h"
#include "app_fixture.h"
#include "core/tables.h"
#include "platform/fs.h"

namespace tl {
namespace {

using apptest::S;

struct Seen {
  std::vector<std::string> boxes;
  std::vector<std::string> popups;
  std::vector<std::string> actions;
  int popup_closes = 0;
  int16_t preset = -1;
  int aux_during = -1;
  std::string title, names;
  Status answer = 0;       // the question's result
  int16_t choice = 0;      // bits the user leaves ticked
  Status reorg_fails = 0;  // code of file 1's reorganisation
};
Seen g;

const char* const kFiles[] = {"articulos", "tickets"};

int Recorder(std::string_view text, std::string_view caption, int, bool) {
  g.boxes.push_back(std::string(caption) + "|" + std::string(text));
  return IDOK;
}
DynString FileName(uint16_t n) { return n <= 2 ? StrFromZ(kFiles[n - 1]) : StrMake("", 0); }
Status Unlock(uint16_t n) {
  g.actions.push_back(std::string("unlock ") + kFiles[n - 1]);
  FsRemove(std::string(kFiles[n - 1]) + ".lock");
  return 0;
}
Status Reorganise(uint16_t n) {
  g.actions.push_back(std::string("reorg ") + kFiles[n - 1]);
  // As the data layer does: a file whose lock is held is not touched.
  if (FsExists(std::string(kFiles[n - 1]) + ".lock")) return PermissionDenied;
  return n == 1 ? g.reorg_fails : 0;
}
Status Popup(DynString text) {
  g.popups.push_back(std::string(StrView(text)));
  return 0;
}
void PopupClose() { ++g.popup_closes; }
Status Ask(DynString title, DynString names, uint16_t variable) {
  g.title = std::string(StrView(title));
  g.names = std::string(StrView(names));
  g.preset = SysInt(variable);
  g.aux_during = SysIntTest(kSysAuxStat, kAuxRecoveryDialog);
  if (g.answer == 0) SysIntSet(variable, g.choice);
  return g.answer;
}

class RecoveryTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    g = Seen{};
    Item(kItemAppName, "TL0011:");
    old_provider_ = MsgBoxSetProvider(Recorder);
    RecoverySetAccess({FileName, Unlock, Reorganise, Popup, PopupClose});
    RecoverySetAskFlags(Ask);
    SessionSetRecovery(RecoveryDialog);
  }
  void TearDown() override {
    MsgBoxSetProvider(old_provider_);
    RecoverySetAccess({});
    RecoverySetAskFlags(nullptr);
    SessionSetRecovery(nullptr);
    AppFixture::TearDown();
  }
  // A shop's working folder after a killed run: data files, their indexes,
  // two stale locks, a sub-folder and the session file still saying 1.
  void KilledRun() {
    Put("articulos.FD", "A1 bread ");
    Put("articulos.DIR", "index-a");
    Put("tickets.FD", "T1 T2 ");
    Put("tickets.DIR", "index-t");
    Put("TLCLCFIX.DAT", "NOM$=\"Shop\"");
    Put("articulos.lock", " ");
    Put("tickets.lock", " ");
    Mkdir("Docs");
    Put("Docs/inside.txt", "never copied");
    Put("TLFSTAT.DAT", "1");
  }
  void Age(const std::string& rel, int days) {
    struct utimbuf t;
    t.actime = t.modtime = std::time(nullptr) - days * 86400;
    ASSERT_EQ(::utime((host_ + "/" + rel).c_str(), &t), 0);
  }
  bool Exists(const std::string& rel) {
    struct stat st;
    return ::stat((host_ + "/" + rel).c_str(), &st) == 0;
  }
  std::vector<std::string> Listing(const std::string& rel) {
    std::vector<std::string> names;
    FsListFiles(FsFromHost(host_ + "/" + rel), "*", &names);
    return names;
  }
  // The folder a restore kept the replaced files in, relative to the test's.
  std::string ReplacedFolder() {
    std::string f = Run([] { return RecoveryReplacedFolder(); });
    return f.empty() ? f : f.substr(root_.size() + 1);
  }
  MsgBoxProvider old_provider_ = nullptr;
};

TEST_F(RecoveryTest, KilledRunOpensTheDialogThatUnlocksReorganisesAndBacksUp) {
  KilledRun();
  SysIntSet(kSysUser01, 5);  // the sales screen's value, put back afterwards
  g.choice = kRecoverUnlock | kRecoverReorganise | kRecoverBackup;
  EXPECT_EQ(SessionMark(1), 0);

  ASSERT_EQ(g.boxes.size(), 2u);
  EXPECT_EQ(g.boxes[0], "Information Message|Last session uncorrectly closed. Recovering data");
  EXPECT_EQ(g.title, "Reorg. Options");
  EXPECT_EQ(g.names, "UnLock,Reorg.,Backup,Restore");
  EXPECT_EQ(g.preset, 7) << "no backup folder yet: a backup is proposed";
  EXPECT_EQ(g.aux_during, 1);
  EXPECT_EQ(SysIntTest(kSysAuxStat, kAuxRecoveryDialog), 0);
  EXPECT_EQ(SysInt(kSysUser01), 5);

  EXPECT_EQ(g.actions, (std::vector<std::string>{"unlock articulos", "reorg articulos",
                                                 "unlock tickets", "reorg tickets"}));
  EXPECT_EQ(g.popups, (std::vector<std::string>{"articulos", "tickets"}));
  EXPECT_EQ(g.popup_closes, 1);
  EXPECT_FALSE(Exists("articulos.lock"));
  EXPECT_FALSE(Exists("tickets.lock"));
  // Every working file, byte for byte; no lock, no sub-folder, no session
  // file (it belongs to the run, not to the shop's data).
  EXPECT_EQ(Listing("Backups"),
            (std::vector<std::string>{"TLCLCFIX.DAT", "articulos.DIR", "articulos.FD",
                                      "tickets.DIR", "tickets.FD"}));
  EXPECT_EQ(Get("Backups/articulos.FD"), "A1 bread ");
  EXPECT_EQ(Get("Backups/tickets.DIR"), "index-t");
  EXPECT_FALSE(Exists("Backups/Docs"));
  EXPECT_EQ(g.boxes[1], "Information Message|Process Completed Succesfully");
  EXPECT_EQ(Get("TLFSTAT.DAT"), "1") << "the session goes on; its clean end writes 0";

  // The backup was made today: the next time only UnLock and Reorg. are ticked.
  g = Seen{};
  g.answer = UserCanceled;
  EXPECT_EQ(RecoveryDialog(), 0);
  EXPECT_EQ(g.preset, 3);
  EXPECT_TRUE(g.actions.empty()) << "cancelled: nothing runs";
  EXPECT_TRUE(g.boxes.empty());
}

TEST_F(RecoveryTest, BackupIsDueUnlessAnFdFileWasWrittenToday) {
  EXPECT_EQ(BackupDue(), 1);
  EXPECT_TRUE(Exists("Backups")) << "created when missing";
  EXPECT_EQ(BackupDue(), 1);  // empty
  Put("Backups/notes.txt", "x");
  EXPECT_EQ(BackupDue(), 1);  // files, but no data file
  Put("Backups/tickets.fd", "old");
  Age("Backups/tickets.fd", 2);
  EXPECT_EQ(BackupDue(), 1);
  Put("Backups/articulos.FD", "new");
  EXPECT_EQ(BackupDue(), 0);
  // The documents folder moves the backup folder with it.
  Mkdir("docs");
  Item(kItemDocsFolder, root_ + "\\docs");
  EXPECT_EQ(BackupDue(), 1);
  EXPECT_TRUE(Exists("docs/Backups"));
}

TEST_F(RecoveryTest, RestoreKeepsTheFilesItReplaces) {
  KilledRun();
  ASSERT_EQ(RecoveryRun(kRecoverUnlock | kRecoverBackup), 0);
  // The day goes on: sales change the data, a new file appears.
  Put("tickets.FD", "T1 T2 T3 T4 ");
  Put("today.log", "new");
  Put("Backups/only-in-backup.txt", "b");
  Put("Backups/TLFSTAT.DAT", "0");  // an older copy's: never restored
  Put("Backups/TLlog.txt", "old log\r\n");
  Put("Backups/it's.txt", "quoted");  // a quote in a name is no quoted section
  g.choice = kRecoverRestore;
  ASSERT_EQ(RecoveryDialog(), 0);
  EXPECT_EQ(g.preset, 3);
  EXPECT_EQ(Get("tickets.FD"), "T1 T2 ");
  EXPECT_EQ(Get("articulos.FD"), "A1 bread ");
  EXPECT_EQ(Get("only-in-backup.txt"), "b");
  EXPECT_EQ(Get("today.log"), "new") << "a file the backup lacks stays";
  EXPECT_EQ(Get("TLFSTAT.DAT"), "1") << "a kill from now on is still seen at the next start";
  // What the restore replaced waits beside the backup folder.
  const std::string kept = ReplacedFolder();
  ASSERT_EQ(kept.rfind("Replaced-", 0), 0u) << kept;
  EXPECT_EQ(Get(kept + "/tickets.FD"), "T1 T2 T3 T4 ");
  EXPECT_EQ(Listing(kept), (std::vector<std::string>{"TLCLCFIX.DAT", "articulos.DIR",
                                                     "articulos.FD", "tickets.DIR", "tickets.FD"}));
  EXPECT_FALSE(Exists(kept + "/only-in-backup.txt")) << "nothing to keep for a new file";
  EXPECT_EQ(Get("it's.txt"), "quoted");
  // The log restored from the backup, then the note of where the files went.
  EXPECT_EQ(Get("TLlog.txt").rfind("old log\r\n", 0), 0u);
  EXPECT_NE(Get("TLlog.txt").find(kept), std::string::npos) << "the log says where they went";
  // A second restore in the same second gets a folder of its own.
  ASSERT_EQ(BackupCopy(true), 0);
  EXPECT_NE(ReplacedFolder(), kept);
}

TEST_F(RecoveryTest, RestoreFromAnEmptyBackupFolderCopiesNothing) {
  KilledRun();
  Mkdir("Backups");
  Put("Backups/stale.lock", " ");  // locks are never restored
  g.choice = kRecoverRestore;
  EXPECT_EQ(RecoveryDialog(), FileNotFound);
  EXPECT_EQ(Get("articulos.FD"), "A1 bread ");
  EXPECT_FALSE(Exists("stale.lock"));
  EXPECT_TRUE(Run([] { return RecoveryReplacedFolder(); }).empty());
  EXPECT_EQ(Listing(""), (std::vector<std::string>{"TLCLCFIX.DAT", "TLFSTAT.DAT", "articulos.DIR",
                                                   "articulos.FD", "articulos.lock", "tickets.DIR",
                                                   "tickets.FD", "tickets.lock"}));
  EXPECT_TRUE(g.boxes.empty()) << "no success box";
  EXPECT_EQ(SysInt(kSysUser01), 0);
}

TEST_F(RecoveryTest, AFailingActionStopsTheRest) {
  KilledRun();
  // Without UnLock the stale lock stops the first reorganisation.
  EXPECT_EQ(RecoveryRun(kRecoverReorganise | kRecoverBackup), PermissionDenied);
  EXPECT_EQ(g.actions, (std::vector<std::string>{"reorg articulos"}));
  EXPECT_EQ(g.popup_closes, 1);
  EXPECT_TRUE(Listing("Backups").empty());
  g = Seen{};
  g.reorg_fails = DISKWRITERROR;
  EXPECT_EQ(RecoveryRun(kRecoverUnlock | kRecoverReorganise), DISKWRITERROR);
  EXPECT_EQ(g.actions, (std::vector<std::string>{"unlock articulos", "reorg articulos"}));
  EXPECT_TRUE(Exists("tickets.lock"));
}

TEST_F(RecoveryTest, FileCopyReportsItsFailures) {
  Put("a.txt", "alpha");
  Put("b.txt", "old");
  EXPECT_EQ(FileCopy(S(root_ + "\\a.txt"), S(root_ + "\\b.txt")), 0);
  EXPECT_EQ(Get("b.txt"), "alpha");
  EXPECT_FALSE(Exists("b.txt.tlcopy"));
  ErrorClear();
  EXPECT_EQ(FileCopy(S("missing.txt"), S("c.txt")), FileNotFound);
  EXPECT_EQ(Run([] { return ErrorContextText(); }), "missing.txt");
  EXPECT_FALSE(Exists("c.txt"));
  Mkdir("dir");
  EXPECT_EQ(FileCopy(S("dir"), S("c.txt")), 0xFFFF) << "a folder is no file to copy";
  if (::geteuid() != 0) {
    Mkdir("ro");
    ::chmod((host_ + "/ro").c_str(), 0500);
    EXPECT_EQ(FileCopy(S("a.txt"), S("ro\\a.txt")), PermissionDenied);
    EXPECT_FALSE(Exists("ro/a.txt"));
    ::chmod((host_ + "/ro").c_str(), 0700);
  }
}

}  // namespace
}  // namespace tl
