// PictavoTools: the painting tools of the paint frame and their options. A
// tool paints into a picture with the brush, the symmetry and the double
// stroke chosen here; the same brush drives the pencil, lines, the erasers,
// spray, smear and clone; shapes, flood fill, rotation by shears, scaling,
// flips and icons work on pictures and open their results as new pictures.
#pragma once

#include "gadgets/Pictures.hpp"
#include "pictures/Pictavo.hpp"

namespace PictavoTools {

using Pictures::Picture;

// Elements of symmetric.
constexpr INTEGER symmY = 1;   // mirror at the vertical axis x = smx
constexpr INTEGER symmX = 2;   // mirror at the horizontal axis y = smy
constexpr INTEGER symm45 = 3;  // the two diagonals through (smx, smy), with both axes

// Smear directions.
constexpr INTEGER up = 1, down = 2, right = 3, left = 4;

// A source of uniform numbers in [0, 1).
using Uniform = REAL (*)();

extern INTEGER width;  // brush width in picture pixels, above 0
extern BOOLEAN filled;
extern BOOLEAN double_;  // the pencil and the spray paint a displaced second stroke
extern SET symmetric;
extern INTEGER smx, smy;  // centre of symmetry
extern INTEGER cdx, cdy;  // displacement of the double stroke and of the clone brush
extern INTEGER sprayspeed, smearspeed;
extern REAL sintable[91];  // sin of 0 to 90 degrees
extern Pictavo::TrackProc oldtrackMM;  // the tool that colour picking interrupted
extern Tavlin::Marker oldcursor;
extern Objects::Object oldobj;  // the panel colour picking was chosen from
extern INTEGER oldval;          // its tool selector when the last tool was chosen

INTEGER Min(INTEGER a, INTEGER b);
INTEGER Max(INTEGER a, INTEGER b);

// Announces the area, cut at the picture's left and bottom edges.
void Update(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
INTEGER GetColor(Picture P, INTEGER x, INTEGER y);
void GetRun(Picture P, INTEGER& col, INTEGER& x, INTEGER y);

// The brush: one stamp with its symmetric images, corner (x, y).
void SetPoint(Picture P, INTEGER x, INTEGER y, INTEGER col);
void FilledCircle(Picture P, INTEGER x, INTEGER y, INTEGER r, INTEGER col);
// Announces the box of one stamp at (x, y) and of its symmetric images.
void UpdateStamp(Picture P, INTEGER x, INTEGER y);
// A brush line between two stamp corners, announced.
void SetLine(Picture P, INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1, INTEGER col);

// Shapes.
void SetRectangle(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER col);
void Circle(Picture P, INTEGER cx, INTEGER cy, INTEGER r, INTEGER col);

// Flood fill of the 4-connected area around (x, y), announced whole.
void Fillarea(Picture P, INTEGER x, INTEGER y, INTEGER col);
// The fill at the release point and at its symmetric images.
void FillSymmetric(Picture P, INTEGER x, INTEGER y, INTEGER col);

// Texture steps at picture position (x, y).
void Spray(Picture P, INTEGER x, INTEGER y, INTEGER col, Uniform U);
void SetSmear(Picture P, INTEGER x, INTEGER y, INTEGER dir, INTEGER col, Uniform U);
void SetClone(Picture P, INTEGER x, INTEGER y);
// One colour-eraser step: pixels of col under the brush become the background.
void Delete(Picture P, INTEGER x, INTEGER y, INTEGER col);

// Rotation and scaling.
void Rot(INTEGER cx, INTEGER cy, INTEGER& px, INTEGER& py, INTEGER& deg);
void ConvertInttoString(INTEGER n, char* s);  // at least 5 characters
// P turned by a degrees, -90 <= a <= 90, in three shears; NIL without memory.
Picture Rotation(Picture P, INTEGER a);
// The block (x, y, w, h) of P turned by deg degrees; NIL for 0 or without memory.
Picture Rotated(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER deg);
Picture Scaled(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER W, INTEGER H);

// Picture commands on a block of P; NIL without memory.
Picture Flipped(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN horizontal);

// The icon of W by H pixels of the block, each pixel the average colour of
// its block of the source; NIL unless it is smaller in both directions.
Picture Icon(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER W, INTEGER H);

// A new cleared picture with the display palette, within the bound of all
// pictures; NIL and "Not enough free memory" in the log otherwise.
Picture NewPicture(INTEGER w, INTEGER h, INTEGER depth);

// The tools, for the paint frame's middle key.
void HandlePoints(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleLines(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleRectangles(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleCircle(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleFill(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleSpray(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleSmear(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleClone(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleErease(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleSpecialDel(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandlePick(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
// The selection tools.
void HandleRotate(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleScale(Pictavo::Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void Assign(Pictavo::TrackProc tool, const Tavlin::Marker& marker);

// Tool commands.
void Points();
void Lines();
void Rectangles();
void Circles();
void Fill();
void Spray();
void Smear();
void Clone();
void Erease();
void SpecialDel();
void Rotate();
void Scale();
void PickColor();

// Picture commands: the results open as new pictures.
void FlipH();
void FlipV();
void Reduce();
void MakeIcon();
void LoadColors();
void StoreColors();

// Option commands: each reads or sets the gadgets of the panel it was
// started from.
void Oldval();
void SetSymmXaxis();
void SetSymmYaxis();
void SetSymmDeg45();
void SetDouble();
void SetFilled();
void SetWidth();
void SetSpraySpeed();
void SetSmearSpeed();
// For other modules: the options with their gadgets, not announced.
void Filled(BOOLEAN b);
BOOLEAN GetFilled();
void Width(INTEGER w);
INTEGER GetWidth();

void Body();
PROC Commands(const char* name);

}  // namespace PictavoTools
