// Navigators and the finder on a desktop built as desktops are: a document
// viewer without menu bar showing, through a locked view, a panel document
// whose panel is twice the display each way. The navigator's quarters and
// the finder's templates, list, placement, hiding and choosing are tables of
// cases; the viewers Hide shrinks pile up at the bottom of their track.
#include <cstdio>
#include <string>
#include <vector>

#include "desktops/Desktops.hpp"
#include "desktops/Finder.hpp"
#include "desktops/Navigators.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Input.hpp"
#include "stdgadgets/ListModels.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/ViewerFixture.hpp"

namespace {

const char kConfig[] =
    "System = { InitCommands = { } }\n"
    "Gadgets = { FinderTemplates = { Letter = \"Letter.Text\" Memo:Draft = \"Memo.Text\" "
    "Broken = \"(NoSuch.NewDoc)\" } }\n";

const char kConfigWithLog[] =
    "System = { InitCommands = { { System.OpenLog } } }\n"
    "Gadgets = { FinderTemplates = { Broken = \"(NoSuch.NewDoc)\" } }\n";

class DeskToolsTest : public ViewerSystem {
 protected:
  Desktops::DocViewer V = nullptr;
  Views::View view = nullptr;
  Documents::Document D = nullptr;
  Panels::Panel P = nullptr;

  void Up(const std::string& script = "", const std::string& config = kConfig) {
    Start(script, config);
    Panels::Body();
    PanelDocs::Body();
    Desktops::Body();
    Navigators::Body();
    Finder::Body();
    Finder::UpdateTemplates();  // the body reads them once a process: each test reads its own
    ListModels::Body();
  }
  void MakeDesk() {
    PanelDocs::NewDoc();
    D = static_cast<Documents::Document>(Objects::NewObj);
    Panels::NewPanel();
    P = static_cast<Panels::Panel>(Objects::NewObj);
    P->W = D->W = static_cast<INTEGER>(2 * Display::Width);
    P->H = D->H = static_cast<INTEGER>(2 * Display::Height);
    Documents::Init(D, P);
    view = Views::ViewOf(D);
    view->state |= SETOF(Gadgets::contentsLocked);
    INTEGER X = 0, Y = 0;
    Tavlin::AllocateUserViewer(0, X, Y);
    V = Desktops::NewDocViewer(nullptr, view, 0, X, Y);
  }
  void Put(Display::Frame f, INTEGER X, INTEGER Y) { P->methods->InsertFrames(P, X, Y, f); }
  std::string Pixels(int x, int y, int w, int h) {
    std::string s;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) s += std::to_string(Pixel(i, j)) + ",";
    return s;
  }
  bool InPanel(Display::Frame f) {
    for (Display::Frame c = P->dsc; c != nullptr; c = c->next)
      if (c == f) return true;
    return false;
  }
  // A document gadget holding a panel document of that name (none: no document).
  Desktops::DocGadget DocGadget(const char* name) {
    auto* G = new Desktops::DocGadgetDesc();
    G->handle = Gadgets::framehandle;
    G->W = 120;
    G->H = 90;
    auto* menu = new Gadgets::FrameDesc();
    menu->handle = Gadgets::framehandle;
    menu->W = 120;
    menu->H = 20;
    G->dsc = menu;
    if (name != nullptr) {
      PanelDocs::NewDoc();
      auto* d = static_cast<Documents::Document>(Objects::NewObj);
      COPY(name, d->name);
      menu->next = d;
    }
    return G;
  }
  Finder::Frame NewFinder() {
    Finder::NewFrame();
    return AS<Finder::Frame>(Objects::NewObj);
  }
  static std::string Entries(ListRiders::Rider R) {
    std::string s;
    R->ops->Set(R, 0);
    for (int n = 0; !R->atEnd && n < 100; ++n) {
      if (auto* e = AS<Finder::Entry>(R->item)) {
        s += std::string(e->s) + (e->frame == nullptr ? "" : e->shown ? ":shown" : ":hidden") + "|";
      } else if (AS<Finder::SeparatorDesc*>(R->item) != nullptr) {
        s += "---|";
      }
      R->ops->Set(R, R->ops->Pos(R) + 1);
    }
    return s;
  }
  static ListRiders::Rider RiderOf(Objects::Object model) {
    ListRiders::ConnectMsg C{};
    Objects::Stamp(C);
    model->handle(model, C);
    return C.rider;
  }
  // Runs the popup list's command on the entry of text s, as a release there does.
  void Choose(ListGadgets::Frame L, Finder::Frame F, const std::string& s) {
    ListGadgets::UpdateModel(L);
    ListRiders::Rider R = RiderOf(L->obj);
    for (ListGadgets::Line l = L->lines->next; l != L->lines; l = l->next) {
      R->ops->Seek(R, l->key);
      auto* e = AS<Finder::Entry>(R->item);
      if (e != nullptr && e->s == s) L->point = l;
    }
    ASSERT_NE(L->point, nullptr) << s;
    Objects::Object ex = Gadgets::executorObj, ctx = Gadgets::context;
    Gadgets::executorObj = L;
    Gadgets::context = F;
    Finder::BringToFront();
    Gadgets::executorObj = ex;
    Gadgets::context = ctx;
    L->point = nullptr;
  }
  void Hide(Objects::Object from, Viewers::Viewer vwr) {
    Tavlin::ParList saved = Tavlin::Par;
    Tavlin::Par = new Tavlin::ParRec();
    Tavlin::Par->vwr = vwr;
    Objects::Object ex = Gadgets::executorObj;
    Gadgets::executorObj = from;
    Finder::Minimize();
    Gadgets::executorObj = ex;
    Tavlin::Par = saved;
  }
};

// --- The navigator

TEST_F(DeskToolsTest, NavigatorShowsTheQuarterClickedAndStaysInPlace) {
  // Each case presses one key at a point of the map, holds the keys of its
  // steps there and releases.
  struct Case {
    int qx, qy;         // the point in the map: 0 left/lower half, 1 right/upper half
    char press;         // L, M or R
    const char* steps;  // the keys held at each further step, blank-separated
    int right, lower;   // the quarter shown afterwards
  } cases[] = {
      {1, 0, 'L', "", 1, 1},        // lower right
      {1, 0, 'L', "", 1, 1},        // shown already
      {0, 1, 'M', "", 0, 0},        // upper left
      {1, 1, 'L', "LM LMR", 0, 0},  // all three keys: cancelled
      {0, 0, 'R', "", 0, 0},        // no navigation click
      {0, 0, 'L', "LM", 0, 1},      // lower left
  };
  // The navigator's screen corner is (100, 100); its map is 50 by 37, its
  // quarters 25 by 19.
  auto point = [&](const Case& c, int& x, int& y) {
    x = 100 + (c.qx == 0 ? 15 : 30);  // inside the active area, away from the border
    y = 100 + (c.qy == 0 ? 12 : 24);
  };
  std::string script;
  for (const Case& c : cases) {
    int x, y;
    point(c, x, y);
    std::string at = "mouse " + std::to_string(x) + " " + std::to_string(y);
    std::string steps = c.steps;
    for (size_t i = 0; i < steps.size();) {
      size_t blank = steps.find(' ', i);
      if (blank == std::string::npos) blank = steps.size();
      script += at + " " + steps.substr(i, blank - i) + "\n";
      i = blank + 1;
    }
    script += at + "\n";
  }
  Up(script);
  MakeDesk();
  Navigators::NewNavigator();
  auto* N = AS<Navigators::Frame>(Objects::NewObj);
  Put(N, 100, -300);
  N->W = 50;
  N->H = 37;
  P->dlink = D;
  D->dlink = view;
  view->dlink = V;
  for (const Case& c : cases) {
    INTEGER nx = N->X, ny = N->Y, vx0 = view->vx, vy0 = view->vy;
    int x, y;
    point(c, x, y);
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    M.keys = c.press == 'L' ? SETOF(Input::left) : c.press == 'M' ? SETOF(Input::middle) : SETOF(Input::right);
    M.X = static_cast<INTEGER>(x);
    M.Y = static_cast<INTEGER>(y);
    M.x = static_cast<INTEGER>(100 - N->X);
    M.y = static_cast<INTEGER>(100 - N->Y);
    M.dlink = P;
    M.res = -1;
    if (c.press == 'R') {
      // The standard frame handler takes it: a selection, no scrolling.
      N->handle(N, M);
      EXPECT_EQ(view->vx, vx0);
      continue;
    }
    N->handle(N, M);
    std::string what = std::to_string(c.qx) + std::to_string(c.qy) + c.press + c.steps;
    EXPECT_EQ(M.res, 0) << what;
    INTEGER vx = static_cast<INTEGER>(c.right * -Display::Width), vy = static_cast<INTEGER>(c.lower * Display::Height);
    EXPECT_EQ(view->vx, vx) << what;
    EXPECT_EQ(view->vy, vy) << what;
    // The navigator moved in the panel by what the panel moved on the screen.
    EXPECT_EQ(N->X - nx, vx0 - vx) << what;
    EXPECT_EQ(N->Y - ny, vy0 - vy) << what;
  }
}

TEST_F(DeskToolsTest, NavigatorSizesAndItsDesktop) {
  Up();
  Navigators::NewNavigator();
  auto* N = AS<Navigators::Frame>(Objects::NewObj);
  EXPECT_EQ(N->W, 50);
  EXPECT_EQ(N->H, 37);
  EXPECT_EQ(Navigators::Cx(N, 2 * Display::Width), 50);
  EXPECT_EQ(Navigators::Cy(N, Display::Height), 19);  // half the height, rounded up
  EXPECT_EQ(Navigators::Cy(N, 2 * Display::Height), 37);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  N->handle(N, A);
  EXPECT_STREQ(A.s, "Navigators.NewNavigator");
  // Its stored form is the standard frame part alone.
  auto* plain = new Gadgets::FrameDesc();
  plain->handle = Gadgets::framehandle;
  plain->W = N->W;
  plain->H = N->H;
  EXPECT_EQ(StoredForm(N), StoredForm(plain));
  // Outside a desktop (too many containers between, or a viewer with a menu
  // bar) a click changes nothing.
  MakeDesk();
  Panels::NewPanel();
  auto* inner = static_cast<Panels::Panel>(Objects::NewObj);
  inner->dlink = P;
  P->dlink = D;
  D->dlink = view;
  view->dlink = V;
  Tavlin::InputMsg M{};
  M.id = Tavlin::track;
  M.keys = SETOF(Input::left);
  M.X = static_cast<INTEGER>(N->X + 40);
  M.Y = static_cast<INTEGER>(N->Y + 20);
  M.dlink = inner;
  M.res = -1;
  N->handle(N, M);
  EXPECT_EQ(M.res, 0);
  EXPECT_EQ(view->vx, 0);
  EXPECT_EQ(view->vy, 0);
}

// --- The finder's templates, each configuration in a process of its own

struct TemplateCase {
  const char* name;
  const char* section;  // the group's contents; none: no group at all
  const char* templates;
  bool reported;
};

void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

class FinderTemplatesTest : public ViewerSystem, public testing::WithParamInterface<TemplateCase> {};

TEST_P(FinderTemplatesTest, AreReadFromTheConfiguration) {
  const TemplateCase& c = GetParam();
  std::string config = "System = { InitCommands = { { System.OpenLog } } }\n";
  if (c.section != nullptr) config += std::string("Gadgets = { FinderTemplates = { ") + c.section + " } }\n";
  Start("", config);
  Finder::Body();
  Finder::UpdateTemplates();
  std::string s;
  for (Finder::Template t = Finder::templates; t != nullptr; t = t->next)
    s += std::string(t->name) + "=" + t->document + "|";
  EXPECT_EQ(s, c.templates);
  EXPECT_EQ(Chars(Tavlin::Log).find("Tavlin.Text - Gadgets.FinderTemplates not found\n") != std::string::npos,
            c.reported);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, FinderTemplatesTest,
    testing::Values(
        TemplateCase{"NamesAndStrings", "Letter = \"Letter.Text\" Memo:Draft = \"Memo.Text\"",
                     "Letter=Letter.Text|Memo Draft=Memo.Text|", false},
        TemplateCase{"StringKey", "\"Two words\" = Plan.Text", "Two words=Plan.Text|", false},
        TemplateCase{"MissingEquals", "A = a.Text B c = d", "A=a.Text|", false},        // a missing "=" ends the list
        TemplateCase{"NumberValue", "A = a.Text B = 5 C = c", "A=a.Text|", false},    // so does a value of another kind
        TemplateCase{"Empty", "", "", false},
        TemplateCase{"LongName", "Averyveryverylongtemplatenamethatgoeson = x.Text",
                     "Averyveryverylongtemplatenameth=x.Text|", false},
        TemplateCase{"NoSection", nullptr, "", true}),
    [](const testing::TestParamInfo<TemplateCase>& info) { return std::string(info.param.name); });

// --- The finder's list, placement, hiding and choosing

TEST_F(DeskToolsTest, FinderFaceAndStoredForm) {
  Up();
  Finder::Frame F = NewFinder();
  ASSERT_NE(F, nullptr);
  // The shipped face is the 32 by 32 picture of "Icons.Library".
  ASSERT_NE(F->icon, nullptr);
  EXPECT_EQ(F->W, 36);
  EXPECT_EQ(F->H, 36);
  EXPECT_NE(F->rider, nullptr);
  auto* plain = new Gadgets::FrameDesc();
  plain->handle = Gadgets::framehandle;
  plain->W = F->W;
  plain->H = F->H;
  EXPECT_EQ(StoredForm(F), StoredForm(plain));
  // A copy shares the face and gets a list of its own.
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  F->handle(F, C);
  auto* copy = AS<Finder::Frame>(C.obj);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->icon, F->icon);
  EXPECT_NE(copy->rider, F->rider);
}

// An icon library of the current directory stands before the shipped one:
// one whose "Library" is no picture and leads to none gives the letter face.
TEST_F(DeskToolsTest, FinderWithoutAPictureShowsTheLetter) {
  Up();
  Objects::Library L = Objects::ThisLibrary("Faces.Lib");
  ASSERT_NE(L, nullptr);
  Panels::NewPanel();
  Objects::Object face = Objects::NewObj;
  Gadgets::BindObj(face, L);
  Objects::PutName(L->dict, face->ref, "Library");
  L->Store(L);
  Objects::FreeLibrary("Faces.Lib");
  ASSERT_EQ(std::rename("Faces.Lib", "Icons.Lib"), 0);
  Finder::Frame F = NewFinder();
  EXPECT_EQ(F->icon, nullptr);
  EXPECT_EQ(F->W, 30);
  EXPECT_EQ(F->H, 30);
  F->X = 200;
  F->Y = 300;
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = F;
  D.res = -1;
  F->handle(F, D);
  int letter = 0;
  for (int y = 300; y < 330; ++y)
    for (int x = 200; x < 230; ++x) letter += Pixel(x, y) == Palette(9);
  EXPECT_GT(letter, 20);
}

TEST_F(DeskToolsTest, FinderListsGadgetsHiddenDocumentsAndTemplates) {
  Up();
  struct Case {
    std::vector<const char*> shown;   // document names; "" for a gadget without document
    std::vector<const char*> hidden;
    const char* list;
  } cases[] = {
      {{}, {}, "Letter|Memo Draft|Broken|"},
      {{"Plan.Text", ""}, {}, "Plan.Text:shown|Untitled document:shown|---|Letter|Memo Draft|Broken|"},
      {{}, {"Old.Text"}, "Old.Text:hidden|---|Letter|Memo Draft|Broken|"},
      {{"A.Panel"}, {"B.Panel", ""},
       "A.Panel:shown|---|B.Panel:hidden|Untitled document:hidden|---|Letter|Memo Draft|Broken|"},
  };
  for (const Case& c : cases) {
    MakeDesk();
    Finder::Frame F = NewFinder();
    Put(F, 20, -100);
    INTEGER x = 300;
    for (const char* name : c.shown) {
      Put(DocGadget(name[0] == 0 ? nullptr : name), x, -400);
      x = static_cast<INTEGER>(x + 150);
    }
    for (const char* name : c.hidden) {
      Desktops::DocGadget G = DocGadget(name[0] == 0 ? nullptr : name);
      Put(G, x, -400);
      Hide(G, V);
      EXPECT_FALSE(InPanel(G)) << name;
    }
    ListGadgets::Frame L = Finder::ListDocs(F, P);
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(Entries(RiderOf(L->obj)), c.list);
    EXPECT_EQ(L->H, 200);
    EXPECT_GE(L->W, F->W);
    char s[64];
    Attributes::GetString(L, "Cmd", s);
    EXPECT_STREQ(s, "Finder.BringToFront");
  }
}

TEST_F(DeskToolsTest, FinderPopupStaysOnTheScreen) {
  Up();
  struct Case {
    INTEGER fx, ftop, w, h;
    INTEGER x, y;
  } cases[] = {
      {100, 500, 150, 200, 100, 300},
      {950, 500, 150, 200, 873, 300},  // ends at the last column
      {2, 500, 150, 200, 10, 300},     // never nearer the left edge than 10
      {100, 150, 150, 200, 100, 10},   // nor the bottom edge
      {100, 900, 150, 200, 100, 567},  // ends at the top row
  };
  for (const Case& c : cases) {
    INTEGER x = 0, y = 0;
    Finder::CalcPlace(c.fx, c.ftop, c.w, c.h, x, y);
    EXPECT_EQ(x, c.x) << c.fx << " " << c.ftop;
    EXPECT_EQ(y, c.y) << c.fx << " " << c.ftop;
  }
}

TEST_F(DeskToolsTest, HiddenGadgetsComeBackWhereTheyWere) {
  Up("", kConfigWithLog);
  MakeDesk();
  Finder::Frame F = NewFinder();
  Put(F, 20, -100);
  Desktops::DocGadget plan = DocGadget("Plan.Text"), other = DocGadget("Other.Text");
  Put(plan, 300, -400);
  Put(other, 330, -420);
  Hide(plan, V);
  EXPECT_FALSE(InPanel(plan));
  EXPECT_EQ(Entries(F->rider), "Plan.Text:hidden|");
  // Hide outside a desktop viewer does nothing.
  Hide(other, nullptr);
  EXPECT_TRUE(InPanel(other));
  // Choosing the hidden entry puts the gadget back at its old place.
  F->dlink = P;
  ListGadgets::Frame L = Finder::ListDocs(F, P);
  Choose(L, F, "Plan.Text");
  EXPECT_TRUE(InPanel(plan));
  EXPECT_EQ(plan->X, 300);
  EXPECT_EQ(plan->Y, -400);
  EXPECT_EQ(Entries(F->rider), "");
  // Choosing a shown gadget brings it to the front: last among the children.
  L = Finder::ListDocs(F, P);
  Choose(L, F, "Other.Text");
  Display::Frame lastChild = P->dsc;
  while (lastChild->next != nullptr) lastChild = lastChild->next;
  EXPECT_EQ(lastChild, other);
  // Choosing a template opens its document.
  Choose(L, F, "Broken");
  EXPECT_NE(Chars(Tavlin::Log).find("NoSuch"), std::string::npos);
  // A desktop without finder: Hide changes nothing.
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = F;
  C.res = -32768;
  Display::Broadcast(C);
  Hide(other, V);
  EXPECT_TRUE(InPanel(other));
}

TEST_F(DeskToolsTest, DroppingADocumentGadgetMakesATemplate) {
  Up("", "System = { InitCommands = { { System.OpenLog } } }\n");
  Finder::Frame F = NewFinder();
  auto drop = [&](Display::Frame what) {
    Display::ConsumeMsg M{};
    M.id = Display::drop;
    M.F = F;
    M.obj = what;
    M.res = -1;
    F->handle(F, M);
    return M.res;
  };
  EXPECT_EQ(drop(DocGadget("Plan.Text")), 0);
  EXPECT_EQ(drop(DocGadget("Plan.Text")), 0);
  EXPECT_LT(drop(DocGadget(nullptr)), 0);
  std::string log = Chars(Tavlin::Log);
  const std::string lines = "Edit Gadgets.FinderTemplates section in Tavlin.Text\n\tPlan.Text = \"Plan.Text\"\n";
  EXPECT_NE(log.find(lines + lines), std::string::npos);
  ASSERT_NE(Finder::templates, nullptr);
  EXPECT_STREQ(Finder::templates->name, "Plan.Text");
  EXPECT_STREQ(Finder::templates->document, "Plan.Text");
  EXPECT_EQ(Finder::templates->next, nullptr);
}

TEST_F(DeskToolsTest, HiddenViewersPileUpAtTheBottomOfTheirTrack) {
  Up();
  auto open = [&](INTEGER top) {
    Display::Frame menu = Desktops::NewMenu("Desktops.CloseDoc[Close] Finder.Minimize[Hide]");
    Panels::NewPanel();
    auto* main = static_cast<Display::Frame>(Objects::NewObj);
    return Desktops::NewDocViewer(menu, main, menu->H, 0, top);
  };
  INTEGER strip = static_cast<INTEGER>(Desktops::menuH + 2);
  // The only viewer of its track shrinks where it is.
  Desktops::DocViewer only = open(700);
  Hide(only, only);
  EXPECT_EQ(only->Y, 0);
  EXPECT_EQ(only->H, strip);
  Viewers::Close(only);
  // With several, each goes to the bottom, above the strips hidden before.
  Desktops::DocViewer a = open(700), b = open(500), c = open(300);
  Hide(a, a);
  EXPECT_EQ(a->Y, 0);
  EXPECT_EQ(a->H, strip);
  Hide(b, b);
  EXPECT_EQ(b->Y, strip);
  EXPECT_EQ(b->H, strip);
  EXPECT_EQ(c->Y, 2 * strip);
  EXPECT_GE(c->H, 44);
}

// A desktop stored with a hidden document keeps it: opened again, its
// finder holds the document, and choosing it puts it back where it was.
TEST_F(DeskToolsTest, ADesktopStoredWithHiddenDocumentsKeepsThem) {
  Up("", kConfigWithLog);
  auto run = [&](PROC cmd, const char* params, Viewers::Viewer vwr) {
    Tavlin::ParList saved = Tavlin::Par;
    Tavlin::Par = new Tavlin::ParRec();
    Tavlin::Par->vwr = vwr;
    Tavlin::Par->text = TextOf(params);
    Tavlin::Par->pos = 0;
    cmd();
    Tavlin::Par = saved;
  };
  auto desk = [&](Desktops::DocViewer& dv, Panels::Panel& panel, Finder::Frame& finder) {
    run(&Desktops::Open, "My.Desk", nullptr);
    dv = AS<Desktops::DocViewer>(Viewers::This(10, 700));
    ASSERT_NE(dv, nullptr);
    panel = AS<Panels::Panel>(Desktops::ViewerDoc(dv)->dsc);
    ASSERT_NE(panel, nullptr);
    finder = nullptr;
    for (Display::Frame c = panel->dsc; c != nullptr; c = c->next)
      if (auto* f = AS<Finder::Frame>(c)) finder = f;
    ASSERT_NE(finder, nullptr);
  };
  Desktops::DocViewer dv = nullptr;
  Panels::Panel panel = nullptr;
  Finder::Frame finder = nullptr;
  desk(dv, panel, finder);
  Desktops::NewDocGadget();
  auto* G = AS<Desktops::DocGadget>(Objects::NewObj);
  PanelDocs::NewDoc();
  auto* doc = static_cast<Documents::Document>(Objects::NewObj);
  Panels::NewPanel();
  Documents::Init(doc, static_cast<Display::Frame>(Objects::NewObj));
  COPY("Note.Panel", doc->name);
  Desktops::Init(G, Desktops::NewMenu("Finder.Minimize[Hide]"), doc, true);
  panel->methods->InsertFrames(panel, 300, -400, G);
  Hide(G, dv);
  EXPECT_EQ(Entries(finder->rider), "Note.Panel:hidden|");
  run(&Desktops::Store, "", dv);
  Viewers::Close(dv);
  desk(dv, panel, finder);
  EXPECT_EQ(Entries(finder->rider), "Note.Panel:hidden|");
  finder->dlink = panel;
  Choose(Finder::ListDocs(finder, panel), finder, "Note.Panel");
  Desktops::DocGadget back = nullptr;
  for (Display::Frame c = panel->dsc; c != nullptr; c = c->next)
    if (auto* g = AS<Desktops::DocGadget>(c)) back = g;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->X, 300);
  EXPECT_EQ(back->Y, -400);
  EXPECT_STREQ(Desktops::DocGadgetDoc(back)->name, "Note.Panel");
  EXPECT_EQ(Entries(finder->rider), "");
}

// The popup over a desktop with two document gadgets, a hidden one and
// the templates: shown while the middle key is held, the screen under it
// put back on release (TAVLIN_KEEP_SNAPSHOTS=DIR keeps desktop.png).
TEST_F(DeskToolsTest, PopupListShowsOverTheFinderAndLeavesTheScreenAsItWas) {
  // The finder's screen corner in the desktop viewer of the user track.
  const int fx = 30, fy = 500;
  std::string at = "mouse " + std::to_string(fx + 18) + " " + std::to_string(fy + 18);
  Up(at + " M\nwait 1\nsnap desktop.png\n" + at + "\n", kConfig);
  MakeDesk();
  ASSERT_EQ(V->X, 0);
  INTEGER top = static_cast<INTEGER>(V->Y + V->H - 1);
  Finder::Frame F = NewFinder();
  Put(F, fx, static_cast<INTEGER>(fy - top));
  Navigators::NewNavigator();
  auto* N = static_cast<Navigators::Frame>(Objects::NewObj);
  N->W = 36;
  N->H = 31;
  Put(N, fx, static_cast<INTEGER>(fy + 40 - top));
  Put(DocGadget("Plan.Text"), 200, -300);
  Put(DocGadget("Notes.Text"), 350, -200);
  Desktops::DocGadget hidden = DocGadget("Old.Panel");
  Put(hidden, 400, -500);
  Hide(hidden, V);
  std::string before = Pixels(fx, 250, 250, 290);
  // The click, as the main loop passes it to the viewer under the mouse.
  Tavlin::InputMsg M{};
  M.id = Tavlin::track;
  M.keys = SETOF(Input::middle);
  M.X = static_cast<INTEGER>(fx + 18);
  M.Y = static_cast<INTEGER>(fy + 18);
  M.res = -1;
  Objects::Stamp(M);
  V->handle(V, M);
  EXPECT_EQ(M.res, 0);
  EXPECT_FALSE(F->popupOpen);
  EXPECT_EQ(Pixels(fx, 250, 250, 290), before);
  // The snapshot shows the list, its top left corner at the finder's.
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("desktop.png", img));
  unsigned back = Palette(Display3::textbackC);
  EXPECT_EQ(img.Pixel(fx + 60, fy + F->H - 10), back);
  EXPECT_EQ(img.Pixel(fx + 60, fy + F->H - 190), back);
  // The first entry carries its document's icon.
  int painted = 0;
  for (int y = fy + F->H - 22; y < fy + F->H - 4; ++y)
    for (int x = fx + 4; x < fx + 22; ++x) painted += img.Pixel(x, y) != back;
  EXPECT_GT(painted, 50);
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS"))
    TestSupport::WriteFile(std::string(keep) + "/desktop.png", TestSupport::ReadFile("desktop.png"));
}

}  // namespace
