// Elementary functions of REAL, computed by the platform layer.
#pragma once

#include "kernel/Lang.hpp"

namespace Math {

REAL sin(REAL x);
REAL cos(REAL x);
REAL arctan(REAL x);
REAL sqrt(REAL x);
REAL ln(REAL x);
REAL exp(REAL x);

void Body();
PROC Commands(const char* name);

}  // namespace Math
