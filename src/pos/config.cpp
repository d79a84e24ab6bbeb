// The point of sale's start-up configuration and the saving of the shop's
// settings (see config.h).
#include "pos/config.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/messages.h"
#include "app/session.h"
#include "app/settings.h"
#include "core/list.h"
#include "core/text.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"
#include "pos/password.h"

namespace tl {

namespace {

DynString Z(const char* z) { return StrFromZ(z); }

}  // namespace

DynString PosStartupConfigList() {
  uint16_t m = StrMark();
  const DynString all = Z(kPosConfigFiles);
  DynString list = StrMake("", 0);
  for (uint16_t i = kPosConfigFirst; i <= kPosConfigLast; ++i) {
    if (i > kPosConfigFirst) list = StrConcat(list, StrMake(",", 1));
    list = StrConcat(list, ListField(all, ',', i));
  }
  // Of items 2 to 5 only item 3 has this prefix, so it becomes "%APNAME%PARINI.DAT"; a ";1" after
  // a name stays for the loader.
  list = StrReplace(list, Z("%APPPATH_DATA%\\"), StrMake("", 0), true);
  if (StrIsError(list)) {
    StrRelease(m);
    return list;
  }
  // Frees the intermediate strings of the loop while the joined list outlives the mark.
  return StrKeep(m, list);
}

Status PosControlBytes(uint16_t position) {
  uint16_t m = StrMark();
  DynString name = ListField(Z(kPosControlVars), ',', position);
  Status c = StrCheck(name);
  if (c == 0 && name.length == 0) c = BADINPUTDATA;
  if (c == 0) c = VarGet(name);
  if (c == 0) {
    // VarGet leaves its value as the newest string, so no other string may be made between the two
    // calls.
    DynString value = StrNewest();
    if (value.length) {
      DynString bytes = ListToBytes(value);
      c = StrCheck(bytes);
      // The bytes overwrite the decimal list in the same variable ("27,112" becomes bytes 27 and
      // 112), so a second call without reloading the settings would parse raw bytes as decimals.
      if (c == 0) c = VarSet(name, bytes);
    }
  }
  StrRelease(m);
  return c;
}

Status PosLoadConfiguration() {
  uint16_t m = StrMark();
  DynString list = PosStartupConfigList();
  Status c = StrCheck(list);
  // An error list counts as no items, so the loop is skipped and the code is returned below.
  const uint16_t count = c ? 0 : ListCount(list, ',');
  for (uint16_t i = 1; c == 0 && i <= count; ++i) {
    DynString item = ListField(list, ',', i);
    DynString name = ListField(item, ';', 1);
    // "%APNAME%CLCFIX.DAT;1" has two parts and gives flags 1, required; a name without ";" gives
    // 0, optional.
    const int flags = ListCount(item, ';') > 1 ? StrToInt(ListField(item, ';', 2)) : 0;
    c = SettingsLoad(name, (flags & kPosConfigRequired) != 0);
  }
  StrRelease(m);
  if (c) return c;
  LangVarsLoad();  // translated constant texts; never stops the start
  // Runs after the settings files, because it converts the values they have just set.
  for (uint16_t p : {kPosVarDrawer, kPosVarPaperCut})
    if (Status s = PosControlBytes(p)) return s;
  return SessionMark(1);
}

Status PosAppCallback(uint16_t code) {
  switch (code & 0x0F) {
    case 2:
      return PosLoadConfiguration();
    case 3:
      return SessionMark(0);
    default:
      return 0;
  }
}

Status PosDefaultLanguage() {
  uint16_t m = StrMark();
  Status c = EnvSet(kEnvSecSystem, kEnvItemLang, ListField(Z(kPosLanguages), ',', 1));
  StrRelease(m);
  return c;
}

PosWindowSize PosReadWindowSize() {
  PosWindowSize size = {0, 0, false};
  std::FILE* f = FsOpen("config.txt", "rb");
  if (!f) return size;
  // The lines joined with ",": only the first two values matter, so a few KB
  // of the file are plenty.
  std::string text;
  char buf[4096];
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  for (size_t i = 0; i < n; ++i) {
    // CR LF counts as one separator: "1024\r\n768" becomes "1024,768", where two commas would
    // leave the height empty.
    if (buf[i] == '\r' && i + 1 < n && buf[i + 1] == '\n') continue;
    text.push_back(buf[i] == '\n' || buf[i] == '\r' ? ',' : buf[i]);
  }
  long values[2] = {0, 0};
  size_t at = 0;
  // at may equal the size, as after "800,": the field is then empty and reads as 0.
  for (int k = 0; k < 2 && at <= text.size(); ++k) {
    size_t comma = text.find(',', at);
    std::string field = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    values[k] = std::strtol(field.c_str(), nullptr, 10);
    if (values[k] < 0 || values[k] > 32767) values[k] = 0;  // not a screen size
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  size.width = int32_t(values[0]);
  size.height = int32_t(values[1]);
  // The height alone decides: ",768" is given with width 0, while "1024" alone is not and loses
  // its width.
  size.given = size.height > 0;
  if (!size.given) size = {0, 0, false};
  return size;
}

Status PosConfigSave() {
  // Must come before the save, which would otherwise write a clear-text PSW$ to the file.
  if (Status c = PosPasswordUpgrade()) return c;
  uint16_t m = StrMark();
  // The variables named in the third parts of the configuration screen's
  // fields, in field order.
  DynString definition = MsgText("1016");
  DynString entries = StrMake("", 0);
  const uint16_t fields = ListCount(definition, ',');
  for (uint16_t i = 1; i <= fields; ++i) {
    DynString target = StrTrim(ListField(ListField(definition, ',', i), ':', 3), 3);
    // A field without a third part adds neither a name nor a stray comma.
    if (target.length == 0) continue;
    if (entries.length) entries = StrConcat(entries, StrMake(",", 1));
    entries = StrConcat(entries, target);
  }
  // Item 2 has no "%APPPATH_DATA%\" prefix, so this is the same name start-up reads.
  DynString file = ListField(Z(kPosConfigFiles), ',', kPosConfigUser);
  Status c = StrCheck(entries);
  if (c == 0) c = SettingsSave(file, entries);
  StrRelease(m);
  return c;
}

}  // namespace tl
