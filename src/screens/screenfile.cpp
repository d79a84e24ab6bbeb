// Screen files: the parameter file N.PPN and the layout file N.PAN of a
// window name, read by their column layouts, and compiled into a screen.
//
// Columns are 1-based as written in the files; number columns read blanks as
// zeros, so " 1" is screen 1. Lines are cut at CR LF or LF; a line too short
// for its number columns belongs to no screen.
#include <cstdio>
#include <cstring>

#include "app/errors.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/text.h"
#include "data/stream.h"
#include "format/types.h"
#include "lang/var.h"
#include "screens/screen.h"

namespace tl {

namespace {

// The number in columns [from, from + count) (1-based), blanks as zeros; -1
// when a column is missing or holds anything else.
int ColumnsNumber(std::string_view line, size_t from, size_t count) {
  // from is 1-based, so the last column needed is from - 1 + count: columns 4 and 5 need a line of
  // at least five characters.
  if (line.size() < from - 1 + count) return -1;
  int v = 0;
  for (size_t i = from - 1; i < from - 1 + count; i++) {
    char c = line[i];
    // A blank counts as a zero wherever it stands, so " 1" gives 1 but "1 " gives 10, and columns
    // that are all blank give 0 rather than -1.
    if (c == ' ') c = '0';
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

void DefinitionLines(std::string_view text, int kind, int number, std::vector<std::string>* out) {
  // Where each kind keeps its screen number and where its content starts, in 1-based columns. In
  // kinds 1 and 3 one column between number and content is passed over; in kind 2 the number
  // starts at column 2; in kind 4 the content follows the number directly.
  size_t num_from, num_count, content_from;
  switch (kind) {
    case 1: num_from = 1, num_count = 2, content_from = 4; break;
    case 2: num_from = 2, num_count = 2, content_from = 4; break;
    case 3: num_from = 1, num_count = 4, content_from = 6; break;
    case 4: num_from = 1, num_count = 2, content_from = 3; break;
    // An unknown kind returns with out as it was; known kinds append to out and do not clear it
    // first.
    default: return;
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line feed still counts; at then lands past the end of the text and the
    // loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The CR has to go before the columns are read, since kind 2 drops its last character further
    // down and would otherwise drop the CR instead of the marker.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (ColumnsNumber(line, num_from, num_count) != number) continue;
    std::string_view content;
    // A line that has its number but no content still adds an empty string, so the entries keep
    // their positions in out.
    if (line.size() >= content_from) content = line.substr(content_from - 1);
    // The layout's last column is a marker, not content.
    if (kind == 2 && !content.empty()) content.remove_suffix(1);
    out->emplace_back(content);
  }
}

Status LayoutRead(const std::vector<std::string>& lines, ScreenBuild* b, std::string* bad) {
  for (const std::string& line : lines) {
    // Empty and all-blank lines are passed over, not reported as bad.
    if (line.empty() || line.find_first_not_of(' ') == std::string::npos) continue;
    char kind = line[0];
    if (kind != '0' && kind != '1') continue;  // other kinds serve other readers
    // Both kinds share this start: kind in column 1, row in 2-3, column in 4-5. "00512Name" is the
    // label Name at row 5, column 12.
    int row = ColumnsNumber(line, 2, 2), col = ColumnsNumber(line, 4, 2);
    if (row < 0 || col < 0) {
      *bad = line;
      return BADINPUTDATA;
    }
    if (kind == '0') {
      std::string text = line.size() > 5 ? line.substr(5) : std::string();
      // Text at row 1, column 1 that starts with "<?>" is the window caption. It is stored without
      // that prefix and does not become a label.
      if (row == 1 && col == 1 && text.compare(0, 3, "<?>") == 0) {
        std::string cap = text.substr(3);
        size_t e = cap.find_last_not_of(' ');
        b->caption = e == std::string::npos ? std::string() : cap.substr(0, e + 1);
        continue;
      }
      size_t e = text.find_last_not_of(' ');
      // Only trailing blanks are cut. Leading blanks stay because they shift the visible text, and
      // an all-blank label is kept with empty text.
      text = e == std::string::npos ? std::string() : text.substr(0, e + 1);
      b->labels.push_back(ScreenLabel{int16_t(row), int16_t(col), false, text});
      continue;
    }
    // A field line goes on with file in columns 6-7, field in 8-9, width in 10-11 and the type in
    // column 12. "10512010310L" is file 1, field 3, width 10, type L, at row 5, column 12.
    int file = ColumnsNumber(line, 6, 2), field = ColumnsNumber(line, 8, 2),
        width = ColumnsNumber(line, 10, 2);
    char type = line.size() >= 12 ? line[11] : 0;
    if (file < 0 || field < 0 || width < 0 || !(IsTypeCode(type) || type == 'P')) {
      *bad = line;
      return BADINPUTDATA;
    }
    // Checked before the push, so the list cannot grow past kMaxScreenFields here. As with the
    // other failures, fields and labels read so far stay in b, and bad gets the line that stopped
    // the reading.
    if (b->fields.size() >= kMaxScreenFields) {
      *bad = line;
      return BADINPUTDATA;
    }
    ScreenField f{};
    f.row = int16_t(row);
    f.col = int16_t(col);
    f.file = uint16_t(file);
    f.field = uint16_t(field);
    f.type = type;
    uint16_t w = uint16_t(width);
    // For type V the width columns hold the number of the type variable, not a width. If
    // VarFieldType returns anything but 0, the field keeps type V and that number as its width.
    if (type == 'V') {
      // The field's type variable gives its real type and width.
      char t = 'V';
      uint16_t vw = w;
      if (VarFieldType(uint16_t(width), &t, &vw) == 0) {
        f.type = t;
        w = vw;
      }
    }
    f.width = f.stored_width = w;
    b->fields.push_back(f);
  }
  // Set only once the whole layout has been read without an error.
  b->fields_from_layout = true;
  return 0;
}

Status OpenScreenFile(DynString window_name, DynString ref_text, uint16_t* screen,
                      bool allow_missing_layout) {
  *screen = 0;
  ScreenRef ref;
  if (Status s = ParseScreenRef(ref_text, &ref)) return s;
  // A given window name replaces the one from the reference, but an empty or overlong name is
  // ignored without an error. The precision in the format bounds the copy by the string's own
  // length.
  if (window_name.length && window_name.length <= kScreenNameMax) {
    std::snprintf(ref.window, sizeof ref.window, "%.*s", int(window_name.length),
                  window_name.data);
  }
  // A screen already known under the reference's name is made current and returned, and neither
  // file is read again.
  if (uint16_t found = ScreenFind(StrFromZ(ref.name))) {
    *screen = found;
    ScreenSetCurrent(found);
    return 0;
  }
  // Strings made from here on are given back at this mark, so each way out below has to release
  // it.
  uint16_t mark = StrMark();
  ScreenBuild b;
  b.name = ref.name;
  b.ref = ref;
  b.columns = ref.columns;
  b.rows = ref.rows;
  b.main_file = ref.main_file;
  b.auto_bind = (ref.mode & kScreenModeAutoBind) != 0;
  DynString base = StrFromZ(ref.window);
  for (int kind = 1; kind <= 2; kind++) {
    DynString path = FindDefinition(base, kind);
    if (StrIsError(path) || path.length == 0) {
      // With a missing layout allowed, the screen is compiled from the parameter lines alone and
      // LayoutRead never runs. A missing parameter file is still an error.
      if (kind == 2 && allow_missing_layout) break;
      DynString name = StrConcat(StrConcat(base, StrMake(".", 1)), DefinitionExt(kind));
      // The name lies above the mark, so the context is recorded before the release.
      ErrorContext(FileNotFound, name, false);
      StrRelease(mark);
      return ErrorRecord(1, ModScreens, FileNotFound, FileNotFound);
    }
    DynString text = FileReadAll(path, 0, kStreamToEnd);
    if (StrIsError(text)) {
      StrRelease(mark);
      return ErrorRecord(1, ModScreens, FileIO, FileIO);
    }
    std::vector<std::string> lines;
    DefinitionLines(StrView(text), kind, ref.number, &lines);
    if (kind == 1) {
      for (size_t i = 0; i < lines.size(); i++) {
        // Parameter lines are joined with colons, and an empty line still takes its place: "A",
        // "", "B" become "A::B".
        if (i) b.params += ':';
        b.params += lines[i];
      }
    } else {
      std::string bad;
      if (Status s = LayoutRead(lines, &b, &bad)) {
        // The context names the file and the offending line. It is built in a std::string and cut
        // to 1000 bytes, well within the 16-bit length StrMake is given.
        std::string ctx(StrView(path));
        ctx.append(": ").append(bad);
        ErrorContext(s, StrMake(ctx.data(), uint16_t(ctx.size() > 1000 ? 1000 : ctx.size())),
                     false);
        StrRelease(mark);
        return ErrorRecord(1, ModScreens, s, s);
      }
    }
  }
  StrRelease(mark);
  return CompileScreen(b, screen);
}

}  // namespace tl
