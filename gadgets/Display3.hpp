// Clipping masks and drawing through them. A mask is the region of the screen
// a gadget may touch: one rectangle (the simple form) or a stack of horizontal
// bands of visible and hidden runs over the plane -8192 .. 8192 (the scan-line
// form), stored relative to the mask's origin, with an absolute clip box on
// top. Every figure, string and picture a gadget draws goes through one; the
// colour variables give all gadgets their common look.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kernel/Display.hpp"
#include "kernel/Fonts.hpp"
#include "gadgets/Pictures.hpp"

namespace Display3 {

struct RunDesc;
using Run = RunDesc*;
struct ScanLineDesc;
using ScanLine = ScanLineDesc*;
struct MaskDesc;
using Mask = MaskDesc*;

// One horizontal stretch of a band, relative to the origin.
struct RunDesc : gc {
  INTEGER x = 0, w = 0, right = 0;
  INTEGER value = 0;  // 0 hidden, positive visible
  Run next = nullptr, prev = nullptr;
};

// One horizontal band, relative to the origin; next is the band above.
struct ScanLineDesc : gc {
  INTEGER y = 0, h = 0, top = 0;
  BOOLEAN changed = false;
  Run runs = nullptr;
  ScanLine next = nullptr, prev = nullptr;
};

struct MaskDesc : gc {
  virtual ~MaskDesc() = default;
  INTEGER x = 0, y = 0;                  // the origin
  INTEGER cx = 0, cy = 0, cw = 0, ch = 0;  // the clip box, absolute
  INTEGER X = 0, Y = 0, W = 0, H = 0;    // the rectangle of the simple form
  BOOLEAN simple = true;
  ScanLine sl = nullptr;  // the lowest band of the scan-line form
};

// Tells the destination frame its new mask; NIL drops its cached mask.
struct OverlapMsg : Display::FrameMsg {
  Mask M = nullptr;
};
// Sent by a frame without a mask to its container, which answers with an
// OverlapMsg.
struct UpdateMaskMsg : Display::FrameMsg {};

// An enumerator: called with absolute rectangles. It accepts a plain
// procedure or any callable (a lambda with captures) for the duration of the
// call it is passed to.
using EnumProc = void (*)(INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
class Enumerator {
 public:
  Enumerator(EnumProc p) : obj_(reinterpret_cast<void*>(p)), call_(&CallProc) {}
  template <typename F>
    requires(!std::is_convertible_v<F, EnumProc> &&
             !std::is_same_v<std::remove_cvref_t<F>, Enumerator>)
  Enumerator(F&& f) : obj_(const_cast<void*>(static_cast<const void*>(&f))), call_(&CallF<F>) {}
  void operator()(INTEGER X, INTEGER Y, INTEGER W, INTEGER H) const { call_(obj_, X, Y, W, H); }

 private:
  static void CallProc(void* p, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    reinterpret_cast<EnumProc>(p)(X, Y, W, H);
  }
  template <typename F>
  static void CallF(void* f, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    (*static_cast<std::remove_reference_t<F>*>(f))(X, Y, W, H);
  }
  void* obj_;
  void (*call_)(void*, INTEGER, INTEGER, INTEGER, INTEGER);
};

// The state of a thick stroke: a round brush whose rows are drawn by span,
// each row once when the brush leaves it, so inverting strokes touch every
// pixel once.
constexpr int BrushSize = 100;
struct Brush;
using BrushSpan = void (*)(const Brush& b, INTEGER x, INTEGER y, INTEGER w);  // one row
struct Brush {
  INTEGER left[BrushSize], right[BrushSize];
  INTEGER curLeft[BrushSize], curRight[BrushSize];
  INTEGER rows = 0, radius = 0;
  INTEGER lastX = -32768, lastY = -32768;
  INTEGER mode = 0;
  LONGINT col = 0;
  Mask mask = nullptr;
  Display::Pattern pat = nullptr;
  BrushSpan span = nullptr;
};

// Sets up b for strokes of width (at most 99) that draw their rows with span.
void InitBrush(Brush& b, Mask M, LONGINT col, Display::Pattern pat, int width, INTEGER mode,
               BrushSpan span);
void BrushJump(Brush& b, int X, int Y);  // puts the brush down at (X, Y)
void BrushWalk(Brush& b, int X, int Y);  // moves it to a neighbour of its centre
void BrushFlush(Brush& b);               // draws the rows still pending
// The thick circle of radius r around (X, Y), walked counter-clockwise, flushed.
void BrushCircle(Brush& b, int X, int Y, int r);

// Calls plot(x, y) for the points of one quadrant of the ellipse with half
// axes a and b around the origin, from (a, 0) towards (0, b), in 64 bits.
template <typename F>
void EllipseQuadrant(int64_t a, int64_t b, F&& plot) {
  int64_t A = a * a, B = b * b;
  int64_t x = a, y = 0, d = (1 - 4 * a) * B, s = B * a, u = 4 * A, t = 8 * B * (a - 1), k = 0;
  if (s > 0) {
    do {
      d += u;
      plot(x, y);
      ++y;
      u += 8 * A;
      k += A;
      if (d >= 0) {
        --x;
        d -= t;
        t -= 8 * B;
        s -= B;
      }
    } while (k < s);
    s += k;
  }
  d += A + 4 * s - B;
  while (x >= 0) {
    d -= t;
    plot(x, y);
    --x;
    t -= 8 * B;
    if (d < 0) {
      ++y;
      d += u;
      u += 8 * A;
    }
  }
}

// Calls span(x, y, w) for the horizontal runs that fill the polygon of the n
// points (X[i], Y[i]) on the rows lo to hi, a table of 2000 rows at a time, so
// that a polygon of any height is filled; tables wholly outside the rows are
// skipped. A lone crossing left on a row gives a run of one pixel.
template <typename Span>
void PolygonRuns(const INTEGER* X, const INTEGER* Y, int n, int lo, int hi, Span span) {
  constexpr int kRows = 2000;
  if (n <= 0) return;
  int ymin = Y[0], ymax = Y[0];
  for (int i = 1; i < n; ++i) {
    ymin = std::min(ymin, int(Y[i]));
    ymax = std::max(ymax, int(Y[i]));
  }
  std::vector<std::vector<int>> rows(kRows);
  for (int base = ymin; base <= ymax; base += kRows) {
    int last = std::min(ymax, base + kRows - 1);
    if (last < lo || base > hi) continue;
    for (auto& r : rows) r.clear();
    auto edge = [&](int x0, int y0, int x1, int y1) {
      int ex = 2 * (x1 - x0), ey = 2 * (y1 - y0);
      int fx = ex > 0 ? 1 : (ex < 0 ? -1 : 0), fy = ey > 0 ? 1 : -1;
      int t = -std::abs(x1 - x0), x = x0, y = y0;
      while (y != y1) {
        y += fy;
        t += std::abs(ex);
        while (t > 0) {
          t -= std::abs(ey);
          x += fx;
        }
        int row = ey > 1 ? y : y + 1;
        if (row >= base && row <= last) rows[size_t(row - base)].push_back(x);
      }
    };
    for (int i = 1; i < n; ++i) edge(X[i - 1], Y[i - 1], X[i], Y[i]);
    edge(X[n - 1], Y[n - 1], X[0], Y[0]);
    for (int row = std::max(base, lo); row <= std::min(last, hi); ++row) {
      std::vector<int>& c = rows[size_t(row - base)];
      std::sort(c.begin(), c.end());
      size_t k = 0;
      for (; k + 1 < c.size(); k += 2) span(c[k], row, c[k + 1] - c[k] + 1);
      if (k < c.size()) span(c[k], row, 1);
    }
  }
}

// Steps from (X, Y) to (X1, Y1), calling step for every point after the first.
template <typename F>
void Bresenham(int X, int Y, int X1, int Y1, F&& step) {
  int dx = X1 < X ? X - X1 : X1 - X, dy = Y1 < Y ? Y - Y1 : Y1 - Y;
  int sx = X1 < X ? -1 : 1, sy = Y1 < Y ? -1 : 1;
  int e = -dx, x = X, y = Y;
  if (dx >= dy) {
    while (x != X1) {
      e += 2 * dy;
      if (e > 0) {
        y += sy;
        e -= 2 * dx;
      }
      x += sx;
      step(x, y);
    }
  } else {
    while (y != Y1) {
      e += 2 * dx;
      if (e > 0) {
        x += sx;
        e -= 2 * dy;
      }
      y += sy;
      step(x, y);
    }
  }
}

// The walk of Bresenham(X, Y, X1, Y1): the points after the first.
inline Displays::Walk WalkOf(int X, int Y, int X1, int Y1) { return Displays::WalkOf(X, Y, X1, Y1); }

// The points of Bresenham(X, Y, X1, Y1) that lie in the box x0..x1, y0..y1
// (inclusive) as one walk, in the same order, found without stepping through
// those outside: after i steps along the longer axis the shorter one has
// moved ceil((e0 + 2i * shorter) / (2 * longer)) times, e0 being the walk's
// first error term (minus the distance along x, whichever axis is longer).
// False when none lies in the box.
inline bool WalkIn(int X, int Y, int X1, int Y1, int x0, int y0, int x1, int y1, Displays::Walk& w) {
  const Displays::Walk all = WalkOf(X, Y, X1, Y1);
  const bool xMajor = all.xMajor;
  const int64_t P = xMajor ? X : Y, Q = xMajor ? Y : X;  // along the longer and the shorter axis
  const int64_t dp = all.dp / 2, dq = all.dq / 2;
  const int sp = all.sp, sq = all.sq;
  int64_t p0 = xMajor ? x0 : y0, p1 = xMajor ? x1 : y1, q0 = xMajor ? y0 : x0, q1 = xMajor ? y1 : x1;
  if (dp == 0 || p0 > p1 || q0 > q1) return false;
  const int64_t e0 = all.e;
  auto moves = [&](int64_t i) {  // steps of the shorter axis after i steps
    int64_t f = e0 + 2 * i * dq, d = 2 * dp;
    return f >= 0 ? (f + d - 1) / d : -((-f) / d);
  };
  auto q = [&](int64_t i) { return Q + sq * moves(i); };
  // Steps 1..dp; those whose longer coordinate is in the box.
  int64_t lo = sp > 0 ? p0 - P : P - p1, hi = sp > 0 ? p1 - P : P - p0;
  lo = std::max<int64_t>(lo, 1);
  hi = std::min<int64_t>(hi, dp);
  if (lo > hi) return false;
  // The shorter coordinate moves one way: the steps where it is in the box
  // are an interval, found by halving.
  auto below = [&](int64_t i) { return sq > 0 ? q(i) < q0 : q(i) > q1; };   // not yet in
  auto beyond = [&](int64_t i) { return sq > 0 ? q(i) > q1 : q(i) < q0; };  // no longer in
  int64_t a = lo, b = hi + 1;
  while (a < b) {
    int64_t m = a + (b - a) / 2;
    if (below(m)) a = m + 1;
    else b = m;
  }
  lo = a;
  a = lo;
  b = hi + 1;
  while (a < b) {
    int64_t m = a + (b - a) / 2;
    if (beyond(m)) b = m;
    else a = m + 1;
  }
  hi = a - 1;
  if (lo > hi) return false;
  // The state after step lo - 1, and the steps from there.
  const int64_t k = moves(lo - 1);
  w = all;
  w.e = e0 + 2 * (lo - 1) * dq - 2 * dp * k;
  const int64_t p = P + sp * (lo - 1), qq = Q + sq * k;
  w.x = LONGINT(xMajor ? p : qq);
  w.y = LONGINT(xMajor ? qq : p);
  w.n = LONGINT(hi - lo + 1);
  w.moves = LONGINT(moves(hi) - k);
  return true;
}


// The points of Bresenham(X, Y, X1, Y1) that lie in the box x0..x1, y0..y1
// (inclusive), in the same order, without stepping through those outside.
template <typename F>
void BresenhamIn(int X, int Y, int X1, int Y1, int x0, int y0, int x1, int y1, F&& step) {
  Displays::Walk w;
  if (WalkIn(X, Y, X1, Y1, x0, y0, x1, y1, w)) Displays::EachStep(w, step);
}

// Colour variables (palette indices) and the looks of text and selection.
extern INTEGER FG, BG, black, white, red, green, blue;
extern INTEGER topC, bottomC, upC, downC, groupC, invertC, textC, textbackC;
extern INTEGER textmode;
extern Display::Pattern selectpat;
extern Brush brush;
extern BOOLEAN drawingPolygon;

// Poly and Circle styles: element 1 of style means filled.
constexpr int filled = 1;

// ---- Mask algebra (rectangles are absolute screen rectangles)
void Open(Mask M);
void Add(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void Subtract(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void Intersect(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void IntersectMasks(Mask A, Mask B, Mask& R);
void SubtractMasks(Mask A, Mask B, Mask& R);
void Copy(Mask from, Mask& to);
void Shift(Mask M);
BOOLEAN Rectangular(Mask M, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H);
void AdjustMask(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void Enum(Mask M, Enumerator P);
void EnumInvert(Mask M, Enumerator P);
void EnumRect(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, Enumerator P);
BOOLEAN Visible(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void CopyMask(Mask M, INTEGER X, INTEGER Y, INTEGER mode);

// ---- Drawing through a mask (NIL: unclipped but for the display's clip)
void ReplConst(Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER mode);
void Dot(Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER mode);
void FillPattern(Mask M, LONGINT col, Display::Pattern pat, INTEGER px, INTEGER py, INTEGER X,
                 INTEGER Y, INTEGER W, INTEGER H, INTEGER mode);
// ReplConst(M, back, ..., replace) and then FillPattern(M, col, pat, ...,
// paint) over the same rectangle, in one pass.
void FillPatternOn(Mask M, LONGINT col, LONGINT back, Display::Pattern pat, INTEGER px, INTEGER py,
                   INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
// Draws the spans s[0..n), side by side in the rows Y to Y + H - 1, through
// M as FillPatternOn draws each (a span without a pattern is a run of back,
// as in Display.FillPatternsOn): each visible piece of the band a row at a
// time across the spans (Display.FillPatternsOn).
void FillPatternsOn(Mask M, const Display::PatternSpan* s, int n, INTEGER Y, INTEGER H);
void CopyPattern(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER mode);
// Draws the run through M as CopyPattern draws each of its patterns, and empties it.
void CopyPatterns(Mask M, Display::PatternRun& run);
void Rect(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
          INTEGER width, INTEGER mode);
void Rect3D(Mask M, LONGINT topcol, LONGINT botcol, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
            INTEGER width, INTEGER mode);
void FilledRect3D(Mask M, LONGINT topcol, LONGINT botcol, LONGINT incol, INTEGER X, INTEGER Y,
                  INTEGER W, INTEGER H, INTEGER width, INTEGER mode);
void Line(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER X1, INTEGER Y1,
          INTEGER width, INTEGER mode);
void Poly(Mask M, LONGINT col, Display::Pattern pat, const INTEGER* X, const INTEGER* Y, INTEGER n,
          INTEGER width, SET style, INTEGER mode);
// Poly of points whose extremes the caller has found (x1 <= X[i] <= x2,
// y1 <= Y[i] <= y2): the same pixels, without a pass over the points for them.
void PolyWithin(Mask M, LONGINT col, Display::Pattern pat, const INTEGER* X, const INTEGER* Y, INTEGER n,
                INTEGER width, SET style, INTEGER mode, INTEGER x1, INTEGER y1, INTEGER x2, INTEGER y2);
void Circle(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER r,
            INTEGER width, SET style, INTEGER mode);
void Ellipse(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER a, INTEGER b,
             INTEGER width, SET style, INTEGER mode);
void String(Mask M, LONGINT col, INTEGER X, INTEGER Y, Fonts::Font fnt, const char* s,
            INTEGER mode);
void CenterString(Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
                  Fonts::Font fnt, const char* s, INTEGER mode);
void StringSize(const char* s, Fonts::Font fnt, INTEGER& w, INTEGER& h, INTEGER& dsr);

// Places a string centred in the box X, Y, W, H: on one line when it fits,
// else broken at blanks into lines of at most cap - 1 characters, each centred
// and the block centred too. Calls emit(x, y, line) per line, y its base line.
// The screen and the printer share it and measure with their own advance.
template <class Advance, class Emit>
void CentredLines(const char* s, LONGINT X, LONGINT Y, LONGINT W, LONGINT H, LONGINT height,
                  LONGINT dsr, int cap, Advance advance, Emit emit) {
  LONGINT tw = 0;
  for (const char* p = s; *p != 0; ++p) tw += advance(*p);
  if (tw < W - 4) {
    emit(X + DIV<LONGINT>(W - tw, 2), Y + DIV<LONGINT>(H, 2) - height / 2 + dsr, s);
    return;
  }
  constexpr char kBreak = 1;
  std::vector<char> c(s, s + std::strlen(s));
  LONGINT lw = 0, th = 0;
  int lb = -1;
  for (int i = 0; i < int(c.size()); ++i) {
    LONGINT dx = advance(c[size_t(i)]);
    if (lw + dx < W) {
      lw += dx;
      if (c[size_t(i)] == ' ') lb = i;
    } else if (c[size_t(i)] == ' ' && i > 0) {
      c[size_t(i)] = kBreak;
      th += height;
      lw = 0;
      lb = -1;
    } else if (lb >= 1) {
      c[size_t(lb)] = kBreak;
      th += height;
      i = lb;
      lw = 0;
      lb = -1;
    } else {
      lw += dx;
    }
  }
  LONGINT y = Y + DIV<LONGINT>(H, 2) + DIV<LONGINT>(th + height, 2) + dsr;
  std::vector<char> line(static_cast<size_t>(cap));
  int n = 0;
  lw = 0;
  auto draw = [&] {
    line[size_t(n)] = 0;
    y -= height;
    emit(X + DIV<LONGINT>(W, 2) - DIV<LONGINT>(lw, 2), y, line.data());
    n = 0;
    lw = 0;
  };
  for (char ch : c) {
    if (ch == kBreak) {
      draw();
    } else if (n < cap - 1) {  // a longer line is cut to the buffer
      line[size_t(n++)] = ch;
      lw += advance(ch);
    }
  }
  if (n > 0) draw();
}
void Pict(Mask M, Pictures::Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER X,
          INTEGER Y, INTEGER mode);
void ReplPict(Mask M, Pictures::Picture P, INTEGER px, INTEGER py, INTEGER X, INTEGER Y,
              INTEGER W, INTEGER H, INTEGER mode);

// Reads the hard look from the configuration text.
void Init();

void Body();
PROC Commands(const char* name);

}  // namespace Display3
