// List views, scroll bars and string lists in whole runs of the headless
// program: a panel built by the test module TestLists is clicked, dragged and
// typed at, and the lines, scroll models and items are read back from the
// module's dump; a snapshot shows folded and unfolded items, a selection,
// the caret and both bars (TAVLIN_KEEP_SNAPSHOTS=DIR keeps the PNG).
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

// Screen places of the panel that TestLists.Open builds (origin bottom left).
constexpr int kTreeX = 60;
int TreeLine(int n) { return 719 - 15 * n; }  // the middle of the n-th visible line
constexpr int kBarX = 179, kLowerBox = 594, kUpperBox = 722;
constexpr int kFruitsX = 240, kFruitsLowerBox = 594, kFruitsSlider = 300;

std::string Press(int x, int y, const char* keys) {
  std::string p = std::to_string(x) + " " + std::to_string(y);
  return "wait 4\nmouse " + p + " " + keys + "\nmouse " + p + "\nwait 4\n";
}

class ListsRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Runs the script on the panel; answers the dump written at the end.
  std::string Run(const std::string& script, const std::string& cmd = "") {
    std::string init = "    { System.OpenLog }\n    { TestLists.Open }\n";
    if (!cmd.empty()) init += "    { TestLists.Cmd " + cmd + " }\n";
    init += "    { TestLists.DumpAtExit d.txt }\n";
    WriteFile(Path("Tavlin.Text"), "System = {\n  InitCommands = {\n" + init +
                                       "  }\n}\nGadgets = {\n  Aliases = {\n    Integer = "
                                       "BasicGadgets.NewInteger\n  }\n  ListScrollDelay = 100\n}\n");
    TestSupport::RunResult r = TestSupport::RunHeadless("wait 5\n" + script + "close\n", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFile(Path("d.txt"));
  }
  static bool Has(const std::string& dump, const std::string& line) {
    return dump.find(line + "\n") != std::string::npos;
  }
};

TEST_F(ListsRunTest, FoldSelectAndPoint) {
  std::string d = Run(Press(kTreeX, TreeLine(0), "M") +  // unfold Alpha
                      Press(kTreeX, TreeLine(2), "M") +  // and Two
                      "wait 4\nmouse 60 674 R\nmouse 60 659 R\nmouse 60 644 R\nmouse 60 644\nwait 4\n");
  EXPECT_TRUE(Has(d, "  0 0 Alpha - state 1")) << d;
  EXPECT_TRUE(Has(d, "  2 1 Two - state 1")) << d;
  // The drag from line 3 to line 5 selected those three lines.
  EXPECT_TRUE(Has(d, "  2 1 Two - state 1")) << d;
  EXPECT_TRUE(Has(d, "  3 2 Deep . sel state 0")) << d;
  EXPECT_TRUE(Has(d, "  4 2 Deeper + sel state 0")) << d;
  EXPECT_TRUE(Has(d, "  5 1 Three . sel state 0")) << d;
  EXPECT_TRUE(Has(d, "  6 0 Beta . state 0")) << d;
  EXPECT_NE(d.find("vrange 24 hpos 0 hrange 2"), std::string::npos) << d;
  // A second click folds Alpha again and its lines go.
  d = Run(Press(kTreeX, TreeLine(0), "M") + Press(kTreeX, TreeLine(0), "M"));
  EXPECT_TRUE(Has(d, "  1 0 Beta . state 0")) << d;
  EXPECT_NE(d.find("vrange 19"), std::string::npos) << d;
}

TEST_F(ListsRunTest, CaretKeysAndPaging) {
  std::string d = Run(Press(kTreeX, TreeLine(0), "L") + "key \\xC2\\xC2\nwait 8\n");
  EXPECT_NE(d.find("tree top 0 caret 1 2 "), std::string::npos) << d;
  // Paging forward stops where the last line shows: nine lines fit.
  d = Run(Press(kTreeX, TreeLine(0), "L") + "key \\xA3\\xA3\\xA3\nwait 8\n");
  EXPECT_NE(d.find("tree top 11 caret 1 11 vpos 11 vrange 19"), std::string::npos) << d;
  d = Run(Press(kTreeX, TreeLine(0), "L") + "key \\xA9\nwait 8\nkey \\xA8\nwait 8\n");
  EXPECT_NE(d.find("tree top 0 caret 1 0 vpos 0"), std::string::npos) << d;
}

TEST_F(ListsRunTest, ScrollBarsDriveTheView) {
  // The lower box of the vertical bar steps towards the last line; its range
  // runs from the last line number at the bottom to 0 at the top.
  std::string d = Run(Press(kBarX, kLowerBox, "M") + Press(kBarX, kLowerBox, "M") +
                      Press(kBarX, kUpperBox, "M"));
  EXPECT_NE(d.find("tree top 1 caret 0 -2 vpos 1 vrange 19"), std::string::npos) << d;
  // Dragging the knob to the bottom shows the last lines.
  d = Run("wait 4\nmouse 179 700 M\nmouse 179 650 M\nmouse 179 560 M\nmouse 179 560\nwait 4\n");
  EXPECT_NE(d.find("vpos 19 vrange 19"), std::string::npos) << d;
}

TEST_F(ListsRunTest, StringListsSearchPageAndFill) {
  WriteFile(Path("a.Text"), "");
  WriteFile(Path("1st.Text"), "");
  WriteFile(Path("c.Text.Bak"), "");
  WriteFile(Path("b.Mod"), "");
  std::string d = Run(Press(kFruitsX, 700, "L") + "key pe\nwait 8\n");
  EXPECT_TRUE(Has(d, "fruits count 25 position 14 total 25 visible 8 top peach focus 1")) << d;
  d = Run(Press(kFruitsSlider, kFruitsLowerBox, "M") + Press(kFruitsSlider, kFruitsLowerBox, "M") +
          Press(kFruitsSlider, kFruitsLowerBox, "M") + Press(kFruitsSlider, kFruitsLowerBox, "M"));
  EXPECT_TRUE(Has(d, "fruits count 25 position 24 total 25 visible 8 top yam focus 0")) << d;
  // A click on an item without a sub-list runs the view's command, which
  // fills the files list from the directory: a name that starts with a
  // digit is listed too.
  d = Run(Press(kTreeX, TreeLine(1), "M"), "Lists.Directory \"*.Text\" files");
  EXPECT_TRUE(Has(d, "files count 3 position 0 total 1000 visible 1000 top 1st.Text focus 0")) << d;
  EXPECT_TRUE(Has(d, "  a.Text 0")) << d;
  EXPECT_TRUE(Has(d, "  Tavlin.Text 0")) << d;
  EXPECT_FALSE(Has(d, "  c.Text.Bak 0")) << d;
}

TEST_F(ListsRunTest, SnapshotOfTreeSelectionCaretAndBars) {
  Run(Press(kTreeX, TreeLine(0), "M") + Press(kTreeX, TreeLine(2), "M") +
      "wait 4\nmouse 60 674 R\nmouse 60 659 R\nmouse 60 659\nwait 4\n" + Press(kTreeX, TreeLine(1), "L") +
      Press(kFruitsX, 700, "R") + "snap lists.png\n");
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(Path("lists.png"), img));
  TestSupport::KeepSnapshot(Path("lists.png"));
}

TEST_F(ListsRunTest, InsertingAListWithBothBars) {
  WriteFile(Path("Tavlin.Text"),
            "System = {\n  InitCommands = {\n    { System.OpenLog }\n    { TestPanels.Open }\n"
            "    { TestPanels.DumpAtExit p.txt }\n  }\n}\nGadgets = {\n  Aliases = {\n"
            "    Organizer = Panels.NewPanel\n    Integer = BasicGadgets.NewInteger\n  }\n}\n");
  // The command typed into the log, the caret set in the panel, the
  // command clicked.
  std::string script = "wait 5\n" + TestSupport::Click(700, 700, 'L') +
                       "key ListGadgets.InsertHVScrollList ListGadgets.NewFrame ListModels.NewList\nwait 400\n" +
                       TestSupport::Click(100, 500, 'L') + TestSupport::Click(720, 722, 'M') + "close\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // A panel of list and bars: 100 + 18 wide, 100 + 18 high.
  EXPECT_NE(ReadFile(Path("p.txt")).find("Panels.NewPanel 100 -250 118 118 0"), std::string::npos)
      << ReadFile(Path("p.txt"));
}

TEST_F(ListsRunTest, ThePrintedPageRendersInGhostscript) {
  WriteFile(Path("Tavlin.Text"), "");
  std::string init = "    { TestLists.Open }\n    { TestLists.Print page.ps }\n";
  WriteFile(Path("Tavlin.Text"), "System = {\n  InitCommands = {\n" + init +
                                     "  }\n}\nGadgets = {\n  Aliases = {\n    Integer = "
                                     "BasicGadgets.NewInteger\n  }\n}\nPrinter = { Default = PSPrinter.Install }\n");
  TestSupport::RunResult r = TestSupport::RunHeadless("wait 2\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  const std::string ps = ReadFile(Path("page.ps"));
  ASSERT_EQ(ps.substr(0, 2), "%!");
  EXPECT_NE(ps.find("Alpha"), std::string::npos);
  EXPECT_NE(ps.find("apple"), std::string::npos);
  std::string messages;
  EXPECT_TRUE(TestSupport::RenderPs(dir + "/page.ps", messages, false, dir + "/page.png")) << messages;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(Path("page.png"), img));
  bool ink = false;
  for (int y = 0; y < img.height && !ink; ++y)
    for (int x = 0; x < img.width && !ink; ++x) ink = img.Pixel(x, y) != 0xFFFFFFu;
  EXPECT_TRUE(ink);
}

}  // namespace
