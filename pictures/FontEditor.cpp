/*
 * Edits bitmap fonts: a table of 256 codes previews and opens characters, each character becomes a
 * paint document with origin, base and advance lines, and the result goes back into the font's
 * raster and out to a file. LoadFont builds a font and Load hands it to the table and preview
 * gadgets. SelectChar opens a character through CreateCharPict, and StoreCharacter broadcasts a
 * StoreMsg that the table with the same font record answers through StoreCharPict. The raster
 * stays in code order, which MakeRoom relies on. Body must run first, since it sets the label font
 * and the middle-key handler.
 */
#include "pictures/FontEditor.hpp"

#include <algorithm>
#include <cstring>

#include "desktops/Desktops.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "pictures/Pictavo0.hpp"
#include "pictures/PictavoDocs.hpp"
#include "texts/Out.hpp"
#include "texts/Params.hpp"
#include "texts/Tavlin.hpp"

namespace FontEditor {

// Draws the labels in the table cells. It is not the font being edited, which hangs on the table
// as T->font. Body fills it from the default font's file, reading through R and F.
Font df;
Files::Rider R;
Files::File F;

namespace {

// Set before Body calls the other modules, so that a call coming back here during start-up returns
// at once.
bool done;
Objects::Object PanelGadget(const char* name);

// The first byte of a font file: LoadFont refuses a file without it and WriteFont puts it there.
constexpr CHAR kFontId = 0xDB;
constexpr INTEGER kTableSize = 100;  // a new table is this wide and high
constexpr int kNameMax = 63;         // the longest file name
constexpr char kHex[] = "0123456789ABCDEF";

// Rows are padded to whole bytes: 8 pixels take 1 byte, 9 take 2, and a width of 0 takes none.
INTEGER RowBytes(INTEGER w) { return INTEGER((w + 7) / 8); }
// A box 9 wide and 5 high needs 2 * 5 = 10 bytes; an empty box needs 0.
LONGINT PatternBytes(const BoxRec& b) { return LONGINT(RowBytes(b.w)) * b.h; }

// Does not report the end of the file. LoadFont tests r.eof after each group of numbers, before it
// trusts them as counts or indexes.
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
  // size is the room in raster and used the part that is filled. Room grows by doubling from at
  // least 64, so n = 100 on a new font gives 128.
  if (n <= f->size) return;
  LONGINT size = f->size < 64 ? 64 : f->size;
  while (size < n) size *= 2;
  // Growth puts a new array in f->raster, so a pointer into the raster taken before this call must
  // be fetched again afterwards.
  BYTE* raster = NewBytes(size_t(size));
  if (f->raster != nullptr) std::memcpy(raster, f->raster, size_t(f->used));
  f->raster = raster;
  f->size = size;
}

// The smallest rectangle of P holding every pixel that is not 0; false when
// there is none.
bool InkBox(Pictures::Picture P, INTEGER& l, INTEGER& r, INTEGER& b, INTEGER& t) {
  // The bounds start inside out, so the first pixel found sets them all, and right stays -1 when
  // the picture is blank.
  int left = P->width, right = -1, bottom = P->height, top = -1;
  for (int y = 0; y < P->height; ++y) {
    const BYTE* row = P->pixels + LONGINT(y) * P->rowLength;
    int x0 = 0;
    while (x0 < P->width && row[x0] == 0) ++x0;
    // A blank row is left here; past this point the row has a pixel that is not 0, which is what
    // stops the search from the right end.
    if (x0 == P->width) continue;
    int x1 = P->width - 1;
    while (row[x1] == 0) --x1;
    if (x0 < left) left = x0;
    if (x1 > right) right = x1;
    if (y < bottom) bottom = y;
    // Needs no comparison, because y only rises.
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
  // The old length comes from the code's box, so the caller must not write the new width and
  // height into the box before this call.
  const bool present = f->offs[code] >= 0;
  const LONGINT oldBytes = present ? PatternBytes(f->boxes[code]) : 0;
  const LONGINT diff = newBytes - oldBytes;
  int next = code + 1;
  while (next < 256 && f->offs[next] < 0) ++next;
  // Everything from here on has to move: the next character's pattern, or the end of the used
  // bytes when no later code is in the font. For a code that is present this lies behind its own
  // pattern; for a new one it is the place where its pattern goes.
  const LONGINT from = next < 256 ? f->offs[next] : f->used;
  if (!present) f->offs[code] = from;
  if (diff == 0) return;
  Reserve(f, f->used + diff);
  // The two areas overlap, hence memmove. With patterns at 0 and 4 and 10 bytes used, growing the
  // first from 4 to 6 bytes gives diff 2: the 6 bytes at 4 move to 6, the second offset becomes 6
  // and used 12. A shorter pattern gives a negative diff and the tail moves down.
  std::memmove(f->raster + from + diff, f->raster + from, size_t(f->used - from));
  for (int k = next; k < 256; ++k) {
    if (f->offs[k] >= 0) f->offs[k] += diff;
  }
  f->used += diff;
}

// The extents of all characters in the font; the line height follows them.
void Extents(Font f) {
  // The upper bounds start at 0 and so never become negative, while the lower ones take the first
  // character's values and may be positive. One character with x 1, y -2, w 5 and h 9 gives minX
  // 1, maxX 6, minY -2, maxY 7 and height 9.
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
  // height is worked out anew only when an extent has changed. A height read from the file that
  // differs from maxY - minY therefore survives storing a character that stays within the old
  // extents.
  if (maxTop != f->maxY || minLeft != f->minX || minBottom != f->minY || maxRight != f->maxX) {
    f->maxY = INTEGER(maxTop);
    f->minX = INTEGER(minLeft);
    f->minY = INTEGER(minBottom);
    f->maxX = INTEGER(maxRight);
    f->height = INTEGER(f->maxY - f->minY);
  }
}

// Looks the gadget up from the context of the running command. Null when there is no context,
// which the commands treat like a panel without that gadget.
Objects::Object PanelGadget(const char* name) {
  return Gadgets::context == nullptr ? nullptr : Gadgets::FindObj(Gadgets::context, name);
}

}  // namespace

INTEGER Min(INTEGER a, INTEGER b) { return a < b ? a : b; }
INTEGER Max(INTEGER a, INTEGER b) { return a > b ? a : b; }

// An offset below 0 marks a code that is not in the font. A character with an empty pattern still
// has an offset and counts as present.
BOOLEAN InFont(Font f, INTEGER code) {
  return f != nullptr && code >= 0 && code < 256 && f->offs[code] >= 0;
}

// The lowest bit of a byte is its leftmost pixel, and row 0 is the bottom row. With rowBytes 2,
// column 10 of row 2 is bit 2 of byte base + 4 + 1. Nothing is checked here: col and row must lie
// within the character's box.
BOOLEAN Get(Font f, LONGINT base, INTEGER rowBytes, INTEGER col, INTEGER row) {
  return (f->raster[base + LONGINT(row) * rowBytes + col / 8] >> (col % 8)) & 1;
}

// Uses the same bit layout as Get and changes one bit only, leaving its neighbours as they were.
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
  // f stays null until everything has been read, so a caller sees either a whole font or none. The
  // work is done on g, and each early return drops it.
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
  // The count is checked before the loop uses it as a bound, and r.eof before the count is
  // believed.
  bool fits = !r.eof && g->nofRuns >= 0 && g->nofRuns <= 256;
  for (int i = 0; fits && i < g->nofRuns; ++i) {
    g->runs[i].beg = ReadInt(r);
    g->runs[i].end = ReadInt(r);
    // These limits keep the index into present within 0 to 255. A run whose end is not above its
    // beginning names no codes.
    fits = !r.eof && g->runs[i].beg >= 0 && g->runs[i].end <= 256;
  }
  if (!fits) {
    NotAFont();
    return;
  }
  // Gathering the codes first means that a code named by two runs has one box and one pattern, and
  // that both are read in code order whatever the order of the runs.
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
    // With both sides limited to MaxSide, the sum in need stays small enough for the comparison
    // with the file length below.
    if (r.eof || b.w < 0 || b.w > MaxSide || b.h < 0 || b.h > MaxSide) {
      NotAFont();
      return;
    }
    need += PatternBytes(b);
  }
  Files::File file = Files::Base(r);
  // Compares the bytes of all patterns with what is left of the file behind the boxes, before any
  // memory is taken for them.
  if (file == nullptr || need > LONGINT(Files::Length(file)) - Files::Pos(r)) {
    NotAFont();
    return;
  }
  // Rounds the request up to a multiple of 4: 10 bytes become 12.
  Reserve(g, (need + 3) / 4 * 4);
  for (int c = 0; c < 256; ++c) {
    if (!present[c]) continue;
    // Patterns are laid end to end in rising code order. MakeRoom depends on this when it takes
    // the next present code's offset as the place where the bytes to be moved begin.
    g->offs[c] = g->used;
    const LONGINT n = PatternBytes(g->boxes[c]);
    Files::ReadBytes(r, g->raster + g->used, n);
    g->used += n;
  }
  f = g;
}

namespace {

// The runs are the stretches of codes in the font, put into f's runs; one
// reaching code 255 ends at 256. Their number.
int MakeRuns(Font f) {
  // The end of a run is the first code after it: codes 65, 66 and 70 give the runs 65 to 67 and 70
  // to 71, and the result 2. The number is only returned, f->nofRuns is not changed.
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
  return n;
}

// Writes f to r; the end in the raster of the last pattern written.
LONGINT WriteFont(Font f, Files::Rider& r) {
  // The order of the fields must match LoadFont exactly: tag, names, extents, runs, then all
  // boxes, then all patterns.
  Files::Write(r, kFontId);
  Files::Write(r, f->type);
  Files::Write(r, f->family);
  Files::Write(r, f->variant);
  Files::WriteInt(r, f->height);
  Files::WriteInt(r, f->minX);
  Files::WriteInt(r, f->maxX);
  Files::WriteInt(r, f->minY);
  Files::WriteInt(r, f->maxY);
  // Built from the offsets at this moment, so characters added since the font was loaded are
  // included.
  const int n = MakeRuns(f);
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
    // Copied one pattern at a time, so bytes in the raster that belong to no box do not reach the
    // file.
    Files::WriteBytes(r, f->raster + f->offs[c], len);
    // An offset in the raster, not a length of the file: headers, runs and boxes are not counted.
    // A font without characters gives 0.
    end = f->offs[c] + len;
  }
  return end;
}

void ReportStored(LONGINT end) {
  Out::Int(end, 5);
  Out::String(" Bytes stored");
  Out::Ln();
}

}  // namespace

// Leaves the check of the number of runs to the caller; Store makes it against Fonts::MaxRuns
// before it calls WriteFont.
void StoreFont(Font f, Files::Rider& r) { ReportStored(WriteFont(f, r)); }

// ---------------------------------------------------------------------------
// Storing a character

BOOLEAN StoreCharPict(Font f, INTEGER code, Pictures::Picture P, INTEGER orgX, INTEGER baseY,
                      INTEGER advX, INTEGER shiftX, INTEGER shiftY) {
  // False means that nothing was stored. The font is unchanged then, because the tests that can
  // fail come before the first write to it.
  if (f == nullptr || P == nullptr || code < 0 || code > 255) return false;
  BoxRec& box = f->boxes[code];
  INTEGER l = 0, r = 0, b = 0, t = 0;
  if (P->height <= 0 || !InkBox(P, l, r, b, t)) {
    // An empty character keeps its place in the font, or stays out of it.
    box = BoxRec{INTEGER(advX - orgX), 0, 0, 0, 0};
    // The old pattern's bytes stay in the raster without an owner. The box now has length 0, so a
    // later MakeRoom makes the full room for a new pattern.
    Extents(f);
    return true;
  }
  // Both edges belong to the ink: columns 3 to 7 make a width of 5.
  const INTEGER w = INTEGER(r - l + 1), h = INTEGER(t - b + 1);
  if (w > MaxSide || h > MaxSide) return false;
  const INTEGER rowBytes = RowBytes(w);
  // Has to come before the box is filled in, since MakeRoom reads the old width and height there.
  // It may also replace the raster, so the offset and the bytes are looked up only afterwards.
  MakeRoom(f, code, LONGINT(rowBytes) * h);
  // Both lines are measured from the same shifted origin, so the shift drops out of their
  // difference.
  box.dx = INTEGER(advX - orgX);
  // Turns a picture column into a distance from the origin line. With shiftX 3 and orgX 0, ink
  // starting in column 5 gives x = 2; a negative result means ink left of the origin.
  box.x = INTEGER(l - orgX - shiftX);
  box.y = INTEGER(b - baseY - shiftY);
  box.w = w;
  box.h = h;
  // The bytes taken over still hold what stood there before (the next
  // character's pattern, an older pattern of this one): cleared first, so that
  // the bits beyond the width of every row are 0.
  const LONGINT base = f->offs[code];
  std::memset(f->raster + base, 0, size_t(rowBytes) * size_t(h));
  for (INTEGER j = 0; j < h; ++j) {
    const BYTE* row = P->pixels + LONGINT(b + j) * P->rowLength + l;
    // Any colour other than 0 becomes a set bit, as in InkBox.
    for (INTEGER k = 0; k < w; ++k) Put(f, base, rowBytes, k, j, row[k] != 0);
  }
  Extents(f);
  return true;
}

void CharOrg(Font f, INTEGER& x, INTEGER& y) {
  // The origin of a character lies a quarter of the height from the left edge of its picture and a
  // third from the bottom, which leaves room for parts left of the origin or below the base line.
  // Height 12 gives (3, 4). CharDim uses the same fractions, and the two must change together.
  x = INTEGER(DIV<int>(f->height, 4));
  y = INTEGER(DIV<int>(f->height, 3));
}

void CharDim(Font f, INTEGER code, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  // x and y are the lower left corner of the pattern in the picture, w and h the size of the whole
  // picture. The code must be in 0 to 255; CreateCharPict checks it first.
  const BoxRec& b = f->boxes[code];
  x = INTEGER(DIV<int>(f->height, 4) + b.x);
  y = INTEGER(DIV<int>(f->height, 3) + b.y);
  // Leaves space to the right for the advance line as well as the pattern. With height 12, maxX 10
  // and a box with x 1, w 6 and dx 8, the pattern starts at column 4 and the picture is 10 + 8 - 4
  // = 14 wide.
  w = INTEGER(f->maxX + Max(b.w, b.dx) - x);
  h = INTEGER(y + b.h - f->minY + 4);
}

// ---------------------------------------------------------------------------
// Names of character documents

void PostoString(INTEGER code, char* s) {
  // Only the low byte counts, so 219 gives DB and -1 gives FF. s needs room for three characters.
  const int c = code & 0xFF;
  s[0] = kHex[c / 16];
  s[1] = kHex[c % 16];
  s[2] = 0;
}

void ConvertPostoString(INTEGER code, char* s) {
  // The length of the name tells the two forms apart when it is read back: 65 becomes the single
  // character A, while 10 becomes 0A.
  if (code >= 33 && code <= 150) {
    s[0] = char(code);
    s[1] = 0;
  } else {
    PostoString(code, s);
  }
}

void ConvertStringtoPos(const char* s, INTEGER& code) {
  if (s[0] == 0) {
    // An empty name has no code; StoreCharacter takes -1 as the sign to store nothing.
    code = -1;
  } else if (s[1] == 0) {
    // The cast to BYTE keeps characters above 127 from turning into negative codes.
    code = INTEGER(BYTE(s[0]));
  } else {
    auto digit = [](char ch) {
      const char* p = ch == 0 ? nullptr : std::strchr(kHex, ch);
      return p == nullptr ? 16 : int(p - kHex);
    };
    // 0A gives 16 * 0 + 10 = 10. Only the first two characters are looked at.
    code = INTEGER((16 * digit(s[0]) + digit(s[1])) % 256);
  }
}

// ---------------------------------------------------------------------------
// The font table

void BoxesinTable(INTEGER w, INTEGER h, INTEGER& columns, INTEGER& rows) {
  // One pixel on each side is taken off for the table's border, and a cell that does not fit
  // entirely is not counted.
  columns = INTEGER(DIV<int>(w - 2, cellSize));
  rows = INTEGER(DIV<int>(h - 2, cellSize));
}

INTEGER Selected(Font /*f*/, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER mx, INTEGER my) {
  INTEGER columns = 0, rows = 0;
  BoxesinTable(w, h, columns, rows);
  // Rows are counted from the top of the table downwards, though y grows upwards.
  int row = DIV<int>(h + y - my, cellSize), column = DIV<int>(mx - x - 1, cellSize);
  if (row < 0 || column < 0 || columns <= 0 || rows <= 0) return -1;
  // A position in the strip beyond the last whole row or column counts as that last row or column.
  row = std::min<int>(row, rows - 1);
  column = std::min<int>(column, columns - 1);
  // With 10 columns, row 2 and column 3 give code 23. A large table can have more cells than
  // codes, and those cells give -1.
  const int code = columns * row + column;
  return code >= 256 ? INTEGER(-1) : INTEGER(code);
}

namespace {

// The pattern of code drawn dot by dot with its lower left corner at (x, y).
void DrawPattern(Display3::Mask mask, Font f, int code, int x, int y) {
  // Only set bits are drawn, so the background between them stays. The code must be in the font,
  // because its offset is used as it is.
  const BoxRec& b = f->boxes[code];
  const INTEGER rowBytes = RowBytes(b.w);
  for (INTEGER j = 0; j < b.h; ++j)
    for (INTEGER i = 0; i < b.w; ++i)
      if (Get(f, f->offs[code], rowBytes, i, j)) Display3::Dot(mask, Display3::FG, INTEGER(x + i), INTEGER(y + j), Display::replace);
}

}  // namespace

// f is the label font here, not the font being edited. A code from 33 to 150 that f has is shown
// as the character itself, any other as its two hex digits.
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
    // A digit that f lacks is left out and takes no width. With the empty font that Body starts
    // from, a cell simply has no label.
    if (!InFont(f, INTEGER(d))) continue;
    DrawPattern(mask, f, d, x + f->boxes[d].x, oy + f->boxes[d].y);
    if (k == 0) x += f->boxes[d].dx;
  }
}

void DisplayBoxBorder(Font /*f*/, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                      INTEGER code, INTEGER top, INTEGER bottom) {
  INTEGER columns = 0, rows = 0;
  BoxesinTable(w, h, columns, rows);
  // columns is tested before it is used as a divisor. A code whose row is not on show is passed
  // over, as happens when the table is too small for all 256.
  if (code < 0 || columns <= 0 || code / columns >= rows) return;
  const int column = code % columns, row = code / columns;
  Display3::Rect3D(mask, top, bottom, INTEGER(x + 1 + cellSize * column), INTEGER(y + h - 19 - cellSize * row),
                   cellSize, cellSize, 1, Display::replace);
}

void RestoreTable(Fonttable T, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Display3::FilledRect3D(mask, Display3::bottomC, Display3::topC, T->col, x, y, w, h, 1, Display::replace);
  INTEGER columns = 0, rows = 0;
  BoxesinTable(w, h, columns, rows);
  // With no columns or no rows this is 0, so the loop, which divides by columns, is not entered.
  const int shown = std::min(256, std::max(0, int(columns) * int(rows)));
  for (int k = 0; k < shown; ++k) {
    const int column = k % columns, row = k / columns;
    Display3::FilledRect3D(mask, Display3::topC, Display3::bottomC, Display3::upC,
                           INTEGER(x + 1 + cellSize * column), INTEGER(y + h - 19 - cellSize * row), cellSize,
                           cellSize, 1, Display::replace);
    DisplayChar(mask, INTEGER(x + 4 - df->minX + cellSize * column), INTEGER(y + h - 16 - df->minY - cellSize * row),
                df, INTEGER(k));
  }
  // Drawn last, so that the selection pattern lies over the finished cells.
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
      // Values outside the range are drawn to its ends: 300 is stored as 255. An attribute of
      // another class changes nothing and leaves M.res as it came.
      T->col = INTEGER(std::clamp<LONGINT>(M.i, 0, 255));
      M.res = 0;
    }
  } else {
    // Adds the table's own names to the list and then goes on to the frame handler, which also
    // gets every attribute not treated here.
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
  // A frame message addressed to another frame is ignored; one with F null is a broadcast and
  // concerns every table.
  if (auto* FM = AS<Display::FrameMsg*>(&M); FM != nullptr && FM->F != nullptr && FM->F != T) return;
  if (auto* D = AS<Display::DisplayMsg*>(&M); D != nullptr && D->device == Display::screen) {
    const INTEGER x = INTEGER(D->x + T->X), y = INTEGER(D->y + T->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(T, x, y, D->dlink, R);
    if (D->F == T && D->id == Display::area) {
      // v counts from the top line of the frame, so going down means negative values, and T->H - 1
      // brings it to screen coordinates.
      Display3::AdjustMask(R, INTEGER(x + D->u), INTEGER(y + T->H - 1 + D->v), D->w, D->h);
    }
    RestoreTable(T, R, x, y, T->W, T->H);
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M); I != nullptr && I->id == Tavlin::track &&
                                                  I->keys == SETOF(Input::middle) && Gadgets::InActiveArea(T, *I)) {
    const INTEGER x = INTEGER(I->x + T->X), y = INTEGER(I->y + T->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(T, x, y, I->dlink, R);
    SelectChar(T, R, x, y, T->W, T->H, *I);
    I->res = 0;
  } else if (auto* S = AS<StoreMsg*>(&M); S != nullptr && S->charF != nullptr && S->charF->font == T->font) {
    // The fonts are compared as pointers. A character document opened before another font was
    // loaded still holds the old record, so this table does not take it in.
    StoreChar(T, *S);
    S->res = 0;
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
  // The new object is handed over in Objects::NewObj, as NewPreview and NewDoc do it. The table
  // gets its font later, from Load.
  Objects::NewObj = T;
}

// ---------------------------------------------------------------------------
// Character pictures, frames and documents

TrackProc fonttrackMM;

namespace {

constexpr INTEGER kDocW = 250, kDocH = 200;   // an empty character document
constexpr INTEGER kPreviewSize = 50;
constexpr LONGINT kPreviewPixels = 13999;     // the largest picture the preview takes
constexpr INTEGER kZoomStep = 3, kMaxZoom = 16;
constexpr char kMenu[] = "FontEditor.Inc[+] FontEditor.Dec[-]";

Pictures::Picture NewPict(int w, int h) {
  // The product is limited to 2^26 pixels and computed in LONGINT so that it cannot overflow:
  // 16384 by 4096 is just allowed. A refusal is reported here and gives null, which every caller
  // has to test.
  if (w < 1 || h < 1 || w > 16384 || h > 16384 || LONGINT(w) * h > (1L << 26)) {
    Out::String("Not enough free memory");
    Out::Ln();
    return nullptr;
  }
  Pictures::Picture P = nullptr;
  // Depth 8 means one byte a pixel, which is how StoreCharPict and InkBox read the rows.
  Pictavo0::AllocatePictureMem(P, INTEGER(w), INTEGER(h), 8);
  return P;
}

// The screen zoom of a paint frame.
INTEGER ZoomOf(Pictavo::Frame F) {
  INTEGER z = 1;
  Pictavo::GetZoom(F, z);
  return z;
}

void SetMetric(Char C, INTEGER id, INTEGER val) {
  // The metric values are distances from the shifted origin, not picture positions: the line
  // stands in picture column val + shiftX, or row val + shiftY.
  if (id == originLine) C->orgX = val;
  else if (id == baseLine) C->baseY = val;
  else if (id == advanceLine) C->advX = val;
}

INTEGER Metric(Char C, INTEGER id) {
  return id == originLine ? C->orgX : id == baseLine ? C->baseY : C->advX;
}

// Redraws the picture under one metric line: a column for the origin and
// advance lines, a row for the base line.
void RestoreUnder(Char C, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER id, INTEGER val) {
  Pictures::Picture P = C->pict;
  if (id == baseLine) {
    Pictavo::RestorePict(C, mask, x, y, C->W, C->H, 0, INTEGER(val + C->shiftY), P->width, 1);
  } else {
    Pictavo::RestorePict(C, mask, x, y, C->W, C->H, INTEGER(val + C->shiftX), 0, 1, P->height);
  }
}

}  // namespace

Pictures::Picture CreateCharPict(Font f, INTEGER code) {
  if (!InFont(f, code)) {
    // A character not in the font gets a blank picture about a third larger than the font's
    // extents, to be drawn from nothing: an extent of 11 gives 4 * (15 DIV 3) = 20.
    const int w = f == nullptr ? kDocW : 4 * DIV<int>(f->maxX - f->minX + 4, 3);
    const int h = f == nullptr ? kDocH : 4 * DIV<int>(f->maxY - f->minY + 4, 3);
    return NewPict(w, h);
  }
  INTEGER x = 0, y = 0, w = 0, h = 0;
  // Places the pattern where CharOrg puts the origin, so the shifts that NewCharacter takes from
  // the same font fit this picture.
  CharDim(f, code, x, y, w, h);
  Pictures::Picture P = NewPict(w, h);
  if (P == nullptr) return nullptr;
  const BoxRec& b = f->boxes[code];
  const INTEGER rowBytes = RowBytes(b.w);
  for (INTEGER j = 0; j < b.h; ++j)
    for (INTEGER i = 0; i < b.w; ++i)
      if (Get(f, f->offs[code], rowBytes, i, j))
        Pictures::Dot(P, Display3::FG, INTEGER(x + i), INTEGER(y + j), Display::replace);
  return P;
}

Char NewCharacter(Pictures::Picture P, Font f, INTEGER code) {
  Char C = new CharDesc();
  C->handle = &HandleCharacter;
  Pictavo::NewP(C, P);
  C->font = f;
  C->code = code;
  if (f != nullptr) {
    C->advX = code >= 0 && code < 256 ? f->boxes[code].dx : INTEGER(0);
    // The shifts are fixed when the character is opened. Storing any character may change the
    // font's height, so they must not be computed again while this picture is in use.
    CharOrg(f, C->shiftX, C->shiftY);
  }
  return C;
}

void DrawMetricLines(Char C, Display3::Mask mask, INTEGER x, INTEGER y) {
  const INTEGER z = ZoomOf(C);
  // At zoom 1 a line would cover a whole row or column of the picture's pixels, so none is drawn,
  // and HandleMetric offers none to drag.
  if (z <= 1 || C->pict == nullptr) return;
  const INTEGER t = z < 5 ? 1 : 2;
  Pictures::Picture P = C->pict;
  // Cut off at 32767 so that the cast to INTEGER keeps the value: zoom 16 on a width of 3000 would
  // be 48000.
  const LONGINT pw = std::min<LONGINT>(LONGINT(z) * P->width, 32767), ph = std::min<LONGINT>(LONGINT(z) * P->height, 32767);
  INTEGER X = 0, Y = 0;
  Pictavo::PicttoScreen(C, x, y, 0, INTEGER(C->baseY + C->shiftY), X, Y);
  INTEGER X0 = 0, Y0 = 0;
  Pictavo::PicttoScreen(C, x, y, 0, 0, X0, Y0);
  // The base line runs over the full width from the picture's left edge X0; the two upright lines
  // below start at its bottom edge Y0.
  Display3::ReplConst(mask, Display3::red, X0, Y, INTEGER(pw), t, Display::replace);
  for (auto [col, at] : {std::pair{Display3::red, C->orgX}, std::pair{Display3::blue, C->advX}}) {
    Pictavo::PicttoScreen(C, x, y, INTEGER(at + C->shiftX), 0, X, Y);
    Display3::ReplConst(mask, col, X, Y0, t, INTEGER(ph), Display::replace);
  }
}

void HandlePixel(Char C, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  Pictures::Picture P = C->pict;
  INTEGER px = 0, py = 0, X = M.X, Y = M.Y;
  Pictavo::ScreentoPict(C, x, y, X, Y, px, py);
  // The first pixel decides the colour for the whole drag: background turns to foreground,
  // anything else to background. Passing over a pixel twice therefore does not flip it back. The
  // start must be inside the picture, which HandleCharacter checks.
  const INTEGER col = Pictures::Get(P, px, py) == Display3::BG ? Display3::FG : Display3::BG;
  auto paint = [&] {
    Pictures::Dot(P, col, px, py, Display::replace);
    // Tells the frames showing the picture about the pixel; HandleCharacter answers by drawing the
    // metric lines over it again.
    Pictures::Update(P, px, py, 1, 1);
  };
  paint();
  SET keys = M.keys, k = M.keys;
  INTEGER lx = px, ly = py;
  // Ends when all keys are up or when ProcessEvents reports true.
  while (k != 0 && !Display::ProcessEvents()) {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Cross, X, Y);
    Input::Mouse(k, X, Y);
    keys |= k;
    Pictavo::ScreentoPict(C, x, y, X, Y, px, py);
    // Paints once for each new pixel and skips positions outside the picture, so the drag may
    // leave it and return.
    if ((px != lx || py != ly) && px >= 0 && py >= 0 && px < P->width && py < P->height) {
      paint();
      lx = px;
      ly = py;
    }
  }
  // Gives the caller every key that was pressed during the drag, not just the first.
  M.keys = keys;
}

void HandleMetric(Char C, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  M.res = 0;
  if (ZoomOf(C) <= 1) return;
  Pictures::Picture P = C->pict;
  INTEGER px = 0, py = 0, X = M.X, Y = M.Y;
  Pictavo::ScreentoPict(C, x, y, X, Y, px, py);
  INTEGER id = -1;
  // The order decides where lines meet: the base line wins at a crossing, and the origin line wins
  // when origin and advance stand in the same column.
  if (py == C->baseY + C->shiftY) id = baseLine;
  else if (px == C->orgX + C->shiftX) id = originLine;
  else if (px == C->advX + C->shiftX) id = advanceLine;
  if (id < 0) return;
  // Kept so that the drag can be undone when all three keys were pressed.
  const INTEGER old = Metric(C, id);
  Display3::Mask mask = Pictavo::FrameMask(C, x, y);
  SET keys = M.keys, k = M.keys;
  while (k != 0 && !Display::ProcessEvents()) {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Cross, X, Y);
    Input::Mouse(k, X, Y);
    keys |= k;
    Pictavo::ScreentoPict(C, x, y, X, Y, px, py);
    // The position is held inside the picture first and then freed of the shift. In a picture 20
    // wide with shiftX 3, column 40 gives 19 - 3 = 16, and column 0 gives -3.
    const INTEGER val = id == baseLine ? INTEGER(std::clamp<int>(py, 0, P->height - 1) - C->shiftY)
                                       : INTEGER(std::clamp<int>(px, 0, P->width - 1) - C->shiftX);
    if (val == Metric(C, id)) continue;
    // The cursor is taken off before the frame is drawn, and the old line is painted over before
    // the value changes, since Metric is what tells where it stands.
    Tavlin::FadeCursor(Tavlin::Mouse);
    RestoreUnder(C, mask, x, y, id, Metric(C, id));
    SetMetric(C, id, val);
    DrawMetricLines(C, mask, x, y);
  }
  M.keys = keys;
  if (keys == (SETOF(Input::left) | SETOF(Input::middle) | SETOF(Input::right))) {
    SetMetric(C, id, old);
    Gadgets::Update(C);
    return;
  }
  ChangeMsg CM{};
  // Addressed to no single frame: each character frame compares CM.pict with its own picture to
  // see whether the change concerns it.
  CM.F = nullptr;
  CM.res = -1;
  CM.id = id;
  CM.val = Metric(C, id);
  CM.pict = P;
  SetMetric(C, id, old);  // every frame on the picture moves it, this one too
  Display::Broadcast(CM);
}

void CopyCharacter(Objects::CopyMsg& M, Char from, Char to) {
  Pictavo::Copy(M, from, to);
  // The copy points to the same font record, so storing from it reaches the same table.
  to->font = from->font;
  to->code = from->code;
  to->orgX = from->orgX;
  to->baseY = from->baseY;
  to->advX = from->advX;
  to->shiftX = from->shiftX;
  to->shiftY = from->shiftY;
}

void HandleCharacter(Objects::Object obj, Objects::ObjMsg& M) {
  auto* C = AS<Char>(obj);
  if (C == nullptr) return;
  auto* FM = AS<Display::FrameMsg*>(&M);
  if (FM != nullptr && FM->F != nullptr && FM->F != C) return;
  // Only frame messages carry a position. For the others x and y stay 0 and are not used.
  const INTEGER x = FM != nullptr ? INTEGER(FM->x + C->X) : INTEGER(0);
  const INTEGER y = FM != nullptr ? INTEGER(FM->y + C->Y) : INTEGER(0);
  if (auto* I = AS<Tavlin::InputMsg*>(&M); I != nullptr && I->id == Tavlin::track && Gadgets::InActiveArea(C, *I)) {
    // When the frame is locked or the pointer is beside the picture, the middle key goes on to
    // Pictavo::Handle below.
    if (I->keys == SETOF(Input::middle) && Pictavo::InsidePict(C, I->X, I->Y, x, y) && !C->locked) {
      if (fonttrackMM != nullptr) fonttrackMM(C, *I, x, y);
      I->res = 0;
      return;
    }
    if (I->keys == SETOF(Input::right)) {
      Pictavo::selcolor = Display3::blue;
      Pictavo::TrackSelection(C, *I, x, y, C->W, C->H);
      I->res = 0;
      return;
    }
    Pictavo::Handle(C, M);
  } else if (auto* CM = AS<ChangeMsg*>(&M)) {
    if (CM->pict != C->pict) return;
    Display3::Mask mask = Pictavo::FrameMask(C, x, y);
    // Both places are restored because frames differ in what they show: the one being dragged has
    // the line at the new place already, the others still at the old one.
    RestoreUnder(C, mask, x, y, CM->id, Metric(C, CM->id));
    RestoreUnder(C, mask, x, y, CM->id, CM->val);
    SetMetric(C, CM->id, CM->val);
    DrawMetricLines(C, mask, x, y);
  } else if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    // The picture comes first and the lines go over it. They are drawn for the screen only.
    Pictavo::Handle(C, M);
    if (D->device == Display::screen) DrawMetricLines(C, Pictavo::FrameMask(C, x, y), x, y);
  } else if (auto* U = AS<Pictures::UpdateMsg*>(&M)) {
    Pictavo::Handle(C, M);
    if (U->pict == C->pict) DrawMetricLines(C, Pictavo::FrameMask(C, x, y), x, y);
  } else if (auto* CP = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<CharDesc>(C, *CP, [&](Char C1) { CopyCharacter(*CP, C, C1); });
  } else {
    Pictavo::Handle(C, M);
  }
}

// ---- the preview

void PreviewAttributes(Preview F, Objects::AttrMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    Messages::Answer(M, "FontEditor.NewPreview");
  } else {
    Pictavo::FrameAttributes(F, M);
  }
}

void CopyPreview(Objects::CopyMsg& M, Preview from, Preview to) {
  Pictavo::Copy(M, from, to);
  to->font = from->font;
  to->code = from->code;
}

void HandlePreview(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Preview>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M); FM != nullptr && FM->F != nullptr && FM->F != F) return;
  if (auto* U = AS<Pictures::UpdateMsg*>(&M)) {
    // A changed picture that is not the preview's own is taken over if it is small enough. This is
    // how PreviewChar reaches the preview without knowing it: 118 by 118 is 13924 pixels and fits,
    // 120 by 120 is 14400 and does not. A ChangeMsg is dropped further down, since no metric lines
    // are shown here.
    if (U->pict == F->pict || U->pict == nullptr) {
      Pictavo::Handle(F, M);
    } else if (LONGINT(U->pict->width) * U->pict->height <= kPreviewPixels) {
      F->pict = U->pict;
      Gadgets::Update(F);
    }
  } else if (IS<ChangeMsg>(M)) {
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    PreviewAttributes(F, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<PreviewDesc>(F, *C, [&](Preview F1) { CopyPreview(*C, F, F1); });
  } else {
    Pictavo::Handle(F, M);
  }
}

void NewPreview() {
  Preview F = new PreviewDesc();
  F->handle = &HandlePreview;
  Pictures::Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, kPreviewSize, kPreviewSize, 8);
  // Gives the frame a small picture of its own to show until the first update brings a character.
  Pictavo::NewP(F, P);
  F->col = Display3::BG;
  F->code = -1;
  Objects::NewObj = F;
}

void PreviewChar(Font f, INTEGER code) {
  if (f == nullptr) return;
  Pictures::Picture P = CreateCharPict(f, code);
  // No frame shows this new picture yet; the update message is what brings it to the preview.
  if (P != nullptr) Pictures::Update(P, 0, 0, P->width, P->height);
}

// ---- documents

void StoreDoc(Documents::Document /*D*/) {}

void LoadDoc(Documents::Document D) {
  // The document starts as a blank picture without font or code; nothing is read under its name.
  // If the picture is refused, the document stays without content.
  Pictures::Picture P = NewPict(kDocW, kDocH);
  if (P == nullptr) return;
  Char C = NewCharacter(P, nullptr, -1);
  D->W = kDocW;
  D->H = kDocH;
  Documents::Init(D, C);
}

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Documents::Document>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get) {
    if (STREQ(A->name, "Gen")) return Messages::Answer(*A, "FontEditor.NewDoc");
    if (STREQ(A->name, "Adaptive")) return Messages::AnswerBool(*A, true);
    if (STREQ(A->name, "Icon")) return Messages::Answer(*A, "Icons.Picture");
  } else if (auto* P = AS<Display::DisplayMsg*>(&M);
             P != nullptr && P->device == Display::printer && P->id == PictavoDocs::printContents) {
    if (auto* F = AS<Pictavo::Frame>(D->dsc)) {
      if (F->pict == nullptr) {
        HALT(99);
        return;
      }
      // Turns screen pixels into printer pixels by the ratio of the two units: with units of 12
      // and 3, a length of 50 becomes 200. The lower limit of 1 keeps the division from failing
      // when no printer unit is set.
      auto PP = [](LONGINT v) { return INTEGER(v * Display::Unit / std::max<LONGINT>(Printer::Unit, 1)); };
      Display3::Mask mask = new Display3::MaskDesc();
      Display3::Open(mask);
      Display3::Add(mask, Printer::FrameX, Printer::FrameY, Printer::FrameW, Printer::FrameH);
      const INTEGER w = PP(F->pict->width), h = PP(F->pict->height);
      // The picture starts a tenth of the page from the left, and its top edge lies at nine tenths
      // of the page height, whatever its size.
      Printer3::Pict(mask, F->pict, INTEGER(Printer::Width / 10), INTEGER(Printer::Height / 10 * 9 - h), w, h,
                     Display::replace);
      Printer::Page(1);
      return;
    }
  } else if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && L->id == Objects::get &&
                                                 (STREQ(L->name, "DeskMenu") || STREQ(L->name, "SystemMenu") ||
                                                  STREQ(L->name, "UserMenu"))) {
    L->obj = Desktops::NewMenu(kMenu);
    L->res = 0;
    return;
  }
  Documents::Handler(D, M);
}

namespace {

// Supplies handler and name only. The callers set the size and then the content with
// Documents::Init.
Documents::Document NewDocument(const char* name) {
  auto* D = new Documents::DocumentDesc();
  D->handle = &DocHandler;
  D->Load = &LoadDoc;
  D->Store = &StoreDoc;
  COPY(name, D->name);
  return D;
}

}  // namespace

void NewDoc() {
  Documents::Document D = NewDocument("");
  D->W = kDocW;
  D->H = kDocH;
  Objects::NewObj = D;
}

void OpenDoc(Pictures::Picture P, Font f, INTEGER code, const char* name) {
  if (P == nullptr) return;
  Documents::Document D = NewDocument(name);
  Char C = NewCharacter(P, f, code);
  // Small fonts, and pictures without a font, open at zoom 16 and others at 7. A picture 14 wide
  // thus gives a document 224 wide.
  const INTEGER zoom = f == nullptr || f->height <= 20 ? 16 : 7;
  D->X = D->Y = 0;
  D->W = INTEGER(std::min<LONGINT>(LONGINT(zoom) * P->width, 32767));
  D->H = INTEGER(std::min<LONGINT>(LONGINT(zoom) * P->height, 32767));
  Documents::Init(D, C);
  Pictavo::SetZoom(C, zoom);
  Pictavo::SetGrid(C, true);
  Desktops::ShowDoc(D);
  Pictavo::SetZoom(C, zoom);
  Pictavo::BlockSelect();
}

void OpenCharDoc(Fonttable T, INTEGER code) {
  char name[4];
  // The document's name carries the code: StoreCharacter reads it back from there, so a document
  // renamed by the user is stored under the new name's code.
  ConvertPostoString(code, name);
  OpenDoc(CreateCharPict(T->font, code), T->font, code, name);
}

// ---- the table's middle key

void SelectChar(Fonttable T, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                Tavlin::InputMsg& M) {
  auto inside = [&](INTEGER X, INTEGER Y) { return X >= x && Y >= y && X < x + w && Y < y + h; };
  INTEGER X = M.X, Y = M.Y;
  INTEGER code = Selected(df, x, y, w, h, X, Y);
  auto sink = [&](INTEGER c) {
    if (c < 0) return;
    // Swapping the two border colours makes the cell look pressed; raise puts them back.
    DisplayBoxBorder(df, mask, x, y, w, h, c, Display3::bottomC, Display3::topC);
    if (T->font != nullptr) PreviewChar(T->font, c);
  };
  auto raise = [&](INTEGER c) {
    if (c >= 0) DisplayBoxBorder(df, mask, x, y, w, h, c, Display3::topC, Display3::bottomC);
  };
  sink(code);
  SET keys = M.keys, k = M.keys;
  while (k != 0 && !Display::ProcessEvents()) {
    Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, X, Y);
    Input::Mouse(k, X, Y);
    keys |= k;
    // Outside the table the last cell stays pressed, but releasing the keys there opens nothing.
    if (!inside(X, Y)) continue;
    const INTEGER c = Selected(df, x, y, w, h, X, Y);
    if (c == code) continue;
    Tavlin::FadeCursor(Tavlin::Mouse);
    raise(code);
    code = c;
    sink(code);
  }
  Tavlin::FadeCursor(Tavlin::Mouse);
  raise(code);
  M.keys = keys;
  const SET all = SETOF(Input::left) | SETOF(Input::middle) | SETOF(Input::right);
  // All three keys together cancel. A code that is not in the font opens too, with a blank
  // picture, and that is the way to add a character.
  if (keys != all && inside(X, Y) && T->font != nullptr && code >= 0) OpenCharDoc(T, code);
}

void StoreChar(Fonttable T, StoreMsg& M) {
  Char C = M.charF;
  if (C == nullptr || T->font == nullptr) return;
  // The code comes from the message, which took it from the document's name; C->code plays no
  // part. The shifts are the ones the picture was made with.
  if (!StoreCharPict(T->font, M.code, C->pict, C->orgX, C->baseY, C->advX, C->shiftX, C->shiftY)) {
    Out::String(" character too large for a font");
    Out::Ln();
  }
}

// ---- commands of the character documents

namespace {

Char MarkedChar() {
  Documents::Document D = Documents::MarkedDoc();
  return D == nullptr ? nullptr : AS<Char>(D->dsc);
}

// The character frame with the newest selection and its rectangle, else the
// marked document's character and its whole picture.
bool GetSelectedChar(Char& C, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h) {
  SelectMsg S{};
  S.id = Display::get;
  S.F = nullptr;
  S.res = -1;
  // A time below 0 after the broadcast means that no frame had a selection to report.
  S.time = -1;
  S.sel = nullptr;
  Display::Broadcast(S);
  C = S.time >= 0 ? AS<Char>(S.sel) : nullptr;
  // A selection in a frame that is not a character frame gives null here, and the marked document
  // is tried instead.
  if (C != nullptr && C->selkind != Pictavo::noSel) {
    x = C->sx;
    y = C->sy;
    w = C->sw;
    h = C->sh;
    return true;
  }
  C = MarkedChar();
  if (C == nullptr || C->pict == nullptr) return false;
  x = y = 0;
  w = C->pict->width;
  h = C->pict->height;
  return true;
}

bool NewViewer() {
  BOOLEAN b = true;
  Objects::Object box = PanelGadget("newviewer");
  // A new document is the default: it is also chosen when the panel has no such gadget or the
  // gadget gives no Boolean value.
  if (box == nullptr) return true;
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Value", A.name);
  A.res = -1;
  Messages::Send(box, A);
  if (A.res >= 0 && A.class_ == Objects::Bool) b = A.b;
  return b;
}

// Mirrors or turns the area of the selected or marked character.
void Transform(int kind) {
  const bool newviewer = NewViewer();
  Char C = nullptr;
  INTEGER ax = 0, ay = 0, w = 0, h = 0;
  if (!GetSelectedChar(C, ax, ay, w, h)) return;
  Pictures::Picture P = C->pict;
  const int side = std::max(P->width, P->height);
  // Turned in place, the block is turned within its own corner: Q holds just
  // the turned block, h wide and w high. A new document gets the square
  // picture with the turned block at its place there.
  const bool turnHere = kind == 2 && !newviewer;
  Pictures::Picture Q = turnHere ? NewPict(h, w) : kind == 2 ? NewPict(side, side) : NewPict(w, h);
  if (Q == nullptr) return;
  // In a new document the turned block stands at (ay, ax), its old place with the coordinates
  // exchanged. That always lies within the square of the longer side.
  const INTEGER qx = turnHere ? INTEGER(0) : ay, qy = turnHere ? INTEGER(0) : ax;
  if (kind == 0) {
    // Column i goes to column w - 1 - i: with w = 5, column 0 lands in column 4. The rows are
    // mirrored the same way below.
    for (int i = 0; i < w; ++i) Pictavo0::CopyBlock(P, Q, INTEGER(ax + i), ay, 1, h, INTEGER(w - 1 - i), 0, Display::replace);
  } else if (kind == 1) {
    for (int j = 0; j < h; ++j) Pictavo0::CopyBlock(P, Q, ax, INTEGER(ay + j), w, 1, 0, INTEGER(h - 1 - j), Display::replace);
  } else {
    for (int j = 0; j < h; ++j) {
      for (INTEGER i = 0; i < w;) {
        INTEGER col = 0, e = INTEGER(ax + i);
        // Works on stretches of one colour instead of single pixels; e receives the picture column
        // where the stretch ends.
        Pictures::GetRun(P, col, e, INTEGER(ay + j));
        // Cuts the stretch at the block's right edge. With ax 10, w 8 and i 2, a stretch ending at
        // 15 gives 5 - 2 = 3 pixels. The minimum of 1 makes sure that the loop moves on.
        const int n = std::max(1, std::min<int>(e - ax, w) - i);
        // Pixel (i, j) goes to column h - 1 - j and row i. In a block 3 wide and 2 high, (0, 0)
        // goes to (1, 0) and (2, 1) to (0, 2), a quarter turn to the left. Background stretches
        // are not written, so Q has to start out as background.
        if (col != Display3::BG) Pictures::ReplConst(Q, col, INTEGER(qx + h - 1 - j), INTEGER(qy + i), 1, INTEGER(n), Display::replace);
        i = INTEGER(i + n);
      }
    }
  }
  if (newviewer) {
    char name[4];
    ConvertPostoString(C->code, name);
    // The new document keeps font and code, so it can be stored like the first one, whose picture
    // is not touched.
    OpenDoc(Q, C->font, C->code, name);
  } else if (turnHere) {
    // The block's old place is cleared first: a block that is not square
    // leaves no stale pixels beside its turned form.
    Pictures::ReplConst(P, Display3::BG, ax, ay, w, h, Display::replace);
    Pictures::CopyBlock(Q, P, 0, 0, Q->width, Q->height, ax, ay, Display::replace);
    // A square of the longer side covers both the old place and the turned block, so one update is
    // enough.
    const INTEGER n = INTEGER(std::max(w, h));
    Pictures::Update(P, ax, ay, n, n);
  } else {
    Pictures::CopyBlock(Q, P, 0, 0, Q->width, Q->height, ax, ay, Display::replace);
    Pictures::Update(P, ax, ay, Q->width, Q->height);
  }
}

void Zoom(int step) {
  Documents::Document D = Desktops::CurDoc(Gadgets::context);
  auto* F = D == nullptr ? nullptr : AS<Pictavo::Frame>(D->dsc);
  if (F == nullptr) return;
  const INTEGER z = ZoomOf(F);
  // From zoom 1 the steps go 4, 7, 10, 13, 16 and stop there. Downwards, anything below 4 goes to
  // 1.
  const int n = step > 0 ? std::min<int>(z + step, kMaxZoom) : (z >= kZoomStep + 1 ? z + step : 1);
  Pictavo::SetZoom(F, INTEGER(n));
}

}  // namespace

void FlipH() { Transform(0); }
void FlipV() { Transform(1); }
void Turn() { Transform(2); }
void Inc() { Zoom(kZoomStep); }
void Dec() { Zoom(-kZoomStep); }
// Changes the middle key for all character frames at once, as they share the one pointer.
// EditPixels sets it back.
void MoveMetric() { fonttrackMM = &HandleMetric; }
void EditPixels() { fonttrackMM = &HandlePixel; }

void StoreCharacter() {
  Documents::Document D = Documents::MarkedDoc();
  if (D == nullptr) return;
  Char C = AS<Char>(D->dsc);
  if (C == nullptr) return;
  INTEGER code = -1;
  ConvertStringtoPos(D->name, code);
  if (code < 0) return;
  StoreMsg S{};
  // Sent to all frames; the tables whose font is the character's font take it in.
  S.F = nullptr;
  S.res = -1;
  S.charF = C;
  S.code = code;
  Display::Broadcast(S);
  Out::String("Store ");
  Out::String(D->name);
  Out::String("[");
  Out::Int(code, 0);
  Out::String("]");
  Out::Ln();
}

void ShowTeststring() {
  Texts::Scanner S;
  LONGINT end = 0;
  char word[64] = {};
  if (Params::Open(S, end) && S.class_ == Texts::Name) COPY(S.s, word);
  auto* T = AS<Fonttable>(PanelGadget("table"));
  if (T == nullptr || T->font == nullptr) return;
  Font f = T->font;
  LONGINT w = 0;
  // Adds the advances of all codes in the word, in the font or not; the pen below moves by the
  // same amounts.
  for (const char* p = word; *p != 0; ++p) w += f->boxes[BYTE(*p)].dx;
  // The limit is one more than NewPict accepts, so a text too wide is refused there and cannot
  // wrap round in the cast. An empty word gives width 0 and is refused too.
  Pictures::Picture P = NewPict(int(std::min<LONGINT>(w, 16385)), f->maxY - f->minY);
  if (P == nullptr) return;
  // Starts to the right by the font's smallest x, so that a character reaching left of its origin
  // still begins inside the picture. The rows are raised by minY for the same reason: with minY -3
  // the base line is row 3.
  int pen = -f->minX;
  for (const char* p = word; *p != 0; ++p) {
    const int c = BYTE(*p);
    if (InFont(f, INTEGER(c))) {
      const BoxRec& b = f->boxes[c];
      const INTEGER rowBytes = RowBytes(b.w);
      for (INTEGER j = 0; j < b.h; ++j)
        for (INTEGER i = 0; i < b.w; ++i)
          if (Get(f, f->offs[c], rowBytes, i, j))
            Pictures::Dot(P, Display3::FG, INTEGER(pen + b.x + i), INTEGER(b.y - f->minY + j), Display::replace);
    }
    pen += f->boxes[c].dx;
  }
  Documents::Document D = NewDocument("");
  auto* F = new Pictavo::FrameDesc();
  F->handle = &Pictavo::Handle;
  Pictavo::NewP(F, P);
  D->W = INTEGER(std::min<LONGINT>(16L * P->width, 32767));
  D->H = INTEGER(std::min<LONGINT>(16L * P->height, 32767));
  Documents::Init(D, F);
  Pictavo::SetZoom(F, 10);
  Desktops::ShowDoc(D);
  Pictavo::SetGrid(F, true);
}

// ---------------------------------------------------------------------------
// Commands

namespace {

// The file name of the parameters; " name expected" when there is none.
bool ScanName(Texts::Scanner& S) {
  // S is the caller's scanner, and on success the name is in S.s.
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
  // LoadFont has reported the reason by now. The gadgets keep their old font, because they are
  // touched only after a whole font has been read.
  if (f == nullptr) return;
  Out::Int(f->used, 0);
  Out::String(" Bytes loaded");
  Out::Ln();
  // The table is not redrawn: its labels come from df and do not depend on the font loaded.
  if (auto* T = AS<Fonttable>(PanelGadget("table"))) T->font = f;
  if (auto* V = AS<Preview>(PanelGadget("preview"))) {
    V->font = f;
    Gadgets::Update(V);
  }
}

// The new file holds the whole font before the old one becomes "<name>.Bak";
// a name too long for its backup is stored without one. A font file holds
// at most Fonts::MaxRuns runs (the font reader refuses more): a font needing
// more is not written, and the old file stays.
void Store() {
  Texts::Scanner S;
  if (!ScanName(S)) return;
  auto* T = AS<Fonttable>(PanelGadget("table"));
  if (T == nullptr || T->font == nullptr) return;
  const char* name = S.s;
  // Counted before a file is created, so a refusal leaves nothing behind.
  if (MakeRuns(T->font) > Fonts::MaxRuns) {
    Out::String(" failed: more than ");
    Out::Int(Fonts::MaxRuns, 0);
    Out::String(" runs of character codes");
    Out::Ln();
    return;
  }
  Files::File file = LEN0(name, kNameMax + 1) > kNameMax ? nullptr : Files::New(name);
  if (file == nullptr) {
    Out::String(" failed");
    Out::Ln();
    return;
  }
  Files::Rider r{};
  Files::Set(r, file, 0);
  const LONGINT end = WriteFont(T->font, r);
  // The 4 is the length of the ending: a name of 59 characters gives a backup name of 63, which
  // just fits, and one of 60 does not.
  const bool backup = LEN0(name) + 4 <= kNameMax;
  if (backup) {
    char bak[kNameMax + 1];
    COPY(name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    // Comes before Register, which enters the new file under the same name. The result is not
    // tested, so storing goes on when there is no older file to rename.
    Files::Rename(name, bak, res);
  }
  Files::Register(file);
  Files::Close(file);
  // Success is reported only once the new file is registered.
  if (!file->registered) {
    Out::String(" failed");
    Out::Ln();
    return;
  }
  ReportStored(end);
  if (!backup) {
    Out::String(" no backup: name too long");
    Out::Ln();
  }
}

// ---------------------------------------------------------------------------
// Module

void Body() {
  if (done) return;
  done = true;
  // The other modules are set up first, because the lines below already use Fonts::Default and
  // Files.
  Files::Body();
  Fonts::Body();
  Pictures::Body();
  Display3::Body();
  Gadgets::Body();
  Input::Body();
  Tavlin::Body();
  Effects::Body();
  Documents::Body();
  Pictavo::Body();
  Pictavo0::Body();
  PictavoDocs::Body();
  Desktops::Body();
  Printer::Body();
  Printer3::Body();
  Out::Body();
  fonttrackMM = &HandlePixel;
  // An empty font stands in first, so df is not null even if the default font's file is absent or
  // is refused by LoadFont.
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
      {"Load", &Load},
      {"Store", &Store},
      {"StoreCharacter", &StoreCharacter},
      {"ShowTeststring", &ShowTeststring},
      {"NewFonttable", &NewFonttable},
      {"NewPreview", &NewPreview},
      {"NewDoc", &NewDoc},
      {"FlipH", &FlipH},
      {"FlipV", &FlipV},
      {"Turn", &Turn},
      {"Inc", &Inc},
      {"Dec", &Dec},
      {"MoveMetric", &MoveMetric},
      {"EditPixels", &EditPixels}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // These procedures leave a new object in Objects::NewObj. The handlers answer the Gen attribute
  // with the same names, so they must agree with those strings and with the command table.
  static const char* const generators[] = {"NewFonttable", "NewPreview", "NewDoc"};
  return GeneratorLookup(name, generators);
}

}  // namespace FontEditor
