// The box-pushing game: the level file and its refusals, the converter of the
// level notation, steps, pushes and take-backs, solving and the score file,
// the name, the clock, the frame's geometry, stored data and copies, the
// document, and a whole game played in the headless program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/SokobanLevels.hpp"
#include "assets/SokobanSolver.hpp"
#include "games/Sokoban.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "tests/OpenedNames.hpp"
#include "textgadgets/TextGadgets.hpp"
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
  // The documents shown on the screen, found by probing it.
  static std::vector<Documents::Document> Shown() {
    std::vector<Documents::Document> v;
    for (int x = 1; x < Display::Width; x += 64)
      for (int y = 1; y < Display::Height; y += 4)
        if (auto* V = AS<Desktops::DocViewer>(Viewers::This(INTEGER(x), INTEGER(y))))
          if (Documents::Document D = Desktops::ViewerDoc(V); D != nullptr && V->state > 1 &&
                                                              std::find(v.begin(), v.end(), D) == v.end())
            v.push_back(D);
    return v;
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

// A new frame is made for the largest level of the file: every level, the
// first small one and a larger one after it, gets cells of the full 16 pixels.
TEST_F(SokobanGame, EveryLevelIsDrawnWithFullSizedCells) {
  const char* large =
      "############\n"
      "#          #\n"
      "# .        #\n"
      "#          #\n"
      "#  $       #\n"
      "#          #\n"
      "#     @    #\n"
      "#          #\n"
      "#          #\n"
      "############\n";
  Frame F = New(std::string(kTwoLevels).substr(0, 41) + large);
  ASSERT_EQ(F->columns, 7);
  for (INTEGER level : {1, 2}) {
    F->level = level;
    Sokoban::LoadLevel(F);
    ASSERT_FALSE(F->finished) << level;
    INTEGER bx = 0, by = 0, cw = 0, ch = 0;
    Sokoban::CalcSize(F, 0, 0, bx, by, cw, ch);
    EXPECT_GE(cw, Sokoban::cell) << level << ": " << F->columns << " x " << F->rows;
  }
  EXPECT_EQ(F->columns, 12);
  EXPECT_EQ(F->W, 12 * 16 + 2);
  EXPECT_EQ(F->H, 10 * 16 + Sokoban::statusBarH + 2);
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

// The shipped levels are puzzles: the solver needs several pushes for the
// first and no fewer for each next one; a new frame shows each of them with
// cells of the full 16 pixels.
TEST_F(SokobanGame, TheShippedLevelsArePuzzlesOfGrowingDifficultyShownAtFullSize) {
  Sokoban::NewFrame();
  auto* F = AS<Frame>(Objects::NewObj);
  frames.push_back(F);
  INTEGER n = 0;
  int last = 0;
  for (F->level = 1;; ++F->level) {
    Sokoban::LoadLevel(F);
    if (F->finished) break;
    ++n;
    EXPECT_TRUE(F->board[F->manX][F->manY] == Sokoban::man) << F->level;
    SokobanSolver::Result r = SokobanSolver::Solve(F->columns, F->rows, [&](int x, int y) {
      return uint8_t(F->board[x + 1][y + 1]);
    });
    ASSERT_TRUE(r.solved) << "level " << F->level;
    EXPECT_GE(r.pushes, F->level == 1 ? 4 : last) << "level " << F->level;
    last = r.pushes;
    INTEGER bx = 0, by = 0, cw = 0, ch = 0;
    Sokoban::CalcSize(F, 0, 0, bx, by, cw, ch);
    EXPECT_GE(cw, Sokoban::cell) << "level " << F->level;
  }
  EXPECT_GE(n, 8);
  EXPECT_GE(last, 15);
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

// ---------------------------------------------------------------------------
// Scores

namespace {

std::string Record(int level, int moves, uint32_t ms, const std::string& name) {
  std::string n = name;
  n.resize(32, '\0');
  return Int16(level) + Int16(moves) + Int32(ms) + n;
}

// Solves level 1 of kTwoLevels in moves steps (moves odd, at least 1).
void Solve(Frame F, int moves, LONGINT elapsed) {
  for (int i = 1; i < moves; i += 2) {
    Sokoban::MoveMan(F, CHAR(Tavlin::keyDown));
    Sokoban::MoveMan(F, CHAR(Tavlin::keyUp));
  }
  F->elapsed = elapsed;
  Sokoban::MoveMan(F, CHAR(Tavlin::keyLeft));
}

}  // namespace

TEST_F(SokobanGame, ASolvedLevelKeepsTheBestResultInTheScoreFile) {
  struct Step {
    int moves;
    LONGINT elapsed;
    const char* name;
    std::string file;  // afterwards
    bool backup;
  } steps[] = {
      {3, 5400, "ann", Record(1, 3, 5400, "ann"), false},     // the first record
      {5, 1000, "bob", Record(1, 3, 5400, "ann"), false},     // more moves: nothing
      {3, 5400, "bob", Record(1, 3, 5400, "ann"), false},     // no better: nothing
      {3, 4000, "cy", Record(1, 3, 4000, "cy"), true},        // as few moves, less time
      {1, 9000, "dee", Record(1, 1, 9000, "dee"), true},      // fewer moves
  };
  for (const Step& st : steps) {
    Frame F = New();
    COPY(st.name, F->player);
    Solve(F, st.moves, st.elapsed);
    EXPECT_EQ(F->level, 2) << st.name;
    EXPECT_EQ(TestSupport::ReadFile("Sokoban.Score"), st.file) << st.name;
  }
  // The old file is kept when a better result replaces it.
  EXPECT_EQ(TestSupport::ReadFile("Sokoban.Score.Bak"), Record(1, 3, 4000, "cy"));
  // A level solved for the first time is appended.
  TestSupport::WriteFile("Sokoban.Score", Record(4, 20, 300, "eve") + "\x01\x02");  // a torn record at the end
  Frame F = New();
  Solve(F, 1, 2500);
  EXPECT_EQ(TestSupport::ReadFile("Sokoban.Score"), Record(4, 20, 300, "eve") + Record(1, 1, 2500, "unknown"));
}

TEST_F(SokobanGame, TheHighScoreTableIsATextDocumentInWholeSeconds) {
  Sokoban::ShowHighScores();  // no score file: nothing
  EXPECT_TRUE(Shown().empty());
  std::string name31 = std::string(31, 'n');
  TestSupport::WriteFile("Sokoban.Score", Record(12, 345, 67999, "ann") + Record(3, 7, 999, name31));
  Sokoban::ShowHighScores();
  ASSERT_EQ(Shown().size(), 1u);
  Documents::Document D = Shown()[0];
  EXPECT_STREQ(D->name, "Sokoban.Score");
  auto* G = AS<TextGadgets::Frame>(D->dsc);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(Chars(G->text),
            "   level   moves    time    name\n\n"
            "      12     345      67    ann\n"
            "       3       7       0    " + name31 + "\n");
}

// ---------------------------------------------------------------------------
// The name

TEST_F(SokobanGame, TypingTheName) {
  struct Case {
    std::string before, keys, after;
  } cases[] = {
      {"ann", "e", "anne"},
      {"ann", "\x7F", "an"},
      {"ann", "\x08\x08", "a"},          // both backspaces
      {"", "\x7F", ""},                   // nothing to remove
      {"ann", "\x80\xC1\x0D", "ann"},   // beyond the printable characters
      {std::string(30, 'x'), "yz", std::string(30, 'x') + "y"},  // 31 at most
      {"a", " ~", "a ~"},
  };
  Frame F = New();
  for (const Case& c : cases) {
    COPY(c.before.c_str(), F->player);
    for (char k : c.keys) Sokoban::Consume(F, CHAR(k));
    EXPECT_EQ(std::string(F->player), c.after) << c.before << "+" << c.keys;
  }
}
// ---------------------------------------------------------------------------
// Stored data and copies

namespace {

std::string Cells(Frame F) {
  std::string c;
  for (INTEGER x = 1; x <= F->columns; ++x)
    for (INTEGER y = 1; y <= F->rows; ++y) c += char(F->board[x][y]);
  return c;
}

std::string Names() { return std::string("Flock.Pict\0Pebbles.Pict\0Crochet.Pict\0ann\0", 41); }

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST_F(SokobanGame, TheStoredFrameKeepsTheTakeBack) {
  Frame F = New();
  COPY("ann", F->player);
  Sokoban::MoveMan(F, kUp);  // a plain step from (5, 3)
  Sokoban::StopTask(F);
  F->elapsed = 70000;
  std::string own = Int16(0) + Int16(1) + Int16(1) + Int16(5) + Int16(2) + Int16(5) + Int16(3) + '\0' + Int16(7) +
                    Int16(5) + '\0' + Cells(F) + Int32(70000) + Names();
  std::string bytes = StoredForm(F);
  ASSERT_TRUE(EndsWith(bytes, own));
  Frame G = New();
  LoadStored(G, bytes);
  EXPECT_EQ(Board(G), Board(F));
  EXPECT_EQ(G->manX, 5);
  EXPECT_EQ(G->manY, 2);
  EXPECT_EQ(G->lastX, 5);
  EXPECT_EQ(G->lastY, 3);
  EXPECT_EQ(G->elapsed, 70000);
  EXPECT_STREQ(G->player, "ann");
  EXPECT_FALSE(G->running);
  EXPECT_EQ(G->task, nullptr);
  EXPECT_EQ(G->board[0][3], Sokoban::wall);  // the border is walled in again
  Sokoban::MoveMan(G, 'b');
  EXPECT_EQ(G->manY, 3);
  EXPECT_EQ(G->moves, 2);
}

TEST_F(SokobanGame, StoredFramesOfOtherVersionsOrWithDamagedBoardsLoadSafely) {
  Frame F = New();
  COPY("ann", F->player);
  std::string head = StoredForm(F);
  std::string base = head.substr(0, head.size() - 100);  // the base frame's data
  std::string cells = Cells(F);
  std::string tail = Int32(0) + Names();
  struct Case {
    const char* what;
    std::string own;
    bool level;  // loads as a level
    INTEGER lastX;
  } cases[] = {
      {"version 1 has no take-back", Int16(1) + Int16(1) + Int16(0) + Int16(5) + Int16(3) + Int16(7) + Int16(5) +
                                         '\0' + cells + tail, true, -1},
      {"a take-back from afar", Int16(0) + Int16(1) + Int16(0) + Int16(5) + Int16(3) + Int16(1) + Int16(1) + '\1' +
                                    Int16(7) + Int16(5) + '\0' + cells + tail, true, -1},
      {"40 columns", Int16(0) + Int16(1) + Int16(0) + Int16(5) + Int16(3) + Int16(4) + Int16(3) + '\0' + Int16(40) +
                         Int16(5) + '\0' + cells + tail, false, -1},
      {"the man outside", Int16(0) + Int16(1) + Int16(0) + Int16(30) + Int16(3) + Int16(4) + Int16(3) + '\0' +
                              Int16(7) + Int16(5) + '\0' + cells + tail, false, -1},
      {"no man where it says", Int16(0) + Int16(1) + Int16(0) + Int16(2) + Int16(2) + Int16(4) + Int16(3) + '\0' +
                                   Int16(7) + Int16(5) + '\0' + cells + tail, false, -1},
      {"cut short", Int16(0) + Int16(1) + Int16(0) + Int16(5), false, -1},
  };
  for (const Case& c : cases) {
    Frame G = New();
    LoadStored(G, base + c.own);
    EXPECT_EQ(!G->finished, c.level) << c.what;
    EXPECT_EQ(G->lastX, c.lastX) << c.what;
    EXPECT_LE(G->columns, Sokoban::maxSize) << c.what;
    for (const char* keys : {"\xC1\xC1\xC1", "\xC4\xC4\xC4\xC4\xC4\xC4", "b"}) Keys(G, keys);  // never off the board
  }
}

TEST_F(SokobanGame, StoredPictureNamesArePlainFileNames) {
  Frame F = New();
  COPY("ann", F->player);
  std::string bytes = StoredForm(F);
  ASSERT_TRUE(EndsWith(bytes, Names()));
  bytes.replace(bytes.size() - Names().size(), Names().size(),
                std::string("../Flock.Pict\0/x/Pebbles.Pict\0.Crochet.Pict\0../ann\0", 51));
  Frame G = New();
  {
    OpenedNames opened;
    LoadStored(G, bytes);
    EXPECT_EQ(OpenedNames::Outside(), std::vector<std::string>{});
  }
  EXPECT_STREQ(G->backName, "Flock.Pict");
  EXPECT_STREQ(G->wallName, "Pebbles.Pict");
  EXPECT_STREQ(G->parkName, "Crochet.Pict");
  EXPECT_STREQ(G->player, "../ann");  // a name, not a file
  EXPECT_EQ(G->backPict->width, 16);  // the shipped pictures
  EXPECT_EQ(G->wallPict->height, 16);
}

TEST_F(SokobanGame, ACopyIsPausedAndCannotTakeBackUntilItSteps) {
  Frame F = New();
  F->running = true;
  Sokoban::MoveMan(F, kDown);
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  F->handle(F, C);
  auto* G = AS<Frame>(C.obj);
  ASSERT_NE(G, nullptr);
  frames.push_back(G);
  EXPECT_FALSE(G->running);
  EXPECT_EQ(G->task, nullptr);
  EXPECT_EQ(G->moves, 1);
  EXPECT_EQ(Board(G), Board(F));
  EXPECT_EQ(G->lastX, 0);
  Sokoban::MoveMan(G, 'b');
  EXPECT_EQ(G->moves, 1);
  Sokoban::MoveMan(G, kLeft);
  Sokoban::MoveMan(G, 'b');
  EXPECT_EQ(G->moves, 3);
  EXPECT_EQ(G->manX, 5);
}

// ---------------------------------------------------------------------------
// Messages and the clock

TEST_F(SokobanGame, DefocusPausesAndStopsTheClockAndTheStatusAnswers) {
  Frame F = New();
  F->running = true;
  Sokoban::MoveMan(F, kDown);
  ASSERT_NE(F->task, nullptr);
  Tavlin::ControlMsg C{};
  C.id = Tavlin::defocus;
  C.F = nullptr;
  F->handle(F, C);
  EXPECT_FALSE(F->running);
  EXPECT_EQ(F->task, nullptr);
  // A paused frame takes no steps but typing goes to the name.
  F->editing = true;
  Tavlin::InputMsg I{};
  I.id = Tavlin::consume;
  I.ch = 'x';
  Objects::Stamp(I);
  F->handle(F, I);
  EXPECT_STREQ(F->player, "unknownx");
  F->handle(F, I);  // the same message again, through another view
  EXPECT_STREQ(F->player, "unknownx");
  F->handle(F, C);
  EXPECT_FALSE(F->editing);
  // An update answered by a view says so; one for another frame is not.
  Sokoban::UpdateMsg U{};
  U.F = F;
  U.showTime = true;
  U.res = -1;
  F->handle(F, U);
  EXPECT_EQ(U.res, -2);
  Frame G = New();
  U.res = -1;
  G->handle(G, U);
  EXPECT_EQ(U.res, -1);
}

TEST_F(SokobanGame, TheClockStopsWhenNoViewShowsTheGame) {
  Frame F = New();
  F->running = true;
  Sokoban::MoveMan(F, kDown);
  Sokoban::Task T = F->task;
  ASSERT_NE(T, nullptr);
  LONGINT start = F->start, before = Tavlin::Time();
  T->handle(T);  // the frame is in no viewer
  LONGINT after = Tavlin::Time();
  EXPECT_EQ(F->task, nullptr);
  // The clock may tick while the task runs.
  EXPECT_GE(F->elapsed, before - start);
  EXPECT_LE(F->elapsed, after - start);
  // A resumed game goes on counting from what it counted.
  F->elapsed = 4000;
  Sokoban::StartTask(F);
  EXPECT_EQ(F->start, F->task->time);
  EXPECT_LE(Tavlin::Time() - F->start, 4000 + 1000);
  EXPECT_GE(Tavlin::Time() - F->start, 4000);
}

// ---------------------------------------------------------------------------
// The document

TEST_F(SokobanGame, TheDocumentStoresItsFrameAndLoadsItBack) {
  TestSupport::WriteFile("Sokoban.Data", LevelFile(kTwoLevels));
  Sokoban::NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  COPY("Box.Sok", D->name);
  D->Load(D);
  EXPECT_STREQ(D->name, "Box.Sok");  // no such file: a new game under the name given
  auto* F = AS<Frame>(D->dsc);
  ASSERT_NE(F, nullptr);
  frames.push_back(F);
  EXPECT_EQ(D->W, F->W);
  F->running = true;
  Sokoban::MoveMan(F, kUp);
  COPY("Box.Sok", D->name);
  TestSupport::WriteFile("Box.Sok", "old");
  D->Store(D);
  EXPECT_EQ(TestSupport::ReadFile("Box.Sok.Bak"), "old");
  std::string file = TestSupport::ReadFile("Box.Sok");
  ASSERT_GT(file.size(), 30u);
  EXPECT_EQ(file.substr(0, 2), Int16(Documents::Id));
  EXPECT_EQ(file.substr(2, 15), std::string("Sokoban.NewDoc\0", 15));
  Sokoban::NewDoc();
  auto* E = AS<Documents::Document>(Objects::NewObj);
  COPY("Box.Sok", E->name);
  E->Load(E);
  auto* G = AS<Frame>(E->dsc);
  ASSERT_NE(G, nullptr);
  EXPECT_STREQ(E->name, "Box.Sok");
  EXPECT_EQ(Board(G), Board(F));
  EXPECT_EQ(G->moves, 1);
  EXPECT_EQ(G->lastY, 3);
  EXPECT_FALSE(G->running);
  // Another tag: a new game.
  TestSupport::WriteFile("Other.Sok", "\x01\x02rest");
  COPY("Other.Sok", E->name);
  E->Load(E);
  EXPECT_STREQ(E->name, "Sokoban.Doc");
  // The menu of every kind is the game's.
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("UserMenu", L.name);
  L.res = -1;
  E->handle(E, L);
  EXPECT_EQ(L.res, 0);
  EXPECT_NE(L.obj, nullptr);
}

// The whole program: the first level solved with one push and the game
// stored from its menu; the score file and the document are read back.
TEST_F(SokobanGame, HeadlessSolvesALevelAndStores) {
  std::string dir = TestSupport::MakeTempDir();
  TestSupport::WriteFile(dir + "/Tavlin.Text",
                         TestSupport::InitCommands("Desktops.OpenDoc Game.Sok (Sokoban.NewDoc)\n"));
  TestSupport::WriteFile(dir + "/Sokoban.Data", LevelFile(kTwoLevels));
  // The document opens at the top of the right track: a click into its
  // board starts it, the cursor left solves level 1 and takes a step on level 2, Store is in its menu.
  const char* script =
      "wait 5\n"
      "mouse 700 700 L\nmouse 700 700\nwait 2\n"
      "key \\xC4\n"
      "wait 3\n"
      "key \\xC4\n"
      "wait 2\n"
      "mouse 925 758 M\nmouse 925 758\nwait 3\n"
      "close\n";
  TestSupport::RunHeadless(script, dir);
  std::string score = TestSupport::ReadFile(dir + "/Sokoban.Score");
  ASSERT_EQ(score.size(), 40u);
  EXPECT_EQ(score.substr(0, 4), Int16(1) + Int16(1));  // level 1 in one step
  EXPECT_EQ(score.substr(8, 8), std::string("unknown\0", 8));
  Sokoban::NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  COPY((dir + "/Game.Sok").c_str(), D->name);  // the name it was opened under
  D->Load(D);
  auto* F = AS<Frame>(D->dsc);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->level, 2);
  EXPECT_EQ(F->moves, 1);  // a step left on level 2
  EXPECT_EQ(F->manX, 4);
  EXPECT_EQ(F->lastX, 5);
}
// The whole program: a click into the name box of the status bar, the old
// name rubbed out and a new one typed, the neutralise key to end, and Store.
TEST_F(SokobanGame, HeadlessTakesANameTypedIntoTheStatusBar) {
  std::string dir = TestSupport::MakeTempDir();
  TestSupport::WriteFile(dir + "/Tavlin.Text",
                         TestSupport::InitCommands("Desktops.OpenDoc Game.Sok (Sokoban.NewDoc)\n"));
  TestSupport::WriteFile(dir + "/Sokoban.Data", LevelFile(kTwoLevels));
  // The frame's lower left corner is at (641, 639): its name box begins
  // 3 * 26 + 12 pixels to the right, 3 pixels up.
  std::string script = "wait 5\n" + TestSupport::Click(755, 652, 'L') +
                       "wait 2\n"
                       "key \\x7F\\x7F\\x7F\\x7F\\x7F\\x7F\\x7FAda\\xA5\n"
                       "wait 12\n" +
                       TestSupport::Click(925, 758, 'M') + "wait 3\nclose\n";
  TestSupport::RunHeadless(script, dir);
  Sokoban::NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  COPY((dir + "/Game.Sok").c_str(), D->name);
  D->Load(D);
  auto* F = AS<Frame>(D->dsc);
  ASSERT_NE(F, nullptr);
  EXPECT_STREQ(F->player, "Ada");
  EXPECT_FALSE(F->editing);
  EXPECT_EQ(F->moves, 0);  // the typed letters took no steps
}

// On the set clock: the seconds count from the first step, at every pass of
// the clock task, and are stored with the game.
TEST_F(SokobanGame, HeadlessCountsTheSecondsFromTheFirstStep) {
  std::string dir = TestSupport::AppWithSetClock();
  TestSupport::WriteFile(dir + "/Tavlin.Text",
                         TestSupport::InitCommands("Desktops.OpenDoc Game.Sok (Sokoban.NewDoc)\n"));
  // Each "wait 10" is about a second of the set clock.
  const char* script =
      "wait 5\n"
      "mouse 700 700 L\nmouse 700 700\nwait 20\n"
      "key \\xC1\n"
      "wait 35\n"
      "key \\xC2\n"
      "wait 2\n"
      "mouse 925 758 M\nmouse 925 758\nwait 3\n"
      "close\n";
  TestSupport::RunResult r = TestSupport::Run(dir + "/tavlin", script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  Sokoban::NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  COPY((dir + "/Game.Sok").c_str(), D->name);
  D->Load(D);
  auto* F = AS<Frame>(D->dsc);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->moves, 2);
  // The two seconds before the first step do not count; the last tick was
  // at most a second before the store.
  EXPECT_GE(F->elapsed, 2500);
  EXPECT_LE(F->elapsed, 4000);
  EXPECT_EQ(F->elapsed % 101, 0);  // a whole number of passes
}
TEST_F(SokobanGame, RestartChoosesALevelOfTheRunningGame) {
  TestSupport::WriteFile("Sokoban.Data", LevelFile(kTwoLevels));
  Sokoban::NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  COPY("Box.Sok", D->name);
  D->Load(D);
  Desktops::ShowDoc(D);
  auto* F = AS<Frame>(D->dsc);
  ASSERT_NE(F, nullptr);
  frames.push_back(F);
  F->running = true;  // the running game answers as the caret's holder
  Run(&Sokoban::Restart, "5");
  EXPECT_EQ(F->level, 5);  // beyond the last level
  EXPECT_TRUE(F->finished);
  EXPECT_TRUE(F->running);
  Run(&Sokoban::Restart, "2");
  EXPECT_EQ(F->level, 2);
  EXPECT_FALSE(F->finished);
  Sokoban::MoveMan(F, kLeft);
  Run(&Sokoban::Restart, "");  // the same level from its start
  EXPECT_EQ(F->level, 2);
  EXPECT_EQ(F->moves, 0);
  EXPECT_EQ(F->manX, 5);
}
}  // namespace
