#include "kernel/BIT.hpp"

#include <cmath>

namespace BIT {

namespace {

bool done;

void Require(bool ok, const char* text) {
  // The file and line passed are those of this helper, so it is the text that shows which
  // condition failed.
  if (!ok) AssertFailed(text, __FILE__, __LINE__);
}

uint32_t Shift(uint32_t x, int n) {
  // The count is first cut to 8 signed bits, then masked to 0..31, because C++ leaves a shift by
  // 32 or more undefined. A count of 33 therefore shifts by 1; a negative count shifts right and
  // fills with zeros.
  n = static_cast<int8_t>(n);
  if (n >= 0) return x << (n & 31);
  return x >> ((-n) & 31);
}

uint32_t Rotate(uint32_t x, int n) {
  // MOD brings negative counts into 0..31, so -8 rotates left by 24. A count of 0 is handled
  // apart, as x >> 32 would be undefined.
  unsigned k = static_cast<unsigned>(MOD(n, 32));
  return k == 0 ? x : (x << k) | (x >> (32 - k));
}

uint32_t U(CHAR x) { return static_cast<unsigned char>(x); }
// Signed types keep their sign when widened: -2 becomes 0xFFFFFFFE, so SLSH(-2, -1) cuts
// 0x7FFFFFFF to a byte and gives -1. CHAR is widened with zeros instead.
uint32_t U(SHORTINT x) { return static_cast<uint32_t>(static_cast<int32_t>(x)); }
uint32_t U(INTEGER x) { return static_cast<uint32_t>(static_cast<int32_t>(x)); }
uint32_t U(LONGINT x) { return static_cast<uint32_t>(x); }

}  // namespace

CHAR CXOR(CHAR x, CHAR y) { return static_cast<CHAR>(x ^ y); }
SHORTINT SXOR(SHORTINT x, SHORTINT y) { return static_cast<SHORTINT>(x ^ y); }
INTEGER IXOR(INTEGER x, INTEGER y) { return static_cast<INTEGER>(x ^ y); }
LONGINT LXOR(LONGINT x, LONGINT y) { return x ^ y; }
CHAR COR(CHAR x, CHAR y) { return static_cast<CHAR>(x | y); }
SHORTINT SOR(SHORTINT x, SHORTINT y) { return static_cast<SHORTINT>(x | y); }
INTEGER IOR(INTEGER x, INTEGER y) { return static_cast<INTEGER>(x | y); }
LONGINT LOR(LONGINT x, LONGINT y) { return x | y; }
CHAR CAND(CHAR x, CHAR y) { return static_cast<CHAR>(x & y); }
SHORTINT SAND(SHORTINT x, SHORTINT y) { return static_cast<SHORTINT>(x & y); }
INTEGER IAND(INTEGER x, INTEGER y) { return static_cast<INTEGER>(x & y); }
LONGINT LAND(LONGINT x, LONGINT y) { return x & y; }

CHAR CLSH(CHAR x, SHORTINT n) { return static_cast<CHAR>(Shift(U(x), n)); }
SHORTINT SLSH(SHORTINT x, SHORTINT n) { return static_cast<SHORTINT>(Shift(U(x), n)); }
INTEGER ILSH(INTEGER x, SHORTINT n) { return static_cast<INTEGER>(Shift(U(x), n)); }
LONGINT LLSH(LONGINT x, SHORTINT n) { return static_cast<LONGINT>(Shift(U(x), n)); }
CHAR CROT(CHAR x, SHORTINT n) { return static_cast<CHAR>(Rotate(U(x), n)); }
SHORTINT SROT(SHORTINT x, SHORTINT n) { return static_cast<SHORTINT>(Rotate(U(x), n)); }
INTEGER IROT(INTEGER x, SHORTINT n) { return static_cast<INTEGER>(Rotate(U(x), n)); }
LONGINT LROT(LONGINT x, SHORTINT n) { return static_cast<LONGINT>(Rotate(U(x), n)); }

INTEGER ISWAP(INTEGER x) {
  // Going through uint16_t keeps sign bits out of the right shift; 0x1234 becomes 0x3412.
  uint16_t u = static_cast<uint16_t>(x);
  return static_cast<INTEGER>(static_cast<uint16_t>((u << 8) | (u >> 8)));
}

LONGINT LSWAP(LONGINT x) { return static_cast<LONGINT>(__builtin_bswap32(static_cast<uint32_t>(x))); }

BOOLEAN CBIT(CHAR x, SHORTINT n) {
  Require(n >= 0 && n <= 7, "((n >= 0) && (n <= 7))");
  return (U(x) >> n) & 1u;
}

BOOLEAN BIT(LONGINT x, SHORTINT n) {
  Require(n >= 0 && n <= 31, "((n >= 0) && (n <= 31))");
  return (U(x) >> n) & 1u;
}

void CSETBIT(CHAR& x, SHORTINT n) {
  Require(n >= 0 && n <= 7, "((n >= 0) && (n <= 7))");
  x = static_cast<CHAR>(U(x) | (1u << n));
}

void SSETBIT(SHORTINT& x, SHORTINT n) {
  Require(n >= 0 && n <= 7, "((n >= 0) && (n <= 7))");
  // Bit 7 is the sign: setting it in 0 gives -128.
  x = static_cast<SHORTINT>(U(x) | (1u << n));
}

void ISETBIT(INTEGER& x, SHORTINT n) {
  Require(n >= 0 && n <= 15, "((n >= 0) && (n <= 15))");
  x = static_cast<INTEGER>(U(x) | (1u << n));
}

void LSETBIT(LONGINT& x, SHORTINT n) {
  Require(n >= 0 && n <= 31, "((n >= 0) && (n <= 31))");
  x = static_cast<LONGINT>(U(x) | (1u << n));
}

void CCLRBIT(CHAR& x, SHORTINT n) {
  Require(std::abs(n) < 8, "(abs(n) < 8)");
  // Counts from -7 to -1 pass the check and leave x unchanged.
  if (n >= 0) x = static_cast<CHAR>(U(x) & ~(1u << n));
}

void SCLRBIT(SHORTINT& x, SHORTINT n) {
  Require(std::abs(n) < 8, "(abs(n) < 8)");
  if (n >= 0) x = static_cast<SHORTINT>(U(x) & ~(1u << n));
}

void ICLRBIT(INTEGER& x, SHORTINT n) {
  Require(std::abs(n) < 16, "(abs(n) < 16)");
  if (n >= 0) x = static_cast<INTEGER>(U(x) & ~(1u << n));
}

// Has no range check; n wraps around, so 33 clears bit 1 and -1 clears bit 31.
void LCLRBIT(LONGINT& x, SHORTINT n) { x = static_cast<LONGINT>(U(x) & ~(1u << MOD<int>(n, 32))); }

// Compares the bit patterns as unsigned numbers: SLESS(1, -1) is true, since -1 counts as 255.
BOOLEAN SLESS(SHORTINT x, SHORTINT y) { return uint8_t(x) < uint8_t(y); }
BOOLEAN ILESS(INTEGER x, INTEGER y) { return uint16_t(x) < uint16_t(y); }
BOOLEAN LLESS(LONGINT x, LONGINT y) { return uint32_t(x) < uint32_t(y); }
BOOLEAN SLESSEQ(SHORTINT x, SHORTINT y) { return uint8_t(x) <= uint8_t(y); }
BOOLEAN ILESSEQ(INTEGER x, INTEGER y) { return uint16_t(x) <= uint16_t(y); }
BOOLEAN LLESSEQ(LONGINT x, LONGINT y) { return uint32_t(x) <= uint32_t(y); }

// A zero divisor gives 0: division by zero must never end the program.
SHORTINT SDIV(SHORTINT x, SHORTINT y) {
  if (y == 0) return 0;
  // The dividend is taken as unsigned: for x = -1 and y = 2 this is 255 DIV 2 = 127.
  return static_cast<SHORTINT>(DIV<int32_t>(uint8_t(x), y));
}

INTEGER IDIV(INTEGER x, INTEGER y) {
  if (y == 0) return 0;
  return static_cast<INTEGER>(DIV<int32_t>(uint16_t(x), y));
}

LONGINT LDIV(LONGINT x, LONGINT y) {
  if (y == 0) return 0;
  // A double holds every 32-bit value exactly, so the floor is the true unsigned quotient: -1 by 2
  // gives 2147483647.
  double q = std::floor(static_cast<double>(uint32_t(x)) / static_cast<double>(uint32_t(y)));
  return static_cast<LONGINT>(static_cast<uint32_t>(q));
}

void Body() {
  if (done) return;
  done = true;
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace BIT
