// A byte table through which plain files are converted, a block at a time:
// each byte becomes its entry, bytes marked drop are left out. Stretches of
// printable ASCII characters and of the line end byte eol go sixteen bytes at
// a time when the table leaves those characters as they are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kernel/Lang.hpp"

namespace Files {

namespace bytemap {

// Sixteen bytes at a time, compared and blended by the compiler's vector code.
using Chunk = BYTE __attribute__((vector_size(16)));
using SignedChunk = int8_t __attribute__((vector_size(16)));
constexpr int kChunk = sizeof(Chunk);

// A vector comparison's lanes (all ones where it holds) as bytes.
template <typename V>
inline Chunk Lanes(V v) {
  return reinterpret_cast<Chunk>(v);
}

inline bool None(Chunk v) {
  uint64_t h[2];
  std::memcpy(h, &v, sizeof h);
  return (h[0] | h[1]) == 0;
}

// How many of the n bytes at p are b.
inline LONGINT Count(const BYTE* p, LONGINT n, BYTE b) {
  LONGINT count = 0, i = 0;
  while (i + kChunk <= n) {
    Chunk acc{};  // a lane counts to at most 255
    for (int k = 0; k < 255 && i + kChunk <= n; ++k, i += kChunk) {
      Chunk w;
      std::memcpy(&w, p + i, kChunk);
      acc -= Lanes(w == b);
    }
    for (int k = 0; k < kChunk; ++k) count += acc[k];
  }
  for (; i < n; ++i) count += p[i] == b ? 1 : 0;
  return count;
}

// The table, and whether it leaves every printable ASCII character as it
// is: stretches of those and of eol are then converted without looking
// bytes up. Check must be called once the table is filled in.
struct ByteMap {
  BYTE to[256];
  bool drop[256];  // left out
  BYTE eol;
  bool asciiKept;
  void Check() {
    asciiKept = true;
    for (int c = 0x20; c < 0x80; ++c) asciiKept = asciiKept && to[c] == c && !drop[c];
  }
  // Converts n bytes of in into out, returning the count written there; out
  // may be in itself, as the conversion never writes ahead of what it read.
  LONGINT Convert(const BYTE* in, LONGINT n, BYTE* out) const {
    LONGINT i = 0, k = 0;
    while (i < n) {
      if (asciiKept && drop[eol]) {
        LONGINT end = Plain(in, i, n);
        k += Closed(in + i, end - i, out + k);
        i = end;
      } else if (asciiKept) {
        LONGINT m = Blended(in + i, n - i, out + k);
        i += m;
        k += m;
      }
      // The byte that ended the stretch and those after it up to a chunk go
      // through the table, so that text dense with other bytes is not tried
      // a chunk at every byte.
      for (LONGINT stop = std::min(n, i + kChunk); i < stop; ++i) {
        BYTE b = in[i];  // read before out, which may be in, is written
        out[k] = to[b];
        if (!drop[b]) ++k;
      }
    }
    return k;
  }

 private:
  Chunk Load(const BYTE* p) const {
    Chunk w;
    std::memcpy(&w, p, kChunk);
    return w;
  }
  // The bytes of w below 20X or from 80X on, other than eol.
  Chunk Others(Chunk w) const {
    return Lanes(reinterpret_cast<SignedChunk>(w) < int8_t(0x20)) & ~Lanes(w == eol);
  }
  // The end of the stretch of printable ASCII characters and eol at from.
  LONGINT Plain(const BYTE* in, LONGINT from, LONGINT n) const {
    LONGINT i = from;
    while (i + kChunk <= n && None(Others(Load(in + i)))) i += kChunk;
    while (i < n && (in[i] == eol || (in[i] >= 0x20 && in[i] < 0x80))) ++i;
    return i;
  }
  // Converts the chunks at in up to the first with other bytes than
  // printable ASCII characters and eol, eol becoming its byte; the count
  // converted.
  LONGINT Blended(const BYTE* in, LONGINT n, BYTE* out) const {
    const Chunk eolTo = Chunk{} + to[eol];
    LONGINT i = 0;
    for (; i + kChunk <= n; i += kChunk) {
      Chunk w = Load(in + i);
      if (!None(Others(w))) break;
      const Chunk atEol = Lanes(w == eol);
      w = (atEol & eolTo) | (~atEol & w);
      std::memcpy(out + i, &w, kChunk);
    }
    return i;
  }
  // Copies a stretch of printable ASCII characters and eol without the eol
  // bytes; the count written.
  LONGINT Closed(const BYTE* in, LONGINT n, BYTE* out) const {
    LONGINT k = 0;
    for (LONGINT i = 0; i < n;) {
      const void* at = std::memchr(in + i, eol, size_t(n - i));
      LONGINT e = at != nullptr ? LONGINT(static_cast<const BYTE*>(at) - in) : n;
      std::memmove(out + k, in + i, size_t(e - i));
      k += e - i;
      i = e + 1;
    }
    return k;
  }
};


}  // namespace bytemap

using ByteMap = bytemap::ByteMap;

}  // namespace Files
