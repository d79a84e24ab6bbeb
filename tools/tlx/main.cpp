// tlx, the runtime console: command-line access to the runtime for
// administrators and tests. Global options come first, then a command word
// and its arguments; each command registers itself (see tlx.h).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tlx.h"

namespace tlx {

// The vector is built on the first call, so it exists whichever file's static initialiser
// registers first; a namespace-scope vector might not be constructed yet.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

// The result is constant and only gives TLX_COMMAND's static bool an initialiser, which is what
// makes the call run before main.
bool Register(const Command& c) {
  Registry().push_back(c);
  return true;
}

const std::vector<Command>& Commands() { return Registry(); }

}  // namespace tlx

namespace {

const char kVersion[] = "0.1.0";

void Usage(FILE* out) {
  std::fprintf(out,
               "tlx %s - the Tillora runtime console\n"
               "usage: tlx [-C DIR] [--apname CODE] [--lang XX] [--set STATEMENT]... COMMAND ...\n"
               "       tlx --help | --version\n"
               "commands:\n",
               kVersion);
  for (const tlx::Command& c : tlx::Commands()) std::fprintf(out, "  tlx %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
  tlx::Globals g;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    // Advances the loop's own i onto the value, so the next ++i lands after it: in "-C shop
    // screen", i goes 1 to 2 here, then 3. A value starting with '-' is taken as it is.
    auto value = [&](const char* opt) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tlx: %s needs a value\n", opt);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("tlx %s\n", kVersion);
      return 0;
    } else if (a == "-C") {
      const char* v = value("-C");
      if (!v) return 2;
      g.folder = v;
    } else if (a == "--apname") {
      const char* v = value("--apname");
      if (!v) return 2;
      g.apname = v;
    } else if (a == "--lang") {
      const char* v = value("--lang");
      if (!v) return 2;
      g.lang = v;
      for (char& c : g.lang) c = char(std::toupper(static_cast<unsigned char>(c)));
      // The length test is needed because the search alone would accept "EN,ES", which also occurs
      // between commas in the list.
      if (g.lang.size() != 2 ||
          std::string(",EN,ES,FR,DE,IT,").find("," + g.lang + ",") == std::string::npos) {
        std::fprintf(stderr, "tlx: --lang takes one of EN, ES, FR, DE, IT\n");
        return 2;
      }
    } else if (a == "--set") {
      const char* v = value("--set");
      if (!v) return 2;
      g.sets.push_back(v);
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "tlx: unknown option '%s'\n", a.c_str());
      Usage(stderr);
      return 2;
    } else {
      // The first word without a leading '-' ends the global options; later ones reach the command
      // untouched.
      break;
    }
  }
  if (i >= argc) {
    Usage(stdout);
    return 0;
  }
  std::string word = argv[i++];
  std::vector<std::string> args(argv + i, argv + argc);
  // The first match wins, so a second command registered under the same word would be listed by
  // Usage but not run.
  for (const tlx::Command& c : tlx::Commands())
    if (word == c.word) return c.fn(g, args);
  std::fprintf(stderr, "tlx: unknown command '%s'\n", word.c_str());
  Usage(stderr);
  return 2;
}
