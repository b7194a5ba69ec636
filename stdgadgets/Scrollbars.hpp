// The scroll bar: a gadget frame that shows an integer between a minimum and
// a maximum as the place of a knob in a vertical or horizontal track, with an
// arrow box at each end. The middle key drags the knob or holds a box, which
// steps the value with auto-repeat. The value lives in the frame or in an
// integer attribute of its model; minimum, maximum and step may come from
// linked objects.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"

namespace Scrollbars {

// Elements of FrameDesc::options.
constexpr int arrowBoxes = 0, heavyDrag = 1;

struct FrameDesc : Gadgets::FrameDesc {
  SET options = 0;
  INTEGER backColor = 0;  // the well the knob runs in
  INTEGER knobLen = 0;    // derived by AdjustKnoblen, never stored
  LONGINT min = 0;        // at the bottom or left end
  LONGINT max = 0;        // at the top or right end; may be below min
  LONGINT step = 0;       // one step of an arrow box
  LONGINT value = 0;
  Objects::Object stepObj = nullptr, minObj = nullptr, maxObj = nullptr;  // their "Value"
  BOOLEAN vertical = false;
};
using Frame = FrameDesc*;

extern LONGINT WaitTime;  // between auto-repeat steps, milliseconds
extern LONGINT HoldTime;  // before the first repeat
extern LONGINT mayscroll; // no step before this clock time

void AdjustKnoblen(Frame F);
void GetValue(Frame F);
void SetValue(Frame F, LONGINT v);
void SetValueAndUpdate(Frame F, LONGINT v, INTEGER x, INTEGER y, Objects::Object dlink);
void SendUpdate(Frame F, INTEGER x, INTEGER y, Objects::Object dlink, BOOLEAN whole);
// The knob's lower or left edge for the frame's value on a track from s, len long.
LONGINT Pos(Frame F, LONGINT s, LONGINT len);
// The value whose knob centre lies at m on that track.
LONGINT Value(Frame F, LONGINT m, LONGINT s, LONGINT len);
void DrawKnob(Frame F, Display3::Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void RestoreFrame(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
INTEGER P(LONGINT n);
void PrintKnob(Frame F, Display3::Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void PrintFrame(Frame F, Display::DisplayMsg& M);
BOOLEAN TimeOk();
void TrackFrame(Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M);
void UpdateFrame(Frame F, Gadgets::UpdateMsg& M);
void ModifyFrame(Frame F, Display::ModifyMsg& M);
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy);
void FrameAttr(Frame F, Objects::AttrMsg& M);
void FrameLink(Frame F, Objects::LinkMsg& M);
void FrameBind(Frame F, Objects::BindMsg& M);
void FrameFile(Frame F, Objects::FileMsg& M);
void InitFrame(Frame F);
void FrameHandler(Objects::Object obj, Objects::ObjMsg& M);

void New();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Scrollbars
