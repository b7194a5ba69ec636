// Gadgets in the real program: the test probe drives test gadgets by name
// from the start-up commands and the log shows what they answered.
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

// Drives the program only through its configuration: the commands run at start-up, and the checks
// then read the log and the stored file they leave in a fresh directory. A failed ASSERT returns
// early and leaves that directory behind.
TEST(GadgetsRun, TheProbeMakesSetsGetsLinksStoresAndLoadsGadgets) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  // The order matters. F and M must exist before they are set or linked, F.Bin must be stored
  // before G loads it, and the log is dumped last so that it holds every earlier answer.
  const char* const commands[] = {
      "Probe.New F TestGadgets.NewFrame", "Probe.New M Model",
      "Probe.Set F Name s Face",          "Probe.Set F Count i 7",
      "Probe.Set F Ratio r 0.5",          "Probe.Set F Big l 2.25",
      "Probe.Set F On b TRUE",            "Probe.Set F Ch c x",
      "Probe.Get F Name",                 "Probe.Get F Count",
      "Probe.Get F Ratio",                "Probe.Get F On",
      "Probe.Get F Ch",                   "Probe.Get F Gen",
      "Probe.Get F Nothing",              "Probe.Link F Model M",
      "Probe.Link F Model NIL",           "Probe.Store F.Bin F",
      "Probe.New G TestGadgets.NewFrame", "Probe.Load F.Bin G",
      "Probe.Get G Count",                "Probe.Get G Name",
      "Probe.New X System.Watch",         "Probe.DumpLog log.txt",
  };
  std::string groups;
  for (const char* c : commands) groups += std::string("    { ") + c + " }\n";
  // The alias lets "Probe.New M Model" name its generator indirectly, while F and G name theirs in
  // full.
  WriteFile(dir + "/Tavlin.Text", "System = {\n  InitCommands = {\n" + groups +
                                      "  }\n}\nGadgets = { Aliases = { Model = TestGadgets.NewModel } }\n");
  TestSupport::RunResult r = RunHeadless("wait 2\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // An answer to Get is the attribute's class, its value and the result: "F.Count 3 7 0" is class
  // 3, value 7, result 0. The unknown attribute Nothing gives class 0, no value and -1. G was
  // never set, so its 7 and "Face" can only come from F.Bin.
  EXPECT_EQ(ReadFile(dir + "/log.txt"),
            "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\n"
            "F.Name set 0\n"
            "F.Count set 0\n"
            "F.Ratio set 0\n"
            "F.Big set 0\n"
            "F.On set 0\n"
            "F.Ch set 0\n"
            "F.Name 2 \"Face\" 0\n"
            "F.Count 3 7 0\n"
            "F.Ratio 5 0.5 0\n"
            "F.On 7 TRUE 0\n"
            "F.Ch 6 x 0\n"
            "F.Gen 2 \"TestGadgets.NewFrame\" 0\n"
            "F.Nothing 0  -1\n"
            "F.Model link 0\n"
            "F.Model link 0\n"
            "G.Count 3 7 0\n"
            "G.Name 2 \"Face\" 0\n"
            "Call error: Error loading command System.Watch\n");
  // The frame's own data: 40 by 30 at 0, 0, no links, no model, then its list.
  std::string bin = ReadFile(dir + "/F.Bin");
  ASSERT_GE(bin.size(), 20u);
  // Pairs of bytes, low byte first: 0, 0, 0x28 = 40, 0x1e = 30, -1, then four bytes of state and
  // the marker 1. The length 16 is given because the string would otherwise end at its first zero
  // byte.
  EXPECT_EQ(bin.substr(0, 16), std::string("\0\0\0\0\x28\0\x1e\0\xff\xff\0\0\0\0\x01\0", 16));
  // The model reads -1 because the link to M was set to NIL before the store. The literal is split
  // since C is a hex digit and would join the escape before it.
  EXPECT_EQ(bin.substr(16, 3), std::string("\xff\xff" "C", 3));
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

TEST(GadgetsRun, TheStandardHandlerPrintsTheOutlineOfAFrame) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  WriteFile(dir + "/Tavlin.Text",
            "System = { InitCommands = {\n"
            "  { Probe.New F TestGadgets.NewFrame }\n"
            "  { Probe.Set F Count i 1 }\n"
            "  { Probe.Print page.ps F }\n"
            "  { Probe.DumpLog log.txt }\n"
            "} }\nPrinter = { Default = PSPrinter.Install }\n");
  TestSupport::RunResult r = RunHeadless("wait 2\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // A HALT is reported on the error output and need not change the exit status, so it is looked
  // for separately.
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  std::string ps = ReadFile(dir + "/page.ps");
  EXPECT_EQ(ps.substr(0, 2), "%!") << ps.substr(0, 200);
  EXPECT_NE(ps.find("showpage"), std::string::npos);
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

// A command clicked in the probe's panel finds the panel's children by name,
// as in any panel: the button lists the directory into the list named L.
TEST(GadgetsRun, CommandsInTheProbesPanelFindItsChildren) {
  std::string dir = TestSupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  WriteFile(dir + "/Apple.Text", "a");
  WriteFile(dir + "/Berry.Text", "b");
  const char* const commands[] = {
      "Probe.New L Lists.NewList",
      "Probe.Set L Name s L",
      "Probe.New B BasicGadgets.NewButton",
      "Probe.Set B Cmd s \"Lists.Directory '*.Text' L\"",
      "Probe.New S BasicGadgets.NewButton",
      "Probe.Set S Cmd s \"Probe.Store L.Bin L\"",
      "Probe.Show L 100 400 120 100",
      "Probe.Show B 300 400",
      "Probe.Show S 400 400",
  };
  std::string groups;
  for (const char* c : commands) groups += std::string("    { ") + c + " }\n";
  WriteFile(dir + "/Tavlin.Text", "System = {\n  InitCommands = {\n    { System.OpenLog }\n" + groups +
                                      "  }\n}\nGadgets = { Aliases = { } Documents = { } DocumentServices = { } }\n");
  // Each click lands 20 right of and 15 above the position its button was shown at: 320, 415 for B
  // at 300, 400. B must come first, as S stores the list that B fills.
  std::string script = "wait 3\n" + TestSupport::Click(320, 415, 'M') + TestSupport::Click(420, 415, 'M') + "close\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string list = ReadFile(dir + "/L.Bin");
  // The configuration file matches '*.Text' too, so it is listed third. The 33 bytes are 11 + 11 +
  // 11, without the last name's closing zero.
  EXPECT_NE(list.find(std::string("Apple.Text\0Berry.Text\0Tavlin.Text\0", 33)), std::string::npos) << list;
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}
