// The second editor in-process: the system is brought up on the headless
// layer in a fresh directory, the editor's viewers are opened at the top of
// the user track, commands run as clicks in a text or a viewer's menu would
// run them, and what they did is read back from texts, files and the log.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "editors/ET.hpp"
#include "editors/Menu.hpp"
#include "kernel/Displays.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Texts.hpp"
#include "texts/Viewers.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

std::string Contents(Texts::Text T) { return TextFrom(T, 0); }

// The characters of a text as they are, CR included.
std::string Raw(Texts::Text T) {
  std::string s;
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch = 0;
  for (LONGINT i = 0; i < T->len; ++i) {
    Texts::Read(R, ch);
    s += static_cast<char>(ch);
  }
  return s;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class ETTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WriteFile("Tavlin.Text", "System = { InitCommands = { } }\n");
    Startup::RegisterModules();
    ASSERT_NE(Runtime::LoadModule("Tavlin"), nullptr);
    ASSERT_NE(Runtime::LoadModule("ET"), nullptr);
    ASSERT_NE(Runtime::LoadModule("Menu"), nullptr);
    logStart = Tavlin::Log->len;
    // What a test changes of the editor's state goes back for the next.
    ET::filter = false;
    ET::menuAvail = true;
    ET::sPatLen = 0;
    ET::lTime = -1;
    ET::rBuf = nullptr;
    ET::inFnt = nullptr;
    ET::log.file = nullptr;
    ET::sX = ET::sY = -1;
    // New viewers open at the star when it is shown: no star an earlier test set.
    Tavlin::FadeCursor(Tavlin::Pointer);
  }
  void TearDown() override {
    TestSupport::CloseViewers();
    TempDirTest::TearDown();
  }

  // Runs a command line from a text frame that is not on the screen.
  static void Run(const std::string& line) {
    TextFrames::Frame F = TextFrames::NewText(TextOf(line + "\n"), 0);
    TextFrames::Call(F, 0, false);
  }

  // An editor viewer whose top stands at Y in the user track, marked with the star.
  static Viewers::Viewer Open(const std::string& content, const char* name = "T.Text",
                              INTEGER Y = Display::Height, bool mark = true) {
    Viewers::Viewer V = ET::OpenViewer(TextOf(content), name, 0, 0, Y, ET::userMenu);
    if (mark) Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, V->X + 10, V->Y + 10);
    return V;
  }

  static TextFrames::Frame Main(Viewers::Viewer V) { return AS<TextFrames::Frame>(V->dsc->next); }
  static TextFrames::Frame MenuOf(Viewers::Viewer V) { return AS<TextFrames::Frame>(V->dsc); }
  static std::string MenuText(Viewers::Viewer V) { return Contents(MenuOf(V)->text); }

  static void ClickInMenu(Viewers::Viewer V, const char* cmd) {
    size_t at = MenuText(V).find(cmd);
    ASSERT_NE(at, std::string::npos) << cmd;
    TextFrames::Call(MenuOf(V), static_cast<LONGINT>(at), false);
  }

  static void Select(Viewers::Viewer V, LONGINT beg, LONGINT end) { TextFrames::SetSelection(Main(V), beg, end); }

  // A key typed into frame F, as the main loop sends it.
  static void Type(TextFrames::Frame F, CHAR ch) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::consume;
    M.ch = ch;
    M.fnt = Fonts::Default;
    M.col = 15;
    M.res = -1;
    F->handle(F, M);
  }

  std::string NewLog() const { return Contents(Tavlin::Log).substr(static_cast<size_t>(logStart)); }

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

// ---- Reading backwards and line starts

TEST_F(ETTest, LinesUpAndTheBackwardReader) {
  Texts::Text T = TextOf("ab\ncd\n\nef");
  struct Case {
    LONGINT pos;
    INTEGER n;
    LONGINT start;
  } cases[] = {
      {0, 0, 0},  {2, 0, 0},  {3, 0, 3},  // just after a CR with n = 0: that position
      {4, 0, 3},  {4, 1, 0},  {4, 5, 0},  {7, 0, 7}, {9, 0, 7}, {9, 1, 6}, {9, 2, 3}, {9, 3, 0},
      {-5, 0, 0}, {99, 0, 7},  // outside the text: its nearest end
  };
  for (const Case& c : cases) EXPECT_EQ(ET::LinesUp(T, c.pos, c.n), c.start) << c.pos << " " << c.n;
  // Across windows of 64 characters the reader gives every character once,
  // backwards, with its position, and ends at the text's start.
  std::string s;
  for (int i = 0; i < 200; ++i) s += static_cast<char>('a' + i % 26);
  Texts::Text L = TextOf(s);
  ET::BackRdr B{};
  ET::OpenBackRdr(B, L, 200);
  for (int i = 199; i >= 0; --i) {
    CHAR ch = 0;
    ET::BackRead(B, ch);
    ASSERT_FALSE(B.eot) << i;
    ASSERT_EQ(ch, static_cast<CHAR>(s[i])) << i;
    ASSERT_EQ(ET::RPos(B), i);
  }
  CHAR ch = 'x';
  ET::BackRead(B, ch);
  EXPECT_TRUE(B.eot);
  EXPECT_EQ(ch, 0);
}

// ---- Patterns

TEST(ETPattern, DisplacementTables) {
  struct Case {
    const char* pat;
    std::vector<INTEGER> dv;
  } cases[] = {{"x", {1}}, {"xxy", {1, 1, 3}}, {"abab", {1, 2, 2, 2}}, {"aaaa", {1, 1, 1, 1}}, {"abcabd", {1, 2, 3, 3, 3, 6}}};
  for (const Case& c : cases) {
    ET::sPatLen = static_cast<INTEGER>(strlen(c.pat));
    for (int i = 0; i < ET::sPatLen; ++i) ET::sPat[i] = static_cast<CHAR>(c.pat[i]);
    ET::CalcDispVec(7);
    EXPECT_EQ(ET::lTime, 7);
    for (size_t i = 0; i < c.dv.size(); ++i) EXPECT_EQ(ET::sDv[i + 1], c.dv[i]) << c.pat << " " << i + 1;
  }
}

TEST_F(ETTest, PatternSearches) {
  std::string big(70000, 'x');
  struct Case {
    std::string text, pat;
    LONGINT from;
    bool found;
    LONGINT pos;
  } cases[] = {
      {"xxxy", "xxy", 0, true, 4},  // falls back to one matched character
      {"abababc", "ababc", 0, true, 7},
      {"hello world", "world", 0, true, 11},
      {"hello world", "hello", 1, false, 1},  // from after its start
      {"aaa", "aaaa", 0, false, 0},
      {big + "needle", "needle", 0, true, 70006},
      {std::string(65534, 'q') + "abcd", "abcd", 0, true, 65538},  // across a block's end
      {"ab", "b", 5, false, 5},
  };
  for (const Case& c : cases) {
    ET::sPatLen = static_cast<INTEGER>(c.pat.size());
    for (size_t i = 0; i < c.pat.size(); ++i) ET::sPat[i] = static_cast<CHAR>(c.pat[i]);
    ET::CalcDispVec(0);
    LONGINT pos = c.from;
    EXPECT_EQ(ET::SPatFound(nullptr, TextOf(c.text), pos), c.found) << c.pat;
    EXPECT_EQ(pos, c.pos) << c.pat;
  }
}

TEST_F(ETTest, SearchReplaceAndReplaceAll) {
  Viewers::Viewer V = Open("one two one two one\n");
  Viewers::Viewer P = Open("one ONE", "P.Text", 300, false);
  Select(P, 0, 3);
  ClickInMenu(V, "ET.Search");
  TextFrames::Frame F = Main(V);
  ASSERT_TRUE(F->car);
  EXPECT_EQ(F->carloc.pos, 3);
  EXPECT_TRUE(F->sel);
  EXPECT_EQ(F->selbeg.pos, 0);
  // The editor's own selection of the match is not taken as a pattern.
  ClickInMenu(V, "ET.Search");
  EXPECT_EQ(F->carloc.pos, 11);
  // A fresh selection is the replacement of the match before the caret.
  Select(P, 4, 7);
  Run("ET.Replace");
  EXPECT_EQ(Contents(F->text), "one two ONE two one\n");
  EXPECT_EQ(F->carloc.pos, 19);
  Run("ET.Replace");  // the same replacement again
  EXPECT_EQ(Contents(F->text), "one two ONE two ONE\n");
  EXPECT_FALSE(F->car);  // no further match: the end shows so
  // A replacement holding the pattern ends after one pass.
  Viewers::Viewer W = Open("ab ab ab\n", "W.Text", 500, false);
  Viewers::Viewer Q = Open("ab xaby", "Q.Text", 200, false);
  Select(Q, 0, 2);
  ClickInMenu(W, "ET.Search");
  Select(Q, 3, 7);
  Run("ET.ReplaceAll");
  EXPECT_EQ(Contents(Main(W)->text), "xaby xaby xaby\n");
}

TEST_F(ETTest, ReplaceNearTheStartAndWithoutCaretDoesNothing) {
  Viewers::Viewer V = Open("abc abc\n");
  Viewers::Viewer P = Open("abc", "P.Text", 300, false);
  Select(P, 0, 3);
  ClickInMenu(V, "ET.Search");
  TextFrames::SetCaret(Main(V), 2);  // closer to the start than the pattern is long
  Select(P, 0, 1);
  Run("ET.Replace");
  EXPECT_EQ(Contents(Main(V)->text), "abc abc\n");
}

TEST_F(ETTest, SearchDiffIgnoresLayout) {
  Viewers::Viewer A = Open("PROCEDURE P;\n  BEGIN x := 1\nEND P.", "A.Text", Display::Height, false);
  Viewers::Viewer B = Open("PROCEDURE   P;\n\tBEGIN\n x:=1 END P.", "B.Text", 400, false);
  Select(B, 0, 1);
  Select(A, 0, 1);
  Run("ET.SearchDiff");
  // Equal up to the ends: both ends are selected.
  EXPECT_EQ(Main(A)->selbeg.pos, Main(A)->text->len);
  EXPECT_EQ(Main(B)->selbeg.pos, Main(B)->text->len);
  Texts::Text T = Main(B)->text;
  Texts::Delete(T, 26, 27);  // "x:=1" becomes "x:=" and the next is "E" against "1"
  Select(B, 0, 1);
  Select(A, 0, 1);
  Run("ET.SearchDiff");
  EXPECT_EQ(Contents(Main(A)->text).substr(Main(A)->selbeg.pos, 1), "1");
  EXPECT_EQ(Contents(T).substr(Main(B)->selbeg.pos, 1), "E");
}

TEST_F(ETTest, ErrorFindsTheNumberAtALineStart) {
  WriteFile("TavlinErrors.Text", "112\tfirst\r12\ttwelve\r2\ttwo\r");
  // The viewer with the selection stands low, so new viewers open above it.
  Viewers::Viewer V = Open("pos 10 err 12\npos 3 err 2\npos 4 err 7\n", "T.Text", 150, false);
  Select(V, 0, 13);
  Run("ET.Error");
  Viewers::Viewer E = Find("TavlinErrors.Text");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(Main(E)->carloc.pos, 13);  // just after the TAB of "12"
  TestSupport::CloseViewers();
  V = Open("pos 10 err 12\npos 3 err 2\npos 4 err 7\n", "T.Text", 150, false);
  Select(V, 14, 25);
  Run("ET.Error");
  E = Find("TavlinErrors.Text");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(Main(E)->carloc.pos, 22);  // the line of 2, not that of 12 or 112
  TestSupport::CloseViewers();
  V = Open("pos 10 err 12\npos 3 err 2\npos 4 err 7\n", "T.Text", 150, false);
  Select(V, 26, 37);
  Run("ET.Error");  // no such number
  EXPECT_EQ(Find("TavlinErrors.Text"), nullptr);
}

TEST_F(ETTest, LocateAndShow) {
  Viewers::Viewer P = Open("pos 4 names only", "P.Text", 150, false);
  Viewers::Viewer V = Open("a\nb\nc\nd\n", "T.Text", 300);
  Select(P, 0, 5);
  Run("ET.Locate");
  EXPECT_EQ(Main(V)->carloc.pos, 4);
  Main(V)->car = false;
  Select(P, 6, 16);  // names to the end of the text
  Run("ET.Locate");
  EXPECT_FALSE(Main(V)->car);
  WriteFile("Mod.Mod", "MODULE Mod;\rPROCEDURE Target;\rEND Mod.\r");
  Run("ET.Show Mod.Target");
  Viewers::Viewer M = Find("Mod.Mod");
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(Main(M)->carloc.pos, 28);
  // The pattern stays for the next search.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ET::sPat), ET::sPatLen), "Target");
  Run("ET.Show Mod");
  EXPECT_EQ(ET::sPatLen, 0);
}

// ---- ASCII files and stored forms

TEST_F(ETTest, AsciiConversion) {
  struct Case {
    std::string bytes, chars;
  } cases[] = {
      {"a\r\nb\nc\rd", "a\rb\rc\rd"},
      {"\n\n", "\r\r"},
      {"\r\r\n\n", "\r\r\r"},
      {"x\x1a", "x"},
      {"\x1a" "a\x1a\r\x1a\nb", "a\r\rb"},  // the mark between CR and LF keeps both ends
      {"", ""},
      {"\xe4\x80tab\tend", "\xe4\x80tab\tend"},
      {std::string(65535, 'a') + "\r\nb\n", std::string(65535, 'a') + "\r" + "b\r"},  // CR LF across blocks
      {std::string(65535, 'a') + "\x1a\n", std::string(65535, 'a') + "\r"},
      {std::string((1 << 20) - 1, 'a') + "\r\nb\n", std::string((1 << 20) - 1, 'a') + "\r" + "b\r"},
      {std::string((1 << 20) - 1, 'a') + "\x1a\n\n", std::string((1 << 20) - 1, 'a') + "\r\r"},
      {std::string(9 << 20, 'a') + "\n", std::string(9 << 20, 'a') + "\r"},  // beyond what stays in memory
      // LF alone, read through the conversion: past the blocks it is looked through in.
      {std::string((1 << 20) - 1, 'a') + "\n\n\xe4", std::string((1 << 20) - 1, 'a') + "\r\r\xe4"},
      {std::string(1 << 20, 'a') + "\n" + std::string(1 << 20, 'b') + "\x1a", std::string(1 << 20, 'a') + "\r" + std::string(1 << 20, 'b')},
  };
  WriteFile("ET.XXX.Tmp", "a user's file");
  int k = 0;
  for (const Case& c : cases) {
    std::string name = "In" + std::to_string(k++) + ".Txt";
    WriteFile(name, c.bytes);
    Texts::Text T = ET::AsciiText(name.c_str());
    EXPECT_EQ(TextFrom(T, 0), TextFrom(TextOfBytes(c.chars), 0)) << c.bytes.substr(0, 40);
  }
  EXPECT_EQ(ET::AsciiText("Missing.Txt")->len, 0);
  EXPECT_EQ(ReadFile("ET.XXX.Tmp"), "a user's file");
  // The text stays readable when its file is deleted.
  WriteFile("Gone.Txt", "gone\n");
  Texts::Text T = ET::AsciiText("Gone.Txt");
  INTEGER res = 0;
  Files::Delete("Gone.Txt", res);
  EXPECT_EQ(TextFrom(T, 0), "gone\n");
}

TEST_F(ETTest, StoreFormsByteForByte) {
  Viewers::Viewer V = Open("a\nb\xe4\nc");
  ClickInMenu(V, "ET.Store");
  EXPECT_EQ(NewLog(), "ET.Store T.Text\n");
  Texts::Text back = TextFrames::Text("T.Text");
  EXPECT_EQ(TextFrom(back, 0), "a\nb\xe4\nc");
  Run("ET.StoreAscii A.Txt");
  EXPECT_EQ(ReadFile("A.Txt"), "a\r\nb\xe4\r\nc");
  Run("ET.StoreChar C.Txt");
  EXPECT_EQ(ReadFile("C.Txt"), "a\rb\xe4\rc");
  // "*" stores under the marked viewer's own name; the old file is the backup.
  Run("ET.StoreChar *");
  EXPECT_EQ(ReadFile("T.Text"), "a\rb\xe4\rc");
  EXPECT_NE(ReadFile("T.Text.Bak").find("b\xe4"), std::string::npos);
  EXPECT_EQ(NewLog(), "ET.Store T.Text\nET.StoreAscii A.Txt\nET.StoreChars C.Txt\nET.StoreChars T.Text\n");
  // The text form holds what Texts.Store writes of the text.
  Run("ET.Store Block.Text");
  Files::File f = Files::New("Same.Text");
  LONGINT len = 0;
  Texts::Store(Main(V)->text, f, 0, len);
  Files::Register(f);
  EXPECT_EQ(ReadFile("Block.Text"), ReadFile("Same.Text"));
  // A pop-up line run on the main frame of a viewer stores that viewer.
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, Display::Width - 5, 5);
  Tavlin::ParList saved = Tavlin::Par;
  Tavlin::Par = new Tavlin::ParRec();
  Tavlin::Par->vwr = V;
  Tavlin::Par->frame = Main(V);
  Tavlin::Par->text = TextOf("/ET.StoreAscii\n/ET.Search\n");
  Tavlin::Par->pos = 14;
  ET::StoreAscii();
  Tavlin::Par = saved;
  EXPECT_EQ(ReadFile("T.Text"), "a\r\nb\xe4\r\nc");
}

// A store clicked in the text of any viewer (a tool, the log, a document)
// stores the marked viewer, under the name on its line or under its own for
// "*", and never writes the viewer it was clicked in.
TEST_F(ETTest, StoresClickedInAViewersTextStoreTheMarkedViewer) {
  Viewers::Viewer V = Open("marked\ntext", "T.Text", Display::Height, false);
  TextFrames::Frame tool = Main(ET::OpenViewer(TextOf(""), "Cmd.Text", 0, 0, 400, ET::userMenu));
  TextFrames::Frame plain = TextFrames::NewText(TextOf(""), 0);
  MenuViewers::New(TextFrames::NewMenu("Plain.Text", "Edit.Store"), plain, TextFrames::menuH, 0, 250);
  TextFrames::Frame log = TextFrames::NewText(Tavlin::Log, 0);
  MenuViewers::New(TextFrames::NewMenu("System.Log", "System.Close"), log, TextFrames::menuH, 0, 120);
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, V->X + 10, V->Y + 10);
  ASSERT_EQ(Tavlin::MarkedViewer(), V);
  struct Case {
    TextFrames::Frame F;
    const char* line;
    const char* file;
    std::string stored;
  } cases[] = {
      {tool, "ET.StoreChar Out.Txt", "Out.Txt", "marked\rtext"},
      {plain, "ET.StoreAscii Plain.Txt", "Plain.Txt", "marked\r\ntext"},
      {log, "ET.StoreChar *", "T.Text", "marked\rtext"},
      {tool, "ET.StoreAscii *", "T.Text", "marked\r\ntext"},
  };
  // Writes the line at the end of F's text and clicks its command.
  auto click = [](TextFrames::Frame F, const char* line) {
    LONGINT at = F->text->len;
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteString(W, line);
    Texts::WriteLn(W);
    Texts::Append(F->text, W.buf);
    TextFrames::Call(F, at, false);
  };
  for (const Case& c : cases) {
    click(c.F, c.line);
    EXPECT_EQ(ReadFile(c.file), c.stored) << c.line;
  }
  click(tool, "ET.Store Doc.Text");
  EXPECT_EQ(TextFrom(TextFrames::Text("Doc.Text"), 0), "marked\ntext");
  for (const char* file : {"Cmd.Text", "Cmd.Text.Bak", "Plain.Text", "System.Log", "System.Log.Bak"}) {
    EXPECT_FALSE(Exists(file)) << file;
  }
  EXPECT_NE(NewLog().find("ET.StoreChars T.Text\nET.StoreAscii T.Text\nET.Store Doc.Text\n"), std::string::npos)
      << NewLog();
}

TEST_F(ETTest, StoreMessagesBackupsAndTheChangeMark) {
  Viewers::Viewer V = Open("text");
  std::string name28(24, 'n');
  name28 += ".Txt";
  WriteFile(name28, "old");
  Run("ET.StoreAscii " + name28);
  EXPECT_EQ(ReadFile(name28), "text");
  EXPECT_FALSE(Exists(name28.substr(0, 27) + ".Bak"));
  Run("ET.Store \"quoted\"");
  Run("ET.Store bad/dir/Name.Text");
  Run("ET.Store\nNext.Text");  // the next line's name is the next command's
  EXPECT_EQ(NewLog(), "ET.StoreAscii " + name28 + " without backup\nET.Store  illegal name \n"
                      "ET.Store bad/dir/Name.Text failed\nET.Store  illegal name \n");
  EXPECT_FALSE(Exists("Next.Text"));
  // Typing marks the menu once; storing takes the mark off.
  TextFrames::SetCaret(Main(V), 4);
  Type(Main(V), 'x');
  Type(Main(V), 'y');
  EXPECT_EQ(MenuText(V).substr(MenuText(V).size() - 3), "e !");
  EXPECT_EQ(MenuText(V).find("! !"), std::string::npos);
  ClickInMenu(V, "ET.Store");
  EXPECT_EQ(MenuText(V).back(), 'e');
  // Without a text viewer under the star.
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, Display::Width - 5, 5);
  logStart = Tavlin::Log->len;
  Run("ET.Store X.Text");
  EXPECT_EQ(NewLog(), "ET.Store  not a text \n");
}

TEST_F(ETTest, NameLogLinesOnASetClock) {
  Open("x");
  auto clock = QyxPal::clock;
  auto date = QyxPal::date;
  // 9:05 on the 3rd of April 2026.
  QyxPal::clock = [](uint8_t* h, uint8_t* m, uint8_t* s) {
    *h = 9;
    *m = 5;
    *s = 30;
  };
  QyxPal::date = [](int16_t* y, uint8_t* m, uint8_t* d) {
    *y = 2026;
    *m = 4;
    *d = 3;
  };
  Run("ET.NameLog on");
  Run("ET.Store First.Text");
  Run("ET.StoreAscii Second.Txt");
  Run("ET.NameLog off");
  Run("ET.StoreChar Third.Txt");
  QyxPal::clock = clock;
  QyxPal::date = date;
  EXPECT_EQ(ReadFile("ET.Name.Log"), " 03.04.26 09:05  First.Text\r 03.04.26 09:05  Second.Txt a\r");
  EXPECT_NE(NewLog().find("ET.NameLog on\n"), std::string::npos);
  EXPECT_NE(NewLog().find("ET.NameLog off\n"), std::string::npos);
}

TEST_F(ETTest, RemindWritesTheFileAndAnOpeningLine) {
  WriteFile("Note.Text", "call Bob\r");
  Run("ET.Remind Note.Text");
  Run("ET.Remind Missing.Text");
  EXPECT_EQ(NewLog(), "call Bob\n\nET.Open Note.Text\n");
}

// ---- Typing and the handler

TEST_F(ETTest, TypingKeepsTheIndentationAndCursorKeysMove) {
  Viewers::Viewer V = Open("\t\t x");
  TextFrames::Frame F = Main(V);
  TextFrames::SetCaret(F, 4);
  Type(F, 0x0D);
  EXPECT_EQ(Contents(F->text), "\t\t x\n\t\t ");
  EXPECT_EQ(F->carloc.pos, 8);
  Type(F, 0x0A);  // a line feed gives a bare CR
  EXPECT_EQ(Contents(F->text), "\t\t x\n\t\t \n");
  Type(F, static_cast<CHAR>(Tavlin::keyRight));  // at the end: nothing
  EXPECT_EQ(F->carloc.pos, 9);
  Type(F, static_cast<CHAR>(Tavlin::keyLeft));
  EXPECT_EQ(F->carloc.pos, 8);
  TextFrames::SetCaret(F, 0);
  Type(F, static_cast<CHAR>(Tavlin::keyLeft));
  EXPECT_EQ(F->carloc.pos, 0);
  EXPECT_EQ(Contents(F->text), "\t\t x\n\t\t \n");
}

TEST_F(ETTest, TheLogFiltersWarningsAfterTheirAnnouncementAndFollowsItsEnd) {
  Run("ET.OpenLog");
  Viewers::Viewer L = Find("System.Log");
  ASSERT_NE(L, nullptr);
  Run("ET.Filter on");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "pos 120 warning unused\r");
  Texts::Append(Tavlin::Log, W.buf);
  Texts::WriteString(W, "pos 7 err 3\r");
  Texts::Append(Tavlin::Log, W.buf);
  EXPECT_NE(NewLog().find("warning"), std::string::npos);  // still there while announced
  ET::DropWarnings();
  EXPECT_EQ(NewLog(), "ET.Filter on\npos 7 err 3\n");
  Run("ET.Filter off");
  for (int i = 0; i < 200; ++i) {
    Texts::WriteString(W, "line\r");
    Texts::Append(Tavlin::Log, W.buf);
  }
  TextFrames::Frame F = Main(L);
  EXPECT_GE(TextFrames::Pos(F, static_cast<INTEGER>(F->X + F->W), F->Y), Tavlin::Log->len - 1);
}

TEST_F(ETTest, SwitchesTakeOnAndOffOnly) {
  Run("ET.Popup off");
  EXPECT_FALSE(ET::menuAvail);
  EXPECT_EQ(ET::popup, nullptr);
  WriteFile("ET.Popup.Menu", "System.Time\r");
  Run("ET.Popup on");
  EXPECT_TRUE(ET::menuAvail);
  ASSERT_NE(ET::popup, nullptr);
  EXPECT_EQ(Contents(ET::popup), "ET.Popup.Menu");
  Run("ET.Filter maybe");
  Run("ET.Popup 1");
  Run("ET.NameLog up");
  EXPECT_FALSE(ET::filter);
  EXPECT_EQ(ET::log.file, nullptr);
  EXPECT_EQ(NewLog(), "ET.Popup off\nET.Popup on\n");
}

// ---- Viewers, menus and the hook

TEST_F(ETTest, OpeningCommandsTitlesAndMenus) {
  WriteFile("Lf.Txt", "one\ntwo\n");
  struct Case {
    const char* cmd;
    const char* title;
    const char* menuEnd;
    const char* text;
  } cases[] = {
      {"ET.New", "ET.New", "ET.Store", ""},
      {"ET.Open Lf.Txt", "Lf.Txt", "ET.Replace ET.Store", "one\ntwo\n"},  // as it is
      {"ET.OpenAscii Lf.Txt", "Lf.Txt", "ET.StoreAscii", "one\rtwo\r"},
      {"ET.OpenSysAscii", "ET.OpenSysAscii", "System.Grow ET.StoreAscii", ""},
      {"ET.NewSys", "ET.NewSys", "System.Grow ET.Store", ""},
  };
  for (const Case& c : cases) {
    Run(c.cmd);
    Viewers::Viewer V = Find(c.title);
    ASSERT_NE(V, nullptr) << c.cmd;
    std::string m = MenuText(V);
    EXPECT_EQ(m.substr(m.size() - strlen(c.menuEnd)), c.menuEnd) << c.cmd;
    EXPECT_EQ(Main(V)->handle, &ET::Handle);
    EXPECT_EQ(MenuOf(V)->handle, &ET::Handle);
    EXPECT_EQ(Raw(Main(V)->text), c.text) << c.cmd;
    TestSupport::CloseViewers();
  }
  // An integer before the name places the viewer's top.
  Run("ET.Open 500 Lf.Txt");
  Viewers::Viewer V = Find("Lf.Txt");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->Y + V->H, 500);
  TestSupport::CloseViewers();
  INTEGER usualX = 0, usualY = 0;
  Tavlin::AllocateUserViewer(0, usualX, usualY);
  Run("ET.Open 0 Lf.Txt");  // too low for a viewer's top: placed as usual
  V = Find("Lf.Txt");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->Y + V->H, usualY);
  Run("ET.SetMenu user");
  Run("ET.New");
  EXPECT_EQ(MenuText(Find("ET.New")), "ET.New | ");
  Run("ET.SetMenu user \"ET.Store\"");
  EXPECT_STREQ(ET::mStr[ET::userMenu], "ET.Store");
  Run("ET.SetMenu default");
  EXPECT_STREQ(ET::mStr[ET::userMenu], "System.Close System.Copy System.Grow ET.Move ET.Search ET.Replace ET.Store");
}

TEST_F(ETTest, MarkersInitAndExchange) {
  Run("ET.Marker save user");
  INTEGER top = ET::sY;
  ASSERT_GT(top, 0);
  Run("ET.New");
  Run("ET.Marker set saved");
  Viewers::Viewer V = Find("ET.New");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(Tavlin::MarkedViewer(), V);
  Run("ET.ExchangeMenu saved \"ET.Do ET.Call\"");
  EXPECT_EQ(MenuText(V), "ET.New | ET.Do ET.Call");
  // A classic text viewer becomes an editor viewer once.
  TextFrames::Frame F = TextFrames::NewText(TextOf("x"), 0);
  Viewers::Viewer C = MenuViewers::New(TextFrames::NewMenu("C.Text", "Edit.Store"), F, TextFrames::menuH, 0, 300);
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, C->X + 10, C->Y + 20);
  Run("ET.Init marked");
  EXPECT_EQ(F->handle, &ET::Handle);
  EXPECT_EQ(MenuText(C), std::string("C.Text | ") + ET::mStr[ET::userMenu]);
  Run("ET.ExchangeMenu marked \"Other\"");
  Run("ET.Init marked");
  EXPECT_EQ(MenuText(C), "C.Text | Other");
  Run("ET.Marker set 5 5");
  EXPECT_EQ(Tavlin::Pointer.X, 5);
  Run("ET.Marker set -1 5");
  EXPECT_EQ(Tavlin::Pointer.X, 5);
  Run("ET.ClearTrack");
  EXPECT_EQ(Find("ET.New"), nullptr);
  EXPECT_EQ(Find("C.Text"), nullptr);
}

TEST_F(ETTest, TheHookOpensEditorViewers) {
  Run("ET.ReplaceSystemEditor");
  Tavlin::OpenText("Notes | System.Close Edit.Search Edit.Store MyEdit.Do", TextOf("n"), Display::Width, 200);
  Viewers::Viewer V = Find("Notes");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(MenuText(V), "Notes | System.Close ET.Search ET.Store MyEdit.Do");
  EXPECT_EQ(Main(V)->handle, &ET::Handle);
  // Exactly three eighths of the width go to the system track, one more to the user track.
  INTEGER w = static_cast<INTEGER>(3 * (Display::Width / 8));
  Tavlin::OpenText("Narrow", TextOf(""), w, 100);
  Tavlin::OpenText("Wide", TextOf(""), static_cast<INTEGER>(w + 1), 100);
  EXPECT_EQ(Find("Narrow")->X, Tavlin::SystemTrack(0));
  EXPECT_EQ(Find("Wide")->X, Tavlin::UserTrack(0));
  EXPECT_EQ(MenuText(Find("Wide")), "Wide | System.Close System.Copy System.Grow ET.Search ET.Store");
}

// ---- Editing and batches

TEST_F(ETTest, RightAndLeft) {
  struct Case {
    const char* text;
    LONGINT beg, end;
    bool right;
    const char* after;
  } cases[] = {
      {"a\nb\n c", 0, 6, true, " a\n b\n  c"},   // the last line begins with a blank
      {"a\nb\nc", 0, 5, true, "\ta\n\tb\n\tc"},  // with a letter: a TAB
      {"x\na\nb", 2, 5, true, "x\n\ta\n\tb"},     // only the selected lines
      {"\ta\n b\nc", 0, 7, false, "a\nb\nc"},
      {"\t\ta", 0, 3, false, "\ta"},             // one at a time
  };
  for (const Case& c : cases) {
    Viewers::Viewer V = Open(c.text);
    Select(V, c.beg, c.end);
    Run(c.right ? "ET.Right" : "ET.Left");
    EXPECT_EQ(Contents(Main(V)->text), c.after) << c.text;
    TestSupport::CloseViewers();
  }
}

TEST_F(ETTest, MoveDeleteRecallClearFontColor) {
  Viewers::Viewer V = Open("abcXYdef");
  TextFrames::Frame F = Main(V);
  TextFrames::SetCaret(F, 8);
  Select(V, 3, 5);
  Run("ET.Move");
  EXPECT_EQ(Contents(F->text), "abcdefXY");
  EXPECT_EQ(F->carloc.pos, 8);
  TextFrames::SetCaret(F, 4);
  Select(V, 3, 5);
  Run("ET.Move");  // the caret inside the selection
  EXPECT_EQ(Contents(F->text), "abcdefXY");
  Select(V, 0, 2);
  Run("ET.Delete");
  EXPECT_EQ(Contents(F->text), "cdefXY");
  EXPECT_EQ(F->carloc.pos, 0);
  TextFrames::SetCaret(F, 6);
  Run("ET.Recall");
  EXPECT_EQ(Contents(F->text), "cdefXYab");
  Select(V, 0, 2);
  Run("ET.Color 259");
  Run("ET.Color 16");
  Texts::Reader R;
  Texts::OpenReader(R, F->text, 0);
  CHAR ch = 0;
  Texts::Read(R, ch);
  EXPECT_EQ(R.col, 3);
  Select(V, 0, 2);  // a change of looks takes the selection away
  Run("ET.Font Tavlin10b");
  Texts::OpenReader(R, F->text, 1);
  Texts::Read(R, ch);
  EXPECT_STREQ(R.lib->name, "Tavlin10b.Scn.Fnt");
  Select(V, 0, 2);
  Run("ET.Font NoSuchFont");
  Texts::OpenReader(R, F->text, 1);
  Texts::Read(R, ch);
  EXPECT_STREQ(R.lib->name, "Tavlin10b.Scn.Fnt");
  ClickInMenu(V, "System.Close");  // a menu item to click Clear next to
  Viewers::Viewer W = Open("gone");
  Run("ET.Clear");
  EXPECT_EQ(Main(W)->text->len, 0);
}

TEST_F(ETTest, BatchesTemplatesAndNames) {
  WriteFile("Batch.Text", "ET.Remind One.Text\rET.Remind  Two.Text\r\r~ ET.Remind Three.Text\r");
  for (const char* f : {"One.Text", "Two.Text", "Three.Text"}) WriteFile(f, std::string(f) + "\r");
  Run("ET.Do Batch.Text");
  EXPECT_EQ(NewLog(), "One.Text\n\nET.Open One.Text\nTwo.Text\n\nET.Open Two.Text\n");
  // A batch that runs itself stops.
  WriteFile("Self.Text", "ET.Do Self.Text\r");
  Run("ET.Do Self.Text");
  Viewers::Viewer V = Open("alpha beta", "Names.Text", Display::Height, false);
  Select(V, 0, 10);
  Run("ET.Call ET.ListNames \"*\" \"fixed\" 3 \"not taken\"");
  EXPECT_EQ(Contents(ET::para), "alpha\nbeta\nfixed\n");
  TestSupport::CloseViewers();
  // The list of a b a c: c, b, a, then the end mark.
  Run("ET.ListNames a b a c");
  Viewers::Viewer L = Find("ET.ListNames");
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Contents(Main(L)->text), "c\nb\na\n~ ");
}

// ---- Pop-up menus

TEST_F(ETTest, MenuAdjustCoordsKeepsTheMenuOnTheScreen) {
  struct Case {
    INTEGER dx, dy, X, Y, W, H, x, y;
  } cases[] = {
      {-20, -50, 300, 400, 100, 60, 280, 350},
      {-20, -50, 10, 400, 100, 60, 0, 350},                                  // left edge
      {-20, -50, static_cast<INTEGER>(Display::Width - 30), 400, 100, 60,
       static_cast<INTEGER>(Display::Width - 100), 350},                     // right edge
      {-20, 0, 300, static_cast<INTEGER>(Display::Height - 10), 100, 60, 280,
       static_cast<INTEGER>(Display::Height - 60)},                          // top edge
      {-20, -500, 300, 100, 100, 60, 280, 0},                                // bottom edge
  };
  for (const Case& c : cases) {
    INTEGER X = c.X, Y = c.Y;
    Menu::AdjustCoords(c.dx, c.dy, X, Y, c.W, c.H);
    EXPECT_EQ(X, c.x) << c.X << " " << c.Y;
    EXPECT_EQ(Y, c.y) << c.X << " " << c.Y;
  }
}

TEST_F(ETTest, MenuAreaAndTheCacheAges) {
  WriteFile("Two.Menu", "ab\r/cd\r");
  Menu::Area A{};
  Menu::Measure(TextFrames::Text("Two.Menu"), A);
  EXPECT_EQ(A.items, 3);  // a final CR makes an empty last item
  EXPECT_EQ(A.h, Fonts::Default->height + 3);
  INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
  Display::Pattern pat = nullptr;
  int width = 0;
  for (char c : std::string("cd")) {
    Fonts::GetChar(Fonts::Default, static_cast<CHAR>(c), dx, x, y, w, h, pat);
    width += dx;
  }
  int ab = 0;
  for (char c : std::string("ab")) {
    Fonts::GetChar(Fonts::Default, static_cast<CHAR>(c), dx, x, y, w, h, pat);
    ab += dx;
  }
  EXPECT_EQ(A.W, std::max(width, ab));  // "/" is not counted
  // No key is held and the mouse stands above the menu: each menu opens,
  // nothing runs and the screen is as before.
  Menu::Reset();
  for (const char* m : {"M1", "M2", "M3", "M4", "M5"}) WriteFile(m, std::string("System.Time ") + m);
  auto showCmd = [](const char* name) {
    Tavlin::ParList saved = Tavlin::Par;
    Tavlin::Par = new Tavlin::ParRec();
    Tavlin::Par->text = TextOf(name);
    Menu::ShowCmd();
    Tavlin::Par = saved;
  };
  Displays::Display d = Displays::main;
  Tavlin::FadeCursor(Tavlin::Mouse);
  std::string before(reinterpret_cast<const char*>(d->fb), static_cast<size_t>(d->width) * d->height * 4);
  for (const char* m : {"M1", "M2", "M3", "M4"}) showCmd(m);
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(Menu::cache[i].name, (std::string("M") + char('1' + i)).c_str());
  showCmd("M2");  // used again: M1 has waited longest
  EXPECT_EQ(Menu::cache[1].age, 1);
  showCmd("M5");
  EXPECT_STREQ(Menu::cache[0].name, "M5");
  EXPECT_STREQ(Menu::cache[1].name, "M2");
  Menu::Reset();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Menu::cache[i].age, Menu::kAgeMax);
  showCmd("M3");  // all at the ceiling: entry 0 is replaced
  EXPECT_STREQ(Menu::cache[0].name, "M3");
  showCmd("Missing.Menu");
  Tavlin::FadeCursor(Tavlin::Mouse);
  std::string after(reinterpret_cast<const char*>(d->fb), before.size());
  EXPECT_TRUE(before == after);
  EXPECT_EQ(NewLog(), "");
}

// With no mouse key held, waiting for the keys' release ends at once, the
// arrow drawn where the mouse stands.
TEST_F(ETTest, MenuWaitReleaseEndsWhenNoKeyIsHeld) {
  Tavlin::FadeCursor(Tavlin::Mouse);
  INTEGER res = -1;
  Tavlin::Call("Menu.WaitRelease", new Tavlin::ParRec(), false, res);
  EXPECT_EQ(res, 0);
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  Input::Mouse(keys, X, Y);
  EXPECT_EQ(keys, 0u);
  EXPECT_TRUE(Tavlin::Mouse.on);
  EXPECT_EQ(Tavlin::Mouse.X, X);
  EXPECT_EQ(Tavlin::Mouse.Y, Y);
  EXPECT_EQ(NewLog(), "");
}

}  // namespace
