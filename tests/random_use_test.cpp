// The program under random use: clicks with every chord, drags, typing of
// command names and parameters, and the system keys, all over the screen.
// Whatever commands run, the program must neither crash nor hang.
#include <random>
#include <string>

#include "tests/TestSupport.hpp"

namespace {

std::string RandomScript(unsigned seed, int steps, bool systemTrack) {
  std::mt19937 r(seed);
  auto pick = [&](int n) { return static_cast<int>(r() % static_cast<unsigned>(n)); };
  const char* chords[] = {"M", "M", "L", "R", "LM", "RL", "RM", "ML", "MR"};
  const char* words[] = {"a", " ", "*", "^", "~", "System.", "Open ", "Directory ", "x.Text ", "\\r", "\\x08"};
  const char* specials[] = {"\\x08", "\\xa4", "\\xa5", "\\xc1", "\\xc2", "\\xc3", "\\xc4", "\\xf9", "\\x7f"};
  std::string s;
  for (int i = 0; i < steps; ++i) {
    int x = systemTrack ? 640 + pick(384) : pick(1024), y = pick(768);
    int k = pick(10);
    if (k < 5) {
      std::string c = chords[pick(9)];
      s += "mouse " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1\n";
      s += "mouse " + std::to_string(x) + " " + std::to_string(y) + " " + c.substr(0, 1) + "\n";
      int x2 = std::max(0, x + pick(61) - 30), y2 = std::max(0, y + pick(61) - 30);
      s += "mouse " + std::to_string(x2) + " " + std::to_string(y2) + " " + c + "\n";
      s += "mouse " + std::to_string(x2) + " " + std::to_string(y2) + "\nwait 2\n";
    } else if (k < 8) {
      s += "key ";
      for (int n = 1 + pick(5); n > 0; --n) s += words[pick(11)];
      s += "\nwait 8\n";
    } else {
      s += std::string("key ") + specials[pick(9)] + "\nwait 2\n";
    }
  }
  return s + "close\n";
}

TEST(RandomUse, NeitherCrashesNorHangs) {
  struct Case {
    unsigned seed;
    bool systemTrack;
    bool documents;  // the shipped start, where texts open as documents
  } cases[] = {{11, true, false}, {13, true, false}, {2, false, false}, {13, true, true}, {2, false, true}};
  for (const Case& c : cases) {
    std::string dir = TestSupport::MakeTempDir();
    TestSupport::WriteFile(dir + "/x.Text", "some text\r");
    if (!c.documents) TestSupport::WriteFile(dir + "/Tavlin.Text", TestSupport::TextViewerConfig());
    TestSupport::RunResult r = TestSupport::RunHeadless(RandomScript(c.seed, 800, c.systemTrack), dir);
    EXPECT_EQ(r.status, 0) << "seed " << c.seed << (c.documents ? " documents" : "") << "\n" << r.err.substr(0, 2000);
    // Clicks on the words of the log and the tool ran commands, some of them missing.
    if (c.systemTrack) {
      EXPECT_NE(r.out.find("Error loading"), std::string::npos) << "seed " << c.seed;
    }
  }
}

}  // namespace
