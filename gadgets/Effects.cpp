/*
 * Follows the mouse while keys are held and shows feedback on the screen, from hit tests and
 * snapping up to dragging, resizing, highlighting and sliders. An Open procedure fills a tracker
 * with its rectangle and its draw and fade procedures; a tracking loop then alternates draw, wait
 * and fade until one of them sets exit, and the caller reads the result from the tracker. Cursors
 * and the small cross are painted over pixels saved beforehand, while outlines and highlights are
 * inverted twice to vanish. The grid, the save areas, the slider state and the ready-made trackers
 * are shared globals, so Body must run before the rest is used.
 */
#include "gadgets/Effects.hpp"

#include <algorithm>

#include "kernel/Input.hpp"

namespace Effects {

// Reach of the hit tests in pixels: border width, corner size and the distance at which a point or
// line counts as hit.
INTEGER gravity;
// Grid origin and step for Snap. A step of zero or less turns snapping off along that axis.
INTEGER snapX, snapY, snapW, snapH;
Tavlin::Marker FlatHand, PointHand, Arrow, MoveHand, CopyHand, Cross;
Display::Pattern flatHand, pointHand, movePat, copyPat, crossPat, crossPat2, arrowshape;
// Two separate save areas, A for menus and block for the cursor, so that both can be open at once.
// Each holds a single picture: a second Open before the Close replaces the first.
Area* A;
Area* block;
// One tracker for each ready-made interaction, refilled on each call. Fill sets draw and fade just
// where they are null, so the procedures of the first call stay.
Tracker moveRect, cross, bar, highlight;
// Where the knob was last drawn, X0 for a horizontal slider and Y0 for a vertical one. OpenBar
// sets it and BarFeedback compares against it, so one slider is tracked at a time.
INTEGER X0, Y0;
// Distance from the mouse to the knob's low end, fixed at the press so that the knob does not jump
// under the mouse while it is dragged.
INTEGER bX, bY;

namespace {

bool done;

constexpr LONGINT kTrack = 12;  // the colour of a slider's track

// The display's clip, put back on every way out.
struct ClipGuard {
  LONGINT x, y, w, h;
  ClipGuard() { Display::GetClip(x, y, w, h); }
  ~ClipGuard() { Display::SetClip(x, y, w, h); }
};

// The clip reset to the whole screen for a while.
struct WholeScreen : ClipGuard {
  WholeScreen() { Display::ResetClip(); }
};

INTEGER Clamp(int v, int lo, int hi) { return INTEGER(std::max(lo, std::min(v, hi))); }

// ---- Save areas

void Save(Area* a, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  // The clip is lifted first, so that the pixels saved do not depend on what the caller was
  // drawing into.
  WholeScreen whole;
  int x = X, y = Y, w = W, h = H;
  // Parts beyond the screen are cut off, and the size shrinks with them: X = -5 with W = 16
  // becomes x = 0 and w = 11.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (y + h > Display::Height) h = Display::Height - y;
  if (x + w > Display::Width) w = Display::Width - x;
  // The clipped rectangle is stored, not the one asked for, because Restore must write back
  // exactly the block that was read.
  a->x = INTEGER(x);
  a->y = INTEGER(y);
  a->w = INTEGER(std::max(w, 0));
  a->h = INTEGER(std::max(h, 0));
  a->bpp = Display::TransferFormat(0) / 8;
  // Nothing is read here, and Restore makes the same tests, so a rectangle wholly off the screen
  // is harmless to open and close.
  if (a->bpp == 0 || a->w == 0 || a->h == 0) return;
  LONGINT need = LONGINT(a->h) * a->w * a->bpp;
  // The buffer grows when needed and is otherwise reused, since a moving cursor saves its
  // background again and again.
  if (a->buf == nullptr || a->bufLen < need) {
    a->buf = NewBytes(size_t(need));
    a->bufLen = need;
  }
  Display::TransferBlock(a->buf, a->bufLen, 0, a->w * a->bpp, a->x, a->y, a->w, a->h, 0);
}

// The area is not emptied afterwards, so a second Restore without a Save between would paint the
// same old pixels again.
void Restore(Area* a) {
  if (a->bpp == 0 || a->buf == nullptr || a->w == 0 || a->h == 0) return;
  WholeScreen whole;
  Display::TransferBlock(a->buf, a->bufLen, 0, a->w * a->bpp, a->x, a->y, a->w, a->h, 1);
}

// ---- Cursors

// The left edge of the screen that holds X.
int ScreenLeft(int X) { return DIV<int>(X, Display::Width) * Display::Width; }

// Puts the mouse point 8 pixels right of and 7 above the lower left corner of the 16 by 16 hand,
// then shifts the hand to stay on the screen: on the first screen X = 3 gives L = 0 instead of -5.
void HandCorner(int X, int Y, int& L, int& B) {
  int bx = ScreenLeft(X);
  L = std::max(bx, std::min(X - 8, bx + Display::Width - 16));
  B = std::max(0, std::min(Y - 7, Display::Height - 16));
}

void DrawPatterns(int x, int y, Display::Pattern a, LONGINT ca, Display::Pattern b, LONGINT cb) {
  WholeScreen whole;
  Display::CopyPattern(ca, a, x, y, Display::paint);
  if (b != nullptr) Display::CopyPattern(cb, b, x, y, Display::paint);
}

// The position is not needed, because block remembers where its pixels came from.
void FadeBlock(INTEGER, INTEGER) { CloseCursor(); }

void DrawFlatHand(INTEGER X, INTEGER Y) {
  int L, B;
  HandCorner(X, Y, L, B);
  // The background must be saved before the hand is painted, or CloseCursor would put the hand
  // itself back.
  OpenCursor(INTEGER(L), INTEGER(B), 16, 16);
  DrawPatterns(L, B, flatHand, 15, nullptr, 0);
}

void DrawMoveHand(INTEGER X, INTEGER Y) {
  int L, B;
  HandCorner(X, Y, L, B);
  OpenCursor(INTEGER(L), INTEGER(B), 16, 16);
  DrawPatterns(L, B, flatHand, 15, movePat, 9);
}

void DrawCopyHand(INTEGER X, INTEGER Y) {
  int L, B;
  HandCorner(X, Y, L, B);
  OpenCursor(INTEGER(L), INTEGER(B), 16, 16);
  DrawPatterns(L, B, flatHand, 15, copyPat, 9);
}

void DrawPointHand(INTEGER X, INTEGER Y) {
  int bx = ScreenLeft(X);
  int L = std::max(bx + 1, std::min(int(X), bx + Display::Width - 15));
  // The top row of the hand lies at Y. Below 15 there is no room for that, so the hand rests on
  // the bottom edge.
  int B = Y < 15 ? 0 : std::min(int(Y), Display::Height - 1) - 15;
  OpenCursor(INTEGER(L), INTEGER(B), 16, 16);
  DrawPatterns(L, B, pointHand, 15, nullptr, 0);
}

void DrawArrow(INTEGER X, INTEGER Y) {
  // The shape in colour 0 starts one pixel left of the arrow, so at the left edge the arrow moves
  // to column 1 to leave room for it.
  int C = X <= 0 ? 1 : X;
  OpenCursor(INTEGER(C - 1), INTEGER(Y - 15), 16, 16);
  ClipGuard keep;
  Display::SetClip(0, 0, Display::Width, Display::Height);
  Display::CopyPattern(15, Display::arrow, C, Y - 15, Display::paint);
  Display::CopyPattern(0, arrowshape, C - 1, Y - 15, Display::paint);
}

void DrawCross(INTEGER X, INTEGER Y) {
  OpenCursor(INTEGER(X - 11), INTEGER(Y - 11), 23, 23);
  DrawPatterns(X - 11, Y - 11, crossPat, 15, crossPat2, 0);
}

Display::Pattern Make(int w, int h, std::initializer_list<SET> rows) {
  // Holds at most 32 rows; rows not given stay empty.
  SET image[32] = {};
  int i = 0;
  for (SET r : rows) image[i++] = r;
  return Display::NewPattern(w, h, image);
}

void BuildPatterns() {
  flatHand = Make(16, 16, {0x0C00, 0x0380, 0x0070, 0x000C, 0x0002, 0x8021, 0x8019, 0x800E, 0x8042,
                           0x4021, 0x4119, 0x488E, 0x2444, 0x1224, 0x0D38, 0x00C0});
  pointHand = Make(16, 16, {0x0600, 0x0380, 0x0460, 0x0010, 0x0808, 0x847C, 0x85E6, 0x8792, 0x48CC,
                            0x4128, 0x3E98, 0x0460, 0x0330, 0x008C, 0x0064, 0x0018});
  movePat = Make(16, 16, {0xFC00, 0x8400, 0x8400, 0x8780, 0x8780, 0xFF80, 0x1F80, 0x1F80, 0x1F80,
                          0, 0, 0, 0, 0, 0, 0});
  copyPat = Make(16, 16, {0xC000, 0xE000, 0x7200, 0x3E00, 0x1E00, 0x1E00, 0x3E00,
                          0, 0, 0, 0, 0, 0, 0, 0, 0});
  const SET v = 0x000800;
  crossPat = Make(22, 22, {0, v, v, v, v, v, v, v, v, v, 0, 0x3FE3FE, 0, v, v, v, v, v, v, v, v, 0});
  const SET s = 0x001400;
  crossPat2 = Make(22, 23, {0x001C00, s, s, s, s, s, s, s, s, s, 0x3FEBFF, 0x001401, 0x3FEBFF,
                            s, s, s, s, s, s, s, s, s, 0x001C00});
  arrowshape = Make(16, 16, {0x2000, 0x1000, 0x8800, 0x4400, 0x2200, 0x1100, 0x0883, 0x0445,
                             0x0229, 0x0111, 0x0081, 0x0041, 0x0081, 0x0101, 0x0201, 0x03FF});
}

// ---- Feedback procedures

void Outline(Tracker T, INTEGER X, INTEGER Y) {
  // Serves as both draw and fade: inverting the same outline twice restores the screen. T->keys
  // must therefore not change between the two calls, and TrackLoop updates it after the fade.
  T->exit = T->keys == 0;
  // aux1 and aux2 hold where in the rectangle it was grabbed. Grabbed at X = 50 with x = 40, aux1
  // is 10, and a mouse at 65 puts the left edge at 55.
  T->x = INTEGER(X - T->aux1);
  T->y = INTEGER(Y - T->aux2);
  Display3::Rect(T->M, Display3::invertC, Display::solid, T->x, T->y, T->w, T->h, 1, Display::invert);
}

void CrossFeedback(Tracker T, INTEGER X, INTEGER Y) {
  T->exit = T->keys == 0;
  // Keeps the cross inside the rectangle while the mouse may leave it. TrackLoop later stores the
  // unclamped point in the tracker, which is why TrackCross clamps once more.
  X = Clamp(X, T->x, T->x + T->w - 1);
  Y = Clamp(Y, T->y, T->y + T->h - 1);
  T->X = X;
  T->Y = Y;
  OpenMenu(INTEGER(X - 5), INTEGER(Y - 5), 11, 11);
  WholeScreen whole;
  Display::CopyPattern(15, Display::cross, X - 5, Y - 5, Display::paint);
}

void RestoreMenu(Tracker, INTEGER, INTEGER) { CloseMenu(); }

void ShowHighlight(Tracker T, INTEGER state) {
  // Drawn by inversion, so a second call with the same state removes it; highlightNone draws
  // nothing.
  if (state == highlightBorder) {
    Display3::Rect(T->M, Display3::invertC, Display::solid, T->x, T->y, T->w, T->h, 1, Display::invert);
  } else if (state == highlightAll) {
    Display3::ReplConst(T->M, Display3::invertC, T->x, T->y, T->w, T->h, Display::invert);
  }
}

void Highlight(Tracker T, INTEGER X, INTEGER Y) {
  T->exit = T->keys == 0;
  // The border is tested first because its points also lie inside the rectangle.
  INTEGER state = InBorder(X, Y, T->x, T->y, T->w, T->h)   ? highlightBorder
                  : Inside(X, Y, T->x, T->y, T->w, T->h) ? highlightAll
                                                           : highlightNone;
  // aux1 is the state now on the screen. On release it is inverted away, and the reset to
  // highlightNone makes the fade call that follows draw nothing.
  if (T->exit) {
    ShowHighlight(T, T->aux1);
    T->aux1 = highlightNone;
  } else if (state != T->aux1) {
    // The old state is removed before the new one is shown. An unchanged state draws nothing, so
    // the highlight does not flicker while the mouse moves within one zone.
    ShowHighlight(T, T->aux1);
    ShowHighlight(T, state);
    T->aux1 = state;
  }
}

// ---- Sliders

bool Vertical(Tracker T) { return T->h > T->w; }

// The knob's length along the slider and its position (its lowest
// coordinate along the slider).
int KnobLength(Tracker T) { return Vertical(T) ? T->aux1 : T->aux2; }
// The two aux fields swap roles with the direction: vertical sliders keep the length in aux1 and
// the position in aux2, horizontal ones the reverse. A square slider counts as horizontal.
int KnobAt(Tracker T) { return Vertical(T) ? T->aux2 : T->aux1; }
void SetKnobAt(Tracker T, int at) {
  if (Vertical(T)) T->aux2 = INTEGER(at);
  else T->aux1 = INTEGER(at);
}

void DrawKnob(Tracker T, int at) {
  int len = KnobLength(T);
  Display3::Mask M = T->M;
  if (Vertical(T)) {
    Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, INTEGER(T->x + 1),
                           INTEGER(at), INTEGER(T->w - 2), INTEGER(len), 1, Display::replace);
    // The two lines across the middle start 3 pixels in from either side, so a width of 7 leaves
    // them one pixel and anything narrower has no room.
    if (T->w >= 7) {
      int mid = at + len / 2;
      Display3::ReplConst(M, Display3::bottomC, INTEGER(T->x + 3), INTEGER(mid), INTEGER(T->w - 6), 1,
                          Display::replace);
      Display3::ReplConst(M, Display3::topC, INTEGER(T->x + 3), INTEGER(mid - 1), INTEGER(T->w - 6), 1,
                          Display::replace);
    }
  } else {
    Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, INTEGER(at),
                           INTEGER(T->y + 1), INTEGER(len), INTEGER(T->h - 2), 1, Display::replace);
    if (T->h >= 7) {
      int mid = at + len / 2 - 1;
      Display3::ReplConst(M, Display3::bottomC, INTEGER(mid), INTEGER(T->y + 3), 1, INTEGER(T->h - 6),
                          Display::replace);
      Display3::ReplConst(M, Display3::topC, INTEGER(mid + 1), INTEGER(T->y + 3), 1, INTEGER(T->h - 6),
                          Display::replace);
    }
  }
}

// The track between positions a and b (a <= b) along the slider.
void FillTrack(Tracker T, int a, int b) {
  // b is exclusive. An empty stretch occurs when the knob touches an end of the slider.
  if (b <= a) return;
  if (Vertical(T)) {
    Display3::ReplConst(T->M, kTrack, INTEGER(T->x + 1), INTEGER(a), INTEGER(T->w - 2), INTEGER(b - a),
                        Display::replace);
  } else {
    Display3::ReplConst(T->M, kTrack, INTEGER(a), INTEGER(T->y + 1), INTEGER(b - a), INTEGER(T->h - 2),
                        Display::replace);
  }
}

void BarFeedback(Tracker T, INTEGER X, INTEGER Y) {
  T->exit = T->keys == 0;
  // On release the knob stays where it was last drawn while a key was held.
  if (T->exit) return;
  int len = KnobLength(T);
  bool vertical = Vertical(T);
  // Keeps the knob within the one-pixel frame. With y = 0, h = 100 and a knob of 20, positions run
  // from 1 to 79, and at 79 the knob ends at row 98, just below the frame.
  int at = vertical ? std::max(T->y + 1, std::min(Y + bY, T->y + T->h - 1 - len))
                    : std::max(T->x + 1, std::min(X + bX, T->x + T->w - 1 - len));
  INTEGER& last = vertical ? Y0 : X0;
  // Also makes the fade call a no-op, since the draw call before it has already stored this
  // position.
  if (at == last) return;
  DrawKnob(T, at);
  // Only what the knob may have uncovered is repainted. Moving from 40 to 30 with length 20, the
  // knob covers 30 to 49 and the track is filled from 50 to 59.
  if (at < last) FillTrack(T, at + len, last + len);
  else FillTrack(T, last, at);
  last = INTEGER(at);
  SetKnobAt(T, at);
}

void Fill(Tracker T, Display3::Mask M, SET keys, INTEGER X, INTEGER Y, INTEGER x, INTEGER y,
          INTEGER w, INTEGER h, TrackProc draw, TrackProc fade) {
  T->M = M;
  T->keys = T->keysum = keys;
  T->X = X;
  T->Y = Y;
  T->x = x;
  T->y = y;
  T->w = w;
  T->h = h;
  T->exit = false;
  // A caller's own procedures, set before the Open call, take precedence over the defaults.
  if (T->draw == nullptr) T->draw = draw;
  if (T->fade == nullptr) T->fade = fade;
}

// The cursor of a drag for the keys pressed so far.
const Tavlin::Marker& DragCursor(SET keysum) {
  // Chosen by the keys gathered since the drag began, so the cursor stays after a key is let go.
  // Combinations not listed here give the arrow.
  if (keysum == (SETOF(Input::middle) | SETOF(Input::right))) return CopyHand;
  if (keysum == (SETOF(Input::middle) | SETOF(Input::left))) return MoveHand;
  if (keysum == SETOF(Input::middle)) return FlatHand;
  return Arrow;
}

void Snapped(INTEGER& X, INTEGER& Y) { Snap(X, Y); }

}  // namespace

// ---------------------------------------------------------------------------
// Hit tests

BOOLEAN Inside(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  // The right and top edges are exclusive, so rectangles side by side do not share a point.
  return x <= X && X < x + w && y <= Y && Y < y + h;
}

namespace {
void BorderSize(INTEGER w, INTEGER h, int& gw, int& gh) {
  int g = gravity;
  if (w > 3 * g && h > 3 * g) {
    gw = gh = g;
  } else {
    // In a small rectangle a quarter of each side is used, at least 2 and at most gravity, so that
    // some interior is left. With gravity 6, a 40 by 12 rectangle gets gw = 6 and gh = 3.
    gw = std::min(g, std::max(2, DIV<int>(w, 4)));
    gh = std::min(g, std::max(2, DIV<int>(h, 4)));
  }
}
}  // namespace

BOOLEAN InBorder(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  int gw, gh;
  BorderSize(w, h, gw, gh);
  return Inside(X, Y, x, y, INTEGER(gw), h) || Inside(X, Y, INTEGER(x + w - gw), y, INTEGER(gw), h) ||
         Inside(X, Y, x, y, w, INTEGER(gh)) || Inside(X, Y, x, INTEGER(y + h - gh), w, INTEGER(gh));
}

BOOLEAN InCorner(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  int gw, gh;
  BorderSize(w, h, gw, gh);
  INTEGER W = INTEGER(gw), H = INTEGER(gh), r = INTEGER(x + w - gw), t = INTEGER(y + h - gh);
  return Inside(X, Y, x, y, W, H) || Inside(X, Y, r, y, W, H) || Inside(X, Y, x, t, W, H) ||
         Inside(X, Y, r, t, W, H);
}

BOOLEAN Invicinity(INTEGER X, INTEGER Y, INTEGER X1, INTEGER Y1) {
  // In 64 bits: the squares of two distances across the plane overflow an int.
  HUGEINT dx = X - X1, dy = Y - Y1;
  return dx * dx + dy * dy < HUGEINT(gravity) * gravity;
}

BOOLEAN InLineVicinity(INTEGER X, INTEGER Y, INTEGER X1, INTEGER Y1, INTEGER X2, INTEGER Y2) {
  int g = gravity;
  // A nearly vertical line is tested as a box around it, and below a nearly horizontal one
  // likewise; only slanted lines need the distance formula.
  if (std::abs(X1 - X2) <= g) {
    return std::min(Y1, Y2) - g <= Y && Y <= std::max(Y1, Y2) + g && std::abs(X - X1) < g;
  }
  if (std::abs(Y1 - Y2) <= g) {
    return std::min(X1, X2) - g <= X && X <= std::max(X1, X2) + g && std::abs(Y - Y1) < g;
  }
  if (Invicinity(X, Y, X1, Y1) || Invicinity(X, Y, X2, Y2)) return true;
  // The formula below measures the distance to the endless line, so points far beyond the ends are
  // dropped first.
  if (X < std::min(X1, X2) - g || X > std::max(X1, X2) + g) return false;
  if (Y < std::min(Y1, Y2) - g || Y > std::max(Y1, Y2) + g) return false;
  // c divided by the line's length is the distance, and comparing squares avoids the root. From
  // (0,0) to (30,40), the point (15,10) gives c = 300 and L = 2500, a distance of exactly 6, which
  // with gravity 6 is a miss.
  HUGEINT c = HUGEINT(X - X1) * (Y2 - Y1) - HUGEINT(Y - Y1) * (X2 - X1);
  HUGEINT L = HUGEINT(X2 - X1) * (X2 - X1) + HUGEINT(Y2 - Y1) * (Y2 - Y1);
  return c * c < HUGEINT(g) * g * L;
}

BOOLEAN Intersect(INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER X1, INTEGER Y1, INTEGER W1,
                  INTEGER H1) {
  return X1 < X + W && X < X1 + W1 && Y1 < Y + H && Y < Y1 + H1;
}

// ---------------------------------------------------------------------------
// Snapping

void SetSnap(INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  snapX = x;
  snapY = y;
  snapW = w;
  snapH = h;
}

namespace {
INTEGER SnapOne(int v, int org, int step) {
  if (step <= 0) return INTEGER(v);  // no grid along this axis
  int b = MOD(org, step);
  // Rounds to the nearest grid point, halves upwards. With origin 3 and step 10, 17 gives 29 DIV
  // 10 = 2 and so 13, while 18 gives 3 and so 23. A step of 1 leaves v unchanged.
  return INTEGER(DIV(v - b + step + step / 2, step) * step + b - step);
}
}  // namespace

void Snap(INTEGER& x, INTEGER& y) {
  x = SnapOne(x, snapX, snapW);
  y = SnapOne(y, snapY, snapH);
}

// ---------------------------------------------------------------------------
// Saving the screen

void OpenMenu(INTEGER X, INTEGER Y, INTEGER W, INTEGER H) { Save(A, X, Y, W, H); }
void CloseMenu() { Restore(A); }
void OpenCursor(INTEGER X, INTEGER Y, INTEGER W, INTEGER H) { Save(block, X, Y, W, H); }
void CloseCursor() { Restore(block); }
void FadeMouse() { Tavlin::FadeCursor(Tavlin::Mouse); }

// ---------------------------------------------------------------------------
// Tracking

namespace {

// A wait for the mouse with no key held lets the platform run its events, so
// that the wait ends when the window is closed.
bool ClosedWhileReleased(SET keys) { return keys == 0 && Display::ProcessEvents(); }

}  // namespace

void TrackMouse(SET& keys, INTEGER& X, INTEGER& Y, const Tavlin::Marker& marker) {
  WholeScreen whole;
  // The starting point must lie on the grid like the points read below, or the first comparison
  // would report a movement that did not happen.
  Snapped(X, Y);
  SET k;
  INTEGER x, y, sx, sy;
  do {
    Input::Mouse(k, x, y);
    Tavlin::DrawCursor(Tavlin::Mouse, marker, x, y);
    sx = x;
    sy = y;
    Snapped(sx, sy);
  } while (k == keys && sx == X && sy == Y && !ClosedWhileReleased(k));
  keys = k;
  X = sx;
  Y = sy;
}

namespace {

// The loop of a tracker: draws its feedback at the point, lets next move the
// point while the keys are held, and fades the old feedback, until the
// tracker says it is done.
template <typename Next>
void TrackLoop(Tracker T, Next next) {
  INTEGER X = T->X, Y = T->Y;
  Snapped(X, Y);
  SET k = T->keys;
  // The loop relies on draw or fade to set exit; it never sets it itself.
  if (T->exit) return;
  do {
    if (T->draw != nullptr) {
      // The cursor is taken off before feedback is drawn. Otherwise fading it later would put back
      // saved pixels from before the feedback.
      FadeMouse();
      T->draw(T, X, Y);
    }
    // Once draw has set exit there is nothing to wait for, but the fade below must still clean up.
    if (!T->exit) next(k, X, Y);
    if (T->fade != nullptr) {
      FadeMouse();
      T->fade(T, T->X, T->Y);
    }
    // The tracker takes the new point and keys only after the fade, which has to see what draw
    // saw. Released keys thus get one more round, in which draw handles the final point and sets
    // exit.
    T->X = X;
    T->Y = Y;
    T->keysum |= k;
    T->keys = k;
  } while (!T->exit);
}

}  // namespace

void Track(Tracker T, const Tavlin::Marker& marker) {
  TrackLoop(T, [&](SET& k, INTEGER& X, INTEGER& Y) { TrackMouse(k, X, Y, marker); });
}

void TrackDrag(Tracker T) {
  TrackLoop(T, [&](SET& k, INTEGER& X, INTEGER& Y) {
    WholeScreen whole;
    SET keys = k;
    INTEGER x, y, sx, sy;
    do {
      Input::Mouse(k, x, y);
      // keysum grows after the round in which a key was pressed. The key change ends this wait, so
      // the next wait shows the new cursor.
      Tavlin::DrawCursor(Tavlin::Mouse, DragCursor(T->keysum), x, y);
      sx = x;
      sy = y;
      Snapped(sx, sy);
    } while (k == keys && sx == X && sy == Y && !ClosedWhileReleased(k));
    X = sx;
    Y = sy;
  });
}

void OpenTracker(Tracker T, Display3::Mask M, TrackProc draw, TrackProc fade, SET keys, INTEGER X,
                 INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Fill(T, M, keys, X, Y, x, y, w, h, draw, fade);
}

void OpenMoveRect(Tracker T, Display3::Mask M, SET keys, INTEGER X, INTEGER Y, INTEGER x, INTEGER y,
                  INTEGER w, INTEGER h) {
  // Snapped before the grab offset is taken, so that offset and later points refer to the same
  // grid.
  Snapped(X, Y);
  Fill(T, M, keys, X, Y, x, y, w, h, &Outline, &Outline);
  T->aux1 = INTEGER(X - x);
  T->aux2 = INTEGER(Y - y);
}

void OpenTrackCross(Tracker T, Display3::Mask M, SET keys, INTEGER X, INTEGER Y, INTEGER x, INTEGER y,
                    INTEGER w, INTEGER h) {
  Fill(T, M, keys, X, Y, x, y, w, h, &CrossFeedback, &RestoreMenu);
}

void OpenHighlight(Tracker T, Display3::Mask M, SET keys, INTEGER X, INTEGER Y, INTEGER x, INTEGER y,
                   INTEGER w, INTEGER h) {
  Fill(T, M, keys, X, Y, x, y, w, h, &Highlight, &Highlight);
  T->aux1 = highlightNone;
}

void OpenBar(Tracker T, Display3::Mask M, SET keys, INTEGER X, INTEGER Y, INTEGER x, INTEGER y,
             INTEGER w, INTEGER h, INTEGER pos, INTEGER size) {
  Fill(T, M, keys, X, Y, x, y, w, h, &BarFeedback, &BarFeedback);
  bool vertical = Vertical(T);
  int inner = vertical ? h - 2 : w - 2;
  int len = std::max(0, std::min(int(size), inner));
  // pos is one less than the knob's screen coordinate, as BarPos gives it; the extra pixel steps
  // over the frame.
  int at = pos + 1;
  if (vertical) {
    T->aux1 = INTEGER(len);
    // A mouse at (0, 0) means there is no press, and the slider is just drawn.
    if (X != 0 || Y != 0) {
      // A press beside the knob centres the knob on the mouse: with the knob at 41 and length 20,
      // Y = 70 gives at = 60 and bY = -10. A press on it at Y = 50 leaves it there with bY = -9.
      if (Y < at || Y > at + len) {
        at = std::max(y + 1, std::min(Y - len / 2, y + h - 2 - len));
        bY = INTEGER(-(len / 2));
      } else {
        bY = INTEGER(at - Y);
      }
    }
  } else {
    T->aux2 = INTEGER(len);
    if (X != 0 || Y != 0) {
      if (X < at || X > at + len) {
        at = std::max(x + 1, std::min(X - len / 2, x + w - 2 - len));
        bX = INTEGER(-(len / 2));
      } else {
        bX = INTEGER(at - X);
      }
    }
  }
  SetKnobAt(T, at);
  FadeMouse();
  Display3::Rect3D(M, Display3::bottomC, Display3::topC, x, y, w, h, 1, Display::replace);
  FillTrack(T, vertical ? y + 1 : x + 1, at);
  FillTrack(T, at + len, vertical ? y + h - 1 : x + w - 1);
  DrawKnob(T, at);
  // BarFeedback needs the position just drawn as its starting point.
  if (vertical) Y0 = INTEGER(at);
  else X0 = INTEGER(at);
}

void TrackerValues(Tracker T, SET& keys, SET& keysum, INTEGER& X, INTEGER& Y, INTEGER& x, INTEGER& y,
                   INTEGER& w, INTEGER& h) {
  keys = T->keys;
  keysum = T->keysum;
  X = T->X;
  Y = T->Y;
  x = T->x;
  y = T->y;
  w = T->w;
  h = T->h;
}

void MoveRect(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER& x, INTEGER& y, INTEGER w,
              INTEGER h) {
  Input::Mouse(keys, X, Y);
  OpenMoveRect(moveRect, M, keys, X, Y, x, y, w, h);
  TrackDrag(moveRect);
  // The keys returned are those pressed at any time during the drag, as the current ones are zero
  // by the end.
  keys = moveRect->keysum;
  X = moveRect->X;
  Y = moveRect->Y;
  x = moveRect->x;
  y = moveRect->y;
}

void SizeRect(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER& x, INTEGER& y, INTEGER& w,
              INTEGER& h, SizeProc tracker) {
  Input::Mouse(keys, X, Y);
  Snapped(X, Y);
  Snapped(x, y);
  // The corner in the same half as the mouse moves and the opposite one stays fixed. With x = 10
  // and w = 40, a mouse at 15 is left of 30, so Fx = 50 and Px = 10.
  bool lower = Y < DIV<int>(2 * y + h, 2), left = X < DIV<int>(2 * x + w, 2);
  INTEGER Fx = INTEGER(left ? x + w : x), Fy = INTEGER(lower ? y + h : y);
  INTEGER Px = INTEGER(left ? x : x + w), Py = INTEGER(lower ? y : y + h);
  Snapped(Px, Py);
  auto outline = [&](int px, int py) {
    Display3::Rect(M, Display3::invertC, Display::solid, INTEGER(std::min<int>(Fx, px)),
                   INTEGER(std::min<int>(Fy, py)), INTEGER(std::abs(px - Fx)), INTEGER(std::abs(py - Fy)),
                   1, Display::invert);
  };
  SET k = keys;
  do {
    FadeMouse();
    outline(Px, Py);
    // The corner just drawn is remembered, because the second inversion must hit the same pixels
    // to erase the outline.
    INTEGER Ox = Px, Oy = Py;
    TrackMouse(k, Px, Py, PointHand);
    keys |= k;
    Snapped(Px, Py);
    FadeMouse();
    outline(Ox, Oy);
    if (tracker != nullptr) {
      tracker(Ox, Oy, INTEGER(std::min(Fx, Px)), INTEGER(std::min(Fy, Py)), INTEGER(std::abs(Px - Fx)),
              INTEGER(std::abs(Py - Fy)), keys);
    }
  } while (k != 0);
  // The moving corner may cross the fixed one: Fx = 50 and Px = 70 give x = 50 and w = 20, so the
  // size never turns negative.
  x = std::min(Fx, Px);
  y = std::min(Fy, Py);
  w = INTEGER(std::abs(Px - Fx));
  h = INTEGER(std::abs(Py - Fy));
}

void TrackCross(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER x, INTEGER y, INTEGER w,
                INTEGER h) {
  Input::Mouse(keys, X, Y);
  OpenTrackCross(cross, M, keys, X, Y, x, y, w, h);
  Track(cross, Arrow);
  keys = cross->keysum;
  X = Clamp(cross->X, x, x + w - 1);
  Y = Clamp(cross->Y, y, y + h - 1);
}

void TrackHighlight(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER x, INTEGER y,
                    INTEGER w, INTEGER h) {
  Input::Mouse(keys, X, Y);
  OpenHighlight(highlight, M, keys, X, Y, x, y, w, h);
  Track(highlight, Arrow);
  keys = highlight->keysum;
  X = highlight->X;
  Y = highlight->Y;
}

void TrackBar(Display3::Mask M, SET& keys, INTEGER& X, INTEGER& Y, INTEGER x, INTEGER y, INTEGER w,
              INTEGER h, INTEGER& pos, INTEGER size) {
  Input::Mouse(keys, X, Y);
  OpenBar(bar, M, keys, X, Y, x, y, w, h, pos, size);
  Track(bar, FlatHand);
  keys = bar->keysum;
  X = bar->X;
  Y = bar->Y;
  // This is the knob's own coordinate, one more than the pos passed in; BarValue expects it in
  // this form.
  pos = INTEGER(KnobAt(bar));
}

void Bar(Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER pos, INTEGER size) {
  Tracker T = new TrackerDesc();
  OpenBar(T, M, 0, 0, 0, x, y, w, h, pos, size);
}

// Slider maths in 64 bits; an empty range or an empty track gives the start.
INTEGER BarPos(INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER size, LONGINT min, LONGINT max,
               LONGINT val) {
  HUGEINT lo = std::min(min, max), hi = std::max(min, max);
  // Offset from min, negative when min exceeds max, which reverses the slider: min 100, max 0 and
  // value 75 give -25, and on a track of 80 that is -25 * 80 / -100 = 20.
  HUGEINT v = std::max(lo, std::min(HUGEINT(val), hi)) - min;
  bool vertical = h > w;
  HUGEINT start = vertical ? y : x, track = (vertical ? h : w) - size - 2;
  if (max == min) return INTEGER(start);
  return INTEGER(start + DIV<HUGEINT>(track * v, HUGEINT(max) - min));
}

LONGINT BarValue(INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER knobpos, INTEGER size,
                 LONGINT min, LONGINT max) {
  bool vertical = h > w;
  HUGEINT start = vertical ? y : x, track = (vertical ? h : w) - size - 2;
  if (track == 0) return min;
  // The inverse of BarPos, less the frame pixel. With start 0, track 80 and range 0 to 100, value
  // 50 gives pos 40, the knob is drawn at 41, and (41 - 1) * 100 / 80 is 50 again.
  HUGEINT t = DIV<HUGEINT>((knobpos - start - 1) * (HUGEINT(max) - min), track);
  HUGEINT lo = std::min(min, max), hi = std::max(min, max);
  return LONGINT(std::max(lo, std::min(HUGEINT(min) + t, hi)));
}

void InitCursors() {
  BuildPatterns();
  FlatHand = {&FadeBlock, &DrawFlatHand};
  PointHand = {&FadeBlock, &DrawPointHand};
  Arrow = {&FadeBlock, &DrawArrow};
  MoveHand = {&FadeBlock, &DrawMoveHand};
  CopyHand = {&FadeBlock, &DrawCopyHand};
  Cross = {&FadeBlock, &DrawCross};
}

void Body() {
  if (done) return;
  // Set before the other modules start, so that a call coming back here returns at once.
  done = true;
  Input::Body();
  Display::Body();
  Display3::Body();
  Tavlin::Body();
  gravity = 6;
  // A grid of single pixels, which leaves points as they are.
  SetSnap(0, 0, 1, 1);
  // Both areas must exist before a cursor or menu is drawn, since Save writes into them without a
  // test.
  A = new Area();
  block = new Area();
  InitCursors();
  moveRect = new TrackerDesc();
  cross = new TrackerDesc();
  bar = new TrackerDesc();
  highlight = new TrackerDesc();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"FadeMouse", &FadeMouse},
                                   {"CloseMenu", &CloseMenu},
                                   {"CloseCursor", &CloseCursor},
                                   {"InitCursors", &InitCursors}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Effects
