#include "stdgadgets/BasicFigures.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Math.hpp"
#include "kernel/Messages.hpp"

namespace BasicFigures {

Methods LineMethods, CircleMethods, RectMethods, Rect3DMethods, SplineMethods;
LARGE_STATIC INTEGER u[MaxPoly];
LARGE_STATIC INTEGER v[MaxPoly];

namespace {

using Messages::Send;

bool done = false;

// Lengths computed in 32 bits and kept as the 16-bit fields they go to.
INTEGER I16(LONGINT x) { return static_cast<INTEGER>(x); }

INTEGER Margin(Figure F) { return I16(5 / 2 + DIVL(F->width, 2) + 1); }

SET Keys(int a) { return SETOF(a); }
SET Keys(int a, int b) { return SETOF(a) | SETOF(b); }
const SET allKeys = SETOF(Input::right) | SETOF(Input::middle) | SETOF(Input::left);

LONGINT Count(Point p) {
  LONGINT n = 0;
  for (; p != nullptr; p = p->next) ++n;
  return n;
}

Point Last(Point p) {
  while (p != nullptr && p->next != nullptr) p = p->next;
  return p;
}

BOOLEAN ClosedOrFilled(Figure F) { return IN(closed, F->flags) || IN(filled, F->flags); }

// The drawing parameters of mode: the outline is one pixel wide, solid and inverting.
struct Pen {
  Display::Pattern pat;
  INTEGER width, mode;
};
Pen PenOf(Figure F, INTEGER mode) {
  if (mode == outline) return {Display::solid, 1, Display::invert};
  return {GetPat(F->patno), F->width, mode};
}

// A screen length in printer units.
INTEGER Dev(LONGINT x) {
  if (Printer::Unit == 0) return I16(x);
  return I16(static_cast<LONGINT>(DIV<int64_t>(static_cast<int64_t>(x) * Display::Unit, Printer::Unit)));
}

// The floor of the distance between two points.
LONGINT Distance(LONGINT x0, LONGINT y0, LONGINT x1, LONGINT y1) {
  LONGINT dx = x1 - x0, dy = y1 - y0;
  REAL s = static_cast<REAL>(static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy);
  return static_cast<LONGINT>(std::floor(Math::sqrt(s)));
}

// The extremes of n coordinates, starting from the widest 16-bit range.
struct Box {
  LONGINT minx = 32767, maxx = -32768, miny = 32767, maxy = -32768;
  void Add(LONGINT x, LONGINT y) {
    if (x < minx) minx = x;
    if (x > maxx) maxx = x;
    if (y < miny) miny = y;
    if (y > maxy) maxy = y;
  }
};

Box PointBox(Point p) {
  Box b;
  for (; p != nullptr; p = p->next) b.Add(p->x, p->y);
  return b;
}

Box PolyBox(INTEGER n) {
  Box b;
  for (INTEGER i = 0; i < n; ++i) b.Add(u[i], v[i]);
  return b;
}

void ShiftPoints(Figure F, LONGINT dx, LONGINT dy) {
  for (Point p = F->points; p != nullptr; p = p->next) {
    p->x = I16(p->x + dx);
    p->y = I16(p->y + dy);
  }
}

// Sets the frame found relative to the figure, shifts the points into it and
// makes it relative to the parent.
void Fit(Figure F, LONGINT X, LONGINT Y, LONGINT W, LONGINT H, INTEGER& rX, INTEGER& rY,
         INTEGER& rW, INTEGER& rH) {
  ShiftPoints(F, -X, -Y);
  INTEGER fx = F->X, fy = F->Y;
  rX = I16(X + fx);
  rY = I16(Y + fy);
  rW = I16(W);
  rH = I16(H);
}

// Scales the coordinate a anchored at lo from the extent span to len.
INTEGER Scale(LONGINT a, LONGINT lo, LONGINT len, LONGINT span) {
  return I16(lo + static_cast<LONGINT>(DIV<int64_t>(static_cast<int64_t>(a - lo) * len, span)));
}

void ScalePoints(Figure F, const Box& b, INTEGER W, INTEGER H) {
  LONGINT m = 2 * Margin(F);
  for (Point p = F->points; p != nullptr; p = p->next) {
    p->x = Scale(p->x, b.minx, W - m, b.maxx - b.minx + 1);
    p->y = Scale(p->y, b.miny, H - m, b.maxy - b.miny + 1);
  }
}

bool TwoPoints(Figure F) { return F->points != nullptr && F->points->next != nullptr; }

// Whether (MX, MY) lies near one of the n - 1 segments of the polygon
// buffers at (x, y), and near the closing segment when closing.
BOOLEAN NearPoly(INTEGER n, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY, BOOLEAN closing) {
  for (INTEGER i = 1; i < n; ++i) {
    if (Effects::InLineVicinity(MX, MY, I16(x + u[i - 1]), I16(y + v[i - 1]), I16(x + u[i]),
                                I16(y + v[i])))
      return true;
  }
  return closing && n > 1 &&
         Effects::InLineVicinity(MX, MY, I16(x + u[n - 1]), I16(y + v[n - 1]), I16(x + u[0]),
                                 I16(y + v[0]));
}

// The points of a polyline into the buffers, cut to what they hold with
// room for the closing point.
INTEGER LineToPoly(Figure F, INTEGER x, INTEGER y, BOOLEAN toPrinter) {
  INTEGER n = 0;
  for (Point p = F->points; p != nullptr && n < MaxPoly - 1; p = p->next) {
    u[n] = I16(x + (toPrinter ? Dev(p->x) : p->x));
    v[n] = I16(y + (toPrinter ? Dev(p->y) : p->y));
    ++n;
  }
  if (ClosedOrFilled(F) && n > 2) {
    u[n] = u[0];
    v[n] = v[0];
    ++n;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

Point AddPoint(Figure F, INTEGER x, INTEGER y) {
  Point p = new PointDesc();
  p->x = x;
  p->y = y;
  Point last = Last(F->points);
  if (last == nullptr) {
    F->points = p;
  } else {
    last->next = p;
    p->prev = last;
  }
  return p;
}

Point ThisPoint(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY) {
  for (Point p = F->points; p != nullptr; p = p->next)
    if (Effects::Invicinity(MX, MY, I16(x + p->x), I16(y + p->y))) return p;
  return nullptr;
}

void ThisFrame(Figure F, INTEGER X, INTEGER Y, Display::Frame& F1, INTEGER& u0, INTEGER& v0) {
  Objects::Handler h = F->handle;
  F->handle = &Gadgets::EmptyHandler;
  Gadgets::ThisFrame(X, Y, F1, u0, v0);
  F->handle = h;
}

BOOLEAN HasCmdAttr(Figure F, const char* name) { return Gadgets::HasCmdAttr(F, name); }

Display::Pattern GetPat(INTEGER n) {
  if (n >= 1 && n < NofPatterns && Printer3::Pattern[n] != nullptr) return Printer3::Pattern[n];
  return Display::solid;
}

BOOLEAN Inside(Point p, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY) {
  if (p == nullptr) return false;
  int count = 0;
  for (Point a = p; a != nullptr; a = a->next) {
    Point b = a->next != nullptr ? a->next : p;
    LONGINT x1 = x + a->x, y1 = y + a->y, x2 = x + b->x, y2 = y + b->y;
    if ((MY >= y1) == (MY >= y2)) continue;
    LONGINT xi;
    if (y1 < y2)
      xi = x1 + static_cast<LONGINT>(DIV<int64_t>(static_cast<int64_t>(MY - y1) * (x2 - x1), y2 - y1));
    else
      xi = x1 + static_cast<LONGINT>(DIV<int64_t>(static_cast<int64_t>(MY - y1) * (x1 - x2), y1 - y2));
    if (xi >= MX) ++count;
  }
  return count % 2 == 1;
}

// ---------------------------------------------------------------------------
// Lines

void DrawLine(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point p, INTEGER mode) {
  Pen pen = PenOf(F, mode);
  if (p == nullptr) {
    INTEGER n = LineToPoly(F, x, y, false);
    SET style = IN(filled, F->flags) && n > 2 && mode != outline ? SETOF(Display3::filled) : 0;
    Display3::Poly(M, F->col, pen.pat, u, v, n, pen.width, style, pen.mode);
    return;
  }
  Point before = p->prev, after = p->next;
  if (ClosedOrFilled(F)) {
    if (before == nullptr) before = Last(F->points);
    if (after == nullptr) after = F->points;
  }
  if (before == p) before = nullptr;
  if (after == p) after = nullptr;
  if (before != nullptr)
    Display3::Line(M, F->col, pen.pat, I16(x + before->x), I16(y + before->y), I16(x + p->x),
                   I16(y + p->y), pen.width, pen.mode);
  if (after != nullptr && after != before)
    Display3::Line(M, F->col, pen.pat, I16(x + p->x), I16(y + p->y), I16(x + after->x),
                   I16(y + after->y), pen.width, pen.mode);
}

void PrintLine(Figure F, Display3::Mask M, INTEGER x, INTEGER y) {
  INTEGER n = LineToPoly(F, x, y, true);
  SET style = IN(filled, F->flags) && n > 2 ? SETOF(Display3::filled) : 0;
  Printer3::Poly(M, F->col, GetPat(F->patno), u, v, n, Dev(F->width), style, Display::replace);
}

void NormalizeLine(Figure F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H) {
  Box b = PointBox(F->points);
  LONGINT c = Margin(F);
  Fit(F, b.minx - c, b.miny - c, b.maxx - b.minx + 1 + 2 * c, b.maxy - b.miny + 1 + 2 * c, X, Y,
      W, H);
}

void ModifyLine(Figure F, INTEGER W, INTEGER H) { ScalePoints(F, PointBox(F->points), W, H); }

BOOLEAN HitTestLine(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY) {
  if (IN(filled, F->flags) && Inside(F->points, x, y, MX, MY)) return true;
  for (Point p = F->points; p != nullptr && p->next != nullptr; p = p->next) {
    Point q = p->next;
    if (Effects::InLineVicinity(MX, MY, I16(x + p->x), I16(y + p->y), I16(x + q->x), I16(y + q->y)))
      return true;
  }
  Point last = Last(F->points);
  return ClosedOrFilled(F) && last != nullptr && last != F->points &&
         Effects::InLineVicinity(MX, MY, I16(x + last->x), I16(y + last->y), I16(x + F->points->x),
                                 I16(y + F->points->y));
}

// ---------------------------------------------------------------------------
// Circles: the first point is the centre, the second lies on the circle.

namespace {
LONGINT Radius(Figure F) {
  Point c = F->points, q = c->next;
  return Distance(c->x, c->y, q->x, q->y);
}
}  // namespace

void DrawCircle(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point, INTEGER mode) {
  if (!TwoPoints(F)) return;
  Pen pen = PenOf(F, mode);
  SET style = IN(filled, F->flags) && mode != outline ? SETOF(Display3::filled) : 0;
  Display3::Circle(M, F->col, pen.pat, I16(x + F->points->x), I16(y + F->points->y),
                   I16(Radius(F)), pen.width, style, pen.mode);
}

void PrintCircle(Figure F, Display3::Mask M, INTEGER x, INTEGER y) {
  if (!TwoPoints(F)) return;
  SET style = IN(filled, F->flags) ? SETOF(Display3::filled) : 0;
  Printer3::Circle(M, F->col, GetPat(F->patno), I16(x + Dev(F->points->x)),
                   I16(y + Dev(F->points->y)), Dev(Radius(F)), Dev(F->width), style,
                   Display::replace);
}

void NormalizeCircle(Figure F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H) {
  if (!TwoPoints(F)) return;
  LONGINT c = Margin(F) + Radius(F);
  Fit(F, F->points->x - c, F->points->y - c, 2 * c, 2 * c, X, Y, W, H);
}

void ModifyCircle(Figure F, INTEGER W, INTEGER H) {
  if (!TwoPoints(F)) return;
  LONGINT m = 2 * Margin(F);
  LONGINT r1 = DIVL(std::min<LONGINT>(W - m, H - m), 2);
  LONGINT d = r1 - Radius(F);
  Point c = F->points, q = c->next;
  c->x = I16(c->x + d);
  c->y = I16(c->y + d);
  q->x = I16(c->x + r1);
  q->y = c->y;
}

BOOLEAN HitTestCircle(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY) {
  if (!TwoPoints(F)) return false;
  LONGINT cx = x + F->points->x, cy = y + F->points->y;
  if (IN(Gadgets::selected, F->state) && Effects::Invicinity(MX, MY, I16(cx), I16(cy))) return true;
  LONGINT d = Distance(cx, cy, MX, MY), r = Radius(F);
  if (IN(filled, F->flags)) return d < r + Effects::gravity / 2;
  return std::abs(d - r) <= Effects::gravity;
}

// ---------------------------------------------------------------------------
// Rectangles: two points at opposite corners.

namespace {
struct Rc {
  LONGINT X, Y, W, H;
};
Rc RectOf(Figure F) {
  Point p = F->points, q = p->next;
  return {std::min(p->x, q->x), std::min(p->y, q->y), std::abs(q->x - p->x) + 1,
          std::abs(q->y - p->y) + 1};
}
}  // namespace

void DrawRect(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point, INTEGER mode) {
  if (!TwoPoints(F)) return;
  Pen pen = PenOf(F, mode);
  Rc r = RectOf(F);
  if (IN(filled, F->flags) && mode != outline)
    Display3::FillPattern(M, F->col, pen.pat, 0, 0, I16(x + r.X), I16(y + r.Y), I16(r.W), I16(r.H),
                          mode);
  else
    Display3::Rect(M, F->col, pen.pat, I16(x + r.X), I16(y + r.Y), I16(r.W), I16(r.H), pen.width,
                   pen.mode);
}

void PrintRect(Figure F, Display3::Mask M, INTEGER x, INTEGER y) {
  if (!TwoPoints(F)) return;
  Rc r = RectOf(F);
  INTEGER X = I16(x + Dev(r.X)), Y = I16(y + Dev(r.Y)), W = Dev(r.W), H = Dev(r.H);
  if (IN(filled, F->flags))
    Printer3::FillPattern(M, F->col, GetPat(F->patno), 0, 0, X, Y, W, H, Display::replace);
  else
    Printer3::Rect(M, F->col, GetPat(F->patno), X, Y, W, H, Dev(F->width), Display::replace);
}

void NormalizeRect(Figure F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H) {
  if (!TwoPoints(F)) return;
  Rc r = RectOf(F);
  Fit(F, r.X - 2, r.Y - 2, r.W + 4, r.H + 4, X, Y, W, H);
}

void ModifyRect(Figure F, INTEGER W, INTEGER H) {
  if (!TwoPoints(F)) return;
  Point p = F->points, q = p->next;
  if (p->x > q->x) p->x = I16(q->x + W - 5); else q->x = I16(p->x + W - 5);
  if (p->y > q->y) p->y = I16(q->y + H - 5); else q->y = I16(p->y + H - 5);
}

BOOLEAN HitTestRect(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY) {
  INTEGER X = I16(x - 2), Y = I16(y - 2), W = I16(F->W + 4), H = I16(F->H + 4);
  if (IN(filled, F->flags)) return Effects::Inside(MX, MY, X, Y, W, H);
  return Effects::InBorder(MX, MY, X, Y, W, H);
}

namespace {
// An engraved double border, filled inside when there is room.
template <typename R3, typename Fill>
void Rect3DShape(Figure F, Display3::Mask M, LONGINT X, LONGINT Y, LONGINT W, LONGINT H, LONGINT b,
                 INTEGER mode, R3 rect3D, Fill fill) {
  rect3D(M, Display3::bottomC, Display3::topC, I16(X), I16(Y), I16(W), I16(H), I16(b), mode);
  rect3D(M, Display3::topC, Display3::bottomC, I16(X + b), I16(Y + b), I16(W - 2 * b),
         I16(H - 2 * b), I16(b), mode);
  if (4 * b < std::min(W, H) && IN(filled, F->flags))
    fill(M, F->col, GetPat(F->patno), 0, 0, I16(X + 2 * b), I16(Y + 2 * b), I16(W - 4 * b),
         I16(H - 4 * b), mode);
}
}  // namespace

void DrawRect3D(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point, INTEGER mode) {
  if (!TwoPoints(F)) return;
  Rc r = RectOf(F);
  if (mode == outline) {
    Display3::Rect(M, F->col, Display::solid, I16(x + r.X), I16(y + r.Y), I16(r.W), I16(r.H), 1,
                   Display::invert);
    return;
  }
  Rect3DShape(F, M, x + r.X, y + r.Y, r.W, r.H, F->width, mode, &Display3::Rect3D,
              &Display3::FillPattern);
}

void PrintRect3D(Figure F, Display3::Mask M, INTEGER x, INTEGER y) {
  if (!TwoPoints(F)) return;
  Rc r = RectOf(F);
  Rect3DShape(F, M, x + Dev(r.X), y + Dev(r.Y), Dev(r.W), Dev(r.H), Dev(F->width), Display::replace,
              &Printer3::Rect3D, &Printer3::FillPattern);
}

// ---------------------------------------------------------------------------
// Splines. Every assignment rounds to a 32-bit real; the operations inside
// one are carried out in extended precision, so that the same points give the
// same polyline on every build. An assignment of a single sum, difference,
// product or quotient of two REALs is computed in REAL arithmetic: the
// extended format has more than twice REAL's bits plus two, so its result
// rounded again to REAL is the exact result rounded once. Assignments of
// several operations go through the extended format, apart from those that
// round only once, which RoundedOnce takes in LONGREAL where that gives the
// same REAL.
//
// The tridiagonal systems of both coordinates have the same matrix, made of
// the knot intervals alone, so it is built and eliminated once per curve and
// the right-hand sides of x and y are carried through it together.

namespace {

using EXT = long double;
inline REAL R(EXT x) { return static_cast<REAL>(x); }
using Knots = REAL[MaxKnots];

// The extremes of a polyline's points.
struct Extent {
  INTEGER x1, y1, x2, y2;
};

// The floor of a finite curve coordinate as a 16-bit integer, held at the
// range's ends; callers keep non-finite values away.
INTEGER Floor16(REAL x) {
  x = std::min(std::max(x, -32768.0f), 32767.0f);
  int i = static_cast<int>(x);  // toward zero: one less below an integer
  return static_cast<INTEGER>(i - (x < static_cast<REAL>(i) ? 1 : 0));
}

bool Finite(REAL x) { return std::isfinite(x); }

// Where an extended assignment rounds only once (its other operations are
// exact), the same operations in LONGREAL round the same exact value once
// too, and both give the same REAL unless the LONGREAL result x lies on a
// midpoint between two REALs. Puts that REAL into r, or returns false for a
// midpoint and for results outside the normal REALs, where only the extended
// computation tells. A zero is exact: no product or sum of REALs here
// rounds to zero from a value that is not.
bool RoundedOnce(LONGREAL x, REAL& r) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint64_t e = (bits << 1) >> 53;  // the exponent; a zero's is 0
  if ((e - (1023 - 126) > 2 * 126 && x != 0) || (bits & 0x1FFFFFFF) == 0x10000000) return false;
  r = static_cast<REAL>(x);
  return true;
}

// The reciprocal of an interval, or z for an empty one. The parameters are
// 0 or at least 1 and below 2^25, so that their difference is exact in
// LONGREAL: its quotient rounds once.
REAL Recip(REAL t0, REAL t1, REAL z) {
  if (t1 == t0) return z;
  REAL r;
  if (RoundedOnce(1.0 / (static_cast<LONGREAL>(t1) - t0), r)) return r;
  return R(1.0L / (static_cast<EXT>(t1) - t0));
}

// v - p·q with the product exact: extended and LONGREAL each round once.
REAL SubProduct(REAL v, REAL p, REAL q) {
  REAL r;
  if (RoundedOnce(static_cast<LONGREAL>(v) - static_cast<LONGREAL>(p) * q, r)) return r;
  return R(static_cast<EXT>(v) - static_cast<EXT>(p) * q);
}

// 3·(v[i + 1] - v[i])·h·h: with 16-bit knots only the last product rounds.
// The extended computation, for the few results RoundedOnce leaves, is kept
// out of line so that the rest goes inline.
[[gnu::noinline]] REAL ExtendedRhs(const Knots& v, int i, REAL h) {
  return R(3.0L * (static_cast<EXT>(v[i + 1]) - v[i]) * h * h);
}

inline REAL Rhs(const Knots& v, int i, REAL h) {
  REAL r;
  if (RoundedOnce(3.0 * (static_cast<LONGREAL>(v[i + 1]) - v[i]) * h * h, r)) return r;
  return ExtendedRhs(v, i, h);
}

// Solves the symmetric tridiagonal system of order n (a diagonal, b upper,
// c lower) for each right-hand side in d, in place, by elimination without
// pivoting: c becomes the multipliers and a the pivots. Each right-hand side
// is carried forward in the same pass as the elimination, one row behind,
// which is the order of the separate passes row by row.
template <size_t K>
void SolveTriDiag(Knots& a, const Knots& b, Knots& c, int n, Knots* const (&d)[K]) {
  for (int i = 1; i <= n - 1; ++i) {
    c[i] = c[i] / a[i];
    REAL q = c[i] * b[i];
    a[i + 1] = a[i + 1] - q;
#pragma GCC unroll 4
    for (Knots* v : d) {
      REAL p = c[i] * (*v)[i];
      (*v)[i + 1] = (*v)[i + 1] - p;
    }
  }
  for (Knots* v : d) (*v)[n] = (*v)[n] / a[n];
  for (int i = n - 1; i >= 1; --i)
#pragma GCC unroll 4
    for (Knots* v : d) {
      REAL q = SubProduct((*v)[i], (*v)[i + 1], b[i]);
      (*v)[i] = q / a[i];
    }
}

// The knots of a curve and their first derivatives by the parameter.
struct Curve {
  Knots t = {}, x = {}, y = {}, dx = {}, dy = {};
  Knots inv = {};  // inv[i]: the reciprocal of the interval t[i - 1]..t[i], 1 for an empty one
  int n = 0;       // the number of knots
  Box box;         // the extremes of the knots
  // The closed solver's reciprocal, 0 for an empty interval.
  REAL ClosedRecip(int i) const { return t[i] != t[i - 1] ? inv[i] : 0.0f; }
};

// The first derivatives of the natural spline through the knots.
void NatSplineDerivates(Curve& C) {
  const int n = C.n;
  Knots a = {}, b = {}, c = {};
  REAL h = C.inv[2];
  a[1] = 2.0f * h;
  b[1] = h;
  c[1] = h;
  REAL rx = Rhs(C.x, 1, h), ry = Rhs(C.y, 1, h);
  C.dx[1] = rx;
  C.dy[1] = ry;
  for (int i = 2; i <= n - 1; ++i) {
    REAL h1 = C.inv[i + 1];
    b[i] = h1;
    a[i] = 2.0f * (h + h1);
    c[i] = h1;
    REAL r1x = Rhs(C.x, i, h1), r1y = Rhs(C.y, i, h1);
    C.dx[i] = rx + r1x;
    C.dy[i] = ry + r1y;
    h = h1;
    rx = r1x;
    ry = r1y;
  }
  a[n] = 2.0f * b[n - 1];
  C.dx[n] = rx;
  C.dy[n] = ry;
  SolveTriDiag(a, b, c, n, {&C.dx, &C.dy});
}

// The first derivatives of the periodic spline; knot n repeats knot 1. The
// cyclic system is solved by reducing its corners and correcting the
// solution by a multiple of the solution for z.
void ClSplineDerivates(Curve& C) {
  const int n = C.n;
  Knots a = {}, b = {}, c = {}, z = {};
  REAL hn = C.ClosedRecip(n);
  REAL rnx = Rhs(C.x, n - 1, hn), rny = Rhs(C.y, n - 1, hn);
  REAL h = C.ClosedRecip(2);
  b[1] = h;
  a[1] = 2.0f * h + hn;
  c[1] = h;
  z[1] = 1;
  REAL rx = Rhs(C.x, 1, h), ry = Rhs(C.y, 1, h);
  C.dx[1] = rx + rnx;
  C.dy[1] = ry + rny;
  for (int i = 2; i <= n - 2; ++i) {
    REAL h1 = C.ClosedRecip(i + 1);
    b[i] = h1;
    a[i] = 2.0f * (c[i - 1] + h1);
    c[i] = h1;
    REAL r1x = Rhs(C.x, i, h1), r1y = Rhs(C.y, i, h1);
    C.dx[i] = rx + r1x;
    C.dy[i] = ry + r1y;
    rx = r1x;
    ry = r1y;
  }
  a[n - 1] = 2.0f * b[n - 2] + hn;
  z[n - 1] = 1;
  C.dx[n - 1] = rx + rnx;
  C.dy[n - 1] = ry + rny;
  SolveTriDiag(a, b, c, n - 1, {&z, &C.dx, &C.dy});
  REAL q = R(static_cast<EXT>(z[1]) + z[n - 1] + (static_cast<EXT>(C.t[n]) - C.t[n - 1]));
  REAL fx = R((static_cast<EXT>(C.dx[1]) + C.dx[n - 1]) / q);
  REAL fy = R((static_cast<EXT>(C.dy[1]) + C.dy[n - 1]) / q);
  for (int i = 1; i <= n - 1; ++i) {
    C.dx[i] = SubProduct(C.dx[i], fx, z[i]);
    C.dy[i] = SubProduct(C.dy[i], fy, z[i]);
  }
  C.dx[n] = C.dx[1];
  C.dy[n] = C.dy[1];
}

struct Polynom {
  REAL a3, a2, a1, a0;
};

// The cubic Hermite segment from value a, slope c to value b, slope d over
// an interval whose reciprocal is H (1 for an empty interval).
Polynom GetPolynom(REAL a, REAL b, REAL c, REAL d, REAL H) {
  EXT H2 = static_cast<EXT>(H) * H;
  REAL m = (b - a) * H;  // knots are 16-bit integers: b - a is exact
  Polynom P;
  P.a3 = R(H2 * (static_cast<EXT>(c) + d - 2.0L * m));
  P.a2 = R(static_cast<EXT>(H) * (3.0L * m - 2.0L * c - d));
  P.a1 = c;
  P.a0 = a;
  return P;
}

// One coordinate stepped by forward differences.
struct Stepper {
  REAL val, d1, d2, d3;
  Stepper() = default;  // left unset: a segment table is filled before it is read
  explicit Stepper(const Polynom& P)
      : val(P.a0),
        d1(R(static_cast<EXT>(P.a1) + P.a2 + P.a3)),
        d2(R(2.0L * P.a2 + 6.0L * P.a3)),
        d3(6.0f * P.a3) {}
  void Step() {
    val = val + d1;
    d1 = d1 + d2;
    d2 = d2 + d3;
  }
};

#if defined(__x86_64__)
// The sum of x and y in LONGREAL, marking in bad the values where it rounded:
// the error of a rounded sum is found exactly from it and the operands.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d ExactSum(__m256d x, __m256d y, __m256d& bad) {
  const __m256d s = _mm256_add_pd(x, y), t = _mm256_sub_pd(s, x);
  const __m256d err = _mm256_add_pd(_mm256_sub_pd(x, _mm256_sub_pd(s, t)), _mm256_sub_pd(y, t));
  bad = _mm256_or_pd(bad, _mm256_cmp_pd(err, _mm256_setzero_pd(), _CMP_NEQ_UQ));
  return s;
}

// Marks the values that RoundedOnce would not take: a midpoint, or outside
// the normal REALs but for a zero.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d NotPlain(__m256d x) {
  const __m256i b = _mm256_castpd_si256(x), low = _mm256_set1_epi64x(0xFFFFFFFF);
  // Low words: the midpoints; high words: the exponents.
  const __m256i mid =
      _mm256_cmpeq_epi32(_mm256_and_si256(b, _mm256_set1_epi64x(0x1FFFFFFF)), _mm256_set1_epi64x(0x10000000));
  const __m256i e = _mm256_and_si256(_mm256_srli_epi32(b, 20), _mm256_set1_epi32(0x7FF));
  const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(1023 - 126), e),
                                      _mm256_cmpgt_epi32(e, _mm256_set1_epi32(1023 + 126)));
  const __m256i bad = _mm256_or_si256(_mm256_and_si256(mid, low), _mm256_andnot_si256(low, out));
  const __m256i either = _mm256_or_si256(bad, _mm256_shuffle_epi32(bad, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm256_andnot_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ), _mm256_castsi256_pd(either));
}

// The Steppers of GetPolynom over the segments j to j + 3 of one coordinate
// (values v, slopes dv, reciprocals of the intervals inv), four at once in
// LONGREAL: each extended operation there is exact in LONGREAL too, or is a
// product that rounds once, which RoundedOnce's test takes, and the results
// are then the same REALs. Sets s[0..3] and returns a bit per segment where
// that does not hold: its Stepper is to be made as it stands.
[[gnu::target("avx2")]] int SetUpSegments(const Knots& v, const Knots& dv, const Knots& inv, int j, Stepper (&s)[4]) {
  const __m128 af = _mm_loadu_ps(&v[j - 1]), hf = _mm_loadu_ps(&inv[j]);
  const __m128 mf = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(&v[j]), af), hf);
  const __m256d m = _mm256_cvtps_pd(mf), c = _mm256_cvtps_pd(_mm_loadu_ps(&dv[j - 1])),
                d = _mm256_cvtps_pd(_mm_loadu_ps(&dv[j]));
  const __m256d h = _mm256_cvtps_pd(hf), h2 = _mm256_mul_pd(h, h);  // 48 bits: exact
  const __m256d minus2 = _mm256_set1_pd(-2);
  __m256d bad = _mm256_setzero_pd();
  // a3 = H2·((c + d) - 2m), a2 = H·((3m - 2c) - d).
  const __m256d p3 = _mm256_mul_pd(h2, ExactSum(ExactSum(c, d, bad), _mm256_mul_pd(minus2, m), bad));
  const __m256d p2 = _mm256_mul_pd(
      h, ExactSum(ExactSum(_mm256_mul_pd(_mm256_set1_pd(3), m), _mm256_mul_pd(minus2, c), bad),
                  _mm256_sub_pd(_mm256_setzero_pd(), d), bad));
  bad = _mm256_or_pd(bad, _mm256_or_pd(NotPlain(p3), NotPlain(p2)));
  const __m128 a3f = _mm256_cvtpd_ps(p3);
  const __m256d a3 = _mm256_cvtps_pd(a3f), a2 = _mm256_cvtps_pd(_mm256_cvtpd_ps(p2));
  // d1 = (a1 + a2) + a3, d2 = 2·a2 + 6·a3 (both products exact).
  const __m256d d1 = ExactSum(ExactSum(c, a2, bad), a3, bad);
  const __m256d d2 = ExactSum(_mm256_add_pd(a2, a2), _mm256_mul_pd(_mm256_set1_pd(6), a3), bad);
  alignas(16) REAL r[4][4];
  _mm_store_ps(r[0], af);
  _mm_store_ps(r[1], _mm256_cvtpd_ps(d1));
  _mm_store_ps(r[2], _mm256_cvtpd_ps(d2));
  _mm_store_ps(r[3], _mm_mul_ps(_mm_set1_ps(6.0f), a3f));
  for (int i = 0; i < 4; ++i) {
    s[i].val = r[0][i];
    s[i].d1 = r[1][i];
    s[i].d2 = r[2][i];
    s[i].d3 = r[3][i];
  }
  return _mm256_movemask_pd(bad);
}
#endif

// The floor of a finite parameter interval.
int64_t FloorLen(LONGREAL len) {
  auto i = static_cast<int64_t>(len);
  return len < static_cast<LONGREAL>(i) ? i - 1 : i;
}

// A point of the curve as it is collected: x in the low half, y in the high.
uint32_t Pack(int x, int y) { return static_cast<uint16_t>(x) | static_cast<uint32_t>(y) << 16; }

// The polyline as it is collected: points kept so far and the last one kept.
// The points are packed, not yet moved; Unpack moves them into the buffers.
struct Collector {
  uint32_t* P;
  int k;                // the number of points kept
  int lastX, lastY;     // the last point kept
  unsigned s;           // a point is kept when it moved by more than s in x or y
  static constexpr int limit = MaxPoly - 2;  // room for the last knot and a closing point
  // Puts (x, y) at k and keeps it when it moved far enough.
  void Offer(int x, int y) {
    P[k] = Pack(x, y);
    bool keep = (static_cast<unsigned>(x + static_cast<int>(s) - lastX) > 2 * s) |
                (static_cast<unsigned>(y + static_cast<int>(s) - lastY) > 2 * s);
    lastX = keep ? x : lastX;
    lastY = keep ? y : lastY;
    k += keep;
  }
};

// Evaluates the K + 1 points of one segment, leaving out those whose
// coordinates are not both finite.
void EvalSegment(Stepper px, Stepper py, int64_t K, Collector& c) {
  for (int64_t i = 0; i <= K && c.k < Collector::limit; ++i) {
    if (Finite(px.val) && Finite(py.val)) c.Offer(Floor16(px.val), Floor16(py.val));
    px.Step();
    py.Step();
  }
}

// The same with both coordinates in one register, for a segment whose
// values stay finite: a value that is not finite stays so under the steps,
// so one test after the last step tells. Returns false, having kept
// nothing, for a segment that needs the checks of EvalSegment.
bool EvalFiniteSegment(const Stepper& px, const Stepper& py, int64_t K, Collector& c) {
#if defined(__SSE2__)
  __m128 val = _mm_setr_ps(px.val, py.val, 0, 0), d1 = _mm_setr_ps(px.d1, py.d1, 0, 0),
         d2 = _mm_setr_ps(px.d2, py.d2, 0, 0);
  const __m128 d3 = _mm_setr_ps(px.d3, py.d3, 0, 0);
  const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  uint32_t* const P = c.P;
  const int s = static_cast<int>(c.s);
  const unsigned s2 = 2 * c.s;
  int k = c.k, lastX = c.lastX, lastY = c.lastY;
  for (int64_t i = 0; i <= K && k < Collector::limit;) {
    // k grows by at most one a step: the next limit - k steps need no test of it.
    const int64_t m = std::min<int64_t>(K + 1 - i, Collector::limit - k);
#pragma GCC unroll 2
    for (int64_t j = 0; j < m; ++j) {
      // Floor16 of both: held at the range's ends, truncated, one less below.
      __m128 v = _mm_min_ps(_mm_max_ps(val, lo), hi);
      __m128i t = _mm_cvttps_epi32(v);
      __m128i f = _mm_add_epi32(t, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(t))));
      const int xy = _mm_cvtsi128_si32(_mm_packs_epi32(f, f));
      P[k] = static_cast<uint32_t>(xy);  // Collector::Offer, its register values kept apart
      const int x = static_cast<INTEGER>(xy & 0xFFFF), y = xy >> 16;
      const bool keep = (static_cast<unsigned>(x + s - lastX) > s2) | (static_cast<unsigned>(y + s - lastY) > s2);
      lastX = keep ? x : lastX;
      lastY = keep ? y : lastY;
      k += keep;
      val = _mm_add_ps(val, d1);
      d1 = _mm_add_ps(d1, d2);
      d2 = _mm_add_ps(d2, d3);
    }
    i += m;
  }
  if ((_mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(val, val), _mm_setzero_ps())) & 3) != 3) return false;
  c.k = k;
  c.lastX = lastX;
  c.lastY = lastY;
  return true;
#else
  (void)px, (void)py, (void)K, (void)c;
  return false;
#endif
}

// Moves the packed points P[0..n) by (ox, oy) into X, Y, wrapping as 16-bit
// integers, and puts their extremes into e.
void Unpack(const uint32_t* P, int n, int ox, int oy, INTEGER* X, INTEGER* Y, Extent& e) {
  int i = 0;
  INTEGER x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
#if defined(__SSE2__)
  const __m128i dx = _mm_set1_epi16(static_cast<int16_t>(ox)), dy = _mm_set1_epi16(static_cast<int16_t>(oy));
  __m128i lx = _mm_set1_epi16(32767), ly = lx, hx = _mm_set1_epi16(-32768), hy = hx;
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i + 4));
    // The low halves sign-extended and the high halves, each packed back to eight.
    const __m128i xs = _mm_add_epi16(
        _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16)), dx);
    const __m128i ys = _mm_add_epi16(_mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)), dy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(X + i), xs);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Y + i), ys);
    lx = _mm_min_epi16(lx, xs);
    hx = _mm_max_epi16(hx, xs);
    ly = _mm_min_epi16(ly, ys);
    hy = _mm_max_epi16(hy, ys);
  }
  alignas(16) INTEGER w[4][8];
  _mm_store_si128(reinterpret_cast<__m128i*>(w[0]), lx);
  _mm_store_si128(reinterpret_cast<__m128i*>(w[1]), ly);
  _mm_store_si128(reinterpret_cast<__m128i*>(w[2]), hx);
  _mm_store_si128(reinterpret_cast<__m128i*>(w[3]), hy);
  for (int j = 0; j < 8; ++j) {
    x1 = std::min(x1, w[0][j]);
    y1 = std::min(y1, w[1][j]);
    x2 = std::max(x2, w[2][j]);
    y2 = std::max(y2, w[3][j]);
  }
#endif
  for (; i < n; ++i) {
    X[i] = static_cast<INTEGER>(static_cast<int16_t>(P[i] & 0xFFFF) + ox);
    Y[i] = static_cast<INTEGER>(static_cast<int16_t>(P[i] >> 16) + oy);
    x1 = std::min(x1, X[i]);
    y1 = std::min(y1, Y[i]);
    x2 = std::max(x2, X[i]);
    y2 = std::max(y2, Y[i]);
  }
  e = {x1, y1, x2, y2};
}

// A segment of the curve as it is stepped.
struct Segment {
  Stepper px, py;
  int64_t K;  // the last step; -1 for none
};

// Whether SetUp may set up four segments at once.
bool WideSetUp() {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2") != 0;
  return wide;
#else
  return false;
#endif
}

// The Steppers of segments 2..n of C into seg, four at once where wide
// (the same REALs as one at a time).
void SetUp(const Curve& C, bool wide, Segment* seg) {
  const int n = C.n;
  auto plain = [&C, seg](int j) {
    seg[j].px = Stepper(GetPolynom(C.x[j - 1], C.x[j], C.dx[j - 1], C.dx[j], C.inv[j]));
    seg[j].py = Stepper(GetPolynom(C.y[j - 1], C.y[j], C.dy[j - 1], C.dy[j], C.inv[j]));
  };
  int w = 2;  // the first segment not yet set up
#if defined(__x86_64__)
  for (; wide && w + 3 <= n; w += 4) {
    Stepper sx[4], sy[4];
    const int bad = SetUpSegments(C.x, C.dx, C.inv, w, sx) | SetUpSegments(C.y, C.dy, C.inv, w, sy);
    for (int l = 0; l < 4; ++l) {
      if (bad & (1 << l)) {
        plain(w + l);
      } else {
        seg[w + l].px = sx[l];
        seg[w + l].py = sy[l];
      }
    }
  }
#else
  (void)wide;
#endif
  for (; w <= n; ++w) plain(w);
}

// Evaluates the n - 1 segments into X, Y, keeping the points that moved by
// more than the step threshold. The evaluation stops where the buffers are
// full, leaving room for the last knot and one closing point.
void MakePoly(const Curve& C, INTEGER* X, INTEGER* Y, INTEGER& k, int ox, int oy, Extent& e) {
  const int n = C.n;
  uint32_t P[MaxPoly];
  const int x0 = Floor16(C.x[1]), y0 = Floor16(C.y[1]);
  P[0] = Pack(x0, y0);
  LONGINT ext = std::max(C.box.maxx - C.box.minx, C.box.maxy - C.box.miny);
  LONGINT s = DIVL(DIVL(3 * ext, n), 20);
  s = std::min<LONGINT>(std::max<LONGINT>(s, 1), 4);
  Collector c{P, 1, x0, y0, static_cast<unsigned>(s)};
  // All segments are set up before any is stepped: the set-ups then overlap
  // one another instead of waiting for the end of each segment's steps.
  Segment seg[MaxKnots];
  SetUp(C, WideSetUp(), seg);
  for (int j = 2; j <= n; ++j) {
    LONGREAL len = static_cast<LONGREAL>(C.t[j]) - static_cast<LONGREAL>(C.t[j - 1]);
    seg[j].K = std::isfinite(len) ? FloorLen(len) : -1;
  }
  for (int j = 2; j <= n && c.k < Collector::limit; ++j) {
    const Segment& g = seg[j];
    if (!EvalFiniteSegment(g.px, g.py, g.K, c)) EvalSegment(g.px, g.py, g.K, c);
  }
  P[c.k] = Pack(Floor16(C.x[n]), Floor16(C.y[n]));
  k = static_cast<INTEGER>(c.k + 1);
  Unpack(P, k, ox, oy, X, Y, e);
}

// SplineToPoly with every point moved by (ox, oy).
// The extremes of the points go into e (left as they are for none).
// The knots of the spline through the points from p and their derivatives;
// C.n is 0 for no point.
void MakeCurve(Point p, BOOLEAN isClosed, Curve& C) {
  int N = 0;
  int most = isClosed ? MaxSplinePoints : MaxSplinePoints + 1;
  for (; p != nullptr && N < most; p = p->next) {
    ++N;
    C.x[N] = p->x;
    C.y[N] = p->y;
    C.box.Add(p->x, p->y);  // the floors of the knots: they are integers
  }
  C.n = 0;
  if (N == 0) return;
  int m = N;
  if (isClosed) {
    C.x[N + 1] = C.x[1];
    C.y[N + 1] = C.y[1];
    m = N + 1;
  }
  C.n = m;
  for (int i = 2; i <= m; ++i) {
    REAL ex = C.x[i] - C.x[i - 1], ey = C.y[i] - C.y[i - 1];
    // 16-bit differences: the squares and their sum are exact in LONGREAL.
    REAL sq = static_cast<REAL>(static_cast<LONGREAL>(ex) * ex + static_cast<LONGREAL>(ey) * ey);
    C.t[i] = C.t[i - 1] + Math::sqrt(sq);
    C.inv[i] = Recip(C.t[i - 1], C.t[i], 1);
  }
  if (m >= 2) {
    if (isClosed) ClSplineDerivates(C); else NatSplineDerivates(C);
  }
}

void SplineToPolyAt(Point p, BOOLEAN isClosed, INTEGER* X, INTEGER* Y, INTEGER& n, INTEGER ox, INTEGER oy,
                    Extent& e) {
  Curve C;
  MakeCurve(p, isClosed, C);
  n = 0;
  if (C.n > 0) MakePoly(C, X, Y, n, ox, oy, e);
}

}  // namespace

void SplineToPoly(Point p, BOOLEAN isClosed, INTEGER* X, INTEGER* Y, INTEGER& n) {
  Extent e{};
  SplineToPolyAt(p, isClosed, X, Y, n, 0, 0, e);
}

int SplineSteps(Point p, BOOLEAN isClosed, BOOLEAN wide, REAL (*s)[8]) {
  Curve C;
  MakeCurve(p, isClosed, C);
  Segment seg[MaxKnots];
  SetUp(C, wide && WideSetUp(), seg);
  for (int j = 2; j <= C.n; ++j) {
    const Stepper& x = seg[j].px;
    const Stepper& y = seg[j].py;
    const REAL r[8] = {x.val, x.d1, x.d2, x.d3, y.val, y.d1, y.d2, y.d3};
    std::copy(r, r + 8, s[j]);
  }
  return C.n;
}

void DrawSpline(Figure F, Display3::Mask M, INTEGER x, INTEGER y, Point, INTEGER mode) {
  Pen pen = PenOf(F, mode);
  INTEGER n;
  Extent e{};
  SplineToPolyAt(F->points, IN(closed, F->flags), u, v, n, x, y, e);
  SET style = 0;
  if (IN(filled, F->flags)) {
    if (mode == outline && n > 0) {
      u[n] = u[0];
      v[n] = v[0];
      ++n;
    } else if (mode != outline) {
      style = SETOF(Display3::filled);
    }
  }
  if (n > 0) Display3::PolyWithin(M, F->col, pen.pat, u, v, n, pen.width, style, pen.mode, e.x1, e.y1, e.x2, e.y2);
}

void PrintSpline(Figure F, Display3::Mask M, INTEGER x, INTEGER y) {
  PointDesc* first = nullptr;
  PointDesc* last = nullptr;
  for (Point p = F->points; p != nullptr; p = p->next) {
    Point q = new PointDesc();
    q->x = Dev(p->x);
    q->y = Dev(p->y);
    q->prev = last;
    if (last == nullptr) first = q; else last->next = q;
    last = q;
  }
  INTEGER n;
  Extent e{};
  SplineToPolyAt(first, IN(closed, F->flags), u, v, n, x, y, e);
  SET style = IN(filled, F->flags) ? SETOF(Display3::filled) : 0;
  Printer3::Poly(M, F->col, GetPat(F->patno), u, v, n, Dev(F->width), style, Display::replace);
}

void NormalizeSpline(Figure F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H) {
  INTEGER n;
  SplineToPoly(F->points, IN(closed, F->flags), u, v, n);
  Box b = PolyBox(n);
  LONGINT c = Margin(F);
  Fit(F, b.minx - c, b.miny - c, b.maxx - b.minx + 1 + 2 * c, b.maxy - b.miny + 1 + 2 * c, X, Y,
      W, H);
}

void ModifySpline(Figure F, INTEGER W, INTEGER H) {
  INTEGER n;
  SplineToPoly(F->points, IN(closed, F->flags), u, v, n);
  ScalePoints(F, PolyBox(n), W, H);
}

BOOLEAN HitTestSpline(Figure F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY) {
  if (IN(filled, F->flags) && Inside(F->points, x, y, MX, MY)) return true;
  INTEGER n;
  SplineToPoly(F->points, IN(closed, F->flags), u, v, n);
  return NearPoly(n, x, y, MX, MY, ClosedOrFilled(F));
}

// ---------------------------------------------------------------------------
// Init and generators

namespace {

void InitFigure(Figure F, Objects::Handler h, Methods m, bool isEditable) {
  F->width = 1;
  F->state = INCL(F->state, Gadgets::transparent);
  if (isEditable) F->flags = INCL(F->flags, editable);
  F->handle = h;
  F->col = 15;
  F->methods = m;
}

void FitInto(Figure F) {
  INTEGER X = F->X, Y = F->Y, W = F->W, H = F->H;
  F->methods->Normalize(F, X, Y, W, H);
  F->X = X;
  F->Y = Y;
  F->W = W;
  F->H = H;
}

}  // namespace

void InitLine(Figure F, INTEGER x1, INTEGER y1, INTEGER x2, INTEGER y2) {
  InitFigure(F, &LineHandler, LineMethods, true);
  F->patno = 0;
  AddPoint(F, x1, y1);
  AddPoint(F, x2, y2);
  FitInto(F);
}

void InitCircle(Figure F, INTEGER r) {
  InitFigure(F, &CircleHandler, CircleMethods, false);
  F->patno = 0;
  AddPoint(F, 0, 0);
  AddPoint(F, r, 0);
  FitInto(F);
}

void InitRect(Figure F, INTEGER w, INTEGER h) {
  InitFigure(F, &RectHandler, RectMethods, false);
  F->patno = 0;
  AddPoint(F, 0, h);
  AddPoint(F, w, 0);
  FitInto(F);
}

void InitRect3D(Figure F, INTEGER w, INTEGER h) {
  InitFigure(F, &Rect3DHandler, Rect3DMethods, false);
  F->patno = 0;
  AddPoint(F, 0, h);
  AddPoint(F, w, 0);
  FitInto(F);
}

void InitSpline(Figure F) {
  InitFigure(F, &SplineHandler, SplineMethods, true);
  AddPoint(F, 0, 20);
  AddPoint(F, 20, 0);
  AddPoint(F, 20, 20);
  AddPoint(F, 30, 30);
  FitInto(F);
}

void NewLine() {
  Figure F = new FigureDesc();
  InitLine(F, 0, 0, 20, 20);
  Objects::NewObj = F;
}
void NewCircle() {
  Figure F = new FigureDesc();
  InitCircle(F, 20);
  Objects::NewObj = F;
}
void NewRect() {
  Figure F = new FigureDesc();
  InitRect(F, 30, 20);
  Objects::NewObj = F;
}
void NewRect3D() {
  Figure F = new FigureDesc();
  InitRect3D(F, 30, 20);
  Objects::NewObj = F;
}
void NewSpline() {
  Figure F = new FigureDesc();
  InitSpline(F);
  Objects::NewObj = F;
}

// ---------------------------------------------------------------------------
// The handler

namespace {

// Fits the frame to the shape and announces the change; dX, dY: how far the
// frame moved.
void Refit(Figure F, INTEGER& dX, INTEGER& dY) {
  Display::ModifyMsg M{};
  F->methods->Normalize(F, M.X, M.Y, M.W, M.H);
  dX = I16(M.X - F->X);
  dY = I16(M.Y - F->Y);
  if (M.X == F->X && M.Y == F->Y && M.W == F->W && M.H == F->H) return;
  Objects::Stamp(M);
  M.F = F;
  M.id = Display::extend;
  M.mode = Display::display;
  M.dX = dX;
  M.dY = dY;
  M.dW = I16(M.W - F->W);
  M.dH = I16(M.H - F->H);
  M.res = -1;
  Display::Broadcast(M);
}

void Refit(Figure F) {
  INTEGER dX, dY;
  Refit(F, dX, dY);
}

// The range of point counts a kind keeps.
void CountRange(Figure F, LONGINT& lo, LONGINT& hi) {
  if (F->methods == SplineMethods) {
    lo = 1;
    hi = MaxSplinePoints;
  } else if (F->methods == LineMethods) {
    lo = 2;
    hi = MaxPoly - 1;
  } else {
    lo = 2;
    hi = 2;
  }
}

void Store(Figure F, Files::Rider& R) {
  Files::WriteInt(R, version);
  Files::WriteInt(R, F->col);
  Files::WriteInt(R, F->width);
  Files::WriteInt(R, F->patno);
  Files::WriteSet(R, F->flags);
  Files::WriteInt(R, I16(Count(F->points)));
  for (Point p = F->points; p != nullptr; p = p->next) {
    Files::WriteInt(R, p->x);
    Files::WriteInt(R, p->y);
  }
}

// Points beyond what the kind holds, or too few for it, leave the
// generator's points in place.
void Load(Figure F, Files::Rider& R) {
  INTEGER ver, n;
  Files::ReadInt(R, ver);
  if (ver != version) HALT(99);
  Files::ReadInt(R, F->col);
  Files::ReadInt(R, F->width);
  Files::ReadInt(R, F->patno);
  Files::ReadSet(R, F->flags);
  Files::ReadInt(R, n);
  LONGINT lo, hi;
  CountRange(F, lo, hi);
  Figure tmp = new FigureDesc();
  for (INTEGER i = 0; i < n; ++i) {
    INTEGER x, y;
    Files::ReadInt(R, x);
    Files::ReadInt(R, y);
    if (R.eof) return;
    AddPoint(tmp, x, y);
  }
  if (n >= lo && n <= hi) F->points = tmp->points;
}

void Copy(Objects::CopyMsg& M, Figure F) {
  if (M.stamp == F->stamp) {
    M.obj = F->dlink;
    return;
  }
  Figure F1 = new FigureDesc();
  F->stamp = M.stamp;
  F->dlink = F1;
  CopyFigure(M, F, F1);
  M.obj = F1;
}

void Redraw(Figure F, Display::DisplayMsg& M, INTEGER x, INTEGER y) {
  if (M.device == Display::printer) {
    PrintFigure(F, M);
    return;
  }
  if (M.device != Display::screen) return;
  Display3::Mask R = nullptr;
  if (M.id == Display::full || M.F == nullptr) {
    Gadgets::MakeMask(F, x, y, M.dlink, R);
    RestoreFigure(F, R, x, y);
  } else if (M.id == Display::area) {
    Gadgets::MakeMask(F, x, y, M.dlink, R);
    Display3::AdjustMask(R, I16(x + M.u), I16(y + F->H - 1 + M.v), M.w, M.h);
    RestoreFigure(F, R, x, y);
  }
}

void HandleFrameMsg(Figure F, Display::FrameMsg& M) {
  if (M.F != nullptr && M.F != F) return;
  INTEGER x = I16(F->X + M.x), y = I16(F->Y + M.y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    Redraw(F, *D, x, y);
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    if (L->loc == nullptr && F->methods->HitTest(F, x, y, L->X, L->Y)) {
      L->loc = F;
      L->u = I16(L->X - x);
      L->v = I16(L->Y - (y + F->H - 1));
      L->res = 0;
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M);
             I != nullptr && I->id == Tavlin::track &&
             Effects::Inside(I->X, I->Y, x, y, F->W, F->H)) {
    Track(F, x, y, *I);
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (Mo->F == F) ModifyFigure(F, *Mo);
  } else {
    Gadgets::framehandle(F, M);
  }
}

bool AnswerGen(Objects::Object F, Objects::ObjMsg& M, const char* gen) {
  if (!IS<FigureDesc>(F)) return true;
  auto* A = AS<Objects::AttrMsg*>(&M);
  if (A == nullptr || A->id != Objects::get || !STREQ(A->name, "Gen")) return false;
  A->class_ = Objects::String;
  COPY(gen, A->s);
  A->res = 0;
  return true;
}

}  // namespace

void RestoreFigure(Figure F, Display3::Mask M, INTEGER x, INTEGER y) {
  F->methods->Draw(F, M, x, y, nullptr, Display::replace);
  if (!IN(Gadgets::selected, F->state)) return;
  for (Point p = F->points; p != nullptr; p = p->next)
    Display3::FilledRect3D(M, 15, 15, 0, I16(x + p->x - 2), I16(y + p->y - 2), 5, 5, 1, Display::paint);
}

void PrintFigure(Figure F, Display::DisplayMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  F->methods->Print(F, R, M.x, M.y);
}

void CopyFigure(Objects::CopyMsg& M, Figure F, Figure F1) {
  F1->width = F->width;
  F1->flags = F->flags;
  F1->methods = F->methods;
  F1->col = F->col;
  F1->patno = F->patno;
  F1->points = nullptr;
  for (Point p = F->points; p != nullptr; p = p->next) AddPoint(F1, p->x, p->y);
  Gadgets::CopyFrame(M, F, F1);
}

void ModifyFigure(Figure F, Display::ModifyMsg& M) {
  if (M.X != F->X || M.Y != F->Y || M.W != F->W || M.H != F->H) {
    F->X = M.X;
    F->Y = M.Y;
    F->W = M.W;
    F->H = M.H;
    if (M.dW != 0 || M.dH != 0) F->methods->Modify(F, M.W, M.H);
    Display3::OverlapMsg O{};
    O.F = F;
    O.M = nullptr;
    O.res = -1;
    F->handle(F, O);
  }
  if (M.mode == Display::display && F->W > 0 && F->H > 0) {
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.id = Display::full;
    D.F = F;
    D.dlink = M.dlink;
    D.x = M.x;
    D.y = M.y;
    D.res = -1;
    F->handle(F, D);
  }
}

void FigureAttr(Figure F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* name : {"Color", "Width", "Pattern", "Closed", "Filled", "Cmd"}) M.Enum(name);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("BasicFigures.NewFigure", M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Color") || STREQ(M.name, "Width") || STREQ(M.name, "Pattern")) {
      M.class_ = Objects::Int;
      M.i = STREQ(M.name, "Color") ? F->col : STREQ(M.name, "Width") ? F->width : F->patno;
      M.res = 0;
    } else if (STREQ(M.name, "Closed") || STREQ(M.name, "Filled")) {
      M.class_ = Objects::Bool;
      M.b = IN(STREQ(M.name, "Closed") ? closed : filled, F->flags);
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
      if (STREQ(M.name, "Cmd") && M.res < 0) {
        M.class_ = Objects::String;
        M.s[0] = 0;
        M.res = 0;
      }
    }
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Color")) {
      if (M.class_ != Objects::Int) return;
      F->col = I16(M.i);
      M.res = 0;
    } else if (STREQ(M.name, "Width")) {
      if (M.class_ != Objects::Int) return;
      F->width = I16(M.i);
      M.res = 0;
      Refit(F);
    } else if (STREQ(M.name, "Pattern")) {
      if (M.class_ != Objects::Int) return;
      auto n = static_cast<uint16_t>(M.i);
      F->patno = n < NofPatterns ? static_cast<INTEGER>(n) : 0;
      M.res = 0;
    } else if (STREQ(M.name, "Closed") || STREQ(M.name, "Filled")) {
      if (M.class_ != Objects::Bool) return;
      int bit = STREQ(M.name, "Closed") ? closed : filled;
      F->flags = M.b ? INCL(F->flags, bit) : EXCL(F->flags, bit);
      M.res = 0;
      Refit(F);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

void FigureHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Figure>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    HandleFrameMsg(F, *FM);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FigureAttr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) Store(F, Fi->R);
    else if (Fi->id == Objects::load) Load(F, Fi->R);
    else return;
    Gadgets::framehandle(F, M);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Copy(*C, F);
  } else {
    Gadgets::framehandle(F, M);
  }
}

void LineHandler(Objects::Object F, Objects::ObjMsg& M) {
  if (!AnswerGen(F, M, "BasicFigures.NewLine")) FigureHandler(F, M);
}
void CircleHandler(Objects::Object F, Objects::ObjMsg& M) {
  if (!AnswerGen(F, M, "BasicFigures.NewCircle")) FigureHandler(F, M);
}
void RectHandler(Objects::Object F, Objects::ObjMsg& M) {
  if (!AnswerGen(F, M, "BasicFigures.NewRect")) FigureHandler(F, M);
}
void Rect3DHandler(Objects::Object F, Objects::ObjMsg& M) {
  if (!AnswerGen(F, M, "BasicFigures.NewRect3D")) FigureHandler(F, M);
}
void SplineHandler(Objects::Object F, Objects::ObjMsg& M) {
  if (!AnswerGen(F, M, "BasicFigures.NewSpline")) FigureHandler(F, M);
}

// ---------------------------------------------------------------------------
// Mouse tracking

namespace {

// Draws with the mouse cursor hidden.
template <typename Fn>
void Hidden(INTEGER X, INTEGER Y, Fn draw) {
  Tavlin::FadeCursor(Tavlin::Mouse);
  draw();
  Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
}

void WaitRelease(SET& keys, INTEGER& X, INTEGER& Y, SET& keysum) {
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    keysum |= keys;
  }
}

LONGINT MaxPoints(Figure F) {
  LONGINT lo, hi;
  CountRange(F, lo, hi);
  return hi;
}

// Drags point p of the selected figure; inserts after it or deletes it by
// the interclicks.
void EditPoint(Figure F, INTEGER x, INTEGER y, Point p, Tavlin::InputMsg& M) {
  Effects::Snap(M.X, M.Y);
  INTEGER X = M.X, Y = M.Y, refX = X, refY = Y;
  INTEGER sx = p->x, sy = p->y;
  SET keys = M.keys, keysum = M.keys;
  auto band = [&] { F->methods->Draw(F, nullptr, x, y, p, outline); };
  Hidden(X, Y, band);
  while (keys != 0) {
    SET old = keys;
    INTEGER oX = X, oY = Y;
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    keysum |= keys;
    if (keys == old && X == oX && Y == oY) continue;
    Tavlin::FadeCursor(Tavlin::Mouse);
    band();
    bool canEdit = IN(editable, F->flags) && keys == Keys(Input::middle);
    if (canEdit && old == Keys(Input::middle, Input::right) && Count(F->points) < MaxPoints(F)) {
      Point q = new PointDesc();
      q->x = I16(p->x + X - refX);
      q->y = I16(p->y + Y - refY);
      q->prev = p;
      q->next = p->next;
      if (p->next != nullptr) p->next->prev = q;
      p->next = q;
      p->x = sx;
      p->y = sy;
      refX = X;
      refY = Y;
      INTEGER dX, dY;
      Refit(F, dX, dY);
      x = I16(x + dX);
      y = I16(y + dY);
      p = q;
      sx = q->x;
      sy = q->y;
    } else if (canEdit && old == Keys(Input::middle, Input::left) && Count(F->points) >= 3) {
      if (p->prev != nullptr) p->prev->next = p->next; else F->points = p->next;
      if (p->next != nullptr) p->next->prev = p->prev;
      Refit(F);
      Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
      WaitRelease(keys, X, Y, keysum);
      M.res = 0;
      return;
    } else {
      p->x = I16(p->x + X - refX);
      p->y = I16(p->y + Y - refY);
      refX = X;
      refY = Y;
    }
    band();
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  }
  Hidden(X, Y, band);
  if (keysum == allKeys) {
    p->x = sx;
    p->y = sy;
  }
  Refit(F);
  M.res = 0;
}

// An unselected figure with a command: inverted while the keys are held.
void Press(Figure F, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  INTEGER X = M.X, Y = M.Y;
  SET keys = M.keys, keysum = M.keys;
  auto invert = [&] { F->methods->Draw(F, R, x, y, nullptr, Display::invert); };
  Hidden(X, Y, invert);
  WaitRelease(keys, X, Y, keysum);
  Hidden(X, Y, invert);
  if (F->methods->HitTest(F, x, y, X, Y) && keysum == Keys(Input::middle))
    Gadgets::ExecuteAttr(F, "Cmd", M.dlink, nullptr, nullptr);
  M.res = 0;
}

void DropInto(Display::Frame target, Objects::Object obj, INTEGER u0, INTEGER v0) {
  Display::ConsumeMsg C{};
  Objects::Stamp(C);
  C.id = Display::drop;
  C.F = target;
  C.obj = obj;
  obj->slink = nullptr;
  C.u = u0;
  C.v = v0;
  C.res = -1;
  Display::Broadcast(C);
}

// Moves the whole figure in place, into another container or a copy of it there.
void Drag(Figure F, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  Effects::Snap(M.X, M.Y);
  INTEGER X = M.X, Y = M.Y, startX = X, startY = Y;
  SET keys = M.keys, keysum = M.keys;
  INTEGER dx = 0, dy = 0;
  auto band = [&] { F->methods->Draw(F, nullptr, I16(x + dx), I16(y + dy), nullptr, outline); };
  Hidden(X, Y, band);
  while (keys != 0) {
    INTEGER oX = X, oY = Y;
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    keysum |= keys;
    if (X == oX && Y == oY) continue;
    Tavlin::FadeCursor(Tavlin::Mouse);
    band();
    dx = I16(X - startX);
    dy = I16(Y - startY);
    band();
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  }
  Hidden(X, Y, band);
  M.res = 0;
  if (keysum == Keys(Input::middle)) {
    Display::ModifyMsg Mo{};
    Objects::Stamp(Mo);
    Mo.F = F;
    Mo.id = Display::move;
    Mo.mode = Display::display;
    Mo.X = I16(F->X + dx);
    Mo.Y = I16(F->Y + dy);
    Mo.W = F->W;
    Mo.H = F->H;
    Mo.dX = dx;
    Mo.dY = dy;
    Mo.res = -1;
    Display::Broadcast(Mo);
    return;
  }
  bool move = keysum == Keys(Input::middle, Input::left);
  bool copy = keysum == Keys(Input::middle, Input::right);
  if (!move && !copy) return;
  Display::Frame target = nullptr;
  INTEGER u1 = 0, v1 = 0;
  ThisFrame(F, X, Y, target, u1, v1);
  if (target == nullptr) return;
  Objects::Object obj = F;
  if (copy) {
    Objects::CopyMsg C{};
    Objects::Stamp(C);
    C.id = Objects::shallow;
    C.obj = nullptr;
    F->handle(F, C);
    obj = C.obj;
    if (obj == nullptr) return;
  }
  DropInto(target, obj, I16(x + u1 - startX), I16(y + v1 - startY));
}

}  // namespace

void Track(Figure F, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  if (M.keys != Keys(Input::middle)) return;
  if (IN(Gadgets::selected, F->state)) {
    Point p = ThisPoint(F, x, y, M.X, M.Y);
    if (p != nullptr && !Gadgets::IsLocked(F, M.dlink)) EditPoint(F, x, y, p, M);
    return;
  }
  if (!F->methods->HitTest(F, x, y, M.X, M.Y)) return;
  if (HasCmdAttr(F, "Cmd")) {
    Press(F, x, y, M);
  } else if (Gadgets::IsLocked(F, M.dlink)) {
    M.res = 0;
  } else {
    Drag(F, x, y, M);
  }
}

// ---------------------------------------------------------------------------

namespace {
Methods MakeMethods(decltype(MethodDesc::Draw) d, decltype(MethodDesc::Print) p,
                    decltype(MethodDesc::Normalize) n, decltype(MethodDesc::Modify) m,
                    decltype(MethodDesc::HitTest) h) {
  Methods M = new MethodDesc();
  M->Draw = d;
  M->Print = p;
  M->Normalize = n;
  M->Modify = m;
  M->HitTest = h;
  return M;
}
}  // namespace

void Body() {
  if (done) return;
  done = true;
  Display::Body();
  Display3::Body();
  Effects::Body();
  Files::Body();
  Gadgets::Body();
  Input::Body();
  Math::Body();
  Objects::Body();
  Printer::Body();
  Printer3::Body();
  Tavlin::Body();
  LineMethods = MakeMethods(&DrawLine, &PrintLine, &NormalizeLine, &ModifyLine, &HitTestLine);
  CircleMethods =
      MakeMethods(&DrawCircle, &PrintCircle, &NormalizeCircle, &ModifyCircle, &HitTestCircle);
  RectMethods = MakeMethods(&DrawRect, &PrintRect, &NormalizeRect, &ModifyRect, &HitTestRect);
  Rect3DMethods = MakeMethods(&DrawRect3D, &PrintRect3D, &NormalizeRect, &ModifyRect, &HitTestRect);
  SplineMethods =
      MakeMethods(&DrawSpline, &PrintSpline, &NormalizeSpline, &ModifySpline, &HitTestSpline);
  for (int i = 0; i < MaxPoly; ++i) u[i] = v[i] = 0;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewLine", &NewLine},   {"NewCircle", &NewCircle},
                                   {"NewRect", &NewRect},   {"NewRect3D", &NewRect3D},
                                   {"NewSpline", &NewSpline}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewLine", "NewCircle", "NewRect", "NewRect3D",
                                           "NewSpline"};
  return GeneratorLookup(name, generators);
}

}  // namespace BasicFigures
