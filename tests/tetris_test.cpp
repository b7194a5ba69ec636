// The falling-blocks game: figures, moves and landing, full rows and scoring,
// the timer, the field's attributes and stored data, the views' layout and
// keys, and whole documents stored, reopened and played headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "games/Tetris.hpp"
#include "kernel/Files.hpp"
#include "texts/Attributes.hpp"
#include "texts/TavlinKeys.hpp"
#include "tests/DesktopsFixture.hpp"
#include "tests/ShownFrame.hpp"
#include "tests/StoredBytes.hpp"
#include "tests/TestSupport.hpp"

namespace {

using Tetris::Field;

class TetrisTest : public DesktopSystem {
 protected:
  void SetUp() override {
    DesktopSystem::SetUp();
    Tetris::Body();
    for (int l = 0; l < Tetris::levels; ++l) delays[l] = Tetris::delay[l];
    logStart = Tavlin::Log->len;
  }
  void TearDown() override {
    Tetris::StopTimers();
    for (int l = 0; l < Tetris::levels; ++l) Tetris::delay[l] = delays[l];
    DesktopSystem::TearDown();
  }
  // A new field with its first figure placed, as a document starts it.
  static Field NewField() {
    Tetris::NewField();
    auto* F = AS<Field>(Objects::NewObj);
    Tetris::FieldFigure(F, true);
    return F;
  }
  // Fills pot row r but for the places listed in gaps (0..9 of the well).
  static void FillRow(Field F, int r, const std::string& gaps = "") {
    for (int i = 0; i < 10; ++i)
      F->pot[r][Tetris::wellLeft + i] = gaps.find(char('0' + i)) == std::string::npos ? CHR(3) : Tetris::empty;
  }
  static Documents::Document OpenDoc(const char* name) {
    Tetris::NewDoc();
    auto* D = AS<Documents::Document>(Objects::NewObj);
    COPY(name, D->name);
    D->Load(D);
    return D;
  }
  // The whole program on the set clock, started with the init commands, plays
  // the script, then stores the game from its menu; the game read back.
  static Field PlayedAndStored(const std::string& init, const std::string& script) {
    std::string app = TestSupport::AppWithSetClock();
    std::string dir = TestSupport::MakeTempDir();
    TestSupport::WriteFile(dir + "/Tavlin.Text", "System = { InitCommands = { " + init + " } }\n");
    setenv("TAVLIN_CLOCK", "2026-12-27 10:00:00", 1);
    TestSupport::RunResult r = TestSupport::Run(
        app + "/tavlin", script + TestSupport::Click(245, 758, 'M') + "wait 3\nclose\n", dir);
    unsetenv("TAVLIN_CLOCK");
    if (Files::Old((dir + "/Play.Tet").c_str()) == nullptr) {
      ADD_FAILURE() << "no game stored\n" << r.out;
      return nullptr;
    }
    return Tetris::Model(OpenDoc((dir + "/Play.Tet").c_str())->dsc);
  }
  std::string NewLog() const { return TextFrom(Tavlin::Log, logStart); }
  INTEGER delays[Tetris::levels] = {};
  LONGINT logStart = 0;
};

// The places the falling figure covers, as "row:place" pairs.
std::string Covered(Field F) {
  std::string s;
  for (int r = Tetris::potRows - 1; r >= 0; --r)
    for (int c = 0; c < Tetris::potCols; ++c)
      if (ORD(F->pot[r][c]) == F->fig + 1) s += std::to_string(r) + ":" + std::to_string(c) + " ";
  return s;
}

// Counts the figure messages broadcast while body runs.
int FigureMessages(const std::function<void()>& body) {
  static int count = 0;
  count = 0;
  Display::BroadcastProc old = Display::Broadcast;
  Display::Broadcast = [](Display::FrameMsg& M) {
    if (IS<Tetris::FigureMsg>(M)) ++count;
  };
  body();
  Display::Broadcast = old;
  return count;
}

TEST_F(TetrisTest, ANewFigureEntersAtTheTopOfTheWell) {
  Field F = NewField();
  EXPECT_EQ(F->row, 23);
  EXPECT_EQ(F->col, 7);
  EXPECT_EQ(F->rot, 0);
  EXPECT_TRUE(F->running);
  EXPECT_EQ(F->cur, 4);
  EXPECT_EQ(F->interval, Tetris::delay[0]);
  Tetris::FieldFigure(F, false);
  F->fig = 2;
  Tetris::FieldFigure(F, true);
  EXPECT_EQ(Covered(F), "23:8 22:8 21:8 20:8 ");
  for (int f = 0; f < Tetris::figures; ++f) EXPECT_TRUE(Tetris::MatchFigure(F, Tetris::figure[f][0], 7, 19)) << f;
}

TEST_F(TetrisTest, RotationsComeBack) {
  // Figures 0, 2 and 4 have two shapes, figure 3 one; every figure four rotations.
  struct Case {
    int fig, period;
  } cases[] = {{0, 2}, {1, 4}, {2, 2}, {3, 1}, {4, 2}, {5, 4}, {6, 4}};
  for (const Case& c : cases) {
    Field F = NewField();
    Tetris::FieldFigure(F, false);
    F->fig = SHORTINT(c.fig);
    F->row = 20;
    Tetris::FieldFigure(F, true);
    std::string start = Covered(F);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_TRUE(Tetris::Move(F, CHR(Tavlin::keyDown)));
      EXPECT_EQ(Covered(F) == start, k % c.period == 0) << c.fig << " after " << k;
    }
    EXPECT_TRUE(Tetris::Move(F, CHR(Tavlin::keyUp)));
    EXPECT_EQ(F->rot, 3);
  }
}

TEST_F(TetrisTest, MovesIntoAWallOrABlockAreRefusedWithoutAMessage) {
  Field F = NewField();
  Tetris::FieldFigure(F, false);
  F->fig = 3;  // the square, in places col + 1 and col + 2
  Tetris::FieldFigure(F, true);
  int moves = FigureMessages([&] {
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(Tetris::Move(F, CHR(Tavlin::keyLeft)));
  });
  EXPECT_EQ(F->col, 3);  // its left column on place 4, the well's first
  EXPECT_EQ(moves, 4);
  F->pot[22][7] = CHR(1);  // a block right of the square
  EXPECT_EQ(FigureMessages([&] { EXPECT_TRUE(Tetris::Move(F, CHR(Tavlin::keyRight))); }), 1);
  EXPECT_EQ(FigureMessages([&] { EXPECT_TRUE(Tetris::Move(F, CHR(Tavlin::keyRight))); }), 0);
  EXPECT_EQ(F->col, 4);
  EXPECT_FALSE(Tetris::Move(F, 'x'));
  F->pause = true;
  EXPECT_FALSE(Tetris::Move(F, CHR(Tavlin::keyLeft)));
  EXPECT_EQ(F->col, 4);
}

TEST_F(TetrisTest, FullRowsGoAndTheRowsAboveMoveDown) {
  Field F = NewField();
  Tetris::FieldFigure(F, false);
  FillRow(F, 4);
  FillRow(F, 5, "3");
  FillRow(F, 6);
  FillRow(F, 23, "0");  // the top row, which must come down and leave an empty row
  EXPECT_EQ(Tetris::CheckPot(F->pot), 2);
  EXPECT_EQ(std::string(F->pot[4]), "$$$$\x03\x03\x03-\x03\x03\x03\x03\x03\x03$$$$");
  EXPECT_EQ(std::string(F->pot[21]), "$$$$-\x03\x03\x03\x03\x03\x03\x03\x03\x03$$$$");
  EXPECT_EQ(std::string(F->pot[22]), "$$$$----------$$$$");
  EXPECT_EQ(std::string(F->pot[23]), "$$$$----------$$$$");
  for (int r = 0; r < 4; ++r) EXPECT_EQ(std::string(F->pot[r]), std::string(18, '$'));
}

TEST_F(TetrisTest, LandingScoresTheFigureAndTheRowsAndDealsTheNext) {
  Field F = NewField();
  Tetris::FieldFigure(F, false);
  F->fig = 2;
  F->rot = 1;  // the bar lying in places 7..10 of its box's line 1
  F->row = 5;
  F->nextFig = 3;
  F->table[4].level = 2;
  FillRow(F, 4, "3456");
  FillRow(F, 3);
  Tetris::FieldFigure(F, true);
  Tetris::Drop(F);  // lands, line 1 filling row 4: 2 for the figure, 10 for the row, times level 3
  EXPECT_EQ(F->table[F->cur].score, (2 + 10) * 3);
  EXPECT_EQ(F->table[F->cur].rows, 1);
  EXPECT_EQ(F->fig, 3);
  EXPECT_EQ(F->row, 23);
  EXPECT_EQ(F->interval, Tetris::delay[2]);
  // Two rows at once score as two single rows.
  Field G = NewField();
  Tetris::FieldFigure(G, false);
  G->fig = 2;
  G->rot = 0;
  G->row = 7;
  G->col = 3;  // the upright bar in place 4, rows 4..7
  FillRow(G, 4, "0");
  FillRow(G, 5, "0");
  Tetris::FieldFigure(G, true);
  Tetris::Drop(G);
  EXPECT_EQ(G->table[G->cur].score, 2 + 20);
  EXPECT_EQ(G->table[G->cur].rows, 2);
  EXPECT_EQ(std::string(G->pot[4]), "$$$$\x03---------$$$$");
}

TEST_F(TetrisTest, TheLevelRisesWhenAFigureEntersAfterAMinuteOfPlay) {
  struct Case {
    LONGINT ago;
    INTEGER level;
  } cases[] = {{59000, 0}, {61000, 1}, {-5000, 0}};
  for (const Case& c : cases) {
    Field F = NewField();
    F->levelStart = WRAPADD(Tavlin::Time(), -c.ago);
    for (int i = 0; i < 30 && F->count == 1; ++i) Tetris::Drop(F);
    EXPECT_EQ(F->table[F->cur].level, c.level) << c.ago;
    EXPECT_EQ(F->interval, Tetris::delay[c.level]) << c.ago;
  }
}

TEST_F(TetrisTest, TheDropKeyScoresOnceAndTheDropEndsAtTheLanding) {
  Field F = NewField();
  EXPECT_TRUE(Tetris::Move(F, ' '));
  EXPECT_EQ(F->interval, -1);
  EXPECT_EQ(F->cur, 0);  // past the empty rows above
  EXPECT_EQ(F->table[0].score, 23 * 5);
  EXPECT_TRUE(Tetris::Move(F, ' '));
  EXPECT_EQ(F->table[0].score, 23 * 5);
  INTEGER count = F->count;
  for (int i = 0; i < 30 && F->count == count; ++i) Tetris::Drop(F);
  EXPECT_EQ(F->count, count + 1);
  EXPECT_EQ(F->interval, Tetris::delay[0]);
}

TEST_F(TetrisTest, TheRunningRowClimbsPastEqualScoresAndHidingThePreviewDoubles) {
  Field F = NewField();
  F->table[0].score = 100;
  F->table[1].score = 10;
  F->table[2].score = 4;
  COPY("ann", F->table[1].name);
  COPY("bob", F->table[2].name);
  Tetris::IncScore(F, 2, 2);  // 4: reaches row 2's 4
  EXPECT_EQ(F->cur, 2);
  EXPECT_STREQ(F->table[3].name, "bob");
  EXPECT_STREQ(F->table[2].name, "");
  Attributes::SetBool(F, "Preview", false);
  Tetris::IncScore(F, 1, 2);  // counts single: the factor changes after it
  EXPECT_EQ(F->table[F->cur].score, 6);
  Tetris::IncScore(F, 1, 2);
  EXPECT_EQ(F->table[F->cur].score, 10);
  EXPECT_EQ(F->cur, 1);
  Attributes::SetBool(F, "Preview", true);
  Tetris::IncScore(F, 1, 2);
  EXPECT_EQ(F->table[F->cur].score, 12);
  // A score at the top of the range stays there.
  F->table[F->cur].score = 2147483600;
  Tetris::IncScore(F, 100, 100);
  EXPECT_EQ(F->table[F->cur].score, 2147483647);
  EXPECT_EQ(F->cur, 0);
}

TEST_F(TetrisTest, ScoreCellsAnswerTheirRowAndOnlyNamesAreSet) {
  Field F = NewField();
  F->table[0] = {"eve", 300, 4, 12};
  struct Case {
    std::string name;
    bool answered;
    LONGINT i;
  } cases[] = {{"L[\x01]", true, 5}, {"P[\x01]", true, 300}, {"R[\x01]", true, 12}, {"P[\x05]", true, 0},
               {"P[\x06]", false, 0}, {"P[0]", false, 0},   {"X[\x01]", false, 0}};
  for (const Case& c : cases) {
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY(c.name.c_str(), A.name);
    A.res = -1;
    F->handle(F, A);
    EXPECT_EQ(A.res >= 0 && A.class_ == Objects::Int, c.answered) << c.name;
    if (c.answered) {
      EXPECT_EQ(A.i, c.i) << c.name;
    }
  }
  char name[32];
  Attributes::SetString(F, "N[\x01]", "zed");
  Attributes::GetString(F, "N[\x01]", name);
  EXPECT_STREQ(name, "zed");
  Attributes::SetInt(F, "P[\x01]", 5);
  EXPECT_EQ(F->table[0].score, 300);
}

TEST_F(TetrisTest, ThePauseMovesTheLevelStartByItsLength) {
  Field F = NewField();
  F->levelStart = 1000;
  F->pauseStart = -1;
  Attributes::SetBool(F, "Pause", true);
  LONGINT began = F->pauseStart;
  EXPECT_GE(began, 0);
  F->pauseStart = began - 500;
  Attributes::SetBool(F, "Pause", false);
  EXPECT_GE(F->levelStart, 1500);
  EXPECT_FALSE(F->pause);
}

TEST_F(TetrisTest, TheGameEndsWhenTheNextFigureHasNoRoomAndItsTimerLeaves) {
  Field F = NewField();
  Tavlin::Install(F->timer);
  Tetris::FieldFigure(F, false);
  for (int r = 4; r < 21; ++r) FillRow(F, r, std::string(1, char('0' + r % 10)));
  F->fig = 3;
  F->nextFig = 5;
  F->row = 22;
  Tetris::FieldFigure(F, true);
  F->timer->due = 0;
  Tetris::TimerHandler(F->timer);
  EXPECT_FALSE(F->running);
  EXPECT_EQ(F->nextFig, F->fig);
  EXPECT_EQ(F->fig, 5);
  bool listed = false;
  for (Tetris::Timer t = Tetris::timers; t != nullptr; t = t->link) listed = listed || t == F->timer;
  EXPECT_FALSE(listed);
  for (Tavlin::Task t = Tavlin::NextTask->next; t != Tavlin::NextTask; t = t->next) EXPECT_NE(t, F->timer);
}

TEST_F(TetrisTest, DelayAndBackdropTakePairsUntilOneIsMissing) {
  Run(&Tetris::Delay, "1 500 11 7 10 2 3 x 4 100");
  EXPECT_EQ(Tetris::delay[0], 500);
  EXPECT_EQ(Tetris::delay[9], 2);
  EXPECT_EQ(Tetris::delay[2], 600);
  EXPECT_EQ(Tetris::delay[3], 480);
  Run(&Tetris::Backdrop, "2 Sky.Pict 0 Bad.Pict 3 4");
  EXPECT_STREQ(Tetris::backdrop[1], "Sky.Pict");
  EXPECT_STREQ(Tetris::backdrop[2], "Cells.Pict");
  COPY("Bricks.Pict", Tetris::backdrop[1]);
}

// ---------------------------------------------------------------------------
// Stored data

std::string Int16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Int32(LONGINT v) { return Int16(v & 0xFFFF) + Int16((v >> 16) & 0xFFFF); }

TEST_F(TetrisTest, TheFieldStoresItsRowsStateAndPot) {
  Field F = NewField();
  F->table[0] = {"ann", 70000, 3, 9};
  F->fig = 4;
  F->nextFig = 6;
  F->levelStart = 123456;
  F->pauseStart = -1;
  std::string stored = StoredForm(F);
  std::string want = std::string("ann\0", 4) + Int32(70000) + Int16(3) + Int16(9);
  for (int i = 1; i < 5; ++i) want += std::string(1, '\0') + Int32(0) + Int16(0) + Int16(0);
  want += std::string{char(4), char(6), char(0), char(23), char(7), char(4), char(1)};
  want += Int16(Tetris::delay[0]) + Int16(1) + std::string{char(1), char(1), char(0)};
  want += Int32(123456) + Int32(-1);
  for (int r = 0; r < Tetris::potRows; ++r) want += std::string(F->pot[r]) + '\0';
  ASSERT_GE(stored.size(), want.size());
  EXPECT_EQ(stored.substr(0, want.size()), want);
  Tetris::NewField();
  auto* G = AS<Field>(Objects::NewObj);
  LoadStored(G, stored);
  EXPECT_STREQ(G->table[0].name, "ann");
  EXPECT_EQ(G->table[0].score, 70000);
  EXPECT_EQ(G->fig, 4);
  EXPECT_EQ(G->nextFig, 6);
  EXPECT_EQ(G->levelStart, 123456);
  for (int r = 0; r < Tetris::potRows; ++r) EXPECT_STREQ(G->pot[r], F->pot[r]);
  EXPECT_TRUE(G->focus);
}

TEST_F(TetrisTest, StoredValuesOutsideTheirTablesLeaveTheNewGame) {
  Field F = NewField();
  std::string good = StoredForm(F);
  size_t state = 5 * 9;  // five rows with empty names
  size_t pot = state + 7 + 4 + 3 + 8;
  struct Case {
    size_t at;
    char value;
  } cases[] = {{state + 0, 7},  {state + 1, char(-1)}, {state + 2, 4},  {state + 5, 5},
               {state + 6, 3},  {5, 10},               {pot + 30, 'A'}, {pot + 5, '\0'}};
  for (const Case& c : cases) {
    std::string bad = good;
    bad[c.at] = c.value;
    Tetris::NewField();
    auto* G = AS<Field>(Objects::NewObj);
    G->table[0].score = 77;
    LoadStored(G, bad);
    EXPECT_EQ(G->table[0].score, 77) << c.at;
    EXPECT_TRUE(G->fig >= 0 && G->fig < Tetris::figures);
  }
  Tetris::NewField();
  auto* G = AS<Field>(Objects::NewObj);
  LoadStored(G, good.substr(0, 40));
  EXPECT_EQ(G->table[0].score, 0);
}

// ---------------------------------------------------------------------------
// The document and its views

TEST_F(TetrisTest, ANewDocumentLaysOutTheWellPreviewScoresAndButtons) {
  Documents::Document D = OpenDoc("");
  EXPECT_STREQ(D->name, "Tetris.Doc");
  EXPECT_EQ(D->W, 385);
  EXPECT_EQ(D->H, 215);
  auto* P = AS<Panels::Panel>(D->dsc);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->H, 215);  // made 214 high, then sized to the document
  EXPECT_TRUE(IN(Panels::texture, P->options));
  ASSERT_NE(P->pict, nullptr);
  EXPECT_EQ(P->pict->width, 64);  // Bows.Pict
  Field f = Tetris::Model(P);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->focus);
  std::vector<Display::Frame> kids;
  for (Display::Frame c = P->dsc; c != nullptr; c = c->next) kids.push_back(c);
  ASSERT_EQ(kids.size(), 28u);
  struct Want {
    const char* gen;
    INTEGER X, Y, W, H;
  };
  auto gen = [](Display::Frame c) {
    char s[64];
    Attributes::GetString(c, "Gen", s);
    return std::string(s);
  };
  std::vector<Display::Frame> pots, previews, buttons, cells;
  for (Display::Frame c : kids) {
    std::string g = gen(c);
    if (g == "Tetris.NewView") pots.push_back(c);
    else if (g == "Tetris.NewPreview") previews.push_back(c);
    else if (g == "Tetris.NewScoreField") cells.push_back(c);
    else buttons.push_back(c);
  }
  ASSERT_EQ(pots.size(), 1u);
  ASSERT_EQ(previews.size(), 1u);
  ASSERT_EQ(cells.size(), 24u);
  ASSERT_EQ(buttons.size(), 2u);
  auto* pot = AS<Tetris::Frame>(pots[0]);
  EXPECT_EQ(pot->size, 9);
  EXPECT_EQ(pot->X, 10);
  EXPECT_EQ(pot->W, 91);
  EXPECT_EQ(pot->H, 181);
  EXPECT_EQ(pot->Y + pot->H, -15);
  EXPECT_EQ(previews[0]->X, 121);
  EXPECT_EQ(previews[0]->W, 50);
  std::vector<INTEGER> bx = {buttons[0]->X, buttons[1]->X};
  std::sort(bx.begin(), bx.end());
  EXPECT_EQ(bx, (std::vector<INTEGER>{178, 246}));
  for (Display::Frame c : cells) {
    auto* s = AS<Tetris::ScoreField>(c);
    if (s->line == -1) {
      EXPECT_EQ(s->Y, -114 + 17) << s->offset;  // bottom edge 97 below the top
    }
    EXPECT_EQ(s->X, s->offset + 121);
  }
}

TEST_F(TetrisTest, TheBlocksFollowThePanelsHeight) {
  Documents::Document D = OpenDoc("");
  auto* P = AS<Panels::Panel>(D->dsc);
  auto* pot = AS<Tetris::Frame>(Gadgets::FindObj(P, "Pot"));
  ASSERT_NE(pot, nullptr);
  struct Case {
    INTEGER H, size, W;
  } cases[] = {{46, 1, 11}, {45, 0, 1}, {26, 0, 1}, {10, 0, 1}, {426, 20, 201}};
  for (const Case& c : cases) {
    Display::ModifyMsg M{};
    Objects::Stamp(M);
    M.id = Display::extend;
    M.mode = Display::state;
    M.F = P;
    M.res = -1;
    M.X = P->X;
    M.W = P->W;
    M.H = c.H;
    M.Y = INTEGER(P->Y + P->H - c.H);  // the top stays
    M.dY = INTEGER(M.Y - P->Y);
    M.dH = INTEGER(c.H - P->H);
    P->handle(P, M);
    EXPECT_EQ(pot->size, c.size) << c.H;
    EXPECT_EQ(pot->W, c.W) << c.H;
    EXPECT_EQ(pot->Y + pot->H, -15) << c.H;
  }
}

TEST_F(TetrisTest, KeysReachTheGameThroughTheMainPanelOnce) {
  Documents::Document D = OpenDoc("");
  Field f = Tetris::Model(D->dsc);
  auto key = [&](CHAR ch) {
    Tavlin::InputMsg I{};
    I.id = Tavlin::consume;
    I.ch = ch;
    I.res = -1;
    I.F = nullptr;
    Objects::Stamp(I);
    D->dsc->handle(D->dsc, I);
    D->dsc->handle(D->dsc, I);  // the same key again, through another view
  };
  key(CHR(Tavlin::keyLeft));
  EXPECT_EQ(f->col, 6);
  key('p');
  EXPECT_TRUE(f->pause);
  key(CHR(Tavlin::keyLeft));
  EXPECT_EQ(f->col, 6);
  key('P');
  EXPECT_FALSE(f->pause);
  key('v');
  EXPECT_FALSE(f->preview);
  // Another frame taking the focus pauses the game; keys then do nothing.
  Tavlin::ControlMsg C{};
  C.id = Tavlin::defocus;
  C.res = -1;
  D->dsc->handle(D->dsc, C);
  EXPECT_TRUE(f->pause);
  EXPECT_FALSE(f->focus);
  key('p');
  EXPECT_TRUE(f->pause);
  // A finished game takes no key at all.
  f->focus = true;
  f->running = false;
  key('p');
  EXPECT_TRUE(f->pause);
}

TEST_F(TetrisTest, StoredGamesResumeAndOtherVersionsAreRefused) {
  Documents::Document D = OpenDoc("Game.Tet");
  Field f = Tetris::Model(D->dsc);
  ASSERT_NE(f, nullptr);
  Tetris::Move(f, CHR(Tavlin::keyLeft));
  Tetris::Drop(f);
  f->table[1] = {"kim", 40, 1, 2};
  Attributes::SetBool(f, "Pause", true);
  D->Store(D);
  D->Store(D);
  EXPECT_NE(Files::Old("Game.Tet.Bak"), nullptr);
  EXPECT_EQ(NewLog(), "Store \"Game.Tet\"\nStore \"Game.Tet\"\n");
  Documents::Document E = OpenDoc("Game.Tet");
  Field g = Tetris::Model(E->dsc);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g, f);
  EXPECT_EQ(g->fig, f->fig);
  EXPECT_EQ(g->row, f->row);
  EXPECT_EQ(g->col, f->col);
  EXPECT_TRUE(g->pause);
  EXPECT_STREQ(g->table[1].name, "kim");
  for (int r = 0; r < Tetris::potRows; ++r) EXPECT_STREQ(g->pot[r], f->pot[r]);
  EXPECT_EQ(E->W, 385);
  // The same file under the older version opens alike; another is refused.
  std::string bytes = TestSupport::ReadFile("Game.Tet");
  size_t v = bytes.find("V 3.0");
  ASSERT_NE(v, std::string::npos);
  struct Case {
    const char* version;
    bool opens;
  } cases[] = {{"V 2.4", true}, {"V 9.9", false}};
  for (const Case& c : cases) {
    std::string other = bytes;
    other.replace(v, 5, c.version);
    TestSupport::WriteFile("Other.Tet", other);
    Files::Old("Other.Tet");  // forget what an earlier case read
    logStart = Tavlin::Log->len;
    Documents::Document O = OpenDoc("Other.Tet");
    EXPECT_EQ(Tetris::Model(O->dsc) != nullptr, c.opens) << c.version;
    if (!c.opens) {
      EXPECT_EQ(NewLog(), std::string("Unmatching ") + c.version + "\n");
    }
  }
}

TEST_F(TetrisTest, AMissingMainGeneratorIsKeptAndLogged) {
  Documents::Document D = OpenDoc("Gen.Tet");
  D->Store(D);
  std::string bytes = TestSupport::ReadFile("Gen.Tet");
  size_t g = bytes.find("Panels.NewPanel");
  ASSERT_NE(g, std::string::npos);
  bytes.replace(g, 15, "Nowhere.NewPane");
  TestSupport::WriteFile("Gen2.Tet", bytes);
  logStart = Tavlin::Log->len;
  Documents::Document E = OpenDoc("Gen2.Tet");
  EXPECT_EQ(NewLog(), "Discarding Nowhere.NewPane\n");
  ASSERT_NE(E->dsc, nullptr);
  EXPECT_EQ(Tetris::Model(E->dsc), nullptr);
}

TEST_F(TetrisTest, ANewGameRestartsTheRowAndKeepsItsTimerListed) {
  Documents::Document D = OpenDoc("");
  Field f = Tetris::Model(D->dsc);
  f->table[0] = {"top", 900, 5, 30};
  f->table[4] = {"", 12, 3, 4};
  f->cur = 4;
  Tetris::RemoveTimer(f->timer);  // as a finished game leaves it
  f->running = false;
  Gadgets::context = D;
  Tetris::NewGame();
  Gadgets::context = nullptr;
  EXPECT_TRUE(f->running);
  EXPECT_TRUE(f->focus);
  EXPECT_EQ(f->table[4].score, 0);
  EXPECT_EQ(f->table[4].level, 0);
  EXPECT_EQ(f->table[0].score, 900);
  bool listed = false;
  for (Tetris::Timer t = Tetris::timers; t != nullptr; t = t->link) listed = listed || t == f->timer;
  EXPECT_TRUE(listed);
  Tetris::StopTimers();
  EXPECT_EQ(Tetris::timers, nullptr);
  for (Tavlin::Task t = Tavlin::NextTask->next; t != Tavlin::NextTask; t = t->next) EXPECT_NE(t, f->timer);
}

TEST_F(TetrisTest, TheDocumentAnswersItsMenuAndIcon) {
  Documents::Document D = OpenDoc("");
  char s[64];
  Attributes::GetString(D, "Icon", s);
  EXPECT_STREQ(s, "Icons3.Tetris");
  BOOLEAN adaptive = false;
  Attributes::GetBool(D, "Adaptive", adaptive);
  EXPECT_TRUE(adaptive);
  for (const char* name : {"DeskMenu", "SystemMenu", "UserMenu"}) {
    Objects::LinkMsg L{};
    L.id = Objects::get;
    COPY(name, L.name);
    L.res = -1;
    D->handle(D, L);
    EXPECT_EQ(L.res, 0) << name;
    EXPECT_NE(L.obj, nullptr) << name;
  }
  for (const char* name : {"Icons3.Tetris", "Icons3.Asteroids"}) {
    auto* P = AS<Pictures::Picture>(Gadgets::FindPublicObj(name));
    ASSERT_NE(P, nullptr) << name;
    EXPECT_EQ(P->width, 32) << name;
  }
}

// The whole program on the set clock: a game opened from the start-up, figures
// moved and dropped, paused and stored from the menu, then read back.
TEST_F(TetrisTest, HeadlessPlayPausesAndStores) {
  std::string app = TestSupport::AppWithSetClock();
  std::string dir = TestSupport::MakeTempDir();
  TestSupport::WriteFile(dir + "/Tavlin.Text",
                         "System = { InitCommands = { { Desktops.OpenDoc Play.Tet (Tetris.NewDoc) } } }\n");
  std::string script =
      "wait 5\n"
      "key \\xC4\\xC4\nwait 3\nkey \\x20\nwait 30\n"
      "key \\xC3\\xC2\\x20\nwait 30\n"
      "key p\nwait 2\nsnap play.png\n" +
      TestSupport::Click(245, 758, 'M') + "wait 3\nclose\n";
  setenv("TAVLIN_CLOCK", "2026-12-27 10:00:00", 1);
  TestSupport::RunResult r = TestSupport::Run(app + "/tavlin", script, dir);
  unsetenv("TAVLIN_CLOCK");
  TestSupport::KeepSnapshot(dir + "/play.png");
  Files::File f = Files::Old((dir + "/Play.Tet").c_str());
  ASSERT_NE(f, nullptr) << r.out;
  Documents::Document D = OpenDoc((dir + "/Play.Tet").c_str());
  Field g = Tetris::Model(D->dsc);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->pause);
  EXPECT_GE(g->count, 2);
  EXPECT_EQ(g->table[g->cur].level, 0);
  EXPECT_GT(g->table[g->cur].score, 0);
}

// The whole program on the set clock, played as a person does: a click into
// the log pauses the game, a click into the well gives it the keys again, a
// cursor key is refused while it is paused, "p" resumes it and the cursor keys
// move the figure; the game is then stored from the menu and read back.
TEST_F(TetrisTest, HeadlessKeysReachTheGameAgainAfterAClickIntoTheWell) {
  std::string script = "wait 5\n" + TestSupport::Click(800, 600, 'L') + "wait 2\n" +
                       TestSupport::Click(100, 400, 'L') + "wait 2\nkey \\xC4\nwait 2\nkey p\nwait 2\n"
                       "key \\xC4\\xC4\nwait 4\n";
  Field g = PlayedAndStored("{ System.OpenLog } { Desktops.OpenDoc Play.Tet (Tetris.NewDoc) }", script);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->running);
  EXPECT_FALSE(g->pause);
  EXPECT_EQ(g->count, 1);  // still the first figure
  EXPECT_EQ(g->col, 5);    // two places left of where it entered
}

// The whole program on the set clock: drops until the well is full, then a
// click into the name cell of the game's row, a name typed and Store.
TEST_F(TetrisTest, HeadlessTakesANameTypedIntoTheScoreTableAfterTheGame) {
  std::string script = "wait 5\n";
  for (int i = 0; i < 40; ++i) script += "key \\x20\nwait 25\n";
  // The name cell of the first row, where the game's score climbed.
  script += TestSupport::Click(420, 642, 'L') + "wait 2\nkey Ada\\r\nwait 6\n";
  Field g = PlayedAndStored("{ Desktops.OpenDoc Play.Tet (Tetris.NewDoc) }", script);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->running);
  EXPECT_GT(g->table[0].score, 0);
  EXPECT_STREQ(g->table[0].name, "Ada");
}

}  // namespace

namespace {

Display::Frame shown = nullptr;
void ToShown(Display::FrameMsg& M) {  // the game's messages reach its panel alone, at (0, 100)
  M.x = 0;
  M.y = 100;
  shown->handle(shown, M);
}

std::vector<BYTE> Screen() { return {Display::disp->fb, Display::disp->fb + Display::disp->fbLen}; }

// The shown panel drawn whole on a screen primed with a colour the game does not use.
std::vector<BYTE> Redrawn() {
  Display::ResetClip();
  Display::ReplConst(Display::RGB(1, 2, 3), 0, 0, Display::Width, Display::Height, Display::replace);
  Shown::DrawWhole(shown);
  return Screen();
}

}  // namespace

// After steps of the game, among them landings that remove rows (where only
// the rows the removal changed are drawn again), the screen is what a redraw
// of the position draws.
TEST_F(TetrisTest, StepsLeaveTheScreenARedrawOfThePositionWouldDraw) {
  Documents::Document D = OpenDoc("");
  shown = D->dsc;
  Shown::ShowWhole(shown);
  Display::BroadcastProc old = Display::Broadcast;
  Display::Broadcast = &ToShown;
  Field F = Tetris::Model(shown);
  ASSERT_NE(F, nullptr);
  Redrawn();
  auto same = [&](const std::string& step) {
    std::vector<BYTE> now = Screen();
    EXPECT_TRUE(now == Redrawn()) << step;
  };
  struct Case {
    const char* what;
    std::vector<int> full;  // rows full but for place 0, where the upright bar lands on rows 4 to 7
  } cases[] = {{"two rows", {4, 5}}, {"three rows", {4, 5, 6}}, {"four rows", {4, 5, 6, 7}},
               {"two apart", {4, 6}}, {"none", {}}};
  for (const Case& c : cases) {
    Tetris::FieldFigure(F, false);
    Tetris::InitPot(F->pot);
    for (int r = 4; r < 13; ++r)  // blocks beside and above the rows to go
      if (std::find(c.full.begin(), c.full.end(), r) == c.full.end()) F->pot[r][Tetris::wellLeft + 1 + r % 9] = CHR(5);
    for (int r : c.full) FillRow(F, r, "0");
    Redrawn();
    F->fig = 2;
    F->rot = 0;
    F->row = 7;
    F->col = 3;
    Tetris::FieldFigure(F, true);
    Redrawn();
    for (int i = 0; i < 6 && F->running; ++i) {
      Tetris::Drop(F);
      same(std::string(c.what) + ", step " + std::to_string(i));
    }
  }
  Gadgets::context = D;
  Tetris::NewGame();
  Gadgets::context = nullptr;
  same("a new game");
  Display::Broadcast = old;
}
