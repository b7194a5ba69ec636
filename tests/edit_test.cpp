// The Edit commands in-process: the system is brought up on the headless
// layer in a fresh directory, commands run as if middle-clicked in a text or a
// viewer's menu, and what they did is read back from texts, files and the log.
#include <sys/stat.h>

#include <string>

#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "editors/Edit.hpp"
#include "kernel/Files.hpp"
#include "kernel/Kernel.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "stdgadgets/TextFields.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Texts.hpp"
#include "texts/Viewers.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

std::string Contents(Texts::Text T) { return TextFrom(T, 0); }

// The stored form of a text as Texts.Store writes it.
std::string StoredBytes(Texts::Text T) {
  Files::File f = Files::New("stored.tmp");
  LONGINT len = 0;
  Texts::Store(T, f, 0, len);
  Files::Register(f);
  return ReadFile("stored.tmp");
}

class EditTest : public TempDirTest {
 protected:
  void Start() {
    WriteFile("Tavlin.Text", "System = { InitCommands = { } }\n");
    Startup::RegisterModules();
    ASSERT_NE(Runtime::LoadModule("Tavlin"), nullptr);
    ASSERT_NE(Runtime::LoadModule("Edit"), nullptr);
    logStart = Tavlin::Log->len;
  }

  // Runs a command line from a text frame that is not on the screen.
  void Run(const std::string& line) {
    TextFrames::Frame F = TextFrames::NewText(TextOf(line + "\n"), 0);
    TextFrames::Call(F, 0, false);
  }

  // A text viewer at the top of the user track, marked with the star.
  Viewers::Viewer OpenViewer(const std::string& content, const char* name = "T.Text",
                             const char* menu = "System.Close Edit.Search Edit.Store",
                             INTEGER Y = Display::Height) {
    TextFrames::Frame F = TextFrames::NewText(TextOf(content), 0);
    Viewers::Viewer V = MenuViewers::New(TextFrames::NewMenu(name, menu), F, TextFrames::menuH, 0, Y);
    Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, V->X + 10, V->Y + 10);
    return V;
  }

  static TextFrames::Frame Main(Viewers::Viewer V) { return AS<TextFrames::Frame>(V->dsc->next); }
  static TextFrames::Frame MainFrameOf(Viewers::Viewer V) {
    return V != nullptr && V->dsc != nullptr ? Main(V) : nullptr;
  }

  // A click on cmd in the menu of V.
  void ClickInMenu(Viewers::Viewer V, const char* cmd) {
    auto* menu = AS<TextFrames::Frame>(V->dsc);
    ASSERT_NE(menu, nullptr);
    size_t at = Contents(menu->text).find(cmd);
    ASSERT_NE(at, std::string::npos) << cmd;
    TextFrames::Call(menu, static_cast<LONGINT>(at), false);
  }

  // Selects [beg, end) of the main frame of V.
  static void Select(Viewers::Viewer V, LONGINT beg, LONGINT end) { TextFrames::SetSelection(Main(V), beg, end); }

  std::string NewLog() { return Contents(Tavlin::Log).substr(static_cast<size_t>(logStart)); }

  static std::string Title(Viewers::Viewer V) {
    char name[64] = {};
    if (V != nullptr) MenuViewers::GetName(V, name, 64);
    return name;
  }

  // The viewer with that title on the screen, or nullptr.
  static Viewers::Viewer Find(const std::string& title) {
    for (INTEGER x : {INTEGER(10), INTEGER(Display::Width - 10)}) {
      for (INTEGER y = Display::Height - 1; y > 0; y -= 4) {
        Viewers::Viewer V = Viewers::This(x, y);
        if (V != nullptr && V->dsc != nullptr && Title(V) == title) return V;
      }
    }
    return nullptr;
  }

  LONGINT logStart = 0;
};

// ---- Patterns and searches

struct FindCase {
  const char* text;
  const char* pattern;
  LONGINT from;
  bool found;
  LONGINT pos;  // just after the match, or where the search stopped
};

TEST(EditPattern, ShiftTableTakesTheFirstCharactersOnlyAndTheLaterOccurrence) {
  Edit::Pattern P{};
  const char* p = "abcab";
  P.m = 5;
  for (int i = 0; i < 5; ++i) P.p[i] = p[i];
  Edit::MakeTable(P);
  EXPECT_EQ(P.d['a'], 1);  // k = 3 wins over k = 0
  EXPECT_EQ(P.d['b'], 3);  // the last character sets nothing: k = 1 only
  EXPECT_EQ(P.d['c'], 2);
  EXPECT_EQ(P.d['z'], 5);
  Edit::Pattern one{};
  one.m = 1;
  one.p[0] = 'x';
  Edit::MakeTable(one);
  EXPECT_EQ(one.d['x'], 1);
  EXPECT_EQ(one.d['y'], 1);
}

TEST_F(EditTest, FindCases) {
  Start();
  std::string p32(32, 'q');
  std::string long32 = "xx" + p32 + "yy";
  std::string filler;
  for (int i = 0; i < 40; ++i) filler += "line of filler text\n";
  std::string source = filler + "PROCEDURE Target;\n";
  const FindCase cases[] = {
      {"hello world", "world", 0, true, 11},      // at the end
      {"hello world", "hello", 0, true, 5},       // at the start
      {"abab abcab", "abcab", 0, true, 10},       // a last character that recurs
      {"aaaa", "a", 2, true, 3},                  // one character, from inside
      {"abc", "abcd", 0, false, 4},               // a window running past the end
      {"abc", "x", 3, false, 4},                  // from the end
      {"", "x", 0, false, 1},                     // an empty text
      {"one two one", "one", 1, true, 11},        // the next occurrence
      {long32.c_str(), p32.c_str(), 0, true, 34},  // 32 characters
      {source.c_str(), "Target", 0, true, 816},    // many shifts
  };
  for (const FindCase& c : cases) {
    Texts::Text T = TextOf(c.text);
    Edit::Pattern P{};
    P.m = static_cast<INTEGER>(std::strlen(c.pattern));
    for (int i = 0; i < P.m; ++i) P.p[i] = static_cast<CHAR>(c.pattern[i]);
    Edit::MakeTable(P);
    LONGINT pos = c.from;
    EXPECT_EQ(Edit::Find(P, T, pos), c.found) << c.text << " / " << c.pattern;
    EXPECT_EQ(pos, c.pos) << c.text << " / " << c.pattern;
  }
}

TEST_F(EditTest, SearchTakesANewerSelectionAndKeepsThePatternForAnOlderOne) {
  Start();
  Viewers::Viewer V = OpenViewer("one two one two one\n");
  TextFrames::Frame F = Main(V);
  Select(V, 4, 7);  // "two"
  ClickInMenu(V, "Edit.Search");
  EXPECT_TRUE(F->car);
  EXPECT_EQ(F->carloc.pos, 7);
  // The selection went with the match; the same pattern is searched again
  // from the caret.
  ClickInMenu(V, "Edit.Search");
  EXPECT_EQ(F->carloc.pos, 15);
  // A newer selection gives a new pattern, searched from the caret.
  Select(V, 0, 3);  // "one"
  ClickInMenu(V, "Edit.Search");
  EXPECT_EQ(F->carloc.pos, 19);
  // A failed search changes nothing.
  ClickInMenu(V, "Edit.Search");
  EXPECT_EQ(F->carloc.pos, 19);
  EXPECT_EQ(F->mark, 1);  // the busy mark is gone
  EXPECT_EQ(NewLog(), "");
}

TEST_F(EditTest, ChangeFontStampsThePatternSoSearchKeepsTheOldOne) {
  Start();
  Viewers::Viewer V = OpenViewer("abc xyz abc xyz\n");
  TextFrames::Frame F = Main(V);
  Select(V, 0, 3);
  ClickInMenu(V, "Edit.Search");  // "abc"
  ASSERT_EQ(F->carloc.pos, 3);
  Select(V, 4, 7);
  Run("Edit.ChangeFont Tavlin10b.Scn.Fnt");
  Texts::Reader R;
  Texts::OpenReader(R, F->text, 5);
  CHAR ch = 0;
  Texts::Read(R, ch);
  EXPECT_EQ(R.lib, Fonts::This("Tavlin10b.Scn.Fnt"));
  // The selection is not newer than the pattern now: "abc" is searched
  // again (from the start: the selection took the caret), not "xyz".
  ClickInMenu(V, "Edit.Search");
  EXPECT_EQ(F->carloc.pos, 3);
}

TEST_F(EditTest, ChangeFontWithANameOfNoFontChangesNothing) {
  Start();
  Viewers::Viewer V = OpenViewer("abc\n");
  Select(V, 0, 3);
  Texts::Reader R;
  Texts::OpenReader(R, Main(V)->text, 1);
  CHAR ch = 0;
  Texts::Read(R, ch);
  Objects::Library before = R.lib;
  Run("Edit.ChangeFont Nothing.Scn.Fnt");
  Texts::OpenReader(R, Main(V)->text, 1);
  Texts::Read(R, ch);
  EXPECT_EQ(R.lib, before);
  ASSERT_NE(R.lib, nullptr);
}

// The looks under the star go to the selection only where a letter of a font
// lies there: an object's library is no font, and given as one it would turn
// the selected letters into references to objects.
TEST_F(EditTest, CopyFontTakesTheLooksOfALetterAndNeverOfAnObject) {
  Start();
  ASSERT_NE(Runtime::LoadModule("TextFields"), nullptr);
  TextFields::NewCaption();
  Objects::Object obj = Objects::NewObj;
  ASSERT_NE(obj, nullptr);
  Fonts::Font bold = Fonts::This("Tavlin10b.Scn.Fnt");
  ASSERT_NE(bold, nullptr);
  Viewers::Viewer src = OpenViewer("bc\n", "Src.Text");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, obj);
  Texts::Insert(Main(src)->text, 0, W.buf);
  Texts::ChangeLooks(Main(src)->text, 1, 2, SETOF(Texts::font), bold, 0, 0);
  Viewers::Viewer dst = OpenViewer("xyz\n", "Dst.Text", "System.Close", Display::Height / 2);
  auto starAt = [&](LONGINT pos) {
    TextFrames::Frame F = Main(src);
    TextFrames::Location loc{};
    TextFrames::LocatePos(F, pos, loc);
    Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, INTEGER(F->X + loc.x + 1), INTEGER(F->Y + loc.y + 1));
    ASSERT_EQ(TextFrames::Pos(F, Tavlin::Pointer.X, Tavlin::Pointer.Y), pos);
  };
  auto looks = [&] {
    std::string out;
    Texts::Reader R;
    Texts::OpenReader(R, Main(dst)->text, 0);
    for (int i = 0; i < 3; ++i) {
      CHAR ch = 0;
      Texts::Read(R, ch);
      out += ch;
      out += R.lib == bold ? "b" : IS<Fonts::FontDesc>(R.lib) ? "f" : "?";
    }
    return out;
  };
  Select(dst, 0, 3);
  starAt(0);  // the object
  Run("Edit.CopyFont");
  EXPECT_EQ(looks(), "xfyfzf");
  Select(dst, 0, 3);
  starAt(1);  // the bold letter
  Run("Edit.CopyFont");
  EXPECT_EQ(looks(), "xbybzb");
}

TEST_F(EditTest, ChangeColorTakesANumberOrTheColourOfItsParameter) {
  Start();
  Viewers::Viewer V = OpenViewer("abcdef\n");
  Select(V, 0, 3);
  Run("Edit.ChangeColor 259");  // the low 8 bits
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, Main(V)->text, 0);
  Texts::Read(R, ch);
  EXPECT_EQ(R.col, 3);
  // Any other item gives the colour it is written in.
  Texts::Text cmd = TextOf("Edit.ChangeColor red\n");
  Texts::ChangeLooks(cmd, 17, 21, SETOF(Texts::color), nullptr, 9, 0);
  Select(V, 3, 6);
  TextFrames::Call(TextFrames::NewText(cmd, 0), 0, false);
  Texts::OpenReader(R, Main(V)->text, 4);
  Texts::Read(R, ch);
  EXPECT_EQ(R.col, 9);
}

TEST_F(EditTest, LocateMovesTheCaretToTheSelectedNumberOrTheEnd) {
  Start();
  TextFrames::Frame other =
      Main(OpenViewer("pos 4\nbeyond 999\n", "Numbers", "System.Close", Display::Height / 2));
  Viewers::Viewer V = OpenViewer("0123456789\n");
  TextFrames::SetSelection(other, 0, 5);
  Run("Edit.Locate");
  EXPECT_EQ(Main(V)->carloc.pos, 4);
  TextFrames::SetSelection(other, 6, 16);
  Run("Edit.Locate");
  EXPECT_EQ(Main(V)->carloc.pos, 11);
}

// ---- Opening

TEST_F(EditTest, OpenShowsTheNamedTextOrAnEmptyOne) {
  Start();
  WriteFile("A.Text", "alpha\r");
  Run("Edit.Open A.Text");
  Viewers::Viewer V = Find("A.Text");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(Contents(Main(V)->text), "alpha\n");
  // A command at the end of its line takes the selection.
  Viewers::Viewer S = OpenViewer("B.Text\n", "Names");
  WriteFile("B.Text", "beta\r");
  Select(S, 0, 6);
  Run("Edit.Open");
  ASSERT_NE(Find("B.Text"), nullptr);
  EXPECT_EQ(Contents(Main(Find("B.Text"))->text), "beta\n");
}

// A file that is there but cannot be opened (no descriptor is left) opens
// no empty viewer under its name, which Edit.Store would put over the file.
TEST_F(EditTest, OpenAndShowOpenNoEmptyTextForAFileThatCannotBeOpened) {
  Start();
  WriteFile("A.Text", "alpha\r");
  WriteFile("M.Mod", "MODULE M;\r");
  WriteFile("B.Text", "beta\r");
  WriteFile("N.Mod", "MODULE N;\r");
  int code = TestSupport::InChild([this] {
    // The same paths once with descriptors to spare, then with none left.
    Run("Edit.Open B.Text");
    Run("Edit.Show N.Target");
    Kernel::Report("ready");
    TestSupport::LimitOpenFiles(3);
    Run("Edit.Open A.Text");
    Run("Edit.Show M.Target");
    TestSupport::LimitOpenFiles(256);
    if (Find("A.Text") != nullptr || Find("M.Mod") != nullptr) return 1;
    if (NewLog().find("A.Text cannot be opened") == std::string::npos) return 2;
    return 0;
  });
  EXPECT_EQ(code, 0);
  Run("Edit.Open A.Text");
  ASSERT_NE(Find("A.Text"), nullptr);
}

struct ShowCase {
  const char* name;
  const char* title;
  LONGINT matchEnd;  // 0 for the beginning, -1 when not found
};

TEST_F(EditTest, ShowOpensTheModuleSourceAtTheIdentifier) {
  Start();
  std::string filler;
  for (int i = 0; i < 40; ++i) filler += "line of filler text\n";  // 20 characters a line
  WriteFile("A.B.Mod", "MODULE\r");
  std::string src = filler + "PROCEDURE Target;\n" + filler;
  std::string cr = src;
  for (char& c : cr) c = c == '\n' ? '\r' : c;
  WriteFile("Mod.Mod", cr);
  std::string id40 = "abcdefghijklmnopqrstuvwxyzabcdefghijklmn";  // 40 characters
  std::string crFiller = filler;
  for (char& c : crFiller) c = c == '\n' ? '\r' : c;
  WriteFile("Long.Mod", crFiller + id40.substr(0, 32) + "\r" + crFiller);
  std::string longName = "Long." + id40;
  const ShowCase cases[] = {
      {"Mod.Target", "Mod.Mod", 816},
      {"Mod", "Mod.Mod", 0},                  // no identifier: the beginning
      {"A.B.C", "A.B.Mod", 0},                // the part before the last dot
      {"Mod.Nowhere", "Mod.Mod", -1},         // not found: near the end
      {longName.c_str(), "Long.Mod", 832},    // searched by its first 32 characters
  };
  for (const ShowCase& c : cases) {
    Run(std::string("Edit.Show ") + c.name);
    Viewers::Viewer V = Find(c.title);
    ASSERT_NE(V, nullptr) << c.name;
    Texts::Text T = Main(V)->text;
    if (c.matchEnd >= 0) {
      EXPECT_EQ(Main(V)->org, TextFrames::Validate(T, c.matchEnd - 200)) << c.name;
    } else {
      EXPECT_GT(Main(V)->org, T->len - 300) << c.name;
      EXPECT_EQ(Main(V)->org, TextFrames::Validate(T, Main(V)->org)) << c.name;
    }
    EXPECT_FALSE(Main(V)->car);
    Viewers::Close(V);
  }
}

TEST_F(EditTest, ShowRefusesAModuleNameTooLongForItsFileName) {
  Start();
  std::string name(31, 'M');
  WriteFile(name.substr(0, 30) + ".Mod", "x\r");
  Run("Edit.Show " + name + ".Id");
  EXPECT_EQ(Find(name.substr(0, 30) + ".Mod"), nullptr);
}

// ---- Storing

TEST_F(EditTest, StoreFromTheMenuWritesTheTextAndKeepsTheOldFileAsBackup) {
  Start();
  WriteFile("T.Text", "old\r");
  Viewers::Viewer V = OpenViewer("new text\n");
  ClickInMenu(V, "Edit.Store");
  EXPECT_EQ(NewLog(), "Edit.Store T.Text\n");
  EXPECT_EQ(ReadFile("T.Text"), StoredBytes(Main(V)->text));
  EXPECT_EQ(ReadFile("T.Text.Bak"), "old\r");
  // Stored twice: the same file twice, the first store now the backup.
  ClickInMenu(V, "Edit.Store");
  EXPECT_EQ(ReadFile("T.Text"), ReadFile("T.Text.Bak"));
}

TEST_F(EditTest, StoreWithANameTakesTheMarkedViewer) {
  Start();
  Viewers::Viewer V = OpenViewer("marked\n");
  Run("Edit.Store Other.Text");
  EXPECT_EQ(NewLog(), "Edit.Store Other.Text\n");
  EXPECT_EQ(ReadFile("Other.Text"), StoredBytes(Main(V)->text));
  struct stat st;
  EXPECT_NE(stat("Other.Text.Bak", &st), 0);  // there was no old file
  // A name on the next line belongs to the next command.
  Run("Edit.Store\nNext.Text");
  EXPECT_EQ(NewLog(), "Edit.Store Other.Text\n");
  EXPECT_NE(stat("Next.Text", &st), 0);
}

TEST_F(EditTest, ALongNameIsStoredWithoutBackupAndTheLogSaysSo) {
  Start();
  std::string name = "ABCDEFGHIJKLMNOPQRSTUVWX.Txt";  // 28 characters
  WriteFile(name, "old\r");
  OpenViewer("new\n");
  Run("Edit.Store " + name);
  EXPECT_EQ(NewLog(), "Edit.Store " + name + " without backup\n");
  EXPECT_NE(ReadFile(name), "old\r");
  struct stat st;
  EXPECT_NE(stat((name + ".Bak").c_str(), &st), 0);
}

TEST_F(EditTest, AStoreTheHostRefusesSaysFailedAndKeepsTheOldFile) {
  Start();
  // A directory of that name cannot be replaced by a file.
  ASSERT_EQ(mkdir("Dir.Text", 0755), 0);
  OpenViewer("new\n");
  Run("Edit.Store Dir.Text");
  EXPECT_EQ(NewLog(), "Edit.Store Dir.Text failed\n");
  struct stat st;
  ASSERT_EQ(stat("Dir.Text", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(EditTest, CommandsWithoutTheirViewerSelectionOrItemDoNothing) {
  Start();
  // No marked viewer (the star stands on the empty screen).
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, 2, 2);
  ASSERT_EQ(MainFrameOf(Viewers::This(2, 2)), nullptr);
  for (const char* cmd : {"Edit.Store X.Text", "Edit.Search", "Edit.Locate", "Edit.AddPrefix //",
                          "Edit.RemovePrefix //", "Edit.CopyFont", "Edit.ChangeFont Tavlin10b.Scn.Fnt",
                          "Edit.ChangeColor 3", "Edit.Show", "Edit.Recall"}) {
    Run(cmd);
  }
  Viewers::Viewer V = OpenViewer("text\n");
  Run("Edit.Store 123");  // not a name
  Run("Edit.AddPrefix ^");  // no selection
  EXPECT_EQ(NewLog(), "");
  EXPECT_EQ(Contents(Main(V)->text), "text\n");
  struct stat st;
  EXPECT_NE(stat("X.Text", &st), 0);
}

// ---- Prefixes

struct PrefixCase {
  const char* text;
  LONGINT beg, end;
  const char* command;
  const char* result;
};

TEST_F(EditTest, PrefixesGoOnEveryLineThatBeginsBeforeTheSelectionsEnd) {
  Start();
  const PrefixCase cases[] = {
      {"one\ntwo\nthree\n", 1, 10, "Edit.AddPrefix \"//\"", "//one\n//two\n//three\n"},
      {"one\ntwo\nthree\n", 0, 8, "Edit.AddPrefix \"//\"", "//one\n//two\nthree\n"},  // ends at a line start
      {"a\n\nb", 0, 4, "Edit.AddPrefix \"> \"", "> a\n> \n> b"},  // empty line, last line without CR
      {"//a\n/b\nc\n", 0, 8, "Edit.RemovePrefix \"//\"", "a\nb\nc\n"},  // partly agreeing, not at all
      {"x//y\n", 0, 4, "Edit.RemovePrefix //", "x//y\n"},
  };
  for (const PrefixCase& c : cases) {
    Viewers::Viewer V = OpenViewer(c.text);
    Select(V, c.beg, c.end);
    Run(c.command);
    EXPECT_EQ(Contents(Main(V)->text), c.result) << c.command << " on " << c.text;
    Viewers::Close(V);
  }
}

TEST_F(EditTest, RecallInsertsTheLastDeletionAtTheCaret) {
  Start();
  Viewers::Viewer V = OpenViewer("abcdef\n");
  TextFrames::Frame F = Main(V);
  Texts::Delete(F->text, 0, 3);
  TextFrames::SetCaret(F, 3);
  Run("Edit.Recall");
  EXPECT_EQ(Contents(F->text), "defabc\n");
}

}  // namespace
