// The standard viewer: a one-pixel border with a menu frame across its top and
// a main frame below it.
#pragma once

#include "texts/Viewers.hpp"

namespace MenuViewers {

// dsc is the menu frame, dsc->next the main frame; menuH includes the border row.
struct ViewerDesc : Viewers::ViewerDesc {
  INTEGER menuH;
};
using Viewer = ViewerDesc*;

extern INTEGER LightFrame;
extern INTEGER DarkFrame;

Viewer New(Display::Frame Menu, Display::Frame Main, INTEGER menuH, INTEGER X, INTEGER Y);
void Handle(Objects::Object V, Objects::ObjMsg& M);
void GetName(Viewers::Viewer V, char* name, int cap);
void Init();

void Body();
PROC Commands(const char* name);

}  // namespace MenuViewers
