// Printing pictures: a picture document prints its picture alone at the top
// left of the page's printable area, and a paint frame prints its whole
// picture fitted to the frame's size, as Ghostscript renders the print file.
#include "gadgets/Display3.hpp"
#include "gadgets/Pictures.hpp"
#include "pictures/Pictavo.hpp"
#include "pictures/PictavoDocs.hpp"
#include "tests/PrinterFixture.hpp"

namespace {

bool Dark(unsigned rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 200; }

class PictavoPrintTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    Start();
    ASSERT_NE(Runtime::LoadModule("PictavoDocs"), nullptr);
  }
  static Pictures::Picture Black(int w, int h) {
    Pictures::Picture P = new Pictures::PictureDesc();
    Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
    Pictures::ReplConst(P, Display3::black, 0, 0, INTEGER(w), INTEGER(h), Display::replace);
    return P;
  }
  // The dark dots of the rendered page, and their bounds.
  struct Ink {
    int n = 0, left = 1 << 30, top = -1, right = -1, bottom = 1 << 30;
  };
  Ink Render(const char* ps) {
    std::string msgs;
    Ink ink;
    EXPECT_TRUE(TestSupport::RenderPs(ps, msgs, false, dir + "/page.png", "91.44")) << msgs;
    TestSupport::Image img;
    EXPECT_TRUE(TestSupport::ReadPng(dir + "/page.png", img));
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (Dark(img.Pixel(x, y))) {
          ++ink.n;
          ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
          ink.bottom = std::min(ink.bottom, y), ink.top = std::max(ink.top, y);
        }
    return ink;
  }
};

TEST_F(PictavoPrintTest, ADocumentPrintsItsPictureAtTheTopLeftOfThePage) {
  PictavoDocs::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  PictavoDocs::MakeDoc(D, Black(120, 60));
  Printer::Open("doc.ps", "");
  ASSERT_EQ(Printer::res, 0);
  Display::DisplayMsg M{};
  M.device = Display::printer;
  M.id = PictavoDocs::printContents;
  M.F = nullptr;
  M.res = -1;
  D->handle(D, M);
  Printer::Close();
  Ink ink = Render("doc.ps");
  EXPECT_NEAR(ink.n, 120 * 60, 400);
  EXPECT_NEAR(ink.right - ink.left + 1, 120, 3);
  EXPECT_NEAR(ink.top - ink.bottom + 1, 60, 3);
  EXPECT_LT(ink.left, 100);  // near the left margin
  EXPECT_GT(ink.top, 900);   // near the top of an A4 page of 1069 dots
}

TEST_F(PictavoPrintTest, AFramePrintsItsWholePictureFittedToItsSize) {
  Pictavo::New();
  auto* F = static_cast<Pictavo::Frame>(Objects::NewObj);
  F->pict = Black(30, 20);
  F->W = 90;
  F->H = 40;
  F->ox = -5;  // neither offset nor zoom apply on paper
  F->zoom = 3;
  Printer::Open("frame.ps", "");
  ASSERT_EQ(Printer::res, 0);
  PrintAt(F, 100, 100);
  Printer::Page(1);
  Printer::Close();
  Ink ink = Render("frame.ps");
  EXPECT_NEAR(ink.right - ink.left + 1, 90, 3);
  EXPECT_NEAR(ink.top - ink.bottom + 1, 40, 3);
}

}  // namespace
