// The viewer system in the real program's process: tracks and viewers, menu
// viewers dragged with scripted mouse steps, the marker, blanking, tasks,
// command calls and the configuration text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/ViewerFixture.hpp"
#include "kernel/Displays.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Modules.hpp"
#include "kernel/QyxPal.hpp"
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
  int modifySeen = 0;   // every ModifyMsg that reached the frame, for it or not
  int locateSeen = 0;
  Objects::Object model = nullptr;  // answered to a LinkMsg get "Model"
  bool locates = false;  // answers a LocateMsg inside it with itself
  std::string* events = nullptr;  // T a track with keys, K a typed character
};

void PaintHandle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = static_cast<PaintFrame*>(obj);
  if (auto* copy = AS<Objects::CopyMsg*>(&M)) {
    auto* C = new PaintFrame(*F);
    C->stamp = copy->stamp;  // which message made it
    C->next = nullptr;
    copy->obj = C;
  } else if (auto* link = AS<Objects::LinkMsg*>(&M)) {
    if (link->id == Objects::get && STREQ(link->name, "Model") && F->model != nullptr) {
      link->obj = F->model;
      link->res = 0;
    }
  } else if (auto* loc = AS<Display::LocateMsg*>(&M)) {
    ++F->locateSeen;
    if (F->locates && loc->loc == nullptr && F->X <= loc->X && loc->X < F->X + F->W &&
        F->Y <= loc->Y && loc->Y < F->Y + F->H) {
      loc->loc = F;
      loc->res = 0;
    }
  } else if (auto* mod = AS<Display::ModifyMsg*>(&M)) {
    ++F->modifySeen;
    if (mod->F != F) return;
    ++F->modifies;
    F->Y = mod->Y;
    F->H = mod->H;
    if (F->H > 0) Display::ReplConst(F->colour, F->X, F->Y, F->W, F->H, Display::replace);
  } else if (auto* c = AS<Display::ControlMsg*>(&M)) {
    if (c->id == Display::restore) ++F->restores;
    if (c->id == Display::suspend) ++F->suspends;
  } else if (auto* in = AS<Tavlin::InputMsg*>(&M)) {
    if (in->id == Tavlin::track && in->keys != 0) {
      ++F->tracks;
      if (F->events != nullptr) *F->events += 'T';
    }
    if (in->id == Tavlin::consume && F->events != nullptr) *F->events += 'K';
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
  if (TestSupport::RunInNewProcess()) return;  // the screen as the start-up leaves it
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
  N.id = Tavlin::mark;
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

// Puts the ring of background tasks back as it was when made, so that the
// collector's task runs again in later tests of the process.
struct KeepTasks {
  std::vector<Tavlin::Task, traceable_allocator<Tavlin::Task>> ring;
  KeepTasks() {
    if (Tavlin::Task t = Tavlin::NextTask) {
      do {
        ring.push_back(t);
        t = t->next;
      } while (t != Tavlin::NextTask);
    }
  }
  ~KeepTasks() {
    while (Tavlin::NextTask != nullptr) Tavlin::Remove(Tavlin::NextTask);
    for (Tavlin::Task t : ring) Tavlin::Install(t);
  }
};

int dueRuns, lateRuns;
void Due(Tavlin::Task) { ++dueRuns; }
void Late(Tavlin::Task) { ++lateRuns; }

TEST_F(ViewerSystem, TasksTakeTurnsOnIdlePasses) {
  Start("wait 40\nclose\n");
  KeepTasks keep;
  dueRuns = lateRuns = 0;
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
  if (auto* a = AS<Objects::AttrMsg*>(&M)) {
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
BOOLEAN ParTGenerators(const char* name) {
  static const char* const generators[] = {"Check"};
  return GeneratorLookup(name, generators);
}

TEST_F(ViewerSystem, GeneratorsFromStoredDataSeeNoParameters) {
  Start();
  Runtime::Register("ParT", &ParTCommands, &ParTGenerators);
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

// An object that claims an ordinary command as its generator and stores three
// bytes of its own.
struct Impostor : Objects::ObjDesc {};
void ImpostorHandle(Objects::Object, Objects::ObjMsg& M) {
  if (auto* a = AS<Objects::AttrMsg*>(&M)) {
    if (a->id == Objects::get && STREQ(a->name, "Gen")) {
      COPY("System.Watch", a->s);
      a->class_ = Objects::String;
      a->res = 0;
    }
  } else if (auto* f = AS<Objects::FileMsg*>(&M)) {
    if (f->id == Objects::store) Files::WriteBytes(f->R, reinterpret_cast<const BYTE*>("abc"), 3);
  }
}

TEST_F(ViewerSystem, StoredTextNamingAnOrdinaryCommandDoesNotRunIt) {
  Start();
  auto* it = new Impostor();
  it->handle = &ImpostorHandle;
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, it);
  Texts::Text T = TextOf("");
  Texts::Append(T, W.buf);
  Files::File f = Files::New("Watch.Text");
  LONGINT len = 0;
  Texts::Store(T, f, 0, len);
  Files::Register(f);

  LONGINT logLen = Tavlin::Log->len;
  Texts::Text U = new Texts::TextDesc();
  Texts::Open(U, "Watch.Text");
  Texts::Scanner S;
  Texts::OpenScanner(S, U, 0);
  Texts::Scan(S);
  ASSERT_EQ(S.class_, Texts::Object);
  auto* d = AS<Objects::Dummy>(S.obj);
  ASSERT_NE(d, nullptr);  // loaded as if its module were missing
  EXPECT_STREQ(d->genName, "System.Watch");
  ASSERT_EQ(d->dataLen, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->data), 3), "abc");
  EXPECT_EQ(Chars(Tavlin::Log).find("System.Watch"), std::string::npos);
  EXPECT_EQ(Tavlin::Log->len, logLen);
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
    if (c.cls == Texts::Name || c.cls == Texts::String) {
      EXPECT_STREQ(S.s, c.s) << c.key;
    }
    if (c.cls == Texts::Int) {
      EXPECT_EQ(S.i, c.i) << c.key;
    }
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

// Keys are found from the entries met before, at every level: every order of
// looking them up gives what a lookup from the start of the text gives, also
// once the text was read again with other entries of the same length.
TEST_F(ViewerSystem, ConfigurationKeysInAnyOrderAndAfterTheTextChanged) {
  const char* config =
      "AB = 8\n"
      "A = 1\n"
      "B = { C = 2 A = 9 { x } K = 6 C = 7 }\n"
      "A = 3\n"
      "D = { E = { F = 4 } H = { } }\n"
      "M = 2\n"
      "Odd = a b\n"
      "G = 5\n";
  Start("", config);
  struct Case {
    const char* key;
    INTEGER cls;
    LONGINT i;
  } cases[] = {
      {"D.E.F", Texts::Int, 4},  {"A", Texts::Int, 1},     {"B.A", Texts::Int, 9},
      {"G", Texts::Inval, 0},  // behind the two-token value
      {"B.C", Texts::Int, 2},    {"Q", Texts::Inval, 0},   {"D.E", Texts::Name, 0},
      {"B.K", Texts::Int, 6},  // behind a group without a name
      {"B.Q", Texts::Inval, 0},  {"D.Q", Texts::Inval, 0}, {"D.E.Q", Texts::Inval, 0},
      {"D.H.F", Texts::Inval, 0}, {"A.B", Texts::Inval, 0}, {"D.E.F.G", Texts::Inval, 0},
      {"B..C", Texts::Inval, 0}, {".A", Texts::Inval, 0},    {"AB", Texts::Int, 8},
      {"M", Texts::Int, 2},
  };
  auto check = [](const Case& c, const char* when) {
    Texts::Scanner S;
    Tavlin::OpenScanner(S, c.key);
    EXPECT_EQ(S.class_, c.cls) << c.key << " " << when;
    if (c.cls == Texts::Int) {
      EXPECT_EQ(S.i, c.i) << c.key << " " << when;
    }
  };
  // A name missing from a group read to its end leaves the scanner where the
  // search through the group ends, the first time and the next.
  for (int time = 0; time < 2; ++time) {
    Texts::Scanner S;
    Tavlin::OpenScanner(S, "B.Q");
    EXPECT_EQ(S.class_, Texts::Inval);
    Texts::Scan(S);
    EXPECT_EQ(S.class_, Texts::Name) << time;
    EXPECT_STREQ(S.s, "A") << time;
    Tavlin::OpenScanner(S, "Q");  // stops on "G", behind the two-token value
    EXPECT_EQ(S.class_, Texts::Inval);
    Texts::Scan(S);
    EXPECT_EQ(S.class_, Texts::Char) << time;
    EXPECT_EQ(S.c, '=') << time;
  }
  Texts::Open(Tavlin::conftext, "Tavlin.Text");
  // Each order starts on a text read anew, with nothing met before.
  auto readAgain = [] { Texts::Open(Tavlin::conftext, "Tavlin.Text"); };
  for (const Case& c : cases) check(c, "in order");
  readAgain();
  for (int i = int(std::size(cases)) - 1; i >= 0; --i) check(cases[i], "in reverse");
  for (unsigned seed = 1; seed <= 4; ++seed) {
    readAgain();
    std::vector<Case> order(std::begin(cases), std::end(cases));
    std::mt19937 rng(seed);
    std::shuffle(order.begin(), order.end(), rng);
    for (const Case& c : order) check(c, "shuffled");
  }
  // The same length, other entries: nothing of the old text is found.
  std::string other = config;
  other.replace(other.find("\nA = 1"), 6, "\nH = 1");
  other.replace(other.find("D = {"), 5, "R = {");
  Files::File f = Files::New("Tavlin.Text");
  Files::Rider R{};
  Files::Set(R, f, 0);
  for (char ch : other) Files::Write(R, ch);
  Files::Register(f);
  Texts::Open(Tavlin::conftext, "Tavlin.Text");
  ASSERT_EQ(Tavlin::conftext->len, LONGINT(std::strlen(config)));
  check({"A", Texts::Int, 3}, "after the change");
  check({"D.E.F", Texts::Inval, 0}, "after the change");
  check({"R.E.F", Texts::Int, 4}, "after the change");
  check({"H", Texts::Int, 1}, "after the change");
}

Viewers::Track UserTrack() { return static_cast<Viewers::Track>(Viewers::FillerTrack->next); }
Viewers::Track SystemTrack() { return static_cast<Viewers::Track>(UserTrack()->next); }
Viewers::Viewer FillerOf(Viewers::Track T) { return static_cast<Viewers::Viewer>(T->dsc); }
PaintFrame* MainOf(Viewers::Viewer V) { return static_cast<PaintFrame*>(V->dsc->next); }

TEST_F(ViewerSystem, ATrackOpenedOverOthersCoversThemUntilItCloses) {
  if (TestSupport::RunInNewProcess()) return;  // the tracks stay changed for the rest of the run
  Start();
  Viewers::Track user = UserTrack(), sys = SystemTrack();
  MenuViewers::Viewer v1 = OpenMenuViewer(0, 400);
  MenuViewers::Viewer v2 = OpenMenuViewer(640, 300, 3, 7);
  // A track over the whole screen covers both tracks.
  Tavlin::OpenTrack(0, 1024);
  auto* T = static_cast<Viewers::Track>(Viewers::FillerTrack->next);
  ASSERT_NE(T, user);
  EXPECT_EQ(T->X, 0);
  EXPECT_EQ(T->W, 1024);
  EXPECT_EQ(T->H, 768);
  EXPECT_EQ(T->under, user);
  EXPECT_EQ(user->next, sys);
  EXPECT_EQ(sys->next, nullptr);
  EXPECT_EQ(T->next, Viewers::FillerTrack);
  EXPECT_EQ(v1->state, -2);
  EXPECT_EQ(v2->state, -2);
  EXPECT_EQ(FillerOf(user)->state, -1);
  EXPECT_EQ(MainOf(v1)->H, 0);  // suspended
  EXPECT_EQ(Viewers::This(100, 100), FillerOf(T));
  // A broadcast no longer reaches the covered viewers.
  Tavlin::InputMsg in{};
  in.id = Tavlin::track;
  in.keys = SETOF(Input::left);
  in.X = 100;
  in.Y = 100;
  Display::Broadcast(in);
  EXPECT_EQ(MainOf(v1)->tracks, 0);
  EXPECT_EQ(MainOf(v2)->tracks, 0);
  EXPECT_TRUE(Tavlin::Mouse.on);  // the covering track's filler drew the arrow
  Tavlin::FadeCursor(Tavlin::Mouse);

  // Closing the only viewer of the covering track brings the others back.
  MenuViewers::Viewer v3 = OpenMenuViewer(100, 500, 3, 9);
  EXPECT_EQ(v3->W, 1024);
  EXPECT_EQ(Pixel(800, 100), Palette(9));
  Viewers::Close(v3);
  EXPECT_EQ(v3->state, 0);
  EXPECT_EQ(FillerOf(T)->state, 0);
  EXPECT_EQ(Viewers::FillerTrack->next, user);
  EXPECT_EQ(sys->next, Viewers::FillerTrack);
  EXPECT_EQ(user->under, nullptr);
  EXPECT_EQ(v1->state, 2);
  EXPECT_EQ(v2->state, 2);
  EXPECT_EQ(FillerOf(sys)->state, 1);
  EXPECT_EQ(MainOf(v1)->H, 400 - 17);
  EXPECT_EQ(Pixel(300, 100), Palette(5));
  EXPECT_EQ(Pixel(800, 100), Palette(7));
  EXPECT_EQ(Pixel(800, 500), Palette(12));

  // A track over the system track alone, closed by CloseTrack.
  Tavlin::OpenTrack(700, 10);
  Viewers::Track S = static_cast<Viewers::Track>(user->next);
  EXPECT_EQ(S->X, 640);
  EXPECT_EQ(S->W, 384);
  EXPECT_EQ(S->under, sys);
  EXPECT_EQ(v1->state, 2);
  EXPECT_EQ(v2->state, -2);
  Viewers::CloseTrack(100);  // the user track covers nothing: nothing happens
  EXPECT_EQ(user->next, S);
  Viewers::CloseTrack(700);
  EXPECT_EQ(FillerOf(S)->state, 0);
  EXPECT_EQ(user->next, sys);
  EXPECT_EQ(v2->state, 2);
  EXPECT_EQ(MainOf(v2)->restores, 3);  // opened, uncovered twice
  EXPECT_EQ(Pixel(800, 100), Palette(7));
}

// Keys typed while a frame tracks the mouse come from a queue of the test's own.
std::string pendingKeys;
PAL_pending_keys_t palPending;
PAL_next_key_t palNext;
int TestPending() { return static_cast<int>(pendingKeys.size()) + palPending(); }
int TestNextKey() {
  if (pendingKeys.empty()) return palNext();
  int k = static_cast<unsigned char>(pendingKeys[0]);
  pendingKeys.erase(0, 1);
  return k;
}
std::string events;
void TrackAndType(Objects::Object obj, Objects::ObjMsg& M) {
  PaintHandle(obj, M);
  // The second tracking message of the episode comes with a key typed.
  if (auto* in = AS<Tavlin::InputMsg*>(&M))
    if (in->id == Tavlin::track && in->keys != 0 && events == "TT") pendingKeys = "x";
}

TEST_F(ViewerSystem, AKeyTypedWhileTheMouseIsTrackedEndsTheEpisode) {
  Start(
      "mouse 100 100 L\n"
      "mouse 100 101 L\n"
      "mouse 100 102 L\n"
      "mouse 100 103 L\n"
      "mouse 100 104 L\n"
      "mouse 100 104\n"
      "wait 2\n"
      "close\n");
  events.clear();
  pendingKeys.clear();
  palPending = QyxPal::pending_keys;
  palNext = QyxPal::next_key;
  QyxPal::pending_keys = &TestPending;
  QyxPal::next_key = &TestNextKey;
  PaintFrame* main = NewPaint(5);
  main->handle = &TrackAndType;
  main->events = &events;
  MenuViewers::New(NewPaint(3), main, 16, 0, 300);
  Tavlin::Loop();
  QyxPal::pending_keys = palPending;
  QyxPal::next_key = palNext;
  // No tracking message between the key and its delivery; then tracking goes on.
  // The step read when the key came is not tracked; the two after it are.
  EXPECT_EQ(events, "TTKTT");
}

int ranA, ranB, ranC;
void RunA(Tavlin::Task) { ++ranA; }
void RunB(Tavlin::Task) { ++ranB; }
void RunC(Tavlin::Task) { ++ranC; }

TEST_F(ViewerSystem, RemovingTheNextTaskMakesItsSuccessorNext) {
  Start("wait 6\nclose\n");
  KeepTasks keep;
  ranA = ranB = ranC = 0;
  Tavlin::Remove(Tavlin::GCTask);
  EXPECT_EQ(Tavlin::NextTask, nullptr);
  Tavlin::Task a = new Tavlin::TaskDesc(), b = new Tavlin::TaskDesc(), c = new Tavlin::TaskDesc();
  a->handle = &RunA;
  b->handle = &RunB;
  c->handle = &RunC;
  Tavlin::Install(a);
  Tavlin::Install(b);
  Tavlin::Install(c);
  EXPECT_EQ(Tavlin::NextTask, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(c->next, a);
  Tavlin::Remove(a);
  EXPECT_EQ(Tavlin::NextTask, b);
  EXPECT_EQ(c->next, b);
  Tavlin::Remove(a);  // not in the ring: nothing happens
  EXPECT_EQ(Tavlin::NextTask, b);
  EXPECT_EQ(b->next, c);
  Tavlin::Loop();
  EXPECT_EQ(ranA, 0);
  EXPECT_GE(ranB, 2);
  EXPECT_GE(ranC, 2);
  Tavlin::Remove(b);
  Tavlin::Remove(c);
  EXPECT_EQ(Tavlin::NextTask, nullptr);
}

std::vector<int> waits;
void NoteWait(int ms) { waits.push_back(ms); }
int runs;
void StaysDue(Tavlin::Task) { ++runs; }
void Every50(Tavlin::Task t) {
  ++runs;
  t->time = Tavlin::Time() + 50;
}

// An idle pass of the loop asks the layer to wait until the next task is
// due: at most a second, nothing while a task is due, and a pace of 10 ms
// for a task that stays due after its run (it asks for every pass).
TEST_F(ViewerSystem, IdlePassesWaitUntilATaskIsDue) {
  const struct {
    const char* ring;
    LONGINT dueIn;  // the task's time from now; no task when negative
    Tavlin::Handler handle;
    int least, most;  // the waits asked for (a pass held up by the host may find a task due)
    bool runs;
  } cases[] = {
      {"no task", -1, nullptr, 1000, 1000, false},
      {"a task far ahead", 100000, &StaysDue, 1000, 1000, false},
      {"a task in 500 ms", 500, &StaysDue, 0, 500, false},
      {"a task due that stays due", 0, &StaysDue, 0, 10, true},
      {"a task due that sets itself 50 ms ahead", 0, &Every50, 0, 50, true},
  };
  for (const auto& c : cases) {
    Start("wait 10\nclose\n");
    KeepTasks keep;
    Tavlin::Remove(Tavlin::GCTask);
    if (c.dueIn >= 0) {
      auto* t = new Tavlin::TaskDesc();
      t->handle = c.handle;
      t->time = c.dueIn == 0 ? 0 : Tavlin::Time() + c.dueIn;
      Tavlin::Install(t);
    }
    runs = 0;
    waits.clear();
    PAL_wait_events_t layer = QyxPal::wait_events;
    QyxPal::wait_events = &NoteWait;
    Tavlin::Loop();
    QyxPal::wait_events = layer;
    ASSERT_GE(waits.size(), 5u) << c.ring;
    EXPECT_GE(*std::min_element(waits.begin(), waits.end()), c.least) << c.ring;
    EXPECT_LE(*std::max_element(waits.begin(), waits.end()), c.most) << c.ring;
    EXPECT_GT(*std::max_element(waits.begin(), waits.end()), 0) << c.ring << ": the loop spins";
    EXPECT_EQ(runs > 0, c.runs) << c.ring;
  }
}

TEST_F(ViewerSystem, SystemViewersArePlacedByTheTallestViewer) {
  Start();
  // Each case: the tops of the viewers of the system track from the bottom
  // up, and where the next system viewer goes.
  struct Case {
    const char* rule;
    std::vector<int> tops;
    int y;
  } cases[] = {
      {"1 a filler of 96 rows or more", {672}, 768},
      {"1 an empty track", {}, 768},
      {"2 a viewer of 692 rows or more", {700}, 512},
      {"3 a viewer of 436 rows or more", {450, 700}, 256},
      {"4 a viewer of 180 rows or more", {100, 290, 480, 700}, 480 + 153},
      {"5 the tallest is not the bottom one", {100, 260, 420, 580, 700}, 100 + 80},
      {"5 the bottom one of 153 rows or more", {170, 330, 490, 650, 700}, 85},
      {"6 the tallest above the bottom one", {150, 290, 430, 570, 700}, 150 + 70},
  };
  for (const Case& c : cases) {
    std::vector<MenuViewers::Viewer> open;
    for (int top : c.tops) open.push_back(OpenMenuViewer(640, static_cast<INTEGER>(top)));
    EXPECT_EQ(Tavlin::SY(700), c.y) << c.rule;
    INTEGER X = 0, Y = 0;
    Tavlin::AllocateSystemViewer(1500, X, Y);
    EXPECT_EQ(X, 1024 + 640) << c.rule;  // the system track of the second screen
    for (auto it = open.rbegin(); it != open.rend(); ++it) Viewers::Close(*it);
    EXPECT_EQ(FillerOf(SystemTrack())->H, 768) << c.rule;
  }
}

TEST_F(ViewerSystem, AModifyMessageForOneFrameReachesOnlyTheOther) {
  Start();
  MenuViewers::Viewer v = OpenMenuViewer(0, 300);
  auto* menu = static_cast<PaintFrame*>(v->dsc);
  PaintFrame* main = MainOf(v);
  for (Display::Frame target : {static_cast<Display::Frame>(menu), static_cast<Display::Frame>(main)}) {
    int menuSeen = menu->modifySeen, mainSeen = main->modifySeen;
    Display::ModifyMsg M{};
    M.F = target;
    M.id = Display::extend;
    M.Y = target->Y;
    M.H = target->H;
    v->handle(v, M);
    EXPECT_EQ(menu->modifySeen - menuSeen, target == menu ? 0 : 1);
    EXPECT_EQ(main->modifySeen - mainSeen, target == main ? 0 : 1);
  }
  // A message for some other frame reaches both.
  int menuSeen = menu->modifySeen, mainSeen = main->modifySeen;
  Display::ModifyMsg M{};
  M.F = NewPaint(1);
  v->handle(v, M);
  EXPECT_EQ(menu->modifySeen - menuSeen, 1);
  EXPECT_EQ(main->modifySeen - mainSeen, 1);
}

TEST_F(ViewerSystem, ALowViewerShowsOnlyItsMenuFrame) {
  Start();
  // Opened at menuH + 1 rows.
  MenuViewers::Viewer low = OpenMenuViewer(0, 17, 3, 5);
  EXPECT_EQ(low->H, 17);
  EXPECT_EQ(low->dsc->Y, 1);
  EXPECT_EQ(low->dsc->H, 15);
  EXPECT_EQ(MainOf(low)->H, 0);
  EXPECT_EQ(MainOf(low)->Y, 1);
  for (int y = 1; y < 16; ++y) EXPECT_EQ(Pixel(300, y), Palette(3)) << y;
  EXPECT_EQ(Pixel(300, 0), Palette(MenuViewers::DarkFrame));
  EXPECT_EQ(Pixel(300, 16), Palette(MenuViewers::LightFrame));
  // Reduced to menuH + 1 rows by a viewer opened below it.
  MenuViewers::Viewer v = OpenMenuViewer(0, 300, 4, 6);
  MenuViewers::Viewer below = OpenMenuViewer(0, 283, 8, 9);
  EXPECT_EQ(v->Y, 283);
  EXPECT_EQ(v->H, 17);
  EXPECT_EQ(v->dsc->Y, 284);
  EXPECT_EQ(v->dsc->H, 15);
  EXPECT_EQ(MainOf(v)->H, 0);
  EXPECT_EQ(MainOf(v)->Y, 284);
  EXPECT_EQ(Pixel(300, 290), Palette(4));
  EXPECT_EQ(Pixel(300, 283), Palette(MenuViewers::DarkFrame));
  EXPECT_EQ(Pixel(300, 200), Palette(9));
  (void)below;
}

TEST_F(ViewerSystem, TheFillerHandler) {
  Start();
  OpenMenuViewer(0, 400);
  Viewers::Viewer fil = FillerOf(UserTrack());
  ASSERT_EQ(fil->Y, 400);
  auto paint = [&] { Display::ReplConst(3, 0, 0, 640, 768, Display::replace); };
  // Tracking draws the arrow, a mark inside draws the star, one outside nothing.
  Tavlin::InputMsg in{};
  in.id = Tavlin::track;
  in.X = 100;
  in.Y = 600;
  fil->handle(fil, in);
  EXPECT_TRUE(Tavlin::Mouse.on);
  EXPECT_EQ(Tavlin::Mouse.X, 100);
  EXPECT_EQ(Tavlin::Mouse.Y, 600);
  Tavlin::ControlMsg mark{};
  mark.id = Tavlin::mark;
  mark.X = 100;
  mark.Y = 300;  // below the filler
  fil->handle(fil, mark);
  EXPECT_FALSE(Tavlin::Pointer.on);
  mark.Y = 500;
  fil->handle(fil, mark);
  EXPECT_TRUE(Tavlin::Pointer.on);
  EXPECT_EQ(Tavlin::Pointer.Y, 500);
  Tavlin::FadeCursor(Tavlin::Mouse);
  Tavlin::FadeCursor(Tavlin::Pointer);

  // Restore fills the whole filler and first removes the marks over it.
  paint();
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, 300, 600);
  Display::ControlMsg restore{};
  restore.id = Display::restore;
  fil->handle(fil, restore);
  EXPECT_FALSE(Tavlin::Pointer.on);
  EXPECT_EQ(Pixel(300, 600), Palette(12));
  EXPECT_EQ(Pixel(300, 400), Palette(12));
  EXPECT_EQ(Pixel(300, 399), Palette(3));
  Display::ControlMsg suspend{};
  suspend.id = Display::suspend;
  paint();
  fil->handle(fil, suspend);
  EXPECT_EQ(Pixel(300, 600), Palette(3));

  // Extend fills only the strip gained below; other modifications do nothing.
  paint();
  Display::ModifyMsg grow{};
  grow.F = fil;
  grow.id = Display::extend;
  grow.Y = 300;
  grow.H = 468;
  fil->handle(fil, grow);
  EXPECT_EQ(Pixel(300, 300), Palette(12));
  EXPECT_EQ(Pixel(300, 399), Palette(12));
  EXPECT_EQ(Pixel(300, 299), Palette(3));
  EXPECT_EQ(Pixel(300, 400), Palette(3));
  paint();
  grow.F = nullptr;
  fil->handle(fil, grow);
  Display::ModifyMsg reduce{};
  reduce.F = fil;
  reduce.id = Display::reduce;
  reduce.Y = 500;
  reduce.H = 268;
  fil->handle(fil, reduce);
  EXPECT_EQ(Pixel(300, 350), Palette(3));
  EXPECT_EQ(Pixel(300, 600), Palette(3));

  // Display of the whole frame, addressed to it or to everyone.
  Display::DisplayMsg show{};
  show.id = Display::full;
  show.F = NewPaint(1);
  fil->handle(fil, show);
  EXPECT_EQ(Pixel(300, 600), Palette(3));
  show.F = fil;
  fil->handle(fil, show);
  EXPECT_EQ(Pixel(300, 600), Palette(12));
  EXPECT_EQ(Pixel(300, 399), Palette(3));
  paint();
  show.F = nullptr;
  show.id = Display::area;  // not answered
  fil->handle(fil, show);
  EXPECT_EQ(Pixel(300, 600), Palette(3));
  show.id = Display::full;
  fil->handle(fil, show);
  EXPECT_EQ(Pixel(300, 600), Palette(12));
  // Other objects than viewers are left alone.
  Tavlin::HandleFiller(NewPaint(1), restore);
}

TEST_F(ViewerSystem, TheMarkedTextIsTheModelOfTheMarkedFrame) {
  Start();
  MenuViewers::Viewer v = OpenMenuViewer(0, 300);
  auto* menu = static_cast<PaintFrame*>(v->dsc);
  PaintFrame* main = MainOf(v);
  Texts::Text T1 = TextOf("main"), T2 = TextOf("menu");
  Tavlin::OpenCursor(Tavlin::Pointer);
  Tavlin::Pointer.X = 100;
  Tavlin::Pointer.Y = 295;  // in the menu bar
  // No frame answers the locate message and the main frame has no model.
  EXPECT_EQ(Tavlin::MarkedFrame(), nullptr);
  EXPECT_EQ(Tavlin::MarkedText(), nullptr);
  // The viewer's second frame is asked when no frame is located.
  main->model = T1;
  EXPECT_EQ(Tavlin::MarkedText(), T1);
  // The located frame is asked when there is one.
  menu->locates = true;
  EXPECT_EQ(Tavlin::MarkedFrame(), menu);
  EXPECT_EQ(Tavlin::MarkedText(), nullptr);
  menu->model = T2;
  EXPECT_EQ(Tavlin::MarkedText(), T2);
  // A model that is no text is no marked text.
  menu->model = NewPaint(1);
  EXPECT_EQ(Tavlin::MarkedText(), nullptr);
  // The marked viewer's frames are found whether or not the star is shown.
  EXPECT_FALSE(Tavlin::Pointer.on);
  EXPECT_EQ(Tavlin::MarkedViewer(), v);
  // Over the filler there is no text.
  Tavlin::Pointer.Y = 600;
  EXPECT_EQ(Tavlin::MarkedText(), nullptr);
}

TEST_F(ViewerSystem, GroupsAreSkippedWithTheirNestedGroups) {
  Start("",
        "A = { x { y { z } w } v = { } }\n"
        "B = { C = { D = 1 } E = { { } { F } } G = 3 Abcdefghijklmnopqrstuvwxyz01234 = 6 }\n"
        "H = 4\n"
        "Last = 5");
  struct Case {
    const char* key;
    INTEGER cls;
    LONGINT i;
  } cases[] = {
      {"B.G", Texts::Int, 3}, {"B.C.D", Texts::Int, 1}, {"H", Texts::Int, 4},
      {"Last", Texts::Int, 5},
      {"Last.X", Texts::Inval, 0},  // the text ends before the key is used up
      {"B.E.F", Texts::Inval, 0},   // a group where an entry was expected is skipped
      {"B.CC", Texts::Inval, 0},
      {"B.Abcdefghijklmnopqrstuvwxyz01234", Texts::Int, 6},
      {"B.Abcdefghijklmnopqrstuvwxyz0123456789", Texts::Inval, 0},  // longer than the name
  };
  for (const Case& c : cases) {
    Texts::Scanner S;
    Tavlin::OpenScanner(S, c.key);
    EXPECT_EQ(S.class_, c.cls) << c.key;
    if (c.cls == Texts::Int) {
      EXPECT_EQ(S.i, c.i) << c.key;
    }
  }
  // SkipGroup stops on the matching brace, or at the end of an open group.
  Texts::Scanner S;
  Texts::OpenScanner(S, TextOf("{ a { b { } c } d } e"), 0);
  Texts::Scan(S);
  Tavlin::SkipGroup(S);
  EXPECT_EQ(S.class_, Texts::Char);
  EXPECT_EQ(S.c, '}');
  Texts::Scan(S);
  EXPECT_STREQ(S.s, "e");
  Texts::OpenScanner(S, TextOf("{ a { b } c"), 0);
  Texts::Scan(S);
  Tavlin::SkipGroup(S);
  EXPECT_TRUE(S.eot);
}

TEST_F(ViewerSystem, WithoutAPaletteFileOnlyEntry15IsBlack) {
  if (TestSupport::RunInNewProcess()) return;  // the palette is read at start-up
  // An application directory of its own, with the platform layer and the
  // fonts but no palette. The platform layer is copied, as it finds the
  // application directory by its own real path.
  std::string app = TestSupport::MakeTempDir();
  std::string link = "cp " TAVLIN_HEADLESS_DIR "/Pal.so '" + app + "/' && for f in " TAVLIN_HEADLESS_DIR
                     "/*.Fnt; do ln -s \"$f\" '" + app + "/'; done";
  ASSERT_EQ(std::system(link.c_str()), 0);
  COPY(app.c_str(), Runtime::appDir);
  Start();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Palette(i), i == 15 ? 0u : 0xFFFFFFu) << i;
  EXPECT_EQ(Pixel(300, 300), 0xFFFFFFu);
  std::string rm = "rm -rf '" + app + "'";
  EXPECT_EQ(std::system(rm.c_str()), 0);
}

TEST_F(ViewerSystem, ABroadcastStopsAtTheReceiverThatAnswers) {
  Start();
  MenuViewers::Viewer v1 = OpenMenuViewer(0, 300);
  MenuViewers::Viewer v2 = OpenMenuViewer(0, 500);
  MenuViewers::Viewer v3 = OpenMenuViewer(640, 300);
  MainOf(v1)->locates = true;
  Display::LocateMsg L{};
  L.X = 100;
  L.Y = 100;
  Display::Broadcast(L);
  EXPECT_EQ(L.res, 0);
  EXPECT_EQ(L.loc, MainOf(v1));
  EXPECT_EQ(MainOf(v2)->locateSeen, 0);
  EXPECT_EQ(MainOf(v3)->locateSeen, 0);
  EXPECT_EQ(Viewers::bcLev, 0);
  EXPECT_EQ(Viewers::bcF, nullptr);
  // Without an answer every viewer is asked.
  L = Display::LocateMsg{};
  L.X = 100;
  L.Y = 450;
  Display::Broadcast(L);
  EXPECT_EQ(L.res, -32768);
  EXPECT_EQ(MainOf(v3)->locateSeen, 1);
}

TEST_F(ViewerSystem, WhereAClickOnAMenuViewerGoes) {
  Start();
  MenuViewers::Viewer v = OpenMenuViewer(0, 300);
  auto* menu = static_cast<PaintFrame*>(v->dsc);
  PaintFrame* main = MainOf(v);
  struct Case {
    INTEGER y;
    int menuTracks, mainTracks;
    const char* where;
  } cases[] = {
      {0, 0, 0, "the bottom row"},
      {100, 0, 1, "the main area"},
      {284, 1, 0, "the lower part of the menu bar"},
      {295, 1, 0, "the upper part of the menu bar without the left key"},
      {299, 0, 0, "the top row"},
  };
  for (const Case& c : cases) {
    int m0 = menu->tracks, n0 = main->tracks;
    Tavlin::FadeCursor(Tavlin::Mouse);
    Tavlin::InputMsg in{};
    in.id = Tavlin::track;
    in.keys = SETOF(Input::middle);
    in.X = 100;
    in.Y = c.y;
    v->handle(v, in);
    EXPECT_EQ(menu->tracks - m0, c.menuTracks) << c.where;
    EXPECT_EQ(main->tracks - n0, c.mainTracks) << c.where;
    if (c.menuTracks + c.mainTracks == 0) {
      EXPECT_TRUE(Tavlin::Mouse.on) << c.where;
    }
  }
}

TEST_F(ViewerSystem, DrawingACursorTwiceInOnePlaceDrawsItOnce) {
  Start();
  uint32_t grey = Palette(12);
  auto changed = [&](int x0, int y0) {
    int n = 0;
    for (int y = y0; y < y0 + 15; ++y)
      for (int x = x0; x < x0 + 15; ++x) n += Pixel(x, y) != grey;
    return n;
  };
  Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, 300, 300);
  int drawn = changed(300, 286);
  EXPECT_GT(drawn, 10);
  Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, 300, 300);
  EXPECT_EQ(changed(300, 286), drawn);
  // The same place with another marker draws that one instead.
  Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Star, 300, 300);
  EXPECT_GT(changed(293, 293), 10);
  Tavlin::FadeCursor(Tavlin::Mouse);
  EXPECT_EQ(changed(293, 293), 0);
  EXPECT_EQ(changed(300, 286), 0);
  // The star stays inside the screen at its corners.
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, 1023, 767);
  EXPECT_GT(changed(1009, 753), 10);
  Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, 2, 3);
  EXPECT_EQ(changed(1009, 753), 0);
  EXPECT_GT(changed(0, 0), 10);
  // A new typing font of NIL is the default font.
  Tavlin::SetFont(nullptr);
  EXPECT_EQ(Tavlin::CurFnt, Fonts::Default);
  EXPECT_NE(Tavlin::CurFnt, nullptr);
}

TEST_F(ViewerSystem, DraggingTheTopEdgeUpKeepsTheMenuBarOfTheViewerAbove) {
  Start(
      "mouse 100 290 L\n"
      "mouse 100 700 L\n"
      "mouse 100 700\n"
      "wait 2\n"
      "close\n");
  MenuViewers::Viewer v = OpenMenuViewer(0, 300, 3, 5);
  MenuViewers::Viewer above = OpenMenuViewer(0, 500, 4, 6);
  Tavlin::Loop();
  EXPECT_EQ(v->H, 500 - 17);
  EXPECT_EQ(v->dsc->Y, 500 - 17 - 16);
  EXPECT_EQ(MainOf(v)->H, 500 - 17 - 17);
  EXPECT_EQ(above->Y, 500 - 17);
  EXPECT_EQ(above->H, 17);
  EXPECT_EQ(MainOf(above)->H, 0);
  EXPECT_EQ(Pixel(300, 400), Palette(5));
  EXPECT_EQ(Pixel(300, 490), Palette(4));
}

TEST_F(ViewerSystem, MovingAViewerOntoItsOwnMenuBarKeepsItInPlace) {
  Start(
      "mouse 100 290 L\n"
      "mouse 100 292 LM\n"
      "mouse 100 292\n"
      "wait 2\n"
      "close\n");
  MenuViewers::Viewer v = OpenMenuViewer(0, 300);
  MenuViewers::Viewer above = OpenMenuViewer(0, 500);
  Tavlin::Loop();
  EXPECT_EQ(v->state, 2);
  EXPECT_EQ(v->Y, 0);
  EXPECT_EQ(v->H, 300);
  EXPECT_EQ(above->Y, 300);
  EXPECT_EQ(above->H, 200);
}

TEST_F(ViewerSystem, MovingAViewerOntoAnotherMenuBarReplacesIt) {
  Start(
      "mouse 100 290 L\n"
      "mouse 100 292 LM\n"
      "mouse 700 395 LM\n"
      "mouse 700 395\n"
      "wait 2\n"
      "close\n");
  MenuViewers::Viewer v = OpenMenuViewer(0, 300, 3, 5);
  MenuViewers::Viewer above = OpenMenuViewer(0, 500);
  MenuViewers::Viewer other = OpenMenuViewer(640, 400, 4, 6);
  Tavlin::Loop();
  EXPECT_EQ(v->X, 640);
  EXPECT_EQ(v->Y, 0);
  EXPECT_EQ(v->H, 400);
  EXPECT_EQ(other->state, 0);
  Viewers::Viewer back = nullptr;
  Viewers::Recall(back);
  EXPECT_EQ(back, other);
  EXPECT_EQ(above->Y, 0);
  EXPECT_EQ(above->H, 500);
  EXPECT_EQ(Pixel(800, 200), Palette(5));
}

TEST_F(ViewerSystem, ACopyOfAMenuViewerHasCopiesOfItsFramesAndIsNotOpen) {
  Start();
  MenuViewers::Viewer v = OpenMenuViewer(0, 300, 3, 5);
  Objects::CopyMsg M{};
  M.id = Objects::deep;
  v->handle(v, M);
  auto* C = AS<MenuViewers::Viewer>(M.obj);
  ASSERT_NE(C, nullptr);
  EXPECT_NE(C, v);
  EXPECT_EQ(C->state, 0);
  EXPECT_EQ(C->menuH, 16);
  EXPECT_EQ(C->handle, v->handle);
  auto* menu = static_cast<PaintFrame*>(C->dsc);
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu, v->dsc);
  EXPECT_EQ(menu->colour, 3);
  auto* main = static_cast<PaintFrame*>(menu->next);
  ASSERT_NE(main, nullptr);
  EXPECT_NE(main, v->dsc->next);
  EXPECT_EQ(main->colour, 5);
  // One stamped message made both copies.
  EXPECT_NE(menu->stamp, 0);
  EXPECT_EQ(menu->stamp, main->stamp);
  EXPECT_EQ(Viewers::This(10, 10), v);
  // Opened, the copy shows the copied frames.
  Viewers::Open(C, 640, 500);
  Display::ControlMsg restore{};
  restore.id = Display::restore;
  C->handle(C, restore);
  EXPECT_EQ(Pixel(800, 100), Palette(5));
}

}  // namespace
