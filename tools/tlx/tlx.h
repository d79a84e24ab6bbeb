// The console's command registry. Each command lives in its own file and
// registers itself with TLX_COMMAND, so adding one touches nothing else.
#pragma once
#include <string>
#include <vector>

namespace tlx {

// Options shared by every command, read before the command word.
struct Globals {
  std::string folder;             // -C DIR: work in this folder
  std::string apname;             // --apname CODE
  std::string lang;               // --lang XX
  std::vector<std::string> sets;  // --set STATEMENT (executed first, in order)
};

// A command gets the global options and its own arguments (after the word) and
// returns the process exit status.
using CommandFn = int (*)(const Globals& g, const std::vector<std::string>& args);

struct Command {
  const char* word;
  const char* usage;  // one line, without the leading "tlx "
  CommandFn fn;
};

// Starts the runtime as the point of sale does, with the start flags that
// tolerate a missing dictionary, in g.folder, then runs g.sets. 0, or the
// status of the failed step (printed to standard error).
int StartRuntime(const Globals& g);
// Shuts the runtime down.
void StopRuntime();

// Registers a command; called from static initialisers.
bool Register(const Command& c);
const std::vector<Command>& Commands();

}  // namespace tlx

#define TLX_CAT2(a, b) a##b
#define TLX_CAT(a, b) TLX_CAT2(a, b)
#define TLX_COMMAND(word, usage, fn) \
  static const bool TLX_CAT(tlx_registered_, __LINE__) = ::tlx::Register({word, usage, fn})
