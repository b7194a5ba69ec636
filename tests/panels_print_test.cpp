// Panels and views on paper: printed through the PostScript driver, rendered
// with Ghostscript at the screen's resolution and looked at pixel by pixel.
#include <string>

#include "PrinterFixture.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Views.hpp"

namespace {

bool Dark(unsigned rgb) { return ((rgb >> 16) & 255) + ((rgb >> 8) & 255) + (rgb & 255) < 384; }

class PanelsPrintTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    Start();
    ASSERT_NE(Runtime::LoadModule("Panels"), nullptr);
    ASSERT_NE(Runtime::LoadModule("Views"), nullptr);
  }
};

}  // namespace

TEST_F(PanelsPrintTest, APanelWithAViewPrintsItsBackgroundAndItsChildren) {
  Panels::NewPanel();
  auto* F = static_cast<Panels::Panel>(Objects::NewObj);
  F->W = 300;
  F->H = 200;
  F->options = INCL(F->options, Panels::flat);
  F->col = Display3::black;
  Views::NewView();
  auto* V = static_cast<Views::View>(Objects::NewObj);
  V->W = 120;
  V->H = 80;
  V->slink = nullptr;
  F->methods->InsertFrames(F, 100, -150, V);
  Printer::Open("panel.ps", "");
  ASSERT_EQ(Printer::res, 0);
  PrintAt(F, 100, 100);
  Printer::Page(1);
  Printer::Close();
  std::string msgs;
  ASSERT_TRUE(TestSupport::RenderPs("panel.ps", msgs, false, dir + "/panel.png", "91.44")) << msgs;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/panel.png", img));
  int dark = 0, light = 0;
  for (int x = 0; x < img.width; x += 2)
    for (int y = 0; y < img.height; y += 2) (Dark(img.Pixel(x, y)) ? dark : light)++;
  // A black panel of 300 by 200, one pixel a dot of the rendering; the view
  // prints its outline and its text over it.
  EXPECT_NEAR(dark, 300 * 200 / 4, 300);
  EXPECT_GT(light, dark);
  EXPECT_NE(Read("panel.ps").find("Empty View"), std::string::npos);
}
