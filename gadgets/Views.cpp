/*
 * Shows another frame, the model, through a rectangular window that has its own border,
 * background, mask, selection time and lock. ViewHandler receives each message, turns the message
 * origin into the view's screen position and either serves it in a specialised procedure or hands
 * it to the model through ToFrame. The model is placed by vx and vy, the offset of its upper left
 * corner from that of the view, with y growing upwards, so that a model further down has a
 * negative vy. Drawing paints the background around the model first, then lets the model draw,
 * then lays the selection pattern over both. A popup block facility at the end remembers a screen
 * area and has it redrawn later.
 */
#include "gadgets/Views.hpp"

#include <algorithm>

#include "gadgets/Effects.hpp"
#include "gadgets/Kept.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Report.hpp"

namespace Views {

// Shared by all messages written here; text collects in it until ToLog is called.
Texts::Writer W;
INTEGER background = 14;
// The view whose mouse action is running. It is set here only through LastGuard, and AdjustChild
// compares it with F to tell a change made inside this view from one made elsewhere.
View last = nullptr;

namespace {

using Messages::Send;

constexpr INTEGER kNewSize = 100;
constexpr INTEGER kHotSquare = 10;
constexpr INTEGER kSelectCol = 15;

// Narrower than FrameModel: a model that is a display frame but no gadget is still drawn and sent
// messages, but yields nullptr here and so cannot be selected or dragged with the mouse.
Gadgets::Frame ModelOf(View F) { return AS<Gadgets::Frame>(F->obj); }
// Yields nullptr for an empty view and also for a model that is no frame, such as the dummy
// LoadView may keep. Such a view draws as empty, yet Consume still treats it as occupied.
Display::Frame FrameModel(View F) { return AS<Display::Frame>(F->obj); }
bool Transparent(Display::Frame f) {
  auto* g = AS<Gadgets::Frame>(f);
  return g != nullptr && IN(Gadgets::transparent, g->state);
}

// Masks of frames have their origin in the upper left corner: for H = 100 the rectangle runs from
// y = -99 up to y = 0.
Display3::Mask RectMask(INTEGER W, INTEGER H) {
  auto* R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, static_cast<INTEGER>(1 - H), W, H);
  R->x = R->y = 0;
  return R;
}

void ToLog() {
  // If the text was not taken over, the writer is opened anew, so that the next message starts
  // from a fresh one.
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

// Sets last for the length of a scope and puts the former value back on every way out, so that
// views nested in views each get their own value back.
struct LastGuard {
  View saved;
  explicit LastGuard(View v) : saved(last) { last = v; }
  ~LastGuard() { last = saved; }
};

// Puts the origin of a message back when the scope ends. The same message may travel on to other
// frames after this one, and these must find the origin they were given.
struct CoordGuard {
  Display::FrameMsg& M;
  INTEGER x, y;
  explicit CoordGuard(Display::FrameMsg& m) : M(m), x(m.x), y(m.y) {}
  ~CoordGuard() {
    M.x = x;
    M.y = y;
  }
};

// Whether F sees M for the first time; a message that travels unstamped is
// stamped here, so that it is known when it comes by again.
bool FirstSight(Objects::Object F, Objects::ObjMsg& M) {
  if (M.stamp == 0) Objects::Stamp(M);
  if (F->stamp == M.stamp) return false;
  // Only the newest stamp is remembered, so the test recognises a repeated message as long as no
  // other stamped one has been noted in between.
  F->stamp = M.stamp;
  return true;
}

}  // namespace

INTEGER Min(INTEGER a, INTEGER b) { return a < b ? a : b; }
INTEGER Max(INTEGER a, INTEGER b) { return a > b ? a : b; }

// Intersects (x, y, w, h) with (X, Y, W, H) in place. Disjoint rectangles give a zero or negative
// size: x = 0, w = 10 against X = 20, W = 5 leaves w = -10. Callers therefore test w > 0 and h > 0
// before painting.
void ClipAgainst(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H) {
  int r = std::min(x + w, X + W), t = std::min(y + h, Y + H);
  x = std::max(x, X);
  y = std::max(y, Y);
  w = static_cast<INTEGER>(r - x);
  h = static_cast<INTEGER>(t - y);
}

void InitView(View F) {
  F->handle = &ViewHandler;
  F->W = F->H = kNewSize;
  F->border = 1;
}

// Hands its result over in Objects::NewObj, the place where ViewOf picks it up at once.
void NewView() {
  auto* F = new ViewDesc();
  InitView(F);
  Objects::NewObj = F;
}

// Only links f into a new view of standard size; f is neither bound to a library nor removed from
// where it was, unlike in Consume.
View ViewOf(Display::Frame f) {
  NewView();
  auto* V = static_cast<View>(Objects::NewObj);
  V->obj = f;
  return V;
}

// Asks the object for its boolean attribute "Absolute". Since res starts at -1, an object that
// does not answer counts as not absolute, as does nullptr or one without a handler.
BOOLEAN Absolute(Objects::Object F) {
  if (F == nullptr || F->handle == nullptr) return false;
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Absolute", A.name);
  A.res = -1;
  F->handle(F, A);
  return A.res >= 0 && A.class_ == Objects::Bool && A.b;
}

void Log() { ToLog(); }

// ---------------------------------------------------------------------------
// Passing messages to the model

namespace {

// Asks by broadcast for a mask, which UpdateMask below answers when the message reaches the view.
// If none has been set afterwards, the full rectangle is used, so the callers go on with a mask in
// any case.
void EnsureOwnMask(View F) {
  if (F->mask != nullptr) return;
  Display3::UpdateMaskMsg U{};
  U.F = F;
  U.res = -32768;
  Display::Broadcast(U);
  if (F->mask == nullptr) F->mask = RectMask(F->W, F->H);
}

}  // namespace

// Sends M to the model with the origin chosen so that adding f->X and f->Y gives the model's lower
// left corner on the screen; top is the view's uppermost row. With top = 299, vy = -5 and a model
// 50 high, that corner lies at y = 245 and its top row at 294, which is top + vy.
void ToFrame(View F, INTEGER x, INTEGER top, Display::FrameMsg& M) {
  Display::Frame f = FrameModel(F);
  if (f == nullptr) return;
  EnsureOwnMask(F);
  CoordGuard g(M);
  M.x = static_cast<INTEGER>(x + F->vx - f->X);
  M.y = static_cast<INTEGER>(top + F->vy - f->Y - f->H + 1);
  Gadgets::Send(F, x, static_cast<INTEGER>(top - F->H + 1), f, M);
}

// Like ToFrame, but reckons with the position and height carried in the message: the model takes
// these over only while handling M, so f->X, f->Y and f->H may still be the old ones.
void AdjustToFrame(View F, INTEGER x, INTEGER top, Display::ModifyMsg& M) {
  Display::Frame f = FrameModel(F);
  if (f == nullptr) return;
  EnsureOwnMask(F);
  CoordGuard g(M);
  M.x = static_cast<INTEGER>(x + F->vx - M.X);
  M.y = static_cast<INTEGER>(top + 1 + F->vy - M.H - M.Y);
  Gadgets::Send(F, x, static_cast<INTEGER>(top - F->H + 1), f, M);
}

// ---------------------------------------------------------------------------
// Drawing

void ReplConst(View F, INTEGER x, INTEGER y, Display3::Mask M, INTEGER col, INTEGER X, INTEGER Y,
               INTEGER Wd, INTEGER Ht) {
  if (M == nullptr) return;
  // The clip rectangle of the caller's mask is saved, as AdjustMask narrows it to the area to
  // paint and the caller goes on drawing with the same mask.
  INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
  Display3::AdjustMask(M, X, Y, Wd, Ht);
  INTEGER b = F->border;
  if (b < 2) {
    Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, col, x, y, F->W, F->H, 1, Display::replace);
  } else {
    // A border of b pixels is a black line, a white band of b - 2 and another black line. For b =
    // 4 these are pixel 0, pixels 1 and 2, and pixel 3, the last being the edge of the filled
    // rectangle drawn from inset b - 1. For b = 2 the white band drops out.
    Display3::Rect(M, Display3::black, Display::solid, x, y, F->W, F->H, 1, Display::replace);
    if (b > 2)
      Display3::Rect(M, Display3::white, Display::solid, static_cast<INTEGER>(x + 1), static_cast<INTEGER>(y + 1),
                     static_cast<INTEGER>(F->W - 2), static_cast<INTEGER>(F->H - 2), static_cast<INTEGER>(b - 2),
                     Display::replace);
    Display3::FilledRect3D(M, Display3::black, Display3::black, col, static_cast<INTEGER>(x + b - 1),
                           static_cast<INTEGER>(y + b - 1), static_cast<INTEGER>(F->W - 2 * (b - 1)),
                           static_cast<INTEGER>(F->H - 2 * (b - 1)), 1, Display::replace);
  }
  M->cx = cx;
  M->cy = cy;
  M->cw = cw;
  M->ch = ch;
}

// Paints (x, y, w, h) except the cutout (mx, my, mw, mh) in up to four strips: below, above, left
// and right. A cutout (10, 20, 30, 40) in a 100 by 100 area at 0 gives (0, 0, 100, 20), (0, 60,
// 100, 40), (0, 20, 10, 40) and (40, 20, 60, 40). The view's position is read from F->absX and
// F->absY, which the caller must have set.
void CutoutBack(View F, Display3::Mask M, INTEGER mx, INTEGER my, INTEGER mw, INTEGER mh, INTEGER x,
                INTEGER y, INTEGER w, INTEGER h) {
  INTEGER vx = static_cast<INTEGER>(x - F->X), vy = static_cast<INTEGER>(y - F->Y);
  (void)vx;
  (void)vy;
  INTEGER fx = F->absX, fy = F->absY;
  auto paint = [&](INTEGER X, INTEGER Y, INTEGER Wd, INTEGER Ht) {
    if (Wd > 0 && Ht > 0) ReplConst(F, fx, fy, M, background, X, Y, Wd, Ht);
  };
  // A model clipped away entirely arrives with an empty cutout, and the whole area is background.
  if (mw <= 0 || mh <= 0) {
    paint(x, y, w, h);
    return;
  }
  paint(x, y, w, static_cast<INTEGER>(my - y));
  paint(x, static_cast<INTEGER>(my + mh), w, static_cast<INTEGER>(y + h - my - mh));
  INTEGER by = std::max(y, my), bt = std::min<INTEGER>(static_cast<INTEGER>(y + h), static_cast<INTEGER>(my + mh));
  paint(x, by, static_cast<INTEGER>(mx - x), static_cast<INTEGER>(bt - by));
  paint(static_cast<INTEGER>(mx + mw), by, static_cast<INTEGER>(x + w - mx - mw), static_cast<INTEGER>(bt - by));
}

namespace {

void DrawEmpty(View F, INTEGER x, INTEGER y, Display3::Mask R) {
  ReplConst(F, x, y, R, background, x, y, F->W, F->H);
  Display3::CenterString(R, Display3::FG, x, y, F->W, F->H, Fonts::Default, "Empty View", Display3::textmode);
}

void DrawModelBack(View F, Display::Frame f, INTEGER x, INTEGER y, Display3::Mask R) {
  // A transparent model lets the background show through, so it is painted under the model as
  // well.
  if (Transparent(f)) {
    ReplConst(F, x, y, R, background, x, y, F->W, F->H);
    return;
  }
  INTEGER mx = static_cast<INTEGER>(x + F->vx), my = static_cast<INTEGER>(y + F->H + F->vy - f->H);
  INTEGER mw = f->W, mh = f->H;
  INTEGER b = F->border;
  // The cutout stays inside the border, so that the border is painted even where the model reaches
  // over it.
  ClipAgainst(mx, my, mw, mh, static_cast<INTEGER>(x + b), static_cast<INTEGER>(y + b),
              static_cast<INTEGER>(F->W - 2 * b), static_cast<INTEGER>(F->H - 2 * b));
  INTEGER ax = F->absX, ay = F->absY;
  // CutoutBack takes the position from these fields; they are lent for the call and put back
  // afterwards.
  F->absX = x;
  F->absY = y;
  CutoutBack(F, R, mx, my, mw, mh, x, y, F->W, F->H);
  F->absX = ax;
  F->absY = ay;
}

}  // namespace

// Redraws the whole view with its lower left corner at (x, y). Nothing is drawn when MakeMask
// yields no mask.
void RestoreView(View F, INTEGER x, INTEGER y, Objects::Object dlink) {
  Tavlin::RemoveMarks(x, y, F->W, F->H);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  if (R == nullptr) return;
  if (Display::Frame f = FrameModel(F)) {
    DrawModelBack(F, f, x, y, R);
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.id = Display::full;
    // Without a destination the message means every frame it reaches; a view nested as model
    // answers it with a full redraw.
    D.F = nullptr;
    D.dlink = dlink;
    D.res = -1;
    ToFrame(F, x, static_cast<INTEGER>(y + F->H - 1), D);
    // The mask is made again, so that the selection pattern does not depend on what the drawing of
    // the model did to R.
    Gadgets::MakeMask(F, x, y, dlink, R);
  } else {
    DrawEmpty(F, x, y, R);
  }
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, F->W, F->H, Display::paint);
}

// Redraws only the area (u, v, w, h), given relative to the view's upper left corner, so v is zero
// or negative inside the view.
void RestoreViewArea(View F, INTEGER x, INTEGER y, INTEGER u, INTEGER v, INTEGER w, INTEGER h,
                     Objects::Object dlink) {
  INTEGER top = static_cast<INTEGER>(y + F->H - 1);
  Tavlin::RemoveMarks(static_cast<INTEGER>(x + u), static_cast<INTEGER>(top + v), w, h);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  if (R == nullptr) return;
  Display3::AdjustMask(R, static_cast<INTEGER>(x + u), static_cast<INTEGER>(top + v), w, h);
  if (Display::Frame f = FrameModel(F)) {
    DrawModelBack(F, f, x, y, R);
    INTEGER au = u, av = v, aw = w, ah = h;
    // The part of the area covered by the model is converted to the model's own corner. For vx =
    // 10, vy = -10 and a 50 by 50 model, the area (0, -99, 100, 100) is clipped to (10, -59, 50,
    // 50), and the model is asked for (0, -49, 50, 50).
    ClipAgainst(au, av, aw, ah, F->vx, static_cast<INTEGER>(F->vy - f->H + 1), f->W, f->H);
    if (aw > 0 && ah > 0) {
      Display::DisplayMsg D{};
      D.device = Display::screen;
      D.id = Display::area;
      D.F = f;
      D.u = static_cast<INTEGER>(au - F->vx);
      D.v = static_cast<INTEGER>(av - F->vy);
      D.w = aw;
      D.h = ah;
      D.dlink = dlink;
      D.res = -1;
      ToFrame(F, x, top, D);
    }
    Gadgets::MakeMask(F, x, y, dlink, R);
    // The fresh mask covers the view again and must be narrowed once more, or the pattern would be
    // painted a second time outside the area.
    Display3::AdjustMask(R, static_cast<INTEGER>(x + u), static_cast<INTEGER>(top + v), w, h);
  } else {
    DrawEmpty(F, x, y, R);
  }
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, F->W, F->H, Display::paint);
}

// ---------------------------------------------------------------------------
// Masks, selection, locating, dropping

void UpdateMask(View F, INTEGER x, INTEGER y, INTEGER, INTEGER, Display3::UpdateMaskMsg& M) {
  Display::Frame f = FrameModel(F);
  INTEGER top = static_cast<INTEGER>(y + F->H - 1);
  if (f != nullptr && M.F == f) {
    Display3::OverlapMsg O{};
    O.F = f;
    O.M = RectMask(f->W, f->H);
    O.res = -1;
    ToFrame(F, x, top, O);
    M.res = 0;
  } else if (M.F == F) {
    F->mask = RectMask(F->W, F->H);
    M.res = 0;
  } else {
    ToFrame(F, x, top, M);
  }
}

void Select(View F, INTEGER x, INTEGER y, INTEGER, INTEGER, Display::SelectMsg& M) {
  Gadgets::Frame f = ModelOf(F);
  INTEGER top = static_cast<INTEGER>(y + F->H - 1);
  if (M.id == Display::get) {
    // F->time is when the model was selected through this view. The later selection wins, and the
    // query still goes on into the model, where a newer one may replace this answer.
    if (f != nullptr && F->time > M.time && IN(Gadgets::selected, f->state)) {
      M.obj = f;
      M.time = F->time;
      M.sel = F;
    }
    ToFrame(F, x, top, M);
  } else if (M.F == F) {
    Gadgets::framehandle(F, M);
  } else if (f != nullptr && M.F == f && FirstSight(F, M)) {
    ToFrame(F, x, top, M);
    Gadgets::Update(f);
    M.res = 0;
  } else {
    ToFrame(F, x, top, M);
  }
}

// Takes back a selection made through this view. The stamp is noted so that ViewHandler, which
// compares it before calling, does this once for each message; a time of 0 means nothing is
// selected here.
void Neutralize(View F, INTEGER x, INTEGER y, INTEGER, INTEGER, Tavlin::ControlMsg& M) {
  if (M.stamp == 0) Objects::Stamp(M);
  F->stamp = M.stamp;
  Gadgets::Frame f = ModelOf(F);
  if (F->time != 0 && f != nullptr) {
    Tavlin::RemoveMarks(x, y, F->W, F->H);
    Display::SelectMsg S{};
    Objects::Stamp(S);
    S.id = Display::deselect;
    S.F = f;
    S.res = -1;
    ToFrame(F, x, static_cast<INTEGER>(y + F->H - 1), S);
    Gadgets::Update(f);
  }
  F->time = 0;
}

// Asks the model first, with a message of its own, and copies the answer back only if something
// was found; otherwise the view itself is the location.
void Locate(View F, INTEGER x, INTEGER y, INTEGER, INTEGER, Display::LocateMsg& M) {
  if (M.loc != nullptr || !Effects::Inside(M.X, M.Y, x, y, F->W, F->H)) return;
  Display::LocateMsg L{};
  Objects::Stamp(L);
  L.X = M.X;
  L.Y = M.Y;
  L.dlink = M.dlink;
  L.F = nullptr;
  L.loc = nullptr;
  L.res = -1;
  ToFrame(F, x, static_cast<INTEGER>(y + F->H - 1), L);
  if (L.loc != nullptr) {
    M.loc = L.loc;
    M.x = L.x;
    M.y = L.y;
    M.u = L.u;
    M.v = L.v;
    M.res = 0;
    return;
  }
  M.loc = F;
  M.res = 0;
  if (Display::Frame f = FrameModel(F)) {
    // With a model, u and v are in the coordinates of f->X and f->Y: a point on the model's lower
    // left corner yields exactly these two values. Without one, they count from the view's upper
    // left corner.
    M.u = static_cast<INTEGER>(M.X + f->X - F->vx - x);
    M.v = static_cast<INTEGER>(M.Y + f->H + f->Y - F->H - y - F->vy);
  } else {
    M.u = static_cast<INTEGER>(M.X - x);
    M.v = static_cast<INTEGER>(M.Y - (y + F->H - 1));
  }
}

// Takes a dropped frame as the model of an empty view. An occupied view and an object that is no
// frame end the drop with res = 0, whereas the two refusals with a message leave res as it came.
void Consume(View F, INTEGER x, INTEGER y, INTEGER, INTEGER, Display::ConsumeMsg& M) {
  INTEGER top = static_cast<INTEGER>(y + F->H - 1);
  if (M.id != Display::drop || M.F != F) {
    ToFrame(F, x, top, M);
    return;
  }
  if (F->obj != nullptr) {
    M.res = 0;
    return;
  }
  auto* f = AS<Display::Frame>(M.obj);
  if (f == nullptr) {
    M.res = 0;
    return;
  }
  // Cuts the frame off from a list of dropped objects; only the first one becomes the model.
  f->slink = nullptr;
  if (Gadgets::Recursive(F, f)) {
    Texts::WriteString(W, "Not allowed, will cause recursive structures");
    ToLog();
    return;
  }
  // A frame bound to another library is refused only if that library has a name.
  if (F->lib != nullptr && f->lib != nullptr && f->lib != F->lib && f->lib->name[0] != 0) {
    Texts::WriteString(W, "Across library movement not allowed");
    ToLog();
    return;
  }
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = f;
  C.res = -32768;
  // The frame must leave its old place before it is linked here: if F->obj were already f, this
  // very broadcast would make ViewHandler drop it again.
  Display::Broadcast(C);
  F->obj = f;
  if (F->border >= 2) {
    // With a border of two or more the model starts just inside it, for b = 4 at (4, -4); with a
    // thinner one it starts in the view's corner.
    F->vx = F->border;
    F->vy = static_cast<INTEGER>(-F->border);
  } else {
    F->vx = F->vy = 0;
  }
  f->X = f->Y = 0;
  // The old mask belongs to the former surroundings; the next user has to obtain a new one.
  if (auto* g = AS<Gadgets::Frame>(f)) g->mask = nullptr;
  if (F->lib != nullptr) {
    Objects::BindMsg B{};
    B.lib = F->lib;
    Send(f, B);
  }
  Gadgets::Update(F);
  M.res = 0;
}

// ---------------------------------------------------------------------------
// The mouse

BOOLEAN InHotspot(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (Effects::Inside(X, Y, x, static_cast<INTEGER>(y + h - kHotSquare), kHotSquare, kHotSquare)) return true;
  INTEGER g = Effects::gravity, d = g, e = g;
  if (!(w > 3 * g && h > 3 * g)) {
    d = Min(g, Max(2, static_cast<INTEGER>(w / 4)));
    e = Min(g, Max(2, static_cast<INTEGER>(h / 4)));
  }
  bool inX = X >= x && X < x + w, inY = Y >= y && Y < y + h;
  return (inY && (X == x + d || X == x + w - d - 1)) || (inX && (Y == y + e || Y == y + h - e - 1));
}

namespace {

// Lets the user move or size the model; the caller has made sure that there is one. The origin is
// set up as in ToFrame, and the view is pushed so that it belongs to the message's path meanwhile.
// While last is F, the resulting ModifyMsg makes AdjustChild shift the model inside this view.
void DragModel(View F, INTEGER x, INTEGER top, Tavlin::InputMsg& M, bool size) {
  Display::Frame f = FrameModel(F);
  CoordGuard g(M);
  LastGuard lg(F);
  M.x = static_cast<INTEGER>(x + F->vx - f->X);
  M.y = static_cast<INTEGER>(top + F->vy - f->Y - f->H + 1);
  Gadgets::Stack S;
  Gadgets::Push(S, F, M);
  F->absX = x;
  F->absY = static_cast<INTEGER>(top - F->H + 1);
  if (size) Gadgets::SizeFrame(f, M);
  else Gadgets::MoveFrame(f, M);
  Gadgets::Pop(S, F, M);
  M.res = 0;
}

}  // namespace

// Decides in a fixed order who gets the mouse: the frame code in the border, nobody if the view is
// selected, then the hotspots, then the model, and only if the model leaves M.res negative the
// view's own selecting and dragging.
void TrackMouse(View F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M) {
  INTEGER top = static_cast<INTEGER>(y + h - 1);
  if (Effects::InBorder(M.X, M.Y, x, y, w, h)) {
    Gadgets::framehandle(F, M);
    return;
  }
  if (IN(Gadgets::selected, F->state)) return;
  Display::LocateMsg L{};
  L.X = M.X;
  L.Y = M.Y;
  L.dlink = M.dlink;
  L.res = -1;
  ToFrame(F, x, top, L);
  // Where nothing is found under the mouse the view acts itself; the hotspots make a model that
  // fills the view and uses the middle key itself still movable.
  bool hot = L.loc == nullptr || InHotspot(M.X, M.Y, x, y, w, h);
  Gadgets::Frame model = ModelOf(F);
  bool locked = IN(Gadgets::contentsLocked, F->state);
  if (hot) {
    if (M.keys == SETOF(Input::middle) && L.loc != nullptr && model != nullptr && !locked) {
      DragModel(F, x, top, M, false);
    } else {
      Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
    }
    return;
  }
  {
    LastGuard lg(F);
    ToFrame(F, x, top, M);
  }
  if (M.res >= 0) return;
  if (M.keys == SETOF(Input::right) && model != nullptr) {
    Display::SelectMsg S{};
    Objects::Stamp(S);
    S.F = model;
    S.res = -1;
    if (IN(Gadgets::selected, model->state)) {
      S.id = Display::deselect;
      F->time = 0;
    } else {
      S.id = Display::select;
      // Get requests compare this time in Select; 0 after a deselection keeps the view from
      // answering.
      F->time = Tavlin::Time();
    }
    ToFrame(F, x, top, S);
    Effects::FadeMouse();
    Gadgets::Update(model);
    // The sum gathers all keys pressed until the last is released. Right alone just toggles the
    // selection, adding left takes the model out of the view, and adding middle integrates a clone
    // of it.
    SET keys = M.keys, sum = M.keys;
    INTEGER X = M.X, Y = M.Y;
    while (keys != 0) {
      Effects::TrackMouse(keys, X, Y, Effects::Arrow);
      sum |= keys;
    }
    if (sum == (SETOF(Input::right) | SETOF(Input::left))) {
      F->obj = nullptr;
      F->time = 0;
      Gadgets::Update(F);
    } else if (sum == (SETOF(Input::right) | SETOF(Input::middle))) {
      Gadgets::Integrate(Gadgets::Clone(model, true));
    }
    M.res = 0;
  } else if (M.keys == SETOF(Input::middle) && model != nullptr && IN(Gadgets::selected, model->state) &&
             !locked) {
    INTEGER mx = static_cast<INTEGER>(x + F->vx), my = static_cast<INTEGER>(top + F->vy - model->H + 1);
    // A selected model is sized when caught in a corner, unless the view has a fixed size, and
    // moved otherwise.
    bool corner = Effects::InCorner(M.X, M.Y, mx, my, model->W, model->H) && !IN(Gadgets::fixedSize, F->state);
    DragModel(F, x, top, M, corner);
  } else {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
  }
}

// ---------------------------------------------------------------------------
// Geometry

namespace {

// Paints the view's background where the model was and no longer is.
void Uncover(View F, INTEGER x, INTEGER y, Display::ModifyMsg& M, INTEGER ox, INTEGER oy, INTEGER ow,
             INTEGER oh, Objects::Object dlink) {
  // F->vx and F->vy must already hold the new place, while (ox, oy, ow, oh) is the old rectangle
  // relative to the view's upper left corner. The new rectangle is subtracted from the old one and
  // each remaining piece is painted inside the border.
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  if (R == nullptr) return;
  INTEGER top = static_cast<INTEGER>(y + F->H - 1);
  auto* D = new Display3::MaskDesc();
  Display3::Open(D);
  Display3::Add(D, static_cast<INTEGER>(x + ox), static_cast<INTEGER>(top + oy), ow, oh);
  Display::Frame f = FrameModel(F);
  // Under a transparent model nothing is subtracted, as the background shows there too.
  if (f != nullptr && !Transparent(f))
    Display3::Subtract(D, static_cast<INTEGER>(x + F->vx), static_cast<INTEGER>(top + F->vy + 1 - M.H), M.W, M.H);
  INTEGER b = F->border;
  Display3::Enum(D, [&](INTEGER X, INTEGER Y, INTEGER Wd, INTEGER Ht) {
    INTEGER cx = X, cy = Y, cw = Wd, ch = Ht;
    ClipAgainst(cx, cy, cw, ch, static_cast<INTEGER>(x + b), static_cast<INTEGER>(y + b),
                static_cast<INTEGER>(F->W - 2 * b), static_cast<INTEGER>(F->H - 2 * b));
    if (cw > 0 && ch > 0) ReplConst(F, x, y, R, background, cx, cy, cw, ch);
  });
}

}  // namespace

// Handles a change of the model's geometry. If it came from the mouse in this view, the model is
// shifted here; if it came from elsewhere, the model keeps its upper left corner and only a change
// of size matters.
void AdjustChild(View F, INTEGER x, INTEGER y, INTEGER, INTEGER, Display::ModifyMsg& M) {
  Display::Frame f = FrameModel(F);
  INTEGER top = static_cast<INTEGER>(y + F->H - 1);
  if (f == nullptr || M.F != f) {
    ToFrame(F, x, top, M);
    return;
  }
  if (last == F) {
    if (M.id == Display::move) {
      INTEGER nx = static_cast<INTEGER>(F->vx + M.dX), ny = static_cast<INTEGER>(F->vy + M.dY + M.dH);
      // A move that would take the model wholly out of the view is refused, as it could no longer
      // be caught. In a view 100 high, ny = -99 still leaves one row visible and ny = -100 does
      // not.
      if (!(nx < F->W && nx + M.W > 0 && ny - M.H + 1 < 1 && ny + 1 > 1 - F->H)) {
        M.res = 0;
        return;
      }
    }
    // A view that appears in several places gets the message once for each; all must repaint, but
    // the offset may change only once.
    if (FirstSight(F, M)) {
      F->vx = static_cast<INTEGER>(F->vx + M.dX);
      // vy follows the top edge, which moves by dY + dH: growing downwards by 5 has dY = -5 and dH
      // = 5 and leaves vy as it is.
      F->vy = static_cast<INTEGER>(F->vy + M.dY + M.dH);
    }
    Uncover(F, x, y, M, static_cast<INTEGER>(F->vx - M.dX), static_cast<INTEGER>(F->vy + 1 - M.dY - M.H),
            static_cast<INTEGER>(M.W - M.dW), static_cast<INTEGER>(M.H - M.dH), M.dlink);
    AdjustToFrame(F, x, top, M);
    if (IN(Gadgets::selected, F->state)) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, M.dlink, R);
      if (R != nullptr)
        Display3::FillPattern(R, kSelectCol, Display3::selectpat, x, y, x, y, F->W, F->H, Display::paint);
    }
    return;
  }
  if (M.dW == 0 && M.dH == 0) return;
  Uncover(F, x, y, M, F->vx, static_cast<INTEGER>(F->vy + M.dH + 1 - M.H), static_cast<INTEGER>(M.W - M.dW),
          static_cast<INTEGER>(M.H - M.dH), M.dlink);
  AdjustToFrame(F, x, top, M);
}

// Changes the view's own geometry with little repainting, using that the model hangs at the upper
// left corner. Changes that fit neither of the two cases below go to the general frame code.
void CleverAdjust(View F, Display::ModifyMsg& M) {
  INTEGER oX = static_cast<INTEGER>(M.X - M.dX), oY = static_cast<INTEGER>(M.Y - M.dY);
  INTEGER oW = static_cast<INTEGER>(M.W - M.dW), oH = static_cast<INTEGER>(M.H - M.dH);
  (void)oX;
  INTEGER b = F->border;
  bool abs = Absolute(M.dlink);
  // Takes over the new geometry once for each message and drops the mask, which has the old size.
  // It must run before anything is redrawn, since redrawing reads F->W and F->H.
  auto take = [&] {
    if (!FirstSight(F, M)) return;
    F->X = M.X;
    F->Y = M.Y;
    F->W = M.W;
    F->H = M.H;
    F->mask = nullptr;
  };
  // In an absolute context M.X and M.Y are screen coordinates, so with a fixed width and lower
  // edge the old picture can be moved as a block along with the top edge.
  if (M.dW == 0 && abs) {
    if (M.dX != 0) {
      Gadgets::framehandle(F, M);
      return;
    }
    if (oH != 0 && M.dY == 0) {
      if (M.mode == Display::display) {
        if (M.dH > 0) Display::CopyBlock(M.X, oY, M.W, oH, M.X, static_cast<INTEGER>(M.Y + M.dH), Display::replace);
        else if (M.dH < 0)
          Display::CopyBlock(M.X, static_cast<INTEGER>(oY - M.dH + b), M.W, static_cast<INTEGER>(M.H - b), M.X,
                             static_cast<INTEGER>(M.Y + b), Display::replace);
      }
      take();
      if (M.dH > 0 && M.mode == Display::display)
        RestoreViewArea(F, F->X, F->Y, 0, static_cast<INTEGER>(1 - F->H), F->W, static_cast<INTEGER>(b + M.dH), nullptr);
      return;
    }
  }
  // From here on only the right and lower edges may have moved, so that what is on the screen
  // keeps its place.
  if (M.dX != 0 || M.Y + M.H != oY + oH) {
    Gadgets::framehandle(F, M);
    return;
  }
  take();
  if (M.mode != Display::display) return;
  // Redraws one area through the view's own handler, which adds F->X and F->Y to the origin; empty
  // strips are skipped.
  auto strip = [&](INTEGER u, INTEGER v, INTEGER w, INTEGER h) {
    if (w <= 0 || h <= 0) return;
    Display::DisplayMsg D{};
    Objects::Stamp(D);
    D.device = Display::screen;
    D.id = Display::area;
    D.F = F;
    D.x = M.x;
    D.y = M.y;
    D.dlink = M.dlink;
    D.u = u;
    D.v = v;
    D.w = w;
    D.h = h;
    D.res = -1;
    Send(F, D);
  };
  INTEGER s = 0;
  // Growing downwards redraws the new rows and the old border, shrinking just the new border. From
  // 100 to 120 rows with b = 1, s is 21, and the strip at the right then covers the remaining 99
  // rows.
  if (M.dY < 0) s = static_cast<INTEGER>(b - M.dY);
  else if (M.dY > 0) s = b;
  strip(0, static_cast<INTEGER>(1 - F->H), F->W, s);
  INTEGER v = static_cast<INTEGER>(1 - F->H + s), h = static_cast<INTEGER>(F->H - s);
  if (M.dW > 0) strip(static_cast<INTEGER>(oW - b), v, static_cast<INTEGER>(M.dW + b + 1), h);
  else if (M.dW < 0) strip(static_cast<INTEGER>(F->W - b), v, b, h);
}

// ---------------------------------------------------------------------------
// Printing

void PrintView(View F, Display::DisplayMsg& M) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  Printer3::Rect(R, kSelectCol, Display::solid, M.x, M.y, P(F->W), P(F->H), 1, Display::replace);
  if (Display::Frame f = FrameModel(F)) {
    INTEGER ox = M.x, oy = M.y;
    // M.x and M.y are the view's own corner in printer units, without F->X and F->Y to be added.
    // The model's offset is converted by P, and the message is restored afterwards because its
    // sender may use it again.
    M.x = static_cast<INTEGER>(M.x + P(f->X + F->vx));
    M.y = static_cast<INTEGER>(M.y + P(F->vy + F->H + f->Y - f->H));
    M.F = f;
    Gadgets::Send(F, ox, oy, f, M);
    M.x = ox;
    M.y = oy;
    M.F = F;
  } else {
    Printer3::CenterString(R, Display3::FG, M.x, M.y, P(F->W), P(F->H), Fonts::Default, "Empty View",
                           Display::replace);
  }
}

// ---------------------------------------------------------------------------
// Attributes, links, storing, copying

void ViewAttr(View F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) M.Enum("Locked");
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    // Names the command that creates an empty view, which is the one in the table at the end.
    M.class_ = Objects::String;
    COPY("Views.NewView", M.s);
    M.res = 0;
  } else if (M.id == Objects::get && STREQ(M.name, "Locked")) {
    M.class_ = Objects::Bool;
    M.b = IN(Gadgets::contentsLocked, F->state);
    // Setting "Locked" with a value that is not boolean falls through to the frame code.
    M.res = 0;
  } else if (M.id == Objects::set && STREQ(M.name, "Locked") && M.class_ == Objects::Bool) {
    F->state = M.b ? INCL(F->state, Gadgets::contentsLocked) : EXCL(F->state, Gadgets::contentsLocked);
    M.res = 0;
  } else {
    Gadgets::framehandle(F, M);
  }
}

void ViewLink(View F, Objects::LinkMsg& M) {
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) M.Enum("Model");
    Gadgets::framehandle(F, M);
  } else if (STREQ(M.name, "Model")) {
    // The model can be read through this link but not replaced; other requests for it return with
    // M.res unchanged.
    if (M.id == Objects::get) {
      M.obj = F->obj;
      M.res = 0;
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

// The order of version, vx, vy, a reserved zero and the frame's data must match LoadView exactly.
// The border is not written here.
void StoreView(View F, Objects::FileMsg& M) {
  Files::WriteNum(M.R, version);
  Files::WriteInt(M.R, F->vx);
  Files::WriteInt(M.R, F->vy);
  Files::WriteInt(M.R, 0);
  Gadgets::framehandle(F, M);
}

void LoadView(View F, Objects::FileMsg& M) {
  LONGINT v = 0;
  Files::ReadNum(M.R, v);
  if (v != version) {
    Texts::WriteString(W, "Version ");
    Texts::WriteInt(W, version, 3);
    Texts::WriteString(W, " of Views cannot read version ");
    Texts::WriteInt(W, v, 3);
    Texts::WriteLn(W);
    ToLog();
    // Reading on would take the following data for something else, so loading stops.
    HALT(42);
  }
  INTEGER reserved = 0;
  Files::ReadInt(M.R, F->vx);
  Files::ReadInt(M.R, F->vy);
  Files::ReadInt(M.R, reserved);
  Gadgets::framehandle(F, M);
  // A model whose generator is missing is named and kept, unseen, to be
  // stored again; any other object that is no frame is dropped.
  if (F->obj != nullptr && !IS<Display::FrameDesc>(F->obj)) {
    Kept::Log(W, "dummy object in View", false);
    if (!IS<Objects::DummyDesc>(F->obj)) F->obj = nullptr;
  }
}

void CopyView(Objects::CopyMsg& M, View from, View to) {
  Gadgets::CopyFrame(M, from, to);
  to->vx = from->vx;
  to->vy = from->vy;
  to->border = from->border;
}

// ---------------------------------------------------------------------------
// The handler

void ViewHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<View>(obj);
  if (F == nullptr) return;
  if (auto* fm = AS<Display::FrameMsg*>(&M)) {
    CoordGuard cg(*fm);
    INTEGER x = static_cast<INTEGER>(fm->x + F->X), y = static_cast<INTEGER>(fm->y + F->Y);
    INTEGER w = F->W, h = F->H, top = static_cast<INTEGER>(y + h - 1);
    Display::Frame f = FrameModel(F);
    if (auto* D = AS<Display::DisplayMsg*>(fm)) {
      if (D->device == Display::screen) {
        if (D->F == nullptr || (D->id == Display::full && D->F == F)) RestoreView(F, x, y, D->dlink);
        else if (D->id == Display::area && D->F == F) RestoreViewArea(F, x, y, D->u, D->v, D->w, D->h, D->dlink);
        else ToFrame(F, x, top, *D);
      } else if (D->device == Display::printer) {
        if (D->F == nullptr || D->F == F) PrintView(F, *D);
        else ToFrame(F, x, top, *D);
      } else {
        ToFrame(F, x, top, *D);
      }
    } else if (auto* U = AS<Gadgets::UpdateMsg*>(fm)) {
      // The view redraws when its model has changed, and the message still goes on, since the
      // changed object may also be shown further in.
      if (U->obj != nullptr && U->obj == F->obj) RestoreView(F, x, y, U->dlink);
      ToFrame(F, x, top, *U);
    } else if (auto* C = AS<Tavlin::ControlMsg*>(fm)) {
      if (C->id == Tavlin::neutralize && (C->stamp == 0 || C->stamp != F->stamp)) Neutralize(F, x, y, w, h, *C);
      ToFrame(F, x, top, *C);
    } else if (auto* L = AS<Display::LocateMsg*>(fm)) {
      Locate(F, x, y, w, h, *L);
    } else if (auto* S = AS<Display::SelectMsg*>(fm)) {
      Select(F, x, y, w, h, *S);
    } else if (auto* Co = AS<Display::ConsumeMsg*>(fm)) {
      Consume(F, x, y, w, h, *Co);
    } else if (auto* I = AS<Tavlin::InputMsg*>(fm)) {
      if (I->id == Tavlin::track && Effects::Inside(I->X, I->Y, x, y, w, h)) TrackMouse(F, x, y, w, h, *I);
      else ToFrame(F, x, top, *I);
    } else if (auto* Mo = AS<Display::ModifyMsg*>(fm)) {
      if (Mo->F == F) {
        if (f != nullptr) CleverAdjust(F, *Mo);
        else Gadgets::Adjust(F, *Mo);
      } else {
        AdjustChild(F, x, y, w, h, *Mo);
      }
    } else if (auto* Ct = AS<Display::ControlMsg*>(fm)) {
      // Removing the model only unlinks it here; other control messages go on to it.
      if (Ct->id == Display::remove && f != nullptr && Ct->F == f) {
        F->obj = nullptr;
        Gadgets::Update(F);
      } else if (f != nullptr) {
        ToFrame(F, x, top, *Ct);
      }
    } else if (IS<Display3::OverlapMsg>(*fm)) {
      Gadgets::framehandle(F, M);
    } else if (auto* Um = AS<Display3::UpdateMaskMsg*>(fm)) {
      UpdateMask(F, x, y, w, h, *Um);
    } else {
      ToFrame(F, x, top, *fm);
    }
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    ViewAttr(F, *A);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    ViewLink(F, *L);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::load) LoadView(F, *Fi);
    else if (Fi->id == Objects::store) StoreView(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ViewDesc>(F, *C, [&](ViewDesc* copy) {
      CopyView(*C, F, copy);
    });
  } else if (IS<Objects::BindMsg>(M)) {
    Gadgets::framehandle(F, M);  // binds the model too
  } else {
    Send(F->obj, M);
  }
}

// ---------------------------------------------------------------------------
// Popup blocks

void GetBlock(INTEGER X, INTEGER Y, INTEGER Wd, INTEGER Ht, Objects::Object dlink, Block& B) {
  B = new BlockDesc();
  // Bounds the walk, so that a path leading back into itself ends too.
  constexpr int kMaxPath = 64;
  int n = 0;
  for (Objects::Object o = dlink; o != nullptr && n < kMaxPath; o = o->dlink, ++n) {
    auto* v = AS<Gadgets::View>(o);
    auto* g = AS<Gadgets::Frame>(o);
    INTEGER ax = 0, ay = 0;
    if (v != nullptr) {
      ax = v->absX;
      ay = v->absY;
    } else if (g != nullptr && Absolute(dlink)) {
      ax = g->X;
      ay = g->Y;
    } else {
      continue;
    }
    B->view = g;
    B->x = static_cast<INTEGER>(X - ax);
    B->y = static_cast<INTEGER>(Y + 1 - ay - g->H);
    B->w = Wd;
    B->h = Ht;
    ClipAgainst(B->x, B->y, B->w, B->h, 0, static_cast<INTEGER>(1 - g->H), g->W, g->H);
    // A temporary frame of the block's size lets MakeMask compute which part of the block is
    // visible on this path.
    auto* T = new Gadgets::FrameDesc();
    T->handle = Gadgets::framehandle;
    T->W = Wd;
    T->H = Ht;
    T->mask = RectMask(Wd, Ht);
    Gadgets::MakeMask(T, X, Y, dlink, B->mask);
    return;
  }
  // With no frame to redraw the area, it is opened as a menu, and B->view stays unset as the sign
  // for RestoreBlock to close it.
  Effects::OpenMenu(X, Y, Wd, Ht);
  B->mask = new Display3::MaskDesc();
  Display3::Open(B->mask);
  Display3::Add(B->mask, X, Y, Wd, Ht);
}

// Must follow the GetBlock that filled B: either the remembered view is asked to redraw the area,
// or the menu is closed.
void RestoreBlock(Block B) {
  if (B == nullptr) return;
  if (B->view != nullptr) {
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.id = Display::area;
    D.F = B->view;
    D.u = B->x;
    D.v = B->y;
    D.w = B->w;
    D.h = B->h;
    D.res = -32768;
    Display::Broadcast(D);
  } else {
    Effects::CloseMenu();
  }
}

// ---------------------------------------------------------------------------
// The module

void Body() {
  static bool done;
  if (done) return;
  // Set before the other modules are started, so that a call coming back here from one of them
  // returns at once.
  done = true;
  Effects::Body();
  Gadgets::Body();
  Printer3::Body();
  Texts::OpenWriter(W);
  background = 14;
}

namespace {
const char* const generators[] = {"NewView"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Log", &Log}, {"NewView", &NewView}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Views
