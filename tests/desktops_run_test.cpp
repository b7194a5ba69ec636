// Documents in the real program: opened by Desktops.OpenDoc, stored, renamed
// through the name plate and closed from the buttons of their menu bars.
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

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

TEST(DesktopsRun, TheStoreButtonWritesTheFileAndKeepsTheOldOneAsBackup) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  RunOnNote(dir, "wait 5\n" + Click(storeX, barY, 'M') + "wait 3\n" + Click(storeX, barY, 'M'));
  EXPECT_TRUE(Exists(dir + "/Note.Panel"));
  EXPECT_TRUE(Exists(dir + "/Note.Panel.Bak"));
  std::string doc = ReadFile(dir + "/Note.Panel");
  // The document header names the panel document generator.
  EXPECT_EQ(doc.substr(2, 17), std::string("PanelDocs.NewDoc\0", 17));
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

TEST(DesktopsRun, TypingIntoThePlateRenamesTheDocumentWhenEditingEnds) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  // Five backspaces remove "Panel"; the neutralise key ends the editing.
  RunOnNote(dir, "wait 5\n" + Click(plateEnd, barY, 'L') + "key \\x7f\\x7f\\x7f\\x7f\\x7fText\\r\n" +
                     "wait 14\nkey \\xa5\nwait 3\n" + Click(storeX, barY, 'M'));
  EXPECT_TRUE(Exists(dir + "/Note.Text"));
  EXPECT_FALSE(Exists(dir + "/Note.Panel"));
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

TEST(DesktopsRun, TheCloseButtonClosesTheViewerAndItsStoreButtonIsGone) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  // After Close, the click on the Store button's place reaches the tool text.
  RunOnNote(dir, "wait 5\n" + Click(closeX, barY, 'M') + "wait 3\n" + Click(storeX, barY, 'M'));
  EXPECT_FALSE(Exists(dir + "/Note.Panel"));
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

TEST(DesktopsRun, PrintDocReportsEachDocumentAndGhostscriptRendersTheJob) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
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
  const std::string cmd = "cd '" + dir + "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -sPAPERSIZE=a4 -r30 "
                          "-sOutputFile=page.png Print.ps 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string messages;
  char buf[256];
  while (fgets(buf, sizeof buf, p) != nullptr) messages += buf;
  EXPECT_EQ(pclose(p), 0) << messages;
  EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
  std::string rm = "rm -rf '" + dir + "'";
  if (std::system(rm.c_str()) != 0) {
  }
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

TEST(DesktopsRun, ADesktopStoresItsDocumentGadgetsAndOpensWithThemAgain) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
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
  std::string rm = "rm -rf '" + dir + "'";
  if (std::system(rm.c_str()) != 0) {
  }
}
