// tlx reorg: reorganises a data file (deleted records dropped, the index
// built again), showing its progress, then checks the result as tlx check
// does. FILE is a file number or name of the dictionary (the one the start-up
// loads, else the one in the current folder). --unlock first removes a lock
// file left by a process that no longer runs (a reorganisation or a window
// that was killed); the administrator vouches that nobody holds the file.
// Exit status: 0 done and sound, 1 the reorganisation failed or the check
// found problems, 2 wrong arguments.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/paths.h"
#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/lock.h"
#include "data/reorg.h"
#include "platform/fs.h"
#include "tlx.h"

namespace {

tl::DynString S(const std::string& s) {
  return tl::StrMake(s.data(), uint16_t(s.size() > 65535 ? 65535 : s.size()));
}

void PrintError(tl::Status code) {
  uint16_t m = tl::StrMark();
  std::string_view t = tl::StrView(tl::ErrorText(code));
  std::fprintf(stderr, "tlx reorg: %.*s\n", int(t.size()), t.data());
  tl::StrRelease(m);
}

// What the progress line needs between calls.
struct Progress {
  std::string name;
  bool terminal = false;
  int shown = -1;  // last percentage shown
  uint32_t records = 0;
};

void Show(Progress* p, uint32_t done, uint32_t records) {
  const int percent = records ? int(uint64_t(done) * 100 / records) : 100;
  if (percent == p->shown) return;
  // A terminal line is redrawn at every percent; plain output gets a line
  // every ten, so logs stay short.
  if (!p->terminal && p->shown >= 0 && percent / 10 == p->shown / 10 && percent != 100) return;
  p->shown = percent;
  std::printf("%sreorganising %s: %3d%% (%u of %u records)%s", p->terminal ? "\r" : "",
              p->name.c_str(), percent, unsigned(done), unsigned(records), p->terminal ? "" : "\n");
  std::fflush(stdout);
}

void OnRecord(void* context, tl::DynString, uint32_t record, uint32_t records) {
  auto* p = static_cast<Progress*>(context);
  p->records = records;
  Show(p, record + 1, records);
}

int Reorg(const tlx::Globals& g, const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  bool unlock = false, bad = false;
  for (const std::string& a : args) {
    if (a == "--unlock")
      unlock = true;
    else if (a.rfind("--", 0) == 0)
      bad = true;
    else
      positional.push_back(a);
  }
  if (bad || positional.size() != 1) {
    std::fprintf(stderr, "usage: tlx reorg FILE [--unlock]\n");
    return 2;
  }
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  auto end = [](int result) {
    if (tl::Status s = tl::DataFileCloseAll()) {
      PrintError(s);
      if (result == 0) result = 1;
    }
    tlx::StopRuntime();
    return result;
  };
  if (tl::FileCount() == 0) {
    uint16_t m = tl::StrMark();
    std::string folder = tl::FsCurrentFolder();
    tl::ErrorClear();
    tl::Status s = tl::DictionaryLoad(S(folder), tl::AppPrefix(), S(folder));
    tl::StrRelease(m);
    if (s != 0) {
      PrintError(s);
      return end(2);
    }
  }
  uint16_t m = tl::StrMark();
  const uint16_t file = tl::FileByReference(S(positional[0]));
  tl::StrRelease(m);
  if (file == 0 || file > tl::FileCount()) {
    std::fprintf(stderr, "tlx reorg: no data file '%s' in the dictionary\n", positional[0].c_str());
    return end(2);
  }
  Progress p;
  p.name = std::string(tl::StrView(tl::FileName(file)));
  p.terminal = ::isatty(STDOUT_FILENO) == 1;
  if (unlock && tl::FileLockExists(file)) {
    if (tl::Status s = tl::FileLockBreak(file)) {
      PrintError(s);
      return end(1);
    }
    std::printf("removed the lock file of %s\n", p.name.c_str());
  }
  tl::ErrorClear();
  const tl::Status s = tl::FileReorganise(file, &OnRecord, &p);
  if (p.records == 0 && s == 0) Show(&p, 0, 0);  // an empty file: one line all the same
  if (p.terminal && p.shown >= 0) std::printf("\n");
  if (s != 0) {
    PrintError(s);
    return end(1);
  }
  tl::CheckResult res;
  const tl::Status c = tl::DataFileCheck(
      file, [](void*, const char* problem) { std::printf("%s\n", problem); }, nullptr, &res);
  if (c != 0) {
    PrintError(c);
    return end(1);
  }
  if (res.problems > 200) std::printf("... %u problems in all\n", unsigned(res.problems));
  if (res.problems == 0) std::printf("ok %u\n", unsigned(res.live));
  return end(res.problems ? 1 : 0);
}

}  // namespace

TLX_COMMAND("reorg",
            "reorg FILE [--unlock]   compact a data file, rebuild its index, then check it", Reorg);
