// The headless platform layer: an in-memory frame buffer driven by a script on
// standard input, so that the whole system can be run and looked at without a
// display. The script's lines are those of Script.hpp; a malformed line is
// reported on standard error with its number and skipped.
//
// Mouse steps are handed out one at a time: the event pass applies at most one
// mouse line, and a poll of the mouse state takes the next mouse line once the
// current state has been seen, so a handler that tracks the mouse in a loop of
// its own sees a press, the moves and the release in order. A wait read by an
// event pass holds back every later line until its passes have gone by: a
// poll during it takes no mouse line.
//
// A command that runs for long without passes of the main loop takes the key
// lines that come next when it asks for keys.
//
// A close line and the end of the script close the window once the keys
// queued before them were read: the event passes go on until then, and no
// line after the close is read.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "pal/common/PalExports.hpp"
#include "pal/common/PalScreen.hpp"
#include "pal/headless/Script.hpp"

namespace {

namespace S = HeadlessScript;

constexpr int kBytesPerPixel = 4;

int screenW = 0, screenH = 0;
unsigned char* frameBuffer = nullptr;

std::deque<int> keys;
int mouseX = 0, mouseY = 0, mouseKeys = 0, modifiers = 0;
bool mouseSeen = true;  // the current mouse state was returned by a poll
int waitPasses = 0;
bool waiting = false;  // a wait holds back every later line, mouse lines too
int pollWait = 0;  // polls a wait still holds while keys are held
bool closing = false;  // a close line or the end of the script was reached

// The script, read lazily line by line.
S::Line pending;
bool havePending = false;
bool inputEnded = false;
int lineNo = 0;

// The next line of standard input without its line end; false at its end.
// (Read through the C library: the C++ streams would cost every start their
// set-up.)
bool ReadLine(std::string& line) {
  static char* buf = nullptr;
  static size_t cap = 0;
  ssize_t n = getline(&buf, &cap, stdin);
  if (n < 0) return false;
  if (n > 0 && buf[n - 1] == '\n') --n;
  line.assign(buf, size_t(n));
  return true;
}

// The next line that asks for something, without taking it; none after a
// close or at the end of the script.
const S::Line* Peek() {
  while (!havePending) {
    if (inputEnded || closing) return nullptr;
    std::string raw;
    if (!ReadLine(raw)) {
      inputEnded = true;
      return nullptr;
    }
    ++lineNo;
    pending = S::Parse(raw);
    havePending = pending.verb != S::Verb::nothing;
  }
  return &pending;
}

// Takes the next line.
S::Line Take() {
  havePending = false;
  return pending;
}

// The window closes once the keys queued before the close were read.
int Closed() { return keys.empty() ? 1 : 0; }

int Clamp(long long v, int size) {
  if (v < 0) return 0;
  if (size > 0 && v > size - 1) return size - 1;
  return static_cast<int>(v);
}

// Takes the next line if it is a mouse step.
bool TakeMouseLine() {
  const S::Line* L = Peek();
  if (L == nullptr || L->verb != S::Verb::mouse) return false;
  mouseX = Clamp(L->x, screenW);
  mouseY = Clamp(L->y, screenH);
  mouseKeys = L->mouseKeys;
  mouseSeen = false;
  Take();
  return true;
}

// Runs a line that is neither a mouse step nor a wait: keys, modifiers,
// snapshots, close, and malformed lines (reported and skipped).
void RunOther(const S::Line& L) {
  switch (L.verb) {
    case S::Verb::key: keys.insert(keys.end(), L.keys.begin(), L.keys.end()); break;
    case S::Verb::modifiers: modifiers = L.number; break;
    case S::Verb::snap:
      if (!PalWritePng(L.file.c_str(), frameBuffer, screenW, screenH))
        std::fprintf(stderr, "headless script line %d: cannot write %s\n", lineNo, L.file.c_str());
      break;
    case S::Verb::close: closing = true; break;
    case S::Verb::malformed:
      std::fprintf(stderr, "headless script line %d: %s: %s\n", lineNo, L.error, L.text.c_str());
      break;
    default: break;
  }
}

// While a handler tracks the mouse with keys held, the script goes on at each
// poll: other lines run, a wait counts polls instead of passes of the main
// loop, and a close or the end of the script lets the keys go so that the
// tracking ends.

void StepWhileHeld() {
  if (pollWait > 0) {
    --pollWait;
    return;
  }
  while (const S::Line* L = Peek()) {
    if (L->verb == S::Verb::mouse) {
      TakeMouseLine();
      return;
    }
    S::Line line = Take();
    if (line.verb == S::Verb::wait) {
      if (line.number == 0) continue;
      pollWait = line.number - 1;
      return;
    }
    RunOther(line);
  }
  mouseKeys = 0;
}

// A command that waits (for a transfer, say) asks for keys without passes
// of the main loop: the key lines that come next are typed then, unless a
// wait is under way, a mouse step has not been seen yet or keys are held
// (the event passes and the polls read the lines then). In the main loop
// the event pass has read every such line already.
void TakeKeyLines() {
  if (waiting || !mouseSeen || mouseKeys != 0) return;
  while (const S::Line* L = Peek()) {
    if (L->verb != S::Verb::key) return;
    RunOther(Take());
  }
}

}  // namespace

#ifdef PAL_SET_CLOCK
void PalClockPass();  // the test clock goes on by one pass (SetClock.cpp)
#endif

extern "C" {

void PAL_dispose() {}

// A window opened anew reads its script from the start of standard input
// (which may have been opened on another file since), with no key queued and
// the mouse at rest.
int PAL_open_screen(int width, int height, int bytesPerPixel, const char* title, void* fb) {
  (void)title;
  if (bytesPerPixel != kBytesPerPixel || width <= 0 || height <= 0) return 0;
  screenW = width;
  screenH = height;
  frameBuffer = static_cast<unsigned char*>(fb);
  clearerr(stdin);
  keys.clear();
  mouseX = mouseY = mouseKeys = modifiers = 0;
  mouseSeen = true;
  waitPasses = pollWait = 0;
  waiting = false;
  closing = havePending = inputEnded = false;
  lineNo = 0;
  return 1;
}

void PAL_update(int x, int y, int w, int h) {
  (void)x;
  (void)y;
  (void)w;
  (void)h;
}

int PAL_process_events(int flags) {
  (void)flags;
#ifdef PAL_SET_CLOCK
  PalClockPass();
#endif
  if (closing) return Closed();
  if (waitPasses > 0) {
    --waitPasses;
    return 0;
  }
  waiting = false;
  if (mouseKeys != 0 && pollWait > 0) return 0;  // a wait while a key is held
  while (const S::Line* L = Peek()) {
    if (L->verb == S::Verb::mouse) {
      if (mouseSeen) TakeMouseLine();  // else the last step was not polled yet
      return 0;
    }
    S::Line line = Take();
    if (line.verb == S::Verb::wait) {
      if (line.number == 0) continue;
      if (mouseKeys != 0) {
        // While a key is held a wait counts the polls of the handler that
        // tracks the mouse, whoever reads it.
        pollWait = line.number;
        return 0;
      }
      waitPasses = line.number - 1;
      waiting = true;
      return 0;
    }
    RunOther(line);
    if (closing) return Closed();
  }
  closing = true;  // the end of the script
  return Closed();
}

// The script drives every pass: the main loop never waits here.
void PAL_wait_events(int ms) { (void)ms; }

int PAL_next_key() {
  if (keys.empty()) TakeKeyLines();
  if (keys.empty()) return 0;
  int k = keys.front();
  keys.pop_front();
  return k;
}

int PAL_pending_keys() {
  if (keys.empty()) TakeKeyLines();
  return static_cast<int>(keys.size());
}

void PAL_mouse_state(int32_t* x, int32_t* y, int32_t* k) {
  if (mouseSeen) {
    if (mouseKeys != 0) {
      StepWhileHeld();
    } else if (!waiting && !TakeMouseLine() && Peek() == nullptr) {
      mouseKeys = 0;
    }
  }
  mouseSeen = true;
  *x = mouseX;
  *y = mouseY;
  *k = mouseKeys;
}

void PAL_modifier_state(int32_t* k) { *k = modifiers; }

}  // extern "C"
