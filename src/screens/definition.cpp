// Definition strings: fields separated by ",", each of up to five parts
// separated by ":" (label, 'type', target, initial value, alternative
// variable) with the options /ROW n and /COL n, then " /" and the parameter
// text. Compiled into a screen like the screen files.
//
// Splitting skips quoted sections and anything inside {...} and (...), so a
// position "{2,5}" or a call "F(a,b)" in a label stays whole. Nesting is
// bounded by the text's length (a depth counter, no recursion).
#include <cstdio>
#include <cstring>

#include "app/messages.h"
#include "core/list.h"
#include "core/text.h"
#include "data/dict.h"
#include "format/types.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "screens/accept.h"
#include "screens/screen.h"

namespace tl {

namespace {

DynString View(const std::string& s) { return StrMake(s.data(), uint16_t(s.size())); }

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// Positions of sep at depth 0, outside quotes.
std::vector<size_t> SplitPoints(std::string_view s, char sep) {
  std::vector<size_t> at;
  char quote = 0;
  int depth = 0;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == sep && depth == 0) {
      at.push_back(i);
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    else if (c == '{' || c == '(') depth++;
    else if ((c == '}' || c == ')') && depth > 0) depth--;
  }
  return at;
}

std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t p : SplitPoints(s, sep)) {
    out.emplace_back(s.substr(from, p - from));
    from = p + 1;
  }
  out.emplace_back(s.substr(from));
  return out;
}

// Where the parameter text starts: the first " /" outside quotes that is not
// a field's /ROW or /COL option; npos when none.
size_t ParamStart(std::string_view s) {
  char quote = 0;
  for (size_t i = 0; i + 1 < s.size(); i++) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c == ' ' && s[i + 1] == '/') {
      std::string_view rest = s.substr(i + 2);
      if (rest.substr(0, 4) == "ROW " || rest.substr(0, 4) == "COL ") continue;
      return i;
    }
  }
  return std::string_view::npos;
}

// Takes "/ROW n" or "/COL n" out of a field text; -1 when absent.
int TakeOption(std::string* field, const char* word) {
  size_t at = field->find(word);
  if (at == std::string::npos) return -1;
  size_t p = at + std::strlen(word);
  while (p < field->size() && (*field)[p] == ' ') p++;
  int v = 0;
  size_t q = p;
  while (q < field->size() && (*field)[q] >= '0' && (*field)[q] <= '9' && v < 10000)
    v = v * 10 + ((*field)[q++] - '0');
  size_t begin = at > 0 && (*field)[at - 1] == ' ' ? at - 1 : at;
  field->erase(begin, q - begin);
  return q > p ? v : -1;
}

// "NAME{FILE}" with an optional comparison number after it: the field entry
// (error word set when it is not one) and the number.
FieldEntry LabelReference(const std::string& text, int* comparison, std::string* name) {
  FieldEntry e{};
  e.error = BADINPUTDATA;
  *comparison = 0;
  size_t open = text.find('{'), close = text.find('}');
  if (text.empty() || text[0] == '\'' || text[0] == '"' || open == std::string::npos ||
      close == std::string::npos || close < open || open == 0)
    return e;
  for (size_t i = close + 1; i < text.size(); i++) {
    if (text[i] < '0' || text[i] > '9') return e;
    *comparison = *comparison * 10 + (text[i] - '0');
    if (*comparison > 99) return e;
  }
  std::string ref = text.substr(0, close + 1);
  uint16_t mark = StrMark();
  e = FieldReference(View(ref));
  if (e.error == 0 && e.number) *name = std::string(StrView(FieldName(e.file, e.number)));
  StrRelease(mark);
  if (e.number == 0) e.error = BADINPUTDATA;
  return e;
}

// The label text of a field-reference label: its name, the comparison word
// of message 0080 and ":".
std::string ReferenceLabel(const std::string& name, int comparison) {
  std::string label = name;
  if (comparison > 0) {
    uint16_t mark = StrMark();
    DynString words = MsgText("0080");
    std::string w = Trim(StrView(ListField(words, ',', uint16_t(comparison))));
    StrRelease(mark);
    if (!w.empty()) label.append(" ").append(w);
  }
  return label + ":";
}

std::string EvaluateLabel(const std::string& expr) {
  if (expr.empty()) return expr;
  uint16_t mark = StrMark();
  DynString v = EvaluateText(View(expr));
  std::string out = StrIsError(v) ? expr : std::string(StrView(v));
  StrRelease(mark);
  return out;
}

}  // namespace

Status AcceptWinSelect(DynString definition_text, uint16_t flags, uint16_t* screen) {
  *screen = 0;
  std::string text(StrView(definition_text));
  ScreenBuild b;
  // 1. The parameter text.
  size_t ps = ParamStart(text);
  if (ps != std::string::npos) {
    b.params = text.substr(ps + 2);
    text.resize(ps);
  }
  // 2. The fields.
  std::vector<std::string> fields = Split(text, ',');
  if (fields.size() == 1 && Trim(fields[0]).empty()) fields.clear();
  if (fields.size() > kMaxScreenFields) return BADINPUTDATA;
  struct Pending {
    int row = -1, col = -1;  // explicit label position
    int opt_row = -1, opt_col = -1;
    std::string label;
    bool ref_label = false;
  };
  std::vector<Pending> pend(fields.size());
  size_t longest = 1;
  for (size_t i = 0; i < fields.size(); i++) {
    std::string f = fields[i];
    Pending& p = pend[i];
    p.opt_row = TakeOption(&f, "/ROW");
    p.opt_col = TakeOption(&f, "/COL");
    // ";" standing for ":".
    if (SplitPoints(f, ':').empty() && SplitPoints(f, ';').size() >= 2)
      for (size_t at : SplitPoints(f, ';')) f[at] = ':';
    std::vector<std::string> parts = Split(f, ':');
    if (parts.size() > 5) parts.resize(5);
    for (std::string& s : parts) s = Trim(s);
    std::string part1 = parts[0];
    if (!part1.empty() && part1[0] == '{') {
      size_t close = part1.find('}');
      if (close != std::string::npos) {
        std::string pos = part1.substr(1, close - 1);
        size_t comma = pos.find(',');
        if (comma != std::string::npos) {
          p.row = std::atoi(pos.substr(0, comma).c_str());
          p.col = std::atoi(pos.substr(comma + 1).c_str());
        }
        part1 = Trim(part1.substr(close + 1));
      }
    }
    ScreenField field{};
    DefinitionField def{};
    int comparison = 0;
    std::string ref_name;
    if (parts.size() == 1) {
      // A data-file field: type and width from the dictionary.
      FieldEntry e = LabelReference(part1, &comparison, &ref_name);
      if (e.error) return BADINPUTDATA;
      field.type = e.type;
      field.width = field.stored_width = e.width;
      p.label = ReferenceLabel(ref_name, comparison);
      p.ref_label = true;
      def.target = part1;
    } else {
      char type = 0;
      int width = 0;
      std::string spec = std::string(StrView(StrUnquote(View(parts[1]))));
      // "P" (a password, shown as stars) is text for everything else.
      bool password = !spec.empty() && (spec[0] == 'P' || spec[0] == 'p');
      if (password) spec[0] = 'A';
      if (TypeSpecRead(View(spec), &type, &width) != 0) return BADINPUTDATA;
      if (password) type = 'P';
      field.type = type;
      field.width = field.stored_width = uint16_t(width > 0xFFFF ? 0xFFFF : width);
      FieldEntry e = LabelReference(part1, &comparison, &ref_name);
      if (e.error == 0) {
        p.label = ReferenceLabel(ref_name, comparison);
        p.ref_label = true;
      } else {
        p.label = (flags & kAcceptNoLabels) ? std::string() : EvaluateLabel(part1);
      }
      def.target = parts.size() > 2 && !parts[2].empty() ? parts[2] : part1;
      if (parts.size() > 3) {
        def.has_initial = true;
        def.initial = parts[3];
      }
      if (parts.size() > 4) def.alternative = parts[4];
      if (parts.size() > 2 && parts[2].empty() && part1.empty()) return BADINPUTDATA;
    }
    def.label = p.label;
    if (p.row < 0 && p.label.size() > longest) longest = p.label.size();
    b.fields.push_back(field);
    b.definition.push_back(def);
  }
  // 3. Positions: labels end where the inputs start.
  uint16_t input_col = uint16_t((flags & kAcceptNoLabels) ? 1 : longest + 1);
  for (size_t i = 0; i < b.fields.size(); i++) {
    ScreenField& f = b.fields[i];
    Pending& p = pend[i];
    if (p.row >= 0) {
      f.row = int16_t(p.row);
      f.col = int16_t(p.col + int(p.label.size()));
      if (!(flags & kAcceptNoLabels) && !p.label.empty())
        b.labels.push_back(ScreenLabel{int16_t(p.row), int16_t(p.col), false, p.label});
    } else {
      f.row = int16_t(i + 1);
      f.col = int16_t(input_col);
      if (!(flags & kAcceptNoLabels) && !p.label.empty())
        b.labels.push_back(ScreenLabel{f.row, int16_t(input_col - p.label.size()), true,
                                       p.label});
    }
    if (p.opt_row >= 0) f.row = int16_t(p.opt_row);
    if (p.opt_col >= 0) f.col = int16_t(p.opt_col);
    if (f.row < 1) f.row = 1;
    if (f.col < 1) f.col = 1;
  }
  // 4. The signature.
  std::string signature;
  size_t per = b.fields.empty() ? 8 : std::max<size_t>(1, 8 / b.fields.size());
  for (const DefinitionField& d : b.definition) {
    if (signature.size() >= 8) break;
    signature += d.label.substr(0, std::min(per, 8 - signature.size()));
  }
  // 5. Compile.
  b.fields_from_layout = true;
  b.from_definition = true;
  uint16_t mark = StrMark();
  // A pop-up of SCREENSIZE$ is that many columns wide: widths are cut to it.
  DynString size = ScreenParamIn(View(b.params), kParScreenSize, 0);
  if (size.length) {
    int64_t cols = EvaluateInteger(ListField(size, ',', 1));
    int64_t rows = EvaluateInteger(ListField(size, ',', 2));
    if (cols > 0 && cols < 1000 && rows > 0 && rows < 1000) {
      b.columns = uint16_t(cols);
      b.rows = uint16_t(rows);
    }
  }
  std::string params = b.params;
  if (Status s = CompileScreen(b, screen)) {
    StrRelease(mark);
    return s;
  }
  Screen* sc = ScreenGet(*screen);
  // The parameter text stays on stack 31 while the screen is open; a full
  // environment store refuses the screen rather than leave it without.
  if (Status s = EnvPush(kEnvSecAux, View(sc->params))) {
    ScreenFree(*screen);
    *screen = 0;
    StrRelease(mark);
    return s;
  }
  // 7. A different screen forgets the remembered values.
  DynString old = EnvGet(kEnvSecDialog, kEnvItemSignature);
  if (StrView(old) != signature) {
    EnvSet(kEnvSecDialog, kEnvItemRemembered, StrMake("", 0));
    EnvSet(kEnvSecDialog, kEnvItemSignature, View(signature));
  }
  StrRelease(mark);
  return 0;
}

}  // namespace tl
