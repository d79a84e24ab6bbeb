// The report window: printed output shown on screen in a read-only text
// box, with a bar of buttons above it, run modally until the user closes it.
//
// The window is of class "Report" and named "ReportWin", a pop-up with a
// caption, a system menu and a sizing frame, owned by the current window,
// which is disabled while the report is open. Its text box (EDIT, multi-line,
// read-only, both scroll bars) fills the client area below the button bar
// and always holds the focus; Escape in it closes the window.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/strarea.h"
#include "platform/ws.h"

namespace tl {

constexpr int kReportFirstButton = 3000;  // button i (from 0) is 3000 + i
constexpr int kReportTextBox = 3299;
// The text box holds at most this many bytes: a report of 64 MB or more is
// refused.
constexpr size_t kReportTextMax = kEditLongTextMax;

// Shows text (Windows-1252, lines ending in CR LF) in a window sized to
// columns x rows text cells of the current font (plus 24 x 48 pixels; 0
// columns or rows: the screen's width or height), cut to the screen. With
// buttons, a bar of the labels of environment item 0.9, or else of message
// "0020" ("Cancel"), two cells high: pressing button i stores i in _CUREDFLD
// and closes the window. Returns when the window is closed: 0; 146
// (STRINGTOOLONG) for a text of more than kReportTextMax bytes; 179 when the
// window cannot be made.
Status ReportWindowShow(const char* text, size_t n, int columns, int rows, bool buttons);
// The open report window, 0 when none.
Hwnd ReportWindowHandle();

}  // namespace tl
