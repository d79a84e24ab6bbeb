// The administration of the point of sale: the ADM key's password prompt,
// the administration menu and the configuration screen where the shop keeper
// edits the shop's name, address, fiscal identity, sellers, password and
// printer.
#pragma once
#include <cstdint>

#include "core/status.h"

namespace tl {

// The item maintenance window the menu opens, and its mode.
constexpr const char* kPosItemMaintenance = "TLMAIN,2,80,23,1,8";
constexpr uint16_t kPosItemMaintenanceMode = 102;

// ORDER: the menu entries after the tickets maintenance (message 1005).
enum PosAdminEntry : uint16_t {
  kAdminTickets = 1,
  kAdminItems,
  kAdminConfiguration,
  kAdminCashClose,
  kAdminPeriodClose,
  kAdminCancel,
};

// The ADM key: the password prompt when a password is set (a wrong one is
// shown as error 175 and ends here), then the menu; a menu error is shown.
// Always 0 (everything is shown here).
Status PosAdministration();
// Shows the menu as a pick list of buttons in its own pop-up and runs the
// chosen entry. 0 (also when cancelled) or the entry's result.
Status PosAdminMenu();
// The menu entry of a pick-list answer: 1-based, relative to the comma items
// of message 1013; 0 for a cancelled or empty pick.
uint16_t PosAdminEntryOf(uint16_t picked);
// The configuration screen: on a confirmed capture the values are assigned
// (the password: an empty entry keeps the stored one, a new one is stored as
// its hash) and saved into the user configuration file. 0, 122 (cancelled,
// nothing changed) or an error.
Status PosConfigureUser();

}  // namespace tl
