/*
 * Reads one icon of an icon file into a picture and paints its masked pixels in a background
 * colour. Load, which Handle passes on to Converters, checks the directory with ReadDir and
 * chooses an icon by iconIndex. LoadIcon then follows that icon's directory entry to its bitmap
 * and takes header, colour table, colour rows and mask rows in turn. The order is fixed, as each
 * step starts where the rider stopped before. iconIndex and colorMap are shared between loads and
 * set up by Body.
 */
#include "pictures/ICO.hpp"

#include <vector>

#include "pictures/Converters.hpp"
#include "texts/Out.hpp"

namespace ICO {

INTEGER iconIndex;
INTEGER colorMap[256];

namespace {

bool done;

using Converters::Byte;
using Converters::Long;
using Converters::Word;
using Pictures::Picture;

void Line(const char* s) {
  Out::String(s);
  Out::Ln();
}

// Reads the rows of an image of the given bits a pixel, bottom row first,
// each padded to a multiple of 4 bytes; pixel(x, y, value) takes each pixel.
template <typename PixelFn>
bool ReadRows(Files::Rider& R, LONGINT w, LONGINT h, int bits, PixelFn pixel) {
  // Rounds up to whole 32-bit units: 34 pixels of 4 bits give (136 + 31) / 32 * 4 = 20 bytes.
  LONGINT rowBytes = (w * bits + 31) / 32 * 4;
  std::vector<BYTE> line(static_cast<size_t>(rowBytes));
  for (LONGINT y = 0; y < h; ++y) {
    LONGINT at = Files::Pos(R);
    Files::ReadBytes(R, line.data(), rowBytes);
    // A short row ends the reading before any of its pixels is passed on; earlier rows stay.
    if (Files::Pos(R) - at < rowBytes) return false;
    for (LONGINT x = 0; x < w; ++x) {
      LONGINT bit = x * bits;
      // The leftmost pixel has the highest bits: at 4 bits, x = 1 gives shift 0, the low half of
      // byte 0.
      int v = (line[size_t(bit / 8)] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
      pixel(x, y, v);
    }
  }
  return true;
}

LONGINT Load(Objects::FileMsg& M, Picture P) {
  Files::File f = Files::Base(M.R);
  LONGINT start = Files::Pos(M.R);
  INTEGER n = ReadDir(M.R);
  if (n <= 0) {
    Files::Set(M.R, f, start);
    return 0;
  }
  INTEGER k = 1;
  if (n != 1) {
    k = std::min(iconIndex, n);
    Line("MS Windows Icon");
    Out::Int(k, 0);
    Out::String(". Icon of ");
    Out::Int(n, 0);
    Out::String(", ");
  }
  LoadIcon(M.R, k, Converters::background, true, P);
  return Files::Pos(M.R) - start;
}

}  // namespace

INTEGER ReadDir(Files::Rider& R) {
  LONGINT reserved = Word(R), type = Word(R), n = Word(R);
  if (R.eof || reserved != 0 || type != 1) return -1;
  // The mask clears bit 15, so a count is never negative and cannot be mistaken for the -1 above.
  return INTEGER(n & 0x7FFF);
}

void ReadDirEntry(Files::Rider& R, IconDirEntry& e) {
  e.width = INTEGER(Byte(R));
  e.height = INTEGER(Byte(R));
  e.colorCount = INTEGER(Byte(R));
  e.reserved = INTEGER(Byte(R));
  e.planes = INTEGER(Word(R));
  e.bitCount = INTEGER(Word(R));
  e.bytesInRes = Long(R);
  e.imageOffset = Long(R);
}

BOOLEAN ReadBitmapInfoHeader(Files::Rider& R, BitmapInfoHeader& h) {
  h.size = Long(R);
  if (h.size != 40) {
    // Steps back over the size just read, leaving the rider at the header's first byte.
    Files::Set(R, Files::Base(R), Files::Pos(R) - 4);
    return false;
  }
  Converters::ReadInfoFields(R, h);
  return true;
}

void LoadIcon(Files::Rider& R, INTEGER k, INTEGER background, BOOLEAN remap, Picture P) {
  Files::File f = Files::Base(R);
  IconDirEntry e{};
  // Each entry overwrites e, so the k-th one remains after the loop.
  for (INTEGER i = 1; i <= k && !R.eof; ++i) ReadDirEntry(R, e);
  if (R.eof) return;
  LONGINT offset = std::clamp<LONGINT>(e.imageOffset, 0, Files::Length(f));
  Files::Set(R, f, offset);
  BitmapInfoHeader h{};
  if (!ReadBitmapInfoHeader(R, h)) return;
  Out::Int(e.width, 0);
  Out::Char('*');
  Out::Int(e.height, 0);
  Out::String(", ");
  Out::Int(e.colorCount, 0);
  Line(" colors.");
  // The size is the directory entry's, because the height in an icon's bitmap header also counts
  // the mask rows.
  LONGINT w = e.width, ht = e.height;
  int bits = h.bitCount;
  if (w % 2 == 1 || ht % 2 == 1 || w == 0 || ht == 0) {
    Converters::Refuse("Icon dimension not supported");
    return;
  }
  if (bits != 1 && bits != 4 && bits != 8) {
    Converters::Refuse("ICO-format not supported");
    return;
  }
  Pictures::Create(P, INTEGER(w), INTEGER(ht), INTEGER(bits));
  if (P->depth == 0) {
    Converters::Refuse("not enough memory");
    return;
  }
  // A count of 0 stands for the full range of the depth, 256 at 8 bits, which a byte cannot hold.
  LONGINT colours = e.colorCount != 0 ? e.colorCount : LONGINT(1) << bits;
  Converters::ScanCol(R, P, colours, remap, colorMap, 4, true);
  auto colour = [&](LONGINT x, LONGINT y, int v) { Converters::Put(P, x, y, colorMap[v]); };
  if (!ReadRows(R, w, ht, bits, colour)) return;
  auto mask = [&](LONGINT x, LONGINT y, int v) {
    if (v != 0) Converters::Put(P, x, y, background);
  };
  // The mask follows the colour rows and must be applied after them, since it overwrites pixels
  // already put.
  ReadRows(R, w, ht, 1, mask);
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) { Converters::Handle(obj, M, &Load); }
void InitPicture() { Converters::InitPicture(&Handle); }
void NewPicture() { Converters::NewPicture(&Handle); }

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Pictures::Body();
  Out::Body();
  iconIndex = 1;
  for (INTEGER& c : colorMap) c = 0;
}

PROC Commands(const char* name) {
  return Converters::Commands(name, &Body, &InitPicture, &NewPicture);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace ICO
