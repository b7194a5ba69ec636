// Edit.Print through the PostScript driver: the print files are read back
// line by line and rendered by Ghostscript.
#include <string>

#include "tests/PrinterFixture.hpp"
#include "tests/TextOf.hpp"
#include "editors/Edit.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/TextFrames.hpp"

namespace {

class EditPrintTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    Start();
    ASSERT_NE(Runtime::LoadModule("Edit"), nullptr);
  }

  // Runs a command line from a text frame that is not on the screen.
  static void Run(const std::string& line) {
    TextFrames::Call(TextFrames::NewText(TextOf(line + "\n"), 0), 0, false);
  }

  // The lines of the page bodies that print strings or end pages.
  static std::string Printed(const std::string& ps) {
    std::string out, body = Body(ps);
    size_t at = 0;
    while (at < body.size()) {
      size_t end = body.find("\r\n", at);
      if (end == std::string::npos) end = body.size();
      std::string line = body.substr(at, end - at);
      if (line.find(") s") != std::string::npos || line.find(" p") == line.size() - 2 ||
          line.rfind("%%Page", 0) == 0)
        out += line + "\n";
      at = end + 2;
    }
    return out;
  }

  // Prints and checks that the file renders.
  std::string PrintJob(const std::string& command, const char* file = "out.ps") {
    Run(command);
    std::string ps = Read(file);
    std::string msgs;
    EXPECT_TRUE(TestSupport::RenderPs(file, msgs)) << msgs;
    return ps;
  }

  // The layout at the shipped settings.
  static INTEGER Spacing() { return static_cast<INTEGER>(Printer::GetMetric(Fonts::Default)->height * 110 / 100); }
};

TEST_F(EditPrintTest, ATextWithItsHeaderLineByLine) {
  TestSupport::WriteFile("A.Text", "one\r\r\ttab\r");
  std::string ps = PrintJob("Edit.Print out.ps A.Text");
  EXPECT_EQ(NewLog(), "Edit.Print\nA.Text printing  1\n");
  const std::string x = std::to_string(Edit::textX), px = std::to_string(Edit::pagenoX);
  const std::string hy = std::to_string(Edit::headerY);
  const std::string y0 = std::to_string(Edit::topY), y2 = std::to_string(Edit::topY - 2 * Spacing());
  EXPECT_EQ(Printed(ps), x + " " + hy + " m (Tavlin10.Scn.Fnt) f (A.Text) s\n" +
                             px + " " + hy + " m ( 0) s\n" +
                             x + " " + y0 + " m (one) s\n" +
                             // the empty line prints nothing, a TAB is four blanks
                             x + " " + y2 + " m (    tab) s\n" +
                             "1 p\n");
}

TEST_F(EditPrintTest, PagesAreNumberedAndEachPageComesInItsCopies) {
  std::string text;
  // Enough lines for 12 pages.
  const int topY = Printer::Height / 10 * 9, botY = Printer::Height / 20;
  const int perPage = (topY - botY) / Spacing() + 1;
  for (int i = 0; i < perPage * 11 + 1; ++i) text += "line\r";
  TestSupport::WriteFile("Long.Text", text);
  std::string ps = PrintJob("Edit.Print out.ps Long.Text\\2");
  EXPECT_EQ(NewLog().substr(NewLog().find("Long")), "Long.Text printing  2\n");
  std::string printed = Printed(ps);
  const std::string px = std::to_string(Edit::pagenoX) + " " + std::to_string(Edit::headerY) + " m (";
  for (const char* n : {" 0", " 1", " 9", "10", "11"}) EXPECT_NE(printed.find(px + n + ") s"), std::string::npos) << n;
  EXPECT_EQ(printed.find(px + "12) s"), std::string::npos);
  size_t pages = 0;
  for (size_t at = printed.find("2 p\n"); at != std::string::npos; at = printed.find("2 p\n", at + 1)) ++pages;
  EXPECT_EQ(pages, 12u);
}

TEST_F(EditPrintTest, ALongLineIsPrintedInPiecesOfOneFont) {
  Texts::Text T = TextOf(std::string(199, 'a') + "bb\n");
  Texts::ChangeLooks(T, 199, 201, SETOF(Texts::font), Fonts::This("Tavlin10b.Scn.Fnt"), 0, 0);
  Files::File f = Files::New("Mixed.Text");
  LONGINT len = 0;
  Texts::Store(T, f, 0, len);
  Files::Register(f);
  std::string printed = Printed(PrintJob("Edit.Print out.ps Mixed.Text"));
  // The line is read up to 200 characters; its first piece stops taking
  // characters at 196, the bold piece follows.
  std::string y0 = std::to_string(Edit::topY);
  EXPECT_NE(printed.find(y0 + " m (" + std::string(196, 'a') + ") s\n(Tavlin10b.Scn.Fnt) f (b) s\n"),
            std::string::npos)
      << printed;
}

TEST_F(EditPrintTest, AListingIsPrintedInTheListFontAtItsSpacing) {
  TestSupport::WriteFile("L.Text", "ab\rcd\r");
  std::string printed = Printed(PrintJob("Edit.Print out.ps % L.Text"));
  const std::string x = std::to_string(Edit::textX);
  EXPECT_NE(printed.find("m (Courier8.Scn.Fnt) f (L.Text) s\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(x + " " + std::to_string(Edit::topY) + " m (ab) s\n" + x + " " +
                         std::to_string(Edit::topY - 32) + " m (cd) s\n"),
            std::string::npos)
      << printed;
}

TEST_F(EditPrintTest, TheMarkedViewerWithItsCopies) {
  TextFrames::Frame F = TextFrames::NewText(TextOf("viewer text\n"), 0);
  Viewers::Viewer V = MenuViewers::New(TextFrames::NewMenu("Shown.Text", "System.Close"), F,
                                       TextFrames::menuH, 0, Display::Height);
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, V->X + 10, V->Y + 10);
  // The option character must follow "*" directly.
  std::string two = Printed(PrintJob("Edit.Print out.ps *\\2"));
  EXPECT_NE(two.find("(viewer text) s\n2 p\n"), std::string::npos) << two;
  std::string one = Printed(PrintJob("Edit.Print out.ps * \\2"));
  EXPECT_NE(one.find("(viewer text) s\n1 p\n"), std::string::npos) << one;
  EXPECT_NE(NewLog().find("Shown.Text printing  2\n"), std::string::npos);
  EXPECT_EQ(F->mark, 1);
}

TEST_F(EditPrintTest, RefusalsAndMissingTexts) {
  Run("Edit.Print");
  Run("Edit.Print " + std::string(32, 'p'));
  Run("Edit.Print LPT1 Nothing.Text");
  Run("Edit.Print out.ps Nothing.Text");
  std::string log = NewLog();
  EXPECT_NE(log.find("Edit.Print\n no printer specified\nEdit.Print\n no printer specified\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" no such printer\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Nothing.Text not found\n"), std::string::npos) << log;
  EXPECT_EQ(Read("LPT1"), "");
}

// A print file the host will not take (its directory does not exist) is no
// finished job: the log says so after the text's line instead of leaving the
// report of printing as the last word.
TEST_F(EditPrintTest, APrintFileThatCannotBeSavedIsReported) {
  TestSupport::WriteFile("A.Text", "one\r");
  Run("Edit.Print NoSuchDir/out.ps A.Text");
  EXPECT_EQ(NewLog(), "Edit.Print\nA.Text printing  1\n no permission\n");
  EXPECT_EQ(Read("NoSuchDir/out.ps"), "");
  // A file that can be saved still ends with nothing after the text's line.
  logStart = Tavlin::Log->len;
  Run("Edit.Print out.ps A.Text");
  EXPECT_EQ(NewLog(), "Edit.Print\nA.Text printing  1\n");
}

}  // namespace
