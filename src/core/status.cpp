// Names of status codes and modules, and the recorded error.
#include "core/status.h"

namespace tl {

namespace {

// ORDER STATUS: codes 121..185.
const char* const kStatusNames[] = {
    "Undefined",              // 121
    "User Canceled",          // 122
    "Null Expression",        // 123
    "Undef.Warning",          // 124
    "Type Warning",           // 125
    "Bad user data",          // 126
    "Out of Data",            // 127
    "Type Mismatch",          // 128
    "Loop Failure",           // 129
    "Disk I/O",               // 130
    "File I/O",               // 131
    "Procedure Execution",    // 132
    "PRCSTCKERROR",           // 133
    "TRANSUPERROR",           // 134
    "VARHANDLERROR",          // 135
    "DISKREADERROR",          // 136
    "DISKWRITERROR",          // 137
    "DISKOPENERROR",          // 138
    "NETACCESERROR",          // 139
    "BADEXPRESION",           // 140
    "INTERNALERROR",          // 141
    "FARHEAPINIERR",          // 142
    "Screen Environ",         // 143
    "INDEXCMDERROR",          // 144
    "OUTOFMEMORY",            // 145
    "STRINGTOOLONG",          // 146
    "SINTAXERROR",            // 147
    "FEATUREREMOVED",         // 148
    "DIMSTRUCERROR",          // 149
    "BADSTRINGTYPE",          // 150
    "BADFILENUMBER",          // 151
    "FORMATFAILURE",          // 152
    "STRCONCATERR",           // 153
    "MEMORYALLOCERR",         // 154
    "EXPCALCERROR",           // 155
    "LOADSTRERROR",           // 156
    "VARNAMEERROR",           // 157
    "BADCOMMANDLINE",         // 158
    "STROUTBOUND",            // 159
    "MEMTESTERROR",           // 160
    "FILEOUTBOUND",           // 161
    "SQLERROR",               // 162
    "BADINPUTDATA",           // 163
    "File Not Found",         // 164
    "File Exist",             // 165
    "File Opening",           // 166
    "CHILDEXECERROR",         // 167
    "DATAOUTBOUND",           // 168
    "FILENOTINIT",            // 169
    "COMMONCTLERROR",         // 170
    "DEVICETIMEOUT",          // 171
    "DEVICEIOERROR",          // 172
    "SYSTEMCMDERROR",         // 173
    "User Check Fail",        // 174
    "Permission Denied",      // 175
    "StructMemError",         // 176
    "ScreenStructErr",        // 177
    "Memory Leaks",           // 178
    "Windows Control Error",  // 179
    "Memory Overflow",        // 180
    "Variable ScreenField",   // 181
    "Undefined",              // 182 has no name of its own
    "Data Already exist",     // 183
    "Only Local Access",      // 184
    "Graphic Support Low",    // 185
};
// Ties the table's length to the code range, so a dropped or extra name stops the build. Two names
// swapped would still compile, which is why the order has to follow the constants in status.h.
static_assert(sizeof(kStatusNames) / sizeof(kStatusNames[0]) == 185 - 121 + 1);

// ORDER MODULE
const char* const kModuleNames[] = {
    "",         "STRINGINIT",    "STRINGASSIGN",    "STRCONCAT",   "VARNMASSIGN",   "SQLCONNECT",
    "SQLEXEC",  "EXEC_COMPILER", "Malloc-MemAcums", "ExecRunTime", "VarStruct",     "ExpExec",
    "Sort",     "BufferFld",     "DynStrings",      "StructFuncs", "FormatStrings", "Streams",
    "DataFile", "LocalLists",    "Screens",         "Devices",     "HtmlScan",
};
// ModCount is the enum's closing value, 23 here: the empty name for ModNone plus 22 modules.
static_assert(sizeof(kModuleNames) / sizeof(kModuleNames[0]) == ModCount);

// Repeats the names above from entry 1 on, leaving out the empty one. No assertion links the two,
// so a new module has to be added in both places by hand.
const char kModuleList[] =
    "STRINGINIT,STRINGASSIGN,STRCONCAT,VARNMASSIGN,SQLCONNECT,SQLEXEC,EXEC_COMPILER,"
    "Malloc-MemAcums,ExecRunTime,VarStruct,ExpExec,Sort,BufferFld,DynStrings,StructFuncs,"
    "FormatStrings,Streams,DataFile,LocalLists,Screens,Devices,HtmlScan";

// 0 means that nothing is recorded, and ErrorRecord tests it to let the first error in.
uint16_t g_code = 0;
uint16_t g_location = 0;

}  // namespace

const char* StatusName(Status code) {
  // Runs before the subtraction so the index stays within the table: 128 reads entry 7, while 0
  // and 0xFFFF get the fallback.
  if (code < 121 || code > 185) return "Undefined";
  return kStatusNames[code - 121];
}

// The result is never null, so callers can print it unchecked.
const char* ModuleName(uint16_t module) { return module < ModCount ? kModuleNames[module] : ""; }

const char* ModuleNameList() { return kModuleList; }

uint16_t ErrorRecord(int cond, uint16_t location, Status code, uint16_t result) {
  if (cond == 0) return result;
  // With cond 1, code 131 followed by 136 leaves 131 recorded, and a warning such as 124 is
  // dropped. 0xFFFF passes the test as an error. Recording code 0 with cond 2 lets the next error
  // in again.
  if (cond == 2 || (g_code == 0 && code >= kFirstError)) {
    g_code = code;
    g_location = location;
  }
  return result;
}

// Location 16 with code 146 gives 0x00100092. The cast comes first so that the shift is done
// unsigned, even for locations of 0x8000 and above.
uint32_t ErrorRecorded() { return (uint32_t(g_location) << 16) | g_code; }

}  // namespace tl
