// Scroll views: a view that shows one frame, its model, through a window with
// a vertical bar along its left side and a horizontal bar along its bottom.
// Dragging a knob pans the model: what stays visible is moved on the screen by
// a block copy and only the uncovered strip is drawn again.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "gadgets/Views.hpp"

namespace ScrollViews {

constexpr LONGINT version = 2;
constexpr INTEGER barW = 18;     // width of a bar
constexpr INTEGER minKnob = 18;  // the shortest knob of a bar at least 19 long
constexpr INTEGER newSide = 120;

struct Bar {
  LONGINT max = 0;    // the value with the knob at the bottom or left end
  LONGINT min = 0;    // the value with the knob at the top or right end
  LONGINT value = 0;
  INTEGER backColor = 0;
  INTEGER knobLen = 0;  // derived, never stored
  BOOLEAN vertical = false;
};

struct ViewDesc : Views::ViewDesc {
  Bar vBar, hBar;
  BOOLEAN vBarOn = false, hBarOn = false;
};
using View = ViewDesc*;

extern Texts::Writer W;
extern View last;  // the view whose own tracking or bar adjustment is under way

void InitView(View F, BOOLEAN vBarOn, BOOLEAN hBarOn);
View ViewOf(Display::Frame f);
void SetBars(View F, BOOLEAN vOn, BOOLEAN hOn);
void ViewHandler(Objects::Object F, Objects::ObjMsg& M);
void MakeMask(Gadgets::View V, Display3::Mask M, BOOLEAN onScreen);
void CopyView(Objects::CopyMsg& M, View from, View to);
void InitBar(Bar& bar, LONGINT max, LONGINT min, LONGINT value, INTEGER col, BOOLEAN vertical,
             INTEGER len);
void UpdateBars(View F);
// The knob's start on a track from p0, len long.
INTEGER Pos(const Bar& bar, INTEGER p0, INTEGER len, INTEGER knob);
// The value for a mouse coordinate m on that track.
LONGINT Value(const Bar& bar, INTEGER m, INTEGER p0, INTEGER len, INTEGER knob);
void DrawBar(Display3::Mask M, const Bar& bar, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void RestoreView(View F, INTEGER x, INTEGER y, Objects::Object dlink);
void RestoreViewArea(View F, INTEGER x, INTEGER y, INTEGER u, INTEGER v, INTEGER w, INTEGER h,
                     Objects::Object dlink);
void MoveContent(Bar& bar, Display3::Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, View F,
                 Objects::Object dlink);

// The generator, the module's only command.
void NewView();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace ScrollViews
