// Documents on a screen (see document.h): the grid from the screen's line
// fields, loading, moving a line, deleting a line, saving.
#include "screens/document.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/errors.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/document.h"
#include "data/recordstore.h"
#include "data/selection.h"
#include "lang/builtins.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "screens/capture.h"
#include "screens/screen.h"

namespace tl {

namespace {

DynString Empty() { return StrMake("", 0); }

uint16_t CurrentFile() { return FileResolve(0); }

// The screen of the current level (or the current compiled screen).
Screen* DocScreen() {
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = lv ? ScreenGet(lv->screen) : nullptr;
  return s ? s : ScreenCurrent();
}

// The screen's key of the current file: the level's active index, else
// INDEX%, else key 1.
uint16_t ScreenKey(const Screen* s) {
  // The level's index wins over the screen's. A number above the file's key count falls back to
  // key 1, so index 3 on a file with two keys gives 1; a file whose entry shows no keys counts as
  // having one.
  ScreenLevel* lv = ScreenLevelCurrent();
  uint16_t k = lv && lv->index ? lv->index : (s && s->index ? s->index : 1);
  FileEntry fe = DictFile(CurrentFile());
  return k <= (fe.key_count ? fe.key_count : 1) ? k : 1;
}

// Fills both the title and the name of a column, so out must have room for kGridTitleMax bytes.
// Longer text is cut to leave space for the closing zero, and an error string gives an empty name.
void CopyName(char* out, DynString text) {
  text = StrTrim(text, 3);
  size_t n = StrIsError(text) ? 0 : text.length;
  if (n >= kGridTitleMax) n = kGridTitleMax - 1;
  if (n) std::memcpy(out, text.data, n);
  out[n] = 0;
}

// Item i of a comma list; empty when absent.
DynString Item(DynString list, uint16_t i) {
  if (StrIsError(list) || list.length == 0) return Empty();
  DynString v = ListField(list, ',', i);
  return StrIsError(v) ? Empty() : v;
}

// An error string counts as not given, just like blanks, so callers fall back to their default
// instead of failing.
bool Given(DynString s) { return !StrIsError(s) && StrTrim(s, 3).length > 0; }

// Statuses below kFirstError become 0, because the callers go on only while the result is 0. A
// blank statement is a success.
Status Run(DynString statement) {
  if (!Given(statement)) return 0;
  uint16_t m = StrMark();
  Status r = EvaluateStatement(statement);
  StrRelease(m);
  return r >= kFirstError ? r : 0;
}

// The value of an LNASSIGN$ column's item: a screen field's value as a read
// shows it, else the item evaluated. New string or view; error string.
DynString AssignValue(const Screen* s, DynString item) {
  // A screen field's name is tried before evaluation, so an item that names one gives the field's
  // value. s may be null; then the item is simply evaluated.
  item = StrTrim(item, 3);
  uint16_t f = s ? FieldByVarName(s, item) : 0;
  if (f) return ComputeFieldValue(kMaskRecord | kMaskAssign, f);
  return EvaluateText(item);
}

// Step 1 and 2 of filling a row from the record in the images.
Status FillRow(Grid* g, const Screen* s, uint16_t row) {
  uint16_t mark = StrMark();
  DynString readlins = ScreenParam(kParReadLins, 0);
  // Item 1 runs before any value is taken, so the columns see what it changed; item 2 runs only
  // once the whole row is stored.
  Status r = Run(Item(readlins, 1));
  DynString list = ScreenParam(kParLnAssign, 0);
  for (uint16_t c = 1; c <= g->column_count && r == 0; ++c) {
    const GridColumn& col = g->columns[c - 1];
    // A mark for each column frees its strings before the next one. The outer mark keeps the two
    // parameter lists alive until the row is done.
    uint16_t m = StrMark();
    DynString v = col.kind == kColumnLineField ? ComputeFieldValue(kMaskRecord | kMaskAssign, col.source)
                                               : AssignValue(s, Item(list, col.source));
    r = StrIsError(v) ? StrCheck(v) : GridCellSet(g, row, c, v);
    StrRelease(m);
  }
  if (r == 0) r = Run(Item(readlins, 2));
  StrRelease(mark);
  return r;
}

// The condition of header copy k: the parameter "WRITECAB<k>$" of the
// screen; copies above 9 have no such parameter (the name has one digit).
DynString HeaderCondition(void* context, uint16_t k) {
  // The context is the screen that DocumentSave puts in the spec.
  const Screen* s = static_cast<const Screen*>(context);
  if (!s || k > 9) return Empty();
  char name[16];
  std::snprintf(name, sizeof name, "WRITECAB%u$", unsigned(k));
  DynString params = StrMake(s->params.data(), uint16_t(s->params.size()));
  StrSpan sp = KeyValueFind(params, StrFromZ(name), 0);
  if (sp.offset == kNotFound) return Empty();
  // Quotes are dropped only when the same one opens and closes the value; the length test keeps a
  // lone quote from matching itself. The result lies in the string area, so the caller's mark must
  // outlive its use.
  const char* v = params.data + sp.offset;
  if (sp.length >= 2 && (v[0] == '"' || v[0] == '\'') && v[sp.length - 1] == v[0])
    return StrMake(v + 1, uint16_t(sp.length - 2));
  return StrMake(v, sp.length);
}

// The provider that was hooked before GridValues; it gets whatever GridValues does not answer.
SysValueHook* g_previous = nullptr;

Status GridValues(uint16_t mode, DynString name, DynString* value) {
  // Only reads are tried as grid references. Other modes, and names GridReference refuses, go down
  // the chain.
  if (mode == kSysValueRead && GridReference(name, value) == 0) return 0;
  return g_previous ? g_previous(mode, name, value) : kNothing;
}

}  // namespace

Status GridCreate(Grid* g, uint16_t first, uint16_t last, DynString titles, DynString list,
                  uint16_t capacity, uint16_t* width) {
  GridFree(g);
  *width = 0;
  Screen* s = DocScreen();
  if (!s) return ErrorRecord(1, ModScreens, ScreenStructErr, ScreenStructErr);
  const uint16_t file = CurrentFile();
  uint16_t m = StrMark();
  Status r = 0;
  uint16_t total = 0;
  // The title number counts over both groups of columns: after line fields 3 to 5, the first item
  // of list takes title 4. The dictionary name is used only for a column bound to the current
  // file.
  auto add = [&](GridColumn& c, uint16_t number) {
    DynString title = Item(titles, number);
    if (Given(title))
      CopyName(c.title, title);
    else if (c.file)
      CopyName(c.title, FieldName(c.file, c.field));
    return GridColumnAdd(g, c);
  };
  // Equal numbers give no line-field column: 3 to 5 makes three, 4 to 4 makes none.
  if (first < last) {
    for (uint16_t f = first; f <= last && r == 0; ++f) {
      const ScreenField* sf = ScreenFieldGet(s, f);
      if (!sf) {
        r = ErrorRecord(1, ModScreens, DATAOUTBOUND, DATAOUTBOUND);
        break;
      }
      GridColumn c;
      c.kind = kColumnLineField;
      c.source = f;
      c.width = sf->width;
      c.type = sf->type;
      // The binding is kept only for fields of the current file.
      if (sf->file && sf->file == file) {
        c.file = sf->file;
        c.field = sf->field;
      }
      CopyName(c.name, FieldVarName(s, f));
      r = add(c, uint16_t(g->column_count + 1));
      // Widths 10 and 5 give 11 + 6 = 17. The columns made from list below are not counted.
      if (r == 0) total = uint16_t(total + c.width + 1);
    }
  }
  const uint16_t items = Given(list) ? ListCount(list, ',') : 0;
  for (uint16_t i = 1; i <= items && r == 0; ++i) {
    DynString item = StrTrim(Item(list, i), 3);
    GridColumn c;
    c.kind = kColumnAssign;
    // The source here is an item number, not a field number. Loading and storing use it to pick
    // the item from the screen's LNASSIGN$, not from list, so both must have the same order.
    c.source = i;
    c.type = 'A';
    CopyName(c.name, item);
    uint16_t f = FieldByVarName(s, item);
    FieldEntry fe = StrFindChar(item, 0, '{', true) != kNotFound ? FieldReference(item) : FieldEntry{};
    if (f) {
      const ScreenField* sf = ScreenFieldGet(s, f);
      c.width = sf->width;
      if (sf->file && sf->file == file) {
        c.file = sf->file;
        c.field = sf->field;
      }
    } else if (fe.file && fe.number && fe.error == 0) {
      // A field of another file lends its width but no binding, so DocumentLineStore does not
      // write its cell back.
      c.width = fe.width;
      if (fe.file == file) {
        c.file = fe.file;
        c.field = fe.number;
      }
    } else {
      // A plain expression has no declared width, so it is evaluated now and the length of that
      // value is taken. An error here ends the build.
      uint16_t mk = StrMark();
      DynString v = EvaluateText(item);
      if (StrIsError(v)) r = StrCheck(v);
      else c.width = v.length;
      StrRelease(mk);
    }
    if (r == 0) r = add(c, uint16_t(g->column_count + 1));
  }
  if (r == 0) r = GridAllocate(g, capacity);
  if (r == 0) {
    DynString mode = StrTrim(ScreenParam(kParMode, 0), 3);
    // Position 1 is ALONE and 3 is NAVIGATION; DOCUMENT, a missing parameter and unknown text all
    // end up as the document mode.
    uint16_t at = Given(mode) ? ListFind(StrFromZ("ALONE,DOCUMENT,NAVIGATION"), mode, ',') : 0;
    g->mode = at == 1 ? kGridAlone : at == 3 ? kGridNavigation : kGridDocument;
    *width = total;
  }
  StrRelease(m);
  // A failed build leaves no half-made grid, and *width is still 0 because it is set only on
  // success.
  if (r) GridFree(g);
  return r;
}

DynString DocumentKey(uint16_t line) { return DocumentKeyOf(CurrentFile(), 1, line); }

Status DocumentLinesLoad(Grid* g, DynString key, DynString bound) {
  if (!g->rows) return BADINPUTDATA;
  Screen* s = DocScreen();
  const uint16_t file = CurrentFile();
  if (g->current == 0) GridSetCurrent(g, 1);
  const uint16_t start = g->current;
  uint16_t m = StrMark();
  DynString from = Given(key) ? key : DocumentKey(1);
  DynString to = Given(bound) ? bound : DocumentKey(kNoLine);
  Status r = StrIsError(from) ? StrCheck(from) : StrIsError(to) ? StrCheck(to) : Status(0);
  // The current row counts as room: capacity 100 with current row 98 leaves 3 records.
  uint32_t room = uint32_t(g->capacity) - start + 1;
  if (r == 0) r = SelectionBuild(file, ScreenKey(s), from, to, room, 3, Empty());
  StrRelease(m);
  // An empty range is not an error; the grid's rows stay as they were.
  if (r == kPosEnd) return 0;
  if (r) return r;
  const uint32_t n = SelectionCount(file);
  for (uint32_t i = 1; i <= n && r == 0; ++i) {
    r = SelectionRead(file, kImageBoth, i);
    // Each record opens a row at the current one, fills it and steps down, so the next lands below
    // it. Without the step the lines would come out in reverse order.
    if (r == 0) r = GridRowShift(g, 1);
    if (r == 0) r = FillRow(g, s, g->current);
    if (r == 0) GridSetCurrent(g, uint16_t(g->current + 1));
  }
  // Reached after a failed record too, so the selection is released and the current row restored
  // in both cases. Rows loaded before the error stay in the grid.
  SelectionRelease(file);
  GridSetCurrent(g, start);
  return r;
}

Status DocumentLineStore(Grid* g, int direction) {
  Screen* s = DocScreen();
  if (!s) return ErrorRecord(1, ModScreens, ScreenStructErr, ScreenStructErr);
  if (g->current == 0 || !g->rows) return DATAOUTBOUND;
  uint16_t mark = StrMark();
  DynString list = ScreenParam(kParLnAssign, 0);
  Status r = 0;
  // The first error ends the loop, and columns already moved stay moved.
  for (uint16_t c = 1; c <= g->column_count && r == 0; ++c) {
    const GridColumn& col = g->columns[c - 1];
    uint16_t m = StrMark();
    if (direction == kLineFromScreen) {
      DynString v = col.kind == kColumnLineField ? FieldText(col.source)
                                                 : AssignValue(s, Item(list, col.source));
      r = StrIsError(v) ? StrCheck(v) : GridCellSet(g, kGridCurrent, c, v);
    } else {
      DynString cell = GridCellGet(g, kGridCurrent, c);  // empty for a row not stored
      if (col.kind == kColumnLineField) {
        // The cell goes through SetField, as it does for an item that names a screen field. Only
        // an item without one is converted by GridCellStored and written straight to the file's
        // field.
        r = SetField(kMaskPut, col.source, cell);
      } else if (col.file && col.file == CurrentFile()) {
        uint16_t f = FieldByVarName(s, StrTrim(Item(list, col.source), 3));
        if (f) {
          r = SetField(kMaskPut, f, cell);
        } else {
          DynString v = GridCellStored(col, cell);
          r = StrIsError(v) ? StrCheck(v) : FieldSet(col.file, col.field, v);
        }
      }
    }
    StrRelease(m);
  }
  StrRelease(mark);
  return r;
}

Status DocumentLineDelete(Grid* g, DynString lndel) {
  uint16_t m = StrMark();
  // Only a result of 1 deletes. Any other value below kFirstError leaves the row alone and returns
  // 0.
  Status holds = EvaluateCondition(Item(lndel, 1));
  Status r = holds >= kFirstError ? holds : 0;
  if (holds == 1) {
    // The row goes first, so item 2 already sees the grid without it, and does not run if the
    // removal fails.
    r = GridRowShift(g, -1);
    if (r == 0) r = Run(Item(lndel, 2));
  }
  StrRelease(m);
  return r;
}

DynString DocumentRelationList() {
  Screen* s = DocScreen();
  DynString opt = StrTrim(ScreenParam(kParRelOpt, 0), 3);
  if (StrIsError(opt)) return opt;
  // Setting bit 0x20 makes the comparison ignore case, so "None" matches as well.
  if (opt.length == 4 && (opt.data[0] | 0x20) == 'n' && (opt.data[1] | 0x20) == 'o' &&
      (opt.data[2] | 0x20) == 'n' && (opt.data[3] | 0x20) == 'e')
    return Empty();
  if (opt.length) return opt;
  uint16_t loaded = EnvCount(kEnvSecUpdRel);
  // Without a screen the base equals the loaded count, so the difference is 0 and the list empty.
  uint16_t base = s ? s->relations : loaded;
  // The test before subtracting keeps a count that has shrunk at 0. With 3 relations at compile
  // time, 5 loaded now give 2 and the list "1"; 6 give 3, and the list then depends on N_LINE if
  // the file has that field.
  int d = loaded > base ? loaded - base : 0;
  if (d == 0) return Empty();
  if (d <= 2) return StrFromZ("1");
  return FieldByName(CurrentFile(), StrFromZ("N_LINE")) != 0xFFFF ? StrFromZ("1+(N_LINE{}>0)")
                                                                   : Empty();
}

Status DocumentSave(Grid* g) {
  Screen* s = DocScreen();
  if (!s) return ErrorRecord(1, ModScreens, ScreenStructErr, ScreenStructErr);
  // The spec's strings lie in the string area, so this mark is released only after
  // DocumentSaveRecords has returned.
  uint16_t m = StrMark();
  DocumentSaveSpec spec;
  spec.file = CurrentFile();
  spec.key = DocumentKey(kNoLine);
  spec.list = DocumentRelationList();
  DynString cab0 = ScreenParam(kParWriteCab0, 0);
  spec.writecab0 = Given(cab0) ? MacroExpand(cab0, 0, Empty()) : Empty();
  spec.numcab = ScreenParamNumber(kParNumCab, 0);
  spec.writecabs = ScreenParam(kParWriteCabs, 0);
  spec.writelins = ScreenParam(kParWriteLins, 0);
  spec.saved = ScreenParam(kParSaved, 0);
  spec.header_condition = HeaderCondition;
  spec.context = s;
  Status r = 0;
  // These three are built or expanded here, so their errors are caught before DocumentSaveRecords
  // is called; the first one found is returned.
  for (DynString v : {spec.key, spec.list, spec.writecab0})
    if (r == 0 && StrIsError(v)) r = StrCheck(v);
  if (r == 0) r = DocumentSaveRecords(g, spec);
  StrRelease(m);
  return r;
}

void DocumentsInstall() {
  // Hooking twice would make GridValues its own predecessor, directly or through the field
  // variables' provider, and a name nobody answers would then go round without end.
  SysValueHook* current = HookGetAs<SysValueHook>(kHookSysValue);
  // Already in the chain, directly or behind the field variables.
  if (current == &GridValues || ScreensProviderBehind() == &GridValues) return;
  g_previous = current;
  HookSetFn(&GridValues, kHookSysValue);
}

}  // namespace tl
