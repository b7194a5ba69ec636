// The styled-text editor's commands in the test's own process: opening,
// storing with a backup, searching and replacing, style parameters, the ruler
// form and the page breaks of a shown text.
#include <gtest/gtest.h>

#include "tests/ScriptFramesFixture.hpp"
#include <sys/stat.h>

#include <cstdio>

#include "gadgets/Printer.hpp"
#include "kernel/Files.hpp"
#include "texts/TextFrames.hpp"

namespace {

bool Exists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

class ScriptTest : public ScriptFramesTest {
 public:
  void SetUp() override {
    ScriptFramesTest::SetUp();
    logStart = Tavlin::Log->len;
  }
  // Runs a command line from a text frame that is not on the screen.
  static void Run(const std::string& line) {
    TextFrames::Call(TextFrames::NewText(TextOf(line + "\n"), 0), 0, false);
  }
  std::string NewLog() {
    std::string s = TextFrom(Tavlin::Log, logStart);
    logStart = Tavlin::Log->len;
    return s;
  }
  // Opens T in a viewer and marks it with the star.
  ScriptFrames::Frame Marked(Texts::Text T, int H = 0) {
    ScriptFrames::Frame F = Open(T, H);
    Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, F->X + 30, F->Y + 10);
    return F;
  }
  static std::string Chars(Texts::Text T) { return TextFrom(T, 0); }
  LONGINT logStart = 0;
};

TEST_F(ScriptTest, StoreWritesTheNewFileBeforeTheOldOneBecomesTheBackup) {
  TestSupport::WriteFile("Note.Text", "old");
  Texts::Text T = Str("new words").Done();
  Marked(T);
  Run("Script.Store Note.Text");
  EXPECT_EQ(NewLog(), "Script.Store Note.Text\n");
  EXPECT_EQ(TestSupport::ReadFile("Note.Text.Bak"), "old");
  Texts::Text U = new Texts::TextDesc();
  Texts::Open(U, "Note.Text");
  EXPECT_EQ(Chars(U), "new words");
  // A name too long for its backup name is stored without one, and says so.
  const std::string longName = "AVeryLongNameOfThirtyChars.Txt";
  ASSERT_EQ(longName.size(), 30u);
  TestSupport::WriteFile(longName, "old");
  Run("Script.Store " + longName);
  EXPECT_EQ(NewLog(), "Script.Store " + longName + " without backup\n");
  EXPECT_FALSE(Exists(longName.substr(0, 27) + ".Bak"));
  // A token that is no name stores nothing.
  Run("Script.Store 123");
  EXPECT_EQ(NewLog(), "Script.Store  failed\n");
  // The name is read from the command's line only: without one there, the
  // viewer's own name; a name on the next line is the next command's.
  Run("Script.Store\nScript.SetStyle left 200");
  EXPECT_EQ(NewLog(), "Script.Store Test.Text\n");
  EXPECT_FALSE(Exists("Script.SetStyle"));
  Texts::Open(U, "Test.Text");
  EXPECT_EQ(Chars(U), "new words");
  // "*" names the marked viewer, as for every other store.
  ::remove("Test.Text");
  Run("Script.Store *");
  EXPECT_EQ(NewLog(), "Script.Store Test.Text\n");
  Texts::Open(U, "Test.Text");
  EXPECT_EQ(Chars(U), "new words");
}

TEST_F(ScriptTest, SearchReplaceAndReplaceAll) {
  Texts::Text T = Str("one cat, two cat, three cat").Done();
  ScriptFrames::Frame F = Open(T);
  ScriptFrames::SetCaret(F, 0);
  Texts::Text P = TextOf("cat dog");
  TextFrames::Frame PF = TextFrames::NewText(P, 0);
  MenuViewers::New(TextFrames::NewMenu("Pat", ""), PF, TextFrames::menuH, static_cast<INTEGER>(Display::Width - 200), 300);
  TextFrames::SetSelection(PF, 0, 3);  // "cat"
  Run("Script.Search");
  ASSERT_TRUE(F->hasSel);
  EXPECT_EQ(F->selbeg.pos, 4);
  EXPECT_EQ(F->carloc.pos, 7);
  TextFrames::SetSelection(PF, 4, 7);  // "dog" replaces
  Run("Script.Replace");
  EXPECT_EQ(Chars(T), "one dog, two cat, three cat");
  EXPECT_EQ(F->selbeg.pos, 13);
  Run("Script.ReplaceAll");
  EXPECT_EQ(Chars(T), "one dog, two dog, three dog");
  // A pattern of 40 characters searches for its first 32.
  Texts::Text L = TextOf(std::string(32, 'x') + "yyyyyyyy");
  TextFrames::Frame LF = TextFrames::NewText(L, 0);
  MenuViewers::New(TextFrames::NewMenu("Long", ""), LF, TextFrames::menuH, static_cast<INTEGER>(Display::Width - 200), 200);
  TextFrames::SetSelection(LF, 0, 40);
  Texts::Writer K;
  Texts::OpenWriter(K);
  Texts::WriteString(K, std::string(32, 'x').c_str());
  Texts::Append(T, K.buf);
  ScriptFrames::SetCaret(F, 0);
  Run("Script.Search");
  EXPECT_EQ(Script::sPatLen, 32);
  EXPECT_EQ(F->carloc.pos, T->len);
}

TEST_F(ScriptTest, StyleParametersOfTheSelectedStyle) {
  Styles::Style S = Style(500);
  Texts::Text T = Obj(S).Str("text under the style").Done();
  ScriptFrames::Frame F = Open(T);
  ScriptFrames::SetSelection(F, 0, 1);
  Run("Script.SetStyle width 1200");
  EXPECT_EQ(S->width, 1200 * 3600);
  EXPECT_FALSE(F->hasSel);  // the frame took its marks away to lay the lines out anew
  ScriptFrames::SetSelection(F, 0, 1);
  Run("Script.GetStyle width");
  EXPECT_EQ(NewLog(), "width    1200\n");
  Run("Script.SetStyle adjust center");
  ScriptFrames::SetSelection(F, 0, 1);
  Run("Script.GetStyle adjust");
  EXPECT_EQ(NewLog(), "adjust center\n");
  // A refused value is said in the log with what the parameter takes.
  ScriptFrames::SetSelection(F, 0, 1);
  Run("Script.SetStyle left 500");
  EXPECT_EQ(NewLog(), "left 500 refused: 0 to 400 tenths of a millimetre (page 1600 less width 1200)\n");
  EXPECT_EQ(S->left, 0);
  ScriptFrames::SetSelection(F, 0, 1);
  Run("Script.SetStyle left 200");
  EXPECT_EQ(NewLog(), "");
  EXPECT_EQ(S->left, 200 * 3600);
  // Without a style at the selection's start nothing happens.
  ScriptFrames::SetSelection(F, 2, 5);
  Run("Script.GetStyle width");
  EXPECT_EQ(NewLog(), "");
}

// The looks of the most recent selection: a font by name (".Scn.Fnt" added
// to a name without a period), a colour or offset as a number or as the
// looks of the parameter text after the token.
TEST_F(ScriptTest, LooksOfTheSelectionChange) {
  Texts::Text T = Str("looks changed here").Done();
  ScriptFrames::Frame F = Open(T);
  auto looks = [&](LONGINT pos) {
    Texts::Reader R;
    Texts::OpenReader(R, T, pos);
    CHAR ch = 0;
    Texts::Read(R, ch);
    return R;
  };
  // Runs the command with the words of the line in colour col and offset voff.
  auto run = [&](const std::string& cmd, const std::string& words, int col = 15, int voff = 0) {
    ScriptFrames::SetSelection(F, 6, 13);  // "changed"
    Texts::Writer P;
    Texts::OpenWriter(P);
    Texts::WriteString(P, (cmd + " ").c_str());
    Texts::SetColor(P, static_cast<BYTE>(col));
    Texts::SetOffset(P, static_cast<SHORTINT>(voff));
    Texts::WriteString(P, (words + " \r").c_str());
    Texts::Text line = new Texts::TextDesc();
    Texts::Open(line, "");
    Texts::Append(line, P.buf);
    TextFrames::Call(TextFrames::NewText(line, 0), 0, false);
  };
  Objects::Library plain = looks(6).lib;
  run("Script.ChangeFont", "Tavlin14");
  EXPECT_EQ(looks(6).lib, Fonts::This("Tavlin14.Scn.Fnt"));
  EXPECT_EQ(looks(12).lib, Fonts::This("Tavlin14.Scn.Fnt"));
  EXPECT_EQ(looks(13).lib, plain);
  run("Script.ChangeFont", "Tavlin12i.Scn.Fnt");
  EXPECT_EQ(looks(6).lib, Fonts::This("Tavlin12i.Scn.Fnt"));
  for (const char* refused : {"NoSuchFont", "12"}) {
    run("Script.ChangeFont", refused);
    EXPECT_EQ(looks(6).lib, Fonts::This("Tavlin12i.Scn.Fnt")) << refused;
  }
  run("Script.ChangeColor", "3");
  EXPECT_EQ(looks(6).col, 3);
  run("Script.ChangeColor", "259");  // the low byte
  EXPECT_EQ(looks(6).col, 3);
  run("Script.ChangeColor", "red", 5);  // the colour of the parameter text
  EXPECT_EQ(looks(6).col, 5);
  EXPECT_EQ(looks(5).col, 15);
  run("Script.ChangeOffset", "-3");
  EXPECT_EQ(looks(6).voff, -3);
  run("Script.ChangeOffset", "up", 15, 4);
  EXPECT_EQ(looks(12).voff, 4);
  EXPECT_EQ(looks(6).col, 5);  // an offset keeps the colour
  EXPECT_EQ(looks(13).voff, 0);
}

// Recall puts the last deletion back at the caret of the styled text.
TEST_F(ScriptTest, RecallInsertsTheLastDeletionAtTheCaret) {
  Texts::Text T = Str("one two three").Done();
  ScriptFrames::Frame F = Open(T);
  Texts::Delete(T, 3, 7);  // " two"
  ScriptFrames::SetCaret(F, T->len);
  Run("Script.Recall");
  EXPECT_EQ(Chars(T), "one three two");
  EXPECT_EQ(F->carloc.pos, T->len);
  // Without a caret nothing is inserted.
  ScriptFrames::RemoveCaret(F);
  Run("Script.Recall");
  EXPECT_EQ(Chars(T), "one three two");
}

TEST_F(ScriptTest, NewStyleAtTheCaretAndTheRulerForm) {
  Texts::Text T = Str("first\nsecond").Done();
  ScriptFrames::Frame F = Marked(T);
  ScriptFrames::SetCaret(F, 6);
  Run("Script.NewStyle");
  ASSERT_EQ(T->len, 13);
  EXPECT_EQ(ScriptFrames::StyleAt(F, 7), ScriptFrames::StyleAt(F, 6));
  EXPECT_NE(ScriptFrames::StyleAt(F, 6), Styles::defStyle);
  EXPECT_EQ(F->trailer->next->next->h, Styles::RulerH);
  Run("Script.Style *");
  EXPECT_TRUE(F->thinRulers);
  EXPECT_EQ(F->trailer->next->next->h, 1);
  // Not a styled-text frame: nothing.
  TextFrames::Frame TF = TextFrames::NewText(TextOf("x"), 0);
  MenuViewers::New(TextFrames::NewMenu("Plain", ""), TF, TextFrames::menuH, 0, 200);
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, TF->X + 30, TF->Y + 10);
  Run("Script.Style *");
  EXPECT_TRUE(F->thinRulers);
}

TEST_F(ScriptTest, OpenNamesAFileOrScriptOpenAndTakesCompactRulers) {
  TestSupport::WriteFile("Doc.Text", "some words");
  struct Case {
    const char* line;
    const char* title;
    bool thin;
  };
  const Case cases[] = {
      {"Script.Open Doc.Text", "Doc.Text", false},
      {"Script.Open Doc.Text \\n", "Doc.Text", true},
      {"Script.Open Doc.Text \\ n", "Doc.Text", false},
      {"Script.Open", "Script.Open", false},
      {"Script.Open\nDoc.Text", "Script.Open", false},
      {"Script.Open Doc.Text\n\\n", "Doc.Text", false},
  };
  for (const Case& c : cases) {
    CloseViewers();
    Run(c.line);
    Viewers::Viewer V = Viewers::This(1, Display::Height - 1);
    ASSERT_NE(V, nullptr) << c.line;
    auto* F = AS<ScriptFrames::Frame>(V->dsc->next);
    ASSERT_NE(F, nullptr) << c.line;
    char name[64];
    MenuViewers::GetName(V, name, sizeof name);
    EXPECT_STREQ(name, c.title) << c.line;
    EXPECT_EQ(F->thinRulers, c.thin) << c.line;
  }
}

// The menu fits the user track: Store is whole in it under the longest name
// a viewer takes, and every command begins in it under a short name, so a
// click reaches each.
TEST_F(ScriptTest, TheMenusStoreAndEveryCommandCanBeClicked) {
  for (const std::string name : {"Doc.Text", "ANameOfThirtyOneCharacters.Text"}) {
    SCOPED_TRACE(name);
    CloseViewers();
    Run("Script.Open " + name);
    Viewers::Viewer V = Viewers::This(1, Display::Height - 1);
    ASSERT_NE(V, nullptr);
    auto* M = AS<TextFrames::Frame>(V->dsc);
    ASSERT_NE(M, nullptr);
    ASSERT_LE(M->X + M->W, V->X + V->W);
    const std::string menu = Chars(M->text);
    auto shown = [&](size_t at) {
      TextFrames::Location loc{};
      TextFrames::LocatePos(M, LONGINT(at), loc);
      return loc.x + loc.dx <= M->W;
    };
    size_t store = menu.find("Script.Store");
    ASSERT_NE(store, std::string::npos) << menu;
    EXPECT_TRUE(shown(store + std::string("Script.Store").size() - 1)) << menu;
    if (name.size() > 8) continue;
    for (size_t at = menu.find('|'); at != std::string::npos; at = menu.find(' ', at + 1)) {
      if (at + 1 < menu.size() && menu[at + 1] != ' ') {
        EXPECT_TRUE(shown(at + 1)) << menu.substr(at + 1);
      }
    }
  }
}

TEST_F(ScriptTest, OpenSaysWhichRulersItCouldNotMake) {
  // The ruler's generator is a command in the stored file, or the text's
  // library cannot be read: the text opens without the ruler, and says so.
  struct Case {
    const char* gen;  // put in place of the ruler's generator
    const char* log;
  };
  const Case cases[] = {
      {"Styles.New", ""},
      {"Edit.Store", "Discarding Edit.Store\n"},  // a command, never run for stored data
      {"Styles.Nex", "Discarding Styles.Nex\n"},
      {"Styles.Init", "Discarding unreadable object\n"},  // longer: the library no longer reads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gen);
    CloseViewers();
    Texts::Text T = Str("first\nsecond").Done();
    ScriptFrames::Frame F = Marked(T);
    ScriptFrames::SetCaret(F, 6);
    Run("Script.NewStyle");
    Run("Script.Store Sty.Text");
    std::string bytes = TestSupport::ReadFile("Sty.Text");
    size_t at = bytes.find("Styles.New");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 10, c.gen);
    TestSupport::WriteFile("Sty.Text", bytes);
    CloseViewers();
    TestSupport::ForgetEarlierTests();
    NewLog();
    testing::internal::CaptureStdout();
    Run("Script.Open Sty.Text");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(NewLog(), c.log);
    Viewers::Viewer V = Viewers::This(1, Display::Height - 1);
    ASSERT_NE(V, nullptr);
    auto* G = AS<ScriptFrames::Frame>(V->dsc->next);
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->text->len, 13);
    EXPECT_EQ(ScriptFrames::StyleAt(G, 7) != Styles::defStyle, STREQ(c.gen, "Styles.New"));
  }
}

TEST_F(ScriptTest, PageBreaksCountThePagesAndMarkTheirEnds) {
  // Two and a half pages of one-line paragraphs.
  ScriptFrames::Frame probe = ScriptFrames::NewText(TextOf("x"), 0);
  ScriptFrames::InitFormatter(probe, 0);
  ScriptFrames::Line L = nullptr;
  ScriptFrames::FormatLine(L);
  const LONGINT perPage = (3200 - 300) / (L->h * Display::Unit / Printer::Unit);
  for (LONGINT i = 0; i < perPage * 5 / 2; ++i) Str("line\n");
  Texts::Text T = Done();
  ScriptFrames::Frame F = Marked(T);
  Run("Script.PageBreaks *");
  EXPECT_EQ(NewLog(), " printing    3 page(s)\n");
  int n = 0;
  LONGINT last = 0;
  for (Objects::Object m = F->slink; m != nullptr; m = m->slink) {
    ++n;
    if (m->slink != nullptr) last = m->stamp;
    else EXPECT_EQ(m->stamp, INT32_MAX);
  }
  EXPECT_EQ(n, 4);
  EXPECT_EQ(last, T->len);
  // The marks go at the next change of the text.
  Texts::Delete(T, 0, 1);
  EXPECT_EQ(F->slink, nullptr);
}

}  // namespace
