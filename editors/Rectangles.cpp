/*
 * Implements a framed, optionally shaded rectangle as an object type of the graphics editor. Body
 * fills one shared method table, and New and Make hang it on every rectangle they create, so the
 * editor reaches Draw, Handle, Read and the other functions through the object. Make builds a
 * rectangle from two marks in the focus frame, using the current shade, width and colour. Later
 * changes arrive as messages in Handle, which passes a drag of the corner handle on to Resize.
 * Body has to run before New or Make, since both use method.
 */
#include "editors/Rectangles.hpp"

#include <cstdlib>

#include "gadgets/Printer.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "texts/Params.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Rectangles {

// Shared by all rectangles, so a change to it reaches those that already exist.
Graphics::Method method;
INTEGER shade;

namespace {

bool done;

constexpr INTEGER black = 15;
constexpr INTEGER kHandle = 4;  // side of the handle square
constexpr INTEGER kDataLen = 2; // the stored count: lw and shade, a byte each

// Narrows without a range check; the callers have to keep their results within an INTEGER.
INTEGER I(LONGINT v) { return static_cast<INTEGER>(v); }


void Fill(LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  Display::ReplConst(col, x, y, w, h, Display::replace);
}

// The four bars lie inside the box and overlap at the corners, so the outer size stays w by h
// whatever lw is.
void Border(LONGINT col, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT lw) {
  Fill(col, sx, sy, w, lw);
  Fill(col, sx + w - lw, sy, lw, h);
  Fill(col, sx, sy + h - lw, w, lw);
  Fill(col, sx, sy, lw, h);
}

// The handle just inside the bottom-right corner of the box at (sx, sy).
void DrawHandle(LONGINT col, LONGINT sx, LONGINT sy, LONGINT w, LONGINT lw) {
  Fill(col, sx + w - lw - kHandle, sy + lw, kHandle, kHandle);
}

// Drags the bottom-right corner of r, shown in frame f, with the mouse.
void Resize(RectDesc* r, GraphicFrames::CtrlMsg& C) {
  GraphicFrames::Frame f = C.f;
  C.res = 1;
  // The corner being dragged, in screen coordinates: the right edge and the bottom edge.
  const LONGINT xr = f->x + r->x + r->w, yb = f->y + r->y;
  {
    GraphicFrames::FrameClip clip(f);
    Fill(black, xr - r->lw - kHandle, yb + r->lw, kHandle, kHandle);
  }
  SET keysum = 0;
  INTEGER px = 0, py = 0;
  GraphicFrames::Track(f, keysum, px, py);
  {
    GraphicFrames::FrameClip clip(f);
    Fill(f->col, xr - r->lw - kHandle, yb + r->lw, kHandle, kHandle);
  }
  // The new corner has to lie right of the left edge and below the top edge, so width and height
  // stay at least 1. Any other release leaves the rectangle as it was.
  if (px > xr - r->w && py < yb + r->h) {
    // Erasing needs the old position and size, so it comes before the fields change. The left and
    // top edges stay put: with y = 10, h = 20 and the corner pulled down by 5, y becomes 5 and h
    // 25, and the top is still at 30.
    GraphicFrames::EraseObj(f, r);
    r->y = I(r->y + (py - yb));
    r->w = I(r->w + (px - xr));
    r->h = I(r->h + (yb - py));
    GraphicFrames::DrawObj(f, r);
  }
}

}  // namespace

void New() {
  auto* r = new RectDesc();
  r->methods = method;
  Graphics::new_ = r;
}

// Copies place, size and looks, but neither the method table nor the selected state. Nothing
// happens unless both objects are rectangles.
void Copy(Graphics::Object from, Graphics::Object to) {
  auto* s = AS<RectDesc>(from);
  auto* d = AS<RectDesc>(to);
  if (s == nullptr || d == nullptr) return;
  d->x = s->x, d->y = s->y, d->w = s->w, d->h = s->h, d->col = s->col;
  d->lw = s->lw;
  d->shade = s->shade;
}

void Draw(Graphics::Object obj, Graphics::Msg& msg) {
  auto* m = AS<GraphicFrames::DrawMsg>(&msg);
  auto* r = AS<RectDesc>(obj);
  if (m == nullptr || r == nullptr) return;
  GraphicFrames::Frame f = m->f;
  const LONGINT sx = m->x + obj->x, sy = m->y + obj->y, w = obj->w, h = obj->h, lw = r->lw;
  if (!(sx < f->X1 && sx + w > f->X && sy < f->Y1 && sy + h > f->Y)) return;
  GraphicFrames::FrameClip clip(f);
  // A colour in the message overrides the object's own; 0 means the object's colour.
  const LONGINT col = m->col != 0 ? m->col : obj->col;
  switch (m->mode) {
    case GraphicFrames::asSelected:
      // On the screen every shade other than 0 looks the same; the pattern number itself matters
      // in Print.
      if (r->shade != 0) {
        Fill(f->col, sx, sy, w, h);
        Display::ReplPattern(col, Display::grey0, sx, sy, w, h, Display::paint);
      }
      Border(col, sx, sy, w, h, lw);
      if (obj->selected) DrawHandle(black, sx, sy, w, lw);
      break;
    case GraphicFrames::selectedLook: DrawHandle(black, sx, sy, w, lw); break;
    // The handle goes in the background, wherever the frame has its colour.
    case GraphicFrames::plainLook: DrawHandle(f->col, sx, sy, w, lw); break;
    case GraphicFrames::erase:
      // A shaded rectangle owns its whole area, and filling that removes border and handle as
      // well. An unshaded one clears just its border and handle, so what lies inside is not wiped.
      if (r->shade != 0) {
        Fill(f->col, sx, sy, w, h);
      } else {
        Border(f->col, sx, sy, w, h, lw);
        DrawHandle(f->col, sx, sy, w, lw);
      }
      break;
    default: break;
  }
}

void Handle(Graphics::Object obj, Graphics::Msg& msg) {
  auto* r = AS<RectDesc>(obj);
  if (r == nullptr) return;
  if (auto* w = AS<Graphics::WidMsg>(&msg)) {
    // Width and colour are only stored here; redrawing is left to the sender.
    r->lw = w->w;
  } else if (auto* c = AS<Graphics::ColorMsg>(&msg)) {
    obj->col = c->col;
  } else if (auto* ctrl = AS<GraphicFrames::CtrlMsg>(&msg)) {
    if (ctrl->f != nullptr) Resize(r, *ctrl);
  }
}

// Only the bottom-right corner reacts, so objects inside the rectangle can still be picked. Both
// ends count: with x = 10, y = 20 and w = 50 the hits are px 56 to 60 and py 20 to 24.
BOOLEAN Selectable(Graphics::Object obj, INTEGER px, INTEGER py) {
  const LONGINT x = obj->x, y = obj->y, w = obj->w;
  return x + w - 4 <= px && px <= x + w && y <= py && py <= y + 4;
}

// Reads what Write puts after the common object data: the count, then width and shade in that
// order. The count is passed over without being compared. The result is false when the file ended
// too early.
BOOLEAN Read(Graphics::Object obj, Files::Rider& R, Graphics::Context) {
  auto* r = AS<RectDesc>(obj);
  Graphics::ReadCount(R);
  SHORTINT lw = 0, sh = 0;
  Files::ReadSInt(R, lw);
  Files::ReadSInt(R, sh);
  r->lw = lw;
  r->shade = sh;
  return !R.eof;
}

void Write(Graphics::Object obj, SHORTINT cno, Files::Rider& R, Graphics::Context) {
  auto* r = AS<RectDesc>(obj);
  Graphics::WriteObj(R, cno, obj);
  Files::WriteInt(R, kDataLen);
  // The low byte is all that is stored, so a width of 300 would come back as 44.
  Files::Write(R, CHR(r->lw & 0xFF));
  Files::Write(R, CHR(r->shade & 0xFF));
}

void Print(Graphics::Object obj, INTEGER ox, INTEGER oy) {
  auto* r = AS<RectDesc>(obj);
  const LONGINT s = Graphics::scale;
  const INTEGER X = I(ox + s * obj->x), Y = I(oy + s * obj->y), W = I(s * obj->w), H = I(s * obj->h);
  // The line width is half the scaled one: with a scale of 4 and lw = 3 the bars are 6 dots wide.
  const INTEGER L = I(DIVL(s * r->lw, 2));
  // The pattern goes first so that the border is printed over it.
  if (r->shade > 0) Printer::ReplPattern(X, Y, W, H, r->shade);
  Printer::ReplConst(X, Y, W, L);
  Printer::ReplConst(I(X + W - L), Y, L, H);
  Printer::ReplConst(X, I(Y + H - L), W, L);
  Printer::ReplConst(X, Y, L, H);
}

void Make() {
  GraphicFrames::Frame F = GraphicFrames::Focus();
  if (F == nullptr || F->mark.next == nullptr) return;
  GraphicFrames::Deselect(F);
  const LONGINT x0 = F->mark.x, y0 = F->mark.y, x1 = F->mark.next->x, y1 = F->mark.next->y;
  auto* r = new RectDesc();
  // The marks may be any two opposite corners. With the frame at (10, 20) and marks at (120, 80)
  // and (40, 200) the rectangle gets x = 30, y = 60, w = 80 and h = 120.
  r->methods = method;
  r->x = I((x0 < x1 ? x0 : x1) - F->x);
  r->y = I((y0 < y1 ? y0 : y1) - F->y);
  r->w = I(std::labs(x0 - x1));
  r->h = I(std::labs(y0 - y1));
  r->shade = shade;
  r->lw = Graphics::width;
  r->col = Tavlin::CurCol;
  Graphics::Add(F->graph, r);
  GraphicFrames::Defocus(F);
  GraphicFrames::DrawObj(F, r);
}

void SetShade() {
  Texts::Scanner S;
  LONGINT end = 0;
  // Anything but an integer leaves the shade alone, and rectangles already made keep theirs.
  if (Params::Open(S, end) && S.class_ == Texts::Int) shade = I(S.i);
}

void Body() {
  if (done) return;
  done = true;
  Display::Body();
  Files::Body();
  Input::Body();
  Printer::Body();
  Texts::Body();
  Tavlin::Body();
  Graphics::Body();
  GraphicFrames::Body();
  shade = 0;
  method = new Graphics::MethodDesc();
  // These names match the entries for New in Commands and IsGenerator, so renaming has to touch
  // all three.
  COPY("Rectangles", method->moduleName);
  COPY("New", method->allocName);
  method->alloc = &New;
  method->copy = &Copy;
  method->draw = &Draw;
  method->handle = &Handle;
  method->selectable = &Selectable;
  method->read = &Read;
  method->write = &Write;
  method->print = &Print;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"New", &New}, {"Make", &Make}, {"SetShade", &SetShade}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace Rectangles
