// The recovery options' access to the data files and the pop-up.
#include "ui/recovery_install.h"

#include "app/recovery.h"
#include "app/session.h"
#include "data/dict.h"
#include "data/lock.h"
#include "data/reorg.h"
#include "ui/popup.h"

namespace tl {

namespace {

Status Unlock(uint16_t file) { return FileLockBreak(file); }
Status Reorganise(uint16_t file) { return FileReorganise(file, nullptr, nullptr); }

}  // namespace

void RecoveryInstall() {
  RecoverySetAccess(
      RecoveryAccess{&DictionaryFileName, &Unlock, &Reorganise, &PopupShow, &PopupClose});
  SessionSetRecovery(&RecoveryDialog);
}

}  // namespace tl
