// Icons, icon views and iconizers. An icon shows a picture (normally a view of
// a public object of an icon library) above a caption strip and runs its "Cmd"
// on a middle click; an icon view shows a frame at its own place without
// copying it; an iconizer shows one of two faces and flips between them by its
// pin box or the command Flip.
#pragma once

#include "gadgets/Gadgets.hpp"

namespace Icons {

constexpr INTEGER iconVersion = 1;
constexpr INTEGER newIconizerSide = 40;
constexpr INTEGER viewSide = 5;

struct IconDesc : Gadgets::FrameDesc {
  char caption[64] = {};
  INTEGER captionCol = 0;
  INTEGER captionH = 0;  // the default font's height plus 2
};
using Icon = IconDesc*;

// Shows its model, a frame, at the view's place and the model's size.
struct ViewDesc : Gadgets::ViewDesc {};
using View = ViewDesc*;

struct IconizerDesc : Gadgets::FrameDesc {
  Display::Frame closed = nullptr, open = nullptr;  // links "Closed" and "Open"
  BOOLEAN closedShown = true;
  BOOLEAN popup = false, pin = true, menu = false;
  BOOLEAN freePos = false;      // NOT "FixedViews": each face keeps a place of its own
  BOOLEAN popupActive = false;  // while a popup is tracked
  INTEGER popX = 0, popY = 0;   // added to the forwarding origin while it is
  INTEGER openX = 0, openY = 0;      // left and top while the open face is shown
  INTEGER closedX = 0, closedY = 0;  // the same for the closed face
  // Faces that loaded as placeholders (their generator is missing): not shown,
  // stored again as they came while the face stays empty.
  Objects::Object keptClosed = nullptr, keptOpen = nullptr;
};
using Iconizer = IconizerDesc*;

// Saves Icons::top for Push and Pop.
struct StackDesc {
  Iconizer prev = nullptr;
};

extern Texts::Writer W;
extern Iconizer top;

// Icons.
void MakeIcon(Icon F, const char* caption, Display::Frame picture);
void CreateIcon(Icon F, const char* caption, const char* iconName);
View ViewOf(Display::Frame F);
void InitView(View V);
void StringSize(const char* s, INTEGER& w, INTEGER& h);
void IconSize(Icon F, INTEGER& w, INTEGER& h);
void Change(Icon F);
void Size(Icon F, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h);
void TrackHighlight(Display3::Mask R, INTEGER& X, INTEGER& Y, INTEGER x, INTEGER y, INTEGER w,
                    INTEGER h, SET& keysum);
BOOLEAN HasCmdAttr(Objects::Object F, const char* name);
void SetMasks(Display::Frame F, Display3::Mask mask);
void ClipAgainst(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H);
void IconHandler(Objects::Object F, Objects::ObjMsg& M);
void ViewHandle(Objects::Object F, Objects::ObjMsg& M);

// Iconizers.
void MakeIconizer(Iconizer F, Display::Frame closed, Display::Frame open);
BOOLEAN SetLinkObject(Iconizer F, Display::Frame face, BOOLEAN closed);
void To(Iconizer F, INTEGER x, INTEGER y, Display::FrameMsg& M);
void Push(StackDesc& S, Iconizer F);
void Pop(StackDesc& S);
Iconizer Top();
void IconizerHandler(Objects::Object F, Objects::ObjMsg& M);

// Commands.
void NewIcon();
void NewView();
void InsertIcon();
void Break();
void NewIconizer();
void Flip();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Icons
