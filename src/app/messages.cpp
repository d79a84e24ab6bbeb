// The message catalogue: the built-in texts, the language module loader and
// the lookup. See messages.h for the invariants of a loaded module.
#include "app/messages.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/paths.h"
#include "core/list.h"
#include "core/text.h"
#include "lang/env.h"
#include "platform/fs.h"

namespace tl {

namespace {

// ---- Built-in catalogue ----------------------------------------------------
//
// Each message is its code, one blank and its text; messages are separated by
// one tab. Tabs inside quoted sections (the menu trees 0110, 0111, 0120)
// belong to the text: the lookup ends a text at the next tab outside quotes,
// so every quote in a block must be closed within its own message (a test
// walks every code to keep it so).
// Block 1: codes below 0040; block 2: 0040..0089; block 3: 0090..0999;
// block 4: the point of sale's codes, 1000 and above.
// clang-format off
const char kBlock1[] =
    "0001 Unable to initialize String area\t"
    "0002 Unable to Complete Initialization\t"
    "0003 Memory Leaks Detected\t"
    "0004 File not found:%s\t"
    "0005 Process Completed Succesfully\t"
    "0006 Cancelled by user\t"
    "0007 No data Found\t"
    "0008 Warning \t"
    "0009 Error \t"
    "0010 Not defined\t"
    "0011 Yy,Nn\t"
    "0012 Information Message\t"
    "0013 Fatal Error Ocurred\t"
    "0014 Information Request\t"
    "0015 Permision Denied\t"
    "0016 Process in progress.....\t"
    "0017 Bad params for screen field %s\r\n (%s)\t"
    "0018 Posible loss of data. Please Confirm\t"
    "0019 .,'0123456789.-D',' NY','  ,NO,YES'\t"
    "0020 Cancel\t"
    "0021 SQL Connection Fail\t"
    "0022 File Maintenance,Data Capture\t"
    "0023 Key not Found,End of file,,,Bad Key,Repeated Key,Concurrent Change. Update canceled,Data Change. Please confirm,Passwords do not match\t"
    "0024 Key Updated Canceled\t"
    "0025 Delete Record(s)?\t"
    "0026 View,Insert,Delete,Seek\t"
    "0027 Header Capture,Type of Document,Index search [PgDn/PgUp],Editing [PgDn/PgUp],Line editing,Summary editing,Data saved,New,Modify,Insert Mode,Maintenance Mode,Print Disabled,Print Enabled,Read Only\t"
    "0028 New,Top,Prev.,Next,Bottom,Search,Save,Delete\t"
    "0029 Cancel,Find,Save,Insert,Del.Line,Import,Del.Doc.,Print mode\t"
    "0030 Cancel,PgUp.,PgDn.,Save,Insert,Delete,Import,Mode\t"
    "0031 Process not defined\t"
    "0032 There are windows open (%i Screens, %i Windows)\t"
    "0033 Remember your Safety Copies\n\r\xBF" "Do you want to Close Program? (%i Screens, %i Windows)\t"
    "0034 Application Selector\t"
    "0035 You must stablish configuration settings in the default folder.\r\nPlease read the documentation\t"
    "0036 %s (Unknown Application)\t"
    "0037 Only available at Index area\t"
    "0038 Only available in Maintenance Mode,For appending data is recommended to use Insertion Mode\t"
    "0039 Continue?";
const char kBlock2[] =
    "0040 View Log?\t"
    "0041 HtmlPage not defined\t"
    "0042 Html Parser/Nav Error\t"
    "0043 Html environ initialization Error\t"
    "0044 DefParms File Load Error\t"
    "0045 Parsing page Error\t"
    "0046 Control Command Error\t"
    "0047 Form Log failure\t"
    "0048 Query Params Error\t"
    "0049 Choose Selection\t"
    "0050 OverWrite?\t"
    "0051 Transaction Confirmation\t"
    "0052 No Transaction mode defined\t"
    "0053 No Transaction table defined\t"
    "0054 Extern SQL table not defined\t"
    "0055 Transaction Data Needed\t"
    "0056 'File Name:':'A40'\t"
    "0057 Transaction Bounds\t"
    "0058 Import Window\t"
    "0059 Deleting %s in %s,Updating %s in %s\t"
    "0060 All Files (%s),%s\t"
    "0061 FileStruct Files (%s),%s\t"
    "0062 Screen Files (%s),%s\t"
    "0063 Print Document Files (%s),%s\t"
    "0064 Script Files (%s),%s\t"
    "0065 AppSelect Files (%s),%s\t"
    "0066 Menu Files (%s),%s\t"
    "0067 PDF Files (%s),%s\t"
    "0068 Text Files (%s),%s\t"
    "0070 Help\t"
    "0071 Help Pages\t"
    "0072 Help Page not defined\t"
    "0073 Untitled Window #%s\t"
    "0074 Variables and Functions\t"
    "0075 About Box\t"
    "0076 Tillora Application Runtime, Copyright Tillora (%s)\r\n\r\n%s\r\n\r\n"
    "Version %s (%s %s %s %s)\r\n\r\nRunning:%s\r\nDefault:%s\r\nShared folder:%s\t"
    "0077 PgUp/PgDn Avail.\t"
    "0080 (Bigger than),(Smaller than),(Equal to),(From),(To)  ,(No Equal to)\t"
    "0081 Report Limits Capture\t"
    "0082 Device Selection\t"
    "0083 Speed:,Parity:,Lines:,Width:,Step:,View:\t"
    "0084 No Selection done\t"
    "0085 Table Selection\t"
    "0086 Limit Fields Selection\t"
    "0087 Relational Update\t"
    "0088 Target File\t"
    "0089 Relative,Secuential,Delimited,List";
const char kBlock3[] =
    "0090 Database access\t"
    "0091 'Host:':'A30'::%s,'Database:':'A30'::%s,'User:':'A30'::%s,'Password:':'P30'::%s,'Remember (Y/N):':'L1'\t"
    "0092 'Host:':'A30'::%s,'Database:':'A30','User:':'A30'::'postgres','Password:':'P30'\t"
    "0093 'Host:':'A30'::%s,'User:':'A30'::'postgres','Password:':'P30'\t"
    "0094 'Relational Update Type:':'N1'\t"
    "0095 'Target File:':'A255'::'%s','Append mode:':'L1'::'1'\t"
    "0096 Fields Selection\t"
    "0097 Save this Configuration?\t"
    "0098 Transaction selector\t"
    "0099 Update Expresion\t"
    "0100 'Update Expresion:':'A256'\t"
    "0101 Counted %s rows in %s\t"
    "0110 'Reports','\tCreate New,[$]','\tReports,[$]%APNAME%report.ppn'\t"
    "0111 'Transactions','"
    "\tExport','"
    "\t\tRelative,[$]4','\t\tSecuential,[$]20','\t\tDelimited,[$]52','\t\tList,[$]16404','"
    "\tImport','"
    "\t\tRelative,[$]5','\t\tSecuential,[$]21','\t\tDelimited,[$]53','"
    "\tIntern','"
    "\t\tCounter,[$]128','\t\tSelf Update,[$]1','\t\tRelational Update,[$]3','"
    "\t\tRelational Unupdate,[$]11','\t\tDeletion,[$]8','"
    "\tPredefinined,[$]0'\t"
    "0112 Extern Program has terminated with error code %s\t"
    "0113 'Document Title:':'A40','Multiline:':'L1','Avoid in Menu:':'L1'\t"
    "0114 Report Selection\t"
    "0115 Last session uncorrectly closed. Recovering data\t"
    "0116 'New Database:':'A20'\t"
    "0117 'January,February,March,April,May,June,July,August,September,October,November,December','[M] [D],[Y]'\t"
    "0118 'Server Backup Folder:':'A50'::'%s','Lan Backup Folder:':'A50'::'%s'\t"
    "0119 'Reorganization,Reorg'\t"
    "0120 'Help','\tHelp,Help','\tAbout,Help About'\t"
    "0121 Only Server Side Copy was done\t"
    "0130 Exit,Print,Save";
const char kBlock4[] =
    "1001 Please confirm shutdown\t"
    "1002 To begin using your POS, you must setup items.\r\nIt is needed to have a keyboard attached for this procedure.\r\nHit key 'adm' (Administration) to begin\t"
    "1003 Do you want to print the Cash report?\t"
    "1004 Administracion Menu\t"
    "1005 Items Maintenance (Buttons),User Configuration,Cash Close,Perido Close,Cancel\t"
    "1006 POS Configuation\t"
    "1007 Printer Selection\t"
    "1008 Attended by\t"
    "1009 Price Capture\t"
    "1010 Devolution amount\t"
    "1011 Do you want to print registry?\t"
    "1012 Delete Last Ticket (n. %s)?\t"
    "1013 Tickets Maintenance\t"
    "1014 'Ticket Number:':'N6'\t"
    "1015 'Name:':'A35':NOM$:NOM$,'Address:':'A35':DIR$:DIR$,'Fiscal ID.:':'A10':CIF$:CIF$,'Sellers:':'A60':VEN$:VEN$,'Adm. Password:':'P10':PSW$:PSW$,'Paralel Printer:':'L1':PPR:PPR\t"
    "1016 'Name:':'A35':NOM$:NOM$,'Address:':'A35':DIR$:DIR$,'Fiscal ID.:':'A10':CIF$:CIF$,'Sellers:':'A60':VEN$:VEN$,'Adm. Password:':'P10':PSW$:PSW$,'Printer:':'A20':WPR$:WPR$\t"
    "1017 'Adm. Password:':'P10'::''\t"
    "1021 No terminal folders found.";
// clang-format on

constexpr DynString Block(const char* b, size_t n) {
  return DynString{const_cast<char*>(b), uint16_t(n - 1)};
}
static_assert(sizeof kBlock1 < 65536 && sizeof kBlock2 < 65536 && sizeof kBlock3 < 65536 &&
              sizeof kBlock4 < 65536);

// ---- Module index ----------------------------------------------------------

constexpr uint16_t kModuleSection = kEnvSecDialog;  // texts in item 9.2
constexpr uint16_t kModuleItem = 2;
constexpr uint16_t kModuleBytesMax = 65535;  // one string, 16-bit end offsets

// The runtime's codes (below 1000) and the application's (1000 and up) each
// have their own range: one 256-code range from the first code could never
// hold a catalogue that spans 0001..0130 and 1001..1021.
constexpr uint16_t kFirstAppCode = 1000;
struct ModuleRange {
  bool used = false;
  uint16_t first = 0;
  uint16_t last = 0;
  uint16_t begin = 0;  // where the range's first text starts in item 9.2
  uint16_t ends[kMsgModuleMaxLines] = {};
};
struct ModuleIndex {
  uint8_t state = kMsgModuleNotTried;
  ModuleRange ranges[2];  // runtime, application
};
ModuleIndex g_module;

char g_empty[1] = {0};
DynString Empty() { return DynString{g_empty, 0}; }

// The number in the first four characters, read as atoi reads (leading
// blanks, a sign, digits). Unlike StrToInt, a yes-word is no number: a line
// reading "Y" is a comment, not code 1.
int ReadCode(DynString t) {
  if (StrCheck(t)) return 0;
  uint16_t n = t.length < 4 ? t.length : 4;
  uint16_t i = 0;
  while (i < n && (t.data[i] == ' ' || (t.data[i] >= '\t' && t.data[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < n && (t.data[i] == '+' || t.data[i] == '-')) negative = t.data[i++] == '-';
  int v = 0;
  while (i < n && t.data[i] >= '0' && t.data[i] <= '9') v = v * 10 + (t.data[i++] - '0');
  return negative ? -v : v;
}

// The range that holds code n, or null.
const ModuleRange* RangeOf(int n) {
  const ModuleRange& r = g_module.ranges[n >= kFirstAppCode ? 1 : 0];
  if (!r.used || n < r.first || n > r.last || n - r.first >= kMsgModuleMaxLines) return nullptr;
  return &r;
}

DynString ModuleText(const ModuleRange& r, int n) {
  DynString item = EnvGet(kModuleSection, kModuleItem);
  uint16_t k = uint16_t(n - r.first);
  uint16_t start = k ? r.ends[k - 1] : r.begin;
  uint16_t end = r.ends[k];
  // Somebody replaced item 9.2: better no text than someone else's bytes.
  if (end > item.length || start > end) return Empty();
  // A copy: a view into the store would move with the next store change.
  return StrCopy(StrSub(item, start, uint16_t(end - start)));
}

// The folders the program's own translations ship in, looked at after the
// shop's folders: "lang" beside the program, beside the build folder it sits
// in, or in the installed data folder.
const char* const kShippedModuleFolders[] = {"lang", "..\\lang", "..\\share\\tillora\\lang"};

// Whether a language code is letters only (it becomes part of a file name
// outside the shop's folders).
bool PlainCode(DynString lang) {
  if (StrIsError(lang) || lang.length == 0 || lang.length > 8) return false;
  for (uint16_t i = 0; i < lang.length; ++i)
    if (!std::isalpha(static_cast<unsigned char>(lang.data[i]))) return false;
  return true;
}

// Finds the module file: the first name matching the pattern in the first
// folder of item 0.5 (a list of folders is no folder to list), looked for as
// named and then in the folders of item 0.5. When none is there and a
// language is set (no "*" pattern: a shipped module of some other language
// must never be picked by chance), the module of that language among the
// program's own translations. Empty when there is none.
std::string FindModuleFile() {
  uint16_t mark = StrMark();
  DynString lang = EnvGet(kEnvSecSystem, kEnvItemLang);
  DynString name = StrFormat(200, "VM_LANG_%.*s.MSJ", lang.length ? int(lang.length) : 1,
                             lang.length ? lang.data : "*");
  DynString folders = EnvGet(kEnvSecSystem, kEnvItemDocPath);
  DynString found = ListFiles(PathJoin(ListField(folders, ',', 1), name));
  std::string path;
  if (!StrIsError(found) && found.length) {
    // The store may have moved since folders was read: read it again.
    DynString first = ListField(found, '\0', 1);
    path = StrView(FindInFolders(EnvGet(kEnvSecSystem, kEnvItemDocPath), first));
  } else if (PlainCode(lang) && !StrIsError(name)) {
    std::string program = FsProgramPath();
    size_t slash = program.rfind('\\');
    std::string home = slash == std::string::npos ? std::string() : program.substr(0, slash);
    for (const char* sub : kShippedModuleFolders) {
      if (home.empty()) break;
      std::string candidate = home + "\\" + sub + "\\" + std::string(StrView(name));
      if (FsExists(candidate) && !FsIsFolder(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  StrRelease(mark);
  return path;
}

// Queues every line of the file in section 37 (without its line end) and
// returns how many were queued. Reading stops at kMsgModuleMaxLines lines:
// such a module is ignored whole anyway. A line too long to queue is queued
// empty (it gives no text). 0xFFFF when the store cannot take even that; the
// lines queued so far are then taken off again.
uint16_t QueueModuleFile(const std::string& path) {
  FILE* f = FsOpen(path, "rb");
  if (!f) return 0;
  uint16_t count = 0;
  std::string line;
  bool failed = false;
  int c = 0;
  while (count < kMsgModuleMaxLines && !failed) {
    line.clear();
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
      any = true;
      if (c == '\n') break;
      if (line.size() < kStrMax) line.push_back(char(c));
    }
    if (!any) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (EnvQueuePush(StrMake(line.data(), uint16_t(line.size()))) != 0 &&
        EnvQueuePush(Empty()) != 0) {
      failed = true;
      break;
    }
    ++count;
    if (c == EOF) break;
  }
  std::fclose(f);
  if (failed) {
    for (uint16_t i = 0; i < count; ++i) EnvPop(kEnvSecFileLn);
    return 0xFFFF;
  }
  return count;
}

// Takes count lines off the queue and builds the index from them.
void BuildIndex(uint16_t count) {
  std::string texts;
  int previous_code = 0;
  ModuleIndex index;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t mark = StrMark();
    DynString line = EnvQueueTake();
    if (StrIsError(line)) {
      EnvPop(kEnvSecFileLn);  // the copy failed; the line still has to go
      StrRelease(mark);
      continue;
    }
    line = StrReplace(line, StrMake("\\n", 2), StrMake("\r\n", 2), true);
    int n = ReadCode(line);
    DynString text = StrSub(line, 5, 0xFFFF);
    ModuleRange& r = index.ranges[n >= kFirstAppCode ? 1 : 0];
    // A line is skipped when it gives no code, when its code does not come
    // after the previous one (a repeated or out-of-order code would make the
    // index point backwards), when it lies beyond the 256 codes counted from
    // the first of its range, or when its text would not fit in one string.
    bool take = !StrIsError(line) && n > 0 && n > previous_code &&
                (!r.used || n - r.first < kMsgModuleMaxLines) &&
                texts.size() + text.length <= kModuleBytesMax;
    if (take) {
      if (!r.used) {
        r.used = true;
        r.first = uint16_t(n);
        r.begin = uint16_t(texts.size());
      } else {
        uint16_t end = r.ends[r.last - r.first];
        for (int c = r.last + 1; c < n; ++c) r.ends[c - r.first] = end;
      }
      texts.append(text.data, text.length);
      r.ends[n - r.first] = uint16_t(texts.size());
      r.last = uint16_t(n);
      previous_code = n;
    }
    StrRelease(mark);
  }
  if (previous_code == 0) return;
  if (EnvSet(kModuleSection, kModuleItem, StrMake(texts.data(), uint16_t(texts.size()))) != 0)
    return;
  index.state = kMsgModuleLoaded;
  g_module = index;
}

// Where each four-digit code's text lies in its block, found once: the
// blocks are constant, and a search under the quote rule walks kilobytes.
struct BuiltinHit {
  uint16_t start = 0;
  uint16_t length = 0;
  uint8_t state = 0;  // 0 not looked up yet, 1 found, 2 absent
};
BuiltinHit g_builtin_hits[10000];

int DigitCode(DynString code4) {
  if (code4.length != 4) return -1;
  int n = 0;
  for (uint16_t i = 0; i < 4; ++i) {
    const char c = code4.data[i];
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}
}  // namespace

DynString MsgBuiltinText(DynString code) {
  if (StrCheck(code)) return Empty();
  DynString code4 = StrSub(code, 0, 4);
  const int digits = DigitCode(code4);
  DynString block;
  if (StrCompare(code4, StrMake("0999", 4)) > 0)
    block = Block(kBlock4, sizeof kBlock4);
  else if (StrCompare(code4, StrMake("0090", 4)) >= 0)
    block = Block(kBlock3, sizeof kBlock3);
  else if (StrCompare(code4, StrMake("0040", 4)) < 0)
    block = Block(kBlock1, sizeof kBlock1);
  else
    block = Block(kBlock2, sizeof kBlock2);
  BuiltinHit* hit = digits >= 0 ? &g_builtin_hits[digits] : nullptr;
  if (hit && hit->state == 1) return DynString{block.data + hit->start, hit->length};
  if (hit && hit->state == 2) return Empty();
  char needle_bytes[5];
  // StrSub gives at most four bytes; the bound says so to the compiler too.
  uint16_t n = code4.length < 4 ? code4.length : 4;
  for (uint16_t i = 0; i < n; ++i) needle_bytes[i] = code4.data[i];
  needle_bytes[n] = ' ';
  DynString needle = StrMake(needle_bytes, uint16_t(n + 1));
  // A code counts only at the start of a message, never inside a text.
  uint16_t pos = 0;
  for (uint16_t from = 0;; from = uint16_t(pos + 1)) {
    pos = StrFindTextFrom(block, from, needle, false);
    if (pos == kNotFound) {
      if (hit) hit->state = 2;
      return Empty();
    }
    if (pos == 0 || block.data[pos - 1] == '\t') break;
  }
  uint16_t start = uint16_t(pos + needle.length);
  uint16_t end = StrFindChar(block, start, '\t', false);
  if (end == kNotFound) end = block.length;
  DynString text = StrSub(block, start, uint16_t(end - start));
  if (hit) *hit = BuiltinHit{uint16_t(text.data - block.data), text.length, 1};
  return text;
}

DynString MsgText(DynString code) {
  if (StrCheck(code)) return Empty();
  if (g_module.state == kMsgModuleNotTried) {
    uint16_t mark = StrMark();
    MsgModuleLoad(nullptr, nullptr);
    StrRelease(mark);
  }
  int n = ReadCode(code);
  bool has_default = code.length > 4;
  if (n != 0 && g_module.state == kMsgModuleLoaded) {
    if (const ModuleRange* r = RangeOf(n)) return ModuleText(*r, n);
  } else if (n != 0 && has_default) {
    return StrSub(code, 5, 0xFFFF);
  }
  DynString text = MsgBuiltinText(code);
  // A module that lacks an application's message must not blank out the
  // default text its caller gave.
  if (text.length == 0 && n != 0 && has_default) return StrSub(code, 5, 0xFFFF);
  return text;
}

void MsgModuleLoad(MsgLoader alt, void* arg) {
  // Without a store there is nowhere to keep texts: try again once there is.
  if (g_module.state != kMsgModuleNotTried || !EnvBlock()) return;
  g_module.state = kMsgModuleTried;
  uint16_t mark = StrMark();
  std::string path = FindModuleFile();
  uint16_t count = 0;
  if (!path.empty())
    count = QueueModuleFile(path);
  else if (alt)
    count = alt(arg);
  if (count >= 1 && count < kMsgModuleMaxLines) {
    BuildIndex(count);
  } else if (count != 0xFFFF) {
    for (uint16_t i = 0; i < count; ++i) EnvPop(kEnvSecFileLn);
  }
  StrRelease(mark);
}

uint8_t MsgModuleState() { return g_module.state; }

void MsgModuleReset() { g_module = ModuleIndex{}; }

DynString MsgFormat(uint16_t max, DynString format, std::initializer_list<DynString> args) {
  if (Status c = StrCheck(format)) return StrError(c == kNothing ? BADINPUTDATA : c);
  uint16_t mark = StrMark();
  DynString out = StrAlloc(max);
  if (StrIsError(out)) return out;
  uint16_t used = 0;
  auto put = [&](const char* p, uint16_t n) {
    if (n > max - used) n = uint16_t(max - used);
    for (uint16_t i = 0; i < n; ++i) out.data[used + i] = p[i];
    used = uint16_t(used + n);
  };
  const DynString* next = args.begin();
  for (uint16_t i = 0; i < format.length && used < max;) {
    char c = format.data[i];
    if (c != '%') {
      put(&c, 1);
      ++i;
      continue;
    }
    if (i + 1 < format.length && format.data[i + 1] == '%') {
      put("%", 1);
      i = uint16_t(i + 2);
      continue;
    }
    // Flags, width and precision, then the conversion letter.
    uint16_t j = uint16_t(i + 1);
    while (j < format.length && std::strchr("-+ #0123456789.lh", format.data[j]) &&
           format.data[j] != 0)
      ++j;
    if (j >= format.length || !std::isalpha(static_cast<unsigned char>(format.data[j]))) {
      put(&c, 1);  // not a conversion: the "%" stays
      ++i;
      continue;
    }
    if (next != args.end()) {
      DynString a = *next++;
      if (!StrCheck(a)) put(a.data, a.length);
    }
    i = uint16_t(j + 1);
  }
  out.length = used;
  return StrKeep(mark, out);
}

}  // namespace tl
