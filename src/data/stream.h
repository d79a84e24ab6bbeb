// Streams (module Streams, 17): every file of the runtime is read and written
// through small integer stream numbers 0..39 instead of file pointers.
//
// Invariants:
//   1. Slots 0, 1 and 2 are standard input, output and error; they are set up
//      by the first open and never closed. Files take the lowest free slot
//      from 3 upward.
//   2. Every file is opened in binary mode through platform/fs.h, unbuffered:
//      each library transfer moves at most 512 bytes (the fault injector sees
//      each one), and what a write returned as written is in the operating
//      system's hands (another process sees it, a killed process does not
//      lose it). The transfers of one call go to the system together, in one
//      positional read or write, before the call returns.
//   3. Only StreamOpen records errors; the other operations return codes.
//   4. A stream number outside 0..39 or a free slot has no file: reads and
//      writes give 0xFFFF, close gives 0, nothing else happens.
//   5. Each file slot keeps its own position (the files are read and written
//      at explicit offsets); no copy of a file's contents and no size is kept
//      between calls, so what another process wrote is seen by the next read
//      and the next size asked for. A file mapped for reading
//      (StreamMapReads) is read through the system's own shared view of it,
//      which gives the same bytes.
//
// Line reading: a line ends at CR LF, CR or LF; the last line needs no end;
// a lone 0x1A (the old end-of-file mark) at the end of the data reads as end
// of data. A CR LF pair is one end even when the CR is the last byte of what
// was read ahead.
//
// Fault injection (tests): StreamFaultSet makes the Nth library read or write
// (counted from the call, optionally only on streams whose name contains a
// text) fail, come back short, or fail forever (a full disk).
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

constexpr uint16_t kStreamSlots = 40;
constexpr uint16_t kNoStream = 0xFFFF;
constexpr uint16_t kStreamTransfer = 512;
// Names must be shorter than this.
constexpr uint16_t kStreamNameMax = 384;

// Open flags.
constexpr uint8_t kOpenWrite = 0x02;     // "w": truncate or create
constexpr uint8_t kOpenAppend = 0x04;    // "a" (when 0x02 is clear)
constexpr uint8_t kOpenPlain = 0x08;     // no "+", a missing file is not created
constexpr uint8_t kOpenNoReport = 0x80;  // return the code instead of recording it
// The combinations in use.
constexpr uint8_t kOpenReadWrite = 0x01;  // rb+, created if missing
constexpr uint8_t kOpenReadOnly = 0x09;   // rb

// Positions: "the current position" for reads and seeks, "end of file" for
// writes; "replace the file" for FileWriteAt.
constexpr uint32_t kStreamHere = 0xFFFFFFFF;
constexpr uint32_t kStreamEnd = 0xFFFFFFFF;
constexpr uint32_t kStreamReplace = 0xFFFFFFFE;
// StreamRead count meaning "one line".
constexpr uint16_t kStreamLine = 0;
// FileReadAll count meaning "up to the end".
constexpr uint32_t kStreamToEnd = 0xFFFFFFFF;

// The mode string of open flags ("rb+", "rb", "wb+", "ab+") into mode[4].
void StreamModeString(uint8_t flags, char mode[4]);

// Opens name (exactly "CON": stream 1 when flags & 0x1F is 2, else 0, no slot
// used). The stream number; on failure 0xFFFF after recording the code under
// Streams and adding the name to the error context, or with 0x80 the code
// itself: 163 (empty name, or 384 bytes or more), 168 (all slots in use),
// 164 (cannot be opened or created).
uint16_t StreamOpen(DynString name, uint8_t flags);
// Closes the stream and frees its slot; 0..2 and free slots: nothing. 0, or
// 131 when the library reports a failed close.
Status StreamClose(uint16_t stream);
// Reads at position (kStreamHere: the current one) either count bytes or,
// with count kStreamLine, one line without its end, into buffer (size bytes).
// The number of bytes placed; 0xFFFF when nothing was read (end of data, a
// failed read, no file). A line longer than the buffer gives the buffer full
// (size) and the rest comes with the next read.
uint16_t StreamRead(uint16_t stream, uint32_t position, uint16_t count, void* buffer,
                    uint16_t size);
// StreamRead into a new string of the area (lines: up to 65,535 bytes). Error
// string 130 when nothing was read, 145 when the area is full.
DynString StreamReadString(uint16_t stream, uint32_t position, uint16_t count);
// Writes length bytes at position (kStreamEnd: at the end). The bytes
// written, or 0xFFFF after a short piece, a failed seek or null data (callers
// writing 65,535 bytes compare with FileWriteAll's rule instead).
uint16_t StreamWrite(uint16_t stream, uint32_t position, const void* data, uint16_t length);
// 0; the string's own code for an error string; 0xFFFF when short.
Status StreamWriteString(uint16_t stream, uint32_t position, DynString text);
// 0, or 130 (DiskIO) when positioning fails.
Status StreamSeek(uint16_t stream, uint32_t position);
// Current position; 0 for stream 0, no file, or when the library cannot tell.
uint32_t StreamTell(uint16_t stream);
// Size in bytes, position unchanged; 0xFFFF for 0..2; 0 for no file.
uint32_t StreamSize(uint16_t stream);
// 1 when the position is at or past the size, else 0.
int StreamAtEnd(uint16_t stream);
// Lets counted reads of a file come from a shared read-only mapping of it:
// the same bytes a read call would give at that moment, without a system
// call each (line reads and writes are unchanged). Nothing happens for the
// standard streams, appending files, or where the system cannot map the file
// (not a local disk, no memory): reads then go to the file as before. Called
// again, it maps the file afresh. Cannot fail.
void StreamMapReads(uint16_t stream);
// Whether counted reads of the stream currently come from a mapping.
bool StreamIsMapped(uint16_t stream);
// Whether the slot holds a file (0..2 always do once set up).
bool StreamIsOpen(uint16_t stream);
// Makes what was written to the stream reach the disk (FsSync). 0, or 131
// (FileIO) when the system reports a failure; 0 for 0..2 and free slots.
Status StreamSync(uint16_t stream);
// Whether name still names the file the stream has open (not one put in its
// place by a rename since the open); false for 0..2 and free slots.
bool StreamSameFile(uint16_t stream, DynString name);
// Number of slots 3..39 in use.
uint16_t StreamOpenCount();

// ---- File operations (each opens, works and closes) ---------------------------

// Size in bytes; 0 when the file cannot be opened (164 then recorded).
uint32_t FileSize(DynString name);
// count bytes (kStreamToEnd: to the end) at offset as a new string. Error
// strings: 145 when the area has less free space, 146 for more than 65,535
// bytes, 0xFFFF when fewer bytes arrived. A missing file read whole gives an
// empty string (164 recorded by the open).
DynString FileReadAll(DynString name, uint32_t offset, uint32_t count);
// The whole file with every CR LF, then every lone LF, replaced by
// separator (lone CRs stay). New string or an error string as above.
DynString FileReadText(DynString name, DynString separator);
// Writes at position (kStreamEnd, or kStreamReplace: remove the file first and
// write at 0; nothing at all is written, and 0xFFFF returned, for a length of
// 0 then). The file is created when missing. Bytes written or 0xFFFF.
uint16_t FileWriteAt(DynString name, uint32_t position, const void* data, uint16_t length);
// 0 when every byte was written, else 131 (FileIO).
Status FileWriteAll(DynString name, uint32_t position, const void* data, uint16_t length);
// 0, or nonzero when the platform refuses.
int FileRemove(DynString name);
int FileRename(DynString old_name, DynString new_name);

// ---- Fault injection ------------------------------------------------------------

enum class StreamFault : uint8_t {
  kNone,
  kReadFail,    // the read moves nothing
  kReadShort,   // the read moves half its bytes (at least one fewer)
  kWriteFail,   // the write moves nothing
  kWriteShort,  // the write moves half its bytes (they reach the file)
  kDiskFull,    // this write and every later one move nothing
};
// Arms a fault: the library transfers of the fault's direction are counted
// from now, and transfer number nth (1 = the next) fails as told. With
// name_part (not null, not empty) only streams whose name contains it,
// ignoring case, count. A new call replaces the old fault; kNone disarms.
void StreamFaultSet(StreamFault fault, uint32_t nth, const char* name_part = nullptr);
// Transfers counted since the last StreamFaultSet (reads, writes).
uint32_t StreamFaultReads();
uint32_t StreamFaultWrites();
// Whether the armed fault has fired.
bool StreamFaultFired();

}  // namespace tl
