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

// What a knob step drew of a bar: where it stands, how it was clipped and
// where its knob went. The next step that finds all of it the same draws only
// where the two knobs differ.
struct BarTrace {
  BOOLEAN valid = false;
  INTEGER X = 0, Y = 0, w = 0, h = 0;      // the bar
  INTEGER mx = 0, my = 0, mw = 0, mh = 0;  // the one rectangle the mask let through
  LONGINT cx = 0, cy = 0, cw = 0, ch = 0;  // the display's clip
  INTEGER col = 0, pos = 0, len = 0;       // the bar's colour and its knob
};

struct ViewDesc : Views::ViewDesc {
  Bar vBar, hBar;
  BOOLEAN vBarOn = false, hBarOn = false;
  // Derived, never stored or copied: every message that may change what the
  // view shows, but for redraws of its content, drops them.
  BarTrace vTrace, hTrace;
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
