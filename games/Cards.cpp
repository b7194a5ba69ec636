/*
 * Keeps playing cards in rings, draws and drags them, records moves for undo, and loads and stores
 * the documents of the games built on it. A stack owns a ring closed by a sentinel whose next is
 * the top card and whose prev is the bottom one; cards travel between rings as whole runs taken
 * from and put on the top. Behaviour that differs between games goes through the stack's method
 * table: a drag asks the target's canDrop, then the source's moveCard records the move and calls
 * the target's dropCard. Body must run before a stack is made, since it creates the default method
 * table and opens the cards' picture.
 */
#include "games/Cards.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "desktops/Desktops.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Bitmaps.hpp"
#include "kernel/FileBackup.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Out.hpp"
#include "texts/Params.hpp"

namespace Cards {

MethodBlock methods = nullptr;
// The state of Random, which puts it back to 1 when it lies outside 1 to seedMax.
LONGINT seed = 1;
Pictures::Picture cardPicts = nullptr;
// Raised by LoadCards when a stored ring cannot be read. ReadMain clears it before loading and
// looks at it afterwards, because the loaded object itself does not tell of the failure.
BOOLEAN damaged = false;

namespace {

using Messages::Send;

bool done = false;
LONGINT moveCount = 0;  // numbers the moves in the order they are made

constexpr SET kLeft = SETOF(Input::left);
constexpr INTEGER kMaxCards = 32767;  // what a ring may hold

// Narrows without a range check, so callers must keep coordinates and counts within INTEGER.
INTEGER I16(LONGINT v) { return static_cast<INTEGER>(v); }

}  // namespace

// ---------------------------------------------------------------------------
// Cards and rings

Card NewCard(INTEGER suit, INTEGER number, BOOLEAN faceUp) {
  Card c = new CardDesc();
  c->suit = suit;
  c->number = number;
  c->faceUp = faceUp;
  // A single card is a ring of one. Splice relies on this: a new card can be put on a stack at
  // once, and a new sentinel is an empty ring.
  c->next = c;
  c->prev = c;
  return c;
}

Card CloneCard(Card card) { return card == nullptr ? nullptr : NewCard(card->suit, card->number, card->faceUp); }

// The sentinel is face down, and the walk in DrawPileOutline relies on that to stop when it passes
// the top card.
Card NewTail() { return NewCard(-1, -1, false); }

BOOLEAN IsEmpty(Card sentinel) { return sentinel->next == sentinel; }

namespace {

// The one operation on rings: swaps the successors of p and q.
void Splice(Card p, Card q) {
  if (q == nullptr) return;
  // With the ring S, A, B, C and p = S, q = B, S is linked to C, and A and B are left as a ring of
  // their own. The same exchange with another sentinel T and q = B puts A and B on top of T's
  // cards, A uppermost.
  Card r = p->next, s = q->next;
  p->next = s;
  s->prev = p;
  q->next = r;
  r->prev = q;
}

}  // namespace

// Takes off the run from the top card down to and including card, which must be in this ring. The
// run is left closed on itself, the form AppendCard needs; a null card changes nothing.
void RemoveCard(Card sentinel, Card card) { Splice(sentinel, card); }

// Here card is the bottom of a closed run and card->next its top. The run keeps its order and
// lands above the cards already there; a card still linked into another ring has to be removed
// from it first.
void AppendCard(Card sentinel, Card card) { Splice(sentinel, card); }

// The count stops at kMaxCards, so n cannot overflow.
INTEGER CountCards(Card sentinel) {
  INTEGER n = 0;
  for (Card c = sentinel->next; c != sentinel && n < kMaxCards; c = c->next) ++n;
  return n;
}

// Counts from 0 at the top card; a negative k or one past the bottom card gives null.
Card NthCard(Card sentinel, INTEGER k) {
  Card c = sentinel->next;
  for (; k > 0 && c != sentinel; --k) c = c->next;
  return c == sentinel || k < 0 ? nullptr : c;
}

void WriteCard(Files::Rider& R, Card card) {
  if (card == nullptr) {
    // The same -1 serves as the end mark of a stored ring, so a real card must never have suit -1.
    Files::WriteInt(R, -1);
    return;
  }
  Files::WriteInt(R, card->suit);
  Files::WriteInt(R, card->number);
  Files::WriteBool(R, card->faceUp);
}

// After a suit of -1 nothing more is read, as WriteCard wrote nothing more. Suit and number are
// taken as they stand; LoadRing checks them with ValidCard.
void ReadCard(Files::Rider& R, Card& card) {
  INTEGER suit = 0;
  Files::ReadInt(R, suit);
  if (suit == -1 || R.eof) {
    card = nullptr;
    return;
  }
  INTEGER number = 0;
  BOOLEAN up = false;
  Files::ReadInt(R, number);
  Files::ReadBool(R, up);
  card = NewCard(suit, number, up);
}

BOOLEAN ValidCard(Card card) {
  return card != nullptr && card->suit >= 0 && card->suit <= 3 && card->number >= 0 && card->number <= 12;
}

// ---------------------------------------------------------------------------
// Moves

void AppendMove(Stack S, Move move) {
  // The numbers run on across all stacks, so comparing the newest move of each stack finds the
  // newest of the game. Each list has its newest move first.
  move->time = ++moveCount;
  move->next = S->moves;
  S->moves = move;
}

void ClearMoves(Stack S) { S->moves = nullptr; }

// Moves the top n cards as one run, in their order, onto S, or all of them when the ring holds
// fewer. With allUp the whole run is turned face up, otherwise only its top card, while the others
// stay as they are. S is not redrawn here.
void Deal(Card ring, Stack S, INTEGER n, BOOLEAN allUp) {
  if (n < 1 || IsEmpty(ring)) return;
  Card last = NthCard(ring, I16(n - 1));
  if (last == nullptr) last = ring->prev;
  if (allUp) {
    for (Card c = ring->next;; c = c->next) {
      c->faceUp = true;
      if (c == last) break;
    }
  } else {
    ring->next->faceUp = true;
  }
  RemoveCard(ring, last);
  AppendCard(S->cards, last);
}

void TakeAll(Stack S, Card ring) {
  if (!IsEmpty(ring)) {
    Card bottom = ring->prev;
    RemoveCard(ring, bottom);
    AppendCard(S->cards, bottom);
  }
  Gadgets::Update(S);
}

// ---------------------------------------------------------------------------
// Random order

INTEGER Random(INTEGER n) {
  if (seed < 1 || seed > seedMax) seed = 1;
  // One step of seed = 16807 * seed mod 2147483647, split so that the products stay within 32
  // bits. From seed 127773 it gives 0 - 2836 * 1 = -2836, and adding the modulus makes that
  // 2147480811.
  LONGINT s = 16807 * (seed % 127773) - 2836 * (seed / 127773);
  if (s <= 0) s += 2147483647;
  seed = s;
  if (n <= 0) return 0;
  // Scales the new state to 0 to n - 1: a state of 1073741824 with n = 52 gives 26. The product
  // needs 64 bits.
  return static_cast<INTEGER>(static_cast<int64_t>(seed) * n / 2147483647);
}

void Shuffle(Card sentinel) {
  INTEGER n = 0;
  for (Card c = sentinel->next; c != sentinel; c = c->next) {
    c->faceUp = false;
    // A ring with more cards than INTEGER can count keeps its order.
    if (n == kMaxCards) return;
    ++n;
  }
  // The first i cards are those not drawn yet, since each drawn card goes to the end of the ring.
  // With three cards, the first draw picks among three, the next among the two left in front, and
  // the last takes the remaining one.
  for (INTEGER i = n; i >= 1; --i) {
    Card c = NthCard(sentinel, Random(i));
    c->prev->next = c->next;
    c->next->prev = c->prev;
    // The card is unlinked before sentinel->prev is read, so drawing the card that is already last
    // works too.
    c->next = sentinel;
    c->prev = sentinel->prev;
    sentinel->prev->next = c;
    sentinel->prev = c;
  }
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// Where in the cards' picture the top h rows of a card are.
void CardPlace(Card card, INTEGER h, INTEGER design, INTEGER& px, INTEGER& py) {
  // A design outside the range shows the first back, so a stored or set background needs no check
  // elsewhere before drawing.
  if (design < 0 || design >= designs) design = 0;
  if (card->faceUp) {
    px = I16(cardW * card->number);
    // Rows count from the bottom of the picture, where the backs fill the lowest row of cards and
    // the suits lie above it. Suit 3 ends at 2 * cardH and suit 0 at 5 * cardH; subtracting h
    // gives the lower edge of the card's top h rows.
    py = I16(cardH * (5 - card->suit) - h);
  } else {
    px = I16(cardW * design);
    py = I16(cardH - h);
  }
}

// Whether DrawCard draws every pixel of the card's place (w by h): the
// picture holds the part it shows.
bool Covers(Card card, INTEGER w, INTEGER h, INTEGER design) {
  if (h <= 0 || w <= 0) return true;  // no place
  // An answer of false only costs a full ground fill before the cards, so any doubt about the
  // picture gives false.
  if (cardPicts == nullptr || cardPicts->bitmap == nullptr || cardPicts->bitmap->depth != 8) return false;
  INTEGER px, py;
  CardPlace(card, h, design, px, py);
  return px >= 0 && py >= 0 && px + w <= cardPicts->width && py + h <= cardPicts->height;
}

// The ground of a stack's rectangle beside and below its cards, which lie
// in the column of cardW at the left from bottom to the top.
void GroundAround(Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER bottom) {
  if (w > cardW) Display3::ReplConst(M, 8, I16(x + cardW), y, I16(w - cardW), h, Display::replace);
  // With y = 100, h = 200 and bottom = 180, the 80 rows from 100 to 179 are filled. A bottom above
  // the rectangle is cut to its top, and one at or below y fills nothing.
  INTEGER below = I16(std::min<int>(bottom, y + h) - y);
  if (below > 0) Display3::ReplConst(M, 8, x, y, std::min(w, cardW), below, Display::replace);
}

}  // namespace

namespace {

// The cards' picture in the display's own four-byte pixel values, rows
// bottom first as in the picture: a card is drawn by copying its rows, where
// drawing the picture looks every pixel up in the palette. Made again when
// the picture, the display or the palette is not the one it was made from
// (the picture is the games' own, read once and never drawn into).
struct PreparedCards {
  std::vector<BYTE> pixels;
  Bitmaps::Bitmap of = nullptr;
  INTEGER width = 0, height = 0;
  Displays::Display on = nullptr;
  LONGINT palette[256] = {};
};
PreparedCards prepared;

// The prepared pixels, or none where the picture is drawn the plain way.
BYTE* PreparedPixels() {
  Displays::Display d = Display::disp;
  if (cardPicts == nullptr || d == nullptr || d->format != 4) return nullptr;
  Bitmaps::Bitmap B = cardPicts->bitmap;
  // A row shorter than the width would make the conversion below read beyond it.
  if (B == nullptr || B->depth != 8 || B->data == nullptr || B->width <= 0 || B->height <= 0 || B->bpl < B->width)
    return nullptr;
  PreparedCards& p = prepared;
  // The pixel values depend on the palette as well as on the picture, so a changed palette must
  // also force a new conversion or cards would keep their old colours.
  if (p.of != B || p.width != B->width || p.height != B->height || p.on != d ||
      std::memcmp(p.palette, Display::palette, sizeof p.palette) != 0) {
    uint32_t values[256];
    d->PixelValues(Display::palette, values, 256);
    p.pixels.resize(size_t(B->width) * size_t(B->height) * 4);
    for (INTEGER r = 0; r < B->height; ++r) {
      // Source rows are bpl bytes apart, which may be more than the width; the prepared rows
      // follow one another without gaps.
      const BYTE* s = B->data + LONGINT(r) * B->bpl;
      BYTE* t = p.pixels.data() + size_t(r) * size_t(B->width) * 4;
      for (INTEGER j = 0; j < B->width; ++j) std::memcpy(t + 4 * j, &values[s[j]], 4);
    }
    // The key is written once the pixels are complete, so that a later call can compare against
    // what they were made from.
    p.of = B;
    p.width = B->width;
    p.height = B->height;
    p.on = d;
    std::memcpy(p.palette, Display::palette, sizeof p.palette);
  }
  return p.pixels.data();
}

// Draws (px, py, w, h) of the cards' picture at (X, Y) through M as
// Display3.Pict does, from the prepared pixels; false (nothing drawn) where
// they cannot be used.
bool CopyPrepared(Display3::Mask M, INTEGER px, INTEGER py, INTEGER w, INTEGER h, INTEGER X, INTEGER Y) {
  BYTE* pixels = PreparedPixels();
  if (pixels == nullptr) return false;
  const LONGINT W = prepared.width;
  // Checked before anything is drawn, because DrawCard falls back to the plain way on false.
  if (px < 0 || py < 0 || px + w > std::min<LONGINT>(W, cardPicts->width) ||
      py + h > std::min<LONGINT>(prepared.height, cardPicts->height))
    return false;
  const LONGINT len = LONGINT(prepared.pixels.size());
  auto copy = [&](INTEGER cx, INTEGER cy, INTEGER cw, INTEGER ch) {
    // The mask may hand over only a piece of the card, so the byte offset moves along with it: a
    // piece starting 3 rows above Y begins at picture row py + 3.
    Display::TransferBlock(pixels, len, ((LONGINT(py) + cy - Y) * W + px + cx - X) * 4, W * 4, cx, cy, cw, ch, 1);
  };
  if (M == nullptr) {
    copy(X, Y, w, h);
    return true;
  }
  INTEGER x1 = std::max(X, M->cx), y1 = std::max(Y, M->cy);
  // The right and top edges are summed as LONGINT and cut to the clipping rectangle before they
  // are narrowed.
  INTEGER x2 = I16(std::min<LONGINT>(LONGINT(X) + w, LONGINT(M->cx) + M->cw));
  INTEGER y2 = I16(std::min<LONGINT>(LONGINT(Y) + h, LONGINT(M->cy) + M->ch));
  if (x1 < x2 && y1 < y2) Display3::EnumRect(M, x1, y1, I16(x2 - x1), I16(y2 - y1), copy);
  // True even when the clipping leaves nothing to draw, so that the caller does not try again the
  // slow way.
  return true;
}

}  // namespace

// Here ytop is the upper edge and h the number of rows shown, counted from the card's top. A
// covered card is drawn as a strip by passing a small h.
void DrawCard(Display3::Mask M, Card card, INTEGER x, INTEGER ytop, INTEGER w, INTEGER h, INTEGER design) {
  if (cardPicts == nullptr || h <= 0 || w <= 0) return;
  INTEGER px, py;
  CardPlace(card, h, design, px, py);
  INTEGER y = I16(ytop - h);
  if (!CopyPrepared(M, px, py, w, h, x, y)) Display3::Pict(M, cardPicts, px, py, w, h, x, y, Display::replace);
}

void DrawEmpty(Display3::Mask M, INTEGER x, INTEGER ytop) {
  Display3::Rect3D(M, Display3::bottomC, 2, x, I16(ytop - cardH), cardW, cardH, 1, Display::replace);
}

void DrawSelected(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (IN(Gadgets::selected, S->state))
    Display3::FillPattern(M, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// On entry down and up are the wanted strip heights of covered face-down and face-up cards; they
// are only ever reduced. The top card is not counted, as it is shown whole.
void StripHeights(Card sentinel, INTEGER h, INTEGER& down, INTEGER& up) {
  LONGINT nDown = 0, nUp = 0;
  Card top = sentinel->next;
  for (Card c = sentinel->prev; c != sentinel && c != top; c = c->prev) {
    if (c->faceUp) ++nUp;
    else ++nDown;
  }
  // The face-up strips shrink first, until they are narrower than the face-down ones, then the
  // face-down strips, then the face-up ones again, none below 1. With room 100, five cards down at
  // 5 and ten up at 13 need 155; up falls to 7, which needs 95. Very many cards may still not fit,
  // which DrawFanned handles.
  LONGINT room = h - cardH;
  while (nDown * down + nUp * up > room && up > 1 && up >= down) --up;
  while (nDown * down + nUp * up > room && down > 1) --down;
  while (nDown * down + nUp * up > room && up > 1) --up;
}

// Draws the bottom card highest and each later one a strip lower, ending with the whole top card.
// Sets topY to the upper edge of the top card in the coordinates of S->Y, or to S->Y itself for an
// empty stack.
void DrawFanned(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER down,
                INTEGER up, INTEGER& topY) {
  Tavlin::RemoveMarks(x, y, w, h);
  INTEGER ytop = I16(y + h);
  if (IsEmpty(S->cards)) {
    Display3::ReplConst(M, 8, x, y, w, h, Display::replace);
    topY = S->Y;
    DrawEmpty(M, x, ytop);
  } else {
    StripHeights(S->cards, h, down, up);
    Card top = S->cards->next;
    // The ground only where no card goes, when the cards' pictures cover their places.
    bool covered = true;
    // This pass works out where the top card will lie without drawing. It must compute the same
    // positions as the drawing pass below, or the ground left unpainted would not match the cards.
    INTEGER t = ytop;
    for (Card c = S->cards->prev; c != top; c = c->prev) {
      INTEGER strip = c->faceUp ? up : down;
      covered = covered && Covers(c, cardW, strip, S->background);
      t = I16(t - strip);
    }
    if (t < y + cardH) t = I16(y + cardH);
    if (covered && Covers(top, cardW, cardH, S->background)) GroundAround(M, x, y, w, h, I16(t - cardH));
    else Display3::ReplConst(M, 8, x, y, w, h, Display::replace);
    for (Card c = S->cards->prev; c != top; c = c->prev) {
      INTEGER strip = c->faceUp ? up : down;
      DrawCard(M, c, x, ytop, cardW, strip, S->background);
      ytop = I16(ytop - strip);
    }
    // Strips that cannot shrink further may run past the bottom; the top card is then held at the
    // lower edge and covers some of them.
    if (ytop < y + cardH) ytop = I16(y + cardH);
    DrawCard(M, top, x, ytop, cardW, cardH, S->background);
    topY = I16(S->Y + ytop - y);
  }
}

// Starts at the top card, whose upper edge is top, and climbs one covered card for each strip of
// height up. With top = 100 and up = 13, Y = 99 gives the top card, 105 the one beneath it and 113
// the one after that. At most span cards are climbed, and the bottom card ends the walk. An empty
// stack yields its sentinel.
Card PointedCard(Stack S, INTEGER Y, INTEGER top, INTEGER up, INTEGER span) {
  Card c = S->cards->next;
  INTEGER edge = top;
  for (INTEGER k = 0; k < span && Y >= edge && c->next != S->cards; ++k) {
    c = c->next;
    edge = I16(edge + up);
  }
  return c;
}

void DrawPileOutline(INTEGER x, INTEGER y, Card card) {
  Tavlin::RemoveMarks(x, y, cardW, 224);
  // Lines are inverted, so drawing the same outline again at the same place removes it. For this
  // reason no two lines may share a pixel: the horizontal ones start at x + 1 and are 48 wide,
  // between the sides at x and x + 49.
  auto line = [](INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    Display::ReplConst(15, X, Y, W, H, Display::invert);
  };
  // The bands of the cards lie one on another, so their side edges are drawn
  // as one line with the card's lower part.
  INTEGER k = 0;
  // Goes from card towards the top of its ring and stops at the first face-down card, at the
  // latest the sentinel. Two cards give lines at y + 67 and y + 80 and a height of 55 + 26 = 81,
  // so the last line closes the outline at its top row.
  for (Card c = card; c != nullptr && k < kMaxCards;) {
    line(I16(x + 1), I16(y + 55 + 13 * k + 12), 48, 1);
    ++k;
    c = c->prev;
    if (!c->faceUp) break;
  }
  INTEGER h = I16(55 + 13 * k);
  line(x, y, 1, h);
  line(I16(x + 49), y, 1, h);
  line(I16(x + 1), y, 48, 1);
}

// ---------------------------------------------------------------------------
// Default operations

BOOLEAN CanDropCard(Stack, Card) { return false; }

void DropCard(Stack S, Card card) {
  if (card != nullptr) AppendCard(S->cards, card);
  Gadgets::Update(S);
}

// The card names the bottom of the run to move, and everything above it goes along. An undo passes
// true, so that taking a move back is not recorded as a new one.
void MoveCard(Stack from, Stack to, Card card, BOOLEAN undo) {
  if (card != nullptr) RemoveCard(from->cards, card);
  Gadgets::Update(from);
  if (!undo) {
    auto* m = new SimpleMoveDesc();
    m->to = to;
    m->card = card;
    AppendMove(from, m);
  }
  // The table of the target is used, so a game's own dropCard decides how the run is received.
  to->methods->dropCard(to, card);
  Gadgets::Update(to);
}

// Sends the run back by the target's own moveCard. The recorded card is the run's bottom, so
// everything lying on it comes back too; moves must therefore be undone newest first, as UndoIn
// does.
void UndoMove(Stack S, Move move) {
  if (auto* m = AS<SimpleMoveDesc*>(move); m != nullptr && m->to != nullptr)
    m->to->methods->moveCard(m->to, S, m->card, true);
}

// Shows only the top card of the pile. The ground is painted around it where the picture is sure
// to fill the card's place, which avoids painting those pixels twice.
void DrawStack(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Tavlin::RemoveMarks(x, y, w, h);
  bool empty = IsEmpty(S->cards);
  if (!empty && Covers(S->cards->next, cardW, cardH, S->background)) GroundAround(M, x, y, w, h, I16(y + h - cardH));
  else Display3::ReplConst(M, 8, x, y, w, h, Display::replace);
  if (empty) DrawEmpty(M, x, I16(y + h));
  else DrawCard(M, S->cards->next, x, I16(y + h), cardW, cardH, S->background);
  DrawSelected(S, M, x, y, w, h);
}

void TrackMouse(Stack, Tavlin::InputMsg&) {}

// ---------------------------------------------------------------------------
// Mouse

void TrackMove(Tavlin::InputMsg& M, INTEGER x, INTEGER y, Stack from, Card card, DrawProc draw,
               DrawProc erase) {
  // The sum collects every key pressed during the drag; pressing another key along with the left
  // one cancels the move.
  SET keysum = M.keys, keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  draw(x, y, card);
  do {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::FlatHand, X, Y);
    INTEGER nX = X, nY = Y;
    Input::Mouse(keys, nX, nY);
    keysum |= keys;
    if (nX != X || nY != Y) {
      // Erasing needs the very position of the last draw, since an outline such as
      // DrawPileOutline's is removed by inverting it again.
      erase(x, y, card);
      x = I16(x + nX - X);
      y = I16(y + nY - Y);
      X = nX;
      Y = nY;
      draw(x, y, card);
    }
  } while (keys != 0);
  // The outline has to go before the stacks redraw themselves, or the later erase would invert
  // fresh pixels.
  erase(x, y, card);
  M.X = X;
  M.Y = Y;
  // Tells the caller that the mouse is released and where, whether or not a move follows.
  M.keys = 0;
  if (keysum != kLeft) return;
  Display::Frame F = nullptr;
  INTEGER u = 0, v = 0;
  Gadgets::ThisFrame(X, Y, F, u, v);
  auto* target = AS<Stack>(F);
  auto* P = AS<Panels::Panel>(M.dlink);
  // Only a stack in the same panel can take the cards; M.dlink is expected to be the panel holding
  // the source stack.
  if (target == nullptr || P == nullptr || !Panels::IsChild(P, target)) return;
  if (target->methods->canDrop(target, card)) from->methods->moveCard(from, target, card, false);
}

// Follows the mouse until all keys are up, then leaves the final position and no keys in M.
void WaitMouseRelease(Tavlin::InputMsg& M) {
  SET keys = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) {
    Input::Mouse(keys, X, Y);
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, X, Y);
  }
  M.keys = 0;
  M.X = X;
  M.Y = Y;
}

// ---------------------------------------------------------------------------
// Stacks

void InitStack(Stack S) {
  S->cards = NewTail();
  S->moves = nullptr;
  S->background = 0;
  S->W = cardW;
  S->H = cardH;
  S->handle = &StackHandler;
  // The table is copied as it is at this moment, hence the call of Body in NewStack. A game may
  // put its own table here afterwards.
  S->methods = methods;
}

void NewStack() {
  Body();
  Stack S = new StackDesc();
  InitStack(S);
  Objects::NewObj = S;
}

void CopyStack(Objects::CopyMsg& M, Stack from, Stack to) {
  to->background = from->background;
  to->cards = NewTail();
  to->methods = from->methods;
  to->moves = nullptr;
  // Cards are cloned from the bottom up, each landing on top of the previous one, so the order is
  // kept. Moves are not copied, because they point to the cards and stacks of the original.
  for (Card c = from->cards->prev; c != from->cards; c = c->prev) AppendCard(to->cards, CloneCard(c));
  Gadgets::CopyFrame(M, from, to);
}

namespace {

void StackAttr(Stack S, Objects::AttrMsg& M) {
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) Messages::Answer(M, "Cards.NewStack");
    else if (STREQ(M.name, "Background")) Messages::Answer(M, S->background);
    else Gadgets::framehandle(S, M);
  } else if (M.id == Objects::set) {
    if (!STREQ(M.name, "Background")) Gadgets::framehandle(S, M);
    else if (M.class_ == Objects::Int) {
      S->background = I16(M.i);
      M.res = 0;
    }
  } else if (M.id == Objects::enum_) {
    M.Enum("Background");
    Gadgets::framehandle(S, M);
  }
}

// The bottom card comes first, so that LoadRing can rebuild the ring by putting each card on top.
// The end mark and the background follow; LoadCards has to read in this order.
void StoreCards(Stack S, Files::Rider& R) {
  for (Card c = S->cards->prev; c != S->cards; c = c->prev) WriteCard(R, c);
  Files::WriteInt(R, -1);
  Files::WriteInt(R, S->background);
}

// Reads a ring stored from the bottom up, ended by -1, within the object's
// stored length; false (the ring left empty) when a card is out of range or
// the end mark is missing.
bool LoadRing(Files::Rider& R, Card sentinel, LONGINT end) {
  for (;;) {
    // A suit takes two bytes, so less than that before the end means the end mark is missing.
    if (Files::Pos(R) + 2 > end) return false;
    Card c = nullptr;
    ReadCard(R, c);
    if (R.eof) return false;
    if (c == nullptr) return true;
    if (!ValidCard(c) || Files::Pos(R) > end) return false;
    AppendCard(sentinel, c);
  }
}

void LoadCards(Stack S, Objects::FileMsg& M) {
  LONGINT end = Files::Pos(M.R) + M.len;
  // Without a stored length the end of the file is the only limit.
  if (M.len <= 0) end = Files::Length(Files::Base(M.R));
  if (!LoadRing(M.R, S->cards, end)) {
    // Drops the cards already read instead of keeping part of a ring, and reports the failure to
    // ReadMain through the flag.
    S->cards = NewTail();
    damaged = true;
    return;
  }
  Files::ReadInt(M.R, S->background);
}

void DisplayStack(Stack S, Display::DisplayMsg& D, INTEGER x, INTEGER y) {
  if (D.device == Display::screen) {
    Display3::Mask R = nullptr;
    if (D.id == Display::full || D.F == nullptr) {
      Gadgets::MakeMask(S, x, y, D.dlink, R);
    } else if (D.id == Display::area) {
      Gadgets::MakeMask(S, x, y, D.dlink, R);
      // D.v counts from the top row of the stack, downwards negative: with y = 100 and H = 80, a v
      // of -79 gives row 100.
      Display3::AdjustMask(R, I16(x + D.u), I16(y + S->H + D.v - 1), D.w, D.h);
    } else {
      return;
    }
    S->methods->drawStack(S, R, x, y, S->W, S->H);
  } else if (D.device == Display::printer) {
    Display3::Mask R = nullptr;
    Gadgets::MakePrinterMask(S, D.x, D.y, D.dlink, R);
  }
}

void Collect(Stack S, CollectMsg& C) {
  // The recorded moves name cards that now leave the stack, so undoing them later would act on
  // cards lying elsewhere.
  ClearMoves(S);
  if (!IsEmpty(S->cards)) {
    Card bottom = S->cards->prev;
    RemoveCard(S->cards, bottom);
    AppendCard(C.cards, bottom);
  }
  Gadgets::Update(S);
}

void HandleFrameMsg(Stack S, Display::FrameMsg& M) {
  INTEGER x = I16(M.x + S->X), y = I16(M.y + S->Y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    DisplayStack(S, *D, x, y);
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track && Gadgets::InActiveArea(S, *I)) {
      S->methods->trackMouse(S, *I);
      // A negative result means trackMouse did not take the event, as with the default one; the
      // stack then shows the arrow and counts it as handled.
      if (I->res < 0) {
        Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, I->X, I->Y);
        I->res = 0;
      }
    } else {
      Gadgets::framehandle(S, M);
    }
  } else if (auto* C = AS<CollectMsg*>(&M)) {
    Collect(S, *C);
  } else if (auto* U = AS<UndoMsg*>(&M)) {
    // Each stack offers its newest move and replaces an older offer, so after the message has
    // passed them all U names the stack that moved last.
    if (S->moves != nullptr && S->moves->time > U->time) {
      U->time = S->moves->time;
      U->stack = S;
    }
  } else if (auto* B = AS<BGMsg*>(&M)) {
    S->background = B->background;
    Gadgets::Update(S);
  } else {
    Gadgets::framehandle(S, M);
  }
}

}  // namespace

void StackHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* S = AS<Stack>(obj);
  if (S == nullptr) return;
  if (auto* F = AS<Display::FrameMsg*>(&M)) {
    // A null F addresses every stack the message reaches; otherwise only the one named reacts.
    if (F->F == nullptr || F->F == S) HandleFrameMsg(S, *F);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    StackAttr(S, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) StoreCards(S, Fi->R);
    else LoadCards(S, *Fi);
    // The frame's own data follow the cards in the file, both in storing and in loading.
    Gadgets::framehandle(S, M);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<StackDesc>(S, *C, [&](StackDesc* copy) { CopyStack(*C, S, copy); });
  } else {
    Gadgets::framehandle(S, M);
  }
}

// Resets the addressing left from an earlier use and stamps the message anew, so one message
// variable may be sent repeatedly. Results come back in its fields.
void ToStacks(Objects::Object P, Display::FrameMsg& M) {
  M.F = nullptr;
  M.res = -1;
  M.x = 0;
  M.y = 0;
  M.dlink = nullptr;
  Objects::Stamp(M);
  Send(P, M);
}

// Empties the stacks of P into one new ring and shuffles it, which also turns the cards face down.
// The caller gets the sentinel and can deal from it with Deal.
Card CollectShuffled(Objects::Object P) {
  CollectMsg C{};
  C.cards = NewTail();
  ToStacks(P, C);
  Shuffle(C.cards);
  return C.cards;
}

// ---------------------------------------------------------------------------
// The document shell

namespace {

// A main gadget whose generator is missing: an empty area that keeps the
// stored object and stores it back as it came.
struct KeptDesc : Gadgets::FrameDesc {
  Objects::Object dummy = nullptr;
};

void KeptHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* K = static_cast<KeptDesc*>(obj);
  if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<KeptDesc>(K, *C, [&](KeptDesc* copy) {
      Gadgets::CopyFrame(*C, K, copy);
      copy->dummy = K->dummy;
    });
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    // Binds the kept object in place of this frame, so that the library made by WriteGameFile
    // holds what was loaded.
    Gadgets::BindObj(K->dummy, B->lib);
  } else if (IS<Objects::FileMsg>(M)) {
  } else if (auto* D = AS<Display::DisplayMsg*>(&M);
             D != nullptr && D->device == Display::screen && (D->F == nullptr || D->F == K)) {
    INTEGER x = I16(D->x + K->X), y = I16(D->y + K->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(K, x, y, D->dlink, R);
    Display3::ReplConst(R, 8, x, y, K->W, K->H, Display::replace);
  } else if (!IS<Tavlin::InputMsg>(M)) {
    Gadgets::framehandle(K, M);
  }
}

}  // namespace

BOOLEAN Commit(Files::File f, const char* name) { return FileBackup::Commit(f, name); }

namespace {

void SetAttr(Objects::Object obj, const char* name, LONGINT i) {
  Objects::AttrMsg A{};
  A.id = Objects::set;
  COPY(name, A.name);
  A.class_ = Objects::Int;
  A.i = i;
  A.res = -1;
  Send(obj, A);
}

}  // namespace

Display::Frame KeepDummy(Objects::Dummy d, INTEGER W, INTEGER H) {
  Out::String("Discarding ");
  Out::String(d->genName);
  Out::Ln();
  auto* K = new KeptDesc();
  K->handle = &KeptHandler;
  K->dummy = d;
  K->W = W;
  K->H = H;
  return K;
}

namespace {

// Gives null when there is no file, the header does not fit or the game cannot be used; LoadGame
// then deals a new one. The document's position is taken over as soon as the header is read.
Display::Frame ReadMain(Documents::Document D, Game G) {
  Files::File f = Files::Old(D->name);
  if (f == nullptr) return nullptr;
  Files::Rider R{};
  Files::Set(R, f, 0);
  GameHeader h;
  if (!ReadGameHeader(R, plainHeader, h)) return nullptr;
  D->X = h.X;
  D->Y = h.Y;
  if (h.next != Objects::LibBlockId) return nullptr;
  // Cleared just before loading, so that what is read below comes from this document's stacks
  // alone.
  damaged = false;
  Objects::Object obj = LoadGameObject(f, R, 0);
  if (auto* d = AS<Objects::Dummy>(obj)) return KeepDummy(d, h.W > 0 ? h.W : G->W, h.H > 0 ? h.H : G->H);
  auto* F = AS<Gadgets::Frame>(obj);
  // A game without a panel generator of its own accepts any frame; the others need a panel.
  bool ok = F != nullptr && !damaged && (G->panelGen == nullptr || AS<Panels::Panel>(F) != nullptr);
  damaged = false;
  if (!ok) {
    // The stored game cannot be played on: a new one is dealt in its place.
    Out::String("Discarding damaged game ");
    Out::String(D->name);
    Out::Ln();
  }
  return ok ? F : nullptr;
}

}  // namespace

// Reads the fields in the order WriteGameFile writes them; kind tells whether a version text or a
// reference number is among them. The last byte read is the kind of the block that follows, so the
// rider then stands where LoadLibrary begins.
BOOLEAN ReadGameHeader(Files::Rider& R, INTEGER kind, GameHeader& h) {
  INTEGER tag = 0;
  Files::ReadInt(R, tag);
  if (R.eof || tag != Documents::Id) return false;
  Files::ReadString(R, h.gen);
  if (kind == versionHeader) Files::ReadString(R, h.version);
  Files::ReadInt(R, h.X);
  Files::ReadInt(R, h.Y);
  Files::ReadInt(R, h.W);
  Files::ReadInt(R, h.H);
  if (kind == refHeader) Files::ReadInt(R, h.ref);
  Files::Read(R, h.next);
  return !R.eof;
}

// Accepts one current and, unless it is null, one older version text. The document gets the stored
// place and size even when the version is refused.
BOOLEAN ReadVersionedHeader(Files::Rider& R, const char* version, const char* older, Documents::Document D,
                            GameHeader& h) {
  if (!ReadGameHeader(R, versionHeader, h)) return false;
  D->X = h.X;
  D->Y = h.Y;
  D->W = h.W;
  D->H = h.H;
  if (!STREQ(h.version, version) && (older == nullptr || !STREQ(h.version, older))) {
    Out::String("Unmatching ");
    Out::String(h.version);
    Out::Ln();
    return false;
  }
  return h.next == Objects::LibBlockId;
}

Objects::Object LoadGameObject(Files::File f, Files::Rider& R, INTEGER ref) {
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  LONGINT len = 0;
  Objects::LoadLibrary(L, f, Files::Pos(R), len);
  if (len <= 0) return nullptr;
  Objects::Object obj = nullptr;
  Objects::GetObj(L, ref, obj);
  return obj;
}

// Puts the new stack at the front of list, so a list built this way is in reverse order of the
// calls. If the generator makes no stack, the list stays as it was.
Stack AddStack(const char* gen, INTEGER X, INTEGER Y, Objects::Object& list) {
  auto* S = AS<Stack>(Gadgets::CreateObject(gen));
  if (S == nullptr) return nullptr;
  S->X = X;
  S->Y = Y;
  S->slink = list;
  list = S;
  return S;
}

Display::Frame NewGame(Game G) {
  auto* P = AS<Display::Frame>(Gadgets::CreateObject(G->panelGen));
  if (P == nullptr) return nullptr;
  P->W = G->W;
  P->H = G->H;
  SetAttr(P, "Color", 8);
  Objects::Object list = G->build();
  INTEGER low = 0;
  for (Objects::Object o = list; o != nullptr; o = o->slink) {
    // The cast is unchecked: build must return a list of frames only.
    auto* f = static_cast<Display::Frame>(o);
    if (f->Y < low) low = f->Y;
  }
  // Stacks hang below the top of the panel at negative Y. The panel reaches 10 below the lowest
  // one: with the lowest at -290 it is 300 high.
  P->H = I16(10 - low);
  Display::ConsumeMsg C{};
  C.id = Display::drop;
  C.F = P;
  C.x = 0;
  C.y = 0;
  C.res = -1;
  C.u = G->u;
  C.v = G->v;
  C.obj = list;
  Objects::Stamp(C);
  Send(P, C);
  Attributes::SetBool(P, "Locked", true);
  return P;
}

void InitGameDoc(Documents::Document D, Game, Objects::Handler handle, Documents::LoadProc load,
                 Documents::LoadProc store) {
  D->handle = handle;
  D->Load = load;
  D->Store = store;
  // These sizes hold only until LoadGame takes over those of the main frame.
  D->W = 250;
  D->H = 200;
}

void NewGameDoc(Game G, Objects::Handler handle, Documents::LoadProc load, Documents::LoadProc store) {
  auto* D = new Documents::DocumentDesc();
  InitGameDoc(D, G, handle, load, store);
  Objects::NewObj = D;
}

// Falls back to a new game when no stored one can be used. If that cannot be made either, the
// document is left without a main frame.
void LoadGame(Documents::Document D, Game G) {
  Display::Frame F = ReadMain(D, G);
  if (F == nullptr) F = NewGame(G);
  if (F == nullptr) return;
  D->W = F->W;
  D->H = F->H;
  Documents::Init(D, F);
}

void StoreGame(Documents::Document D, Game G) {
  if (D->name[0] == 0 || D->dsc == nullptr) return;
  Out::String("Store ");
  if (WriteGameFile(D, G->gen, nullptr)) {
    Out::Char('"');
    Out::String(D->name);
    Out::Char('"');
  } else {
    Out::String("failed");
  }
  Out::Ln();
}

// Binding comes first, since it enters the main frame and its contents in the library that is
// stored below. A non-null version gives the layout ReadGameHeader expects for versionHeader.
BOOLEAN WriteGameFile(Documents::Document D, const char* gen, const char* version) {
  Display::Frame main = D->dsc;
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg B{};
  B.lib = L;
  Objects::Stamp(B);
  Send(main, B);
  Files::File f = Files::New(D->name);
  if (f == nullptr) return false;
  Files::Rider R{};
  Files::Set(R, f, 0);
  Files::WriteInt(R, Documents::Id);
  Files::WriteString(R, gen);
  if (version != nullptr) Files::WriteString(R, version);
  Files::WriteInt(R, D->X);
  Files::WriteInt(R, D->Y);
  Files::WriteInt(R, D->W);
  Files::WriteInt(R, D->H);
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, Files::Pos(R), len);
  return Commit(f, D->name);
}

// Returns true when the message is dealt with; the caller has to pass the others on to
// Documents::Handler, as GameDocHandler does.
BOOLEAN GameDocMsg(Documents::Document D, Objects::ObjMsg& M, Game G) {
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get) {
    if (STREQ(A->name, "Gen")) Messages::Answer(*A, G->gen);
    else if (STREQ(A->name, "Adaptive")) Messages::AnswerBool(*A, false);
    else if (STREQ(A->name, "Icon")) Messages::Answer(*A, G->icon);
    else return false;
    return true;
  }
  if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && L->id == Objects::get) {
    if (!STREQ(L->name, "SystemMenu") && !STREQ(L->name, "UserMenu") && !STREQ(L->name, "DeskMenu"))
      return false;
    L->obj = Desktops::NewMenu(G->menu);
    L->res = 0;
    return true;
  }
  if (auto* P = AS<Display::DisplayMsg*>(&M))
    return P->device == Display::printer && P->id == 2 && D->dsc != nullptr;
  return false;
}

void GameDocHandler(Objects::Object obj, Objects::ObjMsg& M, Game G) {
  auto* D = AS<Documents::Document>(obj);
  if (D == nullptr) return;
  if (!GameDocMsg(D, M, G)) Documents::Handler(D, M);
}

// Lets a gadget's handler answer its own generator name first and go on with its usual handling
// when this returns false.
BOOLEAN AnswerGen(Objects::ObjMsg& M, const char* gen) {
  auto* A = AS<Objects::AttrMsg*>(&M);
  if (A == nullptr || A->id != Objects::get || !STREQ(A->name, "Gen")) return false;
  Messages::Answer(*A, gen);
  return true;
}

Display::Frame CurrentPanel() {
  Documents::Document D = Desktops::CurDoc(Gadgets::context);
  return D == nullptr ? nullptr : D->dsc;
}

// ---------------------------------------------------------------------------
// Commands

namespace {

bool IntParam(LONGINT& i) {
  Texts::Scanner S{};
  LONGINT end = 0;
  if (!Params::Open(S, end) || S.class_ != Texts::Int) return false;
  i = S.i;
  return true;
}

}  // namespace

void SetBG() {
  LONGINT i = 0;
  // A missing or non-integer parameter, or a design outside 0 to designs - 1, leaves the stacks
  // unchanged.
  if (!IntParam(i) || i < 0 || i >= designs) return;
  BGMsg M{};
  M.background = I16(i);
  M.F = nullptr;
  M.res = -1;
  Objects::Stamp(M);
  Display::Broadcast(M);
}

void Undo() { UndoIn(CurrentPanel()); }

void UndoIn(Display::Frame P) {
  if (P == nullptr) return;
  UndoMsg U{};
  // Recorded moves are numbered from 1, so -1 is older than any of them.
  U.time = -1;
  U.stack = nullptr;
  ToStacks(P, U);
  Stack S = U.stack;
  if (S == nullptr || S->moves == nullptr) return;
  Move m = S->moves;
  S->methods->undoMove(S, m);
  // The move is dropped only if it is still the first, because a game's own undoMove may have
  // changed the list itself.
  if (S->moves == m) S->moves = m->next;
}

void Body() {
  if (done) return;
  // Set before the other bodies run, so that a call coming back here returns at once.
  done = true;
  Desktops::Body();
  Panels::Body();
  Pictures::Body();
  Out::Body();
  // The entries are matched by position, so their order must follow the fields of MethodBlockDesc.
  methods = new MethodBlockDesc{{}, &CanDropCard, &DropCard, &MoveCard, &UndoMove, &DrawStack, &TrackMouse};
  // The remainder lies in 0 to seedMax - 1, so the seed starts within the range Random accepts and
  // differs with the time.
  seed = 1 + MODL(Tavlin::Time(), seedMax);
  cardPicts = new Pictures::PictureDesc();
  Pictures::Open(cardPicts, "Cards.Pict", true);
}

namespace {
const char* const generators[] = {"NewStack"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewStack", &NewStack}, {"SetBG", &SetBG}, {"Undo", &Undo}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Cards
