#include "kernel/Displays.hpp"

#include <algorithm>
#include <vector>
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "kernel/QyxPal.hpp"

namespace Displays {

Display main;

namespace {

bool done;

void Update(LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  if (QyxPal::update != nullptr) QyxPal::update(x, y, w, h);
}

// True when bytes [ofs, ofs + n) lie inside an array of len bytes.
bool Inside(int64_t ofs, int64_t n, int64_t len) { return ofs >= 0 && ofs + n <= len; }

}  // namespace

namespace {

#if defined(__x86_64__)
__attribute__((target("avx2"), noinline)) void VectorCopyRows(BYTE* d, int64_t dStep, const BYTE* s,
                                                              int64_t sStep, int64_t n, LONGINT h);
#endif

}  // namespace

uint32_t DisplayDesc::PixelValue(LONGINT col) {
  uint32_t c = uint32_t(col) & 0xFFFFFFu;
  uint32_t v;
  switch (format) {
    case 1: v = uint32_t(ColorToIndex(col)) & 0xFFu; break;
    case 2: v = ((c >> 19) & 31u) << 11 | ((c >> 10) & 63u) << 5 | ((c >> 3) & 31u); break;
    default: v = c; break;
  }
  if ((col & invertBit) != 0 && v == 0) v = 0xFFFFFFFFu;
  return v;
}

void DisplayDesc::PixelValues(const LONGINT* cols, uint32_t* values, int n) {
  if (format >= 3) {  // direct colours: the colour is the value
    for (int i = 0; i < n; ++i) values[i] = uint32_t(cols[i]) & 0xFFFFFFu;
    return;
  }
  for (int i = 0; i < n; ++i) values[i] = PixelValue(cols[i] & 0xFFFFFF);
}

void DisplayDesc::Transfer(BYTE* b, LONGINT bLen, LONGINT ofs, LONGINT stride, LONGINT x,
                           LONGINT y, LONGINT w, LONGINT h, LONGINT op) {
  if (w <= 0 || (op != 0 && op != 1)) return;
  ASSERT(fb != nullptr);
  int64_t rowBytes = int64_t(w) * format;
  if (h > 0) {
    int64_t fbFirst = (int64_t(y) * width + x) * format;
    int64_t fbLast = (int64_t(y + h - 1) * width + x) * format;
    int64_t bFirst = ofs, bLast = ofs + int64_t(h - 1) * stride;
    ASSERT(x >= 0 && Inside(fbFirst, rowBytes, fbLen) && Inside(fbLast, rowBytes, fbLen));
    ASSERT(b != nullptr && Inside(bFirst, rowBytes, bLen) && Inside(bLast, rowBytes, bLen));
    const uintptr_t lo = reinterpret_cast<uintptr_t>(b) + uintptr_t(std::min(bFirst, bLast));
    const uintptr_t hi = reinterpret_cast<uintptr_t>(b) + uintptr_t(std::max(bFirst, bLast) + rowBytes);
    const uintptr_t fbLo = reinterpret_cast<uintptr_t>(fb), fbHi = fbLo + uintptr_t(fbLen);
    const bool apart = hi <= fbLo || lo >= fbHi;
    if (op == 1 && apart && Gather({b + bFirst, stride, x, y, w, h, 0})) return;
    Settle();
#if defined(__x86_64__)
    // Rows written from an array apart from the frame buffer, each wide
    // enough for a vector, are copied without a call a row.
    if (op == 1 && rowBytes >= 32 && vectorRows && apart) {
      VectorCopyRows(fb + fbFirst, bpl, b + bFirst, stride, rowBytes, h);
      Update(x, y, w, h);
      return;
    }
#endif
    for (LONGINT i = 0; i < h; ++i) {
      BYTE* f = fb + fbFirst + int64_t(i) * bpl;
      BYTE* p = b + bFirst + int64_t(i) * stride;
      if (op == 0) std::memmove(p, f, size_t(rowBytes));
      else std::memmove(f, p, size_t(rowBytes));
    }
  }
  if (op == 1) Update(x, y, w, h);
}

namespace {

// Turns the marks of the bands k0 to k1 + 1 (+1 at the band where an entry
// begins, -1 at the band past its last) into the number of entries meeting
// each band, then into where each band's entries begin: first[k] is then the
// first entry of band k - 1. Returns the number of entries in all.
int64_t BandStarts(int64_t* first, LONGINT k0, LONGINT k1) {
  for (LONGINT k = k0 + 1; k <= k1 + 1; ++k) first[k] += first[k - 1];
  int64_t total = 0;
  for (LONGINT k = k0; k <= k1 + 1; ++k) {
    const int64_t c = first[k];
    first[k] = total;
    total += c;
  }
  return total;
}

// Checks that a rectangle lies inside the frame buffer, as Transfer does.
void CheckRect(const DisplayDesc& d, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  int64_t rowBytes = int64_t(w) * d.format;
  int64_t first = (int64_t(y) * d.width + x) * d.format, last = (int64_t(y + h - 1) * d.width + x) * d.format;
  ASSERT(d.fb != nullptr && x >= 0 && Inside(first, rowBytes, d.fbLen) && Inside(last, rowBytes, d.fbLen));
}

// n pixels of value v from p on. Four-byte pixels are stored eight at a
// time and nothing is read back: a fill of the frame buffer is bound by the
// memory it writes. Other formats: the first few one by one, then the bytes
// already written are copied over the rest in doubling blocks.
template <int F>
void FillPixels(BYTE* p, int64_t n, uint32_t v) {
  if constexpr (F == 4) {
    typedef uint32_t Oct __attribute__((vector_size(32)));
    const Oct vo = {v, v, v, v, v, v, v, v};
    int64_t i = 0;
    for (; i + 8 <= n; i += 8, p += 32) std::memcpy(p, &vo, 32);
    if (i > 0 && i < n) {
      // The last pixels by one store that ends where the run ends, over
      // pixels just set to the same value.
      std::memcpy(p + 4 * (n - i) - 32, &vo, 32);
      return;
    }
    for (; i < n; ++i, p += 4) std::memcpy(p, &v, 4);
    return;
  }
  const int64_t bytes = n * F;
  int64_t done = 0;
  for (; done < bytes && done < 16 * F; done += F) StorePixel(p + done, v, F);
  while (done < bytes) {
    int64_t k = done < bytes - done ? done : bytes - done;
    std::memcpy(p + done, p, size_t(k));
    done += k;
  }
}

// n pixels from p on XORed with v; four-byte pixels four at a time.
template <int F>
void InvertPixels(BYTE* p, int64_t n, uint32_t v) {
  int64_t i = 0;
  if constexpr (F == 4) {
    typedef uint32_t Quad __attribute__((vector_size(16)));
    const Quad vq = {v, v, v, v};
    for (; i + 4 <= n; i += 4, p += 16) {
      Quad q;
      std::memcpy(&q, p, 16);
      q ^= vq;
      std::memcpy(p, &q, 16);
    }
  }
  for (; i < n; ++i, p += F) StorePixel(p, LoadPixel(p, F) ^ v, F);
}

template <int F>
void FillPixels(BYTE* p, int64_t n, uint32_t v, bool invert) {
  if (invert) InvertPixels<F>(p, n, v);
  else if (F == 1) std::memset(p, int(v & 0xFFu), size_t(n));
  else FillPixels<F>(p, n, v);
}

// n four-byte pixels from p on set to v, n large (a band of whole rows): the
// processor's string store writes them as fast as memset writes bytes.
inline void FillRun4(BYTE* p, int64_t n, uint32_t v) {
#if defined(__x86_64__)
  asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(v) : "memory");
#else
  FillPixels<4>(p, n, v);
#endif
}

void FillRun(BYTE* p, int64_t n, uint32_t v, bool invert, LONGINT format) {
  switch (format) {
    case 1: FillPixels<1>(p, n, v, invert); break;
    case 2: FillPixels<2>(p, n, v, invert); break;
    case 3: FillPixels<3>(p, n, v, invert); break;
    default: FillPixels<4>(p, n, v, invert); break;
  }
}

// Eight mask bits from bit b on, the first in bit 0; bits outside the array read as 0.
inline unsigned Bits8(const BYTE* mask, LONGINT maskLen, int64_t b) {
  int64_t q = b >> 3;
  int r = int(b & 7);
  unsigned lo = (q >= 0 && q < maskLen) ? mask[q] : 0u;
  if (r == 0) return lo;
  unsigned hi = (q + 1 >= 0 && q + 1 < maskLen) ? mask[q + 1] : 0u;
  return ((lo >> r) | (hi << (8 - r))) & 0xFFu;
}

// Paints the pixels of the set bits of `bits` (bit k: pixel k from p) in v.
template <int F>
inline void PaintBits(BYTE* p, unsigned bits, uint32_t v, bool invert) {
  while (bits != 0) {
    int k = __builtin_ctz(bits);
    bits &= bits - 1;
    BYTE* q = p + k * F;
    StorePixel(q, invert ? LoadPixel(q, F) ^ v : v, F);
  }
}

typedef uint32_t Quad __attribute__((vector_size(16)));  // four four-byte pixels

// Eight pixels from p of a four-byte format, bit k of the masks for pixel k:
// the pixels of `drawn` take fv where `set` has the bit, bv elsewhere; the
// others keep their value (they are read and written back unchanged). Two
// vectors of four pixels, without a branch per bit.
// For each byte of mask bits the eight pixels' lanes: all ones where the bit is set.
// Made by the compiler: a table made at start-up would be written, and its
// pages taken, at every start of the program.
struct LaneTable {
  uint32_t lane[256][8] = {};
  constexpr LaneTable() {
    for (unsigned b = 0; b < 256; ++b)
      for (unsigned k = 0; k < 8; ++k) lane[b][k] = (b >> k & 1u) != 0 ? ~0u : 0u;
  }
};
constexpr LaneTable lanes;

inline void Lanes(unsigned bits, Quad& lo, Quad& hi) {
  std::memcpy(&lo, lanes.lane[bits], 16);
  std::memcpy(&hi, lanes.lane[bits] + 4, 16);
}

inline void SelectBits(BYTE* p, unsigned set, unsigned drawn, uint32_t fv, uint32_t bv) {
  const Quad f = {fv, fv, fv, fv}, g = {bv, bv, bv, bv};
  Quad s0, s1, d0, d1;
  Lanes(set, s0, s1);
  Lanes(drawn, d0, d1);
  Quad c0, c1;
  std::memcpy(&c0, p, 16);
  std::memcpy(&c1, p + 16, 16);
  c0 = (((f & s0) | (g & ~s0)) & d0) | (c0 & ~d0);
  c1 = (((f & s1) | (g & ~s1)) & d1) | (c1 & ~d1);
  std::memcpy(p, &c0, 16);
  std::memcpy(p + 16, &c1, 16);
}

struct MaskInk {
  uint32_t fv, bv;
  bool fg, bg;  // drawn at all
  bool fx, bx;  // inverting
};

// The mask drawn a byte of it at a time: eight pixels per fetch, and rows of
// clear bits on a transparent background cost one test per eight pixels.
template <int F>
void MaskRows(const DisplayDesc& d, const BYTE* mask, LONGINT maskLen, LONGINT ofs, LONGINT stride,
              const MaskInk& ink, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  const BYTE* end = d.fb + d.fbLen;
  for (LONGINT i = 0; i < h; ++i) {
    const int64_t bit = int64_t(ofs) + int64_t(i) * 8 * stride;
    BYTE* row = d.fb + int64_t(y + i) * d.bpl + int64_t(x) * F;
    for (LONGINT j = 0; j < w; j += 8, row += 8 * F) {
      const unsigned all = w - j >= 8 ? 0xFFu : (1u << (w - j)) - 1u;
      const unsigned set = Bits8(mask, maskLen, bit + j) & all;
      if constexpr (F == 4) {
        // Eight pixels at once while they lie in the frame buffer (pixels
        // right of the rectangle are written back as they were).
        if (ink.fg && !ink.fx && !ink.bx && row + 32 <= end) {
          unsigned drawn = ink.bg ? all : set;
          if (drawn != 0) SelectBits(row, set, drawn, ink.fv, ink.bv);
          continue;
        }
      }
      if (ink.fg) PaintBits<F>(row, set, ink.fv, ink.fx);
      if (ink.bg) PaintBits<F>(row, ~set & all, ink.bv, ink.bx);
    }
  }
}

// Masks whose rows each start on a byte of the array, in a four-byte format:
// a byte of mask bits is eight pixels, read straight from the array (the
// caller has checked that every row lies inside it and every group of eight
// pixels inside the frame buffer). Bg: clear bits take bv; Xor: set bits
// invert their pixels with fv instead of taking it.
template <bool Bg, bool Xor>
void AlignedRows(const DisplayDesc& d, const BYTE* m, LONGINT stride, const MaskInk& ink, LONGINT x,
                 LONGINT y, LONGINT w, LONGINT h) {
  const Quad f = {ink.fv, ink.fv, ink.fv, ink.fv}, g = {ink.bv, ink.bv, ink.bv, ink.bv};
  const LONGINT bytes = (w + 7) / 8;
  const unsigned lastAll = (w & 7) != 0 ? (1u << (w & 7)) - 1u : 0xFFu;
  BYTE* row = d.fb + int64_t(y) * d.bpl + int64_t(x) * 4;
  for (LONGINT i = 0; i < h; ++i, row += d.bpl, m += stride) {
    BYTE* p = row;
    for (LONGINT k = 0; k < bytes; ++k, p += 32) {
      const unsigned all = k + 1 < bytes ? 0xFFu : lastAll;
      const unsigned set = m[k] & all;
      if (!Bg && set == 0) continue;
      Quad s0, s1, c0, c1;
      Lanes(set, s0, s1);
      if (!Bg || all != 0xFFu) {
        std::memcpy(&c0, p, 16);
        std::memcpy(&c1, p + 16, 16);
      }
      if constexpr (Xor) {
        c0 ^= f & s0;
        c1 ^= f & s1;
      } else if constexpr (Bg) {
        if (all == 0xFFu) {  // all eight pixels drawn: none is read
          c0 = (f & s0) | (g & ~s0);
          c1 = (f & s1) | (g & ~s1);
          std::memcpy(p, &c0, 16);
          std::memcpy(p + 16, &c1, 16);
          continue;
        }
        Quad d0, d1;
        Lanes(all, d0, d1);
        c0 = (((f & s0) | (g & ~s0)) & d0) | (c0 & ~d0);
        c1 = (((f & s1) | (g & ~s1)) & d1) | (c1 & ~d1);
      } else {
        c0 = (f & s0) | (c0 & ~s0);
        c1 = (f & s1) | (c1 & ~s1);
      }
      std::memcpy(p, &c0, 16);
      std::memcpy(p + 16, &c1, 16);
    }
  }
}

#if defined(__x86_64__)
// AlignedRows with the masked stores of processors that have them: a byte of
// mask bits is the mask of one store of eight pixels, and pixels of clear
// bits are neither read nor written.
template <bool Bg, bool Xor>
__attribute__((target("avx512f,avx512vl"), always_inline)) inline void MaskedGroup(BYTE* p, unsigned bits,
                                                                                  unsigned all, __m256i f,
                                                                                  __m256i g) {
  const __mmask8 set = __mmask8(bits & all);
  if constexpr (Bg) {
    _mm256_mask_storeu_epi32(p, __mmask8(all), _mm256_mask_blend_epi32(set, g, f));
  } else if (set != 0) {
    if constexpr (Xor) _mm256_mask_storeu_epi32(p, set, _mm256_xor_si256(_mm256_maskz_loadu_epi32(set, p), f));
    else _mm256_mask_storeu_epi32(p, set, f);
  }
}

template <bool Bg, bool Xor>
__attribute__((target("avx512f,avx512vl"), always_inline)) inline void MaskedRows(
    const DisplayDesc& d, const BYTE* m, LONGINT stride, const MaskInk& ink, LONGINT x, LONGINT y, LONGINT w,
    LONGINT h) {
  const __m256i f = _mm256_set1_epi32(int(ink.fv)), g = _mm256_set1_epi32(int(ink.bv));
  const LONGINT bytes = (w + 7) / 8;
  const unsigned lastAll = (w & 7) != 0 ? (1u << (w & 7)) - 1u : 0xFFu;
  BYTE* row = d.fb + int64_t(y) * d.bpl + int64_t(x) * 4;
  if (bytes == 1) {  // most characters: one store a row
    for (LONGINT i = 0; i < h; ++i, row += d.bpl, m += stride) MaskedGroup<Bg, Xor>(row, m[0], lastAll, f, g);
    return;
  }
  for (LONGINT i = 0; i < h; ++i, row += d.bpl, m += stride) {
    BYTE* p = row;
    for (LONGINT k = 0; k + 1 < bytes; ++k, p += 32) MaskedGroup<Bg, Xor>(p, m[k], 0xFFu, f, g);
    MaskedGroup<Bg, Xor>(p, m[bytes - 1], lastAll, f, g);
  }
}

// One mask drawn as MaskedRows draws it.
template <bool Bg, bool Xor>
__attribute__((target("avx512f,avx512vl"), noinline)) void MaskedMask(const DisplayDesc& d, const BYTE* m,
                                                                      LONGINT stride, const MaskInk& ink,
                                                                      LONGINT x, LONGINT y, LONGINT w,
                                                                      LONGINT h) {
  MaskedRows<Bg, Xor>(d, m, stride, ink, x, y, w, h);
}

// AlignedRows with the 32-byte vectors of AVX2: a byte of mask bits selects
// the lanes of one vector of eight pixels. Groups the rectangle cuts are read
// and their pixels outside it written back unchanged, as AlignedRows does.
__attribute__((target("avx2"), always_inline)) inline __m256i LanesOf(unsigned bits) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.lane[bits]));
}

template <bool Bg, bool Xor>
__attribute__((target("avx2"), noinline)) void VectorRows(const DisplayDesc& d, const BYTE* m, LONGINT stride,
                                                          const MaskInk& ink, LONGINT x, LONGINT y, LONGINT w,
                                                          LONGINT h) {
  const __m256i f = _mm256_set1_epi32(int(ink.fv)), g = _mm256_set1_epi32(int(ink.bv));
  const LONGINT bytes = (w + 7) / 8;
  const unsigned lastAll = (w & 7) != 0 ? (1u << (w & 7)) - 1u : 0xFFu;
  BYTE* row = d.fb + int64_t(y) * d.bpl + int64_t(x) * 4;
  for (LONGINT i = 0; i < h; ++i, row += d.bpl, m += stride) {
    BYTE* p = row;
    for (LONGINT k = 0; k < bytes; ++k, p += 32) {
      const unsigned all = k + 1 < bytes ? 0xFFu : lastAll;
      const unsigned set = m[k] & all;
      if (!Bg && set == 0) continue;
      __m256i* q = reinterpret_cast<__m256i*>(p);
      const __m256i s = LanesOf(set);
      if constexpr (Bg) {
        const __m256i c = _mm256_blendv_epi8(g, f, s);
        if (all == 0xFFu) _mm256_storeu_si256(q, c);  // all eight pixels drawn: none is read
        else _mm256_storeu_si256(q, _mm256_blendv_epi8(_mm256_loadu_si256(q), c, LanesOf(all)));
      } else if constexpr (Xor) {
        _mm256_storeu_si256(q, _mm256_xor_si256(_mm256_loadu_si256(q), _mm256_and_si256(f, s)));
      } else {
        _mm256_storeu_si256(q, _mm256_blendv_epi8(_mm256_loadu_si256(q), f, s));
      }
    }
  }
}

// AVX2, with the system saving the upper vector state (XCR0), asked of the
// processor directly as for the masked stores.
bool CpuHasGathers() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0x6u) != 0x6u) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
}

// AVX-512 F and VL, with the system saving their registers (the SSE, AVX,
// mask and upper vector states in XCR0). Asked of the processor directly:
// the compiler's feature probe asks it a dozen questions at every start of
// the program, each one a costly trip to the host in a virtual machine.
bool CpuHasMaskedStores() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  if ((c & bit_OSXSAVE) == 0) return false;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0xE6u) != 0xE6u) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX512F) != 0 && (b & bit_AVX512VL) != 0;
}
#endif

inline bool HasMaskedStores() { return maskedStores; }
inline bool HasVectorRows() { return vectorRows; }


#if defined(__x86_64__)
// n rows of w four-byte pixels from p on, bpl bytes apart, set to v: each
// row in stores of whole cache lines between a masked store at either end.
// The rows of a rectangle narrower than the frame buffer (a text line's
// background) are written without copying a first row into the others.
__attribute__((target("avx512f"), noinline)) void FillRows4(BYTE* p, LONGINT bpl, LONGINT w, LONGINT n,
                                                             uint32_t v) {
  const __m512i f = _mm512_set1_epi32(int(v));
  for (LONGINT i = 0; i < n; ++i, p += bpl) {
    BYTE* q = p;
    BYTE* const end = p + int64_t(w) * 4;
    const int64_t head = std::min<int64_t>(int64_t((64 - (reinterpret_cast<uintptr_t>(q) & 63)) & 63) / 4, w);
    if (head > 0) {
      _mm512_mask_storeu_epi32(q, __mmask16((1u << head) - 1u), f);
      q += head * 4;
    }
    for (; end - q >= 64; q += 64) _mm512_storeu_si512(q, f);
    if (q < end) _mm512_mask_storeu_epi32(q, __mmask16((1u << ((end - q) / 4)) - 1u), f);
  }
}
#endif

// True when an ink can be drawn by AlignedRows (or MaskedRows) in d.
inline bool AlignedInk(const DisplayDesc& d, const MaskInk& ink) {
  return d.format == 4 && ink.fg && !ink.bx && !(ink.fx && ink.bg);
}

// True when a mask can be drawn by AlignedRows (or MaskedRows): its rows
// start on bytes that lie inside the array, and the eight-pixel groups of
// its bottom row end inside the frame buffer.
inline bool AlignedMask(const DisplayDesc& d, const BYTE* mask, LONGINT maskLen, LONGINT ofs,
                        LONGINT stride, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  if ((ofs & 7) != 0 || mask == nullptr) return false;
  const int64_t bytes = (int64_t(w) + 7) / 8, first = ofs >> 3, last = first + int64_t(h - 1) * stride;
  return Inside(first, bytes, maskLen) && Inside(last, bytes, maskLen) &&
         (int64_t(y) + h - 1) * d.bpl + (int64_t(x) + 8 * bytes) * 4 <= d.fbLen;
}

// Draws AlignedRows can draw; false when the mask or its ink needs the general way.
bool DrawAligned(const DisplayDesc& d, const BYTE* mask, LONGINT maskLen, LONGINT ofs, LONGINT stride,
                 const MaskInk& ink, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  if (!AlignedInk(d, ink) || !AlignedMask(d, mask, maskLen, ofs, stride, x, y, w, h)) return false;
  const BYTE* m = mask + (ofs >> 3);
#if defined(__x86_64__)
  if (HasMaskedStores()) {
    if (ink.fx) MaskedMask<false, true>(d, m, stride, ink, x, y, w, h);
    else if (ink.bg) MaskedMask<true, false>(d, m, stride, ink, x, y, w, h);
    else MaskedMask<false, false>(d, m, stride, ink, x, y, w, h);
    return true;
  }
  if (HasVectorRows()) {
    if (ink.fx) VectorRows<false, true>(d, m, stride, ink, x, y, w, h);
    else if (ink.bg) VectorRows<true, false>(d, m, stride, ink, x, y, w, h);
    else VectorRows<false, false>(d, m, stride, ink, x, y, w, h);
    return true;
  }
#endif
  if (ink.fx) AlignedRows<false, true>(d, m, stride, ink, x, y, w, h);
  else if (ink.bg) AlignedRows<true, false>(d, m, stride, ink, x, y, w, h);
  else AlignedRows<false, false>(d, m, stride, ink, x, y, w, h);
  return true;
}

MaskInk InkOf(DisplayDesc& d, LONGINT fg, LONGINT bg) {
  return {fg >= 0 ? d.PixelValue(fg) : 0, bg >= 0 ? d.PixelValue(bg) : 0, fg >= 0, bg >= 0,
          fg >= 0 && (fg & invertBit) != 0, bg >= 0 && (bg & invertBit) != 0};
}

// One mask in a known ink, without reporting it.
void DrawMask(const DisplayDesc& d, const BYTE* mask, LONGINT maskLen, LONGINT ofs, LONGINT stride,
              const MaskInk& ink, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  ASSERT(d.fb != nullptr);
  ASSERT(x >= 0 && y >= 0 && int64_t(x) + w <= d.width && int64_t(y) + h <= d.height + d.offscreen);
  ASSERT(int64_t(y + h) * d.bpl <= d.fbLen);
  if (DrawAligned(d, mask, maskLen, ofs, stride, ink, x, y, w, h)) return;
  switch (d.format) {
    case 1: MaskRows<1>(d, mask, maskLen, ofs, stride, ink, x, y, w, h); break;
    case 2: MaskRows<2>(d, mask, maskLen, ofs, stride, ink, x, y, w, h); break;
    case 3: MaskRows<3>(d, mask, maskLen, ofs, stride, ink, x, y, w, h); break;
    default: MaskRows<4>(d, mask, maskLen, ofs, stride, ink, x, y, w, h); break;
  }
}

// The rectangle a run of masks covers.
struct Bounds {
  LONGINT x1, y1, x2, y2;
  void Add(const MaskPiece& p) {
    x1 = std::min(x1, p.x);
    y1 = std::min(y1, p.y);
    x2 = std::max(x2, p.x + p.w);
    y2 = std::max(y2, p.y + p.h);
  }
};

#if defined(__x86_64__)
// A run of masks in an ink MaskedRows draws: the masks it can take straight
// from their arrays go there, the others the general way.
template <bool Bg, bool Xor>
__attribute__((target("avx512f,avx512vl"))) void MaskedRun(const DisplayDesc& d, const MaskPiece* pieces,
                                                            LONGINT n, const MaskInk& ink, Bounds& b) {
  for (LONGINT k = 0; k < n; ++k) {
    const MaskPiece& p = pieces[k];
    if (p.w < 1 || p.h < 1) continue;
    ASSERT(p.x >= 0 && p.y >= 0 && int64_t(p.x) + p.w <= d.width && int64_t(p.y) + p.h <= d.height + d.offscreen);
    if (AlignedMask(d, p.mask, p.maskLen, p.ofs, p.stride, p.x, p.y, p.w, p.h))
      MaskedRows<Bg, Xor>(d, p.mask + (p.ofs >> 3), p.stride, ink, p.x, p.y, p.w, p.h);
    else
      DrawMask(d, p.mask, p.maskLen, p.ofs, p.stride, ink, p.x, p.y, p.w, p.h);
    b.Add(p);
  }
}
#endif

}  // namespace

#if defined(__x86_64__)
bool maskedStores = CpuHasMaskedStores();
bool indexGathers = CpuHasGathers();
bool vectorRows = CpuHasGathers();
#else
bool maskedStores = false;
bool indexGathers = false;
bool vectorRows = false;
#endif

namespace {

// n rows of W four-byte pixels from p on, bpl bytes apart, set to v: the
// width known when compiling, each row is one or two stores, where a loop
// over its pixels costs more than the pixels (the 2-pixel gaps between a
// panel's children are rows of this kind).
template <int W>
inline void NarrowRowsOf(BYTE* p, int64_t bpl, LONGINT n, uint32_t v) {
  uint32_t row[W];
  for (int j = 0; j < W; ++j) row[j] = v;
#pragma GCC unroll 4
  for (LONGINT i = 0; i < n; ++i, p += bpl) std::memcpy(p, row, sizeof row);
}

// The same for a width w of 1 to 7.
void NarrowRows4(BYTE* p, int64_t bpl, LONGINT w, LONGINT n, uint32_t v) {
  switch (w) {
    case 1: NarrowRowsOf<1>(p, bpl, n, v); break;
    case 2: NarrowRowsOf<2>(p, bpl, n, v); break;
    case 3: NarrowRowsOf<3>(p, bpl, n, v); break;
    case 4: NarrowRowsOf<4>(p, bpl, n, v); break;
    case 5: NarrowRowsOf<5>(p, bpl, n, v); break;
    case 6: NarrowRowsOf<6>(p, bpl, n, v); break;
    default: NarrowRowsOf<7>(p, bpl, n, v); break;
  }
}

#if defined(__x86_64__)
// n rows of w four-byte pixels (w at least 8) from p on, bpl bytes apart,
// set to v: eight pixels a store, the last eight of a row stored over those
// before them, where a loop over the last few pixels costs more than they
// do (the ground of a column of cards).
__attribute__((target("avx2"), noinline)) void VectorFillRows(BYTE* p, int64_t bpl, LONGINT w, LONGINT n,
                                                              uint32_t v) {
  const __m256i f = _mm256_set1_epi32(int(v));
  const int64_t last = int64_t(w - 8) * 4;
  for (LONGINT i = 0; i < n; ++i, p += bpl) {
#pragma GCC unroll 4
    for (int64_t j = 0; j < last; j += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + j), f);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + last), f);
  }
}

// h rows of n bytes (n at least 32) from s to d, the rows sStep and dStep
// bytes apart, which do not overlap: 32 bytes a load and store, the last 32
// of a row over those before them (a card's rows from its prepared picture).
__attribute__((target("avx2"), noinline)) void VectorCopyRows(BYTE* d, int64_t dStep, const BYTE* s,
                                                              int64_t sStep, int64_t n, LONGINT h) {
  const int64_t last = n - 32;
  for (LONGINT i = 0; i < h; ++i, d += dStep, s += sStep) {
#pragma GCC unroll 4
    for (int64_t j = 0; j < last; j += 32)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + last),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + last)));
  }
}
#endif

}  // namespace

void DisplayDesc::Fill(LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  if (w <= 0 || h <= 0 || col < 0) return;
  uint32_t v = PixelValue(col);
  bool invert = (col & invertBit) != 0;
  LONGINT rowBytes = format * w;
  LONGINT strip = (BufSize - 3) / rowBytes;
  ASSERT(strip > 0);
  CheckRect(*this, x, y, w, h);
  if (!invert && Gather({nullptr, 0, x, y, w, h, v})) return;
  Settle();
  // Strip by strip, each reported as one changed rectangle; the pixels are
  // written in place, rows that follow each other in memory as one run.
  for (LONGINT top = y, rest = h; rest > 0;) {
    LONGINT n = rest < strip ? rest : strip;
    BYTE* p = fb + int64_t(top) * bpl + int64_t(x) * format;
    if (rowBytes == bpl && format == 4 && !invert) {
      FillRun4(p, int64_t(w) * n, v);  // whole rows: one string store
    } else if (rowBytes == bpl) {
      FillRun(p, int64_t(w) * n, v, invert, format);
    } else if (invert) {
      for (LONGINT i = 0; i < n; ++i, p += bpl) FillRun(p, w, v, invert, format);
#if defined(__x86_64__)
    } else if (format == 4 && HasMaskedStores()) {
      FillRows4(p, bpl, w, n, v);
#endif
    } else if (format == 4 && w < 8) {
      NarrowRows4(p, bpl, w, n, v);  // a vertical line or a narrow rectangle
#if defined(__x86_64__)
    } else if (format == 4 && HasVectorRows()) {
      VectorFillRows(p, bpl, w, n, v);
#endif
    } else if (format == 4) {
      // Each row written with stores of its own, which costs less than
      // copying the first.
      for (LONGINT i = 0; i < n; ++i, p += bpl) FillPixels<4>(p, w, v);
    } else {
      // The first row is filled, the others are copies of it.
      BYTE* first = p;
      FillRun(first, w, v, invert, format);
      for (LONGINT i = 1; i < n; ++i) std::memcpy(p += bpl, first, size_t(rowBytes));
    }
    Update(x, top, w, n);
    top += n;
    rest -= n;
  }
}

namespace {

// Bytes of the frame buffer a band of Fills covers: few enough rows that
// they stay in the processor's cache while every box that meets them is
// drawn.
constexpr int64_t kBandBytes = 32 * 1024;

// The rows of one box in one band of Fills: where they start, how many and
// how wide, the pixel value and, in the top bit of w, whether it is XORed.
// Small and read in order, so that reading them keeps the band in the cache.
struct BandRows {
  uint32_t at;  // from the start of the frame buffer, whose length fits
  uint32_t v;
  uint16_t n, w;
};
constexpr uint16_t kInvertRows = 0x8000;

// n rows of a one-pixel column from p on set to v, four rows a step.
inline void FillColumn4(BYTE* p, int64_t bpl, LONGINT n, uint32_t v) {
  for (; n >= 4; n -= 4, p += 4 * bpl) {
    std::memcpy(p, &v, 4);
    std::memcpy(p + bpl, &v, 4);
    std::memcpy(p + 2 * bpl, &v, 4);
    std::memcpy(p + 3 * bpl, &v, 4);
  }
  if ((n & 2) != 0) {
    std::memcpy(p, &v, 4);
    std::memcpy(p + bpl, &v, 4);
    p += 2 * bpl;
  }
  if ((n & 1) != 0) std::memcpy(p, &v, 4);
}

inline void FillBandRows4(BYTE* fb, int64_t bpl, const BandRows& r) {
  BYTE* p = fb + r.at;
  const LONGINT n = r.n, w = r.w & ~kInvertRows;
  const uint32_t v = r.v;
  if (r.w == 1) {
    FillColumn4(p, bpl, n, v);  // a vertical line
  } else if ((r.w & kInvertRows) != 0) {
    for (LONGINT i = 0; i < n; ++i, p += bpl) InvertPixels<4>(p, w, v);
  } else if (w < 8) {
    NarrowRows4(p, bpl, w, n, v);  // a narrow rectangle
  } else if (int64_t(w) * 4 == bpl && w >= 256) {
    FillRun4(p, int64_t(w) * n, v);  // whole rows, one after the other in memory
  } else {
    for (LONGINT i = 0; i < n; ++i, p += bpl) FillPixels<4>(p, w, v);
  }
}

}  // namespace

// Four-byte pixels are drawn band by band, each band of rows taking, in the
// order of the boxes, the rows of every box that meets it: every pixel takes
// the same fills in the same order as box by box, but a band is written
// while it is in the cache, where the rows of tall thin boxes (vertical
// lines) each land in a different part of memory.
void DisplayDesc::Fills(const Box* b, LONGINT n) {
  if (gathering > 0 && format == 4) {
    // Kept with the other fills, box by box in order.
    for (LONGINT i = 0; i < n; ++i) Fill(b[i].col, b[i].x, b[i].y, b[i].w, b[i].h);
    return;
  }
  Settle();
  if (n <= 0) return;
  if (format != 4 || n < 16 || width > 0x7FFF) {
    for (LONGINT i = 0; i < n; ++i) Fill(b[i].col, b[i].x, b[i].y, b[i].w, b[i].h);
    return;
  }
  const int64_t pitch = bpl;
  int shift = 0;  // a band is 2^shift rows, at most 2^15
  while (shift < 15 && (pitch << (shift + 1)) <= kBandBytes) ++shift;
  const LONGINT bands = ((height + offscreen - 1) >> shift) + 2;
  // Working arrays kept from call to call: a redraw makes one call with
  // thousands of boxes, and arrays of the collected heap that large are
  // costly to make anew each time. The counts are of a type that the stores
  // of the entries cannot change, so that they stay in registers.
  static std::vector<int64_t> start;
  static std::vector<BandRows> entries;
  // The bounds of the boxes that fill something and the number of them that
  // meet each band: +1 at a box's first band, -1 past its last.
  start.assign(size_t(bands) + 1, 0);
  int64_t* const first = start.data();
  LONGINT x0 = width, y0 = height + offscreen, x1 = 0, y1 = 0;
  auto fills = [](const Box& q) { return (q.w > 0) & (q.h > 0) & (q.col >= 0); };
  for (LONGINT i = 0; i < n; ++i) {
    const Box& q = b[i];
    if (!fills(q)) continue;
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x + q.w), y1 = std::max(y1, q.y + q.h);
    // Kept within the array whatever the box, which is checked below.
    const LONGINT k = std::min<LONGINT>(std::max<LONGINT>(q.y >> shift, -1), bands - 2);
    const LONGINT e = std::min<LONGINT>(std::max<LONGINT>((q.y + q.h - 1) >> shift, -1), bands - 2);
    ++first[k + 1];
    --first[e + 2];
  }
  if (x1 == 0) return;
  CheckRect(*this, x0, y0, x1 - x0, y1 - y0);  // and so every box
  // Counts, then the first entry of each band.
  const LONGINT k0 = y0 >> shift, k1 = (y1 - 1) >> shift;
  const int64_t total = BandStarts(first, k0, k1);
  // first[k] is now where band k - 1's entries begin: placing them moves it
  // on to where they end, which is where band k's begin.
  entries.resize(size_t(total));
  BandRows* const rows = entries.data();
  const uint16_t fullRows = uint16_t(1 << shift);
  const uint32_t step = uint32_t(pitch << shift);
  int64_t* const next = first + 1;  // next[k]: where band k's next entry goes
  for (LONGINT i = 0; i < n; ++i) {
    const Box& q = b[i];
    if (!fills(q)) continue;
    uint32_t v = uint32_t(q.col) & 0xFFFFFFu;  // PixelValue for four bytes
    uint16_t w = uint16_t(q.w);
    if ((q.col & invertBit) != 0) w |= kInvertRows, v = v == 0 ? 0xFFFFFFFFu : v;
    uint32_t p = uint32_t(int64_t(q.x) * 4 + int64_t(q.y) * pitch);
    const LONGINT y2 = q.y + q.h, kf = q.y >> shift, kl = (y2 - 1) >> shift;
    if (kf == kl) {
      rows[next[kf]++] = {p, v, uint16_t(q.h), w};
      continue;
    }
    // The rest of the first band, whole bands, and the start of the last.
    const LONGINT head = ((kf + 1) << shift) - q.y;
    rows[next[kf]++] = {p, v, uint16_t(head), w};
    p += uint32_t(int64_t(head) * pitch);
    for (LONGINT k = kf + 1; k < kl; ++k, p += step) rows[next[k]++] = {p, v, fullRows, w};
    rows[next[kl]++] = {p, v, uint16_t(y2 - (kl << shift)), w};
  }
  for (const BandRows& r : entries) FillBandRows4(fb, pitch, r);
  Update(x0, y0, x1 - x0, y1 - y0);
}

namespace {

// Fills and copies kept before they are drawn at once.
constexpr LONGINT kMostGathered = 4096;
// Fewer than these are drawn one after the other.
constexpr LONGINT kFewGathered = 4;

// The rows of one kept fill or copy in one band: where they start in the
// frame buffer, how many and how wide, and the value or the source of the
// first and the step to the next.
struct GatheredBand {
  const BYTE* src;
  int64_t srcStep;
  uint32_t at;
  uint32_t v;
  uint16_t n, w;
};

inline void DrawGatheredBand(BYTE* fb, int64_t bpl, const GatheredBand& r) {
  BYTE* p = fb + r.at;
  const LONGINT n = r.n, w = r.w;
  if (r.src == nullptr) {
    if (w == 1) FillColumn4(p, bpl, n, r.v);
    else if (w < 8) NarrowRows4(p, bpl, w, n, r.v);
#if defined(__x86_64__)
    else if (HasVectorRows()) VectorFillRows(p, bpl, w, n, r.v);
#endif
    else
      for (LONGINT i = 0; i < n; ++i, p += bpl) FillPixels<4>(p, w, r.v);
    return;
  }
  const int64_t rowBytes = int64_t(w) * 4;
#if defined(__x86_64__)
  if (rowBytes >= 32 && HasVectorRows()) {
    VectorCopyRows(p, bpl, r.src, r.srcStep, rowBytes, n);
    return;
  }
#endif
  const BYTE* q = r.src;
  for (LONGINT i = 0; i < n; ++i, p += bpl, q += r.srcStep) std::memcpy(p, q, size_t(rowBytes));
}

}  // namespace

bool DisplayDesc::Gather(const GatheredRows& r) {
  if (gathering == 0 || format != 4 || width > 0x7FFF || r.w > 0x7FFF || r.h > 0x7FFF) return false;
  if (nGathered == gatheredCap) {
    if (gatheredCap >= kMostGathered) {
      DrawGathered();
    } else {
      const LONGINT cap = gatheredCap == 0 ? 64 : 2 * gatheredCap;
      auto* more = static_cast<GatheredRows*>(GC_MALLOC(size_t(cap) * sizeof(GatheredRows)));
      if (more == nullptr) return false;
      if (nGathered > 0) std::memcpy(more, gathered, size_t(nGathered) * sizeof(GatheredRows));
      gathered = more;
      gatheredCap = cap;
    }
  }
  gathered[nGathered++] = r;
  return true;
}

// As Fills draws its boxes: the rows of every kept fill or copy cut into
// bands, each band drawn in the order they were kept.
void DisplayDesc::DrawGathered() {
  const LONGINT n = nGathered;
  nGathered = 0;
  if (n <= 0) return;
  const int64_t pitch = bpl;
  if (n < kFewGathered) {
    // Too few to gain by bands (a ground before the text drawn on it).
    for (LONGINT i = 0; i < n; ++i) {
      const GatheredRows& q = gathered[i];
      DrawGatheredBand(fb, pitch, {q.src, q.srcStep, uint32_t(int64_t(q.x) * 4 + int64_t(q.y) * pitch), q.v,
                                   uint16_t(q.h), uint16_t(q.w)});
      Update(q.x, q.y, q.w, q.h);
    }
    return;
  }
  int shift = 0;  // a band is 2^shift rows, at most 2^15
  while (shift < 15 && (pitch << (shift + 1)) <= kBandBytes) ++shift;
  const LONGINT bands = ((height + offscreen - 1) >> shift) + 2;
  static std::vector<int64_t> start;
  static std::vector<GatheredBand> entries;
  // The number of pieces that meet each band: +1 at a piece's first band,
  // -1 past its last; then where each band's entries begin.
  start.assign(size_t(bands) + 1, 0);
  int64_t* const first = start.data();
  LONGINT y0 = height + offscreen, y1 = 0;
  for (LONGINT i = 0; i < n; ++i) {
    const GatheredRows& q = gathered[i];
    y0 = std::min(y0, q.y), y1 = std::max(y1, q.y + q.h);
    ++first[(q.y >> shift) + 1];
    --first[((q.y + q.h - 1) >> shift) + 2];
  }
  const LONGINT k0 = y0 >> shift, k1 = (y1 - 1) >> shift;
  const int64_t total = BandStarts(first, k0, k1);
  entries.resize(size_t(total));
  GatheredBand* const rows = entries.data();
  int64_t* const next = first + 1;  // next[k]: where band k's next entry goes
  for (LONGINT i = 0; i < n; ++i) {
    const GatheredRows& q = gathered[i];
    const uint16_t w = uint16_t(q.w);
    uint32_t at = uint32_t(int64_t(q.x) * 4 + int64_t(q.y) * pitch);
    const BYTE* src = q.src;
    const LONGINT y2 = q.y + q.h;
    // The rest of the first band, whole bands, and the start of the last.
    for (LONGINT k = q.y >> shift, y = q.y; y < y2; ++k) {
      const LONGINT end = std::min<LONGINT>((k + 1) << shift, y2);
      rows[next[k]++] = {src, q.srcStep, at, q.v, uint16_t(end - y), w};
      at += uint32_t(int64_t(end - y) * pitch);
      if (src != nullptr) src += int64_t(end - y) * q.srcStep;
      y = end;
    }
  }
  for (const GatheredBand& r : entries) DrawGatheredBand(fb, pitch, r);
  for (LONGINT i = 0; i < n; ++i) Update(gathered[i].x, gathered[i].y, gathered[i].w, gathered[i].h);
}

void DisplayDesc::Dot(LONGINT col, LONGINT x, LONGINT y) {
  Settle();
  if (col < 0) return;
  // Written in place: outlines are drawn a dot at a time, and the way
  // through Transfer costs a copy in and out for each.
  int64_t at = (int64_t(y) * width + x) * format;
  ASSERT(fb != nullptr && x >= 0 && x < width && Inside(at, format, fbLen));
  uint32_t v = PixelValue(col);
  if ((col & invertBit) != 0) v ^= LoadPixel(fb + at, format);
  StorePixel(fb + at, v, format);
  Update(x, y, 1, 1);
}

namespace {

// The pixels of Dots in a format known when compiling, so that each costs a
// store (and a load when inverting).
template <LONGINT format, bool invert>
void SetPixels(const DisplayDesc& d, uint32_t v, const Pos* p, LONGINT n, LONGINT (&box)[4]) {
  LONGINT x1 = box[0], y1 = box[1], x2 = box[2], y2 = box[3];
  BYTE* const fb = d.fb;
  const int64_t width = d.width, len = d.fbLen;
  for (LONGINT i = 0; i < n; ++i) {
    const LONGINT x = p[i].x, y = p[i].y;
    int64_t at = (int64_t(y) * width + x) * format;
    ASSERT(x >= 0 && x < width && Inside(at, format, len));
    StorePixel(fb + at, invert ? v ^ LoadPixel(fb + at, format) : v, format);
    x1 = x < x1 ? x : x1;
    x2 = x > x2 ? x : x2;
    y1 = y < y1 ? y : y1;
    y2 = y > y2 ? y : y2;
  }
  box[0] = x1;
  box[1] = y1;
  box[2] = x2;
  box[3] = y2;
}

template <LONGINT format>
void SetPixels(const DisplayDesc& d, uint32_t v, bool invert, const Pos* p, LONGINT n, LONGINT (&box)[4]) {
  if (invert) SetPixels<format, true>(d, v, p, n, box);
  else SetPixels<format, false>(d, v, p, n, box);
}

}  // namespace

namespace {

// The pixels of DotsIn, whose rectangle is known: a store each (and a load
// when inverting), no bounds kept; each is checked to lie in the frame buffer.
template <LONGINT format, bool invert>
void StorePixels(const DisplayDesc& d, uint32_t v, const Pos* p, LONGINT n, LONGINT top) {
  BYTE* const fb = d.fb;
  const int64_t width = d.width, last = d.fbLen - format;
  const int64_t base = int64_t(top) * width;
  for (LONGINT i = 0; i < n; ++i) {
    const int64_t at = (base - int64_t(p[i].y) * width + p[i].x) * format;
    ASSERT(uint64_t(at) <= uint64_t(last));
    StorePixel(fb + at, invert ? v ^ LoadPixel(fb + at, format) : v, format);
  }
}

template <LONGINT format>
void StorePixels(const DisplayDesc& d, uint32_t v, bool invert, const Pos* p, LONGINT n, LONGINT top) {
  if (invert) StorePixels<format, true>(d, v, p, n, top);
  else StorePixels<format, false>(d, v, p, n, top);
}

}  // namespace

void DisplayDesc::DotsIn(LONGINT col, const Pos* p, LONGINT n, LONGINT top, LONGINT x, LONGINT y, LONGINT w,
                         LONGINT h) {
  if (col < 0 || n <= 0 || w <= 0 || h <= 0) return;
  Settle();
  ASSERT(fb != nullptr && x >= 0 && x + w <= width && Inside((int64_t(y) * width + x) * format, format, fbLen) &&
         Inside((int64_t(y + h - 1) * width + x + w - 1) * format, format, fbLen));
  const uint32_t v = PixelValue(col);
  const bool invert = (col & invertBit) != 0;
  switch (format) {
    case 4: StorePixels<4>(*this, v, invert, p, n, top); break;
    case 3: StorePixels<3>(*this, v, invert, p, n, top); break;
    case 2: StorePixels<2>(*this, v, invert, p, n, top); break;
    default: StorePixels<1>(*this, v, invert, p, n, top); break;
  }
  Update(x, y, w, h);
}

void DisplayDesc::Dots(LONGINT col, const Pos* p, LONGINT n) {
  Settle();
  if (col < 0 || n <= 0) return;
  ASSERT(fb != nullptr);
  uint32_t v = PixelValue(col);
  bool invert = (col & invertBit) != 0;
  LONGINT box[4] = {p[0].x, p[0].y, p[0].x, p[0].y};  // the changed rectangle's corners
  switch (format) {
    case 4: SetPixels<4>(*this, v, invert, p, n, box); break;
    case 3: SetPixels<3>(*this, v, invert, p, n, box); break;
    case 2: SetPixels<2>(*this, v, invert, p, n, box); break;
    default: SetPixels<1>(*this, v, invert, p, n, box); break;
  }
  Update(box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1);
}

namespace {

// The steps of a walk from the frame-buffer offset of its start, in a format
// known when compiling: a store (and a load when inverting) and the error
// term's update per point.
template <LONGINT format, bool invert>
void WalkPixels(BYTE* fb, int64_t at, const Walk& w, int64_t stepP, int64_t stepQ, uint32_t v) {
  int64_t e = w.e;
  const int64_t dp = w.dp, dq = w.dq;
  for (LONGINT i = 0; i < w.n; ++i) {
    e += dq;
    if (e > 0) {
      at += stepQ;
      e -= dp;
    }
    at += stepP;
    BYTE* p = fb + at;
    StorePixel(p, invert ? v ^ LoadPixel(p, format) : v, format);
  }
}

template <LONGINT format>
void WalkPixels(BYTE* fb, int64_t at, const Walk& w, int64_t stepP, int64_t stepQ, uint32_t v, bool invert) {
  if (invert) WalkPixels<format, true>(fb, at, w, stepP, stepQ, v);
  else WalkPixels<format, false>(fb, at, w, stepP, stepQ, v);
}

}  // namespace

void DisplayDesc::Lines(LONGINT col, const Walk* w, LONGINT n) {
  Settle();
  if (col < 0 || n <= 0) return;
  ASSERT(fb != nullptr);
  const uint32_t v = PixelValue(col);
  const bool invert = (col & invertBit) != 0;
  auto inside = [this](Pos p) {
    return p.x >= 0 && p.x < width && Inside((int64_t(p.y) * width + p.x) * format, format, fbLen);
  };
  LONGINT x1 = width, y1 = height + offscreen, x2 = -1, y2 = -1;  // the changed rectangle's corners
  for (LONGINT k = 0; k < n; ++k) {
    const Walk& l = w[k];
    if (l.n <= 0) continue;
    ASSERT(l.Sound());
    // The points go one way along each axis: the first and the last bound them.
    const Pos a = l.First(), b = l.Last();
    ASSERT(inside(a) && inside(b));
    const int64_t stepX = int64_t(format), stepY = int64_t(bpl);
    const int64_t stepP = l.xMajor ? l.sp * stepX : l.sp * stepY, stepQ = l.xMajor ? l.sq * stepY : l.sq * stepX;
    const int64_t start = int64_t(l.y) * bpl + int64_t(l.x) * format;  // not written: the line's first point
    switch (format) {
      case 4: WalkPixels<4>(fb, start, l, stepP, stepQ, v, invert); break;
      case 3: WalkPixels<3>(fb, start, l, stepP, stepQ, v, invert); break;
      case 2: WalkPixels<2>(fb, start, l, stepP, stepQ, v, invert); break;
      default: WalkPixels<1>(fb, start, l, stepP, stepQ, v, invert); break;
    }
    x1 = std::min({x1, a.x, b.x});
    y1 = std::min({y1, a.y, b.y});
    x2 = std::max({x2, a.x, b.x});
    y2 = std::max({y2, a.y, b.y});
  }
  if (x2 >= x1) Update(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

namespace {

// The sides of a polyline in the frame buffer, rows counted upwards from row
// top: each side is the walk WalkOf makes of it, stepped through as
// WalkPixels steps, without a walk record and without a branch per point.
template <LONGINT format, bool invert>
void PolylinePixels(BYTE* fb, LONGINT bpl, const INTEGER* X, const INTEGER* Y, LONGINT n, LONGINT top, uint32_t v) {
  for (LONGINT i = 1; i < n; ++i) {
    const int64_t x0 = X[i - 1], y0 = Y[i - 1], x1 = X[i], y1 = Y[i];
    const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    // Up the screen is down the frame buffer.
    const int64_t stepX = x1 < x0 ? -format : format, stepY = y1 < y0 ? int64_t(bpl) : -int64_t(bpl);
    const bool xMajor = dx >= dy;
    const int64_t steps = xMajor ? dx : dy, dp = 2 * steps, dq = 2 * (xMajor ? dy : dx);
    const int64_t stepP = xMajor ? stepX : stepY, stepPQ = stepX + stepY;
    int64_t e = -dx, at = (top - y0) * int64_t(bpl) + x0 * format;
    for (int64_t k = steps; k > 0; --k) {
      e += dq;
      const bool move = e > 0;
      at += move ? stepPQ : stepP;
      e -= move ? dp : 0;
      BYTE* q = fb + at;
      StorePixel(q, invert ? v ^ LoadPixel(q, format) : v, format);
    }
  }
}

template <LONGINT format>
void PolylinePixels(BYTE* fb, LONGINT bpl, const INTEGER* X, const INTEGER* Y, LONGINT n, LONGINT top, uint32_t v,
                    bool invert) {
  if (invert) PolylinePixels<format, true>(fb, bpl, X, Y, n, top, v);
  else PolylinePixels<format, false>(fb, bpl, X, Y, n, top, v);
}

}  // namespace

void DisplayDesc::Polyline(LONGINT col, const INTEGER* X, const INTEGER* Y, LONGINT n, LONGINT top) {
  Settle();
  if (col < 0 || n < 2) return;
  ASSERT(fb != nullptr);
  INTEGER x1, y1, x2, y2;
  BoundsOf(X, Y, n, x1, y1, x2, y2);
  const LONGINT row1 = top - y2, row2 = top - y1;  // the rectangle's rows in the frame buffer
  ASSERT(x1 >= 0 && x2 < width && Inside((int64_t(row1) * width + x1) * format, format, fbLen) &&
         Inside((int64_t(row2) * width + x2) * format, format, fbLen));
  const uint32_t v = PixelValue(col);
  const bool invert = (col & invertBit) != 0;
  switch (format) {
    case 4: PolylinePixels<4>(fb, bpl, X, Y, n, top, v, invert); break;
    case 3: PolylinePixels<3>(fb, bpl, X, Y, n, top, v, invert); break;
    case 2: PolylinePixels<2>(fb, bpl, X, Y, n, top, v, invert); break;
    default: PolylinePixels<1>(fb, bpl, X, Y, n, top, v, invert); break;
  }
  // The rectangle of all the points (the outline's start may not be drawn).
  Update(x1, row1, x2 - x1 + 1, row2 - row1 + 1);
}

void DisplayDesc::Outlines(const Outline* o, LONGINT n, LONGINT top) {
  Settle();
  ASSERT(fb != nullptr);
  LONGINT x1 = width, y1 = height + offscreen, x2 = -1, y2 = -1;  // the changed rectangle's corners
  for (LONGINT k = 0; k < n; ++k) {
    const Outline& l = o[k];
    if (l.col < 0 || l.n < 2) continue;
    const LONGINT row1 = top - l.y2, row2 = top - l.y1;
    ASSERT(l.x1 >= 0 && l.x2 < width && Inside((int64_t(row1) * width + l.x1) * format, format, fbLen) &&
           Inside((int64_t(row2) * width + l.x2) * format, format, fbLen));
    const uint32_t v = PixelValue(l.col);
    const bool invert = (l.col & invertBit) != 0;
    switch (format) {
      case 4: PolylinePixels<4>(fb, bpl, l.X, l.Y, l.n, top, v, invert); break;
      case 3: PolylinePixels<3>(fb, bpl, l.X, l.Y, l.n, top, v, invert); break;
      case 2: PolylinePixels<2>(fb, bpl, l.X, l.Y, l.n, top, v, invert); break;
      default: PolylinePixels<1>(fb, bpl, l.X, l.Y, l.n, top, v, invert); break;
    }
    x1 = std::min(x1, LONGINT(l.x1));
    x2 = std::max(x2, LONGINT(l.x2));
    y1 = std::min(y1, row1);
    y2 = std::max(y2, row2);
  }
  if (x2 >= x1) Update(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

void DisplayDesc::Mask(const BYTE* mask, LONGINT maskLen, LONGINT ofs, LONGINT stride, LONGINT fg,
                       LONGINT bg, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  if (w < 1 || h < 1) return;
  Settle();
  if (fg < 0 && bg < 0) return;
  DrawMask(*this, mask, maskLen, ofs, stride, InkOf(*this, fg, bg), x, y, w, h);
  // One changed rectangle for the whole mask: the host joins them anyway.
  Update(x, y, w, h);
}

void DisplayDesc::MaskRun(const MaskPiece* pieces, LONGINT n, LONGINT fg, LONGINT bg) {
  Settle();
  if (fg < 0 && bg < 0) return;
  const MaskInk ink = InkOf(*this, fg, bg);
  Bounds b{width, height + offscreen, 0, 0};
#if defined(__x86_64__)
  if (AlignedInk(*this, ink) && HasMaskedStores()) {
    if (ink.fx) MaskedRun<false, true>(*this, pieces, n, ink, b);
    else if (ink.bg) MaskedRun<true, false>(*this, pieces, n, ink, b);
    else MaskedRun<false, false>(*this, pieces, n, ink, b);
  } else
#endif
  {
    for (LONGINT k = 0; k < n; ++k) {
      const MaskPiece& p = pieces[k];
      if (p.w < 1 || p.h < 1) continue;
      DrawMask(*this, p.mask, p.maskLen, p.ofs, p.stride, ink, p.x, p.y, p.w, p.h);
      b.Add(p);
    }
  }
  if (b.x1 < b.x2 && b.y1 < b.y2) Update(b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
}

namespace {

// A piece of a band as the row painter takes it: where its first row starts
// in the frame buffer and in its mask (none for a run of bg), and its ink.
struct BandRun {
  BYTE* p;
  const BYTE* m;
  int64_t stride;
  LONGINT w;
  uint32_t fv, bv;
};

// True when the row painter can draw piece q in the rows y to y + h - 1: four-byte
// pixels, both inks drawn without inverting, a mask whose rows start on
// bytes inside its array (the checks of AlignedRows).
bool BandReady(const DisplayDesc& d, const BandPiece& q, LONGINT y, LONGINT h) {
  if (d.format != 4 || q.fg < 0 || q.bg < 0 || (q.fg & invertBit) != 0 || (q.bg & invertBit) != 0) return false;
  return q.mask == nullptr || AlignedMask(d, q.mask, q.maskLen, q.ofs, q.stride, q.x, y, q.w, h);
}

#if defined(__x86_64__)
// n four-byte pixels from p on set to v, eight a store; the last few of a
// run of eight or more by one store that ends where the run ends, the last
// few of a shorter one one by one.
__attribute__((target("avx2"), always_inline)) inline void RunRow(BYTE* p, LONGINT n, __m256i v, uint32_t v1) {
  const LONGINT groups = n >> 3;
  for (LONGINT k = 0; k < groups; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * k), v);
  if ((n & 7) == 0) return;
  if (groups > 0) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * n - 32), v);
    return;
  }
  for (LONGINT j = 0; j < n; ++j) std::memcpy(p + 4 * j, &v1, 4);
}

// One row of a mask piece eight bytes of bits wide (a tile's face): eight
// stores, without counting them.
__attribute__((target("avx2"), always_inline)) inline void MaskRow64(BYTE* p, const BYTE* m, __m256i f, __m256i g) {
#pragma GCC unroll 8
  for (LONGINT k = 0; k < 8; ++k)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * k), _mm256_blendv_epi8(g, f, LanesOf(m[k])));
}

// One row of a mask piece, as VectorRows draws a row with its background.
__attribute__((target("avx2"), always_inline)) inline void MaskRow(BYTE* p, const BYTE* m, LONGINT w, __m256i f,
                                                                   __m256i g) {
  const LONGINT groups = w >> 3;
#pragma GCC unroll 8
  for (LONGINT k = 0; k < groups; ++k)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * k), _mm256_blendv_epi8(g, f, LanesOf(m[k])));
  if ((w & 7) != 0) {
    const unsigned all = (1u << (w & 7)) - 1u;
    __m256i* q = reinterpret_cast<__m256i*>(p + 32 * groups);
    const __m256i c = _mm256_blendv_epi8(g, f, LanesOf(m[groups] & all));
    _mm256_storeu_si256(q, _mm256_blendv_epi8(_mm256_loadu_si256(q), c, LanesOf(all)));
  }
}

// The runs r[0..n) drawn h rows, a row across all of them at a time.
__attribute__((target("avx2"), noinline)) void BandRows(const BandRun* r, LONGINT n, LONGINT h, int64_t bpl) {
  for (LONGINT i = 0; i < h; ++i) {
    for (LONGINT k = 0; k < n; ++k) {
      const BandRun& q = r[k];
      const __m256i g = _mm256_set1_epi32(int(q.bv));
      BYTE* p = q.p + i * bpl;
      if (q.m == nullptr) RunRow(p, q.w, g, q.bv);
      else if (q.w == 64) MaskRow64(p, q.m + i * q.stride, _mm256_set1_epi32(int(q.fv)), g);
      else MaskRow(p, q.m + i * q.stride, q.w, _mm256_set1_epi32(int(q.fv)), g);
    }
  }
}
#endif

}  // namespace

void DisplayDesc::MaskBand(const BandPiece* pieces, LONGINT n, LONGINT y, LONGINT h) {
  Settle();
  if (n <= 0 || h <= 0) return;
  ASSERT(fb != nullptr && y >= 0 && int64_t(y) + h <= height + offscreen && int64_t(y + h) * bpl <= fbLen);
  LONGINT x1 = width, x2 = 0;
  bool rows = HasVectorRows();
  for (LONGINT k = 0; k < n; ++k) {
    const BandPiece& q = pieces[k];
    if (q.w < 1) continue;
    ASSERT(q.x >= 0 && int64_t(q.x) + q.w <= width);
    x1 = std::min(x1, q.x);
    x2 = std::max(x2, q.x + q.w);
    rows = rows && BandReady(*this, q, y, h);
  }
  if (x1 >= x2) return;
#if defined(__x86_64__)
  if (rows) {
    // A few dozen pieces at a time, their pixel values and addresses made once.
    constexpr LONGINT kRuns = 64;
    BandRun r[kRuns];
    for (LONGINT k = 0; k < n;) {
      LONGINT m = 0;
      for (; k < n && m < kRuns; ++k) {
        const BandPiece& q = pieces[k];
        if (q.w < 1) continue;
        const BYTE* mask = q.mask == nullptr ? nullptr : q.mask + (q.ofs >> 3);
        r[m++] = {fb + int64_t(y) * bpl + int64_t(q.x) * 4, mask, q.stride, q.w, PixelValue(q.fg), PixelValue(q.bg)};
      }
      BandRows(r, m, h, bpl);
    }
    Update(x1, y, x2 - x1, h);
    return;
  }
#else
  (void)rows;
#endif
  for (LONGINT k = 0; k < n; ++k) {
    const BandPiece& q = pieces[k];
    if (q.w < 1) continue;
    DrawMask(*this, q.mask, q.mask == nullptr ? 0 : q.maskLen, q.ofs, q.stride, InkOf(*this, q.fg, q.bg), q.x, y,
             q.w, h);
  }
  Update(x1, y, x2 - x1, h);
}

namespace {

#if defined(__x86_64__)
// Indices come in runs (a drawing's lines and areas), so that eight of them
// seldom hold more than two: the first's and the last's. e holds 0xFF in the
// bytes of the eight indices from s on that equal the first; all the others
// equal the last. The eight pixels are then two values blended, with no
// gather (slow on many processors) and no table look-up per pixel.
__attribute__((target("avx2"))) inline __m256i TwoValues(const BYTE* s, __m128i e, const uint32_t* values) {
  const __m256i first = _mm256_set1_epi32(int(values[s[0]])), last = _mm256_set1_epi32(int(values[s[7]]));
  return _mm256_blendv_epi8(last, first, _mm256_cvtepi8_epi32(e));
}

// Eight indices from s on as four-byte pixels at p: two values blended where
// they hold at most two, a gather otherwise.
__attribute__((target("avx2"))) inline void Eight4(const BYTE* s, const uint32_t* values, BYTE* p) {
  const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  const __m128i first = _mm_cmpeq_epi8(x, _mm_broadcastb_epi8(x));
  const __m128i last = _mm_cmpeq_epi8(x, _mm_shuffle_epi8(x, _mm_set1_epi8(7)));
  __m256i v;
  if ((_mm_movemask_epi8(_mm_or_si128(first, last)) & 0xFF) == 0xFF) v = TwoValues(s, first, values);
  else v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(values), _mm256_cvtepu8_epi32(x), 4);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// w indices from s on as four-byte pixels from p on. Thirty-two indices are
// tested at once: where each eight of them hold at most two, the first's and
// the last's, they are stored as two values blended; otherwise eight at a time.
__attribute__((target("avx2"), noinline)) void IndexRow4(const BYTE* s, LONGINT w, const uint32_t* values,
                                                        BYTE* p) {
  // Each byte's first and last index of its eight.
  const __m256i firsts = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 8,
                                          8, 8, 8, 8, 8, 8, 8);
  const __m256i lasts = _mm256_setr_epi8(7, 7, 7, 7, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15, 7, 7, 7, 7, 7, 7,
                                         7, 7, 15, 15, 15, 15, 15, 15, 15, 15);
  LONGINT j = 0;
  for (; j + 32 <= w; j += 32) {
    const BYTE* t = s + j;
    BYTE* q = p + 4 * j;
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
    const __m256i first = _mm256_cmpeq_epi8(x, _mm256_shuffle_epi8(x, firsts));
    const __m256i last = _mm256_cmpeq_epi8(x, _mm256_shuffle_epi8(x, lasts));
    if (_mm256_movemask_epi8(_mm256_or_si256(first, last)) != -1) {
      for (int k = 0; k < 32; k += 8) Eight4(t + k, values, q + 4 * k);
      continue;
    }
    const __m128i lo = _mm256_castsi256_si128(first), hi = _mm256_extracti128_si256(first, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), TwoValues(t, lo, values));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 32), TwoValues(t + 8, _mm_srli_si128(lo, 8), values));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 64), TwoValues(t + 16, hi, values));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 96), TwoValues(t + 24, _mm_srli_si128(hi, 8), values));
  }
  for (; j + 8 <= w; j += 8) Eight4(s + j, values, p + 4 * j);
  for (; j < w; ++j) StorePixel(p + 4 * j, values[s[j]], 4);
}
#endif

// One row of Indexed: the w indices of data from at on, those outside the
// array 0, as pixels of the given format from p on.
template <LONGINT format>
void IndexRow(const BYTE* data, LONGINT dataLen, int64_t at, LONGINT w, const uint32_t* values, BYTE* p) {
  if (at >= 0 && at + w <= dataLen) {
    const BYTE* s = data + at;
#if defined(__x86_64__)
    if (format == 4 && indexGathers && w >= 8) {
      IndexRow4(s, w, values, p);
      return;
    }
#endif
    for (LONGINT j = 0; j < w; ++j, p += format) StorePixel(p, values[s[j]], format);
    return;
  }
  for (LONGINT j = 0; j < w; ++j, p += format) {
    int64_t k = at + j;
    StorePixel(p, values[k >= 0 && k < dataLen ? data[k] : 0], format);
  }
}

}  // namespace

void DisplayDesc::Indexed(const BYTE* data, LONGINT dataLen, int64_t first, int64_t stride,
                          const uint32_t* values, LONGINT x, LONGINT y, LONGINT w, LONGINT h) {
  if (w <= 0 || h <= 0) return;
  Settle();
  CheckRect(*this, x, y, w, h);
  BYTE* row = fb + int64_t(y) * bpl + int64_t(x) * format;
  for (LONGINT i = 0; i < h; ++i, row += bpl) {
    const int64_t at = first + int64_t(i) * stride;
    switch (format) {
      case 4: IndexRow<4>(data, dataLen, at, w, values, row); break;
      case 3: IndexRow<3>(data, dataLen, at, w, values, row); break;
      case 2: IndexRow<2>(data, dataLen, at, w, values, row); break;
      default: IndexRow<1>(data, dataLen, at, w, values, row); break;
    }
  }
  Update(x, y, w, h);
}

void DisplayDesc::Copy(LONGINT sx, LONGINT sy, LONGINT w, LONGINT h, LONGINT dx, LONGINT dy) {
  Settle();
  if (w <= 0 || h <= 0) return;
  LONGINT rowBytes = w * format;
  LONGINT strip = BufSize / rowBytes;
  ASSERT(strip > 0);
  CheckRect(*this, sx, sy, w, h);
  CheckRect(*this, dx, dy, w, h);
  // Row by row in place: from the bottom row up when the destination lies
  // lower, so that no row is overwritten before it is read (memmove takes
  // care of overlap within a row). One changed rectangle per strip.
  const bool down = sy < dy;
  auto move = [&](LONGINT r) {
    std::memmove(fb + int64_t(dy + r) * bpl + int64_t(dx) * format,
                 fb + int64_t(sy + r) * bpl + int64_t(sx) * format, size_t(rowBytes));
  };
  for (LONGINT done = 0; done < h;) {
    LONGINT n = h - done < strip ? h - done : strip;
    LONGINT first = down ? h - done - n : done;  // the strip's top row, counted from sy
    if (down) {
      for (LONGINT r = first + n - 1; r >= first; --r) move(r);
    } else {
      for (LONGINT r = first; r < first + n; ++r) move(r);
    }
    Update(dx, dy + first, w, n);
    done += n;
  }
}

LONGINT DisplayDesc::ColorToIndex(LONGINT col) {
  uint32_t c = uint32_t(col);
  return LONGINT(((c >> 21) & 7u) << 5 | ((c >> 13) & 7u) << 2 | ((c >> 6) & 3u));
}

LONGINT DisplayDesc::IndexToColor(LONGINT index) {
  uint32_t i = uint32_t(index);
  return LONGINT(((i >> 5) & 7u) << 21 | ((i >> 2) & 7u) << 13 | (i & 3u) << 6);
}

void DisplayDesc::InitFrameBuffer(BYTE* b, LONGINT len) {
  Settle();
  ASSERT(b != nullptr && int64_t(len) >= int64_t(width) * (height + offscreen) * format);
  fb = b;
  fbLen = len;
  bpl = format * width;
}

void Move(const BYTE* src, LONGINT srcLen, LONGINT srcOfs, BYTE* dst, LONGINT dstLen,
          LONGINT dstOfs, LONGINT n) {
  if (n <= 0) return;
  ASSERT(dstOfs >= 0 && int64_t(dstOfs) + n <= dstLen);
  // Bytes before the start or beyond the end of src read as 0.
  int64_t lo = srcOfs < 0 ? -int64_t(srcOfs) : 0;
  if (lo > n) lo = n;
  int64_t hi = int64_t(srcLen) - srcOfs;
  if (hi > n) hi = n;
  if (hi < lo) hi = lo;
  if (lo > 0) std::memset(dst + dstOfs, 0, size_t(lo));
  if (hi > lo) std::memmove(dst + dstOfs + lo, src + srcOfs + lo, size_t(hi - lo));
  if (n > hi) std::memset(dst + dstOfs + hi, 0, size_t(n - hi));
}

void Move2(const BYTE* src, LONGINT srcLen, LONGINT srcOfs, BYTE* dst, LONGINT dstLen,
           LONGINT dstOfs, LONGINT n) {
  if (n <= 0) return;
  ASSERT(srcOfs >= 0 && int64_t(srcOfs) + n <= srcLen);
  ASSERT(dstOfs >= 0 && int64_t(dstOfs) + n <= dstLen);
  std::memmove(dst + dstOfs, src + srcOfs, size_t(n));
}

void Move3(const BYTE* src, LONGINT srcLen, LONGINT srcOfs, BYTE* dst, LONGINT dstLen,
           LONGINT dstOfs, LONGINT n) {
  Move2(src, srcLen, srcOfs, dst, dstLen, dstOfs, n);
}

void Body() {
  if (done) return;
  done = true;
  QyxPal::Body();
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace Displays
