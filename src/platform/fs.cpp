// File-name mapping, case-insensitive lookup and the file, folder and
// environment calls of the runtime (see fs.h for the rules it keeps).
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace tl {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool Lstat(const std::string& p, struct stat* st) { return ::lstat(p.c_str(), st) == 0; }
bool Stat(const std::string& p, struct stat* st) { return ::stat(p.c_str(), st) == 0; }

// The entry of folder `dir` (host form, "" = current) equal to name ignoring
// case; the smallest in byte order when several are. False when none.
bool FindNoCase(const std::string& dir, std::string_view name, std::string* found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    if (EqualNoCase(n, name) && (!ok || n < *found)) {
      *found = std::string(n);
      ok = true;
    }
  }
  ::closedir(d);
  return ok;
}

// Walks the host path component by component, replacing a component that does
// not exist by an entry of its folder that matches it ignoring case. Stops at
// the first component that matches nothing and keeps the rest as written.
std::string ResolveHost(const std::string& host) {
  struct stat st;
  if (host.empty() || Lstat(host, &st)) return host;
  std::string out;
  size_t pos = 0;
  if (host[0] == '/') {
    out = "/";
    pos = 1;
  }
  while (pos <= host.size()) {
    size_t slash = host.find('/', pos);
    if (slash == std::string::npos) slash = host.size();
    std::string_view comp(host.data() + pos, slash - pos);
    const bool last = slash >= host.size();
    if (!comp.empty()) {
      std::string candidate = out;
      if (!candidate.empty() && candidate.back() != '/') candidate += '/';
      const std::string dir = candidate;
      candidate.append(comp);
      std::string match;
      if (!Lstat(candidate, &st) && comp != "." && comp != ".." && FindNoCase(dir, comp, &match)) {
        candidate = dir + match;
      } else if (!Lstat(candidate, &st)) {
        // Nothing to match here: the rest stays as the caller wrote it.
        if (!out.empty() && out.back() != '/') out += '/';
        out.append(host, pos, std::string::npos);
        return out;
      }
      out = std::move(candidate);
    }
    if (last) break;
    pos = slash + 1;
  }
  if (host.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

// fopen's mode with "e" (close-on-exec) added; false for an unusable mode.
bool CloexecMode(const char* mode, char* out, size_t cap) {
  if (!mode || !*mode) return false;
  size_t n = std::strlen(mode);
  if (n + 2 > cap) return false;
  std::memcpy(out, mode, n);
  if (!std::strchr(mode, 'e')) out[n++] = 'e';
  out[n] = 0;
  return true;
}

// "*" any run, "?" one character, others equal ignoring ASCII case. An
// iterative matcher with one backtrack point: linear in practice, never
// exponential on patterns of many stars, no recursion.
bool WildcardCore(std::string_view pat, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || (pat[p] != '*' && Lower(pat[p]) == Lower(name[n])))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

std::string FsToHost(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
  }
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string FsFromHost(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string FsResolve(std::string_view path) { return ResolveHost(FsToHost(path)); }

FILE* FsOpen(std::string_view path, const char* mode) {
  char m[16];
  if (!CloexecMode(mode, m, sizeof m)) {
    errno = EINVAL;
    return nullptr;
  }
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return std::fopen(FsResolve(path).c_str(), m);
}

int64_t FsReadAt(FILE* f, void* buffer, size_t n, uint64_t offset) {
  if (!f) {
    errno = EBADF;
    return -1;
  }
  const int fd = ::fileno(f);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<char*>(buffer) + done, n - done, off_t(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;  // the end of the file
    done += size_t(r);
  }
  return int64_t(done);
}

int64_t FsWriteAt(FILE* f, const void* data, size_t n, uint64_t offset) {
  if (!f) {
    errno = EBADF;
    return -1;
  }
  const int fd = ::fileno(f);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(data) + done, n - done, off_t(offset + done));
    // A device that cannot be positioned (a printer port, a terminal line)
    // takes its bytes in order: the offset means nothing there.
    if (r < 0 && errno == ESPIPE)
      r = ::write(fd, static_cast<const char*>(data) + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return -1;
      break;
    }
    if (r == 0) break;
    done += size_t(r);
  }
  return int64_t(done);
}

int64_t FsSizeOf(FILE* f) {
  struct stat st;
  if (!f) {
    errno = EBADF;
    return -1;
  }
  if (::fstat(::fileno(f), &st) != 0) return -1;
  return int64_t(st.st_size);
}

namespace {

// Whether f lies on a filesystem whose shared mappings are coherent with
// every process's reads and writes (local disks and memory).
bool LocalFilesystem(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// The copy a SIGBUS may interrupt: the bytes it reads and where to go back.
thread_local sigjmp_buf* t_copy_jump = nullptr;
thread_local const unsigned char* t_copy_from = nullptr;
thread_local const unsigned char* t_copy_to = nullptr;
struct sigaction g_bus_before;
bool g_bus_installed = false;

void OnBus(int sig, siginfo_t* info, void* context) {
  const unsigned char* at = static_cast<const unsigned char*>(info->si_addr);
  if (t_copy_jump && at >= t_copy_from && at < t_copy_to) siglongjmp(*t_copy_jump, 1);
  // Not a guarded copy: give the signal back to what handled it before. The
  // fault is synchronous, so returning repeats it under that handler.
  (void)sig;
  (void)context;
  ::sigaction(SIGBUS, &g_bus_before, nullptr);
  g_bus_installed = false;
}

// Installs OnBus once. SA_NODEFER leaves SIGBUS unblocked after the jump back,
// so the copy needs no signal mask saved (which would cost a system call).
bool InstallBusHandler() {
  if (g_bus_installed) return true;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnBus;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  if (::sigaction(SIGBUS, &sa, &g_bus_before) != 0) return false;
  g_bus_installed = true;
  return true;
}

}  // namespace

bool FsMapOpen(FILE* f, uint64_t length, FsMap* map) {
  *map = FsMap{};
  if (!f || length == 0 || length > uint64_t(SIZE_MAX)) return false;
  const int fd = ::fileno(f);
  if (!LocalFilesystem(fd) || !InstallBusHandler()) return false;
  void* base = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return false;
  map->base = static_cast<const unsigned char*>(base);
  map->length = length;
  return true;
}

void FsMapClose(FsMap* map) {
  if (map->base) ::munmap(const_cast<unsigned char*>(map->base), size_t(map->length));
  *map = FsMap{};
}

bool FsMapCopy(const FsMap& map, uint64_t offset, void* out, size_t n) {
  if (!map.base || offset > map.length || n > map.length - offset) return false;
  if (n == 0) return true;
  // Ours was handed back after a fault outside any copy (the process is
  // going down then): take it again rather than copy unguarded.
  if (!g_bus_installed && !InstallBusHandler()) return false;
  sigjmp_buf jump;
  t_copy_from = map.base + offset;
  t_copy_to = t_copy_from + n;
  if (sigsetjmp(jump, 0) != 0) {
    t_copy_jump = nullptr;
    return false;
  }
  t_copy_jump = &jump;
  std::memcpy(out, map.base + offset, n);
  t_copy_jump = nullptr;
  return true;
}

bool FsExists(std::string_view path) {
  struct stat st;
  return !path.empty() && Stat(FsResolve(path), &st);
}

bool FsIsFolder(std::string_view path) {
  struct stat st;
  return !path.empty() && Stat(FsResolve(path), &st) && S_ISDIR(st.st_mode);
}

int FsRemove(std::string_view path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return ::unlink(FsResolve(path).c_str());
}

int FsRename(std::string_view old_path, std::string_view new_path) {
  if (old_path.empty() || new_path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return std::rename(FsResolve(old_path).c_str(), FsResolve(new_path).c_str());
}

// fsync of the folder holding a host path; 0 when syncing is off.
static int SyncFolderOfHost(const std::string& host) {
  if (!FsSyncing()) return 0;
  const size_t slash = host.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : host.substr(0, slash);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return -1;
  int r = ::fsync(dfd);
  int e = errno;
  ::close(dfd);
  if (r != 0 && e != EINVAL) {
    errno = e;
    return -1;
  }
  return 0;
}

int FsReplace(std::string_view new_file, std::string_view target) {
  if (new_file.empty() || target.empty()) {
    errno = ENOENT;
    return -1;
  }
  const std::string from = FsResolve(new_file), to = FsResolve(target);
  int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // EINVAL: a file system without syncing (nothing more can be done there).
  int synced = FsSyncing() ? ::fsync(fd) : 0;
  int sync_errno = errno;
  ::close(fd);
  if (synced != 0 && sync_errno != EINVAL) {
    errno = sync_errno;
    return -1;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) return -1;
  // The rename has happened: a folder that cannot be synced does not undo it.
  SyncFolderOfHost(to);
  return 0;
}

int FsSyncFolderOf(std::string_view runtime_path) {
  if (runtime_path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return SyncFolderOfHost(FsResolve(runtime_path));
}

int FsCopyFile(std::string_view source, std::string_view target) {
  if (source.empty() || target.empty()) {
    errno = ENOENT;
    return -1;
  }
  const std::string from = FsResolve(source);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISREG(st.st_mode) ? errno : EISDIR;
    ::close(in);
    errno = e;
    return -1;
  }
  // The fresh file lies beside the target, so the rename stays in one folder.
  std::string partial = std::string(target) + ".tlcopy";
  const std::string partial_host = FsResolve(partial);
  int out =
      ::open(partial_host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return -1;
  }
  int failure = 0;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failure = w < 0 ? errno : ENOSPC;
        break;
      }
      done += w;
    }
    if (failure) break;
  }
  ::close(in);
  if (::close(out) != 0 && !failure) failure = errno;
  if (!failure && FsReplace(partial, target) != 0) failure = errno;
  if (failure) {
    ::unlink(partial_host.c_str());
    errno = failure;
    return -1;
  }
  return 0;
}

int32_t FsWriteDate(std::string_view path) {
  struct stat st;
  std::tm tm{};
  if (path.empty() || !Stat(FsResolve(path), &st) || !localtime_r(&st.st_mtim.tv_sec, &tm))
    return -1;
  return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

bool FsSyncing() {
  static const bool syncing = [] {
    const char* v = std::getenv("TL_NO_SYNC");
    return !(v && *v);
  }();
  return syncing;
}

int FsSync(FILE* f) {
  if (!f) {
    errno = EBADF;
    return -1;
  }
  if (!FsSyncing()) return 0;
  if (::fdatasync(fileno(f)) == 0 || errno == EINVAL) return 0;
  return -1;
}

int FsLink(std::string_view existing, std::string_view new_name) {
  if (existing.empty() || new_name.empty()) {
    errno = ENOENT;
    return -1;
  }
  return ::link(FsResolve(existing).c_str(), FsResolve(new_name).c_str());
}

bool FsSameFile(FILE* f, std::string_view path) {
  struct stat a, b;
  if (!f || path.empty() || ::fstat(fileno(f), &a) != 0 || !Stat(FsResolve(path), &b)) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool FsSameFileFd(int fd, std::string_view path) {
  struct stat a, b;
  if (fd < 0 || path.empty() || ::fstat(fd, &a) != 0 || !Stat(FsResolve(path), &b)) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int FsLockOpen(std::string_view path, bool create) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd = ::open(FsResolve(path).c_str(), flags, 0666);
  if (fd < 0 && errno == EACCES) fd = ::open(FsResolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

int FsLockTake(int fd, bool exclusive, int wait_ms) {
  const int how = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  // Polled rather than blocking, so that the wait is bounded; the pause
  // grows from 50 us to 1 ms, which keeps short holds (one change) cheap.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  useconds_t pause = 50;
  for (;;) {
    if (::flock(fd, how) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) return -1;
    ::usleep(pause);
    if (pause < 1000) pause *= 2;
  }
}

void FsLockDrop(int fd) {
  if (fd >= 0) ::flock(fd, LOCK_UN);
}

void FsLockClose(int fd) {
  if (fd >= 0) ::close(fd);
}

void FsSleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec t{ms / 1000, long(ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

int64_t FsFileSize(std::string_view path) {
  struct stat st;
  if (path.empty() || !Stat(FsResolve(path), &st) || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

int FsMakeFolder(std::string_view path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return ::mkdir(FsResolve(path).c_str(), 0777);
}

bool FsWildcardMatch(std::string_view pat, std::string_view name) {
  if (WildcardCore(pat, name)) return true;
  // "*.*" (any pattern ending in ".*") also takes names without a dot.
  return pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos &&
         WildcardCore(pat.substr(0, pat.size() - 2), name);
}

bool FsListFiles(std::string_view folder, std::string_view pattern,
                 std::vector<std::string>* names) {
  std::string dir = folder.empty() ? std::string(".") : FsResolve(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  if (dir.back() != '/') dir += '/';
  std::vector<std::string> found;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == ".." || !FsWildcardMatch(pattern, n)) continue;
    struct stat st;
    if (Stat(dir + e->d_name, &st) && S_ISREG(st.st_mode)) found.emplace_back(n);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  names->insert(names->end(), found.begin(), found.end());
  return true;
}

std::string FsCurrentFolder() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) {
      buf.resize(std::strlen(buf.c_str()));
      return FsFromHost(buf);
    }
    if (errno != ERANGE || buf.size() >= (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

int FsChangeFolder(std::string_view path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return ::chdir(FsResolve(path).c_str());
}

std::string FsProgramPath() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (size_t(n) < buf.size()) {
      buf.resize(size_t(n));
      return FsFromHost(buf);
    }
    if (buf.size() >= (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

bool FsGetEnv(std::string_view name, std::string* value) {
  value->clear();
  if (name.empty() || name.find('=') != std::string_view::npos) return false;
  std::string key(name);
  if (const char* v = std::getenv(key.c_str())) {
    *value = v;
    return true;
  }
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq && EqualNoCase(std::string_view(*e, size_t(eq - *e)), name)) {
      *value = eq + 1;
      return true;
    }
  }
  return false;
}

bool FsGetEnvFolder(std::string_view name, std::string* value) {
  bool ok = FsGetEnv(name, value);
  if ((!ok || value->empty()) && EqualNoCase(name, "TEMP")) {
    *value = "/tmp";
    ok = true;
  }
  if (ok) *value = FsFromHost(*value);
  return ok;
}

std::string FsTempName(std::string_view ext) {
  static std::atomic<unsigned> counter{0};
  std::string folder;
  FsGetEnvFolder("TEMP", &folder);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  const unsigned long long seed =
      (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char base[64];
    std::snprintf(base, sizeof base, "tl%lx%llx%x", (unsigned long)::getpid(),
                  (seed + (unsigned long long)attempt * 7919u) & 0xFFFFFFull, counter.fetch_add(1));
    std::string name = folder + base;
    if (!ext.empty()) {
      name += '.';
      name.append(ext);
    }
    int fd = ::open(FsToHost(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

}  // namespace tl
