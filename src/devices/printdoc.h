// Print documents (module Devices): templates (files of extension PDC) whose
// lines say where on the page a piece of text goes and which expression fills
// it, printed once or once per record of the current data file, with band
// lines repeated over a run of records, running totals in _#, and page
// overflow handled by page-footer and page-header lines.
//
// A template line, columns counted from 1:
//   1-2      row (00: a conditional line, see below)
//   3-5      column
//   6..sep   layout: pieces separated by "|"; a piece with an expression is
//            a display mask, one without is literal text
//   sep      0x17 fixed, 0x18 relative, 0x19 band; doubled: page-footer line
//   ..." /"  expressions, ","-separated (outside quotes and parentheses)
//   " /"..   options /NAME=VALUE (COND$, ATEND$, BRKEND$, BREAK$, MAXLINE%,
//            LINESTEP%, EXTRASTEP%, TOTALBASE%, CONTINUE%, WD)
// A conditional line holds its condition from column 6 to the first tab; the
// line proper is the first five columns and the text after the tab.
// Directives (6th character ":"): ":INCLUDE expr" reads the file the
// expression names in place; ":DYNAMIC_LINE expr" appends each line of that
// file as a conditional line at column 1.
//
// Invariants:
//   1. The lines of a print live in environment section 8 from its first to
//      its end index, and only while the print runs: a nested print appends
//      after them and removes its own before returning.
//   2. Every operation releases the string area to its entry mark; the print
//      keeps its own texts (parameters, lines) above DocumentPrint's mark.
//   3. The print head only moves through the device (device.h), so paging
//      and wrapping are the device's alone; a print that stops on an error
//      leaves the head where the last written text put it.
//   4. Loading and printing are bounded: at most kDocIncludeDepth nested
//      includes (a loop is an error, never a hang), kDocBandDepth nested bands,
//      and a record that cannot fit even on a fresh page prints there once
//      instead of turning pages for ever.
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "devices/device.h"

namespace tl {

// Separators and line kinds.
constexpr char kDocFixed = 0x17;
constexpr char kDocRelative = 0x18;
constexpr char kDocBand = 0x19;
// Flags of a print state and of a parsed line.
constexpr uint16_t kDocKindFixed = 0x01;
constexpr uint16_t kDocFooter = 0x02;
constexpr uint16_t kDocKindRelative = 0x04;
constexpr uint16_t kDocKindBand = 0x10;
constexpr uint16_t kDocOverflow = 0x20;
constexpr uint16_t kDocEndOfLines = 0x100;
constexpr uint16_t kDocCancelled = 0x800;

// The environment section holding the lines of the prints in progress.
constexpr uint16_t kEnvSecDocLines = 8;
// The section whose top item is the current data line of a text data stream.
constexpr uint16_t kEnvSecDataLine = 30;
// Items of section 9 read or written here.
constexpr uint16_t kEnvItemBandCond = 1;    // joined to every band condition
constexpr uint16_t kEnvItemHeaderImage = 3;  // path of the header image found

constexpr uint16_t kDocIncludeDepth = 8;
constexpr uint16_t kDocBandDepth = 8;
constexpr uint16_t kDocMaxPieces = 64;
// Slots of the running-total array _#.
constexpr uint16_t kDocTotals = 256;

// One template line taken apart (views into the line's text).
struct DocLine {
  DynString text;       // the line proper (conditional lines rebuilt)
  DynString condition;  // of a conditional line; empty otherwise
  bool conditional;
  int16_t row, column;  // columns 1-2 and 3-5 as written
  uint16_t kind;        // kDocKind* | kDocFooter
  DynString layout, expressions, options;
};

// The texts of a print call.
struct DocumentParams {
  DynString device;    // device string (used when no open device is given)
  DynString document;  // template file name
  DynString settings;  // ","-list: print at all, pass condition, repeat, band condition
  DynString condition;
  DynString limits;
  DynString progress;
  DynString copies;
};

// The print state, one per print in progress.
struct PrintState {
  Status result;
  uint16_t flags;
  uint16_t first, end, current;
  int16_t row, column;
  uint16_t data_stream;  // kNoStream when the records come from a file
  uint16_t resume;
  Device* device;
  DocumentParams params;
  // Worked out at the start of the print.
  uint16_t file;          // the current data file, 0 without one
  DynString band_cond;    // settings item 4 joined with the condition
  DynString limits;       // the limits, or field 1 of the current record
  DynString progress;     // empty when there is no progress expression
  DocLine* lines;         // end - first parsed lines
  uint16_t band_depth;
  uint16_t fresh_page;    // set by an overflow until a record prints
};

// Takes a template line apart. 0, or 0xFFFF for a line without separator.
Status DocumentLineParse(DynString line, DocLine* out);
// Reads the template's lines into section 8 from its current count on.
// *first and *end receive the indexes (end exclusive; the lines are left in
// place on failure too, for the caller to remove). 0; 164 when the document
// is missing (named in the error context); 0xFFFF when an included or
// dynamic-line file cannot be read; 163 for an include loop or nesting
// deeper than kDocIncludeDepth; 159 when section 8 is full.
Status DocumentLoad(DynString document, uint16_t* first, uint16_t* end);
// Prints the current line of the state at (row, column); 0 or the error
// (also in state->result).
Status DocumentLinePrint(PrintState* state);
// Part 1 device, 2 document, 3 the FILE option (which becomes the current
// file) of a text "device,document". A new string or a view.
DynString DeviceDocumentSplit(DynString text, int part);
// Prints a document. data_stream: a stream of a text file feeding the band
// lines (kNoStream: none). device: an open device to use (null: open
// params.device here, end and close it at the end). 0, 127 when settings
// item 1 is false, or an error of 128 or more.
Status DocumentPrint(const DocumentParams& params, uint16_t data_stream, Device* device);
// A text file printed through a document: its lines are the band records.
Status DocumentPrintFile(DynString device_string, DynString document, DynString file_name);

}  // namespace tl
