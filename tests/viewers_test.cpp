// The viewer system in the real program's process: tracks and viewers, menu
// viewers dragged with scripted mouse steps, the marker, blanking, tasks,
// command calls and the configuration text.
#include <cstdio>
#include <string>

#include "ViewerFixture.hpp"
#include "kernel/Displays.hpp"
#include "kernel/Input.hpp"
#include "kernel/Modules.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Viewers.hpp"

namespace {

// A frame that paints itself in one colour and counts what it was told.
struct PaintFrame : Display::FrameDesc {
  INTEGER colour = 0;
  int restores = 0, modifies = 0, suspends = 0, tracks = 0;
};

void PaintHandle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = static_cast<PaintFrame*>(obj);
  if (auto* mod = dynamic_cast<Display::ModifyMsg*>(&M)) {
    if (mod->F != F) return;
    ++F->modifies;
    F->Y = mod->Y;
    F->H = mod->H;
    if (F->H > 0) Display::ReplConst(F->colour, F->X, F->Y, F->W, F->H, Display::replace);
  } else if (auto* c = dynamic_cast<Display::ControlMsg*>(&M)) {
    if (c->id == 2) ++F->restores;
    if (c->id == 1) ++F->suspends;
  } else if (auto* in = dynamic_cast<Tavlin::InputMsg*>(&M)) {
    if (in->id == 1 && in->keys != 0) ++F->tracks;
  }
}

PaintFrame* NewPaint(INTEGER colour) {
  auto* F = new PaintFrame();
  F->handle = &PaintHandle;
  F->colour = colour;
  return F;
}

MenuViewers::Viewer OpenMenuViewer(INTEGER X, INTEGER Y, INTEGER menuCol = 3, INTEGER mainCol = 5) {
  return MenuViewers::New(NewPaint(menuCol), NewPaint(mainCol), 16, X, Y);
}

TEST_F(ViewerSystem, EmptyScreenIsTwoFilledTracks) {
  Start();
  EXPECT_EQ(Tavlin::DW, 1024);
  EXPECT_EQ(Tavlin::DH, 768);
  EXPECT_EQ(Tavlin::W0, 640);
  EXPECT_EQ(Tavlin::H3, 512);
  EXPECT_EQ(Tavlin::H2, 256);
  EXPECT_EQ(Tavlin::H1, 153);
  EXPECT_EQ(Tavlin::H0, 76);
  auto* user = static_cast<Viewers::Track>(Viewers::FillerTrack->next);
  auto* sys = static_cast<Viewers::Track>(user->next);
  EXPECT_EQ(user->X, 0);
  EXPECT_EQ(user->W, 640);
  EXPECT_EQ(sys->X, 640);
  EXPECT_EQ(sys->W, 384);
  EXPECT_EQ(sys->next, Viewers::FillerTrack);
  EXPECT_EQ(Viewers::curW, 1024);
  uint32_t grey = Palette(12);
  for (int x : {0, 320, 639, 640, 900, 1023})
    for (int y : {0, 400, 767}) EXPECT_EQ(Pixel(x, y), grey) << x << "," << y;
  // Entry 15 is black, entry 0 white in the shipped palette.
  EXPECT_EQ(Palette(15), 0u);
  EXPECT_EQ(Palette(0), 0xFFFFFFu);
}

TEST_F(ViewerSystem, OpeningReplacingAndClosingViewers) {
  Start();
  MenuViewers::Viewer v1 = OpenMenuViewer(0, 600);
  EXPECT_EQ(v1->Y, 0);
  EXPECT_EQ(v1->H, 600);
  Viewers::Viewer fil = static_cast<Viewers::Viewer>(Viewers::FillerTrack->next->dsc);
  EXPECT_EQ(fil->Y, 600);
  EXPECT_EQ(fil->H, 168);
  // The frames of a menu viewer follow its geometry.
  EXPECT_EQ(v1->dsc->Y, 600 - 16);
  EXPECT_EQ(v1->dsc->H, 15);
  EXPECT_EQ(v1->dsc->next->Y, 1);
  EXPECT_EQ(v1->dsc->next->H, 600 - 16 - 1);
  EXPECT_EQ(Pixel(300, 300), Palette(5));
  EXPECT_EQ(Pixel(300, 590), Palette(3));

  MenuViewers::Viewer v2 = OpenMenuViewer(0, 300);
  EXPECT_EQ(v2->Y, 0);
  EXPECT_EQ(v2->H, 300);
  EXPECT_EQ(v1->Y, 300);
  EXPECT_EQ(v1->H, 300);
  // A top exactly at another viewer's top replaces it.
  MenuViewers::Viewer v3 = OpenMenuViewer(0, 300);
  EXPECT_EQ(v3->Y, 0);
  EXPECT_EQ(v3->H, 300);
  EXPECT_EQ(v2->state, 0);
  Viewers::Viewer back = nullptr;
  Viewers::Recall(back);
  EXPECT_EQ(back, v2);

  EXPECT_EQ(Viewers::This(10, 10), v3);
  EXPECT_EQ(Viewers::This(10, 450), v1);
  EXPECT_EQ(Viewers::This(10, 700), fil);
  EXPECT_EQ(Viewers::This(2000, 10), Viewers::FillerViewer);
  EXPECT_EQ(Viewers::This(10, 768), nullptr);

  // Closing the top viewer gives its area to the filler, the bottom one to
  // the viewer above.
  Viewers::Close(v1);
  EXPECT_EQ(fil->Y, 300);
  EXPECT_EQ(fil->H, 468);
  MenuViewers::Viewer v4 = OpenMenuViewer(0, 500);
  Viewers::Close(v3);
  EXPECT_EQ(v4->Y, 0);
  EXPECT_EQ(v4->H, 500);
  EXPECT_EQ(Pixel(300, 100), Palette(5));
}

TEST_F(ViewerSystem, BroadcastStopsAtTheFirstAnswer) {
  Start();
  MenuViewers::Viewer v1 = OpenMenuViewer(0, 300);
  MenuViewers::Viewer v2 = OpenMenuViewer(640, 300);
  (void)v1;
  (void)v2;
  Display::LocateMsg L{};
  L.X = 700;
  L.Y = 100;
  Display::Broadcast(L);
  EXPECT_EQ(L.res, -32768);  // paint frames do not answer
  Tavlin::ControlMsg N{};
  N.id = 2;
  N.X = 100;
  N.Y = 100;
  Display::Broadcast(N);
  EXPECT_TRUE(Tavlin::Pointer.on);
  EXPECT_EQ(Tavlin::MarkedViewer(), v1);
}

TEST_F(ViewerSystem, AllocationRules) {
  Start();
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(100, X, Y);
  EXPECT_EQ(X, 0);
  EXPECT_EQ(Y, 768);
  Tavlin::AllocateSystemViewer(100, X, Y);
  EXPECT_EQ(X, 640);
  EXPECT_EQ(Y, 768);
  OpenMenuViewer(640, 700);  // the filler keeps 68 < 96 rows
  Tavlin::AllocateSystemViewer(0, X, Y);
  EXPECT_EQ(Y, 512);  // the tallest viewer (700 >= 692) is split 512 above its bottom
  OpenMenuViewer(0, 720);
  Tavlin::AllocateUserViewer(0, X, Y);
  EXPECT_EQ(Y, 360);  // the tallest viewer is halved
  // With the star shown, both give its position whatever DX is.
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, 333, 222);
  Tavlin::AllocateUserViewer(900, X, Y);
  EXPECT_EQ(X, 333);
  EXPECT_EQ(Y, 222);
  Tavlin::AllocateSystemViewer(0, X, Y);
  EXPECT_EQ(X, 333);
  EXPECT_EQ(Y, 222);
}

TEST_F(ViewerSystem, DraggingTheMenuBar) {
  // Grab the top edge at y = 290 (inside the upper part of the menu bar),
  // drag it up to 400 and release; then move the viewer with an interclick
  // of the middle key onto the other track.
  Start(
      "mouse 100 290 L\n"
      "mouse 100 350 L\n"
      "mouse 100 400 L\n"
      "mouse 100 400\n"
      "wait 2\n"
      "mouse 100 402 L\n"
      "mouse 700 395 L\n"
      "mouse 700 395 LM\n"
      "mouse 700 500 L\n"
      "mouse 700 500\n"
      "wait 2\n"
      "close\n");
  MenuViewers::Viewer v = OpenMenuViewer(0, 300);
  Tavlin::Loop();
  EXPECT_EQ(v->X, 640);
  EXPECT_EQ(v->Y, 0);
  EXPECT_EQ(v->H, 500);
  EXPECT_EQ(v->dsc->Y, 500 - 16);
  EXPECT_EQ(v->dsc->next->H, 500 - 17);
  auto* user = static_cast<Viewers::Track>(Viewers::FillerTrack->next);
  Viewers::Viewer fil = static_cast<Viewers::Viewer>(user->dsc);
  EXPECT_EQ(fil->next, fil);  // the user track is empty again
  EXPECT_EQ(fil->H, 768);
  EXPECT_EQ(Pixel(100, 100), Palette(12));
  EXPECT_EQ(Pixel(800, 100), Palette(5));
}

TEST_F(ViewerSystem, DraggingDownStopsAtOneRowOfTheMainFrame) {
  Start(
      "mouse 100 290 L\n"
      "mouse 100 5 L\n"
      "mouse 100 5\n"
      "wait 1\n"
      "close\n");
  MenuViewers::Viewer v = OpenMenuViewer(0, 300);
  Tavlin::Loop();
  EXPECT_EQ(v->H, 16 + 2);
  EXPECT_EQ(v->dsc->next->H, 1);
}

TEST_F(ViewerSystem, MarkerNeutraliseAndBlanking) {
  Start(
      "mouse 100 100\n"
      "key \\xa4\n"
      "wait 2\n"
      "key \\xa5\n"
      "wait 2\n"
      "key \\xf5\n"
      "wait 2\n"
      "close\n");
  MenuViewers::Viewer v = OpenMenuViewer(0, 300);
  Tavlin::Loop();
  EXPECT_FALSE(Tavlin::Pointer.on);
  EXPECT_EQ(Tavlin::Pointer.X, 100);
  EXPECT_EQ(Tavlin::MarkedViewer(), v);  // the last star position is kept
  EXPECT_FALSE(Tavlin::ScreenOn);
  EXPECT_EQ(Pixel(300, 100), 0u);
  EXPECT_EQ(Pixel(300, 500), 0u);
  Tavlin::ToggleScreen();
  EXPECT_TRUE(Tavlin::ScreenOn);
  EXPECT_EQ(Pixel(300, 100), Palette(5));
}

int dueRuns, lateRuns;
void Due(Tavlin::Task) { ++dueRuns; }
void Late(Tavlin::Task) { ++lateRuns; }

TEST_F(ViewerSystem, TasksTakeTurnsOnIdlePasses) {
  Start("wait 40\nclose\n");
  Tavlin::Remove(Tavlin::GCTask);
  auto* due = new Tavlin::TaskDesc();
  due->handle = &Due;
  due->time = 0;
  auto* late = new Tavlin::TaskDesc();
  late->handle = &Late;
  late->time = Tavlin::Time() + 1000000;
  Tavlin::Install(due);
  Tavlin::Install(late);
  Tavlin::Install(due);  // already in the ring: nothing changes
  EXPECT_EQ(due->next, late);
  EXPECT_EQ(late->next, due);
  Tavlin::Loop();
  EXPECT_EQ(lateRuns, 0);
  EXPECT_GE(dueRuns, 15);
  EXPECT_LE(dueRuns, 21);
  Tavlin::Remove(Tavlin::NextTask);
  EXPECT_EQ(Tavlin::NextTask->next, Tavlin::NextTask);
}

TEST_F(ViewerSystem, CallByName) {
  Start();
  INTEGER res = -1;
  Tavlin::ParList par = new Tavlin::ParRec();
  std::string out;
  testing::internal::CaptureStdout();
  Tavlin::Call("Kernel.WriteLn", par, false, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Tavlin::Par, par);
  Tavlin::Call("NoSuchModule.Do", par, false, res);
  EXPECT_EQ(res, 2);
  Tavlin::Call("Kernel", par, false, res);  // no command name
  EXPECT_EQ(res, 5);
  Tavlin::Call("Kernel.Nothing", par, false, res);
  EXPECT_EQ(res, 5);
  Tavlin::Call("A.B.C", par, false, res);  // module "A.B" is no identifier
  EXPECT_EQ(res, 2);
  Tavlin::Call("Reals.Nothing", par, true, res);  // new, module not loaded yet
  EXPECT_EQ(res, 5);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error loading module NoSuchModule"), std::string::npos) << out;
  EXPECT_NE(out.find("Error loading command Kernel.Nothing"), std::string::npos) << out;
}

// An object whose generator records the command parameters it sees.
struct GenItem : Objects::ObjDesc {};
Tavlin::ParList seenPar;

void GenItemHandle(Objects::Object, Objects::ObjMsg& M) {
  if (auto* a = dynamic_cast<Objects::AttrMsg*>(&M)) {
    if (a->id == Objects::get && STREQ(a->name, "Gen")) {
      COPY("ParT.Check", a->s);
      a->class_ = Objects::String;
      a->res = 0;
    }
  }
}

void ParTCheck() {
  seenPar = Tavlin::Par;
  auto* it = new GenItem();
  it->handle = &GenItemHandle;
  Objects::NewObj = it;
}
void ParTBody() {}
PROC ParTCommands(const char* name) {
  static const CmdEntry table[] = {{"Check", &ParTCheck}};
  return CommandLookup(name, &ParTBody, table);
}

TEST_F(ViewerSystem, GeneratorsFromStoredDataSeeNoParameters) {
  Start();
  Runtime::Register("ParT", &ParTCommands);
  Objects::Library L = Objects::NewLibrary();
  COPY("Gen.Lib", L->name);
  auto* it = new GenItem();
  it->handle = &GenItemHandle;
  L->PutObj(L, 0, it);
  L->Store(L);
  Objects::FreeLibrary("Gen.Lib");
  Objects::Library L2 = Objects::ThisLibrary("Gen.Lib");
  ASSERT_NE(L2, nullptr);
  Tavlin::ParList P = new Tavlin::ParRec();
  P->text = new Texts::TextDesc();
  Tavlin::Par = P;
  Objects::Object o = nullptr;
  L2->GetObj(L2, 0, o);
  ASSERT_NE(seenPar, nullptr);
  EXPECT_NE(seenPar, P);
  EXPECT_EQ(seenPar->text, nullptr);
  EXPECT_EQ(Tavlin::Par, P);  // restored afterwards
}

TEST_F(ViewerSystem, ConfigurationKeys) {
  // The configuration text is read once, at start-up.
  Start("",
        "X = 5\n"
        "System = { InitCommands = { One Two } Other = \"o\" }\n"
        "Y = { Z = \"zed\" W = { a b } }\n"
        "Dotted.Name = 1\n"
        "Bad = a b\n"
        "Late = 7\n");
  struct Case {
    const char* key;
    INTEGER cls;
    const char* s;
    LONGINT i;
  } cases[] = {
      {"System.InitCommands", Texts::Name, "One", 0},
      {"Y.Z", Texts::String, "zed", 0},
      {"Y", Texts::Name, "Z", 0},
      {"X", Texts::Int, "", 5},
      {"X.Z", Texts::Inval, "", 0},
      {"Y.Q", Texts::Inval, "", 0},
      {"System.Other", Texts::String, "o", 0},
      {"Dotted.Name", Texts::Inval, "", 0},
      {"Late", Texts::Inval, "", 0},  // unreachable behind the two-token value
      {"", Texts::Name, "X", 0},
      {"Nothing", Texts::Inval, "", 0},
  };
  for (const Case& c : cases) {
    Texts::Scanner S;
    Tavlin::OpenScanner(S, c.key);
    EXPECT_EQ(S.class_, c.cls) << c.key;
    if (c.cls == Texts::Name || c.cls == Texts::String) EXPECT_STREQ(S.s, c.s) << c.key;
    if (c.cls == Texts::Int) EXPECT_EQ(S.i, c.i) << c.key;
  }
  // The caller scans on through the group.
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "System.InitCommands");
  Texts::Scan(S);
  EXPECT_STREQ(S.s, "Two");
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Char);
  EXPECT_EQ(S.c, '}');
}

}  // namespace
