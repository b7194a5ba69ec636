// Writes the backdrops, pictures of depth 8 in the colours of Default.Pal,
// each seamless when tiled:
// - "Default.Pict", the backdrop of new picture panels and the picture of the
//   sliding puzzle: 256 by 256, a soft weave whose pastel colours drift across
//   the picture, so that every part of it looks different;
// - "Backdrop.Pict", the quieter 32 by 32 tile of new desktops;
// - the ten 64 by 64 level backdrops of the falling-blocks game: "Bows.Pict",
//   "Bricks.Pict", "Cells.Pict", "Clouds.Pict", "Coins.Pict", "Textils.Pict",
//   "Fractal.Pict", "Surface.Pict", "Molecules.Pict", "Spirals.Pict".
// The file is a picture file: the tag 0F003H, width, height and depth
// (16-bit, little endian), the colour table (256 entries of red, green, blue)
// and the rows from the top, each coded as literal groups (count - 1, then at
// most 128 bytes).
//
// Usage: makebackdrop OUT_DIR...

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/PaletteEntries.hpp"

namespace {

using PaletteEntries::Cube;

constexpr int kTag = 0xF003;
constexpr int kDepth = 8;
constexpr int kLevel = 64;  // side of the level backdrops
constexpr double kPi = 3.14159265358979323846;

using Shade = int (*)(int x, int y);

// Distance between two coordinates on a ring of size n.
double Wrap(double d, int n) {
  d = std::fmod(std::fabs(d), n);
  return d > n / 2.0 ? n - d : d;
}

double Dist(double x, double y, double cx, double cy, int n) { return std::hypot(Wrap(x - cx, n), Wrap(y - cy, n)); }

// The shades below give the colour of the pixel (x, y), y counted upward.

// The 4 x 4 ordered dither threshold of a pixel, in (0, 1).
double Threshold(int x, int y) {
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (bayer[y & 3][x & 3] + 0.5) / 16.0;
}

// A cube level 0..5 for a value between levels, dithered.
int Level(double v, int x, int y) {
  if (v <= 0) return 0;
  if (v >= 5) return 5;
  int lo = static_cast<int>(v);
  return v - lo > Threshold(x, y) ? lo + 1 : lo;
}

int Colour(double r, double g, double b, int x, int y) { return Cube(Level(r, x, y), Level(g, x, y), Level(b, x, y)); }

// --- Default.Pict -----------------------------------------------------------

constexpr int kDefault = 256;

// A woven pattern of period 32: two diagonal waves crossing, 0..1.
double Weave(int x, int y) {
  auto tri = [](int v) {
    int m = ((v % 32) + 32) % 32;
    return m < 16 ? m : 32 - m;  // 0 .. 16 .. 0
  };
  return (tri(x + y) + tri(x - y)) / 32.0;
}

int Default(int x, int y) {
  double u = 2 * kPi * x / kDefault, v = 2 * kPi * y / kDefault;
  double light = 0.6 * (Weave(x, y) - 0.5);
  double r = 3.9 + 0.9 * std::sin(u) + light;
  double g = 3.9 + 0.9 * std::cos(v) + light;
  double b = 3.9 + 0.9 * std::sin(u + v + 1.0) + light;
  return Colour(r, g, b, x, y);
}

// --- Backdrop.Pict ------------------------------------------------------------

// The fields' grey with a sparse, faint grain of the next darker grey, so
// that documents on it stand out.
int Quiet(int x, int y) {
  int h = (x * 7 + y * 13 + ((x * y) & 5)) % 11;
  return h == 0 ? 252 : 14;
}

// --- The level backdrops, 64 x 64 -------------------------------------------

// A ribbon bow: two loops to the sides of a knot and two tails below, on cream.
int Bows(int x, int y) {
  double sx = x - 32.0, sy = 29.0 - y;  // sy grows downward
  double ax = std::fabs(sx);
  bool knot = ax <= 4 && std::fabs(sy) <= 4;
  bool loop = ax > 3 && ax < 22 && std::fabs(sy) < ax * 0.6 + 1 && std::fabs(sy) < 12;
  bool inner = ax > 8 && ax < 17 && std::fabs(sy) < (ax - 6) * 0.35;
  bool tail = sy > 3 && sy < 22 && std::fabs(ax - (3 + sy * 0.45)) < 2.5;
  if (knot) return Cube(4, 0, 1);
  if (inner) return Cube(5, 3, 3);
  if (loop || tail) return Cube(5, 1, 2);
  return (x + y) % 16 == 0 ? Cube(5, 4, 4) : Cube(5, 5, 4);
}

// Red bricks 32 by 16 in courses that change their offset, light mortar.
int Bricks(int x, int y) {
  int course = y / 16, off = course % 2 == 0 ? 0 : 16;
  int bx = (x + off) % 32, by = y % 16;
  if (by < 2 || bx < 2) return Cube(4, 4, 3);
  int speck = (x * 31 + y * 17 + course * 7) % 13;
  return speck == 0 ? Cube(3, 1, 0) : speck == 5 ? Cube(4, 2, 1) : Cube(4, 1, 1);
}

// Living cells: each pixel belongs to the nearest of six centres; walls
// where two centres are about as near, a dark nucleus at each centre.
int Cells(int x, int y) {
  static const double c[6][2] = {{10, 12}, {42, 8}, {26, 32}, {56, 36}, {12, 50}, {40, 54}};
  double d1 = 1e9, d2 = 1e9;
  for (const auto& p : c) {
    double d = Dist(x, y, p[0], p[1], kLevel);
    if (d < d1) {
      d2 = d1;
      d1 = d;
    } else if (d < d2) {
      d2 = d;
    }
  }
  if (d2 - d1 < 2.0) return Cube(1, 3, 1);
  if (d1 < 4.0) return Cube(2, 1, 3);
  return d1 < 7.0 ? Cube(3, 5, 3) : Cube(4, 5, 3);
}

// A smooth periodic noise of the tile, -1..1, from a few waves.
double Waves(int x, int y, int seed) {
  double u = 2 * kPi * x / kLevel, v = 2 * kPi * y / kLevel, s = 0;
  static const int k[5][2] = {{1, 0}, {0, 1}, {1, 1}, {2, -1}, {1, 2}};
  for (int i = 0; i < 5; ++i) s += std::sin(k[i][0] * u + k[i][1] * v + seed * 1.7 + i * 2.3) / (1 + i * 0.5);
  return s / 3.0;
}

// White clouds in a blue sky, their undersides grey.
int Clouds(int x, int y) {
  double w = Waves(x, y, 1);
  if (w > 0.35) return Waves(x, y - 3, 1) > 0.35 ? Cube(5, 5, 5) : Cube(4, 4, 5);
  if (w > 0.2) return Cube(4, 5, 5);
  return Colour(2.6 + 0.6 * w, 3.6 + 0.6 * w, 5, x, y);
}

// Gold coins with a rim and a raised centre on dark green cloth.
int Coins(int x, int y) {
  static const double c[4][3] = {{16, 16, 12}, {48, 20, 11}, {20, 48, 11}, {50, 50, 12}};
  for (const auto& p : c) {
    double d = Dist(x, y, p[0], p[1], kLevel);
    if (d > p[2]) continue;
    if (d > p[2] - 2) return Cube(3, 2, 0);
    if (d < 4) return (x - p[0]) + (y - p[1]) < 0 ? Cube(5, 5, 2) : Cube(4, 3, 0);
    return (x - p[0]) - (y - p[1]) > 3 ? Cube(4, 3, 0) : Cube(5, 4, 1);
  }
  return (x * 3 + y) % 7 == 0 ? Cube(0, 1, 0) : Cube(0, 2, 1);
}

// A woven cloth: blue warp and ochre weft threads crossing over and under.
int Textils(int x, int y) {
  int tx = x / 8, ty = y / 8, px = x % 8, py = y % 8;
  bool warpOver = (tx + ty) % 2 == 0;
  bool edge = warpOver ? (px == 0 || px == 7) : (py == 0 || py == 7);
  if (edge) return Cube(1, 1, 1);
  if (warpOver) return py % 4 == 0 ? Cube(1, 2, 4) : Cube(1, 2, 5);
  return px % 4 == 0 ? Cube(4, 3, 1) : Cube(5, 4, 1);
}

// The Sierpinski triangle of the tile, coloured by the depth of its holes.
int Fractal(int x, int y) {
  if ((x & y) == 0) return Cube(5, 5, 1);
  int depth = 0;
  for (int a = x & y; a != 0; a >>= 1) ++depth;
  static const int shade[7] = {Cube(0, 0, 2), Cube(1, 0, 3), Cube(2, 0, 3), Cube(3, 0, 3),
                               Cube(3, 1, 2), Cube(4, 1, 1), Cube(4, 2, 0)};
  return shade[depth % 7];
}

// A rough stone surface: bumps shaded from the upper left.
int Surface(int x, int y) {
  double h = Waves(x, y, 4) + 0.5 * Waves(2 * x, 2 * y, 7);
  double hx = Waves(x + 1, y, 4) + 0.5 * Waves(2 * x + 2, 2 * y, 7);
  double hy = Waves(x, y + 1, 4) + 0.5 * Waves(2 * x, 2 * y + 2, 7);
  double light = (h - hx) * 9 + (h - hy) * 9;
  double v = 3.0 + light + 0.3 * h;
  return Colour(v + 0.3, v, v - 0.4, x, y);
}

// Molecules: shaded atoms joined by bonds, on pale blue.
int Molecules(int x, int y) {
  struct Atom {
    double x, y, r;
    int lit, dark;
  };
  static const Atom atoms[5] = {{16, 18, 7, Cube(5, 1, 1), Cube(3, 0, 0)},
                                {40, 14, 6, Cube(5, 5, 5), Cube(3, 3, 3)},
                                {30, 38, 8, Cube(1, 1, 1), Cube(0, 0, 0)},
                                {54, 44, 6, Cube(1, 2, 5), Cube(0, 0, 3)},
                                {12, 52, 6, Cube(5, 5, 5), Cube(3, 3, 3)}};
  for (const Atom& a : atoms) {
    double d = Dist(x, y, a.x, a.y, kLevel);
    if (d <= a.r) return Dist(x, y, a.x - a.r / 3, a.y - a.r / 3, kLevel) < a.r * 0.6 ? a.lit : a.dark;
  }
  static const int bonds[5][2] = {{0, 1}, {0, 2}, {2, 3}, {2, 4}, {1, 3}};
  for (const auto& b : bonds) {
    const Atom &p = atoms[b[0]], &q = atoms[b[1]];
    double vx = q.x - p.x, vy = q.y - p.y, len2 = vx * vx + vy * vy;
    double t = ((x - p.x) * vx + (y - p.y) * vy) / len2;
    if (t < 0 || t > 1) continue;
    if (std::hypot(x - (p.x + t * vx), y - (p.y + t * vy)) < 1.6) return Cube(2, 2, 2);
  }
  return Cube(4, 5, 5);
}

// An Archimedean spiral of three turns in each tile.
int Spirals(int x, int y) {
  double dx = x - 31.5, dy = y - 31.5, r = std::hypot(dx, dy);
  double a = std::atan2(dy, dx);
  if (r > 31) return Cube(5, 4, 2);
  double turn = 10.0;  // pixels between two turns
  double t = std::fmod(r - turn * (a + kPi) / (2 * kPi) + 100 * turn, turn);
  if (t < 3.5) return r < 4 ? Cube(3, 0, 1) : Cube(4, 1, 2);
  return Cube(5, 4, 2);
}

void Put16(std::vector<unsigned char>& out, int v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// The picture of size by size pixels; its colour table is the whole palette,
// or only the greys when greysOnly.
std::vector<unsigned char> Picture(int size, Shade shade, bool greysOnly = false) {
  std::vector<unsigned char> out;
  Put16(out, kTag);
  Put16(out, size);
  Put16(out, size);
  Put16(out, kDepth);
  unsigned char table[256][3];
  PaletteEntries::Entries(table);
  if (greysOnly) {
    static const int greys[] = {250, 13, 251, 252, 14};
    unsigned char keep[256][3] = {};
    for (int g : greys)
      for (int k = 0; k < 3; ++k) keep[g][k] = table[g][k];
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k) table[i][k] = keep[i][k];
  }
  for (auto& e : table) out.insert(out.end(), e, e + 3);
  // The top row first: the shades count y upward from the bottom row.
  for (int y = size - 1; y >= 0; --y) {
    for (int x0 = 0; x0 < size; x0 += 128) {
      int n = size - x0 < 128 ? size - x0 : 128;
      out.push_back(static_cast<unsigned char>(n - 1));
      for (int x = x0; x < x0 + n; ++x) out.push_back(static_cast<unsigned char>(shade(x, y)));
    }
  }
  return out;
}

bool Write(const std::string& path, const std::vector<unsigned char>& pict) {
  std::string tmp = path + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wb");
  bool ok = out != nullptr && std::fwrite(pict.data(), 1, pict.size(), out) == pict.size();
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: makebackdrop OUT_DIR...\n");
    return 2;
  }
  struct Out {
    const char* name;
    std::vector<unsigned char> pict;
  } outs[] = {{"Default.Pict", Picture(kDefault, Default)}, {"Backdrop.Pict", Picture(32, Quiet, true)},
              {"Bows.Pict", Picture(kLevel, Bows)},         {"Bricks.Pict", Picture(kLevel, Bricks)},
              {"Cells.Pict", Picture(kLevel, Cells)},       {"Clouds.Pict", Picture(kLevel, Clouds)},
              {"Coins.Pict", Picture(kLevel, Coins)},       {"Textils.Pict", Picture(kLevel, Textils)},
              {"Fractal.Pict", Picture(kLevel, Fractal)},   {"Surface.Pict", Picture(kLevel, Surface)},
              {"Molecules.Pict", Picture(kLevel, Molecules)}, {"Spirals.Pict", Picture(kLevel, Spirals)}};
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    for (const Out& o : outs) {
      std::string path = std::string(argv[i]) + "/" + o.name;
      if (!Write(path, o.pict)) {
        std::fprintf(stderr, "makebackdrop: cannot write %s\n", path.c_str());
        status = 1;
      }
    }
  }
  return status;
}
