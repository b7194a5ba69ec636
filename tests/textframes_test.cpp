// Text frames in the viewer system: layout, typing, selection chords, command
// execution by a middle click, the scroll bar and updates before the origin.
#include <string>

#include "ViewerFixture.hpp"
#include "texts/TextFrames.hpp"

namespace {

class TextFrameTest : public ViewerSystem {
 protected:
  // Shows T in a user viewer (the whole user track) and returns its frame.
  TextFrames::Frame Show(Texts::Text T, const char* title = "Test.Text") {
    TextFrames::Body();
    TextFrames::ShowText(title, T, 600, 300);
    auto* V = static_cast<MenuViewers::Viewer>(Viewers::This(10, 10));
    viewer = V;
    return static_cast<TextFrames::Frame>(V->dsc->next);
  }
  // A screen point inside the character at pos.
  std::string At(TextFrames::Frame F, LONGINT pos) {
    TextFrames::Location loc{};
    TextFrames::LocatePos(F, pos, loc);
    return std::to_string(F->X + loc.x + 2) + " " + std::to_string(F->Y + loc.y + 2);
  }
  // Runs the main loop over the script (the viewer system is already up).
  void Run(const std::string& script) {
    TestSupport::WriteFile("script2", script + "wait 2\nclose\n");
    ASSERT_NE(std::freopen("script2", "r", stdin), nullptr);
    Tavlin::Loop();
  }
  MenuViewers::Viewer viewer = nullptr;
};

TEST_F(TextFrameTest, MenuAndLines) {
  Start();
  TextFrames::Frame F = Show(NewText("abc\ndef"));
  EXPECT_EQ(viewer->X, 0);
  EXPECT_EQ(viewer->H, 768);
  auto* menu = static_cast<TextFrames::Frame>(viewer->dsc);
  EXPECT_EQ(Chars(menu->text), "Test.Text | System.Close System.Copy System.Grow Edit.Search Edit.Store");
  char name[64];
  MenuViewers::GetName(viewer, name, 64);
  EXPECT_STREQ(name, "Test.Text");
  TextFrames::Line L1 = F->trailer->next, L2 = L1->next;
  EXPECT_EQ(L1->len, 4);
  EXPECT_FALSE(L1->eot);
  EXPECT_EQ(L2->len, 3);
  EXPECT_TRUE(L2->eot);
  EXPECT_EQ(L2->next, F->trailer);

  TextFrames::ShowText("Name|Cmd.One", NewText("x"), 100, 100);  // narrow: the system track
  auto* V = static_cast<MenuViewers::Viewer>(Viewers::This(700, 10));
  EXPECT_EQ(Chars(static_cast<TextFrames::Frame>(V->dsc)->text), "Name | Cmd.One");
}

TEST_F(TextFrameTest, TypingAtTheCaret) {
  Start();
  TextFrames::Frame F = Show(NewText("abc\ndef"));
  std::string p = At(F, 3);
  Run("mouse " + p + " L\nmouse " + p + "\nwait 1\nkey XY\nwait 3\nkey \\x08\nwait 2\nkey \\xc4\\xc4Q\nwait 3\n");
  EXPECT_EQ(Chars(F->text), "abQcX\ndef");
  EXPECT_TRUE(F->car);
  EXPECT_EQ(F->carloc.pos, 3);
}

TEST_F(TextFrameTest, RightDragWithLeftInterclickDeletes) {
  Start();
  TextFrames::Frame F = Show(NewText("abc\ndef ghi"));
  std::string from = At(F, 4), to = At(F, 6);
  Run("mouse " + from + " R\nmouse " + to + " R\nmouse " + to + " RL\nmouse " + to + "\nwait 2\n");
  EXPECT_EQ(Chars(F->text), "abc\n ghi");
  EXPECT_TRUE(F->car);
  EXPECT_EQ(F->carloc.pos, 4);
}

TEST_F(TextFrameTest, LeftClickWithMiddleCopiesTheSelection) {
  Start();
  TextFrames::Frame F = Show(NewText("one two\n"));
  std::string a = At(F, 4), b = At(F, 6), c = At(F, 0);
  Run("mouse " + a + " R\nmouse " + b + " R\nmouse " + b + "\nwait 2\n"
      "mouse " + c + " L\nmouse " + c + " LM\nmouse " + c + "\nwait 2\n");
  EXPECT_EQ(Chars(F->text), "twoone two\n");
}

TEST_F(TextFrameTest, MiddleClickRunsTheCommand) {
  Start();
  TextFrames::Frame F = Show(NewText("Tavlin.ToggleScreen and more\n\nTavlin.ToggleScreen"));
  std::string cmd = At(F, 3), empty = At(F, 29);
  // Two clicks on the command toggle the screen twice; the click on the empty
  // line between them runs nothing, though the next line holds a command.
  Run("mouse " + cmd + " M\nmouse " + cmd + "\nwait 2\n"
      "mouse " + empty + " M\nmouse " + empty + "\nwait 2\n"
      "mouse " + cmd + " M\nmouse " + cmd + "\nwait 2\n");
  EXPECT_TRUE(Tavlin::ScreenOn);
  EXPECT_EQ(Tavlin::PalTab[12 * 3], 136);  // the screen was blanked once in between
}

TEST_F(TextFrameTest, MiddleClickOnTheBlanksAfterTheName) {
  Start();
  TextFrames::Frame F = Show(NewText("Tavlin.ToggleScreen     x\n"));
  Run("mouse " + At(F, 22) + " M\nmouse " + At(F, 22) + "\nwait 2\n");
  EXPECT_FALSE(Tavlin::ScreenOn);
}

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST_F(TextFrameTest, ScrollBarRightClickGoesBack) {
  Start();
  Texts::Text T = NewText(Lines(400));
  TextFrames::Frame F = Show(T);
  TextFrames::Show(F, 1000);
  LONGINT org = F->org;
  EXPECT_EQ(org, TextFrames::Validate(T, 1000));
  std::string bar = std::to_string(F->X + 3) + " " + std::to_string(F->Y + F->H / 2);
  Run("mouse " + bar + " R\nmouse " + bar + "\nwait 2\n");
  EXPECT_EQ(F->org, TextFrames::Validate(T, std::max<LONGINT>(org - F->H * 25 / TextFrames::lsp, 0)));
}

TEST_F(TextFrameTest, ScrollBarMiddleClickIsProportional) {
  Start();
  Texts::Text T = NewText(Lines(400));
  TextFrames::Frame F = Show(T);
  int y = F->Y + F->H / 2;
  std::string bar = std::to_string(F->X + 3) + " " + std::to_string(y);
  Run("mouse " + bar + " M\nmouse " + bar + "\nwait 2\n");
  LONGINT p = static_cast<LONGINT>(static_cast<HUGEINT>(F->Y + F->H - y) * T->len / F->H);
  EXPECT_EQ(F->org, TextFrames::Validate(T, p));
  EXPECT_GT(F->org, T->len / 3);
}

TEST_F(TextFrameTest, UpdatesBeforeTheOriginOnlyMoveIt) {
  Start();
  Texts::Text T = NewText(Lines(200));
  TextFrames::Frame F = Show(T);
  TextFrames::Show(F, 600);
  LONGINT org = F->org;
  Texts::Delete(T, 10, 30);
  EXPECT_EQ(F->org, org - 20);
  // A new line typed at the end of the last displayed line scrolls by one line; far
  // below the frame it does not scroll.
  LONGINT shownEnd = F->org;
  for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) shownEnd += L->len;
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteLn(W);
  Texts::WriteString(W, "more");
  LONGINT firstLen = F->trailer->next->len, before = F->org;
  Texts::Insert(T, shownEnd - 1, W.buf);
  EXPECT_EQ(F->org, before + firstLen);
  before = F->org;
  Texts::Insert(T, T->len - 10, W.buf);
  EXPECT_EQ(F->org, before);
}

TEST_F(TextFrameTest, LooksRightOnScreen) {
  Start();
  Show(NewText("Tavlin text frames\n\nSystem.Directory *.Text ~\nThe quick brown fox jumps over the lazy dog.\n"
               "0123456789 \x83\x84\x85 \x90\x8b\x93\n"));
  Run("mouse 200 700\nwait 2\nsnap textframe.png\n");
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("textframe.png", img));
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS")) {
    TestSupport::WriteFile(std::string(keep) + "/textframe.png", TestSupport::ReadFile("textframe.png"));
  }
  // Text pixels are black on the light background.
  int dark = 0;
  for (int x = 24; x < 400; ++x)
    for (int y = 730; y < 750; ++y) dark += img.Pixel(x, y) == 0 ? 1 : 0;
  EXPECT_GT(dark, 100);
}

}  // namespace
