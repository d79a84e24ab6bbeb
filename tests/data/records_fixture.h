// The data fixture with a small dictionary for the record engine's tests:
//   file 1 "t"      CODE A2 @0, NAME A6 @2 (record 8); key 1 = CODE, key 2 = NAME
//   file 2 "lines"  DOC A4 @0, N_LINE N2 @4, INFO A4 @6 (record 10); the
//                   default key DOC + N_LINE
// Records are written straight into image 1, so tests state exact bytes.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/datafile.h"
#include "data/dict.h"
#include "dict_fixture.h"

namespace tl {
namespace datatest {

constexpr uint16_t kT = 1;
constexpr uint16_t kLines = 2;
constexpr uint8_t kRW = kModeCurrent;  // read-write, current

inline const char* kRecordsDict =
    "01*    *01t\r\n"
    "01       002 ACODE\r\n"
    "01       006 ANAME\r\n"
    "31<0001002>\r\n"
    "31<0003006>\r\n"
    "02*    *02lines\r\n"
    "02       004 ADOC\r\n"
    "02       002 NN_LINE\r\n"
    "02       004 AINFO\r\n";

// Little-endian 32-bit numbers as bytes.
inline std::string Le(std::initializer_list<uint32_t> v) {
  std::string out;
  for (uint32_t x : v)
    for (int i = 0; i < 4; ++i) out += char((x >> (8 * i)) & 0xFF);
  return out;
}

class RecordsFixture : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    ASSERT_EQ(Load(kRecordsDict), 0);
  }
  void TearDown() override {
    DataFileCloseAll();
    for (auto& [name, value] : saved_env_) {
      if (value.first)
        ::setenv(name.c_str(), value.second.c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    DataFixture::TearDown();
  }

  void SetEnv(const std::string& name, const char* value) {
    if (!saved_env_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_env_[name] = {old != nullptr, old ? old : ""};
    }
    if (value)
      ::setenv(name.c_str(), value, 1);
    else
      ::unsetenv(name.c_str());
  }
  void Mkdir(const std::string& rel) { ASSERT_EQ(::mkdir((host_ + "/" + rel).c_str(), 0700), 0); }

  uint16_t Length(uint16_t file) { return DictFile(file).record_length; }
  // Image 1 becomes rec, blank-padded to the record length.
  void SetImage(uint16_t file, const std::string& rec) {
    DynString img = RecordImage(file, kImageWork);
    ASSERT_FALSE(StrIsError(img));
    std::string r = rec;
    r.resize(img.length, ' ');
    std::memcpy(img.data, r.data(), img.length);
  }
  std::string Image(uint16_t file, uint8_t image = kImageWork) {
    return V(RecordImage(file, image));
  }
  Status Add(uint16_t file, const std::string& rec) {
    SetImage(file, rec);
    return DataFileAdd(file);
  }
  Status Find(uint16_t file, const std::string& value, uint8_t flags = 0,
              uint16_t key = kCurrentKey) {
    return DataFileFind(file, key, S(value), flags);
  }
  // The records of the open file in the order of its current key, walking
  // from the first (leaves the file on its last record).
  std::vector<std::string> Walk(uint16_t file) {
    std::vector<std::string> out;
    for (Status s = DataFileMove(file, kMoveFirst); s == 0; s = DataFileMove(file, kMoveNext))
      out.push_back(Image(file));
    return out;
  }
  // The record numbers of the current key's array, walking as above.
  std::vector<uint32_t> Entries(uint16_t file) {
    std::vector<uint32_t> out;
    for (Status s = DataFileMove(file, kMoveFirst); s == 0; s = DataFileMove(file, kMoveNext))
      out.push_back(DataFileCurrentRecord(file));
    return out;
  }
  // "ok <live>" or the problems found, one per line.
  std::string Check(uint16_t file) {
    std::string problems;
    CheckResult res;
    Status r = DataFileCheck(
        file,
        [](void* ctx, const char* p) { *static_cast<std::string*>(ctx) += std::string(p) + "\n"; },
        &problems, &res);
    if (r) return "<error " + std::to_string(r) + ">";
    if (res.problems == 0) return "ok " + std::to_string(res.live);
    return problems;
  }

  std::map<std::string, std::pair<bool, std::string>> saved_env_;
};

}  // namespace datatest
}  // namespace tl
