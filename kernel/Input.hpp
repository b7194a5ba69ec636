// The keyboard, the mouse and the millisecond clock, asked of the platform
// layer at each call.
#pragma once

#include "Lang.hpp"

namespace Input {

INTEGER Available();
void Read(CHAR& ch);
void Mouse(SET& keys, INTEGER& x, INTEGER& y);
void KeyState(SET& keys);
LONGINT Time();
void SetMouseLimits(INTEGER x, INTEGER y, INTEGER w, INTEGER h);

void Body();
PROC Commands(const char* name);

}  // namespace Input
