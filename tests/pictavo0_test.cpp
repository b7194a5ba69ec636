// The paint colour and the picture helpers: dithering against a reference
// computed here, colour reduction, RGB and HSV, the random generator, gamma,
// the nearest colour, the palette commands with a missing or short palette
// file, the colour object's attributes, and the copies and fills that drop
// negative coordinates.
#include <cmath>
#include <string>
#include <vector>

#include "pictures/Pictavo0.hpp"
#include "tests/RunCommand.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using Pictures::Picture;

// The tests run the paint colour and picture helpers on small pictures made in memory and check
// them against computed or tabulated results. Much of what they touch is global: the display
// palette, the current colour, coltable and the dithering tables. SetUp therefore saves the
// palette and the current colour, and TearDown puts them back and empties the tables, so that each
// test starts from the same state. Dithering is compared pixel by pixel with ReferenceDither,
// which reads the same display palette.
class Pictavo0Test : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    Pictavo0::Body();
    for (int i = 0; i < 256; ++i) {
      LONGINT r = 0, g = 0, b = 0;
      Display::GetColor(i, r, g, b);
      saved[i][0] = r;
      saved[i][1] = g;
      saved[i][2] = b;
    }
    col = Pictavo0::color->col;
  }
  void TearDown() override {
    for (int i = 0; i < 256; ++i) Display::SetColor(i, saved[i][0], saved[i][1], saved[i][2]);
    Pictavo0::color->col = INTEGER(col);
    Pictavo0::floyd = nullptr;
    // Later tests count on a black table, for example where the nearest colour to black must be
    // entry 0.
    for (auto& e : Pictavo0::coltable) e = Pictavo0::RGB{};
    ViewerSystem::TearDown();
  }
  static Picture NewPict(int w, int h) {
    Picture P = new Pictures::PictureDesc();
    Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
    return P;
  }
  // Writes a palette file of n bytes: entry i is (i, 255 - i, i / 2).
  static void WritePal(const char* name, size_t n) {
    std::string s;
    for (int i = 0; i < 256; ++i) s += std::string{char(i), char(255 - i), char(i / 2)};
    // Entries take three bytes each, so 768 is a whole file, and 767 lacks just the blue of entry
    // 255.
    TestSupport::WriteFile(name, s.substr(0, n));
  }
  LONGINT saved[256][3];
  int col = 0;
};

// ---------------------------------------------------------------------------
// Dithering

// Floyd-Steinberg as the tables describe it, written out plainly.
std::vector<int> ReferenceDither(Picture src) {
  int W = src->width, H = src->height;
  int pr[256], pg[256], pb[256];
  for (int i = 0; i < 256; ++i) {
    LONGINT r = 0, g = 0, b = 0;
    Display::GetColor(i, r, g, b);
    pr[i] = int(r);
    pg[i] = int(g);
    pb[i] = int(b);
  }
  auto nearest = [&](int R, int G, int B) {
    int best = 0;
    long d = -1;
    for (int i = 0; i < 256; ++i) {
      long e = long(R - pr[i]) * (R - pr[i]) + long(G - pg[i]) * (G - pg[i]) + long(B - pb[i]) * (B - pb[i]);
      // The strict comparison lets the lowest index win a tie: of the two blacks 15 and 16, 15 is
      // taken.
      if (d < 0 || e < d) {
        d = e;
        best = i;
      }
    }
    return best;
  };
  // Rounds towards minus infinity, where C++ division would cut towards zero. An error of -10
  // gives -30 / 16 = -2 here, not -1.
  auto fdiv = [](int a, int d) { return int(std::floor(double(a) / d)); };
  std::vector<int> out(size_t(W * H));
  std::vector<int> below[3];
  // Column x keeps its error in slot x + 1. The spare slot at each end lets the first and last
  // pixel spread sideways without a bounds check.
  for (auto& b : below) b.assign(size_t(W + 2), 0);
  for (int y = 0; y < H; ++y) {
    std::vector<int> next[3];
    for (auto& n : next) n.assign(size_t(W + 2), 0);
    int right[3] = {0, 0, 0};
    for (int x = 0; x < W; ++x) {
      int i = Pictures::Get(src, INTEGER(x), INTEGER(y));
      int c[3] = {src->colorTable[i].red, src->colorTable[i].green, src->colorTable[i].blue};
      for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k] + below[k][size_t(x + 1)] + right[k], 0, 255);
      // The search uses the lower corner of a cell 16 levels wide: 100 becomes 96 and 255 becomes
      // 240.
      int q = nearest(c[0] / 16 * 16, c[1] / 16 * 16, c[2] / 16 * 16);
      out[size_t(y * W + x)] = q;
      int p[3] = {pr[q], pg[q], pb[q]};
      for (int k = 0; k < 3; ++k) {
        // The error is taken from the full value c, not from the cell corner. With c = 100 and a
        // palette level of 51 it is 49, which spreads as 9, 15 and 3 to the next row and 21 to the
        // right; the 1 lost in rounding is not carried on.
        int e = c[k] - p[k];
        next[k][size_t(x)] += fdiv(3 * e, 16);
        next[k][size_t(x + 1)] += fdiv(5 * e, 16);
        next[k][size_t(x + 2)] += fdiv(e, 16);
        right[k] = fdiv(7 * e, 16);
      }
    }
    // What would reach the last column from the row's end is dropped.
    for (int k = 0; k < 3; ++k) {
      // Slot W belongs to column W - 1, so the last column gets no error from the row before.
      next[k][size_t(W)] = 0;
      below[k] = next[k];
    }
  }
  return out;
}

TEST_F(Pictavo0Test, DitheringMatchesAReferenceAlsoPastTheOldRowWidth) {
  // A smooth ramp of colours that no display colour holds exactly, 1100
  // pixels wide: wider than the fixed error rows of old.
  for (int W : {37, 1100}) {
    Picture src = NewPict(W, 5);
    for (int i = 0; i < 256; ++i)
      Pictures::SetColor(src, INTEGER(i), INTEGER(i), INTEGER((i * 7) % 256), INTEGER(255 - i));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < W; ++x) Pictures::Dot(src, INTEGER((x * 3 + y * 11) % 256), INTEGER(x), INTEGER(y), 0);
    Picture dst = NewPict(W, 5);
    Pictavo0::Floyd(src, dst);
    std::vector<int> ref = ReferenceDither(src);
    int diff = 0;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < W; ++x) diff += Pictures::Get(dst, INTEGER(x), INTEGER(y)) != ref[size_t(y * W + x)];
    EXPECT_EQ(diff, 0) << W;
  }
}

TEST_F(Pictavo0Test, DisplayColoursAtCellCornersComeBackUnchanged) {
  // Palette entries 16.. hold a cube of levels 0, 51, ..., 255; 0 and 255
  // level corners only: 0 lies at a cell's corner, 255 is clamped into 240.
  Picture src = NewPict(3, 2);
  for (int i = 0; i < 256; ++i) {
    LONGINT r = 0, g = 0, b = 0;
    Display::GetColor(i, r, g, b);
    Pictures::SetColor(src, INTEGER(i), INTEGER(r), INTEGER(g), INTEGER(b));
  }
  // Black (15) and the cube's black (16) both lie at the corner 0, 0, 0.
  Pictures::ReplConst(src, 15, 0, 0, 3, 2, Display::replace);
  Picture dst = NewPict(3, 2);
  Pictavo0::Floyd(src, dst);
  // Either black may be chosen, so the test looks at the colour and not at the index. An exact
  // match leaves no error to spread, which is why all six pixels must then agree.
  INTEGER k = Pictures::Get(dst, 0, 0);
  LONGINT r = 1, g = 1, b = 1;
  Display::GetColor(k, r, g, b);
  EXPECT_EQ(r + g + b, 0);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) EXPECT_EQ(Pictures::Get(dst, INTEGER(x), INTEGER(y)), k);
}

TEST_F(Pictavo0Test, ReduceAtFactorOneIsAPlainDitheringAndSetsTheDisplayColours) {
  Picture src = NewPict(8, 4);
  for (int i = 0; i < 256; ++i) Pictures::SetColor(src, INTEGER(i), INTEGER(i), 10, INTEGER(200 - i % 200));
  for (int x = 0; x < 8; ++x) Pictures::Dot(src, INTEGER(x * 30), INTEGER(x), 1, 0);
  Picture a = NewPict(8, 4), b = NewPict(8, 4);
  Pictavo0::Floyd(src, a);
  Pictavo0::Reduce(src, b, 1, 1);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 4; ++y) EXPECT_EQ(Pictures::Get(a, INTEGER(x), INTEGER(y)), Pictures::Get(b, INTEGER(x), INTEGER(y)));
  INTEGER r = 0, g = 0, bl = 0;
  // In src entry 1 has a red of 1, so 255 shows that b was given the display's colours.
  Pictures::GetColor(b, 1, r, g, bl);
  EXPECT_EQ(r, 255);  // entry 1 of the display palette, red
  // Brighter and darker move every colour table entry before dithering.
  Picture up = NewPict(8, 4), down = NewPict(8, 4);
  Pictavo0::Reduce(src, up, 1.5f, 1);
  Pictavo0::Reduce(src, down, 0.5f, 1);
  long sumUp = 0, sumDown = 0;
  for (int x = 0; x < 8; ++x) {
    LONGINT R = 0, G = 0, B = 0;
    // The results hold display colour numbers, so brightness has to be summed through the palette.
    // Only row 1 is read, since that is where the ramp was drawn.
    Display::GetColor(Pictures::Get(up, INTEGER(x), 1), R, G, B);
    sumUp += R + G + B;
    Display::GetColor(Pictures::Get(down, INTEGER(x), 1), R, G, B);
    sumDown += R + G + B;
  }
  EXPECT_GT(sumUp, sumDown);
}

// ---------------------------------------------------------------------------
// Colour conversions, random numbers, gamma

TEST_F(Pictavo0Test, HSVConversionsAsATable) {
  struct Case {
    REAL r, g, b, h, s, v;
  };
  // Greys have no hue and are given 361, one past the valid range. Those rows are checked in one
  // direction only, as there is no hue to convert back.
  const Case cases[] = {{0, 0, 0, 361, 0, 0},     {255, 0, 0, 0, 1, 255},   {0, 0, 255, 240, 1, 255},
                        {0, 255, 0, 120, 1, 255}, {100, 100, 100, 361, 0, 100}, {255, 0, 255, 300, 1, 255}};
  for (const Case& c : cases) {
    REAL h = 0, s = 0, v = 0;
    Pictavo0::RGBtoHSV(c.r, c.g, c.b, h, s, v);
    EXPECT_FLOAT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_FLOAT_EQ(s, c.s);
    EXPECT_FLOAT_EQ(v, c.v);
    if (c.h > 360) continue;
    REAL r = -1, g = -1, b = -1;
    Pictavo0::HSVtoRGB(c.h, c.s, c.v, r, g, b);
    EXPECT_NEAR(r, c.r, 1e-3);
    EXPECT_NEAR(g, c.g, 1e-3);
    EXPECT_NEAR(b, c.b, 1e-3);
  }
  REAL r = 0, g = 0, b = 0;
  // A hue of 360 must act like 0, which is red: the largest component is v = 200 and the smallest
  // 200 * (1 - 0.5) = 100.
  Pictavo0::HSVtoRGB(360, 0.5f, 200, r, g, b);
  EXPECT_FLOAT_EQ(r, 200);
  EXPECT_FLOAT_EQ(g, 100);
}

TEST_F(Pictavo0Test, UniformIsTheMinimalStandardGenerator) {
  Pictavo0::InitSeed(1);
  // Each step multiplies Z by 16807 modulo 2147483647, so from seed 1 the first state is 16807
  // itself, and the result is the state divided by the modulus.
  EXPECT_FLOAT_EQ(Pictavo0::Uniform(), REAL(16807.0 / 2147483647.0));
  EXPECT_EQ(Pictavo0::Z, 16807);
  // The 10000th value from seed 1 of this generator is known: 1043618065.
  Pictavo0::InitSeed(1);
  for (int i = 0; i < 10000; ++i) Pictavo0::Uniform();
  EXPECT_EQ(Pictavo0::Z, 1043618065);
  Pictavo0::InitSeed(0);  // a seed of 0 would stay 0
  REAL u = Pictavo0::Uniform();
  EXPECT_GT(u, 0);
  EXPECT_LT(u, 1);
}

TEST_F(Pictavo0Test, GammaAndTheLightenAndDarkenCommands) {
  EXPECT_EQ(Pictavo0::Gamma(0, 0.8f), 0);
  EXPECT_EQ(Pictavo0::Gamma(255, 0.8f), 255);
  // 255 * (128 / 255)^1.25 is about 107.7, so the result is cut down and not rounded.
  EXPECT_EQ(Pictavo0::Gamma(128, 1.25f), 107);
  Display::SetColor(200, 128, 0, 255);
  Pictavo0::Darken();
  LONGINT r = 0, g = 0, b = 0;
  Display::GetColor(200, r, g, b);
  EXPECT_EQ(r, 107);
  EXPECT_EQ(g, 0);
  Pictavo0::Lighten();
  Display::GetColor(200, r, g, b);
  EXPECT_EQ(b, Pictavo0::Gamma(Pictavo0::Gamma(255, 1.25f), 0.8f));
}

// ---------------------------------------------------------------------------
// Palette commands

TEST_F(Pictavo0Test, ResetAllReadsThePaletteFileAndFallsBackToTheSystemPalette) {
  struct Case {
    const char* what;
    size_t paintBytes;   // of Pictavo0.Pal, 0: no file
    int entry;           // checked entry and the red it gets
    int red;
  };
  const Case cases[] = {
      {"a whole file", 768, 10, 10},
      {"a short file: the system palette", 767, 1, 255},
      {"no file: the system palette", 0, 1, 255},
  };
  for (const Case& c : cases) {
    // Entry 0 is white, entry 1 is pure red and the rest are 0x40, 768 bytes in all. A red of 255
    // in entry 1 therefore marks the fallback, as Pictavo0.Pal would give 1 there. The explicit
    // length 6 is needed because the string contains zero bytes.
    TestSupport::WriteFile("Default.Pal", std::string("\xff\xff\xff\xff\x00\x00", 6) + std::string(762, '\x40'));
    if (c.paintBytes > 0) WritePal("Pictavo0.Pal", c.paintBytes);
    else std::remove("Pictavo0.Pal");
    TestSupport::ForgetEarlierTests();
    // Without this, a red of 255 left by the case before could pass for a fresh reset.
    Display::SetColor(c.entry, 1, 2, 3);
    Pictavo0::ResetAll();
    LONGINT r = 0, g = 0, b = 0;
    Display::GetColor(c.entry, r, g, b);
    EXPECT_EQ(r, c.red) << c.what;
    // The table has to follow the display, because the two are kept separately.
    EXPECT_EQ(Pictavo0::coltable[c.entry].r, c.red) << c.what;
  }
}

TEST_F(Pictavo0Test, SetChangeAndResetOneColour) {
  RunWith(&Pictavo0::SetColor, nullptr, "12");
  EXPECT_EQ(Pictavo0::color->col, 12);
  RunWith(&Pictavo0::SetColor, nullptr, "x");
  EXPECT_EQ(Pictavo0::color->col, 12);
  // Only two numbers are given; the blue that is missing counts as 0.
  RunWith(&Pictavo0::ChangeColor, nullptr, "255 0");
  LONGINT r = 0, g = 0, b = 0;
  Display::GetColor(12, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  // The table was black until now, so the changed entry, 5 away in red, is the only one near. The
  // display's own red in entry 1 does not compete.
  EXPECT_EQ(Pictavo0::NearestColor(250, 0, 0), 12);
  WritePal("Pictavo0.Pal", 768);
  TestSupport::ForgetEarlierTests();
  Pictavo0::ResetOne();
  Display::GetColor(12, r, g, b);
  EXPECT_EQ(r, 12);
  EXPECT_EQ(g, 243);
  Display::GetColor(13, r, g, b);
  // The file holds 13 for this entry, so a reset of the whole palette would show here if the saved
  // red differs.
  EXPECT_EQ(r, saved[13][0]);  // the others stay
}

TEST_F(Pictavo0Test, TheColourObjectsAttributesReachTheDisplayPalette) {
  Pictavo0::color->col = 20;
  Attributes::SetString(Pictavo0::color, "red", "200");
  LONGINT r = 0, g = 0, b = 0;
  Display::GetColor(20, r, g, b);
  EXPECT_EQ(r, 200);
  LONGINT v = 0;
  Attributes::GetInt(Pictavo0::color, "red", v);
  EXPECT_EQ(v, 200);
  Attributes::SetInt(Pictavo0::color, "col", 7);
  EXPECT_EQ(Pictavo0::color->col, 7);
  // Even a deep clone gives back the same object, so all users share one current colour.
  EXPECT_EQ(Gadgets::Clone(Pictavo0::color, true), Pictavo0::color);
  // With all entries equally near, the lowest number is returned.
  EXPECT_EQ(Pictavo0::NearestColor(0, 0, 0), 0);  // the table is black before any command
}

TEST_F(Pictavo0Test, CopiesAndFillsDropNegativeCoordinates) {
  Picture src = NewPict(10, 2);
  // Each pixel holds its column plus 1, so a copied value tells which column it came from.
  for (int x = 0; x < 10; ++x) Pictures::Dot(src, INTEGER(x + 1), INTEGER(x), 0, 0);
  Picture dst = NewPict(10, 2);
  // Moved to x = -3, the first three source columns fall away and the other seven land at 0 to 6.
  // Pixel 0 thus gets the 4 from column 3, and pixel 7 is not written.
  Pictavo0::CopyBlock(src, dst, 0, 0, 10, 1, -3, 0, Display::replace);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(Pictures::Get(dst, INTEGER(x), 0), x + 4);
  EXPECT_EQ(Pictures::Get(dst, 7, 0), 0);
  // The fill spans columns -2 to 1 and rows -1 to 0, so just two pixels of row 0 remain. Pixel 2
  // keeps the 6 from the copy above. Moving the corner to 0 without shrinking the size would
  // overwrite it.
  Pictavo0::ReplConst(dst, 9, -2, -1, 4, 2);
  EXPECT_EQ(Pictures::Get(dst, 0, 0), 9);
  EXPECT_EQ(Pictures::Get(dst, 1, 0), 9);
  EXPECT_EQ(Pictures::Get(dst, 2, 0), 6);
  EXPECT_EQ(Pictures::Get(dst, 0, 1), 0);
  Picture P = nullptr;
  Pictavo0::AllocatePictureMem(P, 20000, 10, 8);
  EXPECT_EQ(P, nullptr);
  EXPECT_NE(Chars(Tavlin::Log).find("Not enough free memory"), std::string::npos);
}

}  // namespace
