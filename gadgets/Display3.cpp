#include "gadgets/Display3.hpp"

#include <algorithm>
#include <vector>

#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Display3 {

INTEGER FG, BG, black, white, red, green, blue;
INTEGER topC, bottomC, upC, downC, groupC, invertC, textC, textbackC;
INTEGER textmode;
Display::Pattern selectpat;
Brush brush;
BOOLEAN drawingPolygon;

namespace {

constexpr int kCenterLine = 64;  // the buffer of a broken line of CenterString

bool done;

// The plane of the scan-line form, relative to the origin.
constexpr int kMin = -8192, kMax = 8192, kSpan = 16385;

bool compaction = true;

// A rectangle as plain ints, so that sums never wrap in 16 bits.
struct Box {
  int x, y, w, h;
  bool Empty() const { return w <= 0 || h <= 0; }
};

Box Meet(Box a, Box b) {
  int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  int r = std::min(a.x + a.w, b.x + b.w), t = std::min(a.y + a.h, b.y + b.h);
  return {x, y, r - x, t - y};
}

// True when a lies wholly inside b.
bool Within(Box a, Box b) { return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h; }

Box ClipBox(Mask M) { return {M->cx, M->cy, M->cw, M->ch}; }
Box SimpleBox(Mask M) { return {M->X + M->x, M->Y + M->y, M->W, M->H}; }

// ---------------------------------------------------------------------------
// Bands and runs

Run NewRun(int x, int w, int value) {
  Run r = new RunDesc();
  r->x = INTEGER(x);
  r->w = INTEGER(w);
  r->right = INTEGER(x + w - 1);
  r->value = INTEGER(value);
  return r;
}

void SetRun(Run r, int x, int right) {
  r->x = INTEGER(x);
  r->right = INTEGER(right);
  r->w = INTEGER(right - x + 1);
}

ScanLine NewBand(int y, int h, Run runs) {
  ScanLine b = new ScanLineDesc();
  b->y = INTEGER(y);
  b->h = INTEGER(h);
  b->top = INTEGER(y + h - 1);
  b->runs = runs;
  return b;
}

void SetBand(ScanLine b, int y, int top) {
  b->y = INTEGER(y);
  b->top = INTEGER(top);
  b->h = INTEGER(top - y + 1);
}

Run CopyRuns(Run r) {
  Run first = nullptr, last = nullptr;
  for (; r != nullptr; r = r->next) {
    Run n = NewRun(r->x, r->w, r->value);
    if (last == nullptr) first = n;
    else last->next = n;
    last = n;
  }
  return first;
}

bool SameRuns(Run a, Run b) {
  while (a != nullptr && b != nullptr) {
    if (a->x != b->x || a->w != b->w || a->value != b->value) return false;
    a = a->next;
    b = b->next;
  }
  return a == nullptr && b == nullptr;
}

// Merges runs of equal value in a band, every visible value made 1.
void CompactRuns(ScanLine b) {
  for (Run r = b->runs; r != nullptr; r = r->next) {
    if (r->value > 0) r->value = 1;
  }
  Run r = b->runs;
  while (r->next != nullptr) {
    Run n = r->next;
    if ((n->value > 0 ? 1 : 0) == r->value) {
      SetRun(r, r->x, n->right);
      r->next = n->next;
    } else {
      r = n;
    }
  }
}

// Takes the simple form when just one run of the mask is visible.
void ToSimpleIfOne(Mask M) {
  int count = 0;
  Run vis = nullptr;
  ScanLine visBand = nullptr;
  for (ScanLine b = M->sl; b != nullptr && count < 2; b = b->next) {
    for (Run r = b->runs; r != nullptr && count < 2; r = r->next) {
      if (r->value > 0) {
        ++count;
        vis = r;
        visBand = b;
      }
    }
  }
  if (count == 1) {
    M->X = vis->x;
    M->Y = visBand->y;
    M->W = vis->w;
    M->H = visBand->h;
    M->simple = true;
    M->sl = nullptr;
  }
}

// Compacts the bands from start up to the band after: the changed ones get
// their runs merged, and neighbours with equal runs become one band, after
// merged into the band below it too. Bands elsewhere are compact already.
void CompactBands(Mask M, ScanLine start, ScanLine after) {
  for (ScanLine b = start; b != after; b = b->next) {
    if (b->changed) CompactRuns(b);
  }
  ScanLine b = start;
  while (b != after && b->next != nullptr) {
    ScanLine n = b->next;
    if (SameRuns(b->runs, n->runs)) {
      SetBand(b, b->y, n->top);
      b->next = n->next;
      if (n == after) break;
    } else {
      b = n;
    }
  }
  ToSimpleIfOne(M);
}

void Compact(Mask M) { CompactBands(M, M->sl, nullptr); }

void ChangeRel(Mask M, int X, int Y, int W, int H, bool add);

// The simple form becomes one band with its rectangle added.
void ToScanLine(Mask M) {
  M->simple = false;
  M->sl = NewBand(kMin, kSpan, NewRun(kMin, kSpan, 0));
  compaction = false;
  ChangeRel(M, M->X, M->Y, M->W, M->H, true);
  compaction = true;
}

// Does a run need no change for this operation?
bool Settled(Run r, bool add) { return add ? r->value > 0 : r->value == 0; }

// Sets columns x0 .. x1 of rows Y .. Y + h - 1 of band b, which holds these
// rows, visible (add) or hidden. The band is split once, before the first run
// that changes.
void ChangeBand(ScanLine b, int x0, int x1, int Y, int h, bool add) {
  Run q = b->runs;
  while (q->right < x0) q = q->next;
  int cur = x0;
  while (q != nullptr && cur <= x1 && Settled(q, add)) {
    cur = q->right + 1;
    q = q->next;
  }
  if (q == nullptr || cur > x1) return;
  if (Y + h <= b->top) {
    ScanLine up = NewBand(Y + h, b->top - (Y + h) + 1, CopyRuns(b->runs));
    up->next = b->next;
    b->next = up;
    SetBand(b, b->y, Y + h - 1);
  }
  if (b->y < Y) {
    ScanLine up = NewBand(Y, b->top - Y + 1, CopyRuns(b->runs));
    up->next = b->next;
    b->next = up;
    SetBand(b, b->y, Y - 1);
    int qx = q->x;
    b = up;
    q = b->runs;
    while (q->x != qx) q = q->next;
  }
  while (q != nullptr && cur <= x1) {
    if (!Settled(q, add)) {
      if (q->x < cur) {
        Run n = NewRun(cur, q->right - cur + 1, q->value);
        n->next = q->next;
        q->next = n;
        SetRun(q, q->x, cur - 1);
        q = n;
      }
      if (q->right > x1) {
        Run n = NewRun(x1 + 1, q->right - x1, q->value);
        n->next = q->next;
        q->next = n;
        SetRun(q, q->x, x1);
      }
      q->value = add ? 1 : 0;
      b->changed = true;
    }
    cur = q->right + 1;
    q = q->next;
  }
}

// Add (add) or Subtract on a rectangle relative to the origin, clamped to
// the plane; a simple mask has been converted before.
//
// Only the bands holding the rectangle's rows change, so only they and their
// neighbours are compacted: a mask is compact after every change, and the
// work stays with the rows changed however many bands the mask has.
void ChangeRel(Mask M, int X, int Y, int W, int H, bool add) {
  int x0 = std::max(X, kMin), x1 = std::min(X + W - 1, kMax);
  int y0 = std::max(Y, kMin), y1 = std::min(Y + H - 1, kMax);
  if (x0 > x1 || y0 > y1) {
    for (ScanLine b = M->sl; b != nullptr; b = b->next) b->changed = false;
    if (compaction) Compact(M);
    return;
  }
  ScanLine before = nullptr, b = M->sl;
  while (b != nullptr && b->top < y0) {
    before = b;
    b = b->next;
  }
  if (before != nullptr) before->changed = false;
  for (ScanLine c = b; c != nullptr && c->y <= y1; c = c->next) c->changed = false;
  ScanLine first = b;
  int y = y0, left = y1 - y0 + 1;
  while (left > 0 && b != nullptr) {
    int h = std::min(left, b->top - y + 1);
    ChangeBand(b, x0, x1, y, h, add);  // bands split off follow b
    y += h;
    left -= h;
    while (b != nullptr && b->top < y) b = b->next;
  }
  if (compaction) CompactBands(M, before != nullptr ? before : first, b);
}

// ---------------------------------------------------------------------------
// Walking the region

// Calls P for every visible piece of (X, Y, W, H), absolute, in the order of
// EnumRect.
template <typename F>
void EachPiece(Mask M, Box r, F&& P) {
  if (r.Empty()) return;
  if (M->simple) {
    Box p = Meet(r, SimpleBox(M));
    if (!p.Empty()) P(p.x, p.y, p.w, p.h);
    return;
  }
  r = Meet(r, {kMin + M->x, kMin + M->y, kSpan, kSpan});
  if (r.Empty()) return;
  int Y = r.y, H = r.h;
  ScanLine b = M->sl;
  while (b != nullptr && b->top + M->y < Y) b = b->next;
  for (; b != nullptr && H > 0; b = b->next) {
    int h = std::min(H, b->top + M->y - Y + 1);
    int X = r.x, W = r.w;
    Run q = b->runs;
    while (q != nullptr && q->right + M->x < X) q = q->next;
    for (; q != nullptr && W > 0; q = q->next) {
      int w = std::min(W, q->right + M->x - X + 1);
      if (q->value > 0) P(X, Y, w, h);
      X += w;
      W -= w;
    }
    Y += h;
    H -= h;
  }
}

// Calls draw for every piece of the rectangle that M lets through: the clip
// box and the region.
template <typename F>
void Clipped(Mask M, Box r, F&& draw) {
  if (M == nullptr) {
    draw(r.x, r.y, r.w, r.h);
    return;
  }
  EachPiece(M, Meet(r, ClipBox(M)), draw);
}

bool IsSolid(Display::Pattern pat) { return pat == nullptr || pat == Display::solid; }

// The pixels of a thin figure, drawn as Dot draws each one (a pattern as
// FillPattern draws one pixel from origin (0, 0)): those the mask lets
// through are gathered and drawn by the display a batch at a time. The
// visible pieces of the figure's bounds are found once; a point outside the
// bounds, or in a mask of more pieces than are kept, is tested by itself. A
// pattern's set bits take the colour, its clear bits the background in
// replace mode and nothing in the others.
class Pixels {
 public:
  Pixels(Mask M, LONGINT col, Display::Pattern pat, INTEGER mode, Box bounds)
      : M_(M), col_(col), pat_(IsSolid(pat) ? nullptr : pat), mode_(mode) {
    x1_ = bounds.x;
    y1_ = bounds.y;
    x2_ = bounds.x + bounds.w - 1;
    y2_ = bounds.y + bounds.h - 1;
    if (pat_ != nullptr && (pat_[0] == 0 || pat_[1] == 0)) none_ = true;
    plain_ = M_ == nullptr && pat_ == nullptr;
    if (M_ == nullptr || none_) return;
    Clipped(M_, bounds, [this](int x, int y, int w, int h) {
      if (n_ < kPieces) pieces_[n_] = {x, y, x + w - 1, y + h - 1};
      ++n_;
    });
  }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  ~Pixels() { Flush(); }

  // True when every point is drawn in the colour: neither mask nor pattern.
  bool Plain() const { return plain_; }
  // Draws the points of a walk that lies in the 16-bit range, as Add draws
  // each, when the pixels are plain: the walks are gathered and drawn by the
  // display a batch at a time too.
  void Line(const Displays::Walk& w) {
    walks_[nw_++] = w;
    if (nw_ == kWalks) Flush();
  }

  void Add(int x, int y) {
    x = INTEGER(x);  // the coordinates of Dot
    y = INTEGER(y);
    if (plain_) {
      fg_[nf_++] = {x, y};
      if (nf_ == kBatch) Flush();
      return;
    }
    if (M_ == nullptr && !none_) {  // a pattern alone: its bit, no mask to ask
      AddPatterned(x, y);
      return;
    }
    AddTested(x, y);
  }

 private:
  static constexpr int kBatch = 256, kPieces = 32, kWalks = 64;
  struct Piece {
    int x1, y1, x2, y2;
  };

  // A point of the pattern, drawn in the colour or, replacing, in the
  // background.
  void AddPatterned(int x, int y) {
    if (PatternBit(x, y)) {
      fg_[nf_++] = {x, y};
      if (nf_ == kBatch) Flush();
    } else if (mode_ == Display::replace) {
      bg_[nb_++] = {x, y};
      if (nb_ == kBatch) Flush();
    }
  }

  // A point that may be masked or patterned.
  __attribute__((noinline)) void AddTested(int x, int y) {
    if (none_ || !Lets(x, y)) return;
    if (pat_ == nullptr || PatternBit(x, y)) {
      fg_[nf_++] = {x, y};
      if (nf_ == kBatch) Flush();
    } else if (mode_ == Display::replace) {
      bg_[nb_++] = {x, y};
      if (nb_ == kBatch) Flush();
    }
  }

  bool Lets(int x, int y) const {
    if (M_ == nullptr) return true;
    if (x < x1_ || x > x2_ || y < y1_ || y > y2_ || n_ > kPieces) {
      bool seen = false;
      Clipped(M_, {x, y, 1, 1}, [&seen](int, int, int, int) { seen = true; });
      return seen;
    }
    for (int i = 0; i < n_; ++i)
      if (x >= pieces_[i].x1 && x <= pieces_[i].x2 && y >= pieces_[i].y1 && y <= pieces_[i].y2) return true;
    return false;
  }

  bool PatternBit(int x, int y) const {
    int pw = pat_[0], ph = pat_[1], bpr = (pw + 7) / 8;
    int col = PatternPhase(x, pw), row = PatternPhase(y, ph);
    return ((pat_[2 + row * bpr + col / 8] >> (col % 8)) & 1) != 0;
  }

  // Where v falls in a period of n (above 0), counted from a multiple of it:
  // v - n * floor(v / n). A period that is a power of two, as that of most
  // patterns, takes the low bits of v in place of a division.
  static int PatternPhase(int v, int n) {
    if ((n & (n - 1)) == 0) return v & (n - 1);
    return v - n * DIV<int>(v, n);
  }

  void Flush() {
    if (nw_ > 0) Display::Lines(col_, walks_, nw_, mode_);
    if (nf_ > 0) Display::Dots(col_, fg_, nf_, mode_);
    if (nb_ > 0) Display::Dots(0, bg_, nb_, Display::replace);
    nf_ = nb_ = nw_ = 0;
  }

  Mask M_;
  LONGINT col_;
  Display::Pattern pat_;  // nullptr: solid
  INTEGER mode_;
  bool none_ = false;  // an empty pattern draws nothing
  bool plain_ = false;  // neither mask nor pattern: every point is drawn
  int x1_, y1_, x2_, y2_;  // the bounds
  Piece pieces_[kPieces];
  int n_ = 0;  // visible pieces of the bounds
  Displays::Pos fg_[kBatch], bg_[kBatch];
  int nf_ = 0, nb_ = 0;
  Displays::Walk walks_[kWalks];
  int nw_ = 0;
};

// Where a thin figure can show: the display's clip and the mask's clip box.
// A mask of the simple form lets through its rectangle alone: that is met
// too, and M is dropped, so that no point has to be asked about.
Box ThinClip(Mask& M) {
  LONGINT cx, cy, cw, ch;
  Display::GetClip(cx, cy, cw, ch);
  Box clip{int(cx), int(cy), int(cw), int(ch)};
  if (M == nullptr) return clip;
  clip = Meet(clip, ClipBox(M));
  if (!M->simple) return clip;
  clip = Meet(clip, SimpleBox(M));
  M = nullptr;
  return clip;
}

// A line of width 1 from (X, Y) to (X1, Y1), its first point left out. Only
// the points inside clip are stepped through: a line of huge coordinates costs
// no more than one across the clip. A line wholly inside (most of them) is
// walked without looking for where it enters and leaves.
void ThinLine(Pixels& px, Box clip, int X, int Y, int X1, int Y1) {
  int x2 = clip.x + clip.w - 1, y2 = clip.y + clip.h - 1;
  Displays::Walk w;
  if (std::min(X, X1) >= clip.x && std::max(X, X1) <= x2 && std::min(Y, Y1) >= clip.y && std::max(Y, Y1) <= y2)
    w = WalkOf(X, Y, X1, Y1);
  else if (!WalkIn(X, Y, X1, Y1, clip.x, clip.y, x2, y2, w))
    return;
  // Every point of a line without mask or pattern is drawn: the display
  // steps through the clipped line itself.
  if (px.Plain()) px.Line(w);
  else Displays::EachStep(w, [&px](LONGINT x, LONGINT y) { px.Add(x, y); });
}

// ---------------------------------------------------------------------------
// The brush

// Fills one row of a thick stroke on the screen, through the brush's mask.
void ScreenSpan(const Brush& b, INTEGER x, INTEGER y, INTEGER w) {
  FillPattern(b.mask, b.col, b.pat == nullptr ? Display::solid : b.pat, 0, 0, x, y, w, 1, b.mode);
}

void InitBrush(Mask M, LONGINT col, Display::Pattern pat, int width, INTEGER mode) {
  Display3::InitBrush(brush, M, col, pat, width, mode, &ScreenSpan);
}

void Jump(int X, int Y) { BrushJump(brush, X, Y); }
void Walk(int X, int Y) { BrushWalk(brush, X, Y); }
void Flush() { BrushFlush(brush); }

// ---------------------------------------------------------------------------
// Filled polygons

// The rows every drawing may reach: the display clip, and the mask's clip box.
void VisibleRows(Mask M, int& lo, int& hi) {
  LONGINT x, y, w, h;
  Display::GetClip(x, y, w, h);
  lo = y;
  hi = y + h - 1;
  if (M != nullptr) {
    lo = std::max(lo, int(M->cy));
    hi = std::min(hi, M->cy + M->ch - 1);
  }
}

// Fills the polygon on the rows that M lets through.
void FillPoly(Mask M, LONGINT col, Display::Pattern pat, const INTEGER* X, const INTEGER* Y,
              int n, INTEGER mode) {
  int lo, hi;
  VisibleRows(M, lo, hi);
  PolygonRuns(X, Y, n, lo, hi, [&](int x, int y, int w) {
    FillPattern(M, col, pat, 0, 0, INTEGER(x), INTEGER(y), INTEGER(w), 1, mode);
  });
}

// ---------------------------------------------------------------------------
// Strings

// The character of font fnt for c, or nullptr when it has none.
Fonts::Char CharOf(Fonts::Font fnt, char c) {
  Objects::Object obj = nullptr;
  fnt->GetObj(fnt, INTEGER(ORD(c)), obj);
  return AS<Fonts::Char>(obj);
}

int Advance(Fonts::Font fnt, char c) {
  Fonts::Char ch = CharOf(fnt, c);
  return ch != nullptr ? ch->dx : 0;
}

// True when a pattern at (x, y) can join the run with the run's bounds still
// well inside the 16 bits of a mask test.
bool Fits(const Display::PatternRun& run, LONGINT x, LONGINT y, Display::Pattern p) {
  constexpr LONGINT kSide = 16384;
  return run.n == 0 || (std::max(run.x2, x + p[0]) - std::min(run.x1, x) < kSide &&
                        std::max(run.y2, y + p[1]) - std::min(run.y1, y) < kSide);
}

// A clip of the display that is put back on every way out.
struct ClipGuard {
  LONGINT x, y, w, h;
  ClipGuard() { Display::GetClip(x, y, w, h); }
  ~ClipGuard() { Display::SetClip(x, y, w, h); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Mask algebra

void Open(Mask M) {
  M->x = M->y = 0;
  M->cx = M->cy = 0;
  M->cw = M->ch = 8192;
  M->X = M->Y = M->W = M->H = 0;
  M->simple = true;
  M->sl = nullptr;
}

void Add(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  int x = X - M->x, y = Y - M->y;
  if (M->simple) {
    if (M->W + M->H == 0) {
      M->X = INTEGER(x);
      M->Y = INTEGER(y);
      M->W = W;
      M->H = H;
      return;
    }
    ToScanLine(M);
  }
  ChangeRel(M, x, y, W, H, true);
}

void Subtract(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  if (M->simple) ToScanLine(M);
  ChangeRel(M, X - M->x, Y - M->y, W, H, false);
}

void Intersect(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  int x = X - M->x, y = Y - M->y;
  if (M->simple) {
    int l = std::max(x, int(M->X)), b = std::max(y, int(M->Y));
    int r = std::min(x + W, M->X + M->W), t = std::min(y + H, M->Y + M->H);
    M->X = INTEGER(l);
    M->Y = INTEGER(b);
    M->W = INTEGER(r - l);
    M->H = INTEGER(t - b);
    return;
  }
  auto cut = [M](int cx, int cy, int cw, int ch) {
    if (M->simple) ToScanLine(M);
    ChangeRel(M, cx, cy, cw, ch, false);
  };
  cut(kMin, kMin, kSpan, y - kMin);
  cut(kMin, y + H, kSpan, kMax - (y + H) + 1);
  cut(kMin, y, x - kMin, H);
  cut(x + W, y, kMax - (x + W), H);
}

void IntersectMasks(Mask A, Mask B, Mask& R) {
  if (A == nullptr || B == nullptr) {
    R = nullptr;
    return;
  }
  R = new MaskDesc();
  Open(R);
  R->x = A->x;
  R->y = A->y;
  Mask res = R;
  Enum(A, [B, res](INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    EnumRect(B, X, Y, W, H, [res](INTEGER x, INTEGER y, INTEGER w, INTEGER h) { Add(res, x, y, w, h); });
  });
}

void SubtractMasks(Mask A, Mask B, Mask& R) {
  if (A == nullptr || B == nullptr) {
    R = nullptr;
    return;
  }
  Copy(A, R);
  Mask res = R;
  Enum(B, [A, res](INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    EnumRect(A, X, Y, W, H,
             [res](INTEGER x, INTEGER y, INTEGER w, INTEGER h) { Subtract(res, x, y, w, h); });
  });
}

void Copy(Mask from, Mask& to) {
  to = new MaskDesc(*from);
  to->sl = nullptr;
  ScanLine last = nullptr;
  for (ScanLine b = from->sl; b != nullptr; b = b->next) {
    ScanLine n = NewBand(b->y, b->h, CopyRuns(b->runs));
    if (last == nullptr) to->sl = n;
    else last->next = n;
    last = n;
  }
}

void Shift(Mask M) {
  if (M == nullptr) return;
  int dx = M->x, dy = M->y;
  if (M->simple) {
    M->X = INTEGER(M->X + dx);
    M->Y = INTEGER(M->Y + dy);
  } else if (dx != 0 || dy != 0) {
    // Bands and runs pushed wholly off the plane are dropped; the outermost
    // ones are stretched back to its limits.
    while (M->sl->next != nullptr && M->sl->top + dy < kMin) M->sl = M->sl->next;
    ScanLine b = M->sl;
    while (b->next != nullptr && b->next->y + dy <= kMax) b = b->next;
    b->next = nullptr;
    for (b = M->sl; b != nullptr; b = b->next) {
      SetBand(b, b == M->sl ? kMin : b->y + dy, b->next == nullptr ? kMax : b->top + dy);
      while (b->runs->next != nullptr && b->runs->right + dx < kMin) b->runs = b->runs->next;
      Run q = b->runs;
      while (q->next != nullptr && q->next->x + dx <= kMax) q = q->next;
      q->next = nullptr;
      for (q = b->runs; q != nullptr; q = q->next) {
        SetRun(q, q == b->runs ? kMin : q->x + dx, q->next == nullptr ? kMax : q->right + dx);
      }
    }
  }
  M->x = M->y = 0;
}

BOOLEAN Rectangular(Mask M, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H) {
  X = INTEGER(M->X + M->x);
  Y = INTEGER(M->Y + M->y);
  W = M->W;
  H = M->H;
  return M->simple;
}

void AdjustMask(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  int cx = std::max(M->cx, X), cy = std::max(M->cy, Y);
  int r = std::min(M->cx + M->cw - 1, X + W - 1), t = std::min(M->cy + M->ch - 1, Y + H - 1);
  M->cx = INTEGER(cx);
  M->cy = INTEGER(cy);
  M->cw = INTEGER(r - cx + 1);
  M->ch = INTEGER(t - cy + 1);
}

void Enum(Mask M, Enumerator P) {
  if (M->simple) {
    if (M->W > 0 && M->H > 0) P(INTEGER(M->X + M->x), INTEGER(M->Y + M->y), M->W, M->H);
    return;
  }
  for (ScanLine b = M->sl; b != nullptr; b = b->next) {
    for (Run q = b->runs; q != nullptr; q = q->next) {
      if (q->value > 0) P(INTEGER(q->x + M->x), INTEGER(b->y + M->y), q->w, b->h);
    }
  }
}

void EnumInvert(Mask M, Enumerator P) {
  if (M->simple) {
    int RX = M->X + M->x, RY = M->Y + M->y, RW = M->W, RH = M->H;
    P(-8192, -8192, 16385, INTEGER(RY + 8192));
    P(-8192, INTEGER(RY + RH), 16385, INTEGER(8193 - RY - RH));
    P(-8192, INTEGER(RY), INTEGER(RX + 8192), INTEGER(RH));
    P(INTEGER(RX + RW), INTEGER(RY), INTEGER(8192 - RX - RW), INTEGER(RH));
    return;
  }
  for (ScanLine b = M->sl; b != nullptr; b = b->next) {
    for (Run q = b->runs; q != nullptr; q = q->next) {
      if (q->value == 0) P(INTEGER(q->x + M->x), INTEGER(b->y + M->y), q->w, b->h);
    }
  }
}

void EnumRect(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, Enumerator P) {
  EachPiece(M, {X, Y, W, H}, [&P](int x, int y, int w, int h) {
    P(INTEGER(x), INTEGER(y), INTEGER(w), INTEGER(h));
  });
}

BOOLEAN Visible(Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  if (M == nullptr) return true;
  if (X < M->cx || Y < M->cy || X + W > M->cx + M->cw || Y + H > M->cy + M->ch) return false;
  if (M->simple) {
    Box m = SimpleBox(M);
    return X >= m.x && Y >= m.y && X + W <= m.x + m.w && Y + H <= m.y + m.h;
  }
  if (H <= 0 || W <= 0) return true;
  int x0 = X - M->x, x1 = X + W - 1 - M->x, y0 = Y - M->y, y1 = Y + H - 1 - M->y;
  if (x0 < kMin || y0 < kMin || x1 > kMax || y1 > kMax) return false;
  for (ScanLine b = M->sl; b != nullptr && b->y <= y1; b = b->next) {
    if (b->top < y0) continue;
    for (Run q = b->runs; q != nullptr && q->x <= x1; q = q->next) {
      if (q->right >= x0 && q->value == 0) return false;
    }
  }
  return true;
}

void CopyMask(Mask M, INTEGER X, INTEGER Y, INTEGER mode) {
  if (M->simple) {
    if (M->W > 0 && M->H > 0) {
      Display::CopyBlock(M->X + M->x, M->Y + M->y, M->W, M->H, X + M->X, Y + M->Y, mode);
    }
    return;
  }
  bool down = M->y < Y, leftward = M->x < X;  // top band first; rightmost run first
  ScanLine top = M->sl;
  top->prev = nullptr;
  while (top->next != nullptr) {
    top->next->prev = top;
    top = top->next;
  }
  for (ScanLine b = down ? top : M->sl; b != nullptr; b = down ? b->prev : b->next) {
    Run last = b->runs;
    last->prev = nullptr;
    while (last->next != nullptr) {
      last->next->prev = last;
      last = last->next;
    }
    for (Run q = leftward ? last : b->runs; q != nullptr; q = leftward ? q->prev : q->next) {
      if (q->value > 0) {
        Display::CopyBlock(q->x + M->x, b->y + M->y, q->w, b->h, q->x + X, b->y + Y, mode);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Drawing

// The pieces of the rectangle are disjoint, so they are handed to the display
// together, which fills tall thin ones band by band.
void ReplConst(Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER mode) {
  constexpr int kPieces = 64;
  Displays::Box b[kPieces];
  int n = 0;
  Clipped(M, {X, Y, W, H}, [&](int x, int y, int w, int h) {
    if (n == kPieces) {
      Display::ReplConsts(b, n, mode);
      n = 0;
    }
    b[n++] = {col, x, y, w, h};
  });
  if (n == 1) Display::ReplConst(col, b[0].x, b[0].y, b[0].w, b[0].h, mode);
  else if (n > 1) Display::ReplConsts(b, n, mode);
}

void Dot(Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER mode) {
  if (M != nullptr) {
    if (X < M->cx || Y < M->cy || X >= M->cx + M->cw || Y >= M->cy + M->ch) return;
    bool seen = false;
    EachPiece(M, {X, Y, 1, 1}, [&seen](int, int, int, int) { seen = true; });
    if (!seen) return;
  }
  Display::Dot(col, X, Y, mode);
}

void FillPattern(Mask M, LONGINT col, Display::Pattern pat, INTEGER px, INTEGER py, INTEGER X,
                 INTEGER Y, INTEGER W, INTEGER H, INTEGER mode) {
  if (IsSolid(pat)) {
    ReplConst(M, col, X, Y, W, H, mode);
    return;
  }
  Clipped(M, {X, Y, W, H}, [&](int x, int y, int w, int h) {
    Display::FillPattern(col, pat, px, py, x, y, w, h, mode);
  });
}

void FillPatternOn(Mask M, LONGINT col, LONGINT back, Display::Pattern pat, INTEGER px, INTEGER py,
                   INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  if (IsSolid(pat)) {
    ReplConst(M, col, X, Y, W, H, Display::replace);
    return;
  }
  Clipped(M, {X, Y, W, H}, [&](int x, int y, int w, int h) {
    Display::FillPatternOn(col, back, pat, px, py, x, y, w, h);
  });
}

void FillPatternsOn(Mask M, const Display::PatternSpan* s, int n, INTEGER Y, INTEGER H) {
  if (n <= 0 || H <= 0) return;
  LONGINT x1 = s[0].x, x2 = s[0].x + s[0].w;
  for (int k = 1; k < n; ++k) {
    x1 = std::min(x1, s[k].x);
    x2 = std::max(x2, s[k].x + s[k].w);
  }
  if (x1 >= x2) return;
  // Each piece of the band gets the spans cut to its columns, a batch at a time.
  constexpr int kBatch = 64;
  Display::PatternSpan cut[kBatch];
  Clipped(M, {int(x1), Y, int(x2 - x1), H}, [&](int x, int y, int w, int h) {
    int m = 0;
    for (int k = 0; k < n; ++k) {
      Display::PatternSpan q = s[k];
      const LONGINT a = std::max<LONGINT>(q.x, x), b = std::min<LONGINT>(q.x + q.w, x + w);
      if (a >= b) continue;
      if (q.pat == Display::solid) {  // FillPatternOn draws it in col
        q.back = q.col;
        q.pat = nullptr;
      }
      q.x = a;
      q.w = b - a;
      if (m == kBatch) {
        Display::FillPatternsOn(cut, m, y, h);
        m = 0;
      }
      cut[m++] = q;
    }
    if (m > 0) Display::FillPatternsOn(cut, m, y, h);
  });
}

void CopyPattern(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER mode) {
  LONGINT w, h;
  Display::GetDim(pat, w, h);
  if (M == nullptr || Visible(M, X, Y, INTEGER(w), INTEGER(h))) {
    Display::CopyPattern(col, pat, X, Y, mode);
    return;
  }
  Box pr{X, Y, int(w), int(h)};
  if (Meet(pr, ClipBox(M)).Empty()) return;
  ClipGuard keep;  // the caller's clip comes back however this ends
  Display::SetClip(M->cx, M->cy, M->cw, M->ch);
  if (M->simple) {
    Box m = SimpleBox(M);
    Display::AdjustClip(m.x, m.y, m.w, m.h);
    Display::CopyPattern(col, pat, X, Y, mode);
    return;
  }
  for (ScanLine b = M->sl; b != nullptr; b = b->next) {
    int by = b->y + M->y;
    if (by > pr.y + pr.h - 1 || by + b->h - 1 < pr.y) continue;
    for (Run q = b->runs; q != nullptr; q = q->next) {
      int qx = q->x + M->x;
      if (q->value == 0 || qx > pr.x + pr.w - 1 || qx + q->w - 1 < pr.x) continue;
      Display::AdjustClip(qx, by, q->w, b->h);
      Display::CopyPattern(col, pat, X, Y, mode);
      Display::SetClip(M->cx, M->cy, M->cw, M->ch);
    }
  }
}

void CopyPatterns(Mask M, Display::PatternRun& run) {
  if (run.n == 0) return;
  auto bounds = [&](INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H) {
    X = INTEGER(run.x1);
    Y = INTEGER(run.y1);
    W = INTEGER(run.x2 - run.x1);
    H = INTEGER(run.y2 - run.y1);
  };
  INTEGER X, Y, W, H;
  bounds(X, Y, W, H);
  if (M == nullptr || Visible(M, X, Y, W, H)) {
    Display::CopyPatterns(run);
    return;
  }
  if (Meet(Box{X, Y, W, H}, ClipBox(M)).Empty()) {
    run.n = 0;
    return;
  }
  if (M->simple) {
    ClipGuard keep;
    Display::SetClip(M->cx, M->cy, M->cw, M->ch);
    Box m = SimpleBox(M);
    Display::AdjustClip(m.x, m.y, m.w, m.h);
    Display::CopyPatterns(run);
    return;
  }
  for (int k = 0; k < run.n; ++k)
    CopyPattern(M, run.col, run.pat[k], INTEGER(run.x[k]), INTEGER(run.y[k]), run.mode);
  run.n = 0;
}

void Rect(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
          INTEGER width, INTEGER mode) {
  int w = std::min({DIV<int>(W, 2), DIV<int>(H, 2), int(width)});
  if (w <= 0) return;
  FillPattern(M, col, pat, X, Y, X, Y, INTEGER(w), H, mode);
  FillPattern(M, col, pat, X, Y, INTEGER(X + W - w), Y, INTEGER(w), H, mode);
  FillPattern(M, col, pat, X, Y, INTEGER(X + w), Y, INTEGER(W - 2 * w), INTEGER(w), mode);
  FillPattern(M, col, pat, X, Y, INTEGER(X + w), INTEGER(Y + H - w), INTEGER(W - 2 * w), INTEGER(w),
              mode);
}

void Rect3D(Mask M, LONGINT topcol, LONGINT botcol, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
            INTEGER width, INTEGER mode) {
  int w = std::min({DIV<int>(W, 2), DIV<int>(H, 2), int(width)});
  for (int k = 0; k < w; ++k) {
    ReplConst(M, botcol, INTEGER(X + k), INTEGER(Y + k), INTEGER(W - 2 * k), 1, mode);
    ReplConst(M, topcol, INTEGER(X + k), INTEGER(Y + H - 1 - k), INTEGER(W - 2 * k), 1, mode);
    ReplConst(M, topcol, INTEGER(X + k), INTEGER(Y + k), 1, INTEGER(H - 2 * k), mode);
    ReplConst(M, botcol, INTEGER(X + W - 1 - k), INTEGER(Y + k), 1, INTEGER(H - 2 * k), mode);
  }
}

namespace {

// The border of Rect3D of W by H and border width w as a pattern: set bits
// where it draws topcol, clear bits where botcol and inside. Rect3D draws
// each ring from the outside in, its bottom row, top row, left and right
// columns in turn, so a ring's corners take the colour of the column drawn
// later. The last few patterns are kept.
Display::Pattern BevelPattern(int W, int H, int w) {
  struct Kept {
    int W = 0, H = 0, w = 0;
    Display::Pattern pat = nullptr;
  };
  static Kept kept[16];
  static int next = 0;
  for (const Kept& k : kept)
    if (k.pat != nullptr && k.W == W && k.H == H && k.w == w) return k.pat;
  const int bpr = (W + 7) / 8;
  Display::Pattern pat = NewBytes(size_t(2 + bpr * H));
  pat[0] = BYTE(W);
  pat[1] = BYTE(H);
  for (int i = 0; i < H; ++i)  // row i from the bottom
    for (int j = 0; j < W; ++j) {
      int ring = std::min({j, i, W - 1 - j, H - 1 - i});
      bool top = ring < w && W - 1 - j != ring && (j == ring || H - 1 - i == ring);
      if (top) pat[2 + i * bpr + j / 8] |= BYTE(1 << (j % 8));
    }
  kept[next] = {W, H, w, pat};
  next = (next + 1) % 16;
  return pat;
}

}  // namespace

void FilledRect3D(Mask M, LONGINT topcol, LONGINT botcol, LONGINT incol, INTEGER X, INTEGER Y,
                  INTEGER W, INTEGER H, INTEGER width, INTEGER mode) {
  int w = std::min({DIV<int>(W, 2), DIV<int>(H, 2), int(width)});
  if (w <= 0) {
    ReplConst(M, incol, X, Y, W, H, mode);
    return;
  }
  if (mode != Display::invert && w >= 2 && W * H <= 1600) {
    // A small block with a border of rings (four fills each): the border in
    // one pass as a pattern on a ground, then the inside.
    FillPatternOn(M, topcol, botcol, BevelPattern(W, H, w), X, Y, X, Y, W, H);
  } else {
    Rect3D(M, topcol, botcol, X, Y, W, H, width, mode);
  }
  ReplConst(M, incol, INTEGER(X + w), INTEGER(Y + w), INTEGER(W - 2 * w), INTEGER(H - 2 * w), mode);
}

void Line(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER X1, INTEGER Y1,
          INTEGER width, INTEGER mode) {
  int l = width / 2;
  if (Visible(M, INTEGER(std::min(X, X1) - l), INTEGER(std::min(Y, Y1) - l),
              INTEGER(width + std::abs(X1 - X) + 1), INTEGER(width + std::abs(Y1 - Y) + 1))) {
    M = nullptr;
  }
  if (width < 2) {
    Box clip = ThinClip(M);
    Pixels px(M, col, pat, mode, {std::min(X, X1), std::min(Y, Y1), std::abs(X1 - X) + 1, std::abs(Y1 - Y) + 1});
    ThinLine(px, clip, X, Y, X1, Y1);
    return;
  }
  if (!drawingPolygon) {
    InitBrush(M, col, pat, width, mode);
    Jump(X, Y);
  }
  Bresenham(X, Y, X1, Y1, [](int x, int y) { Walk(x, y); });
  if (!drawingPolygon) Flush();
}

namespace {

// The sides of a thin outline of n >= 1 points whose extremes are b, all in
// one batch. An outline in one colour that the mask lets through whole and
// that lies inside the clip goes to the display in one call, unclipped:
// with its extremes where the caller gave them (known), else for the
// display to find.
void ThinPoly(Mask M, LONGINT col, Display::Pattern pat, const INTEGER* X, const INTEGER* Y, INTEGER n,
              INTEGER mode, Box b, bool known) {
  if (Visible(M, INTEGER(b.x), INTEGER(b.y), INTEGER(b.w), INTEGER(b.h))) M = nullptr;
  Box clip = ThinClip(M);
  if (M == nullptr && IsSolid(pat) && Within(b, clip)) {
    if (known) {
      const Displays::Outline o{col, X, Y, n, INTEGER(b.x), INTEGER(b.y), INTEGER(b.x + b.w - 1),
                                INTEGER(b.y + b.h - 1)};
      Display::Outlines(&o, 1, mode);
    } else {
      Display::Polyline(col, X, Y, n, mode);
    }
    return;
  }
  Pixels px(M, col, pat, mode, b);
  if (M == nullptr && IsSolid(pat)) {
    // One colour without a mask: each run of sides inside the clip goes to
    // the display in one call, the others are cut (the order of the
    // pixels of one colour changes nothing, inverted ones included).
    auto in = [&clip](int x, int y) { return x >= clip.x && y >= clip.y && x < clip.x + clip.w && y < clip.y + clip.h; };
    for (int i = 1; i < n;) {
      int j = i;
      while (j < n && in(X[j - 1], Y[j - 1]) && in(X[j], Y[j])) ++j;
      if (j > i) {
        Display::Polyline(col, X + i - 1, Y + i - 1, j - i + 1, mode);
        i = j;
      } else {
        ThinLine(px, clip, X[i - 1], Y[i - 1], X[i], Y[i]);
        ++i;
      }
    }
    return;
  }
  for (int i = 1; i < n; ++i) ThinLine(px, clip, X[i - 1], Y[i - 1], X[i], Y[i]);
}

}  // namespace

void PolyWithin(Mask M, LONGINT col, Display::Pattern pat, const INTEGER* X, const INTEGER* Y, INTEGER n,
                INTEGER width, SET style, INTEGER mode, INTEGER x1, INTEGER y1, INTEGER x2, INTEGER y2) {
  if (IN(filled, style) || width >= 2 || n < 1) {
    Poly(M, col, pat, X, Y, n, width, style, mode);
    return;
  }
  ThinPoly(M, col, pat, X, Y, n, mode, {x1, y1, x2 - x1 + 1, y2 - y1 + 1}, true);
}

void Poly(Mask M, LONGINT col, Display::Pattern pat, const INTEGER* X, const INTEGER* Y, INTEGER n,
          INTEGER width, SET style, INTEGER mode) {
  if (IN(filled, style)) {
    FillPoly(M, col, pat, X, Y, n, mode);
    return;
  }
  if (width < 2) {
    if (n < 1) return;
    int x1 = X[0], y1 = Y[0], x2 = x1, y2 = y1;
    for (int i = 1; i < n; ++i) {
      x1 = std::min(x1, int(X[i]));
      x2 = std::max(x2, int(X[i]));
      y1 = std::min(y1, int(Y[i]));
      y2 = std::max(y2, int(Y[i]));
    }
    ThinPoly(M, col, pat, X, Y, n, mode, {x1, y1, x2 - x1 + 1, y2 - y1 + 1}, false);
    return;
  }
  struct Done {  // drawingPolygon is cleared on every way out
    ~Done() { drawingPolygon = false; }
  } done_;
  drawingPolygon = true;
  if (width > 1 && n >= 1) {
    InitBrush(M, col, pat, width, mode);
    Jump(X[0], Y[0]);
  }
  for (int i = 1; i < n; ++i) Line(M, col, pat, X[i - 1], Y[i - 1], X[i], Y[i], width, mode);
  drawingPolygon = false;
  if (width > 1 && n >= 1) Flush();
}

void Circle(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER r,
            INTEGER width, SET style, INTEGER mode) {
  if (pat == nullptr) pat = Display::solid;
  if (IN(filled, style)) {
    if (r < 0) return;
    if (Visible(M, INTEGER(X - r), INTEGER(Y - r), INTEGER(2 * r + 1), INTEGER(2 * r + 1))) M = nullptr;
    // The rows of the last steps may come out wider than the circle for
    // small radii; they are kept within its square, which is what the
    // visibility test above looked at.
    int lo = X - r, hi = X + r, bottom = Y - r, top = Y + r;
    auto row = [&](int y, int x, int w) {
      int l = std::max(x, lo), rt = std::min(x + w - 1, hi);
      if (rt >= l && y >= bottom && y <= top) FillPattern(M, col, pat, X, Y, INTEGER(l), INTEGER(y), INTEGER(rt - l + 1), 1, mode);
    };
    int rr = r, i = 0, e = 0;
    do {
      row(Y + i, X - rr, 2 * rr + 1);
      row(Y - i, X - rr, 2 * rr + 1);
      ++i;
      e = e - 1 + 2 * i;
      if (rr < e) {
        --rr;
        e = e - 2 * rr - 1;
        row(Y + rr, X - i, 2 * i + 1);
        row(Y - rr, X - i, 2 * i + 1);
      }
    } while (i <= rr);
    return;
  }
  if (width < 2) {
    Ellipse(M, col, pat, X, Y, r, r, width, style, mode);
    return;
  }
  int rr = (width + 1) / 2 + r;
  Mask bm = Visible(M, INTEGER(X - rr), INTEGER(Y - rr), INTEGER(2 * rr + 1), INTEGER(2 * rr + 1))
                ? nullptr
                : M;
  InitBrush(bm, col, pat, width, mode);
  BrushCircle(brush, X, Y, r);
}

namespace {

// The bit of a pattern (not empty) at a screen point, as Pixels finds it:
// where both sides are powers of two, by masks alone.
struct PatternBits {
  explicit PatternBits(Display::Pattern pat)
      : pat(pat), pw(pat[0]), ph(pat[1]), bpr((pw + 7) / 8), masks((pw & (pw - 1)) == 0 && (ph & (ph - 1)) == 0) {}
  Display::Pattern pat;
  int pw, ph, bpr;
  bool masks;
  int Masked(int x, int y) const {
    const int col = x & (pw - 1), row = y & (ph - 1);
    return (pat[2 + row * bpr + (col >> 3)] >> (col & 7)) & 1;
  }
  int Divided(int x, int y) const {
    const int col = x - pw * DIV<int>(x, pw), row = y - ph * DIV<int>(y, ph);
    return (pat[2 + row * bpr + col / 8] >> (col % 8)) & 1;
  }
};

constexpr int kWholePoints = 2048;

// The points of the ellipse of half axes a and b (both at least 0) around
// (X, Y), as Ellipse draws them without a mask: computed into one array,
// those of the colour from its start and, replacing, those of a pattern's
// background from its end, each kind handed to the display in one call
// within the ellipse's rectangle. bit(x, y) tells a point's kind. False,
// with nothing drawn, where the points do not fit in the array.
template <typename Bit>
bool EllipseAtOnce(LONGINT col, int X, int Y, int a, int b, INTEGER mode, bool back, Bit&& bit) {
  Displays::Pos p[kWholePoints];
  int lo = 0, hi = kWholePoints - 1;  // the colour's points below lo, the background's above hi
  int64_t top = 0;  // the last, and so the highest, y of the quadrant
  bool fits = true;
  auto put = [&](int x, int y) {
    const Displays::Pos q{x, y};
    const int k = bit(x, y);
    p[lo] = q;
    p[hi] = q;
    lo += k;
    hi -= 1 - k;
  };
  EllipseQuadrant(a, b, [&](int64_t x, int64_t y) {
    if (hi - lo < 3) {
      fits = false;
      return;
    }
    top = y;
    put(int(X - x), int(Y - y));
    put(int(X - x), int(Y + y));
    put(int(X + x), int(Y - y));
    put(int(X + x), int(Y + y));
  });
  if (!fits || Y - top < -32768 || Y + top > 32767) return false;
  const LONGINT x1 = X - a, x2 = X + a, y1 = LONGINT(Y - top), y2 = LONGINT(Y + top);
  Display::DotsWithin(col, p, lo, x1, y1, x2, y2, mode);
  if (back) Display::DotsWithin(0, p + hi + 1, kWholePoints - 1 - hi, x1, y1, x2, y2, Display::replace);
  return true;
}

// Ellipse without a mask, its points at once where they fit: a solid one in
// the colour, a patterned one by its bits.
bool UnmaskedEllipse(LONGINT col, Display::Pattern pat, int X, int Y, int a, int b, INTEGER mode) {
  if (a < 0 || b < 0 || X - a < -32768 || X + a > 32767 || Y - b < -32768 || Y + b > 32767) return false;
  if (IsSolid(pat)) return EllipseAtOnce(col, X, Y, a, b, mode, false, [](int, int) { return 1; });
  if (pat[0] == 0 || pat[1] == 0) return true;  // an empty pattern draws nothing
  const PatternBits bits(pat);
  const bool back = mode == Display::replace;
  if (bits.masks) return EllipseAtOnce(col, X, Y, a, b, mode, back, [&bits](int x, int y) { return bits.Masked(x, y); });
  return EllipseAtOnce(col, X, Y, a, b, mode, back, [&bits](int x, int y) { return bits.Divided(x, y); });
}

// Ellipse through a mask of the simple form, which lets through the points
// of one rectangle within its clip box: drawn as without a mask under the
// display's clip cut to that rectangle, the clip put back after.
bool SimplyMaskedEllipse(Mask M, LONGINT col, Display::Pattern pat, int X, int Y, int a, int b, INTEGER mode) {
  const Box m = Meet(ClipBox(M), SimpleBox(M));
  LONGINT cx, cy, cw, ch;
  Display::GetClip(cx, cy, cw, ch);
  Display::AdjustClip(m.x, m.y, m.w, m.h);
  const bool done = UnmaskedEllipse(col, pat, X, Y, a, b, mode);
  Display::SetClip(cx, cy, cw, ch);
  return done;
}

}  // namespace

void Ellipse(Mask M, LONGINT col, Display::Pattern pat, INTEGER X, INTEGER Y, INTEGER a, INTEGER b,
             INTEGER /*width*/, SET /*style*/, INTEGER mode) {
  if (Visible(M, INTEGER(X - a), INTEGER(Y - b), INTEGER(2 * a + 1), INTEGER(2 * b + 1))) M = nullptr;
  if (a >= 600 || b >= 600) return;
  if (M == nullptr ? UnmaskedEllipse(col, pat, X, Y, a, b, mode) : M->simple && SimplyMaskedEllipse(M, col, pat, X, Y, a, b, mode))
    return;
  Pixels px(M, col, pat, mode, {X - a, Y - b, 2 * a + 1, 2 * b + 1});
  auto plot = [&px, X, Y](int64_t x, int64_t y) {
    px.Add(int(X - x), int(Y - y));
    px.Add(int(X - x), int(Y + y));
    px.Add(int(X + x), int(Y - y));
    px.Add(int(X + x), int(Y + y));
  };
  EllipseQuadrant(a, b, plot);
}

void String(Mask M, LONGINT col, INTEGER X, INTEGER Y, Fonts::Font fnt, const char* s,
            INTEGER mode) {
  if (fnt == nullptr || s == nullptr) return;
  int x = X;
  Display::PatternRun run;  // drawn as CopyPattern draws each character
  auto add = [&](Display::Pattern pat, int cx, int cy, int dx) {
    if (pat != nullptr) {
      INTEGER px = INTEGER(x + cx), py = INTEGER(Y + cy);
      if (!run.Takes(col, mode) || !Fits(run, px, py, pat)) CopyPatterns(M, run);
      run.Add(col, mode, pat, px, py);
    }
    x += dx;
  };
  if (const Fonts::Box* table = Fonts::CharTable(fnt)) {
    // A font of its own file: its characters are read from its table, as
    // its GetObj reads them, without a call for each.
    for (; *s != 0; ++s) {
      const Fonts::Box& b = table[ORD(*s)];
      if (b.pat != nullptr) add(b.pat, b.x, b.y, b.dx);
    }
  } else {
    for (; *s != 0; ++s)
      if (Fonts::Char ch = CharOf(fnt, *s)) add(ch->pat, ch->x, ch->y, ch->dx);
  }
  CopyPatterns(M, run);
}

void StringSize(const char* s, Fonts::Font fnt, INTEGER& w, INTEGER& h, INTEGER& dsr) {
  w = h = dsr = 0;
  if (fnt == nullptr || s == nullptr) return;
  int sum = 0;
  for (; *s != 0; ++s) sum += Advance(fnt, *s);
  w = INTEGER(sum);
  h = fnt->height;
  dsr = INTEGER(std::abs(fnt->minY));
}

void CenterString(Mask M, LONGINT col, INTEGER X, INTEGER Y, INTEGER W, INTEGER H,
                  Fonts::Font fnt, const char* s, INTEGER mode) {
  if (fnt == nullptr || s == nullptr) return;
  CentredLines(s, X, Y, W, H, fnt->height, std::abs(fnt->minY), kCenterLine,
               [&](char ch) { return LONGINT(Advance(fnt, ch)); },
               [&](LONGINT x, LONGINT y, const char* line) {
                 String(M, col, INTEGER(x), INTEGER(y), fnt, line, mode);
               });
}

void Pict(Mask M, Pictures::Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER X,
          INTEGER Y, INTEGER mode) {
  if (P == nullptr) return;
  if (M == nullptr) {  // unclipped but for the display's clip
    Pictures::DisplayBlock(P, x, y, w, h, X, Y, mode);
    return;
  }
  Box r = Meet({X, Y, w, h}, ClipBox(M));
  EachPiece(M, r, [&](int px, int py, int pw, int ph) {
    Pictures::DisplayBlock(P, INTEGER(px + x - X), INTEGER(py + y - Y), INTEGER(pw), INTEGER(ph),
                           INTEGER(px), INTEGER(py), mode);
  });
}

void ReplPict(Mask M, Pictures::Picture P, INTEGER px, INTEGER py, INTEGER X, INTEGER Y,
              INTEGER W, INTEGER H, INTEGER mode) {
  if (P == nullptr) return;
  int pw = P->width, ph = P->height;
  if (pw <= 0 || ph <= 0) return;
  // Only the tiles that can show: a small picture over a huge area would
  // otherwise take a call for every tile of it.
  Box area{X, Y, W, H};
  if (M != nullptr) area = Meet(area, ClipBox(M));
  if (area.Empty()) return;
  for (int by = area.y, hl = area.h; hl > 0;) {
    int r = MOD(by - py, ph), bh = std::min(hl, ph - r);
    for (int bx = area.x, wl = area.w; wl > 0;) {
      int q = MOD(bx - px, pw), bw = std::min(wl, pw - q);
      Pict(M, P, INTEGER(q), INTEGER(r), INTEGER(bw), INTEGER(bh), INTEGER(bx), INTEGER(by), mode);
      bx += bw;
      wl -= bw;
    }
    by += bh;
    hl -= bh;
  }
}

void Init() {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "Gadgets.Hardlook");
  bool hard = (S.class_ == Texts::Name || S.class_ == Texts::String) &&
              (S.s[0] == 'Y' || S.s[0] == 'y');
  bottomC = hard ? 15 : 12;
}

// ---------------------------------------------------------------------------
// Thick strokes

void InitBrush(Brush& b, Mask M, LONGINT col, Display::Pattern pat, int width, INTEGER mode,
               BrushSpan span) {
  int r = std::min(width, 99) / 2;
  b.left[r] = INTEGER(1 - r);
  b.right[r] = INTEGER(r);
  int x = r, c = 2 * r, d = 4 * r;
  for (int i = 1; i <= r; ++i) {
    while (c < 2) {
      d -= 4;
      --x;
      c += d;
    }
    b.left[r + i] = b.left[r - i] = INTEGER(1 - x);
    b.right[r + i] = b.right[r - i] = INTEGER(x);
    c -= 4 * i;
  }
  b.rows = INTEGER(2 * r + 1);
  b.radius = INTEGER(r);
  b.lastX = b.lastY = -32768;
  b.mask = M;
  b.col = col;
  b.pat = pat;
  b.mode = mode;
  b.span = span;
}

namespace {

void Span(const Brush& b, int i, int row) {
  int l = b.curLeft[i], r = b.curRight[i];
  if (r >= l && b.span != nullptr) b.span(b, INTEGER(l), INTEGER(row), INTEGER(r - l + 1));
}

void Pending(Brush& b, int i, int x) {
  b.curLeft[i] = INTEGER(x + b.left[i]);
  b.curRight[i] = INTEGER(x + b.right[i]);
}

void Hull(Brush& b, int i, int from, int x) {
  b.curLeft[i] = INTEGER(std::min<int>(b.curLeft[from], x + b.left[i]));
  b.curRight[i] = INTEGER(std::max<int>(b.curRight[from], x + b.right[i]));
}

}  // namespace

void BrushJump(Brush& b, int X, int Y) {
  if (X == b.lastX && Y == b.lastY) return;
  for (int i = 0; i < b.rows; ++i) Pending(b, i, X);
  b.lastX = INTEGER(X);
  b.lastY = INTEGER(Y);
}

// A row is drawn when the brush leaves it, so every pixel of a stroke is
// drawn once.
void BrushWalk(Brush& b, int X, int Y) {
  int rows = b.rows, r = b.radius, top = rows - 1;
  if (Y < b.lastY) {
    Span(b, top, b.lastY + top - r);
    for (int i = top; i >= 1; --i) Hull(b, i, i - 1, X);
    Pending(b, 0, X);
  } else if (Y > b.lastY) {
    Span(b, 0, b.lastY - r);
    for (int i = 0; i <= rows - 2; ++i) Hull(b, i, i + 1, X);
    Pending(b, top, X);
  } else if (X < b.lastX) {
    for (int i = 0; i < rows; ++i) b.curLeft[i] = INTEGER(std::min<int>(b.curLeft[i], X + b.left[i]));
  } else if (X > b.lastX) {
    for (int i = 0; i < rows; ++i) b.curRight[i] = INTEGER(std::max<int>(b.curRight[i], X + b.right[i]));
  }
  b.lastX = INTEGER(X);
  b.lastY = INTEGER(Y);
}

void BrushFlush(Brush& b) {
  if (b.lastX == -32768 && b.lastY == -32768) return;
  for (int i = 0; i < b.rows; ++i) Span(b, i, b.lastY + i - b.radius);
}

void BrushCircle(Brush& b, int X, int Y, int r) {
  BrushJump(b, X + r, Y);
  if (r > 0) {
    // Leading and cross steps of the four quadrants, counter-clockwise.
    static const int lead[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    static const int cross[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    int x = X + r, y = Y, g = 2 * r;
    for (int q = 0; q < 4; ++q) {
      if (q > 0) g = -g;
      int li = 4, ci = 4 * r - 4;
      bool vertical = q % 2 == 0;  // quadrants 1 and 3 lead along y
      int extreme = q == 0 ? Y + r : q == 1 ? X - r : q == 2 ? Y - r : X + r;
      int axis = vertical ? X : Y;
      auto leadAt = [&] { return vertical ? y : x; };
      auto crossAt = [&] { return vertical ? x : y; };
      auto crossStep = [&] {
        x += cross[q][0];
        y += cross[q][1];
        BrushWalk(b, x, y);
        g += ci;
        ci -= 4;
      };
      do {
        while (g <= 1 && crossAt() != axis) crossStep();
        x += lead[q][0];
        y += lead[q][1];
        BrushWalk(b, x, y);
        g -= li;
        li += 4;
      } while (leadAt() != extreme);
      while (crossAt() != axis) crossStep();
    }
  }
  BrushFlush(b);
}

void Body() {
  if (done) return;
  done = true;
  Display::Body();
  Fonts::Body();
  Texts::Body();
  Tavlin::Body();
  Pictures::Body();
  FG = 15;
  BG = 0;
  black = 15;
  white = 0;
  red = 1;
  green = 2;
  blue = 3;
  topC = 0;
  bottomC = 12;
  upC = 13;
  downC = 12;
  groupC = 13;
  invertC = 15;
  textC = 15;
  textbackC = 14;
  textmode = Display::paint;
  selectpat = Display::grey1;
  brush = Brush();
  drawingPolygon = false;
  Init();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Display3
