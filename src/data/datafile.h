// The record engine (module DataFile): opening and closing the data files of
// the dictionary, finding records by key, moving through them in key order,
// adding, rewriting and deleting records while the indexes follow.
//
// A data file (folder\name.FD) holds fixed-length records side by side, no
// header: record n (from 0) at n × L, L the record length of the dictionary.
// A deleted record keeps its bytes but its first one becomes 0x1B, and its
// number goes to the free list of the index (index.h), to be reused by the
// next addition. The data file only grows.
//
// Records travel through the two record images of the dictionary (dict.h):
// reads fill both, writes store image 1, image 2 keeps the record as read.
// Every positioning returns a status and stores it as the file's last status:
// 0 found, 1 not found (on the next greater key), 2 end of file, 3 images
// cleared; an addition may return 6 (repeated key). Codes of 128 and more are
// errors. State diagram and invariants: datafile.cpp.
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// Positioning statuses.
constexpr Status kPosFound = 0;
constexpr Status kPosNotFound = 1;
constexpr Status kPosEnd = 2;
constexpr Status kPosCleared = 3;
constexpr Status kPosRepeated = 6;

// Open modes (one byte; 0 = closed). Read-write without other bits is 0x08
// or 0x02: a mode of 0 means closed.
constexpr uint8_t kModeReadOnly = 0x01;
constexpr uint8_t kModeExclusive = 0x02;  // guarded by a lock file
constexpr uint8_t kModeCurrent = 0x08;    // becomes _CURFIL
constexpr uint8_t kModeNoIndex = 0x10;    // the index is neither opened nor written

// Movement flags. The bits 0x34 choose the move; any other combination of them
// stays on the current entry and reads it again.
constexpr uint8_t kMoveClear = 0x01;     // clear the images instead of moving (status 3)
constexpr uint8_t kMoveSoft = 0x02;      // read the record on status 1 too
constexpr uint8_t kMoveBackward = 0x04;  // direction of range checks
constexpr uint8_t kMoveNext = 0x10;
constexpr uint8_t kMovePrevious = 0x14;
constexpr uint8_t kMoveLast = 0x20;
constexpr uint8_t kMoveFirst = 0x24;
constexpr uint8_t kMoveBits = 0x34;
constexpr uint8_t kMoveLooked = 0x80;  // scan: the current record has been looked at

// Find flags.
constexpr uint8_t kFindPrepare = 0x01;  // nothing read: blank images with the value in the key
constexpr uint8_t kFindSoft = 0x02;     // status 1 reads the next greater record

// Search modes of IndexSearch.
constexpr uint8_t kSearchFirst = 0;
constexpr uint8_t kSearchLast = 1;

// Key argument meaning the current key.
constexpr uint16_t kCurrentKey = 0xFFFF;
// First byte of a deleted record.
constexpr uint8_t kDeletedMark = 0x1B;
// DataFileCurrentRecord when there is no current record.
constexpr uint32_t kNoRecord = 0xFFFFFFFF;

// File arguments below go through FileResolve (0 or 255: the current file)
// and FileCheck; an invalid file gives 168 (DATAOUTBOUND, recorded).
//
// Several processes may write one file. A writer that does not have it
// exclusively makes each change (DataFileAdd, DataFileRewrite,
// DataFileDelete, RecordWrite) under the file's change lock: it reads the
// index again first when another process saved one since, and saves it
// before the lock is dropped, so each change is on disk, index and all,
// when the call returns. Those calls may then also give 175 (another
// process held the lock 10 s: an exclusive open) and 130 (the index could
// not be saved; the change is in memory and goes with the next save).

// Opens the file with mode (0 closes it). Nothing happens when it is open
// with exactly this mode. Otherwise the leftovers of a killed reorganisation
// are settled (when the file is closed and nobody holds its lock; 137 when
// that fails, reorg.h), the images are blanked, an exclusive mode
// takes the lock file (created atomically; 175 when another holder has it),
// an open file is closed, the data file and (unless kModeNoIndex) the index
// are opened, created when missing, and the file moves to its first record.
// A writer (no kModeReadOnly) takes the change lock (datafile.cpp) for the
// reading of the index, or for the whole open in an exclusive mode, and
// mends what an interrupted change of another process left: records
// written but not listed are listed, deletions whose mark is on disk are
// completed, a key out of order is sorted again (each told in the log).
// The status of that move (0 or 2); 0xFFFF when the data file cannot be
// opened (164 recorded by the streams); 164 when the index file cannot be
// opened; 130 for a damaged index (context says how: short, a number
// beyond the data file, a record listed twice, or, for a reader, a key out
// of order); 175 when a writer waited 10 s for the change lock; the file is
// closed again after any failure.
Status DataFileOpen(uint16_t file, uint8_t mode);
// The name of the file's lock file: its stored name and ".lock", in the
// current folder. New string; an error string for an invalid file.
DynString DataFileLockName(uint16_t file);
// Closes the file: the data file, then the index (written back when it
// changed), then the lock file is removed. 0, 130 when the index could not be
// written (the file is closed all the same), or 131 from a failed close.
Status DataFileClose(uint16_t file);
// Closes every open file; the first error is returned, all are closed.
Status DataFileCloseAll();
// The mode the file is open with; 0 when closed or invalid.
uint8_t DataFileMode(uint16_t file);
// Live records (N) and free record numbers (F) of the open file's index.
uint32_t DataFileCount(uint16_t file);
uint32_t DataFileFreeCount(uint16_t file);

// Searches key (kCurrentKey: the current key) for value with mode first or
// last; the entry found becomes the position, nothing is read. An empty
// value is one blank; a value longer than the key is cut. Status 0, 1 or 2;
// 168 for a key outside 1..key count; 136 when a record cannot be read.
Status IndexSearch(uint16_t file, uint16_t key, DynString value, uint8_t mode);
// Makes key the current key (position on its first entry, nothing read). 0 or
// 168.
Status DataFileSetKey(uint16_t file, uint16_t key);
// Makes key current and searches value (mode first). Status 0, or 1 with
// kFindSoft, reads the record into both images; otherwise kFindPrepare
// clears the images and assigns value to the key's fields. Stores and returns
// the status; 168, 136 or KeyAssign's error.
Status DataFileFind(uint16_t file, uint16_t key, DynString value, uint8_t flags);
// Moves by the movement flags: below the first entry gives 1 on the first,
// beyond the last 2 on the last, an empty file 2. On 0 (or 1 with kMoveSoft)
// the record is read into both images, otherwise they are cleared. Stores and
// returns the status, or 136.
Status DataFileMove(uint16_t file, uint8_t flags);
// 0 while the current key of image 1 starts at or inside bound in the moving
// direction (an empty bound is always inside); 2 beyond it; the last status
// when it is 2 or more.
Status DataFileInRange(uint16_t file, uint8_t flags, DynString bound);
// DataFileMove, then (when that gives 0) DataFileInRange.
Status DataFileMoveInRange(uint16_t file, uint8_t flags, DynString bound);
// Receives the text of the current record's first key field (dates in display
// form) at each step of a scan.
using ScanProgress = void (*)(DynString key_text);
// Steps to the next record, within bound, for which condition (an expression;
// empty is true) holds. Without kMoveLooked in *flags the current record is
// looked at first, and the bit is set for the next call. 0 on such a record;
// else the status that ended the scan (1, 2, a move that no longer advances
// gives 2) or the condition's error.
Status DataFileScanNext(uint16_t file, uint8_t* flags, DynString condition, DynString bound,
                        ScanProgress progress);

// Adds image 1 as a new record: a free record number is reused, else the
// record goes after the last one; every key's array takes it after its equal
// keys. Returns 0, or 6 when another record has the same value of the current
// key (not for files with a field N_LINE; the record stays added); the current
// entry becomes the new record's (the first equal one on 6). 137 when the
// record cannot be written, 130 when a needed index save fails, 145: the file
// and its index are then as before. 163 (nothing written) for a record
// whose first byte is 0x1B, the deletion mark.
Status DataFileAdd(uint16_t file);
// Writes image 1 over the current record when it differs from image 2 and
// moves the record's entries whose key changed; the current entry follows the
// record. 0; 2 without a current record; 137 (nothing changed in the index);
// 141 when the index does not list the record under a changed key, 163 when
// image 1 begins with the deletion mark 0x1B (nothing written either way).
Status DataFileRewrite(uint16_t file);
// Deletes the current record: its first byte becomes 0x1B on disk (and in
// image 1), its entries leave every key array and its number joins the free
// list. With kFindSoft the old key value is then found again (flags as
// DataFileFind), positioning on the following record, and that status is
// returned; else 0. 2 without a current record; 137, 130, or 141 (the index
// does not list the record), each with nothing changed.
Status DataFileDelete(uint16_t file, uint8_t flags);
// Searches key (mode first) without making it current. The position moves to
// the entry found only when key is the current key. image: 0 none, 1, 2 or 3
// (both) takes the found record on status 0, or also on status 1 when bit
// 0x02 is set in image. The search status, 168 or 136.
Status DataFileLookup(uint16_t file, uint16_t key, DynString value, uint8_t image);
// The record number at the current entry of the current key; kNoRecord when
// there is none.
uint32_t DataFileCurrentRecord(uint16_t file);

// A copy of a file's navigation state: current key, last status, position
// and both record images. Streams, mode and selections are not part of it.
struct DataFileState {
  uint16_t file = 0;
  uint16_t current_key = 0;
  uint16_t last_status = 0;
  uint32_t position = 0;
  uint8_t* images = nullptr;  // both images, heap copy
  uint32_t size = 0;
};
// Copies the state out. 0, 168, 169 (no images), 145 (no memory).
Status DataFileStateSave(uint16_t file, DataFileState* state);
// Puts a saved state back (the position is kept within the index) and frees
// the copy. 0, 168 or 169; the copy is freed in any case.
Status DataFileStateRestore(DataFileState* state);
// Frees a saved state without restoring it.
void DataFileStateDrop(DataFileState* state);

// Makes the file's changes visible on disk and picks up other processes':
// reopens the data file, writes the index when it changed and reads it again;
// the current entry follows its record. Returns status when it is not 0;
// else 0, 131 when the data file cannot be reopened, or the index's error
// (a failed write keeps the index in memory and does not read it again).
Status DataFileFlush(uint16_t file, Status status);
// DataFileFlush only when another process put a new index of file in place
// since this process loaded it: searches and moves then see its changes.
// 0 or the flush's error; 168 for an invalid file.
Status DataFileRefresh(uint16_t file);

// Reads record recno into image 1, 2 or both (3). 0; 136 (not recorded) when
// fewer than L bytes are there; 168 or 169.
Status RecordRead(uint16_t file, uint32_t recno, uint8_t image);
// Writes image 1 as record recno. 0; 137 recorded under DataFile (the file
// and record in the context); 168 or 169.
Status RecordWrite(uint16_t file, uint32_t recno);

// The command code of a record command word: aliases NEXT, PREVIOUS and
// BOTTOM first, then the position in NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,
// LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL ignoring case gives the maintenance code;
// 255 for any other word and for positions without a code.
uint16_t RecordCommandCode(DynString word);
// Applies a command word to the file: DEL deletes the current record (find
// flags 0); every other word moves with its code's low byte as movement flags
// (NEW and unknown words clear the images). The operation's result.
Status DataFileCommand(uint16_t file, DynString word);

// ---- Consistency check -----------------------------------------------------

// Receives each problem found, as a line of text.
using CheckSink = void (*)(void* context, const char* problem);
struct CheckResult {
  uint32_t records = 0;   // records in the data file (whole ones)
  uint32_t live = 0;      // records not marked deleted
  uint32_t problems = 0;  // problems found (all are counted, the first 200 are told)
};
// Checks the file's data and index files as they are on disk (not an open
// file's memory): the data file is whole records; the index is complete; each
// free entry is a deleted record, listed once; each live record is exactly
// once in every key array and each array is in key order; the counts agree.
// 0 (problems, if any, in *result); 168; 145 when memory runs out.
Status DataFileCheck(uint16_t file, CheckSink sink, void* context, CheckResult* result);

// Records code under DataFile with name followed by the printf-formatted
// detail (at most 255 bytes) as the context text. Returns code.
Status DataFileFault(Status code, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace tl
