// Streams: the stream table, open with its mode rules, line and count reads
// in pieces of at most 512 bytes, writes, positioning, the whole-file
// operations and the fault-injection aid. See stream.h for the invariants.
#include "data/stream.h"

#include <sys/stat.h>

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
  char name[kStreamNameMax];
};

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

// One library read of at most 512 bytes; the fault, when armed, decides.
size_t LibRead(Slot& s, void* buffer, size_t n) {
  if (FaultWatches(s)) {
    ++g_fault.reads;
    if (!g_fault.fired && g_fault.reads == g_fault.nth) {
      if (g_fault.fault == StreamFault::kReadFail) {
        g_fault.fired = true;
        return 0;
      }
      if (g_fault.fault == StreamFault::kReadShort) {
        g_fault.fired = true;
        return std::fread(buffer, 1, n / 2, s.file);
      }
    }
  }
  return std::fread(buffer, 1, n, s.file);
}

// One library write of at most 512 bytes; the fault, when armed, decides.
size_t LibWrite(Slot& s, const void* data, size_t n) {
  if (FaultWatches(s)) {
    ++g_fault.writes;
    if (g_fault.disk_full) return 0;
    if (!g_fault.fired && g_fault.writes == g_fault.nth) {
      switch (g_fault.fault) {
        case StreamFault::kWriteFail:
          g_fault.fired = true;
          return 0;
        case StreamFault::kWriteShort:
          g_fault.fired = true;
          return std::fwrite(data, 1, n / 2, s.file);
        case StreamFault::kDiskFull:
          g_fault.fired = true;
          g_fault.disk_full = true;
          return 0;
        default:
          break;
      }
    }
  }
  return std::fwrite(data, 1, n, s.file);
}

bool Seek(Slot& s, uint32_t position) { return std::fseek(s.file, long(position), SEEK_SET) == 0; }

// The open failure: recorded with the name as context, or handed back.
uint16_t OpenFailed(Status code, uint8_t flags, DynString name) {
  if (flags & kOpenNoReport) return code;
  ErrorRecord(1, ModStreams, code, code);
  ErrorContext(code, name, true);
  return kNoStream;
}

// Writes length bytes at the current position in pieces of at most 512.
// Returns the bytes written; *short_piece tells whether a piece came back short.
uint32_t WritePieces(Slot& s, const uint8_t* data, uint32_t length, bool* short_piece) {
  uint32_t done = 0;
  *short_piece = false;
  while (done < length) {
    uint32_t piece = length - done < kStreamTransfer ? length - done : kStreamTransfer;
    size_t n = LibWrite(s, data + done, piece);
    done += uint32_t(n);
    if (n < piece) {
      *short_piece = true;
      break;
    }
  }
  return done;
}

// StreamWrite without the 16-bit result, so that callers can tell a full
// 65,535-byte write from a failure. Returns true when every byte was written.
bool WriteAll(uint16_t stream, uint32_t position, const void* data, uint16_t length,
              uint32_t* written) {
  *written = 0;
  Slot* s = SlotOf(stream);
  if (!s || !data) return false;
  if (!IsStd(stream)) {
    int r = position == kStreamEnd ? std::fseek(s->file, 0, SEEK_END)
                                   : std::fseek(s->file, long(position), SEEK_SET);
    if (r != 0) return false;
  }
  bool short_piece = false;
  *written = WritePieces(*s, static_cast<const uint8_t*>(data), length, &short_piece);
  if (IsStd(stream)) std::fflush(s->file);
  return !short_piece;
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
  std::memcpy(g_slots[slot].name, path, name.length + 1);
  return slot;
}

Status StreamClose(uint16_t stream) {
  Slot* s = SlotOf(stream);
  if (!s || IsStd(stream)) return 0;
  int r = std::fclose(s->file);
  s->file = nullptr;
  s->name[0] = 0;
  return r == 0 ? 0 : FileIO;
}

uint16_t StreamRead(uint16_t stream, uint32_t position, uint16_t count, void* buffer,
                    uint16_t size) {
  Slot* s = SlotOf(stream);
  if (!s || !buffer) return kNothing;
  const bool line = count == kStreamLine;
  const bool is_stdin = stream == 0;
  uint8_t* buf = static_cast<uint8_t*>(buffer);
  const uint32_t file_size = StreamSize(stream);
  uint32_t start;
  if (IsStd(stream)) {
    start = StreamTell(stream);
  } else if (position == kStreamHere) {
    long t = std::ftell(s->file);
    if (t < 0) return kNothing;
    start = uint32_t(t);
  } else {
    start = position;
  }
  // Always position explicitly: the library needs it between writes and reads.
  if (!IsStd(stream) && !Seek(*s, start)) return kNothing;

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
    size_t n = LibRead(*s, buf + taken, chunk);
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
        } else if (LibRead(*s, &next, 1) == 1 && next == '\n') {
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
  if (line && terminator) {
    if (!IsStd(stream)) Seek(*s, start + line_length + terminator);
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
  if (!s || !Seek(*s, position)) return DiskIO;
  return 0;
}

uint32_t StreamTell(uint16_t stream) {
  Slot* s = SlotOf(stream);
  if (!s || stream == 0) return 0;
  long t = std::ftell(s->file);
  return t < 0 ? 0 : uint32_t(t);
}

uint32_t StreamSize(uint16_t stream) {
  Slot* s = SlotOf(stream);
  if (!s) return 0;
  if (IsStd(stream)) return 0xFFFF;
  // The files are unbuffered, so the size the system knows is the size; one
  // query instead of seeking to the end and back.
  struct stat st;
  if (::fstat(::fileno(s->file), &st) != 0 || st.st_size < 0) return 0;
  return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(st.st_size);
}

int StreamAtEnd(uint16_t stream) { return StreamTell(stream) >= StreamSize(stream) ? 1 : 0; }

bool StreamIsOpen(uint16_t stream) { return SlotOf(stream) != nullptr; }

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
