/*
 * Turns 32-bit integers and 64-bit reals into text, and text back into integers. IntToStr hands
 * bases 2 and 16 to BitPatternToStr and divides out the digits for the other bases; RealToStr
 * builds a hexadecimal pattern from two IntToStr calls. The digit characters come from a table
 * that Body fills, so Body has to run before a number is converted to text.
 */
#include "tools/Conversions.hpp"

#include "kernel/BIT.hpp"
#include "kernel/Reals.hpp"
#include "texts/Strings.hpp"

namespace Conversions {

char Digit[17];
char Min[16][34];

namespace {
bool done;

constexpr LONGINT kMinInt = -2147483647 - 1;
constexpr int kMaxDigits = 32;    // digits of a 32-bit value in base 2
constexpr int kScratch = 16;      // the second word of a real pattern

bool BaseOK(LONGINT base) { return base >= 2 && base <= 16; }

// Value of ch as a digit of base, or -1.
int DigitValue(CHAR ch, LONGINT base) {
  ch = Strings::UpperCh(ch);
  int v = -1;
  if (ch >= '0' && ch <= '9') v = ch - '0';
  else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
  // A letter too large for the base is refused: 'A' gives 10 in base 16 but -1 in base 10.
  return v >= 0 && v < base ? v : -1;
}
}  // namespace

void BitPatternToStr(LONGINT x, char* str, int cap, LONGINT base) {
  int n = 0, k = 0;
  switch (base) {
    case 2: n = 32; k = 1; break;
    case 8: n = 11; k = 3; break;
    case 16: n = 8; k = 4; break;
    default: ASSERT(base == 2 || base == 8 || base == 16);
  }
  // The test uses the full width although base 2 may print fewer digits: x = 1 in base 2 still
  // needs a cap of 33.
  if (cap <= n) {
    COPY("str to short", str, cap);
    return;
  }
  const uint32_t u = static_cast<uint32_t>(x);
  const unsigned mask = (1u << k) - 1;
  int j = 0;
  bool started = base != 2;  // only base 2 drops leading zeros
  for (int d = n - 1; d >= 0; --d) {
    const unsigned shift = static_cast<unsigned>(d * k);
    const unsigned v = (u >> shift) & mask;  // the top digit of base 8 has 2 bits
    if (v != 0) started = true;
    if (started) str[j++] = Digit[v];
  }
  if (j == 0) str[j++] = '0';
  str[j] = 0;
}

void IntToStr(LONGINT x, char* str, int cap, LONGINT base) {
  if (!BaseOK(base)) {
    COPY("???", str, cap);
    return;
  }
  if (base == 2 || base == 16) {
    BitPatternToStr(x, str, cap, base);
    return;
  }
  // This value has no positive counterpart in 32 bits, so it must leave before the negation below;
  // its text comes from the table.
  if (x == kMinInt) {
    COPY(Min[base - 1], str, cap);
    return;
  }
  int digits[kMaxDigits];
  int n = 0;
  LONGINT m = x < 0 ? -x : x;
  do {
    digits[n++] = static_cast<int>(MOD<LONGINT>(m, base));
    m = DIV<LONGINT>(m, base);
  } while (m != 0 && n < kMaxDigits);
  char text[kMaxDigits + 2];
  int j = 0;
  if (x < 0) text[j++] = '-';
  while (n > 0) text[j++] = Digit[digits[--n]];
  text[j] = 0;
  COPY(text, str, cap);
}

void RealToStr(LONGREAL x, char* str, int cap, LONGINT base) {
  if (base == 10) {
    Strings::RealToStr(x, str, cap);
  } else if (base == 16 || base == 2) {
    LONGINT h = 0, l = 0;
    Reals::IntL(x, h, l);
    IntToStr(h, str, cap, base);
    char low[kScratch];
    IntToStr(l, low, base);
    Strings::Append(str, cap, low);
  } else {
    COPY("???", str, cap);
  }
}

void StrToInt(const char* str, LONGINT& x, LONGINT base) {
  x = 0;
  if (!BaseOK(base)) return;
  int i = 0;
  const bool neg = str[0] == '-';
  if (neg) i = 1;
  uint32_t u = 0;  // wraps modulo 2^32 without an overflow test
  // Reading stops at the first character that is no digit of the base, so "12x" gives 12 and an
  // empty string 0. In base 16, "FFFFFFFF" wraps to -1.
  for (int v; (v = DigitValue(str[i], base)) >= 0; ++i) {
    u = u * static_cast<uint32_t>(base) + static_cast<uint32_t>(v);
  }
  if (neg) u = 0u - u;
  x = static_cast<LONGINT>(u);
}

void Body() {
  if (done) return;
  done = true;
  Reals::Body();
  Strings::Body();
  BIT::Body();
  COPY("0123456789ABCDEF", Digit);
  for (auto& m : Min) COPY("???", m);
  COPY("10000000000000000000000000000000", Min[1]);
  COPY("-2147483648", Min[9]);
  COPY("80000000", Min[15]);
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Conversions
