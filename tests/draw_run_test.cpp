// The graphics editor in whole runs of the headless program: drags, marks,
// captions typed at the mark, nudges, a rectangle resized by its handle and
// a selection copied into a frame on another graph, each drawing stored from
// its viewer's menu and read back from the file.
#include <string>
#include <vector>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

// One object of a stored graph: its class (by name for extension classes),
// its box and what follows it.
struct Record {
  std::string cls;
  int x = 0, y = 0, w = 0, h = 0;
  std::string text;  // a caption's characters
  std::vector<int> data;  // an extension object's own integers and bytes, as bytes
};

int Int16(const std::string& s, size_t& at) {
  int v = static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
  at += 2;
  return static_cast<int16_t>(v);
}

std::string Str(const std::string& s, size_t& at) {
  size_t end = s.find('\0', at);
  std::string r = s.substr(at, end - at);
  at = end + 1;
  return r;
}

// The objects of a graph file, in file order.
std::vector<Record> Records(const std::string& s) {
  std::vector<Record> out;
  std::string classes[10] = {"", "line", "caption", "macro"};
  if (s.empty() || static_cast<unsigned char>(s[0]) != 0xF9) return out;
  size_t at = 1;
  while (at < s.size()) {
    int c = static_cast<unsigned char>(s[at++]);
    if (c >= 128) break;
    if (c == 0) {
      int kind = s[at], num = s[at + 1];
      at += 2;
      std::string name = Str(s, at);
      if (kind == 2) {
        Str(s, at);
        classes[num] = name;
      }
      continue;
    }
    Record r;
    r.cls = classes[c];
    r.x = Int16(s, at), r.y = Int16(s, at), r.w = Int16(s, at), r.h = Int16(s, at);
    Int16(s, at);
    if (c == 2) {
      ++at;
      r.text = Str(s, at);
    } else if (c == 3) {
      ++at;
      r.text = Str(s, at);
    } else if (c >= 4) {
      int n = Int16(s, at);
      for (int i = 0; i < n; ++i) r.data.push_back(static_cast<unsigned char>(s[at + i]));
      at += n;
    }
    out.push_back(r);
  }
  return out;
}

std::string Mouse(int x, int y, const char* keys = "") {
  return "mouse " + std::to_string(x) + " " + std::to_string(y) + (keys[0] ? " " : "") + keys + "\n";
}

// A press of keys at one point, moves with them held and the release.
std::string Drag(int x0, int y0, int x1, int y1, const char* keys = "L") {
  return Mouse(x0, y0) + "wait 2\n" + Mouse(x0, y0, keys) + Mouse(x1, y1, keys) + Mouse(x1, y1) + "wait 2\n";
}

// A press of one key, then a second key while it is held.
std::string Chord(int x, int y, const char* first, const char* both) {
  return Mouse(x, y) + "wait 2\n" + Mouse(x, y, first) + Mouse(x, y, both) + Mouse(x, y) + "wait 2\n";
}

class DrawRunTest : public TempDirTest {
 protected:
  // Runs the script with A.Graph (and B.Graph below it, when asked) open,
  // each menu holding Draw.Store, and a text of commands in the system track.
  void Run(const std::string& script, bool two = false) {
    std::string init = "System.Open Cmds.Text\nDraw.Open A.Graph\n";
    if (two) init += "Draw.Open B.Graph\n";
    WriteFile("Tavlin.Text", TestSupport::InitCommands(init));
    WriteFile("Draw.Menu.Text", "Draw.Store");
    WriteFile("Cmds.Text", "Rectangles.Make\r");
    TestSupport::RunResult r = TestSupport::RunHeadless("wait 5\n" + script + "wait 2\nclose\n", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  }
  static constexpr int kStoreA = 758, kStoreB = 374;  // the menus' heights on the screen
  static std::string StoreA() { return TestSupport::Click(100, kStoreA, 'M'); }
  static std::string StoreB() { return TestSupport::Click(100, kStoreB, 'M'); }
};

TEST_F(DrawRunTest, DragsDrawLinesOrSetTheMark) {
  Run(Drag(100, 600, 104, 600) +   // one grid step: the mark
      Drag(100, 500, 108, 500) +   // two: a line 8 long
      Drag(200, 400, 220, 412) +   // 20 right and 12 up: horizontal
      Drag(300, 400, 312, 420) +   // 12 right and 20 up: vertical
      StoreA());
  std::vector<Record> r = Records(ReadFile("A.Graph"));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].cls, "line");
  EXPECT_EQ(r[0].x, 300);
  EXPECT_EQ(r[0].w, 1);
  EXPECT_EQ(r[0].h, 20);
  EXPECT_EQ(r[1].x, 200);
  EXPECT_EQ(r[1].w, 20);
  EXPECT_EQ(r[1].h, 1);
  EXPECT_EQ(r[1].y, r[0].y);  // at the height of the press
  EXPECT_EQ(r[2].w, 8);
  EXPECT_EQ(r[2].x, 100);
}

TEST_F(DrawRunTest, CaptionsTypedAtTheMarkAndNudges) {
  Run(Drag(100, 500, 160, 500) + TestSupport::Click(100, 300, 'L') + "key Gatx\\x08e\nwait 10\n" +
      TestSupport::Click(120, 500, 'R') + "key \\xC3\\xC3\\xC1\nwait 10\n" + StoreA());
  std::vector<Record> r = Records(ReadFile("A.Graph"));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].cls, "caption");
  EXPECT_EQ(r[0].text, "Gate");
  EXPECT_EQ(r[0].x, 100);
  EXPECT_EQ(r[1].cls, "line");
  EXPECT_EQ(r[1].x, 102);  // nudged two pixels right and one up, off the grid
  EXPECT_EQ(r[1].w, 60);
  EXPECT_EQ(((r[1].y % 4) + 4) % 4, 1);  // drawn on the grid, one pixel above it now
}

TEST_F(DrawRunTest, ARectangleGrowsByItsHandle) {
  Run(TestSupport::Click(100, 200, 'L') + Chord(200, 260, "L", "LR") + TestSupport::Click(700, 736, 'M') +
      TestSupport::Click(400, 600, 'R') +  // deselect: the handle is taken only by an unselected rectangle
      Drag(198, 202, 208, 192, "M") + StoreA());
  std::vector<Record> r = Records(ReadFile("A.Graph"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cls, "Rectangles");
  EXPECT_EQ(r[0].x, 100);  // 8 wider and 8 higher, the top edge in place
  EXPECT_EQ(r[0].w, 108);
  EXPECT_EQ(r[0].h, 68);
}

TEST_F(DrawRunTest, ASelectionCopiedIntoAnotherGraphStaysSelectedThere) {
  Run(Drag(100, 600, 140, 600) + Mouse(110, 600) + "wait 2\n" + Mouse(110, 600, "M") + Mouse(110, 600, "ML") +
          Mouse(300, 200, "ML") + Mouse(301, 201, "ML") + Mouse(301, 201) + "wait 2\n" + StoreA() + StoreB(),
      true);
  std::vector<Record> a = Records(ReadFile("A.Graph")), b = Records(ReadFile("B.Graph"));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].w, 40);
  // Shifted by the way from the press (110, snapped to 108) to the drop (301,
  // snapped to 300), both origins being at the frames' left edges.
  EXPECT_EQ(b[0].x, 100 + 300 - 108);
}

// The window closed while a key is held: the tracking ends, and so does the
// program, drawing nothing.
TEST_F(DrawRunTest, ClosingTheWindowEndsATrackingWithAKeyHeld) {
  for (const char* held : {"mouse 100 600 L\nmouse 160 600 L\nclose\n", "mouse 100 600 M\nmouse 100 500 ML\nclose\n"}) {
    Run(Mouse(100, 600) + "wait 2\n" + held);
    EXPECT_EQ(ReadFile("A.Graph"), "");
  }
}

}  // namespace
