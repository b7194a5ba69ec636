#include "editors/Graphics.hpp"

#include <algorithm>

#include "gadgets/Printer.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Modules.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"

namespace Graphics {

INTEGER width;
Object new_;
INTEGER res;
Texts::Text T;
Texts::Writer TW;
Texts::Writer W;
Library FirstLib;
INTEGER scale;
Method LineMethod, CapMethod, MacMethod;

namespace {

bool done;

constexpr CHAR CR = 0x0D;
constexpr int kReadNameLen = 32;  // names are read into buffers of this size
constexpr int kFileNameLen = 64;
constexpr int kPrintPiece = 128;  // characters of a caption printed at once, 0X included
constexpr INTEGER kMacroCorner = 8;

// The classes named in files that could not be loaded: one table for each
// pair of names, so that their objects are written back under those names.
struct DummyClass : gc {
  Method m = nullptr;
  DummyClass* next = nullptr;
};
DummyClass* dummies;

INTEGER I(LONGINT v) { return static_cast<INTEGER>(v); }

LONGINT Min(LONGINT a, LONGINT b) { return a < b ? a : b; }

// The character at pos of T and its looks; 0X at or beyond the end.
CHAR CharAt(LONGINT pos, Texts::Reader& R) {
  if (pos < 0 || pos >= T->len) return 0;
  Texts::OpenReader(R, T, pos);
  CHAR ch = 0;
  Texts::Read(R, ch);
  return ch;
}

Fonts::Font AsFont(Objects::Library lib) {
  auto* f = AS<Fonts::FontDesc>(lib);
  return f != nullptr ? f : Fonts::Default;
}

void DummyCopy(Object from, Object to) {
  auto* s = AS<DummyDesc>(from);
  auto* d = AS<DummyDesc>(to);
  if (s == nullptr || d == nullptr) return;
  d->x = s->x, d->y = s->y, d->w = s->w, d->h = s->h, d->col = s->col;
  d->data = s->data;  // never changed, so shared
  d->len = s->len;
}
void DummyNothing(Object, Msg&) {}
BOOLEAN DummySelectable(Object, INTEGER, INTEGER) { return false; }
void DummyWrite(Object obj, SHORTINT cno, Files::Rider& R, Context) {
  auto* d = AS<DummyDesc>(obj);
  WriteObj(R, cno, obj);
  if (d != nullptr) Files::WriteBytes(R, d->data, d->len);
}
void DummyPrint(Object, INTEGER, INTEGER) {}

// The table for objects of the class of those names that stand as stored.
// Names are compared as the table keeps them, cut to its fields, so that two
// long names alike in what is kept share one table and store as one class.
Method DummyMethod(const char* module, const char* alloc) {
  auto* m = new MethodDesc();
  COPY(module, m->moduleName);
  COPY(alloc, m->allocName);
  for (DummyClass* d = dummies; d != nullptr; d = d->next) {
    if (STREQ(d->m->moduleName, m->moduleName) && STREQ(d->m->allocName, m->allocName)) return d->m;
  }
  m->copy = &DummyCopy;
  m->draw = &DummyNothing;
  m->handle = &DummyNothing;
  m->selectable = &DummySelectable;
  m->write = &DummyWrite;
  m->print = &DummyPrint;
  auto* d = new DummyClass();
  d->m = m;
  d->next = dummies;
  dummies = d;
  return m;
}

// A new object of the class of obj, not yet filled.
Object NewLike(Object obj) {
  if (IS<DummyDesc>(obj)) {
    auto* d = new DummyDesc();
    d->methods = obj->methods;
    return d;
  }
  if (obj->methods == nullptr || obj->methods->alloc == nullptr) return nullptr;
  new_ = nullptr;
  obj->methods->alloc();
  Object o = new_;
  new_ = nullptr;
  return o;
}

// A copy of obj made through its class.
Object Duplicate(Object obj) {
  Object o = NewLike(obj);
  if (o != nullptr) obj->methods->copy(obj, o);
  return o;
}

// ---- The index of boxes

bool InStep(Graph G) {
  Index X = G->index;
  return X != nullptr && (X->n == 0 ? G->first == nullptr : X->objs[X->n - 1] == G->first);
}

// Room for need entries, those there kept.
void Reserve(Index X, LONGINT need) {
  if (need <= X->cap) return;
  LONGINT cap = X->cap < kIndexBlock ? kIndexBlock : X->cap;
  while (cap < need) cap *= 2;
  auto* objs = NewArray<Object>(static_cast<size_t>(cap));
  auto* boxes = reinterpret_cast<INTEGER*>(NewBytes(sizeof(INTEGER) * 4 * static_cast<size_t>(cap)));
  auto* spans = reinterpret_cast<LONGINT*>(NewBytes(sizeof(LONGINT) * 4 * static_cast<size_t>(cap / kIndexBlock)));
  if (X->n > 0) {
    std::copy(X->objs, X->objs + X->n, objs);
    std::copy(X->boxes, X->boxes + 4 * X->n, boxes);
    std::copy(X->spans, X->spans + 4 * ((X->n + kIndexBlock - 1) / kIndexBlock), spans);
  }
  X->objs = objs, X->boxes = boxes, X->spans = spans, X->cap = cap;
}

// The span of the block of entry i grows to hold the entry's box; the first
// entry of a block starts its span.
void Span(Index X, LONGINT i) {
  const INTEGER* b = X->boxes + 4 * i;
  LONGINT* s = X->spans + 4 * (i / kIndexBlock);
  const LONGINT x1 = LONGINT(b[0]) + b[2], y1 = LONGINT(b[1]) + b[3];
  if (i % kIndexBlock == 0) {
    s[0] = b[0], s[1] = b[1], s[2] = x1, s[3] = y1;
  } else {
    s[0] = std::min<LONGINT>(s[0], b[0]), s[1] = std::min<LONGINT>(s[1], b[1]);
    s[2] = std::max(s[2], x1), s[3] = std::max(s[3], y1);
  }
}

// Entry i takes o and its box.
void Put(Index X, LONGINT i, Object o) {
  X->objs[i] = o;
  INTEGER* b = X->boxes + 4 * i;
  b[0] = o->x, b[1] = o->y, b[2] = o->w, b[3] = o->h;
  Span(X, i);
}

// The index is made again in three steps: entries are written in the order
// of the list, each object read once, and then turned round.
LONGINT Begin(Graph G) {
  if (G->index == nullptr) G->index = new IndexDesc();
  const LONGINT old = G->index->n;
  G->index->n = 0;
  return old;
}

void Record(Index X, Object o) {
  Reserve(X, X->n + 1);
  X->objs[X->n] = o;
  INTEGER* b = X->boxes + 4 * X->n++;
  b[0] = o->x, b[1] = o->y, b[2] = o->w, b[3] = o->h;
}

void Finish(Index X, LONGINT old) {
  const LONGINT n = X->n;
  std::reverse(X->objs, X->objs + n);
  for (LONGINT i = 0, j = n - 1; i < j; ++i, --j) {
    std::swap_ranges(X->boxes + 4 * i, X->boxes + 4 * i + 4, X->boxes + 4 * j);
  }
  for (LONGINT i = 0; i < n; ++i) Span(X, i);
  for (LONGINT i = n; i < old; ++i) X->objs[i] = nullptr;  // objects taken out are not held
}

void Reindex(Graph G) {
  const LONGINT old = Begin(G);
  for (Object o = G->first; o != nullptr; o = o->next) Record(G->index, o);
  Finish(G->index, old);
}

// Puts obj at the head of G's list.
void Link(Graph G, Object obj) {
  const bool inStep = InStep(G);
  obj->next = G->first;
  G->first = obj;
  if (!inStep) {
    G->index = nullptr;  // made again when needed
    return;
  }
  Index X = G->index;
  Reserve(X, X->n + 1);
  Put(X, X->n, obj);
  ++X->n;
}

}  // namespace

Index IndexOf(Graph G) {
  if (!InStep(G)) Reindex(G);
  return G->index;
}

void DrawArea(Graph G, Msg& msg, LONGINT x0, LONGINT y0, LONGINT x1, LONGINT y1) {
  EachInArea(G, x0, y0, x1, y1, [&](Object o) { o->methods->draw(o, msg); });
}

void Changed(Graph G, Object obj) {
  if (!InStep(G)) {
    Reindex(G);
    return;
  }
  Index X = G->index;
  for (LONGINT i = X->n - 1; i >= 0; --i) {
    if (X->objs[i] == obj) {
      Put(X, i, obj);
      return;
    }
  }
}

// ---- Operations on graphs

void Add(Graph G, Object obj) {
  obj->selected = true;
  obj->marked = false;
  Link(G, obj);
  G->sel = obj;
  G->time = Tavlin::Time();
}

void Draw(Graph G, Msg& msg) {
  for (Object o = G->first; o != nullptr; o = o->next) {
    if (o->methods->draw != nullptr) o->methods->draw(o, msg);
  }
}

void DrawSel(Graph G, Msg& msg) {
  for (Object o = G->first; o != nullptr; o = o->next) {
    if (o->selected && o->methods->draw != nullptr) o->methods->draw(o, msg);
  }
}

// A message may change the boxes of the objects it reaches (widths, fonts).
void Handle(Graph G, Msg& msg) {
  for (Object o = G->first; o != nullptr; o = o->next) {
    if (o->selected) o->methods->handle(o, msg);
  }
  Reindex(G);
}

Object ThisObj(Graph G, INTEGER x, INTEGER y) {
  for (Object o = G->first; o != nullptr; o = o->next) {
    if (o->methods->selectable(o, x, y)) return o;
  }
  return nullptr;
}

void SelectObj(Graph G, Object obj) {
  if (obj == nullptr) return;
  obj->selected = true;
  G->sel = obj;
  G->time = Tavlin::Time();
}

void SelectArea(Graph G, INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  for (Object o = G->first; o != nullptr; o = o->next) {
    if (x0 <= o->x && o->x + o->w <= x1 && y0 <= o->y && o->y + o->h <= y1) {
      o->selected = true;
      G->sel = o;
    }
  }
  if (G->sel != nullptr) G->time = Tavlin::Time();
}

void Enumerate(Graph G, EnumProc proc) {
  BOOLEAN stop = false;
  for (Object o = G->first; o != nullptr && !stop; o = o->next) proc(o, stop);
}

void Deselect(Graph G) {
  G->sel = nullptr;
  G->time = 0;
  for (Object o = G->first; o != nullptr; o = o->next) o->selected = false;
}

namespace {

// The unselected lines that touch the box of a selected object follow a
// move along their direction: the end that lies in the box moves.
void Stretch(Graph G, Object s, INTEGER dx, INTEGER dy) {
  const LONGINT X0 = s->x, X1 = s->x + s->w, Y0 = s->y, Y1 = s->y + s->h;
  auto in = [](LONGINT v, LONGINT lo, LONGINT hi) { return lo <= v && v <= hi; };
  for (Object o = G->first; o != nullptr; o = o->next) {
    if (o->selected || o->methods != LineMethod) continue;
    if (dx == 0) {
      if (!(o->w < o->h) || !in(o->x, X0, X1)) continue;
      if (in(o->y, Y0, Y1)) {
        o->y = I(o->y + dy);
        o->h = I(o->h - dy);
        o->marked = true;
      } else if (in(o->y + o->h, Y0, Y1)) {
        o->h = I(o->h + dy);
        o->marked = true;
      }
    } else {
      if (!(o->h < o->w) || !in(o->y, Y0, Y1)) continue;
      if (in(o->x, X0, X1)) {
        o->x = I(o->x + dx);
        o->w = I(o->w - dx);
        o->marked = true;
      } else if (in(o->x + o->w, X0, X1)) {
        o->w = I(o->w + dx);
        o->marked = true;
      }
    }
  }
}

}  // namespace

void Move(Graph G, INTEGER dx, INTEGER dy) {
  if (dx == 0 || dy == 0) {
    for (Object o = G->first; o != nullptr; o = o->next) {
      if (o->selected && o->methods != CapMethod) Stretch(G, o, dx, dy);
    }
  }
  for (Object o = G->first; o != nullptr; o = o->next) {
    if (o->selected) {
      o->x = I(o->x + dx);
      o->y = I(o->y + dy);
    }
    o->marked = false;
  }
  Reindex(G);
}

void Copy(Graph from, Graph to, INTEGER dx, INTEGER dy) {
  for (Object o = from->first; o != nullptr; o = o->next) {
    if (!o->selected) continue;
    Object c = Duplicate(o);
    if (c == nullptr) continue;
    c->x = I(c->x + dx);
    c->y = I(c->y + dy);
    o->selected = false;
    c->selected = true;
    c->marked = false;
    Link(to, c);
    to->sel = c;
    to->time = Tavlin::Time();
  }
  new_ = nullptr;
}

void Delete(Graph G) {
  Object* link = &G->first;
  while (*link != nullptr) {
    if ((*link)->selected) *link = (*link)->next;
    else link = &(*link)->next;
  }
  G->sel = nullptr;
  Reindex(G);
}

void Print(Graph G, INTEGER x, INTEGER y) {
  for (Object o = G->first; o != nullptr; o = o->next) o->methods->print(o, x, y);
}

// ---- Macros

Library NewLib(const char* name) {
  auto* L = new LibraryDesc();
  COPY(name, L->name);
  L->next = FirstLib;
  FirstLib = L;
  return L;
}

MacHead ThisMac(Library lib, const char* name) {
  if (lib == nullptr) return nullptr;
  for (MacHead m = lib->first; m != nullptr; m = m->next) {
    if (STREQ(m->name, name)) return m;
  }
  return nullptr;
}

MacHead MakeMac(Graph G, INTEGER x, INTEGER y, INTEGER w, INTEGER h, const char* name) {
  Object first = nullptr;
  for (Object o = G->first; o != nullptr; o = o->next) {
    if (!o->selected) continue;
    Object c = Duplicate(o);
    if (c == nullptr) continue;
    c->x = I(c->x - x);
    c->y = I(c->y - y);
    c->selected = false;
    c->marked = false;
    c->next = first;
    first = c;
  }
  auto* mac = new MacHeadDesc();
  COPY(name, mac->name);
  mac->w = w;
  mac->h = h;
  mac->first = first;
  new_ = nullptr;
  return mac;
}

void InsertMac(MacHead mac, Library lib, BOOLEAN& isNew) {
  mac->lib = lib;
  MacHead old = ThisMac(lib, mac->name);
  if (old != nullptr) {
    old->w = mac->w;
    old->h = mac->h;
    old->first = mac->first;
    isNew = false;
    return;
  }
  mac->next = lib->first;
  lib->first = mac;
  isNew = true;
}

void OpenMac(MacHead mac, Graph G, INTEGER x, INTEGER y) {
  for (Object e = mac->first; e != nullptr; e = e->next) {
    Object c = Duplicate(e);
    if (c == nullptr) continue;
    c->x = I(c->x + x);
    c->y = I(c->y + y);
    c->selected = true;
    c->marked = false;
    Link(G, c);
    G->sel = c;
    G->time = Tavlin::Time();
  }
  new_ = nullptr;
}

void DrawMac(MacHead mac, Msg& msg) {
  for (Object e = mac->first; e != nullptr; e = e->next) {
    if (e->methods->draw != nullptr) e->methods->draw(e, msg);
  }
}

void RemoveLibraries() { FirstLib = nullptr; }

void WMsg(const char* s0, const char* s1) {
  Texts::WriteString(W, s0);
  Texts::WriteString(W, s1);
  Texts::WriteLn(W);
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

// ---- The built-in classes

void NewLine() {
  auto* o = new LineDesc();
  o->methods = LineMethod;
  new_ = o;
}

void NewCaption() {
  auto* o = new CaptionDesc();
  o->methods = CapMethod;
  new_ = o;
}

void NewMacro() {
  auto* o = new MacroDesc();
  o->methods = MacMethod;
  new_ = o;
}

namespace {
void CopyBox(Object from, Object to) {
  to->x = from->x, to->y = from->y, to->w = from->w, to->h = from->h, to->col = from->col;
}
}  // namespace

void CopyLine(Object from, Object to) { CopyBox(from, to); }

void CopyCaption(Object from, Object to) {
  auto* s = AS<CaptionDesc>(from);
  auto* d = AS<CaptionDesc>(to);
  if (s != nullptr && d != nullptr) {
    CopyBox(from, to);
    Texts::Write(TW, CR);
    d->pos = T->len + 1;
    d->len = s->len;
    Texts::Reader R;
    CHAR ch = CharAt(s->pos, R);
    Texts::SetFont(TW, AsFont(R.lib));
    LONGINT p = s->pos;
    while (p < T->len && ORD(ch) > ORD(CR)) {
      Texts::Write(TW, ch);
      ++p;
      if (p < T->len) Texts::Read(R, ch);
    }
  }
  Texts::Append(T, TW.buf);
}

void CopyMacro(Object from, Object to) {
  CopyBox(from, to);
  auto* s = AS<MacroDesc>(from);
  auto* d = AS<MacroDesc>(to);
  if (s != nullptr && d != nullptr) {
    d->mac = s->mac;
    COPY(s->libName, d->libName);
    COPY(s->macName, d->macName);
  }
}

void HandleLine(Object obj, Msg& msg) {
  if (auto* m = AS<WidMsg>(&msg)) {
    INTEGER& thick = obj->w < obj->h ? obj->w : obj->h;
    if (thick <= 7) thick = m->w;
  } else if (auto* c = AS<ColorMsg>(&msg)) {
    obj->col = c->col;
  }
}

void HandleCaption(Object obj, Msg& msg) {
  auto* cap = AS<CaptionDesc>(obj);
  if (auto* c = AS<ColorMsg>(&msg)) {
    obj->col = c->col;
  } else if (auto* f = AS<FontMsg>(&msg)) {
    if (cap == nullptr || f->fnt == nullptr) return;
    Fonts::Font old = CaptionFont(cap);
    Texts::Reader R;
    CHAR ch = CharAt(cap->pos, R);
    LONGINT p = cap->pos, sum = 0;
    while (p < T->len && ORD(ch) > ORD(CR)) {
      INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
      Display::Pattern pat = nullptr;
      Fonts::GetChar(f->fnt, ch, dx, x, y, w, h, pat);
      sum += dx;
      ++p;
      if (p < T->len) Texts::Read(R, ch);
    }
    obj->y = I(obj->y - old->minY + f->fnt->minY);
    obj->w = I(sum);
    obj->h = f->fnt->height;
    if (p > cap->pos) Texts::ChangeLooks(T, cap->pos, p, SETOF(Texts::font), f->fnt, 0, 0);
  }
}

void HandleMacro(Object obj, Msg& msg) {
  if (auto* c = AS<ColorMsg>(&msg)) obj->col = c->col;
}

BOOLEAN LineSelectable(Object o, INTEGER x, INTEGER y) {
  return o->x <= x && x < o->x + o->w && o->y <= y && y < o->y + o->h;
}

BOOLEAN CaptionSelectable(Object o, INTEGER x, INTEGER y) { return LineSelectable(o, x, y); }

BOOLEAN MacroSelectable(Object o, INTEGER x, INTEGER y) {
  return o->x <= x && x <= o->x + kMacroCorner && o->y <= y && y <= o->y + kMacroCorner;
}

Fonts::Font CaptionFont(CaptionDesc* c) {
  Texts::Reader R;
  CharAt(c->pos, R);
  return AsFont(R.lib);
}

// ---- Printing the built-in classes

void PrintLine(Object o, INTEGER x, INTEGER y) {
  const LONGINT s = scale;
  LONGINT w2 = DIVL(s * o->w, 2), h2 = DIVL(s * o->h, 2);
  LONGINT px = x + s * o->x, py = y + s * o->y;
  if (w2 >= h2) Printer::ReplConst(I(px), I(py), I(2 * w2), I(h2));
  else Printer::ReplConst(I(px), I(py), I(w2), I(2 * h2));
}

void PrintCaption(Object obj, INTEGER x, INTEGER y) {
  auto* c = AS<CaptionDesc>(obj);
  if (c == nullptr || c->len < 1) return;
  Texts::Reader R;
  CHAR ch = CharAt(c->pos, R);
  Fonts::Font fnt = AsFont(R.lib);
  const LONGINT s = scale;
  // Long captions go out in pieces, each continuing the one before.
  char buf[kPrintPiece];
  int n = 0;
  bool first = true;
  auto flush = [&]() {
    buf[n] = 0;
    if (first) Printer::String(I(x + s * c->x), I(y + s * c->y - s * fnt->minY), buf, fnt);
    else Printer::ContString(buf, fnt);
    first = false;
    n = 0;
  };
  LONGINT p = c->pos;
  const LONGINT end = Min(c->pos + c->len, T->len);
  while (p < end && ORD(ch) >= ' ') {
    buf[n++] = ch;
    if (n == kPrintPiece - 1) flush();
    ++p;
    if (p < end) Texts::Read(R, ch);
  }
  if (n > 0) flush();
}

namespace {
// Instances inside instances print as deep and as many as they are drawn.
constexpr int kMacroNesting = 16;
constexpr long kMacroBudget = 1 << 16;
int printDepth;
long printed;
}  // namespace

void PrintMacro(Object obj, INTEGER x, INTEGER y) {
  auto* m = AS<MacroDesc>(obj);
  if (m == nullptr || m->mac == nullptr || printDepth >= kMacroNesting) return;
  if (printDepth == 0) printed = 0;
  const LONGINT s = scale;
  ++printDepth;
  for (Object e = m->mac->first; e != nullptr && printed < kMacroBudget; e = e->next) {
    ++printed;
    e->methods->print(e, I(x + s * obj->x), I(y + s * obj->y));
  }
  --printDepth;
}

// ---- Files: the common fields and the numbering

void InitContext(Context C) {
  C = ContextDesc{};
  C.classCount = firstExtClass;
  C.classes[lineClass] = LineMethod;
  C.classes[captionClass] = CapMethod;
  C.classes[macroClass] = MacMethod;
}

// The five integers of an object go through the file as one block of bytes.
void ReadObj(Files::Rider& R, Object obj) {
  BYTE b[10] = {};
  Files::ReadBytes(R, b, 10);
  auto at = [&](int i) { return static_cast<INTEGER>(b[2 * i] | (b[2 * i + 1] << 8)); };
  obj->x = at(0), obj->y = at(1), obj->w = at(2), obj->h = at(3), obj->col = at(4);
}

void WriteObj(Files::Rider& R, SHORTINT cno, Object obj) {
  const INTEGER v[5] = {obj->x, obj->y, obj->w, obj->h, obj->col};
  BYTE b[11];
  b[0] = static_cast<BYTE>(cno);
  for (int i = 0; i < 5; ++i) {
    b[1 + 2 * i] = static_cast<BYTE>(v[i] & 0xFF);
    b[2 + 2 * i] = static_cast<BYTE>((v[i] >> 8) & 0xFF);
  }
  Files::WriteBytes(R, b, 11);
}

Fonts::Font Font(Files::Rider& R, Context C) {
  SHORTINT n = 0;
  Files::ReadSInt(R, n);
  if (n < 0 || n >= kMaxFonts || C.fonts[n] == nullptr) return Fonts::Default;
  return C.fonts[n];
}

// The number of fnt in the file's font table, which gets it on first use.
// Fonts are stored and found again by name: two fonts of one name (the
// default font and a font file found under it) take one entry, as loading
// gives them one font.
SHORTINT FontNo(Files::Rider& R, Context C, Fonts::Font fnt) {
  for (int i = 0; i < C.fontCount; ++i) {
    if (C.fonts[i] == fnt || STREQ(C.fonts[i]->name, fnt->name)) return static_cast<SHORTINT>(i);
  }
  if (C.fontCount >= kMaxFonts) {
    C.full = "10 fonts";
    return -1;
  }
  Files::Write(R, 0);
  Files::Write(R, fontDef);
  Files::Write(R, CHR(C.fontCount));
  Files::WriteString(R, fnt->name);
  C.fonts[C.fontCount] = fnt;
  return static_cast<SHORTINT>(C.fontCount++);
}

INTEGER ReadCount(Files::Rider& R) {
  INTEGER n = 0;
  Files::ReadInt(R, n);
  return n;
}

// ---- Files: the built-in classes

BOOLEAN ReadLine(Object, Files::Rider&, Context) { return true; }

BOOLEAN ReadCaption(Object obj, Files::Rider& R, Context C) {
  auto* c = AS<CaptionDesc>(obj);
  Texts::Write(TW, CR);
  c->pos = T->len + 1;
  Texts::SetFont(TW, Font(R, C));
  CHAR ch = 0;
  LONGINT n = 0;
  Files::Read(R, ch);
  while (!R.eof && ORD(ch) > ORD(CR)) {
    // What does not fit the length of a caption is passed over.
    if (n < 0x7FFF) {
      Texts::Write(TW, ch);
      ++n;
    }
    Files::Read(R, ch);
  }
  c->len = I(n);
  Texts::Append(T, TW.buf);
  return true;
}

BOOLEAN ReadMacro(Object obj, Files::Rider& R, Context C) {
  auto* m = AS<MacroDesc>(obj);
  SHORTINT n = 0;
  Files::ReadSInt(R, n);
  char name[kReadNameLen];
  Files::ReadString(R, name);
  m->mac = nullptr;
  if (n < 0 || n >= kMaxLibs) return true;  // a number that names no library
  m->mac = ThisMac(C.libs[n], name);
  if (m->mac == nullptr) {
    // Without its definition the instance keeps the names it was stored under.
    COPY(C.libNames[n], m->libName);
    COPY(name, m->macName);
  }
  return true;
}

void WriteLine(Object obj, SHORTINT cno, Files::Rider& R, Context) { WriteObj(R, cno, obj); }

void WriteCaption(Object obj, SHORTINT cno, Files::Rider& R, Context C) {
  auto* c = AS<CaptionDesc>(obj);
  if (c == nullptr || c->len <= 0) return;
  Texts::Reader Rd;
  CHAR ch = CharAt(c->pos, Rd);
  SHORTINT fno = FontNo(R, C, AsFont(Rd.lib));
  if (fno < 0) return;
  WriteObj(R, cno, obj);
  Files::Write(R, CHR(fno));
  LONGINT p = c->pos;
  const LONGINT end = Min(c->pos + c->len, T->len);
  while (p < end && ORD(ch) > ORD(CR)) {
    Files::Write(R, ch);
    ++p;
    if (p < end) Texts::Read(Rd, ch);
  }
  Files::Write(R, 0);
}

void WriteMacro(Object obj, SHORTINT cno, Files::Rider& R, Context C) {
  auto* m = AS<MacroDesc>(obj);
  if (m == nullptr) return;
  const char* libName = m->mac != nullptr && m->mac->lib != nullptr ? m->mac->lib->name : m->libName;
  const char* macName = m->mac != nullptr ? m->mac->name : m->macName;
  // An instance that names no library refers to nothing and is left out.
  if (libName[0] == 0) return;
  int n = -1;
  for (int i = 0; i < C.libCount; ++i) {
    if (STREQ(C.libNames[i], libName)) n = i;
  }
  if (n < 0) {
    if (C.libCount >= kMaxLibs) {
      C.full = "4 libraries";
      return;
    }
    n = C.libCount++;
    COPY(libName, C.libNames[n]);
    Files::Write(R, 0);
    Files::Write(R, libDef);
    Files::Write(R, CHR(n));
    Files::WriteString(R, libName);
  }
  WriteObj(R, cno, obj);
  Files::Write(R, CHR(n));
  Files::WriteString(R, macName);
}

// ---- Files: element lists

PROC ThisClass(const char* moduleName, const char* allocName) {
  Modules::Module mod = Modules::ThisMod(moduleName);
  if (mod == nullptr) {
    WMsg(moduleName, " not available");
    return nullptr;
  }
  PROC alloc = Modules::ThisGenerator(mod, allocName);
  if (alloc == nullptr) {
    WMsg(allocName, " unknown");
    return nullptr;
  }
  return alloc;
}

namespace {

// The table of the class an allocator makes objects of.
Method MethodOf(PROC alloc) {
  new_ = nullptr;
  alloc();
  Method m = new_ != nullptr ? new_->methods : nullptr;
  new_ = nullptr;
  return m;
}

void ReadDefinition(Files::Rider& R, Context C) {
  CHAR kind = 0, num = 0;
  Files::Read(R, kind);
  Files::Read(R, num);
  const int n = static_cast<SHORTINT>(num);
  char name[kReadNameLen];
  Files::ReadString(R, name);
  if (kind == fontDef) {
    if (n >= 0 && n < kMaxFonts) C.fonts[n] = Fonts::ThisStored(name);
  } else if (kind == libDef) {
    if (n >= 0 && n < kMaxLibs) {
      // The library's file is looked for by its plain name only.
      char plain[kReadNameLen];
      Files::PlainName(name, plain);
      C.libs[n] = ThisLib(plain, false);
      COPY(name, C.libNames[n]);
    }
  } else {
    char alloc[kReadNameLen];
    Files::ReadString(R, alloc);
    // Classes 1 to 3 are built in; numbers outside the table name nothing.
    if (n < firstExtClass || n >= kMaxClasses || R.eof) return;
    PROC p = ThisClass(name, alloc);
    Method m = p != nullptr ? MethodOf(p) : nullptr;
    C.classes[n] = m != nullptr ? m : DummyMethod(name, alloc);
  }
}

// The object stored from the rider's place on, of class m, as a dummy that
// keeps its bytes; nullptr when they go past the file's end.
DummyDesc* ReadDummy(Files::Rider& R, Method m, LONGINT length) {
  auto* d = new DummyDesc();
  d->methods = m;
  ReadObj(R, d);
  LONGINT at = Files::Pos(R);
  INTEGER n = ReadCount(R);
  if (R.eof || n < 0 || at + 2 + n > length) return nullptr;
  d->len = 2 + n;
  d->data = NewBytes(static_cast<size_t>(d->len));
  Files::Set(R, Files::Base(R), at);
  Files::ReadBytes(R, d->data, d->len);
  return d;
}

// Reads one object of class c; nullptr when it is passed over. stop is set
// when its data go past the end of the file.
Object ReadElement(Files::Rider& R, Context C, int c, LONGINT length, bool& stop) {
  const LONGINT start = Files::Pos(R);
  Method m = c < kMaxClasses ? C.classes[c] : nullptr;
  const bool builtin = m == LineMethod || m == CapMethod || m == MacMethod;
  if (m == nullptr || m->alloc == nullptr) {
    // A class that was never defined, or one that could not be loaded: its
    // objects are skipped, or kept as they are stored.
    DummyDesc* d = ReadDummy(R, m != nullptr ? m : LineMethod, length);
    if (d == nullptr) {
      stop = true;
      return nullptr;
    }
    return m != nullptr ? d : nullptr;
  }
  new_ = nullptr;
  m->alloc();
  Object obj = new_;
  new_ = nullptr;
  if (obj == nullptr) return nullptr;
  ReadObj(R, obj);
  obj->selected = false;
  obj->marked = false;
  if (builtin) {
    // A record cut off by the end of the file is left out.
    if (!R.eof) m->read(obj, R, C);
    stop = R.eof;
    return R.eof ? nullptr : obj;
  }
  // The data of an extension class are read within their count.
  const LONGINT at = Files::Pos(R);
  INTEGER n = ReadCount(R);
  if (R.eof || n < 0 || at + 2 + n > length) {
    stop = true;
    return nullptr;
  }
  Files::Set(R, Files::Base(R), at);
  bool ok = m->read(obj, R, C) && Files::Pos(R) <= at + 2 + n;
  Files::Set(R, Files::Base(R), at + 2 + n);
  if (ok) return obj;
  Files::Set(R, Files::Base(R), start);
  DummyDesc* d = ReadDummy(R, DummyMethod(m->moduleName, m->allocName), length);
  return d;
}

}  // namespace

// Reads an element list into first, in the order it was written, recording
// each object in X when one is given. True when the list ends with its end
// record; false when the file ends first, inside a record or before it.
bool LoadElems(Files::Rider& R, Context C, Object& first, Index X = nullptr) {
  first = nullptr;
  Object last = nullptr;
  const LONGINT length = Files::Length(Files::Base(R));
  CHAR c = 0;
  Files::Read(R, c);
  while (!R.eof && ORD(c) < 128) {
    if (c == 0) {
      ReadDefinition(R, C);
    } else {
      bool stop = false;
      Object obj = ReadElement(R, C, ORD(c), length, stop);
      if (obj != nullptr) {
        obj->next = nullptr;
        if (last == nullptr) first = obj;
        else last->next = obj;
        last = obj;
        if (X != nullptr) Record(X, obj);
      }
      if (stop) break;
    }
    Files::Read(R, c);
  }
  new_ = nullptr;
  return !R.eof && ORD(c) >= 128;
}

// Writes the element list from first; FALSE when a table of C is full.
BOOLEAN StoreElems(Files::Rider& R, Context C, Object first) {
  for (Object o = first; o != nullptr; o = o->next) {
    int cno = -1;
    for (int i = 1; i < C.classCount; ++i) {
      if (C.classes[i] == o->methods) cno = i;
    }
    if (cno < 0) {
      if (C.classCount >= kMaxClasses) {
        C.full = "6 extension classes";
        return false;
      }
      cno = C.classCount++;
      C.classes[cno] = o->methods;
      Files::Write(R, 0);
      Files::Write(R, classDef);
      Files::Write(R, CHR(cno));
      Files::WriteString(R, o->methods->moduleName);
      Files::WriteString(R, o->methods->allocName);
    }
    o->methods->write(o, static_cast<SHORTINT>(cno), R, C);
    if (C.full != nullptr) return false;
  }
  Files::Write(R, EndOfList);
  return true;
}

namespace {

bool LoadGraph(Graph G, Files::Rider& R) {
  ContextDesc C;
  InitContext(C);
  const LONGINT old = Begin(G);
  const bool whole = LoadElems(R, C, G->first, G->index);
  G->sel = nullptr;
  Finish(G->index, old);
  return whole;
}

}  // namespace

void Load(Graph G, Files::Rider& R) { LoadGraph(G, R); }

BOOLEAN Store(Graph G, Files::Rider& R) {
  ContextDesc C;
  InitContext(C);
  return StoreElems(R, C, G->first);
}

void Open(Graph G, const char* name) {
  G->first = nullptr;
  G->sel = nullptr;
  G->time = 0;
  Reindex(G);
  Files::File f = Files::Unopenable(name) ? nullptr : Files::Old(name);
  if (f == nullptr) {
    res = noFile;
    return;
  }
  Files::Rider R{};
  Files::Set(R, f, 0);
  CHAR tag = 0;
  Files::Read(R, tag);
  if (tag != GraphFileId) {
    res = notAGraph;
    return;
  }
  // What stands complete before a cut is kept, but the graph is not whole.
  res = LoadGraph(G, R) ? opened : cutShort;
}

BOOLEAN WriteGraph(Graph G, Files::File f, Context C) {
  Files::Rider R{};
  Files::Set(R, f, 0);
  Files::Write(R, GraphFileId);
  return StoreElems(R, C, G->first);
}

BOOLEAN WriteFile(Graph G, const char* name) {
  Files::File f = Files::New(name);
  if (f == nullptr) return false;
  ContextDesc C;
  InitContext(C);
  if (!WriteGraph(G, f, C)) return false;
  Files::Register(f);
  return f->registered;
}

// ---- Files: libraries

Library ThisLib(const char* name, BOOLEAN load) {
  char key[kNameLen];
  int k = 0;
  while (k < kNameLen - 1 && ORD(name[k]) >= '0') {
    key[k] = name[k];
    ++k;
  }
  key[k] = 0;
  Library lib = FirstLib;
  while (lib != nullptr && !STREQ(lib->name, key)) lib = lib->next;
  if (lib != nullptr && !load) return lib;
  char fname[kFileNameLen];
  COPY(name, fname);
  bool plain = true;
  for (int i = 0; name[i] != 0; ++i) {
    if (ORD(name[i]) < '0') plain = false;
  }
  if (plain) APPEND(".Lib", fname);
  Files::File f = Files::Unopenable(fname) ? nullptr : Files::Old(fname);
  if (f == nullptr) {
    WMsg(name, " not found");
    return lib;
  }
  WMsg("loading ", name);
  Files::Rider R{};
  Files::Set(R, f, 0);
  CHAR tag = 0;
  Files::Read(R, tag);
  if (tag != LibFileId) {
    WMsg(name, " bad library");
    return nullptr;
  }
  if (lib == nullptr) lib = NewLib(key);
  lib->first = nullptr;
  ContextDesc C;
  InitContext(C);
  for (;;) {
    Object first = nullptr;
    LoadElems(R, C, first);
    if (first == nullptr) break;
    auto* mac = new MacHeadDesc();
    mac->first = first;
    Files::ReadInt(R, mac->w);
    Files::ReadInt(R, mac->h);
    Files::ReadString(R, mac->name);
    mac->lib = lib;
    mac->next = lib->first;
    lib->first = mac;
    if (R.eof) break;
  }
  return lib;
}

namespace {
// True when obj writes a record: a caption without characters and an
// instance that names no library are left out.
bool Written(Object obj) {
  if (auto* c = AS<CaptionDesc>(obj)) return c->len > 0;
  if (auto* m = AS<MacroDesc>(obj)) {
    return (m->mac != nullptr && m->mac->lib != nullptr ? m->mac->lib->name : m->libName)[0] != 0;
  }
  return true;
}
bool AnyWritten(Object first) {
  for (Object o = first; o != nullptr; o = o->next) {
    if (Written(o)) return true;
  }
  return false;
}
}  // namespace

// A macro whose element list would be stored empty is left out: read back,
// an empty list ends the file, and the macros after it would be lost.
BOOLEAN WriteLib(Library lib, Files::File f, Context C) {
  Files::Rider R{};
  Files::Set(R, f, 0);
  Files::Write(R, LibFileId);
  for (MacHead m = lib->first; m != nullptr; m = m->next) {
    if (!AnyWritten(m->first)) continue;
    if (!StoreElems(R, C, m->first)) return false;
    Files::WriteInt(R, m->w);
    Files::WriteInt(R, m->h);
    Files::WriteString(R, m->name);
  }
  return true;
}

BOOLEAN StoreLib(Library lib, const char* fileName) {
  Files::File f = Files::New(fileName);
  if (f == nullptr) return false;
  ContextDesc C;
  InitContext(C);
  if (!WriteLib(lib, f, C)) return false;
  Files::Register(f);
  return f->registered;
}

void SetScale() {
  const LONGINT unit = Printer::Unit > 0 ? Printer::Unit : 1;
  scale = I(DIVL(DIVL(Display::Unit, unit) * 6 + 5, 5));
}

// ---- The module

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Modules::Body();
  Display::Body();
  Fonts::Body();
  Printer::Body();
  Texts::Body();
  Tavlin::Body();
  Texts::OpenWriter(W);
  Texts::OpenWriter(TW);
  width = 1;
  T = new Texts::TextDesc();
  Texts::Open(T, "");
  auto table = [](PROC alloc, void (*copy)(Object, Object), void (*handle)(Object, Msg&),
                  BOOLEAN (*sel)(Object, INTEGER, INTEGER),
                  BOOLEAN (*read)(Object, Files::Rider&, Context),
                  void (*write)(Object, SHORTINT, Files::Rider&, Context),
                  void (*print)(Object, INTEGER, INTEGER)) {
    auto* m = new MethodDesc();
    m->alloc = alloc;
    m->copy = copy;
    m->handle = handle;
    m->selectable = sel;
    m->read = read;
    m->write = write;
    m->print = print;
    return m;
  };
  LineMethod = table(&NewLine, &CopyLine, &HandleLine, &LineSelectable, &ReadLine, &WriteLine, &PrintLine);
  CapMethod = table(&NewCaption, &CopyCaption, &HandleCaption, &CaptionSelectable, &ReadCaption,
                    &WriteCaption, &PrintCaption);
  MacMethod = table(&NewMacro, &CopyMacro, &HandleMacro, &MacroSelectable, &ReadMacro, &WriteMacro,
                    &PrintMacro);
  SetScale();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"RemoveLibraries", &RemoveLibraries},
                                   {"NewLine", &NewLine},
                                   {"NewCaption", &NewCaption},
                                   {"NewMacro", &NewMacro}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewLine", "NewCaption", "NewMacro"};
  return GeneratorLookup(name, generators);
}

}  // namespace Graphics
