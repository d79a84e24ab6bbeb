// The application's folders, %NAME% placeholders in file names, the search of
// a file along the default folders, and the path helpers.
//
// Paths inside the runtime use "\" as separator; platform/fs.h maps them to
// Linux paths at every file operation. A Linux path has no drive: "C:" and the
// like only appear in names written on Windows, and "the drive part" of a
// Linux path is empty (see APPPATH_DATA below).
//
// The folders are read afresh from environment section 0 on every call:
//   0.1 normalised command line  0.2 application name   0.3 description
//   0.4 language code            0.5 default folder(s)  0.6 documents folder
//   0.7 help folder              0.11 database connection "host,db,user,pw"
// Nothing here is cached. Results are new strings of the area (or views of
// constant text); a caller keeps them with its mark as usual.
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

// Items of environment section 0 read and written here.
constexpr uint16_t kEnvSystem = 0;
constexpr uint16_t kItemCommandLine = 1;
constexpr uint16_t kItemAppName = 2;
constexpr uint16_t kItemAppDescription = 3;
constexpr uint16_t kItemLanguage = 4;
constexpr uint16_t kItemDefaultFolder = 5;
constexpr uint16_t kItemDocsFolder = 6;
constexpr uint16_t kItemHelpFolder = 7;
constexpr uint16_t kItemDatabase = 11;

// Folder numbers. ORDER APPPATH: keep in step with kAppPathNames in paths.cpp.
enum AppPathNo : uint16_t {
  APPPATH_RUNPATH = 1,  // folder of the program (first word of item 0.1)
  APPPATH_DEFAULT,      // item 0.5
  APPPATH_DATA,         // "..\data" against item 0.5 (drives F: and up) or the docs folder
  APPPATH_DOCS,         // item 0.6, else the current folder
  APPPATH_HELP,         // item 0.7, else "Help" below item 0.5
  APPPATH_BACKUP,       // "Backups" below item 0.6
  APPPATH_BACKREL,      // current folder\Backups\host\database
};

// The folder n (1..7) as text; empty for other numbers or when it cannot be
// worked out. APPPATH_DATA takes item 0.5 as its base only when the program
// path starts with a drive letter of F: or above (or a lower-case letter);
// a Linux program path has no drive, so its base is APPPATH_DOCS.
DynString AppPath(uint16_t n);
// PathJoin(AppPath(n), name).
DynString AppPathJoin(DynString name, uint16_t n);

// The text with each %NAME% placeholder replaced: a folder name
// (APPPATH_...), else one of the environment variables ALLUSERSPROFILE,
// APPDATA, CommonProgramFiles, HOMEDRIVE, HOMEPATH, ProgramFiles, SYSTEMDRIVE,
// SystemRoot, TEMP, USERPROFILE (exactly, then ignoring case), else an
// application name (COMMANDLINE, APNAME, APDESCRIP, LANGMODULE, DOCPATH,
// DATAPATH, HELPPATH, DATABASE_HOST, DATABASE_DBNAME, DATABASE_USER,
// DATABASE_PASSW); any other name gives nothing. Placeholders inside a value
// are expanded too, up to a fixed depth, so a value that names itself cannot
// loop. A lone "%" stays. Error string 146 when the result passes 65,535
// bytes, 145 when the area is full; an error string argument comes back.
DynString ExpandName(DynString text);

// The first of: name as given, then each folder of the ","-list joined with
// name, that is an existing file (not a folder). Empty when none.
DynString FindInFolders(DynString folders, DynString name);
// Definition file extension of kind 1 ("PPN") or 2 ("PAN"); empty otherwise.
DynString DefinitionExt(int kind);
// FindInFolders(item 0.5, base + "." + DefinitionExt(kind)).
DynString FindDefinition(DynString base, int kind);

// A text for a person to read (a box, the console, a log) with every path in
// it in the operating system's form: each word (a run of characters other
// than blanks, line ends, quotes, "," and "()") that holds a "\" is mapped as
// the file layer maps a path going out ("\tmp\shop\TLDICC.DAT" becomes
// "/tmp/shop/TLDICC.DAT"). The text itself when it holds no "\"; an error
// string comes back; 146 when the result would be too long.
DynString PathsShown(DynString text);

// folder + "\" + name, "/" turned into "\" in both first; no "\" is added when
// either is empty, the folder ends with "\" or the name starts with one.
DynString PathJoin(DynString folder, DynString name);

// Flags of PathPart, combined in this order in the result.
constexpr int kPathDrive = 1;   // "C:" when the path has one
constexpr int kPathFolder = 2;  // "\a\b" (the root "\" alone when that is all)
constexpr int kPathName = 4;    // file name without extension
constexpr int kPathExt = 8;     // extension, joined with "." when after something
// The parts of path asked for by flags. A drive is the text up to the first
// ":" when that comes before any "\". PathPart(C:\a\b\f.txt, 3) = C:\a\b,
// 7 = C:\a\b\f, 8 = txt; PathPart(C:f.txt, 7) = C:f.
DynString PathPart(DynString path, int flags);
// The relative path applied to base: each leading ".." component walks base up
// one folder (a trailing "\" of base counts for nothing, the root stays the
// root); the rest is joined and "\.\" becomes "\". An absolute relative path
// (starting with "\" or a drive) is returned as it is.
DynString PathResolve(DynString base, DynString relative);
// name + "." + ext; name + ext (no ".") when name is empty.
DynString PathWithExt(DynString name, DynString ext);
// The name with language suffix n ("_en,_es,_fr,_de,_it", 1..5) inserted
// before the first "." of its file name (appended when it has none). n = -1
// takes the language of item 0.4 in "EN,ES,FR,DE,IT" (0 when absent); n = 0
// or another number returns the name unchanged.
DynString PathLanguage(DynString name, int n);

// Creates the folder and any missing parents. 0 when it exists afterwards;
// 163 (BADINPUTDATA) when the path has no folder or name part; 137
// (DISKWRITERROR) when it cannot be created. Errors are recorded with the path
// as context.
Status MakeFolder(DynString path);
// The bare names of the files matching pattern (a folder, "\", then a
// wildcard name with "*" and "?", ignoring case), each followed by a NUL, the
// last NUL dropped, in byte order. Error string 164 (File Not Found) when
// none match or the folder cannot be read; 146 when the list passes 65,535
// bytes.
DynString ListFiles(DynString pattern);
// The current folder ("\home\shop"); empty on failure.
DynString CurrentFolder();
// The process environment variable (exact name, then ignoring case); empty
// when unset or name is empty. The ten folder variables that ExpandName knows
// come back with "\" separators, and TEMP is "\tmp" when unset.
DynString EnvVar(DynString name);
// A fresh file name in the TEMP folder with the extension ext (created empty,
// so no one else is handed it). Empty when no file could be created there.
DynString TempFileName(DynString ext);
// File-name suffix by number from ",FD,DIR,NDX,TMP,TXT" (1 is empty, 2 "FD"
// ... 6 "TXT"); bit 0x80 asks for lower case. Empty for other numbers.
DynString KindSuffix(uint16_t number);

// Folder setup of start-up. Mode 1: item 0.5 = APPPATH_RUNPATH unless set.
// Mode 2: item 0.5 = the DPATH option ("/" read as "\"), or "..\APPS"
// resolved against the current folder when the option is empty, replacing
// whatever it held. Then, when item 0.7 is empty, item 0.7 = "Help" below
// item 0.5. 0, or the code of the first store that failed (163 for another
// mode).
Status SetFolders(int mode);

// The address shown at the end of the status line.
constexpr const char* kMakerAddress = "www.tillora.example";
// The status line of screens that ask for one:
// " <text>  |  <date>  |  <database> <folder> |  <address>  " with the
// caller's text (item 0.3 when empty), today's date in style 1, the database
// name (field 2 of item 0.11, unquoted) and the last component of the current
// folder. New string; 146 when too long, 145 when the area is full.
DynString StatusLineText(DynString caller_text);

// The application prefix: the first two characters of the first ":"-field of
// item 0.2 (shorter when the item is).
DynString AppPrefix();

}  // namespace tl
