// Fixed-pitch text pages into PDF (see pdfpage.h for the states).
//
// The surface is in PDF points; every drawing is scaled by 72 / dpi, so the
// caller's arithmetic stays in the printer's dots. cairo writes each page to
// the sink when the page is shown, and the cross-reference tables at the end.
#include "platform/pdfpage.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <string>

#include "platform/fonts.h"

namespace tl {

struct PdfPages {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PdfSink sink = nullptr;
  void* ctx = nullptr;
  bool sink_failed = false;
  bool aborted = false;
  bool on_page = false;
  bool drawn = false;  // something is drawn on the open page
  int pages = 0;
  double scale = 1;   // points per dot
  double ascent = 0;  // of the current font, in dots
};

namespace {

cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
  PdfPages* doc = static_cast<PdfPages*>(closure);
  if (doc->aborted) return CAIRO_STATUS_SUCCESS;
  if (doc->sink_failed || !doc->sink(doc->ctx, reinterpret_cast<const char*>(data), length)) {
    doc->sink_failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

bool Healthy(const PdfPages* doc) {
  return !doc->sink_failed && cairo_status(doc->cr) == CAIRO_STATUS_SUCCESS &&
         cairo_surface_status(doc->surface) == CAIRO_STATUS_SUCCESS;
}

// fontconfig's answer for a family, and whether that font is monospaced.
// Spacing is not put in the question: fontconfig copies asked-for elements
// the font lacks into its answer, so a proportional face would come back
// marked monospaced.
bool Match(const std::string& face, std::string* family, bool* mono) {
  FcPattern* p = FcPatternCreate();
  if (!p) return false;
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, p, &res);
  FcPatternDestroy(p);
  if (!m) return false;
  FcChar8* fam = nullptr;
  int spacing = FC_PROPORTIONAL;
  bool ok = FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam;
  if (ok) *family = reinterpret_cast<const char*>(fam);
  *mono = FcPatternGetInteger(m, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_MONO;
  FcPatternDestroy(m);
  return ok;
}

}  // namespace

bool PdfFixedFace(const std::string& face, std::string* family) {
  bool mono = false;
  if (Match(face, family, &mono) && mono) return true;
  // The face is missing or proportional: the system's monospaced face.
  std::string fallback;
  if (Match("monospace", &fallback, &mono) && mono) {
    *family = fallback;
    return true;
  }
  return false;
}

PdfPages* PdfPagesOpen(int width, int height, int dpi, const std::string& title, PdfSink sink,
                       void* ctx, std::string* err) {
  if (width < 1 || height < 1 || width > kPdfMaxDots || height > kPdfMaxDots || dpi < 72 ||
      dpi > 2400 || !sink) {
    *err = "page size or resolution out of range";
    return nullptr;
  }
  PdfPages* doc = new PdfPages;
  doc->sink = sink;
  doc->ctx = ctx;
  doc->scale = 72.0 / dpi;
  doc->surface = cairo_pdf_surface_create_for_stream(&Write, doc, width * doc->scale,
                                                     height * doc->scale);
  doc->cr = cairo_create(doc->surface);
  if (!Healthy(doc)) {
    *err = std::string("the PDF document cannot start: ") +
           cairo_status_to_string(cairo_surface_status(doc->surface));
    PdfPagesAbort(doc);
    return nullptr;
  }
  if (!title.empty())
    cairo_pdf_surface_set_metadata(doc->surface, CAIRO_PDF_METADATA_TITLE,
                                   Cp1252ToUtf8(title).c_str());
  cairo_scale(doc->cr, doc->scale, doc->scale);
  cairo_set_source_rgb(doc->cr, 0, 0, 0);
  return doc;
}

bool PdfPagesSetFont(PdfPages* doc, const std::string& face, int height, int width, int weight) {
  if (height < 1 || width < 0) return false;
  std::string family;
  PdfFixedFace(face, &family);
  cairo_select_font_face(doc->cr, family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // The height asked for is the cell (ascent + descent); cairo sizes by the
  // em, so measure the face at one dot first.
  cairo_set_font_size(doc->cr, 1);
  cairo_font_extents_t fe;
  cairo_font_extents(doc->cr, &fe);
  double cell = fe.ascent + fe.descent;
  double em = cell > 0 ? height / cell : height;
  cairo_text_extents_t te;
  cairo_text_extents(doc->cr, "x", &te);
  double sx = em;
  if (width > 0 && te.x_advance > 0) sx = width / te.x_advance;
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, sx, em);
  cairo_set_font_matrix(doc->cr, &m);
  doc->ascent = fe.ascent * em;
  return Healthy(doc);
}

bool PdfPagesBeginPage(PdfPages* doc) {
  if (doc->on_page && !PdfPagesEndPage(doc)) return false;
  doc->on_page = true;
  doc->drawn = false;
  return Healthy(doc);
}

bool PdfPagesEndPage(PdfPages* doc) {
  if (doc->on_page) {
    cairo_show_page(doc->cr);
    doc->on_page = false;
    ++doc->pages;
  }
  return Healthy(doc);
}

bool PdfPagesText(PdfPages* doc, int x, int y, const char* text, size_t n, int* advance) {
  *advance = 0;
  if (!doc->on_page || !Healthy(doc)) return false;
  if (n == 0) return true;
  std::string utf8 = Cp1252ToUtf8(text, n);
  cairo_text_extents_t te;
  cairo_text_extents(doc->cr, utf8.c_str(), &te);
  cairo_move_to(doc->cr, x, y + doc->ascent);
  cairo_show_text(doc->cr, utf8.c_str());
  doc->drawn = true;
  *advance = int(std::lround(te.x_advance));
  return Healthy(doc);
}

int PdfPagesCount(const PdfPages* doc) { return doc->pages; }

bool PdfPagesClose(PdfPages* doc, std::string* err) {
  // A last page left blank is not a sheet to print (cairo then writes no
  // page for it unless the document has no other).
  if (doc->drawn) PdfPagesEndPage(doc);
  cairo_destroy(doc->cr);
  cairo_surface_finish(doc->surface);
  cairo_status_t st = cairo_surface_status(doc->surface);
  bool ok = st == CAIRO_STATUS_SUCCESS && !doc->sink_failed;
  if (!ok)
    *err = doc->sink_failed ? "the PDF document could not be delivered"
                            : std::string("the PDF document failed: ") + cairo_status_to_string(st);
  cairo_surface_destroy(doc->surface);
  delete doc;
  return ok;
}

void PdfPagesAbort(PdfPages* doc) {
  if (!doc) return;
  doc->aborted = true;
  if (doc->cr) cairo_destroy(doc->cr);
  if (doc->surface) {
    cairo_surface_finish(doc->surface);
    cairo_surface_destroy(doc->surface);
  }
  delete doc;
}

}  // namespace tl
