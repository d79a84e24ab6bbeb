// tlx fmt ...: the formatting operations of field types, masks and dates, one
// result between brackets, or "#code name" for an error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/strarea.h"
#include "format/date.h"
#include "format/mask.h"
#include "format/types.h"
#include "tlx.h"

namespace {

// The length is cut to kStrMax before the cast, since 16 bits alone would wrap: 65,537 bytes would
// become a length of 1.
tl::DynString S(const std::string& s) {
  return tl::StrMake(s.data(), uint16_t(s.size() > tl::kStrMax ? tl::kStrMax : s.size()));
}

// Prints the result; 1 for an error string, 0 otherwise.
int Print(tl::DynString r) {
  // An error string carries its status code in the length field, so this test must come before the
  // length is used as a byte count.
  if (tl::StrIsError(r)) {
    std::printf("#%u %s\n", r.length, tl::StatusName(r.length));
    return 1;
  }
  // The brackets make blanks at either end visible and show an empty result as []. fwrite goes by
  // the length, so a zero byte does not end the output.
  std::fputc('[', stdout);
  std::fwrite(r.data, 1, r.length, stdout);
  std::fputs("]\n", stdout);
  return 0;
}

bool ReadInt(const std::string& s, int* v) {
  char* end = nullptr;
  long n = std::strtol(s.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves end at the x and is
  // refused. Empty text needs its own test, because end then points at the closing zero just as
  // after a good number. On refusal *v keeps its old value.
  if (s.empty() || *end || n < -1 || n > 65535) return false;
  *v = int(n);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tlx fmt display|parse|fit|fittype TYPE WIDTH VALUE\n"
               "       tlx fmt mask MASK VALUE [MODE]\n"
               "       tlx fmt spec SPEC\n"
               "       tlx fmt date STYLE STORED\n"
               "       tlx fmt pdate TEXT\n"
               "       tlx fmt number TEXT\n");
  return 2;
}

int Fmt(const tlx::Globals& g, const std::vector<std::string>& a) {
  if (a.empty()) return Usage();
  const std::string& op = a[0];
  size_t n = a.size();
  int width = 0, mode = tl::kMaskAuto, style = 0;
  bool typed = op == "display" || op == "parse" || op == "fit" || op == "fittype";
  if (typed) {
    // The count is tested first, so that a[1] and a[2] exist, and the size before a[1][0] is taken
    // as the type code.
    if (n != 4 || a[1].size() != 1 || !tl::IsTypeCode(a[1][0]) || !ReadInt(a[2], &width))
      return Usage();
  } else if (op == "mask") {
    if ((n != 3 && n != 4) || (n == 4 && !ReadInt(a[3], &mode))) return Usage();
  } else if (op == "date") {
    if (n != 3 || !ReadInt(a[1], &style)) return Usage();
  } else if (op == "spec" || op == "pdate" || op == "number") {
    if (n != 2) return Usage();
  } else {
    std::fprintf(stderr, "tlx fmt: unknown operation '%s'\n", op.c_str());
    return Usage();
  }

  // The arguments have been checked by now, so a usage error returns 2 without starting the
  // runtime.
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  // An operation accepted above needs its own branch here; without one it would fall into the last
  // else and be parsed as a number.
  tl::DynString r;
  if (op == "display")
    r = tl::FormatForDisplay(a[1][0], S(a[3]), width);
  else if (op == "parse")
    r = tl::ParseDisplayText(a[1][0], S(a[3]), width);
  else if (op == "fit")
    r = tl::FitToWidth(a[1][0], S(a[3]), width);
  else if (op == "fittype")
    r = tl::FitToType(a[1][0], S(a[3]), width);
  else if (op == "mask")
    r = tl::ApplyMask(tl::MaskFromSpec(S(a[1])), S(a[2]), mode);
  else if (op == "spec")
    r = tl::MaskFromSpec(S(a[1]));
  else if (op == "date")
    r = tl::FormatDate(S(a[2]), style);
  else if (op == "pdate")
    r = tl::ParseDate(S(a[1]));
  else
    r = tl::ParseTypedNumber(S(a[1]));
  // Print reads the bytes behind r, so it runs before the runtime is stopped.
  int status = Print(r);
  std::fflush(stdout);
  tlx::StopRuntime();
  return status;
}

TLX_COMMAND("fmt", "fmt OPERATION ...   format, parse and mask values (tlx fmt for the list)", Fmt);

}  // namespace
