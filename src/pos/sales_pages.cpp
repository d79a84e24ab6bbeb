// The item pages of the sales screen: the page list built from "articulos"
// (with the VAT each page gives its items), the labels of a page's buttons
// and the item panel.
#include <cstring>

#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "pos/sales.h"
#include "pos/sales_internal.h"
#include "screens/scrwin.h"
#include "ui/buttons.h"
#include "ui/panel.h"

namespace tl {

namespace {

constexpr const char* kItemFile = "articulos";
constexpr uint16_t kItemKey = 1;

uint16_t ItemFile() { return FileByReference(StrFromZ(kItemFile)); }

// The code of the record in image 1 without trailing blanks.
DynString CodeOf(uint16_t file) { return StrTrim(FieldGet(file, 1, 1), 2); }

// The page list: a view of section 10 item 0.
DynString Pages() { return EnvGet(kPosSecPages, 0); }

uint16_t PageCount() {
  DynString p = Pages();
  return p.length ? ListCount(p, ',') : 0;
}

}  // namespace

Status PosBuildPages() {
  const uint16_t file = ItemFile();
  if (!file) return BADINPUTDATA;
  uint16_t m = StrMark();
  // PVAT carries a page's VAT to its items; it keeps its value between
  // builds, and starts at 0 (no VAT to give) the first time.
  if (VarGet(StrFromZ("PVAT")) != 0) VarSet(StrFromZ("PVAT"), StrFromZ("0"));
  StrRelease(m);
  DynString list = StrMake("", 0);
  Status r = DataFileSetKey(file, kItemKey);
  Status st = r == 0 ? DataFileMove(file, kMoveFirst) : r;
  while (r == 0 && st == 0) {
    DynString code = CodeOf(file);
    if (code.length == 2) {
      list = list.length ? StrConcat(StrConcat(list, StrMake(",", 1)), code) : StrCopy(code);
      if ((r = StrCheck(list)) != 0) break;
      r = EvaluateStatement(StrFromZ("PVAT=T.IVA.{articulos}"));
    } else {
      Status c = EvaluateCondition(StrFromZ("PVAT>0&&PVAT<>T.IVA.{articulos}"));
      if (c == 1) {
        r = EvaluateStatement(StrFromZ("T.IVA.{articulos}=PVAT"));
        if (r == 0) r = DataFileRewrite(file);
        if (r != 0 && r < kFirstError) r = 0;  // 2: the record went meanwhile
      } else if (c >= kFirstError) {
        r = c;
      }
    }
    if (r == 0) st = DataFileMove(file, kMoveNext);
  }
  if (st >= kFirstError && r == 0) r = st;
  if (r == 0 && EnvSet(kPosSecPages, 0, list) != 0) r = 127;
  StrRelease(m);
  return r;
}

DynString PosPageButtons(int page) {
  const uint16_t file = ItemFile();
  if (!file) return StrError(BADINPUTDATA);
  if (!FieldByName(file, StrFromZ("REFERENCIA"))) return StrError(BADINPUTDATA);
  const uint16_t reference = FieldByName(file, StrFromZ("REFERENCIA"));
  if (page == 0) {
    if (Status r = PosBuildPages()) return StrError(r);
    SysIntSet(kSysUser02, 1);
    page = 1;
  }
  EnvPopTo(kPosSecItems, 0);
  if (page < 1 || page > PageCount()) return StrMake("", 0);
  DynString code = StrCopy(ListField(Pages(), ',', uint16_t(page)));
  Status st = DataFileFind(file, kItemKey, code, 0);
  if (st >= kFirstError) return StrError(st);
  if (st != 0 || StrCompare(CodeOf(file), code) != 0) return StrMake("", 0);
  // The page's colour option is every button's without one of its own.
  DynString list = StrMake("", 0);
  DynString text = StrTrim(FieldGet(file, reference, 1), 2);
  int colour = ColourOption(&text);
  if (colour >= 0) list = StrFormat(16, "/#%d", colour);
  for (uint16_t i = 0; (st = DataFileMove(file, kMoveNext)) == 0; i++) {
    DynString item = CodeOf(file);
    if (item.length < 2 || std::memcmp(item.data, code.data, 2) != 0) break;
    if (EnvSet(kPosSecItems, i, item) != 0) return StrError(127);
    DynString label = StrTrim(FieldGet(file, reference, 1), 2);
    DynString whole = label;
    ColourOption(&label);  // label: the text before the options
    DynString options = StrMake(whole.data + label.length, uint16_t(whole.length - label.length));
    // Without a page option the list starts with the first label (an empty
    // first item would be a button without caption).
    list = list.length ? StrConcat(list, StrMake(",'", 2)) : StrCopy(StrMake("'", 1));
    list = StrConcat(StrConcat(list, label), StrMake("'", 1));
    list = StrConcat(list, options);
    if (StrIsError(list)) return list;
  }
  if (st >= kFirstError) return StrError(st);
  return list;
}

Status PosShowPage(int n) {
  const int pages = PageCount();
  if (pages == 0) return 0;
  if (n > pages) n = 1;
  if (n <= 0) n = pages;
  SysIntSet(kSysUser02, int16_t(n));
  return PosCreateItemButtons(n);
}

Status PosCreateItemButtons(int n) {
  Hwnd w = PosWindow();
  if (!w) return ScreenStructErr;
  for (int id = kPosIdItem;; id++) {
    Hwnd c = WsFindControl(w, id);
    if (!c) break;
    WsDestroyWindow(c);
  }
  Rect cr = WsGetClientRect(w);
  PosLayoutRecord l = PosLayout(cr.Width(), cr.Height());
  SysIntSet(kSysCompat, int16_t(SysInt(kSysCompat) | kSysCompatPictures));
  uint16_t m = StrMark();
  DynString labels = PosPageButtons(n);
  Status r = StrCheck(labels);
  if (r == 0 && labels.length) {
    SetPlacement(l.right, 0, 0, -1);
    r = ButtonGrid(w, -1, l.item_size, l.item_size, labels, kPosIdItem,
                   kPanelSpreadRows | kPanelFromLeftEdge);
    SetPlacement(0, 0, 0, -1);
  }
  StrRelease(m);
  SysIntSet(kSysCompat, int16_t(SysInt(kSysCompat) & ~kSysCompatPictures));
  WsInvalidate(w);
  return r;
}

int PosItemButtonCount() {
  Hwnd w = PosWindow();
  int n = 0;
  while (w && WsFindControl(w, kPosIdItem + n)) n++;
  return n;
}

}  // namespace tl
