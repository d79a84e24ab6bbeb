// File sets and their stack (see fileset.h).
#include "data/fileset.h"

#include <cstring>

#include "app/errors.h"
#include "core/list.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/reorg.h"
#include "lang/env.h"

namespace tl {

namespace {

const DynString kRestore = {const_cast<char*>("RESTORE"), 7};

// Shared by the refusals of a set entry and of a RESTORE on an empty stack; strings made while the
// context is set are dropped again.
Status Refuse(Status code, DynString entry) {
  uint16_t m = StrMark();
  ErrorContext(code, entry, false);
  StrRelease(m);
  return ErrorRecord(1, ModDataFile, code, code);
}

// A mode number: decimal digits (blanks around them allowed) of 0..255.
bool ModeNumber(DynString text, uint8_t* mode) {
  uint16_t i = 0, n = text.length;
  while (i < n && text.data[i] == ' ') ++i;
  while (n > i && text.data[n - 1] == ' ') --n;
  // Blanks alone are no number, so an entry such as "5;" is refused instead of falling back to
  // mode 1.
  if (i == n) return false;
  unsigned v = 0;
  for (; i < n; ++i) {
    char c = text.data[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
    // Checked after each digit, so v stays below 2560 and cannot overflow however long the text
    // is.
    if (v > 255) return false;
  }
  *mode = uint8_t(v);
  return true;
}

// Tabs count as blank here, but ModeNumber skips only spaces, so a tab beside a mode number is
// refused.
bool Blank(DynString s) {
  for (uint16_t i = 0; i < s.length; ++i)
    if (s.data[i] != ' ' && s.data[i] != '\t') return false;
  return true;
}

}  // namespace

DynString FileSetModes(DynString text) {
  if (StrIsError(text)) return text;
  const uint16_t files = FileCount();
  const uint16_t mark = StrMark();
  // One byte is requested even when no file is defined; the length set below is the true count.
  // Bytes left at 0 mean closed.
  DynString modes = StrAlloc(files ? files : 1, 0);
  if (StrIsError(modes)) return modes;
  modes.length = files;
  const uint16_t entries = ListCount(text, ',');
  // The last entry that is not blank is the one that becomes current.
  uint16_t last = 0;
  // When every entry is blank, last stays 0, the next loop does not run and the result closes all
  // files.
  for (uint16_t e = entries; e >= 1 && !last; --e)
    if (!Blank(ListField(text, ',', e))) last = e;
  for (uint16_t e = 1; e <= last; ++e) {
    const DynString entry = ListField(text, ',', e);
    if (Blank(entry)) continue;
    const uint16_t semi = StrFindChar(entry, 0, ';', false);
    const bool has_mode = semi < entry.length;
    DynString name = StrTrim(StrMake(entry.data, has_mode ? semi : entry.length), 3);
    uint8_t mode = 1;
    if (has_mode &&
        !ModeNumber(StrMake(entry.data + semi + 1, uint16_t(entry.length - semi - 1)), &mode)) {
      StrRelease(mark);
      return StrError(Refuse(BADINPUTDATA, entry));
    }
    const uint16_t file = StrIsError(name) ? 0 : FileByReference(name);
    if (file == 0 || file > files) {
      StrRelease(mark);
      return StrError(Refuse(FileOpening, entry));
    }
    // With mode flag 0x08 for the current file, "2,5;1" gives file 2 the byte 1 and file 5 the
    // byte 9, while "3" alone gives file 3 the byte 8. Writing by file number lets a later entry
    // replace an earlier one for the same file.
    if (e == last) mode = has_mode ? uint8_t(mode | kModeCurrent) : kModeCurrent;
    modes.data[file - 1] = char(mode);
  }
  return StrKeep(mark, modes);
}

// An error stops the walk with the higher-numbered files already switched; nothing here puts them
// back.
Status FileSetApply(DynString modes) {
  if (StrIsError(modes)) return StrCheck(modes);
  Status result = 0;
  for (uint16_t f = FileCount(); f >= 1; --f) {
    // Bytes past the end count as 0, which is how the empty string closes every file.
    const uint8_t mode = f <= modes.length ? uint8_t(modes.data[f - 1]) : 0;
    if (mode) {
      // Must precede the open, which would otherwise work on a half-reorganised file.
      if (Status r = ReorganiseRecoverIfNeeded(f)) return r;
      result = DataFileOpen(f, mode);
    } else {
      result = DataFileClose(f);
    }
    if (result >= kFirstError) return result;
  }
  return result;
}

Status FileSetOpen(DynString text) {
  if (StrIsError(text)) return StrCheck(text);
  const uint16_t mark = StrMark();
  const DynString command = StrTrim(text, 3);
  Status r;
  if (!StrIsError(command) && command.length == kRestore.length &&
      std::memcmp(command.data, kRestore.data, kRestore.length) == 0) {
    if (EnvCount(kEnvSecFsel) == 0) {
      r = Refuse(INTERNALERROR, kRestore);
    } else {
      // The pop comes first, so the top is then the set to return to; it stays popped even if
      // applying that set fails.
      EnvPop(kEnvSecFsel);
      // A copy: the store's view would move under the opens.
      const DynString modes = EnvCount(kEnvSecFsel) ? StrCopy(EnvTop(kEnvSecFsel)) : StrMake("", 0);
      r = FileSetApply(modes);
    }
  } else {
    // The whole text is converted before the push, so a bad entry changes nothing. Once pushed, a
    // set stays on the stack even if an open fails, and RESTORE can still go back.
    const DynString modes = FileSetModes(text);
    if (StrIsError(modes)) {
      r = StrCheck(modes);
    } else if ((r = EnvPush(kEnvSecFsel, modes)) == 0) {
      r = FileSetApply(modes);
    }
  }
  StrRelease(mark);
  return r;
}

uint16_t FileSetDepth() { return EnvCount(kEnvSecFsel); }

}  // namespace tl
