// The drawing interface: screen coordinates, clipping, modes, patterns,
// palette and direct colours, read back from the frame buffer.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/TestSupport.hpp"
#include "kernel/Display.hpp"
#include "kernel/DisplayLinear.hpp"
#include "kernel/Displays.hpp"
#include "kernel/Startup.hpp"

namespace {

class DisplayTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Display::Body();
    TestSupport::ClearScreen();
    for (int i = 0; i < 16; ++i) Display::SetColor(i, 16 * i, 100 + i, 200 - i);
  }
  // The pixel at screen (x, y).
  uint32_t Pix(LONGINT x, LONGINT y) {
    uint32_t v;
    std::memcpy(&v, Display::disp->fb + ((Display::height - 1 - y) * Display::disp->width + x) * 4, 4);
    return v;
  }
  uint32_t Pal(int i) { return uint32_t(Display::palette[i]) & 0xFFFFFF; }
};

TEST_F(DisplayTest, GeometryAfterTheBody) {
  EXPECT_EQ(Display::Width, 1024);
  EXPECT_EQ(Display::Height, 768);
  EXPECT_EQ(Display::Unit, 10000);
  EXPECT_EQ(Display::UBottom, 0);
  EXPECT_EQ(Display::disp, Displays::main);
  EXPECT_EQ(Display::TransferFormat(0), 32);
  EXPECT_EQ(Display::Depth(0), 8);
  EXPECT_TRUE(Display::TrueColor(0));
  LONGINT x, y, w, h;
  Display::GetClip(x, y, w, h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(Display::Broadcast, nullptr);
}

TEST_F(DisplayTest, ReplConstAtTheBottomLeftFillsTheLastRows) {
  Display::ReplConst(3, 0, 0, 10, 10, Display::replace);
  const BYTE* fb = Display::disp->fb;
  auto at = [&](int x, int row) {
    uint32_t v;
    std::memcpy(&v, fb + (row * 1024 + x) * 4, 4);
    return v;
  };
  EXPECT_EQ(at(0, 758), Pal(3));
  EXPECT_EQ(at(9, 767), Pal(3));
  EXPECT_EQ(at(0, 757), 0u);
  EXPECT_EQ(at(10, 767), 0u);
}

TEST_F(DisplayTest, DirectAndPaletteColours) {
  Display::Dot(Display::RGB(255, 0, 0), 5, 5, Display::replace);
  EXPECT_EQ(Pix(5, 5), 0xFF0000u);
  Display::Dot(261, 6, 5, Display::paint);
  EXPECT_EQ(Pix(6, 5), Pal(5));
  LONGINT r, g, b;
  Display::GetColor(Display::RGB(1, 2, 3), r, g, b);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 3);
  Display::GetColor(7, r, g, b);
  EXPECT_EQ(r, 112);
  EXPECT_EQ(g, 107);
  EXPECT_EQ(b, 193);
  EXPECT_EQ(Display::RGB(0x12, 0x34, 0x56), LONGINT(0x80123456u));
}

TEST_F(DisplayTest, InvertTwiceRestores) {
  Display::ReplConst(2, 100, 100, 30, 20, Display::replace);
  Display::ReplConst(4, 110, 90, 30, 20, Display::invert);
  EXPECT_EQ(Pix(115, 105), Pal(2) ^ Pal(4));
  EXPECT_EQ(Pix(135, 95), Pal(4));
  Display::ReplConst(4, 110, 90, 30, 20, Display::invert);
  EXPECT_EQ(Pix(115, 105), Pal(2));
  EXPECT_EQ(Pix(135, 95), 0u);
}

TEST_F(DisplayTest, PatternModes) {
  Display::ReplConst(6, 0, 0, 40, 40, Display::replace);
  // cross: bottom row 0401 sets pixels 0 and 10.
  Display::CopyPattern(1, Display::cross, 10, 10, Display::replace);
  EXPECT_EQ(Pix(10, 10), Pal(1));
  EXPECT_EQ(Pix(20, 10), Pal(1));
  EXPECT_EQ(Pix(11, 10), Pal(0));  // clear bit in replace mode: palette entry 0
  EXPECT_EQ(Pix(15, 15), Pal(0));  // the centre row is empty
  Display::ReplConst(6, 0, 0, 40, 40, Display::replace);
  Display::CopyPattern(1, Display::cross, 10, 10, Display::paint);
  EXPECT_EQ(Pix(10, 10), Pal(1));
  EXPECT_EQ(Pix(11, 10), Pal(6));  // paint leaves clear bits
  Display::CopyPattern(1, Display::cross, 10, 10, Display::invert);
  EXPECT_EQ(Pix(10, 10), Pal(1) ^ Pal(1));
  EXPECT_EQ(Pix(11, 10), Pal(6));
}

TEST_F(DisplayTest, PatternRowsRunBottomUp) {
  // arrow: row 0 (bottom) is 2000, row 14 (top) is 00FF.
  Display::CopyPattern(15, Display::arrow, 200, 300, Display::paint);
  EXPECT_EQ(Pix(213, 300), Pal(15));
  EXPECT_EQ(Pix(200, 300), 0u);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(Pix(200 + j, 314), Pal(15)) << j;
  EXPECT_EQ(Pix(208, 314), 0u);
}

TEST_F(DisplayTest, PatternsAreClipped) {
  Display::SetClip(0, 0, 20, 768);
  Display::CopyPattern(15, Display::solid, 5, 0, Display::paint);  // 16 wide: one column sticks out
  EXPECT_EQ(Pix(19, 0), Pal(15));
  EXPECT_EQ(Pix(20, 0), 0u);
  Display::CopyPattern(15, Display::solid, 30, 0, Display::paint);  // wholly outside
  EXPECT_EQ(Pix(30, 0), 0u);
  EXPECT_EQ(Pix(35, 5), 0u);
  Display::ResetClip();
  Display::CopyPattern(15, Display::solid, -3, 760, Display::paint);  // off the screen's corner
  EXPECT_EQ(Pix(0, 767), Pal(15));
  EXPECT_EQ(Pix(12, 767), Pal(15));
  EXPECT_EQ(Pix(13, 767), 0u);
}

// A pattern drawn into fb as the modes define it, pixel by pixel, inside the
// clip rectangle (x1, y1)..(x2, y2) inclusive.
void PatternByDefinition(BYTE* fb, LONGINT col, Display::Pattern pat, LONGINT px, LONGINT py, INTEGER mode,
                         LONGINT x1, LONGINT y1, LONGINT x2, LONGINT y2) {
  const uint32_t c = uint32_t(col >= 0 ? Display::palette[col & 0xFF] : col) & 0xFFFFFFu;
  const uint32_t bg = uint32_t(Display::palette[0]) & 0xFFFFFFu;
  const int w = pat[0], h = pat[1], bpr = (w + 7) / 8;
  for (int r = 0; r < h; ++r)
    for (int j = 0; j < w; ++j) {
      const LONGINT x = px + j, y = py + r;
      if (x < x1 || x > x2 || y < y1 || y > y2) continue;
      const bool set = (pat[2 + r * bpr + j / 8] >> (j % 8) & 1) != 0;
      BYTE* q = fb + ((Display::height - 1 - y) * Display::disp->width + x) * 4;
      uint32_t v;
      std::memcpy(&v, q, 4);
      if (mode == Display::invert && set) v ^= c != 0 ? c : 0xFFFFFFFFu;
      else if (set) v = c;
      else if (mode == Display::replace) v = bg;
      std::memcpy(q, &v, 4);
    }
}

// A run of patterns drawn at once leaves every pixel as drawing them one by
// one does, and as the modes define: patterns of 1 to 32 columns that
// overlap, runs that the clip cuts at each of its edges or not at all, runs
// at the corners of the frame buffer, in every mode and in palette and
// direct colours, over a background of noise.
class PatternRunTest : public DisplayTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    kept = Displays::maskedStores;
    Displays::maskedStores = kept && GetParam();
  }
  void TearDown() override {
    Displays::maskedStores = kept;
    DisplayTest::TearDown();
  }
  bool kept = false;
};

TEST_P(PatternRunTest, DrawsAsItsPatternsOneByOne) {
  std::srand(7);
  std::vector<Display::Pattern, traceable_allocator<Display::Pattern>> pats;
  for (int w = 1; w <= 32; ++w) {
    SET image[20];
    for (SET& row : image) row = SET(std::rand()) ^ SET(std::rand()) << 16;
    pats.push_back(Display::NewPattern(w, 1 + w % 19, image));
  }
  Displays::Display d = Display::disp;
  const size_t bytes = size_t(d->fbLen);
  const std::vector<BYTE> screen(d->fb, d->fb + bytes);  // the later tests expect the screen as it was
  std::vector<BYTE> noise(bytes);
  for (BYTE& b : noise) b = BYTE(std::rand());
  struct Clip {
    const char* what;
    LONGINT x, y, w, h;
  };
  const LONGINT W = Display::Width, H = Display::Height, low = -d->offscreen;
  const Clip clips[] = {{"all of it", 0, low, W, H - low},  {"left edge", 110, 0, 500, 700},
                        {"right edge", 0, 0, 140, 700},     {"bottom edge", 0, 105, 700, 600},
                        {"top edge", 0, 0, 700, 112},        {"inside", 104, 103, 30, 6},
                        {"apart", 900, 600, 10, 10}};
  struct Place {
    const char* what;
    LONGINT x, y;
  };
  const Place places[] = {{"middle", 100, 100}, {"bottom right", W - 120, low}, {"top left", -5, H - 10}};
  const LONGINT cols[] = {3, LONGINT(0x80A0B0C0u), LONGINT(0x80000000u), 0};
  const INTEGER modes[] = {Display::replace, Display::paint, Display::invert};
  for (const Clip& c : clips)
    for (const Place& at : places)
      for (LONGINT col : cols)
        for (INTEGER mode : modes) {
          std::string what = std::string(c.what) + ", " + at.what + ", mode " + std::to_string(mode) +
                             ", colour " + std::to_string(col);
          Display::PatternRun run;
          LONGINT x = at.x;
          for (size_t k = 0; k < pats.size(); ++k) {
            run.Add(col, mode, pats[k], x, at.y + LONGINT(k % 5) - 2);
            x += LONGINT(k % 4) + 1;  // the patterns overlap
          }
          std::vector<BYTE> defined = noise;
          const LONGINT x1 = std::max(c.x, LONGINT(0)), y1 = std::max(c.y, low);
          const LONGINT x2 = std::min(c.x + c.w, W) - 1, y2 = std::min(c.y + c.h, H) - 1;
          for (int k = 0; k < run.n; ++k)
            PatternByDefinition(defined.data(), col, run.pat[k], run.x[k], run.y[k], mode, x1, y1, x2, y2);
          std::memcpy(d->fb, noise.data(), bytes);
          Display::SetClip(c.x, c.y, c.w, c.h);
          for (int k = 0; k < run.n; ++k) Display::CopyPattern(col, run.pat[k], run.x[k], run.y[k], mode);
          EXPECT_TRUE(std::memcmp(defined.data(), d->fb, bytes) == 0) << what << ": one by one";
          std::memcpy(d->fb, noise.data(), bytes);
          Display::CopyPatterns(run);
          EXPECT_EQ(run.n, 0) << what;
          EXPECT_TRUE(std::memcmp(defined.data(), d->fb, bytes) == 0) << what << ": as a run";
        }
  Display::ResetClip();
  std::memcpy(d->fb, screen.data(), bytes);
}

// With the processor's masked stores where it has them, and without.
INSTANTIATE_TEST_SUITE_P(Stores, PatternRunTest, testing::Values(true, false));

// A thin line's walk is stepped through in the frame buffer when it lies in
// the clip rectangle, and cut point by point when it does not: either way the
// pixels are those of Dot at each point, over a striped screen so that paint
// and invert show, in lines of every octant, across the clip's edges, off the
// frame buffer and at the ends of the 16-bit range.
TEST_F(DisplayTest, LineDrawsTheDotsOfItsWalk) {
  Displays::Display d = Display::disp;
  const size_t bytes = size_t(d->fbLen);
  const std::vector<BYTE> screen(d->fb, d->fb + bytes);
  std::vector<BYTE> stripes(bytes);
  for (size_t i = 0; i < bytes; ++i) stripes[i] = BYTE(i / 28 * 37);
  // The walk of a line from (x0, y0) to (x1, y1), as the drawing layer makes it.
  auto walkOf = [](LONGINT x0, LONGINT y0, LONGINT x1, LONGINT y1) {
    Displays::Walk w;
    int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
    w.xMajor = dx >= dy;
    w.x = x0;
    w.y = y0;
    w.n = LONGINT(w.xMajor ? dx : dy);
    w.sp = (w.xMajor ? x1 < x0 : y1 < y0) ? -1 : 1;
    w.sq = (w.xMajor ? y1 < y0 : x1 < x0) ? -1 : 1;
    w.dp = 2 * (w.xMajor ? dx : dy);
    w.dq = 2 * (w.xMajor ? dy : dx);
    w.e = -dx;
    w.moves = LONGINT(w.xMajor ? dy : dx);
    return w;
  };
  struct Ends {
    LONGINT x0, y0, x1, y1;
  };
  const Ends lines[] = {{300, 300, 340, 310}, {300, 300, 310, 340}, {300, 300, 290, 340}, {300, 300, 260, 310},
                        {300, 300, 260, 290}, {300, 300, 290, 260}, {300, 300, 310, 260}, {300, 300, 340, 290},
                        {300, 300, 340, 300}, {300, 300, 300, 260}, {300, 300, 340, 340}, {300, 300, 301, 300},
                        {1, 1, 1023, 767},    {-40, 700, 1100, -60}, {1000, 740, 1100, 800}, {-32768, 5, 32767, 9}};
  struct Clip {
    const char* what;
    LONGINT x, y, w, h;
  };
  const Clip clips[] = {{"screen", 0, 0, 1024, 768}, {"box", 280, 280, 45, 38}, {"beyond", -50, -50, 2000, 2000}};
  // Each line alone, and all of them in one call.
  for (const Clip& c : clips)
    for (INTEGER mode : {Display::replace, Display::paint, Display::invert}) {
      Display::SetClip(c.x, c.y, c.w, c.h);
      std::vector<BYTE> all = stripes;
      std::vector<Displays::Walk> walks;
      for (const Ends& e : lines) {
        const std::string what = std::string(c.what) + " " + std::to_string(e.x0) + "," + std::to_string(e.y0) +
                                 " to " + std::to_string(e.x1) + "," + std::to_string(e.y1) + ", mode " +
                                 std::to_string(mode);
        const Displays::Walk w = walkOf(e.x0, e.y0, e.x1, e.y1);
        walks.push_back(w);
        auto dots = [&] {
          int64_t err = w.e;
          LONGINT p = w.xMajor ? w.x : w.y, q = w.xMajor ? w.y : w.x;
          for (LONGINT i = 0; i < w.n; ++i) {
            err += w.dq;
            if (err > 0) {
              q += w.sq;
              err -= w.dp;
            }
            p += w.sp;
            Display::Dot(5, w.xMajor ? p : q, w.xMajor ? q : p, mode);
          }
        };
        std::memcpy(d->fb, stripes.data(), bytes);
        dots();
        const std::vector<BYTE> want(d->fb, d->fb + bytes);
        std::memcpy(d->fb, all.data(), bytes);
        dots();
        all.assign(d->fb, d->fb + bytes);
        std::memcpy(d->fb, stripes.data(), bytes);
        Displays::Walk one[] = {w};
        Display::Lines(5, one, 1, mode);
        EXPECT_TRUE(std::memcmp(want.data(), d->fb, bytes) == 0) << what;
      }
      std::memcpy(d->fb, stripes.data(), bytes);
      Display::Lines(5, walks.data(), int(walks.size()), mode);
      EXPECT_TRUE(std::memcmp(all.data(), d->fb, bytes) == 0) << c.what << ", all lines at once, mode " << mode;
    }
  // A walk whose state no line has (its moves do not come out of its steps,
  // so its last point is not where it ends) is drawn not at all: its bounds
  // could not be trusted.
  Display::ResetClip();
  std::memcpy(d->fb, stripes.data(), bytes);
  Displays::Walk bad[] = {walkOf(10, 10, 700, 700), walkOf(10, 10, 50, 20), walkOf(10, 10, 50, 20)};
  bad[0].moves = 0;
  bad[1].e = 5;
  bad[2].sq = 2;
  Display::Lines(5, bad, 3, Display::replace);
  EXPECT_TRUE(std::memcmp(stripes.data(), d->fb, bytes) == 0);
  std::memcpy(d->fb, screen.data(), bytes);
}

// The outlines of a figure drawn in one call, their bounds given, set the
// pixels that Polyline sets for each in turn, over a striped screen so that
// the order and the modes show: inside the clip, where one crosses its edge
// (then each is cut as Polyline cuts it), and with too few points to draw.
TEST_F(DisplayTest, OutlinesDrawAsTheirPolylinesInTurn) {
  Displays::Display d = Display::disp;
  const size_t bytes = size_t(d->fbLen);
  const std::vector<BYTE> screen(d->fb, d->fb + bytes);
  std::vector<BYTE> stripes(bytes);
  for (size_t i = 0; i < bytes; ++i) stripes[i] = BYTE(i / 28 * 37);
  struct Poly {
    LONGINT col;
    std::vector<INTEGER> X, Y;
  };
  // An octagon with a spoke, the same moved by a pixel in another colour over
  // it, a steep and a flat side, a dot and a polyline of no points.
  const std::vector<Poly> polys = {
      {3, {300, 300, 305, 310, 310, 305, 295, 290, 290, 295, 300}, {300, 290, 290, 295, 305, 310, 310, 305, 295, 290, 290}},
      {7, {301, 301, 306, 311, 311, 306, 296, 291, 291, 296, 301}, {301, 291, 291, 296, 306, 311, 311, 306, 296, 291, 291}},
      {5, {200, 203, 260}, {100, 160, 161}},
      {9, {400}, {400}},
      {4, {}, {}}};
  struct Clip {
    const char* what;
    LONGINT x, y, w, h;
  };
  const Clip clips[] = {{"screen", 0, 0, 1024, 768}, {"cutting", 296, 280, 40, 40}};
  for (const Clip& c : clips)
    for (INTEGER mode : {Display::replace, Display::paint, Display::invert}) {
      Display::SetClip(c.x, c.y, c.w, c.h);
      std::memcpy(d->fb, stripes.data(), bytes);
      std::vector<Displays::Outline> o;
      for (const Poly& p : polys) {
        const int n = int(p.X.size());
        Display::Polyline(p.col, p.X.data(), p.Y.data(), n, mode);
        Displays::Outline l{p.col, p.X.data(), p.Y.data(), n, 0, 0, 0, 0};
        if (n > 0) Displays::BoundsOf(l.X, l.Y, n, l.x1, l.y1, l.x2, l.y2);
        o.push_back(l);
      }
      const std::vector<BYTE> want(d->fb, d->fb + bytes);
      std::memcpy(d->fb, stripes.data(), bytes);
      Display::Outlines(o.data(), int(o.size()), mode);
      EXPECT_TRUE(std::memcmp(want.data(), d->fb, bytes) == 0) << c.what << ", mode " << mode;
      EXPECT_FALSE(std::memcmp(stripes.data(), d->fb, bytes) == 0) << c.what << ", mode " << mode;
    }
  Display::ResetClip();
  std::memcpy(d->fb, screen.data(), bytes);
}

TEST_F(DisplayTest, FillPatternOriginShiftsTheImage) {
  // ticks: one pixel at column 0 of row 2 in every 16 by 16 tile.
  Display::FillPattern(15, Display::ticks, 0, 0, 0, 0, 64, 32, Display::paint);
  EXPECT_EQ(Pix(16, 18), Pal(15));
  EXPECT_EQ(Pix(17, 18), 0u);
  Display::ReplConst(0, 0, 0, 64, 32, Display::replace);
  Display::FillPattern(15, Display::ticks, 1, 0, 0, 0, 64, 32, Display::paint);
  EXPECT_EQ(Pix(16, 18), Pal(0));
  EXPECT_EQ(Pix(17, 18), Pal(15));
  EXPECT_EQ(Pix(33, 2), Pal(15));
  // ReplPattern uses the origin (0, 0) whatever the rectangle.
  Display::ReplConst(0, 0, 0, 64, 32, Display::replace);
  Display::ReplPattern(15, Display::ticks, 5, 5, 40, 20, Display::paint);
  EXPECT_EQ(Pix(16, 18), Pal(15));
  EXPECT_EQ(Pix(0, 2), Pal(0));  // outside the rectangle
  // Far pattern origins tile like near ones.
  Display::ReplConst(0, 0, 0, 64, 32, Display::replace);
  Display::FillPattern(15, Display::ticks, INT32_MIN, INT32_MAX, 0, 0, 32, 32, Display::paint);
  EXPECT_EQ(Pix(0, 1), Pal(15));
  EXPECT_EQ(Pix(16, 17), Pal(15));
  EXPECT_EQ(Pix(0, 2), Pal(0));
}

// A pattern on a ground in one pass draws what the ground and then the
// pattern painted over it draw: for patterns of every kind (a full tile, a
// narrow and empty one), origins, colours of the palette and direct ones,
// and rectangles inside, across and outside the display clip.
TEST_F(DisplayTest, PatternOnAGroundIsTheGroundThenThePatternPainted) {
  SET rows[64];
  for (int i = 0; i < 64; ++i) rows[i] = SET(0x9E3779B9u * uint32_t(i + 1));
  Display::Pattern tile = Display::NewPattern(32, 40, rows), narrow = Display::NewPattern(5, 3, rows);
  Display::Pattern empty = Display::NewPattern(0, 0, rows);
  struct Case {
    Display::Pattern pat;
    LONGINT col, back, px, py, x, y, w, h;
    bool clip;
  } cases[] = {
      {tile, 15, 3, 100, 100, 100, 100, 32, 40, false},      // one whole tile
      {tile, 15, 3, 100, 100, 100, 100, 32, 40, true},       // cut by the clip
      {tile, Display::RGB(9, 8, 7), 5, 7, -3, 90, 80, 150, 99, false},  // tiled, a direct colour
      {narrow, 2, Display::RGB(1, 1, 1), 0, 0, 130, 95, 60, 33, true},
      {tile, 1, 2, 0, 0, -20, -10, 60, 70, false},           // off the screen's corner
      {tile, 1, 2, 0, 0, 400, 400, 30, 30, true},            // outside the clip
      {empty, 4, 6, 0, 0, 110, 110, 20, 20, true},           // no pattern: the ground alone
  };
  auto screen = [] { return std::vector<BYTE>(Display::disp->fb, Display::disp->fb + Display::disp->fbLen); };
  for (const Case& c : cases) {
    auto draw = [&](auto how) {
      Display::ResetClip();
      Display::ReplConst(9, 0, 0, Display::Width, Display::Height, Display::replace);
      if (c.clip) Display::SetClip(105, 98, 70, 31);
      how();
      Display::ResetClip();
      return screen();
    };
    std::vector<BYTE> twice = draw([&] {
      Display::ReplConst(c.back, c.x, c.y, c.w, c.h, Display::replace);
      Display::FillPattern(c.col, c.pat, c.px, c.py, c.x, c.y, c.w, c.h, Display::paint);
    });
    std::vector<BYTE> once = draw([&] { Display::FillPatternOn(c.col, c.back, c.pat, c.px, c.py, c.x, c.y, c.w, c.h); });
    EXPECT_TRUE(twice == once) << c.x << " " << c.y << " " << c.w << " " << c.h;
  }
}

// Boxes filled together fill what each filled by itself fills, in every mode
// and for palette and direct colours: boxes overlapping each other, cut by
// the clip and by the screen's edges, tall and thin ones, enough of them to
// be drawn band by band.
TEST_F(DisplayTest, ReplConstsFillAsReplConstOneByOneInEveryMode) {
  std::vector<Displays::Box> boxes;
  for (int i = 0; i < 90; ++i) {
    const LONGINT col = i % 3 == 0 ? Display::RGB(i * 7 % 256, i * 13 % 256, i * 29 % 256) : i % 16;
    const int x = (i * 97) % 1100 - 40, y = (i * 61) % 840 - 40;
    const int w = i % 4 == 0 ? 1 : 1 + (i * 11) % 70, h = i % 4 == 1 ? 1 : 1 + (i * 17) % 90;
    boxes.push_back({col, x, y, w, h});
  }
  auto screen = [] { return std::vector<BYTE>(Display::disp->fb, Display::disp->fb + 1024 * 768 * 4); };
  auto ground = [] {
    Display::ResetClip();
    Display::ReplConst(9, 0, 0, Display::Width, Display::Height, Display::replace);
    Display::SetClip(30, 20, 900, 700);
  };
  for (INTEGER mode : {Display::replace, Display::paint, Display::invert}) {
    ground();
    std::vector<Displays::Box> b = boxes;
    Display::ReplConsts(b.data(), int(b.size()), mode);
    const std::vector<BYTE> together = screen();
    ground();
    for (const Displays::Box& q : boxes) Display::ReplConst(q.col, q.x, q.y, q.w, q.h, mode);
    EXPECT_TRUE(together == screen()) << "mode " << mode;
  }
  Display::ResetClip();
}

// A band of spans side by side draws what FillPatternOn draws for each:
// spans within one copy of their pattern (a tile's face, whole and cut at
// an origin between bytes), across copies, without a pattern and with an
// empty one, through a clip that cuts the band's rows and its ends, and off
// the screen's corner.
TEST_F(DisplayTest, BandsOfSpansDrawAsFillPatternOnDrawsEach) {
  SET rows[64];
  for (int i = 0; i < 64; ++i) rows[i] = SET(0x9E3779B9u * uint32_t(i + 3));
  Display::Pattern tile = Display::NewPattern(32, 40, rows), narrow = Display::NewPattern(5, 3, rows);
  Display::Pattern empty = Display::NewPattern(0, 0, rows);
  const Display::PatternSpan spans[] = {
      {15, 3, nullptr, 0, 0, -7, 20},                // ground, from off the screen
      {15, 3, tile, 13, 90, 13, 32},                 // one copy whole
      {Display::RGB(9, 8, 7), 5, tile, 40, 90, 45, 27},  // one copy, from its sixth column
      {2, 4, tile, 0, 0, 72, 70},                    // across copies
      {1, Display::RGB(1, 1, 1), narrow, 0, 0, 142, 11},
      {4, 6, empty, 0, 0, 153, 9},                   // an empty pattern: the ground
      {15, 3, tile, 162, 100, 162, 32},              // the band crosses its copies' rows
  };
  const int n = int(std::size(spans));
  struct Band {
    LONGINT y, h;
    bool clip;
  } bands[] = {{95, 30, false}, {90, 40, true}, {-5, 20, false}, {100, 28, true}};
  auto screen = [] { return std::vector<BYTE>(Display::disp->fb, Display::disp->fb + Display::disp->fbLen); };
  for (const Band& b : bands) {
    auto draw = [&](auto how) {
      Display::ResetClip();
      Display::ReplConst(9, 0, 0, Display::Width, Display::Height, Display::replace);
      if (b.clip) Display::SetClip(20, 98, 150, 21);
      how();
      Display::ResetClip();
      return screen();
    };
    std::vector<BYTE> each = draw([&] {
      for (const Display::PatternSpan& q : spans)
        Display::FillPatternOn(q.col, q.back, q.pat, q.px, q.py, q.x, b.y, q.w, b.h);
    });
    std::vector<BYTE> band = draw([&] { Display::FillPatternsOn(spans, n, b.y, b.h); });
    EXPECT_TRUE(each == band) << b.y << " " << b.h << (b.clip ? " clipped" : "");
  }
}

TEST_F(DisplayTest, EmptyClipDrawsNothing) {
  std::vector<BYTE> before(Display::disp->fb, Display::disp->fb + 1024 * 768 * 4);
  Display::SetClip(10, 10, 0, 0);
  Display::ReplConst(1, 0, 0, 100, 100, Display::replace);
  Display::Dot(1, 10, 10, Display::replace);
  Display::CopyPattern(1, Display::star, 5, 5, Display::replace);
  Display::FillPattern(1, Display::grey1, 0, 0, 0, 0, 100, 100, Display::replace);
  EXPECT_TRUE(std::memcmp(before.data(), Display::disp->fb, before.size()) == 0);
  Display::ResetClip();
  Display::Dot(1, 10, 10, Display::replace);
  EXPECT_EQ(Pix(10, 10), Pal(1));
}

TEST_F(DisplayTest, AdjustClipIntersects) {
  Display::SetClip(10, 10, 100, 100);
  Display::AdjustClip(50, 0, 100, 30);
  LONGINT x, y, w, h;
  Display::GetClip(x, y, w, h);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(w, 60);
  EXPECT_EQ(h, 20);
}

TEST_F(DisplayTest, CopyBlockOverlapsAndStaysInTheFrameBuffer) {
  for (int y = 0; y < 50; ++y) Display::ReplConst(Display::RGB(y, 0, 0), 0, y, 20, 1, Display::replace);
  Display::CopyBlock(0, 0, 20, 50, 5, 1, Display::invert);  // up and right, overlapping; always replaces
  for (int y = 1; y <= 50; ++y) ASSERT_EQ(Pix(5, y), uint32_t((y - 1) << 16)) << y;
  EXPECT_EQ(Pix(4, 1), 1u << 16);  // left of the copy, unchanged
  // Rectangles reaching out of the screen are cut, not drawn over memory.
  Display::CopyBlock(-10, -10, 40, 40, 1000, 750, Display::replace);
  Display::CopyBlock(1000, 750, 100, 100, -50, -50, Display::replace);
  EXPECT_EQ(Pix(1023, 767), Pix(13, 7));
  // Far positions, however near the end of the number range, copy nothing.
  std::vector<BYTE> before(Display::disp->fb, Display::disp->fb + Display::disp->fbLen);
  Display::CopyBlock(INT32_MIN, INT32_MIN + 1, 692, 50, 716, 342, Display::replace);
  Display::CopyBlock(0, 0, 100, 100, INT32_MAX - 10, INT32_MAX - 10, Display::replace);
  Display::CopyBlock(0, 0, INT32_MAX, INT32_MAX, INT32_MIN + 5, 0, Display::replace);
  EXPECT_EQ(std::memcmp(before.data(), Display::disp->fb, before.size()), 0);
}

TEST_F(DisplayTest, TransferBlockRoundTripAndClipping) {
  uint32_t px[6] = {1, 2, 3, 4, 5, 6};  // 3 by 2, bottom row first
  std::vector<BYTE> b(24);
  std::memcpy(b.data(), px, 24);
  Display::TransferBlock(b.data(), 24, 0, 12, 10, 20, 3, 2, 1);
  EXPECT_EQ(Pix(10, 20), 1u);
  EXPECT_EQ(Pix(12, 20), 3u);
  EXPECT_EQ(Pix(10, 21), 4u);
  Display::SetClip(11, 21, 10, 10);
  std::vector<BYTE> back(24, 0xEE);
  Display::TransferBlock(back.data(), 24, 0, 12, 10, 20, 3, 2, 0);
  uint32_t r[6];
  std::memcpy(r, back.data(), 24);
  EXPECT_EQ(r[4], 5u);  // the cut row and column stay untouched
  EXPECT_EQ(r[5], 6u);
  EXPECT_EQ(r[0], 0xEEEEEEEEu);
  EXPECT_EQ(r[3], 0xEEEEEEEEu);
}

TEST_F(DisplayTest, DisplayBlockThroughThePalette) {
  BYTE img[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 4 by 3, bottom row first
  Display::DisplayBlock(img, 12, 8, 4, 1, 1, 3, 2, 300, 400, Display::invert);
  EXPECT_EQ(Pix(300, 400), Pal(6));
  EXPECT_EQ(Pix(302, 400), Pal(8));
  EXPECT_EQ(Pix(300, 401), Pal(10));
  EXPECT_EQ(Pix(303, 400), 0u);
  Display::DisplayBlock(img, 12, 4, 4, 0, 0, 4, 3, 500, 400, Display::replace);  // depth 4: nothing
  EXPECT_EQ(Pix(500, 400), 0u);
  // Indices outside the array are 0: past its end and before its start.
  Display::DisplayBlock(img, 12, 8, 4, 2, 2, 3, 2, 600, 400, Display::replace);
  EXPECT_EQ(Pix(600, 400), Pal(11));
  EXPECT_EQ(Pix(601, 400), Pal(12));
  EXPECT_EQ(Pix(602, 400), Pal(0));
  EXPECT_EQ(Pix(600, 401), Pal(0));
  Display::DisplayBlock(img, 12, 8, 4, -1, 0, 2, 1, 700, 400, Display::replace);
  EXPECT_EQ(Pix(700, 400), Pal(0));
  EXPECT_EQ(Pix(701, 400), Pal(1));
  // A large block, every pixel of it.
  std::vector<BYTE> big(200 * 100);
  for (size_t i = 0; i < big.size(); ++i) big[i] = BYTE(i % 7);
  Display::DisplayBlock(big.data(), LONGINT(big.size()), 8, 200, 0, 0, 200, 100, 0, 0, 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(Pix(x, y), Pal((y * 200 + x) % 7)) << x << "," << y;
  // A colour set between two blocks shows in the second.
  Display::SetColor(6, 1, 2, 3);
  Display::DisplayBlock(img, 12, 8, 4, 1, 1, 3, 2, 300, 400, Display::replace);
  EXPECT_EQ(Pix(300, 400), 0x010203u);
}

TEST_F(DisplayTest, NewPatternTakesTheLowBytes) {
  SET rows[2] = {0x0102, 0xA0B0C0};
  Display::Pattern p = Display::NewPattern(12, 2, rows);
  EXPECT_EQ(p[0], 12);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 0x02);
  EXPECT_EQ(p[3], 0x01);
  EXPECT_EQ(p[4], 0xC0);
  EXPECT_EQ(p[5], 0xB0);
  EXPECT_EQ(Display::pattern->pat, p);
  LONGINT w, h;
  Display::GetDim(Display::downArrow, w, h);
  EXPECT_EQ(w, 11);
  EXPECT_EQ(h, 15);
}

TEST_F(DisplayTest, LoadDriverInstallsTheLinearDriver) {
  Startup::RegisterModules();
  DisplayLinear::Init();
  Displays::Display before = Displays::main;
  Display::LoadDriver();
  EXPECT_NE(Displays::main, before);
  EXPECT_EQ(Displays::main, DisplayLinear::display);
  Display::SetMode(0, 0);
  EXPECT_EQ(Display::disp, DisplayLinear::display);
}

// The palette the build ships, the same in both application directories.
TEST(DefaultPalette, NamedEntries) {
  std::string pal = TestSupport::ReadFile(std::string(TAVLIN_HEADLESS_DIR) + "/Default.Pal");
  ASSERT_EQ(pal.size(), 768u);
  EXPECT_EQ(pal, TestSupport::ReadFile(std::string(TAVLIN_APP_DIR) + "/Default.Pal"));
  auto entry = [&](int i) {
    return ORD(pal[size_t(3 * i)]) << 16 | ORD(pal[size_t(3 * i + 1)]) << 8 | ORD(pal[size_t(3 * i + 2)]);
  };
  EXPECT_EQ(entry(0), 0xFFFFFF);
  EXPECT_EQ(entry(15), 0x000000);
  EXPECT_EQ(entry(1), 0xFF0000);
  EXPECT_EQ(entry(3), 0x0000FF);
  for (int i = 12; i <= 14; ++i) {
    int r = entry(i) >> 16, g = entry(i) >> 8 & 0xFF, b = entry(i) & 0xFF;
    EXPECT_TRUE(r == g && g == b) << i;  // greys
    EXPECT_GE(std::abs(2 * r - 255), 80) << i;  // far from its inverse: the pointer shows
    if (i > 12) {
      EXPECT_GT(r, entry(i - 1) >> 16) << i;  // from dark to light
    }
  }
}

}  // namespace
