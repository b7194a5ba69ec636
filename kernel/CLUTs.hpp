// Colour lookup tables of up to 256 colours with an inverse colour map: a cube
// of cells over the RGB space in which each cell holds the index of the table
// colour nearest to the cell's centre, so that the nearest index of any colour
// is one lookup.
#pragma once

#include "kernel/Files.hpp"
#include "kernel/Lang.hpp"

namespace CLUTs {

struct CLUTDesc;
using CLUT = CLUTDesc*;

struct CLUTDesc : gc {
  virtual ~CLUTDesc() = default;
  LONGINT col[256] = {};  // 00RRGGBB
  INTEGER size = 0;       // entries in use, 2 to 256
  INTEGER bits = 0;       // bits per component of the cube; 0: no valid cube
  BYTE* cube = nullptr;   // 2^(3 * bits) cells, each an entry index
  LONGINT cubeLen = 0;
};

void Set(CLUT clut, LONGINT n, LONGINT col);
void Get(CLUT clut, LONGINT n, LONGINT& col);
void Init(CLUT clut, LONGINT size, LONGINT bits);
LONGINT Match(CLUT clut, LONGINT col);
void Copy(CLUT from, CLUT to);
// Reads n triples red, green, blue into entries 0 to n - 1.
void Read(Files::Rider& R, CLUT clut, LONGINT n);
// Writes entries 0 to size - 1 as triples.
void Write(Files::Rider& R, CLUT clut);

void Body();
PROC Commands(const char* name);

}  // namespace CLUTs
