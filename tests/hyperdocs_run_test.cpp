// Following links in the real program: pages of local files linked to each
// other, followed by middle clicks on their blue link texts and gone back
// through with HyperDocs.Back; the URL database kept from one run to the
// next, and moved aside after a run that ended without closing it.
#include <gtest/gtest.h>

#include <string>

#include "hypertext/HyperDocs.hpp"
#include "tests/HyperDocsFixture.hpp"
#include "tests/TextOf.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

class HyperDocsRunTest : public HyperDocsTest {
 protected:
  // A page: its title line, a blue link to target (none for ""), and lines
  // with commands: HyperDocs.Back, then dumps of the marked text into the
  // files s1.txt to s5.txt.
  void Page(const std::string& file, const std::string& title, const std::string& target) {
    Texts::Text T = TextOf(title + " ");
    Texts::Writer W;
    Texts::OpenWriter(W);
    if (!target.empty()) {
      Texts::SetColor(W, BYTE(HyperDocs::linkC));
      Texts::WriteString(W, "onwards");
      Texts::WriteObj(W, HyperDocs::LinkControl(HyperDocs::BuildKey(nullptr, target.c_str())));
      Texts::SetColor(W, 15);
    }
    Texts::WriteString(W, "\rHyperDocs.Back\r");
    for (int i = 1; i <= 5; ++i) {
      Texts::WriteString(W, ("Probe.DumpText s" + std::to_string(i) + ".txt").c_str());
      Texts::WriteLn(W);
    }
    Texts::Append(T, W.buf);
    Files::File f = Files::New(file.c_str());
    LONGINT len = 0;
    Texts::Store(T, f, 0, len);
    Files::Register(f);
  }
  std::string Config() const {
    return TestSupport::InitCommands("TextDocs.ReplaceSystemEditor\nSystem.OpenLog\nDesktops.OpenDoc Page1.Text\n") +
           kConfig;
  }
};

// The first page fills the user track below its menu bar: its lines start at
// y 734 and go down by 17; the link text begins after "Page 1 ".
constexpr int kLine1 = 734, kStep = 17, kLinkX = 80;
int LineY(int n) { return kLine1 - (n - 1) * kStep; }

// Marks the viewer under the mouse and runs the dump of line n.
std::string Dump(int n) {
  return "mouse 300 " + std::to_string(LineY(n)) + "\nwait 2\nkey \\xA4\nwait 2\n" + Click(40, LineY(n), 'M') +
         "wait 5\n";
}

TEST_F(HyperDocsRunTest, LinksAreFollowedInPlaceAndBackReturns) {
  Page("Page1.Text", "Page 1", "Page2.Text");
  Page("Page2.Text", "Page 2", "file:Page3.Text");
  Page("Page3.Text", "Page 3", "");
  HyperDocs::FreeMod();
  ::unlink((dir + "/URL.DB").c_str());
  WriteFile(dir + "/Tavlin.Text", Config());
  const std::string back = Click(40, LineY(2), 'M') + "wait 10\n";
  std::string script = "wait 10\n" + Dump(3) + Click(kLinkX, kLine1, 'M') + "wait 10\nsnap second.png\n" + Dump(4) +
                       Click(kLinkX, kLine1, 'M') + "wait 10\n" + Dump(5) + back + Dump(6) + back + Dump(7) +
                       "close\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("HALT"), std::string::npos) << r.err;
  TestSupport::KeepSnapshot(dir + "/second.png");
  EXPECT_EQ(ReadFile(dir + "/s1.txt").substr(0, 6), "Page 1");
  EXPECT_EQ(ReadFile(dir + "/s2.txt").substr(0, 6), "Page 2");
  EXPECT_EQ(ReadFile(dir + "/s3.txt").substr(0, 6), "Page 3");
  EXPECT_EQ(ReadFile(dir + "/s4.txt").substr(0, 6), "Page 2");
  EXPECT_EQ(ReadFile(dir + "/s5.txt").substr(0, 6), "Page 1");
  // The run closed its database: every page has its key, the followed ones
  // visited.
  const std::string db = ReadFile(dir + "/URL.DB");
  EXPECT_EQ(IntAt(db, 0), 3);
  EXPECT_NE(db.find(std::string("file:Page2.Text\0", 16)), std::string::npos);
  EXPECT_NE(db.find(std::string("file:Page3.Text\0", 16)), std::string::npos);
}

TEST_F(HyperDocsRunTest, TheDatabaseOutlivesCleanRunsOnly) {
  HyperDocs::FreeMod();
  ::unlink((dir + "/URL.DB").c_str());
  WriteFile(dir + "/Tavlin.Text", TestSupport::InitCommands("System.OpenLog\nHyperDocs.Init\n") + kConfig);
  TestSupport::RunResult r = RunHeadless("wait 5\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string db = ReadFile(dir + "/URL.DB");
  ASSERT_GE(db.size(), 4086u);
  EXPECT_EQ(IntAt(db, 0), 0);
  // A database left open by a run (its count complemented) is moved aside.
  db[0] = char(0xFE);
  db[1] = db[2] = db[3] = char(0xFF);
  WriteFile(dir + "/URL.DB", db);
  r = RunHeadless("wait 5\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir + "/URL.DB.Bak"), db);
  EXPECT_EQ(IntAt(ReadFile(dir + "/URL.DB"), 0), 0);
}

}  // namespace
