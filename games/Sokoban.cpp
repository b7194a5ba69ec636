/*
 * Plays a puzzle in which a man pushes boxes onto parking places, as a gadget that can stand in a
 * document of its own. Levels come from a data file into a board with a border of walls, and
 * cursor keys change the board cell by cell. A step does not draw: it broadcasts an UpdateMsg, and
 * the frame's handler redraws the cells and status boxes named in it. A clock task reports the
 * time the same way and stops when no view answers. Solving a level records the score, then loads
 * the next level. Body has to run before a frame is made or drawn, since it sets the bar height
 * and the ring pattern.
 */
#include "games/Sokoban.hpp"

#include <algorithm>
#include <vector>

#include "desktops/Desktops.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Kept.hpp"
#include "games/Cards.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Params.hpp"
#include "texts/Strings.hpp"
#include "texts/TavlinKeys.hpp"
#include "texts/Texts.hpp"
#include "textgadgets/TextDocs.hpp"
#include "textgadgets/TextGadgets.hpp"

namespace Sokoban {

// Zero until Body sets it to twice the height of the default font. The boxes of the status bar,
// the place of the board and the size of a new frame are all computed from it.
INTEGER statusBarH = 0;

namespace {

using Messages::Send;

bool done = false;

const char* const kDataFile = "Sokoban.Data";
const char* const kScoreFile = "Sokoban.Score";
const char* const kNoMore = "N O   M O R E   L E V E L S";
const char* const kPaused = "P A U S E D";
const char* const kMenu = "Sokoban.Restart[Restart] Desktops.StoreDoc[Store]";
constexpr LONGINT kTick = 1000;         // the clock's period in milliseconds
constexpr INTEGER kBoxColour = 5, kManRing = 15, kManRadius = 5;
constexpr INTEGER kRingSide = 2 * kManRadius + 2;  // the ring and its line width
Display::Pattern ring = nullptr;  // the man's ring, made once

// A circle of radius 5 drawn two pixels wide, as a pattern: the man is
// drawn at every step, and a pattern is far quicker than a brush.
Display::Pattern MakeRing() {
  // One set for each row, with element i standing for column i.
  SET rows[kRingSide] = {};
  for (int j = 0; j < kRingSide; ++j)
    for (int i = 0; i < kRingSide; ++i) {
      // Each pixel is judged by its centre, and the middle of the 12 by 12 square is (6, 6). Pixel
      // (0, 5) gives 5.5² + 0.5² = 30.5, which lies between 4² and 6² and is set; the corner (0,
      // 0) gives 60.5 and stays clear.
      double dx = i + 0.5 - kRingSide / 2.0, dy = j + 0.5 - kRingSide / 2.0, d2 = dx * dx + dy * dy;
      if (d2 >= (kManRadius - 1.0) * (kManRadius - 1.0) && d2 <= (kManRadius + 1.0) * (kManRadius + 1.0))
        rows[j] |= SETOF(i);
    }
  return Display::NewPattern(kRingSide, kRingSide, rows);
}
// Must differ from the -1 that Broadcast puts into res, or Timer could not tell an answer from
// silence.
constexpr INTEGER kRedrawn = -2;        // res of an update a view answered
constexpr INTEGER kMinNameW = 48;       // the name box of a new frame at least

// Narrows without a range check, so the caller has to know that the value fits.
INTEGER I16(LONGINT v) { return static_cast<INTEGER>(v); }

// Clock values go round: differences and sums are taken modulo 2^32.
LONGINT Minus(LONGINT a, LONGINT b) { return LONGINT(uint32_t(a) - uint32_t(b)); }

bool IsMan(SHORTINT c) { return c == man || c == manOnPark; }

// Makes a new descriptor each time instead of reopening the old one, so whoever else still holds
// the old picture keeps it unchanged.
void LoadPicture(Pictures::Picture& P, const char* name) {
  P = new Pictures::PictureDesc();
  Pictures::Open(P, name, true);
}

void LoadPictures(Frame F) {
  LoadPicture(F->backPict, F->backName);
  LoadPicture(F->wallPict, F->wallName);
  LoadPicture(F->parkPict, F->parkName);
}

// Resets res before sending, so that a value found there afterwards was put in by a receiver.
void Broadcast(Display::FrameMsg& M) {
  M.res = -1;
  Objects::Stamp(M);
  Display::Broadcast(M);
}

// A box on a parking place has a code of its own, so finding the plain box code is enough to know
// that the level is unsolved. A board without boxes counts as solved.
bool AnyLooseBox(Frame F) {
  for (INTEGER x = 1; x <= F->columns; ++x)
    for (INTEGER y = 1; y <= F->rows; ++y)
      if (F->board[x][y] == box) return true;
  return false;
}

// Surrounds the used cells with walls in columns 0 and columns + 1 and rows 0 and rows + 1.
// MoveMan relies on this: it looks at the cell ahead, and behind a box at one more, without
// testing any index. Needs columns and rows to be set already.
void WallIn(Frame F) {
  for (INTEGER y = 0; y <= F->rows + 1; ++y) F->board[0][y] = F->board[F->columns + 1][y] = wall;
  for (INTEGER x = 0; x <= F->columns + 1; ++x) F->board[x][0] = F->board[x][F->rows + 1] = wall;
}

// Reads the block of level n from the level file into F. Every count, size
// and offset is checked against the file: a level that does not fit, or
// that has no man or more than one, is refused like a missing one.
bool ReadLevel(Frame F, Files::File f, INTEGER n) {
  LONGINT len = Files::Length(f);
  Files::Rider R{};
  Files::Set(R, f, 0);
  INTEGER count = 0;
  Files::ReadInt(R, count);
  // A count of zero or less is refused here too, since no n is then both above 0 and at most
  // count.
  if (R.eof || n <= 0 || n > count) return false;
  // The file starts with a two-byte count and ends with a table of four-byte offsets, one for each
  // level. With 1000 bytes and 10 levels the table starts at 960, and the offset of level 3 is
  // read at 968.
  LONGINT table = len - 4 * LONGINT{count};
  if (table < 2) return false;
  Files::Set(R, f, table + 4 * LONGINT{n - 1});
  LONGINT at = 0;
  Files::ReadLInt(R, at);
  // A level cannot start inside the count, and its two sizes must still fit in front of the table.
  if (R.eof || at < 2 || at > table - 4) return false;
  Files::Set(R, f, at);
  INTEGER columns = 0, rows = 0;
  Files::ReadInt(R, columns);
  Files::ReadInt(R, rows);
  // The limit protects both the local buffer and the board of the frame.
  if (R.eof || columns < 1 || columns > maxSize || rows < 1 || rows > maxSize) return false;
  // The four bytes are the two sizes. A level of 10 by 8 at offset 100 ends at 100 + 4 + 80 = 184,
  // which must not reach into the table.
  if (at + 4 + LONGINT{columns} * rows > table) return false;
  SHORTINT cells[maxSize][maxSize];
  // The cells are packed column after column with no gaps, so the buffer is filled and walked as
  // one flat run. Indexing it as cells[x][y] would be wrong for a level with fewer than maxSize
  // rows.
  Files::ReadBytes(R, cells, LONGINT{columns} * rows);
  if (R.eof) return false;
  INTEGER men = 0, mx = 0, my = 0;
  const SHORTINT* c = &cells[0][0];
  for (INTEGER x = 1; x <= columns; ++x)
    for (INTEGER y = 1; y <= rows; ++y, ++c)
      if (IsMan(*c)) {
        ++men;
        mx = x;
        my = y;
      }
  // Nothing in F has been changed up to here. LoadLevel depends on that, because after a refusal
  // it leaves the board as it had cleared it.
  if (men != 1) return false;
  c = &cells[0][0];
  for (INTEGER x = 1; x <= columns; ++x)
    for (INTEGER y = 1; y <= rows; ++y) F->board[x][y] = *c++;
  F->columns = columns;
  F->rows = rows;
  F->manX = mx;
  F->manY = my;
  return true;
}

// The most columns and the most rows of the levels of the level file, at
// least those given; levels the file cannot hold are left out.
void LargestLevel(INTEGER& columns, INTEGER& rows) {
  // Both parameters go in and out: they are raised where a level is larger and stay as given when
  // the file is missing. The tests are those of ReadLevel, except that the cells are not read and
  // the man is not looked for.
  Files::File f = Files::Old(kDataFile);
  if (f == nullptr) return;
  LONGINT len = Files::Length(f);
  Files::Rider R{};
  Files::Set(R, f, 0);
  INTEGER count = 0;
  Files::ReadInt(R, count);
  LONGINT table = len - 4 * LONGINT{count};
  for (INTEGER n = 1; !R.eof && count > 0 && table >= 2 && n <= count; ++n) {
    Files::Set(R, f, table + 4 * LONGINT{n - 1});
    LONGINT at = 0;
    Files::ReadLInt(R, at);
    if (R.eof || at < 2 || at > table - 4) continue;
    Files::Set(R, f, at);
    INTEGER c = 0, r = 0;
    Files::ReadInt(R, c);
    Files::ReadInt(R, r);
    if (R.eof || c < 1 || c > maxSize || r < 1 || r > maxSize || at + 4 + LONGINT{c} * r > table) continue;
    columns = std::max(columns, c);
    rows = std::max(rows, r);
  }
  Files::Close(f);
}

}  // namespace

// ---------------------------------------------------------------------------
// The board and its moves

void LoadLevel(Frame F) {
  // Assumes that there is no level until ReadLevel accepts one. A missing data file, a number past
  // the last level and a refused block all end with finished set and no columns or rows, which
  // Restore shows as the end of the levels.
  F->finished = true;
  F->moves = 0;
  for (INTEGER x = 1; x <= maxSize; ++x)
    for (INTEGER y = 1; y <= maxSize; ++y) F->board[x][y] = floor;
  F->columns = 0;
  F->rows = 0;
  if (Files::File f = Files::Old(kDataFile)) {
    // A refused level leaves the board as it was cleared.
    if (ReadLevel(F, f, F->level)) {
      // Has to follow ReadLevel, which supplies the sizes that say where the border goes.
      WallIn(F);
      F->finished = false;
    }
    Files::Close(f);
  }
  // The last step belongs to the previous board, so it is forgotten: with lastX at -1 MoveMan
  // refuses to take anything back.
  F->lastPush = false;
  F->elapsed = 0;
  F->lastX = -1;
  F->lastY = -1;
  // The running task still counts from the start of the previous level. Removing it lets the first
  // step of the new level start a clock from zero.
  StopTask(F);
}

// The flag means solved here but no level in LoadLevel. The two do not mix, because MoveMan
// handles a solved board in the same call by loading the next level, which sets the flag anew.
void CheckDone(Frame F) { F->finished = !AnyLooseBox(F); }

namespace {

// The step of a cursor key: the column and row offsets; false for any other key.
bool Direction(CHAR ch, INTEGER& dx, INTEGER& dy) {
  dx = dy = 0;
  switch (ORD(ch)) {
    case Tavlin::keyLeft: dx = -1; return true;
    case Tavlin::keyRight: dx = 1; return true;
    // Row 1 is at the top although screen coordinates grow upwards, so up lowers the row number.
    // Restore turns this round by drawing row j at rows - j cells above the lower edge of the
    // board.
    case Tavlin::keyUp: dy = -1; return true;
    case Tavlin::keyDown: dy = 1; return true;
    default: return false;
  }
}

// A cell takes the man: floor becomes the man, a parking place the man on it.
SHORTINT Entered(SHORTINT c) { return c == park || c == boxOnPark ? manOnPark : man; }

// Collects the cells changed by one step, to be redrawn afterwards. A step changes at most three:
// the one the man leaves, the one he enters and, with a push, the cell on the far side of the box.
struct Update {
  INTEGER n = 0;
  Pos cells[4];
  void Add(INTEGER x, INTEGER y) {
    if (n < 4) cells[n++] = Pos{x, y};
  }
};

}  // namespace

// Does one step, or takes the last one back when ch is takeBack. Cells are changed in a fixed
// order: the new place of a pushed box, the cell the man enters, the cell he leaves, and for a
// push taken back the box that follows him. A step that is refused returns before anything on the
// board has changed.
void MoveMan(Frame F, CHAR ch) {
  if (F->finished) return;
  INTEGER ox = F->manX, oy = F->manY;
  INTEGER tx = 0, ty = 0;
  bool back = ch == takeBack;
  Update U;
  bool pushed = false, solvedTest = false;
  if (back) {
    // Holds before the first step of a level and after a step back, so just one step can be taken
    // back in a row.
    if (F->lastX < 1 || F->lastY < 1) return;
    tx = F->lastX;
    ty = F->lastY;
  } else {
    INTEGER dx = 0, dy = 0;
    if (!Direction(ch, dx, dy)) return;
    tx = I16(ox + dx);
    ty = I16(oy + dy);
    SHORTINT t = F->board[tx][ty];
    if (t == box || t == boxOnPark) {
      // With the man in column 3 and a box in column 4, the right key looks at column 5. If that
      // is floor or a parking place the box goes there, and the man then overwrites the box in
      // column 4. A wall or a second box refuses the push.
      INTEGER bx = I16(tx + dx), by = I16(ty + dy);
      SHORTINT b = F->board[bx][by];
      if (b != floor && b != park) return;
      F->board[bx][by] = b == floor ? box : boxOnPark;
      U.Add(bx, by);
      pushed = true;
      solvedTest = b == park || t == boxOnPark;
    } else if (t != floor && t != park) {
      return;
    }
  }
  SHORTINT& T = F->board[tx][ty];
  if (back && T != floor && T != park) return;  // the way back is taken
  // Must come before the test for the end. After a push this cell still holds the code of the box
  // until the man replaces it, and a box already moved to its parking place would be counted as
  // loose.
  T = Entered(T);
  // Only a box that reaches or leaves a parking place can change the result.
  if (solvedTest) CheckDone(F);
  SHORTINT& O = F->board[ox][oy];
  // The man's coordinates and the man on the board have to agree; the program halts if they do
  // not.
  if (O == manOnPark) O = park;
  else if (O == man) O = floor;
  else HALT(99);
  // If the man pushed a box from column 4 to 5 while stepping from 3 to 4, then ox is 4 and tx is
  // 3, so the box is found at 2 * 4 - 3 = 5. It moves to column 4, the cell the man has just left.
  if (back && F->lastPush) {
    // The box in front of the man, seen from where he goes back to, follows him.
    INTEGER cx = I16(2 * ox - tx), cy = I16(2 * oy - ty);
    SHORTINT& C = F->board[cx][cy];
    if (C == box) C = floor;
    else if (C == boxOnPark) C = park;
    else HALT(99);
    // Works because the man's old cell was turned back into floor or a parking place above; with
    // his code still in it this would halt.
    if (O == floor) O = box;
    else if (O == park) O = boxOnPark;
    else HALT(99);
    U.Add(cx, cy);
  }
  // The clock of a level starts with its first step, not when the level is loaded. It is started
  // again here too if Timer has removed the task in the meantime.
  if (F->task == nullptr) StartTask(F);
  U.Add(tx, ty);
  U.Add(ox, oy);
  if (back) {
    F->lastX = F->lastY = -1;
    F->lastPush = false;
  } else {
    F->lastX = ox;
    F->lastY = oy;
    F->lastPush = pushed;
  }
  // Taking a step back counts as a move as well, so a step and its return add two.
  ++F->moves;
  F->manX = tx;
  F->manY = ty;
  if (F->finished) {
    // The score has to be checked first: it uses the level number, the moves and the time, and the
    // next two lines change all three.
    CheckScore(F);
    ++F->level;
    LoadLevel(F);
    // The new level may have another size and so other cells, so the whole frame is redrawn
    // instead of single cells.
    Gadgets::Update(F);
  } else {
    UpdateMsg M{};
    // Addresses the message to this frame; Handle in any other game ignores it.
    M.F = F;
    M.showMoves = true;
    M.n = U.n;
    for (INTEGER i = 0; i < U.n; ++i) M.cells[i] = U.cells[i];
    Broadcast(M);
  }
}

namespace {

Frame AsGame(Documents::Document D) { return D == nullptr ? nullptr : AS<Frame>(D->dsc); }

// The game a command works on: the current document's, the marked
// document's, or the running game that holds the caret.
Frame CommandFrame() {
  if (Frame F = AsGame(Desktops::CurDoc(Gadgets::context))) return F;
  if (Frame F = AsGame(Documents::MarkedDoc())) return F;
  Tavlin::CaretMsg C{};
  C.id = Tavlin::get;
  // Stays null if nobody answers. A running game answers in FrameMsg by putting itself here; a
  // caret holder of another type is filtered out by the type test below.
  C.car = nullptr;
  Broadcast(C);
  return AS<Frame>(C.car);
}

}  // namespace

void Restart() {
  // Means that no usable number was given. The current level is then loaded again from its
  // beginning.
  INTEGER n = -1;
  Texts::Scanner S{};
  LONGINT end = 0;
  if (Params::Open(S, end) && S.class_ == Texts::Int && S.i >= -32768 && S.i <= 32767) n = I16(S.i);
  Frame F = CommandFrame();
  if (F == nullptr) return;
  // A level that is not there leaves its number in the level box.
  if (n > 0) F->level = n;
  LoadLevel(F);
  if (!F->running) {
    // Comes before running is set, because a game that receives the defocus message while running
    // pauses itself.
    Tavlin::Defocus();
    F->running = true;
  }
  Gadgets::Update(F);
}

// ---------------------------------------------------------------------------
// Display

void CalcSize(Frame F, INTEGER x, INTEGER y, INTEGER& bx, INTEGER& by, INTEGER& cw, INTEGER& ch) {
  // Square cells as large as fit both ways, the board centred above the
  // status bar; a frame too small for any cell gets cells of size 0.
  LONGINT width = std::max<LONGINT>(0, F->W - 2), height = std::max<LONGINT>(0, F->H - 2 - statusBarH);
  // Without a level both counts are 0; taking at least 1 avoids a division by zero.
  LONGINT cols = std::max<INTEGER>(1, F->columns), rows = std::max<INTEGER>(1, F->rows);
  // For a frame of 322 by 266, a bar of 24 and a board of 10 by 8, the room is 320 by 240. The
  // cell side is the smaller of 32 and 30, so the board is 300 wide and starts at x + 11 and y +
  // 25.
  LONGINT c = std::min(width / cols, height / rows);
  cw = ch = I16(c);
  bx = I16(x + (width - c * cols) / 2 + 1);
  by = I16(y + statusBarH + 1 + (height - c * rows) / 2);
}

void RestoreField(Frame F, INTEGER code, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  // CalcSize gives cells of size 0 in a very small frame, and then there is nothing to draw.
  if (w <= 0 || h <= 0) return;
  // Marks such as the mouse pointer have to go before the pixels under them change, or they would
  // leave traces when they are removed later.
  Tavlin::RemoveMarks(x, y, w, h);
  switch (code) {
    case none:
    case floor: Display3::ReplPict(M, F->backPict, 0, 0, x, y, w, h, Display::replace); break;
    case wall:
      Display3::Rect3D(M, Display3::topC, Display3::bottomC, x, y, w, h, 2, Display::replace);
      Display3::ReplPict(M, F->wallPict, 0, 0, I16(x + 2), I16(y + 2), I16(w - 4), I16(h - 4),
                         Display::replace);
      break;
    case park: Display3::ReplPict(M, F->parkPict, 0, 0, x, y, w, h, Display::replace); break;
    case box:
    case boxOnPark:
      Display3::Rect(M, Display3::FG, Display::solid, x, y, w, h, 2, Display::replace);
      Display3::ReplConst(M, code == box ? kBoxColour : Display3::green, I16(x + 2), I16(y + 2), I16(w - 4),
                          I16(h - 4), Display::replace);
      Display3::Line(M, Display3::FG, Display::solid, I16(x + 1), I16(y + 1), I16(x + w - 2), I16(y + h - 2), 2,
                     Display::replace);
      Display3::Line(M, Display3::FG, Display::solid, I16(x + 1), I16(y + h - 2), I16(x + w - 2), I16(y + 1), 2,
                     Display::replace);
      break;
    case man:
    case manOnPark:
      Display3::Rect(M, Display3::FG, Display::solid, x, y, w, h, 2, Display::replace);
      Display3::ReplConst(M, Display3::red, I16(x + 2), I16(y + 2), I16(w - 4), I16(h - 4), Display::replace);
      // Centres the 12 pixel ring: in a cell 30 wide it starts at x + 15 - 6 = x + 9. Painting
      // leaves the red ground visible where the pattern is empty.
      Display3::CopyPattern(M, kManRing, ring, I16(x + w / 2 - kRingSide / 2), I16(y + h / 2 - kRingSide / 2),
                            Display::paint);
      break;
    default: break;
  }
}

namespace {

void Number(Display3::Mask M, LONGINT v, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  // Eight characters are just enough: the longest time is 2147483 seconds, seven digits and the
  // closing zero, and level and moves are INTEGER, at most as long as -32768.
  char s[8];
  Strings::IntToStr(v, s);
  Display3::FilledRect3D(M, Display3::bottomC, Display3::topC, Display3::groupC, x, y, w, h, 1, Display::replace);
  Display3::CenterString(M, Display3::black, x, y, w, h, Fonts::Default, s, Display::paint);
}

}  // namespace

// Draws the chosen boxes of the status bar, and the bar itself when all four are chosen, so a
// single box can be renewed without touching the rest. With a bar of 24 the level box starts at x
// + 4, the moves at x + 28, the time at x + 56 and the name at x + 84; InNameBox repeats the sums
// for the name and must change with them.
void ShowStatus(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN level,
                BOOLEAN moves, BOOLEAN time, BOOLEAN name) {
  (void)h;
  INTEGER sh = statusBarH;
  if (level && moves && time && name)
    Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, x, y, w, sh, 1,
                           Display::replace);
  if (level) Number(M, F->level, I16(x + 4), I16(y + 3), I16(sh - 4), I16(sh - 6));
  if (moves) Number(M, F->moves, I16(x + sh + 4), I16(y + 3), sh, I16(sh - 6));
  if (time) Number(M, F->elapsed / 1000, I16(x + 2 * sh + 8), I16(y + 3), sh, I16(sh - 6));
  if (name) {
    Tavlin::RemoveMarks(x, y, w, F->H);
    INTEGER nx = I16(x + 3 * sh + 12), ny = I16(y + 3), nw = I16(w - 3 * sh - 16), nh = I16(sh - 6);
    // A narrow frame has no room left for the name.
    if (nw <= 0) return;
    Display3::FilledRect3D(M, Display3::bottomC, Display3::topC, Display3::groupC, nx, ny, nw, nh, 1,
                           Display::replace);
    if (!F->editing) {
      Display3::CenterString(M, Display3::black, nx, ny, nw, nh, Fonts::Default, F->player, Display::paint);
    } else {
      // A name being typed starts at the left and is cut off at the edge of its box. The cut is
      // made on a copy of the mask, because Restore goes on drawing with M after this call. A null
      // mask cannot be copied, so one that covers just the name box is built instead.
      Display3::Mask C = nullptr;
      if (M != nullptr) {
        Display3::Copy(M, C);
      } else {
        C = new Display3::MaskDesc();
        Display3::Open(C);
        Display3::Add(C, nx, ny, nw, nh);
      }
      Display3::Intersect(C, nx, ny, nw, nh);
      Display3::String(C, Display3::black, I16(x + 3 * sh + 15), I16(y + 3 + (sh - Fonts::Default->height) / 2),
                       Fonts::Default, F->player, Display::paint);
    }
  }
}

void Restore(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  INTEGER sh = statusBarH;
  // A paused game shows a text in place of the board.
  if (!F->running || F->finished) {
    ShowStatus(F, M, x, y, w, h, true, true, true, true);
    Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::white, x, I16(y + sh), w, I16(h - sh), 1,
                           Display::replace);
    Display3::CenterString(M, Display3::black, x, I16(y + sh), w, I16(h - sh), Fonts::Default,
                           F->finished ? kNoMore : kPaused, Display::paint);
  } else {
    INTEGER bx = 0, by = 0, cw = 0, ch = 0;
    CalcSize(F, x, y, bx, by, cw, ch);
    // The first coordinates to the right of the board and above it.
    INTEGER right = I16(bx + F->columns * cw), top = I16(by + F->rows * ch);
    auto margin = [&](LONGINT X, LONGINT Y, LONGINT W, LONGINT H) {
      if (W > 0 && H > 0)
        Display3::ReplPict(M, F->backPict, 0, 0, I16(X), I16(Y), I16(W), I16(H), Display::replace);
    };
    // The ground around the board is filled in four strips: below, above, left and right. They
    // overlap in the corners, which does no harm as they are drawn before the cells; strips
    // without width or height are skipped.
    margin(x + 1, y + sh + 1, w - 2, by - y - sh - 1);
    margin(x + 1, top, w - 2, y + h - 1 - top);
    margin(x + 1, y + sh + 1, bx - x - 1, h - 2 - sh);
    margin(right, y + sh + 1, x + w - 1 - right, h - 2 - sh);
    Display3::Rect3D(M, Display3::topC, Display3::bottomC, x, I16(y + sh), w, I16(h - sh), 1, Display::replace);
    ShowStatus(F, M, x, y, w, h, true, true, true, true);
    for (INTEGER i = 1; i <= F->columns; ++i)
      for (INTEGER j = F->rows; j >= 1; --j)
        RestoreField(F, F->board[i][j], M, I16(bx + (i - 1) * cw), I16(by + (F->rows - j) * ch), cw, ch);
  }
  // Comes last so that the selection pattern lies over everything drawn before.
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(M, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// ---------------------------------------------------------------------------
// Clock

void StartTask(Frame F) {
  // A frame has at most one clock task; a second one would be lost to StopTask.
  if (F->task != nullptr) return;
  auto* T = new TaskDesc();
  T->safe = false;
  T->frame = F;
  LONGINT now = Tavlin::Time();
  // Moves the start back by the time already played, so pauses do not count. With 30000 ms played
  // and the clock at 100000 the start is 70000, and a tick at 101000 gives 31000.
  T->time = Minus(now, F->elapsed);
  F->start = T->time;
  T->handle = &Timer;
  F->task = T;
  Tavlin::Install(T);
}

void StopTask(Frame F) {
  // Leaves elapsed at the value of the last tick, from which StartTask can go on later.
  if (F->task == nullptr) return;
  Tavlin::Remove(F->task);
  F->task = nullptr;
}

// Computes the time played from the start, not by adding up ticks, so a late tick loses nothing.
// It then asks the frame to redraw its time box and uses the answer to decide whether to go on.
void Timer(Tavlin::Task T) {
  auto* K = AS<Task>(T);
  if (K == nullptr) return;
  Frame F = K->frame;
  LONGINT now = Tavlin::Time();
  K->time = now;
  F->elapsed = std::max<LONGINT>(0, Minus(now, F->start));
  UpdateMsg M{};
  M.F = F;
  M.showTime = true;
  // There are no cells to redraw, just the time.
  M.n = -1;
  Broadcast(M);
  if (M.res == kRedrawn) {
    // Subtracting -1000 adds the period modulo 2^32, so the next tick is due one second from now.
    K->time = Minus(now, -kTick);
  } else {
    // A game that is no longer shown stops counting.
    Tavlin::Remove(K);
    // Clears the pointer just if it still means this task. With it cleared, the next step in
    // MoveMan can start a new clock from the time reached.
    if (F->task == K) F->task = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Scores

namespace {

struct Score {
  INTEGER level = 0, moves = 0;
  LONGINT time = 0;
  char name[nameLen] = {};
};

// The records of the score file; a piece at the end shorter than a record
// is no record.
std::vector<Score> ReadScores(Files::File f) {
  std::vector<Score> v;
  LONGINT n = Files::Length(f) / scoreSize;
  Files::Rider R{};
  Files::Set(R, f, 0);
  for (LONGINT i = 0; i < n; ++i) {
    Score s;
    Files::ReadInt(R, s.level);
    Files::ReadInt(R, s.moves);
    Files::ReadLInt(R, s.time);
    Files::ReadFixString(R, s.name, nameLen);
    if (R.eof) break;
    // Ends the name even when the file holds a full field without a closing zero.
    s.name[nameLen - 1] = 0;
    v.push_back(s);
  }
  return v;
}

// Writes the records as the new score file; the old one is kept as
// "Sokoban.Score.Bak" once the new one is complete.
bool WriteScores(const std::vector<Score>& v) {
  Files::File f = Files::New(kScoreFile);
  if (f == nullptr) return false;
  Files::Rider R{};
  Files::Set(R, f, 0);
  for (const Score& s : v) {
    Files::WriteInt(R, s.level);
    Files::WriteInt(R, s.moves);
    Files::WriteLInt(R, s.time);
    Files::WriteFixString(R, s.name, nameLen);
  }
  return Cards::Commit(f, kScoreFile);
}

}  // namespace

// Keeps one record for each level. Fewer moves win, and with equal moves the shorter time: against
// 40 moves in 60000 ms, 39 moves win at any time, 40 moves win with 59000 ms, and an exact tie
// leaves the old record and its name. Without a score file the list starts empty and the result is
// added.
void CheckScore(Frame F) {
  std::vector<Score> v;
  if (Files::File f = Files::Old(kScoreFile)) {
    v = ReadScores(f);
    Files::Close(f);
  }
  auto it = std::find_if(v.begin(), v.end(), [&](const Score& s) { return s.level == F->level; });
  if (it != v.end() && !(F->moves < it->moves || (F->moves == it->moves && F->elapsed < it->time))) return;
  Score s;
  s.level = F->level;
  s.moves = F->moves;
  s.time = F->elapsed;
  COPY(F->player, s.name);
  if (it != v.end()) *it = s;
  else v.push_back(s);
  // The list is shown from the file, so it is opened just when the new file has been written.
  if (WriteScores(v)) ShowHighScores();
}

void ShowHighScores() {
  Files::File f = Files::Old(kScoreFile);
  if (f == nullptr) return;
  std::vector<Score> v = ReadScores(f);
  Files::Close(f);
  Texts::Writer W{};
  Texts::OpenWriter(W);
  Texts::SetFont(W, Fonts::This("Courier10.Scn.Fnt"));
  // The headings are set for columns of 8 characters, the width given to each number below, which
  // lines up because the font has a fixed pitch.
  Texts::WriteString(W, "   level   moves    time    name");
  Texts::WriteLn(W);
  Texts::WriteLn(W);
  for (const Score& s : v) {
    Texts::WriteInt(W, s.level, 8);
    Texts::WriteInt(W, s.moves, 8);
    Texts::WriteInt(W, s.time / 1000, 8);
    Texts::WriteString(W, "    ");
    Texts::WriteString(W, s.name);
    Texts::WriteLn(W);
  }
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, W.buf);
  auto* G = new TextGadgets::FrameDesc();
  TextGadgets::Init(G, T, false);
  TextDocs::NewDoc();
  // TextDocs::NewDoc leaves its result in this variable, so it has to be fetched before another
  // generator runs.
  auto* D = AS<Documents::Document>(Objects::NewObj);
  if (D == nullptr) return;
  COPY(kScoreFile, D->name);
  D->W = I16(Display::Width / 3);
  D->H = I16(Display::Height / 2);
  Documents::Init(D, G);
  Desktops::ShowDoc(D);
}

// ---------------------------------------------------------------------------
// The name

void Consume(Frame F, CHAR ch) {
  INTEGER n = I16(LEN0(F->player));
  if (ch >= ' ' && ch <= '~') {
    // Leaves room for the new character and the closing zero. If nameLen were 32, a name of 30
    // characters could still take one at index 30, with the zero at 31.
    if (n <= nameLen - 2) {
      F->player[n] = ch;
      F->player[n + 1] = 0;
    }
  } else if (Tavlin::IsBackspace(ORD(ch))) {
    if (n > 0) F->player[n - 1] = 0;
  }
}

void UpdateName(Frame F) {
  UpdateMsg M{};
  M.F = F;
  M.showName = true;
  M.n = -1;
  Broadcast(M);
}

// ---------------------------------------------------------------------------
// Messages

void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F1) {
  Gadgets::CopyFrame(M, F, F1);
  F1->level = F->level;
  F1->moves = F->moves;
  F1->manX = F->manX;
  F1->manY = F->manY;
  F1->columns = F->columns;
  F1->rows = F->rows;
  F1->finished = F->finished;
  F1->start = F->start;
  F1->elapsed = F->elapsed;
  COPY(F->backName, F1->backName);
  COPY(F->wallName, F1->wallName);
  COPY(F->parkName, F1->parkName);
  COPY(F->player, F1->player);
  // Copies the array as one flat run, border walls included, so WallIn is not needed.
  std::copy(&F->board[0][0], &F->board[0][0] + boardSize * boardSize, &F1->board[0][0]);
  // Needs the names copied above. The copy gets pictures of its own.
  LoadPictures(F1);
  // The copy starts paused, without a clock and without a step to take back. The task belongs to
  // F, and two frames holding it could each remove it from the other.
  F1->running = F1->editing = false;
  F1->lastX = F1->lastY = 0;
  F1->lastPush = false;
  F1->task = nullptr;
}

namespace {

void Pause(Frame F) {
  StopTask(F);
  F->running = false;
  Gadgets::Update(F);
}

bool InNameBox(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y) {
  INTEGER sh = statusBarH;
  // Measured from the corner that ShowStatus uses for the name box. The border itself does not
  // count as inside.
  LONGINT dx = LONGINT{X} - (x + 3 * sh + 12), dy = LONGINT{Y} - (y + 3);
  return dx > 0 && dx < F->W - 3 * sh - 16 && dy > 0 && dy < sh - 6;
}

void Track(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  // Works on copies, and waits until all buttons are up before anything changes.
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) Effects::TrackMouse(keys, X, Y, Effects::Arrow);
  M.res = 0;
  if (InNameBox(F, x, y, X, Y)) {
    // Sent before editing is set, since the defocus message would otherwise end the editing at
    // once. It also pauses this game if it was running.
    Tavlin::Defocus();
    F->editing = true;
    UpdateName(F);
  } else if (!F->running) {
    Tavlin::Defocus();
    F->running = true;
    // Resumes the clock of a level already begun; a fresh one waits for its first step.
    if (F->elapsed > 0 && F->task == nullptr) StartTask(F);
    Gadgets::Update(F);
  }
}

void Show(Frame F, Display::DisplayMsg& D, INTEGER x, INTEGER y) {
  if (D.device == Display::printer) {
    Gadgets::framehandle(F, D);
    return;
  }
  if (D.device != Display::screen) return;
  Display3::Mask R = nullptr;
  if (D.F == nullptr || D.id == Display::full) {
    Gadgets::MakeMask(F, x, y, D.dlink, R);
  } else if (D.id == Display::area) {
    Gadgets::MakeMask(F, x, y, D.dlink, R);
    // The area is given relative to the upper left corner, with v going down from 0. In a frame
    // 266 high, v = -10 means y + 255.
    Display3::AdjustMask(R, I16(x + D.u), I16(y + F->H - 1 + D.v), D.w, D.h);
  } else {
    return;
  }
  // Draws the whole frame in both cases; for an area the mask limits what reaches the screen.
  Restore(F, R, x, y, F->W, F->H);
}

void Redraw(Frame F, UpdateMsg& U, INTEGER x, INTEGER y) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, U.dlink, R);
  if (U.showName || U.showMoves || U.showTime) {
    ShowStatus(F, R, x, y, F->W, F->H, false, U.showMoves, U.showTime, U.showName);
    // Tells Timer that the frame is still on show. It is set even when the game is paused and no
    // cells are drawn.
    U.res = kRedrawn;
  }
  // Cells may be drawn just while the board is visible; otherwise they would appear on top of the
  // paused text.
  if (U.n <= 0 || !F->running || F->finished) return;
  INTEGER bx = 0, by = 0, cw = 0, ch = 0;
  CalcSize(F, x, y, bx, by, cw, ch);
  for (INTEGER i = 0; i < std::min<INTEGER>(U.n, 4); ++i) {
    Pos p = U.cells[i];
    // Keeps the index inside the board array whatever the message holds.
    if (p.x < 0 || p.x >= boardSize || p.y < 0 || p.y >= boardSize) continue;
    RestoreField(F, F->board[p.x][p.y], R, I16(bx + (p.x - 1) * cw), I16(by + (F->rows - p.y) * ch), cw, ch);
  }
}

void FrameMsg(Frame F, Display::FrameMsg& M) {
  INTEGER x = I16(F->X + M.x), y = I16(F->Y + M.y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    Show(F, *D, x, y);
  } else if (auto* U = AS<UpdateMsg*>(&M)) {
    Redraw(F, *U, x, y);
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::consume) {
      // A frame shown in more than one place can get the same key message again. The stamp
      // remembered below makes sure that one key press moves the man once.
      if (I->stamp == F->stamp) {
        Gadgets::framehandle(F, M);
      } else {
        F->stamp = I->stamp;
        if (F->running) {
          MoveMan(F, I->ch);
        } else if (F->editing) {
          Consume(F, I->ch);
          UpdateName(F);
        } else {
          Gadgets::framehandle(F, M);
        }
      }
    } else if (I->id == Tavlin::track && I->keys == SETOF(Input::left) && Gadgets::InActiveArea(F, *I)) {
      Track(F, *I, x, y);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* C = AS<Tavlin::ControlMsg*>(&M)) {
    if (C->id == Tavlin::defocus || C->id == Tavlin::neutralize) {
      if (F->running) {
        // Losing the focus stops the game and its clock and hides the board until the next click
        // or Restart.
        Pause(F);
      } else if (F->editing) {
        F->editing = false;
        UpdateName(F);
      }
    }
  } else if (auto* K = AS<Tavlin::CaretMsg*>(&M); K != nullptr && K->id == Tavlin::get && F->running) {
    // Lets CommandFrame find the game that is taking the keys.
    K->car = F;
    K->text = nullptr;
    K->pos = 0;
    K->res = 0;
  } else {
    Gadgets::framehandle(F, M);
  }
}

void Attr(Frame F, Objects::AttrMsg& A) {
  // Ties each attribute to the name and the picture it changes, so asking, setting and listing
  // share one table.
  struct Pict {
    const char* attr;
    char* name;
    Pictures::Picture* pict;
  } picts[] = {{"BackPicture", F->backName, &F->backPict},
               {"WallPicture", F->wallName, &F->wallPict},
               {"ParkPicture", F->parkName, &F->parkPict}};
  if (A.id == Objects::enum_) {
    Gadgets::framehandle(F, A);
    for (const Pict& p : picts) A.Enum(p.attr);
    return;
  }
  if (A.id == Objects::get && STREQ(A.name, "Gen")) {
    // Names the command that makes an empty frame, which the loader needs before it can read the
    // stored data.
    Messages::Answer(A, "Sokoban.NewFrame");
    return;
  }
  for (const Pict& p : picts) {
    if (!STREQ(A.name, p.attr)) continue;
    if (A.id == Objects::get) {
      Messages::Answer(A, p.name);
      return;
    }
    if (A.id == Objects::set && A.class_ == Objects::String) {
      COPY(A.s, p.name, nameLen);
      LoadPicture(*p.pict, p.name);
      // A paused frame shows none of the pictures, so it need not be redrawn.
      if (F->running) Gadgets::Update(F);
      A.res = 0;
      return;
    }
  }
  Gadgets::framehandle(F, A);
}

void ReadString(Files::Rider& R, char* s) {
  Files::ReadString(R, s, nameLen);
  s[nameLen - 1] = 0;
}

// A picture's file name, read as a plain file name.
void ReadFileName(Files::Rider& R, char* s) {
  char stored[nameLen];
  ReadString(R, stored);
  Files::PlainName(stored, s, nameLen);
}

// Reads the frame's own stored data. A board that does not fit the frame,
// or whose man is not where the data says, is taken as no level.
void LoadFrame(Frame F, Files::Rider& R) {
  // The values are read into variables first and go into the frame after they have been checked.
  // The starting values stand for data that lacks a field: no step to take back and no level.
  INTEGER ver = 0, level = 0, moves = 0, mx = 0, my = 0, lx = -1, ly = -1, columns = 0, rows = 0;
  BOOLEAN lastPush = false, finished = true;
  Files::ReadInt(R, ver);
  Files::ReadInt(R, level);
  Files::ReadInt(R, moves);
  Files::ReadInt(R, mx);
  Files::ReadInt(R, my);
  // Data with another version number has no fields for the last step, so reading them would shift
  // everything that follows.
  if (ver == version) {
    Files::ReadInt(R, lx);
    Files::ReadInt(R, ly);
    Files::ReadBool(R, lastPush);
  }
  Files::ReadInt(R, columns);
  Files::ReadInt(R, rows);
  Files::ReadBool(R, finished);
  // With sizes out of range the length of the cell data is unknown, so nothing after this point is
  // read.
  bool fits = !R.eof && columns >= 0 && columns <= maxSize && rows >= 0 && rows <= maxSize;
  F->level = level;
  F->moves = moves;
  F->finished = true;
  // Stays so unless the man is found, which keeps a refused board from being used with its sizes.
  F->columns = F->rows = 0;
  if (fits) {
    for (INTEGER x = 1; x <= columns; ++x)
      for (INTEGER y = 1; y <= rows; ++y) {
        SHORTINT c = 0;
        Files::ReadSInt(R, c);
        F->board[x][y] = c;
      }
    Files::ReadLInt(R, F->elapsed);
    ReadFileName(R, F->backName);
    ReadFileName(R, F->wallName);
    ReadFileName(R, F->parkName);
    ReadString(R, F->player);
  }
  bool manOk = fits && !R.eof && mx >= 1 && mx <= columns && my >= 1 && my <= rows && IsMan(F->board[mx][my]);
  if (manOk) {
    F->columns = columns;
    F->rows = rows;
    F->manX = mx;
    F->manY = my;
    F->finished = finished;
    // The stored cells do not include the border, so it is built again here.
    WallIn(F);
    // Only a step from a neighbouring cell can be taken back.
    bool near = lx >= 1 && ly >= 1 && std::abs(lx - mx) + std::abs(ly - my) == 1;
    // With the man at (4, 2) a last place of (3, 2) is one step away and is kept; (3, 1) is two
    // away and is dropped, together with the push.
    F->lastX = near ? lx : -1;
    F->lastY = near ? ly : -1;
    F->lastPush = near && lastPush;
  } else {
    F->lastX = F->lastY = -1;
    F->lastPush = false;
  }
  // A negative time would put the start of the clock into the future.
  if (F->elapsed < 0) F->elapsed = 0;
  LoadPictures(F);
  F->running = F->editing = false;
  F->task = nullptr;
}

// Writes the fields in the order in which LoadFrame reads them; a change in one needs the same
// change in the other, and a new version number if old data is still to be read.
void StoreFrame(Frame F, Files::Rider& R) {
  Files::WriteInt(R, version);
  Files::WriteInt(R, F->level);
  Files::WriteInt(R, F->moves);
  Files::WriteInt(R, F->manX);
  Files::WriteInt(R, F->manY);
  Files::WriteInt(R, F->lastX);
  Files::WriteInt(R, F->lastY);
  Files::WriteBool(R, F->lastPush);
  Files::WriteInt(R, F->columns);
  Files::WriteInt(R, F->rows);
  Files::WriteBool(R, F->finished);
  for (INTEGER x = 1; x <= F->columns; ++x)
    for (INTEGER y = 1; y <= F->rows; ++y) Files::WriteSInt(R, F->board[x][y]);
  Files::WriteLInt(R, F->elapsed);
  Files::WriteString(R, F->backName);
  Files::WriteString(R, F->wallName);
  Files::WriteString(R, F->parkName);
  Files::WriteString(R, F->player);
}

}  // namespace

void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = static_cast<Frame>(obj);
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    // A message addressed to another frame is not passed on, not even to the base handler.
    if (FM->F != nullptr && FM->F != F) return;
    FrameMsg(F, *FM);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    Attr(F, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *C, [&](FrameDesc* F1) { CopyFrame(*C, F, F1); });
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    // The base data comes first in the file, both in storing and in loading, and the game's own
    // data follows it.
    Gadgets::framehandle(F, M);
    if (Fi->id == Objects::store) StoreFrame(F, Fi->R);
    else if (Fi->id == Objects::load) LoadFrame(F, Fi->R);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// Making frames and documents

void NewFrame() {
  auto* F = new FrameDesc();
  F->level = 1;
  LoadLevel(F);
  F->handle = &Handle;
  // Large enough for the largest level at full-sized cells: the frame keeps
  // its size from level to level, and no level is drawn with small cells.
  INTEGER columns = F->columns, rows = F->rows;
  // Starts from the sizes of level 1, or from 0 if it could not be loaded, and raises them.
  LargestLevel(columns, rows);
  INTEGER sh = statusBarH;
  // The second value keeps the name box at least 48 wide: with a bar of 24 it is 72 + 16 + 48 =
  // 136, the sum that ShowStatus takes apart again.
  F->W = I16(std::max(columns * cell + 2, 3 * sh + 16 + kMinNameW));
  F->H = I16(std::max(rows, INTEGER{1}) * cell + sh + 2);
  F->running = F->editing = false;
  COPY("Flock.Pict", F->backName);
  COPY("Pebbles.Pict", F->wallName);
  COPY("Crochet.Pict", F->parkName);
  LoadPictures(F);
  COPY("unknown", F->player);
  Objects::NewObj = F;
}

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = static_cast<Documents::Document>(obj);
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    Messages::Answer(*A, "Sokoban.NewDoc");
    return;
  }
  if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && L->id == Objects::get &&
                                           (STREQ(L->name, "DeskMenu") || STREQ(L->name, "SystemMenu") ||
                                            STREQ(L->name, "UserMenu"))) {
    // Gives the same menu, with commands to restart and to store, in whichever of the three places
    // the document is opened.
    L->obj = Desktops::NewMenu(kMenu);
    L->res = 0;
    return;
  }
  Documents::Handler(D, M);
}

namespace {

// The main frame of the document file, or none; a main gadget whose
// generator is missing is kept in place by a stand-in.
Display::Frame ReadDoc(Documents::Document D, INTEGER& W, INTEGER& H, bool& exists) {
  Files::File f = Files::Old(D->name);
  // Lets LoadDoc tell a file that is missing from one that cannot be used, since null is returned
  // for both.
  exists = f != nullptr;
  if (f == nullptr) return nullptr;
  Files::Rider R{};
  Files::Set(R, f, 0);
  Cards::GameHeader h;
  // The header has to be followed directly by the block that holds the stored objects.
  if (!Cards::ReadGameHeader(R, Cards::refHeader, h) || h.next != Objects::LibBlockId) return nullptr;
  W = h.W;
  H = h.H;
  Objects::Object obj = Cards::LoadGameObject(f, R, h.ref);
  if (auto* d = AS<Objects::Dummy>(obj)) {
    Display::Frame K = Kept::Frame(d);
    K->W = std::max<INTEGER>(W, 1);
    K->H = std::max<INTEGER>(H, 1);
    return K;
  }
  // Any other kind of main gadget gives null, and LoadDoc then makes a new game.
  return AS<Frame>(obj);
}

}  // namespace

void LoadDoc(Documents::Document D) {
  INTEGER W = 0, H = 0;
  bool exists = false;
  // If a file exists but holds no usable game, the document is renamed to the default name as
  // well, so that storing the new game goes to that name and not to the one just tried.
  Display::Frame F = ReadDoc(D, W, H, exists);
  if (F == nullptr) {
    // A new game keeps a name given for a file that does not exist yet.
    if (exists || D->name[0] == 0) COPY("Sokoban.Doc", D->name);
    NewFrame();
    F = AS<Display::Frame>(Objects::NewObj);
    W = F->W;
    H = F->H;
  }
  D->W = W;
  D->H = H;
  Documents::Init(D, F);
}

void StoreDoc(Documents::Document D) {
  Display::Frame main = D->dsc;
  // Without a name or a main gadget nothing is written.
  if (D->name[0] == 0 || main == nullptr) return;
  Files::File f = Files::New(D->name);
  if (f == nullptr) return;
  Files::Rider R{};
  Files::Set(R, f, 0);
  // The order from here to the library is the one ReadDoc expects: the header, the four numbers
  // for place and size, the reference of the main gadget, then the objects.
  Files::WriteInt(R, Documents::Id);
  Files::WriteString(R, "Sokoban.NewDoc");
  Files::WriteInt(R, D->X);
  Files::WriteInt(R, D->Y);
  Files::WriteInt(R, D->W);
  Files::WriteInt(R, D->H);
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg B{};
  B.lib = L;
  Objects::Stamp(B);
  // Binding gives the gadget and its parts their numbers in the library, so it has to be done
  // before the reference is written.
  Send(main, B);
  Files::WriteInt(R, Kept::Stored(main)->ref);
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, Files::Pos(R), len);
  Cards::Commit(f, D->name);
}

// Makes an empty document; its main gadget comes when Load is called.
void NewDoc() {
  auto* D = new Documents::DocumentDesc();
  D->handle = &DocHandler;
  D->Load = &LoadDoc;
  D->Store = &StoreDoc;
  Objects::NewObj = D;
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call that comes back here returns at once.
  done = true;
  Cards::Body();
  TextDocs::Body();
  TextGadgets::Body();
  Effects::Body();
  // Needs the default font to be loaded.
  statusBarH = I16(2 * Fonts::Default->height);
  ring = MakeRing();
}

namespace {
// The commands that leave a new object in Objects::NewObj; the other two in the table below do not
// serve to make one.
const char* const generators[] = {"NewFrame", "NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"ShowHighScores", &ShowHighScores}, {"NewFrame", &NewFrame}, {"Restart", &Restart}, {"NewDoc", &NewDoc}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Sokoban
