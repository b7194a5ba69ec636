// Makes the system's fonts from the DejaVu outline fonts: every family, size
// and style is rasterised with FreeType's hinting into 1-bit glyphs and
// written as a raster font file "<Family><size>[b|i].Scn.Fnt". The printer
// fonts come from the same outlines at the printer's resolution (the screen
// size times the screen unit over the printer unit, 10000 / 3048 at 300 dots
// per inch): a raster font "<Family><size>[b|i].Pr3.Fnt" and a metric font
// "<Family><size>[b|i].Md3.Fnt" (type 1: the same head, runs and boxes, no
// rasters).
//
// Usage: fontgen OUTLINE_DIR OUT_DIR...   (every file is written to each OUT_DIR)
//
// The font file (little-endian): tag 0DBX, type 0, family, variant, INTEGER
// height, minX, maxX, minY, maxY, nofRuns, the runs (INTEGER beg, end: codes beg
// to end - 1), one record INTEGER dx, x, y, w, h per character in run order, then
// the rasters in the same order: ((w + 7) DIV 8) * h bytes each, bottom row
// first, bit 0 of a byte the leftmost pixel.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pal/common/CharSet.hpp"

namespace {

const char* const styles[3] = {"", "b", "i"};
const int sizes[] = {8, 10, 12, 14, 16, 20, 24};

// A kind of font file: the scale from the screen's pixels and the name.
struct Kind {
  double scale;
  const char* suffix;
  bool raster;
};
constexpr double kScreenUnit = 10000, kPrinterUnit = 3048;  // in 1/914400 inch
const Kind kinds[] = {{1.0, ".Scn.Fnt", true},
                      {kScreenUnit / kPrinterUnit, ".Pr3.Fnt", true},
                      {kScreenUnit / kPrinterUnit, ".Md3.Fnt", false}};

struct Run {
  int beg, end;
};
// The tab, the two arrows of notebooks' title strips (1BX pointing right for
// the next page, 1FX left for the previous one), the printable ASCII
// characters and the accented letters; the default family also has the two
// bullets of lists at 1CX (nested lists) and 1DX.
constexpr int kTab = 9;
constexpr int kNextArrow = 0x1B, kOddBullet = 0x1C, kEvenBullet = 0x1D, kPreviousArrow = 0x1F;
const Run textRuns[] = {{kTab, kTab + 1},
                        {kNextArrow, kNextArrow + 1},
                        {kPreviousArrow, 127},
                        {CharSet::firstAccented, CharSet::lastAccented + 1}};
const Run defaultRuns[] = {{kTab, kTab + 1},
                           {kNextArrow, kEvenBullet + 1},
                           {kPreviousArrow, 127},
                           {CharSet::firstAccented, CharSet::lastAccented + 1}};
// The Greek and symbol families: the printable ASCII positions, some of which
// hold a letter or a symbol.
const Run symbolRuns[] = {{' ', 127}};
constexpr int kTabSpaces = 4;  // a tab is as wide as this many blanks
constexpr uint32_t kSmallRightTriangle = 0x25B8, kSmallLeftTriangle = 0x25C2;
constexpr uint32_t kBullet = 0x2022, kWhiteBullet = 0x25E6;

uint32_t TextCode(int code) {
  if (code == kTab) return ' ';
  if (code == kNextArrow) return kSmallRightTriangle;
  if (code == kPreviousArrow) return kSmallLeftTriangle;
  if (code == kEvenBullet) return kBullet;
  if (code == kOddBullet) return kWhiteBullet;
  return CharSet::IsAccented(code) ? CharSet::Unicode(code) : uint32_t(code);
}

// The Greek letters by glyph: the glyph "@" + k holds the letter numbered 900
// plus the number of pair k (two decimal digits; "00" for none).
constexpr char kGreekPairs[] =
    "0013143516173415192134222324252728202931323337372636180000000000"
    "004546674849664751536654555657596052616364656969586850";

uint32_t GreekCode(int code) {
  int k = code - '@';
  int n = int(sizeof kGreekPairs - 1) / 2;
  if (k >= 0 && k < n) {
    int v = (kGreekPairs[2 * k] - '0') * 10 + (kGreekPairs[2 * k + 1] - '0');
    if (v != 0) return uint32_t(900 + v);
  }
  return uint32_t(code);
}

// The mathematical symbols by glyph, with the character codes they stand for.
struct Symbol {
  char glyph;
  uint32_t code;
};
const Symbol kSymbols[] = {
    {'~', 162},  {'v', 167},  {'0', 176},  {'1', 177},  {'8', 247},  {'}', 8224}, {'7', 8226},
    {'<', 8230}, {'"', 8242}, {'2', 8243}, {'$', 8260}, {'A', 8465}, {'B', 8476}, {'@', 8501},
    {',', 8592}, {'-', 8593}, {'.', 8594}, {'/', 8595}, {'+', 8596}, {'s', 8629}, {'\\', 8656},
    {']', 8657}, {'^', 8658}, {'_', 8659}, {'[', 8660}, {'R', 8704}, {'6', 8706}, {'S', 8707},
    {'F', 8709}, {'Q', 8711}, {'N', 8712}, {'O', 8713}, {'T', 8715}, {'e', 8721}, {'>', 8722},
    {'V', 8730}, {'5', 8733}, {'%', 8734}, {'P', 8736}, {'G', 8745}, {'H', 8746}, {'x', 8747},
    {';', 8773}, {'p', 8776}, {'9', 8800}, {':', 8801}, {'#', 8804}, {'3', 8805}, {'L', 8834},
    {'I', 8835}, {'K', 8836}, {'M', 8838}, {'J', 8839}, {'E', 8853}, {'Y', 8869}, {'Z', 8870},
    {'W', 8901}, {'h', 8968}, {'i', 8969}, {'j', 8970}, {'k', 8971}, {'a', 9001}, {'q', 9002}};

uint32_t MathCode(int code) {
  for (const Symbol& s : kSymbols)
    if (s.glyph == code) return s.code;
  return uint32_t(code);
}

// Outlines without a character take a look-alike.
uint32_t Alternative(uint32_t ch) {
  switch (ch) {
    case 9001: return 0x27E8;  // angle brackets
    case 9002: return 0x27E9;
    default: return 0;
  }
}

struct Family {
  const char* name;
  const char* files[3];  // plain, bold, italic
  double scale;          // pixels per em for one unit of size
  const Run* runs;
  int nofRuns;
  uint32_t (*code)(int glyph);  // the character drawn at a glyph
};

template <size_t N>
constexpr int Count(const Run (&)[N]) { return int(N); }

const Family families[] = {
    {"Tavlin", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"}, 1.2,
     defaultRuns, Count(defaultRuns), &TextCode},
    {"Syntax", {"DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf",
                "DejaVuSansCondensed-Oblique.ttf"}, 1.2, textRuns, Count(textRuns), &TextCode},
    {"Courier", {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf"}, 1.2,
     textRuns, Count(textRuns), &TextCode},
    {"Times", {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf"}, 1.2, textRuns,
     Count(textRuns), &TextCode},
    {"Greek", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"}, 1.2, symbolRuns,
     Count(symbolRuns), &GreekCode},
    {"Math", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"}, 1.2, symbolRuns,
     Count(symbolRuns), &MathCode},
};
struct Glyph {
  int dx = 0, x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> raster;  // bottom row first, bit 0 leftmost
};

struct Font {
  int height = 0, minX = 0, maxX = 0, minY = 0, maxY = 0;
  std::vector<Glyph> glyphs;  // in run order
};

// Rasterises one character: monochrome rendering with the font's own hinting,
// trimmed to the set pixels.
bool Rasterise(FT_Face face, uint32_t ch, Glyph& g) {
  FT_UInt index = FT_Get_Char_Index(face, ch);
  if (index == 0 && Alternative(ch) != 0) index = FT_Get_Char_Index(face, Alternative(ch));
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return false;
  FT_GlyphSlot s = face->glyph;
  const FT_Bitmap& b = s->bitmap;
  g.dx = int((s->advance.x + 32) >> 6);
  auto pixel = [&](int col, int row) {  // row 0 at the top
    const uint8_t* p = b.buffer + row * b.pitch;
    return (p[col >> 3] >> (7 - (col & 7))) & 1;
  };
  int left = int(b.width), right = -1, top = int(b.rows), bottom = -1;
  for (int r = 0; r < int(b.rows); ++r)
    for (int c = 0; c < int(b.width); ++c)
      if (pixel(c, r)) {
        if (c < left) left = c;
        if (c > right) right = c;
        if (r < top) top = r;
        if (r > bottom) bottom = r;
      }
  if (right < 0) {  // nothing set: a blank such as the space
    g.x = g.y = g.w = g.h = 0;
    g.raster.clear();
    return true;
  }
  g.w = right - left + 1;
  g.h = bottom - top + 1;
  g.x = s->bitmap_left + left;
  g.y = s->bitmap_top - 1 - bottom;  // lower left corner relative to the baseline
  int bpr = (g.w + 7) / 8;
  g.raster.assign(size_t(bpr * g.h), 0);
  for (int i = 0; i < g.h; ++i) {  // i = 0 is the bottom row
    int r = bottom - i;
    for (int j = 0; j < g.w; ++j)
      if (pixel(left + j, r)) g.raster[size_t(i * bpr + j / 8)] |= uint8_t(1u << (j % 8));
  }
  return true;
}

bool MakeFont(FT_Library lib, const Family& fam, const std::string& path, int ppem, Font& f) {
  FT_Face face;
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "fontgen: cannot open %s\n", path.c_str());
    return false;
  }
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem)) != 0) {
    FT_Done_Face(face);
    return false;
  }
  int ascender = int((face->size->metrics.ascender + 63) >> 6);
  int descender = int(-((-face->size->metrics.descender + 63) >> 6));
  bool first = true;
  for (int r = 0; r < fam.nofRuns; ++r) {
    const Run& run = fam.runs[r];
    for (int code = run.beg; code < run.end; ++code) {
      Glyph g;
      if (!Rasterise(face, fam.code(code), g)) {
        std::fprintf(stderr, "fontgen: cannot render %d of %s\n", code, path.c_str());
        FT_Done_Face(face);
        return false;
      }
      if (code == kTab) g.dx *= kTabSpaces;
      int x0 = g.w > 0 ? g.x : 0, x1 = g.w > 0 ? g.x + g.w : g.dx;
      int y0 = g.h > 0 ? g.y : 0, y1 = g.h > 0 ? g.y + g.h : 0;
      if (first) {
        f.minX = x0;
        f.maxX = x1;
        f.minY = y0;
        f.maxY = y1;
        first = false;
      } else {
        if (x0 < f.minX) f.minX = x0;
        if (x1 > f.maxX) f.maxX = x1;
        if (y0 < f.minY) f.minY = y0;
        if (y1 > f.maxY) f.maxY = y1;
      }
      f.glyphs.push_back(std::move(g));
    }
  }
  FT_Done_Face(face);
  // Lines are spaced by the font's ascender and descender, widened when a
  // character reaches further.
  if (descender > f.minY) descender = f.minY;
  if (ascender < f.maxY) ascender = f.maxY;
  f.minY = descender;
  f.maxY = ascender;
  f.height = ascender - descender;
  return true;
}

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

std::vector<uint8_t> Encode(const Family& fam, const Font& f, bool raster) {
  std::vector<uint8_t> out;
  out.push_back(0xDB);  // tag
  out.push_back(raster ? 0 : 1);  // raster or metric font
  out.push_back(0);     // family
  out.push_back(0);     // variant
  Put16(out, f.height);
  Put16(out, f.minX);
  Put16(out, f.maxX);
  Put16(out, f.minY);
  Put16(out, f.maxY);
  Put16(out, fam.nofRuns);
  for (int r = 0; r < fam.nofRuns; ++r) {
    Put16(out, fam.runs[r].beg);
    Put16(out, fam.runs[r].end);
  }
  for (const Glyph& g : f.glyphs) {
    Put16(out, g.dx);
    Put16(out, g.x);
    Put16(out, g.y);
    Put16(out, g.w);
    Put16(out, g.h);
  }
  if (raster)
    for (const Glyph& g : f.glyphs) out.insert(out.end(), g.raster.begin(), g.raster.end());
  return out;
}

// Writes bytes to path: first to a temporary file, then renamed into place.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fclose(out) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fontgen OUTLINE_DIR OUT_DIR...\n");
    return 2;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) {
    std::fprintf(stderr, "fontgen: cannot start FreeType\n");
    return 1;
  }
  std::string outlines = argv[1];
  int status = 0;
  for (const Kind& kind : kinds) {
    for (const Family& fam : families) {
      for (int size : sizes) {
        // The styles of one size share their line metrics, so that a bold or
        // italic word does not change the spacing or the baseline of its line.
        Font fonts[3];
        bool made[3] = {false, false, false};
        int minY = 0, maxY = 0;
        for (int style = 0; style < 3; ++style) {
          int ppem = int(size * fam.scale * kind.scale + 0.5);
          made[style] = MakeFont(lib, fam, outlines + "/" + fam.files[style], ppem, fonts[style]);
          if (!made[style]) {
            status = 1;
            continue;
          }
          if (fonts[style].minY < minY) minY = fonts[style].minY;
          if (fonts[style].maxY > maxY) maxY = fonts[style].maxY;
        }
        for (int style = 0; style < 3; ++style) {
          if (!made[style]) continue;
          Font& f = fonts[style];
          f.minY = minY;
          f.maxY = maxY;
          f.height = maxY - minY;
          std::vector<uint8_t> bytes = Encode(fam, f, kind.raster);
          std::string name = std::string(fam.name) + std::to_string(size) + styles[style] + kind.suffix;
          for (int i = 2; i < argc; ++i) {
            std::string path = std::string(argv[i]) + "/" + name;
            if (!Write(path, bytes)) {
              std::fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
              status = 1;
            }
          }
        }
      }
    }
  }
  FT_Done_FreeType(lib);
  return status;
}
