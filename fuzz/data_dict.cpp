// Fuzz target: the dictionary loader on arbitrary file contents. The input is
// cut at the lines "==" into TLDICC.DAT, TLREL.DAT and XXDICC.DAT (so that
// includes of prefix XX are followed), loaded, and the model is walked: every
// field must lie inside its record, the key tables must agree with the
// files, and the lookups, names, images, field assignments and key values
// must stay within their bounds and leave no strings or streams behind.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/strarea.h"
#include "core/tables.h"
#include "data/dict.h"
#include "data/stream.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace {

// The folder is made once per process, on the first input, and each later input reuses it. mkdtemp
// replaces the X's in place, so the template has to be a writable array and not a pointer to a
// literal.
const std::string& ScratchFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/tl_fuzz_dict_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    return std::string(tmpl);
  }();
  return folder;
}

// Mode "wb" truncates, so nothing of the previous input survives in the reused folder. An empty
// part still creates its file, with length zero.
void Write(const std::string& folder, const char* name, const std::string& bytes) {
  std::FILE* f = tl::FsOpen(folder + "\\" + name, "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Aborting makes libFuzzer report the input as a crash.
void Check(bool cond) {
  if (!cond) std::abort();
}

// Runs after the load whatever its outcome, so the checks must also hold for a model with few or
// no files. Strings are released to the mark inside the loops, which keeps a large model from
// filling the area.
void Walk() {
  const uint16_t mark = tl::StrMark();
  uint32_t fields = 0, keys = 0;
  Check(tl::FileCount() <= tl::kMaxFiles);
  for (uint16_t f = 1; f <= tl::FileCount(); ++f) {
    const tl::FileEntry e = tl::DictFile(f);
    Check(e.number == f && e.record_length <= tl::kMaxRecordLength);
    fields += e.field_count;
    keys += e.key_count;
    // Fields must lie end to end from offset 0: widths 4 and 6 need offsets 0 and 4 and a record
    // length of 10.
    uint32_t offset = 0;
    for (uint16_t i = 1; i <= e.field_count; ++i) {
      tl::FieldEntry fe;
      Check(tl::FieldInfo(f, i, &fe));
      Check(fe.offset == offset && fe.number == i && fe.file == f);
      offset += fe.width;
    }
    Check(offset == e.record_length);
    for (uint16_t k = 1; k <= e.key_count; ++k) {
      tl::KeySegments segs;
      Check(tl::KeySegmentsOf(f, k, &segs) <= tl::kMaxKeySegments);
      uint16_t list[tl::kMaxKeySegments], n = 0;
      tl::Status s = tl::KeyFields(f, k, list, &n);
      Check(s == 0 || s == tl::INTERNALERROR);
      tl::DynString v = tl::KeyValue(f, k, tl::StrMake("", 0));
      Check(tl::StrIsError(v) || v.length == tl::KeyLength(f, k));
      tl::StrRelease(mark);
    }
    for (uint16_t kind = 1; kind <= 6; ++kind) {
      tl::DataFileName(f, kind);
      tl::StrRelease(mark);
    }
    Check(tl::RecordImageInit(f) == 0);
    for (uint16_t i = 1; i <= e.field_count; ++i) {
      // The status is ignored because a field may refuse this text; reading it back must give the
      // full field width either way.
      tl::FieldSet(f, i, tl::StrFromZ("12.5"));
      tl::DynString got = tl::FieldGet(f, i, tl::kImageWork);
      tl::FieldEntry fe;
      tl::FieldInfo(f, i, &fe);
      Check(!tl::StrIsError(got) && got.length == fe.width);
      tl::StrRelease(mark);
    }
    for (uint16_t k = 1; k <= e.key_count; ++k) {
      tl::KeyAssign(f, k, tl::StrFromZ("0123456789ABCDEF"));
      tl::StrRelease(mark);
    }
    // Both images together take twice the record, so a record of 100 bytes gives 200.
    Check(tl::RecordImage(f, tl::kImageBoth).length == 2 * e.record_length);
    tl::DataFileCtrlOf(f);
  }
  Check(fields == tl::FieldCountAll() && keys == tl::KeyCountAll());
  for (const char* ref : {"{}", "1{1}", "NAME{2}", "N_LINE{}", "x{XX}", "{30}"}) {
    tl::FieldReference(tl::StrFromZ(ref));
    tl::StrRelease(mark);
  }
  tl::FileNameList(tl::kNameData);
  tl::StrRelease(mark);
  Check(tl::StrMark() == mark);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = tl::FsFromHost(ScratchFolder());
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  for (int i = 0; i < 3; ++i) {
    // For "a\n==\nb" the cut is at 1 and the rest starts at 1 + 4, giving "a" and "b". The third
    // part takes whatever remains, further separators included.
    size_t cut = i < 2 ? input.find("\n==\n") : std::string::npos;
    parts[i] = input.substr(0, cut);
    input = cut == std::string::npos ? std::string() : input.substr(cut + 4);
  }
  Write(folder, "TLDICC.DAT", parts[0]);
  Write(folder, "TLREL.DAT", parts[1]);
  Write(folder, "XXDICC.DAT", parts[2]);

  // The runtime is built anew for each input, so no dictionary state carries over; the sizes are
  // set before MemInit.
  tl::MemSetSizes(256, 64);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) std::abort();
  tl::SysIntSet(tl::kSysCurFil, 1);
  tl::DynString f = tl::StrMake(folder.data(), uint16_t(folder.size()));
  // The result is dropped since broken files may be refused.
  tl::DictionaryLoad(f, tl::StrFromZ("TL"), f);
  Check(tl::StreamOpenCount() == 0);
  Walk();
  Check(tl::EnvCheck() == 0);
  Check(tl::MemCheckGuards() == 0);
  // Teardown runs in reverse order of the setup: dictionary, variables, then memory.
  tl::DictionaryRelease();
  tl::VarsDone();
  tl::MemFinish(true);
  return 0;
}
