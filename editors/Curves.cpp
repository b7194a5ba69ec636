/*
 * Sloping lines, circles and ellipses as objects of the graphics editor. Body fills one method
 * table, shared by the curves that New and Place make, through which they are copied, drawn, hit,
 * read, written and printed. On the screen Dots picks a routine by kind that computes the dots in
 * integers and gives each to a callback; on paper the Printer's own lines, circles and ellipses
 * are used instead. The Make commands turn the marks of the marked frame into a box, and Place
 * adds the curve to the graph and draws it.
 */
#include "editors/Curves.hpp"

#include <cstdlib>

#include "gadgets/Printer.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "texts/Tavlin.hpp"

namespace Curves {

// Null until Body has run, so a curve made before that would carry no methods.
Graphics::Method method;

namespace {

bool done;

constexpr INTEGER kHandle = 4;  // side of a handle square
constexpr INTEGER kNear = 4;    // a click this close hits
constexpr INTEGER kDataLen = 4; // the stored count: kind and lw
constexpr LONGINT kMinRadius = 4;
constexpr LONGINT kMinAxis = 5;

INTEGER I(LONGINT v) { return static_cast<INTEGER>(v); }


// Steps along the longer side and moves the other coordinate by d when the error e reaches zero.
// With w = 4, h = 2, d = 1 the dots are (0,0), (1,0), (2,1), (3,1) from the corner: the end point
// is left out, and a box of no size gives no dot. For d = -1 a flat line starts at the top left, a
// steep one at the bottom right.
void Line(INTEGER d, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, DotProc dot, void* data) {
  const LONGINT x1 = sx + w, y1 = sy + h;
  if (h < w) {
    LONGINT e = DIVL(h - w, 2), py = d == -1 ? y1 : sy;
    for (LONGINT px = sx; px < x1; ++px) {
      dot(data, px, py);
      if (e >= 0) {
        py += d;
        e += h - w;
      } else {
        e += h;
      }
    }
  } else {
    LONGINT e = DIVL(w - h, 2), px = d == -1 ? x1 : sx;
    for (LONGINT py = sy; py < y1; ++py) {
      dot(data, px, py);
      if (e >= 0) {
        px += d;
        e += w - h;
      } else {
        e += w;
      }
    }
  }
}

// Computes one eighth of the circle and mirrors it into the other seven. The radius is half of w;
// the height of the box is not looked at.
void Circle(LONGINT sx, LONGINT sy, LONGINT w, DotProc dot, void* data) {
  LONGINT r = DIVL(w, 2);
  const LONGINT cx = sx + r, cy = sy + r;
  LONGINT i = 0, d = 1 - r;
  while (i <= r) {
    dot(data, cx + r, cy + i);
    dot(data, cx + i, cy + r);
    dot(data, cx - i, cy + r);
    dot(data, cx - r, cy + i);
    dot(data, cx - r, cy - i);
    dot(data, cx - i, cy - r);
    dot(data, cx + i, cy - r);
    dot(data, cx + r, cy - i);
    // The sign of d tells whether the next dot stays in column r or moves one inwards. Both
    // updates need the old i and r, so d changes before either of them does.
    if (d < 0) {
      d += 2 * i + 3;
    } else {
      d += 2 * i + 5 - 2 * r;
      --r;
    }
    ++i;
  }
}

// The terms grow with the square of the axes: they are kept in 64 bits.
void Ellipse(LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, DotProc dot, void* data) {
  const HUGEINT a = DIVL(w, 2), b = DIVL(h, 2);
  const HUGEINT cx = sx + a, cy = sy + b, A = a * a, B = b * b;
  // d is the ellipse equation half a row below the next dot, t the same one row lower. While t is
  // negative, a step of one column drops at most one row, so this part can go column by column
  // from the top.
  HUGEINT px = cx, yo = b, d = DIV<HUGEINT>(A, 4) - A * b + B;
  HUGEINT t = DIV<HUGEINT>(9 * A, 4) - 3 * A * b + B, e = 3 * B;
  auto at = [&](HUGEINT x, HUGEINT y) { dot(data, static_cast<LONGINT>(x), static_cast<LONGINT>(y)); };
  while (t < 0) {
    at(px, cy + yo);
    at(2 * cx - px, cy + yo);
    at(2 * cx - px, cy - yo);
    at(px, cy - yo);
    if (d >= 0) {
      --yo;
      HUGEINT g = e - 2 * A * yo;
      t += 2 * A + g;
      d += g;
    } else {
      t += e;
      d += e;
    }
    ++px;
    e += 2 * B;
  }
  // The steep rest goes row by row from the side, up to the row yo where the first part stopped,
  // so yo must keep its value between the loops.
  HUGEINT xo = a, i = 0;
  d = DIV<HUGEINT>(B, 4) - B * a + A;
  e = 3 * A;
  while (i <= yo) {
    at(cx + xo, cy + i);
    at(cx - xo, cy + i);
    at(cx - xo, cy - i);
    at(cx + xo, cy - i);
    if (d >= 0) {
      --xo;
      d += e - 2 * B * xo;
    } else {
      d += e;
    }
    ++i;
    e += 2 * A;
  }
}


// The handle of a curve of kind in the screen box.
void HandleAt(INTEGER kind, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT& hx, LONGINT& hy) {
  if (kind == rising) {
    hx = sx, hy = sy;
  } else if (kind == falling) {
    hx = sx, hy = sy + h;
  } else {
    hx = sx + DIVL(w, 2), hy = sy - kHandle;
  }
}

}  // namespace

void Dots(INTEGER kind, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, DotProc dot, void* data) {
  if (kind == rising) Line(1, sx, sy, w, h, dot, data);
  else if (kind == falling) Line(-1, sx, sy, w, h, dot, data);
  else if (kind == circle) Circle(sx, sy, w, dot, data);
  else if (kind == ellipse) Ellipse(sx, sy, w, h, dot, data);
}

void New() {
  auto* c = new CurveDesc();
  c->methods = method;
  Graphics::new_ = c;
}

// The methods and the selection of the target stay as they are. When either object is no curve,
// nothing is copied.
void Copy(Graphics::Object from, Graphics::Object to) {
  auto* s = AS<CurveDesc>(from);
  auto* d = AS<CurveDesc>(to);
  if (s == nullptr || d == nullptr) return;
  d->x = s->x, d->y = s->y, d->w = s->w, d->h = s->h, d->col = s->col;
  d->kind = s->kind;
  d->lw = s->lw;
}

void Draw(Graphics::Object obj, Graphics::Msg& msg) {
  auto* m = AS<GraphicFrames::DrawMsg>(&msg);
  auto* c = AS<CurveDesc>(obj);
  if (m == nullptr || c == nullptr) return;
  GraphicFrames::Frame f = m->f;
  const LONGINT sx = m->x + obj->x, sy = m->y + obj->y, w = obj->w, h = obj->h;
  // The right and top edges count as inside, because a curve can have dots in column sx + w and
  // row sy + h; the plotter is one larger than the box for the same reason.
  if (!(sx < f->X1 && sx + w >= f->X && sy < f->Y1 && sy + h >= f->Y)) return;
  GraphicFrames::FrameClip clip(f);
  // A colour of 0 in the message means the object's own colour.
  const LONGINT col = m->col != 0 ? m->col : obj->col;
  LONGINT hx = 0, hy = 0;
  HandleAt(c->kind, sx, sy, w, h, hx, hy);
  auto handle = [&](LONGINT hc) { Display::ReplConst(hc, hx, hy, kHandle, kHandle, Display::replace); };
  auto curve = [&](LONGINT cc) {
    GraphicFrames::Plotter pen(cc, sx, sy, w + 1, h + 1);
    Dots(c->kind, sx, sy, w, h, &GraphicFrames::Plotter::Put, &pen);
  };
  DrawLook(m->mode, obj->selected, col, f->col, handle, curve, [](LONGINT) {});
}

void Handle(Graphics::Object obj, Graphics::Msg& msg) {
  if (auto* c = AS<Graphics::ColorMsg>(&msg)) obj->col = c->col;
}

BOOLEAN Selectable(Graphics::Object obj, INTEGER px, INTEGER py) {
  auto* c = AS<CurveDesc>(obj);
  if (c == nullptr) return false;
  const HUGEINT x = obj->x, y = obj->y, w = obj->w, h = obj->h;
  if (c->kind == rising || c->kind == falling) {
    const HUGEINT ys = c->kind == rising ? y : y + h, hs = c->kind == rising ? h : -h;
    // The cross product divided by w is the vertical distance from the line, which must be under
    // 4. On a rising line from (0,0) with w = 100, h = 50, a click at (40,22) gives 200 < 400 and
    // hits; (40,24) gives 400 and misses.
    return x <= px && px < x + w && std::llabs(w * (py - ys) - (px - x) * hs) < 4 * w;
  }
  if (c->kind == circle || c->kind == ellipse) {
    // Only the lowest point of the curve is hit, not its outline; the reach of 4 also covers the
    // handle just below it.
    return std::llabs(px - (x + DIV<HUGEINT>(w, 2))) <= kNear && std::llabs(py - y) <= kNear;
  }
  return false;
}

BOOLEAN Read(Graphics::Object obj, Files::Rider& R, Graphics::Context) {
  auto* c = AS<CurveDesc>(obj);
  // The count is passed over unused, so the two integers after it must be read in the order Write
  // puts them.
  Graphics::ReadCount(R);
  Files::ReadInt(R, c->kind);
  Files::ReadInt(R, c->lw);
  return !R.eof;
}

void Write(Graphics::Object obj, SHORTINT cno, Files::Rider& R, Graphics::Context) {
  auto* c = AS<CurveDesc>(obj);
  Graphics::WriteObj(R, cno, obj);
  Files::WriteInt(R, kDataLen);
  Files::WriteInt(R, c->kind);
  Files::WriteInt(R, c->lw);
}

void Print(Graphics::Object obj, INTEGER ox, INTEGER oy) {
  auto* c = AS<CurveDesc>(obj);
  const LONGINT s = Graphics::scale, x = obj->x, y = obj->y, w = obj->w, h = obj->h;
  if (c->kind == rising) {
    Printer::Line(I(ox + s * x), I(oy + s * y), I(ox + s * (x + w)), I(oy + s * (y + h)));
  } else if (c->kind == falling) {
    Printer::Line(I(ox + s * x), I(oy + s * (y + h)), I(ox + s * (x + w)), I(oy + s * y));
  } else if (c->kind == circle || c->kind == ellipse) {
    // The centre is doubled before scaling and halved last, which keeps the half unit of an odd
    // width: x = 10, w = 21 at scale 4 gives 82, not 80.
    const INTEGER cx = I(ox + DIVL(s * (w + 2 * x), 2)), cy = I(oy + DIVL((h + 2 * y) * s, 2));
    if (c->kind == circle) Printer::Circle(cx, cy, I(DIVL(s * w, 2)));
    else Printer::Ellipse(cx, cy, I(DIVL(s * w, 2)), I(DIVL(s * h, 2)));
  }
}

// ---- Making curves from the marks

namespace {

// Puts a new curve into the marked frame F.
void Place(GraphicFrames::Frame F, INTEGER kind, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  auto* c = new CurveDesc();
  c->methods = method;
  c->kind = kind;
  // Marks are in screen coordinates, objects relative to the frame's origin, which Draw adds
  // again.
  c->x = I(x - F->x);
  c->y = I(y - F->y);
  c->w = I(w);
  c->h = I(h);
  c->col = Tavlin::CurCol;
  c->lw = Graphics::width;
  Graphics::Add(F->graph, c);
  GraphicFrames::Defocus(F);
  GraphicFrames::DrawObj(F, c);
}

// The marked frame with at least n secondary marks, deselected; else none.
GraphicFrames::Frame Marked(int n) {
  GraphicFrames::Frame F = GraphicFrames::Focus();
  if (F == nullptr) return nullptr;
  int k = 0;
  for (GraphicFrames::Location l = F->mark.next; l != nullptr; l = l->next) ++k;
  // The callers follow mark.next up to n times without a test of their own and rely on this count.
  if (k < n) return nullptr;
  GraphicFrames::Deselect(F);
  return F;
}

}  // namespace

void MakeLine() {
  GraphicFrames::Frame F = Marked(1);
  if (F == nullptr) return;
  const LONGINT x0 = F->mark.x, y0 = F->mark.y, x1 = F->mark.next->x, y1 = F->mark.next->y;
  // Marks that differ in opposite directions make a falling line: (10,50) and (30,20) give the box
  // (10,20) with w = 20, h = 30.
  const INTEGER kind = (x1 < x0 && y1 >= y0) || (x1 >= x0 && y1 < y0) ? falling : rising;
  Place(F, kind, x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, std::labs(x0 - x1), std::labs(y0 - y1));
}

void MakeCircle() {
  GraphicFrames::Frame F = Marked(1);
  if (F == nullptr) return;
  // Only the horizontal distance between the marks gives the radius.
  const LONGINT x0 = F->mark.x, y0 = F->mark.y, r = std::labs(F->mark.next->x - x0);
  if (r <= kMinRadius) return;
  // The odd side lets Circle find radius and centre again: r = 10 gives w = 21, and half of that
  // is 10.
  Place(F, circle, x0 - r, y0 - r, 2 * r + 1, 2 * r + 1);
}

void MakeEllipse() {
  GraphicFrames::Frame F = Marked(2);
  if (F == nullptr) return;
  const LONGINT x0 = F->mark.x, y0 = F->mark.y;
  // The first secondary mark sets the horizontal half axis, the second the vertical one; their
  // other coordinates are ignored.
  const LONGINT a = std::labs(x0 - F->mark.next->x), b = std::labs(y0 - F->mark.next->next->y);
  if (a < kMinAxis || b < kMinAxis) return;
  Place(F, ellipse, x0 - a, y0 - b, 2 * a + 1, 2 * b + 1);
}

// ---- The module

void Body() {
  if (done) return;
  // Set before the other bodies run, so a call that comes back here returns at once.
  done = true;
  Display::Body();
  Files::Body();
  Printer::Body();
  Tavlin::Body();
  Graphics::Body();
  GraphicFrames::Body();
  method = new Graphics::MethodDesc();
  COPY("Curves", method->moduleName);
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
  static const CmdEntry table[] = {
      {"New", &New}, {"MakeLine", &MakeLine}, {"MakeCircle", &MakeCircle}, {"MakeEllipse", &MakeEllipse}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace Curves
