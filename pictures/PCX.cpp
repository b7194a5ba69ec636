#include "pictures/PCX.hpp"

#include <immintrin.h>

#include <cstring>
#include <vector>

#include "pictures/Converters.hpp"
#include "texts/Out.hpp"

namespace PCX {

INTEGER colorMap[256];

namespace {

bool done;

using Converters::Byte;
using Converters::Word;
using Pictures::Picture;

constexpr LONGINT headerSize = 128, paletteSize = 768, manufacturerId = 10;

LONGINT Load(Objects::FileMsg& M, Picture P) {
  LONGINT start = Files::Pos(M.R);
  LoadPCX(M.R, Converters::background, true, P);
  return Files::Pos(M.R) - start;
}

// Whether none of the 16 bytes at p is a count (with runs, a byte of the top
// two bits set).
bool Own16(const BYTE* p, bool runs) {
  const __m128i top = _mm_set1_epi8(char(0xC0));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return !runs || _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top), top)) == 0;
}

// Where the codes of rows of one plane of 8 bits go: byte i of the line of
// row y, the line put in the picture up to its width, the bytes after it
// dropped, as is what is left of a run at the end of the line. A row is
// made in a line of its own and goes to the picture whole: the memory of a
// new picture is seldom in the cache, and the many short stores of the runs
// would each wait for their part of it to be fetched first. With the
// 256-bit instructions it is stored past the cache (fenced by the caller).
struct Lines {
  Picture P;
  LONGINT w, lineBytes;
  LONGINT y, i = 0;
  BYTE* row;
  std::vector<BYTE> line;
  Lines(Picture P, LONGINT w, LONGINT lineBytes)
      : P(P), w(w), lineBytes(lineBytes), y(P->height - 1), line(size_t(w) + 64) { row = line.data(); }
  // Puts run bytes of colour c (0 to 63 of them); false when that ended the
  // last line. A run sets 64 bytes where the row has room, those past it
  // being set again by what follows.
  template <bool wide>
  [[gnu::always_inline]] bool Put(LONGINT run, const BYTE* c) {
    const LONGINT n = std::min(run, lineBytes - i);
    if (w - i < 64) {
      if (i < w) std::memset(row + i, *c, size_t(std::min(n, w - i)));
    } else if constexpr (wide) {
      Converters::Fill64Wide(row + i, c);
    } else {
      Converters::Fill64(row + i, *c);
    }
    return Advance<wide>(n);
  }
  // Moves on n bytes, no more than the line has left; false when that ended
  // the last line.
  template <bool wide>
  bool Advance(LONGINT n) {
    i += n;
    if (i < lineBytes) return true;
    i = 0;
    if constexpr (wide) Converters::CopyPastCache(Converters::Row(P, y), row, w);
    else std::memcpy(Converters::Row(P, y), row, size_t(w));
    return --y >= 0;
  }
};

// Bit j set where byte j of the 32 at p has its top two bits set.
[[gnu::target("avx2")]] inline uint64_t TopTwo32(const BYTE* p) {
  const __m256i top = _mm256_set1_epi8(char(0xC0));
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, top), top)));
}
// Bit j set where byte j of the 64 at p is a count, the first of them
// beginning a code. A byte of the top two bits set is a count unless it is
// the byte of the count just before it: in a stretch of such bytes the
// counts are every other one from its start. Adding the stretches' start
// bits that lie at even places clears those stretches and no other.
[[gnu::target("avx2")]] inline uint64_t Counts64(const BYTE* p) {
  const uint64_t c = TopTwo32(p) | TopTwo32(p + 32) << 32;
  constexpr uint64_t even = 0x5555555555555555ULL;
  const uint64_t starts = c & ~(c << 1);
  const uint64_t fromEven = c & ~(c + (starts & even));
  return (fromEven & even) | (c & ~fromEven & ~even);
}

// The 32 bytes each before a byte of a: lane 0 takes the last of before.
[[gnu::target("avx2")]] inline __m256i Before(__m256i a, __m256i before) {
  return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(before, a, 0x21), 15);
}

// The 32 bits of m as bytes of all ones or zeros.
[[gnu::target("avx2")]] inline __m256i BitsToBytes(uint32_t m) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                                          3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i bit = _mm256_set1_epi64x(0x8040201008040201LL);
  const __m256i v = _mm256_shuffle_epi8(_mm256_set1_epi32(int(m)), spread);
  return _mm256_cmpeq_epi8(_mm256_and_si256(v, bit), bit);
}

// The run-length codes of the blocks of 64 bytes that lie whole at p from k
// on, put at once: the counts of a block are found together, and with them
// how often each of its other bytes is put (the count's low 6 bits after a
// count, else once), so that where the next code lies and where it goes do
// not wait on the bytes of the one before. A count in the block's last byte
// begins the next block. k is left at the first code not put; false when the
// picture was finished.
[[gnu::target("avx2")]] bool Blocks(const BYTE* p, LONGINT avail, LONGINT& k, Lines& L, const BYTE* to) {
  const __m256i one = _mm256_set1_epi8(1), low6 = _mm256_set1_epi8(0x3F);
  alignas(32) BYTE runs[64];
  const LONGINT w = L.w;
  LONGINT i = L.i;
  BYTE* row = L.row;
  while (k + 64 <= avail) {
    const BYTE* q = p + k;
    const uint64_t counts = Counts64(q), after = counts << 1;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
    // The first byte begins a code: what lies before it does not count.
    const __m256i countA = _mm256_and_si256(Before(a, a), low6), countB = _mm256_and_si256(Before(b, a), low6);
    _mm256_store_si256(reinterpret_cast<__m256i*>(runs), _mm256_blendv_epi8(one, countA, BitsToBytes(uint32_t(after))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(runs + 32),
                       _mm256_blendv_epi8(one, countB, BitsToBytes(uint32_t(after >> 32))));
    for (uint64_t data = ~counts; data != 0; data &= data - 1) {
      const int j = __builtin_ctzll(data);
      const BYTE* c = to + q[j];
      if (w - i >= 64) {  // the most frequent: no end of the line within reach
        Converters::Fill64Wide(row + i, c);
        i += runs[j];
        continue;
      }
      L.i = i;
      const bool more = L.Put<true>(runs[j], c);
      i = L.i;
      row = L.row;
      if (!more) {
        k += j + 1;
        return false;
      }
    }
    k += 64 - LONGINT(counts >> 63);
  }
  L.i = i;
  return true;
}

// Rows of one plane of 8 bits, each line at least as long as the row: the
// colours go to the rows through Lines, a run mapped once. Reading stops in
// a row that the file ends in; the number of rows from the bottom up to it,
// which are left for the caller to clear, is returned (0 when all were read).
// It is made twice, with and without the 256-bit instructions, with which
// run-length codes are taken a block at a time.
template <bool wide>
[[gnu::always_inline]] inline LONGINT Rows8(Converters::Bytes& in, Picture P, const PCXHeader& h,
                                            LONGINT lineBytes) {
  const LONGINT w = h.width;
  const Converters::ByteMap map(colorMap);
  const bool runs = h.encoding == 1;
  Lines L(P, w, lineBytes);
  for (;;) {
    // The codes whose bytes lie together in the block, straight from it.
    const BYTE* p = nullptr;
    const LONGINT avail = in.Peek(p);
    LONGINT k = 0;
    if constexpr (wide) {
      if (runs && !Blocks(p, avail, k, L, map.to)) {
        in.Skip(k);
        return 0;
      }
    }
    LONGINT own = 0;  // bytes of their own just before k
    // A count and its byte or a byte of its own, told apart without a branch.
    while (k + 1 < avail) {
      // A stretch of bytes of their own, as photographs have, is mapped as
      // a block, 16 at a time where none of them is a count; it is looked
      // for after 4 such bytes in a row, a test that photographs with runs
      // pass rarely and the processor foresees.
      const LONGINT i = L.i;
      if (own >= 4 && k + 16 < avail && w - i >= 16 && lineBytes - i >= 16 && Own16(p + k, runs)) {
        Converters::MapBytes(L.row + i, p + k, 16, map);
        k += 16;
        if (!L.Advance<wide>(16)) {
          in.Skip(k);
          return 0;
        }
        continue;
      }
      const LONGINT first = p[k];
      const LONGINT counted = LONGINT(runs) & LONGINT(first >= 0xC0);  // 1 for a count
      const LONGINT run = 1 + counted * ((first & 0x3F) - 1), b = p[k + counted];
      k += 1 + counted;
      own = (own + 1) & (counted - 1);  // 0 after a count
      if (!L.Put<wide>(run, map.to + b)) {
        in.Skip(k);
        return 0;
      }
    }
    in.Skip(k);
    // A code at the end of the block, or the end of the file.
    LONGINT b = in.Next(), run = 1;
    if (in.eof()) return L.y + 1;
    if (runs && (b & 0xC0) == 0xC0) {
      run = b & 0x3F;
      b = in.Next();
      if (in.eof()) return L.y + 1;
    }
    if (!L.Put<wide>(run, map.to + b)) return 0;
  }
}
[[gnu::target("avx2")]] LONGINT Rows8Wide(Converters::Bytes& in, Picture P, const PCXHeader& h,
                                          LONGINT lineBytes) {
  const LONGINT left = Rows8<true>(in, P, h, lineBytes);
  _mm_sfence();
  return left;
}
LONGINT Rows8Plain(Converters::Bytes& in, Picture P, const PCXHeader& h, LONGINT lineBytes) {
  return Rows8<false>(in, P, h, lineBytes);
}
// Rows of bit planes: the planes of a row gathered in a line of colour
// numbers, then mapped into the picture; a row the file ends in is not put.
// Returns as Rows8 does.
LONGINT PlaneRows(Converters::Bytes& in, Picture P, const PCXHeader& h, LONGINT lineBytes) {
  const LONGINT w = h.width;
  const HUGEINT rowBytes = HUGEINT(lineBytes) * h.planes;
  std::vector<BYTE> buf(static_cast<size_t>(w));
  const Converters::ByteMap map(colorMap);
  for (LONGINT y = h.height - 1; y >= 0; --y) {
    std::fill(buf.begin(), buf.end(), BYTE(0));
    // Byte i of plane line plane, byte at of the row.
    HUGEINT at = 0;
    LONGINT plane = 0, i = 0;
    while (at < rowBytes) {
      LONGINT b = in.Next(), run = 1;
      if (in.eof()) return y + 1;
      if (h.encoding == 1 && (b & 0xC0) == 0xC0) {
        run = b & 0x3F;
        b = in.Next();
        if (in.eof()) return y + 1;
      }
      LONGINT n = LONGINT(std::min<HUGEINT>(run, rowBytes - at));
      at += n;
      while (n > 0) {
        LONGINT k = std::min(n, lineBytes - i);
        if (b != 0) {
          for (LONGINT j = i; j < i + k; ++j) Converters::SetPlaneBits(buf.data(), w, j, b, plane);
        }
        i += k;
        n -= k;
        if (i == lineBytes) {
          i = 0;
          ++plane;
        }
      }
    }
    Converters::PutMapped(P, y, buf.data(), w, map);
  }
  return 0;
}

}  // namespace

BOOLEAN ReadPCXHeader(Files::Rider& R, PCXHeader& h) {
  Files::File f = Files::Base(R);
  LONGINT start = Files::Pos(R);
  h.manufacturer = INTEGER(Byte(R));
  if (h.manufacturer != manufacturerId || R.eof) {
    Files::Set(R, f, start);
    return false;
  }
  h.version = INTEGER(Byte(R));
  h.encoding = INTEGER(Byte(R));
  h.bits = INTEGER(Byte(R));
  h.xmin = Word(R);
  h.ymin = Word(R);
  h.xmax = Word(R);
  h.ymax = Word(R);
  h.hres = Word(R);
  h.vres = Word(R);
  for (int i = 0; i < 48 + 1; ++i) Byte(R);  // header palette, reserved byte
  h.planes = INTEGER(Byte(R));
  h.bytesPerLine = Word(R);
  h.paletteInfo = Word(R);
  for (int i = 0; i < 58; ++i) Byte(R);
  if (R.eof) {  // a header cut short is no PCX file
    Files::Set(R, f, start);
    return false;
  }
  h.width = h.xmax - h.xmin + 1;
  h.height = h.ymax - h.ymin + 1;
  bool tail = h.bits >= 5 && h.version != 0 && h.version != 3;
  h.palettePos = tail ? std::max<LONGINT>(Files::Length(f) - paletteSize, 0) : start + 16;
  h.dataPos = start + headerSize;
  return true;
}

void LoadPCX(Files::Rider& R, INTEGER /*background*/, BOOLEAN remap, Picture P) {
  Files::File f = Files::Base(R);
  PCXHeader h{};
  if (!ReadPCXHeader(R, h)) return;
  int depth = h.bits * h.planes;
  LONGINT colours = LONGINT(1) << std::min(depth, 30);
  // The two lines go to the output at once, with the end of the second.
  Texts::Writer& W = Out::W;
  Texts::WriteString(W, "ZSoft PC Paintbrush");
  Texts::WriteLn(W);
  Texts::WriteInt(W, h.width, 0);
  Texts::Write(W, '*');
  Texts::WriteInt(W, h.height, 0);
  Texts::WriteString(W, ", ");
  Texts::WriteInt(W, h.bits, 0);
  Texts::WriteString(W, " bits / ");
  Texts::WriteInt(W, h.planes, 0);
  Texts::WriteString(W, " planes, ");
  Texts::WriteInt(W, colours, 0);
  Texts::WriteString(W, " colors.");
  Out::Ln();
  if ((h.bits != 1 && h.bits != 8) || h.planes < 1 || depth > 8) {
    Converters::Refuse("Plane depth not supported");
    return;
  }
  if (!Converters::Fits(h.width, h.height)) {
    Converters::Refuse(Converters::tooLarge);
    return;
  }
  Pictures::CreateToFill(P, INTEGER(h.width), INTEGER(h.height), INTEGER(depth));
  if (P->depth == 0) {
    Converters::Refuse("not enough memory");
    return;
  }
  Files::Set(R, f, h.palettePos);
  Converters::ScanCol(R, P, colours, remap, colorMap, 3, false);
  Files::Set(R, f, h.dataPos);
  // Each plane line holds bytes per line bytes, however many the pixels need.
  const LONGINT w = h.width, needed = (w * h.bits + 7) / 8;
  const LONGINT lineBytes = std::max(h.bytesPerLine, needed);
  Converters::Bytes in(R);
  const LONGINT left = h.bits != 8         ? PlaneRows(in, P, h, lineBytes)
                       : Converters::Wide() ? Rows8Wide(in, P, h, lineBytes)
                                            : Rows8Plain(in, P, h, lineBytes);
  in.Leave();
  // The rows that the file ended before are left as a picture is made (0).
  std::memset(P->pixels, 0, size_t(left) * size_t(w));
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
  for (INTEGER& c : colorMap) c = 0;
}

PROC Commands(const char* name) {
  return Converters::Commands(name, &Body, &InitPicture, &NewPicture);
}

BOOLEAN IsGenerator(const char* name) { return Converters::IsGenerator(name); }

}  // namespace PCX
