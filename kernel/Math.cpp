/*
 * Forwards each REAL function to its namesake in the platform layer and converts the result to
 * REAL.
 */
#include "kernel/Math.hpp"

#include "kernel/QyxPal.hpp"

namespace Math {

namespace {
bool done;
}

REAL sin(REAL x) { return static_cast<REAL>(QyxPal::sin(x)); }
REAL cos(REAL x) { return static_cast<REAL>(QyxPal::cos(x)); }
REAL arctan(REAL x) { return static_cast<REAL>(QyxPal::arctan(x)); }
REAL sqrt(REAL x) { return static_cast<REAL>(QyxPal::sqrt(x)); }
REAL ln(REAL x) { return static_cast<REAL>(QyxPal::ln(x)); }
REAL exp(REAL x) { return static_cast<REAL>(QyxPal::exp(x)); }

void Body() {
  if (done) return;
  // Set first, so that a call of Body from within QyxPal::Body returns at once.
  done = true;
  QyxPal::Body();
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Math
