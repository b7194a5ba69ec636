#include "pictures/FontEditor.hpp"

#include <algorithm>
#include <cstring>

#include "kernel/Fonts.hpp"
#include "kernel/Messages.hpp"
#include "texts/Out.hpp"
#include "texts/Params.hpp"

namespace FontEditor {

Font df;
Files::Rider R;
Files::File F;

namespace {

bool done;

constexpr CHAR kFontId = 0xDB;
constexpr INTEGER kTableSize = 100;  // a new table is this wide and high
constexpr int kNameMax = 63;         // the longest file name
constexpr char kHex[] = "0123456789ABCDEF";

INTEGER RowBytes(INTEGER w) { return INTEGER((w + 7) / 8); }
LONGINT PatternBytes(const BoxRec& b) { return LONGINT(RowBytes(b.w)) * b.h; }

INTEGER ReadInt(Files::Rider& r) {
  INTEGER v = 0;
  Files::ReadInt(r, v);
  return v;
}

void NotAFont() {
  Out::String("not a font");
  Out::Ln();
}

// Makes raster hold at least n bytes, keeping the bytes in use.
void Reserve(Font f, LONGINT n) {
  if (n <= f->size) return;
  LONGINT size = f->size < 64 ? 64 : f->size;
  while (size < n) size *= 2;
  BYTE* raster = NewBytes(size_t(size));
  if (f->raster != nullptr) std::memcpy(raster, f->raster, size_t(f->used));
  f->raster = raster;
  f->size = size;
}

// The smallest rectangle of P holding every pixel that is not 0; false when
// there is none.
bool InkBox(Pictures::Picture P, INTEGER& l, INTEGER& r, INTEGER& b, INTEGER& t) {
  int left = P->width, right = -1, bottom = P->height, top = -1;
  for (int y = 0; y < P->height; ++y) {
    const BYTE* row = P->pixels + LONGINT(y) * P->rowLength;
    int x0 = 0;
    while (x0 < P->width && row[x0] == 0) ++x0;
    if (x0 == P->width) continue;
    int x1 = P->width - 1;
    while (row[x1] == 0) --x1;
    if (x0 < left) left = x0;
    if (x1 > right) right = x1;
    if (y < bottom) bottom = y;
    top = y;
  }
  if (right < 0) return false;
  l = INTEGER(left);
  r = INTEGER(right);
  b = INTEGER(bottom);
  t = INTEGER(top);
  return true;
}

// Makes the pattern of code newBytes long: the patterns after it move by the
// difference and their offsets with them. A code that is not in the font yet
// takes its place in code order, before the next code that is in it, so that
// the raster stays in code order and later growth moves the right bytes.
void MakeRoom(Font f, INTEGER code, LONGINT newBytes) {
  const bool present = f->offs[code] >= 0;
  const LONGINT oldBytes = present ? PatternBytes(f->boxes[code]) : 0;
  const LONGINT diff = newBytes - oldBytes;
  int next = code + 1;
  while (next < 256 && f->offs[next] < 0) ++next;
  const LONGINT from = next < 256 ? f->offs[next] : f->used;
  if (!present) f->offs[code] = from;
  if (diff == 0) return;
  Reserve(f, f->used + diff);
  std::memmove(f->raster + from + diff, f->raster + from, size_t(f->used - from));
  for (int k = next; k < 256; ++k) {
    if (f->offs[k] >= 0) f->offs[k] += diff;
  }
  f->used += diff;
}

// The extents of all characters in the font; the line height follows them.
void Extents(Font f) {
  int maxTop = 0, maxRight = 0, minLeft = 0, minBottom = 0;
  bool any = false;
  for (int k = 0; k < 256; ++k) {
    if (f->offs[k] < 0) continue;
    const BoxRec& b = f->boxes[k];
    if (!any || b.x < minLeft) minLeft = b.x;
    if (!any || b.y < minBottom) minBottom = b.y;
    any = true;
    if (b.y + b.h > maxTop) maxTop = b.y + b.h;
    if (b.x + b.w > maxRight) maxRight = b.x + b.w;
  }
  if (maxTop != f->maxY || minLeft != f->minX || minBottom != f->minY || maxRight != f->maxX) {
    f->maxY = INTEGER(maxTop);
    f->minX = INTEGER(minLeft);
    f->minY = INTEGER(minBottom);
    f->maxX = INTEGER(maxRight);
    f->height = INTEGER(f->maxY - f->minY);
  }
}

}  // namespace

// The preview of the panel shows the font's characters; it comes with the
// character frames.
void ShowInPreview(Font /*f*/) {}

INTEGER Min(INTEGER a, INTEGER b) { return a < b ? a : b; }
INTEGER Max(INTEGER a, INTEGER b) { return a > b ? a : b; }

BOOLEAN InFont(Font f, INTEGER code) {
  return f != nullptr && code >= 0 && code < 256 && f->offs[code] >= 0;
}

BOOLEAN Get(Font f, LONGINT base, INTEGER rowBytes, INTEGER col, INTEGER row) {
  return (f->raster[base + LONGINT(row) * rowBytes + col / 8] >> (col % 8)) & 1;
}

void Put(Font f, LONGINT base, INTEGER rowBytes, INTEGER col, INTEGER row, BOOLEAN on) {
  BYTE& b = f->raster[base + LONGINT(row) * rowBytes + col / 8];
  const BYTE bit = BYTE(1u << (col % 8));
  b = on ? BYTE(b | bit) : BYTE(b & ~bit);
}

// ---------------------------------------------------------------------------
// Font files

// Every count and size is checked against the table it fills and against the
// file: runs name codes 0 to 256, patterns are at most MaxSide on a side, and
// the boxes and patterns must all be in the file. Anything else is not a font.
void LoadFont(Font& f, Files::Rider& r) {
  f = nullptr;
  CHAR tag = 0;
  Files::Read(r, tag);
  if (tag != kFontId || r.eof) {
    NotAFont();
    return;
  }
  Font g = new FontDesc();
  Files::Read(r, g->type);
  Files::Read(r, g->family);
  Files::Read(r, g->variant);
  g->height = ReadInt(r);
  g->minX = ReadInt(r);
  g->maxX = ReadInt(r);
  g->minY = ReadInt(r);
  g->maxY = ReadInt(r);
  g->nofRuns = ReadInt(r);
  bool fits = !r.eof && g->nofRuns >= 0 && g->nofRuns <= 256;
  for (int i = 0; fits && i < g->nofRuns; ++i) {
    g->runs[i].beg = ReadInt(r);
    g->runs[i].end = ReadInt(r);
    fits = !r.eof && g->runs[i].beg >= 0 && g->runs[i].end <= 256;
  }
  if (!fits) {
    NotAFont();
    return;
  }
  bool present[256] = {};
  for (int i = 0; i < g->nofRuns; ++i) {
    for (int c = g->runs[i].beg; c < g->runs[i].end; ++c) present[c] = true;
  }
  LONGINT need = 0;
  for (int c = 0; c < 256; ++c) {
    g->offs[c] = -1;
    if (!present[c]) continue;
    BoxRec& b = g->boxes[c];
    b.dx = ReadInt(r);
    b.x = ReadInt(r);
    b.y = ReadInt(r);
    b.w = ReadInt(r);
    b.h = ReadInt(r);
    if (r.eof || b.w < 0 || b.w > MaxSide || b.h < 0 || b.h > MaxSide) {
      NotAFont();
      return;
    }
    need += PatternBytes(b);
  }
  Files::File file = Files::Base(r);
  if (file == nullptr || need > LONGINT(Files::Length(file)) - Files::Pos(r)) {
    NotAFont();
    return;
  }
  Reserve(g, (need + 3) / 4 * 4);
  for (int c = 0; c < 256; ++c) {
    if (!present[c]) continue;
    g->offs[c] = g->used;
    const LONGINT n = PatternBytes(g->boxes[c]);
    Files::ReadBytes(r, g->raster + g->used, n);
    g->used += n;
  }
  f = g;
}

void StoreFont(Font f, Files::Rider& r) {
  Files::Write(r, kFontId);
  Files::Write(r, f->type);
  Files::Write(r, f->family);
  Files::Write(r, f->variant);
  Files::WriteInt(r, f->height);
  Files::WriteInt(r, f->minX);
  Files::WriteInt(r, f->maxX);
  Files::WriteInt(r, f->minY);
  Files::WriteInt(r, f->maxY);
  // The runs are the stretches of codes in the font; one reaching code 255
  // ends at 256.
  int n = 0;
  for (int c = 0; c < 256;) {
    if (f->offs[c] < 0) {
      ++c;
      continue;
    }
    int e = c;
    while (e < 256 && f->offs[e] >= 0) ++e;
    f->runs[n].beg = INTEGER(c);
    f->runs[n].end = INTEGER(e);
    ++n;
    c = e;
  }
  Files::WriteInt(r, INTEGER(n));
  for (int i = 0; i < n; ++i) {
    Files::WriteInt(r, f->runs[i].beg);
    Files::WriteInt(r, f->runs[i].end);
  }
  for (int c = 0; c < 256; ++c) {
    if (f->offs[c] < 0) continue;
    const BoxRec& b = f->boxes[c];
    Files::WriteInt(r, b.dx);
    Files::WriteInt(r, b.x);
    Files::WriteInt(r, b.y);
    Files::WriteInt(r, b.w);
    Files::WriteInt(r, b.h);
  }
  LONGINT end = 0;
  for (int c = 0; c < 256; ++c) {
    if (f->offs[c] < 0) continue;
    const LONGINT len = PatternBytes(f->boxes[c]);
    Files::WriteBytes(r, f->raster + f->offs[c], len);
    end = f->offs[c] + len;
  }
  Out::Int(end, 5);
  Out::String(" Bytes stored");
  Out::Ln();
}

// ---------------------------------------------------------------------------
// Storing a character

BOOLEAN StoreCharPict(Font f, INTEGER code, Pictures::Picture P, INTEGER orgX, INTEGER baseY,
                      INTEGER advX, INTEGER shiftX, INTEGER shiftY) {
  if (f == nullptr || P == nullptr || code < 0 || code > 255) return false;
  BoxRec& box = f->boxes[code];
  INTEGER l = 0, r = 0, b = 0, t = 0;
  if (P->height <= 0 || !InkBox(P, l, r, b, t)) {
    // An empty character keeps its place in the font, or stays out of it.
    box = BoxRec{INTEGER(advX - orgX), 0, 0, 0, 0};
    Extents(f);
    return true;
  }
  const INTEGER w = INTEGER(r - l + 1), h = INTEGER(t - b + 1);
  if (w > MaxSide || h > MaxSide) return false;
  const INTEGER rowBytes = RowBytes(w);
  MakeRoom(f, code, LONGINT(rowBytes) * h);
  box.dx = INTEGER(advX - orgX);
  box.x = INTEGER(l - orgX - shiftX);
  box.y = INTEGER(b - baseY - shiftY);
  box.w = w;
  box.h = h;
  const LONGINT base = f->offs[code];
  for (INTEGER j = 0; j < h; ++j) {
    const BYTE* row = P->pixels + LONGINT(b + j) * P->rowLength + l;
    for (INTEGER k = 0; k < w; ++k) Put(f, base, rowBytes, k, j, row[k] != 0);
  }
  Extents(f);
  return true;
}

void CharOrg(Font f, INTEGER& x, INTEGER& y) {
  x = INTEGER(DIV<int>(f->height, 4));
  y = INTEGER(DIV<int>(f->height, 3));
}

void CharDim(Font f, INTEGER code, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  const BoxRec& b = f->boxes[code];
  x = INTEGER(DIV<int>(f->height, 4) + b.x);
  y = INTEGER(DIV<int>(f->height, 3) + b.y);
  w = INTEGER(f->maxX + Max(b.w, b.dx) - x);
  h = INTEGER(y + b.h - f->minY + 4);
}

// ---------------------------------------------------------------------------
// Names of character documents

void PostoString(INTEGER code, char* s) {
  const int c = code & 0xFF;
  s[0] = kHex[c / 16];
  s[1] = kHex[c % 16];
  s[2] = 0;
}

void ConvertPostoString(INTEGER code, char* s) {
  if (code >= 33 && code <= 150) {
    s[0] = char(code);
    s[1] = 0;
  } else {
    PostoString(code, s);
  }
}

void ConvertStringtoPos(const char* s, INTEGER& code) {
  if (s[0] == 0) {
    code = -1;
  } else if (s[1] == 0) {
    code = INTEGER(BYTE(s[0]));
  } else {
    auto digit = [](char ch) {
      const char* p = ch == 0 ? nullptr : std::strchr(kHex, ch);
      return p == nullptr ? 16 : int(p - kHex);
    };
    code = INTEGER((16 * digit(s[0]) + digit(s[1])) % 256);
  }
}

// ---------------------------------------------------------------------------
// The font table

void BoxesinTable(INTEGER w, INTEGER h, INTEGER& columns, INTEGER& rows) {
  columns = INTEGER(DIV<int>(w - 2, cellSize));
  rows = INTEGER(DIV<int>(h - 2, cellSize));
}

INTEGER Selected(Font /*f*/, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER mx, INTEGER my) {
  INTEGER columns = 0, rows = 0;
  BoxesinTable(w, h, columns, rows);
  int row = DIV<int>(h + y - my, cellSize), column = DIV<int>(mx - x - 1, cellSize);
  if (row < 0 || column < 0 || columns <= 0 || rows <= 0) return -1;
  row = std::min<int>(row, rows - 1);
  column = std::min<int>(column, columns - 1);
  const int code = columns * row + column;
  return code >= 256 ? INTEGER(-1) : INTEGER(code);
}

namespace {

// The pattern of code drawn dot by dot with its lower left corner at (x, y).
void DrawPattern(Display3::Mask mask, Font f, int code, int x, int y) {
  const BoxRec& b = f->boxes[code];
  const INTEGER rowBytes = RowBytes(b.w);
  for (INTEGER j = 0; j < b.h; ++j)
    for (INTEGER i = 0; i < b.w; ++i)
      if (Get(f, f->offs[code], rowBytes, i, j)) Display3::Dot(mask, Display3::FG, INTEGER(x + i), INTEGER(y + j), Display::replace);
}

}  // namespace

void DisplayChar(Display3::Mask mask, INTEGER ox, INTEGER oy, Font f, INTEGER code) {
  if (f == nullptr || code < 0 || code > 255) return;
  if (code >= 33 && code <= 150 && InFont(f, code)) {
    DrawPattern(mask, f, code, ox + f->boxes[code].x + 1, oy + f->boxes[code].y);
    return;
  }
  char hex[3];
  PostoString(code, hex);
  int x = ox - 2;
  for (int k = 0; k < 2; ++k) {
    const int d = BYTE(hex[k]);
    if (!InFont(f, INTEGER(d))) continue;
    DrawPattern(mask, f, d, x + f->boxes[d].x, oy + f->boxes[d].y);
    if (k == 0) x += f->boxes[d].dx;
  }
}

void DisplayBoxBorder(Font /*f*/, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                      INTEGER code, INTEGER top, INTEGER bottom) {
  INTEGER columns = 0, rows = 0;
  BoxesinTable(w, h, columns, rows);
  if (code < 0 || columns <= 0 || code / columns >= rows) return;
  const int column = code % columns, row = code / columns;
  Display3::Rect3D(mask, top, bottom, INTEGER(x + 1 + cellSize * column), INTEGER(y + h - 19 - cellSize * row),
                   cellSize, cellSize, 1, Display::replace);
}

void RestoreTable(Fonttable T, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Display3::FilledRect3D(mask, Display3::bottomC, Display3::topC, T->col, x, y, w, h, 1, Display::replace);
  INTEGER columns = 0, rows = 0;
  BoxesinTable(w, h, columns, rows);
  const int shown = std::min(256, std::max(0, int(columns) * int(rows)));
  for (int k = 0; k < shown; ++k) {
    const int column = k % columns, row = k / columns;
    Display3::FilledRect3D(mask, Display3::topC, Display3::bottomC, Display3::upC,
                           INTEGER(x + 1 + cellSize * column), INTEGER(y + h - 19 - cellSize * row), cellSize,
                           cellSize, 1, Display::replace);
    DisplayChar(mask, INTEGER(x + 4 - df->minX + cellSize * column), INTEGER(y + h - 16 - df->minY - cellSize * row),
                df, INTEGER(k));
  }
  if (T->state & SETOF(Gadgets::selected))
    Display3::FillPattern(mask, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

void FtAttributes(Fonttable T, Objects::AttrMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    Messages::Answer(M, "FontEditor.NewFonttable");
  } else if (M.id == Objects::get && STREQ(M.name, "Color")) {
    Messages::Answer(M, LONGINT(T->col));
  } else if (M.id == Objects::set && STREQ(M.name, "Color")) {
    if (M.class_ == Objects::Int) {
      T->col = INTEGER(std::clamp<LONGINT>(M.i, 0, 255));
      M.res = 0;
    }
  } else {
    if (M.id == Objects::enum_ && M.Enum != nullptr) {
      M.Enum("Color");
      M.Enum("Cmd");
    }
    Gadgets::framehandle(T, M);
  }
}

void CopyTable(Objects::CopyMsg& M, Fonttable from, Fonttable to) {
  Gadgets::CopyFrame(M, from, to);
  to->col = from->col;
  to->font = nullptr;
  if (from->font != nullptr) {
    // A record of its own; the patterns stay shared.
    to->font = new FontDesc(*from->font);
  }
}

void HandleFonttable(Objects::Object obj, Objects::ObjMsg& M) {
  auto* T = AS<Fonttable>(obj);
  if (T == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M); FM != nullptr && FM->F != nullptr && FM->F != T) return;
  if (auto* D = AS<Display::DisplayMsg*>(&M); D != nullptr && D->device == Display::screen) {
    const INTEGER x = INTEGER(D->x + T->X), y = INTEGER(D->y + T->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(T, x, y, D->dlink, R);
    if (D->F == T && D->id == Display::area) {
      Display3::AdjustMask(R, INTEGER(x + D->u), INTEGER(y + T->H - 1 + D->v), D->w, D->h);
    }
    RestoreTable(T, R, x, y, T->W, T->H);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FtAttributes(T, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FonttableDesc>(T, *C, [&](Fonttable T1) { CopyTable(*C, T, T1); });
  } else {
    Gadgets::framehandle(T, M);
  }
}

void NewFonttable() {
  Fonttable T = new FonttableDesc();
  T->handle = &HandleFonttable;
  T->W = T->H = kTableSize;
  T->col = Display3::upC;
  Objects::NewObj = T;
}

// ---------------------------------------------------------------------------
// Commands

namespace {

Objects::Object PanelGadget(const char* name) {
  return Gadgets::context == nullptr ? nullptr : Gadgets::FindObj(Gadgets::context, name);
}

// The file name of the parameters; " name expected" when there is none.
bool ScanName(Texts::Scanner& S) {
  LONGINT end = 0;
  if (Params::Open(S, end) && (S.class_ == Texts::Name || S.class_ == Texts::String)) return true;
  Out::String(" name expected");
  Out::Ln();
  return false;
}

}  // namespace

void Load() {
  Texts::Scanner S;
  if (!ScanName(S)) return;
  Files::File file = Files::Old(S.s);
  if (file == nullptr) {
    Out::String(" file not found");
    Out::Ln();
    return;
  }
  Files::Rider r{};
  Files::Set(r, file, 0);
  Font f = nullptr;
  LoadFont(f, r);
  if (f == nullptr) return;
  Out::Int(f->used, 0);
  Out::String(" Bytes loaded");
  Out::Ln();
  if (auto* T = AS<Fonttable>(PanelGadget("table"))) T->font = f;
  ShowInPreview(f);
}

// The new file holds the whole font before the old one becomes "<name>.Bak";
// a name too long for its backup is stored without one.
void Store() {
  Texts::Scanner S;
  if (!ScanName(S)) return;
  auto* T = AS<Fonttable>(PanelGadget("table"));
  if (T == nullptr || T->font == nullptr) return;
  const char* name = S.s;
  Files::File file = LEN0(name, kNameMax + 1) > kNameMax ? nullptr : Files::New(name);
  if (file == nullptr) {
    Out::String(" failed");
    Out::Ln();
    return;
  }
  Files::Rider r{};
  Files::Set(r, file, 0);
  StoreFont(T->font, r);
  const bool backup = LEN0(name) + 4 <= kNameMax;
  if (backup) {
    char bak[kNameMax + 1];
    COPY(name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    Files::Rename(name, bak, res);
  }
  Files::Register(file);
  Files::Close(file);
  if (!file->registered) {
    Out::String(" failed");
    Out::Ln();
  } else if (!backup) {
    Out::String(" no backup: name too long");
    Out::Ln();
  }
}

// ---------------------------------------------------------------------------
// Module

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Fonts::Body();
  Pictures::Body();
  Display3::Body();
  Gadgets::Body();
  Out::Body();
  df = new FontDesc();
  for (LONGINT& o : df->offs) o = -1;
  F = Fonts::Default == nullptr ? nullptr : Files::Old(Fonts::Default->name);
  if (F != nullptr) {
    Files::Set(R, F, 0);
    Font f = nullptr;
    LoadFont(f, R);
    if (f != nullptr) df = f;
  }
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Load", &Load}, {"Store", &Store}, {"NewFonttable", &NewFonttable}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewFonttable"};
  return GeneratorLookup(name, generators);
}

}  // namespace FontEditor
