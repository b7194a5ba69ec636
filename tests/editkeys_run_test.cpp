// Keyboard macros in the real program: the shipped macros expand as keys are
// typed into a text document, GetKeyCode describes the keys typed after it
// and ends when the window closes; the probe writes what the text and the
// log hold.
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

class EditKeysRunTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WriteFile(dir + "/Tavlin.Text",
              "System = {\n  InitCommands = {\n    { System.OpenLog }\n    { EditKeys.Install }\n"
              "    { Desktops.OpenDoc Doc.Text }\n  }\n}\n");
    WriteFile(dir + "/Doc.Text", "first line\r");
  }
};

// The document's lines in the default font, from the top of the user track.
constexpr int kLine1 = 735, kLine4 = 684;

// The caret at the end of the first line, then macros typed: "mail" with its
// two arguments, "b" with the caret between the brackets, "cr" repeating the
// line's indentation; the end key leaves the brackets. The last line holds
// the commands clicked afterwards.
const std::string kTyping = "wait 5\n" + Click(200, kLine1, 'L') +
                            "key \\r  me:host:mail\\\\ b\\\\z\\xA9cr\\\\next\\r"
                            "Probe.DumpText t.txt Probe.DumpLog l.txt EditKeys.GetKeyCode\n"
                            "wait 200\nmouse 300 300\nwait 2\nkey \\xA4\nwait 2\n";

TEST_F(EditKeysRunTest, MacrosExpandAsTheyAreTyped) {
  std::string script = kTyping + Click(60, kLine4, 'M') + Click(330, kLine4, 'M') + "key a\\x1Eq\nwait 5\n" +
                       Click(200, kLine4, 'M') + "close\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir + "/t.txt"),
            "first line\n  me@host (z)\n  next\n  Probe.DumpText t.txt Probe.DumpLog l.txt EditKeys.GetKeyCode\n");
  std::string log = ReadFile(dir + "/l.txt");
  EXPECT_NE(log.find("EditKeys reading EditKeys.Text\n"), std::string::npos) << log;
  EXPECT_NE(log.find("EditKeys.GetKeyCode  ('q' to quit)\n  a (* #97, 061X *)\n  #30 (* 01EX *)\n"
                     "  q (* #113, 071X *)\n"),
            std::string::npos)
      << log;
}

TEST_F(EditKeysRunTest, GetKeyCodeEndsWhenTheWindowCloses) {
  std::string script = kTyping + Click(330, kLine4, 'M') + "key x\nwait 5\nclose\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
