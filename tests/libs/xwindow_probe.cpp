// Usage: xwindow_probe TITLE [OUT.ppm]
// Waits up to ten seconds for a top-level window named TITLE, prints
// "WIDTHxHEIGHT", writes what the window shows to OUT.ppm when given, and
// sends it WM_DELETE_WINDOW. Exit status 0 when found.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 3;
  Window w = 0;
  for (int i = 0; i < 200 && w == 0; ++i) {
    w = Find(d, DefaultRootWindow(d), argv[1]);
    if (w == 0) usleep(50000);
  }
  if (w == 0) return 1;
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  std::printf("%dx%d\n", a.width, a.height);
  std::fflush(stdout);
  usleep(argc == 3 ? 1500000 : 300000);  // let the program draw for a moment
  if (argc == 3) {
    XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    FILE* out = img != nullptr ? std::fopen(argv[2], "wb") : nullptr;
    if (out != nullptr) {
      std::fprintf(out, "P6\n%d %d\n255\n", a.width, a.height);
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          unsigned long p = XGetPixel(img, x, y);
          unsigned char rgb[3] = {static_cast<unsigned char>((p >> 16) & 0xFF),
                                  static_cast<unsigned char>((p >> 8) & 0xFF),
                                  static_cast<unsigned char>(p & 0xFF)};
          std::fwrite(rgb, 1, 3, out);
        }
      std::fclose(out);
    }
    if (img != nullptr) XDestroyImage(img);
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return 0;
}
