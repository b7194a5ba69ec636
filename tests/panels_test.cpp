// Panels in the test's own process: the stored form of every version byte for
// byte, attributes and copies, the children's masks, insertion and its
// refusals, alignment, and editing end to end by mouse and key scripts on a
// panel in a viewer, checked on the screen's pixels.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "tests/TextOf.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/TextFields.hpp"

namespace {

std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE4(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
std::string B(int v) { return std::string(1, static_cast<char>(v)); }

// Test gadgets: a box fills its rectangle with its colour and shows its
// selection in black; a glass draws only its outline. Both answer the
// generator they were made by, so that a missing one can be asked for.
constexpr INTEGER kBoxCol = 3, kGlassCol = 1, kSelCol = 15;

void DrawBox(Gadgets::Frame F, Display::DisplayMsg& D) {
  INTEGER x = static_cast<INTEGER>(D.x + F->X), y = static_cast<INTEGER>(D.y + F->Y);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, D.dlink, R);
  if (R == nullptr) return;
  if (D.id == Display::area && D.F == F)
    Display3::AdjustMask(R, static_cast<INTEGER>(x + D.u), static_cast<INTEGER>(y + F->H - 1 + D.v), D.w, D.h);
  INTEGER col = IN(Gadgets::selected, F->state) ? kSelCol : kBoxCol;
  if (IN(Gadgets::transparent, F->state))
    Display3::Rect(R, kGlassCol, Display::solid, x, y, F->W, F->H, 1, Display::replace);
  else
    Display3::ReplConst(R, col, x, y, F->W, F->H, Display::replace);
}

void BoxHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Gadgets::Frame>(obj);
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    A->class_ = Objects::String;
    COPY(IN(Gadgets::transparent, F->state) ? "PT.Glass" : "PT.Box", A->s);
    A->res = 0;
    return;
  }
  if (auto* D = AS<Display::DisplayMsg*>(&M);
      D != nullptr && D->res < 0 && D->device == Display::screen && (D->F == nullptr || D->F == F)) {
    DrawBox(F, *D);
    return;
  }
  if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    if (C->stamp == F->stamp) {
      C->obj = F->dlink;
      return;
    }
    auto* copy = new Gadgets::FrameDesc();
    F->stamp = C->stamp;
    F->dlink = copy;
    Gadgets::CopyFrame(*C, F, copy);
    C->obj = copy;
    return;
  }
  Gadgets::framehandle(obj, M);
}

// A box whose generator's module is missing.
void LostHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    A->class_ = Objects::String;
    COPY("Missing.Box", A->s);
    A->res = 0;
    return;
  }
  BoxHandler(obj, M);
}

// A backdrop whose generator's module is missing.
Objects::Handler pictureHandle = nullptr;
void LostPictureHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    A->class_ = Objects::String;
    COPY("Missing.Pict", A->s);
    A->res = 0;
    return;
  }
  pictureHandle(obj, M);
}

Gadgets::Frame MakeBox(INTEGER w, INTEGER h, bool glass = false) {
  auto* F = new Gadgets::FrameDesc();
  F->handle = &BoxHandler;
  F->W = w;
  F->H = h;
  if (glass) F->state = SETOF(Gadgets::transparent);
  return F;
}

void NewBox() { Objects::NewObj = MakeBox(20, 10); }
void NewGlass() { Objects::NewObj = MakeBox(20, 10, true); }

PROC PTCommands(const char* name) {
  static const CmdEntry table[] = {{"Box", &NewBox}, {"Glass", &NewGlass}};
  return CommandLookup(name, nullptr, table);
}
BOOLEAN PTGenerators(const char* name) {
  static const char* const list[] = {"Box", "Glass"};
  return GeneratorLookup(name, list);
}

Display3::Mask RectMask(INTEGER W, INTEGER H) {
  auto* R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, static_cast<INTEGER>(1 - H), W, H);
  R->x = R->y = 0;
  return R;
}

// Whether the point (u, v) of a mask is visible, whatever its clip box.
bool Vis(Display3::Mask M, int u, int v) {
  if (M == nullptr) return false;
  Display3::Mask C = nullptr;
  Display3::Copy(M, C);
  C->cx = C->cy = -8192;
  C->cw = C->ch = 16384;
  return Display3::Visible(C, static_cast<INTEGER>(u + C->x), static_cast<INTEGER>(v + C->y), 1, 1);
}

}  // namespace

class PanelsTest : public TextFramesTest {
 protected:
  void Up() {
    Start("", "System = { InitCommands = { } }\nGadgets = { Aliases = { } Documents = { } DocumentServices = { } }\n");
    Panels::Body();
    TextFields::Body();
    Runtime::Register("PT", &PTCommands, &PTGenerators);
    mark = Tavlin::Log->len;
  }
  Panels::Panel NewPanel() {
    Panels::NewPanel();
    return static_cast<Panels::Panel>(Objects::NewObj);
  }
  // A panel filling the user track below a menu bar.
  Panels::Panel Shown() {
    Panels::Panel P = NewPanel();
    P->options = INCL(P->options, Panels::flat);
    MenuViewers::New(TextFrames::NewMenu("Panel", ""), P, TextFrames::menuH, 0, Display::Height);
    return P;
  }
  void Insert(Panels::Panel P, Objects::Object list, INTEGER u, INTEGER v) {
    P->methods->InsertFrames(P, u, v, list);
  }
  Gadgets::Frame Add(Panels::Panel P, INTEGER u, INTEGER v, INTEGER w = 20, INTEGER h = 10, bool glass = false) {
    Gadgets::Frame f = MakeBox(w, h, glass);
    f->slink = nullptr;
    Insert(P, f, u, v);
    return f;
  }
  // Screen coordinates of a panel point.
  int SX(Panels::Panel P, int u) { return P->X + u; }
  int SY(Panels::Panel P, int v) { return P->Y + P->H - 1 + v; }
  std::string Mouse(Panels::Panel P, int u, int v, const char* keys = "") {
    return "mouse " + std::to_string(SX(P, u)) + " " + std::to_string(SY(P, v)) + " " + keys + "\n";
  }
  std::string NewLog() {
    std::string all = Chars(Tavlin::Log);
    std::string s = all.substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static void Load(Objects::Object o, const std::string& bytes) { LoadStored(o, bytes); }
  // The frame data a plain gadget of this geometry stores.
  static std::string FrameData(INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    auto* F = new Gadgets::FrameDesc();
    F->handle = Gadgets::framehandle;
    F->X = X;
    F->Y = Y;
    F->W = W;
    F->H = H;
    return Store(F);
  }
  static std::vector<Display::Frame, traceable_allocator<Display::Frame>> Children(Panels::Panel P) {
    std::vector<Display::Frame, traceable_allocator<Display::Frame>> v;
    for (Display::Frame c = P->dsc; c != nullptr; c = c->next) v.push_back(c);
    return v;
  }
  void SetPar(const char* s) {
    auto* P = new Tavlin::ParRec();
    P->text = TextOf(s);
    P->pos = 0;
    Tavlin::Par = P;
  }
  // The colours of a screen rectangle, row by row.
  std::string AreaPixels(int x, int y, int w, int h) {
    std::string s;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) s += std::to_string(Pixel(i, j)) + ",";
    return s;
  }
  // The colours P's whole redraw leaves in a screen rectangle, painted over
  // first, so that what an area redraw left there counts for nothing.
  std::string FullRedrawPixels(Panels::Panel P, int x, int y, int w, int h) {
    Display::ReplConst(5, INTEGER(x), INTEGER(y), INTEGER(w), INTEGER(h), Display::replace);
    P->index = nullptr;  // the whole redraw walks the children themselves
    Display::DisplayMsg Full{};
    Full.device = Display::screen;
    Full.id = Display::full;
    Full.F = P;
    Full.res = -32768;
    Display::Broadcast(Full);
    return AreaPixels(x, y, w, h);
  }
  static void Select(Panels::Panel P, std::initializer_list<Display::Frame> list) {
    for (Display::Frame f : list) static_cast<Gadgets::Frame>(f)->state |= SETOF(Gadgets::selected);
    P->time = Tavlin::Time();
  }
  LONGINT mark = 0;
};

// ---------------------------------------------------------------------------
// Stored form

TEST_F(PanelsTest, EveryStoredVersionLoadsItsFields) {
  Up();
  const std::string frame = FrameData(1, 2, 50, 40);
  struct Case {
    int version;
    std::string fields;  // after the version number, before the frame data
    INTEGER border, grid, col;
  };
  const SET opts = SETOF(Panels::flat) | SETOF(2);
  const std::vector<Case> cases = {
      {3, LE4(opts) + LE2(0), 2, 2, Display3::groupC},
      {4, LE4(opts) + B(5) + LE2(0), 5, Panels::defaultgrid, Display3::groupC},
      {5, LE4(opts) + B(5) + B(4) + LE2(0), 5, 4, Display3::groupC},
      {6, LE4(opts) + B(5) + B(4) + LE2(0) + LE2(-1), 5, 4, Display3::groupC},
      {7, LE4(opts) + B(5) + B(4) + LE2(0) + LE2(-1) + LE2(9), 5, 4, 9},
      {7, LE4(opts) + B(5) + B(4) + LE2(0) + LE2(-1) + LE2(-3), 5, 4, Display3::groupC},
  };
  for (const Case& c : cases) {
    Panels::Panel P = NewPanel();
    P->grid = 3;  // a version 3 panel keeps what it was made with
    P->grid = Panels::defaultgrid;
    Load(P, B(c.version) + c.fields + frame);
    EXPECT_EQ(P->options, opts) << c.version;
    EXPECT_EQ(P->borderW, c.border) << c.version;
    EXPECT_EQ(P->grid, c.grid) << c.version;
    EXPECT_EQ(P->col, c.col) << c.version;
    EXPECT_EQ(P->W, 50) << c.version;
    EXPECT_EQ(P->dsc, nullptr);
  }
}

TEST_F(PanelsTest, AnUnknownVersionHaltsAndReadsNothing) {
  Up();
  for (int v : {2, 8}) {
    Panels::Panel P = NewPanel();
    testing::internal::CaptureStderr();
    Load(P, B(v) + LE4(0xFFFF) + B(9) + B(9) + LE2(0) + FrameData(1, 2, 50, 40));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("HALT(99)"), std::string::npos);
    EXPECT_EQ(P->options, 0u);
    EXPECT_EQ(P->W, 128);
    EXPECT_EQ(P->borderW, 2);
  }
}

TEST_F(PanelsTest, AChildCountBeyondTheDataReadsWhatThereIs) {
  Up();
  Panels::Panel P = NewPanel();
  // 30000 children announced, none stored: the frame data is what follows.
  Load(P, B(7) + LE4(0) + B(2) + B(2) + LE2(30000) + LE2(-1) + LE2(-1));
  EXPECT_EQ(P->dsc, nullptr);
}

TEST_F(PanelsTest, AnEmptyPanelIsStoredAsVersion7) {
  Up();
  Panels::Panel P = NewPanel();
  P->X = 1;
  P->Y = 2;
  P->W = 50;
  P->H = 40;
  P->col = 12;
  P->options = SETOF(Panels::texture);
  EXPECT_EQ(Store(P), B(7) + LE4(SETOF(Panels::texture)) + B(2) + B(2) + LE2(0) + LE2(-1) + LE2(12) +
                          FrameData(1, 2, 50, 40));
}

TEST_F(PanelsTest, ChildrenInALibraryKeepTheirOrderAndMissingOnesAreStoredAgainAsTheyCame) {
  Up();
  Objects::Library L = Objects::ThisLibrary("Kids.Lib");
  Panels::Panel P = NewPanel();
  Gadgets::Frame a = MakeBox(10, 10), b = MakeBox(11, 11), c = MakeBox(12, 12, true);
  b->handle = &LostHandler;
  P->dsc = a;
  a->next = b;
  b->next = c;
  P->pict = new Pictures::PictureDesc();
  Pictures::Create(P->pict, 4, 4, 8);
  pictureHandle = P->pict->handle;
  P->pict->handle = &LostPictureHandler;
  Objects::BindMsg Bm{};
  Bm.lib = L;
  P->handle(P, Bm);
  // b and the backdrop answer generators whose module is missing; a and c are found again.
  L->Store(L);
  std::string first = TestSupport::ReadFile("Kids.Lib");
  Objects::FreeLibrary("Kids.Lib");
  NewLog();
  Objects::Library L2 = Objects::ThisLibrary("Kids.Lib");
  Objects::Object o = nullptr;
  L2->GetObj(L2, P->ref, o);
  auto* Q = AS<Panels::Panel>(o);
  ASSERT_NE(Q, nullptr);
  // Both are named in the log, with what the module loader said, and kept.
  std::string why = std::string(" (") + Modules::resMsg + ")";
  ASSERT_NE(Modules::resMsg[0], 0);
  EXPECT_EQ(NewLog(), "Discarding Missing.Box" + why + "\nDiscarding picture" + why + "\n");
  std::vector<Display::Frame, traceable_allocator<Display::Frame>> kids = Children(Q);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[0]->W, 10);
  EXPECT_EQ(kids[1]->W, 0);  // the kept one takes no room and draws nothing
  EXPECT_EQ(kids[2]->W, 12);
  EXPECT_EQ(Q->pict, nullptr);
  ASSERT_NE(Q->keptPict, nullptr);
  // Storing the loaded library again gives the same file.
  L2->Store(L2);
  EXPECT_EQ(TestSupport::ReadFile("Kids.Lib"), first);
  // Copies keep the kept backdrop, a deep copy a copy of its own, which goes
  // with it into another library and comes back from there.
  for (bool deep : {false, true}) {
    auto* C = AS<Panels::Panel>(Gadgets::Clone(Q, deep));
    ASSERT_NE(C, nullptr);
    ASSERT_NE(C->keptPict, nullptr) << deep;
    EXPECT_EQ(C->keptPict == Q->keptPict, !deep);
    EXPECT_STREQ(AS<Objects::Dummy>(C->keptPict)->genName, "Missing.Pict");
    EXPECT_EQ(Children(C).size(), 3u) << deep;
  }
  auto* C = AS<Panels::Panel>(Gadgets::Clone(Q, true));
  Objects::Library CL = Objects::ThisLibrary("Copy.Lib");
  Objects::BindMsg Cb{};
  Cb.lib = CL;
  C->handle(C, Cb);
  CL->Store(CL);
  Objects::FreeLibrary("Copy.Lib");
  NewLog();
  Objects::Library CL2 = Objects::ThisLibrary("Copy.Lib");
  CL2->GetObj(CL2, C->ref, o);
  auto* C2 = AS<Panels::Panel>(o);
  ASSERT_NE(C2, nullptr);
  EXPECT_EQ(NewLog(), "Discarding Missing.Box" + why + "\nDiscarding picture" + why + "\n");
  EXPECT_EQ(Children(C2).size(), 3u);
  EXPECT_NE(C2->keptPict, nullptr);
  // A cleared backdrop stays cleared when the panel is stored.
  Attributes::SetString(Q, "Picture", "");
  EXPECT_EQ(Q->keptPict, nullptr);
  L2->Store(L2);
  Objects::FreeLibrary("Kids.Lib");
  NewLog();
  Objects::Library L3 = Objects::ThisLibrary("Kids.Lib");
  L3->GetObj(L3, P->ref, o);
  auto* R = AS<Panels::Panel>(o);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->pict, nullptr);
  EXPECT_EQ(R->keptPict, nullptr);
  EXPECT_EQ(NewLog(), "Discarding Missing.Box" + why + "\n");
}

TEST_F(PanelsTest, PanelsInsideEachOtherAreBoundOnceAndLoadWithoutACycle) {
  Up();
  Objects::Library L = Objects::ThisLibrary("Ring.Lib");
  Panels::Panel A = NewPanel(), Bp = NewPanel();
  A->dsc = Bp;  // a cycle made behind the insertion's back
  Bp->dsc = A;
  Objects::BindMsg Bm{};
  Bm.lib = L;
  A->handle(A, Bm);
  EXPECT_EQ(Bp->lib, L);
  L->Store(L);
  Objects::FreeLibrary("Ring.Lib");
  Objects::Library L2 = Objects::ThisLibrary("Ring.Lib");
  Objects::Object o = nullptr;
  L2->GetObj(L2, A->ref, o);
  auto* A2 = AS<Panels::Panel>(o);
  ASSERT_NE(A2, nullptr);
  auto* B2 = AS<Panels::Panel>(A2->dsc);
  // One of the two keeps the other; the other does not keep it back.
  bool ring = B2 != nullptr && B2->dsc == A2;
  EXPECT_FALSE(ring);
}

// ---------------------------------------------------------------------------
// Attributes and copies

TEST_F(PanelsTest, AttributesAndTheValuesThatAreIgnored) {
  Up();
  Panels::Panel P = NewPanel();
  Objects::AttrMsg A{};
  auto get = [&](const char* name) {
    A = Objects::AttrMsg{};
    A.id = Objects::get;
    COPY(name, A.name);
    A.res = -1;
    P->handle(P, A);
    return A;
  };
  auto setInt = [&](const char* name, LONGINT v) {
    Objects::AttrMsg S{};
    S.id = Objects::set;
    COPY(name, S.name);
    S.class_ = Objects::Int;
    S.i = v;
    S.res = -1;
    P->handle(P, S);
    return S.res;
  };
  EXPECT_STREQ(get("Gen").s, "Panels.NewPanel");
  EXPECT_EQ(get("FocusX").res, -1);  // no caret: the standard handler does not know it
  P->focused = true;
  P->focusX = 7;
  EXPECT_EQ(get("FocusX").i, 7);
  EXPECT_EQ(setInt("GridSnap", 0), 0);
  EXPECT_EQ(P->grid, 2);
  EXPECT_EQ(setInt("Border", -1), 0);
  EXPECT_EQ(P->borderW, 2);
  EXPECT_EQ(setInt("Border", 4), 0);
  EXPECT_EQ(get("Border").i, 4);
  EXPECT_EQ(setInt("Flat", 1), -1);  // the wrong class
  Attributes::SetBool(P, "Locked", true);
  EXPECT_TRUE(get("Locked").b);
  EXPECT_EQ(P->options & (SETOF(Panels::noselect) | SETOF(Panels::noinsert)),
            SETOF(Panels::noselect) | SETOF(Panels::noinsert));
  EXPECT_TRUE(IN(Gadgets::contentsLocked, P->state));
  Attributes::SetBool(P, "Locked", false);
  EXPECT_FALSE(IN(Gadgets::contentsLocked, P->state));
}

TEST_F(PanelsTest, ShallowCopiesShareTheBackdropDeepOnesHaveTheirOwn) {
  Up();
  Panels::Panel P = NewPanel();
  P->pict = new Pictures::PictureDesc();
  Pictures::Create(P->pict, 4, 4, 8);
  Add(P, 0, -20);
  Add(P, 30, -20, 20, 10, true);
  for (INTEGER id : {Objects::shallow, Objects::deep}) {
    auto* Q = AS<Panels::Panel>(Gadgets::Clone(P, id == Objects::deep));
    ASSERT_NE(Q, nullptr);
    EXPECT_EQ(Q->pict == P->pict, id == Objects::shallow);
    ASSERT_EQ(Children(Q).size(), 2u);
    EXPECT_NE(Children(Q)[0], Children(P)[0]);
    EXPECT_EQ(Children(Q)[1]->X, 30);
    EXPECT_EQ(Q->methods, P->methods);
    EXPECT_FALSE(Q->focused);
  }
}

TEST_F(PanelsTest, TheShippedBackdropIsTiled) {
  Up();
  Panels::NewPictPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  ASSERT_NE(P->pict, nullptr);  // Default.Pict, from the application directory
  INTEGER w = P->pict->width, h = P->pict->height;
  EXPECT_EQ(P->pict->depth, 8);
  ASSERT_GT(w, 0);
  P->options = INCL(P->options, Panels::texture);
  MenuViewers::New(TextFrames::NewMenu("Panel", ""), P, TextFrames::menuH, 0, Display::Height);
  // Away from the raised edge, the pattern repeats with the picture's size.
  int diff = 0, same = 0;
  for (int x = 10; x < 10 + w; ++x)
    for (int y = 10; y < 10 + h; ++y) {
      bool eq = Pixel(P->X + x, P->Y + y) == Pixel(P->X + x + w, P->Y + y + h);
      (eq ? same : diff)++;
    }
  EXPECT_EQ(diff, 0);
  EXPECT_GT(same, 0);
  EXPECT_NE(Pixel(P->X + 10, P->Y + 10), Pixel(P->X + 10 + w / 2, P->Y + 10));  // not a flat colour
}

// ---------------------------------------------------------------------------
// Masks

TEST_F(PanelsTest, ChildrenGetTheInteriorLessTheOpaqueOnesInFront) {
  Up();
  Panels::Panel P = NewPanel();
  P->W = 100;
  P->H = 100;
  Gadgets::Frame back = Add(P, 10, -60, 40, 40), front = Add(P, 30, -50, 40, 40);
  Gadgets::Frame glass = Add(P, 0, -99, 100, 30, true);
  Display3::OverlapMsg O{};
  O.F = P;
  O.M = RectMask(100, 100);
  O.res = -1;
  P->handle(P, O);
  ASSERT_NE(back->mask, nullptr);
  // Masks are relative to each child's top left corner.
  auto visible = [](Gadgets::Frame f, int u, int v) { return Vis(f->mask, u, v); };
  EXPECT_TRUE(visible(back, 5, -5));
  EXPECT_FALSE(visible(back, 25, -15));  // under the front box
  EXPECT_TRUE(visible(front, 5, -5));
  EXPECT_FALSE(visible(glass, 1, -5));     // ... nor in the margin of 2
  EXPECT_TRUE(visible(glass, 3, -5));
  // The background is drawn only where no opaque child lies.
  EXPECT_FALSE(Vis(P->backMask, 35, -30));
  EXPECT_TRUE(Vis(P->backMask, 90, -10));
}

TEST_F(PanelsTest, APanelOfTransparentChildrenSubtractsNothing) {
  Up();
  Panels::Panel P = NewPanel();
  Gadgets::Frame a = Add(P, 10, -60, 40, 40, true);
  Add(P, 30, -50, 40, 40, true);
  Display3::OverlapMsg O{};
  O.F = P;
  O.M = RectMask(P->W, P->H);
  O.res = -1;
  P->handle(P, O);
  EXPECT_TRUE(Vis(a->mask, 25, -15));
  EXPECT_FALSE(Vis(a->mask, 45, -15));  // beyond its own rectangle
  EXPECT_TRUE(Vis(P->backMask, 35, -30));
  EXPECT_TRUE(Vis(P->backMask, 0, 0));
}

// ---------------------------------------------------------------------------
// Insertion

TEST_F(PanelsTest, InsertionsThatAreRefused) {
  Up();
  Panels::Panel P = NewPanel(), Q = NewPanel();
  Insert(P, Q, 10, -100);
  ASSERT_TRUE(Panels::IsChild(P, Q));
  P->slink = nullptr;
  Insert(Q, P, 0, -50);  // a panel into its own child
  EXPECT_EQ(NewLog(), "Not allowed, will cause recursive structures");
  EXPECT_EQ(Q->dsc, nullptr);
  // A frame of another named library, with a free one before it: nothing goes in.
  Objects::Library L = Objects::ThisLibrary("Public.Lib");
  Gadgets::Frame pub = MakeBox(5, 5), mine = MakeBox(5, 5);
  Gadgets::BindObj(pub, L);
  mine->slink = pub;
  pub->slink = nullptr;
  Insert(Q, mine, 0, -50);
  EXPECT_EQ(NewLog(), " sorry, cannot insert public object directly in panel; make a copy first\n");
  EXPECT_EQ(Q->dsc, nullptr);
}

TEST_F(PanelsTest, InsertionPlacesTheBlockAndMovesTheCaretRightOfIt) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = MakeBox(20, 10), b = MakeBox(30, 15);
  a->X = 100;
  a->Y = 100;
  b->X = 130;
  b->Y = 105;
  a->slink = b;
  b->slink = nullptr;
  P->focused = true;
  P->focusX = 40;
  P->focusY = -200;
  Display::ConsumeMsg C{};
  C.id = Display::integrate;
  C.obj = a;
  C.res = -32768;
  Display::Broadcast(C);
  EXPECT_EQ(C.res, 0);
  EXPECT_EQ(a->X, 40);
  EXPECT_EQ(a->Y, -200);
  EXPECT_EQ(b->X, 70);
  EXPECT_EQ(b->Y, -195);
  EXPECT_TRUE(P->focused);
  EXPECT_EQ(P->focusX, 40 + 60 + 5);
  EXPECT_EQ(P->focusY, -200);
}

TEST_F(PanelsTest, TenFramesAtOnceAllGetMasks) {
  Up();
  Panels::Panel P = Shown();
  for (int n : {9, 10}) {
    Objects::Object list = nullptr;
    std::vector<Gadgets::Frame, traceable_allocator<Gadgets::Frame>> boxes;
    for (int i = n - 1; i >= 0; --i) {
      Gadgets::Frame f = MakeBox(10, 10);
      f->X = static_cast<INTEGER>(i * 12);
      f->slink = list;
      list = f;
      boxes.push_back(f);
    }
    Insert(P, list, 10, static_cast<INTEGER>(n * -30));
    for (Gadgets::Frame f : boxes) EXPECT_NE(f->mask, nullptr) << n;
    EXPECT_EQ(Pixel(SX(P, 15), SY(P, n * -30 + 5)), Palette(kBoxCol)) << n;
  }
}

// Children inserted one at a time get their masks from the children near
// them alone: what each child and the background may show must be what an
// update of every mask gives, also once the panel has more children than
// its bands were cut for, and in a panel not shown (no masks at all).
TEST_F(PanelsTest, ChildrenInsertedOneByOneGetTheMasksOfAFullUpdate) {
  Up();
  Panels::Panel P = Shown();
  Panels::Panel hidden = NewPanel();
  hidden->W = P->W;
  hidden->H = P->H;
  std::vector<Gadgets::Frame, traceable_allocator<Gadgets::Frame>> boxes;
  for (int i = 0; i < 700; ++i) {
    INTEGER u = static_cast<INTEGER>(4 + (i % 25) * 23), v = static_cast<INTEGER>(-20 - (i / 25) * 17);
    INTEGER w = static_cast<INTEGER>(20 + i % 7 * 3), h = static_cast<INTEGER>(12 + i % 5 * 2);
    boxes.push_back(Add(P, u, v, w, h, i % 6 == 0));
    Add(hidden, u, v, w, h, i % 6 == 0);
  }
  // What the masks show, sampled every 3 pixels over each child and the panel.
  auto shown = [&] {
    std::string s;
    for (Gadgets::Frame f : boxes)
      for (int u = 0; u < f->W; u += 3)
        for (int v = 0; v > -f->H; v -= 3) s += Vis(f->mask, u, v) ? '1' : '0';
    for (int u = 0; u < P->W; u += 7)
      for (int v = 0; v > -P->H; v -= 7) s += Vis(P->backMask, u, v) ? '1' : '0';
    return s;
  };
  std::string inserted = shown();
  Panels::UpdateMasks(P, false, true);
  EXPECT_TRUE(inserted == shown());
  EXPECT_NE(inserted.find('1'), std::string::npos);
  for (Display::Frame c = hidden->dsc; c != nullptr; c = c->next) EXPECT_EQ(static_cast<Gadgets::Frame>(c)->mask, nullptr);
  // A frame that is no child, though it has no next one either, is told apart.
  EXPECT_FALSE(Panels::IsChild(P, MakeBox(5, 5)));
  EXPECT_TRUE(Panels::IsChild(P, boxes.back()));
  EXPECT_TRUE(Panels::IsChild(P, boxes.front()));
}

// ---------------------------------------------------------------------------
// Geometry and redraw

TEST_F(PanelsTest, MovingAChildRedrawsOnlyWhatItUncovered) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = Add(P, 100, -200, 60, 40);
  Gadgets::Frame far = Add(P, 400, -400, 20, 20);
  ASSERT_EQ(Pixel(SX(P, 110), SY(P, -190)), Palette(kBoxCol));
  // Marks left on the screen show what the move paints again.
  Display::ReplConst(5, SX(P, 300), SY(P, -300), 4, 4, Display::replace);  // far away
  Display::ReplConst(5, SX(P, 405), SY(P, -395), 4, 4, Display::replace);  // on another child
  Display::ReplConst(5, SX(P, 150), SY(P, -190), 4, 4, Display::replace);  // in old and new
  Display::ModifyMsg M{};
  M.F = a;
  M.id = Display::move;
  M.mode = Display::display;
  M.X = 120;
  M.Y = -210;
  M.W = 60;
  M.H = 40;
  M.dX = 20;
  M.dY = -10;
  M.res = -32768;
  Display::Broadcast(M);
  EXPECT_EQ(a->X, 120);
  EXPECT_EQ(Pixel(SX(P, 301), SY(P, -299)), Palette(5));
  EXPECT_EQ(Pixel(SX(P, 406), SY(P, -394)), Palette(5));
  EXPECT_EQ(Pixel(SX(P, 151), SY(P, -189)), Palette(kBoxCol));  // the child drew itself
  EXPECT_EQ(Pixel(SX(P, 105), SY(P, -190)), Palette(Display3::groupC));  // uncovered: background
  EXPECT_EQ(Pixel(SX(P, 175), SY(P, -205)), Palette(kBoxCol));
  (void)far;
  // A move that would put it wholly outside the panel is answered and refused.
  M.X = 5000;
  M.dX = static_cast<INTEGER>(5000 - a->X);
  M.res = -32768;
  Display::Broadcast(M);
  EXPECT_EQ(a->X, 120);
}

TEST_F(PanelsTest, PriorityChangesTheOrderAndIsPassedOnWhenAsked) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = Add(P, 10, -50), b = Add(P, 100, -50);
  Panels::Priority(P, a, 2, false);  // nothing covers a: no change
  EXPECT_EQ(Children(P).front(), a);
  Panels::Priority(P, a, 0, false);
  EXPECT_EQ(Children(P).back(), a);
  Panels::Priority(P, a, 1, false);
  EXPECT_EQ(Children(P).front(), a);
  EXPECT_EQ(Children(P).back(), b);
}

TEST_F(PanelsTest, ToFrontToBackAndChangeBackdropActOnTheSelection) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = Add(P, 10, -50), b = Add(P, 100, -50);
  Select(P, {a});
  Panels::ToFront();
  EXPECT_EQ(Children(P).back(), a);
  Panels::ToBack();
  EXPECT_EQ(Children(P).front(), a);
  (void)b;
  // A selected panel gets the backdrop, or loses it when the file is missing.
  Panels::Panel Q = NewPanel();
  Insert(P, Q, 200, -300);
  static_cast<Gadgets::Frame>(a)->state = 0;
  Select(P, {Q});
  SetPar("Default.Pict");
  Panels::ChangeBackdrop();
  ASSERT_NE(Q->pict, nullptr);
  EXPECT_GT(Q->pict->width, 0);
  NewLog();
  SetPar("Missing.Pict");
  Panels::ChangeBackdrop();
  EXPECT_EQ(Q->pict, nullptr);
  EXPECT_EQ(NewLog(), "  picture not found\n");
  Q->state = 0;
  P->time = 0;
  SetPar("Default.Pict");
  Panels::ChangeBackdrop();
  EXPECT_EQ(NewLog(), "  no selection\n");
}

TEST_F(PanelsTest, AlignKeywords) {
  Up();
  Panels::Panel P = Shown();
  struct Case {
    const char* key;
    std::vector<std::vector<int>> want;  // X, Y, W, H of a, b, c
  };
  // a (10, -50, 20, 10), b (40, -80, 30, 20), c (25, -20, 10, 5); box (10, -80, 60, 65)
  const std::vector<Case> cases = {
      {"left", {{10, -50, 20, 10}, {10, -80, 30, 20}, {10, -20, 10, 5}}},
      {"right", {{50, -50, 20, 10}, {40, -80, 30, 20}, {60, -20, 10, 5}}},
      {"top", {{10, -25, 20, 10}, {40, -35, 30, 20}, {25, -20, 10, 5}}},
      {"bottom", {{10, -80, 20, 10}, {40, -80, 30, 20}, {25, -80, 10, 5}}},
      {"size", {{10, -50, 30, 20}, {40, -80, 30, 20}, {25, -20, 30, 20}}},
      {"horizontal", {{10, -50, 20, 10}, {40, -80, 30, 20}, {30, -20, 10, 5}}},
      {"vertical", {{10, -30, 20, 10}, {40, -50, 30, 20}, {25, -20, 10, 5}}},
      {"sideways", {{10, -50, 20, 10}, {40, -80, 30, 20}, {25, -20, 10, 5}}},
  };
  for (const Case& c : cases) {
    while (P->dsc != nullptr) Panels::RemoveChild(P, P->dsc);
    Gadgets::Frame a = Add(P, 10, -50, 20, 10), b = Add(P, 40, -80, 30, 20), cc = Add(P, 25, -20, 10, 5);
    Select(P, {a, b, cc});
    SetPar(c.key);
    Panels::Align();
    std::vector<std::vector<int>> got;
    for (Gadgets::Frame f : {a, b, cc}) got.push_back({f->X, f->Y, f->W, f->H});
    EXPECT_EQ(got, c.want) << c.key;
  }
  NewLog();
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next) static_cast<Gadgets::Frame>(f)->state = 0;
  P->time = 0;
  SetPar("left");
  Panels::Align();
  EXPECT_EQ(NewLog(), "  no selection \n");
}

// ---------------------------------------------------------------------------
// Editing by mouse and keys

TEST_F(PanelsTest, TheLeftKeySetsTheCaret) {
  Up();
  Panels::Panel P = Shown();
  Run(Mouse(P, 100, -100) + Mouse(P, 100, -100, "L") + Mouse(P, 100, -100) + "wait 2\n");
  EXPECT_TRUE(P->focused);
  EXPECT_EQ(P->focusX, 100);
  EXPECT_EQ(P->focusY, -100);
  // The cross is drawn around the caret.
  int ink = 0;
  for (int u = 95; u <= 105; ++u)
    for (int v = -105; v <= -95; ++v) ink += Pixel(SX(P, u), SY(P, v)) == Palette(Display3::textC);
  EXPECT_GE(ink, 11);
}

TEST_F(PanelsTest, TypingAtTheCaretMakesACaption) {
  Up();
  Panels::Panel P = Shown();
  Run(Mouse(P, 100, -100) + Mouse(P, 100, -100, "L") + Mouse(P, 100, -100) + "wait 2\nkey Hi\nwait 4\n");
  std::vector<Display::Frame, traceable_allocator<Display::Frame>> kids = Children(P);
  ASSERT_EQ(kids.size(), 1u);
  auto* cap = AS<TextFields::Caption>(kids[0]);
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(Chars(cap->text), "Hi");
  EXPECT_EQ(cap->X, 100);
  EXPECT_EQ(cap->Y + cap->H, -100 + 5);  // grown downwards from its top, where it was put
  EXPECT_FALSE(P->focused);
  bool ink = false;
  for (int x = cap->X; x < cap->X + cap->W; ++x)
    for (int y = cap->Y; y < cap->Y + cap->H; ++y) ink |= Pixel(SX(P, x), SY(P, y)) == Palette(Display3::textC);
  EXPECT_TRUE(ink);
}

TEST_F(PanelsTest, TheRightKeyDragsARubberBand) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = Add(P, 50, -100), b = Add(P, 80, -100), c = Add(P, 300, -300);
  Run(Mouse(P, 40, -80) + Mouse(P, 40, -80, "R") + Mouse(P, 40, -80, "R") + Mouse(P, 120, -120, "R") +
      Mouse(P, 120, -120) + "wait 2\n");
  EXPECT_TRUE(IN(Gadgets::selected, a->state));
  EXPECT_TRUE(IN(Gadgets::selected, b->state));
  EXPECT_FALSE(IN(Gadgets::selected, c->state));
  EXPECT_GT(P->time, 0);
  EXPECT_EQ(Pixel(SX(P, 55), SY(P, -95)), Palette(kSelCol));
}

TEST_F(PanelsTest, TheMiddleKeyMovesTheSelection) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = Add(P, 50, -100), b = Add(P, 80, -100), c = Add(P, 300, -300);
  Select(P, {a, b});
  Run(Mouse(P, 55, -95) + Mouse(P, 55, -95, "M") + Mouse(P, 55, -95, "M") + Mouse(P, 155, -195, "M") +
      Mouse(P, 155, -195) + "wait 2\n");
  EXPECT_EQ(a->X, 150);
  EXPECT_EQ(a->Y, -200);
  EXPECT_EQ(b->X, 180);
  EXPECT_EQ(c->X, 300);
  EXPECT_EQ(Pixel(SX(P, 55), SY(P, -95)), Palette(Display3::groupC));
  EXPECT_EQ(Pixel(SX(P, 155), SY(P, -195)), Palette(kSelCol));
}

TEST_F(PanelsTest, TheMiddleKeyWithAnInterclickCopiesIntoAnotherPanel) {
  Up();
  Panels::Panel P = Shown();
  Panels::Panel Q = NewPanel();
  Q->W = 200;
  Q->H = 200;
  Insert(P, Q, 300, -400);
  Gadgets::Frame a = Add(P, 50, -100);
  Select(P, {a});
  Run(Mouse(P, 55, -95) + Mouse(P, 55, -95, "M") + Mouse(P, 55, -95, "M") + Mouse(P, 355, -295, "M") +
      Mouse(P, 355, -295, "MR") + Mouse(P, 355, -295) + "wait 2\n");
  EXPECT_EQ(a->X, 50);  // the original stays
  ASSERT_NE(Q->dsc, nullptr);
  EXPECT_NE(Q->dsc, a);
  EXPECT_EQ(Q->dsc->X, 50);
}

TEST_F(PanelsTest, TheMiddleKeyWithALeftInterclickMovesIntoAnotherPanel) {
  Up();
  Panels::Panel P = Shown();
  Panels::Panel Q = NewPanel();
  Q->W = 200;
  Q->H = 200;
  Insert(P, Q, 300, -400);
  Gadgets::Frame a = Add(P, 50, -100);
  Select(P, {a});
  Run(Mouse(P, 55, -95) + Mouse(P, 55, -95, "M") + Mouse(P, 55, -95, "M") + Mouse(P, 355, -295, "M") +
      Mouse(P, 355, -295, "ML") + Mouse(P, 355, -295) + "wait 2\n");
  EXPECT_FALSE(Panels::IsChild(P, a));
  EXPECT_EQ(Q->dsc, a);
  EXPECT_EQ(a->X, 50);  // its place in Q: the drop point less the grip
  EXPECT_EQ(Pixel(SX(P, 55), SY(P, -95)), Palette(Display3::groupC));
}

TEST_F(PanelsTest, TheLeftKeyWithAMiddleInterclickCopiesTheSelectionToTheCaret) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = Add(P, 50, -100);
  Select(P, {a});
  Run(Mouse(P, 300, -300) + "wait 2\n" + Mouse(P, 300, -300, "L") + Mouse(P, 300, -300, "L") +
      Mouse(P, 300, -300, "LM") + Mouse(P, 300, -300) + "wait 2\n");
  ASSERT_EQ(Children(P).size(), 2u);
  Display::Frame copy = Children(P).back();
  EXPECT_NE(copy, a);
  EXPECT_EQ(copy->X, 300);
  EXPECT_EQ(copy->Y, -300);
  EXPECT_EQ(a->X, 50);
}

TEST_F(PanelsTest, ArrowKeysNudgeTheSelection) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = Add(P, 50, -100), c = Add(P, 300, -300);
  Select(P, {a});
  Run(Mouse(P, 400, -50) + Mouse(P, 400, -50, "L") + Mouse(P, 400, -50) + "wait 2\nkey \\xC1\\xC3\\xC3\nwait 5\n");
  EXPECT_EQ(a->X, 52);
  EXPECT_EQ(a->Y, -99);
  EXPECT_EQ(c->X, 300);
  EXPECT_EQ(Children(P).size(), 2u);  // no caption for arrow keys
}

TEST_F(PanelsTest, AnArrowKeyWithoutSelectionChangesNothing) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = Add(P, 50, -100);
  Run(Mouse(P, 400, -50) + Mouse(P, 400, -50, "L") + Mouse(P, 400, -50) + "wait 2\nkey \\xC1\nwait 3\n");
  EXPECT_EQ(a->Y, -100);
  EXPECT_EQ(Children(P).size(), 1u);
}

TEST_F(PanelsTest, AnInterclickDeletesAndRecallBringsCopiesBack) {
  Up();
  Panels::Panel P = Shown();
  Gadgets::Frame a = Add(P, 50, -100);
  Add(P, 300, -100);
  Run(Mouse(P, 400, -300) + Mouse(P, 400, -300, "L") + Mouse(P, 400, -300) + "wait 2\n" + Mouse(P, 55, -95) +
      Mouse(P, 55, -95, "R") + Mouse(P, 55, -95, "RL") + Mouse(P, 55, -95, "R") + Mouse(P, 55, -95) + "wait 2\n");
  ASSERT_EQ(Children(P).size(), 1u);
  EXPECT_EQ(Panels::recall, a);
  EXPECT_EQ(Pixel(SX(P, 55), SY(P, -95)), Palette(Display3::groupC));
  ASSERT_TRUE(P->focused);
  Panels::Recall();
  ASSERT_EQ(Children(P).size(), 2u);
  Display::Frame back = Children(P).back();
  EXPECT_NE(back, a);
  EXPECT_EQ(back->X, 400);
  EXPECT_EQ(back->Y, -300);
  EXPECT_EQ(Pixel(SX(P, 405), SY(P, -295)), Palette(kSelCol));  // it came back selected
}

TEST_F(PanelsTest, DropsOnAPanelThatTakesNothing) {
  Up();
  Panels::Panel P = Shown();
  P->options = INCL(P->options, Panels::noinsert);
  Gadgets::Frame f = MakeBox(10, 10);
  Gadgets::Consume(P, f, 10, -50);
  EXPECT_EQ(P->dsc, nullptr);
  P->options = EXCL(P->options, Panels::noinsert);
  Gadgets::Consume(P, f, 10, -50);
  EXPECT_EQ(P->dsc, f);
  EXPECT_EQ(f->X, 10);
  EXPECT_EQ(f->Y, -50);
}

// ---------------------------------------------------------------------------
// Redrawing an area of a panel with many children

namespace {

// A tile paints its own colour, so that a child drawn in the wrong place, in
// the wrong order or not at all shows on the screen.
struct TileDesc : Gadgets::FrameDesc {
  INTEGER col = 0;
};

void TileHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = static_cast<TileDesc*>(obj);
  if (auto* D = AS<Display::DisplayMsg*>(&M);
      D != nullptr && D->res < 0 && D->device == Display::screen && (D->F == nullptr || D->F == F)) {
    INTEGER x = static_cast<INTEGER>(D->x + F->X), y = static_cast<INTEGER>(D->y + F->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, D->dlink, R);
    if (R == nullptr) return;
    if (D->id == Display::area && D->F == F)
      Display3::AdjustMask(R, static_cast<INTEGER>(x + D->u), static_cast<INTEGER>(y + F->H - 1 + D->v), D->w, D->h);
    if (IN(Gadgets::transparent, F->state))
      Display3::Rect(R, F->col, Display::solid, x, y, F->W, F->H, 2, Display::replace);
    else
      Display3::FilledRect3D(R, Display3::topC, Display3::bottomC, F->col, x, y, F->W, F->H, 1, Display::replace);
    return;
  }
  Gadgets::framehandle(obj, M);
}

}  // namespace

TEST_F(PanelsTest, AnAreaRedrawPaintsWhatTheWholeRedrawPaintsThere) {
  Up();
  Panels::Panel P = Shown();
  P->options = EXCL(P->options, Panels::flat);  // the raised box's edge is part of the picture
  std::vector<Display::Frame, traceable_allocator<Display::Frame>> tiles;
  auto tile = [&](int i, INTEGER w, INTEGER h, bool glass) {
    auto* t = new TileDesc();
    t->handle = &TileHandler;
    t->W = w;
    t->H = h;
    t->col = static_cast<INTEGER>(16 + (i * 37) % 200);
    if (glass) t->state = SETOF(Gadgets::transparent);
    t->slink = nullptr;
    tiles.push_back(t);
    return t;
  };
  // Overlapping tiles, opaque ones and glass ones, inserted one by one (masks
  // rectangle by rectangle) and then a dozen at once (all masks anew).
  for (int i = 0; i < 140; ++i) {
    INTEGER u = static_cast<INTEGER>(8 + (i % 14) * 37), v = static_cast<INTEGER>(-40 - (i / 14) * 29);
    Insert(P, tile(i, 45, 33, i % 5 == 0), u, v);
  }
  Objects::Object batch = nullptr;
  for (int i = 0; i < 12; ++i) {
    Display::Frame t = tile(140 + i, 50, 25, i % 4 == 1);
    t->X = static_cast<INTEGER>(i * 41);
    t->Y = static_cast<INTEGER>(-(i % 3) * 20);
    t->slink = batch;
    batch = t;
  }
  Insert(P, batch, 30, -380);
  P->focused = true;
  P->focusX = 200;
  P->focusY = -150;

  auto areaMsg = [&](Display::DisplayMsg& D, INTEGER u, INTEGER v, INTEGER w, INTEGER h) {
    D.device = Display::screen;
    D.id = Display::area;
    D.F = P;
    D.u = u;
    D.v = v;
    D.w = w;
    D.h = h;
    D.res = -32768;
    Display::Broadcast(D);
  };
  struct Area {
    INTEGER u, v, w, h;
  } areas[] = {{0, static_cast<INTEGER>(1 - P->H), P->W, P->H},  // all of it
               {20, -200, 300, 150},                             // across many children
               {33, -77, 41, 53},                                // cutting through a few
               {0, -300, 560, 10},                               // a strip, as a scroll step draws it
               {190, -160, 20, 20},                              // the caret
               {700, -600, 100, 80}};                            // no child at all
  // The area is painted over first; what the area redraw leaves must be what
  // a redraw of the whole panel puts there, and nothing outside it changes.
  auto check = [&](const std::string& what) {
    for (const Area& a : areas) {
      int x = SX(P, a.u), y = SY(P, a.v);
      Display::ReplConst(5, x, y, a.w, a.h, Display::replace);
      bool edge = x + a.w < P->X + P->W;
      if (edge) Display::ReplConst(5, x + a.w, y, 1, a.h, Display::replace);
      Display::DisplayMsg D{};
      areaMsg(D, a.u, a.v, a.w, a.h);
      std::string part = AreaPixels(x, y, a.w, a.h);
      if (edge) {
        EXPECT_EQ(Count(x + a.w, y, 1, a.h, Palette(5)), a.h) << what << ": outside the area";
      }
      EXPECT_EQ(FullRedrawPixels(P, x, y, a.w, a.h), part) << what << ": area " << a.u << ", " << a.v;
    }
  };
  check("as inserted");

  // Each change is followed straight away by area redraws: whatever the
  // panel knew of its children before must not be used after it.
  Display::Frame mover = tiles[30], sized = tiles[61], glass = tiles[45];
  auto modify = [&](Display::Frame f, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER mode) {
    Display::ModifyMsg M{};
    M.F = f;
    M.id = W == f->W && H == f->H ? Display::move : Display::extend;
    M.mode = mode;
    M.dX = static_cast<INTEGER>(X - f->X);
    M.dY = static_cast<INTEGER>(Y - f->Y);
    M.dW = static_cast<INTEGER>(W - f->W);
    M.dH = static_cast<INTEGER>(H - f->H);
    M.X = X;
    M.Y = Y;
    M.W = W;
    M.H = H;
    M.res = -32768;
    Display::Broadcast(M);
  };
  modify(mover, 60, -120, mover->W, mover->H, Display::state);  // moved without drawing
  EXPECT_EQ(mover->X, 60);
  check("a child moved without a redraw");
  modify(sized, sized->X, sized->Y, 120, 70, Display::display);
  check("a child made larger");
  modify(glass, 15, -70, glass->W, glass->H, Display::display);
  check("a glass moved");
  Panels::Priority(P, tiles[29], 1, false);
  check("a child sent to the back");
  Display::ControlMsg C{};
  C.id = Display::remove;
  C.F = tiles[31];
  tiles[31]->slink = nullptr;
  C.res = -32768;
  Display::Broadcast(C);
  check("a child removed");
  Objects::Object moved = tiles[32];
  tiles[32]->slink = tiles[33];
  tiles[33]->slink = nullptr;
  Panels::TranslateChildren(P, moved, 2, 7, -9);
  check("two children nudged");
}

// Strips at every height of a panel whose children, tall and short, opaque
// and glass, overlap across many rows: each child met is drawn once, in list
// order, so that the strip shows what a whole redraw shows there.
TEST_F(PanelsTest, StripsOverOverlappingChildrenPaintWhatTheWholeRedrawPaints) {
  Up();
  Panels::Panel P = Shown();
  std::vector<Display::Frame, traceable_allocator<Display::Frame>> tiles;
  for (int i = 0; i < 640; ++i) {  // enough children for the array to cut their rows in bands
    auto* t = new TileDesc();
    t->handle = &TileHandler;
    t->W = static_cast<INTEGER>(40 + i % 3 * 15);
    t->H = static_cast<INTEGER>(i % 7 == 0 ? 90 : 12 + i % 5 * 6);
    t->col = static_cast<INTEGER>(16 + (i * 37) % 200);
    if (i % 3 == 1) t->state = SETOF(Gadgets::transparent);  // glass shows what lies under it
    t->slink = nullptr;
    tiles.push_back(t);
    Insert(P, t, static_cast<INTEGER>(10 + (i % 11) * 31), static_cast<INTEGER>(-110 - (i * 13) % 300));
  }
  ASSERT_GT(P->H, 420);
  for (INTEGER v = -430; v <= -10; v = static_cast<INTEGER>(v + 7)) {
    int x = SX(P, 0), y = SY(P, v);
    INTEGER w = 480, h = 10;
    // Twice: the first redraw walks the children and makes the panel's
    // array of them, the second one goes by that array.
    for (int k = 0; k < 2; ++k) {
      Display::ReplConst(5, x, y, w, h, Display::replace);
      Display::DisplayMsg D{};
      D.device = Display::screen;
      D.id = Display::area;
      D.F = P;
      D.u = 0;
      D.v = v;
      D.w = w;
      D.h = h;
      D.res = -32768;
      Display::Broadcast(D);
    }
    std::string part = AreaPixels(x, y, w, h);
    EXPECT_EQ(FullRedrawPixels(P, x, y, w, h), part) << "strip at " << v;
  }
}

// ---------------------------------------------------------------------------
// Masks of crowded panels

namespace {

struct Placed {
  int x, y, w, h;
  bool glass;
};
using Layout = std::vector<Placed>;

// Opaque copies of one box on one place, as doubling a selection by copying
// it onto itself leaves them, among a few boxes around and over them.
Layout CopiesOnOnePlace(int copies) {
  Layout l = {{40, -140, 60, 40, false}, {70, -120, 50, 50, true}, {20, -100, 30, 30, false}};
  for (int i = 0; i < copies; ++i) l.push_back({60, -120, 30, 20, false});
  for (Placed p : std::initializer_list<Placed>{
           {75, -110, 30, 20, false}, {40, -130, 50, 15, true}, {200, -50, 40, 40, false}, {80, -125, 6, 40, false}})
    l.push_back(p);
  return l;
}

// Boxes one pixel right of and below the one before.
Layout Staircase() {
  Layout l;
  for (int i = 0; i < 340; ++i) l.push_back({4 + i, -40 - i, 40, 30, false});
  return l;
}

// Rows of boxes apart from each other.
Layout Disjoint() {
  Layout l;
  for (int i = 0; i < 500; ++i) l.push_back({4 + (i % 25) * 15, -14 - (i / 25) * 13, 12, 10, false});
  return l;
}

// Small boxes in rows with large ones behind, among and in front of them.
Layout LargeOverSmall() {
  Layout l = {{0, -299, 400, 300, false}};
  for (int i = 0; i < 400; ++i) {
    l.push_back({4 + (i % 40) * 9, -10 - (i / 40) * 9, 8, 8, false});
    if (i == 200) l.push_back({30, -80, 150, 60, false});
  }
  for (Placed p : std::initializer_list<Placed>{{100, -40, 150, 100, false}, {5, -20, 390, 8, false}, {60, -70, 30, 30, false}})
    l.push_back(p);
  return l;
}

// Boxes of all sizes anywhere, also over the margin and beyond the panel,
// every third one glass.
Layout Scattered(int n) {
  Layout l;
  uint32_t r = 77;
  auto next = [&r](int m) {
    r = r * 1103515245u + 12345u;
    return int((r >> 16) % uint32_t(m));
  };
  for (int i = 0; i < n; ++i) l.push_back({next(420) - 20, -next(320) - 10, 1 + next(70), 1 + next(50), i % 3 == 0});
  return l;
}

// Where a mask lets through within the rectangle (0, 1 - h, w, h), row by
// row from the top; false also when it lets through anything outside.
bool Shows(Display3::Mask M, int w, int h, std::vector<char>& bits) {
  bits.assign(size_t(w) * size_t(h), 0);
  if (M == nullptr) return true;
  bool inside = true;
  M->x = M->y = 0;
  Display3::Enum(M, [&](INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    if (X < 0 || X + W > w || Y < 1 - h || Y + H > 1) inside = false;
    for (int y = std::max<int>(Y, 1 - h); y < std::min(Y + H, 1); ++y)
      for (int x = std::max<int>(X, 0); x < std::min(X + W, w); ++x) bits[size_t(-y) * size_t(w) + size_t(x)] = 1;
  });
  return inside;
}

}  // namespace

// Every child shows the part of the panel's mask inside the interior and its
// own rectangle that no opaque child after it covers, and the background
// what no opaque child covers in the interior: the masks are checked pixel
// by pixel against that, worked out here from the rectangles alone, for
// crowded layouts, with a plain panel mask and one with a hole, after a
// whole update and after a partial one.
TEST_F(PanelsTest, CrowdedPanelsGiveEveryChildWhatNoOpaqueChildInFrontCovers) {
  Up();
  struct Case {
    const char* name;
    Layout layout;
  };
  const Case cases[] = {{"copies on one place", CopiesOnOnePlace(20000)},
                        {"staircase", Staircase()},
                        {"disjoint", Disjoint()},
                        {"large over small", LargeOverSmall()},
                        {"glass among opaque", Scattered(600)},
                        {"a few", Scattered(12)}};
  constexpr int kW = 400, kH = 300, kBorder = 2;
  for (const Case& c : cases) {
    for (bool holed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (holed ? ", holed mask" : ""));
      Panels::Panel P = NewPanel();
      P->W = kW;
      P->H = kH;
      Objects::Object list = nullptr;
      std::vector<Gadgets::Frame, traceable_allocator<Gadgets::Frame>> kids;
      for (auto p = c.layout.rbegin(); p != c.layout.rend(); ++p) {
        Gadgets::Frame f = MakeBox(INTEGER(p->w), INTEGER(p->h), p->glass);
        f->X = INTEGER(p->x);
        f->Y = INTEGER(p->y);
        f->slink = list;
        list = f;
        kids.insert(kids.begin(), f);
      }
      int minX = 32000, minY = 32000;
      for (const Placed& p : c.layout) minX = std::min(minX, p.x), minY = std::min(minY, p.y);
      Insert(P, list, INTEGER(minX), INTEGER(minY));
      ASSERT_EQ(Children(P).size(), c.layout.size());
      Display3::Mask M = RectMask(kW, kH);
      if (holed) Display3::Subtract(M, 50, -160, 40, 30);
      // The front child covering each pixel of the interior, and the panel's mask.
      std::vector<int> front(size_t(kW) * kH, -1);
      std::vector<char> panel;
      ASSERT_TRUE(Shows(M, kW, kH, panel));
      for (size_t i = 0; i < c.layout.size(); ++i) {
        const Placed& p = c.layout[i];
        if (p.glass) continue;
        for (int y = std::max(p.y, 1 - kH + kBorder); y < std::min(p.y + p.h, 1 - kBorder); ++y)
          for (int x = std::max(p.x, kBorder); x < std::min(p.x + p.w, kW - kBorder); ++x)
            front[size_t(-y) * kW + size_t(x)] = int(i);
      }
      auto check = [&](const char* when) {
        std::vector<char> bits;
        int wrong = 0;
        for (size_t i = 0; i < kids.size() && wrong < 5; ++i) {
          const Placed& p = c.layout[i];
          if (!Shows(kids[i]->mask, p.w, p.h, bits)) {
            ADD_FAILURE() << when << ": child " << i << " shows beyond its rectangle";
            ++wrong;
            continue;
          }
          for (int v = 0; v < p.h; ++v)
            for (int u = 0; u < p.w; ++u) {
              int x = p.x + u, y = p.y + p.h - 1 - v;
              bool inside = x >= kBorder && x < kW - kBorder && y <= -kBorder && y > -kH + kBorder;
              size_t k = size_t(-y) * kW + size_t(x);
              bool want = inside && panel[k] && front[k] <= int(i);
              if (bits[size_t(v) * size_t(p.w) + size_t(u)] != want && wrong++ < 5)
                ADD_FAILURE() << when << ": child " << i << " at " << u << ", " << -v << " shows " << !want;
            }
        }
        ASSERT_TRUE(Shows(P->backMask, kW, kH, bits));
        for (size_t k = 0; k < bits.size(); ++k) {
          bool inside = int(k % kW) >= kBorder && int(k % kW) < kW - kBorder && int(k / kW) >= kBorder &&
                        int(k / kW) < kH - kBorder;
          bool want = panel[k] && !(inside && front[k] >= 0);
          if (bits[k] != want && wrong++ < 5)
            ADD_FAILURE() << when << ": background at " << k % kW << ", -" << k / kW << " shows " << !want;
        }
      };
      Display3::OverlapMsg O{};
      O.F = P;
      O.M = M;
      O.res = -1;
      P->handle(P, O);
      check("whole update");
      // Every seventh child loses its mask and asks again, then three of them.
      for (size_t step : {size_t(7), kids.size() / 3}) {
        Display3::OverlapMsg Drop{};
        Objects::Stamp(Drop);
        for (size_t i = 0; i < kids.size(); i += step) {
          Drop.F = kids[i];
          Drop.res = -1;
          Messages::Send(kids[i], Drop);
          ASSERT_EQ(kids[i]->mask, nullptr);
        }
        Panels::UpdateMasks(P, true, false);
        check(step == 7 ? "partial update" : "partial update of three");
      }
    }
  }
}

// Copies of a selection made one right after the other, within one tick of
// the clock, are new frames each time, never those of the copy before.
TEST_F(PanelsTest, CopiesMadeOneAfterTheOtherAreNewFramesEachTime) {
  Up();
  Panels::Panel P = NewPanel();
  Gadgets::Frame a = Add(P, 10, -30), b = Add(P, 40, -30);
  std::vector<Objects::Object, traceable_allocator<Objects::Object>> made;
  for (int k = 0; k < 20; ++k) {
    a->slink = b;
    b->slink = nullptr;
    Objects::Object copy = nullptr;
    Panels::CopyObjList(Objects::shallow, a, copy);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->slink, nullptr);
    EXPECT_EQ(copy->slink->slink, nullptr);
    for (Objects::Object o = copy; o != nullptr; o = o->slink) {
      EXPECT_TRUE(o != a && o != b);
      EXPECT_EQ(std::find(made.begin(), made.end(), o), made.end()) << "copy " << k;
      made.push_back(o);
    }
  }
}

// Taking many children away at once leaves the others in their order and
// passes over what is no child, or comes twice.
TEST_F(PanelsTest, RemovingManyChildrenKeepsTheOthersInOrder) {
  Up();
  Panels::Panel P = NewPanel();
  P->W = 400;
  P->H = 400;
  std::vector<Gadgets::Frame, traceable_allocator<Gadgets::Frame>> kids;
  for (int i = 0; i < 300; ++i) kids.push_back(Add(P, INTEGER(4 + i % 30 * 12), INTEGER(-20 - i / 30 * 12), 10, 10));
  Gadgets::Frame stranger = MakeBox(5, 5);
  Objects::Object list = nullptr;
  auto take = [&list](Objects::Object o) {
    o->slink = list;
    list = o;
  };
  for (int i = 299; i >= 150; i -= 3) take(kids[size_t(i)]);
  take(stranger);
  take(kids[0]);
  Panels::RemoveFrames(P, static_cast<Display::Frame>(list));
  std::vector<Display::Frame, traceable_allocator<Display::Frame>> want;
  for (int i = 1; i < 300; ++i)
    if (i < 150 || (299 - i) % 3 != 0) want.push_back(kids[size_t(i)]);
  auto left = Children(P);
  EXPECT_TRUE(left == decltype(left)(want.begin(), want.end()));
  EXPECT_EQ(kids[0]->next, nullptr);
  EXPECT_EQ(kids[152]->next, nullptr);
  EXPECT_TRUE(Panels::IsChild(P, kids[1]));
  EXPECT_FALSE(Panels::IsChild(P, kids[299]));
  // A list that runs round through a child and one taken away before: the
  // child goes, once, and nothing else.
  kids[1]->slink = kids[299];
  kids[299]->slink = kids[1];
  Panels::RemoveFrames(P, kids[1]);
  EXPECT_EQ(Children(P).size(), want.size() - 1);
  EXPECT_EQ(Children(P).front(), kids[2]);
}

// A panel with more children than a stored panel can hold still finds every
// one of them when an area is drawn again: the last ones are drawn too.
TEST_F(PanelsTest, AnAreaRedrawReachesChildrenBeyondTheStoredCount) {
  Up();
  Panels::Panel P = Shown();
  for (int part = 0; part < 2; ++part) {
    Objects::Object list = nullptr;
    for (int i = 0; i < 20000; ++i) {
      Gadgets::Frame f = MakeBox(4, 4);
      f->X = INTEGER(i % 100 * 5);
      f->Y = INTEGER(-(i / 100 % 50) * 5);
      f->slink = list;
      list = f;
    }
    Insert(P, list, 10, INTEGER(-400 - part * 300));
  }
  ASSERT_EQ(Children(P).size(), 40000u);
  Gadgets::Frame last = static_cast<Gadgets::Frame>(Children(P).back());
  Display::ReplConst(5, SX(P, last->X), SY(P, last->Y + 3), 4, 4, Display::replace);
  P->index = nullptr;  // the children are walked, then indexed
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::area;
  D.F = P;
  D.u = last->X;
  D.v = last->Y;
  D.w = 4;
  D.h = 4;
  D.res = -32768;
  Display::Broadcast(D);
  EXPECT_EQ(Pixel(SX(P, last->X + 1), SY(P, last->Y + 1)), Palette(kBoxCol));
}

namespace {

// A child without a mask asks for one, as when it is drawn.
void AskForMask(Gadgets::Frame f) {
  if (f->mask != nullptr) return;
  Display3::UpdateMaskMsg U{};
  U.F = f;
  U.res = -32768;
  Display::Broadcast(U);
}

}  // namespace

// Nudging a selection leaves every child and the background the masks an
// update of all of them gives, for a few children and for many, overlapping
// each other and children that stay.
TEST_F(PanelsTest, NudgedChildrenAndTheirNeighboursKeepTheMasksOfAFullUpdate) {
  Up();
  for (int moved : {3, 12}) {
    SCOPED_TRACE(moved);
    Panels::Panel P = Shown();
    std::vector<Gadgets::Frame, traceable_allocator<Gadgets::Frame>> boxes;
    for (int i = 0; i < 40; ++i)
      boxes.push_back(Add(P, INTEGER(20 + i % 8 * 9), INTEGER(-60 - i / 8 * 7), 14, 12, i % 5 == 4));
    Objects::Object list = nullptr;
    for (int i = 2 * moved - 1; i >= 0; i -= 2) {
      boxes[size_t(i)]->slink = list;
      list = boxes[size_t(i)];
    }
    auto shown = [&] {
      std::string s;
      for (Gadgets::Frame f : boxes)
        for (int u = 0; u < f->W; ++u)
          for (int v = 0; v > -f->H; --v) s += Vis(f->mask, u, v) ? '1' : '0';
      for (int u = 0; u < 120; ++u)
        for (int v = -40; v > -110; --v) s += Vis(P->backMask, u, v) ? '1' : '0';
      return s;
    };
    Panels::TranslateChildren(P, list, INTEGER(moved), 3, -2);
    EXPECT_EQ(boxes[1]->X, 29 + 3);
    EXPECT_EQ(boxes[1]->Y, -62);
    EXPECT_EQ(boxes[0]->X, 20);
    for (Gadgets::Frame f : boxes) {
      AskForMask(f);
    }
    std::string nudged = shown();
    Panels::UpdateMasks(P, false, true);
    EXPECT_TRUE(nudged == shown());
  }
}

// Moving a selection at once leaves the children in the order, with the
// masks, and the screen with the pixels that moving its children one at a
// time leaves, for panels of a few and of thousands of children lying apart
// or piled on each other, and for selections from none to all.
TEST_F(PanelsTest, MovingASelectionAtOnceEqualsMovingItsChildrenOneByOne) {
  Up();
  using Frames = std::vector<Gadgets::Frame, traceable_allocator<Gadgets::Frame>>;
  struct Selection {
    const char* name;
    bool (*take)(int i, int n);
  };
  const Selection selections[] = {
      {"none", [](int, int) { return false; }},
      {"one", [](int i, int n) { return i == n / 3; }},
      {"all", [](int, int) { return true; }},
      {"every other", [](int i, int) { return i % 2 == 1; }},
      {"first and last", [](int i, int n) { return i == 0 || i == n - 1; }},
      {"back half", [](int i, int n) { return i < n / 2; }},
  };
  constexpr INTEGER kSide = 4;
  // The panel's state: where each child is in the list and on the panel,
  // what its mask and the background's leave visible, and the pixels.
  auto state = [&](Panels::Panel P, const Frames& boxes) {
    std::string s;
    // What a mask leaves visible of the points (u, v) from (u0, v0) on.
    auto shown = [&](Display3::Mask M, int u0, int u1, int du, int v0, int v1, int dv) {
      if (M == nullptr) {
        s += '-';
        return;
      }
      Display3::Mask C = nullptr;
      Display3::Copy(M, C);
      C->cx = C->cy = -8192;
      C->cw = C->ch = 16384;
      for (int u = u0; u < u1; u += du)
        for (int v = v0; v > v1; v -= dv)
          s += Display3::Visible(C, INTEGER(u + C->x), INTEGER(v + C->y), 1, 1) ? '1' : '0';
    };
    for (Display::Frame c = P->dsc; c != nullptr; c = c->next)
      s += std::to_string(std::find(boxes.begin(), boxes.end(), c) - boxes.begin()) + "@" +
           std::to_string(c->X) + "," + std::to_string(c->Y) + " ";
    for (Gadgets::Frame f : boxes) {
      AskForMask(f);
      shown(f->mask, 0, f->W, 1, 0, -f->H, 1);
    }
    shown(P->backMask, 0, 280, 3, -4, -270, 3);
    s += AreaPixels(SX(P, 0), SY(P, -270), 280, 270);
    return s;
  };
  for (int n : {12, 2000}) {
    for (bool piled : {false, true}) {
      for (const Selection& sel : selections) {
        SCOPED_TRACE(std::to_string(n) + (piled ? " piled, " : " apart, ") + sel.name);
        std::string moved[2];
        for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
          Panels::Panel P = Shown();
          Frames boxes;
          Objects::Object list = nullptr;
          for (int i = n - 1; i >= 0; --i) {
            Gadgets::Frame f = MakeBox(kSide, kSide, i % 7 == 3);
            f->X = INTEGER(piled ? 10 + i % 40 * 3 + i / 40 % 3 : 10 + i % 50 * 5);
            f->Y = INTEGER(piled ? -20 - i / 40 * 2 : -10 - i / 50 * 5);
            f->slink = list;
            list = f;
          }
          Insert(P, list, 10, -250);
          for (Display::Frame c = P->dsc; c != nullptr; c = c->next) boxes.push_back(static_cast<Gadgets::Frame>(c));
          Objects::Object chosen = nullptr, last = nullptr;
          int count = 0;
          for (int i = 0; i < n; ++i) {
            if (!sel.take(i, n)) continue;
            boxes[size_t(i)]->slink = nullptr;
            if (last == nullptr) chosen = boxes[size_t(i)];
            else last->slink = boxes[size_t(i)];
            last = boxes[size_t(i)];
            ++count;
          }
          if (oneByOne == 0) {
            Panels::TranslateChildren(P, chosen, INTEGER(count), 3, -2);
          } else {
            for (Objects::Object o = chosen; o != nullptr;) {
              Objects::Object next = o->slink;
              o->slink = nullptr;
              Panels::TranslateChildren(P, o, 1, 3, -2);
              o->slink = next;
              o = next;
            }
          }
          moved[oneByOne] = state(P, boxes);
          Viewers::Close(Viewers::This(P->X, P->Y));
        }
        EXPECT_TRUE(moved[0] == moved[1]);
      }
    }
  }
}
