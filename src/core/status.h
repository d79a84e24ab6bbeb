// Status codes, their names, the module numbers of error locations, and the
// process-wide recorded error. Every operation of the runtime returns a 16-bit
// status: 0 success, 1..121 warnings and soft results, 122..185 named codes,
// 128 and above errors, 0xFFFF "nothing".
#pragma once
#include <cstdint>

namespace tl {

using Status = uint16_t;

constexpr Status kOk = 0;
constexpr Status kNothing = 0xFFFF;
constexpr Status kFirstError = 128;
constexpr Status kUndefined = 121;

// ORDER STATUS: keep in step with the names table in status.cpp.
constexpr Status UserCanceled = 122;
constexpr Status NullExpression = 123;
constexpr Status UndefWarning = 124;
constexpr Status TypeWarning = 125;
constexpr Status BadUserData = 126;
constexpr Status OutOfData = 127;
constexpr Status TypeMismatch = 128;
constexpr Status LoopFailure = 129;
constexpr Status DiskIO = 130;
constexpr Status FileIO = 131;
constexpr Status ProcedureExecution = 132;
constexpr Status PRCSTCKERROR = 133;
constexpr Status TRANSUPERROR = 134;
constexpr Status VARHANDLERROR = 135;
constexpr Status DISKREADERROR = 136;
constexpr Status DISKWRITERROR = 137;
constexpr Status DISKOPENERROR = 138;
constexpr Status NETACCESERROR = 139;
constexpr Status BADEXPRESION = 140;
constexpr Status INTERNALERROR = 141;
constexpr Status FARHEAPINIERR = 142;
constexpr Status ScreenEnviron = 143;
constexpr Status INDEXCMDERROR = 144;
constexpr Status OUTOFMEMORY = 145;
constexpr Status STRINGTOOLONG = 146;
constexpr Status SINTAXERROR = 147;
constexpr Status FEATUREREMOVED = 148;
constexpr Status DIMSTRUCERROR = 149;
constexpr Status BADSTRINGTYPE = 150;
constexpr Status BADFILENUMBER = 151;
constexpr Status FORMATFAILURE = 152;
constexpr Status STRCONCATERR = 153;
constexpr Status MEMORYALLOCERR = 154;
constexpr Status EXPCALCERROR = 155;
constexpr Status LOADSTRERROR = 156;
constexpr Status VARNAMEERROR = 157;
constexpr Status BADCOMMANDLINE = 158;
constexpr Status STROUTBOUND = 159;
constexpr Status MEMTESTERROR = 160;
constexpr Status FILEOUTBOUND = 161;
constexpr Status SQLERROR = 162;
constexpr Status BADINPUTDATA = 163;
constexpr Status FileNotFound = 164;
constexpr Status FileExist = 165;
constexpr Status FileOpening = 166;
constexpr Status CHILDEXECERROR = 167;
constexpr Status DATAOUTBOUND = 168;
constexpr Status FILENOTINIT = 169;
constexpr Status COMMONCTLERROR = 170;
constexpr Status DEVICETIMEOUT = 171;
constexpr Status DEVICEIOERROR = 172;
constexpr Status SYSTEMCMDERROR = 173;
constexpr Status UserCheckFail = 174;
constexpr Status PermissionDenied = 175;
constexpr Status StructMemError = 176;
constexpr Status ScreenStructErr = 177;
constexpr Status MemoryLeaks = 178;
constexpr Status WindowsControlError = 179;
constexpr Status MemoryOverflow = 180;
constexpr Status VariableScreenField = 181;
constexpr Status DataAlreadyExist = 183;
constexpr Status OnlyLocalAccess = 184;
constexpr Status GraphicSupportLow = 185;

// The name of a code of 121..185 ("Type Mismatch"); "Undefined" for any other.
const char* StatusName(Status code);

// Module numbers of error locations (1..22); 0 is "none".
// ORDER MODULE: keep in step with the module names table in status.cpp.
enum Module : uint16_t {
  ModNone = 0,
  ModStringInit,
  ModStringAssign,
  ModStrConcat,
  ModVarNmAssign,
  ModSqlConnect,
  ModSqlExec,
  ModExecCompiler,
  ModMalloc,  // "Malloc-MemAcums"
  ModExecRunTime,
  ModVarStruct,
  ModExpExec,
  ModSort,
  ModBufferFld,
  ModDynStrings,
  ModStructFuncs,
  ModFormatStrings,
  ModStreams,
  ModDataFile,
  ModLocalLists,
  ModScreens,
  ModDevices,
  ModHtmlScan,
  ModCount
};

// "STRINGINIT" ... "HtmlScan"; empty text for 0 or an unknown number.
const char* ModuleName(uint16_t module);
// The whole comma list of module names, in order.
const char* ModuleNameList();

// The recorded error: only the first error of 128 or more is kept until it is
// cleared. cond 0: nothing; cond 2: record unconditionally (ErrorRecord(2, 0,
// 0, x) clears). Returns result unchanged so callers can write
// `return ErrorRecord(1, ModStreams, code, code);`.
uint16_t ErrorRecord(int cond, uint16_t location, Status code, uint16_t result);
// Code in the low half, location in the high half.
uint32_t ErrorRecorded();

}  // namespace tl
