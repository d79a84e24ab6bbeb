// Screen definitions (module Screens): screen references, the two sources of
// a screen (the file pair N.PPN / N.PAN and definition strings), the
// parameter names and how their values are found, and the compiled screen
// kept in the screen table.
//
// A compiled screen is a Screen record: its field records (ScreenField),
// the labels and caption it shows, its compiled parameter text and the
// initial screen buffer (the field texts side by side, each at its offset,
// every one its display width long). Field numbers run from 1; screen
// numbers run from 1 (0 = none).
//
// Invariants:
//  1. For every field, offset + width <= buffer_length, and the fields'
//     slices of the buffer do not overlap (offsets follow field order).
//  2. Every ParamSpan lies inside params (length 0 when absent).
//  3. A screen's number never changes while it is in the table; a slot is
//     reused only after ScreenFree (when no window level uses it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/strarea.h"
#include "platform/ws.h"

namespace tl {

constexpr uint16_t kMaxScreens = 32;
constexpr uint16_t kMaxScreenFields = 250;
constexpr uint16_t kScreenNameMax = 31;
// Longest display width of a field (the buffer of 250 such fields fits 16 bits).
constexpr uint16_t kFieldWidthMax = 250;

// ---- Parameter numbers ---------------------------------------------------------
// ORDER PARAMS: the numbers select names from the seven lists of screen.cpp.
enum ScreenParamId : int {
  // list 7 (1-9)
  kParModules = 1, kParMenu, kParCaller, kParSubmenu, kParLoad, kParExec, kParCounter,
  kParMaxIdsAttr, kParStatMsg,
  // list 6 (11-29)
  kParScreenSize = 11, kParSet, kParOpen, kParEdit, kParNoEdit, kParWrite, kParDoc, kParDocSets,
  kParHelp, kParSaved, kParHidden, kParRelOpt, kParUnicNdx, kParAutoNdx, kParKeyMap, kParScanDef,
  kParScanWin, kParScanSet, kParVoidMode,
  // list 5 (31-48)
  kParNumCab = 31, kParWriteCab0, kParWriteCabs, kParWriteLins, kParFitClc, kParFtClc,
  kParReadCabs, kParReadLins, kParLnIns, kParLnDel, kParAlarmLins, kParBounds, kParDocTypeTxt,
  kParMode, kParFastFind, kParFldUpdate, kParBeginFld, kParMaxLin,
  // list 4 (51-67)
  kParFd = 51, kParAlarm, kParAssign, kParLnAssign, kParFileDef, kParPerform, kParUpdFields,
  kParWidths, kParTypes, kParWindows, kParClear, kParOnConfirm, kParOnCancel, kParUsrCond,
  kParIk1, kParIk2, kParIk3,
  // list 3 (71-81)
  kParAtEnd = 71, kParBrkEnd, kParBreak, kParCond, kParMaxLine, kParLineStep, kParTotalBase,
  kParContinue, kParExtraStep, kParTitle, kParWd,
  // list 2 (91-99)
  kParDevice = 91, kParDocName, kParAcBound, kParIndex, kParLimits, kParAuxLoad, kParReset,
  kParSteps, kParPrcName,
  // list 1 (101-116)
  kParAcceptPrc = 101, kParWinName, kParProgMode, kParParmFile, kParParmFileWrite,
  kParSourceFile, kParImpMode, kParRdExp, kParWrExp, kParEotExp, kParRdCond, kParTarget,
  kParLoadImport, kParMnuImport, kParAutoImport, kParStruct,
};

// ---- Screen references ---------------------------------------------------------

struct ScreenRef {
  char window[kScreenNameMax + 1];  // item 1 before any ";"
  char name[kScreenNameMax + 1];    // the screen name: the alternative, else window + number
  uint16_t number;                  // item 2
  uint16_t columns, rows;           // items 3, 4 (0: the placement grid)
  uint16_t main_file;               // item 5
  uint16_t extra;                   // item 6; 0xFFFF when not given
  uint16_t mode;                    // item 7
  std::string pending;              // item 8: assignment put on stack 34 at open
  std::string text;                 // item 9
  uint16_t number10;                // item 10
};
// Parses a reference ("TLMAIN,1,0,0,2,5"). 0; 163 when item 1 is empty or a
// name is longer than kScreenNameMax.
Status ParseScreenRef(DynString ref, ScreenRef* out);

// ---- Field and screen records ----------------------------------------------------

// Flag word of a field.
constexpr uint16_t kFldClear = 1;         // cleared with the others (unless its CLEAR$ item is not 0)
constexpr uint16_t kFldBound = 2;         // bound to a data-file field
constexpr uint16_t kFldAssign = 4;        // has an ASSIGN$ expression
constexpr uint16_t kFldMainFile = 16;     // bound to the screen's main file
constexpr uint16_t kFldPerform = 32;      // has a PERFORM$ (or NAME$ follow-up)
constexpr uint16_t kFldUpdFields = 64;    // has an UPDFIELDS$ item
constexpr uint16_t kFldWindowCond = 256;  // its WINDOWS$ item has a condition
constexpr uint16_t kFldEditable = 512;    // edit mode not 0
constexpr uint16_t kFldAlarm = 1024;      // has an ALARM$ expression

// Edit modes.
constexpr uint8_t kEditReadOnly = 0;
constexpr uint8_t kEditHidden = 81;

// The per-field items located in the compiled parameter text.
// ORDER FIELDPARAMS: kFieldParamNumbers in screen.cpp.
enum FieldParamKind : uint8_t { kFpFd, kFpAssign, kFpAlarm, kFpPerform, kFpUpdFields, kFpWindows,
                                kFpCount };
struct ParamSpan {
  uint16_t offset;
  uint16_t length;  // 0: absent
};

struct ScreenField {
  int16_t row, col;  // 1-based grid position of the input
  uint16_t width;         // display width (cut to the window)
  uint16_t stored_width;  // width of the type (record field width when bound)
  uint16_t input_width;   // characters the control accepts
  uint8_t edit_mode;      // 0 read-only, 81 hidden, else the edit order
  uint16_t file, field;   // binding; 0 when unbound
  uint16_t flags;         // kFld*
  ParamSpan params[kFpCount];
  uint16_t offset;  // of its text in the screen buffer
  char type;        // type code shown (V resolved)
  Hwnd control;     // 0 while it has none
};

// A static text of the screen (a PAN text line or a definition label).
struct ScreenLabel {
  int16_t row, col;
  bool right_aligned_end;  // col is where the text ends (a definition label without position)
  std::string text;
};

// A field of a definition string, as written (for CaptureValues).
struct DefinitionField {
  std::string label;    // part 1, evaluated
  std::string target;   // part 3 (or part 1 when part 3 is empty)
  std::string initial;  // part 4 (empty: none)
  bool has_initial;
  std::string alternative;  // part 5
};

struct ColourSlot {
  int id;  // 0 free
  int colour;
};

struct Screen {
  bool used;
  char name[kScreenNameMax + 1];  // screen name ("" for definition screens)
  uint16_t field_count;
  uint16_t first_edit, last_edit;  // editable range, 1-based; 0 when none
  uint16_t doc_first;              // BEGINFLD% - 1, at least 0
  uint16_t relations;              // entries of section 7 when compiled
  uint16_t main_file;
  uint8_t index_options;  // 1 UNICNDX%, 2 AUTONDX%
  uint16_t mode_flags;    // stored by ScreenSetWin
  int16_t keymap;
  uint8_t bar_kind;
  uint16_t pos_set, pos_ik1, pos_relopt;  // offsets in params, 0xFFFF when absent
  uint16_t index;                         // INDEX% (1 when 0)
  uint16_t columns, rows;                 // the grid the widths were cut to
  uint16_t buffer_length;
  uint16_t users;  // window levels on it
  std::vector<ScreenField> fields;
  std::vector<ScreenLabel> labels;
  std::vector<DefinitionField> definition;  // empty for file screens
  bool from_definition;                     // its parameter text is on stack 31
  std::string caption;                      // from a "<?>" text line
  std::string params;                       // compiled parameter text
  std::string buffer;                       // initial screen buffer (blanks)
  std::vector<ColourSlot> attrs;            // MAX_IDS_ATTR% slots
  ScreenRef ref;
};

// ---- The screen table ----------------------------------------------------------

// The screen of that number; null when none.
Screen* ScreenGet(uint16_t screen);
// The current compiled screen (the one ScreenParam reads) and its number.
Screen* ScreenCurrent();
uint16_t ScreenCurrentNumber();
void ScreenSetCurrent(uint16_t screen);
// Number of screens in the table.
uint16_t ScreenCount();
// A compiled screen of that name (file screens); 0 when none.
uint16_t ScreenFind(DynString name);
// Removes a screen nobody uses (users 0). 0; 163 for no such screen; 177
// when a level still uses it.
Status ScreenFree(uint16_t screen);
// Empties the table (tests, shutdown).
void ScreensReset();
// The field record, null for a field outside 1..count.
ScreenField* ScreenFieldGet(Screen* s, uint16_t field);
// The field's FD$ name (a view of the parameter text; empty when none).
DynString FieldVarName(const Screen* s, uint16_t field);
// The field's item of a per-field parameter (a view; empty when absent).
DynString FieldParamText(const Screen* s, uint16_t field, FieldParamKind kind);
// The field whose FD$ name is name; 0 when none.
uint16_t FieldByVarName(const Screen* s, DynString name);

// ---- Parameters ------------------------------------------------------------------

// The name of parameter n, with "<prefix>." when _AUX is not 0; empty for an
// unknown number.
DynString ParameterName(int n);
// The value of parameter n in the current screen's parameter text (see the
// fallbacks on ScreenParamIn); item > 0 gives that comma item.
DynString ScreenParam(int n, int item);
// The same in a given parameter text (a screen that is not current).
// Without the setting (also without the prefix), a name without "(" falls
// back to the global variable of that name (every "%" removed).
DynString ScreenParamIn(DynString params, int n, int item);
// The value evaluated as a whole number; def when there is none.
int32_t ScreenParamNumber(int n, int32_t def);

// ---- Building screens ------------------------------------------------------------

// What a source hands to CompileScreen.
struct ScreenBuild {
  std::vector<ScreenField> fields;  // row, col, width, type, file, field filled in
  std::vector<ScreenLabel> labels;
  std::vector<DefinitionField> definition;
  bool from_definition = false;
  std::string caption;
  std::string params;  // the parameter text
  std::string name;
  uint16_t columns = 0, rows = 0;  // the window grid (0: the placement grid)
  uint16_t main_file = 0;
  bool fields_from_layout = false;  // the field count comes from the layout
  bool auto_bind = false;           // FD$ names bind to main-file fields of that name
  ScreenRef ref{};
};
// Compiles and stores the screen; its number in *screen. 0; 176 when the
// table is full; 163 for more than kMaxScreenFields fields; 146 when the
// parameter text passes 65,535 bytes.
Status CompileScreen(ScreenBuild& build, uint16_t* screen);

// Mode flag of a screen reference (item 7): fields whose FD$ name is a field
// of the main file are bound to it when FILEDEF$ does not say otherwise.
constexpr uint16_t kScreenModeAutoBind = 0x20;
// Loads N.PPN / N.PAN for the reference's screen number and compiles it; a
// screen already compiled under the same screen name is reused. 0; 164 (with
// the name) for a missing file (a missing PAN is allowed with
// allow_missing_layout); 163 for an unreadable PAN line (reported with the
// line in the error context).
Status OpenScreenFile(DynString window_name, DynString ref, uint16_t* screen,
                      bool allow_missing_layout = false);
// The content lines numbered `number` of a definition file text of kind 1
// (PPN), 2 (PAN), 3 or 4, in file order (column layouts with blanks read as
// zeros). For the fuzzer and OpenScreenFile.
void DefinitionLines(std::string_view text, int kind, int number, std::vector<std::string>* out);
// Compiles PAN content lines into fields and labels. 0, or 163 with the bad
// line in *bad.
Status LayoutRead(const std::vector<std::string>& lines, ScreenBuild* build, std::string* bad);

// Capture flags of AcceptWinSelect.
constexpr uint16_t kAcceptNoLabels = 128;  // no labels, no input column
// Parses and compiles a definition string; the parameter text goes on stack
// 31 (the caller pops it when the screen closes). 0; 163 for an empty target
// of a field with a target part, a bad type, or too many fields.
Status AcceptWinSelect(DynString definition, uint16_t flags, uint16_t* screen);

// The caption format applied to a "<?>" caption line (frames the text).
DynString ScreenCaptionText(const Screen* s);

// SCRBACK: when the value names "SCRBACK=VAR$", the variable's name (a view);
// empty otherwise.
DynString ScrBackVariable(DynString value);

}  // namespace tl
