// Random sequences of environment store operations checked against a plain
// model: after every operation the store's invariants hold (EnvCheck), the
// result code is the one the model predicts (159 exactly when the items or the
// bytes would be exceeded), and the whole block equals the model's layout byte
// for byte, so a failed change provably changed nothing.
//
// Input: a sequence of 5-byte operations: op, section, index low, index high
// (or a second item's section), length. Texts are made of the op byte repeated;
// op bit 7 multiplies the length by 256 to reach the byte limit quickly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/strarea.h"
#include "lang/env.h"

namespace {

using Model = std::array<std::vector<std::string>, tl::kEnvSections>;

bool Start() {
  tl::MemSetSizes(256, 0xFFFF);
  return tl::MemInit() == 0;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

uint32_t Items(const Model& m) {
  uint32_t n = 0;
  for (const auto& s : m) n += uint32_t(s.size());
  return n;
}

uint32_t Bytes(const Model& m) {
  uint32_t n = 0;
  for (const auto& s : m)
    for (const auto& t : s) n += uint32_t(t.size());
  return n;
}

// Whether EnvSet (s, i, text of len bytes) fits, by the store's rules.
bool Fits(const Model& m, uint16_t s, uint16_t i, uint32_t len) {
  if (s >= tl::kEnvSections) return false;
  uint32_t first = 0;
  for (uint16_t t = 0; t < s; ++t) first += uint32_t(m[t].size());
  if (first + i >= tl::kEnvItems) return false;
  uint32_t added = i >= m[s].size() ? i + 1 - uint32_t(m[s].size()) : 0;
  if (Items(m) + added >= tl::kEnvItems) return false;
  uint32_t old = i < m[s].size() ? uint32_t(m[s][i].size()) : 0;
  return Bytes(m) - old + len < tl::kEnvTextCapacity;
}

void Apply(Model& m, uint16_t s, uint16_t i, const std::string& text) {
  if (m[s].size() <= i) m[s].resize(i + 1);
  m[s][i] = text;
}

void Compare(const Model& m) {
  Check(tl::EnvCheck() == 0);
  std::vector<uint8_t> b(tl::kEnvBytes, 0);
  uint32_t item = 0, text = tl::kEnvTextOffset;
  for (uint16_t s = 0; s < tl::kEnvSections; ++s) {
    uint16_t n = uint16_t(m[s].size());
    std::memcpy(&b[tl::kEnvCountsOffset + s * 2], &n, 2);
    for (const std::string& t : m[s]) {
      uint16_t len = uint16_t(t.size());
      std::memcpy(&b[tl::kEnvLengthsOffset + item * 2], &len, 2);
      std::memcpy(&b[text], t.data(), t.size());
      ++item;
      text += len;
    }
  }
  Check(std::memcmp(b.data(), tl::EnvBlock(), tl::kEnvBytes) == 0);
}

uint16_t TopIndex(const Model& m, uint16_t s) {
  return s >= tl::kEnvFirstQueue ? 0 : uint16_t(m[s].size() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  Check(started);
  Check(tl::EnvInit() == 0);
  Model m;
  uint16_t mark = tl::StrMark();
  for (size_t at = 0; at + 5 <= size; at += 5) {
    const uint8_t* op = data + at;
    uint16_t s = uint16_t(op[1] % 41);  // 39 and 40 are not sections
    uint16_t i = uint16_t((op[2] | (op[3] << 8)) % 2100);
    uint32_t len = (op[0] & 0x80) ? uint32_t(op[4]) * 256 : op[4];
    std::string text(len, char('a' + op[0] % 26));
    tl::DynString t = tl::StrMake(text.data(), uint16_t(len));
    switch (op[0] % 7) {
      case 0: {  // set
        bool ok = Fits(m, s, i, len);
        Check((tl::EnvSet(s, i, t) == 0) == ok);
        if (ok) Apply(m, s, i, text);
        break;
      }
      case 1: {  // push
        uint16_t n = s < tl::kEnvSections ? uint16_t(m[s].size()) : 0;
        bool ok = Fits(m, s, n, len);
        Check((tl::EnvPush(s, t) == 0) == ok);
        if (ok) Apply(m, s, n, text);
        break;
      }
      case 2: {  // pop
        bool ok = s < tl::kEnvSections && !m[s].empty();
        Check((tl::EnvPop(s) == 0) == ok);
        if (ok) m[s].erase(m[s].begin() + TopIndex(m, s));
        break;
      }
      case 3: {  // pop value
        bool ok = s < tl::kEnvSections && !m[s].empty();
        tl::DynString v = tl::EnvPopValue(s);
        Check(!tl::StrIsError(v));
        if (ok) {
          uint16_t k = TopIndex(m, s);
          Check(std::string(tl::StrView(v)) == m[s][k]);
          m[s].erase(m[s].begin() + k);
        } else {
          Check(v.length == 0);
        }
        tl::StrRelease(mark);
        break;
      }
      case 4: {  // pop to
        uint16_t keep = uint16_t(op[4] % 8);
        Check((tl::EnvPopTo(s, keep) == 0) == (s < tl::kEnvSections));
        if (s < tl::kEnvSections && m[s].size() > keep) {
          size_t n = m[s].size() - keep;
          if (s >= tl::kEnvFirstQueue)
            m[s].erase(m[s].begin(), m[s].begin() + long(n));
          else
            m[s].resize(keep);
        }
        break;
      }
      case 5: {  // set from a view of another item of the store
        uint16_t from = uint16_t(op[3] % tl::kEnvSections);
        if (m[from].empty() || s >= tl::kEnvSections) break;
        uint16_t k = uint16_t(op[4] % m[from].size());
        std::string copy = m[from][k];
        uint16_t idx = uint16_t(op[2] % (m[s].size() + 2));
        bool ok = Fits(m, s, idx, uint32_t(copy.size()));
        Check((tl::EnvSet(s, idx, tl::EnvGet(from, k)) == 0) == ok);
        if (ok) Apply(m, s, idx, copy);
        break;
      }
      default: {  // counts
        uint32_t n = 0;
        for (uint16_t q = 30; q < tl::kEnvSections; ++q) n += uint32_t(m[q].size());
        Check(tl::EnvCount(tl::kEnvAllStacks) == n);
        Check(tl::EnvTotalItems() == Items(m) && tl::EnvUsedBytes() == Bytes(m));
        break;
      }
    }
    Compare(m);
  }
  tl::EnvDone();
  return 0;
}
