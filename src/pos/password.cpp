// The administrator password: hashing, checking and the upgrade of clear text.
//
// Invariants:
//   1. PSW$ is written only with a hash or with a value that was already
//      stored (an empty entry keeps what was there); nothing here ever stores
//      a clear-text password.
//   2. Clear-text copies made for libsodium live in buffers of ours that are
//      wiped before they are released.
#include "pos/password.h"

#include <sodium.h>

#include <cstring>
#include <memory>

#include "core/text.h"
#include "lang/var.h"

namespace tl {

namespace {

const DynString kPrefixId = {const_cast<char*>("$argon2id$"), 10};
const DynString kPrefixI = {const_cast<char*>("$argon2i$"), 9};

DynString Trimmed(DynString s) { return StrTrim(s, 3); }

bool StartsWith(DynString s, DynString prefix) {
  return s.length >= prefix.length && std::memcmp(s.data, prefix.data, prefix.length) == 0;
}

// libsodium wants NUL-terminated texts; a copy of at most 65,535 bytes plus
// the NUL, wiped when it goes out of scope.
struct SecretZ {
  explicit SecretZ(DynString s) : size(size_t(s.length) + 1), bytes(new char[size]) {
    if (s.length) std::memcpy(bytes.get(), s.data, s.length);
    bytes[s.length] = 0;
  }
  ~SecretZ() { sodium_memzero(bytes.get(), size); }
  SecretZ(const SecretZ&) = delete;
  SecretZ& operator=(const SecretZ&) = delete;
  size_t size;
  std::unique_ptr<char[]> bytes;
};

bool SodiumReady() { return sodium_init() >= 0; }

}  // namespace

bool PosPasswordIsHash(DynString stored) {
  if (StrIsError(stored)) return false;
  DynString t = Trimmed(stored);
  return StartsWith(t, kPrefixId) || StartsWith(t, kPrefixI);
}

DynString PosPasswordHash(DynString clear) {
  if (Status c = StrCheck(clear)) return StrError(c);
  if (clear.length == 0) return StrError(BADINPUTDATA);
  if (!SodiumReady()) return StrError(MEMORYALLOCERR);
  char out[crypto_pwhash_STRBYTES];
  SecretZ pw(clear);
  if (crypto_pwhash_str(out, pw.bytes.get(), clear.length, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return StrError(MEMORYALLOCERR);  // libsodium fails only when it lacks memory
  const size_t n = strnlen(out, sizeof out);
  DynString r = StrAlloc(uint16_t(n));
  if (!StrIsError(r)) std::memcpy(r.data, out, n);
  return r;
}

Status PosPasswordCheck(DynString entered, DynString stored) {
  if (StrIsError(entered) || StrIsError(stored)) return PermissionDenied;
  DynString typed = StrUnquote(entered);
  DynString want = Trimmed(stored);
  if (PosPasswordIsHash(want)) {
    if (!SodiumReady()) return PermissionDenied;
    SecretZ hash(want);
    SecretZ pw(typed);
    return crypto_pwhash_str_verify(hash.bytes.get(), pw.bytes.get(), typed.length) == 0
               ? kOk
               : PermissionDenied;
  }
  // An older file's clear text: byte for byte, case-sensitive.
  if (typed.length != want.length) return PermissionDenied;
  return sodium_memcmp(typed.data, want.data, want.length) == 0 ? kOk : PermissionDenied;
}

DynString PosPasswordStored() {
  uint16_t m = StrMark();
  Status c = VarGet(StrFromZ(kPosPasswordVar));
  if (c) {
    StrRelease(m);
    return StrError(c);
  }
  return StrKeep(m, StrCopy(Trimmed(StrNewest())));
}

Status PosPasswordSet(DynString entered, DynString previous) {
  if (Status c = StrCheck(entered)) return c;
  if (Status c = StrCheck(previous)) return c;
  uint16_t m = StrMark();
  DynString value = previous;
  if (Trimmed(entered).length) {
    // Checking removes one pair of quotes from the entry; so does storing.
    value = PosPasswordHash(StrUnquote(entered));
    if (StrIsError(value)) {
      StrRelease(m);
      return value.length;
    }
  }
  Status c = VarSet(StrFromZ(kPosPasswordVar), value);
  StrRelease(m);
  return c;
}

Status PosPasswordUpgrade() {
  uint16_t m = StrMark();
  DynString stored = PosPasswordStored();
  Status c = StrCheck(stored);
  if (c == 0 && stored.length && !PosPasswordIsHash(stored)) {
    DynString hash = PosPasswordHash(stored);
    c = StrCheck(hash);
    if (c == 0) c = VarSet(StrFromZ(kPosPasswordVar), hash);
  }
  StrRelease(m);
  return c;
}

}  // namespace tl
