// Start-up and shutdown of the runtime and the application, in their fixed
// order, and the entry point shared by the programs.
#include "app/startup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/builtins_app.h"
#include "app/cmdline.h"
#include "app/errors.h"
#include "app/log.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {

namespace {

DictionaryAccess g_dictionary = {nullptr, nullptr, nullptr};
void (*g_stop_devices)() = nullptr;  // RuntimeSetDeviceShutdown
SysValueHook* g_sys_value = nullptr;
void* g_instance = nullptr;
ConsoleFontRequest g_font = {};
bool g_font_set = false;
ScreenGeometry g_geometry = {80, 25, 0, 0, 0, 0};

// The dictionary load of the start. Until the data layer installs its
// loader there is no dictionary to read: report it missing, naming the file.
Status LoadDictionary(DynString prefix) {
  if (g_dictionary.load) return g_dictionary.load(prefix);
  uint16_t mark = StrMark();
  DynString name = StrConcat(prefix, StrFromZ("DICC.DAT"));
  DynString folder = ListField(EnvGet(kEnvSecSystem, kEnvItemDocPath), ',', 1);
  ErrorContext(FileNotFound, PathJoin(folder, name), false);
  StrRelease(mark);
  return ErrorRecord(1, ModDataFile, FileNotFound, FileNotFound);
}

// Gives every data file of the dictionary an integer variable holding its
// number. 0 or the first failing assignment's code.
Status SetFileNumbers() {
  if (!g_dictionary.file_name) return 0;
  for (uint16_t n = 1; n != 0; ++n) {
    uint16_t mark = StrMark();
    DynString name = g_dictionary.file_name(n);
    if (StrCheck(name) || name.length == 0) {
      StrRelease(mark);
      return 0;
    }
    Status c = VarSetFileNumber(name, n);
    StrRelease(mark);
    if (c) return c;
  }
  return 0;
}

// Core modules in their order: memory and strings, then (through VarsInit)
// the environment store, the record tables and the system variables; then
// the hooks, the language module and the locale item.
Status CoreModulesInit() {
  BuiltinsAppInit();
  if (Status c = MemInit()) return c;
  if (Status c = VarsInit()) return c;
  if (g_sys_value) HookSetFn(g_sys_value, kHookSysValue);
  HookSetFn(&ParseTypedNumber, kHookTypedNumber);
  // The first lookups of the run: the language module is chosen here, while
  // the language and the folders are still empty.
  return RuntimeLocaleInit(false);
}

// Step 3 of AppStart: trace flags, application name and description, folders.
Status CommandLineSetup(DynString app_code, DynString description) {
  uint16_t mark = StrMark();
  Status s = 0;
  int16_t trace = CmdTraceFlags();
  if (SysIntSet(kSysTrace, trace) != trace) s = StructMemError;
  if (s == 0) {
    DynString name = CmdOption(kOptApName);
    if (StrCheck(name) || name.length == 0) name = app_code;
    DynString rest = ListField(EnvGet(kEnvSecSystem, kEnvItemApName), ':', 2);
    DynString item = StrConcat(StrConcat(name, StrMake(":", 1)), rest);
    s = StrCheck(item);
    if (s == 0) s = EnvSet(kEnvSecSystem, kEnvItemApName, item);
  }
  if (s == 0 && description.length && !StrIsError(description))
    s = EnvSet(kEnvSecSystem, kEnvItemApDesc, description);
  if (s == 0) s = SetFolders(1);
  StrRelease(mark);
  return s;
}

// Step 4 of AppStart: the dictionary, with one retry from the DPATH folder.
Status DictionarySetup(uint8_t flags) {
  ErrorClear();
  uint16_t mark = StrMark();
  Status s = 0;
  DynString prefix = AppPrefix();
  if (StrCheck(prefix) || prefix.length < 2) {
    s = LOADSTRERROR;
  } else {
    s = LoadDictionary(prefix);
    if (s != 0 && SetFolders(2) == 0) {
      ErrorClear();
      s = LoadDictionary(prefix);
    }
  }
  if ((flags & kStartTolerant) && (s == LOADSTRERROR || s == FileNotFound)) {
    // Tolerated: its record and context must not reach the next error box.
    ErrorClear();
    s = 0;
  }
  if (s == 0) s = SetFileNumbers();
  StrRelease(mark);
  return s;
}

// Step 6 of AppStart: the trace start. Returns the new status, or s.
Status TraceStart(Status s) {
  uint16_t trace = uint16_t(SysInt(kSysTrace));
  if (!(trace & kTraceStart)) return s;
  uint16_t mark = StrMark();
  if ((trace & (kTraceLog | 1)) == 1) {
    DynString precis = StrFormat(8, "%d", int(SysInt(kSysPrecis)));
    AboutBox(precis);
  } else if ((trace & (kTraceLog | 1)) == (kTraceLog | 1)) {
    LogSetName(StrFromZ("log.txt"));
    DynString line = StrConcat(StrMake("1,", 2), EnvGet(kEnvSecSystem, kEnvItemLang));
    LogLine(line, 1);
    s = kUndefined;  // the start ends here, quietly
  }
  StrRelease(mark);
  return s;
}

}  // namespace

Status RuntimeLocaleInit(bool reload_module) {
  if (reload_module) MsgModuleReset();
  uint16_t mark = StrMark();
  DynString dates = MsgText("0117");
  DynString numbers = MsgText("0019");
  DynString locale = StrConcat(numbers, StrMake("", 1));
  locale = StrConcat(locale, dates);
  locale = StrConcat(locale, StrMake("\0 ", 2));
  Status c = StrCheck(locale);
  if (c == 0) c = EnvSet(kEnvSecSystem, kEnvItemLocale, locale);
  StrRelease(mark);
  // The formatting module reads item 0.0 afresh on every use: nothing to
  // hand it here.
  return c;
}

void RuntimeSetDictionary(DictionaryAccess access) { g_dictionary = access; }

void RuntimeSetDeviceShutdown(void (*stop_devices)()) { g_stop_devices = stop_devices; }

void RuntimeSetSysValueProvider(SysValueHook* provider) { g_sys_value = provider; }

const ConsoleFontRequest* ConsoleFontRequested() { return g_font_set ? &g_font : nullptr; }

Status ConsoleFontLoad() {
  g_font_set = false;
  uint16_t mark = StrMark();
  DynString path = FindInFolders(EnvGet(kEnvSecSystem, kEnvItemDocPath), StrFromZ("VMFONT.PPN"));
  std::FILE* f = path.length && !StrIsError(path) ? FsOpen(StrView(path), "rb") : nullptr;
  StrRelease(mark);
  if (!f) return FileNotFound;
  // The newest entry of the parameter file is its last non-empty line.
  std::string line, last;
  for (int c = 0; c != EOF;) {
    line.clear();
    while ((c = std::getc(f)) != EOF && c != '\n')
      if (line.size() < kStrMax) line.push_back(char(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) last = line;
  }
  std::fclose(f);
  if (last.empty()) return FileNotFound;
  DynString entry = ListField(StrMake(last.data(), uint16_t(last.size())), ':', 1);
  ConsoleFontRequest font = {};
  font.width = StrToInt(ListField(entry, ';', 1));
  font.height = StrToInt(ListField(entry, ';', 2));
  font.bold = StrFindText(ListField(entry, ';', 3), StrMake("BOLD", 4), true) != kNotFound;
  DynString face = StrTrim(ListField(entry, ';', 4), 3);
  size_t n = face.length < sizeof font.face - 1 ? face.length : sizeof font.face - 1;
  if (n) std::memcpy(font.face, face.data, n);
  font.face[n] = 0;
  g_font = font;
  g_font_set = true;
  return 0;
}

void* RuntimeInstance() { return g_instance; }

Status RuntimeCoreInit(DynString command_line) {
  if (Status c = CoreModulesInit()) return c;
  return StoreCommandLine(command_line);
}

Status RuntimeCoreInit(int argc, const char* const* argv) {
  if (Status c = CoreModulesInit()) return c;
  uint16_t mark = StrMark();
  Status c = StoreCommandLine(CmdLineFromArgs(argc, argv));
  StrRelease(mark);
  return c;
}

Status AppStart(DynString app_code, DynString description, uint8_t flags, AppCallback callback) {
  uint16_t mark = StrMark();
  Status s = callback ? callback(uint16_t(flags * 16 + 1)) : 0;
  // A language named on the command line wins; only the known languages are
  // taken, as the code becomes part of the language module's file name.
  uint16_t lang = CmdOptionIn(kOptLang, StrFromZ(kLanguageList));
  if (s == 0 && lang)
    s = EnvSet(kEnvSecSystem, kEnvItemLang, ListField(StrFromZ(kLanguageList), ',', lang));
  else if (s == 0 && EnvGet(kEnvSecSystem, kEnvItemLang).length == 0)
    s = EnvSet(kEnvSecSystem, kEnvItemLang, StrMake("EN", 2));  // first of "EN,ES,FR,DE,IT"
  if (s == 0) s = CommandLineSetup(app_code, description);
  // The module was chosen at the first lookup, before the language was
  // known: choose it again, now that the folders are set too.
  if (s == 0 && lang) s = RuntimeLocaleInit(true);
  if (s == 0) {
    bool load = flags & kStartLoadDictionary;
    if (!load && (flags & kStartDictionaryIfOther)) {
      DynString name = ListField(EnvGet(kEnvSecSystem, kEnvItemApName), ':', 1);
      load = StrCompare(app_code, name) != 0;
    }
    if (load) s = DictionarySetup(flags);
  }
  if (s == 0) ConsoleFontLoad();  // a missing font file is no error
  s = TraceStart(s);
  if (s == 0 || s == LOADSTRERROR) s = callback ? callback(uint16_t(flags * 16 + 2)) : 0;
  if (s == 0) ErrorClear();
  StrRelease(mark);
  return s;
}

Status RuntimeStart(void* instance, DynString command_line, DynString app_code,
                    DynString description, uint8_t flags, AppCallback callback) {
  g_instance = instance;
  if (Status c = RuntimeCoreInit(command_line)) return c;
  Status s = AppStart(app_code, description, flags, callback);
  if (s > kUndefined) ErrorBox(s);
  return s;
}

Status RuntimeStart(void* instance, int argc, const char* const* argv, DynString app_code,
                    DynString description, uint8_t flags, AppCallback callback) {
  g_instance = instance;
  if (Status c = RuntimeCoreInit(argc, argv)) return c;
  Status s = AppStart(app_code, description, flags, callback);
  if (s > kUndefined) ErrorBox(s);
  return s;
}

uint16_t RuntimeShutdown() {
  // The scanner's polling and the serial lines end first, while the
  // variables they report through (_SERIAL) are still there.
  if (g_stop_devices) g_stop_devices();
  // Whatever a program or its expressions left open is closed while the
  // dictionary is still there: indexes written back, locks removed. A close
  // that fails has recorded its error; the shutdown goes on.
  if (g_dictionary.close_all) g_dictionary.close_all();
  ArraysFree();
  TablesDone();
  // The highest block in use decides: only when it is the environment
  // store's is everything released.
  uint16_t highest_owner = 0;
  bool any = false;
  MemBlockEntry e;
  for (uint16_t h = 0; MemEntry(h, &e) == 0; ++h)
    if (e.block) {
      highest_owner = e.owner;
      any = true;
    }
  if (!any) return 0;
  if (highest_owner != kOwnerEnv) return highest_owner;
  EnvDone();
  StrAreaDone();
  MsgModuleReset();  // its texts lived in the store
  return MemFinish(true);
}

Status ExitStatus(Status r, Status c, Status d) {
  Status code = r ? r : c ? c : d;
  return code >= kFirstError ? code : 0;
}

Status AppEnd(AppCallback callback, Status main_result) {
  Status c = callback ? callback(3) : 0;
  Status d = RuntimeShutdown();
  return ExitStatus(main_result, c, d);
}

const ScreenGeometry& DefaultScreenGeometry() { return g_geometry; }

int AppMain(int argc, const char* const* argv, const AppParams& params) {
  MemSetSizes(params.area_kb ? params.area_kb : 512, 0xFFFF);
  g_geometry = ScreenGeometry{80, 25, 0, 0, 0, 0};
  Status s = RuntimeStart(nullptr, argc, argv, StrFromZ(params.app_code),
                          StrFromZ(params.description), params.flags, params.callback);
  if (s) return s;
  if (params.push_console_font) params.push_console_font();
  Status r = 0;
  if (params.main_screen) {
    uint16_t mark = StrMark();
    r = params.main_screen(
        StrFromZ(params.main_screen_reference ? params.main_screen_reference : ""));
    StrRelease(mark);
  }
  return AppEnd(params.callback, r);
}

}  // namespace tl
