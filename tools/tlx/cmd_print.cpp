// tlx print DEVICE --text FILE [--document NAME]: prints a text file to a
// device (PrintFile), as the data stream of a document when one is named.
// tlx print DEVICE DOCUMENT [...]: prints a document over the records of a
// data file (DocumentPrint).
// Both print the status line: "0", or "#code name".
#include <cstdio>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/stream.h"
#include "devices/device.h"
#include "devices/printdoc.h"
#include "tlx.h"

namespace {

tl::DynString S(const std::string& s) {
  return tl::StrMake(s.data(), uint16_t(s.size() > tl::kStrMax ? tl::kStrMax : s.size()));
}

int Usage() {
  std::fprintf(stderr,
               "usage: tlx print DEVICE --text FILE [--document NAME]\n"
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

int PrintText(const std::string& device, const std::string& file, const std::string& document) {
  uint16_t m = tl::StrMark();
  tl::Status r = tl::PrintFile(S(device), S(file), S(document));
  tl::StrRelease(m);
  return Report(r);
}

// ---- Document form (DocumentPrint) ---------------------------------------------

// args[0] is DEVICE, args[1] DOCUMENT, then the options. --file NAME opens
// that data file read-only as the current file (on its first record).
int PrintDocument(const std::vector<std::string>& args) {
  std::string file, cond, limits, settings, copies;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* target = a == "--file"       ? &file
                          : a == "--cond"     ? &cond
                          : a == "--limits"   ? &limits
                          : a == "--settings" ? &settings
                          : a == "--copies"   ? &copies
                                              : nullptr;
    if (!target || i + 1 >= args.size()) return Usage();
    *target = args[++i];
  }
  uint16_t m = tl::StrMark();
  if (!file.empty()) {
    const uint16_t f = tl::FileByReference(S(file));
    if (f == 0) {
      std::fprintf(stderr, "tlx print: no data file '%s'\n", file.c_str());
      tl::StrRelease(m);
      return Report(tl::BADFILENUMBER);
    }
    const tl::Status s = tl::DataFileOpen(f, tl::kModeReadOnly | tl::kModeCurrent);
    if (s >= tl::kFirstError) {
      tl::StrRelease(m);
      return Report(s);
    }
  }
  tl::DocumentParams p{};
  p.device = S(args[0]);
  p.document = S(args[1]);
  p.settings = S(settings);
  p.condition = S(cond);
  p.limits = S(limits);
  p.copies = S(copies);
  p.progress = S("");
  const tl::Status r = tl::DocumentPrint(p, tl::kNoStream, nullptr);
  tl::DataFileCloseAll();
  tl::StrRelease(m);
  return Report(r);
}

int Print(const tlx::Globals& g, const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  bool text = args[1] == "--text";
  if (text && args.size() != 3 && !(args.size() == 5 && args[3] == "--document")) return Usage();
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  int status = text ? PrintText(args[0], args[2], args.size() == 5 ? args[4] : std::string())
                    : PrintDocument(args);
  tlx::StopRuntime();
  return status;
}

TLX_COMMAND("print",
            "print DEVICE --text FILE [--document NAME] | DEVICE DOCUMENT [--file NAME] [--cond EXPR] ...   print",
            Print);

}  // namespace
