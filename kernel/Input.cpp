/*
 * Passes each query straight to the platform layer and narrows the answer to the system's types;
 * nothing is kept between calls but the flag that lets Body do its work once.
 */
#include "kernel/Input.hpp"

#include "kernel/QyxPal.hpp"

namespace Input {

namespace {
bool done;
}

INTEGER Available() { return static_cast<INTEGER>(QyxPal::pending_keys()); }

// Only the low byte of the key code survives: 0x141 arrives as 0x41.
void Read(CHAR& ch) { ch = CHR(QyxPal::next_key() & 0xFF); }

void Mouse(SET& keys, INTEGER& x, INTEGER& y) {
  int32_t mx = 0, my = 0, mk = 0;
  QyxPal::mouse_state(&mx, &my, &mk);
  keys = static_cast<SET>(mk);
  x = static_cast<INTEGER>(mx);
  y = static_cast<INTEGER>(my);
}

void KeyState(SET& keys) {
  int32_t k = 0;
  QyxPal::modifier_state(&k);
  keys = static_cast<SET>(k);
}

LONGINT Time() { return QyxPal::time(); }

void SetMouseLimits(INTEGER, INTEGER, INTEGER, INTEGER) {}

void Body() {
  if (done) return;
  done = true;
  QyxPal::Body();
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Input
