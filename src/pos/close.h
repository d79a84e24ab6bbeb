// The closings of the shop. The cash close prints the closing report (the
// document of DOCNAME$), files a cash record ("caja"), empties the ticket
// file so that ticket numbers start again at 1, clears the items' counters
// through WR_EXP$, and prints the history of the cash records; the period
// close prints the report with PER = 1, then prints and empties the ticket
// registry. Every step after the report waits for "Continue?".
//
// Before a confirmed close deletes the ticket file, the cash file or the
// registry, their files are copied into the close's archive folder
// (archive.h); a failed copy stops the close with nothing deleted.
//
// Steps of PosClose (a "no" ends the close at that point):
//
//   report --Continue? yes--> caja record added --> files closed (RESTORE)
//     --> ticket file archived and deleted --> files opened (OPEN$)
//     --> items rewritten through WR_EXP$ --> PER = 0
//     --> period: "print registry?" yes --> footer appended, registry
//            printed --Continue? yes--> registry archived and deleted
//     --> cash: history printed --Continue? yes--> RESTORE, caja archived
//            and deleted, OPEN$
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// Administration menu entry 4: 127 (shown) with no item or no ticket;
// otherwise PosClose(0, 0), a result of 122 or more shown. The result.
Status PosCashClose();
// Entry 5: PosClose(1, 1), its result shown (0: message 0005). The result.
Status PosPeriodClose();
// The closing report and its continuation, kind 0 cash / 1 period (PER),
// period flag (bit 32 of _USER03). Works on the current screen's DOCNAME$,
// DOCSETS$, COND$, OPEN$ and WR_EXP$ with the ticket file current. 0, 127
// when there is nothing to report, or the first error.
Status PosClose(int kind, int period);

}  // namespace tl
