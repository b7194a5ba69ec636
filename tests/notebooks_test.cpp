// Notebooks: pages dropped in, turned, deleted, copied and stored, in a small
// display tree that the test's broadcast reaches.
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "tests/TextOf.hpp"
#include "stdgadgets/NoteBooks.hpp"
#include "stdgadgets/Sisiphus.hpp"

namespace {

// Collects the bytes that Files::EncodeNum hands to the callback one at a time, so the expected
// forms below use the kernel's own number encoding.
std::string Num(int64_t x) {
  std::string s;
  Files::EncodeNum(static_cast<LONGINT>(x), [&](LONGINT b) { s.push_back(static_cast<char>(b)); });
  return s;
}
// Low byte first whatever the machine's order: 3 gives 03 00, and -1 gives FF FF because the shift
// keeps the sign.
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// A reference to an object of the same library; nil for none.
std::string Ref(Objects::Object o) { return LE2(o->ref) + LE2(-1); }
const std::string nil = LE2(-1);

// The root of the test's display tree: passes frame messages to its children.
Gadgets::Frame root;
// Every child gets a frame message, even when an earlier one has already answered it; picking out
// the addressed frame is left to the children's handlers. Other messages get the default frame
// behaviour.
void RootHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Gadgets::Frame>(obj);
  if (IS<Display::FrameMsg>(&M)) {
    for (Display::Frame c = F->dsc; c != nullptr; c = c->next) c->handle(c, M);
    return;
  }
  Gadgets::framehandle(obj, M);
}
// Stands in for Display::Broadcast. It overwrites the res a caller has set, so the -1 in Drop
// never reaches a handler, and it stamps on every call, so one message record can be sent several
// times.
void TreeBroadcast(Display::FrameMsg& M) {
  M.res = -32768;
  Objects::Stamp(M);
  root->handle(root, M);
}

}  // namespace

// Each test gets an empty root and puts its notebooks there with Book. Messages sent through
// Display::Broadcast then reach only those notebooks and what they hold, and NewLog reads what
// they wrote to the log.
class NoteBooksTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("snap notebook.png\n", "System = { InitCommands = { } }\n");
    NoteBooks::Body();
    Sisiphus::Body();
    // Taken after Start and the module bodies have run, so TearDown puts back whatever they left
    // installed.
    saved = Display::Broadcast;
    root = new Gadgets::FrameDesc();
    root->handle = &RootHandler;
    Display::Broadcast = &TreeBroadcast;
    // Set last, so that log output from starting up does not count as a test's own.
    mark = Tavlin::Log->len;
  }
  void TearDown() override {
    // Put back before the base class cleans up, so that nothing it broadcasts goes to the test's
    // root.
    Display::Broadcast = saved;
    TextFramesTest::TearDown();
  }
  // Returns what was logged since the last call and moves the mark on; a call whose result is
  // ignored just discards the log so far.
  std::string NewLog() {
    std::string s = Chars(Tavlin::Log).substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  // A notebook standing in the tree.
  NoteBooks::NoteBook Book() {
    // New leaves the notebook in the global Objects::NewObj, which must be read before another
    // object is made.
    NoteBooks::New();
    auto* F = AS<NoteBooks::NoteBook>(Objects::NewObj);
    F->next = root->dsc;
    root->dsc = F;
    return F;
  }
  static Gadgets::Frame Page(const char* name) {
    Sisiphus::New();
    auto* P = AS<Gadgets::Frame>(Objects::NewObj);
    // Clears all state flags, Gadgets::transparent among them, since a notebook refuses
    // transparent pages.
    P->state = 0;
    Gadgets::NameObj(P, name);
    return P;
  }
  // Drops the pages, chained, on F.
  static void Drop(NoteBooks::NoteBook F, std::initializer_list<Objects::Object> objs) {
    // tail points at the link to fill next, which keeps the order given: for A, B, C the links run
    // A to B to C. The closing null also cuts off any slink the last object still had.
    Objects::Object head = nullptr, *tail = &head;
    for (Objects::Object o : objs) {
      *tail = o;
      tail = &o->slink;
    }
    *tail = nullptr;
    Display::ConsumeMsg C{};
    C.id = Display::drop;
    C.F = F;
    C.obj = head;
    C.res = -1;
    Display::Broadcast(C);
  }
  // Lists the pages in order with a star before the current one, as in "A *B C "; an empty
  // notebook gives an empty string.
  static std::string Names(NoteBooks::NoteBook F) {
    std::string s;
    for (Display::Frame p = F->pages; p != nullptr; p = p->next) {
      char n[64];
      Gadgets::GetObjName(p, n);
      s += std::string(p == F->dsc ? "*" : "") + n + " ";
    }
    return s;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  Display::BroadcastProc saved = nullptr;
  LONGINT mark = 0;
};

TEST_F(NoteBooksTest, DropsBecomePagesAndTheLastOneIsShown) {
  NoteBooks::NoteBook F = Book();
  EXPECT_EQ(F->W, 100);
  EXPECT_EQ(F->H, 100);
  Drop(F, {Page("A"), Page("B"), Page("C")});
  EXPECT_EQ(Names(F), "A B *C ");
  // Y counts from the notebook's top edge: 5 - 100 = -95 puts the page 5 above the bottom, and
  // with a height of 80 it ends 15 below the top. The width is 100 less 4 on each side.
  EXPECT_EQ(F->dsc->X, 4);
  EXPECT_EQ(F->dsc->Y, 5 - 100);
  EXPECT_EQ(F->dsc->W, 92);
  EXPECT_EQ(F->dsc->H, 80);

  struct Case {
    const char* what;
    std::function<Objects::Object()> make;
    const char* log;
  } refusals[] = {
      {"transparent", [] { Gadgets::Frame P = Page("T"); P->state = SETOF(Gadgets::transparent); return P; },
       "No transparent gadgets allowed\n"},
      {"no gadget", [] { return static_cast<Objects::Object>(new Gadgets::ObjDesc()); }, "Only gadgets allowed\n"},
      {"itself", [&] { return static_cast<Objects::Object>(F); }, "Not allowed, will cause recursive structures\n"},
  };
  for (const Case& c : refusals) {
    // The acceptable page D comes first in the chain, so an unchanged list shows that one refused
    // object turns away the whole drop.
    Drop(F, {Page("D"), c.make()});
    EXPECT_EQ(Names(F), "A B *C ") << c.what;
    EXPECT_EQ(NewLog(), c.log) << c.what;
  }
  // A locked notebook takes no pages.
  Attributes::SetBool(F, "Locked", true);
  Drop(F, {Page("E")});
  EXPECT_EQ(Names(F), "A B *C ");
}

TEST_F(NoteBooksTest, TurningByKeywordsAndNames) {
  NoteBooks::NoteBook F = Book();
  Drop(F, {Page("A"), Page("B"), Page("C")});
  NoteBooks::GotoPage(F, NoteBooks::LocatePage(F, "First"));
  EXPECT_EQ(Names(F), "*A B C ");
  struct Case {
    const char* key;
    const char* shown;
  } cases[] = {{"Next", "A *B C "}, {"Next", "A B *C "}, {"Previous", "A *B C "},
               {"Last", "A B *C "}, {"A", "*A B C "},    {"Previous", "*A B C "}};
  // The rows build on each other, each starting from the page the row before left shown. The last
  // asks for the page before the first, where A has to stay.
  for (const Case& c : cases) {
    Display::Frame p = NoteBooks::LocatePage(F, c.key);
    if (p != nullptr) NoteBooks::GotoPage(F, p);
    EXPECT_EQ(Names(F), c.shown) << c.key;
  }
  EXPECT_EQ(NoteBooks::LocatePage(F, "Nobody"), nullptr);
  // Resizing the notebook resizes the current page into its page area.
  Display::ModifyMsg M{};
  M.F = F;
  M.id = Display::extend;
  M.mode = Display::state;
  M.X = F->X;
  M.Y = F->Y;
  M.W = 200;
  M.H = 150;
  M.dW = 100;
  M.dH = 50;
  Display::Broadcast(M);
  // The margins are those of the drop: 200 - 8 = 192 wide and 150 - 20 = 130 high.
  EXPECT_EQ(F->dsc->W, 192);
  EXPECT_EQ(F->dsc->H, 130);
  EXPECT_EQ(F->dsc->X, 4);
  EXPECT_EQ(F->dsc->Y, 5 - 150);
}

TEST_F(NoteBooksTest, RemovingTheShownPage) {
  NoteBooks::NoteBook F = Book();
  Drop(F, {Page("A"), Page("B"), Page("C"), Page("D")});
  // Moved out from outside: the page before it is shown.
  NoteBooks::GotoPage(F, NoteBooks::LocatePage(F, "C"));
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = F->dsc;
  Display::Broadcast(C);
  EXPECT_EQ(Names(F), "A *B D ");
  // The first page taken out: the page after it.
  NoteBooks::GotoPage(F, F->pages);
  // The target has to be set again before each broadcast, because the page shown changes with
  // every removal.
  C.F = F->dsc;
  Display::Broadcast(C);
  EXPECT_EQ(Names(F), "*B D ");
  // Taking out B leaves D shown; taking out D empties the notebook, and dsc must then be null
  // rather than still point at the removed page.
  C.F = F->dsc;
  Display::Broadcast(C);
  C.F = F->dsc;
  Display::Broadcast(C);
  EXPECT_EQ(Names(F), "");
  EXPECT_EQ(F->dsc, nullptr);
}

TEST_F(NoteBooksTest, CopiesKeepEveryPage) {
  NoteBooks::NoteBook F = Book();
  Drop(F, {Page("A"), Page("B"), Page("C")});
  NoteBooks::GotoPage(F, NoteBooks::LocatePage(F, "B"));
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  // The message goes straight to the handler and not through TreeBroadcast, so it has to be
  // stamped here.
  Objects::Stamp(C);
  F->handle(F, C);
  auto* G = AS<NoteBooks::NoteBook>(C.obj);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(Names(G), "A *B C ");
  // Walks both lists in step: the pages have equal names but must be different objects, as the
  // copy is a deep one.
  for (Display::Frame p = G->pages, q = F->pages; p != nullptr; p = p->next, q = q->next)
    EXPECT_NE(p, q);
  EXPECT_EQ(G->selTime, 0);
}

TEST_F(NoteBooksTest, StoredNotebooksKeepOrderAndCurrentPage) {
  Objects::Library L = Objects::ThisLibrary("Book.Lib");
  NoteBooks::NoteBook F = Book();
  Drop(F, {Page("A"), Page("B"), Page("C")});
  NoteBooks::GotoPage(F, NoteBooks::LocatePage(F, "B"));
  // The notebook and, through the BindMsg, its pages need references in L before Ref can read them
  // for the expected bytes.
  Gadgets::BindObj(F, L);
  Objects::BindMsg B{};
  B.lib = L;
  F->handle(F, B);
  Display::Frame a = F->pages, b = a->next, c = b->next;
  ASSERT_EQ(b->lib, L);
  std::string bytes = Store(F);
  // After the leading number come the current page, the count of pages and the pages in order. B
  // therefore appears twice, and only this head of the stored form is compared.
  std::string own = Num(1) + Ref(b) + LE2(3) + Ref(a) + Ref(b) + Ref(c);
  EXPECT_EQ(bytes.substr(0, own.size()), own);
  Objects::PutName(L->dict, F->ref, "Book");
  L->Store(L);
  // Without this the look-up below could hand back the library still in memory instead of reading
  // the file.
  Objects::FreeLibrary("Book.Lib");
  auto* G = AS<NoteBooks::NoteBook>(Gadgets::FindPublicObj("Book.Book"));
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(Names(G), "A *B C ");
  EXPECT_EQ(Store(G).substr(0, own.size()), own);
}

TEST_F(NoteBooksTest, PagesThatDoNotLoadAreKeptAndStoredAgain) {
  // A page whose generator is missing stands first in a stored notebook.
  Objects::Library L = Objects::ThisLibrary("Lost.Lib");
  NoteBooks::NoteBook F = Book();
  NoteBooks::InsertPage(F, Page("A"));
  Objects::NewDummy("Gone.New");
  F->kept = new NoteBooks::KeptDesc();
  F->kept->obj = Objects::NewObj;
  // The place in the stored order: the dummy stands before page A, although it is not in the list
  // of pages.
  F->kept->at = 0;
  F->dsc = F->pages;
  Gadgets::BindObj(F, L);
  Objects::BindMsg B{};
  B.lib = L;
  F->handle(F, B);
  Gadgets::BindObj(F->kept->obj, L);
  // The count is 2 because the kept object is stored along with the one real page; the current
  // page is A.
  std::string own = Num(1) + Ref(F->pages) + LE2(2) + Ref(F->kept->obj) + Ref(F->pages);
  EXPECT_EQ(Store(F).substr(0, own.size()), own);
  Objects::PutName(L->dict, F->ref, "Book");
  L->Store(L);
  Objects::FreeLibrary("Lost.Lib");
  // Drops what was logged so far, so that the message looked for below must come from loading.
  NewLog();
  auto* G = AS<NoteBooks::NoteBook>(Gadgets::FindPublicObj("Lost.Book"));
  ASSERT_NE(G, nullptr);
  EXPECT_NE(NewLog().find(" discarding page\n"), std::string::npos);
  EXPECT_EQ(Names(G), "*A ");
  ASSERT_NE(G->kept, nullptr);
  EXPECT_TRUE(IS<Objects::DummyDesc>(G->kept->obj));
  EXPECT_EQ(Store(G).substr(0, own.size()), own);
}

TEST_F(NoteBooksTest, Snapshot) {
  Display::ReplConst(Display3::textbackC, 0, 0, Display::Width, Display::Height, Display::replace);
  NoteBooks::NoteBook E = Book();
  E->X = 40;
  E->Y = 500;
  NoteBooks::NoteBook F = Book();
  F->X = 200;
  F->Y = 460;
  // The size is set before the drop, so that the page is fitted to 160 by 140 and not to the
  // default 100 by 100.
  F->W = 160;
  F->H = 140;
  Drop(F, {Page("Walker")});
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.res = -1;
  Display::Broadcast(D);
  Display::ProcessEvents();
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("notebook.png", img));
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS"))
    TestSupport::WriteFile(std::string(keep) + "/notebook.png", TestSupport::ReadFile("notebook.png"));
  // The empty page area of colour 3 and the page's background colour.
  EXPECT_EQ(img.Pixel(40 + 50, 500 + 40), Palette(3));
  // The page covers 204 to 356 across and 465 to 585 up, so the point (350, 470) lies just inside
  // its lower right corner.
  EXPECT_EQ(img.Pixel(200 + 150, 460 + 10), Palette(14));
}

// Damaged data: a stored notebook naming itself as its page, and two naming
// each other. A page that leads back to its notebook is left out, and
// messages to the notebooks end.
TEST_F(NoteBooksTest, StoredPagesThatLeadBackToTheirNotebookAreLeftOut) {
  Objects::Library L = Objects::ThisLibrary("Loop.Lib");
  NoteBooks::NoteBook self = Book(), a = Book(), b = Book();
  // The stored form of a notebook showing p, its one page, made from one
  // that shows a page of its own.
  NoteBooks::InsertPage(self, Page("P"));
  self->dsc = self->pages;
  for (Objects::Object F : {self, a, b}) {
    Gadgets::BindObj(F, L);
    Objects::BindMsg B{};
    B.lib = L;
    F->handle(F, B);
  }
  const std::string own = Num(1) + Ref(self->pages) + LE2(1) + Ref(self->pages);
  const std::string form = Store(self);
  ASSERT_EQ(form.substr(0, own.size()), own);
  // Puts p in as both the current and the only page, and keeps the rest of a real stored form
  // behind it.
  auto holding = [&](Objects::Object p) { return Num(1) + Ref(p) + LE2(1) + Ref(p) + form.substr(own.size()); };
  LoadStored(self, holding(self));
  EXPECT_EQ(self->pages, nullptr);
  EXPECT_EQ(self->dsc, nullptr);
  // The order matters: a takes b while b is still empty, and only the second load would close the
  // circle, so b is the one left without a page.
  LoadStored(a, holding(b));
  LoadStored(b, holding(a));  // a holds b already
  EXPECT_EQ(a->pages, b);
  EXPECT_EQ(a->dsc, b);
  EXPECT_EQ(b->pages, nullptr);
  EXPECT_EQ(b->dsc, nullptr);
  // These broadcasts check no result; they have to return, which they would not if the notebooks
  // passed messages round in a circle.
  for (INTEGER id : {Display::full, Display::area}) {
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.id = id;
    D.w = 40;
    D.h = 20;
    D.v = -20;
    TreeBroadcast(D);
  }
  Display::ControlMsg C{};
  C.id = Display::restore;
  TreeBroadcast(C);
}

TEST_F(NoteBooksTest, ShowTurnsTheNotebookOfTheCommandsContext) {
  NoteBooks::NoteBook F = Book();
  Gadgets::NameObj(F, "Book1");
  Drop(F, {Page("A"), Page("B"), Page("C")});
  NoteBooks::GotoPage(F, F->pages);
  // The context is a gadget inside the shown page: its path leads to the notebook.
  Gadgets::Frame button = Page("Button");
  button->dlink = F->dsc;
  F->dsc->dlink = F;
  // Show takes its parameters from Tavlin::Par and its place from Gadgets::context, so both
  // globals are swapped for the call and put back afterwards.
  auto show = [&](const char* params, Objects::Object context) {
    auto* P = new Tavlin::ParRec();
    P->text = TextOf(params);
    P->pos = 0;
    Tavlin::ParList saved = Tavlin::Par;
    Objects::Object savedContext = Gadgets::context;
    Tavlin::Par = P;
    Gadgets::context = context;
    NoteBooks::Show();
    Tavlin::Par = saved;
    Gadgets::context = savedContext;
  };
  // A named notebook is looked up in the context: here the notebook itself
  // stands for the container that knows it by name.
  struct Case {
    const char* params;
    bool named;
    const char* shown;
  } cases[] = {
      {"\"Next\"", false, "A *B C "},     {"\"Next\"", false, "A B *C "},
      {"\"Next\"", false, "A B *C "},     {"\"First\"", false, "*A B C "},
      {"\"Previous\"", false, "*A B C "}, {"Book1 \"C\"", true, "A B *C "},
      {"Book1 Other", true, "A B *C "},   {"\"Nobody\"", false, "A B *C "},
      {"", false, "A B *C "},
  };
  // The rows run on from one another. Next on the last page, Previous on the first, an unknown
  // name and empty parameters all leave the shown page as it is.
  for (const Case& c : cases) {
    show(c.params, c.named ? static_cast<Objects::Object>(F) : button);
    EXPECT_EQ(Names(F), c.shown) << c.params;
  }
  show("\"Next\"", Page("Outside"));
  // This is the first time the test reads the log, so the comparison also shows that none of the
  // calls above wrote anything.
  EXPECT_EQ(NewLog(), " [NoteBook not found]\n");
}
