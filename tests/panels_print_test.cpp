// Panels and views on paper: printed through the PostScript driver, rendered
// with Ghostscript at the screen's resolution and looked at pixel by pixel.
#include <cmath>
#include <string>

#include "PrinterFixture.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Views.hpp"
#include "textgadgets/TextGadgets.hpp"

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

namespace {

// A child that notes where it is asked to print itself.
struct Spot {
  INTEGER x = 0, y = 0;
  bool printed = false;
};
Spot spot;

void SpotHandler(Objects::Object, Objects::ObjMsg& M) {
  if (auto* D = AS<Display::DisplayMsg*>(&M); D != nullptr && D->device == Display::printer) {
    spot = {D->x, D->y, true};
  }
}

Gadgets::Frame SpotFrame(INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  auto* f = new Gadgets::FrameDesc();
  f->handle = &SpotHandler;
  f->X = x;
  f->Y = y;
  f->W = w;
  f->H = h;
  return f;
}

// n screen pixels in printer dots, rounded down as on paper.
INTEGER Floored(int n) {
  return static_cast<INTEGER>(std::floor(double(n) * Display::Unit / Printer::Unit));
}

}  // namespace

TEST_F(PanelsPrintTest, PrintedPositionsRoundDown) {
  ASSERT_NE(double(Display::Unit) / Printer::Unit, std::floor(double(Display::Unit) / Printer::Unit))
      << "the units must not divide evenly for rounding to show";
  Printer::Open("spots.ps", "");
  ASSERT_EQ(Printer::res, 0);
  // A child below the panel's top: its Y is negative.
  Panels::NewPanel();
  auto* F = static_cast<Panels::Panel>(Objects::NewObj);
  F->W = 100;
  F->H = 100;
  Gadgets::Frame c = SpotFrame(3, -29, 10, 10);
  F->dsc = c;
  spot = {};
  PrintAt(F, 0, 0);
  ASSERT_TRUE(spot.printed);
  EXPECT_EQ(spot.x, Floored(3));
  EXPECT_EQ(spot.y, Gadgets::P(F->H) - 1 + Floored(-29));
  // A view scrolled left and down: negative offsets.
  Views::View V = Views::ViewOf(SpotFrame(0, -19, 40, 20));
  V->W = 50;
  V->H = 30;
  V->vx = -7;
  V->vy = -13;
  spot = {};
  PrintAt(V, 0, 0);
  ASSERT_TRUE(spot.printed);
  EXPECT_EQ(spot.x, Floored(0 - 7));
  EXPECT_EQ(spot.y, Floored(-13 + 30 - 19 - 20));
  Printer::Close();
  // A gadget sunk below a text's baseline or a subscript: a negative offset.
  EXPECT_EQ(TextGadgets::Dev(-29), Floored(-29));
}
