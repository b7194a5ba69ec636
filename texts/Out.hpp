// Writing results item by item to an output text, the log unless Out.Open
// made a text of its own; every item is visible at once.
#pragma once

#include "kernel/Lang.hpp"
#include "texts/Texts.hpp"

namespace Out {

extern Texts::Writer W;
extern Texts::Text T;

void Open();
void Char(CHAR ch);
void String(const char* s);
void Int(LONGINT x, LONGINT n);
void Real(REAL x, INTEGER n);
void LongReal(LONGREAL x, INTEGER n);
void Ln();

void Body();
PROC Commands(const char* name);

}  // namespace Out
