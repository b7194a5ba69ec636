// The second editor in the real program: the headless program opens the
// editor's viewers at start-up (the log through the text-opening hook), the
// script scrolls by the editor's own bar, opens pop-up menus on blank space
// and on a word after "^" and picks, cancels or fails in them, types with the
// indentation kept and the cursor keys, and the probe writes what the viewer
// and the log hold into files.
#include <string>
#include <vector>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

class ETRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }
};

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

using TestSupport::Click;

// The middle key pressed at one point, held while the mouse goes to another
// and released there; the first press reaches the editor, the second the menu.
std::string MiddleDrag(int x0, int y0, int x1, int y1, const std::string& snap = "") {
  std::string s = "mouse " + At(x0, y0) + "\nwait 2\nmouse " + At(x0, y0) + " M\nmouse " + At(x0, y0) +
                  " M\nmouse " + At(x1, y1) + " M\nmouse " + At(x1, y1) + " M\n";
  if (!snap.empty()) s += "snap " + snap + "\n";
  return s + "mouse " + At(x1, y1) + "\nwait 3\n";
}

// The screen of this run, in the default font (15 pixels a line), origin at
// the bottom left: Doc.Text fills the user track; the system track holds the
// log above Long.Text, whose frame reaches from the bottom to about 495.
constexpr int kLine1 = 737, kLine2 = 722, kLine3 = 707, kLine4 = 692;
constexpr int kLongBar = 648;     // in the scroll bar of Long.Text
constexpr int kLongFirst = 481;   // the first line of Long.Text
constexpr int kBadMenu = 120;     // inside "Bad.Menu" on Doc.Text's first line
constexpr int kPopupTop = 400;    // blank space in Doc.Text
constexpr int kUserTrackW = 640;

bool SameLeftHalf(const TestSupport::Image& a, const TestSupport::Image& b) {
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < kUserTrackW; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

TEST_F(ETRunTest, ScrollBarPopupsTypingFilterAndHook) {
  WriteFile(Path("Tavlin.Text"), TestSupport::InitCommands("ET.ReplaceSystemEditor\nSystem.OpenLog\nET.Filter on\n"
                                                           "ET.Remind Warn.Text\nET.OpenSys Long.Text\n"
                                                           "ET.Open Doc.Text\n"));
  WriteFile(Path("Doc.Text"), "first line ^Bad.Menu\r\tindented line\rthird Probe.DumpText t.txt Probe.DumpLog l.txt\r");
  WriteFile(Path("Bad.Menu"), "NoSuch.Command\rSystem.Time\r");
  WriteFile(Path("Warn.Text"), "pos 12 warning unused\r");
  std::string rows;
  for (int i = 1; i <= 400; ++i) rows += "Row" + std::to_string(i) + "\r";
  WriteFile(Path("Long.Text"), rows);
  std::string script =
      "wait 3\n" +
      // The middle key in the bar three quarters down the frame shows the
      // text from three quarters of its length; a click on the first line
      // shown names that row in the log.
      Click(kLongBar, 122, 'M') + Click(681, kLongFirst, 'M') +
      // A pop-up on blank space, cancelled by the right key: the screen is
      // as before, pixel for pixel.
      "mouse " + At(300, kPopupTop) + "\nwait 2\nsnap b1.png\n" + "mouse " + At(300, kPopupTop) + " M\nmouse " +
      At(300, kPopupTop) + " M\nmouse 300 380 M\nsnap open.png\nmouse 300 380 MR\nmouse 300 380 M\nmouse " +
      At(300, kPopupTop) + "\nwait 3\nsnap a1.png\n" +
      // The menu file after "^": its first line names no module.
      "mouse " + At(kBadMenu, kLine1) + "\nwait 2\nsnap b2.png\n" +
      MiddleDrag(kBadMenu, kLine1, kBadMenu, kLine1 - 11) + "mouse " + At(kBadMenu, kLine1) + "\nwait 3\nsnap a2.png\n" +
      // The ninth line of the pop-up on blank space runs System.Time.
      MiddleDrag(300, kPopupTop, 300, 245) +
      // A CR at the end of the indented line keeps its TAB; the left key
      // puts the caret back before the X.
      Click(200, kLine2, 'L') + "key \\rX\\xC4Y\nwait 8\nsnap marked.png\n" +
      // The pop-up opens again with its last pick, the ninth line, under the
      // mouse; its fourth line, "/ET.Store", stores the viewer it was opened in.
      MiddleDrag(300, kPopupTop, 300, kPopupTop - 2 + 18 * 9 - 18 * 3 - 9) +
      "mouse 300 300\nwait 2\nkey \\xA4\nwait 2\n" + Click(90, kLine4, 'M') + Click(220, kLine4, 'M') + "close\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("t.txt")),
            "first line ^Bad.Menu\n\tindented line\n\tYX\nthird Probe.DumpText t.txt Probe.DumpLog l.txt\n");
  // The warning that Remind wrote is gone from the log.
  std::string log = ReadFile(Path("l.txt"));
  std::string head = "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\nET.Filter on\nCall error: Error loading module Row";
  ASSERT_EQ(log.compare(0, head.size(), head), 0) << log;
  int row = std::stoi(log.substr(head.size()));
  EXPECT_GE(row, 250);
  EXPECT_LE(row, 330);
  EXPECT_NE(log.find("\nError: Error loading module NoSuch\nSystem.Time "), std::string::npos) << log;
  EXPECT_EQ(log.find("warning"), std::string::npos);
  EXPECT_NE(log.find("\nET.Store Doc.Text\n"), std::string::npos) << log;
  EXPECT_NE(ReadFile(Path("Doc.Text")).find("line\r\tYX\rthird"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("Doc.Text.Bak")),
            "first line ^Bad.Menu\r\tindented line\rthird Probe.DumpText t.txt Probe.DumpLog l.txt\r");
  TestSupport::Image b1, a1, b2, a2, open, marked;
  for (auto [img, name] : {std::pair{&b1, "b1.png"}, {&a1, "a1.png"}, {&b2, "b2.png"}, {&a2, "a2.png"},
                           {&open, "open.png"}, {&marked, "marked.png"}}) {
    ASSERT_TRUE(TestSupport::ReadPng(Path(name), *img)) << name;
  }
  EXPECT_EQ(b1.rgb, a1.rgb);  // cancelled: all of the screen as before
  EXPECT_TRUE(SameLeftHalf(b2, a2));  // failed: the log has the error, the rest is as before
  EXPECT_FALSE(SameLeftHalf(b1, open));
  // The open menu: its white box with the black frame, the line under the
  // mouse inverted.
  EXPECT_EQ(open.Pixel(282, 395), 0xFFFFFFu);
  EXPECT_EQ(open.Pixel(280, 395), 0x000000u);
  TestSupport::KeepSnapshot(Path("open.png"));
  TestSupport::KeepSnapshot(Path("a1.png"));
  TestSupport::KeepSnapshot(Path("marked.png"));
}

// Two viewers of one text stacked in the user track (the lower one made by
// System.Copy and scrolled by the editor's bar to a later part): a selection
// in the upper one, then a right drag in the lower one, make one stretch from
// the upper selection's beginning, which the chord with the left key deletes.
TEST_F(ETRunTest, ASelectionSpansTwoViewersOfOneText) {
  WriteFile(Path("Tavlin.Text"), TestSupport::InitCommands("System.OpenLog\nET.Open Two.Text\n"));
  std::string words = "Probe.DumpText t.txt\r";
  for (int i = 1; i <= 80; ++i) words += "w" + std::to_string(i) + "\r";
  WriteFile(Path("Two.Text"), words);
  std::string script = "wait 3\n" + Click(170, 759, 'M') +  // System.Copy
                       Click(8, 23, 'L') +                   // the lower viewer's last line to its top
                       "mouse 26 662\nwait 2\nmouse 26 662 R\nmouse 40 662 R\nmouse 40 662\nwait 2\n" +  // w5
                       "mouse 26 248\nwait 2\nmouse 26 248 R\nmouse 40 218 R\nmouse 40 218 RL\nmouse 40 218 R\n"
                       "mouse 40 218\nwait 3\n" +
                       "mouse 300 600\nwait 2\nkey \\xA4\nwait 2\n" + Click(60, kLine1, 'M') + "close\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string rest = "Probe.DumpText t.txt\nw1\nw2\nw3\nw4\n1\n";
  for (int i = 32; i <= 80; ++i) rest += "w" + std::to_string(i) + "\n";
  EXPECT_EQ(ReadFile(Path("t.txt")), rest);
}

// After a left click at the end of a text, typed characters take the looks of
// the character before the caret: here a red one.
TEST_F(ETRunTest, TypingTakesTheLooksBeforeTheCaretAtTheEnd) {
  WriteFile(Path("Tavlin.Text"), TestSupport::InitCommands("System.OpenLog\nET.Open Doc.Text\n"));
  WriteFile(Path("Doc.Text"), "ET.Color 1\rred");
  std::string script = "wait 3\nmouse 25 722\nwait 2\nmouse 25 722 R\nmouse 45 722 R\nmouse 45 722\nwait 2\n" +
                       Click(40, kLine1, 'M') + Click(200, kLine2, 'L') + "key ZZZ\nwait 5\nmouse 300 300\nwait 2\n"
                       "snap r.png\nclose\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(Path("r.png"), img));
  // "red" stands from x 25 to 45; the Zs after it are red too, nothing there is black.
  int red = 0, black = 0;
  for (int y = kLine2 - 8; y < kLine2 + 8; ++y) {
    for (int x = 47; x < 68; ++x) {  // left of the caret
      unsigned p = img.Pixel(x, y);
      unsigned R = p >> 16, G = (p >> 8) & 0xFF, B = p & 0xFF;
      if (R > 150 && G < 100 && B < 100) ++red;
      if (R < 60 && G < 60 && B < 60) ++black;
    }
  }
  EXPECT_GT(red, 20);
  EXPECT_EQ(black, 0);
}

// The keys of the editor's scroll bar on Long.Text; after each step a click on
// the first line shown names its row in the log.
TEST_F(ETRunTest, TheScrollBarKeys) {
  WriteFile(Path("Tavlin.Text"), TestSupport::InitCommands("System.OpenLog\nET.OpenSys Long.Text\n"));
  std::string rows;
  for (int i = 1; i <= 400; ++i) rows += "Row" + std::to_string(i) + "\r";
  WriteFile(Path("Long.Text"), rows);
  const std::string first = Click(681, kLongFirst, 'M');
  auto chord = [](const char* second) {
    std::string p = At(kLongBar, 300);
    return "mouse " + p + "\nwait 2\nmouse " + p + " M\nmouse " + p + " " + second + "\nmouse " + p + " M\nmouse " +
           p + "\nwait 2\n";
  };
  const int fourth = kLongFirst - 3 * 15;  // the fourth line shown
  std::string script = "wait 3\n" + Click(kLongBar, 122, 'M') + first +  // three quarters down
                       Click(kLongBar, fourth, 'R') + first +              // the fourth line becomes the last
                       Click(kLongBar, fourth, 'L') + first +              // the fourth line becomes the first
                       chord("MR") + first +                               // the text's start
                       chord("ML") + first +                               // its end
                       "close\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int> seen;
  const std::string mark = "Error loading module Row";
  for (size_t at = r.out.find(mark); at != std::string::npos; at = r.out.find(mark, at + 1))
    seen.push_back(std::stoi(r.out.substr(at + mark.size())));
  ASSERT_EQ(seen.size(), 5u) << r.out;
  EXPECT_GE(seen[0], 250);
  EXPECT_LE(seen[0], 330);
  const int lines = seen[0] + 3 - seen[1] + 1;  // the frame's lines
  EXPECT_GE(lines, 20);
  EXPECT_EQ(seen[2], seen[1] + 3);
  EXPECT_EQ(seen[3], 1);
  EXPECT_EQ(seen[4] + lines - 1, 401);  // the empty line after the last CR is the last one shown
}

// The window closed while a pop-up menu or the scroll bar holds the mouse:
// the program ends, and the line under the mouse does not run.
TEST_F(ETRunTest, ClosingWhileAPopupIsHeldEnds) {
  WriteFile(Path("Tavlin.Text"), TestSupport::InitCommands("ET.Open Doc.Text\n"));
  WriteFile(Path("Doc.Text"), "text\r");
  WriteFile(Path("ET.Popup.Menu"), "System.CopyFiles Doc.Text => Copy.Text ~\r");
  for (const char* held : {"mouse 300 400 M\nmouse 300 400 M\nmouse 300 389 M\nmouse 300 389 M\nclose\n",
                           "mouse 8 400 M\nmouse 8 300 M\nclose\n"}) {
    TestSupport::RunResult r = TestSupport::RunHeadless(std::string("wait 3\n") + held, dir);
    EXPECT_EQ(r.status, 0) << held << r.err;
    EXPECT_FALSE(TestSupport::ReadFile(Path("Copy.Text")) == "text\r") << held;
  }
  // The same line runs when the key is released over it.
  TestSupport::RunResult r =
      TestSupport::RunHeadless("wait 3\n" + MiddleDrag(300, 400, 300, 389) + "close\n", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TestSupport::ReadFile(Path("Copy.Text")), "text\r");
}

}  // namespace
