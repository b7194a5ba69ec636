// Ruler drags in the main loop: the headless layer plays the mouse, the
// styled-text frame hands the press to the ruler, and the style changes as
// the drag says (or not at all when the right key cancels it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ScriptFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Runtime.hpp"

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

namespace {

// A styled text with named rulers, a block paragraph with tab stops, a page
// break, an embedded button and a selection, on the screen and on paper.
class ScriptLookTest : public ScriptFramesTest {
 public:
  std::string Config() const override {
    return "System = { InitCommands = { } }\nPrinter = { Default = PSPrinter.Install }\n";
  }
  // How many pixels of a rectangle differ from col.
  int Differing(int x, int y, int w, int h, uint32_t col) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += Pixel(i, j) != col ? 1 : 0;
    return n;
  }
};


TEST_F(ScriptLookTest, AStyledTextOnTheScreenAndOnPaper) {
  ASSERT_NE(Runtime::LoadModule("PSPrinter"), nullptr);
  Printer::Init();
  Styles::Style head = Style(560), body = Style(420, SETOF(Styles::flushLeft) | SETOF(Styles::flushRight));
  head->options = 0;  // centred
  body->left = 400000;
  body->gap = 60000;
  body->tabCount = 2;
  body->tabs[0] = 800000;
  body->tabs[1] = 2000000;
  Styles::Style brk = Style(560);
  brk->options |= SETOF(Styles::pageBreak);
  Objects::Object button = Gadgets::CreateObject("BasicGadgets.NewButton");
  ASSERT_NE(button, nullptr);
  Texts::SetFont(W, Fonts::This("Tavlin14b.Scn.Fnt"));
  Obj(head);
  Texts::SetFont(W, Fonts::This("Tavlin14b.Scn.Fnt"));
  Str("Styled texts\n");
  Obj(body).Str("Each paragraph takes the style before it: this one is justified between its margins, "
                "and its lines break where the printer will break them.\n");
  Str("Tab stops:\tfirst\tsecond\n");
  Str("A gadget stands in the text like a character: ").Obj(button).Str(" and the text goes on after it.\n");
  Obj(brk).Str("A new page begins here when the text is printed.\n");
  Texts::Text T = Done();
  for (Styles::Style S : {head, body, brk}) ASSERT_NE(S->lib, nullptr);
  Objects::PutName(head->lib->dict, head->ref, "Title");
  Objects::PutName(body->lib->dict, body->ref, "Body");
  Objects::PutName(brk->lib->dict, brk->ref, "Break");
  ScriptFrames::Frame F = Open(T);
  ScriptFrames::SetSelection(F, 30, 80);
  TestSupport::WriteFile("script3", "snap " + dir + "/script.png\nclose\n");
  ASSERT_NE(std::freopen("script3", "r", stdin), nullptr);
  ReadScript();
  Tavlin::Loop();
  TestSupport::KeepSnapshot(dir + "/script.png");
  // The rulers, the button and the selection are on the screen.
  const uint32_t back = Palette(F->col);
  ScriptFrames::Line L = F->trailer->next;
  const int top = F->Y + F->H - F->top;
  EXPECT_GT(Differing(F->X + F->left, top - L->h, 400, L->h, back), 100);  // the ruler and its name
  bool boxed = false;
  for (ScriptFrames::Line l = L; l != F->trailer; l = l->next) boxed = boxed || l->boxes != nullptr;
  EXPECT_TRUE(boxed);
  EXPECT_TRUE(F->hasSel);
  // On paper: two pages, the second after the breaking style.
  LONGINT len = 0;
  Files::File f = Files::New("Styled.Text");
  Texts::Store(T, f, 0, len);
  Files::Register(f);
  TextFrames::Call(TextFrames::NewText(TextOf("Script.Print page.ps Styled.Text \\h \\p\n"), 0), 0, false);
  std::string msgs;
  ASSERT_TRUE(TestSupport::RenderPs("page.ps", msgs, false, dir + "/page%d.png", "60")) << msgs;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/page1.png", img));
  EXPECT_TRUE(TestSupport::ReadPng(dir + "/page2.png", img));
  TestSupport::KeepSnapshot(dir + "/page1.png");
}

}  // namespace

namespace {

TEST_F(ScriptFramesTest, ASelectionWithShiftJoinsTheOtherFramesOnTheText) {
  Texts::Text T = Str("alpha beta gamma delta\nsecond line of words\n").Done();
  ScriptFrames::Frame A = Open(T, 200);
  ScriptFrames::Frame B = ScriptFrames::NewText(T, 0);
  MenuViewers::New(TextFrames::NewMenu("Other", ""), B, TextFrames::menuH, static_cast<INTEGER>(Display::Width - 300),
                   static_cast<INTEGER>(Display::Height));
  ScriptFrames::SetSelection(A, 2, 5);
  ScriptFrames::Location l0, l1;
  ScriptFrames::LocatePos(B, 12, l0);
  ScriptFrames::LocatePos(B, 15, l1);
  const int y = B->Y + l0.y + 2;
  const std::string at0 = std::to_string(B->X + l0.x + 1) + " " + std::to_string(y);
  const std::string at1 = std::to_string(B->X + l1.x + 1) + " " + std::to_string(y);
  TestSupport::WriteFile("script3", "modifiers 1\nmouse " + at0 + "\nwait 1\nmouse " + at0 + " R\nmouse " + at1 +
                                        " R\nmouse " + at1 + "\nwait 2\nmodifiers 0\nclose\n");
  ASSERT_NE(std::freopen("script3", "r", stdin), nullptr);
  ReadScript();
  Tavlin::Loop();
  ASSERT_TRUE(B->hasSel);
  EXPECT_EQ(B->selbeg.pos, 2);
  EXPECT_EQ(B->selend.pos, 16);
  ASSERT_TRUE(A->hasSel);
  EXPECT_EQ(A->selbeg.pos, 2);
  EXPECT_EQ(A->selend.pos, 16);
}

}  // namespace

namespace {

TEST_F(ScriptFramesTest, AFastBurstOfKeysIsTypedWholeAndAFrameIsNotPutIntoItself) {
  Texts::Text T = Str("start\n").Done();
  ScriptFrames::Frame F = Open(T, 200);
  ScriptFrames::SetCaret(F, 5);
  // More keys than one insertion takes: the rest stay queued for the next.
  std::string keys;
  for (int i = 0; i < 100; ++i) keys += static_cast<char>('a' + i % 26);
  TestSupport::WriteFile("script3", "key " + keys + "\nwait 3\nclose\n");
  ASSERT_NE(std::freopen("script3", "r", stdin), nullptr);
  ReadScript();
  Tavlin::Loop();
  EXPECT_EQ(TextFrom(T, 0), "start" + keys + "\n");
  EXPECT_EQ(F->carloc.pos, 105);
  // The frame itself offered to the frame is refused.
  const LONGINT logged = Tavlin::Log->len;
  F->slink = nullptr;
  ScriptFrames::Integrate(F, 0, F, true);
  EXPECT_EQ(T->len, 106);
  EXPECT_EQ(TextFrom(Tavlin::Log, logged), "Not allowed, will cause recursive structures\n");
}

}  // namespace

namespace {

TEST_F(ScriptFramesTest, EmbeddedFramesAreResizedWithinBoundsAndNotMoved) {
  auto* button = AS<Display::Frame>(Gadgets::CreateObject("BasicGadgets.NewButton"));
  ASSERT_NE(button, nullptr);
  Texts::Text T = Str("a ").Obj(button).Str(" b\n").Done();
  ScriptFrames::Frame F = Open(T, 300);
  const INTEGER w = button->W, h = button->H;
  auto modify = [&](INTEGER id, INTEGER dX, INTEGER dY, INTEGER dW, INTEGER dH) {
    Display::ModifyMsg M{};
    M.F = button;
    M.id = id;
    M.mode = Display::display;
    M.dX = dX;
    M.dY = dY;
    M.dW = dW;
    M.dH = dH;
    M.X = static_cast<INTEGER>(button->X + dX);
    M.Y = static_cast<INTEGER>(button->Y + dY);
    M.W = static_cast<INTEGER>(button->W + dW);
    M.H = static_cast<INTEGER>(button->H + dH);
    M.res = -1;
    F->handle(F, M);
    return M.res;
  };
  // The frame's place is its character's: a move along either axis alone is
  // refused as well as one along both.
  const INTEGER x = button->X, y = button->Y;
  for (auto [dX, dY] : {std::pair<INTEGER, INTEGER>{5, 5}, {5, 0}, {0, -5}}) {
    EXPECT_EQ(modify(Display::move, dX, dY, 0, 0), 0) << dX << "," << dY;
    EXPECT_EQ(button->X, x) << dX << "," << dY;
    EXPECT_EQ(button->Y, y) << dX << "," << dY;
  }
  EXPECT_EQ(button->W, w);
  EXPECT_EQ(button->H, h);
  modify(Display::extend, 0, 0, static_cast<INTEGER>(700 - w), 10);
  EXPECT_EQ(button->W, ScriptFrames::MaxFrameW);
  EXPECT_EQ(button->H, h + 10);
  // The line that holds it is laid out for its new size.
  bool found = false;
  for (ScriptFrames::Line L = F->trailer->next; L != F->trailer; L = L->next)
    found = found || (L->boxes != nullptr && L->h >= button->H);
  EXPECT_TRUE(found);
}

}  // namespace
