// Document gadgets and desktops in the test's own process: where the menu bar
// and the document lie in a gadget, its stored form against hand-made bytes,
// the menu bar a loaded gadget gets, where ShowDoc drops documents into a
// desktop, what a new desktop holds and which files are desktops.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/DesktopsFixture.hpp"
#include "tests/StoredBytes.hpp"
#include "desktops/Desktops.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Panels.hpp"
#include "desktops/NamePlates.hpp"
#include "kernel/Input.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Runtime.hpp"
#include "texts/Attributes.hpp"
#include "textgadgets/EditTools.hpp"

namespace {

std::string Attr(Objects::Object obj, const char* name) {
  char s[64] = {};
  Attributes::GetString(obj, name, s);
  return s;
}

// The captions of a menu bar's buttons in the order of their X.
std::vector<std::string> Captions(Display::Frame bar) {
  std::vector<std::pair<int, std::string>> v;
  for (Display::Frame f = bar != nullptr ? bar->dsc : nullptr; f != nullptr; f = f->next)
    if (Attr(f, "Gen") == "BasicGadgets.NewButton") v.push_back({f->X, Attr(f, "Caption")});
  std::sort(v.begin(), v.end());
  std::vector<std::string> out;
  for (auto& p : v) out.push_back(p.second);
  return out;
}

std::string Int16(int v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// A frame part as the standard frame handler writes it for a frame without
// library, links, model or attributes.
std::string FramePart(int X, int Y, int W, int H, unsigned state) {
  std::string s = Int16(X) + Int16(Y) + Int16(W) + Int16(H) + Int16(-1);
  for (int k = 0; k < 4; ++k) s += static_cast<char>((state >> (8 * k)) & 0xFF);
  return s + Int16(1) + Int16(-1);
}

Documents::Document NewPanelDoc(int w, int h) {
  PanelDocs::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  Objects::NewObj = nullptr;
  D->W = static_cast<INTEGER>(w);
  D->H = static_cast<INTEGER>(h);
  D->dsc->W = D->W;
  D->dsc->H = D->H;
  return D;
}

Desktops::DocGadget NewGadget() {
  Desktops::NewDocGadget();
  auto* G = AS<Desktops::DocGadget>(Objects::NewObj);
  Objects::NewObj = nullptr;
  return G;
}

bool Exists(const char* name) { return Files::Old(name) != nullptr; }

Display::Frame DocOf(Desktops::DocGadget G) { return G->dsc != nullptr ? G->dsc->next : nullptr; }

// A document frame that notes the track, select and neutralise messages it
// receives and what it was copied from; otherwise a plain gadget.
struct ProbeDesc : Gadgets::FrameDesc {
  int tracks = 0, neutralised = 0;
  std::vector<INTEGER> selects;
  ProbeDesc* copyOf = nullptr;
  INTEGER copyId = -1;
};

void ProbeHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* P = static_cast<ProbeDesc*>(obj);
  if (auto* In = AS<Tavlin::InputMsg*>(&M)) {
    if (In->id == Tavlin::track) ++P->tracks;
    return;
  }
  if (auto* S = AS<Display::SelectMsg*>(&M); S != nullptr && S->F == P) P->selects.push_back(S->id);
  if (auto* T = AS<Tavlin::ControlMsg*>(&M); T != nullptr && T->id == Tavlin::neutralize)
    ++P->neutralised;
  if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    auto* copy = new ProbeDesc();
    copy->handle = &ProbeHandler;
    copy->W = P->W;
    copy->H = P->H;
    copy->copyOf = P;
    copy->copyId = C->id;
    C->obj = copy;
    return;
  }
  Gadgets::framehandle(obj, M);
}

ProbeDesc* NewProbe(int w, int h) {
  auto* P = new ProbeDesc();
  P->handle = &ProbeHandler;
  P->W = static_cast<INTEGER>(w);
  P->H = static_cast<INTEGER>(h);
  return P;
}

// A track message with keys at screen point (X, Y) for a gadget whose
// container lies at the screen origin.
Tavlin::InputMsg Track(int X, int Y, SET keys) {
  Tavlin::InputMsg M{};
  M.id = Tavlin::track;
  M.keys = keys;
  M.X = static_cast<INTEGER>(X);
  M.Y = static_cast<INTEGER>(Y);
  M.x = 0;
  M.y = 0;
  M.res = -1;
  return M;
}

// The modify messages broadcast for one frame while it lives; the display's
// broadcast is put back on every way out.
class ModifySpy {
 public:
  explicit ModifySpy(Display::Frame F) : saved_(Display::Broadcast) {
    target = F;
    seen.clear();
    old = saved_;
    Display::Broadcast = &Spy;
  }
  ~ModifySpy() { Display::Broadcast = saved_; }
  static inline std::vector<Display::ModifyMsg, traceable_allocator<Display::ModifyMsg>> seen;

 private:
  static void Spy(Display::FrameMsg& M) {
    if (auto* m = AS<Display::ModifyMsg*>(&M); m != nullptr && m->F == target) seen.push_back(*m);
    old(M);
  }
  static inline Display::Frame target = nullptr;
  static inline Display::BroadcastProc old = nullptr;
  Display::BroadcastProc saved_;
};

NamePlates::NamePlate PlateOf(Display::Frame bar) {
  for (Display::Frame f = bar != nullptr ? bar->dsc : nullptr; f != nullptr; f = f->next)
    if (auto* p = AS<NamePlates::NamePlate>(f)) return p;
  return nullptr;
}

}  // namespace

class DocGadgetsTest : public DesktopSystem {
 protected:
  void TearDown() override {
    Tavlin::Pointer.on = false;
    Gadgets::context = nullptr;
    DesktopSystem::TearDown();
  }
  // Hands the headless layer a script of mouse lines and takes the first
  // poll, which reports the state before the script.
  void Script(const std::string& script) {
    TestSupport::WriteFile("script2", script);
    ASSERT_NE(std::freopen("script2", "r", stdin), nullptr);
    ReadScript();
    SET keys = 0;
    INTEGER X = 0, Y = 0;
    Input::Mouse(keys, X, Y);
  }
  // Opens the desktop of file name in the user track and gives its viewer.
  Desktops::DocViewer OpenDesktop(const char* name) {
    Run(&Desktops::Open, name);
    for (int y = 1; y < Display::Height; y += 8)
      if (auto* V = AS<Desktops::DocViewer>(Viewers::This(10, static_cast<INTEGER>(y))))
        if (!Desktops::HasMenu(V)) return V;
    return nullptr;
  }
  static Display::Frame DeskPanel(Desktops::DocViewer V) {
    Documents::Document D = Desktops::ViewerDoc(V);
    return D != nullptr ? D->dsc : nullptr;
  }
  static std::vector<Desktops::DocGadget, traceable_allocator<Desktops::DocGadget>> Gadgets(Display::Frame panel) {
    std::vector<Desktops::DocGadget, traceable_allocator<Desktops::DocGadget>> v;
    for (Display::Frame f = panel->dsc; f != nullptr; f = f->next)
      if (auto* G = AS<Desktops::DocGadget>(f)) v.push_back(G);
    return v;
  }
};

TEST_F(DocGadgetsTest, TheMenuBarLiesOnTopAndTheDocumentBelowAtTheGadgetsWidth) {
  struct Case {
    int docW, docH;
    int W, H;
  } cases[] = {
      {300, 150, 300, 170},
      {120, 1, 120, 21},
      {200, 0, 384, 220},  // no height: the standard size below the menu bar
  };
  for (const Case& c : cases) {
    Desktops::DocGadget G = NewGadget();
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->W, 384);
    EXPECT_EQ(G->H, 200);
    Documents::Document D = NewPanelDoc(c.docW, c.docH);
    Display::Frame menu = Desktops::NewMenu("");
    Desktops::Init(G, menu, D, true);
    EXPECT_EQ(G->W, c.W) << c.docW;
    EXPECT_EQ(G->H, c.H) << c.docW;
    EXPECT_EQ(G->dsc, menu);
    EXPECT_EQ(menu->next, D);
    EXPECT_EQ(menu->X, 0);
    EXPECT_EQ(menu->Y, -19);
    EXPECT_EQ(menu->W, c.W);
    EXPECT_EQ(menu->H, 20);
    EXPECT_EQ(D->X, 0);
    EXPECT_EQ(D->Y, 1 - c.H) << c.docW;
    EXPECT_EQ(D->W, c.W);
    EXPECT_EQ(D->H, c.H - 20);
    EXPECT_TRUE(IN(Gadgets::contentsLocked, G->state));
    EXPECT_EQ(Desktops::DocGadgetDoc(G), D);
  }
}

TEST_F(DocGadgetsTest, TheStoredFormIsVersionSetDocumentReferenceAndFrame) {
  Documents::Document D = NewPanelDoc(300, 150);
  COPY("A.Panel", D->name);
  Desktops::DocGadget G = NewGadget();
  Desktops::Init(G, Desktops::NewMenu(""), D, true);
  G->X = 10;
  G->Y = -200;
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg B{};
  B.lib = L;
  G->handle(G, B);
  ASSERT_EQ(D->lib, L);
  ASSERT_EQ(G->lib, L);
  std::string bytes = StoredForm(G);
  unsigned state = 1u << Gadgets::contentsLocked;
  std::string noAttributes = StoredBytes([](Files::Rider& R) { Attributes::StoreAttributes(R, nullptr); });
  std::string ref = StoredBytes([&](Files::Rider& R) { Gadgets::WriteRef(R, L, D); });
  EXPECT_EQ(ref.size(), 4u);
  EXPECT_EQ(bytes, Int16(1) + std::string(4, '\0') + ref +
                       FramePart(10, -200, 300, 170, state) + noAttributes);
  EXPECT_EQ(Attr(G, "Gen"), "Desktops.NewDocGadget");
  // Loaded again in the same library: the document and a new menu bar from
  // its "DeskMenu", the standard buttons and the panel document's Store.
  Desktops::DocGadget H = NewGadget();
  H->lib = L;
  EXPECT_EQ(LoadStored(H, bytes), static_cast<LONGINT>(bytes.size()));
  EXPECT_EQ(DocOf(H), D);
  EXPECT_EQ(H->X, 10);
  EXPECT_EQ(H->W, 300);
  EXPECT_EQ(Captions(H->dsc), (std::vector<std::string>{"Close", "Hide", "Grow", "Store"}));
  EXPECT_EQ(H->dsc->Y, -19);
  EXPECT_EQ(H->dsc->W, 300);
}

TEST_F(DocGadgetsTest, HandMadeBytesWithoutDocumentOrInAnotherVersion) {
  struct Case {
    int version;
    bool halt;
  } cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    std::string bytes = Int16(c.version) + std::string(4, '\0') + Int16(-1) +
                        FramePart(5, -100, 250, 120, 0) +
                        StoredBytes([](Files::Rider& R) { Attributes::StoreAttributes(R, nullptr); });
    Desktops::DocGadget G = NewGadget();
    testing::internal::CaptureStderr();
    LONGINT read = LoadStored(G, bytes);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("HALT(99)") != std::string::npos, c.halt) << err;
    EXPECT_EQ(read, static_cast<LONGINT>(bytes.size())) << c.version;
    EXPECT_EQ(G->X, 5);
    EXPECT_EQ(G->W, 250);
    EXPECT_EQ(DocOf(G), nullptr);
    // The bar holds the standard buttons and the Close of the stored form.
    EXPECT_EQ(Captions(G->dsc), (std::vector<std::string>{"Close", "Hide", "Grow", "Close"}));
  }
}

TEST_F(DocGadgetsTest, ADocumentGadgetIsNeverDroppedIntoAnothersDocument) {
  Documents::Document D = NewPanelDoc(200, 100);
  Desktops::DocGadget G = NewGadget();
  Desktops::Init(G, Desktops::NewMenu(""), D, true);
  Display::Frame panel = D->dsc;
  auto drop = [&](Objects::Object obj) {
    Display::ConsumeMsg C{};
    C.F = panel;
    C.id = Display::drop;
    C.u = 10;
    C.v = -50;
    C.obj = obj;
    C.res = -1;
    G->handle(G, C);
    return C.res;
  };
  Desktops::DocGadget other = NewGadget();
  other->slink = nullptr;
  EXPECT_LT(drop(other), 0);
  EXPECT_EQ(panel->dsc, nullptr);
  Panels::NewPanel();
  auto* P = static_cast<Display::Frame>(Objects::NewObj);
  P->W = 40;
  P->H = 30;
  P->slink = nullptr;
  drop(P);
  EXPECT_EQ(panel->dsc, P);
}

// A menu bar or document moved out of its gadget (dragged into the desktop
// by its border, say) is told by the remove that the container sends before
// it takes the frame in, and then relinked there. The gadget lets it go: a
// new menu bar in place of its own, or no document, and never reaches
// itself through the frame it lost.
TEST_F(DocGadgetsTest, AMenuBarOrDocumentMovedOutIsNoMoreTheGadgets) {
  for (bool menuGoes : {true, false}) {
    ProbeDesc* doc = NewProbe(200, 100);
    Desktops::DocGadget G = NewGadget();
    Display::Frame menu = Desktops::NewMenu("");
    Desktops::Init(G, menu, doc, true);
    Display::Frame moved = menuGoes ? menu : static_cast<Display::Frame>(doc);
    moved->slink = nullptr;
    Display::ControlMsg C{};
    C.id = Display::remove;
    C.F = moved;
    C.res = -1;
    G->handle(G, C);
    moved->next = G;  // the container links it before the gadget, its new sibling
    SCOPED_TRACE(menuGoes ? "menu" : "document");
    ASSERT_NE(G->dsc, nullptr);
    ASSERT_NE(G->dsc, moved);
    EXPECT_EQ(DocOf(G), menuGoes ? static_cast<Display::Frame>(doc) : nullptr);
    EXPECT_EQ(G->dsc->H, menu->H);
    // Moved in the desktop, the gadget places what it holds and stops.
    Display::ModifyMsg Mo{};
    Mo.F = G;
    Mo.id = Display::move;
    Mo.mode = Display::state;
    Mo.X = G->X;
    Mo.Y = G->Y;
    Mo.W = 300;
    Mo.H = G->H;
    Mo.dW = static_cast<INTEGER>(300 - G->W);
    Mo.res = -1;
    G->handle(G, Mo);
    EXPECT_EQ(G->dsc->W, 300);
    if (menuGoes) {
      EXPECT_EQ(doc->W, 300);
    }
  }
}

TEST_F(DocGadgetsTest, ANewDesktopHoldsTheStandardThingsAndIsNoFile) {
  Desktops::DocViewer V = OpenDesktop("New.Desk");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->menuHeight, 0);
  auto* view = AS<Views::View>(Desktops::Main(V));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(IN(Gadgets::contentsLocked, view->state));
  Documents::Document D = Desktops::ViewerDoc(V);
  ASSERT_NE(D, nullptr);
  EXPECT_STREQ(D->name, "New.Desk");
  EXPECT_TRUE(IN(30, D->state));
  Display::Frame P = D->dsc;
  EXPECT_EQ(P->W, 2048);
  EXPECT_EQ(P->H, 1536);
  BOOLEAN texture = false;
  Attributes::GetBool(P, "Texture", texture);
  EXPECT_TRUE(texture);
  LONGINT border = -1;
  Attributes::GetInt(P, "Border", border);
  EXPECT_EQ(border, 0);
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("Picture", L.name);
  L.res = -1;
  P->handle(P, L);
  EXPECT_NE(L.obj, nullptr);  // the shipped Backdrop.Pict
  // The plate at X 10, the navigator and the buttons at X 20, 35 rows apart,
  // the finder below them; a tool whose module is missing leaves its place empty.
  struct Thing {
    std::string gen, caption;
    int X, Y;
  };
  std::vector<Thing> things;
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next)
    things.push_back({Attr(f, "Gen"), Attr(f, "Caption"), f->X, f->Y});
  std::sort(things.begin(), things.end(), [](const Thing& a, const Thing& b) { return a.Y > b.Y; });
  bool navigator = Runtime::IsGenerator("Navigators", "NewNavigator");
  bool finder = Runtime::IsGenerator("Finder", "NewFrame");
  ASSERT_EQ(things.size(), 5u + navigator + finder);
  EXPECT_EQ(things[0].gen, "NamePlates.NewNamePlate");
  EXPECT_EQ(things[0].X, 10);
  size_t k = 1;
  if (navigator) {
    EXPECT_EQ(things[k].gen, "Navigators.NewNavigator");
    EXPECT_EQ(things[k].X, 20);
    EXPECT_EQ(things[k].Y - things[0].Y, -35);
    ++k;
  }
  const char* captions[] = {"Close", "Grow", "Copy", "Store"};
  for (int i = 0; i < 4; ++i, ++k) {
    EXPECT_EQ(things[k].caption, captions[i]);
    EXPECT_EQ(things[k].X, 20);
    EXPECT_EQ(things[k].Y - things[0].Y, -35 * (i + 2)) << i;
  }
  if (finder) {
    EXPECT_EQ(things[k].gen, "Finder.NewFrame");
    EXPECT_EQ(things[k].X, 20);
  }
  EXPECT_FALSE(Exists("New.Desk"));
}

TEST_F(DocGadgetsTest, ShowDocDropsDocumentsIntoTheDesktopAndCascadesThem) {
  Desktops::DocViewer V = OpenDesktop("Cascade.Desk");
  ASSERT_NE(V, nullptr);
  Display::Frame P = DeskPanel(V);
  auto* view = static_cast<Views::View>(Desktops::Main(V));
  int heights[] = {100, 60, 140};
  for (int h : heights) {
    Run(&Desktops::OpenDoc, "", V);
    Desktops::ShowDoc(NewPanelDoc(150, h));
  }
  std::vector<Desktops::DocGadget, traceable_allocator<Desktops::DocGadget>> g = Gadgets(P);
  ASSERT_EQ(g.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g[static_cast<size_t>(i)]->X, 75 + 20 * i) << i;
    EXPECT_EQ(g[static_cast<size_t>(i)]->Y + g[static_cast<size_t>(i)]->H, -50 - 30 * i - view->vy) << i;
  }
  // With the star on the desktop the gadget's top-left corner lands on it.
  Tavlin::Pointer.on = true;
  Tavlin::Pointer.X = static_cast<INTEGER>(V->X + 300);
  Tavlin::Pointer.Y = static_cast<INTEGER>(V->Y + V->H - 400);
  Run(&Desktops::OpenDoc, "", nullptr);
  Desktops::ShowDoc(NewPanelDoc(150, 80));
  g = Gadgets(P);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[3]->X, 300 - view->vx);
  EXPECT_EQ(g[3]->Y + g[3]->H, -400 - view->vy);
}

TEST_F(DocGadgetsTest, StoredDesktopsAreRecognisedByTheirHeader) {
  Desktops::DocViewer V = OpenDesktop("Mine.Desk");
  ASSERT_NE(V, nullptr);
  long mark = Tavlin::Log->len;
  Run(&Desktops::Store, "", V);
  EXPECT_EQ(Chars(Tavlin::Log).substr(static_cast<size_t>(mark)), "Store \"Mine.Desk\"\n");
  ASSERT_TRUE(Exists("Mine.Desk"));
  Viewers::Close(V);
  Desktops::DocViewer again = OpenDesktop("Mine.Desk");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(DeskPanel(again)->W, 2048);
  Viewers::Close(again);
  // Files that are no desktops: a panel as wide as the display, another
  // generator in the header, a text.
  Documents::Document D = NewPanelDoc(1024, 1536);
  COPY("Wide.Panel", D->name);
  D->Store(D);
  std::string other = TestSupport::ReadFile("Mine.Desk");
  other.replace(2, 16, "PanelDocs.NewDoX");
  TestSupport::WriteFile("Other.Desk", other);
  TestSupport::WriteFile("Plain.Text", "just text");
  for (const char* name : {"Wide.Panel", "Other.Desk", "Plain.Text"}) {
    mark = Tavlin::Log->len;
    Run(&Desktops::Open, name);
    EXPECT_EQ(Chars(Tavlin::Log).substr(static_cast<size_t>(mark)), std::string(name) + "  not a desktop\n");
  }
  // Outside a document viewer Store does nothing; no parameter opens nothing.
  mark = Tavlin::Log->len;
  Run(&Desktops::Store, "", nullptr);
  Run(&Desktops::Open, "12");
  EXPECT_EQ(Tavlin::Log->len, mark);
}

TEST_F(DocGadgetsTest, TheDocumentCommandsInADocumentGadget) {
  Desktops::DocViewer V = OpenDesktop("Cmds.Desk");
  ASSERT_NE(V, nullptr);
  Display::Frame P = DeskPanel(V);
  Run(&Desktops::OpenDoc, "", V);
  Documents::Document small = NewPanelDoc(150, 80);
  Desktops::ShowDoc(small);
  ASSERT_EQ(Gadgets(P).size(), 1u);
  Desktops::DocGadget G = Gadgets(P)[0];
  // Grow: to the default size of the document's kind, the top-left corner kept.
  int left = G->X, top = G->Y + G->H;
  Gadgets::executorObj = G;
  Run(&Desktops::Grow, "", V);
  EXPECT_EQ(G->W, 266);
  EXPECT_EQ(G->H, 220);
  EXPECT_EQ(G->X, left);
  EXPECT_EQ(G->Y + G->H, top);
  EXPECT_EQ(small->W, 266);
  EXPECT_EQ(small->H, 200);
  Run(&Desktops::Grow, "", V);  // never more, never less
  EXPECT_EQ(G->W, 266);
  EXPECT_EQ(G->H, 220);
  // Copy: a second gadget in the desktop, on its own copy of the document record.
  Run(&Desktops::Copy, "", V);
  ASSERT_EQ(Gadgets(P).size(), 2u);
  Desktops::DocGadget C = Gadgets(P)[1];
  EXPECT_NE(Desktops::DocGadgetDoc(C), nullptr);
  EXPECT_NE(Desktops::DocGadgetDoc(C), small);
  // CloseDoc from inside the gadget: it leaves the desktop, which stays open,
  // and Recall puts its document back.
  Gadgets::context = G;
  Gadgets::executorObj = nullptr;
  Run(&Desktops::CloseDoc, "", V);
  EXPECT_EQ(Gadgets(P).size(), 1u);
  EXPECT_EQ(Desktops::recall, G);
  EXPECT_GT(V->state, 1);
  Run(&Desktops::Recall, "", V);
  std::vector<Desktops::DocGadget, traceable_allocator<Desktops::DocGadget>> now = Gadgets(P);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(Desktops::DocGadgetDoc(now[1]), small);
  // The current document and menu of a command started in the gadget.
  Gadgets::context = now[1];
  EXPECT_EQ(Desktops::CurDoc(now[1]), small);
  EXPECT_EQ(Desktops::CurMenu(now[1]), now[1]->dsc);
  EXPECT_EQ(Desktops::CurMenu(P), nullptr);  // a plain desktop has no menu
  // ReplaceDoc from inside the gadget: another document in its place, the top kept.
  Desktops::DocGadget R = now[1];
  int rTop = R->Y + R->H, rLeft = R->X;
  Run(&Desktops::ReplaceDoc, "(PanelDocs.NewDoc)", V);
  Documents::Document fresh = Desktops::DocGadgetDoc(R);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, small);
  EXPECT_EQ(fresh->name[0], 0);
  EXPECT_EQ(R->W, 266);
  EXPECT_EQ(R->H, 220);
  EXPECT_EQ(R->X, rLeft);
  EXPECT_EQ(R->Y + R->H, rTop);
  EXPECT_EQ(Gadgets(P).size(), 2u);
  EXPECT_EQ(Gadgets::context, R);  // the generator's run left the command's context
  // A new document made by its generator from a command in the desktop goes into it.
  Run(&Desktops::OpenDoc, "(PanelDocs.NewDoc)", V);
  EXPECT_EQ(Gadgets(P).size(), 3u);
}

TEST_F(DocGadgetsTest, ChangeBackdropActsOnTheViewerWithTheStar) {
  Desktops::DocViewer V = OpenDesktop("Back.Desk");
  ASSERT_NE(V, nullptr);
  Display::Frame P = DeskPanel(V);
  auto picture = [&] {
    Objects::LinkMsg L{};
    L.id = Objects::get;
    COPY("Picture", L.name);
    L.res = -1;
    P->handle(P, L);
    return L.obj;
  };
  Objects::Object first = picture();
  ASSERT_NE(first, nullptr);
  // Run from the desktop itself with the star on another viewer: nothing changes.
  Tavlin::Pointer.on = true;
  Tavlin::Pointer.X = static_cast<INTEGER>(Display::Width - 10);
  Tavlin::Pointer.Y = 10;
  Run(&Desktops::ChangeBackdrop, "Default.Pict", V);
  EXPECT_EQ(picture(), first);
  Tavlin::Pointer.X = static_cast<INTEGER>(V->X + 10);
  Tavlin::Pointer.Y = static_cast<INTEGER>(V->Y + 10);
  Run(&Desktops::ChangeBackdrop, "12", nullptr);  // not a name
  EXPECT_EQ(picture(), first);
  Run(&Desktops::ChangeBackdrop, "Default.Pict", nullptr);
  EXPECT_NE(picture(), first);
  EXPECT_NE(picture(), nullptr);
}

TEST_F(DocGadgetsTest, AStoredFormNamingTheGadgetItselfAsItsDocumentLoadsWithout) {
  Desktops::DocGadget G = NewGadget();
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg B{};
  B.lib = L;
  G->handle(G, B);
  ASSERT_EQ(G->lib, L);
  std::string self = StoredBytes([&](Files::Rider& R) { Gadgets::WriteRef(R, L, G); });
  std::string bytes = Int16(1) + std::string(4, '\0') + self + FramePart(0, -200, 384, 200, 0) +
                      StoredBytes([](Files::Rider& R) { Attributes::StoreAttributes(R, nullptr); });
  LoadStored(G, bytes);
  EXPECT_EQ(DocOf(G), nullptr);
  ASSERT_NE(G->dsc, nullptr);
  EXPECT_EQ(G->dsc->next, nullptr);
}

TEST_F(DocGadgetsTest, MenuCmdRunsACommandWithTheNamedDocumentAsItsContext) {
  Desktops::DocViewer V = OpenDesktop("Menu.Desk");
  ASSERT_NE(V, nullptr);
  Display::Frame P = DeskPanel(V);
  Documents::Document D = NewPanelDoc(100, 60);
  COPY("Named.Panel", D->name);
  D->slink = nullptr;
  Display::ConsumeMsg C{};
  C.F = P;
  C.id = Display::drop;
  C.u = 300;
  C.v = -300;
  C.obj = D;
  C.res = -1;
  Display::Broadcast(C);
  Gadgets::NameObj(D, "Doc1");
  Gadgets::context = P;
  long mark = Tavlin::Log->len;
  Run(&Desktops::MenuCmd, "Doc1 Desktops.StoreDoc", V);
  EXPECT_EQ(Chars(Tavlin::Log).substr(static_cast<size_t>(mark)), "Store \"Named.Panel\"\n");
  EXPECT_TRUE(Exists("Named.Panel"));
  // A name that is no document, or no command: nothing.
  mark = Tavlin::Log->len;
  Gadgets::context = P;
  Run(&Desktops::MenuCmd, "Nobody Desktops.StoreDoc", V);
  Gadgets::context = P;
  Run(&Desktops::MenuCmd, "Doc1 12", V);
  EXPECT_EQ(Tavlin::Log->len, mark);
}

TEST_F(DocGadgetsTest, InsertDocPutsTheDocumentAtTheCaret) {
  Desktops::DocViewer V = OpenDesktop("Insert.Desk");
  ASSERT_NE(V, nullptr);
  auto* P = AS<Panels::Panel>(DeskPanel(V));
  ASSERT_NE(P, nullptr);
  P->focused = true;
  P->focusX = 400;
  P->focusY = -400;
  size_t before = 0;
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next) ++before;
  Run(&Desktops::InsertDoc, "(PanelDocs.NewDoc)", V);
  Display::Frame last = P->dsc;
  size_t after = 0;
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next, ++after) last = f;
  EXPECT_EQ(after, before + 1);
  EXPECT_NE(AS<Documents::Document>(last), nullptr);
  EXPECT_EQ(last->X, 400);
  EXPECT_EQ(Objects::NewObj, nullptr);
}

TEST_F(DocGadgetsTest, PositionMainGivesTheDocumentsPlaceBelowTheMenuStrip) {
  Desktops::DocGadget G = NewGadget();
  INTEGER X = -1, Y = -1, W = -1, H = -1;
  Desktops::PositionMain(G, X, Y, W, H);  // fresh from the generator: no menu frame
  EXPECT_EQ(X, 0);
  EXPECT_EQ(Y, -199);
  EXPECT_EQ(W, 384);
  EXPECT_EQ(H, 200);
  Documents::Document D = NewPanelDoc(300, 150);
  Desktops::Init(G, Desktops::NewMenu(""), D, true);
  Desktops::PositionMain(G, X, Y, W, H);
  EXPECT_EQ(X, D->X);
  EXPECT_EQ(Y, D->Y);
  EXPECT_EQ(W, D->W);
  EXPECT_EQ(H, D->H);
  EXPECT_EQ(H, 150);
}

TEST_F(DocGadgetsTest, AMiddleClickOnTheBorderMovesTheGadgetWithoutTheDocument) {
  ProbeDesc* doc = NewProbe(200, 100);
  Desktops::DocGadget G = NewGadget();
  Desktops::Init(G, Desktops::NewMenu(""), doc, true);
  G->X = 100;
  G->Y = 300;
  ASSERT_EQ(G->H, 120);
  // A drag from the left border (within the document's rows) by (30, -20),
  // then a click inside the document. The press stays for a few polls, as a
  // hand does while the tracking starts.
  std::string press = "mouse 101 350 M\n";
  Script(press + press + press + press + "mouse 120 340 M\nmouse 131 330 M\nmouse 131 330\n");
  ModifySpy spy(G);
  Tavlin::InputMsg border = Track(101, 350, SETOF(Input::middle));
  ASSERT_FALSE(Gadgets::InActiveArea(G, border));
  G->handle(G, border);
  EXPECT_EQ(doc->tracks, 0);
  EXPECT_GE(border.res, 0);
  ASSERT_EQ(ModifySpy::seen.size(), 1u);
  EXPECT_EQ(ModifySpy::seen[0].id, Display::move);
  EXPECT_EQ(ModifySpy::seen[0].X, 130);
  EXPECT_EQ(ModifySpy::seen[0].Y, 280);
  EXPECT_EQ(ModifySpy::seen[0].W, 200);
  EXPECT_EQ(ModifySpy::seen[0].H, 120);
  // Inside, the document gets the click and the gadget stays.
  Tavlin::InputMsg inside = Track(200, 350, SETOF(Input::middle));
  ASSERT_TRUE(Gadgets::InActiveArea(G, inside));
  G->handle(G, inside);
  EXPECT_EQ(doc->tracks, 1);
  EXPECT_EQ(ModifySpy::seen.size(), 1u);
}

TEST_F(DocGadgetsTest, ARightClickSelectsTheDocumentAndRightWithMiddleCopiesItToTheCaret) {
  Desktops::DocViewer V = OpenDesktop("Select.Desk");
  ASSERT_NE(V, nullptr);
  auto* P = AS<Panels::Panel>(DeskPanel(V));
  ASSERT_NE(P, nullptr);
  ProbeDesc* doc = NewProbe(200, 100);
  Desktops::DocGadget G = NewGadget();
  Desktops::Init(G, Desktops::NewMenu(""), doc, true);
  G->X = 100;
  G->Y = 300;
  // Right alone selects, right again deselects, right with middle as
  // interclick selects and puts a deep copy at the caret of the desktop.
  Script("mouse 200 350 R\nmouse 200 350\n"
         "mouse 200 350 R\nmouse 200 350\n"
         "mouse 200 350 R\nmouse 200 350 RM\nmouse 200 350\n");
  const LONGINT before = Tavlin::Time();
  Tavlin::InputMsg M = Track(200, 350, SETOF(Input::right));
  G->handle(G, M);
  EXPECT_EQ(M.res, 0);
  EXPECT_EQ(doc->selects, (std::vector<INTEGER>{Display::select}));
  EXPECT_TRUE(IN(Gadgets::selected, doc->state));
  EXPECT_GE(G->time, before);
  EXPECT_GT(G->time, 0);
  // The gadget answers a selection request with its document.
  Display::SelectMsg S{};
  S.id = Display::get;
  S.F = nullptr;
  S.time = -1;
  S.res = -1;
  G->handle(G, S);
  EXPECT_EQ(S.time, G->time);
  EXPECT_EQ(S.sel, G);
  EXPECT_EQ(S.obj, doc);
  M = Track(200, 350, SETOF(Input::right));
  G->handle(G, M);
  EXPECT_EQ(doc->selects, (std::vector<INTEGER>{Display::select, Display::deselect}));
  EXPECT_FALSE(IN(Gadgets::selected, doc->state));
  EXPECT_EQ(G->time, 0);
  P->focused = true;
  P->focusX = 400;
  P->focusY = -400;
  Display::Frame last = nullptr;
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next) last = f;
  M = Track(200, 350, SETOF(Input::right));
  G->handle(G, M);
  EXPECT_EQ(doc->selects.size(), 3u);
  EXPECT_TRUE(IN(Gadgets::selected, doc->state));
  Display::Frame now = nullptr;
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next) now = f;
  ASSERT_NE(now, last);
  auto* copy = AS<ProbeDesc*>(now);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->copyOf, doc);
  EXPECT_EQ(copy->copyId, Objects::deep);
  EXPECT_EQ(copy->X, 400);
}

TEST_F(DocGadgetsTest, SelectingTheGadgetFirstClearsCaretsAndSelectionsInside) {
  Documents::Document D = NewPanelDoc(200, 100);
  COPY("Inside.Panel", D->name);
  Desktops::DocGadget G = NewGadget();
  Desktops::Init(G, Desktops::NewMenu(""), D, true);
  auto* panel = AS<Panels::Panel>(D->dsc);
  ASSERT_NE(panel, nullptr);
  NamePlates::NamePlate plate = PlateOf(G->dsc);
  ASSERT_NE(plate, nullptr);
  // A caret in the document's panel and in the plate, the document selected as a whole.
  panel->focused = true;
  plate->carpos = 0;
  D->state = INCL(D->state, Gadgets::selected);
  G->time = Tavlin::Time();
  Display::SelectMsg S{};
  S.id = Display::select;
  S.F = G;
  S.res = -1;
  G->handle(G, S);
  EXPECT_FALSE(panel->focused);
  EXPECT_EQ(plate->carpos, -1);
  EXPECT_FALSE(IN(Gadgets::selected, D->state));
  EXPECT_EQ(G->time, 0);
  EXPECT_TRUE(IN(Gadgets::selected, G->state));
  // Selected, the gadget itself takes the mouse: the document sees no track.
  ProbeDesc* doc = NewProbe(100, 50);
  Desktops::DocGadget H = NewGadget();
  Desktops::Init(H, Desktops::NewMenu(""), doc, true);
  S.F = H;
  S.res = -1;
  H->handle(H, S);
  EXPECT_EQ(doc->neutralised, 1);
  ASSERT_TRUE(IN(Gadgets::selected, H->state));
  Tavlin::InputMsg M = Track(H->X + 50, H->Y + 20, SETOF(Input::left));
  H->handle(H, M);
  EXPECT_EQ(doc->tracks, 0);
}

TEST_F(DocGadgetsTest, ADocumentAskingForANewSizeResizesItsGadgetInTheDesktop) {
  Desktops::DocViewer V = OpenDesktop("Size.Desk");
  ASSERT_NE(V, nullptr);
  Display::Frame P = DeskPanel(V);
  Run(&Desktops::OpenDoc, "", V);
  Documents::Document D = NewPanelDoc(150, 80);
  Desktops::ShowDoc(D);
  ASSERT_EQ(Gadgets(P).size(), 1u);
  Desktops::DocGadget G = Gadgets(P)[0];
  const int left = G->X, top = G->Y + G->H;
  ASSERT_EQ(G->W, 150);
  ASSERT_EQ(G->H, 100);
  // The document grows 30 to the right and 50 downwards, its top kept.
  Display::ModifyMsg M{};
  M.F = D;
  M.id = Display::extend;
  M.mode = Display::display;
  M.X = D->X;
  M.Y = static_cast<INTEGER>(D->Y - 50);
  M.W = static_cast<INTEGER>(D->W + 30);
  M.H = static_cast<INTEGER>(D->H + 50);
  M.dX = 0;
  M.dY = -50;
  M.dW = 30;
  M.dH = 50;
  M.res = -1;
  Display::Broadcast(M);
  EXPECT_EQ(G->W, 180);
  EXPECT_EQ(G->H, 150);
  EXPECT_EQ(G->X, left);
  EXPECT_EQ(G->Y + G->H, top);
  EXPECT_EQ(D->W, 180);
  EXPECT_EQ(D->H, 130);
  EXPECT_EQ(D->Y, -149);
  EXPECT_EQ(G->dsc->W, 180);
  EXPECT_EQ(G->dsc->Y, -19);
  // The same request once more with the stamp already seen changes nothing.
  M.W = 400;
  M.dW = static_cast<INTEGER>(400 - D->W);
  M.res = -1;
  M.x = 0;
  M.y = 0;
  G->handle(G, M);
  EXPECT_EQ(G->W, 180);
}

namespace {

// A document whose generator's module is missing.
Objects::Handler docHandle = nullptr;
void LostDocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    A->class_ = Objects::String;
    COPY("Missing.Doc", A->s);
    A->res = 0;
    return;
  }
  docHandle(obj, M);
}

}  // namespace

TEST_F(DocGadgetsTest, ADocumentWhoseGeneratorIsMissingIsKeptAndStoredAgain) {
  Documents::Document D = NewPanelDoc(300, 150);
  COPY("A.Panel", D->name);
  docHandle = D->handle;
  D->handle = &LostDocHandler;
  Desktops::DocGadget G = NewGadget();
  Desktops::Init(G, Desktops::NewMenu(""), D, true);
  Objects::Library L = Objects::ThisLibrary("Desk.Lib");
  Objects::BindMsg B{};
  B.lib = L;
  G->handle(G, B);
  ASSERT_EQ(D->lib, L);
  L->Store(L);
  const std::string first = TestSupport::ReadFile("Desk.Lib");
  Objects::FreeLibrary("Desk.Lib");
  Objects::Library L2 = Objects::ThisLibrary("Desk.Lib");
  Objects::Object o = nullptr;
  L2->GetObj(L2, G->ref, o);
  auto* H = AS<Desktops::DocGadget>(o);
  ASSERT_NE(H, nullptr);
  EXPECT_EQ(DocOf(H), nullptr);  // it shows as not found
  // The gadget and its copies store the document again as it came.
  auto* C = AS<Desktops::DocGadget>(Gadgets::Clone(H, false));
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->kept, H->kept);
  L2->Store(L2);
  EXPECT_EQ(TestSupport::ReadFile("Desk.Lib"), first);
}

// Plain files opened into a desktop come back from the stored desktop as the
// plain files they are, read as their open command read them: the Store of
// each writes it in its own line ends again, never as a system text.
TEST_F(DocGadgetsTest, PlainFilesInAStoredDesktopStoreAsPlainFilesAgain) {
  EditTools::Body();
  struct Case {
    void (*open)();
    const char* name;
    std::string bytes, stored;  // stored: after a line "c" was added
    const char* cmd;
  } cases[] = {
      {&EditTools::OpenUnix, "Unix.Text", "a\nb", "a\nb\nc", "EditTools.StoreUnix"},
      {&EditTools::OpenAscii, "Dos.Text", "a\r\nb", "a\r\nb\r\nc", "EditTools.StoreAscii"},
      {&EditTools::OpenAscii, "Mac.Text", "a\rb", "a\rb\rc", "EditTools.StoreMac"},
      // Read by OpenUnix, each line end of this file is two.
      {&EditTools::OpenUnix, "Twice.Text", "a\r\nb", "a\n\nb\nc", "EditTools.StoreUnix"},
  };
  Desktops::DocViewer V = OpenDesktop("Plain.Desk");
  ASSERT_NE(V, nullptr);
  for (const Case& c : cases) {
    TestSupport::WriteFile(c.name, c.bytes);
    Run(c.open, c.name, V);
  }
  ASSERT_EQ(Gadgets(DeskPanel(V)).size(), std::size(cases));
  Run(&Desktops::Store, "", V);
  Viewers::Close(V);
  V = OpenDesktop("Plain.Desk");
  ASSERT_NE(V, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desktops::DocGadget G = nullptr;
    for (Desktops::DocGadget g : Gadgets(DeskPanel(V)))
      if (Documents::Document D = Desktops::DocGadgetDoc(g); D != nullptr && std::string(D->name) == c.name) G = g;
    ASSERT_NE(G, nullptr);
    Documents::Document D = Desktops::DocGadgetDoc(G);
    Objects::LinkMsg L{};
    L.id = Objects::get;
    COPY("Model", L.name);
    L.res = -1;
    ASSERT_NE(D->dsc, nullptr);
    D->dsc->handle(D->dsc, L);
    auto* T = AS<Texts::Text>(L.obj);
    ASSERT_NE(T, nullptr);
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteLn(W);
    Texts::Write(W, 'c');
    Texts::Append(T, W.buf);
    long mark = Tavlin::Log->len;
    Gadgets::context = G;
    Run(&Desktops::StoreDoc, "", V);
    EXPECT_EQ(Chars(Tavlin::Log).substr(static_cast<size_t>(mark)), std::string(c.cmd) + " " + c.name + "\n");
    EXPECT_EQ(TestSupport::ReadFile(c.name), c.stored);
    EXPECT_EQ(TestSupport::ReadFile(std::string(c.name) + ".Bak"), c.bytes);
  }
}
