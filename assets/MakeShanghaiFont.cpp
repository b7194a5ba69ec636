// Writes "Shanghai.Scn.Fnt", the faces of the tile game: characters 32 to 73,
// each a 64 x 64 picture drawn in one colour over the tile's own. Faces that
// match lie in groups: three suits of the numbers 1 to 9 (32-40 with dots,
// 41-49 with diamonds, 50-58 with spades), the four winds (59-62, the
// letters N, E, S, W with their arrows) and three emblems (63-65: a star, a
// heart and a cross), each of them four times in a game; then two groups of
// four that match within the group, flowers (66-69) and weather (70-73),
// each of them once. The glyphs come from the DejaVu outlines, rendered
// with FreeType in one bit.
//
// Usage: makeshanghaifont OUTLINE_DIR OUT_DIR...   (the font file format as in FontGen.cpp)

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;
constexpr int kFirst = 32, kLast = 73;
constexpr int kBytesPerRow = kSize / 8;

struct Canvas {
  bool px[kSize][kSize] = {};  // [row from the top][column]
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) px[y][x] = true;
  }
};

// Draws the character centred at (cx, cy), measured from the top left.
bool Glyph(FT_Face face, uint32_t ch, int ppem, int cx, int cy, Canvas& c) {
  FT_UInt index = FT_Get_Char_Index(face, ch);
  if (index == 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem)) != 0) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& b = face->glyph->bitmap;
  int x0 = cx - int(b.width) / 2, y0 = cy - int(b.rows) / 2;
  for (int r = 0; r < int(b.rows); ++r)
    for (int col = 0; col < int(b.width); ++col)
      if ((b.buffer[r * b.pitch + (col >> 3)] >> (7 - (col & 7))) & 1) c.Set(x0 + col, y0 + r);
  return true;
}

// The tile's edge: a line around it and a second one inside, so that tiles
// lying side by side stay apart.
void Edge(Canvas& c) {
  for (int i = 0; i < kSize; ++i) {
    c.Set(i, 0);
    c.Set(i, kSize - 1);
    c.Set(0, i);
    c.Set(kSize - 1, i);
  }
  for (int i = 3; i < kSize - 3; i += 2) {
    c.Set(i, 3);
    c.Set(i, kSize - 4);
    c.Set(3, i);
    c.Set(kSize - 4, i);
  }
}

struct Faces {
  FT_Face plain, bold;
};

bool Draw(const Faces& f, int code, Canvas& c) {
  static const uint32_t suits[3] = {0x25CF, 0x2666, 0x2660};
  static const uint32_t winds[4][2] = {{'N', 0x2191}, {'E', 0x2192}, {'S', 0x2193}, {'W', 0x2190}};
  static const uint32_t emblems[3] = {0x2605, 0x2665, 0x271A};
  static const uint32_t flowers[4] = {0x273F, 0x2740, 0x2741, 0x273E};
  static const uint32_t weather[4] = {0x2600, 0x2602, 0x2744, 0x2601};
  Edge(c);
  int k = code - kFirst;
  if (k < 27) {
    return Glyph(f.bold, uint32_t('1' + k % 9), 30, 21, 21, c) && Glyph(f.plain, suits[k / 9], 28, 42, 43, c);
  }
  k -= 27;
  if (k < 4) return Glyph(f.bold, winds[k][0], 34, 32, 26, c) && Glyph(f.plain, winds[k][1], 20, 32, 50, c);
  k -= 4;
  if (k < 3) return Glyph(f.plain, emblems[k], 40, 32, 32, c);
  k -= 3;
  if (k < 4) return Glyph(f.plain, flowers[k], 40, 32, 32, c);
  return Glyph(f.plain, weather[k - 4], 40, 32, 32, c);
}

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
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
    std::fprintf(stderr, "usage: makeshanghaifont OUTLINE_DIR OUT_DIR...\n");
    return 2;
  }
  FT_Library lib;
  Faces f{};
  std::string dir = argv[1];
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, (dir + "/DejaVuSans.ttf").c_str(), 0, &f.plain) != 0 ||
      FT_New_Face(lib, (dir + "/DejaVuSans-Bold.ttf").c_str(), 0, &f.bold) != 0) {
    std::fprintf(stderr, "makeshanghaifont: cannot open the outlines in %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> out;
  out.push_back(0xDB);  // tag
  out.push_back(0);     // raster font
  out.push_back(0);     // family
  out.push_back(0);     // variant
  Put16(out, kSize);    // height
  Put16(out, 0);        // minX
  Put16(out, kSize);    // maxX
  Put16(out, 0);        // minY
  Put16(out, kSize);    // maxY
  Put16(out, 1);        // one run
  Put16(out, kFirst);
  Put16(out, kLast + 1);
  for (int code = kFirst; code <= kLast; ++code) {
    Put16(out, kSize);  // dx
    Put16(out, 0);      // x
    Put16(out, 0);      // y
    Put16(out, kSize);  // w
    Put16(out, kSize);  // h
  }
  for (int code = kFirst; code <= kLast; ++code) {
    Canvas c;
    if (!Draw(f, code, c)) {
      std::fprintf(stderr, "makeshanghaifont: cannot draw face %d\n", code);
      return 1;
    }
    for (int row = kSize - 1; row >= 0; --row)  // the bottom row first
      for (int b = 0; b < kBytesPerRow; ++b) {
        uint8_t byte = 0;
        for (int j = 0; j < 8; ++j)
          if (c.px[row][b * 8 + j]) byte = uint8_t(byte | (1u << j));
        out.push_back(byte);
      }
  }
  FT_Done_Face(f.plain);
  FT_Done_Face(f.bold);
  FT_Done_FreeType(lib);
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::string path = std::string(argv[i]) + "/Shanghai.Scn.Fnt";
    if (!Write(path, out)) {
      std::fprintf(stderr, "makeshanghaifont: cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  return status;
}
