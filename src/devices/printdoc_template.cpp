// Print documents, the template side: taking a template line apart, loading
// a template with its directives into environment section 8, and splitting a
// "device,document" text.
#include <strings.h>

#include <cstring>

#include "app/errors.h"
#include "app/paths.h"
#include "core/list.h"
#include "core/text.h"
#include "data/dict.h"
#include "data/stream.h"
#include "devices/printdoc.h"
#include "lang/env.h"
#include "lang/expr.h"
#include "lang/var.h"
#include "core/tables.h"

namespace tl {

namespace {

constexpr uint16_t kLocLoad = (ModDevices << 8) | 0x31;

const char kSeparators[] = {kDocFixed, kDocRelative, kDocBand, 0};

// Position of the first " /" outside quotes at or after start, or kNotFound.
uint16_t OptionStart(DynString text, uint16_t start) {
  static const DynString kIntro = StrMake(" /", 2);
  return StrFindTextFrom(text, start, kIntro, false);
}

}  // namespace

Status DocumentLineParse(DynString line, DocLine* out) {
  *out = DocLine{};
  if (StrIsError(line)) return kNothing;
  out->row = StrToInt(StrSub(line, 0, 2));
  out->column = StrToInt(StrSub(line, 2, 3));
  DynString proper = line;
  if (out->row == 0) {
    // A conditional line: the condition runs from column 6 to the first tab,
    // the line proper is the first five columns and what follows the tab.
    out->conditional = true;
    const uint16_t tab = StrFindChar(line, 5, '\t', true);
    if (tab == kNotFound) {
      out->condition = StrSub(line, 5, 0xFFFF);
      proper = StrSub(line, 0, 5);
    } else {
      out->condition = StrSub(line, 5, uint16_t(tab - 5));
      const DynString head = StrSub(line, 0, 5);
      const DynString tail = StrSub(line, tab + 1, 0xFFFF);
      if (head.data + head.length == tail.data) {
        proper = head;
      } else {
        // Joined in the area: the caller's mark covers it.
        proper = StrConcat(head, tail);
        if (StrIsError(proper)) return proper.length;
      }
    }
    out->condition = StrTrim(out->condition, 3);
  }
  out->text = proper;
  const uint16_t sep = StrFindAny(proper, 5, StrFromZ(kSeparators), true);
  if (sep == kNotFound || proper.length < 5) return kNothing;
  const char c = proper.data[sep];
  out->kind = c == kDocFixed ? kDocKindFixed : c == kDocRelative ? kDocKindRelative : kDocKindBand;
  uint16_t after = uint16_t(sep + 1);
  if (after < proper.length && proper.data[after] == c) {
    out->kind |= kDocFooter;
    ++after;
  }
  out->layout = StrSub(proper, 5, uint16_t(sep - 5));
  const uint16_t opt = OptionStart(proper, after);
  if (opt == kNotFound) {
    out->expressions = StrSub(proper, after, 0xFFFF);
    out->options = StrSub(proper, proper.length, 0);
  } else {
    out->expressions = StrSub(proper, after, uint16_t(opt - after));
    out->options = StrSub(proper, opt + 1, 0xFFFF);
  }
  return 0;
}

namespace {

struct LoadState {
  uint16_t depth;
  DynString names[kDocIncludeDepth + 1];  // the files being read, outermost first
};

// The file to read: the name as given, or in the default folder when the
// name has no folder and is not found as given. Empty when not found.
DynString TemplateFind(DynString name) {
  if (PathPart(name, kPathDrive | kPathFolder).length != 0) return name;
  return FindInFolders(AppPath(APPPATH_DEFAULT), name);
}

// The directive of a line: 1 include, 2 dynamic line, 0 none; *arg the
// expression after the directive word.
int Directive(DynString line, DynString* arg) {
  if (line.length <= 5 || line.data[5] != ':') return 0;
  const DynString rest = StrSub(line, 5, 0xFFFF);
  uint16_t blank = StrFindChar(rest, 0, ' ', true);
  const DynString word = StrSub(rest, 0, blank == kNotFound ? rest.length : blank);
  int kind = 0;
  if (word.length == 8 && strncasecmp(word.data, ":INCLUDE", 8) == 0)
    kind = 1;
  else if (word.length == 13 && strncasecmp(word.data, ":DYNAMIC_LINE", 13) == 0)
    kind = 2;
  if (kind) *arg = StrTrim(StrSub(rest, word.length, 0xFFFF), 3);
  return kind;
}

Status LoadFile(LoadState* st, DynString name, int dynamic);

// The file name a directive's expression gives (kept at the caller's mark).
Status DirectiveFile(DynString expr, DynString* name) {
  *name = EvaluateText(expr);
  if (StrIsError(*name)) return kNothing;
  *name = StrTrim(*name, 3);
  return name->length ? 0 : kNothing;
}

Status AppendLine(DynString text) {
  if (Status s = EnvPush(kEnvSecDocLines, text)) {
    return ErrorRecord(1, kLocLoad, s, ErrorContext(s, "DocumentLoad: too many template lines"));
  }
  return 0;
}

// Reads one file: template lines are appended, directives followed. dynamic:
// every line is appended as a conditional line at column 1.
Status LoadFile(LoadState* st, DynString name, int dynamic) {
  const uint16_t mark = StrMark();
  for (uint16_t i = 0; i < st->depth; ++i) {
    if (StrCompare(st->names[i], name) == 0) {
      StrRelease(mark);
      ErrorContext(BADINPUTDATA, StrConcat(StrFromZ("DocumentLoad: include loop at "), name),
                   false);
      return ErrorRecord(1, kLocLoad, BADINPUTDATA, BADINPUTDATA);
    }
  }
  if (st->depth > kDocIncludeDepth) {
    StrRelease(mark);
    ErrorContext(BADINPUTDATA, StrConcat(StrFromZ("DocumentLoad: includes nested too deep at "), name),
                 false);
    return ErrorRecord(1, kLocLoad, BADINPUTDATA, BADINPUTDATA);
  }
  const DynString path = TemplateFind(name);
  const uint16_t stream =
      path.length ? StreamOpen(path, kOpenReadOnly | kOpenNoReport) : uint16_t(FileNotFound);
  if (stream >= kStreamSlots) {
    StrRelease(mark);
    return FileNotFound;
  }
  st->names[st->depth++] = name;
  Status result = 0;
  for (;;) {
    const uint16_t line_mark = StrMark();
    DynString line = StreamReadString(stream, kStreamHere, kStreamLine);
    if (StrIsError(line)) {
      StrRelease(line_mark);
      break;  // end of data
    }
    if (dynamic) {
      DynString full = StrConcat(StrFromZ("    1"), line);
      result = StrIsError(full) ? full.length : AppendLine(full);
    } else {
      DynString arg;
      const int kind = Directive(line, &arg);
      if (kind == 0) {
        result = AppendLine(line);
      } else {
        DynString file;
        result = DirectiveFile(arg, &file);
        if (result == 0) {
          result = LoadFile(st, file, kind == 2);
          // An included file that cannot be read ends the load with "nothing".
          if (result == FileNotFound) result = kNothing;
        }
      }
    }
    StrRelease(line_mark);
    if (result) break;
  }
  --st->depth;
  StreamClose(stream);
  StrRelease(mark);
  return result;
}

}  // namespace

Status DocumentLoad(DynString document, uint16_t* first, uint16_t* end) {
  *first = *end = EnvCount(kEnvSecDocLines);
  if (StrIsError(document)) return document.length;
  LoadState st{};
  Status s = LoadFile(&st, document, 0);
  *end = EnvCount(kEnvSecDocLines);
  if (s == FileNotFound) {
    ErrorContext(FileNotFound, document, false);
    return ErrorRecord(1, kLocLoad, FileNotFound, FileNotFound);
  }
  return s;
}

namespace {

// A part of DeviceDocumentSplit: a string variable's value, else trimmed.
DynString SplitPart(DynString part) {
  const DynString t = StrTrim(part, 3);
  if (t.length && VarKind(t) == VarKindCode::String && VarFind(t).index >= 0) {
    if (VarGet(t) == 0) return StrNewest();
  }
  return t;
}

}  // namespace

DynString DeviceDocumentSplit(DynString text, int part) {
  if (StrIsError(text)) return text;
  const uint16_t mark = StrMark();
  const uint16_t comma = StrFindChar(text, 0, ',', false);
  DynString device, document;
  if (comma == kNotFound) {
    device = StrSub(text, 0, 0);
    document = text;
  } else {
    device = StrSub(text, 0, comma);
    document = StrSub(text, comma + 1, 0xFFFF);
  }
  if (part == 3) {
    const DynString file = KeyValueGet(text, StrFromZ("FILE"), kKvUnquote | kKvClean);
    if (StrIsError(file)) return StrKeep(mark, file);
    if (file.length) {
      const uint16_t n = FileByReference(file);
      if (n) SysIntSet(kSysCurFil, int16_t(n));
    }
    return StrKeep(mark, file);
  }
  DynString chosen = part == 1 ? device : document;
  // The options written with the document ("/FILE=...") are not its name.
  if (part == 2) {
    const uint16_t opt = OptionStart(chosen, 0);
    if (opt != kNotFound) chosen = StrSub(chosen, 0, opt);
  }
  return StrKeep(mark, SplitPart(chosen));
}

}  // namespace tl
