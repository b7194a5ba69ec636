// The text tools: font names taken apart and put together, looks and case
// changes of the selection read back run by run, the selection rule, counting,
// locating a line, the looks listing, removing objects, and plain files opened
// and stored byte for byte in every line-end form.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "desktops/Desktops.hpp"
#include "tests/TextGadgetsFixture.hpp"
#include "textgadgets/EditTools.hpp"
#include "texts/Strings.hpp"
#include "textgadgets/TextDocs.hpp"

namespace {

// A stretch of a test text: characters in a font, colour and offset, or an
// embedded object (obj set).
struct Part {
  std::string s;
  const char* font = "Tavlin10.Scn.Fnt";
  int col = 15, voff = 0;
  Objects::Object obj = nullptr;
};

class EditToolsTest : public TextGadgetsTest {
 protected:
  void SetUp() override {
    TextGadgetsTest::SetUp();
    EditTools::Body();
    EditTools::lastTime = 0;
  }
  static Texts::Text Styled(const std::vector<Part>& parts) {
    auto* T = new Texts::TextDesc;
    Texts::Open(T, "");
    Texts::Writer W;
    Texts::OpenWriter(W);
    for (const Part& p : parts) {
      if (p.obj != nullptr) {
        Texts::SetColor(W, BYTE(p.col));
        Texts::SetOffset(W, SHORTINT(p.voff));
        Texts::WriteObj(W, p.obj);
        continue;
      }
      Texts::SetFont(W, Fonts::This(p.font));
      Texts::SetColor(W, BYTE(p.col));
      Texts::SetOffset(W, SHORTINT(p.voff));
      for (char c : p.s) Texts::Write(W, c == '\n' ? CHR(0x0D) : c);
    }
    Texts::Append(T, W.buf);
    return T;
  }
  // The runs of T as "font/col/voff:n", an object's font written as "obj".
  static std::string Looks(Texts::Text T) {
    std::string s, last;
    int n = 0;
    Texts::Reader R;
    Texts::OpenReader(R, T, 0);
    CHAR ch = 0;
    for (LONGINT p = 0; p < T->len; ++p) {
      Texts::Read(R, ch);
      std::string k = std::string(EditTools::IsFont(R.lib) ? R.lib->name : "obj") + "/" +
                      std::to_string(R.col) + "/" + std::to_string(R.voff);
      if (k != last && n > 0) {
        s += (s.empty() ? "" : " ") + last + ":" + std::to_string(n);
        n = 0;
      }
      last = k;
      ++n;
    }
    if (n > 0) s += (s.empty() ? "" : " ") + last + ":" + std::to_string(n);
    return s;
  }
  // Runs EditTools.cmd with the parameter text par.
  static void Run(void (*cmd)(), const std::string& par) {
    auto* P = new Tavlin::ParRec();
    P->text = TextOf(par);
    P->pos = 0;
    Tavlin::Par = P;
    cmd();
  }
  // A gadget in a viewer of its own at the top of the user track (or of the
  // system track), H pixels high.
  static TextGadgets::Frame ShowIn(Texts::Text T, bool system, int H = 200) {
    TextGadgets::Frame F = Gadget(T);
    INTEGER X = system ? INTEGER(Display::Width * 5 / 8 + 1) : INTEGER(0);
    MenuViewers::New(TextFrames::NewMenu("Test.Text", ""), F, TextFrames::menuH, X, INTEGER(H + TextFrames::menuH + 1));
    return F;
  }
  // A gadget showing T with [beg, end) selected.
  TextGadgets::Frame Select(Texts::Text T, LONGINT beg, LONGINT end, bool system = false) {
    TextGadgets::Frame F = ShowIn(T, system);
    TG0::SetSelection(F, beg, end);
    return F;
  }
  static std::string LogText() { return Chars(Tavlin::Log); }
  // What the log gained since a mark taken with LogText().
  static std::string LogSince(const std::string& before) { return LogText().substr(before.size()); }
  static Objects::Object Control() {
    TextGadgets::NewControl();
    Objects::Object o = Objects::NewObj;
    Objects::NewObj = nullptr;
    return o;
  }
};

TEST_F(EditToolsTest, FontNamesAreTakenApartAtTheirFirstDigits) {
  struct Case {
    const char* name;
    INTEGER i, j, size;
  } cases[] = {
      {"Tavlin10.Scn.Fnt", 6, 8, 10},
      {"Tavlin10b.Scn.Fnt", 6, 8, 10},
      {"Courier8i.Scn.Fnt", 7, 8, 8},
      {"NoDigits.Fnt", 12, 12, 0},
      {"", 0, 0, 0},
      {"12x34", 0, 2, 12},
  };
  for (const Case& c : cases) {
    INTEGER i = -1, j = -1, size = -1;
    EditTools::SplitFontName(c.name, i, j, size);
    EXPECT_EQ(i, c.i) << c.name;
    EXPECT_EQ(j, c.j) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
  struct Comb {
    const char *prefix, *suffix;
    INTEGER i, j, size;
    const char* want;  // empty: does not fit
  } combs[] = {
      {"Tavlin10.Scn.Fnt", "Tavlin10.Scn.Fnt", 6, 8, 12, "Tavlin12.Scn.Fnt"},
      {"Courier", "Tavlin10b.Scn.Fnt", 7, 8, 10, "Courier10b.Scn.Fnt"},
      {"Tavlin10.Scn.Fnt", "Tavlin10.Scn.Fnt", 6, 8, 2, "Tavlin6.Scn.Fnt"},
      {"Tavlin10.Scn.Fnt", "Tavlin10.Scn.Fnt", 6, 8, 300, "Tavlin128.Scn.Fnt"},
      {"AVeryLongFamilyNameIndeed10.Scn.Fnt", "AVeryLongFamilyNameIndeed10.Scn.Fnt", 25, 27, 12, ""},
  };
  for (const Comb& c : combs) {
    char name[EditTools::fontNameLen] = "x";
    bool fits = EditTools::CombineFontName(c.prefix, c.suffix, c.i, c.j, c.size, name);
    EXPECT_EQ(fits, c.want[0] != 0) << c.want;
    EXPECT_STREQ(name, c.want);
  }
  // Only fonts with a file of their own are taken.
  EXPECT_NE(EditTools::ThisFont("Tavlin12b.Scn.Fnt"), nullptr);
  EXPECT_EQ(EditTools::ThisFont("Tavlin13.Scn.Fnt"), nullptr);
  EXPECT_NE(EditTools::ThisFont("Default10.Scn.Fnt"), nullptr);
}

TEST_F(EditToolsTest, LooksChangesOfTheSelectionRunByRun) {
  Objects::Object obj = Control();
  const std::vector<Part> parts = {
      {"ab", "Tavlin10.Scn.Fnt", 15, 0},
      {"cd", "Tavlin12b.Scn.Fnt", 3, 2},
      {"", "", 15, 0, obj},
      {"ef", "Tavlin24.Scn.Fnt", 200, 0},
      {"gh", "Courier10i.Scn.Fnt", 15, -2},
  };
  const std::string obj15 = "obj/15/0:1";
  struct Case {
    void (*cmd)();
    const char* par;
    std::string want;
  } cases[] = {
      {&EditTools::IncSize, "2",
       "Tavlin12.Scn.Fnt/15/0:2 Tavlin14b.Scn.Fnt/3/2:2 " + obj15 +
           " Tavlin24.Scn.Fnt/200/0:2 Courier12i.Scn.Fnt/15/-2:2"},
      {&EditTools::IncSize, "7", ""},
      {&EditTools::ChangeSize, "? => 16",
       "Tavlin16.Scn.Fnt/15/0:2 Tavlin16b.Scn.Fnt/3/2:2 " + obj15 +
           " Tavlin16.Scn.Fnt/200/0:2 Courier16i.Scn.Fnt/15/-2:2"},
      {&EditTools::ChangeSize, "10 => 12 12 => 14",
       "Tavlin14.Scn.Fnt/15/0:2 Tavlin14b.Scn.Fnt/3/2:2 " + obj15 +
           " Tavlin24.Scn.Fnt/200/0:2 Courier14i.Scn.Fnt/15/-2:2"},
      {&EditTools::ChangeSize, "10=>97 10 => 8",  // 97 is out of range: the command ends there
       ""},
      {&EditTools::ChangeStyle, "b => .",
       "Tavlin10.Scn.Fnt/15/0:2 Tavlin12.Scn.Fnt/3/2:2 " + obj15 +
           " Tavlin24.Scn.Fnt/200/0:2 Courier10i.Scn.Fnt/15/-2:2"},
      {&EditTools::ChangeStyle, ". => b",
       "Tavlin10b.Scn.Fnt/15/0:2 Tavlin12b.Scn.Fnt/3/2:2 " + obj15 +
           " Tavlin24b.Scn.Fnt/200/0:2 Courier10i.Scn.Fnt/15/-2:2"},
      {&EditTools::ChangeStyle, "i => bold",  // "bold" counts as "b"
       "Tavlin10.Scn.Fnt/15/0:2 Tavlin12b.Scn.Fnt/3/2:2 " + obj15 +
           " Tavlin24.Scn.Fnt/200/0:2 Courier10b.Scn.Fnt/15/-2:2"},
      {&EditTools::ChangeFamily, "? => Courier8",
       "Courier10.Scn.Fnt/15/0:2 Courier12b.Scn.Fnt/3/2:2 " + obj15 +
           " Courier24.Scn.Fnt/200/0:2 Courier10i.Scn.Fnt/15/-2:2"},
      {&EditTools::ChangeFamily, "Tavlin => Times",
       "Times10.Scn.Fnt/15/0:2 Times12b.Scn.Fnt/3/2:2 " + obj15 +
           " Times24.Scn.Fnt/200/0:2 Courier10i.Scn.Fnt/15/-2:2"},
      {&EditTools::Change, "Tavlin12b.Scn.Fnt => Tavlin9.Scn.Fnt", ""},  // no such font,
      {&EditTools::Change, "? => Tavlin8.Scn.Fnt",
       "Tavlin8.Scn.Fnt/15/0:2 Tavlin8.Scn.Fnt/3/2:2 " + obj15 +
           " Tavlin8.Scn.Fnt/200/0:2 Tavlin8.Scn.Fnt/15/-2:2"},
      {&EditTools::ChangeColor, "15 => 3",
       "Tavlin10.Scn.Fnt/3/0:2 Tavlin12b.Scn.Fnt/3/2:2 obj/3/0:1 Tavlin24.Scn.Fnt/200/0:2 "
       "Courier10i.Scn.Fnt/3/-2:2"},
      {&EditTools::ChangeColor, "200 => 1",
       "Tavlin10.Scn.Fnt/15/0:2 Tavlin12b.Scn.Fnt/3/2:2 " + obj15 +
           " Tavlin24.Scn.Fnt/1/0:2 Courier10i.Scn.Fnt/15/-2:2"},
      {&EditTools::ChangeVoff, "? => 4",
       "Tavlin10.Scn.Fnt/15/4:2 Tavlin12b.Scn.Fnt/3/4:2 obj/15/4:1 Tavlin24.Scn.Fnt/200/4:2 "
       "Courier10i.Scn.Fnt/15/4:2"},
      {&EditTools::IncVoff, "-2",
       "Tavlin10.Scn.Fnt/15/-2:2 Tavlin12b.Scn.Fnt/3/0:2 obj/15/-2:1 Tavlin24.Scn.Fnt/200/-2:2 "
       "Courier10i.Scn.Fnt/15/-4:2"},
      {&EditTools::ChangeSize, "\n10 => 12", ""},  // not on the first line
  };
  for (const Case& c : cases) {
    Texts::Text T = Styled(parts);
    std::string before = Looks(T);
    Select(T, 0, T->len);
    Run(c.cmd, c.par);
    EXPECT_EQ(Looks(T), c.want.empty() ? before : c.want) << c.par;
    Tavlin::Par = nullptr;
  }
}

TEST_F(EditToolsTest, TheSelectionRule) {
  Texts::Text T = Styled({{"abc"}});
  TextGadgets::Frame F = Select(T, 0, 3);
  // The same selection twice: enlarged twice.
  Run(&EditTools::IncSize, "2");
  Run(&EditTools::IncSize, "2");
  EXPECT_EQ(Looks(T), "Tavlin14.Scn.Fnt/15/0:3");
  // A newer selection elsewhere is acted on and removed: the older one, still
  // shown, is not changed any more.
  Texts::Text T2 = Styled({{"xyz"}});
  TextGadgets::Frame F2 = Select(T2, 0, 3, true);
  Run(&EditTools::ChangeColor, "15 => 3");
  EXPECT_EQ(Looks(T2), "Tavlin10.Scn.Fnt/3/0:3");
  TG0::RemoveSelection(F2);
  ASSERT_TRUE(F->selShown);
  Run(&EditTools::ChangeColor, "15 => 3");
  EXPECT_EQ(Looks(T), "Tavlin14.Scn.Fnt/15/0:3");
  // Without any selection nothing happens.
  TG0::RemoveSelection(F);
  EditTools::lastTime = 0;
  Run(&EditTools::Upper, "");
  EXPECT_EQ(Chars(T), "abc");
}

TEST_F(EditToolsTest, CaseChangesKeepLooksAndObjects) {
  Objects::Object obj = Control();
  struct Case {
    void (*cmd)();
    std::string want;
  } cases[] = {
      {&EditTools::Upper, "AB1\x01" "CD\x80" "E"},
      {&EditTools::Lower, "ab1\x01" "cd\x83" "e"},
      {&EditTools::FlipCase, "AB1\x01" "Cd\x83" "E"},
  };
  for (const Case& c : cases) {
    Texts::Text T = Styled({{"ab", "Tavlin10.Scn.Fnt", 15, 0},
                            {"1", "Tavlin12b.Scn.Fnt", 3, 0},
                            {"", "", 15, 0, obj},
                            {"cD", "Tavlin12b.Scn.Fnt", 3, 0},
                            {"\x80" "e", "Tavlin10.Scn.Fnt", 15, 1}});
    std::string looks = Looks(T);
    Select(T, 0, T->len);
    c.cmd();
    std::string chars = Chars(T);
    chars[3] = '\x01';  // the object's character is its reference number
    EXPECT_EQ(chars, c.want);
    EXPECT_EQ(Looks(T), looks);
    Texts::Reader R;
    Texts::OpenReader(R, T, 3);
    CHAR ch;
    Texts::Read(R, ch);
    Objects::Object o = nullptr;
    R.lib->GetObj(R.lib, INTEGER(ORD(ch)), o);
    EXPECT_EQ(o, obj);
  }
}

TEST_F(EditToolsTest, WordsCountsTheSelectionOrTheMarkedDocument) {
  Texts::Text T = Styled({{"one two\nthree"}});
  Select(T, 0, T->len);
  std::string mark = LogText();
  Run(&EditTools::Words, "@");
  EXPECT_EQ(LogSince(mark), "1 CR, 3 words, 13 chars, 0 objects\n");
  // "^": the selection's first item is the parameter.
  Texts::Text T2 = Styled({{"@ a"}, {"", "", 15, 0, Control()}, {"b\n\n"}});
  Select(T2, 0, T2->len);
  mark = LogText();
  Run(&EditTools::Words, "^");
  EXPECT_EQ(LogSince(mark), "2 CRs, 3 words, 7 chars, 1 object\n");
  // No marked document, or another parameter: nothing.
  mark = LogText();
  Run(&EditTools::Words, "*");
  Run(&EditTools::Words, "x");
  EXPECT_EQ(LogSince(mark), "");
}

TEST_F(EditToolsTest, LocateLinePutsTheCaretAtTheLineStart) {
  struct Case {
    std::string text;
    const char* line;
    LONGINT want;
  } cases[] = {
      {"a\rb\rc", "3", 4},
      {"a\r\nb\r\nc", "3", 6},
      {"a\rb\rc", "1", 0},
      {"a\rb\rc", "-4", 0},
      {"a\rb\rc", "9", 5},
  };
  for (const Case& c : cases) {
    Texts::Text T = TextOfBytes(c.text);
    TextGadgets::Frame F = ShowIn(T, false, 100);
    Tavlin::Pointer.X = INTEGER(F->X + 20);
    Tavlin::Pointer.Y = INTEGER(F->Y + F->H - 5);
    Texts::Text S = TextOf(c.line);
    TextGadgets::Frame FS = ShowIn(S, true, 100);
    TG0::SetSelection(FS, 0, S->len);
    EditTools::LocateLine();
    EXPECT_TRUE(F->caretShown) << c.line;
    EXPECT_EQ(F->caret.pos, c.want) << c.text << " line " << c.line;
    TG0::RemoveSelection(FS);
  }
}

TEST_F(EditToolsTest, ShowAttrsListsEveryChangeOfLooks) {
  Objects::Object obj = Control();
  Texts::Text T = Styled({{"ab", "Tavlin10.Scn.Fnt", 15, 0},
                          {"c", "Tavlin10.Scn.Fnt", 3, 0},
                          {"", "", 15, 0, obj},
                          {"d", "Tavlin12b.Scn.Fnt", 3, 0},
                          {"e", "Courier10.Scn.Fnt", 15, -1}});
  Select(T, 0, 2);
  std::string mark = LogText();
  EditTools::ShowAttrs();
  // The character behind the selection is listed too.
  EXPECT_EQ(LogSince(mark), "     0\tTavlin10.Scn.Fnt\t 15\t  0\n     2\tTavlin10.Scn.Fnt\t  3\t  0\n");
  Select(T, 1, 4);
  mark = LogText();
  EditTools::ShowAttrs();
  EXPECT_EQ(LogSince(mark),
            "     1\tTavlin10.Scn.Fnt\t 15\t  0\n     2\tTavlin10.Scn.Fnt\t  3\t  0\n"
            "     3\t(private)\tTextGadgets.NewControl\t 15\t  0\n     4\tTavlin12b.Scn.Fnt\t  3\t  0\n");
  Select(T, 0, 1);
  mark = LogText();
  EditTools::ShowAttrs();
  EXPECT_EQ(LogSince(mark), "     0\tTavlin10.Scn.Fnt\t 15\t  0\n");
}

class EditToolsFilesTest : public EditToolsTest {
 protected:
  Viewers::Viewer lastViewer = nullptr;
  // The document that an open command showed, marked by the star.
  Documents::Document Opened(void (*cmd)(), const std::string& name) {
    std::vector<Documents::Document, traceable_allocator<Documents::Document>> before;
    for (auto [V, D] : Docs()) before.push_back(D);
    Run(cmd, name);
    for (auto [V, D] : Docs()) {
      if (std::find(before.begin(), before.end(), D) != before.end()) continue;
      lastViewer = V;
      Tavlin::Pointer.X = INTEGER(V->X + 10);
      Tavlin::Pointer.Y = INTEGER(V->Y + V->H / 2);
      return D;
    }
    return nullptr;
  }
  // The documents shown in viewers, found by probing the screen.
  using Shown = std::pair<Viewers::Viewer, Documents::Document>;
  static std::vector<Shown, traceable_allocator<Shown>> Docs() {
    std::vector<Shown, traceable_allocator<Shown>> v;
    for (int x = 1; x < Display::Width; x += 64)
      for (int y = 1; y < Display::Height; y += 4)
        if (auto* V = AS<Desktops::DocViewer>(Viewers::This(INTEGER(x), INTEGER(y))))
          if (Documents::Document D = Desktops::ViewerDoc(V); D != nullptr && V->state > 1 &&
                                                               std::find(v.begin(), v.end(), Shown{V, D}) == v.end())
            v.push_back({V, D});
    return v;
  }
  static Texts::Text TextOfDoc(Documents::Document D) {
    Objects::LinkMsg L{};
    L.id = Objects::get;
    COPY("Model", L.name);
    L.res = -1;
    D->dsc->handle(D->dsc, L);
    return AS<Texts::Text>(L.obj);
  }
  static std::string Bytes(Texts::Text T) {
    std::string s;
    Texts::Reader R;
    Texts::OpenReader(R, T, 0);
    CHAR ch;
    for (LONGINT i = 0; i < T->len; ++i) {
      Texts::Read(R, ch);
      s += ch;
    }
    return s;
  }
};

TEST_F(EditToolsFilesTest, PlainFilesOpenInEveryLineEndForm) {
  struct Case {
    std::string bytes;
    std::string ascii, unix_;  // the texts the two open commands make
  } cases[] = {
      {"a\r\nb", "a\rb", "a\r\rb"},
      {"a\nb", "ab", "a\rb"},
      {"a\rb", "a\rb", "a\rb"},
      {"", "", ""},
      {"caf\xE9", "caf\x90", "caf\x90"},  // ISO e acute in the system's set
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "In" + std::to_string(++n) + ".Text";  // files once opened are kept open
    TestSupport::WriteFile(name, c.bytes);
    Documents::Document A = Opened(&EditTools::OpenAscii, name);
    ASSERT_NE(A, nullptr);
    EXPECT_STREQ(A->name, name.c_str());
    EXPECT_EQ(Bytes(TextOfDoc(A)), c.ascii);
    Documents::Document U = Opened(&EditTools::OpenUnix, "\"" + name + "\"");
    ASSERT_NE(U, nullptr);
    EXPECT_EQ(Bytes(TextOfDoc(U)), c.unix_);
    // Wider than the system track, so shown in the user track, whose width a
    // text document then takes.
    EXPECT_EQ(U->W, INTEGER(5 * (Display::Width / 8)));
  }
  // A missing file opens an empty document of that name.
  Documents::Document M = Opened(&EditTools::OpenAscii, "Missing.Text");
  ASSERT_NE(M, nullptr);
  EXPECT_STREQ(M->name, "Missing.Text");
  EXPECT_EQ(TextOfDoc(M)->len, 0);
}

TEST_F(EditToolsFilesTest, StoresRoundTripByteForByteKeepingABackup) {
  struct Case {
    void (*open)();
    void (*store)();
    const char* cmd;
    std::string bytes;
  } cases[] = {
      {&EditTools::OpenAscii, &EditTools::StoreAscii, "EditTools.StoreAscii", "a\r\nb\r\n\r\ncaf\xE9\r\n"},
      {&EditTools::OpenUnix, &EditTools::StoreUnix, "EditTools.StoreUnix", "a\nb\n\ncaf\xE9\n"},
      {&EditTools::OpenAscii, &EditTools::StoreMac, "EditTools.StoreMac", "a\rb\r\rcaf\xE9\r"},
      {&EditTools::OpenUnix, &EditTools::StoreMac, "EditTools.StoreMac", "x\ny"},
  };
  for (const Case& c : cases) {
    TestSupport::WriteFile("Plain.Text", c.bytes);
    Documents::Document D = Opened(c.open, "Plain.Text");
    ASSERT_NE(D, nullptr);
    Texts::Text T = TextOfDoc(D);
    // An embedded object is left out of the plain file.
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteObj(W, Control());
    Texts::Insert(T, 1, W.buf);
    std::string mark = LogText();
    Run(c.store, "*");
    EXPECT_EQ(LogSince(mark), std::string(c.cmd) + " Plain.Text\n");
    std::string want = c.bytes;
    if (c.store == &EditTools::StoreMac && c.open == &EditTools::OpenUnix) want = "x\ry";
    EXPECT_EQ(TestSupport::ReadFile("Plain.Text"), want) << c.cmd;
    EXPECT_EQ(TestSupport::ReadFile("Plain.Text.Bak"), c.bytes) << c.cmd;
  }
  // Storing twice: the backup holds the version before.
  Documents::Document D = Opened(&EditTools::OpenAscii, "Two.Text");
  Texts::Text T = TextOfDoc(D);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "one");
  Texts::Append(T, W.buf);
  Run(&EditTools::StoreUnix, "*");
  Texts::WriteString(W, "two");
  Texts::Append(T, W.buf);
  Run(&EditTools::StoreUnix, "*");
  EXPECT_EQ(TestSupport::ReadFile("Two.Text"), "onetwo");
  EXPECT_EQ(TestSupport::ReadFile("Two.Text.Bak"), "one");
}

// Plain files are converted a block at a time, sixteen bytes at a time within
// a block: what a byte becomes must not depend on where a block or a chunk
// ends. Each case puts its bytes at the edge of a block (the 4 KB ones in
// which an opened file is read and counted, the 64 KB ones of storing and
// of the opened file's index, the 256 KB ones of counting its lines; one
// byte on each side of it too) and
// compares the text and the stored files with the same conversion done one
// byte at a time.
TEST_F(EditToolsFilesTest, BlockConversionIsTheSameAsByteByByte) {
  const std::string edges[] = {
      "\r\n",       // a line end split across the edge
      "\r",          // a lone return
      "\n",          // a lone line feed, at the end of the file in the shortest case
      "\x1A\r\n\x1A", "\n\n\r\r", "\xE9\xFF\x80\t",
  };
  auto openRef = [](const std::string& bytes, bool unix_) {
    std::string t;
    for (unsigned char b : bytes) {
      if (b == 0x0A && !unix_) continue;
      t += char(Strings::ISOToTavlin[b == 0x0A ? 0x0D : b]);
    }
    return t;
  };
  auto storeRef = [](const std::string& text, INTEGER mode) {
    std::string f;
    for (unsigned char c : text) {
      if (c != 0x0D) f += char(Strings::TavlinToISO[c]);
      else if (mode == EditTools::crlf) f += std::string("\r") + char(Strings::TavlinToISO[0x0A]);
      else f += char(Strings::TavlinToISO[mode == EditTools::lf ? 0x0A : 0x0D]);
    }
    return f;
  };
  struct Store {
    void (*cmd)();
    INTEGER mode;
  } stores[] = {{&EditTools::StoreAscii, EditTools::crlf}, {&EditTools::StoreUnix, EditTools::lf},
                {&EditTools::StoreMac, EditTools::cr}};
  std::vector<std::string> files;
  for (size_t block : {size_t(1) << 12, size_t(1) << 16, size_t(1) << 18}) {
    for (const std::string& edge : edges) {
      for (size_t before : {block - 2, block - 1, block}) {
        std::string bytes;
        for (size_t i = 0; i < before - edge.size() / 2; ++i) bytes += char('a' + i % 26);
        bytes += edge;
        if (before != block - 1) bytes += "tail\n";
        files.push_back(bytes);
      }
    }
  }
  // Many blocks and index steps, with every kind of byte at every place of a
  // chunk: runs of letters of any length between them.
  std::string mixed;
  const std::string odd = "\n\r\n\r\x1A\xE9\xFF\x80\t\x00\x7F \n\n";
  for (uint32_t x = 1; mixed.size() < (9u << 20);) {
    x = x * 1103515245u + 12345u;
    mixed.append((x >> 8) % 40, char('a' + (x >> 16) % 26));
    mixed += odd[(x >> 20) % odd.size()];
  }
  files.push_back(mixed);
  int n = 0;
  for (const std::string& bytes : files) {
    for (bool unix_ : {false, true}) {
      std::string name = "Edge" + std::to_string(++n) + ".Text";
      TestSupport::WriteFile(name, bytes);
      Documents::Document D = Opened(unix_ ? &EditTools::OpenUnix : &EditTools::OpenAscii, name);
      ASSERT_NE(D, nullptr);
      std::string text = Bytes(TextOfDoc(D));
      ASSERT_TRUE(text == openRef(bytes, unix_)) << name;
      for (const Store& st : stores) {
        Run(st.cmd, "*");
        ASSERT_TRUE(TestSupport::ReadFile(name) == storeRef(text, st.mode)) << name << " mode " << st.mode;
      }
    }
  }
}

// The Store of a plain file's viewer (Desktops.StoreDoc, from its menu or with
// "*") writes it back as the plain file it was, in its line ends.
TEST_F(EditToolsFilesTest, TheViewersStoreKeepsThePlainFileInItsForm) {
  struct Case {
    void (*open)();
    std::string bytes, stored;  // stored: after a line "c" was added
    const char* cmd;
  } cases[] = {
      {&EditTools::OpenUnix, "a\nb", "a\nb\nc", "EditTools.StoreUnix"},
      {&EditTools::OpenAscii, "a\r\nb", "a\r\nb\r\nc", "EditTools.StoreAscii"},
      {&EditTools::OpenAscii, "a\rb", "a\rb\rc", "EditTools.StoreMac"},
      {&EditTools::OpenUnix, "a\rb", "a\rb\rc", "EditTools.StoreMac"},
      {&EditTools::OpenUnix, "ab", "ab\nc", "EditTools.StoreUnix"},
      {&EditTools::OpenAscii, "ab", "ab\r\nc", "EditTools.StoreAscii"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "Form" + std::to_string(++n) + ".Text";
    SCOPED_TRACE(name);
    TestSupport::WriteFile(name, c.bytes);
    Documents::Document D = Opened(c.open, name);
    ASSERT_NE(D, nullptr);
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteLn(W);
    Texts::Write(W, 'c');
    Texts::Append(TextOfDoc(D), W.buf);
    EXPECT_TRUE(IN(TextDocs::changed, D->state));
    std::string mark = LogText();
    Run(&Desktops::StoreDoc, "*");
    EXPECT_EQ(LogSince(mark), std::string(c.cmd) + " " + name + "\n");
    EXPECT_EQ(TestSupport::ReadFile(name), c.stored);
    EXPECT_EQ(TestSupport::ReadFile(name + ".Bak"), c.bytes);
    EXPECT_FALSE(IN(TextDocs::changed, D->state));
  }
}

// A "*" on the line after the command belongs to the next command: the store
// then has no parameter and stores no marked document.
TEST_F(EditToolsFilesTest, AStarOnALaterLineIsTheNextCommands) {
  TestSupport::WriteFile("Kept.Text", "kept");
  Documents::Document D = Opened(&EditTools::OpenUnix, "Kept.Text");
  ASSERT_NE(D, nullptr);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, "+");
  Texts::Append(TextOfDoc(D), W.buf);
  std::string mark = LogText();
  Run(&EditTools::StoreUnix, "\n*");
  EXPECT_EQ(LogSince(mark), "");
  EXPECT_EQ(TestSupport::ReadFile("Kept.Text"), "kept");
  Run(&EditTools::StoreUnix, " *\n");
  EXPECT_EQ(TestSupport::ReadFile("Kept.Text"), "kept+");
}

TEST_F(EditToolsFilesTest, StoringUntitledOrLongNamedDocuments) {
  Documents::Document D = Opened(&EditTools::OpenAscii, "Some.Text");
  ASSERT_NE(D, nullptr);
  D->name[0] = 0;
  std::string mark = LogText();
  Run(&EditTools::StoreAscii, "*");
  EXPECT_EQ(LogSince(mark), "  untitled document\n");
  // A name with no room for ".Bak" is stored without a backup, and that is said.
  std::string name(60, 'n');
  TestSupport::WriteFile(name, "old");
  COPY(name.c_str(), D->name);
  mark = LogText();
  Run(&EditTools::StoreAscii, "*");
  EXPECT_EQ(LogSince(mark), "EditTools.StoreAscii " + name + " without backup\n");
  EXPECT_EQ(TestSupport::ReadFile(name), "");
  // A name the host cannot take fails and says so.
  std::string tooLong(100, 'm');
  COPY(tooLong.c_str(), D->name);
  mark = LogText();
  Run(&EditTools::StoreAscii, "*");
  EXPECT_EQ(LogSince(mark), "EditTools.StoreAscii " + tooLong + " failed\n");
}

TEST_F(EditToolsFilesTest, RemoveObjectsEmptiesTheMarkedDocumentOfObjects) {
  TestSupport::WriteFile("Obj.Text", "abc");
  Documents::Document D = Opened(&EditTools::OpenAscii, "Obj.Text");
  ASSERT_NE(D, nullptr);
  Texts::Text T = TextOfDoc(D);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, Control());
  Texts::WriteObj(W, Control());
  Texts::Insert(T, 1, W.buf);
  Texts::WriteObj(W, Control());
  Texts::Append(T, W.buf);
  ASSERT_EQ(T->len, 6);
  EditTools::RemoveObjects();
  EXPECT_EQ(Bytes(T), "abc");
  // Counting the marked document.
  std::string mark = LogText();
  Run(&EditTools::Words, "*");
  EXPECT_EQ(LogSince(mark), "0 CRs, 1 word, 3 chars, 0 objects\n");
}

}  // namespace
