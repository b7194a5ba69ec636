// Curves and splines dot by dot against fixtures worked out by hand from the
// integer and 32-bit real steps, and the objects the commands make from the
// mark and the secondary marks.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/GraphicsFixture.hpp"

namespace {

using Dots = std::vector<std::pair<int, int>>;

// Compares the dots that curves and splines produce with lists worked out by hand, then checks the
// objects the drawing commands make. For the dots, this callback collects each point into the list
// passed through the data pointer, so no frame is needed. For the commands, the fixture opens a
// frame on an empty graph; a test sets marks in it, runs a command by name and inspects the first
// object of the graph.
void Collect(void* data, LONGINT x, LONGINT y) { static_cast<Dots*>(data)->push_back({x, y}); }

// Draws at (100, 200) and subtracts that again, so the expected dots are relative to the lower
// left corner and a curve ignoring its origin would fail.
Dots CurveDots(INTEGER kind, int w, int h) {
  Dots d;
  Curves::Dots(kind, 100, 200, w, h, &Collect, &d);
  for (auto& p : d) p = {p.first - 100, p.second - 200};
  return d;
}

// Drops order and repetition, since the circle and ellipse tests ask only which points are
// covered.
std::set<std::pair<int, int>> Distinct(const Dots& d) { return {d.begin(), d.end()}; }

class CurvesTest : public GraphicsTest {
 protected:
  // The graph is made before the frame that shows it, and both are fresh for each test.
  void SetUp() override {
    GraphicsTest::SetUp();
    Begin();
    G = new Graphics::GraphDesc();
    F = OpenFrame(G);
  }
  Graphics::Graph G = nullptr;
  GraphicFrames::Frame F = nullptr;
};

TEST(CurveDotsTest, LinesStepAlongTheirLongerSide) {
  struct Case {
    INTEGER kind;
    int w, h;
    Dots dots;
  };
  const Case cases[] = {
      {Curves::rising, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {Curves::falling, 4, 2, {{0, 2}, {1, 2}, {2, 1}, {3, 1}}},
      {Curves::rising, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {Curves::falling, 2, 4, {{2, 0}, {2, 1}, {1, 2}, {1, 3}}},
      // Made from marks at the same height or above each other.
      {Curves::rising, 5, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {Curves::rising, 0, 3, {{0, 0}, {0, 1}, {0, 2}}},
      {7, 5, 5, {}},
  };
  // The longer side gives the number of dots, and the end point is left out: width 4 gives x = 0
  // to 3. A falling line starts at y = h, or at x = w if it is taller than wide. An unknown kind
  // such as 7 gives no dots.
  for (const Case& c : cases) EXPECT_EQ(CurveDots(c.kind, c.w, c.h), c.dots) << c.kind << " " << c.w << "x" << c.h;
}

TEST(CurveDotsTest, CirclesAndEllipsesByTheirMidpointSteps) {
  // Radius 2 about (2, 2): the four axis points and the eight of the next step.
  std::set<std::pair<int, int>> circle;
  // The offsets are written about the centre and shifted by (5 - 1) / 2 = 2 to match dots counted
  // from the corner.
  for (auto [x, y] : Dots{{2, 0}, {0, 2}, {2, 1}, {1, 2}, {-1, 2}, {-2, 1}, {-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {-2, 0}, {0, -2}})
    circle.insert({x + 2, y + 2});
  EXPECT_EQ(Distinct(CurveDots(Curves::circle, 5, 5)), circle);
  // Half-axes 2 and 1 about (2, 1).
  std::set<std::pair<int, int>> ellipse;
  for (auto [x, y] : Dots{{0, 1}, {0, -1}, {2, 0}, {-2, 0}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}}) ellipse.insert({x + 2, y + 1});
  EXPECT_EQ(Distinct(CurveDots(Curves::ellipse, 5, 3)), ellipse);
  // Large axes neither overflow nor run away.
  EXPECT_EQ(Distinct(CurveDots(Curves::ellipse, 30001, 30001)).count({15000, 30000}), 1u);
}

// Builds a spline without a graph. The points are taken as given, and the list must fit the arrays
// u and v. For a closed curve the caller repeats the first point at the end.
Splines::SplineDesc Spline(bool open, std::initializer_list<std::pair<int, int>> pts) {
  Splines::SplineDesc s;
  s.open = open;
  s.n = 0;
  for (auto [u, v] : pts) {
    s.u[s.n] = static_cast<INTEGER>(u);
    s.v[s.n] = static_cast<INTEGER>(v);
    ++s.n;
  }
  return s;
}

Dots SplineDots(const Splines::SplineDesc& s) {
  Dots d;
  Splines::CompSpline(s, 0, 0, &Collect, &d);
  return d;
}

TEST(SplineDotsTest, TwoPointsGiveTheChordOneDotAStep) {
  // Both slopes are the chord's: x = 8s/12, y = 4s/12 for s = 0 .. 11. In
  // 32-bit reals 1/12 and the sums built from it come out just short of the
  // whole numbers at s = 3, 6 and 9, so those dots fall one pixel short.
  const Dots dots = {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 1}, {3, 1}, {3, 1}, {4, 2}, {5, 2}, {5, 2}, {6, 3}, {7, 3}};
  const Dots got = SplineDots(Spline(true, {{0, 0}, {8, 4}}));
  EXPECT_EQ(got, dots);
  for (size_t s = 0; s < got.size(); ++s) {
    // Scaled by 12, this allows one whole pixel of error: at s = 3 the dot has x = 1 where 2 is
    // exact, so 12 - 24 = -12.
    EXPECT_LE(std::abs(got[s].first * 12 - 8 * int(s)), 12);
    EXPECT_LE(std::abs(got[s].second * 12 - 4 * int(s)), 12);
  }
}

TEST(SplineDotsTest, EachSegmentGivesItsManhattanLengthInDots) {
  struct Case {
    Splines::SplineDesc s;
    size_t dots;
  };
  const Case cases[] = {
      {Spline(true, {{0, 0}, {8, 4}, {20, 0}}), 12 + 16},
      {Spline(true, {{0, 0}, {0, 1}}), 1},
      {Spline(false, {{0, 0}, {40, 0}, {20, 30}, {0, 0}}), 40 + 50 + 50},
      // No curve: too few points, a repeated point, an open end of a closed curve.
      {Spline(true, {{0, 0}}), 0},
      {Spline(true, {{0, 0}, {5, 5}, {5, 5}, {9, 0}}), 0},
      {Spline(false, {{0, 0}, {5, 5}}), 0},
  };
  // The count is the sum of |dx| + |dy| over the segments: 8 + 4 = 12 and 12 + 4 = 16 in the first
  // case, 40 + 50 + 50 in the closed one.
  for (const Case& c : cases) EXPECT_EQ(SplineDots(c.s).size(), c.dots) << c.s.n;
}

TEST(SplineDotsTest, AClosedCurveMeetsItselfSmoothly) {
  const Dots d = SplineDots(Spline(false, {{0, 0}, {40, 0}, {20, 30}, {0, 0}}));
  ASSERT_FALSE(d.empty());
  // The last dot lies next to the first, and the curve leaves (0, 0)
  // neither straight along the first side nor back along the last.
  EXPECT_LE(std::abs(d.back().first - d.front().first) + std::abs(d.back().second - d.front().second), 2);
  EXPECT_EQ(d.front(), std::make_pair(0, 0));
  // Dot 10 belongs to the first side, from (0, 0) to (40, 0). The last side comes down from (20,
  // 30), so a smooth join has to carry the curve below y = 0 there.
  EXPECT_LT(d[10].second, 0);
}

TEST_F(CurvesTest, MakeLineMakesTheKindTheMarksSlopeBy) {
  struct Case {
    int x1, y1;
    INTEGER kind;
  };
  // The four second marks lie in the four directions from (100, 400). The line rises if both
  // differences have the same sign, so (60, 380) rises as (140, 420) does.
  for (const Case& c : {Case{140, 420, Curves::rising}, Case{140, 380, Curves::falling},
                        Case{60, 420, Curves::falling}, Case{60, 380, Curves::rising}}) {
    Mark(F, {{100, 400}, {c.x1, c.y1}});
    Graphics::width = 3;
    Run("Curves.MakeLine");
    auto* k = AS<Curves::CurveDesc>(G->first);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->kind, c.kind) << c.x1 << "," << c.y1;
    // The object starts at the smaller coordinate of the two marks, whichever was set first,
    // relative to the frame.
    EXPECT_EQ(k->x, std::min(100, c.x1) - F->x);
    EXPECT_EQ(k->y, std::min(400, c.y1) - F->y);
    EXPECT_EQ(k->w, 40);
    EXPECT_EQ(k->h, 20);
    EXPECT_EQ(k->lw, 3);
    EXPECT_EQ(k->col, 15);
    EXPECT_TRUE(k->selected);
    // The command uses up the mark.
    EXPECT_FALSE(F->marked);
    EXPECT_FALSE(F->focused);
  }
}

TEST_F(CurvesTest, CirclesAndEllipsesNeedTheirMarksAndSize) {
  struct Case {
    const char* command;
    std::initializer_list<std::pair<int, int>> marks;
    int w, h;  // 0: nothing made
  };
  const Case cases[] = {
      {"Curves.MakeCircle", {{200, 300}, {204, 340}}, 0, 0},
      {"Curves.MakeCircle", {{200, 300}, {208, 340}}, 17, 17},
      {"Curves.MakeCircle", {{200, 300}}, 0, 0},
      {"Curves.MakeEllipse", {{200, 300}, {240, 300}}, 0, 0},
      {"Curves.MakeEllipse", {{200, 300}, {240, 300}, {0, 312}}, 81, 25},
      {"Curves.MakeEllipse", {{200, 300}, {204, 300}, {0, 312}}, 0, 0},
  };
  // A circle's radius is the horizontal distance of its two marks: 8 gives 2 * 8 + 1 = 17, while 4
  // is too small. An ellipse takes its width from the second mark and its height from the third:
  // 312 - 300 = 12 gives 25. The other coordinates of these marks do not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + std::to_string(c.marks.size()));
    // Emptied so that an object of the previous case is not taken for a new one.
    G->first = nullptr;
    Mark(F, c.marks);
    Run(c.command);
    if (c.w == 0) {
      EXPECT_EQ(G->first, nullptr);
      continue;
    }
    ASSERT_NE(G->first, nullptr);
    EXPECT_EQ(G->first->w, c.w);
    EXPECT_EQ(G->first->h, c.h);
    // Sizes are odd, so the centre is a whole pixel and has to lie on the first mark.
    EXPECT_EQ(G->first->x + (c.w - 1) / 2, 200 - F->x);
    EXPECT_EQ(G->first->y + (c.h - 1) / 2, 300 - F->y);
  }
}

TEST_F(CurvesTest, OnlyRectanglesTakeAnyBorderWidth) {
  auto* c = Put<Curves::CurveDesc>(G, Curves::method, 0, -100, 40, 20);
  c->lw = 1;
  auto* r = Put<Rectangles::RectDesc>(G, Rectangles::method, 0, -200, 40, 20);
  r->lw = 1;
  Graphics::SelectObj(G, c);
  Graphics::SelectObj(G, r);
  // Both objects are selected, but the curve refuses the width 25 and stays at 1.
  Run("Draw.ChangeWidth 25");
  EXPECT_EQ(c->lw, 1);
  EXPECT_EQ(r->lw, 25);
}

TEST_F(CurvesTest, RectanglesAreMadeWithTheShadeSet) {
  Run("Rectangles.SetShade 3");
  // An argument that is no number leaves the shade at 3.
  Run("Rectangles.SetShade x");
  EXPECT_EQ(Rectangles::shade, 3);
  // The marks are the lower right and upper left corners, so the command has to sort them to get
  // the origin (200, 300).
  Mark(F, {{300, 300}, {200, 340}});
  Run("Rectangles.Make");
  auto* r = AS<Rectangles::RectDesc>(G->first);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->shade, 3);
  EXPECT_EQ(r->x, 200 - F->x);
  EXPECT_EQ(r->y, 300 - F->y);
  EXPECT_EQ(r->w, 100);
  EXPECT_EQ(r->h, 40);
}

class SplinesTest : public CurvesTest {};

TEST_F(SplinesTest, SplinesTakeTheMarksInTheirOrder) {
  struct Case {
    const char* command;
    int marks;
    int n;
    bool open;
  };
  // Too many marks are cut off: 26 give 19 points for an open spline, and 20 for a closed one with
  // its closing point. Three marks closed give 4 points; a single mark gives no object.
  for (const Case& c : {Case{"Splines.MakeOpen", 26, 19, true}, Case{"Splines.MakeClosed", 3, 4, false},
                        Case{"Splines.MakeClosed", 26, 20, false}, Case{"Splines.MakeOpen", 1, 0, true}}) {
    SCOPED_TRACE(c.command + std::to_string(c.marks));
    G->first = nullptr;
    GraphicFrames::Unmark(F);
    F->mark = GraphicFrames::LocDesc{};
    F->mark.x = 100, F->mark.y = 100, F->marked = true;
    // The first mark is part of the frame and the others hang from it; link refers to the field
    // where the next one goes, which keeps them in order.
    GraphicFrames::Location* link = &F->mark.next;
    for (int i = 1; i < c.marks; ++i) {
      auto* l = new GraphicFrames::LocDesc();
      l->x = I(100 + 8 * i);
      // The marks zigzag between y = 100 and 140, so neighbours never coincide and the height is
      // 40 + 1.
      l->y = I(i % 2 == 0 ? 100 : 140);
      *link = l;
      link = &l->next;
    }
    Run(c.command);
    auto* s = AS<Splines::SplineDesc>(G->first);
    if (c.n == 0) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->n, c.n);
    EXPECT_EQ(s->open, c.open);
    EXPECT_EQ(s->x, 100 - F->x);
    EXPECT_EQ(s->y, 100 - F->y);
    EXPECT_EQ(s->u[1], 8);
    EXPECT_EQ(s->v[1], 40);
    EXPECT_EQ(s->h, 41);
    // A closed spline ends on a copy of its first point, which is (0, 0) relative to the origin.
    if (!c.open) {
      EXPECT_EQ(s->u[s->n - 1], 0);
      EXPECT_EQ(s->v[s->n - 1], 0);
    }
  }
}

TEST_F(SplinesTest, RepeatedMarksAreDropped) {
  // Dropping each mark equal to the one before leaves four. The last already equals the first, so
  // no further closing point is added.
  Mark(F, {{100, 100}, {100, 100}, {140, 120}, {140, 120}, {180, 100}, {100, 100}});
  Run("Splines.MakeClosed");
  auto* s = AS<Splines::SplineDesc>(G->first);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->n, 4);
  // Two equal marks leave one point, which is too few for a spline.
  Mark(F, {{100, 100}, {100, 100}});
  G->first = nullptr;
  Run("Splines.MakeOpen");
  EXPECT_EQ(G->first, nullptr);
}

// A selected spline shows a square on every point but the first, and the
// origin handle; a closed one counts its closing point once.
TEST_F(SplinesTest, SelectedSplinesShowTheirPoints) {
  for (bool open : {true, false}) {
    G->first = nullptr;
    // Redraws the frame after the graph was emptied, so the squares of the open spline cannot pass
    // for those of the closed one.
    GraphicFrames::Restore(F);
    auto* s = Put<Splines::SplineDesc>(G, Splines::method, 100, -400, 81, 41);
    const int pts[][2] = {{0, 0}, {20, 40}, {40, 0}, {60, 40}, {80, 0}, {0, 0}};
    // The sixth point repeats the first and is counted for the closed curve only.
    s->n = open ? 5 : 6;
    s->open = open;
    for (int i = 0; i < s->n; ++i) s->u[i] = I(pts[i][0]), s->v[i] = I(pts[i][1]);
    s->selected = true;
    GraphicFrames::DrawObj(F, s);
    const int sx = F->x + 100, sy = F->y - 400;
    // Five points cover both cases, since the closing point falls on point 0, where the origin
    // handle is expected.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Pixel(sx + pts[i][0] + 2, sy + pts[i][1] + 2), Palette(15)) << i;
    GraphicFrames::DrawNorm(F);
    EXPECT_EQ(Pixel(sx + 2, sy + 2), Palette(15));           // the origin handle stays
    EXPECT_EQ(Pixel(sx + 20 + 3, sy + 40 + 3), Palette(14));  // the marks go
  }
}

}  // namespace
