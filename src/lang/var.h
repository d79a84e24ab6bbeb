// Variables: typed by the marker characters of their name and kept in the
// environment store (names, string values), the system integers (integer
// values) and the system numbers (number values).
//
// Kinds, by the first of these found anywhere in the name: "@" none (not a
// variable), "(" array form, "$" string, "#" number, otherwise a 16-bit
// integer. A variable's index is its position, from 0, in the comma list of
// its kind (items 0..3 of section 12: integer, number, string, array form).
// Integer variable n is system integer n, number variable n system number n,
// string variable n item n of section 13; array n is element n of record
// table 6. Names are compared byte for byte ('Total$' and 'TOTAL$' differ).
//
// Values cross this interface as in the expression evaluator: a string value
// is its text, a numeric value an 8-byte string holding the scaled 64-bit
// integer (empty reads 0, any other length -1).
//
// The system-value provider (hook 0, set by the screens module at start-up).
// Its real type is SysValueHook:
//   Status Provider(uint16_t mode, DynString name, DynString* value);
//   mode 1 (kSysValueRead): VarGet offers a name beginning with "_". The
//     provider answers by setting *value to a text (a view, or a string it
//     made in the string area; VarGet copies it and releases the rest) and
//     returning 0. The text is converted to the name's kind: for integer and
//     number names it is read as a decimal number, for string names it stays.
//   mode 5 (kSysValueWrite): VarSet offers a name beginning with "_" with
//     *value the value being assigned (a text for "$" names, an 8-byte number
//     otherwise). Returning 0 means the provider took it and the store is not
//     touched.
//   In both modes kNothing (0xFFFF) means "not mine": the store answers. Any
//   other code is an error that VarGet / VarSet return as they are.
// With no provider installed the store alone answers.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

enum class VarKindCode : uint8_t { Integer, Number, String, ArrayForm, None };

struct VarRef {
  VarKindCode kind;
  int index;  // -1 when absent
};

// Modes of the system-value provider and its function type.
constexpr uint16_t kSysValueRead = 1;
constexpr uint16_t kSysValueWrite = 5;
using SysValueHook = Status(uint16_t mode, DynString name, DynString* value);

// The typed-number reader of the formatting module (ParseTypedNumber), which
// VarSetText uses for flag 0; installed at start-up, as the formatting module
// comes after this one. It gives the plain number text of what a user typed
// (the user's decimal separator read as "."). Without it the plain reader.
constexpr uint16_t kHookTypedNumber = 20;
using TypedNumberHook = DynString(DynString text);

// Items of section 12: the name list of each kind.
constexpr uint16_t kVarListInteger = 0;
constexpr uint16_t kVarListNumber = 1;
constexpr uint16_t kVarListString = 2;
constexpr uint16_t kVarListArray = 3;

// System integers, numbered by their creation order in VarsInit. The numbers
// 0, 31, 32, 36 and 41 are also named in core/tables.h (kSysAuxStat...).
// ORDER SYSVARS: keep in step with the list in var.cpp.
constexpr uint16_t kSysRelRes = 1;
constexpr uint16_t kSysCurFil = 2;
constexpr uint16_t kSysCurEdFld = 3;
constexpr uint16_t kSysDevHig = 4;
constexpr uint16_t kSysDevWid = 5;
constexpr uint16_t kSysDevLin = 6;
constexpr uint16_t kSysDevPos = 7;
constexpr uint16_t kSysDevPag = 8;
constexpr uint16_t kSysCurRow = 9;
constexpr uint16_t kSysStat = 10;
constexpr uint16_t kSysLastKey = 11;
constexpr uint16_t kSysSgn = 12;
constexpr uint16_t kSysUpStat = 13;
constexpr uint16_t kSysIer = 14;
constexpr uint16_t kSysSysCompat = 15;
constexpr uint16_t kSysSqlStk = 16;
constexpr uint16_t kSysCount = 17;
constexpr uint16_t kSysHCount = 18;
constexpr uint16_t kSysAdmStat = 19;
constexpr uint16_t kSysCompat = 20;
constexpr uint16_t kSysScrStat = 21;
constexpr uint16_t kSysLMax = 22;
constexpr uint16_t kSysLNum = 23;
constexpr uint16_t kSysLLst = 24;
constexpr uint16_t kSysHNum = 25;
constexpr uint16_t kSysSafe = 26;
constexpr uint16_t kSysLb = 27;
constexpr uint16_t kSysAux = 28;
constexpr uint16_t kSysKeyMap = 29;
constexpr uint16_t kSysSerial = 30;
constexpr uint16_t kSysBYear = 33;
constexpr uint16_t kSysBkYear = 34;
constexpr uint16_t kSysDx = 35;
constexpr uint16_t kSysOutHnd = 37;
constexpr uint16_t kSysDate = 38;
constexpr uint16_t kSysDocSt = 39;
constexpr uint16_t kSysWMaxRow = 40;
constexpr uint16_t kSysUser02 = 42;
constexpr uint16_t kSysUser03 = 43;
constexpr uint16_t kSysVarCount = 44;
// The string variables VarsInit creates after the system integers.
constexpr uint16_t kVarAcum = 0;   // _ACUM$
constexpr uint16_t kVarAcumX = 1;  // _ACUMX$
constexpr uint16_t kVarLText = 2;  // _LTEXT$
// Bit of _COMPAT that turns the screen-field type variables off.
constexpr uint16_t kCompatNoFieldTypeVars = 1024;

// The kind of a name (an error string is of kind none).
VarKindCode VarKind(DynString name);
// (kind, index); index -1 when the variable does not exist.
VarRef VarFind(DynString name);
// Pushes the value as the newest string of the area: text for strings, an
// 8-byte scaled number for integers and numbers. A variable that does not
// exist reads 0 or empty. 0, or 147 for names of kind none or array form, 145
// when the area is full, or the provider's error code.
Status VarGet(DynString name);
// Assigns the value (a text, or an 8-byte scaled number) creating the variable
// when absent. Integer variables take the value rounded half away from zero,
// in 16 bits. 0, or 147 (kind none or array form), 157 (cannot be created:
// store full, or a name that is empty or holds a comma or a quote), 159
// (string value does not fit the store), 176 (system table cannot grow), or
// the provider's error code.
Status VarSet(DynString name, DynString value);
// Assigns a whole number: whole × 10^P for integer and number variables, its
// decimal text for string variables. Fails as VarSet.
Status VarSetInteger(DynString name, int64_t whole);
// Assigns a text to a variable or to an array element ('P#(2)', 'M$(1;2)';
// indices are numbers or variable names, separated by ";" or ","). Number flag
// 0 reads the text as a typed number first (kHookTypedNumber: the user's
// separators, reading stops at the first character not accepted in a typed
// number). The value then follows the
// target's kind: a string target keeps the text, a numeric target reads it as
// a number. 0, 128 for any other form of name, or the failure of VarSet /
// ArraySet.
Status VarSetText(DynString name, DynString text, int number_flag);
// Sets the integer variable named after a data file, in lower case, to its
// file number. Fails as VarSet.
Status VarSetFileNumber(DynString file_name, uint16_t number);
// Type code and width of a type-V screen field whose width place holds n: the
// value of the string variable "_V" + n + "$" ('A30' gives 'A' and 30). 0; 181
// when the variable is missing or does not hold a type code of
// "123456789ABCDFLNTV" followed by a width. When bit 1024 of _COMPAT is set the
// look-up is off: 0 with type 'V' and the width n as declared.
Status VarFieldType(DynString n, char* type, uint16_t* width);
Status VarFieldType(uint16_t n, char* type, uint16_t* width);
// Creates the store, the record tables and the system variables (_PRECIS is
// system integer 32). The first failure is returned and stops the rest.
Status VarsInit();
// Frees the array blocks, the record tables and the store. Returns 0 or the
// first array block that could not be freed (its MemFree code); the tables and
// the store are freed in any case.
Status VarsDone();

// ---- Helpers shared by the variable, array and expression code --------------

// Position from 0 of name in name list `list` (kVarList*), or -1.
int VarListFind(uint16_t list, DynString name);
// Appends name to name list `list`; its index in *index. 157 when the name
// cannot be listed (empty, or holding a comma or a quote) or the store is full.
Status VarListAdd(uint16_t list, DynString name, int* index);
// A numeric value as the evaluator keeps it: 8 bytes are the number, an empty
// string 0, any other length -1.
int64_t VarValueNumber(DynString value);

// ---- Arrays (record table 6, element blocks of owner tag 10) --------------

// Record of an array, 28 bytes in table 6 at the array's index.
constexpr uint16_t kArrayRecordSize = 28;
constexpr uint16_t kArrayMaxDims = 4;
// Largest block of elements an array may take.
constexpr uint32_t kArrayMaxBytes = 16u << 20;
// The width of the elements of a string array made by reading an element of
// it in an expression ('L$(4)'), which has no text to size them by: blanks of
// the width of the widest common text field (A40).
constexpr uint16_t kArrayStringWidth = 40;

struct ArrayInfo {
  VarKindCode kind;  // Integer, Number or String
  uint16_t element_size;
  uint32_t elements;
  uint16_t dims;                  // 1..4
  uint16_t sizes[kArrayMaxDims];  // bound + 1 of each dimension, 0 unused
  uint8_t* block;                 // the elements, last index fastest
};

// Describes the array of that name (with or without its "("); 0, or 149 when
// it does not exist, 147 for a name that is not an array's.
Status ArrayFind(DynString name, ArrayInfo* info);
// Pushes element (indices) of the array as the newest string: integers scaled
// to a number, numbers unchanged, strings as their full fixed-width text.
// indices are scaled numbers (as evaluated), rounded to whole numbers. An array
// that does not exist is made with the indices as bounds, elements 0, or each
// the text init for a string array. 0; 147 (kind none, one element in all,
// element size 0, no index); 149 (more than 4 indices, or more indices than the
// array has dimensions); 168 (negative index or
// element beyond the array); 145 (block or area); 157 (name cannot be listed);
// 176 (record table).
Status ArrayGet(DynString name, const int64_t* indices, uint16_t count, DynString init);
// Writes the value into element (indices): integers take the value divided by
// 10^P with the fraction dropped, in 16 bits; numbers the 8 bytes; strings the
// value's characters from the element's first one, cut at the element width.
// 0; 149 when the array does not exist, more than 4 indices or more indices
// than the array has dimensions; 147; 168.
Status ArraySet(DynString name, const int64_t* indices, uint16_t count, DynString value);
// Makes a one-dimensional array hold at least elements elements, keeping the
// values it has; the new ones are 0 (blanks for text). 0 (also when it is
// large enough already); 149 when it does not exist or has more dimensions;
// 168 beyond 65,535 elements or kArrayMaxBytes; 145; 176.
Status ArrayGrow(DynString name, uint32_t elements);
// Frees the element blocks of every array, from the last to the first, and
// record table 6. 0, or the first MemFree failure (the rest are then kept).
Status ArraysFree();

}  // namespace tl
