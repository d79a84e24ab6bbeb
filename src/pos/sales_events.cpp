// What the sales screen does on each event: the function keys, the keypad,
// the item buttons with their amount pop-ups, the scanner, the focus events
// and the shutdown.
#include <cstdio>
#include <cstring>

#include "app/errors.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/fileset.h"
#include "devices/scanner.h"
#include "format/locale.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "pos/admin.h"
#include "pos/sales.h"
#include "pos/sales_internal.h"
#include "pos/ticket.h"
#include "screens/accept.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "screens/scrwin.h"
#include "ui/buttons.h"
#include "ui/font.h"
#include "ui/keys.h"
#include "ui/panel.h"

namespace tl {

namespace {

// ORDER: the document commands and their aliases (what a function key's name
// is looked up in first).
constexpr const char* kDocCommands = "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL";
constexpr const char* kDocAliases = "NEXT=NXT:PREVIOUS=PRV:BOTTOM=BOT";
constexpr int kCmdPrevious = 3, kCmdNext = 5, kCmdDelete = 10;
// ORDER: positions in kPosFunctionOthers.
constexpr int kKeyPageNext = 4, kKeyPagePrevious = 5, kKeyOff = 6, kKeyAdmin = 7, kKeyPrint = 8,
              kKeyCash = 9;

int g_pad_position = 0;  // the amount pad's decimal position

// The 1-based position of name in a comma list, 0 when not there.
int Position(const char* list, DynString name) {
  DynString l = StrFromZ(list);
  const uint16_t n = ListCount(l, ',');
  for (uint16_t i = 1; i <= n; i++)
    if (name.length && StrCompare(ListField(l, ',', i), name) == 0) return i;
  return 0;
}

int DocumentCommand(DynString name) {
  DynString aliases = StrFromZ(kDocAliases);
  const uint16_t n = ListCount(aliases, ':');
  for (uint16_t i = 1; i <= n; i++) {
    DynString a = ListField(aliases, ':', i);
    if (StrCompare(ListField(a, '=', 1), name) == 0) name = ListField(a, '=', 2);
  }
  return Position(kDocCommands, name);
}

bool OnlyScreen() { return ScreenLevelCount() == 1; }

// A plain number text with its "." shown as the user's decimal separator.
DynString ShownDecimal(DynString plain) {
  DynString t = StrCopy(plain);
  const char sep = LocaleGet().decimal;
  for (uint16_t i = 0; i < t.length && !StrIsError(t); i++)
    if (t.data[i] == '.') t.data[i] = sep;
  return t;
}

// The amount pad's handler: each key (event 43) changes the field's value
// before the screen system's default handling sees anything.
uint16_t AmountPadEvent(Hwnd, uint16_t event, void*) {
  if (EventOf(event) != 43) return 2;
  const char* keys = kPosAmountKeys + 4;  // the labels after the colour option
  DynString label = ListField(StrFromZ(keys), ',', uint16_t(EventIndex(event) + 1));
  if (label.length == 0) return 0;
  uint16_t m = StrMark();
  // The field shows the user's decimal separator; the arithmetic works on
  // the plain form.
  DynString shown = FieldText(1);
  DynString plain = StrTrim(shown, 3).length ? ParseTypedNumber(shown) : shown;
  DynString text = PosAmountPadApply(plain, label.data[0], &g_pad_position);
  Status r = StrCheck(text);
  if (r == 0) r = SetField(kMaskRaw, 1, ShownDecimal(text));
  StrRelease(m);
  // The focus goes back to the field, so that Enter confirms the amount.
  if (r == 0) GoToField(1);
  return r;
}

// The serial scanner's reading (in _SCAN$ already) handed to the screen.
Status ScanReading(DynString reading) {
  Status r = ScanCodeDeliver(reading);
  return r == 159 ? 0 : r;  // a full queue drops the code, as the keyboard's does
}

}  // namespace

void PosScannerStart(Hwnd window) {
  ScannerSetHandler(ScanReading);
  uint16_t m = StrMark();
  // A scanner that does not open must not stop the sales: it is reported.
  if (Status sc = ScannerStart(window, ScreenParam(kParScanDef, 0))) ErrorBox(sc);
  StrRelease(m);
}

void PosScannerStop() {
  ScannerStop();
  if (ScannerGetHandler() == ScanReading) ScannerSetHandler(nullptr);
}

int PosAmountPadPosition() { return g_pad_position; }

DynString PosAmountPadApply(DynString field_text, char key, int* d) {
  int64_t v = NumFromText(StrTrim(field_text, 3));
  if (key == '.') {
    *d = 10;
    v = NumMul(v, NumFromInt(100));
  } else if (key == 'C') {
    *d = 0;
    return StrMake("", 0);
  } else if (key >= '0' && key <= '9') {
    const int64_t g = key - '0';
    if (*d == 0) {
      v = v * 10 + g;
    } else {
      v = v + g * *d;
      *d /= 10;
    }
  } else {
    return StrCopy(field_text);
  }
  // Shown with the runtime's number of decimals, trailing zeros kept.
  const int p = NumPrecision();
  const int64_t scale = NumPow10(p);
  const uint64_t a = v < 0 ? uint64_t(-v) : uint64_t(v);
  char buf[48];
  int n = p > 0 ? std::snprintf(buf, sizeof buf, "%s%llu.%0*llu", v < 0 ? "-" : "",
                                (unsigned long long)(a / uint64_t(scale)), p,
                                (unsigned long long)(a % uint64_t(scale)))
                : std::snprintf(buf, sizeof buf, "%s%llu", v < 0 ? "-" : "", (unsigned long long)a);
  return StrCopy(StrMake(buf, uint16_t(n)));
}

Status PosAmountPad(DynString title, DynString* text) {
  *text = StrMake("", 0);
  DynString def = StrFromZ(kPosAmountDefinition);
  g_pad_position = 0;
  Status r = RunPopup(title, def, 0, 0, AmountPadEvent);
  if (r != 0) return r;
  ScreenLevel* lv = ScreenLevelCurrent();
  Hwnd pad = lv ? lv->window : 0;
  if (pad) {
    // The keypad below the field: 3 columns of keys 3 characters square.
    PixelSize cell = CellSize();
    Placement keep = PlacementInForce();
    SetPlacement(cell.width, 2 * cell.height, 2 * cell.height, -1);
    r = ButtonGrid(pad, 3, 3 * cell.width, 3 * cell.width, StrFromZ(kPosAmountKeys), kPosIdKeypad,
                   kPanelSpreadRows);
    SetPlacement(keep.left, keep.top, keep.bottom, -1);
    // The decimal key shows the user's separator (a "," could not stand in
    // the comma list of labels).
    if (r == 0) {
      const char sep[2] = {LocaleGet().decimal, '\0'};
      WsSetWindowText(WsGetDlgItem(pad, kPosIdKeypad + kPosAmountDecimalKey), sep);
    }
    if (r != 0) {
      // The capture still runs, with the keyboard alone.
      r = 0;
    }
  }
  CaptureResult c = CaptureValues(def);
  if (c.status != 0) return c.status;
  DynString first = ListField(StrMake(c.values.data(), uint16_t(c.values.size())), ',', 1);
  *text = StrCopy(StrUnquote(first));
  return StrCheck(*text);
}

void PosKeypadKey(int key) {
  DynString label = ListField(StrFromZ(kPosKeypadKeys), ',', uint16_t(key + 1));
  if (label.length == 0) return;
  uint16_t m = StrMark();
  DynString entry = FieldText(2);
  if (label.data[0] == '<') {
    if (entry.length) SetField(kMaskRaw, 2, StrMake(entry.data, uint16_t(entry.length - 1)));
  } else if (label.length == 1 && label.data[0] == 'C') {
    PosClearKey();
  } else {
    SetField(kMaskRaw, 2, StrConcat(StrCopy(entry), label));
  }
  StrRelease(m);
}

Status PosFunctionKey(int key) {
  Grid* g = PosDocument(SysInt(kSysUser01));
  if (!g) return ScreenStructErr;
  uint16_t m = StrMark();
  DynString name = ListField(StrFromZ(kPosFunctionNames), ',', uint16_t(key + 1));
  const int c = DocumentCommand(name);
  Status r = 0;
  if (c == kCmdPrevious) {
    if (g->current >= 2) GridSetCurrent(g, uint16_t(g->current - 1));
  } else if (c == kCmdNext) {
    if (g->current < g->rows_used) GridSetCurrent(g, uint16_t(g->current + 1));
  } else if (c == kCmdDelete) {
    if (g->current) {
      GridSetCurrent(g, g->current);  // _LNUM
      r = DocumentLineDelete(g, ScreenParam(kParLnDel, 0));
      if (r == 0 && g->current > g->rows_used) GridSetCurrent(g, uint16_t(g->current - 1));
    }
  } else {
    switch (Position(kPosFunctionOthers, name)) {
      case kKeyPageNext:
        r = PosShowPage(SysInt(kSysUser02) + 1);
        break;
      case kKeyPagePrevious:
        r = PosShowPage(SysInt(kSysUser02) - 1);
        break;
      case kKeyOff:
        PosShutdown();
        StrRelease(m);
        return 1;
      case kKeyAdmin:
        r = PosAdministration();
        break;
      case kKeyPrint:
        r = PosFinishTicket(g, 1);
        break;
      case kKeyCash:
        r = PosFinishTicket(g, 0);
        break;
    }
  }
  if (r == 0 && c != 0 && PosWindow() && WsIsWindow(PosWindow())) {
    r = g->current ? DocumentLineStore(g, kLineToScreen) : RefreshFields(kMaskRefresh, 1, -1);
  }
  StrRelease(m);
  return r;
}

Status PosItemButton(int index) {
  uint16_t m = StrMark();
  Status r = PosAddItem(StrCopy(EnvGet(kPosSecItems, uint16_t(index))));
  StrRelease(m);
  return r;
}

Status PosAddItem(DynString code) {
  Grid* g = PosDocument(SysInt(kSysUser01));
  if (!g) return ScreenStructErr;
  const uint16_t file = FileByReference(StrFromZ("articulos"));
  uint16_t m = StrMark();
  code = StrCopy(code);
  Status r = code.length ? DataFileFind(file, 1, code, 0) : Status(1);
  // Found means this very code (a search finds the next one up when the
  // code is not there).
  if (r == 0 && StrCompare(StrTrim(FieldGet(file, 1, 1), 2), StrTrim(code, 2)) != 0) r = 1;
  if (r != 0) {
    StrRelease(m);
    return r >= kFirstError ? r : 0;
  }
  static const char* const kTitles[] = {"1009", "1010"};
  for (uint16_t i = 1; i <= 2; i++) {
    DynString w = ScreenParam(kParWindows, i);
    const uint16_t semi = StrFindLastChar(w, ';', false);
    if (semi == kNotFound) continue;
    DynString condition = StrMake(w.data + semi + 1, uint16_t(w.length - semi - 1));
    DynString format = StrMake(w.data, semi);
    Status yes = EvaluateCondition(condition);
    if (yes >= kFirstError) {
      r = yes;
      break;
    }
    if (yes != 1) continue;
    DynString text;
    r = PosAmountPad(MsgText(kTitles[i - 1]), &text);
    if (r == 0 && StrTrim(text, 3).length == 0) r = UserCanceled;
    if (r == 0)
      r = EvaluateStatement(StrReplace(format, StrFromZ("%s"), StrTrim(text, 3), true));
    break;
  }
  if (r == 0) r = RefreshFields(kMaskRecompute, 2, -1);
  if (r == 0) {
    GridSetCurrent(g, uint16_t(g->rows_used + 1));
    r = DocumentLineStore(g, kLineFromScreen);
    if (r != 0) GridSetCurrent(g, g->rows_used);
  }
  StrRelease(m);
  return r >= kFirstError || r == UserCanceled ? r : 0;
}

Status PosShutdown() {
  if (!OnlyScreen()) return 0;
  uint16_t m = StrMark();
  // The answer to the cash report question does not change what follows.
  AskYesNo(MsgText("1003"));
  const int yes = AskYesNo(MsgText("1001"));
  StrRelease(m);
  if (!yes) return 0;
  PosRunEndHook();
  PosScannerStop();
  FileSetOpen(StrFromZ("RESTORE"));
  if (Hwnd w = PosWindow()) WsDestroyWindow(w);
  return 0;
}

uint16_t PosScreenEvent(Hwnd window, uint16_t event, void*) {
  const uint8_t e = EventOf(event), a = EventIndex(event);
  Status r = 0;
  switch (e) {
    case 21:
    case 28:
    case 29:
      PosShutdown();
      return 0;
    case 23:
      // The serial scanner's poll (its port in the index).
      ScannerInput(a);
      return 0;
    case 24: {
      // A complete code: the screen system's scan handling sets _SCAN$ (and
      // the current field as SCANSET$ and SCANWIN$ say); a code of an item
      // adds its line, as a touch on its button would.
      uint16_t m = StrMark();
      // The entry field keeps the quantity typed before the scan: a wedge
      // scanner's characters were typed into it after that quantity.
      DynString entry = StrCopy(FieldText(2));
      ScanHandle(window);
      Status st = VarGet(StrFromZ("_SCAN$"));
      DynString code = st == 0 ? StrTrim(StrNewest(), 3, StrFromZ(" \t\r\n")) : StrMake("", 0);
      if (code.length > 2) {
        code = StrCopy(code);
        uint16_t keep = entry.length;
        if (entry.length >= code.length &&
            std::memcmp(entry.data + entry.length - code.length, code.data, code.length) == 0)
          keep = uint16_t(entry.length - code.length);
        SetField(kMaskRaw, 2, StrMake(entry.data, keep));
        r = PosAddItem(code);
      }
      StrRelease(m);
      if (r >= kFirstError) return r;
      if (r == 0 && code.length > 2 && PosWindow()) SetField(kMaskRaw, 2, StrMake("", 0));
      return 0;
    }
    case 25:
      if (a > 8) return 0;
      r = PosFunctionKey(a);
      break;
    case 43:
      PosKeypadKey(a);
      return 0;
    case 44:
      r = PosItemButton(a);
      break;
    case 91:
      // The window is on the window stack before it is first focused, so
      // its first activation arrives as 91.
      if (ScreenLevel* lv = ScreenLevelOf(window); lv && !lv->focused_once) {
        ScreenActionWinDefault(window, EventMake(95, 0));
        return PosScreenEvent(window, EventMake(95, 0), nullptr);
      }
      if ((SysInt(kSysUser03) & kPosFlagRebuild) && OnlyScreen()) {
        uint16_t m = StrMark();
        PosBuildPages();
        StrRelease(m);
        SysIntSet(kSysUser03, int16_t(SysInt(kSysUser03) & ~kPosFlagRebuild));
      }
      return 0;
    case 95:
      if (SysInt(kSysUser03) & kPosFlagFirstRun) {
        SysIntSet(kSysUser03, int16_t(SysInt(kSysUser03) & ~kPosFlagFirstRun));
        uint16_t m = StrMark();
        MsgBox(MsgText("1002"), StrMake(" ", 1), 0);
        StrRelease(m);
      }
      return 0;
    default:
      return 0;
  }
  if (r >= kFirstError) return r;
  // The window is gone after a confirmed shutdown: nothing left to clear.
  if (!PosWindow() || !WsIsWindow(PosWindow())) return 0;
  return SetField(kMaskRaw, 2, StrMake("", 0));
}

}  // namespace tl
