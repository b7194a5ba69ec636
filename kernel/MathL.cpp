/*
 * Hands LONGREAL arguments to the platform layer and returns its results as LONGREAL, adding no
 * range check of its own.
 */
#include "kernel/MathL.hpp"

#include "kernel/QyxPal.hpp"

namespace MathL {

namespace {
bool done;
}

LONGREAL sin(LONGREAL x) { return static_cast<LONGREAL>(QyxPal::sin(x)); }
LONGREAL cos(LONGREAL x) { return static_cast<LONGREAL>(QyxPal::cos(x)); }
LONGREAL arctan(LONGREAL x) { return static_cast<LONGREAL>(QyxPal::arctan(x)); }
LONGREAL sqrt(LONGREAL x) { return static_cast<LONGREAL>(QyxPal::sqrt(x)); }
LONGREAL ln(LONGREAL x) { return static_cast<LONGREAL>(QyxPal::ln(x)); }
LONGREAL exp(LONGREAL x) { return static_cast<LONGREAL>(QyxPal::exp(x)); }

void Body() {
  if (done) return;
  done = true;
  QyxPal::Body();
}

// With no command table, a null name gives Body and any other name gives nullptr.
PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace MathL
