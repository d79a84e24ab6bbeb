// The controls demo (tlx ui) run as a real process on the headless backend,
// driven by input scripts: the example tour, failing scripts (named by line,
// never hanging), the screenshot as a PNG of the desktop with the item
// buttons in their colours, and the refusal of the sdl backend without a
// display.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct UiRun {
  std::string out, err;
  int status;  // exit status; -1 when killed by a signal
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Script(const std::string& name) {
  return std::string(TL_SOURCE_DIR) + "/demo/scripts/" + name;
}

class TlxUi : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tl_ui_e2e_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + Quote(dir_)).c_str()); }

  // Runs "tlx -C DIR ui ARGS" with an environment prefix, killed after two
  // minutes (a hang shows as status 124).
  UiRun Ui(const std::vector<std::string>& args, const std::string& env = "") {
    std::string cmd = "env " + env + " timeout 120 " + std::string(TL_BINARY_DIR) +
                      "/tools/tlx -C " + Quote(dir_) + " ui";
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(dir_ + "/.out") + " 2>" + Quote(dir_ + "/.err");
    int st = std::system(cmd.c_str());
    UiRun r{ReadFile(dir_ + "/.out"), ReadFile(dir_ + "/.err"), -1};
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
  }
  // Writes a script into the folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string dir_;
};

// "ID LEFT TOP RIGHT BOTTOM" lines of --where.
std::map<int, std::vector<int>> Places(const std::string& out) {
  std::map<int, std::vector<int>> m;
  std::istringstream in(out);
  int id, l, t, r, b;
  while (in >> id >> l >> t >> r >> b) m[id] = {l, t, r, b};
  return m;
}

// A PNG file read back; Pixel gives 0xRRGGBB, -1 outside or unreadable.
struct Png {
  int width = 0, height = 0;
  SDL_Surface* s = nullptr;
  explicit Png(const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return;
    s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(raw);
    if (s) {
      width = s->w;
      height = s->h;
    }
  }
  ~Png() {
    if (s) SDL_FreeSurface(s);
  }
  long Pixel(int x, int y) const {
    if (!s || x < 0 || y < 0 || x >= width || y >= height) return -1;
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    return long(v & 0xFFFFFF);
  }
};

TEST_F(TlxUi, TheTourPassesAndItsShotsShowTheItemButtonsInTheirColours) {
  UiRun r = Ui({"--backend", "headless", "--script", Script("ui_tour.txt"), "--shot",
                dir_ + "/end.png", "--where", "3650", "--where", "3656", "--where", "3661",
                "--where", "3005", "--where", "1481"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* shot : {"ui_tour_start.png", "ui_tour_box.png", "ui_tour_pick.png",
                           "ui_tour_nested.png", "ui_tour_end.png", "end.png"})
    EXPECT_EQ(ReadFile(dir_ + "/" + shot).substr(0, 8), "\x89PNG\r\n\x1a\n") << shot;

  Png png(dir_ + "/end.png");
  ASSERT_TRUE(png.s) << IMG_GetError();
  EXPECT_EQ(png.width, 1024);
  EXPECT_EQ(png.height, 768);
  auto places = Places(r.out);
  ASSERT_EQ(places.size(), 5u) << r.out;
  // Near the left edge, half way down: clear of the caption and the outline.
  struct Sample {
    int id;
    long colour;
  } samples[] = {{3650, 0xFFE0E0}, {3656, 0xE0A0A0}};
  for (const Sample& s : samples) {
    const std::vector<int>& p = places[s.id];
    EXPECT_EQ(png.Pixel(p[0] + 5, (p[1] + p[3]) / 2), s.colour) << s.id;
  }
  // Nothing cut off: the last item, the right-most button and the status
  // bar lie on the screen, in the desktop's colour nowhere.
  for (int id : {3661, 3005, 1481}) {
    const std::vector<int>& p = places[id];
    EXPECT_TRUE(p[0] >= 0 && p[1] >= 0 && p[2] <= png.width && p[3] <= png.height) << id;
    EXPECT_NE(png.Pixel(p[2] - 3, p[3] - 3), png.Pixel(0, 0)) << id;
  }
}

TEST_F(TlxUi, FailingScriptsNameTheLineAndEndWithStatusOne) {
  struct Case {
    const char* script;
    std::vector<std::string> said;  // parts of the message on standard error
  } cases[] = {
      {"click 3650\nexpect 2005 9.99\n", {"line 2", "wanted \"9.99\", found \"1.20\""}},
      {"# nothing answers\nclick 3001\n", {"message box", "Continue?", "no answer"}},
      {"click 3001\nshot box.png\nclick 3650\n", {"line 3", "message box", "no answer"}},
      {"click 3002\nclick 3650\n", {"line 2", "click 3650", "no control"}},
      {"click 3003\nexpect 2100 \"Nested\"\n", {"line 2", "expect 2100"}},
  };
  for (const Case& c : cases) {
    UiRun r = Ui({"--backend", "headless", "--script", Write("s.txt", c.script)});
    EXPECT_EQ(r.status, 1) << c.script << r.err;  // 124 would be a hang
    for (const std::string& part : c.said)
      EXPECT_NE(r.err.find(part), std::string::npos) << c.script << "\n" << r.err;
  }
  // A box that was opened for a shot is still there in the picture.
  EXPECT_EQ(ReadFile(dir_ + "/box.png").substr(1, 3), "PNG");

  // A script that ends with the box open: the end's shot shows the box, as
  // the script's own last shot does.
  UiRun r = Ui({"--backend", "headless", "--script", Write("s.txt", "click 3001\nshot open.png\n"),
                "--shot", dir_ + "/end.png"});
  EXPECT_EQ(r.status, 1) << r.err;
  Png open(dir_ + "/open.png"), end(dir_ + "/end.png");
  ASSERT_TRUE(open.s && end.s);
  ASSERT_EQ(open.height, end.height);
  int differ = 0;
  for (int y = 0; y < end.height; y += 4)
    for (int x = 0; x < end.width; x += 4) differ += open.Pixel(x, y) != end.Pixel(x, y);
  EXPECT_EQ(differ, 0) << "the end's shot lost the open box";
}

TEST_F(TlxUi, CloseButtonAndEscEndTheDemoAndLinesLeftOverAreAFailure) {
  for (const char* close : {"click 3005\n", "click 3650\nkey esc\n", "click 2001\nkey esc\n"}) {
    UiRun r = Ui({"--backend", "headless", "--script", Write("s.txt", close), "--shot",
                  dir_ + "/closed.png"});
    EXPECT_EQ(r.status, 0) << close << r.err;
    EXPECT_EQ(Png(dir_ + "/closed.png").width, 1024) << "the shot is taken as the window closes";
    // An expectation after the close is never checked: that must not pass.
    r = Ui({"--backend", "headless", "--script",
            Write("s.txt", std::string(close) + "expect 1481 Ready\n")});
    EXPECT_EQ(r.status, 1) << close;
    EXPECT_NE(r.err.find("closed before the script ended"), std::string::npos) << close << r.err;
  }
}

TEST_F(TlxUi, TabEnterAndShiftTabMoveThroughTheFieldsAndButtons) {
  // Quantity -> Member -> PIN; Enter goes on like Tab; Shift+Tab comes back.
  UiRun r = Ui({"--backend", "headless", "--script",
                Write("s.txt",
                      "click 2000\ntype 3\nkey tab\nkey space\nkey tab\ntype 12\n"
                      "key shift+tab\nkey space\nexpect 2002 \"\"\n"
                      "click 3656\nkey tab\nkey space\nexpect 1481 \"Tea 1 x 1.10\"\n"
                      "click 2000\nkey enter\nkey space\nexpect 2002 Y\nexpect 2001 12\n"
                      "expect 2005 5.60\n")});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(TlxUi, UsageErrorsAndTheSdlBackendWithoutADisplay) {
  UiRun help = Ui({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* id : {"3650", "2000", "2006", "3001", "3100", "1481"})
    EXPECT_NE(help.out.find(id), std::string::npos) << id;
  EXPECT_EQ(Ui({"--frobnicate"}).status, 2);
  UiRun bad = Ui({"--backend", "headless", "--script", Write("s.txt", "click\n")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("line 1"), std::string::npos) << bad.err;
  UiRun missing = Ui({"--backend", "headless", "--script", dir_ + "/none.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;

  UiRun sdl = Ui({"--backend", "sdl"}, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(sdl.status, 2);
  EXPECT_NE(sdl.err.find("display"), std::string::npos) << sdl.err;
  EXPECT_NE(sdl.err.find("TILLORA_BACKEND=headless"), std::string::npos) << sdl.err;
  // The environment chooses the backend when --backend is not given.
  UiRun env = Ui({"--shot", dir_ + "/env.png"}, "TILLORA_BACKEND=headless");
  EXPECT_EQ(env.status, 0) << env.err;
  EXPECT_EQ(Png(dir_ + "/env.png").height, 768);
}

}  // namespace
