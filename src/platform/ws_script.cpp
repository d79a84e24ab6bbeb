// Input scripts: the parser and the runner that feeds input whenever the
// window system finds its queue empty, the answer queue of message boxes, and
// the failure report.
//
// Script states:
//
//   none --WsScriptLoad--> running --last command done--> ended
//                             |                              |
//                             +---bad expect / no answer / ---+--> failed
//                                 missing control
//
// In "ended" and "failed" every wait for input answers WM_QUIT, so a program
// driven by a script always ends. Invariants: a failure is reported once, in
// at most kMaxFailMessage bytes; commands run in file order; one input command
// (click, clickat, key, type) runs per step, so loops see its effect before
// the next one; an answer queued ahead of its box keeps its line, so that an
// answer no box took is a failure that names it when the script finishes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {

namespace {

struct ScriptState {
  std::vector<ScriptCmd> cmds;
  size_t next = 0;
  bool loaded = false;
  bool failed = false;
  std::string error;
  std::deque<std::pair<int, int>> answers;  // answer, script line (0: none)
  Hwnd waiting_box = 0;
  std::string box_desc;
};

ScriptState s;

void DefaultFail(const std::string& message) {
  std::fprintf(stderr, "tillora: input script: %s\n", message.c_str());
  std::fflush(stderr);
  _exit(3);
}

FailHandler fail_handler = DefaultFail;

// A failure message a person can read at a glance: longer ones are cut.
constexpr size_t kMaxFailMessage = 300;
// A text quoted in a message (script Windows-1252, shown as UTF-8), cut first.
constexpr size_t kMaxQuoted = 60;

std::string Lower(std::string t) {
  for (char& c : t) c = char(std::tolower(uint8_t(c)));
  return t;
}

bool ParseInt(const std::string& t, long lo, long hi, int* out) {
  if (t.empty() || t.size() > 10) return false;
  size_t i = t[0] == '-' ? 1 : 0;
  if (i == t.size()) return false;
  long v = 0;
  for (; i < t.size(); i++) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  if (t[0] == '-') v = -v;
  if (v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

// Splits off the first word; the rest starts after the blanks that follow it.
std::string FirstWord(const std::string& line, std::string* rest) {
  size_t e = line.find_first_of(" \t");
  if (e == std::string::npos) {
    *rest = "";
    return line;
  }
  size_t r = line.find_first_not_of(" \t", e);
  *rest = r == std::string::npos ? "" : line.substr(r);
  return line.substr(0, e);
}

// Script text (UTF-8 when it is valid UTF-8) to Windows-1252.
std::string ToCp1252(const std::string& t) {
  bool ascii = true;
  for (char c : t)
    if (uint8_t(c) >= 0x80) ascii = false;
  return ascii || !IsUtf8(t) ? t : Utf8ToCp1252(t);
}

uint32_t KeyVk(const std::string& name) {
  struct Named {
    const char* name;
    uint32_t vk;
  };
  static const Named kNames[] = {
      {"enter", VK_RETURN},   {"return", VK_RETURN}, {"tab", VK_TAB},       {"esc", VK_ESCAPE},
      {"escape", VK_ESCAPE},  {"up", VK_UP},         {"down", VK_DOWN},     {"left", VK_LEFT},
      {"right", VK_RIGHT},    {"pgup", VK_PRIOR},    {"pageup", VK_PRIOR},  {"pgdn", VK_NEXT},
      {"pagedown", VK_NEXT},  {"home", VK_HOME},     {"end", VK_END},       {"ins", VK_INSERT},
      {"insert", VK_INSERT},  {"del", VK_DELETE},    {"delete", VK_DELETE}, {"space", VK_SPACE},
      {"backspace", VK_BACK}, {"shift", VK_SHIFT},   {"ctrl", VK_CONTROL},  {"alt", VK_MENU},
      {"]", VK_OEM_6},        {"[", VK_OEM_4},       {"\\", VK_OEM_5},      {";", VK_OEM_1},
      {"'", VK_OEM_7},        {",", VK_OEM_COMMA},   {".", VK_OEM_PERIOD},  {"/", VK_OEM_2},
      {"-", VK_OEM_MINUS},    {"=", VK_OEM_PLUS},    {"`", VK_OEM_3}};
  std::string n = Lower(name);
  for (const Named& k : kNames)
    if (n == k.name) return k.vk;
  if (n.size() == 1 && ((n[0] >= 'a' && n[0] <= 'z') || (n[0] >= '0' && n[0] <= '9')))
    return uint32_t(std::toupper(uint8_t(n[0])));
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
    int f = 0;
    if (ParseInt(n.substr(1), 1, 12, &f)) return VK_F1 + uint32_t(f - 1);
  }
  return 0;
}

// "Shift+Tab", "Ctrl+]", "F4", "a": the key presses and releases in order.
bool ParseKey(const std::string& name, std::vector<std::pair<uint32_t, bool>>* keys) {
  std::vector<uint32_t> parts;
  size_t p = 0;
  while (p < name.size()) {
    size_t plus = name.find('+', p + 1);  // a key may itself be "+"-free punctuation
    std::string part = name.substr(p, plus == std::string::npos ? std::string::npos : plus - p);
    uint32_t vk = KeyVk(part);
    if (!vk) return false;
    parts.push_back(vk);
    if (plus == std::string::npos) break;
    p = plus + 1;
  }
  if (parts.empty() || parts.size() > 4) return false;
  for (size_t i = 0; i + 1 < parts.size(); i++)
    if (parts[i] != VK_SHIFT && parts[i] != VK_CONTROL && parts[i] != VK_MENU) return false;
  for (uint32_t vk : parts) keys->push_back({vk, true});
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) keys->push_back({*it, false});
  return true;
}

int AnswerId(const std::string& word) {
  std::string w = Lower(word);
  if (w == "ok") return IDOK;
  if (w == "cancel") return IDCANCEL;
  if (w == "yes") return IDYES;
  if (w == "no") return IDNO;
  if (w == "retry") return IDRETRY;
  if (w == "abort") return IDABORT;
  if (w == "ignore") return IDIGNORE;
  return 0;
}

std::string Where(const ScriptCmd& c) { return "line " + std::to_string(c.line) + ": "; }

// A Windows-1252 text as it is quoted in a message: UTF-8, at most kMaxQuoted
// characters, "..." when cut.
std::string Quoted(const std::string& t) {
  if (t.size() <= kMaxQuoted) return Cp1252ToUtf8(t);
  return Cp1252ToUtf8(t.substr(0, kMaxQuoted)) + "...";
}

// The message cut to kMaxFailMessage bytes, at a UTF-8 character boundary.
std::string Readable(const std::string& m) {
  if (m.size() <= kMaxFailMessage) return m;
  size_t n = kMaxFailMessage - 3;
  while (n > 0 && (uint8_t(m[n]) & 0xC0) == 0x80) --n;
  return m.substr(0, n) + "...";
}

const char* AnswerWord(int id) {
  switch (id) {
    case IDOK:
      return "ok";
    case IDCANCEL:
      return "cancel";
    case IDYES:
      return "yes";
    case IDNO:
      return "no";
    case IDRETRY:
      return "retry";
    case IDABORT:
      return "abort";
    case IDIGNORE:
      return "ignore";
  }
  return "?";
}

std::string ActiveDescription(Hwnd active) {
  if (!active) return "no active window";
  return "the active window \"" + Quoted(WsGetWindowText(active)) + "\"";
}

// The text an expectation compares: a list box's selected item, else the text.
std::string ControlText(Hwnd ctl) {
  std::string cls = WsGetClassName(ctl);
  if (cls == "LISTBOX") {
    intptr_t sel = WsSendMessage(ctl, LB_GETCURSEL);
    return sel < 0 ? std::string() : WsListBoxText(ctl, int(sel));
  }
  return WsGetWindowText(ctl);
}

// Runs an input command; false when it failed (reported).
bool RunInput(const ScriptCmd& c) {
  switch (c.kind) {
    case ScriptCmd::Click: {
      Hwnd active = WsGetActiveWindow();
      Hwnd ctl = active ? WsFindControl(active, c.id) : 0;
      if (!ctl) {
        WsFail(Where(c) + "click " + std::to_string(c.id) +
               ": no control with that identifier in " + ActiveDescription(active));
        return false;
      }
      if (!WsIsWindowVisible(ctl)) {
        WsFail(Where(c) + "click " + std::to_string(c.id) + ": the control is hidden");
        return false;
      }
      // The click would be dropped: a script that expects it to act is wrong.
      if (!EffectivelyEnabled(ctl)) {
        WsFail(Where(c) + "click " + std::to_string(c.id) + ": the control is disabled");
        return false;
      }
      Rect r = WsGetWindowRect(ctl);
      WsInjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return true;
    }
    case ScriptCmd::ClickAt:
      WsInjectClick(c.x, c.y);
      return true;
    case ScriptCmd::Key:
      for (const auto& k : c.keys) WsInjectKey(k.first, k.second);
      return true;
    case ScriptCmd::Type:
      for (char ch : c.text) WsInjectChar(uint8_t(ch));
      return true;
    default:
      return true;
  }
}

void QueueAnswer(int id, int line) {
  if (id > 0 && s.answers.size() < 1024) s.answers.push_back({id, line});
}

// An answer queued ahead of a box that never came answered nothing: the
// script expected a question the program did not ask.
bool AnswersAllUsed() {
  if (s.answers.empty()) return true;
  const auto& a = s.answers.front();
  WsFail((a.second ? "line " + std::to_string(a.second) + ": " : std::string()) + "answer " +
         AnswerWord(a.first) + " was never used: no message box asked for it");
  return false;
}

}  // namespace

bool WsScriptParse(const std::string& text, std::vector<ScriptCmd>* out, std::string* err) {
  std::string dummy;
  if (!err) err = &dummy;
  std::vector<ScriptCmd> cmds;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    line++;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    size_t b = raw.find_first_not_of(" \t");
    if (b == std::string::npos || raw[b] == '#') continue;
    std::string rest;
    std::string word = Lower(FirstWord(raw.substr(b), &rest));
    std::string where = "line " + std::to_string(line) + ": ";
    ScriptCmd c{};
    c.line = line;
    if (word == "click") {
      c.kind = ScriptCmd::Click;
      if (!ParseInt(rest, 0, 65535, &c.id)) {
        *err = where + "click needs a control identifier (0..65535)";
        return false;
      }
    } else if (word == "clickat") {
      c.kind = ScriptCmd::ClickAt;
      std::string ys;
      std::string xs = FirstWord(rest, &ys);
      if (!ParseInt(xs, 0, 32767, &c.x) || !ParseInt(ys, 0, 32767, &c.y)) {
        *err = where + "clickat needs two coordinates X Y (0..32767)";
        return false;
      }
    } else if (word == "key") {
      c.kind = ScriptCmd::Key;
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
      if (!ParseKey(rest, &c.keys)) {
        *err = where + "unknown key \"" + rest.substr(0, 40) + "\"";
        return false;
      }
    } else if (word == "type") {
      c.kind = ScriptCmd::Type;
      // Everything after "type" and one blank, blanks included.
      size_t t = raw.find_first_of(" \t", b);
      c.text = t == std::string::npos ? "" : ToCp1252(raw.substr(t + 1));
      if (c.text.empty() || c.text.size() > 65535) {
        *err = where + "type needs a text (up to 65535 characters)";
        return false;
      }
    } else if (word == "answer") {
      c.kind = ScriptCmd::Answer;
      c.id = AnswerId(rest);
      if (!c.id) {
        *err = where + "answer must be yes, no, ok, cancel or retry";
        return false;
      }
    } else if (word == "shot") {
      c.kind = ScriptCmd::Shot;
      c.text = rest;
      if (c.text.empty()) {
        *err = where + "shot needs a file name";
        return false;
      }
    } else if (word == "expect" || word == "expect-part") {
      c.kind = ScriptCmd::Expect;
      c.x = word == "expect-part" ? 1 : 0;
      std::string t;
      std::string id = FirstWord(rest, &t);
      if (!ParseInt(id, 0, 65535, &c.id)) {
        *err = where + "expect needs a control identifier and a text";
        return false;
      }
      if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
      c.text = ToCp1252(t);
    } else if (word == "wait") {
      c.kind = ScriptCmd::Wait;
      if (!ParseInt(rest, 0, 3600000, &c.x)) {
        *err = where + "wait needs milliseconds (0..3600000)";
        return false;
      }
    } else {
      *err = where + "unknown command \"" + word.substr(0, 40) + "\"";
      return false;
    }
    cmds.push_back(std::move(c));
  }
  if (out) *out = std::move(cmds);
  return true;
}

bool WsScriptLoad(const std::string& text, std::string* err) {
  std::vector<ScriptCmd> cmds;
  if (!WsScriptParse(text, &cmds, err)) return false;
  ScriptReset();
  s.cmds = std::move(cmds);
  s.loaded = true;
  return true;
}

bool WsScriptLoadFile(const std::string& path, std::string* err) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (err) *err = "cannot read the input script " + path;
    return false;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  if (ss.str().size() > (16u << 20)) {
    if (err) *err = "the input script " + path + " is larger than 16 MB";
    return false;
  }
  if (!WsScriptLoad(ss.str(), err)) {
    if (err) *err = path + ": " + *err;
    return false;
  }
  return true;
}

bool WsScriptActive() { return s.loaded && !s.failed && s.next < s.cmds.size(); }

bool WsScriptFinish() {
  if (!s.loaded || s.failed) return !s.failed;
  if (s.next >= s.cmds.size()) return AnswersAllUsed();
  size_t left = s.cmds.size() - s.next;
  // Lines never run are expectations never checked: not a pass.
  WsFail("the windows were closed before the script ended: " + std::to_string(left) +
         (left == 1 ? " line" : " lines") + " not run (next: line " +
         std::to_string(s.cmds[s.next].line) + ")");
  return false;
}

bool WsScriptFailed() { return s.failed; }
std::string WsScriptError() { return s.error; }
void WsSetFailHandler(FailHandler h) { fail_handler = h ? h : DefaultFail; }

void WsQueueAnswer(int id) { QueueAnswer(id, 0); }

void WsFail(const std::string& message) {
  if (s.failed) return;
  s.failed = true;
  s.error = Readable(message);
  fail_handler(s.error);
}

bool ScriptLoaded() { return s.loaded; }
bool ScriptFinished() { return s.loaded && (s.failed || s.next >= s.cmds.size()); }

void ScriptReset() {
  FailHandler h = fail_handler;
  s = ScriptState();
  fail_handler = h;
}

int TakeQueuedAnswer() {
  if (s.answers.empty()) return 0;
  int a = s.answers.front().first;
  s.answers.pop_front();
  return a;
}

void SetWaitingBox(Hwnd box, const std::string& description) {
  s.waiting_box = box;
  s.box_desc = description;
}
Hwnd WaitingBox() { return WsIsWindow(s.waiting_box) ? s.waiting_box : 0; }
std::string WaitingBoxDescription() { return s.box_desc; }

bool ScriptStep() {
  bool ran = false;
  while (s.loaded && !s.failed && s.next < s.cmds.size()) {
    const ScriptCmd& c = s.cmds[s.next++];
    ran = true;
    Hwnd box = WaitingBox();
    switch (c.kind) {
      case ScriptCmd::Answer:
        if (box) {
          if (!AnswerBox(box, c.id))
            WsFail(Where(c) + "message box \"" + s.box_desc + "\" has no such button");
          return true;
        }
        QueueAnswer(c.id, c.line);
        continue;
      case ScriptCmd::Shot: {
        std::string err;
        if (!WsSaveScreenshot(c.text, &err)) {
          WsFail(Where(c) + err);
          return true;
        }
        continue;
      }
      case ScriptCmd::Expect: {
        Hwnd active = WsGetActiveWindow();
        Hwnd ctl = active ? WsFindControl(active, c.id) : 0;
        if (!ctl && box) {
          // The box is the active window; what is behind it waits for an answer.
          WsFail(Where(c) + "expect " + std::to_string(c.id) + ": message box \"" + s.box_desc +
                 "\" is open but the script gives no answer before this command");
          return true;
        }
        if (!ctl) {
          WsFail(Where(c) + "expect " + std::to_string(c.id) +
                 ": no control with that identifier in " + ActiveDescription(active));
          return true;
        }
        std::string got = ControlText(ctl);
        if (c.x == 1 ? got.find(c.text) == std::string::npos : got != c.text) {
          WsFail(Where(c) + "expect " + std::to_string(c.id) + ": wanted \"" + Quoted(c.text) +
                 "\", found \"" + Quoted(got) + "\"");
          return true;
        }
        continue;
      }
      case ScriptCmd::Wait:
        ClockWait(uint64_t(c.x));
        return true;
      default:
        if (box) {
          WsFail(Where(c) + "message box \"" + s.box_desc +
                 "\" is open but the script gives no answer before this command");
          return true;
        }
        RunInput(c);
        return true;
    }
  }
  return ran;
}

}  // namespace tl
