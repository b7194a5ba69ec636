/*
 * Implements a slider gadget: a knob on a track, with optional arrow boxes at the ends, standing
 * for an integer between two bounds that may run in either direction. Messages enter through
 * FrameHandler, which sorts them by type and passes on what it does not treat itself. A mouse
 * gesture turns a pixel into a value, which goes into the frame and, if there is one, into the
 * model object; the model's update message then has the track drawn again. Bounds and step can
 * come from linked objects, with the frame's fields holding copies. The knob's length is derived
 * from size, options and bounds, so it must be recomputed after a change to these and before the
 * next drawing.
 */
#include "stdgadgets/Scrollbars.hpp"

#include <algorithm>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"

namespace Scrollbars {

// The first two are intervals in the units of Tavlin::Time and are set in Body. mayscroll is the
// time that must have passed before the next step; TimeOk and the arrow boxes share it.
LONGINT WaitTime, HoldTime, mayscroll;

namespace {

using Messages::Send;

bool done;
// Written in front of the frame's own data. FrameFile reads that data only if the number it finds
// is at least 1.
constexpr LONGINT kVersion = 1;
constexpr INTEGER kBox = 18;       // an arrow box with its line, along the bar
constexpr INTEGER kMinKnob = 18;
constexpr INTEGER kWidth = 18, kHeight = 100;
constexpr INTEGER kHighlight = 15;  // the colour a held box is inverted with

// Works in the wide type so that the distance between two far apart LONGINT bounds does not
// overflow.
HUGEINT Abs(HUGEINT v) { return v < 0 ? -v : v; }

// The two limits may come in either order, which Value relies on when min lies above max.
LONGINT Limit(HUGEINT v, HUGEINT a, HUGEINT b) {
  HUGEINT lo = std::min(a, b), hi = std::max(a, b);
  return static_cast<LONGINT>(v < lo ? lo : v > hi ? hi : v);
}

// Saturates instead of letting the cast wrap: 40000 becomes 32767, not a negative coordinate.
INTEGER Clamp16(HUGEINT v) { return static_cast<INTEGER>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The name is emptied first, so that a frame without a Field attribute falls back to the model's
// Value attribute.
void FieldName(Frame F, char (&name)[64]) {
  name[0] = 0;
  Attributes::GetString(F, "Field", name);
  if (name[0] == 0) COPY("Value", name);
}

LONGINT IntValue(Objects::Object obj) {
  LONGINT v = 0;
  Attributes::GetInt(obj, "Value", v);
  return v;
}

// The knob's place for value v; see Pos.
LONGINT PosOf(Frame F, HUGEINT v, LONGINT s, LONGINT len) {
  HUGEINT mn = F->min, mx = F->max;
  // An empty range would divide by zero below, so the knob rests at the start of the track.
  if (mn == mx) return s;
  // min belongs to the start of the track even if it is the larger bound. A value beyond min puts
  // the knob at the start and one beyond max puts it at the end, so a value out of range is still
  // drawn on the track.
  if (mn < mx) {
    if (v < mn) return s;
    v = std::min(v, mx);
  } else {
    if (v > mn) return s;
    v = std::max(v, mx);
  }
  // The knob's start can move over the track less the knob itself. With bounds 0 and 100, a track
  // of 62 and a knob of 18, room is 44, and value 50 lands 50 * 44 / 100 = 22 pixels after s.
  HUGEINT room = std::max<HUGEINT>(HUGEINT(len) - F->knobLen, 0);
  return static_cast<LONGINT>(s + Abs(v - mn) * room / Abs(mx - mn));
}

// The track of a frame at (x, y) sized w by h: its start and length along the bar.
void Track(Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, LONGINT& s, LONGINT& len) {
  bool boxes = IN(arrowBoxes, F->options);
  LONGINT org = F->vertical ? y : x, size = F->vertical ? h : w;
  // One pixel is the frame's edge. With boxes, a bar 100 high has its track from y + 19, 62 pixels
  // long, which ends just below the line under the upper box. RedrawMsg describes the same area
  // and must change along with this.
  s = org + (boxes ? kBox + 1 : 1);
  len = size - (boxes ? 2 * kBox + 2 : 2);
}

// The right and upper limits are exclusive, so rectangles that touch do not both claim a pixel.
bool Inside(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  return X >= x && X < x + w && Y >= y && Y < y + h;
}

// Builds each arrow head from four lines of 8, 6, 4 and 2 pixels; from i = 4 on nothing is left to
// draw. The widest line lies towards the track, so the heads point outwards.
void Arrows(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  for (INTEGER i = 0; i <= 5; ++i) {
    INTEGER n = static_cast<INTEGER>(8 - 2 * i);
    if (n <= 0) continue;
    if (F->vertical) {
      INTEGER ax = static_cast<INTEGER>(x + (w - 2) / 2 - 3 + i);
      Display3::ReplConst(M, Display3::FG, ax, y + 11 - i, n, 1, Display::replace);
      Display3::ReplConst(M, Display3::FG, ax, y + h - 11 + i, n, 1, Display::replace);
    } else {
      INTEGER ay = static_cast<INTEGER>(y + (h - 2) / 2 - 3 + i);
      Display3::ReplConst(M, Display3::FG, x + 11 - i, ay, 1, n, Display::replace);
      Display3::ReplConst(M, Display3::FG, x + w - 11 + i, ay, 1, n, Display::replace);
    }
  }
}

// Each box is 17 pixels plus a separating line, which together make up kBox. Inside the edge of a
// vertical bar the lower box takes y + 1 to y + 17 and its line y + 18, so the track begins at y +
// 19.
void Boxes(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  auto box = [&](INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, X, Y, W, H, 1,
                           Display::replace);
  };
  if (F->vertical) {
    box(x + 1, y + 1, w - 2, 17);
    Display3::ReplConst(M, Display3::FG, x + 1, y + 18, w - 2, 1, Display::replace);
    box(x + 1, y + h - 18, w - 2, 17);
    Display3::ReplConst(M, Display3::FG, x + 1, y + h - 19, w - 2, 1, Display::replace);
  } else {
    box(x + 1, y + 1, 17, h - 2);
    Display3::ReplConst(M, Display3::FG, x + 18, y + 1, 1, h - 2, Display::replace);
    box(x + w - 18, y + 1, 17, h - 2);
    Display3::ReplConst(M, Display3::FG, x + w - 19, y + 1, 1, h - 2, Display::replace);
  }
  Arrows(F, M, x, y, w, h);
}

// The knob fills the bar's width inside the one pixel edge; pos counts along the bar and is the
// knob's lower or left end.
void KnobRect(Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, LONGINT pos, INTEGER& X, INTEGER& Y,
              INTEGER& W, INTEGER& H) {
  if (F->vertical) {
    X = static_cast<INTEGER>(x + 1);
    Y = Clamp16(pos);
    W = static_cast<INTEGER>(w - 2);
    H = F->knobLen;
  } else {
    X = Clamp16(pos);
    Y = static_cast<INTEGER>(y + 1);
    W = F->knobLen;
    H = static_cast<INTEGER>(h - 2);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Value and knob

void AdjustKnoblen(Frame F) {
  // Linked objects overrule the stored bounds, so these are fetched before the length is worked
  // out.
  if (F->minObj != nullptr) F->min = IntValue(F->minObj);
  if (F->maxObj != nullptr) F->max = IntValue(F->maxObj);
  HUGEINT L = F->vertical ? F->H : F->W;
  if (IN(arrowBoxes, F->options)) L -= 2 * kBox;
  HUGEINT k = L - 2 - Abs(HUGEINT(F->max) - F->min);
  // Unclamped, this leaves exactly one pixel of travel per unit: a bar 100 long with boxes and a
  // range of 10 gets a knob of 52 on a track of 62, so 10 pixels remain. A range of 100 would give
  // -38, and the minimum of 18 is used; several values then share a pixel.
  F->knobLen = static_cast<INTEGER>(std::clamp<HUGEINT>(k, kMinKnob, 32767));
}

// Without a model the frame's own value stands; with one, the attribute named by Field replaces
// it.
void GetValue(Frame F) {
  if (F->obj == nullptr) return;
  char name[64];
  FieldName(F, name);
  LONGINT v = 0;
  Attributes::GetInt(F->obj, name, v);
  F->value = v;
}

// The frame's copy is set before the model is told, and v is not limited to the bounds here. With
// a model the redraw comes from Gadgets::Update; without one the caller has to see to it.
void SetValue(Frame F, LONGINT v) {
  F->value = v;
  if (F->obj == nullptr) return;
  char name[64];
  FieldName(F, name);
  Attributes::SetInt(F->obj, name, v);
  Gadgets::Update(F->obj);
}

// A redraw of F: all of it, or the track inside its edge and arrow boxes.
void RedrawMsg(Frame F, BOOLEAN whole, Display::DisplayMsg& D) {
  D.device = Display::screen;
  D.F = F;
  if (whole) {
    D.id = Display::full;
  } else {
    D.id = Display::area;
    D.u = 1;
    // v counts from the top row of the frame, y + H - 1, so 2 - H is the row y + 1, just inside
    // the lower edge. With boxes, 20 - H gives y + 19, where Track starts.
    D.v = static_cast<INTEGER>(2 - F->H);
    D.w = static_cast<INTEGER>(F->W - 2);
    D.h = static_cast<INTEGER>(F->H - 2);
    if (IN(arrowBoxes, F->options)) {
      if (F->vertical) {
        D.v = static_cast<INTEGER>(20 - F->H);
        D.h = static_cast<INTEGER>(F->H - 38);
      } else {
        D.u = 19;
        D.w = static_cast<INTEGER>(F->W - 38);
      }
    }
  }
}

// Goes straight to the frame's handler. x and y are the container's origin, since FrameHandler
// adds F->X and F->Y itself.
void SendUpdate(Frame F, INTEGER x, INTEGER y, Objects::Object dlink, BOOLEAN whole) {
  Display::DisplayMsg D{};
  RedrawMsg(F, whole, D);
  D.x = x;
  D.y = y;
  D.dlink = dlink;
  D.res = -1;
  F->handle(F, D);
}

// A value without a model is shown by the track's redraw wherever the bar is
// shown, sent through the containers rather than to the bar alone at x, y, so
// that what lies in front of the bar is drawn again over it.
void SetValueAndUpdate(Frame F, LONGINT v, INTEGER /*x*/, INTEGER /*y*/, Objects::Object /*dlink*/) {
  // The model's update reaches UpdateFrame, which draws the track, so a redraw from here would be
  // a second one.
  if (F->obj != nullptr) {
    SetValue(F, v);
    return;
  }
  F->value = v;
  Display::DisplayMsg D{};
  RedrawMsg(F, false, D);
  D.res = -32768;
  if (Display::Broadcast != nullptr) Display::Broadcast(D);
}

LONGINT Pos(Frame F, LONGINT s, LONGINT len) { return PosOf(F, F->value, s, len); }

LONGINT Value(Frame F, LONGINT m, LONGINT s, LONGINT len) {
  // An empty range holds min alone.
  if (F->min == F->max) return F->min;
  // Computed wide, as a long pixel distance times a large range can exceed a LONGINT.
  HUGEINT room = HUGEINT(len) - F->knobLen;
  // A track no longer than the knob leaves the knob nowhere to go.
  if (room <= 0) return F->min;
  // The reverse of PosOf, taking m as the middle of the knob. With s = 19, a track of 62, a knob
  // of 18 and bounds 0 and 100, a mouse at 50 gives (50 - 19 - 9) * 100 / 44 = 50. If max is below
  // min the factor is negative and the values fall along the track; positions off the track are
  // limited to the bounds.
  HUGEINT v = F->min + DIV<HUGEINT>((HUGEINT(m) - s - F->knobLen / 2) * (HUGEINT(F->max) - F->min), room);
  return Limit(v, F->min, F->max);
}

// ---------------------------------------------------------------------------
// Drawing

void DrawKnob(Frame F, Display3::Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, X, Y, W, H, 1,
                         Display::replace);
  // Two pairs of lines across the middle look like grooves, one pair on each side of a free centre
  // line.
  if (F->vertical) {
    INTEGER mid = static_cast<INTEGER>(Y + H / 2);
    Display3::ReplConst(M, Display3::bottomC, X + 2, mid - 2, W - 4, 1, Display::replace);
    Display3::ReplConst(M, Display3::topC, X + 2, mid - 1, W - 4, 1, Display::replace);
    Display3::ReplConst(M, Display3::bottomC, X + 2, mid + 1, W - 4, 1, Display::replace);
    Display3::ReplConst(M, Display3::topC, X + 2, mid + 2, W - 4, 1, Display::replace);
  } else {
    INTEGER mid = static_cast<INTEGER>(X + W / 2);
    Display3::ReplConst(M, Display3::topC, mid - 2, Y + 2, 1, H - 4, Display::replace);
    Display3::ReplConst(M, Display3::bottomC, mid - 1, Y + 2, 1, H - 4, Display::replace);
    Display3::ReplConst(M, Display3::topC, mid + 1, Y + 2, 1, H - 4, Display::replace);
    Display3::ReplConst(M, Display3::bottomC, mid + 2, Y + 2, 1, H - 4, Display::replace);
  }
}

void RestoreFrame(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  // Marks such as the cursor must be off the screen before anything is drawn beneath them. The
  // drawing then goes from back to front: body, boxes, knob and last the selection pattern. For a
  // redraw of part of the bar everything is still drawn, and the mask M cuts it down to that part.
  Tavlin::RemoveMarks(x, y, w, h);
  Display3::FilledRect3D(M, Display3::bottomC, Display3::topC, F->backColor, x, y, w, h, 1,
                         Display::replace);
  if (IN(arrowBoxes, F->options)) Boxes(F, M, x, y, w, h);
  LONGINT s, len;
  Track(F, x, y, w, h, s, len);
  INTEGER X, Y, W, H;
  KnobRect(F, x, y, w, h, Pos(F, s, len), X, Y, W, H);
  DrawKnob(F, M, X, Y, W, H);
  if (IN(Gadgets::selected, F->state)) {
    Display3::FillPattern(M, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
  }
}

INTEGER P(LONGINT n) { return Gadgets::P(n); }

// The printed counterpart of DrawKnob, with the pixel distances scaled by P. The horizontal knob
// swaps the two colours, as on the screen.
void PrintKnob(Frame F, Display3::Mask M, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  Printer3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, X, Y, W, H, P(1),
                         Display::replace);
  INTEGER one = P(1), two = P(2);
  INTEGER c[4] = {Display3::bottomC, Display3::topC, Display3::bottomC, Display3::topC};
  INTEGER off[4] = {static_cast<INTEGER>(-two), static_cast<INTEGER>(-one), one, two};
  for (int i = 0; i < 4; ++i) {
    if (F->vertical) {
      Printer3::ReplConst(M, c[i], X + two, Y + H / 2 + off[i], W - P(4), one, Display::replace);
    } else {
      INTEGER col = c[i] == Display3::bottomC ? Display3::topC : Display3::bottomC;
      Printer3::ReplConst(M, col, X + W / 2 + off[i], Y + two, one, H - P(4), Display::replace);
    }
  }
}

void PrintFrame(Frame F, Display::DisplayMsg& M) {
  Display3::Mask Q = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, Q);
  if (Q == nullptr) return;
  // M.x and M.y are used as the printed position itself, without adding F->X and F->Y as on the
  // screen.
  INTEGER x = M.x, y = M.y, W = P(F->W), H = P(F->H), A = P(kBox), one = P(1);
  Printer3::FilledRect3D(Q, Display3::bottomC, Display3::topC, F->backColor, x, y, W, H, one,
                         Display::replace);
  INTEGER x1 = static_cast<INTEGER>(x + one), y1 = static_cast<INTEGER>(y + one);
  INTEGER w1 = static_cast<INTEGER>(W - P(2)), h1 = static_cast<INTEGER>(H - P(2));
  LONGINT s = F->vertical ? y1 : x1, len = F->vertical ? h1 : w1;
  if (IN(arrowBoxes, F->options)) {
    auto box = [&](INTEGER X, INTEGER Y, INTEGER BW, INTEGER BH) {
      Printer3::FilledRect3D(Q, Display3::topC, Display3::bottomC, Display3::groupC, X, Y, BW, BH, one,
                             Display::replace);
    };
    if (F->vertical) {
      box(x1, y1, w1, A - one);
      box(x1, y1 + h1 - A + one, w1, A - one);
      Printer3::ReplConst(Q, Display3::FG, x1, y1 + A - one, w1, one, Display::replace);
      Printer3::ReplConst(Q, Display3::FG, x1, y1 + h1 - A, w1, one, Display::replace);
      // Draws the two arrow heads line by line in printer units: i runs from -P(4) up to -1, and
      // the width -2 * i shrinks towards the tip.
      for (INTEGER i = static_cast<INTEGER>(-P(4)); i <= 1; ++i) {
        if (i >= 0) continue;
        Printer3::ReplConst(Q, Display3::FG, x1 + w1 / 2 + i, y1 + A / 3 - i, -2 * i, one, Display::replace);
        Printer3::ReplConst(Q, Display3::FG, x1 + w1 / 2 + i, y1 + h1 - A / 3 + i, -2 * i, one,
                            Display::replace);
      }
      s = y1 + A;
      len = h1 - 2 * A;
    } else {
      box(x1, y1, A - one, h1);
      box(x1 + w1 - A + one, y1, A - one, h1);
      Printer3::ReplConst(Q, Display3::FG, x1 + A - one, y1, one, h1, Display::replace);
      Printer3::ReplConst(Q, Display3::FG, x1 + w1 - A, y1, one, h1, Display::replace);
      for (INTEGER i = static_cast<INTEGER>(-P(4)); i <= 1; ++i) {
        if (i >= 0) continue;
        Printer3::ReplConst(Q, Display3::FG, x1 + A / 3 - i, y1 + h1 / 2 + i, one, -2 * i, Display::replace);
        Printer3::ReplConst(Q, Display3::FG, x1 + w1 - A / 3 + i, y1 + h1 / 2 + i, one, -2 * i,
                            Display::replace);
      }
      s = x1 + A;
      len = w1 - 2 * A;
    }
  }
  // PosOf takes the knob's length from the frame, so the printer length is put there for this one
  // call and the screen length restored right after. Leaving it would spoil the next screen
  // drawing and the mouse tracking.
  INTEGER screenKnob = F->knobLen;
  F->knobLen = P(screenKnob);
  LONGINT pos = Pos(F, s, len);
  INTEGER kl = F->knobLen;
  F->knobLen = screenKnob;
  if (F->vertical) PrintKnob(F, Q, x1, Clamp16(pos), w1, kl);
  else PrintKnob(F, Q, Clamp16(pos), y1, kl, h1);
}

// ---------------------------------------------------------------------------
// Mouse

BOOLEAN TimeOk() {
  LONGINT now = Tavlin::Time();
  // A yes moves the deadline on by WaitTime, so repeated calls are granted one step per interval;
  // a no changes nothing.
  if (now <= mayscroll) return false;
  mayscroll = now + WaitTime;
  return true;
}

namespace {

// Asks the containers of F, drawn at x, y, to draw again what lies in front of
// it over the rectangle X, Y, W, H of the screen.
void RedrawInFront(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  // Turns screen coordinates into the frame's own, which count from its left column and its top
  // row.
  Gadgets::RedrawInFront(F, static_cast<INTEGER>(X - x), static_cast<INTEGER>(Y - (y + F->H - 1)), W, H);
}

void Drag(Frame F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M,
          SET& sum) {
  LONGINT s, len;
  Track(F, x, y, w, h, s, len);
  bool heavy = IN(heavyDrag, F->options);
  // The outline of the knob at value v, inverted; what lies in front of the
  // bar is drawn again over it and over the outline at value old, which it
  // replaces, so that a caption over the track stays in front.
  auto ghost = [&](LONGINT v, LONGINT old) {
    INTEGER X, Y, W, H, oX, oY, oW, oH;
    KnobRect(F, x, y, w, h, PosOf(F, v, s, len), X, Y, W, H);
    KnobRect(F, x, y, w, h, PosOf(F, old, s, len), oX, oY, oW, oH);
    // Inverting a second time removes the old outline. When old equals v there is no earlier
    // outline to remove, and two inversions would cancel each other.
    if (old != v) Display3::Rect(R, Display3::groupC, Display3::selectpat, oX, oY, oW, oH, 2, Display::invert);
    Display3::Rect(R, Display3::groupC, Display3::selectpat, X, Y, W, H, 2, Display::invert);
    const INTEGER x0 = std::min(X, oX), y0 = std::min(Y, oY);
    RedrawInFront(F, x, y, x0, y0, static_cast<INTEGER>(std::max(X + W, oX + oW) - x0),
                  static_cast<INTEGER>(std::max(Y + H, oY + oH) - y0));
  };
  LONGINT prev = F->value, lastSet = F->value;
  if (!heavy) ghost(prev, prev);
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  // The body runs once before the mouse is read again, so a press on the track already brings the
  // knob's middle to the pointer.
  do {
    LONGINT v = Value(F, F->vertical ? Y : X, s, len);
    if (v != prev) {
      // The cursor is taken off the screen before drawing; an inversion under it would leave
      // traces.
      Tavlin::FadeCursor(Tavlin::Mouse);
      if (heavy) {
        // A heavy drag sets the value while the mouse moves, but skips small changes: with step 5
        // and 50 set last, 55 is passed over and 56 is set. The two bounds are let through at any
        // distance so that the ends can be reached.
        if (Abs(HUGEINT(v) - lastSet) > F->step || v == F->min || v == F->max) {
          SetValueAndUpdate(F, v, M.x, M.y, M.dlink);
          lastSet = v;
        }
      } else {
        ghost(v, prev);
      }
      prev = v;
    }
    Input::Mouse(keys, X, Y);
    sum |= keys;
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::FlatHand, X, Y);
  } while (keys != 0);
  // A light drag has only moved the outline so far. Setting the value now draws the track again,
  // which also removes the last outline.
  if (!heavy) SetValueAndUpdate(F, prev, M.x, M.y, M.dlink);
}

void Pushed(Frame F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER bx, INTEGER by, INTEGER bw, INTEGER bh,
            LONGINT d, Tavlin::InputMsg& M, SET& sum) {
  Display3::Mask Q = nullptr;
  Display3::Copy(R, Q);
  // Steps are added up here and not in F->value, because a model's update can read back another
  // value there; small steps still accumulate.
  HUGEINT work = F->value;
  auto step = [&]() {
    // d is a direction along the bar, negative towards its start. With min 100 and max 0 a step of
    // -1 takes 50 to 51, which is nearer to min and so still moves the knob towards the start.
    if (F->min < F->max) work = Limit(work + d, F->min, F->max);
    else work = Limit(work - d, F->max, F->min);
    if (work != F->value) SetValueAndUpdate(F, static_cast<LONGINT>(work), M.x, M.y, M.dlink);
  };
  // The first step is taken at once, the second only after the longer HoldTime, and later ones
  // follow at WaitTime, so that a short click makes a single step.
  mayscroll = Tavlin::Time() + HoldTime;
  step();
  bool lit = false;
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) {
    bool in = Inside(X, Y, bx, by, bw, bh);
    if (in && Tavlin::Time() > mayscroll) {
      mayscroll = Tavlin::Time() + WaitTime;
      step();
    }
    // The box is inverted only when the pointer enters or leaves it, since each inversion undoes
    // the one before. The steps redraw just the track, so a lit box stays lit between them.
    if (in != lit) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      Display3::ReplConst(Q, kHighlight, bx, by, bw, bh, Display::invert);
      RedrawInFront(F, x, y, bx, by, bw, bh);
      lit = in;
    }
    Input::Mouse(keys, X, Y);
    sum |= keys;
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, X, Y);
  }
  // Released while still inside: one more inversion brings the box back to its normal look.
  if (lit) {
    Display3::ReplConst(Q, kHighlight, bx, by, bw, bh, Display::invert);
    RedrawInFront(F, x, y, bx, by, bw, bh);
  }
}

}  // namespace

// Runs one whole mouse gesture, until the keys are up. sum gathers every key seen during it, and
// decides at the end between cancelling, running the command and simply keeping the new value.
void TrackFrame(Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  if (R == nullptr) return;
  LONGINT old = F->value;
  SET sum = M.keys;
  if (!IN(arrowBoxes, F->options)) {
    Drag(F, R, x, y, w, h, M, sum);
  } else {
    LONGINT s, len;
    Track(F, x, y, w, h, s, len);
    LONGINT m = F->vertical ? M.Y : M.X;
    // Between the boxes the knob is dragged. The zones of the boxes below are kBox deep and thus
    // include their separating line, which leaves only the outer edge for the last branch.
    if (m >= s && m < s + len && Inside(M.X, M.Y, x + 1, y + 1, w - 2, h - 2)) {
      Drag(F, R, x, y, w, h, M, sum);
    } else if (F->vertical && Inside(M.X, M.Y, x + 1, y + 1, w - 2, kBox)) {
      Pushed(F, R, x, y, x + 1, y + 1, w - 2, kBox, -F->step, M, sum);
    } else if (F->vertical && Inside(M.X, M.Y, x + 1, y + h - 19, w - 2, kBox)) {
      Pushed(F, R, x, y, x + 1, y + h - 19, w - 2, kBox, F->step, M, sum);
    } else if (!F->vertical && Inside(M.X, M.Y, x + 1, y + 1, kBox, h - 2)) {
      Pushed(F, R, x, y, x + 1, y + 1, kBox, h - 2, -F->step, M, sum);
    } else if (!F->vertical && Inside(M.X, M.Y, x + w - 19, y + 1, kBox, h - 2)) {
      Pushed(F, R, x, y, x + w - 19, y + 1, kBox, h - 2, F->step, M, sum);
    } else {
      SET keys = M.keys;
      INTEGER X = M.X, Y = M.Y;
      // A press on the edge does nothing but is still followed until release, so that keys added
      // meanwhile count in sum.
      while (keys != 0) {
        Input::Mouse(keys, X, Y);
        sum |= keys;
        Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
      }
    }
  }
  SET all = SETOF(Input::left) | SETOF(Input::middle) | SETOF(Input::right);
  // Pressing all three keys takes back the gesture by setting the old value again, through the
  // model if there is one. Cmd runs only if the middle key stayed alone; with one other key the
  // value is kept and no command runs.
  if (sum == all) SetValueAndUpdate(F, old, M.x, M.y, M.dlink);
  else if (sum == SETOF(Input::middle)) Gadgets::ExecuteAttr(F, "Cmd", M.dlink, F, nullptr);
}

// ---------------------------------------------------------------------------
// Messages

void UpdateFrame(Frame F, Gadgets::UpdateMsg& M) {
  // The model and the linked objects get the message first, so that they are up to date before
  // their values are read below.
  Gadgets::ToModel(F, M);
  Send(F->minObj, M);
  Send(F->maxObj, M);
  Send(F->stepObj, M);
  Objects::Object o = M.obj;
  if (o != nullptr && o == F->obj) {
    // The same message can arrive more than once if the frame is shown in several places. Its
    // stamp lets the value be read once, while the redraw is done for each arrival at its own x
    // and y.
    if (M.stamp != F->stamp) {
      F->stamp = M.stamp;
      GetValue(F);
    }
    SendUpdate(F, M.x, M.y, M.dlink, false);
  } else if (o != nullptr && (o == F->minObj || o == F->maxObj)) {
    if (M.stamp != F->stamp) {
      F->stamp = M.stamp;
      AdjustKnoblen(F);
    }
    SendUpdate(F, M.x, M.y, M.dlink, false);
  } else if (o != nullptr && o == F->stepObj) {
    // The step is not visible in the bar, so no redraw follows.
    if (M.stamp != F->stamp) {
      F->stamp = M.stamp;
      F->step = IntValue(o);
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

void ModifyFrame(Frame F, Display::ModifyMsg& M) {
  // Size and position are taken over once per message; the redraw below is repeated for each place
  // where the frame is shown.
  if (M.stamp != F->stamp) {
    F->stamp = M.stamp;
    F->X = M.X;
    F->Y = M.Y;
    F->W = M.W;
    F->H = M.H;
    // A null mask is handed to the frame because one made for the former size would no longer fit.
    Display3::OverlapMsg O{};
    O.F = F;
    O.M = nullptr;
    O.res = -1;
    F->handle(F, O);
    AdjustKnoblen(F);
  }
  // Comes after the new size, mask and knob length are in place, since the drawing uses all three.
  if (M.mode == Display::display && M.W > 0 && M.H > 0) SendUpdate(F, M.x, M.y, M.dlink, true);
}

void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy) {
  copy->options = F->options;
  copy->backColor = F->backColor;
  copy->knobLen = F->knobLen;
  copy->min = F->min;
  copy->max = F->max;
  copy->step = F->step;
  copy->value = F->value;
  copy->vertical = F->vertical;
  // The copy message decides through CopyPtr what the copy's links refer to.
  copy->minObj = Gadgets::CopyPtr(M, F->minObj);
  copy->maxObj = Gadgets::CopyPtr(M, F->maxObj);
  copy->stepObj = Gadgets::CopyPtr(M, F->stepObj);
  Gadgets::CopyFrame(M, F, copy);
}

namespace {

// Exchanges width and height, so it must do nothing if the direction is already right. The flag is
// set first because the broadcast may redraw the bar before it returns.
void Turn(Frame F, BOOLEAN vertical) {
  if (vertical == F->vertical) return;
  F->vertical = vertical;
  Display::ModifyMsg M{};
  M.F = F;
  M.id = Display::extend;
  M.mode = Display::display;
  M.X = F->X;
  // Keeps the upper left corner in place: with Y = 0, H = 100 and W = 18 the new Y is 82, and 82 +
  // 18 is again 100.
  M.Y = static_cast<INTEGER>(F->Y + F->H - F->W);
  M.W = F->H;
  M.H = F->W;
  M.dX = 0;
  M.dY = static_cast<INTEGER>(F->H - F->W);
  M.dW = static_cast<INTEGER>(F->H - F->W);
  M.dH = static_cast<INTEGER>(F->W - F->H);
  M.res = -1;
  if (Display::Broadcast != nullptr) Display::Broadcast(M);
  // Repeated here for a frame the broadcast did not reach, or if there is no Broadcast at all.
  F->X = M.X;
  F->Y = M.Y;
  F->W = M.W;
  F->H = M.H;
  AdjustKnoblen(F);
}

// With a linked object the knob's length follows when its update reaches UpdateFrame. Without one
// no message will come, so it is computed here.
void SetBound(Frame F, LONGINT& field, Objects::Object obj, LONGINT i) {
  field = i;
  if (obj != nullptr) {
    Attributes::SetInt(obj, "Value", i);
    Gadgets::Update(obj);
  } else {
    AdjustKnoblen(F);
  }
}

}  // namespace

void FrameAttr(Frame F, Objects::AttrMsg& M) {
  auto intAnswer = [&](LONGINT v) {
    M.class_ = Objects::Int;
    M.i = v;
    M.res = 0;
  };
  auto boolAnswer = [&](BOOLEAN b) {
    M.class_ = Objects::Bool;
    M.b = b;
    M.res = 0;
  };
  // A value of the wrong class is ignored when setting, and M.res stays as it was.
  bool isInt = M.class_ == Objects::Int, isBool = M.class_ == Objects::Bool;
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) {
      for (const char* n : {"Min", "Max", "Value", "StepSize", "BackColor", "Field", "Cmd", "Vertical",
                            "ArrowBoxes", "HeavyDrag"}) {
        M.Enum(n);
      }
    }
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("Scrollbars.New", M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Min")) intAnswer(F->min);
    else if (STREQ(M.name, "Max")) intAnswer(F->max);
    else if (STREQ(M.name, "StepSize")) intAnswer(F->step);
    else if (STREQ(M.name, "Value")) intAnswer(F->value);
    else if (STREQ(M.name, "BackColor")) intAnswer(F->backColor);
    else if (STREQ(M.name, "Vertical")) boolAnswer(F->vertical);
    else if (STREQ(M.name, "ArrowBoxes")) boolAnswer(IN(arrowBoxes, F->options));
    else if (STREQ(M.name, "HeavyDrag")) boolAnswer(IN(heavyDrag, F->options));
    else if (STREQ(M.name, "LineupHY")) intAnswer(F->H / 2 - 5);
    else if (STREQ(M.name, "Field") || STREQ(M.name, "Cmd")) {
      // An attribute that has not been set is answered with an empty string instead of a failure.
      Gadgets::framehandle(F, M);
      if (M.res < 0) {
        M.class_ = Objects::String;
        M.s[0] = 0;
        M.res = 0;
      }
    } else Gadgets::framehandle(F, M);
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Min")) {
      if (isInt) SetBound(F, F->min, F->minObj, M.i), M.res = 0;
    } else if (STREQ(M.name, "Max")) {
      if (isInt) SetBound(F, F->max, F->maxObj, M.i), M.res = 0;
    } else if (STREQ(M.name, "StepSize")) {
      if (isInt) {
        F->step = M.i;
        if (F->stepObj != nullptr) {
          Attributes::SetInt(F->stepObj, "Value", M.i);
          Gadgets::Update(F->stepObj);
        }
        M.res = 0;
      }
    } else if (STREQ(M.name, "Value")) {
      // Stored as given, even outside the bounds; PosOf limits only where the knob is drawn.
      if (isInt) SetValue(F, M.i), M.res = 0;
    } else if (STREQ(M.name, "BackColor")) {
      if (isInt) F->backColor = Clamp16(M.i), M.res = 0;
    } else if (STREQ(M.name, "Vertical")) {
      if (isBool) Turn(F, M.b), M.res = 0;
    } else if (STREQ(M.name, "ArrowBoxes") || STREQ(M.name, "HeavyDrag")) {
      if (isBool) {
        int e = STREQ(M.name, "ArrowBoxes") ? arrowBoxes : heavyDrag;
        F->options = M.b ? INCL(F->options, e) : EXCL(F->options, e);
        if (e == arrowBoxes) AdjustKnoblen(F);
        M.res = 0;
      }
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

void FrameLink(Frame F, Objects::LinkMsg& M) {
  struct Slot {
    const char* name;
    Objects::Object FrameDesc::*field;
  };
  // One table serves enumeration, reading and setting. The link is called Step while the attribute
  // is StepSize.
  static const Slot slots[] = {{"Min", &FrameDesc::minObj}, {"Max", &FrameDesc::maxObj}, {"Step", &FrameDesc::stepObj}};
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) {
      for (const Slot& s : slots) M.Enum(s.name);
    }
    Gadgets::framehandle(F, M);
    return;
  }
  for (const Slot& s : slots) {
    if (!STREQ(M.name, s.name)) continue;
    if (M.id == Objects::get) {
      M.obj = F->*s.field;
      M.res = 0;
    } else if (M.id == Objects::set) {
      F->*s.field = M.obj;
      // New bounds change the knob's length; the step has no influence on it.
      if (s.field != &FrameDesc::stepObj) AdjustKnoblen(F);
      M.res = 0;
    }
    return;
  }
  Gadgets::framehandle(F, M);
  // The base handler has stored the new model by now, so its value can be fetched.
  if (M.id == Objects::set && STREQ(M.name, "Model")) GetValue(F);
}

void FrameBind(Frame F, Objects::BindMsg& M) {
  // Linked objects may lead back to this frame; stopping at the second visit keeps the walk from
  // going round forever.
  if (Messages::Visited(F, M)) return;
  Gadgets::framehandle(F, M);
  Send(F->stepObj, M);
  Send(F->minObj, M);
  Send(F->maxObj, M);
}

// Storing and loading must go through the same fields in the same order, with the base handler's
// data last. The knob's length is not stored but computed again on restore.
void FrameFile(Frame F, Objects::FileMsg& M) {
  Files::Rider& R = M.R;
  if (M.id == Objects::store) {
    Files::WriteNum(R, kVersion);
    for (LONGINT v : {F->min, F->max, F->step, F->value}) Files::WriteLInt(R, v);
    Files::WriteInt(R, F->backColor);
    Files::Write(R, F->vertical ? 1 : 0);
    Files::WriteSet(R, F->options);
    for (Objects::Object o : {F->minObj, F->maxObj, F->stepObj}) Gadgets::WriteRef(R, F->lib, o);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::load) {
    LONGINT version = 0;
    Files::ReadNum(R, version);
    if (version >= 1) {
      for (LONGINT* v : {&F->min, &F->max, &F->step, &F->value}) Files::ReadLInt(R, *v);
      Files::ReadInt(R, F->backColor);
      CHAR vert = 0;
      Files::Read(R, vert);
      F->vertical = vert != 0;
      Files::ReadSet(R, F->options);
      for (Objects::Object* o : {&F->minObj, &F->maxObj, &F->stepObj}) {
        *o = nullptr;
        // At the end of the data the remaining links stay null.
        if (!R.eof) Gadgets::ReadRef(R, F->lib, *o);
      }
    }
    Gadgets::framehandle(F, M);
  }
}

void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  Frame F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    // A message for another frame is dropped, except an update, which concerns this bar if the
    // changed object is one of those it shows.
    if (FM->F != nullptr && FM->F != F) {
      if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) UpdateFrame(F, *U);
      return;
    }
    INTEGER x = static_cast<INTEGER>(F->X + FM->x), y = static_cast<INTEGER>(F->Y + FM->y);
    if (auto* D = AS<Display::DisplayMsg*>(&M)) {
      if (D->device == Display::printer) {
        // While F is asking for what lies in front of it to be redrawn, a redraw aimed at F itself
        // is skipped; it would paint over the outline or the inverted box just drawn.
        PrintFrame(F, *D);
      } else if (D->device == Display::screen && !(F == Gadgets::askingInFront && D->F == F)) {
        bool whole = D->F == nullptr || D->id == Display::full;
        if (!whole && D->id != Display::area) return;
        Display3::Mask Q = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, Q);
        if (Q == nullptr) return;
        if (!whole) {
          // D->v counts from the top row, hence the y + F->H - 1.
          Display3::AdjustMask(Q, static_cast<INTEGER>(x + D->u), static_cast<INTEGER>(y + F->H - 1 + D->v), D->w, D->h);
        }
        RestoreFrame(F, Q, x, y, F->W, F->H);
      }
    } else if (auto* C = AS<Display::ControlMsg*>(&M)) {
      // The base handler goes first; after that bounds, knob length, value and step are read again
      // from the linked objects, which may have changed while the bar was not shown.
      Gadgets::framehandle(F, M);
      if (C->id == Display::restore) {
        AdjustKnoblen(F);
        GetValue(F);
        if (F->stepObj != nullptr) F->step = IntValue(F->stepObj);
      }
    } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
      // The middle key must be the only one down at the start; keys added later are gathered by
      // TrackFrame.
      if (I->id == Tavlin::track && I->keys == SETOF(Input::middle) && Gadgets::InActiveArea(F, *I)) {
        TrackFrame(F, x, y, F->W, F->H, *I);
        I->res = 0;
      } else {
        Gadgets::framehandle(F, M);
      }
    } else if (auto* MM = AS<Display::ModifyMsg*>(&M)) {
      ModifyFrame(F, *MM);
    } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
      UpdateFrame(F, *U);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FrameAttr(F, *A);
  } else if (auto* FI = AS<Objects::FileMsg*>(&M)) {
    FrameFile(F, *FI);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    FrameLink(F, *L);
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    FrameBind(F, *B);
  } else if (auto* CP = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *CP, [&](FrameDesc* copy) {
      CopyFrame(*CP, F, copy);
    });
  } else {
    Gadgets::framehandle(F, M);
  }
}

void InitFrame(Frame F) {
  F->handle = &FrameHandler;
  F->W = kWidth;
  F->H = kHeight;
  F->min = 0;
  F->max = 100;
  F->step = 1;
  F->value = 50;
  F->backColor = Display3::textbackC;
  F->vertical = true;
  F->options = SETOF(arrowBoxes);
  F->minObj = nullptr;
  F->maxObj = nullptr;
  F->stepObj = nullptr;
  // Needs size, options and bounds, so it stands last. The defaults give 100 - 36 - 2 - 100 = -38,
  // hence the shortest knob.
  AdjustKnoblen(F);
}

void New() {
  Frame F = new FrameDesc();
  InitFrame(F);
  // A generator returns nothing; its caller picks up the new object here.
  Objects::NewObj = F;
}

void Body() {
  if (done) return;
  // Set before the other bodies run, so that a chain of calls leading back here ends at once.
  done = true;
  Objects::Body();
  Display::Body();
  Display3::Body();
  Gadgets::Body();
  Printer3::Body();
  Effects::Body();
  Attributes::Body();
  Input::Body();
  Tavlin::Body();
  WaitTime = 50;
  HoldTime = 500;
  // Tavlin must have been started before its clock is read.
  mayscroll = Tavlin::Time();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace Scrollbars
