// Icons, icon views and iconizers: their stored forms byte for byte and the
// versions they read, attributes and links, flipping, and how they look.
#include <set>
#include <string>
#include <vector>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/Icons.hpp"
#include "stdgadgets/Sisiphus.hpp"

namespace {

std::string Num(int64_t x) {
  std::string s;
  Files::EncodeNum(static_cast<LONGINT>(x), [&](LONGINT b) { s.push_back(static_cast<char>(b)); });
  return s;
}
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Str(const char* s) { return std::string(s) + '\0'; }
// A reference to no object.
const std::string nil(2, '\xFF');

}  // namespace

class IconsTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("snap icons.png\n", "System = { InitCommands = { } }\n");
    Icons::Body();
    mark = Tavlin::Log->len;
  }
  std::string NewLog() {
    std::string s = Chars(Tavlin::Log).substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  static Icons::Icon NewIcon() {
    Icons::NewIcon();
    return AS<Icons::Icon>(Objects::NewObj);
  }
  static Icons::Iconizer NewIconizer() {
    Icons::NewIconizer();
    return AS<Icons::Iconizer>(Objects::NewObj);
  }
  static Gadgets::Frame Plain(INTEGER w, INTEGER h) {
    auto* G = new Gadgets::FrameDesc();
    G->handle = Gadgets::framehandle;
    G->W = w;
    G->H = h;
    return G;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static void Load(Objects::Object o, const std::string& bytes) { LoadStored(o, bytes); }
  // The standard frame data of a plain gadget with F's geometry and state.
  static std::string StandardData(Gadgets::Frame F) {
    Gadgets::Frame G = Plain(F->W, F->H);
    G->X = F->X;
    G->Y = F->Y;
    G->state = F->state;
    return Store(G);
  }
  static BOOLEAN BoolOf(Objects::Object o, const char* name) {
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY(name, A.name);
    A.res = -1;
    o->handle(o, A);
    EXPECT_EQ(A.class_, Objects::Bool) << name;
    return A.b;
  }
  static INTEGER SetBool(Objects::Object o, const char* name, BOOLEAN b, INTEGER cls = Objects::Bool) {
    Objects::AttrMsg A{};
    A.id = Objects::set;
    COPY(name, A.name);
    A.class_ = cls;
    A.b = b;
    A.i = b;
    A.res = -1;
    o->handle(o, A);
    return A.res;
  }
  static void Draw(Display::Frame F, INTEGER x, INTEGER y) {
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.id = Display::full;
    D.F = F;
    D.res = -1;
    D.x = static_cast<INTEGER>(x - F->X);
    D.y = static_cast<INTEGER>(y - F->Y);
    F->handle(F, D);
  }
  LONGINT mark = 0;
};

TEST_F(IconsTest, ANewIconIsItsCaptionOverADot) {
  Icons::Icon F = NewIcon();
  INTEGER w = 0, h = 0;
  Icons::StringSize("Icon", w, h);
  EXPECT_EQ(F->W, w);
  EXPECT_EQ(F->H, Fonts::Default->height + 4);
  EXPECT_EQ(F->captionH, Fonts::Default->height + 2);
  EXPECT_EQ(F->state, SETOF(Gadgets::fixedSize) | SETOF(Gadgets::transparent));
  EXPECT_EQ(F->obj, nullptr);
  char s[64];
  Attributes::GetString(F, "Caption", s);
  EXPECT_STREQ(s, "Icon");
  Attributes::GetString(F, "Cmd", s);
  EXPECT_STREQ(s, "");
  // A picture wider than the caption sets the width; the strip stands below it.
  F->obj = Plain(90, 32);
  Icons::IconSize(F, w, h);
  EXPECT_EQ(w, 90);
  EXPECT_EQ(h, 32 + Fonts::Default->height + 4);
}

TEST_F(IconsTest, StoredIconsAndTheVersionsTheyRead) {
  Icons::Icon F = NewIcon();
  COPY("Moon phases", F->caption);
  std::string bytes = Store(F);
  EXPECT_EQ(bytes, Num(1) + Str("Moon phases") + Num(0) + StandardData(F));

  Icons::Icon G = NewIcon();
  Load(G, bytes);
  EXPECT_STREQ(G->caption, "Moon phases");
  EXPECT_EQ(Store(G), bytes);
  // Another version halts with code 42 and is read on as version 1.
  Icons::Icon H = NewIcon();
  testing::internal::CaptureStderr();
  Load(H, Num(2) + Str("Other") + Num(0) + StandardData(F));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(42)"), std::string::npos);
  EXPECT_STREQ(H->caption, "Other");
  EXPECT_EQ(H->W, F->W);
}

TEST_F(IconsTest, StoredIconizersOfEveryVersion) {
  Icons::Iconizer F = NewIconizer();
  F->popup = true;
  F->freePos = true;
  F->closedX = 7;
  F->closedY = -3;
  F->openX = 300;
  F->openY = 2;
  std::string own = Num(3) + nil + nil + Num(1) + Num(1) + Num(0) +
                    Num(1) + std::string(1, '\1') + LE2(7) + LE2(-3) + LE2(300) + LE2(2);
  std::string bytes = Store(F);
  ASSERT_GE(bytes.size(), own.size());
  EXPECT_EQ(bytes, own + StandardData(F));

  struct Case {
    const char* what;
    std::string data;
    BOOLEAN pin, freePos, popup;
    INTEGER openX;
  } cases[] = {
      {"version 1", Num(1) + nil + nil + Num(1) + Num(1) + Num(0), true, false, true, 0},
      {"version 2", Num(2) + nil + nil + Num(0) + Num(0) + Num(0) + std::string(1, '\1') +
                        LE2(1) + LE2(2) + LE2(30) + LE2(4),
       true, true, false, 30},
      {"version 3", Num(3) + nil + nil + Num(1) + Num(0) + Num(0) + Num(0) +
                        std::string(1, '\0') + LE2(1) + LE2(2) + LE2(30) + LE2(4),
       false, false, false, 30},
  };
  for (const Case& c : cases) {
    Icons::Iconizer G = NewIconizer();
    Load(G, c.data + StandardData(F));
    EXPECT_EQ(G->pin, c.pin) << c.what;
    EXPECT_EQ(G->freePos, c.freePos) << c.what;
    EXPECT_EQ(G->popup, c.popup) << c.what;
    EXPECT_EQ(G->openX, c.openX) << c.what;
    EXPECT_EQ(G->W, F->W) << c.what;
  }
  // A version it does not know halts and reads nothing more.
  Icons::Iconizer B = NewIconizer();
  testing::internal::CaptureStderr();
  Load(B, Num(4) + Num(1) + StandardData(Plain(99, 99)));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(42)"), std::string::npos);
  EXPECT_EQ(B->W, 40);
  EXPECT_TRUE(B->pin);
}

TEST_F(IconsTest, IconizerAttributesAndFlipping) {
  Icons::Iconizer F = NewIconizer();
  EXPECT_EQ(F->W, 40);
  EXPECT_EQ(SetBool(F, "Menu", true), 0);
  EXPECT_TRUE(BoolOf(F, "Popup"));
  EXPECT_EQ(SetBool(F, "Menu", false), 0);
  EXPECT_TRUE(BoolOf(F, "Popup"));
  EXPECT_LT(SetBool(F, "Pin", false, Objects::Int), 0);
  EXPECT_TRUE(F->pin);
  EXPECT_EQ(SetBool(F, "Locked", true), 0);
  EXPECT_EQ(F->state & (SETOF(Gadgets::fixedSize) | SETOF(Gadgets::contentsLocked)),
            SETOF(Gadgets::fixedSize) | SETOF(Gadgets::contentsLocked));
  // A locked iconizer keeps its size lock whatever its faces say.
  Gadgets::Frame closed = Plain(100, 60), open = Plain(30, 20);
  F->closed = closed;
  F->open = open;
  F->obj = closed;
  Icons::StackDesc S;
  Icons::Push(S, F);
  Icons::Flip();
  EXPECT_FALSE(F->closedShown);
  EXPECT_EQ(F->obj, open);
  EXPECT_TRUE(IN(Gadgets::fixedSize, F->state));
  Icons::Flip();
  EXPECT_TRUE(F->closedShown);
  EXPECT_EQ(F->obj, closed);
  Icons::Pop(S);
  EXPECT_EQ(Icons::Top(), nullptr);
  // Links give the faces back; a face that contains the iconizer is refused.
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("Open", L.name);
  L.res = -1;
  F->handle(F, L);
  EXPECT_EQ(L.obj, open);
  Icons::Iconizer outer = NewIconizer();
  outer->closed = F;
  outer->obj = F;
  F->dsc = nullptr;
  EXPECT_FALSE(Icons::SetLinkObject(F, outer, false));
}

TEST_F(IconsTest, CopiesOfIconsAndIconizers) {
  Icons::Icon F = NewIcon();
  Gadgets::Frame pic = Plain(32, 32);
  F->obj = Icons::ViewOf(pic);
  Objects::CopyMsg C{};
  C.id = Objects::shallow;
  Objects::Stamp(C);
  F->handle(F, C);
  auto* G = AS<Icons::Icon>(C.obj);
  ASSERT_NE(G, nullptr);
  // The picture is copied deeply, but a view of a library picture shows the same picture.
  auto* V = AS<Icons::View>(G->obj);
  ASSERT_NE(V, nullptr);
  EXPECT_NE(V, F->obj);
  EXPECT_EQ(V->obj, pic);
  // The same stamp gives the same copy.
  F->handle(F, C);
  EXPECT_EQ(C.obj, G);

  Icons::Iconizer Z = NewIconizer();
  Z->closed = Plain(50, 50);
  Z->obj = Z->closed;
  Z->menu = true;
  Z->openX = 9;
  Objects::CopyMsg D{};
  D.id = Objects::shallow;
  Objects::Stamp(D);
  Z->handle(Z, D);
  auto* Z1 = AS<Icons::Iconizer>(D.obj);
  ASSERT_NE(Z1, nullptr);
  EXPECT_NE(Z1->closed, Z->closed);
  EXPECT_EQ(Z1->obj, Z1->closed);
  EXPECT_TRUE(Z1->menu);
  EXPECT_EQ(Z1->openX, 0);
}

TEST_F(IconsTest, PicturesOfTheShippedLibrary) {
  Icons::Icon F = NewIcon();
  for (const char* name : {"Icons.Moon", "Icons.Text", "Icons.Panel", "Icons.Picture", "Icons.EmptyDoc"}) {
    auto* P = AS<Gadgets::Frame>(Gadgets::FindPublicObj(name));
    ASSERT_NE(P, nullptr) << name;
    EXPECT_EQ(P->W, 32) << name;
    EXPECT_EQ(P->H, 32) << name;
  }
  // Pages copy the picture of "Icons.Picture" for their placeholders.
  Objects::Object model = nullptr;
  Links::GetLink(Gadgets::FindPublicObj("Icons.Picture"), "Model", model);
  EXPECT_NE(AS<Pictures::Picture>(model), nullptr);
  Attributes::SetString(F, "Icon", "Icons.Moon");
  auto* V = AS<Icons::View>(F->obj);
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->obj, Gadgets::FindPublicObj("Icons.Moon"));
  // The same name again keeps the view; an empty one keeps the picture.
  Attributes::SetString(F, "Icon", "Icons.Moon");
  EXPECT_EQ(F->obj, V);
  Attributes::SetString(F, "Icon", "");
  EXPECT_EQ(F->obj, V);
  // A library without that object takes the picture away.
  Attributes::SetString(F, "Icon", "Icons.Nobody");
  EXPECT_EQ(F->obj, nullptr);
  // A command made by CreateIcon opens the document the caption names.
  Icons::Icon C = new Icons::IconDesc();
  Icons::CreateIcon(C, "Notes.Text", "Icons.Text");
  char cmd[64];
  Attributes::GetString(C, "Cmd", cmd);
  EXPECT_STREQ(cmd, "Desktops.OpenDoc '#Caption '");
  EXPECT_NE(C->obj, nullptr);
}

TEST_F(IconsTest, DropsOnIcons) {
  Icons::Icon F = NewIcon();
  Gadgets::Frame dropped = Plain(20, 10);
  Display::ConsumeMsg C{};
  C.id = Display::drop;
  C.F = F;
  C.obj = dropped;
  C.res = -1;
  F->handle(F, C);
  // A deep copy becomes the picture.
  ASSERT_NE(F->obj, nullptr);
  EXPECT_NE(F->obj, dropped);
  EXPECT_EQ(AS<Display::Frame>(F->obj)->W, 20);
  // A second drop runs "ConsumeCmd" instead, with the dropped frame as the sender.
  Attributes::SetString(F, "ConsumeCmd", "Gadgets.Log");
  Objects::Object before = F->obj;
  C.res = -1;
  C.obj = Plain(5, 5);
  F->handle(F, C);
  EXPECT_EQ(C.res, 0);
  EXPECT_EQ(F->obj, before);
  // An icon does not take itself.
  Icons::Icon E = NewIcon();
  C.F = E;
  C.obj = E;
  C.res = -1;
  E->handle(E, C);
  EXPECT_EQ(E->obj, nullptr);
  EXPECT_EQ(NewLog(), "Not allowed, will cause recursive structures\n");
}

TEST_F(IconsTest, Snapshot) {
  Display::ReplConst(Display3::textbackC, 0, 0, Display::Width, Display::Height, Display::replace);
  INTEGER x = 40;
  std::vector<std::pair<INTEGER, INTEGER>> pictures;  // where each picture stands
  for (const char* name : {"Icons.Moon", "Icons.Text", "Icons.Panel", "Icons.Picture", "Icons.EmptyDoc"}) {
    Icons::Icon I = new Icons::IconDesc();
    Icons::CreateIcon(I, name + 6, name);
    Draw(I, x, 500);
    pictures.push_back({static_cast<INTEGER>(x + I->W / 2 - 16), static_cast<INTEGER>(500 + I->captionH + 2)});
    x = static_cast<INTEGER>(x + I->W + 20);
  }
  Icons::Icon F = NewIcon();
  Draw(F, 40, 600);
  Icons::Icon P = NewIcon();
  COPY("Picture", P->caption);
  Gadgets::Frame pic = Plain(32, 32);
  P->obj = pic;
  INTEGER w = 0, h = 0;
  Icons::IconSize(P, w, h);
  P->W = w;
  P->H = h;
  Draw(P, 120, 600);
  Icons::Iconizer Z = NewIconizer();
  Draw(Z, 220, 600);
  Icons::Iconizer O = NewIconizer();
  O->closedShown = false;
  Draw(O, 280, 600);
  Sisiphus::Body();
  Sisiphus::LoadFig("Sisiphus.Data");
  Sisiphus::New();
  auto* S = AS<Sisiphus::Frame>(Objects::NewObj);
  S->age = 2;
  Draw(S, 360, 600);
  Display::ProcessEvents();
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("icons.png", img));
  if (const char* keep = std::getenv("TAVLIN_KEEP_SNAPSHOTS"))
    TestSupport::WriteFile(std::string(keep) + "/icons.png", TestSupport::ReadFile("icons.png"));
  // The caption strip in its colour, the pin box sunken into the iconizer.
  auto at = [&](int x, int y) { return img.Pixel(x, y); };
  // Every library picture is drawn, in colours of its own.
  for (auto [px, py] : pictures) {
    std::set<unsigned> colours;
    for (int j = 0; j < 32; ++j)
      for (int i = 0; i < 32; ++i) colours.insert(at(px + i, py + j));
    EXPECT_GT(colours.size(), 4u) << px;
  }
  EXPECT_EQ(at(41, 601), Palette(Display3::groupC));
  EXPECT_EQ(at(220 + 2, 600 + 40 - 3), Palette(Display3::bottomC));
}

TEST_F(IconsTest, FacesThatDoNotLoadAreKeptAndStoredAgain) {
  Objects::Library L = Objects::ThisLibrary("Faces.Lib");
  Icons::Iconizer F = NewIconizer();
  Icons::Icon open = NewIcon();
  F->open = open;
  Objects::NewDummy("Gone.New");
  F->keptClosed = Objects::NewObj;
  Gadgets::BindObj(F, L);
  Objects::BindMsg B{};
  B.lib = L;
  F->handle(F, B);
  Gadgets::BindObj(F->keptClosed, L);
  std::string own = Num(3) + LE2(F->keptClosed->ref) + LE2(-1) + LE2(open->ref) + LE2(-1);
  EXPECT_EQ(Store(F).substr(0, own.size()), own);
  Objects::PutName(L->dict, F->ref, "Z");
  L->Store(L);
  Objects::FreeLibrary("Faces.Lib");
  NewLog();
  auto* G = AS<Icons::Iconizer>(Gadgets::FindPublicObj("Faces.Z"));
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(NewLog(), "Discarding Gone.New\n");
  EXPECT_EQ(G->closed, nullptr);
  EXPECT_NE(G->open, nullptr);
  EXPECT_TRUE(IS<Objects::DummyDesc>(G->keptClosed));
  EXPECT_EQ(Store(G).substr(0, own.size()), own);
}

namespace {

// A display that holds one selected object and records what is integrated.
Objects::Object selectedObj;
Objects::Object integrated;
void SelectionBroadcast(Display::FrameMsg& M) {
  if (auto* S = AS<Display::SelectMsg*>(&M); S != nullptr && S->id == Display::get) {
    S->time = 1;
    S->obj = selectedObj;
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M); C != nullptr && C->id == Display::integrate) {
    integrated = C->obj;
  }
}

}  // namespace

TEST_F(IconsTest, BreakTakesPicturesAndFacesOut) {
  Display::BroadcastProc saved = Display::Broadcast;
  Display::Broadcast = &SelectionBroadcast;
  Icons::Icon F = NewIcon();
  Gadgets::Frame pic = Plain(40, 40);
  F->obj = pic;
  F->W = 40;
  F->H = 60;
  selectedObj = F;
  integrated = nullptr;
  Icons::Break();
  EXPECT_EQ(integrated, pic);
  EXPECT_EQ(F->obj, nullptr);
  EXPECT_EQ(F->W, 40);  // the icon keeps its size
  EXPECT_EQ(F->H, 60);
  // An iconizer hands over both faces, the closed one first, beside the open one.
  Icons::Iconizer Z = NewIconizer();
  Gadgets::Frame closed = Plain(30, 30), open = Plain(70, 20);
  Z->closed = closed;
  Z->open = open;
  Z->obj = closed;
  selectedObj = Z;
  integrated = nullptr;
  Icons::Break();
  EXPECT_EQ(integrated, closed);
  EXPECT_EQ(closed->slink, open);
  EXPECT_EQ(closed->X, 75);
  EXPECT_EQ(open->X, 0);
  EXPECT_EQ(Z->closed, nullptr);
  EXPECT_EQ(Z->open, nullptr);
  EXPECT_EQ(Z->obj, nullptr);
  // An iconizer without faces is left alone.
  integrated = nullptr;
  Icons::Break();
  EXPECT_EQ(integrated, nullptr);
  Display::Broadcast = saved;
}

// ---------------------------------------------------------------------------
// Documents that did not come from a local file

namespace {

int runs = 0;
void Ran() { ++runs; }
PROC RunCommands(const char* name) {
  static const CmdEntry table[] = {{"Ran", &Ran}};
  return CommandLookup(name, nullptr, table);
}

Documents::Document NamedDoc(const char* name) {
  auto* D = new Documents::DocumentDesc();
  D->handle = &Documents::Handler;
  COPY(name, D->name);
  return D;
}

// The names of documents and whether they came from a local file: a service
// names its documents with a prefix of two or more characters and a colon.
const struct NameCase {
  const char* name;
  bool local;
} nameCases[] = {{"Notes.Panel", true},      {"http://host/Notes.Panel", false}, {"ftp:Notes", false},
                 {"C:Notes.Panel", true},    {"dir/x:y.Panel", true},            {"Notes.v2:x", true},
                 {"", true}};

// The broadcast of the test: the marked document is the one it holds, and
// what is integrated at the caret is kept (as by SelectionBroadcast).
Documents::Document marked = nullptr;
void DocBroadcast(Display::FrameMsg& M) {
  if (auto* L = AS<Documents::LocateMsg*>(&M)) L->doc = marked;
  else SelectionBroadcast(M);
}

}  // namespace

TEST_F(IconsTest, CommandsOfIconsRunOnlyInDocumentsFromLocalFiles) {
  Runtime::Register("IT", &RunCommands);
  for (const NameCase& c : nameCases) {
    EXPECT_EQ(Documents::IsLocal(NamedDoc(c.name)), c.local) << c.name;
    // An icon with a picture runs its "ConsumeCmd" when a frame is dropped
    // on it, straight inside the document or inside a panel of it.
    for (int depth : {0, 1}) {
      Documents::Document D = NamedDoc(c.name);
      Icons::Icon F = NewIcon();
      F->obj = Plain(10, 10);
      Attributes::SetString(F, "ConsumeCmd", "IT.Ran");
      Gadgets::Frame inner = Plain(100, 100);
      inner->dlink = D;
      Display::ConsumeMsg C{};
      C.id = Display::drop;
      C.F = F;
      C.obj = Plain(5, 5);
      C.dlink = depth == 0 ? static_cast<Objects::Object>(D) : inner;
      C.res = -1;
      runs = 0;
      F->handle(F, C);
      EXPECT_EQ(C.res, 0) << c.name;
      EXPECT_EQ(runs, c.local ? 1 : 0) << c.name << " at depth " << depth;
    }
  }
  EXPECT_EQ(Documents::OnPath(nullptr), nullptr);
}

TEST_F(IconsTest, InsertIconGivesAnIconForADocumentFromElsewhereNoCommand) {
  Display::BroadcastProc saved = Display::Broadcast;
  Display::Broadcast = &DocBroadcast;
  // The pointer above every viewer: the marked document is asked for by broadcast.
  INTEGER pointerY = Tavlin::Pointer.Y;
  Tavlin::Pointer.Y = 32000;
  struct Case {
    const char* name;
    const char* cmd;
  } cases[] = {{"Notes.Panel", "Desktops.OpenDoc '#Caption '"}, {"http://host/Notes.Panel", ""}};
  for (const Case& c : cases) {
    marked = NamedDoc(c.name);
    integrated = nullptr;
    Icons::InsertIcon();
    auto* I = AS<Icons::Icon>(integrated);
    ASSERT_NE(I, nullptr) << c.name;
    char caption[64] = {}, cmd[64] = {};
    Attributes::GetString(I, "Caption", caption);
    Attributes::GetString(I, "Cmd", cmd);
    EXPECT_STREQ(caption, c.name);
    EXPECT_STREQ(cmd, c.cmd) << c.name;
  }
  marked = nullptr;
  integrated = nullptr;
  Tavlin::Pointer.Y = pointerY;
  Display::Broadcast = saved;
}
