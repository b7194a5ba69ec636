// The keyboard, the mouse and the millisecond clock, asked of the platform
// layer at each call.
#pragma once

#include "kernel/Lang.hpp"

namespace Input {

// Mouse keys: the elements of the key set of Mouse.
constexpr int right = 0, middle = 1, left = 2;
// Modifier keys: the elements of the set of KeyState (shift extends a selection).
constexpr int shift = 0, ctrl = 1, alt = 2;

INTEGER Available();
void Read(CHAR& ch);
void Mouse(SET& keys, INTEGER& x, INTEGER& y);
void KeyState(SET& keys);
LONGINT Time();
void SetMouseLimits(INTEGER x, INTEGER y, INTEGER w, INTEGER h);

void Body();
PROC Commands(const char* name);

}  // namespace Input
