/*
 * Tiles the screen with tracks side by side and stacks viewers inside each, keeping both as rings
 * closed by a filler. A track's filler leads to its bottom viewer, and the viewers follow upward
 * until the filler takes the space left on top. State is 0 for a closed viewer, 1 for a filler and
 * 2 for an open viewer, negated while another track covers it. Body must run first, then InitTrack
 * lays out tracks from left to right; after that, viewers and covering tracks can be opened, and
 * Broadcast carries messages to the visible ones.
 */
#include "texts/Viewers.hpp"

#include "kernel/Messages.hpp"
#include "kernel/Objects.hpp"

namespace Viewers {

Track FillerTrack;
Viewer FillerViewer;
// Total width of the tracks laid out so far, and so the X where the next one starts.
INTEGER curW;
INTEGER DH;
INTEGER minH;
// The viewer last closed by Close or displaced by Open, kept for Recall; CloseTrack leaves it
// alone.
Viewer buf;
// Nesting depth of broadcasts. bcF is set only at depth 0, so it names the viewer the outermost
// broadcast is serving.
LONGINT bcLev;
Viewer bcF;

namespace {

bool done;
constexpr INTEGER kInf = 0x7FFF;

Viewer NextOf(Display::Frame f) { return static_cast<Viewer>(f->next); }
Viewer FillerOf(Track T) { return static_cast<Viewer>(T->dsc); }

using Messages::Send;

void Control(Viewer v, INTEGER id) {
  Display::ControlMsg M{};
  M.F = nullptr;
  M.id = id;
  M.res = -1;
  Send(v, M);
}

// Tells v that it is to take the new bottom Y and height H; v's own geometry
// is set by the caller afterwards.
void Modify(Viewer v, INTEGER id, INTEGER Y, INTEGER H) {
  Display::ModifyMsg M{};
  M.F = v;
  M.id = id;
  M.mode = Display::display;
  M.Y = Y;
  M.H = H;
  M.res = -1;
  Send(v, M);
}

// The track containing X (the filler track at the latest).
Track TrackAt(INTEGER X) {
  Track T = static_cast<Track>(FillerTrack->next);
  while (T != FillerTrack && X >= T->X + T->W) T = static_cast<Track>(T->next);
  return T;
}

// Calls f for every viewer of track T from the bottom one up, its filler last.
template <typename F>
void ForViewers(Track T, F f) {
  Viewer fil = FillerOf(T);
  Viewer v = NextOf(fil);
  for (;;) {
    // The successor is fetched before f runs, so f may relink v. An empty track still gets one
    // call, for its filler.
    Viewer next = NextOf(v);
    f(v);
    if (v == fil) break;
    v = next;
  }
}

// Puts the tracks covered by T back in its place and redraws them.
void Uncover(Track T) {
  Track u = FillerTrack;
  while (u->next != T) u = static_cast<Track>(u->next);
  Track first = static_cast<Track>(T->under);
  Track last = first;
  while (last->next != nullptr) last = static_cast<Track>(last->next);
  u->next = first;
  last->next = T->next;
  T->under = nullptr;
  for (Track t = first;; t = static_cast<Track>(t->next)) {
    ForViewers(t, [](Viewer v) {
      // The viewer still has its negative state while it handles restore; only afterwards does -2
      // become 2 or -1 become 1.
      Control(v, Display::restore);
      v->state = static_cast<INTEGER>(-v->state);
    });
    if (t == last) break;
  }
}

}  // namespace

// Y is the wanted top of V. The viewer found there gives up its lower part: with v at 0 and 300
// high, Y = 200 puts V at 0 to 200 and leaves v at 200 with height 100. Only a viewer of state 0
// is accepted.
void Open(Viewer V, INTEGER X, INTEGER Y) {
  if (V == nullptr || V->state != 0 || X == kInf) return;
  if (Y > DH) Y = DH;
  Track T = TrackAt(X);
  Viewer fil = FillerOf(T);
  Viewer u = fil;
  Viewer v = NextOf(u);
  while (v != fil && Y > v->Y + v->H) {
    u = v;
    v = NextOf(v);
  }
  // V needs at least minH of height, even if that pushes Y to the top of v and so displaces it
  // below.
  if (Y < v->Y + minH) Y = static_cast<INTEGER>(v->Y + minH);
  if (v != fil && Y > v->Y + v->H - minH) {
    // Too little would remain of v: V takes its place.
    V->X = T->X;
    V->W = T->W;
    V->Y = v->Y;
    V->H = v->H;
    Control(v, Display::suspend);
    v->state = 0;
    buf = v;
    V->next = v->next;
    u->next = V;
  } else {
    V->X = T->X;
    V->W = T->W;
    V->Y = v->Y;
    V->H = static_cast<INTEGER>(Y - v->Y);
    INTEGER H = static_cast<INTEGER>(v->Y + v->H - Y);
    Modify(v, Display::reduce, Y, H);
    v->Y = Y;
    v->H = H;
    V->next = v;
    u->next = V;
  }
  V->state = 2;
}

// Moves the top edge of V, which is also the bottom of its upper neighbour v. Only v gets a
// message; V merely has its height updated. An ordinary neighbour keeps at least minH, while a
// filler may shrink to nothing.
void Change(Viewer V, INTEGER Y) {
  if (V == nullptr || V->state <= 1) return;
  Viewer v = NextOf(V);
  if (Y > DH) Y = DH;
  if (v->state != 1 && Y > v->Y + v->H - minH) Y = static_cast<INTEGER>(v->Y + v->H - minH);
  INTEGER H = static_cast<INTEGER>(v->Y + v->H - Y);
  if (Y > v->Y) {
    Modify(v, Display::reduce, Y, H);
  } else {
    if (Y < V->Y + minH) return;
    Modify(v, Display::extend, Y, H);
  }
  v->Y = Y;
  v->H = H;
  V->H = static_cast<INTEGER>(Y - V->Y);
}

void Close(Viewer V) {
  bool self = false;
  if (V == nullptr) {
    // A viewer closes itself from inside a broadcast.
    V = bcF;
    self = V != nullptr;
    bcF = nullptr;
    bcLev = 0;
    if (!self) return;
  }
  if (V->state <= 1) return;
  Viewer u = NextOf(V);
  Track T = TrackAt(V->X);
  // A ring of two means V is the only viewer above the filler of a covering track, so the whole
  // track goes and what it hid comes back.
  if (T->under != nullptr && u->next == V) {
    if (!self) Control(V, Display::suspend);
    buf = V;
    V->state = 0;
    Control(u, Display::suspend);
    u->state = 0;
    Uncover(T);
    return;
  }
  if (!self) Control(V, Display::suspend);
  V->state = 0;
  buf = V;
  INTEGER Y = V->Y, H = static_cast<INTEGER>(u->H + V->H);
  Modify(u, Display::extend, Y, H);
  u->Y = Y;
  u->H = H;
  Viewer w = u;
  while (w->next != V) w = NextOf(w);
  // V is unlinked but keeps its own next, so a broadcast that is just serving V can still step on
  // from it.
  w->next = u;
}

void Recall(Viewer& V) { V = buf; }

Viewer This(INTEGER X, INTEGER Y) {
  if (X == kInf || Y >= DH) return nullptr;
  Track T = TrackAt(X);
  Viewer fil = FillerOf(T);
  Viewer v = NextOf(fil);
  while (v != fil && Y >= v->Y + v->H) v = NextOf(v);
  return v;
}

Viewer Next(Viewer V) { return NextOf(V); }

// Offers candidates for placing a new viewer. alt starts as the second viewer from the bottom and
// moves to taller ones until it reaches H: with heights 100, 50, 80, 200 from the bottom and H =
// 70, it ends at 80. max is the tallest of all, the filler winning ties. With X == kInf the
// results stay untouched.
void Locate(INTEGER X, INTEGER H, Viewer& fil, Viewer& bot, Viewer& alt, Viewer& max) {
  if (X == kInf) return;
  Track T = TrackAt(X);
  fil = FillerOf(T);
  bot = NextOf(fil);
  if (bot == fil || bot->next == fil) {
    alt = bot;
  } else {
    alt = NextOf(bot);
    Viewer v = NextOf(alt);
    while (alt->H < H && v != fil) {
      if (v->H > alt->H) alt = v;
      v = NextOf(v);
    }
  }
  max = fil;
  for (Viewer v = NextOf(fil); v != fil; v = NextOf(v)) {
    if (v->H > max->H) max = v;
  }
}

// Appends a track at curW and shrinks the filler track to the rest. Widths 800 and then 400 give
// tracks at 0 and 800, with the filler track starting at 1200.
void InitTrack(INTEGER W, INTEGER H, Viewer Filler) {
  if (Filler == nullptr || Filler->state != 0) return;
  Filler->X = curW;
  Filler->W = W;
  Filler->Y = 0;
  Filler->H = H;
  Filler->state = 1;
  Filler->next = Filler;
  Track T = new TrackDesc();
  T->X = curW;
  T->W = W;
  T->Y = 0;
  T->H = H;
  T->dsc = Filler;
  T->under = nullptr;
  Track last = FillerTrack;
  while (last->next != FillerTrack) last = static_cast<Track>(last->next);
  last->next = T;
  T->next = FillerTrack;
  curW = static_cast<INTEGER>(curW + W);
  FillerTrack->X = curW;
  FillerTrack->W = static_cast<INTEGER>(kInf - curW);
  FillerViewer->X = curW;
  FillerViewer->W = static_cast<INTEGER>(kInf - curW);
}

// Covers whole tracks only, so the result may be wider than W. With tracks at 0 to 799 and 800 to
// 1199, X = 100 and W = 800 reach pixel 899, and the new track spans 0 to 1199.
void OpenTrack(INTEGER X, INTEGER W, Viewer Filler) {
  if (X == kInf || Filler == nullptr || Filler->state != 0) return;
  Track u = FillerTrack;
  while (u->next != FillerTrack && X >= u->next->X + u->next->W) u = static_cast<Track>(u->next);
  if (u->next == FillerTrack) return;  // right of the last track: nothing to cover
  Track first = static_cast<Track>(u->next);
  Track v = first;
  while (v->next != FillerTrack && X + W - 1 >= v->X + v->W) v = static_cast<Track>(v->next);
  for (Track t = first;; t = static_cast<Track>(t->next)) {
    ForViewers(t, [](Viewer w) {
      w->state = static_cast<INTEGER>(-w->state);
      Control(w, Display::suspend);
    });
    if (t == v) break;
  }
  Filler->X = first->X;
  Filler->W = static_cast<INTEGER>(v->X + v->W - first->X);
  Filler->Y = 0;
  Filler->H = DH;
  Filler->state = 1;
  Filler->next = Filler;
  Track T = new TrackDesc();
  T->X = Filler->X;
  T->W = Filler->W;
  T->Y = 0;
  T->H = DH;
  T->dsc = Filler;
  T->under = first;
  u->next = T;
  T->next = v->next;
  // Ends the covered chain, which Uncover follows up to nullptr.
  v->next = nullptr;
}

void CloseTrack(INTEGER X) {
  Track T = TrackAt(X);
  if (T == FillerTrack || T->under == nullptr) return;
  ForViewers(T, [](Viewer v) {
    Control(v, Display::suspend);
    v->state = 0;
  });
  Uncover(T);
}

// Visits tracks from left to right and viewers from the bottom up, each filler last, and stops
// once a handler sets M.res to 0 or more. The filler track itself is not visited.
void Broadcast(Display::FrameMsg& M) {
  M.res = -32768;
  Objects::Stamp(M);
  Display::ResetClip();
  for (Track T = static_cast<Track>(FillerTrack->next); T != FillerTrack;
       T = static_cast<Track>(T->next)) {
    Viewer fil = FillerOf(T);
    Viewer v = NextOf(fil);
    for (;;) {
      // Reset for every viewer, since the handler before may have changed these fields.
      M.dlink = nullptr;
      M.x = 0;
      M.y = 0;
      if (bcLev == 0) bcF = v;
      ++bcLev;
      Send(v, M);
      // A viewer that closed itself reset the level already.
      if (bcLev > 0) --bcLev;
      if (M.res >= 0) break;
      if (v == fil) break;
      v = NextOf(v);
    }
    if (M.res >= 0) break;
  }
  if (bcLev == 0) bcF = nullptr;
}

void Body() {
  if (done) return;
  done = true;
  Objects::Body();
  Display::Body();
  // Read only after Display::Body has run.
  DH = Display::Height;
  // The filler viewer and the filler track cover the whole width, each a ring of its own.
  auto whole = [](Viewer v) {
    v->X = 0;
    v->W = kInf;
    v->Y = 0;
    v->H = DH;
    v->state = 1;
    v->next = v;
  };
  FillerViewer = new ViewerDesc();
  whole(FillerViewer);
  FillerTrack = new TrackDesc();
  whole(FillerTrack);
  FillerTrack->dsc = FillerViewer;
  curW = 0;
  minH = 1;
  buf = nullptr;
  bcLev = 0;
  bcF = nullptr;
  Display::Broadcast = &Broadcast;
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Viewers
