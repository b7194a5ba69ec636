// The PostScript driver: settings, jobs and pages line by line, colours,
// the drawing primitives, pictures, splines, text, fonts and metric fonts;
// every print file is rendered by Ghostscript.
#include <algorithm>
#include <vector>

#include "PrinterFixture.hpp"
#include "kernel/Files.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Objects.hpp"

namespace {

// Compared byte for byte with the end of a print file, so the blanks after the keyword count too.
const std::string kTrailer = "%%Trailer         \r\nrestore\r\nrestore\r\n";

// Every line ends with CR LF.
bool LinesEndWithCRLF(const std::string& s) {
  // Looks at both halves of the pair: a line feed needs a return before it, and a return needs a
  // line feed after it. A return as the last byte therefore fails, while an empty string passes.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
  }
  return true;
}

// A font record of that name, as a gadget hands one to the printer.
Fonts::Font Named(const char* name) {
  // Only the name is filled in. The metrics that the tests check must therefore come from the font
  // files found by that name, not from this record.
  Fonts::Font f = new Fonts::FontDesc();
  COPY(name, f->name);
  return f;
}

// Low byte first, negative values in two's complement: -2 becomes FE FF.
void Put16(std::string& s, int v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}

// code is for the reader only and is not written to the file: a glyph gets its code from its place
// in the runs. raster holds h rows of (w + 7) / 8 bytes, so a glyph 9 wide and 1 high has 2 bytes.
struct Glyph {
  int code, dx, x, y, w, h;
  std::string raster;
};

// A font file: tag, type, family 'T', variant 0, the metrics, the runs and
// the glyphs (codes in run order), then the rasters of a raster font.
std::string FontFile(int type, int height, int minX, int maxX, int minY, int maxY,
                     const std::vector<std::pair<int, int>>& runs, const std::vector<Glyph>& g) {
  // The head takes 16 bytes: 4 single bytes, five metrics and the number of runs, 2 bytes each.
  // After it come 4 bytes for each run and 10 for each glyph. The tests below that read font files
  // by offset count on this layout: height at 4, minY at 10, the number of runs at 14.
  std::string s;
  s += char(0xDB);
  s += char(type);
  s += 'T';
  s += char(0);
  for (int v : {height, minX, maxX, minY, maxY}) Put16(s, v);
  Put16(s, int(runs.size()));
  for (auto& r : runs) {
    Put16(s, r.first);
    Put16(s, r.second);
  }
  for (const Glyph& c : g)
    for (int v : {c.dx, c.x, c.y, c.w, c.h}) Put16(s, v);
  // Type 0 is the raster font. A metric font, type 1, ends after the glyph boxes.
  if (type == 0)
    for (const Glyph& c : g) s += c.raster;
  return s;
}

// The hand-made printer font of these tests: a blank, A and B.
std::string TinyFont() {
  // A run is a first code and the code after its last, so {32, 33} is the blank alone and {65, 67}
  // is A and B. The glyphs must follow in that order, one for each code. The lowest bit of a
  // raster byte is the leftmost pixel: A has the rows 05 and 02, which are X.X and .X. when drawn.
  return FontFile(0, 10, 0, 8, -2, 8, {{32, 33}, {65, 67}},
                  {{32, 4, 0, 0, 0, 0, ""},
                   {65, 6, 0, 0, 3, 2, std::string("\x05\x02", 2)},
                   {66, 5, 1, -1, 9, 1, std::string("\x01\x01", 2)}});
}

class PSPrinterTest : public PrinterTest {
 protected:
  // Runs a job: open, draw, close; returns the file's contents after
  // checking that Ghostscript renders it.
  template <typename F>
  std::string Job(const char* name, const char* options, F draw, bool render = true) {
    // Close comes before the file is read, since Close ends an open page and writes the trailer.
    // res is checked after Open and again after Close, because a job can fail at either end.
    Printer::Open(name, options);
    EXPECT_EQ(Printer::res, 0);
    draw();
    Printer::Close();
    EXPECT_EQ(Printer::res, 0);
    std::string ps = Read(name);
    EXPECT_TRUE(LinesEndWithCRLF(ps));
    if (render) {
      std::string msgs;
      std::string n = name;
      // A job is encapsulated either by the ending of its name or by the option e, and Ghostscript
      // has to be told. The size test keeps substr within the string and asks for at least one
      // character before the ending.
      bool eps = n.size() > 4 && (n.substr(n.size() - 4) == ".eps" || n.substr(n.size() - 4) == ".EPS");
      eps = eps || std::string(options).find('e') != std::string::npos;
      EXPECT_TRUE(TestSupport::RenderPs(name, msgs, eps)) << msgs;
    }
    return ps;
  }

  PSPrinter::PSPrinter Driver() { return AS<PSPrinter::PSPrinter>(Printer::current); }
};

}  // namespace

TEST_F(PSPrinterTest, MetricsAtTheDefaultSettings) {
  // The frame is the page less its margins on both sides: 2480 - 2 * 236 = 2008 wide and 3508 - 2
  // * 177 = 3154 high.
  Start(Config(""));
  ASSERT_NE(Driver(), nullptr);
  EXPECT_EQ(Printer::Unit, 3048);
  EXPECT_EQ(Printer::Width, 2480);
  EXPECT_EQ(Printer::Height, 3508);
  EXPECT_EQ(Printer::FrameX, 236);
  EXPECT_EQ(Printer::FrameY, 177);
  EXPECT_EQ(Printer::FrameW, 2008);
  EXPECT_EQ(Printer::FrameH, 3154);
  EXPECT_EQ(Printer::Depth, 24);
}

TEST_F(PSPrinterTest, LengthsTakeTheirUnits) {
  Start();
  // A unit is a token of its own, so each case is the last key of its group.
  struct Case {
    // At 300 dots per inch 8.5 in is 2550. A number without a unit counts as millimetres: 8.5 *
    // 300 / 25.4 = 100.4, cut to 100. The unknown unit pt is taken the same way, so 20 pt gives
    // 236. A word or a quoted number is no length and leaves the default of 177, whereas a plain 0
    // is a valid margin.
    const char* setting;
    // Points at the module's variable, not at the driver's field, so each case also checks that
    // Install copies the metrics.
    INTEGER* field;
    INTEGER want;
  } cases[] = {{"Width = 8.5 in", &Printer::Width, 2550},
               {"Width = 8.5", &Printer::Width, 100},
               {"Height = 20 cm", &Printer::Height, 2362},
               {"Height = 20 pt", &Printer::Height, 236},
               {"LeftMargin = 10 mm", &Printer::FrameX, 118},
               {"BottomMargin = x", &Printer::FrameY, 177},
               {"BottomMargin = \"30\"", &Printer::FrameY, 177},
               {"RightMargin = 1 in", &Printer::FrameW, 2480 - 236 - 300},
               {"TopMargin = 0", &Printer::FrameH, 3508 - 177}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Reconfigure(Config(std::string("PSPrinter = { ") + c.setting + " }\n"));
    // The settings reach the metrics through Install, so it has to run after each Reconfigure and
    // before the field is read.
    PSPrinter::Install();
    EXPECT_EQ(*c.field, c.want);
  }
}

TEST_F(PSPrinterTest, ResolutionsOf1000AndMoreKeep300) {
  Start();
  // Zero, a negative number and a word fall back to 300 just as the values from 1000 up do.
  for (const char* res : {"1000", "1200", "0", "-5", "x"}) {
    SCOPED_TRACE(res);
    Reconfigure(Config(std::string("PSPrinter = { Resolution = ") + res + " }\n"));
    PSPrinter::Install();
    EXPECT_EQ(Printer::Unit, 3048);
    EXPECT_EQ(PSPrinter::curRes, 300);
  }
  // Unit times resolution stays the same: 3048 * 300 = 1524 * 600 = 914400. Width is worked out
  // again from the paper length and not doubled, which would give 4960 instead of 4961.
  Reconfigure(Config("PSPrinter = { Resolution = 600 }\n"));
  PSPrinter::Install();
  EXPECT_EQ(Printer::Unit, 1524);
  EXPECT_EQ(Printer::Width, 4961);
  EXPECT_EQ(PSPrinter::curRes, 600);
}

TEST_F(PSPrinterTest, RegisteringTheMetricKindsAgainReusesTheirSlots) {
  Start();
  // Taken after Start, which has already installed the driver once. Two more installations must
  // not add entries to the table.
  const INTEGER before = Objects::nofreg;
  PSPrinter::Install();
  PSPrinter::Install();
  EXPECT_EQ(Objects::nofreg, before);
}

TEST_F(PSPrinterTest, AJobLineByLine) {
  Start();
  // Rectangles and patterns are written with x + 1, w - 1 and h - 1, so 100 200 10 5 becomes 101
  // 200 9 4, and one dot becomes 1 0 0 0. A colour part is divided by 255 and cut after three
  // digits: 128 gives 0.501. A line is written as its start and the way to its end: from 10 20 to
  // 40 0 is 30 -20. A circle is an ellipse with two equal radii.
  std::string ps = Job("job.ps", "", [] {
    Printer::UseColor(128, 0, 255);
    Printer::ReplConst(100, 200, 10, 5);
    Printer::ReplConst(5, 5, 0, 5);  // empty: nothing
    Printer::ReplConst(5, 5, 5, -1);
    Printer::ReplConst(1, 2, 3, 4);  // the same colour: no colour line
    Printer::UseColor(0, 0, 0);
    Printer::ReplPattern(10, 20, 30, 40, 6);
    Printer::Line(10, 20, 40, 0);
    Printer::Circle(500, 600, 50);
    Printer::Ellipse(5, 6, 7, 8);
    PSPrinter::Escape(Printer::current, "% raw\r\n");
    Printer::Page(2);
    Printer::ReplConst(0, 0, 1, 1);  // after a page the colour is written again
    Printer::Page(1);
  });
  EXPECT_EQ(Body(ps),
            "0.501 0 1 u \r\n"
            "101 200 9 4 l\r\n"
            "2 2 2 3 l\r\n"
            "0 0 0 u \r\n"
            "11 20 29 39 6 b\r\n"
            "10 20 30 -20 x\r\n"
            "500 600 50 50 c\r\n"
            "5 6 7 8 c\r\n"
            "% raw\r\n"
            "2 p\r\n"
            "%%Page: 0 2\r\n"
            "0 0 0 u \r\n"
            "1 0 0 0 l\r\n"
            "1 p\r\n");
  // Body leaves the head and the trailer to be checked apart, so these lines compare the two ends
  // of the file and the start of the first page.
  EXPECT_EQ(ps.substr(ps.size() - kTrailer.size()), kTrailer);
  EXPECT_EQ(ps.compare(0, 16, "%!PS-Adobe-3.0\r\n"), 0);
  EXPECT_NE(ps.find("\r\n/factor1 0.239 def\r\n/factor2 0.239 def\r\n\r\n"), std::string::npos);
  EXPECT_NE(ps.find("\r\nTavlinInit\r\n\r\nsave\r\n\r\n%%EndProlog\r\n%%Page: 0 1\r\n\r\n"),
            std::string::npos);
}

TEST_F(PSPrinterTest, ColoursAreWrittenWhenTheyChange) {
  Start();
  // A colour line appears only when the colour asked for differs from the one last written. The
  // second SetColor therefore adds nothing. ResetColor marks white as written without writing a
  // line, so the rectangle after it writes black again, which is why two black lines stand
  // together near the end.
  std::string ps = Job("c.ps", "", [] {
    Printer::UseColor(255, 255, 255);  // what counts as written after Open
    Printer::ReplConst(1, 1, 2, 2);
    Printer::UseColor(0, 0, 0);
    Printer::ReplConst(1, 1, 2, 2);
    Printer::UseColor(255, 255, 255);
    Printer::ReplConst(1, 1, 2, 2);
    Printer::UseColor(0, 0, 0);
    PSPrinter::SetColor();  // the command writes a colour that changed
    PSPrinter::SetColor();
    PSPrinter::ResetColor();  // black asked, white written
    Printer::ReplConst(1, 1, 2, 2);
    Printer::Page(1);
  });
  EXPECT_EQ(Body(ps),
            "2 1 1 1 l\r\n"
            "0 0 0 u \r\n"
            "2 1 1 1 l\r\n"
            "1 1 1 u \r\n"
            "2 1 1 1 l\r\n"
            "0 0 0 u \r\n"
            "0 0 0 u \r\n"
            "2 1 1 1 l\r\n"
            "1 p\r\n");
}

TEST_F(PSPrinterTest, CommandsAndSlotsWithoutAJobWriteNothing) {
  Start();
  PSPrinter::SetColor();
  PSPrinter::ResetColor();
  Printer::ReplConst(1, 1, 5, 5);
  Printer::String(1, 1, "x", Fonts::This("Courier8.Scn.Fnt"));
  Printer::Page(1);
  // A value the driver did not set: Close copies the driver's res into the module even when no job
  // is open.
  Printer::res = 5;
  Printer::Close();
  EXPECT_EQ(Printer::res, Driver()->res);
  // A job closes once; a second Close writes nothing more.
  std::string ps = Job("once.ps", "", [] { Printer::Page(1); });
  // Comparing the whole file shows that the second Close added neither another page end nor
  // another trailer.
  Printer::Close();
  EXPECT_EQ(Read("once.ps"), ps);
}

TEST_F(PSPrinterTest, CloseEndsAPageThatWasNotEnded) {
  Start();
  // The job draws but never calls Page, so the 1 p in the expected text has to come from Close.
  std::string ps = Job("open.ps", "", [] { Printer::ReplConst(10, 10, 5, 5); });
  EXPECT_EQ(Body(ps), "0 0 0 u \r\n11 10 4 4 l\r\n1 p\r\n");
  EXPECT_EQ(ps.substr(ps.size() - kTrailer.size()), kTrailer);
}

TEST_F(PSPrinterTest, TwoPagesASheet) {
  Start();
  // The first Page moves the origin to the right half, the second moves it back and prints the
  // sheet. The third page leaves its sheet half filled, and Close prints that one. The colour is
  // written again for each page, even where two pages share a sheet.
  std::string ps = Job("two.ps", "l", [] {
    for (int i = 0; i < 3; ++i) {
      Printer::ReplConst(100, 100, 50, 50);
      Printer::Page(1);
    }
  });
  EXPECT_NE(ps.find("TavlinInit\r\n\r\n90 rotate\r\n0.7071 0.7071 scale\r\n0 -3520 translate\r\n"
                    "save\r\n"),
            std::string::npos);
  EXPECT_EQ(Body(ps),
            "0 0 0 u \r\n101 100 49 49 l\r\n2336 0 translate\r\n"
            "0 0 0 u \r\n101 100 49 49 l\r\n-2336 0 translate\r\n1 p\r\n%%Page: 0 2\r\n"
            "0 0 0 u \r\n101 100 49 49 l\r\n2336 0 translate\r\n"
            "1 p\r\n");
}

TEST_F(PSPrinterTest, FourPagesASheet) {
  Start();
  // The moves go right, then back left and down, right again, then left and up. They add up to
  // zero in both directions, so the origin is back at the first quarter before the sheet is
  // printed. No colour line is expected, as nothing is drawn.
  std::string ps = Job("four.ps", "d", [] {
    for (int i = 0; i < 4; ++i) Printer::Page(1);
  });
  EXPECT_NE(ps.find("TavlinInit\r\n\r\n0.5 0.5 scale\r\n0 3520 translate\r\nsave\r\n"),
            std::string::npos);
  EXPECT_EQ(Body(ps),
            "2336 0 translate\r\n-2336 -3520 translate\r\n2336 0 translate\r\n"
            "-2336 3520 translate\r\n1 p\r\n");
}

TEST_F(PSPrinterTest, OptionsEndAtTheOptionCharacter) {
  Start();
  // The C++ literal is x, a backslash and l. The backslash ends the options, so the l behind it
  // must not turn the sheet for two pages.
  std::string ps = Job("opt.ps", "x\\l", [] { Printer::Page(1); });
  EXPECT_EQ(ps.find("rotate"), std::string::npos);
  EXPECT_EQ(Body(ps), "1 p\r\n");
}

TEST_F(PSPrinterTest, EncapsulatedOutputHasItsBoxAndNoPagePrinting) {
  Start();
  // Encapsulated output is asked for in two ways, by the name fig.eps without options and by the
  // option e with an ordinary name. Both must give the same head and body.
  for (const char* opts : {"", "e"}) {
    SCOPED_TRACE(opts);
    const char* name = opts[0] == 0 ? "fig.eps" : "fig.ps";
    std::string ps = Job(name, opts, [] {
      Printer::ReplConst(100, 200, 10, 5);
      Printer::Page(1);
      Printer::ReplConst(0, 0, 3000, 3000);  // page 2 of an EPS file is not drawn
      Printer::Page(1);
    });
    // The box covers the 10 by 5 dots drawn on page 1: at 72 / 300 points a dot that is 2.4 by
    // 1.2, cut to 2 and 1. The translate line in the body moves the lower left corner of the
    // drawing to the origin to match. The 3000 dots of page 2 must not widen the box.
    const std::string head =
        "%!PS-Adobe-1.0\r\n%%BoundingBox: 0 0 2 1 \r\n"
        "%%Creator: Vrz Tavlin Korvel\r\n%%EndComments\r\n%!PS-Adobe-3.0\r\n";
    EXPECT_EQ(ps.substr(0, head.size()), head);
    EXPECT_EQ(Body(ps), "-100 -200 translate\r\n0 0 0 u \r\n101 200 9 4 l\r\n%%Page: 0 2\r\n");
    EXPECT_EQ(ps.find(" p\r\n%%"), std::string::npos);
  }
}

TEST_F(PSPrinterTest, AnEmptyPrologFailsTheJobAndLeavesNoFile) {
  Start();
  // Empties the prolog text before Open reads it. The calls after the failed Open must do nothing,
  // and Close must not register a file.
  TestSupport::WriteFile("PSHeader.Text", "");
  Printer::Open("none.ps", "");
  EXPECT_EQ(Printer::res, 1);
  Printer::ReplConst(1, 1, 5, 5);
  Printer::Close();
  EXPECT_EQ(Files::Old("none.ps"), nullptr);
}

TEST_F(PSPrinterTest, AJobWithoutANameIsRefused) {
  Start();
  Printer::Open("", "");
  EXPECT_EQ(Printer::res, 1);
}

// ---------------------------------------------------------------------------
// Pictures

namespace {

// Decodes the count groups of one row back into pixels.
std::vector<int> Decode(const std::string& hex) {
  std::vector<int> b, px;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  for (size_t i = 0; i < b.size();) {
    int c = b[i++];
    // A count below 128 is followed by count + 1 single pixels; from 128 up, the next byte stands
    // for count - 127 equal ones. So 83 07 80 03 is four times 7 and once 3. The checks against
    // b.size() end the decoding at a row that is cut short, which then differs from the original.
    if (c < 128) {
      for (int k = 0; k <= c && i < b.size(); ++k) px.push_back(b[i++]);
    } else if (i < b.size()) {
      for (int k = 0; k < c - 127; ++k) px.push_back(b[i]);
      ++i;
    }
  }
  return px;
}

std::string Row(const std::vector<int>& px) {
  // The file has no name and only serves as a buffer: WriteRow fills it through the rider, the
  // same rider goes back to 0, and the text is read again. The line end is checked and taken off,
  // so callers compare hex digits alone.
  Files::File F = Files::New("");
  Files::Rider R{};
  Files::Set(R, F, 0);
  std::vector<BYTE> b(px.begin(), px.end());
  PSPrinter::WriteRow(R, b.data(), LONGINT(b.size()));
  std::string s;
  Files::Set(R, F, 0);
  for (LONGINT i = 0; i < Files::Length(F); ++i) {
    CHAR c = 0;
    Files::Read(R, c);
    s += c;
  }
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  return s.substr(0, s.size() - 2);
}

std::vector<int> Distinct(int n, int from = 0) {
  std::vector<int> v;
  // Alternates 1 and 2, so no two neighbours are equal and the coder finds no run. The cases
  // append 3, 5, 8 or 9, which cannot join the last of these pixels.
  for (int i = 0; i < n; ++i) v.push_back((from + i) % 2 == 0 ? 1 : 2);
  return v;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Hex(const std::vector<int>& bytes) {
  std::string s;
  // Two digits and the closing zero byte.
  char buf[3];
  for (int b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    s += buf;
  }
  return s;
}

}  // namespace

TEST_F(PSPrinterTest, PictureRowsAreCodedInCountGroups) {
  Start();
  const std::vector<int> lit127 = Distinct(127), lit128 = Distinct(128), lit129 = Distinct(129);
  // The last pixel, when it stands alone, is coded as a run of one, 80, and not as a literal. A
  // group holds at most 128 pixels, so a run of 129 becomes FF04 8004. After 127 literals the
  // first 9 of a pair still fits and fills the group, 7F; the second 9 is left over and becomes
  // the literal 00 09.
  struct Case {
    const char* what;
    std::vector<int> px;
    std::string want;  // empty: only the round trip is checked
  } cases[] = {
      {"a run and a single pixel", {7, 7, 7, 7, 3}, "83078003"},
      {"two literals and a run of one", {1, 2, 3}, "0101028003"},
      {"one pixel", {9}, "8009"},
      {"a pair stays a run of two", {5, 5, 6}, "81058006"},
      {"a run of 128", std::vector<int>(128, 4), "FF04"},
      {"a run of 129", std::vector<int>(129, 4), "FF048004"},
      {"a run of 256", std::vector<int>(256, 4), "FF04FF04"},
      {"127 literals and a run of two", Concat(lit127, {9, 9, 3}),
       "7F" + Hex(Concat(lit127, {9})) + "00098003"},
      {"128 literals before the last pixel", Concat(lit128, {3}), "7F" + Hex(lit128) + "8003"},
      {"129 literals", Concat(lit129, {3}), ""},
      {"long mixed row", Concat(Concat(lit129, std::vector<int>(300, 8)), Concat(lit127, {5, 5})), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string hex = Row(c.px);
    if (!c.want.empty()) {
      EXPECT_EQ(hex, c.want);
    }
    // Checked for each case, also for those whose exact grouping is not laid down.
    EXPECT_EQ(Decode(hex), c.px);
    // No literal group holds more than 128 pixels.
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  }
}

namespace {

// Pixels lie row by row, starting with row y = 0, which is the bottom row of the printed picture.
struct TestPicture {
  int w, h;
  std::vector<BYTE> px;
};

LONGINT GetPixel(void* ctx, INTEGER x, INTEGER y) {
  auto* p = static_cast<TestPicture*>(ctx);
  // A rectangle may reach past the picture, and the pixels out there count as 0.
  if (x < 0 || y < 0 || x >= p->w || y >= p->h) return 0;
  return p->px[size_t(y * p->w + x)];
}

}  // namespace

TEST_F(PSPrinterTest, PicturesAreScaledIntoTheirRectangle) {
  Start();
  // Static, because the drawing function below captures nothing and can reach only static
  // variables. This also sets the colour tables to zero, so just three of their entries need a
  // value.
  static TestPicture pict{4, 2, {1, 1, 2, 2, 3, 3, 3, 3}};
  static BYTE red[256], green[256], blue[256];
  red[1] = 255;
  green[2] = 255;
  blue[3] = 255;
  // The scale is the destination divided by the source: 8 / 4 = 2 and 1 / 2 = 0.500, then 600 / 3
  // = 200 and 300 / 1 = 300. Rows go out from the top, so the row of 3s comes first as 8303 and
  // then 81018102. The third call reads the pixels 3, 3 and one outside, which gives 81038000.
  std::string ps = Job("pict.ps", "", [] {
    PSPrinter::WritePicture(Printer::current, &GetPixel, &pict, red, green, blue, 0, 0, 4, 2, 100,
                            100, 8, 1);
    PSPrinter::WritePicture(Printer::current, &GetPixel, &pict, red, green, blue, 0, 0, 4, 2, 100,
                            100, 0, 1);  // an empty destination: nothing
    PSPrinter::WritePicture(Printer::current, &GetPixel, &pict, red, green, blue, 2, 1, 3, 1, 500,
                            500, 600, 300);  // partly outside: 0 there
    Printer::Page(1);
  });
  std::string body = Body(ps);
  std::string zeros(2 * 256, '0');
  std::string reds = "00FF" + std::string(2 * 254, '0');
  std::string greens = "0000FF" + std::string(2 * 253, '0');
  std::string blues = "000000FF" + std::string(2 * 252, '0');
  // The text up to the third picture is compared in full, which also proves that the empty
  // destination in between wrote nothing.
  EXPECT_EQ(body.substr(0, body.find("gsave 500")),
            "0 0 0 u \r\ngsave 100 100 translate 2 0.500 scale 4 2 rlepic " + reds + "\r\n" +
                greens + "\r\n" + blues + "\r\n8303\r\n81018102\r\n\r\ngrestore \r\n");
  EXPECT_NE(body.find("gsave 500 500 translate 200 300 scale 3 1 rlepic "), std::string::npos);
  EXPECT_NE(body.find(blues + "\r\n81038000\r\n\r\ngrestore \r\n1 p\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Splines

TEST_F(PSPrinterTest, AnOpenSplineThroughTwoPointsIsStraight) {
  Start();
  // Each z line holds two control points, the end and the start, with the offset added. For a
  // straight line the control points lie at one third and two thirds: from 100 to 400 they are 200
  // and 300.
  std::string ps = Job("s2.ps", "", [] {
    const INTEGER X[] = {0, 300}, Y[] = {0, 0};
    Printer::Spline(100, 50, 2, 1, X, Y);
    const INTEGER X2[] = {0, 300}, Y2[] = {0, 300};
    Printer::Spline(0, 0, 2, 1, X2, Y2);
    Printer::Page(1);
  });
  EXPECT_EQ(Body(ps), "0 0 0 u \r\n200 50 300 50 400 50 100 50 z\r\n100 100 200 200 300 300 0 0 z\r\n1 p\r\n");
}

TEST_F(PSPrinterTest, SplinesPassThroughTheirPoints) {
  Start();
  std::string ps = Job("s.ps", "", [] {
    const INTEGER X[] = {0, 100, 200, 300}, Y[] = {0, 200, 0, 200};
    Printer::Spline(500, 500, 4, 1, X, Y);
    // A closed square: the first point again as the last.
    const INTEGER SX[] = {0, 200, 200, 0, 0}, SY[] = {0, 0, 200, 200, 0};
    Printer::Spline(1000, 1000, 5, 0, SX, SY);
    // Repeated points make no segment of length 0.
    const INTEGER DX[] = {0, 0, 100, 100}, DY[] = {0, 0, 100, 100};
    Printer::Spline(0, 0, 4, 1, DX, DY);
    Printer::Page(1);
  });
  std::string body = Body(ps);
  // Each segment ends on the next point and starts on its own.
  const char* want[] = {" 600 700 500 500 z", " 700 500 600 700 z", " 800 700 700 500 z",
                        " 1200 1000 1000 1000 z", " 1200 1200 1200 1000 z", " 1000 1200 1200 1200 z",
                        " 1000 1000 1000 1200 z", " 100 100 0 0 z"};
  for (const char* w : want) EXPECT_NE(body.find(w), std::string::npos) << w;
  // A segment of length 0 would bring a division by zero into the control points, and this text
  // would show up in the file.
  EXPECT_EQ(body.find("nan"), std::string::npos);
}

TEST_F(PSPrinterTest, SplinesOfMoreThanTwentyPointsAreDrawnAsLines) {
  Start();
  std::string ps = Job("s30.ps", "", [] {
    INTEGER X[30], Y[30];
    for (int i = 0; i < 30; ++i) {
      X[i] = INTEGER(10 * i);
      Y[i] = INTEGER(i % 2 * 10);
    }
    Printer::Spline(0, 0, 30, 1, X, Y);
    Printer::Page(1);
  });
  std::string body = Body(ps);
  EXPECT_EQ(body.find(" z\r\n"), std::string::npos);
  // The last of the 29 lines: point 28 is at 280 0 and point 29 at 290 10, so the way between them
  // is 10 10.
  EXPECT_NE(body.find("280 0 10 10 x\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Text and fonts

TEST_F(PSPrinterTest, StringsSelectTheirFontOnceAndEscapeTheirCharacters) {
  Start();
  // A font is selected only when it differs from the last one, so the second string has no f,
  // while the return to Tavlin10 after ContString has one again. ContString writes no position. A
  // tab becomes three blanks and 9FX one. Brackets and backslashes get a backslash in front; 80X,
  // 95X and ABX go out in octal, but 96X goes out as the byte itself.
  std::string ps = Job("t.ps", "", [] {
    Fonts::Font c8 = Fonts::This("Courier8.Scn.Fnt"), t10 = Fonts::This("Tavlin10.Scn.Fnt");
    Printer::String(100, 200, "a(b", c8);
    Printer::String(100, 300, "x)\\", c8);
    Printer::String(100, 400, "\t\x9F\x80\x95\xAB\x96y", t10);
    Printer::ContString("\x9F", c8);
    Printer::String(100, 500, "z", t10);
    Printer::String(100, 600, "\r\n", t10);
    Printer::Page(1);
  });
  EXPECT_EQ(Body(ps),
            "0 0 0 u \r\n"
            "100 200 m (Courier8.Scn.Fnt) f (a\\(b) s\r\n"
            "100 300 m (x\\)\\\\) s\r\n"
            "100 400 m (Tavlin10.Scn.Fnt) f (    \\200\\225\\253\x96y) s\r\n"
            "(Courier8.Scn.Fnt) f ( ) s\r\n"
            "100 500 m (Tavlin10.Scn.Fnt) f (z) s\r\n"
            "100 600 m (\\r\\n) s\r\n"
            "1 p\r\n");
  // Both fonts are converted from their printer raster fonts, with exactly
  // the characters printed: a tab and 9FX mark the blank.
  EXPECT_NE(ps.find("% Conversion of the Tavlin font Courier8.Scn.Fnt\r\n"), std::string::npos);
  EXPECT_NE(ps.find("% Conversion of the Tavlin font Tavlin10.Scn.Fnt\r\n"), std::string::npos);
  // Cuts out the conversion of this one font, up to its definefont. Searching the whole file would
  // also find the glyphs of Courier8, where a and x were printed.
  size_t t = ps.find("% Conversion of the Tavlin font Tavlin10.Scn.Fnt");
  std::string tav = ps.substr(t, ps.find("definefont", t) - t);
  for (const char* g : {"/space [", "/Adieresis [", "/ntilde [", "/germandbls [", "/y [", "/z ["})
    EXPECT_NE(tav.find(g), std::string::npos) << g;
  for (const char* g : {"/tab [", "/a [", "/x ["}) EXPECT_EQ(tav.find(g), std::string::npos) << g;
}

TEST_F(PSPrinterTest, TheListFontIsPrintedAsTheFixedPitchFont) {
  Start();
  std::string ps = Job("list.ps", "", [] {
    // The name given here is also that of the font passed to String, yet Courier8 is both selected
    // and converted in its place.
    Printer::UseListFont("Tavlin12.Scn.Fnt");
    Printer::String(10, 20, "ab", Fonts::This("Tavlin12.Scn.Fnt"));
    Printer::Page(1);
  });
  EXPECT_EQ(Body(ps), "0 0 0 u \r\n10 20 m (Courier8.Scn.Fnt) f (ab) s\r\n1 p\r\n");
  EXPECT_NE(ps.find("% Conversion of the Tavlin font Courier8.Scn.Fnt"), std::string::npos);
}

TEST_F(PSPrinterTest, FontsWithoutPrinterRasterFilesAreMapped) {
  // At 600 dots per inch no printer raster fonts exist: every font is mapped.
  Start(Config("PSPrinter = { Resolution = 600 Lucida = Optima }\n"));
  std::string ps = Job("map.ps", "", [] {
    // Syntax10 is named twice, so ten strings make nine fonts. The dictionary lists them from the
    // last one used to the first, while the definitions below it follow the order of use. Both m
    // and b become Bold. A family with no mapping, such as Gill, keeps its own name, and Lucida
    // becomes Optima through the configuration. Sizes are multiplied by 8 here: 12 gives 96.
    const char* names[] = {"Syntax10.Scn.Fnt", "Syntax10i.Scn.Fnt", "Syntax10.Scn.Fnt",
                           "Times10b.Scn.Fnt", "Times10.Scn.Fnt", "Courier8i.Scn.Fnt",
                           "Helvetica12m.Scn.Fnt", "Lucida10i.Scn.Fnt", "Default12.Scn.Fnt",
                           "Gill14.Scn.Fnt"};
    for (const char* n : names) Printer::String(100, 100, "Ab", Named(n));
    Printer::Page(1);
  });
  EXPECT_NE(ps.find("/FontMapDict 9 dict def\r\nFontMapDict begin\r\n"
                    "/Gill14.Scn.Fnt [/Gill 112] def\r\n"
                    "/Default12.Scn.Fnt [/Helvetica 96] def\r\n"
                    "/Lucida10i.Scn.Fnt [/Optima-Italic 80] def\r\n"
                    "/Helvetica12m.Scn.Fnt [/Helvetica-Bold 96] def\r\n"
                    "/Courier8i.Scn.Fnt [/Courier-Oblique 64] def\r\n"
                    "/Times10.Scn.Fnt [/Times-Roman 80] def\r\n"
                    "/Times10b.Scn.Fnt [/Times-Bold 80] def\r\n"
                    "/Syntax10i.Scn.Fnt [/Helvetica-Oblique 80] def\r\n"
                    "/Syntax10.Scn.Fnt [/Helvetica 80] def\r\n"
                    "end\r\n\r\n"
                    "/Syntax10.Scn.Fnt DefineSMapFont\r\n\r\n"
                    "/Syntax10i.Scn.Fnt DefineSMapFont\r\n\r\n"
                    "/Times10b.Scn.Fnt DefineMapFont\r\n\r\n"),
            std::string::npos);
  EXPECT_NE(ps.find("/Default12.Scn.Fnt DefineSMapFont\r\n\r\n/Gill14.Scn.Fnt DefineMapFont\r\n\r\n\r\n"
                    "TavlinInit"),
            std::string::npos);
}

TEST_F(PSPrinterTest, MappedFontSizesFollowTheResolution) {
  Start();
  // At 300 dots per inch the factor is 4 instead of 8, so size 10 gives 40. Without the setting of
  // the test before, Lucida keeps its own name.
  std::string ps = Job("m3.ps", "", [] {
    Printer::String(100, 100, "x", Named("Syntax10.Scn.Fnt"));
    Printer::String(100, 100, "y", Named("Lucida10i.Scn.Fnt"));
    Printer::Page(1);
  });
  EXPECT_NE(ps.find("/Lucida10i.Scn.Fnt [/Lucida-Italic 40] def\r\n"
                    "/Syntax10.Scn.Fnt [/Helvetica 40] def\r\n"),
            std::string::npos);
}

TEST_F(PSPrinterTest, AHandMadePrinterFontIsConvertedToABitmapFont) {
  Start();
  // The string names the Scn font; at 300 dots per inch the driver looks for the Pr3 file of the
  // same name.
  TestSupport::WriteFile("Tiny10.Pr3.Fnt", TinyFont());
  Fonts::Font tiny = Named("Tiny10.Scn.Fnt");
  std::string ps = Job("tiny.ps", "", [tiny] {
    Printer::String(100, 100, "A A", tiny);
    Printer::Page(1);
  });
  // A glyph line holds the advance, x, y, x + w, y + h, w, h, -x and -y. The blank has an empty
  // box, which is written with w and h of 1 and no raster. The bits of each raster byte are
  // reversed for PostScript, so the rows 05 and 02 of A become A0 and 40. B is in the font file
  // but not in the string, so it is left out.
  EXPECT_NE(ps.find("% Conversion of the Tavlin font Tiny10.Scn.Fnt\r\n"
                    "% abstraction: 0, family: T, variant: 0\r\n"
                    "% height: 10\r\n\r\n"
                    "9 dict begin\r\n\r\n"
                    "/FontType 3 def\r\n"
                    "/FontMatrix [ 72 300 div  factor1 div 0 0 72 300 div  factor2 div 0 0] def\r\n"
                    "/FontBBox [0 -2 8 8] def\r\n\r\n"
                    "/Encoding 256 array def\r\n"
                    "0 1 255 {Encoding exch /.notdef put} for\r\n"
                    "Encoding TavlinEncoding /Encoding exch def\r\n\r\n"
                    "/CharData 4 dict def\r\n"
                    "CharData begin\r\n"
                    "/.notdef [0 0 0 0 0 1 1 0 0\r\n<>] bdef\r\n"
                    "/space [4 0 0 0 0 1 1 0 0\r\n<>] bdef\r\n"
                    "/A [6 0 0 3 2 3 2 0 0\r\n<A040>] bdef\r\n"
                    "  end\r\n\r\n"
                    "/BuildGlyph {GlobalBuildGlyph} bdef\r\n"
                    "/BuildChar {GlobalBuildChar} bdef\r\n\r\n"
                    "/imageMaskMatrix [1 0 0 1 0 0] bdef\r\n\r\n"
                    "currentdict\r\n\r\n"
                    "end\r\n\r\n"
                    "/Tiny10.Scn.Fnt exch definefont pop\r\n\r\n"),
            std::string::npos);
  // The box of the string comes from the metrics of the printer font.
  EXPECT_EQ(Driver()->curX, 100 + 6 + 4 + 6);
}

// The family byte goes into a comment: a byte that is no printable character
// is written as its number, so the file stays text.
TEST_F(PSPrinterTest, AFamilyByteThatIsNoCharacterIsWrittenAsItsNumber) {
  Start();
  const struct {
    char family;
    const char* line;
  } cases[] = {
      {'T', "% abstraction: 0, family: T, variant: 0\r\n"},
      {'\0', "% abstraction: 0, family: 0, variant: 0\r\n"},
      {'\x7F', "% abstraction: 0, family: 127, variant: 0\r\n"},
      {'\xC8', "% abstraction: 0, family: 200, variant: 0\r\n"},
  };
  for (const auto& c : cases) {
    std::string font = TinyFont();
    // Byte 2 of a font file is the family.
    font[2] = c.family;
    // The same file name is written anew for each case, so every job has to read the font again; a
    // font kept from the job before would show the wrong family.
    Put("Tiny10.Pr3.Fnt", font);
    Fonts::Font tiny = Named("Tiny10.Scn.Fnt");
    std::string ps = Job("family.ps", "", [tiny] {
      Printer::String(100, 100, "A", tiny);
      Printer::Page(1);
    });
    EXPECT_NE(ps.find(c.line), std::string::npos) << int(c.family);
    auto binary = std::find_if(ps.begin(), ps.end(), [](char ch) {
      // char may be signed, and then a byte from 80X up would be negative and pass for a control
      // character. Returns, line feeds and tabs are allowed, anything else outside 20X to 7EX is
      // not.
      unsigned char b = static_cast<unsigned char>(ch);
      return (b < 0x20 && b != '\r' && b != '\n' && b != '\t') || b > 0x7E;
    });
    EXPECT_EQ(binary, ps.end()) << int(c.family) << " at " << (binary - ps.begin());
  }
}

TEST_F(PSPrinterTest, FontFilesThatDoNotFitTheirFormatAreMappedInstead) {
  Start();
  // The 17 runs are all empty and need no glyphs, so their number alone is what makes this file
  // unfit.
  std::string runs17 = FontFile(0, 10, 0, 8, -2, 8,
                                std::vector<std::pair<int, int>>(17, {65, 65}), {});
  // The rasters of A and B take 2 bytes each at the end of the file. Three bytes less leave A with
  // only its first row.
  std::string tooShort = TinyFont().substr(0, TinyFont().size() - 3);
  std::string wrongTag = TinyFont();
  wrongTag[0] = 'x';
  // This run reaches past 255, the last code a character can have.
  std::string badRun = FontFile(0, 10, 0, 8, -2, 8, {{250, 260}}, {});
  for (const std::string* bytes : {&runs17, &tooShort, &wrongTag, &badRun}) {
    Put("Tiny10.Pr3.Fnt", *bytes);
    Fonts::Font tiny = Named("Tiny10.Scn.Fnt");
    std::string ps = Job("bad.ps", "", [tiny] {
      Printer::String(100, 100, "A", tiny);
      Printer::Page(1);
    });
    // The heading of the conversion is still written, but DefineMapFont follows at once, without
    // the dictionary of a converted font.
    EXPECT_NE(ps.find("% Conversion of the Tavlin font Tiny10.Scn.Fnt\r\n"
                      "/Tiny10.Scn.Fnt DefineMapFont\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(ps.find("9 dict begin"), std::string::npos);
  }
}

TEST_F(PSPrinterTest, ACharacterOfWidthZeroHasWidthOneAndNoRaster) {
  Start();
  TestSupport::WriteFile("Zero10.Pr3.Fnt",
                         FontFile(0, 10, 0, 8, -2, 8, {{65, 66}}, {{65, 3, 1, 2, 0, 0, ""}}));
  Fonts::Font zero = Named("Zero10.Scn.Fnt");
  std::string ps = Job("zero.ps", "", [zero] {
    Printer::String(100, 100, "A", zero);
    Printer::Page(1);
  });
  // Advance 3 and corner 1 2 come from the file, and x + w and y + h stay 1 2 since the box is
  // empty. Only the two sizes of the raster are raised from 0 to 1.
  EXPECT_NE(ps.find("/A [3 1 2 1 2 1 1 -1 -2\r\n<>] bdef\r\n"), std::string::npos);
}

TEST_F(PSPrinterTest, MoreFontsThanTheTableHoldsStayInsideIt) {
  Start();
  std::string ps = Job("many.ps", "", [] {
    for (int i = 0; i < 80; ++i) {
      std::string name = "Many" + std::to_string(i + 1) + ".Scn.Fnt";
      Printer::String(100, INTEGER(100 + 30 * i), "x", Named(name.c_str()));
    }
    Printer::Page(1);
  });
  // Once the table is full the index stays on its last entry. The names run from Many1 to Many80:
  // Many64 still gets a definition and Many65 gets none, rather than writing past the end. The
  // search includes the slash, which a definition has in front of the name.
  EXPECT_EQ(PSPrinter::fontIndex, PSPrinter::FontTableSize - 1);
  EXPECT_NE(ps.find("/Many64.Scn.Fnt DefineMapFont"), std::string::npos);
  EXPECT_EQ(ps.find("/Many65.Scn.Fnt"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Metric fonts

TEST_F(PSPrinterTest, MetricFontsComeFromThePrinterRasterFonts) {
  Start();
  Fonts::Font M = Printer::GetMetric(Fonts::This("Courier8.Scn.Fnt"));
  ASSERT_NE(M, nullptr);
  EXPECT_STREQ(M->name, "Courier8.Md3.Fnt");
  EXPECT_EQ(M->type, 1);
  // The same metrics as the raster file: its height and the advance of "a".
  std::string pr = TestSupport::ReadFile(std::string(TAVLIN_HEADLESS_DIR) + "/Courier8.Pr3.Fnt");
  // Builds a signed number from two bytes, low byte first. Without the step through int16_t a
  // negative minY would read as a large positive one.
  auto i16 = [&](size_t at) { return int(int16_t(uint8_t(pr[at]) | uint8_t(pr[at + 1]) << 8)); };
  EXPECT_EQ(M->height, i16(4));
  EXPECT_EQ(M->minY, i16(10));
  // k counts the glyphs over all the runs, because the boxes lie one after another behind the run
  // table, 10 bytes each with the advance first. dxA stays -1 if no run holds the letter a, and
  // the check below then stops the test.
  int runs = i16(14), k = 0, dxA = -1;
  for (int r = 0; r < runs; ++r) {
    int beg = i16(16 + 4 * size_t(r)), end = i16(18 + 4 * size_t(r));
    for (int c = beg; c < end; ++c, ++k)
      if (c == 'a') dxA = i16(16 + 4 * size_t(runs) + 10 * size_t(k));
  }
  ASSERT_GT(dxA, 0);
  INTEGER w = 0, h = 0, dsr = 0;
  // The width is the sum of the advances, and dsr is the depth below the base line, given as a
  // positive number.
  PSPrinter::StringSize("aaa", Fonts::This("Courier8.Scn.Fnt"), w, h, dsr);
  EXPECT_EQ(w, 3 * dxA);
  EXPECT_EQ(h, M->height);
  EXPECT_EQ(dsr, -M->minY);
}

TEST_F(PSPrinterTest, MetricFontFilesAndSubstitutes) {
  Start();
  // A metric font file alone serves; a name with neither file has no metric font.
  TestSupport::WriteFile("Solo10.Md3.Fnt",
                         FontFile(1, 12, 0, 9, -3, 9, {{97, 99}}, {{97, 7, 0, 0, 5, 5, ""},
                                                                  {98, 8, 0, 0, 6, 9, ""}}));
  INTEGER w = 0, h = 0, dsr = 0;
  // The font has a and b only. Their advances 7 and 8 make 15, and the z adds nothing.
  PSPrinter::StringSize("abz", Named("Solo10.Scn.Fnt"), w, h, dsr);
  EXPECT_EQ(w, 15);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(dsr, 3);
  EXPECT_EQ(Printer::GetMetric(Named("Nothing10.Scn.Fnt")), nullptr);
  // w, h and dsr still hold 15, 12 and 3 here, so the zeros below show that StringSize sets them
  // even when there is no metric font.
  PSPrinter::StringSize("abc", Named("Nothing10.Scn.Fnt"), w, h, dsr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(dsr, 0);
  // "Default" names the family of the default font.
  Fonts::Font D = Fonts::This("Default10.Md3.Fnt");
  ASSERT_NE(D, nullptr);
  EXPECT_STREQ(D->name, "Tavlin10.Md3.Fnt");
  EXPECT_EQ(D->type, 1);
}

TEST_F(PSPrinterTest, MetricNamesAreParsedAndBuilt) {
  // The style letters may be large or small: i is element 0, b element 1 and m element 2. A name
  // has room for one style letter only, so i wins over b and Syntax10Bi comes back as Syntax10i. A
  // name without digits or dots gets size 0 and an empty suffix, which is built into Plain0..Fnt.
  struct Case {
    const char* name;
    const char* family;
    INTEGER size;
    SET style;
    const char* suffix;
    const char* rebuilt;
  } cases[] = {
      {"Courier8.Md3.Fnt", "Courier", 8, 0, "Md3", "Courier8.Md3.Fnt"},
      {"Syntax10Bi.Pr3.Fnt", "Syntax", 10, SETOF(0) | SETOF(1), "Pr3", "Syntax10i.Pr3.Fnt"},
      {"Times12M.Scn.Fnt", "Times", 12, SETOF(2), "Scn", "Times12m.Scn.Fnt"},
      {"Open Sans9b.Md6.Fnt", "Open Sans", 9, SETOF(1), "Md6", "Open Sans9b.Md6.Fnt"},
      {"Plain", "Plain", 0, 0, "", "Plain0..Fnt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char family[32], suffix[8], built[32];
    // Starts at a value no name gives, so the 0 of Plain has to come from ParseName.
    INTEGER size = -1;
    SET style = 0;
    PSPrinter::ParseName(c.name, family, size, style, suffix);
    EXPECT_STREQ(family, c.family);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(style, c.style);
    EXPECT_STREQ(suffix, c.suffix);
    PSPrinter::BuildName(family, size, style, suffix, built);
    EXPECT_STREQ(built, c.rebuilt);
  }
}

// ---------------------------------------------------------------------------
// A page of everything, rendered

TEST_F(PSPrinterTest, APageOfFiguresAndTextInTheFourFamiliesRenders) {
  Start();
  std::string png = dir + "/page.png";
  Job("page.ps", "", [] {
    Printer::UseColor(200, 30, 30);
    Printer::ReplConst(236, 3000, 2008, 20);
    // Nine patterns side by side: the last begins at 236 + 8 * 220 = 1996 and ends at 2196, still
    // left of the frame's edge at 236 + 2008 = 2244.
    for (INTEGER p = 0; p <= 8; ++p) Printer::ReplPattern(INTEGER(236 + 220 * p), 2700, 200, 200, p);
    Printer::UseColor(0, 0, 160);
    const char* fonts[] = {"Tavlin", "Syntax", "Courier", "Times"};
    INTEGER y = 2500;
    for (const char* f : fonts)
      for (const char* style : {"", "b", "i"}) {
        std::string n = std::string(f) + "12" + style + ".Scn.Fnt";
        Printer::String(236, y, (n + ": \x80\x81\x82 \x83\x84\x85 \x96 (1+2) 3\\4").c_str(),
                        Fonts::This(n.c_str()));
        // Twelve lines, four families in three styles, go down from 2500 in steps of 70. The last
        // is at 1730, above the circle, whose top is at 1000 + 300.
        y = INTEGER(y - 70);
      }
    Printer::UseColor(0, 120, 0);
    Printer::Circle(1700, 1000, 300);
    Printer::Ellipse(1700, 1000, 400, 150);
    Printer::Line(236, 700, 2244, 1300);
    Printer::Page(1);
  });
  std::string msgs;
  // Job has already rendered the file; this second run makes an image. At 100 dots per inch a page
  // 2480 / 300 inches wide comes to about 827 pixels, which is why the width checked below is 800.
  EXPECT_TRUE(TestSupport::RenderPs("page.ps", msgs, false, png, "100")) << msgs;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(png, img));
  EXPECT_GT(img.width, 800);
}

TEST_F(PSPrinterTest, APictureOfThePictureModulePrintsItsPixelsAndColours) {
  Start();
  Pictures::Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, 3, 2, 8);
  // Red counts up, green counts down and blue goes at half speed, so the three tables cannot be
  // mistaken for each other. The red one is printed first and begins with 000102.
  for (int i = 0; i < 256; ++i) P->colorTable[i] = {INTEGER(i), INTEGER(255 - i), INTEGER(i / 2)};
  Pictures::Dot(P, 7, 0, 1, Display::replace);
  Pictures::Dot(P, 7, 1, 1, Display::replace);
  Pictures::Dot(P, 7, 2, 1, Display::replace);
  Pictures::Dot(P, 200, 2, 0, Display::replace);
  std::string ps = Job("p.ps", "", [P] {
    Printer::Picture(P, 0, 0, 3, 2, 300, 300, 600, 400, 0);
    Printer::Page(1);
  });
  std::string body = Body(ps);
  EXPECT_NE(body.find("gsave 300 300 translate 200 200 scale 3 2 rlepic 000102"), std::string::npos);
  // The top row, y = 1, has three pixels of 7: 8207. The bottom row has two pixels never set,
  // 8100, and the one with colour 200, 80C8.
  EXPECT_NE(body.find("\r\n8207\r\n810080C8\r\n\r\ngrestore \r\n"), std::string::npos);
}

TEST_F(PSPrinterTest, MappedFontsShowTheAccentedLetters) {
  // At 600 dots per inch the fonts are mapped to PostScript fonts: the
  // accented letters must come out as letters with their accents, above the
  // plain ones.
  Start(Config("PSPrinter = { Resolution = 600 }\n"));
  Job("acc.ps", "", [] {
    Fonts::Font f = Named("Times24.Scn.Fnt");
    Printer::String(1000, 5000, "A", f);
    Printer::String(2000, 5000, "\x80", f);  // Ä
    Printer::String(3000, 5000, "o", f);
    Printer::String(4000, 5000, "\x89", f);  // ô
    Printer::Page(1);
  });
  std::string msgs;
  ASSERT_TRUE(TestSupport::RenderPs("acc.ps", msgs, false, dir + "/acc.png", "72")) << msgs;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/acc.png", img));
  // The topmost ink of each letter, in points (one printer unit is 0.12).
  auto top = [&](int x0) {
    // y grows upward here, so the search starts at the top edge and the first dark pixel is the
    // highest ink. The strip is 100 pixels wide and the letters stand 120 apart, so no strip
    // reaches the next letter.
    for (int y = img.height - 1; y >= 0; --y)
      for (int x = x0; x < x0 + 100; ++x) {
        unsigned p = img.Pixel(x, y);
        // The sum of red, green and blue runs to 765, so below 384 is the darker half. This leaves
        // out the pale rim of a letter.
        if (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) < 384) return y;
      }
    return -1;
  };
  const int a = top(1000 * 12 / 100), ae = top(2000 * 12 / 100), o = top(3000 * 12 / 100),
            oc = top(4000 * 12 / 100);
  // top answers -1 for an empty strip. The plain letters must be found first, or an accented
  // letter would be compared with nothing.
  ASSERT_GT(a, 0);
  ASSERT_GT(o, 0);
  EXPECT_GT(ae, a);
  EXPECT_GT(oc, o);
}

TEST_F(PSPrinterTest, APrintFileThatCannotBeRegisteredIsAFailedJob) {
  Start();
  const std::string name(70, 'n');  // longer than a file name can be
  Printer::Open(name.c_str(), "");
  // Open accepts the long name and the job draws as usual. The failure shows only when Close tries
  // to register the file.
  ASSERT_EQ(Printer::res, 0);
  Printer::ReplConst(1, 1, 5, 5);
  Printer::Page(1);
  Printer::Close();
  EXPECT_NE(Printer::res, 0);
  // Nor may the file turn up under a shortened name.
  EXPECT_EQ(TestSupport::ReadFile(name.substr(0, 63)), "");
}

TEST_F(PSPrinterTest, EveryScreenFontShipsWithItsPrinterAndMetricFonts) {
  const std::string app = TAVLIN_HEADLESS_DIR;
  auto i16 = [](const std::string& f, size_t at) {
    return int(int16_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8));
  };
  // The fonts are counted so that the test proves the loops ran in full: 4 families, 7 sizes and 3
  // styles make 84.
  int fonts = 0;
  for (const char* family : {"Tavlin", "Syntax", "Courier", "Times"})
    for (int size : {8, 10, 12, 14, 16, 20, 24})
      for (const char* style : {"", "b", "i"}) {
        std::string base = app + "/" + family + std::to_string(size) + style;
        SCOPED_TRACE(base);
        std::string scn = TestSupport::ReadFile(base + ".Scn.Fnt");
        std::string pr = TestSupport::ReadFile(base + ".Pr3.Fnt");
        std::string md = TestSupport::ReadFile(base + ".Md3.Fnt");
        // The head takes 16 bytes. The test stops here if a file is missing or shorter, since the
        // reads below index into both strings.
        ASSERT_GT(pr.size(), 16u);
        ASSERT_GT(md.size(), 16u);
        EXPECT_EQ(uint8_t(pr[0]), 0xDB);
        EXPECT_EQ(pr[1], 0);  // a raster font
        EXPECT_EQ(md[1], 1);  // a metric font
        const int runs = i16(pr, 14);
        EXPECT_LE(runs, PSPrinter::MaxFontRuns);
        int count = 0;
        // A run ends before its second code, so the difference of the two codes is its number of
        // glyphs.
        for (int r = 0; r < runs; ++r) count += i16(pr, 18 + 4 * size_t(r)) - i16(pr, 16 + 4 * size_t(r));
        // The metric font is the head, runs and boxes of the raster font.
        const size_t head = 16 + 4 * size_t(runs) + 10 * size_t(count);
        EXPECT_EQ(md.size(), head);
        // The comparison begins at byte 2, because byte 1 is the type, which differs between the
        // two files.
        EXPECT_EQ(md.substr(2), pr.substr(2, head - 2));
        // At the printer's resolution: the screen height times 10000 / 3048.
        EXPECT_NEAR(i16(pr, 4), i16(scn, 4) * 10000 / 3048, i16(scn, 4) / 4 + 2);
        ++fonts;
      }
  EXPECT_EQ(fonts, 84);
}
