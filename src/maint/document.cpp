// Documents in a maintenance window: a screen whose editable range holds the
// line fields edits one header record and its lines. The lines live in a
// grid while the window shows the document; the line fields show its
// current row. Saving writes the header and every line through the document
// operations (all or nothing), then flushes.
//
// Invariants:
//  1. While a document is shown, image 1 holds its header (the lines are
//     loaded with the file's state saved and put back), so the header fields
//     and the save always see the header.
//  2. The line on the screen reaches the grid before the grid is used
//     (another row shown, a row inserted or deleted, the save).
#include <cstring>
#include <string>

#include "app/messages.h"
#include "app/msgbox.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/document.h"
#include "data/recordstore.h"
#include "maint/mant.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "screens/scrwin.h"

namespace tl {

namespace {

// Whether the line fields show anything.
bool LineOnScreen(const Screen* s) {
  for (uint16_t i = s->first_edit; i <= s->last_edit; i++)
    if (StrTrim(FieldText(i), 3).length) return true;
  return false;
}

// The screen's line into the current row (a blank line beyond the rows in
// use is not added).
Status TakeLine(MantRec* rec) {
  Screen* s = ScreenCurrent();
  Grid* g = &rec->grid;
  if (!s || !g->rows) return 0;
  if (!g->current) GridSetCurrent(g, 1);
  if (g->current > g->rows_used && !LineOnScreen(s)) return 0;
  return DocumentLineStore(g, kLineFromScreen);
}

Status ShowLine(MantRec* rec) {
  Grid* g = &rec->grid;
  if (!g->current) GridSetCurrent(g, 1);
  uint16_t mark = StrMark();
  Status st = DocumentLineStore(g, kLineToScreen);
  StrRelease(mark);
  return st;
}

}  // namespace

Status MantDocOpen(MantRec* rec) {
  Screen* s = ScreenCurrent();
  if (!s || !s->first_edit) return 0;
  rec->document = true;
  Status st = CreateFieldControls(s->first_edit, s->last_edit);
  uint16_t mark = StrMark();
  uint16_t width = 0;
  if (st == 0)
    st = GridCreate(&rec->grid, s->first_edit, s->last_edit, StrMake("", 0),
                    ScreenParam(kParLnAssign, 0), 0, &width);
  StrRelease(mark);
  if (st == 0) st = MantDocShow(rec);
  return st;
}

Status MantDocShow(MantRec* rec) {
  if (!rec->document || !rec->grid.rows) return 0;
  Grid* g = &rec->grid;
  GridClear(g);
  g->flags = 0;
  uint16_t m = rec->main_file;
  Status st = 0;
  if (m && DataFileCtrlOf(m)->last_status == 0) {
    DataFileState saved;
    st = DataFileStateSave(m, &saved);
    if (st == 0) {
      uint16_t mark = StrMark();
      st = DocumentLinesLoad(g, StrMake("", 0), StrMake("", 0));
      StrRelease(mark);
      Status back = DataFileStateRestore(&saved);
      if (st == 0) st = back;
    }
    g->flags = 0;  // as loaded: nothing to save yet
  }
  GridSetCurrent(g, 1);
  Status shown = ShowLine(rec);
  return st ? st : shown;
}

Status MantDocLineStep(MantRec* rec, int step) {
  Grid* g = &rec->grid;
  if (!g->rows) return 0;
  if (Status st = TakeLine(rec)) return st;
  int row = int(g->current ? g->current : 1) + step;
  if (row < 1) row = 1;
  if (row > g->capacity) row = g->capacity;
  // One blank row after the last line is where a new line is typed.
  if (row > g->rows_used + 1) row = g->rows_used + 1;
  GridSetCurrent(g, uint16_t(row));
  return ShowLine(rec);
}

Status MantDocInsertLine(MantRec* rec) {
  Grid* g = &rec->grid;
  if (!g->rows) return 0;
  if (Status st = TakeLine(rec)) return st;
  if (!g->current) GridSetCurrent(g, 1);
  if (g->current <= g->rows_used)
    if (Status st = GridRowShift(g, +1)) return st;
  return ShowLine(rec);
}

Status MantDocDeleteLine(MantRec* rec) {
  Grid* g = &rec->grid;
  if (!g->rows) return 0;
  if (Status st = TakeLine(rec)) return st;
  Status st = 0;
  if (g->current && g->current <= g->rows_used) {
    uint16_t mark = StrMark();
    st = DocumentLineDelete(g, ScreenParam(kParLnDel, 0));
    StrRelease(mark);
  }
  if (g->current > g->rows_used + 1) GridSetCurrent(g, uint16_t(g->rows_used + 1));
  Status shown = ShowLine(rec);
  return st ? st : shown;
}

Status MantDocSave(MantRec* rec) {
  Grid* g = &rec->grid;
  Screen* s = ScreenCurrent();
  if (!g->rows || !s) return 0;
  if (Status st = TakeLine(rec)) return st;
  // The header fields into image 1 (the lines are in the grid).
  for (uint16_t i = 1; i <= s->field_count; i++) {
    if (i >= s->first_edit && i <= s->last_edit) continue;
    const ScreenField& f = s->fields[i - 1];
    if (f.file != rec->main_file || !f.field || !(f.flags & kFldEditable)) continue;
    std::string text(StrView(FieldText(i)));
    uint16_t mark = StrMark();
    Status st = SetField(kMaskWrite | kMaskForce, i, StrMake(text.data(), uint16_t(text.size())));
    StrRelease(mark);
    if (st >= kFirstError) return st;
  }
  // The line fields typed last were written into image 1 too: they are no
  // part of the header.
  for (uint16_t i = s->first_edit; i <= s->last_edit; i++) {
    const ScreenField& f = s->fields[i - 1];
    if (f.file == rec->main_file && f.field) FieldSet(f.file, f.field, StrMake("", 0));
  }

  Status st = DocumentSave(g);
  if (st == 0) {
    // The header as saved becomes the record as read.
    uint16_t mark = StrMark();
    DynString key = DocumentKey(kNoLine);
    std::string k(StrView(key));
    StrRelease(mark);
    mark = StrMark();
    DataFileFind(rec->main_file, 1, StrMake(k.data(), uint16_t(k.size())), kFindSoft);
    StrRelease(mark);
    st = MantDocShow(rec);
  }
  return st;
}

Status MantDocDelete(MantRec* rec) {
  uint16_t m = rec->main_file;
  if (!m || DataFileCtrlOf(m)->last_status != 0) return kStoreBadKey;
  uint16_t mark = StrMark();
  if (!AskYesNo(MsgText("0025"))) {
    StrRelease(mark);
    return UserCanceled;
  }
  DynString key = DocumentKey(kNoLine);
  DynString list = DocumentRelationList();
  Status st = StrCheck(key);
  if (st == 0) st = DocumentDeleteLines(m, key, StrIsError(list) ? StrMake("", 0) : list);
  st = DataFileFlush(m, st);
  StrRelease(mark);
  if (st == 0) {
    DataFileMove(m, kMoveClear);
    RefreshFields(230, 1, -1);
    st = MantDocShow(rec);
  }
  return st;
}

void MantDocClose(MantRec* rec) {
  if (rec && rec->document) GridFree(&rec->grid);
}

}  // namespace tl

