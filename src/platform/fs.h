// The file-name mapping between the runtime and Linux, and every file, folder,
// environment and temporary-name call the runtime makes.
//
// Inside the runtime, paths keep the backslash convention ("..\APPS",
// "C:\DATA\TLDICC.DAT"). This module is the one place where they meet the
// operating system:
//
//  1. Outbound (runtime -> host): every "\" becomes "/". A leading drive
//     ("C:", any letter followed by ":") is dropped, so "C:\APPS" is "/APPS"
//     and the drive-relative "C:f.txt" is the relative "f.txt". Linux has a
//     single root, and drive letters only appear in files written on Windows.
//  2. Inbound (host -> runtime): the program path, the current folder and
//     folder-valued environment variables turn every "/" into "\". A Linux
//     path therefore never carries a drive.
//  3. An existing file or folder that is not found under its exact name is
//     looked up again, component by component, ignoring ASCII case (the first
//     match in byte order wins when several differ only in case), so that
//     files named by Windows users keep working. A name that matches nothing
//     is used as written (new files keep the caller's spelling).
//  4. TEMP defaults to /tmp when it is unset or empty.
//
// Names are passed as bytes: no character-set conversion is made.
//
// RULE: nothing else in the program may hand a runtime path to the C library
// (fopen, remove, rename, stat, opendir, mkdir...): go through these functions
// so that the mapping and the case fallback hold everywhere.
//
// This module knows nothing of the runtime: plain std::string in and out, no
// status codes. Failures are reported as documented per function.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Runtime path -> host path ("\" to "/", drive dropped). Never fails.
std::string FsToHost(std::string_view runtime_path);
// Host path -> runtime path ("/" to "\"). Never fails.
std::string FsFromHost(std::string_view host_path);
// The host path an existing file or folder is reached by (exact name first,
// then component by component ignoring case); the plain mapping when nothing
// matches. Never fails.
std::string FsResolve(std::string_view runtime_path);

// Opens a file with a C mode string: "rb", "rb+", "wb+", "ab+", "w+" and the
// like (read, read/write, truncate-or-create, append, create). The file is
// close-on-exec. Null (errno set) when it cannot be opened or the mode is
// empty.
FILE* FsOpen(std::string_view runtime_path, const char* mode);
// Whether a file or folder exists (case fallback applies).
bool FsExists(std::string_view runtime_path);
// Whether a folder exists (case fallback applies).
bool FsIsFolder(std::string_view runtime_path);
// Removes a file: 0, or -1 with errno set.
int FsRemove(std::string_view runtime_path);
// Renames (replacing an existing target, as POSIX does): 0, or -1 with errno.
int FsRename(std::string_view old_path, std::string_view new_path);
// Puts a finished file in place of another so that a crash or power cut
// leaves one of the two whole: the new file's contents reach the disk before
// the rename, and the folder's entry right after it. 0, or -1 with errno when
// the file cannot be synced or renamed (the target is then untouched).
int FsReplace(std::string_view new_file, std::string_view target);
// Copies a regular file over target (created or replaced) so that target is
// always whole: the bytes go to a fresh file beside target, which reaches the
// disk and is then renamed over target (FsReplace: the folder synced too).
// The copy's last-write time is the time of the copy. 0, or -1 with errno:
// ENOENT (source missing), EACCES/EPERM (not allowed), EISDIR (source is no
// regular file), or what the system reported; target is then untouched and
// no temporary file is left.
int FsCopyFile(std::string_view source, std::string_view target);
// The last-write date of a file as YYYYMMDD in local time; -1 when it is
// missing.
int32_t FsWriteDate(std::string_view runtime_path);

// Makes what was written to f reach the disk (its data; fdatasync): 0, or -1
// with errno. A file system that cannot sync counts as synced.
int FsSync(FILE* f);
// Makes the folder holding runtime_path keep its entries on the disk (a
// removal, a rename or a new file there survives a power cut): 0, or -1 with
// errno. Nothing is done when FsSyncing is off.
int FsSyncFolderOf(std::string_view runtime_path);
// Whether FsReplace, FsSync and FsSyncFolderOf flush to the disk: yes, unless the
// environment variable TL_NO_SYNC is set to a non-empty value when the first
// of them runs. Without the flushes a killed process still loses nothing
// (what it wrote is the system's); only a power cut can. For test suites and
// benches on disks where each flush costs milliseconds; never in a shop.
bool FsSyncing();
// Makes the existing file `existing` reachable as `new_name` too, refusing
// (EEXIST) when new_name exists: one atomic step, so a file prepared in full
// under a private name appears under the shared one whole or not at all. 0,
// or -1 with errno.
int FsLink(std::string_view existing, std::string_view new_name);
// Whether path names the very file f has open (same device and inode): false
// when path is missing or names another file (one renamed over it).
bool FsSameFile(FILE* f, std::string_view path);
// The same for a descriptor of FsLockOpen.
bool FsSameFileFd(int fd, std::string_view path);

// ---- Advisory locks between processes -----------------------------------------
// A whole-file advisory lock (flock) belongs to one open of a file: closing
// another open of the same file in the process leaves it, and the system
// drops it when the process ends, however it ends. Locks are advisory: they
// bind only the code that asks for them.

// Opens path for locking (created when missing and create is set): a
// descriptor (close-on-exec), or -1 with errno.
int FsLockOpen(std::string_view path, bool create);
// Takes the lock of fd, exclusive or shared, waiting at most wait_ms
// milliseconds (0: one try). 0 when taken; -1 with errno (EWOULDBLOCK when
// another open holds it still).
int FsLockTake(int fd, bool exclusive, int wait_ms);
// Drops the lock of fd (the descriptor stays open).
void FsLockDrop(int fd);
// Closes a descriptor of FsLockOpen (its lock goes with it); -1 is ignored.
void FsLockClose(int fd);

// Waits ms milliseconds (a short pause between tries of a busy lock).
void FsSleepMs(int ms);

// Size in bytes of a regular file, or -1 when it is missing or not a file.
int64_t FsFileSize(std::string_view runtime_path);
// Creates one folder (its parent must exist): 0, or -1 with errno set
// (EEXIST when it is already there).
int FsMakeFolder(std::string_view runtime_path);

// ---- Positional transfers on a file opened with FsOpen ----------------------
// They neither use nor move the FILE's own position or buffer, so a caller that
// uses them keeps the file unbuffered and does all its transfers through them.

// Reads up to n bytes at offset: the count read (fewer only at the end of the
// file), or -1 (errno set) when the system refuses; an interrupted call is
// retried.
int64_t FsReadAt(FILE* f, void* buffer, size_t n, uint64_t offset);
// Writes n bytes at offset (a file opened for appending takes them at its end
// whatever the offset, and so does a device that cannot be positioned, such
// as a printer port): the count written, fewer when the system stops part
// way (a full disk), or -1 (errno set) when it writes nothing.
int64_t FsWriteAt(FILE* f, const void* data, size_t n, uint64_t offset);
// The size in bytes of an open file; -1 (errno set) when the system cannot
// tell.
int64_t FsSizeOf(FILE* f);

// ---- Read-only mappings of open files ----------------------------------------
// A shared mapping shows a file's bytes as the system holds them, as a read at
// that moment would, without a system call per read (past the end of a file
// cut short under it, lost pages fault and the rest of the last page reads as
// zeros: FsMapCopy reports the first, callers check the second). Mappings are made
// only on local disk filesystems (ext2/3/4, xfs, btrfs, f2fs, tmpfs), where
// they stay coherent with every process's writes; on any other (network
// shares among them) FsMapOpen refuses and callers keep reading.

struct FsMap {
  const unsigned char* base = nullptr;  // null: nothing mapped
  uint64_t length = 0;                  // bytes mapped; may run past the end of the file
};

// Maps the first `length` bytes (at least 1) of f read-only and shared.
// False, with nothing mapped, when the filesystem is not a local disk one or
// the system refuses.
bool FsMapOpen(FILE* f, uint64_t length, FsMap* map);
// Unmaps (nothing when nothing is mapped) and clears *map.
void FsMapClose(FsMap* map);
// Copies n bytes at offset (offset + n <= map.length) into out. False when the
// system cannot supply them (the file was cut short under the mapping, or a
// disk error): the signal that reports it (SIGBUS) is caught during this copy,
// and passed on to the handler that was there before outside it. (A SIGBUS
// handler installed later by someone else takes such faults first.)
bool FsMapCopy(const FsMap& map, uint64_t offset, void* out, size_t n);

// Appends to *names the bare names of the regular files in folder (empty: the
// current folder) matching pattern, ignoring case, sorted by bytes. In the
// pattern "*" matches any run of characters, "?" exactly one, and a trailing
// ".*" also matches names without a dot (as "*.*" means every file). Returns
// false when the folder cannot be read (names untouched).
bool FsListFiles(std::string_view folder, std::string_view pattern,
                 std::vector<std::string>* names);
// Whether name matches the wildcard pattern as FsListFiles does.
bool FsWildcardMatch(std::string_view pattern, std::string_view name);

// The current folder in runtime form; empty on failure.
std::string FsCurrentFolder();
// Changes the current folder: 0, or -1 with errno (tests and tools).
int FsChangeFolder(std::string_view runtime_path);
// The running program's own path in runtime form ("\usr\bin\tillora");
// empty when it cannot be found.
std::string FsProgramPath();

// The value of an environment variable: the exact name first, then ignoring
// ASCII case. False (value cleared) when unset or the name is empty.
bool FsGetEnv(std::string_view name, std::string* value);
// The same for a variable that holds a folder: the value in runtime form.
// TEMP falls back to "/tmp" (as "\tmp") when unset or empty.
bool FsGetEnvFolder(std::string_view name, std::string* value);

// A fresh file name "<folder>\tl<unique>.<ext>" (no "." when ext is empty) in
// the TEMP folder, in runtime form. The file is created empty (mode 0600,
// exclusively) so that no other caller or process is handed the same name.
// Empty when no file could be created.
std::string FsTempName(std::string_view ext);

}  // namespace tl
