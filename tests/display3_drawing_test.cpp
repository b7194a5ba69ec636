// Drawing through masks, read back from the frame buffer: 3D borders, line
// ends, strokes that touch each pixel once, small circles and ellipses,
// filled polygons, centred and broken strings, tiled pictures, and the
// display clip as it was after every call.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "tests/ViewerFixture.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Displays.hpp"

namespace {

using Point = std::pair<int, int>;
using Points = std::set<Point>;

class Display3Test : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Begin();
  }
  void Begin(const std::string& config = "System = { InitCommands = { } }\n") {
    Start("", config);
    Tavlin::conftime = -1;  // read this test's configuration text
    Display3::Body();
    Display3::Init();
    // Distinct colours, so that every pixel tells its palette index.
    for (int i = 0; i < 256; ++i) Display::SetColor(i, i, 255 - i, (i * 37) & 255);
    for (int i = 0; i < 256; ++i) index[Palette(i)] = i;
    Display::ResetClip();
    Clear();
  }
  void Clear(int col = 0) { Display::ReplConst(col, 0, 0, Display::Width, Display::Height, Display::replace); }
  int Idx(int x, int y) {
    auto it = index.find(Pixel(x, y));
    return it == index.end() ? -1 : it->second;
  }
  // The points of the area whose colour is not bg.
  Points Inked(int x0, int y0, int w, int h, int bg = 0) {
    Points p;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (Idx(x, y) != bg) p.insert({x, y});
    return p;
  }
  Display3::Mask NewMask() {
    Display3::Mask M = new Display3::MaskDesc();
    Display3::Open(M);
    return M;
  }
  // A mask of (100, 100, 200, 200) with a hole (150, 150, 50, 50).
  Display3::Mask Holed() {
    Display3::Mask M = NewMask();
    Display3::Add(M, 100, 100, 200, 200);
    Display3::Subtract(M, 150, 150, 50, 50);
    return M;
  }
  std::map<uint32_t, int> index;
};

class HardLookTest : public Display3Test {
 protected:
  void SetUp() override { ViewerSystem::SetUp(); }
};

// First in the file: the configuration text is read once per process.
TEST_F(HardLookTest, YesDarkensTheShadedEdge) {
  Begin("System = { InitCommands = { } }\nGadgets = { Hardlook = yes }\n");
  EXPECT_EQ(Display3::bottomC, 15);
  Display3::bottomC = 3;
  Display3::Commands("Init")();
  EXPECT_EQ(Display3::bottomC, 15);
}

TEST_F(Display3Test, ColourVariables) {
  EXPECT_EQ(Display3::FG, 15);
  EXPECT_EQ(Display3::BG, 0);
  EXPECT_EQ(Display3::topC, 0);
  EXPECT_EQ(Display3::upC, 13);
  EXPECT_EQ(Display3::downC, 12);
  EXPECT_EQ(Display3::groupC, 13);
  EXPECT_EQ(Display3::invertC, 15);
  EXPECT_EQ(Display3::textbackC, 14);
  EXPECT_EQ(Display3::textmode, Display::paint);
  EXPECT_EQ(Display3::selectpat, Display::grey1);
}

TEST_F(Display3Test, Rect3DCornersBelongToTheColumns) {
  Display3::Rect3D(nullptr, 4, 9, 100, 100, 10, 6, 2, Display::replace);
  EXPECT_EQ(Idx(100, 100), 4);  // bottom left
  EXPECT_EQ(Idx(100, 105), 4);  // top left
  EXPECT_EQ(Idx(109, 100), 9);  // bottom right
  EXPECT_EQ(Idx(109, 105), 9);  // top right
  EXPECT_EQ(Idx(104, 100), 9);  // bottom row
  EXPECT_EQ(Idx(104, 105), 4);  // top row
  EXPECT_EQ(Idx(101, 101), 4);  // the inner frame
  EXPECT_EQ(Idx(108, 104), 9);
  EXPECT_EQ(Idx(102, 102), 0);  // inside both
  EXPECT_EQ(Inked(95, 95, 20, 20).size(), 2u * 10 + 2u * 4 + 2u * 8 + 2u * 2);
  // Three wide with width 5: one frame only.
  Clear();
  Display3::Rect3D(nullptr, 4, 9, 200, 100, 3, 10, 5, Display::replace);
  EXPECT_EQ(Idx(201, 104), 0);
  EXPECT_EQ(Idx(200, 104), 4);
  EXPECT_EQ(Idx(202, 104), 9);
  // Filled with no border width left: the whole rectangle takes incol.
  Display3::FilledRect3D(nullptr, 4, 9, 7, 300, 100, 1, 8, 3, Display::replace);
  EXPECT_EQ(Inked(295, 95, 20, 20), Inked(300, 100, 1, 8));
  EXPECT_EQ(Idx(300, 103), 7);
}

// A filled 3D rectangle draws what its border drawn ring by ring and then
// its inside draw: small blocks of wide borders (drawn in one pass), large
// ones and narrow borders, through no mask, a mask with a hole and a
// display clip, in every mode.
TEST_F(Display3Test, FilledRect3DIsItsBorderRingByRingAndThenItsInside) {
  struct Case {
    int x, y, w, h, width;
  } cases[] = {{120, 120, 20, 20, 5}, {140, 145, 21, 13, 4}, {100, 100, 64, 64, 16}, {110, 115, 10, 10, 2}, {150, 100, 40, 40, 3}, {190, 130, 30, 9, 9},
               {130, 170, 65, 30, 6}, {160, 110, 12, 40, 3}, {105, 160, 40, 40, 2}, {250, 250, 7, 7, 3}};
  std::vector<uint32_t> plain, fast;
  auto screen = [] { return std::vector<uint32_t>(reinterpret_cast<uint32_t*>(Display::disp->fb),
                                                  reinterpret_cast<uint32_t*>(Display::disp->fb + Display::disp->fbLen)); };
  for (const Case& c : cases)
    for (int m = 0; m < 3; ++m)
      for (INTEGER mode : {Display::replace, Display::paint, Display::invert}) {
        Display3::Mask M = m == 0 ? nullptr : Holed();
        auto draw = [&](auto how) {
          Clear(40);
          if (m == 2) Display::SetClip(125, 118, 60, 70);
          how();
          Display::ResetClip();
          return screen();
        };
        auto X = INTEGER(c.x), Y = INTEGER(c.y), W = INTEGER(c.w), H = INTEGER(c.h);
        plain = draw([&] {
          int w = std::min({c.w / 2, c.h / 2, c.width});
          Display3::Rect3D(M, 4, 9, X, Y, W, H, INTEGER(c.width), mode);
          Display3::ReplConst(M, 7, INTEGER(X + w), INTEGER(Y + w), INTEGER(W - 2 * w), INTEGER(H - 2 * w), mode);
        });
        fast = draw([&] { Display3::FilledRect3D(M, 4, 9, 7, X, Y, W, H, INTEGER(c.width), mode); });
        ASSERT_TRUE(plain == fast) << c.x << " " << c.y << " " << c.w << "x" << c.h << " width " << c.width
                                   << " mask " << m << " mode " << mode;
      }
}

TEST_F(Display3Test, RectCornersAreDrawnOnce) {
  Display3::Rect(nullptr, 5, Display::solid, 100, 100, 20, 10, 3, Display::invert);
  // Each pixel inverted once; twice would give the background back.
  Points p = Inked(95, 95, 30, 20);
  EXPECT_EQ(p.size(), size_t(20 * 10 - 14 * 4));
  for (auto [x, y] : p) EXPECT_EQ(Pixel(x, y), Palette(0) ^ Palette(5));
}

struct LineCase {
  int x0, y0, x1, y1;
  Points dots;
};

TEST_F(Display3Test, ThinLinesLeaveOutTheirStart) {
  const std::vector<LineCase> cases = {
      {0, 0, 3, 0, {{1, 0}, {2, 0}, {3, 0}}},
      {0, 0, 1, 10, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}}},
      {3, 3, 0, 0, {{2, 2}, {1, 1}, {0, 0}}},
      {0, 0, 0, -2, {{0, -1}, {0, -2}}},
      {5, 5, 5, 5, {}},
  };
  for (const LineCase& c : cases) {
    Clear();
    Display3::Line(nullptr, 6, Display::solid, INTEGER(300 + c.x0), INTEGER(300 + c.y0),
                   INTEGER(300 + c.x1), INTEGER(300 + c.y1), 1, Display::replace);
    Points want;
    for (auto [x, y] : c.dots) want.insert({300 + x, 300 + y});
    EXPECT_EQ(Inked(280, 280, 40, 40), want) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

// Thin lines, polygons and ellipses are drawn a batch of pixels at a time;
// each must come out as drawing its pixels one by one through the mask does
// (Dot for the solid pattern, a pixel of FillPattern for the others), over a
// striped screen, so that paint and invert show too.
class ThinFigureTest : public Display3Test {
 protected:
  using Draw = std::function<void(Display3::Mask M, Display::Pattern pat, INTEGER mode)>;
  std::vector<uint32_t> Screen() {
    const uint32_t* fb = reinterpret_cast<const uint32_t*>(Display::disp->fb);
    return std::vector<uint32_t>(fb, fb + Display::disp->width * Display::disp->height);
  }
  void Stripes() {
    for (int x = 0; x < Display::Width; x += 7) Display::ReplConst(x % 5 + 1, x, 0, 7, Display::Height, Display::replace);
  }
  static void PerDot(Display3::Mask M, LONGINT col, Display::Pattern pat, int x, int y, INTEGER mode) {
    if (pat == nullptr || pat == Display::solid) Display3::Dot(M, col, INTEGER(x), INTEGER(y), mode);
    else Display3::FillPattern(M, col, pat, 0, 0, INTEGER(x), INTEGER(y), 1, 1, mode);
  }
  // Draws fast and slow on the same screen and clip and compares every pixel.
  void Same(const std::string& what, Display3::Mask M, const Draw& fast, const Draw& slow) {
    // Besides the usual patterns, one whose sides are no powers of two.
    static BYTE odd[] = {3, 5, 0b001, 0b110, 0b010, 0b101, 0b011};
    const Display::Pattern pats[] = {Display::solid, Display::grey2, Display::grey1, odd};
    for (Display::Pattern pat : pats)
      for (INTEGER mode : {Display::replace, Display::paint, Display::invert}) {
        Stripes();
        fast(M, pat, mode);
        std::vector<uint32_t> got = Screen();
        Stripes();
        slow(M, pat, mode);
        std::vector<uint32_t> want = Screen();
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i] ? 1 : 0;
        EXPECT_EQ(differ, 0u) << what << ", pattern " << (pat == Display::solid ? "solid" : pat == odd ? "3 by 5" : "grey")
                              << ", mode " << mode;
      }
  }
};

TEST_F(ThinFigureTest, LinesAsTheirDots) {
  struct Ends {
    int x0, y0, x1, y1;
  };
  const std::vector<Ends> lines = {
      {300, 300, 340, 310}, {300, 300, 310, 340}, {300, 300, 290, 340}, {300, 300, 260, 310},
      {300, 300, 260, 290}, {300, 300, 290, 260}, {300, 300, 310, 260}, {300, 300, 340, 290},
      {300, 300, 340, 300}, {300, 300, 300, 340}, {300, 300, 260, 300}, {300, 300, 300, 260},
      {300, 300, 340, 340}, {300, 300, 300, 300}, {300, 300, 301, 300},
      {-2000, -1500, 3000, 2500}, {10, 700, 1020, 5}, {-50, 20, 60, 90}, {1000, 740, 1100, 800},
      {-200, -200, -20, -80}, {2000, 100, 2400, 300}, {32000, 32000, -32000, -31000}};
  Display3::Mask simple = NewMask();
  Display3::Add(simple, 120, 110, 300, 250);
  // More visible pieces than a batch keeps: a board of squares.
  Display3::Mask board = NewMask();
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      if ((i + j) % 2 == 0) Display3::Add(board, INTEGER(100 + 25 * i), INTEGER(100 + 25 * j), 25, 25);
  Display3::Mask clipped = Holed();
  clipped->cx = 130;
  clipped->cy = 120;
  clipped->cw = 150;
  clipped->ch = 160;
  const std::vector<std::pair<const char*, Display3::Mask>> masks = {
      {"none", nullptr}, {"simple", simple}, {"holed", Holed()}, {"board", board}, {"clip box", clipped}};
  for (auto [name, M] : masks)
    for (const Ends& e : lines) {
      std::string what = std::string(name) + " " + std::to_string(e.x0) + "," + std::to_string(e.y0) +
                         " to " + std::to_string(e.x1) + "," + std::to_string(e.y1);
      Same(
          what, M,
          [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
            Display3::Line(m, 9, pat, INTEGER(e.x0), INTEGER(e.y0), INTEGER(e.x1), INTEGER(e.y1), 1, mode);
          },
          [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
            Display3::Bresenham(INTEGER(e.x0), INTEGER(e.y0), INTEGER(e.x1), INTEGER(e.y1),
                                [&](int x, int y) { PerDot(m, 9, pat, x, y, mode); });
          });
    }
  // The display's own clip cuts them too.
  Display::SetClip(200, 250, 120, 60);
  Same("display clip", Holed(),
       [](Display3::Mask m, Display::Pattern pat, INTEGER mode) { Display3::Line(m, 9, pat, 90, 90, 400, 330, 1, mode); },
       [](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
         Display3::Bresenham(90, 90, 400, 330, [&](int x, int y) { PerDot(m, 9, pat, x, y, mode); });
       });
  Display::ResetClip();
}

TEST_F(ThinFigureTest, PolygonsAndEllipsesAsTheirDots) {
  // Closed, with a side of one point, one back over another and one off the screen.
  const INTEGER px[] = {150, 290, 290, 160, 240, 240, -40, 150};
  const INTEGER py[] = {120, 130, 130, 280, 200, 150, 90, 120};
  for (Display3::Mask M : {Display3::Mask(nullptr), Holed()}) {
    std::string where = M == nullptr ? "unmasked" : "holed";
    for (int n : {1, 2, 8})
      Same(
          where + " polygon of " + std::to_string(n), M,
          [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) { Display3::Poly(m, 9, pat, px, py, INTEGER(n), 1, 0, mode); },
          [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
            for (int i = 1; i < n; ++i)
              Display3::Bresenham(px[i - 1], py[i - 1], px[i], py[i], [&](int x, int y) { PerDot(m, 9, pat, x, y, mode); });
          });
    // Ellipses meet themselves at their ends: inverting shows the pixels drawn twice.
    const std::vector<std::array<int, 4>> ellipses = {
        {200, 200, 60, 40}, {175, 175, 0, 30}, {150, 150, 5, 0}, {1000, 20, 90, 70}, {200, 200, 599, 2}};
    for (auto [X, Y, a, b] : ellipses)
      Same(
          where + " ellipse " + std::to_string(a) + " by " + std::to_string(b), M,
          [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
            Display3::Ellipse(m, 9, pat, INTEGER(X), INTEGER(Y), INTEGER(a), INTEGER(b), 1, 0, mode);
          },
          [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
            Display3::EllipseQuadrant(a, b, [&](int64_t x, int64_t y) {
              PerDot(m, 9, pat, int(X - x), int(Y - y), mode);
              PerDot(m, 9, pat, int(X - x), int(Y + y), mode);
              PerDot(m, 9, pat, int(X + x), int(Y - y), mode);
              PerDot(m, 9, pat, int(X + x), int(Y + y), mode);
            });
          });
  }
}

// A ring that the mask lets through whole goes to the display in one call
// where it lies inside the clip; it comes out as its dots drawn one by one,
// in every size up to the largest drawn, at and across the display clip's
// edges, beside and across a mask's hole, and at the ends of the 16-bit range.
TEST_F(ThinFigureTest, RingsAtOnceAsTheirDots) {
  struct Ring {
    int X, Y, a, b;
  };
  std::vector<Ring> rings;
  for (int r = 0; r <= 40; ++r) rings.push_back({400, 380, r, r});
  for (int r : {63, 64, 100, 255, 256, 300, 382, 383, 510, 511, 599}) rings.push_back({500, 384, r, r});
  for (auto [a, b] : {std::pair{1, 37}, {37, 1}, {0, 12}, {12, 0}, {90, 31}, {31, 90}, {599, 5}, {5, 599}})
    rings.push_back({400, 380, a, b});
  // Beside the right and the top edge of the screen, and one pixel over.
  const int W = Display::Width, H = Display::Height;
  for (int d : {0, 1}) {
    rings.push_back({W - 21 + d, 300, 20, 20});
    rings.push_back({300, H - 21 + d, 20, 20});
    rings.push_back({20 - d, 20 - d, 20, 20});
  }
  rings.push_back({32760, 300, 30, 30});
  rings.push_back({300, -32760, 30, 30});
  auto perDot = [](Display3::Mask m, const Ring& r, Display::Pattern pat, INTEGER mode) {
    Display3::EllipseQuadrant(r.a, r.b, [&](int64_t x, int64_t y) {
      PerDot(m, 9, pat, int(r.X - x), int(r.Y - y), mode);
      PerDot(m, 9, pat, int(r.X - x), int(r.Y + y), mode);
      PerDot(m, 9, pat, int(r.X + x), int(r.Y - y), mode);
      PerDot(m, 9, pat, int(r.X + x), int(r.Y + y), mode);
    });
  };
  auto check = [&](const std::string& where, Display3::Mask M, const Ring& r) {
    Same(
        where + " ring " + std::to_string(r.a) + " by " + std::to_string(r.b) + " at " + std::to_string(r.X) + "," +
            std::to_string(r.Y),
        M,
        [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
          if (r.a == r.b) Display3::Circle(m, 9, pat, INTEGER(r.X), INTEGER(r.Y), INTEGER(r.a), 1, 0, mode);
          else Display3::Ellipse(m, 9, pat, INTEGER(r.X), INTEGER(r.Y), INTEGER(r.a), INTEGER(r.b), 1, 0, mode);
        },
        [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) { perDot(m, r, pat, mode); });
  };
  for (const Ring& r : rings) check("unmasked", nullptr, r);
  // Inside a holed mask beside its hole, through it, and across its edge.
  for (const Ring& r : {Ring{125, 125, 20, 20}, Ring{250, 250, 45, 45}, Ring{175, 175, 30, 30}, Ring{160, 160, 20, 20},
                        Ring{290, 200, 20, 20}})
    check("holed", Holed(), r);
  // Through a mask of one rectangle, inside it and across its edges, and
  // through one whose clip box cuts it.
  Display3::Mask simple = NewMask();
  Display3::Add(simple, 120, 110, 300, 250);
  Display3::Mask boxed = NewMask();
  Display3::Add(boxed, 120, 110, 300, 250);
  boxed->cx = 130;
  boxed->cy = 120;
  boxed->cw = 150;
  boxed->ch = 160;
  ASSERT_TRUE(simple->simple && boxed->simple);
  for (const Ring& r : {Ring{200, 200, 40, 40}, Ring{400, 200, 40, 30}, Ring{150, 340, 45, 45}, Ring{270, 235, 200, 200},
                        Ring{900, 600, 20, 20}})
    for (Display3::Mask M : {simple, boxed}) check(M == simple ? "simple" : "boxed", M, r);
  Display::SetClip(300, 300, 200, 100);
  check("simple, clipped", simple, {400, 330, 40, 45});
  LONGINT cx, cy, cw, ch;
  Display::GetClip(cx, cy, cw, ch);
  EXPECT_EQ((std::array<LONGINT, 4>{cx, cy, cw, ch}), (std::array<LONGINT, 4>{300, 300, 200, 100}));
  Display::ResetClip();
  // Inside the mask, at the display clip's edges and one pixel across them.
  for (int d : {0, 1}) {
    Display::SetClip(200, 250, 120, 60);
    check("clipped", nullptr, {230 - d, 280, 30, 29});
    check("clipped", nullptr, {260, 280 + d, 59, 29});
    Display::ResetClip();
  }
}

// An outline that the mask lets through whole and that lies inside the clip
// is drawn by the display in one call; it comes out as the same outline drawn
// dot by dot, as does one that crosses the mask's edge, its hole or the
// display clip and takes the side-by-side way.
TEST_F(ThinFigureTest, OutlinesWhollyInsideAsTheirDots) {
  // An octagon with a spoke from its centre, as the space shooter draws them.
  auto octagon = [](int cx, int cy, int r, std::vector<INTEGER>& xs, std::vector<INTEGER>& ys) {
    const int h = r / 2;
    const int pts[][2] = {{0, 0}, {0, -r}, {h, -r}, {r, -h}, {r, h}, {h, r}, {-h, r}, {-r, h}, {-r, -h}, {-h, -r}, {0, -r}};
    xs.clear();
    ys.clear();
    for (auto& p : pts) {
      xs.push_back(INTEGER(cx + p[0]));
      ys.push_back(INTEGER(cy + p[1]));
    }
  };
  // A zigzag of more points than the display takes in one batch, sides of
  // every octant, of one point and doubling back.
  std::vector<INTEGER> zx, zy;
  for (int i = 0; i < 150; ++i) {
    zx.push_back(INTEGER(110 + (i * 7) % 180 + (i % 3 == 0 ? 0 : i % 5)));
    zy.push_back(INTEGER(110 + (i * 13) % 170 - (i % 4 == 1 ? 3 : 0)));
  }
  Display3::Mask simple = NewMask();
  Display3::Add(simple, 120, 110, 300, 250);
  struct Figure {
    const char* what;
    int cx, cy, r;
    Display3::Mask M;
  };
  const std::vector<Figure> figures = {
      {"unmasked, inside", 400, 300, 40, nullptr},     {"unmasked, off the screen", 20, 300, 40, nullptr},
      {"holed, inside", 125, 125, 20, Holed()},        {"holed, across its hole", 160, 160, 20, Holed()},
      {"holed, across its edge", 290, 200, 20, Holed()}, {"simple, inside", 200, 200, 11, simple},
      {"simple, across its edge", 410, 200, 11, simple}};
  std::vector<INTEGER> xs, ys;
  for (const Figure& f : figures) {
    octagon(f.cx, f.cy, f.r, xs, ys);
    const int n = int(xs.size());
    Same(
        f.what, f.M,
        [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) { Display3::Poly(m, 9, pat, xs.data(), ys.data(), INTEGER(n), 1, 0, mode); },
        [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
          for (int i = 1; i < n; ++i)
            Display3::Bresenham(xs[i - 1], ys[i - 1], xs[i], ys[i], [&](int x, int y) { PerDot(m, 9, pat, x, y, mode); });
        });
  }
  for (Display3::Mask M : {Display3::Mask(nullptr), Holed()})
    Same(
        M == nullptr ? "zigzag" : "zigzag, holed", M,
        [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) { Display3::Poly(m, 9, pat, zx.data(), zy.data(), INTEGER(zx.size()), 1, 0, mode); },
        [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
          for (size_t i = 1; i < zx.size(); ++i)
            Display3::Bresenham(zx[i - 1], zy[i - 1], zx[i], zy[i], [&](int x, int y) { PerDot(m, 9, pat, x, y, mode); });
        });
  // Inside the mask but across the display's clip.
  Display::SetClip(200, 250, 120, 60);
  octagon(220, 260, 30, xs, ys);
  Same(
      "display clip", nullptr,
      [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) { Display3::Poly(m, 9, pat, xs.data(), ys.data(), INTEGER(xs.size()), 1, 0, mode); },
      [&](Display3::Mask m, Display::Pattern pat, INTEGER mode) {
        for (size_t i = 1; i < xs.size(); ++i)
          Display3::Bresenham(xs[i - 1], ys[i - 1], xs[i], ys[i], [&](int x, int y) { PerDot(m, 9, pat, x, y, mode); });
      });
  Display::ResetClip();
}

// A run of patterns that the display clip cuts on any side goes to the display
// as one run of cut pieces; it comes out as drawing each pattern by itself,
// in every mode, over a striped screen.
TEST_F(ThinFigureTest, ARunCutByTheClipAsItsPatterns) {
  std::vector<Display::Pattern, traceable_allocator<Display::Pattern>> pats;
  for (int w = 1; w <= 21; w += 2) {
    SET rows[24];
    for (int r = 0; r < 24; ++r) rows[r] = SET(0x5A3C96E1u >> (r % 7)) * SET(w | 1);
    pats.push_back(Display::NewPattern(w, 5 + w % 11, rows));
  }
  const std::array<int, 4> clips[] = {{215, 200, 300, 300}, {100, 200, 130, 300}, {100, 207, 300, 300},
                                      {100, 100, 300, 108}, {213, 205, 20, 4},  {600, 600, 10, 10}};
  for (auto [cx, cy, cw, ch] : clips) {
    Display::PatternRun run;
    int x = 200;
    for (size_t k = 0; k < pats.size(); ++k) {
      run.Add(9, Display::replace, pats[k], INTEGER(x), INTEGER(200 + k % 4));
      x += 3 + int(k % 4);
    }
    for (INTEGER mode : {Display::replace, Display::paint, Display::invert}) {
      Display::ResetClip();
      Stripes();
      Display::SetClip(cx, cy, cw, ch);
      for (int k = 0; k < run.n; ++k) Display::CopyPattern(9, run.pat[k], run.x[k], run.y[k], mode);
      std::vector<uint32_t> want = Screen();
      Display::ResetClip();
      Stripes();
      Display::SetClip(cx, cy, cw, ch);
      Display::PatternRun r = run;
      r.mode = mode;
      Display::CopyPatterns(r);
      std::vector<uint32_t> got = Screen();
      size_t differ = 0;
      for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i] ? 1 : 0;
      EXPECT_EQ(differ, 0u) << "clip " << cx << "," << cy << " " << cw << " by " << ch << ", mode " << mode;
    }
  }
  Display::ResetClip();
}

// The clipped walk gives exactly the points of the whole walk that lie in the
// box, in order: lines in every octant, along the axes, through, into, out
// of and past the box, and with coordinates at the ends of the 16-bit range.
TEST(BresenhamInTest, GivesThePointsOfTheWholeWalkInTheBox) {
  using Walk = std::vector<Point>;
  struct Box {
    int x0, y0, x1, y1;
  };
  const std::vector<Box> boxes = {{10, 10, 40, 30}, {0, 0, 0, 0}, {-5, 20, 5, 21}, {25, -40, 26, 60}};
  std::vector<std::array<int, 4>> lines = {
      {0, 0, 50, 50},   {50, 50, 0, 0},      {0, 40, 50, 0},       {50, 0, 0, 40},  {20, -30, 30, 70},
      {30, 70, 20, -30}, {-10, 15, 60, 15},  {25, -50, 25, 80},    {0, 0, 1, 0},    {12, 12, 12, 12},
      {-32768, -32768, 32767, 32767}, {32767, 20, -32768, 25}, {15, 32767, 30, -32768}, {11, 11, 39, 29},
      {-1000, 5, 1000, 35}, {3, -1000, 35, 1000}};
  // Every pair of points on a small grid around the boxes, too.
  for (int a = -6; a <= 46; a += 13)
    for (int b = -6; b <= 46; b += 11)
      for (int c = -6; c <= 46; c += 9)
        for (int d = -6; d <= 46; d += 7) lines.push_back({a, b, c, d});
  for (const Box& bx : boxes)
    for (const auto& l : lines) {
      Walk whole, clipped;
      Display3::Bresenham(l[0], l[1], l[2], l[3], [&](int x, int y) {
        if (x >= bx.x0 && x <= bx.x1 && y >= bx.y0 && y <= bx.y1) whole.push_back({x, y});
      });
      Display3::BresenhamIn(l[0], l[1], l[2], l[3], bx.x0, bx.y0, bx.x1, bx.y1,
                            [&](int x, int y) { clipped.push_back({x, y}); });
      ASSERT_EQ(clipped, whole) << l[0] << "," << l[1] << " to " << l[2] << "," << l[3] << " in " << bx.x0
                                << "," << bx.y0 << ".." << bx.x1 << "," << bx.y1;
    }
}

// A stroke drawn in invert mode changes exactly the pixels the same stroke
// paints in replace mode, each of them once.
TEST_F(Display3Test, ThickStrokesInvertEachPixelOnce) {
  Display3::Mask M = Holed();
  struct Stroke {
    const char* name;
    std::function<void(INTEGER mode)> draw;
    Point start = {-100, -100};
  };
  // A polyline that never crosses itself and turns back and forth.
  const INTEGER px[] = {120, 260, 130, 280, 180};
  const INTEGER py[] = {120, 140, 200, 250, 290};
  const std::vector<Stroke> strokes = {
      {"flat line", [](INTEGER m) { Display3::Line(nullptr, 5, Display::solid, 120, 200, 280, 200, 2, m); }},
      {"steep line", [](INTEGER m) { Display3::Line(nullptr, 5, Display::solid, 200, 110, 230, 290, 5, m); }},
      {"diagonal", [](INTEGER m) { Display3::Line(nullptr, 5, Display::solid, 110, 110, 290, 280, 8, m); }},
      {"through the mask", [&](INTEGER m) { Display3::Line(M, 5, Display::solid, 110, 290, 290, 130, 7, m); }},
      {"polyline", [&](INTEGER m) { Display3::Poly(nullptr, 5, Display::solid, px, py, 5, 6, 0, m); }},
      {"single point", [&](INTEGER m) { Display3::Poly(nullptr, 5, Display::solid, px, py, 1, 9, 0, m); }},
      {"thick circle", [](INTEGER m) { Display3::Circle(nullptr, 5, Display::solid, 200, 200, 40, 4, 0, m); }, {240, 200}},
      {"circle in the mask", [&](INTEGER m) { Display3::Circle(M, 5, Display::solid, 175, 175, 60, 3, 0, m); }, {235, 175}},
      {"thick circle r 0", [](INTEGER m) { Display3::Circle(nullptr, 5, Display::solid, 200, 200, 0, 6, 0, m); }},
  };
  for (const Stroke& s : strokes) {
    Clear(2);
    s.draw(Display::replace);
    Points painted = Inked(90, 90, 220, 220, 2);
    Clear(2);
    s.draw(Display::invert);
    Points inverted = Inked(90, 90, 220, 220, 2);
    EXPECT_FALSE(painted.empty()) << s.name;
    for (Point q : inverted) EXPECT_EQ(painted.count(q), 1u) << s.name;
    // A closed stroke meets its own start: only there may pixels be twice.
    for (Point q : painted) {
      bool nearStart = std::abs(q.first - s.start.first) <= 4 && std::abs(q.second - s.start.second) <= 4;
      if (inverted.count(q) == 0 && !nearStart) {
        ADD_FAILURE() << s.name << " twice at " << q.first << "," << q.second;
        break;
      }
    }
    for (auto [x, y] : inverted) {
      if (Pixel(x, y) != (Palette(2) ^ Palette(5))) {
        ADD_FAILURE() << s.name << " at " << x << "," << y;
        break;
      }
    }
  }
}

TEST_F(Display3Test, SmallCirclesAndEllipses) {
  Display3::Circle(nullptr, 6, Display::solid, 300, 300, 0, 1, SETOF(Display3::filled), Display::replace);
  EXPECT_EQ(Inked(290, 290, 20, 20), (Points{{300, 300}}));
  Clear();
  Display3::Circle(nullptr, 6, Display::solid, 300, 300, -1, 1, SETOF(Display3::filled), Display::replace);
  EXPECT_TRUE(Inked(290, 290, 20, 20).empty());
  for (int r : {1, 2, 3, 10}) {
    Clear();
    Display3::Circle(nullptr, 6, Display::solid, 300, 300, INTEGER(r), 1, SETOF(Display3::filled),
                     Display::replace);
    Points p = Inked(280, 280, 40, 40);
    EXPECT_EQ(p, Inked(300 - r, 300 - r, 2 * r + 1, 2 * r + 1)) << "r " << r << " stays in its square";
    for (int x = 300 - r; x <= 300 + r; ++x) EXPECT_EQ(p.count({x, 300}), 1u) << "r " << r;
    for (auto [x, y] : p) EXPECT_EQ(p.count({600 - x, 600 - y}), 1u) << "symmetric, r " << r;
  }
  // The outline of a small ellipse: its four ends, its symmetry, its box.
  Clear();
  Display3::Ellipse(nullptr, 6, Display::solid, 300, 300, 5, 3, 1, 0, Display::replace);
  Points e = Inked(280, 280, 40, 40);
  EXPECT_EQ(e, Inked(295, 297, 11, 7));
  for (Point end : std::vector<Point>{{295, 300}, {305, 300}, {300, 297}, {300, 303}}) EXPECT_EQ(e.count(end), 1u);
  for (auto [x, y] : e) EXPECT_EQ(e.count({600 - x, y}) + e.count({x, 600 - y}), 2u);
  EXPECT_EQ(e.count({300, 300}), 0u);
  Clear();
  Display3::Ellipse(nullptr, 6, Display::solid, 300, 300, 1, 1, 1, 0, Display::replace);
  EXPECT_EQ(Inked(290, 290, 20, 20), (Points{{299, 300}, {301, 300}, {300, 299}, {300, 301}}));
  Clear();
  Display3::Ellipse(nullptr, 6, Display::solid, 300, 300, 600, 3, 1, 0, Display::replace);
  Display3::Circle(nullptr, 6, Display::solid, 300, 300, 700, 1, 0, Display::replace);
  EXPECT_TRUE(Inked(0, 0, 1024, 768).empty());
}

TEST_F(Display3Test, FilledPolygons) {
  // Row ymin gets no crossings; the rest fill between the edges, both ends in.
  const INTEGER sx[] = {10, 20, 20, 10}, sy[] = {10, 10, 20, 20};
  Display3::Poly(nullptr, 7, Display::solid, sx, sy, 4, 1, SETOF(Display3::filled), Display::replace);
  EXPECT_EQ(Inked(0, 0, 40, 40), Inked(10, 11, 11, 10));
  EXPECT_EQ(Inked(10, 11, 11, 10).size(), 110u);
  // Taller than one table of rows, and mostly off the screen.
  Clear();
  const INTEGER tx[] = {-100, 500, 500, -100}, ty[] = {-3000, -3000, 3200, 3200};
  Display3::Poly(nullptr, 7, Display::solid, tx, ty, 4, 1, SETOF(Display3::filled), Display::replace);
  for (int y : {0, 10, 400, 767}) {
    EXPECT_EQ(Idx(0, y), 7) << y;
    EXPECT_EQ(Idx(500, y), 7) << y;
    EXPECT_EQ(Idx(501, y), 0) << y;
  }
  // Through a mask with a hole.
  Clear();
  const INTEGER bx[] = {0, 400, 400, 0}, by[] = {0, 0, 400, 400};
  Display3::Poly(Holed(), 7, Display::solid, bx, by, 4, 1, SETOF(Display3::filled), Display::replace);
  Points p = Inked(0, 0, 420, 420);
  EXPECT_EQ(p.size(), size_t(200 * 200 - 50 * 50));
  EXPECT_EQ(Idx(160, 160), 0);
}

TEST_F(Display3Test, FillsGoThroughTheRegionAndTheClipBox) {
  Display3::Mask M = Holed();
  Display3::ReplConst(M, 8, 0, 0, 400, 400, Display::replace);
  Points solid = Inked(0, 0, 420, 420);
  EXPECT_EQ(solid.size(), size_t(200 * 200 - 50 * 50));
  EXPECT_EQ(Idx(100, 100), 8);
  EXPECT_EQ(Idx(299, 299), 8);
  EXPECT_EQ(Idx(175, 175), 0);
  EXPECT_EQ(Idx(300, 300), 0);
  // FillPattern with the solid pattern is ReplConst.
  Clear();
  Display3::FillPattern(M, 8, Display::solid, 3, 4, 0, 0, 400, 400, Display::replace);
  EXPECT_EQ(Inked(0, 0, 420, 420), solid);
  // The clip box cuts, and a dot obeys both.
  Clear();
  Display3::AdjustMask(M, 0, 0, 120, 1000);
  Display3::ReplConst(M, 8, 0, 0, 400, 400, Display::replace);
  EXPECT_EQ(Inked(0, 0, 420, 420), Inked(100, 100, 20, 200));
  Display3::Dot(M, 9, 130, 130, Display::replace);
  Display3::Dot(M, 9, 110, 90, Display::replace);
  Display3::Dot(M, 9, 110, 110, Display::replace);
  EXPECT_EQ(Idx(130, 130), 0);
  EXPECT_EQ(Idx(110, 90), 0);
  EXPECT_EQ(Idx(110, 110), 9);
  // A simple mask clips to its rectangle.
  Clear();
  Display3::Mask S = NewMask();
  Display3::Add(S, 50, 60, 10, 5);
  Display3::FillPattern(S, 8, Display::grey2, 0, 0, 0, 0, 400, 400, Display::paint);
  Points g = Inked(0, 0, 420, 420);
  EXPECT_FALSE(g.empty());
  for (auto [x, y] : g) EXPECT_TRUE(x >= 50 && x < 60 && y >= 60 && y < 65);
}

// A fill hands the pieces of its rectangle to the display together: the
// screen is that of filling piece after piece, in replace and invert mode,
// for a comb of more pieces than go in one call, cut by the clip box and
// by the display clip, and for one piece.
TEST_F(Display3Test, AFillIsItsPiecesFilledOneByOne) {
  Display3::Mask comb = NewMask();
  Display3::Add(comb, 10, 20, 600, 400);
  for (int k = 0; k < 90; ++k) Display3::Subtract(comb, INTEGER(14 + 6 * k), INTEGER(30 + k % 7), 2, 300);
  Display3::Subtract(comb, 200, 200, 50, 50);
  Display3::Mask cut = Holed();
  Display3::AdjustMask(cut, 0, 0, 260, 1000);
  Display3::Mask one = NewMask();
  Display3::Add(one, 40, 50, 30, 20);
  auto screen = [] { return std::vector<BYTE>(Display::disp->fb, Display::disp->fb + Display::disp->fbLen); };
  for (Display3::Mask M : {comb, cut, one}) {
    for (INTEGER mode : {Display::replace, Display::invert}) {
      for (bool clipped : {false, true}) {
        auto draw = [&](bool pieces) {
          Clear(5);
          if (clipped) Display::SetClip(30, 40, 300, 250);
          else Display::ResetClip();
          if (!pieces) {
            Display3::ReplConst(M, 9, 0, 0, 700, 500, mode);
          } else {
            INTEGER x = std::max<INTEGER>(0, M->cx), y = std::max<INTEGER>(0, M->cy);
            INTEGER r = std::min<INTEGER>(700, INTEGER(M->cx + M->cw)), t = std::min<INTEGER>(500, INTEGER(M->cy + M->ch));
            Display3::EnumRect(M, x, y, INTEGER(r - x), INTEGER(t - y),
                               [&](INTEGER px, INTEGER py, INTEGER pw, INTEGER ph) {
                                 Display::ReplConst(9, px, py, pw, ph, mode);
                               });
          }
          Display::ResetClip();
          return screen();
        };
        std::vector<BYTE> together = draw(false);
        EXPECT_TRUE(together == draw(true)) << "mode " << mode << (clipped ? " clipped" : "");
        Clear(5);
        EXPECT_FALSE(together == screen()) << "something is filled";
      }
    }
  }
}

// Every operation puts the display clip back as it found it.
TEST_F(Display3Test, TheDisplayClipIsKept) {
  Display3::Mask M = Holed();
  Display3::Mask S = NewMask();
  Display3::Add(S, 140, 140, 30, 30);
  Display::SetClip(5, 6, 900, 700);
  auto same = [](const char* what) {
    LONGINT x, y, w, h;
    Display::GetClip(x, y, w, h);
    EXPECT_EQ(std::make_tuple(x, y, w, h), std::make_tuple(5, 6, 900, 700)) << what;
  };
  Fonts::Font F = Fonts::Default;
  for (Display3::Mask m : {M, S}) {
    Display3::CopyPattern(m, 3, Display::arrow, 145, 145, Display::paint);
    same("CopyPattern");
    Display3::String(m, 3, 120, 160, F, "Clipped text", Display::paint);
    same("String");
    Display3::CenterString(m, 3, 100, 100, 200, 200, F, "a centred string broken into lines", Display::paint);
    same("CenterString");
    Display3::ReplConst(m, 3, 0, 0, 500, 500, Display::invert);
    Display3::Circle(m, 3, Display::solid, 170, 170, 30, 3, 0, Display::invert);
    Display3::Line(m, 3, Display::solid, 100, 100, 300, 300, 4, Display::invert);
    same("figures");
  }
}

// A run of patterns through a mask draws as its patterns one by one: wholly
// visible, cut by a simple mask's rectangle and its clip box, across the hole
// of a mask of several bands, and wholly outside; the display clip is kept.
TEST_F(Display3Test, ARunOfPatternsDrawsAsItsPatternsOneByOne) {
  std::vector<Display::Pattern, traceable_allocator<Display::Pattern>> pats;
  for (int w = 3; w <= 20; ++w) {
    SET rows[20];
    for (int r = 0; r < 20; ++r) rows[r] = SET(0x5A3C96E1u >> (r % 7)) * SET(w);
    pats.push_back(Display::NewPattern(w, 6 + w % 9, rows));
  }
  auto simple = [&](bool clipped) {
    Display3::Mask S = NewMask();
    Display3::Add(S, 130, 135, 90, 30);
    if (clipped) Display3::AdjustMask(S, 120, 140, 60, 100);
    return S;
  };
  struct Case {
    const char* what;
    Display3::Mask M;
    INTEGER x, y;
  };
  const Case cases[] = {{"wholly visible", Holed(), 105, 105}, {"across the hole", Holed(), 130, 145},
                        {"in a simple mask", simple(false), 120, 140}, {"cut by the clip box", simple(true), 125, 145},
                        {"outside the mask", Holed(), 320, 320}};
  for (const Case& c : cases) {
    Display::PatternRun run;
    INTEGER x = c.x;
    for (size_t k = 0; k < pats.size(); ++k) {
      run.Add(3, Display::paint, pats[k], x, c.y + INTEGER(k % 3));
      x = INTEGER(x + 4 + k % 3);
    }
    Clear();
    for (int k = 0; k < run.n; ++k)
      Display3::CopyPattern(c.M, run.col, run.pat[k], INTEGER(run.x[k]), INTEGER(run.y[k]), run.mode);
    Points one = Inked(0, 0, 420, 420);
    Clear();
    Display::SetClip(5, 6, 900, 700);
    Display3::CopyPatterns(c.M, run);
    LONGINT cx, cy, cw, ch;
    Display::GetClip(cx, cy, cw, ch);
    EXPECT_EQ(std::make_tuple(cx, cy, cw, ch), std::make_tuple(5, 6, 900, 700)) << c.what;
    Display::ResetClip();
    EXPECT_EQ(run.n, 0) << c.what;
    EXPECT_EQ(Inked(0, 0, 420, 420), one) << c.what;
    EXPECT_EQ(one.empty(), std::string(c.what) == "outside the mask") << c.what;
  }
}

TEST_F(Display3Test, PatternsAreCutAtTheRegion) {
  // A solid 16 by 16 pattern across the hole's lower left corner.
  SET rows[16];
  for (SET& r : rows) r = 0xFFFF;
  Display::Pattern block = Display::NewPattern(16, 16, rows);
  Display3::Mask M = Holed();
  Display3::CopyPattern(M, 3, block, 140, 140, Display::paint);
  Points p = Inked(130, 130, 40, 40);
  EXPECT_EQ(p.size(), 256u - 36u);
  for (auto [x, y] : p) EXPECT_FALSE(x >= 150 && y >= 150 && x < 200 && y < 200) << x << "," << y;
  // In a simple mask it is cut to the rectangle.
  Clear();
  Display3::Mask S = NewMask();
  Display3::Add(S, 145, 0, 100, 1000);
  Display3::CopyPattern(S, 3, block, 140, 140, Display::paint);
  EXPECT_EQ(Inked(130, 130, 40, 40), Inked(145, 140, 11, 16));
  EXPECT_EQ(Inked(145, 140, 11, 16).size(), 11u * 16u);
}

TEST_F(Display3Test, CentredAndBrokenStrings) {
  Fonts::Font F = Fonts::Default;
  auto rows = [&](const Points& p) {
    std::set<int> r;
    for (auto [x, y] : p) r.insert(y);
    return r;
  };
  // Narrow: one line, centred in the box.
  Display3::CenterString(nullptr, 15, 100, 100, 300, 100, F, "Hi", Display::paint);
  Points one = Inked(0, 0, 600, 400);
  ASSERT_FALSE(one.empty());
  int minx = 1000, maxx = 0;
  for (auto [x, y] : one) minx = std::min(minx, x), maxx = std::max(maxx, x);
  EXPECT_NEAR((minx + maxx) / 2.0, 250, 4);
  EXPECT_LE(int(rows(one).size()), int(F->height));
  // Too wide with blanks: broken into lines, one above the other.
  Clear();
  Display3::CenterString(nullptr, 15, 100, 100, 80, 100, F, "alpha beta gamma", Display::paint);
  std::set<int> broken = rows(Inked(0, 0, 600, 400));
  EXPECT_GT(*broken.rbegin() - *broken.begin(), int(F->height));
  for (auto [x, y] : Inked(0, 0, 600, 400)) EXPECT_TRUE(x >= 100 && x < 180);
  // Too wide without blanks: one line that overflows the box.
  Clear();
  Display3::CenterString(nullptr, 15, 100, 100, 20, 100, F, "abcdefghijkl", Display::paint);
  Points over = Inked(0, 0, 600, 400);
  EXPECT_LE(int(rows(over).size()), int(F->height));
  EXPECT_TRUE(std::any_of(over.begin(), over.end(), [](Point q) { return q.first >= 120; }));
  // A line longer than the line buffer is cut, never written past.
  Clear();
  std::string longLine(200, 'm');
  Display3::CenterString(nullptr, 15, 0, 100, 10, 100, F, longLine.c_str(), Display::paint);
  INTEGER w63, h, dsr;
  Display3::StringSize(std::string(63, 'm').c_str(), F, w63, h, dsr);
  Points cut = Inked(0, 0, 1024, 400);
  ASSERT_FALSE(cut.empty());
  int lo = 2000, hi = -2000;
  for (auto [x, y] : cut) lo = std::min(lo, x), hi = std::max(hi, x);
  EXPECT_LE(hi - lo, int(w63));
  EXPECT_EQ(h, F->height);
  EXPECT_EQ(dsr, std::abs(F->minY));
}

class PictureDrawTest : public Display3Test {
 protected:
  Pictures::Picture Grid(int w, int h) {
    Pictures::Picture P = new Pictures::PictureDesc();
    Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Pictures::Dot(P, INTEGER(1 + (x + w * y) % 250), INTEGER(x), INTEGER(y), 0);
    return P;
  }
};

TEST_F(PictureDrawTest, TilesAlignWithTheirOriginOnEverySide) {
  Pictures::Picture P = Grid(5, 3);
  Display3::Mask M = NewMask();
  Display3::Add(M, 0, 0, 1024, 768);
  // The origin right of and above the rectangle, then left of and below it.
  for (auto [px, py] : std::vector<Point>{{317, 233}, {93, 71}}) {
    Clear();
    Display3::ReplPict(M, P, INTEGER(px), INTEGER(py), 100, 100, 120, 80, Display::replace);
    for (int y = 95; y < 185; ++y)
      for (int x = 95; x < 225; ++x) {
        bool in = x >= 100 && x < 220 && y >= 100 && y < 180;
        int want = in ? 1 + MOD(x - px, 5) + 5 * MOD(y - py, 3) : 0;
        ASSERT_EQ(Idx(x, y), want) << x << "," << y << " origin " << px << "," << py;
      }
  }
  // A mask that cuts tiles in the middle keeps their phase, and a huge area
  // is tiled only where the mask lets it show.
  Display3::Mask C = NewMask();
  Display3::Add(C, 133, 117, 61, 41);
  Clear();
  Display3::ReplPict(C, P, 317, 233, -8000, -8000, 16000, 16000, Display::replace);
  for (int y = 110; y < 165; ++y)
    for (int x = 125; x < 200; ++x) {
      bool in = x >= 133 && x < 194 && y >= 117 && y < 158;
      int want = in ? 1 + MOD(x - 317, 5) + 5 * MOD(y - 233, 3) : 0;
      ASSERT_EQ(Idx(x, y), want) << x << "," << y;
    }
}

TEST_F(PictureDrawTest, PicturesGoThroughTheMask) {
  Pictures::Picture P = Grid(16, 16);
  Display3::Mask M = NewMask();
  Display3::Add(M, 100, 100, 16, 16);
  Display3::Subtract(M, 104, 104, 8, 8);
  Display3::Pict(M, P, 0, 0, 16, 16, 100, 100, Display::replace);
  for (int y = 100; y < 116; ++y)
    for (int x = 100; x < 116; ++x) {
      bool hole = x >= 104 && x < 112 && y >= 104 && y < 112;
      EXPECT_EQ(Idx(x, y), hole ? 0 : 1 + ((x - 100) + 16 * (y - 100)) % 250);
    }
  // A part of the picture placed elsewhere.
  Clear();
  Display3::Mask all = NewMask();
  Display3::Add(all, 0, 0, 1024, 768);
  Display3::Pict(all, P, 3, 2, 4, 5, 300, 300, Display::replace);
  EXPECT_EQ(Inked(290, 290, 30, 30), Inked(300, 300, 4, 5));
  EXPECT_EQ(Idx(300, 300), 1 + 3 + 16 * 2);
  // No mask: only the display's clip.
  Clear();
  Display::SetClip(0, 0, 302, 1000);
  Display3::Pict(nullptr, P, 3, 2, 4, 5, 300, 300, Display::replace);
  Display::ResetClip();
  EXPECT_EQ(Inked(290, 290, 30, 30), Inked(300, 300, 2, 5));
}

// A drawing's runs of one colour, a few to some tens of pixels long, through a
// mask whose holes cut rows at every offset within a vector, placed at every
// offset within one: each visible pixel is the picture's, with the display's
// vector path and without.
TEST_F(PictureDrawTest, RunsThroughAMaskAtEveryOffset) {
  constexpr int w = 300, h = 24;
  Pictures::Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, w, h, 8);
  std::mt19937 rnd(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w;) {
      int n = rnd() % 5 == 0 ? 1 : 2 + int(rnd() % 40);
      Pictures::ReplConst(P, INTEGER(1 + rnd() % 250), INTEGER(x), INTEGER(y), INTEGER(std::min(n, w - x)), 1,
                          Display::replace);
      x += n;
    }
  struct Rect {
    int x, y, w, h;
  };
  const Rect area{40, 50, 320, 20};
  const std::vector<Rect> holes{{61, 50, 7, 8}, {101, 55, 33, 30}, {170, 48, 1, 40}, {230, 60, 9, 3}};
  Display3::Mask M = NewMask();
  Display3::Add(M, INTEGER(area.x), INTEGER(area.y), INTEGER(area.w), INTEGER(area.h));
  for (const Rect& r : holes) Display3::Subtract(M, INTEGER(r.x), INTEGER(r.y), INTEGER(r.w), INTEGER(r.h));
  auto in = [](const Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; };
  const bool kept = Displays::indexGathers;
  for (bool vectors : {true, false}) {
    Displays::indexGathers = kept && vectors;
    for (int X = 30; X < 63; X += 1) {
      Clear();
      Display3::Pict(M, P, 0, 0, w, h, INTEGER(X), 48, Display::replace);
      for (int y = 45; y < 75; ++y)
        for (int x = 25; x < 370; ++x) {
          bool shown = in(area, x, y) && in({X, 48, w, h}, x, y) &&
                       std::none_of(holes.begin(), holes.end(), [&](const Rect& r) { return in(r, x, y); });
          ASSERT_EQ(Idx(x, y), shown ? Pictures::Get(P, INTEGER(x - X), INTEGER(y - 48)) : 0)
              << x << "," << y << " at " << X << " vectors " << vectors;
        }
    }
  }
  Displays::indexGathers = kept;
}

// Figures through a mask with holes, 3D borders in the standard colours and a
// picture through a mask, for a look by eye (TAVLIN_KEEP_SNAPSHOTS=DIR keeps
// the PNG).
TEST_F(PictureDrawTest, Snapshot) {
  TestSupport::WriteFile("script", "snap masks.png\n");
  ASSERT_NE(std::freopen("script", "r", stdin), nullptr);
  Tavlin::ResetPalette();
  Display::ReplConst(Display3::groupC, 0, 0, Display::Width, Display::Height, Display::replace);
  Display3::Mask M = NewMask();
  Display3::Add(M, 20, 20, 600, 500);
  Display3::Subtract(M, 120, 120, 120, 90);
  Display3::Subtract(M, 380, 250, 160, 140);
  Display3::Subtract(M, 60, 400, 40, 40);
  Display3::ReplConst(M, Display3::textbackC, 0, 0, 700, 600, Display::replace);
  Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::upC, 40, 40, 250, 120, 2,
                         Display::replace);
  Display3::FilledRect3D(M, Display3::bottomC, Display3::topC, Display3::downC, 320, 40, 250, 120, 2,
                         Display::replace);
  Display3::Circle(M, Display3::red, Display::solid, 200, 300, 110, 6, 0, Display::replace);
  Display3::Circle(M, Display3::blue, Display::solid, 470, 320, 90, 1, SETOF(Display3::filled),
                   Display::replace);
  Display3::Ellipse(M, Display3::green, Display::solid, 300, 430, 250, 60, 1, 0, Display::replace);
  const INTEGER px[] = {40, 600, 330, 600, 40};
  const INTEGER py[] = {480, 480, 180, 240, 250};
  Display3::Poly(M, Display3::black, Display::solid, px, py, 5, 3, 0, Display::replace);
  Display3::FillPattern(M, Display3::black, Display3::selectpat, 0, 0, 100, 350, 300, 60, Display::paint);
  Display3::CenterString(M, Display3::textC, 40, 170, 250, 40, Fonts::Default,
                         "Drawn through a mask with holes", Display3::textmode);
  Pictures::Picture P = Grid(12, 12);
  Display3::Mask Q = NewMask();
  Display3::Add(Q, 660, 40, 340, 300);
  Display3::Subtract(Q, 760, 120, 80, 80);
  Display3::ReplPict(Q, P, 660, 40, 660, 40, 340, 300, Display::replace);
  Display3::Rect3D(nullptr, Display3::topC, Display3::bottomC, 656, 36, 348, 308, 4, Display::replace);
  Display::ProcessEvents();
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("masks.png", img));
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS")) {
    TestSupport::WriteFile(std::string(keep) + "/masks.png", TestSupport::ReadFile("masks.png"));
  }
  // The holes keep the background.
  EXPECT_EQ(img.Pixel(180, 160), uint32_t(Display::palette[Display3::groupC]) & 0xFFFFFF);
  EXPECT_EQ(img.Pixel(800, 160), uint32_t(Display::palette[Display3::groupC]) & 0xFFFFFF);
}

}  // namespace

// A string comes out as its characters drawn one by one as the font's GetObj
// gives them, every character code included, through a holed mask and in
// every mode.
TEST_F(ThinFigureTest, AStringAsItsCharacters) {
  char all[256];
  for (int i = 1; i < 256; ++i) all[i - 1] = char(i);
  all[255] = 0;
  Fonts::Font F = Fonts::This("Tavlin10.Scn.Fnt");
  ASSERT_NE(F, nullptr);
  auto lines = [&](const std::function<void(INTEGER y, const char* s)>& draw) {
    for (int k = 0; k < 4; ++k) draw(INTEGER(100 + 14 * k), all + 64 * k);
  };
  Same(
      "all codes", Holed(),
      [&](Display3::Mask m, Display::Pattern, INTEGER mode) {
        lines([&](INTEGER y, const char* s) { Display3::String(m, 9, 20, y, F, s, mode); });
      },
      [&](Display3::Mask m, Display::Pattern, INTEGER mode) {
        lines([&](INTEGER y, const char* s) {
          int x = 20;
          for (; *s != 0; ++s) {
            Objects::Object obj = nullptr;
            F->GetObj(F, INTEGER(ORD(*s)), obj);
            auto* ch = AS<Fonts::Char>(obj);
            if (ch == nullptr) continue;
            if (ch->pat != nullptr) Display3::CopyPattern(m, 9, ch->pat, INTEGER(x + ch->x), INTEGER(y + ch->y), mode);
            x += ch->dx;
          }
        });
      });
}
