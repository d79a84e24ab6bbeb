// Buttons, text boxes, the status bar, button bars and grids, the OK button
// and the painting of coloured buttons.
//
// Pictures loaded for buttons stay in a small cache (a button does not free
// its picture), freed by ButtonsReset.
#include "ui/buttons.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/tables.h"
#include "core/text.h"
#include "lang/var.h"
#include "platform/fs.h"
#include "ui/font.h"
#include "ui/hooks.h"
#include "ui/internal.h"
#include "ui/panel.h"
#include "ui/window.h"

namespace tl {

namespace {

// One cached image. The path is kept as the caller wrote it, before FsResolve, so two spellings of
// one file are loaded twice.
struct Picture {
  std::string path;
  ImageId image;
};
constexpr size_t kMaxPictures = 128;
// Kept in the order of loading, so the front is the oldest. Finding a picture again does not move
// it back: the one dropped is the first loaded, not the least used.
std::vector<Picture> g_pictures;

ImageId LoadPicture(const std::string& path) {
  for (const Picture& p : g_pictures)
    if (p.path == path) return p.image;
  ImageId img = ImageLoad(FsResolve(path));
  // A failed load is not remembered, so the next request tries the file again. It also returns
  // before anything is dropped from a full cache.
  if (!img) return 0;
  if (g_pictures.size() >= kMaxPictures) {
    // The oldest goes; a button still showing it is left without image.
    ImageFree(g_pictures.front().image);
    g_pictures.erase(g_pictures.begin());
  }
  g_pictures.push_back(Picture{path, img});
  return img;
}

// Returns a copy of its own, so the text outlives any later release of the string area.
std::string Unquoted(DynString s) { return std::string(StrView(StrUnquote(s))); }

// A picture file named by a caption: the caption with any extension in the
// current folder. Labels come from data files, so only a plain file name is
// tried: no folder, drive or wildcard, and no leading dot.
std::string PictureFileFor(const std::string& caption) {
  if (caption.empty() || caption[0] == '.' || caption.find_first_of("\\/:*?") != std::string::npos)
    return std::string();
  std::vector<std::string> names;
  // A caption "Save" looks for "Save.*". If several files match, the first one listed is taken.
  if (!FsListFiles("", caption + ".*", &names) || names.empty()) return std::string();
  return names.front();
}

}  // namespace

Hwnd ButtonCreate(Hwnd parent, int x, int y, int width, int height, DynString caption, int id,
                  int colour, uint16_t flags) {
  // A missing parent or an error string as caption gives 0, and no error is recorded here.
  if (!WsIsWindow(parent) || StrIsError(caption)) return 0;
  std::string text = Unquoted(caption);
  bool picture = flags & kButtonPicture;
  // With kButtonPicture the caption is itself the picture's path. Without the flag, and only with
  // the compatibility setting on, a file matching the caption turns the button into a picture; if
  // none matches, it stays a text button.
  if (!picture && SysIntTest(kSysSysCompat, kSysCompatPictures)) {
    std::string file = PictureFileFor(text);
    if (!file.empty()) {
      text = file;
      picture = true;
    }
  }
  uint32_t style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  if (picture) {
    // A picture that cannot be loaded does not make the call fail: the button is returned without
    // an image. The colour is not used on this path.
    Hwnd b = WsCreateWindow(0, "BUTTON", text, style | BS_BITMAP, x, y, width, height, parent, id);
    if (b)
      if (ImageId img = LoadPicture(text))
        WsSendMessage(b, BM_SETIMAGE, IMAGE_BITMAP, intptr_t(img));
    return b;
  }
  // The button is owner-drawn only if the colour could be stored for its id, since painting needs
  // to find it again. Otherwise it becomes an ordinary button, and a colour of -1 skips the
  // request.
  if (colour >= 0 && UiControlColour(parent, id, colour) >= 0) style |= BS_OWNERDRAW;
  return WsCreateWindow(0, "BUTTON", text, style, x, y, width, height, parent, id);
}

Hwnd TextBoxCreate(Hwnd parent, int x, int y, int width, int height, int id, uint16_t flags) {
  if (!WsIsWindow(parent)) return 0;
  bool check = flags & kTextCheckBox;
  uint32_t style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  // A check box ignores the multi-line and digits flags, which apply to edit boxes only; the
  // disabled flag and the font apply to both.
  if (check) {
    style |= BS_CHECKBOX;
  } else {
    if (flags & kTextMultiLine)
      style |=
          ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL;
    if (flags & kTextDigits) style |= ES_NUMBER | ES_RIGHT;
  }
  if (flags & kTextDisabled) style |= WS_DISABLED;
  Hwnd t = WsCreateWindow(WS_EX_CLIENTEDGE, check ? "BUTTON" : "EDIT", "", style, x, y, width,
                          height, parent, id);
  if (!t) return 0;
  // A note or report may be as long as any text of the runtime.
  if (!check && (flags & kTextMultiLine)) WsSendMessage(t, EM_LIMITTEXT, 0);
  if (!(flags & kTextKeepFont)) FontApply(t, 2);
  return t;
}

Status StatusBar(Hwnd window, uint16_t flags) {
  if (!WsIsWindow(window)) return WindowsControlError;
  PixelSize cell = CellSize();
  Rect c = WsGetClientRect(window);
  // The bar is one cell high and sits on the client area's bottom edge as it is now; nothing here
  // moves it when the window is resized.
  int y = c.bottom - cell.height, h = cell.height;
  if (flags & kBarIndexButton) {
    Hwnd b = ButtonCreate(window, 0, y, 60, h, StrMake("", 0), 3101, -1, 0);
    if (!b) return WindowsControlError;
    FontApply(b, 2);
  }
  if (flags & kBarLeftText)
    if (!TextBoxCreate(window, 1, y, 7 * cell.width, h, 1480, kTextDisabled))
      return WindowsControlError;
  if (flags & kBarStatusText) {
    // The status text starts after the left text (7 cells, 56 pixels with cells 8 wide) or else at
    // 60, the width of the index button, even when that button was not asked for. In a narrow
    // window its width stops at 0.
    int x = (flags & kBarLeftText) ? 7 * cell.width : 60;
    if (!TextBoxCreate(window, x, y, std::max(0, c.right - x), h, 1481, kTextDisabled))
      return WindowsControlError;
  }
  return 0;
}

Status ButtonBar(Hwnd parent, uint16_t flags, DynString commands, DynString captions,
                 DynString shown, int y, int height) {
  if (Status s = StrCheck(commands)) return s;
  if (Status s = StrCheck(captions)) return s;
  if (Status s = StrCheck(shown)) return s;
  if (!WsIsWindow(parent)) return WindowsControlError;
  uint16_t words = ListCount(commands, ',');
  if (words == 0) return 0;
  std::vector<uint16_t> positions;
  // Collects the positions to show, counted from 1. An empty shown list means all of them. Since
  // the outer loop runs over the commands, "3,1" shows 1 before 3 and a repeated number gives one
  // button.
  for (uint16_t p = 1; p <= words; p++) {
    bool listed = shown.length == 0;
    for (uint16_t i = 1; !listed && i <= ListCount(shown, ','); i++)
      listed = ListFieldNumber(shown, ',', i) == int(p);
    if (listed) positions.push_back(p);
  }
  if (positions.empty()) return 0;
  PixelSize cell = CellSize();
  if (height <= 0) height = 2 * cell.height;
  int screen = ScreenSize(parent).width;
  // Bits 2 and 3 of flags choose how the width is found; bits 4 and 5 with the value 1 stack the
  // buttons in a column.
  int mode = (flags >> 2) & 3;
  bool column = ((flags >> 4) & 3) == 1;
  int n = int(positions.size());
  // Mode 1 divides the width by all commands, mode 0 by the shown ones, and modes 2 and 3 use a
  // fixed 60. On a width of 800 with 8 commands and 4 shown, mode 1 gives 100 and mode 0 gives
  // 200.
  int width = mode == 1 ? screen / words : mode >= 2 ? 60 : screen / n;
  int x = 2;
  // A row with any flag set is centred: 4 buttons of 100 on 800 start at 200. Without flags, or in
  // a column, the buttons start at 2.
  if (flags != 0 && !column) x = std::max(0, (screen - n * width) / 2);
  for (uint16_t p : positions) {
    // The caption is needed only until ButtonCreate has copied it, so the string area is given
    // back for each button and does not grow with the list. The id uses the original position p,
    // so hiding a command does not renumber the others.
    uint16_t mark = StrMark();
    Hwnd b =
        ButtonCreate(parent, x, y, width, height, ListField(captions, ',', p), 3000 + p, -1, 0);
    StrRelease(mark);
    if (!b) return WindowsControlError;
    FontApply(b, 2);
    if (column)
      y += height;
    else
      x += width;
  }
  return 0;
}

Status ButtonGrid(Hwnd parent, int columns, int cell_width, int cell_height, DynString labels,
                  int first_id, uint16_t flags) {
  // The margins start at 0 and are filled in by UiPanelMargins; callers with margins of their own
  // use ButtonGridAt directly.
  int left = 0, top = 0, bottom = 0;
  UiPanelMargins(&left, &top, &bottom);
  return ButtonGridAt(parent, columns, cell_width, cell_height, labels, first_id, flags, left, top,
                      bottom);
}

Status ButtonGridAt(Hwnd parent, int columns, int cell_width, int cell_height, DynString labels,
                    int first_id, uint16_t flags, int left, int top, int bottom) {
  if (Status s = StrCheck(labels)) return s;
  if (!WsIsWindow(parent)) return WindowsControlError;
  // ColourOption works through a pointer, so it is given a local copy of the descriptor and the
  // argument keeps its value.
  DynString list = labels;
  int list_colour = ColourOption(&list);
  uint16_t n = ListCount(list, ',');
  if (n == 0) return 0;
  // Each label's own option wins over the list's: it is the first "/" option.
  std::vector<std::string> captions;
  std::vector<int> colours;
  size_t longest = 0;
  for (uint16_t i = 1; i <= n; i++) {
    DynString label = ListField(list, ',', i);
    // A negative result means the label has no colour of its own, and the list's colour is used,
    // which may itself be -1 for none.
    int colour = ColourOption(&label);
    if (colour < 0) colour = list_colour;
    captions.emplace_back(StrView(label));
    colours.push_back(colour);
    // Measured without quotes, because ButtonCreate removes them before showing the text. The
    // stored caption still has them.
    longest = std::max<size_t>(longest, StrUnquote(label).length);
  }
  PixelSize cell = CellSize();
  // A size of 0 is derived from the text: the longest label plus 5 cells wide and 2 cells high. A
  // longest label of 7 with cells 8 wide gives 96 pixels.
  if (cell_width == 0) cell_width = int(longest + 5) * cell.width;
  if (cell_height == 0) cell_height = 2 * cell.height;
  int c0 = columns > 0 ? columns : -1;
  // Rounded up so that the last, partly filled row counts: 7 labels in 3 columns take 3 rows.
  // Without a column count both numbers go to ButtonPanelLayout as -1.
  int r0 = columns > 0 ? (n + columns - 1) / columns : -1;
  Rect client = WsGetClientRect(parent);
  PanelLayout p = ButtonPanelLayout(client.Width() - left, client.Height() - top - bottom, n, c0,
                                    r0, cell_width, cell_height, flags, left, top);
  for (int i = 0; i < n; i++) {
    // Buttons fill row by row. With 3 columns, the label at index 4 goes to column 1, row 1, both
    // counted from 0, and gets the id first_id + 4.
    int col = i % p.columns, row = i / p.columns;
    int x = p.x0 + col * (p.button_width + p.gap_x), y = p.y0 + row * (p.button_height + p.gap_y);
    const std::string& c = captions[size_t(i)];
    Hwnd b =
        ButtonCreate(parent, x, y, p.button_width, p.button_height,
                     StrMake(c.data(), uint16_t(c.size())), first_id + i, colours[size_t(i)], 0);
    if (!b) return WindowsControlError;
    FontApply(b, 0);
  }
  return 0;
}

Status ConfirmButton(Hwnd window) {
  if (!WsIsWindow(window)) return WindowsControlError;
  // Calling this twice is harmless: a window that already has the control 3100 keeps it, and the
  // result is still 0.
  if (WsGetDlgItem(window, 3100)) return 0;
  PixelSize cell = CellSize();
  Rect c = WsGetClientRect(window);
  // Leaves half a cell free below the button: a client bottom of 400 and cells 16 high give 400 -
  // 8 - 16 = 376. It is 12 cells wide and ends 2 cells before the right edge.
  int y = c.bottom - cell.height / 2 - cell.height;
  Hwnd b = ButtonCreate(window, c.right - 14 * cell.width, y, 12 * cell.width, cell.height,
                        StrMake("Ok", 2), 3100, -1, 0);
  if (!b) return WindowsControlError;
  FontApply(b, 2);
  return 0;
}

namespace {

// Averages each colour part with the button face, truncating: a red of 255 over a face of 192
// becomes 223.
Color Dimmed(Color c) {
  Color face = WsGetSysColor(COLOR_BTNFACE);
  return Rgb((ColorR(c) + ColorR(face)) / 2, (ColorG(c) + ColorG(face)) / 2,
             (ColorB(c) + ColorB(face)) / 2);
}

}  // namespace

void ButtonDrawColoured(const DrawItem* item, Color colour) {
  if (!item || !item->canvas) return;
  Canvas* c = item->canvas;
  const Rect& r = item->rc_item;
  // The button is painted in full on a complete draw, and also on a focus change while it is the
  // default button. Other requests leave the colour and caption as they are.
  bool whole = item->item_action == ODA_DRAWENTIRE ||
               (item->item_action == ODA_FOCUS && (item->item_state & ODS_DEFAULT));
  bool disabled = item->item_state & ODS_DISABLED;
  if (whole) {
    // Disabled (a modal child's owner): the colour half-way to the button
    // face and a grey caption, so the button plainly does not answer.
    if (disabled) colour = Dimmed(colour);
    // The request keeps the colour, so the brush lives only for this call.
    BrushId b = BrushCreateSolid(colour);
    BrushId old_brush = CanvasSelectBrush(c, b);
    Color old_pen = CanvasSetPen(c, Rgb(0, 0, 0));
    CanvasRoundRect(c, r, 5, 5);
    // The old brush goes back into the canvas before the new one is deleted, so the canvas is not
    // left holding a deleted brush.
    CanvasSelectBrush(c, old_brush);
    CanvasSetPen(c, old_pen);
    BrushDelete(b);
    std::string caption = WsGetWindowText(item->hwnd_item).substr(0, 384);
    int len = int(caption.size());
    PixelSize cell = CellSize();
    int w = cell.width, h = cell.height;
    // Shrinks the character cell until the caption fits, taking 1 from the width and 2 from the
    // height, with limits of 1 and 4. Twelve characters on a button 80 wide go from 8 by 16 to 7
    // by 14 (84 pixels, still too wide) and then to 6 by 12 (72).
    while (len > 0 && w > 1 && w * len > r.Width()) {
      w--;
      h = std::max(4, h - 2);
    }
    CanvasSetFont(c, FontForCell(w, h, 400, "Courier New"));
    CanvasSetBkMode(c, BK_TRANSPARENT);
    CanvasSetTextColor(c, disabled ? WsGetSysColor(COLOR_GRAYTEXT) : Rgb(0, 0, 0));
    CanvasText(c, r.left + (r.right - w * len) / 2, r.bottom / 2 - h / 2, caption);
  }
  // The state must be exactly ODS_FOCUS, so with any other state bit set, such as ODS_DEFAULT, no
  // focus frame is drawn. The frame lies 3 pixels inside the edge.
  if (item->item_action == ODA_FOCUS && item->item_state == ODS_FOCUS)
    CanvasFocusRect(c, RectInflate(r, -3, -3));
}

void ButtonsReset() {
  // Buttons that still show one of these images lose it, so call this when they are no longer
  // needed. Afterwards the cache is empty and LoadPicture reads files afresh.
  for (const Picture& p : g_pictures) ImageFree(p.image);
  g_pictures.clear();
}

}  // namespace tl
