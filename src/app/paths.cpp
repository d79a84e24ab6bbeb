// Folders, %NAME% placeholders, the default-folder search and the path
// helpers. Paths are worked on as byte strings with "\" separators; every
// file-system question goes through platform/fs.h.
//
// Invariants:
//   1. No result passes 65,535 bytes: texts are built in bounded local strings
//      and a result that would not fit is error string 146.
//   2. Environment items are read afresh on every call and copied before any
//      item is written (EnvGet gives views that a write invalidates).
#include "app/paths.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/cmdline.h"
#include "app/errors.h"
#include "core/list.h"
#include "core/text.h"
#include "format/date.h"
#include "lang/env.h"
#include "platform/fs.h"

namespace tl {

namespace {

using std::string;
using std::string_view;
constexpr size_t npos = string_view::npos;

// ORDER APPPATH
const char* const kAppPathNames[] = {
    "APPPATH_RUNPATH", "APPPATH_DEFAULT", "APPPATH_DATA",    "APPPATH_DOCS",
    "APPPATH_HELP",    "APPPATH_BACKUP",  "APPPATH_BACKREL",
};
// Entry i of the table is folder number i + 1 in Folder, which is how PlaceholderValue turns a
// name into a number.
constexpr uint16_t kAppPathCount = sizeof(kAppPathNames) / sizeof(kAppPathNames[0]);

// The process environment variables a placeholder may name; all hold folders
// or drives, so their values come in with "\" separators.
const char* const kEnvNames[] = {
    "ALLUSERSPROFILE", "APPDATA",     "CommonProgramFiles", "HOMEDRIVE", "HOMEPATH",
    "ProgramFiles",    "SYSTEMDRIVE", "SystemRoot",         "TEMP",      "USERPROFILE",
};

// ORDER APPNAME: keep in step with AppNameValue.
const char* const kAppNames[] = {
    "COMMANDLINE",     "APNAME",        "APDESCRIP",      "LANGMODULE",
    "DOCPATH",         "DATAPATH",      "HELPPATH",       "DATABASE_HOST",
    "DATABASE_DBNAME", "DATABASE_USER", "DATABASE_PASSW",
};

// Parallel to kLanguageSuffixes: list positions count from 1 and the array from 0, so FR, the
// third code, takes entry 2, "_fr". A new language needs both tables and the upper limit in
// PathLanguage changed.
const char kLanguages[] = "EN,ES,FR,DE,IT";
const char* const kLanguageSuffixes[] = {"_en", "_es", "_fr", "_de", "_it"};
// Indexed by KindSuffix with the kind number minus 1, so 1 gives the empty suffix and 4 gives
// "NDX".
const char* const kKindSuffixes[] = {"", "FD", "DIR", "NDX", "TMP", "TXT"};

// Placeholders inside values are expanded this deep, no deeper.
constexpr int kExpandDepth = 8;

// Changes ASCII letters alone. Bytes above 127 stay as they are, so accented letters must match
// exactly in EqualNoCase.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
bool EqualNoCase(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A new string of the area holding s; 146 when it cannot be a DynString.
DynString Make(string_view s) {
  // Must come before the cast: a size of 65,540 would wrap to 4 and silently cut the text.
  if (s.size() > kStrMax) return StrError(STRINGTOOLONG);
  DynString r = StrAlloc(uint16_t(s.size()));
  if (!StrIsError(r) && !s.empty()) std::memcpy(r.data, s.data(), s.size());
  return r;
}

string Item(uint16_t index) { return string(StrView(EnvGet(kEnvSystem, index))); }

string Slashes(string_view s) {
  string out(s);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Length of the drive ("C:") at the start of p: the first ":" when it comes
// before any "\"; 0 when there is none.
size_t DriveLength(string_view p) {
  // The drive need not be a single letter: "C:\a" gives 2 and "LPT1:x" gives 5, while "a\b:c"
  // gives 0 because its colon comes after a separator.
  size_t colon = p.find(':');
  if (colon == npos) return 0;
  size_t bs = p.find('\\');
  return (bs == npos || colon < bs) ? colon + 1 : 0;
}

string Join(string_view folder, string_view name) {
  string f = Slashes(folder), n = Slashes(name);
  // A separator is added when both parts have text and neither brings one at the seam. An empty
  // folder therefore gives the name alone, still relative, and an empty name gives the folder
  // unchanged.
  if (!f.empty() && f.back() != '\\' && !n.empty() && n.front() != '\\') f += '\\';
  return f + n;
}

// Cuts p at three positions and joins the wanted pieces. For "C:\a\b.txt" drive is 2, last_bs 4,
// name_start 5 and dot 6, so drive and folder together give "C:\a", with no separator at the end.
string Part(string_view p, int flags) {
  const size_t drive = DriveLength(p);
  const size_t last_bs = p.rfind('\\');
  const size_t name_start = last_bs != npos ? last_bs + 1 : drive;
  size_t dot = p.rfind('.');
  // A dot inside a folder name starts no extension: "C:\a.b\c" has none.
  if (dot != npos && dot < name_start) dot = npos;
  const size_t name_end = dot != npos ? dot : p.size();
  string out;
  if ((flags & kPathDrive) && drive) out.append(p.substr(0, drive));
  if ((flags & kPathFolder) && last_bs != npos) {
    // The subtraction can't wrap: DriveLength is nonzero only when the colon comes before the
    // first "\", so last_bs is at least drive.
    string_view folder = p.substr(drive, last_bs - drive);
    // The root keeps its "\": the folder of "\f.txt" is "\", not nothing.
    out.append(folder.empty() ? string_view("\\") : folder);
  }
  if (flags & kPathName) {
    string_view name = p.substr(name_start, name_end - name_start);
    // No separator goes after a bare drive, because "C:b" (relative to the drive's folder) and
    // "C:\b" are different paths. The root's own "\" is not doubled either.
    if (!out.empty() && !name.empty() && out.back() != ':' && out.back() != '\\') out += '\\';
    out.append(name);
  }
  if ((flags & kPathExt) && dot != npos) {
    // The dot joins the extension to what precedes it, so kPathExt alone gives "txt" and not
    // ".txt".
    if (!out.empty()) out += '.';
    out.append(p.substr(dot + 1));
  }
  return out;
}

// True for "\" and "C:\", false for "C:" and "". The size test comes first and keeps p[d] in
// range.
bool IsRoot(string_view p) {
  size_t d = DriveLength(p);
  return p.size() == d + 1 && p[d] == '\\';
}

string Resolve(string_view base_in, string_view rel_in) {
  string base = Slashes(base_in);
  const string rel = Slashes(rel_in);
  // A rel that starts at a root or names a drive replaces base altogether.
  if ((!rel.empty() && rel[0] == '\\') || DriveLength(rel)) return rel;
  // "C:\a\b\" and "C:\a\b" are the same folder: ".." leaves both for "C:\a".
  if (base.size() > 1 && base.back() == '\\' && !IsRoot(base)) base.pop_back();
  const size_t drive = DriveLength(base);  // walking up never changes it
  size_t pos = 0;                          // start of what is left of rel
  // Takes one leading ".." per pass. It must be followed by "\" or the end, so a name such as
  // "..x" is left alone. pos stops at rel.size() at most, where the comparison fails and ends the
  // loop.
  while (rel.compare(pos, 2, "..") == 0 && (pos + 2 == rel.size() || rel[pos + 2] == '\\')) {
    pos += pos + 2 == rel.size() ? 2 : 3;
    const bool walked_up =
        base == ".." || (base.size() >= 3 && base.compare(base.size() - 3, 3, "\\..") == 0);
    // With an empty base, "..\..\x" first makes base "..", then "..\..", and ends as "..\..\x".
    // Without the walked_up test the second step would cancel the first.
    if (base.size() == drive || walked_up) {
      // Nothing left to walk up: keep the "..", relative to the current folder.
      if (!base.empty() && base.back() != '\\') base += '\\';
      base += "..";
    } else if (base.size() == drive + 1 && base[drive] == '\\') {
      // The root's parent is the root.
    } else {
      // In place, as PathPart(base, 3) would cut it.
      const size_t lb = base.rfind('\\');
      // "C:\a\b" becomes "C:\a". "C:\a" becomes "C:\", because a separator right after the drive
      // is the root and must stay. A lone name shrinks to the drive, or to nothing.
      base.resize(lb == string::npos ? drive : (lb == drive ? lb + 1 : lb));
    }
  }
  const string joined = Join(base, string_view(rel).substr(pos));
  // Every "\.\" becomes "\", in one pass.
  string out;
  out.reserve(joined.size());
  for (size_t i = 0; i < joined.size();) {
    if (joined.compare(i, 3, "\\.\\") == 0) {
      // Stops on the second "\" rather than after it, so that it can start another match:
      // "a\.\.\b" becomes "a\b".
      i += 2;
      continue;
    }
    out += joined[i++];
  }
  return out;
}

// First folder of a ","-list (quote rule), trimmed and unquoted.
string FirstFolder(DynString list) {
  return string(StrView(StrUnquote(StrTrim(ListField(list, ',', 1), 3))));
}

// The first two characters of the application name, taken before its first ":". A shorter name is
// returned whole.
string Prefix() {
  string name = string(StrView(ListField(EnvGet(kEnvSystem, kItemAppName), ':', 1)));
  return name.substr(0, 2);
}

// The text is copied into out before StrRelease gives back the area that the cleaned field lives
// in.
string Cleaned(DynString list, uint16_t field) {
  uint16_t m = StrMark();
  string out(StrView(StrClean(ListField(list, ',', field))));
  StrRelease(m);
  return out;
}

string Folder(uint16_t n);

// The program is the first word of the command line. Quotes come off after the split, so that a
// quoted path containing blanks can stay one word.
string RunPath() {
  DynString word = StrUnquote(StrTrim(ListField(EnvGet(kEnvSystem, kItemCommandLine), ' ', 1), 3));
  return Part(StrView(word), kPathDrive | kPathFolder);
}

string Folder(uint16_t n) {
  switch (n) {
    case APPPATH_RUNPATH:
      return RunPath();
    case APPPATH_DEFAULT:
      return Item(kItemDefaultFolder);
    case APPPATH_DATA: {
      // Programs run from drives F: and up keep their data beside the default
      // folder; others (and every Linux path, which has no drive) beside the
      // documents folder.
      string drive = Part(RunPath(), kPathDrive);
      // 70 is the code of 'F'. A program on D: therefore goes by the documents folder, and one on
      // G: by the first default folder.
      string base = !drive.empty() && uint8_t(drive[0]) >= 70
                        ? FirstFolder(EnvGet(kEnvSystem, kItemDefaultFolder))
                        : Folder(APPPATH_DOCS);
      // The ".." makes the data folder a sibling: a base of "C:\app\docs" gives "C:\app\data".
      return Resolve(base, "..\\data");
    }
    case APPPATH_DOCS: {
      string docs = Item(kItemDocsFolder);
      // The current folder stands in for an empty item, which also gives APPPATH_DATA a base to
      // start from.
      return docs.empty() ? FsCurrentFolder() : docs;
    }
    case APPPATH_HELP: {
      string help = Item(kItemHelpFolder);
      return help.empty() ? Resolve(FirstFolder(EnvGet(kEnvSystem, kItemDefaultFolder)), "Help")
                          : help;
    }
    case APPPATH_BACKUP:
      return Resolve(Item(kItemDocsFolder), "Backups");
    case APPPATH_BACKREL: {
      DynString db = EnvGet(kEnvSystem, kItemDatabase);
      // Fields 1 and 2 of the database item become the last two folder levels. Join adds nothing
      // for an empty field, so that level drops out.
      string host = Cleaned(db, 1), name = Cleaned(db, 2);
      return Join(Join(Join(FsCurrentFolder(), "Backups"), host), name);
    }
    default:
      return string();
  }
}

// Names in kEnvNames go through FsGetEnvFolder, which delivers "\" separators. Other names are
// read unchanged by FsGetEnv, since their values need not be paths.
string EnvValue(string_view name) {
  string value;
  for (const char* known : kEnvNames) {
    if (EqualNoCase(known, name)) {
      FsGetEnvFolder(name, &value);
      return value;
    }
  }
  FsGetEnv(name, &value);
  return value;
}

bool AppNameValue(string_view name, string* value) {
  for (uint16_t i = 0; i < sizeof(kAppNames) / sizeof(kAppNames[0]); ++i) {
    if (name != kAppNames[i]) continue;
    switch (i) {  // ORDER APPNAME
      case 0:
        *value = Item(kItemCommandLine);
        break;
      case 1:
        *value = Prefix();
        break;
      case 2:
        *value = Item(kItemAppDescription);
        break;
      case 3:
        *value = Item(kItemLanguage);
        break;
      case 4:
        *value = Item(kItemDefaultFolder);
        break;
      case 5:
        *value = Item(kItemDocsFolder);
        break;
      case 6:
        *value = Item(kItemHelpFolder);
        break;
      // Entries 7 to 10 are fields 1 to 4 of the database item, hence i - 6: DATABASE_HOST is 7
      // and reads field 1. Inserting a name earlier in kAppNames shifts this.
      default:
        *value = Cleaned(EnvGet(kEnvSystem, kItemDatabase), uint16_t(i - 6));
        break;
    }
    return true;
  }
  return false;
}

// The value of one placeholder name: a folder, then an environment variable
// (exactly, then ignoring case), then an application name; empty otherwise.
string PlaceholderValue(string_view name) {
  for (uint16_t i = 0; i < kAppPathCount; ++i) {
    if (name == kAppPathNames[i]) return Folder(uint16_t(i + 1));
  }
  for (const char* known : kEnvNames) {
    if (name == known) return EnvValue(known);
  }
  for (const char* known : kEnvNames) {
    if (EqualNoCase(name, known)) return EnvValue(known);
  }
  // AppNameValue leaves value untouched for an unknown name, so the placeholder vanishes from the
  // text without an error.
  string value;
  AppNameValue(name, &value);
  return value;
}

// Appends text to out with its placeholders replaced; false once out has
// grown past what a string can hold.
bool ExpandInto(string_view text, int depth, string* out) {
  size_t pos = 0;
  for (;;) {
    size_t a = text.find('%', pos);
    size_t b = a == npos ? npos : text.find('%', a + 1);
    // A "%" without a partner is plain text: "50% done" stays as it is. Two adjacent signs form an
    // empty name, which has no value, so both disappear.
    if (b == npos) {
      out->append(text.substr(pos));
      return out->size() <= kStrMax;
    }
    out->append(text.substr(pos, a - pos));
    string value = PlaceholderValue(text.substr(a + 1, b - a - 1));
    // The depth limit ends values that refer to themselves. At depth 8 a value is appended with
    // its "%" signs still in it.
    if (depth < kExpandDepth && value.find('%') != npos) {
      if (!ExpandInto(value, depth + 1, out)) return false;
    } else {
      out->append(value);
    }
    // Checked after every placeholder, so that nested values stop growing the text soon after it
    // passes the limit.
    if (out->size() > kStrMax) return false;
    pos = b + 1;
  }
}

bool IsFile(string_view path) { return !path.empty() && FsFileSize(path) >= 0; }

// Records the error first and then attaches the context. The context is cut to kStrMax so that its
// length fits the uint16_t.
Status Fail(Status code, uint16_t module, string_view context) {
  ErrorRecord(1, module, code, code);
  return ErrorContext(
      code, StrMake(context.data(), uint16_t(std::min<size_t>(context.size(), kStrMax))), true);
}

// Tries the folder itself first and climbs to the parent when that fails. For "C:\a\b" with "C:\a"
// missing, the first attempt fails, the recursion makes "C:\a", and the last line tries again.
bool MakeTree(const string& path, int depth) {
  if (FsIsFolder(path) || FsMakeFolder(path) == 0) return true;
  string parent = Part(path, kPathDrive | kPathFolder);
  if (depth < 128 && !parent.empty() && parent != path && !IsRoot(parent)) {
    // The result can be ignored: if the parent is still missing, the final attempt below fails and
    // reports it. The depth test above bounds the recursion for very long paths.
    MakeTree(parent, depth + 1);
  }
  return FsMakeFolder(path) == 0 || FsIsFolder(path);
}

}  // namespace

// A number without a folder gives an empty string, not an error.
DynString AppPath(uint16_t n) { return Make(Folder(n)); }

DynString AppPathJoin(DynString name, uint16_t n) {
  if (StrIsError(name)) return name;
  return Make(Join(Folder(n), StrView(name)));
}

DynString ExpandName(DynString text) {
  if (StrIsError(text)) return text;
  string_view t = StrView(text);
  if (t.find('%') == npos) return Make(t);
  string out;
  out.reserve(t.size() + 64);
  if (!ExpandInto(t, 0, &out)) return StrError(STRINGTOOLONG);
  return Make(out);
}

// Tries the name as given first, then below each folder in list order, and returns the first file
// that exists. Not found is an empty string, which callers must tell apart from an error string.
DynString FindInFolders(DynString folders, DynString name) {
  if (StrIsError(name)) return name;
  string_view n = StrView(name);
  if (n.empty()) return Make("");
  if (IsFile(n)) return Make(n);
  const uint16_t count = ListCount(folders, ',');
  for (uint16_t i = 1; i <= count; ++i) {
    string_view folder = StrView(StrUnquote(StrTrim(ListField(folders, ',', i), 3)));
    if (folder.empty()) continue;
    string joined = Join(folder, n);
    if (IsFile(joined)) return Make(joined);
  }
  return Make("");
}

DynString DefinitionExt(int kind) {
  if (kind == 1) return StrMake("PPN", 3);
  if (kind == 2) return StrMake("PAN", 3);
  return StrMake("", 0);
}

DynString FindDefinition(DynString base, int kind) {
  if (StrIsError(base)) return base;
  uint16_t m = StrMark();
  // Built in a local string, since base may be close to the longest length and the extension could
  // pass it. The length is limited again when the DynString is made.
  string file = string(StrView(base)) + "." + string(StrView(DefinitionExt(kind)));
  string folders = Item(kItemDefaultFolder);
  DynString found =
      FindInFolders(StrMake(folders.data(), uint16_t(folders.size())),
                    StrMake(file.data(), uint16_t(std::min<size_t>(file.size(), kStrMax))));
  return StrKeep(m, found);
}

DynString PathsShown(DynString text) {
  // Text without a "\" comes back as the same string, not a copy, so the result may share its data
  // with the argument.
  if (StrIsError(text) || !std::memchr(text.data, '\\', text.length)) return text;
  const string_view t = StrView(text);
  // Brackets, quotes and commas end a word as blanks do, so in "(C:\a)" just C:\a is handed to
  // FsToHost and the punctuation stays in place.
  auto ends_word = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'' || c == ',' ||
           c == '(' || c == ')';
  };
  string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    if (ends_word(t[i])) {
      out += t[i++];
      continue;
    }
    size_t end = i;
    while (end < t.size() && !ends_word(t[end])) ++end;
    const string_view word = t.substr(i, end - i);
    out += word.find('\\') == string_view::npos ? string(word) : FsToHost(word);
    i = end;
  }
  return Make(out);
}

DynString PathJoin(DynString folder, DynString name) {
  if (StrIsError(folder)) return folder;
  if (StrIsError(name)) return name;
  return Make(Join(StrView(folder), StrView(name)));
}

DynString PathPart(DynString path, int flags) {
  if (StrIsError(path)) return path;
  return Make(Part(StrView(path), flags));
}

DynString PathResolve(DynString base, DynString relative) {
  if (StrIsError(base)) return base;
  if (StrIsError(relative)) return relative;
  return Make(Resolve(StrView(base), StrView(relative)));
}

// Appends and does not replace: "a.txt" with "bak" gives "a.txt.bak". An empty name gives the
// extension without a dot.
DynString PathWithExt(DynString name, DynString ext) {
  if (StrIsError(name)) return name;
  if (StrIsError(ext)) return ext;
  string out(StrView(name));
  if (!out.empty()) out += '.';
  out.append(StrView(ext));
  return Make(out);
}

DynString PathLanguage(DynString name, int n) {
  if (StrIsError(name)) return name;
  if (n == -1) {
    // Language codes compare without case: "es" is ES, as it is for dates.
    const uint16_t mark = StrMark();
    // sizeof counts the closing zero of the array, so 1 is taken off to keep it out of the last
    // code.
    n = ListFind(StrMake(kLanguages, sizeof kLanguages - 1),
                 StrCase(StrTrim(EnvGet(kEnvSystem, kItemLanguage), 3), 1), ',');
    StrRelease(mark);
  }
  string_view p = StrView(name);
  // A number outside 1 to 5 has no suffix, so the name is returned unchanged. The test also guards
  // the index n - 1 below.
  if (n < 1 || n > 5) return Make(p);
  const size_t bs = p.rfind('\\');
  const size_t name_start = bs == npos ? DriveLength(p) : bs + 1;
  // The suffix goes before the first dot of the file name, not the last: "a.b.hlp" with language 2
  // becomes "a_es.b.hlp". Starting at name_start keeps dots in folder names out of it.
  size_t dot = p.find('.', name_start);
  if (dot == npos) dot = p.size();
  string out(p.substr(0, dot));
  out += kLanguageSuffixes[n - 1];
  out.append(p.substr(dot));
  return Make(out);
}

Status MakeFolder(DynString path) {
  if (StrIsError(path)) return StrCheck(path);
  string p = Slashes(StrView(path));
  // With the "\" left on, Part would take the whole path as the parent of an empty name, and
  // MakeTree would spend a level on the same folder.
  if (p.size() > 1 && p.back() == '\\' && !IsRoot(p)) p.pop_back();
  // An empty path or a bare drive such as "C:" names no folder to make and is refused before the
  // disk is touched.
  if (Part(p, kPathFolder | kPathName | kPathExt).empty()) {
    return Fail(BADINPUTDATA, ModStructFuncs, p);
  }
  if (MakeTree(p, 0)) return kOk;
  return Fail(DISKWRITERROR, ModStructFuncs, p);
}

DynString ListFiles(DynString pattern) {
  if (StrIsError(pattern)) return pattern;
  string p = Slashes(StrView(pattern));
  size_t bs = p.rfind('\\');
  string folder, wildcard;
  if (bs == npos) {
    size_t d = DriveLength(p);
    folder = p.substr(0, d);
    wildcard = p.substr(d);
  } else {
    // A separator in first place is the root itself. Cutting before it would leave an empty folder
    // instead of "\".
    folder = bs == 0 ? string("\\") : p.substr(0, bs);
    wildcard = p.substr(bs + 1);
  }
  std::vector<string> names;
  // No match, a failed listing and a missing wildcard all give the same error, so a normal result
  // holds at least one name.
  if (wildcard.empty() || !FsListFiles(folder, wildcard, &names) || names.empty()) {
    return StrError(FileNotFound);
  }
  string out;
  for (const string& n : names) {
    // A zero byte separates the names, with none after the last. Readers must go by the string's
    // length, not by the first zero.
    if (!out.empty()) out += '\0';
    out += n;
    if (out.size() > kStrMax) return StrError(STRINGTOOLONG);
  }
  return Make(out);
}

DynString CurrentFolder() { return Make(FsCurrentFolder()); }

DynString EnvVar(DynString name) {
  if (StrIsError(name) || name.length == 0) return Make("");
  return Make(EnvValue(StrView(name)));
}

DynString TempFileName(DynString ext) {
  if (StrIsError(ext)) return ext;
  return Make(FsTempName(StrView(ext)));
}

DynString KindSuffix(uint16_t number) {
  // The low seven bits are the kind number and bit 0x80 selects the StrCase form: 0x84 is kind 4,
  // "NDX", passed through StrCase with mode 0.
  const uint16_t n = number & 0x7F;
  if (n < 1 || n > 6) return StrMake("", 0);
  const char* s = kKindSuffixes[n - 1];
  DynString view = StrMake(s, uint16_t(std::strlen(s)));
  return (number & 0x80) ? StrCase(view, 0) : view;
}

// Mode 1 fills the default folder from the program's folder when the item is empty. Mode 2
// overwrites it, from the command-line option or else from the "APPS" folder beside the current
// one.
Status SetFolders(int mode) {
  if (mode != 1 && mode != 2) return BADINPUTDATA;
  Status s = kOk;
  if (mode == 1) {
    if (EnvGet(kEnvSystem, kItemDefaultFolder).length == 0) {
      string run = RunPath();
      s = EnvSet(kEnvSystem, kItemDefaultFolder, StrMake(run.data(), uint16_t(run.size())));
    }
  } else {
    uint16_t m = StrMark();
    string v = Slashes(StrView(CmdOption(kOptDPath)));
    StrRelease(m);
    // From "C:\work\x" this gives "C:\work\APPS".
    if (v.empty()) v = Resolve(FsCurrentFolder(), "..\\APPS");
    if (v.size() > kStrMax) return STRINGTOOLONG;
    s = EnvSet(kEnvSystem, kItemDefaultFolder, StrMake(v.data(), uint16_t(v.size())));
  }
  // Has to follow the default folder's setting, because the help folder is derived from it. A help
  // folder that is already set is kept, and a failed EnvSet above skips this step.
  if (s == kOk && EnvGet(kEnvSystem, kItemHelpFolder).length == 0) {
    string help = Resolve(FirstFolder(EnvGet(kEnvSystem, kItemDefaultFolder)), "Help");
    if (help.size() > kStrMax) return STRINGTOOLONG;
    s = EnvSet(kEnvSystem, kItemHelpFolder, StrMake(help.data(), uint16_t(help.size())));
  }
  return s;
}

DynString StatusLineText(DynString caller_text) {
  if (StrIsError(caller_text)) return caller_text;
  uint16_t m = StrMark();
  string text(StrView(caller_text));
  if (text.empty()) text = Item(kItemAppDescription);
  DynString date = DateNowText(1);
  // StrKeep is used here instead of StrRelease because the error string itself must outlive the
  // mark.
  if (StrIsError(date)) return StrKeep(m, date);
  string today(StrView(date));
  string db(StrView(StrUnquote(ListField(EnvGet(kEnvSystem, kItemDatabase), ',', 2))));
  // text, today and db are local copies by now, so the area can be released before the line is
  // built.
  StrRelease(m);
  string cwd = FsCurrentFolder();
  // The last part of the current folder: "C:\work\shop" gives "shop". Without a "\" the whole text
  // is used.
  string folder = cwd.substr(cwd.rfind('\\') == npos ? 0 : cwd.rfind('\\') + 1);
  string line =
      " " + text + "  |  " + today + "  |  " + db + " " + folder + " |  " + kMakerAddress + "  ";
  return Make(line);
}

DynString AppPrefix() { return Make(Prefix()); }

}  // namespace tl
