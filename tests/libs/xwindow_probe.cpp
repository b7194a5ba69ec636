// Usage: xwindow_probe TITLE [OUT.ppm]
// Waits up to a minute for a top-level window named TITLE, prints
// "WIDTHxHEIGHT", writes what the window shows once it is drawn to OUT.ppm
// when given, and sends it WM_DELETE_WINDOW. Exit status 0 when found.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "XClose.hpp"

namespace {

Window Find(Display* d, Window w, const char* title) {
  // The name may be stored as STRING or UTF8_STRING: compare its bytes.
  XTextProperty prop{};
  if (XGetWMName(d, w, &prop) != 0 && prop.value != nullptr) {
    bool match = prop.nitems == std::strlen(title) &&
                 std::memcmp(prop.value, title, prop.nitems) == 0;
    XFree(prop.value);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && found == 0; ++i) found = Find(d, kids[i], title);
  if (kids != nullptr) XFree(kids);
  return found;
}

// Errors about windows that went away meanwhile are not fatal here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

Window WaitFor(Display* d, const char* title, int tries) {
  Window w = 0;
  for (int i = 0; i < tries && w == 0; ++i) {
    w = Find(d, DefaultRootWindow(d), title);
    if (w == 0) usleep(50000);
  }
  return w;
}

// What the window shows, as RGB bytes row by row; empty when it cannot be
// read.
std::vector<unsigned char> Picture(Display* d, Window w, int width, int height) {
  std::vector<unsigned char> rgb;
  XImage* img = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
  if (img == nullptr) return rgb;
  rgb.reserve(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      rgb.push_back(static_cast<unsigned char>((p >> 16) & 0xFF));
      rgb.push_back(static_cast<unsigned char>((p >> 8) & 0xFF));
      rgb.push_back(static_cast<unsigned char>(p & 0xFF));
    }
  XDestroyImage(img);
  return rgb;
}

bool OneColour(const std::vector<unsigned char>& rgb) {
  for (size_t i = 3; i < rgb.size(); ++i)
    if (rgb[i] != rgb[i % 3]) return false;
  return true;
}

// The picture once the program has drawn it: a program on a busy machine
// may take seconds for its first picture, so the window is read until it
// shows more than one colour and the same twice in a row, for half a minute
// at most (then the last one read).
std::vector<unsigned char> Drawn(Display* d, Window w, int width, int height) {
  std::vector<unsigned char> last = Picture(d, w, width, height);
  for (int i = 0; i < 150; ++i) {
    usleep(200000);
    std::vector<unsigned char> now = Picture(d, w, width, height);
    if (now == last && !OneColour(now)) break;
    last = now;
  }
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 3;
  XSetErrorHandler(&IgnoreErrors);
  if (WaitFor(d, argv[1], 1200) == 0) return 1;
  // The window layer may replace its first window while it sets up its
  // renderer: let it settle and take the window that has the title then.
  usleep(argc == 3 ? 1500000 : 500000);
  Window w = WaitFor(d, argv[1], 100);
  if (w == 0) return 1;
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  std::printf("%dx%d\n", a.width, a.height);
  std::fflush(stdout);
  if (argc == 3) {
    std::vector<unsigned char> shown = Drawn(d, w, a.width, a.height);
    FILE* out = !shown.empty() ? std::fopen(argv[2], "wb") : nullptr;
    if (out != nullptr) {
      std::fprintf(out, "P6\n%d %d\n255\n", a.width, a.height);
      std::fwrite(shown.data(), 1, shown.size(), out);
      std::fclose(out);
    }
  }
  // Ask the window to close, as a window manager's close button does; ask
  // again while a window of that title is still there.
  for (int i = 0; i < 10 && w != 0; ++i) {
    AskToClose(d, w);
    usleep(1000000);
    w = Find(d, DefaultRootWindow(d), argv[1]);
  }
  XCloseDisplay(d);
  return 0;
}
