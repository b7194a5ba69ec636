// Documents in the real program: opened by Desktops.OpenDoc, stored, renamed
// through the name plate and closed from the buttons of their menu bars.
#include <fstream>
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

// Each test runs in a fresh directory of its own.
class DesktopsRun : public TempDirTest {};

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The log after a run whose start-up opens one panel document, Note.Panel, in
// the system track under the log and the tool viewers (its menu bar at y 236).
std::string RunOnNote(const std::string& dir, const std::string& script) {
  WriteFile(dir + "/Tavlin.Text",
            "System = { InitCommands = { { System.OpenLog } { System.Open System.Tool }\n"
            "  { Desktops.OpenDoc Note.Panel } } }\n"
            "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } FinderTemplates = { } }\n");
  TestSupport::RunResult r = RunHeadless(script + "wait 3\nkey \\xa5\nwait 3\n" + "close\n", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  return r.out;
}

constexpr int barY = 246;
constexpr int closeX = 768, storeX = 885, plateEnd = 740;

}  // namespace

TEST_F(DesktopsRun, TheStoreButtonWritesTheFileAndKeepsTheOldOneAsBackup) {
  RunOnNote(dir, "wait 5\n" + Click(storeX, barY, 'M') + "wait 3\n" + Click(storeX, barY, 'M'));
  EXPECT_TRUE(Exists(dir + "/Note.Panel"));
  EXPECT_TRUE(Exists(dir + "/Note.Panel.Bak"));
  std::string doc = ReadFile(dir + "/Note.Panel");
  // The document header names the panel document generator.
  EXPECT_EQ(doc.substr(2, 17), std::string("PanelDocs.NewDoc\0", 17));
}

TEST_F(DesktopsRun, TypingIntoThePlateRenamesTheDocumentWhenEditingEnds) {
  // Five backspaces remove "Panel"; the neutralise key ends the editing.
  RunOnNote(dir, "wait 5\n" + Click(plateEnd, barY, 'L') + "key \\x7f\\x7f\\x7f\\x7f\\x7fText\\r\n" +
                     "wait 14\nkey \\xa5\nwait 3\n" + Click(storeX, barY, 'M'));
  EXPECT_TRUE(Exists(dir + "/Note.Text"));
  EXPECT_FALSE(Exists(dir + "/Note.Panel"));
}

TEST_F(DesktopsRun, TheCloseButtonClosesTheViewerAndItsStoreButtonIsGone) {
  // After Close, the click on the Store button's place reaches the tool text.
  RunOnNote(dir, "wait 5\n" + Click(closeX, barY, 'M') + "wait 3\n" + Click(storeX, barY, 'M'));
  EXPECT_FALSE(Exists(dir + "/Note.Panel"));
}

TEST_F(DesktopsRun, PrintDocReportsEachDocumentAndGhostscriptRendersTheJob) {
  WriteFile(dir + "/Tavlin.Text",
            "System = { InitCommands = { { System.OpenLog }\n"
            "  { Desktops.OpenDoc Note.Panel } { Desktops.StoreDoc * }\n"
            "  { Desktops.PrintDoc Default Note.Panel Gone.Panel }\n"
            "  { Desktops.PrintDoc LPT1 Note.Panel Note.Panel }\n"
            "  { Desktops.PrintDoc 12 }\n"
            "  { Desktops.PrintDoc Default \"Note.Panel\" }\n"
            "  { Desktops.PrintDoc Default @ }\n"
            "  { Probe.DumpLog log.txt } } }\n"
            "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } FinderTemplates = { } }\n"
            "Printer = { Default = PSPrinter.Install DefaultName = \"Print.ps\" }\n");
  TestSupport::RunResult r = RunHeadless("wait 3\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The marked document: none, so StoreDoc * finds nothing. Printing by name
  // opens each file; a port is missing and stops the list; a string after the
  // printer is no file name, and there is no current document: the line ends
  // with nothing printed.
  EXPECT_EQ(ReadFile(dir + "/log.txt"),
            "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\n"
            "[Document not found]\n"
            "Desktops.PrintDoc Print.ps Note.Panel Ok\n"
            "Print.ps Gone.Panel Ok\n"
            "Desktops.PrintDoc LPT1 Printer: port LPT1 not available\n"
            " no such printer\n"
            "Desktops.PrintDoc  unknown printer\n"
            "Desktops.PrintDoc \n"
            "Desktops.PrintDoc Print.ps  [no selection]\n");
  EXPECT_NE(ReadFile(dir + "/Print.ps").find("showpage"), std::string::npos);
  std::string messages;
  EXPECT_TRUE(TestSupport::RenderPs(dir + "/Print.ps", messages, false, dir + "/page.png")) << messages;
}

namespace {

// A start-up that opens the log, a tool text and the desktop My.Desk in the
// user track. The tool's lines lie at y 481 and 466.
void DeskConfig(const std::string& dir) {
  WriteFile(dir + "/Tavlin.Text",
            "System = { InitCommands = { { System.OpenLog } { System.Open Desk.Tool }\n"
            "  { Desktops.Open My.Desk } } }\n"
            "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } FinderTemplates = { } }\n");
  WriteFile(dir + "/Desk.Tool", "Desktops.OpenDoc Note.Panel\rProbe.DumpLog log.txt\r");
}

constexpr int toolLine1 = 481, toolLine2 = 466;
constexpr int deskStoreX = 38, deskStoreY = 578;           // the desktop's Store button
constexpr int gadgetCloseX = 279, gadgetStoreX = 396, gadgetBarY = 640;  // in the gadget at the star

}  // namespace

TEST_F(DesktopsRun, ADesktopStoresItsDocumentGadgetsAndOpensWithThemAgain) {
  DeskConfig(dir);
  // The star on the desktop, the document opened there as a gadget and stored
  // from its own menu bar, the desktop stored twice from its Store button,
  // then the gadget closed.
  std::string script = "wait 5\nmouse 150 650\nkey \\xa4\nwait 3\n" + Click(700, toolLine1, 'M') + "wait 3\n" +
                       Click(gadgetStoreX, gadgetBarY, 'M') + Click(deskStoreX, deskStoreY, 'M') +
                       Click(deskStoreX, deskStoreY, 'M') + Click(gadgetCloseX, gadgetBarY, 'M') +
                       "wait 3\nsnap closed.png\n" + Click(700, toolLine2, 'M') + "wait 3\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir + "/log.txt"),
            "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\n"
            "Store \"Note.Panel\"\nStore \"My.Desk\"\nStore \"My.Desk\"\n");
  EXPECT_TRUE(Exists(dir + "/Note.Panel"));
  EXPECT_TRUE(Exists(dir + "/My.Desk.Bak"));
  ASSERT_TRUE(Exists(dir + "/My.Desk"));
  // Opened again, the desktop shows the gadget where it was stored.
  r = RunHeadless("wait 5\nsnap again.png\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::Image closed, again;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/closed.png", closed));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/again.png", again));
  const int x = 250, y = 518;  // inside the document of the gadget
  EXPECT_NE(closed.Pixel(x, y), again.Pixel(x, y));
  EXPECT_EQ(again.Pixel(x, y), again.Pixel(x + 100, y + 50));  // the panel's one colour
  EXPECT_EQ(closed.Pixel(deskStoreX, 300), again.Pixel(deskStoreX, 300));  // the backdrop
  // Printed, the desktop prints its gadget, and Ghostscript renders the job.
  WriteFile(dir + "/Tavlin.Text",
            "System = { InitCommands = { { System.OpenLog } { Desktops.PrintDoc Default My.Desk }\n"
            "  { Probe.DumpLog print.txt } } }\n"
            "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } }\n"
            "Printer = { Default = PSPrinter.Install DefaultName = \"Print.ps\" }\n");
  r = RunHeadless("wait 3\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // (The finder inside the desktop may report its configuration on the way.)
  EXPECT_NE(ReadFile(dir + "/print.txt").find("Print.ps My.Desk Ok\n"), std::string::npos)
      << ReadFile(dir + "/print.txt");
  std::string messages;
  EXPECT_TRUE(TestSupport::RenderPs(dir + "/Print.ps", messages, false, dir + "/page.png")) << messages;
}

TEST_F(DesktopsRun, ALeftClickBringsACoveredDocumentGadgetToTheFront) {
  DeskConfig(dir);
  WriteFile(dir + "/Desk.Tool", "Desktops.OpenDoc (PanelDocs.NewDoc)\rDesktops.OpenDoc Calculator.Panel\r");
  // A new panel document, then the calculator over its right part; a left
  // click on the visible part of the panel document raises it.
  std::string script = "wait 5\nmouse 80 700\nkey \\xa4\nwait 2\n" + Click(700, toolLine1, 'M') +
                       "mouse 200 650\nkey \\xa4\nwait 2\n" + Click(700, toolLine2, 'M') +
                       "key \\xa5\nwait 2\nsnap before.png\n" + Click(120, 520, 'L') + "wait 2\nsnap after.png\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::Image before, after;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/before.png", before));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/after.png", after));
  const int overlapX = 320, overlapY = 607, panelX = 150, panelY = 617;
  EXPECT_NE(before.Pixel(overlapX, overlapY), before.Pixel(panelX, panelY));
  EXPECT_EQ(after.Pixel(overlapX, overlapY), after.Pixel(panelX, panelY));
}

TEST_F(DesktopsRun, TheDesktopsGrowCopyAndCloseButtons) {
  WriteFile(dir + "/Tavlin.Text",
            "System = { InitCommands = { { System.OpenLog } { Desktops.Open My.Desk } } }\n"
            "Gadgets = { Aliases = { } Documents = { } DocumentServices = { } }\n");
  // Grow covers the whole display with a copy of the desktop, Copy opens
  // another copy in its lower half, Close closes that one again.
  constexpr int buttonX = 38, closeY = 683, growY = 648, copyY = 613;
  std::string script = "wait 5\nsnap start.png\n" + Click(buttonX, growY, 'M') + "wait 3\nsnap grown.png\n" +
                       Click(buttonX, copyY, 'M') + "wait 3\nsnap copied.png\n" +
                       Click(buttonX, closeY - 384, 'M') + "wait 3\nsnap closed.png\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::Image start, grown, copied, closed;
  for (auto [name, img] : {std::pair{"start", &start}, {"grown", &grown}, {"copied", &copied}, {"closed", &closed}})
    ASSERT_TRUE(TestSupport::ReadPng(dir + "/" + name + ".png", *img)) << name;
  const int logBarX = 900, logBarY = 757;  // the log's menu bar at the start
  const unsigned menuGrey = 0xC0C0C0;
  EXPECT_EQ(start.Pixel(logBarX, logBarY), menuGrey);
  EXPECT_NE(grown.Pixel(logBarX, logBarY), menuGrey);
  // The title plate of the desktop at the top, and of the copy in the lower half.
  const int plateX = 60, plateY = 748, copyPlateY = plateY - 384;
  EXPECT_NE(grown.Pixel(plateX, copyPlateY), grown.Pixel(plateX, plateY));
  EXPECT_EQ(copied.Pixel(plateX, copyPlateY), copied.Pixel(plateX, plateY));
  EXPECT_NE(closed.Pixel(plateX, copyPlateY), closed.Pixel(plateX, plateY));
}
