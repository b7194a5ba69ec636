// The window platform layer: the system's frame buffer shown in an SDL window
// through a streaming texture. Only changed rectangles are uploaded. Host keys
// are mapped to the system's character set and control codes; the mouse is
// reported with the origin at the bottom left, clamped to the screen, and kept
// current (with keys queued) while a handler polls it without processing
// events. Ctrl with the left button stands for the middle button.

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <deque>

#include "pal/common/CharSet.hpp"
#include "pal/common/PalExports.hpp"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
unsigned char* frameBuffer = nullptr;
int screenW = 0, screenH = 0;
bool closed = false;
std::deque<int> keys;

// Bounding box of the rectangles changed since the last upload.
int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
bool dirty = false;
uint32_t lastPresent = 0;

void Present(bool force) {
  if (renderer == nullptr) return;
  uint32_t now = SDL_GetTicks();
  if (!force && (!dirty || now - lastPresent < 10)) return;
  if (dirty) {
    SDL_Rect r{dirtyX0, dirtyY0, dirtyX1 - dirtyX0, dirtyY1 - dirtyY0};
    SDL_UpdateTexture(texture, &r, frameBuffer + (static_cast<size_t>(r.y) * screenW + r.x) * 4,
                      screenW * 4);
    dirty = false;
  }
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  lastPresent = now;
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

void QueueKeyDown(const SDL_KeyboardEvent& k) {
  switch (k.keysym.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: keys.push_back(0x0D); break;
    case SDLK_TAB: keys.push_back(0x09); break;
    case SDLK_BACKSPACE: keys.push_back(0x08); break;
    case SDLK_DELETE: keys.push_back(0x7F); break;
    case SDLK_ESCAPE: keys.push_back(0xA5); break;   // neutralise
    case SDLK_F1: case SDLK_INSERT: keys.push_back(0xA4); break;  // mark
    case SDLK_F5: keys.push_back(0xF5); break;       // blank or restore the screen
    case SDLK_F7: keys.push_back(0xF7); break;       // reload the palette
    case SDLK_F9: keys.push_back(0xF9); break;       // redraw
    case SDLK_F12: keys.push_back(0xFF); break;      // shutdown request
    case SDLK_UP: keys.push_back(0xC1); break;
    case SDLK_DOWN: keys.push_back(0xC2); break;
    case SDLK_RIGHT: keys.push_back(0xC3); break;
    case SDLK_LEFT: keys.push_back(0xC4); break;
    default: break;
  }
}

void Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: closed = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) Present(true);
      break;
    case SDL_KEYDOWN: QueueKeyDown(e.key); break;
    case SDL_TEXTINPUT: QueueText(e.text.text); break;
    default: break;
  }
}

// Moves waiting key events into the key queue without handling anything else.
void HarvestKeys() {
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) > 0) Handle(e);
}

}  // namespace

extern "C" {

void PAL_dispose() {
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  SDL_Quit();
}

int PAL_open_screen(int width, int height, int bytesPerPixel, const char* title, void* fb) {
  if (bytesPerPixel != 4 || width <= 0 || height <= 0) return 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "cannot open the screen: %s\n", SDL_GetError());
    return 0;
  }
  window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                            SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    std::fprintf(stderr, "cannot open the screen: %s\n", SDL_GetError());
    return 0;
  }
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return 0;
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              width, height);
  if (texture == nullptr) return 0;
  screenW = width;
  screenH = height;
  frameBuffer = static_cast<unsigned char*>(fb);
  SDL_ShowCursor(SDL_DISABLE);  // the system draws its own cursors
  SDL_StartTextInput();
  dirtyX0 = 0;
  dirtyY0 = 0;
  dirtyX1 = width;
  dirtyY1 = height;
  dirty = true;
  Present(true);
  return 1;
}

void PAL_update(int x, int y, int w, int h) {
  if (frameBuffer == nullptr) return;
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, screenW), y1 = std::min(y + h, screenH);
  if (x0 >= x1 || y0 >= y1) return;
  if (!dirty) {
    dirtyX0 = x0; dirtyY0 = y0; dirtyX1 = x1; dirtyY1 = y1;
    dirty = true;
  } else {
    dirtyX0 = std::min(dirtyX0, x0); dirtyY0 = std::min(dirtyY0, y0);
    dirtyX1 = std::max(dirtyX1, x1); dirtyY1 = std::max(dirtyY1, y1);
  }
}

int PAL_process_events(int flags) {
  (void)flags;
  // Without a window there is nothing to work in: report it closed.
  if (window == nullptr) return 1;
  SDL_Event e;
  bool any = false;
  while (SDL_PollEvent(&e) != 0) {
    Handle(e);
    any = true;
  }
  if (!any && keys.empty() && !dirty && !closed) {
    // Idle: wait briefly for the next event instead of spinning.
    if (SDL_WaitEventTimeout(&e, 2) != 0) Handle(e);
  }
  Present(false);  // only what changed, at most every 10 ms
  return closed ? 1 : 0;
}

int PAL_next_key() {
  if (keys.empty()) HarvestKeys();
  if (keys.empty()) return 0;
  int k = keys.front();
  keys.pop_front();
  return k;
}

int PAL_pending_keys() { return static_cast<int>(keys.size()); }

void PAL_mouse_state(int32_t* x, int32_t* y, int32_t* k) {
  HarvestKeys();
  Present(false);
  int mx = 0, my = 0;
  uint32_t b = SDL_GetMouseState(&mx, &my);
  bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
  int set = 0;
  if (b & SDL_BUTTON(SDL_BUTTON_LEFT)) set |= ctrl ? 2 : 4;
  if (b & SDL_BUTTON(SDL_BUTTON_MIDDLE)) set |= 2;
  if (b & SDL_BUTTON(SDL_BUTTON_RIGHT)) set |= 1;
  mx = std::clamp(mx, 0, std::max(screenW - 1, 0));
  my = std::clamp(my, 0, std::max(screenH - 1, 0));
  *x = mx;
  *y = screenH > 0 ? screenH - 1 - my : 0;
  *k = set;
}

void PAL_modifier_state(int32_t* k) {
  SDL_PumpEvents();
  SDL_Keymod m = SDL_GetModState();
  int set = 0;
  if (m & KMOD_SHIFT) set |= 1;
  if (m & KMOD_CTRL) set |= 2;
  if (m & KMOD_ALT) set |= 4;
  *k = set;
}

}  // extern "C"
