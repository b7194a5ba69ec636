// Foreign picture files: every reader against a reference decoder on files
// written by the test (netpbm, ImageMagick, gifsicle), pixel for pixel through
// the nearest display colour; the lines each reader writes; damaged files and
// sizes beyond the bound; the converter path of Pictures.Open; XPM colour
// forms and user colour names.
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gadgets/Display3.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Runtime.hpp"
#include "pictures/Converters.hpp"
#include "pictures/ColorModels.hpp"
#include "pictures/ICO.hpp"
#include "pictures/PCX.hpp"
#include "pictures/PPM.hpp"
#include "pictures/TGA.hpp"
#include "pictures/XPM.hpp"
#include "tests/PictureFiles.hpp"
#include "tests/TextOf.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using Pictures::Picture;

using PictureFiles::Image;
using PictureFiles::PPMBytes;
using PictureFiles::Sh;

// A P6 file, as the reference decoders write through ppmtoppm.
Image ReadPPM(const std::string& bytes) { return PictureFiles::ReadPNM(bytes); }

// Random pixels of a random palette of n colours.
Image RandomImage(int w, int h, int n, unsigned seed) {
  std::mt19937 rnd(seed);
  std::vector<uint8_t> pal(size_t(n) * 3);
  for (uint8_t& c : pal) c = uint8_t(rnd());
  Image im{w, h, {}};
  for (int i = 0; i < w * h; ++i) {
    int k = int(rnd() % unsigned(n));
    im.rgb.insert(im.rgb.end(), pal.begin() + 3 * k, pal.begin() + 3 * k + 3);
  }
  return im;
}

std::string Le16(int v) { return std::string{char(v & 255), char((v >> 8) & 255)}; }
std::string Le32(uint32_t v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }

// The bytes of a file.
std::string Contents(Files::File f) {
  std::string out(size_t(Files::Length(f)), '\0');
  Files::Rider R{};
  Files::Set(R, f, 0);
  Files::ReadBytes(R, out.data(), LONGINT(out.size()));
  return out;
}

// How a reader's pixels relate to the file's colours.
enum class Match {
  nearest,  // the display colour nearest to the file's colour
  table,    // the picture's own colour table holds the file's colour
  bilevel,  // black in colour 15, white in colour 14
};

class FormatsTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    Pictures::Body();
  }
  LONGINT Load(const char* module, const std::string& file, Picture& P) {
    return PictureFiles::Load(module, file, P);
  }
  LONGINT LoadBytes(const char* module, const std::string& bytes, Picture& P) {
    std::string name = "f" + std::to_string(++files) + ".bin";
    TestSupport::WriteFile(name, bytes);
    return Load(module, name, P);
  }
  // The pixels of P that differ from the reference image.
  int Differences(Picture P, const Image& ref, Match how) {
    if (P->width != ref.w || P->height != ref.h) return -1;
    Converters::Palette pal;
    pal.Load();
    int bad = 0;
    for (int y = 0; y < ref.h; ++y) {
      for (int x = 0; x < ref.w; ++x) {
        const uint8_t* c = ref.At(x, y);
        int got = Pictures::Get(P, INTEGER(x), INTEGER(ref.h - 1 - y));
        bool ok;
        if (how == Match::nearest) {
          ok = got == pal.Nearest(c[0], c[1], c[2]);
        } else if (how == Match::bilevel) {
          ok = got == (c[0] == 0 ? 15 : 14);
        } else {
          const Pictures::ColorTableDesc& e = P->colorTable[got];
          ok = e.red == c[0] && e.green == c[1] && e.blue == c[2];
        }
        bad += ok ? 0 : 1;
      }
    }
    return bad;
  }
  LONGINT LogLength() { return Tavlin::Log->len; }
  std::string LogSince(LONGINT at) { return TextFrom(Tavlin::Log, at); }
  static inline int files = 0;  // names stay unique: an open file keeps its bytes
};

// ---- Against the reference decoders

struct RefCase {
  const char* label;
  const char* module;
  int w, h, colours;
  const char* make;  // writes t.<ext> from src.ppm
  const char* ref;   // writes ref.ppm from t.<ext>
  Match how;
};

TEST_F(FormatsTest, ReadersAgreeWithTheReferenceDecoders) {
  const RefCase cases[] = {
      {"BMP 1 bit, rows padded", "BMP", 13, 7, 2, "ppmtobmp -bpp 1 src.ppm > t.bmp",
       "bmptopnm t.bmp | ppmtoppm > ref.ppm", Match::nearest},
      {"BMP 4 bits, rows padded", "BMP", 13, 7, 16, "ppmtobmp -bpp 4 src.ppm > t.bmp",
       "bmptopnm t.bmp | ppmtoppm > ref.ppm", Match::nearest},
      {"BMP 8 bits", "BMP", 31, 9, 200, "ppmtobmp -bpp 8 src.ppm > t.bmp",
       "bmptopnm t.bmp | ppmtoppm > ref.ppm", Match::nearest},
      {"BMP 8 bits, rows across the blocks the file is read in", "BMP", 301, 250, 200,
       "ppmtobmp -bpp 8 src.ppm > t.bmp", "bmptopnm t.bmp | ppmtoppm > ref.ppm", Match::nearest},
      {"BMP RLE8", "BMP", 40, 12, 3, "convert src.ppm -type Palette -compress RLE BMP3:t.bmp",
       "convert t.bmp ppm:ref.ppm", Match::nearest},
      {"GIF 16 colours", "GIF", 13, 7, 16, "pamtogif src.ppm > t.gif",
       "giftopnm t.gif | ppmtoppm > ref.ppm", Match::nearest},
      {"GIF 256 colours, code book full", "GIF", 300, 200, 256, "pamtogif src.ppm > t.gif",
       "giftopnm t.gif | ppmtoppm > ref.ppm", Match::nearest},
      {"GIF of one colour, long strings", "GIF", 300, 200, 1, "pamtogif src.ppm > t.gif",
       "giftopnm t.gif | ppmtoppm > ref.ppm", Match::nearest},
      {"GIF interlaced, 10 rows", "GIF", 9, 10, 5, "pamtogif -interlace src.ppm > t.gif",
       "giftopnm t.gif | ppmtoppm > ref.ppm", Match::nearest},
      {"GIF interlaced, 3 rows", "GIF", 6, 3, 4, "pamtogif -interlace src.ppm > t.gif",
       "giftopnm t.gif | ppmtoppm > ref.ppm", Match::nearest},
      {"GIF interlaced, 1 row", "GIF", 6, 1, 4, "pamtogif -interlace src.ppm > t.gif",
       "giftopnm t.gif | ppmtoppm > ref.ppm", Match::nearest},
      {"GIF by gifsicle, 2 colours", "GIF", 17, 5, 2, "pamtogif src.ppm | gifsicle -O2 > t.gif",
       "giftopnm t.gif | ppmtoppm > ref.ppm", Match::nearest},
      {"ICO 1 bit", "ICO", 32, 32, 2, "pamtowinicon src.ppm > t.ico",
       "winicontopam t.ico | pamtopnm | ppmtoppm > ref.ppm", Match::nearest},
      {"ICO 4 bits, rows padded", "ICO", 10, 6, 16, "pamtowinicon src.ppm > t.ico",
       "winicontopam t.ico | pamtopnm | ppmtoppm > ref.ppm", Match::nearest},
      {"ICO 8 bits, rows padded", "ICO", 18, 16, 100, "convert src.ppm -colors 100 t.ico",
       "winicontopam t.ico | pamtopnm | ppmtoppm > ref.ppm", Match::nearest},
      {"IFF ByteRun1", "IFF", 13, 7, 16, "ppmtoilbm src.ppm > t.iff",
       "ilbmtoppm t.iff | ppmtoppm > ref.ppm", Match::nearest},
      {"IFF plain, 8 planes", "IFF", 21, 6, 200, "ppmtoilbm -maxplanes 8 -nocompress src.ppm > t.iff",
       "ilbmtoppm t.iff | ppmtoppm > ref.ppm", Match::nearest},
      {"PCX 4 planes of 1 bit", "PCX", 13, 7, 16, "ppmtopcx src.ppm > t.pcx",
       "pcxtoppm t.pcx | ppmtoppm > ref.ppm", Match::nearest},
      {"PCX of one colour, long runs", "PCX", 301, 3, 1, "ppmtopcx -8bit src.ppm > t.pcx",
       "pcxtoppm t.pcx | ppmtoppm > ref.ppm", Match::nearest},
      {"PCX 8 bits", "PCX", 13, 7, 200, "ppmtopcx -8bit src.ppm > t.pcx",
       "pcxtoppm t.pcx | ppmtoppm > ref.ppm", Match::nearest},
      {"PCX 8 bits, runs across the blocks the file is read in", "PCX", 301, 250, 200,
       "ppmtopcx -8bit src.ppm > t.pcx", "pcxtoppm t.pcx | ppmtoppm > ref.ppm", Match::nearest},
      {"TGA packets across the blocks the file is read in", "TGA", 301, 250, 200,
       "pamtotga -cmap src.ppm > t.tga", "tgatoppm t.tga | ppmtoppm > ref.ppm", Match::nearest},
      {"TGA mapped, run-length", "TGA", 13, 7, 16, "pamtotga -cmap src.ppm > t.tga",
       "tgatoppm t.tga | ppmtoppm > ref.ppm", Match::nearest},
      {"TGA of one colour, packets across rows", "TGA", 300, 3, 1, "pamtotga -cmap src.ppm > t.tga",
       "tgatoppm t.tga | ppmtoppm > ref.ppm", Match::nearest},
      {"TGA mapped, plain", "TGA", 13, 7, 200, "pamtotga -cmap -norle src.ppm > t.tga",
       "tgatoppm t.tga | ppmtoppm > ref.ppm", Match::nearest},
      {"TGA grey", "TGA", 13, 7, 50, "ppmtopgm src.ppm | pamtotga -mono -norle > t.tga",
       "tgatoppm t.tga | ppmtoppm > ref.ppm", Match::nearest},
      {"PPM P6", "PPM", 13, 7, 300, "cp src.ppm t.ppm", "ppmtoppm < t.ppm > ref.ppm",
       Match::nearest},
      {"PPM P3", "PPM", 13, 7, 20, "pnmtoplainpnm src.ppm > t.ppm", "ppmtoppm < t.ppm > ref.ppm",
       Match::nearest},
      {"PPM P5", "PPM", 13, 7, 20, "ppmtopgm src.ppm > t.ppm", "ppmtoppm < t.ppm > ref.ppm",
       Match::nearest},
      {"PPM P2", "PPM", 13, 7, 20, "ppmtopgm src.ppm | pnmtoplainpnm > t.ppm",
       "ppmtoppm < t.ppm > ref.ppm", Match::nearest},
      {"PPM P4, width 10", "PPM", 10, 7, 2, "ppmtopgm src.ppm | pgmtopbm -threshold > t.ppm",
       "ppmtoppm < t.ppm > ref.ppm", Match::table},
      {"XBM", "XBM", 13, 7, 2, "ppmtopgm src.ppm | pgmtopbm -threshold | pbmtoxbm > t.xbm",
       "xbmtopbm t.xbm | ppmtoppm > ref.ppm", Match::bilevel},
      {"XPM 1 character a pixel", "XPM", 13, 7, 16, "ppmtoxpm src.ppm > t.xpm",
       "xpmtoppm t.xpm | ppmtoppm > ref.ppm", Match::nearest},
      {"XPM 2 characters a pixel", "XPM", 13, 7, 120, "ppmtoxpm src.ppm > t.xpm",
       "xpmtoppm t.xpm | ppmtoppm > ref.ppm", Match::nearest},
  };
  unsigned seed = 1;
  for (const RefCase& c : cases) {
    SCOPED_TRACE(c.label);
    TestSupport::WriteFile("src.ppm", PPMBytes(RandomImage(c.w, c.h, c.colours, seed++)));
    ASSERT_EQ(Sh(c.make), 0);
    ASSERT_EQ(Sh(c.ref), 0);
    std::string ext = std::string(c.make).substr(std::string(c.make).rfind("t.") + 1);
    std::string name = "c" + std::to_string(++files) + ext;
    ASSERT_EQ(Sh("mv t" + ext + " " + name), 0);
    Image ref = ReadPPM(TestSupport::ReadFile("ref.ppm"));
    ASSERT_GT(ref.w, 0);
    Picture P;
    LONGINT len = Load(c.module, name, P);
    EXPECT_NE(len, 0);
    EXPECT_EQ(Differences(P, ref, c.how), 0);
  }
}

// The nearest display colour is the first entry of the smallest distance,
// for palettes with many equal entries (ties) and for colours at the ends of
// the range and beyond it.
TEST(NearestColour, IsTheFirstEntryOfTheSmallestDistance) {
  std::mt19937 rnd(7);
  for (int kind = 0; kind < 3; ++kind) {
    Converters::Palette pal;
    for (int i = 0; i < 256; ++i) {
      const int v = kind == 0 ? int(rnd() % 256) : kind == 1 ? int(rnd() % 4) * 85 : 255 - i;
      pal.r[i] = v;
      pal.g[i] = kind == 2 ? v : int(rnd() % 256);
      pal.b[i] = kind == 1 ? v : int(rnd() % 256);
    }
    for (int k = 0; k < 2000; ++k) {
      LONGINT c[3];
      for (LONGINT& v : c) v = k < 8 ? (k >> (&v - c) & 1) * 255 : k < 16 ? LONGINT(rnd() % 700) - 200 : LONGINT(rnd() % 256);
      int want = 0;
      LONGINT best = -1;
      for (int i = 0; i < 256; ++i) {
        const LONGINT d = Converters::Distance(c[0] - pal.r[i], c[1] - pal.g[i], c[2] - pal.b[i]);
        if (best < 0 || d < best) best = d, want = i;
      }
      ASSERT_EQ(pal.Nearest(c[0], c[1], c[2]), want) << kind << ": " << c[0] << " " << c[1] << " " << c[2];
    }
  }
}

// Bytes taken in blocks are those of the file, across the ends of blocks,
// and leave the rider where reading them one by one leaves it: at a position
// before the end, or at the end with eof after the read that found it.
TEST_F(FormatsTest, BytesTakenInBlocksAreTheFileReadOneByOne) {
  std::string bytes(150001, '\0');
  std::mt19937 rnd(5);
  for (char& c : bytes) c = char(rnd());
  TestSupport::WriteFile("blocks.bin", bytes);
  Files::File f = Files::Old("blocks.bin");
  ASSERT_NE(f, nullptr);
  for (LONGINT stop : {LONGINT(70000), LONGINT(150001), LONGINT(150100)}) {
    SCOPED_TRACE(stop);
    Files::Rider R, one;
    Files::Set(R, f, 3);
    Files::Set(one, f, 3);
    Converters::Bytes in(R);
    std::string got;
    for (LONGINT at = 3, step = 0; at < stop; ++step) {
      if (step % 2 == 0) {
        const char c = char(in.Next());
        if (in.eof()) break;
        got += c;
        ++at;
        continue;
      }
      const BYTE* p = nullptr;
      const LONGINT k = in.Take(p, std::min<LONGINT>(200 + step % 300, stop - at));
      if (k == 0) break;
      got.append(reinterpret_cast<const char*>(p), size_t(k));
      at += k;
    }
    for (size_t i = 0; i < got.size() + (stop > 150001 ? 1 : 0); ++i) Converters::Byte(one);
    in.Leave();
    EXPECT_TRUE(got == bytes.substr(3, got.size()));
    EXPECT_EQ(got.size(), size_t(std::min<LONGINT>(stop, 150001) - 3));
    EXPECT_EQ(Files::Pos(R), Files::Pos(one));
    EXPECT_EQ(R.eof, one.eof);
  }
}

TEST_F(FormatsTest, AGifOfTwoImagesGivesTheSecond) {
  TestSupport::WriteFile("a.ppm", PPMBytes(RandomImage(12, 8, 7, 11)));
  TestSupport::WriteFile("b.ppm", PPMBytes(RandomImage(5, 9, 9, 12)));
  ASSERT_EQ(Sh("pamtogif a.ppm > a.gif && pamtogif b.ppm > b.gif && gifsicle a.gif b.gif > two.gif"),
            0);
  ASSERT_EQ(Sh("giftopnm b.gif | ppmtoppm > ref.ppm"), 0);
  Picture P;
  EXPECT_NE(Load("GIF", "two.gif", P), 0);
  EXPECT_EQ(Differences(P, ReadPPM(TestSupport::ReadFile("ref.ppm")), Match::nearest), 0);
}

TEST_F(FormatsTest, ATransparentGifColourKeepsItsPixels) {
  // The transparent colour changes only the table of a picture read without
  // remapping; read through the converter its pixels show their own colour.
  TestSupport::WriteFile("src.ppm", PPMBytes(RandomImage(8, 8, 4, 21)));
  ASSERT_EQ(Sh("pamtogif src.ppm > plain.gif && pamtogif -transparent=#000000 src.ppm > t.gif && "
               "giftopnm plain.gif | ppmtoppm > ref.ppm"),
            0);
  Picture P;
  EXPECT_NE(Load("GIF", "t.gif", P), 0);
  EXPECT_EQ(Differences(P, ReadPPM(TestSupport::ReadFile("ref.ppm")), Match::nearest), 0);
}

// A BMP file of the given pixel data, with a palette of n entries of which
// entry i is Entry(i); clrUsed as written in the header.
std::string Bmp(int w, int h, int bits, int compression, int n, int clrUsed, const std::string& px) {
  std::string info = Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) + Le16(1) + Le16(bits) +
                     Le32(uint32_t(compression)) + Le32(0) + Le32(0) + Le32(0) +
                     Le32(uint32_t(clrUsed)) + Le32(0);
  std::string pal;
  for (int i = 0; i < n; ++i) pal += std::string{char(i * 7), char(255 - i), char(i * 37), 0};
  return "BM" + Le32(0) + Le32(0) + Le32(uint32_t(14 + 40 + pal.size())) + info + pal + px;
}

TEST_F(FormatsTest, BmpRowsRunsAndPalettes) {
  struct Case {
    const char* label;
    std::string file;
    std::vector<std::vector<int>> rows;  // palette entries from the bottom row up; -1 not drawn
  };
  const Case cases[] = {
      {"rows stored top row first", Bmp(2, -2, 8, 0, 2, 2, std::string("\1\0\0\0\0\0\0\0", 8)),
       {{0, 0}, {1, 0}}},
      {"1 bit, the palette honoured", Bmp(9, 1, 1, 0, 2, 2, std::string("\x80\x80\0\0", 4)),
       {{1, 0, 0, 0, 0, 0, 0, 0, 1}}},
      {"4 bits, width 5", Bmp(5, 2, 4, 0, 16, 0, std::string("\x12\x34\x50\0\x67\x89\xA0\0", 8)),
       {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}},
      {"RLE8 runs, end of line, end of bitmap", Bmp(4, 2, 8, 1, 8, 8, std::string("\3\5\0\0\2\7\0\1", 8)),
       {{5, 5, 5, -1}, {7, 7, -1, -1}}},
      {"RLE8 absolute run and delta",
       Bmp(5, 2, 8, 1, 8, 8, std::string("\0\3\1\2\3\0\0\2\1\1\1\4\0\1", 14)),
       {{1, 2, 3, -1, -1}, {-1, -1, -1, -1, 4}}},
      {"RLE4 runs and an absolute run of 5",
       Bmp(6, 2, 4, 2, 16, 16, std::string("\4\x12\0\0\0\5\x34\x56\x70\0\0\1", 12)),
       {{1, 2, 1, 2, -1, -1}, {3, 4, 5, 6, 7, -1}}},
      {"300 colours announced: 256 read, the data found by their offset",
       Bmp(2, 1, 8, 0, 300, 300, std::string("\xFF\x10\0\0", 4)), {{255, 16}}},
  };
  Converters::Palette pal;
  pal.Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Picture P;
    ASSERT_NE(LoadBytes("BMP", c.file, P), 0);
    ASSERT_EQ(P->height, int(c.rows.size()));
    for (size_t y = 0; y < c.rows.size(); ++y) {
      std::vector<int> got, want;
      for (size_t x = 0; x < c.rows[y].size(); ++x) {
        int i = c.rows[y][x];
        got.push_back(Pictures::Get(P, INTEGER(x), INTEGER(y)));
        want.push_back(i < 0 ? 0 : pal.Nearest(i * 37 & 255, 255 - i, i * 7 & 255));
      }
      EXPECT_EQ(got, want) << "row " << y;
    }
  }
  // Compression 3 is refused after the palette was read.
  LONGINT at = LogLength();
  Picture P;
  EXPECT_EQ(LoadBytes("BMP", Bmp(2, 1, 8, 3, 2, 2, std::string(4, '\0')), P), 0);
  EXPECT_EQ(LogSince(at), "BMP-format not supported\n");
}

// A reader that sets every pixel itself gets its pixels uncleared: the rows a
// cut file lacks must still read as 0, also where the memory held another
// picture before.
TEST_F(FormatsTest, RowsACutFileLacksAreZeroInReusedMemory) {
  const int w = 64, h = 64;
  const std::string whole = Bmp(w, h, 8, 0, 8, 8, std::string(size_t(w) * h, '\5'));
  const std::string cut = whole.substr(0, whole.size() - size_t(w) * (h - 10) + 7);  // 10 rows and a part
  for (int round = 0; round < 20; ++round) {
    {
      Picture P;
      ASSERT_NE(LoadBytes("BMP", whole, P), 0);
      ASSERT_NE(Pictures::Get(P, 0, h - 1), 0);
    }
    GC_gcollect();
    Picture P;
    ASSERT_NE(LoadBytes("BMP", cut, P), 0);
    int lacking = 0;
    for (int y = 10; y < h; ++y)
      for (int x = 0; x < w; ++x) lacking += Pictures::Get(P, INTEGER(x), INTEGER(y)) != 0;
    ASSERT_EQ(lacking, 0) << "round " << round;
    EXPECT_NE(Pictures::Get(P, 0, 9), 0);
  }
}

// ---- What the readers write

TEST_F(FormatsTest, EachReaderAnnouncesWhatItFound) {
  if (TestSupport::RunInNewProcess()) return;  // the PPM banner comes once a run
  struct Case {
    const char* module;
    const char* make;
    const char* file;
    const char* log;
  };
  TestSupport::WriteFile("a.ppm", PPMBytes(RandomImage(32, 32, 16, 31)));
  TestSupport::WriteFile("b.ppm", PPMBytes(RandomImage(16, 16, 2, 32)));
  ASSERT_EQ(Sh("pamtowinicon a.ppm > one.ico && cat a.ppm b.ppm b.ppm | pamtowinicon > three.ico"), 0);
  const Case cases[] = {
      {"ICO", "true", "one.ico", "32*32, 16 colors.\n"},
      {"ICO", "true", "three.ico", "MS Windows Icon\n1. Icon of 3, 32*32, 16 colors.\n"},
      {"IFF", "ppmtoilbm a.ppm > a.iff", "a.iff",
       "Amiga InterleaveBitmap (ILBM)\n32*32, 4 planes, 16 colors.\n"},
      {"PCX", "ppmtopcx -8bit a.ppm > a.pcx", "a.pcx",
       "ZSoft PC Paintbrush\n32*32, 8 bits / 1 planes, 256 colors.\n"},
      {"PPM", "cp a.ppm c.ppm", "c.ppm",
       "Portable Picture File Format Release 4.1\nPortable Pixmap 32*32, 255 colorscales.\n"},
      {"PPM", "ppmtopgm a.ppm | pamdepth 15 > g.pgm", "g.pgm", "Portable Graymap 32*32, 15 grayscales.\n"},
      {"PPM", "ppmtopgm b.ppm | pgmtopbm -threshold > b.pbm", "b.pbm", "Portable Bitmap 16*16\n"},
      {"TGA", "pamtotga -cmap -norle a.ppm > a.tga", "a.tga",
       "Targa Type 1   16 colors. 32 by 32  8-bit image depth.a\n"},  // the name field
      {"XPM", "ppmtoxpm -name pic a.ppm > a.xpm", "a.xpm", "X PixMap \"pic\" 32*32, 16 colors.\n"},
      {"BMP", "ppmtobmp -bpp 4 a.ppm > a.bmp", "a.bmp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Sh(c.make), 0);
    LONGINT at = LogLength();
    Picture P;
    EXPECT_NE(Load(c.module, c.file, P), 0);
    EXPECT_EQ(LogSince(at), c.log);
  }
}

TEST_F(FormatsTest, TgaHeadersAreJudgedAndExplained) {
  auto header = [](int type, int mapLength, int entry, int w, int h, int depth) {
    return std::string{0, char(type == 1 || type == 9), char(type)} + Le16(0) + Le16(mapLength) +
           char(entry) + Le16(0) + Le16(0) + Le16(w) + Le16(h) + char(depth) + char(0);
  };
  struct Case {
    std::string bytes;
    const char* log;
  };
  const Case cases[] = {
      // A file too short for a header, or whose header holds values no
      // Targa file has, is another reader's: nothing is said.
      {std::string(17, '\0'), ""},
      {header(7, 0, 0, 4, 4, 8), ""},
      {header(2, 0, 0, 0, 4, 8), ""},
      {header(2, 0, 0, 4, 4, 7), ""},
      {std::string("BM") + std::string(40, '\0'), ""},
      {header(0, 0, 0, 4, 4, 8), "Type 0: No image data.\n"},
      {header(11, 0, 0, 4, 4, 8), "Targa type not supported.\n"},
      {header(1, 300, 24, 4, 4, 8), "Targa Type 1 Palette size too large; color depth not supported.\n"},
      {header(1, 16, 16, 4, 4, 8), "Targa Type 1   16 colors. Bad palette color size.\n"},
      {header(1, 16, 24, 640, 480, 24), "Targa Type 1   16 colors. 640 by 480Unsupported color depth.\n"},
      {header(2, 0, 0, 4, 4, 24), "Targa Type 2    0 colors. 4 by 4Unsupported color depth.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    LONGINT at = LogLength();
    Picture P;
    EXPECT_EQ(LoadBytes("TGA", c.bytes, P), 0);
    EXPECT_EQ(LogSince(at), c.log);
  }
}

// Bit 5 of the descriptor puts the file's first row at the top.
TEST_F(FormatsTest, TheTgaOriginBitTurnsTheRowOrder) {
  // Grey levels of a raw grey file, or the entries of a two-colour map
  // (black, white) in run-length packets.
  auto file = [](int type, int descriptor, const std::string& data) {
    const bool mapped = type == 9;
    return std::string{0, char(mapped), char(type)} + Le16(0) + Le16(mapped ? 2 : 0) + char(mapped ? 24 : 0) +
           Le16(0) + Le16(0) + Le16(3) + Le16(2) + char(8) + char(descriptor) +
           (mapped ? std::string("\0\0\0\xFF\xFF\xFF", 6) : std::string()) + data;
  };
  // First row black, white, black; second row white, black, white.
  const std::string raw("\x00\xFF\x00\xFF\x00\xFF", 6);
  const std::string packets("\x05\x00\x01\x00\x01\x00\x01", 7);  // one raw packet of six
  for (auto [type, data] : {std::pair{3, raw}, {9, packets}}) {
    SCOPED_TRACE(type);
    Picture up, down;
    ASSERT_NE(LoadBytes("TGA", file(type, 0, data), up), 0);
    ASSERT_NE(LoadBytes("TGA", file(type, 0x20, data), down), 0);
    const INTEGER black = Converters::Nearest(0, 0, 0), white = Converters::Nearest(255, 255, 255);
    ASSERT_NE(black, white);
    for (int x = 0; x < 3; ++x) {
      const INTEGER first = x % 2 == 0 ? black : white, second = x % 2 == 0 ? white : black;
      EXPECT_EQ(Pictures::Get(up, INTEGER(x), 0), first) << x;  // the first row at the bottom
      EXPECT_EQ(Pictures::Get(up, INTEGER(x), 1), second) << x;
      EXPECT_EQ(Pictures::Get(down, INTEGER(x), 1), first) << x;  // with the bit, at the top
      EXPECT_EQ(Pictures::Get(down, INTEGER(x), 0), second) << x;
    }
  }
}

TEST_F(FormatsTest, ACutTgaLeavesWhatWasDecodedInErrorPict) {
  std::string file = std::string{0, 1, 9} + Le16(0) + Le16(2) + char(24) + Le16(0) + Le16(0) +
                     Le16(4) + Le16(2) + char(8) + char(0) + std::string("\0\0\0\xFF\xFF\xFF", 6) +
                     std::string("\x83\x01\x01\x00", 4);  // four pixels of 1, a cut packet
  LONGINT at = LogLength();
  Picture P;
  EXPECT_NE(LoadBytes("TGA", file, P), 0);
  EXPECT_EQ(LogSince(at),
            "Targa Type 9    2 colors. 4 by 2  8-bit image depth.\n"
            "Broken file in image data field.\n1\n1\nOOPS");
  Picture Q = new Pictures::PictureDesc();
  Pictures::Open(Q, "Error.Pict", true);
  ASSERT_EQ(Q->width, 4);
  EXPECT_EQ(Pictures::Get(Q, 3, 0), Converters::Nearest(255, 255, 255));
  EXPECT_EQ(Pictures::Get(Q, 0, 1), Converters::Nearest(0, 0, 0));
  EXPECT_EQ(Pictures::Get(Q, 1, 1), 0);  // as the picture was made
}

// The rows of P, top row first, as the values the colour map v gave them.
template <typename Map>
std::vector<std::vector<int>> RowsOf(Picture P, Map v) {
  std::vector<std::vector<int>> rows;
  for (int y = P->height - 1; y >= 0; --y) {
    rows.emplace_back();
    for (int x = 0; x < P->width; ++x) rows.back().push_back(v(Pictures::Get(P, INTEGER(x), INTEGER(y))));
  }
  return rows;
}

// A PCX file of the given size and data, 256 colours at its end.
std::string Pcx(int bits, int planes, int w, int h, int bytesPerLine, const std::string& data) {
  std::string s{10, 5, 1, char(bits)};
  s += Le16(0) + Le16(0) + Le16(w - 1) + Le16(h - 1) + Le16(72) + Le16(72);
  for (int i = 0; i < 16; ++i) s += std::string{char(i * 16), char(255 - i * 16), char(i * 8)};
  s += std::string(1, '\0') + char(planes) + Le16(bytesPerLine) + Le16(1) + std::string(58, '\0');
  s += data + char(12);
  for (int i = 0; i < 256; ++i) s += std::string{char(i), char(255 - i), char(i * 3)};
  return s;
}

TEST_F(FormatsTest, PcxRunsFillTheirRowAndPlanesAndStopAtItsEnd) {
  struct Case {
    const char* label;
    int bits, planes, w, h, bytesPerLine;
    std::string data;
    std::vector<std::vector<int>> values;  // top row first
  };
  const Case cases[] = {
      {"a run longer than its row is cut there", 8, 1, 4, 2, 4, "\xC6\x07\x01\x02\xC2\x03",
       {{7, 7, 7, 7}, {1, 2, 3, 3}}},
      {"the bytes after the pixels fill nothing", 8, 1, 3, 2, 5, "\xC5\x09\x04\xC4\x05",
       {{9, 9, 9}, {4, 5, 5}}},
      {"a run goes on into the next plane", 1, 2, 10, 2, 2, std::string("\xC4\xFF\x80\x00\x40\x00", 6),
       {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Picture P;
    ASSERT_NE(LoadBytes("PCX", Pcx(c.bits, c.planes, c.w, c.h, c.bytesPerLine, c.data), P), 0);
    auto value = [](int col) {
      for (int v = 0; v < 256; ++v)
        if (PCX::colorMap[v] == col) return v;
      return -1;
    };
    // The values are told apart by their colours: each maps to its own.
    std::vector<std::vector<int>> want = c.values;
    for (auto& row : want)
      for (int& v : row) v = value(PCX::colorMap[v]);
    EXPECT_EQ(RowsOf(P, value), want);
  }
}

// A file that ends inside a row keeps the rows before it; the row it ends in
// and those after stay as the picture was made, and the whole file was read.
TEST_F(FormatsTest, PcxEndingInsideARowKeepsTheRowsBefore) {
  struct Case {
    const char* label;
    int bits, planes, w;
    std::string data;
  };
  const Case cases[] = {
      {"after a byte of its own", 8, 1, 4, "\xC4\x07\x01\x02"},
      {"after the count of a run", 8, 1, 4, "\xC4\x07\x01\xC3"},
      {"after the first of two planes", 1, 2, 8, std::string("\xFF\x00\xC1\xF0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The colours in the header, none at the end: nothing follows the data.
    std::string file = Pcx(c.bits, c.planes, c.w, 3, c.planes == 1 ? c.w : 1, "").substr(0, 128) + c.data;
    file[1] = 3;
    Picture P;
    ASSERT_EQ(LoadBytes("PCX", file, P), LONGINT(file.size()));
    const int first = c.bits == 8 ? PCX::colorMap[7] : PCX::colorMap[1];
    for (int y = 2; y >= 0; --y) {
      for (int x = 0; x < c.w; ++x) {
        EXPECT_EQ(Pictures::Get(P, INTEGER(x), INTEGER(y)), y == 2 ? first : 0) << x << "," << y;
      }
    }
  }
}

TEST_F(FormatsTest, TgaPacketsAndPlainPixelsCrossRowsInFileOrder) {
  // Three colours: 0 red, 1 black, 2 blue.
  auto file = [](int type, bool topDown, const std::string& data) {
    return std::string{0, 1, char(type)} + Le16(0) + Le16(3) + char(24) + Le16(0) + Le16(0) + Le16(3) +
           Le16(2) + char(8) + char(topDown ? 0x20 : 0) + std::string("\0\0\xFF\0\0\0\xFF\0\0", 9) + data;
  };
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::vector<int>> values;  // top row first; -1 a pixel left as made
  };
  const std::string packets("\x03\x01\x02\x01\x02\x81\x00", 7);  // raw 1 2 1 2, then two of 0
  const Case cases[] = {
      {"packets from the bottom row", file(9, false, packets), {{2, 0, 0}, {1, 2, 1}}},
      {"packets from the top row", file(9, true, packets), {{1, 2, 1}, {2, 0, 0}}},
      {"plain pixels", file(1, false, std::string("\x01\x02\x00\x02\x01\x02", 6)), {{2, 1, 2}, {1, 2, 0}}},
      {"plain pixels cut short: the end reads as 0 once", file(1, false, std::string("\x01\x02\x01\x02", 4)),
       {{2, 0, -1}, {1, 2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Picture P;
    ASSERT_NE(LoadBytes("TGA", c.bytes, P), 0);
    // A pixel left as made is told apart from the three values.
    for (int v = 0; v < 3; ++v) ASSERT_NE(TGA::colorMap[v], 0);
    auto value = [](int col) {
      for (int v = 0; v < 3; ++v)
        if (TGA::colorMap[v] == col) return v;
      return col == 0 ? -1 : -2;
    };
    EXPECT_EQ(RowsOf(P, value), c.values);
  }
}

// ---- Whole rows at a time against pixel by pixel

TEST(ColourMapping, ManyValuesAtOnceMapAsOneByOne) {
  std::mt19937 rnd(11);
  BYTE map[256];
  for (BYTE& m : map) m = BYTE(rnd());
  for (LONGINT n : {0, 1, 15, 16, 31, 32, 33, 63, 64, 65, 100, 1023}) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (inPlace ? " in place" : ""));
      std::vector<BYTE> from(size_t(n) + 8), to(size_t(n) + 8, 0xAA);
      for (BYTE& b : from) b = BYTE(rnd());
      std::vector<BYTE> want = to;
      Converters::MapBytesPlain(want.data() + 3, from.data() + 3, n, map);
      if (inPlace) {
        to = from;
        std::copy(want.begin() + 3, want.begin() + 3 + n, want.begin() + 3);
        std::copy(from.begin(), from.begin() + 3, want.begin());
        std::copy(from.begin() + 3 + n, from.end(), want.begin() + 3 + n);
      }
      Converters::MapBytes(to.data() + 3, (inPlace ? to : from).data() + 3, n, map);
      EXPECT_EQ(to, want);
    }
  }
}

// Readings of two files at once, as a reader within a reader makes them:
// each takes its own file's bytes, across the blocks they are read in, and
// a reading after them takes its file's too.
TEST_F(FormatsTest, BytesReadAtOnceFromTwoFilesStayApart) {
  std::mt19937 rnd(23);
  std::string a(150000, '\0'), b(70001, '\0'), c(5, '\0');
  for (std::string* s : {&a, &b, &c})
    for (char& ch : *s) ch = char(rnd());
  TestSupport::WriteFile("a.bin", a);
  TestSupport::WriteFile("b.bin", b);
  TestSupport::WriteFile("c.bin", c);
  auto rider = [](const char* name) {
    Files::Rider R{};
    Files::Set(R, Files::Old(name), 0);
    return R;
  };
  Files::Rider ra = rider("a.bin"), rb = rider("b.bin");
  std::string gotA, gotB;
  {
    Converters::Bytes first(ra);
    {
      Converters::Bytes second(rb);
      for (;;) {
        const LONGINT x = first.Next(), y = second.Next();
        if (!first.eof()) gotA += char(x);
        if (!second.eof()) gotB += char(y);
        if (first.eof() && second.eof()) break;
      }
    }
  }
  EXPECT_TRUE(gotA == a);
  EXPECT_TRUE(gotB == b);
  Files::Rider rc = rider("c.bin");
  Converters::Bytes third(rc);
  std::string gotC;
  for (LONGINT x = third.Next(); !third.eof(); x = third.Next()) gotC += char(x);
  EXPECT_TRUE(gotC == c);
}

// Tokens of a run-length stream as encoders write them and as they should
// not: bytes of their own, runs of 0 to 63 bytes, long stretches of either,
// runs going on past the end of a row.
std::string PcxTokens(size_t count, std::mt19937& rnd) {
  std::string s;
  for (size_t t = 0; t < count; ++t) {
    const unsigned kind = rnd() % 8;
    if (kind < 5) {
      const int stretch = kind == 0 ? 40 : 1;
      for (int k = 0; k < stretch; ++k) s += char(rnd() % 0xC0);
    } else {
      s += char(0xC0 | (kind == 5 ? rnd() % 64 : rnd() % 17));
      s += char(rnd());
    }
  }
  return s;
}

// The rows of 8-bit values that a PCX stream holds, top row first, decoded
// byte by byte: -1 where a row is left as made.
std::vector<std::vector<int>> PcxRowsOneByOne(const std::string& s, int w, int h, int lineBytes) {
  std::vector<std::vector<int>> rows(size_t(h), std::vector<int>(size_t(w), -1));
  size_t at = 0;
  auto next = [&](int& b) {
    if (at >= s.size()) return false;
    b = uint8_t(s[at++]);
    return true;
  };
  for (int y = 0; y < h; ++y) {
    std::vector<int> row(size_t(w), -1);
    for (int i = 0; i < lineBytes;) {
      int b = 0, run = 1;
      if (!next(b)) return rows;
      if ((b & 0xC0) == 0xC0) {
        run = b & 0x3F;
        if (!next(b)) return rows;
      }
      for (int k = 0; k < run && i < lineBytes; ++k, ++i)
        if (i < w) row[size_t(i)] = b;
    }
    rows[size_t(y)] = row;
  }
  return rows;
}

TEST_F(FormatsTest, PcxRowsAreTheirBytesDecodedOneByOne) {
  std::mt19937 rnd(5);
  for (int w : {1, 15, 16, 17, 33, 100, 257, 3001}) {  // the widest crosses the blocks the file is read in
    for (int pad : {0, 1, 20}) {
      const int h = w > 1000 ? 40 : 9, lineBytes = w + pad;
      std::string data = PcxTokens(size_t(w + 8) * h / 3, rnd);
      const std::string whole = Pcx(8, 1, w, h, lineBytes, data);
      for (size_t part = 1; part <= 12; ++part) {
        const size_t cut = part == 12 ? whole.size() : 128 + data.size() * part / 12;
        SCOPED_TRACE(std::to_string(w) + " wide, " + std::to_string(pad) + " padding, cut at " + std::to_string(cut));
        const std::string file = whole.substr(0, cut);
        Picture P;
        ASSERT_NE(LoadBytes("PCX", file, P), 0);
        std::vector<std::vector<int>> want = PcxRowsOneByOne(file.substr(128), w, h, lineBytes);
        for (auto& row : want)
          for (int& v : row) v = v < 0 ? 0 : PCX::colorMap[v];
        EXPECT_EQ(RowsOf(P, [](int col) { return col; }), want);
      }
    }
  }
}

// Streams where counts and bytes of the top two bits set follow each other
// closely, so that a byte's part can only be told from the codes before it:
// long stretches of such bytes in both parities, counts of 0, counts as the
// last byte of a block, runs going on past the end of the line.
TEST_F(FormatsTest, PcxCodesCloseTogetherAreTheirBytesDecodedOneByOne) {
  struct Case {
    const char* label;
    int w, pad, h;
    unsigned highPercent, zeroPercent;  // of the bytes after a count: of the top two bits set, and counts of 0
    unsigned ownPercent;                // of the codes: a byte of its own
  };
  const Case cases[] = {
      {"runs of high colours back to back", 200, 0, 30, 100, 0, 0},
      {"high colours and bytes of their own", 131, 3, 30, 70, 0, 40},
      {"counts of 0 among them", 97, 0, 30, 80, 30, 20},
      {"short lines that runs go past", 5, 0, 200, 60, 10, 20},
      {"lines longer than a block of the file", 3001, 7, 24, 50, 5, 30},
  };
  std::mt19937 rnd(17);
  for (const Case& c : cases) {
    const int lineBytes = c.w + c.pad;
    std::string data;
    while (data.size() < size_t(lineBytes) * c.h / 4) {
      if (rnd() % 100 < c.ownPercent) {
        data += char(rnd() % 0xC0);
        continue;
      }
      const unsigned n = rnd() % 100 < c.zeroPercent ? 0 : 1 + rnd() % 63;
      data += char(0xC0 | n);
      data += char(rnd() % 100 < c.highPercent ? 0xC0 | rnd() % 64 : rnd() % 0xC0);
    }
    const std::string whole = Pcx(8, 1, c.w, c.h, lineBytes, data);
    for (size_t cut : {size_t(0), data.size() / 3, data.size() / 3 + 1, data.size() - 1}) {
      SCOPED_TRACE(std::string(c.label) + ", cut at " + std::to_string(cut));
      const std::string file = cut == 0 ? whole : whole.substr(0, 128 + cut);
      Picture P;
      ASSERT_NE(LoadBytes("PCX", file, P), 0);
      std::vector<std::vector<int>> want = PcxRowsOneByOne(file.substr(128), c.w, c.h, lineBytes);
      for (auto& row : want)
        for (int& v : row) v = v < 0 ? 0 : PCX::colorMap[v];
      EXPECT_EQ(RowsOf(P, [](int col) { return col; }), want);
    }
  }
}

// The pixel values of a colour-mapped TGA stream in file order, decoded one
// by one: -1 for pixels left as made.
std::vector<int> TgaValuesOneByOne(const std::string& s, bool packets, size_t total) {
  std::vector<int> v;
  size_t at = 0;
  auto next = [&](int& b) {
    if (at >= s.size()) return false;
    b = uint8_t(s[at++]);
    return true;
  };
  int b = 0;
  if (!packets) {
    while (v.size() < total && next(b)) v.push_back(b);
    if (v.size() < total) v.push_back(0);  // the read that found the end
  }
  while (packets && v.size() < total) {
    int head = 0;
    if (!next(head)) break;
    const size_t n = std::min<size_t>(size_t(head & 0x7F) + 1, total - v.size());
    if ((head & 0x80) != 0) {
      if (!next(b)) break;
      v.insert(v.end(), n, b);
      continue;
    }
    size_t k = 0;
    for (; k < n && next(b); ++k) v.push_back(b);
    if (k < n) break;
  }
  v.resize(total, -1);
  return v;
}

TEST_F(FormatsTest, TgaRowsAreTheirPixelsDecodedOneByOne) {
  std::mt19937 rnd(9);
  for (int w : {1, 17, 40, 129, 3001}) {  // the widest crosses the blocks the file is read in
    for (int type : {1, 9}) {
      for (bool topDown : {false, true}) {
        const int h = w > 1000 ? 40 : 7, colours = w % 2 == 0 ? 256 : 5;
        std::string head = std::string{0, 1, char(type)} + Le16(0) + Le16(colours) + char(24) + Le16(0) +
                           Le16(0) + Le16(w) + Le16(h) + char(8) + char(topDown ? 0x20 : 0);
        for (int i = 0; i < colours * 3; ++i) head += char(rnd());
        std::string data;
        while (data.size() < size_t(w) * h) {
          const int n = int(rnd() % (type == 9 && rnd() % 2 == 0 ? 128 : 20)) + 1;
          if (type == 9 && rnd() % 2 == 0) {
            data += char(0x80 | (n - 1));
            data += char(rnd());
          } else {
            if (type == 9) data += char(n - 1);
            for (int k = 0; k < n; ++k) data += char(rnd());
          }
        }
        for (size_t part = 1; part <= 12; ++part) {
          const size_t cut = data.size() * part / 12;
          SCOPED_TRACE(std::to_string(w) + " wide, type " + std::to_string(type) + (topDown ? ", top down" : "") +
                       ", " + std::to_string(cut) + " bytes");
          const std::string pixels = data.substr(0, cut);
          Picture P;
          ASSERT_NE(LoadBytes("TGA", head + pixels, P), 0);
          const std::vector<int> v = TgaValuesOneByOne(pixels, type == 9, size_t(w) * h);
          std::vector<std::vector<int>> want;
          for (int r = 0; r < h; ++r) {
            std::vector<int> row;
            for (int x = 0; x < w; ++x) {
              const int value = v[size_t(r) * w + x];
              row.push_back(value < 0 ? 0 : TGA::colorMap[value]);
            }
            want.push_back(row);
          }
          if (!topDown) std::reverse(want.begin(), want.end());  // the first rows at the bottom
          EXPECT_EQ(RowsOf(P, [](int col) { return col; }), want);
        }
      }
    }
  }
}

// ---- Damaged files and the bound on sizes

TEST_F(FormatsTest, UnknownFilesAreLeftForTheNextReader) {
  const std::string files[] = {"", "BM", "GIF89a", std::string(200, '\x0B'), "P1\n1 1\n1\n",
                               "#define w 8\n", "FORM", std::string(6, '\0')};
  for (const char* module : {"BMP", "GIF", "ICO", "IFF", "PPM", "XBM", "XPM", "JPEG"}) {
    for (const std::string& f : files) {
      SCOPED_TRACE(std::string(module) + " on " + std::to_string(f.size()) + " bytes");
      Picture P;
      EXPECT_EQ(LoadBytes(module, f, P), 0);
    }
  }
}

TEST_F(FormatsTest, SizesBeyondTheBoundAreRefusedBeforeAllocating) {
  auto bmp = [](int32_t w, int32_t h) {
    return "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) +
           Le16(1) + Le16(8) + std::string(24, '\0');
  };
  auto gif = [](int w, int h) {
    return std::string("GIF89a") + Le16(w) + Le16(h) + std::string("\0\0\0", 3) + "," + Le16(0) +
           Le16(0) + Le16(w) + Le16(h) + '\0' + "\x02\x02\x4C\x01\x00" ";";
  };
  struct Case {
    const char* module;
    std::string bytes;
    bool done;  // the load counts as done (the reader's failures after recognition)
    const char* log;
  };
  const Case cases[] = {
      {"BMP", bmp(16385, 1), false, "picture too large\n"},
      {"BMP", bmp(16384, -16384), false, "picture too large\n"},
      {"BMP", bmp(0, 5), false, "picture too large\n"},
      {"GIF", gif(9000, 9000), false, "picture too large\n"},
      {"PPM", "P5 20000 2 255\n", true, "picture too large\n"},
      {"PPM", "P5 8192 8193 255\n", true, "picture too large\n"},
      {"XBM", "#define a 100000\n#define b 1\nchar x[] = {0};", false, "picture too large\n"},
      {"TGA", std::string{0, 0, 3} + Le16(0) + Le16(0) + char(0) + Le16(0) + Le16(0) +
                  Le16(65535) + Le16(2) + char(8) + char(0),
       true, "Targa Type 3    0 colors. 65535 by 2  8-bit image depth.\npicture too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    LONGINT at = LogLength();
    Picture P;
    LONGINT len = LoadBytes(c.module, c.bytes, P);
    EXPECT_EQ(len != 0, c.done);
    std::string log = LogSince(at);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_TRUE(P->pixels == nullptr || P->width <= 16384);
  }
}

TEST_F(FormatsTest, DamagedDataKeepWhatWasReadAndNeverReadBeyond) {
  TestSupport::WriteFile("src.ppm", PPMBytes(RandomImage(40, 30, 200, 41)));
  ASSERT_EQ(Sh("ppmtobmp -bpp 8 src.ppm > t.bmp && pamtogif src.ppm > t.gif && "
               "pnmtoplainpnm src.ppm > t3.ppm && ppmtoxpm src.ppm > t.xpm && "
               "ppmtoilbm src.ppm > t.iff && "
               "convert src.ppm -type Palette -compress RLE BMP3:r.bmp"),
            0);
  Image src = ReadPPM(TestSupport::ReadFile("src.ppm"));
  struct Case {
    const char* module;
    const char* file;
  };
  for (Case c : {Case{"BMP", "t.bmp"}, Case{"BMP", "r.bmp"}, Case{"GIF", "t.gif"},
                 Case{"PPM", "t3.ppm"}, Case{"XPM", "t.xpm"}, Case{"IFF", "t.iff"}}) {
    std::string whole = TestSupport::ReadFile(c.file);
    for (size_t cut : {whole.size() * 3 / 4, whole.size() - 1}) {
      SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(cut));
      Picture P;
      LONGINT len = LoadBytes(c.module, whole.substr(0, cut), P);
      EXPECT_LE(len, LONGINT(cut));
      if (P->pixels == nullptr) continue;
      // The top row, read first, or the bottom row of the bottom-up formats.
      bool bottomUp = std::string(c.module) == "BMP";
      int y = bottomUp ? 29 : 0;
      Converters::Palette pal;
      pal.Load();
      int same = 0;
      for (int x = 0; x < 40; ++x) {
        const uint8_t* col = src.At(x, y);
        same += Pictures::Get(P, INTEGER(x), INTEGER(29 - y)) == pal.Nearest(col[0], col[1], col[2]);
      }
      EXPECT_EQ(same, 40);
    }
  }
}

TEST_F(FormatsTest, GifCodesOutsideTheTableEndTheImage) {
  // Code size 2: clear 4, end 5. Codes: clear, 1, 7 (beyond the next entry 6).
  // Packed least significant bit first in 3-bit codes: 100 001 111 -> bytes.
  auto file = [](int codeSize, std::string data) {
    return std::string("GIF87a") + Le16(4) + Le16(1) + std::string("\x81\0\0", 3) +
           std::string("\0\0\0\xFF\xFF\xFF\0\0\0\0\0\0", 12) + "," + Le16(0) + Le16(0) + Le16(4) +
           Le16(1) + '\0' + char(codeSize) + char(data.size()) + data + '\0' + ";";
  };
  uint32_t codes = 4 | 1 << 3 | 7 << 6;
  Picture P;
  EXPECT_NE(LoadBytes("GIF", file(2, std::string{char(codes & 255), char(codes >> 8)}), P), 0);
  Converters::Palette pal;
  pal.Load();
  EXPECT_EQ(Pictures::Get(P, 0, 0), pal.Nearest(255, 255, 255));  // the one pixel decoded
  EXPECT_EQ(Pictures::Get(P, 1, 0), 0);                            // as the picture was made
  // Pixel values must fit the colour tables: code sizes above 8 are refused.
  EXPECT_EQ(LoadBytes("GIF", file(9, std::string(4, '\0')), P), 0);
}

TEST_F(FormatsTest, PpmMaximumAndValuesAreChecked) {
  struct Case {
    std::string bytes;
    int pixel;  // the grey level of pixel (0, 0), -1 when no picture is drawn
    const char* log;
  };
  const Case cases[] = {
      {"P2 2 1 0\n0 0\n", -1, "Bad maximum value.\n"},
      {"P2 2 1 15\n99 15\n", 255, "Portable Graymap 2*1, 15 grayscales.\n"},
      {"P2 2 1 100\n100 50\n", 255, "Portable Graymap 2*1, 100 grayscales.\n"},
      {"P2 2 1 1000\n1000 0\n", 255, "Portable Graymap 2*1, 255 grayscales.\n"},
      {"P5 2 1 1000\n\0\0", -1, "Bad maximum value.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    LONGINT at = LogLength();
    Picture P;
    LoadBytes("PPM", c.bytes, P);
    EXPECT_NE(LogSince(at).find(c.log), std::string::npos) << LogSince(at);
    if (c.pixel < 0) continue;
    EXPECT_EQ(Pictures::Get(P, 0, 0), Converters::Nearest(c.pixel, c.pixel, c.pixel));
  }
}

TEST_F(FormatsTest, AsciiMapsEndingEarlyShowTheBackground) {
  std::string file = "P3 3 3 255\n" "0 0 0 0 0 0 0 0 0\n" "0 0 0 255";  // stops in row 1
  Picture P;
  LoadBytes("PPM", file, P);
  int black = Converters::Nearest(0, 0, 0);
  EXPECT_EQ(Pictures::Get(P, 2, 2), black);
  EXPECT_EQ(Pictures::Get(P, 0, 1), black);
  EXPECT_EQ(Pictures::Get(P, 1, 1), Converters::background);
  EXPECT_EQ(Pictures::Get(P, 0, 0), Converters::background);
}

TEST_F(FormatsTest, MapsStoredAsTextsAreReadAsThePlainFiles) {
  // The text in the system's format, alone or after a document's header.
  auto stored = [](const char* chars, bool document) {
    Files::File f = Files::New("");
    Files::Rider R{};
    Files::Set(R, f, 0);
    if (document) {
      Files::WriteInt(R, 2039);  // the document tag
      Files::WriteString(R, "TextDocs.NewDoc");
      for (int i = 0; i < 4; ++i) Files::WriteInt(R, 0);
    }
    LONGINT len = 0;
    Texts::Store(TextOfBytes(chars), f, Files::Pos(R), len);
    return Contents(f);
  };
  const char* grey = "P2\n3 1\n255\n0 128 255\n";
  const char* pixmap = "/* XPM */\nstatic char * t[] = {\n\"3 1 2 1\",\n\"a c #000000\",\n"
                       "\"b c #FFFFFF\",\n\"abb\"};\n";
  struct Case {
    const char* module;
    const char* chars;
    bool document;
  };
  for (Case c : {Case{"PPM", grey, false}, Case{"PPM", grey, true}, Case{"XPM", pixmap, false}}) {
    SCOPED_TRACE(std::string(c.module) + (c.document ? " in a document" : ""));
    Picture P, Q;
    std::string bytes = stored(c.chars, c.document);
    EXPECT_NE(LoadBytes(c.module, bytes, P), 0);
    EXPECT_NE(LoadBytes(c.module, c.chars, Q), 0);
    ASSERT_EQ(P->width, 3);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pictures::Get(P, INTEGER(x), 0), Pictures::Get(Q, INTEGER(x), 0));
  }
}

TEST_F(FormatsTest, AnIconWithATransparentMask) {
  // Two colours, 8 by 2 at 1 bit; the mask makes the top row's first pixel
  // transparent.
  std::string dir = Le16(0) + Le16(1) + Le16(1) + std::string{8, 2, 2, 0} + Le16(1) + Le16(1) +
                    Le32(0) + Le32(22);
  std::string info = Le32(40) + Le32(8) + Le32(4) + Le16(1) + Le16(1) + std::string(24, '\0');
  std::string pal = std::string("\0\0\0\0", 4) + std::string("\xFF\xFF\xFF\0", 4);
  std::string image = std::string("\xFF\0\0\0", 4) + std::string("\x00\0\0\0", 4);
  std::string mask = std::string("\0\0\0\0", 4) + std::string("\x80\0\0\0", 4);
  Picture P;
  ASSERT_NE(LoadBytes("ICO", dir + info + pal + image + mask, P), 0);
  int white = Converters::Nearest(255, 255, 255), black = Converters::Nearest(0, 0, 0);
  EXPECT_EQ(Pictures::Get(P, 0, 0), white);  // set bits show palette entry 1
  EXPECT_EQ(Pictures::Get(P, 1, 1), black);
  EXPECT_EQ(Pictures::Get(P, 0, 1), Converters::background);
}

// ---- The converter path

class ConverterPathTest : public FormatsTest {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    StartWithShippedConfig();
    Pictures::Body();
  }
};

TEST_F(ConverterPathTest, OpenFindsTheReaderByExtensionOrByTryingThemAll) {
  TestSupport::WriteFile("src.ppm", PPMBytes(RandomImage(9, 5, 6, 51)));
  ASSERT_EQ(Sh("pamtogif src.ppm > pic.gif && cp pic.gif gif.bmp && ppmtopcx src.ppm > pic.PCX && "
               "cjpeg src.ppm > pic.jpeg && cp pic.jpeg noext"),
            0);
  Image src = ReadPPM(TestSupport::ReadFile("src.ppm"));
  for (const char* name : {"pic.gif", "gif.bmp", "pic.PCX"}) {
    SCOPED_TRACE(name);
    Picture P = new Pictures::PictureDesc();
    Pictures::Open(P, name, true);
    EXPECT_EQ(Differences(P, src, Match::nearest), 0);
    EXPECT_EQ(P->handle, &Pictures::Handle);
  }
  for (const char* name : {"pic.jpeg", "noext"}) {
    Picture P = new Pictures::PictureDesc();
    Pictures::Open(P, name, true);
    EXPECT_EQ(P->width, 9) << name;
  }
}

// Only the reader whose signature a file shows speaks about it, and then
// with the file's name; a file that no reader knows gets no line here.
TEST_F(ConverterPathTest, OnlyTheReaderOfTheSignatureSpeaksAndNamesTheFile) {
  const std::string bmp24 = std::string("BM") + std::string(4, '\x40') + std::string(4, '\0') +
                            std::string("\x36\0\0\0", 4) + std::string("\x28\0\0\0", 4) +
                            std::string("\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 12) + std::string(40, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    const char* log;  // the whole log, or its start when it ends in "..."
  } cases[] = {
      {"junk.dat", std::string(40, '\x07'), ""},
      {"text.gif", "a text of two lines\nand nothing more\n", ""},
      {"zeros.tga", std::string(64, '\0'), ""},
      {"png.ico", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'), ""},
      {"photo.jpg", bmp24, "photo.jpg: BMP-format not supported\n"},
      {"photo.bmp", bmp24, "photo.bmp: BMP-format not supported\n"},
      {"cut.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(20, '\x01'), "cut.jpg: JPEG: ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::WriteFile(c.name, c.bytes);
    LONGINT at = LogLength();
    Picture P = new Pictures::PictureDesc();
    Pictures::Open(P, c.name, true);
    EXPECT_EQ(P->width, 0);
    const std::string log = LogSince(at), want = c.log;
    if (want.size() > 3 && want.substr(want.size() - 3) == "...") {
      EXPECT_EQ(log.rfind(want.substr(0, want.size() - 3), 0), 0u) << log;
      EXPECT_EQ(log.find('\n'), log.size() - 1) << log;  // one line
    } else {
      EXPECT_EQ(log, want);
    }
    EXPECT_EQ(Pictures::cSaid, want[0] != 0);
  }
}

TEST_F(FormatsTest, ConvertedPicturesAnswerAsNativeOnes) {
  TestSupport::WriteFile("src.ppm", PPMBytes(RandomImage(6, 4, 3, 61)));
  ASSERT_EQ(Sh("ppmtobmp src.ppm > a.bmp"), 0);
  Picture P;
  ASSERT_NE(Load("BMP", "a.bmp", P), 0);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  Messages::Send(P, A);
  EXPECT_EQ(A.res, 0);
  EXPECT_STREQ(A.s, "Pictures.NewPicture");
  Objects::AttrMsg S{};
  S.id = Objects::set;
  COPY("Color", S.name);
  S.res = -1;
  Messages::Send(P, S);
  EXPECT_EQ(S.res, -1);
  // Stored through the reader's handler: the native format.
  Files::File f = Files::New("");
  Objects::FileMsg M{};
  M.id = Objects::store;
  Files::Set(M.R, f, 0);
  Messages::Send(P, M);
  Files::Rider R{};
  Files::Set(R, f, 0);
  INTEGER tag = 0;
  Files::ReadInt(R, tag);
  EXPECT_EQ(tag, Pictures::PictFileId);
}

// ---- XPM colours

class XpmTest : public FormatsTest {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start("", "System = { InitCommands = { } }\n"
              "ColorSystem = { RGB = { red 1.0 0.0 0.0 Gray 0.5 0.5 0.5 } }\n");
    Tavlin::conftime = -1;
    Pictures::Body();
    Runtime::LoadModule("XPM");
    XPM::colorEntry = nullptr;
    ColorModels::RGBcolor = nullptr;
  }
  void TearDown() override {
    XPM::colorEntry = nullptr;
    ColorModels::RGBcolor = nullptr;
    FormatsTest::TearDown();
  }
  // A one-row pixmap of the given colour lines and pixels.
  static std::string Pixmap(int cpp, std::vector<std::string> colours, const std::string& row) {
    std::string s = "/* XPM */\nstatic char * pic[] = {\n\"" +
                    std::to_string(row.size() / size_t(cpp)) + " 1 " +
                    std::to_string(colours.size()) + " " + std::to_string(cpp) + "\",\n";
    for (const std::string& c : colours) s += "\"" + c + "\",\n";
    return s + "/* pixels */\n\"" + row + "\"};\n";
  }
  void Run(const char* cmd, const char* params) {
    Tavlin::ParList par = new Tavlin::ParRec();
    par->text = TextOf(params);
    par->pos = 0;
    Tavlin::Par = par;
    Runtime::LoadCommand("XPM", cmd)();
  }
};

TEST_F(XpmTest, ColourValuesAndNames) {
  int white = Converters::Nearest(255, 255, 255), grey = Converters::Nearest(128, 128, 128);
  Picture P;
  LONGINT at = LogLength();
  ASSERT_NE(LoadBytes("XPM",
                      Pixmap(1,
                             {". c None", "a c #FFF", "b c #FFFFFF", "d c #FFFFFFFFFFFF",
                              "e s background c #000000", "f c gray", "g c nosuchcolour",
                              "h c %00FFFF"},
                             ".abdefgh"),
                      P),
            0);
  std::vector<int> want = {Converters::background, white, white, white,
                           Converters::Nearest(0, 0, 0), grey, white,
                           Converters::Nearest(255, 0, 0)};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pictures::Get(P, INTEGER(x), 0), want[size_t(x)]) << x;
  EXPECT_NE(LogSince(at).find("color \"nosuchcolour\" is unknown.\n"), std::string::npos);
}

TEST_F(XpmTest, KeysAreMatchedOnTheirOwnPositions) {
  Picture P;
  ASSERT_NE(LoadBytes("XPM", Pixmap(2, {"ab c #000000", "ba c #FFFFFF"}, "baab"), P), 0);
  EXPECT_EQ(Pictures::Get(P, 0, 0), Converters::Nearest(255, 255, 255));
  EXPECT_EQ(Pictures::Get(P, 1, 0), Converters::Nearest(0, 0, 0));
}

TEST_F(XpmTest, KeysOfAnyLengthFindTheirFirstColourLine) {
  int black = Converters::Nearest(0, 0, 0), white = Converters::Nearest(255, 255, 255);
  const int bg = Converters::background;
  std::vector<std::string> many;  // 200 keys of 4 characters: even ones black
  for (int i = 0; i < 200; ++i) {
    char key[5];
    std::snprintf(key, sizeof key, "k%03d", i);
    many.push_back(std::string(key) + (i % 2 == 0 ? " c #000000" : " c #FFFFFF"));
  }
  struct Case {
    int cpp;
    std::vector<std::string> colours;
    std::string row;
    std::vector<int> want;
  };
  const Case cases[] = {
      {1, {"a c #000000", "a c #FFFFFF", "b c #FFFFFF"}, "abz", {black, white, bg}},
      {2, {"ab c #000000", "ab c #FFFFFF", "cd c #FFFFFF"}, "abcdzz", {black, white, bg}},
      {3, {"abc c #000000", "abc c #FFFFFF", "abd c #FFFFFF"}, "abcabdabe", {black, white, bg}},
      {4, many, "k000k001k199k198k200", {black, white, white, black, bg}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Picture P;
    ASSERT_NE(LoadBytes("XPM", Pixmap(c.cpp, c.colours, c.row), P), 0);
    ASSERT_EQ(P->width, int(c.want.size()));
    for (int x = 0; x < P->width; ++x) EXPECT_EQ(Pictures::Get(P, INTEGER(x), 0), c.want[size_t(x)]) << x;
  }
}

TEST_F(XpmTest, PixelKeysRunOverLineEndsAndIntoTheNextString) {
  int black = Converters::Nearest(0, 0, 0), white = Converters::Nearest(255, 255, 255);
  const int bg = Converters::background;
  // The first row's string holds a line end inside a key and ends one key
  // short: its last key is the comma after it and the first character of the
  // next string, which is then left; the next row is the string after that.
  std::string file = "/* XPM */\nstatic char * pic[] = {\n\"3 2 2 2\",\n\"aa c #000000\",\n"
                     "\"bb c #FFFFFF\",\n\"aab\r\nb\",\n\"aabbaa\",\n\"bbbbbb\"};\n";
  Picture P;
  ASSERT_NE(LoadBytes("XPM", file, P), 0);
  std::vector<std::vector<int>> want = {{black, white, bg}, {white, white, white}};
  EXPECT_EQ(RowsOf(P, [](int c) { return c; }), want);
}

TEST_F(XpmTest, ThreeHundredColourLinesUseTheFirst256) {
  std::vector<std::string> colours;
  for (int i = 0; i < 300; ++i) {
    char key[3] = {char('A' + i / 26), char('a' + i % 26), 0};
    colours.push_back(std::string(key) + (i == 0 ? " c #FF0000" : " c #0000FF"));
  }
  Picture P;
  std::string file = Pixmap(2, colours, "Aa");
  ASSERT_NE(LoadBytes("XPM", file, P), 0);
  EXPECT_EQ(P->width, 1);
  // Colour lines beyond the 256th are read as the pixel rows: the first of
  // them is not a key, so the pixel shows the background.
  EXPECT_EQ(Pictures::Get(P, 0, 0), Converters::background);
}

TEST_F(XpmTest, UserColourNamesComeFirst) {
  LONGINT at = LogLength();
  Run("DefineColors", "mygrey 0.5 0.5 0.5 bad 2.0 0.0 0.0 red 0.0 0.0 1.0 ~");
  Run("CopyColors", "Gray => alarm nope => x ~");
  EXPECT_EQ(LogSince(at),
            "XPM.DefineColors\nmygrey defined\nred defined\n"
            "XPM.CopyColors\nGray => alarm copying\ncolor \"nope\" is unknown.\n");
  Picture P;
  ASSERT_NE(LoadBytes("XPM", Pixmap(1, {"a c mygrey", "b c RED", "c c alarm"}, "abc"), P), 0);
  int grey = Converters::Nearest(128, 128, 128);
  EXPECT_EQ(Pictures::Get(P, 0, 0), grey);
  EXPECT_EQ(Pictures::Get(P, 1, 0), Converters::Nearest(0, 0, 255));  // the user's red
  EXPECT_EQ(Pictures::Get(P, 2, 0), grey);
}

}  // namespace

// XBM bits land pixel by pixel as the format lays them out, the leftmost
// pixel of each byte in bit 0, rows from the top: widths that do not fill
// their last byte, values written in decimal, above 255 (their low byte
// counts) and with comments between them, too few values (the rest is
// ground) and too many (the extra ones are read past).
TEST_F(FormatsTest, XbmBitsLandPixelByPixel) {
  struct Case {
    LONGINT w, h;
    std::string values;
  };
  const Case cases[] = {
      {16, 2, "0x01, 0x80, 0xff, 0x00"},
      {13, 3, "0x0f,0xf0, 0xAA,0x55, 0x3c,0xc3"},
      {5, 4, "1, 2, 4, 8"},
      {9, 2, "0x1ff, 0x01, /* a comment */ 0x2A5, 0x100"},
      {8, 3, "0x81"},
      {4, 1, "0x0c, 0xff, 0xff"},
      {20, 2, "0x12,0x34,0x56,0x78,0x9a,0xbc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    std::string text = "#define t_width " + std::to_string(c.w) + "\n#define t_height " + std::to_string(c.h) +
                       "\nstatic unsigned char t_bits[] = {\n" + c.values + "};\n";
    Picture P;
    ASSERT_NE(LoadBytes("XBM", text, P), 0);
    ASSERT_EQ(P->width, c.w);
    ASSERT_EQ(P->height, c.h);
    // The values as the format reads them, and the pixels they stand for.
    std::vector<LONGINT> v;
    for (size_t i = 0; i < c.values.size();) {
      if (c.values.compare(i, 2, "/*") == 0) {
        i = c.values.find("*/", i) + 2;
      } else if (std::isdigit(static_cast<unsigned char>(c.values[i]))) {
        size_t end = 0;
        v.push_back(LONGINT(std::stol(c.values.substr(i), &end, 0)));
        i += end;
      } else {
        ++i;
      }
    }
    const LONGINT perRow = (c.w + 7) / 8;
    for (LONGINT y = 0; y < c.h; ++y)
      for (LONGINT x = 0; x < c.w; ++x) {
        const size_t k = size_t(y * perRow + x / 8);
        const bool set = k < v.size() && (v[k] >> (x % 8) & 1) != 0;
        EXPECT_EQ(Pictures::Get(P, INTEGER(x), INTEGER(c.h - 1 - y)), set ? Display3::textC : Display3::textbackC)
            << "pixel " << x << ", " << y;
      }
  }
}
