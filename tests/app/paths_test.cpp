// Folders, placeholders, the default-folder search and the path helpers, with
// the environment items set as start-up leaves them and real files in a
// temporary folder.
#include "app/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/cmdline.h"
#include "app_fixture.h"
#include "core/status.h"
#include "format/clock.h"

namespace tl {
namespace {

using namespace apptest;

using PathsTest = AppFixture;

// Each table feeds one path helper. Results are compared as text, and an error string shows as
// "<error N>" with its status number, so a single comparison covers both texts and failures.
TEST_F(PathsTest, JoinPartResolve) {
  // Exactly one "\" stands at the seam, whether the folder ends with one, the name starts with
  // one, or neither does. An empty side adds no separator, and forward slashes come out as
  // backslashes.
  struct Join {
    const char *folder, *name, *want;
  } joins[] = {
      {"C:\\a", "f.txt", "C:\\a\\f.txt"},
      {"C:\\a\\", "f.txt", "C:\\a\\f.txt"},
      {"C:\\a", "\\f.txt", "C:\\a\\f.txt"},
      {"", "f.txt", "f.txt"},
      {"C:\\a", "", "C:\\a"},
      {"/srv/shop", "data/x", "\\srv\\shop\\data\\x"},
  };
  for (const Join& c : joins) {
    EXPECT_EQ(Run([&] { return PathJoin(S(c.folder), S(c.name)); }), c.want)
        << c.folder << "+" << c.name;
  }

  // The flags are bits that add up: 1 drive, 2 folder, 4 name, 8 extension. So 3 gives "C:\a\b", 7
  // adds the name to make "C:\a\b\f", and 12 is name plus extension, "f.txt". The extension alone
  // comes without its dot, and a dot inside a folder name does not start one. A folder at the end
  // of the result loses its trailing "\" unless it is the root itself.
  struct Part {
    const char* path;
    int flags;
    const char* want;
  } parts[] = {
      {"C:\\a\\b\\f.txt", 3, "C:\\a\\b"},
      {"C:\\a\\b\\f.txt", 7, "C:\\a\\b\\f"},
      {"C:\\a\\b\\f.txt", 8, "txt"},
      {"C:\\a\\b\\f.txt", 12, "f.txt"},
      {"C:\\a\\b\\f.txt", 1, "C:"},
      {"C:\\a\\b\\f.txt", 2, "\\a\\b"},
      {"f.txt", 3, ""},
      {"C:f.txt", 7, "C:f"},
      {"C:\\a.b\\f", 8, ""},
      {"\\f.txt", 3, "\\"},
      {"\\f.txt", 7, "\\f"},
      {"C:\\f.txt", 7, "C:\\f"},
      {"\\srv\\a:b\\f.txt", 3, "\\srv\\a:b"},  // ":" after a "\" is no drive
      {"f", 15, "f"},
  };
  for (const Part& c : parts) {
    EXPECT_EQ(Run([&] { return PathPart(S(c.path), c.flags); }), c.want)
        << c.path << " " << c.flags;
  }

  // Each ".." takes one folder off the base and "." takes none. An absolute base stops at its
  // root, but a relative one can run out: with "bin" and "..\..\APPS" the first ".." uses up "bin"
  // and the second has to stay, giving "..\APPS".
  struct Resolve {
    const char *base, *rel, *want;
  } resolves[] = {
      {"C:\\shop\\bin", "..\\APPS", "C:\\shop\\APPS"},
      {"\\home\\shop\\bin", "..\\..\\data", "\\home\\data"},
      {"C:\\shop\\bin\\", "..\\APPS", "C:\\shop\\APPS"},  // a trailing "\" changes nothing
      {"\\shop", "..\\..\\x", "\\x"},                     // the root stays the root
      {"C:\\shop", ".\\a\\.\\b", "C:\\shop\\a\\b"},
      {"C:\\shop", "Help", "C:\\shop\\Help"},
      {"", "..\\APPS", "..\\APPS"},  // relative to the current folder
      {"bin", "..\\..\\APPS", "..\\APPS"},
      {"\\home\\shop", "\\etc\\x", "\\etc\\x"},  // already absolute
      {"\\home\\shop", "../data", "\\home\\data"},
      {"C:\\shop", "..", "C:\\"},
  };
  for (const Resolve& c : resolves) {
    EXPECT_EQ(Run([&] { return PathResolve(S(c.base), S(c.rel)); }), c.want)
        << c.base << " | " << c.rel;
  }
  EXPECT_EQ(Run([&] { return PathWithExt(S("TLMAIN"), S("PPN")); }), "TLMAIN.PPN");
  // The dot belongs to the join between name and extension, so an empty name yields the bare
  // extension and not ".PPN".
  EXPECT_EQ(Run([&] { return PathWithExt(S(""), S("PPN")); }), "PPN");
  // An error string given as the folder comes back as that same error instead of being joined as
  // if it were text.
  EXPECT_EQ(Run([&] { return PathJoin(StrError(FileNotFound), S("x")); }), "<error 164>");
}

TEST_F(PathsTest, LanguageAndKindSuffixes) {
  // The numbers 1 to 5 select en, es, fr, de and it; 0 and 6 leave the name alone. The suffix goes
  // before the first dot of the last path component, so "a.b.c" becomes "a_it.b.c" while the dot
  // in the folder "x.y" is passed over.
  struct Case {
    const char* name;
    int n;
    const char* want;
  } cases[] = {
      {"TLHELP.HLP", 2, "TLHELP_es.HLP"}, {"TLHELP.HLP", 1, "TLHELP_en.HLP"},
      {"a.b.c", 5, "a_it.b.c"},           {"C:\\x.y\\TLHELP.HLP", 3, "C:\\x.y\\TLHELP_fr.HLP"},
      {"README", 4, "README_de"},         {"TLHELP.HLP", 0, "TLHELP.HLP"},
      {"TLHELP.HLP", 6, "TLHELP.HLP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run([&] { return PathLanguage(S(c.name), c.n); }), c.want) << c.name << " " << c.n;
  }
  // With -1 the language comes from the environment item instead of the argument, so the item has
  // to be set before each call.
  Item(kItemLanguage, "ES");
  EXPECT_EQ(Run([] { return PathLanguage(S("TLHELP.HLP"), -1); }), "TLHELP_es.HLP");
  Item(kItemLanguage, "es");  // codes compare without case
  EXPECT_EQ(Run([] { return PathLanguage(S("TLHELP.HLP"), -1); }), "TLHELP_es.HLP");
  Item(kItemLanguage, "De");
  EXPECT_EQ(Run([] { return PathLanguage(S("TLHELP.HLP"), -1); }), "TLHELP_de.HLP");
  // A language without a suffix of its own leaves the name unchanged, just as an out-of-range
  // number does.
  Item(kItemLanguage, "PT");
  EXPECT_EQ(Run([] { return PathLanguage(S("TLHELP.HLP"), -1); }), "TLHELP.HLP");

  // The position in this array is the kind number; 0, 1 and 7 have no suffix.
  const char* kinds[] = {"", "", "FD", "DIR", "NDX", "TMP", "TXT", ""};
  for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(V(KindSuffix(i)), kinds[i]) << i;
  // 0x84 is 0x80 plus 4: the suffix is that of kind 4, "NDX", but in lower case.
  EXPECT_EQ(Run([] { return KindSuffix(0x84); }), "ndx");
  EXPECT_EQ(V(DefinitionExt(1)), "PPN");
  EXPECT_EQ(V(DefinitionExt(2)), "PAN");
  EXPECT_EQ(V(DefinitionExt(3)), "");
}

TEST_F(PathsTest, PathsAreShownInTheSystemsForm) {
  // The paths sit inside longer messages, so the text around them must survive: quotes, blanks and
  // the colon in "(File:3)" stay. A drive is dropped along with the change of slashes, so
  // "C:\data\items" shows as "/data/items".
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"\\tmp\\shop\\TLDICC.DAT", "/tmp/shop/TLDICC.DAT"},
      {"Error File Not Found(DataFile): \\srv\\a b\\x.dat",
       "Error File Not Found(DataFile): /srv/a b/x.dat"},
      {"'..\\APPS',\"C:\\data\\items\" (File:3)", "'../APPS',\"/data/items\" (File:3)"},
      {"no path here: a/b", "no path here: a/b"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run([&] { return PathsShown(StrFromZ(c.text)); }), c.shown) << c.text;
  EXPECT_EQ(Run([] { return PathsShown(StrError(OUTOFMEMORY)); }), "<error 145>");
}

TEST_F(PathsTest, FoldersFollowTheItems) {
  const std::string cwd = FsCurrentFolder();
  // The program path is quoted because it contains a blank. The run folder must come out without
  // the quotes, the program name or the switch after it.
  Item(kItemCommandLine, "\"\\srv\\my shop\\bin\\tillora\" /TRACE=1");
  Item(kItemDefaultFolder, "\\srv\\shop\\APPS");
  EXPECT_EQ(Run([] { return AppPath(APPPATH_RUNPATH); }), "\\srv\\my shop\\bin");
  EXPECT_EQ(Run([] { return AppPath(APPPATH_DEFAULT); }), "\\srv\\shop\\APPS");
  // No documents folder has been set yet, so the current folder stands in for it, and the data
  // folder below is derived from that same fallback.
  EXPECT_EQ(Run([] { return AppPath(APPPATH_DOCS); }), cwd);
  // A Linux program path has no drive: data lives beside the documents folder.
  EXPECT_EQ(Run([] { return AppPath(APPPATH_DATA); }), cwd.substr(0, cwd.rfind('\\')) + "\\data");
  EXPECT_EQ(Run([] { return AppPath(APPPATH_HELP); }), "\\srv\\shop\\APPS\\Help");
  // Without a documents folder the backup path stays relative, whereas APPPATH_BACKREL puts the
  // current folder in front.
  EXPECT_EQ(Run([] { return AppPath(APPPATH_BACKUP); }), "Backups");
  EXPECT_EQ(Run([] { return AppPath(APPPATH_BACKREL); }), cwd + "\\Backups");
  // 0 and 8 lie on either side of the valid folder codes and give an empty text, not an error.
  EXPECT_EQ(Run([] { return AppPath(0); }), "");
  EXPECT_EQ(Run([] { return AppPath(8); }), "");

  // From here on the items are filled in, and the same codes must follow them in place of the
  // fallbacks checked above.
  Item(kItemDocsFolder, "\\home\\ana\\docs");
  Item(kItemHelpFolder, "\\usr\\share\\tillora\\help");
  Item(kItemDatabase, "localhost,'Shop DB',user,secret");
  EXPECT_EQ(Run([] { return AppPath(APPPATH_DOCS); }), "\\home\\ana\\docs");
  EXPECT_EQ(Run([] { return AppPath(APPPATH_DATA); }), "\\home\\ana\\data");
  EXPECT_EQ(Run([] { return AppPath(APPPATH_HELP); }), "\\usr\\share\\tillora\\help");
  EXPECT_EQ(Run([] { return AppPath(APPPATH_BACKUP); }), "\\home\\ana\\docs\\Backups");
  // This one still starts at the current folder, not the documents folder. The database item adds
  // two levels: the host in upper case, then the database name without its quotes and with its
  // case kept.
  EXPECT_EQ(Run([] { return AppPath(APPPATH_BACKREL); }), cwd + "\\Backups\\LOCALHOST\\Shop DB");
  EXPECT_EQ(Run([] { return AppPathJoin(S("TLDICC.DAT"), APPPATH_DEFAULT); }),
            "\\srv\\shop\\APPS\\TLDICC.DAT");

  // The drive rule on names written on Windows: F: and up (or a lower-case
  // letter) keep data beside the default folder, C: beside the documents.
  struct Drive {
    const char* program;
    const char* want;
  } drives[] = {
      {"F:\\APPS\\TL.EXE /X", "F:\\SHOP\\data"},
      {"f:\\APPS\\TL.EXE", "F:\\SHOP\\data"},
      {"C:\\APPS\\TL.EXE", "\\home\\ana\\data"},
      {"E:\\APPS\\TL.EXE", "\\home\\ana\\data"},
  };
  // The item holds a list, and the data folder is worked out from its first entry: "F:\SHOP\APPS"
  // loses its last part and gains "data". "G:\OTHER" plays no part.
  Item(kItemDefaultFolder, "F:\\SHOP\\APPS,G:\\OTHER");
  for (const Drive& d : drives) {
    // The drive is read from the program path in the command line, so the item is set again for
    // every row.
    Item(kItemCommandLine, d.program);
    EXPECT_EQ(Run([] { return AppPath(APPPATH_DATA); }), d.want) << d.program;
  }
}

TEST_F(PathsTest, ExpandNameCases) {
  Item(kItemCommandLine, "\\opt\\tl\\tillora /TRACE=1");
  // %APNAME% yields just the prefix "TL" of this value, which is why "%APNAME%FSTAT.DAT" becomes
  // "TLFSTAT.DAT".
  Item(kItemAppName, "TL0011:x");
  Item(kItemAppDescription, "Tillora Standard for Windows");
  Item(kItemLanguage, "EN");
  Item(kItemDefaultFolder, "\\opt\\tl");
  Item(kItemDocsFolder, "\\home\\ana\\docs");
  Item(kItemDatabase, "localhost,'shop',ana,pw");
  SetEnv("TEMP", "/var/tmp");
  // The upper-case variable is removed first so that %APPDATA% can succeed only by finding the
  // lower-case one set next.
  SetEnv("APPDATA", nullptr);
  SetEnv("appdata", "/home/ana/.config");
  SetEnv("TL_NOT_KNOWN", "zzz");

  // Percent signs pair up from the left, and an unknown or empty name between two of them expands
  // to nothing. In "a%b%c%d" the pair "%b%" vanishes and the last "%" has no partner, so it stays:
  // "ac%d". The host and user of the database item come out in upper case, the database name as
  // written.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"%APPPATH_DATA%\\%APNAME%CLCUSR.DAT", "\\home\\ana\\data\\TLCLCUSR.DAT"},
      {"%APNAME%FSTAT.DAT", "TLFSTAT.DAT"},
      {"%DOCPATH%\\%APNAME%FSTAT.DAT", "\\opt\\tl\\TLFSTAT.DAT"},
      {"%TEMP%\\x.tmp", "\\var\\tmp\\x.tmp"},
      {"%temp%\\x.tmp", "\\var\\tmp\\x.tmp"},
      {"%APPDATA%", "\\home\\ana\\.config"},  // the variable itself in another case
      {"%TL_NOT_KNOWN%x", "x"},               // not one of the names placeholders know
      {"%NOSUCH%TLDICC.DAT", "TLDICC.DAT"},
      {"%APNAME%%LANGMODULE%%DATAPATH%", "TLEN\\home\\ana\\docs"},
      {"%DATABASE_HOST%/%DATABASE_DBNAME%/%DATABASE_USER%", "LOCALHOST/shop/ANA"},
      {"%APDESCRIP%", "Tillora Standard for Windows"},
      {"%apname%", ""},  // application names are exact
      {"50%", "50%"},
      {"a%b%c%d", "ac%d"},
      {"%%", ""},
      {"no placeholder", "no placeholder"},
      {"'%APNAME%'", "'TL'"},  // quoted or not
      {"%APPPATH_HELP%", "\\opt\\tl\\Help"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run([&] { return ExpandName(S(c.text)); }), c.want) << c.text;
  }
  // The command line is inserted whole, switches included.
  EXPECT_EQ(Run([] { return ExpandName(S("%COMMANDLINE%")); }), "\\opt\\tl\\tillora /TRACE=1");
  EXPECT_EQ(Run([] { return ExpandName(StrError(OUTOFMEMORY)); }), "<error 145>");
}

TEST_F(PathsTest, ExpandNameIsBoundedOnSelfReferenceAndLength) {
  // A value that names itself is expanded a fixed number of times, not forever.
  Item(kItemDefaultFolder, "%DOCPATH%x");
  // Each round replaces the placeholder with itself plus one "x". Nine rounds leave nine of them,
  // with the placeholder still unexpanded in front.
  const std::string r = Run([] { return ExpandName(S("%DOCPATH%")); });
  EXPECT_EQ(r, "%DOCPATH%" + std::string(9, 'x'));
  // Nested placeholders in a value resolve.
  Item(kItemDefaultFolder, "%APPPATH_DOCS%\\APPS");
  Item(kItemDocsFolder, "\\d");
  EXPECT_EQ(Run([] { return ExpandName(S("%DOCPATH%")); }), "\\d\\APPS");

  // A result beyond 65,535 bytes is an error string, never a cut or an overrun.
  Item(kItemDocsFolder, std::string(30000, 'd'));
  // Three times 30,000 is 90,000 bytes, over the limit; the two on the next line make 60,000 and
  // fit.
  EXPECT_EQ(Run([] { return ExpandName(S("%DATAPATH%%DATAPATH%%DATAPATH%")); }), "<error 146>");
  EXPECT_EQ(Run([] { return ExpandName(S("%DATAPATH%%DATAPATH%")); }).size(), 60000u);
}

// The name is tried as given first, which finds "here.dat" in the current folder, and then in each
// folder in list order. "both.dat" exists in A and B, and A wins because it comes first.
TEST_F(PathsTest, FindInFoldersTriesTheNameThenEachFolder) {
  Mkdir("A");
  Mkdir("B");
  Mkdir("B/Sub.dat");  // a folder is never the file looked for
  Put("A/both.dat", "a");
  Put("B/both.dat", "b");
  Put("B/onlyb.dat", "b");
  Put("here.dat", "h");
  const std::string a = root_ + "\\A", b = root_ + "\\B";
  const std::string list = a + "," + b;
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"both.dat", a + "\\both.dat"},
      {"onlyb.dat", b + "\\onlyb.dat"},
      {"ONLYB.DAT", b + "\\ONLYB.DAT"},  // found by case; the caller's spelling stays
      {"here.dat", "here.dat"},
      {"sub.dat", ""},
      {"missing.dat", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run([&] { return FindInFolders(S(list), S(c.name)); }), c.want) << c.name;
  }
  // With no folders to search, only the name itself is tried, and "onlyb.dat" is not in the
  // current folder.
  EXPECT_EQ(Run([&] { return FindInFolders(S(""), S("onlyb.dat")); }), "");

  Put("B/TLMAIN.PPN", "x");
  // The blank after the comma must not become part of the second folder's name.
  Item(kItemDefaultFolder, a + ", " + b);
  EXPECT_EQ(Run([] { return FindDefinition(S("TLMAIN"), 1); }), b + "\\TLMAIN.PPN");
  // Kind 2 looks for "TLMAIN.PAN", which does not exist; the .PPN file made above must not be
  // returned for it.
  EXPECT_EQ(Run([] { return FindDefinition(S("TLMAIN"), 2); }), "");
}

TEST_F(PathsTest, MakeFolderAndListFiles) {
  // All three levels are missing beforehand, so one call has to create the parents too.
  EXPECT_EQ(MakeFolder(S("new\\deep\\er")), 0);
  EXPECT_TRUE(FsIsFolder(root_ + "\\new\\deep\\er"));
  EXPECT_EQ(MakeFolder(S(root_ + "\\new\\deep\\")), 0) << "an existing folder is fine";
  // A bare drive names no folder to make. The failure is both returned and recorded, with the
  // rejected name as its context.
  EXPECT_EQ(MakeFolder(S("C:")), BADINPUTDATA);
  // The status is in the low 16 bits of the recorded value, hence the mask.
  EXPECT_EQ(ErrorRecorded() & 0xFFFF, BADINPUTDATA);
  EXPECT_EQ(V(ErrorContextText()), "C:");
  ErrorClear();
  EXPECT_EQ(MakeFolder(S("")), BADINPUTDATA);
  ErrorClear();
  // A plain file sits where a parent folder would be needed, so the level below it cannot be made.
  Put("blocker", "");
  EXPECT_EQ(MakeFolder(S("blocker\\x")), DISKWRITERROR);
  ErrorClear();

  Put("new/b.DAT", "");
  Put("new/a.dat", "");
  Put("new/c.txt", "");
  // The names are separated by NUL bytes with none at the end: 5 + 1 + 5 = 11. The length has to
  // be given, or std::string would stop at the first NUL. The names come back sorted, although
  // "b.DAT" was created first, and the pattern ignores case.
  EXPECT_EQ(Run([] { return ListFiles(S("new\\*.dat")); }), std::string("a.dat\0b.DAT", 11));
  EXPECT_EQ(Run([] { return ListFiles(S("NEW\\*.*")); }), std::string("a.dat\0b.DAT\0c.txt", 17));
  EXPECT_EQ(Run([&] { return ListFiles(S(root_ + "\\new\\?.TXT")); }), "c.txt");
  // No match, a missing folder and an empty pattern all give the file-not-found error, so a caller
  // never receives an empty list for them.
  EXPECT_EQ(Run([] { return ListFiles(S("new\\*.xyz")); }), "<error 164>");
  EXPECT_EQ(Run([] { return ListFiles(S("nowhere\\*")); }), "<error 164>");
  EXPECT_EQ(Run([] { return ListFiles(S("new\\")); }), "<error 164>");
}

TEST_F(PathsTest, SetFoldersModes) {
  // Mode 2 works from the current folder, so the expected path is built from it: "..\APPS" drops
  // its last component and adds "APPS".
  const std::string cwd = FsCurrentFolder();
  // Mode 1: the program's folder, and Help below it.
  Item(kItemCommandLine, "\\srv\\shop\\APPS\\tillora /TRACE=1");
  EXPECT_EQ(SetFolders(1), 0);
  EXPECT_EQ(ItemText(kItemDefaultFolder), "\\srv\\shop\\APPS");
  EXPECT_EQ(ItemText(kItemHelpFolder), "\\srv\\shop\\APPS\\Help");
  // A folder already set is kept.
  Item(kItemCommandLine, "\\elsewhere\\tillora");
  EXPECT_EQ(SetFolders(1), 0);
  EXPECT_EQ(ItemText(kItemDefaultFolder), "\\srv\\shop\\APPS");

  // Mode 2 without DPATH: ..\APPS from the current folder, replacing 0.5;
  // the help folder set before stays.
  EXPECT_EQ(SetFolders(2), 0);
  EXPECT_EQ(ItemText(kItemDefaultFolder), cwd.substr(0, cwd.rfind('\\')) + "\\APPS");
  EXPECT_EQ(ItemText(kItemHelpFolder), "\\srv\\shop\\APPS\\Help");

  // Mode 2 with DPATH: quoted keeps the whole path and its case; a Linux
  // path comes in with backslashes. The help folder follows when empty.
  Item(kItemHelpFolder, "");
  // The switch has to be stored before SetFolders(2) reads it, so a failure here ends the test.
  // "-" and "/" both introduce a switch.
  ASSERT_EQ(StoreCommandLine(S("tillora -DPATH=\"/srv/Shop/APPS\"")), 0);
  EXPECT_EQ(SetFolders(2), 0);
  EXPECT_EQ(ItemText(kItemDefaultFolder), "\\srv\\Shop\\APPS");
  EXPECT_EQ(ItemText(kItemHelpFolder), "\\srv\\Shop\\APPS\\Help");
  // Unquoted, a drive path reads only up to its ":".
  ASSERT_EQ(StoreCommandLine(S("tillora /DPATH=C:\\APPS")), 0);
  EXPECT_EQ(SetFolders(2), 0);
  EXPECT_EQ(ItemText(kItemDefaultFolder), "C");
  // A mode that does not exist is refused with a status.
  EXPECT_EQ(SetFolders(3), BADINPUTDATA);
}

TEST_F(PathsTest, EnvironmentCurrentFolderAndTempNames) {
  SetEnv("TLPATHSPROBE", "/a/b");
  // The value keeps its forward slashes here, whereas TEMP below comes back with backslashes. The
  // name is found in either case.
  EXPECT_EQ(Run([] { return EnvVar(S("TLPATHSPROBE")); }), "/a/b") << "other variables stay raw";
  EXPECT_EQ(Run([] { return EnvVar(S("tlpathsprobe")); }), "/a/b");
  EXPECT_EQ(Run([] { return EnvVar(S("")); }), "");
  SetEnv("TEMP", nullptr);
  // With TEMP unset a fixed fallback is used, and the placeholder gives the same answer as the
  // direct call.
  EXPECT_EQ(Run([] { return EnvVar(S("TEMP")); }), "\\tmp");
  EXPECT_EQ(Run([] { return ExpandName(S("%TEMP%")); }), "\\tmp");

  SetEnv("TEMP", host_.c_str());
  const std::string t = Run([] { return TempFileName(S("TMP")); });
  // rfind with position 0 is a prefix test: the name must lie in the TEMP folder and begin with
  // "tl".
  EXPECT_EQ(t.rfind(root_ + "\\tl", 0), 0u) << t;
  EXPECT_EQ(t.substr(t.size() - 4), ".TMP");
  // A second call in a row must not return the same name.
  EXPECT_NE(t, Run([] { return TempFileName(S("TMP")); }));
  EXPECT_EQ(Run([] { return CurrentFolder(); }), root_);

  // The prefix is at most the first two characters of the item, and a shorter item is taken as it
  // is.
  Item(kItemAppName, "TL0011:");
  EXPECT_EQ(Run([] { return AppPrefix(); }), "TL");
  Item(kItemAppName, "T");
  EXPECT_EQ(Run([] { return AppPrefix(); }), "T");
}

TEST_F(PathsTest, StatusLine) {
  // A fixed clock makes the date in the line predictable: 9 March 2024 shows as "03-09-24", month
  // first.
  ClockSetSource([] { return ClockTime{2024, 3, 9, 10, 0, 0, 0}; });
  Item(kItemAppDescription, "Tillora Standard for Windows");
  Item(kItemDatabase, "host,'Shop DB',user,pw");
  Item(kItemLanguage, "EN");
  // The status line shows just the last component of the folder, not its full path.
  const std::string folder = root_.substr(root_.rfind('\\') + 1);
  // An empty title falls back to the application description; the title "Items" below takes its
  // place.
  EXPECT_EQ(Run([] { return StatusLineText(S("")); }),
            " Tillora Standard for Windows  |  03-09-24  |  Shop DB " + folder + " |  " +
                kMakerAddress + "  ");
  EXPECT_EQ(Run([] { return StatusLineText(S("Items")); }).substr(0, 10), " Items  | ");
  // The clock source outlives the test, so it is taken away again here, or later tests would still
  // see the fixed date.
  ClockSetSource(nullptr);
}

}  // namespace
}  // namespace tl
