// Elementary functions of LONGREAL, computed by the platform layer.
#pragma once

#include "kernel/Lang.hpp"

namespace MathL {

LONGREAL sin(LONGREAL x);
LONGREAL cos(LONGREAL x);
LONGREAL arctan(LONGREAL x);
LONGREAL sqrt(LONGREAL x);
LONGREAL ln(LONGREAL x);
LONGREAL exp(LONGREAL x);

void Body();
PROC Commands(const char* name);

}  // namespace MathL
