// The pages of the print-dialog printer: text drawn line by line with a
// fixed-pitch font at the printer's own resolution, paged by the driver
// itself (the device's own paging stays as it is), into a PDF document.
//
// Page geometry, all integer arithmetic on the page's size in dots
// (horizontal HORZRES, vertical VERTRES):
//   portrait       VERTRES >= HORZRES
//   size code      HORZRES * 175 / 8000 portrait, HORZRES * 175 / 13600 landscape
//   font           "Lucida Console", width (size code / 2) mod 128,
//                  height (size code mod 256) * 3 / 4, weight 400
//   lines a page   64 portrait, 36 landscape
//   line height    (VERTRES * 92 / 100) / lines a page
//   top margin     VERTRES * 5 / 100 (the first line's y)
//   left margin    VERTRES * 4 / 100 (x at a line's start)
//   page end       a line starts on a new page when y >= VERTRES * 97 / 100
//
// States of GdiPages:
//
//     GdiPagesBegin ok --> open, no page (y = 0) --GdiPagesWrite--> on a page --+
//                             |                        ^                  |    |
//                             |                        +--- page end -----+    |
//     open / on a page --GdiPagesEnd--> done;  --GdiPagesAbort--> done, nothing sent
//
// Invariants:
//   1. y = 0 means no page is started; otherwise top margin <= y.
//   2. A page is started only for a line that draws something or a line
//      that passes the page end; a document ends without a blank last page.
#pragma once
#include <cstdint>
#include <string>

#include "core/status.h"
#include "platform/pdfpage.h"

namespace tl {

struct GdiGeometry {
  int horzres, vertres;
  bool portrait;
  int size_code;
  int font_width, font_height;
  int lines_per_page;
  int line_height;
  int top_margin;
  int left_margin;
  int page_end;
};

// The geometry of a page of horzres x vertres dots (table above).
GdiGeometry GdiGeometryOf(int horzres, int vertres);
// The page in dots of a paper size in hundredths of millimetres at dpi,
// turned to landscape when asked (the longer side across).
void GdiPageDots(int width_hmm, int length_hmm, int dpi, bool landscape, int* horzres,
                 int* vertres);

struct GdiPages {
  PdfPages* pdf = nullptr;
  GdiGeometry g{};
  int x = 0, y = 0;      // the drawing position; y = 0: no page started
  bool drew = false;     // something was drawn in the document
};

// Starts a document of pages horzres x vertres dots at dpi with the default
// font. 0, or 172 (DEVICEIOERROR) when the document cannot start.
Status GdiPagesBegin(GdiPages* p, int horzres, int vertres, int dpi, const std::string& title,
                     PdfSink sink, void* ctx);
// Draws text: pieces separated by CR LF, each on the current line, a CR LF
// moving to the next line; a line at or past the page end starts the next
// page. 0, or 172 when drawing fails.
Status GdiPagesWrite(GdiPages* p, const char* text, uint16_t length);
// Ends the page and the document. 0, or 172 when the document could not be
// completed. *drew (may be null) says whether anything was drawn at all.
Status GdiPagesEnd(GdiPages* p, bool* drew);
// Drops the document; its sink gets nothing more.
void GdiPagesAbort(GdiPages* p);

}  // namespace tl
