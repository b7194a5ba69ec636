// The box-pushing game: the level file and its refusals, the converter of the
// level notation, steps, pushes and take-backs, solving and the score file,
// the name, the clock, the frame's geometry, stored data and copies, the
// document, and a whole game played in the headless program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/SokobanLevels.hpp"
#include "games/Sokoban.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "texts/TavlinKeys.hpp"
#include "tests/DesktopsFixture.hpp"
#include "tests/StoredBytes.hpp"

namespace {

using Sokoban::Frame;

constexpr CHAR kLeft = CHAR(Tavlin::keyLeft), kRight = CHAR(Tavlin::keyRight), kUp = CHAR(Tavlin::keyUp),
               kDown = CHAR(Tavlin::keyDown);

std::string Int16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Int32(uint32_t v) { return Int16(int(v & 0xFFFF)) + Int16(int(v >> 16)); }

// The level file of levels in their text notation, parted by empty lines.
std::string LevelFile(const std::string& text) {
  std::vector<SokobanLevels::Level> levels;
  for (const auto& block : SokobanLevels::Blocks(text)) {
    SokobanLevels::Level l;
    std::string why;
    EXPECT_TRUE(SokobanLevels::Convert(block, l, why)) << why;
    levels.push_back(l);
  }
  std::vector<uint8_t> b = SokobanLevels::Encode(levels);
  return std::string(b.begin(), b.end());
}

const char* const kTwoLevels =
    "#######\n"
    "#     #\n"
    "# .$@ #\n"
    "#     #\n"
    "#######\n"
    "\n"
    "######\n"
    "#.$ @#\n"
    "#  $.#\n"
    "######\n";

// The board in the level notation, the border walls left out.
std::string Board(Frame F) {
  std::string s;
  for (INTEGER y = 1; y <= F->rows; ++y) {
    for (INTEGER x = 1; x <= F->columns; ++x) {
      switch (F->board[x][y]) {
        case Sokoban::none: s += ' '; break;
        case Sokoban::floor: s += ' '; break;
        case Sokoban::wall: s += '#'; break;
        case Sokoban::park: s += '.'; break;
        case Sokoban::box: s += '$'; break;
        case Sokoban::boxOnPark: s += '*'; break;
        case Sokoban::man: s += '@'; break;
        case Sokoban::manOnPark: s += '+'; break;
        default: s += '?';
      }
    }
    s += '\n';
  }
  return s;
}

class SokobanGame : public DesktopSystem {
 protected:
  void SetUp() override {
    DesktopSystem::SetUp();
    Sokoban::Body();
  }
  void TearDown() override {
    for (Frame F : frames) Sokoban::StopTask(F);
    DesktopSystem::TearDown();
  }
  Frame New(const std::string& levels = kTwoLevels) {
    if (!levels.empty()) TestSupport::WriteFile("Sokoban.Data", LevelFile(levels));
    Sokoban::NewFrame();
    auto* F = AS<Frame>(Objects::NewObj);
    EXPECT_NE(F, nullptr);
    frames.push_back(F);
    return F;
  }
  static void Keys(Frame F, const std::string& keys) {
    for (char c : keys) Sokoban::MoveMan(F, CHAR(c));
  }
  std::vector<Frame> frames;
};

// ---------------------------------------------------------------------------
// The level file

TEST_F(SokobanGame, ANewFrameHoldsLevelOneWalledInAndIsPaused) {
  Frame F = New();
  EXPECT_EQ(F->level, 1);
  EXPECT_FALSE(F->finished);
  EXPECT_FALSE(F->running);
  EXPECT_EQ(F->columns, 7);
  EXPECT_EQ(F->rows, 5);
  EXPECT_EQ(F->manX, 5);
  EXPECT_EQ(F->manY, 3);
  EXPECT_EQ(Board(F), "#######\n#     #\n# .$@ #\n#     #\n#######\n");
  for (INTEGER i = 0; i <= 8; ++i) EXPECT_EQ(F->board[i][0], Sokoban::wall) << i;
  for (INTEGER j = 0; j <= 6; ++j) EXPECT_EQ(F->board[8][j], Sokoban::wall) << j;
  EXPECT_EQ(F->lastX, -1);
  EXPECT_STREQ(F->player, "unknown");
  EXPECT_STREQ(F->backName, "Flock.Pict");
  EXPECT_EQ(F->backPict->width, 16);  // the shipped pictures
  EXPECT_EQ(F->wallPict->height, 16);
}

// The status bar adds to the height: square cells of 16 pixels, the board
// just above the bar.
TEST_F(SokobanGame, TheStatusBarAddsToTheHeightAndTheCellsAreSquare) {
  std::string wide = std::string(19, '#') + "\n#@" + std::string(16, ' ') + "#\n";
  for (int i = 0; i < 8; ++i) wide += "#" + std::string(17, ' ') + "#\n";
  wide += std::string(19, '#') + "\n";
  Frame F = New(wide);
  ASSERT_EQ(F->columns, 19);
  ASSERT_EQ(F->rows, 11);
  INTEGER sh = Sokoban::statusBarH;
  EXPECT_EQ(sh, 2 * Fonts::Default->height);
  EXPECT_EQ(F->W, 19 * 16 + 2);
  EXPECT_EQ(F->H, 11 * 16 + sh + 2);
  INTEGER bx = 0, by = 0, cw = 0, ch = 0;
  Sokoban::CalcSize(F, 100, 200, bx, by, cw, ch);
  EXPECT_EQ(cw, 16);
  EXPECT_EQ(ch, 16);
  EXPECT_EQ(bx, 101);
  EXPECT_EQ(by, 200 + sh + 1);
  // A frame made smaller than its board gets no negative cells.
  F->W = 10;
  F->H = 5;
  Sokoban::CalcSize(F, 0, 0, bx, by, cw, ch);
  EXPECT_EQ(cw, 0);
  EXPECT_EQ(ch, 0);
}

TEST_F(SokobanGame, LevelsThatDoNotFitTheFileAreRefused) {
  std::string good = LevelFile(kTwoLevels);
  std::string block = Int16(3) + Int16(1) + std::string("\x02\x10\x02", 3);  // one column, the man walled in
  struct Case {
    const char* what;
    std::string file;
    INTEGER level;
  } cases[] = {
      {"level 0", good, 0},
      {"beyond the count", good, 3},
      {"an empty file", "", 1},
      {"a count without its table", Int16(5) + block, 1},
      {"an offset beyond the table", Int16(1) + block + Int32(900), 1},
      {"an offset inside the count", Int16(1) + block + Int32(0), 1},
      {"a block running into the table", Int16(1) + Int16(3) + Int16(9) + Int32(2), 1},
      {"33 columns", Int16(1) + Int16(33) + Int16(1) + std::string(33, '\x01') + Int32(2), 1},
      {"no rows", Int16(1) + Int16(1) + Int16(0) + Int32(2), 1},
      {"negative columns", Int16(1) + Int16(-1) + Int16(1) + Int32(2), 1},
      {"no man", Int16(1) + Int16(3) + Int16(1) + std::string("\x02\x01\x02", 3) + Int32(2), 1},
      {"two men", Int16(1) + Int16(3) + Int16(1) + std::string("\x10\x01\x10", 3) + Int32(2), 1},
      {"a negative count", Int16(-2) + block + Int32(2) + Int32(2), 1},
  };
  for (const Case& c : cases) {
    TestSupport::WriteFile("Sokoban.Data", c.file);
    Frame F = New("");
    F->level = c.level;
    Sokoban::LoadLevel(F);
    EXPECT_TRUE(F->finished) << c.what;
    EXPECT_EQ(F->columns, 0) << c.what;
    EXPECT_EQ(F->rows, 0) << c.what;
    Sokoban::MoveMan(F, kLeft);  // no level: no step
    EXPECT_EQ(F->moves, 0) << c.what;
  }
  // The block of the good case loads.
  TestSupport::WriteFile("Sokoban.Data", Int16(1) + block + Int32(2));
  Frame F = New("");
  EXPECT_FALSE(F->finished);
  EXPECT_EQ(F->manX, 2);
  EXPECT_EQ(F->manY, 1);
}

TEST_F(SokobanGame, TheConverterFloodsFromTheManAndRefusesWhatIsNoLevel) {
  SokobanLevels::Level l;
  std::string why;
  // Outside the walls is nothing; a pocket the man cannot reach as well.
  ASSERT_TRUE(SokobanLevels::Convert({"  ####", "###@.#", "# $ ##", "# ###", "###"}, l, why)) << why;
  EXPECT_EQ(l.columns, 6);
  EXPECT_EQ(l.rows, 5);
  EXPECT_EQ(l.At(0, 0), SokobanLevels::kOutside);
  EXPECT_EQ(l.At(3, 1), SokobanLevels::kMan);
  EXPECT_EQ(l.At(4, 1), SokobanLevels::kPark);
  EXPECT_EQ(l.At(2, 2), SokobanLevels::kBox);
  EXPECT_EQ(l.At(1, 3), SokobanLevels::kFloor);
  EXPECT_EQ(l.At(5, 4), SokobanLevels::kOutside);
  struct Case {
    std::vector<std::string> lines;
    const char* why;
  } cases[] = {
      {{"#####", "#+$ #", "#####"}, "the man stands on a parking place"},
      {{"#####", "#.$$#", "#@  #", "#####"}, "unequal numbers of boxes and parking places"},
      {{"####", "#. #", "####"}, "no man"},
      {{"#####", "#@ @#", "#####"}, "more than one man"},
      {{"#####", "#@$.", "#####"}, "not closed by walls"},
      {{"#####", "#@  #", "#####  $."}, "a box or parking place out of the man's reach"},
      {{std::string(33, '#'), "#@" + std::string(30, ' ') + "#", std::string(33, '#')}, "larger than 32 by 32 cells"},
      {{"#####", "#@x #", "#####"}, "unknown character 'x'"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SokobanLevels::Convert(c.lines, l, why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
}

TEST_F(SokobanGame, TheShippedLevelsAllLoad) {
  Sokoban::NewFrame();
  auto* F = AS<Frame>(Objects::NewObj);
  frames.push_back(F);
  INTEGER n = 0;
  for (F->level = 1; ; ++F->level) {
    Sokoban::LoadLevel(F);
    if (F->finished) break;
    ++n;
    EXPECT_TRUE(F->board[F->manX][F->manY] == Sokoban::man) << F->level;
  }
  EXPECT_GE(n, 8);
}

// ---------------------------------------------------------------------------
// Steps, pushes and take-backs

TEST_F(SokobanGame, StepsPushesAndTakeBacks) {
  const char* level =
      "#######\n"
      "#     #\n"
      "# $@$$#\n"
      "#  .  #\n"
      "#. .  #\n"
      "#######\n";
  struct Case {
    const char* keys;
    const char* board;  // rows 2 to 5
    INTEGER moves;
  } cases[] = {
      {"", "#     #\n# $@$$#\n#  .  #\n#. .  #\n", 0},
      {"\xC3", "#     #\n# $@$$#\n#  .  #\n#. .  #\n", 0},           // two boxes in a row
      {"\xC1\xC1", "#  @  #\n# $ $$#\n#  .  #\n#. .  #\n", 1},       // then the wall
      {"\xC4", "#     #\n#$@ $$#\n#  .  #\n#. .  #\n", 1},           // a push
      {"\xC4\xC4", "#     #\n#$@ $$#\n#  .  #\n#. .  #\n", 1},       // a box against the wall
      {"\xC4" "b", "#     #\n# $@$$#\n#  .  #\n#. .  #\n", 2},       // the box comes back
      {"\xC4" "bb", "#     #\n# $@$$#\n#  .  #\n#. .  #\n", 2},      // a second b does nothing
      {"\xC2" "b", "#     #\n# $@$$#\n#  .  #\n#. .  #\n", 2},       // back from a plain step
      {"\xC2\xC2", "#     #\n# $ $$#\n#  .  #\n#. +  #\n", 2},       // onto a parking place
      {"x", "#     #\n# $@$$#\n#  .  #\n#. .  #\n", 0},
      {"b", "#     #\n# $@$$#\n#  .  #\n#. .  #\n", 0},                // nothing to take back
  };
  for (const Case& c : cases) {
    Frame F = New(level);
    Keys(F, c.keys);
    std::string b = Board(F);
    EXPECT_EQ(b.substr(8, 32), c.board) << c.keys;
    EXPECT_EQ(F->moves, c.moves) << c.keys;
    EXPECT_EQ(F->task != nullptr, c.moves > 0) << c.keys;  // the clock runs from the first step
  }
}

TEST_F(SokobanGame, ATakeBackPullsABoxOffItsParkingPlace) {
  Frame F = New("#####\n#@$.#\n#####\n");
  Sokoban::MoveMan(F, kRight);  // solves the only level: no level 2
  EXPECT_TRUE(F->finished);
  EXPECT_EQ(F->level, 2);
  // A level whose boxes all start parked is solved only by a push.
  Frame G = New("#####\n#@* #\n#   #\n# $ #\n# . #\n#####\n");
  Sokoban::MoveMan(G, kDown);
  Sokoban::MoveMan(G, kRight);
  EXPECT_FALSE(G->finished);
  EXPECT_EQ(G->level, 1);
  Sokoban::MoveMan(G, kDown);  // the second box goes onto its parking place
  EXPECT_EQ(G->level, 2);
  Frame H = New("######\n#@*. #\n#  $ #\n######\n");
  Sokoban::MoveMan(H, kRight);  // pushes the parked box off
  EXPECT_EQ(H->board[3][2], Sokoban::man + Sokoban::park);
  EXPECT_EQ(H->board[4][2], Sokoban::boxOnPark);
  Sokoban::MoveMan(H, 'b');
  EXPECT_EQ(H->board[2][2], Sokoban::man);
  EXPECT_EQ(H->board[3][2], Sokoban::boxOnPark);
  EXPECT_EQ(H->board[4][2], Sokoban::park);
}

}  // namespace
