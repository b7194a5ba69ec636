// The headless platform layer: an in-memory frame buffer driven by a script on
// standard input, so that the whole system can be run and looked at without a
// display. Script lines:
//   key TEXT          queue characters (escapes \r \n \t \\ \xHH)
//   mouse X Y [LMR]   pointer position (origin bottom left) and held keys
//   modifiers N       set of held modifier keys (a number, element i is bit i)
//   wait N            let N passes of the main loop go by
//   snap FILE.png     write the frame buffer as a PNG
//   close             report the window closed (end of input does the same)
// Blank lines and lines starting with "#" are ignored. A malformed line is
// reported on standard error with its number and skipped.
//
// Mouse steps are handed out one at a time: the event pass applies at most one
// mouse line, and a poll of the mouse state takes the next mouse line once the
// current state has been seen, so a handler that tracks the mouse in a loop of
// its own sees a press, the moves and the release in order.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <string>

#include "pal/common/PalExports.hpp"
#include "pal/common/PalScreen.hpp"

namespace {

int screenW = 0, screenH = 0;
unsigned char* frameBuffer = nullptr;

std::deque<int> keys;
int mouseX = 0, mouseY = 0, mouseKeys = 0, modifiers = 0;
bool mouseSeen = true;  // the current mouse state was returned by a poll
int waitPasses = 0;
bool closed = false;

// The script, read lazily line by line.
std::string pending;
bool havePending = false;
bool inputEnded = false;
int lineNo = 0;

bool PeekLine(std::string& line) {
  while (!havePending) {
    if (inputEnded) return false;
    if (!std::getline(std::cin, pending)) {
      inputEnded = true;
      return false;
    }
    ++lineNo;
    size_t b = pending.find_first_not_of(" \t\r");
    if (b == std::string::npos || pending[b] == '#') continue;
    while (!pending.empty() && (pending.back() == '\r' || pending.back() == ' ')) pending.pop_back();
    pending = pending.substr(b);
    havePending = true;
  }
  line = pending;
  return true;
}

void Consume() { havePending = false; }

void Malformed(const char* why) {
  std::fprintf(stderr, "headless script line %d: %s: %s\n", lineNo, why, pending.c_str());
}

std::string Verb(const std::string& line, std::string& rest) {
  size_t sp = line.find(' ');
  if (sp == std::string::npos) {
    rest.clear();
    return line;
  }
  rest = line.substr(sp + 1);
  return line.substr(0, sp);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool QueueKeys(const std::string& text) {
  std::deque<int> out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out.push_back(static_cast<unsigned char>(c));
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'r': out.push_back(0x0D); break;
      case 'n': out.push_back(0x0A); break;
      case 't': out.push_back(0x09); break;
      case '\\': out.push_back('\\'); break;
      case 'x': {
        if (i + 2 >= text.size()) return false;
        int h = HexDigit(text[i + 1]), l = HexDigit(text[i + 2]);
        if (h < 0 || l < 0) return false;
        out.push_back(h * 16 + l);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  keys.insert(keys.end(), out.begin(), out.end());
  return true;
}

bool ParseInt(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return end != nullptr && *end == 0;
}

int Clamp(long v, int hi) {
  if (v < 0) return 0;
  if (hi > 0 && v > hi - 1) return hi - 1;
  return static_cast<int>(v);
}

// Parses "X Y [LMR]"; false when malformed.
bool ParseMouse(const std::string& rest, int& x, int& y, int& k) {
  char xs[32] = {0}, ys[32] = {0}, ks[32] = {0};
  int n = std::sscanf(rest.c_str(), "%31s %31s %31s", xs, ys, ks);
  long lx = 0, ly = 0;
  if (n < 2 || !ParseInt(xs, lx) || !ParseInt(ys, ly)) return false;
  k = 0;
  if (n == 3) {
    for (const char* p = ks; *p; ++p) {
      switch (*p) {
        case 'L': k |= 4; break;
        case 'M': k |= 2; break;
        case 'R': k |= 1; break;
        default: return false;
      }
    }
  }
  x = Clamp(lx, screenW);
  y = Clamp(ly, screenH);
  return true;
}

// Applies the pending line if it is a well-formed mouse step.
bool TakeMouseLine() {
  std::string line, rest;
  if (!PeekLine(line) || Verb(line, rest) != "mouse") return false;
  int x, y, k;
  if (!ParseMouse(rest, x, y, k)) return false;
  Consume();
  mouseX = x;
  mouseY = y;
  mouseKeys = k;
  mouseSeen = false;
  return true;
}

// Runs a line that is neither a mouse step nor a wait: keys, modifiers,
// snapshots, close, and malformed lines (reported and skipped).
void RunOther(const std::string& verb, const std::string& rest) {
  Consume();
  if (verb == "key") {
    if (!QueueKeys(rest)) Malformed("bad key text");
  } else if (verb == "modifiers") {
    long v = 0;
    if (ParseInt(rest, v)) modifiers = static_cast<int>(v);
    else Malformed("expected modifiers N");
  } else if (verb == "snap") {
    if (rest.empty()) {
      Malformed("expected snap FILE.png");
    } else if (!PalWritePng(rest.c_str(), frameBuffer, screenW, screenH)) {
      std::fprintf(stderr, "headless script line %d: cannot write %s\n", lineNo, rest.c_str());
    }
  } else if (verb == "close") {
    closed = true;
  } else {
    Malformed("unknown command");
  }
}

// While a handler tracks the mouse with keys held, the script goes on at each
// poll: other lines run, a wait counts polls instead of passes of the main
// loop, and a close lets the keys go so that the tracking ends.
int pollWait = 0;

void StepWhileHeld() {
  if (pollWait > 0) {
    --pollWait;
    return;
  }
  std::string line, rest;
  while (PeekLine(line)) {
    std::string verb = Verb(line, rest);
    if (verb == "mouse") {
      if (!TakeMouseLine()) {
        Malformed("expected mouse X Y [LMR]");
        Consume();
        continue;
      }
      return;
    }
    if (verb == "wait") {
      long n = 0;
      Consume();
      if (ParseInt(rest, n) && n > 0) {
        pollWait = static_cast<int>(n - 1);
        return;
      }
      if (n < 0 || !ParseInt(rest, n)) Malformed("expected wait N");
      continue;
    }
    RunOther(verb, rest);
    if (closed) {
      mouseKeys = 0;
      return;
    }
  }
  mouseKeys = 0;  // the end of the script lets the keys go
}

}  // namespace

extern "C" {

void PAL_dispose() {}

int PAL_open_screen(int width, int height, int bytesPerPixel, const char* title, void* fb) {
  (void)title;
  if (bytesPerPixel != 4 || width <= 0 || height <= 0) return 0;
  screenW = width;
  screenH = height;
  frameBuffer = static_cast<unsigned char*>(fb);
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
  if (closed) return 1;
  if (waitPasses > 0) {
    --waitPasses;
    return 0;
  }
  std::string line, rest;
  while (PeekLine(line)) {
    std::string verb = Verb(line, rest);
    if (verb == "mouse") {
      int x, y, k;
      if (!ParseMouse(rest, x, y, k)) {
        Malformed("expected mouse X Y [LMR]");
        Consume();
        continue;
      }
      if (!mouseSeen) return 0;  // the last step has not been polled yet
      TakeMouseLine();
      return 0;
    }
    if (verb == "wait") {
      long n = 0;
      Consume();
      if (!ParseInt(rest, n) || n < 0) {
        Malformed("expected wait N");
        continue;
      }
      if (n == 0) continue;
      waitPasses = static_cast<int>(n - 1);
      return 0;
    }
    RunOther(verb, rest);
    if (closed) return 1;
  }
  closed = true;
  return 1;
}

int PAL_next_key() {
  if (keys.empty()) return 0;
  int k = keys.front();
  keys.pop_front();
  return k;
}

int PAL_pending_keys() { return static_cast<int>(keys.size()); }

void PAL_mouse_state(int32_t* x, int32_t* y, int32_t* k) {
  if (mouseSeen) {
    if (mouseKeys != 0) {
      StepWhileHeld();
    } else if (!TakeMouseLine()) {
      std::string line;
      if (!PeekLine(line)) mouseKeys = 0;
    }
  }
  mouseSeen = true;
  *x = mouseX;
  *y = mouseY;
  *k = mouseKeys;
}

void PAL_modifier_state(int32_t* k) { *k = modifiers; }

}  // extern "C"
