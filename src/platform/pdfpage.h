// Pages of fixed-pitch text drawn into a PDF document with cairo, for
// printers reached through the print dialog: the caller lays out lines in the
// printer's own dots (a page of width x height dots at dpi dots per inch) and
// the document comes out in PDF points, page by page, through a sink (a CUPS
// job, a file, memory).
//
// States of a PdfPages:
//
//     PdfPagesOpen --> open --PdfPagesBeginPage--> on a page --PdfPagesText--+
//                       ^                              |  ^                  |
//                       +------PdfPagesEndPage---------+  +------------------+
//     open / on a page --PdfPagesClose--> gone (an open page with text is ended first)
//     any --PdfPagesAbort--> gone (nothing more reaches the sink)
//
// Invariants:
//   1. Only PdfPagesClose can report the document complete: true means every
//      byte of it reached the sink.
//   2. The font is resolved through fontconfig to a fixed-pitch face even
//      when the face asked for is missing or proportional, so columns line
//      up on paper as they do on the screen.
//   3. Texts are Windows-1252 bytes; they are converted only when drawn.
#pragma once
#include <cstddef>
#include <string>

namespace tl {

struct PdfPages;

// Receives the document's bytes in order; false stops the document (the
// failure comes back from the next call).
using PdfSink = bool (*)(void* ctx, const char* data, size_t n);

// Pages are at most this many dots either way (a 2 m page at 2,400 dpi).
constexpr int kPdfMaxDots = 200000;

// A new document of pages width x height dots at dpi, titled. Null, with
// the reason in *err, for a size or resolution out of range or when cairo
// cannot start.
PdfPages* PdfPagesOpen(int width, int height, int dpi, const std::string& title, PdfSink sink,
                       void* ctx, std::string* err);
// The fixed-pitch family fontconfig gives for a face name ("Lucida Console"
// becomes the monospaced face the system has). False when fontconfig finds
// no fixed-pitch font at all (then *family is its best other choice).
bool PdfFixedFace(const std::string& face, std::string* family);
// Selects the font for the texts that follow: a cell height (ascent +
// descent) in dots, an average character width in dots (0: the face's own
// proportions), a weight (400 normal, 700 bold). False for a height below 1.
bool PdfPagesSetFont(PdfPages* doc, const std::string& face, int height, int width, int weight);
// Starts a page (ending an open one first). False when the document failed.
bool PdfPagesBeginPage(PdfPages* doc);
// Ends the open page; nothing when none is open. False when the document failed.
bool PdfPagesEndPage(PdfPages* doc);
// Draws text with the top-left corner of its first cell at (x, y) dots and
// gives its drawn width in dots in *advance. False when no page is open or
// the document failed.
bool PdfPagesText(PdfPages* doc, int x, int y, const char* text, size_t n, int* advance);
// Pages ended so far.
int PdfPagesCount(const PdfPages* doc);
// Ends an open page that has something drawn on it (a last blank page is
// dropped; a document of no page at all gets one blank page), completes the
// document and frees it. True only when the whole document reached the sink.
bool PdfPagesClose(PdfPages* doc, std::string* err);
// Frees the document; the sink gets nothing more. Null is ignored.
void PdfPagesAbort(PdfPages* doc);

}  // namespace tl
