// Picture documents in whole runs of the headless program: a foreign picture
// opened from the configuration's document list, a block selected with a
// right drag and moved with the middle key, text typed at the caret, a
// rectangle cleared with a left interclick, each stored from the menu bar
// as a picture document beside the foreign file and read back from it.
#include <string>

#include "gadgets/Display3.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Fonts.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

using Pictures::Picture;

constexpr int W = 40, H = 30;
// Where the document opens: pixel (0, H - 1) at screen (641, 746).
constexpr int X0 = 641, Y0 = 746 - (H - 1);
constexpr int storeX = 1003, plusX = 924, menuY = 758;

std::string Mouse(int x, int y, const char* keys = "") {
  return "mouse " + std::to_string(x) + " " + std::to_string(y) + (keys[0] ? " " : "") + keys + "\n";
}
// Screen points of picture pixels.
int SX(int px) { return X0 + px; }
int SY(int py) { return Y0 + py; }

std::string Drag(int x0, int y0, int x1, int y1, const char* keys) {
  return Mouse(x0, y0) + "wait 2\n" + Mouse(x0, y0, keys) + Mouse((x0 + x1) / 2, (y0 + y1) / 2, keys) +
         Mouse(x1, y1, keys) + Mouse(x1, y1) + "wait 2\n";
}

// A P6 file of W by H: white with a red block at pixels 12..15, 12..14, away
// from the frame's edges, where the mouse moves and sizes the gadget.
std::string Ppm() {
  std::string s = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  for (int r = 0; r < H; ++r)
    for (int x = 0; x < W; ++x) {
      int y = H - 1 - r;
      bool red = x >= 12 && x <= 15 && y >= 12 && y <= 14;
      s += red ? std::string("\xff\x00\x00", 3) : std::string("\xff\xff\xff", 3);
    }
  return s;
}

class PictavoRunTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    Pictures::Body();
  }
  // Runs the script with T.ppm open as a picture document, then reads back
  // the picture document it was stored as.
  Picture Run(const std::string& script) {
    TestSupport::WriteFile("T.ppm", Ppm());
    TestSupport::WriteFile("Tavlin.Text", TestSupport::InitCommands("Desktops.OpenDoc T.ppm\n") +
                                              "Gadgets = { Documents = { PPM = PictavoDocs.NewDoc } }\n"
                                              "PictureConverters = { ppm = PPM.InitPicture }\n");
    TestSupport::RunResult r = TestSupport::RunHeadless("wait 5\n" + script + "wait 2\nclose\n", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
    EXPECT_EQ(TestSupport::ReadFile("T.ppm"), Ppm());  // the foreign file stays as it was
    std::string file = TestSupport::ReadFile("T.Pict");
    EXPECT_EQ(file.substr(0, 2), std::string("\xf7\x07", 2));  // a picture document beside it
    TestSupport::ForgetEarlierTests();
    Picture P = new Pictures::PictureDesc();
    Pictures::Open(P, "T.Pict", true);
    return P;
  }
  static std::string Store() { return TestSupport::Click(storeX, menuY, 'M'); }
  static int Count(Picture P, int col, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += Pictures::Get(P, INTEGER(x), INTEGER(y)) == col;
    return n;
  }
};

TEST_F(PictavoRunTest, ABlockSelectedAndMovedWithTheMiddleKey) {
  Picture P = Run(Drag(SX(12), SY(12), SX(16), SY(15), "R") + Drag(SX(13), SY(13), SX(23), SY(20), "M") + Store());
  ASSERT_EQ(P->width, W);
  EXPECT_EQ(Count(P, 1, 22, 19, 25, 21), 12);  // the red block, 10 right and 7 up
  EXPECT_EQ(Count(P, 1, 0, 0, W - 1, H - 1), 12);
  EXPECT_EQ(Count(P, Display3::BG, 12, 12, 15, 14), 12);  // its old place cleared
}

TEST_F(PictavoRunTest, ACopyWithALeftInterclickKeepsTheOriginal) {
  Picture P = Run(Drag(SX(12), SY(12), SX(16), SY(15), "R") + Mouse(SX(13), SY(13)) + "wait 2\n" +
                  Mouse(SX(13), SY(13), "M") + Mouse(SX(23), SY(18), "M") + Mouse(SX(23), SY(18), "LM") +
                  Mouse(SX(23), SY(18)) + "wait 2\n" + Store());
  EXPECT_EQ(Count(P, 1, 12, 12, 15, 14), 12);
  EXPECT_EQ(Count(P, 1, 22, 17, 25, 19), 12);
}

TEST_F(PictavoRunTest, ALeftInterclickClearsTheRubberBand) {
  Picture P = Run(Mouse(SX(10), SY(10)) + "wait 2\n" + Mouse(SX(10), SY(10), "R") + Mouse(SX(14), SY(14), "R") +
                  Mouse(SX(14), SY(14), "RL") + Mouse(SX(14), SY(14)) + "wait 2\n" + Store());
  EXPECT_EQ(Count(P, 1, 12, 12, 13, 13), 0);  // the red within the band is gone
  EXPECT_EQ(Count(P, 1, 14, 12, 15, 14), 6);
}

TEST_F(PictavoRunTest, TextTypedAtTheCaretIsPaintedIntoThePicture) {
  Picture P = Run(TestSupport::Click(SX(8), SY(10), 'L') + "key Hi\nwait 10\n" + Store());
  ASSERT_EQ(P->width, W);
  // The glyphs of the default font side by side from the caret on the base
  // line, in the paint colour (blue), and no other pixel of that colour.
  Picture want = new Pictures::PictureDesc();
  Pictures::Create(want, W, H, 8);
  int x = 8;
  for (CHAR ch : {CHAR('H'), CHAR('i')}) {
    INTEGER dx = 0, gx = 0, gy = 0, gw = 0, gh = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(Fonts::Default, ch, dx, gx, gy, gw, gh, pat);
    ASSERT_NE(pat, nullptr);
    Pictures::CopyPattern(want, 3, pat, INTEGER(x + gx), INTEGER(10 + gy), Display::paint);
    x += dx;
  }
  ASSERT_GT(Count(want, 3, 0, 0, W - 1, H - 1), 10);
  for (int py = 0; py < H; ++py)
    for (int px = 0; px < W; ++px)
      ASSERT_EQ(Pictures::Get(P, INTEGER(px), INTEGER(py)) == 3, Pictures::Get(want, INTEGER(px), INTEGER(py)) == 3)
          << px << "," << py;
}

}  // namespace

namespace {

// A foreign file that no reader takes, opened as a user opens it: the log
// says its name and the cause once, and no line that loading it failed.
TEST_F(TempDirTest, AnUnreadablePictureOpenedByNameLeavesOneLine) {
  TestSupport::WriteFile(dir + "/noise.gif", std::string(50, '\x42'));
  TestSupport::WriteFile(dir + "/Tavlin.Text",
                         TestSupport::InitCommands("Desktops.OpenDoc noise.gif\nProbe.DumpLog l.txt\n") +
                             "Gadgets = { Aliases = { } DocumentServices = { } Documents = { GIF = PictavoDocs.NewDoc } }\n"
                             "PictureConverters = { gif = GIF.InitPicture }\n");
  TestSupport::RunResult r = TestSupport::RunHeadless("wait 2\nclose\n", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string log = TestSupport::ReadFile(dir + "/l.txt");
  EXPECT_EQ(log.substr(log.find('\n') + 1), "noise.gif is no picture file this system reads\n");
}

}  // namespace
