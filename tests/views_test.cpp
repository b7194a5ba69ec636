// Views in the test's own process: the stored form, drops and their refusals,
// the hot spot, scrolling by dragging the model, and the strips redrawn when a
// view grows, checked on the screen's pixels.
#include <string>
#include <vector>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Views.hpp"

namespace {

// These tests drive view gadgets without a real window: messages go straight to a handler or by
// broadcast, scripted mouse lines go through the main loop, and results are read from fields,
// stored bytes, the log and screen pixels. Small boxes with handlers of their own serve as models,
// so a pixel's colour tells model from view background. Each test calls Up before anything else,
// because it starts the system and sets the log position that NewLog reads from. Tests that need
// pixels put the view into a panel shown in a viewer and turn panel coordinates into screen ones
// with SX and SY.
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string B(int v) { return std::string(1, static_cast<char>(v)); }

constexpr INTEGER kBoxCol = 3;

// An opaque box that fills its rectangle.
void BoxHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Gadgets::Frame>(obj);
  // Draws only for a screen request not yet answered (res below 0) that is sent to all frames or
  // to this one; any other message falls through to the general frame handler.
  if (auto* D = AS<Display::DisplayMsg*>(&M);
      D != nullptr && D->res < 0 && D->device == Display::screen && (D->F == nullptr || D->F == F)) {
    // The message carries the container's origin and F->X and F->Y are relative to it, so the sum
    // is the box's lower left corner on the screen.
    INTEGER x = static_cast<INTEGER>(D->x + F->X), y = static_cast<INTEGER>(D->y + F->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, D->dlink, R);
    if (R == nullptr) return;
    // For a partial redraw the mask is cut to the requested area. Its v counts from the box's top
    // row and is negative downwards: with H 20, v = -19 gives y + 20 - 1 - 19 = y, the bottom row.
    if (D->id == Display::area && D->F == F)
      Display3::AdjustMask(R, static_cast<INTEGER>(x + D->u), static_cast<INTEGER>(y + F->H - 1 + D->v), D->w, D->h);
    // The whole box is painted each time; the mask alone limits what reaches the screen.
    Display3::ReplConst(R, kBoxCol, x, y, F->W, F->H, Display::replace);
    return;
  }
  Gadgets::framehandle(obj, M);
}

// A box whose generator's module is missing.
void LostHandler(Objects::Object obj, Objects::ObjMsg& M) {
  // Only the question for the generator's name is answered here. Everything else, drawing
  // included, is left to BoxHandler, so the box behaves normally until it is loaded from a file.
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    A->class_ = Objects::String;
    COPY("Missing.Box", A->s);
    A->res = 0;
    return;
  }
  BoxHandler(obj, M);
}

Gadgets::Frame MakeBox(INTEGER w, INTEGER h) {
  auto* F = new Gadgets::FrameDesc();
  F->handle = &BoxHandler;
  F->W = w;
  F->H = h;
  return F;
}

}  // namespace

class ViewsTest : public TextFramesTest {
 protected:
  void Up() {
    Start("", "System = { InitCommands = { } }\nGadgets = { Aliases = { } Documents = { } DocumentServices = { } }\n");
    Panels::Body();
    Views::Body();
    // Set last, so that text logged during start-up does not show up in a test's first NewLog.
    mark = Tavlin::Log->len;
  }
  Views::View NewView(INTEGER border = 1) {
    Views::NewView();
    // The generator hands its result over in the global NewObj, so it must be fetched before
    // another object is made.
    auto* V = static_cast<Views::View>(Objects::NewObj);
    V->border = border;
    return V;
  }
  // A flat panel filling the user track, for views to live in.
  Panels::Panel Shown() {
    Panels::NewPanel();
    auto* P = static_cast<Panels::Panel>(Objects::NewObj);
    P->options = INCL(P->options, Panels::flat);
    MenuViewers::New(TextFrames::NewMenu("Panel", ""), P, TextFrames::menuH, 0, Display::Height);
    return P;
  }
  void Put(Panels::Panel P, Objects::Object f, INTEGER u, INTEGER v) {
    f->slink = nullptr;
    P->methods->InsertFrames(P, u, v, f);
  }
  int SX(Panels::Panel P, int u) { return P->X + u; }
  // Panel rows count down from the top: v = 0 is the top row and v = -300 lies 300 rows below it.
  int SY(Panels::Panel P, int v) { return P->Y + P->H - 1 + v; }
  // Builds one line of the input script for Run; keys holds the letters of the buttons held down,
  // and an empty string means none.
  std::string Mouse(int x, int y, const char* keys = "") {
    return "mouse " + std::to_string(x) + " " + std::to_string(y) + " " + keys + "\n";
  }
  static INTEGER Drop(Views::View V, Objects::Object obj) {
    Display::ConsumeMsg C{};
    C.id = Display::drop;
    C.F = V;
    C.obj = obj;
    // Preset to -1, so a view that refuses the drop leaves -1 and one that takes it is seen by its
    // 0.
    C.res = -1;
    V->handle(V, C);
    return C.res;
  }
  // Returns what was logged since the previous call and moves the mark, so each piece of text is
  // seen once. A call whose result is ignored just skips what is there.
  std::string NewLog() {
    std::string all = Chars(Tavlin::Log);
    std::string s = all.substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  LONGINT mark = 0;
};

TEST_F(ViewsTest, StoredFormAndAnUnknownVersion) {
  Up();
  Views::View V = NewView();
  V->vx = 3;
  V->vy = -4;
  V->W = 60;
  auto* plain = new Gadgets::FrameDesc();
  plain->handle = Gadgets::framehandle;
  plain->W = 60;
  plain->H = 100;
  // The plain frame must agree with the view in every stored frame field, or the comparison of
  // bytes fails. Only W was set on the view, so its default height has to be the 100 given here.
  plain->state = V->state;
  const std::string frame = Store(plain);
  // The version byte 2 comes first, then two-byte numbers with the low byte first, so vy = -4 is
  // stored as FC FF, then the ordinary frame data.
  EXPECT_EQ(Store(V), B(2) + LE2(3) + LE2(-4) + LE2(0) + frame);
  // Another version is reported and read in the same layout.
  Views::View W = NewView();
  Objects::FileMsg M{};
  M.id = Objects::load;
  M.R = ReadingBytes(B(3) + LE2(7) + LE2(-8) + LE2(0) + frame);
  // The halt is reported on the error output and loading goes on after it, so the output is
  // captured and the fields are checked afterwards.
  testing::internal::CaptureStderr();
  W->handle(W, M);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HALT(42)"), std::string::npos);
  EXPECT_EQ(NewLog(), "Version   2 of Views cannot read version   3\n");
  EXPECT_EQ(W->vx, 7);
  EXPECT_EQ(W->vy, -8);
  EXPECT_EQ(W->W, 60);
}

TEST_F(ViewsTest, AModelWhoseGeneratorIsMissingIsKeptAndStoredAgain) {
  Up();
  Objects::Library L = Objects::ThisLibrary("Seen.Lib");
  Gadgets::Frame f = MakeBox(30, 20);
  f->handle = &LostHandler;
  Views::View V = Views::ViewOf(f);
  Objects::BindMsg Bm{};
  Bm.lib = L;
  V->handle(V, Bm);
  L->Store(L);
  std::string first = TestSupport::ReadFile("Seen.Lib");
  // Drops the loaded library, so that the next ThisLibrary has to read the file again.
  Objects::FreeLibrary("Seen.Lib");
  NewLog();
  Objects::Library L2 = Objects::ThisLibrary("Seen.Lib");
  Objects::Object o = nullptr;
  L2->GetObj(L2, V->ref, o);
  auto* W = AS<Views::View>(o);
  ASSERT_NE(W, nullptr);
  EXPECT_TRUE(IS<Objects::DummyDesc>(W->obj));
  EXPECT_EQ(NewLog(), "Discarding dummy object in View\n");
  L2->Store(L2);
  EXPECT_EQ(TestSupport::ReadFile("Seen.Lib"), first);
}

TEST_F(ViewsTest, DropsPlaceTheModelInsideTheBorder) {
  Up();
  struct Case {
    INTEGER border, vx, vy;
  };
  for (const Case& c : std::vector<Case>{{1, 0, 0}, {3, 3, -3}}) {
    Views::View V = NewView(c.border);
    Gadgets::Frame f = MakeBox(30, 20), g = MakeBox(10, 10);
    f->X = 50;
    f->Y = 60;
    EXPECT_EQ(Drop(V, f), 0);
    EXPECT_EQ(V->obj, f);
    EXPECT_EQ(V->vx, c.vx);
    EXPECT_EQ(V->vy, c.vy);
    // The model's own position is cleared; where it sits in the view is held by vx and vy alone.
    EXPECT_EQ(f->X, 0);
    EXPECT_EQ(f->Y, 0);
    // A second drop is swallowed.
    EXPECT_EQ(Drop(V, g), 0);
    EXPECT_EQ(V->obj, f);
  }
}

TEST_F(ViewsTest, DropsThatAreRefused) {
  Up();
  // The panel that holds the view.
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  Views::View V = NewView();
  V->slink = nullptr;
  P->methods->InsertFrames(P, 0, -100, V);
  ASSERT_TRUE(Panels::IsChild(P, V));
  // P already contains V, so taking P as V's model would close a cycle.
  EXPECT_EQ(Drop(V, P), -1);
  EXPECT_EQ(NewLog(), "Not allowed, will cause recursive structures");
  EXPECT_EQ(V->obj, nullptr);
  // A frame of another named library.
  Views::View W = NewView();
  Gadgets::BindObj(W, Objects::ThisLibrary("Mine.Lib"));
  Gadgets::Frame f = MakeBox(5, 5);
  Gadgets::BindObj(f, Objects::ThisLibrary("Theirs.Lib"));
  EXPECT_EQ(Drop(W, f), -1);
  EXPECT_EQ(NewLog(), "Across library movement not allowed");
  EXPECT_EQ(W->obj, nullptr);
}

TEST_F(ViewsTest, LockedAndTheModelLink) {
  Up();
  Views::View V = NewView();
  Attributes::SetBool(V, "Locked", true);
  EXPECT_TRUE(IN(Gadgets::contentsLocked, V->state));
  Objects::LinkMsg L{};
  L.id = Objects::set;
  COPY("Model", L.name);
  L.obj = MakeBox(5, 5);
  // Still -1 afterwards means that the locked view did not accept the link.
  L.res = -1;
  V->handle(V, L);
  EXPECT_EQ(L.res, -1);
  EXPECT_EQ(V->obj, nullptr);
}

TEST_F(ViewsTest, TheHotSpot) {
  Up();
  Effects::gravity = 4;
  struct Case {
    INTEGER X, Y;
    bool hot;
  };
  // A view at (100, 100), 60 by 40: the square at its top left, the lines 4 in.
  const std::vector<Case> cases = {{101, 138, true}, {109, 131, true}, {110, 130, false}, {104, 120, true},
                                   {155, 120, true}, {130, 104, true}, {130, 135, true},  {130, 120, false}};
  // The view spans x 100 to 159 and y 100 to 139. (104,120), (155,120), (130,104) and (130,135)
  // each lie 4 in from one edge, matching gravity, while (109,131) and (110,130) fall on either
  // side of the corner square's limit.
  for (const Case& c : cases) EXPECT_EQ(Views::InHotspot(c.X, c.Y, 100, 100, 60, 40), c.hot) << c.X << " " << c.Y;
}

TEST_F(ViewsTest, ANewViewIsEmpty) {
  Up();
  Panels::Panel P = Shown();
  Views::View V = NewView();
  V->W = 200;
  V->H = 100;
  Put(P, V, 100, -300);
  int ink = 0, back = 0;
  for (int u = 100; u < 300; ++u)
    for (int v = -300; v < -200; ++v) {
      uint32_t px = Pixel(SX(P, u), SY(P, v));
      ink += px == Palette(Display3::FG);
      back += px == Palette(Views::background);
    }
  EXPECT_GT(ink, 20);  // "Empty View"
  // The view has 200 * 100 = 20000 pixels; the margin leaves room for the border and the text.
  EXPECT_GT(back, 15000);
}

TEST_F(ViewsTest, DraggingTheModelAtTheHotSquareScrollsIt) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame f = MakeBox(300, 300);
  Views::View V = Views::ViewOf(f);
  V->W = 200;
  V->H = 150;
  Put(P, V, 100, -300);
  int x = SX(P, 100), top = SY(P, -300 + 150 - 1);
  EXPECT_EQ(Pixel(x + 50, top - 50), Palette(kBoxCol));
  // The middle key at the top left square drags the model 40 right and 30 down.
  // (Inside the square but off the border strip, where the view itself would
  // move; the press is polled once by the main loop, once by the move and
  // once by its tracking.)
  Run(Mouse(x + 8, top - 8) + Mouse(x + 8, top - 8, "M") + Mouse(x + 8, top - 8, "M") + Mouse(x + 8, top - 8, "M") +
      Mouse(x + 48, top - 38, "M") + Mouse(x + 48, top - 38) + "wait 2\n");
  // The pointer went from (x + 8, top - 8) to (x + 48, top - 38), and the offsets change by just
  // that: 40 and -30.
  EXPECT_EQ(V->vx, 40);
  EXPECT_EQ(V->vy, -30);
  EXPECT_EQ(Pixel(x + 20, top - 50), Palette(Views::background));  // uncovered
  EXPECT_EQ(Pixel(x + 50, top - 50), Palette(kBoxCol));
  EXPECT_EQ(V->X, 100);  // the view stays
}

TEST_F(ViewsTest, AWiderViewRedrawsOnlyTheNewStrip) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame f = MakeBox(300, 300);
  Views::View V = Views::ViewOf(f);
  V->W = 200;
  V->H = 150;
  Put(P, V, 100, -300);
  int x = SX(P, 100), y = SY(P, -300);
  // Painted straight onto the screen, unknown to the model, so a redraw of the old part would wipe
  // it out.
  Display::ReplConst(5, x + 50, y + 50, 4, 4, Display::replace);  // a mark on the old part
  Display::ModifyMsg M{};
  M.F = V;
  M.id = Display::extend;
  M.mode = Display::display;
  M.X = V->X;
  M.Y = V->Y;
  M.W = 240;
  M.H = 150;
  // The growth, 240 - 200; X and Y stay, so the new strip is at the right, from x + 200 to x +
  // 239.
  M.dW = 40;
  M.res = -32768;
  Display::Broadcast(M);
  EXPECT_EQ(V->W, 240);
  EXPECT_EQ(Pixel(x + 51, y + 51), Palette(5));
  EXPECT_EQ(Pixel(x + 220, y + 75), Palette(kBoxCol));  // the model shows in the new strip
}

TEST_F(ViewsTest, PopupBlocksOnTheScreenAndInAView) {
  Up();
  // Without a view on the path the screen block is saved and put back.
  Display::ReplConst(5, 700, 300, 40, 40, Display::replace);
  Views::Block B = nullptr;
  Views::GetBlock(700, 300, 40, 40, nullptr, B);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->view, nullptr);
  EXPECT_TRUE(Display3::Visible(B->mask, 710, 310, 1, 1));
  // Paints over the area in another colour, so the check below passes only if the saved pixels
  // come back.
  Display::ReplConst(3, 700, 300, 40, 40, Display::replace);
  Views::RestoreBlock(B);
  EXPECT_EQ(Pixel(720, 320), Palette(5));
  // Inside a view the block is the view's, in its coordinates, clipped to it.
  Views::View V = NewView();
  V->absX = 100;
  V->absY = 100;
  V->W = 50;
  V->H = 50;
  V->mask = nullptr;
  // The view covers 100 to 149 both ways. So x = 120 - 100 = 20, y = 130 - 149 = -19 counted from
  // the top row, and the width 60 is cut to 150 - 120 = 30, while the height 10 fits.
  Views::GetBlock(120, 130, 60, 10, V, B);
  EXPECT_EQ(B->view, V);
  EXPECT_EQ(B->x, 20);
  EXPECT_EQ(B->y, -19);
  EXPECT_EQ(B->w, 30);
  EXPECT_EQ(B->h, 10);
}

TEST_F(ViewsTest, TheRightKeySelectsTheModelAndALeftInterclickTakesItOut) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame f = MakeBox(300, 300);
  Views::View V = Views::ViewOf(f);
  V->W = 200;
  V->H = 150;
  Put(P, V, 100, -300);
  int x = SX(P, 100), top = SY(P, -300 + 150 - 1);
  // The first right click selects the model. The second press is joined by the left key before
  // release, which removes it.
  Run(Mouse(x + 100, top - 70) + "wait 2\n" + Mouse(x + 100, top - 70, "R") + Mouse(x + 100, top - 70, "R") +
      Mouse(x + 100, top - 70) + "wait 2\n" + Mouse(x + 100, top - 70, "R") + Mouse(x + 100, top - 70, "R") +
      Mouse(x + 100, top - 70, "RL") + Mouse(x + 100, top - 70) + "wait 3\n");
  EXPECT_EQ(V->obj, nullptr);
  EXPECT_EQ(V->time, 0);
  // The empty view says so.
  int ink = 0;
  for (int u = 0; u < 200; ++u)
    for (int v = 0; v < 150; ++v) ink += Pixel(x + u, top - v) == Palette(Display3::FG);
  EXPECT_GT(ink, 20);
}
