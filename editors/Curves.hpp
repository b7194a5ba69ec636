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

// Draws an object made of a line and the marks of its points in the look
// mode of a draw message asks for: marks(c) draws the marks, line(c) the line
// and fixed(c) what stays shown on it, each in the colour c it is given; col
// is the object's colour and back the frame's. Marks are black.
constexpr INTEGER markColor = 15;
template <typename Marks, typename Line, typename Fixed>
void DrawLook(INTEGER mode, BOOLEAN selected, LONGINT col, LONGINT back, Marks marks, Line line, Fixed fixed) {
  switch (mode) {
    case GraphicFrames::asSelected:
      if (selected) marks(markColor);
      line(col);
      fixed(markColor);
      break;
    case GraphicFrames::selectedLook: marks(markColor); break;
    // The marks go and the line stays whole where they covered it.
    case GraphicFrames::plainLook:
      marks(back);
      line(col);
      fixed(markColor);
      break;
    case GraphicFrames::erase:
      marks(back);
      line(back);
      fixed(back);
      break;
    default: break;
  }
}

void MakeLine();
void MakeCircle();
void MakeEllipse();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Curves
