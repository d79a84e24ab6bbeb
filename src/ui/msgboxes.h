// Message boxes on the window system: the provider behind MsgBox, AskYesNo,
// AskThen, InfoBox, ErrorBox and Assert once the windows are up.
#pragma once

namespace tl {

// Makes every message box of the runtime a window-system box owned by the
// current window (none for the boxes that must not depend on a window, such
// as the assertion box). When no window of the runtime is open, input
// waiting in the queue is discarded first, so that keys typed ahead do not
// answer the box. Before the window system is started, boxes go to the
// console as before.
void UiInstallMessageBoxes();

}  // namespace tl
