// Scroll views, notebooks, icons, iconizers and the animated icon in the real
// program: a panel of them on the screen, a popup menu opened and closed, the
// screen saver ended by a typed key, and their printed pages rendered by
// Ghostscript.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "tests/PrinterFixture.hpp"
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

void Keep(const std::string& dir, const char* name) {
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS"))
    WriteFile(std::string(keep) + "/" + name, ReadFile(dir + "/" + name));
}

// Ghostscript's rendering of a print file, as the printer tests do it.
struct Gs : PrinterTest {
  using PrinterTest::Render;
};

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
    EXPECT_TRUE(Gs::Render(file, msgs)) << g[1] << ": " << msgs;
  }
  Remove(dir);
}
