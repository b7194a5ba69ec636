// Access to the IEEE 754 representation of reals and powers of ten.
#pragma once

#include "kernel/Lang.hpp"

namespace Reals {

INTEGER Expo(REAL x);
INTEGER ExpoL(LONGREAL x);
LONGINT Int(REAL x);
void IntL(LONGREAL x, LONGINT& h, LONGINT& l);
REAL Real(LONGINT h);
LONGREAL RealL(LONGINT h, LONGINT l);
LONGINT NaNCode(REAL x);
void NaNCodeL(LONGREAL x, LONGINT& h, LONGINT& l);
LONGREAL Ten(LONGINT e);
SET FCR();
void SetFCR(SET s);
void SetExpoL(LONGINT e, LONGREAL& x);
LONGREAL NaNL();

void Body();
PROC Commands(const char* name);

}  // namespace Reals
