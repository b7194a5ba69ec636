// Text frames in the viewer system: menus, typing, the caret and selection
// with their chords, command execution by a middle click, the scroll bar and
// updates before the origin.
#include <string>

#include "tests/TextFramesFixture.hpp"
#include "kernel/Input.hpp"
#include "kernel/QyxPal.hpp"

namespace {

class TextFrameTest : public TextFramesTest {
 protected:
  // Shows T with ShowText in a user viewer (the whole user track) and returns its frame.
  TextFrames::Frame Show(Texts::Text T, const char* title = "Test.Text") {
    TextFrames::Body();
    TextFrames::ShowText(title, T, 600, 300);
    auto* V = static_cast<MenuViewers::Viewer>(Viewers::This(10, 10));
    viewer = V;
    return static_cast<TextFrames::Frame>(V->dsc->next);
  }
  // What the log says since the start.
  std::string Log() { return Chars(Tavlin::Log); }
  MenuViewers::Viewer viewer = nullptr;
};

TEST_F(TextFrameTest, MenuAndLines) {
  Start();
  TextFrames::Frame F = Show(TextOf("abc\ndef"));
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

  TextFrames::ShowText("Name|Cmd.One", TextOf("x"), 100, 100);  // narrow: the system track
  auto* V = static_cast<MenuViewers::Viewer>(Viewers::This(700, 10));
  EXPECT_EQ(Chars(static_cast<TextFrames::Frame>(V->dsc)->text), "Name | Cmd.One");
}

TEST_F(TextFrameTest, TheLogShowsItsEnd) {
  Start();
  TextFrames::Body();
  Texts::Text log = Tavlin::Log;
  Insert(log, log->len, Lines(100));
  TextFrames::ShowText("System.Log", log, 100, 100);
  auto* V = static_cast<MenuViewers::Viewer>(Viewers::This(700, 10));
  EXPECT_EQ(Chars(static_cast<TextFrames::Frame>(V->dsc)->text),
            "System.Log | System.Clear Edit.Locate Edit.Search Edit.Store");
  auto* F = static_cast<TextFrames::Frame>(V->dsc->next);
  EXPECT_EQ(F->org, TextFrames::Validate(log, log->len - 200));
}

TEST_F(TextFrameTest, TypingAtTheCaret) {
  Start();
  TextFrames::Frame F = Show(TextOf("abc\ndef"));
  std::string p = At(F, 3);
  Run("mouse " + p + " L\nmouse " + p + "\nwait 1\nkey XY\nwait 3\nkey \\x08\nwait 2\nkey \\xc4\\xc4Q\nwait 3\n");
  EXPECT_EQ(Chars(F->text), "abQcX\ndef");
  EXPECT_TRUE(F->car);
  EXPECT_EQ(F->carloc.pos, 3);
}

TEST_F(TextFrameTest, KeysThatMoveOrAreIgnored) {
  Start();
  Texts::Text T = TextOf(Lines(20));
  TextFrames::Frame F = Open(T);
  struct Case {
    LONGINT at;
    int key;
    LONGINT caret;  // afterwards
    LONGINT len;    // of the text afterwards
  } cases[] = {
      {T->len, 0xC3, T->len, T->len},  // right at the end
      {0, 0xC4, 0, T->len},            // left at the start
      {0, 0x08, 0, T->len},            // backspace at the origin
      {5, 0xC3, 6, T->len},
      {5, 0xC4, 4, T->len},
      {5, 0xC1, 5, T->len},  // up and down are not typed
      {5, 0xC2, 5, T->len},
      {5, 0xA0, 5, T->len},
      {5, 0xA9, 5, T->len},
      {5, 0xF0, 5, T->len},
      {5, 0xFF, 5, T->len},
      {5, 0xAA, 6, T->len + 1},
      {5, 0x08, 4, T->len},  // the last two cancel out
      {5, 0xAA, 6, T->len + 1},
      {5, 0x7F, 4, T->len},  // backspace by its other code
      {0, 0x7F, 0, T->len},
  };
  for (const Case& c : cases) {
    TextFrames::SetCaret(F, c.at);
    ASSERT_TRUE(F->car) << c.at;
    TextFrames::Write(F, CHR(c.key), Fonts::Default, 15, 0);
    EXPECT_EQ(F->carloc.pos, c.caret) << std::hex << c.key;
    EXPECT_EQ(T->len, c.len) << std::hex << c.key;
  }
  // Nothing is typed without a caret; before the origin backspace does nothing.
  TextFrames::RemoveCaret(F);
  LONGINT len = T->len;
  TextFrames::Write(F, 'x', Fonts::Default, 15, 0);
  EXPECT_EQ(T->len, len);
  TextFrames::Show(F, 100);
  TextFrames::SetCaret(F, F->org);
  TextFrames::Write(F, CHR(0x08), Fonts::Default, 15, 0);
  EXPECT_EQ(T->len, len);
}

TEST_F(TextFrameTest, RightDragWithLeftInterclickDeletes) {
  Start();
  TextFrames::Frame F = Show(TextOf("abc\ndef ghi"));
  std::string from = At(F, 4), to = At(F, 6);
  Run("mouse " + from + " R\nmouse " + to + " R\nmouse " + to + " RL\nmouse " + to + "\nwait 2\n");
  EXPECT_EQ(Chars(F->text), "abc\n ghi");
  EXPECT_TRUE(F->car);
  EXPECT_EQ(F->carloc.pos, 4);
}

TEST_F(TextFrameTest, LeftClickWithMiddleCopiesTheSelection) {
  Start();
  TextFrames::Frame F = Show(TextOf("one two\n"));
  std::string a = At(F, 4), b = At(F, 6), c = At(F, 0);
  Run("mouse " + a + " R\nmouse " + b + " R\nmouse " + b + "\nwait 2\n"
      "mouse " + c + " L\nmouse " + c + " LM\nmouse " + c + "\nwait 2\n");
  EXPECT_EQ(Chars(F->text), "twoone two\n");
}

// The looks of the character at position p.
std::string Looks(Texts::Text T, LONGINT p) {
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, T, p);
  Texts::Read(R, ch);
  return std::string(R.lib != nullptr ? R.lib->name : "-") + " " + std::to_string(R.col) + " " +
         std::to_string(R.voff);
}

TEST_F(TextFrameTest, LeftClickWithRightCopiesTheLooks) {
  Start();
  Texts::Text T = TextOf("");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "plain words ");
  Texts::SetFont(W, Fonts::This("Courier10.Scn.Fnt"));
  Texts::SetColor(W, 3);
  Texts::SetOffset(W, 2);
  Texts::WriteString(W, "styled");
  Texts::SetColor(W, 15);
  WriteObject(W);
  Texts::Append(T, W.buf);
  TextFrames::Frame F = Open(T, 200);
  LONGINT objPos = T->len - 1;
  std::string plain = Looks(T, 0);
  // Select "plain", then left click on "styled" with right: "plain" takes its looks.
  // Then the same on the embedded object: nothing changes.
  std::string sel = "mouse " + At(F, 0) + " R\nmouse " + At(F, 4) + " R\nmouse " + At(F, 4) + "\n";
  std::string looks = "mouse " + At(F, 14) + " LR\nmouse " + At(F, 14) + "\n";
  std::string onObj = "mouse " + At(F, objPos) + " LR\nmouse " + At(F, objPos) + "\n";
  Script(sel + looks + sel + onObj);
  TextFrames::Edit(F, static_cast<INTEGER>(F->X + RelX(F, 0)), static_cast<INTEGER>(F->Y + RelY(F, 0)), SETOF(Input::right));
  TextFrames::Edit(F, static_cast<INTEGER>(F->X + RelX(F, 14)), static_cast<INTEGER>(F->Y + RelY(F, 14)), SETOF(Input::left));
  EXPECT_EQ(Looks(T, 0), "Courier10.Scn.Fnt 3 2");
  EXPECT_EQ(Looks(T, 4), "Courier10.Scn.Fnt 3 2");
  EXPECT_EQ(Looks(T, 5), plain);
  Texts::ChangeLooks(T, 0, 5, SETOF(Texts::font) | SETOF(Texts::color) | SETOF(Texts::offset), Fonts::Default, 15, 0);
  TextFrames::Edit(F, static_cast<INTEGER>(F->X + RelX(F, 0)), static_cast<INTEGER>(F->Y + RelY(F, 0)), SETOF(Input::right));
  TextFrames::Edit(F, static_cast<INTEGER>(F->X + RelX(F, objPos)),
                   static_cast<INTEGER>(F->Y + RelY(F, objPos)), SETOF(Input::left));
  EXPECT_EQ(Looks(T, 0), plain);
}

TEST_F(TextFrameTest, RightClickTwiceOnOneCharacterSelectsFromTheLineStart) {
  Start();
  TextFrames::Frame F = Open(TextOf("first\nsecond line\n"), 200);
  std::string p = At(F, 13);
  Script("mouse " + p + "\nmouse " + p + "\nmouse " + p + "\n");
  auto click = [&] {
    TextFrames::Edit(F, static_cast<INTEGER>(F->X + RelX(F, 13)), static_cast<INTEGER>(F->Y + RelY(F, 13)), SETOF(Input::right));
  };
  click();
  EXPECT_TRUE(F->sel);
  EXPECT_EQ(F->selbeg.pos, 13);
  EXPECT_EQ(F->selend.pos, 14);
  click();
  EXPECT_EQ(F->selbeg.pos, 6);
  EXPECT_EQ(F->selend.pos, 14);
  click();  // no longer a single character: one again
  EXPECT_EQ(F->selbeg.pos, 13);
  Texts::Text T;
  LONGINT beg, end, time;
  Tavlin::GetSelection(T, beg, end, time);
  EXPECT_EQ(T, F->text);
  EXPECT_EQ(beg, 13);
  EXPECT_EQ(end, 14);
  EXPECT_GT(time, 0);
}

TEST_F(TextFrameTest, SelectionDraggedBackStopsAtItsStart) {
  Start();
  TextFrames::Frame F = Open(TextOf("first\nsecond line\nthird\n"), 200);
  Script("mouse " + At(F, 20) + " R\nmouse " + At(F, 2) + " R\nmouse " + At(F, 2) + "\n");
  TextFrames::Edit(F, static_cast<INTEGER>(F->X + RelX(F, 9)), static_cast<INTEGER>(F->Y + RelY(F, 9)), SETOF(Input::right));
  EXPECT_EQ(F->selbeg.pos, 9);
  EXPECT_EQ(F->selend.pos, 10);
}

TEST_F(TextFrameTest, SelectionQueriesJoinFramesOnOneText) {
  Start();
  Texts::Text T = TextOf(Lines(100));
  TextFrames::Frame upper = Open(T, 150), lower = Open(T, 150, 0, Display::Width - 10);
  LONGINT last = TextFrames::Pos(upper, static_cast<INTEGER>(upper->X + upper->W), upper->Y);
  TextFrames::Show(lower, last + 1);
  ASSERT_EQ(lower->org, last + 1);  // the lower frame goes on where the upper one ends
  TextFrames::SetSelection(upper, 20, last + 50);
  EXPECT_EQ(upper->selend.pos, last);  // cut at what the frame shows
  TextFrames::SetSelection(lower, lower->org, lower->org + 30);
  struct Case {
    TextFrames::Frame F;
    LONGINT beg, end;        // the answer so far, of a more recent selection
    LONGINT wantBeg, wantEnd;
  } cases[] = {
      {upper, last + 1, last + 31, 20, last + 31},  // the upper frame's part goes before
      {upper, 10, last + 31, 10, last + 31},  // starts after the answer: no join
      {lower, 3, last + 1, 3, last + 31},  // the lower frame's part goes after
      {lower, 3, last + 40, 3, last + 40},
  };
  for (const Case& c : cases) {
    Tavlin::SelectMsg M{};
    M.id = Tavlin::get;
    M.time = c.F->time + 1000;
    M.text = T;
    M.beg = c.beg;
    M.end = c.end;
    TextFrames::GetSelection(c.F, M);
    EXPECT_EQ(M.beg, c.wantBeg) << c.beg;
    EXPECT_EQ(M.end, c.wantEnd) << c.beg;
  }
  // An older query is answered by the frame itself; the order in which the
  // frames are asked does not matter.
  for (bool lowerFirst : {true, false}) {
    Tavlin::SelectMsg M{};
    M.time = -1;
    TextFrames::GetSelection(lowerFirst ? lower : upper, M);
    TextFrames::GetSelection(lowerFirst ? upper : lower, M);
    EXPECT_EQ(M.sel, lower);
    EXPECT_EQ(M.beg, 20);
    EXPECT_EQ(M.end, lower->org + 30);
  }
}

TEST_F(TextFrameTest, ShiftWidensTheSelectionOverTwoFrames) {
  Start();
  Texts::Text T = TextOf(Lines(100));
  TextFrames::Frame upper = Open(T, 150), lower = Open(T, 150, 0, Display::Width - 10);
  TextFrames::Show(lower, 300);
  TextFrames::SetSelection(upper, 20, 25);
  LONGINT at = lower->org + 12;
  Script("modifiers 1\nmouse " + At(lower, at) + " R\nmouse " + At(lower, at) + "\n");
  QyxPal::process_events(0);  // takes the modifiers and the first mouse step
  TextFrames::Edit(lower, static_cast<INTEGER>(lower->X + RelX(lower, at)),
                   static_cast<INTEGER>(lower->Y + RelY(lower, at)), SETOF(Input::right));
  EXPECT_TRUE(lower->sel);
  EXPECT_EQ(lower->selbeg.pos, lower->org);  // from 20 on, as far as the frame shows
  EXPECT_EQ(lower->selend.pos, at + 1);
  EXPECT_TRUE(upper->sel);
  EXPECT_EQ(upper->selbeg.pos, 20);
  EXPECT_EQ(upper->selend.pos, TextFrames::Pos(upper, static_cast<INTEGER>(upper->X + upper->W), upper->Y));
  Texts::Text S;
  LONGINT beg, end, time;
  Tavlin::GetSelection(S, beg, end, time);
  EXPECT_EQ(beg, 20);
  EXPECT_EQ(end, at + 1);
}

TEST_F(TextFrameTest, HandlerAnswers) {
  Start();
  Texts::Text T = TextOf("  Name.Word and more\n");
  TextFrames::Frame F = Open(T, 150);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Anything", A.name);
  A.res = -1;
  F->handle(F, A);
  EXPECT_STREQ(A.s, "Name.Word");
  EXPECT_EQ(A.class_, 2);
  EXPECT_EQ(A.res, 0);
  Objects::LinkMsg Lk{};
  Lk.res = -1;
  F->handle(F, Lk);
  EXPECT_EQ(Lk.obj, T);
  EXPECT_EQ(Lk.res, 0);
  TextFrames::SetCaret(F, 3);
  Objects::CopyMsg C{};
  F->handle(F, C);
  auto* copy = AS<TextFrames::Frame>(C.obj);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text, T);
  EXPECT_EQ(copy->handle, F->handle);
  EXPECT_EQ(copy->left, F->left);
  EXPECT_EQ(copy->col, F->col);
  EXPECT_FALSE(copy->car);
  EXPECT_EQ(copy->trailer->next, copy->trailer);
  Display::LocateMsg L{};
  L.X = static_cast<INTEGER>(F->X + 5);
  L.Y = static_cast<INTEGER>(F->Y + F->H - 1);
  L.res = -1;
  F->handle(F, L);
  EXPECT_EQ(L.loc, F);
  EXPECT_EQ(L.u, 5);
  EXPECT_EQ(L.v, 0);
  EXPECT_EQ(L.res, 0);
  Tavlin::CaretMsg G{};
  G.id = Tavlin::get;
  G.res = -1;
  F->handle(F, G);
  EXPECT_EQ(G.car, F);
  EXPECT_EQ(G.pos, 3);
  G.id = Tavlin::reset;  // for this frame and text
  G.car = F;
  G.text = T;
  F->handle(F, G);
  EXPECT_FALSE(F->car);
}

TEST_F(TextFrameTest, MiddleClickRunsTheCommand) {
  Start();
  TextFrames::Frame F = Show(TextOf("Tavlin.ToggleScreen and more\n\nTavlin.ToggleScreen"));
  std::string cmd = At(F, 3), empty = At(F, 29);
  // Two clicks on the command toggle the screen twice; the click on the empty
  // line between them runs nothing, though the next line holds a command.
  Run("mouse " + cmd + " M\nmouse " + cmd + "\nwait 2\n"
      "mouse " + empty + " M\nmouse " + empty + "\nwait 2\n"
      "mouse " + cmd + " M\nmouse " + cmd + "\nwait 2\n");
  EXPECT_TRUE(Tavlin::ScreenOn);
  EXPECT_EQ(Tavlin::PalTab[12 * 3], 85);  // the screen was blanked once in between
}

TEST_F(TextFrameTest, MiddleClickOnTheBlanksAfterTheName) {
  Start();
  TextFrames::Frame F = Show(TextOf("Tavlin.ToggleScreen     x\n"));
  Run("mouse " + At(F, 22) + " M\nmouse " + At(F, 22) + "\nwait 2\n");
  EXPECT_FALSE(Tavlin::ScreenOn);
}

TEST_F(TextFrameTest, ParametersBeginAfterTheName) {
  Start();
  TextFrames::Frame F = Open(TextOf("  Attributes.Echo first ~\nAttributes.Echo second ~\n"), 200);
  TextFrames::Call(F, 0, false);  // from the blanks before the name
  TextFrames::Call(F, 26, false);
  TextFrames::Call(F, 20, false);  // a name that is not a command is looked for all the same
  std::string log = Log();
  EXPECT_NE(log.find("\nfirst \nsecond \n"), std::string::npos) << log;
  EXPECT_NE(log.find("Call error: "), std::string::npos) << log;
}

TEST_F(TextFrameTest, MiddleWithRightOpensTheWordUnlessLeftToo) {
  Start();
  TextFrames::Frame F = Open(TextOf("Some.Text other\n"), 200);
  std::string p = At(F, 2);
  Script("mouse " + p + " MR\nmouse " + p + "\nmouse " + p + " MRL\nmouse " + p + "\n");
  size_t before = Log().size();
  Viewers::Viewer top = Viewers::This(5, static_cast<INTEGER>(Display::Height - 5));
  TextFrames::Edit(F, static_cast<INTEGER>(F->X + RelX(F, 2)), static_cast<INTEGER>(F->Y + RelY(F, 2)), SETOF(Input::middle));
  // Edit.Open opens a viewer for the word, or, when it is not there, the call is reported.
  std::string log = Log().substr(before);
  Viewers::Viewer now = Viewers::This(5, static_cast<INTEGER>(Display::Height - 5));
  EXPECT_TRUE(log.find("Call error: ") == 0 || now != top) << log;
  before = Log().size();
  TextFrames::Edit(F, static_cast<INTEGER>(F->X + RelX(F, 2)), static_cast<INTEGER>(F->Y + RelY(F, 2)), SETOF(Input::middle));
  EXPECT_EQ(Log().size(), before);
  EXPECT_EQ(Viewers::This(5, static_cast<INTEGER>(Display::Height - 5)), now);
}

TEST_F(TextFrameTest, ScrollBar) {
  Start();
  Texts::Text T = TextOf(Lines(400));
  TextFrames::Frame F = Open(T, 300);
  ASSERT_EQ(F->H, 300);
  ASSERT_EQ(TextFrames::lsp, 15);
  int x = F->X + 3, mid = F->Y + F->H / 2, above = F->Y + F->H + 5;
  TextFrames::Show(F, 1000);
  LONGINT org = TextFrames::Validate(T, 1000), fifth = 0;  // the start of the line 5 below the origin
  TextFrames::Line L = F->trailer->next;
  for (int k = 0; k < 5; ++k, L = L->next) fifth += L->len;
  auto at = [&](int y) { return "mouse " + std::to_string(x) + " " + std::to_string(y); };
  struct Case {
    const char* what;
    SET first;          // the keys of the press
    std::string steps;  // the rest of the tracking
    LONGINT want;       // origin afterwards
  } cases[] = {
      {"right: back by about a frame", SETOF(Input::right), at(mid), TextFrames::Validate(T, org - 300 * 25 / 15)},
      {"middle: proportional", SETOF(Input::middle), at(mid),
       TextFrames::Validate(T, static_cast<LONGINT>(F->Y + F->H - mid) * T->len / F->H)},
      {"middle released above the frame: the start", SETOF(Input::middle), at(above), 0},
      {"middle with right: the start", SETOF(Input::middle), at(mid) + " MR\n" + at(mid), 0},
      {"middle with left: the end", SETOF(Input::middle), at(mid) + " ML\n" + at(mid), TextFrames::Validate(T, T->len)},
      {"right with left: nothing", SETOF(Input::right), at(mid) + " RL\n" + at(mid), org},
      {"left: the line becomes the first", SETOF(Input::left), at(F->Y + F->H - 7 - 15 * 5 - 5), org + fifth},
      {"left with right: nothing", SETOF(Input::left), at(mid) + " LR\n" + at(mid), org},
  };
  std::string script;
  for (const Case& c : cases) script += c.steps + "\n";
  Script(script);
  for (const Case& c : cases) {
    TextFrames::Show(F, 1000);
    ASSERT_EQ(F->org, org);
    TextFrames::Edit(F, static_cast<INTEGER>(x), static_cast<INTEGER>(mid), c.first);
    EXPECT_EQ(F->org, c.want) << c.what;
  }
}

TEST_F(TextFrameTest, UpdatesBeforeTheOriginOnlyMoveIt) {
  Start();
  Texts::Text T = TextOf(Lines(200));
  TextFrames::Frame F = Show(T);
  TextFrames::Show(F, 600);
  LONGINT org = F->org;
  TextFrames::SetSelection(F, org + 2, org + 5);
  auto text = [&] {  // the pixels right of the scroll bar
    std::vector<uint32_t> px = Pixels(F), out;
    for (size_t i = 0; i < px.size(); ++i)
      if (static_cast<int>(i % F->W) >= TextFrames::barW) out.push_back(px[i]);
    return out;
  };
  std::vector<uint32_t> px = text();
  INTEGER markH = F->markH;
  Texts::Delete(T, 10, 30);
  EXPECT_EQ(F->org, org - 20);
  EXPECT_TRUE(text() == px);  // nothing redrawn
  EXPECT_LT(F->markH, markH);  // but the mark moved
  // The selection still covers the same characters.
  Texts::Text S;
  LONGINT beg, end, time;
  Tavlin::GetSelection(S, beg, end, time);
  EXPECT_EQ(beg, F->org + 2);
  EXPECT_EQ(end, F->org + 5);
  // A new line typed at the end of the last displayed line scrolls by one line; far
  // below the frame it does not scroll.
  LONGINT shownEnd = F->org;
  for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) shownEnd += L->len;
  LONGINT firstLen = F->trailer->next->len, before = F->org;
  Insert(T, shownEnd - 1, "\nmore");
  EXPECT_EQ(F->org, before + firstLen);
  before = F->org;
  Insert(T, T->len - 10, "\nmore");
  EXPECT_EQ(F->org, before);
  shownEnd = F->org;
  for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) shownEnd += L->len;
  Insert(T, shownEnd, std::string(600, 'x'));
  EXPECT_EQ(F->org, before);
}

TEST_F(TextFrameTest, TypingAtTheBottomKeepsTheCaretInSight) {
  Start();
  Texts::Text T = TextOf(Lines(200));
  TextFrames::Frame F = Open(T, 150);
  LONGINT shownEnd = F->org;
  for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) shownEnd += L->len;
  TextFrames::SetCaret(F, shownEnd - 1);
  ASSERT_TRUE(F->car);
  LONGINT second = F->trailer->next->len;
  TextFrames::Write(F, CHR(0x0D), Fonts::Default, 15, 0);
  EXPECT_EQ(F->org, second);
  EXPECT_TRUE(F->car);
  EXPECT_EQ(F->carloc.pos, shownEnd);
  TextFrames::Write(F, 'z', Fonts::Default, 15, 0);
  EXPECT_EQ(F->org, second);
  EXPECT_EQ(F->carloc.pos, shownEnd + 1);
  TextFrames::RemoveCaret(F);
  ExpectSameAsRedraw(F, "after typing");
}

TEST_F(TextFrameTest, ATabIsAsWideAsFourBlanks) {
  Start();
  TextFrames::Frame F = Show(TextOf("a\tb\na    b"));
  TextFrames::Location tab{}, blanks{};
  TextFrames::LocatePos(F, 2, tab);
  TextFrames::LocatePos(F, 9, blanks);
  EXPECT_EQ(tab.x, blanks.x);
  EXPECT_GT(tab.x, F->left);
}

TEST_F(TextFrameTest, LooksRightOnScreen) {
  Start();
  Show(TextOf("Tavlin text frames\n\nSystem.Directory *.Text ~\nThe quick brown fox jumps over the lazy dog.\n"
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
