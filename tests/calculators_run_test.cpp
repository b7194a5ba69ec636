// The calculators in whole runs of the headless program: expressions
// calculated from the start-up, keys pressed on a pocket calculator's engine,
// and both calculator panels on the screen, clicked and typed into, read back
// with the probe and looked at in snapshots.
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

class CalculatorsRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Runs the program with these command lines at its start and gives the log.
  std::string RunCommands(const std::string& commands, const std::string& script = "wait 2\nclose\n") {
    WriteFile(Path("Tavlin.Text"),
              TestSupport::InitCommands(commands + "Probe.DumpLog l.txt\n") + "Gadgets = { Aliases = { } }\n");
    TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFile(Path("l.txt"));
  }
};

const char* kBanner = "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\n";

TEST_F(CalculatorsRunTest, CalculateWritesValuesAndErrors) {
  const std::string log = RunCommands(
      "Calculator.Calculate 2 + 3 * 4 ~\n"
      "Calculator.Fraction 3\n"
      "Calculator.Calculate sqrt ( 16 + 9 ) / 3 ~\n"
      "Calculator.Calculate 2 % 3 ~\n"
      "Calculator.Calculate ( 1 ~\n");
  EXPECT_EQ(log, std::string(kBanner) +
                     "  14.00000000\n"
                     "  1.667\n"
                     "\"%\" is an unknown operator\n"
                     "unmatched brackets\n");
}

TEST_F(CalculatorsRunTest, KeysOnThePocketCalculatorsEngine) {
  const std::string log = RunCommands(
      "Probe.New E CalculatorGadgets.NewEngine\n"
      "Probe.Set E Calculator.1 b Yes\n"
      "Probe.Set E Calculator.6 b Yes\n"
      "Probe.Set E Calculator.sqrt b Yes\n"
      "Probe.Get E Value\n"
      "Probe.Set E Calculator.STORE b Yes\n"
      "Probe.Set E Calculator.NEG b Yes\n"
      "Probe.Get E Value\n"
      "Probe.Get E Memory\n"
      "Probe.Set E Base i 16\n"
      "Probe.Set E Calculator.RESTORE b Yes\n"
      "Probe.Get E Value\n"
      "Probe.Get E Calculator.RESTORE\n"
      "Probe.Get E Gen\n");
  EXPECT_EQ(log, std::string(kBanner) +
                     "Desktop Calculator V 1.1\n"
                     "E.Calculator.1 set 0\n"
                     "E.Calculator.6 set 0\n"
                     "E.Calculator.sqrt set 0\n"
                     "E.Value 2 \"                       4\" 0\n"
                     "E.Calculator.STORE set 0\n"
                     "E.Calculator.NEG set 0\n"
                     "E.Value 2 \"                      -4\" 0\n"
                     "E.Memory 7 TRUE 0\n"
                     "E.Base set 0\n"
                     "E.Calculator.RESTORE set 0\n"
                     "E.Value 2 \"                00000004\" 0\n"
                     "E.Calculator.RESTORE 7 TRUE 0\n"
                     "E.Gen 2 \"CalculatorGadgets.NewEngine\" 0\n");
}

// The pocket calculator shown with its bottom left corner at (10, 300): the
// centre of the key in column c of row r (row 0 the radio buttons).
std::string Key(int c, int r) {
  constexpr int top = 300 + 225, left = 10;
  return TestSupport::Click(left + 10 + 40 * c + 18, top - 65 - 25 * r + 11, 'M');
}

// A probe button at (x, 50) that runs one command when clicked.
std::string ProbeButton(const char* name, int x, const char* cmd) {
  return std::string("Probe.New ") + name + " BasicGadgets.NewButton\nProbe.Set " + name + " Cmd s \"" + cmd +
         "\"\nProbe.Show " + name + " " + std::to_string(x) + " 50\n";
}

TEST_F(CalculatorsRunTest, BothCalculatorPanelsOnTheScreen) {
  const std::string setup =
      "Probe.OpenDoc C Calculator.Panel\nProbe.Show C 10 300\n"
      "Probe.New H HPCalc.New\nProbe.Show H 290 300\n" +
      ProbeButton("B1", 10, "Probe.Find D C Display") + ProbeButton("B2", 60, "Probe.Get D Value") +
      ProbeButton("B3", 110, "Probe.Find M H CM") + ProbeButton("B4", 160, "Probe.Get M S0") +
      ProbeButton("B5", 210, "Probe.Find I H Input") + ProbeButton("B6", 260, "Probe.Get I Value") +
      ProbeButton("B7", 310, "Probe.Get M Status") + ProbeButton("B8", 360, "Probe.DumpLog l.txt");
  std::string script = "wait 3\n";
  // 1 6 sqrt + 2 = on the pocket calculator.
  script += Key(0, 4) + Key(2, 3) + Key(2, 1) + Key(3, 5) + Key(1, 4) + Key(2, 5);
  // 3 4 + typed into the stack calculator's input field, then return.
  script += TestSupport::Click(320, 330, 'L') + "key 3 4 +\\r\nwait 20\n";
  for (int x : {10, 60, 110, 160, 210, 260, 310, 360}) script += TestSupport::Click(x + 20, 65, 'M');
  script += "wait 2\nsnap calculators.png\nclose\n";
  const std::string log = RunCommands(setup, script);
  const std::string tail =
      "D.Value 2 \"                       6\" 0\n"
      "M.S0 2 \"7\" 0\n"
      "I.Value 2 \"\" 0\n"
      "M.Status 2 \"done\" 0\n";
  ASSERT_GE(log.size(), tail.size()) << log;
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(Path("calculators.png"), img));
  TestSupport::KeepSnapshot(Path("calculators.png"));
}

TEST_F(CalculatorsRunTest, BothCalculatorsOpenAsDocuments) {
  const std::string log = RunCommands("Desktops.OpenDoc Calculator.Panel\nHPCalc.Open\n",
                                      "wait 5\nsnap documents.png\nclose\n");
  EXPECT_NE(log.find("Desktop Calculator V 1.1\nHPCalc 2.04\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("rror"), std::string::npos) << log;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(Path("documents.png"), img));
  EXPECT_EQ(img.width, 1024);
}

}  // namespace
