// Pop-up command menus: a text file shown at the mouse while the middle key
// is held; the line picked when the keys are released runs as a command, its
// first word the command and the rest of the line its parameters. The four
// menus used most recently stay loaded with the line last picked in each.
#pragma once

#include "kernel/Fonts.hpp"
#include "kernel/Lang.hpp"
#include "texts/Texts.hpp"

namespace Menu {

constexpr int kCacheSize = 4;
constexpr int kNameLen = 32;     // a menu's name, its 0X included
constexpr LONGINT kAgeMax = 1000;

// One loaded menu: its name, text, the line picked last (from 0 at the top,
// -1 for none) and the passes since it was last used.
struct Cache {
  char name[kNameLen];
  Texts::Text text;
  INTEGER sel;
  LONGINT age;
};
extern Cache cache[kCacheSize];
extern Texts::Writer W;

// The size of a menu: its font, line height h, the widest line W and the
// height of all lines H.
struct Area {
  Fonts::Font font;
  INTEGER h, W, H, items;
};
void Measure(Texts::Text T, Area& A);

// Places a w x h area at (X + dx, Y + dy) inside the screen column of X.
void AdjustCoords(INTEGER dx, INTEGER dy, INTEGER& X, INTEGER& Y, INTEGER W, INTEGER H);

// Shows T with its bottom left at the mouse's (X, Y), tracks the mouse until
// the keys are released and gives the line picked (-1 for none); cancelled
// when the left or the right key was pressed meanwhile.
void Show(Texts::Text T, INTEGER X, INTEGER Y, INTEGER& sel, BOOLEAN& cancelled);
// Shows T and runs the line picked.
void CmdMenu(Texts::Text T, INTEGER X, INTEGER Y, INTEGER& sel);

void ShowCmd();
void Reset();
void WaitRelease();

void Body();
PROC Commands(const char* name);

}  // namespace Menu
