// Reading the parameters of the running command item by item: In.Open
// positions the scanner on them (or on the selection, or the marked text),
// then every call reads one item and keeps Done while each had its kind.
#pragma once

#include "kernel/Lang.hpp"
#include "texts/Texts.hpp"

namespace In {

extern Texts::Scanner S;
extern BOOLEAN Done;

void Open();
void Char(CHAR& ch);
void Int(INTEGER& i);
void LongInt(LONGINT& i);
void Real(REAL& x);
void LongReal(LONGREAL& x);
void Name(char* s, LONGINT len);
template <size_t N>
inline void Name(char (&s)[N]) { In::Name(static_cast<char*>(s), static_cast<LONGINT>(N)); }
void String(char* s, LONGINT len);
template <size_t N>
inline void String(char (&s)[N]) { In::String(static_cast<char*>(s), static_cast<LONGINT>(N)); }

void Body();
PROC Commands(const char* name);

}  // namespace In
