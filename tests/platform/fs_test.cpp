// File-name mapping, case-insensitive fallback, wildcard listing and the
// environment helpers, on real files in a temporary folder per test.
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace tl {
namespace {

// Each test gets its own new folder, kept in two spellings: host_ with slashes for direct system
// calls, root_ with backslashes for the Fs functions. Setting up through one and checking through
// the other keeps a mapping error from cancelling itself out.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/tl_fs_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    host_ = tmpl;
    root_ = FsFromHost(host_);
  }
  // Runs after a failed assertion too. The quotes keep the path a single shell word.
  void TearDown() override { std::system(("rm -rf '" + host_ + "'").c_str()); }

  // Writes a file given by its host path relative to the test folder.
  void Put(const std::string& rel, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call. Any subfolder in rel must exist already, as ofstream creates none.
    std::ofstream(host_ + "/" + rel, std::ios::binary) << text;
  }
  // Goes through FsOpen, so it follows the same case fallback as the code under test. A marker
  // instead of "" tells a missing file from an empty one.
  std::string Read(const std::string& runtime_path) {
    FILE* f = FsOpen(runtime_path, "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }
  std::string host_;  // /tmp/tl_fs_xxx
  std::string root_;  // \tmp\tl_fs_xxx
};

// A drive letter is dropped together with its colon: "C:\DATA\TLDICC.DAT" stays absolute because a
// backslash follows, while "c:f.txt" becomes the relative "f.txt".
TEST(FsMapping, BackslashesAndDrives) {
  struct Case {
    const char* runtime;
    const char* host;
  } cases[] = {
      {"..\\APPS", "../APPS"}, {"C:\\DATA\\TLDICC.DAT", "/DATA/TLDICC.DAT"},
      {"c:f.txt", "f.txt"},    {"\\tmp\\x\\", "/tmp/x/"},
      {"a/b\\c", "a/b/c"},     {"", ""},
      {"1:\\x", "1:/x"},  // not a drive letter
  };
  for (const Case& c : cases) EXPECT_EQ(FsToHost(c.runtime), c.host) << c.runtime;
  EXPECT_EQ(FsFromHost("/home/shop/APPS"), "\\home\\shop\\APPS");
  EXPECT_EQ(FsToHost(FsFromHost("/home/shop/a b/x.dat")), "/home/shop/a b/x.dat");
}

TEST_F(FsTest, OpensFilesAndFoldersWhoseCaseDiffers) {
  // Mode 0700 lets the owner write into and enter the folder, which the Put below needs.
  ASSERT_EQ(::mkdir((host_ + "/Data").c_str(), 0700), 0);
  Put("Data/TLCLCUSR.DAT", "NOM$='x'");
  const std::string lower = root_ + "\\data\\tlclcusr.dat";
  EXPECT_EQ(Read(lower), "NOM$='x'");
  EXPECT_TRUE(FsExists(lower));
  EXPECT_TRUE(FsIsFolder(root_ + "\\DATA"));
  EXPECT_FALSE(FsIsFolder(lower));
  // NOM$='x' is 8 bytes, with no line end added.
  EXPECT_EQ(FsFileSize(lower), 8);
  // The result carries the spelling found on disk for both folder and file, not the caller's.
  EXPECT_EQ(FsResolve(lower), host_ + "/Data/TLCLCUSR.DAT");

  // Writing through another spelling rewrites the existing file, no twin.
  FILE* f = FsOpen(root_ + "\\DATA\\TlClcUsr.dat", "wb+");
  ASSERT_NE(f, nullptr);
  std::fputs("NOM$='y'", f);
  std::fclose(f);
  // This is the exact spelling on disk. Had the write made a second file named TlClcUsr.dat, this
  // read would still give the old 'x'.
  EXPECT_EQ(Read(root_ + "\\Data\\TLCLCUSR.DAT"), "NOM$='y'");

  // A new file keeps the caller's spelling, inside the folder found by case.
  f = FsOpen(root_ + "\\DATA\\New.Txt", "ab+");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct stat st;
  // stat compares names exactly, so it proves the spelling on disk; FsExists would accept another
  // case.
  EXPECT_EQ(::stat((host_ + "/Data/New.Txt").c_str(), &st), 0);

  EXPECT_EQ(FsOpen(root_ + "\\data\\missing.dat", "rb"), nullptr);
  // Opening for writing creates a file but not the folder above it.
  EXPECT_EQ(FsOpen(root_ + "\\nofolder\\x.dat", "wb+"), nullptr);
  EXPECT_EQ(FsFileSize(root_ + "\\data"), -1) << "a folder has no file size";
  EXPECT_EQ(FsOpen("", "rb"), nullptr);
  EXPECT_EQ(FsOpen(lower, ""), nullptr);
}

// Needs a temporary folder on a file system that tells case apart; elsewhere the second Put would
// overwrite the first file.
TEST_F(FsTest, ExactNameWinsOverACaseVariant) {
  Put("a.txt", "lower");
  Put("A.TXT", "upper");
  EXPECT_EQ(Read(root_ + "\\a.txt"), "lower");
  EXPECT_EQ(Read(root_ + "\\A.TXT"), "upper");
  // Neither spelled this way: the first in byte order ("A.TXT") is taken.
  EXPECT_EQ(Read(root_ + "\\a.TXT"), "upper");
}

TEST_F(FsTest, RemoveRenameAndMakeFolderUseTheFallback) {
  Put("Old.DAT", "1");
  // The source is found as Old.DAT by the fallback; the target matches nothing, so it is created
  // as spelled.
  EXPECT_EQ(FsRename(root_ + "\\old.dat", root_ + "\\new.dat"), 0);
  EXPECT_EQ(Read(root_ + "\\new.dat"), "1");
  // FsExists ignores case, so this shows that no spelling of the old name is left.
  EXPECT_FALSE(FsExists(root_ + "\\Old.DAT"));
  EXPECT_EQ(FsRemove(root_ + "\\NEW.DAT"), 0);
  EXPECT_FALSE(FsExists(root_ + "\\new.dat"));
  EXPECT_NE(FsRemove(root_ + "\\new.dat"), 0);

  // A finished file replaces another whole; a missing one changes nothing.
  Put("set.TMP", "new");
  Put("set.DAT", "old");
  EXPECT_EQ(FsReplace(root_ + "\\set.TMP", root_ + "\\set.DAT"), 0);
  EXPECT_EQ(Read(root_ + "\\set.DAT"), "new");
  EXPECT_FALSE(FsExists(root_ + "\\set.TMP"));
  // Cleared first, so that the ENOENT read below can only come from the failed replace.
  errno = 0;
  EXPECT_NE(FsReplace(root_ + "\\gone.TMP", root_ + "\\set.DAT"), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Read(root_ + "\\set.DAT"), "new");

  EXPECT_EQ(FsMakeFolder(root_ + "\\Backups"), 0);
  EXPECT_NE(FsMakeFolder(root_ + "\\backups"), 0) << "exists under another case";
  EXPECT_NE(FsMakeFolder(root_ + "\\a\\b"), 0) << "parent missing";
  EXPECT_TRUE(FsIsFolder(root_ + "\\BACKUPS\\."));
}

// Case is ignored, and a final ".*" may stand for nothing at all: that is why "*.*" takes "README"
// and "x.*" takes "x". In "a*b*c" against "aXbYbZc" the second star covers "YbZ".
TEST(FsWildcard, Patterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.txt", "a.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"?.dat", "c.dat", true},
      {"?.dat", "cc.dat", false},
      {"*.*", "README", true},
      {"*.*", "a.b", true},
      {"TL*.DAT", "tldicc.dat", true},
      {"*", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*.*", ".", true},
      {"x.*", "x", true},
      {"x.*", "y", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FsWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
  // Many stars against a long miss must not take exponential time.
  std::string name(2000, 'a');
  // The name holds no 'b', so every way of sharing it out among the stars fails; a matcher that
  // tried them all would not finish.
  EXPECT_FALSE(FsWildcardMatch("*a*a*a*a*a*a*a*a*a*b", name));
  // Nor may a long run of ".*" nest calls.
  std::string dots;
  // Makes a pattern of 200,000 characters, where one nested call per star could exhaust the stack.
  // Both names start with 'a' and the pattern with a dot, so neither can match.
  for (int i = 0; i < 100000; ++i) dots += ".*";
  EXPECT_FALSE(FsWildcardMatch(dots, "a.b"));
  EXPECT_FALSE(FsWildcardMatch(dots, "ab"));
}

TEST_F(FsTest, ListsMatchingFilesOnly) {
  Put("a.txt", "");
  Put("B.TXT", "");
  Put("c.dat", "");
  Put("noext", "");
  // A folder whose name fits "*.txt" shows that the listing leaves folders out.
  ASSERT_EQ(::mkdir((host_ + "/sub.txt").c_str(), 0700), 0);
  std::vector<std::string> names;
  ASSERT_TRUE(FsListFiles(root_, "*.txt", &names));
  // Byte order puts 'B' (66) before 'a' (97). The names come without their folder, spelled as on
  // disk.
  EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a.txt"}));
  names.clear();
  ASSERT_TRUE(FsListFiles(root_, "*.*", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a.txt", "c.dat", "noext"}));
  names.clear();
  // No match is still a success with an empty list; only a folder that cannot be listed, as below,
  // returns false.
  ASSERT_TRUE(FsListFiles(root_, "*.xyz", &names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(FsListFiles(root_ + "\\nowhere", "*", &names));
}

TEST_F(FsTest, CurrentFolderAndProgramPathComeInWithBackslashes) {
  // The current folder belongs to the whole process, so it is saved here and put back before
  // TearDown deletes the test folder.
  const std::string before = FsCurrentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(FsChangeFolder(root_), 0);
  char real[4096];
  // /tmp may be a symbolic link, and the system reports the current folder with links resolved, so
  // the expected path is resolved too.
  ASSERT_NE(::realpath(host_.c_str(), real), nullptr);
  EXPECT_EQ(FsCurrentFolder(), FsFromHost(real));
  Put("here.txt", "h");
  EXPECT_EQ(Read("HERE.TXT"), "h") << "relative names resolve in the current folder";
  std::vector<std::string> names;
  ASSERT_TRUE(FsListFiles("", "here.*", &names));
  EXPECT_EQ(names, std::vector<std::string>{"here.txt"});
  ASSERT_EQ(FsChangeFolder(before), 0);

  const std::string prog = FsProgramPath();
  EXPECT_EQ(prog.find('/'), std::string::npos);
  // Ties the test to the name of its own executable: renaming the build target breaks this line.
  EXPECT_EQ(prog.substr(prog.rfind('\\') + 1), "test_platform");
}

TEST(FsEnv, ExactThenIgnoringCaseAndTempDefault) {
  ::setenv("TlFsProbe", "v1", 1);
  std::string v;
  EXPECT_TRUE(FsGetEnv("TlFsProbe", &v));
  EXPECT_EQ(v, "v1");
  EXPECT_TRUE(FsGetEnv("TLFSPROBE", &v));
  EXPECT_EQ(v, "v1");
  ::setenv("TLFSPROBE", "v2", 1);
  EXPECT_TRUE(FsGetEnv("TLFSPROBE", &v));
  EXPECT_EQ(v, "v2") << "the exact name wins";
  ::unsetenv("TlFsProbe");
  ::unsetenv("TLFSPROBE");
  EXPECT_FALSE(FsGetEnv("TLFSPROBE", &v));
  // A failed lookup also empties the result, which held "v2" until then.
  EXPECT_EQ(v, "");
  EXPECT_FALSE(FsGetEnv("", &v));

  ::setenv("TLFSDIR", "/srv/shop/data", 1);
  EXPECT_TRUE(FsGetEnvFolder("tlfsdir", &v));
  EXPECT_EQ(v, "\\srv\\shop\\data");
  ::unsetenv("TLFSDIR");

  const char* old = std::getenv("TEMP");
  // Copied at once, because a later setenv or unsetenv may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  ::unsetenv("TEMP");
  EXPECT_TRUE(FsGetEnvFolder("TEMP", &v));
  EXPECT_EQ(v, "\\tmp");
  ::setenv("TEMP", "", 1);
  // A TEMP set to the empty string counts as unset, under another case as well.
  EXPECT_TRUE(FsGetEnvFolder("temp", &v));
  EXPECT_EQ(v, "\\tmp");
  // Tells a TEMP that was unset from one that was empty, so the environment ends as it began.
  if (old)
    ::setenv("TEMP", saved.c_str(), 1);
  else
    ::unsetenv("TEMP");
}

TEST_F(FsTest, TempNamesAreFreshAndLiveInTemp) {
  const char* old = std::getenv("TEMP");
  std::string saved = old ? old : "";
  ::setenv("TEMP", host_.c_str(), 1);
  // TEMP points at the test folder here, so TearDown removes the files these calls reserve.
  const std::string a = FsTempName("TMP");
  const std::string b = FsTempName("TMP");
  const std::string c = FsTempName("");
  // Restored before the first ASSERT, which could otherwise leave the function with TEMP changed.
  if (old)
    ::setenv("TEMP", saved.c_str(), 1);
  else
    ::unsetenv("TEMP");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // rfind with position 0 looks only at the start, so this is a prefix test.
  EXPECT_EQ(a.rfind(root_ + "\\", 0), 0u) << a;
  EXPECT_EQ(a.substr(a.size() - 4), ".TMP");
  // The search starts after the folder part, so a dot in the path itself would not count.
  EXPECT_EQ(c.find('.', root_.size()), std::string::npos) << c;
  EXPECT_TRUE(FsExists(a)) << "the name is reserved by an empty file";
  EXPECT_EQ(FsFileSize(a), 0);
}

}  // namespace
}  // namespace tl
