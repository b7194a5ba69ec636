// Graphic frames on the pixels of the screen: the grid of dots and the
// origin, the looks of selected and plain objects, captions clipped at the
// frame's edges, marks, and the keys: captions typed at the mark, deleting,
// nudging and the origin key.
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/GraphicsFixture.hpp"

namespace {

constexpr int kBack = 14, kInk = 15;

class GraphicFramesTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Begin();
    G = new Graphics::GraphDesc();
    F = OpenFrame(G);
  }

  // Pixels of a screen rectangle in colour col.
  int Of(int col, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += Pixel(i, j) == Palette(col) ? 1 : 0;
    return n;
  }

  // Pixels of a screen rectangle that do not show the background.
  int Ink(int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += Pixel(i, j) != Palette(kBack) ? 1 : 0;
    return n;
  }

  void Key(int ch) {
    Tavlin::InputMsg M{};
    M.F = F;
    M.id = Tavlin::consume;
    M.ch = static_cast<CHAR>(ch);
    M.fnt = Fonts::Default;
    M.col = kInk;
    M.res = -1;
    F->handle(F, M);
  }

  // The frame, marked at (x, y) and focused as a left click leaves it.
  void MarkAt(int x, int y) {
    F->focused = true;
    F->mark.x = I(x);
    F->mark.y = I(y);
    F->marked = true;
    GraphicFrames::FlipMark(I(x), I(y));
  }

  Graphics::Graph G = nullptr;
  GraphicFrames::Frame F = nullptr;
};

TEST_F(GraphicFramesTest, TheGridOfDotsFollowsTheOrigin) {
  // The origin is the top-left corner: graph point (1, -16) is the screen
  // point (X, Y + H - 16).
  EXPECT_EQ(F->x + 1, F->X);
  EXPECT_EQ(F->y - 16, F->Y + F->H - 16);
  EXPECT_EQ(Pixel(F->X + 15, F->Y1 - 16), Palette(kBack));  // no grid yet
  F->ticked = true;
  GraphicFrames::Restore(F);
  for (auto [x, y, dot] : {std::array<int, 3>{15, -16, 1}, {31, -32, 1}, {14, -16, 0}, {15, -15, 0}, {15, -17, 0}}) {
    EXPECT_EQ(Pixel(F->X + x, F->Y1 + y), Palette(dot ? kInk : kBack)) << x << "," << y;
  }
  F->Xg = I(F->Xg + 5);
  F->Yg = I(F->Yg + 3);
  GraphicFrames::Restore(F);
  EXPECT_EQ(Pixel(F->X + 4, F->Y1 + 3 - 16), Palette(kInk));
  EXPECT_EQ(Pixel(F->X + 15, F->Y1 - 16), Palette(kBack));
}

TEST_F(GraphicFramesTest, SelectedObjectsLookDifferent) {
  Graphics::Object line = Line(G, 100, -100, 40, 4);
  GraphicFrames::Restore(F);
  const int sx = F->x + 100, sy = F->y - 100;
  EXPECT_EQ(Ink(sx, sy, 40, 4), 160);
  Graphics::SelectObj(G, line);
  GraphicFrames::DrawObj(F, line);
  const int dotted = Of(kInk, sx, sy, 40, 4);
  EXPECT_GT(dotted, 0);
  EXPECT_LT(dotted, 160);
  GraphicFrames::EraseObj(F, line);
  EXPECT_EQ(Ink(sx, sy, 40, 4), 0);
}

TEST_F(GraphicFramesTest, CaptionsStayWithinTheFrame) {
  Graphics::CaptionDesc* top = Caption(G, 100, -5, "Top");        // sticks out at the top
  Graphics::CaptionDesc* right = Caption(G, 600, -200, "WWWWWW"); // sticks out on the right
  Graphics::CaptionDesc* empty = Caption(G, 100, -300, "");
  empty->w = 30;
  GraphicFrames::Restore(F);
  EXPECT_EQ(Ink(F->x + 100, F->y - 5, top->w, F->Y1 - (F->y - 5)), 0);
  const int sx = F->x + 600, sy = F->y - 200;
  ASSERT_GT(sx + right->w, F->X1);
  EXPECT_GT(Ink(sx, sy, F->X1 - sx, right->h), 0);
  // The last character drawn ends before the frame's right edge.
  EXPECT_EQ(Ink(F->X1 - 2, sy, 2, right->h), 0);
  for (INTEGER mode : {GraphicFrames::asSelected, GraphicFrames::selectedLook, GraphicFrames::plainLook}) {
    GraphicFrames::DrawMsg M{};
    M.f = F, M.x = F->x, M.y = F->y, M.mode = mode;
    empty->w = 0;
    empty->methods->draw(empty, M);
    EXPECT_EQ(Ink(F->x + 100, F->y - 300, 30, empty->h), 0) << mode;
  }
}

TEST_F(GraphicFramesTest, ASelectedInstanceShowsItsElementsInAnInvertedBox) {
  auto* mac = new Graphics::MacHeadDesc();
  mac->w = 20, mac->h = 20;
  auto* e = new Graphics::LineDesc();
  e->methods = Graphics::LineMethod;
  e->x = 0, e->y = 0, e->w = 20, e->h = 1, e->col = 0;
  mac->first = e;
  auto* inst = Put<Graphics::MacroDesc>(G, Graphics::MacMethod, 100, -100, 20, 20, 3);
  inst->mac = mac;
  GraphicFrames::Restore(F);
  const int sx = F->x + 100, sy = F->y - 100;
  EXPECT_EQ(Pixel(sx + 5, sy), Palette(3));  // the element in the instance's colour
  EXPECT_EQ(Ink(sx, sy + 1, 20, 19), 0);
  inst->selected = true;
  GraphicFrames::DrawObj(F, inst);
  EXPECT_EQ(Ink(sx, sy + 1, 20, 19), 20 * 19);
  GraphicFrames::DrawNorm(F);
  EXPECT_EQ(Ink(sx, sy + 1, 20, 19), 0);
  EXPECT_EQ(Pixel(sx + 5, sy), Palette(3));
}

// A restore fills the ground and the plain lines together: the screen is the
// one drawing the ground, the grid and then each object in turn gives, with
// lines overlapping in different colours, lines across the frame's edges,
// selected (patterned) lines and captions between them.
TEST_F(GraphicFramesTest, ARestoreShowsWhatDrawingObjectByObjectShows) {
  std::mt19937 rnd(3);
  for (int i = 0; i < 600; ++i) {
    const int len = 1 + int(rnd() % 90);
    const bool vertical = rnd() % 2 == 0;
    Graphics::Object l = Line(G, int(rnd() % (F->W + 40)) - 20, -int(rnd() % (F->H + 40)) + 20,
                              vertical ? 1 + int(rnd() % 3) : len, vertical ? len : 1 + int(rnd() % 3));
    l->col = I(int(rnd() % 16));
    l->selected = rnd() % 25 == 0;
    if (i % 97 == 0) Caption(G, int(rnd() % F->W), -int(rnd() % F->H), "Abc");
  }
  auto screen = [&] {
    std::vector<uint32_t> p;
    for (int y = F->Y; y < F->Y1; ++y)
      for (int x = F->X; x < F->X1; ++x) p.push_back(Pixel(x, y));
    return p;
  };
  for (bool ticked : {false, true}) {
    F->ticked = ticked;
    GraphicFrames::Restore(F);
    const std::vector<uint32_t> restored = screen();
    // The ground and grid alone, then every object drawn by its class.
    Graphics::Graph all = F->graph;
    F->graph = new Graphics::GraphDesc();
    GraphicFrames::Restore(F);
    F->graph = all;
    GraphicFrames::DrawMsg M{};
    M.f = F, M.x = F->x, M.y = F->y, M.mode = GraphicFrames::asSelected;
    Graphics::Draw(G, M);
    ASSERT_EQ(restored, screen()) << "ticked " << ticked;
  }
}

// The plain lines a restore gathers and fills together against every line
// drawn by its class: thin and thick, horizontal and vertical, in every
// colour, selected (patterned) ones among them, across each edge of the
// frame and into the viewer below it, which keeps its pixels.
TEST_F(GraphicFramesTest, ARestoreOfLinesOfEveryKindDrawsWhatTheirClassDraws) {
  OpenFrame(new Graphics::GraphDesc(), 0, 300, "Below.Graph");  // the frame ends where it begins
  ASSERT_GT(F->Y, 300);
  struct Kind {
    int w, h;
  };
  const Kind kinds[] = {{1, 1}, {30, 1}, {1, 30}, {200, 2}, {2, 200}, {45, 3}, {3, 45}, {9, 8}, {8, 9}, {700, 1}, {1, 600}};
  std::mt19937 rnd(11);
  for (int i = 0; i < 900; ++i) {
    const Kind k = kinds[i % std::size(kinds)];
    // From past the left and top edges to past the right and bottom ones.
    Graphics::Object l = Line(G, int(rnd() % (F->W + 80)) - 40 - k.w / 2, 40 - int(rnd() % (F->H + 80)) - k.h / 2, k.w, k.h);
    l->col = I(i % 16);
    l->selected = i % 13 == 0;
  }
  auto screen = [&] {
    std::vector<uint32_t> p;
    for (int y = 0; y < Display::Height; ++y)
      for (int x = 0; x < Display::Width; ++x) p.push_back(Pixel(x, y));
    return p;
  };
  const std::vector<uint32_t> before = screen();
  GraphicFrames::Restore(F);
  const std::vector<uint32_t> restored = screen();
  // The ground alone, then each line drawn by its class.
  Graphics::Graph all = F->graph;
  F->graph = new Graphics::GraphDesc();
  GraphicFrames::Restore(F);
  F->graph = all;
  GraphicFrames::DrawMsg M{};
  M.f = F, M.x = F->x, M.y = F->y, M.mode = GraphicFrames::asSelected;
  Graphics::Draw(G, M);
  const std::vector<uint32_t> plain = screen();
  int drawn = 0;
  for (int y = 0; y < Display::Height; ++y)
    for (int x = 0; x < Display::Width; ++x) {
      const size_t at = size_t(y) * Display::Width + x;
      const bool inside = x >= F->X && x < F->X1 && y >= F->Y && y < F->Y1;
      ASSERT_EQ(restored[at], plain[at]) << x << ", " << y;
      if (!inside) ASSERT_EQ(restored[at], before[at]) << x << ", " << y;
      else drawn += restored[at] != Palette(kBack) ? 1 : 0;
    }
  EXPECT_GT(drawn, 10000);
}

// A deselected rectangle's handle goes in the frame's background, and a
// shaded one shows the same grey whatever its shade.
TEST_F(GraphicFramesTest, RectangleHandlesAndShades) {
  auto* r = Put<Rectangles::RectDesc>(G, Rectangles::method, 100, -100, 40, 20);
  r->lw = 1;
  r->selected = true;
  GraphicFrames::Restore(F);
  const int hx = F->x + 100 + 40 - 1 - 4, hy = F->y - 100 + 1;
  EXPECT_EQ(Ink(hx, hy, 4, 4), 16);
  GraphicFrames::DrawNorm(F);
  EXPECT_EQ(Ink(hx, hy, 4, 4), 0);
  auto* a = Put<Rectangles::RectDesc>(G, Rectangles::method, 200, -100, 40, 20);
  auto* b = Put<Rectangles::RectDesc>(G, Rectangles::method, 300, -100, 40, 20);
  a->shade = 1, b->shade = 3;
  GraphicFrames::Restore(F);
  for (int j = 2; j < 18; ++j)
    for (int i = 2; i < 38; ++i) ASSERT_EQ(Pixel(F->x + 200 + i, F->y - 100 + j), Pixel(F->x + 300 + i, F->y - 100 + j));
  EXPECT_GT(Ink(F->x + 202, F->y - 98, 36, 16), 0);
}

TEST_F(GraphicFramesTest, NeutraliseDrawsTheSelectionPlainAndDropsIt) {
  Graphics::Object line = Line(G, 100, -100, 40, 4);
  Graphics::SelectObj(G, line);
  MarkAt(300, 300);
  GraphicFrames::Restore(F);
  Tavlin::ControlMsg M{};
  M.id = Tavlin::neutralize;
  Display::Broadcast(M);
  EXPECT_EQ(G->sel, nullptr);
  EXPECT_FALSE(line->selected);
  EXPECT_FALSE(F->marked);
  EXPECT_FALSE(F->focused);
  EXPECT_EQ(Ink(F->x + 100, F->y - 100, 40, 4), 160);
}

TEST_F(GraphicFramesTest, ACopyOfTheFrameShowsTheSameGraph) {
  MarkAt(300, 300);
  Objects::CopyMsg C{};
  C.id = Objects::shallow;
  Objects::Stamp(C);
  F->handle(F, C);
  auto* copy = AS<GraphicFrames::FrameDesc>(C.obj);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, F);
  EXPECT_EQ(copy->graph, G);
  EXPECT_EQ(copy->handle, F->handle);
  EXPECT_FALSE(F->marked || F->focused || copy->marked);
  EXPECT_EQ(Ink(293, 293, 15, 15), 0);  // the cross went with the mark
}

TEST_F(GraphicFramesTest, TheMarkedAndTheSelectedFrameAreFound) {
  EXPECT_EQ(GraphicFrames::Focus(), nullptr);
  EXPECT_EQ(GraphicFrames::Selected(), nullptr);
  MarkAt(300, 300);
  EXPECT_EQ(GraphicFrames::Focus(), F);
  Graphics::SelectObj(G, Line(G, 0, -50, 9, 1));
  EXPECT_EQ(GraphicFrames::Selected(), F);
  EXPECT_EQ(GraphicFrames::This(I(F->X), I(F->Y)), F);
  EXPECT_EQ(GraphicFrames::This(I(F->X1), I(F->Y)), nullptr);
}

// A definition that came to hold an instance of itself (made again from a
// selection holding one) is drawn a few levels deep, and drawing ends.
TEST_F(GraphicFramesTest, AMacroHoldingItselfIsDrawnAndTheDrawingEnds) {
  auto* mac = new Graphics::MacHeadDesc();
  mac->w = 40, mac->h = 40;
  for (int i = 0; i < 4; ++i) {
    auto* inner = new Graphics::MacroDesc();
    inner->methods = Graphics::MacMethod;
    inner->mac = mac;
    inner->x = I(i), inner->y = 0, inner->w = 40, inner->h = 40;
    inner->next = mac->first;
    mac->first = inner;
  }
  auto* inst = Put<Graphics::MacroDesc>(G, Graphics::MacMethod, 100, -100, 40, 40);
  inst->mac = mac;
  GraphicFrames::Restore(F);
  Graphics::Print(G, 0, 0);  // no printer open: the calls go nowhere, and end
  SUCCEED();
}

// Text dropped at the marked frame becomes a caption at the mark, which ends
// before the first character below a blank.
TEST_F(GraphicFramesTest, TextDroppedAtTheMarkBecomesACaption) {
  MarkAt(100, 400);
  Tavlin::ConsumeMsg M{};
  M.text = TextOf("Gate\nrest");
  M.beg = 0;
  M.end = M.text->len;
  Display::Broadcast(M);
  auto* c = AS<Graphics::CaptionDesc>(G->first);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Text(c), "Gate");
  EXPECT_EQ(c->x, 100 - F->x);
  EXPECT_TRUE(F->marked);  // the mark stays
  // Stored, it keeps all it shows.
  ASSERT_TRUE(Graphics::WriteFile(G, "Cap.Graph"));
  EXPECT_NE(TestSupport::ReadFile("Cap.Graph").find(std::string("Gate") + '\0'), std::string::npos);
}

// A caption sent to the caret: its characters go into the text there.
TEST_F(GraphicFramesTest, ACaptionIsSentToTheCaret) {
  Graphics::CaptionDesc* c = Caption(G, 10, -100, "Gate");
  TextFrames::Frame T = TextFrames::NewText(TextOf("ab"), 0);
  MenuViewers::New(TextFrames::NewMenu("Caret", ""), T, TextFrames::menuH, 700, 400);
  TextFrames::SetCaret(T, 1);
  GraphicFrames::SendCaption(c);
  EXPECT_EQ(Chars(T->text), "aGateb");
}

// ---- Keys

TEST_F(GraphicFramesTest, TypingAtTheMarkMakesACaption) {
  MarkAt(100, 400);
  EXPECT_EQ(Ink(100, 393, 1, 2), 2);
  Key('A');
  EXPECT_EQ(Ink(100, 393, 1, 2), 0);  // the foot of the cross went
  ASSERT_NE(GraphicFrames::newcap, nullptr);
  Graphics::CaptionDesc* c = GraphicFrames::newcap;
  EXPECT_FALSE(F->marked);
  EXPECT_EQ(c->x, 100 - F->x);
  EXPECT_EQ(c->y, 400 + Fonts::Default->minY - F->y);  // the mark on the baseline
  Key('b');
  Key('c');
  EXPECT_EQ(Text(c), "Abc");
  // Shown inverted: the box is mostly ink.
  const int sx = F->x + c->x, sy = F->y + c->y;
  EXPECT_GT(Ink(sx, sy, c->w, c->h), c->w * c->h / 2);
  Key(0x08);
  Key(0x7F);
  EXPECT_EQ(Text(c), "A");
  Key(0x7F);
  Key(0x7F);  // nothing more to delete
  EXPECT_EQ(c->len, 0);
  EXPECT_EQ(c->w, 0);
  EXPECT_EQ(Ink(sx, sy, 20, c->h), 0);
  Key('Z');
  EXPECT_EQ(Text(c), "Z");
  EXPECT_EQ(Count(G), 1);
}

// The host's Delete, Home, End, Page Up and Page Down keys are no characters
// of a caption: they neither start one at the mark nor go into one.
TEST_F(GraphicFramesTest, HostKeysAreNotTypedIntoACaption) {
  const int hostKeys[] = {0xA1, 0xA8, 0xA9, 0xA2, 0xA3};
  MarkAt(100, 400);
  for (int k : hostKeys) Key(k);
  EXPECT_EQ(GraphicFrames::newcap, nullptr);
  EXPECT_TRUE(F->marked);
  EXPECT_EQ(Count(G), 0);
  Key('A');
  ASSERT_NE(GraphicFrames::newcap, nullptr);
  Graphics::CaptionDesc* c = GraphicFrames::newcap;
  for (int k : hostKeys) Key(k);
  Key(0x80);  // a letter of the system's own set
  Key(' ');
  Key('b');
  EXPECT_EQ(Text(c), "A\x80 b");
  EXPECT_EQ(c->len, 4);
}

TEST_F(GraphicFramesTest, ACharacterPastTheRightEdgeIsNotAdded) {
  MarkAt(F->X1 - 12, 400);
  for (char ch : std::string("WWWW")) Key(ch);
  ASSERT_NE(GraphicFrames::newcap, nullptr);
  Graphics::CaptionDesc* c = GraphicFrames::newcap;
  EXPECT_LT(c->len, 4);
  EXPECT_LT(F->x + c->x + c->w, F->X1);
  EXPECT_EQ(Text(c), std::string(static_cast<size_t>(c->len), 'W'));
}

TEST_F(GraphicFramesTest, UnmarkedFramesIgnoreTypingAndDeleteTheSelection) {
  F->focused = true;
  Key('A');
  EXPECT_EQ(Count(G), 0);
  Graphics::SelectObj(G, Line(G, 100, -100, 40, 4));
  Line(G, 100, -200, 40, 4);
  Key(0x7F);
  EXPECT_EQ(Count(G), 1);
  EXPECT_EQ(G->first->y, -200);
  // Without the focus no key is taken.
  F->focused = false;
  Graphics::SelectObj(G, G->first);
  Key(0x7F);
  EXPECT_EQ(Count(G), 1);
}

TEST_F(GraphicFramesTest, CursorKeysNudgeTheSelectionAndStretchItsLines) {
  F->focused = true;
  Graphics::Object side = Line(G, 40, -100, 1, 21);
  Graphics::Object top = Line(G, 0, -80, 40, 1);
  Graphics::SelectObj(G, side);
  struct Case {
    int key, x, y;
  };
  for (Case k : {Case{Tavlin::keyRight, 41, -100}, Case{Tavlin::keyUp, 41, -99}, Case{Tavlin::keyLeft, 40, -99},
                 Case{Tavlin::keyDown, 40, -100}}) {
    Key(k.key);
    EXPECT_EQ(side->x, k.x);
    EXPECT_EQ(side->y, k.y);
  }
  EXPECT_EQ(top->w, 40);  // lengthened by the right move, shortened by the left
  EXPECT_TRUE(F->focused);
}

TEST_F(GraphicFramesTest, TheOriginKeyGoesBackToTheTopLeftCorner) {
  F->focused = true;
  F->Xg = 37, F->Yg = -50;
  GraphicFrames::Restore(F);
  Key(0xA7);
  EXPECT_EQ(F->x + 1, F->X);
  EXPECT_EQ(F->y, F->Y + F->H);
}

}  // namespace
