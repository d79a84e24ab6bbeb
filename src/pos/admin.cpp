// The administration: password prompt, menu and configuration screen.
#include "pos/admin.h"

#include "app/errors.h"
#include "app/messages.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/var.h"
#include "pos/close.h"
#include "pos/config.h"
#include "pos/password.h"
#include "pos/sales.h"
#include "pos/ticket.h"
#include "screens/accept.h"
#include "ui/picklist.h"

namespace tl {

namespace {

DynString Z(const char* s) { return StrFromZ(s); }

// The configuration screen's definition with the password field starting
// empty: the stored value is a hash and is never shown.
DynString ConfigurationDefinition() {
  DynString def = MsgText("1016");
  const uint16_t n = ListCount(def, ',');
  for (uint16_t i = 1; i <= n; i++) {
    DynString field = ListField(def, ',', i);
    // A field's third colon part names the variable it fills, and its fourth, replaced below, is
    // the starting value. The first field that targets the password ends the search.
    DynString target = StrTrim(ListField(field, ':', 3), 3);
    if (StrCompare(target, Z(kPosPasswordVar)) != 0) continue;
    field = ListSetField(StrCopy(field), StrMake("''", 2), ':', 4);
    return ListSetField(StrCopy(def), field, ',', i);
  }
  return def;
}

}  // namespace

uint16_t PosAdminEntryOf(uint16_t picked) {
  if (picked == 0 || picked == kPickNothing) return 0;
  // The count is taken from the message at run time, so its items can grow without touching the
  // enum. With two items, picks 1 and 2 both give kAdminTickets, and pick 3 gives 3 - 2 + 1 = 2,
  // kAdminItems.
  const uint16_t tickets = ListCount(MsgText("1013"), ',');
  return picked <= tickets ? uint16_t(kAdminTickets) : uint16_t(picked - tickets + 1);
}

Status PosAdministration() {
  uint16_t m = StrMark();
  DynString stored = PosPasswordStored();
  Status r = StrCheck(stored);
  // An empty stored password skips the prompt. An error in reading it skips both prompt and menu
  // and is shown at the end.
  if (r == 0 && stored.length) {
    DynString def = MsgText("1017");
    CaptureResult c = AskPopup(StrMake("", 0), def);
    r = c.status;
    if (r == 0) {
      DynString values = StrMake(c.values.data(), uint16_t(c.values.size()));
      r = PosPasswordCheck(StrUnquote(ListField(values, ',', 1)), stored);
    }
    if (r != 0) {
      // Cancelling the prompt ends silently; a failed check or capture is shown. Either way the
      // menu stays closed.
      if (r != UserCanceled) ErrorBox(r);
      StrRelease(m);
      return 0;
    }
  }
  if (r == 0) r = PosAdminMenu();
  if (r != 0) ErrorBox(r);
  StrRelease(m);
  return 0;
}

Status PosAdminMenu() {
  uint16_t m = StrMark();
  // Message 1013 must come first, because PosAdminEntryOf treats the lowest picks as its items.
  DynString items = StrConcat(StrConcat(StrCopy(MsgText("1013")), Z(",")), MsgText("1005"));
  uint16_t picked = PickList(MsgText("1004"), items, kPickOwnWindow);
  PickListClose();
  // Only the number picked is needed from here on, so the menu's strings are released before an
  // entry runs.
  StrRelease(m);
  Status r = 0;
  switch (PosAdminEntryOf(picked)) {
    case kAdminTickets:
      r = PosTicketMaintenance();
      break;
    case kAdminItems: {
      if (Hwnd w = PosWindow()) WsShowWindow(w, SW_SHOWNORMAL);
      PosMaintenanceFn fn = PosItemMaintenance();
      r = fn ? fn(Z(kPosItemMaintenance), kPosItemMaintenanceMode) : Status(FEATUREREMOVED);
      // Set whatever the maintenance returned; the OR keeps the other flags in the same variable.
      SysIntSet(kSysUser03, int16_t(SysInt(kSysUser03) | kPosFlagRebuild));
      break;
    }
    case kAdminConfiguration:
      r = PosConfigureUser();
      break;
    case kAdminCashClose:
      r = PosCashClose();
      break;
    case kAdminPeriodClose:
      r = PosPeriodClose();
      break;
    default:
      break;
  }
  return r;
}

Status PosConfigureUser() {
  uint16_t m = StrMark();
  // The stored password (a hash) is kept aside: the capture assigns the
  // typed entry to PSW$, and an empty one means "keep it".
  Status r = VarGet(Z(kPosPasswordVar));
  // Copied at once, because StrNewest refers to the latest string and later calls make new ones. A
  // variable that cannot be read counts as an empty password.
  DynString previous = r == 0 ? StrCopy(StrNewest()) : StrMake("", 0);
  DynString def = ConfigurationDefinition();
  r = StrCheck(def);
  if (r == 0) {
    CaptureResult c = AskPopup(MsgText("1006"), def);
    r = c.status;
  }
  if (r == 0) {
    DynString entered = StrMake("", 0);
    if (VarGet(Z(kPosPasswordVar)) == 0) entered = StrCopy(StrNewest());
    // The previous hash goes along so that an empty entry can keep it. This must come before
    // PosConfigSave, since until then the variable may hold the typed text.
    r = PosPasswordSet(StrTrim(entered, 3), previous);
    // Never leave a typed password in the clear behind a failure.
    if (r != 0) VarSet(Z(kPosPasswordVar), previous);
  }
  // Reached with an error after a cancelled capture or a failed password change, and then nothing
  // is saved.
  if (r == 0) r = PosConfigSave();
  StrRelease(m);
  return r;
}

}  // namespace tl
