/*
 * Draws figures, text and pictures in printer units, limited by a Display3 mask. Areas are cut
 * into visible pieces by Pieces and handed to the Printer module, which passes them to the driver.
 * Thin lines are clipped by calculation; thick ones are traced with one shared brush, whose rows
 * come back through PrinterSpan to FillPattern. Text is measured with the printer's metric font,
 * or with the screen font scaled to printer units if there is none. Body has to run first, since
 * it makes the patterns and resets the shared state.
 */
#include "Printer3.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Printer3 {

// Indexed by the printer's pattern number; PatternNumber searches it by handle.
Display::Pattern Pattern[NofPatterns];
// Shared by thick lines, polygons and circles, so one stroke must be finished before the next
// InitBrush.
Display3::Brush brush;
// True while Poly draws an outline: Line then neither sets up nor flushes the brush, and the edges
// form one stroke.
BOOLEAN drawingPolygon;
// The font last looked up and the printer's metric font for it, which is nullptr when the printer
// has none.
Fonts::Font lastfont;
Fonts::Font lastlib;

namespace {

bool done;

// The printer's colour is col while a figure is drawn, and that of black
// again however the drawing ends.
struct ColorScope {
  explicit ColorScope(LONGINT col) { Use(col); }
  ~ColorScope() { Use(Display3::black); }
  static void Use(LONGINT col) {
    LONGINT r = 0, g = 0, b = 0;
    Display::GetColor(col, r, g, b);
    Printer::UseColor(INTEGER(r), INTEGER(g), INTEGER(b));
  }
};

bool IsSolid(Display::Pattern pat) { return pat == nullptr || pat == Display::solid; }

// The printer pattern that stands for a display pattern.
INTEGER PatternNumber(Display::Pattern pat) {
  // Handles are compared, not bits, so a pattern with the same rows made elsewhere is not found
  // and ends as 4 or 5.
  for (int i = 0; i < NofPatterns; ++i)
    if (Pattern[i] != nullptr && Pattern[i] == pat) return INTEGER(i);
  if (pat == Display::grey0 || pat == Display::grey1 || pat == Display::grey2) return 4;
  return 5;
}

// Calls print for every piece of (X, Y, W, H) that M lets through: the
// rectangle within the clip box, then each visible piece.
template <typename F>
void Pieces(Display3::Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, F&& print) {
  if (M == nullptr) {
    if (W > 0 && H > 0) print(X, Y, W, H);
    return;
  }
  // The sums are taken as LONGINT because X + W may exceed an INTEGER. With X = 10, W = 20 and a
  // clip box from 15 that is 100 wide, x0 = 15 and x1 = 30, so a strip 15 wide remains.
  LONGINT x0 = std::max<LONGINT>(X, M->cx), y0 = std::max<LONGINT>(Y, M->cy);
  LONGINT x1 = std::min<LONGINT>(LONGINT(X) + W, LONGINT(M->cx) + M->cw);
  LONGINT y1 = std::min<LONGINT>(LONGINT(Y) + H, LONGINT(M->cy) + M->ch);
  if (x1 <= x0 || y1 <= y0) return;
  Display3::EnumRect(M, INTEGER(x0), INTEGER(y0), INTEGER(x1 - x0), INTEGER(y1 - y0),
                     [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) { print(x, y, w, h); });
}

void Fill(Display3::Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  Pieces(M, X, Y, W, H,
         [](INTEGER x, INTEGER y, INTEGER w, INTEGER h) { Printer::ReplConst(x, y, w, h); });
}

// One pixel of a thin figure: a dot for the solid pattern, else the pattern.
void Plot(Display3::Mask M, LONGINT col, Display::Pattern pat, LONGINT x, LONGINT y) {
  // Both calls set the colour and black again themselves, so callers must not hold a ColorScope of
  // their own.
  if (IsSolid(pat)) Printer3::Dot(M, col, INTEGER(x), INTEGER(y), 0);
  else Printer3::FillPattern(M, col, pat, 0, 0, INTEGER(x), INTEGER(y), 1, 1, 0);
}

// ---------------------------------------------------------------------------
// The brush: thick strokes as rows of one pixel, each row printed once when
// the brush leaves it.

// Prints one row of a thick stroke through the brush's mask.
void PrinterSpan(const Display3::Brush& b, INTEGER x, INTEGER y, INTEGER w) {
  // Each row passes the mask here, so the brush can be moved without regard to clipping.
  Printer3::FillPattern(b.mask, b.col, b.pat, 0, 0, x, y, w, 1, 0);
}

void InitBrush(Display3::Mask M, LONGINT col, Display::Pattern pat, int width) {
  Display3::InitBrush(brush, M, col, pat, width, 0, &PrinterSpan);
}

void Jump(int X, int Y) { Display3::BrushJump(brush, X, Y); }
void Walk(int X, int Y) { Display3::BrushWalk(brush, X, Y); }
void Flush() { Display3::BrushFlush(brush); }
using Display3::Bresenham;

// ---------------------------------------------------------------------------
// Lines through a mask

// Clips the line (X, Y) - (X1, Y1) to the closed rectangle x0 .. x1, y0 .. y1
// (Cohen and Sutherland); every moved end is computed from the line's first
// point and its deltas. False when nothing remains.
bool ClipLine(LONGINT X, LONGINT Y, LONGINT X1, LONGINT Y1, LONGINT x0, LONGINT y0, LONGINT x1,
              LONGINT y1, LONGINT& ax, LONGINT& ay, LONGINT& bx, LONGINT& by) {
  // One bit for each side that the point lies beyond: 1 left, 2 right, 4 below, 8 above. Two ends
  // that share a bit lie beyond the same side, so nothing of the line can be visible.
  auto code = [&](LONGINT x, LONGINT y) {
    int c = 0;
    if (x < x0) c |= 1;
    else if (x > x1) c |= 2;
    if (y < y0) c |= 4;
    else if (y > y1) c |= 8;
    return c;
  };
  // The products below can exceed a LONGINT, hence the wider type.
  const HUGEINT dx = HUGEINT(X1) - X, dy = HUGEINT(Y1) - Y;
  ax = X;
  ay = Y;
  bx = X1;
  by = Y1;
  int ca = code(ax, ay), cb = code(bx, by);
  // The guard ends the loop after eight moves, whatever rounding does to the codes.
  for (int guard = 0; (ca | cb) != 0 && (ca & cb) == 0 && guard < 8; ++guard) {
    bool first = ca != 0;
    int c = first ? ca : cb;
    LONGINT x, y;
    // dx cannot be 0 here: both ends would then have the same x and share the bit, and the loop
    // would have ended. The same holds for dy in the other branch. For (0, 0) - (100, 50) clipped
    // to x 20 .. 60 and y 0 .. 50, the first end moves to (20, 10) and the second to (60, 30).
    if (c & 3) {
      x = (c & 1) ? x0 : x1;
      y = LONGINT(Y + DIV<HUGEINT>((HUGEINT(x) - X) * dy, dx));
    } else {
      y = (c & 4) ? y0 : y1;
      x = LONGINT(X + DIV<HUGEINT>((HUGEINT(y) - Y) * dx, dy));
    }
    if (first) {
      ax = x;
      ay = y;
      ca = code(ax, ay);
    } else {
      bx = x;
      by = y;
      cb = code(bx, by);
    }
  }
  // The ends are usable only if both codes are 0; after a rejection ax to by may hold half-clipped
  // values.
  return (ca | cb) == 0;
}

void ThinLine(Display3::Mask M, INTEGER X, INTEGER Y, INTEGER X1, INTEGER Y1) {
  // Upright and level lines become rectangles, which Pieces can clip exactly. From Y = 10 to 30
  // the rectangle has 20 rows, 10 to 29.
  if (X1 == X) {
    Fill(M, X, std::min(Y, Y1), 1, INTEGER(std::abs(Y1 - Y)));
    return;
  }
  if (Y1 == Y) {
    Fill(M, std::min(X, X1), Y, INTEGER(std::abs(X1 - X)), 1);
    return;
  }
  if (M == nullptr) {
    Printer::Line(X, Y, X1, Y1);
    Printer::ReplConst(X1, Y1, 1, 1);
    return;
  }
  // The line is clipped afresh for each visible piece from its original ends, so the parts keep
  // the slope of the whole.
  Display3::EnumRect(M, std::min(X, X1), std::min(Y, Y1), INTEGER(std::abs(X1 - X)),
                     INTEGER(std::abs(Y1 - Y)), [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
                       LONGINT ax, ay, bx, by;
                       // ClipLine takes closed bounds, so x + w is included and a part reaches the
                       // edge where the next piece begins.
                       if (!ClipLine(X, Y, X1, Y1, x, y, LONGINT(x) + w, LONGINT(y) + h, ax, ay,
                                     bx, by))
                         return;
                       // Each part is a driver line followed by a single unit at its far end.
                       Printer::Line(INTEGER(ax), INTEGER(ay), INTEGER(bx), INTEGER(by));
                       Printer::ReplConst(INTEGER(bx), INTEGER(by), 1, 1);
                     });
}

// ---------------------------------------------------------------------------
// Filled polygons

// Fills the polygon on the rows within the mask's clip box.
void FillPoly(Display3::Mask M, LONGINT col, Display::Pattern pat, const INTEGER* X,
              const INTEGER* Y, int n) {
  // Without a mask the rows span the whole INTEGER range. Both limits are inclusive, hence the -
  // 1: cy = 100 and ch = 50 give rows 100 to 149.
  int lo = -32768, hi = 32767;
  if (M != nullptr) {
    lo = M->cy;
    hi = M->cy + M->ch - 1;
  }
  Display3::PolygonRuns(X, Y, n, lo, hi, [&](int x, int y, int w) {
    // Runs are limited here by rows only; FillPattern clips them sideways and against the mask's
    // pieces.
    Printer3::FillPattern(M, col, pat, 0, 0, INTEGER(x), INTEGER(y), INTEGER(w), 1, 0);
  });
}

// ---------------------------------------------------------------------------
// Characters in printer units

LONGINT Scaled(LONGINT v) {
  // A driver that gives no unit is treated as one with 300 units an inch.
  LONGINT pu = Printer::Unit > 0 ? Printer::Unit : 3048;
  // Screen units times their size, divided by the size of a printer unit, with the fraction
  // dropped. If Display::Unit were 10000 and pu 3048, 12 would become 120000 / 3048 = 39.
  return LONGINT(HUGEINT(v) * Display::Unit / pu);
}

Printer::Printer lastPrinter;  // the printer lastlib was asked of

// The metric font of fnt, asked of the printer once per font (and again when
// another printer is installed).
Fonts::Font MetricFont(Fonts::Font fnt) {
  // The printer is part of the test because another one may have other metrics for the same font.
  // A nullptr answer is remembered too, so a printer without metrics is not asked again for each
  // character.
  if (fnt != lastfont || Printer::current != lastPrinter) {
    lastfont = fnt;
    lastPrinter = Printer::current;
    lastlib = fnt != nullptr ? Printer::GetMetric(fnt) : nullptr;
  }
  return lastlib;
}

// The measures of character c in printer units: advance, y and h; a code
// whose object is no character leaves them as they were.
void Measure(Fonts::Font fnt, CHAR c, LONGINT& dx, LONGINT& y, LONGINT& h) {
  Fonts::Font m = MetricFont(fnt);
  Fonts::Font f = m != nullptr ? m : fnt;
  if (f == nullptr || f->GetObj == nullptr) return;
  Objects::Object obj = nullptr;
  f->GetObj(f, INTEGER(ORD(c)), obj);
  Fonts::Char ch = AS<Fonts::Char>(obj);
  if (ch == nullptr) return;
  // The metric font is already in printer units, and scaling it again would falsify the widths;
  // only the screen font's measures are converted.
  if (m != nullptr) {
    dx = ch->dx;
    y = ch->y;
    h = ch->h;
  } else {
    dx = Scaled(ch->dx);
    y = Scaled(ch->y);
    h = Scaled(ch->h);
  }
}

// A code without a character counts as width 0, since Measure leaves the zeros in place.
LONGINT Advance(Fonts::Font fnt, CHAR c) {
  LONGINT dx = 0, y = 0, h = 0;
  Measure(fnt, c, dx, y, h);
  return dx;
}

// The font's height, minY and maxY in printer units.
void FontBox(Fonts::Font fnt, LONGINT& height, LONGINT& minY, LONGINT& maxY) {
  Fonts::Font m = MetricFont(fnt);
  if (m != nullptr) {
    height = m->height;
    minY = m->minY;
    maxY = m->maxY;
  } else if (fnt != nullptr) {
    height = Scaled(fnt->height);
    minY = Scaled(fnt->minY);
    maxY = Scaled(fnt->maxY);
  } else {
    height = minY = maxY = 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Rectangles and patterns

void ReplConst(Display3::Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
               INTEGER mode) {
  (void)mode;
  // The mode is ignored, as in the other figures of this group: paint is only added to the paper.
  ColorScope c(col);
  Fill(M, X, Y, W, H);
}

void Dot(Display3::Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER mode) {
  (void)mode;
  // Tested before the colour is set, so a hidden dot sends nothing to the printer.
  if (M != nullptr && !Display3::Visible(M, X, Y, 1, 1)) return;
  ColorScope c(col);
  Printer::ReplConst(X, Y, 1, 1);
}

void FillPattern(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER px, INTEGER py,
                 INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER mode) {
  (void)px, (void)py, (void)mode;
  // The pattern origin px, py has no counterpart in the printer call, so the alignment of the
  // pattern is up to the driver.
  ColorScope c(col);
  if (IsSolid(pat)) {
    Fill(M, X, Y, W, H);
    return;
  }
  const INTEGER n = PatternNumber(pat);
  Pieces(M, X, Y, W, H, [n](INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    Printer::ReplPattern(x, y, w, h, n);
  });
}

void Rect(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER W,
          INTEGER H, INTEGER width, INTEGER mode) {
  (void)pat;  // the printer's outline is solid
  // The width is held to half the smaller side, so that opposite sides cannot overlap: H = 4 with
  // width 5 gives w = 2.
  int w = std::min({DIV<int>(W, 2), DIV<int>(H, 2), int(width)});
  if (w <= 0) return;
  Printer3::ReplConst(M, col, X, Y, INTEGER(w), H, mode);
  Printer3::ReplConst(M, col, INTEGER(X + W - w), Y, INTEGER(w), H, mode);
  // The upright sides take the full height, so the level ones fill only the gap between them: W =
  // 100 with w = 3 leaves 94. No corner is printed twice.
  Printer3::ReplConst(M, col, INTEGER(X + w), Y, INTEGER(W - 2 * w), INTEGER(w), mode);
  Printer3::ReplConst(M, col, INTEGER(X + w), INTEGER(Y + H - w), INTEGER(W - 2 * w), INTEGER(w), mode);
}

void Rect3D(Display3::Mask M, LONGINT topcol, LONGINT botcol, INTEGER X, INTEGER Y, INTEGER W,
            INTEGER H, INTEGER width, INTEGER mode) {
  int w = std::min({DIV<int>(W, 2), DIV<int>(H, 2), int(width)});
  // One ring per step, each a unit further in, which gives slanting corners. Within a ring the
  // sides share corner units: the left side is printed after the bottom and the right side after
  // the top.
  for (int k = 0; k < w; ++k) {
    Printer3::ReplConst(M, botcol, INTEGER(X + k), INTEGER(Y + k), INTEGER(W - 2 * k), 1, mode);
    Printer3::ReplConst(M, topcol, INTEGER(X + k), INTEGER(Y + H - 1 - k), INTEGER(W - 2 * k), 1, mode);
    Printer3::ReplConst(M, topcol, INTEGER(X + k), INTEGER(Y + k), 1, INTEGER(H - 2 * k), mode);
    Printer3::ReplConst(M, botcol, INTEGER(X + W - 1 - k), INTEGER(Y + k), 1, INTEGER(H - 2 * k), mode);
  }
}

void FilledRect3D(Display3::Mask M, LONGINT topcol, LONGINT botcol, LONGINT incol, INTEGER X,
                  INTEGER Y, INTEGER W, INTEGER H, INTEGER width, INTEGER mode) {
  // The same limit as in Rect3D, so the inner area begins exactly where the border ends. With no
  // border the whole rectangle is filled.
  int w = std::min({DIV<int>(W, 2), DIV<int>(H, 2), int(width)});
  if (w <= 0) {
    Printer3::ReplConst(M, incol, X, Y, W, H, mode);
    return;
  }
  Printer3::Rect3D(M, topcol, botcol, X, Y, W, H, width, mode);
  Printer3::ReplConst(M, incol, INTEGER(X + w), INTEGER(Y + w), INTEGER(W - 2 * w), INTEGER(H - 2 * w), mode);
}

// ---------------------------------------------------------------------------
// Lines, polygons, circles and ellipses

void Line(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER X1,
          INTEGER Y1, INTEGER width, INTEGER mode) {
  (void)mode;
  // Thin lines are printed solid; pat takes effect only from width 2 on.
  if (width <= 1) {
    ColorScope c(col);
    ThinLine(M, X, Y, X1, Y1);
    return;
  }
  // Within Poly the brush is already set up and stands at the end of the last edge. A new set-up
  // would lose rows that are not yet printed.
  if (!drawingPolygon) {
    InitBrush(M, col, pat, width);
    Jump(X, Y);
  }
  Bresenham(X, Y, X1, Y1, [](int x, int y) { Walk(x, y); });
  // The brush prints a row when it leaves it, so the rows still under it have to be flushed at the
  // end of the stroke.
  if (!drawingPolygon) Flush();
}

void Poly(Display3::Mask M, LONGINT col, Display::Pattern pat, const INTEGER* X, const INTEGER* Y,
          INTEGER n, INTEGER width, SET style, INTEGER mode) {
  if (X == nullptr || Y == nullptr) return;
  // A filled polygon has no outline of its own: width is ignored.
  if (IN(Display3::filled, style)) {
    FillPoly(M, col, pat, X, Y, n);
    return;
  }
  struct Done {  // drawingPolygon is cleared on every way out
    ~Done() { drawingPolygon = false; }
  } done_;
  // Must be set before the first Line call and after the filled case, which does not use the
  // brush.
  drawingPolygon = true;
  if (width > 1 && n >= 1) {
    InitBrush(M, col, pat, width);
    Jump(X[0], Y[0]);
  }
  // n points give n - 1 edges. The outline closes only if the last point repeats the first.
  for (int i = 1; i < n; ++i) Printer3::Line(M, col, pat, X[i - 1], Y[i - 1], X[i], Y[i], width, mode);
  drawingPolygon = false;
  if (width > 1 && n >= 1) Flush();
}

void Circle(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER r,
            INTEGER width, SET style, INTEGER mode) {
  if (pat == nullptr) pat = Display::solid;
  if (IN(Display3::filled, style)) {
    if (r < 0) return;
    auto row = [&](int y, int x, int w) {
      // Each row sets its own colour through FillPattern and is clipped there.
      Printer3::FillPattern(M, col, pat, X, Y, INTEGER(x), INTEGER(y), INTEGER(w), 1, mode);
    };
    // e stays equal to i * i + rr * rr - r * r, which is 0 at the start, so the circle is followed
    // without roots or fractions.
    int rr = r, i = 0, e = 0;
    do {
      row(Y + i, X - rr, 2 * rr);
      row(Y - i, X - rr, 2 * rr);
      ++i;
      e = e - 1 + 2 * i;
      // When e exceeds rr, the half width shrinks and the rows at height rr are printed, 2 * i
      // wide. For r = 3 this first happens at i = 2 with e = 4: rr becomes 2 and e becomes 4 - 4 -
      // 1 = -1, which is 4 + 4 - 9.
      if (rr < e) {
        --rr;
        e = e - 2 * rr - 1;
        row(Y + rr, X - i, 2 * i);
        row(Y - rr, X - i, 2 * i);
      }
    } while (i <= rr);
    return;
  }
  if (width <= 1) {
    // The driver's circle knows no mask and no pattern, so it is used only for a solid circle
    // whose whole square is visible. Otherwise Ellipse plots it point by point with a = b = r.
    if (IsSolid(pat) && Display3::Visible(M, INTEGER(X - r), INTEGER(Y - r), INTEGER(2 * r),
                                          INTEGER(2 * r))) {
      ColorScope c(col);
      Printer::Circle(X, Y, r);
      return;
    }
    Printer3::Ellipse(M, col, pat, X, Y, r, r, width, style, mode);
    return;
  }
  InitBrush(M, col, pat, width);
  Display3::BrushCircle(brush, X, Y, r);
}

void Ellipse(Display3::Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER a,
             INTEGER b, INTEGER width, SET style, INTEGER mode) {
  (void)width, (void)style, (void)mode;
  if (a < 0 || b < 0) return;
  // The quadrant's points are mirrored about the corner between pixels, not about a pixel: x = 0
  // gives the columns X - 1 and X. Thus the four points never coincide for x and y from 0 up.
  auto plot = [&](int64_t x, int64_t y) {
    Plot(M, col, pat, LONGINT(X - x - 1), LONGINT(Y - y - 1));
    Plot(M, col, pat, LONGINT(X - x - 1), LONGINT(Y + y));
    Plot(M, col, pat, LONGINT(X + x), LONGINT(Y - y - 1));
    Plot(M, col, pat, LONGINT(X + x), LONGINT(Y + y));
  };
  Display3::EllipseQuadrant(a, b, plot);
}

// ---------------------------------------------------------------------------
// Strings

void StringSize(const char* s, Fonts::Font fnt, INTEGER& w, INTEGER& h, INTEGER& dsr) {
  LONGINT height = 0, minY = 0, maxY = 0;
  FontBox(fnt, height, minY, maxY);  // looks the metric font up even for ""
  LONGINT sum = 0;
  // A null string gets width 0 but still the font's height.
  for (const char* p = s; p != nullptr && *p != 0; ++p) sum += Advance(fnt, *p);
  w = INTEGER(sum);
  h = INTEGER(height);
  dsr = INTEGER(std::abs(minY));
}

void String(Display3::Mask M, LONGINT col, INTEGER X, INTEGER Y, Fonts::Font fnt, const char* s,
            INTEGER mode) {
  (void)mode;
  if (fnt == nullptr || s == nullptr) return;
  LONGINT height = 0, minY = 0, maxY = 0;
  FontBox(fnt, height, minY, maxY);
  // The height of the box tested against the mask: with a metric font it is the span from minY to
  // maxY, otherwise the scaled font height.
  const LONGINT hb = MetricFont(fnt) != nullptr ? std::abs(minY) + maxY : height;
  LONGINT adv[256];
  int n = 0;
  LONGINT w = 0;
  for (; n < 256 && s[n] != 0; ++n) {
    adv[n] = Advance(fnt, s[n]);
    w += adv[n];
  }
  ColorScope c(col);
  // A string that is wholly visible goes out in one call, which leaves the spacing to the driver.
  if (Display3::Visible(M, X, INTEGER(Y + minY), INTEGER(w), INTEGER(hb))) {
    Printer::String(X, Y, s, fnt);
    return;
  }
  LONGINT x = X;
  for (int i = 0; i < n; ++i) {
    // In a partly hidden string a character is printed whole or not at all, as the driver cannot
    // cut one.
    if (Display3::Visible(M, INTEGER(x), INTEGER(Y + minY), INTEGER(adv[i]), INTEGER(hb))) {
      const char one[2] = {s[i], 0};
      Printer::String(INTEGER(x), Y, one, fnt);
    }
    // Hidden characters advance x too, so the visible ones stay in their places.
    x += adv[i];
  }
}

void CenterString(Display3::Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
                  Fonts::Font fnt, const char* s, INTEGER mode) {
  if (fnt == nullptr || s == nullptr) return;
  LONGINT height = 0, minY = 0, maxY = 0;
  FontBox(fnt, height, minY, maxY);
  // The splitting into lines and their placing are left to CentredLines, which gets the measures
  // in printer units; each line then passes the mask in String.
  Display3::CentredLines(s, X, Y, W, H, height, std::abs(minY), CenterLine,
                         [&](char ch) { return Advance(fnt, ch); },
                         [&](LONGINT x, LONGINT y, const char* line) {
                           Printer3::String(M, col, INTEGER(x), INTEGER(y), fnt, line, mode);
                         });
}

// ---------------------------------------------------------------------------
// Pictures

void Pict(Display3::Mask M, Pictures::Picture P, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
          INTEGER mode) {
  (void)mode;
  if (P == nullptr || W <= 0 || H <= 0) return;
  auto piece = [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    // Maps the visible piece back to picture pixels. With a picture 100 wide printed at W = 400, a
    // piece that starts 40 units in and is 200 wide takes 50 pixels from pixel 10.
    Printer::Picture(P, INTEGER(HUGEINT(x - X) * P->width / W),
                     INTEGER(HUGEINT(y - Y) * P->height / H), INTEGER(HUGEINT(w) * P->width / W),
                     INTEGER(HUGEINT(h) * P->height / H), x, y, w, h, 0);
  };
  Pieces(M, X, Y, W, H, piece);
}

void ReplPict(Display3::Mask M, Pictures::Picture P, INTEGER px, INTEGER py, INTEGER X, INTEGER Y,
              INTEGER W, INTEGER H, INTEGER mode) {
  if (M == nullptr || P == nullptr) return;
  // One picture pixel covers as much paper as a screen pixel does on the screen, so a tile keeps
  // its natural size.
  const LONGINT tw = Scaled(P->width), th = Scaled(P->height);
  if (tw <= 0 || th <= 0) return;
  // The clip box is narrowed to each tile piece and put back on every way out.
  struct ClipScope {
    Display3::Mask M;
    INTEGER cx, cy, cw, ch;
    explicit ClipScope(Display3::Mask m) : M(m), cx(m->cx), cy(m->cy), cw(m->cw), ch(m->ch) {}
    ~ClipScope() {
      M->cx = cx;
      M->cy = cy;
      M->cw = cw;
      M->ch = ch;
    }
  } keep(M);
  for (LONGINT by = Y, hl = H; hl > 0;) {
    // o is how far by lies into its tile, counted from the origin py, and bh is what is left of
    // that tile or of the area.
    LONGINT o = MOD<LONGINT>(by - py, th), bh = std::min(hl, th - o);
    for (LONGINT bx = X, wl = W; wl > 0;) {
      // With px = 0, tw = 100, X = 250 and W = 200, q is 50 and the first piece is 50 wide; then
      // follow a full tile at 300 and a piece of 50 at 400.
      LONGINT q = MOD<LONGINT>(bx - px, tw), bw = std::min(wl, tw - q);
      // The saved box is used, not the one in M, which still holds the previous tile's piece.
      LONGINT x0 = std::max<LONGINT>(bx, keep.cx), y0 = std::max<LONGINT>(by, keep.cy);
      LONGINT x1 = std::min<LONGINT>(bx + bw, LONGINT(keep.cx) + keep.cw);
      LONGINT y1 = std::min<LONGINT>(by + bh, LONGINT(keep.cy) + keep.ch);
      if (x1 > x0 && y1 > y0) {
        M->cx = INTEGER(x0);
        M->cy = INTEGER(y0);
        M->cw = INTEGER(x1 - x0);
        M->ch = INTEGER(y1 - y0);
        // The whole tile is always given, from its true corner, and the clip box cuts it. Giving
        // only the visible part would squeeze the full picture into it.
        Printer3::Pict(M, P, INTEGER(bx - q), INTEGER(by - o), INTEGER(tw), INTEGER(th), mode);
      }
      bx += bw;
      wl -= bw;
    }
    by += bh;
    hl -= bh;
  }
}

void Print(INTEGER sx, INTEGER sy, INTEGER sw, INTEGER sh, INTEGER dx, INTEGER dy, INTEGER dw,
           INTEGER dh, Pictures::Picture P) {
  // No mask is involved; the caller has to keep the target within the page.
  Printer::Picture(P, sx, sy, sw, sh, dx, dy, dw, dh, 0);
}

void InitPat() {
  static const SET rows[NofPatterns][8] = {
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {0, 0, 0, 0x11111111, 0, 0, 0, 0x11111111},
      {0x11111111, 0, 0x44444444, 0, 0x11111111, 0, 0x44444444, 0},
      {0, 0x55555555, 0, 0x55555555, 0, 0x55555555, 0, 0x55555555},
      {0x11111111, 0x44444444, 0x11111111, 0x44444444, 0x11111111, 0x44444444, 0x11111111,
       0x44444444},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {0x11111111, 0x22222222, 0x44444444, 0x88888888, 0x11111111, 0x22222222, 0x44444444,
       0x88888888},
      {0x88888888, 0x44444444, 0x22222222, 0x11111111, 0x88888888, 0x44444444, 0x22222222,
       0x11111111},
      {0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111,
       0x11111111},
  };
  // A second call replaces the table's handles. PatternNumber then knows only the new ones, so
  // callers should fetch patterns from the table when drawing rather than keep them.
  for (int i = 0; i < NofPatterns; ++i) Pattern[i] = Display::NewPattern(32, 8, rows[i]);
}

void Body() {
  if (done) return;
  done = true;
  // The imported modules start first, because InitPat already needs Display to make patterns.
  Display::Body();
  Fonts::Body();
  Objects::Body();
  Pictures::Body();
  Printer::Body();
  Display3::Body();
  for (Display::Pattern& p : Pattern) p = nullptr;
  brush = Display3::Brush();
  drawingPolygon = false;
  // Emptied together: a remembered font without its metric font would give a wrong answer in
  // MetricFont.
  lastfont = lastlib = nullptr;
  InitPat();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"InitPat", &InitPat}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Printer3
