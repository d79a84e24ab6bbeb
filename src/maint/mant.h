// Record maintenance (module Mant): the windows in which a user browses,
// searches, creates, changes and deletes the records of a data file, and the
// engine that carries out their commands on the file.
//
// A maintenance window is a screen bound to its main data file, with a row
// of command buttons near its top and a status bar at its bottom (index
// button 3101, status text 1481). The window layer (window.cpp) turns
// buttons and keys into command codes, asks the confirmations and shows the
// state; the engine (engine.cpp) opens the screen with its files, computes
// the window state from the field the cursor is in, stores and moves
// (MantCommand), keeps browsing inside the IK$(1) range and closes the
// files again. Selection windows, the F1 menu and the task commands they
// start are in select.cpp.
//
// Command codes: the low byte holds movement flags (datafile.h kMove*), the
// high byte store flags (recordstore.h kStore*).
//
// Window states (MantRec::state):
//
//   0 header capture   1 document type   2 index search   3 editing
//   4 line editing     5 summary editing 6 no current field
//   +8 while a new record is entered (the main file has no current record)
//
//        open --MantInitialState--> 2 (or 3 in capture mode, 8 on an empty file)
//   2 --Enter on a key field, found--> 3 --Esc--> 2 --Esc--> closed
//   any --NEW / empty file--> 8+n --SVE--> 8 (a fresh record) ...
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"
#include "data/grid.h"
#include "platform/ws.h"

namespace tl {

// ---- Command codes ----------------------------------------------------------------

// ORDER MANTCMD: positions in kMantCommands (window.cpp) and the codes below.
enum MantCommandNo : uint8_t {
  kCmdNew = 1, kCmdTop, kCmdPrv, kCmdRld, kCmdNxt, kCmdBot, kCmdFnd, kCmdSve, kCmdIns, kCmdDel,
  kCmdLst, kCmdNls, kCmdBls, kCmdImp, kCmdMde, kCmdDde, kCmdPrn, kCmdTsl, kCmdCount = kCmdTsl
};
constexpr uint16_t kCodeNew = 3841;   // 0x0F01 store when needed, start a new record
constexpr uint16_t kCodeTop = 3876;   // 0x0F24
constexpr uint16_t kCodePrv = 3862;   // 0x0F16
constexpr uint16_t kCodeNxt = 3858;   // 0x0F12
constexpr uint16_t kCodeBot = 3872;   // 0x0F20
constexpr uint16_t kCodeFnd = 64;     // the search screen
constexpr uint16_t kCodeSve = 3840;   // 0x0F00 store and stay
constexpr uint16_t kCodeIns = 3328;   // 0x0D00 add as a new record
constexpr uint16_t kCodeDel = 1602;   // 0x0642 delete, read the record in its place
constexpr uint16_t kCodeLst = 66;
constexpr uint16_t kCodeBls = 70;
constexpr uint16_t kCodeNone = 255;
// The code of command n (1-based in the full command list); kCodeNone for
// commands without one.
uint16_t MantCommandCode(uint16_t n);
// "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL".
DynString MantCommandList();

// Mode flags of a window.
constexpr uint16_t kMantShowRecord = 0x04;  // shows a record when it opens
constexpr uint16_t kMantOwnFiles = 0x10;    // opens the screen's file set (main file exclusive)
constexpr uint16_t kMantCapture = 0x20;     // starts in state 3, computes every field
constexpr uint16_t kMantDropLayout = 0x08;  // asks MantWindow to drop the .PAN (kept: installation data)
constexpr uint16_t kMantNoLossCheck = 0x8000;
// The mode of a selection window's maintenance window and of the POS item
// maintenance.
constexpr uint16_t kMantDefaultMode = 102;

// Window states.
constexpr uint8_t kStHeader = 0, kStDocType = 1, kStIndex = 2, kStEdit = 3, kStLines = 4,
                  kStSummary = 5, kStNoField = 6, kStNew = 8, kStKeep = 255;
constexpr uint16_t kNoField = 0xFFFF;

// Engine results besides 0 and the statuses of the record engine.
constexpr Status kMantAgain = 124;  // MantKeyFilter: move once more
constexpr Status kMantEnd = 8;      // MantCancelCheck: the window ends
constexpr Status kMantStop = 1;     // MantCancelCheck: the cancel stops
constexpr Status kMantClosed = 4;   // MantClose done: the window may close

// ---- The window record ----------------------------------------------------------------

// One per open maintenance window, kept with its window level (ScreenLevel::data).
struct MantRec {
  bool used;
  Hwnd window;
  Hwnd parent;             // the window it was opened from (a selection window); 0 none
  uint16_t mode;           // the window mode
  uint16_t main_file;      // M; 0 none
  uint16_t relations;      // section 7 entries before the open (U)
  uint8_t state;           // window state
  uint8_t before;          // the state before the event being handled (follow-ups)
  uint16_t event;          // the event being handled
  uint16_t select_field;   // the field that opened a selection window
  bool shown;              // the last error was shown already (the help page box)
  bool follow;             // an event was handled whose follow-up is still to be asked
  uint16_t key_fields[8];  // scratch of MantKeyFieldList
  bool files_opened;       // the open pushed a file set
  bool gives_back;         // its reference leaves a pending assignment for the caller
  bool closed;             // MantClose ran
  bool document;           // the screen edits a document (an editable range of line fields)
  // The scanner's reading handler before the window opened (put back at its close).
  Status (*scan_previous)(DynString reading);
  bool scan_taken;         // the open installed its own reading handler
  Grid grid;               // a document's lines
};
// The window record of the current level; null when it is no maintenance window.
MantRec* MantCurrent();

// ---- The window layer (window.cpp) ----------------------------------------------------

// Opens the maintenance window of the screen reference, runs it until it
// closes and closes its files again. The mode is item 7 of the reference, or
// default_mode when that is 0. 0 (also after Esc), or the error of the open
// (the window is then gone; nothing was changed).
Status MantWindow(DynString reference, uint16_t default_mode);
// Creates the window (parent 0: a kind-3 window of the reference's size) and
// opens its screen with MantOpen; *rec gets the window record. 0 or the
// error (the window destroyed again); 179 without a window (163 with a parent).
Status MantCreateWindow(DynString reference, uint16_t mode, Hwnd parent, WndProc proc,
                        MantRec** rec);
// Creates the button bar (flags: low four bits the bar, 16 and more also the
// status bar with those flags) of the current window; visible: the command
// numbers that get a button (empty: all). 0 or 179.
Status MantButtonBar(uint16_t flags, DynString visible);
// The window's screen callback and the maintenance actions.
uint16_t MantActionWin(Hwnd window, uint16_t event, void* data);
uint16_t MantAction(Hwnd window, uint16_t event, MantRec* rec);
// Sets the state (unless kStKeep), the buttons, the index button, the status
// text and the enabled fields; puts the focus on the current field.
Status MantUpdateBar(uint8_t state, DynString text, MantRec* rec);
// The status line: the mode name of the state, text and STATMSG$. New string.
DynString MantStatusText(uint8_t state, DynString text);
// 0 (the cancel goes on: the state went down), kMantStop or kMantEnd.
Status MantCancelCheck(MantRec* rec);
// Confirmation, MantCommand on the main file, messages, refresh. 0, 122
// (delete answered no), an information result (1..121, shown) or an error.
Status MantSaveOrDelete(uint16_t code, MantRec* rec);
// The "Fields Selection" search. 0 found, 122 cancelled, a status shown.
Status MantSearch(MantRec* rec);
// Switches the main file to its next index (1 after the last).
Status MantNextIndex(MantRec* rec, uint16_t file);
// Searches text on the active index; an empty text switches the index (2).
Status MantIndexSearch(DynString text, uint16_t index, MantRec* rec);

// ---- The engine (engine.cpp) -----------------------------------------------------------

// Opens the screen of the reference on a new window level for window, with
// its file set (mode kMantOwnFiles) and update relations, and positions the
// main file. 0, 0xFFFF, or an error of 128 or more (the level is closed).
Status MantOpen(DynString reference, uint16_t mode, Hwnd window, MantRec* rec);
uint8_t MantInitialState(uint16_t mode);
Status MantCommand(uint16_t file, uint16_t code);
Status MantStore(uint16_t file, uint16_t code, Status last_status);
// flags may be null (no movement flags).
Status MantKeyFilter(uint16_t file, Status status, uint16_t* flags);
Status MantFind(DynString text, uint16_t key);
// The search text of index n. New string or view.
DynString MantKeyText(uint16_t n);
// The screen fields showing the key fields of index n (at most 8). Count.
uint16_t MantKeyFieldList(uint16_t n, uint16_t out[8]);
// The editable fields that are no key fields (out holds kMaxScreenFields). Count.
uint16_t MantEditFieldList(uint16_t n, uint16_t* out);
uint8_t MantFieldState(uint16_t field, MantRec* rec);
// 1 when the state changed, else 0.
Status MantSetState(uint8_t state, MantRec* rec);
void MantEnableButtons(uint8_t state, uint8_t bar_kind);
// The follow-up event, or 0xFFFF for none.
uint16_t MantFollowUp(uint8_t before, uint8_t after, uint16_t event);
// Releases the relations and files of the current level and closes it.
// 0 or the first error.
Status MantClose(MantRec* rec);
// Event 23: the serial scanner's poll timer found bytes at port; its reading
// goes to the top window's scan handling (an error is shown).
void MantScannerPoll(uint16_t port);
// The value of IK$(n) (its items evaluated and joined). New string or view.
DynString MantIkValue(int n);

// ---- Documents (document.cpp) ---------------------------------------------------------

// For a screen with an editable range: the line fields' controls and the
// lines grid. 0 or the error.
Status MantDocOpen(MantRec* rec);
// Loads the lines of the document whose header image 1 holds (none when the
// file has no current record) and shows the first.
Status MantDocShow(MantRec* rec);
// Stores the line on the screen into the grid and shows the line step rows
// further (at least the first).
Status MantDocLineStep(MantRec* rec, int step);
// Inserts a blank line at the current one; deletes the current line (LNDEL$).
Status MantDocInsertLine(MantRec* rec);
Status MantDocDeleteLine(MantRec* rec);
// Saves the header and the lines (all or nothing); 0 or the error.
Status MantDocSave(MantRec* rec);
// Deletes the whole document after the 0025 question; 122 when answered no.
Status MantDocDelete(MantRec* rec);
// Frees the grid.
void MantDocClose(MantRec* rec);

// ---- Selection windows, the F1 menu and task commands (select.cpp) --------------------

// Runs the F1 menu of the current field.
Status MantHelpMenu(MantRec* rec);
// Runs the current field's selection window.
Status MantSelectWindow(MantRec* rec);
// Carries out a task command qualified with default_task (the runtime's
// task dispatcher): Accept and AcceptRun a capture, MantMain a maintenance
// window, Help a help topic, ExpEval statements; 147 for the others.
Status TaskRun(DynString command, uint16_t default_task);
// The processing of a capture window of another screen (a selection window
// run as Accept with a screen reference): hook slots 7 (ACCEPT_PRC%, or
// STEPS$), 6 (PRCNAME$), 5 (DOCNAME$), 4 (PARM_FILE$), filled by the layers
// that run procedures, documents and configuration files. Called once the
// capture was confirmed, with the reference; its status is the window's.
using MantProcessHook = Status (*)(DynString reference);
constexpr uint16_t kHookProcParmFile = 4, kHookProcDocument = 5, kHookProcName = 6,
                   kHookProcSteps = 7;
// The task command of F1 applet n (1 "Calculator", 2 "Add_Applet"); empty
// for another n.
DynString MantAppletCommand(uint16_t n);

// Called when the outermost maintenance window's loop has ended, while the
// window is still shown (the console's end screenshot); null: none.
using MantEndHook = void (*)();
void MantSetEndHook(MantEndHook hook);

}  // namespace tl
