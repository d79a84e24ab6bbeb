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

// The window commands (screen, accept, maint): starts the runtime and the
// window system (backend, input script) with the screens installed; 0, or
// the exit status once everything is taken down again (message printed,
// naming the command `who`).
int WindowBegin(const Globals& g, const std::string& backend, const std::string& script,
                const char* who);
// Saves a screenshot of what is shown now (nothing when path is empty); a
// failure is printed and makes WindowEnd's status 1.
void WindowShot(const std::string& path);
// Takes down what WindowBegin set up; the status, with a failed input script
// or screenshot turning success into 1.
int WindowEnd(int status);
// A command-line path made absolute (files named on the command line are
// relative to where tlx was started, not to the folder -C moves to).
std::string AbsolutePath(const std::string& path);

// Registers a command; called from static initialisers.
bool Register(const Command& c);
const std::vector<Command>& Commands();

}  // namespace tlx

#define TLX_CAT2(a, b) a##b
#define TLX_CAT(a, b) TLX_CAT2(a, b)
#define TLX_COMMAND(word, usage, fn) \
  static const bool TLX_CAT(tlx_registered_, __LINE__) = ::tlx::Register({word, usage, fn})
