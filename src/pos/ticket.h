// Tickets: what happens to a ticket once its lines are on the sales screen.
// Finishing it (PRN prints it, CTA opens the cash drawer), numbering it after
// the last ticket on file, saving it as a document (header and lines), the
// entry it appends to the ticket registry, the reprint of the last ticket,
// the seller choice, the "C" key, deleting the last ticket and reopening an
// old ticket for correction. The closings are close.h.
//
// Everything here works on the current window level's screen (the sales
// screen: its DOC$, DOCSETS$ and document parameters) and the current data
// file (the ticket file, opened by the screen's OPEN$).
//
// States of the ticket on the screen:
//
//   empty --lines added--> lines --PosFinishTicket ok--> empty (next sale)
//     ^                      |  \--a step failed--> lines (kept on screen)
//     |                      +--"C"--> empty
//     +--"C" on empty: PosDeleteLastTicket (asks)
//   PosTicketMaintenance: an old ticket --> lines, maintenance mode on; it
//   leaves the mode when finished (same number) or cleared with "C".
//
// Invariants:
//   1. A ticket number is given only from the last record on file, after the
//      previous ticket's save committed: a killed finish leaves the last
//      saved ticket the highest, so no number is ever given twice. Between
//      tills sharing the file, the number is read (from the index as the
//      last save left it) and the ticket saved under one hold of the file's
//      lock: no other till's save can come between them.
//   2. The registry entry is written only after the ticket (header and every
//      line) is on disk: a ticket named in the registry is in the file whole.
//      The entry itself is synced before the receipt prints.
//   3. The screen is cleared only after every step succeeded; a failure
//      leaves the ticket on the screen to be finished again.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"
#include "data/grid.h"
#include "platform/ws.h"

namespace tl {

// POS flag bits of _USER03 used by tickets and closings.
constexpr int16_t kPosFlagMaintenance = 8;   // an old ticket is on the screen
constexpr int16_t kPosFlagPeriodClose = 32;  // a period close is in progress

// The registry: the file, the device every entry goes to, its templates.
constexpr const char* kPosRegistryFile = "tlregistry.log";
constexpr const char* kPosRegistryDevice = "tlregistry.log /LP=0";
constexpr const char* kPosRegistryDoc = "TLREGISTRY.PDC";
constexpr const char* kPosRegistryFoot = "TLREG_FOOT.PDC";
// An entry is printed on a scratch file first, then appended to the registry
// in one write: a kill while the document prints pieces of a line would
// otherwise leave a torn entry that the next one is glued to.
constexpr const char* kPosRegistryScratch = "tlregistry.entry";
constexpr const char* kPosRegistryScratchDevice = "tlregistry.entry /LP=0";
constexpr uint16_t kPosRegistryEntryMax = 16384;

// Display field 1 (the total): its control and its colours.
constexpr int kPosField1Control = 2000;
constexpr int kPosField1Colour = 4;
constexpr int kPosField1MaintColour = 7;

// Prints document (TLREGISTRY.PDC for the current record, or the footer) and
// appends it to the registry file in one write, after a line end when the
// file's last entry was torn, and synced to the disk (FsSync). 0, the print's error, 136 (the printed entry
// cannot be read back or is over kPosRegistryEntryMax bytes) or 137 (the
// registry cannot be written).
Status PosRegistryAppend(DynString document);

// The sales screen hands its ticket (document 0) and its window to the
// ticket operations at the end of PosInit (null, 0 at shutdown). The window
// may be 0 (no colours are set then).
void PosTicketAttach(Grid* ticket, Hwnd window);
// The attached ticket; null when none.
Grid* PosTicketGrid();

// Finishes the ticket: print 1 (PRN) or 0 (CTA). With lines: for PRN the
// seller is chosen first (a cancel ends here with 0, nothing changed); the
// ticket is numbered (unless in maintenance mode), saved, its header read
// again and the registry entry appended, all under the ticket file's lock
// (waiting up to 3 s for another till's hold; 175 after), then, for PRN,
// the ticket printed.
// Without lines, PRN reprints the last ticket. The drawer bytes (OPDRW$) go
// to DOC$'s device for CTA and for an empty ticket. After full success with
// lines the ticket is cleared (PosClearKey). 0 or the first failing step's
// code; the steps already done stay done.
Status PosFinishTicket(Grid* ticket, int print);

// Sets SELLER$: from the sellers of VEN$ (the variable named by message
// 1015's fourth field), a pick list titled with message 1008 when there are
// two or more; the only one without asking; empty when there is none. 0, or
// 122 when the choice was cancelled (SELLER$ empty).
Status PosChooseSeller();

// Prints ticket number of file on DOC$'s device with DOC$'s document and
// the screen's DOCSETS$. The read's status (127 when no such ticket) or the
// print's result.
Status PosPrintTicket(uint16_t file, DynString number, DynString doc);

// Sends the drawer-opening bytes of OPDRW$ to DOC$'s device, unconverted.
// Nothing when OPDRW$ is empty or the device does not open (no error, as a
// drawer that does not open must not stop a sale). Never fails.
void PosOpenDrawer(DynString doc);

// The keypad's "C": a ticket with lines is emptied (fields refreshed with
// mask 17, GridClear); an empty one asks to delete the last ticket. Leaves
// maintenance mode (field 1 back to colour 4). 0 or the error.
Status PosClearKey();

// Asks message 1012 with the last ticket's number and, on yes, deletes its
// header and lines; the ticket file's images are kept. 127 (shown) when the
// file has no ticket; 0 on no; otherwise the deletion's result (shown).
Status PosDeleteLastTicket();

// Asks a ticket number (message 1014) and loads that ticket into the sales
// screen's ticket in maintenance mode (field 1 colour 7, fields refreshed
// with mask 118). 0, 122 when cancelled, 127 when there is no such ticket
// (shown), or the load's error.
Status PosTicketMaintenance();
// The load itself, for a number already known (the capture's answer). The
// ticket on screen is replaced. 0, 127 (no such ticket) or an error.
Status PosTicketLoad(DynString number);

// The ticket file's key prefix of ticket number (the number as key 1's
// first field stores it). Uses image 1 of file; new string or error string.
DynString PosTicketKey(uint16_t file, DynString number);

}  // namespace tl
