// The tiled screen of the real program, looked at in snapshots: the empty
// screen with the shipped palette, and a screen of an application directory
// that has no palette file.
#include <cstdlib>
#include <string>

#include "TestSupport.hpp"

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
