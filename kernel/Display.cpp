#include "kernel/Display.hpp"

#include <algorithm>

#include "kernel/DisplayLinear.hpp"
#include "kernel/Kernel.hpp"
#include "kernel/Modules.hpp"
#include "kernel/QyxPal.hpp"

namespace Display {

INTEGER Width, Height, Bottom, UBottom, Left, ColLeft;
LONGINT Unit;
LONGINT palette[256];
BroadcastProc Broadcast;
LONGINT clipX1, clipY1, clipX2, clipY2;
Displays::Display disp;
LONGINT height;
BYTE* buf;
LONGINT bufLen;
List pattern;
Pattern arrow, star, cross, downArrow, hook, grey0, grey1, grey2, ticks, solid;

namespace {

bool done;
constexpr LONGINT transparent = LONGINT(0x80000000u);

// The colour word of a colour in a mode.
inline LONGINT Word(LONGINT col, INTEGER mode) {
  LONGINT c = col >= 0 ? palette[col & 0xFF] : col;
  c &= 0xFFFFFF;
  if (mode == invert) c |= Displays::invertBit;
  return c;
}

// The colour word of clear pattern bits.
inline LONGINT Background(INTEGER mode) { return mode == replace ? (palette[0] & 0xFFFFFF) : transparent; }

// The clip rectangle cut to the frame buffer (its rows below the screen
// included): the first and last column and row a drawing may touch.
struct Bounds {
  int64_t x1, y1, x2, y2;
};
inline Bounds ClipBounds() {
  return {clipX1 > 0 ? clipX1 : 0, clipY1 > -disp->offscreen ? clipY1 : -disp->offscreen,
          clipX2 < disp->width - 1 ? clipX2 : disp->width - 1, clipY2 < disp->height - 1 ? clipY2 : disp->height - 1};
}

// Cuts (x, y, w, h) to the clip rectangle and to the frame buffer; false
// when nothing remains.
bool Clip(LONGINT& x, LONGINT& y, LONGINT& w, LONGINT& h) {
  if (disp == nullptr) return false;
  int64_t x1 = x, y1 = y, x2 = int64_t(x) + w - 1, y2 = int64_t(y) + h - 1;
  const auto [cx1, cy1, cx2, cy2] = ClipBounds();
  if (x1 < cx1) x1 = cx1;
  if (y1 < cy1) y1 = cy1;
  if (x2 > cx2) x2 = cx2;
  if (y2 > cy2) y2 = cy2;
  if (x1 > x2 || y1 > y2) return false;
  x = LONGINT(x1);
  y = LONGINT(y1);
  w = LONGINT(x2 - x1 + 1);
  h = LONGINT(y2 - y1 + 1);
  return true;
}

inline LONGINT PatLen(Pattern pat) { return 2 + (pat[0] + 7) / 8 * pat[1]; }

// The pixel values of the palette's 256 colours on the display, kept with the
// palette, display and format they were made for: the many small images of a
// redraw (cards, icons) share them. A display of one byte a pixel maps
// colours through its own table, which may change: its values are made anew.
LONGINT valuesOf[256];
uint32_t values[256];
Displays::Display valuesOn;
LONGINT valuesFormat;

const uint32_t* IndexValues() {
  if (disp->format == 1 || valuesOn != disp || valuesFormat != disp->format ||
      std::memcmp(valuesOf, palette, sizeof palette) != 0) {
    disp->PixelValues(palette, values, 256);
    std::memcpy(valuesOf, palette, sizeof palette);
    valuesOn = disp;
    valuesFormat = disp->format;
  }
  return values;
}

}  // namespace

void Dot(LONGINT col, LONGINT x, LONGINT y, INTEGER mode) {
  LONGINT w = 1, h = 1;
  if (!Clip(x, y, w, h)) return;
  disp->Dot(Word(col, mode), x, height - 1 - y);
}

// Each point is cut as Clip cuts a rectangle of one pixel; those that remain
// are turned into frame-buffer rows in place.
void Dots(LONGINT col, Displays::Pos* p, int n, INTEGER mode) {
  if (disp == nullptr || n <= 0) return;
  const auto [cx1, cy1, cx2, cy2] = ClipBounds();
  int m = 0;
  for (int i = 0; i < n; ++i) {
    LONGINT x = p[i].x, y = p[i].y;
    if (x < cx1 || x > cx2 || y < cy1 || y > cy2) continue;
    p[m++] = {x, height - 1 - y};
  }
  if (m > 0) disp->Dots(Word(col, mode), p, m);
}

// Rows count downwards in the frame buffer: the display turns the points'
// rows over as it sets them.
void DotsWithin(LONGINT col, Displays::Pos* p, int n, LONGINT x1, LONGINT y1, LONGINT x2, LONGINT y2, INTEGER mode) {
  if (disp == nullptr || n <= 0) return;
  const auto [cx1, cy1, cx2, cy2] = ClipBounds();
  if (x1 < cx1 || y1 < cy1 || x2 > cx2 || y2 > cy2 || x1 > x2 || y1 > y2) {
    Dots(col, p, n, mode);
    return;
  }
  const LONGINT top = height - 1;
  disp->DotsIn(Word(col, mode), p, n, top, x1, top - y2, x2 - x1 + 1, y2 - y1 + 1);
}

namespace {

// The points of a walk, each cut as Dots cuts it, a batch at a time.
void WalkDots(LONGINT col, const Displays::Walk& w, INTEGER mode) {
  Displays::Pos p[256];
  int m = 0;
  Displays::EachStep(w, [&](LONGINT x, LONGINT y) {
    p[m++] = Displays::Pos{x, y};
    if (m == 256) {
      Dots(col, p, m, mode);
      m = 0;
    }
  });
  Dots(col, p, m, mode);
}

}  // namespace

// The walks inside the clip are turned into frame-buffer walks in place and
// drawn together; the others are drawn as their dots.
void Lines(LONGINT col, Displays::Walk* w, int n, INTEGER mode) {
  if (disp == nullptr || n <= 0) return;
  const Bounds c = ClipBounds();
  auto inside = [&](Displays::Pos p) { return p.x >= c.x1 && p.x <= c.x2 && p.y >= c.y1 && p.y <= c.y2; };
  int m = 0;
  for (int k = 0; k < n; ++k) {
    Displays::Walk f = w[k];
    if (f.n <= 0 || !f.Sound()) continue;
    if (!inside(f.First()) || !inside(f.Last())) {
      WalkDots(col, f, mode);
      continue;
    }
    // Rows count downwards in the frame buffer.
    f.y = height - 1 - f.y;
    if (f.xMajor) f.sq = -f.sq;
    else f.sp = -f.sp;
    w[m++] = f;
  }
  if (m > 0) disp->Lines(Word(col, mode), w, m);
}

// A polyline wholly inside the clip goes to the display as it is, its rows
// counted from the frame buffer's top row; another is cut as Lines cuts its
// sides' walks.
void Polyline(LONGINT col, const INTEGER* X, const INTEGER* Y, int n, INTEGER mode) {
  if (disp == nullptr || n < 2) return;
  const auto [cx1, cy1, cx2, cy2] = ClipBounds();
  INTEGER x1, y1, x2, y2;
  Displays::BoundsOf(X, Y, n, x1, y1, x2, y2);
  if (x1 >= cx1 && x2 <= cx2 && y1 >= cy1 && y2 <= cy2) {
    disp->Polyline(Word(col, mode), X, Y, n, height - 1);
    return;
  }
  constexpr int kBatch = 64;
  Displays::Walk w[kBatch];
  for (int i = 1; i < n;) {
    int m = 0;
    for (; i < n && m < kBatch; ++i) w[m++] = Displays::WalkOf(X[i - 1], Y[i - 1], X[i], Y[i]);
    Lines(col, w, m, mode);
  }
}

void Outlines(const Displays::Outline* o, int n, INTEGER mode) {
  if (disp == nullptr || n <= 0) return;
  const auto [cx1, cy1, cx2, cy2] = ClipBounds();
  bool inside = true;
  for (int k = 0; k < n && inside; ++k)
    inside = o[k].x1 >= cx1 && o[k].x2 <= cx2 && o[k].y1 >= cy1 && o[k].y2 <= cy2;
  if (!inside) {
    for (int k = 0; k < n; ++k) Polyline(o[k].col, o[k].X, o[k].Y, int(o[k].n), mode);
    return;
  }
  constexpr int kBatch = 16;
  Displays::Outline w[kBatch];
  for (int k = 0; k < n;) {
    int m = 0;
    for (; k < n && m < kBatch; ++k, ++m) {
      w[m] = o[k];
      w[m].col = Word(o[k].col, mode);
    }
    disp->Outlines(w, m, height - 1);
  }
}

void ReplConst(LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h, INTEGER mode) {
  if (!Clip(x, y, w, h)) return;
  disp->Fill(Word(col, mode), x, height - y - h, w, h);
}

// Each box is cut as Clip cuts it, against bounds found once for them all;
// what the loop reads of the module (height, mode) is read once before it,
// as the boxes it writes could otherwise change it.
void ReplConsts(Displays::Box* b, int n, INTEGER mode) {
  if (disp == nullptr || n <= 0) return;
  const auto [cx1, cy1, cx2, cy2] = ClipBounds();
  const int64_t top = height;
  const LONGINT modeBits = mode == invert ? Displays::invertBit : 0;
  Displays::Box* out = b;
  for (const Displays::Box *q = b, *end = b + n; q != end; ++q) {
    const Displays::Box c = *q;
    const int64_t x1 = std::max<int64_t>(c.x, cx1), y1 = std::max<int64_t>(c.y, cy1);
    const int64_t x2 = std::min(int64_t(c.x) + c.w - 1, cx2), y2 = std::min(int64_t(c.y) + c.h - 1, cy2);
    if (x1 > x2 || y1 > y2) continue;
    const LONGINT w = LONGINT(x2 - x1 + 1), h = LONGINT(y2 - y1 + 1);
    const LONGINT word = ((c.col >= 0 ? palette[c.col & 0xFF] : c.col) & 0xFFFFFF) | modeBits;  // Word
    *out++ = {word, LONGINT(x1), LONGINT(top - y1 - h), w, h};
  }
  if (out != b) disp->Fills(b, LONGINT(out - b));
}

void CopyPattern(LONGINT col, Pattern pat, LONGINT x, LONGINT y, INTEGER mode) {
  if (pat == nullptr || disp == nullptr) return;
  LONGINT w = pat[0], h = pat[1];
  if (w == 0 || h == 0) return;
  LONGINT cx = x, cy = y, cw = w, ch = h;
  if (!Clip(cx, cy, cw, ch)) return;
  if (cw == w && ch == h) {
    LONGINT bpr = (w + 7) / 8;
    disp->Mask(pat, PatLen(pat), 16 + (h - 1) * bpr * 8, -bpr, Word(col, mode), Background(mode), x,
               height - y - h, w, h);
  } else {
    FillPattern(col, pat, x, y, x, y, w, h, mode);
  }
}

// A run goes to the display as one run of masks, each pattern cut to the clip
// rectangle (the rows and columns of its bits that remain) and those wholly
// outside left out: the pixels that CopyPattern draws of each.
void CopyPatterns(PatternRun& run) {
  const int n = run.n;
  run.n = 0;
  if (n == 0 || disp == nullptr) return;
  LONGINT x = run.x1, y = run.y1, w = run.x2 - run.x1, h = run.y2 - run.y1;
  if (!Clip(x, y, w, h)) return;
  Displays::MaskPiece pieces[PatternRun::kMax];
  int m = 0;
  for (int k = 0; k < n; ++k) {
    Pattern pat = run.pat[k];
    LONGINT pw = pat[0], ph = pat[1], bpr = (pw + 7) / 8;
    if (pw == 0 || ph == 0) continue;
    LONGINT cx = run.x[k], cy = run.y[k], cw = pw, ch = ph;
    if (!Clip(cx, cy, cw, ch)) continue;
    // Bit j of row i (from the top) of the cut piece is the pattern's bit of
    // column cx - x + j in row cy + ch - 1 - y - i (rows from the bottom).
    const LONGINT top = cy + ch - 1 - run.y[k], left = cx - run.x[k];
    pieces[m++] = {pat, PatLen(pat), 16 + top * bpr * 8 + left, -bpr, cx, height - cy - ch, cw, ch};
  }
  if (m > 0) disp->MaskRun(pieces, m, Word(run.col, run.mode), Background(run.mode));
}

namespace {

// FillPattern in the colour words fg for set bits and bg for clear ones.
void FillPatternInk(LONGINT fg, LONGINT bg, Pattern pat, LONGINT px, LONGINT py, LONGINT x, LONGINT y,
                    LONGINT w, LONGINT h) {
  if (pat == nullptr) return;
  LONGINT pw = pat[0], ph = pat[1];
  if (pw == 0 || ph == 0) return;
  if (!Clip(x, y, w, h)) return;
  const LONGINT bpr = (pw + 7) / 8, len = PatLen(pat);
  const LONGINT x2 = x + w, y2 = y + h;
  // The first tile corner at or below and left of the rectangle (computed
  // wide, so that a far pattern origin cannot overflow).
  auto corner = [](LONGINT v, LONGINT p, LONGINT size) {
    return LONGINT(p + size * DIV<int64_t>(int64_t(v) - p, size));
  };
  for (LONGINT ty = corner(y, py, ph); ty < y2; ty += ph) {
    LONGINT iy = ty > y ? ty : y, iy2 = ty + ph < y2 ? ty + ph : y2;
    LONGINT ih = iy2 - iy;
    LONGINT row = iy2 - 1 - ty;  // pattern row of the topmost visible row
    for (LONGINT tx = corner(x, px, pw); tx < x2; tx += pw) {
      LONGINT ix = tx > x ? tx : x, ix2 = tx + pw < x2 ? tx + pw : x2;
      disp->Mask(pat, len, 16 + row * bpr * 8 + (ix - tx), -bpr, fg, bg, ix, height - iy - ih, ix2 - ix,
                 ih);
    }
  }
}

}  // namespace

void FillPattern(LONGINT col, Pattern pat, LONGINT px, LONGINT py, LONGINT x, LONGINT y, LONGINT w,
                 LONGINT h, INTEGER mode) {
  FillPatternInk(Word(col, mode), Background(mode), pat, px, py, x, y, w, h);
}

void FillPatternOn(LONGINT col, LONGINT back, Pattern pat, LONGINT px, LONGINT py, LONGINT x, LONGINT y,
                   LONGINT w, LONGINT h) {
  if (pat == nullptr || pat[0] == 0 || pat[1] == 0) ReplConst(back, x, y, w, h, replace);  // an empty pattern
  else FillPatternInk(Word(col, replace), Word(back, replace), pat, px, py, x, y, w, h);
}

namespace {

// The first copy's corner at or below (left of) v of a pattern tiled from p
// in steps of size, computed wide so that a far origin cannot overflow.
inline int64_t CopyCorner(int64_t v, int64_t p, int64_t size) { return p + size * DIV<int64_t>(v - p, size); }

}  // namespace

// The spans are cut to the clip; each that lies within one copy of its
// pattern becomes a piece of one band for the display, the others are drawn
// as FillPatternOn draws them (none overlaps another, so the order between
// them does not show).
void FillPatternsOn(const PatternSpan* s, int n, LONGINT y, LONGINT h) {
  if (disp == nullptr || n <= 0 || h <= 0) return;
  const Bounds c = ClipBounds();
  const int64_t y1 = std::max<int64_t>(y, c.y1), y2 = std::min<int64_t>(int64_t(y) + h - 1, c.y2);
  if (y1 > y2) return;
  const LONGINT by = LONGINT(y1), bh = LONGINT(y2 - y1 + 1), top = height - by - bh;
  constexpr int kPieces = 64;
  Displays::BandPiece pieces[kPieces];
  int m = 0;
  for (int k = 0; k < n; ++k) {
    const PatternSpan& q = s[k];
    const int64_t x1 = std::max<int64_t>(q.x, c.x1), x2 = std::min<int64_t>(int64_t(q.x) + q.w - 1, c.x2);
    if (x1 > x2) continue;
    const LONGINT x = LONGINT(x1), w = LONGINT(x2 - x1 + 1), back = Word(q.back, replace);
    Displays::BandPiece piece{nullptr, 0, 0, 0, back, back, x, w};
    if (Pattern pat = q.pat; pat != nullptr && pat[0] != 0 && pat[1] != 0) {
      const LONGINT pw = pat[0], ph = pat[1], bpr = (pw + 7) / 8;
      const int64_t tx = CopyCorner(x, q.px, pw), ty = CopyCorner(by, q.py, ph);
      if (x2 >= tx + pw || y2 >= ty + ph) {
        FillPatternOn(q.col, q.back, pat, q.px, q.py, x, by, w, bh);
        continue;
      }
      // The band's top row is pattern row y2 - ty, rows counted from the bottom.
      piece = {pat, PatLen(pat), LONGINT(16 + (y2 - ty) * bpr * 8 + (x1 - tx)), -bpr, Word(q.col, replace), back,
               x, w};
    }
    if (m == kPieces) {
      disp->MaskBand(pieces, m, top, bh);
      m = 0;
    }
    pieces[m++] = piece;
  }
  if (m > 0) disp->MaskBand(pieces, m, top, bh);
}

void ReplPattern(LONGINT col, Pattern pat, LONGINT x, LONGINT y, LONGINT w, LONGINT h, INTEGER mode) {
  FillPattern(col, pat, 0, 0, x, y, w, h, mode);
}

// Both rectangles are kept inside the frame buffer, cutting them alike
// (computed wide, so that far positions cannot wrap around into it).
void CopyBlock(LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT dx, LONGINT dy, INTEGER mode) {
  (void)mode;
  if (disp == nullptr) return;
  const int64_t lo = -disp->offscreen, hiX = disp->width, hiY = disp->height;
  int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = w, ch = h;
  if (x0 < 0) { cw += x0; x1 -= x0; x0 = 0; }
  if (x1 < 0) { cw += x1; x0 -= x1; x1 = 0; }
  if (y0 < lo) { ch -= lo - y0; y1 += lo - y0; y0 = lo; }
  if (y1 < lo) { ch -= lo - y1; y0 += lo - y1; y1 = lo; }
  if (x0 + cw > hiX) cw = hiX - x0;
  if (x1 + cw > hiX) cw = hiX - x1;
  if (y0 + ch > hiY) ch = hiY - y0;
  if (y1 + ch > hiY) ch = hiY - y1;
  if (cw <= 0 || ch <= 0) return;
  disp->Copy(LONGINT(x0), LONGINT(height - y0 - ch), LONGINT(cw), LONGINT(ch), LONGINT(x1),
             LONGINT(height - y1 - ch));
}

void TransferBlock(BYTE* b, LONGINT bLen, LONGINT ofs, LONGINT stride, LONGINT x, LONGINT y, LONGINT w,
                   LONGINT h, INTEGER mode) {
  LONGINT cx = x, cy = y, cw = w, ch = h;
  if (!Clip(cx, cy, cw, ch)) return;
  ofs += (cx - x) * disp->format + (cy - y) * stride;
  // The driver counts rows from the top: start at the rectangle's top row.
  disp->Transfer(b, bLen, ofs + (ch - 1) * stride, -stride, cx, height - cy - ch, cw, ch, mode);
}

void DisplayBlock(const BYTE* data, LONGINT dataLen, LONGINT depth, LONGINT stride, LONGINT sx,
                  LONGINT sy, LONGINT w, LONGINT h, LONGINT dx, LONGINT dy, INTEGER mode) {
  (void)mode;
  if (depth != 8 || data == nullptr) return;
  LONGINT cx = dx, cy = dy, cw = w, ch = h;
  if (!Clip(cx, cy, cw, ch)) return;
  sx += cx - dx;
  sy += cy - dy;
  // The pixel values of all indices, then the image straight into the frame buffer.
  disp->Indexed(data, dataLen, (int64_t(sy) + ch - 1) * stride + sx, -int64_t(stride), IndexValues(), cx,
                height - cy - ch, cw, ch);
}

void SetColor(LONGINT col, LONGINT r, LONGINT g, LONGINT b) {
  palette[col & 0xFF] = WRAPADD(WRAPADD(WRAPMUL(r, 65536), WRAPMUL(g, 256)), b);
}

void GetColor(LONGINT col, LONGINT& r, LONGINT& g, LONGINT& b) {
  LONGINT c = col >= 0 ? palette[col & 0xFF] : col;
  r = (c >> 16) & 0xFF;
  g = (c >> 8) & 0xFF;
  b = c & 0xFF;
}

LONGINT RGB(LONGINT r, LONGINT g, LONGINT b) {
  return WRAPADD(WRAPADD(WRAPADD(WRAPMUL(r, 65536), WRAPMUL(g, 256)), b), INT32_MIN);
}

LONGINT Depth(LONGINT x) {
  (void)x;
  return 8;
}

BOOLEAN TrueColor(LONGINT x) {
  (void)x;
  return true;
}

LONGINT TransferFormat(LONGINT x) {
  (void)x;
  if (disp == nullptr) return 0;
  switch (disp->format) {
    case 1: return 8;
    case 2: return 17;
    case 3: return 24;
    case 4: return 32;
    default: return 0;
  }
}

LONGINT Map(LONGINT x) {
  (void)x;
  return 0;
}

void SetClip(LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  clipX1 = x;
  clipY1 = y;
  clipX2 = x + w - 1;
  clipY2 = y + h - 1;
}

void AdjustClip(LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  LONGINT x2 = x + w - 1, y2 = y + h - 1;
  if (x > clipX1) clipX1 = x;
  if (y > clipY1) clipY1 = y;
  if (x2 < clipX2) clipX2 = x2;
  if (y2 < clipY2) clipY2 = y2;
}

void GetClip(LONGINT& x, LONGINT& y, LONGINT& w, LONGINT& h) {
  x = clipX1;
  y = clipY1;
  w = clipX2 - clipX1 + 1;
  h = clipY2 - clipY1 + 1;
}

void ResetClip() {
  clipX1 = 0;
  clipY1 = UBottom;
  clipX2 = Width - 1;
  clipY2 = Height - 1;
}

Pattern NewPattern(LONGINT w, LONGINT h, const SET* image) {
  ASSERT(w >= 0 && w <= 255 && h >= 0 && h <= 255 && (w <= 32 || h == 0));
  LONGINT bpr = (w + 7) / 8;
  Pattern p = NewBytes(size_t(2 + bpr * h));
  p[0] = BYTE(w);
  p[1] = BYTE(h);
  for (LONGINT i = 0; i < h; ++i)
    for (LONGINT k = 0; k < bpr; ++k) p[2 + i * bpr + k] = BYTE(image[i] >> (8 * k));
  List node = new ListDesc();
  node->pat = p;
  node->next = pattern;
  pattern = node;
  return p;
}

void GetDim(Pattern pat, LONGINT& w, LONGINT& h) {
  w = pat[0];
  h = pat[1];
}

void CreatePatterns() {
  static const SET arrowRows[15] = {0x2000, 0x7000, 0x3800, 0x1C00, 0x0E00, 0x0700, 0x0380, 0x01C1,
                                    0x00E3, 0x0077, 0x003F, 0x001F, 0x003F, 0x007F, 0x00FF};
  static const SET starRows[15] = {0x0080, 0x0080, 0x1084, 0x0888, 0x0490, 0x02A0, 0x01C0, 0x7F7F,
                                   0x01C0, 0x02A0, 0x0490, 0x0888, 0x1084, 0x0080, 0x0080};
  static const SET crossRows[11] = {0x0401, 0x0202, 0x0104, 0x0088, 0x0050, 0x0000,
                                    0x0050, 0x0088, 0x0104, 0x0202, 0x0401};
  static const SET hookRows[12] = {0x0F07, 0x0787, 0x03C7, 0x01E7, 0x00F7, 0x007F,
                                   0x003F, 0x001F, 0x000F, 0x0007, 0x0003, 0x0001};
  SET down[15] = {0x0040, 0x00E0, 0x01F0, 0x03F8, 0x07FC};
  for (int i = 5; i < 14; ++i) down[i] = 0x00E0;
  down[14] = 0;
  SET g0[16], g1[16], g2[16], tk[16] = {0, 0, 0x0001}, sol[8];
  static const SET g0Rows[4] = {0x1111, 0, 0x4444, 0};
  static const SET g2Rows[4] = {0x3333, 0x3333, 0xCCCC, 0xCCCC};
  for (int i = 0; i < 16; ++i) {
    g0[i] = g0Rows[i % 4];
    g1[i] = i % 2 == 0 ? 0x5555 : 0xAAAA;
    g2[i] = g2Rows[i % 4];
  }
  for (int i = 0; i < 8; ++i) sol[i] = 0xFFFF;
  arrow = NewPattern(15, 15, arrowRows);
  star = NewPattern(15, 15, starRows);
  cross = NewPattern(11, 11, crossRows);
  downArrow = NewPattern(11, 15, down);
  hook = NewPattern(12, 12, hookRows);
  grey0 = NewPattern(16, 16, g0);
  grey1 = NewPattern(16, 16, g1);
  grey2 = NewPattern(16, 16, g2);
  ticks = NewPattern(16, 16, tk);
  solid = NewPattern(16, 8, sol);
}

void SetMode(LONGINT x, SET s) {
  (void)x;
  (void)s;
  disp = Displays::main;
  if (disp == nullptr) return;
  Width = INTEGER(disp->width);
  Height = INTEGER(disp->height);
  height = disp->height;
  Unit = disp->unit;
  UBottom = INTEGER(-disp->offscreen);
  Bottom = 0;
  Left = 0;
  ColLeft = 0;
  ResetClip();
}

BOOLEAN ProcessEvents() { return QyxPal::process_events(0) != 0; }

void WaitForEvents(LONGINT ms) {
  if (QyxPal::wait_events != nullptr) QyxPal::wait_events(int(ms));
}

void LoadDriver() {
  char name[32] = "DisplayLinear";
  char val[32] = {0};
  Kernel::GetConfig("DDriver", val);
  if (val[0] != 0) COPY(val, name);
  Modules::Module m = Modules::ThisMod(name);
  if (Modules::res == 0) {
    PROC install = Modules::ThisCommand(m, "Install");
    if (Modules::res == 0 && install != nullptr) {
      install();
      return;
    }
  }
  Kernel::WriteString("Display: ");
  Kernel::WriteString(Modules::resMsg);
  Kernel::WriteLn();
}

void Body() {
  if (done) return;
  done = true;
  Displays::Body();
  Kernel::Body();
  Modules::Body();
  Objects::Body();
  DisplayLinear::Body();
  QyxPal::Body();
  for (LONGINT& c : palette) c = 0;
  arrow = star = cross = downArrow = hook = grey0 = grey1 = grey2 = ticks = solid = nullptr;
  DisplayLinear::Install();
  buf = NewBytes(8192);
  bufLen = 8192;
  pattern = nullptr;
  CreatePatterns();
  SetMode(0, 0);
  if (disp != nullptr)
    QyxPal::open_screen(disp->width, disp->height, disp->format, "Tavlin Korvel", disp->fb);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"ResetClip", &ResetClip}, {"CreatePatterns", &CreatePatterns}, {"LoadDriver", &LoadDriver}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Display
