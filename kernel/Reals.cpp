/*
 * Takes reals apart into their IEEE 754 bit patterns and puts them together again, copying bytes
 * so that no numeric conversion happens. Powers of ten come from the platform layer, so Body must
 * run before Ten.
 */
#include "kernel/Reals.hpp"

#include "kernel/Kernel.hpp"
#include "kernel/QyxPal.hpp"

namespace Reals {

namespace {
bool done;

uint64_t Bits(LONGREAL x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
}  // namespace

LONGINT Int(REAL x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return static_cast<LONGINT>(b);
}

REAL Real(LONGINT h) {
  REAL x;
  uint32_t b = static_cast<uint32_t>(h);
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The exponent stays biased: 1.0 is 3F800000H and gives 127.
INTEGER Expo(REAL x) { return static_cast<INTEGER>((static_cast<uint32_t>(Int(x)) >> 23) & 0xFF); }

INTEGER ExpoL(LONGREAL x) { return static_cast<INTEGER>((Bits(x) >> 52) & 0x7FF); }

void IntL(LONGREAL x, LONGINT& h, LONGINT& l) {
  uint64_t b = Bits(x);
  h = static_cast<LONGINT>(static_cast<uint32_t>(b >> 32));
  l = static_cast<LONGINT>(static_cast<uint32_t>(b));
}

LONGREAL RealL(LONGINT h, LONGINT l) {
  // The unsigned cast of l matters: a negative l would otherwise sign-extend and overwrite h with
  // ones.
  uint64_t b = (static_cast<uint64_t>(static_cast<uint32_t>(h)) << 32) | static_cast<uint32_t>(l);
  LONGREAL x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The fraction bits, without testing for a NaN: 1.5 gives 400000H.
LONGINT NaNCode(REAL x) { return Int(x) & 0x7FFFFF; }

void NaNCodeL(LONGREAL x, LONGINT& h, LONGINT& l) {
  uint64_t b = Bits(x);
  h = static_cast<LONGINT>((b >> 32) & 0xFFFFF);
  l = static_cast<LONGINT>(static_cast<uint32_t>(b));
}

LONGREAL Ten(LONGINT e) { return QyxPal::pow(10.0, static_cast<double>(e)); }

SET FCR() { return 0; }
void SetFCR(SET) {}
void SetExpoL(LONGINT, LONGREAL&) {}
LONGREAL NaNL() { return 0.0; }

void Body() {
  if (done) return;
  // Set before the imported bodies run, so that a repeated call returns at once.
  done = true;
  QyxPal::Body();
  Kernel::Body();
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Reals
