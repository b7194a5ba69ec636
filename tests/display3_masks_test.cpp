// Clipping masks: Add, Subtract and Intersect sequences checked through
// enumeration, form and visibility against a plain pixel model; the mask
// invariants; copying, shifting and combining masks; moving screen contents
// through a mask.
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "tests/ViewerFixture.hpp"
#include "gadgets/Display3.hpp"
#include "kernel/Runtime.hpp"

namespace {

using Rect = std::tuple<int, int, int, int>;

// Opens a fresh mask and gives it an origin. The tests pass absolute coordinates to the operations
// whatever the origin is; the origin changes what the mask stores, not the region.
Display3::Mask NewMask(int ox = 0, int oy = 0) {
  Display3::Mask M = new Display3::MaskDesc();
  Display3::Open(M);
  // The origin has to be stored after Open, because Open sets x and y back to 0.
  M->x = INTEGER(ox);
  M->y = INTEGER(oy);
  return M;
}

// Keeps the rectangles in the order Enum delivers them, so comparing against a list also checks
// the order.
std::vector<Rect> Enumerated(Display3::Mask M) {
  std::vector<Rect> out;
  Display3::Enum(M, [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) { out.emplace_back(x, y, w, h); });
  return out;
}

// The scan-line form keeps its bands and runs gapless over the whole plane,
// with runs and bands merged wherever they are equal.
void CheckInvariants(Display3::Mask M) {
  // A simple mask is described by its one rectangle and must not carry a scan-line list, so there
  // is nothing more to walk.
  if (M->simple) {
    EXPECT_EQ(M->sl, nullptr);
    return;
  }
  ASSERT_NE(M->sl, nullptr);
  // The plane runs from -8192 to 8192 inclusive, 16385 positions each way. y holds the row where
  // the next band must begin, so a gap or an overlap between bands fails at once.
  int y = -8192, visible = 0;
  for (Display3::ScanLine b = M->sl; b != nullptr; b = b->next) {
    ASSERT_EQ(b->y, y);
    ASSERT_GT(b->h, 0);
    ASSERT_EQ(b->top, b->y + b->h - 1);
    int x = -8192;
    for (Display3::Run r = b->runs; r != nullptr; r = r->next) {
      ASSERT_EQ(r->x, x);
      ASSERT_GT(r->w, 0);
      ASSERT_EQ(r->right, r->x + r->w - 1);
      ASSERT_TRUE(r->value == 0 || r->value == 1);
      if (r->next != nullptr) {
        ASSERT_NE(r->value, r->next->value) << "unmerged runs";
      }
      if (r->value > 0) ++visible;
      x = r->right + 1;
    }
    // One past the last column: the final run must end exactly at 8192.
    ASSERT_EQ(x, 8193);
    if (b->next != nullptr) {
      // Two neighbouring bands are equal only if their runs match pair by pair and both lists end
      // together, hence the null tests after the loop.
      bool same = true;
      Display3::Run p = b->runs, q = b->next->runs;
      for (; p != nullptr && q != nullptr && same; p = p->next, q = q->next)
        same = p->x == q->x && p->w == q->w && p->value == q->value;
      EXPECT_FALSE(same && p == nullptr && q == nullptr) << "unmerged bands at " << b->y;
    }
    y = b->top + 1;
  }
  ASSERT_EQ(y, 8193);
  // A single visible run is a plain rectangle, so the operations must have turned it back into the
  // simple form. No visible run at all is allowed here, as after subtracting everything.
  EXPECT_NE(visible, 1) << "one visible run left in the scan-line form";
}

// A model of the region on the area -10 .. 99 of the plane.
struct Model {
  // O shifts coordinates to array indices: -10 lands on index 0 and 99 on index 109.
  static constexpr int N = 110, O = 10;
  bool px[N][N] = {};
  // There is no range check, so callers must stay within -10 .. 99.
  bool At(int x, int y) const { return px[y + O][x + O]; }
  // Cuts the rectangle to the modelled area before writing. A width or height of 0 changes
  // nothing.
  void Set(int X, int Y, int W, int H, bool v) {
    for (int y = std::max(Y, -O); y < std::min(Y + H, N - O); ++y)
      for (int x = std::max(X, -O); x < std::min(X + W, N - O); ++x) px[y + O][x + O] = v;
  }
  // The model's intersection: clears what lies outside the half-open rectangle and leaves the
  // pixels inside as they were.
  void Keep(int X, int Y, int W, int H) {
    for (int y = -O; y < N - O; ++y)
      for (int x = -O; x < N - O; ++x)
        if (x < X || x >= X + W || y < Y || y >= Y + H) px[y + O][x + O] = false;
  }
};

// Every pixel the mask enumerates, once each, must be exactly the model's.
void CheckAgainst(Display3::Mask M, const Model& m, const std::string& what) {
  constexpr int N = Model::N, O = Model::O;
  // The array is static and keeps its counts between calls, so it has to be cleared each time.
  static int cover[N][N];
  std::memset(cover, 0, sizeof cover);
  Display3::Enum(M, [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) {
        // Guards the array write below. A failing ASSERT leaves only the lambda, so Enum may still
        // go on to further rectangles.
        ASSERT_TRUE(i >= -O && j >= -O && i < N - O && j < N - O) << what;
        // Counting instead of flagging makes overlapping rectangles show up as 2.
        ++cover[j + O][i + O];
      }
  });
  for (int y = -O; y < N - O; ++y)
    for (int x = -O; x < N - O; ++x) {
      ASSERT_EQ(cover[y + O][x + O], m.At(x, y) ? 1 : 0) << what << " at " << x << "," << y;
      // Visible also looks at the clip box, so the caller must have set a box that covers the
      // whole model.
      ASSERT_EQ(Display3::Visible(M, INTEGER(x), INTEGER(y), 1, 1), m.At(x, y)) << what;
    }
}

// Puts stale values into x and W first, so that the zeros found afterwards must come from Open.
TEST(MaskAlgebra, OpenLeavesAnEmptySimpleMask) {
  Display3::MaskDesc m;
  m.x = 5;
  m.W = 3;
  Display3::Open(&m);
  EXPECT_TRUE(m.simple);
  EXPECT_EQ(m.x + m.y + m.X + m.Y + m.W + m.H, 0);
  EXPECT_EQ(m.cx, 0);
  EXPECT_EQ(m.cw, 8192);
  EXPECT_EQ(m.ch, 8192);
  EXPECT_TRUE(Enumerated(&m).empty());
}

// Sequences of operations on a mask with origin (0, 0) and with an origin.
struct Op {
  char op;  // 'a' add, 's' subtract, 'i' intersect
  int x, y, w, h;
};
// A mask origin, the operations to run, and what must hold after the last one: the form of the
// mask and its rectangles, in absolute coordinates and in enumeration order.
struct Case {
  const char* name;
  int ox, oy;
  std::vector<Op> ops;
  bool simple;
  std::vector<Rect> rects;
};

TEST(MaskAlgebra, SequencesGiveTheirRegionsInOrder) {
  // Rectangles are expected by rising y, then rising x within a band. In the scan-line intersect,
  // columns 5 .. 24 and rows 2 .. 6 cut 0 .. 9 to 5 .. 9 and 20 .. 29 to 20 .. 24, giving two runs
  // of width 5. In the clamped case the added rectangle reaches from -20000 to 9999 and is cut to
  // -8192 .. 8192, which is 16385 wide.
  const std::vector<Case> cases = {
      {"one rectangle", 10, 20, {{'a', 30, 40, 50, 60}}, true, {{30, 40, 50, 60}}},
      {"the same twice", 0, 0, {{'a', 3, 4, 5, 6}, {'a', 3, 4, 5, 6}}, true, {{3, 4, 5, 6}}},
      {"a hole",
       0,
       0,
       {{'a', 0, 0, 100, 100}, {'s', 40, 40, 20, 20}},
       false,
       {{0, 0, 100, 40}, {0, 40, 40, 20}, {60, 40, 40, 20}, {0, 60, 100, 40}}},
      {"the hole filled again", 0, 0,
       {{'a', 0, 0, 100, 100}, {'s', 40, 40, 20, 20}, {'a', 40, 40, 20, 20}}, true,
       {{0, 0, 100, 100}}},
      {"two apart", 0, 0, {{'a', 0, 0, 10, 10}, {'a', 20, 0, 10, 10}}, false,
       {{0, 0, 10, 10}, {20, 0, 10, 10}}},
      {"side by side merge", 0, 0, {{'a', 0, 0, 10, 10}, {'a', 10, 0, 10, 10}}, true,
       {{0, 0, 20, 10}}},
      {"stacked merge", 7, 7, {{'a', 0, 0, 10, 10}, {'a', 0, 10, 10, 5}}, true, {{0, 0, 10, 15}}},
      {"an L", 0, 0, {{'a', 0, 0, 10, 20}, {'a', 10, 0, 10, 10}}, false,
       {{0, 0, 20, 10}, {0, 10, 10, 10}}},
      {"subtract from empty", 0, 0, {{'s', 0, 0, 5, 5}}, false, {}},
      {"subtract everything", 0, 0, {{'a', 0, 0, 10, 10}, {'s', -5, -5, 30, 30}}, false, {}},
      {"simple intersect", 0, 0, {{'a', 0, 0, 10, 10}, {'i', 5, 5, 10, 10}}, true, {{5, 5, 5, 5}}},
      {"intersect disjoint", 0, 0, {{'a', 0, 0, 10, 10}, {'i', 50, 50, 10, 10}}, true, {}},
      {"scan-line intersect", 0, 0,
       {{'a', 0, 0, 10, 10}, {'a', 20, 0, 10, 10}, {'i', 5, 2, 20, 5}}, false,
       {{5, 2, 5, 5}, {20, 2, 5, 5}}},
      {"intersect to one run", 0, 0, {{'a', 0, 0, 10, 10}, {'a', 20, 0, 10, 10}, {'i', 0, 0, 15, 3}},
       true, {{0, 0, 10, 3}}},
      {"beyond the plane is clamped", 0, 0, {{'a', 0, 0, 10, 10}, {'a', -20000, 0, 30000, 5}}, false,
       {{-8192, 0, 16385, 5}, {0, 5, 10, 5}}},
  };
  for (const Case& c : cases) {
    Display3::Mask M = NewMask(c.ox, c.oy);
    for (const Op& o : c.ops) {
      if (o.op == 'a') Display3::Add(M, INTEGER(o.x), INTEGER(o.y), INTEGER(o.w), INTEGER(o.h));
      else if (o.op == 's') Display3::Subtract(M, INTEGER(o.x), INTEGER(o.y), INTEGER(o.w), INTEGER(o.h));
      else Display3::Intersect(M, INTEGER(o.x), INTEGER(o.y), INTEGER(o.w), INTEGER(o.h));
      // Checked after each operation, so a malformed intermediate form is noticed even if a later
      // step would hide it.
      CheckInvariants(M);
    }
    EXPECT_EQ(M->simple, c.simple) << c.name;
    EXPECT_EQ(Enumerated(M), c.rects) << c.name;
  }
}

TEST(MaskAlgebra, TheHoleMakesFiveBands) {
  Display3::Mask M = NewMask();
  Display3::Add(M, 0, 0, 100, 100);
  Display3::Subtract(M, 40, 40, 20, 20);
  std::vector<std::pair<int, int>> bands;
  for (Display3::ScanLine b = M->sl; b != nullptr; b = b->next) bands.emplace_back(b->y, b->top);
  // The bands 0 .. 39 and 60 .. 99 have equal runs but stay separate, since merging applies to
  // neighbours only. The first and last bands are the empty rest of the plane.
  EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{-8192, -1}, {0, 39}, {40, 59}, {60, 99}, {100, 8192}}));
}

TEST(MaskAlgebra, AnEmptyScanLineMaskShowsNothing) {
  Display3::Mask M = NewMask();
  Display3::Add(M, 0, 0, 10, 10);
  // Removing the whole region leaves the scan-line form with no visible run, which Rectangular
  // must not report as a rectangle.
  Display3::Subtract(M, 0, 0, 10, 10);
  INTEGER x, y, w, h;
  EXPECT_FALSE(Display3::Rectangular(M, x, y, w, h));
  EXPECT_TRUE(Enumerated(M).empty());
  EXPECT_FALSE(Display3::Visible(M, 0, 0, 1, 1));
  // An empty rectangle inside the clip box counts as visible even though the mask shows nothing.
  EXPECT_TRUE(Display3::Visible(M, 3, 3, 0, 0));
  // A disjoint intersection leaves a rectangle that a later Add replaces
  // only when W + H is 0; otherwise the Add converts.
  Display3::Mask S = NewMask();
  Display3::Add(S, 0, 0, 10, 10);
  // Columns 0 .. 9 and 20 .. 24 do not meet, so the mask stays simple and its emptiness shows as a
  // width of 0 or less.
  Display3::Intersect(S, 20, 0, 5, 10);
  EXPECT_TRUE(S->simple);
  EXPECT_LE(S->W, 0);
  Display3::Add(S, 30, 30, 2, 2);
  EXPECT_TRUE(S->simple);  // the converted mask holds one run again
  EXPECT_EQ(Enumerated(S), (std::vector<Rect>{{30, 30, 2, 2}}));
}

// Random sequences against the pixel model, at two origins.
TEST(MaskAlgebra, RandomSequencesMatchThePixelModel) {
  // The fixed seed repeats the same sequences on each run, so a failure can be reproduced.
  std::mt19937 rng(11);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int origin = 0; origin < 2; ++origin) {
    for (int seq = 0; seq < 150; ++seq) {
      Display3::Mask M = NewMask(origin * 5, origin * -3);
      // Open leaves cx at 0, which would make Visible refuse the negative columns that the
      // rectangles below can reach. The new box spans -100 .. 199.
      M->cx = M->cy = -100;  // the clip box takes in the whole model
      M->cw = M->ch = 300;
      Model m;
      std::string what;
      for (int step = 0; step < 12; ++step) {
        // The furthest edge is 60 + 30 - 1 = 89, so no rectangle leaves the model's area. Sizes of
        // 0 are included on purpose to exercise empty operands.
        int x = r(-4, 60), y = r(-4, 60), w = r(0, 30), h = r(0, 30);
        // Out of ten values, five add, four subtract and one intersects; frequent intersections
        // would soon cut the region down to nothing.
        int op = r(0, 9);
        if (op < 5) {
          Display3::Add(M, INTEGER(x), INTEGER(y), INTEGER(w), INTEGER(h));
          // An Add to an empty simple mask takes the rectangle as it is.
          m.Set(x, y, w, h, true);
          what += "a";
        } else if (op < 9) {
          Display3::Subtract(M, INTEGER(x), INTEGER(y), INTEGER(w), INTEGER(h));
          m.Set(x, y, w, h, false);
          what += "s";
        } else {
          // Mask and model must get the same raised sizes. The trace below records the raw w and
          // h, so an "i" step printed with 0 was really run with 1.
          Display3::Intersect(M, INTEGER(x), INTEGER(y), INTEGER(std::max(w, 1)), INTEGER(std::max(h, 1)));
          m.Keep(x, y, std::max(w, 1), std::max(h, 1));
          what += "i";
        }
        what += "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                std::to_string(h) + ")";
        CheckInvariants(M);
        CheckAgainst(M, m, what);
        // An ASSERT inside the helpers returns from the helper only. Stopping here keeps the trace
        // ending at the step that failed.
        if (HasFatalFailure()) return;
        // A mask empty in the simple form may hold a rectangle that a later
        // Add replaces: keep the model in step by starting over.
        if (M->simple && (M->W <= 0 || M->H <= 0) && M->W + M->H != 0) break;
      }
    }
  }
}

TEST(MaskAlgebra, EnumRectCutsAtBandsRunsAndTheRectangle) {
  Display3::Mask M = NewMask();
  Display3::Add(M, 0, 0, 100, 100);
  Display3::Subtract(M, 40, 40, 20, 20);
  std::vector<Rect> out;
  // The query covers columns 30 .. 69 and rows 30 .. 49. Rows 30 .. 39 lie below the hole's band
  // and come whole; rows 40 .. 49 are split by the hole at 40 .. 59 into 30 .. 39 and 60 .. 69.
  Display3::EnumRect(M, 30, 30, 40, 20, [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    out.emplace_back(x, y, w, h);
  });
  EXPECT_EQ(out, (std::vector<Rect>{{30, 30, 40, 10}, {30, 40, 10, 10}, {60, 40, 10, 10}}));
  // EnumInvert of a simple mask gives the four strips around it.
  Display3::Mask S = NewMask(1, 2);
  Display3::Add(S, 10, 20, 5, 6);
  std::vector<Rect> inv;
  Display3::EnumInvert(S, [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) { inv.emplace_back(x, y, w, h); });
  // The two full-width strips come first, rows -8192 .. 19 and 26 .. 8192. The side strips are
  // only as tall as the rectangle, so the four do not overlap.
  EXPECT_EQ(inv, (std::vector<Rect>{{-8192, -8192, 16385, 20 + 8192},
                                    {-8192, 26, 16385, 8193 - 26},
                                    {-8192, 20, 10 + 8192, 6},
                                    {15, 20, 8192 - 15, 6}}));
}

TEST(MaskAlgebra, VisibleHonoursTheClipBox) {
  Display3::Mask M = NewMask();
  Display3::Add(M, 0, 0, 100, 100);
  EXPECT_TRUE(Display3::Visible(M, 10, 10, 80, 80));
  Display3::AdjustMask(M, 20, 20, 50, 50);
  EXPECT_EQ(std::make_tuple(M->cx, M->cy, M->cw, M->ch), std::make_tuple(20, 20, 50, 50));
  // The query spans 10 .. 89 and now sticks out of the box 20 .. 69, though it passed before the
  // box was narrowed.
  EXPECT_FALSE(Display3::Visible(M, 10, 10, 80, 80));
  EXPECT_TRUE(Display3::Visible(M, 20, 20, 50, 50));
  EXPECT_TRUE(Display3::Visible(M, 30, 30, 0, 0));
  EXPECT_FALSE(Display3::Visible(M, 10, 30, 0, 0));  // empty, but outside the clip box
  // Without a mask nothing is clipped, so even negative coordinates are visible.
  EXPECT_TRUE(Display3::Visible(nullptr, -5, -5, 10, 3));
}

TEST(MaskAlgebra, CopyShiftAndCombine) {
  Display3::Mask A = NewMask(100, 50);
  Display3::Add(A, 100, 50, 40, 40);
  Display3::Subtract(A, 110, 60, 10, 10);
  Display3::Mask C = nullptr;
  // Copy creates the target through the null reference and must build its own scan-line list; a
  // shared one would let the Add below alter A as well.
  Display3::Copy(A, C);
  ASSERT_NE(C->sl, A->sl);
  Display3::Add(C, 110, 60, 10, 10);  // changing the copy leaves A alone
  EXPECT_TRUE(C->simple);
  EXPECT_FALSE(A->simple);
  std::vector<Rect> before = Enumerated(A);
  // Shift brings the origin to (0, 0) while the region keeps its absolute place, and the bands and
  // runs must still reach exactly to the edges of the plane.
  Display3::Shift(A);
  EXPECT_EQ(A->x, 0);
  EXPECT_EQ(A->y, 0);
  CheckInvariants(A);
  EXPECT_EQ(Enumerated(A), before);
  Display3::Shift(nullptr);

  Display3::Mask B = NewMask();
  Display3::Add(B, 90, 40, 30, 30);
  Display3::Mask I = nullptr, S = nullptr;
  Display3::IntersectMasks(A, B, I);
  Display3::SubtractMasks(A, B, S);
  // A is (100, 50, 40, 40) minus (110, 60, 10, 10); B is (90, 40, 30, 30).
  auto inA = [](int x, int y) {
    return x >= 100 && x < 140 && y >= 50 && y < 90 && !(x >= 110 && x < 120 && y >= 60 && y < 70);
  };
  auto inB = [](int x, int y) { return x >= 90 && x < 120 && y >= 40 && y < 70; };
  std::set<std::pair<int, int>> got, gotS;
  Display3::Enum(I, [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    // insert reports false for a pixel already in the set, so overlapping rectangles in the result
    // fail here.
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) EXPECT_TRUE(got.insert({i, j}).second);
  });
  Display3::Enum(S, [&](INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) EXPECT_TRUE(gotS.insert({i, j}).second);
  });
  // The window takes in both rectangles with a margin around them, so stray pixels close by are
  // caught too.
  for (int y = 30; y < 100; ++y)
    for (int x = 80; x < 150; ++x) {
      // The rectangles share 100 .. 119 by 50 .. 69, 400 pixels, of which the hole takes 100: the
      // intersection has 300 pixels and the difference the other 1200 of A's 1500.
      EXPECT_EQ(got.count({x, y}) == 1, inA(x, y) && inB(x, y)) << x << "," << y;
      EXPECT_EQ(gotS.count({x, y}) == 1, inA(x, y) && !inB(x, y)) << x << "," << y;
    }
  Display3::Mask none = nullptr;
  Display3::IntersectMasks(A, nullptr, none);
  EXPECT_EQ(none, nullptr);
  // Starts from a non-null value to prove that the call itself stores the null result.
  none = A;
  Display3::SubtractMasks(nullptr, B, none);
  EXPECT_EQ(none, nullptr);
}

TEST(MaskAlgebra, RectangularGivesTheAbsoluteRectangle) {
  Display3::Mask M = NewMask(5, 6);
  Display3::Add(M, 10, 20, 30, 40);
  INTEGER x, y, w, h;
  EXPECT_TRUE(Display3::Rectangular(M, x, y, w, h));
  EXPECT_EQ(std::make_tuple(x, y, w, h), std::make_tuple(10, 20, 30, 40));
  // X and Y are stored relative to the origin: 10 - 5 = 5 and 20 - 6 = 14.
  EXPECT_EQ(M->X, 5);
  EXPECT_EQ(M->Y, 14);
}

// ---- Moving the screen under a mask

class CopyMaskTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    // Gives the 256 colour numbers distinct colours, as the first component alone already differs
    // in each.
    for (int i = 0; i < 256; ++i) Display::SetColor(i, i, 255 - i, (i * 37) & 255);
  }
};

TEST_F(CopyMaskTest, OverlappingMovesCopyEveryVisibleRunIntact) {
  // A pattern of distinct colours in two runs of two bands, moved by a small
  // step in each direction, so that source and destination overlap.
  for (auto [dx, dy] : std::vector<std::pair<int, int>>{{3, 2}, {-3, -2}, {4, -1}, {-2, 5}}) {
    // The colour changes by 7 per column and 3 per row, modulo 200. For the four moves that makes
    // 27, -27, 25 and 1, never 0, so a pixel left unmoved does not pass for a moved one.
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x)
        Display::Dot((x * 7 + y * 3) % 200 + 1, 200 + x, 200 + y, Display::replace);
    // The picture must be saved before the move, since the destination overwrites part of the
    // source.
    std::vector<uint32_t> before(120 * 120);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) before[y * 120 + x] = Pixel(200 + x, 200 + y);
    // The region lies within 210 .. 289 by 210 .. 259, at least 10 pixels inside the pattern, so
    // moves of up to 5 stay on it. The gap at 250 .. 259 and the hole give bands with several
    // runs.
    Display3::Mask M = NewMask(210, 210);
    Display3::Add(M, 210, 210, 40, 30);
    Display3::Add(M, 260, 210, 30, 30);
    Display3::Add(M, 210, 240, 80, 20);
    Display3::Subtract(M, 230, 245, 10, 5);
    ASSERT_FALSE(M->simple);
    // The coordinates say where the mask's origin goes, so passing origin plus (dx, dy) moves the
    // contents by that step. The mask itself is expected to stay put, as the check below
    // enumerates its old place and adds the step.
    Display3::CopyMask(M, INTEGER(210 + dx), INTEGER(210 + dy), Display::replace);
    Display3::Enum(M, [&](INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
      for (int y = Y; y < Y + H; ++y)
        for (int x = X; x < X + W; ++x)
          ASSERT_EQ(Pixel(x + dx, y + dy), before[(y - 200) * 120 + (x - 200)])
              << dx << "," << dy << " at " << x << "," << y;
    });
  }
}

class ModuleRegistry : public TempDirTest {};

TEST_F(ModuleRegistry, MasksPicturesAndEffectsAreRegistered) {
  // The registry has to be filled before its names can be listed.
  Startup::RegisterModules();
  std::set<std::string> names;
  // The set folds repeated names together, so a count of 1 below means present, not registered
  // just once.
  for (int i = 0; i < Runtime::RegistryCount(); ++i) names.insert(Runtime::RegistryName(i));
  EXPECT_EQ(names.count("Display3"), 1u);
  EXPECT_EQ(names.count("Pictures"), 1u);
  EXPECT_TRUE(Runtime::IsGenerator("Pictures", "NewPicture"));
  EXPECT_FALSE(Runtime::IsGenerator("Pictures", "ConverterOpen"));
  EXPECT_NE(Display3::Commands("Init"), nullptr);
  EXPECT_EQ(Display3::Commands(""), nullptr);
}

}  // namespace
