// The print dialog: a modal pop-up listing the printers, one of them
// selected, with OK and Cancel; the window below is disabled while it is open.
#pragma once
#include <string>
#include <vector>

#include "core/status.h"
#include "platform/ws.h"

namespace tl {

// Identifiers: the list, and OK and Cancel (IDOK, IDCANCEL).
constexpr int kPrintDialogList = 3360;

// Shows the printers (at most 256 are listed) with item `selected` chosen
// (none when out of range) and runs the dialog. 0 with *chosen the index of
// the printer chosen by OK, Enter or a double click (OK does nothing while
// no printer is selected); 122 (UserCanceled) for Cancel, Escape, closing the
// dialog or a quit message; 179 when the dialog cannot be made.
Status PrintDialog(const std::vector<std::string>& printers, int selected, int* chosen);
// The open print dialog, 0 when none.
Hwnd PrintDialogHandle();

}  // namespace tl
