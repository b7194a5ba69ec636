#include "pictures/TGA.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "pictures/Converters.hpp"
#include "texts/Out.hpp"

namespace TGA {

INTEGER colorMap[256];

namespace {

bool done;

using Converters::Byte;
using Converters::Word;
using Pictures::Picture;

constexpr LONGINT headerSize = 18;
constexpr const char* errorFile = "Error.Pict";
// The room past a line's end for the stores of a whole run.
constexpr size_t pastEnd = 128;

void Line(const char* s) {
  Out::String(s);
  Out::Ln();
}

// The pixels of the file in turn, rows from the bottom or, with the origin
// bit, from the top; n the number put so far. Runs set 16 pixels (short
// ones, where the row has room) or 128 (any, in Packets, the line having
// room for them past its end), those past the run being set again by what
// follows; Finish clears them again in a row the file leaves unfinished,
// and the rows after it. A row is made in a line of its
// own and goes to the picture whole (past the cache with the 256-bit
// instructions), as the many short stores of the packets into a new
// picture would each wait for their part of its memory to be fetched.
class Rows {
 public:
  Rows(Picture P, bool topDown)
      : P_(P), topDown_(topDown), map_(colorMap), own_(size_t(P->width) + pastEnd), line_(own_.data()) {
    Start();
  }
  Picture P() const { return P_; }
  HUGEINT Count() const { return HUGEINT(row_) * P_->width + x_; }
  HUGEINT Total() const { return HUGEINT(P_->width) * P_->height; }
  void Put(INTEGER col) {
    line_[x_] = map_.to[col & 255];
    if (++x_ == P_->width) NextRow();
  }
  // n pixels of one colour, across rows; no more than are left.
  void Run(HUGEINT n, INTEGER col) {
    const BYTE c = map_.to[col & 255];
    while (n > 0 && row_ < P_->height) {
      LONGINT k = LONGINT(std::min<HUGEINT>(n, P_->width - x_));
      if (k <= 16 && P_->width - x_ >= 16) Converters::Fill16(line_ + x_, c);  // the most frequent
      else std::memset(line_ + x_, c, size_t(k));
      n -= k;
      x_ += k;
      if (x_ == P_->width) NextRow();
    }
  }
  // The n values at p, across rows; no more than are left.
  void PutBytes(const BYTE* p, LONGINT n) {
    while (n > 0 && row_ < P_->height) {
      LONGINT k = std::min(n, LONGINT(P_->width - x_));
      Converters::MapBytes(line_ + x_, p, k, map_);
      p += k;
      n -= k;
      x_ += k;
      if (x_ == P_->width) NextRow();
    }
  }
  // The packets that lie whole in the block at in and in the row, put
  // straight from the block; the others are left to the caller. Where it is
  // in the picture is kept in locals, which the bytes it writes cannot change
  // (the line it writes is always the same).
  // It is made twice, with and without the 256-bit instructions, which set a
  // run in fewer steps.
  void Packets(Converters::Bytes& in) {
    if (Converters::Wide()) PacketsWide(in);
    else PacketsIn<false>(in);
  }
  [[gnu::target("avx2")]] void PacketsWide(Converters::Bytes& in) { PacketsIn<true>(in); }
  template <bool wide>
  [[gnu::always_inline]] void PacketsIn(Converters::Bytes& in) {
    const BYTE* p = nullptr;
    const LONGINT avail = in.Peek(p), w = P_->width, height = P_->height;
    const BYTE* const to = map_.to;
    BYTE* const line = line_;
    LONGINT k = 0, x = x_;
    bool more = row_ < height;  // kept here, as the bytes written might be it
    // Past the n values just put; at the row's end, on to the next row.
    auto advance = [&](LONGINT n) {
      x += n;
      if (x == w) {
        x_ = x;
        NextRow();
        x = 0;
        more = row_ < height;
      }
    };
    // While the block holds a whole packet of any length, a packet is put
    // in the same steps whatever it is: the 4 bytes after the header mapped,
    // the first of them set 128 times (any run) and the 4 mapped ones over
    // them for a packet of raw bytes (most are that short), the rest of a
    // longer one mapped after them. The line has room past its end for these
    // stores; the bytes set past the packet are set again by what follows.
    // Which way each packet goes is seldom guessed well, and the steps that
    // do not depend on it cost less than a wrong guess.
    while (more && k + 2 + 128 <= avail) {
      const LONGINT h = p[k], n = (h & 0x7F) + 1;
      if (n > w - x) break;
      uint32_t raw, mapped = 0;
      std::memcpy(&raw, p + k + 1, 4);
#pragma GCC unroll 4
      for (unsigned i = 0; i < 32; i += 8) mapped |= uint32_t(to[(raw >> i) & 255]) << i;
      const BYTE c = BYTE(mapped);
      if constexpr (wide) Converters::Fill128Wide(line + x, &c);
      else Converters::Fill128(line + x, c);
      const uint32_t runs = -uint32_t(h >> 7);  // all bits for a run
      const uint32_t first = (0x01010101U * c & runs) | (mapped & ~runs);
      std::memcpy(line + x, &first, 4);
      if (uint64_t(h - 4) < 0x80 - 4) Converters::MapBytes(line + x + 4, p + k + 5, n - 4, map_);  // raw, longer
      k += 2 + (h & ((h >> 7) - 1));  // 2 for a run, 1 + n for raw bytes, with no branch
      advance(n);
    }
    // The packets near the block's end.
    while (more && k + 2 <= avail) {
      const LONGINT h = p[k], n = (h & 0x7F) + 1;
      if (n > w - x) break;
      if ((h & 0x80) != 0) {
        const BYTE* c = to + p[k + 1];
        if constexpr (wide) Converters::Fill128Wide(line + x, c);
        else Converters::Fill128(line + x, *c);
        k += 2;
      } else {
        if (k + 1 + n > avail) break;
        Converters::MapBytes(line + x, p + k + 1, n, map_);
        k += 1 + n;
      }
      advance(n);
    }
    x_ = x;
    in.Skip(k);
  }
  // Up to n values read from the file into buf and put; false when the file
  // ended first.
  bool Read(Files::Rider& R, BYTE* buf, LONGINT n) {
    LONGINT at = Files::Pos(R);
    Files::ReadBytes(R, buf, n);
    LONGINT got = Files::Pos(R) - at;
    PutBytes(buf, got);
    return got == n;
  }
  // The rest of the picture after the pixels put, left as a picture is made
  // (0).
  void Finish() {
    if (row_ >= P_->height) {
      Fence();
      return;
    }
    std::memset(line_ + x_, 0, size_t(P_->width - x_));
    PutLine();
    Fence();
    const LONGINT after = P_->height - 1 - row_;  // the rows after it in file order
    BYTE* first = Converters::Row(P_, topDown_ ? 0 : row_ + 1);
    std::memset(first, 0, size_t(after) * size_t(P_->width));
  }

 private:
  void Start() { Line(); }
  void NextRow() {
    PutLine();
    x_ = 0;
    ++row_;
    Line();
  }
  void Line() {
    if (row_ < P_->height) to_ = Converters::Row(P_, topDown_ ? P_->height - 1 - row_ : row_);
  }
  // The line to its row.
  void PutLine() {
    if (Converters::Wide()) PutWide();
    else std::memcpy(to_, line_, size_t(P_->width));
  }
  [[gnu::target("avx2")]] void PutWide() { Converters::CopyPastCache(to_, line_, P_->width); }
  static void Fence() {
    if (Converters::Wide()) _mm_sfence();
  }
  Picture P_;
  bool topDown_;
  Converters::ByteMap map_;
  LONGINT x_ = 0, row_ = 0;
  std::vector<BYTE> own_;
  BYTE* line_;           // where the row being read is made
  BYTE* to_ = nullptr;   // its row in the picture
};

// Run-length packets; a file that ends early leaves the picture decoded so
// far in "Error.Pict".
void LoadPackets(Files::Rider& R, Rows& rows) {
  const HUGEINT total = rows.Total();
  Converters::Bytes in(R);
  while (rows.Count() < total) {
    rows.Packets(in);
    if (rows.Count() >= total) break;
    LONGINT h = in.Next();
    if (in.eof()) break;
    LONGINT n = LONGINT(std::min<HUGEINT>((h & 0x7F) + 1, total - rows.Count()));
    if ((h & 0x80) != 0) {
      LONGINT v = in.Next();
      if (in.eof()) break;
      rows.Run(n, INTEGER(v));
      continue;
    }
    // The bytes of the packet that the file holds are put.
    while (n > 0) {
      const BYTE* p = nullptr;
      const LONGINT k = in.Take(p, n);
      if (k == 0) break;
      rows.PutBytes(p, k);
      n -= k;
    }
    if (n > 0) break;
  }
  in.Leave();
  rows.Finish();
  const HUGEINT i = rows.Count();
  if (i >= total) return;
  Picture P = rows.P();
  DataFieldError();
  Out::Int(LONGINT(i % P->width), 0);
  Out::Ln();
  Out::Int(LONGINT(i / P->width), 0);
  Out::Ln();
  if (!Converters::StorePicture(P, errorFile)) Line("failed");
  Out::String("OOPS");
}

// The file's colours in the picture: mapped onto the nearest display colours
// (the picture keeps the display palette), or kept in its colour table.
void MapColors(Picture P, bool remap) {
  Converters::Palette pal;
  pal.Load();
  for (int i = 0; i < 256; ++i) {
    colorMap[i] = INTEGER(i);
    if (!remap) continue;
    const Pictures::ColorTableDesc c = P->colorTable[i];
    colorMap[i] = pal.Nearest(c.red, c.green, c.blue);
  }
  if (!remap) return;
  for (int i = 0; i < 256; ++i) {
    Pictures::SetColor(P, INTEGER(i), INTEGER(pal.r[i]), INTEGER(pal.g[i]), INTEGER(pal.b[i]));
  }
}

LONGINT Load(Objects::FileMsg& M, Picture P) {
  LONGINT start = Files::Pos(M.R);
  LoadTga(M.R, true, P);
  return Files::Pos(M.R) - start;
}

// A Targa file has no magic number: its header is taken as one when its
// fields hold values that Targa files use, so that a file of another format
// is left to its own reader without a word.
bool Recognised(const Header& h) {
  auto oneOf = [](int v, std::initializer_list<int> l) { return std::find(l.begin(), l.end(), v) != l.end(); };
  return h.colorMapType <= 1 && oneOf(h.imageType, {0, 1, 2, 3, 9, 10, 11, 32, 33}) && h.width > 0 &&
         h.height > 0 && oneOf(h.pixelDepth, {8, 15, 16, 24, 32}) &&
         (h.colorMapType == 0 || oneOf(h.entrySize, {15, 16, 24, 32}));
}

}  // namespace

BOOLEAN GetTgaHeader(Files::Rider& R, Header& h) {
  Files::File f = Files::Base(R);
  if (Files::Length(f) - Files::Pos(R) < headerSize) return false;
  h.idLength = INTEGER(Byte(R));
  h.colorMapType = INTEGER(Byte(R));
  h.imageType = INTEGER(Byte(R));
  h.firstEntry = Word(R);
  h.mapLength = Word(R);
  h.entrySize = INTEGER(Byte(R));
  h.xOrigin = Word(R);
  h.yOrigin = Word(R);
  h.width = Word(R);
  h.height = Word(R);
  h.pixelDepth = INTEGER(Byte(R));
  h.descriptor = INTEGER(Byte(R));
  if (!Recognised(h)) return false;
  switch (h.imageType) {
    case 0:
      Converters::Refuse("Type 0: No image data.");
      return false;
    case 11:
    case 32:
    case 33:
      Converters::Refuse("Targa type not supported.");
      return false;
    default:
      break;
  }
  // The line of the header names the file on the converter path: a refusal
  // below ends it with the cause. Its items go to the output with its end.
  Texts::Writer& W = Out::W;
  if (const char* name = Converters::Refusing()) {
    Texts::WriteString(W, name);
    Texts::WriteString(W, ": ");
  }
  Texts::WriteString(W, "Targa Type ");
  Texts::WriteInt(W, h.imageType, 0);
  if (h.mapLength > 256) {
    Line(" Palette size too large; color depth not supported.");
    return false;
  }
  Texts::WriteInt(W, h.mapLength - h.firstEntry, 5);
  Texts::WriteString(W, " colors. ");
  bool colourMapped = h.imageType == mapped || h.imageType == mappedRLE;
  if (colourMapped && h.entrySize != 24) {
    Line("Bad palette color size.");
    return false;
  }
  Texts::WriteInt(W, h.width, 0);
  Texts::WriteString(W, " by ");
  Texts::WriteInt(W, h.height, 0);
  // Pixels of 8 bits are colour indices or grey levels: true colour takes more.
  if (h.pixelDepth != 8 || h.imageType == trueColor || h.imageType == trueColorRLE) {
    Line("Unsupported color depth.");
    return false;
  }
  Texts::WriteInt(W, 8, 3);
  Texts::WriteString(W, "-bit image depth.");
  for (INTEGER i = 0; i < h.idLength; ++i) Texts::Write(W, CHR(Byte(R)));
  Out::Ln();
  return true;
}

void GetPalette(Files::Rider& R, Picture P, const Header& h) {
  if (h.imageType == grey) {
    for (int i = 0; i < 256; ++i) Pictures::SetColor(P, INTEGER(i), INTEGER(i), INTEGER(i), INTEGER(i));
  }
  // The map holds its length of entries, the first of them for index firstEntry.
  LONGINT bytes = (h.entrySize + 7) / 8;
  if (h.colorMapType == 0) return;
  for (LONGINT i = 0; i < h.mapLength; ++i) {
    if (h.imageType == grey) {
      for (LONGINT k = 0; k < bytes; ++k) Byte(R);
      continue;
    }
    LONGINT b = Byte(R), g = Byte(R), r = Byte(R), at = h.firstEntry + i;
    if (at < 256) Pictures::SetColor(P, INTEGER(at), INTEGER(r), INTEGER(g), INTEGER(b));
  }
}

void LoadTga(Files::Rider& R, BOOLEAN remap, Picture P) {
  Files::File f = Files::Base(R);
  LONGINT start = Files::Pos(R);
  Header h{};
  if (!GetTgaHeader(R, h)) {
    Files::Set(R, f, start);
    return;
  }
  if (!Converters::Fits(h.width, h.height)) {
    Line(Converters::tooLarge);
    return;
  }
  Pictures::CreateToFill(P, INTEGER(h.width), INTEGER(h.height), 8);
  if (P->depth == 0) {
    Line("not enough memory");
    return;
  }
  GetPalette(R, P, h);
  MapColors(P, remap);
  Rows rows(P, (h.descriptor & 0x20) != 0);
  if (h.imageType == mappedRLE) {
    LoadPackets(R, rows);
    return;
  }
  // Missing bytes read as 0, the colour a picture is made with.
  // The byte that found the end is put too, as 0.
  std::vector<BYTE> buf(size_t(h.width));
  for (LONGINT y = 0; y < h.height && !R.eof; ++y) {
    if (!rows.Read(R, buf.data(), h.width)) rows.Put(0);
  }
  rows.Finish();
}

void DataFieldError() { Line("Broken file in image data field."); }

void Handle(Objects::Object obj, Objects::ObjMsg& M) { Converters::Handle(obj, M, &Load); }
void InitPicture() { Converters::InitPicture(&Handle); }
void NewPicture() { Converters::NewPicture(&Handle); }

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Pictures::Body();
  Out::Body();
  for (int i = 0; i < 256; ++i) colorMap[i] = INTEGER(i);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"InitPicture", &InitPicture},
                                   {"NewPicture", &NewPicture},
                                   {"DataFieldError", &DataFieldError}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace TGA
