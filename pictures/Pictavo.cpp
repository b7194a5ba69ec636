/*
 * Shows a picture in a frame on the screen and lets the mouse, the keyboard and commands edit it
 * in place. Messages enter through Handle; those for the screen go on to HandleFrameMsg, where
 * Restore draws and Edit picks a tracking procedure from the keys held down. Pixels change in the
 * picture itself, and Pictures::Update then makes the frames that show it redraw, which also takes
 * away their caret and selection. Caret, selection and grid are drawn by inversion, so drawing one
 * a second time with unchanged values erases it. The tools, the clipboard and a single undo record
 * are shared by all frames; an edit that can be undone calls SavePicture before it touches a
 * pixel. Body must have run before the tools are used, as it sets their starting values and the
 * direction table of the outline tracing.
 */
#include "pictures/Pictavo.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "pictures/Converters.hpp"
#include "pictures/Pictavo0.hpp"
#include "texts/Attributes.hpp"
#include "texts/Out.hpp"

namespace Pictavo {

// The middle-key tool used when the frame has no selection; while it is null, TrackEffects just
// follows the mouse.
TrackProc trackMM;
// The middle-key tool used on a selection. Its kind is kept beside the procedure so that Edit can
// show the hand over a whole selection while the move tool is set.
SelTool trackSelMM;
Tavlin::Marker cursor;
INTEGER seltype;
INTEGER selcolor;
// Filled by CutCopy: pict holds the pixels, runs the shape of an object or freehand selection, and
// draw is the procedure that paste and stamp call.
Clipboard clipboard;
// One record, made at the first save and refilled by later ones, so Undo reaches back over the
// last saved change and no further.
Region undo;
// For each direction, the step it takes and the direction to try first after taking it; ScanBorder
// walks by this table.
Dir seldir[4];

namespace {

bool done;

using Messages::Send;
using Pictures::Picture;

constexpr SET R_ = SETOF(Input::right), M_ = SETOF(Input::middle), L_ = SETOF(Input::left);
constexpr SET RM = R_ | M_, RL = R_ | L_, ML = M_ | L_, RML = R_ | M_ | L_;
constexpr int caretOffset = 6;   // the cross is drawn this far left of and below its pixel
constexpr int popupW = 100, popupH = 16;
constexpr int popupMargin = 4;  // the text's distance from the left and bottom edges
constexpr INTEGER popupColor = 3;

// A screen coordinate computed in full width, held in the range of one.
INTEGER I(HUGEINT v) { return INTEGER(std::clamp<HUGEINT>(v, -32768, 32767)); }

// Sends M addressed to F through the display, so that F receives it with its
// screen position; true when F answered.
template <typename Msg>
bool SendTo(Frame F, Msg& M) {
  // The result is set below zero first, since a receiver answers by setting it to 0 or more. A
  // frame that is not on the display leaves it at -1, and callers then change the frame
  // themselves.
  M.F = F;
  M.res = -1;
  Display::Broadcast(M);
  return M.res >= 0;
}

void Report(const char* s) {
  Out::String(s);
  Out::Ln();
}

// Held to 1 to 8, so that 1 << Depth gives 2 to 256 colours, whatever depth the picture states.
int Depth(Picture P) { return std::clamp<int>(P->depth, 1, 8); }

}  // namespace

// ---------------------------------------------------------------------------
// Mapping between picture pixels and the screen

Picture Shown(Frame F) {
  // A locked frame can lack the scaled copy: at its locked size, or when the copy could not be
  // made. The picture itself is shown then.
  return F->locked && F->lockrec.scaled != nullptr ? F->lockrec.scaled : F->pict;
}

// The picture hangs from the top of the frame: ox counts picture pixels from the left edge, oy
// from the top edge downwards. With the frame at 100, 50, H 200, zoom 2, ox and oy 1 and a picture
// 80 high, pixel 0, 0 gets X = 100 + 1 * 2 = 102 and Y = 50 + 200 + (0 - 1 - 80) * 2 = 88, the
// lower left corner of its square.
void PicttoScreen(Frame F, INTEGER x, INTEGER y, INTEGER px, INTEGER py, INTEGER& X, INTEGER& Y) {
  int z = F->zoom, H = Shown(F)->height;
  X = I(HUGEINT(x) + HUGEINT(px + F->ox) * z);
  Y = I(HUGEINT(y) + F->H + HUGEINT(py - F->oy - H) * z);
}

// The inverse of PicttoScreen for a frame showing its picture unscaled; every screen point in a
// pixel's square gives that pixel. In the example there, X 105 gives (105 - 100 - 2) DIV 2 = 1 and
// Y 90 gives (90 + 162 - 250) DIV 2 = 1. The result may lie outside the picture, so callers test
// it before they touch pixels.
void ScreentoPict(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, INTEGER& px, INTEGER& py) {
  int z = std::max<int>(F->zoom, 1);
  px = I(DIV<int>(X - x - z * F->ox, z));
  py = I(DIV<int>(Y + z * (F->pict->height + F->oy) - y - F->H, z));
}

// Left and bottom edges belong to the picture, right and top edges do not, which matches pixel
// numbers from 0 to width - 1 and height - 1.
BOOLEAN InsidePict(Frame F, INTEGER X, INTEGER Y, INTEGER x, INTEGER y) {
  HUGEINT z = F->zoom;
  HUGEINT left = x + z * F->ox, bottom = y + F->H - z * (Shown(F)->height + F->oy);
  return X >= left && X < left + z * F->pict->width && Y >= bottom && Y < bottom + z * F->pict->height;
}

// Returns a copy of the mask made for the frame, so that a caller may narrow it without changing
// the one it came from.
Display3::Mask FrameMask(Frame F, INTEGER x, INTEGER y) {
  Display3::Mask R = nullptr, C = nullptr;
  Gadgets::MakeMask(F, x, y, nullptr, R);
  Display3::Copy(R, C);
  return C;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// The visible part of the picture area px, py, pw, ph of P at zoom z: the
// first column and row, their count and the screen corner of the block.
struct Block {
  // X0 is the left edge and Yt the upper edge, one above the block's highest screen row: the block
  // covers the rows from Yt - m * z to Yt - 1.
  int px, py, n, m, X0, Yt;
  bool empty;
};

// Cuts the area against the picture, then the frame, then the mask's box, dropping whole picture
// pixels only. A pixel that is partly visible stays, and the mask trims it when it is drawn. With
// zoom 4, x 0, w 22, ox -3 and a picture 50 wide, X0 starts at -12, 3 columns go, and of the other
// 47 the (188 - 22) / 4 = 41 beyond the right edge go too. That leaves 6 columns, the last
// reaching 2 screen pixels past the frame.
Block Clip(Frame F, Picture P, int x, int y, int w, int h, int px, int py, int pw, int ph,
           Display3::Mask mask) {
  Block b{};
  int z = std::max<int>(F->zoom, 1), Hs = Shown(F)->height;
  // Set from the start, so that every early return reports an empty block; only the assignment at
  // the end clears it.
  b.empty = true;
  // A negative corner shortens the side by as much, so that the far edge stays where the caller
  // put it.
  if (px < 0) {
    pw += px;
    px = 0;
  }
  if (py < 0) {
    ph += py;
    py = 0;
  }
  int n = px + pw > P->width ? P->width - px : pw;
  HUGEINT X0 = x + HUGEINT(z) * (px + F->ox);
  if (X0 < x) {
    if (x - X0 >= HUGEINT(n) * z) return b;
    // Only columns hidden completely are skipped. X0 moves on by whole pixels and may stay a
    // little left of the frame.
    int k = int((x - X0) / z);
    px += k;
    n -= k;
    X0 += HUGEINT(k) * z;
  }
  if (X0 > x + w) return b;
  if (X0 + HUGEINT(z) * n > x + w) n -= int((X0 + HUGEINT(z) * n - x - w) / z);
  int m = py + ph > P->height ? P->height - py : ph;
  // The screen height of the area's upper edge. Rows are counted from the bottom of the picture,
  // hence the row above the last one, py + ph, is what is converted.
  HUGEINT Yt = y + h + HUGEINT(z) * (std::min<int>(P->height, py + ph) - F->oy - Hs);
  if (Yt > y + h) {
    if (Yt - y - h >= HUGEINT(m) * z) return b;
    int k = int((Yt - y - h) / z);
    // Rows hidden at the top are the highest numbered, so the count shrinks and py stays. At the
    // bottom edge below it is the reverse: py rises as well.
    m -= k;
    Yt -= HUGEINT(k) * z;
  }
  if (Yt - HUGEINT(m) * z < y) {
    int k = int((y - Yt + HUGEINT(m) * z) / z);
    py += k;
    m -= k;
  }
  // Nothing outside the mask's clip box is walked: a large picture at a high
  // zoom costs only what is visible.
  if (mask != nullptr && n > 0 && m > 0) {
    HUGEINT bx = mask->cx, by = mask->cy, br = bx + mask->cw, bt = by + mask->ch;
    if (X0 < bx) {
      int k = int(std::min<HUGEINT>((bx - X0) / z, n));
      px += k;
      n -= k;
      X0 += HUGEINT(k) * z;
    }
    // Rounded up to keep a column the box cuts through: with zoom 4 and 10 screen pixels left, (10
    // + 3) / 4 = 3 columns remain.
    if (X0 + HUGEINT(z) * n > br) n = int(std::max<HUGEINT>(0, (br - X0 + z - 1) / z));
    if (Yt > bt) {
      int k = int(std::min<HUGEINT>((Yt - bt) / z, m));
      m -= k;
      Yt -= HUGEINT(k) * z;
    }
    if (Yt - HUGEINT(m) * z < by) {
      int k = int(std::min<HUGEINT>((by - Yt + HUGEINT(m) * z) / z, m));
      py += k;
      m -= k;
    }
  }
  // The cuts above may leave a count of zero or less, for instance for an area beyond the
  // picture's right edge.
  if (n <= 0 || m <= 0) return b;
  b = {px, py, n, m, int(X0), int(Yt), false};
  return b;
}

// A mask narrowed to the inside of the frame's border.
Display3::Mask InsideBorder(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  // Copied even without a border, so that the result can be narrowed further while the caller's
  // mask stays whole.
  Display3::Mask C = nullptr;
  Display3::Copy(mask, C);
  if (F->border) Display3::AdjustMask(C, I(x + 1), I(y + 1), I(w - 2), I(h - 2));
  return C;
}

// The whole of P copied into S at S's size, each pixel of S taking the
// nearest pixel of P as Pictures.Copy steps them, a row at a time.
void ScaleInto(Picture P, Picture S) {
  // Steps through the source with an error term instead of a division per pixel. Going from 2
  // columns to 4, ex takes the values 0, 4, 0, 4 and the columns read are 0, 0, 1, 1; going from 4
  // to 2 they are 0 and 2. The column list is worked out once and serves every row.
  int SW = P->width, SH = P->height, DW = S->width, DH = S->height;
  if (SW <= 0 || SH <= 0 || DW <= 0 || DH <= 0) return;
  std::vector<int> col(static_cast<size_t>(DW));
  for (int dx = 0, sx = 0, ex = 2 * SW - DW; dx < DW; ++dx) {
    // The stepping may run one past the source at the end, so the index is held to the last
    // column.
    col[size_t(dx)] = std::min(sx, SW - 1);
    while (ex > 0) {
      ++sx;
      ex -= 2 * DW;
    }
    ex += 2 * SW;
  }
  int last = -1;
  for (int dy = 0, sy = 0, ey = 2 * SH - DH; dy < DH; ++dy) {
    BYTE* out = Converters::Row(S, dy);
    int row = std::min(sy, SH - 1);
    // When enlarging, several rows of S come from one row of P; the row just made is copied
    // instead of being looked up again. last starts at -1, which no row equals, so row -1 of S is
    // never read.
    if (row == last) {
      std::memcpy(out, Converters::Row(S, dy - 1), size_t(DW));
    } else {
      const BYTE* in = Converters::Row(P, row);
      for (int dx = 0; dx < DW; ++dx) out[dx] = in[col[size_t(dx)]];
      last = row;
    }
    while (ey > 0) {
      ++sy;
      ey -= 2 * DH;
    }
    ey += 2 * SH;
  }
}

// Brings the scaled copy of a locked frame up to date with the frame's size
// and turns the picture area into the copy's.
void Rescale(Frame F, INTEGER w, INTEGER h, INTEGER& px, INTEGER& py, INTEGER& pw, INTEGER& ph) {
  // L.W and L.H are the size at which the frame was locked, and the factors follow from them:
  // locked 100 wide and now 150, fx is 1.5 and a picture 80 wide is shown 120 wide. The widths
  // handed in are replaced by the scaled size of the whole picture.
  Lockrec& L = F->lockrec;
  if (L.W <= 0 || L.H <= 0) {  // locked without a size: shown unscaled
    L.scaled = nullptr;
    return;
  }
  double fx = double(w) / L.W, fy = double(h) / L.H;
  px = I(HUGEINT(std::floor(fx * px + 0.5)));
  pw = I(HUGEINT(std::floor(fx * F->pict->width + 0.5)));
  py = I(HUGEINT(std::floor(fy * py + 0.5)));
  ph = I(HUGEINT(std::floor(fy * F->pict->height + 0.5)));
  if (fx == 1 && fy == 1) {
    L.scaled = nullptr;
    return;
  }
  // A redraw at the size last scaled for leaves copy and offsets alone. Setting cw and ch to 0
  // elsewhere is how a new copy is asked for.
  if (w == L.cw && h == L.ch) return;
  // Worked out from the offsets at the time of locking, not from the present ones, so that
  // rounding does not add up over many size changes.
  F->ox = I(HUGEINT(std::floor(fx * L.ox + 0.5)));
  F->oy = I(HUGEINT(std::floor(fy * L.oy + 0.5)));
  Picture S = nullptr;
  // Noted before the copy is attempted: when it cannot be made, later redraws at this size do not
  // try again.
  L.cw = w;
  L.ch = h;
  if (pw <= 0 || ph <= 0) {  // no room to show anything
    L.scaled = nullptr;
    return;
  }
  // A copy many times larger than both the picture and what the frame can
  // show of it on the screen (a frame locked far smaller than its picture,
  // then grown) is not made: the frame shows its picture unscaled, as when
  // the memory cannot be had.
  HUGEINT shown = std::min<HUGEINT>(HUGEINT(w) * h, HUGEINT(Display::Width) * Display::Height);
  // For a 100 by 100 picture in a 200 by 200 frame on a larger display, the bound is 4 * 40000 =
  // 160000 pixels.
  HUGEINT bound = 4 * std::max<HUGEINT>(shown, HUGEINT(F->pict->width) * F->pict->height);
  if (HUGEINT(pw) * ph <= bound) Pictavo0::AllocatePictureMem(S, pw, ph, F->pict->depth);
  if (S != nullptr) {
    CopyPalette(F->pict, S);
    ScaleInto(F->pict, S);
  } else {
    Report(" out of memory");
  }
  L.scaled = S;
}

}  // namespace

void RestorePict(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER px,
                 INTEGER py, INTEGER pw, INTEGER ph) {
  // The narrowed mask also keeps the picture off the border line, which Restore draws on its own.
  Display3::Mask C = InsideBorder(F, mask, x, y, w, h);
  Picture P = Shown(F);
  if (F->zoom == 1) {
    Block b = Clip(F, P, x, y, w, h, px, py, pw, ph, C);
    if (b.empty) return;
    // At zoom 1 picture and screen pixels are the same, so the block goes out in one call. Its
    // lower edge is Yt - m, as Pict is given the lower left corner.
    Display3::Pict(C, P, I(b.px), I(b.py), I(b.n), I(b.m), I(b.X0), I(b.Yt - b.m), Display::replace);
  } else {
    DisplayBlock(F, C, P, x, y, w, h, px, py, pw, ph);
  }
}

// Paints each row as runs of one colour, a rectangle to a run: at zoom 4 the pixels 3, 3, 3, 7
// take one rectangle of 12 by 4 and one of 4 by 4. The masks handed in by callers decide what of
// the outer pixels is seen.
void DisplayBlock(Frame F, Display3::Mask mask, Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                  INTEGER px, INTEGER py, INTEGER pw, INTEGER ph) {
  if (P == nullptr || P->pixels == nullptr) return;
  Block b = Clip(F, P, x, y, w, h, px, py, pw, ph, mask);
  if (b.empty) return;
  int z = std::max<int>(F->zoom, 1), end = b.px + b.n;
  for (int r = b.py + b.m - 1; r >= b.py; --r) {
    // The top row of the block comes out at Yt - z, the bottom row at Yt - m * z.
    int Yr = b.Yt - z * (b.py + b.m - r);
    const BYTE* row = Converters::Row(P, r);
    for (int c = b.px; c < end;) {
      int s = c;
      BYTE col = row[c];
      while (c < end && row[c] == col) ++c;
      Display3::ReplConst(mask, col, I(b.X0 + z * (s - b.px)), I(Yr), I(z * (c - s)), I(z), Display::replace);
    }
  }
  // Painting has replaced the inverted grid lines, so they are put back over just the clipped
  // block. A larger area would invert lines that are still there, and so remove them.
  if (F->grid) DrawGrid(F, mask, x, y, w, h, I(b.px), I(b.py), I(b.n), I(b.m));
}

// Lines are inverted, so the same call over the same area takes them away again; SetGrid uses this
// to switch the grid on and off.
void DrawGrid(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER px,
              INTEGER py, INTEGER pw, INTEGER ph) {
  Block b = Clip(F, Shown(F), x, y, w, h, px, py, pw, ph, mask);
  if (b.empty) return;
  int z = std::max<int>(F->zoom, 1);
  // A line lies on the last screen column of each picture column, inside its square: at zoom 8 the
  // first is at X0 + 7.
  for (int i = 1; i <= b.n; ++i)
    Display3::ReplConst(mask, Display3::black, I(b.X0 + i * z - 1), I(b.Yt - b.m * z), 1, I(b.m * z),
                        Display::invert);
  // Counted from the upper edge down, each line on the lowest screen row of its picture row.
  for (int i = 1; i <= b.m; ++i)
    Display3::ReplConst(mask, Display3::black, I(b.X0), I(b.Yt - i * z), I(b.n * z), 1, Display::invert);
}

// Redraws the whole frame in layers: picture, background strips, border, selection pattern. The
// area must be the whole picture, as the callers here pass it, since everything in the frame
// outside the area is painted over with the background colour.
void Restore(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER px,
             INTEGER py, INTEGER pw, INTEGER ph) {
  if (F->pict == nullptr) return;
  Display3::Mask C = nullptr;
  Display3::Copy(mask, C);
  // Must come before the drawing: it may change the picture shown, the offsets and the area.
  if (F->locked) Rescale(F, w, h, px, py, pw, ph);
  RestorePict(F, C, x, y, w, h, px, py, pw, ph);
  if (F->border) Display3::AdjustMask(C, I(x + 1), I(y + 1), I(w - 2), I(h - 2));
  HUGEINT z = F->zoom, Hs = Shown(F)->height;
  // v is the width of the left margin and Yb the lower edge of the picture on the screen; either
  // may lie outside the frame when the picture is scrolled, and the strip on that side is then
  // skipped.
  HUGEINT v = z * (px + F->ox), X0 = x + v, Yb = y + h + z * (py - F->oy - Hs);
  HUGEINT PW = pw * z, PH = ph * z;
  // Up to four strips, left and right beside the picture, above and below over the full width. In
  // a frame 102 wide with ox 1 and a picture 100 wide at zoom 1, the right strip begins at x + 101
  // and is 102 - 1 - 100 = 1 wide.
  if (x < X0) Display3::ReplConst(C, F->col, x, I(Yb), I(v), I(PH), Display::replace);
  if (X0 + PW < x + w) Display3::ReplConst(C, F->col, I(X0 + PW), I(Yb), I(w - v - PW), I(PH), Display::replace);
  if (Yb + PH < y + h) Display3::ReplConst(C, F->col, x, I(Yb + PH), w, I(y + h - Yb - PH), Display::replace);
  if (y < Yb) Display3::ReplConst(C, F->col, x, y, w, I(Yb - y), Display::replace);
  // Drawn with the caller's mask, because C no longer includes the border.
  if (F->border) Display3::Rect3D(mask, Display3::topC, Display3::bottomC, x, y, w, h, 1, Display::replace);
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(mask, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

void Zoom(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER z) {
  if (z < 1) return;
  Tavlin::RemoveMarks(x, y, w, h);
  // Remembered here because Neutralize resets selkind. It leaves sx, sy, sw and sh as they are,
  // and the offsets below are taken from them.
  INTEGER k = F->selkind;
  Neutralize(F, x, y, w, h);
  if (k == blockSel || k == objectSel || k == freehandSel) {
    // Brings the selection's upper left corner to that of the frame. For a picture 100 high and a
    // selection from row 20 with 30 rows, oy becomes 20 + 30 - 100 = -50: the 50 rows above the
    // selection are scrolled out.
    F->ox = I(-F->sx);
    F->oy = I(F->sy + F->sh - F->pict->height);
  } else {
    // Offsets are multiplied by the zoom, so a margin would grow with it and is dropped. A
    // negative offset, a picture scrolled out to the left or top, is kept.
    if (F->ox > 0) F->ox = 0;
    if (F->oy > 0) F->oy = 0;
  }
  F->zoom = z;
  Restore(F, mask, x, y, w, h, 0, 0, F->pict->width, F->pict->height);
}

// Inverts, so it is called once to show a selection and once to remove it. In between, selkind,
// sx, sy, sw, sh, selcol, zoom and outline must not change, or traces stay on the screen.
void DrawSelection(Frame F, Display3::Mask mask, INTEGER x, INTEGER y) {
  Effects::FadeMouse();
  INTEGER X = 0, Y = 0;
  PicttoScreen(F, x, y, F->sx, F->sy, X, Y);
  int z = F->zoom;
  if (F->selkind == blockSel || F->selkind == wholeSel) {
    // The frame is one picture pixel thick and lies just outside the selection: it starts z before
    // the corner and spans sw + 2 by sh + 2 pixels.
    Display3::Rect(mask, F->selcol, Display::solid, I(X - z), I(Y - z), I(HUGEINT(z) * (F->sw + 2)),
                   I(HUGEINT(z) * (F->sh + 2)), I(z), Display::invert);
  } else {
    DrawOutline(F, mask, X, Y);
  }
}

// X, Y is the screen place of the selection's corner. The points are relative to it and can be -1,
// as the outline runs around the shape. The first element is a head without a point of its own.
void DrawOutline(Frame F, Display3::Mask mask, INTEGER X, INTEGER Y) {
  if (F->outline == nullptr) return;
  int z = F->zoom;
  for (Elem e = F->outline->next; e != nullptr; e = e->next)
    Display3::ReplConst(mask, F->selcol, I(X + HUGEINT(z) * e->x), I(Y + HUGEINT(z) * e->y), I(z), I(z),
                        Display::invert);
}

void DrawCaret(Display3::Mask mask, INTEGER X, INTEGER Y) {
  Effects::FadeMouse();
  Display3::CopyPattern(mask, Display3::black, Display::cross, I(X - caretOffset), I(Y - caretOffset),
                        Display::invert);
}

// The old caret goes first: it is erased by inversion at cx, cy, and so must be gone before these
// change.
void SetCaret(Frame F, INTEGER px, INTEGER py) {
  Tavlin::Defocus();
  F->cx = px;
  F->cy = py;
  F->caret = true;
  DrawCaretMsg D{};
  SendTo(F, D);
}

void Print(Frame F, Display::DisplayMsg& M) {
  // Turns a length in screen pixels into printer dots by the ratio of the two units: with a screen
  // unit three times the printer's, 100 pixels become 300 dots. The divisor is held to at least 1,
  // so a unit of 0 cannot divide.
  auto PP = [](HUGEINT v) { return I(v * Display::Unit / std::max<LONGINT>(Printer::Unit, 1)); };
  Picture P = F->pict;
  if (P == nullptr) return;
  // With this id the picture goes to the upper left corner of the printer's page area in its own
  // size, and the page is put out. Otherwise it is stretched to the frame's size at the place the
  // message gives.
  if (M.id == 2) {
    Display3::Mask R = new Display3::MaskDesc();
    Display3::Open(R);
    Display3::Add(R, Printer::FrameX, Printer::FrameY, Printer::FrameW, Printer::FrameH);
    Printer3::Pict(R, P, Printer::FrameX, I(Printer::FrameY + Printer::FrameH - PP(P->height)), PP(P->width),
                   PP(P->height), Display::replace);
    Printer::Page(1);
  } else {
    Display3::Mask R = nullptr;
    Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
    Printer3::Pict(R, P, M.x, M.y, PP(F->W), PP(F->H), Display::replace);
  }
}

// Inverts a square on every pixel of a line between two screen points. A second call with the same
// points erases it, which is how the freehand selection moves its rubber line.
void DisplayLine(Frame F, INTEGER x, INTEGER y, Display3::Mask mask, INTEGER col, INTEGER X0, INTEGER Y0,
                 INTEGER X1, INTEGER Y1, INTEGER size) {
  INTEGER px0 = 0, py0 = 0, px1 = 0, py1 = 0;
  ScreentoPict(F, x, y, X0, Y0, px0, py0);
  ScreentoPict(F, x, y, X1, Y1, px1, py1);
  auto square = [&](int px, int py) {
    INTEGER X = 0, Y = 0;
    PicttoScreen(F, x, y, I(px), I(py), X, Y);
    Display3::ReplConst(mask, col, X, Y, size, size, Display::invert);
  };
  square(px0, py0);
  Display3::Bresenham(px0, py0, px1, py1, square);
}

// Fills the block first, so a new text replaces the old one. It draws straight on the display
// without a mask; SizeRect opens a menu area there beforehand and closes it afterwards.
void DisplayText(INTEGER X, INTEGER Y, INTEGER W, INTEGER H, const char* s) {
  Display::ReplConst(popupColor, X, Y, W, H, Display::replace);
  LONGINT at = X + popupMargin;
  for (const char* p = s; *p != 0; ++p) {
    INTEGER dx = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(Fonts::Default, CHAR(*p), dx, cx, cy, cw, ch, pat);
    if (pat != nullptr) Display::CopyPattern(Display3::BG, pat, at + cx, Y + popupMargin + cy, Display::paint);
    at += dx;
  }
}

// Narrows the mask to the part of the frame that the picture covers, with offsets taken as screen
// pixels; this holds at zoom 1 only, where Drag calls it. Offsets below 1 count as 1, and right
// and top are limited likewise, to stay off the border. Without a border the result is one pixel
// wider on every side.
void MakePictMask(Frame F, INTEGER x, INTEGER y, Display3::Mask mask) {
  HUGEINT left = x + std::max<INTEGER>(F->ox, 1);
  HUGEINT right = std::min<HUGEINT>(HUGEINT(x) + F->ox + F->pict->width, x + F->W - 1);
  HUGEINT bottom = std::max<HUGEINT>(HUGEINT(y) + F->H - F->oy - F->pict->height, y + 1);
  HUGEINT top = y + F->H - std::max<INTEGER>(F->oy, 1);
  if (!F->border) {
    --left;
    --bottom;
    ++right;
    ++top;
  }
  Display3::AdjustMask(mask, I(left), I(bottom), I(right - left), I(top - bottom));
}

// ---------------------------------------------------------------------------
// Simple operations

INTEGER Min(INTEGER a, INTEGER b) { return a < b ? a : b; }
INTEGER Max(INTEGER a, INTEGER b) { return a > b ? a : b; }

// Copies as many entries as the depth of P has colours, 16 for a depth of 4; the other entries of
// Q stay as they were.
void CopyPalette(Picture P, Picture Q) {
  if (P == nullptr || Q == nullptr) return;
  int n = 1 << Depth(P);
  for (int i = 0; i < n; ++i) Q->colorTable[i] = P->colorTable[i];
}

void GetZoom(Frame F, INTEGER& z) { z = F->zoom; }

void SetZoom(Frame F, INTEGER z) {
  if (z < 1) return;
  ZoomMsg Z{};
  Z.device = Display::screen;
  Z.id = Display::full;
  Z.zoom = z;
  if (!SendTo(F, Z)) F->zoom = z;  // not on the display: taken for its next redraw
}

void GetGrid(Frame F, BOOLEAN& b) { b = F->grid; }

// The flag and the lines on the screen change together: the message inverts the lines over the
// whole picture, showing them when the grid goes on and removing them when it goes off.
void SetGrid(Frame F, BOOLEAN b) {
  F->grid = b;
  DrawGridMsg G{};
  G.x = 0;
  G.y = 0;
  G.w = F->pict->width;
  G.h = F->pict->height;
  SendTo(F, G);
}

void GetLocked(Frame F, BOOLEAN& b) { b = F->locked; }
void GetBorder(Frame F, BOOLEAN& b) { b = F->border; }

// Set through the attribute, not the field, because FrameAttributes also records the size and
// offsets that a locked frame scales by.
void SetLocked(Frame F, BOOLEAN b) { Attributes::SetBool(F, "Locked", b); }
// Goes through the attribute because the frame's size and offsets change along with the border.
void SetBorder(Frame F, BOOLEAN b) { Attributes::SetBool(F, "Border", b); }

void Defocus(Frame F) {
  if (!F->caret) return;
  DrawCaretMsg D{};
  SendTo(F, D);
  F->caret = false;
}

// Erases caret and selection by drawing them once more, then forgets them. It runs before a
// redraw, since inverting over fresh pixels later would leave marks. The selection's place and
// size survive in sx, sy, sw and sh.
void Neutralize(Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Tavlin::RemoveMarks(x, y, w, h);
  Display3::Mask mask = FrameMask(F, x, y);
  if (F->caret) {
    INTEGER X = 0, Y = 0;
    PicttoScreen(F, x, y, F->cx, F->cy, X, Y);
    DrawCaret(mask, X, Y);
    F->caret = false;
  }
  if (F->selkind != noSel) {
    DrawSelection(F, mask, x, y);
    F->runs = nullptr;
    F->selkind = noSel;
  }
}

// Grows the frame by d on every side, or shrinks it for a negative d, with the picture staying
// where it is on the screen at zoom 1. With X 10, W 100, ox 0 and d 1 the frame gets X 9, W 102
// and ox 1, so column 0 is still at 10.
void SizeFrame(Frame F, INTEGER d) {
  F->ox = I(F->ox + d);
  F->oy = I(F->oy + d);
  F->lockrec.ox = I(F->lockrec.ox + d);
  F->lockrec.oy = I(F->lockrec.oy + d);
  Display::ModifyMsg M{};
  M.id = Display::extend;
  M.mode = Display::display;
  M.dX = M.dY = I(-d);
  M.dW = M.dH = I(2 * d);
  M.X = I(F->X - d);
  M.Y = I(F->Y - d);
  M.W = I(F->W + 2 * d);
  M.H = I(F->H + 2 * d);
  if (!SendTo(F, M)) {  // not on the display: the frame changes by itself
    F->X = M.X;
    F->Y = M.Y;
    F->W = M.W;
    F->H = M.H;
  }
}

// ---------------------------------------------------------------------------
// Attributes, links, copies, storing

void FrameAttributes(Frame F, Objects::AttrMsg& M) {
  // Answers or sets the frame's own attributes and passes the other names on to the gadget's
  // handler. A value of the wrong class is not taken and the result is left as it was, so the
  // sender can tell.
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) Messages::Answer(M, "Pictavo.New");
    else if (STREQ(M.name, "Color")) Messages::Answer(M, LONGINT(F->col));
    else if (STREQ(M.name, "Locked")) Messages::AnswerBool(M, F->locked);
    else if (STREQ(M.name, "Border")) Messages::AnswerBool(M, F->border);
    else if (STREQ(M.name, "LineupHY")) Messages::Answer(M, LONGINT(DIV<int>(F->H, 2) - 5));
    else if (STREQ(M.name, "Zoom")) Messages::Answer(M, LONGINT(F->zoom));
    else {
      Gadgets::framehandle(F, M);
      // The gadget's handler is asked first; an empty command stands in only when it gave no
      // answer.
      if (STREQ(M.name, "Cmd") && M.res < 0) Messages::Answer(M, "");
    }
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Color")) {
      if (M.class_ == Objects::Int) {
        F->col = INTEGER(std::clamp<LONGINT>(M.i, 0, 255));
        M.res = 0;
      }
    } else if (STREQ(M.name, "Locked")) {
      if (M.class_ == Objects::Bool) {
        F->locked = M.b;
        // The present size and offsets become the reference for scaling. The copy starts out
        // empty, which fits: at this size the factors are 1 and the picture is shown itself.
        if (M.b) F->lockrec = {nullptr, F->W, F->H, F->ox, F->oy, F->W, F->H};
        M.res = 0;
      }
    } else if (STREQ(M.name, "Border")) {
      if (M.class_ == Objects::Bool) {
        // The frame is resized only on a real change; otherwise setting the same value again would
        // make it grow or shrink each time.
        if (M.b != F->border) {
          F->border = M.b;
          SizeFrame(F, M.b ? 1 : -1);
        }
        Gadgets::Update(F);
        M.res = 0;
      }
    } else if (STREQ(M.name, "Zoom") && M.class_ == Objects::Int && M.i > 0) {
      // Held to the largest value an INTEGER can take here.
      F->zoom = INTEGER(std::min<LONGINT>(M.i, 32767));
      Gadgets::Update(F);
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  } else {
    // For any other id the names of the frame's attributes are listed, followed by those of the
    // gadget's handler.
    if (M.Enum != nullptr)
      for (const char* n : {"Color", "Cmd", "Locked", "Border", "Zoom"}) M.Enum(n);
    Gadgets::framehandle(F, M);
  }
}

void FrameLinks(Frame F, Objects::LinkMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Model")) {
    M.obj = F->pict;
    M.res = 0;
  } else if (M.id == Objects::set && STREQ(M.name, "Model")) {
    // An object that is no picture is ignored, with the old model kept and the message unanswered.
    if (auto* P = AS<Picture>(M.obj)) {
      F->pict = P;
      // All that described the old picture is dropped: the object kept for storing, the selection,
      // the caret and the scaled copy. With cw and ch at 0, the next redraw of a locked frame
      // scales the new picture.
      F->kept = nullptr;
      F->selkind = noSel;
      F->runs = nullptr;
      F->caret = false;
      F->lockrec.scaled = nullptr;
      F->lockrec.cw = F->lockrec.ch = 0;
      M.res = 0;
      Gadgets::Update(F);
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

void Copy(Objects::CopyMsg& M, Frame from, Frame to) {
  Gadgets::CopyFrame(M, from, to);
  to->col = from->col;
  to->ox = from->ox;
  to->oy = from->oy;
  to->locked = from->locked;
  to->lockrec = from->lockrec;
  to->zoom = from->zoom;
  to->grid = from->grid;
  to->border = from->border;
  to->seltime = from->seltime;
  to->picttime = from->picttime;
  to->selpict = from->selpict;
  to->objcol = from->objcol;
  to->selcol = from->selcol;
  // Selection and caret stay with the original: the runs and the outline describe what is drawn on
  // the screen there.
  to->selkind = noSel;
  to->runs = nullptr;
  to->outline = nullptr;
  to->caret = false;
  to->kept = from->kept;
  to->pict = AS<Picture>(Gadgets::CopyPtr(M, from->pict));
  // When copying yields no picture, both frames share the one there is, so the copy is never
  // without a picture if the original has one.
  if (to->pict == nullptr) to->pict = from->pict;
  // The assignment of lockrec above made both frames point to one scaled picture. A deep copy
  // under a stamp of its own gives the new frame its own; an answer that is no picture leaves it
  // without.
  if (from->lockrec.scaled != nullptr) {
    Objects::CopyMsg C{};
    Objects::Stamp(C);
    C.id = Objects::deep;
    C.obj = nullptr;
    Send(from->lockrec.scaled, C);
    to->lockrec.scaled = AS<Picture>(C.obj);
  }
}

// The order of the fields is the file format, and LoadFrame reads them back in the same order: a
// field added or moved here must be treated alike there.
void StoreFrame(Frame F, Objects::FileMsg& M) {
  Files::WriteInt(M.R, frameTag);
  Gadgets::framehandle(F, M);
  Files::WriteInt(M.R, F->col);
  Files::WriteBool(M.R, F->locked);
  if (F->locked) {
    const Lockrec& L = F->lockrec;
    // Eight numbers, present only for a locked frame. The last two, the picture's size, are read
    // into locals by LoadFrame and not used further.
    for (INTEGER v : {L.W, L.H, L.ox, L.oy, L.cw, L.ch, F->pict->width, F->pict->height}) Files::WriteInt(M.R, v);
  }
  Files::WriteBool(M.R, F->border);
  for (INTEGER v : {F->ox, F->oy, F->W, F->H}) Files::WriteInt(M.R, v);
  // If loading once failed to get a picture, the original object is written and not the blank one
  // shown in its place, so storing the document does not lose it.
  Gadgets::WriteRef(M.R, F->lib, F->kept != nullptr ? F->kept : F->pict);
}

namespace {

void ReadFlag(Files::Rider& R, BOOLEAN& b) {
  CHAR c = 0;
  Files::Read(R, c);
  b = c != 0;
}

Picture Blank() {
  Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, blankSize, blankSize, INTEGER(Display::Depth(0)));
  return P;
}

// A stored reference that yields no picture: the frame shows a blank picture
// and keeps the object to store it back.
void Discard(Frame F, Objects::Object obj) {
  // Names the generator of the object when it is known, so the user can see what is missing.
  Out::String("  discarding picture object ");
  if (auto* D = AS<Objects::Dummy>(obj)) Out::String(D->genName);
  Out::Ln();
  F->pict = Blank();
  // Null for anything other than a dummy; the blank picture itself is then what gets stored.
  F->kept = AS<Objects::Dummy>(obj);
}

}  // namespace

// Reads two forms, told apart by the tag: in the older one the picture's own data follow the
// frame's, in the newer one a reference into the library does. All that lies before the picture is
// the same in both.
void LoadFrame(Frame F, Objects::FileMsg& M) {
  LONGINT start = Files::Pos(M.R);
  INTEGER tag = 0;
  Files::ReadInt(M.R, tag);
  if (tag != frameTag && tag != oldFrameTag) {
    // An unknown tag means that the bytes are not a frame's; reading on would misread everything
    // after it.
    HALT(99);
    return;
  }
  Gadgets::framehandle(F, M);
  Files::ReadInt(M.R, F->col);
  ReadFlag(M.R, F->locked);
  if (F->locked) {
    Lockrec& L = F->lockrec;
    INTEGER pw = 0, ph = 0;
    for (INTEGER* v : {&L.W, &L.H, &L.ox, &L.oy, &L.cw, &L.ch, &pw, &ph}) Files::ReadInt(M.R, *v);
    // The scaled copy is not in the file. With cw and ch cleared near the end of this procedure,
    // the first redraw makes it again.
    L.scaled = nullptr;
  }
  ReadFlag(M.R, F->border);
  for (INTEGER* v : {&F->ox, &F->oy, &F->W, &F->H}) Files::ReadInt(M.R, *v);
  F->W = std::max<INTEGER>(F->W, 0);
  F->H = std::max<INTEGER>(F->H, 0);
  F->kept = nullptr;
  if (tag == oldFrameTag) {
    if (F->pict == nullptr) F->pict = Blank();
    Objects::FileMsg P = M;
    // The length is reduced by what the frame has read: of 500 bytes with 60 read, 440 are left
    // for the picture. At least 1 remains, so that it cannot turn into the 0 used when no length
    // was given.
    P.len = M.len > 0 ? std::max<LONGINT>(M.len - (Files::Pos(M.R) - start), 1) : 0;
    {
      Objects::Nesting nest;
      // Loading can nest, and past the permitted depth the picture is not read; the size and pixel
      // check below then puts a blank one in place of an empty one.
      if (nest.ok()) Send(F->pict, P);
    }
    // The picture was read through a copy of the message, so the rider's new place has to be
    // carried back for whatever follows in the file.
    M.R = P.R;
    if (F->pict->width <= 0 || F->pict->height <= 0 || F->pict->pixels == nullptr) F->pict = Blank();
    // In this form no library brought the picture along, so it is bound to the frame's, if that
    // has a name and the picture is not already in it.
    if (F->lib != nullptr && F->lib->name[0] != 0 && F->pict->lib != F->lib) Gadgets::BindObj(F->pict, F->lib);
  } else {
    Objects::Object obj = nullptr;
    Gadgets::ReadRef(M.R, F->lib, obj);
    if (auto* P = AS<Picture>(obj); P != nullptr && P->pixels != nullptr) F->pict = P;
    else Discard(F, obj);
  }
  if (F->locked) F->lockrec.cw = F->lockrec.ch = 0;
  F->selkind = noSel;
  F->runs = nullptr;
  F->caret = false;
}

// ---------------------------------------------------------------------------
// Generators

void NewP(Frame F, Picture P) {
  // Without a picture a new one is made at the standard size, or a blank one if there is no memory
  // for that; the frame gets a picture in either case.
  if (P == nullptr) {
    Pictavo0::AllocatePictureMem(P, newPW, newPH, 8);
    if (P == nullptr) P = Blank();
  }
  if (F->handle == nullptr) F->handle = &Handle;
  F->pict = P;
  F->zoom = 1;
  F->col = frameColor;
  F->ox = F->oy = 1;
  F->border = true;
  F->locked = F->caret = F->grid = false;
  F->selkind = noSel;
  F->runs = F->outline = nullptr;
  F->selcol = Display3::FG;
  F->lockrec = Lockrec{};
  // The frame takes the picture's size, so at zoom 1 a picture pixel has one screen pixel. Callers
  // that want a locked or borderless frame set these afterwards through the attributes.
  F->W = P->width;
  F->H = P->height;
}

void New() {
  auto* F = new FrameDesc();
  Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, newW, newH, 8);
  F->handle = &Handle;
  NewP(F, P);
  Objects::NewObj = F;
}

// ---------------------------------------------------------------------------
// The handler

namespace {

void HandleFrameMsg(Frame F, Display::FrameMsg& M) {
  // The message brings the place of the surrounding frame, to which the frame's own is added;
  // everything below works in screen coordinates.
  INTEGER x = I(M.x + F->X), y = I(M.y + F->Y), w = F->W, h = F->H;
  Picture P = F->pict;
  // Made only in the branches that draw, and with the display link of the message at hand. It is a
  // copy, so a branch can narrow it.
  auto mask = [&] {
    Display3::Mask R = nullptr, C = nullptr;
    Gadgets::MakeMask(F, x, y, M.dlink, R);
    Display3::Copy(R, C);
    return C;
  };
  if (auto* Z = AS<ZoomMsg*>(&M)) {
    Zoom(F, mask(), x, y, w, h, Z->zoom);
    Z->res = 0;
  } else if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      Print(F, *D);
    } else if (D->device == Display::screen) {
      if (D->F != nullptr && D->id == Display::area) {
        Neutralize(F, x, y, w, h);
        Display3::Mask C = mask();
        // The area's corner is given from the frame's upper left, with v zero or negative: for h
        // 50 and v -49 the lower edge is y + 50 - 1 - 49 = y.
        Display3::AdjustMask(C, I(x + D->u), I(y + h - 1 + D->v), D->w, D->h);
        Restore(F, C, x, y, w, h, 0, 0, P->width, P->height);
      } else if (D->F == nullptr || D->id == Display::full) {
        Neutralize(F, x, y, w, h);
        Restore(F, mask(), x, y, w, h, 0, 0, P->width, P->height);
      }
    }
  } else if (IS<DrawCaretMsg>(M)) {
    INTEGER X = 0, Y = 0;
    PicttoScreen(F, x, y, F->cx, F->cy, X, Y);
    DrawCaret(mask(), X, Y);
    M.res = 0;
  } else if (IS<DrawSelectionMsg>(M)) {
    DrawSelection(F, mask(), x, y);
    M.res = 0;
  } else if (auto* G = AS<DrawGridMsg*>(&M)) {
    // Only a message addressed to this frame counts: inverting the grid in others would put their
    // lines out of step with their flag.
    if (G->F == F) {
      Tavlin::RemoveMarks(x, y, w, h);
      Display3::Mask C = InsideBorder(F, mask(), x, y, w, h);
      DrawGrid(F, C, x, y, w, h, G->x, G->y, G->w, G->h);
      G->res = 0;
    }
  } else if (auto* U = AS<Pictures::UpdateMsg*>(&M)) {
    if (U->pict != nullptr && U->pict == P) {
      if (U->id == Pictures::changedArea) {
        // Every change of the picture ends caret and selection in the frames that show it.
        // Procedures that want to keep them, such as CopyOver and TrackFreehandSelection, save
        // what they need and set it again after the update.
        Neutralize(F, x, y, w, h);
        // The changed area is given in pixels of the picture, which need not match those of a
        // scaled copy, so a locked frame is redrawn as a whole.
        if (F->locked) Restore(F, mask(), x, y, w, h, 0, 0, P->width, P->height);
        else RestorePict(F, mask(), x, y, w, h, U->u, U->v, U->w, U->h);
      } else if (U->id == Pictures::changedAll) {
        Neutralize(F, x, y, w, h);
        Restore(F, mask(), x, y, w, h, 0, 0, P->width, P->height);
      }
    }
  } else if (auto* In = AS<Tavlin::InputMsg*>(&M)) {
    // A locked frame cannot be edited: mouse and keys go to the gadget's handler, and the branches
    // for text and pictures below test for it too.
    if (In->id == Tavlin::track && !F->locked && Gadgets::InActiveArea(F, *In)) {
      Edit(F, *In, x, y, w, h);
    } else if (In->id == Tavlin::consume && F->caret && !F->locked) {
      Write(F, *In);
      In->res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* Fo = AS<FocusMsg*>(&M)) {
    // The frame with the caret answers with itself and its screen position; Focus turns this into
    // the target of a paste.
    if (F->caret) {
      Fo->F = F;
      Fo->fx = x;
      Fo->fy = y;
      Fo->res = 0;
    }
  } else if (auto* C = AS<Tavlin::ControlMsg*>(&M)) {
    if (C->id == Tavlin::defocus) {
      if (F->caret) {
        INTEGER X = 0, Y = 0;
        PicttoScreen(F, x, y, F->cx, F->cy, X, Y);
        DrawCaret(mask(), X, Y);
        F->caret = false;
      }
    } else if (C->id == Tavlin::neutralize) {
      Neutralize(F, x, y, w, h);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* T = AS<Tavlin::ConsumeMsg*>(&M)) {
    if (F->caret && !F->locked && T->text != nullptr) {
      CopyText(F, T->text, T->beg, T->end);
      T->res = 0;
    }
  } else if (auto* S = AS<Display::SelectMsg*>(&M)) {
    Select(F, *S);
  } else if (auto* K = AS<Display::ConsumeMsg*>(&M)) {
    if (K->id == Display::integrate && F->caret && !F->locked) {
      Picture Q = AS<Picture>(K->obj);
      // A dropped frame of this kind counts as the picture in it. Any other object leaves the
      // message unanswered, and the sender sees that it was not taken.
      if (auto* G = AS<Frame>(K->obj)) Q = G->pict;
      if (Q != nullptr) {
        CopyOver(F, Q, x, y);
        K->res = 0;
      }
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    if (FM->F != nullptr && FM->F != F) return;
    // Done before anything is drawn or tracked, so the code behind HandleFrameMsg can use the
    // picture without a test for null.
    if (F->pict == nullptr) F->pict = Blank();
    HandleFrameMsg(F, *FM);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FrameAttributes(F, *A);
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    // The frame first, so that a picture leading back ends here.
    if (Messages::Visited(F, *B)) return;
    Gadgets::framehandle(F, M);
    Send(F->kept != nullptr ? F->kept : F->pict, *B);
    if (F->kept != nullptr) Gadgets::BindObj(F->kept, B->lib);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    FrameLinks(F, *L);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) StoreFrame(F, *Fi);
    else if (Fi->id == Objects::load) LoadFrame(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *C, [&](Frame copy) { Copy(*C, F, copy); });
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// Undo and the clipboard

namespace {

// Copies the w by h block at sx, sy of src to dx, dy of dst, leaving out what
// lies outside either picture on any side: an undo area may begin left of or
// below a picture when a block was moved partly past its edge.
void CopyClipped(Picture src, Picture dst, int sx, int sy, int w, int h, int dx, int dy) {
  // Moves a negative start to 0, shortening the length and shifting the other side's start by the
  // same amount: from -3 with length 10 and the other at 0 come 0, 7 and 3. It is applied from
  // source to destination and then the other way round, so either corner may be negative.
  auto clip = [&](int& a, int& b, int& len) {
    if (a < 0) {
      len += a;
      b -= a;
      a = 0;
    }
  };
  clip(sx, dx, w);
  clip(sy, dy, h);
  clip(dx, sx, w);
  clip(dy, sy, h);
  if (w <= 0 || h <= 0) return;
  Pictures::CopyBlock(src, dst, I(sx), I(sy), I(w), I(h), I(dx), I(dy), Display::replace);
}

}  // namespace

void SavePicture(Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (P == nullptr) return;
  if (undo == nullptr) undo = new RegionDesc();
  // The pixels of the last save are held by nothing but the record: a save
  // of the same size reuses them.
  Picture S = undo->saved;
  // The record is emptied first, so a save that fails or has no area leaves nothing to undo,
  // rather than an old area that no longer fits the picture.
  undo->saved = nullptr;
  undo->target = nullptr;
  if (w <= 0 || h <= 0) return;
  if (S == nullptr || S->width != w || S->height != h || S->depth != P->depth) {
    S = nullptr;
    Pictavo0::AllocatePictureMem(S, w, h, P->depth);
  }
  if (S == nullptr) return;
  // Needed for reused pixels as well, which may come from another picture with other colours.
  CopyPalette(P, S);
  CopyClipped(P, S, x, y, w, h, 0, 0);
  undo->saved = S;
  undo->x = x;
  undo->y = y;
  // Set last, with the pixels in place: Undo needs both target and saved.
  undo->target = P;
}

// Swaps the saved area with the present one, so a second call brings the change back again.
void Undo() {
  if (undo == nullptr || undo->saved == nullptr || undo->target == nullptr) return;
  Picture S = undo->saved, T = undo->target, R = nullptr;
  Pictavo0::AllocatePictureMem(R, S->width, S->height, S->depth);
  // Without memory for the present state the area is still restored; the record then keeps the old
  // pixels, and a further call puts the same ones back.
  if (R != nullptr) {
    CopyPalette(T, R);
    CopyClipped(T, R, undo->x, undo->y, S->width, S->height, 0, 0);
  }
  CopyClipped(S, T, 0, 0, S->width, S->height, undo->x, undo->y);
  if (R != nullptr) undo->saved = R;
  Pictures::Update(T, 0, 0, T->width, T->height);
}

namespace {

// The runs are relative to the shape's lower left corner, and x, y says where that goes. Each run
// is one pixel high, so a shape with holes or ragged edges covers exactly its own pixels.
void FillRuns(Picture P, Elem runs, INTEGER col, int x, int y) {
  for (Elem e = runs; e != nullptr; e = e->next)
    Pictavo0::ReplConst(P, col, I(x + e->x), I(y + e->y), e->w, 1);
}

void CopyRuns(Picture src, int sx, int sy, Picture dst, int dx, int dy, Elem runs) {
  for (Elem e = runs; e != nullptr; e = e->next)
    Pictavo0::CopyBlock(src, dst, I(sx + e->x), I(sy + e->y), e->w, 1, I(dx + e->x), I(dy + e->y),
                        Display::replace);
}

// A new picture of w by h with the depth and colours of P, cleared.
Picture Scratch(Picture P, int w, int h) {
  // Null when there is no memory; callers test for it before they change the picture.
  Picture S = nullptr;
  Pictavo0::AllocatePictureMem(S, I(w), I(h), P->depth);
  if (S != nullptr) CopyPalette(P, S);
  return S;
}

// The frame with the caret, or none.
Frame Focus(INTEGER& x, INTEGER& y) {
  // Sent to all frames; only one that has the caret answers, so a result still at -1 means that
  // there is no target.
  FocusMsg M{};
  M.F = nullptr;
  M.res = -1;
  Display::Broadcast(M);
  x = M.fx;
  y = M.fy;
  return M.res >= 0 ? AS<Frame>(M.F) : nullptr;
}

}  // namespace

// x, y is the lower left corner. An object is painted in its one colour without reading pict,
// while a freehand shape copies its pixels from there along the runs.
void ClipboardDraw(Picture P, INTEGER x, INTEGER y) {
  if (P == nullptr) return;
  switch (clipboard.kind) {
    case clipBlock:
      Pictavo0::CopyBlock(clipboard.pict, P, 0, 0, clipboard.w, clipboard.h, x, y, Display::replace);
      break;
    case clipObject: FillRuns(P, clipboard.runs, clipboard.col, x, y); break;
    case clipFreehand: CopyRuns(clipboard.pict, 0, 0, P, x, y, clipboard.runs); break;
    default: return;
  }
  Pictures::Update(P, x, y, clipboard.w, clipboard.h);
}

// Copies the latest selection to the clipboard and, when cutting, clears it to the background
// colour. The scratch picture is made before the clipboard is touched, so without memory the old
// contents stay.
void CutCopy(BOOLEAN cut) {
  Frame S = nullptr;
  Picture P = nullptr;
  LONGINT time = 0;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  GetSelection(S, P, time, x, y, w, h);
  if (time <= 0 || (S == nullptr && P == nullptr) || w <= 0 || h <= 0) return;
  Picture src = S != nullptr ? S->pict : P;
  Picture C = Scratch(src, w, h);
  if (C == nullptr) return;
  if (S != nullptr && (S->selkind == objectSel || S->selkind == freehandSel)) {
    if (S->selkind == objectSel) {
      FillRuns(C, S->runs, S->objcol, 0, 0);
      clipboard.kind = clipObject;
      clipboard.col = S->objcol;
    } else {
      CopyRuns(S->pict, x, y, C, 0, 0, S->runs);
      clipboard.kind = clipFreehand;
    }
    // Clipboard and selection share the list, which works because a finished list is not altered
    // again. It must be taken before the update below, during which the frame forgets its runs.
    clipboard.runs = S->runs;
    if (cut) {
      SavePicture(S->pict, x, y, w, h);
      // Only the shape's own pixels are cleared, while the undo area and the redraw take the whole
      // rectangle around it.
      FillRuns(S->pict, S->runs, Display3::BG, x, y);
      Pictures::Update(S->pict, x, y, w, h);
    }
  } else {
    Pictures::CopyBlock(P, C, x, y, w, h, 0, 0, Display::replace);
    clipboard.kind = clipBlock;
    clipboard.runs = nullptr;
    // Cutting needs a frame of this kind to clear; a selection from elsewhere is copied only.
    if (cut && S != nullptr) {
      SavePicture(S->pict, S->sx, S->sy, w, h);
      Pictures::ReplConst(S->pict, Display3::BG, S->sx, S->sy, w, h, Display::replace);
      Pictures::Update(S->pict, S->sx, S->sy, w, h);
    }
  }
  clipboard.pict = C;
  clipboard.w = w;
  clipboard.h = h;
  clipboard.draw = &ClipboardDraw;
  // Does nothing if the update after a cut has already ended the selection.
  if (S != nullptr) RemoveSelection(S);
}

void ClipboardCopy() { CutCopy(false); }
void ClipboardCut() { CutCopy(true); }

void ClipboardPaste() {
  INTEGER fx = 0, fy = 0;
  Frame F = Focus(fx, fy);
  // Without a caret there is no place to paste; draw is null until something was copied or cut.
  if (F == nullptr || clipboard.draw == nullptr) return;
  clipboard.draw(F->pict, F->cx, F->cy);
}

// Sets the tool for a frame with a selection; the tool for one without is left as it is.
void Move() {
  trackSelMM = {moveTool, &HandleMove};
  cursor = Effects::Cross;
}

void ClipboardStamp() {
  trackMM = &HandleStamp;
  cursor = Effects::Cross;
}

void BlockSelect() {
  seltype = blockSel;
  cursor = Effects::Cross;
}
void ObjectSelect() {
  seltype = objectSel;
  cursor = Effects::Cross;
}
void FreehandSelect() {
  seltype = freehandSel;
  cursor = Effects::Cross;
}

// Writes the picture as program text, a set of column numbers for each row from the bottom up.
// Colours play no part: any pixel that is not of the background colour is set.
void MakePattern() {
  Frame S = nullptr;
  Picture P = nullptr;
  LONGINT time = 0;
  INTEGER x = 0, y = 0, w = 0, h = 0;
  GetSelection(S, P, time, x, y, w, h);
  if (time <= 0 || P == nullptr) return;
  // A block selection is cut out first, so that the size check and the numbering apply to it
  // alone.
  if (S != nullptr && S->selkind == blockSel) {
    Picture B = Scratch(P, w, h);
    if (B == nullptr) return;
    Pictures::CopyBlock(P, B, x, y, w, h, 0, 0, Display::replace);
    P = B;
  }
  constexpr int maxSide = 31;
  if (P->width > maxSide || P->height > maxSide) {
    Report("Patternsize too big");
    return;
  }
  Out::String("VAR pattern: ARRAY ");
  Out::Int(P->height, 2);
  Out::String(" OF SET;");
  Out::Ln();
  Out::String("       pat: LONGINT;");
  Out::Ln();
  for (int r = 0; r < P->height; ++r) {
    Out::String("pattern[");
    Out::Int(r, 2);
    Out::String("]:={");
    bool first = true;
    // Neighbouring columns are joined to ranges: set pixels in columns 0, 1, 2 and 5 come out as
    // {0..2, 5}.
    for (int c = 0; c < P->width;) {
      if (Pictures::Get(P, I(c), I(r)) == Display3::BG) {
        ++c;
        continue;
      }
      int s = c;
      while (c < P->width && Pictures::Get(P, I(c), I(r)) != Display3::BG) ++c;
      if (!first) Out::String(", ");
      first = false;
      Out::Int(s, 0);
      if (c - 1 > s) {
        Out::String("..");
        Out::Int(c - 1, 0);
      }
    }
    Out::String("};");
    Out::Ln();
  }
  Out::String("pat:= Display.NewPattern(");
  Out::Int(P->width, 2);
  Out::String(",");
  Out::Int(P->height, 2);
  Out::String(", pattern);");
  Out::Ln();
}

void Insert() {
  char name[64] = "Default.Pict";
  if (Tavlin::Par != nullptr && Tavlin::Par->text != nullptr) {
    Attributes::Scanner S{};
    Attributes::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
    Attributes::Scan(S);
    // Only a name replaces the default file; other arguments are passed over.
    if (S.class_ == Texts::Name && S.s[0] != 0) COPY(S.s, name);
  }
  Picture P = new Pictures::PictureDesc();
  Pictures::Open(P, name, true);
  // A file that gives no pixels ends the command before a frame is made.
  if (P->width <= 0 || P->height <= 0 || P->pixels == nullptr) return;
  auto* F = new FrameDesc();
  F->handle = &Handle;
  F->zoom = 1;
  F->col = frameColor;
  F->ox = F->oy = 0;
  F->border = false;
  F->selcol = Display3::FG;
  F->pict = P;
  F->W = P->width;
  F->H = P->height;
  // Comes after size and offsets are set, because locking records them as the reference for
  // scaling.
  SetLocked(F, true);
  Gadgets::Integrate(F);
}

// ---------------------------------------------------------------------------
// Selections

void RemoveSelection(Frame F) {
  // The message draws the selection once more to erase it and needs selkind, runs and outline
  // still in place, so they are reset after it.
  if (F->selkind == noSel) return;
  DrawSelectionMsg D{};
  SendTo(F, D);
  F->runs = nullptr;
  F->selkind = noSel;
}

// Place, size and, for a shape, runs and outline must be set before the call, since the drawing
// reads them. The time makes this the latest selection, which GetSelection then prefers.
void SetSelection(Frame F, INTEGER kind) {
  F->selkind = kind;
  DrawSelectionMsg D{};
  SendTo(F, D);
  F->seltime = Tavlin::SelectionTime();
}

// Finds all pixels connected to px, py that have its colour and leaves them in F as runs relative
// to their lower left corner. The picture serves as its own record of what was visited: pixels are
// set to a marker and put back at the end. If columns 2 to 5 of row 0 and 2 to 3 of row 1 match,
// the result is sx 2, sy 0, sw 4, sh 2 with a run of 2 above a run of 4.
void SelectArea(Frame F, Picture P, INTEGER px, INTEGER py) {
  F->runs = nullptr;
  if (P == nullptr || px < 0 || py < 0 || px >= P->width || py >= P->height) return;
  BYTE d = Converters::Row(P, py)[px];
  BYTE marker = BYTE(Pictavo0::color->col);
  // The marker has to differ from the colour sought, or filled pixels would be found again without
  // end. A colour of 255 wraps to 0, which differs too.
  if (marker == d) marker = BYTE(d + 1);
  int left = 32767, bottom = 32767, right = 0, top = 0;
  Elem runs = nullptr;
  struct Seed {
    int x, y;
  };
  std::vector<Seed> stack{{px, py}};
  // Each seed fills its span and leaves one seed for every run of the
  // region's colour on the rows above and below it.
  while (!stack.empty()) {
    Seed s = stack.back();
    stack.pop_back();
    BYTE* row = Converters::Row(P, s.y);
    // Several seeds can fall in one span. Since a span is filled to both its ends at once, a seed
    // whose pixel has changed has nothing left to do.
    if (row[s.x] != d) continue;
    int l = s.x, r = s.x;
    while (l > 0 && row[l - 1] == d) --l;
    while (r + 1 < P->width && row[r + 1] == d) ++r;
    std::fill(row + l, row + r + 1, marker);
    Elem e = new ElemDesc();
    e->x = I(l);
    e->y = I(s.y);
    e->w = I(r - l + 1);
    e->next = runs;
    runs = e;
    left = std::min(left, l);
    right = std::max(right, r);
    bottom = std::min(bottom, s.y);
    top = std::max(top, s.y);
    for (int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= P->height) continue;
      const BYTE* nrow = Converters::Row(P, ny);
      for (int c = l; c <= r;) {
        if (nrow[c] != d) {
          ++c;
          continue;
        }
        int st = c;
        while (c <= r && nrow[c] == d) ++c;
        // One seed in the middle of the run from st to c - 1 is enough, as its span is widened to
        // both sides when it is taken up.
        stack.push_back({(st + c - 1) / 2, ny});
      }
    }
  }
  for (Elem e = runs; e != nullptr; e = e->next) {
    // The colour is put back while x and y still count from the picture's corner; they are made
    // relative just after.
    std::fill(Converters::Row(P, e->y) + e->x, Converters::Row(P, e->y) + e->x + e->w, d);
    e->x = I(e->x - left);
    e->y = I(e->y - bottom);
  }
  F->sx = I(left);
  F->sy = I(bottom);
  F->sw = I(right + 1 - left);
  F->sh = I(top - bottom + 1);
  F->objcol = d;
  F->runs = runs;
}

// Walks once around the shape of nonzero pixels first met in the row, on the zero pixels beside
// it. Points are given one less in x and y, since callers paint the shape one pixel in from the
// corner. For a single pixel at 1, 1 the walk starts at 0, 1 and collects its 8 neighbours, from
// -1, -1 to 1, 1. Without a shape, or one touching the left edge, the list has just its head.
void ScanBorder(Picture P, INTEGER row, Elem& list) {
  list = new ElemDesc();
  list->x = list->y = -2;
  if (P == nullptr || row < 0 || row >= P->height) return;
  auto set = [&](int x, int y) {
    // Outside counts as set, so the walk is kept in the picture and its pixels can be read without
    // another check.
    if (x < 0 || y < 0 || x >= P->width || y >= P->height) return true;  // never stepped past
    return Converters::Row(P, y)[x] != 0;
  };
  int first = 0;
  while (first < P->width && !set(first, row)) ++first;
  if (first >= P->width || first == 0) return;
  int c0 = first - 1;
  struct Pt {
    int x, y;
  };
  std::vector<Pt> pts{{c0 - 1, row - 1}};
  int x = c0, y = row, d = 3;
  // Bounds the walk by the number of pixels, so it ends even if it should never come back to its
  // start.
  HUGEINT limit = 8 * (HUGEINT(P->width) + 2) * (P->height + 2) + 16;
  for (HUGEINT n = 0; n < limit; ++n) {
    int nx = x + seldir[d].dx, ny = y + seldir[d].dy;
    if (set(nx, ny)) {
      // Tries the next direction round: right, up, left, down. After a step the table gives the
      // one to begin with, so the walk keeps the shape at its right hand and follows every notch.
      d = (d + 1) % 4;
      continue;
    }
    x = nx;
    y = ny;
    pts.push_back({x - 1, y - 1});
    d = seldir[d].next;
    if (x == c0 && y == row) break;
  }
  // The points are drawn by inversion, so one that is listed twice would vanish. The start is in
  // the list twice, and narrow places can be passed in both directions.
  std::sort(pts.begin(), pts.end(), [](Pt a, Pt b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  pts.erase(std::unique(pts.begin(), pts.end(), [](Pt a, Pt b) { return a.x == b.x && a.y == b.y; }),
            pts.end());
  Elem last = list;
  for (Pt p : pts) {
    Elem e = new ElemDesc();
    e->x = I(p.x);
    e->y = I(p.y);
    last->next = e;
    last = e;
  }
}

// Puts the points in front of list. Passing the next field of a head element, as the freehand
// selection does, adds them behind the head.
void Line(INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1, Elem& list) {
  auto add = [&](int x, int y) {
    Elem e = new ElemDesc();
    e->x = I(x);
    e->y = I(y);
    e->next = list;
    list = e;
  };
  add(x0, y0);
  Display3::Bresenham(x0, y0, x1, y1, add);
}

namespace {

// Paints the runs of F's selection into a scratch picture one pixel in from
// its corner and traces their outline from row (relative to sy).
void TraceRuns(Frame F, int row) {
  // The margin of one pixel on every side leaves ScanBorder room to walk around a shape that fills
  // its rectangle. The row is raised by the same pixel, and it must be one that the shape has
  // pixels in.
  Picture S = Scratch(F->pict, F->sw + 2, F->sh + 2);
  F->outline = nullptr;
  if (S == nullptr) return;
  Pictures::ReplConst(S, 0, 0, 0, S->width, S->height, Display::replace);
  FillRuns(S, F->runs, 1, 1, 1);
  ScanBorder(S, I(row + 1), F->outline);
}

}  // namespace

// Turns the closed polygon in list into the runs it encloses and the outline around it, both
// relative to sx, sy. The polygon is drawn in A, its outer ring traced there and drawn in B, and B
// is filled from inside. On return list holds the runs, or null when memory was lacking.
void ProcessList(Frame F, Elem& list) {
  Elem pts = list != nullptr ? list->next : nullptr;  // past the head element
  list = nullptr;
  F->runs = nullptr;
  F->outline = nullptr;
  Picture A = Scratch(F->pict, F->sw + 2, F->sh + 2);
  Picture B = Scratch(F->pict, F->sw + 2, F->sh + 2);
  if (A == nullptr || B == nullptr) return;
  Pictures::ReplConst(A, 0, 0, 0, A->width, A->height, Display::replace);
  Pictures::ReplConst(B, 0, 0, 0, B->width, B->height, Display::replace);
  // The middle row serves for tracing and as the start of the fill; e is the column of a polygon
  // pixel in that row.
  int mid = F->sh / 2, e = 1;
  for (Elem p = pts; p != nullptr; p = p->next) {
    Pictures::Dot(A, 1, I(p->x - F->sx + 1), I(p->y - F->sy + 1), Display::replace);
    if (p->y - F->sy == mid) e = p->x - F->sx;
  }
  Elem ring = nullptr;
  ScanBorder(A, I(mid + 1), ring);
  // ScanBorder has already taken off the margin, so the same points serve as the frame's outline
  // and as places in B.
  F->outline = ring;
  for (Elem p = ring != nullptr ? ring->next : nullptr; p != nullptr; p = p->next)
    Pictures::Dot(B, 1, p->x, p->y, Display::replace);
  // The fill starts on a polygon pixel and is held by the ring: it collects
  // the polygon and everything it encloses.
  Frame T = new FrameDesc();
  // A frame of its own takes the result, because SelectArea overwrites place and size, which F
  // still needs.
  T->pict = B;
  SelectArea(T, B, I(e), I(mid));
  for (Elem r = T->runs; r != nullptr; r = r->next) {
    // SelectArea made the runs relative to what it filled; adding its corner makes them relative
    // to F's selection again.
    r->x = I(r->x + T->sx);
    r->y = I(r->y + T->sy);
  }
  F->runs = T->runs;
  list = F->runs;
}

void TrackObjectSelection(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  INTEGER had = F->selkind;
  RemoveSelection(F);
  // A click on an existing object selection only removes it, and pressing all three keys selects
  // nothing.
  if (IN(Input::right, M.keys) && (M.keys & RML) != RML && had != objectSel) {
    INTEGER px = 0, py = 0;
    ScreentoPict(F, x, y, M.X, M.Y, px, py);
    if (px >= 0 && py >= 0 && px < F->pict->width && py < F->pict->height) {
      SelectArea(F, F->pict, px, py);
      // The clicked row is certain to hold a run of the object, as the tracing requires.
      TraceRuns(F, py - F->sy);
      F->selcol = selcolor;
      SetSelection(F, objectSel);
    }
  }
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  TrackMouse(keys, X, Y, cursor);
  M.keys = keys;
  if (F->selkind != objectSel) return;
  // Keys added during the tracking act on the new selection: left clears the object, middle paints
  // a copy in its colour at the caret. The undo area is saved before either.
  if (keys == RL) {
    SavePicture(F->pict, F->sx, F->sy, F->sw, F->sh);
    FillRuns(F->pict, F->runs, Display3::BG, F->sx, F->sy);
    Pictures::Update(F->pict, F->sx, F->sy, F->sw, F->sh);
  } else if (keys == RM) {
    INTEGER fx = 0, fy = 0;
    Frame C = Focus(fx, fy);
    if (C != nullptr) {
      SavePicture(C->pict, C->cx, C->cy, F->sw, F->sh);
      FillRuns(C->pict, F->runs, F->objcol, C->cx, C->cy);
      Pictures::Update(C->pict, C->cx, C->cy, F->sw, F->sh);
    }
  }
}

void TrackFreehandSelection(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  bool had = F->selkind != noSel;
  RemoveSelection(F);
  Display3::Mask mask = FrameMask(F, x, y);
  Picture P = F->pict;
  int z = F->zoom;
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y, px = 0, py = 0;
  auto inside = [&](int a, int b) { return a >= 0 && b >= 0 && a < P->width && b < P->height; };
  ScreentoPict(F, x, y, X, Y, px, py);
  // The first vertex has to lie in the picture, so the mouse is followed until it does or the keys
  // are released.
  while (!inside(px, py) && keys != 0) {
    SET k = 0;
    Input::Mouse(k, X, Y);
    keys |= k;
    if (k == 0 || Display::ProcessEvents()) {
      keys = keys == 0 ? 0 : keys;
      break;
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Cross, X, Y);
    ScreentoPict(F, x, y, X, Y, px, py);
  }
  if (!inside(px, py)) {
    M.keys = keys;
    return;
  }
  Elem list = new ElemDesc();
  list->x = list->y = -2;
  int sx0 = px, sy0 = py, lastX = px, lastY = py;
  int left = px, right = px, bottom = py, top = py;
  bool edge = false;
  INTEGER SX = 0, SY = 0;
  PicttoScreen(F, x, y, I(px), I(py), SX, SY);
  Display3::ReplConst(mask, F->selcol, SX, SY, I(z), I(z), Display::invert);
  INTEGER LX = SX, LY = SY, MX = SX, MY = SY;  // the rubber line from the last vertex
  // Drawn with no length yet, so that each later move can begin by erasing the line there is.
  DisplayLine(F, x, y, mask, F->selcol, LX, LY, MX, MY, I(z));
  SET k = keys;
  do {
    Input::Mouse(k, X, Y);
    keys |= k;
    INTEGER qx = 0, qy = 0;
    ScreentoPict(F, x, y, X, Y, qx, qy);
    INTEGER QX = 0, QY = 0;
    PicttoScreen(F, x, y, qx, qy, QX, QY);
    if (QX != MX || QY != MY) {
      Effects::FadeMouse();
      DisplayLine(F, x, y, mask, F->selcol, LX, LY, MX, MY, I(z));
      MX = QX;
      MY = QY;
      DisplayLine(F, x, y, mask, F->selcol, LX, LY, MX, MY, I(z));
    }
    // Holding the middle key adds a vertex whenever the mouse is on a new pixel, so one can click
    // corners or draw freely. Points outside the picture are not taken.
    if (keys == RM && (qx != lastX || qy != lastY) && inside(qx, qy)) {
      Line(I(lastX), I(lastY), qx, qy, list->next);
      lastX = qx;
      lastY = qy;
      left = std::min<int>(left, qx);
      right = std::max<int>(right, qx);
      bottom = std::min<int>(bottom, qy);
      top = std::max<int>(top, qy);
      edge = true;
      // Taken out so that the key set can become right and middle again at the next press.
      keys = EXCL(keys, Input::middle);
      // The next rubber line starts here. The finished side is not erased; it stays visible until
      // the update at the end redraws the picture.
      LX = QX;
      LY = QY;
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Cross, X, Y);
  } while (k != 0 && !Display::ProcessEvents());
  Effects::FadeMouse();
  DisplayLine(F, x, y, mask, F->selcol, LX, LY, MX, MY, I(z));
  Display3::ReplConst(mask, F->selcol, SX, SY, I(z), I(z), Display::invert);
  M.keys = keys;
  if (IN(Input::right, keys) && keys != RML && edge) {
    Line(I(lastX), I(lastY), I(sx0), I(sy0), list->next);
    F->sx = I(left);
    F->sy = I(bottom);
    // One more than the vertices span, which leaves a free column and row beside the polygon. A
    // value of 2 or less means that all vertices were in one column or row, and there is nothing
    // to enclose.
    F->sw = I(right - left + 2);
    F->sh = I(top - bottom + 2);
    if (F->sw <= 2 || F->sh <= 2) {
      Pictures::Update(P, 0, 0, P->width, P->height);
      return;
    }
    INTEGER sx = F->sx, sy = F->sy, sw = F->sw, sh = F->sh;
    ProcessList(F, list);
    F->sx = sx;
    F->sy = sy;
    F->sw = sw;
    F->sh = sh;
    F->objcol = Pictavo0::color->col;
    if (keys == RL) {
      SavePicture(P, sx, sy, sw, sh);
      FillRuns(P, F->runs, Display3::BG, sx, sy);
      Pictures::Update(P, sx, sy, sw, sh);
      F->runs = nullptr;
      return;
    }
    // The update clears the sides drawn on the way, but also makes the frame forget its runs; they
    // are held here and put back so that the selection can be set after it.
    Elem runs = F->runs, outline = F->outline;
    Pictures::Update(P, sx, sy, sw, sh);
    F->runs = runs;
    F->outline = outline;
    if (runs == nullptr) return;
    SetSelection(F, freehandSel);
  } else if (keys != R_ || had || edge) {
    F->outline = nullptr;
    Pictures::Update(P, 0, 0, P->width, P->height);
  } else {
    // A plain right click without an earlier selection takes the whole picture; with one, the
    // branch above has merely removed it.
    F->sx = F->sy = 0;
    F->sw = P->width;
    F->sh = P->height;
    SetSelection(F, wholeSel);
  }
}

void Select(Frame F, Display::SelectMsg& M) {
  if (M.id != Display::get) {
    Gadgets::framehandle(F, M);
    return;
  }
  // Answers only if its selection is newer than the one in the message, so after a broadcast the
  // latest of all frames remains.
  if (F->selkind == noSel || F->seltime <= M.time) return;
  M.time = F->seltime;
  M.sel = F;
  // The module's own message gets the picture and the area directly, without a copy being made.
  if (auto* S = AS<SelectMsg*>(&M)) {
    S->pict = F->pict;
    S->px = F->sx;
    S->py = F->sy;
    S->pw = F->sw;
    S->ph = F->sh;
    return;
  }
  // The copy is kept with the time it was made for, so asking again for the same selection does
  // not copy again.
  if (F->picttime != F->seltime || F->selpict == nullptr) {
    Picture C = new Pictures::PictureDesc();
    Pictures::Create(C, F->sw, F->sh, F->pict->depth);
    CopyPalette(F->pict, C);
    Pictures::CopyBlock(F->pict, C, F->sx, F->sy, F->sw, F->sh, 0, 0, Display::replace);
    F->selpict = C;
    F->picttime = F->seltime;
  }
  if (F->selkind == objectSel || F->selkind == freehandSel) {
    // A shape cannot be told from its rectangle alone, so the frame itself is handed over, runs
    // included.
    M.obj = F;
  } else {
    auto* G = new FrameDesc();
    G->handle = &Handle;
    NewP(G, F->selpict);
    SetLocked(G, true);
    SetBorder(G, false);
    M.obj = G;
  }
}

// Asks twice: A is the module's own message with frame and area, B the general one, which other
// kinds of frame may answer too. x and y count in the P returned, and a time of 0 means no
// selection.
void GetSelection(Frame& S, Picture& P, LONGINT& time, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  S = nullptr;
  P = nullptr;
  time = 0;
  x = y = w = h = 0;
  SelectMsg A{};
  A.id = Display::get;
  A.time = 0;
  A.F = nullptr;
  A.res = -1;
  Display::Broadcast(A);
  Display::SelectMsg B{};
  B.id = Display::get;
  B.time = 0;
  B.F = nullptr;
  B.res = -1;
  Display::Broadcast(B);
  Objects::Object O = B.obj;
  if (auto* G = AS<Frame>(O)) O = G->pict;
  auto* S1 = AS<Frame>(A.sel);
  LONGINT t1 = A.time, t2 = B.time;
  auto* Q = AS<Picture>(O);
  // The general answer is taken when it is at least as new. For a block selected here the times
  // are equal and P is the copy that Select made, so the area starts at 0, 0.
  if (Q != nullptr && ((t1 > 0 && t2 >= t1) || (t1 <= 0 && t2 > 0))) {
    S = S1;
    P = Q;
    time = t2;
    w = Q->width;
    h = Q->height;
    // For a shape the object was the frame itself, so P is its whole picture and the area has to
    // come from the frame.
    if (S != nullptr && Q == S->pict && (S->selkind == objectSel || S->selkind == freehandSel)) {
      x = S->sx;
      y = S->sy;
      w = S->sw;
      h = S->sh;
    }
  } else if (t1 > 0 && A.pict != nullptr) {
    S = S1;
    P = A.pict;
    time = t1;
    x = A.px;
    y = A.py;
    w = A.pw;
    h = A.ph;
  }
}

namespace {

// The shape alone on colour 0, in its own colour for an object or with the pixels under the runs
// for a freehand shape.
Picture ShapePicture(Frame S, int x, int y, int w, int h) {
  Picture P = Scratch(S->pict, w, h);
  if (P == nullptr) return nullptr;
  Pictures::ReplConst(P, 0, 0, 0, P->width, P->height, Display::replace);
  if (S->selkind == objectSel) FillRuns(P, S->runs, S->objcol, 0, 0);
  else CopyRuns(S->pict, x, y, P, 0, 0, S->runs);
  return P;
}

}  // namespace

void GetSelectedPict(Picture& P, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  Frame S = nullptr;
  LONGINT time = 0;
  GetSelection(S, P, time, x, y, w, h);
  if (time <= 0) {
    P = nullptr;
    return;
  }
  // A block stays in the picture found, with its area; a shape becomes a new picture starting at
  // 0, 0, which is null when memory is lacking.
  if (S == nullptr || (S->selkind != objectSel && S->selkind != freehandSel)) return;
  P = ShapePicture(S, x, y, w, h);
  x = y = 0;
}

void GetSelectioninFrame(Frame F, Picture& P, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  P = nullptr;
  x = y = w = h = 0;
  if (F == nullptr || F->selkind == noSel) return;
  x = F->sx;
  y = F->sy;
  w = F->sw;
  h = F->sh;
  if (F->selkind == blockSel || F->selkind == wholeSel) {
    // The frame's own picture, not a copy: writing to it changes what is shown.
    P = F->pict;
    return;
  }
  P = ShapePicture(F, x, y, w, h);
  x = y = 0;
}

// ---------------------------------------------------------------------------
// Mouse editing

void TrackMouse(SET& keys, INTEGER& X, INTEGER& Y, const Tavlin::Marker& marker) {
  // Collects all keys pressed until none is down, so that interclicks are still known afterwards;
  // X and Y end at the place of release.
  SET k = 0;
  do {
    Input::Mouse(k, X, Y);
    keys |= k;
    Tavlin::DrawCursor(Tavlin::Mouse, marker, X, Y);
  } while (k != 0 && !Display::ProcessEvents());
}

namespace {

// The screen corner of the picture pixel under X, Y.
void Snap(Frame F, INTEGER x, INTEGER y, INTEGER& X, INTEGER& Y) {
  // There and back through picture pixels: every point in a pixel's square becomes its lower left
  // corner.
  INTEGER px = 0, py = 0;
  ScreentoPict(F, x, y, X, Y, px, py);
  PicttoScreen(F, x, y, px, py, X, Y);
}

// Writes exactly four characters and no end mark, so the text around them stays. 75 gives a blank
// and 075, 1250 gives 1250.
void Percent(char* s, int v) {
  v = std::clamp(v, 0, 9999);
  s[0] = v >= 1000 ? char('0' + v / 1000) : ' ';
  s[1] = char('0' + v / 100 % 10);
  s[2] = char('0' + v / 10 % 10);
  s[3] = char('0' + v % 10);
}

// The size popup's block: at least popupW by popupH, and as large as the
// widest text it shows (each digit place taking the widest digit) with the
// margins of DisplayText, so that closing it restores all that was drawn.
void PopupSize(INTEGER& W, INTEGER& H) {
  auto glyph = [](char c, INTEGER& dx, INTEGER& top) {
    INTEGER x = 0, y = 0, w = 0, h = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(Fonts::Default, CHAR(c), dx, x, y, w, h, pat);
    top = INTEGER(pat != nullptr ? y + h : 0);
  };
  int digit = 0, width = 0, top = 0;
  for (char c : std::string_view("0123456789 ")) {
    INTEGER dx = 0, t = 0;
    glyph(c, dx, t);
    digit = std::max<int>(digit, dx);
    top = std::max<int>(top, t);
  }
  for (char c : std::string_view("X: #### %  Y: #### %")) {
    INTEGER dx = 0, t = 0;
    glyph(c, dx, t);
    width += c == '#' ? digit : dx;
    top = std::max<int>(top, t);
  }
  W = I(std::max(popupW, width + 2 * popupMargin));
  H = I(std::max(popupH, top + 2 * popupMargin));
}

void PopupText(char* s, int z, int w, int h, int w0, int h0) {
  // The 20 characters and the end mark make 21; the numbers go in at 3 and 13, behind the colons.
  COPY("X:      %  Y:      %", s, 21);
  // Both sizes are counted in whole picture pixels: at zoom 2, 30 of 40 screen pixels give 15 *
  // 100 / 20 = 75. A start of less than one pixel shows 0 instead of dividing by it.
  Percent(s + 3, w0 / z > 0 ? w / z * 100 / (w0 / z) : 0);
  Percent(s + 13, h0 / z > 0 ? h / z * 100 / (h0 / z) : 0);
}

// One axis of a rubber band: the anchor pixel always belongs to it, the
// mouse pixel when it lies left of or below the anchor.
void Side(int z, int A, int m, INTEGER& r, INTEGER& len) {
  // With zoom 1 and the anchor at 10, a mouse at 6 gives start 6 and length 5, both pixels
  // included; a mouse at 14 gives start 10 and length 4, without the mouse pixel.
  if (m < A) {
    r = I(m);
    len = I(z + A - m);
  } else {
    r = I(A);
    len = I(m - A);
  }
}

bool Inside(Picture P, int px, int py) { return px >= 0 && py >= 0 && px < P->width && py < P->height; }

// Clips a rectangle to the picture: a negative corner shortens the side.
void ClipRect(Picture P, INTEGER& px, INTEGER& py, INTEGER& w, INTEGER& h) {
  // A start of -3 with width 10 becomes 0 with width 7. A rectangle wholly outside ends with a
  // size of zero or less, which callers must expect.
  if (px < 0) {
    w = I(w + px);
    px = 0;
  }
  if (py < 0) {
    h = I(h + py);
    py = 0;
  }
  if (px + w > P->width) w = I(P->width - px);
  if (py + h > P->height) h = I(P->height - py);
}

void SelectWhole(Frame F) {
  F->sx = F->sy = 0;
  F->sw = F->pict->width;
  F->sh = F->pict->height;
  SetSelection(F, wholeSel);
}

}  // namespace

// Takes the rectangle in screen pixels. On return rx and ry are still screen places, while rw and
// rh have become counts of picture pixels. The keys pressed on the way are added to keys.
void SizeRect(Frame F, INTEGER x, INTEGER y, Display3::Mask mask, SET& keys, INTEGER& X, INTEGER& Y,
              INTEGER& rx, INTEGER& ry, INTEGER& rw, INTEGER& rh, BOOLEAN percent) {
  int z = std::max<int>(F->zoom, 1);
  Snap(F, x, y, X, Y);
  Snap(F, x, y, rx, ry);
  int ax = X, ay = Y;
  int w0 = rw, h0 = rh;
  // An existing rectangle is dragged by the corner nearest the mouse, the opposite one being the
  // anchor: with rx 100, rw 40, zoom 1 and the mouse at 105, the anchor is pixel 139. With no size
  // the anchor is the mouse pixel.
  if (rw != 0 && rh != 0) {
    ax = X < rx + rw / 2 ? rx + rw - z : rx;
    ay = Y < ry + rh / 2 ? ry + rh - z : ry;
  }
  // The popup stands over the middle of the starting rectangle.
  char text[24] = {};
  INTEGER popW = 0, popH = 0;
  PopupSize(popW, popH);
  const INTEGER popX = I(rx + rw / 2 - popW / 2), popY = I(ry + rh / 2);
  if (percent) {
    Effects::OpenMenu(popX, popY, popW, popH);
    PopupText(text, z, rw, rh, w0, h0);
    DisplayText(popX, popY, popW, popH, text);
  }
  auto outline = [&] {
    // An empty rectangle is not drawn, and by the same test not erased, so the inversions stay in
    // pairs.
    if (rw > 0 && rh > 0) Display3::Rect(mask, selcolor, Display::solid, rx, ry, rw, rh, I(z), Display::invert);
  };
  Effects::FadeMouse();
  outline();
  SET k = keys;
  INTEGER mx = X, my = Y;
  do {
    Input::Mouse(k, mx, my);
    keys |= k;
    Snap(F, x, y, mx, my);
    if (mx != X || my != Y) {
      Effects::FadeMouse();
      // The old rectangle has to be erased before its sides change.
      outline();
      X = mx;
      Y = my;
      Side(z, ax, X, rx, rw);
      Side(z, ay, Y, ry, rh);
      outline();
      if (percent) {
        PopupText(text, z, rw, rh, w0, h0);
        DisplayText(popX, popY, popW, popH, text);
      }
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Cross, mx, my);
  } while (k != 0 && !Display::ProcessEvents());
  Effects::FadeMouse();
  outline();
  if (percent) Effects::CloseMenu();
  rw = I(rw / z);
  rh = I(rh / z);
}

// Leaves the freehand and object kinds to their own procedures and drags a rectangle otherwise.
// What happens to it depends on the keys pressed in addition to the right one.
void TrackSelection(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Tavlin::RemoveMarks(x, y, w, h);
  F->selcol = selcolor;
  if (seltype == freehandSel) {
    TrackFreehandSelection(F, M, x, y);
    return;
  }
  if (seltype == objectSel) {
    TrackObjectSelection(F, M, x, y);
    return;
  }
  bool had = F->selkind != noSel;
  RemoveSelection(F);
  Display3::Mask mask = FrameMask(F, x, y);
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y, rx = M.X, ry = M.Y, rw = 0, rh = 0;
  SizeRect(F, x, y, mask, keys, X, Y, rx, ry, rw, rh, false);
  M.keys = keys;
  INTEGER px = 0, py = 0;
  ScreentoPict(F, x, y, rx, ry, px, py);
  Picture P = F->pict;
  // Sides of one pixel count as a click, not as a block. A rectangle that covers the picture after
  // clipping becomes the whole selection, which the move tool treats differently.
  if (keys == R_ && rw > 1 && rh > 1) {
    ClipRect(P, px, py, rw, rh);
    if (rw <= 0 || rh <= 0) return;
    F->sx = px;
    F->sy = py;
    F->sw = rw;
    F->sh = rh;
    SetSelection(F, rw == P->width && rh == P->height ? wholeSel : blockSel);
  } else if (keys != R_ || had) {
    // With the left key added, the rectangle is cleared, or the whole picture when it is too
    // small. It is clipped first, so the save, the clearing and the redraw all cover the same
    // area.
    if (keys == RL) {
      ClipRect(P, px, py, rw, rh);
      if (rw < 2 || rh < 2) {
        px = py = 0;
        rw = P->width;
        rh = P->height;
      }
      SavePicture(P, px, py, rw, rh);
      Pictures::ReplConst(P, Display3::BG, px, py, rw, rh, Display::replace);
      Pictures::Update(P, px, py, rw, rh);
    } else if (keys == RM && rw > 1 && rh > 1) {
      Picture C = Scratch(P, rw, rh);
      if (C == nullptr) return;
      Pictures::CopyBlock(P, C, px, py, rw, rh, 0, 0, Display::replace);
      auto* G = new FrameDesc();
      G->handle = &Handle;
      NewP(G, C);
      SetLocked(G, true);
      SetBorder(G, false);
      Gadgets::Integrate(G);
    }
  } else {
    SelectWhole(F);
  }
}

// The left key alone sets the caret where the mouse is released. With the middle key added, the
// latest selection, text or picture, is copied to that place.
void TrackCaret(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Display3::Mask mask = FrameMask(F, x, y);
  SET keys = M.keys, k = M.keys;
  INTEGER X = M.X, Y = M.Y, CX = X, CY = Y;
  Snap(F, x, y, CX, CY);
  DrawCaret(mask, CX, CY);
  do {
    Input::Mouse(k, X, Y);
    keys |= k;
    INTEGER nx = X, ny = Y;
    Snap(F, x, y, nx, ny);
    if (nx != CX || ny != CY) {
      DrawCaret(mask, CX, CY);
      CX = nx;
      CY = ny;
      DrawCaret(mask, CX, CY);
    }
  } while (k != 0 && keys != ML && !Display::ProcessEvents());
  DrawCaret(mask, CX, CY);
  M.keys = keys;
  INTEGER px = 0, py = 0;
  ScreentoPict(F, x, y, X, Y, px, py);
  if (keys == L_) {
    if (Inside(F->pict, px, py)) SetCaret(F, px, py);
    return;
  }
  if (keys != ML) return;
  Frame S = nullptr;
  Picture P = nullptr;
  LONGINT t = 0, tt = -1;
  INTEGER sx = 0, sy = 0, sw = 0, sh = 0;
  GetSelection(S, P, t, sx, sy, sw, sh);
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0;
  Tavlin::GetSelection(T, beg, end, tt);
  // The times decide between the picture and the text selection; the newer one is copied.
  if (t > std::max<LONGINT>(tt, 0) && P != nullptr) {
    if (S != nullptr && S->selkind > wholeSel) {
      HandleStructure(F, x, y, M, S, S->runs, S == F, sx, sy, sw, sh);
      return;
    }
    INTEGER BX = CX, BY = CY;
    MoveBlock(F, x, y, mask, M, P, BX, BY, sw, sh, false);
    // All three keys give up the copy, and nothing has been changed up to here.
    if (M.keys == RML) return;
    INTEGER nx = 0, ny = 0;
    ScreentoPict(F, x, y, BX, BY, nx, ny);
    INTEGER dx = nx, dy = ny, w = sw, h = sh;
    // Save and update take the part inside the picture. The copy itself is given the whole block
    // at its unclipped place, so that the right pixels land there.
    ClipRect(F->pict, dx, dy, w, h);
    SavePicture(F->pict, dx, dy, w, h);
    Pictavo0::CopyBlock(P, F->pict, sx, sy, sw, sh, nx, ny, Display::replace);
    Pictures::Update(F->pict, dx, dy, w, h);
  } else if (tt > 0 && T != nullptr) {
    SET k2 = 0;
    TrackMouse(k2, X, Y, Effects::Cross);
    ScreentoPict(F, x, y, X, Y, px, py);
    if (!Inside(F->pict, px, py)) return;
    SetCaret(F, px, py);
    CopyText(F, T, beg, end);
  }
}

namespace {

// The mouse tracked with the tool's cursor until no key is pressed.
void TrackCursor(Tavlin::InputMsg& M) {
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  TrackMouse(keys, X, Y, cursor);
  // The keys are reported as none, so nothing acts on them after the tracking.
  M.keys = 0;
}

}  // namespace

void TrackEffects(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  if (trackMM != nullptr) trackMM(F, M, x, y);
  else TrackCursor(M);
}

void MovePicture(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Display3::Mask mask = FrameMask(F, x, y);
  int z = F->zoom;
  INTEGER X0 = 0, Y0 = 0;
  PicttoScreen(F, x, y, 0, 0, X0, Y0);
  INTEGER rx = X0, ry = Y0, X = M.X, Y = M.Y;
  SET keys = M.keys;
  Effects::MoveRect(mask, keys, X, Y, rx, ry, I(HUGEINT(z) * F->pict->width), I(HUGEINT(z) * F->pict->height));
  M.keys = keys;
  if (keys == M_) {
    bool whole = F->selkind == wholeSel;
    // The offsets count picture pixels, oy downwards: at zoom 2, a move by 10 to the right and 6
    // up adds 5 to ox and takes 3 from oy.
    F->ox = I(F->ox + DIV<int>(rx - X0, z));
    F->oy = I(F->oy - DIV<int>(ry - Y0, z));
    F->caret = false;
    Gadgets::Update(F);
    // Redrawing the frame ended the selection, so it is set once more and the picture can be moved
    // again at once.
    if (whole) SelectWhole(F);
  } else if (F->selkind == wholeSel && (keys == RM || keys == ML)) {
    Display::Frame G = nullptr;
    INTEGER u = 0, v = 0;
    Gadgets::ThisFrame(X, Y, G, u, v);
    if (G == nullptr || G == F) return;
    Objects::CopyMsg C{};
    Objects::Stamp(C);
    // Right added makes a copy with a picture of its own, left added a shallow one. It goes to the
    // frame under the mouse, never into this frame itself.
    C.id = keys == RM ? Objects::deep : Objects::shallow;
    C.obj = nullptr;
    Send(F, C);
    auto* copy = AS<Frame>(C.obj);
    if (copy == nullptr) return;
    copy->W = F->pict->width;
    copy->H = F->pict->height;
    Gadgets::Consume(G, copy, I(u + rx - X), I(v + ry - Y));
  }
}

namespace {

// Draws the w by h block of P with its corner at screen X, Y (zoom 1) or
// inverts its outline (other zooms).
void ShowBlock(Frame F, Display3::Mask mask, Picture P, Elem runs, INTEGER kind, INTEGER col, INTEGER X,
               INTEGER Y, INTEGER w, INTEGER h) {
  // At other zooms only a frame is inverted around the block, since showing the pixels would mean
  // enlarging them at every move.
  int z = F->zoom;
  if (z != 1) {
    Display3::Rect(mask, F->selcol, Display::solid, I(X - z), I(Y - z), I(HUGEINT(z) * (w + 2)),
                   I(HUGEINT(z) * (h + 2)), I(z), Display::invert);
    return;
  }
  if (runs == nullptr) {
    Display3::Pict(mask, P, 0, 0, w, h, X, Y, Display::replace);
    return;
  }
  for (Elem e = runs; e != nullptr; e = e->next) {
    if (kind == objectSel) Display3::ReplConst(mask, col, I(X + e->x), I(Y + e->y), e->w, 1, Display::replace);
    else Display3::Pict(mask, P, e->x, e->y, e->w, 1, I(X + e->x), I(Y + e->y), Display::replace);
  }
}

// Takes the block away again: the outline is inverted once more, or the
// picture under it is drawn again.
void HideBlock(Frame F, Display3::Mask mask, Picture P, Elem runs, INTEGER kind, INTEGER col, INTEGER x,
               INTEGER y, INTEGER X, INTEGER Y, INTEGER w, INTEGER h) {
  if (F->zoom != 1) {
    ShowBlock(F, mask, P, runs, kind, col, X, Y, w, h);
    return;
  }
  // At zoom 1 the pixels were painted over the picture, which still has the old ones; redrawing
  // that part takes the block away.
  INTEGER px = 0, py = 0;
  ScreentoPict(F, x, y, X, Y, px, py);
  RestorePict(F, mask, x, y, F->W, F->H, px, py, w, h);
}

// Drags a block or a shape with its corner at X, Y until the keys are
// released; with stamp set, each left interclick paints the clipboard at the
// pixel under the corner.
void Drag(Frame F, INTEGER x, INTEGER y, Display3::Mask mask, Tavlin::InputMsg& M, Picture P, Elem runs,
          INTEGER kind, INTEGER col, INTEGER& X, INTEGER& Y, INTEGER w, INTEGER h, BOOLEAN stamp) {
  // The selection is erased before selcol is changed below: inverting it in another colour would
  // not undo the first drawing. Callers hand the runs over separately because this clears them in
  // the frame.
  RemoveSelection(F);
  Display3::Mask C = nullptr;
  Display3::Copy(mask, C);
  if (F->zoom == 1) MakePictMask(F, x, y, C);
  else F->selcol = selcolor;
  int z = std::max<int>(F->zoom, 1);
  SET keys = M.keys, k = M.keys;
  INTEGER mx = M.X, my = M.Y, sx = M.X, sy = M.Y, X0 = X, Y0 = Y;
  bool moved = true;
  Effects::FadeMouse();
  ShowBlock(F, C, P, runs, kind, col, X, Y, w, h);
  do {
    Input::Mouse(k, mx, my);
    keys |= k;
    // Moves in steps of whole picture pixels from the starting place: at zoom 4 a mouse 10 to the
    // right moves the block by 8, and one 3 to the left not at all.
    INTEGER nX = I(X0 + (mx - sx) / z * z), nY = I(Y0 + (my - sy) / z * z);
    if (nX != X || nY != Y) {
      Effects::FadeMouse();
      HideBlock(F, C, P, runs, kind, col, x, y, X, Y, w, h);
      X = nX;
      Y = nY;
      ShowBlock(F, C, P, runs, kind, col, X, Y, w, h);
      moved = true;
    }
    // Paints once for a place; with the left key held, it paints again after each move. That lets
    // a stamp be drawn along a path.
    if (stamp && keys == ML && moved && clipboard.draw != nullptr) {
      INTEGER px = 0, py = 0;
      ScreentoPict(F, x, y, X, Y, px, py);
      Effects::FadeMouse();
      // The block leaves the screen first, as drawing the clipboard redraws that part of the
      // frame, and an inverted outline would then be left half erased.
      HideBlock(F, C, P, runs, kind, col, x, y, X, Y, w, h);
      clipboard.draw(F->pict, px, py);
      ShowBlock(F, C, P, runs, kind, col, X, Y, w, h);
      keys = EXCL(keys, Input::left);
      moved = false;
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::FlatHand, mx, my);
  } while (k != 0 && !Display::ProcessEvents());
  Effects::FadeMouse();
  HideBlock(F, C, P, runs, kind, col, x, y, X, Y, w, h);
  M.keys = keys;
}

}  // namespace

void MoveBlock(Frame F, INTEGER x, INTEGER y, Display3::Mask mask, Tavlin::InputMsg& M, Picture P, INTEGER& X,
               INTEGER& Y, INTEGER w, INTEGER h, BOOLEAN stamp) {
  Drag(F, x, y, mask, M, P, nullptr, blockSel, 0, X, Y, w, h, stamp);
}

// nx, ny is the corner in picture pixels on the way in and out; the dragging between works on the
// screen.
void MoveStructure(Frame F, INTEGER x, INTEGER y, Display3::Mask mask, Tavlin::InputMsg& M, Elem runs,
                   INTEGER kind, INTEGER col, Picture src, INTEGER& nx, INTEGER& ny, INTEGER w, INTEGER h,
                   BOOLEAN stamp) {
  INTEGER X = 0, Y = 0;
  PicttoScreen(F, x, y, nx, ny, X, Y);
  Drag(F, x, y, mask, M, src, runs, kind, col, X, Y, w, h, stamp);
  ScreentoPict(F, x, y, X, Y, nx, ny);
}

void HandleStructure(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& M, Frame S, Elem runs, BOOLEAN same,
                     INTEGER sx, INTEGER sy, INTEGER sw, INTEGER sh) {
  INTEGER kind = S->selkind, col = S->objcol;
  Picture P = F->pict;
  Display3::Mask mask = FrameMask(F, x, y);
  Picture shape = nullptr;
  // The pixels are copied before anything moves, because the old place may be cleared before they
  // are put down. An object needs only its colour and runs.
  if (kind == freehandSel) {
    shape = Scratch(S->pict, sw, sh);
    if (shape == nullptr) return;
    CopyRuns(S->pict, sx, sy, shape, 0, 0, runs);
  }
  INTEGER nx = sx, ny = sy;
  // Within its own frame a shape starts from where it is; one from another frame starts at the
  // mouse.
  if (!same) ScreentoPict(F, x, y, M.X, M.Y, nx, ny);
  if (same) RemoveSelection(S);
  MoveStructure(F, x, y, mask, M, runs, kind, col, shape, nx, ny, sw, sh, false);
  SET K = M.keys;
  // The middle key alone moves the shape, with the left added it is copied; any other keys leave
  // the picture as it was.
  if (K == M_ || K == ML) {
    SavePicture(P, 0, 0, P->width, P->height);
    // Cleared before the shape is put down, so that where old and new place overlap the shape
    // remains.
    if (K == M_) FillRuns(P, runs, Display3::BG, sx, sy);
    if (kind == freehandSel) CopyRuns(shape, 0, 0, P, nx, ny, runs);
    else FillRuns(P, runs, col, nx, ny);
    if (K == M_) Pictures::Update(P, sx, sy, sw, sh);
  }
  // Done for every outcome, and clipped below at 0 as the shape may have been dragged past the
  // edge.
  Pictures::Update(P, Max(nx, 0), Max(ny, 0), sw, sh);
  M.res = 0;
}

void HandleMove(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  switch (F->selkind) {
    case wholeSel: MovePicture(F, M, x, y); break;
    case blockSel: {
      INTEGER sx = F->sx, sy = F->sy, sw = F->sw, sh = F->sh;
      RemoveSelection(F);
      // The block is lifted out into its own picture, which is dragged and then put down, so
      // clearing the old place does not harm it.
      Picture B = Scratch(P, sw, sh);
      if (B == nullptr) return;
      Pictures::CopyBlock(P, B, sx, sy, sw, sh, 0, 0, Display::replace);
      INTEGER X = 0, Y = 0;
      PicttoScreen(F, x, y, sx, sy, X, Y);
      MoveBlock(F, x, y, FrameMask(F, x, y), M, B, X, Y, sw, sh, false);
      INTEGER nx = 0, ny = 0;
      ScreentoPict(F, x, y, X, Y, nx, ny);
      if (M.keys == M_) {
        // One area covering old and new place: moved from 10 to 25 with width 20, it runs from 10
        // with width 20 + 15 = 35. Undo can then restore both at once.
        SavePicture(P, Min(sx, nx), Min(sy, ny), I(sw + std::abs(nx - sx)), I(sh + std::abs(ny - sy)));
        Pictures::ReplConst(P, Display3::BG, sx, sy, sw, sh, Display::replace);
        Pictavo0::CopyBlock(B, P, 0, 0, sw, sh, nx, ny, Display::replace);
        Pictures::Update(P, sx, sy, sw, sh);
        Pictures::Update(P, Max(nx, 0), Max(ny, 0), sw, sh);
      } else if (M.keys == ML) {
        SavePicture(P, Max(nx, 0), Max(ny, 0), sw, sh);
        Pictavo0::CopyBlock(B, P, 0, 0, sw, sh, nx, ny, Display::replace);
        Pictures::Update(P, Max(nx, 0), Max(ny, 0), sw, sh);
      } else {
        // Given up: the picture is unchanged and just redrawn.
        Pictures::Update(P, 0, 0, P->width, P->height);
      }
      break;
    }
    case objectSel:
    case freehandSel: HandleStructure(F, x, y, M, F, F->runs, true, F->sx, F->sy, F->sw, F->sh); break;
    default: break;
  }
}

void HandleStamp(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Picture P = F->pict;
  // With nothing to stamp the mouse is only tracked (the stamp is the
  // middle-key tool itself: handing it back to that tool would not end).
  if (clipboard.kind == clipEmpty || clipboard.pict == nullptr) {
    TrackCursor(M);
    return;
  }
  // Saved once before the drag and in full, so a single Undo takes back every stamp painted in it.
  SavePicture(P, 0, 0, P->width, P->height);
  INTEGER px = 0, py = 0;
  ScreentoPict(F, x, y, M.X, M.Y, px, py);
  // The middle of the clipboard is put under the mouse: 20 wide with the mouse on column 50, it
  // begins at 40.
  INTEGER nx = I(px - clipboard.w / 2), ny = I(py - clipboard.h / 2);
  Display3::Mask mask = FrameMask(F, x, y);
  if (clipboard.kind == clipBlock) {
    INTEGER X = 0, Y = 0;
    PicttoScreen(F, x, y, nx, ny, X, Y);
    MoveBlock(F, x, y, mask, M, clipboard.pict, X, Y, clipboard.w, clipboard.h, true);
  } else {
    MoveStructure(F, x, y, mask, M, clipboard.runs, clipboard.kind, clipboard.col, clipboard.pict, nx, ny,
                  clipboard.w, clipboard.h, true);
  }
  Pictures::Update(P, 0, 0, P->width, P->height);
  M.keys = 0;
  M.res = 0;
}

// Chooses by the keys that are down when the tracking starts: right selects, left sets the caret,
// middle moves or uses a tool, none only shows the cursor. The tracking procedures look at further
// keys themselves.
void Edit(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  SET K = M.keys;
  bool inside = InsidePict(F, M.X, M.Y, x, y);
  if (K == R_) {
    // On the border the right key belongs to the gadget, not to the picture.
    if (Effects::InBorder(M.X, M.Y, x, y, w, h)) {
      Gadgets::framehandle(F, M);
      return;
    }
    selcolor = Display3::FG;
    TrackSelection(F, M, x, y, w, h);
  } else if (K == M_ && !inside) {
    MovePicture(F, M, x, y);
  } else if (K == M_ && F->selkind != noSel) {
    Defocus(F);
    if (trackSelMM.track != nullptr) trackSelMM.track(F, M, x, y);
  } else if (K == L_ && inside) {
    TrackCaret(F, M, x, y);
  } else if (K == M_) {
    TrackEffects(F, M, x, y);
  } else if (K == 0) {
    bool hand = F->selkind == wholeSel && trackSelMM.kind == moveTool;
    Tavlin::DrawCursor(Tavlin::Mouse, hand ? Effects::FlatHand : cursor, M.X, M.Y);
  }
  M.res = 0;
}

// ---------------------------------------------------------------------------
// Text writing

namespace {

constexpr CHAR CR = 0x0D, TAB = 0x09;

Fonts::Char Glyph(Objects::Library font, CHAR ch) {
  if (font == nullptr) return nullptr;
  Objects::Object obj = nullptr;
  // A library without a way to get objects yields no glyph, and the character is then neither
  // drawn nor moved past.
  if (font->GetObj != nullptr) font->GetObj(font, ORD(ch), obj);
  return AS<Fonts::Char>(obj);
}

}  // namespace

void WriteChar(Frame F, Objects::Library font, INTEGER, CHAR ch, INTEGER& x, INTEGER& y) {
  Picture P = F->pict;
  TextRec& T = F->textrec;
  // A place other than where the last character ended begins a new stretch of typing, and the
  // picture is saved at that point only. Undo thus takes back the stretch and not one character.
  if (x != T.lx || y != T.ly) {
    T.total = 0;
    SavePicture(P, 0, 0, P->width, P->height);
  }
  int adv = 0;
  if (ch == CR) {
    auto* fnt = AS<Fonts::Font>(font);
    y = I(y - (fnt != nullptr ? fnt->height : 0));
    // Goes back by the width written since the line began: after widths 7 and 8 from column 20, x
    // is 35 and total 15, so the next line starts at 20 again.
    x = I(x - T.total);
    T.total = 0;
  } else if (ORD(ch) >= ' ' || ch == TAB) {
    if (Fonts::Char c = Glyph(font, ch)) {
      adv = c->dx;
      // A glyph that does not fit in the picture as a whole is left out, but its width still
      // counts.
      if (c->pat != nullptr && x >= 0 && x + c->w < P->width && y >= 0 && y + c->h < P->height)
        Pictures::CopyPattern(P, Pictavo0::color->col, c->pat, I(x + c->x), I(y + c->y), Display::paint);
    }
  }
  x = I(x + adv);
  T.total = I(T.total + adv);
  T.lx = x;
  T.ly = y;
}

namespace {

void MoveCaret(Frame F, INTEGER px, INTEGER py) {
  Tavlin::Defocus();
  F->cx = px;
  F->cy = py;
  F->caret = true;
  DrawCaretMsg D{};
  SendTo(F, D);
}

}  // namespace

void Write(Frame F, Tavlin::InputMsg& M) {
  Objects::Library font = M.fnt != nullptr ? M.fnt : Fonts::Default;
  INTEGER x = F->cx, y = F->cy;
  WriteChar(F, font, 0, M.ch, x, y);
  // x has already moved on, so the glyph's place is found by going back its width. A new line
  // draws nothing and needs no update.
  if (M.ch != CR)
    if (Fonts::Char c = Glyph(font, M.ch)) Pictures::Update(F->pict, I(x - c->dx + c->x), I(y + c->y), c->w, c->h);
  // Comes after the update, which takes away the caret at its old place; cx and cy must hold that
  // place until then.
  MoveCaret(F, x, y);
  M.res = 0;
}

void CopyText(Frame F, Texts::Text T, LONGINT beg, LONGINT end) {
  if (T == nullptr) return;
  // Held within the text, with end no less than beg, so that a range out of date reads nothing
  // beyond the text.
  beg = std::clamp<LONGINT>(beg, 0, T->len);
  end = std::clamp<LONGINT>(end, beg, T->len);
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  INTEGER x = F->cx, y = F->cy;
  for (LONGINT i = beg; i < end && !R.eot; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    // Only characters of a font are written; other objects in the text are skipped.
    if (AS<Fonts::Font>(R.lib) != nullptr) WriteChar(F, R.lib, 0, ch, x, y);
  }
  // One update for the whole text instead of one for each character.
  Pictures::Update(F->pict, 0, 0, F->pict->width, F->pict->height);
  MoveCaret(F, x, y);
}

void CopyOver(Frame F, Picture P, INTEGER x, INTEGER y) {
  if (!F->caret || P == nullptr || P->pixels == nullptr) return;
  Tavlin::RemoveMarks(x, y, F->W, F->H);
  // The area may reach past the picture; SavePicture copies the part that lies inside.
  SavePicture(F->pict, F->cx, F->cy, P->width, P->height);
  Pictavo0::CopyBlock(P, F->pict, 0, 0, P->width, P->height, F->cx, F->cy, Display::replace);
  Pictures::Update(F->pict, F->cx, F->cy, P->width, P->height);
  // The update took the caret away with the marks; it stays where it was.
  if (!F->caret) {
    F->caret = true;
    DrawCaretMsg D{};
    SendTo(F, D);
  }
}

// ---------------------------------------------------------------------------
// The module

void Body() {
  if (done) return;
  // Set before the other bodies are called, so a call that leads back here returns at once.
  done = true;
  Files::Body();
  Objects::Body();
  Input::Body();
  Texts::Body();
  Fonts::Body();
  Display3::Body();
  Effects::Body();
  Gadgets::Body();
  Attributes::Body();
  Pictures::Body();
  Printer::Body();
  Printer3::Body();
  Out::Body();
  Pictavo0::Body();
  trackMM = nullptr;
  trackSelMM = {moveTool, &HandleMove};
  cursor = Effects::Cross;
  seltype = 0;
  selcolor = Display3::FG;
  clipboard = Clipboard{};
  undo = nullptr;
  // Up, left, down and right, each with the direction lying to its right as the first to try next:
  // after going up, right is tried. ScanBorder depends on this order when it turns from a blocked
  // pixel by adding 1.
  seldir[0] = {0, 1, 3};
  seldir[1] = {-1, 0, 0};
  seldir[2] = {0, -1, 1};
  seldir[3] = {1, 0, 2};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Undo", &Undo},
                                   {"Move", &Move},
                                   {"ClipboardStamp", &ClipboardStamp},
                                   {"ClipboardCopy", &ClipboardCopy},
                                   {"ClipboardCut", &ClipboardCut},
                                   {"ClipboardPaste", &ClipboardPaste},
                                   {"BlockSelect", &BlockSelect},
                                   {"ObjectSelect", &ObjectSelect},
                                   {"FreehandSelect", &FreehandSelect},
                                   {"MakePattern", &MakePattern},
                                   {"New", &New},
                                   {"Insert", &Insert}};
  // Body is handed over with the table, as the commands rely on the state it sets up.
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace Pictavo
