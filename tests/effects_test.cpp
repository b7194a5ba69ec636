// Hit tests, the snap grid and slider maths as tables; save areas at the
// screen's edges; cursors; and the trackers driven by headless mouse scripts:
// outlines that move and size, the hand a drag shows for its keys, the
// highlight, the cross and the slider's knob.
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "gadgets/Effects.hpp"
#include "kernel/Input.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

// Checks the geometry, save areas, cursors and mouse trackers of Effects against expected numbers
// and pixels. One fixture serves plain calculations; the other starts a display with a mouse
// script, paints it in one known colour, lets a tracker consume the script and compares the
// returned keys, position and rectangle, often with the pixels before and after. The snap grid is
// state shared between tests, so both fixtures set it to 1 by 1 first. A script is handed over at
// start-up, so a test that needs several tears the system down and sets it up again in between.
const SET M = SETOF(Input::middle), L = SETOF(Input::left), R = SETOF(Input::right);

class EffectsTest : public ViewerSystem {
 protected:
  // Must be called before anything is drawn or tracked: it hands the script to the system, then
  // gives the test a known palette, a screen filled with colour 0 and a grid that moves no point.
  void Begin(const std::string& script) {
    Start(script);
    Effects::Body();
    // The first component equals the index, so no two indices share a colour and a pixel
    // identifies the index it was drawn with; index 3 becomes 3, 252, 111.
    for (int i = 0; i < 256; ++i) Display::SetColor(i, i, 255 - i, (i * 37) & 255);
    Display::ResetClip();
    Display::ReplConst(0, 0, 0, Display::Width, Display::Height, Display::replace);
    Effects::SetSnap(0, 0, 1, 1);
  }
  // The grid outlives a test, so one that set 10 by 10 must not pass it on.
  void TearDown() override {
    Effects::SetSnap(0, 0, 1, 1);
    ViewerSystem::TearDown();
  }
  // Fades the mouse cursor first, since its pixels would otherwise differ with the mouse position.
  // Only x below 500 and y below 400 are read, so a scene to be compared has to lie inside that
  // region.
  std::vector<uint32_t> Screen() {
    Tavlin::FadeCursor(Tavlin::Mouse);
    std::vector<uint32_t> px;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 500; ++x) px.push_back(Pixel(x, y));
    return px;
  }
};

// Fixture for calculations: the modules are registered and the grid is neutral, but no mouse
// script is started.
class HitTests : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Startup::RegisterModules();
    Effects::Body();
    Effects::SetSnap(0, 0, 1, 1);
  }
};

TEST_F(HitTests, BordersAndCorners) {
  struct Case {
    const char* what;
    int X, Y, x, y, w, h;
    bool border, corner;
  };
  // The strip is worked out for each axis on its own, and the expected values fit a quarter of the
  // side, at most 6: 10 gives 2, 12 gives 3, 100 gives 6. A corner needs both axes in their
  // strips, a border only one. At (5, 3) in 100 by 12, x is in its strip but y is not, so it is
  // border without corner.
  const std::vector<Case> cases = {
      {"10 wide: strip of 2", 1, 5, 0, 0, 10, 10, true, false},
      {"10 wide: just inside", 2, 5, 0, 0, 10, 10, false, false},
      {"10 wide: right strip", 8, 5, 0, 0, 10, 10, true, false},
      {"10 wide: corner", 1, 8, 0, 0, 10, 10, true, true},
      {"100 wide: strip of 6", 5, 50, 0, 0, 100, 100, true, false},
      {"100 wide: past the strip", 6, 50, 0, 0, 100, 100, false, false},
      {"100 wide: corner", 94, 94, 0, 0, 100, 100, true, true},
      {"100 by 12: corner 6 wide", 5, 2, 0, 0, 100, 12, true, true},
      {"100 by 12: corner 3 high", 5, 3, 0, 0, 100, 12, true, false},
      {"100 by 12: past 6", 6, 2, 0, 0, 100, 12, true, false},
      {"outside", 100, 50, 0, 0, 100, 100, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Effects::InBorder(INTEGER(c.X), INTEGER(c.Y), INTEGER(c.x), INTEGER(c.y), INTEGER(c.w), INTEGER(c.h)),
              c.border)
        << c.what;
    EXPECT_EQ(Effects::InCorner(INTEGER(c.X), INTEGER(c.Y), INTEGER(c.x), INTEGER(c.y), INTEGER(c.w), INTEGER(c.h)),
              c.corner)
        << c.what;
  }
  EXPECT_TRUE(Effects::Inside(0, 0, 0, 0, 1, 1));
  // The far edge is exclusive: a 1 by 1 rectangle at 0 holds x = 0 but not x = 1.
  EXPECT_FALSE(Effects::Inside(1, 0, 0, 0, 1, 1));
  EXPECT_FALSE(Effects::Intersect(0, 0, 10, 10, 10, 0, 10, 10));  // touching edges
  EXPECT_FALSE(Effects::Intersect(0, 0, 10, 10, 0, 10, 10, 10));
  EXPECT_TRUE(Effects::Intersect(0, 0, 10, 10, 9, 9, 10, 10));
  EXPECT_TRUE(Effects::Invicinity(0, 0, 3, 4));   // 25 < 36
  EXPECT_FALSE(Effects::Invicinity(0, 0, 6, 0));  // 36 is not below 36
}

TEST_F(HitTests, LineVicinity) {
  struct Case {
    int X, Y, X1, Y1, X2, Y2;
    bool near;
  };
  // Nearly vertical lines are judged by the distance to X1, not to the slanted line: at (6, 50)
  // the line itself is at x = 1.5, only 4.5 away, yet the answer is no. In the long case the point
  // is 1 from the end, while the differences are 60000 and -60001, whose squares exceed a signed
  // 32-bit number.
  const std::vector<Case> cases = {
      {2, 50, 0, 0, 3, 100, true},       // nearly vertical, beside it
      {6, 50, 0, 0, 3, 100, false},      // |X - X1| not below 6
      {0, 106, 0, 0, 3, 100, true},      // within gravity past the end
      {0, 107, 0, 0, 3, 100, false},
      {50, 5, 0, 0, 100, 4, true},       // nearly horizontal
      {50, 50, 0, 0, 100, 100, true},    // on a diagonal
      {54, 50, 0, 0, 100, 100, true},    // about 2.8 from it
      {60, 50, 0, 0, 100, 100, false},   // about 7 from it
      {-4, -4, 0, 0, 100, 100, true},    // near an end
      {-20, -20, 0, 0, 100, 100, false}, // beyond the end
      {30000, -30000, -30000, 30000, 30000, -30001, true},  // long segment, no overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Effects::InLineVicinity(INTEGER(c.X), INTEGER(c.Y), INTEGER(c.X1), INTEGER(c.Y1), INTEGER(c.X2),
                                      INTEGER(c.Y2)),
              c.near)
        << c.X << "," << c.Y;
  }
}

TEST_F(HitTests, SnapGoesToTheNearestGridPoint) {
  struct Case {
    int gx, gy, gw, gh, x, y, sx, sy;
  };
  // Points halfway between two grid lines go up: with origin 3 and step 10, 7 is 4 past the origin
  // and returns to 3, while 8 is 5 past it and goes to 13. Negative values need a division that
  // rounds down: -6 plus half a step is -1, which must count as step -1 and give -10, not 0.
  const std::vector<Case> cases = {
      {0, 0, 10, 10, 14, 14, 10, 10}, {0, 0, 10, 10, 15, 15, 20, 20}, {3, 0, 10, 1, 7, 5, 3, 5},
      {3, 0, 10, 1, 8, 5, 13, 5},     {0, 0, 10, 10, -4, -6, 0, -10}, {0, 0, 1, 1, 123, -7, 123, -7},
      {0, 0, 0, 0, 17, 18, 17, 18},  // no grid at all: left alone, no division by zero
  };
  for (const Case& c : cases) {
    Effects::SetSnap(INTEGER(c.gx), INTEGER(c.gy), INTEGER(c.gw), INTEGER(c.gh));
    INTEGER x = INTEGER(c.x), y = INTEGER(c.y);
    // Snap changes its arguments in place, hence the local copies of the table's values.
    Effects::Snap(x, y);
    EXPECT_EQ(x, c.sx) << c.x << " on " << c.gx << "/" << c.gw;
    EXPECT_EQ(y, c.sy) << c.y << " on " << c.gy << "/" << c.gh;
  }
}

TEST_F(HitTests, SliderPositionsAndValues) {
  struct Pos {
    int x, y, w, h, size, min, max, val, pos;
  };
  // The knob can travel the slider's length less its own size and 2 pixels of edge: 202 - 2 - 20 =
  // 180. Value 90 of 0..180 therefore gives 100 + 90 = 190. In the reversed range 100..0, value 25
  // is three quarters of the way, 135 pixels, giving 235. The last range spans 4000000000, more
  // than 32 signed bits hold.
  const std::vector<Pos> positions = {
      {0, 100, 20, 202, 20, 0, 180, 0, 100},      // vertical: the start
      {0, 100, 20, 202, 20, 0, 180, 180, 280},    // the end
      {0, 100, 20, 202, 20, 0, 180, 90, 190},
      {0, 100, 20, 202, 20, 0, 180, -5, 100},     // below min
      {0, 100, 20, 202, 20, 0, 180, 999, 280},    // above max
      {10, 0, 202, 20, 20, 0, 180, 90, 100},      // horizontal
      {10, 0, 30, 30, 10, 0, 18, 18, 28},         // a square slider is horizontal
      {0, 100, 20, 202, 20, 7, 7, 7, 100},        // min = max: the start
      {0, 100, 20, 202, 20, 100, 0, 25, 235},     // reversed range
      {0, 0, 20, 30000, 2, -2000000000, 2000000000, 2000000000, 29996},  // no overflow
  };
  for (const Pos& p : positions) {
    EXPECT_EQ(Effects::BarPos(INTEGER(p.x), INTEGER(p.y), INTEGER(p.w), INTEGER(p.h), INTEGER(p.size), p.min,
                              p.max, p.val),
              p.pos)
        << p.val << " in " << p.min << ".." << p.max;
  }
  struct Val {
    int x, y, w, h, knob, size, min, max, val;
  };
  // The knob position here counts from inside the edge, one more than BarPos returns: 191 - 101 =
  // 90, where BarPos gives 190 for the value 90. Positions off the track are held to its ends, and
  // with 22 - 2 - 20 = 0 pixels of travel there is nothing to divide by, so min is the answer.
  const std::vector<Val> values = {
      {0, 100, 20, 202, 101, 20, 0, 180, 0},   {0, 100, 20, 202, 191, 20, 0, 180, 90},
      {0, 100, 20, 202, 281, 20, 0, 180, 180}, {0, 100, 20, 202, 900, 20, 0, 180, 180},
      {0, 100, 20, 202, 50, 20, 0, 180, 0},    {0, 100, 20, 22, 101, 20, 3, 9, 3},  // track 0 long: min
  };
  for (const Val& v : values) {
    EXPECT_EQ(Effects::BarValue(INTEGER(v.x), INTEGER(v.y), INTEGER(v.w), INTEGER(v.h), INTEGER(v.knob),
                                INTEGER(v.size), v.min, v.max),
              v.val)
        << v.knob;
  }
}

TEST_F(HitTests, PatternsAndCommands) {
  const std::vector<std::pair<Display::Pattern, std::pair<int, int>>> sizes = {
      {Effects::flatHand, {16, 16}}, {Effects::pointHand, {16, 16}}, {Effects::movePat, {16, 16}},
      {Effects::copyPat, {16, 16}},  {Effects::crossPat, {22, 22}},  {Effects::crossPat2, {22, 23}},
      {Effects::arrowshape, {16, 16}}};
  for (auto& [pat, wh] : sizes) {
    ASSERT_NE(pat, nullptr);
    // A pattern starts with one byte each for width and height; its rows follow from byte 2, the
    // low byte of a row first.
    EXPECT_EQ(pat[0], wh.first);
    EXPECT_EQ(pat[1], wh.second);
  }
  // Bit 0 of a row is its leftmost pixel: the flat hand's bottom row is 0C00.
  EXPECT_EQ(Effects::flatHand[2], 0x00);
  EXPECT_EQ(Effects::flatHand[3], 0x0C);
  for (const char* c : {"FadeMouse", "CloseMenu", "CloseCursor", "InitCursors"})
    EXPECT_NE(Effects::Commands(c), nullptr) << c;
  // The vicinity tables are written for this value: 36 is its square, and y = 106 is the last
  // point still near a line that ends at 100. A change here means new expected values there.
  EXPECT_EQ(Effects::gravity, 6);
}

// ---- Save areas and cursors

TEST_F(EffectsTest, SaveAreasAreClippedToTheScreenAndRestore) {
  Begin("");
  struct Case {
    int X, Y, W, H, x, y, w, h;
  };
  // The part off the screen is cut from the size as well as the position: x = -5 with width 20
  // leaves 0 and 15, and 1010 with width 30 leaves 1024 - 1010 = 14.
  const std::vector<Case> cases = {
      {-5, -7, 20, 20, 0, 0, 15, 13},
      {1010, 760, 30, 30, 1010, 760, 14, 8},
      {100, 100, 10, 10, 100, 100, 10, 10},
  };
  for (const Case& c : cases) {
    // Neighbouring rows get different colours, repeating after 40 rows, so a restore shifted by a
    // row would show. The colours are 1, 6, 11 and so on, never the 3 used below to overwrite
    // them.
    for (int y = 0; y < 768; y += 1)
      Display::ReplConst((y * 5) % 200 + 1, 0, y, 1024, 1, Display::replace);
    std::vector<uint32_t> before;
    for (int y = c.y; y < c.y + c.h; ++y)
      for (int x = c.x; x < c.x + c.w; ++x) before.push_back(Pixel(x, y));
    Effects::OpenMenu(INTEGER(c.X), INTEGER(c.Y), INTEGER(c.W), INTEGER(c.H));
    EXPECT_EQ(std::make_tuple(Effects::A->x, Effects::A->y, Effects::A->w, Effects::A->h),
              std::make_tuple(c.x, c.y, c.w, c.h));
    EXPECT_EQ(Effects::A->bpp, 4);
    // Overwrites the whole screen, so the old pixels can come back only from the save area.
    Display::ReplConst(3, 0, 0, 1024, 768, Display::replace);
    Effects::CloseMenu();
    std::vector<uint32_t> after;
    for (int y = c.y; y < c.y + c.h; ++y)
      for (int x = c.x; x < c.x + c.w; ++x) after.push_back(Pixel(x, y));
    EXPECT_EQ(after, before) << c.X << "," << c.Y;
    // A pixel just beside the area must keep the overwriting colour, which shows that the restore
    // does not spill over. It is taken on the right, or on the left where the area ends at the
    // screen's edge, as 1010 + 14 = 1024 does.
    EXPECT_EQ(Pixel(c.x + c.w < 1024 ? c.x + c.w : c.x - 1, c.y), Palette(3));
  }
}

TEST_F(EffectsTest, CursorsStayOnTheScreenAndFadeAway) {
  Begin("");
  std::vector<uint32_t> before = Screen();
  struct Case {
    const char* name;
    const Tavlin::Marker* m;
    int X, Y, bx, by;
  };
  // bx and by are where the drawn block must start. The 22 wide cross is centred, 200 - 11 = 189;
  // a hand at the far corner is pushed back by its size, 1024 - 16 = 1008 and 768 - 16 = 752.
  const std::vector<Case> cases = {
      {"flat hand", &Effects::FlatHand, 2, 3, 0, 0},
      {"flat hand right", &Effects::FlatHand, 1023, 767, 1008, 752},
      {"point hand", &Effects::PointHand, 0, 5, 1, 0},
      {"point hand top", &Effects::PointHand, 300, 767, 300, 752},
      {"arrow", &Effects::Arrow, 0, 100, 0, 85},
      {"cross", &Effects::Cross, 200, 200, 189, 189},
      {"move hand", &Effects::MoveHand, 200, 200, 192, 193},
      {"copy hand", &Effects::CopyHand, 200, 200, 192, 193},
  };
  for (const Case& c : cases) {
    // The block checked below is shared by the cursors and describes the latest one drawn, so each
    // is faded before the next is drawn.
    c.m->Draw(INTEGER(c.X), INTEGER(c.Y));
    EXPECT_EQ(Effects::block->x, c.bx) << c.name;
    EXPECT_EQ(Effects::block->y, c.by) << c.name;
    // The background is colour 0, so one pixel of another colour within the block is enough to
    // show that the cursor appeared.
    bool drawn = false;
    for (int y = Effects::block->y; y < Effects::block->y + Effects::block->h; ++y)
      for (int x = Effects::block->x; x < Effects::block->x + Effects::block->w; ++x)
        drawn = drawn || Pixel(x, y) != Palette(0);
    EXPECT_TRUE(drawn) << c.name;
    c.m->Fade(INTEGER(c.X), INTEGER(c.Y));
  }
  EXPECT_EQ(Screen(), before);
}

// ---- Trackers

TEST_F(EffectsTest, MoveRectFollowsTheMouseAndLeavesNoOutline) {
  // The first line is the grab and the line without a key is the release that ends the tracking.
  Begin("mouse 110 110 M\nmouse 120 115 M\nmouse 150 140 M\nmouse 150 140\n");
  std::vector<uint32_t> before = Screen();
  SET keys = 0;
  INTEGER X = 0, Y = 0, x = 100, y = 100;
  // The rectangle keeps its distance to the mouse: grabbed 10 right of and 10 above its origin, it
  // ends at 150 - 10 = 140 and 140 - 10 = 130. The keys come back as those used during the drag,
  // although none is held at the end.
  Effects::MoveRect(nullptr, keys, X, Y, x, y, 50, 30);
  EXPECT_EQ(keys, M);
  EXPECT_EQ(X, 150);
  EXPECT_EQ(Y, 140);
  EXPECT_EQ(x, 140);
  EXPECT_EQ(y, 130);
  EXPECT_EQ(Screen(), before);
}

TEST_F(EffectsTest, MoveRectSnapsToTheGrid) {
  Begin("mouse 110 110 M\nmouse 133 127 M\nmouse 133 127\n");
  // Has to follow Begin, which sets the grid back to 1 by 1.
  Effects::SetSnap(0, 0, 10, 10);
  SET keys = 0;
  INTEGER X = 0, Y = 0, x = 100, y = 100;
  Effects::MoveRect(nullptr, keys, X, Y, x, y, 50, 30);
  // The mouse at (133, 127) snaps to (130, 130), and the rectangle moves by the snapped distance:
  // 100 + 130 - 110 = 120.
  EXPECT_EQ(X, 130);
  EXPECT_EQ(Y, 130);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 120);
}

// The cursor a drag showed, recorded at each step of the loop.
std::vector<Tavlin::MarkProc> shown;

// The callback itself ends the loop by setting exit once no key is held. A cursor is recorded only
// when it differs from the last one, so repeated steps leave one entry.
void RecordCursor(Effects::Tracker T, INTEGER, INTEGER) {
  T->exit = T->keys == 0;
  if (shown.empty() || shown.back() != Tavlin::Mouse.marker.Draw) shown.push_back(Tavlin::Mouse.marker.Draw);
}

TEST_F(EffectsTest, DragCursorsFollowTheKeysPressedSoFar) {
  struct Case {
    const char* keys;  // the held keys of the steps after the press with the middle key
    std::vector<const Tavlin::Marker*> cursors;
  };
  // Keys add up during a drag: in the last case the script falls back from MRL to M, yet the arrow
  // stays and no second flat hand is recorded.
  const std::vector<Case> cases = {
      {"M M", {&Effects::FlatHand}},
      {"M MR MR", {&Effects::FlatHand, &Effects::CopyHand}},
      {"M ML ML", {&Effects::FlatHand, &Effects::MoveHand}},
      {"M MR MR MRL MRL M M", {&Effects::FlatHand, &Effects::CopyHand, &Effects::Arrow}},
  };
  for (const Case& c : cases) {
    std::string script = "mouse 100 100 M\n";
    std::istringstream in(c.keys);
    std::string k;
    int x = 101;
    while (in >> k) script += "mouse " + std::to_string(x++) + " 100 " + k + "\n";
    // x grows by 1 at every step, so the mouse moves each time; the final line holds no key and so
    // ends the loop.
    script += "mouse " + std::to_string(x) + " 100\n";
    Begin(script);
    SET keys;
    INTEGER X, Y;
    // Takes the press from the script, so that the tracker opens with the middle key already down.
    Input::Mouse(keys, X, Y);
    Tavlin::FadeCursor(Tavlin::Mouse);
    // Clears the marker, so that a cursor left from before cannot pass for one the drag has set.
    Tavlin::Mouse.marker = Tavlin::Marker{nullptr, nullptr};
    Effects::TrackerDesc T;
    Effects::OpenTracker(&T, nullptr, &RecordCursor, nullptr, keys, X, Y, 0, 0, 10, 10);
    shown.clear();
    Effects::TrackDrag(&T);
    ASSERT_GE(shown.size(), 2u) << c.keys;
    std::vector<Tavlin::MarkProc> want;
    for (const Tavlin::Marker* m : c.cursors) want.push_back(m->Draw);
    // The first recorded entry, from before the expected cursors, is left out of the comparison;
    // this is also why at least two entries are required above.
    EXPECT_EQ(std::vector<Tavlin::MarkProc>(shown.begin() + 1, shown.end()), want) << c.keys;
    EXPECT_FALSE(T.keys);
    // Each case needs its own script. The pair leaves the fixture set up, as the framework's own
    // TearDown after the test expects.
    TearDown();
    SetUp();
  }
}

// Called by SizeRect at each change.
int sizeCalls;
std::tuple<int, int, int, int> lastSize;
// Keeps only the rectangle; the counter and the last value are globals because the callback is a
// plain function without a context argument.
void SizeSeen(INTEGER, INTEGER, INTEGER x, INTEGER y, INTEGER w, INTEGER h, SET) {
  ++sizeCalls;
  lastSize = {x, y, w, h};
}

TEST_F(EffectsTest, SizeRectMovesTheCornerNearestTheMouse) {
  struct Case {
    int X, Y;  // the grab, then a move by (-10, -20)
    std::tuple<int, int, int, int> result;
  };
  // The opposite corner stays fixed, with far edges exclusive. The rectangle spans 100..160 by
  // 100..140; dragging its lower left corner to (95, 85) gives 160 - 95 = 65 by 140 - 85 = 55, and
  // dragging its upper right one to (145, 115) gives 45 by 15.
  const std::vector<Case> cases = {
      // The moving corner jumps to the mouse at its first move.
      {105, 105, {95, 85, 65, 55}},    // lower left: the upper right corner stays
      {155, 135, {100, 100, 45, 15}},  // upper right: the lower left corner stays
      {155, 105, {100, 85, 45, 55}},   // lower right
  };
  for (const Case& c : cases) {
    Begin("mouse " + std::to_string(c.X) + " " + std::to_string(c.Y) + " M\nmouse " +
          std::to_string(c.X - 5) + " " + std::to_string(c.Y - 10) + " M\nmouse " + std::to_string(c.X - 10) +
          " " + std::to_string(c.Y - 20) + " M\nmouse " + std::to_string(c.X - 10) + " " +
          std::to_string(c.Y - 20) + "\n");
    std::vector<uint32_t> before = Screen();
    SET keys = 0;
    INTEGER X = 0, Y = 0, x = 100, y = 100, w = 60, h = 40;
    sizeCalls = 0;
    Effects::SizeRect(nullptr, keys, X, Y, x, y, w, h, &SizeSeen);
    EXPECT_EQ(std::make_tuple(int(x), int(y), int(w), int(h)), c.result) << c.X << "," << c.Y;
    // The last rectangle reported to the callback must be the one returned, and the script's two
    // moves must cause at least two calls.
    EXPECT_EQ(lastSize, c.result);
    EXPECT_GE(sizeCalls, 2);
    EXPECT_EQ(keys, M);
    EXPECT_EQ(Screen(), before) << "the outline is gone";
    TearDown();
    SetUp();
  }
}

TEST_F(EffectsTest, HighlightShowsWhereTheMouseIsAndGoesAway) {
  // Inside, then on the border, then outside, then inside again: released.
  Begin("mouse 150 150 L\nmouse 160 160 L\nsnap inside.png\nmouse 101 150 L\nsnap border.png\n"
        "mouse 50 50 L\nsnap outside.png\nmouse 150 150 L\nmouse 150 150\n");
  std::vector<uint32_t> before = Screen();
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  Effects::TrackHighlight(nullptr, keys, X, Y, 100, 100, 100, 100);
  EXPECT_EQ(keys, L);
  EXPECT_EQ(X, 150);
  EXPECT_EQ(Screen(), before);
  TestSupport::Image in, border, out;
  ASSERT_TRUE(TestSupport::ReadPng("inside.png", in));
  ASSERT_TRUE(TestSupport::ReadPng("border.png", border));
  ASSERT_TRUE(TestSupport::ReadPng("outside.png", out));
  // Highlighting is an exclusive or with invertC, so drawing it a second time restores the
  // background.
  uint32_t bg = Palette(0), inv = Palette(0) ^ Palette(Display3::invertC);
  // (130, 130) lies in the interior and (100, 130) on the left edge. Moving from inside to the
  // border must take back the inner highlight before only the edge shows.
  EXPECT_EQ(in.Pixel(130, 130), inv);
  EXPECT_EQ(border.Pixel(130, 130), bg);
  EXPECT_EQ(border.Pixel(100, 130), inv);
  EXPECT_EQ(out.Pixel(130, 130), bg);
  EXPECT_EQ(out.Pixel(100, 130), bg);
}

TEST_F(EffectsTest, CrossStaysInsideItsRectangle) {
  Begin("mouse 150 150 M\nmouse 400 20 M\nmouse 400 20\n");
  std::vector<uint32_t> before = Screen();
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  Effects::TrackCross(nullptr, keys, X, Y, 100, 100, 100, 50);
  EXPECT_EQ(keys, M);
  // Held to the last pixel inside: 100 + 100 - 1 = 199 across, and the lower edge 100 for the
  // mouse at 20.
  EXPECT_EQ(X, 199);
  EXPECT_EQ(Y, 100);
  EXPECT_EQ(Screen(), before);
}

TEST_F(EffectsTest, TheKnobFollowsTheMouse) {
  // A vertical slider; the knob is grabbed 5 above its bottom and dragged up.
  Begin("mouse 110 125 M\nmouse 110 160 M\nmouse 110 175 M\nmouse 110 175\n");
  INTEGER pos = Effects::BarPos(100, 100, 20, 202, 20, 0, 180, 20);
  ASSERT_EQ(pos, 120);
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  Effects::TrackBar(nullptr, keys, X, Y, 100, 100, 20, 202, pos, 20);
  EXPECT_EQ(keys, M);
  // For position 120 the knob is drawn from 121, so the grab at 125 is 4 above its bottom, and the
  // release at 175 gives 171.
  EXPECT_EQ(pos, 171);  // the knob's bottom, 4 below the mouse as at the grab
  // The tracked position already includes the edge pixel, as BarValue expects: 171 - 101 = 70.
  EXPECT_EQ(Effects::BarValue(100, 100, 20, 202, pos, 20, 0, 180), 70);
  // The cursor could cover the pixels sampled next.
  Tavlin::FadeCursor(Tavlin::Mouse);
  // The knob's face is groupC at its new place and the track colour below it.
  EXPECT_EQ(Pixel(104, 175), Palette(Display3::groupC));
  EXPECT_EQ(Pixel(104, 181), Palette(Display3::bottomC));  // the groove across its middle
  EXPECT_EQ(Pixel(104, 180), Palette(Display3::topC));
  EXPECT_EQ(Pixel(104, 150), Palette(12));
  EXPECT_EQ(Pixel(104, 195), Palette(12));
  // A press beside the knob centres it on the mouse; it stops at the end.
  TearDown();
  SetUp();
  Begin("mouse 110 250 M\nmouse 110 400 M\nmouse 110 400\n");
  // The first drag changed pos, so the knob is put back; it then covers 121..140 and the press at
  // 250 misses it.
  pos = 120;
  Effects::TrackBar(nullptr, keys, X, Y, 100, 100, 20, 202, pos, 20);
  // The far end leaves one edge pixel free: the knob covers 281..300 and the slider ends at 301.
  EXPECT_EQ(pos, 100 + 202 - 1 - 20);
  EXPECT_EQ(Effects::BarValue(100, 100, 20, 202, pos, 20, 0, 180), 180);
}

TEST_F(EffectsTest, BarDrawsASunkenSliderWithItsKnob) {
  Begin("");
  // The wider side makes this slider horizontal. The position 149 lies one before the first knob
  // pixel, just as BarPos returns it.
  Effects::Bar(nullptr, 100, 100, 202, 20, 149, 20);
  EXPECT_EQ(Pixel(100, 100), Palette(Display3::bottomC));  // sunken: shaded at the bottom left
  EXPECT_EQ(Pixel(301, 119), Palette(Display3::topC));
  EXPECT_EQ(Pixel(120, 110), Palette(12));
  EXPECT_EQ(Pixel(153, 104), Palette(Display3::groupC));   // the knob at 150 .. 169
  EXPECT_EQ(Pixel(159, 110), Palette(Display3::bottomC));  // its groove
  EXPECT_EQ(Pixel(160, 110), Palette(Display3::topC));
  EXPECT_EQ(Pixel(180, 110), Palette(12));
}

// Sliders, the cursors and an outline in the standard colours, for a look by
// eye (TAVLIN_KEEP_SNAPSHOTS=DIR keeps the PNG).
TEST_F(EffectsTest, Snapshot) {
  Begin("snap effects.png\n");
  // Replaces the test palette set by Begin, which would give the picture unnatural colours.
  Tavlin::ResetPalette();
  Display::ReplConst(Display3::groupC, 0, 0, Display::Width, Display::Height, Display::replace);
  Effects::Bar(nullptr, 40, 40, 300, 20, Effects::BarPos(40, 40, 300, 20, 30, 0, 100, 40), 30);
  Effects::Bar(nullptr, 360, 40, 20, 300, Effects::BarPos(360, 40, 20, 300, 40, 0, 100, 75), 40);
  Effects::Bar(nullptr, 40, 80, 300, 6, 100, 20);
  int x = 420;
  for (const Tavlin::Marker* m : {&Effects::FlatHand, &Effects::PointHand, &Effects::Arrow, &Effects::MoveHand,
                                  &Effects::CopyHand, &Effects::Cross}) {
    // No Fade follows, since the cursors have to stay for the picture.
    m->Draw(INTEGER(x), 200);
    x += 40;
  }
  Display3::Rect(nullptr, Display3::invertC, Display::solid, 40, 120, 200, 100, 1, Display::invert);
  Display3::ReplConst(nullptr, Display3::invertC, 260, 120, 80, 100, Display::invert);
  // Lets the script's snap line run, so it must come after the drawing and before the file is
  // read.
  Display::ProcessEvents();
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("effects.png", img));
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS")) {
    TestSupport::WriteFile(std::string(keep) + "/effects.png", TestSupport::ReadFile("effects.png"));
  }
  // The first slider's knob starts near x = 148, so x = 45 shows bare track, colour 12. The mask
  // keeps the 24 colour bits that the picture's pixel is compared with.
  EXPECT_EQ(img.Pixel(45, 45), uint32_t(Display::palette[12]) & 0xFFFFFF);
}

}  // namespace
