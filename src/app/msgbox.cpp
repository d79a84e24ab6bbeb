// Message boxes: the provider, the answer translation, the questions, the
// About box and the help texts.
#include "app/msgbox.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "app/errors.h"
#include "app/messages.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/text.h"
#include "lang/env.h"
#include "platform/fonts.h"
#include "platform/fs.h"

namespace tl {

namespace {

// The order of buttons matters: they are printed in this order, and buttons[0] is the answer taken
// when nobody can reply. A row with three buttons has no ending 0, so loops run over the whole
// array and skip zeros.
struct KindInfo {
  uint32_t style;
  const char* caption;
  int buttons[3];  // 0 ends the list
};
// ORDER KIND: indexed by the box kind.
constexpr KindInfo kKinds[kBoxKinds] = {
    {MB_OK | MB_ICONINFORMATION, "0014", {IDOK, 0, 0}},
    {MB_OK | MB_ICONWARNING, "0012", {IDOK, 0, 0}},
    {MB_OKCANCEL | MB_ICONINFORMATION, "0014", {IDOK, IDCANCEL, 0}},
    {MB_OK | MB_ICONERROR, "0013", {IDOK, 0, 0}},
    {MB_RETRYCANCEL | MB_ICONERROR, "0012", {IDRETRY, IDCANCEL, 0}},
    {MB_YESNO | MB_ICONINFORMATION, "0014", {IDYES, IDNO, 0}},
    {MB_YESNOCANCEL | MB_ICONINFORMATION, "0014", {IDYES, IDNO, IDCANCEL}},
};

// Null stands for the console provider. Read it through MsgBoxGetProvider, which makes that
// substitution.
MsgBoxProvider g_provider = nullptr;

// Static storage gives the zero-length string a valid data pointer that no StrRelease can take
// away.
char g_empty[1] = {0};
DynString Empty() { return DynString{g_empty, 0}; }

// Keeps every index into kKinds in range: -1 and 7 both become kBoxInfo.
int KnownKind(int kind) { return kind >= 0 && kind < kBoxKinds ? kind : kBoxInfo; }

const char* ButtonLabel(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDRETRY:
      return "Retry";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      return "?";
  }
}

// First character of field n of message 0011, or fallback when it is empty.
uint16_t AnswerLetter(uint16_t n, char fallback) {
  DynString field = ListField(MsgText("0011"), ',', n);
  // The cast to uint8_t stops a Windows-1252 letter above 127 from sign-extending: byte 0xD3 gives
  // 211, not 0xFFD3.
  return field.length ? uint8_t(field.data[0]) : uint8_t(fallback);
}

// Whether c is one of the letters of field n of message 0011.
bool IsAnswerLetter(uint16_t n, char c) {
  // The whole field counts here, while AnswerLetter takes just its first character, so a field may
  // list several accepted letters. The comparison is case-sensitive, so both cases must be listed
  // to be accepted.
  DynString field = ListField(MsgText("0011"), ',', n);
  for (uint16_t i = 0; i < field.length; ++i)
    if (field.data[i] == c) return true;
  return false;
}

// OK, Retry and Yes give the same answer, so a caller can't tell them apart afterwards. A button
// outside the list, such as the 0 of a provider that could not show its box, becomes
// WindowsControlError.
uint16_t TranslateButton(int button) {
  switch (button) {
    case IDOK:
    case IDRETRY:
    case IDYES:
      return AnswerLetter(1, 'Y');
    case IDNO:
      return AnswerLetter(2, 'N');
    case IDCANCEL:
    case IDABORT:
    case IDIGNORE:
      return kAnswerCancel;
    default:
      return WindowsControlError;
  }
}

// Display form of box text: UTF-8, CR dropped (CR LF and LF CR both end lines).
std::string ForConsole(std::string_view s) {
  std::string bytes;
  for (char c : s)
    if (c != '\r') bytes.push_back(c);
  return Cp1252ToUtf8(bytes);
}

}  // namespace

uint32_t MsgBoxStyle(int kind) { return kKinds[KnownKind(kind)].style; }

const char* MsgBoxCaptionCode(int kind) { return kKinds[KnownKind(kind)].caption; }

// Returns the stored pointer as it is, possibly null. Handing that value back later restores the
// earlier state exactly.
MsgBoxProvider MsgBoxSetProvider(MsgBoxProvider provider) {
  MsgBoxProvider old = g_provider;
  g_provider = provider;
  return old;
}

MsgBoxProvider MsgBoxGetProvider() { return g_provider ? g_provider : MsgBoxConsole; }

int MsgBoxOnStreams(std::FILE* in, std::FILE* out, bool interactive, std::string_view text,
                    std::string_view caption, int kind) {
  const KindInfo& k = kKinds[KnownKind(kind)];
  std::string buttons;
  for (int id : k.buttons)
    if (id) buttons += std::string(buttons.empty() ? "" : " ") + "[" + ButtonLabel(id) + "]";
  std::fprintf(out, "\n== %s ==\n%s\n%s\n", ForConsole(caption).c_str(), ForConsole(text).c_str(),
               buttons.c_str());
  std::fflush(out);
  // Without a terminal the box answers itself with its first button: Retry for kind 4, Yes for
  // kind 5. End of input and an empty line below take the same way out.
  if (!interactive || !in) return k.buttons[0];
  bool yes_no = k.buttons[0] == IDYES;
  char line[256];
  for (;;) {
    std::fputs("> ", out);
    std::fflush(out);
    if (!std::fgets(line, sizeof line, in)) return k.buttons[0];
    size_t start = std::strspn(line, " \t");
    char c = line[start];
    if (c == '\n' || c == '\r' || c == 0) return k.buttons[0];
    // The catalogue's letters first, so that a translated "S" means yes.
    if (yes_no && IsAnswerLetter(1, c)) return IDYES;
    // Yes is tested before No, so a letter found in both fields means yes.
    if (yes_no && IsAnswerLetter(2, c)) return IDNO;
    // Folds ASCII letters alone: 'c' (99) becomes 'C' (67) and matches "Cancel".
    char upper = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    // The English labels are the fallback after the catalogue's letters. When no label of this box
    // matches, the loop prompts again.
    for (int id : k.buttons)
      if (id && ButtonLabel(id)[0] == upper) return id;
  }
}

int MsgBoxConsole(std::string_view text, std::string_view caption, int kind, bool owned) {
  (void)owned;  // the console has no windows to own a box
  // The box goes to standard error, which keeps it out of redirected standard output.
  return MsgBoxOnStreams(stdin, stderr, isatty(fileno(stdin)) == 1, text, caption, kind);
}

uint16_t MsgBox(DynString text, DynString caption, int kind) {
  // Normalized before the call, so an installed provider receives a kind from 0 to 6.
  kind = KnownKind(kind);
  // The answer is a plain number, so the caption and other strings made on the way can be released
  // before returning.
  uint16_t mark = StrMark();
  if (StrCheck(caption) || caption.length == 0) caption = MsgText(kKinds[kind].caption);
  int button = MsgBoxGetProvider()(StrView(text), StrView(caption), kind, true);
  uint16_t answer = TranslateButton(button);
  StrRelease(mark);
  return answer;
}

// TranslateButton answers Yes with AnswerLetter(1, 'Y'), so comparing with that same call is
// enough. A box that failed returns WindowsControlError, which does not equal a letter such as 'Y'
// and so counts as no.
int AskYesNo(DynString text) {
  uint16_t answer = MsgBox(text, Empty(), kBoxYesNo);
  uint16_t mark = StrMark();
  int yes = answer == AnswerLetter(1, 'Y');
  StrRelease(mark);
  return yes;
}

uint16_t AskThen(DynString question, DynString caption, AskContinuation next) {
  uint16_t answer = MsgBox(question, caption, kBoxYesNo);
  // Error codes leave here, before the letter test, so the continuation is not called for a box
  // that failed.
  if (answer >= kFirstError) return answer;
  uint16_t mark = StrMark();
  DynString yes_letters = ListField(MsgText("0011"), ',', 1);
  // An empty field falls back to 'Y', the same fallback TranslateButton used to build the answer.
  // The two must stay equal.
  bool yes = yes_letters.length ? IsAnswerLetter(1, char(answer)) : answer == 'Y';
  StrRelease(mark);
  if (next) return next(yes ? kAskYes : kAskNo);
  return yes ? 1 : 0;
}

// Takes the caption first, the reverse of MsgBox. The answer is dropped, so the result is 0 even
// when the box could not be shown.
Status InfoBox(DynString caption, DynString text) {
  MsgBox(text, caption, kBoxInfo);
  return 0;
}

Status AboutBox(DynString x) {
  uint16_t mark = StrMark();
  DynString format = MsgText("0076");
  DynString caption = MsgText("0075");
  DynString default_folder = AppPath(APPPATH_DEFAULT);
  DynString shared_folder = AppPath(APPPATH_DATA);
  // Views of the store last: nothing above changes it, MsgFormat copies.
  DynString program =
      StrUnquote(StrTrim(ListField(EnvGet(kEnvSecSystem, kEnvItemCmdLine), ' ', 1), 3));
  // The ten values go in by position, so their order has to stay in step with message 0076.
  DynString text = MsgFormat(1024, format,
                             {StrFromZ("2017"), EnvGet(kEnvSecSystem, kEnvItemApDesc),
                              StrFromZ("2.20"), StrFromZ("1"), EnvGet(kEnvSecSystem, kEnvItemLang),
                              x, StrFromZ("1700"), program, default_folder, shared_folder});
  if (!StrIsError(text)) {
    const DynString shown = PathsShown(text);  // the folders as the system shows them
    InfoBox(caption, StrIsError(shown) ? text : shown);
  }
  StrRelease(mark);
  return 0;
}

DynString HelpFile(DynString name) {
  if (StrIsError(name)) return name;
  uint16_t mark = StrMark();
  // The two folder lists become one, default folders first, so a file there wins over one of the
  // same name in the help folder.
  DynString folders = StrConcat(StrConcat(EnvGet(kEnvSecSystem, kEnvItemDocPath), StrMake(",", 1)),
                                EnvGet(kEnvSecSystem, kEnvItemHelpPath));
  if (name.length == 0) name = StrConcat(AppPrefix(), StrFromZ("HELP.HLP"));
  DynString found = FindInFolders(folders, name);
  // Tried second, so a file without suffix wins over a translated one. With language ES,
  // "HELP.HLP" is looked for as "HELP_es.HLP".
  if (found.length == 0) found = FindInFolders(folders, PathLanguage(name, -1));
  if (StrIsError(found) || found.length == 0) {
    StrRelease(mark);
    return Empty();
  }
  // FindInFolders returns the name as given when it exists relative to the current folder. Adding
  // that folder makes the path explicit.
  if (PathPart(found, kPathDrive | kPathFolder).length == 0)
    found = PathJoin(CurrentFolder(), found);
  return StrKeep(mark, found);
}

Status HelpShow(DynString file_and_topic) {
  if (Status c = StrCheck(file_and_topic)) return c;
  uint16_t mark = StrMark();
  DynString file = ListField(file_and_topic, ',', 1);
  int topic = ListFieldNumber(file_and_topic, ',', 2);
  DynString path = HelpFile(file);
  std::FILE* f = path.length ? FsOpen(StrView(path), "rb") : nullptr;
  // An empty path also leaves f null, so a file that was not found and one that would not open
  // share this exit.
  if (!f) {
    ErrorContext(FileNotFound, file, false);
    StrRelease(mark);
    return FileNotFound;
  }
  // Topic 7 is matched by "07" or " 7", topic 250 by "0250" or " 250".
  const size_t key_width = topic <= 100 ? 2 : 4;
  std::string caption, text, line;
  int lines = 0;  // matched so far (counted up to 2)
  for (int c = 0; c != EOF;) {
    line.clear();
    // Characters past kStrMax are still read but not stored, so the next pass starts at a real
    // line start. A last line without a line feed is processed too, since EOF is tested after the
    // body.
    while ((c = std::getc(f)) != EOF && c != '\n')
      if (line.size() < kStrMax) line.push_back(char(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Also guards the key loop, which reads line[0] to line[key_width - 1] unchecked.
    if (line.size() < key_width) continue;
    int key = 0;
    bool digits = true;
    for (size_t i = 0; i < key_width; ++i) {
      char d = line[i] == ' ' ? '0' : line[i];
      if (d < '0' || d > '9') digits = false;
      key = key * 10 + (d - '0');
    }
    if (!digits || key != topic) continue;
    // Skips the key and the one character after it: "07 Title" gives "Title". A line holding just
    // the key gives an empty body, which still counts as a match.
    std::string body = line.size() > key_width + 1 ? line.substr(key_width + 1) : std::string();
    if (lines == 0) {
      caption = body;
    } else if (text.size() < kStrMax) {
      // lines is 1 at the first text line and 2 from the second on, so CR LF goes between text
      // lines and not before the first, even when that one is empty.
      if (lines > 1) text += "\r\n";
      text += body;
    }
    if (lines < 2) ++lines;  // 2: further lines are joined with CR LF
    // Keeps the size within what the uint16_t cast below can carry.
    if (text.size() > kStrMax) text.resize(kStrMax);
  }
  std::fclose(f);
  if (lines == 0) {
    ErrorContext(FileNotFound, path, false);
    StrRelease(mark);
    return FileNotFound;
  }
  if (caption.size() > kStrMax) caption.resize(kStrMax);
  InfoBox(StrMake(caption.data(), uint16_t(caption.size())),
          StrMake(text.data(), uint16_t(text.size())));
  StrRelease(mark);
  return 0;
}

}  // namespace tl
