// tlx dict [FOLDER]: the data dictionary as loaded: every file with its
// fields (number, offset, width, type, name), its keys (segments as
// offset+length) and its relation text. Without FOLDER it shows what the
// start-up loaded, or, when that found nothing, the dictionary of the current
// folder; with FOLDER, the dictionary of that folder.
#include <cstdio>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/paths.h"
#include "core/strarea.h"
#include "data/dict.h"
#include "platform/fs.h"
#include "tlx.h"

namespace {

// The copy into a std::string keeps the text usable after StrRelease, and as a temporary it lasts
// until the printf that takes its c_str() has returned.
std::string Text(tl::DynString s) { return std::string(tl::StrView(s)); }

// Fields and keys count from 1, as the files do in Dict, while the segments of a key count from 0.
void PrintFile(uint16_t f) {
  const tl::FileEntry e = tl::DictFile(f);
  uint16_t m = tl::StrMark();
  std::printf("file %u %s (dict %02u) data %s record %u\n", unsigned(f),
              Text(tl::FileName(f)).c_str(), unsigned(e.dict_number),
              Text(tl::PathsShown(tl::DataFileName(f, tl::kNameData))).c_str(),
              unsigned(e.record_length));
  // Releases the texts of the heading only; strings made further down wait for the release at the
  // end of Dict.
  tl::StrRelease(m);
  std::printf("  %5s %6s %5s %4s %s\n", "field", "offset", "width", "type", "name");
  for (uint16_t i = 1; i <= e.field_count; ++i) {
    tl::FieldEntry fe;
    tl::FieldInfo(f, i, &fe);
    std::printf("  %5u %6u %5u %4c %s\n", unsigned(i), unsigned(fe.offset), unsigned(fe.width),
                fe.type, Text(tl::FieldName(f, i)).c_str());
  }
  for (uint16_t k = 1; k <= e.key_count; ++k) {
    tl::KeySegments segs;
    uint16_t n = tl::KeySegmentsOf(f, k, &segs);
    std::printf("  key %u:", unsigned(k));
    // A segment at offset 4 with length 6 prints as 4+6.
    for (uint16_t i = 0; i < n; ++i)
      std::printf(" %u+%u", unsigned(segs.segment[i].offset), unsigned(segs.segment[i].length));
    std::printf(" (length %u)\n", unsigned(tl::KeyLength(f, k)));
  }
  std::string rel = Text(tl::FileRelationText(f));
  if (!rel.empty()) std::printf("  relations: %s\n", rel.c_str());
}

int Dict(const tlx::Globals& g, const std::vector<std::string>& args) {
  if (args.size() > 1) {
    std::fprintf(stderr, "usage: tlx dict [FOLDER]\n");
    return 2;
  }
  // A failed start is followed by StopRuntime too, and its status becomes the exit status.
  if (int s = tlx::StartRuntime(g)) {
    tlx::StopRuntime();
    return s;
  }
  int result = 0;
  uint16_t m = tl::StrMark();
  // A FOLDER argument forces a load even when the start-up found a dictionary; without one, a load
  // happens only when there are no files. The argument comes in the host's form and goes through
  // FsFromHost, which the current folder does not need.
  if (!args.empty() || tl::FileCount() == 0) {
    std::string folder = args.empty() ? tl::FsCurrentFolder() : tl::FsFromHost(args[0]);
    tl::DynString f = tl::StrMake(folder.data(), uint16_t(folder.size()));
    tl::ErrorClear();
    tl::Status s = tl::DictionaryLoad(f, tl::AppPrefix(), f);
    // A failed load sets exit status 1 and skips the listing, but still passes through the release
    // and the stop below.
    if (s != 0) {
      tl::DynString t = tl::ErrorText(s);
      std::fprintf(stderr, "tlx dict: %s\n", Text(t).c_str());
      result = 1;
    }
  }
  if (result == 0) {
    std::printf("dictionary %s: %u files, %u fields, %u keys\n", Text(tl::AppPrefix()).c_str(),
                unsigned(tl::FileCount()), unsigned(tl::FieldCountAll()),
                unsigned(tl::KeyCountAll()));
    for (uint16_t f = 1; f <= tl::FileCount(); ++f) PrintFile(f);
  }
  tl::StrRelease(m);
  tlx::StopRuntime();
  return result;
}

}  // namespace

TLX_COMMAND("dict", "dict [FOLDER]   the data dictionary: files, fields and keys", Dict);
