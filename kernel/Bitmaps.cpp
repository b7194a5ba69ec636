/*
 * Draws into byte-per-pixel images whose memory the caller supplies, and copies them between
 * bitmaps or to the screen. Define has to come first, since the drawing routines index data
 * through the width, height and bpl it stores. Filled rectangles and ReplPattern are cut to the
 * bitmap once by Cut, while Dot and CopyPattern test positions themselves. CopyBlock goes through
 * one shared strip buffer whose holder Body creates, so Body must have run before a copy. GetPix
 * and PutPix touch no bitmap and only convert between pixel bytes and packed bytes.
 */
#include "kernel/Bitmaps.hpp"

namespace Bitmaps {

Buffer* buffer;

namespace {

bool done;

inline LONGINT Len(Bitmap B) { return B->bpl * B->height; }

inline void Put(Bitmap B, LONGINT x, LONGINT y, BYTE col, INTEGER mode) {
  BYTE& p = B->data[y * B->bpl + x];
  // Inverting is an exclusive or, so the same dot drawn twice restores the pixel.
  p = mode == Display::invert ? BYTE(p ^ col) : col;
}

// A pattern holds its width, its height, then rows of bpr bytes with the leftmost pixel in the
// lowest bit. With bpr 2, column 9 of row 3 is bit 1 of byte 2 + 6 + 1 = 9.
inline int PatBit(Display::Pattern pat, LONGINT bpr, LONGINT col, LONGINT row) {
  return (pat[2 + row * bpr + col / 8] >> (col % 8)) & 1;
}

// Cuts (x, y, w, h) to the bitmap; false when nothing remains.
bool Cut(Bitmap B, LONGINT& x, LONGINT& y, LONGINT& w, LONGINT& h) {
  // The ends are computed in 64 bits so that x + w cannot overflow. For width 100, x = -5 and w =
  // 20 give columns 0 to 14, so x becomes 0 and w 15. The arguments change only when true is
  // returned.
  int64_t x1 = x > 0 ? x : 0, y1 = y > 0 ? y : 0;
  int64_t x2 = int64_t(x) + w, y2 = int64_t(y) + h;
  if (x2 > B->width) x2 = B->width;
  if (y2 > B->height) y2 = B->height;
  if (x1 >= x2 || y1 >= y2) return false;
  x = LONGINT(x1);
  y = LONGINT(y1);
  w = LONGINT(x2 - x1);
  h = LONGINT(y2 - y1);
  return true;
}

// A source offset for Move: offsets beyond the LONGINT range lie wholly
// outside the data and read as zeros.
LONGINT SourceOffset(int64_t ofs, LONGINT len) {
  return ofs < INT32_MIN || ofs > INT32_MAX ? len : LONGINT(ofs);
}

}  // namespace

void Define(Bitmap B, INTEGER width, INTEGER height, INTEGER depth, BYTE* data) {
  B->width = width;
  B->height = height;
  B->depth = depth;
  B->bpl = width;
  // Only the pointer is kept, so the memory must outlive its use through B; its contents stay as
  // they are until Clear or a drawing changes them.
  B->data = data;
}

LONGINT Get(Bitmap B, LONGINT x, LONGINT y) {
  if (x < 0 || y < 0 || x >= B->width || y >= B->height) return 0;
  return B->data[y * B->bpl + x];
}

void Clear(Bitmap B) {
  if (B->data != nullptr) std::memset(B->data, 0, size_t(Len(B)));
}

void Dot(Bitmap B, LONGINT col, LONGINT x, LONGINT y, INTEGER mode) {
  if (x < 0 || y < 0 || x >= B->width || y >= B->height) return;
  Put(B, x, y, BYTE(col), mode);
}

void ReplConst(Bitmap B, LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h, INTEGER mode) {
  if (!Cut(B, x, y, w, h)) return;
  for (LONGINT r = y; r < y + h; ++r) {
    BYTE* p = B->data + r * B->bpl + x;
    if (mode == Display::invert) {
      for (LONGINT j = 0; j < w; ++j) p[j] ^= BYTE(col);
    } else {
      std::memset(p, BYTE(col), size_t(w));
    }
  }
}

void CopyPattern(Bitmap B, LONGINT col, Display::Pattern pat, LONGINT x, LONGINT y, INTEGER mode) {
  if (pat == nullptr) return;
  const LONGINT pw = pat[0], ph = pat[1], bpr = (pw + 7) / 8;
  if (pw == 0 || ph == 0) return;
  // Computed wide, so that a far position cannot wrap around into the bitmap.
  const bool inside = x >= 0 && y >= 0 && int64_t(x) + pw <= B->width && int64_t(y) + ph <= B->height;
  for (LONGINT i = 0; i < ph; ++i) {
    const int64_t yy = int64_t(y) + i;
    if (!inside && (yy < 0 || yy >= B->height)) continue;
    BYTE* row = B->data + yy * B->bpl;
    for (LONGINT j = 0; j < pw; ++j) {
      const int64_t xx = int64_t(x) + j;
      if (!inside && (xx < 0 || xx >= B->width)) continue;
      // Set bits take or invert the colour; clear bits leave the pixel alone except in replace
      // mode, which zeroes it.
      if (PatBit(pat, bpr, j, i)) {
        row[xx] = mode == Display::invert ? BYTE(row[xx] ^ col) : BYTE(col);
      } else if (mode == Display::replace) {
        row[xx] = 0;
      }
    }
  }
}

void ReplPattern(Bitmap B, LONGINT col, Display::Pattern pat, LONGINT x, LONGINT y, LONGINT w,
                 LONGINT h, INTEGER mode) {
  if (pat == nullptr || w <= 0 || h <= 0) return;
  const LONGINT pw = pat[0], ph = pat[1], bpr = (pw + 7) / 8;
  if (pw == 0 || ph == 0) return;
  const LONGINT y0 = y;  // the pattern's bottom row starts at the rectangle's bottom row
  if (!Cut(B, x, y, w, h)) return;
  for (LONGINT Y = y; Y < y + h; ++Y) {
    // Counting from the uncut y0 keeps the pattern in phase when the bottom is cut off: with y =
    // -3 and ph = 8, bitmap row 0 shows pattern row 3.
    LONGINT prow = MODL(Y - y0, ph);
    BYTE* row = B->data + Y * B->bpl;
    for (LONGINT X = x; X < x + w; ++X) {
      // Columns are counted from the bitmap's left edge, not from x, so fills side by side join
      // without a horizontal break.
      if (PatBit(pat, bpr, MODL(X, pw), prow)) {
        row[X] = mode == Display::invert ? BYTE(row[X] ^ col) : BYTE(col);
      } else if (mode == Display::replace) {
        row[X] = 0;
      }
    }
  }
}

void CopyBlock(Bitmap sB, Bitmap dB, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT dx,
               LONGINT dy) {
  // Cutting the destination on the left or bottom moves the source along with it: dx = -3, sx =
  // 10, w = 20 become dx = 0, sx = 13, w = 17.
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  if (w > dB->width - dx) w = dB->width - dx;
  if (h > dB->height - dy) h = dB->height - dy;
  if (w <= 0 || h <= 0 || sB->data == nullptr || dB->data == nullptr) return;
  // The buffer is made at the first copy, not at start-up, where its pages
  // would be taken whether a bitmap is ever copied or not.
  if (buffer->bytes == nullptr) buffer->bytes = NewBytes(BufSize);
  BYTE* b = buffer->bytes;
  const LONGINT sLen = Len(sB), dLen = Len(dB);
  // As many whole rows as the buffer holds, for instance 65536 / 300 = 218 rows when w is 300.
  const LONGINT rows = h < BufSize / w ? h : BufSize / w;
  auto strip = [&](LONGINT first, LONGINT n) {  // rows first to first + n - 1
    for (LONGINT i = 0; i < n; ++i)
      Displays::Move(sB->data, sLen, SourceOffset((int64_t(sy) + first + i) * sB->bpl + sx, sLen), b,
                     BufSize, i * w, w);
    for (LONGINT i = 0; i < n; ++i)
      Displays::Move2(b, BufSize, i * w, dB->data, dLen, (dy + first + i) * dB->bpl + dx, w);
  };
  if (sB == dB && sy < dy && dy - sy < h) {
    // The destination lies above and overlaps: top strip first.
    LONGINT rest = h;
    while (rest > 0) {
      LONGINT n = rest < rows ? rest : rows;
      // Each strip is read completely before it is written, and going downwards its writes hit
      // only source rows already read. With h = 500 and 218 rows a strip, the strips start at rows
      // 282, 64 and 0.
      strip(rest - n, n);
      rest -= n;
    }
  } else {
    for (LONGINT first = 0; first < h; first += rows) strip(first, h - first < rows ? h - first : rows);
  }
}

void DisplayBlock(Bitmap B, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT dx, LONGINT dy,
                  INTEGER mode) {
  // The display routine draws nothing for a depth other than 8 or for null data, and cuts the
  // block to the clip rectangle itself.
  Display::DisplayBlock(B->data, Len(B), B->depth, B->bpl, sx, sy, w, h, dx, dy, mode);
}

void GetPix(const BYTE* data, LONGINT len, LONGINT& pos, BYTE& b, LONGINT depth) {
  auto at = [&](LONGINT i) -> LONGINT { return i >= 0 && i < len ? data[i] : 0; };
  if (depth == 8) {
    b = BYTE(at(pos));
    ++pos;
  } else if (depth == 4) {
    // The first pixel goes into the low half: pixels 3 and 10 pack to 3 + 16 * 10 = 163, which
    // PutPix splits back into 3 and 10.
    b = BYTE(at(pos) % 16 + 16 * (at(pos + 1) % 16));
    pos += 2;
  } else {
    LONGINT v = 0;
    // Only the lowest bit of each pixel survives, so colour 2 packs as 0; set bits come back from
    // PutPix as 15.
    for (int i = 0; i < 8; ++i) v |= (at(pos + i) & 1) << i;
    b = BYTE(v);
    pos += 8;
  }
}

void PutPix(BYTE* buf, LONGINT& pos, LONGINT limit, BYTE b, LONGINT depth) {
  if (depth == 8) {
    if (pos < limit) buf[pos] = b;
    // pos advances even past limit, so the caller's count stays in step with the packed bytes.
    ++pos;
  } else if (depth == 4) {
    if (pos < limit) buf[pos] = BYTE(b % 16);
    ++pos;
    if (pos < limit) buf[pos] = BYTE(b / 16 % 16);
    ++pos;
  } else {
    for (int i = 0; i < 8; ++i, ++pos)
      if (pos < limit) buf[pos] = (b >> i) & 1 ? 15 : 0;
  }
}

void Body() {
  if (done) return;
  done = true;
  Display::Body();
  Displays::Body();
  buffer = new Buffer();
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Bitmaps
