// The progress meter: a bar that shows an integer value between a minimum
// and a maximum as the filled part of a sunken rectangle, with tick marks and
// labels at every step; horizontal when at least as wide as high.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"

namespace ProgressMeters {

struct FrameDesc : Gadgets::FrameDesc {
  LONGINT min = 0, max = 0, val = 0, step = 0;
  INTEGER col = 0;
  BOOLEAN marks = false, labels = false;
};
using Frame = FrameDesc*;

// Redraws the bar of the destination meter wherever it is shown.
struct UpdateMsg : Display::FrameMsg {};

void InitFrame(Frame F);
void FrameHandler(Objects::Object obj, Objects::ObjMsg& M);
void ApplyValue(Frame F, Objects::AttrMsg& M);
BOOLEAN UpdateValue(Frame F);
void Restore(Frame F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN full);
void Print(Frame F, Display::DisplayMsg& M);
void CopyFrame(Objects::CopyMsg& M, Frame from, Frame to);

void NewFrame();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace ProgressMeters
