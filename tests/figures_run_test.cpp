// Figures, clocks, wells and the picker printed in a whole run of the
// headless program, and the page rendered by Ghostscript.
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

// The single test is a pipeline: a command script goes into Tavlin.Text, a headless run in the
// temporary directory leaves page.ps, and that is rendered to page.png and its pixels counted.
// Each stage reads what the one before it wrote, so a bad exit status, header or image stops the
// test at once.
class FiguresRunTest : public TempDirTest {};

TEST_F(FiguresRunTest, ThePrintedPageRendersInGhostscript) {
  // Order matters: a name must be made by Probe.New before Set, Show or Print can refer to it.
  const char* const commands[] = {
      "Probe.New L BasicFigures.NewLine",    "Probe.New C BasicFigures.NewCircle",
      "Probe.Set C Filled b TRUE",           "Probe.New R BasicFigures.NewRect3D",
      "Probe.Set R Filled b TRUE",           "Probe.New S BasicFigures.NewSpline",
      "Probe.Set S Closed b TRUE",           "Probe.New K Clocks.NewClock",
      "Probe.New D Clocks.NewDigiClock",     "Probe.New A Clocks.NewCalendar",
      "Probe.New W ColorWells.NewColorWell", "Probe.New P ColorTools.NewColorPicker",
      "Probe.New F RefGadgets.NewFrame",     "Probe.Show L 40 600",
      "Probe.Show C 100 600",                "Probe.Show R 160 600",
      "Probe.Show S 220 600",                "Probe.Show K 280 600",
      "Probe.Show D 340 600",                "Probe.Show A 400 600",
      "Probe.Show W 460 600",                "Probe.Show P 500 600",
      "Probe.Show F 560 600",                "Probe.Print page.ps L C R S K D A W P F",
  };
  std::string lines;
  for (const char* c : commands) lines += std::string(c) + "\n";
  WriteFile("Tavlin.Text", TestSupport::InitCommands(lines) + "Printer = { Default = PSPrinter.Install }\n");
  TestSupport::RunResult r = TestSupport::RunHeadless("wait 2\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Checked apart from the status, so a HALT message fails the test even when the program exits
  // with 0.
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  const std::string ps = ReadFile("page.ps");
  ASSERT_EQ(ps.substr(0, 2), "%!");
  std::string messages;
  EXPECT_TRUE(TestSupport::RenderPs("page.ps", messages, false, "page.png")) << messages;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("page.png", img));
  // Counts pixels that differ from pure white; at least 51 are needed, which shows that something
  // was drawn, not that every figure was.
  int ink = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) ink += img.Pixel(x, y) != 0xFFFFFFu ? 1 : 0;
  EXPECT_GT(ink, 50);
}
