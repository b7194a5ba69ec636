// The window platform layer: the system's frame buffer shown in an SDL window
// through the window's own surface. The rectangles changed since the last
// showing are copied to the surface and put on the screen, and nothing else:
// with nothing changed nothing is shown. Host keys are mapped to the system's
// character set and control codes; the mouse is reported with the origin at
// the bottom left, clamped to the screen, and kept current (with keys queued)
// while a handler polls it without processing events. Ctrl with the left
// button stands for the middle button.
//
// The picture is drawn at its size in the window's top left corner, and the
// window is kept at that size, so a pointer position in the window is the
// same position in the frame buffer however the window manager treats it.
// Mouse buttons are reported from their events: a press and release that fall
// between two polls show as the press at one poll and the release at the next.

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "pal/common/CharSet.hpp"
#include "pal/common/PalExports.hpp"
#include "texts/TavlinKeys.hpp"

namespace {

constexpr int kBytesPerPixel = 4;
constexpr uint32_t kPresentEvery = 10;  // ms between two showings of changes
constexpr int kIdleWait = 10;           // ms to wait for an event when idle
constexpr int kMaxSizeRestores = 3;  // times in a row the window is made its size again
// The frame buffer's pixels: bytes blue, green, red, unused.
constexpr uint32_t kPixelFormat = SDL_PIXELFORMAT_RGB888;

SDL_Window* window = nullptr;
::Display* xDisplay = nullptr;  // the X connection under SDL's window, if any
SDL_Surface* shown = nullptr;   // the window's surface as last drawn into
int shownW = 0, shownH = 0;     // and its size
unsigned char* frameBuffer = nullptr;
int screenW = 0, screenH = 0;
bool closed = false;
int sizeRestores = 0;
std::deque<int> keys;

// Button events not yet reported, and the buttons as last reported (SDL
// button masks).
std::deque<SDL_MouseButtonEvent> buttonEvents;
uint32_t heldButtons = 0;

// Buttons SDL holds that the X server has released. SDL can miss the
// release of a button while the window is resized under drags, and then
// holds the button for ever: the system would track a drag that never ends
// and never see the window closed. While SDL holds a button the server is
// asked now and then which are down.
constexpr uint32_t kButtonCheckEvery = 50;  // ms
uint32_t lostReleases = 0;
uint32_t lastButtonCheck = 0;

uint32_t lastPresent = 0;
uint32_t lastPump = 0;  // when the host's events were last read
bool quiet = false;     // the last reading of the events found none
bool waited = false;    // the main loop waited on the host since the last reading
bool woken = false;     // and something came

// The rectangles of the frame buffer changed since the last showing, few
// and possibly overlapping: a change close to one of them joins it.
constexpr int kMaxDirty = 16;
constexpr int64_t kJoinSlack = 32 * 32;  // pixels a join may add that did not change
SDL_Rect dirty[kMaxDirty];
int nDirty = 0;

int64_t Area(const SDL_Rect& r) { return int64_t(r.w) * r.h; }

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

bool Inside(const SDL_Rect& r, const SDL_Rect& in) {
  return r.x >= in.x && r.y >= in.y && r.x + r.w <= in.x + in.w && r.y + r.h <= in.y + in.h;
}

// Adds r to the changed rectangles: into one that holds it already, joined
// to the one it adds least to when that is little or no room is left, or
// as a rectangle of its own.
void AddDirty(const SDL_Rect& r) {
  int best = -1;
  int64_t bestWaste = 0;
  for (int i = nDirty - 1; i >= 0; --i) {
    if (Inside(r, dirty[i])) return;
    int64_t waste = Area(Union(dirty[i], r)) - Area(dirty[i]) - Area(r);
    if (best < 0 || waste < bestWaste) {
      best = i;
      bestWaste = waste;
    }
  }
  if (best >= 0 && (bestWaste <= kJoinSlack || nDirty == kMaxDirty)) {
    dirty[best] = Union(dirty[best], r);
  } else {
    dirty[nDirty++] = r;
  }
}

void MarkAllDirty() {
  dirty[0] = SDL_Rect{0, 0, screenW, screenH};
  nDirty = 1;
}

// Reads the host's events into SDL's queue, at most once a millisecond: a
// handler that polls the mouse in a loop of its own sees it current, and an
// idle pass of the main loop, which polls several times, asks the X server
// once. Whether it read them.
bool Pump() {
  uint32_t now = SDL_GetTicks();
  if (now == lastPump) return false;
  SDL_PumpEvents();
  lastPump = now;
  return true;
}

// Copies the rectangle r of the frame buffer, which lies within the surface,
// to the surface.
void CopyToSurface(SDL_Surface* s, const SDL_Rect& r) {
  const unsigned char* from = frameBuffer + (size_t(r.y) * screenW + r.x) * kBytesPerPixel;
  auto* to = static_cast<unsigned char*>(s->pixels) + size_t(r.y) * s->pitch +
             size_t(r.x) * s->format->BytesPerPixel;
  SDL_ConvertPixels(r.w, r.h, kPixelFormat, from, screenW * kBytesPerPixel, s->format->format, to,
                    s->pitch);
}

// Shows the changed rectangles, at most every kPresentEvery ms, or at once
// and the whole window with force (after it was exposed or resized). A new
// surface (the window was resized) is drawn anew: the picture in its top
// left corner, black around it. SDL may make the new surface at the old
// one's address, so it is also known by its size.
//
// Only what lies within the surface and the window is put on the screen:
// SDL cuts a rectangle at the window's far edges only, and the X server ends
// the connection for one that reaches past the surface's image, as every
// change beyond a window made smaller than the picture does.
void Present(bool force) {
  if (window == nullptr) return;
  uint32_t now = SDL_GetTicks();
  if (!force && (nDirty == 0 || now - lastPresent < kPresentEvery)) return;
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (s == nullptr) return;
  if (s != shown || s->w != shownW || s->h != shownH) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    MarkAllDirty();
    shown = s;
    shownW = s->w;
    shownH = s->h;
    force = true;
  }
  int windowW = 0, windowH = 0;
  SDL_GetWindowSize(window, &windowW, &windowH);
  const SDL_Rect within{0, 0, std::min({screenW, s->w, windowW}), std::min({screenH, s->h, windowH})};
  SDL_Rect put[kMaxDirty];
  int n = 0;
  for (int i = 0; i < nDirty; ++i) {
    if (SDL_IntersectRect(&dirty[i], &within, &put[n]) == SDL_TRUE) ++n;
  }
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int i = 0; i < n; ++i) CopyToSurface(s, put[i]);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (force) {
    // The whole window as far as the surface reaches, black around the
    // picture included.
    put[0] = SDL_Rect{0, 0, std::min(s->w, windowW), std::min(s->h, windowH)};
    n = put[0].w > 0 && put[0].h > 0 ? 1 : 0;
  }
  if (n > 0) SDL_UpdateWindowSurfaceRects(window, put, n);
  nDirty = 0;
  lastPresent = now;
}

// ms, or less so that a change waiting to be shown is shown in time.
int ShowWait(int ms) {
  if (nDirty == 0) return ms;
  uint32_t since = SDL_GetTicks() - lastPresent;
  return since >= kPresentEvery ? 0 : std::min(ms, int(kPresentEvery - since));
}

// Stores the title as a plain STRING too, beside the UTF-8 name SDL sets, so
// that every X client reads it (the system's titles are Latin-1).
void StoreTitle(const char* title) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  xDisplay = info.info.x11.display;
  XStoreName(xDisplay, info.info.x11.window, title);
  XFlush(xDisplay);
}

// Waits up to ms for the host's next event; true when one may have come. On
// X the connection itself is watched: nothing is asked of the server while
// nothing arrives on it, and SDL reads the events only when something did.
bool WaitForEvent(int ms) {
  if (xDisplay == nullptr) return SDL_WaitEventTimeout(nullptr, ms) != 0;
  if (XEventsQueued(xDisplay, QueuedAlready) > 0) return true;
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
  pollfd p{ConnectionNumber(xDisplay), POLLIN, 0};
  return poll(&p, 1, ms) != 0;
}

void QueueText(const char* utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    uint32_t cp;
    if (*p < 0x80) {
      cp = *p++;
    } else if ((*p & 0xE0) == 0xC0 && p[1] != 0) {
      cp = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
      p += 2;
    } else {
      // Characters outside Latin-1 have no code in the system's set.
      ++p;
      while ((*p & 0xC0) == 0x80) ++p;
      continue;
    }
    if (cp < 0x80) {
      keys.push_back(static_cast<int>(cp));
      continue;
    }
    int code = CharSet::FromLatin1(cp);
    if (code >= 0) keys.push_back(code);
  }
}

// The host keys that are no characters, and the system's codes for them.
struct HostKey {
  SDL_Keycode sym;
  int code;
};
constexpr HostKey kHostKeys[] = {
    {SDLK_RETURN, '\r'},
    {SDLK_KP_ENTER, '\r'},
    {SDLK_TAB, '\t'},
    {SDLK_BACKSPACE, Tavlin::keyBackspace},
    {SDLK_DELETE, Tavlin::keyDelete},
    {SDLK_HOME, Tavlin::keyHome},
    {SDLK_END, Tavlin::keyEnd},
    {SDLK_PAGEUP, Tavlin::keyPageUp},
    {SDLK_PAGEDOWN, Tavlin::keyPageDown},
    {SDLK_ESCAPE, Tavlin::keyNeutralise},
    {SDLK_F1, Tavlin::keySetup},
    {SDLK_INSERT, Tavlin::keySetup},
    {SDLK_F5, Tavlin::keyScreen},
    {SDLK_F7, Tavlin::keyPalette},
    {SDLK_F9, Tavlin::keyRedraw},
    {SDLK_F12, Tavlin::keyShutdown},
    {SDLK_UP, Tavlin::keyUp},
    {SDLK_DOWN, Tavlin::keyDown},
    {SDLK_RIGHT, Tavlin::keyRight},
    {SDLK_LEFT, Tavlin::keyLeft},
};

void QueueKeyDown(const SDL_KeyboardEvent& k) {
  for (const HostKey& h : kHostKeys) {
    if (h.sym == k.keysym.sym) {
      keys.push_back(h.code);
      return;
    }
  }
}

void HandleWindowEvent(const SDL_WindowEvent& w) {
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: closed = true; break;
    case SDL_WINDOWEVENT_EXPOSED: Present(true); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Back to the size of the picture, unless the window manager insists
      // (a tiling one): the picture is drawn at its size in any case.
      if (w.data1 == screenW && w.data2 == screenH) {
        sizeRestores = 0;
      } else if (sizeRestores < kMaxSizeRestores) {
        ++sizeRestores;
        SDL_SetWindowSize(window, screenW, screenH);
      }
      // SDL makes the surface anew, possibly at the old one's address: it
      // is drawn whole.
      shown = nullptr;
      Present(true);
      break;
    default: break;
  }
}

void Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: closed = true; break;
    case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
    case SDL_KEYDOWN: QueueKeyDown(e.key); break;
    case SDL_TEXTINPUT: QueueText(e.text.text); break;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: buttonEvents.push_back(e.button); break;
    default: break;
  }
}

// Reads and handles the host's events; true when there were any.
bool HandleEvents() {
  SDL_Event e;
  bool any = false;
  while (SDL_PollEvent(&e) != 0) {
    Handle(e);
    any = true;
  }
  return any;
}

// Moves the key and mouse button events that SDL holds into their queues
// without handling anything else.
void TakeInput() {
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) > 0) Handle(e);
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) > 0) Handle(e);
}

// The same after reading the host's waiting events.
void HarvestInput() {
  Pump();
  TakeInput();
}

// The buttons to report now: the button events since the last poll, in
// order, up to the release of a button pressed among them, which waits for
// the next poll. x and y become the place of the last event taken.
uint32_t TakeButtons(int& x, int& y) {
  uint32_t pressed = 0;
  while (!buttonEvents.empty()) {
    const SDL_MouseButtonEvent& b = buttonEvents.front();
    uint32_t mask = SDL_BUTTON(b.button);
    if (b.state == SDL_RELEASED) {
      if ((pressed & mask) != 0) break;
      heldButtons &= ~mask;
    } else {
      heldButtons |= mask;
      pressed |= mask;
    }
    x = b.x;
    y = b.y;
    buttonEvents.pop_front();
  }
  return heldButtons;
}

// The buttons of sdlButtons (SDL's state, with every button event taken)
// that are up on the host.
uint32_t HostReleased(uint32_t sdlButtons) {
  lostReleases &= sdlButtons;
  if (xDisplay == nullptr || sdlButtons == 0) return lostReleases;
  uint32_t now = SDL_GetTicks();
  if (now - lastButtonCheck < kButtonCheckEvery) return lostReleases;
  lastButtonCheck = now;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (XQueryPointer(xDisplay, DefaultRootWindow(xDisplay), &root, &child, &rootX, &rootY, &x, &y, &mask) == 0)
    return lostReleases;
  uint32_t down = ((mask & Button1Mask) != 0 ? SDL_BUTTON_LMASK : 0) |
                  ((mask & Button2Mask) != 0 ? SDL_BUTTON_MMASK : 0) |
                  ((mask & Button3Mask) != 0 ? SDL_BUTTON_RMASK : 0);
  lostReleases = sdlButtons & ~down;
  return lostReleases;
}

// Without a window there is nothing to show the system in and nothing to
// type or point with: the program says so in one line and ends. what says
// what failed; why is SDL's reason, if it has one.
[[noreturn]] void NoWindow(const char* what, const char* why) {
  std::fprintf(stderr, "tavlin: %s%s%s%s; build/headless/tavlin runs without one\n", what,
               why[0] != 0 ? " (" : "", why, why[0] != 0 ? ")" : "");
  SDL_Quit();
  std::exit(1);
}

// Without a display SDL would fall back to a window in memory and the
// program would run unseen.
[[noreturn]] void NoDisplay(const char* why) { NoWindow("found no display to open the window on", why); }

bool IsSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != 0;
}

}  // namespace

extern "C" {

void PAL_dispose() {
  if (window != nullptr) SDL_DestroyWindow(window);
  window = nullptr;
  shown = nullptr;
  xDisplay = nullptr;
  SDL_Quit();
}

int PAL_open_screen(int width, int height, int bytesPerPixel, const char* title, void* fb) {
  if (bytesPerPixel != kBytesPerPixel || width <= 0 || height <= 0) return 0;
  // Text input from the host's keyboard comes in UTF-8, which the X input
  // method gives only in a UTF-8 character set. Only the character set
  // differs between the C locale and C.UTF-8; the rest of the system reads
  // bytes and does not depend on it.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The window's surface is the host's own image of the window (shared
  // memory on X), not a texture of a renderer that draws it whole.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A display is named by DISPLAY (X) or WAYLAND_DISPLAY; SDL_VIDEODRIVER
  // chooses one of SDL's other ways to a screen.
  if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("SDL_VIDEODRIVER")) NoDisplay("");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) NoDisplay(SDL_GetError());
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)
    NoDisplay("");
  SDL_ClearError();  // what SDL says next is why the window failed, if it does
  window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                            SDL_WINDOW_SHOWN);
  if (window == nullptr) NoWindow("could not open the window on the display", SDL_GetError());
  StoreTitle(title);
  SDL_SetWindowMinimumSize(window, width, height);
  SDL_SetWindowMaximumSize(window, width, height);
  screenW = width;
  screenH = height;
  frameBuffer = static_cast<unsigned char*>(fb);
  SDL_ShowCursor(SDL_DISABLE);  // the system draws its own cursors
  SDL_StartTextInput();
  shown = nullptr;
  MarkAllDirty();
  Present(true);
  return 1;
}

void PAL_update(int x, int y, int w, int h) {
  if (frameBuffer == nullptr) return;
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, screenW), y1 = std::min(y + h, screenH);
  if (x0 >= x1 || y0 >= y1) return;
  AddDirty(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
}

int PAL_process_events(int flags) {
  (void)flags;
  // Without a window there is nothing to work in: report it closed.
  if (window == nullptr) return 1;
  // After the main loop's wait the events are read only when something
  // came. Otherwise, with nothing to do, a pass waits briefly for the host's
  // next event instead of spinning (a handler that waits for a key in a loop
  // of its own); the first event ends the wait. While none comes, the passes
  // go on waiting without reading.
  const bool idle = keys.empty() && buttonEvents.empty() && !closed;
  if (waited) {
    waited = false;
    if (woken) quiet = !HandleEvents();
  } else if (!idle || !quiet) {
    quiet = !HandleEvents();
  } else if (WaitForEvent(ShowWait(kIdleWait))) {
    quiet = !HandleEvents();
  }
  lastPump = SDL_GetTicks();  // the events were just read
  Present(false);  // only what changed, at most every kPresentEvery ms
  return closed ? 1 : 0;
}

void PAL_wait_events(int ms) {
  if (window == nullptr || closed || !keys.empty() || !buttonEvents.empty()) return;
  Present(false);
  woken = WaitForEvent(ShowWait(std::max(ms, 0)));
  waited = true;
  Present(false);
}

int PAL_next_key() {
  if (keys.empty()) HarvestInput();
  if (keys.empty()) return 0;
  int k = keys.front();
  keys.pop_front();
  return k;
}

// A command that waits (for a transfer, say) asks here without passes of the
// main loop: the host's keys are taken in here too, at most once a
// millisecond, so that the wait sees a key the moment it is typed.
int PAL_pending_keys() {
  if (keys.empty() && Pump()) TakeInput();
  return static_cast<int>(keys.size());
}

void PAL_mouse_state(int32_t* x, int32_t* y, int32_t* k) {
  HarvestInput();
  Present(false);
  int mx = 0, my = 0;
  uint32_t sdlButtons = SDL_GetMouseState(&mx, &my);
  uint32_t b = TakeButtons(mx, my);
  // With every event taken, SDL's own state is the same unless an event was
  // lost (a release while the window had no focus): then it holds, but for
  // the buttons the host has released.
  if (buttonEvents.empty()) heldButtons = b = sdlButtons & ~HostReleased(sdlButtons);
  bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
  int set = 0;
  if (b & SDL_BUTTON(SDL_BUTTON_LEFT)) set |= ctrl ? PAL_mouse_middle : PAL_mouse_left;
  if (b & SDL_BUTTON(SDL_BUTTON_MIDDLE)) set |= PAL_mouse_middle;
  if (b & SDL_BUTTON(SDL_BUTTON_RIGHT)) set |= PAL_mouse_right;
  mx = std::clamp(mx, 0, std::max(screenW - 1, 0));
  my = std::clamp(my, 0, std::max(screenH - 1, 0));
  *x = mx;
  *y = screenH > 0 ? screenH - 1 - my : 0;
  *k = set;
}

void PAL_modifier_state(int32_t* k) {
  Pump();
  SDL_Keymod m = SDL_GetModState();
  int set = 0;
  if (m & KMOD_SHIFT) set |= PAL_modifier_shift;
  if (m & KMOD_CTRL) set |= PAL_modifier_ctrl;
  if (m & KMOD_ALT) set |= PAL_modifier_alt;
  *k = set;
}

}  // extern "C"
