// Loading and saving settings files, and the language variables file.
//
// Invariants:
//   1. A settings file is executed whole or not at all: a file that cannot be
//      read completely (too long, read error) runs no statement.
//   2. SettingsSave builds the complete new text before touching the disk and
//      puts it in place with one rename, so the old file is never lost.
#include "app/settings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/errors.h"
#include "app/messages.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/num.h"
#include "core/text.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {

namespace {

using std::string;
using std::string_view;

DynString View(const string& s) {
  return StrMake(s.data(), uint16_t(s.size() > kStrMax ? kStrMax : s.size()));
}

Status Fail(Status code, string_view context) {
  ErrorRecord(1, ModStreams, code, code);
  return ErrorContext(
      code, StrMake(context.data(), uint16_t(context.size() > kStrMax ? kStrMax : context.size())),
      true);
}

// Reads a whole file of at most 65,535 bytes. 0 (text filled, empty for a
// missing or unreadable file, *missing set then); 146 when it is longer.
Status ReadWhole(const string& path, string* text, bool* missing) {
  text->clear();
  *missing = false;
  FILE* f = FsOpen(path, "rb");
  if (!f) {
    *missing = true;
    return kOk;
  }
  char buf[4096];
  size_t n;
  Status s = kOk;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text->append(buf, n);
    if (text->size() > kStrMax) {
      s = STRINGTOOLONG;
      break;
    }
  }
  if (s == kOk && std::ferror(f)) {
    // Half a settings file is worse than none: run nothing.
    text->clear();
    *missing = true;
  }
  std::fclose(f);
  return s;
}

// Line ends as statement separators: CR LF pairs, then lone LFs (a lone CR
// stays, as the stream layer's text reading leaves it).
string Statements(const string& raw) {
  string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      out += ';';
      ++i;
    } else if (raw[i] == '\n') {
      out += ';';
    } else {
      out += raw[i];
    }
  }
  return out;
}

Status LoadExpanded(const string& expanded, bool must_exist) {
  uint16_t m = StrMark();
  string folders(StrView(EnvGet(kEnvSystem, kItemDefaultFolder)));
  DynString found = FindInFolders(View(folders), View(expanded));
  string path(StrView(found));
  StrRelease(m);

  string raw;
  bool missing = true;
  if (!path.empty()) {
    if (Status s = ReadWhole(path, &raw, &missing)) return Fail(s, path);
  }
  if (missing || raw.empty()) return must_exist ? Fail(FileNotFound, expanded) : kOk;

  string text = Statements(raw);
  DynString code = StrAlloc(uint16_t(text.size()));
  if (StrIsError(code)) return Fail(code.length, path);
  std::memcpy(code.data, text.data(), text.size());
  Status s = EvaluateStatement(code);
  StrRelease(m);
  if (s >= kFirstError) {
    // The evaluator left the failing statement as context; say where it is.
    string where = "File: " + path;
    ErrorContext(s, View(where), true);
    return s;
  }
  return kOk;
}

}  // namespace

string SettingsLiteral(string_view v) {
  if (v.empty()) return "''";
  string out;
  size_t i = 0;
  while (i < v.size()) {
    if (!out.empty()) out += '+';
    if (v.compare(i, 2, "\r\n") == 0) {
      out += ".lf$";
      i += 2;
      continue;
    }
    if (v[i] == '\r' || v[i] == '\n') {
      out += "FN$CHRS(" + std::to_string(int(uint8_t(v[i]))) + ")";
      ++i;
      continue;
    }
    bool single = false, dbl = false;
    size_t j = i;
    for (; j < v.size() && v[j] != '\r' && v[j] != '\n'; ++j) {
      const bool s = single || v[j] == '\'', d = dbl || v[j] == '"';
      if (s && d) break;
      single = s;
      dbl = d;
    }
    const char q = single ? '"' : '\'';
    out += q;
    out.append(v.substr(i, j - i));
    out += q;
    i = j;
  }
  return out;
}

namespace {

// "NAME" of a statement or entry: the text before its first "=" outside
// quotes, without blanks and tabs around.
string NameOf(DynString statement) {
  return string(StrView(StrTrim(ListField(statement, '=', 1), 3)));
}

}  // namespace

Status SettingsLoad(DynString name, bool must_exist) {
  if (Status c = StrCheck(name)) return c;
  uint16_t m = StrMark();
  DynString expanded = ExpandName(name);
  if (StrIsError(expanded)) {
    StrRelease(m);
    return Fail(expanded.length, StrView(name));
  }
  string exp(StrView(expanded));
  StrRelease(m);
  return LoadExpanded(exp, must_exist);
}

DynString SettingsAssignment(DynString name, DynString variable) {
  if (StrIsError(name)) return name;
  if (StrIsError(variable)) return variable;
  uint16_t m = StrMark();
  Status s = VarGet(variable);
  if (s != kOk) {
    StrRelease(m);
    return StrError(s);
  }
  string text(StrView(name));
  text += '=';
  if (VarKind(variable) == VarKindCode::String) {
    text += SettingsLiteral(StrView(StrNewest()));
  } else {
    int64_t v = NumNewest();
    text.append(StrView(NumToText(v, NumPrecision())));
  }
  StrRelease(m);
  if (text.size() > kStrMax) return StrError(STRINGTOOLONG);
  DynString out = StrAlloc(uint16_t(text.size()));
  if (!StrIsError(out)) std::memcpy(out.data, text.data(), text.size());
  return out;
}

Status SettingsSave(DynString name, DynString entries) {
  if (Status c = StrCheck(name)) return c;
  if (Status c = StrCheck(entries)) return c;
  uint16_t m = StrMark();
  DynString expanded = ExpandName(name);
  if (StrIsError(expanded)) {
    StrRelease(m);
    return Fail(expanded.length, StrView(name));
  }
  const string path(StrView(expanded));
  StrRelease(m);

  std::unordered_set<string> names;
  std::vector<string> lines;

  // The listed variables, with their current values.
  const uint16_t count = ListCount(entries, ',');
  for (uint16_t i = 1; i <= count; ++i) {
    DynString entry = StrTrim(ListField(entries, ',', i), 3);
    string n = NameOf(entry);
    if (n.empty() || names.count(n)) continue;
    DynString var = ListCount(entry, '=') > 1 ? StrTrim(ListField(entry, '=', 2), 3) : View(n);
    DynString a = SettingsAssignment(View(n), var);
    if (StrIsError(a)) {
      StrRelease(m);
      return a.length;
    }
    lines.emplace_back(StrView(a));
    names.insert(n);
    StrRelease(m);
  }
  return SettingsRewrite(path, lines, true);
}

Status SettingsRewrite(const string& path, const std::vector<string>& statements,
                       bool one_per_line) {
  std::unordered_set<string> names;
  std::vector<string> lines;
  for (const string& st : statements) {
    string n = NameOf(View(st));
    if (n.empty() || names.count(n)) continue;
    names.insert(n);
    lines.push_back(st);
  }

  // Then the file's other statements, as they were.
  string raw;
  bool missing = false;
  if (Status s = ReadWhole(path, &raw, &missing)) return Fail(s, path);
  const string old = Statements(raw);
  const DynString old_view = View(old);
  const uint16_t old_count = ListCount(old_view, ';');
  for (uint16_t i = 1; i <= old_count; ++i) {
    DynString st = ListField(old_view, ';', i);
    if (StrTrim(st, 3).length == 0) continue;
    string n = NameOf(st);
    if (names.count(n)) continue;
    names.insert(n);
    lines.emplace_back(StrView(st));
  }

  // Written beside the old file and renamed over it in one step.
  const string temp = path + ".new";
  FILE* f = FsOpen(temp, "wb");
  bool ok = f != nullptr;
  for (size_t i = 0; ok && i < lines.size(); ++i) {
    if (!one_per_line && i > 0) ok = std::fputc(';', f) != EOF;
    ok = ok && std::fwrite(lines[i].data(), 1, lines[i].size(), f) == lines[i].size();
    if (one_per_line) ok = ok && std::fwrite("\r\n", 1, 2, f) == 2;
  }
  if (f && std::fclose(f) != 0) ok = false;
  if (ok && lines.empty()) {
    // Nothing to keep: no file at all rather than an empty one.
    FsRemove(temp);
    FsRemove(path);
    return kOk;
  }
  if (!ok || FsReplace(temp, path) != 0) {
    FsRemove(temp);
    return Fail(DISKWRITERROR, path);
  }
  return LoadExpanded(path, true);
}

Status LangVarsLoad() {
  uint16_t m = StrMark();
  string file(StrView(AppPrefix()));
  file += "LANGVARS.DAT";
  string folders(StrView(EnvGet(kEnvSystem, kItemDefaultFolder)));
  string path(StrView(FindInFolders(View(folders), View(file))));
  StrRelease(m);
  if (path.empty()) return kOk;

  string raw;
  bool missing = false;
  if (ReadWhole(path, &raw, &missing) != kOk || missing) return kOk;

  Status result = kOk;
  size_t pos = 0;
  while (pos < raw.size()) {
    // One line, ended by CR LF, CR or LF.
    size_t end = raw.find_first_of("\r\n", pos);
    if (end == string::npos) end = raw.size();
    const string_view line(raw.data() + pos, end - pos);
    pos = end + (raw.compare(end, 2, "\r\n") == 0 ? 2 : 1);

    const size_t eq = line.find('=');
    DynString var =
        StrTrim(StrMake(line.data(), uint16_t(eq == string_view::npos ? line.size() : eq)), 3);
    if (var.length == 0) continue;
    string_view code = line.substr(eq == string_view::npos ? line.size() : eq + 1);
    result = VarSet(var, MsgText(StrTrim(StrMake(code.data(), uint16_t(code.size())), 3)));
    StrRelease(m);
  }
  return result;
}

}  // namespace tl
