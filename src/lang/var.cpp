// Variables by name: kinds, name lists, values, the system variables, the
// special names and the screen-field type variables.
//
// Invariants:
//   1. Section 12 item k is the comma list of the names of kind k; a name's
//      position in its list never changes, since variables are never deleted.
//   2. No listed name is empty or holds a comma or a quote, so the list's
//      fields are exactly the names (quotes would hide separators from the
//      list search).
//   3. After VarsInit the integer list starts with the 44 system variables in
//      their fixed order, so system integer n is integer variable n.
#include "lang/var.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/env.h"

namespace tl {

namespace {

// ORDER SYSVARS: the system integers in creation order, then the strings.
constexpr char kSysVarList[] =
    "_AUXSTAT,_RELRES,_CURFIL,_CUREDFLD,_DEVHIG=24,_DEVWID=80,_DEVLIN,_DEVPOS,_DEVPAG,_CURROW,"
    "_STAT,_LASTKEY=4,_SGN,_UPSTAT=1,_IER,_SYSCOMPAT,_SQLSTK,_COUNT,_HCOUNT,_ADMSTAT,_COMPAT,"
    "_SCRSTAT,_LMAX,_LNUM,_LLST,_HNUM,_SAFE,_LB=128,_AUX,_KEYMAP,_SERIAL,_TRACE=1,_PRECIS=2,"
    "_BYEAR=2000,_BKYEAR=80,_DX,_INHND,_OUTHND,_DATE,_DOCST,_WMAXROW,_USER01,_USER02,_USER03";
constexpr char kSysStringList[] = "_ACUM$,_ACUMX$,_LTEXT$";

// Names that always read as a constant.
struct SpecialName {
  const char* name;
  const char* value;
};
constexpr SpecialName kSpecialNames[] = {
    {".lf$", "\r\n"}, {".tab$", "\t"}, {".pchr$", "\\"}, {".null$", ""}};

constexpr char kFieldTypeCodes[] = "123456789ABCDFLNTV";

bool Contains(DynString s, char c) {
  return s.length && std::memchr(s.data, c, s.length) != nullptr;
}

bool IsSystemName(DynString name) { return name.length && name.data[0] == '_'; }

// The constant of a special name, or null.
const char* SpecialValue(DynString name) {
  if (name.length < 4 || name.data[0] != '.') return nullptr;
  for (const SpecialName& s : kSpecialNames)
    if (std::strlen(s.name) == name.length && std::memcmp(s.name, name.data, name.length) == 0)
      return s.value;
  return nullptr;
}

// Whether a name may be appended to a comma list without changing its fields.
bool Listable(DynString name) {
  return name.length && !Contains(name, ',') && !Contains(name, '\'') && !Contains(name, '"');
}

}  // namespace

// Every variable access searches a name list, so this is the hot path. The
// lists never hold quotes (invariant 2), so a plain search finds exactly the
// field that the quote-aware ListFind would, only several times faster.
int VarListFind(uint16_t list, DynString name) {
  DynString l = EnvGet(kEnvSecVarNames, list);
  // A name holding a comma is never listed; it must not match across fields.
  if (!name.data || !name.length || Contains(name, ',')) return -1;
  const char* begin = l.data;
  const char* end = l.data + l.length;
  const char* p = begin;
  while (end - p >= name.length) {
    auto* hit = static_cast<const char*>(memmem(p, size_t(end - p), name.data, name.length));
    if (!hit) return -1;
    const char* after = hit + name.length;
    if ((hit == begin || hit[-1] == ',') && (after == end || *after == ',')) {
      return int(std::count(begin, hit, ','));
    }
    p = hit + 1;
  }
  return -1;
}

Status VarListAdd(uint16_t list, DynString name, int* index) {
  if (!Listable(name)) return VARNAMEERROR;
  DynString old = EnvGet(kEnvSecVarNames, list);
  uint32_t n = uint32_t(old.length) + (old.length ? 1 : 0) + name.length;
  if (n > kStrMax) return VARNAMEERROR;
  uint16_t m = StrMark();
  DynString list_text = StrAlloc(uint16_t(n));
  if (StrIsError(list_text)) return VARNAMEERROR;
  char* p = list_text.data;
  if (old.length) {
    std::memcpy(p, old.data, old.length);
    p += old.length;
    *p++ = ',';
  }
  std::memcpy(p, name.data, name.length);
  int idx = ListCount(old, ',');
  Status c = EnvSet(kEnvSecVarNames, list, list_text);
  StrRelease(m);
  if (c) return VARNAMEERROR;
  *index = idx;
  return 0;
}

int64_t VarValueNumber(DynString v) {
  if (v.length == 0) return 0;
  if (v.length != kNumStringLength || !v.data) return -1;
  int64_t n;
  std::memcpy(&n, v.data, sizeof n);
  return n;
}

VarKindCode VarKind(DynString name) {
  if (StrCheck(name)) return VarKindCode::None;
  if (Contains(name, '@')) return VarKindCode::None;
  if (Contains(name, '(')) return VarKindCode::ArrayForm;
  if (Contains(name, '$')) return VarKindCode::String;
  if (Contains(name, '#')) return VarKindCode::Number;
  return VarKindCode::Integer;
}

VarRef VarFind(DynString name) {
  VarKindCode k = VarKind(name);
  if (k == VarKindCode::None) return VarRef{k, -1};
  return VarRef{k, VarListFind(uint16_t(k), name)};
}

namespace {

// Assigns in the store only (no provider), creating the variable.
Status StoreSet(DynString name, VarKindCode k, DynString value) {
  int idx = VarListFind(uint16_t(k), name);
  if (idx < 0)
    if (Status c = VarListAdd(uint16_t(k), name, &idx)) return c;
  switch (k) {
    case VarKindCode::Integer: {
      int64_t whole = NumDivRound(VarValueNumber(value), NumPow10(NumPrecision()));
      auto v = int16_t(uint16_t(uint64_t(whole)));
      return SysIntSet(uint16_t(idx), v) == v ? 0 : StructMemError;
    }
    case VarKindCode::Number: {
      int64_t v = VarValueNumber(value);
      return SysNumSet(uint16_t(idx), v) == v ? 0 : StructMemError;
    }
    case VarKindCode::String:
      return EnvSet(kEnvSecStrValues, uint16_t(idx), value);
    default:
      return SINTAXERROR;
  }
}

// Writes a default of the system list as the value of its kind, without
// offering it to the provider (indexes must follow the list order).
Status SetFromDefault(DynString name, DynString def) {
  VarKindCode k = VarKind(name);
  uint16_t m = StrMark();
  DynString v = k == VarKindCode::String ? def : NumStringFromText(def);
  Status c = StrCheck(v);
  if (!c) c = StoreSet(name, k, v);
  StrRelease(m);
  return c;
}

// Offers a "_" name to the provider. kNothing when there is none or it
// declines; otherwise its answer code (and, for reads, *value).
Status AskProvider(uint16_t mode, DynString name, DynString* value) {
  if (!IsSystemName(name)) return kNothing;
  SysValueHook* hook = HookGetAs<SysValueHook>(kHookSysValue);
  if (!hook) return kNothing;
  return hook(mode, name, value);
}

// The single place where a screen field's text is read as a typed number:
// through the formatting module's reader when it is installed.
int64_t TypedNumberFromText(DynString text) {
  auto* typed = HookGetAs<TypedNumberHook>(kHookTypedNumber);
  if (!typed) return NumFromText(text);
  const uint16_t mark = StrMark();
  const DynString plain = typed(text);
  const int64_t n = StrIsError(plain) ? 0 : NumFromText(plain);
  StrRelease(mark);
  return n;
}

// A plain index of an element name: a number or a variable name.
bool IsNumberText(DynString s) {
  uint16_t i = 0;
  if (i < s.length && (s.data[i] == '-' || s.data[i] == '+')) ++i;
  bool digits = false, dot = false;
  for (; i < s.length; ++i) {
    char c = s.data[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  return digits;
}

bool IsPlainName(DynString s) {
  if (!s.length) return false;
  char c0 = s.data[0];
  if (!((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z') || c0 == '_')) return false;
  for (uint16_t i = 1; i < s.length; ++i) {
    char c = s.data[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '#' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The value a text takes for a target of kind k (see VarSetText).
DynString ValueForKind(DynString text, int number_flag, VarKindCode k) {
  if (k == VarKindCode::String) return text;
  return NumString(number_flag == 0 ? TypedNumberFromText(text) : NumFromText(text));
}

}  // namespace

Status VarGet(DynString name) {
  if (Status c = StrCheck(name)) return c == kNothing ? BADINPUTDATA : c;
  VarKindCode k = VarKind(name);
  if (k == VarKindCode::None || k == VarKindCode::ArrayForm) return SINTAXERROR;
  uint16_t m = StrMark();
  DynString answer{nullptr, 0};
  Status c = AskProvider(kSysValueRead, name, &answer);
  if (c != kNothing) {
    if (c == 0) c = StrCheck(answer);
    if (c) {
      StrRelease(m);
      return c == kNothing ? BADINPUTDATA : c;
    }
    DynString r;
    if (k == VarKindCode::String) {
      r = StrKeep(m, answer);
    } else {
      int64_t n = NumFromText(answer);
      StrRelease(m);
      r = NumString(n);
    }
    return StrCheck(r);
  }
  StrRelease(m);
  DynString r;
  int idx = VarListFind(uint16_t(k), name);
  switch (k) {
    case VarKindCode::Integer:
      r = NumString(idx < 0 ? 0 : NumFromInt(SysInt(uint16_t(idx))));
      break;
    case VarKindCode::Number:
      r = NumString(idx < 0 ? 0 : SysNum(uint16_t(idx)));
      break;
    default:
      if (const char* special = SpecialValue(name))
        r = StrCopy(StrFromZ(special));
      else
        r = StrCopy(idx < 0 ? StrMake("", 0) : EnvGet(kEnvSecStrValues, uint16_t(idx)));
      break;
  }
  return StrCheck(r);
}

Status VarSet(DynString name, DynString value) {
  if (Status c = StrCheck(name)) return c == kNothing ? BADINPUTDATA : c;
  if (Status c = StrCheck(value)) return c == kNothing ? BADINPUTDATA : c;
  VarKindCode k = VarKind(name);
  if (k == VarKindCode::None || k == VarKindCode::ArrayForm) return SINTAXERROR;
  uint16_t m = StrMark();
  Status c = AskProvider(kSysValueWrite, name, &value);
  StrRelease(m);
  if (c != kNothing) return c;
  return StoreSet(name, k, value);
}

Status VarSetInteger(DynString name, int64_t whole) {
  if (Status c = StrCheck(name)) return c == kNothing ? BADINPUTDATA : c;
  uint16_t m = StrMark();
  DynString v = VarKind(name) == VarKindCode::String ? NumToText(whole, 0)
                                                     : NumString(NumScaleUp(whole, NumPrecision()));
  Status c = StrCheck(v);
  if (!c) c = VarSet(name, v);
  StrRelease(m);
  return c;
}

Status VarSetText(DynString name, DynString text, int number_flag) {
  if (Status c = StrCheck(name)) return c == kNothing ? BADINPUTDATA : c;
  if (Status c = StrCheck(text)) return c == kNothing ? BADINPUTDATA : c;
  uint16_t m = StrMark();
  Status c = 0;
  auto* open = static_cast<const char*>(std::memchr(name.data, '(', name.length));
  if (!open) {
    VarKindCode k = VarKind(name);
    if (k == VarKindCode::None) {
      c = TypeMismatch;
    } else {
      DynString v = ValueForKind(text, number_flag, k);
      c = StrCheck(v);
      if (!c) c = VarSet(name, v);
    }
    StrRelease(m);
    return c;
  }
  uint16_t at = uint16_t(open - name.data);
  if (at == 0 || name.data[name.length - 1] != ')') {
    StrRelease(m);
    return TypeMismatch;
  }
  DynString base = StrMake(name.data, at);
  DynString inner = StrMake(name.data + at + 1, uint16_t(name.length - at - 2));
  int64_t indices[kArrayMaxDims + 1];
  uint16_t count = 0;
  uint16_t pieces = inner.length ? ListCount(inner, ';') : 0;
  for (uint16_t i = 1; i <= pieces && !c && count <= kArrayMaxDims; ++i) {
    DynString part = ListField(inner, ';', i);
    uint16_t sub = ListCount(part, ',');
    if (sub == 0) c = TypeMismatch;  // an empty index
    for (uint16_t j = 1; j <= sub && !c && count <= kArrayMaxDims; ++j) {
      DynString piece = StrTrim(ListField(part, ',', j), 3);
      if (IsNumberText(piece)) {
        indices[count++] = NumFromText(piece);
      } else if (IsPlainName(piece) && VarKind(piece) != VarKindCode::String) {
        c = VarGet(piece);
        if (!c) indices[count++] = NumNewest();
      } else {
        c = TypeMismatch;
      }
    }
  }
  if (!c) {
    DynString v = ValueForKind(text, number_flag, VarKind(base));
    c = StrCheck(v);
    if (!c) c = ArraySet(base, indices, count, v);
  }
  StrRelease(m);
  return c;
}

Status VarSetFileNumber(DynString file_name, uint16_t number) {
  uint16_t m = StrMark();
  DynString lower = StrCase(file_name, 0);
  Status c = StrCheck(lower);
  if (!c) c = VarSetInteger(lower, number);
  StrRelease(m);
  return c == kNothing ? BADINPUTDATA : c;
}

Status VarFieldType(DynString n, char* type, uint16_t* width) {
  if (Status c = StrCheck(n)) return c == kNothing ? BADINPUTDATA : c;
  if (SysIntTest(kSysCompat, kCompatNoFieldTypeVars)) {
    *type = 'V';
    *width = uint16_t(StrToInt(n));
    return 0;
  }
  uint16_t m = StrMark();
  DynString name = StrAlloc(uint16_t(n.length + 3));
  Status c = VariableScreenField;
  if (!StrIsError(name) && n.length <= kStrMax - 3) {
    name.data[0] = '_';
    name.data[1] = 'V';
    std::memcpy(name.data + 2, n.data, n.length);
    name.data[n.length + 2] = '$';
    int idx = VarListFind(kVarListString, name);
    DynString v = idx < 0 ? StrMake("", 0) : EnvGet(kEnvSecStrValues, uint16_t(idx));
    if (v.length >= 2) {
      char t = v.data[0];
      if (t >= 'a' && t <= 'z') t = char(t - 'a' + 'A');
      DynString rest = StrTrim(StrMake(v.data + 1, uint16_t(v.length - 1)), 3);
      uint32_t w = 0;
      bool digits = rest.length > 0 && rest.length <= 5;
      for (uint16_t i = 0; digits && i < rest.length; ++i) {
        if (rest.data[i] < '0' || rest.data[i] > '9') digits = false;
        w = w * 10 + uint32_t(rest.data[i] - '0');
      }
      if (t && std::strchr(kFieldTypeCodes, t) && digits && w <= 0xFFFF) {
        *type = t;
        *width = uint16_t(w);
        c = 0;
      }
    }
  }
  StrRelease(m);
  return c;
}

Status VarFieldType(uint16_t n, char* type, uint16_t* width) {
  char buf[8];
  int len = std::snprintf(buf, sizeof buf, "%u", unsigned(n));
  return VarFieldType(StrMake(buf, uint16_t(len)), type, width);
}

Status VarsInit() {
  if (Status c = EnvInit()) return c;
  if (Status c = TablesInit()) return c;
  for (const char* list : {kSysVarList, kSysStringList}) {
    DynString l = StrFromZ(list);
    uint16_t n = ListCount(l, ',');
    for (uint16_t i = 1; i <= n; ++i) {
      DynString entry = ListField(l, ',', i);
      if (Status c = SetFromDefault(ListField(entry, '=', 1), ListField(entry, '=', 2))) return c;
    }
  }
  return 0;
}

Status VarsDone() {
  Status c = ArraysFree();
  TablesDone();
  EnvDone();
  return c;
}

}  // namespace tl
