// The sales screen: the program's main window, where a cashier touches item
// buttons arranged in pages, uses the function keys and the keypad, and
// builds the ticket shown in the three display fields. The window is screen
// 1 of "TLMAIN" (the installation's screen files say what the fields,
// expressions and ticket look like); this module lays the window out, makes
// its button panels, builds the item pages and answers every event the
// screen system hands it. Finishing a ticket is ticket.h's.
//
// Invariants:
//   1. While the window lives, the ticket is document 0 (_USER01 = 0): one
//      lines grid owned here, active for the _GRIDn names and attached to the
//      ticket operations; the ticket reader (hook 2) reads that grid.
//   2. Section 5 item i holds the code behind item button 3650 + i of the page
//      on display, and nothing else: the items are rebuilt with the buttons.
//   3. _USER02 is always a page number within 1..P once pages exist.
//
// States:
//
//   built --first focus (95)--> running --OFF/close, answered yes--> destroyed
//     (first-run notice when        ^  \--item maintenance--> pages stale (bit 2)
//      there are no pages)          \------- focus back (91): pages rebuilt ---/
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"
#include "data/grid.h"
#include "platform/ws.h"

namespace tl {

// The main screen's reference, as the entry point passes it.
constexpr const char* kPosMainScreen = "TLMAIN,1,0,0,2,5";

// ORDER: the label lists and names of the panels; identifiers 3000 + k,
// 3600 + k and 3650 + k.
constexpr const char* kPosFunctionLabels = "/#8, <<, >>,nul,pg-,pg+,OFF,adm,prn,cta";
constexpr const char* kPosFunctionNames = "PRV,NXT,DEL,PGP,PGN,OFF,ADM,PRN,CTA";
constexpr const char* kPosFunctionOthers = ",,,PGN,PGP,OFF,ADM,PRN,CTA";
constexpr const char* kPosKeypadLabels = "/#9,7,8,9,4,5,6,1,2,3,0,<<,C";
constexpr const char* kPosKeypadKeys = "7,8,9,4,5,6,1,2,3,0,<<,C";
constexpr const char* kPosAmountKeys = "/#9,7,8,9,4,5,6,1,2,3,0,.,C";
constexpr int kPosAmountDecimalKey = 10;  // ORDER: the "." of kPosAmountKeys
constexpr const char* kPosAmountDefinition = "' ':'212'::0 /SCREENSIZE$='12,8'";
// The colour numbers' table (0 white .. 10 black).
constexpr const char* kPosColours =
    "#FFFFFF,#0000FF,#00FF00,#FF0000,#FFFF00,#E0E0FF,#E0FFE0,#E0A0A0,#C0C0C0,#FFE0E0,#000000";

constexpr int kPosIdDisplay = 2000;   // display fields 2000..2002 (screen fields 1..3)
constexpr int kPosIdFunction = 3000;  // 3000..3020
constexpr int kPosIdKeypad = 3600;    // 3600..3649
constexpr int kPosIdItem = 3650;      // 3650 and above

// Environment sections of the pages.
constexpr uint16_t kPosSecItems = 5;   // item i: code of item button i
constexpr uint16_t kPosSecPages = 10;  // item 0: the page list

// POS flags of _USER03.
constexpr int16_t kPosFlagFirstRun = 1;
constexpr int16_t kPosFlagRebuild = 2;

// The layout record (pixels; every division truncates).
struct PosLayoutRecord {
  int width, height;  // client area
  int left;           // L: left edge of the right-hand panel
  int right;          // R: its width
  int top_height;     // display area height; function keys' top
  int middle_height;  // bottom margin of the function keys
  int item_size;      // item buttons: squares of this size
  int key_size;       // width of the function and keypad keys
  int key_height;     // height of the function keys
  int big_font;       // font height of display field 1
  int small_font;     // font height of display fields 2 and 3
};
PosLayoutRecord PosLayout(int width, int height);

// The platform colour of a colour number (red in the low byte); kNoColor (-1)
// for -1 or a number outside the table.
Color PosColour(int colour);
// Paints an owner-drawn button in its colour; false when the button has no
// colour (the platform look then).
bool PosDrawButton(Hwnd window, const DrawItem* item);

// Creates the sales window from the screen reference and runs it until it is
// destroyed. 0, or the error that stopped it being built.
Status PosMainWindow(DynString screen_reference);
// Opens the screen in window, executes its OPEN$, checks the item file,
// installs the event handler and the ticket reader and creates the ticket.
// 0 or the first error.
Status PosInit(DynString screen_reference, Hwnd window, PosLayoutRecord* layout);

// Walks "articulos": page records make the page list (section 10 item 0)
// and set PVAT; items get the VAT of their page when it is above 0. 0; 127
// when the list cannot be stored; a record engine's error.
Status PosBuildPages();
// The label list of page page (0: the pages rebuilt and page 1), the item
// codes in section 5. A new string, or an error string (163 when
// "articulos" has no REFERENCIA).
DynString PosPageButtons(int page);
// Wraps n into 1..P (nothing without pages), stores it in _USER02 and makes
// the page's buttons.
Status PosShowPage(int n);
// Destroys the item buttons and makes those of page n (0: pages rebuilt).
Status PosCreateItemButtons(int n);

// The screen's action handler (event in the low byte, index in the high).
uint16_t PosScreenEvent(Hwnd window, uint16_t event, void* data);
Status PosFunctionKey(int key);
void PosKeypadKey(int key);
Status PosItemButton(int index);
// Adds a line of the item with that code (what a touch on its button, or
// a scanned code, does). 0 (also for a code that is not there), 122 or an
// error.
Status PosAddItem(DynString code);
// The amount pop-up with its keypad; *text gets the captured text (a new
// string). 0 or an error (122 cancelled).
Status PosAmountPad(DynString title, DynString* text);
// The shutdown questions; destroys the main window on yes.
Status PosShutdown();

// The ticket (document 0) while the sales window lives, else null.
Grid* PosDocument(int index);
// The sales window, 0 when none.
Hwnd PosWindow();

// Item maintenance ("TLMAIN,2,80,23,1,8", mode 102) lives in the maintenance
// layer, which the program connects here: null until then (the entry then
// answers 148).
using PosMaintenanceFn = Status (*)(DynString window_reference, uint16_t mode);
void PosSetItemMaintenance(PosMaintenanceFn fn);
PosMaintenanceFn PosItemMaintenance();

// Tests and benchmarks: what the panels look like now (ids, captions).
int PosItemButtonCount();

}  // namespace tl
