// The centred message pop-up (a notice shown while the program works) and
// the pop-up menu.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "platform/ws.h"

namespace tl {

// Shows the message pop-up, or updates its text. Lines are separated by
// carriage returns. The first call makes a topmost framed window, cell
// height * (lines + 3) high and min(cell width * longest line, screen width
// - 10) wide, centred on the screen; every call repaints it at once (gray,
// the text in white, centred). 0; 179 when it cannot be made; the code of an
// error string.
Status PopupShow(DynString text);
// Destroys the message pop-up; nothing when there is none.
void PopupClose();
// The message pop-up's window, 0 when none.
Hwnd PopupWindow();

// There is no progress pop-up in this system: records FEATUREREMOVED (148)
// with the context text "ProgressPopUpCancel" (unless an error is recorded
// already, which keeps its own) and returns 148, which its callers take as
// "stop".
Status ProgressPopUpCancel();

// Where a pop-up menu opens (desktop coordinates).
using PopupPositionFn = Point (*)();
// Shows a pop-up menu with one item per field of the comma list (at most
// 250; identifiers 1700, 1701...) at the callback's position or else at the
// mouse cursor, its bottom at that point, with the owner (when given)
// brought to the foreground. The chosen item's number from 1, 0 when nothing
// was chosen or there are no items.
int PopupMenu(Hwnd owner, DynString items, PopupPositionFn position);

}  // namespace tl
