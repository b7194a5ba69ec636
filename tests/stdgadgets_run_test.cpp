// Scroll views, notebooks, icons, iconizers and the animated icon in the real
// program: a panel of them on the screen, a popup menu opened and closed, the
// screen saver ended by a typed key, and their printed pages rendered by
// Ghostscript.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

std::map<std::string, Rect> Where(const std::string& file) {
  std::map<std::string, Rect> m;
  std::istringstream in(ReadFile(file));
  std::string name;
  Rect r;
  while (in >> name >> r.x >> r.y >> r.w >> r.h) m[name] = r;
  return m;
}

void Remove(const std::string& dir) {
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

void Keep(const std::string& dir, const char* name) { TestSupport::KeepSnapshot(dir + "/" + name); }

const char* const config =
    "System = { InitCommands = {\n  { TestStd.Show where.txt }\n} }\n";

}  // namespace

TEST(StdGadgetsRun, APopupMenuRestoresTheScreenAndAKeyEndsTheScreenSaver) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  WriteFile(dir + "/Tavlin.Text", config);
  TestSupport::RunResult first = RunHeadless("wait 3\nclose\n", dir);
  ASSERT_EQ(first.status, 0) << first.err;
  std::map<std::string, Rect> at = Where(dir + "/where.txt");
  ASSERT_EQ(at.count("iconizer"), 1u) << ReadFile(dir + "/where.txt");
  Rect z = at["iconizer"], s = at["sisiphus"];
  // A press on the closed face, away from its top-left corner where the popup's entries start.
  int zx = z.x + z.w / 2, zy = z.y + z.h / 2;
  int sx = s.x + s.w / 2, sy = s.y + s.h / 2;
  std::ostringstream script;
  script << "mouse " << zx << " " << zy << "\nwait 5\nsnap before.png\n"
         << "mouse " << zx << " " << zy << " M\nwait 3\nsnap popup.png\n"
         << "mouse " << zx << " " << zy << "\nwait 5\nsnap after.png\n"
         << "mouse " << sx << " " << sy << " M\nmouse " << sx << " " << sy << "\n"
         << "wait 20\nsnap saver.png\nkey x\nwait 10\nsnap restored.png\nclose\n";
  TestSupport::RunResult r = RunHeadless(script.str(), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  for (const char* f : {"before.png", "popup.png", "after.png", "saver.png", "restored.png"}) Keep(dir, f);
  TestSupport::Image before, popup, after, saver, restored;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/before.png", before));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/popup.png", popup));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/after.png", after));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/saver.png", saver));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/restored.png", restored));
  // The popup covered the screen while the key was held, and it came back
  // exactly, but for the animated figure, which walks on meanwhile, the
  // pointer, which may be drawn or not when the picture is taken, and the
  // scroll view, which a loaded machine may not have finished redrawing.
  Rect v = at["scrollview"];
  auto sameBesideFigure = [&](const TestSupport::Image& a, const TestSupport::Image& b) {
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        bool figure = x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + s.h;
        bool pointer = std::abs(x - zx) <= 16 && std::abs(y - zy) <= 16;
        bool view = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
        if (!figure && !pointer && !view && a.Pixel(x, y) != b.Pixel(x, y)) return false;
      }
    return true;
  };
  EXPECT_TRUE(popup.rgb != before.rgb);
  EXPECT_TRUE(sameBesideFigure(after, before));
  // The saver blackened the user track; the key brought the screen back.
  int black = 0;
  for (int y = 10; y < 760; y += 50)
    for (int x = 10; x < 630; x += 50) black += saver.Pixel(x, y) == 0 ? 1 : 0;
  EXPECT_GT(black, 150);
  EXPECT_EQ(restored.Pixel(5, 5), before.Pixel(5, 5));
  EXPECT_TRUE(restored.rgb != saver.rgb);
  Remove(dir);
}

TEST(StdGadgetsRun, PrintedPagesRenderInGhostscript) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  std::string groups;
  const char* const gens[][2] = {{"V", "ScrollViews.NewView"}, {"N", "NoteBooks.New"}, {"I", "Icons.NewIcon"},
                                 {"Z", "Icons.NewIconizer"},    {"S", "Sisiphus.New"}};
  for (auto& g : gens) {
    groups += std::string("  { Probe.New ") + g[0] + " " + g[1] + " }\n";
    groups += std::string("  { Probe.Print ") + g[0] + ".ps " + g[0] + " }\n";
  }
  WriteFile(dir + "/Tavlin.Text", "System = { InitCommands = {\n" + groups +
                                      "} }\nPrinter = { Default = PSPrinter.Install }\n");
  TestSupport::RunResult r = RunHeadless("wait 2\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (auto& g : gens) {
    std::string file = dir + "/" + g[0] + ".ps";
    std::string ps = ReadFile(file);
    ASSERT_EQ(ps.substr(0, 2), "%!") << g[1];
    std::string msgs;
    EXPECT_TRUE(TestSupport::RenderPs(file, msgs)) << g[1] << ": " << msgs;
  }
  Remove(dir);
}

namespace {

// The rectangles that TestStd.Show reports, from a first run in dir.
std::map<std::string, Rect> Layout(const std::string& dir) {
  TestSupport::RunResult first = RunHeadless("wait 3\nclose\n", dir);
  EXPECT_EQ(first.status, 0) << first.err;
  return Where(dir + "/where.txt");
}

// Whether two snapshots agree inside a rectangle.
bool SameIn(const TestSupport::Image& a, const TestSupport::Image& b, const Rect& r) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

std::string Point(int x, int y, const char* keys = "") {
  return "mouse " + std::to_string(x) + " " + std::to_string(y) + " " + keys + "\n";
}

}  // namespace

TEST(StdGadgetsRun, AMenuEntryRunsItsCommandOnReleaseOverItAlone) {
  std::string dir = TestSupport::MakeTempDir();
  WriteFile(dir + "/Tavlin.Text", config);
  std::map<std::string, Rect> at = Layout(dir);
  ASSERT_EQ(at.count("entry2"), 1u) << ReadFile(dir + "/where.txt");
  Rect z = at["iconizer"];
  int zx = z.x + z.w / 2, zy = z.y + z.h / 2;
  // The popup opens with its top left corner at the iconizer's; an entry's
  // rectangle is given from there.
  auto entry = [&](int i, int& x, int& y) {
    Rect e = at["entry" + std::to_string(i)];
    x = z.x + e.x + e.w / 2;
    y = z.y + z.h - 1 + e.y + e.h / 2;
  };
  int x0, y0, x1, y1, x2, y2;
  entry(0, x0, y0);
  entry(1, x1, y1);
  entry(2, x2, y2);
  std::string script = Point(zx, zy) + "wait 5\n";
  // Released over "Store": it runs. Moved over "Open" and released outside
  // the popup: nothing. Over "Close" with the right key pressed as well:
  // nothing. Released over "Close" with the middle key alone: it runs.
  script += Point(zx, zy, "M") + "wait 2\n" + Point(x1, y1, "M") + "wait 2\nsnap held.png\n" + Point(x1, y1) + "wait 5\n";
  script += Point(zx, zy, "M") + Point(x0, y0, "M") + Point(z.x + 400, zy, "M") + Point(z.x + 400, zy) + "wait 5\n";
  script += Point(zx, zy, "M") + Point(x2, y2, "M") + Point(x2, y2, "MR") + Point(x2, y2, "M") + Point(x2, y2) + "wait 5\n";
  script += Point(zx, zy, "M") + Point(x2, y2, "M") + "wait 2\n" + Point(x2, y2) + "wait 5\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir + "/chosen.txt"), "Store\nClose\n");
  Keep(dir, "held.png");
  Remove(dir);
}

TEST(StdGadgetsRun, TheNotebookArrowsTurnPagesUnderTheMiddleKey) {
  std::string dir = TestSupport::MakeTempDir();
  WriteFile(dir + "/Tavlin.Text", config);
  std::map<std::string, Rect> at = Layout(dir);
  ASSERT_EQ(at.count("notebook"), 1u) << ReadFile(dir + "/where.txt");
  Rect n = at["notebook"];
  // The arrows' hot areas are 6 pixels wide at the left of the title strip.
  int prevX = n.x + 6, nextX = n.x + 14, arrowY = n.y + n.h - 8;
  // The pointer waits far from the notebook while a picture is taken.
  auto snap = [](int i) { return Point(900, 40) + "wait 3\nsnap page" + std::to_string(i) + ".png\n"; };
  std::string script = "wait 3\n" + snap(0);                              // the second page, as shown
  script += TestSupport::Click(prevX, arrowY, 'M') + snap(1);              // the first
  script += TestSupport::Click(prevX, arrowY, 'M') + snap(2);              // still the first
  script += TestSupport::Click(nextX, arrowY, 'M') + snap(3);              // the second again
  script += TestSupport::Click(nextX, arrowY, 'M') + snap(4);              // still the second: no wrapping
  script += Point(prevX, arrowY) + "wait 2\n" + Point(prevX, arrowY, "M") + Point(prevX, arrowY, "ML") +
            Point(prevX, arrowY) + snap(5);                                // an interclick turns nothing
  script += "close\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::Image page[6];
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(TestSupport::ReadPng(dir + "/page" + std::to_string(i) + ".png", page[i])) << i;
  }
  EXPECT_FALSE(SameIn(page[1], page[0], n));
  EXPECT_TRUE(SameIn(page[2], page[1], n));
  EXPECT_TRUE(SameIn(page[3], page[0], n));
  EXPECT_TRUE(SameIn(page[4], page[0], n));
  EXPECT_TRUE(SameIn(page[5], page[0], n));
  Keep(dir, "page1.png");
  Remove(dir);
}

TEST(StdGadgetsRun, TheAnimationGoesByTheMainLoopsClockAndStopsWithCleanup) {
  // The number of figures in the shipped data: after the magic number, one
  // byte while it is below 64.
  std::string data = ReadFile(std::string(TAVLIN_HEADLESS_DIR) + "/Sisiphus.Data");
  ASSERT_GE(data.size(), 3u);
  ASSERT_EQ(data.substr(0, 2), "\xF1\x05");
  int figures = static_cast<unsigned char>(data[2]);
  ASSERT_GE(figures, 8);
  ASSERT_LT(figures, 64);
  std::string dir = TestSupport::AppWithSetClock();
  WriteFile(dir + "/Tavlin.Text",
            "System = { InitCommands = {\n  { System.OpenLog }\n  { TestStd.Show where.txt }\n} }\n");
  // Each pass of the set clock is 101 milliseconds, more than the task waits
  // between two figures, so the figure changes whenever the main loop comes
  // round to the task: every p passes, p being the number of tasks in the
  // ring, which the test does not fix but which stays the same throughout.
  const int passes = 3 * figures + 3;
  std::string script = "wait 3\n" + Point(900, 40) + "wait 2\n";
  for (int i = 0; i <= passes; ++i) script += "wait 1\nsnap tick" + std::to_string(i) + ".png\n";
  // The log's fifth line (the caret goes below the greeting and the three
  // groups missing from the configuration) gets the command, and once it is
  // typed a middle click runs it: the task leaves the ring.
  script += TestSupport::Click(900, 300, 'L') + "key Sisiphus.Cleanup\\r\nwait 20\n" + TestSupport::Click(680, 677, 'M') +
            Point(900, 40) + "wait 2\nsnap stopped0.png\nwait 1\nsnap stopped1.png\nwait 7\nsnap stopped2.png\nclose\n";
  setenv("TAVLIN_CLOCK", "2026-12-26 12:00:00", 1);
  TestSupport::RunResult r = TestSupport::Run(dir + "/tavlin", script, dir);
  unsetenv("TAVLIN_CLOCK");
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, Rect> at = Where(dir + "/where.txt");
  ASSERT_EQ(at.count("sisiphus"), 1u);
  Rect s = at["sisiphus"];
  std::vector<TestSupport::Image> tick(static_cast<size_t>(passes + 1));
  for (int i = 0; i <= passes; ++i) {
    ASSERT_TRUE(TestSupport::ReadPng(dir + "/tick" + std::to_string(i) + ".png", tick[static_cast<size_t>(i)])) << i;
  }
  auto at_ = [&](int i) -> const TestSupport::Image& { return tick[static_cast<size_t>(i)]; };
  std::vector<int> changes;
  for (int i = 1; i <= passes; ++i)
    if (!SameIn(at_(i - 1), at_(i), s)) changes.push_back(i);
  ASSERT_GE(changes.size(), 3u) << "the figure hardly moves";
  int p = changes[1] - changes[0];
  EXPECT_GE(p, 1);
  EXPECT_LE(p, 3);
  for (size_t k = 1; k < changes.size(); ++k) EXPECT_EQ(changes[k] - changes[k - 1], p) << "change " << k;
  // One figure a step: after as many steps as there are figures the first
  // one is back, and none comes back sooner.
  int first = changes[0];
  ASSERT_LE(first + p * figures, passes);
  EXPECT_TRUE(SameIn(at_(first), at_(first + p * figures), s));
  for (int j = 1; j < figures; ++j) EXPECT_FALSE(SameIn(at_(first), at_(first + p * j), s)) << "figure " << j;
  TestSupport::Image stopped[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(TestSupport::ReadPng(dir + "/stopped" + std::to_string(i) + ".png", stopped[i])) << i;
  }
  EXPECT_TRUE(SameIn(stopped[0], stopped[1], s));
  EXPECT_TRUE(SameIn(stopped[0], stopped[2], s));
  Keep(dir, "tick0.png");
  Remove(dir);
}
