// Off-screen images of one byte (a palette index) per pixel, drawn into with
// the vocabulary of the screen: dots, filled rectangles, patterns in the three
// modes and block copies; shown on the screen through the palette, and packed
// and unpacked at 1, 4 or 8 bits per pixel for the picture file.
#pragma once

#include "kernel/Display.hpp"

namespace Bitmaps {

struct BitmapDesc;
using Bitmap = BitmapDesc*;

// Pixel (x, y) is data[y * bpl + x]; row 0 is the bottom row.
struct BitmapDesc : gc {
  virtual ~BitmapDesc() = default;
  INTEGER width = 0, height = 0;
  INTEGER depth = 0;  // bits per pixel as handed to the screen
  LONGINT bpl = 0;    // bytes per row (= width)
  BYTE* data = nullptr;
};

// The strip buffer of CopyBlock.
struct Buffer : gc {
  BYTE* bytes = nullptr;  // 65536 bytes, made at the first copy
};

constexpr LONGINT BufSize = 65536;
extern Buffer* buffer;

// The caller supplies data of at least width * height bytes.
void Define(Bitmap B, INTEGER width, INTEGER height, INTEGER depth, BYTE* data);
// The pixel at (x, y); 0 outside the bitmap.
LONGINT Get(Bitmap B, LONGINT x, LONGINT y);
void Clear(Bitmap B);
// Drawing; pixels outside the bitmap are left out.
void Dot(Bitmap B, LONGINT col, LONGINT x, LONGINT y, INTEGER mode);
void ReplConst(Bitmap B, LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h, INTEGER mode);
void CopyPattern(Bitmap B, LONGINT col, Display::Pattern pat, LONGINT x, LONGINT y, INTEGER mode);
void ReplPattern(Bitmap B, LONGINT col, Display::Pattern pat, LONGINT x, LONGINT y, LONGINT w,
                 LONGINT h, INTEGER mode);
void CopyBlock(Bitmap sB, Bitmap dB, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT dx,
               LONGINT dy);
void DisplayBlock(Bitmap B, LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT dx, LONGINT dy,
                  INTEGER mode);
// Packs the next pixels of data (len bytes; beyond it pixels read as 0) into b.
void GetPix(const BYTE* data, LONGINT len, LONGINT& pos, BYTE& b, LONGINT depth);
// Unpacks b into buf at pos, writing only while pos < limit.
void PutPix(BYTE* buf, LONGINT& pos, LONGINT limit, BYTE b, LONGINT depth);

void Body();
PROC Commands(const char* name);

}  // namespace Bitmaps
