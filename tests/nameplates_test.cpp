// Name plates in the test's own process: the name shown for a document, the
// name a plate's text gives back, the keys while editing, the stored form and
// copies.
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/ViewerFixture.hpp"
#include "desktops/Desktops.hpp"
#include "desktops/NamePlates.hpp"
#include "desktops/PanelDocs.hpp"
#include "kernel/FileDir.hpp"
#include "kernel/Input.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/TextFrames.hpp"
#include "tests/TextOf.hpp"
#include "texts/Attributes.hpp"

namespace {

// Counts the broadcasts, and among them those that spread a document's
// name, while it lives.
struct BroadcastSpy {
  static inline BroadcastSpy* current = nullptr;
  Display::BroadcastProc saved = Display::Broadcast;
  int all = 0, names = 0;
  BroadcastSpy() {
    current = this;
    Display::Broadcast = &Note;
  }
  ~BroadcastSpy() {
    Display::Broadcast = saved;
    current = nullptr;
  }
  static void Note(Display::FrameMsg& M) {
    ++current->all;
    if (IS<Desktops::UpdateNameMsg>(M)) ++current->names;
    current->saved(M);
  }
};

}  // namespace

class NamePlatesTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    PanelDocs::Body();
    NamePlates::Body();
    savedPathChar = FileDir::PathChar;
  }
  void TearDown() override {
    FileDir::PathChar = savedPathChar;
    ViewerSystem::TearDown();
  }
  // A plate in the menu bar of a viewer showing a new panel document named name.
  NamePlates::NamePlate PlateOf(const char* name) {
    PanelDocs::NewDoc();
    doc = static_cast<Documents::Document>(Objects::NewObj);
    Objects::NewObj = nullptr;
    COPY(name, doc->name);
    Desktops::ShowDoc(doc);
    return plate = FindPlate();
  }
  NamePlates::NamePlate FindPlate() {
    for (int x = 1; x < Display::Width; x += 64)
      for (int y = 1; y < Display::Height; y += 4)
        if (auto* V = AS<Desktops::DocViewer>(Viewers::This(static_cast<INTEGER>(x), static_cast<INTEGER>(y))))
          if (Desktops::ViewerDoc(V) == doc)
            for (Display::Frame f = Desktops::Menu(V)->dsc; f != nullptr; f = f->next)
              if (auto* p = AS<NamePlates::NamePlate>(f)) return p;
    return nullptr;
  }
  void Key(CHAR ch) {
    Tavlin::InputMsg M{};
    M.id = Tavlin::consume;
    M.ch = ch;
    M.res = -1;
    plate->handle(plate, M);
  }
  void Control(INTEGER id) {
    Tavlin::ControlMsg M{};
    M.id = id;
    M.res = -1;
    plate->handle(plate, M);
  }
  Documents::Document doc = nullptr;
  NamePlates::NamePlate plate = nullptr;
  CHAR savedPathChar = 0;
};

TEST_F(NamePlatesTest, APlateShowsItsDocumentsNameAtItsFirstRedraw) {
  ASSERT_NE(PlateOf("Letter.Text"), nullptr);
  EXPECT_STREQ(plate->value, "Letter.Text");
  EXPECT_EQ(plate->carpos, -1);
  EXPECT_EQ(plate->obj, doc);
}

TEST_F(NamePlatesTest, TheTextOfAPlateGivesTheDocumentItsNameWhenEditingEnds) {
  struct Case {
    CHAR pathChar;
    const char* name;   // the document's name
    const char* shown;  // what the plate shows
    const char* typed;  // the plate's text after editing
    const char* renamed;
  } cases[] = {
      {0, "a", "a", "b a", "ab"},
      {'/', "x/y", "y x/", "z x", "x/z"},
      {'/', "x/y", "y x/", "z x/", "x/z"},
      {'/', "plain", "plain", "other", "other"},
  };
  for (const Case& c : cases) {
    FileDir::PathChar = c.pathChar;
    ASSERT_NE(PlateOf(c.name), nullptr);
    EXPECT_STREQ(plate->value, c.shown) << c.name;
    plate->carpos = 0;
    COPY(c.typed, plate->value);
    EXPECT_STREQ(doc->name, c.name) << "typing never renames";
    Control(Tavlin::defocus);
    EXPECT_STREQ(doc->name, c.renamed) << c.typed;
    EXPECT_EQ(plate->carpos, -1);
  }
}

TEST_F(NamePlatesTest, KeysEditTheValueAndKeysWithNothingToDoChangeNothing) {
  ASSERT_NE(PlateOf("ab"), nullptr);
  // Keys with nothing to do: no change and no redraw.
  struct Case {
    INTEGER caret;
    int key;
  } idle[] = {
      {0, Tavlin::keyRubout},  // backspace, either code, at the start
      {0, Tavlin::keyBackspace},
      {0, Tavlin::keyLeft},    // left at the start
      {0, Tavlin::keyHome},    // home at the start
      {2, Tavlin::keyRight},   // right at the end
      {2, Tavlin::keyEnd},     // end at the end
      {2, Tavlin::keyDelete},  // delete at the end
      {1, 0x03},               // a control code
      {1, 0x0D},
  };
  for (const Case& c : idle) {
    plate->carpos = c.caret;
    BroadcastSpy spy;
    Key(CHR(c.key));
    EXPECT_STREQ(plate->value, "ab") << c.key;
    EXPECT_EQ(plate->carpos, c.caret) << c.key;
    EXPECT_EQ(spy.all, 0) << c.key;
  }
  plate->carpos = 0;
  {
    BroadcastSpy spy;
    Key('x');
    EXPECT_STREQ(plate->value, "xab");
    EXPECT_GT(spy.all, 0);
  }
  Key(CHR(Tavlin::keyEnd));
  Key(CHR(Tavlin::keyRubout));
  EXPECT_STREQ(plate->value, "xa");
  Key('c');
  Key(CHR(Tavlin::keyBackspace));
  EXPECT_STREQ(plate->value, "xa");
  Key(CHR(Tavlin::keyHome));
  Key(CHR(Tavlin::keyDelete));
  EXPECT_STREQ(plate->value, "a");
  Key(Tavlin::keyRight);
  EXPECT_EQ(plate->carpos, 1);
  Key(CHR(0xE9));
  EXPECT_STREQ(plate->value, "a\xE9");
  EXPECT_STREQ(doc->name, "ab");
  // The value holds 127 characters at most.
  for (int i = 0; i < 200; ++i) Key('z');
  EXPECT_EQ(std::string(plate->value).size(), 127u);
  Control(Tavlin::neutralize);
  EXPECT_EQ(std::string(doc->name).size(), 127u);
}

// Left and middle together paste the most recent selection at the caret: the
// characters from blank up, the accented letters 80X to 96X among them, and
// tabs; other codes are left out.
TEST_F(NamePlatesTest, ALeftMiddleClickPastesTheSelectionAsTyped) {
  ASSERT_NE(PlateOf("ab"), nullptr);
  Texts::Text T = TextOfBytes(std::string("c\x80\x86\x96\t\x01\x97") + "d");
  TextFrames::Frame F = TextFrames::NewText(T, 0);
  MenuViewers::New(TextFrames::NewMenu("Selection.Text", ""), F, TextFrames::menuH, 0, 200);
  TextFrames::SetSelection(F, 0, T->len);
  // The plate at the screen's origin; the keys are released over its text.
  const INTEGER mx = 20, my = INTEGER(plate->H / 2);
  TestSupport::WriteFile("script2", "mouse " + std::to_string(mx) + " " + std::to_string(my) + "\n");
  ASSERT_NE(std::freopen("script2", "r", stdin), nullptr);
  ReadScript();
  plate->carpos = 1;
  Tavlin::InputMsg M{};
  M.id = Tavlin::track;
  M.keys = SETOF(Input::left) | SETOF(Input::middle);
  M.X = mx;
  M.Y = my;
  M.x = INTEGER(-plate->X);
  M.y = INTEGER(-plate->Y);
  M.res = -1;
  plate->handle(plate, M);
  EXPECT_STREQ(plate->value, "ac\x80\x86\x96\tdb");
  EXPECT_STREQ(doc->name, "ab");
}

TEST_F(NamePlatesTest, TheStoredFormIsVersionValueAndFrameWithoutTheDocument) {
  ASSERT_NE(PlateOf("Doc.Panel"), nullptr);
  std::string bytes = StoredForm(plate);
  ASSERT_GE(bytes.size(), 11u);
  EXPECT_EQ(bytes.substr(0, 11), std::string("\x01" "Doc.Panel\0", 11));
  EXPECT_EQ(plate->obj, doc);  // the model is back after the store
  // Loading gives the value; the document is found again at the first redraw.
  NamePlates::NewNamePlate();
  auto* loaded = static_cast<NamePlates::NamePlate>(Objects::NewObj);
  Objects::FileMsg M{};
  M.id = Objects::load;
  M.R = ReadingBytes(bytes);
  M.len = static_cast<LONGINT>(bytes.size());
  loaded->handle(loaded, M);
  EXPECT_STREQ(loaded->value, "Doc.Panel");
  EXPECT_EQ(loaded->obj, nullptr);
  char cmd[64] = {};
  Attributes::GetString(loaded, "Cmd", cmd);
  EXPECT_STREQ(cmd, "Attributes.Echo '#Value '");
  // A copy has the value and neither caret, selection nor document.
  plate->carpos = 2;
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  plate->handle(plate, C);
  auto* copy = AS<NamePlates::NamePlate>(C.obj);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->value, "Doc.Panel");
  EXPECT_EQ(copy->carpos, -1);
  EXPECT_EQ(copy->obj, nullptr);
}

TEST_F(NamePlatesTest, AnotherVersionIsReportedAndReadAsTheFirst) {
  NamePlates::NewNamePlate();
  auto* src = static_cast<NamePlates::NamePlate>(Objects::NewObj);
  COPY("v", src->value);
  std::string bytes = StoredForm(src);
  bytes[0] = 2;
  NamePlates::NewNamePlate();
  auto* p = static_cast<NamePlates::NamePlate>(Objects::NewObj);
  long mark = Tavlin::Log->len;
  Objects::FileMsg M{};
  M.id = Objects::load;
  M.R = ReadingBytes(bytes);
  M.len = static_cast<LONGINT>(bytes.size());
  testing::internal::CaptureStderr();
  p->handle(p, M);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HALT(99)"), std::string::npos);
  EXPECT_STREQ(p->value, "v");
  EXPECT_EQ(Chars(Tavlin::Log).substr(static_cast<size_t>(mark)), "  cannot read nameplate\n");
}

TEST_F(NamePlatesTest, SettingTheValueRenamesTheDocument) {
  ASSERT_NE(PlateOf("One"), nullptr);
  BroadcastSpy spy;
  Attributes::SetString(plate, "Value", "Two");
  EXPECT_EQ(spy.names, 0) << "the other plates of the document are not told";
  EXPECT_STREQ(doc->name, "Two");
  EXPECT_STREQ(plate->value, "Two");
  char v[64] = {};
  Attributes::GetString(plate, "Value", v);
  EXPECT_STREQ(v, "Two");
}
