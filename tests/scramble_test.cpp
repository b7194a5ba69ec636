// The sliding puzzle: the solved and shuffled board, moves by key, sizes,
// the stored board and its refusals, and the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "gadgets/Effects.hpp"
#include "games/Scramble.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "texts/Attributes.hpp"
#include "texts/TavlinKeys.hpp"
#include "tests/DesktopsFixture.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/TestSupport.hpp"

namespace {

using Scramble::Frame;

// The puzzle is driven through its handler, its attributes and its tracker, and the resulting
// board is compared as a string of letters. The field tile[i][j] holds, for the place in column i
// and row j, the home column and row of the tile lying there, with row 0 at the top. The hole
// counts as a tile whose home is the bottom right place. Helpers send one key or one scripted
// click; later tests check the screen, the stored bytes and the document around the frame.
class ScrambleTest : public DesktopSystem {
 protected:
  void SetUp() override {
    DesktopSystem::SetUp();
    Scramble::Body();
  }
  static Frame NewFrame() {
    Scramble::NewFrame();
    return AS<Frame>(Objects::NewObj);
  }
  static void Key(Frame F, int ch) {
    Tavlin::InputMsg I{};
    I.id = Tavlin::consume;
    I.ch = CHR(ch);
    I.res = -1;
    // The focus is set by hand, in place of the click that would give it.
    F->focus = true;
    F->handle(F, I);
  }
  // A middle click at screen point (X, Y) on a 4 x 4 board drawn with its
  // lower left corner at (100, 100), the mouse then following the script.
  static void Slide(Frame F, INTEGER X, INTEGER Y, const std::string& script) {
    // Standard input is replaced by the script before tracking starts, because Track reads the
    // mouse from there until the keys are released.
    TestSupport::WriteFile("slide", script);
    ASSERT_NE(std::freopen("slide", "r", stdin), nullptr);
    ReadScript();
    Tavlin::InputMsg I{};
    I.id = Tavlin::track;
    I.keys = SETOF(Input::middle);
    I.X = X;
    I.Y = Y;
    I.res = -1;
    Scramble::Track(F, 100, 100, I);
  }
  static std::string Board(Frame F) {
    std::string s;
    for (int j = 0; j < F->M; ++j)
      for (int i = 0; i < F->N; ++i) s += char('a' + F->tile[i][j].y * F->N + F->tile[i][j].x);
    return s;
  }
};

TEST_F(ScrambleTest, ANewFrameIsTheSolvedBoardOfTheDefaultPicture) {
  Frame F = NewFrame();
  EXPECT_EQ(F->N, 4);
  EXPECT_EQ(F->M, 4);
  EXPECT_TRUE(F->done);
  EXPECT_FALSE(F->numbers);
  ASSERT_NE(F->pict, nullptr);
  EXPECT_EQ(F->obj, F->pict);
  EXPECT_EQ(F->W, 256);
  EXPECT_EQ(F->H, 256);
  EXPECT_EQ(F->hole.x, 3);
  EXPECT_EQ(F->hole.y, 3);
  // The sixteen tiles of the picture all differ.
  std::set<std::string> parts;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // Collects the 64 x 64 bytes of one tile from a picture 256 bytes wide; row y of tile (i, j)
      // starts at (j * 64 + y) * 256 + i * 64. Equal tiles would fall together in the set and
      // leave fewer than 16.
      std::string p;
      for (int y = 0; y < 64; ++y)
        p.append(reinterpret_cast<const char*>(F->pict->pixels) + (j * 64 + y) * 256 + i * 64, 64);
      parts.insert(p);
    }
  EXPECT_EQ(parts.size(), 16u);
}

TEST_F(ScrambleTest, AShuffleKeepsEveryTileAndIsNeverSolved) {
  for (INTEGER n : {2, 4, 6}) {
    Frame F = NewFrame();
    Attributes::SetInt(F, "N", n);
    Attributes::SetInt(F, "M", 2);
    // Repeated because the order is random: a 2 x 2 board has so few arrangements that a shuffle
    // left to chance would soon hit the solved one.
    for (int k = 0; k < 20; ++k) {
      Scramble::Arrange(F, true);
      EXPECT_FALSE(F->done);
      std::string b = Board(F);
      // As many different letters as places means that no tile is lost or doubled.
      EXPECT_EQ(std::set<char>(b.begin(), b.end()).size(), size_t(n * 2)) << n;
      // Works the flag out again from the tiles, so a shuffle that merely cleared it over a solved
      // board would be caught.
      Scramble::CheckDone(F);
      EXPECT_FALSE(F->done);
    }
  }
}

TEST_F(ScrambleTest, SizesOutsideTwoToSixOrUnchangedAreIgnored) {
  Frame F = NewFrame();
  // Starting unsolved makes a reset visible: an ignored value leaves done false, while a real
  // change of size lays out a new solved board.
  Scramble::Arrange(F, true);
  // The cases share one frame and run in order. M = 4 is the size it already has; M = 3 is the one
  // real change.
  struct Case {
    const char* name;
    LONGINT value;
    INTEGER N, M;
    bool solved;
  } cases[] = {{"N", 7, 4, 4, false}, {"N", 1, 4, 4, false}, {"M", 4, 4, 4, false}, {"M", 3, 4, 3, true}};
  for (const Case& c : cases) {
    Attributes::SetInt(F, c.name, c.value);
    EXPECT_EQ(F->N, c.N) << c.name << c.value;
    EXPECT_EQ(F->M, c.M) << c.name << c.value;
    EXPECT_EQ(F->done, c.solved) << c.name << c.value;
  }
}

TEST_F(ScrambleTest, KeysMoveTheHoleWithinTheBoard) {
  Frame F = NewFrame();
  F->done = false;
  // The keys name the way the hole goes, and each case starts where the last one ended. Down and
  // right are stopped at the corner (3, 3), and the fourth left is stopped at column 0.
  struct Case {
    int key;
    INTEGER x, y;
  } cases[] = {{Tavlin::keyDown, 3, 3}, {Tavlin::keyRight, 3, 3}, {Tavlin::keyLeft, 2, 3}, {Tavlin::keyLeft, 1, 3},
               {Tavlin::keyLeft, 0, 3},  {Tavlin::keyLeft, 0, 3},  {Tavlin::keyUp, 0, 2},   {Tavlin::keyDown, 0, 3}};
  for (const Case& c : cases) {
    Key(F, c.key);
    EXPECT_EQ(F->hole.x, c.x);
    EXPECT_EQ(F->hole.y, c.y);
  }
  // Three moves left shifted m, n and o one place right, so the last row reads pmno; the moves up
  // and down cancelled each other.
  EXPECT_EQ(Board(F), "abcdefghijklpmno");
  EXPECT_FALSE(F->done);
  for (int k = 0; k < 3; ++k) Key(F, Tavlin::keyRight);
  EXPECT_TRUE(F->done);
}

// A slide draws both places whole, also under the mouse cursor: the cursor,
// taken away later, puts back nothing of the tile that was there.
TEST_F(ScrambleTest, ASlideUnderTheCursorLeavesNothingOfTheTileInTheHole) {
  Scramble::NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  COPY("Game.Scr", D->name);
  D->Load(D);
  Desktops::ShowDoc(D);
  auto* F = AS<Frame>(D->dsc);
  ASSERT_NE(F, nullptr);
  F->done = false;
  F->numbers = true;
  F->focus = true;
  // Redraws the frame, since the fields above were set without any message.
  Gadgets::Update(F);
  // The hole is the one red place on the screen.
  const uint32_t red = Palette(Display3::red);
  // Finds the smallest box around all red pixels. The limits start beyond any screen position, so
  // with no red at all x1 stays below x0 and the check after the call fails.
  auto redBox = [&](int& x0, int& y0, int& x1, int& y1) {
    x0 = y0 = 1 << 20;
    x1 = y1 = -1;
    for (int y = 0; y < Display::Height; ++y)
      for (int x = 0; x < Display::Width; ++x)
        if (Pixel(x, y) == red) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
  };
  int x0, y0, x1, y1;
  redBox(x0, y0, x1, y1);
  ASSERT_GT(x1, x0);
  const int tw = x1 - x0 + 1;
  // The mouse rests on the number of the tile left of the hole, which slides right.
  Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, INTEGER(x0 - tw / 2 - 4), INTEGER((y0 + y1) / 2 + 6));
  // The hole moves left, so the tile under the cursor is redrawn one place to the right while the
  // cursor is still shown.
  Key(F, Tavlin::keyLeft);
  // Taking the cursor away puts back the pixels kept beneath it; the count must come after this,
  // or old tile pixels would go unnoticed.
  Tavlin::FadeCursor(Tavlin::Mouse);
  // The new hole covers the tw columns just left of the old one, and each pixel there must be red.
  int nonRed = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0 - tw; x < x0; ++x) nonRed += Pixel(x, y) != red;
  EXPECT_EQ(nonRed, 0);
  Tavlin::FadeCursor(Tavlin::Pointer);
}

TEST_F(ScrambleTest, AMiddleClickSlidesTheWholeRunTowardTheHole) {
  // The places are 63 pixels wide from (102, 102); the hole is at the bottom right.
  struct Case {
    // Screen Y grows upward while rows count down. For (300, 300), 198 / 63 gives 3 both ways, so
    // column 3, row 0: the tiles d, h and l each go down one place and the hole comes to the top.
    INTEGER X, Y;
    std::string script;
    std::string board;
    INTEGER hx, hy;
  } cases[] = {
      {130, 130, "mouse 130 130 M\nmouse 130 130\n", "abcdefghijklpmno", 0, 3},  // three tiles of the row
      {300, 300, "mouse 300 300 M\nmouse 300 300\n", "abcpefgdijkhmnol", 3, 0},  // three of the column
      {200, 200, "mouse 200 200 M\nmouse 200 200\n", "abcdefghijklmnop", 3, 3},  // diagonal: nothing
      {130, 130, "mouse 130 130 ML\nmouse 130 130\n", "abcdefghijklmnop", 3, 3}, // another key on the way
      {130, 130, "mouse 130 130 M\nmouse 250 300\n", "abcdefghijklmnop", 3, 3},  // released elsewhere
  };
  for (const Case& c : cases) {
    // A new frame for each case, as the expected boards all start from the solved one.
    Frame F = NewFrame();
    F->done = false;
    Slide(F, c.X, c.Y, c.script);
    EXPECT_EQ(Board(F), c.board) << c.X << " " << c.script;
    EXPECT_EQ(F->hole.x, c.hx) << c.X << " " << c.script;
    EXPECT_EQ(F->hole.y, c.hy) << c.X << " " << c.script;
  }
}

TEST_F(ScrambleTest, TheBoardStoresAndDamagedBoardsAreRefused) {
  Frame F = NewFrame();
  Attributes::SetInt(F, "N", 3);
  Attributes::SetInt(F, "M", 2);
  // Moves the hole of the 3 x 2 board from (2, 1) to (1, 1), so the stored board is not the solved
  // one.
  Key(F, Tavlin::keyLeft);
  F->numbers = true;
  std::string all = StoredForm(F);
  auto i16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  // Ten bytes of 16-bit numbers, low byte first: 0, the sizes 3 and 2, the hole at 1 and 1. One
  // more byte follows, then the tiles column by column, unlike the row order of Board, and last
  // the numbers flag.
  std::string want = i16(0) + i16(3) + i16(2) + i16(1) + i16(1) + std::string(1, '\0');
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) want += i16(F->tile[i][j].x) + i16(F->tile[i][j].y);
  want += std::string(1, '\1');
  ASSERT_GE(all.size(), want.size());
  EXPECT_EQ(all.substr(all.size() - want.size()), want);
  // The puzzle's own data ends the stored form; offsets below count from here, past what is stored
  // before it.
  size_t at = all.size() - want.size();
  Frame G = NewFrame();
  LoadStored(G, all);
  EXPECT_EQ(Board(G), Board(F));
  EXPECT_EQ(G->hole.x, 1);
  EXPECT_TRUE(G->numbers);
  struct Case {
    // Offset 2 is the width, 6 the hole's column and 11 the home column of the first tile. A bad
    // width leaves the new frame at 4; with a bad hole or tile the width 3 is still taken.
    size_t offset;
    int value;
    INTEGER N;
  } cases[] = {{2, 7, 4}, {2, 1, 4}, {6, 5, 3}, {11, 9, 3}};
  for (const Case& c : cases) {
    std::string bad = all;
    bad[at + c.offset] = char(c.value);
    Frame H = NewFrame();
    LoadStored(H, bad);
    EXPECT_EQ(H->N, c.N) << c.offset;
    std::string b = Board(H);
    // A tile from outside the board would give a letter at or beyond N * M.
    for (char ch : b) EXPECT_LT(ch - 'a', H->N * H->M) << c.offset;
  }
}

TEST_F(ScrambleTest, DocumentsStoreReopenAndStartSolvedWithoutAFile) {
  TestSupport::WriteFile("Not.Scr", std::string("\x01\x02rest", 6));
  Scramble::NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  COPY("Not.Scr", D->name);
  D->Load(D);
  // The file that is no puzzle does not lend its name to the new game.
  EXPECT_STREQ(D->name, "Scramble.Doc");
  COPY("Game.Scr", D->name);  // no such file: a new game under the name given
  D->Load(D);
  EXPECT_STREQ(D->name, "Game.Scr");
  auto* F = AS<Frame>(D->dsc);
  ASSERT_NE(F, nullptr);
  EXPECT_TRUE(F->done);
  EXPECT_EQ(D->W, 256);
  // Shuffled so that the reopened board can be told from a fresh solved one.
  Scramble::Arrange(F, true);
  COPY("Game.Scr", D->name);
  D->Store(D);
  // The second store finds the file written by the first, which must be kept under the .Bak name.
  D->Store(D);
  EXPECT_NE(Files::Old("Game.Scr.Bak"), nullptr);
  Scramble::NewDoc();
  auto* E = AS<Documents::Document>(Objects::NewObj);
  COPY("Game.Scr", E->name);
  E->Load(E);
  auto* G = AS<Frame>(E->dsc);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(Board(G), Board(F));
  EXPECT_FALSE(G->done);
  EXPECT_NE(G->pict, nullptr);
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("DeskMenu", L.name);
  L.res = -1;
  E->handle(E, L);
  // The result started at -1, so 0 shows that the document answers for its desktop menu.
  EXPECT_EQ(L.res, 0);
}

}  // namespace
