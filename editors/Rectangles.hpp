// Framed rectangles for the graphics editor, filled with a pattern when
// shaded and resized by dragging their corner handle.
#pragma once

#include "editors/GraphicFrames.hpp"
#include "editors/Graphics.hpp"

namespace Rectangles {

struct RectDesc : Graphics::ObjectDesc {
  INTEGER lw = 0;     // border width
  INTEGER shade = 0;  // printer pattern number; 0 not filled
};

extern Graphics::Method method;
extern INTEGER shade;  // of new rectangles

void New();
void Copy(Graphics::Object from, Graphics::Object to);
void Draw(Graphics::Object obj, Graphics::Msg& msg);
void Handle(Graphics::Object obj, Graphics::Msg& msg);
BOOLEAN Selectable(Graphics::Object obj, INTEGER x, INTEGER y);
BOOLEAN Read(Graphics::Object obj, Files::Rider& R, Graphics::Context C);
void Write(Graphics::Object obj, SHORTINT cno, Files::Rider& R, Graphics::Context C);
void Print(Graphics::Object obj, INTEGER x, INTEGER y);

void Make();
void SetShade();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Rectangles
