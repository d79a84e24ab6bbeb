// Shared fixture of the formatting tests: a started runtime (string area,
// store, system variables), the locale item 0.0 filled as start-up fills it
// (number parameters, NUL, date parameters, NUL, one blank), a fixed clock
// (15 January 2024, 13:05:09.250) and a check that no operation leaves more
// than its one result in the string area.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/strarea.h"
#include "core/tables.h"
#include "format/clock.h"
#include "format/locale.h"
#include "lang/env.h"
#include "lang/var.h"

namespace tl {
namespace test {

inline DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }
inline std::string V(DynString s) { return std::string(StrView(s)); }

inline ClockTime FixedClock() { return ClockTime{2024, 1, 15, 13, 5, 9, 250}; }

// A language module's texts for messages 0019 and 0117 (Spanish style).
constexpr char kSpanishNumberParams[] = ",.'0123456789,-D',' NS','  ,NO,SI'";
constexpr char kSpanishDateParams[] =
    "'Enero,Febrero,Marzo,Abril,Mayo,Junio,Julio,Agosto,Septiembre,Octubre,Noviembre,"
    "Diciembre','[D] de [M] de [Y]'";

class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MemInit(), 0);
    ASSERT_EQ(VarsInit(), 0);
    SetLocale(kBuiltinNumberParams, kBuiltinDateParams);
    ClockSetSource(&FixedClock);
    mark_ = StrMark();
  }
  void TearDown() override {
    ClockSetSource(nullptr);
    EXPECT_EQ(VarsDone(), 0);
    MemFinish(true);
  }

  // Item 0.0 as start-up writes it.
  static void SetLocale(const std::string& number, const std::string& date) {
    std::string item = number + '\0' + date + '\0' + ' ';
    ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemLocale, S(item)), 0);
  }
  static void SetLanguage(const char* code) {
    ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemLang, StrFromZ(code)), 0);
  }

  // Runs an operation, checks that it kept at most its result, and gives the
  // result's text ("<error N>" for an error string).
  template <class F>
  std::string Run(F op) {
    uint16_t before = StrMark();
    DynString r = op();
    EXPECT_LE(StrMark(), before + 1) << "temporaries left in the string area";
    std::string text = StrIsError(r) ? "<error " + std::to_string(r.length) + ">" : V(r);
    StrRelease(mark_);
    return text;
  }

  uint16_t mark_ = 0;
};

}  // namespace test
}  // namespace tl
