// The hypertext tools in the real program, on a page of links to files of two
// schemes, some visited: the index of its links grouped by scheme, looking at
// a link, making a link of a selected word, fetching documents into files and
// the history of a page reached by a link.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>

#include "hypertext/HyperDocs.hpp"
#include "tests/HyperDocsFixture.hpp"
#include "tests/TextOf.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

class HyperDocToolsRunTest : public HyperDocsTest {
 protected:
  static constexpr const char* kSchemes =
      "LinkSchemes = { file = HyperDocs.NewLinkScheme local = HyperDocs.NewLinkScheme }\n"
      "NetSystem = { KeepURLs = Yes }\n"
      "Gadgets = { Aliases = { } Documents = { } DocumentServices = { file = HyperDocs.NewDoc } }\n";

  void SetUp() override {
    HyperDocsTest::SetUp();
    Configure(kSchemes);
    Restart();
  }
  // A link in W: its label coloured by the key's visited state, its control.
  static void Link(Texts::Writer& W, const char* label, LONGINT key) {
    Texts::SetColor(W, BYTE(HyperDocs::Visited(key) ? HyperDocs::oldLinkC : HyperDocs::linkC));
    Texts::WriteString(W, label);
    Texts::WriteObj(W, HyperDocs::LinkControl(key));
    Texts::SetColor(W, 15);
  }
  static void Store(Texts::Text T, const char* name) {
    Files::File f = Files::New(name);
    LONGINT len = 0;
    Texts::Store(T, f, 0, len);
    Files::Register(f);
  }
};

// The page fills the user track: its lines start at y 734 and go down by 17.
int LineY(int n) { return 734 - (n - 1) * 17; }

// A drag with the right key along a line, selecting from x0 to x1.
std::string Select(int x0, int x1, int y) {
  std::string a = std::to_string(x0) + " " + std::to_string(y), b = std::to_string(x1) + " " + std::to_string(y);
  return "mouse " + a + "\nwait 2\nmouse " + a + " R\nmouse " + b + " R\nmouse " + b + "\nwait 3\n";
}
std::string Mark(int x, int y) {
  return "mouse " + std::to_string(x) + " " + std::to_string(y) + "\nwait 2\nkey \\xA4\nwait 2\n";
}
std::string RunLine(int line) { return Click(40, LineY(line), 'M') + "wait 10\n"; }

TEST_F(HyperDocToolsRunTest, IndexInspectApplyFetchAndHistory) {
  WriteFile(dir + "/Alpha.Text", "Alpha page\rHyperDocTools.History *\rProbe.DumpText history.txt\r");
  const LONGINT alpha = HyperDocs::BuildKey(nullptr, "Alpha.Text");
  const LONGINT beta = HyperDocs::BuildKey(nullptr, "file:Beta.Text");
  const LONGINT gamma = HyperDocs::RegisterLink("local:gamma");
  const LONGINT delta = HyperDocs::RegisterLink("local:delta");
  HyperDocs::SetVisited(delta);
  Texts::Text T = TextOf("Links: ");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Link(W, "alpha", alpha);
  Texts::WriteString(W, " ");
  Link(W, "gamma", gamma);
  Texts::WriteString(W, " ");
  Link(W, "beta", beta);
  Texts::WriteString(W, " ");
  Link(W, "delta", delta);
  Texts::WriteString(W,
                     "\rHyperDocTools.LinkIndex\rHyperDocTools.Inspect\rHyperDocTools.LinkInfo\r"
                     "HyperDocTools.Apply Alpha.Text Start R\r"
                     "HyperDocTools.Fetch Alpha.Text => got1.bin local:delta => got2.bin Beta.Text got3.bin\r");
  Texts::Append(T, W.buf);
  Store(T, "Links.Text");
  HyperDocs::FreeMod();
  WriteFile(dir + "/Cmds.Text", "Probe.DumpText index.txt\rProbe.DumpText history.txt\rProbe.DumpLog log.txt\r");
  WriteFile(dir + "/Tavlin.Text", TestSupport::InitCommands("TextDocs.ReplaceSystemEditor\nSystem.Open Cmds.Text\n"
                                                            "Desktops.OpenDoc Links.Text\n") +
                                      kSchemes);
  auto cmd = [](int line) { return Click(680, LineY(line), 'M') + "wait 10\n"; };
  std::string script =
      "wait 10\n" + Mark(300, LineY(1)) + RunLine(2) + "snap index.png\n" +  // the index over the page
      Mark(300, 300) + cmd(1) + Click(128, 724, 'M') + "wait 10\n" +          // dumped and closed
      Select(100, 130, LineY(1)) + RunLine(3) + RunLine(4) +                // gamma inspected
      Select(21, 50, LineY(1)) + RunLine(5) + "snap applied.png\n" + RunLine(3) +  // Links made a link
      RunLine(6) +                                                           // three fetches
      Click(65, LineY(1), 'M') + "wait 10\n" + Mark(300, LineY(1)) + RunLine(2) +  // alpha followed
      "snap history.png\n" + Mark(300, 300) + cmd(2) + cmd(3);
  TestSupport::RunResult r = RunHeadless(script + "close\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  TestSupport::KeepSnapshot(dir + "/index.png");
  // The index: the groups in the order their schemes first appear, each
  // entry the label and the URL.
  EXPECT_EQ(ReadFile(dir + "/index.txt"),
            "file\n\nalpha\tfile:Alpha.Text\nbeta\tfile:Beta.Text\n\n"
            "local\n\ngamma\tlocal:gamma\ndelta\tlocal:delta\n\n");
  // The labels are drawn in the link colours: delta was visited.
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/index.png", img));
  auto inks = [&](int x0, int x1, int y0, int y1) {
    std::set<unsigned> c;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) c.insert(img.Pixel(x, y));
    return c;
  };
  const std::set<unsigned> gammaInk = inks(20, 60, 560, 572), deltaInk = inks(20, 55, 543, 555);
  EXPECT_GT(gammaInk.size(), 1u);
  EXPECT_NE(gammaInk, deltaInk);
  const std::string log = ReadFile(dir + "/log.txt");
  for (const char* line : {"Link: local:gamma\n", "Doc-Type: application/tavlindoc\nDoc-Size: 0\n",
                           "Link: file:Alpha.Text\nLabel: Start\n", "file:Alpha.Text => got1.bin\n",
                           "file:local:delta => got2.bin\n failed\n", "file:Beta.Text => got3.bin\n failed\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  EXPECT_EQ(ReadFile(dir + "/got1.bin"), ReadFile(dir + "/Alpha.Text"));
  struct stat st{};
  EXPECT_NE(stat((dir + "/got2.bin").c_str(), &st), 0);
  // The page reached by following alpha: its history goes back to the list.
  EXPECT_EQ(ReadFile(dir + "/history.txt"), "\"file:Alpha.Text\"\n\"file:Links.Text\"\n");
}

}  // namespace
