#include "pictures/FontEditor.hpp"

#include <cstring>

#include "kernel/Fonts.hpp"
#include "texts/Out.hpp"

namespace FontEditor {

Font df;
Files::Rider R;
Files::File F;

namespace {

bool done;

constexpr CHAR kFontId = 0xDB;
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
// Module

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Fonts::Body();
  Pictures::Body();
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
  static const CmdEntry table[] = {{nullptr, nullptr}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {nullptr};
  return GeneratorLookup(name, generators);
}

}  // namespace FontEditor
