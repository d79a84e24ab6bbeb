// The data dictionary: its loader, the lookups of files, fields and keys, the
// names of the files on disk, the record images and the control blocks.
//
// Invariants of a loaded model:
//   1. Record table 0 holds one FileEntry per file, element f - 1 for file f,
//      at most 30; file numbers are 1..count in order.
//   2. Record table 1 holds the fields of file 1, then those of file 2, and
//      so on: field i of file f is element (field counts of files 1..f-1) +
//      i - 1; field_names has one name per element.
//   3. Record tables 2 and 3 hold the keys in the same way (element (key
//      counts of files 1..f-1) + k - 1); a key added out of file order is
//      inserted where its file's keys are, so the rule always holds.
//   4. A record length never passes kMaxRecordLength; a file's field offsets
//      grow by the widths, so every field lies inside the record.
//   5. An image buffer is usable only while it was made by RecordImageInit
//      and holds exactly twice the file's record length.
#include "data/dict.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/log.h"
#include "app/paths.h"
#include "app/startup.h"
#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/builtins_data.h"
#include "data/datafile.h"
#include "data/relation.h"
#include "data/stream.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace tl {

namespace {

// Names of the dictionary files by position (ORDER DICTFILES).
constexpr const char* kDictFileNames[] = {"DICC.DAT", "REL.DAT", "RELUP.DAT", "RELUPSQL.DAT",
                                          "MENU.PPN"};
// Lines are read into a buffer of this size; a line that fills it is too long.
constexpr uint16_t kLineBuffer = 512;
// Includes nest at most this deep.
constexpr int kMaxIncludeDepth = 8;

// Holds what the record tables do not: names, folders, relation texts, images and control blocks.
// The arrays of kMaxFiles run parallel to record table 0, file f at f - 1, so a change to the
// number of files must touch both, as AddFile and DictionaryRelease do.
struct Model {
  std::string file_names[kMaxFiles];
  std::string folders[kMaxFiles];
  std::string relations[kMaxFiles];
  std::vector<std::string> field_names;  // by global field index
  // File of the latest key line. AddKey gives default keys to the files between it and the next
  // keyed file.
  uint16_t keyed_up_to = 0;
  std::vector<uint8_t> images[kMaxFiles];
  // Kept apart from the vector's size because a file with a record length of 0 has an empty image
  // that is still usable.
  bool image_ready[kMaxFiles] = {};
  DataFileCtrl ctrl[kMaxFiles];
  // Handed out by DataFileCtrlOf for a bad file number, so its callers get a block to read or
  // write instead of null.
  DataFileCtrl scratch;
};
Model g_model;

constexpr DataFileCtrl kCtrlInitial = {1, 2, 0xFFFF, 0xFFFF, 0, {0, 0}, 0};

// Also stands in for the image of a zero-length record, where vector::data() may be null and null
// would mean "not initialised".
char g_empty[1] = {0};
DynString Empty() { return DynString{g_empty, 0}; }
DynString View(const std::string& s) {
  return StrMake(s.data(), uint16_t(s.size() > kStrMax ? kStrMax : s.size()));
}
std::string Copy(DynString s) { return std::string(StrView(s)); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A slot whose element size differs from the expected one counts as empty, so a table laid out for
// something else is not read as dictionary entries.
uint16_t TableCountOf(uint16_t slot, uint16_t size) {
  return TableInfo(slot, kTableElementSize) == size ? TableInfo(slot, kTableCount) : 0;
}

// The pointer leads into the record table. AddField and InsertKey fetch it again after adding
// elements instead of keeping it across the growth.
FileEntry* FileAt(uint16_t file) {
  if (file < 1 || file > FileCount()) return nullptr;
  return static_cast<FileEntry*>(TableGet(kTableFiles, uint16_t(file - 1)));
}

// Global index of field 1 (or key 1) of the file.
uint16_t FirstFieldIndex(uint16_t file) {
  // Sums the field counts of the files before this one. With 3 fields in file 1 and 5 in file 2,
  // file 3 starts at element 8.
  uint32_t n = 0;
  for (uint16_t f = 1; f < file; ++f)
    if (const FileEntry* e = FileAt(f)) n += e->field_count;
  return uint16_t(n);
}
// Summed afresh at each call, so a key inserted for an early file shifts the later files'
// positions without any stored index to update.
uint16_t FirstKeyIndex(uint16_t file) {
  uint32_t n = 0;
  for (uint16_t f = 1; f < file; ++f)
    if (const FileEntry* e = FileAt(f)) n += e->key_count;
  return uint16_t(n);
}

const FieldEntry* FieldAt(uint16_t file, uint16_t field) {
  const FileEntry* e = FileAt(file);
  if (!e || field < 1 || field > e->field_count) return nullptr;
  return static_cast<const FieldEntry*>(
      TableGet(kTableFields, uint16_t(FirstFieldIndex(file) + field - 1)));
}

// Returns 0xFFFF for a file or key that does not exist. Callers need this test because
// KeySegmentsOf returns 0 both for a missing key and for a key without segments.
uint16_t KeyIndexOf(uint16_t file, uint16_t key) {
  const FileEntry* e = FileAt(file);
  if (!e || key < 1 || key > e->key_count) return 0xFFFF;
  return uint16_t(FirstKeyIndex(file) + key - 1);
}

bool CaseNames() { return SysIntTest(kSysAuxStat, kAuxCaseNames) != 0; }

// Applied when AddFile stores a name and again when FileByReference looks one up, so the
// comparison there can be exact. Only A to Z are folded; other bytes stay as they are.
std::string LowerName(std::string s) {
  if (!CaseNames())
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// ---- Building the model ---------------------------------------------------------

// Inserts one element at index of a record table, moving later ones up.
bool TableInsert(uint16_t slot, uint16_t index, const void* data, uint16_t size) {
  uint16_t count = TableCountOf(slot, size);
  if (count == 0xFFFF) return false;
  // Grows the table by one element first, so the moves below write only to elements that exist.
  if (!TableSet(slot, count, nullptr, size)) return false;
  // Runs from the end down so that an element is copied before it is overwritten. Inserting at 1
  // into A, B, C moves C to 3, then B to 2, then writes the new element at 1.
  for (uint16_t i = count; i > index; --i) {
    void* from = TableGet(slot, uint16_t(i - 1));
    if (!TableSet(slot, i, from, size)) return false;
  }
  return TableSet(slot, index, data, size) != nullptr;
}

// State shared by a load and the includes nested in it. The file, line number and line describe
// the innermost dictionary being read, so FileLine has to put them back after an include.
struct Loader {
  std::string data_folder;
  std::string default_folder;
  std::vector<std::string> chain;  // prefixes being loaded, outermost first
  // The line being handled, for the error context.
  std::string file;
  uint32_t line_number = 0;
  std::string line;
};

// Records the error with the dictionary file, line number and line text as context, the text cut
// to kErrorContextKeep. AddFile, AddField and AddKey return bare codes, and the line handlers pass
// those through here.
Status LineError(const Loader& ld, Status code) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", unsigned(ld.line_number));
  std::string text = ld.file + ", line " + number + ": " + ld.line;
  if (text.size() > kErrorContextKeep) text.resize(kErrorContextKeep);
  ErrorContext(code, View(text), true);
  return ErrorRecord(1, ModDataFile, code, code);
}

Status AddFile(uint8_t dict_number, const std::string& name, const std::string& folder,
               const std::string& default_folder, bool* first_of_load) {
  uint16_t count = FileCount();
  if (count >= kMaxFiles) return FILEOUTBOUND;
  FileEntry e{uint8_t(count + 1), dict_number, 0, 0, 0};
  // The new element goes in at index count, which makes its file number count + 1. From here on
  // FileCount includes the file, so the parallel arrays for that slot are set right after.
  if (!TableSet(kTableFiles, count, &e, sizeof e)) return StructMemError;
  g_model.file_names[count] = LowerName(name);
  g_model.folders[count] = folder.empty() ? default_folder : folder;
  g_model.relations[count].clear();
  g_model.images[count].clear();
  g_model.image_ready[count] = false;
  g_model.ctrl[count] = kCtrlInitial;
  if (*first_of_load) {
    // The first file a prefix adds restarts the tracking of keyed files. Files that already have
    // keys are not given another, because DefaultKeysBetween skips them.
    g_model.keyed_up_to = 0;
    *first_of_load = false;
  }
  return 0;
}

// Adds the field to the last file loaded, which keeps the field table in file order without any
// insertion.
Status AddField(uint16_t width, char type, const std::string& name) {
  uint16_t file = FileCount();
  FileEntry* e = FileAt(file);
  if (!e) return FILEOUTBOUND;
  // Summed in 32 bits before the length is narrowed to 16, so a too wide field is refused instead
  // of wrapping.
  if (uint32_t(e->record_length) + width > kMaxRecordLength) return BADINPUTDATA;
  // The record length so far is the new field's offset: widths 4, 10 and 3 give offsets 0, 4 and
  // 14 and a record length of 17.
  FieldEntry fe{uint8_t(file), type, uint16_t(e->field_count + 1), e->record_length, width, 0, 0};
  uint16_t index = TableCountOf(kTableFields, sizeof(FieldEntry));
  if (index == 0xFFFF || !TableSet(kTableFields, index, &fe, sizeof fe)) return StructMemError;
  e = FileAt(file);
  e->field_count++;
  e->record_length = uint16_t(e->record_length + width);
  // Names past the table's count are dropped so that the pushed name does not land beyond its
  // field's element.
  if (g_model.field_names.size() > index) g_model.field_names.resize(index);
  g_model.field_names.push_back(name);
  return 0;
}

// Appends a key to file f, keeping the keys in file order.
Status InsertKey(uint16_t file, const KeySegments& segs, uint16_t count) {
  FileEntry* e = FileAt(file);
  if (!e) return BADINPUTDATA;
  // The key number is stored in 8 bits, so 255 is the last one that fits.
  if (e->key_count >= 255) return BADINPUTDATA;
  // The place just after the file's existing keys. With 2 keys in file 1 and 1 in file 2, a second
  // key for file 2 goes to element 3, and the keys of file 3 move up.
  uint16_t index = uint16_t(FirstKeyIndex(file) + e->key_count);
  KeyEntry k{count, uint8_t(file), uint8_t(e->key_count + 1), 0};
  if (!TableInsert(kTableKeys, index, &k, sizeof k)) return StructMemError;
  // Keys and segments share one index, so both tables must take the insertion at the same place.
  // The file's key count is raised only once both have succeeded.
  if (!TableInsert(kTableKeySegments, index, &segs, sizeof segs)) return StructMemError;
  FileAt(file)->key_count++;
  return 0;
}

// One segment from the record's start to the end of "N_LINE", or of field 1.
Status AddDefaultKey(uint16_t file) {
  KeySegments segs{};
  uint16_t n = FieldByName(file, StrFromZ("N_LINE"));
  const FieldEntry* f = FieldAt(file, n == 0xFFFF ? 1 : n);
  // The segment starts at 0, not at the field, so it takes in whatever precedes it: N_LINE at
  // offset 6 with width 4 gives offset 0, length 10. A file without fields gets a segment of
  // length 0.
  segs.segment[0] = {0, uint16_t(f ? f->offset + f->width : 0)};
  return InsertKey(file, segs, 1);
}

// Both ends are excluded, so (0, kMaxFiles + 1) covers all files. Files with a key are skipped,
// which lets the loader call this repeatedly without adding a second default key.
Status DefaultKeysBetween(uint16_t after, uint16_t before) {
  for (uint16_t f = uint16_t(after + 1); f < before && f <= FileCount(); ++f) {
    const FileEntry* e = FileAt(f);
    if (e && e->key_count == 0)
      if (Status s = AddDefaultKey(f)) return s;
  }
  return 0;
}

Status AddKey(uint16_t file, const KeySegments& segs, uint16_t count) {
  if (file < 1 || file > FileCount()) return BADINPUTDATA;
  // A key line for file 5 after one for file 2 first gives files 3 and 4 a default key if they
  // have none. A later key line for file 3 then adds its key 2, so the order of key lines decides
  // the key numbers.
  if (Status s = DefaultKeysBetween(g_model.keyed_up_to, file)) return s;
  if (Status s = InsertKey(file, segs, count)) return s;
  g_model.keyed_up_to = file;
  return 0;
}

// Reads a run of n decimal digits; false when any is not a digit.
bool Digits(const std::string& s, size_t at, size_t n, uint16_t* out) {
  // On failure the output is left untouched, which is why callers start it at 0. They ask for at
  // most 4 digits, so the value fits 16 bits.
  if (at + n > s.size()) return false;
  uint32_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + uint32_t(s[i] - '0');
  }
  *out = uint16_t(v);
  return true;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Declared early because an include recurses: LoadPrefix reads a dictionary file, whose FileLine
// may call LoadPrefix again.
Status LoadPrefix(Loader& ld, const std::string& prefix);

// Splits the line at its stars: a folder after the first, then two digits of dictionary number and
// the file name after the second. "03*DATA*01CLIENT" gives folder DATA, number 1 and name CLIENT;
// an empty folder means the default one.
Status FileLine(Loader& ld, int* base, bool* first_of_load) {
  const std::string& line = ld.line;
  size_t star1 = line.find('*');
  size_t star2 = line.find('*', star1 + 1);
  std::string part2 = Trim(
      line.substr(star1 + 1, star2 == std::string::npos ? std::string::npos : star2 - star1 - 1));
  std::string part3;
  if (star2 != std::string::npos) {
    size_t star3 = line.find('*', star2 + 1);
    part3 =
        line.substr(star2 + 1, star3 == std::string::npos ? std::string::npos : star3 - star2 - 1);
  }
  uint16_t dict_number = 0;
  // Two characters that are not digits give number 0, yet they are still cut off the name below.
  if (!Digits(part3, 0, 2, &dict_number)) dict_number = 0;
  std::string name = Trim(part3.size() > 2 ? part3.substr(2) : std::string());
  // A "$" in the folder part makes the line an include: the first two characters of the name are
  // the prefix to load in place.
  if (part2.find('$') != std::string::npos) {
    if (name.size() < 2) return LineError(ld, BADINPUTDATA);
    // The nested load overwrites the file, line number and line. They are restored even when it
    // fails, so later errors name the including dictionary.
    Loader saved = ld;
    Status s = LoadPrefix(ld, name.substr(0, 2));
    ld.file = saved.file;
    ld.line_number = saved.line_number;
    ld.line = saved.line;
    if (s) return s;
    *base = int(FileCount()) - 1;
    return 0;
  }
  if (name.empty()) return LineError(ld, BADINPUTDATA);
  if (Status s = AddFile(uint8_t(dict_number), name, part2, ld.default_folder, first_of_load))
    return LineError(ld, s);
  return 0;
}

Status FieldLine(Loader& ld) {
  const std::string& line = ld.line;
  if (FileCount() == 0) return LineError(ld, FILEOUTBOUND);
  uint16_t width = 0;
  // Columns are fixed, counted from 0: width in 9 to 11, type code in 13, name from 14. The length
  // test comes first because it guards the read of column 13; a line of exactly 14 characters
  // gives an empty name.
  if (line.size() < 14 || !Digits(line, 9, 3, &width) || !IsTypeCode(line[13]))
    return LineError(ld, BADINPUTDATA);
  if (Status s = AddField(width, line[13], Trim(line.substr(14)))) return LineError(ld, s);
  return 0;
}

Status KeyLine(Loader& ld, uint16_t file) {
  std::string line = ld.line;
  size_t end = line.find_last_not_of(" \t");
  line.resize(end == std::string::npos ? 0 : end + 1);
  if (file < 1 || file > FileCount()) return LineError(ld, BADINPUTDATA);
  KeySegments segs{};
  uint16_t count = 0;
  size_t lt = line.find('<');
  if (lt != std::string::npos) {
    // Trailing blanks were removed above so that the last character is the bracket and not
    // padding.
    const size_t last = line.size() - 1;  // the closing ">"
    // A segment takes 7 digits, 4 of position and 3 of length. "<00010050012003>" gives offset 0
    // length 5 and offset 11 length 3. Positions count from 1, so 0 is refused; the subtraction
    // below would wrap it to 65535.
    for (size_t p = lt + 1; p < last && count < kMaxKeySegments; p += 7) {
      uint16_t position = 0, length = 0;
      if (p + 7 > last || !Digits(line, p, 4, &position) || !Digits(line, p + 4, 3, &length) ||
          position == 0)
        return LineError(ld, BADINPUTDATA);
      segs.segment[count++] = {uint16_t(position - 1), length};
    }
  }
  if (Status s = AddKey(file, segs, count)) return LineError(ld, s);
  return 0;
}

Status RelationLine(Loader& ld, uint16_t file) {
  if (file < 1 || file > FileCount()) return LineError(ld, BADFILENUMBER);
  size_t colon = ld.line.find(':');
  if (colon == std::string::npos) return 0;
  std::string& text = g_model.relations[file - 1];
  // Checked before appending because the text is later handed out as a DynString, and View would
  // cut anything beyond kStrMax without an error.
  if (text.size() + 1 + (ld.line.size() - colon - 1) > kStrMax) return LineError(ld, STRINGTOOLONG);
  // Pieces from several lines gather with a colon before each: "A" and then "B" give ":A:B".
  text += ':';
  text.append(ld.line, colon + 1, std::string::npos);
  return 0;
}

// Reads one dictionary file. *last_kind receives the kind of the last line
// that was not ignored (-1 when none).
Status ReadDictionaryFile(Loader& ld, uint16_t stream, bool* first_of_load, int* last_kind) {
  // Shifts the file numbers of key and relation lines after an include. If an include leaves 5
  // files, base becomes 4, and a key line numbered 32 (slot 1) then means file 4 + 1 + 1 = 6.
  int base = 0;
  *last_kind = -1;
  char buffer[kLineBuffer];
  for (ld.line_number = 1;; ++ld.line_number) {
    uint16_t n = StreamRead(stream, kStreamHere, kStreamLine, buffer, sizeof buffer);
    if (n == kNothing) return 0;
    ld.line.assign(buffer, n);
    if (n >= kLineBuffer) return LineError(ld, BADINPUTDATA);
    uint16_t nn = 0;
    // Lines that do not start with a number from 01 to 90 are skipped, though they still count in
    // the line number.
    if (!Digits(ld.line, 0, 2, &nn) || nn < 1 || nn > 90) continue;
    // 1 to 30 are file and field lines, 31 to 60 key lines, 61 to 90 relation lines. Number 45
    // gives kind 1, slot 14.
    const int kind = (nn - 1) / 30;
    const int slot = (nn - 1) % 30;
    *last_kind = kind;
    Status s = 0;
    const int target = base + slot + 1;
    // A target outside 1..kMaxFiles becomes 0, which KeyLine and RelationLine refuse; file and
    // field lines do not use it.
    const uint16_t file = target < 1 || target > kMaxFiles ? 0 : uint16_t(target);
    if (kind == 0) {
      s = ld.line.find('*') != std::string::npos ? FileLine(ld, &base, first_of_load)
                                                 : FieldLine(ld);
    } else if (kind == 1) {
      s = KeyLine(ld, file);
    } else {
      s = RelationLine(ld, file);
    }
    if (s) return s;
  }
}

Status LoadPrefix(Loader& ld, const std::string& prefix) {
  // The chain holds only the prefixes still being loaded, so a dictionary may be included twice in
  // a row but not from within itself.
  for (const std::string& p : ld.chain)
    if (p == prefix) return LineError(ld, BADINPUTDATA);  // an include loop
  if (int(ld.chain.size()) >= kMaxIncludeDepth) return LineError(ld, BADINPUTDATA);
  ld.chain.push_back(prefix);
  bool first_of_load = true;
  Status s = 0;
  for (int which = 0; which < 2 && s == 0; ++which) {
    uint16_t mark = StrMark();
    DynString name = PathJoin(View(ld.data_folder), View(prefix + kDictFileNames[which]));
    ld.file = Copy(name);
    StrRelease(mark);
    // The first file must exist: its failed open is reported as the stream
    // layer reports it (code, module Streams, the name as context). The
    // second may be missing.
    uint16_t st = StreamOpen(View(ld.file), uint8_t(kOpenReadOnly | kOpenNoReport));
    if (st >= kStreamSlots) {
      if (which == 0) {
        s = ErrorRecord(1, ModStreams, st, st);
        ErrorContext(st, View(ld.file), true);
      }
      break;
    }
    int last_kind = -1;
    s = ReadDictionaryFile(ld, st, &first_of_load, &last_kind);
    StreamClose(st);
    // When the first dictionary file ends in file or field lines, its keyless files get their
    // default key now. Key lines in the second file then add further keys after it instead of
    // replacing it.
    if (s == 0 && which == 0 && last_kind == 0) s = DefaultKeysBetween(0, kMaxFiles + 1);
  }
  ld.chain.pop_back();
  return s;
}

// ---- Record images ------------------------------------------------------------------

// The file's buffer when usable (invariant 5), else null.
uint8_t* Buffer(uint16_t file, uint16_t* length) {
  const FileEntry* e = FileAt(file);
  if (!e || !g_model.image_ready[file - 1]) return nullptr;
  std::vector<uint8_t>& b = g_model.images[file - 1];
  // Fields added after RecordImageInit change the record length. The size test then rejects the
  // old buffer, whose halves would no longer lie where the field offsets expect them.
  if (b.size() != size_t(e->record_length) * 2) return nullptr;
  *length = e->record_length;
  return b.empty() ? reinterpret_cast<uint8_t*>(g_empty) : b.data();
}

// The field provider of expressions (hook kHookFieldAccess).
DynString FieldProvider(uint16_t mode, DynString reference, DynString value, char* type) {
  FieldEntry r = FieldReference(reference);
  if (r.error) return StrError(r.error);
  if (mode == kFieldWrite) {
    if (r.number == 0) return StrError(SINTAXERROR);
    Status s = FieldSet(r.file, r.number, value);
    return s ? StrError(s) : Empty();
  }
  // A reference with a file but no field reads as the file's number, in type N. On the write path
  // above the same reference is a syntax error.
  if (r.number == 0) {
    *type = 'N';
    return StrFormat(8, "%u", unsigned(r.file));
  }
  uint16_t mark = StrMark();
  DynString raw = FieldGet(r.file, r.number, kImageWork);
  if (StrIsError(raw)) return raw;
  *type = r.type;
  DynString v = FieldValueRead(r.type, raw);
  if (StrIsError(v)) {
    StrRelease(mark);
    return v;
  }
  return StrKeep(mark, v);
}

}  // namespace

// ---- Loading ------------------------------------------------------------------------

Status DictionaryLoad(DynString data_folder, DynString prefix, DynString default_folder) {
  // The old model goes before anything is read or checked, so a load that fails does not bring the
  // previous dictionary back.
  DictionaryRelease();
  Loader ld;
  ld.data_folder = Copy(data_folder);
  ld.default_folder = Copy(default_folder);
  std::string p = Copy(prefix);
  if (p.size() > 2) p.resize(2);
  if (p.size() < 2) return ErrorRecord(1, ModDataFile, LOADSTRERROR, LOADSTRERROR);
  Status s = LoadPrefix(ld, p);
  // Every file ends up with a key: one without key lines after the last key
  // line would otherwise have none and could not be searched at all.
  if (s == 0) s = DefaultKeysBetween(0, kMaxFiles + 1);
  // DefaultKeysBetween returns a memory failure as a bare code, without the recording that
  // LineError does for a line.
  if (s == StructMemError) ErrorRecord(1, ModDataFile, s, s);
  return s;
}

Status DictionaryLoadDefault(DynString prefix) {
  // The first comma-separated entry of the setting serves both as the dictionary folder and as the
  // default folder of the data files.
  std::string folder = Copy(ListField(EnvGet(kEnvSecSystem, kEnvItemDocPath), ',', 1));
  return DictionaryLoad(View(folder), prefix, View(folder));
}

// Resets the control blocks, which hold the data streams of open files, without closing anything.
// Data files therefore have to be closed before this runs or a new dictionary is loaded.
void DictionaryRelease() {
  TableFree(kTableFiles);
  TableFree(kTableFields);
  TableFree(kTableKeys);
  TableFree(kTableKeySegments);
  for (uint16_t i = 0; i < kMaxFiles; ++i) {
    g_model.file_names[i].clear();
    g_model.folders[i].clear();
    g_model.relations[i].clear();
    // Assigning a new vector gives the memory back; clear() would keep its capacity.
    g_model.images[i] = std::vector<uint8_t>();
    g_model.image_ready[i] = false;
    g_model.ctrl[i] = kCtrlInitial;
  }
  g_model.field_names.clear();
  g_model.keyed_up_to = 0;
}

// Hands the dictionary and field access to the runtime and the expression evaluator as function
// pointers, so expressions can reach fields only after this has run.
void DataInstall() {
  RuntimeSetDictionary(
      DictionaryAccess{&DictionaryLoadDefault, &DictionaryFileName, &DataFileCloseAll});
  HookSetFn(&FieldProvider, kHookFieldAccess);
  BuiltinsDataInit();  // the built-in functions that reach data files
  RelationsInstall();  // FILEREL's relational update and FILESEL's file sets
}

// ---- The model ----------------------------------------------------------------------

uint16_t FileCount() {
  uint16_t n = TableCountOf(kTableFiles, sizeof(FileEntry));
  // The cap keeps loops over files inside the kMaxFiles arrays of the model, whatever the table's
  // count.
  return n > kMaxFiles ? kMaxFiles : n;
}
uint16_t FieldCountAll() { return TableCountOf(kTableFields, sizeof(FieldEntry)); }
uint16_t KeyCountAll() { return TableCountOf(kTableKeys, sizeof(KeyEntry)); }
uint16_t KeyedUpTo() { return g_model.keyed_up_to; }

FileEntry DictFile(uint16_t file) {
  const FileEntry* e = FileAt(file);
  return e ? *e : FileEntry{};
}

DynString FileName(uint16_t file) {
  return FileAt(file) ? View(g_model.file_names[file - 1]) : Empty();
}
DynString FileFolder(uint16_t file) {
  return FileAt(file) ? View(g_model.folders[file - 1]) : Empty();
}
DynString FileRelationText(uint16_t file) {
  return FileAt(file) ? View(g_model.relations[file - 1]) : Empty();
}
DynString DictionaryFileName(uint16_t n) { return FileName(n); }

// A number beyond the last file falls back to the current file instead of failing. The current
// file number is not checked here, so the result still needs FileCheck or a lookup that tolerates
// a bad number.
uint16_t FileResolve(uint16_t file) {
  if (file == kCurrentFile || file == kCurrentFileAlt || file > FileCount())
    return uint16_t(SysInt(kSysCurFil));
  return file;
}

Status FileCheck(uint16_t file, uint16_t field) {
  const FileEntry* e = FileAt(file);
  // Field 0 is refused for any file; kAnyField asks about the file alone.
  bool bad = !e || field == 0 || (field != kAnyField && field > e->field_count);
  if (!bad) return 0;
  uint16_t mark = StrMark();
  ErrorContext(DATAOUTBOUND, StrFormat(64, "(File:%u, Field:%u)", unsigned(file), unsigned(field)),
               true);
  StrRelease(mark);
  return ErrorRecord(1, ModDataFile, DATAOUTBOUND, DATAOUTBOUND);
}

uint16_t FileByReference(DynString text) {
  if (StrIsError(text) || text.length == 0) return uint16_t(SysInt(kSysCurFil));
  // Digits and signs sort below "A", so such text is read as a number. The unsigned cast keeps
  // bytes above 127 on the name side. A number is returned without checking that the file exists;
  // an unknown name gives 0.
  if (uint8_t(text.data[0]) < 'A') {
    int16_t n = StrToInt(text);
    return n < 0 ? 0 : uint16_t(n);
  }
  std::string name = LowerName(Copy(text));
  for (uint16_t f = 1; f <= FileCount(); ++f)
    if (g_model.file_names[f - 1] == name) return f;
  return 0;
}

uint16_t FieldByName(uint16_t file, DynString name) {
  const FileEntry* e = FileAt(file);
  if (!e || StrIsError(name)) return 0xFFFF;
  uint16_t first = FirstFieldIndex(file);
  std::string_view n = StrView(name);
  for (uint16_t i = 0; i < e->field_count; ++i) {
    size_t g = size_t(first) + i;
    // The comparison is exact, case included, and the first match wins when two fields share a
    // name.
    if (g < g_model.field_names.size() && g_model.field_names[g] == n) return uint16_t(i + 1);
  }
  return 0xFFFF;
}

bool FieldInfo(uint16_t file, uint16_t field, FieldEntry* out) {
  const FieldEntry* f = FieldAt(file, field);
  *out = f ? *f : FieldEntry{};
  return f != nullptr;
}

DynString FieldName(uint16_t file, uint16_t field) {
  if (!FieldAt(file, field)) return Empty();
  size_t g = size_t(FirstFieldIndex(file)) + field - 1;
  return g < g_model.field_names.size() ? View(g_model.field_names[g]) : Empty();
}

FieldEntry FieldReference(DynString reference) {
  FieldEntry r{};
  auto syntax = [&]() {
    uint16_t mark = StrMark();
    ErrorContext(SINTAXERROR, StrConcat(StrMake("Field:", 6), reference), true);
    StrRelease(mark);
    r = FieldEntry{};
    r.error = SINTAXERROR;
    return r;
  };
  if (StrIsError(reference)) return syntax();
  // Expects a field, then the file in braces, with the closing brace as the last character.
  // "PRICE{2}" has its braces at 5 and 7, which leaves "2" as the file and "PRICE" as the field.
  uint16_t open = StrFindChar(reference, 0, '{', true);
  uint16_t close = StrFindLastChar(reference, '}', true);
  if (open == kNotFound || close == kNotFound || open > close || close != reference.length - 1)
    return syntax();
  uint16_t file = FileByReference(StrSub(reference, open + 1, uint16_t(close - open - 1)));
  if (file == 0 || file > FileCount()) {
    r.error = FILEOUTBOUND;
    return r;
  }
  DynString name = StrSub(reference, 0, open);
  if (name.length == 0) {
    r.file = uint8_t(file);
    r.type = 'N';
    return r;
  }
  // A name is tried before a number, so "3{2}" means field 3 of file 2 only if that file has no
  // field named "3".
  uint16_t n = FieldByName(file, name);
  if (n == 0xFFFF) {
    int16_t v = StrToInt(name);
    n = v < 0 ? 0 : uint16_t(v);
  }
  // A number beyond the file's fields must not reach another file's.
  const FieldEntry* f = FieldAt(file, n);
  if (!f) return syntax();
  r = *f;
  r.error = 0;
  return r;
}

uint16_t KeySegmentsOf(uint16_t file, uint16_t key, KeySegments* out) {
  *out = KeySegments{};
  uint16_t index = KeyIndexOf(file, key);
  if (index == 0xFFFF) return 0;
  const KeyEntry* k = static_cast<const KeyEntry*>(TableGet(kTableKeys, index));
  const KeySegments* s = static_cast<const KeySegments*>(TableGet(kTableKeySegments, index));
  if (!k || !s) return 0;
  uint16_t count =
      uint16_t(k->segment_count > kMaxKeySegments ? kMaxKeySegments : k->segment_count);
  for (uint16_t i = 0; i < count; ++i) out->segment[i] = s->segment[i];
  return count;
}

uint16_t KeyLength(uint16_t file, uint16_t key) {
  KeySegments segs;
  uint16_t count = KeySegmentsOf(file, key, &segs);
  uint32_t n = 0;
  for (uint16_t i = 0; i < count; ++i) n += segs.segment[i].length;
  return uint16_t(n > kStrMax ? kStrMax : n);
}

Status KeyFields(uint16_t file, uint16_t key, uint16_t fields[kMaxKeySegments], uint16_t* count) {
  *count = 0;
  if (KeyIndexOf(file, key) == 0xFFFF) return DATAOUTBOUND;
  KeySegments segs;
  uint16_t n = KeySegmentsOf(file, key, &segs);
  if (n == 0) {
    fields[0] = 1;
    *count = 1;
    return 0;
  }
  const FileEntry e = DictFile(file);
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t found = 0;
    for (uint16_t f = 1; f <= e.field_count && !found; ++f) {
      // Offsets grow, so the first field ending beyond the segment's start is the one containing
      // it. With widths 4 and 10, a start of 4 skips field 1, which ends at 4, and finds field 2.
      // Only the start counts, even if the segment spans several fields.
      const FieldEntry* fe = FieldAt(file, f);
      if (fe && uint32_t(fe->offset) + fe->width > segs.segment[i].offset) found = f;
    }
    if (!found) return INTERNALERROR;
    fields[i] = found;
  }
  *count = n;
  return 0;
}

// ---- Names on disk ----------------------------------------------------------------

DynString DataFileName(uint16_t file, uint16_t kind) {
  if (!FileAt(file) || kind < kNameBare || kind > kNameTemp) return StrError(DATAOUTBOUND);
  std::string name = g_model.file_names[file - 1];
  if (kind == kNameBare) return StrCopy(View(name));
  if (kind == kNameTemp) {
    DynString t = TempFileName(Empty());
    return (StrIsError(t) || t.length == 0) ? StrError(FileNotFound) : t;
  }
  // The cut applies to the name alone, before folder and extension are added, so two names that
  // share their first 8 characters lead to the same path in one folder.
  if (SysIntTest(kSysCompat, kCompatShortNames) && name.size() > 8) name.resize(8);
  uint16_t suffix = kind;
  if (kind == kNameIndex && SysIntTest(kSysCompat, kCompatNdx)) suffix = kNameNdx;
  uint16_t mark = StrMark();
  DynString full = PathWithExt(View(name), KindSuffix(suffix));
  full = PathJoin(View(g_model.folders[file - 1]), full);
  if (StrIsError(full)) {
    StrRelease(mark);
    return full;
  }
  return StrKeep(mark, full);
}

DynString FileNameList(uint16_t kind) {
  uint16_t mark = StrMark();
  DynString list = Empty();
  for (uint16_t f = 1; f <= FileCount(); ++f) {
    DynString n = DataFileName(f, kind);
    if (f > 1) list = StrConcat(list, StrMake(",", 1));
    list = StrConcat(list, n);
    if (StrIsError(list)) {
      StrRelease(mark);
      return list;
    }
  }
  return StrKeep(mark, list);
}

// ---- Record images and control blocks ---------------------------------------------

Status RecordImageInit(uint16_t file) {
  const FileEntry* e = FileAt(file);
  if (!e) return DATAOUTBOUND;
  // One buffer holds both images, the work image first and the read image right behind it, both
  // starting blank.
  g_model.images[file - 1].assign(size_t(e->record_length) * 2, ' ');
  g_model.image_ready[file - 1] = true;
  return 0;
}

void RecordImageFree(uint16_t file) {
  if (!FileAt(file)) return;
  g_model.images[file - 1] = std::vector<uint8_t>();
  g_model.image_ready[file - 1] = false;
}

DynString RecordImage(uint16_t file, uint8_t image) {
  if (!FileAt(file)) return StrError(DATAOUTBOUND);
  uint16_t length = 0;
  uint8_t* b = Buffer(file, &length);
  if (!b) return StrError(FILENOTINIT);
  char* p = reinterpret_cast<char*>(b);
  // The result points straight into the image buffer: writing through it changes the record, and
  // it must not be used after RecordImageInit, RecordImageFree or DictionaryRelease.
  if (image == kImageRead) return DynString{p + length, length};
  if (image == kImageBoth) return DynString{p, uint16_t(length * 2)};
  return DynString{p, length};
}

Status RecordClear(uint16_t file) {
  DynString both = RecordImage(file, kImageBoth);
  // An error string carries its status in the length, which is what gets returned here and in the
  // functions below.
  if (StrIsError(both)) return both.length;
  std::memset(both.data, ' ', both.length);
  return 0;
}

Status RecordCopy(uint16_t file, uint8_t direction) {
  DynString work = RecordImage(file, kImageWork);
  if (StrIsError(work)) return work.length;
  DynString read = RecordImage(file, kImageRead);
  if (direction == kCopyWorkToRead) std::memcpy(read.data, work.data, work.length);
  // The read image needs no check of its own because both halves come from the buffer just tested.
  // A direction that is neither constant copies nothing and still returns 0.
  if (direction == kCopyReadToWork) std::memcpy(work.data, read.data, work.length);
  return 0;
}

int RecordModified(uint16_t file) {
  DynString work = RecordImage(file, kImageWork);
  // Without a usable image the answer is 0, the same as for an unchanged record.
  if (StrIsError(work)) return 0;
  DynString read = RecordImage(file, kImageRead);
  return std::memcmp(work.data, read.data, work.length) != 0 ? 1 : 0;
}

DynString FieldGet(uint16_t file, uint16_t field, uint8_t image) {
  const FieldEntry* f = FieldAt(file, field);
  if (!f) return StrError(ErrorRecord(1, ModBufferFld, BADFILENUMBER, BADFILENUMBER));
  DynString img = RecordImage(file, image == kImageRead ? kImageRead : kImageWork);
  if (StrIsError(img)) return img;
  return DynString{img.data + f->offset, f->width};
}

Status FieldSet(uint16_t file, uint16_t field, DynString value) {
  // kAnyField is turned into 0 so that FileCheck refuses it, since a write needs one definite
  // field. This check is also what makes the unguarded dereference of FieldAt below valid.
  if (Status s = FileCheck(file, field == kAnyField ? 0 : field)) return s;
  if (Status s = StrCheck(value); s && s != kNothing) return s;
  if (StrIsError(value)) value = Empty();
  const FieldEntry f = *FieldAt(file, field);
  DynString img = RecordImage(file, kImageWork);
  if (StrIsError(img)) return img.length;
  uint16_t mark = StrMark();
  // A digit code lays the number into its mask, which gives up decimals and
  // then silently drops digits on the left: refuse, as the other number
  // types do, a number whose integer part cannot fit the width at all.
  if (TypeDecimals(f.type) > 0) {
    if (Status s = StrCheck(FitToWidth(f.type, value, f.width)); s && s != kNothing) {
      StrRelease(mark);
      return s;
    }
  }
  DynString fitted = FitToType(f.type, value, f.width);
  DynString stored = FieldValueWrite(f.type, f.width, fitted);
  if (Status s = StrCheck(stored)) {
    StrRelease(mark);
    return s == kNothing ? OUTOFMEMORY : s;
  }
  // The image may only change inside the field, whatever the conversion gave.
  uint16_t n = stored.length < f.width ? stored.length : f.width;
  std::memcpy(img.data + f.offset, stored.data, n);
  // Blanks the rest of the field so that a shorter value leaves nothing of the old one: 4 bytes
  // stored in a width of 10 are followed by 6 blanks.
  std::memset(img.data + f.offset + n, ' ', f.width - n);
  StrRelease(mark);
  return 0;
}

Status FieldSetByReference(DynString reference, DynString value) {
  FieldEntry r = FieldReference(reference);
  if (r.error) return r.error;
  if (r.number == 0) return SINTAXERROR;
  return FieldSet(r.file, r.number, value);
}

DynString KeyValue(uint16_t file, uint16_t key, DynString record) {
  KeySegments segs;
  uint16_t count = KeySegmentsOf(file, key, &segs);
  if (KeyIndexOf(file, key) == 0xFFFF) return StrError(DATAOUTBOUND);
  if (StrIsError(record)) record = Empty();
  DynString out = StrAlloc(KeyLength(file, key), ' ');
  if (StrIsError(out)) return out;
  uint32_t at = 0;
  // Lays the segments side by side at their full lengths, so a short record does not shift later
  // parts. Segments 0/5 and 11/3 on a 12-byte record give 5 bytes, then 1 byte and 2 blanks.
  for (uint16_t i = 0; i < count && at < out.length; ++i) {
    const KeySegment& s = segs.segment[i];
    uint32_t len = s.length;
    if (at + len > out.length) len = out.length - at;
    // Bytes beyond the record stay blank.
    if (s.offset < record.length) {
      uint32_t have = record.length - s.offset;
      std::memcpy(out.data + at, record.data + s.offset, have < len ? have : len);
    }
    at += len;
  }
  return out;
}

Status KeyAssign(uint16_t file, uint16_t key, DynString value) {
  uint16_t fields[kMaxKeySegments];
  uint16_t count = 0;
  if (Status s = KeyFields(file, key, fields, &count)) return s;
  if (StrIsError(value)) return StrCheck(value);
  uint32_t at = 0;
  for (uint16_t i = 0; i < count && at < value.length; ++i) {
    FieldEntry f;
    if (!FieldInfo(file, fields[i], &f)) return FileCheck(file, fields[i]);
    // Slices the value by field width, not by segment length: 9 bytes over fields of width 4 and
    // 10 are split into 4 and 5. Fields past the end of the value stay as they were, and those set
    // before a failure keep their new content.
    uint16_t take = uint16_t(value.length - at < f.width ? value.length - at : f.width);
    if (Status s = FieldSet(file, fields[i], StrMake(value.data + at, take))) return s;
    at += take;
  }
  return 0;
}

DataFileCtrl* DataFileCtrlOf(uint16_t file) {
  if (FileAt(file)) return &g_model.ctrl[file - 1];
  Assert(false, "DataFileCtrl");
  // Reset at each bad request, so nothing written through an earlier one shows up in the next.
  g_model.scratch = kCtrlInitial;
  return &g_model.scratch;
}

void DataFileCtrlReset(uint16_t file) {
  if (FileAt(file)) g_model.ctrl[file - 1] = kCtrlInitial;
}

}  // namespace tl
