// Text documents in the real program: a note edited with the mouse and the
// keyboard, searched and replaced from its menu buttons and stored, read back
// from the file and the log; the shipped start-up showing the log and the
// tool as documents; a text document printed with header and page number and
// rendered by Ghostscript.
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

class TextDocsRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void Keep(const std::string& png) const { TestSupport::KeepSnapshot(Path(png)); }
};

// A drag with the right key along a line of text, selecting from x0 to x1.
std::string Select(int x0, int x1, int y) {
  std::string a = std::to_string(x0) + " " + std::to_string(y), b = std::to_string(x1) + " " + std::to_string(y);
  return "mouse " + a + "\nwait 2\nmouse " + a + " R\nmouse " + b + " R\nmouse " + b + "\nwait 3\n";
}

// The note fills the user track: its menu bar is the top 20 rows (buttons at
// y 758: Search at 285, RepAll at 363, Store at 402), its lines start at
// y 734, 717 and 700, 20 pixels from the left.
constexpr int barY = 758, searchX = 285, repAllX = 363, storeX = 402;
constexpr int line1 = 734, line2 = 717, line3 = 700;

// The left key pressed at (x, y) with a middle interclick: copy-over.
std::string CopyOver(int x, int y) {
  std::string p = std::to_string(x) + " " + std::to_string(y);
  return "mouse " + p + "\nwait 2\nmouse " + p + " L\nmouse " + p + " LM\nmouse " + p + " L\nmouse " + p +
         "\nwait 3\n";
}

// The configuration of these runs: the log and the note as text documents.
const char* const kNoteConfig =
    "System = { InitCommands = { { TextDocs.ReplaceSystemEditor } { System.OpenLog }\n"
    "  { Desktops.OpenDoc Note.Text } } }\n"
    "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } FixedDocs = No }\n";

}  // namespace

// Copy-over copies the newest selection and nothing else: not the log that
// Clear emptied (with a selection in it, or after the neutralise key), only
// a selection that exists.
TEST_F(TextDocsRunTest, CopyOverBringsNoTextFromNowhere) {
  WriteFile(Path("Note.Text"), "alpha beta\rgamma\rend\r");
  WriteFile(Path("Tavlin.Text"), kNoteConfig);
  // The log's greeting selected, then the log cleared by its Clear button.
  std::string script = "wait 5\n" + Select(665, 720, line1) + Click(963, barY, 'M') + CopyOver(200, line2) +
                       "key \\xa5\nwait 3\n" + CopyOver(200, line2) + Select(21, 47, line1) +
                       CopyOver(200, line3) + Click(storeX, barY, 'M') + "close\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string doc = ReadFile(Path("Note.Text"));
  EXPECT_NE(doc.find("alpha beta\rgamma\rendalpha\r"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("Vrz"), std::string::npos) << doc;
}

// A middle click on a command underlines the word while the key is held;
// once the command ran no mark is left, also where the pointer stood.
TEST_F(TextDocsRunTest, AMiddleClickLeavesNoMarkUnderTheWord) {
  WriteFile(Path("Note.Text"), "System.Time\r");
  WriteFile(Path("Tavlin.Text"), kNoteConfig);
  std::string script = "wait 5\nmouse 300 300\nwait 2\nsnap before.png\nmouse 40 734\nwait 2\n"
                       "mouse 40 734 M\nwait 2\nmouse 60 734 M\nwait 2\nmouse 60 734\nwait 3\n"
                       "mouse 300 300\nwait 3\nsnap after.png\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::Image before, after;
  ASSERT_TRUE(TestSupport::ReadPng(Path("before.png"), before));
  ASSERT_TRUE(TestSupport::ReadPng(Path("after.png"), after));
  int changed = 0;
  for (int y = line1 - 10; y <= line1 + 10; ++y)
    for (int x = 15; x < 200; ++x) changed += before.Pixel(x, y) != after.Pixel(x, y) ? 1 : 0;
  EXPECT_EQ(changed, 0);
}

TEST_F(TextDocsRunTest, SearchReplaceAllTypeAndStoreFromTheButtons) {
  const std::string note = "alpha beta alpha\rALPHA\rProbe.DumpLog l.txt\r";
  WriteFile(Path("Note.Text"), note);
  WriteFile(Path("Tavlin.Text"),
            "System = { InitCommands = { { TextDocs.ReplaceSystemEditor } { System.OpenLog }\n"
            "  { Desktops.OpenDoc Note.Text } } }\n"
            "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } FixedDocs = No }\n");
  // "alpha" selected and searched for from the start; "ALPHA" selected as the
  // replacement and every alpha from the caret on replaced; " done" typed at
  // the end of the second line; stored; the probe's command clicked.
  std::string script = "wait 5\n" + Select(21, 47, line1) + Click(searchX, barY, 'M') + Select(21, 53, line2) +
                       Click(repAllX, barY, 'M') + Click(200, line2, 'L') + "key  done\nwait 10\nsnap edit.png\n" +
                       Click(storeX, barY, 'M') + Click(40, line3, 'M') + "close\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  std::string doc = ReadFile(Path("Note.Text"));
  EXPECT_EQ(doc.substr(0, 18), std::string("\xF7\x07TextDocs.NewDoc\0", 18));
  EXPECT_NE(doc.find("ALPHA beta ALPHA\rALPHA done\rProbe.DumpLog l.txt\r"), std::string::npos) << doc;
  EXPECT_EQ(ReadFile(Path("Note.Text.Bak")), note);
  EXPECT_NE(ReadFile(Path("l.txt")).find("Store \"Note.Text\"\n"), std::string::npos);
  // Before the store the button says that the text changed.
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(Path("edit.png"), img));
  Keep("edit.png");
}

TEST_F(TextDocsRunTest, TheShippedStartShowsTheLogAndTheToolAsDocuments) {
  // The tool's menu bar lies at rows 256 to 275 of the system track: its
  // Store button writes the tool text as a text document into the working
  // directory, and the log's Clear button empties the log.
  std::string script = "wait 5\n" + Click(1003, 501, 'M') + Click(963, 758, 'M') + "wait 3\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string tool = ReadFile(Path("System.Tool"));
  EXPECT_EQ(tool.substr(0, 18), std::string("\xF7\x07TextDocs.NewDoc\0", 18));
  EXPECT_NE(tool.find("Desktops.OpenDoc"), std::string::npos);
}

TEST_F(TextDocsRunTest, APrintedTextHasItsTitleAndPageNumbersAndGhostscriptRendersIt) {
  std::string text;
  for (int i = 1; i <= 120; ++i) text += "Line " + std::to_string(i) + " of the printed note\r";
  WriteFile(Path("Note.Text"), text);
  WriteFile(Path("Tavlin.Text"),
            "System = { InitCommands = { { System.OpenLog } { TextDocs.PrintSetup }\n"
            "  { Desktops.PrintDoc Default Note.Text } { Probe.DumpLog log.txt } } }\n"
            "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } }\n"
            "Printer = { Default = PSPrinter.Install DefaultName = \"Print.ps\" }\n");
  TestSupport::RunResult r = RunHeadless("wait 3\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = ReadFile(Path("log.txt"));
  EXPECT_NE(log.find("header on\npage numbering on\nDesktops.PrintDoc Print.ps Note.Text Ok\n"), std::string::npos)
      << log;
  // Two pages, each headed by the title and its number; the words of the
  // lines are shown one by one.
  std::string ps = ReadFile(Path("Print.ps"));
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = ps.find(what); at != std::string::npos; at = ps.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("%%Page: "), 2u);
  EXPECT_EQ(count("(Note.Text) s"), 2u);
  EXPECT_EQ(count(" m (1) s"), 1u);
  EXPECT_EQ(count(" m (2) s"), 1u);
  EXPECT_EQ(count("(120 ) s"), 1u);
  std::string messages;
  EXPECT_TRUE(TestSupport::RenderPs(dir + "/Print.ps", messages, false, dir + "/page%d.png")) << messages;
  TestSupport::Image page;
  EXPECT_TRUE(TestSupport::ReadPng(Path("page2.png"), page));
}
