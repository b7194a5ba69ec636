// Simple input for commands run from gadgets: values read one by one from
// attributes of gadgets named in the command's context, or from the
// command's parameter text.
#pragma once

#include "kernel/Lang.hpp"
#include "texts/Texts.hpp"

namespace GadgetsIn {

extern Texts::Scanner s;
extern Texts::Writer w;
extern BOOLEAN done;

void Open(const char* names);
void OpenPar();
void Char(CHAR& ch);
void Int(LONGINT& i);
void Real(REAL& x);
void LongReal(LONGREAL& y);
void Name(char* s, int cap);
template <int N>
void Name(char (&str)[N]) { Name(str, N); }
void String(char* s, int cap);
template <int N>
void String(char (&str)[N]) { String(str, N); }
void Boolean(BOOLEAN& b);
BOOLEAN Done();

void Body();
PROC Commands(const char* name);

}  // namespace GadgetsIn
