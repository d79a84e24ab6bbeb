// Print documents, the print process: DocumentPrint opens the device, loads
// the template, walks the records of the current data file and prints the
// template once per pass; a band line repeats over a run of records and turns
// the page through the page-overflow step.
//
// States of one print (PrintState::flags):
//
//   lines loaded --pass--> printing lines --band line--> band run
//                               ^                          |  record does not fit,
//                               |                          |  BREAK$, last row
//                               |                          v
//                               +--band ends----- page overflow (0x20):
//                                                 footer lines, then the
//                                                 header lines of the next
//                                                 page, back to the band
//   any error of 128 or more, or a cancel (0x800), ends the pass.
//
// Rows of band records: the first record of a band prints at the band line's
// row; each further one LINESTEP% (plus EXTRASTEP%) below the previous. A
// nested band (the band line right after a band line) starts as far below
// its enclosing record as it is written below it in the template, and the
// enclosing band goes on below the last row the nested one printed.
#include "devices/printdoc.h"

#include <climits>
#include <cstring>
#include <vector>

#include "app/errors.h"
#include "app/messages.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/selection.h"
#include "data/stream.h"
#include "devices/printdoc_internal.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace tl {

namespace {

constexpr uint16_t kLocPrint = (ModDevices << 8) | 0x32;
// LineSetUp: a false conditional line.
constexpr Status kSkipLine = 1;

enum BandOutcome { kBandEnded, kBandBroke, kBandBack, kBandFailed };

const DocLine& LineAt(const PrintState* st, uint16_t index) { return st->lines[index - st->first]; }

bool IsBandLine(const PrintState* st, uint16_t index) {
  return index < st->end && (LineAt(st, index).kind & kDocKindBand);
}

Status Fail(PrintState* st, Status code) {
  if (code >= kFirstError && st->result < kFirstError) st->result = code;
  return code;
}

// Makes line `index` current: its row and column, relative rows worked out
// against the head. 0; kSkipLine for a false conditional line; the error of
// a line without separator (0xFFFF) or of the condition.
Status LineSetUp(PrintState* st, uint16_t index) {
  st->current = index;
  const DocLine& line = LineAt(st, index);
  if (line.kind == 0) {
    ErrorContext(
        kNothing,
        StrConcat(StrFromZ("DocumentPrint: line without separator: "), StrSub(line.text, 0, 80)),
        false);
    return Fail(st, kNothing);
  }
  if (line.conditional) {
    const Status c = EvaluateCondition(line.condition);
    if (c >= kFirstError) return Fail(st, c);
    if (c != 1) return kSkipLine;
  }
  const Device* dev = st->device;
  st->row = line.row;
  st->column = line.column;
  if (line.conditional || (line.kind & kDocKindRelative)) {
    int step = dev->st;
    if (!line.conditional) step = line.row - (index > st->first ? LineAt(st, index - 1).row : 0);
    int row = dev->head.line + step - (dev->head.column == 1 ? dev->st : 0);
    st->row = int16_t(row < 1 ? 1 : row > INT16_MAX ? INT16_MAX : row);
  }
  return 0;
}

Status PrintLineAt(PrintState* st, uint16_t index) {
  st->current = index;
  return DocumentLinePrint(st);
}

// The last usable row of band line b: MAXLINE% (negative: back from the page
// length), else two rows above the next fixed line, else the page length
// less 3. Without paging and MAXLINE% no row is too low.
int LastUsableRow(const PrintState* st, uint16_t b) {
  const int page = st->device->page_length;
  const int m = DocOptionInt(LineAt(st, b).options, "MAXLINE%", 0);
  if (m > 0) return m;
  if (page == 0) return INT16_MAX;
  if (m < 0) return page + m;
  for (uint16_t i = uint16_t(b + 1); i < st->end; ++i) {
    const DocLine& l = LineAt(st, i);
    if ((l.kind & kDocKindFixed) && !l.conditional) return l.row - 2;
  }
  return page - 3;
}

// Reads CONTINUE%=row:n; false when absent.
bool ContinueOption(DynString options, int* row, int* back) {
  const StrSpan span = KeyValueFind(options, StrFromZ("CONTINUE%"), 0);
  if (span.offset == kNotFound) return false;
  *row = StrToInt(StrMake(options.data + span.offset, span.length));
  *back = 0;
  const uint16_t after = uint16_t(span.offset + span.length);
  if (after < options.length && (options.data[after] == ':' || options.data[after] == ','))
    *back = StrToInt(StrSub(options, after + 1, 0xFFFF));
  return true;
}

// The page-overflow step for band line b: the page-footer lines after the
// band (while the head is above their last row), then the lines before the
// band as the header of the next page. 0 to go on with band b; *back > 0 to
// go on with the band that many band lines before b (CONTINUE%); an error.
Status Overflow(PrintState* st, uint16_t b, uint16_t* back) {
  Device* dev = st->device;
  *back = 0;
  st->flags |= kDocOverflow;
  Status s = 0;
  for (uint16_t i = uint16_t(b + 1); s == 0 && i < st->end; ++i) {
    if (!(LineAt(st, i).kind & kDocFooter)) continue;
    s = LineSetUp(st, i);
    if (s == kSkipLine) {
      s = 0;
      continue;
    }
    if (s) break;
    int limit = DocOptionInt(LineAt(st, i).options, "MAXLINE%", 0);
    if (limit < 0) limit += dev->page_length;
    if (limit <= 0) limit = dev->page_length;
    if (limit > 0 && dev->head.line >= limit) break;
    s = PrintLineAt(st, i);
  }
  for (uint16_t i = st->first; s == 0 && i < b; ++i) {
    const DocLine& line = LineAt(st, i);
    if (line.kind & (kDocKindBand | kDocFooter)) continue;
    s = LineSetUp(st, i);
    if (s == kSkipLine) {
      s = 0;
      continue;
    }
    if (s) break;
    s = PrintLineAt(st, i);
    int row, n;
    if (s == 0 && ContinueOption(line.options, &row, &n) && dev->head.line < row) {
      // Back n band lines from b: they must be the bands enclosing it.
      for (uint16_t k = 1; k <= n; ++k) {
        if (b < st->first + k || !IsBandLine(st, uint16_t(b - k))) {
          ErrorContext(PRCSTCKERROR, "DocumentPrint: CONTINUE% goes back before the first line");
          return Fail(st, ErrorRecord(1, kLocPrint, PRCSTCKERROR, PRCSTCKERROR));
        }
      }
      *back = uint16_t(n < 0 ? 0 : n);
      break;
    }
  }
  st->flags &= ~kDocOverflow;
  return s >= kFirstError ? Fail(st, s) : s;
}

// Moves to the next record of a band: 1 when there is one, 0 when not, or
// an error of 128 or more.
Status NextRecord(PrintState* st, DynString atend) {
  if (atend.length) return EvaluateCondition(atend);
  if (st->data_stream != kNoStream) {
    const uint16_t mark = StrMark();
    const DynString line = StreamReadString(st->data_stream, kStreamHere, kStreamLine);
    Status s = 0;
    if (!StrIsError(line)) {
      EnvPop(kEnvSecDataLine);
      s = EnvPush(kEnvSecDataLine, line) ? STROUTBOUND : 1;
    }
    StrRelease(mark);
    return s;
  }
  if (!st->file) return 0;
  if (SysIntTest(kSysUpStat, 0x04)) {
    // Bit 0x04 of _UPSTAT asks for the plain next record as the end test
    // ("StatMove('NEXT')==0" in old templates, which names no function and
    // would read an array element that never changes: a band without end).
    const Status s = DataFileMoveInRange(st->file, kMoveNext, st->limits);
    return s >= kFirstError ? s : s == 0;
  }
  uint8_t flags = kMoveNext | kMoveLooked;
  const Status s = DataFileScanNext(st->file, &flags, st->params.condition, st->limits, nullptr);
  return s >= kFirstError ? s : s == 0;
}

// Runs band line b over the records from the current one. row: where its
// first record prints. *last_row receives the row of the last record printed.
// *back the remaining band lines to go back for kBandBack.
BandOutcome Band(PrintState* st, uint16_t b, int row, int* last_row, uint16_t* back) {
  const uint16_t mark = StrMark();
  const DocLine& line = LineAt(st, b);
  const bool nested = IsBandLine(st, uint16_t(b + 1)) && !LineAt(st, b + 1).conditional &&
                      st->band_depth + 1 < kDocBandDepth;
  const DynString amp = StrMake("&&", 2);
  DynString cond =
      CombineConditions(StrCopy(EnvGet(kEnvSecDialog, kEnvItemBandCond)), st->band_cond, amp);
  cond = CombineConditions(cond, DocOptionText(line.options, "COND$"), amp);
  const DynString atend = DocOptionText(line.options, "ATEND$");
  DynString brkend = DocOptionText(line.options, "BRKEND$");
  // The default end is the key passing the limits: only records have keys.
  if (brkend.length == 0 && st->file) brkend = StrFromZ("(KEY$()>'[$]~')");
  brkend = StrReplace(brkend, StrFromZ("[$]"), st->limits, true);
  DynString brk = DocOptionText(line.options, "BREAK$");
  for (DynString t : {cond, brkend}) {
    if (StrIsError(t)) {
      Fail(st, t.length);
      StrRelease(mark);
      return kBandFailed;
    }
  }
  const int linestep = DocOptionInt(line.options, "LINESTEP%", int16_t(st->device->st));
  const int extrastep = DocOptionInt(line.options, "EXTRASTEP%", 0);
  const int last = LastUsableRow(st, b);
  ++st->band_depth;
  int step = 0;
  bool printed = false, force_overflow = false;
  BandOutcome outcome = kBandEnded;
  *last_row = row;
  for (;;) {
    const uint16_t record_mark = StrMark();
    const Status c = EvaluateCondition(cond);
    if (c >= kFirstError) {
      Fail(st, c);
      outcome = kBandFailed;
      break;
    }
    bool child_moved = false;
    if (c == 1) {
      const int r = row + step + extrastep;
      if (force_overflow || (r > last && !st->fresh_page)) {
        force_overflow = false;
        uint16_t n = 0;
        if (Overflow(st, b, &n)) {
          outcome = kBandFailed;
          break;
        }
        if (n > 0) {
          *back = n;
          outcome = kBandBack;
          break;
        }
        row = line.row;
        step = 0;
        st->fresh_page = 1;
        StrRelease(record_mark);
        continue;  // the same record on the new page
      }
      row = r;
      st->row = int16_t(row > INT16_MAX ? INT16_MAX : row);
      st->column = line.column;
      if (PrintLineAt(st, b)) {
        outcome = kBandFailed;
        break;
      }
      *last_row = row;
      st->fresh_page = 0;
      printed = true;
      step = linestep;
      if (nested) {
        const int child_row = row + (LineAt(st, b + 1).row - line.row);
        int child_last = child_row;
        uint16_t n = 0;
        const BandOutcome o = Band(st, uint16_t(b + 1), child_row, &child_last, &n);
        row = child_last;
        *last_row = row;
        if (o == kBandFailed || o == kBandEnded) {
          outcome = o;
          break;
        }
        if (o == kBandBack) {
          if (n > 1) {
            *back = uint16_t(n - 1);
            outcome = kBandBack;
            break;
          }
          // This band goes on with the current record on the new page.
          row = line.row;
          step = 0;
          st->fresh_page = 1;
          StrRelease(record_mark);
          continue;
        }
        child_moved = true;  // kBandBroke: the next record is current already
      }
    }
    Status has_next = 1;
    if (!child_moved) has_next = NextRecord(st, atend);
    if (has_next >= kFirstError) {
      Fail(st, has_next);
      outcome = kBandFailed;
      break;
    }
    if (has_next != 1) {
      outcome = kBandEnded;
      break;
    }
    const Status e = brkend.length ? EvaluateCondition(brkend) : 0;
    if (e >= kFirstError) {
      Fail(st, e);
      outcome = kBandFailed;
      break;
    }
    if (e == 1) {
      outcome = kBandBroke;
      break;
    }
    if (printed && brk.length) {
      const Status f = EvaluateCondition(brk);
      if (f >= kFirstError) {
        Fail(st, f);
        outcome = kBandFailed;
        break;
      }
      if (f == 1) force_overflow = true;
    }
    if (row >= last) force_overflow = true;
    StrRelease(record_mark);
  }
  --st->band_depth;
  StrRelease(mark);
  return outcome;
}

// One printing of the template.
Status Pass(PrintState* st) {
  Device* dev = st->device;
  DevicePublish(dev, false);
  st->fresh_page = 0;
  uint16_t i = st->first;
  while (i < st->end && st->result < kFirstError && !(st->flags & kDocCancelled)) {
    const Status s = LineSetUp(st, i);
    if (s == kSkipLine) {
      ++i;
      continue;
    }
    if (s) break;
    if (LineAt(st, i).kind & kDocKindBand) {
      int last_row = st->row;
      uint16_t back = 0;
      const BandOutcome o = Band(st, i, st->row, &last_row, &back);
      if (o == kBandFailed) break;
      if (o == kBandBack) {
        ErrorContext(PRCSTCKERROR, "DocumentPrint: CONTINUE% goes back before the first line");
        Fail(st, ErrorRecord(1, kLocPrint, PRCSTCKERROR, PRCSTCKERROR));
        break;
      }
      while (IsBandLine(st, i)) ++i;  // the band and the bands nested in it
    } else {
      if (PrintLineAt(st, i)) break;
      ++i;
    }
  }
  st->flags |= kDocEndOfLines;
  if (st->result >= kFirstError) return st->result;
  if (st->flags & kDocCancelled) return st->result = UserCanceled;
  return Fail(st, DeviceMoveTo(dev, 1, 1));
}

// The path of the header image of a document: "pdf_<database>_<name>.png",
// else "pdf_<name>.png", else the first "pdf_*.png" of the default folder
// whose middle part begins the document's name. Empty when none.
DynString HeaderImage(DynString document) {
  const uint16_t mark = StrMark();
  const DynString base = PathPart(document, kPathName);
  const DynString db = ListField(EnvGet(kEnvSecSystem, kEnvItemDbList), ',', 2);
  const DynString folder = AppPath(APPPATH_DEFAULT);
  DynString found = StrSub(base, 0, 0);
  if (db.length) {
    const DynString name = StrFormat(300, "pdf_%s_%s.png", StrToZ(StrTrim(db, 3)), StrToZ(base));
    if (!StrIsError(name)) found = FindInFolders(folder, name);
  }
  if (found.length == 0) {
    const DynString name = StrFormat(300, "pdf_%s.png", StrToZ(base));
    if (!StrIsError(name)) found = FindInFolders(folder, name);
  }
  if (found.length == 0 && folder.length) {
    const DynString list = ListFiles(PathJoin(folder, StrFromZ("pdf_*.png")));
    const DynString upper = StrCase(base, 1);
    for (uint16_t n = 1; !StrIsError(list) && n <= ListCount(list, '\0'); ++n) {
      const DynString file = ListField(list, '\0', n);
      if (file.length < 8) continue;
      const DynString middle = StrCase(StrSub(file, 4, uint16_t(file.length - 8)), 1);
      if (middle.length && middle.length <= upper.length &&
          std::memcmp(middle.data, upper.data, middle.length) == 0) {
        found = PathJoin(folder, file);
        break;
      }
    }
  }
  if (StrIsError(found)) found = StrSub(base, 0, 0);
  return StrKeep(mark, found);
}

// Makes sure _# exists (256 number slots).
void TotalsEnsure() {
  ArrayInfo a;
  if (ArrayFind(StrFromZ("_#("), &a) == 0) return;
  EvaluateStatement(StrFromZ("_#('DIM';255)"));
}

void TotalsClear() {
  if (!SysIntTest(kSysAuxStat, 0x01)) EvaluateStatement(StrFromZ("_#('CLS')"));
}

// The file has a field named N_LINE (documents made of lines).
bool HasLineField(uint16_t file) { return file && FieldByName(file, StrFromZ("N_LINE")) != 0xFFFF; }

// The record loop of DocumentPrint: the first record within the limits, the
// passes with their copies, the repeat check.
Status RecordLoop(PrintState* st, DynString pass_cond, DynString repeat, int64_t copies) {
  const uint16_t file = st->file;
  Status s = 0;
  uint8_t scan = kMoveNext;
  if (pass_cond.length == 0 && file) {
    s = DataFileScanNext(file, &scan, st->params.condition, st->limits, nullptr);
    if (s >= kFirstError) return Fail(st, s);
  }
  if (s != 0 && s != 1) return 0;
  if (pass_cond.length) {
    const Status c = EvaluateCondition(pass_cond);
    if (c >= kFirstError) return Fail(st, c);
    if (c != 1) return 0;
  }
  const uint16_t mark = StrMark();
  DynString noted = StrSub(StrMake("", 0), 0, 0);
  uint16_t key = 0;
  if (file) {
    key = DataFileCtrlOf(file)->current_key;
    noted = KeyValue(file, key, RecordImage(file, kImageWork));
    if (StrIsError(noted)) noted = StrSub(StrMake("", 0), 0, 0);
  }
  const uint16_t start_page = st->device->head.page;
  for (int64_t copy = 0; copy <= copies && st->result < UserCanceled; ++copy) {
    if (copy > 0 && file) {
      // The file's record selection is released, then the record the first
      // copy started on is found again by its key value.
      SelectionRelease(file);  // 2: the file had none
      if (DataFileFind(file, key, noted, 0) != 0) {
        Fail(st, INTERNALERROR);
        break;
      }
      scan = kMoveNext;
      s = DataFileScanNext(file, &scan, st->params.condition, st->limits, nullptr);
      if (s >= kFirstError) {
        Fail(st, s);
        break;
      }
    }
    st->device->head.page = start_page;
    TotalsClear();
    Pass(st);
  }
  StrRelease(mark);
  // Another pass would need the progress window's cancel check, which this
  // system does not have: the check is recorded and counts as a cancel.
  if (!(st->flags & kDocCancelled) && st->result < UserCanceled &&
      (repeat.length || HasLineField(file))) {
    ErrorContext(FEATUREREMOVED, "ProgressPopUpCancel");
    ErrorRecord(1, kLocPrint, FEATUREREMOVED, FEATUREREMOVED);
  }
  return st->result;
}

}  // namespace

Status DocumentPrint(const DocumentParams& params, uint16_t data_stream, Device* device) {
  const uint16_t mark = StrMark();
  TotalsEnsure();
  const int16_t aux = SysInt(kSysAux);
  SysIntSet(kSysAux, 0);
  // A print on a device of its own puts back the state an enclosing print
  // published: that print takes page length and width back from it at the
  // top of a page.
  int16_t published[5];
  for (uint16_t i = 0; i < 5; ++i) published[i] = SysInt(uint16_t(kSysDevHig + i));
  PrintState st{};
  st.params = params;
  // Texts not given are empty (a null text is not an error here).
  for (DynString* t :
       {&st.params.device, &st.params.document, &st.params.settings, &st.params.condition,
        &st.params.limits, &st.params.progress, &st.params.copies})
    if (!t->data && !t->length) *t = StrMake("", 0);
  st.data_stream = data_stream;
  st.first = st.end = EnvCount(kEnvSecDocLines);
  Device own{};
  bool opened = false;
  std::vector<DocLine> lines;
  Status result = 0;
  do {
    if (StrIsError(st.params.document)) {
      result = st.params.document.length;
      break;
    }
    if (StrTrim(st.params.document, 3).length == 0) {
      ErrorContext(FileNotFound, MsgText("0010"), false);
      result = ErrorRecord(1, kLocPrint, FileNotFound, FileNotFound);
      break;
    }
    EnvSet(kEnvSecDialog, kEnvItemHeaderImage, HeaderImage(st.params.document));
    const DynString print_at_all = DocExpressionField(st.params.settings, 1);
    if (print_at_all.length) {
      const Status c = EvaluateCondition(print_at_all);
      if (c >= kFirstError) {
        result = c;
        break;
      }
      if (c != 1) {
        result = OutOfData;
        break;
      }
    }
    if (device) {
      st.device = device;
    } else {
      opened = true;
      st.device = &own;
      result = DeviceOpen(st.params.device, &own);
      if (result >= kFirstError) break;
      result = 0;
    }
    result = DocumentLoad(st.params.document, &st.first, &st.end);
    if (result) break;
    // The lines are copied out of the store once: expressions may change the
    // store while the print runs.
    lines.resize(st.end - st.first);
    for (uint16_t i = st.first; i < st.end; ++i) {
      const DynString text = StrCopy(EnvGet(kEnvSecDocLines, i));
      if (StrIsError(text)) {
        result = text.length;
        break;
      }
      if (DocumentLineParse(text, &lines[i - st.first]) != 0) lines[i - st.first].kind = 0;
    }
    if (result) break;
    st.lines = lines.data();
    // The data file and the texts of the print.
    const int16_t cur = SysInt(kSysCurFil);
    if (data_stream == kNoStream && cur > 0 && cur <= int16_t(FileCount()) &&
        DataFileMode(uint16_t(cur)))
      st.file = uint16_t(cur);
    const DynString band_cond = DocExpressionField(st.params.settings, 4);
    st.band_cond = CombineConditions(band_cond, st.params.condition, StrMake("&&", 2));
    st.limits = st.params.limits;
    if (st.limits.length == 0 && st.file) {
      st.limits = StrCopy(FieldGet(st.file, 1, kImageWork));
      if (StrIsError(st.limits)) st.limits = StrSub(st.params.limits, 0, 0);
    }
    const DynString progress = StrTrim(st.params.progress, 3);
    if (progress.length && StrCompare(StrCase(progress, 1), StrFromZ("PROGRESS")) != 0 &&
        StrCompare(StrCase(progress, 1), StrFromZ("NONE")) != 0)
      st.progress = progress;
    int64_t copies = 0;
    if (StrTrim(st.params.copies, 3).length) copies = EvaluateInteger(st.params.copies);
    if (copies < 0) copies = 0;
    if (copies > 999) copies = 999;
    if (st.progress.length) {
      const Status p = EvaluateStatement(st.progress);
      if (p >= kFirstError) {
        result = p;
        break;
      }
    }
    result = RecordLoop(&st, DocExpressionField(st.params.settings, 2),
                        DocExpressionField(st.params.settings, 3), copies);
  } while (false);
  EnvPopTo(kEnvSecDocLines, st.first);
  if (opened) {
    if (result < kFirstError) {
      const Status e = DeviceEnd(&own);
      const Status c = DeviceClose(&own);
      if (!result) result = e ? e : c;
    } else {
      DeviceClose(&own);
    }
  }
  if (opened)
    for (uint16_t i = 0; i < 5; ++i) SysIntSet(uint16_t(kSysDevHig + i), published[i]);
  SysIntSet(kSysAux, aux);
  SysIntFlag(kSysAuxStat, 0x07, false);
  StrRelease(mark);
  if (result >= kFirstError) ErrorRecord(1, kLocPrint, result, result);
  return result <= UserCanceled ? 0 : result;
}

Status DocumentPrintFile(DynString device_string, DynString document, DynString file_name) {
  const uint16_t mark = StrMark();
  const uint16_t stream = StreamOpen(file_name, kOpenReadOnly);
  if (stream >= kStreamSlots) {
    StrRelease(mark);
    return FileNotFound;
  }
  const uint16_t depth = EnvCount(kEnvSecDataLine);
  const DynString first = StreamReadString(stream, kStreamHere, kStreamLine);
  Status result = 0;
  if (!StrIsError(first) && EnvPush(kEnvSecDataLine, first)) result = STROUTBOUND;
  if (result == 0) {
    DocumentParams p{};
    p.device = device_string;
    p.document = document;
    p.settings = StrFromZ(",,0");
    result = DocumentPrint(p, stream, nullptr);
  }
  EnvPopTo(kEnvSecDataLine, depth);
  StreamClose(stream);
  StrRelease(mark);
  return result;
}

}  // namespace tl
