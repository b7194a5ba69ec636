/*
 * Keeps the counter from which passes over list models take their visit stamps, starting from the
 * no-item key.
 */
#include "stdgadgets/ListRiders.hpp"

namespace ListRiders {

LONGINT stamp;

namespace {
bool done;
}

LONGINT Stamp() {
  stamp = WRAPADD(stamp, 1);
  return stamp;
}

void Body() {
  if (done) return;
  done = true;
  Objects::Body();
  Gadgets::Body();
  stamp = noKey;
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace ListRiders
