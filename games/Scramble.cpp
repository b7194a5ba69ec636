/*
 * Runs a sliding-tile puzzle as a gadget and wraps it in a document with commands, loading and
 * storing. The board is a table of home places: tile[x][y] tells which piece lies in column x and
 * row y, and the hole's own entry holds the last piece, which stays out of sight during play.
 * Handle passes keys to Consume and clicks to Track; both change the table, run CheckDone and then
 * broadcast an UpdateMsg with the touched places, which comes back through Handle to be drawn.
 * Body has to run before the writer or the random numbers are used.
 */
#include "games/Scramble.hpp"

#include <algorithm>

#include "desktops/Desktops.hpp"
#include "gadgets/Effects.hpp"
#include "games/Cards.hpp"
#include "kernel/FileBackup.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/RandomNumbers.hpp"
#include "texts/Attributes.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/TavlinKeys.hpp"

namespace Scramble {

// Collects the log line of StoreDoc; opened in Body, so nothing may write to it earlier.
Texts::Writer W;

namespace {

using Messages::Send;

// Tells that Body has run; not to be mixed up with the done field of a frame, which tells that its
// board is solved.
bool done = false;

constexpr SET kLeft = SETOF(Input::left), kMiddle = SETOF(Input::middle);
constexpr char kDone[] = "D O N E";

// Narrows without a range check. Sums and products of INTEGER are computed as int, so results are
// brought back through this, and callers must keep them in range.
INTEGER I16(LONGINT v) { return static_cast<INTEGER>(v); }

bool Same(const Place& a, INTEGER x, INTEGER y) { return a.x == x && a.y == y; }

// The tile that the hole stands for.
Place Missing(Frame F) { return Place{I16(F->N - 1), I16(F->M - 1)}; }

// Announces a change to the places left..right, top..bottom, both ends included. The message goes
// through the whole display because F may be visible in more than one view; Handle drops it in
// frames other than F. Tiles, hole and done must be final before the call, since the drawing reads
// them.
void Broadcast(Frame F, INTEGER left, INTEGER right, INTEGER top, INTEGER bottom) {
  UpdateMsg U{};
  U.F = F;
  U.left = left;
  U.right = right;
  U.top = top;
  U.bottom = bottom;
  U.res = -1;
  Objects::Stamp(U);
  Display::Broadcast(U);
}

// Moves the hole to its neighbour (x, y), the tile there sliding into it.
void MoveHole(Frame F, INTEGER x, INTEGER y) {
  // The order matters: the tile is copied out before its place is overwritten. Afterwards the
  // entry under the new hole is the missing piece again, so the table still holds each piece once.
  F->tile[F->hole.x][F->hole.y] = F->tile[x][y];
  F->tile[x][y] = Missing(F);
  F->hole = Place{x, y};
}

// One direction of the walk: left, right, up, down or none (-1), with the
// chances 1/4, 3/16, 9/64, 27/256 and 81/256.
int Direction() {
  // Each turn draws a new number, so a later direction needs the earlier ones to miss: right comes
  // up with 3/4 * 1/4 = 3/16.
  for (int d = 0; d < 4; ++d)
    if (static_cast<int>(RandomNumbers::Uniform() * 4) == d) return d;
  return -1;
}

// Mixes the board by legal moves of the hole only, so the result can always be solved by moving
// back. The number of steps grows with the board: 4 by 4 gives (4 + 4) * 4 * 4 + 1 = 129. A step
// without a direction or over the edge counts but moves nothing.
void Walk(Frame F) {
  LONGINT steps = LONGINT(F->N + F->M) * F->N * F->M + 1;
  for (LONGINT s = 0; s < steps; ++s) {
    INTEGER x = F->hole.x, y = F->hole.y;
    switch (Direction()) {
      case 0: --x; break;
      case 1: ++x; break;
      case 2: --y; break;
      case 3: ++y; break;
      default: continue;
    }
    if (x >= 0 && x < F->N && y >= 0 && y < F->M) MoveHole(F, x, y);
  }
}

// Gives a picture opened from the named file, or null when no picture object could be made. It
// leaves the picture in Objects::NewObj, so a caller that returns its own object there must set it
// afterwards.
Pictures::Picture OpenPicture(const char* name) {
  Pictures::NewPicture();
  auto* P = AS<Pictures::Picture>(Objects::NewObj);
  if (P == nullptr) return nullptr;
  Pictures::Create(P, 0, 0, 8);
  Pictures::Open(P, name, true);
  return P;
}

// Without a picture the size counts as 0, which makes CalcSize give tiles of no size and so no
// board in picture mode.
INTEGER PictW(Frame F) { return F->pict == nullptr ? 0 : F->pict->width; }
INTEGER PictH(Frame F) { return F->pict == nullptr ? 0 : F->pict->height; }

// The board exists when its tiles are at least one pixel each way.
bool Board(INTEGER tw, INTEGER th) { return tw >= 1 && th >= 1; }

}  // namespace

// ---------------------------------------------------------------------------
// The board

void Arrange(Frame F, BOOLEAN scramble) {
  // The whole table is filled, not just N by M, so no entry is left over from an earlier size when
  // N or M grows.
  for (INTEGER i = 0; i < maxSize; ++i)
    for (INTEGER j = 0; j < maxSize; ++j) F->tile[i][j] = Place{i, j};
  F->hole = Missing(F);
  if (!scramble) {
    // A solved board never keeps the focus: Consume does not test done itself, so the keys would
    // still move the hole.
    F->focus = false;
    F->done = true;
  } else {
    // A walk can end where it began; it is repeated until at least one tile is out of place, or
    // the game would start solved.
    do {
      Walk(F);
      CheckDone(F);
    } while (F->done);
    F->done = false;
  }
  Gadgets::Update(F);
}

// Sets done from the table. The hole is skipped because its entry is the missing piece: once the
// other pieces are all home, the only place left for the hole is the last one.
void CheckDone(Frame F) {
  F->done = true;
  for (INTEGER i = 0; i < F->N; ++i) {
    for (INTEGER j = 0; j < F->M; ++j) {
      if (Same(F->hole, i, j)) continue;
      if (!Same(F->tile[i][j], i, j)) {
        F->done = false;
        return;
      }
    }
  }
}

// Finds the tile size and the corner of the centred board inside a border of one pixel. In picture
// mode tiles shrink until the board fits the picture, which is never enlarged. With W = 256, N = 4
// and a picture 256 wide, 254 pixels give tw = 63 and x0 = x + 2; a picture 100 wide gives tw = 25
// and x0 = x + 78. A tile size below 1 means there is no board, which callers test with Board.
void CalcSize(Frame F, INTEGER x, INTEGER y, INTEGER& x0, INTEGER& y0, INTEGER& tw, INTEGER& th) {
  INTEGER w = I16(F->W - 2), h = I16(F->H - 2);
  tw = I16(DIV<INTEGER>(w, F->N));
  if (!F->numbers && tw * F->N > PictW(F)) tw = I16(PictW(F) / F->N);
  x0 = I16(x + 1 + DIV<INTEGER>(I16(w - F->N * tw), 2));
  th = I16(DIV<INTEGER>(h, F->M));
  if (!F->numbers && th * F->M > PictH(F)) th = I16(PictH(F) / F->M);
  y0 = I16(y + 1 + DIV<INTEGER>(I16(h - F->M * th), 2));
}

namespace {

void PlaceAt(Frame F, INTEGER i, INTEGER j, INTEGER x0, INTEGER y0, INTEGER tw, INTEGER th, INTEGER& X, INTEGER& Y) {
  X = I16(x0 + i * tw);
  // Screen y grows upwards while rows count from the top, so row 0 gets the greatest Y and row M -
  // 1 lies at y0.
  Y = I16(y0 + (F->M - 1 - j) * th);
}

void DrawPlace(Frame F, Display3::Mask mask, INTEGER i, INTEGER j, INTEGER x0, INTEGER y0, INTEGER tw, INTEGER th) {
  INTEGER X = 0, Y = 0;
  PlaceAt(F, i, j, x0, y0, tw, th, X, Y);
  // On a solved board the hole is drawn like any other place; its entry is the last piece, which
  // completes the picture. During play it is a plain area, red while the keys go to this frame.
  if (!F->done && Same(F->hole, i, j)) {
    Display3::ReplConst(mask, F->focus ? Display3::red : Display3::white, X, Y, tw, th, Display::replace);
    return;
  }
  const Place& t = F->tile[i][j];
  if (F->numbers) {
    Display3::FilledRect3D(mask, Display3::topC, Display3::bottomC, Display3::textbackC, X, Y, tw, th, 1,
                           Display::replace);
    char s[16];
    // Numbers run along the rows from the top left: with N = 4 the piece with home (2, 1) shows 1
    // * 4 + 2 + 1 = 7.
    Strings::IntToStr(LONGINT(t.y) * F->N + t.x + 1, s);
    Display3::CenterString(mask, Display3::black, X, Y, tw, th, Fonts::Default, s, Display::paint);
  } else {
    // The part of the picture is taken from the piece's home place, not from where it lies now.
    // One pixel on each side is left to the border, so a tile of 2 pixels or less has no inside to
    // draw.
    if (F->pict != nullptr && tw > 2 && th > 2)
      Display3::Pict(mask, F->pict, I16(t.x * tw), I16((F->M - 1 - t.y) * th), I16(tw - 2), I16(th - 2), I16(X + 1),
                     I16(Y + 1), Display::replace);
    Display3::Rect3D(mask, Display3::topC, Display3::bottomC, X, Y, tw, th, 1, Display::replace);
  }
}

void DrawSelection(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(mask, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// A place's border, pressed (colours exchanged) or normal.
void Border(Frame F, Display3::Mask mask, INTEGER i, INTEGER j, INTEGER x0, INTEGER y0, INTEGER tw, INTEGER th,
            bool pressed) {
  INTEGER X = 0, Y = 0;
  PlaceAt(F, i, j, x0, y0, tw, th, X, Y);
  INTEGER top = pressed ? Display3::bottomC : Display3::topC, bottom = pressed ? Display3::topC : Display3::bottomC;
  // A cursor left on the place would later put back the old border from the pixels it saved.
  Tavlin::RemoveMarks(X, Y, tw, th);
  Display3::Rect3D(mask, top, bottom, X, Y, tw, th, 1, Display::replace);
}

}  // namespace

void DrawRect(Frame F, Display3::Mask mask, INTEGER left, INTEGER right, INTEGER top, INTEGER bottom, INTEGER x0,
              INTEGER y0, INTEGER tw, INTEGER th) {
  if (!Board(tw, th)) return;
  // The cursors come off the places first: one left on them would put back
  // what it covered when it moves away.
  INTEGER l = std::max<INTEGER>(left, 0), r = std::min<INTEGER>(right, I16(F->N - 1));
  INTEGER t = std::max<INTEGER>(top, 0), b = std::min<INTEGER>(bottom, I16(F->M - 1));
  if (l > r || t > b) return;
  INTEGER X = 0, Y = 0;
  // Row b is the lowest on the screen, so the place (l, b) gives the lower left corner of the area
  // to clear of cursors.
  PlaceAt(F, l, b, x0, y0, tw, th, X, Y);
  Tavlin::RemoveMarks(X, Y, I16((r - l + 1) * tw), I16((b - t + 1) * th));
  for (INTEGER i = left; i <= right && i < F->N; ++i)
    for (INTEGER j = top; j <= bottom && j < F->M; ++j)
      if (i >= 0 && j >= 0) DrawPlace(F, mask, i, j, x0, y0, tw, th);
}

// Draws the whole gadget: margins, outer border, board, the banner of a solved board and last the
// selection pattern, which has to lie on top of everything.
void Restore(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Tavlin::RemoveMarks(x, y, w, h);
  INTEGER x0 = 0, y0 = 0, tw = 0, th = 0;
  CalcSize(F, x, y, x0, y0, tw, th);
  if (!Board(tw, th)) {
    // With no board the sizes become 0, so the left and right margins meet at x0 and cover the
    // whole area.
    tw = 0;
    th = 0;
  }
  INTEGER bw = I16(F->N * tw), bh = I16(F->M * th);
  INTEGER c = Display3::textbackC;
  // The margins are four strips around the board: left and right at full height, below and above
  // only as wide as the board. The board itself is not cleared first, which avoids flicker when
  // tiles are drawn over it.
  Display3::ReplConst(mask, c, x, y, I16(x0 - x), h, Display::replace);
  Display3::ReplConst(mask, c, I16(x0 + bw), y, I16(x + w - x0 - bw), h, Display::replace);
  Display3::ReplConst(mask, c, x0, y, bw, I16(y0 - y), Display::replace);
  Display3::ReplConst(mask, c, x0, I16(y0 + bh), bw, I16(y + h - y0 - bh), Display::replace);
  Display3::Rect3D(mask, Display3::topC, Display3::bottomC, x, y, w, h, 1, Display::replace);
  DrawRect(F, mask, 0, I16(F->N - 1), 0, I16(F->M - 1), x0, y0, tw, th);
  if (F->done) {
    INTEGER sw = 0, sh = 0, dsr = 0;
    Display3::StringSize(kDone, Fonts::Default, sw, sh, dsr);
    Display3::ReplConst(mask, Display3::red, I16(x + (w - sw) / 2), I16(y + (h - sh) / 2), sw, sh, Display::replace);
    Display3::CenterString(mask, Display3::black, x0, y0, bw, bh, Fonts::Default, kDone, Display::paint);
  }
  DrawSelection(F, mask, x, y, w, h);
}

// Draws the answer to an UpdateMsg. A move that solves the puzzle changes more than the places it
// touched, as the last piece and the banner appear, so the whole gadget is redrawn. Giving up the
// focus here also stops further keys.
void Update(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, UpdateMsg& M) {
  if (F->done) {
    F->focus = false;
    Restore(F, mask, x, y, w, h);
  } else {
    INTEGER x0 = 0, y0 = 0, tw = 0, th = 0;
    CalcSize(F, x, y, x0, y0, tw, th);
    DrawRect(F, mask, M.left, M.right, M.top, M.bottom, x0, y0, tw, th);
  }
  DrawSelection(F, mask, x, y, w, h);
}

// ---------------------------------------------------------------------------
// Keys and mouse

void Consume(Frame F, Tavlin::InputMsg& M) {
  // The arrow keys steer the hole, not a tile: with the hole at (3, 3), the left key takes it to
  // (2, 3) and the tile there slides right. Down adds to y since rows count from the top.
  INTEGER x = F->hole.x, y = F->hole.y;
  switch (ORD(M.ch)) {
    case Tavlin::keyLeft: --x; break;
    case Tavlin::keyRight: ++x; break;
    case Tavlin::keyDown: ++y; break;
    case Tavlin::keyUp: --y; break;
    default: return;
  }
  // At the edge the key is left unanswered, with M.res as it came.
  if (x < 0 || x >= F->N || y < 0 || y >= F->M) return;
  INTEGER ox = F->hole.x, oy = F->hole.y;
  MoveHole(F, x, y);
  CheckDone(F);
  // The two places exchanged are neighbours, so the area from the smaller to the larger coordinate
  // holds exactly these two.
  Broadcast(F, x < ox ? x : ox, x < ox ? ox : x, y < oy ? y : oy, y < oy ? oy : y);
  M.res = 0;
}

namespace {

// The place under the mouse, or false off the board.
bool PlaceUnder(Frame F, INTEGER X, INTEGER Y, INTEGER x0, INTEGER y0, INTEGER tw, INTEGER th, INTEGER& i,
                INTEGER& j) {
  // The lower bounds are tested before dividing, because division rounds toward zero: one pixel
  // left of the board would otherwise count as column 0. The upper bounds follow from the
  // quotients below.
  if (!Board(tw, th) || X < x0 || Y < y0) return false;
  i = I16((X - x0) / tw);
  j = I16(F->M - 1 - (Y - y0) / th);
  return i < F->N && j >= 0;
}

// A place can be clicked when it shares a column or a row with the hole, at any distance, but not
// the hole itself.
bool Eligible(Frame F, INTEGER i, INTEGER j) {
  return (i == F->hole.x || j == F->hole.y) && !Same(F->hole, i, j);
}

// Slides every tile between the place (i, j) and the hole one place toward
// the hole; the place becomes the hole.
void Slide(Frame F, INTEGER i, INTEGER j) {
  // The place must be Eligible: only then is one of dx and dy 0 and the loop sure to meet (i, j);
  // from another place it could run off the table. It starts at the hole and copies each next tile
  // into the place just freed. With the hole at (3, 0) and a click on (1, 0), tile 2 goes to 3,
  // tile 1 to 2, and place 1 becomes the hole.
  INTEGER hx = F->hole.x, hy = F->hole.y;
  INTEGER dx = i < hx ? -1 : i > hx ? 1 : 0, dy = j < hy ? -1 : j > hy ? 1 : 0;
  for (INTEGER x = hx, y = hy; !(x == i && y == j); x = I16(x + dx), y = I16(y + dy))
    F->tile[x][y] = F->tile[x + dx][y + dy];
  F->tile[i][j] = Missing(F);
  F->hole = Place{i, j};
  CheckDone(F);
  Broadcast(F, i < hx ? i : hx, i < hx ? hx : i, j < hy ? j : hy, j < hy ? hy : j);
}

// Follows the mouse while keys are down and shows the place under it pressed. The slide happens
// only on release, at the place the mouse is on then, so moving off the board or onto a place out
// of line cancels it.
void TrackSlide(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  INTEGER x0 = 0, y0 = 0, tw = 0, th = 0;
  CalcSize(F, x, y, x0, y0, tw, th);
  Display3::Mask mask = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, mask);
  // Gathers every key pressed during the click; pressing another one along with the middle key
  // spoils the comparison at the end and so cancels the slide.
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y, pi = -1, pj = -1;
  for (;;) {
    INTEGER i = -1, j = -1;
    bool over = PlaceUnder(F, X, Y, x0, y0, tw, th, i, j) && Eligible(F, i, j);
    // PlaceUnder may have set i and j for a place that is not eligible; both go back to -1, the
    // mark for no place.
    if (!over) i = j = -1;
    if (i != pi || j != pj) {
      if (pi >= 0) Border(F, mask, pi, pj, x0, y0, tw, th, false);
      if (i >= 0) Border(F, mask, i, j, x0, y0, tw, th, true);
      pi = i;
      pj = j;
    }
    // Tested after the borders are brought up to date, so the position at release still counts.
    if (keys == 0) break;
    Effects::TrackMouse(keys, X, Y, Effects::FlatHand);
    sum |= keys;
  }
  if (pi < 0) return;
  Border(F, mask, pi, pj, x0, y0, tw, th, false);
  if (sum == kMiddle) Slide(F, pi, pj);
}

}  // namespace

void Track(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  // A solved board takes no moves; clicks go to the usual gadget behaviour until it is scrambled.
  if (F->done) {
    Gadgets::framehandle(F, M);
    return;
  }
  if (M.keys == kLeft) {
    SET keys = M.keys;
    INTEGER X = M.X, Y = M.Y;
    while (keys != 0) Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    if (!F->focus) {
      // The old focus is given up before this frame takes it. Handle clears F->focus on a defocus
      // message, so in the opposite order the frame could lose the focus it just took.
      Tavlin::Defocus();
      F->focus = true;
      Gadgets::Update(F);
    }
    M.res = 0;
  } else if (M.keys == kMiddle) {
    TrackSlide(F, x, y, M);
    M.res = 0;
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// The handler

void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy) {
  Gadgets::CopyFrame(M, F, copy);
  copy->N = F->N;
  copy->M = F->M;
  for (int i = 0; i < maxSize; ++i)
    for (int j = 0; j < maxSize; ++j) copy->tile[i][j] = F->tile[i][j];
  copy->hole = F->hole;
  copy->numbers = F->numbers;
  copy->done = F->done;
  // The picture is taken from the copy's own obj, not from F, so that pict and obj name the same
  // object in the copy whichever way the base copied it.
  copy->pict = AS<Pictures::Picture>(copy->obj);
  // Only one frame should receive the keys, so a copy starts without the focus.
  copy->focus = false;
}

namespace {

// Answers N, M and Pict and leaves other attributes to the base gadget. Pict is the opposite of
// the numbers field.
void Attr(Frame F, Objects::AttrMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    Messages::Answer(M, "Scramble.NewFrame");
  } else if (M.id == Objects::get && (STREQ(M.name, "N") || STREQ(M.name, "M"))) {
    Messages::Answer(M, LONGINT(M.name[0] == 'N' ? F->N : F->M));
  } else if (M.id == Objects::get && STREQ(M.name, "Pict")) {
    Messages::AnswerBool(M, !F->numbers);
  } else if (M.id == Objects::set && (STREQ(M.name, "N") || STREQ(M.name, "M"))) {
    INTEGER& v = M.name[0] == 'N' ? F->N : F->M;
    // A new size throws the current game away and leaves a solved board, so setting the value it
    // already has is passed over. A value out of range is ignored, yet the message still counts as
    // answered.
    if (M.class_ == Objects::Int && M.i >= minSize && M.i <= maxSize && M.i != v) {
      v = I16(M.i);
      Arrange(F, false);
    }
    M.res = 0;
  } else if (M.id == Objects::set && STREQ(M.name, "Pict") && M.class_ == Objects::Bool) {
    F->numbers = !M.b;
    Gadgets::Update(F);
    M.res = 0;
  } else if (M.id == Objects::enum_) {
    Gadgets::framehandle(F, M);
    M.Enum("N");
    M.Enum("M");
    M.Enum("Pict");
  } else {
    Gadgets::framehandle(F, M);
  }
}

void Link(Frame F, Objects::LinkMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Picture")) {
    M.obj = F->pict;
    M.res = 0;
  } else if (M.id == Objects::set && STREQ(M.name, "Picture")) {
    if (auto* P = AS<Pictures::Picture>(M.obj)) {
      // Both fields change together: obj is the base gadget's link, and after loading Handle takes
      // pict from it again, as Store does not write the picture.
      F->obj = P;
      F->pict = P;
      Gadgets::Update(F);
      M.res = 0;
    }
  } else if (M.id == Objects::enum_) {
    Gadgets::framehandle(F, M);
    M.Enum("Picture");
  } else {
    Gadgets::framehandle(F, M);
  }
}

// Writes the board behind the base gadget's data. Load reads the same fields in the same order, so
// a change here needs one there and a new version number. Only the N by M places in use are
// written, column by column.
void Store(Frame F, Files::Rider& R) {
  Files::WriteInt(R, version);
  Files::WriteInt(R, F->N);
  Files::WriteInt(R, F->M);
  Files::WriteInt(R, F->hole.x);
  Files::WriteInt(R, F->hole.y);
  Files::WriteBool(R, F->done);
  for (INTEGER i = 0; i < F->N; ++i) {
    for (INTEGER j = 0; j < F->M; ++j) {
      Files::WriteInt(R, F->tile[i][j].x);
      Files::WriteInt(R, F->tile[i][j].y);
    }
  }
  Files::WriteBool(R, F->numbers);
}

bool InSize(INTEGER v) { return v >= minSize && v <= maxSize; }

// Reads the board; a size outside 2..6 ends the reading, and a tile or hole
// off the board, or data cut short, leave the board solved.
void Load(Frame F, Files::Rider& R) {
  // Everything is read into local variables first, so F is not left with half a board when the
  // data turn out bad.
  INTEGER v = 0, N = 0, M = 0;
  Place hole;
  BOOLEAN solved = false;
  Files::ReadInt(R, v);
  if (v != version) HALT(99);
  Files::ReadInt(R, N);
  Files::ReadInt(R, M);
  // The size must be known good before the loops, which use it to index a table of maxSize by
  // maxSize. F keeps the board it had.
  if (R.eof || !InSize(N) || !InSize(M)) return;
  Files::ReadInt(R, hole.x);
  Files::ReadInt(R, hole.y);
  Files::ReadBool(R, solved);
  Place tile[maxSize][maxSize];
  // A bad value is only remembered, and reading goes on to the end of the board's data.
  bool ok = hole.x >= 0 && hole.x < N && hole.y >= 0 && hole.y < M;
  for (INTEGER i = 0; i < N; ++i) {
    for (INTEGER j = 0; j < M; ++j) {
      Files::ReadInt(R, tile[i][j].x);
      Files::ReadInt(R, tile[i][j].y);
      ok = ok && tile[i][j].x >= 0 && tile[i][j].x < N && tile[i][j].y >= 0 && tile[i][j].y < M;
    }
  }
  BOOLEAN numbers = false;
  Files::ReadBool(R, numbers);
  F->N = N;
  F->M = M;
  if (ok && !R.eof) {
    for (INTEGER i = 0; i < N; ++i)
      for (INTEGER j = 0; j < M; ++j) F->tile[i][j] = tile[i][j];
    F->hole = hole;
    F->done = solved;
    F->numbers = numbers;
  } else {
    // The size read is good and is kept; only the places are set anew, while numbers stays as it
    // was.
    Arrange(F, false);
  }
}

}  // namespace

void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    // A message with no target concerns every frame; one for another frame is dropped here.
    if (Fm->F != nullptr && Fm->F != F) return;
    // The message carries the origin of the surrounding frame, so adding the frame's own position
    // gives screen coordinates.
    INTEGER x = I16(Fm->x + F->X), y = I16(Fm->y + F->Y);
    if (auto* D = AS<Display::DisplayMsg*>(&M)) {
      if (D->device != Display::screen) {
        Gadgets::framehandle(F, M);
        return;
      }
      Display3::Mask mask = nullptr;
      Gadgets::MakeMask(F, x, y, D->dlink, mask);
      // For a partial redraw the whole gadget is still drawn, but the mask is cut to the area. Its
      // v counts from the top edge, so it is added to y + H - 1.
      if (D->id == Display::area)
        Display3::AdjustMask(mask, I16(x + D->u), I16(y + F->H - 1 + D->v), D->w, D->h);
      Restore(F, mask, x, y, F->W, F->H);
    } else if (auto* U = AS<UpdateMsg*>(&M)) {
      Display3::Mask mask = nullptr;
      Gadgets::MakeMask(F, x, y, U->dlink, mask);
      Update(F, mask, x, y, F->W, F->H, *U);
    } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
      // Tracking outside the active area goes to the base gadget, and keys are taken only with the
      // focus.
      if (I->id == Tavlin::track && Gadgets::InActiveArea(F, *I)) Track(F, x, y, *I);
      else if (I->id == Tavlin::consume && F->focus) Consume(F, *I);
      else Gadgets::framehandle(F, M);
    } else if (auto* C = AS<Tavlin::ControlMsg*>(&M);
               C != nullptr && (C->id == Tavlin::defocus || C->id == Tavlin::neutralize)) {
      if (F->focus) {
        // The hole turns from red to white, hence the redraw. The message is passed on afterwards,
        // as the base gadget may have work to do on it too.
        F->focus = false;
        Gadgets::Update(F);
      }
      Gadgets::framehandle(F, M);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    Attr(F, *A);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    Link(F, *L);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *C, [&](FrameDesc* copy) { CopyFrame(*C, F, copy); });
  } else if (auto* Fl = AS<Objects::FileMsg*>(&M)) {
    // The base data come first in the file, for storing and loading alike. After loading, obj is
    // therefore already set when pict is taken from it below.
    Gadgets::framehandle(F, M);
    if (Fl->id == Objects::store) {
      Store(F, Fl->R);
    } else {
      Load(F, Fl->R);
      F->pict = AS<Pictures::Picture>(F->obj);
      F->focus = false;
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

// Makes a solved 4 by 4 board as large as the default picture; Handle then loads a stored one into
// it if needed. N and M have to be set before Arrange, which places the hole by them.
void NewFrame() {
  Body();
  auto* F = new FrameDesc();
  F->N = 4;
  F->M = 4;
  F->handle = &Handle;
  Arrange(F, false);
  F->done = true;
  F->focus = false;
  F->numbers = false;
  F->pict = OpenPicture("Default.Pict");
  F->obj = F->pict;
  F->W = I16(PictW(F));
  F->H = I16(PictH(F));
  // Set last, because OpenPicture left the picture in NewObj.
  Objects::NewObj = F;
}

// ---------------------------------------------------------------------------
// Commands and the document

namespace {

// Null when there is no document or its main gadget is something else, such as the area that keeps
// an object without a generator.
Frame MainFrame(Documents::Document D) { return D == nullptr ? nullptr : AS<Frame>(D->dsc); }

Frame CurrentFrame() { return MainFrame(Desktops::CurDoc(Gadgets::context)); }

}  // namespace

void Scramble() {
  if (Frame F = CurrentFrame()) {
    Arrange(F, true);
    Gadgets::Update(F);
  }
}

// Switches between numbers and picture. The caption names what the next click brings: while
// numbers show it reads Pict. A command run without a button has no caption to change.
void Num() {
  Frame F = CurrentFrame();
  if (F == nullptr) return;
  F->numbers = !F->numbers;
  Objects::Object button = Gadgets::executorObj;
  if (button != nullptr) {
    Attributes::SetString(button, "Caption", F->numbers ? "Pict" : "Num");
    Gadgets::Update(button);
  }
  Gadgets::Update(F);
}

// Opens the parameters of a command and finds the board in the marked document, unlike Scramble
// and Num, which use the current one. A ^ takes the parameters from the selection. F stays null
// when they can't be read.
void Env(Texts::Scanner& S, Frame& F) {
  F = nullptr;
  LONGINT end = 0;
  if (!Params::Open(S, end)) return;
  if (Params::IsChar(S, '^') && !Params::FromSelection(S, end)) return;
  F = MainFrame(Documents::MarkedDoc());
}

void ChangeSize() {
  Texts::Scanner S{};
  Frame F = nullptr;
  Env(S, F);
  if (F == nullptr || S.class_ != Texts::Int) return;
  LONGINT n = S.i;
  // The second number is checked before the first is applied, so a lone number changes nothing.
  // With 4 3 the board becomes four columns by three rows. Going through the attributes leaves the
  // range test to Attr.
  Texts::Scan(S);
  if (S.class_ != Texts::Int) return;
  Attributes::SetInt(F, "N", n);
  Attributes::SetInt(F, "M", S.i);
}

void ChangePict() {
  Texts::Scanner S{};
  Frame F = nullptr;
  Env(S, F);
  if (F == nullptr || (S.class_ != Texts::Name && S.class_ != Texts::String)) return;
  F->numbers = false;
  Objects::LinkMsg L{};
  L.id = Objects::set;
  COPY("Picture", L.name);
  L.obj = OpenPicture(S.s);
  L.res = -1;
  // The link message sets obj and pict together and redraws the frame.
  Send(F, L);
}

namespace {

void Log(const char* s) { Texts::WriteString(W, s); }

}  // namespace

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Documents::Document>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    Messages::Answer(*A, "Scramble.NewDoc");
  } else if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && L->id == Objects::get &&
                                                   (STREQ(L->name, "DeskMenu") || STREQ(L->name, "SystemMenu") ||
                                                    STREQ(L->name, "UserMenu"))) {
    Frame F = MainFrame(D);
    // The button's caption has to fit the state of the board when the menu is made, in the same
    // sense as in Num.
    L->obj = Desktops::NewMenu(F != nullptr && F->numbers
                                   ? "Scramble.Scramble[Start] Scramble.Num[Pict] Desktops.StoreDoc[Store]"
                                   : "Scramble.Scramble[Start] Scramble.Num[Num] Desktops.StoreDoc[Store]");
    L->res = 0;
  } else {
    Documents::Handler(D, M);
  }
}

void LoadDoc(Documents::Document D) {
  Objects::Object obj = nullptr;
  Cards::GameHeader h;
  bool exists = false;
  if (Files::File f = Files::Old(D->name)) {
    exists = true;
    Files::Rider R{};
    Files::Set(R, f, 0);
    // The byte that begins the library is taken as it comes.
    if (Cards::ReadGameHeader(R, Cards::refHeader, h)) obj = Cards::LoadGameObject(f, R, h.ref);
    Files::Close(f);
  }
  // A main gadget whose generator is missing is kept in place, 256 pixels each way where the
  // header gives no size.
  if (auto* d = AS<Objects::Dummy>(obj)) obj = Cards::KeepDummy(d, h.W > 0 ? h.W : 256, h.H > 0 ? h.H : 256);
  if (auto* F = AS<Gadgets::Frame>(obj)) {
    D->W = h.W;
    D->H = h.H;
    Documents::Init(D, F);
    return;
  }
  // A new game keeps a name given for a file that does not exist yet.
  if (exists || D->name[0] == 0) COPY("Scramble.Doc", D->name);
  NewFrame();
  auto* F = AS<Frame>(Objects::NewObj);
  D->W = F->W;
  D->H = F->H;
  Documents::Init(D, F);
}

void StoreDoc(Documents::Document D) {
  Log("Store ");
  if (D->name[0] == 0) {
    Log("[Untitled document]");
  } else if (D->dsc != nullptr) {
    Texts::Write(W, '"');
    Log(D->name);
    Texts::Write(W, '"');
    Objects::Library L = Objects::NewLibrary();
    Objects::OpenLibrary(L);
    Objects::BindMsg B{};
    B.lib = L;
    Objects::Stamp(B);
    // Binding comes before writing, since it gives the main gadget the reference number that the
    // header stores and LoadDoc uses to find it in the library.
    Send(D->dsc, B);
    Files::File f = Files::New(D->name);
    bool ok = f != nullptr;
    if (ok) {
      Files::Rider R{};
      Files::Set(R, f, 0);
      // The header: document mark, generator, position, size and reference number; the library
      // follows right behind it. LoadDoc depends on this order.
      Files::WriteInt(R, Documents::Id);
      Files::WriteString(R, "Scramble.NewDoc");
      Files::WriteInt(R, D->X);
      Files::WriteInt(R, D->Y);
      Files::WriteInt(R, D->W);
      Files::WriteInt(R, D->H);
      Files::WriteInt(R, D->dsc->ref);
      LONGINT len = 0;
      Objects::StoreLibrary(L, f, Files::Pos(R), len);
      // The new file takes the document's name only here, after all is written; a failure is
      // reported in the log line.
      ok = FileBackup::Commit(f, D->name);
    }
    if (!ok) Log(" failed");
  }
  Texts::WriteLn(W);
  // If the line can't be put in the log, the writer is opened anew so that its text does not turn
  // up in the next line.
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

void NewDoc() {
  Body();
  auto* D = new Documents::DocumentDesc();
  D->handle = &DocHandler;
  D->Load = &LoadDoc;
  D->Store = &StoreDoc;
  Objects::NewObj = D;
}

// Sets up the modules used, the writer and the random numbers, once. The flag is set before the
// other calls, so a call back into this one returns at once.
void Body() {
  if (done) return;
  done = true;
  Desktops::Body();
  Pictures::Body();
  RandomNumbers::Body();
  Texts::OpenWriter(W);
  // The remainder lies in 0..2147483645, so adding 1 keeps the seed from being 0.
  RandomNumbers::InitSeed(1 + MODL(Tavlin::Time(), 2147483646));
}

namespace {
// The commands that leave a new object in Objects::NewObj; the others act on an existing board.
const char* const generators[] = {"NewFrame", "NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewFrame", &NewFrame},     {"NewDoc", &NewDoc},
                                   {"Scramble", &Scramble},     {"Num", &Num},
                                   {"ChangeSize", &ChangeSize}, {"ChangePict", &ChangePict}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Scramble
