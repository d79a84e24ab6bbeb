// The administrator password (PSW$): kept only as a salted one-way hash
// (Argon2id, libsodium's password-hash string, interactive limits), never in
// the clear in a file. A stored value not in hash form comes from an older
// configuration file: it is taken as the clear-text password, and it is
// replaced by its hash the next time the configuration is saved.
#pragma once
#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// The variable that holds the password.
constexpr const char* kPosPasswordVar = "PSW$";

// True when the text (blanks and tabs around it ignored) is in hash form.
bool PosPasswordIsHash(DynString stored);

// The hash of a clear-text password, as a new string (an error string: 163
// for an empty password, 154 when the hashing cannot get its memory, or the
// string area's code). Every call salts afresh, so two hashes of one
// password differ.
DynString PosPasswordHash(DynString clear);

// Checks an entered password against the stored value: one pair of quotes
// around the entry is removed; the stored value is trimmed of blanks and
// tabs and compared through its hash when in hash form, else byte for byte
// and case-sensitively. 0 when they match, 175 (Permission Denied) when not;
// never records an error (the caller shows it).
Status PosPasswordCheck(DynString entered, DynString stored);

// The stored password, trimmed of blanks and tabs (new string; empty when
// none is set, which means that the administration is open to everyone).
DynString PosPasswordStored();

// Decides the new PSW$ after the configuration screen: a non-empty entry is
// stored as its hash; an empty entry keeps previous. 0 or the hashing's or
// the variable's code (PSW$ unchanged then).
Status PosPasswordSet(DynString entered, DynString previous);

// Replaces a clear-text PSW$ by its hash (nothing for an empty value or one
// already in hash form). 0 or the hashing's or the variable's code.
Status PosPasswordUpgrade();

}  // namespace tl
