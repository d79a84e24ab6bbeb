// The document journal: intent files and their recovery (form, steps and
// invariants in docjournal.h).
#include "data/docjournal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/errors.h"
#include "core/tables.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/keylayout.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {

namespace {

constexpr char kMagic[8] = {'T', 'L', 'D', 'O', 'C', 'J', '0', '1'};
constexpr size_t kHead = 16;
// Largest intent: a document is at most a few thousand records.
constexpr size_t kIntentMax = 64u << 20;
// Records read per transfer by a recovery.
constexpr uint32_t kChunkBytes = 1u << 16;

void (*g_hook)(int) = nullptr;
int g_steps = 0;

uint32_t Fnv(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void Put16(std::string* s, uint32_t v) {
  s->push_back(char(v & 0xFF));
  s->push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Names {
  std::string data, index, intent, intent_tmp, index_tmp;
};

// The file names of file's journal; false when one cannot be formed.
bool NamesOf(uint16_t file, Names* n) {
  uint16_t m = StrMark();
  DynString data = DataFileName(file, kNameData), index = DataFileName(file, kNameIndex);
  bool ok = !StrIsError(data) && !StrIsError(index);
  if (ok) {
    n->data.assign(data.data, data.length);
    n->index.assign(index.data, index.length);
    n->intent = n->data + ".JNL";
    n->intent_tmp = n->intent + ".TMP";
    n->index_tmp = n->index + ".JNL";
    ok = n->intent_tmp.size() < kStreamNameMax && n->index_tmp.size() < kStreamNameMax;
  }
  StrRelease(m);
  return ok;
}

bool WriteAll(std::FILE* f, const void* p, size_t n, uint64_t at) {
  return n == 0 || FsWriteAt(f, p, n, at) == int64_t(n);
}

// Writes bytes as a new file name (replacing it), synced and renamed into
// place from tmp. false when any step fails (tmp removed).
bool PutFile(const std::string& tmp, const std::string& name, const std::string& bytes) {
  std::FILE* f = FsOpen(tmp, "wb");
  if (!f) return false;
  bool ok = WriteAll(f, bytes.data(), bytes.size(), 0);
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = FsReplace(tmp, name) == 0;
  if (!ok) FsRemove(tmp);
  return ok;
}

// Makes a file's written bytes reach the disk (FsSync).
bool SyncFile(const std::string& name) {
  std::FILE* f = FsOpen(name, "rb");
  if (!f) return false;
  bool ok = FsSync(f) == 0;
  std::fclose(f);
  return ok;
}

// A recovery's view of the file: layouts of its keys.
struct Layout {
  std::vector<KeyLayout> keys;
  uint16_t length = 0;
  uint32_t stride = 0;
};

void LayoutOf(uint16_t file, Layout* l) {
  FileEntry fe = DictFile(file);
  l->length = fe.record_length;
  l->keys.assign(fe.key_count ? fe.key_count : 1, KeyLayout{});
  uint32_t longest = 1;
  l->stride = KeyLayoutsOf(file, l->length, l->keys.data(), uint16_t(l->keys.size()), &longest);
}

// The index file of the records: free list (deleted ones, highest first, so
// the lowest is reused first), then each key's array sorted by key value,
// equal values in record order.
std::string IndexBytes(const Layout& l, const std::vector<uint8_t>& deleted,
                       const std::vector<uint8_t>& values) {
  const uint32_t R = uint32_t(deleted.size());
  std::vector<uint32_t> live, free_list;
  for (uint32_t r = R; r-- > 0;)
    if (deleted[r]) free_list.push_back(r);
  for (uint32_t r = 0; r < R; ++r)
    if (!deleted[r]) live.push_back(r);
  std::string out;
  out.reserve(8 + 4 * (free_list.size() + live.size() * l.keys.size()));
  Put32(&out, uint32_t(free_list.size()));
  Put32(&out, uint32_t(live.size()));
  for (uint32_t r : free_list) Put32(&out, r);
  std::vector<uint32_t> order;
  for (const KeyLayout& k : l.keys) {
    order = live;
    const uint8_t* v = values.data();
    const uint32_t stride = l.stride, off = k.at, len = k.length;
    std::stable_sort(order.begin(), order.end(), [=](uint32_t a, uint32_t b) {
      return std::memcmp(v + size_t(a) * stride + off, v + size_t(b) * stride + off, len) < 0;
    });
    for (uint32_t r : order) Put32(&out, r);
  }
  return out;
}

Status Fault(Status code, const std::string& name, const char* what) {
  return DataFileFault(code, name.c_str(), "%s", what);
}

// The recovery proper, the lock held and the file closed.
Status Recover(uint16_t file, const Names& n) {
  // The intent, checked whole; one that is not whole was never put in place
  // (it is renamed only when complete), so nothing was changed under it.
  FsRemove(n.intent_tmp);
  std::string intent;
  {
    std::FILE* f = FsOpen(n.intent, "rb");
    if (!f) return 0;
    int64_t size = FsSizeOf(f);
    if (size > 0 && size_t(size) <= kIntentMax) {
      intent.resize(size_t(size));
      if (FsReadAt(f, intent.data(), intent.size(), 0) != size) intent.clear();
    }
    std::fclose(f);
  }
  const uint8_t* in = reinterpret_cast<const uint8_t*>(intent.data());
  Layout l;
  LayoutOf(file, &l);
  const uint32_t L = l.length;
  bool whole = intent.size() >= kHead + 4 && std::memcmp(in, kMagic, 8) == 0;
  uint32_t P = 0, count = 0;
  if (whole) {
    P = uint32_t(in[10]) | uint32_t(in[11]) << 8;
    count = Get32(in + 12);
    whole = uint64_t(kHead) + P + uint64_t(count) * (uint32_t(in[8]) | uint32_t(in[9]) << 8) + 4 ==
                intent.size() &&
            Fnv(in, intent.size() - 4) == Get32(in + intent.size() - 4);
  }
  if (!whole) {
    if (FsRemove(n.intent) != 0) return Fault(DISKWRITERROR, n.intent, ": cannot be removed");
    return 0;
  }
  if ((uint32_t(in[8]) | uint32_t(in[9]) << 8) != L || L == 0)
    return Fault(DISKWRITERROR, n.intent, ": written for another record length");
  const uint8_t* prefix = in + kHead;
  const uint8_t* old = prefix + P;
  const uint32_t K1 = l.keys[0].length;
  const uint32_t cmp = P < K1 ? P : K1;

  std::FILE* f = FsOpen(n.data, "r+b");
  if (!f) f = FsOpen(n.data, "w+b");
  if (!f) return Fault(DISKWRITERROR, n.data, ": cannot be opened");
  auto fail = [&](Status code, const char* what) {
    std::fclose(f);
    return Fault(code, n.data, what);
  };
  int64_t size = FsSizeOf(f);
  if (size < 0) return fail(FileIO, ": size unknown");
  uint32_t R = uint32_t(uint64_t(size) / L);
  // A record whose write never completed becomes a whole deleted one.
  if (uint64_t(size) % L) {
    std::vector<uint8_t> rest(L - size_t(uint64_t(size) % L), ' ');
    uint8_t mark = kDeletedMark;
    if (!WriteAll(f, rest.data(), rest.size(), uint64_t(size)) ||
        !WriteAll(f, &mark, 1, uint64_t(R) * L))
      return fail(DISKWRITERROR, ": its partial last record cannot be completed");
    ++R;
  }
  DocJournalStep();

  // Every live record of the document is deleted, whatever wrote it.
  std::vector<uint8_t> deleted(R), values(size_t(R) * l.stride), chunk(kChunkBytes / L * L);
  const uint32_t per = uint32_t(chunk.size() / L);
  for (uint32_t r = 0; r < R; r += per) {
    uint32_t take = R - r < per ? R - r : per;
    if (FsReadAt(f, chunk.data(), size_t(take) * L, uint64_t(r) * L) != int64_t(take) * L)
      return fail(FileIO, ": records cannot be read");
    for (uint32_t i = 0; i < take; ++i) {
      const uint8_t* rec = chunk.data() + size_t(i) * L;
      uint8_t* v = values.data() + size_t(r + i) * l.stride;
      for (const KeyLayout& k : l.keys) KeyForm(k, l.length, rec, v + k.at);
      deleted[r + i] = rec[0] == kDeletedMark;
      if (!deleted[r + i] && std::memcmp(v, prefix, cmp) == 0) {
        uint8_t mark = kDeletedMark;
        if (!WriteAll(f, &mark, 1, uint64_t(r + i) * L))
          return fail(DISKWRITERROR, ": a record cannot be deleted");
        deleted[r + i] = 1;
      }
    }
  }
  DocJournalStep();

  // The old records go back, into deleted records first.
  uint32_t next_free = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = old + size_t(i) * L;
    while (next_free < R && !deleted[next_free]) ++next_free;
    uint32_t at = next_free < R ? next_free++ : R;
    if (at == R) {
      deleted.push_back(0);
      values.resize(values.size() + l.stride);
      ++R;
    }
    if (!WriteAll(f, rec, L, uint64_t(at) * L))
      return fail(DISKWRITERROR, ": a record cannot be written back");
    deleted[at] = 0;
    for (const KeyLayout& k : l.keys) KeyForm(k, l.length, rec, values.data() + size_t(at) * l.stride + k.at);
  }
  // The records put back reach the disk before the index and the intent's
  // removal that rely on them.
  if (FsSync(f) != 0) return fail(DISKWRITERROR, ": cannot reach the disk");
  if (std::fclose(f) != 0) return Fault(DISKWRITERROR, n.data, ": cannot be closed");
  DocJournalStep();

  // A new index from the data file, put in place whole.
  if (!PutFile(n.index_tmp, n.index, IndexBytes(l, deleted, values)))
    return Fault(DISKWRITERROR, n.index, ": cannot be written again");
  DocJournalStep();
  if (FsRemove(n.intent) != 0) return Fault(DISKWRITERROR, n.intent, ": cannot be removed");
  FsSyncFolderOf(n.intent);  // settled either way: a lost removal only recovers again
  return 0;
}

}  // namespace

void DocJournalSetStepHook(void (*hook)(int step)) {
  g_hook = hook;
  g_steps = 0;
}

void DocJournalStep() {
  ++g_steps;
  if (g_hook) g_hook(g_steps);
}

int DocJournalSteps() { return g_steps; }

Status DocJournalBegin(uint16_t file, DynString prefix, DocJournal* j) {
  *j = DocJournal{};
  file = FileResolve(file);
  if (Status r = FileCheck(file, kAnyField)) return r;
  if (StrIsError(prefix)) return StrCheck(prefix);
  // An empty prefix would make a recovery delete every record.
  if (prefix.length == 0) return ErrorRecord(1, ModDataFile, BADINPUTDATA, BADINPUTDATA);
  // Temporary-data files live in TEMP and die with the process: there is
  // nothing to recover, and an intent named after the real file would be
  // settled against it.
  if (SysIntTest(kSysUpStat, kUpTempData)) return 0;
  Names n;
  if (!NamesOf(file, &n)) return DataFileFault(DISKWRITERROR, "", "file %u: names too long", unsigned(file));
  const uint8_t mode = DataFileMode(file);
  // Held already when the file is open exclusively or when the caller took
  // the lock around the save (a till numbering its ticket under it).
  if (!(mode & kModeExclusive) && !FileLockHeldHere(file)) {
    // Another terminal's save holds the lock for milliseconds: wait for it
    // (up to 3 s) before refusing with the lock's message.
    if (Status r = FileLockWait(file, &j->lock, kDocJournalLockWaitMs)) return r;
  }
  j->file = file;
  std::memcpy(j->name, n.intent.c_str(), n.intent.size() + 1);
  // An intent left by a save that died while this process had the file
  // open (its lock broken since): that document is put back first.
  if (FsExists(n.intent)) {
    DataFileClose(file);
    Status r = Recover(file, n);
    Status o = mode ? DataFileOpen(file, mode) : Status(0);
    if (r == 0 && o >= kFirstError) r = o;
    if (r) {
      FileLockRelease(&j->lock);
      return r;
    }
  }

  // The document's records as they are, walked on key 1.
  const uint16_t L = DictFile(file).record_length;
  std::string bytes(kHead, '\0');
  std::memcpy(bytes.data(), kMagic, 8);
  uint32_t count = 0;
  DataFileState state;
  Status r = DataFileStateSave(file, &state);
  if (r == 0) {
    bytes.append(prefix.data, prefix.length);
    Status st = DataFileFind(file, 1, prefix, kFindSoft);
    while (st == 0 && (st = DataFileInRange(file, 0, prefix)) == 0) {
      DynString img = RecordImage(file, kImageWork);
      if (StrIsError(img)) {
        st = StrCheck(img);
        break;
      }
      if (bytes.size() + L > kIntentMax) {
        st = ErrorRecord(1, ModDataFile, OUTOFMEMORY, OUTOFMEMORY);
        break;
      }
      bytes.append(img.data, L);
      ++count;
      st = DataFileMove(file, kMoveNext);
    }
    if (st >= kFirstError) r = st;
    DataFileStateRestore(&state);
  }
  if (r) {
    FileLockRelease(&j->lock);
    return r;
  }
  std::string head;
  Put16(&head, L);
  Put16(&head, prefix.length);
  Put32(&head, count);
  std::memcpy(bytes.data() + 8, head.data(), 8);
  Put32(&bytes, Fnv(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!PutFile(n.intent_tmp, n.intent, bytes)) {
    FileLockRelease(&j->lock);
    return Fault(DISKWRITERROR, n.intent, ": cannot be written");
  }
  j->active = true;
  DocJournalStep();
  return 0;
}

Status DocJournalCommit(DocJournal* j) {
  if (!j->active) return 0;
  // The new records and their index reach the disk before the intent goes:
  // a power cut after the removal must not find old sectors under no intent.
  // When they cannot, the journal stays active and a rollback puts the old
  // document back.
  Names n;
  if (!NamesOf(j->file, &n)) return DataFileFault(DISKWRITERROR, "", "file %u: names too long", unsigned(j->file));
  for (const std::string* name : {&n.data, &n.index}) {
    if (!FsExists(*name)) continue;  // no index: a file without keys
    if (!SyncFile(*name)) return Fault(DISKWRITERROR, *name, ": cannot reach the disk");
  }
  j->active = false;
  Status r = FsRemove(j->name) == 0 ? Status(0) : Fault(DISKWRITERROR, j->name, ": cannot be removed");
  // The removal itself is the commit: it reaches the disk before "saved".
  if (r == 0 && FsSyncFolderOf(j->name) != 0) r = Fault(DISKWRITERROR, j->name, ": its removal cannot reach the disk");
  FileLockRelease(&j->lock);
  if (r == 0) DocJournalStep();
  return r;
}

Status DocJournalRollback(DocJournal* j) {
  if (!j->active) return 0;
  j->active = false;
  const uint16_t file = j->file;
  const uint8_t mode = DataFileMode(file);
  DataFileClose(file);
  Status r = 0;
  if (!j->lock.held && !FileLockHeldHere(file)) r = FileLockTake(file, &j->lock);
  Names n;
  if (r == 0) r = NamesOf(file, &n) ? Recover(file, n) : Status(DATAOUTBOUND);
  FileLockRelease(&j->lock);
  if (mode) {
    Status o = DataFileOpen(file, mode);
    if (r == 0 && o >= kFirstError) r = o;
  }
  return r;
}

bool DocJournalLeftovers(uint16_t file) {
  file = FileResolve(file);
  Names n;
  return file >= 1 && file <= FileCount() && NamesOf(file, &n) && FsExists(n.intent);
}

Status DocJournalRecover(uint16_t file) {
  file = FileResolve(file);
  if (Status r = FileCheck(file, kAnyField)) return r;
  Names n;
  if (!NamesOf(file, &n)) return DataFileFault(DISKWRITERROR, "", "file %u: names too long", unsigned(file));
  return Recover(file, n);
}

Status DocJournalRecoverIfNeeded(uint16_t file) {
  if (!DocJournalLeftovers(file) || DataFileMode(file) != 0) return 0;
  FileLock lock;
  if (!FileLockTry(file, &lock)) return 0;
  Status r = DocJournalRecover(file);
  FileLockRelease(&lock);
  return r;
}

}  // namespace tl
