// Finishing a ticket of 5 lines on the demo shop with 10,000 tickets on
// file: numbering, the document save (header and lines, journalled, flushed,
// with the items' update relation), the registry entry and the receipt
// printed to a file (PRN with one seller, so no pick list). Goal: under 20 ms.
// Building the ticket's lines is not timed. Counters:
//   on_file  tickets on file when the run ended
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/msgbox.h"
#include "app/startup.h"
#include "core/strarea.h"
#include "core/tables.h"
#include "core/text.h"
#include "data/datafile.h"
#include "data/dict.h"
#include "data/fileset.h"
#include "data/grid.h"
#include "data/recordstore.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "platform/fs.h"
#include "platform/ws.h"
#include "pos/config.h"
#include "pos/ticket.h"
#include "screens/capture.h"
#include "screens/document.h"
#include "screens/screen.h"
#include "ui/window.h"

namespace {

using namespace tl;

// FillTickets writes six records for each of these, one header and five lines, so the ticket file
// gets 60,000 records before the first round.
constexpr int kTicketsOnFile = 10000;
constexpr uint16_t kItems = 1, kTickets = 2;
// FillTickets reads this as kCodes[l - 1] for l from 1 to 5, so it must keep at least five
// entries. Each code must also exist in the item file, or the DataFileFind in Lines fails and the
// run is skipped.
const char* const kCodes[] = {"01001", "01002", "02001", "03001", "02002"};

// The length is cut to 16 bits, so the text must stay below 65,536 bytes.
DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

// Every question gets Yes, so a message box raised during the headless run does not wait for a
// person.
int AnswerYes(std::string_view, std::string_view, int, bool) { return IDYES; }

// The ticket reader of the sales screen (hook 2): "_FIELD(line)".
DynString Reader(DynString name, DynString args) {
  Grid* g = PosTicketGrid();
  ScreenLevel* lv = ScreenLevelCurrent();
  Screen* s = lv ? ScreenGet(lv->screen) : nullptr;
  if (!g || !s) return StrError(kNothing);
  uint16_t field = FieldByVarName(s, name);
  // Field 1 has no column in the grid, so it is refused along with 0; field 2 maps to column 1,
  // field 3 to column 2.
  if (field < 2) return StrError(kNothing);
  // Only the text up to the first zero byte is the line expression. When it is empty, line becomes
  // -1 and the grid's current row is read.
  uint16_t end = 0;
  while (end < args.length && args.data[end] != '\0') end++;
  int64_t line = end ? EvaluateInteger(StrMake(args.data, end)) : -1;
  uint16_t row = line < 0 ? g->current : uint16_t(line);
  uint16_t column = uint16_t(field - 1);
  // A row or column outside the used part of the grid gives an empty string, not an error, so an
  // expression can ask for a line that is not there.
  if (row == 0 || row > g->rows_used || column > g->column_count) return StrMake("", 0);
  return StrCopy(StrTrim(GridCellGet(g, row, column), 2));
}

// The installation that all rounds share: a private copy of the demo shop, the runtime started in
// it, and the ticket grid. The constructor returns at the first step that fails and leaves ok
// false; the destructor still removes the folder, because dir is set before anything can fail.
struct Shop {
  Grid grid;
  bool ok = false;
  std::string dir;
  ~Shop() {
    if (!dir.empty()) (void)!std::system(("rm -rf '" + dir + "'").c_str());
  }
  Shop() {
    char tmpl[] = "/tmp/tl_bench_ticket_XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::string src = std::string(TL_SOURCE_DIR) + "/demo/shop";
    if (std::system(("cp -r '" + src + "/.' '" + dir + "'").c_str()) != 0) return;
    // Must come before RuntimeStart, since the command line passed there is built from the current
    // folder.
    FsChangeFolder(FsFromHost(dir));
    MsgBoxSetProvider(AnswerYes);
    std::string err;
    WsConfig cfg;
    cfg.backend = "headless";
    cfg.width = 1024;
    cfg.height = 768;
    if (!WsInit(cfg, &err)) return;
    UiReset();
    DataInstall();
    MemSetSizes(512, 0xFFFF);
    // Built by appending (GCC 12 warns falsely on "\"" + string at -O2).
    std::string line = "\"";
    line += FsCurrentFolder();
    line += "\\tillora\"";
    if (RuntimeStart(nullptr, S(line), StrFromZ("TL0011"), StrFromZ("Tillora Standard for Windows"),
                     kStartLoadDictionary, PosAppCallback) != 0)
      return;
    ScreensInstall();
    DocumentsInstall();
    uint16_t screen = 0;
    // The level has no window (0). It must be open before the ScreenParam calls below and before
    // Reader runs, which takes its screen from the current level.
    if (OpenScreenFile(StrFromZ("TLMAIN"), StrFromZ("TLMAIN,1,0,0,2,5"), &screen) ||
        ScreenLevelOpen(screen, 0))
      return;
    // Results below kFirstError are not treated as failures here, unlike the plain non-zero tests
    // around it. LoadItems and FillTickets need these files open.
    if (FileSetOpen(ScreenParam(kParOpen, 0)) >= kFirstError) return;
    UpdateRelationsLoad(kTickets, StrFromZ(""));
    if (!LoadItems(src + "/articulos.txt") || !FillTickets()) return;
    uint16_t width = 0;
    if (GridCreate(&grid, 2, ScreenGet(screen)->field_count, StrFromZ(""),
                   ScreenParam(kParLnAssign, 0), 100, &width))
      return;
    HookSetFn<ExprAppCallHook>(&Reader, kHookAppFunction);
    PosTicketAttach(&grid, 0);
    VarSet(StrFromZ("VEN$"), StrFromZ("Ana"));
    ok = true;
  }
  // The items, one record per line of the tab-separated list.
  bool LoadItems(const std::string& path) {
    std::ifstream in(path);
    std::string row;
    while (std::getline(in, row)) {
      if (row.empty()) continue;
      RecordClear(kItems);
      std::stringstream ss(row);
      std::string cell;
      // The position of the cell is the field number, and an empty cell still counts: a row "01,
      // Page 1, empty, 10" sets fields 1, 2 and 4 and leaves 3 as RecordClear left it.
      for (uint16_t f = 1; std::getline(ss, cell, '\t'); ++f)
        if (!cell.empty() && FieldSet(kItems, f, S(cell))) return false;
      if (DataFileAdd(kItems) >= kFirstError) return false;
    }
    return DataFileFlush(kItems, 0) < kFirstError;
  }
  // 10,000 tickets of 5 lines written straight into the ticket file.
  bool FillTickets() {
    for (int n = 1; n <= kTicketsOnFile; ++n) {
      // Pass 0 writes the header and passes 1 to 5 the lines, all under the same number in field
      // 1. The header's 5.50 is the sum of five lines of 1 at 1.10.
      for (int l = 0; l <= 5; ++l) {
        uint16_t m = StrMark();
        RecordClear(kTickets);
        FieldSet(kTickets, 1, S(std::to_string(n)));
        if (l) {
          FieldSet(kTickets, 2, S(std::to_string(l)));
          FieldSet(kTickets, 7, StrFromZ(kCodes[l - 1]));
          FieldSet(kTickets, 9, StrFromZ("1"));
          FieldSet(kTickets, 12, StrFromZ("1.10"));
        } else {
          FieldSet(kTickets, 5, StrFromZ("Ana"));
          FieldSet(kTickets, 6, StrFromZ("5.50"));
        }
        Status r = DataFileAdd(kTickets);
        // Released for each record, before the result is tested, so 60,000 records do not pile up
        // strings and the error return leaves none behind.
        StrRelease(m);
        if (r >= kFirstError) return false;
      }
    }
    return DataFileFlush(kTickets, 0) < kFirstError;
  }
  // Five item touches (not timed).
  bool Lines() {
    for (const char* code : kCodes) {
      uint16_t m = StrMark();
      // The order matters: field 2 is emptied, the item file is placed on the code, and only then
      // are the fields from 2 on recomputed from that record.
      bool ok = SetFieldText(2, StrFromZ("")) == 0 && DataFileFind(kItems, 1, StrFromZ(code), 0) == 0 &&
                RefreshFields(kMaskRecompute, 2, -1) == 0;
      // One past the last used row, so the line is appended: with 3 rows used, it goes to row 4.
      GridSetCurrent(&grid, uint16_t(grid.rows_used + 1));
      ok = ok && DocumentLineStore(&grid, kLineFromScreen) == 0;
      StrRelease(m);
      if (!ok) return false;
    }
    return true;
  }
};

Shop& TheShop() {
  // Built on the first call and destroyed at program exit, which is when the folder is deleted.
  static Shop shop;
  return shop;
}

void BM_FinishTicketOfFiveLines(benchmark::State& state) {
  Shop& shop = TheShop();
  if (!shop.ok) {
    state.SkipWithError("the demo shop could not be set up");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!shop.Lines()) {
      state.SkipWithError("a line could not be added");
      break;
    }
    state.ResumeTiming();
    if (PosFinishTicket(&shop.grid, 1) != 0) {
      state.SkipWithError("finishing failed");
      break;
    }
  }
  // Six records make one ticket, so 60,000 records count as 10,000.
  state.counters["on_file"] = double(DataFileCount(kTickets)) / 6;
}
// The number of rounds is fixed because each one adds to the ticket file; a count chosen by
// elapsed time would let the file grow differently on each machine.
BENCHMARK(BM_FinishTicketOfFiveLines)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
