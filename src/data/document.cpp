// Documents on file: their key, the deletion of their records and the save
// (see document.h; the all-or-nothing part is docjournal.h).
#include "data/document.h"

#include <cstdio>
#include <cstring>

#include "app/errors.h"
#include "core/list.h"
#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/docjournal.h"
#include "data/recordstore.h"
#include "format/types.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace tl {

namespace {

DynString Z(const char* z) { return StrFromZ(z); }

// The N_LINE field of file; false when it has none.
bool LineField(uint16_t file, FieldEntry* fe) {
  uint16_t n = FieldByName(file, Z("N_LINE"));
  return n != 0xFFFF && FieldInfo(file, n, fe);
}

// Writes the line number (kNoLine: blanks) straight into image 1: the same
// right-aligned digits DocumentKeyOf forms, whatever the field's type.
void PutLine(uint16_t file, const FieldEntry& fe, uint16_t line) {
  DynString img = RecordImage(file, kImageWork);
  if (StrIsError(img) || fe.offset + fe.width > img.length) return;
  char* at = img.data + fe.offset;
  std::memset(at, ' ', fe.width);
  if (line == kNoLine) return;
  char digits[8];
  int n = std::snprintf(digits, sizeof digits, "%u", unsigned(line));
  if (n > fe.width) n = fe.width;  // a line number wider than the field keeps its last digits
  std::memcpy(at + fe.width - n, digits + (std::strlen(digits) - size_t(n)), size_t(n));
}

// Item i of a parameter value (a comma list); empty when absent.
DynString Item(DynString list, uint16_t i) {
  if (StrIsError(list) || list.length == 0) return StrMake("", 0);
  DynString v = ListField(list, ',', i);
  return StrIsError(v) ? StrMake("", 0) : v;
}

bool Given(DynString s) {
  if (StrIsError(s)) return false;
  for (uint16_t i = 0; i < s.length; ++i)
    if (s.data[i] != ' ') return true;
  return false;
}

// Runs a statement; 0 or its error of 128 or more.
Status Run(DynString statement) {
  if (!Given(statement)) return 0;
  uint16_t m = StrMark();
  Status r = EvaluateStatement(statement);
  StrRelease(m);
  return r >= kFirstError ? r : 0;
}

// 1 true, 0 false, or the error.
Status Holds(DynString condition) {
  uint16_t m = StrMark();
  Status r = EvaluateCondition(condition);
  StrRelease(m);
  return r;
}

// Step 3 of a save: the header copies.
Status WriteHeaders(uint16_t file, const DocumentSaveSpec& spec) {
  uint16_t m = StrMark();
  DynString s1, s2, s3, s4;
  int32_t copies;
  if (Given(spec.writecab0)) {
    copies = spec.numcab > 0 ? spec.numcab : 1;
    s1 = spec.writecab0;
    s2 = s3 = s4 = StrMake("", 0);
  } else if (Given(spec.writecabs)) {
    copies = 1;
    s1 = Item(spec.writecabs, 1);
    s2 = Item(spec.writecabs, 2);
    s3 = Item(spec.writecabs, 3);
    s4 = Item(spec.writecabs, 4);
  } else {
    StrRelease(m);
    return 0;
  }
  if (copies > kMaxHeaderCopies) copies = kMaxHeaderCopies;
  FieldEntry line;
  if (LineField(file, &line)) PutLine(file, line, kNoLine);
  Status r = Run(s1);
  uint16_t added = 0;
  for (int32_t k = 1; r == 0 && k <= kMaxHeaderCopies; ++k) {
    if (k > copies) {
      if (!Given(s2)) break;
      Status go = Holds(s2);
      if (go != 1) {
        if (go >= kFirstError) r = go;
        break;
      }
    }
    SysIntSet(kSysHNum, int16_t(k));
    uint16_t mk = StrMark();
    DynString cond = s4;
    if (!Given(cond)) {
      cond = spec.header_condition ? spec.header_condition(spec.context, uint16_t(k))
                                   : StrMake("", 0);
      if (!Given(cond)) cond = s1;
    }
    Status add = Holds(cond);
    StrRelease(mk);
    if (add >= kFirstError) {
      r = add;
      break;
    }
    if (add == 1 || (k == copies && added == 0)) {
      r = RecordStore(kStoreAdd, file, spec.list, StrMake("", 0));
      if (r >= kFirstError) break;
      r = 0;
      ++added;
      DocJournalStep();
      r = Run(s3);
    }
  }
  StrRelease(m);
  return r;
}

// Step 4: one record per row.
Status WriteLines(uint16_t file, Grid* g, const DocumentSaveSpec& spec) {
  FieldEntry line;
  const bool numbered = LineField(file, &line);
  for (uint16_t row = 1; row <= g->rows_used; ++row) {
    GridSetCurrent(g, row);
    if (numbered) PutLine(file, line, row);
    uint16_t m = StrMark();
    Status r = 0;
    for (uint16_t c = 1; c <= g->column_count && r == 0; ++c) {
      const GridColumn& col = g->columns[c - 1];
      if (col.file != file || col.field == 0) continue;
      DynString v = GridCellStored(col, GridCellGet(g, row, c));
      r = StrIsError(v) ? StrCheck(v) : FieldSet(file, col.field, v);
    }
    StrRelease(m);
    if (r == 0) r = Run(spec.writelins);
    if (r == 0) {
      r = RecordStore(kStoreAdd, file, spec.list, StrMake("", 0));
      if (r < kFirstError) r = 0;
    }
    if (r) return r;
    DocJournalStep();
  }
  return 0;
}

}  // namespace

DynString DocumentKeyOf(uint16_t file, uint16_t key, uint16_t line) {
  file = FileResolve(file);
  if (Status r = FileCheck(file, kAnyField)) return StrError(r);
  if (key == 0) key = 1;
  KeySegments ks;
  uint16_t segs = KeySegmentsOf(file, key, &ks);
  DynString img = RecordImage(file, kImageWork);
  if (StrIsError(img)) return img;
  if (segs == 0 && key != 1) return StrError(DATAOUTBOUND);
  FieldEntry nl;
  const bool has_line = LineField(file, &nl);
  uint16_t m = StrMark();
  DynString value = KeyValue(file, key, img);
  if (StrIsError(value)) return StrKeep(m, value);
  // The key's value without the bytes of N_LINE (a segment of its own, or
  // part of one, as in a default key spanning the first fields).
  uint16_t at = 0, cut = 0, cut_len = 0;
  for (uint16_t s = 0; s < segs; ++s) {
    const KeySegment& g = ks.segment[s];
    if (has_line && !cut_len && nl.offset >= g.offset && nl.offset + nl.width <= g.offset + g.length) {
      cut = uint16_t(at + (nl.offset - g.offset));
      cut_len = nl.width;
    }
    at = uint16_t(at + g.length);
  }
  if (uint32_t(cut) + cut_len > value.length) cut_len = 0;
  DynString out = value;
  if (cut_len) {
    DynString head = StrMake(value.data, cut);
    DynString tail = StrMake(value.data + cut + cut_len, uint16_t(value.length - cut - cut_len));
    out = StrConcat(head, tail);
  }
  if (line != kNoLine && !StrIsError(out)) {
    uint16_t width = has_line ? nl.width : 4;
    char digits[8];
    int n = std::snprintf(digits, sizeof digits, "%u", unsigned(line));
    DynString num = StrAlloc(width, ' ');
    if (StrIsError(num)) return StrKeep(m, num);
    if (n > width) n = width;
    std::memcpy(num.data + width - n, digits + (std::strlen(digits) - size_t(n)), size_t(n));
    out = StrConcat(out, num);
  }
  return StrKeep(m, out);
}

Status DocumentDeleteLines(uint16_t file, DynString key, DynString list) {
  file = FileResolve(file);
  if (Status r = FileCheck(file, kAnyField)) return r;
  if (StrIsError(key)) return StrCheck(key);
  // An empty key would find every record of the file.
  if (key.length == 0) return ErrorRecord(1, ModDataFile, BADINPUTDATA, BADINPUTDATA);
  for (;;) {
    Status st = DataFileFind(file, 1, key, 0);
    if (st != kPosFound) return st >= kFirstError ? st : 0;
    Status r = RecordStore(kStoreDelete, file, list, StrMake("", 0));
    if (r >= kFirstError) return r;
    if (r == kPosEnd) return 0;
    DocJournalStep();
  }
}

DynString GridCellStored(const GridColumn& c, DynString cell) {
  if (c.type == 'A' || c.type == 'P' || c.type == 'B' || c.type == 'C') return cell;
  return ParseDisplayText(c.type, cell, kNoWidth);
}

Status DocumentSaveRecords(Grid* g, const DocumentSaveSpec& spec) {
  const uint16_t file = FileResolve(spec.file);
  if (Status r = FileCheck(file, kAnyField)) return r;
  if (StrIsError(spec.key)) return StrCheck(spec.key);
  // An empty key would select every record of the file.
  if (spec.key.length == 0) return ErrorRecord(1, ModDataFile, BADINPUTDATA, BADINPUTDATA);
  GridTrim(g);
  const uint16_t current = g->current;
  // The header as edited: deleting the old records reads them into the
  // images, and every record written starts from it.
  DataFileState header;
  if (Status r = DataFileStateSave(file, &header)) return r;
  auto restore_header = [&]() {
    DynString both = RecordImage(file, kImageBoth);
    if (!StrIsError(both) && both.length == header.size) std::memcpy(both.data, header.images, header.size);
  };
  DocJournal j;
  Status r = DocJournalBegin(file, spec.key, &j);
  if (r == 0) r = DocumentDeleteLines(file, spec.key, spec.list);
  if (r == 0) {
    r = DataFileFlush(file, 0);
    DocJournalStep();
  }
  if (r == 0) {
    restore_header();
    r = WriteHeaders(file, spec);
  }
  if (r == 0) {
    restore_header();
    r = WriteLines(file, g, spec);
  }
  if (r == 0) r = DataFileFlush(file, 0);
  if (r == 0) r = DocJournalCommit(&j);
  if (r) {
    DocJournalRollback(&j);
    GridSetCurrent(g, current);
    DataFileStateRestore(&header);
    return r;
  }
  g->flags = 0;
  GridSetCurrent(g, current);
  DataFileStateRestore(&header);
  return Run(spec.saved);
}

}  // namespace tl
