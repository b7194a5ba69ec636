#include "kernel/RandomNumbers.hpp"

#include <cmath>

#include "kernel/Math.hpp"

namespace RandomNumbers {

LONGINT Z;

namespace {
bool done;
constexpr LONGINT kModulus = 2147483647;
}  // namespace

REAL Uniform() {
  // Schrage's method keeps 16807 * Z MOD (2^31 - 1) within 32 bits.
  Z = 16807 * MOD<LONGINT>(Z, 127773) - 2836 * DIV<LONGINT>(Z, 127773);
  if (Z <= 0) Z += kModulus;
  REAL r = static_cast<REAL>(static_cast<LONGREAL>(Z) / kModulus);
  // States close to the modulus round to 1.0; values stay below 1.
  if (r >= 1.0f) r = std::nextafter(1.0f, 0.0f);
  return r;
}

REAL Exp(REAL mu) {
  REAL q = static_cast<REAL>(Math::ln(Uniform()) / mu);
  return -q;
}

void InitSeed(LONGINT seed) {
  // A seed that is a multiple of the modulus would stick at one state.
  Z = MOD<LONGINT>(seed, kModulus) == 0 ? 1 : seed;
}

void Body() {
  if (done) return;
  done = true;
  Math::Body();
  Z = 1;
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace RandomNumbers
