// tlx add, load, dump, find and check: records of the data files from the
// command line. FILE is a file number or name of the dictionary (the one the
// start-up loads, else the one in the current folder). Additions open the
// file exclusively, so they are refused while another process holds it that
// way; with --shared they write as a second terminal does, beside other
// writers (each addition then reaches the index on disk before the next).
// Reading commands open it read-only. Success is printed only once the
// records and their index are on disk (after the close). Exit status: 0
// done, 1 the operation failed (or check found problems), 2 wrong arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/messages.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "platform/fs.h"
#include "tlx.h"

namespace {

tl::DynString S(const std::string& s) {
  return tl::StrMake(s.data(), uint16_t(s.size() > 65535 ? 65535 : s.size()));
}

void PrintError(const char* cmd, tl::Status code) {
  uint16_t m = tl::StrMark();
  std::string_view t = tl::StrView(tl::ErrorText(code));
  std::fprintf(stderr, "tlx %s: %.*s\n", cmd, int(t.size()), t.data());
  tl::StrRelease(m);
}

// "0", or the status with its text of message 0023 ("1 Key not Found").
std::string StatusLine(tl::Status s) {
  std::string line = std::to_string(s);
  if (s >= 1 && s <= 9) {
    uint16_t m = tl::StrMark();
    std::string_view t = tl::StrView(tl::ListField(tl::MsgText("0023"), ',', s));
    if (!t.empty()) line.append(" ").append(t);
    tl::StrRelease(m);
  }
  return line;
}

void PrintImage(uint16_t file) {
  std::string_view rec = tl::StrView(tl::RecordImage(file, tl::kImageWork));
  std::fwrite(rec.data(), 1, rec.size(), stdout);
  std::fputc('\n', stdout);
}

// The runtime started with a dictionary and FILE resolved; 0, or the exit
// status (the runtime is stopped again then).
int Begin(const char* cmd, const tlx::Globals& g, const std::string& file_arg, uint16_t* file) {
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  if (tl::FileCount() == 0) {
    uint16_t m = tl::StrMark();
    std::string folder = tl::FsCurrentFolder();
    tl::ErrorClear();
    tl::Status s = tl::DictionaryLoad(S(folder), tl::AppPrefix(), S(folder));
    tl::StrRelease(m);
    if (s != 0) {
      PrintError(cmd, s);
      tlx::StopRuntime();
      return 2;
    }
  }
  uint16_t m = tl::StrMark();
  uint16_t f = tl::FileByReference(S(file_arg));
  tl::StrRelease(m);
  if (f == 0 || f > tl::FileCount()) {
    std::fprintf(stderr, "tlx %s: no data file '%s' in the dictionary\n", cmd, file_arg.c_str());
    tlx::StopRuntime();
    return 2;
  }
  *file = f;
  return 0;
}

// Closes every file and stops the runtime; result, or 1 when a close failed.
int End(const char* cmd, int result) {
  if (tl::Status s = tl::DataFileCloseAll()) {
    PrintError(cmd, s);
    if (result == 0) result = 1;
  }
  tlx::StopRuntime();
  return result;
}

// Opens the file; false (error printed) on failure.
bool Open(const char* cmd, uint16_t file, uint8_t mode) {
  tl::Status s = tl::DataFileOpen(file, mode);
  if (s < tl::kFirstError) return true;
  PrintError(cmd, s == tl::kNothing ? tl::Status(tl::ErrorRecorded() & 0xFFFF) : s);
  return false;
}

// Options after the positional arguments: --key K and --soft.
struct Options {
  std::vector<std::string> positional;
  uint16_t key = 0;
  bool soft = false;
  bool ok = true;
};
Options Parse(const std::vector<std::string>& args, bool key_allowed, bool soft_allowed) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    if (key_allowed && args[i] == "--key" && i + 1 < args.size()) {
      int k = std::atoi(args[++i].c_str());
      if (k <= 0 || k > 65534) o.ok = false;
      o.key = uint16_t(k);
    } else if (soft_allowed && args[i] == "--soft") {
      o.soft = true;
    } else if (args[i].rfind("--", 0) == 0) {
      o.ok = false;
    } else {
      o.positional.push_back(args[i]);
    }
  }
  return o;
}

// The open mode of an addition: exclusive, or sharing with --shared.
uint8_t WriteMode(bool shared) {
  return shared ? tl::kModeCurrent : tl::kModeExclusive | tl::kModeCurrent;
}

// Closes the file the additions went to: 0, or (error printed) 1. Only after
// it are the additions on disk with their index.
int CloseWritten(const char* cmd, uint16_t file) {
  tl::Status s = tl::DataFileClose(file);
  if (s == 0) return 0;
  PrintError(cmd, s);
  return 1;
}

int Add(const tlx::Globals& g, const std::vector<std::string>& all) {
  std::vector<std::string> args;
  bool shared = false;
  for (const std::string& a : all) {
    if (a == "--shared")
      shared = true;
    else
      args.push_back(a);
  }
  if (args.empty()) {
    std::fprintf(stderr, "usage: tlx add FILE FIELD=VALUE... [--shared]\n");
    return 2;
  }
  uint16_t file;
  if (int s = Begin("add", g, args[0], &file)) return s;
  // Every field is known before anything is opened.
  std::vector<std::pair<uint16_t, std::string>> sets;
  for (size_t i = 1; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    std::string name = args[i].substr(0, eq);
    uint16_t m = tl::StrMark();
    uint16_t field = tl::FieldByName(file, S(name));
    tl::StrRelease(m);
    if (field == 0xFFFF && !name.empty() && name.find_first_not_of("0123456789") == name.npos)
      field = uint16_t(std::atoi(name.c_str()));
    if (eq == std::string::npos || field == 0 || field > tl::DictFile(file).field_count) {
      std::fprintf(stderr, "tlx add: no field '%s' in file %s (write FIELD=VALUE)\n", name.c_str(),
                   args[0].c_str());
      return End("add", 2);
    }
    sets.emplace_back(field, args[i].substr(eq + 1));
  }
  if (!Open("add", file, WriteMode(shared))) return End("add", 1);
  tl::RecordClear(file);
  for (const auto& [field, value] : sets) {
    uint16_t m = tl::StrMark();
    tl::Status s = tl::FieldSet(file, field, S(value));
    tl::StrRelease(m);
    if (s != 0) {
      PrintError("add", s);
      return End("add", 1);
    }
  }
  tl::Status s = tl::DataFileAdd(file);
  if (s >= tl::kFirstError) {
    PrintError("add", s);
    return End("add", 1);
  }
  if (CloseWritten("add", file)) return End("add", 1);
  std::printf("%s\n", StatusLine(s).c_str());
  return End("add", 0);
}

int Load(const tlx::Globals& g, const std::vector<std::string>& all) {
  std::vector<std::string> args;
  bool shared = false;
  for (const std::string& a : all) {
    if (a == "--shared")
      shared = true;
    else
      args.push_back(a);
  }
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: tlx load FILE [--shared] <LINES\n");
    return 2;
  }
  uint16_t file;
  if (int s = Begin("load", g, args[0], &file)) return s;
  if (!Open("load", file, WriteMode(shared))) return End("load", 1);
  const uint16_t fields = tl::DictFile(file).field_count;
  // Progress on a terminal only: every 1,000 lines, on one line.
  const bool progress = ::isatty(2) != 0;
  unsigned added = 0, repeated = 0, number = 0;
  bool failed = false;
  std::string line;
  while (!failed && std::getline(std::cin, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> values;
    for (size_t at = 0;;) {
      size_t tab = line.find('\t', at);
      values.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (values.size() > fields) {
      std::fprintf(stderr, "tlx load: line %u has %zu values, the file has %u fields\n", number,
                   values.size(), unsigned(fields));
      failed = true;
      break;
    }
    uint16_t m = tl::StrMark();
    tl::RecordClear(file);
    tl::Status s = 0;
    for (size_t i = 0; i < values.size() && s == 0; ++i)
      s = tl::FieldSet(file, uint16_t(i + 1), S(values[i]));
    if (s == 0) s = tl::DataFileAdd(file);
    tl::StrRelease(m);
    if (s >= tl::kFirstError || (s != 0 && s != tl::kPosRepeated)) {
      std::fprintf(stderr, "tlx load: line %u:\n", number);
      PrintError("load", s);
      failed = true;
      break;
    }
    ++added;
    if (s == tl::kPosRepeated) ++repeated;
    if (progress && added % 1000 == 0) std::fprintf(stderr, "\r%u added", added);
  }
  if (progress && added >= 1000) std::fputc('\n', stderr);
  // The records are in once the close has put their index on disk.
  const bool closed = CloseWritten("load", file) == 0;
  if (closed && !failed) {
    std::printf("%u added, %u repeated key%s\n", added, repeated, repeated == 1 ? "" : "s");
    return End("load", 0);
  }
  if (closed) {
    std::fprintf(stderr,
                 "tlx load: stopped at line %u; the %u records of the lines before it are in\n",
                 number, added);
  } else if (shared) {
    // Each addition of a sharing writer reached the index on its own.
    std::fprintf(stderr, "tlx load: stopped; the %u records of the lines before line %u are in\n",
                 added, failed ? number : number + 1);
  } else {
    std::fprintf(stderr,
                 "tlx load: stopped; the index could not be written: the records of this load "
                 "are not sure to be in (the next writer lists what reached the data file; "
                 "tlx check %s shows the state)\n",
                 args[0].c_str());
  }
  return End("load", 1);
}

int Dump(const tlx::Globals& g, const std::vector<std::string>& args) {
  Options o = Parse(args, true, false);
  if (!o.ok || o.positional.size() != 1) {
    std::fprintf(stderr, "usage: tlx dump FILE [--key K]\n");
    return 2;
  }
  uint16_t file;
  if (int s = Begin("dump", g, o.positional[0], &file)) return s;
  if (!Open("dump", file, tl::kModeReadOnly | tl::kModeCurrent)) return End("dump", 1);
  if (o.key) {
    if (tl::Status s = tl::DataFileSetKey(file, o.key)) {
      PrintError("dump", s);
      return End("dump", 2);
    }
  }
  tl::Status s = tl::DataFileMove(file, tl::kMoveFirst);
  for (; s == 0; s = tl::DataFileMove(file, tl::kMoveNext)) PrintImage(file);
  if (s >= tl::kFirstError) {
    PrintError("dump", s);
    return End("dump", 1);
  }
  return End("dump", 0);
}

int Find(const tlx::Globals& g, const std::vector<std::string>& args) {
  Options o = Parse(args, true, true);
  if (!o.ok || o.positional.size() != 2) {
    std::fprintf(stderr, "usage: tlx find FILE VALUE [--key K] [--soft]\n");
    return 2;
  }
  uint16_t file;
  if (int s = Begin("find", g, o.positional[0], &file)) return s;
  if (!Open("find", file, tl::kModeReadOnly | tl::kModeCurrent)) return End("find", 1);
  tl::Status s = tl::DataFileFind(file, o.key ? o.key : tl::kCurrentKey, S(o.positional[1]),
                                  o.soft ? tl::kFindSoft : 0);
  if (s >= tl::kFirstError) {
    PrintError("find", s);
    return End("find", s == tl::DATAOUTBOUND ? 2 : 1);
  }
  std::printf("%s\n", StatusLine(s).c_str());
  if (s == tl::kPosFound || (s == tl::kPosNotFound && o.soft)) PrintImage(file);
  return End("find", 0);
}

int Check(const tlx::Globals& g, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: tlx check FILE\n");
    return 2;
  }
  uint16_t file;
  if (int s = Begin("check", g, args[0], &file)) return s;
  tl::CheckResult res;
  tl::Status s = tl::DataFileCheck(
      file, [](void*, const char* problem) { std::printf("%s\n", problem); }, nullptr, &res);
  if (s != 0) {
    PrintError("check", s);
    return End("check", 1);
  }
  if (res.problems > 200) std::printf("... %u problems in all\n", unsigned(res.problems));
  if (res.problems == 0) std::printf("ok %u\n", unsigned(res.live));
  return End("check", res.problems ? 1 : 0);
}

}  // namespace

TLX_COMMAND("add",
            "add FILE FIELD=VALUE... [--shared]   add a record (file opened exclusively, or "
            "beside other writers); its status",
            Add);
TLX_COMMAND("load",
            "load FILE [--shared]   add a record per line of input (tab-separated fields in "
            "order)",
            Load);
TLX_COMMAND("dump", "dump FILE [--key K]   every record in key order, one per line", Dump);
TLX_COMMAND("find", "find FILE VALUE [--key K] [--soft]   search a key: status, then the record",
            Find);
TLX_COMMAND("check", "check FILE   compare the index with the data file: ok, or each problem",
            Check);
