/*
 * Reads a BMP file at a rider's position into a picture of one byte a pixel. Load, which the
 * converter handler runs, clears error and calls LoadBmp; that reads both headers, makes the
 * picture, lets ScanCol fill ColorMap and hands the pixels to LoadRGB or LoadRLE. Both write
 * through ColorMap, so the palette must be read before the pixels. ColorMap, error and W are
 * shared by the whole module, so loads must not overlap, and Body has to open W before anything is
 * reported.
 */
#include "pictures/BMP.hpp"

#include <vector>

#include "pictures/Converters.hpp"
#include "texts/Report.hpp"

namespace BMP {

INTEGER ColorMap[256];
// Set by WriteError and cleared by Load, not by LoadBmp: a direct caller of LoadBmp clears it
// first.
BOOLEAN error;
Texts::Writer W;

namespace {

bool done;

using Converters::Byte;
using Converters::Long;
using Converters::Word;
using Pictures::Picture;

// The rows of a picture in file order: bottom row first, or top row first
// for a negative height.
struct Rows {
  Picture P;
  bool topDown;
  LONGINT Y(LONGINT row) const { return topDown ? P->height - 1 - row : row; }
  void Put(LONGINT x, LONGINT row, INTEGER col) const { Converters::Put(P, x, Y(row), col); }
};

// Plain rows, each padded to a multiple of 4 bytes; a file that ends early
// keeps the rows read whole, the others left as a picture is made (0).
void LoadRGB(Files::Rider& R, const Rows& rows, int bits) {
  Picture P = rows.P;
  // Rounds the bits up to whole 32-bit units: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
  // units, 8 bytes.
  LONGINT rowBytes = (LONGINT(P->width) * bits + 31) / 32 * 4;
  std::vector<BYTE> line(static_cast<size_t>(rowBytes));
  const Converters::ByteMap map(ColorMap);
  // The rows come in blocks of the file; a row that lies in one is taken
  // where it lies.
  Converters::Bytes in(R);
  for (LONGINT row = 0; row < P->height; ++row) {
    const BYTE* p = nullptr;
    LONGINT got = in.Take(p, rowBytes);
    // A row that crosses the end of a block is pieced together in line; k = 0 means the file has
    // ended.
    if (got < rowBytes && got > 0) {
      std::copy(p, p + got, line.begin());
      for (LONGINT k = 1; got < rowBytes && k > 0; got += k) {
        k = in.Take(p, rowBytes - got);
        std::copy(p, p + k, line.begin() + got);
      }
      p = line.data();
    }
    if (got < rowBytes) {
      // Clears the cut-off row too, since CreateToFill leaves it to this loop to set every pixel.
      for (; row < P->height; ++row) std::memset(Converters::Row(P, rows.Y(row)), 0, size_t(P->width));
      break;
    }
    if (bits == 8) {
      Converters::PutMapped(P, rows.Y(row), p, P->width, map);
      continue;
    }
    BYTE* out = Converters::Row(P, rows.Y(row));
    for (LONGINT x = 0; x < P->width; ++x) {
      // The leftmost pixel is in the highest bits: at 1 bit, x = 10 is bit 5 of byte 1.
      int v = bits == 4 ? (p[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15 : (p[x / 8] >> (7 - x % 8)) & 1;
      out[x] = map.to[v];
    }
  }
  // The blocks read ahead, and Load measures the length by the rider's position.
  in.Leave();
}

// Run-length coded rows, 8 or 4 bits a pixel, until the end code or the end
// of the file.
void LoadRLE(Files::Rider& R, const Rows& rows, int bits) {
  LONGINT x = 0, y = 0;
  for (;;) {
    LONGINT n = Byte(R), c = Byte(R);
    // Byte answers 0 past the end, which would pass for an end-of-row code.
    if (R.eof) return;
    if (n > 0) {
      for (LONGINT i = 0; i < n; ++i, ++x) {
        // A 4-bit run alternates the two halves of c: n = 5 with c = 12H gives 1, 2, 1, 2, 1.
        int v = bits == 8 ? int(c) : i % 2 == 0 ? int(c >> 4) : int(c & 15);
        // Put drops pixels outside the picture, so runs and jumps need no check of their own.
        rows.Put(x, y, ColorMap[v]);
      }
    } else if (c == 0) {
      ++y;
      x = 0;
    } else if (c == 1) {
      return;
    } else if (c == 2) {
      x += Byte(R);
      y += Byte(R);
    } else {
      LONGINT b = 0;
      for (LONGINT i = 0; i < c; ++i, ++x) {
        if (bits == 8) {
          rows.Put(x, y, ColorMap[Byte(R)]);
        } else {
          if (i % 2 == 0) b = Byte(R);
          rows.Put(x, y, ColorMap[i % 2 == 0 ? b >> 4 : b & 15]);
        }
      }
      // Five 4-bit pixels take 3 bytes, so one filler byte follows.
      LONGINT bytes = bits == 8 ? c : (c + 1) / 2;
      if (bytes % 2 == 1) Byte(R);  // runs fill whole 16-bit words
    }
    // y equal to the height goes on, so that an end code after the last row is still consumed.
    if (y > rows.P->height) return;  // nothing more can be drawn
  }
}

// Answers the bytes consumed, or 0 after an error; a foreign signature also gives 0, as LoadBmp
// puts the rider back.
LONGINT Load(Objects::FileMsg& M, Picture P) {
  error = false;
  LONGINT start = Files::Pos(M.R);
  LoadBmp(M.R, true, P);
  return error ? 0 : Files::Pos(M.R) - start;
}

}  // namespace

// Leaves the rider 14 bytes further on; the caller sets it back before loading.
BOOLEAN CheckFile(Files::Rider& R) {
  FileHeader h;
  ScanFileHeader(R, h);
  return STREQ(h.type, "BM");
}

void WriteError(const char* msg) {
  if (const char* name = Converters::Refusing()) {
    Texts::WriteString(W, name);
    Texts::WriteString(W, ": ");
  }
  Texts::WriteString(W, msg);
  Texts::WriteLn(W);
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
  error = true;
}

void ScanFileHeader(Files::Rider& R, FileHeader& h) {
  h.type[0] = CHR(Byte(R));
  h.type[1] = CHR(Byte(R));
  h.type[2] = 0;
  h.size = Long(R);
  // Two unused words are skipped to reach the offset at byte 10.
  Word(R);
  Word(R);
  h.offset = Long(R);
}

void ScanBitmapHeader(Files::Rider& R, BitmapHeader& h) {
  h.size = Long(R);
  Converters::ReadInfoFields(R, h);
}

void LoadBmp(Files::Rider& R, BOOLEAN remap, Picture P) {
  Files::File f = Files::Base(R);
  LONGINT start = Files::Pos(R);
  FileHeader fh;
  ScanFileHeader(R, fh);
  if (!STREQ(fh.type, "BM") || R.eof) {
    Files::Set(R, f, start);
    return;
  }
  BitmapHeader bh;
  ScanBitmapHeader(R, bh);
  int bits = bh.bitCount;
  if (bits != 1 && bits != 4 && bits != 8) {
    WriteError("BMP-format not supported");
    return;
  }
  // Widened before the sign changes, as the lowest 32-bit height has no positive counterpart in 32
  // bits.
  HUGEINT height = bh.height < 0 ? -HUGEINT(bh.height) : bh.height;
  // Must come before the casts to INTEGER below, which rely on sides of at most 16384.
  if (!Converters::Fits(bh.width, height)) {
    WriteError(Converters::tooLarge);
    return;
  }
  // Plain rows set every pixel, as LoadRGB does.
  if (bh.compression == none) Pictures::CreateToFill(P, INTEGER(bh.width), INTEGER(height), INTEGER(bits));
  else Pictures::Create(P, INTEGER(bh.width), INTEGER(height), INTEGER(bits));
  if (P->depth == 0) {
    WriteError("not enough memory");
    return;
  }
  P->handle = &Handle;
  LONGINT length = Files::Length(f);
  // The palette follows the information header, whose stored size counts: 14 + 40 = 54 for a file
  // at 0, more for longer headers.
  HUGEINT palette = HUGEINT(start) + 14 + HUGEINT(uint32_t(bh.size));
  if (palette < length) {
    Files::Set(R, f, LONGINT(palette));
    // A count of 0 stands for the full palette, 16 entries at 4 bits; ScanCol stops at 256.
    LONGINT n = bh.clrUsed > 0 ? bh.clrUsed : LONGINT(1) << bits;
    Converters::ScanCol(R, P, n, remap, ColorMap, 4, true);
  }
  HUGEINT data = HUGEINT(start) + HUGEINT(uint32_t(fh.offset));
  // An offset past the end is held at the file's length, where the loaders find no bytes.
  Files::Set(R, f, LONGINT(std::min<HUGEINT>(data, length)));
  Rows rows{P, bh.height < 0};
  if (bh.compression == rle8) {
    LoadRLE(R, rows, 8);
  } else if (bh.compression == rle4) {
    LoadRLE(R, rows, 4);
  } else if (bh.compression == none) {
    LoadRGB(R, rows, bits);
  } else {
    WriteError("BMP-format not supported");
  }
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) { Converters::Handle(obj, M, &Load); }
void InitPicture() { Converters::InitPicture(&Handle); }
void NewPicture() { Converters::NewPicture(&Handle); }

void Body() {
  if (done) return;
  // Set before the other bodies run, so that a call coming back here returns at once.
  done = true;
  Files::Body();
  Texts::Body();
  Pictures::Body();
  for (INTEGER& c : ColorMap) c = 0;
  error = false;
  Texts::OpenWriter(W);
}

PROC Commands(const char* name) {
  return Converters::Commands(name, &Body, &InitPicture, &NewPicture);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace BMP
