// A 30-line receipt to a serial receipt printer at 9600 baud, the line being
// a pseudo-terminal drained by another thread: our CPU time (this thread's)
// against the time its bytes take on the wire (10 bits a byte at 9600 baud,
// the physical limit of the printer's line). Counters:
//   bytes     bytes sent per receipt
//   wire_ms   their wire time
//   cpu_us    our CPU time per receipt (also the reported time)
//   share_pct cpu_us as a share of wire_ms (goal: under 1 %)
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/strarea.h"
#include "devices/device.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Setup {
  std::string dir;
  int master = -1;
  std::atomic<bool> stop{false};
  std::thread drain;
  Setup() {
    char tmpl[] = "/tmp/tl_bench_dev_XXXXXX";
    dir = ::mkdtemp(tmpl);
    tl::FsChangeFolder(tl::FsFromHost(dir));
    tl::MemSetSizes(512, 0xFFFF);
    tl::MemInit();
    tl::VarsInit();
    int slave = -1;
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    ::setenv("TILLORA_COM1", ttyname(slave), 1);
    ::close(slave);
    // The printer: reads everything as it comes.
    drain = std::thread([this] {
      char buf[4096];
      while (!stop) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, 20) > 0 && read(master, buf, sizeof buf) < 0) usleep(1000);
      }
    });
  }
  ~Setup() {
    stop = true;
    drain.join();
    ::close(master);
    tl::VarsDone();
    tl::MemFinish(true);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
};

// A ticket as the shop prints it: header, 22 item lines with accented
// names, totals, a footer; 30 lines of up to 42 columns.
std::vector<std::string> Receipt() {
  std::vector<std::string> lines = {"        TILLORA DEMO SHOP\r\n", "   Calle Mayor 1 - 28001 Madrid\r\n",
                                    "Ticket 000123     15/12/2026 11:30\r\n",
                                    "------------------------------------------\r\n"};
  const char* items[] = {"Caf\xe9 con leche", "Ca\xf1\x61 de cerveza", "Croissant", "Zumo naranja",
                         "Tostada tomate", "Agua mineral"};
  for (int i = 0; i < 22; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%2d x %-24.24s %9d.%02d\r\n", 1 + i % 3, items[i % 6],
                  1 + i % 7, (i * 35) % 100);
    lines.push_back(line);
  }
  lines.push_back("------------------------------------------\r\n");
  lines.push_back("TOTAL                             45.60\r\n");
  lines.push_back("\x0e  GRACIAS POR SU VISITA\x14\r\n");
  lines.push_back("\r\n");
  return lines;
}

void SerialReceipt(benchmark::State& state) {
  Setup setup;
  const std::vector<std::string> lines = Receipt();
  const std::string drawer("\x1b\x70\x00\x19\xfa", 5);
  size_t bytes = drawer.size();
  for (const std::string& l : lines) bytes += l.size();
  double cpu_total = 0;
  for (auto _ : state) {
    double t0 = ThreadCpuSeconds();
    uint16_t m = tl::StrMark();
    tl::Device d;
    tl::Status st = tl::DeviceOpen(tl::StrFromZ("COM1:9600,8,N,1 /WD=42 /LP=0"), &d);
    for (const std::string& l : lines)
      if (!st) st = tl::DevicePrint(&d, tl::StrMake(l.data(), uint16_t(l.size())));
    if (!st) st = tl::DeviceSend(&d, tl::StrMake(drawer.data(), uint16_t(drawer.size())));
    if (!st) st = tl::DeviceEnd(&d);
    tl::DeviceClose(&d);
    tl::StrRelease(m);
    double cpu = ThreadCpuSeconds() - t0;
    if (st) {
      state.SkipWithError("the receipt did not print");
      break;
    }
    cpu_total += cpu;
    state.SetIterationTime(cpu);
  }
  double wire_s = double(bytes) * 10.0 / 9600.0;
  double cpu_s = state.iterations() ? cpu_total / double(state.iterations()) : 0;
  state.counters["bytes"] = double(bytes);
  state.counters["wire_ms"] = wire_s * 1e3;
  state.counters["cpu_us"] = cpu_s * 1e6;
  state.counters["share_pct"] = cpu_s / wire_s * 100.0;
}
BENCHMARK(SerialReceipt)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
