// The tiled screen of the real program, looked at in snapshots: the empty
// screen with the shipped palette, and a screen of an application directory
// that has no palette file.
#include <cstdlib>
#include <string>

#include "tests/TestSupport.hpp"

namespace {

class ScreenRunTest : public TempDirTest {
 protected:
  void TearDown() override {
    if (!app.empty() && std::system(("rm -rf '" + app + "'").c_str()) != 0) {
    }
    TempDirTest::TearDown();
  }
  // Runs program in dir with start-up commands and a script that ends with
  // a snapshot, which it reads back.
  void Snap(const std::string& program, const std::string& initCommands, const std::string& steps,
            TestSupport::Image& img) {
    TestSupport::WriteFile(dir + "/Tavlin.Text",
                           "System = { InitCommands = { " + initCommands + " } }\n");
    TestSupport::RunResult r = TestSupport::Run(program, steps + "snap screen.png\nclose\n", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(TestSupport::ReadPng(dir + "/screen.png", img)) << r.out << r.err;
    ASSERT_EQ(img.width, 1024);
    ASSERT_EQ(img.height, 768);
  }
  static bool NearMouse(int x, int y, int mx, int my) {
    return x >= mx - 4 && x <= mx + 20 && y >= my - 20 && y <= my + 4;
  }
  std::string app;
};

TEST_F(ScreenRunTest, TheEmptyScreenIsTwoTracksInTheFillerGrey) {
  std::string pal = TestSupport::ReadFile(TAVLIN_HEADLESS_DIR "/Default.Pal");
  ASSERT_GE(pal.size(), 3u * 16);
  auto b = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(pal[i])); };
  unsigned grey = b(36) << 16 | b(37) << 8 | b(38);
  ASSERT_NE(grey, 0xFFFFFFu);
  ASSERT_NE(grey, 0u);
  TestSupport::Image img;
  Snap(TAVLIN_HEADLESS_DIR "/tavlin", "", "mouse 500 700\nwait 3\n", img);
  int others = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      if (!NearMouse(x, y, 500, 700) && img.Pixel(x, y) != grey) ++others;
  EXPECT_EQ(others, 0);
  // The arrow is drawn where the mouse is.
  int arrow = 0;
  for (int y = 680; y <= 704; ++y)
    for (int x = 496; x <= 520; ++x) arrow += img.Pixel(x, y) != grey;
  EXPECT_GT(arrow, 10);
}

TEST_F(ScreenRunTest, WithoutAPaletteFileTheScreenIsBlackOnWhite) {
  // A copy of the application directory without the palette: the program and
  // the fonts linked, the platform layer copied (it finds the application
  // directory by its own real path).
  app = TestSupport::MakeTempDir();
  ASSERT_FALSE(app.empty());
  std::string make = "cp " TAVLIN_HEADLESS_DIR "/Pal.so '" + app + "/' && for f in " TAVLIN_HEADLESS_DIR
                     "/tavlin " TAVLIN_HEADLESS_DIR "/*.Fnt; do ln -s \"$f\" '" + app + "/'; done";
  ASSERT_EQ(std::system(make.c_str()), 0);
  TestSupport::Image img;
  // The log viewer shows text in colour 15 on the filler and borders of
  // colours 0, 12 and 14.
  Snap(app + "/tavlin", "{ System.OpenLog }", "mouse 300 300\nwait 3\n", img);
  int grey = 0, black = 0, blackLeft = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      unsigned p = img.Pixel(x, y);
      if (p == 0) {
        ++black;
        if (x < 640 && !NearMouse(x, y, 300, 300)) ++blackLeft;
      } else if (p != 0xFFFFFFu) {
        ++grey;
      }
    }
  EXPECT_EQ(grey, 0);
  EXPECT_GT(black, 200);     // the log's menu line and banner
  EXPECT_EQ(blackLeft, 0);   // the empty user track is white
  int text = 0;
  for (int y = 700; y < 768; ++y)
    for (int x = 640; x < 1024; ++x) text += img.Pixel(x, y) == 0;
  EXPECT_GT(text, 200);
}

}  // namespace

// The start-up screen of the shipped configuration with texts in text
// viewers: the log viewer at the top of the system track (rows 512 to 767)
// and the tool viewer below it (0 to 511).
class StartScreenRunTest : public ScreenRunTest {
 protected:
  void Run(const std::string& steps, TestSupport::Image& img) {
    TestSupport::WriteFile(dir + "/Tavlin.Text", TestSupport::TextViewerConfig());
    TestSupport::RunResult r = TestSupport::RunHeadless("wait 3\n" + steps + "snap screen.png\nclose\n", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(TestSupport::ReadPng(dir + "/screen.png", img)) << r.out << r.err;
  }
  static constexpr unsigned kFiller = 0x555555, kMenu = 0xC0C0C0, kText = 0xE0E0E0;
};

TEST_F(StartScreenRunTest, TheToolViewerDraggedOntoTheUserTrack) {
  TestSupport::Image img;
  // Left key on the upper part of the tool viewer's menu bar, the middle key
  // interclicked, released at (300, 600): the viewer moves into the user track.
  Run("mouse 700 505\nwait 2\nmouse 700 505 L\nmouse 500 505 L\nmouse 300 505 LM\n"
      "mouse 300 600 L\nmouse 300 600\nwait 3\nmouse 1000 760\nwait 2\n",
      img);
  EXPECT_EQ(img.Pixel(300, 300), kText);  // the tool text in the user track
  EXPECT_EQ(img.Pixel(620, 590), kMenu);  // its menu bar below the new top at 600
  EXPECT_EQ(img.Pixel(300, 700), kFiller);
  EXPECT_EQ(img.Pixel(1000, 505), kText);  // the log grew down over the place it left
  EXPECT_EQ(img.Pixel(1000, 100), kText);
}

TEST_F(StartScreenRunTest, SystemCloseInTheMenuClosesTheViewer) {
  TestSupport::Image before, after;
  Run("mouse 1000 760\nwait 2\n", before);
  EXPECT_EQ(before.Pixel(1010, 503), kMenu);  // the tool viewer's menu bar
  // A middle click on "System.Close" in the tool viewer's menu.
  Run("mouse 760 503\nwait 2\nmouse 760 503 M\nmouse 760 503\nwait 3\nmouse 1000 760\nwait 2\n", after);
  EXPECT_EQ(after.Pixel(1010, 503), kText);  // the log now covers the whole track
  EXPECT_EQ(after.Pixel(1000, 100), kText);
}

TEST_F(StartScreenRunTest, MarkerAndBlanking) {
  TestSupport::Image marked, blank, back;
  const std::string mark = "mouse 300 300\nwait 2\nkey \\xa4\nwait 2\nmouse 600 700\nwait 2\n";
  Run(mark, marked);
  // The star is drawn inverted over the filler: the left end of its middle row.
  EXPECT_EQ(marked.Pixel(293, 300), kFiller ^ 0xFFFFFFu);
  EXPECT_EQ(marked.Pixel(280, 300), kFiller);
  Run(mark + "key \\xf5\nwait 3\n", blank);
  EXPECT_EQ(blank.Pixel(100, 100), 0u);
  EXPECT_EQ(blank.Pixel(1000, 100), 0u);
  Run(mark + "key \\xf5\nwait 3\nkey \\xf5\nwait 3\n", back);
  EXPECT_EQ(back.Pixel(100, 100), kFiller);
  EXPECT_EQ(back.Pixel(1000, 100), kText);
}
