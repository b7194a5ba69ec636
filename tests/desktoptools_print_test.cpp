// A navigator, a finder and an unfolded directory list on paper: printed
// through the PostScript driver and rendered with Ghostscript
// (TAVLIN_KEEP_SNAPSHOTS=DIR keeps tools.png).
#include <string>

#include "PrinterFixture.hpp"
#include "desktops/Directories.hpp"
#include "desktops/Finder.hpp"
#include "desktops/Navigators.hpp"
#include "gadgets/Panels.hpp"

namespace {

// Adds the three 8-bit channels, so the limit of 384 is a mean of 128: 0x7F7F7F sums to 381 and is
// dark, 0x808080 to 384 and is not.
bool Dark(unsigned rgb) { return ((rgb >> 16) & 255) + ((rgb >> 8) & 255) + (rgb & 255) < 384; }

class DeskToolsPrintTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    Start();
    // A module that fails to load is a fatal failure here, so the test body is skipped.
    for (const char* m : {"Panels", "Directories", "Finder", "Navigators"})
      ASSERT_NE(Runtime::LoadModule(m), nullptr) << m;
  }
};

TEST_F(DeskToolsPrintTest, ToolsPrintTheirFacesAndLines) {
  // Written before the list is unfolded, since that is when the directory is read.
  for (const char* f : {"alpha.Text", "beta.Text"}) TestSupport::WriteFile(f, "x");
  Panels::NewPanel();
  // Each constructor leaves its result in the same global, so it must be fetched before the next
  // one runs.
  auto* F = static_cast<Panels::Panel>(Objects::NewObj);
  F->W = 400;
  F->H = 200;
  Navigators::NewNavigator();
  Display::Frame nav = static_cast<Display::Frame>(Objects::NewObj);
  Finder::NewFrame();
  Display::Frame finder = static_cast<Display::Frame>(Objects::NewObj);
  Directories::New();
  Objects::Object model = Objects::NewObj;
  Attributes::SetString(model, "Mask", "*.Text");
  Attributes::SetString(model, "RootDir", "Work");
  Directories::NewDirList();
  auto* list = static_cast<ListGadgets::Frame>(Objects::NewObj);
  list->obj = model;
  list->W = 150;
  list->H = 120;
  nav->slink = finder->slink = list->slink = nullptr;
  // Y counts down from the panel's top edge: the list, 120 high at -150, ends 30 below it.
  F->methods->InsertFrames(F, 10, -50, nav);
  F->methods->InsertFrames(F, 80, -50, finder);
  F->methods->InsertFrames(F, 200, -150, list);
  ListGadgets::UpdateModel(list);
  // The lines form a ring whose head holds no entry, so next is the top one.
  ListGadgets::ToggleLine(list, list->lines->next);  // unfold the top entry
  Printer::Open("tools.ps", "");
  ASSERT_EQ(Printer::res, 0);
  PrintAt(F, 100, 100);
  Printer::Page(1);
  Printer::Close();
  std::string msgs;
  ASSERT_TRUE(TestSupport::RenderPs("tools.ps", msgs, false, dir + "/tools.png", "91.44")) << msgs;
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/tools.png", img));
  int dark = 0;
  // Every second column and row is sampled, about a quarter of the pixels.
  for (int x = 0; x < img.width; x += 2)
    for (int y = 0; y < img.height; y += 2) dark += Dark(img.Pixel(x, y));
  EXPECT_GT(dark, 100);
  TestSupport::KeepSnapshot(dir + "/tools.png");
  // The list's entries and the finder's letter are printed as text.
  std::string ps = Read("tools.ps");
  for (const char* s : {"(Work)", "(alpha.Text)", "(beta.Text)", "(F)"})
    EXPECT_NE(ps.find(s), std::string::npos) << s;
}

}  // namespace
