// Printing through masks: every figure reaches the printer as one call per
// visible piece of the mask, in the printer's colours and patterns.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PrinterFixture.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Pictures.hpp"
#include "gadgets/Printer3.hpp"

namespace {

// One printer call in flat form. What x to h hold depends on op: "line" keeps its end point in w
// and h, "circle" its radius in both, and "color" puts red, green and blue in x, y and w. Fields
// that an op does not use stay zero or empty, so that Same can compare whole records.
struct Call {
  std::string op;
  int x = 0, y = 0, w = 0, h = 0, n = 0;
  std::string s;
};

// The recorder's lambdas capture nothing, so they reach the running test's vector through this
// pointer. Null switches recording off.
std::vector<Call>* calls;

void Rec(const Call& c) {
  if (calls != nullptr) calls->push_back(c);
}

// A printer at 300 dots per inch that records the calls it gets.
Printer::Printer Recorder(bool metrics) {
  Printer::Printer P = new Printer::PrinterDesc();
  P->InitMetrics = [](Printer::Printer P) { P->Unit = 3048; };
  P->ReplConst = [](Printer::Printer, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    Rec({"fill", x, y, w, h, 0, ""});
  };
  P->ReplPattern = [](Printer::Printer, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER n) {
    Rec({"pattern", x, y, w, h, n, ""});
  };
  P->Line = [](Printer::Printer, INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1) {
    Rec({"line", x0, y0, x1, y1, 0, ""});
  };
  P->Circle = [](Printer::Printer, INTEGER x, INTEGER y, INTEGER r) { Rec({"circle", x, y, r, r, 0, ""}); };
  P->String = [](Printer::Printer, INTEGER x, INTEGER y, const char* s, Fonts::Font) {
    Rec({"string", x, y, 0, 0, 0, s});
  };
  // The destination rectangle takes x to h. The source rectangle has no fields left and goes into
  // s as text, such as "0 0 10 5". The last argument is not recorded.
  P->Picture = [](Printer::Printer, Pictures::PictureDesc*, INTEGER sx, INTEGER sy, INTEGER sw,
                  INTEGER sh, INTEGER dx, INTEGER dy, INTEGER dw, INTEGER dh, INTEGER) {
    Rec({"picture", dx, dy, dw, dh, 0,
         std::to_string(sx) + " " + std::to_string(sy) + " " + std::to_string(sw) + " " +
             std::to_string(sh)});
  };
  P->UseColor = [](Printer::Printer, INTEGER r, INTEGER g, INTEGER b) {
    Rec({"color", r, g, b, 0, 0, ""});
  };
  if (metrics) {
    P->GetMetric = [](Printer::Printer, Fonts::Font f) {
      // Being static, this printer is made on the first request and kept for later ones. It is
      // used for its metrics and is not the installed printer; its unit is set to the recorder's,
      // so widths come out at the same resolution.
      static PSPrinter::PSPrinter ps = PSPrinter::NewPrinter();  // asked for its metric fonts
      ps->Unit = 3048;
      return PSPrinter::GetMetric(ps, f);
    };
  } else {
    // With no metric font, Printer3 has to measure with the scaled screen font. The return type is
    // spelled out because a bare nullptr would give the lambda the type std::nullptr_t.
    P->GetMetric = [](Printer::Printer, Fonts::Font) -> Fonts::Font { return nullptr; };
  }
  return P;
}

class Printer3Test : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    Start();
    ASSERT_NE(Runtime::LoadModule("Printer3"), nullptr);
    // Recording is switched on before the printer is installed, so a call made during installation
    // would be kept too. Tests that need a clean list clear seen themselves.
    calls = &seen;
    Printer::Install(Recorder(false));
  }
  void TearDown() override {
    // Detached first, so that a printer call made during the base class's teardown does not end up
    // in this fixture's vector.
    calls = nullptr;
    PrinterTest::TearDown();
  }

  // The calls of one kind.
  std::vector<Call> Of(const std::string& op) const {
    // The result is a copy in call order and survives a later seen.clear(). Its indices count
    // calls of this kind alone, not positions in seen.
    std::vector<Call> r;
    for (const Call& c : seen)
      if (c.op == op) r.push_back(c);
    return r;
  }

  // A mask of the rectangle with a hole.
  static Display3::Mask Holed(int X, int Y, int W, int H, int hx, int hy, int hw, int hh) {
    Display3::Mask M = new Display3::MaskDesc();
    // The order matters: the mask is opened, then the rectangle added, then the hole taken out.
    // Adding after subtracting would cover the hole again.
    Display3::Open(M);
    Display3::Add(M, INTEGER(X), INTEGER(Y), INTEGER(W), INTEGER(H));
    Display3::Subtract(M, INTEGER(hx), INTEGER(hy), INTEGER(hw), INTEGER(hh));
    return M;
  }

  std::vector<Call> seen;
};

// The colour of black, as the printer gets it.
Call Black() {
  LONGINT r, g, b;
  // Looked up at each call rather than written as constants, so the expected value follows the
  // display's current palette.
  Display::GetColor(Display3::black, r, g, b);
  return {"color", int(r), int(g), int(b), 0, 0, ""};
}

bool Same(const Call& a, const Call& b) {
  return a.op == b.op && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.n == b.n &&
         a.s == b.s;
}

}  // namespace

TEST_F(Printer3Test, PatternsMapToTheNumberedPrinterPatterns) {
  // The three greys share printer pattern 4, ticks gives 5, and an entry of Printer3::Pattern
  // gives its own index.
  struct Case {
    Display::Pattern pat;
    int want;  // -1: a plain fill
  } cases[] = {{Display::grey1, 4}, {Display::grey0, 4}, {Display::grey2, 4},
               {Printer3::Pattern[7], 7}, {Printer3::Pattern[2], 2}, {Display::ticks, 5},
               {Display::solid, -1}, {Printer3::Pattern[0], -1 + 0 * 0}};
  for (const Case& c : cases) {
    seen.clear();
    Printer3::FillPattern(nullptr, Display3::red, c.pat, 0, 0, 10, 20, 30, 40, 0);
    // Entry 0 is recognised by its pattern, and its want value is not used: the -1 would send it
    // to the plain fill branch, while it must print as pattern number 0.
    if (c.pat == Printer3::Pattern[0]) {
      ASSERT_EQ(Of("pattern").size(), 1u);  // entry 0 is a pattern of its own
      EXPECT_EQ(Of("pattern")[0].n, 0);
      continue;
    }
    if (c.want < 0) {
      ASSERT_EQ(Of("fill").size(), 1u);
      EXPECT_EQ(Of("pattern").size(), 0u);
    } else {
      ASSERT_EQ(Of("pattern").size(), 1u);
      EXPECT_EQ(Of("pattern")[0].n, c.want);
    }
  }
}

TEST_F(Printer3Test, FillsThroughAMaskWithAHoleAreOneCallPerVisiblePiece) {
  Display3::Mask M = Holed(0, 0, 100, 100, 40, 40, 20, 20);
  std::vector<Call> pieces;
  // The mask's own enumeration supplies the expected pieces. Fills must match it in number,
  // position and order.
  Display3::EnumRect(M, 10, 10, 80, 80, [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    pieces.push_back({"fill", x, y, w, h, 0, ""});
  });
  Printer3::ReplConst(M, Display3::red, 10, 10, 80, 80, 0);
  std::vector<Call> fills = Of("fill");
  ASSERT_EQ(fills.size(), pieces.size());
  for (size_t i = 0; i < fills.size(); ++i) EXPECT_TRUE(Same(fills[i], pieces[i])) << i;
  long area = 0;
  for (const Call& c : fills) area += long(c.w) * c.h;
  // The list comparison cannot notice pieces that overlap or are missing in both lists, but the
  // sum can: 6400 for the rectangle less 400 for the hole leaves 6000.
  EXPECT_EQ(area, 80L * 80 - 20 * 20);
  // The clip box cuts first; a rectangle outside it prints nothing.
  seen.clear();
  // The clip box is set directly in the mask. The rectangle from 10 to 90 both ways is cut to x 10
  // to 50 and y 10 to 30, hence 40 by 20. The hole starts at y 40, so one piece remains.
  M->cx = 0, M->cy = 0, M->cw = 50, M->ch = 30;
  Printer3::FillPattern(M, Display3::red, Display::grey1, 0, 0, 10, 10, 80, 80, 0);
  ASSERT_EQ(Of("pattern").size(), 1u);
  EXPECT_TRUE(Same(Of("pattern")[0], {"pattern", 10, 10, 40, 20, 4, ""}));
  seen.clear();
  Printer3::ReplConst(M, Display3::red, 60, 60, 10, 10, 0);
  EXPECT_EQ(Of("fill").size(), 0u);
}

TEST_F(Printer3Test, ThePrinterColourIsBlackAfterEveryOperation) {
  Display3::Mask M = Holed(0, 0, 500, 500, 100, 100, 50, 50);
  Fonts::Font f = Fonts::This("Tavlin10.Scn.Fnt");
  // The lambdas below capture these arrays and the mask by reference, so they must outlive the
  // loop that runs them.
  const INTEGER X[] = {10, 200, 300}, Y[] = {10, 20, 300};
  auto ops = std::vector<std::function<void()>>{
      [&] { Printer3::ReplConst(M, Display3::red, 1, 2, 3, 4, 0); },
      [&] { Printer3::Dot(M, Display3::red, 5, 5, 0); },
      [&] { Printer3::FillPattern(M, Display3::green, Display::grey2, 0, 0, 1, 1, 50, 50, 0); },
      [&] { Printer3::Rect(M, Display3::blue, Display::solid, 10, 10, 100, 100, 3, 0); },
      [&] { Printer3::Rect3D(M, Display3::topC, Display3::bottomC, 10, 10, 100, 100, 2, 0); },
      [&] { Printer3::Line(M, Display3::red, Display::solid, 0, 0, 300, 200, 1, 0); },
      [&] { Printer3::Line(M, Display3::red, Display::solid, 0, 0, 300, 200, 5, 0); },
      [&] { Printer3::Poly(M, Display3::red, Display::solid, X, Y, 3, 3, 0, 0); },
      [&] { Printer3::Poly(M, Display3::red, Display::solid, X, Y, 3, 1, SETOF(Display3::filled), 0); },
      [&] { Printer3::Circle(M, Display3::red, Display::solid, 200, 200, 30, 1, 0, 0); },
      [&] { Printer3::Circle(M, Display3::red, Display::solid, 200, 200, 30, 4, 0, 0); },
      [&] { Printer3::Ellipse(M, Display3::red, Display::solid, 200, 200, 30, 10, 1, 0, 0); },
      [&] { Printer3::String(M, Display3::red, 100, 120, f, "Text", 0); },
      [&] { Printer3::CenterString(M, Display3::red, 0, 0, 400, 100, f, "Centred", 0); },
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    seen.clear();
    ops[i]();
    ASSERT_FALSE(seen.empty()) << i;
    // Black has to be the very last call, so a figure that prints something after restoring the
    // colour fails as well. The index in the message tells which entry of ops it was.
    EXPECT_TRUE(Same(seen.back(), Black())) << i;
  }
}

TEST_F(Printer3Test, ThinLines) {
  Printer3::Line(nullptr, Display3::black, Display::solid, 10, 10, 10, 20, 1, 0);
  Printer3::Line(nullptr, Display3::black, Display::solid, 30, 5, 10, 5, 1, 0);
  Printer3::Line(nullptr, Display3::black, Display::solid, 0, 0, 30, 40, 1, 0);
  std::vector<Call> f = Of("fill"), l = Of("line");
  // Two fills come from the straight lines and the third from the diagonal's end. A vertical line
  // from y 10 to 20 is 10 high, leaving out its end pixel; the horizontal one drawn from 30 back
  // to 10 starts at the smaller x and is 20 wide.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_TRUE(Same(f[0], {"fill", 10, 10, 1, 10, 0, ""}));
  EXPECT_TRUE(Same(f[1], {"fill", 10, 5, 20, 1, 0, ""}));
  ASSERT_EQ(l.size(), 1u);
  EXPECT_TRUE(Same(l[0], {"line", 0, 0, 30, 40, 0, ""}));
  EXPECT_TRUE(Same(f[2], {"fill", 30, 40, 1, 1, 0, ""}));  // the end pixel
}

TEST_F(Printer3Test, LinesThroughAMaskAreClippedToEachVisiblePiece) {
  // A diagonal through a square with a hole in its middle: two pieces of the
  // line, each inside the mask, ending where the line meets the hole.
  Display3::Mask M = Holed(0, 0, 100, 100, 40, 40, 20, 20);
  Printer3::Line(M, Display3::black, Display::solid, 0, 0, 100, 100, 1, 0);
  std::vector<Call> l = Of("line");
  ASSERT_FALSE(l.empty());
  for (const Call& c : l) {
    // Every printed stretch stays on the diagonal and outside the hole.
    EXPECT_EQ(c.x, c.y);
    // For a line, w and h are the end point, so this puts the far end on the diagonal too. The
    // values 40 and 60 themselves are allowed below, being the edges of the hole.
    EXPECT_EQ(c.w, c.h);
    for (int v : {c.x, c.w}) EXPECT_FALSE(v > 40 && v < 60) << v;
  }
  bool below = false, above = false;
  for (const Call& c : l) {
    // The two stretches are searched for rather than indexed, so the test does not depend on their
    // order.
    below = below || (c.x == 0 && c.w == 40);
    above = above || (c.x == 60 && c.w == 100);
  }
  EXPECT_TRUE(below);
  EXPECT_TRUE(above);
}

TEST_F(Printer3Test, CirclesAndEllipses) {
  Printer3::Circle(nullptr, Display3::black, Display::solid, 100, 100, 3, 1, SETOF(Display3::filled), 0);
  int middle = 0;
  // The middle row of a filled circle of radius 3 starts at 100 - 3 = 97 and is 2 * 3 = 6 wide. It
  // is expected twice.
  for (const Call& c : Of("fill")) middle += c.y == 100 && c.x == 97 && c.w == 6;
  EXPECT_EQ(middle, 2);
  seen.clear();
  Printer3::Circle(nullptr, Display3::black, Display::solid, 100, 100, 30, 1, 0, 0);
  ASSERT_EQ(Of("circle").size(), 1u);
  EXPECT_TRUE(Same(Of("circle")[0], {"circle", 100, 100, 30, 30, 0, ""}));
  EXPECT_EQ(Of("fill").size(), 0u);
  // Another pattern, or a circle the mask hides in part, is plotted as an
  // ellipse of dots, the mirrored points one unit further out.
  seen.clear();
  Printer3::Circle(nullptr, Display3::black, Display::grey1, 100, 100, 30, 1, 0, 0);
  EXPECT_EQ(Of("circle").size(), 0u);
  EXPECT_GT(Of("pattern").size(), 100u);
  seen.clear();
  Printer3::Ellipse(nullptr, Display3::black, Display::solid, 100, 100, 4, 2, 1, 0, 0);
  // The bounds start beyond reach, so an ellipse that printed no dots would fail the checks. With
  // radii 4 and 2 the dots run from 100 - 4 - 1 = 95 to 104 across and from 100 - 2 - 1 = 97 to
  // 102 upwards.
  int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000;
  for (const Call& c : Of("fill")) {
    EXPECT_EQ(c.w, 1);
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  EXPECT_EQ(minX, 95);
  EXPECT_EQ(maxX, 104);
  EXPECT_EQ(minY, 97);
  EXPECT_EQ(maxY, 102);
  seen.clear();
  // The hole lies well inside the circle and does not touch its outline, yet it is enough to rule
  // out the printer's own circle call.
  Display3::Mask M = Holed(0, 0, 300, 300, 95, 95, 10, 10);
  Printer3::Circle(M, Display3::black, Display::solid, 100, 100, 30, 1, 0, 0);
  EXPECT_EQ(Of("circle").size(), 0u);
  EXPECT_GT(Of("fill").size(), 100u);
}

TEST_F(Printer3Test, StringsPartlyHiddenPrintOnlyTheirVisibleCharacters) {
  Fonts::Font f = Fonts::This("Courier10.Scn.Fnt");
  INTEGER w = 0, h = 0, dsr = 0;
  Printer3::StringSize("a", f, w, h, dsr);
  // A zero width would make an empty hole below, and nothing would be hidden. Courier's characters
  // are equally wide, so character i starts at 100 + i * w and the hole covers exactly "b".
  ASSERT_GT(w, 0);
  // A hole over the second character.
  Display3::Mask M = Holed(0, 0, 2000, 2000, 100 + w, 0, w, 2000);
  Printer3::String(M, Display3::black, 100, 500, f, "abcd", 0);
  std::vector<Call> s = Of("string");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(Same(s[0], {"string", 100, 500, 0, 0, 0, "a"}));
  EXPECT_TRUE(Same(s[1], {"string", 100 + 2 * w, 500, 0, 0, 0, "c"}));
  EXPECT_TRUE(Same(s[2], {"string", 100 + 3 * w, 500, 0, 0, 0, "d"}));
  // Wholly visible: one call.
  seen.clear();
  // At y 3500 the string lies above the mask, which ends at 2000, and must print nothing. The
  // single call counted below therefore comes from the string without a mask.
  Printer3::String(M, Display3::black, 100, 500 + 3000, f, "abcd", 0);
  Printer3::String(nullptr, Display3::black, 100, 500, f, "abcd", 0);
  ASSERT_EQ(Of("string").size(), 1u);
  EXPECT_EQ(Of("string")[0].s, "abcd");
}

TEST_F(Printer3Test, TextIsMeasuredWithTheMetricFontsOrTheScaledScreenFont) {
  Fonts::Font f = Fonts::This("Courier10.Scn.Fnt");
  INTEGER w = 0, h = 0, dsr = 0;
  Printer3::StringSize("abc", f, w, h, dsr);  // no metric font: the screen font scaled
  INTEGER sw = 0, sh = 0, sdsr = 0;
  Display3::StringSize("abc", f, sw, sh, sdsr);
  // Screen pixels become printer units by the ratio of the two units, rounded down: a height of 16
  // would give 160000 / 3048 = 52.
  EXPECT_EQ(h, sh * 10000 / 3048);
  EXPECT_EQ(dsr, sdsr * 10000 / 3048);
  // Installing a second recorder replaces the first, and the same StringSize call now finds metric
  // fonts.
  Printer::Install(Recorder(true));
  Printer3::StringSize("abc", f, w, h, dsr);
  INTEGER mw = 0, mh = 0, mdsr = 0;
  PSPrinter::StringSize("abc", f, mw, mh, mdsr);
  EXPECT_EQ(w, mw);
  EXPECT_EQ(h, mh);
  EXPECT_EQ(dsr, mdsr);
  // Metric and scaled widths agree only roughly. The slack is 4 printer units for each of the
  // three characters, a little more than one screen pixel of about 3.3 units.
  EXPECT_NEAR(w, sw * 10000 / 3048, 3 * 4);
}

TEST_F(Printer3Test, CentredLinesLongerThanTheBufferAreCut) {
  Fonts::Font f = Fonts::This("Courier10.Scn.Fnt");
  // Each word must be at least CenterLine - 1 characters long, or nothing would be cut and the
  // comparison below would fail.
  std::string word(80, 'x');
  Printer3::CenterString(nullptr, Display3::black, 0, 0, 200, 400, f, (word + " " + word).c_str(), 0);
  std::vector<Call> s = Of("string");
  ASSERT_EQ(s.size(), 2u);
  for (const Call& c : s) EXPECT_EQ(c.s, std::string(Printer3::CenterLine - 1, 'x'));
  // y grows upwards, so the first line has the larger y.
  EXPECT_GT(s[0].y, s[1].y);
  seen.clear();
  Printer3::CenterString(nullptr, Display3::black, 0, 0, 2000, 400, f, "short", 0);
  ASSERT_EQ(Of("string").size(), 1u);
}

TEST_F(Printer3Test, PicturesArePrintedPieceByPiece) {
  Pictures::Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, 10, 20, 8);
  // The hole hides the band from y 50 to 100. The picture is enlarged ten times both ways, so the
  // visible bands, 50 and 100 units high, take 5 source rows from row 0 and 10 from row 10.
  Display3::Mask M = Holed(0, 0, 1000, 1000, 0, 50, 1000, 50);
  Printer3::Pict(M, P, 0, 0, 100, 200, 0);
  std::vector<Call> p = Of("picture");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(Same(p[0], {"picture", 0, 0, 100, 50, 0, "0 0 10 5"}));
  EXPECT_TRUE(Same(p[1], {"picture", 0, 100, 100, 100, 0, "0 10 10 10"}));
  // Tiles at screen size in printer units, the clip box as it was after.
  seen.clear();
  // A hole of no size leaves the rectangle whole, so the clip box alone does the cutting. Tiles
  // must stay between its lower corner (5, 6) and the far corner (40, 100) of the area filled.
  Display3::Mask T = Holed(0, 0, 1000, 1000, 0, 0, 0, 0);
  T->cx = 5, T->cy = 6, T->cw = 700, T->ch = 800;
  Printer3::ReplPict(T, P, 0, 0, 0, 0, 40, 100, 0);
  EXPECT_EQ(T->cx, 5);
  EXPECT_EQ(T->cy, 6);
  EXPECT_EQ(T->cw, 700);
  EXPECT_EQ(T->ch, 800);
  p = Of("picture");
  ASSERT_FALSE(p.empty());
  for (const Call& c : p) {
    EXPECT_GE(c.x, 5);
    EXPECT_GE(c.y, 6);
    EXPECT_LE(c.x + c.w, 40);
    EXPECT_LE(c.y + c.h, 100);
  }
  seen.clear();
  // The first four numbers are the source rectangle and the next four the destination. No mask is
  // involved, so one call is expected.
  Printer3::Print(1, 2, 3, 4, 5, 6, 7, 8, P);
  ASSERT_EQ(Of("picture").size(), 1u);
  EXPECT_TRUE(Same(Of("picture")[0], {"picture", 5, 6, 7, 8, 0, "1 2 3 4"}));
}

namespace {

// The threshold is 3 * 128, so a pixel is dark when its channels average below 128. The order of
// the channels does not matter.
bool Dark(unsigned rgb) { return ((rgb >> 16) & 255) + ((rgb >> 8) & 255) + (rgb & 255) < 384; }

unsigned ScreenPixel(int x, int y) {
  uint32_t v;
  // The frame buffer starts with the top row while y counts from the bottom, hence the flip.
  // Pixels take 4 bytes, and the mask drops the high one. There is no bounds check, so the caller
  // must stay on the screen.
  std::memcpy(&v, Display::disp->fb + ((Display::height - 1 - y) * Display::disp->width + x) * 4, 4);
  return v & 0xFFFFFF;
}

// A screen length in printer units.
INTEGER P(int v) { return INTEGER(v * Display::Unit / 3048); }

// Starts inside out, so the first Add sets all four sides. An x1 still at -1 means that no pixel
// was added.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void Add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

}  // namespace

TEST_F(Printer3Test, FiguresAndTextLandWhereTheScreenShowsThem) {
  // This test reads a rendered page instead of recorded calls, and the PostScript printer takes
  // the recorder's place.
  calls = nullptr;
  PSPrinter::Install();
  Fonts::Font f = Fonts::This("Tavlin12.Scn.Fnt");
  // The same figures through the same mask: on the screen, and on paper in
  // printer units. A page rendered at 91.44 dots per inch has one pixel per
  // screen pixel.
  Display::ReplConst(Display3::white, 0, 0, 400, 300, Display::replace);
  Display3::Mask S = Holed(0, 0, 400, 300, 150, 100, 60, 60);
  Display3::Line(S, Display3::black, Display::solid, 20, 20, 380, 280, 1, 0);
  Display3::ReplConst(S, Display3::black, 40, 60, 320, 3, 0);
  Display3::String(S, Display3::black, 30, 250, f, "Printed text", 0);
  Display3::Mask M = Holed(0, 0, P(400), P(300), P(150), P(100), P(60), P(60));
  Printer::Open("cmp.ps", "");
  Printer3::Line(M, Display3::black, Display::solid, P(20), P(20), P(380), P(280), 1, 0);
  Printer3::ReplConst(M, Display3::black, P(40), P(60), P(320), P(3), 0);
  Printer3::String(M, Display3::black, P(30), P(250), f, "Printed text", 0);
  Printer::Page(1);
  Printer::Close();
  std::string msgs;
  // The file is rendered after Close has finished it. At 300 dots of 3048 units an inch has 914400
  // units; divided by the screen unit of 10000 that gives 91.44.
  ASSERT_TRUE(TestSupport::RenderPs("cmp.ps", msgs, false, dir + "/cmp.png", "91.44")) << msgs;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/cmp.png", img));
  auto paper = [&](int x, int y) { return Dark(img.Pixel(x, y)); };
  // Searches a square of 5 by 5 pixels, since rounding in P and in the rendering can shift ink
  // slightly.
  auto near = [&](int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (paper(x + dx, y + dy)) return true;
    return false;
  };
  // Every pixel of the line and the bar on the screen has ink beside it on
  // paper; none of them lies in the hole, on the screen or on paper.
  int figure = 0, matched = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 400; ++x) {
      bool inHole = x >= 150 && x < 210 && y >= 100 && y < 160;
      // On paper the hole is tested 2 pixels in from its edges, for the same rounding. The screen
      // check below uses the exact hole.
      if (x >= 152 && x < 208 && y >= 102 && y < 158) {
        EXPECT_FALSE(paper(x, y)) << x << " " << y;
      }
      if (!Dark(ScreenPixel(x, y))) continue;
      EXPECT_FALSE(inHole);
      ++figure;
      matched += near(x, y);
    }
  // Guards the percentage below, which a nearly empty screen would satisfy without proving
  // anything.
  ASSERT_GT(figure, 300);
  EXPECT_GE(matched, figure * 98 / 100);
  // The text covers the same box.
  Box screen, printed;
  for (int y = 240; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      if (Dark(ScreenPixel(x, y))) screen.Add(x, y);
      if (paper(x, y)) printed.Add(x, y);
    }
  ASSERT_GE(screen.x1, 0);
  EXPECT_NEAR(printed.x0, screen.x0, 2);
  EXPECT_NEAR(printed.x1, screen.x1, 3);
  EXPECT_NEAR(printed.y0, screen.y0, 2);
  EXPECT_NEAR(printed.y1, screen.y1, 2);
}
