// Built-in functions on data files and streams (see builtins_data.h).
//
// File arguments follow the record engine: 0 (or 255, or a number beyond the
// files) is the current file, and a file that is not defined is DATAOUTBOUND
// (168, recorded). Positioning statuses (0..6) are the functions' number
// results; codes of 128 and more stop the expression.
#include "data/builtins_data.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/builtins_app.h"
#include "app/paths.h"
#include "core/num.h"
#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/stream.h"
#include "lang/builtins.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {

namespace {

// Each handler here turns the parsed arguments of one built-in call into a record engine, stream
// or dictionary call and wraps the outcome in an ExprValue. BuiltinsDataInit puts the handlers
// into the function table, and the expression evaluator reaches them through it. FileLength,
// ReadText, WriteText and FieldText take only the argument forms they recognise and pass the
// others to the application layer's functions. The two hooks of the relations layer are shared
// state read at call time, so they may be set before or after the table is filled.
const DynString kEmpty = {const_cast<char*>(""), 0};
RelationFollowFn g_follow = nullptr;
FileSelectFn g_select = nullptr;

// The file of argument i (default: the current file), checked.
Status FileArgument(const ExprCall& call, uint16_t i, uint16_t* file) {
  int64_t n;
  // The range is tested on the 64-bit number before it is narrowed: 65537 selects the current file
  // instead of wrapping to file 1.
  if (Status s = BuiltinArgWhole(call, i, kCurrentFile, &n)) return s;
  *file = FileResolve(n < 0 || n > 0xFFFF ? kCurrentFile : uint16_t(n));
  return FileCheck(*file, kAnyField);
}

// A status of the record engine as the number result, or the error.
Status StatusResult(Status s, ExprValue* result) {
  // A positioning status such as 1 becomes the number 1, while 168 is passed on as an error.
  return s >= kFirstError ? s : BuiltinWhole(result, s);
}

// A stream handle argument; false for one outside the stream slots.
bool StreamArgument(const ExprValue& v, uint16_t* stream) {
  // The handle is stored even when the answer is false, so callers must test the result before
  // using it. The test uses the wide number because 65536 would narrow to handle 0.
  const int64_t n = BuiltinWholeOf(v.number);
  *stream = uint16_t(n);
  return n >= 0 && n < kStreamSlots;
}

// Live records of a data file that is not open: N of its index file's header.
int64_t ClosedRecordCount(uint16_t file) {
  const uint16_t mark = StrMark();
  const DynString name = DataFileName(file, kNameIndex);
  // The name is needed only for the open, so its temporary string can be released before the
  // header is read.
  std::FILE* f = StrIsError(name) ? nullptr : FsOpen(StrView(name), "rb");
  StrRelease(mark);
  if (!f) return 0;
  uint8_t head[8];
  const bool ok = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  if (!ok) return 0;
  // The count is stored low byte first: 2C 01 00 00 gives 300. Each byte is widened before its
  // shift, so a top byte of 0x80 or more cannot make the count negative.
  return int64_t(head[4]) | int64_t(head[5]) << 8 | int64_t(head[6]) << 16 | int64_t(head[7]) << 24;
}

Status FileLength(const ExprCall& call, ExprValue* result) {
  const ExprValue& v = call.values[0];
  // The first byte is compared unsigned, so bytes above 0x7F pass as well; text starting with a
  // digit, dot or slash goes straight on as a path.
  if (v.type == kExprString && v.text.length && uint8_t(v.text.data[0]) >= 'A') {
    if (const uint16_t file = FileByReference(v.text)) {
      // An open file answers from the index in memory, which may be newer than the header on disk.
      const int64_t n = DataFileMode(file) ? DataFileCount(file) : ClosedRecordCount(file);
      return BuiltinWhole(result, n);
    }
  }
  return BuiltinFileLength(call, result);
}

Status FileFind(const ExprCall& call, ExprValue* result) {
  DynString value;
  uint16_t file;
  int64_t key, flags;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &value)) return s;
  if (Status s = BuiltinArgWhole(call, 2, kCurrentKey, &key)) return s;
  if (Status s = BuiltinArgWhole(call, 3, 0, &flags)) return s;
  if (Status s = FileArgument(call, 1, &file)) return s;
  // The key is checked before it is narrowed, otherwise 65537 would search key 1.
  if (key < 0 || key > 0xFFFF) return DATAOUTBOUND;
  return StatusResult(DataFileFind(file, uint16_t(key), value, uint8_t(flags)), result);
}

Status FileLocate(const ExprCall& call, ExprValue* result) {
  DynString word;
  uint16_t file;
  if (Status s = BuiltinArgText(call, 0, kEmpty, &word)) return s;
  if (Status s = FileArgument(call, 1, &file)) return s;
  // DEL deletes the current record; other words become a move using the low byte of their code, so
  // TOP (3876) moves with flags 36. An unknown word gives 255, which clears the record.
  return StatusResult(DataFileCommand(file, word), result);
}

Status FileRelation(const ExprCall& call, ExprValue* result) {
  int64_t b, r, flags;
  uint16_t file;
  if (Status s = BuiltinArgWhole(call, 1, 0, &b)) return s;
  if (Status s = BuiltinArgWhole(call, 2, 0, &r)) return s;
  if (Status s = BuiltinArgWhole(call, 3, 0, &flags)) return s;
  if (Status s = FileArgument(call, 0, &file)) return s;
  flags |= 1;
  const int16_t last_key = SysInt(kSysLastKey);
  // Bit 2 survives only with bit 16 set or after one of the two page keys: flags 2 end as 1 after
  // another key, but 18 ends as 19.
  if (!(flags & 16) && last_key != kLastKeyPageUp && last_key != kLastKeyPageDown) flags &= ~2;
  const DynString rest =
      StrMake(call.args.data + call.rest, uint16_t(call.args.length - call.rest));
  auto* hook = HookGetAs<ExprRelUpdateHook>(kHookRelUpdate);
  Status s;
  // The hook needs the caller's bit 4, the system status bit and an installed function; when one
  // is lacking, the relations layer gets the call.
  if ((flags & 4) && SysIntTest(kSysUpStat, 4) && hook) {
    s = hook(file, b, r, uint16_t(flags), rest);
  } else if (g_follow) {
    s = g_follow(file, uint16_t(b), uint16_t(r), uint16_t(flags), rest);
  } else {
    return ExprFail(FEATUREREMOVED, call.name);
  }
  return StatusResult(s, result);
}

Status FileSelect(const ExprCall& call, ExprValue* result) {
  const ExprValue& v = call.values[0];
  if (v.type == kExprNumber) {
    uint16_t stream;
    if (!StreamArgument(v, &stream)) return BuiltinWhole(result, 0);
    return BuiltinWhole(result, StreamClose(stream));
  }
  DynString name = v.type == kExprString ? v.text : kEmpty;
  // The argument count decides the meaning: text alone is a selection command, text with a second
  // argument is a file to open as a stream.
  if (call.count == 1) {
    if (!g_select) return ExprFail(FEATUREREMOVED, call.name);
    return StatusResult(g_select(name), result);
  }
  int64_t flags;
  if (Status s = BuiltinArgWhole(call, 1, 1, &flags)) return s;
  name = ExpandName(name);
  // An error string carries its code in its length.
  if (StrIsError(name)) return name.length;
  // A failed open is also returned as a number, one outside the stream slots, so the expression
  // continues and must test it.
  return BuiltinWhole(result, StreamOpen(name, uint8_t(flags)));
}

Status ReadText(const ExprCall& call, ExprValue* result) {
  if (call.values[0].type != kExprNumber) return BuiltinRead(call, result);
  int64_t position, length;
  if (Status s = BuiltinArgWhole(call, 1, -1, &position)) return s;
  if (Status s = BuiltinArgWhole(call, 2, -1, &length)) return s;
  uint16_t stream;
  // The standard streams are not read: an expression must never wait for a
  // console that may not be there.
  if (!StreamArgument(call.values[0], &stream) || stream < 3 || !StreamIsOpen(stream) ||
      position < -1 || position > 0xFFFFFFFE)
    return BuiltinText(result, kEmpty);
  const uint32_t at = position < 0 ? kStreamHere : uint32_t(position);
  if (length == 0) {
    // The seek comes first so that the end test below applies to the requested position.
    if (at != kStreamHere) StreamSeek(stream, at);
    return BuiltinText(result, StreamAtEnd(stream) ? StrMake("\x1A", 1) : kEmpty);
  }
  if (length < 0) {
    const uint32_t from = at == kStreamHere ? StreamTell(stream) : at;
    // With 100 bytes and position 40 this gives 60; position 120 gives -20, which the next test
    // answers with empty text.
    length = int64_t(StreamSize(stream)) - from;
  }
  // A request beyond the string limit yields empty text rather than a shortened read.
  if (length <= 0 || length > kStrMax) return BuiltinText(result, kEmpty);
  const DynString text = StreamReadString(stream, at, uint16_t(length));
  return BuiltinText(result, StrIsError(text) ? kEmpty : text);
}

Status WriteText(const ExprCall& call, ExprValue* result) {
  if (call.values[0].type != kExprNumber) return BuiltinWrite(call, result);
  int64_t position;
  DynString text;
  if (Status s = BuiltinArgWhole(call, 1, 0, &position)) return s;
  if (Status s = BuiltinArgText(call, 2, kEmpty, &text)) return s;
  uint16_t stream;
  // Unlike reading, writing accepts the standard streams, handles 0 to 2.
  if (!StreamArgument(call.values[0], &stream) || !StreamIsOpen(stream) || position < -1 ||
      position > 0xFFFFFFFE)
    return BuiltinWhole(result, BADINPUTDATA);
  const Status s = StreamWriteString(stream, position < 0 ? kStreamEnd : uint32_t(position), text);
  // Write failures are number results and do not stop the expression. kNothing carries no usable
  // code, so it is reported as a disk write error.
  return BuiltinWhole(result, s == 0 ? 0 : s == kNothing ? DISKWRITERROR : s);
}

// A raw argument evaluated as a whole number (absent: def).
Status RawWhole(DynString arg, int64_t def, int64_t* out) {
  *out = def;
  if (arg.length == 0) return 0;
  const uint16_t mark = StrMark();
  ExprValue v;
  const Status s = EvaluateValue(arg, &v);
  StrRelease(mark);
  // EvaluateValue returns either a value type or an error code. NullExpression passes this test
  // and matches neither type below, so the default stands.
  if (s >= UserCanceled && s != NullExpression) return s;
  if (s == kExprString) return TypeMismatch;
  if (s == kExprNumber) *out = BuiltinWholeOf(v.number);
  return 0;
}

Status FieldText(const ExprCall& call, ExprValue* result) {
  uint16_t pos = call.rest;
  DynString ref, image_arg = kEmpty;
  if (!ExprNextArgument(call.args, &pos, &ref)) return SINTAXERROR;
  const bool marked =
      std::memchr(ref.data, '$', ref.length) || std::memchr(ref.data, '#', ref.length);
  // Only an unmarked reference with a brace is handled here. The argument is examined as raw text,
  // since evaluating it would lose the reference.
  if (marked || !std::memchr(ref.data, '{', ref.length)) return BuiltinFieldText(call, result);
  // A missing second argument leaves image_arg empty, which RawWhole turns into the work image.
  ExprNextArgument(call.args, &pos, &image_arg);
  int64_t image;
  if (Status s = RawWhole(image_arg, kImageWork, &image)) return s;
  const FieldEntry e = FieldReference(ref);
  if (e.error) return ExprFail(e.error, ref);
  if (e.number == 0) return ExprFail(SINTAXERROR, ref);  // a file alone has no text
  if (image < kImageWork || image > kImageRead) return DATAOUTBOUND;
  const DynString bytes = FieldGet(e.file, e.number, uint8_t(image));
  if (StrIsError(bytes)) return bytes.length;
  return BuiltinText(result, StrCopy(bytes));
}

Status KeyText(const ExprCall& call, ExprValue* result) {
  uint16_t file;
  int64_t key, image, segments;
  if (Status s = BuiltinArgWhole(call, 1, -1, &key)) return s;
  if (Status s = BuiltinArgWhole(call, 2, kImageWork, &image)) return s;
  if (Status s = BuiltinArgWhole(call, 3, 0, &segments)) return s;
  if (Status s = FileArgument(call, 0, &file)) return s;
  // A negative or absent key means the file's current key; if that is 0, the result is empty text.
  if (key < 0) key = DataFileCtrlOf(file)->current_key;
  if (key == 0) return BuiltinText(result, kEmpty);
  if (key > 0xFFFF || image < kImageWork || image > kImageRead) return DATAOUTBOUND;
  const DynString record = RecordImage(file, uint8_t(image));
  if (StrIsError(record)) return record.length;
  DynString value = KeyValue(file, uint16_t(key), record);
  if (StrIsError(value)) return value.length;
  if (segments > 0) {
    KeySegments segs;
    const uint16_t n = KeySegmentsOf(file, uint16_t(key), &segs);
    uint32_t length = 0;
    // Adds up the leading segments asked for: with lengths 4, 6 and 10, asking for 2 keeps 10
    // bytes, and asking for 5 keeps all 20.
    for (uint16_t i = 0; i < n && i < segments; ++i) length += segs.segment[i].length;
    if (length < value.length) value.length = uint16_t(length);
  }
  return BuiltinText(result, value);
}

Status LastStatus(const ExprCall& call, ExprValue* result) {
  uint16_t file;
  if (Status s = FileArgument(call, 0, &file)) return s;
  // Reads the stored status without moving. Searches that fail with an error return before storing
  // one, so an earlier status can still be seen here.
  return BuiltinWhole(result, DataFileCtrlOf(file)->last_status);
}

}  // namespace

// Both hooks are replaced together, so passing null for one removes it even when only the other
// was to change.
void BuiltinsDataSetRelations(RelationFollowFn follow, FileSelectFn select) {
  g_follow = follow;
  g_select = select;
}

// Must run after the application layer has filled its slots, or its versions would replace these.
void BuiltinsDataInit() {
  ExprBuiltinSet(2, FileLength, nullptr);    // FN#FLEN
  ExprBuiltinSet(8, FileFind, nullptr);      // FILEFIND
  ExprBuiltinSet(9, FileRelation, nullptr);  // FILEREL
  ExprBuiltinSet(10, FileLocate, nullptr);   // FILELOCATE
  ExprBuiltinSet(11, FileSelect, nullptr);   // FILESEL
  ExprBuiltinSet(15, FieldText, nullptr);    // FN$FLDS
  ExprBuiltinSet(24, ReadText, nullptr);     // READ$
  ExprBuiltinSet(25, WriteText, nullptr);    // WRITE
  ExprBuiltinSet(29, KeyText, nullptr);      // KEY$
  ExprBuiltinSet(31, LastStatus, nullptr);   // IER
}

}  // namespace tl
