// The canvas: drawing requests of a window procedure. Painting never touches
// pixels directly; each call appends a request (in desktop coordinates, with the
// window's clip rectangle) to the frame being built, and the renderer paints the
// whole list onto the desktop surface afterwards. Solid brushes and pictures are
// small handle tables kept here as well.
//
// A canvas is valid only during the WM_PAINT, WM_ERASEBKGND, WM_CTLCOLOR* or
// WM_DRAWITEM that handed it out. Coordinates given to it are client coordinates
// of the window being painted. Texts are Windows-1252 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fonts.h"

namespace tl {

// A colour: red in the low byte, green in the second, blue in the third.
using Color = uint32_t;
constexpr Color Rgb(int r, int g, int b) {
  return Color(uint32_t(r & 255) | (uint32_t(g & 255) << 8) | (uint32_t(b & 255) << 16));
}
constexpr int ColorR(Color c) { return int(c & 255); }
constexpr int ColorG(Color c) { return int((c >> 8) & 255); }
constexpr int ColorB(Color c) { return int((c >> 16) & 255); }
constexpr Color kNoColor = 0xFFFFFFFF;  // "none" (a transparent pen, no brush)

struct Point {
  int x, y;
};
// Rectangles are half-open: right and bottom are just outside.
struct Rect {
  int left, top, right, bottom;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
Rect RectIntersect(const Rect& a, const Rect& b);  // empty (0,0,0,0) when apart
Rect RectOffset(const Rect& r, int dx, int dy);
Rect RectInflate(const Rect& r, int dx, int dy);

// ---- Brushes --------------------------------------------------------------
using BrushId = uint32_t;  // 0 = none
// A new solid brush; 0 when the table (4,096 brushes) is full.
BrushId BrushCreateSolid(Color c);
// Frees a brush; stock brushes and unknown ids are ignored.
void BrushDelete(BrushId b);
// The brush's colour, kNoColor for an unknown id.
Color BrushColor(BrushId b);
// How many brushes exist now (stock ones excluded); for leak checks.
int BrushCount();

// ---- Pictures -------------------------------------------------------------
using ImageId = uint32_t;  // 0 = none
// Loads a BMP or PNG file (path as the OS spells it); 0 when it cannot be read.
ImageId ImageLoad(const std::string& path);
void ImageFree(ImageId img);
// Width and height in pixels; false for an unknown id.
bool ImageSize(ImageId img, int* w, int* h);

// ---- Drawing --------------------------------------------------------------
struct Canvas;

constexpr int BK_TRANSPARENT = 1, BK_OPAQUE = 2;
// DrawText layout flags.
constexpr uint32_t DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100,
                   DT_CALCRECT = 0x400;

// Fills with a colour / a brush (an unknown brush fills nothing).
void CanvasFill(Canvas* c, const Rect& r, Color color);
void CanvasFillBrush(Canvas* c, const Rect& r, BrushId b);
// A one-pixel outline.
void CanvasFrame(Canvas* c, const Rect& r, Color color);
// Sunken (raised = false: raised) two-pixel 3-D edge inside r.
void CanvasEdge(Canvas* c, const Rect& r, bool sunken);
// A rectangle with rounded corners (corner ellipse ew x eh), outlined with the
// current pen and filled with the current brush.
void CanvasRoundRect(Canvas* c, const Rect& r, int ew, int eh);
// The dotted focus rectangle (inverts every other pixel of the outline).
void CanvasFocusRect(Canvas* c, const Rect& r);
// Text at (x, y) (top-left of the text cell) in the current font and colours.
void CanvasText(Canvas* c, int x, int y, const char* text, size_t n);
void CanvasText(Canvas* c, int x, int y, const std::string& text);
// Text laid out in r by DT_* flags; returns the height of the text drawn.
int CanvasDrawText(Canvas* c, const std::string& text, const Rect& r, uint32_t flags);
// A picture stretched into r (unknown pictures draw nothing).
void CanvasImage(Canvas* c, const Rect& r, ImageId img);

// Drawing state. Each setter returns the previous value.
FontId CanvasSetFont(Canvas* c, FontId f);
Color CanvasSetTextColor(Canvas* c, Color color);
Color CanvasSetBkColor(Canvas* c, Color color);
int CanvasSetBkMode(Canvas* c, int mode);
BrushId CanvasSelectBrush(Canvas* c, BrushId b);
Color CanvasSetPen(Canvas* c, Color color);  // kNoColor: no outline
FontId CanvasFont(const Canvas* c);
// Narrows the clip rectangle to r (client coordinates) for later requests.
void CanvasClip(Canvas* c, const Rect& r);
// Metrics of the current font; text width of bytes in it.
TextMetrics CanvasTextMetrics(const Canvas* c);
int CanvasTextWidth(const Canvas* c, const char* text, size_t n);
// The client rectangle the canvas paints (0, 0, width, height).
Rect CanvasBounds(const Canvas* c);

}  // namespace tl
