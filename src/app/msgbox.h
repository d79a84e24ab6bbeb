// Message boxes and the answers they give, the About box and the help texts.
//
// Every box goes through one provider function: the window system installs
// its own; until then (and in the console tool) the console provider writes the
// box to standard error and, when standard input is a terminal, reads the
// answer from it. The provider is responsible for everything that happens on
// the screen (discarding queued input when no window is open, the owner, the
// modal loop); it returns the pressed button. MsgBox turns the button into the
// answer: the yes letter of message 0011 for OK, Retry and Yes, the no letter
// for No, 3 for Cancel, Abort and Ignore.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/status.h"
#include "core/strarea.h"
#include "platform/ws_defs.h"

namespace tl {

// Box kinds.
constexpr int kBoxInfo = 0;         // OK, information icon
constexpr int kBoxWarning = 1;      // OK, warning icon
constexpr int kBoxOkCancel = 2;     // OK and Cancel, information icon
constexpr int kBoxError = 3;        // OK, error icon
constexpr int kBoxRetryCancel = 4;  // Retry and Cancel, error icon
constexpr int kBoxYesNo = 5;        // Yes and No, information icon
constexpr int kBoxYesNoCancel = 6;  // Yes, No and Cancel, information icon
constexpr int kBoxKinds = 7;

// The answer of a Cancel, Abort or Ignore button.
constexpr uint16_t kAnswerCancel = 3;
// Continuation codes of AskThen.
constexpr uint16_t kAskYes = 3152;
constexpr uint16_t kAskNo = 3153;

// The window-system style of a kind (0x40, 0x30, 0x41, 0x10, 0x15, 0x44,
// 0x43); kind 0's style for an unknown kind.
uint32_t MsgBoxStyle(int kind);
// The code of a kind's default caption ("0014", "0012" or "0013").
const char* MsgBoxCaptionCode(int kind);

// Shows a box and returns the pressed button (IDOK, IDCANCEL, IDRETRY, IDYES,
// IDNO, ...), or 0 when no box could be shown. text and caption are
// Windows-1252 bytes; owned is false for a box that must not depend on any
// window (the assertion box).
using MsgBoxProvider = int (*)(std::string_view text, std::string_view caption, int kind,
                               bool owned);
// Installs the provider (null: the console provider again); returns the one it
// replaces.
MsgBoxProvider MsgBoxSetProvider(MsgBoxProvider provider);
// The provider boxes go through now (the console provider when none is set).
MsgBoxProvider MsgBoxGetProvider();
// The console provider (see above); the first button when standard input is
// not a terminal or gives no answer.
int MsgBoxConsole(std::string_view text, std::string_view caption, int kind, bool owned);
// The console provider on given streams: writes the box (as UTF-8) to out and,
// when interactive, reads answers from in until one names a button (its
// first letter, or a letter of message 0011 for Yes and No); an empty line or
// the end of input takes the first button.
int MsgBoxOnStreams(std::FILE* in, std::FILE* out, bool interactive, std::string_view text,
                    std::string_view caption, int kind);

// Shows text in a box of the kind with the caption (message of the kind's
// default caption when empty) and returns the answer: the yes or no letter of
// message 0011 ("Y", "N" in English) or 3. An unknown kind is shown as kind 0.
// 179 (Windows Control Error) when the provider could not show the box.
uint16_t MsgBox(DynString text, DynString caption, int kind);
// 1 when a Yes/No box (kind 5) is answered with the yes letter, else 0.
int AskYesNo(DynString text);
// Called with kAskYes or kAskNo; its result becomes AskThen's.
using AskContinuation = uint16_t (*)(uint16_t answer);
// Asks with a kind 5 box. A box result of 128 or more comes back unchanged;
// otherwise y = whether the answer is one of the yes letters of message 0011:
// with a continuation its result for kAskYes or kAskNo, without one y.
uint16_t AskThen(DynString question, DynString caption, AskContinuation next);
// Shows text in a kind 0 box; 0.
Status InfoBox(DynString caption, DynString text);

// The About box: message 0076 (cut to 1,024 characters) filled with the year,
// the description (item 0.3), the version, the language (item 0.4), x, the
// program path and the default and data folders; shown in a kind 0 box with
// caption message 0075. Returns 0.
Status AboutBox(DynString x);

// The help file: name (empty: the application prefix + "HELP.HLP") looked for
// as named, then in the default and help folders (items 0.5 and 0.7), then
// the same with the language suffix; a path without a folder gets the current
// folder. Empty when not found.
DynString HelpFile(DynString name);
// "file,topic": the lines of the help file whose key equals topic (2-digit keys
// in columns 1-2 for topics up to 100, 4-digit keys in columns 1-4 above;
// blanks in a key count as zeros); the first is the caption, the others joined
// with CR LF the text of an information box. 0, or 164 (with the file name as
// context) when the file is missing or no line matched.
Status HelpShow(DynString file_and_topic);

}  // namespace tl
