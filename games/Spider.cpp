/*
 * Lays out and plays a patience whose rules sit in three method blocks, which Body builds from the
 * card library's defaults. Tracking the mouse in a column leads to a canDrop test and a moveCard
 * call, which leaves a move record for the matching undo method. A click on the talon works by
 * messages instead: CanDistrMsg asks the stacks, then DistributeMsg lets the columns take cards
 * and enter themselves in a list. Cards lie in a ring whose header has a negative suit: next of
 * the header is the top card, and prev leads from a card to the one lying on it.
 */
#include "games/Spider.hpp"

#include "gadgets/Effects.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Out.hpp"

namespace Spider {

Cards::MethodBlock talonMethods = nullptr, depotMethods = nullptr, columnMethods = nullptr;

namespace {

using Cards::Card;
using Cards::Stack;

bool done = false;

constexpr SET kLeft = SETOF(Input::left);
constexpr SET kMiddle = SETOF(Input::middle);
// Room for 26 strips of height 13 and one whole card: 104 / 4 * 13 = 338, plus cardH.
constexpr INTEGER kColumnH = 104 / 4 * 13 + Cards::cardH;
constexpr INTEGER kDown = 5, kUp = 13;

INTEGER I16(LONGINT v) { return static_cast<INTEGER>(v); }

// Whether c lies face up on below, one lower and of its suit.
bool Follows(Card c, Card below) {
  return c->faceUp && below->faceUp && c->suit == below->suit && c->number + 1 == below->number;
}

// Whether the cards from c up to the top of its ring form a run.
bool IsRun(Card c) {
  if (!c->faceUp) return false;
  // Going by prev leads towards the top and ends at the header, whose suit is negative. c trails
  // one step behind d, so the upper card of a pair is tested against the lower.
  for (Card d = c->prev; d->suit >= 0; c = d, d = d->prev)
    if (!Follows(d, c)) return false;
  return true;
}

// The deepest card of the run that ends at the top of S.
Card RunBottom(Stack S) {
  // On an empty ring this would return the header itself, so the caller has to rule that out
  // first, as TrackColumn does.
  Card c = S->cards->next;
  while (c->next != S->cards && Follows(c, c->next)) c = c->next;
  return c;
}

}  // namespace

BOOLEAN CanDropColumn(Stack S, Card card) {
  if (card == nullptr) return false;
  // An empty column takes whatever card is offered, run or not. On a filled one the moved cards
  // must be a run of one suit, while the top they land on may have another suit.
  if (Cards::IsEmpty(S->cards)) return true;
  if (!IsRun(card)) return false;
  Card top = S->cards->next;
  return top->faceUp && top->number == card->number + 1;
}

BOOLEAN DepotCanDrop(Stack S, Card card) {
  if (card == nullptr || !Cards::IsEmpty(S->cards) || card->number != 12 || !card->faceUp) return false;
  Card c = card;
  // The king is 12, so twelve steps by prev must find 11 down to 0. Meeting the header early means
  // that the run is too short: one from 12 to 3 fails at the tenth step.
  for (INTEGER n = 11; n >= 0; --n) {
    Card d = c->prev;
    if (d->suit < 0 || !Follows(d, c)) return false;
    c = d;
  }
  return true;
}

void ColumnMoveCard(Stack from, Stack to, Card card, BOOLEAN undo) {
  Cards::MoveCard(from, to, card, true);
  // TalonUndoMove sends cards back through this method. Returning here keeps an undo from
  // recording a new move or turning up a card.
  if (undo) return;
  auto* m = new SimpleMoveDesc();
  m->to = to;
  m->card = card;
  // Read after the cards have left, so that next is the uncovered card, and before that card is
  // turned up below, since afterwards its former state could not be told.
  m->flipped = Cards::IsEmpty(from->cards) || !from->cards->next->faceUp;
  Cards::AppendMove(from, m);
  if (!Cards::IsEmpty(from->cards) && !from->cards->next->faceUp) {
    from->cards->next->faceUp = true;
    Gadgets::Update(from);
  }
}

void ColumnUndoMove(Stack S, Cards::Move move) {
  auto* m = AS<SimpleMoveDesc*>(move);
  // Must come before UndoMove puts cards back on S, while next is still the card that had been
  // uncovered. With flipped true it goes face down again.
  if (m != nullptr && !Cards::IsEmpty(S->cards)) S->cards->next->faceUp = !m->flipped;
  Cards::UndoMove(S, move);
}

void TalonUndoMove(Stack S, Cards::Move move) {
  auto* m = AS<DistribMoveDesc*>(move);
  if (m == nullptr) return;
  // Runs backwards so that the card dealt last returns first. Entries are null where fewer than
  // ten columns took cards.
  for (int i = maxColumns - 1; i >= 0; --i) {
    Column C = m->columns[i];
    if (C == nullptr || Cards::IsEmpty(C->cards)) continue;
    Card c = C->cards->next;
    c->faceUp = false;
    C->methods->moveCard(C, S, c, true);
  }
}

void DrawColumn(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  // Passes topY to be set by the drawing; TrackColumn places its sensitive area by it.
  Cards::DrawFanned(S, M, x, y, w, h, kDown, kUp, static_cast<Column>(S)->topY);
  Cards::DrawSelected(S, M, x, y, w, h);
}

void TrackTalon(Stack S, Tavlin::InputMsg& M) {
  INTEGER x = I16(M.x + S->X), y = I16(M.y + S->Y);
  if (Cards::IsEmpty(S->cards) || !Effects::Inside(M.X, M.Y, x, y, Cards::cardW, Cards::cardH)) return;
  if (M.keys == kLeft) {
    // Two rounds over the stacks: the first asks, and a column can clear ok; the second deals.
    // Asking beforehand keeps a refusal from coming when some columns are already served.
    CanDistrMsg C{};
    Cards::ToStacks(M.dlink, C);
    if (C.ok) {
      DistributeMsg D{};
      D.cards = S->cards;
      D.count = 0;
      Cards::ToStacks(M.dlink, D);
      Gadgets::Update(S);
      auto* m = new DistribMoveDesc();
      for (int i = 0; i < maxColumns; ++i) m->columns[i] = D.columns[i];
      Cards::AppendMove(S, m);
    }
    Cards::WaitMouseRelease(M);
  } else {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, M.X, M.Y);
  }
  M.res = 0;
}

void TrackColumn(Stack S, Tavlin::InputMsg& M) {
  auto* C = static_cast<Column>(S);
  // The header is no card. Face down it cannot pass Follows, which wants both cards face up.
  C->cards->faceUp = false;
  if (Cards::IsEmpty(C->cards)) return;
  Card top = C->cards->next;
  if (M.keys == kMiddle && top->faceUp) {
    Cards::DropOnFittingStack<FitMsg>(M, RunBottom(C), C);
    M.res = 0;
    return;
  }
  INTEGER down = kDown, up = kUp;
  Cards::StripHeights(C->cards, C->H, down, up);
  INTEGER span = 0;
  // span counts the cards beneath the top that belong to its run. With 4, 5 and 6 of one suit on
  // top it is 2, and the sensitive area reaches 2 * up above the top card, so that the deeper
  // cards can be picked too.
  for (Card c = top; c->next != C->cards && Follows(c, c->next); c = c->next) ++span;
  INTEGER x = I16(M.x + C->X), edge = I16(M.y + C->topY);
  if (!Effects::Inside(M.X, M.Y, x, I16(edge - Cards::cardH), Cards::cardW, I16(up * span + Cards::cardH))) return;
  if (M.keys == kLeft) {
    Card c = Cards::PointedCard(C, M.Y, edge, up, span);
    Cards::TrackMove(M, x, I16(edge - Cards::cardH), C, c, &Cards::DrawPileOutline, &Cards::DrawPileOutline);
  } else {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, M.X, M.Y);
  }
  M.res = 0;
}

// ---------------------------------------------------------------------------
// Handlers

namespace {

// A later column may replace the choice made so far. A 7 that first found an empty column goes on
// to an 8 of another suit, and from there to an 8 of its own. Columns leave a depot's claim alone.
void ColumnFit(Column C, FitMsg& F) {
  if (IS<DepotDesc>(F.stack)) return;
  Card top = C->cards->next;
  bool higher = !Cards::IsEmpty(C->cards) && F.card != nullptr && top->number == F.card->number + 1;
  if (F.stack == nullptr) {
    if (C->methods->canDrop(C, F.card)) F.stack = C;
  } else if (Cards::IsEmpty(F.stack->cards)) {
    if (higher && C->methods->canDrop(C, F.card)) F.stack = C;
  } else if (higher && top->suit == F.card->suit && C->methods->canDrop(C, F.card)) {
    F.stack = C;
  }
}

void ColumnCanDistr(Column C, CanDistrMsg& M) {
  if (!M.ok) return;
  if (M.clean) {
    // A column is clean when it is empty or one face-up run fills it. The walk starts at the
    // deepest card and must arrive at the top; the faceUp test catches a single face-down card,
    // where no step is made.
    Card c = C->cards->prev;
    while (c != C->cards && c->prev != C->cards && Follows(c->prev, c)) c = c->prev;
    M.clean = Cards::IsEmpty(C->cards) || (c->faceUp && c == C->cards->next);
  } else {
    M.ok = !Cards::IsEmpty(C->cards);
  }
}

void ColumnDistribute(Column C, DistributeMsg& D) {
  if (D.count >= maxColumns || Cards::IsEmpty(D.cards)) return;
  INTEGER n = 1;
  if (C->dealAll) {
    // The large deal is given once; CollectMsg sets the flag again for a new game.
    C->dealAll = false;
    n = C->nr;
  }
  if (n < 1) return;
  // The test of count above keeps this inside the array. The order of entry is the order of
  // dealing, which TalonUndoMove reverses.
  D.columns[D.count++] = C;
  Cards::Deal(D.cards, C, n, false);
  Gadgets::Update(C);
}

}  // namespace

void TalonHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* T = AS<TalonDesc*>(obj);
  if (T == nullptr) return;
  if (auto* Tk = AS<TakeCardMsg*>(&M)) {
    Cards::TakeAll(T, Tk->cards);
  } else {
    Cards::CardsOnlyHandler<TalonDesc>(T, M, "Spider.NewTalon");
  }
}

void DepotHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<DepotDesc*>(obj);
  if (D == nullptr) return;
  if (auto* F = AS<FitMsg*>(&M)) {
    if (D->methods->canDrop(D, F->card)) F->stack = D;
  } else {
    Cards::CardsOnlyHandler<DepotDesc>(D, M, "Spider.NewDepot");
  }
}

void ColumnHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* C = AS<Column>(obj);
  if (C == nullptr) return;
  if (auto* F = AS<FitMsg*>(&M)) {
    ColumnFit(C, *F);
  } else if (auto* Cd = AS<CanDistrMsg*>(&M)) {
    ColumnCanDistr(C, *Cd);
  } else if (auto* D = AS<DistributeMsg*>(&M)) {
    ColumnDistribute(C, *D);
  } else if (IS<Cards::CollectMsg>(M)) {
    C->dealAll = true;
    Cards::StackHandler(C, M);
  } else if (Cards::AnswerGen(M, "Spider.NewColumn")) {
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    // Both branches must keep the same order: nr, dealAll, then the stack's own data.
    if (Fi->id == Objects::store) {
      Files::WriteInt(Fi->R, C->nr);
      Files::WriteBool(Fi->R, C->dealAll);
    } else {
      Files::ReadInt(Fi->R, C->nr);
      Files::ReadBool(Fi->R, C->dealAll);
    }
    Cards::StackHandler(C, M);
  } else if (auto* Cp = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ColumnDesc>(C, *Cp, [&](ColumnDesc* copy) {
      copy->nr = C->nr;
      copy->dealAll = C->dealAll;
      Cards::CopyStack(*Cp, C, copy);
    });
  } else {
    Cards::StackHandler(C, M);
  }
}

// ---------------------------------------------------------------------------
// Generators, the game and the document

namespace {

constexpr INTEGER kPanelW = 530;

Objects::Object Build() {
  Objects::Object list = nullptr;
  Stack T = Cards::AddStack("Spider.NewTalon", 5, -73, list);
  if (T == nullptr) return list;
  // Each suit gets 26 numbers and each card comes twice: k = 0 and k = 13 are both suit 0, number
  // 0.
  for (INTEGER k = 0; k < 104; ++k) Cards::AppendCard(T->cards, Cards::NewCard(k / 26, k % 13, false));
  Cards::Shuffle(T->cards);
  // The first depot stands at 530 - 57 = 473, over the tenth column, and the last at 109, over the
  // third.
  for (INTEGER j = 0; j < 8; ++j) Cards::AddStack("Spider.NewDepot", I16(kPanelW - 57 - 52 * j), -73, list);
  for (INTEGER i = 1; i <= 10; ++i) {
    auto* C = AS<Column>(Cards::AddStack("Spider.NewColumn", I16(5 + 52 * (i - 1)), -489, list));
    if (C == nullptr) continue;
    // Columns 1, 4, 7 and 10 get 5 cards and the other six get 4. That makes 44, leaving 60 in the
    // talon for six rounds of ten.
    C->nr = I16((i % 3) % 2 + 4);
    C->dealAll = false;
    Cards::Deal(T->cards, C, C->nr, false);
  }
  return list;
}

const Cards::GameDesc kGame = {"Spider.NewDoc",
                               "Icons2.Spider",
                               "Cards.Undo[Undo] Spider.New[New] Desktops.StoreDoc[Store]",
                               "Panels.NewPanel",
                               kPanelW,
                               272,
                               5,
                               -489,
                               &Build};

}  // namespace

void NewTalon() { Cards::MakeGameStack<TalonDesc>(&Body, &TalonHandler, talonMethods); }

void NewDepot() { Cards::MakeGameStack<DepotDesc>(&Body, &DepotHandler, depotMethods); }

void NewColumn() { Cards::MakeGameStack<ColumnDesc>(&Body, &ColumnHandler, columnMethods)->H = kColumnH; }

void LoadDocument(Documents::Document D) { Cards::LoadGame(D, &kGame); }

void StoreDocument(Documents::Document D) { Cards::StoreGame(D, &kGame); }

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) { Cards::GameDocHandler(obj, M, &kGame); }

void NewDoc() {
  Body();
  Cards::NewGameDoc(&kGame, &DocHandler, &LoadDocument, &StoreDocument);
}

void StartGame(Display::Frame P) { Cards::DealWithTalon<DistributeMsg, TakeCardMsg>(P); }

void New() {
  if (Display::Frame P = Cards::CurrentPanel()) StartGame(P);
}

void Body() {
  if (done) return;
  done = true;
  Cards::Body();
  Out::String("Spider, the Tavlin card games V 1.2");
  Out::Ln();
  // Cards::Body has to run before this, because the entries not replaced by this game's rules are
  // taken from Cards::methods.
  Cards::MethodBlock d = Cards::methods;
  talonMethods = new Cards::MethodBlockDesc{
      {}, d->canDrop, d->dropCard, d->moveCard, &TalonUndoMove, d->drawStack, &TrackTalon};
  depotMethods = new Cards::MethodBlockDesc{
      {}, &DepotCanDrop, d->dropCard, d->moveCard, d->undoMove, d->drawStack, d->trackMouse};
  columnMethods = new Cards::MethodBlockDesc{
      {}, &CanDropColumn, d->dropCard, &ColumnMoveCard, &ColumnUndoMove, &DrawColumn, &TrackColumn};
}

namespace {
const char* const generators[] = {"NewTalon", "NewDepot", "NewColumn", "NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewTalon", &NewTalon}, {"NewDepot", &NewDepot}, {"NewColumn", &NewColumn},
                                   {"NewDoc", &NewDoc},     {"New", &New}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Spider
