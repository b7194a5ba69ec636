// Document viewers, menu bars and the document commands in the test's own
// process: the buttons a command string gives, where the two frames of a
// viewer lie, which track and which menu a document gets, and opening,
// closing and recalling documents.
#include <fstream>
#include <string>
#include <vector>

#include "tests/DesktopsFixture.hpp"
#include "desktops/Desktops.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Views.hpp"
#include "texts/Attributes.hpp"

namespace {

// Reads an attribute as text of at most 63 characters. The buffer starts zeroed, so a call that
// writes nothing gives an empty string.
std::string Attr(Objects::Object obj, const char* name) {
  char s[64] = {};
  Attributes::GetString(obj, name, s);
  return s;
}

struct Btn {
  std::string caption, cmd;
  int x;
};

// The buttons of a menu bar in the order of their X.
std::vector<Btn> Buttons(Display::Frame bar) {
  // Goes through the bar's children and keeps those generated as buttons, so other frames such as
  // the name plate do not disturb the counts.
  std::vector<Btn> v;
  for (Display::Frame f = bar->dsc; f != nullptr; f = f->next)
    if (Attr(f, "Gen") == "BasicGadgets.NewButton") v.push_back({Attr(f, "Caption"), Attr(f, "Cmd"), f->X});
  std::sort(v.begin(), v.end(), [](const Btn& a, const Btn& b) { return a.x < b.x; });
  return v;
}

// Asked menus are recorded; "Adaptive" is answered as set.
std::string askedMenu;
int adaptive = -1;  // -1 no answer, 0 FALSE, 1 TRUE

// Stands in for a document's handler. It catches requests for a menu link and for the Adaptive
// attribute and passes every other message on, so the document otherwise behaves as a panel
// document.
void TestDocHandle(Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && L->id == Objects::get &&
                                                    std::string(L->name).find("Menu") != std::string::npos) {
    // The name is recorded but the message is left unanswered, so the document supplies no menu of
    // its own.
    askedMenu = L->name;
    return;
  }
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && STREQ(A->name, "Adaptive")) {
    // With -1 the message goes back untouched, as from a document that does not know the
    // attribute.
    if (adaptive >= 0) {
      A->class_ = Objects::Bool;
      A->b = adaptive == 1;
      A->res = 0;
    }
    return;
  }
  PanelDocs::DocHandle(obj, M);
}

// Builds an unnamed panel document of the given size. The generator hands its result over in
// Objects::NewObj, which is cleared because tests check that commands leave it null.
Documents::Document TestDoc(int w, int h) {
  PanelDocs::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  Objects::NewObj = nullptr;
  D->handle = &TestDocHandle;
  D->W = static_cast<INTEGER>(w);
  D->H = static_cast<INTEGER>(h);
  return D;
}

}  // namespace

class DesktopsTest : public DesktopSystem {
 protected:
  void SetUp() override {
    DesktopSystem::SetUp();
    // Both variables outlive a single test, so values from the previous one must be cleared.
    askedMenu.clear();
    adaptive = -1;
  }
  // The document viewers on the screen, found by probing it.
  std::vector<Desktops::DocViewer, traceable_allocator<Desktops::DocViewer>> DocViewers() {
    // The collector does not scan memory of the standard allocator; this one keeps the viewers
    // reachable while only the vector holds them.
    std::vector<Desktops::DocViewer, traceable_allocator<Desktops::DocViewer>> v;
    // Samples the screen every 64 units across and every 4 up. A large viewer is hit many times,
    // hence the search for duplicates; one that slips between the sample points is not found.
    for (int x = 1; x < Display::Width; x += 64)
      for (int y = 1; y < Display::Height; y += 4)
        if (auto* D = AS<Desktops::DocViewer>(Viewers::This(static_cast<INTEGER>(x), static_cast<INTEGER>(y))))
          if (std::find(v.begin(), v.end(), D) == v.end() && D->state > 1) v.push_back(D);
    return v;
  }
};

// An item is a command with an optional caption in brackets. Without one, the caption is what
// follows the first dot, up to a blank, or the whole word if there is no dot. Quotes keep
// parameters with their command, and a missing closing quote takes the rest of the string. A
// string of blanks still gives one empty button, whereas an empty string gives none.
TEST_F(DesktopsTest, ACommandStringGivesItsButtonsAfterTheStandardOnes) {
  struct Case {
    const char* items;
    std::vector<std::pair<std::string, std::string>> extra;  // caption, command
  } cases[] = {
      {"", {}},
      {"Desktops.StoreDoc[Store]", {{"Store", "Desktops.StoreDoc"}}},
      {"Shanghai.Undo[Undo] Shanghai.Start[New]", {{"Undo", "Shanghai.Undo"}, {"New", "Shanghai.Start"}}},
      {"TextDocs.Search", {{"Search", "TextDocs.Search"}}},
      {"a.b.c nodot", {{"b.c", "a.b.c"}, {"nodot", "nodot"}}},
      {"[x.Cmd][Cap]", {{"Cap", "x.Cmd"}}},
      {"'M.Do par' N.Go", {{"Do", "M.Do par"}, {"Go", "N.Go"}}},
      {"'M.Open file.Text", {{"Open", "M.Open file.Text"}}},
      {"  A.B   C.D  ", {{"B", "A.B"}, {"D", "C.D"}}},
      {"   ", {{"", ""}}},
  };
  for (const Case& c : cases) {
    Display::Frame bar = Desktops::NewMenu(c.items);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->W, Display::Width);
    EXPECT_EQ(bar->H, Desktops::menuH);
    std::vector<Btn> b = Buttons(bar);
    // Must stop the test on a mismatch, because the lines below index the vector without further
    // checks.
    ASSERT_EQ(b.size(), 3 + c.extra.size()) << c.items;
    EXPECT_EQ(b[0].caption, "Close");
    EXPECT_EQ(b[0].cmd, "Desktops.CloseDoc");
    EXPECT_EQ(b[1].cmd, "Finder.Minimize");
    EXPECT_EQ(b[2].cmd, "Desktops.Grow");
    for (size_t i = 0; i < c.extra.size(); ++i) {
      EXPECT_EQ(b[3 + i].caption, c.extra[i].first) << c.items;
      EXPECT_EQ(b[3 + i].cmd, c.extra[i].second) << c.items;
    }
    // Buttons start after the plate and lie side by side.
    for (size_t i = 0; i < b.size(); ++i)
      EXPECT_EQ(b[i].x, Desktops::namePlateW + static_cast<int>(i) * Desktops::menuButtonW) << c.items;
  }
  // With these sizes the first added button, at index 3, starts at 110 + 3 * 39 = 227.
  EXPECT_EQ(Desktops::namePlateW, 110);
  EXPECT_EQ(Desktops::menuButtonW, 39);
}

TEST_F(DesktopsTest, LongCommandsAndCaptionsAreCut) {
  std::string cmd(100, 'c');
  Display::Frame bar = Desktops::NewMenu(("M." + cmd + "[" + std::string(90, 'k') + "]").c_str());
  std::vector<Btn> b = Buttons(bar);
  ASSERT_EQ(b.size(), 4u);
  // Of the 102 characters, "M." and 61 letters remain.
  EXPECT_EQ(b[3].cmd, ("M." + cmd).substr(0, 63));
  // Compares against the caption's own length, so any cut down to 63 characters or fewer passes.
  EXPECT_EQ(b[3].caption, std::string(63, 'k').substr(0, b[3].caption.size()));
}

TEST_F(DesktopsTest, TheViewerPlacesItsMenuOnTopAndTheMainFrameBelow) {
  Display::Frame menu = Desktops::NewMenu("");
  Documents::Document D = TestDoc(100, 100);
  Desktops::DocViewer V = Desktops::NewDocViewer(menu, Views::ViewOf(D), menu->H, 0, 500);
  // A state above 1 means the viewer is on the screen; the positions below are meaningful only
  // then.
  ASSERT_GT(V->state, 1);
  Display::Frame main = Desktops::Main(V);
  EXPECT_EQ(Desktops::Menu(V), menu);
  EXPECT_EQ(menu->X, V->X);
  EXPECT_EQ(menu->W, V->W);
  EXPECT_EQ(main->W, V->W);
  // Y grows upwards, so the menu's upper edge must meet the viewer's, while the main frame shares
  // its lower edge.
  EXPECT_EQ(menu->Y + menu->H, V->Y + V->H);
  EXPECT_EQ(menu->H, Desktops::menuH);
  EXPECT_EQ(main->Y, V->Y);
  EXPECT_EQ(main->H, V->H - Desktops::menuH);
  EXPECT_EQ(Desktops::ViewerDoc(V), D);
  EXPECT_TRUE(Desktops::HasMenu(V));
  // Too low for a main frame: the menu fills the viewer.
  Display::ModifyMsg M{};
  M.F = V;
  M.id = Display::reduce;
  // Raises the lower edge and keeps the upper one, leaving a viewer of 15 units.
  M.Y = static_cast<INTEGER>(V->Y + V->H - 15);
  M.H = 15;
  V->handle(V, M);
  EXPECT_EQ(menu->Y, M.Y);
  EXPECT_EQ(menu->H, 15);
  EXPECT_EQ(main->H, 0);
  // The main frame has no height left, but its Y still lies where a menu of full height would end.
  EXPECT_EQ(main->Y, M.Y + M.H - Desktops::menuH);
  // Without a menu the viewer is a desktop: a Dummy of height 0.
  Desktops::DocViewer S = Desktops::NewDocViewer(nullptr, Views::ViewOf(TestDoc(50, 50)), 20, 0, 300);
  EXPECT_FALSE(Desktops::HasMenu(S));
  // The height of 20 passed above is dropped when there is no menu.
  EXPECT_EQ(S->menuHeight, 0);
  EXPECT_EQ(Desktops::Main(S)->H, S->H);
}

// Width 384 is the largest that still goes to the system track; 385 goes to the user track. The
// track also decides which menu the document is asked for. A document that answers Adaptive with
// TRUE is placed in the viewer directly, otherwise inside a view.
TEST_F(DesktopsTest, TheDocumentsWidthChoosesTheTrackAndTheMenu) {
  struct Case {
    int w, adaptive;
    bool system;
    const char* menu;
    bool view;
  } cases[] = {
      {384, -1, true, "SystemMenu", true},
      {385, -1, false, "UserMenu", true},
      {200, 1, true, "SystemMenu", false},
      {200, 0, true, "SystemMenu", true},
  };
  for (const Case& c : cases) {
    adaptive = c.adaptive;
    askedMenu.clear();
    Documents::Document D = TestDoc(c.w, 100);
    Run(&Desktops::OpenDoc, "");  // gives the command's parameters
    Desktops::ShowDoc(D);
    Desktops::DocViewer found = nullptr;
    // Viewers of earlier rows may still be open, so the right one is identified by its document.
    for (Desktops::DocViewer V : DocViewers())
      if (Desktops::ViewerDoc(V) == D) found = V;
    ASSERT_NE(found, nullptr) << c.w;
    // The system track starts at five eighths of the display, for example at 640 on a width of
    // 1024.
    EXPECT_EQ(found->X >= 5 * (Display::Width / 8), c.system) << c.w;
    EXPECT_EQ(askedMenu, c.menu) << c.w;
    EXPECT_EQ(AS<Views::View>(Desktops::Main(found)) != nullptr, c.view) << c.w;
  }
}

TEST_F(DesktopsTest, OpenCloseAndRecallADocument) {
  TestSupport::WriteFile("Note.Panel", "");
  size_t before = DocViewers().size();
  Run(&Desktops::OpenDoc, "(PanelDocs.NewDoc)");
  EXPECT_EQ(Objects::NewObj, nullptr);
  std::vector<Desktops::DocViewer, traceable_allocator<Desktops::DocViewer>> now = DocViewers();
  ASSERT_EQ(now.size(), before + 1);
  Desktops::DocViewer V = now.back();
  // The new document has no name yet, which tells its viewer from those the fixture opened.
  for (Desktops::DocViewer v : now)
    if (Desktops::ViewerDoc(v) != nullptr && Desktops::ViewerDoc(v)->name[0] == 0) V = v;
  Documents::Document D = Desktops::ViewerDoc(V);
  ASSERT_NE(D, nullptr);
  EXPECT_NE(D->dsc, nullptr);
  // Closing from the menu bar, then recalling shows the document again.
  Run(&Desktops::CloseDoc, "", V, Desktops::Menu(V));
  EXPECT_EQ(V->state, 0);
  EXPECT_EQ(Desktops::recall, V);
  Run(&Desktops::Recall, "");
  bool shown = false;
  // Looks for the document and not for V, since the check does not depend on which viewer shows it
  // again.
  for (Desktops::DocViewer v : DocViewers()) shown = shown || Desktops::ViewerDoc(v) == D;
  EXPECT_TRUE(shown);
  // A command not started in a document finds none.
  Gadgets::context = nullptr;
  // The log already holds text, so only what is added after this mark is compared.
  long mark = Tavlin::Log->len;
  Run(&Desktops::CloseDoc, "");
  Run(&Desktops::StoreDoc, "");
  EXPECT_EQ(Chars(Tavlin::Log).substr(static_cast<size_t>(mark)),
            "[Document not found]\n[Document not found]\n");
}

TEST_F(DesktopsTest, OpenDocWithAGeneratorReadsTheFileAsThatKind) {
  Run(&Desktops::OpenDoc, "Plain.Text (PanelDocs.NewDoc)");
  bool found = false;
  for (Desktops::DocViewer v : DocViewers())
    if (Documents::Document D = Desktops::ViewerDoc(v); D != nullptr && STREQ(D->name, "Plain.Text")) {
      found = true;
      // The handler shows that the generator in parentheses, not the name's ending, decided the
      // kind.
      EXPECT_EQ(D->handle, &PanelDocs::DocHandle);
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(Objects::NewObj, nullptr);
  // A generator that is not a document generator opens nothing.
  size_t n = DocViewers().size();
  Run(&Desktops::OpenDoc, "(Panels.NewPanel)");
  Run(&Desktops::OpenDoc, "( )");
  EXPECT_EQ(DocViewers().size(), n);
  // A rejected object must not stay behind, where a later command could take it for its own
  // result.
  EXPECT_EQ(Objects::NewObj, nullptr);
  // An ordinary command named as the generator is not run: Recall would show
  // the closed viewer's document again.
  Desktops::DocViewer V = DocViewers().back();
  Viewers::Close(V);
  // Sets a trap: if OpenDoc ran Recall, this viewer's document would reappear and the count below
  // would be n instead of n - 1.
  Desktops::recall = V;
  Run(&Desktops::OpenDoc, "(Desktops.Recall)");
  Run(&Desktops::OpenDoc, "Plain.Text (Desktops.Recall)");
  EXPECT_EQ(DocViewers().size(), n - 1);
  // The variable is global, and the closed viewer should not be recalled by a later test.
  Desktops::recall = nullptr;
}

TEST_F(DesktopsTest, ADetachedPanelBecomesADocumentWithAPlainFileName) {
  Documents::Document holder = TestDoc(200, 200);
  // The document's content is itself a panel, which serves as the container to detach from.
  auto* C = static_cast<Panels::Panel>(holder->dsc);
  Desktops::ShowDoc(holder);
  Panels::NewPanel();
  auto* F = static_cast<Panels::Panel>(Objects::NewObj);
  F->W = 120;
  F->H = 80;
  F->slink = nullptr;
  C->methods->InsertFrames(C, 0, -80, F);
  Gadgets::NameObj(F, "../calc x");
  // The command finds the panel through the context and its container through dlink, so both are
  // set before the run.
  Gadgets::context = F;
  F->dlink = C;
  Run(&PanelDocs::DetachPanel, "");
  // The panel is moved, not copied: the container is empty afterwards, and the new document holds
  // F itself.
  EXPECT_EQ(C->dsc, nullptr);
  Documents::Document D = nullptr;
  for (Desktops::DocViewer v : DocViewers())
    if (Desktops::ViewerDoc(v) != nullptr && Desktops::ViewerDoc(v)->dsc == F) D = Desktops::ViewerDoc(v);
  ASSERT_NE(D, nullptr);
  // From "../calc x" the directory goes, the blank becomes an underscore and the ending is added.
  EXPECT_STREQ(D->name, "calc_x.Panel");  // no directory part and no leading "."
  EXPECT_EQ(D->W, 120);
  EXPECT_EQ(D->H, 80);
  Gadgets::context = nullptr;
}

TEST_F(DesktopsTest, ANameTooLongForItsBackupIsStoredWithoutOneAndSaysSo) {
  Documents::Document D = TestDoc(100, 100);
  // With ".Bak" added, 61 characters would become 65.
  std::string name(61, 'n');
  COPY(name.c_str(), D->name);
  long mark = Tavlin::Log->len;
  D->Store(D);
  // The first store already gives the warning, although there is no earlier file to back up; the
  // second shows that it is repeated.
  D->Store(D);
  EXPECT_EQ(Chars(Tavlin::Log).substr(static_cast<size_t>(mark)),
            "Store \"" + name + "\" (no backup: name too long)\nStore \"" + name +
                "\" (no backup: name too long)\n");
  EXPECT_TRUE(std::ifstream(name).good());
  Documents::Document E = TestDoc(100, 100);
  COPY("short.Panel", E->name);
  E->Store(E);
  // Only a second store has an old file to keep, so it takes two to produce the backup.
  E->Store(E);
  EXPECT_TRUE(std::ifstream("short.Panel.Bak").good());
}

// A store that writes no file says that it failed, with the reason when
// there is one.
TEST_F(DesktopsTest, AStoreThatWritesNothingSaysItFailed) {
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"", "Store [Untitled document] failed\n"},
      {"no-such-dir/a.Panel", "Store failed\n"},
  };
  // An empty name is reported as an untitled document. The other name points into a directory that
  // does not exist, so no file can be created there.
  for (const auto& c : cases) {
    Documents::Document D = TestDoc(100, 100);
    COPY(c.name, D->name);
    long mark = Tavlin::Log->len;
    D->Store(D);
    EXPECT_EQ(Chars(Tavlin::Log).substr(static_cast<size_t>(mark)), c.line) << c.name;
  }
}

namespace {
int modifies = 0;
// Takes the place of a frame's handler and counts without forwarding, so the frame itself does not
// react to the message.
void CountModifies(Objects::Object, Objects::ObjMsg& M) {
  if (IS<Display::ModifyMsg>(M)) ++modifies;
}
}  // namespace

// A message naming one of the two frames must reach that frame alone, and one naming no frame must
// reach both. Each row is sent twice, with the counter first on the menu and then on the main
// frame, while the other frame keeps its real handler.
TEST_F(DesktopsTest, AModifyMessageReachesTheFrameItIsAddressedTo) {
  Display::Frame menu = Desktops::NewMenu("");
  Desktops::DocViewer V = Desktops::NewDocViewer(menu, Views::ViewOf(TestDoc(100, 100)), menu->H, 0, 500);
  Display::Frame main = Desktops::Main(V);
  struct Case {
    Display::Frame to;
    int menuGets, mainGets;
  } cases[] = {{menu, 1, 0}, {main, 0, 1}, {nullptr, 1, 1}};
  Objects::Handler menuH = menu->handle, mainH = main->handle;
  for (const Case& c : cases) {
    int seen[2] = {};
    for (int k = 0; k < 2; ++k) {
      Display::Frame f = k == 0 ? menu : main;
      f->handle = &CountModifies;
      modifies = 0;
      Display::ModifyMsg M{};
      M.F = c.to;
      M.id = Display::move;
      M.mode = Display::state;
      M.res = -1;
      V->handle(V, M);
      seen[k] = modifies;
      // The real handler goes back before the next pass, so only one frame at a time is replaced
      // and none stays so after the test.
      f->handle = k == 0 ? menuH : mainH;
    }
    EXPECT_EQ(seen[0], c.menuGets);
    EXPECT_EQ(seen[1], c.mainGets);
  }
}
