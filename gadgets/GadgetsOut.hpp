// Simple output for commands run from gadgets: what is written collects in a
// writer and goes into a string attribute of a gadget named in the command's
// context, into the text that gadget shows, or into the log.
#pragma once

#include "kernel/Objects.hpp"
#include "texts/Texts.hpp"

namespace GadgetsOut {

extern Texts::Writer w;
extern Objects::Object outobj;
extern char outattr[32];
extern Texts::Text text;
extern Texts::Text temp;

void Open(const char* name);
void Char(CHAR ch);
void String(const char* s);
void Int(LONGINT x, LONGINT n);
void IntHex(LONGINT x);
void Real(REAL x, LONGINT n);
void RealFix(REAL x, LONGINT n, LONGINT f, LONGINT E);
void RealHex(REAL x);
void LongReal(LONGREAL x, LONGINT n);
void LongRealFix(LONGREAL x, LONGINT n, LONGINT f, LONGINT D);
void LongRealHex(LONGREAL x);
void Date(LONGINT t, LONGINT d);
void Obj(Objects::Object obj);
void Append();
void Ln();
void Clear();

void Body();
PROC Commands(const char* name);

}  // namespace GadgetsOut
