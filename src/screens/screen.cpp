// Screen definitions: references, parameter names and values, the screen
// table, and compiling a screen from its field records and parameter text.
// The two sources (files and definition strings) are in screenfile.cpp and
// definition.cpp; both end in CompileScreen.
//
// Invariants (see screen.h): offsets follow field order and the buffer is
// exactly the sum of the display widths; every ParamSpan lies in params,
// which is never changed after CompileScreen (spans would move).
#include "screens/screen.h"

#include <cstdio>
#include <cstring>

#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/dict.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "screens/scrwin.h"

namespace tl {

namespace {

// Screen number n lives in slot n - 1, and the used flag alone tells a taken slot from a free one.
// The array does not move, so a pointer from ScreenGet keeps its address, but after ScreenFree
// that address may hold another screen.
Screen g_screens[kMaxScreens];
uint16_t g_current = 0;

// ORDER PARAMS: numbers 1-9 list 7, 11-29 list 6, 31-49 list 5, 51-69 list
// 4, 71-89 list 3, 91-99 list 2, 101 and up list 1.
const char* const kParamLists[7] = {
    "ACCEPT_PRC%,WINNAME$,PROG_MODE$,PARM_FILE$,PARM_FILE_WRITE$,SOURCEFILE%,IMP_MODE%,RD_EXP$,"
    "WR_EXP$,EOT_EXP$,RD_COND$,TARGET$,LOAD_IMPORT$,MNU_IMPORT$,AUTO_IMPORT$,STRUCT$",
    "DEVICE$,DOCNAME$,ACBOUND$,INDEX%,LIMITS$,AUXLOAD$,RESET$,STEPS$,PRCNAME$",
    "ATEND$,BRKEND$,BREAK$,COND$,MAXLINE%,LINESTEP%,TOTALBASE%,CONTINUE%,EXTRASTEP%,TITLE$,WD",
    "FD$,ALARM$,ASSIGN$,LNASSIGN$,FILEDEF$,PERFORM$,UPDFIELDS$,WIDTHS$,TYPES$,WINDOWS$,CLEAR$,"
    "ON_CONFIRM$,ON_CANCEL$,USR_COND$,IK$(1),IK$(2),IK$(3)",
    "NUMCAB$,WRITECAB0$,WRITECABS$,WRITELINS$,FITCLC$,FTCLC$,READCABS$,READLINS$,LNINS$,LNDEL$,"
    "ALARMLINS$,BOUNDS$,DOCTYPETXT$,MODE$,FASTFIND$,FLDUPDATE$,BEGINFLD%,MAXLIN%",
    "SCREENSIZE$,SET$,OPEN$,EDIT$,NOEDIT$,WRITE$,DOC$,DOCSETS$,HELP$,SAVED$,HIDDEN$,RELOPT%,"
    "UNICNDX%,AUTONDX%,KEYMAP%,SCANDEF$,SCANWIN$,SCANSET$,VOIDMODE%",
    "MODULES$,MENU$,CALLER$,SUBMENU$,LOAD$,EXEC$,COUNTER$,MAX_IDS_ATTR%,STATMSG$",
};

// ORDER FIELDPARAMS: the parameter of each FieldParamKind.
const int kFieldParamNumbers[kFpCount] = {kParFd,      kParAssign,     kParAlarm,
                                          kParPerform, kParUpdFields, kParWindows};

// The result points into s, and CompileScreen relies on this when it turns pointers back into
// offsets. The string must therefore outlive the view and stay unchanged. The length is cast to 16
// bits, so longer text has to be refused beforehand.
DynString View(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

// The unprefixed name of parameter n (a view of the lists); empty when none.
DynString BareName(int n) {
  int list, item;
  // Each band of numbers is mapped to a list and a 1-based item. For example, 42 falls in 31-49
  // and becomes list 5, item 12, which is BOUNDS$. The gaps between bands, such as 10 and 30, give
  // an empty name.
  if (n >= 1 && n <= 9) list = 7, item = n;
  else if (n >= 11 && n <= 29) list = 6, item = n - 10;
  else if (n >= 31 && n <= 49) list = 5, item = n - 30;
  else if (n >= 51 && n <= 69) list = 4, item = n - 50;
  else if (n >= 71 && n <= 89) list = 3, item = n - 70;
  else if (n >= 91 && n <= 99) list = 2, item = n - 90;
  else if (n >= 101 && n <= 200) list = 1, item = n - 100;
  else return StrMake("", 0);
  return ListField(StrFromZ(kParamLists[list - 1]), ',', uint16_t(item));
}

// The value span of the setting name in text, quotes excluded; offset
// kNotFound when absent.
StrSpan SettingSpan(DynString text, DynString name) {
  StrSpan sp = KeyValueFind(text, name, 0);
  if (sp.offset == kNotFound) return sp;
  const char* v = text.data + sp.offset;
  // The length test keeps a single quote character from counting as both the opening and the
  // closing one. A value "A,B" in quotes at offset 5 with length 5 becomes offset 6 with length 3.
  if (sp.length >= 2 && (v[0] == '"' || v[0] == '\'') && v[sp.length - 1] == v[0]) {
    sp.offset++;
    sp.length = uint16_t(sp.length - 2);
  }
  return sp;
}

// The span of parameter n in params (prefixed name, then the bare one).
StrSpan ParamSpanIn(DynString params, int n) {
  uint16_t mark = StrMark();
  DynString name = ParameterName(n);
  StrSpan sp = name.length ? SettingSpan(params, name) : StrSpan{kNotFound, 0};
  // With a zero aux value ParameterName has already returned the bare name, so a second search is
  // useful only while a prefix is in force. The prefixed setting wins when both are present.
  if (sp.offset == kNotFound && SysInt(kSysAux) != 0) {
    DynString bare = BareName(n);
    if (bare.length) sp = SettingSpan(params, bare);
  }
  // The span holds only numbers relative to params, so it stays good after the temporary names are
  // released.
  StrRelease(mark);
  return sp;
}

// The span must have been measured in a text with the same bytes as s, because the offset is
// applied without a range check.
DynString SpanView(const std::string& s, StrSpan sp) {
  if (sp.offset == kNotFound) return StrMake("", 0);
  return StrMake(s.data() + sp.offset, sp.length);
}

std::string Trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// Position (1-based) of name among the comma items of list, 0 when absent.
uint16_t ItemPosition(DynString list, DynString name) {
  // Without this test an empty name would match the first empty item of the list. Otherwise the
  // match is exact, including case, after the item is trimmed.
  if (!name.length) return 0;
  uint16_t n = ListCount(list, ',');
  for (uint16_t i = 1; i <= n; i++) {
    DynString it = StrTrim(ListField(list, ',', i), 3);
    if (it.length == name.length && std::memcmp(it.data, name.data, name.length) == 0) return i;
  }
  return 0;
}

}  // namespace

// ---- References -------------------------------------------------------------------

Status ParseScreenRef(DynString ref, ScreenRef* out) {
  *out = ScreenRef{};
  // 0xFFFF stands for "not given", since 0 can be written in the reference as a real value.
  out->extra = 0xFFFF;
  std::string item1 = Trimmed(StrView(ListField(ref, ',', 1)));
  if (item1.empty()) return BADINPUTDATA;
  auto number = [&](uint16_t i) {
    return uint16_t(EvaluateInteger(StrTrim(ListField(ref, ',', i), 3)));
  };
  out->number = number(2);
  out->columns = number(3);
  out->rows = number(4);
  out->main_file = number(5);
  // Both a reference with fewer than six items and one whose sixth item is blank keep the 0xFFFF
  // marker.
  if (ListCount(ref, ',') >= 6 && StrTrim(ListField(ref, ',', 6), 3).length)
    out->extra = number(6);
  out->mode = number(7);
  out->pending = std::string(StrView(ListField(ref, ',', 8)));
  out->text = std::string(StrView(ListField(ref, ',', 9)));
  out->number10 = number(10);
  // "TLMAIN,1" gives window TLMAIN and name TLMAIN1, while "TLMAIN;ALT,1" gives window TLMAIN and
  // name ALT. When there is no semicolon, substr up to npos takes the whole item as the window.
  size_t semi = item1.find(';');
  std::string window = Trimmed(item1.substr(0, semi));
  std::string name = semi == std::string::npos ? window + std::to_string(out->number)
                                               : Trimmed(item1.substr(semi + 1));
  // The digits appended to the window count towards the limit, so a 31-character window without an
  // alternative name is refused. After this check both copies below fit their arrays with the
  // closing zero.
  if (window.size() > kScreenNameMax || name.size() > kScreenNameMax || name.empty())
    return BADINPUTDATA;
  std::snprintf(out->window, sizeof out->window, "%s", window.c_str());
  std::snprintf(out->name, sizeof out->name, "%s", name.c_str());
  return 0;
}

// ---- The table ------------------------------------------------------------------------

Screen* ScreenGet(uint16_t screen) {
  // Zero is tested first because screen - 1 would otherwise index before the array. The other
  // functions depend on this check for numbers that no longer name a screen.
  if (screen == 0 || screen > kMaxScreens || !g_screens[screen - 1].used) return nullptr;
  return &g_screens[screen - 1];
}
Screen* ScreenCurrent() { return ScreenGet(g_current); }
uint16_t ScreenCurrentNumber() { return g_current; }
// The number is stored unchecked; ScreenCurrent validates it on every read and returns null for a
// free slot.
void ScreenSetCurrent(uint16_t screen) { g_current = screen; }

uint16_t ScreenCount() {
  uint16_t n = 0;
  for (const Screen& s : g_screens) n += s.used;
  return n;
}

uint16_t ScreenFind(DynString name) {
  // Screens without a name store "", so an empty search name would otherwise find one of them.
  // With duplicate names the lowest slot wins.
  if (!name.length) return 0;
  for (uint16_t i = 0; i < kMaxScreens; i++)
    if (g_screens[i].used && StrView(name) == g_screens[i].name) return uint16_t(i + 1);
  return 0;
}

Status ScreenFree(uint16_t screen) {
  Screen* s = ScreenGet(screen);
  if (!s) return BADINPUTDATA;
  // A screen still counted by users keeps its slot, so its number cannot pass to a different
  // screen in the meantime.
  if (s->users) return ScreenStructErr;
  *s = Screen{};
  // Clearing the current number stops the next screen compiled into this slot from being taken for
  // the old one.
  if (g_current == screen) g_current = 0;
  return 0;
}

void ScreensReset() {
  // Unlike ScreenFree, this ignores the users count, so pointers and numbers obtained earlier no
  // longer refer to a screen.
  for (Screen& s : g_screens) s = Screen{};
  g_current = 0;
}

ScreenField* ScreenFieldGet(Screen* s, uint16_t field) {
  if (!s || field == 0 || field > s->fields.size()) return nullptr;
  return &s->fields[field - 1];
}

DynString FieldParamText(const Screen* s, uint16_t field, FieldParamKind kind) {
  if (!s || field == 0 || field > s->fields.size() || kind >= kFpCount) return StrMake("", 0);
  const ParamSpan& p = s->fields[field - 1].params[kind];
  if (!p.length) return StrMake("", 0);
  return StrMake(s->params.data() + p.offset, p.length);
}

DynString FieldVarName(const Screen* s, uint16_t field) {
  return StrTrim(FieldParamText(s, field, kFpFd), 3);
}

uint16_t FieldByVarName(const Screen* s, DynString name) {
  if (!s || !name.length) return 0;
  // Names are compared in field order, so the first of two fields with the same variable is
  // returned.
  for (uint16_t i = 1; i <= s->fields.size(); i++) {
    DynString v = FieldVarName(s, i);
    if (v.length == name.length && std::memcmp(v.data, name.data, v.length) == 0) return i;
  }
  return 0;
}

// ---- Parameters -----------------------------------------------------------------------

DynString ParameterName(int n) {
  DynString bare = BareName(n);
  if (!bare.length) return bare;
  int16_t aux = SysInt(kSysAux);
  if (aux == 0) return bare;
  // The aux value selects the prefix by position: if the second item is B and aux is 2, parameter
  // 51 is named "B.FD$".
  DynString prefix = StrTrim(ListField(EnvGet(kEnvSecDialog, 8), ',', uint16_t(aux)), 3);
  return StrConcat(StrConcat(prefix, StrMake(".", 1)), bare);
}

DynString ScreenParamIn(DynString params, int n, int item) {
  uint16_t mark = StrMark();
  StrSpan sp = ParamSpanIn(params, n);
  DynString value;
  if (sp.offset != kNotFound) {
    value = StrMake(params.data + sp.offset, sp.length);
  } else {
    // The global variable of the same name stands in (not for IK$(n) forms).
    DynString name = BareName(n);
    // Indexed names such as IK$(1) stop here, because the fallback below looks up plain variable
    // names only.
    if (!name.length || StrFindChar(name, 0, '(', true) != kNotFound) {
      StrRelease(mark);
      return StrMake("", 0);
    }
    // Only the percent sign is dropped: MAXLIN% is looked up as MAXLIN, but FD$ keeps its dollar
    // sign.
    std::string var;
    for (uint16_t i = 0; i < name.length; i++)
      if (name.data[i] != '%') var += name.data[i];
    // Existence is checked before evaluation, so a missing variable gives an empty value. An
    // evaluation error is turned into an empty value as well.
    if (VarFind(View(var)).index < 0) {
      StrRelease(mark);
      return StrMake("", 0);
    }
    value = EvaluateText(View(var));
    if (StrIsError(value)) {
      StrRelease(mark);
      return StrMake("", 0);
    }
  }
  // The item is picked after the source is settled, so it works alike for a setting and for a
  // global variable.
  if (item > 0) value = ListField(value, ',', uint16_t(item));
  // StrKeep takes the mark and the value together, so the temporaries can go without losing the
  // result.
  return StrKeep(mark, value);
}

DynString ScreenParam(int n, int item) {
  Screen* s = ScreenCurrent();
  // With no current screen an empty parameter text is searched, which still lets the global
  // variables supply values.
  if (!s) {
    DynString empty = StrMake("", 0);
    return ScreenParamIn(empty, n, item);
  }
  return ScreenParamIn(View(s->params), n, item);
}

int32_t ScreenParamNumber(int n, int32_t def) {
  uint16_t mark = StrMark();
  DynString v = ScreenParam(n, 0);
  int32_t r = def;
  // A blank value counts as missing and yields def, while a written 0 yields 0.
  if (!StrIsError(v) && StrTrim(v, 3).length) r = int32_t(EvaluateInteger(v));
  StrRelease(mark);
  return r;
}

DynString ScrBackVariable(DynString value) {
  DynString v = StrTrim(value, 3);
  v = StrUnquote(v);
  static const char kWord[] = "SCRBACK=";
  // Length 8 is the bare keyword with no variable after it, which gives an empty result.
  // "SCRBACK=A$" gives A$.
  if (v.length <= 8 || std::memcmp(v.data, kWord, 8) != 0) return StrMake("", 0);
  return StrTrim(StrMake(v.data + 8, uint16_t(v.length - 8)), 3);
}

DynString ScreenCaptionText(const Screen* s) {
  if (!s) return StrMake("", 0);
  return StrMake(s->caption.data(), uint16_t(s->caption.size()));
}

// ---- Compiling --------------------------------------------------------------------------

Status CompileScreen(ScreenBuild& b, uint16_t* screen) {
  *screen = 0;
  uint16_t slot = 0;
  // The lowest free slot is chosen now but filled only at the end, so the error returns below
  // leave the table untouched.
  for (uint16_t i = 0; i < kMaxScreens; i++)
    if (!g_screens[i].used) {
      slot = uint16_t(i + 1);
      break;
    }
  if (!slot) return ErrorRecord(1, ModScreens, StructMemError, StructMemError);
  if (b.params.size() > kStrMax) return STRINGTOOLONG;
  uint16_t mark = StrMark();

  // 1. FD$ completed with automatic variables.
  StrSpan fd = ParamSpanIn(View(b.params), kParFd);
  DynString fd_value = fd.offset == kNotFound ? StrMake("", 0) : SpanView(b.params, fd);
  uint16_t fd_count = ListCount(fd_value, ',');
  // FD$ set to "A$,B$" produces two type A fields of width 10 in column 1, on rows 1 and 2. A
  // layout that yields no fields does not come this way.
  if (!b.fields_from_layout && b.fields.empty()) {
    // Without a layout the fields are those of FD$.
    for (uint16_t i = 0; i < fd_count; i++) {
      ScreenField f{};
      f.row = int16_t(i + 1);
      f.col = 1;
      f.type = 'A';
      f.width = f.stored_width = 10;
      b.fields.push_back(f);
    }
  }
  if (b.fields.size() > kMaxScreenFields) {
    StrRelease(mark);
    return BADINPUTDATA;
  }
  const uint16_t n = uint16_t(b.fields.size());
  // FD$ is complete when it has at least one item per field and none of the first n is blank.
  // Surplus items do not matter here.
  bool complete = fd_count >= n;
  for (uint16_t i = 1; complete && i <= n; i++)
    if (!StrTrim(ListField(fd_value, ',', i), 3).length) complete = false;
  if (!complete) {
    std::string list;
    for (uint16_t i = 1; i <= n; i++) {
      std::string item = std::string(StrView(StrTrim(ListField(fd_value, ',', i), 3)));
      if (item.empty()) {
        char t = b.fields[i - 1].type;
        item = "_SCRF";
        // For three fields with "A$,,C$", a second field of type A becomes _SCRF2$, and one whose
        // type is outside ABCDF becomes _SCRF2#. The extra test of t is needed because strchr also
        // finds the terminating zero.
        item.append(std::to_string(i)).append(std::strchr("ABCDF", t) && t ? "$" : "#");
      }
      if (i > 1) list += ',';
      list += item;
    }
    // Items beyond the fields are kept as they were.
    for (uint16_t i = uint16_t(n + 1); i <= fd_count; i++)
      list.append(",").append(StrView(ListField(fd_value, ',', i)));
    std::string setting(StrView(ParameterName(kParFd)));  // with the _AUX prefix
    setting.append("=\"").append(list).append("\":");
    if (setting.size() + b.params.size() > kStrMax) {
      StrRelease(mark);
      return STRINGTOOLONG;
    }
    // The completed list goes in front, where a search from offset 0 meets it before the old
    // setting, which stays in the text. This shifts all later text and ends the life of fd_value,
    // so it must precede any span that is kept.
    b.params = setting + b.params;
  }
  // This views b.params, while s.params below is a copy with the same bytes. Offsets found in one
  // are therefore valid in the other, and the spans stored in the fields depend on that.
  DynString params = View(b.params);

  Screen s{};
  s.used = true;
  std::snprintf(s.name, sizeof s.name, "%s", b.name.c_str());
  s.field_count = n;
  s.ref = b.ref;
  s.params = b.params;
  // Labels and definition are moved out, so the build record cannot be compiled a second time with
  // them. No error return follows this point.
  s.labels = std::move(b.labels);
  s.definition = std::move(b.definition);
  s.from_definition = b.from_definition;
  s.caption = b.caption;
  s.relations = EnvCount(7);
  s.main_file = b.main_file;
  const Placement& pl = PlacementInForce();
  // The grid comes from the build record, then from the placement in force, then from 80 by 25.
  // The field widths are later cut to this column count.
  s.columns = b.columns ? b.columns : uint16_t(pl.columns > 0 ? pl.columns : 80);
  s.rows = b.rows ? b.rows : uint16_t(pl.rows > 0 ? pl.rows : 25);

  // 2. The per-field parameters.
  StrSpan spans[kFpCount];
  for (int k = 0; k < kFpCount; k++) spans[k] = ParamSpanIn(params, kFieldParamNumbers[k]);
  DynString fd_list = SpanView(s.params, spans[kFpFd]);
  // 3. The editable range from BOUNDS$.
  DynString bounds = ScreenParamIn(params, kParBounds, 0);
  // With FD$ "A$,B$,C$", BOUNDS$ "B$,C$" gives the range 2 to 3, while "C$,A$" is out of order and
  // gives 0 and 0.
  if (bounds.length) {
    s.first_edit = ItemPosition(fd_list, StrTrim(ListField(bounds, ',', 1), 3));
    s.last_edit = ItemPosition(fd_list, StrTrim(ListField(bounds, ',', 2), 3));
    // A range must name two fields in order (FD$ may list more items than
    // the screen has fields).
    if (!s.first_edit || !s.last_edit || s.last_edit < s.first_edit || s.last_edit > n)
      s.first_edit = s.last_edit = 0;
  }
  // 4. Screen-wide values.
  int32_t begin = 0;
  {
    DynString v = ScreenParamIn(params, kParBeginFld, 0);
    begin = v.length ? int32_t(EvaluateInteger(v)) : 0;
  }
  s.doc_first = uint16_t(begin > 1 ? begin - 1 : 0);
  auto pos = [&](int num) {
    StrSpan sp = ParamSpanIn(params, num);
    return sp.offset;
  };
  s.pos_set = pos(kParSet);
  s.pos_ik1 = pos(kParIk1);
  s.pos_relopt = pos(kParRelOpt);
  // Values are read from the text being compiled, because ScreenParamNumber would read the screen
  // that is still current. A missing or empty value gives def.
  auto number = [&](int num, int32_t def) {
    DynString v = ScreenParamIn(params, num, 0);
    return v.length ? int32_t(EvaluateInteger(v)) : def;
  };
  int32_t index = number(kParIndex, 1);
  s.index = uint16_t(index ? index : 1);
  s.index_options = uint8_t((number(kParUnicNdx, 0) ? 1 : 0) | (number(kParAutoNdx, 0) ? 2 : 0));
  s.keymap = int16_t(number(kParKeyMap, 0));
  // This changes the system-wide key map as soon as the screen is compiled, not when it is shown.
  SysIntSet(kSysKeyMap, s.keymap);
  int32_t slots = number(kParMaxIdsAttr, 0);
  // The lower clamp matters because a negative count converted to size_t would become a huge
  // allocation.
  if (slots < 0) slots = 0;
  if (slots > 256) slots = 256;
  s.attrs.assign(size_t(slots), ColourSlot{0, 0});
  // The item after the last field's entry in FILEDEF$ names the main file, so with three fields it
  // is the fourth. It must be known before the field loop, which uses it for binding and for
  // kFldMainFile.
  if (!s.main_file) {
    DynString filedef = SpanView(s.params, ParamSpanIn(params, kParFileDef));
    DynString item = StrTrim(ListField(filedef, ',', uint16_t(n + 1)), 3);
    if (item.length) s.main_file = uint16_t(EvaluateInteger(item));
  }
  DynString filedef = SpanView(s.params, ParamSpanIn(params, kParFileDef));
  DynString widths = ScreenParamIn(params, kParWidths, 0);
  DynString types = ScreenParamIn(params, kParTypes, 0);
  DynString clear = ScreenParamIn(params, kParClear, 0);
  DynString edit = ScreenParamIn(params, kParEdit, 0);
  DynString noedit = ScreenParamIn(params, kParNoEdit, 0);
  DynString hidden = ScreenParamIn(params, kParHidden, 0);
  // Presence alone counts: even an empty PERFORM$ setting switches off the follow-up settings
  // named after variables.
  bool has_perform = spans[kFpPerform].offset != kNotFound;

  // 5-7. Each field: its items, overrides, binding, edit mode, flags, width.
  uint16_t offset = 0;
  s.fields = b.fields;
  for (uint16_t i = 1; i <= n; i++) {
    ScreenField& f = s.fields[i - 1];
    for (int k = 0; k < kFpCount; k++) {
      f.params[k] = ParamSpan{0, 0};
      if (spans[k].offset == kNotFound) continue;
      DynString list = SpanView(s.params, spans[k]);
      StrSpan it = ListFieldSpan(list, ',', i);
      if (it.offset == kNotFound) continue;
      DynString t = StrTrim(StrMake(list.data + it.offset, it.length), 3);
      if (!t.length) continue;
      // The subtraction works because the trimmed view still points into s.params. An offset,
      // unlike a pointer, remains right when the record is moved into the table.
      f.params[k] = ParamSpan{uint16_t(t.data - s.params.data()), t.length};
    }
    // This reads the kFpFd span set by the loop just above, so that loop has to run first.
    DynString var = FieldVarName(&s, i);
    if (!has_perform && var.length) {
      // The setting named after the field's variable with "$" is its follow-up.
      std::string follow = std::string(StrView(var)) + "$";
      // A field variable QTY# looks for a setting named QTY#$. The span found in params is stored
      // directly, as both texts have the same bytes.
      StrSpan sp = SettingSpan(params, View(follow));
      if (sp.offset != kNotFound && sp.length)
        f.params[kFpPerform] = ParamSpan{sp.offset, sp.length};
    }
    DynString w = StrTrim(ListField(widths, ',', i), 3);
    if (w.length) {
      int64_t v = EvaluateInteger(w);
      // Only widths from 1 to 999 override the source; other values leave the width as it was.
      if (v > 0 && v < 1000) f.width = f.stored_width = uint16_t(v);
    }
    DynString t = StrUnquote(StrTrim(ListField(types, ',', i), 3));
    if (t.length && (IsTypeCode(t.data[0]) || t.data[0] == 'P')) f.type = t.data[0];
    // Binding.
    DynString def = StrTrim(ListField(filedef, ',', i), 3);
    if (def.length) {
      // "3;12" binds to file 3, field 12. Without a semicolon the item is resolved as a field
      // reference.
      uint16_t semi = StrFindChar(def, 0, ';', true);
      if (semi != kNotFound) {
        f.file = uint16_t(EvaluateInteger(StrMake(def.data, semi)));
        f.field = uint16_t(EvaluateInteger(StrMake(def.data + semi + 1, uint16_t(def.length - semi - 1))));
      } else {
        FieldEntry e = FieldReference(def);
        if (e.error == 0 && e.number) f.file = e.file, f.field = e.number;
      }
      FieldEntry e{};
      // A pair that FieldInfo does not confirm is cleared on both sides, so a failed FILEDEF$ item
      // leaves the field unbound.
      if (!f.file || !f.field || !FieldInfo(f.file, f.field, &e)) f.file = f.field = 0;
    } else if (b.auto_bind && s.main_file && var.length) {
      uint16_t fn = FieldByName(s.main_file, var);
      FieldEntry e{};
      if (fn != 0xFFFF && FieldInfo(s.main_file, fn, &e)) {
        f.file = s.main_file;
        f.field = fn;
        f.type = 'A';
        // The record width replaces whatever WIDTHS$ gave, because this step runs after that
        // override.
        f.width = f.stored_width = e.width;
      }
    }
    if (f.file && f.field && f.stored_width == 0) {
      FieldEntry e{};
      if (FieldInfo(f.file, f.field, &e)) f.stored_width = e.width;
    }
    // Edit mode.
    if (ItemPosition(hidden, var)) {
      // Hidden is tested first, so a variable listed in both HIDDEN$ and NOEDIT$ is hidden.
      f.edit_mode = kEditHidden;
    } else if (ItemPosition(noedit, var) || f.type == 'T') {
      f.edit_mode = kEditReadOnly;
    } else {
      uint16_t p = ItemPosition(edit, var);
      uint16_t order = p ? p : i;
      // The order comes from the position in EDIT$, or else from the field number. It stops at 80
      // because 81 means hidden, so field 95 without an EDIT$ entry gets 80.
      f.edit_mode = uint8_t(order > 80 ? 80 : order);
    }
    // Flags.
    uint16_t flags = 0;
    DynString c = StrTrim(ListField(clear, ',', i), 3);
    // The flag is set for a missing item as well as for 0; only a nonzero item exempts the field.
    if (!c.length || EvaluateInteger(c) == 0) flags |= kFldClear;
    if (f.file) flags |= kFldBound;
    if (f.params[kFpAssign].length) flags |= kFldAssign;
    if (f.file && f.file == s.main_file) flags |= kFldMainFile;
    if (f.params[kFpPerform].length) flags |= kFldPerform;
    if (f.params[kFpUpdFields].length) flags |= kFldUpdFields;
    if (f.params[kFpWindows].length &&
        ListCount(FieldParamText(&s, i, kFpWindows), ';') >= 2)
      flags |= kFldWindowCond;
    if (f.edit_mode != kEditReadOnly && f.edit_mode != kEditHidden) flags |= kFldEditable;
    if (f.params[kFpAlarm].length) flags |= kFldAlarm;
    f.flags = flags;
    // Width: D at most 8 shown; no field passes the window's right edge.
    if (f.stored_width == 0) f.stored_width = f.width;
    if (f.type == 'D' && f.width > 8) f.width = 8;
    if (f.width == 0) f.width = 1;
    if (f.width > kFieldWidthMax) f.width = kFieldWidthMax;
    if (f.col < 1) f.col = 1;
    // In an 80-column grid, a field at column 75 with width 10 would end at column 84, so it is
    // cut to 6. One that starts past the edge keeps a width of 1.
    if (s.columns && f.col + f.width - 1 > s.columns)
      f.width = uint16_t(f.col <= s.columns ? s.columns - f.col + 1 : 1);
    // Input follows the stored width, so a field cut on screen can accept more characters than it
    // shows.
    f.input_width = f.stored_width;
    // Offsets are a running sum, taken after the last width change: widths 10, 8 and 5 give
    // offsets 0, 10 and 18 and a buffer of 23. At most 250 fields of 250 make 62,500, which fits
    // 16 bits.
    f.offset = offset;
    f.control = 0;
    offset = uint16_t(offset + f.width);
  }
  s.buffer_length = offset;
  s.buffer.assign(offset, ' ');
  g_screens[slot - 1] = std::move(s);
  // The new screen becomes current only once it is stored, so parameter reads from here on use its
  // text.
  g_current = slot;
  *screen = slot;
  StrRelease(mark);
  return 0;
}

}  // namespace tl
