// The colour picker: attributes and the text of "Colors", stored data of
// both versions and a refused one, placing the popup at the edges, picking
// by scripts of the headless layer, and ChangeColor on gadget and text
// selections.
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/ColorTools.hpp"

namespace {

// Drives the colour picker from attribute messages and stored bytes up to mouse scripts. The basic
// fixture starts a system, registers a module Rec whose command counts its runs here, and notes
// the end of the log so that a test sees only its own messages. The mouse fixture adds a viewer
// with a container; pickers are linked into it first, and a script then presses, moves and
// releases at screen points computed from their frames.
int runs;
void RecCmd() { ++runs; }
void RecBody() {}
// Registered under "Rec", this lets the command text "Rec.Cmd" reach RecCmd, so a picker's command
// can be observed through the counter.
PROC RecCommands(const char* name) {
  static const CmdEntry table[] = {{"Cmd", &RecCmd}};
  return CommandLookup(name, &RecBody, table);
}

// Two bytes, low byte first, as the stored colour map has them. Negative numbers work too: -4
// gives FC FF.
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

}  // namespace

class ColorToolsTest : public TextFramesTest {
 protected:
  // The counter is global and has to be reset for each test. The mark is taken last, so text
  // logged during the start does not count as new.
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("", "System = { InitCommands = { } }\n");
    ColorTools::Body();
    Runtime::Register("Rec", &RecCommands);
    runs = 0;
    mark = Tavlin::Log->len;
  }
  // Returns what was logged since the last call or since SetUp, and moves the mark on, so the same
  // text is never returned twice.
  std::string NewLog() {
    std::string s = Chars(Tavlin::Log).substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  // The constructor leaves its result in Objects::NewObj, which must be fetched before another
  // object is made.
  static ColorTools::ColorPicker NewPicker() {
    ColorTools::NewColorPicker();
    return AS<ColorTools::ColorPicker>(Objects::NewObj);
  }
  static Objects::AttrMsg Get(Objects::Object o, const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    // Preset to a failure, so an attribute nobody answers stays recognisable.
    M.res = -1;
    o->handle(o, M);
    return M;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static void Load(Objects::Object o, const std::string& bytes) { LoadStored(o, bytes); }
  LONGINT mark = 0;
};

TEST_F(ColorToolsTest, ANewPickerAndItsColourMap) {
  ColorTools::ColorPicker F = NewPicker();
  EXPECT_EQ(F->W, 36);
  EXPECT_EQ(F->H, 36);
  EXPECT_EQ(F->state, SETOF(Gadgets::fixedSize));
  EXPECT_EQ(Get(F, "Col").i, 15);
  EXPECT_STREQ(Get(F, "Cmd").s, "ColorTools.ChangeColor #Col ~");
  // The map is longer, but the attribute text shows its first 16 entries only.
  EXPECT_STREQ(Get(F, "Colors").s, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ");
  EXPECT_STREQ(Get(F, "Gen").s, "ColorTools.NewColorPicker");
  // Three numbers fill entries 0 to 2; the entries behind them hold their own index.
  Attributes::SetString(F, "Colors", "3 2 1");
  EXPECT_EQ(F->colors[0], 3);
  EXPECT_EQ(F->colors[2], 1);
  EXPECT_EQ(F->colors[3], 3);
  EXPECT_EQ(F->colors[200], 200);
  EXPECT_STREQ(Get(F, "Colors").s, "3 2 1 3 4 5 6 7 8 9 10 11 12 13 14 15 ");
  // A colour given as text is refused.
  Objects::AttrMsg S{};
  S.id = Objects::set;
  COPY("Col", S.name);
  S.class_ = Objects::String;
  COPY("7", S.s);
  S.res = -1;
  F->handle(F, S);
  EXPECT_LT(S.res, 0);
  EXPECT_EQ(F->col, 15);
}

TEST_F(ColorToolsTest, TheTextOfColourNumbers) {
  struct Case {
    const char* s;
    std::vector<int> values;
  } cases[] = {{"-5", {5}}, {"300", {255}}, {"-300", {127}}, {"12 x 13", {12}}, {"", {}}, {" 1\t2 ", {1, 2}}};
  // Parsing stops at the first thing that is no number, so "12 x 13" gives 12 alone. The count
  // starts at -1 to show that an empty text sets it to 0.
  for (const Case& c : cases) {
    INTEGER values[ColorTools::MapSize], n = -1;
    ColorTools::Parse(c.s, n, values, ColorTools::MapSize);
    ASSERT_EQ(n, static_cast<INTEGER>(c.values.size())) << c.s;
    for (INTEGER i = 0; i < n; ++i) EXPECT_EQ(values[i], c.values[i]) << c.s;
  }
  // Sixteen three-digit numbers do not fit an attribute string: it keeps whole numbers.
  INTEGER big[16];
  for (auto& b : big) b = 255;
  // Sixteen times "255 " would need 64 characters and the terminator. Without the last blank it is
  // 15 * 4 + 3 = 63, which just fits.
  char s[64];
  ColorTools::Unparse(16, big, s, sizeof s);
  EXPECT_EQ(std::string(s).size(), 63u);
  // The first 14 numbers with their blanks take 14 * 4 = 56 characters, so the last two start
  // here.
  EXPECT_EQ(std::string(s).substr(56), "255 255");
  ColorTools::Unparse(0, big, s, sizeof s);
  EXPECT_STREQ(s, "");
}

TEST_F(ColorToolsTest, StoredPickersOfBothVersionsAndARefusedOne) {
  ColorTools::ColorPicker F = NewPicker();
  F->colors[1] = 9;
  std::string bytes = Store(F);
  // Stored data begins with the version byte 2 and the command with its closing zero; the map of
  // 256 two-byte entries, 512 bytes in all, follows.
  std::string head = std::string("\x02") + "ColorTools.ChangeColor #Col ~" + std::string(1, '\0');
  ASSERT_GE(bytes.size(), head.size() + 512);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.substr(head.size(), 6), LE2(0) + LE2(9) + LE2(2));
  // What comes after the map is the frame's part, reused below to build data of the other
  // versions.
  std::string frame = bytes.substr(head.size() + 512);
  // Negative entries come back as their index.
  std::string v2 = head + LE2(-4) + bytes.substr(head.size() + 2);
  ColorTools::ColorPicker G = NewPicker();
  Load(G, v2);
  EXPECT_EQ(G->colors[0], 0);
  EXPECT_EQ(G->colors[1], 9);
  // Version 1: the command only.
  ColorTools::ColorPicker H = NewPicker();
  Load(H, std::string("\x01") + "Rec.Cmd" + std::string(1, '\0') + frame);
  EXPECT_STREQ(H->cmd, "Rec.Cmd");
  // With no map in the data, the picker keeps the one it was made with.
  EXPECT_EQ(H->colors[1], 1);
  // Version 3 is refused, reported and halted on.
  ColorTools::ColorPicker K = NewPicker();
  testing::internal::CaptureStderr();
  Load(K, std::string("\x03") + "Rec.Cmd" + std::string(1, '\0') + frame);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(99)"), std::string::npos);
  // The refused data holds "Rec.Cmd", but the picker's own command is untouched.
  EXPECT_STREQ(K->cmd, "ColorTools.ChangeColor #Col ~");
  EXPECT_EQ(NewLog(), "Version   2 of ColorTools cannot read version   3\n");
}

TEST_F(ColorToolsTest, ThePopupLeavesOnePixelOfTheAreaFree) {
  struct Case {
    const char* what;
    int x, y, h;
    int px, py;
  } cases[] = {
      {"in the middle: top aligned with the picker", 300, 300, 36, 300, 221},
      {"at the right edge", 1000, 300, 36, 1024 - 116 - 1, 221},
      {"touching the right edge", 1024 - 116, 300, 36, 1024 - 116 - 1, 221},
      {"left of the area", -20, 300, 36, 0, 221},
      {"at the top", 300, 760, 36, 300, 768 - 116 - 1},
      {"at the bottom", 300, 0, 36, 300, 0},
  };
  // The popup is 116 pixels a side. In the middle its bottom is 300 + 36 - 116 + 1 = 221; at the
  // top, 760 + 36 - 116 + 1 = 681 is cut to 651, and at the bottom -79 is raised to 0.
  for (const Case& c : cases) {
    INTEGER px, py;
    ColorTools::PlacePopup(static_cast<INTEGER>(c.x), static_cast<INTEGER>(c.y), static_cast<INTEGER>(c.h), 116, 0,
                           0, 1024, 768, px, py);
    EXPECT_EQ(px, c.px) << c.what;
    EXPECT_EQ(py, c.py) << c.what;
  }
}

TEST_F(ColorToolsTest, ChangeColorRecoloursTheSelectedTextAndRefusesAColourThatIsNoNumber) {
  Texts::Text T = TextOf("colour me\n");
  TextFrames::Frame F = Open(T);
  TextFrames::SetSelection(F, 0, 6);
  // A word in place of the number must change nothing, which the reading of the old colour after
  // it relies on.
  Gadgets::Execute("ColorTools.ChangeColor x", nullptr, nullptr, nullptr, nullptr);
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch;
  Texts::Read(R, ch);
  BYTE before = R.col;
  Gadgets::Execute("ColorTools.ChangeColor 3", nullptr, nullptr, nullptr, nullptr);
  Texts::OpenReader(R, T, 0);
  Texts::Read(R, ch);
  EXPECT_NE(before, 3);
  EXPECT_EQ(R.col, 3);
  // Position 6 is the first character behind the selection 0 to 6, so it must keep its old colour.
  Texts::OpenReader(R, T, 6);
  Texts::Read(R, ch);
  EXPECT_EQ(R.col, before);
}

// ---------------------------------------------------------------------------
// In a viewer

class PickerMouseTest : public ColorToolsTest {
 protected:
  // The container has to be in an open viewer before any test computes screen points, since these
  // depend on its place.
  void SetUp() override {
    ColorToolsTest::SetUp();
    V = AS<Gadgets::View>(Gadgets::CreateObject("TestGadgets.NewView"));
    ASSERT_NE(V, nullptr);
    INTEGER X = 0, Y = 0;
    Tavlin::AllocateUserViewer(0, X, Y);
    MenuViewers::New(TextFrames::NewMenu("Test.Pickers", ""), V, TextFrames::menuH, X, Y);
  }
  // Y counts upwards from the container's top edge, so it is negative inside: top 200 with height
  // 36 gives -236. The frame goes to the front of the container's list.
  void Put(Display::Frame F, int x, int top) {
    F->X = static_cast<INTEGER>(x);
    F->Y = static_cast<INTEGER>(-top - F->H);
    F->next = V->dsc;
    V->dsc = F;
  }
  int SX(Display::Frame F, int px) { return V->X + F->X + px; }
  // V->Y + V->H - 1 is the container's top pixel row, from which the frame's negative Y leads down
  // to its bottom row.
  int SY(Display::Frame F, int py) { return V->Y + V->H - 1 + F->Y + py; }
  // The screen point of cell (cx, cy), counted from the popup's bottom left, for picker F.
  std::string CellAt(Display::Frame F, int cx, int cy) {
    // The same top alignment as PlacePopup gives away from the screen edges, so pickers must be
    // put where no edge moves the popup.
    int px = SX(F, 0), py = SY(F, 0) + F->H - 116 + 1;
    // Cells are 7 pixels apart inside a border of 2, as 16 * 7 + 2 * 2 = 116; adding 3 hits the
    // middle of a cell.
    return std::to_string(px + 2 + cx * 7 + 3) + " " + std::to_string(py + 2 + cy * 7 + 3);
  }
  std::string At(Display::Frame F, int px, int py) { return std::to_string(SX(F, px)) + " " + std::to_string(SY(F, py)); }
  Gadgets::View V = nullptr;
};

TEST_F(PickerMouseTest, ReleasingTheMiddleKeyOverACellPicksItsColourAndRunsTheCommand) {
  ColorTools::ColorPicker F = NewPicker(), G = NewPicker(), E = NewPicker();
  COPY("Rec.Cmd", F->cmd);
  COPY("Rec.Cmd", G->cmd);
  E->cmd[0] = 0;
  // The 23rd number, 77, becomes map entry 22. Row 14 from the bottom is the second from the top,
  // so its cell 6 is 1 * 16 + 6 = 22.
  Attributes::SetString(F, "Colors", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 77");
  Put(F, 100, 200);
  Put(G, 300, 200);
  Put(E, 500, 200);
  // Cell 6 of row 14 from the bottom is map entry 22.
  Run("mouse " + At(F, 18, 18) + " M\nmouse " + CellAt(F, 6, 14) + " M\nmouse " + CellAt(F, 6, 14) + "\n" +
      "mouse " + At(G, 18, 18) + " M\nmouse " + CellAt(G, 2, 2) + " MR\nmouse " + CellAt(G, 2, 2) + "\n" +
      "mouse " + At(E, 18, 18) + " M\nmouse " + CellAt(E, 1, 15) + " M\nmouse " + CellAt(E, 1, 15) + "\n");
  EXPECT_EQ(F->col, 77);
  EXPECT_EQ(G->col, 15);  // the right key on the way changes nothing
  EXPECT_EQ(E->col, 1);   // picked, with no command to run
  // Only the first picker counts: the second was cancelled and the third has an empty command.
  EXPECT_EQ(runs, 1);
}

TEST_F(PickerMouseTest, ChangeColorGivesTheColourToTheSelectedGadgets) {
  auto* a = AS<Gadgets::Frame>(Gadgets::CreateObject("TestGadgets.NewFrame"));
  // The picker keeps its default command, ColorTools.ChangeColor with its own colour, so picking a
  // cell is enough to recolour the selection.
  ColorTools::ColorPicker F = NewPicker();
  Put(a, 20, 20);
  Put(F, 100, 20);
  // Select the frame with the right key, then pick colour 5 from row 15.
  Run("mouse " + At(a, 10, 10) + " R\nmouse " + At(a, 10, 10) + "\n" + "mouse " + At(F, 18, 18) + " M\nmouse " +
      CellAt(F, 5, 15) + " M\nmouse " + CellAt(F, 5, 15) + "\n");
  EXPECT_EQ(F->col, 5);
  LONGINT col = -1;
  Attributes::GetInt(a, "Color", col);
  EXPECT_EQ(col, 5);
}
