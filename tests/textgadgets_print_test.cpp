// Printing text gadgets with the PostScript driver: a whole text paginated
// with header and page numbers, page breaks asked for by styles, and a
// gadget printed as it looks; Ghostscript renders what was written.
#include <string>

#include "tests/PrinterFixture.hpp"
#include "tests/TextOf.hpp"
#include "textgadgets/TextGadgets.hpp"

namespace {

namespace TG0 = TextGadgets0;

class TextGadgetsPrintTest : public PrinterTest {
 protected:
  TextGadgets::Frame Gadget(Texts::Text T) {
    TextGadgets::Body();
    auto* F = new TextGadgets::FrameDesc;
    TextGadgets::Init(F, T, false);
    return F;
  }
  static int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
  // Prints F as it looks at (x, y) on a page of its own, rendered at the
  // screen's resolution into name.png; the print file is name.ps.
  std::string PrintAsItLooks(TextGadgets::Frame F, int x, int y, const std::string& name,
                             TestSupport::Image& img) {
    Printer::Open((name + ".ps").c_str(), "");
    EXPECT_EQ(Printer::res, 0);
    PrintAt(F, x, y);
    Printer::Page(1);
    Printer::Close();
    std::string messages;
    EXPECT_TRUE(TestSupport::RenderPs(name + ".ps", messages, false, dir + "/" + name + ".png", "91.44")) << messages;
    EXPECT_TRUE(TestSupport::ReadPng(dir + "/" + name + ".png", img));
    return Read(name + ".ps");
  }
  std::string PrintWhole(TextGadgets::Frame F, const char* name) {
    Printer::Open("job.ps", "");
    TG0::PrintText(F, name);
    Printer::Close();
    return Read("job.ps");
  }
};

TEST_F(TextGadgetsPrintTest, AWholeTextOnPagesWithHeaderAndNumbers) {
  Start(Config(""));
  std::string s;
  for (int i = 0; i < 200; ++i) s += "line number " + std::to_string(i) + " of the printed text\n";
  TextGadgets::Frame F = Gadget(TextOf(s));
  std::string ps = PrintWhole(F, "Printed.Text");
  int pages = Count(ps, "%%Page: ");
  EXPECT_GE(pages, 3);
  EXPECT_EQ(Count(ps, "Printed.Text"), pages);  // the header on every page
  EXPECT_NE(ps.find("(199 )"), std::string::npos);  // every blank ends a printed run
  std::string messages;
  EXPECT_TRUE(TestSupport::RenderPs("job.ps", messages)) << messages;
  // Without the header and numbers nothing is printed above the text.
  TG0::printOpts = 0;
  std::string bare = PrintWhole(F, "Printed.Text");
  EXPECT_EQ(Count(bare, "Printed.Text"), 0);
  TG0::printOpts = SETOF(0) | SETOF(1);
}

TEST_F(TextGadgetsPrintTest, AStyleWithAPageBreakStartsANewPage) {
  Start(Config(""));
  TextGadgets::Body();
  TextGadgets::Style S = TextGadgets::newStyle();
  S->mode = SETOF(TextGadgets::flushLeft) | SETOF(TextGadgets::pageBreak);
  auto* T = new Texts::TextDesc;
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "first page\r");
  Texts::WriteObj(W, S);
  Texts::WriteString(W, "second page\r");
  Texts::Append(T, W.buf);
  TextGadgets::Frame F = Gadget(T);
  std::string ps = PrintWhole(F, "");
  EXPECT_EQ(Count(ps, "%%Page: "), 2);
  std::string messages;
  EXPECT_TRUE(TestSupport::RenderPs("job.ps", messages)) << messages;
}

TEST_F(TextGadgetsPrintTest, AColourChangeSplitsARunAndControlsAreNotPrinted) {
  Start(Config(""));
  TextGadgets::Body();
  TextGadgets::NewControl();
  auto* T = new Texts::TextDesc;
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "black");
  Texts::SetColor(W, 3);
  Texts::WriteString(W, "blue");
  Texts::WriteObj(W, Objects::NewObj);
  Texts::Append(T, W.buf);
  TextGadgets::Frame F = Gadget(T);
  std::string ps = PrintWhole(F, "");
  EXPECT_NE(ps.find("(black)"), std::string::npos) << ps.substr(0, 400);
  EXPECT_NE(ps.find("(blue)"), std::string::npos);
  std::string messages;
  EXPECT_TRUE(TestSupport::RenderPs("job.ps", messages)) << messages;
}

// A gadget on a page prints its background and the lines it shows, from its
// origin down to its bottom edge, and nothing outside its rectangle.
TEST_F(TextGadgetsPrintTest, AGadgetPrintsTheLinesItShowsFromItsOrigin) {
  Start(Config(""));
  std::string s;
  for (int i = 0; i < 40; ++i) s += "line " + std::to_string(i) + " of the printed text\n";
  TextGadgets::Frame F = Gadget(TextOf(s));
  F->W = 300;
  F->H = 100;
  F->org = static_cast<LONGINT>(s.find("line 10 "));
  TestSupport::Image img;
  std::string ps = PrintAsItLooks(F, 100, 100, "gadget", img);
  EXPECT_NE(ps.find("(10 )"), std::string::npos);
  EXPECT_NE(ps.find("(11 )"), std::string::npos);
  EXPECT_EQ(ps.find("(9 )"), std::string::npos) << "a line before the origin";
  EXPECT_EQ(ps.find("(20 )"), std::string::npos) << "a line below the bottom edge";
  auto Dark = [](unsigned rgb) { return ((rgb >> 16) & 255) + ((rgb >> 8) & 255) + (rgb & 255) < 384; };
  int inside = 0, outside = 0;
  for (int x = 0; x < img.width; ++x)
    for (int y = 0; y < img.height; ++y) {
      bool in = x > 100 + 2 && x < 400 - 2 && y > 100 + 2 && y < 200 - 2;
      bool near = x >= 100 - 2 && x <= 400 + 2 && y >= 100 - 2 && y <= 200 + 2;
      if (!Dark(img.Pixel(x, y))) continue;
      if (in) ++inside;
      else if (!near) ++outside;
    }
  EXPECT_GT(inside, 300) << "the text of the shown lines";
  EXPECT_EQ(outside, 0);
}

}  // namespace
