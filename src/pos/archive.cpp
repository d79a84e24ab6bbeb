// The archive of the closings: dated folders of synced copies, made before a
// close deletes anything. See archive.h.
#include "pos/archive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/errors.h"
#include "core/status.h"
#include "data/dict.h"
#include "format/clock.h"
#include "platform/fs.h"

namespace tl {
namespace {

// The point of sale's dictionary, copied with the files so that the console
// reads the archive with -C on its folder.
constexpr const char* kDictionary = "TLDICC.DAT";

std::string FolderOf(std::string_view path) {
  const size_t cut = path.find_last_of('\\');
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

std::string BaseOf(std::string_view path) {
  const size_t cut = path.find_last_of('\\');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

Status CopyFailed(const std::string& what) {
  ErrorContext(DISKWRITERROR, StrMake(what.data(), uint16_t(std::min<size_t>(what.size(), 1000))),
               false);
  return ErrorRecord(1, ModDataFile, DISKWRITERROR, DISKWRITERROR);
}

// Makes a folder whose entry is on disk once this returns: made under a
// temporary name and put in place with FsReplace, which syncs it and then
// the folder that holds it. 0, or -1 with errno (EEXIST: already there).
int MakeDurableFolder(const std::string& folder) {
  if (FsExists(folder)) {
    errno = EEXIST;
    return -1;
  }
  const std::string fresh = folder + ".new";
  FsRemove(fresh);  // an empty one left by a killed close
  if (FsMakeFolder(fresh) != 0) return -1;
  if (FsReplace(fresh, folder) != 0) {
    const int e = errno;
    FsRemove(fresh);
    errno = e;
    return -1;
  }
  return 0;
}

// Makes the close's folder under data_folder: "archive\YYYY-MM-DD-n" with the
// first n not taken (invariant 2), and copies the dictionary into it.
Status MakeFolder(PosArchive* a, const std::string& data_folder) {
  const std::string root = Join(data_folder, kPosArchiveFolder);
  if (!FsIsFolder(root) && MakeDurableFolder(root) != 0) return CopyFailed("archive: " + root);
  const ClockTime t = ClockNow();
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.year % 10000, t.month % 100, t.day % 100);
  for (uint16_t n = 1; n <= kPosArchiveMaxPerDay; ++n) {
    const std::string folder = Join(root, std::string(day) + "-" + std::to_string(n));
    if (MakeDurableFolder(folder) == 0) {
      if (folder.size() >= sizeof a->folder) return CopyFailed("archive: " + folder);
      std::memcpy(a->folder, folder.c_str(), folder.size() + 1);
      const std::string dict = Join(data_folder, kDictionary);
      if (FsExists(dict) && FsCopyFile(dict, Join(folder, kDictionary)) != 0)
        return CopyFailed("archive: " + dict);
      return 0;
    }
    if (errno != EEXIST) return CopyFailed("archive: " + folder);
  }
  return ErrorRecord(1, ModDataFile, STROUTBOUND, STROUTBOUND);
}

Status CopyInto(PosArchive* a, std::string_view path) {
  if (!FsExists(path)) return 0;  // nothing to keep (a file never written)
  if (!a->folder[0]) {
    if (Status r = MakeFolder(a, FolderOf(path))) return r;
  }
  const std::string target = Join(a->folder, BaseOf(path));
  if (FsCopyFile(path, target) != 0) return CopyFailed("archive: " + std::string(path));
  return 0;
}

}  // namespace

Status PosArchiveFile(PosArchive* a, DynString path) {
  if (StrIsError(path)) return StrCheck(path);
  return CopyInto(a, StrView(path));
}

Status PosArchiveDataFile(PosArchive* a, uint16_t file) {
  for (uint16_t kind : {kNameData, kNameIndex}) {
    uint16_t m = StrMark();
    DynString name = DataFileName(file, kind);
    Status r = PosArchiveFile(a, name);
    StrRelease(m);
    if (r) return r;
  }
  return 0;
}

}  // namespace tl
