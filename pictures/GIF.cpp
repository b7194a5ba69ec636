/*
 * Reads GIF87a and GIF89a data into 8-bit pictures. Load walks the blocks behind the signature and
 * screen descriptor, lets a graphic control extension set the transparency for the image after it,
 * and hands image data to GetData for LZW decoding. There CodeReader delivers codes, the code book
 * expands them into pixel values, and RowOrder chooses the row for each finished line. Descriptors
 * and code book are shared globals, so one load must end before another begins. Failure is
 * reported through a picture depth of 0.
 */
#include "pictures/GIF.hpp"

#include "pictures/Converters.hpp"
#include "texts/Out.hpp"

namespace GIF {

Gif GifImage;
// An entry holds the last value of its string and, as prefix, the code of the string before it;
// prefix -1 marks a single value.
LARGE_STATIC CodePages CB[codeBookSize];

namespace {

bool done;

using Converters::Byte;
using Converters::Word;
using Pictures::Picture;

// Codes of the image data, least significant bit first, across the data
// sub-blocks; the end of the data reads as the end code.
struct CodeReader {
  Files::Rider& R;
  LONGINT left = 0;  // bytes left in the current sub-block
  bool over = false;  // the terminating sub-block was read, or the file ended
  uint32_t bits = 0;
  int have = 0;

  bool NextByte(LONGINT& b) {
    if (over) return false;
    if (left == 0) {
      left = Byte(R);
      if (left == 0 || R.eof) {
        over = true;
        return false;
      }
    }
    b = Byte(R);
    --left;
    if (R.eof) over = true;
    return !R.eof;
  }
  // The next code of size bits, or end when the data are over.
  int Next(int size, int end) {
    // For size 9 two bytes are fetched: the low 9 bits are the code and 7 bits wait for the next
    // call. With codes of at most 12 bits, no more than 19 bits are ever held.
    while (have < size) {
      LONGINT b = 0;
      if (!NextByte(b)) return end;
      bits |= uint32_t(b) << have;
      have += 8;
    }
    int k = int(bits & ((1u << size) - 1));
    bits >>= size;
    have -= size;
    return k;
  }
  // Passes over the rest of the data up to the terminating sub-block.
  void Finish() {
    // Leaves the rider just behind the terminating sub-block, where Load expects the next block's
    // introducer, even if decoding stopped early.
    while (!over) {
      for (; left > 0 && !R.eof; --left) Byte(R);
      left = Byte(R);
      if (left == 0 || R.eof) over = true;
    }
  }
};

// Rows of the picture in the order of the file: from the top down, or in the
// four passes of an interlaced image.
struct RowOrder {
  LONGINT height, y, step;
  bool sequential;
  RowOrder(LONGINT h, bool seq) : height(h), y(h - 1), sequential(seq) {
    step = 8;
    if (h <= 4) {
      for (step = 1; step < h;) step *= 2;
    }
  }
  bool Done() const { return y < 0 || step == 0; }
  void Advance() {
    if (sequential) {
      --y;
      return;
    }
    // Row 0 is the bottom. An interlaced image of height 10 gives y = 9, 1, then 5, then 7, 3,
    // then 8, 6, 4, 2, 0. The loop below moves to the next pass and passes over any that has no
    // row in a low image.
    y -= step == 8 ? 8 : 2 * step;
    while (y < 0 && step > 0) {
      step /= 2;
      y = height - 1 - step;
      if (step == 0) y = -1;
    }
  }
};

LONGINT LoadMsg(Objects::FileMsg& M, Picture P) {
  // Load returns no result and leaves P alone when the signature is wrong, so the depth is cleared
  // first to make a nonzero value mean success.
  P->depth = 0;
  Load(M.R, Converters::background, true, P);
  return P->depth != 0 ? Files::Length(Files::Base(M.R)) : 0;
}

void SkipSubBlocks(Files::Rider& R) {
  for (LONGINT n = Byte(R); n != 0 && !R.eof; n = Byte(R)) {
    for (LONGINT i = 0; i < n && !R.eof; ++i) Byte(R);
  }
}

}  // namespace

BOOLEAN CheckFile(Files::File f) {
  // A rider of its own keeps the caller's position unchanged.
  Files::Rider R{};
  Files::Set(R, f, 0);
  char sig[7] = {};
  for (int i = 0; i < 6; ++i) sig[i] = CHR(Byte(R));
  return !R.eof && (STREQ(sig, "GIF87a") || STREQ(sig, "GIF89a"));
}

void GetLogicalScrDesc(Files::Rider& R, LogicalScrDesc& d) {
  d.width = INTEGER(Word(R));
  d.height = INTEGER(Word(R));
  LONGINT packed = Byte(R);
  d.global = (packed & 0x80) != 0;
  // The low three bits give 2 to 256 colours; a packed byte of 0xF7 means a global table of 2 << 7
  // = 256 entries.
  d.colors = INTEGER(2 << (packed & 7));
  Byte(R);  // background colour index
  Byte(R);  // aspect ratio
}

void GetImageDesc(Files::Rider& R, ImageDesc& d) {
  d.left = INTEGER(Word(R));
  d.top = INTEGER(Word(R));
  d.width = INTEGER(Word(R));
  d.height = INTEGER(Word(R));
  LONGINT packed = Byte(R);
  d.local = (packed & 0x80) != 0;
  d.sequential = (packed & 0x40) == 0;
  d.colors = INTEGER(2 << (packed & 7));
}

void GetCMap(Files::Rider& R, ColorTable& t, INTEGER colors) {
  for (int i = 0; i < colors && i < 256; ++i) {
    t.rgb[i].red = CHR(Byte(R));
    t.rgb[i].green = CHR(Byte(R));
    t.rgb[i].blue = CHR(Byte(R));
  }
}

void GetExtBlock(Files::Rider& R, ExtBlock& e) {
  LONGINT label = Byte(R);
  if (label == 0xF9) {
    Byte(R);  // block size
    // Bit 0 tells whether the index read below is transparent. The setting stays in e until Load
    // clears it after the next image.
    e.transparency = (Byte(R) & 1) != 0;
    Word(R);  // delay
    e.transparent = INTEGER(Byte(R));
  } else if (label == 0xFE) {
    for (LONGINT n = Byte(R); n > 0 && !R.eof; --n) Byte(R);
  }
  SkipSubBlocks(R);
}

void ComputeColors(ColorTable& t, BOOLEAN remap) {
  for (int i = 0; i < 256; ++i) t.map[i] = t.inverse[i] = INTEGER(i);
  if (!remap) return;
  Converters::Palette pal;
  pal.Load();
  for (int i = 0; i < 256; ++i) {
    INTEGER m = pal.Nearest(ORD(t.rgb[i].red), ORD(t.rgb[i].green), ORD(t.rgb[i].blue));
    t.map[i] = m;
    // When several file colours fall on the same palette entry, the last one wins here.
    t.inverse[m] = INTEGER(i);
    t.rgb[i] = {CHR(pal.r[m]), CHR(pal.g[m]), CHR(pal.b[m])};
  }
}

void InitCodeBook(INTEGER codeSize) {
  int clear = 1 << codeSize;
  for (int i = 0; i < codeBookSize; ++i) CB[i] = {INTEGER(i < clear ? i : 0), -1};
}

void GetData(Files::Rider& R, ImageDesc& d, Picture P) {
  int c = Byte(R);
  if (c > 8 || R.eof) {  // pixel values must fit the colour tables
    P->depth = 0;
    return;
  }
  const int clear = 1 << c, end = clear + 1;
  InitCodeBook(INTEGER(c));
  const INTEGER* map = d.table->map;
  const LONGINT width = P->width;
  RowOrder rows(P->height, d.sequential);
  LONGINT x = 0;
  BYTE* line = Converters::Row(P, rows.y);
  auto out = [&](int v) {
    // Pixels beyond the last row are dropped, since line no longer points to a row to fill.
    if (rows.Done()) return;
    line[x++] = BYTE(map[v]);
    if (x == width) {
      x = 0;
      rows.Advance();
      if (!rows.Done()) line = Converters::Row(P, rows.y);
    }
  };
  INTEGER stack[codeBookSize + 1];
  // Outputs the string of code k (followed by extra when extra >= 0); answers
  // its first value.
  auto string = [&](int k, int extra) {
    int n = 0;
    if (extra >= 0) stack[n++] = INTEGER(extra);
    // The chain runs from the last value back to the first, so values are stacked and then output
    // in reverse. A prefix is always a lower code than its entry, which ends the walk.
    while (CB[k].prefix >= 0 && n < codeBookSize) {
      stack[n++] = CB[k].suffix;
      k = CB[k].prefix;
    }
    int first = CB[k].suffix;
    out(first);
    while (n > 0) out(stack[--n]);
    return first;
  };
  CodeReader in{R};
  // With c = 8, clear is 256, end is 257, the first free code is 258 and codes start 9 bits wide.
  int size = c + 1, limit = 1 << size, next = clear + 2;
  int k = in.Next(size, end);
  while (k == clear) k = in.Next(size, end);
  // After a clear code the next code must be a single value.
  int old = k;
  bool going = k < clear;
  if (going) out(k);
  while (going && !rows.Done()) {
    k = in.Next(size, end);
    if (k == clear) {
      // The code book need not be refilled: entries from next upwards are not read until they have
      // been written again.
      size = c + 1;
      limit = 1 << size;
      next = clear + 2;
      old = in.Next(size, end);
      going = old < clear;
      if (going) out(old);
      continue;
    }
    // A code above next has no string yet, so decoding stops and the rows already written remain.
    if (k == end || k > next || (k == next && next >= codeBookSize)) break;
    // A code equal to next stands for the old string followed by its own first value. With c = 2,
    // the codes 4, 1, 6 output 1, then 1 1, and entry 6 becomes suffix 1 with prefix 1.
    int first = k < next ? string(k, -1) : string(old, -1);
    if (k == next) out(first);
    if (next < codeBookSize) {
      CB[next] = {INTEGER(first), INTEGER(old)};
      ++next;
      // Codes widen as soon as next reaches the limit, for instance from 9 to 10 bits at 512. At
      // 12 bits the width stays until a clear code.
      if (next == limit && size < 12) {
        ++size;
        limit = 1 << size;
      }
    }
    old = k;
  }
  in.Finish();
}

void Load(Files::Rider& R, INTEGER background, BOOLEAN remap, Picture P) {
  Files::File f = Files::Base(R);
  if (f == nullptr || !CheckFile(f)) return;
  Gif& g = GifImage;
  for (int i = 0; i < 6; ++i) Byte(R);
  GetLogicalScrDesc(R, g.screen);
  if (g.screen.global) {
    GetCMap(R, g.global, g.screen.colors);
    ComputeColors(g.global, remap);
  }
  g.ext.transparency = false;
  for (;;) {
    LONGINT b = Byte(R);
    if (R.eof) return;
    if (b == '!') {
      GetExtBlock(R, g.ext);
    } else if (b == ',') {
      ImageDesc& d = g.image;
      GetImageDesc(R, d);
      if (d.local) {
        GetCMap(R, d.localTable, d.colors);
        ComputeColors(d.localTable, remap);
        d.table = &d.localTable;
      } else {
        d.table = &g.global;
      }
      if (!Converters::Fits(d.width, d.height)) {
        Converters::Refuse(Converters::tooLarge);
        P->depth = 0;
        return;
      }
      // Every image is created in the same P, so with several images the last one remains.
      Pictures::Create(P, d.width, d.height, 8);
      if (P->depth == 0) return;
      P->handle = &Handle;
      // This must precede the SetColor loop, which copies the table into the picture's own colours
      // when there is no remapping.
      if (g.ext.transparency) {
        LONGINT r, gr, bl;
        Display::GetColor(background, r, gr, bl);
        d.table->rgb[g.ext.transparent & 255] = {CHR(r), CHR(gr), CHR(bl)};
      }
      if (!remap) {
        for (int i = 0; i < 256; ++i) {
          const RGBType& c = d.table->rgb[i];
          Pictures::SetColor(P, INTEGER(i), INTEGER(ORD(c.red)), INTEGER(ORD(c.green)),
                             INTEGER(ORD(c.blue)));
        }
      }
      GetData(R, d, P);
      if (P->depth == 0) return;
      g.ext.transparency = false;
    } else {
      return;
    }
  }
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) { Converters::Handle(obj, M, &LoadMsg); }
void InitPicture() { Converters::InitPicture(&Handle); }
void NewPicture() { Converters::NewPicture(&Handle); }

void Body() {
  if (done) return;
  // Set before the other bodies run, so that a call coming back here returns at once.
  done = true;
  Files::Body();
  Display::Body();
  Pictures::Body();
  Out::Body();
  GifImage = Gif{};
  for (CodePages& e : CB) e = {0, -1};
}

PROC Commands(const char* name) {
  return Converters::Commands(name, &Body, &InitPicture, &NewPicture);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace GIF
