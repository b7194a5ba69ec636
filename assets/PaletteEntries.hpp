// The entries of the system's colour palette "Default.Pal", shared by the
// program that writes it and the programs that draw pictures in its colours.
//
// Entries 0 to 15 are the colours the system names by number: 0 white (the
// background), 1 red, 2 green, 3 blue, 4 magenta, 5 yellow, 6 cyan, 7 dark red,
// 8 dark green, 9 dark blue, 10 purple, 11 brown, 12 to 14 the greys of borders
// and shadows, faces and text fields (dark to light), 15 black. Entries 16 to
// 231 are a 6 x 6 x 6 colour cube and 232 to 255 a ramp of greys.
//
// The pointer is drawn inverted, so each of the greys 12 to 14 lies at least
// 80 levels away from its inverse (255 - level): the pointer stays visible
// over every border, face and field.
#pragma once

namespace PaletteEntries {

constexpr int cubeBase = 16, rampBase = 232;

// The cube entry of the levels r, g, b (each 0..5).
constexpr int Cube(int r, int g, int b) { return cubeBase + 36 * r + 6 * g + b; }

inline void Entries(unsigned char pal[256][3]) {
  static const unsigned char first[16][3] = {
      {255, 255, 255}, {255, 0, 0},     {0, 192, 0},     {0, 0, 255},     {255, 0, 255}, {255, 255, 0},
      {0, 255, 255},   {170, 0, 0},     {0, 120, 0},     {0, 0, 160},     {128, 0, 160}, {160, 96, 32},
      {85, 85, 85},    {192, 192, 192}, {224, 224, 224}, {0, 0, 0}};
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) pal[i][k] = first[i][k];
  static const unsigned char level[6] = {0, 51, 102, 153, 204, 255};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        int n = Cube(r, g, b);
        pal[n][0] = level[r];
        pal[n][1] = level[g];
        pal[n][2] = level[b];
      }
  for (int i = 0; i < 24; ++i) {
    unsigned char v = static_cast<unsigned char>(8 + i * 10);
    pal[rampBase + i][0] = pal[rampBase + i][1] = pal[rampBase + i][2] = v;
  }
}

}  // namespace PaletteEntries
