// Fonts, the Windows-1252 boundary, pixels of the composed desktop, and the
// two backends (headless always; sdl under the dummy video driver).
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ws_fixture.h"

namespace tl {
namespace {

TEST(Fonts, CourierNewIsLiberationMono) {
  std::string family, file;
  ASSERT_TRUE(FontResolve("Courier New", &family, &file));
  // Without fonts-liberation this silently becomes a font with other metrics.
  EXPECT_EQ(family, "Liberation Mono") << file;
}

TEST(Fonts, CellHeightWidthScalingAndFallback) {
  FontId f = FontCreate("Courier New", 20, 0, 400);
  ASSERT_NE(f, 0u);
  TextMetrics tm = FontMetrics(f);
  EXPECT_LE(tm.height, 20);
  EXPECT_GE(tm.height, 18);
  EXPECT_EQ(tm.ascent + tm.descent, tm.height);
  // Monospaced: every character is the average width.
  EXPECT_EQ(FontTextWidth(f, "iiii"), 4 * tm.ave_char_width);
  EXPECT_EQ(FontTextWidth(f, "WWWW"), 4 * tm.ave_char_width);

  FontId narrow = FontCreate("Courier New", 20, 7, 400);
  EXPECT_EQ(FontMetrics(narrow).ave_char_width, 7);
  EXPECT_NEAR(FontTextWidth(narrow, "abcdefghij"), 70, 1);
  EXPECT_EQ(FontMetrics(narrow).height, tm.height);

  FontId bold = FontCreate("Courier New", 20, 0, 700);
  EXPECT_NE(bold, f);
  FontId em = FontCreate("Courier New", -20, 0, 400);
  EXPECT_GT(FontMetrics(em).height, 20);  // 20 is the em, the cell is larger

  // A face name nobody has still gives a usable font.
  FontId odd = FontCreate(std::string(40, 'Q'), 16, 0, 400);
  ASSERT_NE(odd, 0u);
  EXPECT_GT(FontMetrics(odd).ave_char_width, 0);
  int before = FontCount();
  for (FontId x : {f, narrow, bold, em, odd}) FontDelete(x);
  EXPECT_EQ(FontCount(), before - 5);
  FontDelete(f);  // twice: ignored
  EXPECT_EQ(FontCount(), before - 5);
  EXPECT_EQ(FontTextWidth(9999, "ab"), FontTextWidth(FontStock(SYSTEM_FONT), "ab"));
}

TEST(Cp1252, ConvertsAtTheDisplayBoundary) {
  EXPECT_EQ(Cp1252ToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(Cp1252ToUtf8(std::string("\x81", 1)), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToCp1252("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C"), "caf\xE9 \x80 \x93");
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");  // no Windows-1252 byte
  EXPECT_EQ(Utf8ToCp1252("\xC3"), "?");          // cut sequence
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "?");      // overlong form
  for (int b = 0; b < 256; b++) {
    std::string one(1, char(b));
    std::string back = Utf8ToCp1252(Cp1252ToUtf8(one));
    if (b >= 0x80 && b < 0xA0 && Cp1252ToUtf8(one) == "\xEF\xBF\xBD")
      EXPECT_EQ(back, "?");
    else
      EXPECT_EQ(back, one) << b;
  }
  EXPECT_TRUE(IsUtf8("\xE2\x82\xAC"));
  EXPECT_FALSE(IsUtf8("\xE2\x82"));
}

using Render = WsTest;

TEST_F(Render, FramesAndClippingOnTheDesktop) {
  Hwnd back = WsCreateWindow(0, "Rec", "Back", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, 0, 0);
  // A child larger than its parent is cut at the parent's edge.
  Hwnd child =
      WsCreateWindow(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 250, 10, 200, 50, back, 1);
  static BrushId green = 0;
  green = BrushCreateSolid(Rgb(0, 160, 0));
  WsSubclass(back, [](Hwnd w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (m == WM_CTLCOLORSTATIC) return intptr_t(green);
    return WsTest::RecProc(w, m, wp, lp);
  });
  Hwnd front = WsCreateWindow(0, "Rec", "Front", WS_POPUP | WS_CAPTION | WS_VISIBLE, 300, 150, 200,
                              150, 0, 0);
  WsRender();
  EXPECT_EQ(WsDesktopPixel(5, 5), WsGetSysColor(COLOR_DESKTOP));
  EXPECT_EQ(WsDesktopPixel(100 + 260, 100 + 20), Rgb(0, 160, 0));  // child inside the parent
  EXPECT_EQ(WsDesktopPixel(100 + 305, 100 + 20), WsGetSysColor(COLOR_DESKTOP));  // cut
  // The front window covers the back one; its caption is the active colour.
  Point cap = WsClientToScreen(front, Point{50, -10});
  EXPECT_EQ(WsDesktopPixel(cap.x, cap.y), WsGetSysColor(COLOR_ACTIVECAPTION));
  WsSetActiveWindow(back);
  WsRender();
  EXPECT_EQ(WsDesktopPixel(100 + 260, 100 + 20), Rgb(0, 160, 0));  // now on top
  EXPECT_EQ(WsGetActiveWindow(), back);
  (void)child;
  BrushDelete(green);
}

TEST_F(Render, PictureButtonShowsItsImage) {
  // A 16 x 16 PNG, all one colour, written where only this test looks.
  std::string path = ::testing::TempDir() + "ws_picture_test.png";
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
  ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
  SDL_FreeSurface(s);
  ImageId img = ImageLoad(path);
  ASSERT_NE(img, 0u);
  int w = 0, h = 0;
  EXPECT_TRUE(ImageSize(img, &w, &h));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(ImageLoad(path + ".missing"), 0u);  // a button then simply has no picture

  Hwnd top = Top();
  Hwnd b = Child(top, "BUTTON", BS_BITMAP, 3650, 20, 20, 60, 60, "apple.png");
  EXPECT_EQ(WsSendMessage(b, BM_SETIMAGE, IMAGE_BITMAP, intptr_t(img)), 0);
  EXPECT_EQ(ImageId(WsSendMessage(b, BM_GETIMAGE)), img);
  WsRender();
  Rect r = WsGetWindowRect(b);
  EXPECT_EQ(WsDesktopPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), Rgb(10, 200, 30));
  ClickOn(b);
  Pump();
  EXPECT_EQ(Notifications(top, 3650), std::vector<uint16_t>{BN_CLICKED});
  ImageFree(img);
  std::remove(path.c_str());
}

TEST_F(Render, ScreenshotFailureIsReported) {
  std::string err;
  EXPECT_FALSE(WsSaveScreenshot("/nonexistent-dir/x.png", &err));
  EXPECT_NE(err.find("/nonexistent-dir/x.png"), std::string::npos);
}

TEST(Backends, ChoiceAndClearRefusal) {
  std::string err;
  WsConfig cfg;
  cfg.backend = "vnc";
  EXPECT_FALSE(WsInit(cfg, &err));
  EXPECT_NE(err.find("unknown window backend"), std::string::npos);

  setenv("TILLORA_BACKEND", "headless", 1);
  cfg.backend = "";
  ASSERT_TRUE(WsInit(cfg, &err)) << err;
  EXPECT_STREQ(WsBackendName(), "headless");
  EXPECT_EQ(WsWorkArea().Width(), 1024);
  EXPECT_FALSE(WsInit(cfg, &err));  // already started
  WsShutdown();
  unsetenv("TILLORA_BACKEND");

  // No display at all: the sdl backend says so and names the alternative.
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::string driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  cfg.backend = "sdl";
  EXPECT_FALSE(WsInit(cfg, &err));
  EXPECT_NE(err.find("TILLORA_BACKEND=headless"), std::string::npos) << err;
  EXPECT_FALSE(WsStarted());
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!driver.empty()) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

std::vector<uint16_t> g_clicks;

TEST(Backends, SdlUnderTheDummyDriver) {
  // With a display (xvfb-run in CI) the real driver is used, else SDL's dummy one.
  std::string driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  bool dummy = driver.empty() && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
  if (dummy) setenv("SDL_VIDEODRIVER", "dummy", 1);
  WsConfig cfg;
  cfg.backend = "sdl";
  cfg.width = 640;
  cfg.height = 480;
  std::string err;
  if (!WsInit(cfg, &err)) {
    if (dummy) unsetenv("SDL_VIDEODRIVER");
    GTEST_SKIP() << "sdl backend not available here: " << err;
  }
  EXPECT_STREQ(WsBackendName(), "sdl");
  g_clicks.clear();
  WsRegisterClass(WndClass{"SdlMain", 0,
                           [](Hwnd w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                             if (m == WM_COMMAND && HiWord(wp) == BN_CLICKED)
                               g_clicks.push_back(LoWord(wp));
                             return WsDefWindowProc(w, m, wp, lp);
                           },
                           Rgb(200, 200, 200), 0});
  Hwnd top = WsCreateWindow(0, "SdlMain", "Main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0);
  Hwnd btn = WsCreateWindow(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 100, 100, 100, 40, top, 3100);
  Hwnd edit = WsCreateWindow(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 100, 200, 200, 24, top, 2000);
  WsSetFocus(edit);
  WsRender();
  // Input arrives as SDL events: a mouse click, a key and typed text.
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.which = 0;
  e.button.x = 150;
  e.button.y = 120;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  Msg m;
  for (int i = 0; i < 50 && WsPeekMessage(&m, true); i++) {
    WsTranslateMessage(&m);
    WsDispatchMessage(&m);
  }
  EXPECT_EQ(g_clicks, std::vector<uint16_t>{3100});
  EXPECT_EQ(WsGetFocus(), btn);  // the click focused the button
  WsSetFocus(edit);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  strcpy(t.text.text, "\xC3\xA9");  // é, as UTF-8
  SDL_PushEvent(&t);
  for (int i = 0; i < 50 && WsPeekMessage(&m, true); i++) WsDispatchMessage(&m);
  EXPECT_EQ(WsGetWindowText(edit), "\xE9");
  WsShutdown();
  if (dummy) unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace tl
