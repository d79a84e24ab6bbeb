// The expression evaluator side by side with Lua 5.4 on five expressions
// typical of screens and documents. Each evaluation works from the text, as
// the runtime does: for Lua that is a load of the text followed by the call of
// the loaded chunk. Prints evaluations per second for both and the ratio
// (ours / Lua; above 1 means faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <map>
#include <string>
#include <vector>

#include "core/num.h"
#include "core/strarea.h"
#include "lang/expr.h"
#include "lang/var.h"

namespace {

struct Pair {
  const char* label;
  const char* ours;
  const char* lua;
};

// R(x, n) rounds half away from zero, as the "!" operator does.
constexpr char kLuaPrelude[] =
    "function R(x,n) local m=10^n if x>=0 then return math.floor(x*m+0.5)/m "
    "else return -math.floor(-x*m+0.5)/m end end "
    "PRICE=12.35 QTY=3 VAT=21 SUBTOTAL=250 DISC=15 STOCK=40 LASTKEY=4 SHIP=4.5 "
    "NAME='Widget' CODE='W-100'";

const Pair kPairs[] = {
    {"arithmetic_round", "PRICE#*QTY#*(1+VAT#/100)!2", "return R(PRICE*QTY*(1+VAT/100),2)"},
    {"percentage",
     "SUBTOTAL#\xF7"
     "DISC#",
     "return SUBTOTAL-SUBTOTAL*DISC/100"},
    {"comparison_chain", "QTY#>0&&PRICE#>=1.5&&STOCK>QTY#&&_LASTKEY<>27",
     "return QTY>0 and PRICE>=1.5 and STOCK>QTY and LASTKEY~=27"},
    {"concat_pattern", "NAME$+' '+CODE$=='WID*'",
     "return (NAME..' '..CODE):sub(1,3):upper()=='WID'"},
    {"assignment", "TOTAL#=PRICE#*QTY#+SHIP#", "TOTAL=PRICE*QTY+SHIP"},
};

lua_State* g_lua = nullptr;

bool StartRuntime() {
  tl::MemSetSizes(512, 0xFFFF);
  if (tl::MemInit() != 0 || tl::VarsInit() != 0) return false;
  const char* setup =
      "PRICE#=12.35;QTY#=3;VAT#=21;SUBTOTAL#=250;DISC#=15;STOCK=40;SHIP#=4.5;"
      "NAME$='Widget';CODE$='W-100'";
  return tl::EvaluateStatement(tl::StrFromZ(setup)) == 0;
}

bool StartLua() {
  g_lua = luaL_newstate();
  luaL_openlibs(g_lua);
  return luaL_dostring(g_lua, kLuaPrelude) == LUA_OK;
}

void BM_Ours(benchmark::State& state, const char* text) {
  const tl::DynString t = tl::StrFromZ(text);
  const uint16_t m = tl::StrMark();
  for (auto _ : state) {
    tl::Status s = tl::Evaluate(t);
    benchmark::DoNotOptimize(s);
    tl::StrRelease(m);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Lua(benchmark::State& state, const char* text) {
  const size_t n = std::strlen(text);
  for (auto _ : state) {
    if (luaL_loadbuffer(g_lua, text, n, "=expr") != LUA_OK || lua_pcall(g_lua, 0, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(g_lua, -1));
      break;
    }
    lua_settop(g_lua, 0);
  }
  state.SetItemsProcessed(state.iterations());
}

// Prints each side's result once, so a reader sees they compute the same.
void ShowResults() {
  std::printf("%-18s %-48s %s\n", "expression", "ours", "lua");
  for (const Pair& p : kPairs) {
    const uint16_t m = tl::StrMark();
    tl::DynString ours = tl::EvaluateText(tl::StrFromZ(p.ours));
    std::string o = tl::StrIsError(ours) ? "error " + std::to_string(ours.length)
                                         : std::string(tl::StrView(ours));
    tl::StrRelease(m);
    std::string l = "?";
    if (luaL_dostring(g_lua, p.lua) == LUA_OK) {
      l = lua_gettop(g_lua) ? luaL_tolstring(g_lua, -1, nullptr) : "(assigned)";
      if (!lua_gettop(g_lua) || l == "nil") {
        lua_getglobal(g_lua, "TOTAL");
        l = std::string("TOTAL=") + luaL_tolstring(g_lua, -1, nullptr);
      }
    }
    lua_settop(g_lua, 0);
    std::string shown;  // the texts are Windows-1252; the terminal wants UTF-8
    for (const char* c = p.ours; *c; ++c) shown += *c == '\xF7' ? "\xC3\xB7" : std::string(1, *c);
    std::printf("%-18s %-48s %s\n", p.label, (shown + " = " + o).c_str(), l.c_str());
  }
  std::printf("\n");
}

// Keeps the per-evaluation time of every run for the summary.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      per_second[r.benchmark_name()] =
          benchmark::GetTimeUnitMultiplier(r.time_unit) / r.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> per_second;
};

}  // namespace

int main(int argc, char** argv) {
  if (!StartRuntime() || !StartLua()) {
    std::fprintf(stderr, "cannot start the runtime or Lua\n");
    return 1;
  }
  ShowResults();
  for (const Pair& p : kPairs) {
    benchmark::RegisterBenchmark((std::string("ours/") + p.label).c_str(), BM_Ours, p.ours);
    benchmark::RegisterBenchmark((std::string("lua/") + p.label).c_str(), BM_Lua, p.lua);
  }
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-18s %16s %16s %8s\n", "expression", "ours evals/s", "lua evals/s", "ratio");
  for (const Pair& p : kPairs) {
    const double ours = reporter.per_second[std::string("ours/") + p.label];
    const double lua = reporter.per_second[std::string("lua/") + p.label];
    if (ours <= 0 || lua <= 0) continue;
    std::printf("%-18s %16.0f %16.0f %8.2f\n", p.label, ours, lua, ours / lua);
  }
  lua_close(g_lua);
  benchmark::Shutdown();
  return 0;
}
