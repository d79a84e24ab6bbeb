// Wires the recovery options (app/recovery.h) to the layers that serve them:
// the data files of the dictionary, their lock files and reorganisation, and
// the centred message pop-up. The option question (a field capture) is the
// screens layer's to install with RecoverySetAskFlags.
#pragma once

namespace tl {

// Installs the data files' access and the pop-up for RecoveryRun, and
// RecoveryDialog as the dialog the session file opens after an unclean end.
// Harmless to repeat.
void RecoveryInstall();

}  // namespace tl
