// Print documents, one line: its pieces filled from their expressions through
// their masks, running totals added to _#, the whole line handed to the
// device at the line's row and column.
#include <cstring>

#include "core/list.h"
#include "core/num.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/dict.h"
#include "data/stream.h"
#include "devices/printdoc.h"
#include "devices/printdoc_internal.h"
#include "format/mask.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace tl {

DynString DocExpressionField(DynString list, uint16_t n) {
  uint16_t start = 0, index = 1;
  int depth = 0;
  char quote = 0;
  for (uint16_t i = 0; i <= list.length; ++i) {
    const bool at_end = i == list.length;
    const char c = at_end ? ',' : list.data[i];
    if (quote) {
      if (c == quote) quote = 0;
      if (!at_end) continue;
    } else if (c == '\'' || c == '"') {
      quote = c;
      continue;
    } else if (c == '(') {
      ++depth;
      continue;
    } else if (c == ')') {
      if (depth) --depth;
      continue;
    }
    if (c == ',' && (depth == 0 || at_end)) {
      if (index == n) return StrTrim(StrSub(list, start, uint16_t(i - start)), 3);
      ++index;
      start = uint16_t(i + 1);
    }
  }
  return StrSub(list, list.length, 0);
}

namespace {

const DynString kTotalsArray = {const_cast<char*>("_#("), 3};

// The first placeholder of a mask outside quotes (0 when none).
char FirstPlaceholder(DynString mask) {
  char quote = 0;
  for (uint16_t i = 0; i < mask.length; ++i) {
    const char c = mask.data[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '#' || c == '0' || c == '\\' || c == '?') {
      return c;
    }
  }
  return 0;
}

// The piece as a mask for a number: "#" characters following ",." become the
// count of decimals (_DX when not 0, else _PRECIS), then the written form is
// expanded. New string.
DynString NumberMask(DynString piece) {
  const uint16_t at = StrFindText(piece, StrMake(",.", 2), true);
  if (at == kNotFound) return MaskFromSpec(piece);
  uint16_t run = uint16_t(at + 2);
  while (run < piece.length && piece.data[run] == '#') ++run;
  if (run == at + 2) return MaskFromSpec(piece);
  const int16_t dx = SysInt(kSysDx);
  const int decimals = dx ? dx : NumPrecision();
  const uint16_t mark = StrMark();
  DynString digits = IntToText(decimals);
  DynString m = StrConcat(StrConcat(StrSub(piece, 0, uint16_t(at + 2)), digits),
                          StrSub(piece, run, 0xFFFF));
  return StrKeep(mark, MaskFromSpec(m));
}

// Adds a number to slot `slot` of _# (slots beyond the array are ignored).
void TotalAdd(uint16_t slot, int64_t value) {
  ArrayInfo a;
  if (ArrayFind(kTotalsArray, &a) != 0 || a.kind != VarKindCode::Number || a.element_size != 8)
    return;
  if (slot >= a.elements) return;
  int64_t sum;
  std::memcpy(&sum, a.block + size_t(slot) * 8, 8);
  sum = NumAdd(sum, value);
  std::memcpy(a.block + size_t(slot) * 8, &sum, 8);
}

// The expression of piece i (from 1) of a band line left empty: the i-th
// field of the current data file, or of the current data line (tab-separated)
// when a text file feeds the document. Empty when there is none.
DynString BandDefault(const PrintState* st, uint16_t i) {
  if (st->data_stream != kNoStream) return StrSub(StrMake("", 0), 0, 0);
  if (!st->file || i > DictFile(st->file).field_count) return StrSub(StrMake("", 0), 0, 0);
  return StrFormat(96, "%s{%u}", StrToZ(FieldName(st->file, i)), unsigned(st->file));
}

// The data line's i-th tab field (the whole line when it has no tab).
DynString DataLineField(uint16_t i) {
  const DynString line = EnvTop(kEnvSecDataLine);
  if (StrFindChar(line, 0, '\t', true) == kNotFound) return i == 1 ? StrCopy(line) : StrSub(line, 0, 0);
  return StrCopy(ListField(line, '\t', i));
}

// Formats piece i with its expression into out; 0 or the error (128 or more).
Status PieceFormat(PrintState* st, const DocLine& line, DynString piece, uint16_t i, int16_t base,
                   DynString* out) {
  DynString expr = DocExpressionField(line.expressions, i);
  const bool band = line.kind & kDocKindBand;
  if (expr.length == 0 && band) {
    if (st->data_stream != kNoStream) {
      const DynString field = DataLineField(i);
      *out = field.length ? ApplyMask(MaskFromSpec(piece), field, kMaskAuto)
                          : StrAlloc(piece.length, ' ');
      return StrCheck(*out);
    }
    expr = BandDefault(st, i);
    if (StrIsError(expr)) return expr.length;
  }
  if (expr.length == 0) {
    *out = piece;
    return 0;
  }
  ExprValue v;
  const Status s = EvaluateValue(expr, &v);
  if (s >= kFirstError) return s;
  if (s == NullExpression || (s == kExprString && v.text.length == 0) || s >= UserCanceled) {
    *out = StrAlloc(piece.length, ' ');
    return StrCheck(*out);
  }
  if (s == kExprNumber) {
    // Slot TOTALBASE% + i - 1 counted from 1 over the array's elements from
    // 0: with TOTALBASE%=1 the second piece adds to _#(1).
    if (base > 0) TotalAdd(uint16_t(base + i - 2), v.number);
    const DynString mask = NumberMask(piece);
    const DynString text = NumToText(v.number, NumPrecision());
    const char first = FirstPlaceholder(mask);
    *out = ApplyMask(mask, text, first == '#' || first == '0' ? kMaskNumber : kMaskText);
  } else {
    *out = ApplyMask(MaskFromSpec(piece), v.text, kMaskAuto);
  }
  return StrCheck(*out);
}

}  // namespace

// Integer option of a line (def when absent).
int16_t DocOptionInt(DynString options, const char* name, int16_t def) {
  const StrSpan span = KeyValueFind(options, StrFromZ(name), 0);
  if (span.offset == kNotFound) return def;
  return StrToInt(StrMake(options.data + span.offset, span.length));
}

// Text option of a line, one pair of quotes removed, trimmed (empty when
// absent). A view into the options.
DynString DocOptionText(DynString options, const char* name) {
  const DynString v = KeyValueGet(options, StrFromZ(name), kKvUnquote);
  if (StrIsError(v)) return StrSub(options, 0, 0);
  return StrTrim(v, 3);
}

Status DocumentLinePrint(PrintState* st) {
  Device* dev = st->device;
  const DocLine& line = st->lines[st->current - st->first];
  const uint16_t mark = StrMark();
  // At the top of a page the document may have changed the page through
  // _DEVHIG and _DEVWID.
  if (dev->head.line == 1) DevicePublish(dev, true);
  const uint16_t width = dev->width;
  const int16_t wd = DocOptionInt(line.options, "WD", -1);
  if (wd >= 0) dev->width = uint16_t(wd);
  const int16_t base = DocOptionInt(line.options, "TOTALBASE%", 0);
  Status s = DeviceMoveTo(dev, uint16_t(st->row < 1 ? 1 : st->row),
                          uint16_t(st->column < 1 ? 1 : st->column));
  // The pieces, joined by one blank, go to the device in one write: the
  // device wraps a text exactly as it would wrap the pieces one by one.
  DynString text = StrSub(line.layout, 0, 0);
  uint16_t start = 0;
  for (uint16_t i = 1; s == 0 && start <= line.layout.length && i <= kDocMaxPieces; ++i) {
    const void* bar = std::memchr(line.layout.data + start, '|', line.layout.length - start);
    const uint16_t stop =
        bar ? uint16_t(static_cast<const char*>(bar) - line.layout.data) : line.layout.length;
    const DynString piece = StrSub(line.layout, start, uint16_t(stop - start));
    DynString formatted;
    s = PieceFormat(st, line, piece, i, base, &formatted);
    if (s) break;
    text = i == 1 ? formatted : StrConcat(StrConcat(text, StrMake(" ", 1)), formatted);
    if (StrIsError(text)) {
      s = text.length;
      break;
    }
    if (i == 1 && (line.kind & kDocKindBand) && st->progress.length) {
      const Status p = EvaluateStatement(st->progress);
      if (p >= kFirstError) s = p;
    }
    if (!bar) break;
    start = uint16_t(stop + 1);
  }
  if (s == 0 && text.length) s = DevicePrint(dev, text);
  dev->width = width;
  StrRelease(mark);
  if (s >= kFirstError && !st->result) st->result = s;
  return s >= kFirstError ? s : 0;
}

}  // namespace tl
