// Built-in functions on files and procedures: FN#FLEN (disk files), EXEC$,
// READ$ and WRITE on paths (WRITE -2 is the settings-file update), the names
// MACRO$ looks up, and the installation of this layer's functions.
//
// Invariants:
//   1. No function here starts an operating-system process: EXEC$ runs
//      procedure files (statements of the expression language) itself and
//      hands every other name to the command provider of hook 1.
//   2. A file that is rewritten as a whole (WRITE -2 and -3) is written
//      beside the old one and put in its place with one rename, so a failure
//      leaves the old file whole.
#include "app/builtins_app.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/paths.h"
#include "app/settings.h"
#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/builtins.h"
#include "lang/env.h"
#include "platform/fs.h"

namespace tl {

namespace {

using std::string;
using std::string_view;

const DynString kEmpty = {const_cast<char*>(""), 0};

DynString View(const string& s) {
  return StrMake(s.data(), uint16_t(s.size() > kStrMax ? kStrMax : s.size()));
}

// The path argument with its folder variables expanded; false (status in
// *s) when it is not a text or cannot be expanded.
bool PathArgument(const ExprCall& call, string* path, Status* s) {
  DynString text;
  *s = BuiltinArgText(call, 0, kEmpty, &text);
  if (*s) return false;
  const uint16_t mark = StrMark();
  const DynString expanded = ExpandName(text);
  if (StrIsError(expanded)) {
    *s = expanded.length;
    StrRelease(mark);
    return false;
  }
  path->assign(StrView(expanded));
  StrRelease(mark);
  return true;
}

// A stream handle where this layer only knows paths.
Status NoStreams(const ExprCall& call) { return ExprFail(FEATUREREMOVED, call.name); }

// Puts text in place of the file: written beside it, then renamed over it.
Status ReplaceFile(const string& path, string_view text) {
  const string temp = path + ".new";
  std::FILE* f = FsOpen(temp, "wb");
  if (!f) return DISKOPENERROR;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0) ok = false;
  if (!ok || FsReplace(temp, path) != 0) {
    FsRemove(temp);
    return DISKWRITERROR;
  }
  return 0;
}

// Writes text at position (-1: at the end), creating the file when missing.
Status WriteAt(const string& path, int64_t position, string_view text) {
  std::FILE* f = FsOpen(path, position < 0 ? "ab" : "rb+");
  if (!f && position >= 0) f = FsOpen(path, "wb+");
  if (!f) return DISKOPENERROR;
  bool ok = position < 0 || std::fseek(f, long(position), SEEK_SET) == 0;
  ok = ok && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0) ok = false;
  return ok ? 0 : DISKWRITERROR;
}

// Splits text at sep outside quotes and parentheses.
std::vector<string_view> Split(string_view text, char sep) {
  std::vector<string_view> parts;
  size_t start = 0;
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : sep;
    if (quote) {
      if (c == quote && i < text.size()) quote = 0;
      if (i < text.size()) continue;
    } else if (c == '\'' || c == '"') {
      quote = c;
      continue;
    } else if (c == '(') {
      ++depth;
      continue;
    } else if (c == ')') {
      --depth;
      continue;
    }
    if ((c == sep && depth <= 0) || i == text.size()) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The NAME of a statement: the text before its first "=", without blanks.
string NameOf(string_view statement) {
  const size_t eq = statement.find('=');
  string_view n = statement.substr(0, eq);
  while (!n.empty() && (n.front() == ' ' || n.front() == '\t')) n.remove_prefix(1);
  while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.remove_suffix(1);
  return string(n);
}

// WRITE -2: the NAME=expression pairs of text evaluated and written first,
// then the file's other statements; then the file is run.
Status SettingsUpdate(const string& path, DynString text) {
  std::vector<string> names, lines;
  auto seen = [&](const string& n) {
    for (const string& k : names)
      if (k == n) return true;
    return false;
  };
  for (string_view entry : Split(StrView(text), ',')) {
    const string name = NameOf(entry);
    const size_t eq = entry.find('=');
    if (name.empty() || seen(name)) continue;
    const string_view expr = eq == string_view::npos ? string_view() : entry.substr(eq + 1);
    const uint16_t mark = StrMark();
    ExprValue v;
    const Status s = EvaluateValue(StrMake(expr.data(), uint16_t(expr.size())), &v);
    if (s >= kFirstError) {
      StrRelease(mark);
      return s;
    }
    string value(StrView(BuiltinValueText(v)));
    StrRelease(mark);
    if (name.find('$') != string::npos) {
      value = SettingsLiteral(value);
    } else if (value.empty()) {
      value.push_back('0');  // an empty value of a number name
    }
    names.push_back(name);
    lines.push_back(name + "=" + value);
  }
  return SettingsRewrite(path, lines, false);  // entries joined by ";"
}

// MACRO$ flag 4: the folder and application names of the placeholders, then
// the process environment.
bool MacroNames(DynString name, DynString* value) {
  static const char kNames[] =
      "APPPATH_RUNPATH,APPPATH_DEFAULT,APPPATH_DATA,APPPATH_DOCS,APPPATH_HELP,APPPATH_BACKUP,"
      "APPPATH_BACKREL,COMMANDLINE,APNAME,APDESCRIP,LANGMODULE,DOCPATH,DATAPATH,HELPPATH,"
      "DATABASE_HOST,DATABASE_DBNAME,DATABASE_USER,DATABASE_PASSW,ALLUSERSPROFILE,APPDATA,"
      "CommonProgramFiles,HOMEDRIVE,HOMEPATH,ProgramFiles,SYSTEMDRIVE,SystemRoot,TEMP,USERPROFILE";
  if (name.length == 0) return false;
  if (ListFind(StrFromZ(kNames), name, ',')) {
    const DynString placeholder = StrConcat(StrConcat(StrFromZ("%"), name), StrFromZ("%"));
    *value = ExpandName(placeholder);
    return !StrIsError(*value);
  }
  string v;
  if (!FsGetEnv(StrView(name), &v)) return false;
  *value = StrCopy(View(v));
  return !StrIsError(*value);
}

}  // namespace

Status BuiltinFileLength(const ExprCall& call, ExprValue* result) {
  if (call.values[0].type == kExprNumber) return TypeMismatch;
  string path;
  Status s;
  if (!PathArgument(call, &path, &s)) return s;
  const int64_t size = FsFileSize(path);
  return BuiltinWhole(result, size < 0 ? 0 : size);
}

Status BuiltinRead(const ExprCall& call, ExprValue* result) {
  if (call.values[0].type == kExprNumber) return NoStreams(call);
  string path;
  Status s;
  if (!PathArgument(call, &path, &s)) return s;
  int64_t position, length;
  if (Status c = BuiltinArgWhole(call, 1, 0, &position)) return c;
  if (Status c = BuiltinArgWhole(call, 2, -1, &length)) return c;
  std::FILE* f = position >= 0 ? FsOpen(path, "rb") : nullptr;
  if (!f) return BuiltinText(result, kEmpty);
  DynString text = kEmpty;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (length < 0) length = size - position;
  if (size >= 0 && position <= size && length > 0 && length <= kStrMax &&
      std::fseek(f, long(position), SEEK_SET) == 0) {
    text = StrAlloc(uint16_t(length));
    if (!StrIsError(text)) text.length = uint16_t(std::fread(text.data, 1, text.length, f));
  }
  std::fclose(f);
  return BuiltinText(result, StrIsError(text) ? kEmpty : text);
}

Status BuiltinWrite(const ExprCall& call, ExprValue* result) {
  if (call.values[0].type == kExprNumber) return NoStreams(call);
  string path;
  Status s;
  if (!PathArgument(call, &path, &s)) return s;
  int64_t position;
  DynString text;
  if (Status c = BuiltinArgWhole(call, 1, 0, &position)) return c;
  if (Status c = BuiltinArgText(call, 2, kEmpty, &text)) return c;
  if (position == -2) {
    s = SettingsUpdate(path, text);
  } else if (position == -3) {
    s = ReplaceFile(path, StrView(text));
  } else if (position >= -1 && position <= 0x7FFFFFFF) {
    s = WriteAt(path, position, StrView(text));
  } else {
    s = BADINPUTDATA;
  }
  return BuiltinWhole(result, s);
}

Status BuiltinExec(const ExprCall& call, ExprValue* result) {
  DynString name, parameter;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &name)) return s;
  if (Status s = BuiltinArgText(call, 1, kEmpty, &parameter)) return s;
  if (PathPart(name, kPathExt).length && parameter.length == 0) {
    // A procedure file: statements of the expression language, run here.
    const DynString expanded = ExpandName(name);
    if (StrIsError(expanded)) return expanded.length;
    const DynString found = FindInFolders(EnvGet(kEnvSecSystem, kEnvItemDocPath), expanded);
    if (StrIsError(found)) return found.length;
    if (found.length == 0) return ExprFail(FileNotFound, expanded);
    const Status s = SettingsLoad(found, false);
    return s >= kFirstError ? s : BuiltinText(result, kEmpty);
  }
  auto* hook = HookGetAs<ExprCommandHook>(kHookCommand);
  if (!hook) return ExprFail(FEATUREREMOVED, StrFromZ("EXEC$()"));
  const Status s = hook(name, parameter, kCommandOutput);
  if (s >= UserCanceled) return s;
  return BuiltinText(result, EnvPopValue(kEnvSecOutput));
}

void BuiltinsAppInit() {
  // A slot a higher layer filled already (the data layer's READ$, WRITE and
  // FN#FLEN, which hand paths back to the functions here) is kept, so the
  // order of the layers' start-up does not matter.
  struct Entry {
    uint16_t number;
    ExprBuiltinFn fn;
  };
  static constexpr Entry kEntries[] = {
      {2, BuiltinFileLength},   // FN#FLEN
      {5, BuiltinValueNumber},  // FN#VALN
      {14, BuiltinDate},        // FN$DATE
      {16, BuiltinMask},        // FN$MASK
      {23, BuiltinExec},        // EXEC$
      {24, BuiltinRead},        // READ$
      {25, BuiltinWrite},       // WRITE
      {30, BuiltinTime},        // TIME$
  };
  for (const Entry& e : kEntries)
    if (!kExprBuiltins[e.number - 1].fn) ExprBuiltinSet(e.number, e.fn, nullptr);
  MacroSetNameLookup(&MacroNames);
}

}  // namespace tl
