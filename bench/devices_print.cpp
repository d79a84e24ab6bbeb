// A report of 1,000 sales records printed through a document template to a
// file: page length 40, a two-line page header, one band line of four pieces
// with running totals (33 records a page, so 3 pages per 100 records), a
// page footer with the carried total and a closing total. Items are the
// printed lines (line ends in the output), so items/s is lines per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/stream.h"
#include "devices/printdoc.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

constexpr int kRecords = 1000;
constexpr uint16_t kFile = 1;

const char kDictionary[] =
    "01*    *01sales\r\n"
    "01       006 ACODE\r\n"
    "01       020 ANAME\r\n"
    "01       004 NQTY\r\n"
    "01       010 2AMOUNT\r\n"
    "31<0001006>\r\n";

const char kTemplate[] =
    "01001SALES REPORT                          |Page|###\x17,,_DEVPAG\r\n"
    "02001CODE   NAME                  QTY      AMOUNT\x17\r\n"
    "04001\\\\\\\\\\\\|\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\|####|##,###.##\x19,,, "
    "/TOTALBASE%=1\r\n"
    "38001Carried                          |#####|###,###.##\x17\x17,_#(2),_#(3)\r\n"
    "39001Total                            |#####|###,###.##\x17,_#(2),_#(3)\r\n";

std::string g_dir;  // host form

bool StartRuntime() {
  char tmpl[] = "/tmp/tl_bench_print_XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  std::ofstream(g_dir + "/TLDICC.DAT", std::ios::binary) << kDictionary;
  std::ofstream(g_dir + "/REPORT.PDC", std::ios::binary) << kTemplate;
  tl::MemSetSizes(512, 0xFFFF);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) return false;
  tl::DataInstall();
  std::string root = tl::FsFromHost(g_dir);
  if (tl::FsChangeFolder(root) != 0) return false;
  tl::DynString r = tl::StrMake(root.data(), uint16_t(root.size()));
  if (tl::DictionaryLoad(r, tl::StrFromZ("TL"), r) != 0) return false;
  if (tl::DataFileOpen(kFile, tl::kModeCurrent) >= tl::kFirstError) return false;
  for (int i = 0; i < kRecords; ++i) {
    char code[8], name[24], qty[8], amount[16];
    std::snprintf(code, sizeof code, "S%05d", i);
    std::snprintf(name, sizeof name, "Article number %d", i);
    std::snprintf(qty, sizeof qty, "%d", 1 + i % 9);
    std::snprintf(amount, sizeof amount, "%d.%02d", 10 + i % 500, i % 100);
    tl::RecordClear(kFile);
    if (tl::FieldSet(kFile, 1, tl::StrFromZ(code)) || tl::FieldSet(kFile, 2, tl::StrFromZ(name)) ||
        tl::FieldSet(kFile, 3, tl::StrFromZ(qty)) || tl::FieldSet(kFile, 4, tl::StrFromZ(amount)) ||
        tl::DataFileAdd(kFile) != 0)
      return false;
  }
  return true;
}

uint64_t LineEnds() {
  std::ifstream in(g_dir + "/report.txt", std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  uint64_t n = 0;
  for (size_t i = 0; i + 1 < s.size(); ++i) n += s[i] == '\r' && s[i + 1] == '\n';
  return n;
}

void BM_Report1000(benchmark::State& state) {
  tl::DocumentParams p{};
  p.device = tl::StrFromZ("report.txt /LP=40 /WD=60");
  p.document = tl::StrFromZ("REPORT.PDC");
  p.settings = p.condition = p.progress = p.copies = tl::StrMake("", 0);
  p.limits = tl::StrFromZ("\xFF");
  for (auto _ : state) {
    state.PauseTiming();
    tl::DataFileMove(kFile, tl::kMoveFirst);
    state.ResumeTiming();
    if (tl::DocumentPrint(p, tl::kNoStream, nullptr) != 0) {
      state.SkipWithError("the print failed");
      break;
    }
  }
  const uint64_t lines = LineEnds();
  state.counters["lines_per_print"] = double(lines);
  state.SetItemsProcessed(int64_t(state.iterations() * lines));
}
// Real time: the writes' cost is in the system, not on this process's CPU.
BENCHMARK(BM_Report1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!StartRuntime()) {
    std::fprintf(stderr, "bench_devices_print: setup failed\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tl::DataFileCloseAll();
  std::system(("rm -rf '" + g_dir + "'").c_str());
  return 0;
}
