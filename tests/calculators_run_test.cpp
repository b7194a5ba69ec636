// The calculators in whole runs of the headless program: expressions
// calculated from the start-up, and keys pressed on a pocket calculator's
// engine, read back from the log with the probe.
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

class CalculatorsRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Runs the program with these command lines at its start and gives the log.
  std::string RunCommands(const std::string& commands) {
    std::string groups;
    std::string line;
    for (char c : commands) {
      if (c == '\n') {
        groups += "    { " + line + " }\n";
        line.clear();
      } else {
        line += c;
      }
    }
    WriteFile(Path("Tavlin.Text"),
              "System = {\n  InitCommands = {\n" + groups + "    { Probe.DumpLog l.txt }\n  }\n}\n"
              "Gadgets = { Aliases = { } }\n");
    TestSupport::RunResult r = TestSupport::RunHeadless("wait 2\nclose\n", dir);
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

}  // namespace
