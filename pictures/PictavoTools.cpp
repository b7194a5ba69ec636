/*
 * Holds the drawing tools of the paint editor and the picture commands of its panel. A command
 * such as Points stores a handler in Pictavo::trackMM or trackSelMM; the handler then follows the
 * mouse, converts screen to picture positions, saves the old pixels, paints and announces the
 * changed area. Brush width, symmetry, displacement and speeds are shared module variables, set by
 * the option commands and read by the painting procedures. Rotating, scaling, flipping and icon
 * making leave their source alone and open the result as a new document. Body must have run first,
 * because it fills the sine table.
 */
#include "pictures/PictavoTools.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "gadgets/Effects.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Display.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "pictures/Pictavo0.hpp"
#include "pictures/PictavoDocs.hpp"
#include "texts/Out.hpp"
#include "texts/Params.hpp"
#include "texts/Tavlin.hpp"

namespace PictavoTools {

// The brush width in picture pixels. A width of 1 paints single dots; any other paints discs of
// radius width / 2.
INTEGER width;
BOOLEAN filled;
// Doubles strokes at the displacement (cdx, cdy). The option commands keep it and symmetry
// exclusive: switching one on clears the other.
BOOLEAN double_;
// A set of the elements symmX, symmY and symm45. The diagonal element has an effect only together
// with both axes, as Images tests for all three.
SET symmetric;
// The centre of symmetry in picture coordinates; the tools move it to the caret when the frame has
// one.
INTEGER smx, smy;
// From the brush to its second copy, or from the source of a clone to its target.
INTEGER cdx, cdy;
// Dots sprayed per call of Spray, and pixels tried per brush line in SetSmear; zero or less makes
// the tool do nothing.
INTEGER sprayspeed, smearspeed;
// Sines of 0 to 90 whole degrees; SinCos derives all other values from them by symmetry.
REAL sintable[91];
// This and the next three variables let HandlePick return to the tool that was active before
// PickColor.
Pictavo::TrackProc oldtrackMM;
Tavlin::Marker oldcursor;
Objects::Object oldobj;
INTEGER oldval;

namespace {

bool done;

constexpr INTEGER BG = 0;  // the background colour of the erasers and of outside pixels

// The bound of every picture the tools make.
constexpr long kMaxSide = 16384;
// Applies besides the side limit: 16384 by 4096 pixels just fit, while 16384 by 16384 do not.
constexpr long kMaxPixels = 1L << 26;

bool In(INTEGER e) { return (symmetric >> e) & 1u; }
bool BothAxes() { return In(symmY) && In(symmX); }

INTEGER Clamp16(long v) { return INTEGER(std::clamp<long>(v, -32768, 32767)); }

// A rectangle of colour, without the parts left of column 0 and below row 0.
void Fill(Picture P, int col, int x, int y, int w, int h) {
  // Rectangles wholly outside are dropped before the coordinates are narrowed to 16 bits; what
  // passes starts inside the picture.
  if (x >= P->width || y >= P->height || x + w <= 0 || y + h <= 0) return;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The part cut off at the left or bottom also shortens the rectangle: x = -3 with w = 10 becomes
  // column 0 with width 7.
  Pictavo0::ReplConst(P, INTEGER(col), INTEGER(x0), INTEGER(y0), Clamp16(long(w) - (x0 - x)),
                      Clamp16(long(h) - (y0 - y)));
}

// A block copy without the parts at negative destination coordinates.
void Copy(Picture src, Picture dst, int sx, int sy, int w, int h, int dx, int dy) {
  if (dx >= dst->width || dy >= dst->height || dx + w <= 0 || dy + h <= 0) return;
  Pictavo0::CopyBlock(src, dst, Clamp16(sx), Clamp16(sy), Clamp16(w), Clamp16(h), Clamp16(dx), Clamp16(dy),
                      Display::replace);
}

// Rounds towards minus infinity, where a plain conversion would round towards zero: -0.5 gives -1.
// The shear offsets and the spray positions depend on it.
int Floor(REAL x) { return int(FloorClamped(LONGREAL(x))); }

// The symmetric images of the point (x, y) with the stamp size w (0 for a
// one-pixel stamp), in painting order, the point itself last.
int Images(int x, int y, int w, int xs[8], int ys[8]) {
  // At most eight images arise: one without symmetry, two with one axis, four with both and eight
  // with the diagonals, which is the size of the arrays.
  int n = 0;
  auto add = [&](int a, int b) {
    xs[n] = a;
    ys[n] = b;
    ++n;
  };
  // Mirrors a whole stamp given by its corner, hence the extra w. With smx = 100, a stamp of 5 at
  // x = 110 covers 110 to 114 and its image starts at 85, covering 85 to 89. With w = 0 the dot at
  // 110 goes to 90.
  if (In(symmY)) add(2 * smx - x - w, y);
  if (In(symmX)) add(x, 2 * smy - y - w);
  // The diagonal images swap the two distances from the centre. Around (100, 50) the point (110,
  // 53) lies 10 right and 3 up; its first image is (103, 60), 3 right and 10 up.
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
  // Both corners go through the same sequence of images, so equal indices belong together.
  const int n = Images(x0, y0, w, ax, ay);
  Images(x1, y1, w, bx, by);
  for (int i = 0; i < n; ++i) {
    // A reflection can exchange which corner is the smaller, hence minimum and absolute
    // difference. Corners at 10 and 14 with stamps of 5 give a width of 9, columns 10 to 18.
    const int lx = std::min(ax[i], bx[i]), ly = std::min(ay[i], by[i]);
    PictavoTools::Update(P, INTEGER(lx), INTEGER(ly), INTEGER(std::abs(ax[i] - bx[i]) + size),
           INTEGER(std::abs(ay[i] - by[i]) + size));
  }
}

// With 0 a single pixel is mirrored about the centre pixel itself; wider stamps are mirrored about
// its edge.
int StampSize() { return width == 1 ? 0 : width; }

// Takes the lower left corner of the stamp, not its middle; callers that follow the mouse subtract
// half the width first.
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
  // The recurrence finds, without multiplying, the largest n with n(n-1) + i(i+1) < r*r. For r = 3
  // the half-extents are 3, 3 and 2. As i stays below r, n = 1 fits in each row, so the inner loop
  // ends.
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

// c counts the seeds in the top block. Blocks below the top are full, which is why stepping back
// sets c to 10.
struct Seeds {
  StackDesc* top = new StackDesc();
  int c = 0;
  void Put(int x, int y) {
    if (c == 10) {
      // A block left behind by an earlier Get is still linked and is used again; only at the end
      // of the chain is a new one made.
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
      // No seed in this block and no block before it: the stack is empty.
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

// True when the 32 bytes from p on are all the byte of which all holds eight.
inline bool Same32(const BYTE* p, uint64_t all);

// Whether the 64 bytes from p on all equal each byte of all.
inline bool Same64(const BYTE* p, uint64_t all) {
#if defined(__x86_64__)
  // The exclusive or leaves zero bytes where pixels match. The four results are joined, so a
  // single comparison decides about all 64 bytes. The loads are unaligned because a run can begin
  // at any column.
  const __m128i a = _mm_set1_epi64x(static_cast<long long>(all));
  auto at = [&](int k) { return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), a); };
  const __m128i d = _mm_or_si128(_mm_or_si128(at(0), at(16)), _mm_or_si128(at(32), at(48)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
#else
  return Same32(p, all) && Same32(p + 32, all);
#endif
}

inline bool Same32(const BYTE* p, uint64_t all) {
#if defined(__x86_64__)
  // In two vector registers: words copied through memory are read back
  // from it, which costs more than the comparison.
  const __m128i a = _mm_set1_epi64x(static_cast<long long>(all));
  const __m128i d = _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), a),
                                 _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), a));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
#else
  uint64_t w[4];
  std::memcpy(w, p, 32);
  return ((w[0] ^ all) | (w[1] ^ all) | (w[2] ^ all) | (w[3] ^ all)) == 0;
#endif
}

// The state of one flood fill. Pixels are read and written directly as bytes, so coordinates must
// lie in the picture, and the two colours must differ or the fill would not end.
struct Area {
  Picture P;
  int f;    // the old colour
  int col;  // the new one
  Seeds seeds;

  bool Is(int x, int y) const { return P->pixels[LONGINT(y) * P->rowLength + x] == f; }
  // The last column from x towards the bound whose pixels from x on are all
  // of the old colour, or the bound. Eight pixels are compared at a time:
  // the bytes that differ from the old colour are the non-zero bytes of
  // their exclusive or with it (the lowest byte the leftmost pixel).
  int ScanRight(int x, int bound, int y) const {
    const BYTE* row = P->pixels + LONGINT(y) * P->rowLength;
    // The multiplication repeats the colour in all eight bytes: 5 becomes 0x0505050505050505. That
    // needs f within 0 to 255.
    const uint64_t all = 0x0101010101010101ull * uint64_t(f);
    if (x >= bound || row[x + 1] != f) return x;  // a run that ends at once, as in a corridor
    while (x + 64 <= bound && Same64(row + x + 1, all)) x += 64;
    while (x + 32 <= bound && Same32(row + x + 1, all)) x += 32;
    while (x + 8 <= bound) {
      uint64_t w;
      std::memcpy(&w, row + x + 1, 8);
      // The number of trailing zero bits divided by 8 counts the matching pixels. If three match
      // and the fourth differs, the lowest set bit lies in bits 24 to 31 and the result is x + 3.
      if (const uint64_t d = w ^ all; d != 0) return x + __builtin_ctzll(d) / 8;
      x += 8;
    }
    while (x < bound && row[x + 1] == f) ++x;
    return x;
  }
  int ScanLeft(int x, int bound, int y) const {
    const BYTE* row = P->pixels + LONGINT(y) * P->rowLength;
    const uint64_t all = 0x0101010101010101ull * uint64_t(f);
    if (x <= bound || row[x - 1] != f) return x;
    while (x - 64 >= bound && Same64(row + x - 64, all)) x -= 64;
    while (x - 32 >= bound && Same32(row + x - 32, all)) x -= 32;
    // Mirror image of the scan above: the word holds the pixels x - 8 to x - 1, and no byte left
    // of bound is read.
    while (x - 8 >= bound) {
      uint64_t w;
      std::memcpy(&w, row + x - 8, 8);
      // Here the highest non-zero byte is the differing pixel nearest to x. If it is byte 5, that
      // is pixel x - 3, the run starts at x - 2.
      if (const uint64_t d = w ^ all; d != 0) return x - 8 + (63 - __builtin_clzll(d)) / 8 + 1;
      x -= 8;
    }
    while (x > bound && row[x - 1] == f) --x;
    return x;
  }
  // Pushes the middle of the whole run of every run of the old colour met in
  // row y from column a to column b.
  void Search(int y, int a, int b) {
    const int step = a <= b ? 1 : -1;
    for (int x = a; step > 0 ? x <= b : x >= b; x += step) {
      if (!Is(x, y)) continue;
      // The run is followed to its real ends, even beyond a and b. A run from 4 to 9 met at column
      // 6 gives the single seed (4 + 9) / 2 = 6.
      const int first = ScanLeft(x, 0, y), last = ScanRight(x, P->width - 1, y);
      seeds.Put(DIV<int>(first + last, 2), y);
      // Jumps to the far end of the run, so that it is not pushed again for each of its pixels.
      x = step > 0 ? last : first;
    }
  }
  // Fills the run of the old colour in row y around column h; cl > cr when
  // (h, y) is not of the old colour.
  void FillLine(int h, int y, int& cl, int& cr) {
    // The empty result keeps h in the middle, so the searches in Run then cover the whole stretch
    // under the previous run, from h outwards to both sides.
    if (!Is(h, y)) {
      cl = h + 1;
      cr = h - 1;
      return;
    }
    // Both ends are found before the row is painted, as the scans look for the old colour.
    cl = ScanLeft(h, 0, y);
    cr = ScanRight(h, P->width - 1, y);
    std::memset(P->pixels + LONGINT(y) * P->rowLength + cl, col, size_t(cr - cl + 1));
  }
  // Takes a seed, goes down column h to the lowest pixel of the old colour, then fills row by row
  // upwards until the column is blocked. Parts of the area that this column misses are pushed as
  // new seeds. A seed whose pixel was filled meanwhile does no harm: its row comes out empty and
  // the climb stops.
  void Run(int x, int y) {
    seeds.Put(x, y);
    int h = 0, s = 0;
    while (seeds.Get(h, s)) {
      int j = s;
      while (j > 0 && Is(h, j - 1)) --j;
      // An empty previous run around h, so that the first row looks for openings below its full
      // length.
      int pl = h + 1, pr = h - 1;
      for (;;) {
        int cl = 0, cr = 0;
        FillLine(h, j, cl, cr);
        // The row reaches further right than the one below, so the area may continue downwards
        // there. With pr = 10 and cr = 14, columns 11 to 14 of the row below are searched. One
        // column more needs no search, because pixel pr + 1 ended the run below.
        if (cr - pr >= 2) {
          if (j > 0) Search(j - 1, pr + 1, cr);
        } else if (pr - cr >= 2) {
          // The row is shorter than the one below, so behind the obstacle at cr + 1 more runs may
          // touch the previous row.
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
        // Tested after the searches, so that runs beside the blocked column have already been
        // pushed.
        if (cr < cl) break;
      }
    }
  }
};

// ---- rotation

void SinCos(int a, REAL& s, REAL& c) {
  // Needs an angle from -180 to 180 degrees, or the index leaves the table. For 120 the sine is
  // sintable[60] and the cosine -sintable[30], that is -0.5; for negative angles just the sine
  // changes its sign.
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
  // Sizes are tested as long values, before the conversion to INTEGER could cut them. Callers get
  // nullptr after the message and have to stop.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
    Out::String("Not enough free memory");
    Out::Ln();
    return nullptr;
  }
  Picture P = nullptr;
  Pictavo0::AllocatePictureMem(P, INTEGER(w), INTEGER(h), 8);
  return P;
}

// Moves n pixels of a row or (vertical) a column from (sx, sy) of src to
// (dx, dy) of dst, the parts outside either picture left out.
void Move(Picture src, Picture dst, int sx, int sy, int dx, int dy, int n, bool vertical) {
  const int sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  // The loop merely steps over pixels with a negative coordinate; the first valid one moves the
  // whole rest in one go and leaves. From sx = -2 with n = 10, two pixels are skipped and up to
  // eight moved.
  for (int i = 0; i < n;) {
    const int x = vertical ? sx : sx + i, y = vertical ? sy + i : sy;
    const int u = vertical ? dx : dx + i, v = vertical ? dy + i : dy;
    if (x < 0 || y < 0 || u < 0 || v < 0) {
      ++i;
      continue;
    }
    // Coordinates do not shrink as i grows, so once past the upper or right edge nothing further
    // can fall inside.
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
  // Lower bound above upper bound marks a line as empty until Cover has seen its first position.
  explicit Pass(int n) : lo(size_t(n), INT_MAX), hi(size_t(n), INT_MIN), off(size_t(n), 0) {}
  void Cover(int i, int v) {
    lo[size_t(i)] = std::min(lo[size_t(i)], v);
    hi[size_t(i)] = std::max(hi[size_t(i)], v);
  }
  // The extent across the result, from the first moved pixel to the last;
  // first is where position 0 of the result lies.
  int Extent(int& first) const {
    // Two lines covering 0 to 9, moved by 3 and by -2, reach from -2 to 12: the extent is 15 and
    // first is -2. If no line is covered the extent is 1, so that the size is still one Alloc
    // accepts.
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
  // s is the sine of a and t the tangent of its half. The first and third pass shift rows by t,
  // the second shifts columns by s; together they make the turn. Every pass works from the picture
  // of the one before, and a failed allocation ends the turn with nullptr.
  const int W = P->width, H = P->height;
  const REAL T = t * (REAL(H) - 0.5f);
  const int W1 = (a > 0 ? Floor(T) : Floor(-T)) + W, H1 = H;
  const REAL C = s * (T + REAL(W1));  // turns to the right
  const REAL M = t * (REAL(H1) - s * T);  // turns to the left

  // Rows to the side.
  Pass rows(H);
  for (int j = 0; j < H; ++j) {
    const REAL p = t * (REAL(j) + 0.5f);
    // Rows move less the higher they are when turning by a positive angle. For 90 degrees and H =
    // 100, t is 1 and T is 99.5, so row 0 moves by 99 and row 99 stays.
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
    // Subtracting x0 puts the leftmost moved pixel at column 0.
    const int at = rows.off[size_t(j)] - x0;
    Move(P, R, 0, j, at, j, W, false);
    // Records which rows of each column hold source pixels, so that the next pass moves those and
    // not the empty corners.
    for (int k = at; k < at + W; ++k) cols.Cover(k, j);
  }
  // Columns up or down.
  for (int k = 0; k < RW; ++k) {
    // The shear formulas count from the unshifted origin, so x0 is added back to the column
    // number.
    const REAL kk = REAL(k + x0);
    if (a > 0) {
      const REAL K = s * (kk - T + 0.5f);
      // Rounds towards zero on both sides: -1.5 gives -1 and 1.5 gives 1.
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
      // Again rounded towards zero; ll has y0 added back for the same reason as kk above.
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
  // Cuts off what lies left of or below the picture, in int so that the sums cannot overflow: x =
  // -4 with w = 10 announces columns 0 to 5. Nothing is announced when no width or height remains.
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
  // Positions outside read as background, so brushes may overlap the edge without tests of their
  // own.
  if (x < 0 || y < 0 || x >= P->width || y >= P->height) return BG;
  return Pictures::Get(P, x, y);
}

void GetRun(Picture P, INTEGER& col, INTEGER& x, INTEGER y) {
  // x is moved to where the next run begins. Left of the picture that is column 0; elsewhere
  // outside it is the next pixel. It thus advances there too, which the loops in SetClone and
  // Delete need to end.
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
  // (x, y) is the lower left corner of the enclosing square of side 2 * r. The recurrence is that
  // of BrushRows. For r = 2 at (0, 0), rows 1 and 2 are filled from 0 to 3 and rows 0 and 3 from 1
  // to 2. The caller announces the change.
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

// Paints the stamp and its symmetric images but announces nothing, so that SetLine can announce a
// whole line at once.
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
  // The error t decides when the slower coordinate steps. From (0, 0) to (4, 2), ax = 8, ay = 4
  // and t starts at -4; the points are (1, 0), (2, 1), (3, 1) and (4, 2). Both loops end exactly
  // at (x1, y1), and a line of no length leaves just the first stamp.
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
  // A rectangle thinner than the border has no inside and is filled whole.
  if (filled || std::min(w, h) < b) {
    Fill(P, col, x, y, w, h);
  } else {
    Fill(P, col, x, y, w, b);
    Fill(P, col, x, y + h - b, w, b);
    // The sides leave out the rows already covered by the bottom and top bars: h = 8 with b = 2
    // leaves 4 rows from y + 2 on.
    Fill(P, col, x, y + b, b, h - 2 * b);
    Fill(P, col, x + w - b, y + b, b, h - 2 * b);
  }
  PictavoTools::Update(P, x, y, w, h);
}

void Circle(Picture P, INTEGER cx, INTEGER cy, INTEGER r, INTEGER col) {
  // SetPoint would repeat each point of the outline at its symmetric images, so symmetry is
  // switched off here and put back at the end.
  const SET keep = symmetric;
  symmetric = 0;
  auto stamp = [&](int x, int y) { SetPoint(P, INTEGER(x), INTEGER(y), col); };
  // Walks one eighth of the circle and mirrors it into the others. For r = 3 the offsets are (3,
  // 0), (3, 1) and (2, 2), where y meets x and the loop stops. The caller announces the change.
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
  // Without this exit the filled pixels would still count as old colour and the fill would go on
  // for ever. The colour is cut to a byte because a pixel is one.
  if (f == (col & 0xFF)) return;
  Area A{P, f, col & 0xFF, Seeds{}};
  A.Run(x, y);
  // The extent of the filled area is not tracked, so the whole picture is announced.
  Pictures::Update(P, 0, 0, P->width, P->height);
}

void FillSymmetric(Picture P, INTEGER x, INTEGER y, INTEGER col) {
  int xs[8], ys[8];
  const int n = Images(x, y, 0, xs, ys);
  // If an earlier image has already filled the area of a later one, Fillarea finds the colour in
  // place and returns.
  for (int i = 0; i < n; ++i) Fillarea(P, INTEGER(xs[i]), INTEGER(ys[i]), col);
}

// ---------------------------------------------------------------------------
// Spray, smear, clone and the colour eraser

void Spray(Picture P, INTEGER x, INTEGER y, INTEGER col, Uniform U) {
  // r shifts the random offsets around the mouse. For U() from 0 up to but not including 1, a
  // width of 8 gives offsets from -4 to 3, and a width of 1 gives -1 or 0.
  const int r = width <= 1 ? 1 : width / 2, d = width <= 1 ? 2 : width;
  int xs[8], ys[8];
  for (int k = 0; k < sprayspeed; ++k) {
    int m = 0, o = 0;
    // Draws again until the dot falls into the disc, which spreads the dots evenly instead of
    // filling the corners of the square.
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
  // The range runs from the lowest to the highest possible dot, each one pixel in size, whatever
  // was really painted.
  UpdateRange(P, x - r, y - r, x - r + d - 1, y - r + d - 1, 0, 1);
  if (double_) PictavoTools::Update(P, INTEGER(x - r + cdx), INTEGER(y - r + cdy), INTEGER(d), INTEGER(d));
}

void SetSmear(Picture P, INTEGER x, INTEGER y, INTEGER dir, INTEGER col, Uniform U) {
  const int r = width / 2;
  // Carries a pixel across the brush only if it has the paint colour; other colours are neither
  // moved nor painted over by themselves.
  auto move = [&](int fx, int fy, int tx, int ty) {
    if (GetColor(P, INTEGER(fx), INTEGER(fy)) == col) {
      Pictures::Dot(P, col, INTEGER(tx), INTEGER(ty), Display::replace);
    }
  };
  BrushRows(r, [&](int i, int n) {
    if (n <= 0) return;
    for (int k = 0; k < smearspeed; ++k) {
      // Picks a distance from the middle line of the brush. Moving right with u = 3, the pixel at
      // x - 3 is taken to x + 3, so paint is dragged along with the mouse.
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
  // Copies the disc around (x, y) run by run to the place (cdx, cdy) away. Source positions
  // outside the picture are copied as background.
  BrushRows(r, [&](int i, int n) {
    for (int row : {y + i, y - i - 1}) {
      const int end = x + n;
      INTEGER cx = INTEGER(x - n);
      while (cx < end) {
        const int from = cx;
        INTEGER col = 0;
        PictavoTools::GetRun(P, col, cx, INTEGER(row));
        // GetRun has moved cx to the start of the next run, which may lie beyond the disc, hence
        // the cut at end.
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
  // The disc covers columns x - r + 1 to x + r, so a width of 4 reaches from x - 1 to x + 2.
  // Within it, runs of col become background and others stay.
  const int r = (width + 1) / 2;
  BrushRows(r, [&](int i, int n) {
    for (int row : {y + 1 + i, y - i}) {
      // Outside the rows of the picture GetRun would creep on one pixel at a time without finding
      // anything to erase.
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
  // One correction suffices for angles from -540 to 540: 200 becomes -160 and 540 becomes 180. The
  // result is handed back in deg, and SinCos needs it in this range.
  if (deg > 180) deg = INTEGER(deg - 360);
  if (deg < -180) deg = INTEGER(deg + 360);
  if (deg == 0) return;
  REAL s = 0, c = 0;
  SinCos(deg, s, c);
  const REAL dx = REAL(px - cx), dy = REAL(py - cy);
  // Adding a half before Floor rounds to the nearest pixel, also for negative distances.
  px = INTEGER(cx + Floor(dx * c - dy * s + 0.5f));
  py = INTEGER(cy + Floor(dx * s + dy * c + 0.5f));
}

// Writes a sign or blank, three digits and a zero, so s needs room for five characters: 45 gives "
// 045" and -7 gives "-007". Digits above the hundreds are dropped.
void ConvertInttoString(INTEGER n, char* s) {
  const int v = std::abs(int(n)) % 1000;
  s[0] = n < 0 ? '-' : ' ';
  s[1] = char('0' + v / 100);
  s[2] = char('0' + v / 10 % 10);
  s[3] = char('0' + v % 10);
  s[4] = 0;
}

Picture Rotation(Picture P, INTEGER a) {
  // Zero is refused because its sine is the divisor below; angles beyond 90 degrees have to come
  // through Rotated.
  if (P == nullptr || a == 0 || a < -90 || a > 90) return nullptr;
  REAL s = 0, c = 0;
  SinCos(a, s, c);
  // (1 - cos) / sin is the tangent of half the angle; at 90 degrees it is 1.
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
    // After the half turn the rest lies within 90 degrees: 120 leaves -60, -120 leaves 60, and 180
    // leaves 0, for which B is already the result.
    deg = INTEGER(deg > 0 ? deg - 180 : deg + 180);
  } else if (w == P->width && h == P->height && x == 0 && y == 0) {
    // The whole picture needs no copy, as the shears merely read from it.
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
    // Copies column by column in reverse: with w = 5, column 0 goes to 4 and column 4 to 0.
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
  // The result is preset to -1 so that a gadget which leaves the message unanswered can be told
  // from one that replied.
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
  // Missing gadgets are passed over, so the options also work from a panel that lacks some of the
  // boxes.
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
    // Dropping an axis also ends the diagonal symmetry, which needs both.
    symmetric &= ~(SETOF(e) | SETOF(symm45));
    SetBool("deg45", false);
  }
}

}  // namespace

void Oldval() {
  // Keeps the old value when the panel has no such gadget or gives no integer.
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
  // Diagonal symmetry brings both axes with it; switching it off above leaves them as they are.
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
  // Without a "filled" box to read, the command acts as a switch.
  filled = ReadBool("filled", on) ? on : !filled;
}

void SetWidth() {
  LONGINT i = 0;
  // A value outside 1 to 32767 leaves the width unchanged, unlike the two speeds below, which are
  // clamped.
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
// Icons

Picture Icon(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER W, INTEGER H) {
  // Works only for icons smaller than the source in both directions, so each block has at least
  // one pixel.
  if (P == nullptr || W < 1 || H < 1 || W >= w || H >= h) return nullptr;
  Picture I = Alloc(W, H);
  if (I == nullptr) return nullptr;
  // The working table: the sixteen display colours, then the colours met.
  for (int i = 0; i < 16; ++i) {
    LONGINT r = 0, g = 0, b = 0;
    Display::GetColor(i, r, g, b);
    Pictavo0::coltable[i] = {INTEGER(r), INTEGER(g), INTEGER(b)};
  }
  for (int i = 16; i < std::min<int>(Pictavo0::maxnoc, 256); ++i) Pictavo0::coltable[i] = {};
  int k = 16;
  // The first xr blocks are one pixel wider. For w = 100 and W = 32, xs is 3 and xr is 4: blocks
  // start at 0, 4, 8, 12, 15, 18 and so on.
  const int xs = w / W, xr = w % W, ys = h / H, yr = h % H;
  // Block j starts j blocks in, one further for each larger block before it;
  // the first block after the larger ones shares the last one's end.
  auto start = [](int j, int step, int rest) { return j * step + (rest == 0 ? 0 : (j < rest ? j : rest - 1)); };
  auto size = [](int j, int step, int rest) { return j < rest ? step + 1 : step; };
  for (int i = 0; i < H; ++i) {
    const int by = y + start(i, ys, yr), bh = size(i, ys, yr);
    for (int j = 0; j < W; ++j) {
      const int bx = x + start(j, xs, xr), bw = size(j, xs, xr), a = bw * bh;
      REAL sr = 0, sg = 0, sb = 0;
      for (int v = by; v < by + bh; ++v)
        for (int u = bx; u < bx + bw; ++u) {
          INTEGER r = 0, g = 0, b = 0;
          Pictures::GetColor(P, Pictures::Get(P, INTEGER(u), INTEGER(v)), r, g, b);
          sr += REAL(r / a);
          sg += REAL(g / a);
          sb += REAL(b / a);
        }
      const INTEGER R = INTEGER(Floor(sr)), G = INTEGER(Floor(sg)), B = INTEGER(Floor(sb));
      int e = 0;
      while (e < k && !(Pictavo0::coltable[e].r == R && Pictavo0::coltable[e].g == G && Pictavo0::coltable[e].b == B)) ++e;
      // A colour not met before takes the next free entry, in the icon and in the table alike.
      // Once all 256 are in use, the nearest existing one is taken.
      if (e == k && k < 256) {
        Pictures::SetColor(I, INTEGER(k), R, G, B);
        Pictavo0::coltable[k] = {R, G, B};
        ++k;
      } else if (e == k) {
        e = Pictavo0::NearestColor(R, G, B);
      }
      Pictures::Dot(I, INTEGER(e), INTEGER(j), INTEGER(i), Display::replace);
    }
  }
  return I;
}

// ---------------------------------------------------------------------------
// The tools

namespace {

using Pictavo::Frame;

// The handlers collect every key pressed during a drag, so a final comparison with this set means
// that no other key was touched. An extra key is the way to cancel.
constexpr SET kMiddle = SETOF(Input::middle);
constexpr INTEGER kReadoutW = 40, kReadoutH = 16;  // the angle readout of rotation
constexpr SET kRightMiddle = SETOF(Input::right) | SETOF(Input::middle);

INTEGER Current() { return Pictavo0::color != nullptr ? Pictavo0::color->col : Display3::FG; }

// The picture position of a screen point of F at x, y.
void ToPict(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, INTEGER& px, INTEGER& py) {
  Pictavo::ScreentoPict(F, x, y, X, Y, px, py);
}

// The centre of symmetry and, with offsets, the displacement follow the caret.
void TakeCaret(Frame F, bool offsets, INTEGER px, INTEGER py) {
  // Without a caret the previous centre and displacement stay. With the caret at (80, 40) and a
  // click at (30, 25) the displacement becomes (50, 15), so the second stroke starts at the caret.
  if (!F->caret) return;
  smx = F->cx;
  smy = F->cy;
  if (!offsets) return;
  cdx = INTEGER(F->cx - px);
  cdy = INTEGER(F->cy - py);
}

// Called before a tool changes its first pixel, as the saved copy must show the old state.
void SaveAll(Picture P) { Pictavo::SavePicture(P, 0, 0, P->width, P->height); }

// Saves the part of the rectangle that lies in the picture.
void SaveArea(Picture P, int x, int y, int w, int h) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, int(P->width)), y1 = std::min(y + h, int(P->height));
  if (x1 > x0 && y1 > y0) Pictavo::SavePicture(P, INTEGER(x0), INTEGER(y0), INTEGER(x1 - x0), INTEGER(y1 - y0));
}

// One step of a tracking loop: the marker at the mouse, then the mouse read;
// false once no key is held or the window closed.
bool Next(SET& keys, INTEGER& X, INTEGER& Y, bool marker = true) {
  if (marker) Tavlin::DrawCursor(Tavlin::Mouse, Effects::Cross, X, Y);
  SET k = 0;
  Input::Mouse(k, X, Y);
  keys |= k;
  return k != 0 && !Display::ProcessEvents();
}

// A circle outline of the feedback, drawn twice to remove it.
void Ring(Display3::Mask mask, INTEGER col, int X, int Y, int r) {
  // Since the ring inverts, it must be drawn again with exactly the same position and radius
  // before either changes.
  if (r <= 0) return;
  Display3::Circle(mask, col, Display::solid, INTEGER(X), INTEGER(Y), INTEGER(std::min(r, 32767)), 1, 0, Display::invert);
}

}  // namespace

void HandlePoints(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  // The brush procedures take the corner of the stamp, so h is subtracted from the mouse position
  // throughout.
  const INTEGER h = INTEGER(width / 2), col = Current();
  INTEGER px = 0, py = 0, X = M.X, Y = M.Y;
  ToPict(F, x, y, X, Y, px, py);
  SaveAll(P);
  TakeCaret(F, true, px, py);
  SetPoint(P, INTEGER(px - h), INTEGER(py - h), col);
  UpdateStamp(P, INTEGER(px - h), INTEGER(py - h));
  if (double_) {
    SetPoint(P, INTEGER(px + cdx - h), INTEGER(py + cdy - h), col);
    UpdateStamp(P, INTEGER(px + cdx - h), INTEGER(py + cdy - h));
  }
  SET keys = M.keys;
  INTEGER qx = px, qy = py;
  do {
    ToPict(F, x, y, X, Y, px, py);
    if (px != qx || py != qy) {
      // Joins the last position to the new one, so quick mouse movements leave no gaps in the
      // stroke.
      SetLine(P, INTEGER(qx - h), INTEGER(qy - h), INTEGER(px - h), INTEGER(py - h), col);
      if (double_)
        SetLine(P, INTEGER(qx + cdx - h), INTEGER(qy + cdy - h), INTEGER(px + cdx - h), INTEGER(py + cdy - h), col);
      qx = px;
      qy = py;
    }
  } while (Next(keys, X, Y));
  M.keys = keys;
}

void HandleLines(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  Display3::Mask mask = Pictavo::FrameMask(F, x, y);
  if (F->caret) {
    smx = F->cx;
    smy = F->cy;
  }
  SaveAll(P);
  INTEGER z = 1;
  Pictavo::GetZoom(F, z);
  const INTEGER h = INTEGER(width / 2), col = Current();
  INTEGER ax = M.X, ay = M.Y, X = M.X, Y = M.Y, lx = X, ly = Y;
  // Draws the line from the anchor to (lx, ly); calling it again unchanged removes it. It reads
  // these variables at the time of the call, so erasing has to precede each change to them.
  auto rubber = [&] { Pictavo::DisplayLine(F, x, y, mask, col, ax, ay, lx, ly, z); };
  auto segment = [&](INTEGER toX, INTEGER toY) {
    INTEGER pax = 0, pay = 0, pmx = 0, pmy = 0;
    ToPict(F, x, y, ax, ay, pax, pay);
    ToPict(F, x, y, toX, toY, pmx, pmy);
    SetLine(P, INTEGER(pax - h), INTEGER(pay - h), INTEGER(pmx - h), INTEGER(pmy - h), col);
  };
  Tavlin::FadeCursor(Tavlin::Mouse);
  rubber();
  SET keys = M.keys;
  bool more = true;
  while (more) {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Cross, X, Y);
    SET k = 0;
    Input::Mouse(k, X, Y);
    keys |= k;
    more = k != 0 && !Display::ProcessEvents();
    if (X != lx || Y != ly) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      rubber();
      lx = X;
      ly = Y;
      rubber();
    }
    if (keys == kRightMiddle) {
      // A right interclick fixes the segment and starts the next one there.
      Tavlin::FadeCursor(Tavlin::Mouse);
      rubber();
      segment(X, Y);
      ax = X;
      ay = Y;
      // Forgetting the right key lets the next interclick be noticed and lets the final test for
      // the middle key alone succeed.
      keys &= ~SETOF(Input::right);
      rubber();
    }
  }
  Tavlin::FadeCursor(Tavlin::Mouse);
  rubber();
  // Other keys drop just the last segment; those fixed by an interclick are already in the
  // picture.
  if (keys == kMiddle) segment(X, Y);
  M.keys = keys;
}

void HandleRectangles(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  Display3::Mask mask = Pictavo::FrameMask(F, x, y);
  if (F->caret) {
    smx = F->cx;
    smy = F->cy;
  }
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y, rx = M.X, ry = M.Y, rw = 0, rh = 0;
  Pictavo::SizeRect(F, x, y, mask, keys, X, Y, rx, ry, rw, rh, false);
  // The rectangle comes back in screen coordinates for its corner; unlike the freehand tools, this
  // one saves no more than the area it will cover.
  if (keys == kMiddle && rw > 0 && rh > 0) {
    INTEGER px = 0, py = 0;
    ToPict(F, x, y, rx, ry, px, py);
    SaveArea(P, px, py, rw, rh);
    SetRectangle(P, px, py, rw, rh, Current());
  }
  M.keys = keys;
}

void HandleCircle(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  Display3::Mask mask = Pictavo::FrameMask(F, x, y);
  INTEGER z = 1;
  Pictavo::GetZoom(F, z);
  // The zoom is a divisor below, so it must not be zero.
  z = std::max<INTEGER>(z, 1);
  const INTEGER col = Current();
  const INTEGER cx = M.X, cy = M.Y;
  // Shows the outer edge and, for a thick outline, the inner one too. Each call must be matched by
  // a second with the same r.
  auto feedback = [&](int r) {
    Ring(mask, col, cx, cy, r * z);
    if (width < r && !filled && width > 1) Ring(mask, col, cx, cy, (r - width) * z);
  };
  int r = 1;
  Tavlin::FadeCursor(Tavlin::Mouse);
  feedback(r);
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y, lx = X, ly = Y;
  while (Next(keys, X, Y)) {
    if (X == lx && Y == ly) continue;
    lx = X;
    ly = Y;
    // The larger of the two distances counts, in picture pixels: 20 across and 12 up at zoom 4
    // give a radius of 5.
    const int r1 = std::max(std::abs(X - cx), std::abs(Y - cy)) / z;
    if (r1 == r) continue;
    Tavlin::FadeCursor(Tavlin::Mouse);
    feedback(r);
    r = r1;
    feedback(r);
  }
  Tavlin::FadeCursor(Tavlin::Mouse);
  feedback(r);
  if (keys == kMiddle) {
    INTEGER px = 0, py = 0;
    ToPict(F, x, y, cx, cy, px, py);
    SaveArea(P, px - r, py - r, 2 * r + 1, 2 * r + 1);
    if (filled || r < width) {
      FilledCircle(P, INTEGER(px - r), INTEGER(py - r), INTEGER(r), col);
    } else {
      // The brush runs half its width inside the circle, so that its outer edge meets the
      // feedback: r = 20 and width 6 give a path of radius 17.
      const int g = width / 2;
      Circle(P, INTEGER(px - g), INTEGER(py - g), INTEGER(r - g), col);
    }
    PictavoTools::Update(P, INTEGER(px - r), INTEGER(py - r), INTEGER(width + 2 * r), INTEGER(width + 2 * r));
  }
  M.keys = keys;
}

void HandleFill(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  if (F->caret) {
    smx = F->cx;
    smy = F->cy;
  }
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  // Follows the mouse until the keys are released, so the fill starts where the mouse ends and can
  // still be cancelled.
  Pictavo::TrackMouse(keys, X, Y, Effects::Cross);
  M.keys = keys;
  if (keys != kMiddle || !Pictavo::InsidePict(F, X, Y, x, y)) return;
  INTEGER px = 0, py = 0;
  ToPict(F, x, y, X, Y, px, py);
  SaveAll(F->pict);
  FillSymmetric(F->pict, px, py, Current());
}

void HandleSpray(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  INTEGER px = 0, py = 0, X = M.X, Y = M.Y;
  ToPict(F, x, y, X, Y, px, py);
  TakeCaret(F, true, px, py);
  SaveAll(P);
  const INTEGER col = Current();
  SET keys = M.keys, k = M.keys;
  // Sprays on while the middle key alone is held, even if the mouse rests, so the paint grows
  // denser there.
  while (k == kMiddle) {
    ToPict(F, x, y, X, Y, px, py);
    Spray(P, px, py, col, &Pictavo0::Uniform);
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Cross, X, Y);
    Input::Mouse(k, X, Y);
    keys |= k;
    if (Display::ProcessEvents()) k = 0;
  }
  // Another key has stopped the spraying; the remaining keys are awaited so that the click ends
  // here.
  if (k != 0) Pictavo::TrackMouse(keys, X, Y, Effects::Cross);
  M.keys = keys;
}

void HandleSmear(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  SaveAll(P);
  const INTEGER col = Current();
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y, X0 = X, Y0 = Y;
  while (Next(keys, X, Y)) {
    if (X == X0 && Y == Y0) continue;
    INTEGER px = 0, py = 0;
    ToPict(F, x, y, X, Y, px, py);
    INTEGER dir = 0;
    // The larger movement sets the direction: 5 right and 2 down smears to the right. Equal
    // movements count as vertical.
    if (std::abs(Y - Y0) < std::abs(X - X0)) {
      dir = X < X0 ? left : right;
    } else {
      dir = Y < Y0 ? down : up;
    }
    SetSmear(P, px, py, dir, col, &Pictavo0::Uniform);
    X0 = X;
    Y0 = Y;
  }
  M.keys = keys;
}

void HandleClone(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  Display3::Mask mask = Pictavo::FrameMask(F, x, y);
  SaveAll(P);
  INTEGER px = 0, py = 0, X = M.X, Y = M.Y;
  ToPict(F, x, y, X, Y, px, py);
  // The displacement is fixed when the key goes down, so the caret marks where the first copied
  // spot lands, and source and target then move together.
  if (F->caret) {
    cdx = INTEGER(F->cx - px);
    cdy = INTEGER(F->cy - py);
  }
  SetClone(P, px, py);
  const int r = width / 2;
  // One ring at the source and one at the target; as they invert, every call is paired with
  // another at the same position.
  auto feedback = [&](int fx, int fy) {
    Ring(mask, Display3::FG, fx, fy, r);
    Ring(mask, Display3::FG, fx + cdx, fy + cdy, r);
  };
  Tavlin::FadeCursor(Tavlin::Mouse);
  feedback(X, Y);
  SET keys = M.keys;
  INTEGER lx = X, ly = Y;
  while (Next(keys, X, Y)) {
    if (X == lx && Y == ly) continue;
    Tavlin::FadeCursor(Tavlin::Mouse);
    feedback(lx, ly);
    ToPict(F, x, y, X, Y, px, py);
    if (px > 0 && px < P->width && py > 0 && py < P->height) SetClone(P, px, py);
    lx = X;
    ly = Y;
    feedback(lx, ly);
  }
  Tavlin::FadeCursor(Tavlin::Mouse);
  feedback(lx, ly);
  M.keys = keys;
}

void HandleErease(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  Display3::Mask mask = Pictavo::FrameMask(F, x, y);
  INTEGER z = 1;
  Pictavo::GetZoom(F, z);
  SaveAll(P);
  const INTEGER h = INTEGER(width / 2);
  INTEGER px = 0, py = 0, X = M.X, Y = M.Y;
  ToPict(F, x, y, X, Y, px, py);
  TakeCaret(F, true, px, py);
  // Erasing is painting in the background colour, so symmetry applies here as well.
  SetPoint(P, INTEGER(px - h), INTEGER(py - h), Display3::BG);
  UpdateStamp(P, INTEGER(px - h), INTEGER(py - h));
  Tavlin::FadeCursor(Tavlin::Mouse);
  Ring(mask, Display3::FG, X, Y, h * z);
  SET keys = M.keys;
  INTEGER lx = X, ly = Y;
  // No marker is drawn, because the ring serves as the cursor.
  while (Next(keys, X, Y, false)) {
    if (X == lx && Y == ly) continue;
    Ring(mask, Display3::FG, lx, ly, h * z);
    INTEGER qx = 0, qy = 0;
    ToPict(F, x, y, X, Y, qx, qy);
    SetLine(P, INTEGER(px - h), INTEGER(py - h), INTEGER(qx - h), INTEGER(qy - h), Display3::BG);
    px = qx;
    py = qy;
    lx = X;
    ly = Y;
    Ring(mask, Display3::FG, lx, ly, h * z);
  }
  Ring(mask, Display3::FG, lx, ly, h * z);
  M.keys = keys;
}

void HandleSpecialDel(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  Display3::Mask mask = Pictavo::FrameMask(F, x, y);
  INTEGER z = 1;
  Pictavo::GetZoom(F, z);
  SaveAll(P);
  const INTEGER col = Current();
  INTEGER px = 0, py = 0, X = M.X, Y = M.Y;
  ToPict(F, x, y, X, Y, px, py);
  // The same radius as in Delete, so that the ring shows what is erased.
  const int r = (width + 1) / 2;
  Delete(P, px, py, col);
  Tavlin::FadeCursor(Tavlin::Mouse);
  Ring(mask, Display3::FG, X, Y, r * z);
  SET keys = M.keys;
  INTEGER lx = X, ly = Y;
  while (Next(keys, X, Y, false)) {
    if (X == lx && Y == ly) continue;
    Ring(mask, Display3::FG, lx, ly, r * z);
    ToPict(F, x, y, X, Y, px, py);
    if (px > r && px < P->width - r && py > 0 && py < P->height) Delete(P, px, py, col);
    lx = X;
    ly = Y;
    Ring(mask, Display3::FG, lx, ly, r * z);
  }
  Ring(mask, Display3::FG, lx, ly, r * z);
  M.keys = keys;
}

namespace {

void Pick(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y) {
  INTEGER px = 0, py = 0;
  ToPict(F, x, y, X, Y, px, py);
  // The colour object is shared by the whole editor; Update lets the gadgets showing it follow. A
  // point outside the picture picks the background.
  if (Pictavo0::color == nullptr) return;
  Pictavo0::color->col = GetColor(F->pict, px, py);
  Gadgets::Update(Pictavo0::color);
}

}  // namespace

void HandlePick(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  INTEGER X = M.X, Y = M.Y, lx = X, ly = Y;
  Pick(F, x, y, X, Y);
  SET keys = M.keys;
  while (Next(keys, X, Y)) {
    if (X == lx && Y == ly) continue;
    lx = X;
    ly = Y;
    Pick(F, x, y, X, Y);
  }
  // Next can report the end together with a last movement, which the loop has not handled.
  if (X != lx || Y != ly) Pick(F, x, y, X, Y);
  M.keys = keys;
  // Picking works for one click: afterwards the former tool and cursor return, and the panel shows
  // the former tool again.
  Pictavo::trackMM = oldtrackMM;
  Pictavo::cursor = oldcursor;
  if (oldobj != nullptr) WriteValue(Gadgets::FindObj(oldobj, "drawingtool"), Objects::Int, oldval, false, true);
}

// ---- rotation and scaling

void HandleRotate(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  if (F->selkind == Pictavo::noSel) return;
  INTEGER X0 = 0, Y0 = 0;
  Pictavo::PicttoScreen(F, x, y, F->sx, F->sy, X0, Y0);
  INTEGER angle = 0;
  char text[8];
  auto show = [&] {
    ConvertInttoString(angle, text);
    Pictavo::DisplayText(X0, Y0, kReadoutW, kReadoutH, text);
  };
  Effects::OpenMenu(X0, Y0, kReadoutW, kReadoutH);
  show();
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y, lx = X;
  while (Next(keys, X, Y)) {
    if (X == lx) continue;
    // One pixel sideways is one degree. The limit of 540 keeps the sum in the range that the
    // single correction in Rot can bring back: 175 and 10 more give 185, then -175.
    angle = INTEGER(std::clamp(angle + X - lx, -540, 540));
    INTEGER px = 0, py = 0;
    // Centre and point are both zero, so the call does nothing but bring the angle into -180 to
    // 180.
    Rot(0, 0, px, py, angle);
    lx = X;
    show();
  }
  Effects::CloseMenu();
  M.keys = keys;
  Picture P = nullptr;
  INTEGER qx = 0, qy = 0, w = 0, h = 0;
  Pictavo::GetSelectioninFrame(F, P, qx, qy, w, h);
  if (P == nullptr || keys != kMiddle || angle == 0) return;
  Picture R = Rotated(P, qx, qy, w, h, angle);
  if (R != nullptr) PictavoDocs::OpenPict(R, "");
}

void HandleScale(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  M.res = 0;
  if (F->selkind == Pictavo::noSel) return;
  INTEGER z = 1;
  Pictavo::GetZoom(F, z);
  INTEGER X0 = 0, Y0 = 0;
  Pictavo::PicttoScreen(F, x, y, F->sx, F->sy, X0, Y0);
  Picture P = nullptr;
  INTEGER px = 0, py = 0, pw = 0, ph = 0;
  Pictavo::GetSelectioninFrame(F, P, px, py, pw, ph);
  // The selected rectangle has been read just before, since it is gone after this.
  Pictavo::RemoveSelection(F);
  Display3::Mask mask = Pictavo::FrameMask(F, x, y);
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y, rx = X0, ry = Y0;
  // Sizing starts with the selection as it appears on the screen, enlarged by the zoom; the size
  // it ends with becomes the size of the new picture.
  INTEGER rw = INTEGER(std::min<int>(pw * z, 32767)), rh = INTEGER(std::min<int>(ph * z, 32767));
  Pictavo::SizeRect(F, x, y, mask, keys, X, Y, rx, ry, rw, rh, true);
  M.keys = keys;
  M.res = 0;
  if (P == nullptr || keys != kMiddle) return;
  Picture N = Scaled(P, px, py, pw, ph, rw, rh);
  if (N != nullptr) PictavoDocs::OpenPict(N, "");
}

// ---- choosing tools

void Assign(Pictavo::TrackProc tool, const Tavlin::Marker& marker) {
  Pictavo::trackMM = tool;
  Pictavo::cursor = marker;
  // Remembers the panel's choice for each drawing tool. PickColor does not do so, which leaves
  // oldval at the tool to return to.
  Oldval();
}

void Points() { Assign(&HandlePoints, Effects::Cross); }
void Lines() { Assign(&HandleLines, Effects::Cross); }
void Rectangles() { Assign(&HandleRectangles, Effects::Cross); }
void Circles() { Assign(&HandleCircle, Effects::Cross); }
void Fill() { Assign(&HandleFill, Effects::Cross); }
void Spray() { Assign(&HandleSpray, Effects::Cross); }
void Smear() { Assign(&HandleSmear, Effects::Cross); }
void Clone() { Assign(&HandleClone, Effects::Cross); }
void Erease() { Assign(&HandleErease, Effects::Cross); }
void SpecialDel() { Assign(&HandleSpecialDel, Effects::Cross); }

// Sets the tool for selections and leaves trackMM alone, so the chosen drawing tool stays in
// force.
void Rotate() {
  Pictavo::trackSelMM = {Pictavo::rotateTool, &HandleRotate};
  Pictavo::cursor = Effects::Cross;
}

void Scale() {
  Pictavo::trackSelMM = {Pictavo::scaleTool, &HandleScale};
  Pictavo::cursor = Effects::Cross;
}

void PickColor() {
  oldtrackMM = Pictavo::trackMM;
  oldcursor = Pictavo::cursor;
  // The panel gadget is kept, because HandlePick runs later from a mouse click and needs it to
  // find "drawingtool".
  oldobj = Gadgets::context;
  Pictavo::trackMM = &HandlePick;
  Pictavo::cursor = Effects::Cross;
}

// ---------------------------------------------------------------------------
// Picture commands

namespace {

// The picture of the marked picture document, whole.
bool Marked(Picture& P, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  Pictavo::Frame F = PictavoDocs::MarkedFrame();
  if (F == nullptr || F->pict == nullptr) return false;
  P = F->pict;
  x = y = 0;
  w = P->width;
  h = P->height;
  return true;
}

// The newest picture selection, else the marked picture document's picture.
bool Source(Picture& P, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  Pictavo::GetSelectedPict(P, x, y, w, h);
  if (P != nullptr) return true;
  return Marked(P, x, y, w, h);
}

// Up to two integer parameters; a token that is no integer keeps its default.
void IntParameters(LONGINT& a, LONGINT& b) {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end)) return;
  if (S.class_ == Texts::Int) a = S.i;
  // The second item is read even when the first was no integer, so each keeps or changes its
  // default on its own.
  Texts::Scan(S);
  if (S.class_ == Texts::Int) b = S.i;
}

void OpenFlipped(BOOLEAN horizontal) {
  Picture P = nullptr;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  if (!Source(P, x, y, w, h)) return;
  Picture D = Flipped(P, x, y, w, h, horizontal);
  if (D != nullptr) PictavoDocs::OpenPict(D, "");
}

void SetDisplayColours(Picture P) {
  for (int i = 0; i < 256; ++i) {
    LONGINT r = 0, g = 0, b = 0;
    Display::GetColor(i, r, g, b);
    Pictures::SetColor(P, INTEGER(i), INTEGER(r), INTEGER(g), INTEGER(b));
  }
}

}  // namespace

void FlipH() { OpenFlipped(true); }
void FlipV() { OpenFlipped(false); }

void Reduce() {
  LONGINT pb = 100, ps = 100;
  IntParameters(pb, ps);
  Picture P = nullptr;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  if (!Marked(P, x, y, w, h)) return;
  Picture D = Alloc(w, h);
  if (D == nullptr) return;
  // The parameters are percentages: 150 and 80 give the factors 1.5 and 0.8, and 100 changes
  // nothing.
  Pictavo0::Reduce(P, D, REAL(pb) / 100.0f, REAL(ps) / 100.0f);
  // The new pixels are indices into the display palette, so that palette has to go with the
  // picture.
  SetDisplayColours(D);
  PictavoDocs::OpenPict(D, "");
}

void MakeIcon() {
  LONGINT W = 32, H = 32;
  IntParameters(W, H);
  if (W < 1 || H < 1) return;
  Picture P = nullptr;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  // Compared as LONGINT before the conversion to INTEGER, which could turn a large parameter into
  // a small one.
  if (!Source(P, x, y, w, h) || !(W < w && H < h)) return;
  Picture I = Icon(P, x, y, w, h, INTEGER(W), INTEGER(H));
  if (I == nullptr) return;
  Picture I2 = Alloc(I->width, I->height);
  if (I2 == nullptr) return;
  Pictavo0::Floyd(I, I2);
  PictavoDocs::OpenPict(I2, "");
}

// Takes the palette of the marked picture for the display; StoreColors goes the other way.
void LoadColors() {
  Picture P = nullptr;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  if (!Marked(P, x, y, w, h)) return;
  for (int i = 0; i < 256; ++i) {
    INTEGER r = 0, g = 0, b = 0;
    Pictures::GetColor(P, INTEGER(i), r, g, b);
    Display::SetColor(i, r, g, b);
  }
}

void StoreColors() {
  Picture P = nullptr;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  if (!Marked(P, x, y, w, h)) return;
  SetDisplayColours(P);
}

// ---------------------------------------------------------------------------
// Module

void Body() {
  if (done) return;
  // Set first, so that a call coming back from one of the modules below returns at once.
  done = true;
  Input::Body();
  Tavlin::Body();
  Pictures::Body();
  Gadgets::Body();
  Effects::Body();
  Pictavo::Body();
  Pictavo0::Body();
  PictavoDocs::Body();
  Out::Body();
  oldcursor = Tavlin::Marker{};
  oldtrackMM = nullptr;
  oldobj = nullptr;
  width = 1;
  filled = false;
  double_ = false;
  // Turns degrees into radians: entry 30 holds 0.5 and entry 90 holds 1. No rotation can be
  // computed before this loop.
  for (int a = 0; a <= 90; ++a) sintable[a] = REAL(std::sin(LONGREAL(a) * 2 * M_PI / 360));
  sprayspeed = 1;
  symmetric = 0;
  cdx = 20;
  cdy = 20;
  smearspeed = 1;
  smx = smy = 0;
  oldval = 0;
  // Seeding from the time makes the spray pattern differ from run to run.
  Pictavo0::InitSeed(Tavlin::Time());
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Points", &Points},           {"Lines", &Lines},
      {"Rectangles", &Rectangles},   {"Circles", &Circles},
      {"Fill", &Fill},               {"Spray", &Spray},
      {"Smear", &Smear},             {"Clone", &Clone},
      {"Erease", &Erease},           {"SpecialDel", &SpecialDel},
      {"Rotate", &Rotate},           {"Scale", &Scale},
      {"PickColor", &PickColor},     {"FlipH", &FlipH},
      {"FlipV", &FlipV},             {"Reduce", &Reduce},
      {"MakeIcon", &MakeIcon},       {"LoadColors", &LoadColors},
      {"StoreColors", &StoreColors},
      {"Oldval", &Oldval},           {"SetSymmXaxis", &SetSymmXaxis},
      {"SetSymmYaxis", &SetSymmYaxis}, {"SetSymmDeg45", &SetSymmDeg45},
      {"SetDouble", &SetDouble},     {"SetFilled", &SetFilled},
      {"SetWidth", &SetWidth},       {"SetSpraySpeed", &SetSpraySpeed},
      {"SetSmearSpeed", &SetSmearSpeed},
  };
  return CommandLookup(name, &Body, table);
}

}  // namespace PictavoTools
