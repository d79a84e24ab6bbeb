// Fuzz target: the index loader, navigation over whatever it accepts, and the
// checker, on arbitrary index files. The first input byte chooses the number
// of records of the data file (0..31, every fourth one deleted when bit 0x20
// is set); the rest is the index file. An open must either succeed with
// every entry naming a record, or fail with 130 and leave nothing open.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/stream.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

std::string g_dir;

bool Init() {
  char tmpl[] = "/tmp/tl_fuzz_index_XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  std::atexit([] { std::system(("rm -rf '" + g_dir + "'").c_str()); });
  FILE* d = std::fopen((g_dir + "/TLDICC.DAT").c_str(), "wb");
  if (!d) return false;
  std::fputs(
      "01*    *01t\r\n01       002 ACODE\r\n01       006 ANAME\r\n"
      "31<0001002>\r\n31<0003006>\r\n",
      d);
  std::fclose(d);
  tl::MemSetSizes(512, 0xFFFF);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) return false;
  tl::DataInstall();
  // The dictionary names the folder; the current folder stays (libFuzzer
  // reads its corpus by relative paths).
  std::string root = tl::FsFromHost(g_dir);
  tl::DynString r = tl::StrMake(root.data(), uint16_t(root.size()));
  return tl::DictionaryLoad(r, tl::StrFromZ("TL"), r) == 0;
}

void Write(const char* name, const void* data, size_t size) {
  FILE* f = std::fopen((g_dir + "/" + name).c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Init();
  if (!ready) abort();
  if (size == 0) return 0;
  const uint32_t records = data[0] % 32;
  std::string fd;
  for (uint32_t i = 0; i < records; ++i) {
    char rec[9];
    std::snprintf(rec, sizeof rec, "%c%cr%-5u", 'A' + int(i * 7 % 26), 'A' + int(i % 26),
                  unsigned(i));
    if ((data[0] & 0x20) && i % 4 == 0) rec[0] = '\x1b';
    fd.append(rec, 8);
  }
  Write("t.FD", fd.data(), fd.size());
  Write("t.DIR", data + 1, size - 1);

  const uint16_t mark = tl::StrMark();
  tl::Status s = tl::DataFileOpen(1, tl::kModeReadOnly | tl::kModeCurrent);
  if (s < tl::kFirstError) {
    const uint32_t n = tl::DataFileCount(1);
    for (uint16_t key = 1; key <= 2; ++key) {
      tl::DataFileSetKey(1, key);
      uint32_t walked = 0;
      for (tl::Status m = tl::DataFileMove(1, tl::kMoveFirst); m == 0;
           m = tl::DataFileMove(1, tl::kMoveNext)) {
        if (tl::DataFileCurrentRecord(1) >= records) abort();
        if (++walked > n) abort();
      }
      if (walked != n) abort();
      tl::DataFileFind(1, key, tl::StrFromZ("Mr"), tl::kFindSoft);
      tl::DataFileMove(1, tl::kMovePrevious | tl::kMoveSoft);
    }
    tl::DataFileClose(1);
  } else if (s != tl::DiskIO || tl::DataFileMode(1) != 0 || tl::StreamOpenCount() != 0) {
    abort();
  }
  tl::CheckResult res;
  tl::DataFileCheck(1, nullptr, nullptr, &res);
  if (tl::StreamOpenCount() != 0) abort();
  tl::StrRelease(mark);
  return 0;
}
