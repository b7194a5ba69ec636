// The screen as every module sees it: drawing in screen coordinates (origin at
// the bottom left) through a clip rectangle, a palette of 256 colours beside
// direct colours, the modes replace, paint and invert, 1-bit patterns, block
// copies and raw pixel transfer; the frame and frame-message base types of the
// display tree, the broadcast hook and the pump of window events.
#pragma once

#include "kernel/Displays.hpp"
#include "kernel/Objects.hpp"

namespace Display {

// Modes.
constexpr INTEGER replace = 0, paint = 1, invert = 2;

// Message ids and values of the frame messages.
constexpr INTEGER remove = 0, suspend = 1, restore = 2;  // ControlMsg
constexpr INTEGER reduce = 0, extend = 1, move = 2;      // ModifyMsg id
constexpr INTEGER display = 0, state = 1;                // ModifyMsg mode
constexpr INTEGER screen = 0, printer = 1;               // DisplayMsg device
constexpr INTEGER full = 0, area = 1;                    // DisplayMsg id
constexpr INTEGER get = 0, select = 1, deselect = 2;     // SelectMsg
constexpr INTEGER drop = 0, integrate = 1;               // ConsumeMsg

// A pattern: byte 0 width, byte 1 height, then the rows bottom first,
// (width + 7) DIV 8 bytes each, bit 0 of a byte the leftmost pixel.
using Pattern = BYTE*;

struct ListDesc;
using List = ListDesc*;
struct ListDesc : gc {
  List next = nullptr;
  Pattern pat = nullptr;
};

struct FrameDesc;
using Frame = FrameDesc*;

// The base of everything shown.
struct FrameDesc : Objects::ObjDesc {
  Frame next = nullptr;  // next sibling
  Frame dsc = nullptr;   // first child
  INTEGER X = 0, Y = 0, W = 0, H = 0;
  // Set when a container took the frame in as a child while loading its
  // stored data: damaged data may name one frame in two containers, and a
  // frame is linked into one child list only.
  BOOLEAN placed = false;
};

// The base of every message that travels through the display tree.
struct FrameMsg : Objects::ObjMsg {
  Frame F = nullptr;  // destination; none for every frame
  INTEGER x = 0, y = 0;  // screen position of the receiver's parent's origin
  INTEGER res = 0;
};

struct ControlMsg : FrameMsg {
  INTEGER id = 0;  // remove, suspend, restore
};

struct ModifyMsg : FrameMsg {
  INTEGER id = 0;    // reduce, extend, move
  INTEGER mode = 0;  // display redraws; any other mode (state) changes only the state
  INTEGER dX = 0, dY = 0, dW = 0, dH = 0;
  INTEGER X = 0, Y = 0, W = 0, H = 0;
};

struct DisplayMsg : FrameMsg {
  INTEGER device = 0;  // screen, printer
  INTEGER id = 0;      // full: the whole frame; area: only u, v, w, h
  INTEGER u = 0, v = 0, w = 0, h = 0;
};

struct LocateMsg : FrameMsg {
  Frame loc = nullptr;
  INTEGER X = 0, Y = 0, u = 0, v = 0;
};

struct SelectMsg : FrameMsg {
  INTEGER id = 0;  // get, select, deselect
  LONGINT time = 0;
  Frame sel = nullptr;
  Objects::Object obj = nullptr;
};

struct ConsumeMsg : FrameMsg {
  INTEGER id = 0;  // drop, integrate
  INTEGER u = 0, v = 0;
  Objects::Object obj = nullptr;
};

using BroadcastProc = void (*)(FrameMsg& M);

extern INTEGER Width, Height, Bottom, UBottom, Left, ColLeft;
extern LONGINT Unit;
extern LONGINT palette[256];
extern BroadcastProc Broadcast;  // sends a message to the whole display; set by the viewers
extern LONGINT clipX1, clipY1, clipX2, clipY2;  // inclusive bounds
extern Displays::Display disp;
extern LONGINT height;
extern BYTE* buf;  // a scratch array (DisplayBlock draws straight into the frame buffer)
extern LONGINT bufLen;
extern List pattern;  // every pattern made by NewPattern
extern Pattern arrow, star, cross, downArrow, hook, grey0, grey1, grey2, ticks, solid;

// Drawing (clipped; CopyBlock only to the frame buffer).
void Dot(LONGINT col, LONGINT x, LONGINT y, INTEGER mode);
// Draws the n points p[i], screen positions, as Dot draws each, in order: the
// pixels of a thin figure in one call. The array is used up (overwritten).
void Dots(LONGINT col, Displays::Pos* p, int n, INTEGER mode);
// Draws the n points p[i], screen positions within the rectangle (x1, y1) to
// (x2, y2), edges included, as Dots draws them: where the rectangle lies
// inside the clip they go to the display without a test a point, the
// rectangle reported as changed. The array is used up (overwritten).
void DotsWithin(LONGINT col, Displays::Pos* p, int n, LONGINT x1, LONGINT y1, LONGINT x2, LONGINT y2, INTEGER mode);
// Draws the points of the walks w[0..n), screen positions, as Dots draws
// them: thin lines. Those that lie inside the clip rectangle (as lines clipped
// by their caller do) are stepped through in the frame buffer; of the others,
// the points outside are left out. The array is used up (overwritten).
void Lines(LONGINT col, Displays::Walk* w, int n, INTEGER mode);
// Draws the sides (X[i - 1], Y[i - 1]) to (X[i], Y[i]) (0 < i < n) of a
// polyline, screen positions, as Lines draws their walks (each side without
// its first point): an outline wholly inside the clip rectangle is drawn in
// the frame buffer in one call, without a walk or a test per side.
void Polyline(LONGINT col, const INTEGER* X, const INTEGER* Y, int n, INTEGER mode);
// Draws the outlines o[0..n), screen positions and colours, one after the
// other as Polyline draws each, their bounds given by the caller: when all lie
// inside the clip rectangle they go to the display in one call, without their
// points being looked at again.
void Outlines(const Displays::Outline* o, int n, INTEGER mode);
// While one lives, the screen keeps its fills and copies and draws them
// together, band by band of rows, as it goes out of scope or before
// anything else is drawn (Displays.BeginGather): a redraw of many narrow
// rectangles side by side.
struct Gathering {
  Displays::Display d;
  Gathering() : d(disp) {
    if (d != nullptr) d->BeginGather();
  }
  ~Gathering() {
    if (d != nullptr) d->EndGather();
  }
  Gathering(const Gathering&) = delete;
  Gathering& operator=(const Gathering&) = delete;
};

void ReplConst(LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h, INTEGER mode);
// Fills the boxes b[i], each of colour b[i].col and screen position x, y, w,
// h, as ReplConst fills each, in order: the ground and lines of a drawing in
// one call. The array is used up (overwritten).
void ReplConsts(Displays::Box* b, int n, INTEGER mode);
void CopyPattern(LONGINT col, Pattern pat, LONGINT x, LONGINT y, INTEGER mode);
// Patterns of one colour and mode, gathered to be drawn together: the
// characters of a run of text. CopyPatterns draws them as CopyPattern draws
// each, in the order they were added.
struct PatternRun {
  static constexpr int kMax = 256;
  LONGINT col = 0;
  INTEGER mode = 0;
  int n = 0;
  Pattern pat[kMax];
  LONGINT x[kMax], y[kMax];
  LONGINT x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the bounds of the patterns, exclusive at x2, y2
  // True when a pattern of col in mode can join the run without drawing it first.
  bool Takes(LONGINT c, INTEGER m) const { return n == 0 || (n < kMax && c == col && m == mode); }
  // Adds pat at (px, py); the run must take it.
  void Add(LONGINT c, INTEGER m, Pattern p, LONGINT px, LONGINT py) {
    if (n == 0) {
      col = c;
      mode = m;
      x1 = px;
      y1 = py;
      x2 = px + p[0];
      y2 = py + p[1];
    } else {
      x1 = px < x1 ? px : x1;
      y1 = py < y1 ? py : y1;
      x2 = px + p[0] > x2 ? px + p[0] : x2;
      y2 = py + p[1] > y2 ? py + p[1] : y2;
    }
    pat[n] = p;
    x[n] = px;
    y[n] = py;
    ++n;
  }
};
// Draws the run and empties it.
void CopyPatterns(PatternRun& run);
void FillPattern(LONGINT col, Pattern pat, LONGINT px, LONGINT py, LONGINT x, LONGINT y, LONGINT w,
                 LONGINT h, INTEGER mode);
// ReplConst(back, x, y, w, h, replace) and then FillPattern(col, pat, px, py,
// x, y, w, h, paint) in one pass: the pattern's set bits take col, its clear
// bits back (a tile's face on its ground).
void FillPatternOn(LONGINT col, LONGINT back, Pattern pat, LONGINT px, LONGINT py, LONGINT x, LONGINT y,
                   LONGINT w, LONGINT h);
// A piece of a band of rows for FillPatternsOn: FillPatternOn's col, back,
// pat, px and py, in the columns x to x + w - 1 of the band (without a
// pattern, a run of back).
struct PatternSpan {
  LONGINT col, back;
  Pattern pat;
  LONGINT px, py, x, w;
};
// Draws the spans s[0..n), which lie side by side (none overlaps another), in
// the rows y to y + h - 1 as FillPatternOn draws each: a row at a time across
// all of them, where each lies within one copy of its pattern.
void FillPatternsOn(const PatternSpan* s, int n, LONGINT y, LONGINT h);
void ReplPattern(LONGINT col, Pattern pat, LONGINT x, LONGINT y, LONGINT w, LONGINT h, INTEGER mode);
void CopyBlock(LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT dx, LONGINT dy, INTEGER mode);
// Raw pixels: row r (0 the bottom row) at buf[ofs + r * stride]; mode 0 reads
// the screen, 1 writes it.
void TransferBlock(BYTE* buf, LONGINT bufLen, LONGINT ofs, LONGINT stride, LONGINT x, LONGINT y,
                   LONGINT w, LONGINT h, INTEGER mode);
// Draws (sx, sy, w, h) of an image of one palette index a byte (rows bottom
// first, stride bytes a row) at (dx, dy).
void DisplayBlock(const BYTE* data, LONGINT dataLen, LONGINT depth, LONGINT stride, LONGINT sx,
                  LONGINT sy, LONGINT w, LONGINT h, LONGINT dx, LONGINT dy, INTEGER mode);

// Palette and colours.
void SetColor(LONGINT col, LONGINT r, LONGINT g, LONGINT b);
void GetColor(LONGINT col, LONGINT& r, LONGINT& g, LONGINT& b);
LONGINT RGB(LONGINT r, LONGINT g, LONGINT b);
LONGINT Depth(LONGINT x);
BOOLEAN TrueColor(LONGINT x);
LONGINT TransferFormat(LONGINT x);
LONGINT Map(LONGINT x);

// The clip rectangle.
void SetClip(LONGINT x, LONGINT y, LONGINT w, LONGINT h);
void AdjustClip(LONGINT x, LONGINT y, LONGINT w, LONGINT h);
void GetClip(LONGINT& x, LONGINT& y, LONGINT& w, LONGINT& h);
void ResetClip();

// Patterns: row i of the image is the low (w + 7) DIV 8 bytes of image[i].
Pattern NewPattern(LONGINT w, LONGINT h, const SET* image);
void GetDim(Pattern pat, LONGINT& w, LONGINT& h);
void CreatePatterns();

// The module and its events.
void SetMode(LONGINT x, SET s);
BOOLEAN ProcessEvents();
// The main loop has nothing to do for ms milliseconds: the platform layer
// shows what changed and waits up to then for the host's next event.
void WaitForEvents(LONGINT ms);
void LoadDriver();

void Body();
PROC Commands(const char* name);

}  // namespace Display
