// Field capture: the window levels screens open on, the event dispatcher
// that hands every event of a screen window to the level's callback and to
// the default actions, the field value operations with their action masks,
// navigation, validation, confirm and cancel, pending assignments and the
// scanner input.
//
// Window levels form a stack (at most kMaxLevels). Each level holds its
// window, its compiled screen, its current field, its callbacks, its screen
// buffer and a saved copy (each the screen's buffer_length long, blanks when
// opened) and, when the screen has a main data file, two copies of that
// file's record (as read and as edited).
//
// States of a level's capture:
//
//   open --(events)--> open --confirm--> ended (exit key confirming)
//                         \---cancel---> ended (result 122)
//
// A capture ends when its level is ended and its window's loop returns
// (RunWindowEnd); CaptureValues then closes the level.
#pragma once
#include <cstdint>
#include <string>

#include "core/strarea.h"
#include "lang/var.h"
#include "platform/ws.h"
#include "screens/screen.h"

namespace tl {

constexpr uint16_t kMaxLevels = 16;

// Action masks of the field operations.
constexpr uint16_t kMaskRaw = 1;          // compute: not from the record; set: no conversion
constexpr uint16_t kMaskRecord = 2;       // compute: from the bound field of the current file
constexpr uint16_t kMaskAssign = 4;       // compute: from ASSIGN$
constexpr uint16_t kMaskWrite = 16;       // set: write into the bound record field
constexpr uint16_t kMaskPerform = 32;     // set: run PERFORM$
constexpr uint16_t kMaskUpdFields = 64;   // set: refresh the UPDFIELDS$ fields
constexpr uint16_t kMaskForce = 128;      // set: store even when unchanged
constexpr uint16_t kMaskSaved = 0x200;    // compute: from the saved buffer; navigation: editable
constexpr uint16_t kMaskRefresh = 1;
constexpr uint16_t kMaskClear = 17;
constexpr uint16_t kMaskPut = 118;
constexpr uint16_t kMaskPutNoRead = 116;
constexpr uint16_t kMaskRecompute = 246;

// Callback of a level: the event; its result (bit 2 dropped) is the event's.
// A result below 122 with bit 2 set hands the event on to the default action
// table, whose result then counts (a callback handles the events it knows
// and leaves the rest with 2). Results: 64 confirm, 126 bad data (shown),
// bit 8 below 122 closes the main window, above 121 shown as errors.
using ScreenCallback = uint16_t (*)(Hwnd window, uint16_t event, void* data);
// The second callback: asked for a follow-up event after a result of 0 or
// 2; 0 for none.
using ScreenFollowUp = uint16_t (*)(Hwnd window, uint16_t result, void* data);

// Level option: no callback.
constexpr uint16_t kLevelNoCallback = 0x80;

struct ScreenLevel {
  Hwnd window;
  uint16_t screen;
  uint16_t current_field;  // 1-based; 0 none
  ScreenCallback callback;
  ScreenFollowUp second;
  void* data;
  uint16_t options;
  uint16_t exit_key;  // key code of the key that ended the capture
  bool ended;
  bool cancelled;
  bool focused_once;
  bool own_window;    // made by RunPopup: destroyed when the capture ends
  bool line_editing;  // the maintenance engine edits document lines (state 4)
  uint16_t file;   // the main data file (0 none)
  uint16_t index;  // active index
  std::string buffer;
  std::string saved;
  std::string record_read, record_edit;
};

// ---- Levels ----------------------------------------------------------------------

// Opens a level on the screen for window (0 while the window is not made
// yet: ScreenLevelAttach gives it later) and makes it current. 0; 177 when
// the stack is full or the screen does not exist.
Status ScreenLevelOpen(uint16_t screen, Hwnd window);
void ScreenLevelAttach(Hwnd window);
// Closes the current level (the screen is freed when no level uses it any
// more and free_screen is set). Nothing when none is open.
void ScreenLevelClose(bool free_screen = true);
// The current level (null when none), the count, and the level of a window.
ScreenLevel* ScreenLevelCurrent();
uint16_t ScreenLevelCount();
ScreenLevel* ScreenLevelOf(Hwnd window);
// Makes level i (0-based) current, with its screen and key map.
void ScreenLevelSelect(uint16_t i);

// ---- Callbacks and dispatch --------------------------------------------------------

// Installs the callbacks of the current level (ignored with kLevelNoCallback).
void ScreenActionSet(ScreenCallback callback, ScreenFollowUp second, void* data);
// The default handling of events 29 (close the window) and 95 (focus the
// first editable field); 163 for any other event.
Status ScreenActionWinDefault(Hwnd window, uint16_t event);
// Stores the flags in the current screen; flag 1 creates no controls and
// empties section 38; otherwise the controls of every field (or, with an
// editable range F..L, of the fields outside it).
Status ScreenSetWin(uint16_t flags);
// Dispatches an event of a window of the current level: callback, then the
// defaults; handles the results 64, 126, bit 8 and those above 121.
uint16_t ScreenEvent(Hwnd window, uint16_t event);
// The default action table for one event (what a level without callback
// gets); a callback may call it for the events it leaves alone.
uint16_t ScreenDefaultAction(Hwnd window, uint16_t event);

// Installs the screens layer into the windowing layer (event dispatcher,
// placement and colour hooks) and the field variables into the variable
// store (system-value provider). Call once after the runtime started (and
// again after UiReset); harmless to repeat.
void ScreensInstall();
// Takes every level and screen down (tests, the end of a console command).
void ScreensShutdown();
// The provider the field variables chain to when they are the installed
// system-value provider, else null (so the grid names are not chained in a
// second time, which would make the two providers call each other).
SysValueHook* ScreensProviderBehind();

// ---- Field values ----------------------------------------------------------------

// Computes and sets every field from first to last (-1: the last) whose flag
// word shares a bit with mask. The first error stops.
Status RefreshFields(uint16_t mask, int first, int last);
// The field's value text (new string or view); an error string on failure.
DynString ComputeFieldValue(uint16_t mask, uint16_t field);
// Stores, converts, writes through and follows up (see the masks). 0 or the
// first error (the conversion error keeps the old text).
Status SetField(uint16_t mask, uint16_t field, DynString text);
// Stores the text in the screen buffer (padded or cut to the width) and the
// control, without conversion. 0; 163 for no such field.
Status SetFieldText(uint16_t field, DynString text);
// The field's text without the buffer's padding (a view of the level's
// buffer, valid until the next change); empty for no such field.
DynString FieldText(uint16_t field);
// The stored form of a logical text: '1', '0' or ' ' (blank); accepts the
// stored digits and the display words' keys.
char LogicalStored(DynString text);
// Flag 16: screen buffer -> saved copy; else saved copy -> screen buffer.
Status CopyFieldTexts(uint16_t flags, uint16_t first, uint16_t last);

// ---- Navigation and validation ---------------------------------------------------

// 0 when the field's ALARM$ holds; 126 (message from the variable or the
// condition in the error context) or the condition's own code.
Status ValidateField(uint16_t field);
// The next (step +1) or previous (-1) editable field; -1 past the end of a
// screen without range (inside a range it wraps and sets _SCRSTAT bit 16).
int NextField(uint16_t current, int step);
// Makes field n current and focuses its control.
Status GoToField(uint16_t field);
// Takes the pending assignment on top of stack 34 (what event 91 does): its
// first item names a variable put into the current field (mask 118), its
// second lists fields refreshed with mask 116. 0 or the first error.
Status ScreenPendingTake();
// SCRBACK: when ON_CONFIRM$ names "SCRBACK=VAR$", the variable's value is
// copied back into the screen buffer when it fits (the maintenance window
// preparing the screen for input again). 0 or the variable's error.
Status ScrBackRestore();
// Confirm and cancel of the current level (what events 25/100, 22 and 21 do).
Status ScreenConfirm(Hwnd window, uint16_t event);
Status ScreenCancel(Hwnd window, uint16_t event);

// Runs the current level's window until its capture ends (confirm, cancel,
// or the window closed or the quit message: both count as cancel). 0 when
// confirmed, 122 when cancelled; 177 without a level and window.
Status ScreenCaptureRun();
// Whether the key that ended a capture confirms it (Enter, Tab, Down, Page
// Down, Ctrl+End).
bool KeyConfirms(uint16_t key_code);

// ---- Scanner -----------------------------------------------------------------------

// The longest scanned code kept; longer ones are dropped.
constexpr uint16_t kScanCodeMax = 20;
// Hands a complete scanned code to the capturing screen: puts it on scan
// queue 30 and raises event 24 on the current level's window. 0; 163 when no
// level is open; 159 when the queue is full.
Status ScanCodeDeliver(DynString code);
// Handles a scan (the default of event 24 for screens with SCANSET$): takes
// the next code, sets _SCAN$, then SCANWIN$/SCANSET$ of the current field.
Status ScanHandle(Hwnd window);

}  // namespace tl
