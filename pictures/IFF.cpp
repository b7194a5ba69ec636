/*
 * Reads an interleaved bitmap file into a picture. LoadIFF first walks the chunks of the form,
 * keeping the header's fields and only the positions of colour map and body, so that these chunks
 * may come in any order. After checking what it found, it creates the picture, goes back for the
 * colours, which fill ColorMap, and then decodes the body row by row. Taker delivers the body's
 * bytes, and each row is gathered from its bit planes in a buffer before it is mapped and stored.
 */
#include "pictures/IFF.hpp"

#include <vector>

#include "pictures/Converters.hpp"
#include "texts/Out.hpp"

namespace IFF {

INTEGER ColorMap[256];

namespace {

bool done;

using Converters::Byte;
using Converters::LongBE;
using Converters::WordBE;
using Pictures::Picture;

constexpr INTEGER byteRun1 = 1;

void Line(const char* s) {
  Out::String(s);
  Out::Ln();
}

// The bytes of the body: plain, or ByteRun1 with its counts carried from one
// plane line of a row to the next.
struct Taker {
  Files::Rider& R;
  bool packed;
  LONGINT repeat = 0, literal = 0;
  BYTE last = 0;

  // Delivers one byte per call and keeps the rest of a run in repeat or literal for later calls;
  // false means that the data have ended.
  bool Take(BYTE& b) {
    if (packed && repeat > 0) {
      --repeat;
      b = last;
      return true;
    }
    LONGINT x = Byte(R);
    if (R.eof) return false;
    if (!packed || literal > 0) {
      if (literal > 0) --literal;
      b = last = BYTE(x);
      return true;
    }
    // The count is a signed byte and covers one byte more than its size, the one delivered now.
    // 254 becomes -2, so repeat = 2 and the value comes three times; 2 sets literal = 2, so two
    // more plain bytes follow this one.
    int c = x < 128 ? int(x) : int(x) - 256;
    LONGINT v = Byte(R);
    if (R.eof) return false;
    b = last = BYTE(v);
    if (c <= 0) repeat = -c;
    else literal = c;
    return true;
  }
};

LONGINT Load(Objects::FileMsg& M, Picture P) {
  LONGINT start = Files::Pos(M.R);
  LoadIFF(M.R, Converters::background, true, P);
  return Files::Pos(M.R) - start;
}

}  // namespace

void ReadChunkId(Files::Rider& R, char* id) {
  for (int i = 0; i < 4; ++i) id[i] = CHR(Byte(R));
  // The closing zero lets STREQ compare the four characters as a string.
  id[4] = 0;
}

void ReadChunkHeader(Files::Rider& R, ChunkHeader& h) {
  ReadChunkId(R, h.id);
  h.size = LongBE(R);
}

void ReadILBMHD(Files::Rider& R, ILBMHD& h) {
  h.w = INTEGER(WordBE(R));
  h.h = INTEGER(WordBE(R));
  h.x = INTEGER(WordBE(R));
  h.y = INTEGER(WordBE(R));
  h.planes = INTEGER(Byte(R));
  h.masking = INTEGER(Byte(R));
  h.compression = INTEGER(Byte(R));
  h.pad = INTEGER(Byte(R));
  h.transparentColor = INTEGER(WordBE(R));
  h.xAspect = INTEGER(Byte(R));
  h.yAspect = INTEGER(Byte(R));
  h.pageWidth = INTEGER(WordBE(R));
  h.pageHeight = INTEGER(WordBE(R));
}

void LoadIFF(Files::Rider& R, INTEGER /*background*/, BOOLEAN remap, Picture P) {
  Files::File f = Files::Base(R);
  const LONGINT start = Files::Pos(R), length = Files::Length(f);
  ChunkHeader form;
  ReadChunkHeader(R, form);
  char type[5];
  ReadChunkId(R, type);
  // The form must fill the file exactly: from position 0, a file of 1000 bytes needs a size of
  // 992. Otherwise the rider returns to the start and Load reports 0 bytes read.
  if (R.eof || !STREQ(form.id, "FORM") || form.size != length - 8 - start || !STREQ(type, "ILBM")) {
    Files::Set(R, f, start);
    return;
  }
  // Kept in HUGEINT, as is next below, so that adding a large chunk size cannot overflow.
  const HUGEINT formEnd = HUGEINT(start) + 8 + HUGEINT(form.size);
  ILBMHD hd{};
  LONGINT cmapPos = -1, colours = 0, bodyPos = -1;
  int counted = 0;
  bool header = false;
  while (counted < 3) {
    if (Files::Pos(R) + 8 > formEnd) break;  // the form has ended
    ChunkHeader c;
    ReadChunkHeader(R, c);
    LONGINT at = Files::Pos(R);
    if (R.eof || c.size < 0) return;
    if (STREQ(c.id, "BMHD")) {
      ReadILBMHD(R, hd);
      header = true;
      ++counted;
    } else if (STREQ(c.id, "CMAP")) {
      cmapPos = at;
      colours = c.size / 3;
      ++counted;
    } else if (STREQ(c.id, "BODY")) {
      bodyPos = at;
      ++counted;
    }
    // Chunks of odd size are followed by one pad byte.
    HUGEINT next = HUGEINT(at) + c.size + (c.size & 1);
    // Only the chunk that completes the count may run past the form, for instance a last body
    // without its pad byte; the position is then cut to the form's end.
    if (next > formEnd && counted < 3) return;
    Files::Set(R, f, LONGINT(std::min<HUGEINT>(next, formEnd)));
  }
  // The form is this reader's: a chunk it lacks is its cause.
  if (!header || bodyPos < 0) {
    Converters::Refuse(!header ? "No BMHD chunk" : "No BODY chunk");
    return;
  }
  Line("Amiga InterleaveBitmap (ILBM)");
  Out::Int(hd.w, 0);
  Out::Char('*');
  Out::Int(hd.h, 0);
  Out::String(", ");
  Out::Int(hd.planes, 0);
  Out::String(" planes, ");
  Out::Int(colours, 0);
  Line(" colors.");
  // Taken as unsigned: a stored width of 40000 reaches Fits as 40000, whatever sign hd.w has.
  LONGINT w = LONGINT(uint16_t(hd.w)), h = LONGINT(uint16_t(hd.h));
  if (!Converters::Fits(w, h)) {
    Converters::Refuse(Converters::tooLarge);
    return;
  }
  // Each pixel is gathered in one byte of buf, which has room for 8 planes.
  if (hd.planes < 1 || hd.planes > 8 || hd.compression > byteRun1) {
    Converters::Refuse("Plane depth not supported");
    return;
  }
  if (cmapPos < 0) {
    Converters::Refuse("No CMAP chunk");
    return;
  }
  Pictures::Create(P, INTEGER(w), INTEGER(h), hd.planes);
  if (P->depth == 0) {
    Converters::Refuse("not enough memory");
    return;
  }
  Files::Set(R, f, cmapPos);
  Converters::ScanCol(R, P, colours, remap, ColorMap, 3, false);
  Files::Set(R, f, bodyPos);
  // Every plane line is padded to an even number of bytes.
  const LONGINT lineBytes = (w + 15) / 16 * 2;
  std::vector<BYTE> buf(static_cast<size_t>(w));
  const Converters::ByteMap map(ColorMap);
  Taker in{R, hd.compression == byteRun1};
  // The file's first row is the top one, which has the highest y in the picture.
  for (LONGINT y = h - 1; y >= 0; --y) {
    std::fill(buf.begin(), buf.end(), BYTE(0));
    // Runs may cross from plane to plane but not from row to row, so whatever is left of a count
    // is dropped here.
    in.repeat = in.literal = 0;
    for (int j = 0; j < hd.planes; ++j) {
      for (LONGINT i = 0; i < lineBytes; ++i) {
        BYTE b = 0;
        // When the data end early, the rows already stored stay and the unfinished one is not
        // written.
        if (!in.Take(b)) return;
        Converters::SetPlaneBits(buf.data(), w, i, b, j);
      }
    }
    Converters::PutMapped(P, y, buf.data(), w, map);
  }
}

void Handle(Objects::Object obj, Objects::ObjMsg& M) { Converters::Handle(obj, M, &Load); }
void InitPicture() { Converters::InitPicture(&Handle); }
void NewPicture() { Converters::NewPicture(&Handle); }

void Body() {
  // Later calls return here, so the module's set-up and the clearing of ColorMap happen once.
  if (done) return;
  done = true;
  Files::Body();
  Pictures::Body();
  Out::Body();
  for (INTEGER& c : ColorMap) c = 0;
}

PROC Commands(const char* name) {
  return Converters::Commands(name, &Body, &InitPicture, &NewPicture);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace IFF
