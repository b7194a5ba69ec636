// Views: a gadget that shows one other frame, its model, through a window of
// its own size at an offset (vx, vy) from its top left corner; dragging the
// model inside the view scrolls it, and every mask made inside the view is
// clipped to it. Popup menus save and restore screen blocks inside views.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Views {

// The version the view's data is stored in.
constexpr LONGINT version = 2;

struct ViewDesc : Gadgets::ViewDesc {
  INTEGER vx = 0, vy = 0;  // the model's top left corner from the view's
  LONGINT time = 0;        // when the model was selected through the view
};
using View = ViewDesc*;

// A saved popup area.
struct BlockDesc : gc {
  Display3::Mask mask = nullptr;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  Display::Frame view = nullptr;
};
using Block = BlockDesc*;

extern Texts::Writer W;
extern INTEGER background;
extern View last;

void NewView();
void InitView(View F);
View ViewOf(Display::Frame f);
void ViewHandler(Objects::Object F, Objects::ObjMsg& M);
void GetBlock(INTEGER X, INTEGER Y, INTEGER W, INTEGER H, Objects::Object dlink, Block& B);
void RestoreBlock(Block B);
BOOLEAN Absolute(Objects::Object F);
void Log();

void ToFrame(View F, INTEGER x, INTEGER top, Display::FrameMsg& M);
void AdjustToFrame(View F, INTEGER x, INTEGER top, Display::ModifyMsg& M);
void AdjustChild(View F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Display::ModifyMsg& M);
void CleverAdjust(View F, Display::ModifyMsg& M);
void RestoreView(View F, INTEGER x, INTEGER y, Objects::Object dlink);
void RestoreViewArea(View F, INTEGER x, INTEGER y, INTEGER u, INTEGER v, INTEGER w, INTEGER h,
                     Objects::Object dlink);
void ReplConst(View F, INTEGER x, INTEGER y, Display3::Mask M, INTEGER col, INTEGER X, INTEGER Y,
               INTEGER W, INTEGER H);
void CutoutBack(View F, Display3::Mask M, INTEGER mx, INTEGER my, INTEGER mw, INTEGER mh, INTEGER x,
                INTEGER y, INTEGER w, INTEGER h);
void ClipAgainst(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H);
void CopyView(Objects::CopyMsg& M, View from, View to);
void StoreView(View F, Objects::FileMsg& M);
void LoadView(View F, Objects::FileMsg& M);
void ViewAttr(View F, Objects::AttrMsg& M);
void ViewLink(View F, Objects::LinkMsg& M);
void PrintView(View F, Display::DisplayMsg& M);
void Neutralize(View F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::ControlMsg& M);
void Locate(View F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Display::LocateMsg& M);
void Select(View F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Display::SelectMsg& M);
void UpdateMask(View F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Display3::UpdateMaskMsg& M);
void Consume(View F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Display::ConsumeMsg& M);
BOOLEAN InHotspot(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void TrackMouse(View F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M);
INTEGER Min(INTEGER a, INTEGER b);
INTEGER Max(INTEGER a, INTEGER b);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Views
