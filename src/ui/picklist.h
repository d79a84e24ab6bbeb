// The pick list: a modal pop-up from which the user chooses one item of a
// comma list, as a list box or as a column of buttons.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "platform/ws.h"

namespace tl {

// PickList flags.
constexpr uint16_t kPickOwnWindow = 1;    // a pop-up window of its own
constexpr uint16_t kPickListForm = 2;     // a list box (otherwise buttons)
constexpr uint16_t kPickBesideFocus = 4;  // beside the control that has the focus
// The answer when there is nothing to choose from.
constexpr uint16_t kPickNothing = 65535;
// Identifiers.
constexpr int kPickFirstButton = 1500;
// Identifiers 1500..1699: a button form with more items is refused.
constexpr int kPickMaxButtons = 200;
constexpr int kPickListBox = 3350;

// Shows the items (enclosing quotes removed) and runs the pop-up modally
// (the current window is disabled meanwhile). The result, also left in
// _STAT: the chosen item's number from 1; 0 when the choice was cancelled
// (Esc, closing the pop-up) or the pop-up could not be made; 65535 at once
// when the title or the list is empty, or when the button form has more items
// than kPickMaxButtons. The pop-up never passes the screen: the button form
// doubles its columns until the rows fit, and its buttons shrink to the
// columns when they are too wide. Enter chooses the highlighted button
// (nothing while none is highlighted) or the list's caret item; Up and Down
// move the highlight in button form, wrapping around. After a choice the
// pop-up stays open until PickListClose.
uint16_t PickList(DynString title, DynString items, uint16_t flags);
// Destroys the pick list's pop-up when it is still open (a pop-up closed by
// Esc is gone already, and the window below it is left alone).
void PickListClose();
// The pick list's pop-up while it is open, else 0.
Hwnd PickListWindow();

}  // namespace tl
