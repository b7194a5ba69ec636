// The standard gadgets in whole runs of the headless program: gadgets made and
// shown by the probe, clicked, dragged and typed into from the script, their
// commands writing what their models hold into the log; the screen checked
// pixel by pixel and the printed page rendered by Ghostscript.
#include <cstdio>
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

const char* kAliases =
    "Gadgets = { Aliases = { Integer = BasicGadgets.NewInteger Boolean = BasicGadgets.NewBoolean "
    "String = BasicGadgets.NewString Button = BasicGadgets.NewButton CheckBox = BasicGadgets.NewCheckBox "
    "Slider = BasicGadgets.NewSlider TextField = TextFields.NewTextField Caption = TextFields.NewCaption } }\n";

class StdGadgetsRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Writes the start-up commands, one a line, and the aliases.
  void Config(const std::string& commands) {
    std::string groups, line;
    for (char c : commands) {
      if (c != '\n') {
        line += c;
        continue;
      }
      groups += "    { " + line + " }\n";
      line.clear();
    }
    WriteFile(Path("Tavlin.Text"), "System = {\n  InitCommands = {\n" + groups + "  }\n}\n" + kAliases +
                                       "Printer = { Default = PSPrinter.Install }\n");
  }
  TestSupport::Image Snap(const std::string& name) {
    TestSupport::Image img;
    EXPECT_TRUE(TestSupport::ReadPng(Path(name), img)) << name;
    if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS")) {
      std::string cmd = "cp '" + Path(name) + "' '" + keep + "/stdgadgets_" + name + "'";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
    return img;
  }
};

// Gadgets on models: a check box on a Boolean, two radio boxes on an Integer,
// a slider and a progress meter on one Integer, a text field on a String and
// a button that writes the log into a file.
const char* kPanel =
    "Probe.New MB Boolean\nProbe.New MI Integer\nProbe.New MS2 Integer\nProbe.New MS String\n"
    "Probe.New C CheckBox\nProbe.Link C Model MB\nProbe.Set C Cmd s \"Probe.Get MB Value\"\n"
    "Probe.New K0 CheckBox\nProbe.New K1 CheckBox\nProbe.Link K0 Model MI\nProbe.Link K1 Model MI\n"
    "Probe.Set K1 SetVal i 1\nProbe.Set K1 Cmd s \"Probe.Get MI Value\"\n"
    "Probe.New S Slider\nProbe.Link S Model MS2\nProbe.Set S Cmd s \"Probe.Get MS2 Value\"\n"
    "Probe.New P ProgressMeters.NewFrame\nProbe.Link P Model MS2\n"
    "Probe.New T TextField\nProbe.Link T Model MS\nProbe.Set T Cmd s \"Probe.Get MS Value\"\n"
    "Probe.New D Button\nProbe.Set D Caption s Dump\nProbe.Set D Cmd s \"Probe.DumpLog log.txt\"\n"
    "Probe.Show C 100 600\nProbe.Show K0 140 600\nProbe.Show K1 170 600\nProbe.Show S 220 560\n"
    "Probe.Show P 300 600\nProbe.Show T 100 500\nProbe.Show D 100 400\n";

TEST_F(StdGadgetsRunTest, ClicksDragsAndTypingReachTheModels) {
  Config(kPanel);
  const std::string drag = "mouse 235 589\nwait 2\nmouse 235 589 M\nmouse 235 620 M\nmouse 235 640 M\nmouse 235 640\nwait 2\n";
  const std::string script = "wait 3\n" + Click(110, 610, 'M') + Click(180, 610, 'M') + drag + Click(110, 510, 'L') +
                             "key Hi\\r\nwait 10\n" + Click(110, 410, 'M') + "wait 2\nsnap a.png\nclose\n";
  TestSupport::RunResult r = TestSupport::RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = ReadFile(Path("log.txt"));
  const std::string tail = "MB.Value 7 TRUE 0\nMI.Value 3 1 0\nMS2.Value 3 100 0\nMS.Value 2 \"Hi\" 0\n";
  ASSERT_GE(log.size(), tail.size()) << log;
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
  TestSupport::Image img = Snap("a.png");
  ASSERT_GT(img.width, 0);
  // The radio box on shows its raised inner square, the other only its
  // sunken face; the meter on the slider's model is filled to its end.
  const unsigned face = img.Pixel(150, 610), inner = img.Pixel(180, 610);
  EXPECT_NE(face, inner);
  EXPECT_EQ(img.Pixel(480, 603), img.Pixel(310, 603));  // the meter's bar, red from end to end
  EXPECT_EQ(img.Pixel(310, 603), 0xFF0000u);
}

TEST_F(StdGadgetsRunTest, ThePrintedPageRendersInGhostscript) {
  Config(std::string(kPanel) + "Probe.Set MI Value i 1\nProbe.Set T Value s Printed\n"
                                "Probe.Print page.ps C K0 K1 S P T D\nProbe.DumpLog log.txt\n");
  TestSupport::RunResult r = TestSupport::RunHeadless("wait 2\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  const std::string ps = ReadFile(Path("page.ps"));
  ASSERT_EQ(ps.substr(0, 2), "%!");
  EXPECT_NE(ps.find("Printed"), std::string::npos);
  EXPECT_NE(ps.find("Dump"), std::string::npos);
  const std::string cmd = "cd '" + dir + "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -sPAPERSIZE=a4 -r30 "
                          "-sOutputFile=page.png page.ps 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string messages;
  char buf[256];
  while (fgets(buf, sizeof buf, p) != nullptr) messages += buf;
  EXPECT_EQ(pclose(p), 0) << messages;
  EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
  TestSupport::Image img = Snap("page.png");
  EXPECT_GT(img.width, 0);
  // Something other than white was printed.
  bool ink = false;
  for (int y = 0; y < img.height && !ink; ++y)
    for (int x = 0; x < img.width && !ink; ++x) ink = img.Pixel(x, y) != 0xFFFFFFu;
  EXPECT_TRUE(ink);
}

}  // namespace
