// Ruler drags in the main loop: the headless layer plays the mouse, the
// styled-text frame hands the press to the ruler, and the style changes as
// the drag says (or not at all when the right key cancels it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ScriptFramesFixture.hpp"

namespace {

std::vector<std::string> modes;
Display::BroadcastProc viewers = nullptr;
void Watch(Display::FrameMsg& M) {
  if (auto* u = AS<Styles::UpdateMsg*>(&M)) modes.push_back(std::to_string(u->mode) + "/" + std::to_string(u->shift));
  viewers(M);
}

class RulerRunTest : public ScriptFramesTest {
 public:
  void SetUp() override {
    ScriptFramesTest::SetUp();
    viewers = Display::Broadcast;
    Display::Broadcast = &Watch;
    modes.clear();
  }
  void TearDown() override {
    Display::Broadcast = viewers;
    ScriptFramesTest::TearDown();
  }
  // Opens a text whose first line is the ruler of S; the ruler's screen place.
  void Show(Styles::Style S) {
    F = Open(Obj(S).Str("text\tunder the ruler\n").Done());
    X0 = F->X + F->left + static_cast<int>(Styles::Screen(S->left));
    Y0 = F->Y + F->H - F->top - Styles::RulerH;
  }
  // Plays a drag: the keys at each point, the last point released.
  void Drag(const std::vector<std::pair<int, std::string>>& steps, int y) {
    std::string s = "mouse " + std::to_string(steps[0].first) + " " + std::to_string(y) + "\nwait 1\n";
    for (const auto& [x, keys] : steps) s += "mouse " + std::to_string(x) + " " + std::to_string(y) + " " + keys + "\n";
    s += "mouse " + std::to_string(steps.back().first) + " " + std::to_string(y) + "\nwait 2\nclose\n";
    TestSupport::WriteFile("script2", s);
    ASSERT_NE(std::freopen("script2", "r", stdin), nullptr);
    ReadScript();
    Tavlin::Loop();
  }
  ScriptFrames::Frame F = nullptr;
  int X0 = 0, Y0 = 0;
};

TEST_F(RulerRunTest, TheLeftMarkerMovesTheMarginAndShrinksTheParagraph) {
  Styles::Style S = Style(300);
  S->left = 200000;
  Show(S);
  Drag({{X0 + 2, "M"}, {X0 + 12, "M"}, {X0 + 22, "M"}}, Y0 + 5);
  EXPECT_EQ(S->left, 400000);
  EXPECT_EQ(S->width, 2800000);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0], "2/0");
}

TEST_F(RulerRunTest, WithTheLeftKeyTheWholeParagraphMoves) {
  Styles::Style S = Style(300);
  S->left = 200000;
  Show(S);
  Drag({{X0 + 2, "M"}, {X0 + 12, "LM"}, {X0 + 22, "LM"}}, Y0 + 5);
  EXPECT_EQ(S->left, 400000);
  EXPECT_EQ(S->width, 3000000);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0], "1/-20");
}

TEST_F(RulerRunTest, BackToTheStartOrTheRightKeyChangesNothing) {
  Styles::Style S = Style(300);
  S->left = 200000;
  Show(S);
  Drag({{X0 + 2, "M"}, {X0 + 30, "M"}, {X0 + 2, "M"}}, Y0 + 5);
  Drag({{X0 + 2, "M"}, {X0 + 30, "MR"}, {X0 + 30, "M"}}, Y0 + 5);
  EXPECT_EQ(S->left, 200000);
  EXPECT_EQ(S->width, 3000000);
  EXPECT_TRUE(modes.empty());
}

TEST_F(RulerRunTest, TheRightMarkerAndTheAlignmentHalves) {
  Styles::Style S = Style(300);
  Show(S);
  Drag({{X0 + 297, "M"}, {X0 + 250, "M"}}, Y0 + 5);
  EXPECT_EQ(S->width, 2530000);
  // A click in the right half of the alignment row adds flushRight.
  Drag({{X0 + 200, "M"}}, Y0 + 5);
  EXPECT_EQ(S->options & 3u, SETOF(Styles::flushLeft) | SETOF(Styles::flushRight));
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[1], "0/1");
}

TEST_F(RulerRunTest, TabStopsAreMadeWithTheLeftKeyAndDraggedAway) {
  Styles::Style S = Style(300);
  S->width = 2990000;  // a wide ruler: its right end is the paragraph's
  Show(S);
  Drag({{X0 + 100, "M"}, {X0 + 100, "LM"}, {X0 + 120, "M"}}, Y0 + 1);
  ASSERT_EQ(S->tabCount, 1);
  EXPECT_EQ(S->tabs[0], 1200000);
  EXPECT_EQ(modes.back(), "3/0");
  // Dragged past the right end of the wide ruler, the stop goes.
  Drag({{X0 + 120, "M"}, {X0 + 200, "M"}, {X0 + 304, "M"}}, Y0 + 1);
  EXPECT_EQ(S->tabCount, 0);
  // In a centred paragraph no stop can be made.
  S->options = 0;
  Drag({{X0 + 100, "M"}, {X0 + 100, "LM"}, {X0 + 120, "M"}}, Y0 + 1);
  EXPECT_EQ(S->tabCount, 0);
}

}  // namespace
