// What a gadget needs while a mouse key is held over it: hit tests against a
// rectangle, its border and corners and against lines; a snap grid; the hand,
// arrow and cross cursors; blocks of the screen saved under popups and
// cursors; and tracking loops that follow the mouse until the keys are
// released, drawing feedback in invert mode: a moving or resized outline, a
// cross, a highlight and the knob of a slider.
#pragma once

#include "gadgets/Display3.hpp"
#include "texts/Tavlin.hpp"

namespace Effects {

// A saved block of the screen, clipped to it; bpp 0 means nothing saved.
struct Area : gc {
  INTEGER x = 0, y = 0, w = 0, h = 0;
  BYTE* buf = nullptr;  // h rows of w * bpp bytes, bottom row first
  LONGINT bufLen = 0;
  LONGINT bpp = 0;
};

struct TrackerDesc;
using Tracker = TrackerDesc*;
// Removes or shows the feedback for the mouse at (X, Y).
using TrackProc = void (*)(Tracker T, INTEGER X, INTEGER Y);

// The state of one tracking loop.
struct TrackerDesc : gc {
  virtual ~TrackerDesc() = default;
  Display3::Mask M = nullptr;  // the feedback is drawn through it; may be NIL
  BOOLEAN exit = false;        // set by the feedback once all keys are released
  SET keysum = 0, keys = 0;
  INTEGER X = 0, Y = 0;        // the latest snapped mouse position
  INTEGER x = 0, y = 0, w = 0, h = 0;  // the tracked rectangle
  TrackProc fade = nullptr, draw = nullptr;
  // A moving rectangle: the mouse's offset from its corner; a slider: the
  // knob (horizontal: x and width; vertical: height and y); a highlight:
  // aux1 is the state (highlightAll, highlightBorder, highlightNone).
  INTEGER aux1 = 0, aux2 = 0;
};

// Highlight states of TrackHighlight.
constexpr INTEGER highlightAll = 0, highlightBorder = 1, highlightNone = 2;

// Told each change of the rectangle while SizeRect tracks: the old moving
// corner, the new rectangle and the keys so far.
using SizeProc = void (*)(INTEGER ox, INTEGER oy, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                          SET keys);

extern INTEGER gravity;
extern INTEGER snapX, snapY, snapW, snapH;
extern Tavlin::Marker FlatHand, PointHand, Arrow, MoveHand, CopyHand, Cross;
extern Display::Pattern flatHand, pointHand, movePat, copyPat, crossPat, crossPat2, arrowshape;
extern Area* A;      // popup menus and the cross tracker
extern Area* block;  // cursors
extern Tracker moveRect, cross, bar, highlight;
extern INTEGER X0, Y0;  // the knob last drawn by the slider code
extern INTEGER bX, bY;  // the mouse's offset from the knob while a slider is tracked

// Hit tests.
BOOLEAN Inside(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
BOOLEAN InBorder(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
BOOLEAN InCorner(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
BOOLEAN Invicinity(INTEGER X, INTEGER Y, INTEGER X1, INTEGER Y1);
BOOLEAN InLineVicinity(INTEGER X, INTEGER Y, INTEGER X1, INTEGER Y1, INTEGER X2, INTEGER Y2);
BOOLEAN Intersect(INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER X1, INTEGER Y1, INTEGER W1,
                  INTEGER H1);

// The snap grid.
void SetSnap(INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void Snap(INTEGER& x, INTEGER& y);

// Saving the screen.
void OpenMenu(INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void CloseMenu();
void OpenCursor(INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void CloseCursor();
void FadeMouse();

// Tracking.
void TrackMouse(SET& keys, INTEGER& X, INTEGER& Y, const Tavlin::Marker& marker);
void MoveRect(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER& x, INTEGER& y, INTEGER w,
              INTEGER h);
void SizeRect(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER& x, INTEGER& y, INTEGER& w,
              INTEGER& h, SizeProc tracker);
void TrackCross(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER x, INTEGER y, INTEGER w,
                INTEGER h);
void TrackHighlight(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER x, INTEGER y,
                    INTEGER w, INTEGER h);
void TrackBar(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER x, INTEGER y, INTEGER w,
              INTEGER h, INTEGER& pos, INTEGER size);
void Bar(Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER pos, INTEGER size);
INTEGER BarPos(INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER size, LONGINT min, LONGINT max,
               LONGINT val);
LONGINT BarValue(INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER knobpos, INTEGER size,
                 LONGINT min, LONGINT max);

// Tracker records for callers that run their own loop.
void OpenTracker(Tracker T, Display3::Mask M, TrackProc draw, TrackProc fade, SET keys, INTEGER X,
                 INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void OpenMoveRect(Tracker T, Display3::Mask M, SET keys, INTEGER X, INTEGER Y, INTEGER x, INTEGER y,
                  INTEGER w, INTEGER h);
void OpenTrackCross(Tracker T, Display3::Mask M, SET keys, INTEGER X, INTEGER Y, INTEGER x, INTEGER y,
                    INTEGER w, INTEGER h);
void OpenHighlight(Tracker T, Display3::Mask M, SET keys, INTEGER X, INTEGER Y, INTEGER x, INTEGER y,
                   INTEGER w, INTEGER h);
void OpenBar(Tracker T, Display3::Mask M, SET keys, INTEGER X, INTEGER Y, INTEGER x, INTEGER y,
             INTEGER w, INTEGER h, INTEGER pos, INTEGER size);
void Track(Tracker T, const Tavlin::Marker& marker);
void TrackDrag(Tracker T);
void TrackerValues(Tracker T, SET& keys, SET& keysum, INTEGER& X, INTEGER& Y, INTEGER& x, INTEGER& y,
                   INTEGER& w, INTEGER& h);

// Builds the patterns and installs the cursors' procedures.
void InitCursors();

void Body();
PROC Commands(const char* name);

}  // namespace Effects
