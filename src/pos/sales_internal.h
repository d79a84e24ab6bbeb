// What the parts of the sales screen share, and what tests and benchmarks
// use to build the window without running its loop.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"
#include "platform/ws.h"

namespace tl {

// The screen number of the sales screen (0 while none is open).
uint16_t PosScreenNumber();
// Builds the sales window (steps 1 to 10 of PosMainWindow): *out gets the
// window (also on failure, when it was made). 0 or the first error.
Status PosMainBuild(DynString screen_reference, Hwnd* out);
// Takes the sales window and its ticket down (the ticket detached, hook 2
// removed, the levels closed, the window destroyed).
void PosMainTakeDown(Hwnd w);
// Called once when the sales window is about to go (a confirmed shutdown,
// or the end of the input): the program takes its screenshot there.
void PosSetEndHook(void (*hook)());
void PosRunEndHook();
// The serial scanner of SCANDEF$ (when CHKSCAN holds) started on the
// window, its readings handed to the screen's scan queue; and stopped.
void PosScannerStart(Hwnd window);
void PosScannerStop();
// The decimal position of the amount pad (tests).
int PosAmountPadPosition();
// Applies one amount-pad key (its label) to a field text with the pad's
// decimal position *d: the new text (a new string). For the pad's handler
// and its tests.
DynString PosAmountPadApply(DynString field_text, char key, int* d);

}  // namespace tl
