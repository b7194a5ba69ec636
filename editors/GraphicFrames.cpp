/*
 * Shows a graph of lines, captions and macro instances in a frame on the screen and edits it with
 * mouse and keys. Messages enter at Handle, which passes mouse events to Edit and typed characters
 * to Key. These change the graph through Graphics and broadcast an UpdateMsg that comes back
 * through Handle to Updated, where the objects' draw methods run with a DrawMsg. Body must run
 * first, since it opens the writer W and installs those draw methods. Restore must run before a
 * frame is drawn into or hit-tested, as it derives the frame's edges and the graph's origin on the
 * screen. The caption being typed is shared state in newcap and W, and its characters are stored
 * in Graphics::T.
 */
#include "editors/GraphicFrames.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Objects.hpp"

namespace GraphicFrames {

// Buffers caption characters before they are appended to Graphics::T. Positions of new captions
// are computed from the text's length plus one, so the buffer must be empty when a caption is
// begun.
Texts::Writer W;
// The caption that typed characters go to, null when none is being typed. Test it through Typing,
// which also notices that other text has been appended since.
Graphics::CaptionDesc* newcap;

namespace {

bool done;

using Graphics::Object;

// Written ahead of each new caption in the caption text. Being below a blank, it ends the scans in
// DrawCaption and CaptionCopy, and DeleteChar refuses to remove it.
constexpr CHAR CR = 0x0D;
constexpr INTEGER black = 15;
constexpr int kNear = 8;          // no object draws farther from its box
constexpr int kDrag = 6;          // a press that moves farther draws or selects an area
constexpr int kMarkMargin = 4;    // marks keep this far from the frame's edges
constexpr int kCross = 7;         // half the size of a mark cross
constexpr int kMacroNesting = 16;     // instances inside instances drawn at most this deep
constexpr long kMacroBudget = 1 << 16; // elements one instance draws, those inside it included
constexpr CHAR BS = 0x08, DEL = 0x7F;
constexpr CHAR keyRestore = CHR(0xA6), keyHome = CHR(0xA7);

// Narrows without a range check, so a coordinate outside INTEGER's range comes out changed.
INTEGER I(LONGINT v) { return static_cast<INTEGER>(v); }


// Sends update message id for F's graph to F alone.
void Update(Frame F, INTEGER id, Object obj = nullptr) {
  // The message returns through Handle, which drops it in frames other than F, and Updated then
  // compares the graph. Callers that change objects erase before the change and draw after it,
  // because the draw methods read the objects' boxes as they are at that moment.
  UpdateMsg M{};
  M.F = F;
  M.id = id;
  M.graph = F->graph;
  M.obj = obj;
  Display::Broadcast(M);
}

// Colour 0 in the message means that the object keeps its own, so 0 itself cannot be forced on an
// object.
INTEGER Colour(const DrawMsg& m, Object obj) { return m.col != 0 ? m.col : obj->col; }

Fonts::Font AsFont(Objects::Library lib) {
  auto* f = AS<Fonts::FontDesc>(lib);
  return f != nullptr ? f : Fonts::Default;
}

// Edges that merely touch do not overlap: with f->X = 100, a box at sx = 90 of width 10 gives 100
// > 100, which is false.
bool Overlaps(Frame f, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h) {
  return sx + w > f->X && sx < f->X1 && sy + h > f->Y && sy < f->Y1;
}

// Removes the crosses of the mark and the secondary marks.
void RemoveCrosses(Frame F) {
  // Crosses are drawn by inverting, so flipping them when they are not on the screen would draw
  // them instead. mark.x and mark.y are left as they were: Macro and NewCaption still read the
  // position after the crosses are gone.
  if (!F->marked) return;
  FlipMark(F->mark.x, F->mark.y);
  for (Location l = F->mark.next; l != nullptr; l = l->next) FlipMark(l->x, l->y);
  F->marked = false;
  F->mark.next = nullptr;
}

// Nesting level of DrawMacro, 0 outside it. The element count below restarts when an instance is
// drawn at level 0 and is shared by all levels under it.
int macroDepth;
long macroDrawn;  // elements drawn for the outermost instance being drawn

}  // namespace

// ---- Display

Plotter::Plotter(LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h)
    : col_(col), x0_(x), y0_(y), w_(w < 1 ? 1 : (w > kMax ? kMax : w)), h_(h < 1 ? 1 : (h > kMax ? kMax : h)) {
  // Bytes in a row of the bitmap, rounded up: a width of 9 takes (9 + 7) / 8 = 2 bytes. The
  // pattern starts with its width and height, and the rows follow from the third byte.
  row_ = static_cast<uint32_t>((w_ + 7) / 8);
  pat_[0] = static_cast<BYTE>(w_);
  pat_[1] = static_cast<BYTE>(h_);
}

// Goes straight to the display, so this dot appears before the gathered pattern does.
void Plotter::Outside(LONGINT x, LONGINT y) { Display::Dot(col_, x, y, Display::replace); }

// Keeps the two size bytes and zeroes the rows after them. Setting any_ makes the next Flush draw.
void Plotter::Clear() {
  std::memset(pat_ + 2, 0, static_cast<size_t>(row_) * static_cast<size_t>(h_));
  any_ = true;
}

// A second call draws nothing until Clear has run again.
void Plotter::Flush() {
  if (!any_) return;
  any_ = false;
  Display::CopyPattern(col_, pat_, x0_, y0_, Display::paint);
}

// Sets the view but draws nothing and leaves x, y, X1 and Y1 alone; Restore computes those from
// the values given here.
void Open(Frame F, Graphics::Graph G, INTEGER Xg, INTEGER Yg, INTEGER col, BOOLEAN ticked) {
  F->graph = G;
  F->Xg = Xg;
  F->Yg = Yg;
  F->col = col;
  F->ticked = ticked;
  F->marked = false;
  F->focused = false;
  F->mark.next = nullptr;
  F->handle = &Handle;
}

namespace {

// The ground and the plain lines of a frame being restored, gathered to be
// filled together by Display.ReplConsts up to the next object that is drawn
// otherwise: the same fills in the same order as one by one, but drawn band
// by band of the screen.
class LineBatch {
 public:
  // Room for `most` boxes is made at once. The array is kept for the next
  // batch: a redraw gathers thousands, and arrays of the collected heap that
  // large are costly to make anew each time.
  LineBatch(Frame f, LONGINT most) : f_(f) {
    // Takes the spare array over, leaving an empty one behind. A second batch alive at the same
    // time would therefore start with its own array rather than share this one.
    boxes_.swap(spare);
    if (boxes_.size() < size_t(most)) boxes_.resize(size_t(most));
    // Taken after the resize, which may have moved the boxes.
    at_ = boxes_.data(), end_ = at_ + boxes_.size();
  }
  ~LineBatch() { boxes_.swap(spare); }
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;

  void Add(LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
    if (at_ == end_) Grow();
    *at_++ = {col, x, y, w, h};
  }
  // obj, a line that is not selected, as DrawLine draws it for m: one that
  // misses the frame is cut away whole by the frame's clip when drawn.
  void Line(Object obj, const DrawMsg& m) { Add(Colour(m, obj), m.x + obj->x, m.y + obj->y, obj->w, obj->h); }
  // Draws what was gathered, clipped to the frame as DrawLine clips.
  void Flush() {
    if (at_ == boxes_.data()) return;
    FrameClip clip(f_);
    Display::ReplConsts(boxes_.data(), static_cast<int>(at_ - boxes_.data()), Display::replace);
    at_ = boxes_.data();
  }

 private:
  // Called when the array is full, so its old size n is also the number of boxes in use. The
  // resize may move the array, hence both pointers are derived anew. An empty array grows to 16
  // boxes, one of 100 to 216.
  void Grow() {
    const size_t n = boxes_.size();
    boxes_.resize(2 * n + 16);
    at_ = boxes_.data() + n, end_ = boxes_.data() + boxes_.size();
  }
  static inline std::vector<Displays::Box> spare;
  Frame f_;
  std::vector<Displays::Box> boxes_;
  Displays::Box* at_ = nullptr;   // the next box gathered goes here
  Displays::Box* end_ = nullptr;  // the end of boxes_
};

}  // namespace

// Derives the edges and the graph's origin, then repaints all. With X = 100, W = 400 and Xg = -1,
// X1 is 500 and x is 99; with Y = 50, H = 300 and Yg = 0, Y1 and y are both 350, so the origin
// lies at the top and visible objects mostly have negative y.
void Restore(Frame F) {
  // The crosses need no flipping here, as the ground is about to be painted over them.
  F->marked = false;
  F->mark.next = nullptr;
  F->X1 = I(F->X + F->W);
  F->x = I(F->X + F->Xg);
  F->Y1 = I(F->Y + F->H);
  F->y = I(F->Y1 + F->Yg);
  // The edges are already set by now, so an empty frame contains no point and PosQuery passes it
  // by.
  if (F->W <= 0 || F->H <= 0) return;
  Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
  FrameClip clip(F->X, F->Y, F->W, F->H);
  DrawMsg M{};
  M.f = F;
  M.x = F->x;
  M.y = F->y;
  M.col = 0;
  M.mode = asSelected;
  LineBatch lines(F, Graphics::IndexOf(F->graph)->n + 1);
  // The ground has to be the first box, since later boxes cover earlier ones.
  lines.Add(F->col, F->X, F->Y, F->W, F->H);
  if (F->ticked) {
    // Ticks are drawn directly, so the ground must be on the screen before them or it would cover
    // them later.
    lines.Flush();
    // Ticks are tied to the graph's origin and so move with the view. With a step of 16 and Xg =
    // -1, MOD gives 15 and the first column is X + 15, which is 16 to the right of the origin at X
    // - 1.
    for (LONGINT px = F->X + MOD<LONGINT>(F->Xg, tickStep); px < F->X1; px += tickStep) {
      for (LONGINT py = F->Y1 + MOD<LONGINT>(F->Yg, tickStep) - tickStep; py >= F->Y; py -= tickStep) {
        Display::Dot(black, px, py, Display::replace);
      }
    }
  }
  // Objects far from the frame are passed over without being asked: every
  // class draws within a few pixels of its box. Plain lines are gathered,
  // drawn as DrawLine draws them; any other object after the lines before it.
  Graphics::EachInArea(F->graph, F->X - kNear - M.x, F->Y - kNear - M.y, F->X1 + kNear - M.x, F->Y1 + kNear - M.y,
                       [&](Object o) {
                         // Selected lines need the grey pattern and take the other path.
                         // LineBatch::Line repeats what DrawLine does for a plain line, so a
                         // change to one must be made in the other.
                         if (o->methods->draw == &DrawLine && !o->selected) {
                           lines.Line(o, M);
                         } else {
                           // Keeps the painting order: lines met earlier must lie under this
                           // object.
                           lines.Flush();
                           o->methods->draw(o, M);
                         }
                       });
  lines.Flush();
}

void DrawLine(Object obj, Graphics::Msg& msg) {
  auto* m = AS<DrawMsg>(&msg);
  if (m == nullptr) return;
  Frame f = m->f;
  const LONGINT sx = m->x + obj->x, sy = m->y + obj->y, w = obj->w, h = obj->h;
  if (!Overlaps(f, sx, sy, w, h)) return;
  FrameClip clip(f->X, f->Y, f->W, f->H);
  const INTEGER col = Colour(*m, obj);
  // asSelected follows the object's own flag, while selectedLook and plainLook force one look
  // whatever the flag says.
  const bool pattern = m->mode == selectedLook || (m->mode == asSelected && obj->selected);
  if (m->mode == erase) Display::ReplConst(f->col, sx, sy, w, h, Display::replace);
  else if (pattern) Display::FillPattern(col, Display::grey2, sx, sy, sx, sy, w, h, Display::replace);
  else Display::ReplConst(col, sx, sy, w, h, Display::replace);
}

void DrawCaption(Object obj, Graphics::Msg& msg) {
  auto* m = AS<DrawMsg>(&msg);
  auto* cap = AS<Graphics::CaptionDesc>(obj);
  if (m == nullptr || cap == nullptr) return;
  Frame f = m->f;
  const LONGINT sx = m->x + obj->x, sy = m->y + obj->y, h = obj->h;
  // A caption is drawn only at full height and with its start inside the frame; on the right it is
  // cut instead. With X1 = 500, sx = 480 and a width of 50, the box shrinks to 20 and characters
  // that would cross the edge are left out.
  if (sx < f->X || sx > f->X1 || sy < f->Y || sy + h > f->Y1) return;
  const LONGINT w = sx + obj->w > f->X1 ? f->X1 - sx : obj->w;
  Texts::Reader R;
  CHAR ch = 0;
  const LONGINT end = cap->pos + cap->len < Graphics::T->len ? cap->pos + cap->len : Graphics::T->len;
  if (cap->pos >= 0 && cap->pos < end) {
    Texts::OpenReader(R, Graphics::T, cap->pos);
    Texts::Read(R, ch);
  }
  const INTEGER mode = m->mode;
  // For plainLook the caption is expected to be on the screen inverted, as a selected one is. This
  // takes the inversion off; on a caption shown plain it would put one on.
  if (mode == plainLook || mode == erase) Display::ReplConst(black, sx, sy, w, h, Display::invert);
  if ((mode == asSelected || mode == plainLook) && ORD(ch) >= ' ') {
    // The first character's font serves for the whole caption, which relies on the caption being
    // written in one font.
    Fonts::Font fnt = AsFont(R.lib);
    const INTEGER col = Colour(*m, obj);
    // The box starts at the font's lowest descent, and the baseline is above it: sy = 100 with
    // minY = -3 gives 103. CaptionCopy and NewCaption apply the opposite shift when they place the
    // box.
    const LONGINT base = sy - fnt->minY;
    LONGINT pen = sx, p = cap->pos;
    while (ORD(ch) >= ' ') {
      INTEGER dx = 0, x = 0, y = 0, pw = 0, ph = 0;
      Display::Pattern pat = nullptr;
      Fonts::GetChar(fnt, ch, dx, x, y, pw, ph, pat);
      if (pen + x + pw > f->X1) break;
      if (pat != nullptr) Display::CopyPattern(col, pat, pen + x, base + y, Display::paint);
      pen += dx;
      if (++p >= end) break;
      Texts::Read(R, ch);
    }
    if (mode == asSelected && obj->selected) Display::ReplConst(black, sx, sy, w, h, Display::invert);
  }
  if (mode == erase) Display::ReplConst(f->col, sx, sy, w, h, Display::replace);
}

void DrawMacro(Object obj, Graphics::Msg& msg) {
  auto* m = AS<DrawMsg>(&msg);
  auto* inst = AS<Graphics::MacroDesc>(obj);
  if (m == nullptr || inst == nullptr) return;
  Frame f = m->f;
  const LONGINT sx = m->x + obj->x, sy = m->y + obj->y, w = obj->w, h = obj->h;
  if (!Overlaps(f, sx, sy, w, h)) return;
  FrameClip clip(f->X, f->Y, f->W, f->H);
  if (m->mode == asSelected) {
    // A definition that holds an instance of itself is drawn a few levels
    // deep, and definitions of many instances of others only up to a number
    // of elements in all.
    if (macroDepth == 0) macroDrawn = 0;
    if (inst->mac != nullptr && macroDepth < kMacroNesting) {
      ++macroDepth;
      DrawMsg E{};
      E.f = f;
      // Elements of a definition are placed relative to the instance's corner, so that corner
      // becomes their origin.
      E.x = I(sx);
      E.y = I(sy);
      // A colour other than 0 overrides those of the elements; with 0 each element shows its own.
      E.col = obj->col;
      E.mode = asSelected;
      for (Graphics::Object e = inst->mac->first; e != nullptr && macroDrawn < kMacroBudget; e = e->next) {
        ++macroDrawn;
        if (e->methods->draw != nullptr) e->methods->draw(e, E);
      }
      --macroDepth;
    }
    if (obj->selected) Display::ReplConst(black, sx, sy, w, h, Display::invert);
  } else if (m->mode == erase) {
    Display::ReplConst(f->col, sx, sy, w, h, Display::replace);
  } else {
    // selectedLook and plainLook both merely toggle the inversion, so the result depends on how
    // the instance looks at that moment.
    Display::ReplConst(black, sx, sy, w, h, Display::invert);
  }
}

void DrawObj(Frame F, Object obj) { Update(F, drawObj, obj); }
void EraseObj(Frame F, Object obj) { Update(F, eraseObj, obj); }
void Draw(Frame F) { Update(F, drawSel); }
void DrawNorm(Frame F) { Update(F, drawNorm); }
void Erase(Frame F) { Update(F, eraseSel); }

void Change(Frame F, Graphics::Msg& msg) {
  if (F == nullptr) return;
  // Erasing comes first because the message may move or resize objects, and their old boxes could
  // not be found afterwards.
  Update(F, eraseSel);
  Graphics::Handle(F->graph, msg);
  Update(F, drawSel);
}

void Deselect(Frame F) {
  if (F == nullptr) return;
  // Must precede Graphics::Deselect: drawNorm reaches its objects through the selection.
  Update(F, drawNorm);
  Graphics::Deselect(F->graph);
}

// Inverts two bars of 15 pixels, from x - 7 to x + 7 and from y - 7 to y + 7. The centre is
// inverted twice and keeps its colour. A second call at the same place removes the cross.
void FlipMark(INTEGER x, INTEGER y) {
  Display::ReplConst(black, x - kCross, y, 2 * kCross + 1, 1, Display::invert);
  Display::ReplConst(black, x, y - kCross, 1, 2 * kCross + 1, Display::invert);
}

void Unmark(Frame F) {
  newcap = nullptr;
  RemoveCrosses(F);
}

void Defocus(Frame F) {
  Unmark(F);
  F->focused = false;
}

// Goes by the mark, not by the focused flag. If several frames are marked, the last to answer is
// returned; without a mark the result is null.
Frame Focus() {
  FocusQuery Q{};
  Display::Broadcast(Q);
  return Q.f;
}

// Frames answer in turn and replace an earlier answer only with a later selection stamp, so of two
// frames showing the same graph the first to answer stays.
Frame Selected() {
  SelQuery Q{};
  Display::Broadcast(Q);
  return Q.f;
}

Frame This(INTEGER x, INTEGER y) {
  PosQuery Q{};
  Q.x = x;
  Q.y = y;
  Display::Broadcast(Q);
  return Q.f;
}

// Puts the instance at the mark of the frame from Focus. If there is no marked frame, library or
// macro, it returns before anything has changed.
void Macro(const char* libName, const char* macName) {
  Frame f = Focus();
  if (f == nullptr) return;
  Graphics::Library lib = Graphics::ThisLib(libName, false);
  if (lib == nullptr) return;
  Graphics::MacHead mac = Graphics::ThisMac(lib, macName);
  if (mac == nullptr) return;
  Deselect(f);
  newcap = nullptr;
  RemoveCrosses(f);
  f->focused = false;
  auto* inst = new Graphics::MacroDesc();
  inst->x = I(f->mark.x - f->x);
  inst->y = I(f->mark.y - f->y);
  inst->w = mac->w;
  inst->h = mac->h;
  inst->mac = mac;
  inst->methods = Graphics::MacMethod;
  inst->col = Tavlin::CurCol;
  Graphics::Add(f->graph, inst);
  DrawObj(f, inst);
}

// ---- Editing

void Snap(Frame F, INTEGER& x, INTEGER& y) {
  // Rounds down to the grid counted from the graph's origin. With a grid of 4 and F->x = 99, x =
  // 110 is 11 from the origin, 3 past a grid point, and becomes 107. Left of the origin it rounds
  // down too: 97 becomes 95.
  x = I(x - MOD<LONGINT>(x - F->x, grid));
  y = I(y - MOD<LONGINT>(y - F->y, grid));
}

// The platform runs its events at each poll, so that the tracking also ends
// when the window is closed with a key held.
void Track(Frame F, SET& keysum, INTEGER& x, INTEGER& y) {
  SET keys = 0;
  do {
    INTEGER mx = 0, my = 0;
    Input::Mouse(keys, mx, my);
    // Collects keys pressed at any time during the tracking, so a key clicked in between still
    // selects the command. On return x and y hold the snapped position of the last poll.
    keysum |= keys;
    x = mx;
    y = my;
    Snap(F, x, y);
    Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, x, y);
  } while (keys != 0 && !Display::ProcessEvents());
  Tavlin::FadeCursor(Tavlin::Mouse);
}

namespace {

constexpr SET L = SETOF(Input::left), M = SETOF(Input::middle), R = SETOF(Input::right);

// The distance has to exceed kDrag on one axis: 6 pixels are still a click, 7 are a drag.
bool Dragged(INTEGER x0, INTEGER y0, INTEGER x, INTEGER y) {
  return std::abs(x - x0) > kDrag || std::abs(y - y0) > kDrag;
}

void LineOrMark(Frame F, INTEGER x0, INTEGER y0, INTEGER x, INTEGER y) {
  if (Dragged(x0, y0, x, y)) {
    Deselect(F);
    auto* line = new Graphics::LineDesc();
    // The longer extent decides the direction, and a tie gives a horizontal line. From (100, 100)
    // to (130, 110) the line stays at y = 100 and is 30 long.
    if (std::abs(x - x0) < std::abs(y - y0)) {
      line->x = I(x0 - F->x);
      line->y = I((y < y0 ? y : y0) - F->y);
      line->w = Graphics::width;
      line->h = I(std::abs(y - y0));
    } else {
      line->x = I((x < x0 ? x : x0) - F->x);
      line->y = I(y0 - F->y);
      line->w = I(std::abs(x - x0));
      line->h = Graphics::width;
    }
    line->col = Tavlin::CurCol;
    line->methods = Graphics::LineMethod;
    Graphics::Add(F->graph, line);
    Update(F, drawSel);
  } else if (F->X + kMarkMargin < x && x + kMarkMargin + 1 < F->X1 && F->Y + kMarkMargin < y &&
             y + kMarkMargin + 1 < F->Y1) {
    newcap = nullptr;
    // Has to come before mark.x and mark.y are overwritten, as the old cross is flipped at the
    // stored position.
    RemoveCrosses(F);
    F->mark.x = x;
    F->mark.y = y;
    F->marked = true;
    FlipMark(x, y);
  }
}

void CaptionFromSelection(Frame F, INTEGER x, INTEGER y) {
  Deselect(F);
  Texts::Text text = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  Tavlin::GetSelection(text, beg, end, time);
  // A negative time means that there is no text selection; the graph's own selection has been
  // given up by then.
  if (time < 0 || text == nullptr) return;
  Graphics::CaptionDesc* cap = CaptionCopy(F, x, y, text, beg, end);
  DrawObj(F, cap);
}

void SecondaryMark(Frame F, INTEGER x, INTEGER y) {
  if (!F->marked) return;
  FlipMark(x, y);
  auto* loc = new LocDesc();
  loc->x = x;
  loc->y = y;
  // Walks the links rather than the nodes, so an empty list needs no special case. Appending at
  // the end keeps the marks in the order they were set.
  Location* link = &F->mark.next;
  while (*link != nullptr) link = &(*link)->next;
  *link = loc;
}

// The graph displacement between a point picked in F and one dropped in f,
// on the grid.
void Across(Frame F, Frame f, INTEGER x0, INTEGER y0, INTEGER x, INTEGER y, INTEGER& dx, INTEGER& dy) {
  // Both points are taken relative to their own frame's origin, because the grids of two frames
  // may be offset from each other. With a grid of 4, a picked point at 40 and a dropped one at 57
  // differ by 17, giving 16; DIV rounds down, so -17 gives -20.
  dx = I(DIV<LONGINT>((x - f->x) - (x0 - F->x), grid) * grid);
  dy = I(DIV<LONGINT>((y - f->y) - (y0 - F->y), grid) * grid);
}

void MoveSelection(Frame F, INTEGER x0, INTEGER y0, INTEGER x, INTEGER y) {
  if (x == x0 && y == y0) return;
  Frame f = This(x, y);
  // Erased before the target is examined: dropped outside the frames or on another graph, the
  // selection is simply drawn again where it was.
  Update(F, eraseSel);
  if (f == F) {
    Graphics::Move(F->graph, I(x - x0), I(y - y0));
  } else if (f != nullptr && f->graph == F->graph) {
    INTEGER dx = 0, dy = 0;
    Across(F, f, x0, y0, x, y, dx, dy);
    Graphics::Move(F->graph, dx, dy);
  }
  Update(F, drawSel);
}

void CopySelection(Frame F, INTEGER x0, INTEGER y0, INTEGER x, INTEGER y) {
  Frame f = This(x, y);
  if (f == nullptr) return;
  // Gives the originals their plain look while drawNorm can still reach them through the
  // selection.
  Update(F, drawNorm);
  if (f == F) {
    Graphics::Copy(F->graph, F->graph, I(x - x0), I(y - y0));
  } else {
    INTEGER dx = 0, dy = 0;
    Across(F, f, x0, y0, x, y, dx, dy);
    // Another frame of the same graph keeps the selection to be copied.
    if (f->graph != F->graph) Deselect(f);
    Graphics::Copy(F->graph, f->graph, dx, dy);
  }
  Update(f, drawSel);
}

// Moves the origin and leaves the objects' coordinates alone. Restore then recomputes x and y and
// drops the marks.
void ShiftView(Frame F, INTEGER x0, INTEGER y0, INTEGER x, INTEGER y) {
  F->Xg = I(F->Xg + x - x0);
  F->Yg = I(F->Yg + y - y0);
  Restore(F);
}

void SelectBy(Frame F, SET keysum, INTEGER x0, INTEGER y0, INTEGER x, INTEGER y) {
  newcap = nullptr;
  if (Dragged(x0, y0, x, y)) {
    Deselect(F);
    Graphics::SelectArea(F->graph, I(x0 - F->x), I(y0 - F->y), I(x - F->x), I(y - F->y));
    Update(F, drawSel);
    return;
  }
  // With the left key added, the object joins the selection; otherwise it replaces it, and a click
  // on an empty spot clears it.
  if (!IN(Input::left, keysum)) Deselect(F);
  Object obj = Graphics::ThisObj(F->graph, I(x - F->x), I(y - F->y));
  if (obj == nullptr) return;
  Graphics::SelectObj(F->graph, obj);
  DrawObj(F, obj);
  auto* cap = AS<Graphics::CaptionDesc>(obj);
  if (keysum == (R | M) && cap != nullptr) SendCaption(cap);
}

}  // namespace

void Edit(Frame F, INTEGER x0, INTEGER y0, SET k) {
  // An unselected object under the mouse is offered the press first, and a nonzero res ends the
  // command before tracking. A selected object is not asked, so it can be moved or copied.
  if (k == M) {
    Object obj = Graphics::ThisObj(F->graph, I(x0 - F->x), I(y0 - F->y));
    if (obj != nullptr && !obj->selected) {
      CtrlMsg C{};
      C.f = F;
      C.res = 0;
      obj->methods->handle(obj, C);
      Graphics::Changed(F->graph, obj);  // a class may resize its object
      if (C.res != 0) return;
    }
  }
  // Starts with the first key, which counts even if it is released before the first poll.
  SET keysum = k;
  INTEGER x = x0, y = y0;
  Track(F, keysum, x, y);
  if (k == L) {
    if (!F->focused) {
      // The flag is set after this call because a defocus message that reaches this frame clears
      // it in Control.
      Tavlin::Defocus();
      F->focused = true;
    }
    // Combinations are compared exactly: with all three keys pressed, no branch matches under a
    // left or middle start, and that cancels the command.
    if (keysum == L) LineOrMark(F, x0, y0, x, y);
    else if (keysum == (L | M)) CaptionFromSelection(F, x, y);
    else if (keysum == (L | R)) SecondaryMark(F, x, y);
  } else if (k == M) {
    if (keysum == M) MoveSelection(F, x0, y0, x, y);
    else if (keysum == (M | L)) CopySelection(F, x0, y0, x, y);
    else if (keysum == (M | R)) ShiftView(F, x0, y0, x, y);
  } else if (k == R) {
    SelectBy(F, keysum, x0, y0, x, y);
  }
}

Graphics::CaptionDesc* CaptionCopy(Frame F, INTEGER x, INTEGER y, Texts::Text text, LONGINT beg,
                                   LONGINT end) {
  Texts::Write(W, CR);
  auto* cap = new Graphics::CaptionDesc();
  // The CR will stand at the old end of the text and the caption right after it: with a length of
  // 50, CR is at 50 and pos is 51.
  cap->pos = Graphics::T->len + 1;
  cap->methods = Graphics::CapMethod;
  if (end > text->len) end = text->len;
  Texts::Reader R;
  CHAR ch = 0;
  // If beg is outside the text, ch stays 0, the loop below ends at once and the caption has length
  // 0.
  if (beg >= 0 && beg < text->len) {
    Texts::OpenReader(R, text, beg);
    Texts::Read(R, ch);
  }
  Fonts::Font fnt = AsFont(R.lib);
  const BYTE col = R.col;
  Texts::SetFont(W, fnt);
  Texts::SetColor(W, col);
  cap->x = I(x - F->x);
  cap->y = I(y + fnt->minY - F->y);
  // The caption ends before the first character below a blank: its
  // characters are one run of the caption text.
  LONGINT w = 0, n = 0;
  // The limit on n keeps the length within cap->len, to which it is narrowed afterwards.
  for (LONGINT p = beg; p < end && ORD(ch) >= ' ' && n < 0x7FFF; ++p) {
    INTEGER dx = 0, cx = 0, cy = 0, cw = 0, chh = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(AsFont(R.lib), ch, dx, cx, cy, cw, chh, pat);
    w += dx;
    Texts::Write(W, ch);
    ++n;
    if (p + 1 < end) Texts::Read(R, ch);
  }
  cap->len = I(n);
  cap->w = I(w);
  cap->h = fnt->height;
  cap->col = col;
  // The characters must be in the text before the caption joins the graph, since drawing reads
  // them at cap->pos.
  Texts::Append(Graphics::T, W.buf);
  Graphics::Add(F->graph, cap);
  return cap;
}

void SendCaption(Graphics::CaptionDesc* cap) {
  Tavlin::ConsumeMsg M{};
  // Addressed to no particular frame, so a graphic frame with a mark takes a copy as well.
  M.F = nullptr;
  M.text = Graphics::T;
  M.beg = cap->pos;
  M.end = cap->pos + cap->len;
  Display::Broadcast(M);
}

// Starts an empty caption at the mark. The CR stays in W's buffer until InsertChar appends it, so
// InsertChar should follow directly.
void NewCaption(Frame F, INTEGER col, Fonts::Font font) {
  Texts::Write(W, CR);
  auto* cap = new Graphics::CaptionDesc();
  cap->x = I(F->mark.x - F->x);
  cap->y = I(F->mark.y + font->minY - F->y);
  cap->w = 0;
  cap->h = font->height;
  cap->col = col;
  cap->len = 0;
  cap->pos = Graphics::T->len + 1;
  cap->methods = Graphics::CapMethod;
  Graphics::Add(F->graph, cap);
  newcap = cap;
  Texts::SetFont(W, font);
}

namespace {

// The caption being typed is the last run of the caption text; when
// something else was added after it, typing it has ended.
bool Typing() {
  // With a text of length 50, NewCaption sets pos = 51; the end, 51, is past the text, but the
  // buffered CR shows that typing has begun. After one character the text has length 52 and the
  // end is 51 + 1 = 52. Text appended by anything else breaks this equality.
  if (newcap == nullptr) return false;
  LONGINT end = newcap->pos + newcap->len;
  if (end == Graphics::T->len || (newcap->len == 0 && W.buf->len > 0)) return true;
  newcap = nullptr;
  Texts::OpenBuf(W.buf);
  return false;
}

void Show(Frame F, INTEGER cx, INTEGER cy, INTEGER dx, Display::Pattern pat) {
  DispMsg D{};
  D.F = F;
  D.cx = cx;
  D.cy = cy;
  D.dx = dx;
  D.pat = pat;
  D.graph = F->graph;
  Display::Broadcast(D);
}

}  // namespace

void InsertChar(Frame F, CHAR ch) {
  if (!Typing()) return;
  Fonts::Font fnt = AsFont(W.lib);
  INTEGER dx = 0, cx = 0, cy = 0, w = 0, h = 0;
  Display::Pattern pat = nullptr;
  Fonts::GetChar(fnt, ch, dx, cx, cy, w, h, pat);
  cy = I(cy - fnt->minY);
  // A character that would reach the right edge, or exceed the length limit, is dropped.
  if (newcap->x + newcap->w + dx + F->x < F->X1 && newcap->len < 0x7FFF) {
    // Drawn before the width grows, because ShowTyped takes newcap->w as the pen position.
    Show(F, cx, cy, dx, pat);
    newcap->len = I(newcap->len + 1);
    newcap->w = I(newcap->w + dx);
    Graphics::Changed(F->graph, newcap);
    Texts::Write(W, ch);
  }
  // Runs even when the character was dropped, so that the CR still gets into the text and the
  // caption's pos stays valid.
  Texts::Append(Graphics::T, W.buf);
}

void DeleteChar(Frame F) {
  if (!Typing() || newcap->len <= 0) return;
  Texts::Text T = Graphics::T;
  Texts::Reader R;
  // Typing has just confirmed that the caption ends the text, so its last character is the text's
  // last.
  Texts::OpenReader(R, T, T->len - 1);
  CHAR ch = 0;
  Texts::Read(R, ch);
  if (ORD(ch) < ' ') return;
  Fonts::Font fnt = AsFont(R.lib);
  INTEGER dx = 0, cx = 0, cy = 0, w = 0, h = 0;
  Display::Pattern pat = nullptr;
  Fonts::GetChar(fnt, ch, dx, cx, cy, w, h, pat);
  newcap->len = I(newcap->len - 1);
  newcap->w = I(newcap->w - dx);
  Graphics::Changed(F->graph, newcap);
  cy = I(cy - fnt->minY);
  // Drawn after the width has shrunk, at the place where InsertChar drew it: a character 8 wide
  // typed at width 20 makes it 28, and deleting brings it back to 20 before this call.
  Show(F, cx, cy, dx, pat);
  Texts::Delete(T, T->len - 1, T->len);
}

// ---- The frame handler

namespace {

void ShowTyped(Frame F, const DispMsg& D) {
  if (newcap == nullptr || D.pat == nullptr) return;
  const LONGINT px = F->x + newcap->x + newcap->w, py = F->y + newcap->y;
  // The whole advance must fit in the frame, as no clip is set here.
  if (!(F->X <= px && px + D.dx < F->X1 && F->Y <= py && py < F->Y1)) return;
  Display::CopyPattern(Tavlin::CurCol, D.pat, px + D.cx, py + D.cy, Display::invert);
  Display::ReplConst(black, px, py, D.dx, newcap->h, Display::invert);
}

// A caption takes the printable characters of the system's set that its
// font has; the host's keys (Delete, Home, End, Page Up and Page Down arrive
// as 0A1X to 0A9X) and codes without a pattern are no characters.
bool Typed(Fonts::Font fnt, CHAR ch) {
  const int o = ORD(ch);
  if (!((o >= 0x20 && o <= 0x7E) || (o >= 0x80 && o <= 0x96))) return false;
  if (fnt == nullptr || fnt->GetObj == nullptr) return false;
  Objects::Object obj = nullptr;
  fnt->GetObj(fnt, INTEGER(o), obj);
  return obj != nullptr;
}

void MoveByKey(Frame F, INTEGER dx, INTEGER dy) {
  Unmark(F);
  F->focused = true;
  Tavlin::FadeCursor(Tavlin::Mouse);
  Update(F, eraseSel);
  // Arrow keys move by one pixel, whereas the mouse moves by grid steps, so objects can be placed
  // off the grid.
  Graphics::Move(F->graph, dx, dy);
  Update(F, drawSel);
}

void Key(Frame F, const Tavlin::InputMsg& in) {
  const CHAR ch = in.ch;
  if (ch == DEL || ch == BS) {
    if (Typing()) {
      DeleteChar(F);
    } else {
      Tavlin::FadeCursor(Tavlin::Mouse);
      Unmark(F);
      Update(F, eraseSel);
      Graphics::Delete(F->graph);
    }
  } else if (ch == keyRestore) {
    Restore(F);
  } else if (ch == keyHome) {
    // Puts the origin at X - 1 and at the top edge Y1.
    F->Xg = -1;
    F->Yg = 0;
    Restore(F);
  } else if (ORD(ch) == Tavlin::keyUp) {
    MoveByKey(F, 0, 1);
  } else if (ORD(ch) == Tavlin::keyDown) {
    MoveByKey(F, 0, -1);
  } else if (ORD(ch) == Tavlin::keyRight) {
    MoveByKey(F, 1, 0);
  } else if (ORD(ch) == Tavlin::keyLeft) {
    MoveByKey(F, -1, 0);
  } else if (Typed(Typing() ? AsFont(W.lib) : AsFont(in.fnt), ch)) {
    if (Typing()) {
      InsertChar(F, ch);
    } else if (F->marked) {
      // Must precede NewCaption, because Unmark clears newcap. The mark's position outlasts it and
      // places the caption.
      Unmark(F);
      Deselect(F);
      NewCaption(F, in.col, AsFont(in.fnt));
      InsertChar(F, ch);
    }
  }
}

void Input(Frame F, Tavlin::InputMsg& in) {
  if (in.id == Tavlin::track) {
    INTEGER x = in.X, y = in.Y;
    Snap(F, x, y);
    if (in.keys == 0) Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, x, y);
    else Edit(F, x, y, in.keys);
    in.res = 0;
  } else if (in.id == Tavlin::consume && F->focused) {
    Key(F, in);
  }
}

void Updated(Frame F, UpdateMsg& U) {
  if (U.graph != F->graph) return;
  DrawMsg D{};
  D.f = F;
  D.x = F->x;
  D.y = F->y;
  D.col = 0;
  auto one = [&](INTEGER mode) {
    if (U.obj == nullptr || U.obj->methods->draw == nullptr) return;
    D.mode = mode;
    U.obj->methods->draw(U.obj, D);
  };
  auto sel = [&](INTEGER mode) {
    D.mode = mode;
    Graphics::DrawSel(F->graph, D);
  };
  // drawNorm needs plainLook, not asSelected: its objects still carry the selected flag and would
  // otherwise be drawn as selected.
  switch (U.id) {
    case restore: Restore(F); break;
    case drawObj: one(asSelected); break;
    case markObj: one(selectedLook); break;
    case eraseObj: one(erase); break;
    case drawNorm: sel(plainLook); break;
    case drawSel: sel(asSelected); break;
    case eraseSel: sel(erase); break;
    default: break;
  }
}

void Control(Frame F, const Tavlin::ControlMsg& C) {
  if (C.id == Tavlin::defocus) {
    Unmark(F);
    F->focused = false;
  } else if (C.id == Tavlin::neutralize) {
    Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
    Unmark(F);
    F->focused = false;
    // Comes before the deselection for the same reason as in Deselect. A defocus, in contrast,
    // leaves the selection standing.
    DrawNorm(F);
    Graphics::Deselect(F->graph);
  }
}

void AnswerSelection(Frame F, Tavlin::SelectMsg& S) {
  Graphics::Graph G = F->graph;
  auto* cap = AS<Graphics::CaptionDesc>(G->sel);
  // Answers only if the selection's first object is a caption and no later selection has answered.
  // Storing the stamp in S.time lets the frames after this one compare in turn.
  if (cap == nullptr || G->time < S.time) return;
  S.text = Graphics::T;
  S.beg = cap->pos;
  S.end = cap->pos + cap->len;
  S.time = G->time;
  S.sel = F;
}

// Clears crosses and focus before copying the fields, so that the copy does not claim a mark or
// the focus. Both frames then show the same graph.
void CopyFrame(Frame F, Objects::CopyMsg& C) {
  Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
  newcap = nullptr;
  RemoveCrosses(F);
  F->focused = false;
  C.obj = new FrameDesc(*F);
}

}  // namespace

void Handle(Objects::Object obj, Objects::ObjMsg& msg) {
  auto* F = AS<FrameDesc>(obj);
  if (F == nullptr) return;
  if (auto* fm = AS<Display::FrameMsg>(&msg)) {
    // A message without a target is for all frames; one with a target is ignored by the others.
    if (fm->F != nullptr && fm->F != F) return;
    if (auto* in = AS<Tavlin::InputMsg>(fm)) {
      Input(F, *in);
    } else if (auto* u = AS<UpdateMsg>(fm)) {
      Updated(F, *u);
    } else if (auto* sq = AS<SelQuery>(fm)) {
      if (F->graph->sel != nullptr && F->graph->time > sq->time) {
        sq->f = F;
        sq->time = F->graph->time;
      }
    } else if (auto* fq = AS<FocusQuery>(fm)) {
      if (F->marked) fq->f = F;
    } else if (auto* pq = AS<PosQuery>(fm)) {
      if (F->X <= pq->x && pq->x < F->X1 && F->Y <= pq->y && pq->y < F->Y1) pq->f = F;
    } else if (auto* d = AS<DispMsg>(fm)) {
      if (d->graph == F->graph) ShowTyped(F, *d);
    } else if (auto* c = AS<Tavlin::ControlMsg>(fm)) {
      Control(F, *c);
    } else if (auto* s = AS<Tavlin::SelectMsg>(fm)) {
      AnswerSelection(F, *s);
    } else if (auto* m = AS<Display::ModifyMsg>(fm)) {
      // Takes over only the vertical position and height; X and W stay, and Restore derives the
      // edges anew.
      F->Y = m->Y;
      F->H = m->H;
      Restore(F);
    } else if (auto* cm = AS<Tavlin::ConsumeMsg>(fm)) {
      // Text sent to the frame becomes a caption at the mark, which stays set.
      if (F->marked && cm->text != nullptr) {
        Graphics::CaptionDesc* cap = CaptionCopy(F, F->mark.x, F->mark.y, cm->text, cm->beg, cm->end);
        DrawObj(F, cap);
      }
    }
  } else if (auto* cp = AS<Objects::CopyMsg>(&msg)) {
    CopyFrame(F, *cp);
  }
}

// ---- The module

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here during their start
  // returns at once.
  done = true;
  Objects::Body();
  Display::Body();
  Input::Body();
  Fonts::Body();
  Texts::Body();
  Graphics::Body();
  Tavlin::Body();
  Texts::OpenWriter(W);
  // Installed after Graphics::Body has run. Restore compares an object's draw method with DrawLine
  // to gather plain lines, so replacing this entry also turns the batching off.
  Graphics::LineMethod->draw = &DrawLine;
  Graphics::CapMethod->draw = &DrawCaption;
  Graphics::MacMethod->draw = &DrawMacro;
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace GraphicFrames
