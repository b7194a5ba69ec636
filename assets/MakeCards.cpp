// Writes "Cards.Pict", the card images of the card games: a picture of depth
// 8 in the colours of Default.Pal, 650 by 340 pixels in cells of 50 by 68. Row
// s from the top holds the faces of suit s (0 hearts, 1 diamonds in red; 2
// clubs, 3 spades in black), the ace in column 0 to the king in column 12; the
// bottom row holds nine card backs. Ranks and suit symbols are rasterised from
// the DejaVu outlines with FreeType. A face shows its rank and a small symbol
// in its top left corner, so that the top strip of a covered card and its left
// edge tell the card; number cards have a large symbol in the middle, court
// cards a large letter and symbol.
//
// Usage: makecards OUTLINE_DIR OUT_DIR...

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kCellW = 50, kCellH = 68, kCols = 13, kRows = 5;
constexpr int kW = kCellW * kCols, kH = kCellH * kRows;
constexpr int kTag = 0xF003;
// Entries of Default.Pal.
constexpr int kWhite = 0, kRed = 1, kBorder = 12, kBlack = 15;

int Cube(int r, int g, int b) { return 16 + 36 * r + 6 * g + b; }

struct Canvas {
  std::vector<uint8_t> px = std::vector<uint8_t>(size_t(kW * kH), kWhite);  // row 0 at the top
  void Set(int x, int y, int c) {
    if (x >= 0 && x < kW && y >= 0 && y < kH) px[size_t(y * kW + x)] = uint8_t(c);
  }
};

// Draws ch with its pen at (x, baseline) and answers the advance; with
// measure only the advance is answered.
int Glyph(FT_Face face, int size, uint32_t ch, Canvas& C, int x, int baseline, int col, bool measure = false) {
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
  if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return 0;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return 0;
  FT_GlyphSlot s = face->glyph;
  const FT_Bitmap& b = s->bitmap;
  if (!measure)
    for (int r = 0; r < int(b.rows); ++r)
      for (int c = 0; c < int(b.width); ++c)
        if ((b.buffer[r * b.pitch + (c >> 3)] >> (7 - (c & 7))) & 1)
          C.Set(x + s->bitmap_left + c, baseline - s->bitmap_top + r, col);
  return int((s->advance.x + 32) >> 6);
}

int Text(FT_Face face, int size, const std::u32string& t, Canvas& C, int x, int baseline, int col,
         bool measure = false) {
  for (char32_t ch : t) x += Glyph(face, size, uint32_t(ch), C, x, baseline, col, measure);
  return x;
}

void Centred(FT_Face face, int size, const std::u32string& t, Canvas& C, int cx, int baseline, int col) {
  int w = Text(face, size, t, C, 0, 0, col, true);
  Text(face, size, t, C, cx - w / 2, baseline, col);
}

void Outline(Canvas& C, int x0, int y0) {
  for (int x = x0 + 1; x < x0 + kCellW - 1; ++x) {
    C.Set(x, y0, kBorder);
    C.Set(x, y0 + kCellH - 1, kBorder);
  }
  for (int y = y0 + 1; y < y0 + kCellH - 1; ++y) {
    C.Set(x0, y, kBorder);
    C.Set(x0 + kCellW - 1, y, kBorder);
  }
}

const char32_t kSuits[4] = {U'\u2665', U'\u2666', U'\u2663', U'\u2660'};
const char* const kRanks[13] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};

void Face(FT_Face bold, FT_Face plain, Canvas& C, int suit, int number) {
  int x0 = kCellW * number, y0 = kCellH * suit;
  int col = suit < 2 ? kRed : kBlack;
  Outline(C, x0, y0);
  std::u32string rank(kRanks[number], kRanks[number] + std::string(kRanks[number]).size());
  int narrow = number == 9 ? -1 : 0;  // "10" kept within the left strip of ten pixels
  int x = x0 + 2;
  for (char32_t ch : rank) x += Glyph(bold, 11, uint32_t(ch), C, x, y0 + 11, col) + narrow;
  Glyph(plain, 11, uint32_t(kSuits[suit]), C, x + 1, y0 + 11, col);
  Glyph(plain, 9, uint32_t(kSuits[suit]), C, x0 + 2, y0 + 22, col);
  int cx = x0 + kCellW / 2;
  if (number >= 10) {
    Centred(bold, 24, rank, C, cx, y0 + 44, col);
    Centred(plain, 16, std::u32string(1, kSuits[suit]), C, cx, y0 + 62, col);
  } else {
    Centred(plain, 30, std::u32string(1, kSuits[suit]), C, cx, y0 + 52, col);
    std::u32string small(rank);
    Centred(bold, 9, small, C, x0 + kCellW - 8, y0 + kCellH - 4, col);
  }
}

// The nine backs: a coloured field with a pattern of its own inside a white margin.
int BackPixel(int d, int x, int y) {
  static const int field[9] = {Cube(0, 0, 4), Cube(4, 0, 0), Cube(0, 3, 0), Cube(0, 0, 2), Cube(2, 0, 3),
                               Cube(3, 1, 0), Cube(0, 3, 3), Cube(3, 0, 1), Cube(2, 2, 2)};
  static const int light[9] = {Cube(2, 3, 5), Cube(5, 3, 3), Cube(3, 5, 3), Cube(2, 2, 4), Cube(4, 3, 5),
                               Cube(5, 4, 2), Cube(3, 5, 5), Cube(5, 2, 3), Cube(4, 4, 4)};
  bool on = false;
  switch (d) {
    case 0: on = ((x + y) % 6 == 0) || ((x - y + 60) % 6 == 0); break;      // lattice
    case 1: on = ((x / 4) + (y / 4)) % 2 == 0; break;                      // checks
    case 2: on = x % 5 == 0; break;                                        // upright stripes
    case 3: on = (std::abs(x % 10 - 5) + std::abs(y % 10 - 5)) == 4; break; // diamonds
    case 4: on = x % 5 == 2 && y % 5 == 2; break;                          // dots
    case 5: on = x % 4 == 0 || y % 4 == 0; break;                          // grid
    case 6: on = (y + (x % 8 < 4 ? x % 8 : 8 - x % 8)) % 6 == 0; break;    // waves
    case 7: on = y % 4 < 2; break;                                         // bands
    default: on = ((x + y) / 3) % 2 == 0; break;                           // slants
  }
  return on ? light[d] : field[d];
}

void Back(Canvas& C, int d) {
  int x0 = kCellW * d, y0 = kCellH * 4;
  Outline(C, x0, y0);
  for (int y = 3; y < kCellH - 3; ++y)
    for (int x = 3; x < kCellW - 3; ++x) C.Set(x0 + x, y0 + y, BackPixel(d, x - 3, y - 3));
}

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

// The picture file: tag, width, height, depth, the colour table of Default.Pal
// and the rows from the top, each coded in literal groups of up to 128 bytes.
std::vector<uint8_t> Encode(const Canvas& C) {
  std::vector<uint8_t> out;
  Put16(out, kTag);
  Put16(out, kW);
  Put16(out, kH);
  Put16(out, 8);
  static const uint8_t first[16][3] = {{255, 255, 255}, {255, 0, 0},  {0, 192, 0},     {0, 0, 255},
                                       {255, 0, 255},   {255, 255, 0}, {0, 255, 255},   {170, 0, 0},
                                       {0, 120, 0},     {0, 0, 160},   {128, 0, 160},   {160, 96, 32},
                                       {85, 85, 85},    {192, 192, 192}, {224, 224, 224}, {0, 0, 0}};
  static const uint8_t level[6] = {0, 51, 102, 153, 204, 255};
  for (int i = 0; i < 256; ++i) {
    uint8_t rgb[3];
    if (i < 16) {
      for (int k = 0; k < 3; ++k) rgb[k] = first[i][k];
    } else if (i < 232) {
      int n = i - 16;
      rgb[0] = level[n / 36];
      rgb[1] = level[n / 6 % 6];
      rgb[2] = level[n % 6];
    } else {
      rgb[0] = rgb[1] = rgb[2] = uint8_t(8 + (i - 232) * 10);
    }
    out.insert(out.end(), rgb, rgb + 3);
  }
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; x += 128) {
      int n = kW - x < 128 ? kW - x : 128;
      out.push_back(uint8_t(n - 1));
      out.insert(out.end(), C.px.begin() + y * kW + x, C.px.begin() + y * kW + x + n);
    }
  }
  return out;
}

bool Write(const std::string& path, const std::vector<uint8_t>& data) {
  std::string tmp = path + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wb");
  bool ok = out != nullptr && std::fwrite(data.data(), 1, data.size(), out) == data.size();
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: makecards OUTLINE_DIR OUT_DIR...\n");
    return 2;
  }
  FT_Library lib;
  FT_Face bold, plain;
  std::string dir = argv[1];
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, (dir + "/DejaVuSans-Bold.ttf").c_str(), 0, &bold) != 0 ||
      FT_New_Face(lib, (dir + "/DejaVuSans.ttf").c_str(), 0, &plain) != 0) {
    std::fprintf(stderr, "makecards: cannot open the DejaVu outlines in %s\n", dir.c_str());
    return 1;
  }
  Canvas C;
  for (int s = 0; s < 4; ++s)
    for (int n = 0; n < 13; ++n) Face(bold, plain, C, s, n);
  for (int d = 0; d < 9; ++d) Back(C, d);
  for (int x = 9 * kCellW; x < kW; ++x)
    for (int y = 4 * kCellH; y < kH; ++y) C.Set(x, y, 8);
  std::vector<uint8_t> data = Encode(C);
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::string path = std::string(argv[i]) + "/Cards.Pict";
    if (!Write(path, data)) {
      std::fprintf(stderr, "makecards: cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  FT_Done_Face(bold);
  FT_Done_Face(plain);
  FT_Done_FreeType(lib);
  return status;
}
