// Outlines in the real program: stretches of a text document folded with
// Outlines.Insert and clicks, the document stored with its folds and opened
// again, and Outlines.Expand bringing every hidden line back; the probe
// writes the text as it shows before and after.
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

class OutlinesRunTest : public TempDirTest {};

// A selection made with the right key from one point to another.
std::string Select(int x0, int y0, int x1, int y1) {
  auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  return "mouse " + at(x0, y0) + "\nwait 2\nmouse " + at(x0, y0) + " R\nmouse " + at(x1, y1) + " R\nmouse " +
         at(x1, y1) + "\nwait 2\n";
}

// The lines of the document from the top of the user track, 17 pixels apart.
constexpr int Line(int n) { return 735 - 17 * (n - 1); }
constexpr int kStoreX = 400, kMenuY = 759;

TEST_F(OutlinesRunTest, FoldsAreStoredWithTheDocumentAndComeBackOpen) {
  WriteFile(dir + "/Tavlin.Text", "System = {\n  InitCommands = {\n    { Desktops.OpenDoc Doc.Text }\n  }\n}\n");
  WriteFile(dir + "/Doc.Text",
            "Outline demo\rchapter one\r  text of chapter one\r  more text\rchapter two\r"
            "  text of chapter two\rOutlines.Insert   Outlines.Expand   Outlines.Collapse\r");
  // "  more text" folded, then the two lines of chapter one around it, then
  // the text of chapter two; the outer fold of chapter one opened again; stored.
  std::string fold = "wait 5\n" + Select(19, Line(4), 86, Line(4)) + Click(60, Line(7), 'M') +
                     Select(19, Line(3), 22, Line(4)) + Click(60, Line(7), 'M') +
                     Select(19, Line(5), 140, Line(5)) + Click(60, Line(6), 'M') + Click(25, Line(3), 'M') +
                     Click(kStoreX, kMenuY, 'M') + "close\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(fold, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Opened again: the probe's commands typed on a line of their own at the top.
  std::string look = "wait 5\n" + Click(17, Line(1), 'L') +
                     "key Probe.DumpText a.txt Probe.DumpText b.txt\\r\nwait 60\nmouse 300 300\nwait 2\n"
                     "key \\xA4\nwait 2\n" +
                     Click(50, Line(1), 'M') + Click(170, Line(8), 'M') + Click(190, Line(1), 'M') + "close\n";
  r = TestSupport::RunHeadless(look, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string probe = "Probe.DumpText a.txt Probe.DumpText b.txt\n";
  EXPECT_EQ(ReadFile(dir + "/a.txt"), probe +
                                          "Outline demo\nchapter one\n  text of chapter one\n\nchapter two\n\n"
                                          "Outlines.Insert   Outlines.Expand   Outlines.Collapse\n");
  EXPECT_EQ(ReadFile(dir + "/b.txt"), probe +
                                          "Outline demo\nchapter one\n  text of chapter one\n  more text\n"
                                          "chapter two\n  text of chapter two\n"
                                          "Outlines.Insert   Outlines.Expand   Outlines.Collapse\n");
}

}  // namespace
