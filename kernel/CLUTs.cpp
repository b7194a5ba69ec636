/*
 * Keeps a colour table together with a cube that answers nearest-colour queries by lookup. Init
 * builds the cube from the entries present at that moment, so it belongs after Set or Read has
 * filled them. Both of those zero bits, which marks the cube as stale and sends Match back to
 * scanning the table until Init runs again.
 */
#include "kernel/CLUTs.hpp"

namespace CLUTs {

namespace {

bool done;

inline LONGINT Red(LONGINT c) { return (c >> 16) & 0xFF; }
inline LONGINT Green(LONGINT c) { return (c >> 8) & 0xFF; }
inline LONGINT Blue(LONGINT c) { return c & 0xFF; }

}  // namespace

void Set(CLUT clut, LONGINT n, LONGINT col) {
  ASSERT(n >= 0 && n < 256);
  // The top byte is dropped, so the entry can be compared directly with a masked colour in Match.
  clut->col[n] = col & 0xFFFFFF;
  clut->bits = 0;
}

void Get(CLUT clut, LONGINT n, LONGINT& col) {
  ASSERT(n >= 0 && n < 256);
  col = clut->col[n];
}

// Every cell gets the entry nearest to its centre; of equally near entries the
// lowest index. Entries are tried against each cell in index order and only a
// strictly smaller distance replaces the one found.
void Init(CLUT clut, LONGINT size, LONGINT bits) {
  ASSERT(size >= 2 && size <= 256);
  clut->size = INTEGER(size);
  if (bits <= 0) return;
  if (bits > 6) bits = 6;
  const LONGINT side = 1 << bits, cells = 1 << (3 * bits);
  const LONGINT cellSize = 1 << (8 - bits), half = cellSize / 2;
  // A cube that is already large enough is reused, so cubeLen may exceed the cells in use; at the
  // limit of 6 bits there are 262144 cells.
  if (clut->cube == nullptr || clut->cubeLen < cells) {
    clut->cube = NewBytes(size_t(cells));
    clut->cubeLen = cells;
  }
  LONGINT er[256], eg[256], eb[256];
  for (LONGINT i = 0; i < size; ++i) {
    er[i] = Red(clut->col[i]);
    eg[i] = Green(clut->col[i]);
    eb[i] = Blue(clut->col[i]);
  }
  // The running index follows the loop order, red outermost and blue innermost, which is the order
  // Match computes.
  LONGINT cell = 0;
  for (LONGINT r = 0; r < side; ++r) {
    const LONGINT cr = r * cellSize + half;
    for (LONGINT g = 0; g < side; ++g) {
      const LONGINT cg = g * cellSize + half;
      for (LONGINT b = 0; b < side; ++b, ++cell) {
        const LONGINT cb = b * cellSize + half;
        LONGINT best = 0, bestDist = INT32_MAX;
        for (LONGINT i = 0; i < size; ++i) {
          LONGINT dr = er[i] - cr, dg = eg[i] - cg, db = eb[i] - cb;
          LONGINT d = dr * dr + dg * dg + db * db;
          if (d < bestDist) {
            bestDist = d;
            best = i;
          }
        }
        clut->cube[cell] = BYTE(best);
      }
    }
  }
  clut->bits = INTEGER(bits);
}

LONGINT Match(CLUT clut, LONGINT col) {
  const LONGINT r = Red(col), g = Green(col), b = Blue(col);
  if (clut->bits > 0 && clut->cube != nullptr) {
    const LONGINT bits = clut->bits, shift = 8 - bits;
    // With 4 bits, colour 804020X has components 8, 4 and 2 and falls in cell 8 * 256 + 4 * 16 + 2
    // = 2114. The answer is nearest to that cell's centre, so even a colour present in the table
    // may yield another index.
    LONGINT cell = ((r >> shift) << (2 * bits)) + ((g >> shift) << bits) + (b >> shift);
    return clut->cube[cell];
  }
  if (clut->size <= 0) return 0;
  LONGINT best = 0, bestDist = INT32_MAX;
  for (LONGINT i = 0; i < clut->size; ++i) {
    LONGINT c = clut->col[i];
    if (c == (col & 0xFFFFFF)) return i;
    LONGINT dr = Red(c) - r, dg = Green(c) - g, db = Blue(c) - b;
    LONGINT d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

void Copy(CLUT from, CLUT to) {
  std::memcpy(to->col, from->col, sizeof to->col);
  to->size = from->size;
  to->bits = from->bits;
  if (from->cube != nullptr) {
    // The copy gets its own cube because Init may overwrite an existing one in place, which would
    // otherwise change both tables.
    to->cube = NewBytes(size_t(from->cubeLen));
    std::memcpy(to->cube, from->cube, size_t(from->cubeLen));
    to->cubeLen = from->cubeLen;
  } else {
    to->cube = nullptr;
    to->cubeLen = 0;
  }
}

void Read(Files::Rider& R, CLUT clut, LONGINT n) {
  for (LONGINT i = 0; i < n; ++i) {
    ASSERT(i < 256);
    CHAR r = 0, g = 0, b = 0;
    Files::Read(R, r);
    Files::Read(R, g);
    Files::Read(R, b);
    clut->col[i] = ORD(r) << 16 | ORD(g) << 8 | ORD(b);
  }
  // The size is left untouched, so a following Init has to set it along with the new cube.
  clut->bits = 0;
}

void Write(Files::Rider& R, CLUT clut) {
  // No entry count is written, so whoever reads the triples back must know it from elsewhere.
  for (LONGINT i = 0; i < clut->size; ++i) {
    LONGINT c = clut->col[i];
    Files::Write(R, CHR(Red(c)));
    Files::Write(R, CHR(Green(c)));
    Files::Write(R, CHR(Blue(c)));
  }
}

void Body() {
  if (done) return;
  done = true;
  Files::Body();
}

PROC Commands(const char* name) { return CommandLookup(name, &Body); }

}  // namespace CLUTs
