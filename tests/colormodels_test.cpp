// Colour models: conversions between RGB, HSV and CMY and to 8-bit
// components, named colours read from the configuration text (also the X11
// names the build writes into it), and the nearest display palette entry.
#include <cmath>
#include <string>

#include "kernel/Runtime.hpp"
#include "pictures/ColorModels.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using namespace ColorModels;

// Checks colour arithmetic on triples of reals, then names whose values come from configuration
// text. The conversion tests call the functions directly, while the name tests start a system with
// a ColorSystem section of their own. The symbol lists are globals that outlive a test, so they
// are emptied around each one, and a lookup then fills its list from the current configuration.
struct Triple {
  REAL a, b, c;
};

void ExpectNear(Triple got, Triple want) {
  EXPECT_NEAR(got.a, want.a, 1e-4);
  EXPECT_NEAR(got.b, want.b, 1e-4);
  EXPECT_NEAR(got.c, want.c, 1e-4);
}

TEST(ColorModelsTest, Conversions) {
  const struct {
    Triple rgb, hsv;
  } cases[] = {
      {{1, 0, 0}, {360, 1, 1}}, {{1, 1, 0}, {60, 1, 1}},     {{0, 0, 1}, {240, 1, 1}},
      {{0.5, 0.5, 0.5}, {0, 0, 0.5}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 1, 0}, {120, 1, 1}},
  };
  // Red is expected with hue 360, not 0, and a colour with three equal components with hue and
  // saturation 0. Each case runs both ways, so HSVToRGB has to accept 360 too.
  for (const auto& c : cases) {
    // No correct result is negative, so a component left unwritten would show.
    Triple hsv{-1, -1, -1};
    RGBToHSV(c.rgb.a, c.rgb.b, c.rgb.c, hsv.a, hsv.b, hsv.c);
    ExpectNear(hsv, c.hsv);
    Triple rgb{-1, -1, -1};
    HSVToRGB(c.hsv.a, c.hsv.b, c.hsv.c, rgb.a, rgb.b, rgb.c);
    ExpectNear(rgb, c.rgb);
  }
  // A hue outside 0..360 leaves the result as it was.
  Triple rgb{7, 7, 7};
  HSVToRGB(400, 1, 1, rgb.a, rgb.b, rgb.c);
  ExpectNear(rgb, {7, 7, 7});
  Triple cmy{}, back{};
  RGBToCMY(1, 0.25f, 0, cmy.a, cmy.b, cmy.c);
  ExpectNear(cmy, {0, 0.75f, 1});
  CMYToRGB(cmy.a, cmy.b, cmy.c, back.a, back.b, back.c);
  ExpectNear(back, {1, 0.25f, 0});
  INTEGER R, G, B;
  RGBToColor(1, 0.5f, 0, R, G, B);
  EXPECT_EQ(R, 255);
  // 0.5 * 255 is 127.5, and the fraction is cut off, not rounded.
  EXPECT_EQ(G, 127);
  EXPECT_EQ(B, 0);
}

class ColorNamesTest : public ViewerSystem {
 protected:
  // The lists are cleared last, so no symbol of an earlier configuration can answer a lookup.
  void Configure(const std::string& colours) {
    Start("", "System = { InitCommands = { } }\nColorSystem = {\n" + colours + "}\n");
    Tavlin::conftime = -1;
    Runtime::LoadModule("ColorModels");
    RGBcolor = HSVcolor = CMYcolor = nullptr;
  }
  void TearDown() override {
    RGBcolor = HSVcolor = CMYcolor = nullptr;
    ViewerSystem::TearDown();
  }
};

TEST_F(ColorNamesTest, NamesAreLookedUpInTheirModelIgnoringCase) {
  Configure("RGB = { red 1.0 0.0 0.0 Gray 0.5 0.5 0.5 }\nHSV = { warm 30.0 0.5 1.0 }\n");
  Triple c{};
  BOOLEAN found = false;
  StrToRGB("GRAY", c.a, c.b, c.c, found);
  EXPECT_TRUE(found);
  ExpectNear(c, {0.5, 0.5, 0.5});
  StrToRGB("blue", c.a, c.b, c.c, found);
  EXPECT_FALSE(found);
  StrToHSV("Warm", c.a, c.b, c.c, found);
  EXPECT_TRUE(found);
  ExpectNear(c, {30, 0.5, 1});
  // "red" exists under RGB only; the models do not share names.
  StrToCMY("red", c.a, c.b, c.c, found);
  EXPECT_FALSE(found);
}

TEST_F(ColorNamesTest, AnEntryWithoutRealsEndsTheList) {
  // The zeros of "black" have no decimal point, so they are not reals and reading stops there,
  // before "red" is reached.
  Configure("RGB = { white 1.0 1.0 1.0 black 0 0 0 red 1.0 0.0 0.0 }\n");
  LoadColorSymbols(RGBcolor, "RGB");
  ColorSym black = FindColorSymbol(RGBcolor, "black");
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->a, 1.0f);  // the components of the entry before it
  EXPECT_EQ(black->next, nullptr);
  EXPECT_EQ(FindColorSymbol(RGBcolor, "red"), nullptr);
}

TEST_F(ColorNamesTest, TheNearestPaletteEntryIsTheFirstOfEqualOnes) {
  Configure("");
  INTEGER index, R, G, B;
  RGBToPalette(1, 1, 1, index, R, G, B, true);
  int first = -1;
  // Searches the palette for the lowest index holding pure white; the loop ends at the first hit.
  for (int i = 0; i < 256 && first < 0; ++i) {
    LONGINT r, g, b;
    Display::GetColor(i, r, g, b);
    if (r == 255 && g == 255 && b == 255) first = i;
  }
  ASSERT_GE(first, 0);
  EXPECT_EQ(index, first);
  EXPECT_EQ(R, 255);
  EXPECT_EQ(depth, 255);
}

TEST_F(ColorNamesTest, TheShippedConfigurationHoldsTheX11Names) {
  StartWithShippedConfig();
  // Without this the list would not be filled from the shipped names.
  RGBcolor = nullptr;
  Triple c{};
  BOOLEAN found = false;
  StrToRGB("navy", c.a, c.b, c.c, found);
  EXPECT_TRUE(found);
  ExpectNear(c, {0, 0, 0.502f});
  StrToRGB("DarkSlateGray4", c.a, c.b, c.c, found);
  EXPECT_TRUE(found);
  StrToRGB("dark", c.a, c.b, c.c, found);  // from "dark slate gray": names with blanks are left out
  EXPECT_FALSE(found);
}

}  // namespace
