// The Edit commands in the real program: the headless program opens a text
// viewer at start-up, the script types, clicks the menus of the text viewer
// and of the log and uses the chord that opens the file named under the
// mouse; the probe writes what the log and the viewers show into files.
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

class EditRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }
};

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

using TestSupport::Click;

// The middle key held while the right key clicks: opens the file named by the
// word under the mouse.
std::string Chord(int x, int y) {
  return "mouse " + At(x, y) + "\nwait 2\nmouse " + At(x, y) + " M\nmouse " + At(x, y) + " MR\nmouse " +
         At(x, y) + " M\nmouse " + At(x, y) + "\nwait 2\n";
}

// A selection made with the right key from one point to another.
std::string Select(int x0, int x1, int y) {
  return "mouse " + At(x0, y) + "\nwait 2\nmouse " + At(x0, y) + " R\nmouse " + At(x1, y) + " R\nmouse " +
         At(x1, y) + "\nwait 2\n";
}

// The screen of this test, in the default font (15 pixels a line): the user
// track holds Doc.Text from the top, the system track the log. Points have
// their origin at the bottom left.
constexpr int kMenuY = 759;       // the menu lines
constexpr int kLine1 = 737;       // the first line of a text
constexpr int kLine2 = 722;       // its second line
constexpr int kDocStore = 430;    // "Edit.Store" in Doc.Text's menu
constexpr int kLogSearch = 905;   // "Edit.Search" in the log's menu
constexpr int kOtherName = 150;   // inside "Other.Text" on Doc.Text's first line
constexpr int kOtherLine1 = 353;  // the first line of the viewer the chord opens

TEST_F(EditRunTest, MenusOfATextViewerAndOfTheLogAndTheChord) {
  WriteFile(Path("Tavlin.Text"),
            "System = {\n  InitCommands = {\n    { System.OpenLog }\n    { Edit.Open Doc.Text }\n  }\n}\n");
  WriteFile(Path("Doc.Text"), "first line names Other.Text\rsecond line\r");
  WriteFile(Path("Other.Text"), "other text\r");
  std::string script = "wait 3\n" +
                       // Type at the end of the second line and store from the menu.
                       Click(120, kLine2, 'L') + "key !\nwait 2\n" + Click(kDocStore, kMenuY, 'M') +
                       // Select "Store" in the log and search it from the log's menu: the
                       // caret stands after it, where the typing goes.
                       Select(697, 726, kLine2) + Click(kLogSearch, kMenuY, 'M') + "key X\nwait 2\n" +
                       // The chord on "Other.Text" opens it below Doc.Text; the star marks it
                       // and commands typed into it write what the viewer and the log hold.
                       Chord(kOtherName, kLine1) + "mouse 300 300\nwait 2\nkey \\xA4\nwait 2\n" +
                       Click(100, kOtherLine1, 'L') +
                       "key  Probe.DumpText t.txt Probe.DumpLog l.txt\nwait 60\n" +
                       Click(120, kOtherLine1, 'M') + Click(280, kOtherLine1, 'M') + "close\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The stored text holds the typed character; the old file is the backup.
  std::string stored = ReadFile(Path("Doc.Text"));
  EXPECT_NE(stored.find("first line names Other.Text\rsecond line!\r"), std::string::npos) << stored;
  EXPECT_EQ(ReadFile(Path("Doc.Text.Bak")), "first line names Other.Text\rsecond line\r");
  EXPECT_EQ(ReadFile(Path("t.txt")), "other text Probe.DumpText t.txt Probe.DumpLog l.txt\n");
  EXPECT_EQ(ReadFile(Path("l.txt")),
            "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\nEdit.StoreX Doc.Text\n");
}

// Printing from the start-up: the printer that the configuration names is
// installed when Edit first prints.
TEST_F(EditRunTest, PrintWritesAPrintFileThroughTheConfiguredPrinter) {
  WriteFile(Path("Tavlin.Text"),
            "System = {\n  InitCommands = {\n    { Edit.Print out.ps Doc.Text }\n    { Probe.DumpLog l.txt }\n  }\n}\n"
            "Printer = { Default = PSPrinter.Install }\n");
  WriteFile(Path("Doc.Text"), "printed\r");
  TestSupport::RunResult r = TestSupport::RunHeadless("wait 2\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("l.txt")),
            "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\nEdit.Print\nDoc.Text printing  1\n");
  std::string ps = ReadFile(Path("out.ps"));
  EXPECT_EQ(ps.compare(0, 16, "%!PS-Adobe-3.0\r\n"), 0);
  EXPECT_NE(ps.find("(printed) s\r\n"), std::string::npos);
}

}  // namespace
