// The spine of the program: the entry point, the fixed order in which the
// runtime and the application start, and the order in which they stop.
//
// Phases: not started -> core initialised (RuntimeCoreInit: memory, strings,
// environment, record tables, variables, locale item, language module,
// command line) -> application started (AppStart: language, folders,
// dictionary, file-number variables, console font, the application's
// callbacks) -> running (the main screen) -> ending (AppEnd: callback code 3,
// RuntimeShutdown). A failure before running ends the process after the
// error box, with no callback code 3 and no shutdown.
//
// The application takes part through its callback (codes flags × 16 + 1 at
// the start of AppStart, flags × 16 + 2 at its end, 3 after the main screen)
// and through the main screen the entry point runs. Pieces that live in
// layers above this one (the dictionary loader of the data files, the
// system-value provider of the screens, the window system's font) are handed
// in through the setters below.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"
#include "lang/var.h"

namespace tl {

// Start flags.
constexpr uint8_t kStartLoadDictionary = 0x02;
constexpr uint8_t kStartTolerant = 0x04;  // 164 (no dictionary) and 156 (short name) are no error
constexpr uint8_t kStartDictionaryIfOther = 0x08;  // load when APNAME names another application

// Trace flags of _TRACE read by the start.
constexpr uint16_t kTraceStart = 0x100;
constexpr uint16_t kTraceLog = 0x010;

// The application's callback: a code in, a status out (0 = go on).
using AppCallback = Status (*)(uint16_t code);
// The main screen: runs until the user leaves the application.
using MainScreen = Status (*)(DynString screen_reference);

// The data files' dictionary, as the data layer provides it: load reads
// prefix + "DICC.DAT" and prefix + "REL.DAT" from the default folder (item
// 0.5) and returns 0 or a code (164 with the file name as context for a
// missing file); file_name gives the name of data file n (1, 2, ... in
// dictionary order), empty beyond the last; close_all closes every open data
// file (index written back, lock removed), which RuntimeShutdown does first.
struct DictionaryAccess {
  Status (*load)(DynString prefix);
  DynString (*file_name)(uint16_t n);
  Status (*close_all)() = nullptr;
};
// Installs the dictionary access (null members: none). Until the data layer
// installs one, every load reports 164 with the dictionary's file name.
void RuntimeSetDictionary(DictionaryAccess access);
// Installs what stops the devices at the end of a run (the devices layer's:
// the scanner stopped, every serial port closed), called by RuntimeShutdown
// before the data files close; null: none.
void RuntimeSetDeviceShutdown(void (*stop_devices)());
// Installs the system-value provider that RuntimeCoreInit registers as hook 0
// (the screens layer's); null: none.
void RuntimeSetSysValueProvider(SysValueHook* provider);

// The console font asked for by "VMFONT.PPN" (cell width and height, bold,
// face), kept for the window system to push.
struct ConsoleFontRequest {
  int16_t width;
  int16_t height;
  bool bold;
  char face[64];
};
// The request read by the last start; null when there was no usable file.
const ConsoleFontRequest* ConsoleFontRequested();
// Reads "VMFONT.PPN" (found as named or in the folders of item 0.5): the
// first ":"-field of its last non-empty line, split at ";" into width,
// height, style (bold when it holds "BOLD") and face (trimmed). 0, or 164
// when the file is missing or gives no line (the request is then cleared).
Status ConsoleFontLoad();

// Fills item 0.0 with the locale texts (messages 0019 and 0117, each followed
// by a NUL, then one blank). With reload_module the language module is chosen
// again first (after item 0.4 changed, as /LANG= does). 0 or the
// store's code.
Status RuntimeLocaleInit(bool reload_module);

// The instance handle given to RuntimeStart (for the window system).
void* RuntimeInstance();

// Starts the core modules (memory table and string area, environment store,
// record tables, system variables), registers the system-value provider,
// loads the language module through the first message lookup, fills item
// 0.0 with the locale texts (messages 0019 and 0117) and stores the command
// line in item 0.1. 0, or the first failing step's code.
Status RuntimeCoreInit(DynString command_line);
// The same with an argument vector (argv[0] is the program; the others are
// joined by single blanks).
Status RuntimeCoreInit(int argc, const char* const* argv);

// Brings the application up (steps in order; see startup.cpp). 0, or a
// code: the callbacks' results, 156 for an application name shorter than two
// characters, the dictionary loader's code, 121 for the trace start that
// writes "log.txt", or the first failing store.
Status AppStart(DynString app_code, DynString description, uint8_t flags, AppCallback callback);

// RuntimeCoreInit, then AppStart; a result above 121 is shown in the error
// box (and the context text cleared). Returns the result.
Status RuntimeStart(void* instance, DynString command_line, DynString app_code,
                    DynString description, uint8_t flags, AppCallback callback);
Status RuntimeStart(void* instance, int argc, const char* const* argv, DynString app_code,
                    DynString description, uint8_t flags, AppCallback callback);

// Stops the devices (the hook above), closes every open data file (through
// the dictionary access), then frees
// the arrays' blocks (stopping at the first that cannot be freed), the
// record tables, and then, when the highest block still in use is the
// environment store's, the store, the string area and every other block with
// the table. Returns the owner tag of the highest block in use at that point
// (0 when none); when that block belongs to someone else nothing more is
// freed and its tag is returned.
uint16_t RuntimeShutdown();

// The exit status of a run: r (the main screen's result) when not 0, else c
// (the end callback's), else d (the shutdown's); kept only when 128 or more.
Status ExitStatus(Status r, Status c, Status d);
// Calls the callback with 3 (when there is one), shuts the runtime down and
// returns the exit status.
Status AppEnd(AppCallback callback, Status main_result);

// What the entry point fixes for a program.
struct AppParams {
  const char* app_code;               // "TL0011"
  const char* description;            // "Tillora Standard for Windows"
  uint8_t flags;                      // 2
  AppCallback callback;               // the application's
  MainScreen main_screen;             // runs the main screen; null: none
  const char* main_screen_reference;  // "TLMAIN,1,0,0,2,5"
  uint16_t area_kb;                   // 512
  // Pushes the console font before the main screen (the window system's);
  // null: nothing to push.
  void (*push_console_font)();
};
// The default geometry of screens (columns, rows, margins), for the screens
// layer.
struct ScreenGeometry {
  uint16_t columns, rows;
  uint16_t margin_left, margin_top, margin_right, margin_bottom;
};
const ScreenGeometry& DefaultScreenGeometry();

// The entry point: sets the memory sizes and the screen geometry (80 × 25,
// margins 0), starts the runtime (a non-zero result is the exit status at
// once: no main screen, no AppEnd), pushes the console font, runs the main
// screen and returns AppEnd's exit status.
int AppMain(int argc, const char* const* argv, const AppParams& params);

}  // namespace tl
