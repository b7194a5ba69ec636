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
  EXPECT_TRUE(Render("job.ps", messages)) << messages;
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
  EXPECT_TRUE(Render("job.ps", messages)) << messages;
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
  EXPECT_TRUE(Render("job.ps", messages)) << messages;
}

}  // namespace
