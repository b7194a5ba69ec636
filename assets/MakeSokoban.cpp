// Writes the box-pushing game's data: the level file "Sokoban.Data",
// converted from the levels in their text notation (assets/Sokoban.Levels),
// and its three 16 x 16 cell pictures in the colours of "Default.Pal":
// "Flock.Pict" (the floor: short fibres of a flocked cloth), "Pebbles.Pict"
// (the walls: round stones set in mortar) and "Crochet.Pict" (the parking
// places: a crocheted ring on a square). A level the conversion refuses, or
// one the solver cannot solve, stops the build with its number and the reason.
//
// Usage: makesokoban LEVELS OUT_DIR...

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/SokobanLevels.hpp"
#include "assets/SokobanSolver.hpp"

namespace {

constexpr int kSize = 16;
constexpr int kTag = 0xF003, kDepth = 8;

// Palette entries of the colour cube: levels 0..5 of red, green and blue.
int Cube(int r, int g, int b) { return 16 + 36 * r + 6 * g + b; }
int Grey(int i) { return 232 + i; }  // 8 + 10 i

// A small hash of a cell, the same for every build.
unsigned Hash(int x, int y, unsigned salt) {
  unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ salt * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

int Flock(int x, int y) {
  // A moss-green pile with lighter and darker fibre tips.
  unsigned h = Hash(x, y, 1) % 16;
  if (h < 3) return Cube(1, 3, 1);
  if (h < 5) return Cube(2, 4, 2);
  return Cube(1, 2, 1);
}

// The distance from (x, y) to (cx, cy) on the torus of the tile.
double Wrapped(int x, int y, double cx, double cy) {
  double dx = std::fabs(x + 0.5 - cx), dy = std::fabs(y + 0.5 - cy);
  dx = std::min(dx, kSize - dx);
  dy = std::min(dy, kSize - dy);
  return std::sqrt(dx * dx + dy * dy);
}

int Pebbles(int x, int y) {
  struct Stone {
    double cx, cy, r;
    int colour;
  };
  static const Stone stones[] = {{4, 4, 3.6, Cube(3, 3, 2)}, {12, 3, 3.2, Grey(15)}, {9, 10, 3.8, Cube(3, 2, 2)},
                                 {2, 12, 3.0, Grey(13)},     {14, 13, 2.4, Cube(4, 4, 3)}};
  for (const Stone& s : stones) {
    double d = Wrapped(x, y, s.cx, s.cy);
    if (d < s.r - 1.0) return d < s.r - 2.3 && x + y < int(s.cx + s.cy) ? Grey(20) : s.colour;  // a light top
    if (d < s.r) return Grey(6);  // the stone's dark rim
  }
  return Grey(9);  // mortar
}

int Crochet(int x, int y) {
  // Cream yarn on a rose square: a ring of stitches, a chain along the
  // edges and the hole in the middle.
  const int yarn = Cube(5, 5, 4), ground = Cube(4, 1, 2), shade = Cube(3, 0, 1);
  double d = std::hypot(x + 0.5 - 8, y + 0.5 - 8);
  double a = std::atan2(y + 0.5 - 8, x + 0.5 - 8);
  if (d >= 4.2 && d < 6.4) return std::sin(a * 6) > -0.55 ? yarn : shade;  // six stitches
  if (d < 1.6) return shade;
  if (d < 2.8) return yarn;
  if (x == 0 || y == 0) return (x + y) % 3 == 0 ? shade : yarn;  // the chain, shared by neighbours
  return ground;
}

void Put16(std::vector<unsigned char>& out, int v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// A picture file: tag, width, height, depth, the palette and the rows from
// the top, each one literal group.
std::vector<unsigned char> Picture(int (*colour)(int, int)) {
  std::vector<unsigned char> out;
  Put16(out, kTag);
  Put16(out, kSize);
  Put16(out, kSize);
  Put16(out, kDepth);
  static const unsigned char level[6] = {0, 51, 102, 153, 204, 255};
  unsigned char table[256][3] = {};
  for (int i = 0; i < 216; ++i) {
    table[16 + i][0] = level[i / 36];
    table[16 + i][1] = level[(i / 6) % 6];
    table[16 + i][2] = level[i % 6];
  }
  for (int i = 0; i < 24; ++i) table[232 + i][0] = table[232 + i][1] = table[232 + i][2] = (unsigned char)(8 + i * 10);
  for (auto& e : table) out.insert(out.end(), e, e + 3);
  for (int y = kSize - 1; y >= 0; --y) {
    out.push_back(static_cast<unsigned char>(kSize - 1));
    for (int x = 0; x < kSize; ++x) out.push_back(static_cast<unsigned char>(colour(x, kSize - 1 - y)));
  }
  return out;
}

bool Write(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::string tmp = path + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wb");
  bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: makesokoban LEVELS OUT_DIR...\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "makesokoban: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<SokobanLevels::Level> levels;
  int n = 0;
  for (const auto& block : SokobanLevels::Blocks(text.str())) {
    ++n;
    SokobanLevels::Level l;
    std::string why;
    if (!SokobanLevels::Convert(block, l, why)) {
      std::fprintf(stderr, "makesokoban: level %d refused: %s\n", n, why.c_str());
      return 1;
    }
    if (!SokobanSolver::Solve(l.columns, l.rows, [&](int x, int y) { return l.At(x, y); }).solved) {
      std::fprintf(stderr, "makesokoban: level %d refused: the solver finds no solution\n", n);
      return 1;
    }
    levels.push_back(l);
  }
  std::vector<unsigned char> data;
  for (uint8_t b : SokobanLevels::Encode(levels)) data.push_back(b);
  struct Out {
    const char* name;
    std::vector<unsigned char> bytes;
  } outs[] = {{"Sokoban.Data", data},
              {"Flock.Pict", Picture(Flock)},
              {"Pebbles.Pict", Picture(Pebbles)},
              {"Crochet.Pict", Picture(Crochet)}};
  int status = 0;
  for (int i = 2; i < argc; ++i)
    for (const Out& o : outs) {
      std::string path = std::string(argv[i]) + "/" + o.name;
      if (!Write(path, o.bytes)) {
        std::fprintf(stderr, "makesokoban: cannot write %s\n", path.c_str());
        status = 1;
      }
    }
  return status;
}
