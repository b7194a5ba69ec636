// PictavoTools: the pixels of stamps, lines, rectangles, rings and discs and
// their symmetric images; flood fill against a breadth-first reference on
// generated pictures; spray, smear, clone and the colour eraser from a seeded
// generator; rotation by shears, the exact half and quarter turns, scaling
// and flips; and the areas each painting step announces.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "kernel/Input.hpp"
#include "pictures/Pictavo.hpp"
#include "pictures/Pictavo0.hpp"
#include "pictures/PictavoDocs.hpp"
#include "pictures/PictavoTools.hpp"
#include "tests/RunCommand.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

namespace T = PictavoTools;
using Pictures::Picture;
using Pixels = std::set<std::pair<int, int>>;

SET Elems(std::initializer_list<int> l) {
  SET s = 0;
  for (int e : l) s |= SETOF(e);
  return s;
}

struct Box {
  int x, y, w, h;
  bool operator==(const Box&) const = default;
};
std::vector<Box>* announced = nullptr;
void Record(Display::FrameMsg& M) {
  if (auto* U = AS<Pictures::UpdateMsg*>(&M)) announced->push_back({U->u, U->v, U->w, U->h});
}

// A seeded uniform generator (the minimal standard one) for the texture tools.
LONGINT seed = 1;
REAL Uniform() {
  seed = LONGINT(16807 * HUGEINT(seed) % 2147483647);
  return REAL(seed) / 2147483647.0f;
}
// A scripted generator: the numbers of a list, over and over.
std::vector<REAL> script;
size_t scripted = 0;
REAL Scripted() { return script[scripted++ % script.size()]; }

class PictavoToolsTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    T::Body();
    keep = Display::Broadcast;
    announced = &boxes;
    Display::Broadcast = Record;
    seed = 1;
    scripted = 0;
  }
  void TearDown() override {
    Display::Broadcast = keep;
    T::width = 1;
    T::filled = false;
    T::double_ = false;
    T::symmetric = 0;
    T::smx = T::smy = 0;
    T::cdx = T::cdy = 20;
    T::sprayspeed = T::smearspeed = 1;
    ViewerSystem::TearDown();
  }
  Picture New(int w, int h, int col = 0) {
    Picture P = new Pictures::PictureDesc();
    Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
    if (col != 0) Pictures::ReplConst(P, INTEGER(col), 0, 0, INTEGER(w), INTEGER(h), Display::replace);
    return P;
  }
  static Pixels Set(Picture P, int col = -1) {
    Pixels s;
    for (int y = 0; y < P->height; ++y)
      for (int x = 0; x < P->width; ++x) {
        int c = Pictures::Get(P, INTEGER(x), INTEGER(y));
        if (col < 0 ? c != 0 : c == col) s.insert({x, y});
      }
    return s;
  }
  // The widths of the rows holding pixels, bottom up.
  static std::vector<int> RowWidths(Picture P) {
    std::vector<int> out;
    for (int y = 0; y < P->height; ++y) {
      int n = 0;
      for (int x = 0; x < P->width; ++x) n += Pictures::Get(P, INTEGER(x), INTEGER(y)) != 0;
      if (n > 0) out.push_back(n);
    }
    return out;
  }
  static std::string Rows(Picture P) {
    std::string s;
    for (int y = P->height - 1; y >= 0; --y) {
      for (int x = 0; x < P->width; ++x) s += char('0' + Pictures::Get(P, INTEGER(x), INTEGER(y)) % 10);
      s += '/';
    }
    return s;
  }
  Display::BroadcastProc keep = nullptr;
  std::vector<Box> boxes;
};

TEST_F(PictavoToolsTest, StampsAndTheirSymmetricImages) {
  struct Case {
    const char* name;
    SET symmetric;
    int width, x, y;
    Pixels pixels;
  } cases[] = {
      {"eightfold", Elems({1, 2, 3}), 1, 12, 11,
       {{12, 11}, {8, 11}, {12, 9}, {8, 9}, {11, 12}, {11, 8}, {9, 12}, {9, 8}}},
      {"diagonals alone do nothing", Elems({3}), 1, 12, 11, {{12, 11}}},
      {"vertical axis", Elems({1}), 1, 12, 11, {{12, 11}, {8, 11}}},
      {"both axes", Elems({1, 2}), 1, 12, 11, {{12, 11}, {8, 11}, {12, 9}, {8, 9}}},
      {"width 2 is a square", 0, 2, 3, 4, {{3, 4}, {4, 4}, {3, 5}, {4, 5}}},
      {"width 3 is the same square", 0, 3, 3, 4, {{3, 4}, {4, 4}, {3, 5}, {4, 5}}},
      {"width 2 mirrored", Elems({1}), 2, 12, 4, {{12, 4}, {13, 4}, {12, 5}, {13, 5}, {6, 4}, {7, 4}, {6, 5}, {7, 5}}},
      {"cut at the edge", 0, 2, -1, -1, {{0, 0}}},
  };
  for (const Case& c : cases) {
    Picture P = New(24, 24);
    T::symmetric = c.symmetric;
    T::smx = T::smy = 10;
    T::width = INTEGER(c.width);
    T::SetPoint(P, INTEGER(c.x), INTEGER(c.y), 5);
    EXPECT_EQ(Set(P, 5), c.pixels) << c.name;
  }
  Picture P = New(24, 24);
  T::symmetric = 0;
  T::width = 4;
  T::SetPoint(P, 5, 5, 1);
  EXPECT_EQ(RowWidths(P), (std::vector<int>{2, 4, 4, 2}));
}

TEST_F(PictavoToolsTest, LinesStepAlongTheMajorAxis) {
  struct Case {
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;
  } cases[] = {
      {0, 0, 9, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}, {9, 3}}},
      {0, 0, 1, 5, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}},
      {3, 3, 3, 3, {{3, 3}}},
      {5, 5, 2, 2, {{5, 5}, {4, 4}, {3, 3}, {2, 2}}},
      {9, 3, 0, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}}},
  };
  for (const Case& c : cases) {
    Picture P = New(12, 12);
    boxes.clear();
    T::SetLine(P, INTEGER(c.x0), INTEGER(c.y0), INTEGER(c.x1), INTEGER(c.y1), 7);
    EXPECT_EQ(Set(P, 7), Pixels(c.pixels.begin(), c.pixels.end())) << c.x1 << "," << c.y1;
    const Box whole{std::min(c.x0, c.x1), std::min(c.y0, c.y1), std::abs(c.x1 - c.x0) + 1,
                    std::abs(c.y1 - c.y0) + 1};
    EXPECT_EQ(boxes, (std::vector<Box>{whole}));
  }
}

TEST_F(PictavoToolsTest, AnnouncedBoxesAreMirroredAndCut) {
  Picture P = New(30, 30);
  T::width = 3;
  T::symmetric = Elems({1});
  T::smx = 10;
  T::SetLine(P, 2, 3, 6, 3, 4);
  // The line box and its image at 2 * 10 - x - 3.
  EXPECT_EQ(boxes, (std::vector<Box>{{11, 3, 7, 3}, {2, 3, 7, 3}}));
  boxes.clear();
  T::symmetric = 0;
  T::UpdateStamp(P, -1, -2);
  EXPECT_EQ(boxes, (std::vector<Box>{Box{0, 0, 2, 1}}));
  boxes.clear();
  T::UpdateStamp(P, -3, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PictavoToolsTest, Rectangles) {
  struct Case {
    int width;
    bool filled;
    int set;  // pixels of 10 by 6
  } cases[] = {{2, false, 60 - 12}, {4, false, 60}, {7, false, 60}, {1, true, 60}, {1, false, 28}};
  for (const Case& c : cases) {
    Picture P = New(20, 20);
    T::width = INTEGER(c.width);
    T::filled = c.filled;
    boxes.clear();
    T::SetRectangle(P, 3, 2, 10, 6, 9);
    EXPECT_EQ(int(Set(P, 9).size()), c.set) << c.width;
    EXPECT_EQ(boxes, (std::vector<Box>{Box{3, 2, 10, 6}}));
  }
  Picture P = New(20, 20);
  T::width = 2;
  T::filled = false;
  T::SetRectangle(P, 3, 2, 10, 6, 9);
  // The hole is 6 by 2 in the middle.
  for (int x = 5; x < 11; ++x)
    for (int y = 4; y < 6; ++y) EXPECT_EQ(Pictures::Get(P, INTEGER(x), INTEGER(y)), 0);
  Picture Q = New(8, 8);
  T::width = 1;
  T::SetRectangle(Q, -2, -2, 5, 5, 9);  // only what lies in the picture
  EXPECT_EQ(int(Set(Q, 9).size()), 5);  // the top row and the right column
}

TEST_F(PictavoToolsTest, RingsAndDiscs) {
  Picture P = New(20, 20);
  T::Circle(P, 10, 10, 3, 2);
  Pixels ring = Set(P, 2);
  EXPECT_EQ(ring.size(), 16u);
  for (auto p : Pixels{{10, 13}, {11, 13}, {12, 12}, {13, 11}, {13, 10}}) EXPECT_TRUE(ring.count(p));
  Picture D = New(20, 20);
  T::FilledCircle(D, 2, 2, 3, 1);
  EXPECT_EQ(RowWidths(D), (std::vector<int>{4, 6, 6, 6, 6, 4}));
  Picture E = New(4, 4);
  T::FilledCircle(E, 1, 1, 0, 1);
  EXPECT_TRUE(Set(E).empty());
  // Rings ignore the symmetry and leave it on.
  Picture S = New(20, 20);
  T::symmetric = Elems({1, 2});
  T::smx = T::smy = 2;
  T::Circle(S, 10, 10, 3, 2);
  EXPECT_EQ(Set(S, 2), ring);
  EXPECT_EQ(T::symmetric, Elems({1, 2}));
}

// ---- flood fill

// The 4-connected area around the seed, breadth first.
Pixels Reference(Picture P, int x, int y) {
  Pixels area;
  const int f = Pictures::Get(P, INTEGER(x), INTEGER(y));
  std::deque<std::pair<int, int>> q{{x, y}};
  area.insert({x, y});
  while (!q.empty()) {
    auto [a, b] = q.front();
    q.pop_front();
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      int u = a + dx, v = b + dy;
      if (u < 0 || v < 0 || u >= P->width || v >= P->height) continue;
      if (Pictures::Get(P, INTEGER(u), INTEGER(v)) != f || area.count({u, v})) continue;
      area.insert({u, v});
      q.push_back({u, v});
    }
  }
  return area;
}

// A wall of colour 1 winding inwards, two pixels between its turns, so that
// the free pixels form a corridor one pixel wide.
Picture Spiral(int w, int h) {
  Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
  int x = 0, y = 0, l = 0, b = 0, r = w - 1, t = h - 1;
  auto line = [&](int tx, int ty) {
    for (;;) {
      Pictures::Dot(P, 1, INTEGER(x), INTEGER(y), 0);
      if (x == tx && y == ty) return;
      x += (tx > x) - (tx < x);
      y += (ty > y) - (ty < y);
    }
  };
  for (;;) {
    line(r, y);
    line(r, t);
    line(l, t);
    b += 2;
    if (b >= t) break;
    line(l, b);
    l += 2;
    r -= 2;
    t -= 2;
    if (l >= r || b >= t) break;
  }
  return P;
}

TEST_F(PictavoToolsTest, FloodFillMatchesABreadthFirstFill) {
  struct Case {
    const char* name;
    std::function<Picture()> make;
    int x, y;
  };
  std::mt19937 rnd(7);
  auto noise = [&](int w, int h, int colours, int percent) {
    return [=, this, &rnd] {
      Picture P = New(w, h);
      std::uniform_int_distribution<int> d(0, 99), c(1, colours);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (d(rnd) < percent) Pictures::Dot(P, INTEGER(c(rnd)), INTEGER(x), INTEGER(y), 0);
      return P;
    };
  };
  auto diagonal = [this] {
    Picture P = New(16, 16);
    for (int i = 0; i < 16; ++i) Pictures::Dot(P, 1, INTEGER(i), INTEGER(i), 0);
    return P;
  };
  auto comb = [this] {  // pockets above and below the first column's run
    Picture P = New(21, 15);
    for (int x = 1; x < 21; x += 2)
      for (int y = 0; y < 15; ++y)
        if (y != 7) Pictures::Dot(P, 1, INTEGER(x), INTEGER(y), 0);
    return P;
  };
  std::vector<Case> cases = {
      {"spiral corridor", [] { return Spiral(61, 47); }, 1, 1},
      {"spiral wall", [] { return Spiral(61, 47); }, 0, 0},
      {"spiral centre", [] { return Spiral(61, 47); }, 30, 23},
      {"one-pixel diagonal wall", diagonal, 10, 2},
      {"other side of the wall", diagonal, 2, 10},
      {"comb", comb, 0, 0},
      {"comb from a tooth", comb, 20, 14},
      {"one colour, bottom row", [this] { return New(9, 7, 3); }, 4, 0},
      {"one colour, top row", [this] { return New(9, 7, 3); }, 8, 6},
      {"single pixel", [this] { return New(1, 1); }, 0, 0},
  };
  for (int i = 0; i < 40; ++i) cases.push_back({"noise", noise(23 + i, 17, 1 + i % 3, 20 + i), i % 23, i % 17});
  // Long runs that end at one wall pixel, at each place of the blocks the
  // scans compare at once, scanned to the right and to the left.
  for (int k = 0; k < 100; ++k) {
    auto wall = [this, k] {
      Picture P = New(150, 2);
      Pictures::Dot(P, 1, INTEGER(2 + k), 0, 0);
      return P;
    };
    cases.push_back({"wall right of the seed", wall, 0, 0});
    cases.push_back({"wall left of the seed", wall, 149, 0});
  }
  for (const Case& c : cases) {
    Picture P = c.make();
    Pixels area = Reference(P, c.x, c.y);
    std::map<std::pair<int, int>, int> before;
    for (int y = 0; y < P->height; ++y)
      for (int x = 0; x < P->width; ++x) before[{x, y}] = Pictures::Get(P, INTEGER(x), INTEGER(y));
    T::Fillarea(P, INTEGER(c.x), INTEGER(c.y), 200);
    for (int y = 0; y < P->height; ++y)
      for (int x = 0; x < P->width; ++x) {
        int want = area.count({x, y}) ? 200 : before[{x, y}];
        ASSERT_EQ(Pictures::Get(P, INTEGER(x), INTEGER(y)), want) << c.name << " at " << x << "," << y;
      }
  }
}

TEST_F(PictavoToolsTest, FillRefusals) {
  Picture P = New(8, 8, 4);
  boxes.clear();
  T::Fillarea(P, 3, 3, 4);  // the seed is already in the colour
  T::Fillarea(P, 8, 3, 5);  // outside
  T::Fillarea(P, -1, 0, 5);
  EXPECT_EQ(Set(P, 4).size(), 64u);
  EXPECT_TRUE(boxes.empty());
  T::Fillarea(P, 0, 0, 5);
  EXPECT_EQ(boxes, (std::vector<Box>{Box{0, 0, 8, 8}}));
}

TEST_F(PictavoToolsTest, SymmetricFillFillsTheMirroredArea) {
  Picture P = New(21, 5);
  for (int y = 0; y < 5; ++y) {
    Pictures::Dot(P, 1, 8, INTEGER(y), 0);
    Pictures::Dot(P, 1, 12, INTEGER(y), 0);
  }
  T::symmetric = Elems({1});
  T::smx = 10;
  T::FillSymmetric(P, 2, 2, 6);
  EXPECT_EQ(Set(P, 6).size(), size_t(2 * 8 * 5));
  EXPECT_EQ(Pictures::Get(P, 10, 2), 0);  // the middle is another area
}

// ---- texture tools

TEST_F(PictavoToolsTest, SprayStaysInsideTheBrushDisc) {
  struct Case {
    int width, lo, hi;
  } cases[] = {{1, -1, 0}, {4, -2, 1}, {5, -2, 2}};
  for (const Case& c : cases) {
    Picture P = New(40, 40);
    T::width = INTEGER(c.width);
    T::sprayspeed = 400;
    T::Spray(P, 20, 20, 3, Uniform);
    const int r = c.width <= 1 ? 1 : c.width / 2;
    std::set<std::pair<int, int>> offsets;
    for (auto [x, y] : Set(P, 3)) offsets.insert({x - 20, y - 20});
    for (auto [m, o] : offsets) {
      EXPECT_TRUE(m >= c.lo && m <= c.hi && o >= c.lo && o <= c.hi) << c.width;
      EXPECT_LE(m * m + o * o, r * r) << c.width;
    }
    EXPECT_TRUE(offsets.count({c.lo, 0}) && offsets.count({c.hi, 0}) && offsets.count({0, c.lo}))
        << c.width;
  }
  // Width 1: the pointer and its left and lower neighbours, never the corner.
  Picture P = New(10, 10);
  T::width = 1;
  T::sprayspeed = 1;
  script = {0.0f, 0.0f, 0.0f, 0.7f};  // (-1, -1) is drawn again as (-1, 0)
  T::Spray(P, 5, 5, 3, Scripted);
  EXPECT_EQ(Set(P, 3), (Pixels{{4, 5}}));
  T::sprayspeed = 0;
  Picture Q = New(10, 10);
  T::Spray(Q, 5, 5, 3, Uniform);
  EXPECT_TRUE(Set(Q).empty());
}

TEST_F(PictavoToolsTest, SprayTwinsAndMirrors) {
  Picture P = New(60, 60);
  T::width = 5;
  T::sprayspeed = 30;
  T::double_ = true;
  T::cdx = 15;
  T::cdy = -4;
  T::Spray(P, 10, 20, 3, Uniform);
  Pixels dots = Set(P, 3), first, twins;
  for (auto [x, y] : dots) (x < 20 ? first : twins).insert({x, y});
  ASSERT_FALSE(first.empty());
  Pixels shifted;
  for (auto [x, y] : first) shifted.insert({x + 15, y - 4});
  EXPECT_EQ(twins, shifted);
  Picture Q = New(60, 60);
  T::double_ = false;
  T::symmetric = Elems({2});
  T::smy = 30;
  boxes.clear();
  T::Spray(Q, 10, 20, 3, Uniform);
  for (auto [x, y] : Set(Q, 3)) EXPECT_TRUE(Set(Q, 3).count({x, 60 - y})) << x << "," << y;
  EXPECT_EQ(boxes, (std::vector<Box>{{8, 38, 5, 5}, {8, 18, 5, 5}}));
}

TEST_F(PictavoToolsTest, SmearDragsOnlyTheCurrentColourForward) {
  T::width = 8;
  T::smearspeed = 20;
  Picture P = New(30, 30);
  Pictures::ReplConst(P, 2, 8, 10, 20, 10, Display::replace);  // another colour
  Picture before = New(30, 30);
  Pictures::CopyBlock(P, before, 0, 0, 30, 30, 0, 0, 0);
  T::SetSmear(P, 15, 15, T::right, 6, Uniform);
  EXPECT_EQ(Rows(P), Rows(before));
  // A column of the current colour left of the centre is copied to the right.
  Pictures::ReplConst(P, 6, 12, 12, 1, 6, Display::replace);
  T::SetSmear(P, 15, 15, T::right, 6, Uniform);
  for (auto [x, y] : Set(P, 6)) {
    EXPECT_TRUE(x == 12 || x == 18) << x << "," << y;  // 15 - u = 12 gives 15 + u
  }
  EXPECT_GT(Set(P, 6).size(), 6u);
}

TEST_F(PictavoToolsTest, CloneCopiesTheBrushDisc) {
  T::width = 4;
  T::cdx = 10;
  T::cdy = 0;
  Picture P = New(30, 10);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 10; ++y) Pictures::Dot(P, INTEGER(1 + (x + y) % 5), INTEGER(x), INTEGER(y), 0);
  boxes.clear();
  T::SetClone(P, 4, 5);
  // The disc of radius 2 around (4, 5): rows 3 to 6 with runs 2, 4, 4, 2.
  for (auto [dx, dy] : Pixels{{3, 3}, {4, 3}, {2, 4}, {5, 4}, {2, 5}, {5, 5}, {3, 6}, {4, 6}})
    EXPECT_EQ(Pictures::Get(P, INTEGER(dx + 10), INTEGER(dy)), Pictures::Get(P, INTEGER(dx), INTEGER(dy)));
  EXPECT_EQ(Pictures::Get(P, 12, 3), 0);
  EXPECT_EQ(boxes, (std::vector<Box>{Box{12, 3, 4, 4}}));
  // A displacement of one pixel smears the row rightwards within one step.
  T::width = 8;
  T::cdx = 1;
  Picture Q = New(20, 10);
  Pictures::Dot(Q, 9, 6, 5, 0);
  T::SetClone(Q, 10, 5);
  for (int x = 6; x < 15; ++x) EXPECT_EQ(Pictures::Get(Q, INTEGER(x), 5), 9) << x;
  // Width 1 changes nothing.
  T::width = 1;
  Picture R = New(10, 10, 3);
  T::SetClone(R, 5, 5);
  EXPECT_EQ(Set(R, 3).size(), 100u);
}

TEST_F(PictavoToolsTest, ColourEraserTakesOnlyTheCurrentColour) {
  T::width = 4;
  Picture P = New(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) Pictures::Dot(P, INTEGER(x % 2 ? 5 : 6), INTEGER(x), INTEGER(y), 0);
  T::Delete(P, 4, 4, 5);
  // Rows 3 to 6, runs 2, 4, 4, 2 wide: columns 4-5, 3-6, 3-6, 4-5.
  Pixels erased;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      if (Pictures::Get(P, INTEGER(x), INTEGER(y)) == 0) erased.insert({x, y});
  EXPECT_EQ(erased, (Pixels{{5, 3}, {3, 4}, {5, 4}, {3, 5}, {5, 5}, {5, 6}}));
  // At row 0 the lower half that lies inside is erased too.
  Picture Q = New(10, 10, 5);
  T::Delete(Q, 4, 0, 5);
  EXPECT_EQ(Set(Q, 0).size(), size_t(4 + 4 + 2));
}

// ---- rotation, scaling, flips

TEST_F(PictavoToolsTest, RotAndReadout) {
  struct Case {
    int px, py, deg, x, y, deg2;
  } cases[] = {{10, 0, 90, 0, 10, 90},  {10, 0, -90, 0, -10, -90}, {10, 0, 270, 0, -10, -90},
               {10, 0, 0, 10, 0, 0},    {10, 0, 180, -10, 0, 180},  {10, 0, 30, 9, 5, 30},
               {10, 0, -200, -9, 3, 160}};
  for (const Case& c : cases) {
    INTEGER x = INTEGER(c.px), y = INTEGER(c.py), d = INTEGER(c.deg);
    T::Rot(0, 0, x, y, d);
    EXPECT_EQ(x, c.x) << c.deg;
    EXPECT_EQ(y, c.y) << c.deg;
    EXPECT_EQ(d, c.deg2) << c.deg;
  }
  struct Text {
    int n;
    const char* s;
  } texts[] = {{45, " 045"}, {-90, "-090"}, {1234, " 234"}, {0, " 000"}, {-32768, "-768"}};
  for (const Text& t : texts) {
    char s[5];
    T::ConvertInttoString(INTEGER(t.n), s);
    EXPECT_STREQ(s, t.s);
  }
}

Picture Numbered(int w, int h) {
  Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, INTEGER(w), INTEGER(h), 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Pictures::Dot(P, INTEGER(1 + y * w + x), INTEGER(x), INTEGER(y), 0);
  return P;
}

TEST_F(PictavoToolsTest, QuarterAndHalfTurnsAreExact) {
  Picture P = Numbered(4, 2);
  Picture L = T::Rotation(P, 90);
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(L->width, 2);
  ASSERT_EQ(L->height, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pictures::Get(L, INTEGER(1 - y), INTEGER(x)), 1 + y * 4 + x);
  Picture R = T::Rotation(P, -90);
  ASSERT_NE(R, nullptr);
  ASSERT_EQ(R->width, 2);
  ASSERT_EQ(R->height, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pictures::Get(R, INTEGER(y), INTEGER(3 - x)), 1 + y * 4 + x);
  Picture H = T::Rotated(P, 0, 0, 4, 2, 180);
  ASSERT_NE(H, nullptr);
  ASSERT_EQ(H->width, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pictures::Get(H, INTEGER(3 - x), INTEGER(1 - y)), 1 + y * 4 + x);
  EXPECT_EQ(T::Rotated(P, 0, 0, 4, 2, 0), nullptr);
  // 135 degrees is the half turn and then -45.
  Picture A = T::Rotated(P, 0, 0, 4, 2, 135);
  Picture B = T::Rotation(H, -45);
  ASSERT_NE(A, nullptr);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(Rows(A), Rows(B));
}

TEST_F(PictavoToolsTest, ShearsMoveEveryPixelOnce) {
  for (auto [w, h] : {std::pair{15, 11}, {1, 30}, {30, 1}, {7, 7}}) {
    Picture P = Numbered(w, h);
    std::multiset<int> want;
    for (int i = 1; i <= w * h; ++i) want.insert(i);
    for (int a = -90; a <= 90; ++a) {
      if (a == 0) continue;
      Picture Q = T::Rotation(P, INTEGER(a));
      ASSERT_NE(Q, nullptr) << a;
      std::multiset<int> colours;
      for (int y = 0; y < Q->height; ++y)
        for (int x = 0; x < Q->width; ++x)
          if (int c = Pictures::Get(Q, INTEGER(x), INTEGER(y))) colours.insert(c);
      ASSERT_EQ(colours, want) << w << "x" << h << " by " << a;
      // The result's box is that of the turned rectangle, give or take the rounding of the shears.
      const double r = a * M_PI / 180, c = std::abs(std::cos(r)), s = std::abs(std::sin(r));
      EXPECT_NEAR(Q->width, w * c + h * s, 3.0) << w << "x" << h << " by " << a;
      EXPECT_NEAR(Q->height, w * s + h * c, 3.0) << w << "x" << h << " by " << a;
    }
    EXPECT_EQ(T::Rotation(P, 0), nullptr);
    EXPECT_EQ(T::Rotation(P, 91), nullptr);
  }
}

TEST_F(PictavoToolsTest, ScaledAndFlippedCopies) {
  Picture P = Numbered(10, 10);
  Picture S = T::Scaled(P, 0, 0, 10, 10, 20, 5);
  ASSERT_NE(S, nullptr);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(Pictures::Get(S, INTEGER(x), INTEGER(y)), Pictures::Get(P, INTEGER(x / 2), INTEGER(2 * y)));
  Picture F = T::Flipped(P, 2, 3, 5, 4, true);
  ASSERT_NE(F, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(Pictures::Get(F, INTEGER(4 - x), INTEGER(y)), Pictures::Get(P, INTEGER(2 + x), INTEGER(3 + y)));
  Picture G = T::Flipped(T::Flipped(P, 0, 0, 10, 10, false), 0, 0, 10, 10, false);
  EXPECT_EQ(Rows(G), Rows(P));
  Picture C = T::Flipped(P, 4, 0, 1, 10, true);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(Pictures::Get(C, 0, INTEGER(y)), Pictures::Get(P, 4, INTEGER(y)));
  // Pictures beyond the bound of all pictures are refused.
  EXPECT_EQ(T::Scaled(P, 0, 0, 10, 10, 16385, 2), nullptr);
  EXPECT_EQ(T::Scaled(P, 0, 0, 10, 10, 16384, 16384), nullptr);
  EXPECT_EQ(T::Scaled(P, 0, 0, 10, 10, 0, 5), nullptr);
}

// ---- options and the panel's gadgets

// A panel of named gadgets, each holding one "Value" of a class.
struct ValueDesc : Objects::ObjDesc {
  INTEGER class_ = Objects::Bool;
  LONGINT i = 0;
  BOOLEAN b = false;
};
void HandleValue(Objects::Object obj, Objects::ObjMsg& M) {
  auto* V = static_cast<ValueDesc*>(obj);
  auto* A = AS<Objects::AttrMsg*>(&M);
  if (A == nullptr || !STREQ(A->name, "Value")) return;
  if (A->id == Objects::get) {
    A->class_ = V->class_;
    A->i = V->i;
    A->b = V->b;
    A->res = 0;
  } else if (A->id == Objects::set && A->class_ == V->class_) {
    V->i = A->i;
    V->b = A->b;
    A->res = 0;
  }
}
struct PanelDesc : Objects::ObjDesc {
  const char* names[8] = {};
  ValueDesc* values[8] = {};
};
void HandlePanel(Objects::Object obj, Objects::ObjMsg& M) {
  auto* P = static_cast<PanelDesc*>(obj);
  if (auto* F = AS<Objects::FindMsg*>(&M)) {
    for (int i = 0; i < 8 && P->names[i] != nullptr; ++i)
      if (STREQ(P->names[i], F->name)) F->obj = P->values[i];
  }
}

class PictavoToolsPanel : public PictavoToolsTest {
 protected:
  void SetUp() override {
    PictavoToolsTest::SetUp();
    panel = new PanelDesc();
    panel->handle = HandlePanel;
    const char* names[] = {"drawingtool", "xaxis", "yaxis", "deg45", "double", "filled", "width"};
    for (int i = 0; i < 7; ++i) {
      auto* V = new ValueDesc();
      V->handle = HandleValue;
      V->class_ = i == 0 || i == 6 ? Objects::Int : Objects::Bool;
      panel->names[i] = names[i];
      panel->values[i] = V;
    }
  }
  ValueDesc* Box(const char* name) {
    return static_cast<ValueDesc*>(Gadgets::FindObj(panel, name));
  }
  void Click(const char* box, BOOLEAN on, PROC cmd) {
    Box(box)->b = on;
    RunWith(cmd, panel, "");
  }
  PanelDesc* panel = nullptr;
};

TEST_F(PictavoToolsPanel, SymmetryAndTheDoubleStrokeExcludeEachOther) {
  Click("deg45", true, T::SetSymmDeg45);
  EXPECT_EQ(T::symmetric, Elems({1, 2, 3}));
  EXPECT_TRUE(Box("xaxis")->b && Box("yaxis")->b);
  Click("yaxis", false, T::SetSymmYaxis);  // also ends the diagonals
  EXPECT_EQ(T::symmetric, Elems({2}));
  EXPECT_FALSE(Box("deg45")->b);
  Click("double", true, T::SetDouble);
  EXPECT_TRUE(T::double_);
  EXPECT_EQ(T::symmetric, 0u);
  EXPECT_FALSE(Box("xaxis")->b || Box("yaxis")->b || Box("deg45")->b);
  Click("xaxis", true, T::SetSymmXaxis);
  EXPECT_FALSE(T::double_);
  EXPECT_FALSE(Box("double")->b);
  EXPECT_EQ(T::symmetric, Elems({2}));
  // From outside a panel the symmetry commands change nothing.
  RunWith(T::SetSymmXaxis, nullptr, "");
  RunWith(T::SetDouble, nullptr, "");
  EXPECT_EQ(T::symmetric, Elems({2}));
}

TEST_F(PictavoToolsPanel, FilledWidthAndSpeeds) {
  Click("filled", true, T::SetFilled);
  EXPECT_TRUE(T::filled);
  RunWith(T::SetFilled, nullptr, "");  // without the gadget it toggles
  EXPECT_FALSE(T::filled);
  struct Case {
    PROC cmd;
    const char* params;
    INTEGER* var;
    int want;
  } cases[] = {
      {T::SetWidth, "5", &T::width, 5},          {T::SetWidth, "0", &T::width, 5},
      {T::SetWidth, "-3", &T::width, 5},         {T::SetWidth, "wide", &T::width, 5},
      {T::SetSpraySpeed, "0", &T::sprayspeed, 0}, {T::SetSpraySpeed, "-2", &T::sprayspeed, -2},
      {T::SetSpraySpeed, "x", &T::sprayspeed, -2}, {T::SetSmearSpeed, "7", &T::smearspeed, 7},
  };
  for (const Case& c : cases) {
    RunWith(c.cmd, panel, c.params);
    EXPECT_EQ(*c.var, c.want) << c.params;
  }
  Box("drawingtool")->i = 4;
  RunWith(T::Oldval, panel, "");
  EXPECT_EQ(T::oldval, 4);
  RunWith(T::Oldval, nullptr, "");
  EXPECT_EQ(T::oldval, 4);
  Gadgets::context = panel;
  T::Width(-6);
  T::Filled(true);
  Gadgets::context = nullptr;
  EXPECT_EQ(T::GetWidth(), 6);
  EXPECT_EQ(Box("width")->i, -6);
  EXPECT_TRUE(T::GetFilled() && Box("filled")->b);
}

}  // namespace

namespace {

// ---- the tools on a paint frame, one press and release each

class PictavoToolsFrame : public PictavoToolsPanel {
 protected:
  void SetUp() override {
    PictavoToolsPanel::SetUp();
    Pictavo::New();
    F = AS<Pictavo::Frame>(Objects::NewObj);
    P = F->pict;
    for (int y = 0; y < P->height; ++y)
      for (int x = 0; x < P->width; ++x) Pictures::Dot(P, INTEGER(x % 3 == 0 ? 5 : 9), INTEGER(x), INTEGER(y), 0);
    keepTrack = Pictavo::trackMM;
    keepColour = Pictavo0::color->col;
    Pictavo0::color->col = 2;
  }
  void TearDown() override {
    Pictavo::trackMM = keepTrack;
    Pictavo0::color->col = keepColour;
    PictavoToolsPanel::TearDown();
  }
  // A press of the middle key at the mouse, released at once: the frame's
  // origin is chosen so that the mouse is over the picture pixel (px, py).
  Tavlin::InputMsg Press(int px, int py) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    SET k = 0;
    Input::Mouse(k, M.X, M.Y);
    M.keys = SETOF(Input::middle);
    INTEGER sx = 0, sy = 0;
    Pictavo::PicttoScreen(F, 0, 0, INTEGER(px), INTEGER(py), sx, sy);
    kX = INTEGER(M.X - sx);
    kY = INTEGER(M.Y - sy);
    return M;
  }
  INTEGER kX = 0, kY = 0;  // the frame's screen origin
  Pictavo::Frame F = nullptr;
  Picture P = nullptr;
  Pictavo::TrackProc keepTrack = nullptr;
  INTEGER keepColour = 0;
};

TEST_F(PictavoToolsFrame, EveryToolIsOneUndoStep) {
  struct Case {
    const char* name;
    Pictavo::TrackProc tool;
    int width;
    bool paints;
  } cases[] = {
      {"pencil", T::HandlePoints, 3, true},       {"line", T::HandleLines, 1, true},
      {"circle", T::HandleCircle, 1, true},       {"fill", T::HandleFill, 1, true},
      {"spray", T::HandleSpray, 1, true},         {"clone", T::HandleClone, 4, true},
      {"eraser", T::HandleErease, 2, true},       {"colour eraser", T::HandleSpecialDel, 4, true},
      {"smear without moving", T::HandleSmear, 4, false},
  };
  Picture before = New(P->width, P->height);
  Pictures::CopyBlock(P, before, 0, 0, P->width, P->height, 0, 0, 0);
  T::cdx = 1;  // the columns repeat every 3 pixels
  T::cdy = 0;
  for (const Case& c : cases) {
    T::width = INTEGER(c.width);
    Pictavo0::color->col = INTEGER(std::string(c.name) == "colour eraser" ? 9 : 2);
    Tavlin::InputMsg M = Press(10, 10);
    ASSERT_TRUE(Pictavo::InsidePict(F, M.X, M.Y, kX, kY));
    c.tool(F, M, kX, kY);
    EXPECT_EQ(Rows(P) != Rows(before), c.paints) << c.name;
    EXPECT_EQ(M.keys, SETOF(Input::middle)) << c.name;
    Pictavo::Undo();
    EXPECT_EQ(Rows(P), Rows(before)) << c.name;
  }
  // A line released at once is one stamp; a fill takes the area of two columns.
  T::width = 1;
  Tavlin::InputMsg M = Press(4, 7);
  T::HandleLines(F, M, kX, kY);
  EXPECT_EQ(Set(P, 2), (Pixels{{4, 7}}));
  Pictavo::Undo();
  M = Press(4, 7);
  T::HandleFill(F, M, kX, kY);
  EXPECT_EQ(Set(P, 2).size(), size_t(2 * P->height));
}

TEST_F(PictavoToolsFrame, ThePickerReturnsToThePreviousTool) {
  Box("drawingtool")->i = 1;
  RunWith(T::Lines, panel, "");
  EXPECT_EQ(Pictavo::trackMM, &T::HandleLines);
  RunWith(T::PickColor, panel, "");
  EXPECT_EQ(Pictavo::trackMM, &T::HandlePick);
  // The selector moved meanwhile, and the pick runs where the panel is the
  // context: the return takes the tool kept at the choice, never the selector.
  Box("drawingtool")->i = 6;
  Gadgets::context = panel;
  Tavlin::InputMsg M = Press(3, 3);  // a pixel of colour 5
  T::HandlePick(F, M, kX, kY);
  Gadgets::context = nullptr;
  EXPECT_EQ(Pictavo0::color->col, 5);
  EXPECT_EQ(Pictavo::trackMM, &T::HandleLines);
  EXPECT_EQ(T::oldval, 1);
  EXPECT_EQ(Box("drawingtool")->i, 1);
  // Outside the picture the colour is the background.
  RunWith(T::PickColor, panel, "");
  Tavlin::InputMsg Out = Press(-5, 3);
  T::HandlePick(F, Out, kX, kY);  // the mouse is left of the picture
  EXPECT_EQ(Pictavo0::color->col, 0);
  // Chosen twice, the picker is its own predecessor.
  RunWith(T::PickColor, panel, "");
  RunWith(T::PickColor, panel, "");
  M = Press(4, 4);
  T::HandlePick(F, M, kX, kY);
  EXPECT_EQ(Pictavo::trackMM, &T::HandlePick);
}

// ---- the scale tool, dragged with a scripted mouse

class PictavoScaleTest : public PictavoToolsFrame {
 protected:
  // The frame's origin on the screen and the screen corner of its block
  // selection of 10 by 5 at picture pixel (2, 2).
  static constexpr INTEGER fx = 150, fy = 150;
  INTEGER rx = 0, ry = 0;
  void Select() {
    F->sx = F->sy = 2;
    F->sw = 10;
    F->sh = 5;
    Pictavo::SetSelection(F, Pictavo::blockSel);
    Pictavo::PicttoScreen(F, fx, fy, F->sx, F->sy, rx, ry);
  }
  // Grabs the selection's upper right part and drags the corner to 180 % by
  // 140 %, then lets go with the keys of the last line.
  std::string Drag(const char* last) {
    auto at = [](int x, int y, const char* keys) {
      return "mouse " + std::to_string(x) + " " + std::to_string(y) + " " + keys + "\n";
    };
    return at(rx + 8, ry + 4, "M") + at(rx + 12, ry + 6, "M") + at(rx + 18, ry + 7, "M") + at(rx + 18, ry + 7, last) +
           at(rx + 18, ry + 7, "");
  }
  void Scale() {
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    M.keys = SETOF(Input::middle);
    M.X = INTEGER(rx + 8);
    M.Y = INTEGER(ry + 4);
    Objects::NewObj = nullptr;
    T::HandleScale(F, M, fx, fy);
    keys = M.keys;
  }
  SET keys = 0;
  std::vector<uint32_t> Screen() {
    Tavlin::FadeCursor(Tavlin::Mouse);
    std::vector<uint32_t> px;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 500; ++x) px.push_back(Pixel(x, y));
    return px;
  }
};

TEST_F(PictavoScaleTest, TheSizePopupLeavesTheScreenAsItWas) {
  Select();
  Start(Drag("MR"));  // an interclick cancels
  TestSupport::ClearScreen();
  std::vector<uint32_t> before = Screen();
  Scale();
  EXPECT_EQ(Objects::NewObj, nullptr);
  EXPECT_EQ(F->selkind, Pictavo::noSel);
  std::vector<uint32_t> after = Screen();
  int left = 500, right = -1;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) {
      left = std::min(left, int(i % 500));
      right = std::max(right, int(i % 500));
    }
  EXPECT_EQ(right, -1) << "the popup's text stays on the screen from x " << left << " to " << right;
}

TEST_F(PictavoScaleTest, AMiddleDragOpensTheScaledCopy) {
  Select();
  Start(Drag("M"));
  Scale();
  EXPECT_EQ(keys, SETOF(Input::middle));
  // The copy is shown in a document viewer of its own.
  Pictavo::Frame G = nullptr;
  for (int x = 1; x < Display::Width && G == nullptr; x += 64)
    for (int y = 1; y < Display::Height && G == nullptr; y += 4)
      if (auto* V = AS<Desktops::DocViewer>(Viewers::This(INTEGER(x), INTEGER(y))))
        if (Documents::Document D = Desktops::ViewerDoc(V)) G = AS<Pictavo::Frame>(D->dsc);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->pict->width, 18);
  EXPECT_EQ(G->pict->height, 7);
  Picture S = T::Scaled(P, 2, 2, 10, 5, 18, 7);
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(Rows(G->pict), Rows(S));
}

// ---- the picture commands on shown documents

class PictavoCommandsTest : public PictavoToolsTest {
 protected:
  void SetUp() override {
    PictavoToolsTest::SetUp();
    Display::Broadcast = keep;  // the commands find selections and viewers by broadcasts
  }
  // The paint frames of the document viewers on the screen.
  static std::vector<Pictavo::Frame, traceable_allocator<Pictavo::Frame>> Shown() {
    std::vector<Pictavo::Frame, traceable_allocator<Pictavo::Frame>> v;
    for (int x = 1; x < Display::Width; x += 32)
      for (int y = 1; y < Display::Height; y += 4)
        if (auto* V = AS<Desktops::DocViewer>(Viewers::This(INTEGER(x), INTEGER(y))))
          if (Documents::Document D = Desktops::ViewerDoc(V))
            if (auto* F = AS<Pictavo::Frame>(D->dsc); F != nullptr && std::find(v.begin(), v.end(), F) == v.end())
              v.push_back(F);
    return v;
  }
  // Shows P in a picture document "Source.Pict".
  Pictavo::Frame Show(Picture P) {
    PictavoDocs::OpenPict(P, "Source.Pict");
    return Mark();
  }
  // Marks the viewer of "Source.Pict" (the star's place only: a star shown
  // would place new viewers there); its frame.
  static Pictavo::Frame Mark() {
    for (int x = 1; x < Display::Width; x += 32)
      for (int y = 1; y < Display::Height; y += 4)
        if (auto* V = AS<Desktops::DocViewer>(Viewers::This(INTEGER(x), INTEGER(y))))
          if (Documents::Document D = Desktops::ViewerDoc(V); D != nullptr && STREQ(D->name, "Source.Pict")) {
            Tavlin::Pointer.X = INTEGER(x);
            Tavlin::Pointer.Y = INTEGER(y);
            return AS<Pictavo::Frame>(D->dsc);
          }
    return nullptr;
  }
  // Runs cmd; the picture of the one document it opened.
  Picture Opened(PROC cmd, const char* params) {
    EXPECT_NE(Mark(), nullptr);
    auto before = Shown();
    RunWith(cmd, nullptr, params);
    Picture R = nullptr;
    for (Pictavo::Frame F : Shown())
      if (std::find(before.begin(), before.end(), F) == before.end()) {
        EXPECT_EQ(R, nullptr) << "more than one document opened";
        R = F->pict;
      }
    return R;
  }
  void TearDown() override {
    CloseViewers();
    PictavoToolsTest::TearDown();
  }
};

TEST_F(PictavoCommandsTest, FlipsIconsAndReductionsOpenNewDocuments) {
  Picture P = Numbered(40, 36);
  for (int i = 1; i < 256; ++i) Pictures::SetColor(P, INTEGER(i), INTEGER(i), INTEGER(255 - i), INTEGER(i / 2));
  Pictavo::Frame F = Show(P);
  ASSERT_NE(F, nullptr);
  // The marked document's whole picture.
  Picture H = Opened(T::FlipH, "");
  ASSERT_NE(H, nullptr);
  EXPECT_EQ(Rows(H), Rows(T::Flipped(P, 0, 0, 40, 36, true)));
  Picture V = Opened(T::FlipV, "");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(Rows(V), Rows(T::Flipped(P, 0, 0, 40, 36, false)));
  Picture I = Opened(T::MakeIcon, "10 9");
  ASSERT_NE(I, nullptr);
  EXPECT_EQ(std::make_pair(int(I->width), int(I->height)), std::make_pair(10, 9));
  Picture R = Opened(T::Reduce, "");
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(std::make_pair(int(R->width), int(R->height)), std::make_pair(40, 36));
  for (int i = 0; i < 256; ++i) {  // reduced onto the display's colours
    LONGINT r = 0, g = 0, b = 0;
    INTEGER pr = 0, pg = 0, pb = 0;
    Display::GetColor(i, r, g, b);
    Pictures::GetColor(R, INTEGER(i), pr, pg, pb);
    ASSERT_EQ(std::make_tuple(LONGINT(pr), LONGINT(pg), LONGINT(pb)), std::make_tuple(r, g, b)) << i;
  }
  // An icon no smaller than the picture is not made.
  EXPECT_EQ(Opened(T::MakeIcon, "40 9"), nullptr);
  // A block selection is flipped alone.
  F->sx = 3;
  F->sy = 4;
  F->sw = 5;
  F->sh = 6;
  Pictavo::SetSelection(F, Pictavo::blockSel);
  Picture B = Opened(T::FlipH, "");
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(Rows(B), Rows(T::Flipped(P, 3, 4, 5, 6, true)));
}

TEST_F(PictavoToolsTest, IconBlocksAndColours) {
  // 100 columns of the colours 16 + column, all white in the table but
  // column 15 and 16, to see which columns each icon column averages.
  Picture P = New(100, 4);
  for (int x = 0; x < 100; ++x) {
    Pictures::ReplConst(P, INTEGER(16 + x), INTEGER(x), 0, 1, 4, Display::replace);
    Pictures::SetColor(P, INTEGER(16 + x), 255, 255, 255);
  }
  Pictures::SetColor(P, 16 + 15, 255, 0, 0);
  Picture I = T::Icon(P, 0, 0, 100, 4, 32, 2);
  ASSERT_NE(I, nullptr);
  ASSERT_EQ(I->width, 32);
  // Columns 0 to 3 average 4 source columns, from 0, 4, 8 and 12: 255 DIV 4 four times.
  auto colour = [&](int x, int y) {
    INTEGER r, g, b;
    Pictures::GetColor(I, Pictures::Get(I, INTEGER(x), INTEGER(y)), r, g, b);
    return std::vector<int>{r, g, b};
  };
  // Blocks of 4 by 2 sum 255 DIV 8 eight times.
  EXPECT_EQ(colour(0, 0), (std::vector<int>{248, 248, 248}));
  // Column 3 is 12 to 15, column 4 starts at 15 and is 3 wide: both hold the red one.
  EXPECT_EQ(colour(3, 0), (std::vector<int>{248, 186, 186}));
  EXPECT_EQ(colour(4, 0), (std::vector<int>{252, 168, 168}));
  EXPECT_EQ(colour(5, 1), (std::vector<int>{252, 252, 252}));
  // A white block of area 4 gives 252 (255 DIV 4 four times).
  Picture W = New(64, 2, 20);
  Pictures::SetColor(W, 20, 255, 255, 255);
  Picture J = T::Icon(W, 0, 0, 64, 2, 32, 1);
  ASSERT_NE(J, nullptr);
  INTEGER r, g, b;
  Pictures::GetColor(J, Pictures::Get(J, 7, 0), r, g, b);
  EXPECT_EQ(r + g + b, 3 * 252);
  // Equal averages share one entry.
  EXPECT_EQ(Pictures::Get(I, 0, 0), Pictures::Get(I, 1, 1));
  // Not smaller, or no size: no icon.
  EXPECT_EQ(T::Icon(P, 0, 0, 100, 4, 100, 2), nullptr);
  EXPECT_EQ(T::Icon(P, 0, 0, 100, 4, 0, 2), nullptr);
  EXPECT_EQ(T::Icon(P, 0, 0, 100, 4, 10, -1), nullptr);
}

}  // namespace
