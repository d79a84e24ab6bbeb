// tlx eval EXPR...: evaluates each expression in one runtime, one line each.
#include <cstdio>
#include <string>
#include <vector>

#include "core/num.h"
#include "core/strarea.h"
#include "lang/expr.h"
#include "tlx.h"

namespace {

// A number as its text with up to _PRECIS decimals, a string between single
// quotes as stored, a code of 122 or more as "#code name".
void PrintResult(tl::Status r) {
  if (r == tl::kExprNumber) {
    tl::DynString t = tl::NumNewestToText();
    std::fwrite(t.data, 1, t.length, stdout);
  } else if (r == tl::kExprString) {
    tl::DynString v = tl::StrNewest();
    std::fputc('\'', stdout);
    std::fwrite(v.data, 1, v.length, stdout);
    std::fputc('\'', stdout);
  } else {
    std::printf("#%u %s", r, tl::StatusName(r));
  }
  std::fputc('\n', stdout);
}

int Eval(const tlx::Globals& g, const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: tlx eval EXPR...\n");
    return 2;
  }
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  int status = 0;
  for (const std::string& e : args) {
    uint16_t m = tl::StrMark();
    tl::Status r = tl::EvaluateBytes(e.data(), e.size());
    PrintResult(r);
    if (r >= tl::kFirstError) status = 1;
    tl::StrRelease(m);
  }
  std::fflush(stdout);
  tlx::StopRuntime();
  return status;
}

TLX_COMMAND("eval", "eval EXPR...   evaluate expressions in order (variables persist)", Eval);

}  // namespace
