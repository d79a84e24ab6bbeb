// Fonts: face names resolved with fontconfig, faces opened with SDL_ttf at the
// pixel size that gives the asked cell height, per-byte advances for
// measuring, and a cache of rendered texts for the renderer. Also the
// Windows-1252 <-> UTF-8 conversions of the display boundary.
//
// Invariants:
//  1. An opened face (file, index, size, synthetic bold) is never closed while
//     the process runs, so a face pointer held by a cache entry stays valid.
//  2. Font records are never reused while a frame is being composed (deletes
//     wait for FontsFrameEnd), so drawing requests may name any font.
//  3. Width of a text = sum of the advances of its bytes x the horizontal scale;
//     kerning is off, so what is measured is what is drawn.
#include "platform/fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <unordered_map>

#include "platform/ws_defs.h"
#include "platform/ws_internal.h"

namespace tl {

// ---- Windows-1252 ----------------------------------------------------------------

namespace {

// Code points of bytes 0x80..0x9F; 0 marks the five undefined bytes.
const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The five undefined bytes become U+FFFD, so every byte yields a code point, and the largest
// possible result is 0xFFFD. Byte 0x80, for example, gives kHigh[0] = 0x20AC.
uint32_t CodePoint(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) return kHigh[b - 0x80] ? kHigh[b - 0x80] : 0xFFFD;
  return b;
}

// Writes at most three bytes, which covers code points up to 0xFFFF and so whatever CodePoint
// returns. 0x20AC takes the last branch and becomes E2 82 AC.
void PutUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += char(cp);
  } else if (cp < 0x800) {
    *out += char(0xC0 | (cp >> 6));
    *out += char(0x80 | (cp & 0x3F));
  } else {
    *out += char(0xE0 | (cp >> 12));
    *out += char(0x80 | ((cp >> 6) & 0x3F));
    *out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. -1 for a malformed one.
long DecodeUtf8(const std::string& s, size_t* i) {
  uint8_t b = uint8_t(s[*i]);
  // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
  // 11110xxx is 4. A stray continuation byte matches none and gets 0.
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // A bad lead byte, or a sequence cut off by the end of the string, advances by one byte only.
  // Callers' loops therefore always move on, and decoding resumes at the next byte.
  if (len == 0 || *i + size_t(len) > s.size()) {
    (*i)++;
    return -1;
  }
  uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; k++) {
    uint8_t c = uint8_t(s[*i + size_t(k)]);
    if ((c & 0xC0) != 0x80) {
      (*i)++;
      return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // The smallest code point each length may carry; anything lower is an overlong form. C0 80
  // decodes to 0, below the 0x80 needed for two bytes, and is refused. Unlike the earlier
  // failures, this one has already skipped the whole sequence.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  *i += size_t(len);
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return long(cp);
}

}  // namespace

std::string Cp1252ToUtf8(const char* s, size_t n) {
  std::string out;
  // A lower bound only: a byte may grow to three.
  out.reserve(n);
  for (size_t i = 0; i < n; i++) PutUtf8(&out, CodePoint(uint8_t(s[i])));
  return out;
}

std::string Cp1252ToUtf8(const std::string& s) { return Cp1252ToUtf8(s.data(), s.size()); }

// Each failed decode and each character without a Windows-1252 byte becomes one '?'. That includes
// U+FFFD, so the five undefined bytes do not survive a round trip through Cp1252ToUtf8.
std::string Utf8ToCp1252(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    long cp = DecodeUtf8(s, &i);
    if (cp < 0) {
      out += '?';
    } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += char(cp);
    } else {
      char c = '?';
      // Code points 0x80..0x9F also arrive here and stay '?', as the table does not hold them. Its
      // zero entries cannot match, because cp 0 was handled by the branch above.
      for (int k = 0; k < 32; k++)
        if (kHigh[k] == cp) c = char(0x80 + k);
      out += c;
    }
  }
  return out;
}

// An empty string and pure ASCII both count as UTF-8.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size())
    if (DecodeUtf8(s, &i) < 0) return false;
  return true;
}

// ---- Faces -------------------------------------------------------------------------

namespace {

// One opened size of one font file, shared by all font records that ask for it. adv is indexed by
// Windows-1252 byte and holds pixels before horizontal scaling; descent is kept positive.
struct Face {
  TTF_Font* ttf;
  int em;
  int height, ascent, descent, lineskip;
  int adv[256];
};

// A slot of the font table. It borrows its face, so freeing the slot closes nothing; xscale
// stretches the face's advances to the width asked for.
struct FontRec {
  bool used;
  bool stock;
  bool doomed;  // deleted during a frame
  Face* face;
  double xscale;
  TextMetrics tm;
};

// What fontconfig matched for a name and weight. bold tells whether the matched file is itself
// bold, which decides whether NewFont must thicken it artificially.
struct Resolved {
  bool ok;
  std::string file, family;
  int index;
  bool bold;
};

// The tables live on the heap and are never destroyed: faces stay open for the
// whole run (invariant 1), and nothing runs after exit's destructors.
struct Tables {
  std::vector<FontRec> fonts;  // id = index + 1
  std::map<std::string, Face*> faces;
  std::map<std::string, Resolved> resolved;
};
Tables& T() {
  static Tables* t = new Tables();
  return *t;
}
// Counts used records that are not stock; a doomed one still counts until its frame ends.
int user_fonts = 0;
// Indexed by stock font id; 0 means not made yet, so a failed creation is tried again on the next
// request.
FontId stock[32] = {};
int frame_depth = 0;
bool ttf_failed = false;

// A failed start is remembered, so later font requests fail at once instead of trying again.
bool EnsureTtf() {
  if (TTF_WasInit()) return true;
  if (ttf_failed) return false;
  if (TTF_Init() != 0) {
    ttf_failed = true;
    return false;
  }
  return true;
}

// Fontconfig answers with its nearest match, so ok does not mean the named face is installed; the
// family field tells what was found. An empty name asks for sans-serif.
Resolved Resolve(const std::string& face, bool bold) {
  std::string key = face + (bold ? "|b" : "|r");
  auto it = T().resolved.find(key);
  if (it != T().resolved.end()) return it->second;
  Resolved r{false, "", "", 0, false};
  if (FcInit()) {
    FcPattern* p = FcPatternCreate();
    std::string fam = face.empty() ? std::string("sans-serif") : Cp1252ToUtf8(face);
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, p, &res);
    if (m) {
      FcChar8* file = nullptr;
      FcChar8* family = nullptr;
      int index = 0, weight = FC_WEIGHT_REGULAR;
      if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file) {
        // The strings belong to the pattern m, so they are copied before it is destroyed.
        r.ok = true;
        r.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetString(m, FC_FAMILY, 0, &family) == FcResultMatch && family)
          r.family = reinterpret_cast<const char*>(family);
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
        r.index = index;
        r.bold = weight >= FC_WEIGHT_DEMIBOLD;
      }
      FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
  }
  // Failures are stored too, so a name without a match is looked up once per weight.
  T().resolved[key] = r;
  return r;
}

// Opens (once) the face whose cell height is `cell` (> 0) or whose em is -cell.
Face* OpenFace(const Resolved& r, int cell, bool synth_bold) {
  // The sign of cell is part of the key: 16 (cell height) and -16 (em size) are different faces.
  std::string key = r.file + "|" + std::to_string(r.index) + "|" + std::to_string(cell) +
                    (synth_bold ? "|b" : "|r");
  auto it = T().faces.find(key);
  if (it != T().faces.end()) return it->second;
  if (!EnsureTtf()) return nullptr;
  // For a cell height this is only a first guess, 16 giving 14; the loop below corrects it.
  int p = cell < 0 ? -cell : std::max(1, cell * 7 / 8);
  TTF_Font* f = TTF_OpenFontIndex(r.file.c_str(), p, r.index);
  if (!f) return nullptr;
  // Must stay off: widths are plain sums of advances, and kerned drawing would no longer match
  // them.
  TTF_SetFontKerning(f, 0);
  if (synth_bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
  if (cell > 0) {
    // Scales the size by wanted over actual height: if size 14 gives height 17 for a cell of 16,
    // the next try is round(14 * 16 / 17) = 13. Rounding may keep it from settling, hence the
    // limit of six. The loop after it then shrinks the face until it fits the cell or reaches size
    // 1.
    for (int iter = 0; iter < 6; iter++) {
      int fh = TTF_FontHeight(f);
      if (fh == cell || fh <= 0) break;
      int np = std::max(1, int(std::lround(double(p) * cell / fh)));
      if (np == p) break;
      p = np;
      TTF_SetFontSize(f, p);
    }
    while (TTF_FontHeight(f) > cell && p > 1) TTF_SetFontSize(f, --p);
  }
  Face* face = new Face();
  face->ttf = f;
  face->em = p;
  face->height = TTF_FontHeight(f);
  face->ascent = TTF_FontAscent(f);
  // SDL_ttf reports the descent as a negative number.
  face->descent = -TTF_FontDescent(f);
  face->lineskip = TTF_FontLineSkip(f);
  for (int c = 0; c < 256; c++) {
    // Control bytes measure as a space because FontRenderText draws them as one; the two must
    // change together.
    uint32_t cp = c < 32 ? ' ' : CodePoint(uint8_t(c));
    int minx, maxx, miny, maxy, advance = 0;
    if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &advance) != 0) advance = 0;
    face->adv[c] = advance;
  }
  T().faces[key] = face;
  return face;
}

// Used when neither the requested font nor the system stock font can be had, so layout still gets
// usable numbers.
const TextMetrics kFallbackMetrics{16, 13, 3, 8, 16, 0, 0};

// Null for id 0, an id past the table and a freed slot. The pointer goes into the vector, so it
// must not be kept across a NewFont call, which may grow the table.
FontRec* Rec(FontId f) {
  std::vector<FontRec>& fonts = T().fonts;
  if (f == 0 || f > fonts.size() || !fonts[f - 1].used) return nullptr;
  return &fonts[f - 1];
}

// A positive height asks for a cell height, a negative one for an em size, and 0 means 16; sizes
// are held within 1000 either way. Weights from 600 up count as bold. Returns 0 when no face can
// be opened or the table is full.
FontId NewFont(const std::string& face_name, int height, int width, int weight, bool is_stock) {
  bool bold = weight >= 600;
  Resolved r = Resolve(face_name, bold);
  if (!r.ok) return 0;
  int cell = height == 0 ? 16 : height;
  cell = std::clamp(cell, -1000, 1000);
  if (cell == 0) cell = 16;
  Face* face = OpenFace(r, cell, bold && !r.bold);
  if (!face) return 0;
  FontRec rec{true, is_stock, false, face, 1.0, {}};
  // The advance of 'x' stands for the average width, with half the em as a fallback so the
  // division below never meets zero.
  int avg = face->adv[uint8_t('x')] > 0 ? face->adv[uint8_t('x')] : std::max(1, face->em / 2);
  int maxw = 0;
  for (int c = 32; c < 256; c++) maxw = std::max(maxw, face->adv[c]);
  // Asking for width 12 where 'x' advances 8 gives a scale of 1.5. Zero or negative widths keep
  // the natural proportions.
  if (width > 0) rec.xscale = double(std::min(width, 1000)) / avg;
  rec.tm.height = face->height;
  rec.tm.ascent = face->ascent;
  rec.tm.descent = face->descent;
  rec.tm.ave_char_width = width > 0 ? std::min(width, 1000) : avg;
  rec.tm.max_char_width = int(std::lround(maxw * rec.xscale));
  rec.tm.internal_leading = std::max(0, face->height - face->em);
  rec.tm.external_leading = std::max(0, face->lineskip - face->height);
  std::vector<FontRec>& fonts = T().fonts;
  // The first free slot is taken, so a deleted id can later name a different font.
  for (size_t i = 0; i < fonts.size(); i++)
    if (!fonts[i].used) {
      fonts[i] = rec;
      if (!is_stock) user_fonts++;
      return FontId(i + 1);
    }
  if (fonts.size() >= 65535) return 0;
  fonts.push_back(rec);
  if (!is_stock) user_fonts++;
  return FontId(fonts.size());
}

// ---- Rendered texts ------------------------------------------------------------------

struct CacheEntry {
  std::string key;
  SDL_Surface* surface;
};
// The list runs from most to least recently used, and the index finds its nodes by key. The cache
// owns the surfaces.
struct TextCache {
  std::list<CacheEntry> lru;
  std::unordered_map<std::string, std::list<CacheEntry>::iterator> index;
};
TextCache& Cache() {
  static TextCache* c = new TextCache();
  return *c;
}
constexpr size_t kCacheEntries = 2048;

}  // namespace

// A face that cannot be opened falls back to the default sans-serif; 0 comes back only if that
// fails too.
FontId FontCreate(const std::string& face, int height, int width, int weight) {
  FontId f = NewFont(face, height, width, weight, false);
  if (!f) f = NewFont("", height, width, weight, false);
  return f;
}

void FontDelete(FontId f) {
  FontRec* r = Rec(f);
  if (!r || r->stock || r->doomed) return;
  if (frame_depth > 0) {
    // The record stays usable for the frame's requests. The doomed check above makes a second
    // delete harmless, so user_fonts drops only once.
    r->doomed = true;
    return;
  }
  r->used = false;
  user_fonts--;
}

FontId FontStock(int which) {
  struct StockDef {
    int id;
    const char* face;
    int height, weight;
  };
  static const StockDef kDefs[] = {{OEM_FIXED_FONT, "Liberation Mono", 16, 400},
                                   {ANSI_FIXED_FONT, "Liberation Mono", 13, 400},
                                   {ANSI_VAR_FONT, "Liberation Sans", 13, 400},
                                   {SYSTEM_FONT, "Liberation Sans", 16, 700},
                                   {DEFAULT_GUI_FONT, "Liberation Sans", 15, 400}};
  // Unknown ids get the SYSTEM_FONT entry, which must therefore stay fourth in the table. Ids
  // listed there must be below 32, the size of stock.
  const StockDef* d = &kDefs[3];
  for (const StockDef& k : kDefs)
    if (k.id == which) d = &k;
  if (!stock[d->id]) {
    stock[d->id] = NewFont(d->face, d->height, 0, d->weight, true);
    if (!stock[d->id]) stock[d->id] = NewFont("", d->height, 0, d->weight, true);
  }
  return stock[d->id];
}

TextMetrics FontMetrics(FontId f) {
  FontRec* r = Rec(f);
  if (!r) {
    FontId s = FontStock(SYSTEM_FONT);
    r = s && s != f ? Rec(s) : nullptr;
  }
  return r ? r->tm : kFallbackMetrics;
}

// An unknown font is measured with the system stock font, the same substitute FontRenderText draws
// with.
int FontTextWidth(FontId f, const char* text, size_t n) {
  FontRec* r = Rec(f);
  if (!r) {
    FontId s = FontStock(SYSTEM_FONT);
    r = s && s != f ? Rec(s) : nullptr;
  }
  if (!r) return int(n) * kFallbackMetrics.ave_char_width;
  long sum = 0;
  const int* adv = r->face->adv;
  for (size_t i = 0; i < n; i++) sum += adv[uint8_t(text[i])];
  // Rounded once for the whole text, so widths of pieces need not add up: at scale 1.5 an advance
  // of 7 gives 11, but two of them give 21.
  return r->xscale == 1.0 ? int(sum) : int(std::lround(sum * r->xscale));
}

int FontTextWidth(FontId f, const std::string& text) {
  return FontTextWidth(f, text.data(), text.size());
}

// Looks up the regular weight only; either output may be null.
bool FontResolve(const std::string& face, std::string* family, std::string* file) {
  Resolved r = Resolve(face, false);
  if (!r.ok) return false;
  if (family) *family = r.family;
  if (file) *file = r.file;
  return true;
}

int FontCount() { return user_fonts; }

void FontsFrameBegin() { frame_depth++; }

// Frames may nest: only the outermost end frees the fonts deleted meanwhile, and an end without a
// begin lowers nothing.
void FontsFrameEnd() {
  if (frame_depth > 0) frame_depth--;
  if (frame_depth > 0) return;
  for (FontRec& r : T().fonts)
    if (r.used && r.doomed) {
      r.used = false;
      r.doomed = false;
      user_fonts--;
    }
}

// The surface belongs to the cache: the caller must not free it, nor keep it across later calls,
// which may evict it. Null for empty text or a failed rendering; failures are not cached.
SDL_Surface* FontRenderText(FontId f, const char* text, size_t n, Color color) {
  FontRec* r = Rec(f);
  if (!r) r = Rec(FontStock(SYSTEM_FONT));
  if (!r || n == 0) return nullptr;
  std::string key;
  key.reserve(n + 32);
  // Keyed by face and scale rather than font id, since ids are reused while face addresses are
  // not. Fonts sharing both also share entries.
  uintptr_t fp = reinterpret_cast<uintptr_t>(r->face);
  key.append(reinterpret_cast<const char*>(&fp), sizeof fp);
  key.append(reinterpret_cast<const char*>(&r->xscale), sizeof r->xscale);
  key.append(reinterpret_cast<const char*>(&color), sizeof color);
  key.append(text, n);
  std::list<CacheEntry>& lru = Cache().lru;
  auto& cache = Cache().index;
  auto it = cache.find(key);
  if (it != cache.end()) {
    // Splicing moves the node to the front without invalidating the iterator held in the index.
    lru.splice(lru.begin(), lru, it->second);
    return it->second->surface;
  }
  std::string utf8;
  utf8.reserve(n);
  for (size_t i = 0; i < n; i++) {
    uint8_t b = uint8_t(text[i]);
    // A zero byte becomes a space as well, so the C string passed to SDL_ttf is not cut short.
    PutUtf8(&utf8, b < 32 ? ' ' : CodePoint(b));
  }
  SDL_Color fg{uint8_t(ColorR(color)), uint8_t(ColorG(color)), uint8_t(ColorB(color)), 255};
  SDL_Surface* s = TTF_RenderUTF8_Blended(r->face->ttf, utf8.c_str(), fg);
  if (!s) return nullptr;
  if (r->xscale != 1.0) {
    int w = std::max(1, int(std::lround(s->w * r->xscale)));
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, s->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (scaled) {
      // Without blending, the blit copies colour and alpha as they are; blending is then switched
      // on for the later paint onto the desktop.
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
      SDL_BlitScaled(s, nullptr, scaled, nullptr);
      SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_BLEND);
      SDL_FreeSurface(s);
      s = scaled;
    }
  }
  lru.push_front(CacheEntry{key, s});
  cache[key] = lru.begin();
  // The new entry is at the front, so it is not the one evicted. The index entry goes first,
  // because its key is read from the list node.
  while (lru.size() > kCacheEntries) {
    cache.erase(lru.back().key);
    SDL_FreeSurface(lru.back().surface);
    lru.pop_back();
  }
  return s;
}

}  // namespace tl

// fontconfig 2.14 loses a few hundred bytes while it parses its configuration
// files, and libdbus (opened by SDL's X11 video) about a kilobyte that SDL_Quit
// does not give back; both are theirs and happen once, so leak checks skip them.
#if defined(__SANITIZE_ADDRESS__)
#define TL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TL_ASAN 1
#endif
#endif
#ifdef TL_ASAN
// The leak checker's runtime looks this function up by its exact name, hence the C linkage. Each
// line of the result names a module whose leaks are ignored.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
