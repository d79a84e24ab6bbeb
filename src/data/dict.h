// The data dictionary and the record images: which data files exist (at most
// 30, numbered 1..30 in dictionary order), their fixed-width fields, their
// keys, the names of their files on disk, and the two record images and the
// control block kept for each file. Reading, writing and searching records is
// the record engine's (datafile.h); this module only describes and holds.
//
// Storage (see dict.cpp for the invariants):
//   record table 0 (kTableFiles)       FileEntry, element f - 1 for file f
//   record table 1 (kTableFields)      FieldEntry, all fields in file order
//   record table 2 (kTableKeys)        KeyEntry, all keys in file order
//   record table 3 (kTableKeySegments) KeySegments, same index as the key
//   names, folders, relation texts     this module's own storage
//   record images, DataFileCtrl        this module's own storage, 30 of each
// The model is built by DictionaryLoad and then only read; a new load (or
// DictionaryRelease) replaces it. The counts are those of the record tables,
// so after the runtime's tables are freed the dictionary reads as empty.
//
// Dictionary file format (one definition per line, columns from 1):
//   NN 01-30 with "*": file line   NN*folder*DDname   (folder "$": include DDname's
//                                                        two-letter prefix)
//   NN 01-30 without "*": field    cols 10-12 width, 14 type letter, 15- name
//   NN 31-60: key of file base+NN-30   '<' then groups PPPPLLL (1-based position,
//                                       length), at most 5, then '>'
//   NN 61-90: relation text of file base+NN-60: what follows the first ":"
//   other NN: ignored
//
// A sample dictionary for tests lives in tests/fixtures/dict/ (TLDICC.DAT,
// TLREL.DAT; CR LF line ends; no folders, so files go to the default folder):
//   file 1 "articulos"  CODE C10 @0, DESCRIPTION A30 @10, PRICE 2/10 @40,
//                       VAT 2/5 @50; record 55; key 1 = CODE (0+10),
//                       key 2 = DESCRIPTION (10+30)
//   file 2 "tickets"    NUMBER N8 @0, N_LINE N4 @8, DATE D8 @12, CODE C10 @20,
//                       QTY 3/9 @30, AMOUNT 2/10 @39; record 49;
//                       key 1 = NUMBER, N_LINE (0+8, 8+4),
//                       key 2 = DATE, NUMBER (12+8, 0+8)
//   file 3 "familias"   FAMILY C4 @0, NAME A20 @4; record 24; no key lines,
//                       so its default key 1 = FAMILY (0+4)
//   TLREL.DAT gives "tickets" the relation text ":1R1K1=CODE{tickets}".
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

constexpr uint16_t kMaxFiles = 30;
constexpr uint16_t kMaxKeySegments = 5;
// Longest record: both images must fit one 16-bit string.
constexpr uint16_t kMaxRecordLength = 32767;
// FileCheck's "any field".
constexpr uint16_t kAnyField = 0xFFFF;
// File arguments meaning the current file (_CURFIL), as does any number
// above the file count.
constexpr uint16_t kCurrentFile = 0;
constexpr uint16_t kCurrentFileAlt = 255;

// Bits read by this module.
constexpr uint16_t kAuxCaseNames = 0x08;      // _AUXSTAT: keep file names as written
constexpr uint16_t kCompatNdx = 0x02;         // _COMPAT: index files are ".NDX"
constexpr uint16_t kCompatShortNames = 0x08;  // _COMPAT: 8-character file names
constexpr uint16_t kUpTempData = 0x02;        // _UPSTAT: temporary-data mode (kind 7)

// ---- Entries of the record tables ---------------------------------------

struct FileEntry {      // table 0, 8 bytes
  uint8_t number;       // 1..30
  uint8_t dict_number;  // the two digits of the file line; kept, not used
  uint16_t field_count;
  uint16_t record_length;  // sum of the field widths
  uint16_t key_count;
};
static_assert(sizeof(FileEntry) == 8);

struct FieldEntry {  // table 1, 12 bytes
  uint8_t file;
  char type;        // a letter of "123456789ABCDFLNTV"
  uint16_t number;  // 1-based within the file
  uint16_t offset;  // 0-based in the record
  uint16_t width;
  uint16_t error;  // 0 in the table; FieldReference's error word
  uint16_t reserved;
};
static_assert(sizeof(FieldEntry) == 12);

struct KeySegment {
  uint16_t offset;
  uint16_t length;
};

struct KeyEntry {          // table 2, 8 bytes; its segments are element (same index) of table 3
  uint32_t segment_count;  // 0..5
  uint8_t file;
  uint8_t number;  // 1-based within the file
  uint16_t reserved;
};
static_assert(sizeof(KeyEntry) == 8);

struct KeySegments {  // table 3, 20 bytes
  KeySegment segment[kMaxKeySegments];
};
static_assert(sizeof(KeySegments) == 20);

// ---- Loading ----------------------------------------------------------------

// Replaces the model by the dictionary of prefix (two letters): the files
// prefix + "DICC.DAT" (required) and prefix + "REL.DAT" (optional) in
// data_folder. Files whose line names no folder get default_folder. 0, or the
// first error: 156 (prefix shorter than two characters); 164 (first file
// missing: recorded under Streams as its open reports it, the name in the
// context); 161 (31st file, field before any file); 163 (key for an undefined
// file, malformed line, line of 512 bytes or more, include loop or nesting
// deeper than 8); 151 (relation for an undefined file); 146 (relation text
// too long). Errors of lines are recorded under DataFile with "<dictionary
// file>, line <n>: <line>" in the error context. A failed load keeps what was
// defined before the failing line. Close the data files before a new load.
Status DictionaryLoad(DynString data_folder, DynString prefix, DynString default_folder);
// The start-up form: data and default folder = the first ","-field of item 0.5.
Status DictionaryLoadDefault(DynString prefix);
// Forgets the model: no files, fields, keys, images; every control block reset.
void DictionaryRelease();

// Registers this module with the layers below it: the dictionary loader of
// the start-up (RuntimeSetDictionary) and the field provider of expressions
// (hook kHookFieldAccess). Call once before RuntimeStart; harmless to repeat.
void DataInstall();

// ---- The model ----------------------------------------------------------------

uint16_t FileCount();
uint16_t FieldCountAll();
uint16_t KeyCountAll();
// The keyed-up-to mark of the last load.
uint16_t KeyedUpTo();
// The entry of file f (1..count); all zero when f is not a defined file.
FileEntry DictFile(uint16_t file);
// The file's name (lower-cased unless _AUXSTAT 0x08), folder and relation
// text: views valid until the next load; empty for an undefined file.
DynString FileName(uint16_t file);
DynString FileFolder(uint16_t file);
DynString FileRelationText(uint16_t file);
// The name of data file n, empty beyond the last (start-up's file variables).
DynString DictionaryFileName(uint16_t n);

// The file to use: 0, 255 and numbers above the count mean _CURFIL.
uint16_t FileResolve(uint16_t file);
// 0; or 168 (DATAOUTBOUND), recorded under DataFile with "(File:%s,
// Field:%s)" in the context, for file 0 or above the count, field 0, or a
// field above the file's count (unless field is kAnyField).
Status FileCheck(uint16_t file, uint16_t field);
// File number of a reference text: empty = _CURFIL; first byte below "A" = a
// number; else a name (lower-cased first unless _AUXSTAT 0x08). 0 when no
// file has the name.
uint16_t FileByReference(DynString text);
// Field number of the exact name in the file, 0xFFFF when absent.
uint16_t FieldByName(uint16_t file, DynString name);
// The entry of field `field` of the file; false (out zeroed) when either is
// invalid.
bool FieldInfo(uint16_t file, uint16_t field, FieldEntry* out);
// The field's name (view); empty when invalid.
DynString FieldName(uint16_t file, uint16_t field);

// Resolves NAME{FILE}. The result's error word is 0, 147 (malformed, or no
// such field; context "Field:" + reference) or 161 (no such file). NAME empty
// gives the file alone: number 0, type 'N'. Nothing is recorded.
FieldEntry FieldReference(DynString reference);

// Key k of the file: its segments into *out (count 0 when k is not one of
// the file's keys). Returns the segment count.
uint16_t KeySegmentsOf(uint16_t file, uint16_t key, KeySegments* out);
// Sum of the key's segment lengths; 0 for no such key.
uint16_t KeyLength(uint16_t file, uint16_t key);
// For each segment the field holding its first byte (a key without segments:
// field 1). 0; 141 (INTERNALERROR) when a segment starts beyond the last
// field; 168 for no such file or key. *count receives the number of fields.
Status KeyFields(uint16_t file, uint16_t key, uint16_t fields[kMaxKeySegments], uint16_t* count);

// ---- Names on disk ------------------------------------------------------------

// Kinds of DataFileName.
constexpr uint16_t kNameBare = 1;   // the stored name
constexpr uint16_t kNameData = 2;   // folder\name.FD
constexpr uint16_t kNameIndex = 3;  // folder\name.DIR (.NDX with _COMPAT 0x02)
constexpr uint16_t kNameNdx = 4;    // folder\name.NDX
constexpr uint16_t kNameReorg = 5;  // folder\name.TMP
constexpr uint16_t kNameText = 6;   // folder\name.TXT
constexpr uint16_t kNameTemp = 7;   // a fresh file in TEMP (created empty)
// New string; error string 168 for an undefined file or unknown kind, 164
// when no temporary file could be made.
DynString DataFileName(uint16_t file, uint16_t kind);
// DataFileName of every file, joined with ",".
DynString FileNameList(uint16_t kind);

// ---- Record images (BufferFld) and the control block -------------------------

constexpr uint8_t kImageWork = 1;  // image 1: the working record
constexpr uint8_t kImageRead = 2;  // image 2: the record as last read
constexpr uint8_t kImageBoth = 3;  // the whole buffer
// RecordCopy directions.
constexpr uint8_t kCopyWorkToRead = 1;
constexpr uint8_t kCopyReadToWork = 2;

// (Re)creates the file's buffer (twice the record length) filled with
// blanks; the record engine calls it at every open. 0 or 168.
Status RecordImageInit(uint16_t file);
// Frees the file's buffer (it then reads as not set up).
void RecordImageFree(uint16_t file);
// The image as a writable view (valid until the buffer is re-created); error
// string 168 for an invalid file, 169 (FILENOTINIT) when the buffer is not set
// up or has another size.
DynString RecordImage(uint16_t file, uint8_t image);
// Both images blanked. 0, 168 or 169.
Status RecordClear(uint16_t file);
// Direction 1: image 1 to 2; 2: image 2 to 1; others copy nothing. 0, 168, 169.
Status RecordCopy(uint16_t file, uint8_t direction);
// 1 when image 1 differs from image 2, else 0 (also when not set up).
int RecordModified(uint16_t file);

// The field's raw bytes in the image (a view). Error string 151
// (BADFILENUMBER, recorded under BufferFld) for an invalid file or field, 169
// when the buffer is not set up.
DynString FieldGet(uint16_t file, uint16_t field, uint8_t image);
// The value fitted to the field's type and width (FitToType, then
// FieldValueWrite) and stored into image 1; only the field's bytes change.
// 0; 168 (FileCheck, or a number whose integer part does not fit the width,
// for digit codes too, which would otherwise lose digits); 169; 145.
Status FieldSet(uint16_t file, uint16_t field, DynString value);
// FieldReference, then FieldSet. The reference's error, 147 for a file alone.
Status FieldSetByReference(DynString reference, DynString value);

// The key value: the key's segments taken from record (bytes beyond the
// record read as blanks) and joined. New string; error string 168 for no
// such file or key, 145 when the area is full.
DynString KeyValue(uint16_t file, uint16_t key, DynString record);
// The value spread over the key's fields (KeyFields) in order, each taking
// the field's width, each stored with FieldSet; stops at the end of the value
// or at the first error, which is returned.
Status KeyAssign(uint16_t file, uint16_t key, DynString value);

// The per-file control block.
struct DataFileCtrl {
  uint16_t current_key;    // 1
  uint16_t last_status;    // 2 (0 found, 1 not found, 2 end of file, 3 cleared)
  uint16_t data_stream;    // 0xFFFF when closed
  uint16_t relation_base;  // 0xFFFF when update relations are not loaded
  uint16_t selection;      // 0 = none
  uint16_t saved_selections[2];
  uint8_t open_mode;  // 0 = closed
};
// The block of file f (1..count). Any other number is an internal error: the
// assertion "DataFileCtrl" (ends the process; where a test lets it return,
// the result is a scratch block that nobody else uses).
DataFileCtrl* DataFileCtrlOf(uint16_t file);
// Puts the block back to its initial values (nothing for an invalid file).
void DataFileCtrlReset(uint16_t file);

}  // namespace tl
