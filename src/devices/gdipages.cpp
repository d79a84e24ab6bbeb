// The print-dialog printer's pages (see gdipages.h for the geometry and the
// states).
#include "devices/gdipages.h"

#include <algorithm>
#include <cstring>

namespace tl {

namespace {
constexpr char kFace[] = "Lucida Console";
}  // namespace

GdiGeometry GdiGeometryOf(int horzres, int vertres) {
  GdiGeometry g{};
  g.horzres = horzres;
  g.vertres = vertres;
  g.portrait = vertres >= horzres;
  // The size code drives both font dimensions. A portrait page 4960 dots wide gives 4960 * 175 /
  // 8000 = 108, so a font 54 wide and 81 high.
  g.size_code = g.portrait ? horzres * 175 / 8000 : horzres * 175 / 13600;
  g.font_width = (g.size_code / 2) % 128;
  g.font_height = (g.size_code % 256) * 3 / 4;
  // Only a divisor for the line height: GdiPagesWrite breaks pages on page_end and counts no
  // lines.
  g.lines_per_page = g.portrait ? 64 : 36;
  g.line_height = (vertres * 92 / 100) / g.lines_per_page;
  g.top_margin = vertres * 5 / 100;
  g.left_margin = vertres * 4 / 100;
  g.page_end = vertres * 97 / 100;
  return g;
}

void GdiPageDots(int width_hmm, int length_hmm, int dpi, bool landscape, int* horzres,
                 int* vertres) {
  // 2540 hundredths of a millimetre make an inch; the product is widened so it cannot overflow
  // int. 21000 at 600 dpi gives 4960 dots.
  int across = int(int64_t(width_hmm) * dpi / 2540);
  int down = int(int64_t(length_hmm) * dpi / 2540);
  // Swaps only when the paper's orientation differs from the one asked for, so paper already wider
  // than long stays as it is for landscape.
  if (landscape != (across > down)) std::swap(across, down);
  *horzres = across;
  *vertres = down;
}

Status GdiPagesBegin(GdiPages* p, int horzres, int vertres, int dpi, const std::string& title,
                     PdfSink sink, void* ctx) {
  *p = GdiPages{};
  std::string err;
  p->g = GdiGeometryOf(horzres, vertres);
  // A page too small to hold one line of a visible font prints nothing.
  if (p->g.font_height < 1 || p->g.line_height < 1) return DEVICEIOERROR;
  p->pdf = PdfPagesOpen(horzres, vertres, dpi, title, sink, ctx, &err);
  if (!p->pdf) return DEVICEIOERROR;
  if (!PdfPagesSetFont(p->pdf, kFace, p->g.font_height, p->g.font_width, 400)) {
    GdiPagesAbort(p);
    return DEVICEIOERROR;
  }
  return 0;
}

Status GdiPagesWrite(GdiPages* p, const char* text, uint16_t length) {
  if (!p->pdf) return DEVICEIOERROR;
  const char* s = text;
  const char* end = text + length;
  static constexpr char kCrLf[] = "\r\n";
  for (;;) {
    // Without a CR LF the search returns end, making the rest one piece; a lone CR or LF stays
    // inside its piece.
    const char* crlf = std::search(s, end, kCrLf, kCrLf + 2);
    if (p->y == 0 || p->y >= p->g.page_end) {
      if (!PdfPagesBeginPage(p->pdf)) return DEVICEIOERROR;  // ends the page before
      p->y = p->g.top_margin;
      p->x = p->g.left_margin;
    }
    if (crlf > s) {
      int advance = 0;
      if (!PdfPagesText(p->pdf, p->x, p->y, s, size_t(crlf - s), &advance)) return DEVICEIOERROR;
      p->x += advance;
      p->drew = true;
    }
    // x and y stay behind the last piece, so the next call continues on the same line.
    if (crlf == end) return 0;
    p->y += p->g.line_height;
    p->x = p->g.left_margin;
    s = crlf + 2;
  }
}

Status GdiPagesEnd(GdiPages* p, bool* drew) {
  // Set before the check below, so the caller gets it on failure too.
  if (drew) *drew = p->drew;
  if (!p->pdf) return DEVICEIOERROR;
  std::string err;
  bool ok = PdfPagesClose(p->pdf, &err);
  // Cleared even when closing failed; later writes then return DEVICEIOERROR.
  p->pdf = nullptr;
  p->y = 0;
  return ok ? 0 : DEVICEIOERROR;
}

void GdiPagesAbort(GdiPages* p) {
  PdfPagesAbort(p->pdf);
  p->pdf = nullptr;
  p->y = 0;
}

}  // namespace tl
