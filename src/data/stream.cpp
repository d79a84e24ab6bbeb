// Streams: the stream table, open with its mode rules, line and count reads
// in pieces of at most 512 bytes, writes, positioning, the whole-file
// operations and the fault-injection aid. See stream.h for the invariants.
//
// Files (slots 3..39) are reached with positional transfers (platform/fs.h):
// the slot keeps its own position, so a read or write at a given position is
// one system call, with no seek before it and no size asked for. A counted
// transfer is still cut into pieces of at most 512 bytes, and each piece is
// one library transfer that the fault injector sees and may fail or shorten;
// the pieces that pass are then exchanged with the system together, so that
// a 32 KB index piece costs one call rather than 64. Line reads ask for the
// size (their end rules depend on it) and read piece by piece. The standard
// streams 0..2 keep the library's own reads and writes.
//
// A file whose owner asks for it (StreamMapReads: the data files) is also
// mapped, shared and read-only: counted reads inside what the mapping is known
// to cover are copies from it, with no system call. The mapping is the
// system's own view of the file, so such a read gives what a read call would;
// what it covers grows with our writes and with reads that find the file
// longer; a copy that faults, or ends in zeros past the end of the file (it
// was cut short under us), drops the mapping and the read goes to the file.
#include "data/stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/errors.h"
#include "core/text.h"
#include "platform/fs.h"

namespace tl {

namespace {

struct Slot {
  std::FILE* file;
  uint32_t position;   // files: where a transfer without a position starts
  bool append;         // opened with "a": every write lands at the end
  FsMap map;           // the file mapped for reading, or nothing
  uint64_t map_valid;  // bytes of the mapping known to lie inside the file
  char name[kStreamNameMax];
};

// Smallest mapping made; a file is mapped with room to grow to twice its size.
constexpr uint64_t kMapMin = 1u << 20;
constexpr uint64_t kMapMax = uint64_t(1) << 32;

Slot g_slots[kStreamSlots];

struct FaultState {
  StreamFault fault = StreamFault::kNone;
  uint32_t nth = 0;
  std::string part;  // lower case; empty: every stream
  uint32_t reads = 0;
  uint32_t writes = 0;
  bool fired = false;
  bool disk_full = false;
};
FaultState g_fault;

// Slots 0..2 are the standard streams; the table is set up by the first open.
void TableSetUp() {
  if (g_slots[0].file) return;
  for (Slot& s : g_slots) {
    s.file = nullptr;
    s.position = 0;
    s.append = false;
    s.map = FsMap{};
    s.map_valid = 0;
    s.name[0] = 0;
  }
  g_slots[0].file = stdin;
  g_slots[1].file = stdout;
  g_slots[2].file = stderr;
}

Slot* SlotOf(uint16_t stream) {
  if (stream >= kStreamSlots || !g_slots[stream].file) return nullptr;
  return &g_slots[stream];
}

bool IsStd(uint16_t stream) { return stream <= 2; }

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Whether the fault counters watch this slot (every stream, or those whose
// name holds the armed text).
bool FaultWatches(const Slot& s) {
  if (g_fault.part.empty()) return true;
  std::string name(s.name);
  for (char& c : name)
    if (IsUpper(c)) c = char(c - 'A' + 'a');
  return name.find(g_fault.part) != std::string::npos;
}

// What the armed fault lets through of one library read of n (at most 512)
// bytes: n, or fewer when it fires on this transfer.
size_t FaultRead(const Slot& s, size_t n) {
  if (!FaultWatches(s)) return n;
  ++g_fault.reads;
  if (g_fault.fired || g_fault.reads != g_fault.nth) return n;
  if (g_fault.fault == StreamFault::kReadFail) {
    g_fault.fired = true;
    return 0;
  }
  if (g_fault.fault == StreamFault::kReadShort) {
    g_fault.fired = true;
    return n / 2;
  }
  return n;
}

// The same for one library write of n (at most 512) bytes.
size_t FaultWrite(const Slot& s, size_t n) {
  if (!FaultWatches(s)) return n;
  ++g_fault.writes;
  if (g_fault.disk_full) return 0;
  if (g_fault.fired || g_fault.writes != g_fault.nth) return n;
  switch (g_fault.fault) {
    case StreamFault::kWriteFail:
      g_fault.fired = true;
      return 0;
    case StreamFault::kWriteShort:
      g_fault.fired = true;
      return n / 2;
    case StreamFault::kDiskFull:
      g_fault.fired = true;
      g_fault.disk_full = true;
      return 0;
    default:
      return n;
  }
}

// One library read of at most 512 bytes at offset (a standard stream reads
// where it is); the fault, when armed, decides. Bytes read.
size_t LibRead(Slot& s, bool is_std, void* buffer, size_t n, uint32_t offset) {
  size_t allowed = FaultRead(s, n);
  if (allowed == 0) return 0;
  if (is_std) return std::fread(buffer, 1, allowed, s.file);
  int64_t r = FsReadAt(s.file, buffer, allowed, offset);
  return r < 0 ? 0 : size_t(r);
}

// The size of a file as the system knows it (the files are unbuffered); 0
// when it cannot tell.
uint32_t SizeOf(const Slot& s) {
  int64_t n = FsSizeOf(s.file);
  if (n < 0) return 0;
  return n > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(n);
}

// Maps the file afresh for a size of `size` bytes; without a mapping when the
// system refuses.
void Remap(Slot& s, uint64_t size) {
  FsMapClose(&s.map);
  s.map_valid = 0;
  uint64_t length = size * 2 < kMapMin ? kMapMin : size * 2;
  length = (length + 0xFFFF) & ~uint64_t(0xFFFF);
  if (length > kMapMax) length = kMapMax;
  if (FsMapOpen(s.file, length, &s.map)) s.map_valid = size < length ? size : length;
}

// The file is known to hold at least `end` bytes: the mapping covers them, or
// is made again, larger, once they run past it.
void Covered(Slot& s, uint64_t end) {
  if (!s.map.base || end <= s.map_valid) return;
  if (end <= s.map.length) {
    s.map_valid = end;
    return;
  }
  int64_t size = FsSizeOf(s.file);
  if (size < 0) {
    FsMapClose(&s.map);
    s.map_valid = 0;
    return;
  }
  Remap(s, uint64_t(size) > end ? uint64_t(size) : end);
}

// Positions a standard stream (the library's seek); files just keep it.
bool Seek(Slot& s, uint16_t stream, uint32_t position) {
  if (stream <= 2) return std::fseek(s.file, long(position), SEEK_SET) == 0;
  s.position = position;
  return true;
}

// The open failure: recorded with the name as context, or handed back.
uint16_t OpenFailed(Status code, uint8_t flags, DynString name) {
  if (flags & kOpenNoReport) return code;
  ErrorRecord(1, ModStreams, code, code);
  ErrorContext(code, name, true);
  return kNoStream;
}

// Writes length bytes to a standard stream in library writes of at most 512
// bytes. Returns the bytes written; *short_piece tells whether a piece came
// back short.
uint32_t WriteStd(Slot& s, const uint8_t* data, uint32_t length, bool* short_piece) {
  uint32_t done = 0;
  *short_piece = false;
  while (done < length) {
    uint32_t piece = length - done < kStreamTransfer ? length - done : kStreamTransfer;
    size_t n = FaultWrite(s, piece);
    if (n) n = std::fwrite(data + done, 1, n, s.file);
    done += uint32_t(n);
    if (n < piece) {
      *short_piece = true;
      break;
    }
  }
  std::fflush(s.file);
  return done;
}

// Writes length bytes to a file at `at`: pieces of at most 512 bytes pass the
// fault injector one by one, and what passes goes to the system in one
// positional write. Returns the bytes written; *short_piece as above.
uint32_t WriteFile(Slot& s, uint32_t at, const uint8_t* data, uint32_t length, bool* short_piece) {
  uint32_t passed = 0;
  *short_piece = false;
  while (passed < length) {
    uint32_t piece = length - passed < kStreamTransfer ? length - passed : kStreamTransfer;
    size_t n = FaultWrite(s, piece);
    passed += uint32_t(n);
    if (n < piece) {
      *short_piece = true;
      break;
    }
  }
  uint32_t done = 0;
  if (passed > 0) {
    int64_t w = FsWriteAt(s.file, data, passed, at);
    done = w < 0 ? 0 : uint32_t(w);
    if (done < passed) *short_piece = true;
    if (done > 0) Covered(s, uint64_t(at) + done);
  }
  // An appending file took the bytes at its end, wherever that was.
  s.position = s.append ? SizeOf(s) : at + done;
  return done;
}

// StreamWrite without the 16-bit result, so that callers can tell a full
// 65,535-byte write from a failure. Returns true when every byte was written.
bool WriteAll(uint16_t stream, uint32_t position, const void* data, uint16_t length,
              uint32_t* written) {
  *written = 0;
  Slot* s = SlotOf(stream);
  if (!s || !data) return false;
  bool short_piece = false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (IsStd(stream)) {
    *written = WriteStd(*s, bytes, length, &short_piece);
  } else {
    uint32_t at = position;
    if (position == kStreamEnd) {
      int64_t size = FsSizeOf(s->file);
      if (size < 0 || size > 0xFFFFFFFFll) return false;
      at = uint32_t(size);
    }
    *written = WriteFile(*s, at, bytes, length, &short_piece);
  }
  return !short_piece;
}

// A counted read from a file at `start`: one positional read of what the
// buffer can take, then its pieces of at most 512 bytes pass the fault
// injector in turn (a piece it fails or shortens fails the read). The bytes
// placed (fewer than the count only at the end of the file, or when the
// buffer is smaller), or 0xFFFF when nothing was there to read.
uint16_t ReadCounted(Slot& s, uint32_t start, uint16_t count, uint8_t* buf, uint16_t size) {
  s.position = start;
  const uint32_t want = count < size ? count : size;
  if (want == 0) return kNothing;
  int64_t got;
  if (s.map.base && uint64_t(start) + want <= s.map_valid) {
    // A file cut short under the mapping faults on its lost pages, but the
    // rest of its last page reads as zeros: a copy ending in a zero byte is
    // checked against the size.
    if (FsMapCopy(s.map, start, buf, want) &&
        (buf[want - 1] != 0 || uint64_t(start) + want <= SizeOf(s))) {
      got = want;
    } else {
      // Cut short: only a read can tell what is left.
      FsMapClose(&s.map);
      s.map_valid = 0;
      got = FsReadAt(s.file, buf, want, start);
    }
  } else {
    got = FsReadAt(s.file, buf, want, start);
    if (got > 0) Covered(s, uint64_t(start) + uint64_t(got));
  }
  if (got <= 0) return kNothing;
  uint32_t taken = 0;
  while (taken < uint64_t(got)) {
    uint32_t piece = uint32_t(got) - taken;
    if (piece > kStreamTransfer) piece = kStreamTransfer;
    size_t n = FaultRead(s, piece);
    if (n < piece) {
      s.position = start + taken + uint32_t(n);
      return kNothing;
    }
    taken += piece;
  }
  s.position = start + taken;
  return uint16_t(taken);
}

uint32_t WriteAtFile(DynString name, uint32_t position, const void* data, uint16_t length,
                     bool* ok) {
  *ok = false;
  if (position == kStreamReplace) {
    FileRemove(name);
    if (length == 0) return 0;
    position = 0;
  }
  uint16_t st = StreamOpen(name, kOpenReadWrite);
  if (st >= kStreamSlots) return 0;
  uint32_t written = 0;
  *ok = WriteAll(st, position, data, length, &written);
  if (StreamClose(st) != 0) *ok = false;
  return written;
}

}  // namespace

void StreamModeString(uint8_t flags, char mode[4]) {
  int i = 0;
  mode[i++] = (flags & kOpenWrite) ? 'w' : (flags & kOpenAppend) ? 'a' : 'r';
  mode[i++] = 'b';
  if (!(flags & kOpenPlain)) mode[i++] = '+';
  mode[i] = 0;
}

uint16_t StreamOpen(DynString name, uint8_t flags) {
  if (StrIsError(name) || name.length == 0 || name.length >= kStreamNameMax)
    return OpenFailed(BADINPUTDATA, flags, name);
  char mode[4];
  StreamModeString(flags, mode);
  TableSetUp();
  uint16_t slot = 3;
  while (slot < kStreamSlots && g_slots[slot].file) ++slot;
  if (slot >= kStreamSlots) return OpenFailed(DATAOUTBOUND, flags, name);
  char path[kStreamNameMax];
  std::memcpy(path, name.data, name.length);
  path[name.length] = 0;
  if (std::strcmp(path, "CON") == 0) return (flags & 0x1F) == kOpenWrite ? 1 : 0;
  // A NUL inside the name would silently name another file.
  if (std::memchr(path, 0, name.length)) return OpenFailed(BADINPUTDATA, flags, name);
  std::string_view p(path, name.length);
  std::FILE* f = FsOpen(p, mode);
  if (!f && !(flags & kOpenPlain)) {
    // Create the missing file. "ab" creates it as "w+" would, but can never
    // empty a file that exists and only failed to open for another reason.
    if (std::FILE* c = FsOpen(p, "ab")) {
      std::fclose(c);
      f = FsOpen(p, mode);
    }
  }
  if (!f) return OpenFailed(FileNotFound, flags, name);
  std::setvbuf(f, nullptr, _IONBF, 0);
  g_slots[slot].file = f;
  g_slots[slot].position = 0;
  g_slots[slot].append = mode[0] == 'a';
  std::memcpy(g_slots[slot].name, path, name.length + 1);
  return slot;
}

Status StreamClose(uint16_t stream) {
  Slot* s = SlotOf(stream);
  if (!s || IsStd(stream)) return 0;
  FsMapClose(&s->map);
  s->map_valid = 0;
  int r = std::fclose(s->file);
  s->file = nullptr;
  s->position = 0;
  s->append = false;
  s->name[0] = 0;
  return r == 0 ? 0 : FileIO;
}

uint16_t StreamRead(uint16_t stream, uint32_t position, uint16_t count, void* buffer,
                    uint16_t size) {
  Slot* s = SlotOf(stream);
  if (!s || !buffer) return kNothing;
  const bool line = count == kStreamLine;
  const bool is_stdin = stream == 0;
  const bool is_std = IsStd(stream);
  uint8_t* buf = static_cast<uint8_t*>(buffer);
  uint32_t start;
  if (is_std)
    start = StreamTell(stream);
  else
    start = position == kStreamHere ? s->position : position;
  if (!line && !is_std) return ReadCounted(*s, start, count, buf, size);

  // Lines, and every read of a standard stream: piece by piece, each piece
  // one library read, up to the size the stream had when the read began.
  const uint32_t file_size = StreamSize(stream);
  uint32_t reached = start;  // files: the offset after the last byte read
  uint32_t taken = 0;
  bool complete = false;
  bool ended = false;
  uint16_t line_length = 0, terminator = 0;
  while (!ended && start + taken < file_size) {
    uint32_t chunk = line ? size : uint32_t(count) - taken;
    if (is_stdin) chunk = 1;
    if (chunk > kStreamTransfer) chunk = kStreamTransfer;
    if (chunk > file_size - start - taken) chunk = file_size - start - taken;
    // Never beyond the buffer: a buffer bigger than one piece fills up to its
    // size rather than refusing the last partial piece.
    if (chunk > uint32_t(size) - taken) chunk = uint32_t(size) - taken;
    if (chunk == 0) break;
    size_t n = LibRead(*s, is_std, buf + taken, chunk, start + taken);
    reached = start + taken + uint32_t(n);
    if (n < chunk) break;  // a failed or short read stores nothing of the piece
    taken += chunk;
    const bool at_end = start + taken >= file_size;
    if (!line) {
      if (taken == count || at_end) complete = ended = true;
      continue;
    }
    if (at_end) complete = true;
    const uint8_t* cr = static_cast<const uint8_t*>(std::memchr(buf, '\r', taken));
    const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(buf, '\n', taken));
    if (cr && (!lf || cr < lf)) {
      line_length = uint16_t(cr - buf);
      terminator = 1;
      if (lf == cr + 1) {
        terminator = 2;
      } else if (cr == buf + taken - 1 && !at_end) {
        // The CR is the last byte read ahead: its LF may follow.
        uint8_t next = 0;
        if (is_stdin) {
          int c = std::fgetc(s->file);
          if (c == '\n')
            terminator = 2;
          else if (c != EOF)
            std::ungetc(c, s->file);
        } else if (LibRead(*s, is_std, &next, 1, start + taken) == 1 && next == '\n') {
          terminator = 2;
        }
      }
      complete = ended = true;
    } else if (lf) {
      line_length = uint16_t(lf - buf);
      terminator = 1;
      complete = ended = true;
    } else if (taken == 1 && buf[0] == 0x1A) {
      // The old end-of-file mark: skip it and go on.
      ++start;
      taken = 0;
      complete = false;
    } else if (at_end) {
      line_length = uint16_t(taken);
      ended = true;
    }
  }
  if (!is_std) s->position = reached;
  if (line && terminator) {
    if (!is_std) s->position = start + line_length + terminator;
    return line_length;
  }
  if (complete) return uint16_t(taken);
  if (taken == size && size != 0) return size;
  return kNothing;
}

DynString StreamReadString(uint16_t stream, uint32_t position, uint16_t count) {
  uint16_t mark = StrMark();
  DynString room = StrFreeView();
  uint16_t size = room.length;
  if (count != kStreamLine && count < size) size = count;
  if (size == 0 || StrSlotsLeft(1) != 0) return StrError(OUTOFMEMORY);
  uint16_t n = StreamRead(stream, position, count, room.data, size);
  if (n == kNothing) {
    StrRelease(mark);
    return StrError(DiskIO);
  }
  // The bytes already lie at the top of the area: claim them.
  return StrAlloc(n);
}

uint16_t StreamWrite(uint16_t stream, uint32_t position, const void* data, uint16_t length) {
  uint32_t written = 0;
  if (!WriteAll(stream, position, data, length, &written)) return kNothing;
  return uint16_t(written);
}

Status StreamWriteString(uint16_t stream, uint32_t position, DynString text) {
  if (Status c = StrCheck(text)) return c;
  uint32_t written = 0;
  return WriteAll(stream, position, text.data, text.length, &written) ? 0 : kNothing;
}

Status StreamSeek(uint16_t stream, uint32_t position) {
  Slot* s = SlotOf(stream);
  if (!s || !Seek(*s, stream, position)) return DiskIO;
  return 0;
}

uint32_t StreamTell(uint16_t stream) {
  Slot* s = SlotOf(stream);
  if (!s || stream == 0) return 0;
  if (!IsStd(stream)) return s->position;
  long t = std::ftell(s->file);
  return t < 0 ? 0 : uint32_t(t);
}

uint32_t StreamSize(uint16_t stream) {
  Slot* s = SlotOf(stream);
  if (!s) return 0;
  if (IsStd(stream)) return 0xFFFF;
  // Asked of the system each time: another process may have written since.
  return SizeOf(*s);
}

int StreamAtEnd(uint16_t stream) { return StreamTell(stream) >= StreamSize(stream) ? 1 : 0; }

void StreamMapReads(uint16_t stream) {
  Slot* s = SlotOf(stream);
  if (!s || IsStd(stream) || s->append) return;
  int64_t size = FsSizeOf(s->file);
  if (size < 0 || uint64_t(size) >= kMapMax) return;
  Remap(*s, uint64_t(size));
}

bool StreamIsMapped(uint16_t stream) {
  Slot* s = SlotOf(stream);
  return s && s->map.base != nullptr;
}

bool StreamIsOpen(uint16_t stream) { return SlotOf(stream) != nullptr; }

Status StreamSync(uint16_t stream) {
  Slot* s = SlotOf(stream);
  if (!s || IsStd(stream)) return 0;
  return FsSync(s->file) == 0 ? 0 : Status(FileIO);
}

bool StreamSameFile(uint16_t stream, DynString name) {
  Slot* s = SlotOf(stream);
  if (!s || IsStd(stream) || StrIsError(name)) return false;
  return FsSameFile(s->file, StrView(name));
}

uint16_t StreamOpenCount() {
  uint16_t n = 0;
  for (uint16_t i = 3; i < kStreamSlots; ++i)
    if (g_slots[i].file) ++n;
  return n;
}

// ---- File operations ------------------------------------------------------------

uint32_t FileSize(DynString name) {
  uint16_t st = StreamOpen(name, kOpenPlain);
  if (st >= kStreamSlots) return 0;
  uint32_t n = StreamSize(st);
  StreamClose(st);
  return n;
}

DynString FileReadAll(DynString name, uint32_t offset, uint32_t count) {
  if (Status c = StrCheck(name); c && c != kNothing) return name;
  if (count == kStreamToEnd) {
    uint32_t size = FileSize(name);
    count = size > offset ? size - offset : 0;
  }
  if (count > kStrMax) return StrError(STRINGTOOLONG);
  if (StrFreeSpace() < count) return StrError(OUTOFMEMORY);
  if (count == 0) return StrMake("", 0);
  uint16_t mark = StrMark();
  DynString out = StrAlloc(uint16_t(count));
  if (StrIsError(out)) return out;
  uint16_t st = StreamOpen(name, kOpenPlain);
  uint16_t n = kNothing;
  if (st < kStreamSlots) {
    n = StreamRead(st, offset, uint16_t(count), out.data, uint16_t(count));
    StreamClose(st);
  }
  if (n != count) {
    StrRelease(mark);
    return StrError(kNothing);
  }
  return out;
}

DynString FileReadText(DynString name, DynString separator) {
  uint16_t mark = StrMark();
  DynString text = FileReadAll(name, 0, kStreamToEnd);
  if (StrIsError(text) || text.length == 0) return text;
  text = StrReplace(text, StrMake("\r\n", 2), separator, true);
  text = StrReplace(text, StrMake("\n", 1), separator, true);
  if (StrIsError(text)) {
    StrRelease(mark);
    return text;
  }
  return StrKeep(mark, text);
}

uint16_t FileWriteAt(DynString name, uint32_t position, const void* data, uint16_t length) {
  bool ok = false;
  uint32_t written = WriteAtFile(name, position, data, length, &ok);
  return ok ? uint16_t(written) : kNothing;
}

Status FileWriteAll(DynString name, uint32_t position, const void* data, uint16_t length) {
  bool ok = false;
  uint32_t written = WriteAtFile(name, position, data, length, &ok);
  return ok && written == length ? 0 : FileIO;
}

int FileRemove(DynString name) {
  if (StrIsError(name) || name.length == 0) return -1;
  return FsRemove(StrView(name));
}

int FileRename(DynString old_name, DynString new_name) {
  if (StrIsError(old_name) || StrIsError(new_name) || !old_name.length || !new_name.length)
    return -1;
  return FsRename(StrView(old_name), StrView(new_name));
}

// ---- Fault injection ------------------------------------------------------------

void StreamFaultSet(StreamFault fault, uint32_t nth, const char* name_part) {
  g_fault = FaultState{};
  g_fault.fault = fault;
  g_fault.nth = nth;
  if (name_part) {
    g_fault.part = name_part;
    for (char& c : g_fault.part)
      if (IsUpper(c)) c = char(c - 'A' + 'a');
  }
}

uint32_t StreamFaultReads() { return g_fault.reads; }
uint32_t StreamFaultWrites() { return g_fault.writes; }
bool StreamFaultFired() { return g_fault.fired; }

}  // namespace tl
