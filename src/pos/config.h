// The point of sale's part in the start and the end of the program: its
// application callback, the loading of its configuration files, the control
// strings of the receipt printer, the session mark, the default language,
// the window-size file "config.txt" and the saving of the shop's
// configuration.
//
// Start-up as the point of sale sees it:
//
//   callback 1 (nothing) -> default language when none is set -> runtime
//   initialisation -> callback 2 = PosLoadConfiguration (settings files,
//   language variables, control strings, session marked running) -> the
//   sales window (reads "config.txt") -> callback 3 = session marked ended.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// ORDER: the configuration file list, exactly as the program knows it.
// Start-up reads items 2 to 5 with every "%APPPATH_DATA%\" removed; item 2
// is also the user configuration that the configuration screen writes.
constexpr const char* kPosConfigFiles =
    "%APPPATH_DATA%\\%APNAME%CLCUSR.%DATABASE_HOST%.%DATABASE_DBNAME%.DAT,%APNAME%CLCUSR.DAT,"
    "%APPPATH_DATA%\\%APNAME%PARINI.DAT,%APNAME%CLCFIX.DAT;1,VMCLCUSR.DAT,"
    "%APPPATH_DATA%\\VMCLCUSR.DAT";
constexpr uint16_t kPosConfigFirst = 2;   // first item read at start-up
constexpr uint16_t kPosConfigLast = 5;    // last item read at start-up
constexpr uint16_t kPosConfigUser = 2;    // the file the configuration screen writes
constexpr uint16_t kPosConfigRequired = 1;  // flags bit: the file must exist

// ORDER: the variables addressed by position: 1 and 2 hold control strings
// converted at start-up, 3 the seller of the ticket being finished.
constexpr const char* kPosControlVars = "OPDRW$,PAPCT$,SELLER$";
constexpr uint16_t kPosVarDrawer = 1;
constexpr uint16_t kPosVarPaperCut = 2;
constexpr uint16_t kPosVarSeller = 3;

// The languages of the point of sale; the first is the default.
constexpr const char* kPosLanguages = "EN,ES,FR,DE,IT";

// The application callback: only the low four bits of code count. 1:
// nothing, 0. 2: PosLoadConfiguration. 3: the session is marked ended
// cleanly (SessionMark 0) and that result returned. Others: 0.
Status PosAppCallback(uint16_t code);

// Callback code 2: the configuration files in order (a missing optional file
// is skipped; a missing or empty required one is 164), the language
// variables file (its result ignored), the control strings, then the session
// marked running (after an unclean end that step warns and offers the
// recovery). 0, or the code of the first step that failed.
Status PosLoadConfiguration();

// The start-up list: items kPosConfigFirst..kPosConfigLast of the file list
// with "%APPPATH_DATA%\" removed, joined with "," (new string).
DynString PosStartupConfigList();

// Replaces the value of control variable number position (of
// kPosControlVars) by the bytes its comma list of decimal values gives (each
// taken modulo 256); an empty value stays empty. 0 or the variable's code.
Status PosControlBytes(uint16_t position);

// Sets the language item of the environment to the first of kPosLanguages.
// 0 or the store's code.
Status PosDefaultLanguage();

// The window-size file "config.txt" of the current folder: its lines joined
// with "," give the width and the height, in pixels, of the area the main
// window may use.
struct PosWindowSize {
  int32_t width;   // 0 when not given
  int32_t height;  // 0 when not given
  bool given;      // a height was given: use this size, window not maximised
};
// Reads "config.txt" (at most its first 4 KB). A missing or empty file, or
// one without a height, gives {0, 0, false}: the work area, maximised. Never
// fails.
PosWindowSize PosReadWindowSize();

// Saves the shop's configuration after a confirmed configuration screen: a
// clear-text PSW$ is replaced by its hash, then the variables named by the
// third parts of the fields of message 1016 (NOM$, DIR$, CIF$, VEN$, PSW$,
// WPR$), in field order, are written into the user configuration file with
// SettingsSave, which keeps the file's other assignments and loads it again.
// 0 or the first failing step's code (nothing written when hashing fails).
Status PosConfigSave();

}  // namespace tl
