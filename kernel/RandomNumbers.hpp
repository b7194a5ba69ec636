// A uniform pseudo-random generator (multiplier 16807, modulus 2^31 - 1).
#pragma once

#include "kernel/Lang.hpp"

namespace RandomNumbers {

extern LONGINT Z;  // the generator state

REAL Uniform();             // the next value, in [0, 1)
REAL Exp(REAL mu);          // exponentially distributed with rate mu
void InitSeed(LONGINT seed);

void Body();
PROC Commands(const char* name);

}  // namespace RandomNumbers
