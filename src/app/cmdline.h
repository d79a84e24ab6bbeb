// The command line: its normalisation into environment item 0.1 and the
// lookup of its options.
//
// An option is written "/", its name, "=" or ":", and its value; "-" and "--"
// may stand for "/" (the normalisation rewrites them). A value ends at the
// next blank, ":", "&" or "/" outside quotes, so a value holding one of these
// (a Linux folder, say) must be quoted: /DPATH="/srv/shop/APPS".
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// Longest command line accepted (the longest a Windows process can be given);
// a longer one is refused with 158 (BADCOMMANDLINE).
constexpr uint16_t kCmdLineMax = 32767;

// Option numbers (positions in the option table, from 1) that the runtime reads.
constexpr uint16_t kOptApName = 2;
constexpr uint16_t kOptDPath = 4;
constexpr uint16_t kOptMode = 13;
constexpr uint16_t kOptTrace = 14;
constexpr uint16_t kOptLang = 20;  // language of the messages, one of kLanguageList

// The languages the program speaks, in their fixed order.
constexpr const char* kLanguageList = "EN,ES,FR,DE,IT";

// The option table "?;HELP,APNAME,APSTART,DPATH,...,PASSW,LANG".
DynString CmdOptionTable();

// The normalised line: blanks and tabs trimmed at both ends, runs of blanks
// outside quotes made single, then " --" and " -" outside quotes written
// " /". New string; an error string argument comes back.
DynString NormaliseCommandLine(DynString line);
// Normalises line into item 0.1. 0; 158 (BADCOMMANDLINE, recorded, with the
// start of the line as context) when the line is longer than kCmdLineMax; the
// store's code when it cannot hold it.
Status StoreCommandLine(DynString line);
// The command line of an argument vector as one text: the program's own path
// (argv[0] as a fallback, "/" read as "\"), in double quotes when it holds a
// blank, then the other arguments joined by single blanks, a last character of
// code 13 or less dropped. Error string 158 (recorded, with context) when it
// would pass kCmdLineMax; 145 when the area is full.
DynString CmdLineFromArgs(int argc, const char* const* argv);

// The value of the option name in item 0.1, cleaned (trimmed, unquoted, upper
// case unless it was quoted or padded). When empty, the name is tried again in
// lower case (first character code 96 or less) or upper case (otherwise).
// Empty when absent.
DynString CmdOptionByName(DynString name);
inline DynString CmdOptionByName(const char* name) { return CmdOptionByName(StrFromZ(name)); }
// The value of option k of the table; empty for a number outside it.
DynString CmdOption(uint16_t k);
// Position (from 1) of option k's value among the fields of the ","-list; 0
// when the value is empty or not in the list.
uint16_t CmdOptionIn(uint16_t k, DynString list);
// The trace flags for _TRACE: the TRACE option read as a yes-word (1) or a
// decimal integer (missing: 0), with bit 0x0001 always set.
int16_t CmdTraceFlags();

}  // namespace tl
