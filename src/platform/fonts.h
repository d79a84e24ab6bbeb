// Fonts by face name, and the Windows-1252 / UTF-8 boundary.
//
// A face name is looked up with fontconfig ("Courier New" gives Liberation
// Mono, its metric twin, when fonts-liberation is installed) and opened with
// SDL_ttf. Sizes follow the classic logical-font rules: a positive height is
// the character cell height (ascent + descent), a negative one the em height,
// 0 the default (16); a width of 0 keeps the font's own proportions, any other
// width scales the glyphs horizontally so that the average character is that
// wide. Weight 400 is normal, 700 bold.
//
// Invariants: a FontId stays valid until FontDelete; fonts of the same file and
// pixel size share one opened face; texts handed in are Windows-1252 bytes and
// are converted to UTF-8 only when measured or drawn.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tl {

using FontId = uint32_t;  // 0 = none (means the system font where a font is needed)

struct TextMetrics {
  int height;          // cell height: ascent + descent
  int ascent;          // above the baseline
  int descent;         // below the baseline
  int ave_char_width;  // average character width
  int max_char_width;
  int internal_leading;
  int external_leading;
};

// A font for the face, size and weight. Never 0: a face that cannot be found
// falls back to fontconfig's choice; 0 only when no font at all can be opened.
FontId FontCreate(const std::string& face, int height, int width, int weight);
// Frees a font made by FontCreate; stock fonts and unknown ids are ignored.
void FontDelete(FontId f);
// A stock font (OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT,
// DEFAULT_GUI_FONT of ws_defs.h); unknown numbers give SYSTEM_FONT.
FontId FontStock(int which);
// Metrics; an unknown id gives the system font's.
TextMetrics FontMetrics(FontId f);
// Width in pixels of Windows-1252 bytes drawn in the font.
int FontTextWidth(FontId f, const char* text, size_t n);
int FontTextWidth(FontId f, const std::string& text);
// The face the system actually uses for a face name: family and file. False
// when fontconfig has no font at all.
bool FontResolve(const std::string& face, std::string* family, std::string* file);
// How many fonts made by FontCreate exist now; for leak checks.
int FontCount();

// Windows-1252 bytes to UTF-8 (the five undefined bytes become U+FFFD).
std::string Cp1252ToUtf8(const char* s, size_t n);
std::string Cp1252ToUtf8(const std::string& s);
// UTF-8 to Windows-1252; characters with no Windows-1252 byte become '?',
// malformed sequences too.
std::string Utf8ToCp1252(const std::string& s);
// True when the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& s);

}  // namespace tl
