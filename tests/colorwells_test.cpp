// Colour wells: attributes, stored form, drops, the model kept in step, the
// placing of the popup grid over a table of screen positions, and the mouse
// on a well in a test container, worked by scripts of the headless layer.
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TestSupport.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/ColorWells.hpp"

namespace {

// Tests the colour well as an object first and on the screen second. The object tests send it
// attribute, drop and store messages directly and look at its colour, also when that colour lives
// in a field of a model. The mouse tests place wells in a container in an open viewer and replay
// scripts for the popup grid, for running the command and for carrying the colour to another
// gadget. Command runs are counted in this global, which SetUp clears.
int runs;
void RecCmd() { ++runs; }
void RecBody() {}
PROC RecCommands(const char* name) {
  static const CmdEntry table[] = {{"Cmd", &RecCmd}};
  return CommandLookup(name, &RecBody, table);
}

}  // namespace

class ColorWellsTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("", "System = { InitCommands = { } }\n");
    ColorWells::Body();
    Runtime::Register("Rec", &RecCommands);
    runs = 0;
  }
  // The new well is handed over through Objects::NewObj, so it is fetched at once.
  static ColorWells::ColorWell NewWell() {
    ColorWells::NewColorWell();
    return AS<ColorWells::ColorWell>(Objects::NewObj);
  }
  static Gadgets::Frame NewPlain() { return AS<Gadgets::Frame>(Gadgets::CreateObject("TestGadgets.NewFrame")); }
  static Objects::AttrMsg Get(Objects::Object o, const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    M.res = -1;
    o->handle(o, M);
    return M;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static void Load(Objects::Object o, const std::string& bytes) { LoadStored(o, bytes); }
  // Sends a drop straight to the target, without a mouse. The result starts at -1, so it is 0 only
  // if the target accepted the object.
  static INTEGER Drop(Objects::Object target, Objects::Object obj) {
    Display::ConsumeMsg C{};
    Objects::Stamp(C);
    C.id = Display::drop;
    C.F = AS<Display::Frame>(target);
    C.obj = obj;
    C.res = -1;
    target->handle(target, C);
    return C.res;
  }
};

TEST_F(ColorWellsTest, ANewWellIsWhiteAndTakesOnlyIntegerColours) {
  ColorWells::ColorWell F = NewWell();
  EXPECT_EQ(F->W, 20);
  EXPECT_EQ(F->H, 20);
  EXPECT_EQ(Get(F, "Color").i, Display3::white);
  EXPECT_EQ(Get(F, "Value").i, Display3::white);
  EXPECT_STREQ(Get(F, "Gen").s, "ColorWells.NewColorWell");
  EXPECT_STREQ(Get(F, "TargetAttr").s, "");
  // A colour given as a string is refused, and kept nowhere.
  for (const char* name : {"Color", "Value"}) {
    Objects::AttrMsg M{};
    M.id = Objects::set;
    M.class_ = Objects::String;
    COPY(name, M.name);
    COPY("7", M.s);
    M.res = -1;
    F->handle(F, M);
    EXPECT_LT(M.res, 0) << name;
    EXPECT_EQ(F->col, Display3::white) << name;
    EXPECT_EQ(Get(F, name).class_, Objects::Int) << name;
    // An empty attribute list shows that the refused string was not stored as a general attribute
    // either.
    EXPECT_EQ(F->attr, nullptr) << name;
  }
  Attributes::SetInt(F, "Value", 7);
  // "Value" is a second name for the colour itself, not a separate attribute.
  EXPECT_EQ(F->col, 7);
}

TEST_F(ColorWellsTest, StoredWellsEndWithTheVersionAndTheColour) {
  ColorWells::ColorWell F = NewWell();
  // A value above 255 shows that both bytes of the colour are stored.
  F->col = 0x123;
  std::string bytes = Store(F);
  ASSERT_GE(bytes.size(), 3u);
  // The version byte 1 comes first, then the colour with its low byte first: 23 01.
  EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string("\x01\x23\x01", 3));
  ColorWells::ColorWell G = NewWell();
  Load(G, bytes);
  EXPECT_EQ(G->col, 0x123);
  // Version 0 loads no colour.
  std::string v0 = bytes.substr(0, bytes.size() - 3) + std::string("\0\x05\0", 3);
  ColorWells::ColorWell H = NewWell();
  Load(H, v0);
  EXPECT_EQ(H->col, Display3::white);
}

TEST_F(ColorWellsTest, ADroppedGadgetGivesItsIntegerColour) {
  ColorWells::ColorWell F = NewWell();
  Gadgets::Frame coloured = NewPlain(), plain = NewPlain();
  Attributes::SetInt(coloured, "Color", 9);
  // The attribute has the right name but holds text, so the drop is refused and the 9 from the
  // first drop stays.
  Attributes::SetString(plain, "Color", "red");
  EXPECT_EQ(Drop(F, coloured), 0);
  EXPECT_EQ(F->col, 9);
  EXPECT_LT(Drop(F, plain), 0);
  EXPECT_EQ(F->col, 9);
}

TEST_F(ColorWellsTest, TheColourIsKeptInTheModelsField) {
  ColorWells::ColorWell F = NewWell();
  auto* m = AS<Gadgets::Object>(Gadgets::CreateObject("TestGadgets.NewModel"));
  ASSERT_NE(m, nullptr);
  F->obj = m;
  // Names the model's attribute that holds the colour; from here on, setting the well's colour
  // also sets "Hue".
  Attributes::SetString(F, "Field", "Hue");
  Attributes::SetInt(F, "Color", 4);
  LONGINT hue = -1;
  Attributes::GetInt(m, "Hue", hue);
  EXPECT_EQ(hue, 4);
  // This changes the model directly; UpdateModel then brings the value into the well.
  Attributes::SetInt(m, "Hue", 6);
  ColorWells::UpdateModel(F);
  EXPECT_EQ(F->col, 6);
  // A model answering with another kind leaves the colour.
  Attributes::SetString(m, "Hue", "x");
  ColorWells::UpdateModel(F);
  EXPECT_EQ(F->col, 6);
}

TEST_F(ColorWellsTest, ThePopupGridStaysInsideTheUsableArea) {
  struct Case {
    const char* what;
    int X, Y, col;
    int X0, Y0, bx, by;
  } cases[] = {
      // The current colour's cell lies under the mouse.
      {"in the middle, colour 0", 500, 400, 0, 497, 307, 494, 304},
      {"in the middle, colour 17", 500, 400, 17, 491, 313, 488, 310},
      {"at the left edge", 2, 400, 0, 3, 307, 0, 304},
      {"at the right edge", 1020, 400, 0, 925, 307, 922, 304},
      {"at the bottom", 500, 2, 0, 497, 3, 494, 0},
      {"at the top", 500, 760, 255, 407, 669, 404, 666},
  };
  // Cells are 6 pixels apart, 16 in a row, with row 0 at the top. For colour 0 at (500, 400) the
  // grid starts at 500 - 3 = 497 and 400 - 3 - 15 * 6 = 307. Colour 17 is one column right and one
  // row down, which gives 491 and 313. The block begins 3 pixels before the grid on both axes.
  for (const Case& c : cases) {
    INTEGER X0, Y0, bx, by;
    ColorWells::GridPlace(static_cast<INTEGER>(c.X), static_cast<INTEGER>(c.Y), static_cast<INTEGER>(c.col),
                          0, 0, 1024, 768, X0, Y0, bx, by);
    EXPECT_EQ(X0, c.X0) << c.what;
    EXPECT_EQ(Y0, c.Y0) << c.what;
    EXPECT_EQ(bx, c.bx) << c.what;
    EXPECT_EQ(by, c.by) << c.what;
    EXPECT_GE(bx, 0) << c.what;
    // The block is 16 * 6 + 2 * 3 = 102 pixels a side, so at the right edge it starts at 1024 -
    // 102 = 922.
    EXPECT_LE(bx + ColorWells::blockSide, 1024) << c.what;
    EXPECT_LE(by + ColorWells::blockSide, 768) << c.what;
  }
}

// ---------------------------------------------------------------------------
// In a viewer

class ColorWellMouseTest : public ColorWellsTest {
 protected:
  // The viewer must be open before the tests compute screen points, because these are taken from
  // the container's place.
  void SetUp() override {
    ColorWellsTest::SetUp();
    V = AS<Gadgets::View>(Gadgets::CreateObject("TestGadgets.NewView"));
    ASSERT_NE(V, nullptr);
    INTEGER X = 0, Y = 0;
    Tavlin::AllocateUserViewer(0, X, Y);
    MenuViewers::New(TextFrames::NewMenu("Test.Wells", ""), V, TextFrames::menuH, X, Y);
  }
  void Put(Display::Frame F, int x, int top) {
    F->X = static_cast<INTEGER>(x);
    // Positions in the container are counted from its top edge, upwards, so a well 20 high placed
    // at 200 gets -220.
    F->Y = static_cast<INTEGER>(-top - F->H);
    F->next = V->dsc;
    V->dsc = F;
  }
  int SX(Display::Frame F, int px) { return V->X + F->X + px; }
  int SY(Display::Frame F, int py) { return V->Y + V->H - 1 + F->Y + py; }
  std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
  Gadgets::View V = nullptr;
};

TEST_F(ColorWellMouseTest, TheLeftKeyPicksTheColourUnderTheMouseFromTheGrid) {
  ColorWells::ColorWell F = NewWell();
  F->col = 0;
  Put(F, 200, 200);
  int X = SX(F, 10), Y = SY(F, 10);
  // Colour 0's cell is under the press; colour 35 is 3 cells right, 2 rows down.
  int X0 = X - 3, Y0 = Y - 3 - 90;
  // 35 = 2 * 16 + 3, hence three columns right and two rows down; the last 3 moves to the middle
  // of the cell.
  int cx = X0 + 6 * 3 + 3, cy = Y0 + 90 - 6 * 2 + 3;
  Run("mouse " + At(X, Y) + " L\nmouse " + At(cx, cy) + " L\nmouse " + At(cx, cy) + "\n");
  EXPECT_EQ(F->col, 35);
}

TEST_F(ColorWellMouseTest, ACancelledPopupRestoresTheScreenExactly) {
  ColorWells::ColorWell F = NewWell();
  Put(F, 200, 200);
  int X = SX(F, 10), Y = SY(F, 10);
  // Holding all three keys on the way cancels the choice, so the release picks nothing.
  Run("mouse " + At(X, Y) + " L\nmouse " + At(X + 12, Y - 12) + " LMR\nmouse " + At(X, Y) + "\n");
  EXPECT_EQ(F->col, Display3::white);
  // What the popup covered is what a redraw of the container shows.
  auto block = [&] {
    // The mouse cursor is taken off first, or its pixels would be compared as well.
    Tavlin::FadeCursor(Tavlin::Mouse);
    std::vector<uint32_t> px;
    // The popup is 102 pixels a side with the pressed point inside it, so 110 pixels in each
    // direction cover it.
    for (int y = Y - 110; y < Y + 110; ++y)
      for (int x = X - 110; x < X + 110; ++x) px.push_back(Pixel(x, y));
    return px;
  };
  std::vector<uint32_t> after = block();
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  // Only the container is drawn anew, giving the picture that the restored one must equal.
  D.F = V;
  D.res = -1;
  Display::Broadcast(D);
  EXPECT_TRUE(after == block());
  EXPECT_EQ(Pixel(X, Y), Palette(Display3::white));
}

TEST_F(ColorWellMouseTest, TheMiddleKeyRunsTheCommandOrCarriesTheColour) {
  ColorWells::ColorWell F = NewWell(), G = NewWell();
  F->col = 5;
  G->col = 6;
  Attributes::SetString(F, "Cmd", "Rec.Cmd");
  // With a target attribute set, the carried colour goes into "Shade" of the gadget it is dropped
  // on, not into "Color".
  Attributes::SetString(G, "TargetAttr", "Shade");
  Gadgets::Frame a = NewPlain(), b = NewPlain();
  Put(F, 20, 20);
  Put(G, 60, 20);
  Put(a, 100, 20);
  Put(b, 200, 20);
  std::string f = At(SX(F, 10), SY(F, 10)), g = At(SX(G, 10), SY(G, 10));
  std::string pa = At(SX(a, 10), SY(a, 10)), pb = At(SX(b, 10), SY(b, 10));
  Run("mouse " + f + " M\nmouse " + f + "\n" +                                     // runs Cmd
      "mouse " + f + " M\nmouse " + f + " MR\nmouse " + pa + " MR\nmouse " + pa + "\n" +  // carries 5
      "mouse " + g + " M\nmouse " + g + " MR\nmouse " + pb + " MR\nmouse " + pb + "\n" +  // into Shade
      "mouse " + f + " M\nmouse " + f + " LMR\nmouse " + pb + "\n");                      // cancelled
  // Only the plain click counts. Adding the right key turned the press into carrying, and adding
  // the left key as well cancelled it.
  EXPECT_EQ(runs, 1);
  LONGINT col = -1, shade = -1;
  Attributes::GetInt(a, "Color", col);
  EXPECT_EQ(col, 5);
  Attributes::GetInt(b, "Shade", shade);
  EXPECT_EQ(shade, 6);
  // The drop wrote "Shade" alone, so "Color" is still unknown to this gadget.
  EXPECT_LT(Get(b, "Color").res, 0);
}
