// Draw.Print through the PostScript driver: the print jobs are read back
// line by line and rendered by Ghostscript.
#include <string>

#include "tests/PrinterFixture.hpp"
#include "editors/Curves.hpp"
#include "editors/Draw.hpp"
#include "editors/Graphics.hpp"
#include "editors/Rectangles.hpp"
#include "editors/Splines.hpp"
#include "texts/TextFrames.hpp"

namespace {

// Two bytes, low byte first, negative values in two's complement: Int(-10) gives F6 FF.
std::string Int(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Box(int x, int y, int w, int h) { return Int(x) + Int(y) + Int(w) + Int(h) + Int(15); }
// A one-byte string, since a zero inside a plain literal would end it on conversion to
// std::string; this is also why literals holding zeros are built with their length.
const std::string Z(1, '\0');

// Each test writes graph files byte by byte, runs Draw.Print as a command text and compares the
// log and the PostScript with coordinates worked out from the boxes.
class DrawPrintTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    Start();
    for (const char* m : {"Draw", "Curves", "Rectangles", "Splines"}) ASSERT_NE(Runtime::LoadModule(m), nullptr);
    // Set after the modules are loaded, so that startup messages stay out of the compared log.
    logStart = Tavlin::Log->len;
  }

  static void Run(const std::string& line) {
    TextFrames::Call(TextFrames::NewText(TextOf(line + "\n"), 0), 0, false);
  }

  // The lines of the page bodies, without the colour settings ("r g b u").
  static std::string Lines(const std::string& ps) {
    std::string out, body = Body(ps);
    size_t at = 0;
    while (at < body.size()) {
      size_t end = body.find("\r\n", at);
      // A last line without CR LF runs to the end of the body; at then passes the size and the
      // loop stops.
      if (end == std::string::npos) end = body.size();
      std::string line = body.substr(at, end - at);
      // The test for " u" looks anywhere in the line, so a caption containing it would be dropped
      // too.
      if (!line.empty() && line.find(" u") == std::string::npos && line.rfind("%%", 0) != 0)
        out += line + "\n";
      at = end + 2;
    }
    return out;
  }

  // The command must name out.ps as its printer, because that file is read back and rendered.
  std::string PrintJob(const std::string& command) {
    Run(command);
    std::string ps = Read("out.ps");
    std::string msgs;
    EXPECT_TRUE(TestSupport::RenderPs("out.ps", msgs, false, "out.png")) << msgs;
    return ps;
  }
};

TEST_F(DrawPrintTest, EachGraphIsAPageInItsCopies) {
  Put("A.Graph", "\xF9\x01" + Box(0, -10, 12, 2) + "\xFF");
  // After the zero byte come kind 0, number 0 and the font's name; the caption is record 2, with
  // one byte between its box and its text.
  Put("B.Graph", std::string("\xF9\x00\x00\x00", 4) + "Tavlin10.Scn.Fnt" + Z + "\x02" + Box(8, -40, 30, 15) + Z +
                     "Gate" + Z + "\xFF");
  std::string ps = PrintJob("Draw.Print out.ps A.Graph Missing.Graph B.Graph\\3");
  EXPECT_EQ(NewLog(), "A.Graph printing\nMissing.Graph not found\nB.Graph printing  3\n");
  const int s = Graphics::scale, top = Printer::Height - 32 * s;
  ASSERT_GE(s, 1);
  auto n = [](int v) { return std::to_string(v); };
  // The line prints half its scaled thickness; the caption stands on its
  // baseline.
  EXPECT_EQ(Lines(ps), "1 " + n(top - 10 * s) + " " + n(12 * s - 1) + " " + n(s - 1) + " l\n1 p\n" + n(8 * s) + " " +
                           n(top - 40 * s - s * Fonts::Default->minY) + " m (Tavlin10.Scn.Fnt) f (Gate) s\n3 p\n");
}

TEST_F(DrawPrintTest, CurvesRectanglesAndSplinesPrintThroughTheDriver) {
  std::string bytes = "\xF9" + std::string("\x00\x02\x04", 3) + "Curves" + Z + "New" + Z;
  // Int(4) is the length of the object's own data, here two integers.
  bytes += "\x04" + Box(10, -50, 20, 20) + Int(4) + Int(Curves::circle) + Int(1);
  bytes += "\x04" + Box(40, -50, 20, 10) + Int(4) + Int(Curves::rising) + Int(1);
  bytes += std::string("\x00\x02\x05", 3) + "Rectangles" + Z + "New" + Z + "\x05" + Box(70, -60, 30, 20) + Int(2) +
           "\x02\x03";
  // The 13 bytes of data are one byte and six integers.
  bytes += std::string("\x00\x02\x06", 3) + "Splines" + Z + "New" + Z + "\x06" + Box(110, -60, 21, 21) + Int(13) +
           "\x01" + Int(0) + Int(10) + Int(20) + Int(0) + Int(20) + Int(0) + "\xFF";
  Put("C.Graph", bytes);
  std::string lines = Lines(PrintJob("Draw.Print out.ps C.Graph"));
  const int s = Graphics::scale, top = Printer::Height - 32 * s;
  auto n = [](int v) { return std::to_string(v); };
  // The circle is printed by centre and radii: box 10, -50, 20, 20 gives centre 20, -40 and radius
  // 10, all scaled.
  EXPECT_NE(lines.find(n(20 * s) + " " + n(top - 40 * s) + " " + n(10 * s) + " " + n(10 * s) + " c\n"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find(n(40 * s) + " " + n(top - 50 * s) + " " + n(20 * s) + " " + n(10 * s) + " x\n"), std::string::npos)
      << lines;
  // The shade chooses the printer's pattern; the border is half the scaled width.
  EXPECT_NE(lines.find(n(70 * s + 1) + " " + n(top - 60 * s) + " " + n(30 * s - 1) + " " + n(20 * s - 1) + " 3 b\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find(n(70 * s + 1) + " " + n(top - 60 * s) + " " + n(30 * s - 1) + " " + n(s - 1) + " l\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("1 p\n"), std::string::npos);
  EXPECT_EQ(NewLog(), "C.Graph printing\n");
}

TEST_F(DrawPrintTest, PrinterFailuresAreLogged) {
  Run("Draw.Print");
  Run("Draw.Print LPT1 A.Graph");
  EXPECT_EQ(NewLog().substr(0, 1), "\n");
  // Both runs come before either check, so this one needs NewLog to return their text a second
  // time.
  EXPECT_NE(NewLog().find(" no"), std::string::npos) << NewLog();
}

// A print file the host will not take (its directory does not exist) is no
// finished job: the log says so after the graph's line.
TEST_F(DrawPrintTest, APrintFileThatCannotBeSavedIsReported) {
  Put("A.Graph", "\xF9\x01" + Box(0, -10, 12, 2) + "\xFF");
  Run("Draw.Print NoSuchDir/out.ps A.Graph");
  EXPECT_EQ(NewLog(), "A.Graph printing\n no permission\n");
  EXPECT_EQ(Read("NoSuchDir/out.ps"), "");
}

}  // namespace
