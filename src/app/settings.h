// Settings files: text files whose lines are statements of the expression
// language (normally NAME=value assignments), loaded into the variables at
// start-up and rewritten when the user changes a setting; and the language
// variables file, whose lines NAME=NNNN set variables to message texts.
//
// Line ends (CR LF or LF) count as ";" statement separators. A settings file
// is read whole, so it may hold at most 65,535 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/strarea.h"

namespace tl {

// Expands the name (ExpandName), finds it as given or in the folders of item
// 0.5 and executes its text as statements. 0; the first code of 128 or more
// of a failing statement (recorded by the evaluator with the statement as
// context; the file name is added to the context); when the file is missing
// or empty, 164 (File Not Found, recorded, the expanded name as context) if
// must_exist is set, else 0; 146 (recorded) for a file too long to be one
// text.
Status SettingsLoad(DynString name, bool must_exist);
// Rewrites the file (name expanded, not searched) with one assignment per
// entry of the ","-list, each NAME or NAME=VARIABLE (NAME assigned the
// current value of VARIABLE, or of NAME), followed by the file's earlier
// statements for other names, one statement per line; then loads it again
// (must exist). The new text replaces the old file only once it is completely
// written, so a failure leaves the old file whole. 0, a variable's read error
// (nothing written), 137 (DISKWRITERROR, recorded, name as context) when the
// file cannot be written, or what the load returns.
Status SettingsSave(DynString name, DynString entries);
// Rewrites the settings file at path (a runtime path, neither expanded nor
// searched): the given statements first (the first one of each name), then
// the file's earlier statements for other names, one statement per line (or
// all joined by ";" on one line); then loads it (must exist). The new text replaces the old file
// only once it is completely written. 0, 146/164 for an unreadable old file, 137 (DISKWRITERROR,
// recorded, path as context), or what the load returns.
Status SettingsRewrite(const std::string& path, const std::vector<std::string>& statements,
                       bool one_per_line);
// A text as an expression literal: quoted pieces joined by "+" (double quotes
// when it holds "'"), CR LF as .lf$ and a lone CR or LF as FN$CHRS(n), since a
// line end would split the statement when the file is read back.
std::string SettingsLiteral(std::string_view text);
// The assignment statement that sets name to the current value of variable:
// NAME=text for integer and number variables (up to _PRECIS decimals),
// NAME='text' for strings (double quotes when the text holds "'", pieces
// joined with "+" when it holds both, CR LF as .lf$, a lone CR or LF as
// FN$CHRS(n)). New
// string; the read error of the variable as an error string.
DynString SettingsAssignment(DynString name, DynString variable);

// Loads the language variables file, the application prefix followed by
// "LANGVARS.DAT", found as by FindInFolders in item 0.5: each line NAME=NNNN
// sets variable NAME to the text of message NNNN (empty for an unknown code);
// blank lines are skipped. Returns the result of the last assignment; 0 when
// the file is missing or has none. Not an error for start-up.
Status LangVarsLoad();

}  // namespace tl
