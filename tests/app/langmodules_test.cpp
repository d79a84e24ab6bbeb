// Tests of the language modules the program ships (lang/VM_LANG_*.MSJ): each
// is loaded by the real loader and compared, message by message, with the
// built-in English catalogue. A translation may change words, never the
// shape the program relies on: the codes, the number of list items, the
// "%" places in their order, the line breaks and tabs, the field types and
// variables of screen definitions, the commands of menu trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app_fixture.h"
#include "core/list.h"
#include "lang/env.h"

namespace tl {
namespace {

using apptest::S;
using apptest::V;

std::string ReadShipped(const std::string& language) {
  std::ifstream in(std::string(TL_SOURCE_DIR) + "/lang/VM_LANG_" + language + ".MSJ",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The "%" conversions of a text in order ("%s", "%i", ...), as MsgFormat
// reads them.
std::string Conversions(const std::string& t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '%') continue;
    size_t j = i + 1;
    while (j < t.size() && std::string("-+ #0123456789.lh").find(t[j]) != std::string::npos) ++j;
    if (j < t.size() && std::isalpha(static_cast<unsigned char>(t[j]))) {
      out += '%';
      out += t[j];
      i = j;
    }
  }
  return out;
}

size_t CountOf(const std::string& t, char c) { return std::count(t.begin(), t.end(), c); }

// Whether the bytes hold a two-byte UTF-8 sequence (a module saved as UTF-8
// by mistake shows "é" as two such bytes).
bool LooksLikeUtf8(const std::string& bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    unsigned char a = bytes[i], b = bytes[i + 1];
    if (a >= 0xC2 && a <= 0xDF && b >= 0x80 && b <= 0xBF) return true;
  }
  return false;
}

class LangModulesTest : public apptest::AppFixture,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    MsgModuleReset();
  }
  void TearDown() override {
    MsgModuleReset();
    AppFixture::TearDown();
  }
  // The catalogue's codes: every code the built-in blocks hold.
  static std::vector<std::string> BuiltinCodes() {
    std::vector<std::string> codes;
    for (int n = 1; n <= 9999; ++n) {
      char code[5];
      std::snprintf(code, sizeof code, "%04d", n);
      uint16_t mark = StrMark();
      if (MsgBuiltinText(StrFromZ(code)).length) codes.push_back(code);
      StrRelease(mark);
    }
    return codes;
  }
  std::string Field(const std::string& list, char sep, uint16_t n) {
    return Run([&] { return ListField(S(list), sep, n); });
  }
  uint16_t Count(const std::string& list, char sep) {
    uint16_t mark = StrMark();
    uint16_t n = ListCount(S(list), sep);
    StrRelease(mark);
    return n;
  }
};

TEST_P(LangModulesTest, EveryMessageKeepsItsShape) {
  const std::string language = GetParam();
  const std::string bytes = ReadShipped(language);
  ASSERT_FALSE(bytes.empty()) << "lang/VM_LANG_" << language << ".MSJ is missing";
  EXPECT_FALSE(LooksLikeUtf8(bytes)) << "the module must be Windows-1252, not UTF-8";

  // The file: every catalogue code once, nothing else, within the line limit.
  std::set<std::string> in_file;
  size_t lines = 0;
  for (size_t at = 0; at < bytes.size(); ++lines) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string code = bytes.substr(at, 4);
    if (code.find_first_not_of("0123456789") == std::string::npos) {
      EXPECT_TRUE(in_file.insert(code).second) << code << " twice";
    }
    at = end + 1;
  }
  EXPECT_LT(lines, kMsgModuleMaxLines);
  const std::vector<std::string> codes = BuiltinCodes();
  ASSERT_GT(codes.size(), 120u);
  EXPECT_EQ(in_file, std::set<std::string>(codes.begin(), codes.end()));

  Put("VM_LANG_" + language + ".MSJ", bytes);
  Item(kEnvItemLang, language);
  std::vector<std::string> english;
  for (const std::string& c : codes) english.push_back(Run([&] { return MsgBuiltinText(S(c)); }));
  std::vector<std::string> translated;
  for (const std::string& c : codes) translated.push_back(Run([&] { return MsgText(S(c)); }));
  ASSERT_EQ(MsgModuleState(), kMsgModuleLoaded);

  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string& code = codes[i];
    const std::string& en = english[i];
    const std::string& tr = translated[i];
    SCOPED_TRACE(language + " " + code + ": " + tr);
    ASSERT_FALSE(tr.empty());
    if (!(language == "ES" && code == "0009")) {
      EXPECT_NE(tr, en) << "left in English";
    }
    EXPECT_EQ(Conversions(tr), Conversions(en));
    EXPECT_EQ(Count(tr, ','), Count(en, ','));
    EXPECT_EQ(CountOf(tr, '\t'), CountOf(en, '\t'));
    EXPECT_EQ(CountOf(tr, '\n'), CountOf(en, '\n'));
    EXPECT_EQ(CountOf(tr, '\''), CountOf(en, '\''));
    if (en.back() == ' ') {
      EXPECT_EQ(tr.back(), ' ') << "the trailing blank is part of the text";
    }
    if (en.find("':'") != std::string::npos) {
      // A screen definition: only the labels change.
      for (uint16_t f = 1; f <= Count(en, ','); ++f) {
        const std::string ef = Field(en, ',', f), tf = Field(tr, ',', f);
        ASSERT_EQ(Count(tf, ':'), Count(ef, ':'));
        for (uint16_t p = 2; p <= Count(ef, ':'); ++p)
          EXPECT_EQ(Field(tf, ':', p), Field(ef, ':', p));
      }
    }
    if (CountOf(en, '\t')) {
      // A menu tree: each line keeps its command (what follows its label).
      size_t ea = 0, ta = 0;
      for (size_t line = 0; line <= CountOf(en, '\t'); ++line) {
        size_t ee = en.find('\t', ea), te = tr.find('\t', ta);
        std::string el = en.substr(ea, ee - ea), tl = tr.substr(ta, te - ta);
        EXPECT_EQ(tl.substr(tl.find(',') == std::string::npos ? tl.size() : tl.find(',')),
                  el.substr(el.find(',') == std::string::npos ? el.size() : el.find(',')));
        ea = ee + 1;
        ta = te + 1;
      }
    }
  }

  // The texts other modules parse.
  std::string yes_no = translated[0];
  for (size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == "0011") yes_no = translated[i];
  ASSERT_EQ(Count(yes_no, ','), 2);
  for (uint16_t f = 1; f <= 2; ++f) EXPECT_EQ(Field(yes_no, ',', f).size(), 2u) << yes_no;

  std::string numbers, dates;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == "0019") numbers = translated[i];
    if (codes[i] == "0117") dates = translated[i];
  }
  ASSERT_GE(numbers.size(), 3u);
  const std::string params = numbers.substr(2);
  ASSERT_EQ(Count(params, ','), 3);
  EXPECT_NE(Field(params, ',', 1).find(numbers[0]), std::string::npos)
      << "the decimal separator must be accepted when typed";
  EXPECT_EQ(Field(params, ',', 2).size(), 5u);  // quotes and blank, no, yes
  EXPECT_EQ(Count(Field(params, ',', 3), ','), 1) << "one quoted list of three words";
  EXPECT_EQ(Count(Run([&] { return StrUnquote(ListField(S(params), ',', 3)); }), ','), 3);
  ASSERT_EQ(Count(dates, ','), 2);
  EXPECT_EQ(Count(Run([&] { return StrUnquote(ListField(S(dates), ',', 1)); }), ','), 12);
  const std::string picture = Field(dates, ',', 2);
  for (const char* part : {"[D]", "[M]", "[Y]"})
    EXPECT_NE(picture.find(part), std::string::npos) << picture;
}

INSTANTIATE_TEST_SUITE_P(Shipped, LangModulesTest, ::testing::Values("ES", "FR", "DE", "IT"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tl
