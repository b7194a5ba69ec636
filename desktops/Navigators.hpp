// Navigators: a small map of the desktop a navigator sits on. A desktop's
// panel is twice as wide and twice as high as the display and is seen one
// display-sized quarter at a time; the map shows the four quarters, the
// desktop's gadgets as outlines and the quarter now shown as a filled block,
// and a click in it shows the quarter clicked.
#pragma once

#include "gadgets/Gadgets.hpp"

namespace Navigators {

struct FrameDesc : Gadgets::FrameDesc {};
using Frame = FrameDesc*;

// Scale of the map: a length along x and along y of the virtual screen.
INTEGER Cx(Frame F, LONGINT a);
INTEGER Cy(Frame F, LONGINT a);

void InitNavigator(Frame F);
void FrameHandler(Objects::Object F, Objects::ObjMsg& M);
void FrameAttr(Frame F, Objects::AttrMsg& M);
void RestoreFrame(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                  Objects::Object dlink);
void PrintFrame(Frame F, Display::DisplayMsg& M);
void Focus(Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M);
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy);

// Generator.
void NewNavigator();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Navigators
