// Printing outlines with the PostScript driver: a closed, an open and an end
// outline printed where they stand, rendered by Ghostscript at the screen's
// resolution: the square and the two triangles in their boxes, nothing else.
#include <string>

#include "tests/PrinterFixture.hpp"
#include "textgadgets/Outlines.hpp"

namespace {

namespace OL = Outlines;

class OutlinesPrintTest : public PrinterTest {};

TEST_F(OutlinesPrintTest, TheSymbolsPrintInTheirBoxes) {
  Start(Config(""));
  ASSERT_NE(Runtime::LoadModule("Outlines"), nullptr);
  struct Case {
    INTEGER mode;
    int x, y;           // screen pixels on the page
    int minDark, maxDark;  // dark pixels in the box (edges of thin columns fill whole pixels)
  } cases[] = {
      {OL::modeClosed, 100, 100, 25, 50},  // a 6 by 5 square
      {OL::modeOpen, 200, 100, 12, 40},    // a triangle of half the box's height
      {OL::modeEnd, 300, 100, 12, 40},
  };
  Printer::Open("outlines.ps", "");
  ASSERT_EQ(Printer::res, 0);
  for (const Case& c : cases) PrintAt(OL::MakeOutline(c.mode), c.x, c.y);
  Printer::Page(1);
  Printer::Close();
  std::string messages;
  ASSERT_TRUE(TestSupport::RenderPs("outlines.ps", messages, false, dir + "/outlines.png", "91.44")) << messages;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/outlines.png", img));
  auto dark = [&](int x, int y) {
    unsigned rgb = img.Pixel(x, y);
    return ((rgb >> 16) & 255) + ((rgb >> 8) & 255) + (rgb & 255) < 384;
  };
  int outside = 0;
  for (int x = 0; x < img.width; ++x)
    for (int y = 0; y < img.height; ++y) {
      if (!dark(x, y)) continue;
      bool inBox = false;
      for (const Case& c : cases) inBox |= x >= c.x - 1 && x <= c.x + OL::outlineW && y >= c.y - 1 && y <= c.y + OL::outlineH;
      if (!inBox) ++outside;
    }
  EXPECT_EQ(outside, 0);
  for (const Case& c : cases) {
    int n = 0;
    for (int x = c.x - 1; x <= c.x + OL::outlineW; ++x)
      for (int y = c.y - 1; y <= c.y + OL::outlineH; ++y) n += dark(x, y) ? 1 : 0;
    EXPECT_GE(n, c.minDark) << c.mode;
    EXPECT_LE(n, c.maxDark) << c.mode;
  }
}

}  // namespace
