// The tile game: the layout, the generator and the deal, free and matching
// tiles, removing and putting back pairs, the mouse on the board with its
// double click and hints, copies, the commands, the document and its faces.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "games/Shanghai.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "tests/DesktopsFixture.hpp"

namespace {

using Shanghai::Frame;

class TileGame : public DesktopSystem {
 protected:
  void SetUp() override {
    DesktopSystem::SetUp();
    Shanghai::Body();
    oldSeed = Shanghai::seed;
    Shanghai::seed = 1;
    F = NewFrame();
  }
  void TearDown() override {
    Shanghai::seed = oldSeed;
    DesktopSystem::TearDown();
  }
  static Frame NewFrame() {
    Shanghai::New();
    return AS<Frame>(Objects::NewObj);
  }
  // Leaves only the tiles listed on the board.
  void Only(std::initializer_list<INTEGER> keep) {
    for (INTEGER t = 1; t <= Shanghai::nofTiles; ++t) F->tiles[t].present = false;
    for (INTEGER t : keep) F->tiles[t].present = true;
  }
  // The mouse pressed with keys at (at, at) in tile t, the middle by default,
  // and released there,
  // the frame at the screen's origin.
  void Click(INTEGER t, SET keys, INTEGER at = 32) {
    INTEGER X = INTEGER(3 + F->tiles[t].x + at), Y = INTEGER(3 + F->tiles[t].y + at);
    std::string k = IN(Input::right, keys) ? "R" : IN(Input::middle, keys) ? "M" : "L";
    std::string pos = std::to_string(X) + " " + std::to_string(Y);
    TestSupport::WriteFile("script", "mouse " + pos + " " + k + "\nmouse " + pos + "\n");
    ASSERT_NE(std::freopen("script", "r", stdin), nullptr);
    ReadScript();
    Tavlin::InputMsg M{};
    M.id = Tavlin::track;
    M.keys = keys;
    M.X = X;
    M.Y = Y;
    M.res = -1;
    Shanghai::Track(F, M);
  }
  LONGINT oldSeed = 1;
  Frame F = nullptr;
};

// ---------------------------------------------------------------------------
// Layout, generator and deal

TEST_F(TileGame, TheLayoutJoinsRowsLayersAndTheMiddleRowsEnds) {
  struct Case {
    INTEGER t, x, y, left, right, above, colour;
  } cases[] = {
      {1, 416, 224, 0, 0, 0, 243},     {2, 384, 192, 0, 3, 1, 228},    {5, 448, 256, 4, 0, 1, 228},
      {6, 320, 128, 0, 7, 0, 249},     {11, 384, 192, 10, 12, 2, 249}, {22, 256, 64, 0, 23, 0, 126},
      {29, 320, 128, 28, 30, 6, 126},  {58, 64, 0, 0, 59, 0, 79},      {88, 64, 192, 100, 89, 0, 79},
      {99, 768, 192, 98, 113, 0, 79},  {100, 0, 224, 0, 88, 0, 79},    {101, 64, 256, 100, 102, 0, 79},
      {112, 768, 256, 111, 113, 0, 79}, {113, 832, 224, 99, 114, 0, 79}, {114, 896, 224, 113, 0, 0, 79},
      {71, 256, 64, 70, 72, 22, 79},   {144, 768, 448, 143, 0, 0, 79},
  };
  for (const Case& c : cases) {
    const Shanghai::Tile& T = F->tiles[c.t];
    EXPECT_EQ(T.x, c.x) << c.t;
    EXPECT_EQ(T.y, c.y) << c.t;
    EXPECT_EQ(T.left, c.left) << c.t;
    EXPECT_EQ(T.right, c.right) << c.t;
    EXPECT_EQ(T.above, c.above) << c.t;
    EXPECT_EQ(T.colour, c.colour) << c.t;
  }
  EXPECT_EQ(F->tiles[0].x, -32768);
  EXPECT_FALSE(F->tiles[0].present);
  EXPECT_EQ(F->W, 966);
  EXPECT_EQ(F->H, 518);
}

TEST_F(TileGame, RandomIsTheMinimalStandardGenerator) {
  struct Case {
    LONGINT seed;
    INTEGER n, result;
    LONGINT next;
  } cases[] = {
      {1, 143, 0, 16807},
      {16807, 143, 18, 282475249},
      {2147483646, 10, 9, 2147466840},
      {0, 143, 0, 16807},  // a seed of 0 never sticks the generator
      {5, 0, 0, 84035},
  };
  for (const Case& c : cases) {
    Shanghai::seed = c.seed;
    EXPECT_EQ(Shanghai::Random(c.n), c.result) << c.seed;
    EXPECT_EQ(Shanghai::seed, c.next) << c.seed;
  }
}

TEST_F(TileGame, ADealUsesEveryFaceAsOftenAsItsGroupSaysAndTheSeedDecidesIt) {
  EXPECT_EQ(F->count, 144);
  std::map<INTEGER, int> faces;
  for (INTEGER t = 1; t <= 144; ++t) {
    EXPECT_TRUE(F->tiles[t].present) << t;
    ++faces[F->tiles[t].face];
  }
  for (INTEGER f = 32; f <= 73; ++f) EXPECT_EQ(faces[f], f <= 65 ? 4 : 1) << f;
  EXPECT_EQ(faces.size(), 42u);
  Shanghai::seed = 12345;
  Shanghai::NewGame(F);
  std::string a;
  for (INTEGER t = 1; t <= 144; ++t) a += char(F->tiles[t].face);
  Frame G = NewFrame();
  Shanghai::seed = 12345;
  Shanghai::NewGame(G);
  std::string b;
  for (INTEGER t = 1; t <= 144; ++t) b += char(G->tiles[t].face);
  EXPECT_EQ(a, b);
  Shanghai::NewGame(G);
  std::string c;
  for (INTEGER t = 1; t <= 144; ++t) c += char(G->tiles[t].face);
  EXPECT_NE(a, c);
}

// ---------------------------------------------------------------------------
// Rules

TEST_F(TileGame, FreeTiles) {
  struct Case {
    std::initializer_list<INTEGER> present;
    INTEGER t;
    bool free;
  } cases[] = {
      {{1, 2, 3, 4, 5}, 1, true},      {{1, 2, 3, 4, 5}, 2, false},   {{2, 3, 4, 5}, 3, true},
      {{47, 48, 49}, 48, false},       {{48, 49}, 48, true},          {{47, 48}, 48, true},
      {{100, 88, 101}, 100, true},     {{99, 113, 114}, 114, true},   {{99, 113, 114}, 113, false},
      {{113, 114}, 113, true},         {{88, 89, 100}, 88, false},    {{88, 89}, 88, true},
      {{29, 11, 6}, 29, false},        {{11}, 11, true},              {{}, 5, false},
  };
  for (const Case& c : cases) {
    Only(c.present);
    EXPECT_EQ(Shanghai::IsFree(F, c.t), c.free) << c.t;
  }
}

TEST_F(TileGame, MatchingFaces) {
  struct Case {
    INTEGER a, b;
    bool same;
  } cases[] = {{32, 32, true}, {32, 33, false}, {65, 65, true}, {65, 66, false}, {66, 67, true},
               {66, 69, true}, {69, 70, false}, {70, 73, true}, {73, 73, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(Shanghai::IsSame(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(Shanghai::IsSame(c.b, c.a), c.same) << c.b << " " << c.a;
  }
}

TEST_F(TileGame, FindingTilesAtAPointTakesTheTopOne) {
  EXPECT_EQ(Shanghai::FindTile(F, 0, 0, 416 + 10, 224 + 10), 1);
  EXPECT_EQ(Shanghai::FindTile(F, 0, 0, 384 + 2, 192 + 2), 2);  // beside tile 1
  EXPECT_EQ(Shanghai::GetTile(F, 0, 0, 384 + 2, 192 + 2), 145);  // under it
  EXPECT_EQ(Shanghai::FindTile(F, 0, 0, 10, 10), 145);           // no tile there
  EXPECT_EQ(Shanghai::GetTile(F, 0, 0, 10, 230), 100);
  F->tiles[1].present = false;
  EXPECT_EQ(Shanghai::GetTile(F, 0, 0, 384 + 2, 192 + 2), 2);
}

// ---------------------------------------------------------------------------
// Removing and putting back

TEST_F(TileGame, RemovingPairsToTheEndAndPuttingThemBack) {
  // Faces chosen so that the board clears from the top down in pairs.
  for (INTEGER t = 1; t <= 144; ++t) F->tiles[t].face = INTEGER(32 + (t - 1) / 2 % 34);
  Only({100, 114});
  F->count = 2;
  F->tiles[100].face = F->tiles[114].face = 40;
  for (INTEGER i = 2; i < 144; ++i) F->removed[i] = INTEGER(i);
  F->first = 100;
  F->second = 114;
  Shanghai::RemoveTiles(F, nullptr, 0, 0);
  EXPECT_EQ(F->count, 0);
  EXPECT_TRUE(F->over);
  EXPECT_EQ(F->first, 0);
  EXPECT_EQ(F->removed[0], 100);
  EXPECT_EQ(F->removed[1], 114);
  Shanghai::UndoMsg U{};
  U.F = F;
  F->handle(F, U);
  EXPECT_EQ(F->count, 2);
  EXPECT_FALSE(F->over);
  EXPECT_TRUE(F->tiles[100].present);
  EXPECT_TRUE(F->tiles[114].present);
  // Two free tiles that do not match end the game before the board is clear.
  F->tiles[114].face = 41;
  EXPECT_TRUE(Shanghai::IsOver(F));
}

TEST_F(TileGame, AFullBoardHasNothingToPutBack) {
  Shanghai::UndoMsg U{};
  U.F = F;
  F->handle(F, U);
  EXPECT_EQ(F->count, 144);
  F->count = 143;  // a damaged count never reads past the removed pairs
  F->handle(F, U);
  EXPECT_EQ(F->count, 143);
}

// ---------------------------------------------------------------------------
// The mouse

TEST_F(TileGame, RightClicksSelectAndAQuickSecondClickRemovesThePair) {
  Only({100, 114, 58});
  F->count = 3;
  F->tiles[100].face = F->tiles[114].face = 50;
  F->tiles[58].face = 51;
  Click(100, SETOF(Input::right));
  EXPECT_EQ(F->first, 100);
  Click(58, SETOF(Input::right));  // does not match
  EXPECT_EQ(F->second, 0);
  Click(114, SETOF(Input::right));
  EXPECT_EQ(F->second, 114);
  F->lastClick = Tavlin::Time() - 1000;  // a slow click on the second deselects it
  Click(114, SETOF(Input::right));
  EXPECT_EQ(F->second, 0);
  EXPECT_EQ(F->first, 100);
  Click(114, SETOF(Input::right));
  ASSERT_EQ(F->second, 114);
  F->lastClick = Tavlin::Time();
  Click(114, SETOF(Input::right));
  EXPECT_FALSE(F->tiles[100].present);
  EXPECT_FALSE(F->tiles[114].present);
  EXPECT_EQ(F->count, 1);
  EXPECT_TRUE(F->over);
}

TEST_F(TileGame, ClicksOnCoveredTilesOrWithOtherKeysChangeNothing) {
  LONGINT before = F->lastClick;
  Click(2, SETOF(Input::right), 5);  // under tile 1
  EXPECT_EQ(F->first, 0);
  EXPECT_EQ(F->lastClick, before);
  Click(48, SETOF(Input::left));
  EXPECT_EQ(F->first, 0);
  Click(100, SETOF(Input::right) | SETOF(Input::middle));
  EXPECT_EQ(F->first, 0);
}

TEST_F(TileGame, AMiddleClickRemovesAMatchOfTheSelectionOrFlashesTheMatches) {
  Only({100, 114, 58, 69});
  F->count = 4;
  F->tiles[100].face = F->tiles[114].face = F->tiles[58].face = 50;
  F->tiles[69].face = 51;
  Click(69, SETOF(Input::middle));  // no match: nothing happens, no wait
  EXPECT_EQ(F->count, 4);
  F->first = 100;
  Click(69, SETOF(Input::middle));  // does not match the selection
  EXPECT_EQ(F->count, 4);
  Click(114, SETOF(Input::middle));
  EXPECT_EQ(F->count, 2);
  EXPECT_FALSE(F->tiles[114].present);
  EXPECT_FALSE(F->tiles[100].present);
  EXPECT_EQ(F->first, 0);
}

TEST_F(TileGame, ACopyCanPutBackWhatWasRemovedBefore) {
  F->tiles[1].present = false;
  F->tiles[100].present = false;
  F->count = 142;
  F->removed[142] = 1;
  F->removed[143] = 100;
  F->first = 58;
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  F->handle(F, C);
  auto* G = AS<Frame>(C.obj);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->first, 0);
  EXPECT_EQ(G->count, 142);
  Shanghai::UndoMsg U{};
  U.F = G;
  G->handle(G, U);
  EXPECT_EQ(G->count, 144);
  EXPECT_TRUE(G->tiles[1].present);
  EXPECT_FALSE(F->tiles[1].present);
}

// ---------------------------------------------------------------------------
// The document and the faces

TEST_F(TileGame, TheDocumentStoresOnlyItsHeaderAndDealsAnewWhenOpened) {
  Shanghai::NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  COPY("Tiles.Sha", D->name);
  D->Load(D);
  EXPECT_STREQ(D->name, "Tiles.Sha");  // no such file: a new game under the name given
  ASSERT_NE(AS<Frame>(D->dsc), nullptr);
  D->Store(D);
  std::string file = TestSupport::ReadFile("Tiles.Sha");
  std::string head = std::string("\xf7\x07Shanghai.NewDoc", 17) + std::string(1, '\0');
  EXPECT_EQ(file.substr(0, head.size()), head);
  EXPECT_EQ(file.size(), head.size() + 8);
  D->Store(D);
  EXPECT_EQ(TestSupport::ReadFile("Tiles.Sha.Bak"), file);
  Shanghai::NewDoc();
  auto* E = AS<Documents::Document>(Objects::NewObj);
  COPY("Tiles.Sha", E->name);
  E->Load(E);
  EXPECT_STREQ(E->name, "Tiles.Sha");
  auto* G = AS<Frame>(E->dsc);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->count, 144);
  // A document without a name writes nothing; opened, it has the game's name.
  Shanghai::NewDoc();
  auto* U = AS<Documents::Document>(Objects::NewObj);
  U->Load(U);
  EXPECT_STREQ(U->name, "Shanghai.Game");
  E->name[0] = 0;
  E->Store(E);
  std::string log = Chars(Tavlin::Log);
  EXPECT_NE(log.find("Store [Untitled document]"), std::string::npos);
  EXPECT_NE(log.find("Store \"Tiles.Sha\""), std::string::npos);
}

TEST_F(TileGame, TheFacesAre64PixelSquaresThatDiffer) {
  ASSERT_NE(Shanghai::faceFnt, nullptr);
  EXPECT_NE(Shanghai::faceFnt->type, Fonts::SubstituteType);
  std::map<std::string, int> seen;
  for (int c = 32; c <= 73; ++c) {
    INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(Shanghai::faceFnt, CHAR(c), dx, x, y, w, h, pat);
    EXPECT_EQ(w, 64) << c;
    EXPECT_EQ(h, 64) << c;
    EXPECT_NE(pat, nullptr) << c;
    if (pat == nullptr) continue;
    std::string bits(reinterpret_cast<const char*>(pat), 2 + 64 * 8);
    ++seen[bits];
  }
  EXPECT_EQ(seen.size(), 42u);
}

// The whole program on the set clock: middle clicks on free tiles flash
// their matches for a second, then the tiles take their colours again.
TEST_F(TileGame, HeadlessHintsFlashForASecond) {
  std::string dir = TestSupport::AppWithSetClock();
  TestSupport::WriteFile(dir + "/Tavlin.Text",
                         TestSupport::InitCommands("Desktops.OpenDoc Game.Sha (Shanghai.NewDoc)\n"));
  // The board's origin on the screen when the document opens at the top of
  // the left track, and free tiles inside the track.
  constexpr int kX0 = 4, kY0 = 234;
  const INTEGER candidates[] = {1, 100, 58, 133, 70, 125, 22, 52};
  std::string script = "wait 5\n";
  for (INTEGER t : candidates) {
    std::string pos = std::to_string(kX0 + F->tiles[t].x + 32) + " " + std::to_string(kY0 + F->tiles[t].y + 32);
    script += "mouse " + pos + " M\nmouse " + pos + "\nsnap hint" + std::to_string(t) + ".png\nwait 15\n";
  }
  script += "mouse 1000 100\nwait 2\nsnap after.png\nclose\n";
  TestSupport::RunResult r = TestSupport::Run(dir + "/tavlin", script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::Image after;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/after.png", after));
  unsigned grey = Palette(Shanghai::flashColour);
  int flashed = 0;
  for (INTEGER t : candidates) {
    TestSupport::Image hint;
    ASSERT_TRUE(TestSupport::ReadPng(dir + "/hint" + std::to_string(t) + ".png", hint)) << t;
    int x = kX0 + F->tiles[t].x + 8, y = kY0 + F->tiles[t].y + 8;
    if (hint.Pixel(x, y) == grey) ++flashed;
    EXPECT_NE(after.Pixel(x, y), grey) << t;
    EXPECT_EQ(after.Pixel(x, y), Palette(F->tiles[t].colour)) << t;
  }
  EXPECT_GT(flashed, 0);
}

// The board is wider than the track its viewer opens in: the left key drags
// it through the viewer, as far as its edges, so that every tile can be seen
// and played there.
TEST_F(TileGame, TheLeftKeyDragsTheBoardThroughItsViewer) {
  std::string dir = TestSupport::AppWithSetClock();
  TestSupport::WriteFile(dir + "/Tavlin.Text",
                         TestSupport::InitCommands("Desktops.OpenDoc Game.Sha (Shanghai.NewDoc)\n"));
  constexpr int kX0 = 4, kY0 = 234;  // the board's origin on the screen, as it opens
  const int y = kY0 + F->tiles[114].y;
  const std::string row = " " + std::to_string(y + 32);
  auto drag = [&](int from, int to) {
    std::string at = " " + std::to_string(kY0 + 100);
    return "mouse " + std::to_string(from) + at + " L\nmouse " + std::to_string((from + to) / 2) + at +
           " L\nmouse " + std::to_string(to) + at + " L\nmouse " + std::to_string(to) + at + "\nwait 2\n";
  };
  // Dragged far to the left, it stops with its right edge at the viewer's:
  // the last tile of the middle row is then in the track and takes a click.
  std::string script = "wait 5\n" + drag(600, 10) + drag(600, 10) + "mouse 610" + row + " R\nmouse 610" + row +
                       "\nwait 2\nmouse 1000 100\nwait 2\nsnap left.png\n";
  // Dragged far to the right, its left edge stops at the viewer's.
  script += drag(20, 630) + drag(20, 630) + "mouse 1000 100\nwait 2\nsnap right.png\nclose\n";
  TestSupport::RunResult r = TestSupport::Run(dir + "/tavlin", script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  TestSupport::Image left, right;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/left.png", left));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/right.png", right));
  const unsigned white = Palette(Display3::white);
  EXPECT_EQ(left.Pixel(600, y + 8), white);   // tile 114 selected
  EXPECT_EQ(left.Pixel(630, y + 8), white);   // and whole in the track
  EXPECT_EQ(right.Pixel(kX0 + 8, y + 8), Palette(F->tiles[100].colour));  // tile 100 back in place
}
}  // namespace

// ---------------------------------------------------------------------------
// Drawing

namespace {

// The screen's bytes.
std::vector<BYTE> Screen() { return {Display::disp->fb, Display::disp->fb + Display::disp->fbLen}; }

// The screen in a colour no drawing of the game uses, so that pixels drawn
// where they should not be show.
void Prime() {
  Display::ResetClip();
  Display::ReplConst(Display::RGB(1, 2, 3), 0, 0, Display::Width, Display::Height, Display::replace);
}

// The board drawn the plain way: the whole ground, then every shown tile with
// its face painted over it, in the order of Restore (the faces as patterns
// filling their tiles, which keep within the display's clip).
void GroundThenTiles(Frame F, Display3::Mask M, INTEGER x, INTEGER y) {
  Display3::ReplConst(M, Display3::groupC, x, y, F->W, F->H, Display::replace);
  INTEGER x0 = INTEGER(x + 3), y0 = INTEGER(y + 3);
  auto tile = [&](INTEGER t, INTEGER colour) {
    const Shanghai::Tile& T = F->tiles[t];
    INTEGER X = INTEGER(x0 + T.x), Y = INTEGER(y0 + T.y), dx, px, py, w, h;
    Display3::ReplConst(M, colour, X, Y, 64, 64, Display::replace);
    Display::Pattern pat = nullptr;
    Fonts::GetChar(Shanghai::faceFnt, CHAR(T.face), dx, px, py, w, h, pat);
    if (pat != nullptr) Display3::FillPattern(M, Display3::black, pat, X, Y, X, Y, 64, 64, Display::paint);
  };
  for (INTEGER t = 144; t >= 6; --t) {
    INTEGER a = F->tiles[t].above;
    if (F->tiles[t].present && !(a >= 1 && F->tiles[a].present)) tile(t, F->tiles[t].colour);
  }
  for (INTEGER t = 5; t >= 1; --t)
    if (F->tiles[t].present) tile(t, F->tiles[t].colour);
  for (INTEGER t : {F->first, F->second})
    if (t > 0) tile(t, Display3::white);
  Shanghai::DrawCount(M, x0, y0, F->count);
  if (F->over) Shanghai::DrawGameOver(F, M, x0, y0);
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(M, Display3::white, Display3::selectpat, 0, 0, x, y, F->W, F->H, Display::paint);
}

}  // namespace

// Restore draws the ground only between the tiles and each face with its
// tile in one pass: the pixels are those of the plain way, for positions of
// the game, through masks of one and of many pieces and a display clip.
TEST_F(TileGame, RedrawsGiveThePixelsOfTheGroundWithEveryTileOverIt) {
  const INTEGER x = 20, y = 100;
  struct Position {
    const char* name;
    std::vector<INTEGER> only;  // empty: the whole deal
    INTEGER first, second;
    bool over, selected;
  };
  const Position positions[] = {
      {"deal", {}, 0, 0, false, false},
      {"pair chosen", {}, 1, 58, false, false},
      {"some left", {2, 3, 4, 5, 7, 22, 58, 60, 100, 113, 114, 133, 144}, 100, 0, false, true},
      {"one left", {88}, 0, 0, true, false},
      {"none left", {0}, 0, 0, true, false},
  };
  enum Clip { kNone, kWhole, kHoles, kHolesAndClip };
  for (const Position& p : positions)
    for (Clip c : {kNone, kWhole, kHoles, kHolesAndClip}) {
      Shanghai::seed = 7;
      Shanghai::NewGame(F);
      if (!p.only.empty()) {
        Only(std::initializer_list<INTEGER>{});
        for (INTEGER t : p.only)
          if (t > 0) F->tiles[t].present = true;
      }
      F->first = p.first;
      F->second = p.second;
      F->over = p.over;
      F->state = p.selected ? SETOF(Gadgets::selected) : 0;
      Display3::Mask M = nullptr;
      if (c != kNone) {
        M = new Display3::MaskDesc();
        Display3::Open(M);
        Display3::Add(M, x, y, F->W, F->H);
        M->cx = x;
        M->cy = y;
        M->cw = F->W;
        M->ch = F->H;
      }
      if (c == kHoles || c == kHolesAndClip) {  // windows over the board at odd places
        Display3::Subtract(M, INTEGER(x + 100), INTEGER(y + 37), 171, 90);
        Display3::Subtract(M, INTEGER(x + 431), INTEGER(y + 250), 9, 300);
        Display3::Subtract(M, INTEGER(x + 700), INTEGER(y - 5), 80, 60);
      }
      auto draw = [&](auto how) {
        Prime();
        if (c == kHolesAndClip) Display::SetClip(x + 50, y + 20, 600, 333);
        how();
        Display::ResetClip();
        return Screen();
      };
      std::vector<BYTE> plain = draw([&] { GroundThenTiles(F, M, x, y); });
      std::vector<BYTE> fast = draw([&] { Shanghai::Restore(F, M, x, y, F->W, F->H); });
      ASSERT_TRUE(plain == fast) << p.name << ", clip case " << int(c);
    }
}

// After moves the screen is what a redraw of the same position gives.
TEST_F(TileGame, MovesLeaveTheScreenARedrawOfThePositionWouldDraw) {
  Prime();
  Shanghai::Restore(F, nullptr, 0, 0, F->W, F->H);
  auto sameAsRedraw = [&](const char* step) {
    std::vector<BYTE> now = Screen();
    Prime();
    Shanghai::Restore(F, nullptr, 0, 0, F->W, F->H);
    EXPECT_TRUE(now == Screen()) << step;
  };
  F->tiles[1].face = F->tiles[58].face = 50;
  F->first = 1;  // as a click selects them
  Shanghai::DrawTile(nullptr, Display3::white, 3, 3, F->tiles[1]);
  F->second = 58;
  Shanghai::DrawTile(nullptr, Display3::white, 3, 3, F->tiles[58]);
  sameAsRedraw("choosing a pair");
  Shanghai::RemoveTiles(F, nullptr, 3, 3);
  ASSERT_FALSE(F->tiles[1].present);
  sameAsRedraw("removing it");
  Shanghai::UndoMsg U{};
  U.F = F;
  F->handle(F, U);
  ASSERT_TRUE(F->tiles[1].present);
  sameAsRedraw("taking it back");
}
