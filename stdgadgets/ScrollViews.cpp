/*
 * Shows one model frame through a window that scrolls by a vertical and a horizontal bar, and
 * draws, prints, tracks, resizes, copies and stores that window. ViewHandler receives the
 * messages; frame messages go on to FrameMsg, which works out the view's corner, handles what
 * concerns the view or its model and passes the rest on through ToFrame. The offset vx, vy says
 * where the model's top-left corner lies against the view's: UpdateBars derives the bars from it,
 * while MoveContent turns a bar's value back into the offset. Code that changes the offset, the
 * size or the model therefore has to call UpdateBars before the bars are drawn. Body has to run
 * before the writer W is used.
 */
#include "stdgadgets/ScrollViews.hpp"

#include <algorithm>
#include <cstdlib>

#include "gadgets/Effects.hpp"
#include "gadgets/Kept.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Report.hpp"

namespace ScrollViews {

using Messages::Send;

Texts::Writer W;
// The view whose own tracking or scrolling is under way, set through LastIs. AdjustChild compares
// it with its view to tell a move made through this view, which shifts the offset, from a change
// the model made elsewhere.
View last;

namespace {

bool done;

constexpr INTEGER hotspot = 10;  // the square at the top-left corner that drags the model
constexpr INTEGER selectCol = 15;

void Log(const char* s, bool line) {
  Texts::WriteString(W, s);
  if (line) Texts::WriteLn(W);
  // When the log does not take the text, the buffer is opened afresh, so that the words do not
  // turn up in front of the next message.
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

// Null for an empty view and also when obj holds something that is not a frame, such as the dummy
// object File can load. F->obj can thus be set while drawing and tracking treat the view as empty;
// test the one that is meant.
Display::Frame Model(View F) { return AS<Display::Frame>(F->obj); }
Gadgets::Frame AsGadget(Objects::Object o) { return AS<Gadgets::Frame>(o); }

// The view's border and bar allowances.
struct Sides {
  // The border, and the widths taken by the vertical and the horizontal bar; a bar that is off
  // counts as 0, so the content area can be computed by the same formula whichever bars are shown.
  INTEGER b, bv, bh;
  explicit Sides(View F)
      : b(F->border), bv(F->vBarOn ? barW : 0), bh(F->hBarOn ? barW : 0) {}
  INTEGER B0() const { return b > 0 ? b : 0; }  // the border where a new model is placed
};

// Narrows without a range check. Coordinate sums are formed in a wider type and cut back here, so
// a result has to fit an INTEGER.
INTEGER I(LONGINT v) { return static_cast<INTEGER>(v); }

// The model placed at the inner top-left corner.
void PlaceModel(View F) {
  // vy is 0 when the model's top edge lies on the view's top edge and falls as the model goes
  // down, vx grows to the right. With a border of 1 the model gets vy = -1 and vx = 1 + barW, or
  // vx = 1 without a vertical bar.
  Sides s(F);
  F->vy = I(-s.B0());
  F->vx = I(s.B0() + s.bv);
}

// Saves a message's origin and path and restores them on every way out.
struct Keep {
  Display::FrameMsg& M;
  INTEGER x, y;
  Objects::Object dlink;
  explicit Keep(Display::FrameMsg& m) : M(m), x(m.x), y(m.y), dlink(m.dlink) {}
  ~Keep() {
    M.x = x;
    M.y = y;
    M.dlink = dlink;
  }
};

// Sets last for the duration of a nested call.
struct LastIs {
  View saved;
  explicit LastIs(View F) : saved(last) { last = F; }
  ~LastIs() { last = saved; }
};

// Masks count from the frame's top-left pixel, with y falling downwards: a frame 50 high covers
// rows -49 to 0, hence 1 - h as the bottom row.
Display3::Mask RectMask(INTEGER w, INTEGER h) {
  auto* m = new Display3::MaskDesc();
  Display3::Open(m);
  Display3::Add(m, 0, I(1 - h), w, h);
  return m;
}

// A view without a cached mask asks its container for one, so that masks of
// frames inside it can be made.
void EnsureOwnMask(View F) {
  if (F->mask != nullptr) return;
  Display3::UpdateMaskMsg U{};
  U.F = F;
  U.res = -32768;
  Display::Broadcast(U);
  // If the broadcast brought no mask, the view's whole rectangle serves instead, so that callers
  // can count on a mask being there.
  if (F->mask == nullptr) F->mask = RectMask(F->W, F->H);
}

// Passes M to the model with its origin shifted. A receiver adds its own X and Y to M.x and M.y,
// so these are taken off here: with x = 100, vx = 13 and f->X = 5, M.x becomes 108 and the model
// finds its left edge at 113. The bottom edge follows from the top, y + H + vy, less the model's
// height. The origin is put back afterwards, because callers go on using the same message.
void ToFrame(View F, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  Display::Frame f = Model(F);
  if (f == nullptr) return;
  EnsureOwnMask(F);
  INTEGER ox = M.x, oy = M.y;
  M.x = I(x + F->vx - f->X);
  M.y = I(y + F->vy + F->H - f->Y - f->H);
  Gadgets::Send(F, x, y, f, M);
  M.x = ox;
  M.y = oy;
}

void Broadcast(Display::FrameMsg& M) { Display::Broadcast(M); }

// Goes through the display rather than straight to the view, so a caller needs to know neither the
// view's place on the screen nor how often it is shown.
void WholeFrame(View F) {
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = F;
  D.res = -1;
  Broadcast(D);
}

// The pattern is anchored at the view's corner, so a part drawn later through a narrower mask
// joins up with what is already there.
void SelectionPattern(Display3::Mask R, INTEGER col, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Display3::FillPattern(R, col, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// Bar geometry on the screen for a view at (x, y).
void VBarRect(View F, INTEGER x, INTEGER y, INTEGER& X, INTEGER& Y, INTEGER& w, INTEGER& h) {
  // The vertical bar has the full height inside the border. HBarRect starts to the right of it, so
  // the bottom-left corner belongs to the vertical bar when both are on.
  Sides s(F);
  X = I(x + s.b);
  Y = I(y + s.b);
  w = barW;
  h = I(F->H - 2 * s.b);
}
void HBarRect(View F, INTEGER x, INTEGER y, INTEGER& X, INTEGER& Y, INTEGER& w, INTEGER& h) {
  Sides s(F);
  X = I(x + s.b + s.bv);
  Y = I(y + s.b);
  w = I(F->W - 2 * s.b - s.bv);
  h = barW;
}

void DrawKnob(Display3::Mask M, INTEGER X, INTEGER Y, INTEGER w, INTEGER h, BOOLEAN vertical) {
  Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, X, Y, w, h, 1,
                         Display::replace);
  if (vertical) {
    // The grip is two pairs of lines around the centre c, at c - 2, c - 1, c + 1 and c + 2.
    // DrawKnobChange relies on these offsets and on the one-pixel edge, so a change here has to be
    // made there too.
    INTEGER c = I(Y + h / 2);
    const INTEGER rows[4] = {I(c - 2), I(c - 1), I(c + 1), I(c + 2)};
    const INTEGER cols[4] = {Display3::bottomC, Display3::topC, Display3::bottomC, Display3::topC};
    for (int i = 0; i < 4; ++i) Display3::ReplConst(M, cols[i], I(X + 2), rows[i], I(w - 4), 1, Display::replace);
  } else {
    INTEGER c = I(X + w / 2);
    const INTEGER at[4] = {I(c - 2), I(c - 1), I(c + 1), I(c + 2)};
    const INTEGER cols[4] = {Display3::topC, Display3::bottomC, Display3::topC, Display3::bottomC};
    for (int i = 0; i < 4; ++i) Display3::ReplConst(M, cols[i], at[i], I(Y + 2), 1, I(h - 4), Display::replace);
  }
}

// Rectangles that merely touch do not meet: one from 0 with width 10 and one starting at 10 share
// no pixel. An empty rectangle meets nothing.
bool Meets(INTEGER ax, INTEGER ay, INTEGER aw, INTEGER ah, INTEGER bx, INTEGER by, INTEGER bw, INTEGER bh) {
  return aw > 0 && ah > 0 && bw > 0 && bh > 0 && ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

// Draws border, fill and bars of the entire view, but lets just the piece (cx, cy, cw, ch) through
// by narrowing the mask's clip box. Every piece is thus drawn in the view's own coordinates and
// the pieces fit together. The clip box is put back at the end, since callers use the same mask
// for further pieces.
void Background(View F, INTEGER x, INTEGER y, Display3::Mask M, INTEGER col, INTEGER cx, INTEGER cy,
                INTEGER cw, INTEGER ch) {
  INTEGER sx = M->cx, sy = M->cy, sw = M->cw, sh = M->ch;
  Display3::AdjustMask(M, cx, cy, cw, ch);
  INTEGER b = F->border, w = F->W, h = F->H;
  // A border below 2 is a single raised or sunken line. From 2 on it is a black line, a white ring
  // of b - 2 and a second black line around the fill: with b = 4, black at x, white at x + 1 and x
  // + 2, black at x + 3.
  if (b < 2) {
    Display3::FilledRect3D(M, Display3::bottomC, Display3::topC, col, x, y, w, h, 1, Display::replace);
  } else {
    Display3::Rect(M, Display3::black, Display::solid, x, y, w, h, 1, Display::replace);
    if (b > 2)
      Display3::Rect(M, Display3::white, Display::solid, I(x + 1), I(y + 1), I(w - 2), I(h - 2), I(b - 2),
                     Display::replace);
    Display3::FilledRect3D(M, Display3::black, Display3::black, col, I(x + b - 1), I(y + b - 1),
                           I(w - 2 * (b - 1)), I(h - 2 * (b - 1)), 1, Display::replace);
  }
  INTEGER X, Y, bw, bh;
  if (F->vBarOn && cx <= x + 17) {
    VBarRect(F, x, y, X, Y, bw, bh);
    DrawBar(M, F->vBar, X, Y, bw, bh);
  }
  if (F->hBarOn && cy <= y + 17) {
    HBarRect(F, x, y, X, Y, bw, bh);
    DrawBar(M, F->hBar, X, Y, bw, bh);
  }
  M->cx = sx;
  M->cy = sy;
  M->cw = sw;
  M->ch = sh;
}

// Background in the parts of the view (x, y, w, h) that the model's visible
// part (X, Y, W, H) leaves free.
void CutoutBack(View F, Display3::Mask M, INTEGER X, INTEGER Y, INTEGER Wd, INTEGER Ht, INTEGER x,
                INTEGER y, INTEGER w, INTEGER h) {
  // A piece outside the mask's clip box, as most are when an area is drawn,
  // would draw nothing.
  auto back = [&](INTEGER cx, INTEGER cy, INTEGER cw, INTEGER ch) {
    if (cw > 0 && ch > 0 && (M == nullptr || Meets(cx, cy, cw, ch, M->cx, M->cy, M->cw, M->ch)))
      Background(F, x, y, M, Views::background, cx, cy, cw, ch);
  };
  // With no part of the model visible, the whole view is background.
  if (Wd <= 0 || Ht <= 0) {
    back(x, y, w, h);
    return;
  }
  // Up to four strips are drawn: below and above the model at full width, then left and right of
  // it just on the rows it occupies, so no strip overlaps another. In a view (0, 0, 100, 100) with
  // a model at (20, 30, 50, 40) they are (0, 0, 100, 30), (0, 70, 100, 30), (0, 30, 20, 40) and
  // (70, 30, 30, 40).
  if (y < Y) back(x, y, w, std::min<INTEGER>(h, I(Y - y)));
  if (Y + Ht < y + h) back(x, I(Y + Ht), w, std::min<INTEGER>(h, I(y + h - Y - Ht)));
  INTEGER b0 = std::max(y, Y), b1 = std::min<INTEGER>(I(y + h), I(Y + Ht));
  if (b1 > b0) {
    if (x < X) back(x, b0, std::min<INTEGER>(w, I(X - x)), I(b1 - b0));
    if (X + Wd < x + w) back(I(X + Wd), b0, std::min<INTEGER>(w, I(x + w - X - Wd)), I(b1 - b0));
  }
}

// Cuts the rectangle down to its common part with (X, Y, Wd, Ht). The right and top edges are
// taken first, while x and y still hold their old values. If the two lie apart, w or h comes out
// zero or negative, which callers have to test for: x = 0, w = 50 cut to 30 with width 40 gives x
// = 30, w = 20.
void ClipTo(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER Wd, INTEGER Ht) {
  INTEGER r = std::min<INTEGER>(I(x + w), I(X + Wd)), t = std::min<INTEGER>(I(y + h), I(Y + Ht));
  x = std::max(x, X);
  y = std::max(y, Y);
  w = I(r - x);
  h = I(t - y);
}

// Draws the view (the model and what lies around it) through M.
void Draw(View F, INTEGER x, INTEGER y, Display3::Mask M, Objects::Object dlink, Display::DisplayMsg* area) {
  Sides s(F);
  INTEGER w = F->W, h = F->H;
  if (Display::Frame f = Model(F)) {
    auto* G = AsGadget(f);
    // A transparent model lets the background show through, so that is drawn under it in full. For
    // an opaque one it is enough to fill what the model leaves free.
    if (G != nullptr && IN(Gadgets::transparent, G->state)) {
      Background(F, x, y, M, Views::background, x, y, w, h);
    } else {
      INTEGER mx = I(x + F->vx), my = I(y + h + F->vy - f->H), mw = f->W, mh = f->H;
      ClipTo(mx, my, mw, mh, I(x + s.b + s.bv), I(y + s.b + s.bh), I(w - 2 * s.b - s.bv), I(h - 2 * s.b - s.bh));
      CutoutBack(F, M, mx, my, mw, mh, x, y, w, h);
    }
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.dlink = dlink;
    D.res = -1;
    if (area == nullptr) {
      D.id = Display::full;
    } else {
      // Turns the area from view to model coordinates and cuts it to the model. In both, v is 0 at
      // the top row and negative below, and the model's top row is vy in the view. With vx = 13, a
      // model 100 wide and an area u = 0, w = 50, the model gets u = 0 and w = min(50, 113) - 13 =
      // 37.
      INTEGER u = area->u, v = area->v, aw = area->w, ah = area->h;
      D.id = Display::area;
      D.F = f;
      D.u = I(std::max<INTEGER>(u, F->vx) - F->vx);
      D.v = I(std::max<INTEGER>(v, I(F->vy + 1 - f->H)) - F->vy);
      D.w = I(std::min<INTEGER>(I(u + aw), I(F->vx + f->W)) - std::max<INTEGER>(u, F->vx));
      D.h = I(std::min<INTEGER>(I(v + ah), I(F->vy + 1)) - std::max<INTEGER>(v, I(F->vy + 1 - f->H)));
    }
    ToFrame(F, x, y, D);
  } else {
    Background(F, x, y, M, Views::background, x, y, w, h);
    Display3::CenterString(M, Display3::FG, I(x + s.b + s.bv), I(y + s.b + s.bh), I(w - 2 * s.b - s.bv),
                           I(h - 2 * s.b - s.bh), Fonts::Default, "Empty View", Display3::textmode);
  }
  // Comes last, because the pattern has to lie over the model as well as over the border and bars.
  if (IN(Gadgets::selected, F->state)) SelectionPattern(M, Display3::white, x, y, w, h);
}

void PrintKnob(Display3::Mask M, INTEGER X, INTEGER Y, INTEGER w, INTEGER h, BOOLEAN vertical) {
  INTEGER p1 = Gadgets::P(1), p2 = Gadgets::P(2), p4 = Gadgets::P(4);
  Printer3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, X, Y, w, h, p1, Display::replace);
  if (vertical) {
    INTEGER c = I(Y + h / 2);
    const INTEGER at[4] = {I(c - p2), I(c - p1), I(c + p1), I(c + p2)};
    const INTEGER cols[4] = {Display3::bottomC, Display3::topC, Display3::bottomC, Display3::topC};
    for (int i = 0; i < 4; ++i) Printer3::ReplConst(M, cols[i], I(X + p2), at[i], I(w - p4), p1, Display::replace);
  } else {
    INTEGER c = I(X + w / 2);
    const INTEGER at[4] = {I(c - p2), I(c - p1), I(c + p1), I(c + p2)};
    const INTEGER cols[4] = {Display3::topC, Display3::bottomC, Display3::topC, Display3::bottomC};
    for (int i = 0; i < 4; ++i) Printer3::ReplConst(M, cols[i], at[i], I(Y + p2), p1, I(h - p4), Display::replace);
  }
}

void PrintBar(Display3::Mask M, const Bar& bar, INTEGER X, INTEGER Y, INTEGER w, INTEGER h) {
  // The knob is scaled before Pos is asked, since w and h are already in printer units. Pos works
  // by proportion, so it serves both scales as long as bar length and knob length are in the same
  // one.
  INTEGER k = Gadgets::P(bar.knobLen), p1 = Gadgets::P(1);
  Printer3::ReplConst(M, bar.backColor, X, Y, w, h, Display::replace);
  if (bar.vertical) {
    Printer3::ReplConst(M, Display3::bottomC, I(X + w - p1), Y, p1, h, Display::replace);
    PrintKnob(M, X, Pos(bar, Y, h, k), I(w - p1), k, true);
  } else {
    Printer3::ReplConst(M, Display3::bottomC, X, I(Y + h - p1), w, p1, Display::replace);
    PrintKnob(M, Pos(bar, X, w, k), Y, k, I(h - p1), false);
  }
}

void PrintView(View F, Display::DisplayMsg& M) {
  // On the printer M.x and M.y are the view's corner itself; X and Y are not added as FrameMsg
  // does for the screen. The model's position further down is worked out here for the same reason,
  // with the offsets scaled by P, instead of through ToFrame.
  INTEGER x = M.x, y = M.y;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, x, y, M.dlink, R);
  INTEGER w = Gadgets::P(F->W), h = Gadgets::P(F->H), b = F->border, p1 = Gadgets::P(1);
  if (b < 2) {
    Printer3::FilledRect3D(R, Display3::bottomC, Display3::topC, Views::background, x, y, w, h, p1, Display::replace);
  } else {
    Printer3::Rect(R, Display3::black, Display::solid, x, y, w, h, p1, Display::replace);
    if (Gadgets::P(b - 2) > 0)
      Printer3::Rect(R, Display3::white, Display::solid, I(x + p1), I(y + p1), I(w - Gadgets::P(2)),
                     I(h - Gadgets::P(2)), Gadgets::P(b - 2), Display::replace);
    INTEGER in = std::max<INTEGER>(Gadgets::P(b - 1), 0);
    Printer3::FilledRect3D(R, Display3::black, Display3::black, Views::background, I(x + in), I(y + in),
                           I(w - 2 * in), I(h - 2 * in), p1, Display::replace);
  }
  INTEGER pb = Gadgets::P(b), x1 = I(x + pb), y1 = I(y + pb), w1 = I(w - 2 * pb), h1 = I(h - 2 * pb);
  INTEGER bar = Gadgets::P(barW);
  if (F->vBarOn) {
    PrintBar(R, F->vBar, x1, y1, bar, h1);
    // The vertical bar takes its width off the remaining area before the horizontal bar is
    // printed, which gives the same corner as on the screen.
    x1 = I(x1 + bar);
    w1 = I(w1 - bar);
  }
  if (F->hBarOn) PrintBar(R, F->hBar, x1, y1, w1, bar);
  Display::Frame f = Model(F);
  if (f == nullptr) {
    Printer3::CenterString(R, Display3::textC, x1, y1, w1, h1, Fonts::Default, "Empty View", Display::paint);
    return;
  }
  Display::DisplayMsg D{};
  D.device = Display::printer;
  D.id = Display::full;
  D.F = f;
  D.dlink = M.dlink;
  D.res = -1;
  D.x = I(x + Gadgets::P(F->vx + f->X));
  D.y = I(y + h + Gadgets::P(F->vy + f->Y - f->H));
  Gadgets::Send(F, x, y, f, D);
}

}  // namespace

// ---------------------------------------------------------------- bars

void InitBar(Bar& bar, LONGINT max, LONGINT min, LONGINT value, INTEGER col, BOOLEAN vertical,
             INTEGER len) {
  bar.max = max;
  bar.min = min;
  bar.value = value;
  bar.backColor = col;
  bar.vertical = vertical;
  // The knob gives up one pixel per unit of range but keeps at least minKnob: length 100 and a
  // range of 30 leave 70 if minKnob is smaller. UpdateBars replaces this by a length in proportion
  // to what is visible.
  bar.knobLen = I(std::max<LONGINT>(len - std::labs(max - min), minKnob));
}

namespace {

// The knob's length for the visible share vis of total, on a bar len long.
INTEGER KnobLen(int64_t vis, int64_t total, INTEGER len) {
  // The knob takes the same share of the bar as the visible part has of the total: 80 visible of
  // 200 on a bar of 92 gives 7360 / 200 = 36. It is raised to minKnob if the bar is longer than
  // that, so that it can still be grabbed, and does not exceed the bar. Computed in 64 bits
  // because vis * len may outgrow an INTEGER.
  if (total <= 0) return std::max<INTEGER>(len, 0);
  int64_t k = DIV<int64_t>(vis * len, total);
  if (k > len) return std::max<INTEGER>(len, 0);
  if (k < minKnob && len >= minKnob + 1) k = minKnob;
  return static_cast<INTEGER>(std::max<int64_t>(k, 0));
}

}  // namespace

// Derives range, value and knob of the bars that are on from offset, sizes and border. The range
// takes in 0 and the present position, so min <= 0 <= max holds, and min == max means that value
// is 0 too. A model moved beyond its normal limits widens the range rather than being pulled back.
void UpdateBars(View F) {
  Sides s(F);
  Display::Frame f = Model(F);
  if (F->vBarOn) {
    Bar& v = F->vBar;
    INTEGER L = I(F->H - 2 * s.b), visH = I(L - s.bh);
    if (f == nullptr) {
      v.max = v.min = v.value = 0;
      v.knobLen = std::max<INTEGER>(L, 0);
    } else {
      // t is how far the model is scrolled up. With 80 rows visible, a model of 200 and t = 30,
      // the range is 0 to 120; 90 rows remain below and 30 above, so the total is 90 + 30 + 80 =
      // 200. The horizontal bar takes no part in the content but lies beside the vertical one,
      // hence visH for the share and L for the bar.
      int64_t t = F->vy + s.b, mh = f->H;
      v.min = std::min<int64_t>(t, 0);
      v.max = std::max<int64_t>({mh - visH, t, 0});
      v.value = t;
      if (v.min == v.max) {
        v.knobLen = std::max<INTEGER>(L, 0);
      } else {
        int64_t over = std::max<int64_t>(0, std::max<int64_t>(mh, visH) - visH - t);
        v.knobLen = KnobLen(visH, over + std::max<int64_t>(t, 0) + visH, L);
      }
    }
  }
  if (F->hBarOn) {
    Bar& hb = F->hBar;
    INTEGER L = I(F->W - 2 * s.b - s.bv);
    if (f == nullptr) {
      hb.max = hb.min = hb.value = 0;
      hb.knobLen = std::max<INTEGER>(L, 0);
    } else {
      // Scrolling to the right moves the model left, so the values here are negative: with L =
      // 100, a model 250 wide and sx = -40 the range is -150 to 0, 110 columns are hidden on the
      // right and 40 on the left, and the knob gets 100 * 100 / 250 = 40.
      int64_t sx = F->vx - s.b - s.bv, mw = f->W;
      hb.min = std::min<int64_t>({sx, 0, L - mw});
      hb.max = std::max<int64_t>(sx, 0);
      hb.value = sx;
      if (hb.min == hb.max) {
        hb.knobLen = std::max<INTEGER>(L, 0);
      } else {
        int64_t over = std::max<int64_t>(0, std::max<int64_t>(mw, L) - L + sx);
        int64_t under = std::max<int64_t>(0, -sx);
        hb.knobLen = KnobLen(L, over + under + L, L);
      }
    }
  }
}

// Places the knob with max at p0 and min at the far end. As y grows upwards, a vertical knob at
// value 0 sits at the top: with max = 120, min = 0, length 92 and knob 36, value 0 gives p0 + 56
// and value 30 gives p0 + 90 * 56 / 120 = p0 + 42. A bar whose max lies below its min is handled
// in the second branch; values outside the range stop at its ends.
INTEGER Pos(const Bar& bar, INTEGER p0, INTEGER len, INTEGER knob) {
  if (bar.max == bar.min) return p0;
  int64_t v = 0;
  if (bar.max > bar.min) {
    if (bar.value > bar.max) return p0;
    v = std::max(bar.value, bar.min);
  } else {
    if (bar.value < bar.max) return p0;
    v = std::min(bar.value, bar.min);
  }
  int64_t span = std::llabs(static_cast<int64_t>(bar.min) - bar.max);
  return I(p0 + DIV<int64_t>(std::llabs(v - bar.max) * (len - knob), span));
}

// The reverse of Pos: the value that puts the middle of the knob under the mouse at m. With max =
// 120, min = 0, p0 = 0, length 92 and knob 36, m = 60 gives 120 - 42 * 120 / 56 = 30. The clamp
// matters because the mouse may be dragged past the ends of the bar. With an empty range, or a
// knob with no room to move, the result is 0.
LONGINT Value(const Bar& bar, INTEGER m, INTEGER p0, INTEGER len, INTEGER knob) {
  if (bar.min == bar.max || knob >= len) return 0;
  int64_t v = bar.max + DIV<int64_t>((static_cast<int64_t>(m) - p0 - knob / 2) *
                                         (static_cast<int64_t>(bar.min) - bar.max),
                                     len - knob);
  int64_t lo = std::min(bar.min, bar.max), hi = std::max(bar.min, bar.max);
  return static_cast<LONGINT>(std::clamp<int64_t>(v, lo, hi));
}

void DrawBar(Display3::Mask M, const Bar& bar, INTEGER X, INTEGER Y, INTEGER w, INTEGER h) {
  // Marks such as the cursor are taken off first, or they would later put back the old pixels over
  // the new bar.
  Tavlin::RemoveMarks(X, Y, w, h);
  Display3::ReplConst(M, bar.backColor, X, Y, w, h, Display::replace);
  if (bar.vertical) {
    // Two separator lines lie between bar and content, so the knob is two pixels narrower than the
    // bar; in the horizontal bar they are its two top rows.
    Display3::ReplConst(M, Display3::topC, I(X + w - 2), Y, 1, h, Display::replace);
    Display3::ReplConst(M, Display3::bottomC, I(X + w - 1), Y, 1, h, Display::replace);
    DrawKnob(M, X, Pos(bar, Y, h, bar.knobLen), I(w - 2), bar.knobLen, true);
  } else {
    Display3::ReplConst(M, Display3::topC, X, I(Y + h - 1), w, 1, Display::replace);
    Display3::ReplConst(M, Display3::bottomC, X, I(Y + h - 2), w, 1, Display::replace);
    DrawKnob(M, Pos(bar, X, w, bar.knobLen), Y, bar.knobLen, I(h - 2), false);
  }
}

namespace {

// Whether the area (u, v, w, h) of the view, v from its top, meets a bar.
bool AreaMeetsBars(View F, INTEGER u, INTEGER v, INTEGER w, INTEGER h) {
  // v counts from the top row, so the area's bottom row in a view placed at 0 is H - 1 + v: with H
  // = 100, v = -99 is row 0.
  INTEGER y = I(F->H - 1 + v), X, Y, bw, bh;
  if (F->vBarOn) {
    VBarRect(F, 0, 0, X, Y, bw, bh);
    if (Meets(u, y, w, h, X, Y, bw, bh)) return true;
  }
  if (F->hBarOn) {
    HBarRect(F, 0, 0, X, Y, bw, bh);
    if (Meets(u, y, w, h, X, Y, bw, bh)) return true;
  }
  return false;
}

// Makes the next MoveContent step draw its bar in full. Call it wherever the bars' pixels may have
// changed by other means than such a step.
void ForgetBars(View F) {
  F->vTrace.valid = false;
  F->hTrace.valid = false;
}

// Whether a message leaves the bars' pixels alone: a redraw of an area of
// the view that keeps clear of both bars draws nothing outside that area.
bool SparesBars(View F, Objects::ObjMsg& M) {
  auto* D = AS<Display::DisplayMsg*>(&M);
  return D != nullptr && D->device == Display::screen && D->id == Display::area && D->F == F &&
         !AreaMeetsBars(F, D->u, D->v, D->w, D->h);
}

BarTrace* TraceOf(View F, const Bar& bar) {
  // Told apart by address: a bar that is not one of the view's own has no trace and is drawn in
  // full at each step.
  if (&bar == &F->vBar) return &F->vTrace;
  if (&bar == &F->hBar) return &F->hTrace;
  return nullptr;
}

// What drawing the bar (X, Y, w, h) through M with its knob at pos leaves
// on the screen. Not valid when the mask is more than one rectangle or the
// view is selected: its selection lies over the bar where a full drawing
// would take it away.
BarTrace TraceNow(View F, Display3::Mask M, const Bar& bar, INTEGER X, INTEGER Y, INTEGER w, INTEGER h,
                  INTEGER pos) {
  BarTrace t;
  t.X = X;
  t.Y = Y;
  t.w = w;
  t.h = h;
  t.col = bar.backColor;
  t.pos = pos;
  t.len = bar.knobLen;
  Display::GetClip(t.cx, t.cy, t.cw, t.ch);
  INTEGER rx, ry, rw, rh;
  if (M == nullptr || IN(Gadgets::selected, F->state) || !Display3::Rectangular(M, rx, ry, rw, rh)) return t;
  // Drawing is limited by the mask's rectangle and by its clip box, so their common part is what
  // the next step has to match.
  ClipTo(rx, ry, rw, rh, M->cx, M->cy, M->cw, M->ch);
  t.mx = rx;
  t.my = ry;
  t.mw = rw;
  t.mh = rh;
  t.valid = true;
  return t;
}

// Whether a, drawn before, and b differ in nothing but the knob's place.
bool SameButKnob(const BarTrace& a, const BarTrace& b) {
  return a.valid && b.valid && a.X == b.X && a.Y == b.Y && a.w == b.w && a.h == b.h && a.mx == b.mx &&
         a.my == b.my && a.mw == b.mw && a.mh == b.mh && a.cx == b.cx && a.cy == b.cy && a.cw == b.cw &&
         a.ch == b.ch && a.col == b.col && a.len == b.len;
}

// Draws what DrawBar draws, but only on the rows (columns of a horizontal
// bar) where the bar with its knob at pos differs from the bar with the same
// knob at old: where one knob lies and the other does not, and at either
// knob's edges and grip. Elsewhere both look alike, row for row: fill and
// separators, or the knob's sides around its inside.
void DrawKnobChange(Display3::Mask M, const Bar& bar, INTEGER X, INTEGER Y, INTEGER w, INTEGER h,
                    INTEGER old, INTEGER pos) {
  Tavlin::RemoveMarks(X, Y, w, h);
  if (old == pos) return;
  struct Span {
    int a, b;  // from a up to b, exclusive
  };
  // Eight are enough: two for the stretches covered by one knob alone, and three for each of the
  // two knobs.
  Span s[8];
  int n = 0;
  auto add = [&](int a, int b) {
    if (a < b) s[n++] = {a, b};
  };
  const int L = bar.knobLen, lo = std::min(old, pos), hi = std::max(old, pos);
  // With L = 20 and positions 10 and 13 these are 10 to 13 and 30 to 33. With positions 10 and 50
  // the knobs lie apart and the spans are the whole knobs, 10 to 30 and 50 to 70.
  add(lo, std::min(hi, lo + L));
  add(std::max(lo + L, hi), hi + L);
  for (int p : {lo, hi}) {
    // Two pixels at either end cover the knob's edge, and the seven around the middle cover the
    // grip lines with one to spare.
    add(p, p + 2);
    add(p + L - 2, p + L);
    add(p + L / 2 - 3, p + L / 2 + 4);
  }
  // Sorted by start, so that the loop below can join spans that overlap or touch and no row is
  // drawn twice.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && s[j].a < s[j - 1].a; --j) std::swap(s[j], s[j - 1]);
  INTEGER sx = M->cx, sy = M->cy, sw = M->cw, sh = M->ch;
  const int end = bar.vertical ? Y + h : X + w;
  for (int i = 0; i < n;) {
    int a = s[i].a, b = s[i].b;
    for (++i; i < n && s[i].a <= b; ++i) b = std::max(b, s[i].b);
    // Spans may reach past the ends of the bar, for instance when the knob is very short, and are
    // cut to it.
    a = std::max(a, int(bar.vertical ? Y : X));
    b = std::min(b, end);
    if (a >= b) continue;
    if (bar.vertical) Display3::AdjustMask(M, X, I(a), w, I(b - a));
    else Display3::AdjustMask(M, I(a), Y, I(b - a), h);
    DrawBar(M, bar, X, Y, w, h);
    // The clip box is put back after each span, so that the next one is cut from the full box and
    // the caller finds its mask unchanged.
    M->cx = sx;
    M->cy = sy;
    M->cw = sw;
    M->ch = sh;
  }
}

void RestoreBars(View F, INTEGER x, INTEGER y, Objects::Object dlink) {
  ForgetBars(F);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  Tavlin::RemoveMarks(x, y, F->W, F->H);
  INTEGER X, Y, w, h;
  if (F->vBarOn) {
    VBarRect(F, x, y, X, Y, w, h);
    DrawBar(R, F->vBar, X, Y, w, h);
  }
  if (F->hBarOn) {
    HBarRect(F, x, y, X, Y, w, h);
    DrawBar(R, F->hBar, X, Y, w, h);
  }
}

}  // namespace

// ---------------------------------------------------------------- drawing

void RestoreView(View F, INTEGER x, INTEGER y, Objects::Object dlink) {
  // The trace is dropped before drawing, since the bars are about to be painted through another
  // mask or at another place than the last scroll step used.
  ForgetBars(F);
  Tavlin::RemoveMarks(x, y, F->W, F->H);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  Draw(F, x, y, R, dlink, nullptr);
}

// Draws the part (u, v, w, h) of the view, v counted from its top row. The mask keeps the drawing
// inside the area, and the area also goes to Draw, which hands the model its share so that it need
// not redraw everything.
void RestoreViewArea(View F, INTEGER x, INTEGER y, INTEGER u, INTEGER v, INTEGER w, INTEGER h,
                     Objects::Object dlink) {
  if (AreaMeetsBars(F, u, v, w, h)) ForgetBars(F);
  Tavlin::RemoveMarks(x, y, F->W, F->H);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  Display3::AdjustMask(R, I(x + u), I(y + F->H - 1 + v), w, h);
  Display::DisplayMsg A{};
  A.u = u;
  A.v = v;
  A.w = w;
  A.h = h;
  Draw(F, x, y, R, dlink, &A);
}

void MakeMask(Gadgets::View V, Display3::Mask M, BOOLEAN onScreen) {
  auto* F = AS<View>(V);
  if (F == nullptr) return;
  // Limits the mask of a frame inside the view to the content area, so that the model does not
  // draw over border and bars; InitView installs this as ClipMask. It starts from absX and absY,
  // which therefore have to hold the view's present corner, as TrackView sees to before moving the
  // model.
  Sides s(F);
  if (onScreen) {
    Display3::AdjustMask(M, I(F->absX + s.b + s.bv), I(F->absY + s.b + s.bh), I(F->W - 2 * s.b - s.bv),
                         I(F->H - 2 * s.b - s.bh));
  } else {
    Display3::AdjustMask(M, I(F->absX + Gadgets::P(s.b + s.bv)), I(F->absY + Gadgets::P(s.b + s.bh)),
                         Gadgets::P(F->W - 2 * s.b - s.bv), Gadgets::P(F->H - 2 * s.b - s.bh));
  }
}

// ---------------------------------------------------------------- scrolling

void MoveContent(Bar& bar, Display3::Mask M, INTEGER X, INTEGER Y, INTEGER Wd, INTEGER Ht, View F,
                 Objects::Object dlink) {
  if (Model(F) == nullptr) return;
  // The bar as DrawBar draws it: only where the knob changed when the last
  // step left it drawn just so.
  BarTrace* trace = TraceOf(F, bar);
  BarTrace now = TraceNow(F, M, bar, X, Y, Wd, Ht,
                          bar.vertical ? Pos(bar, Y, Ht, bar.knobLen) : Pos(bar, X, Wd, bar.knobLen));
  if (trace != nullptr && SameButKnob(*trace, now)) DrawKnobChange(M, bar, X, Y, Wd, Ht, trace->pos, now.pos);
  else DrawBar(M, bar, X, Y, Wd, Ht);
  // Kept for the next step unless drawing the strip below brings the view
  // anything else.
  if (trace != nullptr) *trace = now;
  Sides s(F);
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::area;
  D.F = F;
  D.dlink = dlink;
  D.res = -1;
  // Works back from the bar's corner to the view's, less F->X and F->Y, because FrameMsg will add
  // these again when the message arrives.
  D.x = I(X - s.b - F->X - (bar.vertical ? 0 : s.bv));
  D.y = I(Y - s.b - F->Y);
  INTEGER cx, cy, cw, ch;
  LONGINT d;
  if (!bar.vertical) {
    cx = X;
    cy = I(Y + barW);
    cw = Wd;
    ch = I(F->H - barW - 2 * s.b);
    // d is how far the image has to move: to the right if positive here, upwards if positive for
    // the vertical bar. It is taken from the old offset, so it has to be computed before vx or vy
    // is set.
    d = (s.b + bar.value + s.bv) - F->vx;
    F->vx = I(s.b + bar.value + s.bv);
  } else {
    cx = I(X + barW);
    cy = I(Y + s.bh);
    cw = I(F->W - barW - 2 * s.b);
    ch = I(Ht - s.bh);
    d = bar.value - (F->vy + s.b);
    F->vy = I(F->vy + d);
  }
  Tavlin::RemoveMarks(cx, cy, cw, ch);
  // The strip to draw: all of the content area unless the mask is one rectangle.
  INTEGER sx = cx, sy = cy, sw = cw, sh = ch;
  INTEGER rx, ry, rw, rh;
  // Pixels can be shifted only if the visible part is one rectangle; otherwise the copy would
  // carry along parts of frames lying over the view. In that case the whole content area is
  // redrawn.
  if (Display3::Rectangular(M, rx, ry, rw, rh)) {
    INTEGER L = cx, B = cy, Wv = cw, Hv = ch;
    ClipTo(L, B, Wv, Hv, rx, ry, rw, rh);
    ClipTo(L, B, Wv, Hv, M->cx, M->cy, M->cw, M->ch);
    LONGINT R = L + Wv, T = B + Hv, n = d >= 0 ? d : -d;
    if (!bar.vertical) {
      LONGINT keep = Wv - n;
      if (keep >= 1 && Hv > 0) {
        if (d >= 0) Display::CopyBlock(L, B, keep, Hv, L + n, B, Display::replace);
        else Display::CopyBlock(L + n, B, keep, Hv, L, B, Display::replace);
      }
      sx = I(d >= 0 ? L : R - n);
      sw = I(keep >= 1 ? n : Wv);
      if (keep < 1) sx = L;
    } else {
      // What stays visible is copied and just the uncovered strip is drawn. With 80 rows and d =
      // 30, the lower 50 rows move up by 30 and the bottom 30 are drawn. If the step is as long as
      // the area or longer, nothing can be kept and the whole area is drawn.
      LONGINT keep = Hv - n;
      if (keep >= 1 && Wv > 0) {
        if (d >= 0) Display::CopyBlock(L, B, Wv, keep, L, B + n, Display::replace);
        else Display::CopyBlock(L, B + n, Wv, keep, L, B, Display::replace);
      }
      sy = I(d >= 0 ? B : T - n);
      sh = I(keep >= 1 ? n : Hv);
      if (keep < 1) sy = B;
    }
  }
  INTEGER vx0 = I(D.x + F->X), top = I(D.y + F->Y + F->H - 1);
  D.u = I(sx - vx0);
  D.v = I(sy - top);
  D.w = sw;
  D.h = sh;
  // Sent to the view itself, so it arrives at RestoreViewArea with the new offset. The strip keeps
  // clear of the bars, so ViewHandler leaves the trace just stored valid for the next step.
  F->handle(F, D);
}

namespace {

// Moves the model to where the bar's value says, used to undo a drag. It does so by a ModifyMsg,
// unlike MoveContent, and leaves the offset to AdjustChild.
void AdjustChildToBar(View F, Bar& bar) {
  Display::Frame f = Model(F);
  if (f == nullptr) return;
  Sides s(F);
  INTEGER dX = 0, dY = 0;
  if (!bar.vertical) {
    if (!F->hBarOn) return;
    dX = I(s.b + F->hBar.value + s.bv - F->vx);
  } else {
    if (!F->vBarOn) return;
    dY = I(F->vBar.value - s.b - F->vy);
  }
  if (dX == 0 && dY == 0) return;
  {
    // Needed for the move to take effect: with last set to another view, AdjustChild would find
    // the size unchanged and return without touching the offset.
    LastIs l(F);
    Display::ModifyMsg M{};
    M.F = f;
    M.id = Display::move;
    M.mode = Display::state;
    M.dX = dX;
    M.dY = dY;
    M.X = I(f->X + dX);
    M.Y = I(f->Y + dY);
    M.W = f->W;
    M.H = f->H;
    Broadcast(M);
  }
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::area;
  D.F = F;
  D.res = -1;
  D.u = s.bv;
  D.v = I(s.bh - F->H);
  D.w = I(F->W - s.bv);
  D.h = I(F->H - s.bh);
  Broadcast(D);
}

void TrackBar(View F, Tavlin::InputMsg& M, Bar& bar, INTEGER X, INTEGER Y, INTEGER Wd, INTEGER Ht) {
  Display3::Mask R = nullptr, C = nullptr;
  Gadgets::MakeMask(F, I(M.x + F->X), I(M.y + F->Y), M.dlink, R);
  // Scrolling draws through a copy, so that narrowing its clip box does not touch the mask
  // MakeMask returned.
  Display3::Copy(R, C);
  LONGINT old = bar.value, lastV = old;
  // Collects the keys pressed at some time during the drag; the decision at the end depends on
  // this sum and not on the last state.
  SET keysum = M.keys;
  INTEGER p0 = bar.vertical ? Y : X, len = bar.vertical ? Ht : Wd;
  do {
    LONGINT v = Value(bar, bar.vertical ? M.Y : M.X, p0, len, bar.knobLen);
    // Range and knob length stay as they were while the key is held, because UpdateBars is not
    // called in the loop. The same mouse position thus keeps giving the same value.
    if (v != lastV) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      bar.value = v;
      MoveContent(bar, C, X, Y, Wd, Ht, F, M.dlink);
    }
    Input::Mouse(M.keys, M.X, M.Y);
    keysum |= M.keys;
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::FlatHand, M.X, M.Y);
    lastV = v;
  } while (M.keys != 0);
  // Having pressed all three keys cancels the drag and goes back to the value it began with.
  if (keysum == (SETOF(Input::left) | SETOF(Input::middle) | SETOF(Input::right))) {
    bar.value = old;
    AdjustChildToBar(F, bar);
  } else {
    // The range includes the present position, so it may shrink once the model is back within its
    // limits. The knob can change its length with it, hence the full drawing.
    UpdateBars(F);
    ForgetBars(F);
    DrawBar(C, bar, X, Y, Wd, Ht);
  }
  M.res = 0;
}

void TrackSelectChild(View F, Tavlin::InputMsg& M, Gadgets::Frame model, INTEGER x, INTEGER y) {
  Display::SelectMsg S{};
  S.F = model;
  S.dlink = M.dlink;
  S.res = -1;
  // Toggles the selection. F->time records when the model was selected through this view and 0
  // means it is not; Select and Neutralize go by it.
  if (!IN(Gadgets::selected, model->state)) {
    S.id = Display::select;
    ToFrame(F, x, y, S);
    F->time = Tavlin::Time();
  } else {
    S.id = Display::deselect;
    ToFrame(F, x, y, S);
    F->time = 0;
  }
  Tavlin::FadeCursor(Tavlin::Mouse);
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = model;
  D.res = -1;
  Broadcast(D);
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    sum |= keys;
  }
  M.res = 0;
  // Further keys pressed while the right one is held choose an action: left takes the model out of
  // the view, middle inserts a shallow copy at the caret. With the right key alone it stays at the
  // selection.
  if (sum == (SETOF(Input::right) | SETOF(Input::left))) {
    F->obj = nullptr;
    UpdateBars(F);
    Gadgets::Update(F);
  } else if (sum == (SETOF(Input::right) | SETOF(Input::middle))) {
    Objects::CopyMsg C{};
    C.id = Objects::shallow;
    Objects::Stamp(C);
    Send(model, C);
    if (C.obj != nullptr) {
      // slink chains objects into a list; cleared, it lets the copy go in by itself.
      C.obj->slink = nullptr;
      Gadgets::Integrate(C.obj);
    }
  }
}

// One-pixel lines inside the view's border that drag the model.
BOOLEAN InBorder(INTEGER mx, INTEGER my, INTEGER X, INTEGER Y, INTEGER Wd, INTEGER Ht) {
  // In a small view the lines move closer to the edge: a quarter of the side, but at least 2 and
  // at most gravity. If gravity is 5, a width of 12 puts them 3 pixels in, so that opposite lines
  // do not meet in the middle.
  INTEGER g = Effects::gravity, gx = g, gy = g;
  if (!(Wd > 3 * g && Ht > 3 * g)) {
    gx = std::min<INTEGER>(g, std::max<INTEGER>(2, I(Wd / 4)));
    gy = std::min<INTEGER>(g, std::max<INTEGER>(2, I(Ht / 4)));
  }
  bool inside = Effects::Inside(mx, my, X, Y, Wd, Ht);
  return inside && (mx == X + gx || my == Y + gy || mx == X + Wd - gx - 1 || my == Y + Ht - gy - 1);
}

BOOLEAN InHotspot(INTEGER mx, INTEGER my, INTEGER X, INTEGER Y, INTEGER Wd, INTEGER Ht) {
  return Effects::Inside(mx, my, X, I(Y + Ht - hotspot), hotspot, hotspot) || InBorder(mx, my, X, Y, Wd, Ht);
}

void Locate(View F, Display::LocateMsg& L, INTEGER x, INTEGER y) {
  Sides s(F);
  if (Display::Frame f = Model(F)) {
    INTEGER mx = I(x + F->vx), my = I(y + F->H + F->vy - f->H), mw = f->W, mh = f->H;
    // Only the visible part of the model counts; a point over the border or a bar belongs to the
    // view even if the model extends beneath it.
    ClipTo(mx, my, mw, mh, I(x + s.b + s.bv), I(y + s.b + s.bh), I(F->W - 2 * s.b - s.bv), I(F->H - 2 * s.b - s.bh));
    if (mw > 0 && mh > 0 && Effects::Inside(L.X, L.Y, mx, my, mw, mh)) {
      INTEGER ox = L.x, oy = L.y;
      Display::Frame oF = L.F;
      Objects::Object od = L.dlink;
      // The model starts with an unanswered message. Origin, F and dlink are put back afterwards,
      // while loc and what goes with it stay as the model set them.
      L.F = nullptr;
      L.dlink = nullptr;
      L.loc = nullptr;
      L.res = -1;
      L.x = I(x + F->vx - f->X);
      L.y = I(y + F->vy + F->H - f->Y - f->H);
      Send(f, L);
      L.x = ox;
      L.y = oy;
      L.F = oF;
      L.dlink = od;
    }
  }
  // Nothing inside claimed the point, so the view answers, with u and v counted from its top-left
  // pixel and v negative downwards.
  if (L.loc == nullptr) {
    L.loc = F;
    L.u = I(L.X - x);
    L.v = I(L.Y - (y + F->H - 1));
  }
  L.res = 0;
}

// Finds out what lies under the mouse, offers the event to the model, and acts itself if the model
// did not take it. A point over a bar locates the view, which leaves m null; that is how the
// middle key reaches the bars further down.
void TrackView(View F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Display::LocateMsg L{};
  L.X = M.X;
  L.Y = M.Y;
  L.x = M.x;
  L.y = M.y;
  L.dlink = M.dlink;
  L.res = -1;
  F->handle(F, L);
  Display::Frame m = L.loc != F ? Model(F) : nullptr;
  bool hot = InHotspot(M.X, M.Y, x, y, F->W, F->H);
  if (m != nullptr && !hot) {
    LastIs l(F);
    ToFrame(F, x, y, M);
  }
  // A res of 0 or more means the model has dealt with the event.
  if (M.res >= 0) return;
  LastIs l(F);
  auto* g = AsGadget(m);
  bool locked = IN(Gadgets::contentsLocked, F->state);
  Sides s(F);
  if (IN(Input::left, M.keys)) {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
  } else if (IN(Input::middle, M.keys)) {
    if (g != nullptr && !locked) {
      INTEGER gx = I(x + F->vx), gy = I(y + F->H + F->vy - g->H);
      // The model can be moved by the hotspot, or anywhere once it is selected; a middle click on
      // an unselected model that ignored it has no effect.
      bool edit = hot || IN(Gadgets::selected, g->state);
      if (!edit) return;
      // MoveFrame and SizeFrame are called directly, so what a send to the model would supply is
      // set up by hand: the origin for the model, the path through F, and absX and absY for its
      // mask. Keep restores the message, and F->dlink is put back below.
      Keep k(M);
      Objects::Object vd = F->dlink;
      M.x = I(x + F->vx - g->X);
      M.y = I(y + F->vy + F->H - g->Y - g->H);
      F->dlink = M.dlink;
      M.dlink = F;
      F->absX = x;
      F->absY = y;
      if (!hot && Effects::InCorner(M.X, M.Y, gx, gy, g->W, g->H) && !IN(Gadgets::fixedSize, g->state))
        Gadgets::SizeFrame(g, M);
      else
        Gadgets::MoveFrame(g, M);
      F->dlink = vd;
      M.res = 0;
    } else {
      INTEGER X, Y, w, h;
      VBarRect(F, x, y, X, Y, w, h);
      if (F->vBarOn && Effects::Inside(M.X, M.Y, X, Y, w, h)) {
        TrackBar(F, M, F->vBar, X, Y, w, h);
      } else if (F->hBarOn && Effects::Inside(M.X, M.Y, I(x + s.b), I(y + s.b), I(F->W - 2 * s.b), barW)) {
        HBarRect(F, x, y, X, Y, w, h);
        TrackBar(F, M, F->hBar, X, Y, w, h);
      } else {
        Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
      }
    }
  } else if (IN(Input::right, M.keys)) {
    if (g != nullptr && !locked) TrackSelectChild(F, M, g, x, y);
    else Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
  }
}

// ---------------------------------------------------------------- size changes

void TakeGeometry(View F, Display::ModifyMsg& M) {
  // A view reached twice by one message takes the new rectangle once. A stamp of 0 does not count
  // as seen, so unstamped messages are carried out.
  if (M.stamp == F->stamp && M.stamp != 0) return;
  F->X = M.X;
  F->Y = M.Y;
  F->W = M.W;
  F->H = M.H;
  UpdateBars(F);
  // The old mask was made for the old size; a null mask in the message announces that it no longer
  // holds.
  Display3::OverlapMsg O{};
  O.F = F;
  O.M = nullptr;
  O.res = -1;
  Send(F, O);
  F->stamp = M.stamp;
}

void OwnArea(View F, Display::ModifyMsg& M, INTEGER id, INTEGER u, INTEGER v, INTEGER w, INTEGER h) {
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = id;
  D.F = F;
  D.dlink = M.dlink;
  D.x = M.x;
  D.y = M.y;
  D.res = -1;
  D.u = u;
  D.v = v;
  D.w = w;
  D.h = h;
  // The message is sent directly and not broadcast, so it is stamped here. Its origin is that of
  // M, and FrameMsg adds the new X and Y, so TakeGeometry has to come first.
  Objects::Stamp(D);
  Send(F, D);
}

void Adjust(View F, Display::ModifyMsg& M) {
  TakeGeometry(F, M);
  if (M.mode == Display::display && M.W > 0 && M.H > 0) OwnArea(F, M, Display::full, 0, 0, 0, 0);
}

void CleverAdjust(View F, Display::ModifyMsg& M) {
  // Changes the view's size while redrawing as little as it can. The message carries the new
  // rectangle and the differences, so the old one is got by subtraction. Three cases follow: the
  // top edge alone moved, the top-left corner stayed, or anything else, which Adjust redraws in
  // full.
  INTEGER oldX = I(M.X - M.dX), oldY = I(M.Y - M.dY), oldW = I(M.W - M.dW), oldH = I(M.H - M.dH);
  INTEGER b = F->border;
  bool abs = Views::Absolute(M.dlink);
  if (M.W == oldW && abs && M.X == oldX && oldH != 0 && M.Y == oldY) {
    // Only the top edge moved: the image moves with it.
    if (oldH < M.H) {
      if (oldW > 0 && oldH > 0) Display::CopyBlock(M.X, oldY, oldW, oldH, M.X, M.Y + M.dH, Display::replace);
    } else if (oldW > 0 && M.H - b > 0) {
      // On shrinking, the image moves down with the top edge and the bottom border stays: from
      // height 100 to 80 with a border of 1, the 79 rows from 21 up go to row 1. Just the bars,
      // whose length has changed, need drawing after that.
      Display::CopyBlock(M.X, oldY + b - M.dH, oldW, M.H - b, M.X, M.Y + b, Display::replace);
    }
    TakeGeometry(F, M);
    if (oldH < M.H) WholeFrame(F);
    else RestoreBars(F, F->X, F->Y, nullptr);
    return;
  }
  if (M.X == oldX && M.Y + M.H == oldY + oldH) {
    TakeGeometry(F, M);
    if (M.mode != Display::display) return;
    INTEGER W = M.W, H = M.H, sh = 0;
    if (M.dH != 0) {
      // The strip at the bottom holds the border, the horizontal bar and, on growing, the new
      // rows. With the top edge fixed dY is -dH, so growing by 20 with a border of 1 gives 21 rows
      // plus the bar.
      sh = I((M.dH > 0 ? b - M.dY : b) + (F->hBarOn ? barW : 0));
      OwnArea(F, M, Display::area, 0, I(1 - H), W, sh);
      if (F->vBarOn) OwnArea(F, M, Display::area, 0, I(1 - H), barW, H);
    } else {
      // The width alone changed: the horizontal bar's length and knob with it.
      sh = I(b + (F->hBarOn ? barW : 0));
      OwnArea(F, M, Display::area, 0, I(1 - H), W, sh);
    }
    if (M.dW != 0) {
      // On widening, the strip begins at the old right border, which has to be painted over; on
      // narrowing, the new border alone is drawn. It stops above the bottom strip, which is
      // already done.
      INTEGER u = M.dW > 0 ? I(oldW - b) : I(W - b), w = M.dW > 0 ? I(M.dW + 1 + b) : b;
      OwnArea(F, M, Display::area, u, I(1 - H + sh), w, I(H - sh));
    }
    return;
  }
  Adjust(F, M);
}

void AdjustToFrame(View F, INTEGER x, INTEGER y, Display::ModifyMsg& M) {
  Display::Frame f = Model(F);
  if (f == nullptr) return;
  EnsureOwnMask(F);
  Keep k(M);
  // Like ToFrame, but reckons with the rectangle in the message and not with the model's present
  // one, because the model takes over M.X and M.Y and then adds those to the origin.
  M.x = I(x - M.X + F->vx);
  M.y = I(y - M.H - M.Y + F->H + F->vy);
  Gadgets::Send(F, x, y, f, M);
}

// Handles a change of the model's place or size. If it was made through this view, the offset
// follows the differences; otherwise the model keeps its top-left corner in the view, and a mere
// move elsewhere has no effect here.
void AdjustChild(View F, INTEGER x, INTEGER y, Display::ModifyMsg& M) {
  INTEGER W = F->W, H = F->H;
  INTEGER ox, oy, ow, oh;  // the model's old rectangle, relative to the view's top-left corner
  if (last == F) {
    INTEGER nx, ny;
    if (M.stamp != F->stamp) {
      nx = I(F->vx + M.dX);
      ny = I(F->vy + 1 + M.dY + M.dH - M.H);
    } else {
      nx = F->vx;
      ny = I(F->vy + 1 - M.H);
    }
    // A move that would take the model wholly out of the view is answered but not carried out,
    // since the user could no longer reach the model to bring it back.
    if (M.id == Display::move && !Effects::Intersect(nx, ny, M.W, M.H, 0, I(1 - H), W, H)) {
      M.res = 0;
      return;
    }
    // The offset is shifted once per message, even if the view is shown in several places. vy
    // follows the top edge, so growing downwards by 20, with dY = -20 and dH = 20, leaves it as it
    // is.
    if (M.stamp != F->stamp) {
      F->vx = I(F->vx + M.dX);
      F->vy = I(F->vy + M.dY + M.dH);
      F->stamp = M.stamp;
    }
    ox = I(F->vx - M.dX);
    oy = I(F->vy - M.dY + 1 - M.H);
    ow = I(M.W - M.dW);
    oh = I(M.H - M.dH);
  } else {
    if (M.dW == 0 && M.dH == 0) return;
    ox = F->vx;
    oy = I(F->vy + 1 + M.dH - M.H);
    ow = I(M.W - M.dW);
    oh = I(M.H - M.dH);
  }
  // The background the model no longer covers.
  Display3::Mask R = nullptr, C = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  Display3::Copy(R, C);
  INTEGER top = I(y + H - 1);
  // The mask becomes the old rectangle less the new one. Under a transparent model the new one is
  // not taken out, because the background has to be fresh there as well.
  Display3::Intersect(C, I(x + ox), I(top + oy), ow, oh);
  auto* g = AsGadget(Model(F));
  if (g == nullptr || !IN(Gadgets::transparent, g->state))
    Display3::Subtract(C, I(x + F->vx), I(top + F->vy + 1 - M.H), M.W, M.H);
  INTEGER b = F->border;
  Background(F, x, y, C, Views::background, I(x + b), I(y + b), I(W - 2 * b), I(H - 2 * b));
  // The order matters: background first, then the model, which takes its new size here, and after
  // that UpdateBars, which needs that size.
  AdjustToFrame(F, x, y, M);
  UpdateBars(F);
  RestoreBars(F, x, y, M.dlink);
  if (IN(Gadgets::selected, F->state)) SelectionPattern(R, selectCol, x, y, W, H);
}

// ---------------------------------------------------------------- dropping

bool AcrossLibraries(Objects::Object taker, Objects::Object obj) {
  // An object in a library with a name may not be taken into an object of another library; without
  // a library on either side there is no conflict.
  return taker->lib != nullptr && obj->lib != nullptr && taker->lib != obj->lib && obj->lib->name[0] != 0;
}

void Consume(View F, INTEGER x, INTEGER y, Display::ConsumeMsg& M) {
  if (M.id != Display::drop || M.F != F) {
    ToFrame(F, x, y, M);
    return;
  }
  // A drop on the view counts as dealt with even if it is then refused, because the view already
  // has a model or the object is not a frame.
  M.res = 0;
  auto* f = AS<Display::Frame>(M.obj);
  if (F->obj != nullptr || f == nullptr) return;
  f->slink = nullptr;
  // Checked before the frame is removed from where it was, so that a refusal leaves it in place.
  if (Gadgets::Recursive(F, f)) {
    Log("Not allowed, will cause recursive structures", false);
    return;
  }
  if (F->lib != nullptr && AcrossLibraries(F, f)) {
    Log("Across library movement not allowed", false);
    return;
  }
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = f;
  // The remove message has to go out before F->obj is set: FrameMsg clears the model when a
  // message removing it arrives, and would drop the new one again.
  Broadcast(C);
  F->obj = f;
  f->X = f->Y = 0;
  PlaceModel(F);
  if (auto* g = AsGadget(f)) {
    if (IN(Gadgets::selected, g->state)) F->time = Tavlin::Time();
    // The view becomes transparent exactly when its model is, so that what lies behind can show
    // through both.
    F->state = g->state & SETOF(Gadgets::transparent);
    // The mask belongs to the frame's former place.
    g->mask = nullptr;
  }
  // Binds the model to the library the view belongs to, so that the two can be stored together.
  if (F->lib != nullptr) {
    Objects::BindMsg B{};
    B.lib = F->lib;
    Send(f, B);
  }
  UpdateBars(F);
  Gadgets::Update(F);
}

// ---------------------------------------------------------------- objects

void UpdateMask(View F, INTEGER x, INTEGER y, Display3::UpdateMaskMsg& M) {
  Display::Frame f = Model(F);
  if (f != nullptr && M.F == f) {
    Display3::OverlapMsg O{};
    O.F = f;
    // The model gets its full rectangle as mask, even where it is scrolled out of sight; limiting
    // it to the content area is the task of MakeMask.
    O.M = RectMask(f->W, f->H);
    O.res = -1;
    ToFrame(F, x, y, O);
    M.res = 0;
  } else if (M.F == F) {
    F->mask = RectMask(F->W, F->H);
  } else {
    ToFrame(F, x, y, M);
  }
}

void AnswerBool(Objects::AttrMsg& M, BOOLEAN b) {
  M.class_ = Objects::Bool;
  M.b = b;
  M.res = 0;
}

void ViewAttr(View F, Objects::AttrMsg& M) {
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("ScrollViews.NewView", M.s);
      M.res = 0;
    } else if (STREQ(M.name, "LineupHY")) {
      M.class_ = Objects::Int;
      M.i = F->H - Fonts::Default->height;
      M.res = 0;
    } else if (STREQ(M.name, "VScrollBar")) {
      AnswerBool(M, F->vBarOn);
    } else if (STREQ(M.name, "HScrollBar")) {
      AnswerBool(M, F->hBarOn);
    } else if (STREQ(M.name, "Locked")) {
      AnswerBool(M, IN(Gadgets::contentsLocked, F->state));
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::set) {
    bool mine = STREQ(M.name, "VScrollBar") || STREQ(M.name, "HScrollBar") || STREQ(M.name, "Locked");
    if (!mine) {
      Gadgets::framehandle(F, M);
      return;
    }
    // A value of the wrong class leaves res untouched, so the sender sees that the attribute was
    // not set.
    if (M.class_ != Objects::Bool) return;
    if (STREQ(M.name, "VScrollBar")) {
      if (M.b != F->vBarOn) {
        F->vBarOn = M.b;
        // The model moves with the left edge of the content area, so the scroll position stays the
        // same. It must happen only on a real change, or setting the value again would shift the
        // model once more. The horizontal bar needs no such step, as vy counts from the top.
        // Nothing is drawn here, unlike in SetBars.
        F->vx = I(F->vx + (M.b ? barW : -barW));
      }
      UpdateBars(F);
    } else if (STREQ(M.name, "HScrollBar")) {
      F->hBarOn = M.b;
      UpdateBars(F);
    } else {
      F->state = M.b ? INCL(F->state, Gadgets::contentsLocked) : EXCL(F->state, Gadgets::contentsLocked);
    }
    M.res = 0;
  } else if (M.id == Objects::enum_) {
    M.Enum("HScrollBar");
    M.Enum("VScrollBar");
    M.Enum("Locked");
    Gadgets::framehandle(F, M);
  }
}

void ViewLinks(View F, Objects::LinkMsg& M) {
  if (M.id == Objects::set && STREQ(M.name, "Model")) {
    // A new model starts at the inner top-left corner, while setting the same one again keeps the
    // scroll position.
    if (M.obj != F->obj) {
      F->obj = M.obj;
      PlaceModel(F);
      UpdateBars(F);
    }
    M.res = 0;
    return;
  }
  Gadgets::framehandle(F, M);
}

void StoreBar(Files::Rider& R, BOOLEAN on, const Bar& bar) {
  Files::WriteBool(R, on);
  // For a bar that is off, the flag is all that is written; LoadBar reads by the same rule and in
  // the same order. knobLen is not stored, since UpdateBars derives it.
  if (!on) return;
  Files::WriteInt(R, bar.backColor);
  Files::WriteNum(R, bar.max);
  Files::WriteNum(R, bar.min);
  Files::WriteNum(R, bar.value);
}

void LoadBar(Files::Rider& R, BOOLEAN& on, Bar& bar) {
  Files::ReadBool(R, on);
  if (!on) return;
  Files::ReadInt(R, bar.backColor);
  Files::ReadNum(R, bar.max);
  Files::ReadNum(R, bar.min);
  Files::ReadNum(R, bar.value);
}

void File(View F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    // The view's own fields come before the frame's, and the load branch reads them in the same
    // order. A field added to one branch has to be added at the same place in the other.
    Files::WriteNum(M.R, version);
    Files::WriteInt(M.R, F->vx);
    Files::WriteInt(M.R, F->vy);
    Files::WriteInt(M.R, F->border);
    StoreBar(M.R, F->vBarOn, F->vBar);
    StoreBar(M.R, F->hBarOn, F->hBar);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::load) {
    LONGINT ver = 0;
    Files::ReadNum(M.R, ver);
    Files::ReadInt(M.R, F->vx);
    Files::ReadInt(M.R, F->vy);
    Files::ReadInt(M.R, F->border);
    LoadBar(M.R, F->vBarOn, F->vBar);
    LoadBar(M.R, F->hBarOn, F->hBar);
    Gadgets::framehandle(F, M);
    // A model whose generator is missing stays, unseen, to be stored again.
    if (F->obj != nullptr && Model(F) == nullptr) Kept::Log(W, "dummy object in View", false);
  }
}

void Neutralize(View F, INTEGER x, INTEGER y, Tavlin::ControlMsg& M) {
  if (M.id == Tavlin::neutralize && M.stamp != F->stamp) {
    // The stamp keeps a view shown in several places from undoing the selection repeatedly; the
    // message itself still goes on to the model each time.
    F->stamp = M.stamp;
    if (F->time != 0 && Model(F) != nullptr) {
      Tavlin::RemoveMarks(x, y, F->W, F->H);
      Display::SelectMsg S{};
      S.id = Display::deselect;
      S.F = Model(F);
      S.dlink = M.dlink;
      S.res = -1;
      Objects::Stamp(S);
      ToFrame(F, x, y, S);
      Gadgets::Update(F->obj);
    }
    F->time = 0;
  }
  ToFrame(F, x, y, M);
}

void Select(View F, INTEGER x, INTEGER y, Display::SelectMsg& M) {
  auto* g = AsGadget(F->obj);
  if (M.id == Display::get) {
    // The view reports its model if that was selected later than the best answer so far. The
    // message then goes on inside, where a still later selection may replace the answer.
    if (F->time > M.time && g != nullptr && IN(Gadgets::selected, g->state)) {
      M.time = F->time;
      M.obj = g;
      M.sel = F;
    }
    ToFrame(F, x, y, M);
  } else if (M.F == F) {
    Gadgets::framehandle(F, M);
  } else if (M.F != nullptr && M.F == Model(F) && M.stamp != F->stamp) {
    // Once per message, because the model's state is shared by all places where the view is shown.
    F->stamp = M.stamp;
    ToFrame(F, x, y, M);
    Gadgets::Update(F->obj);
    M.res = 0;
  } else {
    ToFrame(F, x, y, M);
  }
}

void FrameMsg(View F, Display::FrameMsg& M) {
  // From here on x, y is the view's bottom-left corner on the screen. Keep gives the message back
  // as it came, whichever branch is taken, so that the container can pass it to other frames.
  INTEGER x = I(M.x + F->X), y = I(M.y + F->Y);
  Keep k(M);
  Display::Frame f = Model(F);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      PrintView(F, *D);
    } else if (D->device != Display::screen) {
      ToFrame(F, x, y, M);
    } else if (D->F == nullptr) {
      RestoreView(F, x, y, D->dlink);
    } else if (D->F == F) {
      if (D->id == Display::area) RestoreViewArea(F, x, y, D->u, D->v, D->w, D->h, D->dlink);
      else if (D->id == Display::full) RestoreView(F, x, y, D->dlink);
      else ToFrame(F, x, y, M);
    } else if (f != nullptr && D->F == f) {
      auto* g = AsGadget(f);
      // A transparent model cannot erase what was under it, so the background in its rectangle is
      // drawn before the message goes to it.
      if (g != nullptr && IN(Gadgets::transparent, g->state))
        RestoreViewArea(F, x, y, F->vx, I(F->vy + 1 - f->H), f->W, f->H, D->dlink);
      ToFrame(F, x, y, M);
    } else {
      ToFrame(F, x, y, M);
    }
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M)) {
    Consume(F, x, y, *C);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    if (U->obj == F) {
      UpdateBars(F);
      WholeFrame(F);
    } else if (U->obj != nullptr && U->obj == F->obj) {
      WholeFrame(F);
      ToFrame(F, x, y, M);
    } else {
      ToFrame(F, x, y, M);
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track && Effects::Inside(I->X, I->Y, x, y, F->W, F->H)) {
      // In the view's border the middle and right keys belong to the default handler, which acts
      // on the view as a whole. Moving the mouse or pressing the left key there is tracked as
      // inside. A selected view does not track its content.
      bool plain = I->keys == 0 || I->keys == SETOF(Input::left);
      if (plain || !Effects::InBorder(I->X, I->Y, x, y, F->W, F->H)) {
        if (!IN(Gadgets::selected, F->state)) TrackView(F, *I, x, y);
      } else {
        Gadgets::framehandle(F, M);
      }
    } else {
      ToFrame(F, x, y, M);
    }
  } else if (auto* T = AS<Tavlin::ControlMsg*>(&M)) {
    Neutralize(F, x, y, *T);
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    if (L->loc == nullptr && Effects::Inside(L->X, L->Y, x, y, F->W, F->H)) Locate(F, *L, x, y);
  } else if (auto* S = AS<Display::SelectMsg*>(&M)) {
    Select(F, x, y, *S);
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (Mo->F == F) {
      if (f != nullptr) CleverAdjust(F, *Mo);
      else Adjust(F, *Mo);
    } else if (f != nullptr && Mo->F == f) {
      AdjustChild(F, x, y, *Mo);
    } else {
      ToFrame(F, x, y, M);
    }
  } else if (auto* Co = AS<Display::ControlMsg*>(&M)) {
    // The model has been taken elsewhere, so the view lets go of it and shows itself empty.
    // Consume's broadcast reaches the former view of a dropped frame this way.
    if (Co->id == Display::remove && f != nullptr && Co->F == f) {
      F->obj = nullptr;
      UpdateBars(F);
      Gadgets::Update(F);
    } else if (Co->id == Display::restore && (Co->F == nullptr || Co->F == F)) {
      UpdateBars(F);
      ToFrame(F, x, y, M);
    } else {
      ToFrame(F, x, y, M);
    }
  } else if (IS<Display3::OverlapMsg>(&M)) {
    Gadgets::framehandle(F, M);
  } else if (auto* Um = AS<Display3::UpdateMaskMsg*>(&M)) {
    UpdateMask(F, x, y, *Um);
  } else {
    ToFrame(F, x, y, M);
  }
}

}  // namespace

void CopyView(Objects::CopyMsg& M, View from, View to) {
  // The traces are not copied, as they describe what the original has on the screen.
  Gadgets::CopyFrame(M, from, to);
  to->vx = from->vx;
  to->vy = from->vy;
  to->border = from->border;
  to->ClipMask = from->ClipMask;
  to->vBarOn = from->vBarOn;
  to->hBarOn = from->hBarOn;
  to->vBar = from->vBar;
  to->hBar = from->hBar;
}

void ViewHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<View>(obj);
  if (F == nullptr) return;
  // Done before the message is handled: whatever might touch the bars' pixels invalidates the
  // traces, except a redraw clear of both bars, which is what a scroll step sends.
  if (!SparesBars(F, M)) ForgetBars(F);
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    ViewAttr(F, *A);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    ViewLinks(F, *L);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ViewDesc>(F, *C, [&](ViewDesc* F1) {
      CopyView(*C, F, F1);
    });
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    File(F, *Fi);
  } else if (IS<Objects::BindMsg>(&M) || IS<Objects::FindMsg>(&M)) {
    Gadgets::framehandle(F, M);
  } else if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    FrameMsg(F, *FM);
  } else if (F->obj != nullptr) {
    // Messages of other kinds are meant for the content, and an empty view ignores them.
    Send(F->obj, M);
  }
}

void InitView(View F, BOOLEAN vBarOn, BOOLEAN hBarOn) {
  F->handle = &ViewHandler;
  F->ClipMask = &MakeMask;
  F->W = F->H = newSide;
  F->border = 1;
  F->vBarOn = vBarOn;
  F->hBarOn = hBarOn;
  F->vx = F->vy = 0;
  F->obj = nullptr;
  F->vBar = Bar{};
  F->vBar.backColor = Views::background;
  // The full length of the bar inside a border of 1, so the knob fills it as nothing can be
  // scrolled; the horizontal one leaves room for the vertical bar.
  F->vBar.knobLen = newSide - 2;
  F->vBar.vertical = true;
  F->hBar = Bar{};
  F->hBar.backColor = Views::background;
  F->hBar.knobLen = newSide - 2 - barW;
  F->hBar.vertical = false;
}

void NewView() {
  auto* F = new ViewDesc();
  InitView(F, true, true);
  Objects::NewObj = F;
}

View ViewOf(Display::Frame f) {
  NewView();
  auto* F = AS<View>(Objects::NewObj);
  // Replaces Objects::NewObj by way of NewView, so a caller that still needs the former object has
  // to keep it first. The offset is what PlaceModel gives for the border of 1 and the vertical bar
  // set by InitView, and has to change along with those.
  F->obj = f;
  F->vy = -1;
  F->vx = 1 + barW;
  return F;
}

void SetBars(View F, BOOLEAN vOn, BOOLEAN hOn) {
  if (vOn != F->vBarOn) {
    F->vBarOn = vOn;
    // Keeps the model in the same place within the content area, as the attribute VScrollBar does,
    // and then has the view redrawn.
    F->vx = I(F->vx + (vOn ? barW : -barW));
  }
  F->hBarOn = hOn;
  UpdateBars(F);
  Gadgets::Update(F);
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here returns at once.
  done = true;
  Display3::Body();
  Effects::Body();
  Printer3::Body();
  Gadgets::Body();
  Views::Body();
  Texts::OpenWriter(W);
  last = nullptr;
}

PROC Commands(const char* name) {
  // A command that also creates an object has to be entered both here and in the list of
  // IsGenerator.
  static const CmdEntry table[] = {{"NewView", &NewView}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewView"};
  return GeneratorLookup(name, generators);
}

}  // namespace ScrollViews
