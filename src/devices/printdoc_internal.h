// Helpers shared by the files of the document printer (printdoc*.cpp).
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// Item n (from 1) of a ","-list of expressions, cut outside quotes and
// parentheses (a call's arguments may be written with ","), trimmed. A view;
// empty when there is no such item.
DynString DocExpressionField(DynString list, uint16_t n);
// Integer option NAME=VALUE of a line's options; def when absent.
int16_t DocOptionInt(DynString options, const char* name, int16_t def);
// Text option of a line's options, one pair of quotes removed, trimmed
// (empty when absent). A view.
DynString DocOptionText(DynString options, const char* name);

}  // namespace tl
