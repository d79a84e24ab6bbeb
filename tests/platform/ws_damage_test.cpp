// Repainting only what changed: after each step of a scenario the desktop
// composed from the damaged parts must equal, pixel for pixel, a composition
// of the whole desktop in the same state; and a change repaints only the
// windows it touches.
#include <SDL.h>

#include <cstring>
#include <functional>

#include "platform/ws_internal.h"
#include "ws_fixture.h"

namespace tl {
namespace {

// Drives one desktop through scripted changes and compares two compositions of each resulting
// state. Build makes the windows, a step alters them, Pump drains the queue, and ExpectSameAsFull
// renders the damage, copies the pixels, renders everything and compares the two copies. Each
// check therefore ends on a fully repainted desktop, so stale pixels from one step cannot reach
// the next. The second test looks at cost instead of pixels: CountingProc counts WM_PAINT in a
// global that the test resets and reads between renders.
std::vector<uint32_t> Pixels() {
  SDL_Surface* s = DesktopSurface();
  std::vector<uint32_t> px(size_t(s->w) * size_t(s->h));
  // Rows are copied one by one because the surface's pitch may exceed four bytes times its width.
  // The result has no padding, so index i is pixel (i % w, i / w).
  for (int y = 0; y < s->h; y++)
    memcpy(&px[size_t(y) * size_t(s->w)], static_cast<uint8_t*>(s->pixels) + y * s->pitch,
           size_t(s->w) * 4);
  return px;
}

// Composes what is damaged, then the whole desktop afresh: they must agree.
void ExpectSameAsFull(const std::string& step) {
  // This render must come before the invalidation below, which would hide any damage the step
  // failed to record.
  WsRender();
  std::vector<uint32_t> part = Pixels();
  WsInvalidate(0);
  WsRender();
  std::vector<uint32_t> full = Pixels();
  int w = DesktopSurface()->w;
  size_t bad = 0, first = 0;
  // The count rises only on a mismatch, so first keeps the index of the earliest one. On the
  // 800-wide desktop an index of 1605 is reported as (5, 2).
  for (size_t i = 0; i < part.size(); i++)
    if (part[i] != full[i] && bad++ == 0) first = i;
  EXPECT_EQ(bad, 0u) << step << ": " << bad << " stale pixels, first at (" << int(first) % w
                     << ", " << int(first) / w << ")";
}

int g_other_paints = 0;

// Passes everything on to RecProc, so a window subclassed with this still paints as before.
intptr_t CountingProc(Hwnd w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == WM_PAINT) g_other_paints++;
  return WsTest::RecProc(w, msg, wp, lp);
}

// The desktop the scenarios change: a main window with controls, a scrolled
// panel and a picture shown larger than it is, and a second window over it.
struct Desk {
  Hwnd main, edit, edit2, button, check, list, label, panel, inner, picture, other, other_btn;
  // Owned by the desk and released in TearDownDesk.
  ImageId img = 0;
};

// Leaves the main window active with the focus in its first edit, which is where Type and Key then
// send their input.
Desk Build() {
  Desk d{};
  d.main = WsCreateWindow(0, "Rec", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 600, 420, 0,
                          0);
  auto child = [&](Hwnd parent, const char* cls, const char* text, uint32_t style, int x, int y,
                   int w, int h, int id) {
    return WsCreateWindow(WS_EX_CLIENTEDGE, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                          parent, id);
  };
  d.edit = child(d.main, "EDIT", "milk", 0, 10, 10, 200, 24, 2001);
  d.edit2 = child(d.main, "EDIT", "bread", 0, 10, 44, 200, 24, 2002);
  d.button = child(d.main, "BUTTON", "Total", WS_TABSTOP, 10, 80, 90, 30, 3001);
  d.check = child(d.main, "BUTTON", "Receipt", BS_AUTOCHECKBOX | WS_TABSTOP, 110, 80, 100, 30, 3002);
  d.list = child(d.main, "LISTBOX", "", WS_VSCROLL, 10, 120, 200, 100, 4001);
  for (const char* s : {"apples", "pears", "plums", "cherries", "figs", "dates", "limes", "kiwis"})
    WsSendMessage(d.list, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(s));
  d.label = child(d.main, "STATIC", "Ticket 17", SS_LEFT, 230, 10, 200, 24, 5001);
  d.panel = child(d.main, "Rec", "", WS_VSCROLL, 230, 50, 300, 200, 6001);
  WsSetScrollRange(d.panel, SB_VERT, 0, 200, false);
  d.inner = child(d.panel, "BUTTON", "Inside", 0, 20, 20, 120, 40, 6002);
  child(d.panel, "BUTTON", "Lower", 0, 20, 170, 120, 40, 6003);  // half outside the panel

  // A 97 x 89 picture, each pixel its own colour, shown smaller than it is:
  // scaling must not depend on the part being drawn.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 97, 89, 32, SDL_PIXELFORMAT_ARGB8888);
  // Twice x reaches 192 and twice y 176, so both fit a byte and the pair alone makes every pixel
  // unique. The third channel wraps: x = 40, y = 10 gives 330 % 256 = 74.
  for (int y = 0; y < s->h; y++)
    for (int x = 0; x < s->w; x++)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
          SDL_MapRGBA(s->format, uint8_t(x * 2), uint8_t(y * 2), uint8_t((x * 7 + y * 5) % 256),
                      255);
  std::string path = ::testing::TempDir() + "ws_damage_picture.png";
  SDL_SaveBMP(s, path.c_str());
  SDL_FreeSurface(s);
  d.img = ImageLoad(path);
  std::remove(path.c_str());
  // 61 x 59 is no whole fraction of 97 x 89, so a partial draw that scaled from its own corner
  // would pick different source pixels.
  d.picture = child(d.main, "BUTTON", "", BS_BITMAP, 10, 240, 61, 59, 3650);
  WsSendMessage(d.picture, BM_SETIMAGE, IMAGE_BITMAP, intptr_t(d.img));

  d.other = WsCreateWindow(0, "Rec", "Other", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                           400, 300, 300, 200, 0, 0);
  d.other_btn = child(d.other, "BUTTON", "Pay", 0, 20, 20, 100, 40, 3100);
  WsSetActiveWindow(d.main);
  WsSetFocus(d.edit);
  return d;
}

// Goes by the current list of top-level windows, not the stored handles, since a step may already
// have destroyed some. The image goes last, when no button can still show it.
void TearDownDesk(const Desk& d) {
  for (Hwnd h : WsTopLevelWindows()) WsDestroyWindow(h);
  ImageFree(d.img);
}

using Damage = WsTest;

TEST_F(Damage, PartialRepaintsEqualFullOnes) {
  using Step = std::function<void(Desk&)>;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Steps within a case build on each other, so their order matters: the third move, for example,
  // uncovers what the second one covered. Each case starts from a new desk.
  const std::vector<Case> cases = {
      {"type in an edit",
       {[](Desk&) { Type("s and eggs"); },
        [](Desk&) {
          Key(VK_BACK);
          Key(VK_HOME);
        },
        [](Desk& d) { WsSendMessage(d.edit, EM_SETSEL, 0, 3); },
        [](Desk& d) { WsSetWindowText(d.edit, std::string(60, 'w')); }}},
      {"move and resize windows",
       {[](Desk& d) { WsMoveWindow(d.other, 120, 90, 300, 200); },
        [](Desk& d) { WsMoveWindow(d.other, 50, 290, 120, 80); },  // over half the picture
        [](Desk& d) { WsMoveWindow(d.other, 400, 300, 120, 80); },  // the half uncovered
        [](Desk& d) { WsMoveWindow(d.main, 30, 20, 500, 300); },
        [](Desk& d) { WsMoveWindow(d.button, 300, 5, 60, 20); },
        [](Desk& d) { WsMoveWindow(d.inner, 200, 150, 150, 80); }}},  // cut by the panel
      {"hide, show, maximise and restore",
       {[](Desk& d) { WsShowWindow(d.other, SW_HIDE); },
        [](Desk& d) { WsShowWindow(d.other, SW_SHOWNA); },
        [](Desk& d) { WsShowWindow(d.panel, SW_HIDE); },
        [](Desk& d) { WsShowWindow(d.panel, SW_SHOW); },
        [](Desk& d) { WsShowWindow(d.other, SW_SHOWMAXIMIZED); },
        [](Desk& d) { WsShowWindow(d.other, SW_RESTORE); }}},
      {"raise, lower and activate",
       {[](Desk& d) { WsSetWindowPos(d.main, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
        [](Desk& d) { WsSetActiveWindow(d.other); },
        [](Desk& d) { WsSetWindowPos(d.other, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
        [](Desk& d) { WsSetActiveWindow(d.main); }}},
      {"destroy windows",
       {[](Desk& d) { WsDestroyWindow(d.check); },
        [](Desk& d) { WsDestroyWindow(d.panel); },
        [](Desk& d) { WsDestroyWindow(d.other); }}},
      {"scroll a panel and a list",
       {[](Desk& d) {
          WsScrollWindow(d.panel, 0, -60);
          WsSetScrollPos(d.panel, SB_VERT, 60, true);
        },
        [](Desk& d) {
          WsSetFocus(d.list);
          for (int i = 0; i < 6; i++) Key(VK_DOWN);
        },
        [](Desk& d) { WsShowScrollBar(d.panel, SB_VERT, false); }}},
      {"focus and enabling",
       {[](Desk& d) { WsSetFocus(d.button); },
        [](Desk&) { Key(VK_TAB); },
        [](Desk& d) { WsEnableWindow(d.edit2, false); },
        [](Desk& d) { WsEnableWindow(d.main, false); },
        [](Desk& d) { WsEnableWindow(d.main, true); },
        [](Desk& d) { WsSendMessage(d.check, BM_SETCHECK, BST_CHECKED, 0); }}},
      {"texts, captions, fonts and frames",
       {[](Desk& d) { WsSetWindowText(d.main, "Main - ticket 18"); },
        [](Desk& d) { WsSetWindowText(d.label, "Ticket 18, 3 lines"); },
        [](Desk& d) { WsSendMessage(d.label, WM_SETFONT, FontStock(ANSI_FIXED_FONT), 1); },
        [](Desk& d) {
          // The new style drops the caption. The call after it moves and resizes nothing, so its
          // zeros are ignored; it only announces the changed frame.
          WsSetWindowLong(d.other, GWL_STYLE, WS_POPUP | WS_THICKFRAME);
          WsSetWindowPos(d.other, 0, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        }}},
      {"changes made without asking for a redraw",
       {[](Desk& d) { WsSendMessage(d.label, WM_SETFONT, FontStock(ANSI_FIXED_FONT), 0); },
        [](Desk& d) {
          WsSetScrollRange(d.panel, SB_VERT, 0, 50, false);
          WsSetScrollPos(d.panel, SB_VERT, 40, false);
        },
        [](Desk& d) {
          // The parent now colours its static children green.
          static BrushId green;
          // Static because the window procedure reads it long after this step has returned.
          green = BrushCreateSolid(Rgb(0, 160, 0));
          WsSubclass(d.main, [](Hwnd w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
            if (m == WM_CTLCOLORSTATIC) return intptr_t(green);
            return WsTest::RecProc(w, m, wp, lp);
          });
        }}},
      {"more changes than the pool holds",
       {[](Desk& d) {
         // Five columns 60 apart and rows 30 apart leave gaps of 5 between the 55 x 25 buttons.
         // Button 7 lands at (370, 300).
         for (int i = 0; i < 20; i++) {
           Hwnd b = WsCreateWindow(0, "BUTTON", std::to_string(i).c_str(), WS_CHILD | WS_VISIBLE,
                                   250 + (i % 5) * 60, 270 + (i / 5) * 30, 55, 25, d.main, 7000 + i);
           ASSERT_NE(b, 0u);
         }
         // Clears the damage from creating the buttons, so the ten text changes below are the only
         // ones pending. Even numbers in rows of five form a chequered pattern of separate areas.
         WsRender();
         for (int i = 0; i < 20; i += 2)
           WsSetWindowText(WsGetDlgItem(d.main, 7000 + i), "x" + std::to_string(i));
       }}},
      {"open and close a message box",
       {[](Desk& d) {
         // The timer fires while the box waits for the script's answer.
         static bool seen;
         seen = false;
         // Runs inside WsMessageBox, whose loop dispatches the timer. The flag is set before the
         // check so that the comparison happens once.
         WsSetTimer(d.main, 77, 10, [](Hwnd, uint32_t, uintptr_t, uint64_t) {
           if (!WsOpenMessageBox() || seen) return;
           seen = true;
           ExpectSameAsFull("box open");
         });
         std::string err;
         // Loaded before the box opens, because WsMessageBox returns only once answered. The wait
         // of 50 gives the 10 ms timer time to fire first.
         ASSERT_TRUE(WsScriptLoad("wait 50\nanswer yes\n", &err)) << err;
         EXPECT_EQ(WsMessageBox(d.main, "Save the ticket?", "Shop", MB_YESNO), IDYES);
         // Without this the case could pass with the open box never compared.
         EXPECT_TRUE(seen);
         WsKillTimer(d.main, 77);
       }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk d = Build();
    Pump();
    ExpectSameAsFull("start");
    for (size_t i = 0; i < c.steps.size(); i++) {
      c.steps[i](d);
      // Messages the step queued are handled first, so the comparison sees their effects too.
      Pump();
      ExpectSameAsFull("step " + std::to_string(i + 1));
    }
    TearDownDesk(d);
    Pump();
  }
  // The message operand is evaluated only when the check fails, so an empty list is never indexed.
  EXPECT_TRUE(Failures().empty()) << Failures()[0];
}

TEST_F(Damage, AKeyRepaintsOnlyTheWindowsItTouches) {
  Desk d = Build();
  WsSubclass(d.other, CountingProc);
  // The main window ends at x = 610, so damage inside it cannot reach this one.
  WsMoveWindow(d.other, 620, 10, 150, 100);  // beside the main window
  Pump();
  WsRender();
  // Reset after the render that used up the damage from building and moving; from here a single
  // paint of the other window is a failure.
  g_other_paints = 0;
  WsRender();  // nothing damaged: nothing composed
  Type("x");
  Pump();
  WsRender();
  EXPECT_EQ(g_other_paints, 0);
  // Shows that the key did arrive; otherwise zero paints would prove nothing.
  EXPECT_EQ(WsGetWindowText(d.edit), "xmilk");
  // The whole desktop, when asked for.
  WsInvalidate(0);
  WsRender();
  EXPECT_EQ(g_other_paints, 1);
  // A window that moves repaints what it uncovered.
  WsMoveWindow(d.other, 300, 200, 150, 100);
  WsRender();
  // One more paint, not two: the old and new positions are handled in a single pass.
  EXPECT_EQ(g_other_paints, 2);
  // (700, 50) lay inside the window's old place and is outside both windows now, so the background
  // must show there.
  EXPECT_EQ(WsDesktopPixel(700, 50), WsGetSysColor(COLOR_DESKTOP));
  TearDownDesk(d);
}

}  // namespace
}  // namespace tl
