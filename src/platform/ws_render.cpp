// The renderer: paints a frame's drawing requests onto the desktop surface
// (a 32-bit XRGB SDL_Surface in memory, the same for every backend), keeps the
// picture table, reads pixels back and writes PNG screenshots.
//
// Invariants: every write to the surface stays inside the request's clip,
// which lies inside the surface; a pixel's colour never depends on the clip
// (a composition of part of the desktop draws the same pixels there as a
// whole one); pictures are stored as ARGB8888 surfaces.
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdlib>

#include "platform/canvas.h"
#include "platform/ws.h"
#include "platform/ws_internal.h"

namespace tl {

namespace {

SDL_Surface* desktop = nullptr;
// On the heap and never destroyed: pictures may be drawn until the very end.
std::vector<SDL_Surface*>& images = *new std::vector<SDL_Surface*>();  // id = index + 1
// Each picture's last scaled copy (same index), null when none.
std::vector<SDL_Surface*>& scaled = *new std::vector<SDL_Surface*>();

// The picture at w x h. Scaling apart from the blit keeps the pixels free of
// the clip (SDL scales a clipped blit from a rounded part of the source).
SDL_Surface* ScaledImage(ImageId img, int w, int h) {
  SDL_Surface* src = ImageSurface(img);
  if (!src || w <= 0 || h <= 0) return nullptr;
  if (scaled.size() < images.size()) scaled.resize(images.size(), nullptr);
  SDL_Surface*& s = scaled[img - 1];
  if (s && s->w == w && s->h == h) return s;
  if (s) SDL_FreeSurface(s);
  s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_BlitScaled(src, nullptr, s, nullptr);
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
  return s;
}

Uint32 Map(SDL_Surface* s, Color c) {
  return SDL_MapRGB(s->format, uint8_t(ColorR(c)), uint8_t(ColorG(c)), uint8_t(ColorB(c)));
}

void FillSpan(SDL_Surface* s, int x0, int x1, int y, Uint32 px, const Rect& clip) {
  if (y < clip.top || y >= clip.bottom) return;
  x0 = std::max(x0, clip.left);
  x1 = std::min(x1, clip.right);
  if (x1 <= x0) return;
  Uint32* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
  for (int x = x0; x < x1; x++) row[x] = px;
}

// How far row i (from the top or bottom edge) of a rounded corner is inset.
int CornerInset(int i, int rx, int ry) {
  if (rx <= 0 || ry <= 0 || i >= ry) return 0;
  double dy = (ry - i - 0.5) / ry;
  double dx = std::sqrt(std::max(0.0, 1.0 - dy * dy));
  return int(std::floor(rx - rx * dx + 0.5));
}

void RoundRect(SDL_Surface* s, const DrawCmd& d) {
  const Rect& r = d.r;
  int rx = d.a / 2, ry = d.b / 2;
  Uint32 pen = d.c2 != kNoColor ? Map(s, d.c2) : 0, fill = d.c1 != kNoColor ? Map(s, d.c1) : 0;
  int h = r.Height();
  for (int i = 0; i < h; i++) {
    int y = r.top + i;
    int edge = std::min(i, h - 1 - i);
    int in = CornerInset(edge, rx, ry);
    int x0 = r.left + in, x1 = r.right - in;
    if (d.c2 == kNoColor) {
      if (d.c1 != kNoColor) FillSpan(s, x0, x1, y, fill, d.clip);
      continue;
    }
    if (edge == 0) {
      FillSpan(s, x0, x1, y, pen, d.clip);
      continue;
    }
    // The outline: from this row's edge to the next row's edge towards the
    // middle, at least one pixel, so that the curve has no gaps.
    int in_next = CornerInset(edge - 1, rx, ry);
    int w = std::max(1, in_next - in);
    FillSpan(s, x0, x0 + w, y, pen, d.clip);
    FillSpan(s, x1 - w, x1, y, pen, d.clip);
    if (d.c1 != kNoColor) FillSpan(s, x0 + w, x1 - w, y, fill, d.clip);
  }
}

void FocusRect(SDL_Surface* s, const DrawCmd& d) {
  const Rect& r = d.r;
  auto flip = [&](int x, int y) {
    if (!d.clip.Contains(x, y)) return;
    Uint32* p = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch) + x;
    *p ^= 0x00FFFFFF;
  };
  for (int x = r.left; x < r.right; x += 2) {
    flip(x, r.top);
    if (r.bottom - 1 != r.top) flip(x, r.bottom - 1);
  }
  for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
    flip(r.left, y);
    if (r.right - 1 != r.left) flip(r.right - 1, y);
  }
}

}  // namespace

bool DesktopCreate(int w, int h) {
  desktop = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
  return desktop != nullptr;
}

void DesktopDestroy() {
  if (desktop) SDL_FreeSurface(desktop);
  desktop = nullptr;
}

SDL_Surface* DesktopSurface() { return desktop; }

void RenderDrawList(const DrawList& list, SDL_Surface* s) {
  if (!s) return;
  Rect bounds{0, 0, s->w, s->h};
  for (const DrawCmd& d : list.cmds) {
    Rect clip = RectIntersect(d.clip, bounds);
    if (clip.Empty()) continue;
    SDL_Rect sc{clip.left, clip.top, clip.Width(), clip.Height()};
    switch (d.op) {
      case DrawOp::Fill: {
        Rect f = RectIntersect(d.r, clip);
        SDL_Rect fr{f.left, f.top, f.Width(), f.Height()};
        if (!f.Empty()) SDL_FillRect(s, &fr, Map(s, d.c1));
        break;
      }
      case DrawOp::Frame: {
        Uint32 px = Map(s, d.c1);
        FillSpan(s, d.r.left, d.r.right, d.r.top, px, clip);
        FillSpan(s, d.r.left, d.r.right, d.r.bottom - 1, px, clip);
        for (int y = d.r.top + 1; y < d.r.bottom - 1; y++) {
          FillSpan(s, d.r.left, d.r.left + 1, y, px, clip);
          FillSpan(s, d.r.right - 1, d.r.right, y, px, clip);
        }
        break;
      }
      case DrawOp::RoundRect: {
        DrawCmd e = d;
        e.clip = clip;
        RoundRect(s, e);
        break;
      }
      case DrawOp::FocusRect: {
        DrawCmd e = d;
        e.clip = clip;
        FocusRect(s, e);
        break;
      }
      case DrawOp::Text: {
        SDL_Surface* t = FontRenderText(d.font, list.text.data() + d.text_off, d.text_len, d.c1);
        if (d.c2 != kNoColor) {
          int w = t ? t->w : d.r.Width();
          Rect b = RectIntersect(Rect{d.r.left, d.r.top, d.r.left + w, d.r.bottom}, clip);
          SDL_Rect br{b.left, b.top, b.Width(), b.Height()};
          if (!b.Empty()) SDL_FillRect(s, &br, Map(s, d.c2));
        }
        if (t) {
          SDL_SetClipRect(s, &sc);
          SDL_Rect dst{d.r.left, d.r.top, t->w, t->h};
          SDL_BlitSurface(t, nullptr, s, &dst);
          SDL_SetClipRect(s, nullptr);
        }
        break;
      }
      case DrawOp::Image: {
        SDL_Surface* img = ImageSurface(d.image);
        if (img) {
          SDL_SetClipRect(s, &sc);
          SDL_Rect dst{d.r.left, d.r.top, d.r.Width(), d.r.Height()};
          if (dst.w != img->w || dst.h != img->h) img = ScaledImage(d.image, dst.w, dst.h);
          if (img) SDL_BlitSurface(img, nullptr, s, &dst);
          SDL_SetClipRect(s, nullptr);
        }
        break;
      }
    }
  }
}

Color WsDesktopPixel(int x, int y) {
  if (!desktop || x < 0 || y < 0 || x >= desktop->w || y >= desktop->h) return kNoColor;
  Uint32 px =
      reinterpret_cast<Uint32*>(static_cast<uint8_t*>(desktop->pixels) + y * desktop->pitch)[x];
  uint8_t r, g, b;
  SDL_GetRGB(px, desktop->format, &r, &g, &b);
  return Rgb(r, g, b);
}

bool WsSaveScreenshot(const std::string& path, std::string* err) {
  if (!WsStarted() || !desktop) {
    if (err) *err = "the window system is not started";
    return false;
  }
  WsRender();
  if (IMG_SavePNG(desktop, path.c_str()) != 0) {
    if (err) *err = "cannot write " + path + ": " + SDL_GetError();
    return false;
  }
  return true;
}

// ---- Pictures -------------------------------------------------------------------

ImageId ImageLoad(const std::string& path) {
  SDL_Surface* raw = IMG_Load(path.c_str());
  if (!raw) return 0;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return 0;
  SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
  for (size_t i = 0; i < images.size(); i++)
    if (!images[i]) {
      images[i] = s;
      return ImageId(i + 1);
    }
  if (images.size() >= 65535) {
    SDL_FreeSurface(s);
    return 0;
  }
  images.push_back(s);
  return ImageId(images.size());
}

void ImageFree(ImageId img) {
  if (img == 0 || img > images.size() || !images[img - 1]) return;
  SDL_FreeSurface(images[img - 1]);
  images[img - 1] = nullptr;
  if (img <= scaled.size() && scaled[img - 1]) {
    SDL_FreeSurface(scaled[img - 1]);
    scaled[img - 1] = nullptr;
  }
}

bool ImageSize(ImageId img, int* w, int* h) {
  SDL_Surface* s = ImageSurface(img);
  if (!s) return false;
  if (w) *w = s->w;
  if (h) *h = s->h;
  return true;
}

SDL_Surface* ImageSurface(ImageId img) {
  if (img == 0 || img > images.size()) return nullptr;
  return images[img - 1];
}

}  // namespace tl
