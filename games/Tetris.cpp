/*
 * Plays a falling-blocks game as one model, the field, with views that follow its messages. A
 * timer task calls Drop, and keys reach Move through the main panel; both take the figure out of
 * the pot, test its new place with MatchFigure and write it back. The change goes out as a
 * broadcast FigureMsg, from which pot views repaint a few blocks, while an update of the field
 * refreshes the preview, the scores and the pause state. AlignMsg places the children from the
 * panel's height. Body must fill the tables before a field is made, and a game runs once Activate
 * has installed its timer.
 */
#include "games/Tetris.hpp"

#include <cstdint>

#include "desktops/Desktops.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Effects.hpp"
#include "games/Cards.hpp"
#include "kernel/FileBackup.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "kernel/RandomNumbers.hpp"
#include "texts/Attributes.hpp"
#include "texts/In.hpp"
#include "texts/Out.hpp"
#include "texts/TavlinKeys.hpp"

namespace Tetris {

Shape figure[figures][rotations];
SHORTINT color[figures], xofs[figures], yofs[figures];
INTEGER delay[levels];
char backdrop[levels][32];
Pot clrpot;
Timer timers = nullptr;

namespace {

using Messages::Send;

bool done = false;

constexpr SET kLeft = SETOF(Input::left);
constexpr LONGINT kLevelTime = 60000;  // ms of play per level
constexpr LONGINT kScoreMax = 2147483647;
constexpr char kVersion[] = "V 3.0", kOldVersion[] = "V 2.4";

INTEGER I16(LONGINT v) { return static_cast<INTEGER>(v); }

// The milliseconds from the clock value then to now. The clock is a 32-bit
// count that wraps around, so times are compared by their difference.
LONGINT Since(LONGINT then, LONGINT now) {
  // Subtracting unsigned makes the wrap harmless: from 2147483647 to -2147483648 the result is 1.
  return static_cast<LONGINT>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

SHORTINT I8(LONGINT v) { return static_cast<SHORTINT>(v); }

// The figures in their four rotations, lines top first.
const char* const kFigures[figures][rotations][4] = {
    {{"----", "$$--", "-$$-", "----"}, {"--$-", "-$$-", "-$--", "----"},
     {"----", "$$--", "-$$-", "----"}, {"--$-", "-$$-", "-$--", "----"}},
    {{"----", "-$--", "$$$-", "----"}, {"-$--", "-$$-", "-$--", "----"},
     {"----", "$$$-", "-$--", "----"}, {"-$--", "$$--", "-$--", "----"}},
    {{"-$--", "-$--", "-$--", "-$--"}, {"----", "$$$$", "----", "----"},
     {"-$--", "-$--", "-$--", "-$--"}, {"----", "$$$$", "----", "----"}},
    {{"----", "-$$-", "-$$-", "----"}, {"----", "-$$-", "-$$-", "----"},
     {"----", "-$$-", "-$$-", "----"}, {"----", "-$$-", "-$$-", "----"}},
    {{"----", "-$$-", "$$--", "----"}, {"-$--", "-$$-", "--$-", "----"},
     {"----", "-$$-", "$$--", "----"}, {"-$--", "-$$-", "--$-", "----"}},
    {{"-$$-", "-$--", "-$--", "----"}, {"-$$$", "---$", "----", "----"},
     {"--$-", "--$-", "-$$-", "----"}, {"-$--", "-$$$", "----", "----"}},
    {{"-$$-", "--$-", "--$-", "----"}, {"--$-", "$$$-", "----", "----"},
     {"-$--", "-$--", "-$$-", "----"}, {"----", "$$$-", "$---", "----"}},
};
constexpr SHORTINT kColor[figures] = {1, 9, 3, 4, 11, 7, 8};
// In half blocks to the right, for DrawPreview. The first figure fills columns 0 to 2 of its four,
// so half a block centres it.
constexpr SHORTINT kXofs[figures] = {1, 1, 1, 0, 0, 0, 0};
constexpr SHORTINT kYofs[figures] = {0, 0, 0, 0, 0, 1, 1};
constexpr INTEGER kDelay[levels] = {750, 690, 600, 480, 300, 210, 90, 60, 24, 3};
const char* const kBackdrop[levels] = {"Bows.Pict",    "Bricks.Pict",  "Cells.Pict",    "Clouds.Pict",
                                       "Coins.Pict",   "Textils.Pict", "Fractal.Pict",  "Surface.Pict",
                                       "Molecules.Pict", "Spirals.Pict"};

bool Block(const Shape& s, int k, int i) { return s[k][i] == wall; }

const Shape& ShapeOf(Field F, INTEGER rot) { return figure[F->fig][MOD<INTEGER>(rot, rotations)]; }

void Broadcast(Display::FrameMsg& M) {
  // A null F addresses the message to no single frame. The fresh stamp lets a view that is reached
  // twice recognise it, as PotFigure does.
  M.F = nullptr;
  M.res = -1;
  Objects::Stamp(M);
  Display::Broadcast(M);
}

void SendFigure(Field F, INTEGER id, SHORTINT fig, SHORTINT rot, SHORTINT row, SHORTINT col, SHORTINT newRot,
                SHORTINT newRow, SHORTINT newCol, INTEGER changedTop = potRows - 1) {
  // The message carries the old place in rot, row and col and the new one in the other three, so
  // that a view can erase and paint without looking into the pot. changedTop matters when rows
  // were removed; its default covers the whole pot.
  FigureMsg M{};
  M.changedTop = changedTop;
  M.model = F;
  M.id = id;
  M.fig = fig;
  M.rot = rot;
  M.row = row;
  M.col = col;
  M.newRot = newRot;
  M.newRow = newRow;
  M.newCol = newCol;
  Broadcast(M);
}

void SendBackdrop(Field F, INTEGER level) {
  BackdropMsg M{};
  M.model = F;
  M.level = level;
  Broadcast(M);
}

// The remainder catches a product that reaches figures itself, which would be one past the end of
// the tables, and turns it into 0.
LONGINT Uniform7() { return static_cast<LONGINT>(RandomNumbers::Uniform() * figures) % figures; }

// Takes t out of the list of timers, wherever it stands.
void Unlist(Timer t) {
  // p points at the link that leads to the current timer, so the head of the list needs no case of
  // its own. A timer that is not listed changes nothing.
  for (Timer* p = &timers; *p != nullptr; p = &(*p)->link) {
    if (*p == t) {
      *p = t->link;
      t->link = nullptr;
      return;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The pot and the rules

void InitPot(Pot pot) {
  // The pot starts as solid wall and the well is hollowed out of it. The border left at the sides
  // and the bottom stops figures in MatchFigure. The zero after the last column makes a row a
  // string, as storing and ValidRow expect.
  for (int r = 0; r < potRows; ++r) {
    for (int c = 0; c < potCols; ++c) pot[r][c] = wall;
    pot[r][potCols] = 0;
    if (r >= wellBottom)
      for (int c = wellLeft; c <= wellRight; ++c) pot[r][c] = empty;
  }
}

namespace {

// The highest row of the well with a block in it; wellBottom - 1 when none has.
INTEGER HighestRow(const Pot pot) {
  for (INTEGER r = potRows - 1; r >= wellBottom; --r)
    for (int c = wellLeft; c <= wellRight; ++c)
      if (pot[r][c] != empty) return r;
  return wellBottom - 1;
}

}  // namespace

INTEGER CheckPot(Pot pot) {
  INTEGER i = wellBottom, top = potRows, n = 0;
  while (i < top) {
    bool full = true;
    for (int c = wellLeft; c <= wellRight && full; ++c) full = pot[i][c] != empty;
    if (!full) {
      ++i;
      continue;
    }
    // The rows above come down by one, but i stays, because the row that has just arrived at i may
    // be full as well. Two full rows r and r + 1 are both found at r, and n becomes 2.
    for (INTEGER j = I16(i + 1); j < top; ++j) COPY(pot[j], pot[j - 1], potCols + 1);
    // From top upwards the rows are now empty, so the scan need not visit them.
    --top;
    // The row that moved down leaves an empty row behind at the top.
    for (int c = wellLeft; c <= wellRight; ++c) pot[top][c] = empty;
    ++n;
  }
  return n;
}

// col and row give the upper left corner of the shape, and its line k lies in row - k. The figure
// has to be out of the pot beforehand, or it would collide with its own blocks.
BOOLEAN MatchFigure(Field F, const Shape& shape, INTEGER col, INTEGER row) {
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 4; ++i) {
      if (!Block(shape, k, i)) continue;
      int r = row - k, c = col + i;
      if (r < 0 || r >= potRows || c < 0 || c >= potCols || F->pot[r][c] != empty) return false;
    }
  }
  return true;
}

void SetFigure(Field F, const Shape& shape, INTEGER col, INTEGER row, CHAR ch) {
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 4; ++i) {
      int r = row - k, c = col + i;
      if (Block(shape, k, i) && r >= 0 && r < potRows && c >= 0 && c < potCols) F->pot[r][c] = ch;
    }
  }
}

void FieldFigure(Field F, BOOLEAN on) {
  // Blocks are stored from 1, not from 0, since a zero character would end the row as a string;
  // color[ch - 1] takes the shift back.
  SetFigure(F, ShapeOf(F, F->rot), F->col, F->row, on ? CHR(F->fig + 1) : empty);
}

void ResetScore(Score& s) {
  s.name[0] = 0;
  s.score = 0;
  s.level = 0;
  s.rows = 0;
}

// The first interval comes from the level in score row 4, which is why NewGame clears that row
// beforehand. The first figure is chosen here but not yet written into the pot.
void ResetField(Field F) {
  F->count = 0;
  F->focus = true;
  F->running = true;
  F->cur = 4;
  F->pauseStart = -1;
  F->levelStart = Tavlin::Time();
  F->interval = delay[F->table[4].level];
  InitPot(F->pot);
  NextFigure(F);
}

void NextFigure(Field F) {
  if (F->count == 0) {
    // Adding 1 keeps the seed from being 0 when the remainder is 0.
    RandomNumbers::InitSeed(1 + MODL(Tavlin::Time(), 2147483646));
    F->fig = I8(Uniform7());
  } else {
    F->fig = F->nextFig;
  }
  F->nextFig = I8(Uniform7());
  F->rot = 0;
  F->row = 23;
  // Centres the four columns of a shape in the pot.
  F->col = potCols / 2 - 2;
  // Stops at 32767 instead of overflowing. A count that came back to 0 would make the next call
  // seed the generator anew.
  if (F->count < 32767) ++F->count;
}

void IncScore(Field F, LONGINT a, LONGINT b) {
  Score& s = F->table[F->cur];
  // Worked out in 64 bits, so that the sum can be compared with the limit before it is narrowed.
  // Two rows at level index 3 with factor 2 add 2 * 10 * 2 * 4 = 160.
  int64_t d = int64_t(a) * b * F->factor * (s.level + 1) + s.score;
  // A score never wraps: it stays at the largest one.
  LONGINT score = d > kScoreMax ? kScoreMax : static_cast<LONGINT>(d);
  // s refers to a slot that the loop may overwrite, so its level and rows are set aside first.
  INTEGER level = s.level, rows = s.rows;
  // The current game's row climbs past the scores it has reached, equal ones included, and each
  // row it passes moves down by one. In a table of zeros the first points lift it from row 4 to
  // row 0.
  while (F->cur > 0 && score >= F->table[F->cur - 1].score) {
    F->table[F->cur] = F->table[F->cur - 1];
    --F->cur;
  }
  Score& t = F->table[F->cur];
  t.name[0] = 0;
  t.score = score;
  t.level = level;
  t.rows = rows;
  // Playing without the preview doubles the points. The factor changes after this score is
  // counted, so the doubling begins with the next one.
  if (!F->preview) F->factor = 2;
}

void IncRows(Field F, INTEGER n) {
  Score& s = F->table[F->cur];
  // Must come before IncScore, which may carry this row to another place in the table.
  s.rows = I16(s.rows + n > 32767 ? 32767 : s.rows + n);
  IncScore(F, n, 10);
}

void IncLevel(Field F) {
  Score& s = F->table[F->cur];
  // No bound is tested here: Drop makes sure that the last level is not yet reached, since the
  // level indexes delay.
  ++s.level;
  SendBackdrop(F, s.level);
}

// Returns true when the key belongs to the figure, even if there was no room to move, and
// MainInput looks at its own letters after false. A paused game gives false for every key.
BOOLEAN Move(Field F, CHAR ch) {
  if (F->pause) return false;
  INTEGER col = F->col, rot = F->rot;
  switch (ORD(ch)) {
    case Tavlin::keyLeft: --col; break;
    case Tavlin::keyRight: ++col; break;
    case Tavlin::keyDown: rot = MOD<INTEGER>(rot + 1, rotations); break;
    case Tavlin::keyUp: rot = MOD<INTEGER>(rot - 1, rotations); break;
    case ' ':
      // An interval of -1 marks a figure that was let go already, so a second space scores
      // nothing. The bonus follows the height: row 23 at the first level with factor 1 gives 23 *
      // 5 = 115.
      if (F->interval == -1) return true;
      IncScore(F, F->row, 5);
      F->interval = -1;
      return true;
    default: return false;
  }
  FieldFigure(F, false);
  if (MatchFigure(F, ShapeOf(F, rot), col, F->row)) {
    // Sent before col and rot change, because the message needs the old place and the new one.
    SendFigure(F, moved, F->fig, F->rot, F->row, F->col, I8(rot), F->row, I8(col));
    F->col = I8(col);
    F->rot = I8(rot);
  }
  // Needed in both cases: the figure returns at its new place after a move and at the old one
  // after a refusal.
  FieldFigure(F, true);
  return true;
}

void Drop(Field F) {
  FieldFigure(F, false);
  // running first answers whether the figure can fall one row. After a landing it is set again by
  // whether the next figure fits, and then false means the end of the game.
  F->running = MatchFigure(F, ShapeOf(F, F->rot), F->col, I16(F->row - 1));
  INTEGER id = -1, changedTop = potRows - 1;
  SHORTINT fig = 0, rot = 0, row = 0, col = 0, newRot = 0, newRow = 0, newCol = 0;
  if (F->running) {
    fig = F->fig;
    rot = F->rot;
    row = F->row;
    col = F->col;
    newRot = rot;
    newRow = I8(row - 1);
    newCol = col;
    --F->row;
    FieldFigure(F, true);
    id = fell;
  } else {
    IncScore(F, 1, 2);
    FieldFigure(F, true);
    // Taken after the landed figure is written and before full rows go. Rows above this one are
    // empty before and after, so views can skip them.
    changedTop = HighestRow(F->pot);
    INTEGER n = CheckPot(F->pot);
    if (n > 0) {
      IncRows(F, n);
      id = removedEnd;
    }
    NextFigure(F);
    F->running = MatchFigure(F, ShapeOf(F, F->rot), F->col, F->row);
    if (!F->running) {
      // The new figure found no room and is not written into the pot; the preview shows it
      // instead.
      F->nextFig = F->fig;
    } else {
      // Zero asks for the delay to be fetched at the end, when a rise in level is already counted.
      // It also ends the quick fall that -1 stands for.
      F->interval = 0;
      LONGINT now = Tavlin::Time();
      // A landing raises the level by one at most, however long the figure took, and the time for
      // the next level starts from now.
      if (F->table[F->cur].level < levels - 1 && Since(F->levelStart, now) > kLevelTime) {
        IncLevel(F);
        F->levelStart = now;
      }
      id = n > 0 ? removedEntered : entered;
      fig = F->fig;
      rot = F->rot;
      row = F->row;
      col = F->col;
      FieldFigure(F, true);
    }
    Gadgets::Update(F);
  }
  // id is still -1 when the game ended without a full row; the pot then has nothing to redraw.
  if (id >= 0) SendFigure(F, id, fig, rot, row, col, newRot, newRow, newCol, changedTop);
  if (F->interval == 0) F->interval = delay[F->table[F->cur].level];
}

// ---------------------------------------------------------------------------
// The timer

void TimerHandler(Tavlin::Task me) {
  auto* t = AS<Timer>(me);
  if (t == nullptr || t->field == nullptr || t->field->pause) return;
  Field F = t->field;
  LONGINT now = Tavlin::Time();
  // With an interval of -1 the due time is ignored and the figure falls a row at every call.
  // Otherwise Since stays negative until due is reached: due 500 and now 480 give -20.
  if (F->interval < 0 || Since(t->due, now) >= 0) {
    Drop(F);
    // A finished game leaves the task ring, so a new one has to go through Activate again.
    if (!F->running) RemoveTimer(t);
    else t->due = WRAPADD(now, F->interval);
  }
}

void RemoveTimer(Timer t) {
  Unlist(t);
  Tavlin::Remove(t);
}

// Body installs this as the termination handler, so that no listed timer stays in the task ring
// afterwards. The list moves on before a timer's link is cleared.
void StopTimers() {
  while (timers != nullptr) {
    Timer t = timers;
    timers = t->link;
    t->link = nullptr;
    Tavlin::Remove(t);
  }
}

// ---------------------------------------------------------------------------
// The field's handler

namespace {

// The row of a score-cell name: a letter, "[", the row 1..5 as a character,
// "]"; -1 when the name is none.
int ScoreCell(const char* name, char& letter) {
  // The length comes first, so that the four characters exist when they are read. The row is a
  // character code and not a digit: code 1 between the brackets names the top row and gives 0.
  if (LEN0(name, 32) != 4 || name[1] != '[' || name[3] != ']') return -1;
  int r = ORD(name[2]);
  letter = name[0];
  if (r < 1 || r > scoreRows) return -1;
  if (letter != 'N' && letter != 'P' && letter != 'L' && letter != 'R') return -1;
  return r - 1;
}

void ScoreAttr(Field F, Objects::AttrMsg& M, int r, char letter) {
  Score& s = F->table[r];
  if (M.id == Objects::get) {
    if (letter == 'N') Messages::Answer(M, s.name);
    else if (letter == 'P') Messages::Answer(M, s.score);
    else if (letter == 'L') Messages::Answer(M, LONGINT(s.level) + 1);
    else Messages::Answer(M, LONGINT(s.rows));
  } else if (M.id == Objects::set && letter == 'N' && M.class_ == Objects::String) {
    // Names are the one column that can be set. For the other letters res keeps the -1 from
    // FieldAttr, which marks the request as not handled.
    COPY(M.s, s.name);
    M.res = 0;
  }
}

}  // namespace

void FieldAttr(Field F, Objects::AttrMsg& M) {
  M.res = -1;
  char letter = 0;
  int r = ScoreCell(M.name, letter);
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    Messages::Answer(M, "Tetris.NewField");
  } else if (STREQ(M.name, "Preview") && M.id == Objects::get) {
    Messages::AnswerBool(M, F->preview);
  } else if (STREQ(M.name, "Preview") && M.id == Objects::set && M.class_ == Objects::Bool) {
    F->preview = M.b;
    // Showing the preview lowers the factor at once. Hiding it does not raise the factor here;
    // IncScore does that after the next score.
    if (M.b) F->factor = 1;
    M.res = 0;
  } else if (STREQ(M.name, "Pause") && M.id == Objects::get) {
    Messages::AnswerBool(M, F->pause);
  } else if (STREQ(M.name, "Pause") && M.id == Objects::set && M.class_ == Objects::Bool) {
    // Time spent paused must not count towards the next level, so levelStart moves on by the
    // length of the pause. Started at 1000, paused at 5000 and resumed at 9000, it becomes 5000,
    // and 4000 ms count as played, as before.
    if (M.b != F->pause) {
      if (M.b) F->pauseStart = Tavlin::Time();
      else F->levelStart = WRAPADD(F->levelStart, Since(F->pauseStart, Tavlin::Time()));
    }
    F->pause = M.b;
    M.res = 0;
  } else if (r >= 0 && M.id != Objects::enum_) {
    ScoreAttr(F, M, r, letter);
  } else {
    Gadgets::objecthandle(F, M);
  }
}

namespace {

// Order and kinds must match ReadField step by step. The seven small values go out as single bytes
// and the rows of the pot as strings.
void StoreField(Field F, Files::Rider& R) {
  for (const Score& s : F->table) {
    Files::WriteString(R, s.name);
    Files::WriteLInt(R, s.score);
    Files::WriteInt(R, s.level);
    Files::WriteInt(R, s.rows);
  }
  for (SHORTINT b : {F->fig, F->nextFig, F->rot, F->row, F->col, F->cur, F->factor}) Files::Write(R, CHR(b));
  Files::WriteInt(R, F->interval);
  Files::WriteInt(R, F->count);
  Files::WriteBool(R, F->running);
  Files::WriteBool(R, F->preview);
  Files::WriteBool(R, F->pause);
  Files::WriteLInt(R, F->levelStart);
  Files::WriteLInt(R, F->pauseStart);
  for (const auto& row : F->pot) Files::WriteString(R, row);
}

bool ValidRow(const char* row) {
  // Testing the length first keeps the loop from running past an early zero. The cells may then
  // hold wall, empty or a block number from 1 to figures.
  if (LEN0(row, potCols + 1) != potCols) return false;
  for (int c = 0; c < potCols; ++c) {
    int ch = ORD(row[c]);
    if (ch != ORD(wall) && ch != ORD(empty) && (ch < 1 || ch > figures)) return false;
  }
  return true;
}

// Reads the stored field into G; false when a value lies outside its table.
bool ReadField(FieldDesc& G, Files::Rider& R) {
  bool ok = true;
  for (Score& s : G.table) {
    Files::ReadString(R, s.name);
    Files::ReadLInt(R, s.score);
    Files::ReadInt(R, s.level);
    Files::ReadInt(R, s.rows);
    // A bad level is noted but reading goes on, since FieldFile lets the base gadget read its own
    // data next from the same rider.
    ok = ok && s.level >= 0 && s.level < levels;
  }
  for (SHORTINT* b : {&G.fig, &G.nextFig, &G.rot, &G.row, &G.col, &G.cur, &G.factor}) Files::ReadSInt(R, *b);
  Files::ReadInt(R, G.interval);
  Files::ReadInt(R, G.count);
  Files::ReadBool(R, G.running);
  Files::ReadBool(R, G.preview);
  Files::ReadBool(R, G.pause);
  Files::ReadLInt(R, G.levelStart);
  Files::ReadLInt(R, G.pauseStart);
  for (auto& row : G.pot) {
    Files::ReadString(R, row);
    ok = ok && ValidRow(row);
  }
  // fig, nextFig and cur are used as table indexes, so they must be in range. An interval of -1 is
  // valid, as a game may be stored during a quick fall.
  return ok && !R.eof && G.fig >= 0 && G.fig < figures && G.nextFig >= 0 && G.nextFig < figures && G.rot >= 0 &&
         G.rot < rotations && G.row >= 0 && G.row < potRows && G.col >= 0 && G.col < potCols && G.cur >= 0 &&
         G.cur < scoreRows && (G.factor == 1 || G.factor == 2) && G.interval >= -1;
}

void LoadField(Field F, Files::Rider& R) {
  // Reading into a second field leaves F untouched by damaged data. The values are copied one by
  // one, so F keeps the timer, handler and focus that its generator set.
  auto* G = new FieldDesc();
  if (!ReadField(*G, R)) {
    // Damaged game data: the field keeps the new game its generator dealt.
    Out::String("Tetris: damaged game data, a new game");
    Out::Ln();
    return;
  }
  for (int i = 0; i < scoreRows; ++i) F->table[i] = G->table[i];
  F->fig = G->fig;
  F->nextFig = G->nextFig;
  F->rot = G->rot;
  F->row = G->row;
  F->col = G->col;
  F->cur = G->cur;
  F->factor = G->factor;
  F->interval = G->interval;
  F->count = G->count;
  F->running = G->running;
  F->preview = G->preview;
  F->pause = G->pause;
  F->levelStart = G->levelStart;
  F->pauseStart = G->pauseStart;
  for (int r = 0; r < potRows; ++r) COPY(G->pot[r], F->pot[r], potCols + 1);
}

}  // namespace

void FieldFile(Field F, Objects::FileMsg& M) {
  if (M.id == Objects::store) StoreField(F, M.R);
  else LoadField(F, M.R);
  Gadgets::objecthandle(F, M);
}

void FieldHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Field>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FieldAttr(F, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    // The answer to a copy request is the field itself, so copied views share one game.
    C->obj = F;
    F->focus = true;
  } else if (auto* Fm = AS<Objects::FileMsg*>(&M)) {
    FieldFile(F, *Fm);
  } else {
    Gadgets::objecthandle(F, M);
  }
}

void NewField() {
  Body();
  auto* F = new FieldDesc();
  auto* t = new TimerDesc();
  t->field = F;
  F->timer = t;
  ResetField(F);
  for (Score& s : F->table) ResetScore(s);
  F->handle = &FieldHandler;
  F->factor = 1;
  F->preview = true;
  F->pause = false;
  // The first fall is due one interval from now. TimerHandler paces the game by comparing due with
  // the clock, not by the task's own time.
  t->due = WRAPADD(Tavlin::Time(), F->interval);
  t->time = 0;
  t->safe = true;
  t->handle = &TimerHandler;
  t->link = nullptr;  // listed in timers when the document installs it
  Objects::NewObj = F;
}

// ---------------------------------------------------------------------------
// Drawing

INTEGER PX(Frame F, INTEGER x, INTEGER a, INTEGER b) { return I16(x + F->X + (a + b - 4) * F->size); }
INTEGER PY(Frame F, INTEGER y, INTEGER a, INTEGER b) { return I16(y + F->Y + (a - b - 4) * F->size); }

void UpdSelection(Display3::Mask mask, SET state, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  if (IN(Gadgets::selected, state))
    Display3::FillPattern(mask, Display3::white, Display3::selectpat, X, Y, X, Y, W, H, Display::paint);
}

void DrawBlock(Frame F, INTEGER colour, INTEGER x, INTEGER y) {
  INTEGER s = F->size;
  if (s <= 0) return;
  // The background colour means erasing and gets a flat fill, because a raised block would leave
  // its edges visible.
  if (colour == F->col) Display3::ReplConst(F->mask, colour, x, y, s, s, Display::replace);
  else Display3::FilledRect3D(F->mask, colour, 15, colour, x, y, s, s, I16(s / 4), Display::replace);
}

void DrawLine(Frame F, const char* line, INTEGER x, INTEGER y, INTEGER r) {
  INTEGER s = F->size;
  if (s <= 0) return;
  INTEGER by = I16(y + F->Y + (r - wellBottom) * s);
  for (int i = 0; i < 10;) {
    int ch = ORD(line[wellLeft + i]);
    if (ch >= 1 && ch <= figures) {
      DrawBlock(F, color[ch - 1], I16(x + F->X + i * s), by);
      ++i;
      continue;
    }
    // A run of empty places is one fill.
    int j = i;
    while (j < 10 && !(ORD(line[wellLeft + j]) >= 1 && ORD(line[wellLeft + j]) <= figures)) ++j;
    // Three empty places at block size 11 become one fill 33 wide.
    Display3::ReplConst(F->mask, F->col, I16(x + F->X + i * s), by, I16((j - i) * s), s, Display::replace);
    i = j;
  }
}

namespace {

void RemoveMarksOver(Display3::Mask M) {
  // Marks such as the mouse pointer have to be off the area before something is drawn beneath
  // them.
  if (M != nullptr) Tavlin::RemoveMarks(M->cx, M->cy, M->cw, M->ch);
}

}  // namespace

void DrawPot(Frame F, INTEGER x, INTEGER y, const Pot pot) { DrawPotRows(F, x, y, pot, potRows - 1); }

void DrawPotRows(Frame F, INTEGER x, INTEGER y, const Pot pot, INTEGER top) {
  RemoveMarksOver(F->mask);
  for (int r = wellBottom; r < potRows && r <= top; ++r) DrawLine(F, pot[r], x, y, I16(r));
}

void DrawFigure(Frame F, const Shape& shape, INTEGER x, INTEGER y, INTEGER colour, INTEGER col, INTEGER row) {
  RemoveMarksOver(F->mask);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i)
      if (Block(shape, k, i))
        DrawBlock(F, colour, I16(x + F->X + (col - 4 + i) * F->size), I16(y + F->Y + (row - 4 - k) * F->size));
}

// Moves a figure down one row by touching just the places that change; col and row are those
// before the fall. Going down each column, a block with none above it is erased, and the place
// under a block with none below it is painted. For the upright bar that makes two blocks, at row
// and row - 4, instead of eight.
void DrawDrop(Frame F, const Shape& shape, INTEGER x, INTEGER y, INTEGER colour, INTEGER col, INTEGER row) {
  RemoveMarksOver(F->mask);
  auto at = [&](int i, int r, INTEGER c) {
    DrawBlock(F, c, I16(x + F->X + (col - 4 + i) * F->size), I16(y + F->Y + (r - 4) * F->size));
  };
  for (int i = 0; i < 4; ++i) {
    if (Block(shape, 0, i)) at(i, row, F->col);
    for (int k = 1; k < 4; ++k) {
      if (Block(shape, k, i) && !Block(shape, k - 1, i)) at(i, row - k, F->col);
      else if (!Block(shape, k, i) && Block(shape, k - 1, i)) at(i, row - k, colour);
    }
    if (Block(shape, 3, i)) at(i, row - 4, colour);
  }
}

void DrawPreview(Frame F, const Shape& shape, INTEGER xofs, INTEGER yofs, INTEGER colour) {
  Display3::Mask M = F->mask;
  if (M == nullptr) return;
  INTEGER ox = I16(M->cx + 5), oy = I16(M->cy + F->H - 5 - F->size);
  // The offsets count half blocks: at size 10 an xofs of 1 shifts the figure 5 to the right, and a
  // yofs of 1 shifts it 5 down.
  if (xofs != 0) ox = I16(ox + xofs * F->size / 2);
  if (yofs != 0) oy = I16(oy - yofs * F->size / 2);
  RemoveMarksOver(M);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i)
      if (Block(shape, k, i)) DrawBlock(F, colour, I16(ox + i * F->size), I16(oy - k * F->size));
}

// ---------------------------------------------------------------------------
// The views

Field Model(Display::Frame F) {
  // The pot view is found by the name that NewView gives it. A panel without such a view, or a
  // view without a field, yields null.
  auto* pot = AS<Frame>(Gadgets::FindObj(F, "Pot"));
  return pot == nullptr ? nullptr : AS<Field>(pot->obj);
}

BOOLEAN OtherFrame(Display::Frame F, Objects::ObjMsg& M) {
  auto* m = AS<Display::FrameMsg*>(&M);
  return m != nullptr && m->F != nullptr && m->F != F;
}

namespace {

// Makes F's mask for a frame message, narrowed to the area of an area request.
void Mask(Frame F, Display::FrameMsg& M, INTEGER& x, INTEGER& y) {
  x = I16(M.x + F->X);
  y = I16(M.y + F->Y);
  Gadgets::MakeMask(F, x, y, M.dlink, F->mask);
  if (auto* D = AS<Display::DisplayMsg*>(&M); D != nullptr && D->id == Display::area)
    Display3::AdjustMask(F->mask, I16(x + D->u), I16(y + F->H - 1 + D->v), D->w, D->h);
}

bool ScreenDisplay(Objects::ObjMsg& M, Display::DisplayMsg*& D) {
  D = AS<Display::DisplayMsg*>(&M);
  return D != nullptr && D->device == Display::screen;
}

template <typename Desc>
void CopyView(Frame F, Objects::CopyMsg& M, const char* gen) {
  // A frame reached twice by one copy message hands out the copy it has already made. Stamp and
  // dlink are set before CopyPanel runs, so that a reference back to F in the meantime finds that
  // copy as well.
  if (M.stamp == F->stamp) {
    M.obj = F->dlink;
    return;
  }
  auto* copy = AS<Desc*>(Gadgets::CreateObject(gen));
  F->stamp = M.stamp;
  F->dlink = copy;
  M.obj = copy;
  if (copy == nullptr) return;
  Panels::CopyPanel(M, F, copy);
  copy->hidden = F->hidden;
}

bool GetGen(Objects::ObjMsg& M, const char* gen) {
  auto* A = AS<Objects::AttrMsg*>(&M);
  if (A == nullptr || A->id != Objects::get || !STREQ(A->name, "Gen")) return false;
  Messages::Answer(*A, gen);
  return true;
}

// The side of a block for a main panel of height H; a panel lower than 26
// pixels has blocks of no size, and its well is a single pixel.
INTEGER BlockSize(const AlignMsg& A) {
  // A height of 246 gives (246 - 26) / 20 = 11, and one of 45 gives 0.
  INTEGER a = I16(DIV<INTEGER>(I16(A.H - 26), 20));
  return a < 0 ? INTEGER(0) : a;
}

void PotFigure(Frame F, FigureMsg& M) {
  auto* f = AS<Field>(F->obj);
  // The stamp makes a view draw a message once, even if it arrives by more than one path.
  if (M.model != f || f == nullptr || M.stamp == F->stamp) return;
  F->stamp = M.stamp;
  if (F->hidden) return;
  INTEGER x = 0, y = 0;
  Mask(F, M, x, y);
  const Shape& shape = figure[M.fig][MOD<INTEGER>(M.rot, rotations)];
  switch (M.id) {
    // After a landing without full rows the old figure already stands in its final place on the
    // screen, so painting the new one is enough.
    case entered: DrawFigure(F, shape, M.x, M.y, color[M.fig], M.col, M.row); break;
    case moved:
      // Erasing has to come before painting, because the two places may overlap and the other
      // order would wipe out blocks of the new one.
      DrawFigure(F, shape, M.x, M.y, F->col, M.col, M.row);
      DrawFigure(F, figure[M.fig][MOD<INTEGER>(M.newRot, rotations)], M.x, M.y, color[M.fig], M.newCol, M.newRow);
      break;
    case fell: DrawDrop(F, shape, M.x, M.y, color[M.fig], M.col, M.row); break;
    default:  // rows removed: those above the changed ones are as they were
      DrawPotRows(F, M.x, M.y, f->pot, M.changedTop);
      DrawFigure(F, shape, M.x, M.y, color[M.fig], M.col, M.row);
  }
}

void PotDisplay(Frame F, Display::DisplayMsg& M) {
  Panels::PanelHandler(F, M);
  if (F->hidden) return;
  INTEGER x = 0, y = 0;
  Mask(F, M, x, y);
  if (auto* f = AS<Field>(F->obj)) DrawPot(F, M.x, M.y, f->pot);
  UpdSelection(F->mask, F->state, x, y, F->W, F->H);
}

void PotUpdate(Frame F, Gadgets::UpdateMsg& M) {
  Panels::PanelHandler(F, M);
  auto* f = AS<Field>(M.obj);
  // hidden holds the pause state last drawn, so only a change of pause gets past this line. The
  // update that Drop sends after a landing ends here, as FigureMsg takes care of the pot.
  if (M.obj != F->obj || f == nullptr || f->pause == F->hidden) return;
  INTEGER x = 0, y = 0;
  Mask(F, M, x, y);
  // hidden still has the old value here: true means that the game resumes and its pot comes back,
  // false that the empty clrpot covers it.
  DrawPot(F, M.x, M.y, F->hidden ? f->pot : clrpot);
  F->hidden = f->pause;
}

void PotFile(Frame F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    Files::WriteInt(M.R, F->size);
    Files::WriteBool(M.R, F->hidden);
  } else {
    Files::ReadInt(M.R, F->size);
    Files::ReadBool(M.R, F->hidden);
    if (F->size < 0) F->size = 0;
  }
  Panels::PanelHandler(F, M);
}

}  // namespace

void PotHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  Display::DisplayMsg* D = nullptr;
  if (OtherFrame(F, M)) {
    Panels::PanelHandler(F, M);
  } else if (auto* A = AS<AlignMsg*>(&M)) {
    INTEGER a = BlockSize(*A);
    F->size = a;
    // For a panel of height 246 the block size is 11, the pot is 111 by 221 and Y is -236, which
    // leaves 10 of the height below it.
    F->W = I16(a * 10 + 1);
    F->X = 10;
    F->H = I16(a * 20 + 1);
    F->Y = I16(-15 - F->H);
  } else if (GetGen(M, "Tetris.NewView")) {
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    CopyView<FrameDesc>(F, *C, "Tetris.NewView");
  } else if (ScreenDisplay(M, D)) {
    PotDisplay(F, *D);
  } else if (auto* Fg = AS<FigureMsg*>(&M)) {
    PotFigure(F, *Fg);
  } else if (auto* Fm = AS<Objects::FileMsg*>(&M)) {
    PotFile(F, *Fm);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    PotUpdate(F, *U);
  } else {
    Panels::PanelHandler(F, M);
  }
}

namespace {

void PreviewDraw(Frame F, Display::FrameMsg& M, bool erase) {
  auto* f = AS<Field>(F->obj);
  INTEGER x = 0, y = 0;
  Mask(F, M, x, y);
  if (f == nullptr) {
    DrawPreview(F, figure[0][0], xofs[0], yofs[0], F->col);
  } else if (f->preview && !f->pause) {
    // The preview still shows the figure that has meanwhile entered the pot, now in fig, so that
    // one is erased before nextFig is painted.
    if (erase) DrawPreview(F, figure[f->fig][0], xofs[f->fig], yofs[f->fig], F->col);
    DrawPreview(F, figure[f->nextFig][0], xofs[f->nextFig], yofs[f->nextFig], color[f->nextFig]);
  } else if (erase) {
    DrawPreview(F, figure[f->nextFig][0], xofs[f->nextFig], yofs[f->nextFig], F->col);
  }
  UpdSelection(F->mask, F->state, x, y, F->W, F->H);
}

}  // namespace

void PreviewHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  Display::DisplayMsg* D = nullptr;
  if (OtherFrame(F, M)) {
    Panels::PanelHandler(F, M);
  } else if (auto* A = AS<AlignMsg*>(&M)) {
    // The pot starts at 10 and is ten blocks and 1 wide, so an offset of 31 leaves a gap of 20 to
    // its right.
    F->X = I16(BlockSize(*A) * 10 + 31);
    F->Y = I16(-15 - F->H);
  } else if (GetGen(M, "Tetris.NewPreview")) {
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    CopyView<FrameDesc>(F, *C, "Tetris.NewPreview");
  } else if (ScreenDisplay(M, D)) {
    Panels::PanelHandler(F, M);
    auto* f = AS<Field>(F->obj);
    // The panel has just painted its own ground, so there is no old figure to erase.
    if (f != nullptr && f->preview && !f->pause) PreviewDraw(F, *D, false);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M); U != nullptr && U->obj != nullptr && U->obj == F->obj) {
    Panels::PanelHandler(F, M);
    PreviewDraw(F, *U, true);
  } else {
    Panels::PanelHandler(F, M);
  }
}

void ScoreHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<ScoreField>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<AlignMsg*>(&M)) {
    F->X = I16(F->offset + BlockSize(*A) * 10 + 31);
    // Lines are 17 apart, the height of a cell. Captions have line -1 and stand at -97, the first
    // score row at -114.
    F->Y = I16(-114 - 17 * F->line);
  } else if (GetGen(M, "Tetris.NewScoreField")) {
  } else if (auto* Fm = AS<Objects::FileMsg*>(&M)) {
    if (Fm->id == Objects::store) {
      Files::WriteInt(Fm->R, F->line);
      Files::WriteInt(Fm->R, F->offset);
    } else {
      Files::ReadInt(Fm->R, F->line);
      Files::ReadInt(Fm->R, F->offset);
    }
    TextFields::TextFieldHandler(F, M);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    if (C->stamp == F->stamp) {
      C->obj = F->dlink;
      return;
    }
    auto* copy = AS<ScoreField>(Gadgets::CreateObject("Tetris.NewScoreField"));
    F->stamp = C->stamp;
    F->dlink = copy;
    C->obj = copy;
    if (copy == nullptr) return;
    TextFields::CopyTextField(*C, F, copy);
    copy->line = F->line;
    copy->offset = F->offset;
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    auto* f = AS<Field>(F->obj);
    // Input reaches a cell without a model, or the name cell, at offset 0, of the row that the
    // current game holds. Row 4 is left out, so a game still at cur 4 gets no name.
    bool typing = F->obj == nullptr || (f != nullptr && F->offset == 0 && F->line <= 3 && F->line == f->cur);
    if (typing) TextFields::TextFieldHandler(F, *I);
  } else {
    TextFields::TextFieldHandler(F, M);
  }
}

namespace {

void ButtonHandler(Objects::Object obj, Objects::ObjMsg& M, INTEGER dx, const char* gen) {
  auto* F = AS<BasicGadgets::Button>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<AlignMsg*>(&M)) {
    // dx is 88 for the preview button and 156 for the pause button; at a width of 60 that leaves 8
    // between them.
    F->X = I16(BlockSize(*A) * 10 + dx);
    F->Y = I16(-38 - F->H);
  } else if (!GetGen(M, gen)) {
    BasicGadgets::ButtonHandler(F, M);
  }
}

}  // namespace

void PreviewButtonHandler(Objects::Object obj, Objects::ObjMsg& M) {
  ButtonHandler(obj, M, 88, "Tetris.NewPreviewButton");
}

void PauseButtonHandler(Objects::Object obj, Objects::ObjMsg& M) { ButtonHandler(obj, M, 156, "Tetris.NewPauseButton"); }

// ---------------------------------------------------------------------------
// The main panel

namespace {

void MainBackdrop(Panels::Panel F, BackdropMsg& M) {
  // The broadcast can reach the panels of several games, so a panel answers just to its own field.
  // The level is checked because it indexes backdrop.
  if (M.model == nullptr || M.model != Model(F) || M.level < 0 || M.level >= levels) return;
  Attributes::SetString(F, "Picture", backdrop[M.level]);
  Gadgets::Update(F);
}

void MainControl(Panels::Panel F, Tavlin::ControlMsg& M) {
  Field f = Model(F);
  if (f != nullptr && (M.id == Tavlin::defocus || M.id == Tavlin::neutralize) && f->running) {
    // A running game that has the focus pauses when it loses it. Code that calls Defocus without
    // wanting this clears focus beforehand, as NewGame does.
    if (f->focus) {
      Attributes::SetBool(f, "Pause", true);
      Gadgets::Update(f);
    }
    f->focus = false;
  }
  Panels::PanelHandler(F, M);
}

void MainInput(Panels::Panel F, Tavlin::InputMsg& M) {
  Field f = Model(F);
  if (f == nullptr) {
    Panels::PanelHandler(F, M);
    return;
  }
  if (M.id == Tavlin::track) {
    if (f->running && M.keys == kLeft && Gadgets::InActiveArea(F, M)) {
      SET keys = M.keys;
      INTEGER X = M.X, Y = M.Y;
      while (keys != 0) Effects::TrackMouse(keys, X, Y, Effects::Arrow);
      // focus is set after Defocus, not before it: Defocus can come back through MainControl,
      // which would pause a game that already has the focus.
      if (!f->focus) Tavlin::Defocus();
      f->focus = true;
      M.res = 0;
      return;
    }
  } else if (M.id == Tavlin::consume && f->running && M.stamp != f->stamp) {
    // The stamp is kept in the field, so a key counts once even when several panels show the same
    // game.
    f->stamp = M.stamp;
    // P and V also work during a pause, since Move then gives false and leaves the key to the
    // lines below.
    if (f->focus && !Move(f, M.ch)) {
      if (M.ch == 'V' || M.ch == 'v') {
        Attributes::SetBool(f, "Preview", !f->preview);
        Gadgets::Update(f);
      } else if (M.ch == 'P' || M.ch == 'p') {
        Attributes::SetBool(f, "Pause", !f->pause);
        Gadgets::Update(f);
      }
    }
  }
  Panels::PanelHandler(F, M);
}

// The children place themselves from the panel's new height. A panel whose
// top edge moves keeps its children where they stand on the screen, moving
// them by as much as the top: that move is taken off here beforehand, so that
// they end up where the new height puts them.
void MainModify(Panels::Panel F, Display::ModifyMsg& M) {
  if (M.F == F && F->H + M.dH != 0) {
    AlignMsg A{};
    A.X = M.X;
    A.Y = M.Y;
    A.W = M.W;
    A.H = M.H;
    Objects::Stamp(A);
    Panels::ToChildren(F, A);
    if (M.dH != 0 && M.Y + M.H != F->Y + F->H) {
      // If the top goes from 200 to 250, dY is -50 and each child is raised by 50 here, which
      // makes up for the 50 the panel then takes off.
      INTEGER dY = I16((F->Y + F->H) - (M.Y + M.H));
      for (Display::Frame c = F->dsc; c != nullptr; c = c->next) c->Y = I16(c->Y - dY);
    }
  }
  Panels::PanelHandler(F, M);
}

}  // namespace

void MainHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Panels::Panel>(obj);
  if (F == nullptr) return;
  if (OtherFrame(F, M)) {
    Panels::PanelHandler(F, M);
  } else if (auto* B = AS<BackdropMsg*>(&M)) {
    MainBackdrop(F, *B);
  } else if (auto* C = AS<Tavlin::ControlMsg*>(&M)) {
    MainControl(F, *C);
  } else if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->id == Display::area) {
      if (Field f = Model(F)) Gadgets::Update(f);
    }
    Panels::PanelHandler(F, M);
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    MainInput(F, *I);
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    MainModify(F, *Mo);
  } else {
    Panels::PanelHandler(F, M);
  }
}

// ---------------------------------------------------------------------------
// Generators of the views

namespace {

Frame InitView(Objects::Handler handle, INTEGER size, INTEGER W, INTEGER H) {
  auto* F = new FrameDesc();
  Panels::InitPanel(F);
  F->X = 0;
  F->Y = 0;
  F->W = W;
  F->H = H;
  F->size = size;
  F->hidden = false;
  F->col = Display3::BG;
  F->handle = handle;
  return F;
}

BasicGadgets::Button InitButton(Objects::Handler handle) {
  auto* B = new BasicGadgets::ButtonDesc();
  BasicGadgets::InitButton(B);
  B->X = 0;
  B->Y = 0;
  B->H = 27;
  B->handle = handle;
  Attributes::SetBool(B, "Popout", false);
  return B;
}

}  // namespace

void NewView() {
  Body();
  // The view has no size yet: PotHandler works it out from the AlignMsg that follows once the view
  // is in its panel. Model depends on the name given here.
  Frame F = InitView(&PotHandler, 0, 0, 0);
  Gadgets::NameObj(F, "Pot");
  Objects::NewObj = F;
}

void NewPreview() {
  Body();
  Objects::NewObj = InitView(&PreviewHandler, 10, 50, 50);
}

void NewScoreField() {
  Body();
  auto* F = new ScoreFieldDesc();
  TextFields::InitTextField(F);
  F->X = 0;
  F->Y = 0;
  F->W = 10;
  F->H = 17;
  F->handle = &ScoreHandler;
  Objects::NewObj = F;
}

void NewPreviewButton() {
  Body();
  Objects::NewObj = InitButton(&PreviewButtonHandler);
}

void NewPauseButton() {
  Body();
  Objects::NewObj = InitButton(&PauseButtonHandler);
}

// ---------------------------------------------------------------------------
// The document

namespace {

ScoreField NewCell(INTEGER chars, INTEGER offset, INTEGER line) {
  auto* c = AS<ScoreField>(Gadgets::CreateObject("Tetris.NewScoreField"));
  if (c == nullptr) return nullptr;
  c->offset = offset;
  c->line = line;
  // A cell starts 10 wide and gains 6 per character: Name with 10 becomes 70, so Score begins at
  // offset 70.
  c->W = I16(c->W + 6 * chars);
  c->slink = nullptr;
  return c;
}

ScoreField NewTop(const char* caption, INTEGER chars, INTEGER offset) {
  ScoreField c = NewCell(chars, offset, -1);
  if (c != nullptr) COPY(caption, c->val);
  return c;
}

ScoreField NewScore(char letter, INTEGER row, INTEGER chars, INTEGER offset, Field field) {
  ScoreField c = NewCell(chars, offset, row);
  if (c == nullptr) return nullptr;
  c->obj = field;
  // Row 0 is written as code 1, because a code of 0 would end the string; ScoreCell takes the 1
  // off again.
  char name[5] = {letter, '[', CHR(row + 1), ']', 0};
  Attributes::SetString(c, "Field", name);
  return c;
}

Objects::Object NewButton(const char* gen, const char* caption, Field field) {
  Objects::Object o = Gadgets::CreateObject(gen);
  if (auto* B = AS<BasicGadgets::Button>(o)) {
    B->W = 60;
    B->obj = field;
    // The caption doubles as the name of the field's attribute, so it has to be one that FieldAttr
    // knows.
    Attributes::SetString(B, "Field", caption);
    Attributes::SetString(B, "Caption", caption);
  }
  return o;
}

void Insert(Display::Frame main, Objects::Object obj) {
  if (obj == nullptr) return;
  Display::ConsumeMsg C{};
  C.id = Display::drop;
  C.F = main;
  C.u = 0;
  C.v = 0;
  C.x = 0;
  C.y = 0;
  C.res = -1;
  C.obj = obj;
  Objects::Stamp(C);
  Send(main, C);
}

void Align(Panels::Panel main) {
  AlignMsg A{};
  A.X = main->X;
  A.Y = main->Y;
  A.W = main->W;
  A.H = main->H;
  Objects::Stamp(A);
  Panels::ToChildren(main, A);
}

// Whether t stands in the main loop's task ring.
bool Installed(Timer t) {
  Tavlin::Task first = Tavlin::NextTask;
  if (first == nullptr) return false;
  for (Tavlin::Task k = first;; k = k->next) {
    if (k == t) return true;
    // The ring has no end mark; the walk is over when the next task is the first one again.
    if (k->next == first) return false;
  }
}

// Puts the field's timer into the task ring and at the front of the list of
// timers. The list holds the timers in the ring: one that has left it
// meanwhile leaves the list, so that the list never keeps a closed game.
void Activate(Field f) {
  Tavlin::Install(f->timer);
  // After a removal p stays where it is, because *p is by then the following timer. The field's
  // own timer is taken out too, so that putting it in front cannot list it twice.
  for (Timer* p = &timers; *p != nullptr;) {
    if (*p == f->timer || !Installed(*p)) *p = (*p)->link;
    else p = &(*p)->link;
  }
  f->timer->link = timers;
  timers = f->timer;
}

}  // namespace

Objects::Object ScoreArray(Field field) {
  struct Column {
    const char* caption;
    char letter;
    INTEGER chars;
  };
  const Column cols[] = {{"Name", 'N', 10}, {"Score", 'P', 6}, {"Level", 'L', 4}, {"Rows", 'R', 4}};
  // last points at the link to be filled: first itself at the beginning, then the slink of the
  // newest cell. A null cell leaves both the list and the offset as they were.
  Objects::Object first = nullptr, *last = &first;
  auto add = [&](ScoreField c, INTEGER& offset) {
    if (c == nullptr) return;
    offset = I16(offset + c->W);
    *last = c;
    last = &c->slink;
  };
  INTEGER offset = 0;
  for (const Column& c : cols) add(NewTop(c.caption, c.chars, offset), offset);
  for (INTEGER r = 0; r < scoreRows; ++r) {
    offset = 0;
    for (const Column& c : cols) add(NewScore(c.letter, r, c.chars, offset, field), offset);
  }
  return first;
}

void NewDocument(Documents::Document D, Display::Frame& main) {
  auto* P = new Panels::PanelDesc();
  Panels::InitPanel(P);
  P->W = I16(D->W - 1);
  P->H = I16(D->H - 1);
  Attributes::SetBool(P, "Texture", true);
  P->handle = &MainHandler;
  main = P;
  // The view comes first because the field made along with it is what the preview, the cells and
  // the buttons are joined to. It must also be inserted before MainBackdrop, which finds the field
  // through Model.
  Display::Frame view = Gadgets::CreateViewModel("Tetris.NewView", "Tetris.NewField");
  Field field = nullptr;
  if (auto* v = AS<Frame>(view)) field = AS<Field>(v->obj);
  Insert(P, view);
  Objects::Object preview = Gadgets::CreateObject("Tetris.NewPreview");
  if (auto* p = AS<Gadgets::Frame>(preview)) p->obj = field;
  Insert(P, preview);
  Insert(P, ScoreArray(field));
  Insert(P, NewButton("Tetris.NewPreviewButton", "Preview", field));
  Insert(P, NewButton("Tetris.NewPauseButton", "Pause", field));
  BackdropMsg B{};
  B.model = field;
  B.level = 0;
  MainBackdrop(P, B);
  // Has to follow the insertions: until AlignMsg arrives the pot has no size and the children have
  // no proper place.
  Align(P);
  if (field != nullptr) Gadgets::Update(field);
}

void OldDocument(Files::File f, Documents::Document D, Display::Frame& main) {
  main = nullptr;
  Files::Rider R{};
  Files::Set(R, f, 0);
  Cards::GameHeader h;
  if (!Cards::ReadVersionedHeader(R, kVersion, kOldVersion, D, h)) return;
  Objects::Object obj = Cards::LoadGameObject(f, R, 0);
  if (auto* d = AS<Objects::Dummy>(obj)) {
    main = Cards::KeepDummy(d, h.W > 0 ? h.W : docW, h.H > 0 ? h.H : docH);  // logs "Discarding "
  } else if (auto* P = AS<Panels::Panel>(obj)) {
    // The main gadget was made as a plain panel, so its handler is set again here. Without it keys
    // and changes of size would not reach the game.
    P->handle = &MainHandler;
    main = P;
  }
}

void LoadDocument(Documents::Document D) {
  Display::Frame main = nullptr;
  if (D->name[0] == 0) {
    COPY("Tetris.Doc", D->name);
  } else if (Files::File f = Files::Old(D->name)) {
    OldDocument(f, D, main);
    if (main != nullptr) {
      if (Field field = Model(main)) {
        if (field->running) {
          Activate(field);
          Tavlin::Defocus();
        } else {
          // A finished game gets no timer. Setting cur to 4 also closes the name cells, which
          // ScoreHandler opens for rows 0 to 3.
          field->cur = 4;
        }
      }
    }
    Files::Close(f);
    Documents::Init(D, main);
    return;
  }
  NewDocument(D, main);
  if (Field field = Model(main)) {
    // ResetField chose the first figure without writing it into the pot; this has to happen before
    // the timer can start to move it.
    FieldFigure(field, true);
    Activate(field);
  }
  Tavlin::Defocus();
  Documents::Init(D, main);
}

void StoreDocument(Documents::Document D) {
  if (D->name[0] == 0 || D->dsc == nullptr) return;
  Out::String("Store ");
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  // The gadgets must be bound to L before StoreLibrary writes it, as the library stores the
  // objects bound to it.
  Objects::BindMsg B{};
  B.lib = L;
  Objects::Stamp(B);
  Send(D->dsc, B);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  Objects::Stamp(A);
  Send(D, A);
  Files::File f = Files::New(D->name);
  bool ok = f != nullptr;
  if (ok) {
    Files::Rider R{};
    Files::Set(R, f, 0);
    // The header is read back by position, so order and kinds here are part of the file format:
    // id, generator, version, place and size, then the library.
    Files::WriteInt(R, Documents::Id);
    Files::WriteString(R, A.s);
    Files::WriteString(R, kVersion);
    Files::WriteInt(R, D->X);
    Files::WriteInt(R, D->Y);
    Files::WriteInt(R, D->W);
    Files::WriteInt(R, D->H);
    LONGINT len = 0;
    Objects::StoreLibrary(L, f, Files::Pos(R), len);
    ok = FileBackup::Commit(f, D->name);
  }
  Out::Char('"');
  Out::String(D->name);
  Out::Char('"');
  if (!ok) Out::String(" failed");
  Out::Ln();
}

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Documents::Document>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    A->res = -1;
    if (A->id == Objects::get && STREQ(A->name, "Gen")) Messages::Answer(*A, "Tetris.NewDoc");
    else if (A->id == Objects::get && STREQ(A->name, "Adaptive")) Messages::AnswerBool(*A, true);
    else if (A->id == Objects::get && STREQ(A->name, "Icon")) Messages::Answer(*A, "Icons3.Tetris");
    else Documents::Handler(D, M);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && L->id == Objects::get &&
                                                   (STREQ(L->name, "DeskMenu") || STREQ(L->name, "SystemMenu") ||
                                                    STREQ(L->name, "UserMenu"))) {
    L->obj = Desktops::NewMenu("Desktops.StoreDoc[Store] Tetris.NewGame[New]");
    L->res = 0;
  } else {
    Documents::Handler(D, M);
  }
}

void NewDoc() {
  Body();
  auto* D = new Documents::DocumentDesc();
  D->W = docW;
  D->H = docH;
  D->Load = &LoadDocument;
  D->Store = &StoreDocument;
  D->handle = &DocHandler;
  Objects::NewObj = D;
}

// ---------------------------------------------------------------------------
// Commands

void NewGame() {
  Documents::Document D = Desktops::CurDoc(Gadgets::context);
  if (D == nullptr || !IS<Panels::PanelDesc>(D->dsc)) return;
  Field f = Model(D->dsc);
  if (f == nullptr) return;
  // The timer goes first, so that no fall comes in while the field is reset. focus is cleared
  // before Defocus, or MainControl would pause the game.
  Tavlin::Remove(f->timer);
  f->focus = false;
  Tavlin::Defocus();
  // Must precede ResetField, which takes the interval from this row's level. The four rows above
  // keep their earlier results.
  ResetScore(f->table[4]);
  ResetField(f);
  FieldFigure(f, true);
  Gadgets::Update(f);
  SendBackdrop(f, 0);
  Activate(f);
}

void Delay() {
  In::Open();
  for (;;) {
    INTEGER level = 0, ms = 0;
    In::Int(level);
    if (!In::Done) break;
    In::Int(ms);
    if (!In::Done) break;
    // Levels are typed from 1, and a pair with another level is skipped. A game in progress takes
    // up the new delay when its next figure enters.
    if (level >= 1 && level <= levels) delay[level - 1] = ms < 0 ? 0 : ms;
  }
}

void Backdrop() {
  In::Open();
  for (;;) {
    INTEGER level = 0;
    char name[32];
    In::Int(level);
    if (!In::Done) break;
    In::Name(name);
    if (!In::Done) break;
    // Takes effect with the next backdrop message for this level; the picture on the screen stays
    // until then.
    if (level >= 1 && level <= levels) COPY(name, backdrop[level - 1]);
  }
}

void Body() {
  if (done) return;
  // Set before the other modules start, so that a call coming back here in the meantime returns at
  // once.
  done = true;
  Desktops::Body();
  Panels::Body();
  TextFields::Body();
  BasicGadgets::Body();
  In::Body();
  Out::Body();
  RandomNumbers::Body();
  Out::String("Tetris V 3.0, the Tavlin games, 2026");
  Out::Ln();
  Out::String("Concept: the falling-blocks puzzle");
  Out::Ln();
  Out::String("Design: the Tavlin project");
  Out::Ln();
  InitPot(clrpot);
  timers = nullptr;
  for (int f = 0; f < figures; ++f) {
    for (int r = 0; r < rotations; ++r)
      for (int k = 0; k < 4; ++k) COPY(kFigures[f][r][k], figure[f][r][k]);
    color[f] = kColor[f];
    xofs[f] = kXofs[f];
    yofs[f] = kYofs[f];
  }
  // These are working copies: Delay and Backdrop change them, while the constant tables keep the
  // initial values.
  for (int l = 0; l < levels; ++l) {
    delay[l] = kDelay[l];
    COPY(kBackdrop[l], backdrop[l]);
  }
  Modules::InstallTermHandler(&StopTimers);
}

namespace {
// These leave a new object in Objects::NewObj; commands such as NewGame and Delay do not and are
// therefore missing here.
const char* const generators[] = {"NewField",         "NewView",        "NewPreview", "NewScoreField",
                                  "NewPreviewButton", "NewPauseButton", "NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"NewField", &NewField},   {"NewView", &NewView},
      {"NewPreview", &NewPreview}, {"NewScoreField", &NewScoreField},
      {"NewPreviewButton", &NewPreviewButton}, {"NewPauseButton", &NewPauseButton},
      {"NewDoc", &NewDoc},       {"NewGame", &NewGame},
      {"Delay", &Delay},         {"Backdrop", &Backdrop},
      {"StopTimers", &StopTimers}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Tetris
