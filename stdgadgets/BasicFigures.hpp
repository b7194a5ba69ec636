// Vector figure gadgets: polylines, circles, rectangles, 3D rectangles and
// interpolating spline curves. All kinds are one record with a list of
// control points relative to the frame's lower left corner; a kind is its
// table of geometry operations and its handler. Whenever the points change
// the frame is fitted to the shape again and the new geometry is announced,
// so that the container moves and resizes it. A selected figure shows its
// points as handles that the middle key drags; an unselected one acts as a
// button when it has a "Cmd", otherwise it is moved or copied by dragging.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "texts/Tavlin.hpp"

namespace BasicFigures {

// Elements of FigureDesc::flags.
constexpr int filled = 0, closed = 1, editable = 3;  // editable: points may be added and removed
// The drawing mode of the rubber-band outline shown while the mouse drags.
constexpr INTEGER outline = 3;
// The polygon buffers; a polyline has at most MaxPoly points.
constexpr int MaxPoly = 2048;
// The knot arrays of a spline (index 0 unused): at most 255 open, 254 closed
// control points.
constexpr int MaxKnots = 256;
constexpr int MaxSplinePoints = MaxKnots - 2;
constexpr int NofPatterns = 9;  // pattern numbers 0..8
constexpr INTEGER version = 1;  // of the stored data

struct PointDesc;
using Point = PointDesc*;
struct PointDesc : gc {
  Point prev = nullptr, next = nullptr;
  INTEGER x = 0, y = 0;  // relative to the frame's lower left corner
};

struct FigureDesc;
using Figure = FigureDesc*;

// The geometry operations of one kind. Draw takes a point for the parts that
// move with it (or none for the whole figure) and a Display3 mode or outline.
struct MethodDesc : gc {
  void (*Draw)(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point p, INTEGER mode) = nullptr;
  void (*Print)(Figure F, Display3::Mask M, INTEGER x, INTEGER y) = nullptr;
  void (*Normalize)(Figure F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H) = nullptr;
  void (*Modify)(Figure F, INTEGER W, INTEGER H) = nullptr;
  BOOLEAN (*HitTest)(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY) = nullptr;
};
using Methods = MethodDesc*;

struct FigureDesc : Gadgets::FrameDesc {
  Point points = nullptr;
  INTEGER width = 0;
  SET flags = 0;  // filled, closed, editable
  INTEGER col = 0;
  INTEGER patno = 0;  // 0..8
  Methods methods = nullptr;
};

extern Methods LineMethods, CircleMethods, RectMethods, Rect3DMethods, SplineMethods;
extern INTEGER u[MaxPoly], v[MaxPoly];

// Init procedures append points to the figure's list: call them on fresh figures.
void InitLine(Figure F, INTEGER x1, INTEGER y1, INTEGER x2, INTEGER y2);
void InitCircle(Figure F, INTEGER r);
void InitRect(Figure F, INTEGER w, INTEGER h);
void InitRect3D(Figure F, INTEGER w, INTEGER h);
void InitSpline(Figure F);

Point AddPoint(Figure F, INTEGER x, INTEGER y);
Point ThisPoint(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY);
void ThisFrame(Figure F, INTEGER X, INTEGER Y, Display::Frame& F1, INTEGER& u, INTEGER& v);
BOOLEAN HasCmdAttr(Figure F, const char* name);
// The pattern of pattern number n: 1..8 the printer's table, else solid.
Display::Pattern GetPat(INTEGER n);
// Whether (MX, MY) lies inside the polygon of the points (even-odd rule).
BOOLEAN Inside(Point p, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY);

// The polyline of the spline through the points from p, into X[0..n-1], Y[0..n-1].
void SplineToPoly(Point p, BOOLEAN closed, INTEGER* X, INTEGER* Y, INTEGER& n);
// The number n of knots of that spline, and the steps of its segments as the
// polyline takes them: for segment j (2 <= j <= n, knot j - 1 to knot j) its x
// value and first to third forward differences, then y's, into s[j][0..7].
// wide: four segments set up at once where the processor allows; they are
// the same REALs as one at a time.
int SplineSteps(Point p, BOOLEAN closed, BOOLEAN wide, REAL (*s)[8]);

void DrawLine(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point p, INTEGER mode);
void PrintLine(Figure F, Display3::Mask M, INTEGER x, INTEGER y);
void NormalizeLine(Figure F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H);
void ModifyLine(Figure F, INTEGER W, INTEGER H);
BOOLEAN HitTestLine(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY);
void DrawCircle(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point p, INTEGER mode);
void PrintCircle(Figure F, Display3::Mask M, INTEGER x, INTEGER y);
void NormalizeCircle(Figure F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H);
void ModifyCircle(Figure F, INTEGER W, INTEGER H);
BOOLEAN HitTestCircle(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY);
void DrawRect(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point p, INTEGER mode);
void PrintRect(Figure F, Display3::Mask M, INTEGER x, INTEGER y);
void NormalizeRect(Figure F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H);
void ModifyRect(Figure F, INTEGER W, INTEGER H);
BOOLEAN HitTestRect(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY);
void DrawRect3D(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point p, INTEGER mode);
void PrintRect3D(Figure F, Display3::Mask M, INTEGER x, INTEGER y);
void DrawSpline(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point p, INTEGER mode);
void PrintSpline(Figure F, Display3::Mask M, INTEGER x, INTEGER y);
void NormalizeSpline(Figure F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H);
void ModifySpline(Figure F, INTEGER W, INTEGER H);
BOOLEAN HitTestSpline(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY);

void RestoreFigure(Figure F, Display3::Mask M, INTEGER x, INTEGER y);
void PrintFigure(Figure F, Display::DisplayMsg& M);
void CopyFigure(Objects::CopyMsg& M, Figure F, Figure F1);
void ModifyFigure(Figure F, Display::ModifyMsg& M);
void FigureAttr(Figure F, Objects::AttrMsg& M);
void Track(Figure F, INTEGER x, INTEGER y, Tavlin::InputMsg& M);

void FigureHandler(Objects::Object F, Objects::ObjMsg& M);
void LineHandler(Objects::Object F, Objects::ObjMsg& M);
void CircleHandler(Objects::Object F, Objects::ObjMsg& M);
void RectHandler(Objects::Object F, Objects::ObjMsg& M);
void Rect3DHandler(Objects::Object F, Objects::ObjMsg& M);
void SplineHandler(Objects::Object F, Objects::ObjMsg& M);

// Generators.
void NewLine();
void NewCircle();
void NewRect();
void NewRect3D();
void NewSpline();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace BasicFigures
