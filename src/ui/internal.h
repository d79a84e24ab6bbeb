// Shared inside the windowing layer only: the resets of each part's state
// (called by UiReset) and the class registry of WindowCreate.
#pragma once
#include <string>

#include "platform/ws.h"

namespace tl {

void FontsReset();
void PopupReset();
void ControlsReset();
void ButtonsReset();
void PickListReset();
void LoopReset();

// The window-system class to create a window of `name` with proc: the name
// itself when it is free or already ours with that procedure, else a variant
// name of our own (a title used as class name may collide with a standard
// control's class). Empty when no class can be registered.
std::string UiClassFor(const std::string& name, WndProc proc);

}  // namespace tl
