// The record maintenance engine: opening a maintenance window's screen with
// its files and update relations, the window states, the commands on the
// main file (store, then move), the IK$(1) record range, index searches,
// button enabling and the close.
//
// Invariants:
//  1. Every command flushes the main file (DataFileFlush) after its store
//     step, before it moves: what the window acknowledged is on disk and
//     other processes see it after the command.
//  2. A move repeated by MantKeyFilter (124) always advances: first/last
//     turn into next/previous, and a command that does not move is never
//     repeated (it ends with 2); at most one pass over the file's records.
//  3. The window's file set is restored at MantClose only when its open
//     pushed one; a failed open never pops a set it did not push.
//  4. A window record belongs to exactly one open level (ScreenLevel::data).
#include <algorithm>
#include <cstring>
#include <string>

#include "app/errors.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/fileset.h"
#include "data/recordstore.h"
#include "data/relation.h"
#include "devices/scanner.h"
#include "lang/builtins.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "maint/mant.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace tl {

namespace {

MantRec g_recs[kMaxLevels];

DynString View(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

// A parameter value without one pair of enclosing double quotes (single
// quotes belong to the expression: 'B' is a text, B a variable); with
// any_quote, without single ones too.
std::string Unquoted(DynString v, bool any_quote = false) {
  std::string t(StrView(StrTrim(v, 3)));
  if (t.size() >= 2 && (t[0] == '"' || (any_quote && t[0] == '\'')) && t.back() == t[0])
    t = t.substr(1, t.size() - 2);
  return t;
}

uint16_t LastStatus(uint16_t file) {
  return file && file <= FileCount() ? DataFileCtrlOf(file)->last_status : kPosEnd;
}

// Item n of SET$ (item 1 when it has a single item), its templates expanded.
std::string SetItem(int n) {
  uint16_t mark = StrMark();
  std::string value = Unquoted(ScreenParam(kParSet, 0), true);
  std::string out;
  if (!value.empty()) {
    DynString expanded = MacroExpand(View(value), 0, StrMake("", 0));
    if (!StrIsError(expanded)) {
      uint16_t count = ListCount(expanded, ',');
      out = StrView(ListField(expanded, ',', uint16_t(count <= 1 ? 1 : n)));
    }
  }
  StrRelease(mark);
  return out;
}

// Whether image 1 of the main file of a document window holds a line (its
// N_LINE is not blank) rather than a header.
bool DocumentLineRead(uint16_t file) {
  ScreenLevel* lv = ScreenLevelCurrent();
  MantRec* rec = lv && lv->data ? static_cast<MantRec*>(lv->data) : nullptr;
  if (!rec || rec < g_recs || rec >= g_recs + kMaxLevels || !rec->document ||
      rec->main_file != file)
    return false;
  uint16_t mark = StrMark();
  uint16_t n = FieldByName(file, StrFromZ("N_LINE"));
  bool line = false;
  if (n != 0xFFFF) {
    DynString v = FieldGet(file, n, kImageWork);
    line = !StrIsError(v) && StrTrim(v, 3).length > 0;
  }
  StrRelease(mark);
  return line;
}

// The window the scanner's poll timer posts to: the application's main
// window (the bottom of the window stack), else the maintenance window.
Hwnd ScannerWindow(Hwnd window) {
  Hwnd main = WindowDepth() > 0 ? WindowAt(0) : 0;
  return main && WsIsWindow(main) ? main : window;
}

// A reading of the serial scanner (in _SCAN$ already) goes to the window the
// user works in, the top level, whichever window's timer brought it: the
// screen's scan handling of event 24 applies SCANSET$ and SCANWIN$ there.
Status MantScanReading(DynString reading) {
  uint16_t levels = ScreenLevelCount();
  if (levels) ScreenLevelSelect(uint16_t(levels - 1));
  Status r = ScanCodeDeliver(reading);
  return r == 159 ? 0 : r;  // a full queue drops the code, as the keyboard's does
}

}  // namespace

void MantScannerPoll(uint16_t port) { ScannerInput(port); }

MantRec* MantCurrent() {
  ScreenLevel* lv = ScreenLevelCurrent();
  if (!lv || !lv->data) return nullptr;
  MantRec* r = static_cast<MantRec*>(lv->data);
  if (r < g_recs || r >= g_recs + kMaxLevels || !r->used) return nullptr;
  return r;
}

MantRec* MantRecNew() {
  for (MantRec& r : g_recs)
    if (!r.used) {
      r = MantRec{};
      r.used = true;
      return &r;
    }
  return nullptr;
}

void MantRecFree(MantRec* r) {
  if (!r || r < g_recs || r >= g_recs + kMaxLevels) return;
  GridFree(&r->grid);
  *r = MantRec{};
}

DynString MantIkValue(int n) {
  int par = n == 2 ? kParIk2 : n == 3 ? kParIk3 : kParIk1;
  uint16_t mark = StrMark();
  std::string text = Unquoted(ScreenParam(par, 0));
  if (text.empty()) {
    StrRelease(mark);
    return StrMake("", 0);
  }
  std::string out;
  uint16_t count = ListCount(View(text), ',');
  for (uint16_t i = 1; i <= count; i++) {
    std::string item(StrView(StrTrim(ListField(View(text), ',', i), 3)));
    if (item.empty()) continue;
    DynString v = EvaluateText(View(item));
    if (!StrIsError(v)) out += StrView(v);
  }
  return StrKeep(mark, StrConcat(View(out), StrMake("", 0)));
}

uint8_t MantInitialState(uint16_t mode) {
  Screen* s = ScreenCurrent();
  if (s && s->main_file && LastStatus(s->main_file) != 0) return kStNew;
  return (mode & kMantCapture) ? kStEdit : kStIndex;
}

Status MantOpen(DynString reference, uint16_t mode, Hwnd window, MantRec* rec) {
  ScreenRef ref;
  if (Status st = ParseScreenRef(reference, &ref)) return st;
  uint16_t number = 0;
  if (Status st = OpenScreenFile(StrMake("", 0), reference, &number)) return st;
  rec->relations = EnvCount(kEnvSecUpdRel);
  if (Status st = ScreenLevelOpen(number, window)) return st;
  ScreenLevel* lv = ScreenLevelCurrent();
  lv->data = rec;
  Screen* s = ScreenCurrent();
  rec->main_file = s->main_file;
  rec->gives_back = !s->ref.pending.empty();
  rec->mode = mode;
  Status r = ScreenSetWin(mode);
  bool have = r != 0;
  uint16_t m = s->main_file;
  if (!have && (mode & kMantOwnFiles)) {
    uint16_t mark = StrMark();
    std::string open = Unquoted(ScreenParam(kParOpen, 0));
    if (m) {
      uint16_t count = ListCount(View(open), ',');
      DynString last = ListField(ListField(View(open), ',', count), ';', 1);
      DynString t = StrTrim(last, 3);
      if (!(t.length && StrToInt(t) == m && t.data[0] >= '0' && t.data[0] <= '9')) {
        if (!StrTrim(View(open), 3).length) open.clear();
        else open += ",";
        open += std::to_string(m) + ";2";
      }
    }
    uint16_t depth = FileSetDepth();
    r = FileSetOpen(View(open));
    SysIntSet(kSysIer, int16_t(r));
    rec->files_opened = FileSetDepth() > depth;
    if (r >= kFirstError) {
      // Only a set this open pushed is taken back.
      if (rec->files_opened) FileSetOpen(StrFromZ("RESTORE"));
      rec->files_opened = false;
    } else if (r <= 2 && m) {
      r = UpdateRelationsLoad(m, ScreenParam(kParRelOpt, 0));
    }
    StrRelease(mark);
    have = true;
  }
  if (!have || r == 0) {
    std::string item = SetItem(1);
    if (!item.empty()) {
      uint16_t mark = StrMark();
      DynString v = EvaluateText(View(item));
      if (StrIsError(v)) {
        r = v.length;
      } else if (ScrBackVariable(v).length) {
        r = ScrBackRestore();
      } else {
        r = 0;
      }
      StrRelease(mark);
    }
  }
  if (r < kFirstError) {
    uint8_t initial = MantInitialState(mode);
    rec->state = initial;
    if (m && (mode & kMantShowRecord) && !(mode & kMantCapture)) {
      lv->index = DataFileCtrlOf(m)->current_key ? DataFileCtrlOf(m)->current_key : 1;
      r = MantCommand(m, initial == kStNew ? 0x01 : 0x24);
      if (r < kFirstError) RefreshFields(230, 1, -1);
    }
  }
  if (r < kFirstError && (mode & kMantCapture)) r = RefreshFields(6, 1, -1);
  if (r < UserCanceled) {
    // The screen's scanner (SCANDEF$ while CHKSCAN is true). A runtime
    // without serial ports (148) opens the window without it.
    uint16_t mark = StrMark();
    std::string scandef = Unquoted(ScreenParam(kParScanDef, 0));
    Status sc = ScannerStart(ScannerWindow(window), View(scandef));
    StrRelease(mark);
    if (sc != 0 && sc != FEATUREREMOVED) r = sc;
    rec->scan_previous = ScannerGetHandler();
    rec->scan_taken = true;
    ScannerSetHandler(MantScanReading);
  }
  if (r >= UserCanceled) {
    if (rec->scan_taken) ScannerSetHandler(rec->scan_previous);
    rec->scan_taken = false;
    if (rec->files_opened) FileSetOpen(StrFromZ("RESTORE"));
    rec->files_opened = false;
    if (m) UpdateRelationsRelease(m, rec->relations);
    // The assignment the reference put on stack 34 was never taken.
    if (rec->gives_back && EnvCount(kEnvSecWret)) EnvPop(kEnvSecWret);
    ScreenLevelClose(true);
  }
  if (r == 0xFFFF || r >= kFirstError) return r;
  return 0;
}

Status MantKeyFilter(uint16_t file, Status status, uint16_t* flags) {
  if (status) return status;
  uint16_t mark = StrMark();
  DynString k = MantIkValue(1);
  Status r = 0;
  if (k.length) {
    DynString kv = KeyValue(file, 1, RecordImage(file, kImageWork));
    bool inside = !StrIsError(kv) && kv.length >= k.length &&
                  std::memcmp(kv.data, k.data, k.length) == 0;
    if (!inside) {
      if (!flags) {
        r = 1;
      } else if (*flags & 0x20) {
        *flags = uint16_t((*flags & ~0x20) | 0x10);
        *flags ^= 0x04;
        r = kMantAgain;
      } else if (!(*flags & 0x30)) {
        // A command that does not move would read the same record again.
        r = kPosEnd;
      } else {
        r = DataFileCtrlOf(file)->current_key == 1 ? kPosEnd : kMantAgain;
      }
    }
  }
  StrRelease(mark);
  return r;
}

Status MantStore(uint16_t file, uint16_t code, Status last) {
  Status r = 0xFFFF;  // none yet
  if (last > 1 && (code & kStoreOld)) {
    if (code & kStoreNew) code = uint16_t(code & ~kStoreOld);
    else r = kStoreBadKey;
  }
  if (r == 0xFFFF && code > 0xFF &&
      ((code & 0x300) != 0x300 || RecordModified(file))) {
    uint16_t mark = StrMark();
    DynString list = DocumentRelationList();
    std::string check = Unquoted(ScreenParam(kParIk1, 0));
    DynString ik = ListField(View(check), ',', 1);
    r = RecordStore(uint16_t(code & 0xFF00), file, StrIsError(list) ? StrMake("", 0) : list, ik);
    StrRelease(mark);
  }
  if (r == 0xFFFF) r = 0;
  r = DataFileFlush(file, r);
  if (r == 0) {
    uint16_t mark = StrMark();
    std::string saved = Unquoted(ScreenParam(kParSaved, 0));
    if (!saved.empty()) r = EvaluateStatement(View(saved));
    if (r == NullExpression) r = 0;
    StrRelease(mark);
  }
  return r;
}

Status MantCommand(uint16_t file, uint16_t code) {
  Status r = MantStore(file, code, LastStatus(file));
  if (r < UserCanceled) {
    if (r >= 5) {
      DataFileMove(file, uint8_t(code & 0x01));
    } else if (code == 0) {
      r = LastStatus(file);
    } else if ((code & 0xFF) == 0) {
      RecordCopy(file, kCopyWorkToRead);
      SysIntSet(kSysIer, 0);
    } else {
      uint16_t c = code;
      uint32_t guard = DataFileCount(file) + 2;
      do {
        Status s = DataFileMove(file, uint8_t(c & 0xFF));
        SysIntSet(kSysIer, int16_t(s));
        r = MantKeyFilter(file, s, &c);
        // A document window steps from header to header over the lines.
        if (r == 0 && (c & 0x30) && DocumentLineRead(file)) {
          if (c & 0x20) {
            c = uint16_t((c & ~0x20) | 0x10);
            c ^= 0x04;
          }
          r = kMantAgain;
        }
      } while (r == kMantAgain && guard-- > 0);
      if (r == kMantAgain) r = kPosEnd;
    }
    if ((code & 0x01) && r < kFirstError) {
      std::string item = SetItem(2);
      if (!item.empty()) {
        uint16_t mark = StrMark();
        Status e = EvaluateStatement(View(item));
        StrRelease(mark);
        if (e >= kFirstError && e != NullExpression) r = e;
      }
    }
  }
  if (r < 5 && !(code & 0x30)) r = 0;
  return r;
}

Status MantFind(DynString text, uint16_t key) {
  Screen* s = ScreenCurrent();
  uint16_t m = s ? s->main_file : 0;
  if (!m) return BADINPUTDATA;
  Status st = DataFileFind(m, key, text, 0);
  if (st != 0 && st < kFirstError) st = DataFileFind(m, key, text, kFindSoft);
  Status r = st >= kFirstError ? st : MantKeyFilter(m, st, nullptr);
  SysIntSet(kSysIer, int16_t(r));
  return r;
}

uint16_t MantKeyFieldList(uint16_t n, uint16_t out[8]) {
  Screen* s = ScreenCurrent();
  if (!s || !s->main_file) return 0;
  uint16_t fields[kMaxKeySegments];
  uint16_t count = 0;
  if (KeyFields(s->main_file, n, fields, &count) != 0) return 0;
  uint16_t k = 0;
  for (uint16_t i = 0; i < count && k < 8; i++)
    for (uint16_t f = 1; f <= s->field_count; f++) {
      const ScreenField& sf = s->fields[f - 1];
      if (sf.file == s->main_file && sf.field == fields[i]) {
        out[k++] = f;
        break;
      }
    }
  return k;
}

uint16_t MantEditFieldList(uint16_t n, uint16_t* out) {
  Screen* s = ScreenCurrent();
  if (!s) return 0;
  uint16_t keys[8], keys1[8];
  uint16_t nk = MantKeyFieldList(n, keys), nk1 = n > 1 ? MantKeyFieldList(1, keys1) : 0;
  uint16_t k = 0;
  for (uint16_t f = 1; f <= s->field_count; f++) {
    if (!(s->fields[f - 1].flags & kFldEditable)) continue;
    if (std::find(keys, keys + nk, f) != keys + nk) continue;
    if (std::find(keys1, keys1 + nk1, f) != keys1 + nk1) continue;
    out[k++] = f;
  }
  return k;
}

DynString MantKeyText(uint16_t n) {
  uint16_t mark = StrMark();
  DynString ik = MantIkValue(n);
  if (ik.length) return StrKeep(mark, ik);
  Screen* s = ScreenCurrent();
  uint16_t keys[8];
  uint16_t nk = MantKeyFieldList(n, keys);
  std::string text;
  for (uint16_t i = 0; i < nk; i++) {
    std::string t(StrView(FieldText(keys[i])));
    // Every key field but the last keeps its width, so the parts line up
    // with the key's segments.
    if (i + 1 < nk && s) {
      FieldEntry fe{};
      const ScreenField& sf = s->fields[keys[i] - 1];
      if (FieldInfo(sf.file, sf.field, &fe) && t.size() < fe.width) t.resize(fe.width, ' ');
    }
    text += t;
  }
  if (!text.empty() && n > 1 && nk < 2)
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return StrKeep(mark, StrConcat(View(text), StrMake("", 0)));
}

uint8_t MantFieldState(uint16_t c, MantRec* rec) {
  Screen* s = ScreenCurrent();
  uint8_t st;
  uint16_t D = s ? s->doc_first : 0, F = s ? s->first_edit : 0, L = s ? s->last_edit : 0;
  if (c == kNoField || c == 0) st = kStNoField;
  else if (c < D) st = kStHeader;
  else if (D && c == D) st = kStDocType;
  else if (L && c > L) st = kStSummary;
  else if (F && c >= F && c <= L) st = kStLines;
  else {
    st = kStEdit;
    uint16_t keys[8];
    ScreenLevel* lv = ScreenLevelCurrent();
    uint16_t nk = MantKeyFieldList(lv ? lv->index : 1, keys);
    if (std::find(keys, keys + nk, c) != keys + nk) {
      st = kStIndex;
      if (D) CopyFieldTexts(16, 1, D);
    }
  }
  if (rec && (rec->state & kStNew)) st |= kStNew;
  return st;
}

Status MantSetState(uint8_t t, MantRec* rec) {
  ScreenLevel* lv = ScreenLevelCurrent();
  if (!lv || !rec) return 0;
  if (t == kStKeep) t = MantFieldState(lv->current_field, rec);
  uint16_t list[kMaxScreenFields];
  uint16_t n = 0;
  bool has_list = false;
  if ((t == kStHeader || t == kStDocType) && rec->state == kStEdit) t = kStEdit;
  if (t == kStHeader || t == kStDocType || t == kStEdit) {
    n = MantEditFieldList(lv->index, list);
    has_list = true;
  } else if (t == kStIndex) {
    n = MantKeyFieldList(lv->index, list);
    std::sort(list, list + n);
    has_list = true;
  } else if (t == kStNew) {
    int first = NextField(0, +1);
    if (first > 0) GoToField(uint16_t(first));
  }
  Status changed = t != rec->state;
  rec->state = t;
  lv->line_editing = (t & 7) == kStLines;
  if (has_list && n && std::find(list, list + n, lv->current_field) == list + n) {
    if (lv->current_field && lv->current_field != kNoField) ValidateField(lv->current_field);
    GoToField(list[0]);
  }
  return changed;
}

namespace {

// ORDER BARS: the bar kinds 1, 2, 4 and their command lists (window.cpp).
const uint8_t kBar1Cmds[8] = {kCmdNew, kCmdTop, kCmdPrv, kCmdNxt, kCmdBot, kCmdFnd, kCmdSve, kCmdDel};
const uint8_t kBar2Cmds[8] = {kCmdNew, kCmdFnd, kCmdSve, kCmdIns, kCmdDel, kCmdImp, kCmdDde, kCmdPrn};
const uint8_t kBar4Cmds[8] = {kCmdNew, kCmdNls, kCmdBls, kCmdSve, kCmdIns, kCmdDel, kCmdImp, kCmdMde};
const uint16_t kBar1Masks[8] = {0, 0, 0, 0, 0, 4, 4084, 0};
const uint16_t kBar2Masks[8] = {0, 56, 7, 47, 47, 47, 7, 0};
const uint16_t kBar4Masks[8] = {0, 47, 47, 255, 47, 47, 7, 0};

}  // namespace

const uint8_t* MantBarCommands(uint8_t kind) {
  return kind == 1 ? kBar1Cmds : kind == 2 ? kBar2Cmds : kBar4Cmds;
}

void MantEnableButtons(uint8_t t, uint8_t b) {
  const uint8_t* cmds;
  uint16_t masks[8];
  size_t n = 8;
  if (b == 1) {
    cmds = kBar1Cmds;
    std::memcpy(masks, kBar1Masks, sizeof masks);
    n = 7;
  } else if (b == 2) {
    cmds = kBar2Cmds;
    std::memcpy(masks, kBar2Masks, sizeof masks);
    uint16_t mark = StrMark();
    if (!StrTrim(ScreenParam(kParFastFind, 0), 3).length) masks[1] = 255;
    if (LastStatus(uint16_t(SysInt(kSysCurFil))) == kPosEnd) masks[2] = masks[6] = 255;
    if (!StrTrim(ScreenParam(kParLoadImport, 0), 3).length) masks[5] = 255;
    if (!StrTrim(ScreenParam(kParDoc, 0), 3).length) masks[7] = 255;
    StrRelease(mark);
  } else if (b == 4) {
    cmds = kBar4Cmds;
    std::memcpy(masks, kBar4Masks, sizeof masks);
    n = 7;
  } else {
    return;
  }
  for (size_t i = 0; i < n; i++) {
    if (!masks[i]) continue;
    bool disabled = t < 16 && (masks[i] >> t) & 1;
    EnableCommand(cmds[i], !disabled);
  }
}

uint16_t MantFollowUp(uint8_t before, uint8_t after, uint16_t event) {
  uint16_t r = 0xFFFF;
  if (after == kStIndex && EventOf(event) == 2 && EventIndex(event) == 0) r = 27;
  else if (after == kStEdit && before == kStIndex && event < 256) r = 41;
  else if (after == kStNoField || after == (kStNew | kStNoField)) r = 42;
  if (r == event) r = 0xFFFF;
  return r;
}

Status MantClose(MantRec* rec) {
  Status r = 0;
  if (rec && !rec->closed) {
    if (rec->main_file) r = UpdateRelationsRelease(rec->main_file, rec->relations);
    if (r == 0 && rec->files_opened) {
      r = FileSetOpen(StrFromZ("RESTORE"));
      rec->files_opened = false;
      ScannerStop();
    }
    // Readings go back to whoever took them before the window opened.
    if (rec->scan_taken) ScannerSetHandler(rec->scan_previous);
    rec->scan_taken = false;
    rec->closed = true;
    MantDocClose(rec);
  }
  if (r == 0) {
    ScreenLevel* lv = ScreenLevelCurrent();
    if (lv && lv->data == rec) ScreenLevelClose(true);
  }
  return r;
}

}  // namespace tl

