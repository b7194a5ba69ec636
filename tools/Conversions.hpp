// Numbers as text and back for the calculators: 32-bit integers in bases 2
// to 16 (bases 2 and 16 as bit patterns), 32-bit bit patterns in bases 2, 8
// and 16, and 64-bit reals in base 10 or as their pattern in base 16.
//
// Every procedure writes into a caller's array of capacity cap and terminates
// it. Nothing returns a status: a refused base shows as "???" in the text or
// as the number 0, a string too small for a bit pattern as "str to short".
#pragma once

#include "kernel/Lang.hpp"

namespace Conversions {

extern char Digit[17];    // "0123456789ABCDEF"
extern char Min[16][34];  // per base - 1: the most negative integer, or "???"

// The 32 bits of x as unsigned digits; base must be 2, 8 or 16.
void BitPatternToStr(LONGINT x, char* str, int cap, LONGINT base);
// Signed text of x in base 2 to 16; bases 2 and 16 give the bit pattern.
void IntToStr(LONGINT x, char* str, int cap, LONGINT base);
// Decimal text of x (base 10) or its 64-bit pattern in hexadecimal (16).
void RealToStr(LONGREAL x, char* str, int cap, LONGINT base);
// The integer that str begins with, read in base 2 to 16 (wrapping).
void StrToInt(const char* str, LONGINT& x, LONGINT base);

template <int N> void BitPatternToStr(LONGINT x, char (&s)[N], LONGINT base) { BitPatternToStr(x, s, N, base); }
template <int N> void IntToStr(LONGINT x, char (&s)[N], LONGINT base) { IntToStr(x, s, N, base); }
template <int N> void RealToStr(LONGREAL x, char (&s)[N], LONGINT base) { RealToStr(x, s, N, base); }

void Body();
PROC Commands(const char* name);

}  // namespace Conversions
