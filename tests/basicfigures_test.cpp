// Figure gadgets in the test's own process: stored figures byte for byte and
// stored data that does not fit its kind, fitting the frame, resizing and hit
// tests over tables, attributes, copies, and the spline polylines of small
// point lists worked out by hand.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Math.hpp"
#include "kernel/Objects.hpp"
#include "stdgadgets/BasicFigures.hpp"

namespace {

using BasicFigures::Figure;

// The low byte comes first, and masking both bytes lets a negative value come out in two's
// complement: 300 gives 2C 01 and -1 gives FF FF.
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE4(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// The figure's own data: version, colour, width, pattern, flags and points.
std::string FigureBytes(int col, int width, int pat, uint32_t flags, std::vector<std::pair<int, int>> pts) {
  // The field order is the stored layout, so it must match what a figure writes. The header is 2 +
  // 2 + 2 + 2 + 4 + 2 = 14 bytes, and every point adds 4, with x before y. The test of ill-fitting
  // data uses this size to find where the frame data starts.
  std::string s = LE2(1) + LE2(col) + LE2(width) + LE2(pat) + LE4(flags) + LE2(static_cast<int>(pts.size()));
  for (auto [x, y] : pts) s += LE2(x) + LE2(y);
  return s;
}

std::string PointsOf(Figure F) {
  std::string s;
  for (BasicFigures::Point p = F->points; p != nullptr; p = p->next) {
    if (!s.empty()) s += ' ';
    s += std::to_string(p->x) + "," + std::to_string(p->y);
  }
  return s;
}

size_t NPoints(Figure F) {
  size_t n = 0;
  for (BasicFigures::Point p = F->points; p != nullptr; p = p->next) ++n;
  return n;
}

std::string Frame(Figure F) {
  return std::to_string(F->X) + " " + std::to_string(F->Y) + " " + std::to_string(F->W) + " " +
         std::to_string(F->H);
}

// The spline polyline of a list of points.
std::string Spline(std::vector<std::pair<int, int>> pts, bool closed) {
  // The figure is made bare, without a generator, so its list holds just the points given here. n
  // starts at -1, so a conversion that never set it would yield an empty string instead of reading
  // unset buffers.
  Figure F = new BasicFigures::FigureDesc();
  for (auto [x, y] : pts) BasicFigures::AddPoint(F, static_cast<INTEGER>(x), static_cast<INTEGER>(y));
  INTEGER X[BasicFigures::MaxPoly], Y[BasicFigures::MaxPoly], n = -1;
  BasicFigures::SplineToPoly(F->points, closed, X, Y, n);
  std::string s;
  for (INTEGER i = 0; i < n; ++i) {
    if (!s.empty()) s += ' ';
    s += std::to_string(X[i]) + "," + std::to_string(Y[i]);
  }
  return s;
}

// Flags are stored as a 32-bit set in which the constant is a bit number, not a mask, hence the
// shift.
const uint32_t kEditable = 1u << BasicFigures::editable;

// The polyline worked out step by step as the conversion is defined: every
// assignment in extended precision rounded to REAL, one coordinate and one
// system at a time. The module takes shorter ways to the same REALs; this
// is what they are held to.
namespace Extended {

using EXT = long double;
// Each assignment of the step-by-step conversion goes through this one rounding. Operands are
// widened to EXT first, so an expression is computed wide and narrowed once; leaving a cast out or
// splitting an expression can change the last bit and so the pixel a floor picks.
inline REAL R(EXT x) { return static_cast<REAL>(x); }
using Knots = REAL[BasicFigures::MaxKnots];

// The floor of a curve coordinate as a 16-bit integer; callers keep
// non-finite values away.
INTEGER Floor16(EXT x) {
  // The range checks come before the cast because converting an out-of-range floating value to an
  // integer is undefined. Flooring differs from truncation below zero: -0.5 becomes -1, not 0.
  if (x >= 32767) return 32767;
  if (x <= -32768) return -32768;
  return static_cast<INTEGER>(std::floor(x));
}

bool Finite(REAL x) { return std::isfinite(x); }

// The symmetric tridiagonal system (a diagonal, b upper, c lower), solved
// into d by elimination without pivoting.
void SolveTriDiag(Knots& a, Knots& b, Knots& c, int n, Knots& d) {
  // Arrays count from 1. Elimination turns c[i] into the multiplier c[i] / a[i] and reduces the
  // next diagonal; then d is swept forward and solved backward. a and c are overwritten, b is
  // kept. With a = 2, 2, b = c = 1 and d = 3, 3, c[1] becomes 0.5, a[2] 1.5 and d[2] 1.5 / 1.5 =
  // 1, then d[1] = (3 - 1) / 2 = 1. For n = 1 just the division by a[1] remains.
  REAL q;
  if (n > 1) {
    for (int i = 1; i <= n - 1; ++i) {
      c[i] = R(static_cast<EXT>(c[i]) / a[i]);
      q = R(static_cast<EXT>(c[i]) * b[i]);
      a[i + 1] = R(static_cast<EXT>(a[i + 1]) - q);
    }
    for (int i = 2; i <= n; ++i) {
      q = R(static_cast<EXT>(d[i - 1]) * c[i - 1]);
      d[i] = R(static_cast<EXT>(d[i]) - q);
    }
  }
  d[n] = R(static_cast<EXT>(d[n]) / a[n]);
  for (int i = n - 1; i >= 1; --i) {
    q = R(static_cast<EXT>(d[i]) - static_cast<EXT>(d[i + 1]) * b[i]);
    d[i] = R(static_cast<EXT>(q) / a[i]);
  }
}

// The same for two right-hand sides with one elimination.
void SolveTriDiag2(Knots& a, Knots& b, Knots& c, int n, Knots& y1, Knots& y2) {
  // The multipliers depend on a, b and c alone, so both right-hand sides can reuse them. The
  // periodic spline needs this for its data column and its correction column. As in the single
  // version, a and c are destroyed.
  REAL q;
  if (n > 1) {
    for (int i = 1; i <= n - 1; ++i) {
      c[i] = R(static_cast<EXT>(c[i]) / a[i]);
      q = R(static_cast<EXT>(c[i]) * b[i]);
      a[i + 1] = R(static_cast<EXT>(a[i + 1]) - q);
    }
    for (int i = 2; i <= n; ++i) {
      q = R(static_cast<EXT>(c[i - 1]) * y1[i - 1]);
      y1[i] = R(static_cast<EXT>(y1[i]) - q);
      q = R(static_cast<EXT>(c[i - 1]) * y2[i - 1]);
      y2[i] = R(static_cast<EXT>(y2[i]) - q);
    }
  }
  y1[n] = R(static_cast<EXT>(y1[n]) / a[n]);
  y2[n] = R(static_cast<EXT>(y2[n]) / a[n]);
  for (int i = n - 1; i >= 1; --i) {
    q = R(static_cast<EXT>(y1[i]) - static_cast<EXT>(y1[i + 1]) * b[i]);
    y1[i] = R(static_cast<EXT>(q) / a[i]);
    q = R(static_cast<EXT>(y2[i]) - static_cast<EXT>(y2[i + 1]) * b[i]);
    y2[i] = R(static_cast<EXT>(q) / a[i]);
  }
}

// The reciprocal of an interval, or z for an empty one.
REAL Recip(REAL t0, REAL t1, REAL z) {
  // Coincident points give equal knots, and z decides what such an interval does to the system.
  // The natural spline passes 1, which keeps its diagonal positive; the periodic one passes 0,
  // which drops the interval from its rows.
  return t1 != t0 ? R(1.0L / (static_cast<EXT>(t1) - t0)) : z;
}

REAL Rhs(const Knots& v, int i, REAL h) {
  // This is one interval's share of a row's right side: three times the rise, times the squared
  // reciprocal length. From 0 to 8 over a length of 8 it gives 3 * 8 / 64 = 0.375. Coincident
  // points have no rise, so they contribute 0 whatever h is.
  return R(3.0L * (static_cast<EXT>(v[i + 1]) - v[i]) * h * h);
}

// The first derivatives of the natural spline through (t[i], v[i]), i = 1..n.
void NatSplineDerivates(const Knots& t, const Knots& v, Knots& d, int n) {
  // Each inner row couples a knot's slope to its two neighbours; the end rows state that the
  // second derivative vanishes there. For values 0 and 8 at knots 0 and 8, h is 0.125, the
  // diagonal 0.25, 0.25 and the right side 0.375, 0.375, which solves to slopes 1 and 1, a
  // straight line.
  Knots a = {}, b = {}, c = {};
  REAL h = Recip(t[1], t[2], 1);
  a[1] = R(2.0L * h);
  b[1] = h;
  c[1] = h;
  REAL r = Rhs(v, 1, h);
  d[1] = r;
  for (int i = 2; i <= n - 1; ++i) {
    REAL h1 = Recip(t[i], t[i + 1], 1);
    b[i] = h1;
    a[i] = R(2.0L * (static_cast<EXT>(h) + h1));
    c[i] = h1;
    REAL r1 = Rhs(v, i, h1);
    d[i] = R(static_cast<EXT>(r) + r1);
    // h and r carry the interval just handled into the next row as its left neighbour. They must
    // be updated after a[i] and d[i] have used the old values.
    h = h1;
    r = r1;
  }
  // The last row mirrors the first. r still holds the share of the last interval, or of the single
  // interval when n is 2 and the loop did not run.
  a[n] = R(2.0L * b[n - 1]);
  d[n] = r;
  SolveTriDiag(a, b, c, n, d);
}

// The first derivatives of the periodic spline; knot n repeats knot 1.
void ClSplineDerivates(const Knots& t, const Knots& v, Knots& d, int n) {
  // There are n - 1 unknowns, and the closing interval couples the first to the last, which a
  // tridiagonal solver cannot hold. That corner term is taken out and put back afterwards through
  // the column z, which is 1 at both ends and 0 between. The arrays must start at zero: for a
  // single closed point n is 2, and the last row reads b[0].
  Knots a = {}, b = {}, c = {}, z = {};
  REAL hn = Recip(t[n - 1], t[n], 0);
  REAL rn = Rhs(v, n - 1, hn);
  REAL h = Recip(t[1], t[2], 0);
  b[1] = h;
  // The full diagonal would be 2 * (h + hn). One hn is left out here and in the last row because
  // the correction through z restores it together with the two corner terms.
  a[1] = R(2.0L * h + hn);
  c[1] = h;
  z[1] = 1;
  REAL r = Rhs(v, 1, h);
  d[1] = R(static_cast<EXT>(r) + rn);
  for (int i = 2; i <= n - 2; ++i) {
    REAL h1 = Recip(t[i], t[i + 1], 0);
    b[i] = h1;
    a[i] = R(2.0L * (static_cast<EXT>(c[i - 1]) + h1));
    c[i] = h1;
    z[i] = 0;
    REAL r1 = Rhs(v, i, h1);
    d[i] = R(static_cast<EXT>(r) + r1);
    r = r1;
  }
  a[n - 1] = R(2.0L * b[n - 2] + hn);
  z[n - 1] = 1;
  d[n - 1] = R(static_cast<EXT>(r) + rn);
  SolveTriDiag2(a, b, c, n - 1, z, d);
  // For a closing interval with length, t[n] - t[n - 1] is the reciprocal of hn, as the rank-one
  // correction requires. f is then the multiple of z to subtract from d. Both divisions use the
  // already solved z and d, so this must follow the solver.
  REAL q = R(static_cast<EXT>(z[1]) + z[n - 1] + (static_cast<EXT>(t[n]) - t[n - 1]));
  REAL f = R((static_cast<EXT>(d[1]) + d[n - 1]) / q);
  for (int i = 1; i <= n - 1; ++i) d[i] = R(static_cast<EXT>(d[i]) - static_cast<EXT>(f) * z[i]);
  // Knot n is knot 1 again, so it takes the same slope; without this the last segment would end
  // with the zero the array was created with.
  d[n] = d[1];
}

struct Polynom {
  REAL a3, a2, a1, a0;
};

// The cubic Hermite segment from value a, slope c to value b, slope d over t0..t1.
Polynom GetPolynom(REAL a, REAL b, REAL c, REAL d, REAL t0, REAL t1) {
  // The coefficients are for u = t - t0, so u runs from 0 to the segment length and not from 0 to
  // 1. For a rise from 0 to 8 over length 8 with both slopes 0, m is 1, a3 is -2 / 64 = -1/32 and
  // a2 is 3/8; at u = 4 this gives -2 + 6 = 4, the middle. Equal knots use a length of 1 to avoid
  // dividing by zero.
  REAL H;
  EXT H2;
  if (t1 != t0) {
    H = R(1.0L / (static_cast<EXT>(t1) - t0));
    H2 = static_cast<EXT>(H) * H;
  } else {
    H = 1;
    H2 = 1;
  }
  REAL m = R((static_cast<EXT>(b) - a) * H);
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
  // The differences are those of the cubic at u = 0 for steps of one: d1 is f(1) - f(0), d2 the
  // second difference and d3 the constant third. With a2 = 3/8 and a3 = -1/32 they are 11/32, 9/16
  // and -3/16.
  explicit Stepper(const Polynom& P)
      : val(P.a0),
        d1(R(static_cast<EXT>(P.a1) + P.a2 + P.a3)),
        d2(R(2.0L * P.a2 + 6.0L * P.a3)),
        d3(R(6.0L * P.a3)) {}
  // Each line must use the old value of the one below it, so the order runs from val to d2. From
  // val 0 and d1 11/32 the first step gives 0.34375; d1 then becomes 0.90625, and the next val is
  // 1.25. Rounding after every addition lets errors build up along a segment, and the module has
  // to reproduce them.
  void Step() {
    val = R(static_cast<EXT>(val) + d1);
    d1 = R(static_cast<EXT>(d1) + d2);
    d2 = R(static_cast<EXT>(d2) + d3);
  }
};

// Evaluates the n - 1 segments into X, Y, keeping the points that moved by
// more than the step threshold. The evaluation stops where the buffers are
// full, leaving room for the last knot and one closing point.
void MakePoly(const Knots& x, const Knots& y, const Knots& dx, const Knots& dy, const Knots& t,
              int n, INTEGER* X, INTEGER* Y, INTEGER& k) {
  // The loops stop storing once k reaches limit, and the last knot is still written after them.
  // The count is therefore at most MaxPoly - 1, which leaves one slot for a caller that closes the
  // polygon.
  constexpr int limit = BasicFigures::MaxPoly - 2;
  X[0] = Floor16(x[1]);
  Y[0] = Floor16(y[1]);
  k = 1;
  // The extent is taken from the knots, not from the curve, which may swing past them. It is held
  // in LONGINT because the distance from -32768 to 32767, and three times that, do not fit in 16
  // bits.
  LONGINT minx = 32767, maxx = -32768, miny = 32767, maxy = -32768;
  for (int i = 1; i <= n; ++i) {
    minx = std::min<LONGINT>(minx, Floor16(x[i]));
    maxx = std::max<LONGINT>(maxx, Floor16(x[i]));
    miny = std::min<LONGINT>(miny, Floor16(y[i]));
    maxy = std::max<LONGINT>(maxy, Floor16(y[i]));
  }
  LONGINT e = std::max(maxx - minx, maxy - miny);
  // The step threshold grows with the extent per knot and is held between 1 and 4. An extent of 8
  // over 2 knots gives 24 DIV 2 = 12, then 12 DIV 20 = 0, raised to 1; an extent of 100 over 3
  // knots gives 100, then 5, lowered to 4.
  LONGINT s = DIVL(DIVL(3 * e, n), 20);
  s = std::min<LONGINT>(std::max<LONGINT>(s, 1), 4);
  for (int j = 2; j <= n && k < limit; ++j) {
    Stepper px(GetPolynom(x[j - 1], x[j], dx[j - 1], dx[j], t[j - 1], t[j]));
    Stepper py(GetPolynom(y[j - 1], y[j], dy[j - 1], dy[j], t[j - 1], t[j]));
    LONGREAL len = static_cast<LONGREAL>(t[j]) - static_cast<LONGREAL>(t[j - 1]);
    // A length that is not finite could not be converted to a step count, so the segment is left
    // out and the next one is tried.
    if (!std::isfinite(len)) continue;
    int64_t K = static_cast<int64_t>(std::floor(len));
    // Steps 0 to K are both taken, so a length of 8 is evaluated at nine places, the first being
    // the segment's start knot. A fractional length stops short of its end knot; the next segment,
    // or the line after the loops, supplies it.
    for (int64_t i = 0; i <= K && k < limit; ++i) {
      // A periodic system can have a zero diagonal where three points in a row coincide, and its
      // slopes are then not numbers. The first value of each segment is the knot itself and stays
      // finite, so such a curve falls back to its knots: 0,0 30,30 60,0 and back to 0,0 in the
      // closed case with repeated points.
      if (Finite(px.val) && Finite(py.val)) {
        X[k] = Floor16(px.val);
        Y[k] = Floor16(py.val);
        // The candidate is written at X[k], Y[k] before it is judged, and k advances only if it
        // moved more than s from the last kept point in x or in y. A rejected candidate is
        // overwritten by the next one, so slow movement adds up until it passes the threshold.
        if (std::abs(X[k] - X[k - 1]) > s || std::abs(Y[k] - Y[k - 1]) > s) ++k;
      }
      px.Step();
      py.Step();
    }
  }
  // The last knot is added without the threshold test, so the polyline ends exactly there even
  // after a cut. This may repeat a point: a straight run to 8,0 ends in 8,0 twice, and a single
  // point yields itself twice.
  X[k] = Floor16(x[n]);
  Y[k] = Floor16(y[n]);
  ++k;
}

void SplineToPoly(BasicFigures::Point p, BOOLEAN isClosed, INTEGER* X, INTEGER* Y, INTEGER& n) {
  Knots t = {}, x = {}, y = {}, dx = {}, dy = {};
  int N = 0;
  // A closed curve repeats its first point as an extra knot, so it may take one point fewer;
  // either way there are at most MaxSplinePoints + 1 knots. Points beyond that are ignored.
  int most = isClosed ? BasicFigures::MaxSplinePoints : BasicFigures::MaxSplinePoints + 1;
  for (; p != nullptr && N < most; p = p->next) {
    ++N;
    x[N] = p->x;
    y[N] = p->y;
  }
  n = 0;
  // An empty list must leave here, since MakePoly reads the first knot and would emit two points
  // for it.
  if (N == 0) return;
  int m = N;
  if (isClosed) {
    x[N + 1] = x[1];
    y[N + 1] = y[1];
    m = N + 1;
  }
  for (int i = 2; i <= m; ++i) {
    // Knots are spaced by the chord lengths between neighbouring points, starting from t[1] = 0.
    // The points 0,0 and 8,0 give knots 0 and 8, so one step along the curve covers about one
    // pixel of chord. Both differences are rounded before squaring, which is part of the result to
    // be matched.
    REAL ex = R(static_cast<EXT>(x[i]) - x[i - 1]);
    REAL ey = R(static_cast<EXT>(y[i]) - y[i - 1]);
    REAL sq = R(static_cast<EXT>(ex) * ex + static_cast<EXT>(ey) * ey);
    t[i] = R(static_cast<EXT>(t[i - 1]) + Math::sqrt(sq));
  }
  // A single open point has no interval to solve. Its slopes stay zero and MakePoly skips its
  // segment loop.
  if (m >= 2) {
    if (isClosed) {
      ClSplineDerivates(t, x, dx, m);
      ClSplineDerivates(t, y, dy, m);
    } else {
      NatSplineDerivates(t, x, dx, m);
      NatSplineDerivates(t, y, dy, m);
    }
  }
  MakePoly(x, y, dx, dy, t, m, X, Y, n);
}

}  // namespace Extended


}  // namespace

class FiguresTest : public TextFramesTest {
 protected:
  // The module's body is run after the base fixture and the system have been started, and before a
  // test calls its first generator.
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("", "System = { InitCommands = { } }\n");
    BasicFigures::Body();
    }
  static Figure New(PROC gen) {
    // A generator takes no arguments and leaves its object in the global NewObj, so it has to be
    // picked up before another generator runs.
    gen();
    return AS<Figure>(Objects::NewObj);
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static void Load(Objects::Object o, const std::string& bytes) { LoadStored(o, bytes); }
  static Objects::AttrMsg Attr(INTEGER id, const char* name, INTEGER cls = Objects::Inval) {
    // res starts at -1 so that a message nobody answers can be told from an accepted one, which
    // sets it to 0. The refusal checks rely on this by asking for a result below zero.
    Objects::AttrMsg M{};
    M.id = id;
    COPY(name, M.name);
    M.class_ = cls;
    M.res = -1;
    return M;
  }
  static Objects::AttrMsg Get(Objects::Object o, const char* name) {
    Objects::AttrMsg M = Attr(Objects::get, name);
    o->handle(o, M);
    return M;
  }
  static INTEGER SetInt(Objects::Object o, const char* name, LONGINT v) {
    // The class goes with the value, so a test can send an integer to an attribute that wants a
    // Boolean. The returned res is the handler's verdict.
    Objects::AttrMsg M = Attr(Objects::set, name, Objects::Int);
    M.i = v;
    o->handle(o, M);
    return M.res;
  }
  static INTEGER SetBool(Objects::Object o, const char* name, bool b) {
    Objects::AttrMsg M = Attr(Objects::set, name, Objects::Bool);
    M.b = b;
    o->handle(o, M);
    return M.res;
  }
};

// The expected frames follow from the points and a margin. The line spans 21 pixels and has 3 on
// either side, giving 27; the circle is 2 * 20 + 6 = 46 wide; the rectangle has a margin of 2,
// giving 31 + 4 = 35 by 21 + 4 = 25. Points are relative to the frame, so a frame at -3 puts the
// line's first point at 0.
TEST_F(FiguresTest, GeneratorsMakeFittedFiguresThatStoreTheirKind) {
  struct Case {
    PROC gen;
    const char* gen_name;
    std::string frame, points, bytes;
  } cases[] = {
      {&BasicFigures::NewLine, "BasicFigures.NewLine", "-3 -3 27 27", "3,3 23,23",
       FigureBytes(15, 1, 0, kEditable, {{3, 3}, {23, 23}})},
      {&BasicFigures::NewCircle, "BasicFigures.NewCircle", "-23 -23 46 46", "23,23 43,23",
       FigureBytes(15, 1, 0, 0, {{23, 23}, {43, 23}})},
      {&BasicFigures::NewRect, "BasicFigures.NewRect", "-2 -2 35 25", "2,22 32,2",
       FigureBytes(15, 1, 0, 0, {{2, 22}, {32, 2}})},
      {&BasicFigures::NewRect3D, "BasicFigures.NewRect3D", "-2 -2 35 25", "2,22 32,2",
       FigureBytes(15, 1, 0, 0, {{2, 22}, {32, 2}})},
  };
  for (const Case& c : cases) {
    Figure F = New(c.gen);
    EXPECT_EQ(Frame(F), c.frame) << c.gen_name;
    EXPECT_EQ(PointsOf(F), c.points) << c.gen_name;
    EXPECT_TRUE(IN(Gadgets::transparent, F->state)) << c.gen_name;
    EXPECT_STREQ(Get(F, "Gen").s, c.gen_name);
    std::string bytes = Store(F);
    // Only the beginning is compared, because the frame's own data follows the points.
    EXPECT_EQ(bytes.substr(0, c.bytes.size()), c.bytes) << c.gen_name;
    // Loaded into a fresh figure of the kind, the same bytes come back.
    Figure G = New(c.gen);
    // The fresh figure already has the generator's points, so this also shows that loading
    // replaces the list and does not append to it.
    Load(G, bytes);
    EXPECT_EQ(PointsOf(G), c.points) << c.gen_name;
    EXPECT_EQ(Store(G), bytes) << c.gen_name;
  }
}

TEST_F(FiguresTest, TheNewSplineIsFittedToItsCurveWithAMarginOfThree) {
  Figure F = New(&BasicFigures::NewSpline);
  EXPECT_STREQ(Get(F, "Gen").s, "BasicFigures.NewSpline");
  EXPECT_TRUE(IN(BasicFigures::editable, F->flags));
  INTEGER n;
  // The module's own buffers u and v receive the polyline here; another conversion into them would
  // overwrite it, so the extremes are taken right away.
  BasicFigures::SplineToPoly(F->points, false, BasicFigures::u, BasicFigures::v, n);
  int minx = 32767, maxx = -32768, miny = 32767, maxy = -32768;
  for (INTEGER i = 0; i < n; ++i) {
    minx = std::min<int>(minx, BasicFigures::u[i]);
    maxx = std::max<int>(maxx, BasicFigures::u[i]);
    miny = std::min<int>(miny, BasicFigures::v[i]);
    maxy = std::max<int>(maxy, BasicFigures::v[i]);
  }
  EXPECT_EQ(minx, 3);
  EXPECT_EQ(miny, 3);
  // The last column of the frame is W - 1, and three free columns before it leave W - 4 as the
  // rightmost place of the curve. The same holds for H.
  EXPECT_EQ(maxx, F->W - 4);
  EXPECT_EQ(maxy, F->H - 4);
  // The curve overshoots the points: the lowest point is at y 0 before the fit.
  BasicFigures::Point first = F->points;
  EXPECT_GT(first->y - first->next->y, 0);
  // The second point lies lowest, yet it ends up above the margin of 3. The curve itself dips to
  // -1 when that point is at 0, so the fit lifts everything by 4 and not by 3.
  EXPECT_GT(first->next->y, 3);
}

TEST_F(FiguresTest, StoredDataThatDoesNotFitItsKindKeepsTheGeneratorsPoints) {
  struct Case {
    PROC gen;
    std::vector<std::pair<int, int>> pts;
    bool taken;
  } cases[] = {
      {&BasicFigures::NewCircle, {}, false},
      {&BasicFigures::NewCircle, {{1, 1}}, false},
      {&BasicFigures::NewCircle, {{1, 1}, {5, 1}, {9, 9}}, false},
      {&BasicFigures::NewRect, {{1, 1}, {5, 7}}, true},
      {&BasicFigures::NewLine, {{1, 1}}, false},
      {&BasicFigures::NewLine, {{1, 1}, {2, 2}, {3, 1}}, true},
      {&BasicFigures::NewSpline, {{4, 4}}, true},
      {&BasicFigures::NewSpline, std::vector<std::pair<int, int>>(BasicFigures::MaxSplinePoints + 1, {1, 2}), false},
      {&BasicFigures::NewLine, std::vector<std::pair<int, int>>(BasicFigures::MaxPoly, {1, 2}), false},
  };
  for (const Case& c : cases) {
    Figure F = New(c.gen);
    std::string generated = PointsOf(F);
    Attributes::SetString(F, "Name", "fig");
    // The frame data after the points must still be read in place.
    std::string frameData = Store(F).substr(FigureBytes(0, 0, 0, 0, {}).size() + 4 * NPoints(F));
    Figure G = New(c.gen);
    Load(G, FigureBytes(3, 2, 4, 1, c.pts) + frameData);
    char name[32];
    Attributes::GetString(G, "Name", name);
    EXPECT_STREQ(name, "fig") << c.pts.size();
    // Colour and pattern are taken from the data in the refused cases too; only the point list
    // falls back to the generated one.
    EXPECT_EQ(G->col, 3);
    EXPECT_EQ(G->patno, 4);
    if (c.taken) {
      Figure H = new BasicFigures::FigureDesc();
      for (auto [x, y] : c.pts) BasicFigures::AddPoint(H, static_cast<INTEGER>(x), static_cast<INTEGER>(y));
      EXPECT_EQ(PointsOf(G), PointsOf(H));
    } else {
      EXPECT_EQ(PointsOf(G), generated) << c.pts.size();
    }
  }
}

TEST_F(FiguresTest, AnUnknownVersionHaltsAndIsReadAsTheKnownOne) {
  Figure F = New(&BasicFigures::NewLine);
  std::string bytes = FigureBytes(5, 1, 0, 0, {{0, 0}, {9, 9}});
  // The version is stored low byte first, so changing byte 0 turns 1 into 2.
  bytes[0] = 2;
  // The halt is reported on standard error and control comes back to the loader here, so the
  // capture must surround the load, and the points and colour can be checked afterwards.
  testing::internal::CaptureStderr();
  Load(F, bytes);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(99)"), std::string::npos);
  EXPECT_EQ(PointsOf(F), "0,0 9,9");
  EXPECT_EQ(F->col, 5);
}

TEST_F(FiguresTest, AttributesAndTheirRefusals) {
  Figure F = New(&BasicFigures::NewRect);
  Objects::AttrMsg cmd = Get(F, "Cmd");
  EXPECT_EQ(cmd.res, 0);
  EXPECT_EQ(cmd.class_, Objects::String);
  EXPECT_STREQ(cmd.s, "");
  // Patterns up to 8 are kept and anything outside is stored as 0, not clipped to the nearest
  // limit: 9 reads back as 0, not 8.
  for (auto [set, stored] : std::vector<std::pair<int, int>>{{5, 5}, {8, 8}, {9, 0}, {-1, 0}, {0, 0}}) {
    EXPECT_EQ(SetInt(F, "Pattern", set), 0);
    EXPECT_EQ(Get(F, "Pattern").i, stored) << set;
  }
  // Patterns 0, 9 and negative all draw solid.
  EXPECT_EQ(BasicFigures::GetPat(0), Display::solid);
  EXPECT_EQ(BasicFigures::GetPat(9), Display::solid);
  EXPECT_EQ(BasicFigures::GetPat(-3), Display::solid);
  EXPECT_EQ(SetInt(F, "Color", 3), 0);
  EXPECT_EQ(Get(F, "Color").i, 3);
  // A set with a value of another class is ignored.
  EXPECT_LT(SetBool(F, "Width", true), 0);
  EXPECT_LT(SetInt(F, "Filled", 1), 0);
  EXPECT_EQ(SetBool(F, "Filled", true), 0);
  EXPECT_TRUE(Get(F, "Filled").b);
  EXPECT_FALSE(Get(F, "Closed").b);
  // The rectangle's frame does not depend on the line width.
  EXPECT_EQ(SetInt(F, "Width", 5), 0);
  EXPECT_EQ(F->W, 35);
  EXPECT_EQ(F->H, 25);
  std::vector<std::string> names;
  // The callback is a lambda without captures, so it reaches the list through a static pointer.
  // The pointer refers to a local vector and is good only until the test returns.
  static std::vector<std::string>* seen;
  seen = &names;
  Objects::AttrMsg E = Attr(Objects::enum_, "");
  E.Enum = [](const char* name) { seen->push_back(name); };
  F->handle(F, E);
  // Without this stop the range of six names below could run past the end of the vector. Further
  // names may follow; only the first six and their order are held.
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
            (std::vector<std::string>{"Color", "Width", "Pattern", "Closed", "Filled", "Cmd"}));
}

TEST_F(FiguresTest, ResizingScalesFromTheLowerLeftExtreme) {
  Figure L = New(&BasicFigures::NewLine);
  L->methods->Modify(L, L->W, L->H);  // the fitted size leaves the points
  EXPECT_EQ(PointsOf(L), "3,3 23,23");
  // The scale works on the sizes without margins, 48 - 6 = 42 against 27 - 6 = 21, so the right
  // point goes to 3 + 20 * 42 DIV 21 = 43. The height is unchanged and so is y.
  L->methods->Modify(L, 48, 27);  // (x - 3) * 42 DIV 21
  EXPECT_EQ(PointsOf(L), "3,3 43,23");
  Figure R = New(&BasicFigures::NewRect);
  // A rectangle's corners follow the frame's edges directly and are not scaled: 50 - 3 = 47 and 40
  // - 3 = 37, with the other two coordinates staying at 2.
  R->methods->Modify(R, 50, 40);
  EXPECT_EQ(PointsOf(R), "2,37 47,2");
  Figure C = New(&BasicFigures::NewCircle);
  C->methods->Modify(C, 60, 80);  // r' = (60 - 6) DIV 2 = 27, the centre grows by 7
  EXPECT_EQ(PointsOf(C), "30,30 57,30");
  Figure S = New(&BasicFigures::NewSpline);
  std::string before = PointsOf(S);
  S->methods->Modify(S, S->W, S->H);
  EXPECT_EQ(PointsOf(S), before);
}

TEST_F(FiguresTest, HitTests) {
  Figure L = New(&BasicFigures::NewLine);        // 3,3 to 23,23
  Figure C = New(&BasicFigures::NewCircle);      // centre 23,23, r 20
  Figure R = New(&BasicFigures::NewRect);        // 35 by 25
  Figure T = new BasicFigures::FigureDesc();     // a triangle
  BasicFigures::InitLine(T, 0, 0, 40, 0);
  BasicFigures::AddPoint(T, 20, 30);
  struct Case {
    const char* what;
    Figure F;
    const char* flag;
    bool selected;
    int MX, MY;
    bool hit;
  } cases[] = {
      {"on the line", L, nullptr, false, 13, 13, true},
      {"off the line", L, nullptr, false, 20, 5, false},
      {"inside an open triangle", T, nullptr, false, 23, 13, false},
      {"on its closing segment only when closed", T, nullptr, false, 13, 23, false},
      {"on its closing segment, closed", T, "Closed", false, 13, 23, true},
      {"inside a filled triangle", T, "Filled", false, 23, 13, true},
      {"outside a filled triangle", T, "Filled", false, 3, 30, false},
      {"on the circle", C, nullptr, false, 43, 23, true},
      {"at an outline circle's centre", C, nullptr, false, 23, 23, false},
      {"at a selected circle's centre", C, nullptr, true, 23, 23, true},
      {"inside a filled circle", C, "Filled", false, 30, 30, true},
      {"on a rectangle's border", R, nullptr, false, 0, 10, true},
      {"inside an outline rectangle", R, nullptr, false, 17, 12, false},
      {"inside a filled rectangle", R, "Filled", false, 17, 12, true},
  };
  for (const Case& c : cases) {
    // The figures are shared between cases, so both flags and the selection are set or cleared
    // every time; otherwise a case would inherit what an earlier one left. A null flag clears
    // both.
    SetBool(c.F, "Closed", c.flag != nullptr && STREQ(c.flag, "Closed"));
    SetBool(c.F, "Filled", c.flag != nullptr && STREQ(c.flag, "Filled"));
    c.F->state = c.selected ? INCL(c.F->state, Gadgets::selected) : EXCL(c.F->state, Gadgets::selected);
    // The frame is passed as lying at 0, 0, so MX and MY count from the figure's own lower left
    // corner, as its points do.
    EXPECT_EQ(c.F->methods->HitTest(c.F, 0, 0, static_cast<INTEGER>(c.MX), static_cast<INTEGER>(c.MY)), c.hit)
        << c.what;
  }
}

TEST_F(FiguresTest, CopiesHaveTheirOwnPointsAndOneCopyPerStamp) {
  Figure F = New(&BasicFigures::NewSpline);
  SetInt(F, "Color", 4);
  Objects::CopyMsg M{};
  Objects::Stamp(M);
  M.id = Objects::shallow;
  F->handle(F, M);
  auto* G = AS<Figure>(M.obj);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(PointsOf(G), PointsOf(F));
  EXPECT_EQ(G->col, 4);
  EXPECT_EQ(G->handle, F->handle);
  EXPECT_NE(G->points, F->points);
  G->points->x = 99;
  EXPECT_NE(PointsOf(G), PointsOf(F));
  // The message keeps its stamp while its object is cleared. Getting G back therefore shows that
  // the figure remembers its copy for that stamp, which lets several references to one figure end
  // up at one copy.
  M.obj = nullptr;
  F->handle(F, M);
  EXPECT_EQ(M.obj, G);
}

// Spline polylines need no more than the module; the fixture starts the system for it.
class SplinesTest : public FiguresTest {};

// The polylines of small splines, worked out step by step: chords of powers
// of two keep every intermediate value exact.
TEST_F(SplinesTest, PolylinesOfSmallPointLists) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pts;
    bool closed;
    const char* poly;
  } cases[] = {
      {"two points: a straight segment, points 2 apart", {{0, 0}, {8, 0}}, false,
       "0,0 2,0 4,0 6,0 8,0 8,0"},
      {"two points closed: there and back with zero end slopes", {{0, 0}, {8, 0}}, true,
       "0,0 2,0 4,0 6,0 8,0 6,0 4,0 2,0 0,0 0,0"},
      {"one point: that point twice", {{5, 7}}, false, "5,7 5,7"},
      {"one point closed", {{5, 7}}, true, "5,7 5,7"},
      {"no point", {}, false, ""},
  };
  // In the open two-point case the slopes are 1, the values run 0, 1, 2 to 8, and a threshold of 1
  // keeps every second one before the last knot is added. Closed, the curve eases in and out with
  // floors 0, 0, 1, 2, 4, 5, 6, 7, 8, of which 0, 2, 4, 6 and 8 are kept, and returns the same
  // way.
  for (const Case& c : cases) EXPECT_EQ(Spline(c.pts, c.closed), c.poly) << c.what;
}

TEST_F(SplinesTest, CoincidentAndDegenerateKnotsGiveFinitePolylines) {
  struct Case {
    std::vector<std::pair<int, int>> pts;
    bool closed;
  } cases[] = {
      {{{0, 0}, {0, 0}, {8, 0}}, false},
      {{{0, 0}, {0, 0}, {8, 0}}, true},
      {{{3, 3}, {3, 3}, {3, 3}}, false},
      {{{3, 3}, {3, 3}, {3, 3}}, true},
      {{{-32768, -32768}, {32767, 32767}, {-32768, 32767}}, true},
  };
  for (const Case& c : cases) {
    // The cases cover repeated neighbours, knots that all coincide and the ends of the 16-bit
    // range. Slopes may not be finite for some of them, so only the two ends are checked, which do
    // not depend on the slopes.
    std::string poly = Spline(c.pts, c.closed);
    // The first and the last knot end the polyline exactly.
    auto [x0, y0] = c.pts.front();
    auto [x1, y1] = c.closed ? c.pts.front() : c.pts.back();
    std::string first = std::to_string(x0) + "," + std::to_string(y0);
    std::string last = std::to_string(x1) + "," + std::to_string(y1);
    EXPECT_EQ(poly.substr(0, first.size()), first) << poly.substr(0, 80);
    EXPECT_EQ(poly.substr(poly.size() - last.size()), last) << poly.substr(0, 80);
  }
}

TEST_F(SplinesTest, ALongCurveIsCutToThePolygonBuffers) {
  std::vector<std::pair<int, int>> pts;
  // The points zigzag by 30000 in x, so each chord is at least that long and the curve needs far
  // more points than the buffers hold.
  for (int i = 0; i < 200; ++i) pts.push_back({(i % 2) * 30000, i * 100});
  Figure F = new BasicFigures::FigureDesc();
  for (auto [x, y] : pts) BasicFigures::AddPoint(F, static_cast<INTEGER>(x), static_cast<INTEGER>(y));
  INTEGER n = 0;
  BasicFigures::SplineToPoly(F->points, true, BasicFigures::u, BasicFigures::v, n);
  EXPECT_LE(n, BasicFigures::MaxPoly - 1);
  // Even though the evaluation was cut, the closed curve must end at its first point, 0,0, because
  // the last knot is written after the cut.
  EXPECT_EQ(BasicFigures::u[n - 1], 0);
  EXPECT_EQ(BasicFigures::v[n - 1], 0);
}

// The polyline of the new spline, kept as it is computed: the same points
// give the same polyline on every build.
TEST_F(SplinesTest, TheNewSplinesPolylineStaysTheSame) {
  EXPECT_EQ(Spline({{0, 20}, {20, 0}, {20, 20}, {30, 30}}, false),
            "0,20 0,18 2,16 3,14 5,12 7,10 9,8 11,6 12,4 14,2 16,0 18,-1 20,0 20,2 19,4 19,6 19,8 19,10 "
            "19,12 19,14 19,16 19,18 20,20 21,22 22,24 24,26 26,27 28,28 30,30");
}

// The FNV-1a digest of a string.
uint64_t Digest(const std::string& s) {
  // The byte is mixed in before the multiplication, and reading it as unsigned keeps values above
  // 127 from being sign-extended into the upper bits. The product wraps modulo 2 to the 64th, as
  // unsigned arithmetic does.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The wavy ring of 250 points that the drawing benchmark uses.
std::vector<std::pair<int, int>> WavyRing() {
  std::vector<std::pair<int, int>> pts;
  for (int i = 0; i < 250; ++i) {
    // The radius swings between 220 and 280 seven times around the ring, starting at 250,0. The
    // casts truncate towards zero, and the stored digests depend on the resulting integer
    // coordinates.
    double a = 2 * M_PI * i / 250, r = 250 + 30 * std::sin(7 * a);
    pts.push_back({static_cast<INTEGER>(r * std::cos(a)), static_cast<INTEGER>(r * std::sin(a))});
  }
  return pts;
}

// Random point lists of every size, small and large coordinates, repeated
// points, open and closed: the same polyline as worked out step by step.
TEST_F(SplinesTest, PolylinesAreThoseOfTheExtendedSteps) {
  // The seed is constant, so a failing round comes back when the test is run again with the same
  // library. The distribution's algorithm is left to the library, so another one may draw other
  // lists. The order of the picks is part of the sequence: adding one changes every list after it.
  std::mt19937 rng(54);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int spans[] = {8, 60, 600, 5000, 32767};
  INTEGER X[BasicFigures::MaxPoly], Y[BasicFigures::MaxPoly], RX[BasicFigures::MaxPoly], RY[BasicFigures::MaxPoly];
  for (int round = 0; round < 3000; ++round) {
    // Every fiftieth round uses a long list of 200 to 260 points, the others 1 to 40.
    int n = round % 50 == 0 ? pick(200, 260) : pick(1, 40);
    int span = spans[pick(0, 4)];
    Figure F = new BasicFigures::FigureDesc();
    std::string pts;
    for (int i = 0; i < n; ++i) {
      BasicFigures::Point last = F->points;
      while (last != nullptr && last->next != nullptr) last = last->next;
      int x = pick(-span, span), y = pick(-span, span);
      // About one point in five repeats its predecessor, which produces the empty intervals that
      // Recip has to handle. The tail is looked up above for this purpose.
      if (last != nullptr && pick(0, 4) == 0) x = last->x, y = last->y;
      x = std::clamp(x, -32768, 32767), y = std::clamp(y, -32768, 32767);
      BasicFigures::AddPoint(F, static_cast<INTEGER>(x), static_cast<INTEGER>(y));
      pts += std::to_string(x) + "," + std::to_string(y) + " ";
    }
    bool closed = pick(0, 1) == 1;
    INTEGER k = -1, rk = -1;
    BasicFigures::SplineToPoly(F->points, closed, X, Y, k);
    Extended::SplineToPoly(F->points, closed, RX, RY, rk);
    // The counts are compared first, since the loop below runs over k entries of both buffers. The
    // points are carried in the message because the lists exist nowhere else.
    ASSERT_EQ(k, rk) << (closed ? "closed " : "open ") << pts;
    for (INTEGER i = 0; i < k; ++i) {
      ASSERT_EQ(X[i], RX[i]) << "point " << i << (closed ? " closed " : " open ") << pts;
      ASSERT_EQ(Y[i], RY[i]) << "point " << i << (closed ? " closed " : " open ") << pts;
    }
  }
}

// The steps of the segments set up four at once are those set up one at a
// time, to the bit: random point lists mixing tiny and huge moves, which give
// slopes far apart in size.
TEST_F(SplinesTest, SegmentsSetUpTogetherStepAsThoseSetUpAlone) {
  std::mt19937 rng(4545);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int moves[] = {0, 1, 2, 40, 3000, 32767};
  static REAL wide[BasicFigures::MaxKnots][8], alone[BasicFigures::MaxKnots][8];
  for (int round = 0; round < 2000; ++round) {
    const int n = round % 10 == 0 ? pick(200, 254) : pick(5, 30);
    Figure F = new BasicFigures::FigureDesc();
    std::string pts;
    int x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
      // The size of the move is picked separately for x and y, so one coordinate can stand still
      // while the other jumps across the whole range. The position is a running walk, clamped so
      // that it stays a 16-bit value.
      const int mx = moves[pick(0, 5)], my = moves[pick(0, 5)];
      x = std::clamp(x + pick(-mx, mx), -32768, 32767);
      y = std::clamp(y + pick(-my, my), -32768, 32767);
      BasicFigures::AddPoint(F, static_cast<INTEGER>(x), static_cast<INTEGER>(y));
      pts += std::to_string(x) + "," + std::to_string(y) + " ";
    }
    const bool closed = pick(0, 1) == 1;
    // The same points are set up twice, with only the third argument differing, into separate
    // tables. The returned knot count bounds the comparison, which starts at row 2 because segment
    // j ends at knot j.
    const int k = BasicFigures::SplineSteps(F->points, closed, true, wide);
    ASSERT_EQ(BasicFigures::SplineSteps(F->points, closed, false, alone), k);
    for (int j = 2; j <= k; ++j)
      ASSERT_EQ(std::memcmp(wide[j], alone[j], sizeof wide[j]), 0)
          << "segment " << j << (closed ? " closed " : " open ") << pts;
  }
}

// Random splines drawn across the screen's edges and inside them give the
// pixels of their polylines drawn with Display3.Poly.
TEST_F(SplinesTest, DrawnSplinesArePixelsOfTheirPolylines) {
  std::mt19937 rng(5454);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int spans[] = {8, 60, 300, 2000};
  const Displays::Display d = Displays::main;
  // The size of the whole frame buffer, with format counted as the bytes of one pixel, so the
  // comparison also covers pixels well away from the curve.
  const size_t bytes = static_cast<size_t>(d->width) * d->height * d->format;
  std::vector<BYTE> drawn(bytes);
  INTEGER X[BasicFigures::MaxPoly], Y[BasicFigures::MaxPoly];
  for (int round = 0; round < 300; ++round) {
    const int n = round % 25 == 0 ? pick(200, 254) : pick(1, 30), span = spans[pick(0, 3)];
    Figure F = new BasicFigures::FigureDesc();
    BasicFigures::InitSpline(F);
    // InitSpline makes the figure a spline, with points of its own; the list is dropped so that
    // only the random points are drawn.
    F->points = nullptr;
    std::string pts;
    for (int i = 0; i < n; ++i) {
      int x = pick(-span, span), y = pick(-span, span);
      BasicFigures::AddPoint(F, static_cast<INTEGER>(x), static_cast<INTEGER>(y));
      pts += std::to_string(x) + "," + std::to_string(y) + " ";
    }
    if (pick(0, 1) == 1) F->flags = INCL(F->flags, BasicFigures::closed);
    // Near a corner or an edge as often as well inside.
    const int ox = pick(0, 3) == 0 ? pick(0, 40) : pick(-span, Display::Width + span);
    const int oy = pick(0, 3) == 0 ? pick(Display::Height - 40, Display::Height) : pick(-span, Display::Height + span);
    Display::ReplConst(0, 0, 0, Display::Width, Display::Height, Display::replace);
    F->methods->Draw(F, nullptr, static_cast<INTEGER>(ox), static_cast<INTEGER>(oy), nullptr, Display::replace);
    // The drawing must be saved before the screen is cleared for the second one, because both go
    // to the same frame buffer.
    std::memcpy(drawn.data(), d->fb, bytes);
    INTEGER k = 0;
    BasicFigures::SplineToPoly(F->points, IN(BasicFigures::closed, F->flags), X, Y, k);
    for (INTEGER i = 0; i < k; ++i) {
      // The polyline is relative to the figure, while Poly is called here with screen coordinates,
      // so the origin given to Draw is added first.
      X[i] = static_cast<INTEGER>(X[i] + ox);
      Y[i] = static_cast<INTEGER>(Y[i] + oy);
    }
    Display::ReplConst(0, 0, 0, Display::Width, Display::Height, Display::replace);
    Display3::Poly(nullptr, F->col, Display::solid, X, Y, k, 1, 0, Display::replace);
    ASSERT_EQ(std::memcmp(drawn.data(), d->fb, bytes), 0) << "at " << ox << "," << oy << ": " << pts;
  }
}

// Polylines and drawn pixels of open and closed splines, kept as they are
// computed: the number of polyline points and the digest of the polyline,
// and the digest of the inked screen pixels of the figure drawn at (300, 200)
// (filled where the case says so).
TEST_F(SplinesTest, PolylinesAndPixelsStayTheSame) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pts;
    bool closed, filled;
    size_t points;
    uint64_t poly, pixels;
  } cases[] = {
      {"two points", {{0, 0}, {40, 10}}, false, false, 11, 2092851903294531399ull, 14914654073052728241ull},
      {"two points closed", {{0, 0}, {40, 10}}, true, false, 26, 15409830902914654337ull, 8914307229724118053ull},
      {"three points", {{0, 0}, {50, 30}, {100, 0}}, false, false, 21, 4558376422725740628ull, 12548666418338968464ull},
      {"three points closed", {{0, 0}, {50, 30}, {100, 0}}, true, false, 54, 13173764978820566052ull, 6026705818317445676ull},
      {"five points", {{0, 0}, {60, 90}, {120, 10}, {-20, 60}, {140, 70}}, false, false, 102, 13668415251502608847ull, 8598392347009553390ull},
      {"five points closed, filled", {{0, 0}, {60, 90}, {120, 10}, {-20, 60}, {140, 70}}, true, true, 134, 15779110340198217990ull, 17621895862041498849ull},
      {"repeated points", {{0, 0}, {0, 0}, {30, 30}, {30, 30}, {30, 30}, {60, 0}}, false, false, 32, 17481540795698720081ull, 5758559396847456539ull},
      {"repeated points closed", {{0, 0}, {0, 0}, {30, 30}, {30, 30}, {30, 30}, {60, 0}}, true, false, 4, 10333110469292869493ull, 5336561800674423630ull},
      {"outside the screen", {{-900, -600}, {2400, 100}, {200, 1900}, {-50, 40}}, false, false, 1552, 16384596267997512679ull, 810668579401744396ull},
      {"outside the screen closed", {{-900, -600}, {2400, 100}, {200, 1900}, {-50, 40}}, true, false, 1748, 2861813320899791562ull, 14824612757235018941ull},
      {"the ends of the range closed", {{-32768, -32768}, {32767, 32767}, {-32768, 32767}}, true, false, 2047, 7261827296093017462ull, 14695981039346656037ull},
      {"a wavy ring", WavyRing(), false, false, 826, 9294863988716500470ull, 6863509671650249603ull},
      {"a wavy ring closed", WavyRing(), true, false, 829, 15580705675108710252ull, 4929444712810070427ull},
      {"a wavy ring closed, filled", WavyRing(), true, true, 829, 15580705675108710252ull, 13547433075867540385ull},
  };
  for (const Case& c : cases) {
    std::string poly = Spline(c.pts, c.closed);
    // The points are separated by single spaces, so their number is one more than the spaces. It
    // is checked apart from the digest because a wrong count says more than a wrong hash.
    EXPECT_EQ(static_cast<size_t>(std::count(poly.begin(), poly.end(), ' ') + 1), c.points) << c.what;
    EXPECT_EQ(Digest(poly), c.poly) << c.what << ": " << poly.substr(0, 200);
    Figure F = new BasicFigures::FigureDesc();
    BasicFigures::InitSpline(F);
    F->points = nullptr;
    for (auto [x, y] : c.pts) BasicFigures::AddPoint(F, static_cast<INTEGER>(x), static_cast<INTEGER>(y));
    if (c.closed) F->flags = INCL(F->flags, BasicFigures::closed);
    if (c.filled) F->flags = INCL(F->flags, BasicFigures::filled);
    Display::ReplConst(0, 0, 0, Display::Width, Display::Height, Display::replace);
    // The background is read back after clearing and before drawing. A pixel counts as inked if it
    // differs from this value, so the digest covers positions, not colours, and depends on the
    // scan running row by row from y = 0.
    uint32_t bg = Pixel(0, 0);
    F->methods->Draw(F, nullptr, 300, 200, nullptr, Display::replace);
    std::string inked;
    for (int y = 0; y < Display::Height; ++y)
      for (int x = 0; x < Display::Width; ++x)
        if (Pixel(x, y) != bg) inked += std::to_string(x) + "," + std::to_string(y) + " ";
    EXPECT_EQ(Digest(inked), c.pixels) << c.what << ": " << inked.substr(0, 200);
  }
}

// ---------------------------------------------------------------------------
// The mouse: figures in a test container in a viewer, worked by scripts of
// the headless layer through the main loop.

class FigureMouseTest : public FiguresTest {
 protected:
  void SetUp() override {
    FiguresTest::SetUp();
    V = AS<Gadgets::View>(Gadgets::CreateObject("TestGadgets.NewView"));
    ASSERT_NE(V, nullptr);
    INTEGER X = 0, Y = 0;
    // The viewer system chooses the place, which comes back in X and Y and is then used to open a
    // menu viewer with the view as its contents.
    Tavlin::AllocateUserViewer(0, X, Y);
    MenuViewers::New(TextFrames::NewMenu("Test.Figures", ""), V, TextFrames::menuH, X, Y);
  }
  // Places F with its top left corner at (x, top) below the view's top left corner.
  void Put(Figure F, int x, int top, bool selected) {
    F->X = static_cast<INTEGER>(x);
    // Y counts upwards from the view's top edge and names the figure's lower edge, so it is
    // negative: 20 below the top with a height of 27 gives -47. H must be final by now, so a
    // figure has to be fitted before it is placed. This replaces the position the fit had chosen.
    F->Y = static_cast<INTEGER>(-top - F->H);
    F->next = V->dsc;
    V->dsc = F;
    if (selected) F->state = INCL(F->state, Gadgets::selected);
  }
  // "X Y" on the screen of the point (px, py) of F's frame, moved by (dx, dy).
  std::string At(Figure F, int px, int py, int dx = 0, int dy = 0) {
    // The view's top row is V->Y + V->H - 1, and F->Y is counted from there. The string is built
    // from the figure's position at the time of the call, so a script prepared in one go does not
    // see moves made by its own earlier lines.
    int x = V->X + F->X + px + dx, y = V->Y + V->H - 1 + F->Y + py + dy;
    return std::to_string(x) + " " + std::to_string(y);
  }
  // The points of F relative to the view's top left corner.
  std::string InView(Figure F) {
    std::string s;
    for (BasicFigures::Point p = F->points; p != nullptr; p = p->next) {
      if (!s.empty()) s += ' ';
      // Fitting moves the frame and shifts the points the opposite way, so only the sum tells
      // whether a point has moved in the view.
      s += std::to_string(F->X + p->x) + "," + std::to_string(F->Y + p->y);
    }
    return s;
  }
  int Children() {
    int n = 0;
    for (Display::Frame c = V->dsc; c != nullptr; c = c->next) ++n;
    return n;
  }
  Gadgets::View V = nullptr;
};

TEST_F(FigureMouseTest, APointFollowsTheMiddleKeyAndTheFrameIsFittedAfterwards) {
  Figure F = New(&BasicFigures::NewLine);  // points 3,3 and 23,23 in a 27 by 27 frame
  Put(F, 20, 20, true);
  // Each line gives a mouse position and the keys held; the last line has none and releases. The
  // point goes from 23,23 to 33,28, so the fitted frame is 31 + 6 = 37 wide and 26 + 6 = 32 high.
  // In the view it lies at 20 + 33 = 53 and -47 + 28 = -19.
  Run("mouse " + At(F, 23, 23) + " M\nmouse " + At(F, 23, 23, 10, 5) + " M\nmouse " +
      At(F, 23, 23, 10, 5) + "\n");
  EXPECT_EQ(PointsOf(F), "3,3 33,28");
  EXPECT_EQ(F->W, 37);
  EXPECT_EQ(F->H, 32);
  EXPECT_EQ(InView(F), "23,-44 53,-19");
}

TEST_F(FigureMouseTest, AllThreeKeysCancelAPointMove) {
  Figure F = New(&BasicFigures::NewLine);
  Put(F, 20, 20, true);
  std::string before = InView(F);
  // After all three keys were down, the middle key stays held and the mouse moves again. That
  // movement must have no effect until the release.
  Run("mouse " + At(F, 23, 23) + " M\nmouse " + At(F, 23, 23, 10, 5) + " M\nmouse " +
      At(F, 23, 23, 10, 5) + " LMR\nmouse " + At(F, 23, 23, 12, 5) + " M\nmouse " +
      At(F, 23, 23, 12, 5) + "\n");
  EXPECT_EQ(InView(F), before);
  // The text is cut at the second space, which leaves the width and height.
  EXPECT_EQ(Frame(F).substr(Frame(F).find(' ', Frame(F).find(' ') + 1)), " 27 27");
}

TEST_F(FigureMouseTest, TheRightInterclickInsertsAPointAfterTheDraggedOne) {
  Figure F = New(&BasicFigures::NewLine);
  Put(F, 20, 20, true);
  std::string p = At(F, 3, 3);
  // The point is dragged by 5 first, so that its return can be seen. The inserted point then
  // follows the mouse to 10,10 from the first one, 23 + 10 = 33 and -44 + 10 = -34, and stands
  // between the two old points.
  Run("mouse " + p + " M\nmouse " + At(F, 3, 3, 5, 0) + " M\nmouse " + At(F, 3, 3, 5, 0) +
      " MR\nmouse " + At(F, 3, 3, 5, 0) + " M\nmouse " + At(F, 3, 3, 10, 10) + " M\nmouse " +
      At(F, 3, 3, 10, 10) + "\n");
  // The first point went back; the new one was dragged on.
  EXPECT_EQ(InView(F), "23,-44 33,-34 43,-24");
}

TEST_F(FigureMouseTest, TheLeftInterclickDeletesAPointButNeverOneOfTheLastTwo) {
  Figure F = new BasicFigures::FigureDesc();
  BasicFigures::InitLine(F, 0, 0, 40, 0);
  BasicFigures::AddPoint(F, 20, 30);
  // The third point was added after InitLine, so the frame is fitted once more before Put takes
  // its height.
  F->methods->Normalize(F, F->X, F->Y, F->W, F->H);  // points 3,3 43,3 20,30
  Put(F, 20, 20, true);
  Figure G = New(&BasicFigures::NewLine);
  Put(G, 120, 20, true);
  std::string g = At(G, 23, 23);
  // Both figures get the same interclick in one script. The triangle loses its third point; the
  // line refuses, and the same drag goes on by 4 upwards, taking its point from 23,23 to 23,27.
  Run("mouse " + At(F, 20, 30) + " M\nmouse " + At(F, 20, 30) + " ML\nmouse " + At(F, 20, 30) +
      " M\nmouse " + At(F, 20, 30) + "\n" +
      "mouse " + g + " M\nmouse " + g + " ML\nmouse " + At(G, 23, 23, 0, 4) + " M\nmouse " +
      At(G, 23, 23, 0, 4) + "\n");
  EXPECT_EQ(NPoints(F), 2u);
  EXPECT_EQ(PointsOf(F), "3,3 43,3");
  // The two-point line keeps both, and its point kept following the mouse.
  EXPECT_EQ(NPoints(G), 2u);
  EXPECT_EQ(PointsOf(G), "3,3 23,27");
}

TEST_F(FigureMouseTest, AnUnselectedFigureIsMovedOrCopiedByDragging) {
  Figure F = New(&BasicFigures::NewRect);  // 35 by 25
  Put(F, 20, 20, false);
  std::string before = InView(F);
  // The middle key moves it by the mouse travel; with the right interclick a
  // copy is dropped at the release point instead.
  Run("mouse " + At(F, 0, 10) + " M\nmouse " + At(F, 0, 10, 30, -10) + " M\nmouse " +
      At(F, 0, 10, 30, -10) + "\n" +
      "mouse " + At(F, 34, 10, 30, -10) + " M\nmouse " + At(F, 34, 10, 30, -10) + " MR\nmouse " +
      At(F, 34, 10, 80, -10) + " M\nmouse " + At(F, 34, 10, 80, -10) + "\n");
  EXPECT_EQ(F->X, 50);
  EXPECT_EQ(F->Y, -55);
  ASSERT_EQ(Children(), 2);
  // The test does not assume whether the copy stands before or after the original in the view's
  // list; with two children it is the one that is not F.
  auto* copy = AS<Figure>(V->dsc == F ? V->dsc->next : V->dsc);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, F);
  EXPECT_EQ(copy->X, 100);
  EXPECT_EQ(copy->Y, -55);
  EXPECT_EQ(PointsOf(copy), PointsOf(F));
}

TEST_F(FiguresTest, ASelectedFigureShowsAHandleAtEveryPoint) {
  Figure F = New(&BasicFigures::NewLine);  // points 3,3 and 23,23
  F->X = 300;
  F->Y = 300;
  F->state = INCL(F->state, Gadgets::selected);
  // The area is painted first, so the colours found below can only come from the drawing and not
  // from what an earlier step left there.
  Display::ReplConst(Display3::textbackC, 300, 300, F->W, F->H, Display::replace);
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = F;
  D.res = -1;
  F->handle(F, D);
  // The mouse cursor is taken off the screen before pixels are read, as it could cover a handle.
  Tavlin::FadeCursor(Tavlin::Mouse);
  // The frame stands at 300,300, so the points 3,3 and 23,23 appear at 303 and 323. Two pixels
  // away diagonally the handle's border is expected, in the other colour than its middle.
  for (auto [px, py] : std::vector<std::pair<int, int>>{{303, 303}, {323, 323}}) {
    EXPECT_EQ(Pixel(px, py), Palette(0)) << px;           // the inside
    EXPECT_EQ(Pixel(px - 2, py - 2), Palette(15)) << px;  // the border
    EXPECT_EQ(Pixel(px + 2, py + 2), Palette(15)) << px;
  }
}
