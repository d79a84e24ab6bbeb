// The font stack, the cell metrics and the fonts made for cells.
//
// Invariants: 0 <= g_depth <= 7; every cached font is freed by FontsReset
// and by nothing else while an entry may still name it (controls keep the
// fonts they were given, so fonts are shared, not made per control).
#include "ui/font.h"

#include <cstring>

#include "app/startup.h"
#include "ui/hooks.h"
#include "ui/internal.h"

namespace tl {

namespace {

FontEntry g_stack[kFontStackSize];
int g_depth = 0;

struct CachedFont {
  int height, width, weight;
  char face[kFontFaceMax + 1];
  FontId font;
};
constexpr int kFontCache = 32;
CachedFont g_cache[kFontCache];
int g_cached = 0;
int g_next_evict = 0;

// The cell with which the grid fills the screen, for -1 sizes.
void ScreenCell(int* w, int* h) {
  PixelSize scr = ScreenSize(0);
  UiFitCell(scr.width, scr.height, w, h);
}

void Fill(FontEntry* e, int height, int width, int weight, DynString face) {
  if (height == -1 || width == -1) {
    int cw = 0, ch = 0;
    ScreenCell(&cw, &ch);
    if (height == -1) height = ch;
    if (width == -1) width = cw;
  }
  e->height = int16_t(height);
  e->width = int16_t(width);
  e->weight = int16_t(weight == 0 ? 400 : weight == 1 ? 700 : weight);
  std::memset(e->face, 0, sizeof e->face);
  if (!StrIsError(face) && face.length <= kFontFaceMax)
    std::memcpy(e->face, face.data, face.length);
}

}  // namespace

void FontPush(int height, int width, int weight, DynString face) {
  if (g_depth >= kFontStackSize) return;
  Fill(&g_stack[g_depth++], height, width, weight, face);
}

void FontPop() {
  if (g_depth > 0) g_depth--;
}

void FontSetTop(int height, int width) {
  if (g_depth == 0) return;
  FontEntry& e = g_stack[g_depth - 1];
  char face[kFontFaceMax + 1];
  std::memcpy(face, e.face, sizeof face);
  Fill(&e, height, width, e.weight, StrMake(face, uint16_t(std::strlen(face))));
}

int FontDepth() { return g_depth; }

bool FontTop(FontEntry* out) {
  if (g_depth == 0) return false;
  if (out) *out = g_stack[g_depth - 1];
  return true;
}

PixelSize CellSize() {
  TextMetrics tm = FontMetrics(FontStock(SYSTEM_FONT));
  PixelSize screen{tm.ave_char_width + 1, tm.height + 3};
  if (g_depth == 0 || g_stack[g_depth - 1].height <= 0) return screen;
  const FontEntry& e = g_stack[g_depth - 1];
  return PixelSize{e.width > 0 ? e.width : screen.width, e.height};
}

FontId FontForCell(int cell_width, int cell_height, int weight, const char* face) {
  if (!face) face = "";
  int height = cell_height - 3;
  if (height < 1) height = 1;
  int narrow = (cell_width + 8) / 16;
  int width = cell_width - (narrow > 1 ? narrow : 1);
  if (width < 1) width = 1;
  for (int i = 0; i < g_cached; i++) {
    const CachedFont& c = g_cache[i];
    if (c.height == height && c.width == width && c.weight == weight &&
        std::strcmp(c.face, face) == 0)
      return c.font;
  }
  FontId f = FontCreate(face, height, width, weight);
  if (!f) return FontStock(OEM_FIXED_FONT);
  CachedFont* slot;
  if (g_cached < kFontCache) {
    slot = &g_cache[g_cached++];
  } else {
    // Full: the oldest font goes. A control still drawing with it falls
    // back to the system font, which is better than holding fonts forever.
    slot = &g_cache[g_next_evict];
    g_next_evict = (g_next_evict + 1) % kFontCache;
    FontDelete(slot->font);
  }
  slot->height = height;
  slot->width = width;
  slot->weight = weight;
  std::strncpy(slot->face, face, kFontFaceMax);
  slot->face[kFontFaceMax] = 0;
  slot->font = f;
  return f;
}

FontId FontCurrent() {
  if (g_depth == 0) return FontStock(OEM_FIXED_FONT);
  PixelSize cell = CellSize();
  const FontEntry& e = g_stack[g_depth - 1];
  return FontForCell(cell.width, cell.height, e.weight, e.face);
}

Status FontApply(Hwnd control, int kind) {
  if (kind != 0 && kind != 2) return BADINPUTDATA;
  if (!WsIsWindow(control)) return WindowsControlError;
  FontId f = kind == 0 ? FontStock(SYSTEM_FONT) : FontCurrent();
  WsSendMessage(control, WM_SETFONT, f, 1);
  return 0;
}

void UiPushConsoleFont() {
  if (const ConsoleFontRequest* r = ConsoleFontRequested())
    FontPush(r->height, r->width, r->bold ? 1 : 0,
             StrMake(r->face, uint16_t(strnlen(r->face, sizeof r->face - 1))));
  FontPush(-1, -1, 0, StrMake("Courier New", 11));
}

void FontsReset() {
  for (int i = 0; i < g_cached; i++) FontDelete(g_cache[i].font);
  g_cached = 0;
  g_next_evict = 0;
  g_depth = 0;
}

}  // namespace tl
