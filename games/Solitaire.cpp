/*
 * Plays a one-deck patience on top of the card library. Body builds three method blocks, which
 * replace the library's stack methods wherever the talon, the depots and the columns behave
 * differently. A mouse click reaches a Track function, which changes the cards itself or has the
 * library move them; the change is recorded as a move that the undo methods can reverse. Dealing,
 * files, copies, attributes and the search for a fitting depot arrive as messages at the handlers.
 * Card lists are rings around a sentinel, whose next is the top card and whose prev is the bottom
 * one.
 */
#include "games/Solitaire.hpp"

#include "gadgets/Effects.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Out.hpp"
#include "texts/Params.hpp"

namespace Solitaire {

// Null until Body has run; the generators therefore call Body before they hand a block to a new
// stack.
Cards::MethodBlock talonMethods = nullptr, depotMethods = nullptr, columnMethods = nullptr;

namespace {

using Cards::Card;
using Cards::Stack;
using Messages::Send;

bool done = false;

constexpr SET kLeft = SETOF(Input::left);
constexpr SET kMiddle = SETOF(Input::middle);
// Room for 13 strips of kUp pixels and one whole card; a face-up run from number 12 down to 0
// needs 12 strips and the card.
constexpr INTEGER kColumnH = 13 * 13 + Cards::cardH;
constexpr INTEGER kDown = 5, kUp = 13, kFan = 10;

INTEGER I16(LONGINT v) { return static_cast<INTEGER>(v); }

// Moves the top card of from onto to, turned as up says.
void Transfer(Card from, Card to, BOOLEAN up) {
  Card c = from->next;
  Cards::RemoveCard(from, c);
  c->faceUp = up;
  Cards::AppendCard(to, c);
}

// Opens a new draw group on the waste, or keeps to the newest when all are in use.
void OpenGroup(Talon T) {
  // Groups run from 0 to 51, which is enough even for a whole deck drawn one card at a time.
  if (T->group + 1 < maxGroups) {
    ++T->group;
    T->counts[T->group] = 0;
  }
}

// Taking the waste from its top reverses it, so the card drawn first ends on top again and the
// next round brings the same order.
void TurnOver(Talon T) {
  T->group = -1;
  while (!Cards::IsEmpty(T->waste)) Transfer(T->waste, T->cards, false);
}

// The group may be short: with 2 cards left and drawNum 3 it counts 2. Call it only while
// face-down cards remain, or an empty group would be opened.
void Draw(Talon T) {
  OpenGroup(T);
  for (INTEGER k = 0; k < T->drawNum && !Cards::IsEmpty(T->cards); ++k) {
    ++T->counts[T->group];
    Transfer(T->cards, T->waste, true);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules

BOOLEAN ColumnCanDrop(Stack S, Card card) {
  if (card == nullptr) return false;
  if (Cards::IsEmpty(S->cards)) return card->number == 12;
  Card top = S->cards->next;
  // Halving the suit gives its colour: 0 and 1 make 0, 2 and 3 make 1. Number 11 of suit 0 thus
  // goes on a 12 of suit 2 or 3, but not on one of suit 1.
  return top->faceUp && card->number + 1 == top->number && card->suit / 2 != top->suit / 2;
}

BOOLEAN DepotCanDrop(Stack S, Card card) {
  if (card == nullptr || card->suit < 0) return false;
  // A card's prev is the card lying on it, or the face-down sentinel if it is the top one. The
  // test on prev thus keeps a card out of a depot while face-up cards lie on it.
  if (Cards::IsEmpty(S->cards)) return card->number == 0 && !card->prev->faceUp;
  Card top = S->cards->next;
  return card->number == top->number + 1 && card->suit == top->suit && !card->prev->faceUp;
}

// ---------------------------------------------------------------------------
// The talon

void TalonDrop(Stack S, Card card) {
  auto* T = static_cast<Talon>(S);
  if (card == nullptr) return;
  if (card->faceUp) {
    // A face-up card coming back joins the newest group while that has room, else it starts a new
    // one. With counts 3 and 1, taking the single card leaves group 0 full, so its return opens
    // group 1 again.
    if (T->group < 0 || T->counts[T->group] >= T->drawNum) OpenGroup(T);
    ++T->counts[T->group];
    Cards::AppendCard(T->waste, card);
  } else {
    Cards::AppendCard(T->cards, card);
  }
  Gadgets::Update(T);
}

// Expects card to be the top of the waste, since just one card is taken off the newest group's
// count.
void TalonMove(Stack from, Stack to, Card card, BOOLEAN undo) {
  auto* T = static_cast<Talon>(from);
  if (card == nullptr || Cards::IsEmpty(T->waste) || T->group < 0) return;
  Cards::RemoveCard(T->waste, card);
  // An emptied group is dropped, so the group before it becomes the newest and its cards are shown
  // again.
  if (--T->counts[T->group] <= 0) --T->group;
  to->methods->dropCard(to, card);
  Gadgets::Update(T);
  // While undoing, nothing is recorded; otherwise each undo would add a move of its own.
  if (!undo) {
    auto* m = new Cards::SimpleMoveDesc();
    m->to = to;
    m->card = card;
    Cards::AppendMove(T, m);
  }
}

// A SwapMoveDesc holds the groups as they were before a click on the face-down pile; other moves
// go to the library.
void TalonUndoMove(Stack S, Cards::Move move) {
  auto* T = static_cast<Talon>(S);
  auto* m = AS<SwapMoveDesc*>(move);
  if (m == nullptr) {
    Cards::UndoMove(S, move);
    return;
  }
  T->group = m->group;
  for (INTEGER i = 0; i <= T->group; ++i) T->counts[i] = m->counts[i];
  // An empty waste means the click turned the pile over, as a draw leaves at least one card there.
  // All cards go back face up, in their former order.
  if (Cards::IsEmpty(T->waste)) {
    while (!Cards::IsEmpty(T->cards)) Transfer(T->cards, T->waste, true);
  } else if (T->group + 1 < maxGroups) {
    // Only the counts up to the old group were restored, so the next slot still tells how many
    // cards the undone draw turned up.
    for (INTEGER n = T->counts[T->group + 1]; n > 0 && !Cards::IsEmpty(T->waste); --n)
      Transfer(T->waste, T->cards, false);
  }
  Gadgets::Update(T);
}

void DrawTalon(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  auto* T = static_cast<Talon>(S);
  Tavlin::RemoveMarks(x, y, w, h);
  Display3::ReplConst(M, 8, x, y, w, h, Display::replace);
  INTEGER ytop = I16(y + h);
  if (Cards::IsEmpty(T->cards)) Cards::DrawEmpty(M, x, ytop);
  else Cards::DrawCard(M, T->cards->next, x, ytop, Cards::cardW, Cards::cardH, T->background);
  INTEGER n = T->group >= 0 ? T->counts[T->group] : 0;
  if (n > 0) {
    Card c = T->waste->next;
    INTEGER k = 1;
    // Only the newest group is fanned, and the cards under the top one show just a strip. With n =
    // 3 the strips start at 20 and 10 pixels past cardW and the top card at 30.
    for (Card d = c->next; k < n && d != T->waste; d = d->next, ++k)
      Cards::DrawCard(M, d, I16(x + Cards::cardW + kFan * (n - k)), ytop, kFan, Cards::cardH, T->background);
    Cards::DrawCard(M, c, I16(x + Cards::cardW + kFan * n), ytop, Cards::cardW, Cards::cardH, T->background);
  }
  Cards::DrawSelected(T, M, x, y, w, h);
}

void TrackTalon(Stack S, Tavlin::InputMsg& M) {
  auto* T = static_cast<Talon>(S);
  INTEGER x = I16(M.x + T->X), y = I16(M.y + T->Y);
  bool empty = Cards::IsEmpty(T->cards) && Cards::IsEmpty(T->waste);
  if (Effects::Inside(M.X, M.Y, x, y, Cards::cardW, Cards::cardH) && !empty) {
    if (M.keys == kLeft) {
      auto* m = new SwapMoveDesc();
      // The groups must be saved before TurnOver or Draw changes them, for TalonUndoMove restores
      // from this record.
      m->group = T->group;
      for (INTEGER i = 0; i <= T->group; ++i) m->counts[i] = T->counts[i];
      if (Cards::IsEmpty(T->cards)) TurnOver(T);
      else Draw(T);
      Cards::AppendMove(T, m);
      Gadgets::Update(T);
      Cards::WaitMouseRelease(M);
    } else {
      Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, M.X, M.Y);
    }
    M.res = 0;
    return;
  }
  if (Cards::IsEmpty(T->waste) || T->group < 0) return;
  // Must match the place where DrawTalon puts the top card, or clicks would miss it.
  INTEGER wx = I16(x + Cards::cardW + kFan * T->counts[T->group]);
  if (!Effects::Inside(M.X, M.Y, wx, y, Cards::cardW, Cards::cardH)) return;
  Card top = T->waste->next;
  if (M.keys == kLeft) Cards::TrackMove(M, wx, y, T, top, &Cards::DrawPileOutline, &Cards::DrawPileOutline);
  else if (M.keys == kMiddle) Cards::DropOnFittingStack<FitMsg>(M, top, T);
  else Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, M.X, M.Y);
  M.res = 0;
}

// ---------------------------------------------------------------------------
// Columns

void ColumnUndoMove(Stack S, Cards::Move move) {
  if (IS<FlipMoveDesc>(move)) {
    // Relies on later moves having been undone first, so that the flipped card is on top again.
    if (!Cards::IsEmpty(S->cards)) S->cards->next->faceUp = false;
    Gadgets::Update(S);
  } else {
    Cards::UndoMove(S, move);
  }
}

void DrawColumn(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Cards::DrawFanned(S, M, x, y, w, h, kDown, kUp, static_cast<Column>(S)->topY);
  Cards::DrawSelected(S, M, x, y, w, h);
}

void TrackColumn(Stack S, Tavlin::InputMsg& M) {
  auto* C = static_cast<Column>(S);
  // DepotCanDrop looks at the prev of a card, which is this sentinel for the top card; were it
  // face up, no depot would take the card.
  C->cards->faceUp = false;
  if (Cards::IsEmpty(C->cards)) return;
  INTEGER down = kDown, up = kUp;
  Cards::StripHeights(C->cards, C->H, down, up);
  Card top = C->cards->next;
  // Counts the face-up cards beneath the top one. Each adds a strip of up pixels to the sensitive
  // area; face-down cards below them do not react.
  INTEGER span = 0;
  for (Card c = top->next; c != C->cards && c->faceUp; c = c->next) ++span;
  // topY is set by drawing, so the column must have been drawn before the mouse can be placed on
  // its cards.
  INTEGER x = I16(M.x + C->X), edge = I16(M.y + C->topY);
  if (!Effects::Inside(M.X, M.Y, x, I16(edge - Cards::cardH), Cards::cardW, I16(up * span + Cards::cardH))) return;
  if (M.keys == kLeft) {
    if (top->faceUp) {
      Card c = Cards::PointedCard(C, M.Y, edge, up, span);
      Cards::TrackMove(M, x, I16(edge - Cards::cardH), C, c, &Cards::DrawPileOutline, &Cards::DrawPileOutline);
    } else {
      Cards::AppendMove(C, new FlipMoveDesc());
      top->faceUp = true;
      Gadgets::Update(C);
      Cards::WaitMouseRelease(M);
    }
  } else if (M.keys == kMiddle && top->faceUp) {
    Cards::DropOnFittingStack<FitMsg>(M, top, C);
  } else {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, M.X, M.Y);
  }
  M.res = 0;
}

// ---------------------------------------------------------------------------
// Handlers

namespace {

void TalonAttr(Talon T, Objects::AttrMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    Messages::Answer(M, "Solitaire.NewTalon");
  } else if (M.id == Objects::get && STREQ(M.name, "DrawNum")) {
    Messages::Answer(M, T->drawNum);
  } else if (M.id == Objects::set && STREQ(M.name, "DrawNum")) {
    // A value of another type or outside 1 to 3 changes nothing and leaves M.res as it was.
    if (M.class_ == Objects::Int && M.i >= 1 && M.i <= 3) {
      T->drawNum = I16(M.i);
      M.res = 0;
    }
  } else {
    if (M.id == Objects::enum_) M.Enum("DrawNum");
    Cards::StackHandler(T, M);
  }
}

// Writes the counts from the newest group to the oldest, then the waste from bottom to top, ended
// by -1. LoadTalon reads in this order and rebuilds the waste by appending.
void StoreTalon(Talon T, Files::Rider& R) {
  Files::WriteInt(R, T->drawNum);
  Files::WriteInt(R, T->group);
  for (INTEGER i = T->group; i >= 0; --i) Files::WriteInt(R, T->counts[i]);
  for (Card c = T->waste->prev; c != T->waste; c = c->prev) Cards::WriteCard(R, c);
  Files::WriteInt(R, -1);
}

// The talon's own data; a group beyond the counts, counts that do not add up
// to the waste or a card out of range make the stack unreadable.
void LoadTalon(Talon T, Files::Rider& R) {
  // Both values stay in locals until all checks have passed. The cards are added to the talon's
  // waste directly, so it has to be empty beforehand.
  INTEGER drawNum = 0, group = 0;
  Files::ReadInt(R, drawNum);
  Files::ReadInt(R, group);
  bool ok = !R.eof && drawNum >= 1 && drawNum <= 3 && group >= -1 && group < maxGroups;
  LONGINT sum = 0;
  for (INTEGER i = group; ok && i >= 0; --i) {
    INTEGER n = 0;
    Files::ReadInt(R, n);
    T->counts[i] = static_cast<SHORTINT>(n & 0xFF);
    ok = !R.eof && T->counts[i] >= 1;
    sum += T->counts[i];
  }
  LONGINT cards = 0;
  while (ok) {
    Card c = nullptr;
    Cards::ReadCard(R, c);
    if (R.eof) ok = false;
    else if (c == nullptr) break;
    else if (!Cards::ValidCard(c) || ++cards > 2 * maxGroups) ok = false;
    else Cards::AppendCard(T->waste, c);
  }
  if (ok && sum == cards) {
    T->drawNum = drawNum;
    T->group = group;
  } else {
    // Drops the cards read so far and leaves an empty waste with no group, so the two still agree;
    // drawNum keeps its earlier value.
    T->waste = Cards::NewTail();
    T->group = -1;
    Cards::damaged = true;
  }
}

void CopyTalon(Objects::CopyMsg& M, Talon from, Talon to) {
  to->drawNum = from->drawNum;
  to->group = from->group;
  for (INTEGER i = 0; i <= from->group; ++i) to->counts[i] = from->counts[i];
  to->waste = Cards::NewTail();
  // Each card is cloned because its links belong to one ring only; going from bottom to top keeps
  // the order.
  for (Card c = from->waste->prev; c != from->waste; c = c->prev) Cards::AppendCard(to->waste, Cards::CloneCard(c));
  Cards::CopyStack(M, from, to);
}

void InitTalon(Talon T) {
  Cards::InitStack(T);
  T->handle = &TalonHandler;
  T->methods = talonMethods;
  T->waste = Cards::NewTail();
  T->W = 130;
}

void InitColumn(Column C) {
  Cards::InitStack(C);
  C->handle = &ColumnHandler;
  C->methods = columnMethods;
  C->H = kColumnH;
}

}  // namespace

void TalonHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* T = AS<Talon>(obj);
  if (T == nullptr) return;
  if (auto* S = AS<SetDrawMsg*>(&M)) {
    // The stamp makes a message that arrives more than once count only once; otherwise each
    // arrival would deal a new game.
    if (S->stamp != T->stamp) {
      T->stamp = S->stamp;
      T->drawNum = S->drawNum;
      if (auto* P = AS<Display::Frame>(S->dlink)) StartGame(P);
    }
  } else if (auto* C = AS<Cards::CollectMsg*>(&M)) {
    if (!Cards::IsEmpty(T->waste)) {
      // The waste goes onto the face-down cards before the library collects the stack, and no
      // group may outlive it.
      T->group = -1;
      Card bottom = T->waste->prev;
      Cards::RemoveCard(T->waste, bottom);
      Cards::AppendCard(T->cards, bottom);
    }
    Cards::StackHandler(T, *C);
  } else if (auto* Tk = AS<TakeCardMsg*>(&M)) {
    Cards::TakeAll(T, Tk->cards);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    TalonAttr(T, *A);
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    if (F->id == Objects::store) StoreTalon(T, F->R);
    else LoadTalon(T, F->R);
    Cards::StackHandler(T, M);
  } else if (auto* Cp = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<TalonDesc>(T, *Cp, [&](TalonDesc* copy) { CopyTalon(*Cp, T, copy); });
  } else {
    Cards::StackHandler(T, M);
  }
}

void DepotHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Stack>(obj);
  if (D == nullptr) return;
  if (auto* F = AS<FitMsg*>(&M)) {
    // Each fitting depot enters itself, so a later one replaces an earlier one, as when a card of
    // number 0 fits several empty depots.
    if (D->methods->canDrop(D, F->card)) F->stack = D;
  } else {
    Cards::CardsOnlyHandler<DepotDesc>(D, M, "Solitaire.NewDepot");
  }
}

void ColumnHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* C = AS<Column>(obj);
  if (C == nullptr) return;
  if (auto* D = AS<DistributeMsg*>(&M)) {
    Cards::Deal(D->cards, C, C->nr, false);
    Gadgets::Update(C);
  } else if (Cards::AnswerGen(M, "Solitaire.NewColumn")) {
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    // The number comes before the library's own stack data, in storing as in loading; both must
    // keep this order.
    if (F->id == Objects::store) Files::WriteInt(F->R, C->nr);
    else Files::ReadInt(F->R, C->nr);
    Cards::StackHandler(C, M);
  } else if (auto* Cp = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ColumnDesc>(C, *Cp, [&](ColumnDesc* copy) {
      copy->nr = C->nr;
      Cards::CopyStack(*Cp, C, copy);
    });
  } else {
    Cards::StackHandler(C, M);
  }
}

// ---------------------------------------------------------------------------
// Generators, the game and the document

void NewTalon() {
  Body();
  auto* T = new TalonDesc();
  InitTalon(T);
  Objects::NewObj = T;
}

void NewDepot() {
  Body();
  auto* D = new DepotDesc();
  Cards::InitStack(D);
  D->handle = &DepotHandler;
  D->methods = depotMethods;
  Objects::NewObj = D;
}

void NewColumn() {
  Body();
  auto* C = new ColumnDesc();
  InitColumn(C);
  Objects::NewObj = C;
}

namespace {

constexpr INTEGER kPanelW = 384;

// Makes the talon with the shuffled deck, then the depots, then the columns. Without a talon there
// are no cards to deal, so the list is returned as it stands.
Objects::Object Build() {
  Objects::Object list = nullptr;
  Stack T = Cards::AddStack("Solitaire.NewTalon", 10, -73, list);
  if (T == nullptr) return list;
  // k / 13 is the suit and k % 13 the number: k = 27 gives suit 2, number 1.
  for (INTEGER k = 0; k < 52; ++k) Cards::AppendCard(T->cards, Cards::NewCard(k / 13, k % 13, false));
  Cards::Shuffle(T->cards);
  // The depots stand at x = 322, 270, 218 and 166, straight above columns 7 down to 4.
  for (INTEGER j = 0; j < 4; ++j) Cards::AddStack("Solitaire.NewDepot", I16(kPanelW - 62 - 52 * j), -73, list);
  for (INTEGER i = 1; i <= 7; ++i) {
    auto* C = AS<Column>(Cards::AddStack("Solitaire.NewColumn", I16(10 + 52 * (i - 1)), -320, list));
    if (C == nullptr) continue;
    C->nr = i;
    // The columns take 1 + 2 + ... + 7 = 28 cards, which leaves 24 on the talon.
    Cards::Deal(T->cards, C, i, false);
  }
  return list;
}

// The document functions below all pass this record to the card library; Build supplies the
// stacks.
const Cards::GameDesc kGame = {"Solitaire.NewDoc",
                               "Icons2.Solitaire",
                               "Cards.Undo[Undo] Solitaire.New[New] Desktops.StoreDoc[Store]",
                               "Panels.NewPanel",
                               kPanelW,
                               272,
                               10,
                               -320,
                               &Build};

}  // namespace

void LoadDocument(Documents::Document D) { Cards::LoadGame(D, &kGame); }

void StoreDocument(Documents::Document D) { Cards::StoreGame(D, &kGame); }

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) { Cards::GameDocHandler(obj, M, &kGame); }

void NewDoc() {
  Body();
  Cards::NewGameDoc(&kGame, &DocHandler, &LoadDocument, &StoreDocument);
}

// Columns answer DistributeMsg by dealing themselves nr cards, and the talon answers TakeCardMsg
// by taking all the cards offered.
void StartGame(Display::Frame P) { Cards::DealWithTalon<DistributeMsg, TakeCardMsg>(P); }

void New() {
  if (Display::Frame P = Cards::CurrentPanel()) StartGame(P);
}

// Reads a number from 1 to 3 as parameter and does nothing without one. Each talon the broadcast
// reaches takes it over and starts a new game if it lies in a panel.
void SetDraw() {
  Texts::Scanner S{};
  LONGINT end = 0;
  if (!Params::Open(S, end) || S.class_ != Texts::Int || S.i < 1 || S.i > 3) return;
  SetDrawMsg M{};
  M.drawNum = I16(S.i);
  M.F = nullptr;
  M.res = -1;
  // A fresh stamp is needed, as a talon ignores a message whose stamp it has already seen.
  Objects::Stamp(M);
  Display::Broadcast(M);
}

void Body() {
  if (done) return;
  done = true;
  // Has to come before Cards::methods is read below, since the new blocks take their unchanged
  // entries from there.
  Cards::Body();
  Out::String("Solitaire, the Tavlin card games V 1.4");
  Out::Ln();
  // Makes a new block each time, so the library's own block stays unchanged for other stacks.
  auto copy = [](auto canDrop, auto drop, auto move, auto undo, auto draw, auto track) {
    return new Cards::MethodBlockDesc{{}, canDrop, drop, move, undo, draw, track};
  };
  Cards::MethodBlock d = Cards::methods;
  talonMethods = copy(d->canDrop, &TalonDrop, &TalonMove, &TalonUndoMove, &DrawTalon, &TrackTalon);
  depotMethods = copy(&DepotCanDrop, d->dropCard, d->moveCard, d->undoMove, d->drawStack, d->trackMouse);
  columnMethods = copy(&ColumnCanDrop, d->dropCard, d->moveCard, &ColumnUndoMove, &DrawColumn, &TrackColumn);
}

namespace {
// Only the commands that create an object; New and SetDraw act on existing games and are left out.
const char* const generators[] = {"NewTalon", "NewDepot", "NewColumn", "NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewTalon", &NewTalon}, {"NewDepot", &NewDepot}, {"NewColumn", &NewColumn},
                                   {"NewDoc", &NewDoc},     {"New", &New},           {"SetDraw", &SetDraw}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Solitaire
