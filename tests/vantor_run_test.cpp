// The inspector in whole runs of the headless program: a gadget inspected
// through the star marker, a value edited in the form and applied, read back
// with the probe; the component, library and library editor views on the
// screen, for a look by eye (TAVLIN_KEEP_SNAPSHOTS=DIR keeps the PNGs).
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

// An inspector document opens at the top of the system track, or of the
// user track when it is wider: a point of its panel given from the panel's
// top left corner.
constexpr int kSystem = 640, kUser = 0, kTop = 768 - 20;
std::string InPanel(int left, int x, int y, char key) { return Click(left + x, kTop - y, key); }

class VantorRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Runs the program with these commands at its start and the script.
  TestSupport::RunResult RunWith(const std::string& commands, const std::string& script, bool aliases = true) {
    WriteFile(Path("Tavlin.Text"),
              TestSupport::InitCommands(commands) + "Gadgets = { Aliases = { " +
                  (aliases ? "Integer = BasicGadgets.NewInteger Real = BasicGadgets.NewReal "
                             "String = BasicGadgets.NewString Boolean = BasicGadgets.NewBoolean"
                           : "") +
                  " } }\n");
    TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }

  void Keep(const std::string& png) {
    TestSupport::Image img;
    ASSERT_TRUE(TestSupport::ReadPng(Path(png), img)) << png;
    TestSupport::KeepSnapshot(Path(png));
  }
};

// A probe button at (x, 100) that runs one command when clicked.
std::string ProbeButton(const char* name, int x, const char* caption, const char* cmd) {
  return std::string("Probe.New ") + name + " BasicGadgets.NewButton\nProbe.Set " + name + " Caption s " +
         caption + "\nProbe.Set " + name + " Cmd s \"" + cmd + "\"\nProbe.Show " + name + " " +
         std::to_string(x) + " 100\n";
}

// Without the aliases of the value models the present values cannot be
// held for comparing: nothing is written then.
TEST_F(VantorRunTest, InspectEditApplyAndReadBack) {
  const std::string setup = "Probe.New B BasicGadgets.NewButton\nProbe.Set B Caption s Hi\nProbe.Show B 100 100\n" +
                            ProbeButton("I", 200, "Inspect", "Vantor.Inspect") +
                            ProbeButton("G", 260, "Get", "Probe.Get B Caption") +
                            ProbeButton("D", 320, "Dump", "Probe.DumpLog l.txt");
  std::string script = "wait 3\nmouse 110 110\nwait 2\nkey \\xA4\nwait 3\n";  // the star on B
  script += Click(220, 115, 'M');                                            // Vantor.Inspect
  script += "wait 5\n";
  script += InPanel(kSystem, 260, 152, 'L') + "key  there\nwait 10\n";  // into the "Caption" field
  script += InPanel(kSystem, 351, 86, 'M') + "wait 5\n";               // [Apply]
  script += InPanel(kSystem, 188, 49, 'M') + "wait 5\n";               // the definition button
  script += Click(280, 115, 'M') + "wait 3\n" + Click(340, 115, 'M') + "wait 3\n";
  script += "snap inspector-attributes.png\nclose\n";
  for (bool aliases : {true, false}) {
    RunWith(setup, script, aliases);
    const std::string log = ReadFile(Path("l.txt"));
    const std::string caption = aliases ? "\"Hi there\"" : "\"Hi\"";
    EXPECT_NE(log.find("Vantor 1.2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Delvin"), std::string::npos) << log;
    EXPECT_NE(log.find("B.Caption 2 " + caption + " 0\n"), std::string::npos) << log;
    if (aliases) Keep("inspector-attributes.png");
  }
}

TEST_F(VantorRunTest, ComponentsOfAPanelOnTheScreen) {
  const std::string setup = "Probe.New B BasicGadgets.NewButton\nProbe.Set B Caption s Hi\nProbe.Show B 100 100\n" +
                            ProbeButton("I", 200, "Inspect", "Vantor.Inspect") +
                            "Probe.New F TextFields.NewTextField\nProbe.Set F Value s text\nProbe.Show F 100 160\n"
                            "Probe.New C TextFields.NewCaption\nProbe.Set C Value s Caption\nProbe.Show C 300 160\n";
  std::string script = "wait 3\nmouse 400 400\nwait 2\nkey \\xA4\nwait 3\n";  // the star on the probe's panel
  script += Click(220, 115, 'M') + "wait 5\n";
  script += InPanel(kSystem, 188, 49, 'M') + "wait 5\n";  // [Comp]
  script += "snap inspector-components.png\nclose\n";
  RunWith(setup, script);
  Keep("inspector-components.png");
}

TEST_F(VantorRunTest, LibraryAndLibraryEditorOnTheScreen) {
  std::string script = "wait 5\nsnap inspector-library.png\n";
  script += InPanel(kUser, 352, 49, 'M') + "wait 5\n";  // [Editor]
  script += InPanel(kUser, 275, 151, 'M') + "wait 5\n";  // the object button "Text"
  script += "snap inspector-editor.png\nclose\n";
  RunWith("Vantor.Inspect Icons.Lib\n", script);
  Keep("inspector-library.png");
  Keep("inspector-editor.png");
}

}  // namespace
