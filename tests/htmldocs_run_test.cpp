// HTML pages in the real program: a local page opened at start-up is laid
// out in the background; a link into the page scrolls to its anchor and Back
// returns to where the view stood; a link to another page replaces the page
// in its viewer and Back brings it again; the source of a page is shown.
#include <gtest/gtest.h>

#include <string>

#include "tests/HTMLFixture.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

// The page fills the user track below its menu bar, 20 pixels a line: the
// address at 733, then the links, then the commands.
constexpr int kLinks = 713, kDump1 = 693, kDump3 = 673;
// The other page: its address, its text, then the commands.
constexpr int kOtherDump = 693, kOtherBack = 673;
constexpr int kBackButton[2] = {285, 758};

// Marks the page viewer, away from the part of it that is compared.
std::string Mark() { return "mouse 620 300\nwait 2\nkey \\xA4\nwait 2\n"; }
// Moves the pointer off the page before a snapshot.
std::string Snap(const std::string& name) { return "mouse 800 300\nwait 2\nsnap " + name + "\n"; }

bool SamePage(const TestSupport::Image& a, const TestSupport::Image& b) {
  for (int y = 100; y < 740; y += 3)
    for (int x = 20; x < 600; x += 3)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

TEST_F(HTMLTest, PagesAreLaidOutLinksFollowedAndBackReturns) {
  std::string page =
      "<a href=\"#end\">jump</a> <a href=\"Other.html\">other</a><br>\n"
      "Probe.DumpText s1.txt<br>\nProbe.DumpText s3.txt<br>\n";
  for (int i = 0; i < 120; ++i) page += "filler line " + std::to_string(i) + "<br>\n";
  page += "<a name=\"end\">here</a> the end\n";
  WriteFile(dir + "/Page.html", page);
  WriteFile(dir + "/Other.html", "The other page<br>\nProbe.DumpText s2.txt<br>\nHyperDocs.Back\n");
  HyperDocs::FreeMod();
  ::unlink((dir + "/URL.DB").c_str());
  WriteFile(dir + "/Tavlin.Text",
            TestSupport::InitCommands("TextDocs.ReplaceSystemEditor\nSystem.OpenLog\nDesktops.OpenDoc Page.html\n") +
                kHTMLConfig);
  std::string script = "wait 20\n" + Mark() + Click(40, kDump1, 'M') + "wait 5\n" + Snap("before.png") +
                       Click(25, kLinks, 'M') + "wait 5\n" + Snap("jumped.png") +
                       Click(kBackButton[0], kBackButton[1], 'M') + "wait 10\n" + Snap("back.png") +
                       Click(75, kLinks, 'M') + "wait 20\n" + Mark() + Click(40, kOtherDump, 'M') + "wait 5\n" +
                       Click(40, kOtherBack, 'M') + "wait 20\n" + Mark() + Click(40, kDump3, 'M') +
                       "wait 5\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  std::string s1 = ReadFile(dir + "/s1.txt");
  EXPECT_EQ(s1.substr(0, 54), "URL: \"file:Page.html\"\njumpother\nProbe.DumpText s1.txt\n") << s1;
  EXPECT_NE(s1.find("filler line 119\nhere the end"), std::string::npos);
  TestSupport::Image before, jumped, back;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/before.png", before));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/jumped.png", jumped));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/back.png", back));
  EXPECT_FALSE(SamePage(before, jumped));
  EXPECT_TRUE(SamePage(before, back));
  TestSupport::KeepSnapshot(dir + "/jumped.png");
  EXPECT_NE(ReadFile(dir + "/s2.txt").find("The other page\nProbe.DumpText s2.txt"), std::string::npos);
  EXPECT_EQ(ReadFile(dir + "/s3.txt"), s1);
}

TEST_F(HTMLTest, ShowLaysOutTheMarkedTextBeforeItIsShown) {
  WriteFile(dir + "/Src.Text", "HTMLDocs.Show\r<h1>Shown</h1><p>from a text &amp; more\rProbe.DumpText s1.txt\r");
  WriteFile(dir + "/Tavlin.Text",
            TestSupport::InitCommands("TextDocs.ReplaceSystemEditor\nSystem.OpenLog\nDesktops.OpenDoc Src.Text\n") +
                kHTMLConfig);
  // The text document's first line is at 734; the page opens below it, its
  // last line (with the command) at 452.
  std::string script = "wait 10\nmouse 620 600\nwait 2\nkey \\xA4\nwait 2\n" + Click(40, 734, 'M') +
                       "wait 10\nmouse 620 300\nwait 2\nkey \\xA4\nwait 2\n" + Click(200, 452, 'M') +
                       "wait 5\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir + "/s1.txt"), "URL: \"\"\nHTMLDocs.Show \n\nShown\n\nfrom a text & more Probe.DumpText s1.txt");
}

TEST_F(HTMLTest, ShowHTMLShowsTheSourceOfALocalPage) {
  WriteFile(dir + "/Page.html",
            "HTMLDocs.ShowHTML<br>\n<h1>Head</h1>\r\n<p>a &amp; b\n<!--\nProbe.DumpText s1.txt\n-->\n");
  HyperDocs::FreeMod();
  ::unlink((dir + "/URL.DB").c_str());
  WriteFile(dir + "/Tavlin.Text",
            TestSupport::InitCommands("TextDocs.ReplaceSystemEditor\nSystem.OpenLog\nDesktops.OpenDoc Page.html\n") +
                kHTMLConfig);
  // The page's command line stands where the links stand above; the source
  // opens below the page, its comment's command at 182.
  std::string script = "wait 20\n" + Mark() + Click(40, kLinks, 'M') + "wait 10\n" + Snap("source.png") +
                       "mouse 620 150\nwait 2\nkey \\xA4\nwait 2\n" + Click(40, 182, 'M') + "wait 5\nclose\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::KeepSnapshot(dir + "/source.png");
  EXPECT_EQ(ReadFile(dir + "/s1.txt"),
            "HTMLDocs.ShowHTML<br>\n<h1>Head</h1>\n\n<p>a &amp; b\n<!--\nProbe.DumpText s1.txt\n-->\n");
}

}  // namespace
