// tlx, the runtime console: command-line access to the runtime for
// administrators and tests.
#include <cstdio>
#include <cstring>

namespace {

const char kVersion[] = "0.1.0";

void Usage(FILE* out) {
  std::fprintf(out,
               "tlx %s - the Tillora runtime console\n"
               "usage: tlx --help | --version\n",
               kVersion);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(stdout);
    return 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("tlx %s\n", kVersion);
    return 0;
  }
  std::fprintf(stderr, "tlx: unknown command '%s'\n", argv[1]);
  Usage(stderr);
  return 2;
}
