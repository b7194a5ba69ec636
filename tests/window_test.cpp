// The window layer for real: the program opens its window under a virtual X
// server and ends with 0 when the window is closed, and ends at once with a
// failure where there is no display.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pal/common/PalApi.hpp"
#include "texts/TavlinKeys.hpp"
#include "tests/HttpServers.hpp"
#include "tests/TestSupport.hpp"

// Last: the X headers define names (None, Bool, Status) as macros.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "tests/libs/XClose.hpp"

namespace {

// The end of a wait for something the program or the server does: a minute
// from now, far longer than either takes, also on a busy machine. A loop that
// waits looks again after each pause until then.
std::chrono::steady_clock::time_point Deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(60);
}
bool Before(std::chrono::steady_clock::time_point until) { return std::chrono::steady_clock::now() < until; }

bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

pid_t Spawn(const char* prog, char* const argv[], const std::string& display, const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    (void)out;
    dup2(1, 2);
    execv(prog, argv);
    _exit(127);
  }
  return pid;
}

// Waits up to the given time for pid; the exit status, or -1.
int WaitFor(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Windows can go between listing a tree and reading a property: such a
// request fails with BadWindow, which is no fault of the window looked for.
// Any other error fails the test instead of ending the process.
int NoteError(::Display* d, XErrorEvent* e) {
  if (e->error_code != BadWindow) {
    char text[128];
    XGetErrorText(d, e->error_code, text, sizeof text);
    ADD_FAILURE() << "X error: " << text << " (request " << int(e->request_code) << ")";
  }
  return 0;
}

// A virtual X server for one test, on a display of its own.
class WindowTest : public testing::Test {
 protected:
  std::string tmp, display;
  pid_t server = -1;

  void SetUp() override {
    const char* xvfb = "/usr/bin/Xvfb";
    ASSERT_TRUE(Exists(xvfb)) << "Xvfb is not installed";
    tmp = TestSupport::MakeTempDir();
    // The server chooses a free display itself and writes its number when it
    // takes connections: tests running at the same time never share one.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::string fd = std::to_string(ready[1]);
    char* xargv[] = {const_cast<char*>(xvfb), const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
                     const_cast<char*>("-screen"), const_cast<char*>("0"),
                     const_cast<char*>("1280x1024x24"), const_cast<char*>("-nolisten"),
                     const_cast<char*>("tcp"), nullptr};
    server = Spawn(xvfb, xargv, "", tmp + "/xvfb.log");
    close(ready[1]);
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << TestSupport::ReadFile(tmp + "/xvfb.log");
    display = ":" + number;
    XSetErrorHandler(&NoteError);
  }
  void TearDown() override {
    if (server > 0) {
      kill(server, SIGTERM);
      WaitFor(server, 5);
    }
  }
};

// Started where there is no display to open its window on, the window
// program ends at once with a failure and says where to turn: without any
// display named, and with one named where no server listens.
TEST(WindowProgram, EndsAtOnceWithoutADisplay) {
  const std::string tmp = TestSupport::MakeTempDir();
  const std::string line =
      "tavlin: found no display to open the window on; build/headless/tavlin runs without one\n";
  const struct {
    const char* name;
    const char* display;  // nullptr: none named
    bool alone;           // the line is all the program writes to its errors
  } cases[] = {
      {"no display named", nullptr, true},
      {"no server at the display", ":64999", false},
  };
  for (const auto& c : cases) {
    const std::string out = tmp + "/out.txt", err = tmp + "/err.txt";
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(tmp.c_str()) != 0) _exit(126);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      unsetenv("XDG_RUNTIME_DIR");  // and no Wayland server found by its default name
      if (c.display != nullptr) {
        setenv("DISPLAY", c.display, 1);
      } else {
        unsetenv("DISPLAY");
      }
      if (std::freopen(out.c_str(), "w", stdout) == nullptr || std::freopen(err.c_str(), "w", stderr) == nullptr)
        _exit(126);
      execl(TAVLIN_APP_DIR "/tavlin", TAVLIN_APP_DIR "/tavlin", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    const int status = WaitFor(pid, 20);  // -1 when it had to be stopped
    const std::string said = TestSupport::ReadFile(err);
    EXPECT_GT(status, 0) << c.name << ": " << said;
    EXPECT_LT(status, 126) << c.name << ": the program did not run";
    if (c.alone) {
      EXPECT_EQ(said, line) << c.name;
    } else {
      EXPECT_GE(said.size(), line.size()) << c.name << ": " << said;
      if (said.size() >= line.size()) EXPECT_EQ(said.substr(said.size() - line.size()), line) << c.name;
    }
  }
}

// Where there is a display but the window cannot be made on it (here: the
// window asked for in a visual the server does not have), the window program
// ends at once with a failure and one line saying so, as without a display.
TEST_F(WindowTest, EndsAtOnceWhenTheWindowCannotBeMade) {
  const std::string err = tmp + "/err.txt";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(tmp.c_str()) != 0) _exit(126);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEO_X11_WINDOW_VISUALID", "0x7fffffff", 1);
    if (std::freopen((tmp + "/out.txt").c_str(), "w", stdout) == nullptr ||
        std::freopen(err.c_str(), "w", stderr) == nullptr)
      _exit(126);
    execl(TAVLIN_APP_DIR "/tavlin", TAVLIN_APP_DIR "/tavlin", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitFor(pid, 20), 1);
  EXPECT_EQ(TestSupport::ReadFile(err),
            "tavlin: could not open the window on the display; build/headless/tavlin runs without one\n");
}

TEST_F(WindowTest, OpensWithTitleAndSizeAndEndsWhenClosed) {
  ASSERT_TRUE(Exists(TAVLIN_TEST_LIBS "/xwindow_probe"));
  std::string prog = TAVLIN_APP_DIR "/tavlin";
  char* targv[] = {const_cast<char*>(prog.c_str()), nullptr};
  ASSERT_EQ(chdir(tmp.c_str()), 0);
  pid_t app = Spawn(prog.c_str(), targv, display, tmp + "/app.log");

  std::string shot = tmp + "/window.ppm";
  std::string cmd = "DISPLAY=" + display + " " TAVLIN_TEST_LIBS "/xwindow_probe 'Tavlin Korvel' " + shot;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[64] = {0};
  if (p != nullptr && std::fgets(buf, sizeof buf, p) == nullptr) buf[0] = 0;
  int probe = p != nullptr ? pclose(p) : -1;
  int status = WaitFor(app, 20);

  EXPECT_EQ(probe, 0) << TestSupport::ReadFile(tmp + "/app.log") << TestSupport::ReadFile(tmp + "/xvfb.log");
  EXPECT_STREQ(buf, "1024x768\n");
  EXPECT_EQ(status, 0) << TestSupport::ReadFile(tmp + "/app.log");

  // The window shows the frame buffer: the grey filler of the user track and,
  // at the top right, the light grey menu bar of the log viewer.
  std::string ppm = TestSupport::ReadFile(shot);
  const std::string header = "P6\n1024 768\n255\n";
  ASSERT_EQ(ppm.substr(0, header.size()), header);
  auto rgb = [&](int x, int row) {
    size_t i = header.size() + (static_cast<size_t>(row) * 1024 + x) * 3;
    auto b = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(ppm[k])); };
    return (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
  };
  EXPECT_EQ(rgb(300, 400), 0x555555u);
  EXPECT_EQ(rgb(1000, 3), 0xC0C0C0u);
}

// The window whose WM_NAME is name as a plain STRING, the form every X client
// reads (xprop -name asks for no other), or 0.
Window FindByName(::Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long len = 0, after = 0;
  unsigned char* got = nullptr;
  if (XGetWindowProperty(d, w, XA_WM_NAME, 0, 1024, False, XA_STRING, &type, &format, &len, &after,
                         &got) == Success && got != nullptr) {
    bool match = type == XA_STRING && format == 8 && len == std::strlen(name) &&
                 std::memcmp(got, name, len) == 0;
    XFree(got);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && found == 0; ++i) found = FindByName(d, kids[i], name);
  if (kids != nullptr) XFree(kids);
  return found;
}

// The window layer loaded into the test, as the system loads it.
struct Layer {
  void* lib = nullptr;
  PAL_open_screen_t open_screen = nullptr;
  PAL_process_events_t process_events = nullptr;
  PAL_mouse_state_t mouse_state = nullptr;
  PAL_next_key_t next_key = nullptr;
  PAL_dispose_t dispose = nullptr;
  PAL_update_t update = nullptr;
  PAL_wait_events_t wait_events = nullptr;
  bool Load() {
    lib = dlopen(TAVLIN_APP_DIR "/Pal.so", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    open_screen = reinterpret_cast<PAL_open_screen_t>(dlsym(lib, "PAL_open_screen"));
    process_events = reinterpret_cast<PAL_process_events_t>(dlsym(lib, "PAL_process_events"));
    mouse_state = reinterpret_cast<PAL_mouse_state_t>(dlsym(lib, "PAL_mouse_state"));
    next_key = reinterpret_cast<PAL_next_key_t>(dlsym(lib, "PAL_next_key"));
    dispose = reinterpret_cast<PAL_dispose_t>(dlsym(lib, "PAL_dispose"));
    update = reinterpret_cast<PAL_update_t>(dlsym(lib, "PAL_update"));
    wait_events = reinterpret_cast<PAL_wait_events_t>(dlsym(lib, "PAL_wait_events"));
    return open_screen && process_events && mouse_state && next_key && dispose && update && wait_events;
  }
  // Lets the layer handle its events for a while.
  void Pump(int ms) {
    for (int i = 0; i < ms / 5; ++i) {
      process_events(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Lets the layer handle its events until its window named title shows on
  // d; the window, or 0.
  Window WaitForWindow(::Display* d, const char* title) {
    Window w = 0;
    for (const auto until = Deadline(); w == 0 && Before(until);) {
      Pump(20);
      w = FindByName(d, DefaultRootWindow(d), title);
    }
    return w;
  }
  struct Mouse {
    int32_t x, y, keys;
  };
  Mouse Poll() {
    Mouse m{};
    mouse_state(&m.x, &m.y, &m.keys);
    return m;
  }
};

// The layer as every X client and a person meet it: the title read as a
// plain name, the picture and the pointer where they are after the window
// was resized, and a quick click between two polls.
TEST_F(WindowTest, TitlePictureAndClicksAsAnyClientSeesThem) {
  setenv("DISPLAY", display.c_str(), 1);
  std::setlocale(LC_ALL, "C.UTF-8");  // as the program's start-up sets it
  Layer pal;
  ASSERT_TRUE(pal.Load()) << dlerror();
  constexpr int W = 1024, H = 768;
  std::vector<uint32_t> fb(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) fb[y * W + x] = uint32_t((x & 0xFF) << 16 | (y & 0xFF) << 8 | (x >> 8) << 4 | y >> 8);
  ASSERT_TRUE(pal.open_screen(W, H, 4, "Tavlin Korvel", fb.data()));
  ::Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  Window w = pal.WaitForWindow(d, "Tavlin Korvel");
  ASSERT_NE(w, 0u) << "no window named \"Tavlin Korvel\" as a STRING";

  // Resized from outside, as a window manager may do.
  XResizeWindow(d, w, 1200, 900);
  XSync(d, False);
  pal.Pump(500);
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  ASSERT_GE(a.width, 1000);
  ASSERT_GE(a.height, 700);
  XImage* img = XGetImage(d, w, 0, 0, 1000, 700, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  for (auto [x, y] : {std::pair{0, 0}, {300, 300}, {999, 699}, {517, 43}})
    EXPECT_EQ(XGetPixel(img, x, y) & 0xFFFFFF, fb[y * W + x]) << x << "," << y;
  XDestroyImage(img);

  // The pointer at (300, 300) of the window is at (300, 300) of the picture.
  XWarpPointer(d, None, w, 0, 0, 0, 0, 300, 300);
  XSync(d, False);
  pal.Pump(100);
  Layer::Mouse m = pal.Poll();
  EXPECT_EQ(m.x, 300);
  EXPECT_EQ(m.y, H - 1 - 300);
  EXPECT_EQ(m.keys, 0);

  // Press and release before the layer looks: one poll sees the press, the
  // next the release.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(pal.Poll().keys, PAL_mouse_left);
  EXPECT_EQ(pal.Poll().keys, 0);
  // Two quick clicks of different buttons come as two clicks.
  XTestFakeButtonEvent(d, 3, True, CurrentTime);
  XTestFakeButtonEvent(d, 3, False, CurrentTime);
  XTestFakeButtonEvent(d, 2, True, CurrentTime);
  XTestFakeButtonEvent(d, 2, False, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(pal.Poll().keys, PAL_mouse_right);
  EXPECT_EQ(pal.Poll().keys, PAL_mouse_middle);
  EXPECT_EQ(pal.Poll().keys, 0);
  XCloseDisplay(d);
  pal.dispose();
}

unsigned long WindowPixel(::Display* d, Window w, int x, int row);

// Changes reach the window: rectangles far apart, each reported, show at
// once; the window covered by another and uncovered shows the whole
// picture again; a wait for events ends when the host has one.
TEST_F(WindowTest, ChangesShowAndThePictureSurvivesBeingCovered) {
  setenv("DISPLAY", display.c_str(), 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  Layer pal;
  ASSERT_TRUE(pal.Load()) << dlerror();
  constexpr int W = 640, H = 480;
  std::vector<uint32_t> fb(W * H, 0x204060);
  ASSERT_TRUE(pal.open_screen(W, H, 4, "Tavlin Changes", fb.data()));
  ::Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  Window w = pal.WaitForWindow(d, "Tavlin Changes");
  ASSERT_NE(w, 0u);
  pal.Pump(100);
  auto pixel = [&](int x, int y) { return WindowPixel(d, w, x, y); };
  ASSERT_EQ(pixel(320, 240), 0x204060u);

  // Two small changes at opposite corners, and a third over both (a band
  // across the picture), each reported by its own rectangle.
  const struct {
    int x, y, w, h;
    uint32_t colour;
  } changes[] = {{0, 0, 3, 2, 0xFF0000}, {W - 5, H - 4, 5, 4, 0x00FF00}, {100, 200, 400, 1, 0x0000FF}};
  for (const auto& c : changes) {
    for (int y = c.y; y < c.y + c.h; ++y)
      for (int x = c.x; x < c.x + c.w; ++x) fb[y * W + x] = c.colour;
    pal.update(c.x, c.y, c.w, c.h);
  }
  pal.Pump(50);
  for (const auto& c : changes) {
    EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    EXPECT_EQ(pixel(c.x + c.w - 1, c.y + c.h - 1), c.colour) << c.x << "," << c.y;
  }
  EXPECT_EQ(pixel(320, 240), 0x204060u);

  // Covered by a window of another client, which then goes away.
  Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1280, 1024, 0, 0, 0xFFFFFF);
  XSetWindowAttributes over{};
  over.override_redirect = True;
  XChangeWindowAttributes(d, cover, CWOverrideRedirect, &over);
  XMapRaised(d, cover);
  XSync(d, False);
  pal.Pump(100);
  XDestroyWindow(d, cover);
  XSync(d, False);
  pal.Pump(200);
  XImage* img = XGetImage(d, w, 0, 0, W, H, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  int wrong = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) wrong += (XGetPixel(img, x, y) & 0xFFFFFF) != fb[y * W + x];
  XDestroyImage(img);
  EXPECT_EQ(wrong, 0);

  // A long wait ends at the host's event: a key typed meanwhile.
  XWarpPointer(d, None, w, 0, 0, 0, 0, 100, 100);
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  pal.Pump(100);
  while (pal.next_key() != 0) {
  }
  pal.process_events(0);
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::Display* t = XOpenDisplay(display.c_str());
    KeyCode code = XKeysymToKeycode(t, XK_Return);
    XTestFakeKeyEvent(t, code, True, CurrentTime);
    XTestFakeKeyEvent(t, code, False, CurrentTime);
    XCloseDisplay(t);
  });
  auto t0 = std::chrono::steady_clock::now();
  pal.wait_events(60000);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  typist.join();
  EXPECT_LT(waited, 30.0) << "the wait did not end at the key";
  int got = 0;
  for (const auto until = Deadline(); got == 0 && Before(until);) {
    pal.Pump(10);
    got = pal.next_key();
  }
  EXPECT_EQ(got, '\r');
  XCloseDisplay(d);
  pal.dispose();
}

// The host's editing keys as the system's codes, each pressed with the
// pointer in the window, which then has the keyboard.
TEST_F(WindowTest, EditingKeysArriveAsTheSystemsCodes) {
  setenv("DISPLAY", display.c_str(), 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  Layer pal;
  ASSERT_TRUE(pal.Load()) << dlerror();
  constexpr int W = 320, H = 200;
  std::vector<uint32_t> fb(W * H);
  ASSERT_TRUE(pal.open_screen(W, H, 4, "Tavlin Keys", fb.data()));
  ::Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  Window w = pal.WaitForWindow(d, "Tavlin Keys");
  ASSERT_NE(w, 0u);
  XWarpPointer(d, None, w, 0, 0, 0, 0, 100, 100);
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  pal.Pump(100);
  while (pal.next_key() != 0) {
  }
  const struct {
    KeySym host;
    int code;
  } keys[] = {
      {XK_BackSpace, Tavlin::keyBackspace}, {XK_Delete, Tavlin::keyDelete},
      {XK_Home, Tavlin::keyHome},           {XK_End, Tavlin::keyEnd},
      {XK_Prior, Tavlin::keyPageUp},        {XK_Next, Tavlin::keyPageDown},
      {XK_Left, Tavlin::keyLeft},           {XK_Return, '\r'},
  };
  for (const auto& k : keys) {
    KeyCode code = XKeysymToKeycode(d, k.host);
    ASSERT_NE(code, 0) << XKeysymToString(k.host);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    int got = 0;
    for (const auto until = Deadline(); got == 0 && Before(until);) {
      pal.Pump(10);
      got = pal.next_key();
    }
    EXPECT_EQ(got, k.code) << XKeysymToString(k.host);
    EXPECT_EQ(pal.next_key(), 0) << XKeysymToString(k.host) << " gives one code";
  }
  XCloseDisplay(d);
  pal.dispose();
}

// Drags while the window is made small and large again from outside, with
// the layer polled as the main loop polls it (the mouse alone while a button
// is held, the events too when none is): once the host has every button up,
// so has the layer, and a drag does not go on for ever.
TEST_F(WindowTest, ButtonsUpOnTheHostAreUpAfterResizesUnderDrags) {
  setenv("DISPLAY", display.c_str(), 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  Layer pal;
  ASSERT_TRUE(pal.Load()) << dlerror();
  constexpr int W = 1024, H = 768;
  std::vector<uint32_t> fb(W * H, 0x555555);
  ASSERT_TRUE(pal.open_screen(W, H, 4, "Tavlin Drags", fb.data()));
  ::Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  Window w = pal.WaitForWindow(d, "Tavlin Drags");
  ASSERT_NE(w, 0u);
  auto loop = [&] {
    for (int i = 0; i < 3; ++i) {
      if (pal.Poll().keys == 0) pal.process_events(0);
    }
  };
  auto to = [&](Window in, int x, int y) {
    XWarpPointer(d, None, in, 0, 0, 0, 0, x, y);
    XFlush(d);
    loop();
  };
  auto button = [&](unsigned b, bool down) {
    XTestFakeButtonEvent(d, b, down ? True : False, CurrentTime);
    XFlush(d);
    loop();
  };
  auto resize = [&](unsigned width, unsigned height) {
    XResizeWindow(d, w, width, height);
    XFlush(d);
    loop();
  };
  const Window root = DefaultRootWindow(d);
  for (int round = 0; round < 20; ++round) {
    resize(10, 10);
    to(w, 200, 300);
    button(3, true);
    to(w, 260, 340);
    to(w, 220, 320);
    button(3, false);
    to(w, 200, 300);
    button(1, true);
    to(root, 5, 5);  // out of the window and back
    to(w, 220, 320);
    button(1, false);
    resize(W, H);
  }
  XSync(d, False);
  Window r = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(d, root, &r, &child, &rx, &ry, &wx, &wy, &mask);
  ASSERT_EQ(mask & (Button1Mask | Button2Mask | Button3Mask), 0u);
  int32_t keys = -1;
  for (const auto until = Deadline(); keys != 0 && Before(until);) {
    pal.Pump(10);
    keys = pal.Poll().keys;
  }
  EXPECT_EQ(keys, 0);
  XCloseDisplay(d);
  pal.dispose();
}

// The pixel at (x, row) of the window, as 00RRGGBB.
unsigned long WindowPixel(::Display* d, Window w, int x, int row) {
  XImage* img = XGetImage(d, w, x, row, 1, 1, AllPlanes, ZPixmap);
  if (img == nullptr) return 0xFFFFFFFFul;
  unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

// The program itself in its window on the test's server, started in the
// test's directory and found by its title, and closed as a window manager
// closes it.
class ProgramTest : public WindowTest {
 protected:
  pid_t app = -1;
  ::Display* d = nullptr;
  Window w = 0;

  void StartProgram(const std::string& appDir = TAVLIN_APP_DIR) {
    std::string prog = appDir + "/tavlin";
    char* targv[] = {const_cast<char*>(prog.c_str()), nullptr};
    app = Spawn(prog.c_str(), targv, display, tmp + "/app.log");
    d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    for (const auto until = Deadline(); w == 0 && Before(until);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      w = FindByName(d, DefaultRootWindow(d), "Tavlin Korvel");
    }
    ASSERT_NE(w, 0u) << TestSupport::ReadFile(tmp + "/app.log");
  }
  void CloseProgram() {
    AskToClose(d, w);
    EXPECT_EQ(WaitFor(app, 20), 0) << TestSupport::ReadFile(tmp + "/app.log");
    XCloseDisplay(d);
    d = nullptr;
  }
};

// The program in its window, driven by the real pointer: a document viewer's
// menu bar dragged down with the left button takes the viewer's top along.
TEST_F(ProgramTest, DraggingAMenuBarWithThePointerMovesTheViewersTop) {
  ASSERT_EQ(chdir(tmp.c_str()), 0);
  TestSupport::WriteFile("Tavlin.Text",
                         "System = { InitCommands = { { System.OpenLog } { System.Open System.Tool }\n"
                         "  { Desktops.OpenDoc Note.Panel } } }\n"
                         "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } }\n");
  StartProgram();
  if (HasFatalFailure()) return;
  // The menu bar of Note.Panel spans rows 512 to 531 of the system track;
  // x 980 lies right of its buttons. Pixels are read left of the pointer,
  // which the system draws into its picture.
  constexpr int x = 980, bar = 521, drop = 621, look = x - 30;
  const unsigned long menuGrey = 0xC0C0C0;
  unsigned long before = 0;
  for (const auto until = Deadline(); before != menuGrey && Before(until);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    before = WindowPixel(d, w, look, bar);
  }
  ASSERT_EQ(before, menuGrey) << TestSupport::ReadFile(tmp + "/app.log");
  EXPECT_NE(WindowPixel(d, w, look, drop), menuGrey);
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
  XWarpPointer(d, None, w, 0, 0, 0, 0, x, bar);
  XSync(d, False);
  pause();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  pause();
  for (int row = bar + 20; row <= drop; row += 20) {
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, row);
    XSync(d, False);
    pause();
  }
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  unsigned long after = 0;
  for (const auto until = Deadline(); after != menuGrey && Before(until);) {
    pause();
    after = WindowPixel(d, w, look, drop);
  }
  EXPECT_EQ(after, menuGrey);
  EXPECT_NE(WindowPixel(d, w, look, bar), menuGrey);  // the tool text shows there now
  // Closed as a window manager closes it.
  CloseProgram();
}

// Resizes from outside that come while the pointer drags, so that the window
// changes size while the program tracks the mouse in a loop of its own, round
// after round: the program lives through them, shows its whole picture at
// the end and ends cleanly when closed.
TEST_F(ProgramTest, ResizesWhileThePointerDragsLeaveTheWindowWhole) {
  ASSERT_EQ(chdir(tmp.c_str()), 0);
  StartProgram();
  if (HasFatalFailure()) return;
  const unsigned long menuGrey = 0xC0C0C0;
  unsigned long bar = 0;
  for (const auto until = Deadline(); bar != menuGrey && Before(until);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bar = WindowPixel(d, w, 1000, 3);
  }
  ASSERT_EQ(bar, menuGrey) << TestSupport::ReadFile(tmp + "/app.log");
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  auto resize = [&](unsigned width, unsigned height) {
    XResizeWindow(d, w, width, height);
    XSync(d, False);
    pause();
  };
  auto to = [&](Window in, int x, int y) {
    XWarpPointer(d, None, in, 0, 0, 0, 0, x, y);
    XSync(d, False);
    pause();
  };
  auto button = [&](unsigned b, bool down) {
    XTestFakeButtonEvent(d, b, down ? True : False, CurrentTime);
    XSync(d, False);
    pause();
  };
  // Drags and clicks over the grey filler of the user track, where no
  // button does anything.
  auto drag = [&](unsigned b, Window away) {
    to(w, 200, 300);
    button(b, true);
    to(w, 260, 340);
    to(away, away == w ? 300 : 5, away == w ? 380 : 5);
    to(w, 220, 320);
    button(b, false);
  };
  auto alive = [&](const std::string& when) {
    int status = 0;
    bool running = waitpid(app, &status, WNOHANG) == 0;
    EXPECT_TRUE(running) << "ended " << when << ": " << TestSupport::ReadFile(tmp + "/app.log");
    return running;
  };
  // The window made small under a drag: the program tracks the pointer and
  // goes on drawing its picture while the window is smaller than the
  // changes.
  to(w, 200, 300);
  button(1, true);
  resize(10, 10);
  for (int i = 0; i < 10; ++i) to(w, 200 + 10 * i, 300 + 5 * i);
  button(1, false);
  resize(1024, 768);
  if (!alive("after a drag in a small window")) return;
  const Window root = DefaultRootWindow(d);
  const KeyCode key = XKeysymToKeycode(d, XK_a);
  for (int round = 0; round < 20; ++round) {
    resize(10, 10);
    drag(2, w);
    drag(3, w);
    resize(640, 480);
    drag(1, root);  // out of the window and back
    to(w, 240, 360);
    button(1, true);
    button(1, false);
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    XSync(d, False);
    pause();
    resize(1024, 768);
    if (!alive("in round " + std::to_string(round + 1))) return;
  }
  // The whole picture shows again: the filler at the left, the log's menu
  // bar at the top right, away from the pointer.
  to(w, 20, 20);
  unsigned long corner = 0, filler = 0;
  for (const auto until = Deadline(); (corner != menuGrey || filler != 0x555555u) && Before(until);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    corner = WindowPixel(d, w, 1000, 3);
    filler = WindowPixel(d, w, 300, 700);
  }
  EXPECT_EQ(corner, menuGrey);
  EXPECT_EQ(filler, 0x555555u);
  CloseProgram();
}

}  // namespace

// A text document in the program's window, typed into with the real
// keyboard: the left button sets the caret at the end of the first line,
// three keys are typed, the middle button on Store writes the file.
TEST_F(ProgramTest, TypingIntoATextDocumentAndStoringIt) {
  ASSERT_EQ(chdir(tmp.c_str()), 0);
  TestSupport::WriteFile("Note.Text", "abc\r");
  TestSupport::WriteFile("Tavlin.Text",
                         "System = { InitCommands = { { Desktops.OpenDoc Note.Text } } }\n"
                         "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } FixedDocs = No }\n");
  StartProgram();
  if (HasFatalFailure()) return;
  // The note fills the user track: its menu bar is rows 0 to 19 (Store at
  // x 402), its first line is row 33.
  const unsigned long menuGrey = 0xC0C0C0;
  unsigned long bar = 0;
  for (const auto until = Deadline(); bar != menuGrey && Before(until);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bar = WindowPixel(d, w, 600, 10);
  }
  ASSERT_EQ(bar, menuGrey) << TestSupport::ReadFile(tmp + "/app.log");
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  auto click = [&](int x, int row, unsigned button) {
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, row);
    XSync(d, False);
    pause();
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XSync(d, False);
    pause();
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
    pause();
  };
  click(200, 33, 1);
  for (KeySym k : {XK_x, XK_y, XK_z}) {
    KeyCode code = XKeysymToKeycode(d, k);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    pause();
  }
  click(402, 9, 2);
  std::string stored;
  for (const auto until = Deadline(); stored.find("abcxyz") == std::string::npos && Before(until);) {
    pause();
    stored = TestSupport::ReadFile(tmp + "/Note.Text");
  }
  EXPECT_EQ(stored.substr(0, 2), "\xF7\x07");
  EXPECT_NE(stored.find("abcxyz\r"), std::string::npos);
  EXPECT_EQ(TestSupport::ReadFile(tmp + "/Note.Text.Bak"), "abc\r");
  CloseProgram();
}

namespace {

// The window program with the test probe beside it, in an application
// directory of its own.
std::string AppWithProbe() {
  std::string dir = TestSupport::MakeTempDir();
  if (DIR* d = opendir(TAVLIN_APP_DIR)) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      EXPECT_EQ(symlink((TAVLIN_APP_DIR "/" + name).c_str(), (dir + "/" + name).c_str()), 0) << name;
    }
    closedir(d);
  }
  EXPECT_EQ(symlink(TAVLIN_TEST_LIBS "/modules/Probe.so", (dir + "/Probe.so").c_str()), 0);
  return dir;
}

off_t FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

// The host's Escape key, pressed while a command of the start-up waits for a
// server on 127.0.0.1, ends the wait at once: a text answer and a download
// that keep coming, a fetch, and a server that never answers. The next
// command writes the log, and the window answers again.
TEST_F(ProgramTest, EscapeEndsEveryWaitForTheNetwork) {
  constexpr long long kTotal = 256 << 20;  // some 20 s at the server's pace
  HttpServers::ScriptServer server(HttpServers::WaitingAnswers(kTotal, 5));
  ASSERT_GT(server.port, 0);
  const std::string app = AppWithProbe();
  const struct {
    const char* name;
    const char* command;  // after the server's address
    const char* logged;   // after "interrupted"
    const char* head;     // the server's mark of the answer's header, if it has one
  } cases[] = {
      {"text", "Desktops.OpenDoc URL/text", "\n", "text.head"},
      {"download", "Desktops.OpenDoc URL/pic.gif", "\n incomplete\n", "pic.gif.head"},
      {"fetch", "HyperDocTools.Fetch \"URL/pic.gif\" => Got.GIF", "\n incomplete\n", "pic.gif.head"},
      {"silent server", "Desktops.OpenDoc URL/silent", "\n no response\n", nullptr},
  };
  // A connection held over the runs keeps the server from resetting when
  // the last client of a run goes.
  ::Display* held = XOpenDisplay(display.c_str());
  ASSERT_NE(held, nullptr);
  for (const auto& c : cases) {
    const std::string dir = tmp + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string command = c.command;
    command.replace(command.find("URL"), 3, server.Url(""));
    TestSupport::WriteFile(
        "Tavlin.Text",
        TestSupport::InitCommands("System.OpenLog\n" + command + "\nProbe.DumpLog log.txt\n") +
            "LinkSchemes = { file = HyperDocs.NewLinkScheme http = HTTPDocs.NewLinkScheme }\n"
            "NetSystem = { KeepURLs = No HTTPProxy = \"<none>\" ProxyDomain = \"\" }\n"
            "Gadgets = { Aliases = { } Documents = { } DocumentServices = { file = HyperDocs.NewDoc "
            "http = HTTPDocs.NewDoc } }\n"
            "MIME = { text/plain = Text image/gif = GIF }\n");
    const int before = server.Requests();
    const char* head = c.head;
    if (head != nullptr) std::remove(server.Mark(head).c_str());
    w = 0;
    StartProgram(app);
    if (HasFatalFailure()) return;
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    XWarpPointer(d, None, w, 0, 0, 0, 0, 500, 400);
    XSync(d, False);
    // Escape once the request came and the answer (if any) is under way: its
    // header was sent a while ago.
    for (const auto until = Deadline(); server.Requests() == before && Before(until);)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(server.Requests(), before) << c.name;
    if (head != nullptr) {
      EXPECT_TRUE(server.AwaitMark(head)) << c.name;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XTestFakeKeyEvent(d, escape, True, CurrentTime);
    XTestFakeKeyEvent(d, escape, False, CurrentTime);
    XSync(d, False);
    std::string log;
    for (const auto until = Deadline(); log.empty() && Before(until);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      log = TestSupport::ReadFile(dir + "/log.txt");
    }
    const size_t at = log.find("interrupted" + std::string(c.logged));
    EXPECT_NE(at, std::string::npos) << c.name << ": " << log;
    EXPECT_TRUE(at != std::string::npos && at > 0 && (log[at - 1] == ' ' || log[at - 1] == '\n'))
        << c.name << ": " << log;
    if (std::string(c.name) == "download") {
      off_t kept = FileSize(dir + "/Temp.GIF");
      EXPECT_GT(kept, 0) << "what came stays";
      EXPECT_LT(kept, kTotal / 4);
    }
    CloseProgram();
  }
  XCloseDisplay(held);
}
