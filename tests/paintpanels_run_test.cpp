// The tool panel and the font editor's panel in whole runs of the headless
// program: tools chosen with the panel's buttons and used on a paint frame
// with the middle key, undone, the colour picked and the previous tool back;
// a font loaded into the table, stored again byte for byte, and a character
// opened as a zoomed picture with its metric lines. Read back from the
// snapshots, the log and the files the runs write.
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

// The tool panel shown with its bottom left corner at (10, 400), 232 high:
// the centre of the button in column c of row r.
std::string Button(int c, int r) { return TestSupport::Click(10 + 10 + 62 * c + 28, 400 + 232 - 30 - 28 * r + 11, 'M'); }

// The paint frame at (500, 100), 90 by 90 with its border, at zoom 4: its
// 20 by 20 picture lies at (504, 106); the screen point of picture pixel (x, y).
constexpr int kPictX = 504, kPictY = 106;
int SX(int x) { return kPictX + 4 * x + 2; }
int SY(int y) { return kPictY + 4 * y + 2; }

// A middle-key stroke through the picture pixels given, released at the last.
std::string Stroke(std::initializer_list<std::pair<int, int>> points, const char* keys = "M") {
  std::string s;
  auto first = *points.begin();
  s += "mouse " + std::to_string(SX(first.first)) + " " + std::to_string(SY(first.second)) + "\nwait 2\n";
  for (auto [x, y] : points) s += "mouse " + std::to_string(SX(x)) + " " + std::to_string(SY(y)) + " " + keys + "\n";
  auto last = *(points.end() - 1);
  s += "mouse " + std::to_string(SX(last.first)) + " " + std::to_string(SY(last.second)) + "\nwait 2\n";
  return s + "mouse 900 700\nwait 2\n";  // the cursor off the picture
}

class PaintPanelsRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string Run(const std::string& commands, const std::string& script) {
    WriteFile(Path("Tavlin.Text"),
              TestSupport::InitCommands(commands) + "Gadgets = { Aliases = { } }\n");
    TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  // Screen pixels of the colour within the paint frame's picture.
  static int Count(const TestSupport::Image& img, unsigned colour) {
    int n = 0;
    for (int y = kPictY; y < kPictY + 80; ++y)
      for (int x = kPictX; x < kPictX + 80; ++x) n += img.Pixel(x, y) == colour;
    return n;
  }
  TestSupport::Image Snap(const std::string& name) {
    TestSupport::Image img;
    EXPECT_TRUE(TestSupport::ReadPng(Path(name), img)) << name;
    return img;
  }
};

const char* kSetup =
    "Probe.OpenDoc T PictavoTools.Panel\nProbe.Show T 10 400\n"
    "Probe.New F Pictavo.New\nProbe.Set F Zoom i 4\nProbe.Show F 500 100 90 90\n";

TEST_F(PaintPanelsRunTest, ToolsPaintWithTheMiddleKeyAndUndo) {
  std::string script = "wait 3\n";
  // Lines: from (2, 2) to (17, 7), then Undo, then the pencil over three points.
  script += Button(1, 0) + Stroke({{2, 2}, {9, 4}, {17, 7}}) + "snap line.png\n";
  script += Button(4, 5) + "snap undone.png\n";
  script += Button(0, 0) + Stroke({{1, 18}, {5, 18}, {5, 14}}) + "snap pencil.png\n";
  // Fill the white around the pencil stroke, then a rectangle outline.
  script += Button(4, 0) + Stroke({{15, 3}}) + "snap fill.png\n";
  script += Button(4, 5) + Button(2, 0) + Stroke({{10, 10}, {14, 13}}) + "snap rect.png\n";
  script += "close\n";
  Run(kSetup, script);
  TestSupport::Image white = Snap("undone.png");
  const unsigned paint = Snap("line.png").Pixel(SX(2), SY(2));
  const unsigned paper = white.Pixel(SX(2), SY(2));
  ASSERT_NE(paint, paper);
  // A line of 16 pixels, each 4 by 4 on the screen; undo takes it away.
  EXPECT_EQ(Count(Snap("line.png"), paint), 16 * 16);
  EXPECT_EQ(Count(white, paint), 0);
  // The pencil joins its points: 5 along, then 4 down.
  EXPECT_EQ(Count(Snap("pencil.png"), paint), 9 * 16);
  // The fill takes every white pixel: the stroke was no wall.
  EXPECT_EQ(Count(Snap("fill.png"), paint), 400 * 16);
  // After undoing the fill, the rectangle dragged from (10, 10) to (14, 13):
  // 4 by 3 pixels, its outline of 10 pixels beside the pencil's 9.
  TestSupport::Image rect = Snap("rect.png");
  EXPECT_EQ(Count(rect, paint), (9 + 10) * 16);
  EXPECT_EQ(rect.Pixel(SX(11), SY(11)), paper);
  EXPECT_EQ(rect.Pixel(SX(10), SY(10)), paint);
  EXPECT_EQ(rect.Pixel(SX(13), SY(12)), paint);
  EXPECT_EQ(rect.Pixel(SX(14), SY(13)), paper);
  TestSupport::KeepSnapshot(Path("fill.png"));
  TestSupport::KeepSnapshot(Path("rect.png"));
}

// The tool panel opened as a document at the top of the right track: the
// centre of its button in column c of row r.
int DocButtonX(int c) { return 677 + 62 * c; }
int DocButtonY(int r) { return 729 - 28 * r; }

// Pixels of the lit button's red mark within that button.
int LitPixels(const TestSupport::Image& img, int c, int r) {
  int n = 0;
  for (int y = DocButtonY(r) - 11; y <= DocButtonY(r) + 11; ++y)
    for (int x = DocButtonX(c) - 27; x <= DocButtonX(c) + 27; ++x) n += img.Pixel(x, y) == 0xFF0000u;
  return n;
}

// No tool is chosen before a tool button is pressed, and the panel does not
// claim one: a middle stroke then paints nothing. Once a button is pressed,
// that button alone is lit and its tool paints.
TEST_F(PaintPanelsRunTest, OnlyAChosenToolIsShownAsChosen) {
  std::string script = "wait 3\n" + Stroke({{2, 2}, {17, 2}}) + "snap start.png\n";
  script += TestSupport::Click(DocButtonX(1), DocButtonY(0), 'M') + Stroke({{2, 5}, {17, 5}}) + "snap lines.png\nclose\n";
  Run("Desktops.OpenDoc PictavoTools.Panel\n"
      "Probe.New F Pictavo.New\nProbe.Set F Zoom i 4\nProbe.Show F 500 100 90 90\n",
      script);
  TestSupport::Image start = Snap("start.png"), lines = Snap("lines.png");
  const unsigned paper = start.Pixel(SX(10), SY(10));
  EXPECT_EQ(Count(start, paper), 400 * 16);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(LitPixels(start, i % 5, i / 5), 0) << "tool button " << i;
  EXPECT_GT(LitPixels(lines, 1, 0), 0);
  for (int i = 0; i < 10; ++i) {
    if (i == 1) continue;
    EXPECT_EQ(LitPixels(lines, i % 5, i / 5), 0) << "tool button " << i;
  }
  EXPECT_NE(lines.Pixel(SX(2), SY(5)), paper);
  TestSupport::KeepSnapshot(Path("start.png"));
  TestSupport::KeepSnapshot(Path("lines.png"));
}

TEST_F(PaintPanelsRunTest, PickingAColourReturnsToTheTool) {
  std::string script = "wait 3\n";
  // A line in the paint colour, then the picker on white: the paint colour
  // becomes white's index, and the line tool is back for the next stroke.
  script += Button(1, 0) + Stroke({{2, 2}, {17, 2}}) + Button(0, 5) + Stroke({{5, 10}});
  script += Stroke({{2, 5}, {17, 5}}) + "snap picked.png\nclose\n";
  Run(kSetup, script);
  TestSupport::Image img = Snap("picked.png");
  const unsigned paper = img.Pixel(SX(5), SY(10));
  // The second line is drawn in white on white, and is a line: the first stays.
  EXPECT_NE(img.Pixel(SX(2), SY(2)), paper);
  EXPECT_EQ(img.Pixel(SX(2), SY(5)), paper);
  EXPECT_EQ(Count(img, img.Pixel(SX(2), SY(2))), 16 * 16);
}

// Screen pixels of the colour in the right half, where new documents open.
int CountRight(const TestSupport::Image& img, unsigned colour) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 640; x < img.width; ++x) n += img.Pixel(x, y) == colour;
  return n;
}

TEST_F(PaintPanelsRunTest, RotationOpensANewPicture) {
  std::string script = "wait 3\n";
  // A line, a block selected with the right key, then the rotation dragged
  // 30 pixels to the right.
  script += Button(1, 0) + Stroke({{2, 2}, {17, 9}});
  script += Stroke({{1, 1}, {18, 12}}, "R");
  script += Button(1, 5) + "mouse " + std::to_string(SX(8)) + " " + std::to_string(SY(6)) + "\nwait 2\n";
  for (int d = 0; d <= 30; d += 5)
    script += "mouse " + std::to_string(SX(8) + d) + " " + std::to_string(SY(6)) + " M\n";
  script += "mouse " + std::to_string(SX(8) + 30) + " " + std::to_string(SY(6)) + "\nwait 3\n";
  script += "mouse 900 700\nwait 2\nsnap rotated.png\nclose\n";
  Run(kSetup, script);
  TestSupport::Image img = Snap("rotated.png");
  const unsigned paint = img.Pixel(SX(2), SY(2));
  // The frame's picture is unchanged; the turned copy opened beside it.
  EXPECT_EQ(Count(img, paint), 16 * 16);
  EXPECT_GT(CountRight(img, paint), 8);
  TestSupport::KeepSnapshot(Path("rotated.png"));
}

TEST_F(PaintPanelsRunTest, FontPanelLoadsStoresAndOpensACharacter) {
  const std::string font = ReadFile(std::string(TAVLIN_HEADLESS_DIR) + "/Tavlin10.Scn.Fnt");
  ASSERT_FALSE(font.empty());
  // The font editor's panel at (10, 100), 310 high; its buttons down the right.
  auto button = [](int i) { return TestSupport::Click(10 + 300 + 37, 100 + 310 - 10 - 22 - 28 * i + 11, 'M'); };
  // The cell of code 65 ("A"): column 1 of row 4.
  const std::string cellA = TestSupport::Click(10 + 10 + 1 + 18 * 1 + 9, 100 + 310 - 10 - 1 - 18 * 4 - 9, 'M');
  std::string script = "wait 3\n" + button(0) + button(1) + cellA + "wait 3\nsnap font.png\nclose\n";
  Run("Probe.OpenDoc E FontEditor.Panel\nProbe.Show E 10 100\n", script + "");
  EXPECT_EQ(ReadFile(Path("Tavlin10.Scn.Fnt")), font);
  TestSupport::Image img = Snap("font.png");
  // The character document opened: its metric lines are red and blue.
  int red = 0, blue = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 512; x < img.width; ++x) {
      const unsigned c = img.Pixel(x, y);
      const unsigned r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      red += r > 150 && g < 80 && b < 80;
      blue += b > 150 && r < 80 && g < 80;
    }
  EXPECT_GT(red, 100);
  EXPECT_GT(blue, 50);
  TestSupport::KeepSnapshot(Path("font.png"));
}

}  // namespace
