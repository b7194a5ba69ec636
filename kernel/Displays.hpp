// The abstract frame-buffer display: a rectangle of pixels in a byte array with
// the operations that read and write rectangles, fill, set dots, draw 1-bit
// masks, copy blocks and convert between colours and palette indices.
//
// Coordinates are frame-buffer coordinates: x from 0 at the left, y from 0 at
// the top row downwards. Colours are colour words: bits 0..23 00RRGGBB, bit 30
// invert (exclusive or with the pixel), bit 31 transparent (nothing drawn).
#pragma once

#include "kernel/Lang.hpp"

namespace Displays {

constexpr LONGINT invertBit = 0x40000000;
constexpr LONGINT BufSize = 65536;  // bytes of a strip: Fill and Copy report one rectangle per strip

struct DisplayDesc;
using Display = DisplayDesc*;

// A pixel of the frame buffer.
struct Pos {
  LONGINT x, y;
};

// The points of a thin line as they are stepped through, its first point
// left out: n steps from (x, y), each one pixel along the longer axis (x when
// xMajor) in direction sp (+1 or -1); the error term e rises by dq at every
// step, and where it becomes positive the shorter coordinate moves by sq and
// e drops by dp. dp and dq are twice the line's lengths along the two axes
// (0 <= dq <= dp), and -dp < e <= 0 between steps. moves is the number of
// steps the shorter coordinate makes in all.
struct Walk {
  LONGINT x, y, n;
  bool xMajor;
  LONGINT sp, sq;
  int64_t e, dp, dq;
  LONGINT moves;

  // The point after the last step.
  Pos Last() const {
    LONGINT p = (xMajor ? x : y) + sp * n, q = (xMajor ? y : x) + sq * moves;
    return xMajor ? Pos{p, q} : Pos{q, p};
  }
  // The point after the first step.
  Pos First() const {
    LONGINT q = (xMajor ? y : x) + (e + dq > 0 ? sq : 0), p = (xMajor ? x : y) + sp;
    return xMajor ? Pos{p, q} : Pos{q, p};
  }
  // True where the state is one a line can have, and its moves are those
  // of its steps (the error term after the last step lies in range too).
  bool Sound() const {
    if (n < 0 || n > 0x20000 || (sp != 1 && sp != -1) || (sq != 1 && sq != -1) || dq < 0 || dq > dp ||
        dp > 0x40000 || e > 0 || e <= -dp || moves < 0 || moves > n)
      return false;
    const int64_t end = e + int64_t(n) * dq - int64_t(moves) * dp;
    return end <= 0 && end > -dp;
  }
};

// The smallest rectangle (x1, y1) to (x2, y2), edges included, around the
// n points (X[i], Y[i]); n at least 1.
inline void BoundsOf(const INTEGER* X, const INTEGER* Y, LONGINT n, INTEGER& x1, INTEGER& y1, INTEGER& x2,
                     INTEGER& y2) {
  x1 = x2 = X[0];
  y1 = y2 = Y[0];
  for (LONGINT i = 1; i < n; ++i) {
    x1 = X[i] < x1 ? X[i] : x1;
    x2 = X[i] > x2 ? X[i] : x2;
    y1 = Y[i] < y1 ? Y[i] : y1;
    y2 = Y[i] > y2 ? Y[i] : y2;
  }
}

// The walk of the thin line from (X, Y) to (X1, Y1), its first point left out,
// as a line is stepped through: the error term starts at minus the distance
// along x, whichever axis is longer.
inline Walk WalkOf(LONGINT X, LONGINT Y, LONGINT X1, LONGINT Y1) {
  Walk w;
  int64_t dx = X1 > X ? int64_t(X1) - X : int64_t(X) - X1, dy = Y1 > Y ? int64_t(Y1) - Y : int64_t(Y) - Y1;
  w.xMajor = dx >= dy;
  w.x = X;
  w.y = Y;
  w.n = LONGINT(w.xMajor ? dx : dy);
  w.sp = (w.xMajor ? X1 < X : Y1 < Y) ? -1 : 1;
  w.sq = (w.xMajor ? Y1 < Y : X1 < X) ? -1 : 1;
  w.dp = 2 * (w.xMajor ? dx : dy);
  w.dq = 2 * (w.xMajor ? dy : dx);
  w.e = -dx;
  w.moves = LONGINT(w.xMajor ? dy : dx);  // the walk ends at (X1, Y1)
  return w;
}

// Calls step for every point of the walk, in order.
template <typename F>
void EachStep(const Walk& w, F&& step) {
  int64_t e = w.e;
  int64_t p = w.xMajor ? w.x : w.y, q = w.xMajor ? w.y : w.x;
  for (LONGINT i = 0; i < w.n; ++i) {
    e += w.dq;
    if (e > 0) {
      q += w.sq;
      e -= w.dp;
    }
    p += w.sp;
    if (w.xMajor) step(LONGINT(p), LONGINT(q));
    else step(LONGINT(q), LONGINT(p));
  }
}

// A rectangle to be filled with a colour word: the arguments of a Fill call.
struct Box {
  LONGINT col, x, y, w, h;
};

// A polyline of n points (X[i], Y[i]) in colour col, and the rectangle (x1,
// y1) to (x2, y2), edges included, around its points (BoundsOf).
struct Outline {
  LONGINT col;
  const INTEGER* X;
  const INTEGER* Y;
  LONGINT n;
  INTEGER x1, y1, x2, y2;
};

// One mask of a run: the arguments of a Mask call but the ink.
struct MaskPiece {
  const BYTE* mask;
  LONGINT maskLen, ofs, stride, x, y, w, h;
};

// One piece of a band of rows: the arguments of a Mask call but the rows,
// which the band gives. A piece without a mask (all its bits read as 0) is a
// run of bg.
struct BandPiece {
  const BYTE* mask;
  LONGINT maskLen, ofs, stride, fg, bg, x, w;
};

// A fill or a copy of rows kept while a display gathers: rows y to y + h - 1
// of columns x to x + w - 1 take the value v, or, from src on, the bytes of
// a row each srcStep bytes from the one above.
struct GatheredRows {
  const BYTE* src;  // nullptr for a fill
  int64_t srcStep;
  LONGINT x, y, w, h;
  uint32_t v;
};

struct DisplayDesc : gc {
  virtual ~DisplayDesc() = default;

  LONGINT width = 0, height = 0;  // visible size in pixels
  LONGINT offscreen = 0;          // rows below the visible area
  LONGINT format = 0;             // bytes per pixel: 1, 2, 3 or 4
  LONGINT unit = 0;               // pixel length in the common length unit
  BYTE* fb = nullptr;             // the frame buffer
  LONGINT fbLen = 0;              // its length in bytes
  LONGINT bpl = 0;                // bytes per row

  // Moves raw pixels between buf (bufLen bytes) and the rectangle: row i of the
  // rectangle is at buf[ofs + i * stride]. op 0 reads the frame buffer, op 1
  // writes it and reports the rectangle as changed.
  virtual void Transfer(BYTE* buf, LONGINT bufLen, LONGINT ofs, LONGINT stride, LONGINT x,
                        LONGINT y, LONGINT w, LONGINT h, LONGINT op);
  virtual void Fill(LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h);
  // Fills the boxes b[0..n), each inside the frame buffer, as Fill fills
  // each, in order, and reports their bounding rectangle as changed: the
  // ground and lines of a drawing.
  virtual void Fills(const Box* b, LONGINT n);
  virtual void Dot(LONGINT col, LONGINT x, LONGINT y);
  // Sets the pixels p[0..n) as Dot sets each, in order, and reports their
  // bounding rectangle as changed: the pixels of a thin figure.
  virtual void Dots(LONGINT col, const Pos* p, LONGINT n);
  // Sets the pixels (p[i].x, top - p[i].y) (0 <= i < n), every one inside
  // the rectangle (x, y, w, h) of the frame buffer, as Dots sets each, in
  // order, and reports that rectangle as changed: the pixels of a figure
  // whose bounds its caller knows, its rows counted upwards from row top.
  virtual void DotsIn(LONGINT col, const Pos* p, LONGINT n, LONGINT top, LONGINT x, LONGINT y, LONGINT w, LONGINT h);
  // Sets the points of the walks w[0..n) as Dots sets each and reports their
  // bounding rectangle as changed: thin lines, stepped through in the frame
  // buffer. Every point lies inside the frame buffer.
  virtual void Lines(LONGINT col, const Walk* w, LONGINT n);
  // Sets the points of the sides (X[i - 1], top - Y[i - 1]) to (X[i], top -
  // Y[i]) (0 < i < n) of a polyline as Lines sets those of their walks
  // (WalkOf), in order, and reports the rectangle of the points as changed:
  // an outline in one call, its rows counted upwards from row top. Every
  // point lies inside the frame buffer.
  virtual void Polyline(LONGINT col, const INTEGER* X, const INTEGER* Y, LONGINT n, LONGINT top);
  // Draws the outlines o[0..n) one after the other as Polyline draws each,
  // rows counted upwards from row top, and reports the rectangle around them
  // all as changed: the outlines of a figure in one call, their bounds given.
  // Every point lies inside the frame buffer.
  virtual void Outlines(const Outline* o, LONGINT n, LONGINT top);
  // Pixel j of row i takes bit ofs + i * 8 * stride + j of mask (bit 0 of byte
  // 0 first; bits outside the array read as 0): fg for set bits, bg for clear.
  virtual void Mask(const BYTE* mask, LONGINT maskLen, LONGINT ofs, LONGINT stride, LONGINT fg,
                    LONGINT bg, LONGINT x, LONGINT y, LONGINT w, LONGINT h);
  // Draws the masks pieces[0..n) one after the other as Mask draws each, in one
  // ink, and reports their bounding rectangle as changed: a run of characters.
  virtual void MaskRun(const MaskPiece* pieces, LONGINT n, LONGINT fg, LONGINT bg);
  // Draws the pieces[0..n), each in the rows y to y + h - 1, as Mask draws
  // each, in order, and reports their bounding rectangle as changed. The band
  // is drawn a row at a time across all its pieces, so that the stores of a
  // row follow each other in memory: the ground and tiles of a board.
  virtual void MaskBand(const BandPiece* pieces, LONGINT n, LONGINT y, LONGINT h);
  // Pixel j of row i takes values[data[first + i * stride + j]], indices
  // outside the array reading as 0: an image of one palette index a byte,
  // values the pixel values of the 256 indices.
  virtual void Indexed(const BYTE* data, LONGINT dataLen, int64_t first, int64_t stride,
                       const uint32_t* values, LONGINT x, LONGINT y, LONGINT w, LONGINT h);
  virtual void Copy(LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT dx, LONGINT dy);
  virtual LONGINT ColorToIndex(LONGINT col);
  virtual LONGINT IndexToColor(LONGINT index);
  virtual void InitFrameBuffer(BYTE* buf, LONGINT len);

  // Between BeginGather and EndGather (pairs nest) the plain fills and the
  // copies to the frame buffer from arrays apart from it of a display of
  // four-byte pixels are kept, and drawn together band by band of rows when
  // the outermost pair ends, when many are kept, or before any other
  // operation reads or writes the frame buffer: every pixel takes the same
  // stores in the same order, but the rows of many narrow rectangles side by
  // side (the stacks of a card table) are written while they are in the
  // cache. Each is reported as changed when it is drawn.
  void BeginGather() { ++gathering; }
  void EndGather() {
    if (gathering > 0 && --gathering == 0) Settle();
  }
  // Draws what is kept.
  void Settle() {
    if (nGathered > 0) DrawGathered();
  }

  // The pixel value of a colour word in this display's format (an inverting
  // word of value 0 gives all ones).
  uint32_t PixelValue(LONGINT col);
  // The pixel values of n colour words (without the invert bit) at once.
  void PixelValues(const LONGINT* cols, uint32_t* values, int n);

 private:
  // Keeps a fill or a copy while gathering; false where it is drawn at once.
  bool Gather(const GatheredRows& r);
  void DrawGathered();
  LONGINT gathering = 0;  // pairs of BeginGather and EndGather open
  // What is kept, in order, in an array of the collected heap: it holds the
  // copies' sources until they are drawn.
  GatheredRows* gathered = nullptr;
  LONGINT nGathered = 0, gatheredCap = 0;
};

// A pixel value's bytes in a frame buffer of the given format, little-endian.
inline void StorePixel(BYTE* p, uint32_t v, LONGINT format) {
  switch (format) {
    case 4: std::memcpy(p, &v, 4); break;  // little-endian host: blue, green, red, 0
    case 3: p[0] = BYTE(v); p[1] = BYTE(v >> 8); p[2] = BYTE(v >> 16); break;
    case 2: p[0] = BYTE(v); p[1] = BYTE(v >> 8); break;
    default: p[0] = BYTE(v); break;
  }
}
inline uint32_t LoadPixel(const BYTE* p, LONGINT format) {
  switch (format) {
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    default: return p[0];
  }
}

extern Display main;
// Masks are drawn with the processor's masked stores; true where it has them
// (turned off, the same pixels are drawn without).
extern bool maskedStores;
// Images of palette indices of four-byte displays are drawn eight pixels a
// vector where the processor has AVX2 (turned off, the same pixels are drawn
// without).
extern bool indexGathers;
// Masks of four-byte pixels are drawn eight pixels a vector where the
// processor has AVX2 (turned off, the same pixels are drawn without).
extern bool vectorRows;

// Copies n bytes from src[srcOfs..] (source positions at or beyond srcLen read
// as 0) to dst[dstOfs..]; dst must hold dstOfs + n bytes (dstLen).
void Move(const BYTE* src, LONGINT srcLen, LONGINT srcOfs, BYTE* dst, LONGINT dstLen,
          LONGINT dstOfs, LONGINT n);
// The same copy where the caller guarantees both ranges.
void Move2(const BYTE* src, LONGINT srcLen, LONGINT srcOfs, BYTE* dst, LONGINT dstLen,
           LONGINT dstOfs, LONGINT n);
void Move3(const BYTE* src, LONGINT srcLen, LONGINT srcOfs, BYTE* dst, LONGINT dstLen,
           LONGINT dstOfs, LONGINT n);

void Body();
PROC Commands(const char* name);

}  // namespace Displays
