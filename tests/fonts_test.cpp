// Raster fonts: the font file read back, name mapping, substitution of
// missing and damaged fonts, and the fonts the build makes.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/TestSupport.hpp"
#include "kernel/Fonts.hpp"

namespace {

// A font file built byte by byte.
struct FontFile {
  std::string bytes;
  void B(int v) { bytes.push_back(char(v & 0xFF)); }
  void I(int v) {
    B(v);
    B(v >> 8);
  }
};

struct Glyph {
  int dx, x, y, w, h;
  std::vector<int> raster;  // bottom row first
};

// Tag, type, family, variant, metrics, runs, boxes, rasters.
std::string MakeFont(int type, int height, std::vector<std::pair<int, int>> runs,
                     std::vector<Glyph> glyphs) {
  FontFile f;
  f.B(0xDB);
  f.B(type);
  f.B(0);
  f.B(0);
  f.I(height);
  f.I(0);   // minX
  f.I(9);   // maxX
  f.I(-2);  // minY
  f.I(8);   // maxY
  f.I(int(runs.size()));
  for (auto& r : runs) {
    f.I(r.first);
    f.I(r.second);
  }
  for (auto& g : glyphs) {
    f.I(g.dx);
    f.I(g.x);
    f.I(g.y);
    f.I(g.w);
    f.I(g.h);
  }
  if (type == 0)
    for (auto& g : glyphs)
      for (int b : g.raster) f.B(b);
  return f.bytes;
}

// The hand-made fixture: space, then A, B and a blank C of height 5.
std::string Tiny(int height = 10) {
  return MakeFont(0, height, {{32, 33}, {65, 68}},
                  {{4, 0, 0, 0, 0, {}},
                   {6, 0, 0, 5, 3, {0x11, 0x1F, 0x0E}},
                   {10, 1, -2, 9, 2, {0xFF, 0x01, 0x01, 0x01}},
                   {3, 0, 0, 0, 5, {}}});
}

class FontsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Fonts::Body();
    Fonts::Default = Fonts::This("Tavlin10.Scn.Fnt");
    ASSERT_NE(Fonts::Default, nullptr);
    ASSERT_EQ(Fonts::Default->type, 0);
  }
  struct Ch {
    INTEGER dx = -1, x = -1, y = -1, w = -1, h = -1;
    Display::Pattern pat = nullptr;
  };
  static Ch Get(Fonts::Font F, int code) {
    Ch c;
    Fonts::GetChar(F, CHR(code), c.dx, c.x, c.y, c.w, c.h, c.pat);
    return c;
  }
  static bool IsMissingBox(const Ch& c) {
    if (c.dx != 12 || c.x != 0 || c.y != -3 || c.w != 12 || c.h != 12) return false;
    const BYTE* p = c.pat + 2;
    for (int i = 0; i < 12; ++i) {
      int row = p[2 * i] | p[2 * i + 1] << 8;
      if (row != ((i == 0 || i == 11) ? 0x0FFF : 0x0801)) return false;
    }
    return true;
  }
};

TEST_F(FontsTest, HandMadeFontReadsBack) {
  TestSupport::WriteFile("Tiny10.Scn.Fnt", Tiny());
  Fonts::Font F = Fonts::This("Tiny10.Scn.Fnt");
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->type, 0);
  EXPECT_EQ(F->height, 10);
  EXPECT_EQ(F->minX, 0);
  EXPECT_EQ(F->maxX, 9);
  EXPECT_EQ(F->minY, -2);
  EXPECT_EQ(F->maxY, 8);
  EXPECT_STREQ(F->name, "Tiny10.Scn.Fnt");
  Ch a = Get(F, 'A');
  EXPECT_EQ(a.dx, 6);
  EXPECT_EQ(a.w, 5);
  EXPECT_EQ(a.h, 3);
  ASSERT_NE(a.pat, nullptr);
  EXPECT_EQ(a.pat[0], 5);
  EXPECT_EQ(a.pat[1], 3);
  EXPECT_EQ(a.pat[2], 0x11);
  EXPECT_EQ(a.pat[4], 0x0E);
  Ch b = Get(F, 'B');
  EXPECT_EQ(b.dx, 10);
  EXPECT_EQ(b.x, 1);
  EXPECT_EQ(b.y, -2);
  EXPECT_EQ(b.w, 9);
  EXPECT_EQ(b.pat[2], 0xFF);
  EXPECT_EQ(b.pat[3], 0x01);
  EXPECT_EQ(b.pat[5], 0x01);
  Ch sp = Get(F, ' ');
  EXPECT_EQ(sp.dx, 4);
  EXPECT_EQ(sp.w, 0);
  // A character of width 0 keeps its height in a two-byte pattern.
  Ch c = Get(F, 'C');
  EXPECT_EQ(c.w, 0);
  EXPECT_EQ(c.h, 5);
  EXPECT_EQ(c.pat[1], 5);
  // Codes no run covers share the hollow box.
  Ch lf = Get(F, 10), hi = Get(F, 200);
  EXPECT_TRUE(IsMissingBox(lf));
  EXPECT_TRUE(IsMissingBox(hi));
  EXPECT_EQ(lf.pat, hi.pat);
  // The font is loaded once, and storing it leaves its file alone.
  EXPECT_EQ(Fonts::This("Tiny10.Scn.Fnt"), F);
  F->Store(F);
  EXPECT_EQ(TestSupport::ReadFile("Tiny10.Scn.Fnt"), Tiny());
}

TEST_F(FontsTest, GlyphsDrawFromTheirLowerLeftCorner) {
  TestSupport::WriteFile("Tiny10.Scn.Fnt", Tiny());
  Fonts::Font F = Fonts::This("Tiny10.Scn.Fnt");
  Display::SetColor(15, 0, 0, 0);
  Display::SetColor(0, 255, 255, 255);
  Display::ReplConst(0, 0, 0, 100, 100, Display::replace);
  Ch b = Get(F, 'B');
  Display::CopyPattern(15, b.pat, 50 + b.x, 50 + b.y, Display::paint);
  auto pix = [](int x, int y) {
    uint32_t v;
    std::memcpy(&v, Display::disp->fb + ((767 - y) * 1024 + x) * 4, 4);
    return v;
  };
  EXPECT_EQ(pix(51, 48), 0u);         // bottom row, pixel 0
  EXPECT_EQ(pix(59, 48), 0u);         // bottom row, pixel 8
  EXPECT_EQ(pix(52, 49), 0xFFFFFFu);  // top row has only pixels 0 and 8
  EXPECT_EQ(pix(59, 49), 0u);
  std::vector<BYTE> before(Display::disp->fb, Display::disp->fb + 1024 * 768 * 4);
  Ch c = Get(F, 'C');
  Display::CopyPattern(15, c.pat, 70, 50, Display::replace);  // width 0 draws nothing
  EXPECT_EQ(std::memcmp(before.data(), Display::disp->fb, before.size()), 0);
}

TEST_F(FontsTest, NamesWithoutFilesAreMapped) {
  struct Case {
    const char* file;  // the only file written
    const char* asked;
    const char* loaded;  // the font's name afterwards
    int type;
  } cases[] = {
      {"Tavlin12.Scn.Fnt", "Default12.Scn.Fnt", "Tavlin12.Scn.Fnt", 0},
      {"Tavlin10i.Scn.Fnt", "Syntax10j.Scn.Fnt", "Tavlin10i.Scn.Fnt", 0},
      {"Tavlin10b.Scn.Fnt", "Syntax10m.Scn.Fnt", "Tavlin10b.Scn.Fnt", 0},
      {"Tavlin14.Scn.Fnt", "Syntax14.Scn.Fnt", "Syntax14.Scn.Fnt", 0},  // the build ships Syntax
      // A family the build ships no printer fonts for.
      {"Tiny10.Pr3.Fnt", "Tiny10.Md3.Fnt", "Tiny10.Md3.Fnt", 1},
  };
  int height = 70;
  for (const Case& c : cases) {
    TestSupport::WriteFile(c.file, Tiny(++height));
    Fonts::Font F = Fonts::This(c.asked);
    ASSERT_NE(F, nullptr) << c.asked;
    EXPECT_STREQ(F->name, c.loaded) << c.asked;
    EXPECT_EQ(F->type, c.type) << c.asked;
    if (STREQ(c.asked, "Syntax14.Scn.Fnt")) {
      EXPECT_NE(F->height, height);  // its own file, not the Tavlin one
      continue;
    }
    EXPECT_EQ(F->height, height) << c.asked;
    Ch a = Get(F, 'A');
    EXPECT_EQ(a.dx, 6);
    EXPECT_EQ(a.w, 5);
    if (c.type == 1) {
      EXPECT_EQ(a.pat[0], 5);  // a metric font holds the sizes only
      EXPECT_EQ(Get(F, 'z').w, 12);
    }
  }
  // The mapped name is found again under the name asked for.
  EXPECT_EQ(Fonts::This("Default12.Scn.Fnt"), Fonts::This("Default12.Scn.Fnt"));
  EXPECT_STREQ(Fonts::This("Default12.Scn.Fnt")->name, "Tavlin12.Scn.Fnt");
}

TEST_F(FontsTest, MissingFontSharesTheDefaultCharacters) {
  testing::internal::CaptureStdout();
  Fonts::Font F = Fonts::This("Nothing10.Scn.Fnt");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->type, 0xFF);
  EXPECT_EQ(F->height, Fonts::Default->height);
  EXPECT_EQ(F->minY, Fonts::Default->minY);
  EXPECT_EQ(Get(F, 'a').pat, Get(Fonts::Default, 'a').pat);
  EXPECT_NE(out.find("Missing: Nothing10.Scn.Fnt\r\n"), std::string::npos) << out;
}

TEST_F(FontsTest, ACodeInTwoRunsIsItsLaterBox) {
  // 'A' is named by both runs: its first box is large, its second small, and
  // each raster belongs to its own box.
  TestSupport::WriteFile("Twice10.Scn.Fnt",
                         MakeFont(0, 10, {{65, 66}, {65, 67}},
                                  {{9, 0, 0, 16, 8, std::vector<int>(16, 0xAA)},
                                   {2, 0, 0, 1, 1, {0x01}},
                                   {3, 0, 0, 2, 1, {0x03}}}));
  Fonts::Font F = Fonts::This("Twice10.Scn.Fnt");
  ASSERT_NE(F, nullptr);
  ASSERT_EQ(F->type, 0);
  Ch a = Get(F, 'A'), b = Get(F, 'B');
  EXPECT_EQ(a.dx, 2);
  EXPECT_EQ(a.w, 1);
  EXPECT_EQ(a.pat[2], 0x01);
  EXPECT_EQ(b.dx, 3);
  EXPECT_EQ(b.pat[2], 0x03);
}

TEST_F(FontsTest, DamagedFilesAreSubstituted) {
  std::string good = Tiny();
  std::string many = MakeFont(0, 10, std::vector<std::pair<int, int>>(33, {65, 65}), {});
  std::string beyond = MakeFont(0, 10, {{250, 300}}, {});
  std::string backwards = MakeFont(0, 10, {{70, 65}}, {});
  std::string tooWide = MakeFont(0, 10, {{65, 66}}, {{300, 0, 0, 300, 1, std::vector<int>(38, 0xFF)}});
  std::string negative = MakeFont(0, 10, {{65, 66}}, {{3, 0, 0, 3, -1, {}}});
  std::vector<Glyph> lots(257, Glyph{1, 0, 0, 0, 0, {}});
  std::string tooMany = MakeFont(0, 10, {{0, 129}, {0, 128}}, lots);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Empty", ""},
      {"Header", good.substr(0, 5)},
      {"Tag", "\xDC" + good.substr(1)},
      {"Type", good.substr(0, 1) + "\x02" + good.substr(2)},
      {"Runs", many},
      {"Beyond", beyond},
      {"Backwards", backwards},
      {"Wide", tooWide},
      {"Negative", negative},
      {"TooMany", tooMany},
      {"Boxes", good.substr(0, 30)},
      {"Raster", good.substr(0, good.size() - 1)},
  };
  for (const Case& c : cases) {
    std::string name = std::string("Bad") + c.name + ".Scn.Fnt";
    TestSupport::WriteFile(name, c.bytes);
    testing::internal::CaptureStdout();
    Fonts::Font F = Fonts::This(name.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(F, nullptr) << c.name;
    EXPECT_EQ(F->type, 0xFF) << c.name;
    EXPECT_EQ(F->height, Fonts::Default->height) << c.name;
    EXPECT_EQ(Get(F, 'A').pat, Get(Fonts::Default, 'A').pat) << c.name;
    EXPECT_NE(out.find("Missing: " + name), std::string::npos) << c.name << ": " << out;
  }
}

TEST_F(FontsTest, WithoutADefaultFontMissingFontsShowBoxes) {
  Fonts::Default = nullptr;
  testing::internal::CaptureStdout();
  Fonts::Font F = Fonts::This("Nothing12.Scn.Fnt");
  testing::internal::GetCapturedStdout();
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->type, 0xFF);
  EXPECT_TRUE(IsMissingBox(Get(F, 'a')));
  EXPECT_GT(F->height, 0);
}

// Every font the build makes: all families, sizes and styles, with every
// character of the system's set.
TEST_F(FontsTest, TheShippedFontsAreComplete) {
  for (const char* family : {"Tavlin", "Syntax", "Courier", "Times"})
    for (int size : {8, 10, 12, 14, 16, 20, 24})
      for (const char* style : {"", "b", "i"}) {
        std::string name = family + std::to_string(size) + style + ".Scn.Fnt";
        Fonts::Font F = Fonts::This(name.c_str());
        ASSERT_NE(F, nullptr) << name;
        ASSERT_EQ(F->type, 0) << name;
        EXPECT_GE(F->height, size) << name;
        EXPECT_LE(F->height, 2 * size) << name;
        EXPECT_LT(F->minY, 0) << name;
        EXPECT_GE(F->height, F->maxY - F->minY) << name;
        for (int code = 32; code < 151; ++code) {
          if (code == 127) continue;
          Ch c = Get(F, code);
          ASSERT_FALSE(IsMissingBox(c)) << name << " " << code;
          EXPECT_GT(c.dx, 0) << name << " " << code;
          if (code != ' ') {
            EXPECT_GT(c.w * c.h, 0) << name << " " << code;
          }
        }
        if (STREQ(family, "Courier")) {
          EXPECT_EQ(Get(F, 'i').dx, Get(F, 'M').dx) << name;
        }
        // The styles of a size share their line metrics: switching to bold or
        // italic keeps the line's spacing and baseline.
        Fonts::Font plain = Fonts::This((family + std::to_string(size) + ".Scn.Fnt").c_str());
        EXPECT_EQ(F->height, plain->height) << name;
        EXPECT_EQ(F->maxY, plain->maxY) << name;
        EXPECT_EQ(F->minY, plain->minY) << name;
      }
  EXPECT_EQ(Fonts::This("Tavlin10.Scn.Fnt")->height, 15);
}

// Draws sample text in the shipped fonts. With TAVLIN_SNAP set, the headless
// layer then runs the script on standard input (e.g. "snap /tmp/fonts.png").
TEST_F(FontsTest, SampleTextDraws) {
  Display::SetColor(0, 255, 255, 255);
  Display::SetColor(15, 0, 0, 0);
  Display::ReplConst(0, 0, 0, Display::Width, Display::Height, Display::replace);
  std::string sample = "The quick brown fox jumps over the lazy dog. 0123456789 (+-*/=) ";
  for (int c = 128; c < 151; ++c) sample += CHR(c);
  int y = Display::Height - 10;
  LONGINT inked = 0;
  for (const char* name : {"Tavlin10.Scn.Fnt", "Tavlin10b.Scn.Fnt", "Tavlin10i.Scn.Fnt",
                           "Tavlin8.Scn.Fnt", "Tavlin12.Scn.Fnt", "Syntax10.Scn.Fnt",
                           "Courier10.Scn.Fnt", "Times10.Scn.Fnt", "Tavlin16.Scn.Fnt",
                           "Times20i.Scn.Fnt", "Courier24b.Scn.Fnt"}) {
    Fonts::Font F = Fonts::This(name);
    y -= F->maxY;
    int x = 10;
    for (char ch : std::string(name) + "  " + sample) {
      Ch c = Get(F, ORD(ch));
      Display::CopyPattern(15, c.pat, x + c.x, y + c.y, Display::paint);
      x += c.dx;
    }
    y += F->minY - 4;
  }
  for (LONGINT i = 0; i < 1024 * 768; ++i)
    if (Display::disp->fb[i * 4] == 0) ++inked;
  EXPECT_GT(inked, 5000);
  EXPECT_LT(inked, 1024 * 768 / 4);
  if (std::getenv("TAVLIN_SNAP") != nullptr) Display::ProcessEvents();
}

}  // namespace
