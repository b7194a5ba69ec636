#include "pictures/PictavoTools.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "gadgets/Gadgets.hpp"
#include "kernel/Display.hpp"
#include "kernel/Messages.hpp"
#include "texts/Params.hpp"
#include "texts/Out.hpp"

namespace PictavoTools {

INTEGER width;
BOOLEAN filled;
BOOLEAN double_;
SET symmetric;
INTEGER smx, smy;
INTEGER cdx, cdy;
INTEGER sprayspeed, smearspeed;
REAL sintable[91];
INTEGER oldval;

namespace {

bool done;

constexpr INTEGER BG = 0;  // the background colour of the erasers and of outside pixels

// The bound of every picture the tools make.
constexpr long kMaxSide = 16384;
constexpr long kMaxPixels = 1L << 26;

bool In(INTEGER e) { return (symmetric >> e) & 1u; }
bool BothAxes() { return In(symmY) && In(symmX); }

// A rectangle of colour, without the parts left of column 0 and below row 0.
void Fill(Picture P, int col, int x, int y, int w, int h) {
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (w <= 0 || h <= 0 || x >= P->width || y >= P->height) return;
  Pictures::ReplConst(P, INTEGER(col), INTEGER(x), INTEGER(y), INTEGER(std::min(w, 32767)),
                      INTEGER(std::min(h, 32767)), Display::replace);
}

// A block copy without the parts at negative destination coordinates.
void Copy(Picture src, Picture dst, int sx, int sy, int w, int h, int dx, int dy) {
  if (dx < 0) {
    w += dx;
    sx -= dx;
    dx = 0;
  }
  if (dy < 0) {
    h += dy;
    sy -= dy;
    dy = 0;
  }
  if (w <= 0 || h <= 0 || sx < 0 || sy < 0 || sx >= src->width || sy >= src->height ||
      dx >= dst->width || dy >= dst->height)
    return;
  Pictures::CopyBlock(src, dst, INTEGER(sx), INTEGER(sy), INTEGER(std::min(w, 32767)),
                      INTEGER(std::min(h, 32767)), INTEGER(dx), INTEGER(dy), Display::replace);
}

int Floor(REAL x) { return int(FloorClamped(LONGREAL(x))); }

// The symmetric images of the point (x, y) with the stamp size w (0 for a
// one-pixel stamp), in painting order, the point itself last.
int Images(int x, int y, int w, int xs[8], int ys[8]) {
  int n = 0;
  auto add = [&](int a, int b) {
    xs[n] = a;
    ys[n] = b;
    ++n;
  };
  if (In(symmY)) add(2 * smx - x - w, y);
  if (In(symmX)) add(x, 2 * smy - y - w);
  if (BothAxes() && In(symm45)) {
    add(y + smx - smy, x + smy - smx);
    add(y + smx - smy, smx + smy - x - w);
    add(smx + smy - y - w, x + smy - smx);
    add(smx + smy - y - w, smx + smy - x - w);
  }
  if (BothAxes()) add(2 * smx - x - w, 2 * smy - y - w);
  add(x, y);
  return n;
}

// Announces the stamps whose corners range over (x0, y0) to (x1, y1), of
// size by size pixels each, and their symmetric images.
void UpdateRange(Picture P, int x0, int y0, int x1, int y1, int w, int size) {
  int ax[8], ay[8], bx[8], by[8];
  const int n = Images(x0, y0, w, ax, ay);
  Images(x1, y1, w, bx, by);
  for (int i = 0; i < n; ++i) {
    const int lx = std::min(ax[i], bx[i]), ly = std::min(ay[i], by[i]);
    PictavoTools::Update(P, INTEGER(lx), INTEGER(ly), INTEGER(std::abs(ax[i] - bx[i]) + size),
           INTEGER(std::abs(ay[i] - by[i]) + size));
  }
}

int StampSize() { return width == 1 ? 0 : width; }

void Stamp(Picture P, int x, int y, int col) {
  if (width == 1) {
    Pictures::Dot(P, INTEGER(col), INTEGER(x), INTEGER(y), Display::replace);
  } else {
    FilledCircle(P, INTEGER(x), INTEGER(y), INTEGER(width / 2), INTEGER(col));
  }
}

// Walks the rows of the brush disc of radius r with the midpoint recurrence
// of the solid disc: visit(i, n) for the row pair i with half-extent n.
template <typename Visit>
void BrushRows(int r, Visit visit) {
  int c = 2 * r - 1, e = 4 * r, n = r;
  for (int i = 0; i < r; ++i) {
    while (c <= 0) {
      c += e - 4;
      --n;
      e -= 4;
    }
    visit(i, n);
    c -= 4 * i + 4;
  }
}

// ---- flood fill

// The seed stack: blocks of ten seeds, linked both ways; emptied blocks stay
// linked so that a growing stack reuses them.
struct StackDesc : gc {
  INTEGER x[10], y[10];
  StackDesc* prev = nullptr;
  StackDesc* next = nullptr;
};

struct Seeds {
  StackDesc* top = new StackDesc();
  int c = 0;
  void Put(int x, int y) {
    if (c == 10) {
      if (top->next == nullptr) {
        top->next = new StackDesc();
        top->next->prev = top;
      }
      top = top->next;
      c = 0;
    }
    top->x[c] = INTEGER(x);
    top->y[c] = INTEGER(y);
    ++c;
  }
  bool Get(int& x, int& y) {
    if (c == 0) {
      if (top->prev == nullptr) return false;
      top = top->prev;
      c = 10;
    }
    --c;
    x = top->x[c];
    y = top->y[c];
    return true;
  }
};

struct Area {
  Picture P;
  int f;    // the old colour
  int col;  // the new one
  Seeds seeds;

  bool Is(int x, int y) const { return P->pixels[LONGINT(y) * P->rowLength + x] == f; }
  // The first column from x towards the bound whose pixel is not of the old
  // colour, or the bound.
  int ScanRight(int x, int bound, int y) const {
    while (x < bound && Is(x + 1, y)) ++x;
    return x;
  }
  int ScanLeft(int x, int bound, int y) const {
    while (x > bound && Is(x - 1, y)) --x;
    return x;
  }
  // Pushes the middle of the whole run of every run of the old colour met in
  // row y from column a to column b.
  void Search(int y, int a, int b) {
    const int step = a <= b ? 1 : -1;
    for (int x = a; step > 0 ? x <= b : x >= b; x += step) {
      if (!Is(x, y)) continue;
      const int first = ScanLeft(x, 0, y), last = ScanRight(x, P->width - 1, y);
      seeds.Put(DIV<int>(first + last, 2), y);
      x = step > 0 ? last : first;
    }
  }
  // Fills the run of the old colour in row y around column h; cl > cr when
  // (h, y) is not of the old colour.
  void FillLine(int h, int y, int& cl, int& cr) {
    if (!Is(h, y)) {
      cl = h + 1;
      cr = h - 1;
      return;
    }
    cl = ScanLeft(h, 0, y);
    cr = ScanRight(h, P->width - 1, y);
    std::memset(P->pixels + LONGINT(y) * P->rowLength + cl, col, size_t(cr - cl + 1));
  }
  void Run(int x, int y) {
    seeds.Put(x, y);
    int h = 0, s = 0;
    while (seeds.Get(h, s)) {
      int j = s;
      while (j > 0 && Is(h, j - 1)) --j;
      int pl = h + 1, pr = h - 1;
      for (;;) {
        int cl = 0, cr = 0;
        FillLine(h, j, cl, cr);
        if (cr - pr >= 2) {
          if (j > 0) Search(j - 1, pr + 1, cr);
        } else if (pr - cr >= 2) {
          Search(j, cr + 1, pr);
        }
        if (pl - cl >= 2 && j > 0) {
          Search(j - 1, pl - 1, cl);
        } else if (cl - pl >= 2) {
          Search(j, cl - 1, pl);
        }
        if (j + 1 == P->height) break;
        ++j;
        pl = cl;
        pr = cr;
        if (cr < cl) break;
      }
    }
  }
};

// ---- rotation

void SinCos(int a, REAL& s, REAL& c) {
  const bool neg = a < 0;
  if (neg) a = -a;
  if (a <= 90) {
    s = sintable[a];
    c = sintable[90 - a];
  } else {
    s = sintable[180 - a];
    c = -sintable[a - 90];
  }
  if (neg) s = -s;
}

Picture Alloc(long w, long h) {
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
    Out::String("Not enough free memory");
    Out::Ln();
    return nullptr;
  }
  Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
  return P;
}

// Moves n pixels of a row or (vertical) a column from (sx, sy) of src to
// (dx, dy) of dst, the parts outside either picture left out.
void Move(Picture src, Picture dst, int sx, int sy, int dx, int dy, int n, bool vertical) {
  const int sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  for (int i = 0; i < n;) {
    const int x = vertical ? sx : sx + i, y = vertical ? sy + i : sy;
    const int u = vertical ? dx : dx + i, v = vertical ? dy + i : dy;
    if (x < 0 || y < 0 || u < 0 || v < 0) {
      ++i;
      continue;
    }
    if (x >= sw || y >= sh || u >= dw || v >= dh) break;
    const BYTE* from = src->pixels + LONGINT(y) * src->rowLength + x;
    BYTE* to = dst->pixels + LONGINT(v) * dst->rowLength + u;
    if (!vertical) {
      const int m = std::min({n - i, sw - x, dw - u});
      std::memmove(to, from, size_t(m));
      break;
    }
    const int m = std::min({n - i, sh - y, dh - v});
    for (int k = 0; k < m; ++k) to[LONGINT(k) * dst->rowLength] = from[LONGINT(k) * src->rowLength];
    break;
  }
}

// The rows or columns of one shear pass: each line i of the source occupies
// [lo[i], hi[i]] across it (empty when lo > hi) and moves by off[i].
struct Pass {
  std::vector<int> lo, hi, off;
  explicit Pass(int n) : lo(size_t(n), INT_MAX), hi(size_t(n), INT_MIN), off(size_t(n), 0) {}
  void Cover(int i, int v) {
    lo[size_t(i)] = std::min(lo[size_t(i)], v);
    hi[size_t(i)] = std::max(hi[size_t(i)], v);
  }
  // The extent across the result, from the first moved pixel to the last;
  // first is where position 0 of the result lies.
  int Extent(int& first) const {
    int a = INT_MAX, b = INT_MIN;
    for (size_t i = 0; i < off.size(); ++i) {
      if (lo[i] > hi[i]) continue;
      a = std::min(a, lo[i] + off[i]);
      b = std::max(b, hi[i] + off[i]);
    }
    first = a == INT_MAX ? 0 : a;
    return a == INT_MAX ? 1 : b - a + 1;
  }
};

// Turns P by three shears of whole rows, columns and rows. Each line moves by
// the offset of the turn's shear formulas; every picture is made as large as
// the lines moved into it, so that no pixel of the source is lost.
Picture Shears(Picture P, INTEGER a, REAL s, REAL t) {
  const int W = P->width, H = P->height;
  const REAL T = t * (REAL(H) - 0.5f);
  const int W1 = (a > 0 ? Floor(T) : Floor(-T)) + W, H1 = H;
  const REAL C = s * (T + REAL(W1));  // turns to the right
  const REAL M = t * (REAL(H1) - s * T);  // turns to the left

  // Rows to the side.
  Pass rows(H);
  for (int j = 0; j < H; ++j) {
    const REAL p = t * (REAL(j) + 0.5f);
    rows.off[size_t(j)] = a > 0 ? Floor(T - p) : Floor(-p);
    rows.Cover(j, 0);
    rows.Cover(j, W - 1);
  }
  int x0 = 0;
  const int RW = rows.Extent(x0);
  Picture R = Alloc(RW, H);
  if (R == nullptr) return nullptr;
  Pass cols(RW);
  for (int j = 0; j < H; ++j) {
    const int at = rows.off[size_t(j)] - x0;
    Move(P, R, 0, j, at, j, W, false);
    for (int k = at; k < at + W; ++k) cols.Cover(k, j);
  }
  // Columns up or down.
  for (int k = 0; k < RW; ++k) {
    const REAL kk = REAL(k + x0);
    if (a > 0) {
      const REAL K = s * (kk - T + 0.5f);
      cols.off[size_t(k)] = K < 0 ? -Floor(-K) : Floor(K);
    } else {
      cols.off[size_t(k)] = Floor(s * (kk + 0.5f) - C);
    }
  }
  int y0 = 0;
  const int SH = cols.Extent(y0);
  Picture S = Alloc(RW, SH);
  if (S == nullptr) return nullptr;
  Pass last(SH);
  for (int k = 0; k < RW; ++k) {
    const size_t i = size_t(k);
    if (cols.lo[i] > cols.hi[i]) continue;
    const int at = cols.lo[i] + cols.off[i] - y0;
    Move(R, S, k, cols.lo[i], k, at, cols.hi[i] - cols.lo[i] + 1, true);
    for (int l = at; l <= at + cols.hi[i] - cols.lo[i]; ++l) last.Cover(l, k);
  }
  // Rows to the side again.
  for (int l = 0; l < SH; ++l) {
    const REAL ll = REAL(l + y0);
    if (a > 0) {
      const REAL p = t * (ll + 0.5f);
      last.off[size_t(l)] = M - p < 0 ? -Floor(p - M) : Floor(M - p);
    } else {
      const REAL p = t * (C + ll + 0.5f);
      last.off[size_t(l)] = p > 0 ? -Floor(p) : Floor(-p);
    }
  }
  int z0 = 0;
  const int QW = last.Extent(z0);
  Picture Q = Alloc(QW, SH);
  if (Q == nullptr) return nullptr;
  for (int l = 0; l < SH; ++l) {
    const size_t i = size_t(l);
    if (last.lo[i] > last.hi[i]) continue;
    Move(S, Q, last.lo[i], l, last.lo[i] + last.off[i] - z0, l, last.hi[i] - last.lo[i] + 1, false);
  }
  return Q;
}

}  // namespace

INTEGER Min(INTEGER a, INTEGER b) { return a < b ? a : b; }
INTEGER Max(INTEGER a, INTEGER b) { return a > b ? a : b; }

void Update(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  int X = x, Y = y, Wd = w, Ht = h;
  if (X < 0) {
    Wd += X;
    X = 0;
  }
  if (Y < 0) {
    Ht += Y;
    Y = 0;
  }
  if (Wd <= 0 || Ht <= 0) return;
  Pictures::Update(P, INTEGER(X), INTEGER(Y), INTEGER(Wd), INTEGER(Ht));
}

INTEGER GetColor(Picture P, INTEGER x, INTEGER y) {
  if (x < 0 || y < 0 || x >= P->width || y >= P->height) return BG;
  return Pictures::Get(P, x, y);
}

void GetRun(Picture P, INTEGER& col, INTEGER& x, INTEGER y) {
  if (x >= 0 && y >= 0 && x < P->width && y < P->height) {
    Pictures::GetRun(P, col, x, y);
  } else {
    col = BG;
    x = x < 0 ? INTEGER(0) : INTEGER(x + 1);
  }
}

// ---------------------------------------------------------------------------
// The brush

void FilledCircle(Picture P, INTEGER x, INTEGER y, INTEGER r, INTEGER col) {
  int d = 2 * r - 1, e = r, f = 4 * r;
  for (int i = 0; i < r; ++i) {
    while (d <= 0) {
      d += f - 4;
      --e;
      f -= 4;
    }
    Fill(P, col, x + r - e, y + r + i, 2 * e, 1);
    Fill(P, col, x + r - e, y + r - 1 - i, 2 * e, 1);
    d -= 4 * i + 4;
  }
}

void SetPoint(Picture P, INTEGER x, INTEGER y, INTEGER col) {
  int xs[8], ys[8];
  const int n = Images(x, y, StampSize(), xs, ys);
  for (int i = 0; i < n; ++i) Stamp(P, xs[i], ys[i], col);
}

void UpdateStamp(Picture P, INTEGER x, INTEGER y) {
  UpdateRange(P, x, y, x, y, StampSize(), width);
}

void SetLine(Picture P, INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1, INTEGER col) {
  SetPoint(P, x0, y0, col);
  const int dx = x1 - x0, dy = y1 - y0;
  const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
  const int ax = 2 * std::abs(dx), ay = 2 * std::abs(dy);
  int t = -std::abs(dx), x = x0, y = y0;
  if (ax > ay) {
    while (x != x1) {
      x += sx;
      t += ay;
      if (t > 0) {
        y += sy;
        t -= ax;
      }
      SetPoint(P, INTEGER(x), INTEGER(y), col);
    }
  } else {
    while (y != y1) {
      y += sy;
      t += ax;
      if (t > 0) {
        x += sx;
        t -= ay;
      }
      SetPoint(P, INTEGER(x), INTEGER(y), col);
    }
  }
  UpdateRange(P, x0, y0, x1, y1, StampSize(), width);
}

// ---------------------------------------------------------------------------
// Shapes

void SetRectangle(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER col) {
  const int b = width;
  if (filled || std::min(w, h) < b) {
    Fill(P, col, x, y, w, h);
  } else {
    Fill(P, col, x, y, w, b);
    Fill(P, col, x, y + h - b, w, b);
    Fill(P, col, x, y + b, b, h - 2 * b);
    Fill(P, col, x + w - b, y + b, b, h - 2 * b);
  }
  PictavoTools::Update(P, x, y, w, h);
}

void Circle(Picture P, INTEGER cx, INTEGER cy, INTEGER r, INTEGER col) {
  const SET keep = symmetric;
  symmetric = 0;
  auto stamp = [&](int x, int y) { SetPoint(P, INTEGER(x), INTEGER(y), col); };
  int x = r, y = 0, e = 1 - 4 * r;
  stamp(cx + r, cy);
  stamp(cx - r, cy);
  stamp(cx, cy + r);
  stamp(cx, cy - r);
  while (y < x) {
    const int m = e + 8 * y + 4;
    if (m < 0) {
      e = m;
    } else {
      e = m + 8 - 8 * x;
      --x;
    }
    ++y;
    stamp(cx + x, cy + y);
    stamp(cx - x, cy + y);
    stamp(cx + x, cy - y);
    stamp(cx - x, cy - y);
    stamp(cx + y, cy + x);
    stamp(cx - y, cy + x);
    stamp(cx + y, cy - x);
    stamp(cx - y, cy - x);
  }
  symmetric = keep;
}

// ---------------------------------------------------------------------------
// Flood fill

void Fillarea(Picture P, INTEGER x, INTEGER y, INTEGER col) {
  if (x < 0 || y < 0 || x >= P->width || y >= P->height) return;
  const int f = Pictures::Get(P, x, y);
  if (f == (col & 0xFF)) return;
  Area A{P, f, col & 0xFF, Seeds{}};
  A.Run(x, y);
  Pictures::Update(P, 0, 0, P->width, P->height);
}

void FillSymmetric(Picture P, INTEGER x, INTEGER y, INTEGER col) {
  int xs[8], ys[8];
  const int n = Images(x, y, 0, xs, ys);
  for (int i = 0; i < n; ++i) Fillarea(P, INTEGER(xs[i]), INTEGER(ys[i]), col);
}

// ---------------------------------------------------------------------------
// Spray, smear, clone and the colour eraser

void Spray(Picture P, INTEGER x, INTEGER y, INTEGER col, Uniform U) {
  const int r = width <= 1 ? 1 : width / 2, d = width <= 1 ? 2 : width;
  int xs[8], ys[8];
  for (int k = 0; k < sprayspeed; ++k) {
    int m = 0, o = 0;
    do {
      m = Floor(U() * REAL(d)) - r;
      o = Floor(U() * REAL(d)) - r;
    } while (m * m + o * o > r * r);
    const int n = Images(x + m, y + o, 0, xs, ys);
    for (int i = 0; i < n; ++i) {
      Pictures::Dot(P, col, INTEGER(xs[i]), INTEGER(ys[i]), Display::replace);
    }
    if (double_) {
      Pictures::Dot(P, col, INTEGER(x + m + cdx), INTEGER(y + o + cdy), Display::replace);
    }
  }
  UpdateRange(P, x - r, y - r, x - r + d - 1, y - r + d - 1, 0, 1);
  if (double_) PictavoTools::Update(P, INTEGER(x - r + cdx), INTEGER(y - r + cdy), INTEGER(d), INTEGER(d));
}

void SetSmear(Picture P, INTEGER x, INTEGER y, INTEGER dir, INTEGER col, Uniform U) {
  const int r = width / 2;
  auto move = [&](int fx, int fy, int tx, int ty) {
    if (GetColor(P, INTEGER(fx), INTEGER(fy)) == col) {
      Pictures::Dot(P, col, INTEGER(tx), INTEGER(ty), Display::replace);
    }
  };
  BrushRows(r, [&](int i, int n) {
    if (n <= 0) return;
    for (int k = 0; k < smearspeed; ++k) {
      const int u = Floor(U() * REAL(n));
      for (int line : {i, -i}) {
        switch (dir) {
          case down: move(x + line, y + u, x + line, y - u); break;
          case up: move(x + line, y - u, x + line, y + u); break;
          case left: move(x + u, y + line, x - u, y + line); break;
          case right: move(x - u, y + line, x + u, y + line); break;
          default: break;
        }
      }
    }
  });
  PictavoTools::Update(P, INTEGER(x - r), INTEGER(y - r), width, width);
}

void SetClone(Picture P, INTEGER x, INTEGER y) {
  const int r = width / 2;
  BrushRows(r, [&](int i, int n) {
    for (int row : {y + i, y - i - 1}) {
      const int end = x + n;
      INTEGER cx = INTEGER(x - n);
      while (cx < end) {
        const int from = cx;
        INTEGER col = 0;
        PictavoTools::GetRun(P, col, cx, INTEGER(row));
        Fill(P, col, from + cdx, row + cdy, std::min<int>(cx, end) - from, 1);
      }
    }
  });
  PictavoTools::Update(P, INTEGER(x + cdx - r), INTEGER(y + cdy - r), width, width);
}

void Delete(Picture P, INTEGER x, INTEGER y, INTEGER col) {
  if (width < 2) {
    if (GetColor(P, x, y) == col) Pictures::Dot(P, BG, x, y, Display::replace);
    PictavoTools::Update(P, x, y, 1, 1);
    return;
  }
  const int r = (width + 1) / 2;
  BrushRows(r, [&](int i, int n) {
    for (int row : {y + 1 + i, y - i}) {
      if (row < 0 || row >= P->height) continue;
      const int end = x + n + 1;
      INTEGER cx = INTEGER(x - n + 1);
      while (cx < end) {
        const int from = cx;
        INTEGER c = 0;
        PictavoTools::GetRun(P, c, cx, INTEGER(row));
        if (c == col) Fill(P, BG, from, row, std::min<int>(cx, end) - from, 1);
      }
    }
  });
  PictavoTools::Update(P, INTEGER(x - r + 1), INTEGER(y - r + 1), INTEGER(width + 1), INTEGER(width + 1));
}

// ---------------------------------------------------------------------------
// Rotation and scaling

void Rot(INTEGER cx, INTEGER cy, INTEGER& px, INTEGER& py, INTEGER& deg) {
  if (deg > 180) deg = INTEGER(deg - 360);
  if (deg < -180) deg = INTEGER(deg + 360);
  if (deg == 0) return;
  REAL s = 0, c = 0;
  SinCos(deg, s, c);
  const REAL dx = REAL(px - cx), dy = REAL(py - cy);
  px = INTEGER(cx + Floor(dx * c - dy * s + 0.5f));
  py = INTEGER(cy + Floor(dx * s + dy * c + 0.5f));
}

void ConvertInttoString(INTEGER n, char* s) {
  const int v = std::abs(int(n)) % 1000;
  s[0] = n < 0 ? '-' : ' ';
  s[1] = char('0' + v / 100);
  s[2] = char('0' + v / 10 % 10);
  s[3] = char('0' + v % 10);
  s[4] = 0;
}

Picture Rotation(Picture P, INTEGER a) {
  if (P == nullptr || a == 0 || a < -90 || a > 90) return nullptr;
  REAL s = 0, c = 0;
  SinCos(a, s, c);
  const REAL t = (1.0f - c) / s;
  return Shears(P, a, s, t);
}

Picture Rotated(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER deg) {
  if (P == nullptr || deg == 0) return nullptr;
  Picture B = nullptr;
  if (deg > 90 || deg < -90) {
    // A half turn done exactly: flipped top to bottom, then left to right.
    Picture A = Flipped(P, x, y, w, h, false);
    if (A == nullptr) return nullptr;
    B = Flipped(A, 0, 0, w, h, true);
    if (B == nullptr) return nullptr;
    deg = INTEGER(deg > 0 ? deg - 180 : deg + 180);
  } else if (w == P->width && h == P->height && x == 0 && y == 0) {
    B = P;
  } else {
    B = Alloc(w, h);
    if (B == nullptr) return nullptr;
    Copy(P, B, x, y, w, h, 0, 0);
  }
  return deg == 0 ? B : Rotation(B, deg);
}

Picture Scaled(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER W, INTEGER H) {
  Picture N = Alloc(W, H);
  if (N == nullptr) return nullptr;
  Pictures::Copy(P, N, x, y, w, h, 0, 0, W, H, Display::replace);
  return N;
}

Picture Flipped(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN horizontal) {
  Picture D = Alloc(w, h);
  if (D == nullptr) return nullptr;
  if (horizontal) {
    for (int j = 0; j < w; ++j) Copy(P, D, x + j, y, 1, h, w - 1 - j, 0);
  } else {
    for (int j = 0; j < h; ++j) Copy(P, D, x, y + j, w, 1, 0, h - 1 - j);
  }
  return D;
}

Picture NewPicture(INTEGER w, INTEGER h, INTEGER /*depth*/) { return Alloc(w, h); }

// ---------------------------------------------------------------------------
// Options and the panel gadgets that show them

namespace {

Objects::Object Gadget(const char* name) {
  return Gadgets::context == nullptr ? nullptr : Gadgets::FindObj(Gadgets::context, name);
}

// The "Value" of a gadget of the panel; false when there is no such gadget
// or it answers no value of that class.
bool ReadBool(const char* name, BOOLEAN& b) {
  Objects::Object obj = Gadget(name);
  if (obj == nullptr) return false;
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Value", A.name);
  A.res = -1;
  Messages::Send(obj, A);
  if (A.res < 0 || A.class_ != Objects::Bool) return false;
  b = A.b;
  return true;
}

bool ReadInt(const char* name, LONGINT& i) {
  Objects::Object obj = Gadget(name);
  if (obj == nullptr) return false;
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Value", A.name);
  A.res = -1;
  Messages::Send(obj, A);
  if (A.res < 0 || A.class_ != Objects::Int) return false;
  i = A.i;
  return true;
}

// Sets the "Value" of a gadget of the panel and, when announce, announces it.
void WriteValue(Objects::Object obj, INTEGER class_, LONGINT i, BOOLEAN b, bool announce) {
  if (obj == nullptr) return;
  Objects::AttrMsg A{};
  A.id = Objects::set;
  COPY("Value", A.name);
  A.class_ = class_;
  A.i = i;
  A.b = b;
  A.res = -1;
  Messages::Send(obj, A);
  if (announce) Gadgets::Update(obj);
}
void SetBool(const char* name, BOOLEAN b) { WriteValue(Gadget(name), Objects::Bool, 0, b, true); }

// The integer parameter of the running command; false for any other token.
bool IntParameter(LONGINT& i) {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end) || S.class_ != Texts::Int) return false;
  i = S.i;
  return true;
}

void SetAxis(const char* box, INTEGER e) {
  BOOLEAN on = false;
  if (!ReadBool(box, on)) return;
  if (on) {
    symmetric |= SETOF(e);
    double_ = false;
    SetBool("double", false);
  } else {
    symmetric &= ~(SETOF(e) | SETOF(symm45));
    SetBool("deg45", false);
  }
}

}  // namespace

void Oldval() {
  LONGINT v = 0;
  if (ReadInt("drawingtool", v)) oldval = INTEGER(v);
}

void SetSymmXaxis() { SetAxis("xaxis", symmX); }
void SetSymmYaxis() { SetAxis("yaxis", symmY); }

void SetSymmDeg45() {
  BOOLEAN on = false;
  if (!ReadBool("deg45", on)) return;
  if (!on) {
    symmetric &= ~SETOF(symm45);
    return;
  }
  symmetric |= SETOF(symmY) | SETOF(symmX) | SETOF(symm45);
  SetBool("xaxis", true);
  SetBool("yaxis", true);
  double_ = false;
  SetBool("double", false);
}

void SetDouble() {
  BOOLEAN on = false;
  if (!ReadBool("double", on)) return;
  double_ = on;
  if (!on) return;
  symmetric = 0;
  SetBool("xaxis", false);
  SetBool("yaxis", false);
  SetBool("deg45", false);
}

void SetFilled() {
  BOOLEAN on = false;
  filled = ReadBool("filled", on) ? on : !filled;
}

void SetWidth() {
  LONGINT i = 0;
  if (IntParameter(i) && i > 0 && i <= 32767) width = INTEGER(i);
}

void SetSpraySpeed() {
  LONGINT i = 0;
  if (IntParameter(i)) sprayspeed = INTEGER(std::clamp<LONGINT>(i, -32768, 32767));
}

void SetSmearSpeed() {
  LONGINT i = 0;
  if (IntParameter(i)) smearspeed = INTEGER(std::clamp<LONGINT>(i, -32768, 32767));
}

void Filled(BOOLEAN b) {
  WriteValue(Gadget("filled"), Objects::Bool, 0, b, false);
  filled = b;
}
BOOLEAN GetFilled() { return filled; }

void Width(INTEGER w) {
  width = INTEGER(std::abs(int(w)) > 32767 ? 32767 : std::abs(int(w)));
  WriteValue(Gadget("width"), Objects::Int, w, false, false);
}
INTEGER GetWidth() { return width; }

// ---------------------------------------------------------------------------
// Module

void Body() {
  if (done) return;
  done = true;
  Pictures::Body();
  Gadgets::Body();
  Out::Body();
  width = 1;
  filled = false;
  double_ = false;
  for (int a = 0; a <= 90; ++a) sintable[a] = REAL(std::sin(LONGREAL(a) * 2 * M_PI / 360));
  sprayspeed = 1;
  symmetric = 0;
  cdx = 20;
  cdy = 20;
  smearspeed = 1;
  smx = smy = 0;
  oldval = 0;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Oldval", &Oldval},           {"SetSymmXaxis", &SetSymmXaxis},
      {"SetSymmYaxis", &SetSymmYaxis}, {"SetSymmDeg45", &SetSymmDeg45},
      {"SetDouble", &SetDouble},     {"SetFilled", &SetFilled},
      {"SetWidth", &SetWidth},       {"SetSpraySpeed", &SetSpraySpeed},
      {"SetSmearSpeed", &SetSmearSpeed},
  };
  return CommandLookup(name, &Body, table);
}

}  // namespace PictavoTools
