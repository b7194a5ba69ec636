// The key codes of Tavlin, apart from its module so that the window layer,
// which maps host keys to them, needs nothing else of the system.
#pragma once

namespace Tavlin {

// Codes of the keyboard beyond the characters, as the platform layer maps
// host keys to them. The loop answers the neutralise and setup keys and four
// function keys itself; text frames move the caret with the cursor keys and
// ignore the other codes of the ranges below.
constexpr int keyControlLo = 0xA0, keyControlHi = 0xA9;  // the range of control keys
constexpr int keySetup = 0xA4;       // sets the star marker at the mouse
constexpr int keyNeutralise = 0xA5;  // removes carets, selections and the marker
constexpr int keyDelete = 0xA1;    // deletes the character at the caret
constexpr int keyPageUp = 0xA2, keyPageDown = 0xA3, keyHome = 0xA8, keyEnd = 0xA9;
// Backspace deletes the character before the caret. Keyboards give it as
// either code, and every handler with a backspace takes both.
constexpr int keyBackspace = 0x08, keyRubout = 0x7F;
constexpr bool IsBackspace(int code) { return code == keyBackspace || code == keyRubout; }
constexpr int keyUp = 0xC1, keyDown = 0xC2, keyRight = 0xC3, keyLeft = 0xC4;
constexpr int keyF0 = 0xF0;  // function key n is keyF0 + n, up to keyF0 + 15
constexpr int keyScreen = keyF0 + 5;     // blanks or restores the screen
constexpr int keyPalette = keyF0 + 7;    // loads the palette again
constexpr int keyRedraw = keyF0 + 9;     // redraws every viewer
constexpr int keyShutdown = keyF0 + 15;  // asks the kernel to shut down

}  // namespace Tavlin
