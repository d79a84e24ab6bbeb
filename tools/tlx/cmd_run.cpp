// tlx run: executes a procedure file (statements of the expression language)
// exactly as EXEC$ does - folder variables expanded, the file looked for along
// the default folders - and prints the result code: "0", or the code and its
// name ("164 File Not Found"), with the error's full text on standard error.
// Exit status: 0 done, 1 the procedure failed, 2 wrong arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "app/builtins_app.h"
#include "app/errors.h"
#include "core/strarea.h"
#include "lang/expr.h"
#include "tlx.h"

namespace {

int Run(const tlx::Globals& g, const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty() || args[0].size() > 65535) {
    std::fprintf(stderr, "usage: tlx run FILE\n");
    return 2;
  }
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  tl::ErrorClear();
  const uint16_t mark = tl::StrMark();
  // The call EXEC$(FILE) with its argument evaluated, handed to the same
  // function the expression evaluator calls.
  const tl::DynString name = tl::StrMake(args[0].data(), uint16_t(args[0].size()));
  const tl::ExprValue argument{name, 0, tl::kExprString};
  const tl::ExprCall call{tl::StrFromZ("EXEC$"), 23, name, name.length, 1, &argument};
  tl::ExprValue result{};
  const tl::Status s = tl::BuiltinExec(call, &result);
  int exit_status = 0;
  if (s >= tl::UserCanceled && s != tl::NullExpression) {
    std::printf("%u %s\n", unsigned(s), tl::StatusName(s));
    const std::string_view t = tl::StrView(tl::ErrorText(s));
    std::fprintf(stderr, "tlx run: %.*s\n", int(t.size()), t.data());
    exit_status = 1;
  } else {
    std::printf("0\n");
  }
  tl::StrRelease(mark);
  tlx::StopRuntime();
  return exit_status;
}

}  // namespace

TLX_COMMAND("run", "run FILE   execute a procedure file as EXEC$ does; its result code", Run);
