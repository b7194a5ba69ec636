// What the readers of foreign picture files share: the bound on the size of a
// picture, the nearest display colour, palettes read with remapping, numbers
// of either byte order, the converter handler and the two entry points every
// reader offers, and storing a picture file without losing the old one.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gadgets/Pictures.hpp"
#include "kernel/Display.hpp"
#include "kernel/FileBackup.hpp"
#include "kernel/Files.hpp"
#include "kernel/Lang.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Objects.hpp"
#include "texts/Out.hpp"
#include "texts/Texts.hpp"

namespace Converters {

// Colour of transparent and missing pixels: the text background.
constexpr INTEGER background = 14;
// The largest picture a reader makes: each side 1 to maxSide, at most maxPixels.
constexpr LONGINT maxSide = 16384;
constexpr HUGEINT maxPixels = HUGEINT(1) << 26;
constexpr const char* tooLarge = "picture too large";

inline bool Fits(HUGEINT w, HUGEINT h) {
  return w >= 1 && h >= 1 && w <= maxSide && h <= maxSide && w * h <= maxPixels;
}

// The distance of two colours: the squares of the differences and of the
// largest difference.
inline LONGINT Distance(LONGINT dr, LONGINT dg, LONGINT db) {
  LONGINT m = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
  return dr * dr + dg * dg + db * db + m * m;
}

// Whether the processor has the 256-bit integer instructions: the loops over
// many values below then take them, with the same results as the plain ones.
inline bool Wide() {
  static const bool wide = __builtin_cpu_supports("avx2") != 0;
  return wide;
}

// The distance of entry i of a palette to a colour.
[[gnu::always_inline]] inline LONGINT DistanceTo(const LONGINT* r, const LONGINT* g, const LONGINT* b, int i,
                                                 LONGINT R, LONGINT G, LONGINT B) {
  const LONGINT dr = R - r[i], dg = G - g[i], db = B - b[i];
  const LONGINT ar = dr < 0 ? -dr : dr, ag = dg < 0 ? -dg : dg, ab = db < 0 ? -db : db;
  LONGINT m = ar > ag ? ar : ag;
  m = m > ab ? m : ab;
  return dr * dr + dg * dg + db * db + m * m;  // Distance, in steps the compiler runs side by side
}

// Components of 0..255 keep each distance below 2^18: it goes with its entry
// in the low 8 bits of one value, and the smallest value is the first entry
// of the smallest distance, found in one loop that the compiler runs on
// several entries at once.
[[gnu::always_inline]] inline INTEGER NearestKey(const LONGINT* r, const LONGINT* g, const LONGINT* b, LONGINT R,
                                                 LONGINT G, LONGINT B) {
  LONGINT best = 0x7FFFFFFF;
  for (int i = 0; i < 256; ++i) {
    const LONGINT key = DistanceTo(r, g, b, i, R, G, B) << 8 | i;
    best = key < best ? key : best;
  }
  return INTEGER(best & 0xFF);
}
[[gnu::target("avx2")]] inline INTEGER NearestKeyWide(const LONGINT* r, const LONGINT* g, const LONGINT* b,
                                                      LONGINT R, LONGINT G, LONGINT B) {
  return NearestKey(r, g, b, R, G, B);
}

// A copy of the display palette and the nearest of its entries to a colour:
// entries from 0 up, the first of equal distances winning.
struct Palette {
  LONGINT r[256], g[256], b[256];
  void Load() {
    for (int i = 0; i < 256; ++i) Display::GetColor(i, r[i], g[i], b[i]);
  }
  // The distance of entry i to a colour.
  LONGINT DistanceTo(int i, LONGINT R, LONGINT G, LONGINT B) const {
    return Converters::DistanceTo(r, g, b, i, R, G, B);
  }
  INTEGER Nearest(LONGINT R, LONGINT G, LONGINT B) const {
    if ((R | G | B) & ~0xFF) return NearestAnyColour(R, G, B);
    return Wide() ? NearestKeyWide(r, g, b, R, G, B) : NearestKey(r, g, b, R, G, B);
  }
  // The same for components out of 0..255: the distances first, then the
  // first smallest.
  INTEGER NearestAnyColour(LONGINT R, LONGINT G, LONGINT B) const {
    LONGINT d[256];
    for (int i = 0; i < 256; ++i) d[i] = DistanceTo(i, R, G, B);
    INTEGER best = 0;
    for (int i = 1; i < 256; ++i) {
      if (d[i] < d[best]) best = INTEGER(i);
    }
    return best;
  }
};

inline INTEGER Nearest(LONGINT r, LONGINT g, LONGINT b) {
  Palette p;
  p.Load();
  return p.Nearest(r, g, b);
}

// ---- Refusals

// A reader that recognised its own signature and does not read the file
// says why; readers of other formats stay silent. On the converter path the
// line begins with the file's name, so that the one line left names the file
// and the cause. Refusing answers the name (nullptr outside a conversion)
// for readers writing with a writer of their own; Refuse writes a line
// through Out.
inline const char* Refusing() {
  if (Pictures::cP == nullptr) return nullptr;
  Pictures::cSaid = true;
  return Pictures::cName;
}
inline void Refuse(const char* why) {
  if (const char* name = Refusing()) {
    Out::String(name);
    Out::String(": ");
  }
  Out::String(why);
  Out::Ln();
}

// ---- Numbers

inline LONGINT Byte(Files::Rider& R) {
  CHAR c = 0;
  Files::Read(R, c);
  return R.eof ? 0 : ORD(c);
}
inline LONGINT Word(Files::Rider& R) { return Byte(R) | Byte(R) << 8; }  // little-endian
inline LONGINT Long(Files::Rider& R) {
  uint32_t lo = uint32_t(Word(R)), hi = uint32_t(Word(R));
  return LONGINT(lo | hi << 16);
}
inline LONGINT WordBE(Files::Rider& R) {
  LONGINT hi = Byte(R);
  return hi << 8 | Byte(R);
}
inline LONGINT LongBE(Files::Rider& R) {
  uint32_t hi = uint32_t(WordBE(R)), lo = uint32_t(WordBE(R));
  return LONGINT(hi << 16 | lo);
}

// The bytes of a file from a rider's position on, read in blocks and taken
// one by one as Byte takes them: 0 and eof once the file has ended. Leave
// puts the rider where reading them one by one would have left it. The
// block is the one kept from the reading before, when no other reading
// holds it: the file's bytes then go to memory that is mapped and in the
// cache, which the host copies them to several times faster than to new
// memory.
class Bytes {
 public:
  explicit Bytes(Files::Rider& R) : R_(R), base_(Files::Pos(R)) {
    Spare& s = TheSpare();
    shared_ = !s.taken;
    if (shared_) {
      s.taken = true;
      buf_ = s.block.data();
    } else {
      own_.resize(kBlock);
      buf_ = own_.data();
    }
  }
  ~Bytes() {
    if (shared_) TheSpare().taken = false;
  }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  LONGINT Next() {
    if (at_ == len_ && !Fill()) return 0;
    return buf_[at_++];
  }
  // Up to n of the next bytes at p, as many as lie together (none when the
  // file has ended).
  LONGINT Take(const BYTE*& p, LONGINT n) {
    if (at_ == len_ && !Fill()) return 0;
    const LONGINT k = std::min(n, len_ - at_);
    p = buf_ + at_;
    at_ += k;
    return k;
  }
  // The next bytes that lie together, at p, without taking them (none when
  // the file has ended); Skip takes k of them.
  LONGINT Peek(const BYTE*& p) {
    if (at_ == len_ && !Fill()) return 0;
    p = buf_ + at_;
    return len_ - at_;
  }
  void Skip(LONGINT k) { at_ += k; }
  bool eof() const { return eof_; }
  void Leave() {
    Files::Set(R_, Files::Base(R_), base_ + at_);
    if (eof_) Byte(R_);  // the read that found the end
  }

 private:
  static constexpr LONGINT kBlock = 65536;
  bool Fill() {
    if (eof_) return false;
    base_ += len_;
    at_ = len_ = 0;
    Files::Set(R_, Files::Base(R_), base_);
    const LONGINT want = std::min<HUGEINT>(kBlock, std::max<HUGEINT>(Files::Length(Files::Base(R_)) - base_, 0));
    if (want > 0) Files::ReadBytes(R_, buf_, want);
    len_ = want > 0 ? Files::Pos(R_) - base_ : 0;
    eof_ = len_ <= 0;
    if (eof_) len_ = 0;
    return !eof_;
  }
  struct Spare {
    std::vector<BYTE> block = std::vector<BYTE>(kBlock);
    bool taken = false;
  };
  static Spare& TheSpare() {
    thread_local Spare s;
    return s;
  }
  Files::Rider& R_;
  LONGINT base_;  // the file position of buf_[0]
  LONGINT at_ = 0, len_ = 0;
  bool eof_ = false;
  bool shared_;
  std::vector<BYTE> own_;  // the block when the spare one is taken
  BYTE* buf_;
};

// A decimal number written in a file, held at a billion: larger than any
// size or value a reader takes.
inline LONGINT Decimal(const char* s) {
  constexpr LONGINT cap = 1000000000;
  bool neg = *s == '-';
  if (neg) ++s;
  LONGINT v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = LONGINT(std::min<HUGEINT>(cap, HUGEINT(v) * 10 + (*s - '0')));
  return neg ? -v : v;
}

// The fields after the size of a bitmap's 40-byte information header, as
// BMP files and icons hold it.
template <typename Header>
void ReadInfoFields(Files::Rider& R, Header& h) {
  h.width = Long(R);
  h.height = Long(R);
  h.planes = INTEGER(Word(R));
  h.bitCount = INTEGER(Word(R));
  h.compression = Long(R);
  h.sizeImage = Long(R);
  h.xPels = Long(R);
  h.yPels = Long(R);
  h.clrUsed = Long(R);
  h.clrImportant = Long(R);
}

// ---- Pictures

// The pixels of row y (0 at the bottom).
inline BYTE* Row(Pictures::Picture P, LONGINT y) { return P->pixels + HUGEINT(y) * P->rowLength; }

inline void Put(Pictures::Picture P, LONGINT x, LONGINT y, INTEGER col) {
  if (x >= 0 && y >= 0 && x < P->width && y < P->height) Row(P, y)[x] = BYTE(col);
}

// Sets bit plane of the pixels that the set bits of b stand for, b being
// byte i of a plane line (the leftmost pixel in bit 7) of a row of w pixels.
inline void SetPlaneBits(BYTE* buf, LONGINT w, LONGINT i, LONGINT b, int plane) {
  for (int k = 0; k < 8 && b != 0; ++k) {
    LONGINT x = i * 8 + k;
    if (x < w && (b & (0x80 >> k)) != 0) buf[x] |= BYTE(1 << plane);
  }
}

// Sets the 16 bytes at p to v: a run of up to 16 bytes in a row that has
// room for 16, the bytes past the run being set again by what follows.
inline void Fill16(BYTE* p, BYTE v) {
  const uint64_t x = 0x0101010101010101ULL * v;
  std::memcpy(p, &x, 8);
  std::memcpy(p + 8, &x, 8);
}

// The same for 64 bytes, that is any PCX run, and for 128, any TGA run.
inline void Fill64(BYTE* p, BYTE v) {
  for (int k = 0; k < 64; k += 16) Fill16(p + k, v);
}
inline void Fill128(BYTE* p, BYTE v) {
  Fill64(p, v);
  Fill64(p + 64, v);
}

// The same with the 256-bit instructions, the value read from v: 16, 64 or 128
// bytes.
[[gnu::target("avx2")]] inline void Fill16Wide(BYTE* p, const BYTE* v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_set1_epi8(char(*v)));
}
[[gnu::target("avx2")]] inline void Fill64Wide(BYTE* p, const BYTE* v) {
  const __m256i x = _mm256_set1_epi8(char(*v));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), x);
}
[[gnu::target("avx2")]] inline void Fill128Wide(BYTE* p, const BYTE* v) {
  Fill64Wide(p, v);
  Fill64Wide(p + 64, v);
}

// n bytes from s to d, d's 32-byte blocks stored past the cache (fenced by
// the caller): the finished rows of a reader that makes them in a line of
// its own, as the memory of a new picture is seldom in the cache.
[[gnu::target("avx2")]] inline void CopyPastCache(BYTE* d, const BYTE* s, LONGINT n) {
  LONGINT i = std::min<LONGINT>(n, (32 - LONGINT(reinterpret_cast<uintptr_t>(d) & 31)) & 31);
  std::memcpy(d, s, size_t(i));
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), v);
  }
  std::memcpy(d + i, s + i, size_t(n - i));
}

// The tables of the wide lookup below, made from a map of 256 bytes: for each
// pair of 16-byte quarters of the map (values 32k to 32k + 31), table 2k holds
// the upper quarter and table 2k + 1 both quarters XOR-ed, each twice over,
// as a 256-bit register takes them.
using WideTables = BYTE[16][32];
inline void MakeWideTables(const BYTE* map, WideTables& t) {
  for (int k = 0; k < 8; ++k) {
    for (int l = 0; l < 16; ++l) {
      const BYTE lo = map[32 * k + l], hi = map[32 * k + 16 + l];
      t[2 * k][l] = t[2 * k][l + 16] = hi;
      t[2 * k + 1][l] = t[2 * k + 1][l + 16] = BYTE(lo ^ hi);
    }
  }
}

// The colour map of a reader in bytes, as the pixels take it, with its wide
// tables; identity when it maps every value to itself.
struct ByteMap {
  BYTE to[256];
  bool identity = true;
  alignas(32) WideTables wide;
  explicit ByteMap(const INTEGER* map) {
    for (int c = 0; c < 256; ++c) {
      to[c] = BYTE(map[c]);
      identity = identity && to[c] == c;
    }
    MakeWideTables(to, wide);
  }
};

// n bytes at to from the n values at from through map; to may be from.
inline void MapBytesPlain(BYTE* to, const BYTE* from, LONGINT n, const BYTE* map) {
  for (LONGINT i = 0; i < n; ++i) to[i] = map[from[i]];
}

// The same, 32 values at a time, through the tables t of map. A shuffle looks
// a table up by the low 4 bits of each value and answers 0 where the index
// has its top bit set: the pair of quarters that bits 5 to 7 choose gives
// its upper quarter, XOR-ed with both quarters where bit 4 is clear (the
// index (v & 1FH) + 70H keeps its top bit clear then); of the eight pairs,
// three rounds of blends by bits 5, 6 and 7 keep the one of the value. That
// is 16 shuffles, 8 XORs and 7 blends for 32 values.
[[gnu::target("avx2")]] inline void MapBytesWide(BYTE* to, const BYTE* from, LONGINT n, const WideTables& tables,
                                                 const BYTE* map) {
  const __m256i* t = reinterpret_cast<const __m256i*>(tables);
  const __m256i low = _mm256_set1_epi8(15), five = _mm256_set1_epi8(0x1F), lift = _mm256_set1_epi8(0x70);
  LONGINT i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i lo = _mm256_and_si256(v, low), gate = _mm256_add_epi8(_mm256_and_si256(v, five), lift);
    const __m256i bit5 = _mm256_slli_epi16(v, 2), bit6 = _mm256_add_epi8(v, v);
    __m256i pair[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      pair[k] = _mm256_xor_si256(_mm256_shuffle_epi8(_mm256_loadu_si256(t + 2 * k), lo),
                                 _mm256_shuffle_epi8(_mm256_loadu_si256(t + 2 * k + 1), gate));
    }
    __m256i four[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) four[k] = _mm256_blendv_epi8(pair[2 * k], pair[2 * k + 1], bit5);
    const __m256i half0 = _mm256_blendv_epi8(four[0], four[1], bit6);
    const __m256i half1 = _mm256_blendv_epi8(four[2], four[3], bit6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_blendv_epi8(half0, half1, v));
  }
  MapBytesPlain(to + i, from + i, n - i, map);
}

inline void MapBytes(BYTE* to, const BYTE* from, LONGINT n, const BYTE* map) {
  if (Wide() && n >= 32) {
    alignas(32) WideTables t;
    MakeWideTables(map, t);
    MapBytesWide(to, from, n, t, map);
  } else {
    MapBytesPlain(to, from, n, map);
  }
}
inline void MapBytes(BYTE* to, const BYTE* from, LONGINT n, const ByteMap& map) {
  if (map.identity) {
    if (to != from && n > 0) std::memmove(to, from, size_t(n));
  } else if (Wide() && n >= 32) {
    MapBytesWide(to, from, n, map.wide, map.to);
  } else {
    MapBytesPlain(to, from, n, map.to);
  }
}

// Writes row y of P from the w file values of buf through the colour map.
inline void PutMapped(Pictures::Picture P, LONGINT y, const BYTE* buf, LONGINT w, const ByteMap& map) {
  MapBytes(Row(P, y), buf, w, map);
}

// Reads a palette of a entries (at most 256) at R: entrySize bytes each,
// red, green, blue first or (bgr) blue, green, red first. With remapping map
// entry l becomes the nearest display colour and the picture keeps the
// display palette; without, the colours go into the picture's table.
inline void ScanCol(Files::Rider& R, Pictures::Picture P, LONGINT a, bool remap, INTEGER* map,
                    int entrySize, bool bgr) {
  LONGINT n = std::min<LONGINT>(a, 256);
  Palette pal;
  if (remap) pal.Load();
  for (LONGINT l = 0; l < n; ++l) {
    LONGINT c0 = Byte(R), c1 = Byte(R), c2 = Byte(R);
    for (int k = 3; k < entrySize; ++k) Byte(R);
    LONGINT r = bgr ? c2 : c0, g = c1, b = bgr ? c0 : c2;
    if (remap) {
      map[l] = pal.Nearest(r, g, b);
      Pictures::SetColor(P, INTEGER(l), INTEGER(pal.r[l]), INTEGER(pal.g[l]), INTEGER(pal.b[l]));
    } else {
      map[l] = INTEGER(l);
      Pictures::SetColor(P, INTEGER(l), INTEGER(r), INTEGER(g), INTEGER(b));
    }
  }
}

// ---- Characters of a file or of a text stored in it

// A source of characters: the file itself, or a text stored in the file in
// the system's text format (a map that was edited and stored as a text).
// Positions are file positions; setting one reported before reads from there
// again.
struct CharRider {
  BOOLEAN eof = false;
  Files::Rider file{};
  Texts::Text text = nullptr;  // the text kind
  Texts::Reader reader{};
  LONGINT start = 0;  // where the picture started

  void Read(CHAR& ch) {
    if (text == nullptr) {
      Files::Read(file, ch);
      eof = file.eof;
    } else {
      eof = reader.eot || Texts::Pos(reader) >= text->len;
      ch = 0;
      if (!eof) Texts::Read(reader, ch);
    }
    if (eof) ch = 0;
  }
  // Up to n characters into p; the number read.
  LONGINT ReadBytes(BYTE* p, LONGINT n) {
    if (text == nullptr) {
      LONGINT at = Files::Pos(file);
      Files::ReadBytes(file, p, n);
      LONGINT got = Files::Pos(file) - at;
      eof = got < n;
      return got;
    }
    LONGINT got = 0;
    for (CHAR ch = 0; got < n; ++got) {
      Read(ch);
      if (eof) break;
      p[got] = BYTE(ch);
    }
    return got;
  }
  LONGINT Pos() { return text == nullptr ? Files::Pos(file) : start + Texts::Pos(reader); }
  void Set(LONGINT pos) {
    eof = false;
    if (text == nullptr) Files::Set(file, Files::Base(file), pos);
    else Texts::OpenReader(reader, text, std::clamp<LONGINT>(pos - start, 0, text->len));
  }
};

// Opens r at start of R's file: a text block (after a document header when
// docHeader allows one) is read as a text, anything else as the file.
inline void OpenCharRider(Files::Rider& R, CharRider& r, LONGINT start, bool docHeader) {
  constexpr int documentTag = 0xF7;  // the first byte of a document's tag
  Files::File f = Files::Base(R);
  Files::Rider q{};
  Files::Set(q, f, start);
  CHAR ch = 0;
  Files::Read(q, ch);
  if (docHeader && !q.eof && ORD(ch) == documentTag) {
    Texts::ReadDocHeader(q);
    Files::Read(q, ch);
  }
  r = CharRider{};
  r.start = start;
  if (!q.eof && ch == Texts::TextBlockId) {
    Texts::Text T = new Texts::TextDesc();
    LONGINT len = 0;
    Texts::Load(T, f, Files::Pos(q), len);
    r.text = T;
    Texts::OpenReader(r.reader, T, 0);
  } else {
    Files::Set(r.file, f, start);
  }
}

// A load through a character rider opened on the message's rider: the
// bytes consumed as the rider counts them, and the message's rider set after
// them.
template <typename Rider>
LONGINT LoadChars(Objects::FileMsg& M, Pictures::Picture P,
                  void (*open)(Files::Rider&, Rider&, LONGINT),
                  void (*load)(Rider&, INTEGER, BOOLEAN, Pictures::Picture)) {
  Rider r;
  LONGINT start = Files::Pos(M.R);
  open(M.R, r, start);
  load(r, background, true, P);
  LONGINT len = r.Pos() - start;
  Files::Set(M.R, Files::Base(M.R), start + len);
  return len;
}

// ---- The converter contract

// A reader's load: reads the file at M's rider into P and answers len.
using LoadProc = LONGINT (*)(Objects::FileMsg& M, Pictures::Picture P);

// The handler of a reader: "Gen" names the native generator, other attributes
// are not answered, a load runs the reader, everything else is the native
// picture's.
inline void Handle(Objects::Object obj, Objects::ObjMsg& M, LoadProc load) {
  auto P = AS<Pictures::Picture>(obj);
  if (P == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) Messages::Answer(*A, "Pictures.NewPicture");
  } else if (auto* F = AS<Objects::FileMsg*>(&M); F != nullptr && F->id == Objects::load) {
    F->len = load(*F, P);
  } else {
    Pictures::Handle(obj, M);
  }
}

// The two entry points: the handler for the object in NewObj, and a new
// picture record without pixels carrying it.
inline void InitPicture(Objects::Handler h) {
  if (Objects::NewObj != nullptr) Objects::NewObj->handle = h;
}
inline void NewPicture(Objects::Handler h) {
  Pictures::Picture P = new Pictures::PictureDesc();
  P->handle = h;
  Objects::NewObj = P;
}

// The command table of a reader with no commands but its entry points, and
// the generators of every reader (the converter path calls InitPicture).
inline PROC Commands(const char* name, PROC body, PROC init, PROC make) {
  const CmdEntry table[] = {{"InitPicture", init}, {"NewPicture", make}};
  return CommandLookup(name, body, table);
}
inline BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewPicture", "InitPicture"};
  return GeneratorLookup(name, generators);
}

// Stores P as a picture file under name: the new file is complete before the
// old one becomes "<name>.Bak". False when it could not be written.
inline bool StorePicture(Pictures::Picture P, const char* name) {
  constexpr int cap = 64;
  if (name[0] == 0 || LEN0(name, cap) >= cap) return false;
  Files::File f = Files::New(name);
  if (f == nullptr) return false;
  LONGINT len = 0;
  Pictures::Store(P, f, 0, len);
  return FileBackup::Commit(f, name);
}

}  // namespace Converters
