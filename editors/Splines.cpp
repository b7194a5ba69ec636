/*
 * Draws, picks, stores, prints and builds smooth curves through a list of points, each curve being
 * one object of a graph. Body fills the method table, and New and MakeSpline give it to every
 * spline they create, so Body has to run before either. For drawing, CompSpline gives each point a
 * parameter value, solves for the slopes in x and y separately, and steps along one cubic per pair
 * of neighbouring points. A closed curve stores its first point again as its last, and the solver,
 * the drawing of the handles and MakeSpline all count on that.
 */
#include "editors/Splines.hpp"

#include <cmath>
#include <cstdlib>

#include "editors/Curves.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "texts/Tavlin.hpp"

namespace Splines {

Graphics::Method method;

namespace {

// Set at the start of Body, so that a second call does nothing.
bool done;

constexpr INTEGER kHandle = 4;
constexpr INTEGER kNear = 4;
constexpr int kMarks = kMaxPoints - 1;  // points taken from the marks

INTEGER I(LONGINT v) { return static_cast<INTEGER>(v); }

// Derivatives at the knots x[0..n-1] with values y of the curve with natural
// ends.
void OpenRule(const REAL* x, const REAL* y, int n, REAL* D) {
  REAL h[kMaxPoints] = {}, r[kMaxPoints] = {};
  for (int k = 1; k < n; ++k) {
    // h is the reciprocal of the knot distance, so two equal knots would divide by zero; Drawable
    // keeps them out by refusing equal neighbours.
    h[k] = REAL(1) / (x[k] - x[k - 1]);
    r[k] = REAL(3) * h[k] * h[k] * (y[k] - y[k - 1]);
  }
  REAL diag[kMaxPoints], after[kMaxPoints], before[kMaxPoints], rhs[kMaxPoints];
  // The end rows state that the second derivative is zero there. With knots 0 and 4 and values 0
  // and 8, h is 0.25 and r is 1.5, both rows are met by slopes of 2, and the curve is a straight
  // line.
  diag[0] = REAL(2) * h[1];
  after[0] = h[1];
  before[0] = 0;
  rhs[0] = r[1];
  for (int k = 1; k <= n - 2; ++k) {
    before[k] = h[k];
    diag[k] = REAL(2) * (h[k] + h[k + 1]);
    after[k] = h[k + 1];
    rhs[k] = r[k] + r[k + 1];
  }
  before[n - 1] = h[n - 1];
  diag[n - 1] = REAL(2) * h[n - 1];
  after[n - 1] = 0;
  rhs[n - 1] = r[n - 1];
  SolveTriDiag(diag, after, before, rhs, n, D);
}

// Derivatives of the closed curve whose knot n-1 repeats knot 0: the cyclic
// system as a tridiagonal one corrected by a matrix of rank one.
void ClosedRule(const REAL* x, const REAL* y, int n, REAL* D) {
  REAL h[kMaxPoints] = {}, r[kMaxPoints] = {};
  for (int k = 1; k < n; ++k) {
    h[k] = REAL(1) / (x[k] - x[k - 1]);
    r[k] = REAL(3) * h[k] * h[k] * (y[k] - y[k - 1]);
  }
  // Knot n-1 is knot 0 again, so only m slopes are unknown.
  const int m = n - 1;
  REAL diag[kMaxPoints], after[kMaxPoints], before[kMaxPoints], rhs[kMaxPoints], corr[kMaxPoints];
  for (int k = 0; k < m; ++k) {
    before[k] = k > 0 ? h[k] : 0;
    after[k] = k < m - 1 ? h[k + 1] : 0;
    diag[k] = REAL(2) * (h[k > 0 ? k : 1] + h[k + 1 < n ? k + 1 : n - 1]);
    rhs[k] = k > 0 && k < m - 1 ? r[k] + r[k + 1] : 0;
    corr[k] = 0;
  }
  // The cyclic matrix is this tridiagonal one plus h[n-1] times the product of corr with itself,
  // corr being 1 at both ends. That product adds h[n-1] to the two corners and also to the first
  // and last diagonal elements, which is why these hold h[n-1] once and not twice.
  diag[0] = h[n - 1] + REAL(2) * h[1];
  after[0] = m > 1 ? h[1] : 0;
  rhs[0] = r[n - 1] + r[1];
  corr[0] = 1;
  if (m > 1) {
    before[m - 1] = h[m - 1];
    diag[m - 1] = h[n - 1] + REAL(2) * h[m - 1];
    rhs[m - 1] = r[n - 1] + r[m - 1];
    corr[m - 1] = 1;
  }
  REAL diag2[kMaxPoints], P[kMaxPoints], Z[kMaxPoints];
  // SolveTriDiag overwrites the diagonal, so the second solve needs its own copy, taken before the
  // first.
  for (int k = 0; k < m; ++k) diag2[k] = diag[k];
  SolveTriDiag(diag, after, before, rhs, m, P);
  SolveTriDiag(diag2, after, before, corr, m, Z);
  // Sherman-Morrison formula divided through by h[n-1], so that 1 / h[n-1] appears as the last
  // knot distance.
  const REAL f = (P[0] + P[m - 1]) / (Z[0] + Z[m - 1] + (x[n - 1] - x[n - 2]));
  for (int k = 0; k < m; ++k) D[k] = P[k] - f * Z[k];
  D[n - 1] = D[0];
}

// Horner's scheme; s counts from the start of the segment, not from the start of the curve.
REAL Value(const Poly& p, REAL s) { return ((p.a * s + p.b) * s + p.c) * s + p.d; }

// Cubic that runs from v0 with slope d0 to v1 with slope d1 while s goes from 0 to 1 / q. For q =
// 0.25, values 0 and 8 and slopes 2 and 2, M is 2, a and b vanish, and 2 * s remains.
Poly Segment(REAL q, REAL v0, REAL v1, REAL d0, REAL d1, REAL t) {
  const REAL M = q * (v1 - v0);
  Poly p;
  p.a = q * q * (d0 + d1 - REAL(2) * M);
  p.b = q * (REAL(3) * M - REAL(2) * d0 - d1);
  p.c = d0;
  p.d = v0;
  p.t = t;
  return p;
}


// True when the first n points of s make a curve: 2 to 20 points, no two
// equal in a row, and a closed one of at least three.
bool Drawable(const SplineDesc& s) {
  if (s.n < 2 || s.n > kMaxPoints || (!s.open && s.n < 3)) return false;
  for (int i = 1; i < s.n; ++i) {
    if (s.u[i] == s.u[i - 1] && s.v[i] == s.v[i - 1]) return false;
  }
  return true;
}

}  // namespace

// Elimination downwards, then substitution back, without exchanging rows, so no pivot may become
// zero; the rows built here have a diagonal larger than their other elements together. diag and
// rhs are destroyed, after and before are left as they were.
void SolveTriDiag(REAL* diag, const REAL* after, const REAL* before, REAL* rhs, int n, REAL* D) {
  if (n <= 0) return;
  REAL c[kMaxPoints];
  for (int k = 0; k <= n - 2; ++k) {
    c[k] = before[k + 1] / diag[k];
    diag[k + 1] = diag[k + 1] - c[k] * after[k];
  }
  for (int k = 0; k <= n - 2; ++k) rhs[k + 1] = rhs[k + 1] - c[k] * rhs[k];
  D[n - 1] = rhs[n - 1] / diag[n - 1];
  for (int k = n - 2; k >= 0; --k) D[k] = (rhs[k] - after[k] * D[k + 1]) / diag[k];
}

void CompSpline(const SplineDesc& s, LONGINT sx, LONGINT sy, DotProc dot, void* data) {
  if (!Drawable(s)) return;
  const int n = s.n;
  REAL X[kMaxPoints], Y[kMaxPoints], t[kMaxPoints], DX[kMaxPoints], DY[kMaxPoints];
  for (int i = 0; i < n; ++i) {
    X[i] = REAL(sx + s.u[i]);
    Y[i] = REAL(sy + s.v[i]);
    // The parameter grows by the horizontal plus the vertical distance between points: from (0,0)
    // to (3,4) it grows by 7, and that segment gets the dots p = 0 to 6.
    t[i] = i == 0 ? REAL(0) : t[i - 1] + std::fabs(X[i] - X[i - 1]) + std::fabs(Y[i] - Y[i - 1]);
  }
  if (s.open) {
    OpenRule(t, X, n, DX);
    OpenRule(t, Y, n, DY);
  } else {
    ClosedRule(t, X, n, DX);
    ClosedRule(t, Y, n, DY);
  }
  for (int i = 0; i <= n - 2; ++i) {
    const REAL len = t[i + 1] - t[i];
    const REAL q = REAL(1) / len;
    const Poly px = Segment(q, X[i], X[i + 1], DX[i], DX[i + 1], t[i]);
    const Poly py = Segment(q, Y[i], Y[i + 1], DY[i], DY[i + 1], t[i]);
    // One dot per unit of parameter, at least one; a length that is no
    // number gives that one alone.
    REAL p = 0;
    do {
      // The end of a segment is not plotted by it; the next segment starts there with p = 0.
      dot(data, FloorClamped(Value(px, p)), FloorClamped(Value(py, p)));
      p += 1;
    } while (p < len);
  }
}

// The new object is handed over in Graphics::new_, with no points yet.
void New() {
  auto* s = new SplineDesc();
  s->methods = method;
  Graphics::new_ = s;
}

void Copy(Graphics::Object from, Graphics::Object to) {
  auto* s = AS<SplineDesc>(from);
  auto* d = AS<SplineDesc>(to);
  if (s == nullptr || d == nullptr) return;
  // The assignment below overwrites the whole object, so the target's own method table and its
  // link to the next object are saved and put back.
  Graphics::Method m = d->methods;
  Graphics::Object next = d->next;
  *d = *s;
  d->methods = m;
  d->next = next;
}

void Draw(Graphics::Object obj, Graphics::Msg& msg) {
  auto* m = AS<GraphicFrames::DrawMsg>(&msg);
  auto* s = AS<SplineDesc>(obj);
  if (m == nullptr || s == nullptr) return;
  GraphicFrames::Frame f = m->f;
  const LONGINT sx = m->x + obj->x, sy = m->y + obj->y, w = obj->w, h = obj->h;
  // Nothing is drawn when the object's box lies wholly outside the frame.
  if (!(sx < f->X1 && sx + w >= f->X && sy < f->Y1 && sy + h >= f->Y)) return;
  GraphicFrames::FrameClip clip(f);
  // Colour 0 in the message stands for the object's own colour.
  const LONGINT col = m->col != 0 ? m->col : obj->col;
  // Bounds the index into the point arrays whatever n holds.
  const int n = s->n < 0 ? 0 : (s->n > kMaxPoints ? kMaxPoints : s->n);
  // The last point of a closed curve lies on the first, so it gets no handle of its own.
  const int marks = s->open ? n : n - 1;
  auto points = [&](LONGINT c) {
    for (int i = 1; i < marks; ++i) Display::ReplConst(c, sx + s->u[i], sy + s->v[i], kHandle, kHandle, Display::replace);
  };
  auto origin = [&](LONGINT c) {
    if (n > 0) Display::ReplConst(c, sx + s->u[0], sy + s->v[0], kHandle, kHandle, Display::replace);
  };
  // CompSpline passes each dot to Put with pen as its data; pen lives only for this one call.
  auto curve = [&](LONGINT cc) {
    GraphicFrames::Plotter pen(cc, sx, sy, w, h);
    CompSpline(*s, sx, sy, &GraphicFrames::Plotter::Put, &pen);
  };
  Curves::DrawLook(m->mode, obj->selected, col, f->col, points, curve, origin);
}

// Only a colour message has an effect, and the new colour shows at the next drawing.
void Handle(Graphics::Object obj, Graphics::Msg& msg) {
  if (auto* c = AS<Graphics::ColorMsg>(&msg)) obj->col = c->col;
}

// A spline is picked at its first point only, within 4 units each way: with that point at x = 110,
// from 106 to 114.
BOOLEAN Selectable(Graphics::Object obj, INTEGER px, INTEGER py) {
  auto* s = AS<SplineDesc>(obj);
  if (s == nullptr || s->n <= 0) return false;
  return std::labs(LONGINT(px) - (obj->x + s->u[0])) <= kNear &&
         std::labs(LONGINT(py) - (obj->y + s->v[0])) <= kNear;
}

// A stored curve of fewer than 2 or more than 20 points, or with two equal
// points in a row, is refused.
BOOLEAN Read(Graphics::Object obj, Files::Rider& R, Graphics::Context) {
  auto* s = AS<SplineDesc>(obj);
  const INTEGER count = Graphics::ReadCount(R);
  // Write stores 4 * n + 1 as the count, so 5 points give 21 and (21 - 1) DIV 4 is 5 again. The
  // range is tested before any coordinate goes into the arrays.
  const INTEGER n = I(DIV<LONGINT>(count - 1, 4));
  if (n < 2 || n > kMaxPoints) return false;
  CHAR open = 0;
  Files::Read(R, open);
  s->n = n;
  s->open = open == 1;
  for (int i = 0; i < n; ++i) Files::ReadInt(R, s->u[i]);
  for (int i = 0; i < n; ++i) Files::ReadInt(R, s->v[i]);
  // The end of the file is tested once, after all reads; on false the object may already be partly
  // filled.
  return !R.eof && Drawable(*s);
}

// The order must stay as Read expects it: count, open flag, all u, then all v.
void Write(Graphics::Object obj, SHORTINT cno, Files::Rider& R, Graphics::Context) {
  auto* s = AS<SplineDesc>(obj);
  Graphics::WriteObj(R, cno, obj);
  Files::WriteInt(R, I(4 * s->n + 1));
  Files::Write(R, s->open ? 1 : 0);
  for (int i = 0; i < s->n; ++i) Files::WriteInt(R, s->u[i]);
  for (int i = 0; i < s->n; ++i) Files::WriteInt(R, s->v[i]);
}

void Print(Graphics::Object obj, INTEGER ox, INTEGER oy) {
  auto* s = AS<SplineDesc>(obj);
  if (!Drawable(*s)) return;
  const LONGINT k = Graphics::scale;
  INTEGER U[kMaxPoints], V[kMaxPoints];
  for (int i = 0; i < kMaxPoints; ++i) {
    // Points stay relative to the object's origin and are only scaled; the origin is scaled too,
    // but ox and oy are added as they come.
    U[i] = I(k * s->u[i]);
    V[i] = I(k * s->v[i]);
  }
  Printer::Spline(I(ox + k * obj->x), I(oy + k * obj->y), s->n, s->open ? 1 : 0, U, V);
}

// ---- Making splines from the marks

namespace {

void MakeSpline(bool open) {
  GraphicFrames::Frame F = GraphicFrames::Focus();
  if (F == nullptr || F->mark.next == nullptr) return;
  GraphicFrames::Deselect(F);
  // The mark and the secondary marks in the order they were set; a mark
  // repeating the point before it is dropped.
  LONGINT px[kMaxPoints], py[kMaxPoints];
  int n = 0;
  // Stops one short of the array size, which leaves room for the closing point added below.
  for (GraphicFrames::Location l = &F->mark; l != nullptr && n < kMarks; l = l->next) {
    if (n > 0 && px[n - 1] == l->x && py[n - 1] == l->y) continue;
    px[n] = l->x;
    py[n] = l->y;
    ++n;
  }
  // If the user already closed the curve by hand, that last point is taken off, so that adding the
  // first one again cannot make two equal neighbours. Marks A, B, A become A, B and then A, B, A.
  if (!open && n > 1 && px[n - 1] == px[0] && py[n - 1] == py[0]) --n;
  if (n < 2) return;
  if (!open) {
    px[n] = px[0];
    py[n] = py[0];
    ++n;
  }
  LONGINT minX = px[0], minY = py[0], maxX = px[0], maxY = py[0];
  for (int i = 1; i < n; ++i) {
    minX = px[i] < minX ? px[i] : minX;
    minY = py[i] < minY ? py[i] : minY;
    maxX = px[i] > maxX ? px[i] : maxX;
    maxY = py[i] > maxY ? py[i] : maxY;
  }
  auto* s = new SplineDesc();
  s->methods = method;
  // Points are kept relative to the lower left corner of their box, so u and v are never negative.
  // With marks at x = 110 and 150 in a frame at 100, x is 10, u is 0 and 40, and w is 41.
  for (int i = 0; i < n; ++i) {
    s->u[i] = I(px[i] - minX);
    s->v[i] = I(py[i] - minY);
  }
  s->x = I(minX - F->x);
  s->y = I(minY - F->y);
  s->w = I(maxX - minX + 1);
  s->h = I(maxY - minY + 1);
  s->n = I(n);
  s->open = open;
  s->col = Tavlin::CurCol;
  Graphics::Add(F->graph, s);
  GraphicFrames::Defocus(F);
  GraphicFrames::DrawObj(F, s);
}

}  // namespace

void MakeOpen() { MakeSpline(true); }
void MakeClosed() { MakeSpline(false); }

void Body() {
  if (done) return;
  // Set before the other modules are started, so a call coming back here from one of them returns
  // at once.
  done = true;
  Display::Body();
  Files::Body();
  Printer::Body();
  Tavlin::Body();
  Graphics::Body();
  GraphicFrames::Body();
  method = new Graphics::MethodDesc();
  COPY("Splines", method->moduleName);
  COPY("New", method->allocName);
  method->alloc = &New;
  method->copy = &Copy;
  method->draw = &Draw;
  method->handle = &Handle;
  method->selectable = &Selectable;
  method->read = &Read;
  method->write = &Write;
  method->print = &Print;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}, {"MakeOpen", &MakeOpen}, {"MakeClosed", &MakeClosed}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace Splines
