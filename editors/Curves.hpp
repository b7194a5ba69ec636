// Sloping lines, circles and ellipses for the graphics editor, drawn dot by
// dot, and the commands that make them from the marks of the marked frame.
#pragma once

#include "editors/GraphicFrames.hpp"
#include "editors/Graphics.hpp"

namespace Curves {

// Kinds of curves; other values draw nothing.
constexpr INTEGER rising = 0, falling = 1, circle = 2, ellipse = 3;

struct CurveDesc : Graphics::ObjectDesc {
  INTEGER kind = 0;
  INTEGER lw = 0;  // kept and stored; drawing and printing do not use it
};

extern Graphics::Method method;

void New();
void Copy(Graphics::Object from, Graphics::Object to);
void Draw(Graphics::Object obj, Graphics::Msg& msg);
void Handle(Graphics::Object obj, Graphics::Msg& msg);
BOOLEAN Selectable(Graphics::Object obj, INTEGER x, INTEGER y);
BOOLEAN Read(Graphics::Object obj, Files::Rider& R, Graphics::Context C);
void Write(Graphics::Object obj, SHORTINT cno, Files::Rider& R, Graphics::Context C);
void Print(Graphics::Object obj, INTEGER x, INTEGER y);

// The dots of a curve of kind in the screen box (sx, sy, w, h), each given
// to dot; what Draw draws in the curve's colour.
using DotProc = void (*)(void* data, LONGINT x, LONGINT y);
void Dots(INTEGER kind, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, DotProc dot, void* data);

void MakeLine();
void MakeCircle();
void MakeEllipse();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Curves
