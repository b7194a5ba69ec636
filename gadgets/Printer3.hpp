// Printing of gadgets: the printer twins of the drawing operations of
// Display3, with the same parameter lists, in printer units and through masks
// whose rectangles are in printer coordinates. Every figure ends as calls of
// the printer interface, one call per visible piece of the mask; palette
// colours become RGB, display patterns the printer's numbered patterns, and
// text is measured with the printer's metric fonts where it has them.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Pictures.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Display.hpp"
#include "kernel/Fonts.hpp"

namespace Printer3 {

constexpr int NofPatterns = 9;
constexpr int CenterLine = 48;  // the buffer of a broken line of CenterString

// Entry i is the display pattern that shows printer pattern i.
extern Display::Pattern Pattern[NofPatterns];
extern Display3::Brush brush;
extern BOOLEAN drawingPolygon;
// The screen font looked up last and its printer metric font (may be nullptr).
extern Fonts::Font lastfont;
extern Fonts::Font lastlib;

// The mode is not used: the printer has no invert or paint mode; nor is the
// pattern origin (px, py).
void ReplConst(Display3::Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
               INTEGER mode);
void Dot(Display3::Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER mode);
void FillPattern(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER px, INTEGER py,
                 INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER mode);
void Rect(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER W,
          INTEGER H, INTEGER width, INTEGER mode);
void Rect3D(Display3::Mask M, LONGINT topcol, LONGINT botcol, INTEGER X, INTEGER Y, INTEGER W,
            INTEGER H, INTEGER width, INTEGER mode);
void FilledRect3D(Display3::Mask M, LONGINT topcol, LONGINT botcol, LONGINT incol, INTEGER X,
                  INTEGER Y, INTEGER W, INTEGER H, INTEGER width, INTEGER mode);
void Line(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER X1,
          INTEGER Y1, INTEGER width, INTEGER mode);
void Poly(Display3::Mask M, LONGINT col, Display::Pattern pat, const INTEGER* X, const INTEGER* Y,
          INTEGER n, INTEGER width, SET style, INTEGER mode);
void Circle(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER r,
            INTEGER width, SET style, INTEGER mode);
void Ellipse(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER a,
             INTEGER b, INTEGER width, SET style, INTEGER mode);
void String(Display3::Mask M, LONGINT col, INTEGER X, INTEGER Y, Fonts::Font fnt, const char* s,
            INTEGER mode);
void CenterString(Display3::Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
                  Fonts::Font fnt, const char* s, INTEGER mode);
void StringSize(const char* s, Fonts::Font fnt, INTEGER& w, INTEGER& h, INTEGER& dsr);
// The whole picture P scaled into the printer rectangle (X, Y, W, H).
void Pict(Display3::Mask M, Pictures::Picture P, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
          INTEGER mode);
// Tiles (X, Y, W, H) with P at its screen size, aligned to (px, py).
void ReplPict(Display3::Mask M, Pictures::Picture P, INTEGER px, INTEGER py, INTEGER X, INTEGER Y,
              INTEGER W, INTEGER H, INTEGER mode);
void Print(INTEGER sx, INTEGER sy, INTEGER sw, INTEGER sh, INTEGER dx, INTEGER dy, INTEGER dw,
           INTEGER dh, Pictures::Picture P);

void InitPat();  // command

void Body();
PROC Commands(const char* name);

}  // namespace Printer3
