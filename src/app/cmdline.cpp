// Command-line normalisation (item 0.1) and option lookup.
#include "app/cmdline.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/errors.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/text.h"
#include "lang/env.h"
#include "platform/fs.h"

namespace tl {

namespace {

// Options are numbered by position from 1. ORDER OPTION: kOpt* in cmdline.h.
const char kOptionTable[] =
    "?;HELP,APNAME,APSTART,DPATH,SCRWID,SCRHIG,INPUT,OUTPUT,FILE,INDEX,DEVICE,RUN,MODE,TRACE,"
    "CONFIG,HOST,DATABASE,USER,PASSW,LANG";

// How much of a refused line goes into the error context.
constexpr size_t kContextBytes = 64;

Status TooLong(const char* start, size_t length) {
  std::string context(start, std::min(length, kContextBytes));
  context += "...";
  ErrorRecord(1, ModStructFuncs, BADCOMMANDLINE, BADCOMMANDLINE);
  return ErrorContext(BADCOMMANDLINE, StrMake(context.data(), uint16_t(context.size())), true);
}

// An argument as it goes into the joined line. The shell has removed the
// quotes around a value, so a value that holds a character that ends an
// option's value (blank, ":", "/", "&") is quoted again: "/DPATH=/srv/APPS"
// would otherwise read as an empty DPATH. A word that is not an option is
// quoted whole when it holds a blank.
std::string QuotedArgument(const std::string& arg) {
  auto needs = [](const std::string& v) { return v.find_first_of(" :/&") != std::string::npos; };
  auto quote = [](const std::string& v) {
    const char q = v.find('"') == std::string::npos ? '"' : '\'';
    return q + v + q;
  };
  size_t name = arg.find_first_not_of("/-");
  if (name != 0 && name != std::string::npos) {
    size_t sep = arg.find_first_of("=:", name);
    if (sep != std::string::npos && sep > name) {
      std::string value = arg.substr(sep + 1);
      bool quoted = !value.empty() && (value[0] == '"' || value[0] == '\'');
      if (!quoted && needs(value)) return arg.substr(0, sep + 1) + quote(value);
      return arg;
    }
  }
  bool quoted = !arg.empty() && (arg[0] == '"' || arg[0] == '\'');
  return !quoted && arg.find(' ') != std::string::npos ? quote(arg) : arg;
}

}  // namespace

DynString CmdOptionTable() { return StrMake(kOptionTable, sizeof kOptionTable - 1); }

DynString NormaliseCommandLine(DynString line) {
  if (StrIsError(line)) return line;
  uint16_t m = StrMark();
  DynString s = StrSqueeze(StrTrim(line, 3), ' ', false);
  s = StrReplace(s, StrMake(" --", 3), StrMake(" /", 2), false);
  s = StrReplace(s, StrMake(" -", 2), StrMake(" /", 2), false);
  return StrKeep(m, s);
}

Status StoreCommandLine(DynString line) {
  if (Status c = StrCheck(line)) return c;
  if (line.length > kCmdLineMax) return TooLong(line.data, line.length);
  uint16_t m = StrMark();
  DynString norm = NormaliseCommandLine(line);
  Status s = StrCheck(norm);
  if (s == kOk) s = EnvSet(kEnvSystem, kItemCommandLine, norm);
  StrRelease(m);
  return s;
}

DynString CmdLineFromArgs(int argc, const char* const* argv) {
  std::string line = FsProgramPath();
  if (line.empty() && argc > 0 && argv && argv[0]) line = FsFromHost(argv[0]);
  if (line.find(' ') != std::string::npos) line = '"' + line + '"';
  int last = argc - 1;
  while (last > 0 && argv && !argv[last]) --last;
  std::string args;
  for (int i = 1; i < argc && argv; ++i) {
    if (!argv[i]) continue;
    std::string arg(argv[i], std::min(std::strlen(argv[i]), size_t(kCmdLineMax) + 1));
    // A last character of code 13 or less (a CR left by a script) is dropped.
    if (i == last && !arg.empty() && uint8_t(arg.back()) <= 13) arg.pop_back();
    if (arg.empty() && i == last) break;
    if (!args.empty()) args += ' ';
    args += QuotedArgument(arg);
    if (line.size() + 1 + args.size() > kCmdLineMax) break;
  }
  if (!args.empty()) line += ' ' + args;
  if (line.size() > kCmdLineMax) {
    TooLong(line.data(), line.size());
    return StrError(BADCOMMANDLINE);
  }
  DynString out = StrAlloc(uint16_t(line.size()));
  if (!StrIsError(out) && !line.empty()) std::memcpy(out.data, line.data(), line.size());
  return out;
}

DynString CmdOptionByName(DynString name) {
  if (StrIsError(name)) return name;
  if (name.length == 0) return StrMake("", 0);
  uint16_t m = StrMark();
  DynString line = EnvGet(kEnvSystem, kItemCommandLine);
  DynString v = KeyValueClean(line, name);
  if (!StrIsError(v) && v.length == 0) {
    // /APNAME= and /apname= are both found when asked for "APNAME".
    DynString other = StrCase(name, uint8_t(name.data[0]) <= 96 ? 0 : 1);
    v = KeyValueClean(line, other);
  }
  return StrKeep(m, v);
}

DynString CmdOption(uint16_t k) {
  DynString name = ListField(CmdOptionTable(), ',', k);
  if (name.length == 0) return StrMake("", 0);
  return CmdOptionByName(name);
}

uint16_t CmdOptionIn(uint16_t k, DynString list) {
  uint16_t m = StrMark();
  DynString v = CmdOption(k);
  uint16_t pos = (StrIsError(v) || v.length == 0) ? 0 : ListFind(list, v, ',');
  StrRelease(m);
  return pos;
}

int16_t CmdTraceFlags() {
  uint16_t m = StrMark();
  int16_t v = StrToInt(CmdOption(kOptTrace));  // a yes-word reads as 1
  StrRelease(m);
  return int16_t(v | 1);
}

}  // namespace tl
