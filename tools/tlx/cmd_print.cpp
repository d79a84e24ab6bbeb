// tlx print DEVICE --text FILE: prints a text file to a device (PrintFile).
// tlx print DEVICE DOCUMENT [...]: prints a document over the records of a
// data file (DocumentPrint).
// Both print the status line: "0", or "#code name".
#include <cstdio>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "devices/device.h"
#include "tlx.h"

namespace {

tl::DynString S(const std::string& s) {
  return tl::StrMake(s.data(), uint16_t(s.size() > tl::kStrMax ? tl::kStrMax : s.size()));
}

int Usage() {
  std::fprintf(stderr,
               "usage: tlx print DEVICE --text FILE\n"
               "       tlx print DEVICE DOCUMENT [--file NAME] [--cond EXPR] [--limits TEXT]\n"
               "                 [--settings LIST] [--copies EXPR]\n");
  return 2;
}

// The status line; 1 for an error.
int Report(tl::Status r) {
  if (r == 0)
    std::printf("0\n");
  else
    std::printf("#%u %s\n", r, tl::StatusName(r));
  std::fflush(stdout);
  return r >= tl::kFirstError ? 1 : 0;
}

// ---- Text form (PrintFile) -----------------------------------------------------

int PrintText(const std::string& device, const std::string& file) {
  uint16_t m = tl::StrMark();
  tl::Status r = tl::PrintFile(S(device), S(file));
  tl::StrRelease(m);
  return Report(r);
}

// ---- Document form (DocumentPrint) ---------------------------------------------
// DOCUMENT FORM GOES HERE: parse [--file NAME] [--cond EXPR] [--limits TEXT]
// [--settings LIST] [--copies EXPR] from args (args[0] is DEVICE, args[1]
// DOCUMENT) and call DocumentPrint; return Report(status).
int PrintDocument(const std::vector<std::string>& args) {
  (void)args;
  return Usage();
}

int Print(const tlx::Globals& g, const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  bool text = args[1] == "--text";
  if (text && args.size() != 3) return Usage();
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  int status = text ? PrintText(args[0], args[2]) : PrintDocument(args);
  tlx::StopRuntime();
  return status;
}

TLX_COMMAND("print",
            "print DEVICE --text FILE | DEVICE DOCUMENT [--file NAME] [--cond EXPR] ...   print",
            Print);

}  // namespace
