// Tests of start-up and shutdown: the order of the callbacks, the start flags,
// the trace start, the exit status, the shutdown's memory rule, the session
// status file, the console font file and task commands. Each test starts a
// real runtime in a temporary current folder.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/messages.h"
#include "app/msgbox.h"
#include "app/paths.h"
#include "app/session.h"
#include "app/task.h"
#include "core/num.h"
#include "core/tables.h"
#include "lang/env.h"
#include "lang/var.h"
#include "platform/fs.h"

namespace tl {
namespace {

std::vector<uint16_t> g_codes;  // callback codes in order
Status g_answer_to = 0;         // the callback's answer to code 2
std::vector<std::string> g_boxes;
std::vector<int> g_box_kinds;
int g_recoveries = 0;
int g_loads = 0;

// The low four bits of the code are the step and the bits above them the start flags: flags 2 give
// 0x21 and then 0x22. Step 2 gets the answer the test has chosen; other steps get 0.
Status Callback(uint16_t code) {
  g_codes.push_back(code);
  return (code & 0xF) == 2 ? g_answer_to : 0;
}

// Answers OK at once, so no test waits for a user. The two vectors grow together: g_box_kinds[i]
// belongs to g_boxes[i].
int Recorder(std::string_view text, std::string_view caption, int kind, bool) {
  g_boxes.push_back(std::string(caption) + "|" + std::string(text));
  g_box_kinds.push_back(kind);
  return IDOK;
}

// Knows a dictionary for the prefix "TL" and no other, so /APNAME=QQ01 produces a missing one. The
// counter also shows retries.
Status FakeLoad(DynString prefix) {
  ++g_loads;
  return StrView(prefix) == "TL" ? 0 : FileNotFound;
}
// File numbers start at 1, and a number past the last name gives an empty text.
DynString FakeFileName(uint16_t n) {
  static const char* const names[] = {"ARTICULOS", "Tickets"};
  return n <= 2 ? StrFromZ(names[n - 1]) : StrMake("", 0);
}

DynString S(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

// Each test gets a folder of its own as the current folder, but the runtime is started by the test
// itself, since the start is what is being tested. The current folder and the globals above belong
// to the whole process, so these tests cannot run side by side in one process.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tl_start_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    host_ = tmpl;
    old_cwd_ = FsCurrentFolder();
    ASSERT_EQ(::chdir(host_.c_str()), 0);
    // These globals outlive a test, so they are emptied before the next one counts or compares
    // anything.
    g_codes.clear();
    g_boxes.clear();
    g_box_kinds.clear();
    g_answer_to = 0;
    g_recoveries = 0;
    g_loads = 0;
    old_provider_ = MsgBoxSetProvider(Recorder);
    MsgModuleReset();
    ErrorRecord(2, 0, 0, 0);
  }
  void TearDown() override {
    MsgBoxSetProvider(old_provider_);
    RuntimeSetDictionary({nullptr, nullptr});
    SessionSetRecovery(nullptr);
    // Tests that reach a full shutdown leave nothing in use; the others, such as those whose start
    // fails, are cleaned up here. The variables go first because they live in the memory that
    // MemFinish gives back.
    if (MemInUse()) {
      VarsDone();
      MemFinish(true);
    }
    MsgModuleReset();
    ErrorRecord(2, 0, 0, 0);
    // The process leaves the temporary folder before it is deleted.
    FsChangeFolder(old_cwd_);
    std::system(("rm -rf '" + host_ + "'").c_str());
  }
  // Returns the status instead of checking it, because several tests expect the start to fail. The
  // command line is the part that varies; title and callback are the same for all.
  Status Start(const std::string& line, uint8_t flags, const char* code = "TL0011") {
    return RuntimeStart(nullptr, S(line), StrFromZ(code), StrFromZ("Tillora Standard for Windows"),
                        flags, Callback);
  }
  void Put(const std::string& rel, const std::string& text) {
    std::ofstream(host_ + "/" + rel, std::ios::binary) << text;
  }
  std::string Get(const std::string& rel) {
    std::ifstream in(host_ + "/" + rel, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Item(uint16_t section, uint16_t index) {
    return std::string(StrView(EnvGet(section, index)));
  }
  // VarValueNumber returns the number scaled by 100, for two decimals: 1 comes back as 100 and is
  // divided down to 1.
  int16_t Integer(const char* name) {
    uint16_t mark = StrMark();
    EXPECT_EQ(VarGet(StrFromZ(name)), 0);
    int64_t v = VarValueNumber(StrNewest());
    StrRelease(mark);
    return int16_t(v / 100);
  }

  std::string host_, old_cwd_;
  MsgBoxProvider old_provider_ = nullptr;
};

TEST_F(StartupTest, StartAndEndInOrder) {
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  ASSERT_EQ(Start("prog", kStartLoadDictionary), 0);
  // Flags 2 make the codes 2 * 16 + 1 = 0x21 before the dictionary and 2 * 16 + 2 = 0x22 after it.
  EXPECT_EQ(g_codes, (std::vector<uint16_t>{0x21, 0x22}));
  EXPECT_EQ(g_loads, 1);
  EXPECT_TRUE(g_boxes.empty());
  // The locale item has three parts with a NUL between them. The NULs are added as characters,
  // since one inside a literal would end the text when std::string reads it.
  EXPECT_EQ(Item(0, 0), std::string(".,'0123456789.-D',' NY','  ,NO,YES'") + '\0' +
                            "'January,February,March,April,May,June,July,August,September,"
                            "October,November,December','[M] [D],[Y]'" +
                            '\0' + " ");
  EXPECT_EQ(Item(0, 1), "prog");
  EXPECT_EQ(Item(0, 2), "TL0011:");
  EXPECT_EQ(Item(0, 3), "Tillora Standard for Windows");
  EXPECT_EQ(Item(0, 4), "EN");
  EXPECT_EQ(SysInt(kSysTrace), 1);
  // The start turns the dictionary's file names into variables holding the file's number. The
  // names are found in lower case although the dictionary writes ARTICULOS and Tickets.
  EXPECT_EQ(Integer("articulos"), 1);
  EXPECT_EQ(Integer("tickets"), 2);
  EXPECT_EQ(ErrorRecorded(), 0u);

  EXPECT_EQ(AppEnd(Callback, 0), 0);
  // The end calls the callback with a plain 3, without the flag bits that the start codes carry.
  EXPECT_EQ(g_codes, (std::vector<uint16_t>{0x21, 0x22, 3}));
  EXPECT_EQ(MemInUse(), 0);  // everything released
}

TEST_F(StartupTest, FirstCallbackResultStopsTheStart) {
  struct Local {
    static Status Refuse(uint16_t code) {
      g_codes.push_back(code);
      return UserCanceled;
    }
  };
  // Refuse gives the same answer to whatever code it gets, so a start that went on regardless
  // would show up as a second code.
  EXPECT_EQ(RuntimeStart(nullptr, S("prog"), S("TL0011"), S(""), 2, Local::Refuse), UserCanceled);
  EXPECT_EQ(g_codes, (std::vector<uint16_t>{0x21}));
  EXPECT_EQ(Item(0, 4), "");      // nothing after the callback ran
  ASSERT_EQ(g_boxes.size(), 1u);  // 122 is shown
  EXPECT_EQ(g_boxes[0], "Information Message|User Canceled");
}

TEST_F(StartupTest, MissingDictionaryIsRetriedThenReported) {
  ::mkdir((host_ + "/shop").c_str(), 0700);
  std::string shop = FsFromHost(host_) + "\\shop";
  // This test sets no dictionary loader, so the dictionary cannot be found in either place. /DPATH
  // names the second folder to try, and the box reports that one.
  EXPECT_EQ(Start("prog /DPATH=\"" + shop + "\"", kStartLoadDictionary), FileNotFound);
  EXPECT_EQ(g_codes, (std::vector<uint16_t>{0x21}));  // no 0x22 after 164
  EXPECT_EQ(Item(0, 5), shop);                        // the second folder
  ASSERT_EQ(g_boxes.size(), 1u);
  // The path as the system writes it, not as the runtime keeps it.
  EXPECT_EQ(g_boxes[0],
            "Fatal Error Ocurred|Error File Not Found(DataFile): " + host_ + "/shop/TLDICC.DAT");
  EXPECT_EQ(g_box_kinds[0], kBoxError);
  EXPECT_EQ(Item(9, 9), "");  // the box cleared the context
}

TEST_F(StartupTest, ToleratedDictionaryFailureLeavesNoContext) {
  // No loader is set here either, so the dictionary fails, but kStartTolerant turns the result
  // into 0. The failure must then leave neither a recorded code nor a context.
  EXPECT_EQ(Start("prog /APNAME=QQ01", kStartLoadDictionary | kStartTolerant), 0);
  EXPECT_EQ(Item(9, 9), "");
  EXPECT_EQ(ErrorRecorded(), 0u);
  // The next error's box names only that error.
  ErrorRecord(1, 0, DISKOPENERROR, DISKOPENERROR);
  ErrorContext(DISKOPENERROR, "next", true);
  g_boxes.clear();
  ErrorBox(DISKOPENERROR);
  ASSERT_EQ(g_boxes.size(), 1u);
  // DICC is part of the dictionary's file name; finding it would mean the tolerated failure's
  // context had leaked into this box.
  EXPECT_EQ(g_boxes[0].find("DICC"), std::string::npos) << g_boxes[0];
  EXPECT_NE(g_boxes[0].find(": next"), std::string::npos) << g_boxes[0];
}

TEST_F(StartupTest, StartFlags) {
  // The loads column counts calls of FakeLoad: 2 where the prefix QQ is tried and retried, 1 where
  // TL is found at once, 0 where the start never asks.
  struct Case {
    const char* line;
    uint8_t flags;
    Status answer_to_2;
    Status result;
    int loads;
  } cases[] = {
      // A one-character name: 156, and the after-start callback still runs
      // (its result becomes the start's).
      {"prog /APNAME=X", kStartLoadDictionary, LOADSTRERROR, LOADSTRERROR, 0},
      {"prog /APNAME=X", kStartLoadDictionary, 0, 0, 0},
      {"prog /APNAME=X", kStartLoadDictionary | kStartTolerant, 0, 0, 0},
      // 0x04 tolerates a missing dictionary.
      {"prog /APNAME=QQ01", kStartLoadDictionary | kStartTolerant, 0, 0, 2},
      {"prog /APNAME=QQ01", kStartLoadDictionary, 0, FileNotFound, 2},
      // 0x08 loads only when the command line names another application.
      {"prog", kStartDictionaryIfOther, 0, 0, 0},
      {"prog /APNAME=TL0099", kStartDictionaryIfOther, 0, 0, 1},
      // No dictionary asked for.
      {"prog /APNAME=QQ01", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " flags " + std::to_string(c.flags));
    // Set again for each case, before its start.
    RuntimeSetDictionary({FakeLoad, FakeFileName});
    g_codes.clear();
    g_loads = 0;
    g_answer_to = c.answer_to_2;
    EXPECT_EQ(Start(c.line, c.flags), c.result);
    EXPECT_EQ(g_loads, c.loads);
    uint16_t second = uint16_t(c.flags * 16 + 2);
    // The step 2 callback is known to have run if the start succeeded or if the start's result is
    // the callback's own answer. For QQ01 without the tolerant flag neither holds: the result is
    // FileNotFound and the answer 0, so the codes are not checked.
    bool ran = c.result == 0 || c.answer_to_2 == c.result;
    if (ran) {
      EXPECT_EQ(g_codes.back(), second);
    }
    // Each case needs a fresh runtime, so the loop does the same clean-up as TearDown, in the same
    // order.
    VarsDone();
    MemFinish(true);
    MsgModuleReset();
    ErrorRecord(2, 0, 0, 0);
  }
}

TEST_F(StartupTest, ApnameNamesTheApplication) {
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  // One or two dashes before an option become "/", and runs of blanks shrink to one. The stored
  // line keeps the name's case, while the application item has it in capitals with a ":" added.
  EXPECT_EQ(Start("prog  -apname=tl0011x   --TRACE=5", kStartLoadDictionary), 0);
  EXPECT_EQ(Item(0, 1), "prog /apname=tl0011x /TRACE=5");
  EXPECT_EQ(Item(0, 2), "TL0011X:");
  EXPECT_EQ(SysInt(kSysTrace), 5);
}

TEST_F(StartupTest, TraceStartWritesTheLogAndEnds) {
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  // With this trace value the start ends after the first callback. The result is kUndefined, not
  // 0, yet no box appears because nothing has failed.
  EXPECT_EQ(Start("prog /TRACE=273", kStartLoadDictionary), kUndefined);
  EXPECT_EQ(Get("log.txt"), "1,EN\r\n");
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(g_codes, (std::vector<uint16_t>{0x21}));
  // A stale log.txt is replaced, not appended to.
  VarsDone();
  MemFinish(true);
  MsgModuleReset();
  // The log of the first start is still in the folder, so appending would give the line twice.
  EXPECT_EQ(Start("prog /TRACE=273", kStartLoadDictionary), kUndefined);
  EXPECT_EQ(Get("log.txt"), "1,EN\r\n");
}

TEST_F(StartupTest, TraceStartShowsTheAboutBox) {
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  // Unlike 273 above, this value lets the start go on after the box: it returns 0, both callbacks
  // run and no log is written.
  EXPECT_EQ(Start("prog /TRACE=257", kStartLoadDictionary), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  // "About Box" and the "|" that Recorder adds make up the 10 characters compared.
  EXPECT_EQ(g_boxes[0].substr(0, 10), "About Box|");
  EXPECT_NE(g_boxes[0].find("Version 2.20 (1 EN 2 1700)"), std::string::npos);
  EXPECT_NE(g_boxes[0].find("Running:prog\r\n"), std::string::npos);
  EXPECT_EQ(g_codes, (std::vector<uint16_t>{0x21, 0x22}));
  EXPECT_EQ(Get("log.txt"), "<missing>");
}

TEST_F(StartupTest, LanguageModuleIsChosenBeforeTheLanguage) {
  Put("VM_LANG_ES.MSJ", "0039 Continuar?\n");
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  ASSERT_EQ(Start("prog", kStartLoadDictionary), 0);
  // No /LANG is given, so the language stays EN although the texts come from the ES module found
  // in the folder.
  EXPECT_EQ(Item(0, 4), "EN");
  uint16_t mark = StrMark();
  EXPECT_EQ(std::string(StrView(MsgText("0039"))), "Continuar?");
  StrRelease(mark);
}

TEST_F(StartupTest, LangOptionChoosesTheModuleAgain) {
  // The first lookup takes the first module of the folder (DE); /LANG=
  // names the language, and the module is chosen again once it is known.
  Put("VM_LANG_DE.MSJ", "0039 Weiter?\n");
  Put("VM_LANG_ES.MSJ",
      "0039 Continuar?\n0117 'Enero,Febrero,Marzo,Abril,Mayo,Junio,Julio,"
      "Agosto,Septiembre,Octubre,Noviembre,Diciembre','[D] de [M] de [Y]'\n");
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  ASSERT_EQ(Start("prog /LANG=es", kStartLoadDictionary), 0);
  EXPECT_EQ(Item(0, 4), "ES");
  uint16_t mark = StrMark();
  EXPECT_EQ(std::string(StrView(MsgText("0039"))), "Continuar?");
  StrRelease(mark);
  // The DE module has no message 0117, so this date pattern can come only from the ES one. It
  // shows that the locale item was built again after the change of module.
  EXPECT_NE(Item(0, 0).find("[D] de [M] de [Y]"), std::string::npos) << "locale item refreshed";
}

TEST_F(StartupTest, LangOptionTakesOnlyKnownLanguages) {
  // Anything else is ignored: the code becomes part of a file name.
  Put("VM_LANG_DE.MSJ", "0039 Weiter?\n");
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  ASSERT_EQ(Start("prog /LANG=\"..\\x\"", kStartLoadDictionary), 0);
  // With the option ignored, the language keeps its default and the module found by the first
  // lookup stays, here DE.
  EXPECT_EQ(Item(0, 4), "EN");
  uint16_t mark = StrMark();
  EXPECT_EQ(std::string(StrView(MsgText("0039"))), "Weiter?");
  StrRelease(mark);
}

TEST_F(StartupTest, LangOptionFindsTheShippedModules) {
  // No module in the shop's folders: the program's own translations (the
  // build folder's lang, beside this test's folder) serve the language.
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  ASSERT_EQ(Start("prog /LANG=IT", kStartLoadDictionary), 0);
  uint16_t mark = StrMark();
  // The test's folder holds no module, so an Italian text proves that the shipped one was used.
  EXPECT_EQ(std::string(StrView(MsgText("1013"))), "Gestione scontrini");
  StrRelease(mark);
  // Without a language named, no shipped module is taken by chance.
  VarsDone();
  MemFinish(true);
  MsgModuleReset();
  ASSERT_EQ(Start("prog", kStartLoadDictionary), 0);
  // Tried means that the search took place and found nothing, which differs from not having
  // searched yet.
  EXPECT_EQ(MsgModuleState(), kMsgModuleTried);
}

TEST_F(StartupTest, MessagesBeforeTheStartLeaveTheModuleForLater) {
  Put("VM_LANG_ES.MSJ", "0039 Continuar?\n");
  EXPECT_EQ(std::string(StrView(MsgText("0039"))), "Continue?");
  // An early lookup answers in English but must not count as the search; otherwise the ES module
  // would be passed over once the runtime is up.
  EXPECT_EQ(MsgModuleState(), kMsgModuleNotTried);
  ASSERT_EQ(RuntimeCoreInit(S("prog")), 0);
  EXPECT_EQ(MsgModuleState(), kMsgModuleLoaded);
}

TEST_F(StartupTest, CoreInitFromAnArgumentVector) {
  // The last argument is a lone carriage return, which must not reach the stored command line.
  const char* argv[] = {"/usr/bin/tillora", "--TRACE=3", "-APNAME=tl0011", "\r"};
  ASSERT_EQ(RuntimeCoreInit(4, argv), 0);
  std::string line = Item(0, 1);
  const std::string tail = " /TRACE=3 /APNAME=tl0011";
  // Only the end of the line is compared, so the form of the program's path does not matter. This
  // check keeps the subtraction below from wrapping round on a shorter line.
  ASSERT_GT(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  EXPECT_EQ(SysInt(kSysTrace), 1);  // the options take effect only in AppStart
}

TEST_F(StartupTest, FieldTextsAreReadAsTypedNumbers) {
  ASSERT_EQ(RuntimeCoreInit(S("prog")), 0);
  // The user's decimal separator is ",", "." groups thousands.
  const std::string locale =
      std::string(",.'0123456789,-D',' NS','  ,NO,SI'") + '\0' + "'Enero','[D]'" + '\0' + ' ';
  ASSERT_EQ(EnvSet(kEnvSecSystem, kEnvItemLocale, S(locale)), 0);
  // Array bounds and indexes are scaled by 100 like other numbers, so 300 means 3 and the 200 used
  // below means element 2. This first ArrayGet makes the array, so that Q#(2) exists when its text
  // is set.
  int64_t bound = 300;
  uint16_t mark = StrMark();
  ASSERT_EQ(ArrayGet(S("Q#"), &bound, 1, S("")), 0);
  StrRelease(mark);
  struct Case {
    const char* name;
    const char* text;
    int flag;
    int64_t scaled;  // _PRECIS 2
  } cases[] = {
      {"P#", "1,5", 0, 150},     {"P#", "-0,25", 0, -25},
      {"P#", "12x", 0, 1200},    {"P#", "1,5", 1, 100},  // flag 1: the plain reader
      {"Q#(2)", "2,75", 0, 275},
  };
  // Flag 0 reads the text by the user's locale: "1,5" is 1.5 and is kept as 150, and "12x" stops
  // at the x and gives 1200. Flag 1 does not take the comma as a decimal sign, so the same "1,5"
  // gives 1, kept as 100.
  for (const Case& c : cases) {
    ASSERT_EQ(VarSetText(S(c.name), S(c.text), c.flag), 0) << c.name << " " << c.text;
    mark = StrMark();
    if (std::string(c.name) == "Q#(2)") {
      int64_t at = 200;
      ASSERT_EQ(ArrayGet(S("Q#"), &at, 1, S("")), 0);
    } else {
      ASSERT_EQ(VarGet(S(c.name)), 0);
    }
    // An element and a plain variable are fetched by different calls, but both leave their value
    // as the newest number.
    EXPECT_EQ(NumNewest(), c.scaled) << c.name << " " << c.text << " flag " << c.flag;
    StrRelease(mark);
  }
}

TEST_F(StartupTest, ExitStatusRule) {
  // The first code counts unless it is 0, and then the second does. A chosen code below 128 gives
  // 0, others pass unchanged: 7 and 200 choose 7 and give 0, while 0 and 145 give 145. The third
  // value never changes the result.
  struct Case {
    Status r, c, d, status;
  } cases[] = {
      {0, 0, 0, 0},     {0, 0, 9, 0},    // blocks in use do not matter
      {164, 0, 0, 164}, {7, 200, 0, 0},  // a warning of the screen wins, and gives 0
      {0, 145, 9, 145}, {0, 122, 0, 0},  // below 128: 0
      {128, 0, 0, 128}, {0xFFFF, 0, 0, 0xFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExitStatus(c.r, c.c, c.d), c.status) << c.r << "," << c.c << "," << c.d;
}

TEST_F(StartupTest, ShutdownReleasesOnlyWhenTheStoreIsHighest) {
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  ASSERT_EQ(Start("prog", kStartLoadDictionary), 0);
  int64_t bounds[] = {300};                                            // scaled: 3.00
  ASSERT_EQ(ArrayGet(StrFromZ("N#("), bounds, 1, StrMake("", 0)), 0);  // a block of owner 10
  // A block of another owner above the store's (lower free entries are
  // taken first, so fill them and give the extra ones back).
  uint16_t env_handle = 0;
  MemBlockEntry e;
  // Finds the handle of the environment store. MemEntry returns something other than 0 past the
  // end of the table, which ends the loop.
  for (uint16_t h = 0; MemEntry(h, &e) == 0; ++h)
    if (e.block && e.owner == kOwnerEnv) env_handle = h;
  std::vector<void*> fillers;
  void* late = nullptr;
  // Takes small blocks for owner 77 until one gets a handle above the store's. That one is kept as
  // late; those in the gaps below are remembered as fillers. Handle 0xFFFF means that the
  // allocation failed and ends the test instead of looping on.
  for (;;) {
    uint16_t h = MemAllocHandle(77, 16, 0);
    ASSERT_NE(h, 0xFFFF);
    ASSERT_EQ(MemEntry(h, &e), 0);
    if (h > env_handle) {
      late = e.block;
      break;
    }
    fillers.push_back(e.block);
  }
  for (void* f : fillers) ASSERT_EQ(MemFree(77, f), 0);
  // The result is the owner of the block that stands above the store. The store and the string
  // area are kept then, but the N# block is gone.
  EXPECT_EQ(RuntimeShutdown(), 77);
  EXPECT_EQ(MemInUse(), 4);  // string area (2), store, the late block
  ASSERT_EQ(MemFree(77, late), 0);
  // A shutdown that was held back can be called again, and it finishes the work once the late
  // block is freed.
  EXPECT_EQ(RuntimeShutdown(), 0);
  EXPECT_EQ(MemInUse(), 0);
}

Status RecordRecovery() {
  ++g_recoveries;
  return 0;
}

TEST_F(StartupTest, SessionMarkStates) {
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  ASSERT_EQ(Start("prog", kStartLoadDictionary), 0);
  SessionSetRecovery(RecordRecovery);
  // Marking a clean end when there is no file must not create one.
  EXPECT_EQ(SessionMark(0), 0);  // missing reads 0: nothing
  EXPECT_EQ(Get("TLFSTAT.DAT"), "<missing>");
  EXPECT_EQ(SessionMark(1), 0);
  EXPECT_EQ(Get("TLFSTAT.DAT"), "1");
  EXPECT_TRUE(g_boxes.empty());
  // Still 1 at the next start: the last session did not end cleanly.
  EXPECT_EQ(SessionMark(1), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Information Message|Last session uncorrectly closed. Recovering data");
  EXPECT_EQ(g_box_kinds[0], kBoxWarning);
  // The recovery runs during the mark, and the file says 1 again afterwards because the new
  // session is now open.
  EXPECT_EQ(g_recoveries, 1);
  EXPECT_EQ(Get("TLFSTAT.DAT"), "1");
  EXPECT_EQ(SessionMark(0), 0);
  EXPECT_EQ(Get("TLFSTAT.DAT"), "0");
  // Only the first character is the state; the rest stays.
  Put("TLFSTAT.DAT", "1\r\nnotes");
  EXPECT_EQ(SessionMark(0), 0);
  EXPECT_EQ(Get("TLFSTAT.DAT"), "0\r\nnotes");
  Put("TLFSTAT.DAT", "");
  // An empty file holds no state character, so the mark has to write the first one instead of
  // replacing it.
  EXPECT_EQ(SessionMark(1), 0);
  EXPECT_EQ(Get("TLFSTAT.DAT"), "1");
  // A file that cannot be written.
  ::unlink((host_ + "/TLFSTAT.DAT").c_str());
  ::mkdir((host_ + "/TLFSTAT.DAT").c_str(), 0700);
  // A folder with the file's name makes the opening fail for every user; taking away write
  // permission would not stop root.
  EXPECT_EQ(SessionMark(1), DISKOPENERROR);
  EXPECT_EQ(Item(9, 9), "TLFSTAT.DAT");
  // The mark takes 0 or 1 and refuses 2 as bad input.
  EXPECT_EQ(SessionMark(2), BADINPUTDATA);
}

TEST_F(StartupTest, ConsoleFontFile) {
  // The fields are width, height, weight and face. The second line must win over the first, the
  // blank line after it must change nothing, and the face loses the blanks and tabs around it and
  // everything from the ":".
  Put("VMFONT.PPN", "8;16;NORMAL;Old Face\r\n12;24;SEMIBOLD; \tCourier New\t :x\r\n\r\n");
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  ASSERT_EQ(Start("prog", kStartLoadDictionary), 0);
  const ConsoleFontRequest* font = ConsoleFontRequested();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->width, 12);
  EXPECT_EQ(font->height, 24);
  EXPECT_TRUE(font->bold);
  EXPECT_STREQ(font->face, "Courier New");
  ::unlink((host_ + "/VMFONT.PPN").c_str());
  // A failed load also drops the earlier request, so the old font is not used by mistake.
  EXPECT_EQ(ConsoleFontLoad(), FileNotFound);
  EXPECT_EQ(ConsoleFontRequested(), nullptr);
}

TEST_F(StartupTest, TaskCommands) {
  // Splitting a command needs string memory but no started runtime, so only the memory is set up
  // at first.
  ASSERT_EQ(MemInit(), 0);
  // The name ends at the first blank outside quotes or, if there is none, at the first comma, and
  // the rest is the argument with its quotes kept. So "Help,TLHELP.HLP,5" splits at its first
  // comma, while "ExpEval 'a b';X=1" splits at the blank before the quote.
  struct Case {
    const char* command;
    uint16_t task;
    Status code;
    const char* argument;
  } cases[] = {
      {"MantMain TLMAIN,2,80,23,1,8", kTaskMantMain, 0, "TLMAIN,2,80,23,1,8"},
      {"Help,TLHELP.HLP,5", kTaskHelp, 0, "TLHELP.HLP,5"},
      {"ExpEval 'a b';X=1", kTaskExpEval, 0, "'a b';X=1"},
      {"Accept", kTaskAccept, 0, ""},
      {"ExpEval,'X=1',2", kTaskExpEval, 0, "'X=1',2"},
      {"'Help x',y", kTaskNone, BADINPUTDATA, ""},         // the blank is quoted: "," splits
      {"help TLHELP.HLP,5", kTaskNone, BADINPUTDATA, ""},  // exact case
      {"TLMAIN,2", kTaskNone, BADINPUTDATA, ""},
      {"", kTaskNone, BADINPUTDATA, ""},
  };
  for (const Case& c : cases) {
    uint16_t mark = StrMark();
    TaskCommand t = TaskParse(StrFromZ(c.command));
    EXPECT_EQ(t.task, c.task) << c.command;
    EXPECT_EQ(t.code, c.code) << c.command;
    // The argument is copied before StrRelease, which ends the life of strings made since the
    // mark.
    EXPECT_EQ(std::string(StrView(t.argument)), c.argument) << c.command;
    StrRelease(mark);
  }
  // Step 1: embedded expressions are expanded first, inside quotes too; the
  // separator is chosen on the expanded text.
  ASSERT_EQ(VarsInit(), 0);
  // T$ holds a blank on purpose: "[T$],3" expands to "MantMain x,3", which then splits at the
  // blank and gives "x,3". Splitting before the expansion would have cut at the comma.
  ASSERT_EQ(VarSet(StrFromZ("F$"), StrFromZ("TLART")), 0);
  ASSERT_EQ(VarSet(StrFromZ("T$"), StrFromZ("MantMain x")), 0);
  Case expanded[] = {
      {"MantMain [F$],[1+1]", kTaskMantMain, 0, "TLART,2"},
      {"Help,'[F$].HLP',5", kTaskHelp, 0, "'TLART.HLP',5"},
      {"[T$],3", kTaskMantMain, 0, "x,3"},
      {"MantMain [F$", kTaskNone, LoopFailure, ""},  // a "[" without its "]"
  };
  for (const Case& c : expanded) {
    uint16_t mark = StrMark();
    TaskCommand t = TaskParse(StrFromZ(c.command));
    EXPECT_EQ(t.task, c.task) << c.command;
    EXPECT_EQ(t.code, c.code) << c.command;
    // For the unclosed "[" the code and the task are checked, but not the argument.
    if (t.code == 0) {
      EXPECT_EQ(std::string(StrView(t.argument)), c.argument) << c.command;
    }
    StrRelease(mark);
  }
  // TaskQualify puts the task's name in front of a text that lacks one. A text that already starts
  // with a task name keeps it, even if another task is passed, and kTaskNone or an unknown number
  // such as 99 leaves the text as it is.
  struct Qualify {
    const char* text;
    uint16_t task;
    const char* result;
  } qualify[] = {
      {"TLMAIN,2", kTaskMantMain, "MantMain TLMAIN,2"},
      {"TLHELP.HLP,5", kTaskHelp, "Help TLHELP.HLP,5"},
      {"Accept TLCFG", kTaskMantMain, "Accept TLCFG"},
      {"Help,TLHELP.HLP,5", kTaskMantMain, "Help,TLHELP.HLP,5"},
      {"TLMAIN", kTaskNone, "TLMAIN"},
      {"TLMAIN", 99, "TLMAIN"},
  };
  for (const Qualify& q : qualify) {
    uint16_t mark = StrMark();
    EXPECT_EQ(std::string(StrView(TaskQualify(StrFromZ(q.text), q.task))), q.result) << q.text;
    StrRelease(mark);
  }
  uint16_t mark = StrMark();
  // What TaskQualify builds must be readable by TaskParse: the task and the bare argument come
  // back as they went in.
  TaskCommand t = TaskParse(TaskQualify(StrFromZ("TLMAIN,2"), kTaskMantMain));
  EXPECT_EQ(t.task, kTaskMantMain);
  EXPECT_EQ(std::string(StrView(t.argument)), "TLMAIN,2");
  StrRelease(mark);
}

// SetUp does not reset these two, so a test that uses the screen sets the result itself.
Status g_screen_result = 0;
std::string g_screen_ref;
Status MainScreenFake(DynString ref) {
  g_screen_ref = std::string(StrView(ref));
  return g_screen_result;
}

TEST_F(StartupTest, EntryPoint) {
  RuntimeSetDictionary({FakeLoad, FakeFileName});
  const char* argv[] = {"tillora"};
  // The second start of this test depends on the same parameters working twice in one process, so
  // AppMain must leave nothing behind after a full run.
  AppParams params = {"TL0011",
                      "Tillora Standard for Windows",
                      2,
                      Callback,
                      MainScreenFake,
                      "TLMAIN,1,0,0,2,5",
                      512,
                      nullptr};
  g_screen_result = 0;
  EXPECT_EQ(AppMain(1, argv, params), 0);
  // The main screen gets the reference text from the parameters unchanged.
  EXPECT_EQ(g_screen_ref, "TLMAIN,1,0,0,2,5");
  EXPECT_EQ(g_codes, (std::vector<uint16_t>{0x21, 0x22, 3}));
  // The runtime has already been shut down when AppMain returns, so TearDown finds nothing to
  // release.
  EXPECT_EQ(MemInUse(), 0);
  EXPECT_EQ(DefaultScreenGeometry().columns, 80);
  EXPECT_EQ(DefaultScreenGeometry().rows, 25);

  // An error of the main screen is the exit status.
  g_codes.clear();
  g_screen_result = FileOpening;
  EXPECT_EQ(AppMain(1, argv, params), FileOpening);
  // An error of the main screen does not cut the ending short: the callback still gets its 3.
  EXPECT_EQ(g_codes, (std::vector<uint16_t>{0x21, 0x22, 3}));

  // A failed start ends at once: no main screen, no code 3, no shutdown.
  RuntimeSetDictionary({nullptr, nullptr});
  g_codes.clear();
  g_screen_ref.clear();
  // Without a loader the dictionary is missing and the start fails after the first callback. The
  // screen reference was cleared above, so finding it still empty proves that the main screen
  // never ran.
  EXPECT_EQ(AppMain(1, argv, params), FileNotFound);
  EXPECT_EQ(g_codes, (std::vector<uint16_t>{0x21}));
  EXPECT_EQ(g_screen_ref, "");
  // The memory of the failed start is still held here, and TearDown releases it.
  EXPECT_GT(MemInUse(), 0);
}

}  // namespace
}  // namespace tl
