/*
 * Plays Freecell on top of the shared card stacks: four free cells, four depots and eight columns
 * inside one panel. The panel holds the selection as a stack, a count and a copy of its top card,
 * while the selected cell or column keeps a flag of its own for drawing, so the two must change
 * together. A click reaches a stack's tracking method, which selects, or moves cards through the
 * selected stack's method block. Moves from cells and columns then broadcast a message that makes
 * the owning panel forget its selection. Body must run before a stack is made, as it fills the
 * method blocks and the table of run lengths.
 */
#include "games/Freecell.hpp"

#include "gadgets/Effects.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Out.hpp"

namespace Freecell {

// Null until Body has run; the stack generators call it before they read these.
Cards::MethodBlock tempMethods = nullptr, depotMethods = nullptr, columnMethods = nullptr;
// Indexed by empty columns, then by empty free cells; filled by Body and read through GetRowSize,
// which keeps both indices in 0..4.
INTEGER rowSize[5][5] = {};

namespace {

using Cards::Card;
using Cards::Stack;

bool done = false;

// Compared with M.keys for equality, so a click with several keys down matches neither constant.
constexpr SET kLeft = SETOF(Input::left);
constexpr SET kMiddle = SETOF(Input::middle);
// The division is done in integers: 52 / 5 is 10, so the height is 10 * 12 + 68 = 188 pixels.
constexpr INTEGER kColumnH = 52 / 5 * 12 + Cards::cardH;
constexpr INTEGER kStrip = 12;

INTEGER I16(LONGINT v) { return static_cast<INTEGER>(v); }

// Suits 0 and 1 share one colour, 2 and 3 the other.
bool OtherColour(Card a, Card b) { return a->suit / 2 != b->suit / 2; }

// The length of the movable run at the top of S.
INTEGER RunLength(Stack S) {
  // Counts from the top card down while each deeper card is one higher and of the other colour.
  // With 4, 5 and 9 from the top, in alternating colours, the answer is 2; an empty stack gives 0.
  INTEGER n = 0;
  for (Card c = S->cards->next; c != S->cards; c = c->next) {
    ++n;
    Card d = c->next;
    // The sentinel test comes first: the sentinel closes the ring and is no card to compare with.
    if (d == S->cards || d->number != c->number + 1 || !OtherColour(c, d)) break;
  }
  return n;
}

// Takes the card by reference because callers pass either a card in a ring or the panel's copy.
// The suit test also turns away a sentinel, which has suit -1 and is what an empty stack offers as
// its top card.
bool DepotTakes(Stack D, const Cards::CardDesc& c) {
  if (c.suit < 0 || c.suit > 3) return false;
  if (Cards::IsEmpty(D->cards)) return c.number == 0;
  Card top = D->cards->next;
  return c.suit == top->suit && c.number == top->number + 1;
}

// Clears only the stack's flag. The panel's sel and the display are left to the caller; a depot
// has no flag and is unaffected.
void Deselect(Cards::Stack S) {
  if (auto* T = AS<Temp>(S)) T->selected = false;
  if (auto* C = AS<Column>(S)) C->selected = false;
}

// Moves the top n cards of the selected stack, cut down to what it holds. P->sel must not be null.
// The move runs through that stack's own method block, which is what ends the selection
// afterwards.
void MoveSelection(Panel P, Stack to, INTEGER n) {
  Stack sel = P->sel;
  INTEGER have = Cards::CountCards(sel->cards);
  if (n > have) n = have;
  if (n < 1) return;
  // A pile is named by its deepest card, counted from 0 at the top: three cards are moved by
  // passing card 2.
  sel->methods->moveCard(sel, to, Cards::NthCard(sel->cards, I16(n - 1)), false);
}

// Each empty cell or column adds one to its counter as the message passes through the stacks.
void CountFree(Panel P, INTEGER& temps, INTEGER& columns) {
  FreeMsg F{};
  Cards::ToStacks(P, F);
  temps = F.temps;
  columns = F.columns;
}

// S must hold a card, since its top card is copied. The caller sets the stack's own flag first, so
// that the update shows it as selected.
void Select(Panel P, Stack S, INTEGER count) {
  P->sel = S;
  P->count = count;
  P->card = *S->cards->next;
  Gadgets::Update(S);
}

// The end of a move away from a free cell or column: the panel holding from
// forgets its selection.
void AfterMove(Stack from) {
  SetSelectMsg M{};
  M.stack = from;
  // A null sel tells the panel to drop its selection. The message is broadcast because a stack's
  // move method gets no panel; each panel checks whether the stack is its child.
  M.sel = nullptr;
  M.F = nullptr;
  M.res = -1;
  Objects::Stamp(M);
  Display::Broadcast(M);
}

}  // namespace

// The longest run that may be moved with so many empty columns and free cells. No columns and two
// cells give 3; one column and one cell give 4. The limit of 13 is a whole run from king to ace.
INTEGER GetRowSize(INTEGER columns, INTEGER temps) {
  if (columns > 4) return 13;
  if (columns < 0) columns = 0;
  if (temps < 0) temps = 0;
  if (temps > 4) temps = 4;
  return rowSize[columns][temps];
}

void TempMoveCard(Stack from, Stack to, Card card, BOOLEAN undo) {
  // The flag goes before the cards do, so that the stack no longer counts as selected while the
  // move is carried out.
  Deselect(from);
  Cards::MoveCard(from, to, card, undo);
  AfterMove(from);
}

void ColumnMoveCard(Stack from, Stack to, Card card, BOOLEAN undo) {
  Deselect(from);
  Cards::MoveCard(from, to, card, undo);
  AfterMove(from);
}

// An undo that puts cards back onto the selected stack changes its top card:
// like a move from it, it clears the selection.
void UndoMove(Stack S, Cards::Move move) {
  auto* T = AS<Temp>(S);
  auto* C = AS<Column>(S);
  // Read before Deselect clears the flags. The panel is told only if this stack was selected, so
  // that undoing onto another stack doesn't drop the selection by this route.
  bool selected = (T != nullptr && T->selected) || (C != nullptr && C->selected);
  Deselect(S);
  Cards::UndoMove(S, move);
  if (selected) AfterMove(S);
}

void DrawTemp(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Tavlin::RemoveMarks(x, y, w, h);
  Display3::ReplConst(M, 8, x, y, w, h, Display::replace);
  // The card routines want the upper edge, hence y + h: y is the frame's lower edge.
  if (Cards::IsEmpty(S->cards)) Cards::DrawEmpty(M, x, I16(y + h));
  else Cards::DrawCard(M, S->cards->next, x, I16(y + h), Cards::cardW, Cards::cardH, S->background);
  if (static_cast<Temp>(S)->selected) Display3::ReplConst(M, Display3::black, x, y, w, h, Display::invert);
  Cards::DrawSelected(S, M, x, y, w, h);
}

void DrawColumn(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  auto* C = static_cast<Column>(S);
  // Leaves the upper edge of the top card in C->topY, which the highlight below and the hit test
  // in TrackColumn both rely on. Both strip heights are equal, as every card is dealt face up.
  Cards::DrawFanned(C, M, x, y, w, h, kStrip, kStrip, C->topY);
  if (C->selected && !Cards::IsEmpty(C->cards))
    Display3::ReplConst(M, Display3::black, x, I16(y + C->topY - C->Y - Cards::cardH), w, Cards::cardH,
                        Display::invert);
  Cards::DrawSelected(C, M, x, y, w, h);
}

// Besides waiting, marks the message as handled by setting res to 0.
void WaitMouseRelease(Tavlin::InputMsg& M) {
  Cards::WaitMouseRelease(M);
  M.res = 0;
}

void TrackTemp(Stack S, Tavlin::InputMsg& M) {
  auto* T = static_cast<Temp>(S);
  auto* P = AS<Panel>(M.dlink);
  if (P == nullptr) return;
  if (M.keys == kMiddle) {
    FitMsg F{};
    // For an empty cell this is the sentinel, which no depot accepts.
    F.card = T->cards->next;
    Cards::ToStacks(P, F);
    if (F.stack != nullptr && !Cards::IsEmpty(T->cards)) T->methods->moveCard(T, F.stack, F.card, false);
  } else if (T->selected) {
    if (M.keys != kLeft) return;
    P->sel = nullptr;
    T->selected = false;
    Gadgets::Update(T);
  } else if (Cards::IsEmpty(T->cards) && P->sel != nullptr) {
    if (M.keys != kLeft) return;
    MoveSelection(P, T, 1);
  } else if (!Cards::IsEmpty(T->cards) && P->sel == nullptr) {
    if (M.keys != kLeft) return;
    T->selected = true;
    Select(P, T, 1);
  } else {
    // An occupied cell while another stack is selected, or an empty one with no selection: the
    // message stays unhandled.
    return;
  }
  WaitMouseRelease(M);
}

void TrackDepot(Stack S, Tavlin::InputMsg& M) {
  auto* P = AS<Panel>(M.dlink);
  INTEGER x = I16(M.x + S->X), y = I16(M.y + S->Y);
  if (P == nullptr || P->sel == nullptr || !Effects::Inside(M.X, M.Y, x, y, Cards::cardW, Cards::cardH)) return;
  // Tests the panel's copy of the selected top card. The cursor shows the answer while the mouse
  // is over the depot: an arrow for no, a pointing hand for yes.
  if (!DepotTakes(S, P->card) || Cards::IsEmpty(P->sel->cards)) {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, M.X, M.Y);
  } else if (M.keys == kLeft) {
    MoveSelection(P, S, 1);
    Cards::WaitMouseRelease(M);
  } else {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, M.X, M.Y);
  }
  M.res = 0;
}

namespace {

void OntoEmpty(Column C, Panel P, Tavlin::InputMsg& M) {
  if (M.keys == kLeft) {
    INTEGER k = 1;
    if (P->count > 1) {
      INTEGER temps = 0, columns = 0;
      CountFree(P, temps, columns);
      // The target column is itself empty and was counted, but can't serve as a stopover, so it is
      // taken off. With two empty columns, one free cell and a count of 5, the limit is
      // GetRowSize(1, 1) = 4 and four cards move.
      INTEGER limit = GetRowSize(I16(columns - 1), temps);
      k = limit < P->count ? limit : P->count;
    }
    MoveSelection(P, C, k);
    WaitMouseRelease(M);
  } else if (M.keys == kMiddle) {
    MoveSelection(P, C, 1);
    WaitMouseRelease(M);
  } else {
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, M.X, M.Y);
    M.res = 0;
  }
}

void OntoCards(Column C, Panel P, Tavlin::InputMsg& M) {
  Card top = C->cards->next;
  // The deepest moved card must be one below the target's top card, so the difference of the
  // numbers is the number of cards to move. From a selected 4 onto a 7, n is 3: the cards 4, 5 and
  // 6.
  INTEGER n = I16(top->number - P->card.number);
  bool sameColour = top->suit / 2 == P->card.suit / 2;
  // Colours alternate in the run, so the target has the colour of the selected top card exactly
  // when n is even. For n = 3 the colours must differ.
  if (n < 1 || n > P->count || sameColour != (n % 2 == 0)) return;
  if (M.keys == kLeft) MoveSelection(P, C, n);
  WaitMouseRelease(M);
}

}  // namespace

void TrackColumn(Stack S, Tavlin::InputMsg& M) {
  auto* C = static_cast<Column>(S);
  auto* P = AS<Panel>(M.dlink);
  INTEGER x = I16(M.x + C->X);
  // The sensitive area runs from the lower edge of the top card up to the frame's upper edge; the
  // space below the pile is left out.
  if (P == nullptr || !Effects::Inside(M.X, M.Y, x, I16(M.y + C->topY - Cards::cardH), Cards::cardW,
                              I16(C->Y + C->H + Cards::cardH - C->topY)))
    return;
  if (Cards::IsEmpty(C->cards)) {
    if (P->sel != nullptr) OntoEmpty(C, P, M);
  } else if (M.keys == kMiddle) {
    Cards::DropOnFittingStack<FitMsg>(M, C->cards->next, C);
    M.res = 0;
  } else if (C->selected) {
    if (M.keys == kLeft) {
      P->sel = nullptr;
      C->selected = false;
      Gadgets::Update(C);
    }
    WaitMouseRelease(M);
  } else if (P->sel != nullptr) {
    OntoCards(C, P, M);
  } else if (M.keys == kLeft) {
    INTEGER temps = 0, columns = 0;
    CountFree(P, temps, columns);
    // The count is fixed here: a run of 5 with no empty column and two free cells is cut to 3.
    // OntoCards relies on it and doesn't ask for the free places again.
    INTEGER limit = GetRowSize(columns, temps), run = RunLength(C);
    C->selected = true;
    Select(P, C, run < limit ? run : limit);
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, M.X, M.Y);
    WaitMouseRelease(M);
  }
}

// ---------------------------------------------------------------------------
// Handlers

namespace {

void CopyPanel(Objects::CopyMsg& M, Panel from, Panel to) {
  Panels::CopyPanel(M, from, to);
  to->card = from->card;
  // The copied links point into the original's ring and are cut.
  to->card.next = to->card.prev = nullptr;
  to->count = from->count;
  to->sel = nullptr;
  // from->sel is a stack of the original panel, so the copy's own children, already made by
  // Panels::CopyPanel, are searched for one with the remembered card on top. A deck has each card
  // once, so suit and number suffice.
  for (Display::Frame f = to->dsc; f != nullptr; f = f->next) {
    auto* S = AS<Stack>(f);
    if (S == nullptr || Cards::IsEmpty(S->cards)) continue;
    Card top = S->cards->next;
    if (top->suit == from->card.suit && top->number == from->card.number) to->sel = S;
  }
}

}  // namespace

void TempHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* T = AS<Temp>(obj);
  if (T == nullptr) return;
  if (auto* F = AS<FreeMsg*>(&M)) {
    if (Cards::IsEmpty(T->cards)) ++F->temps;
  } else if (Cards::AnswerGen(M, "Freecell.NewTemp")) {
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<TempDesc>(T, *C, [&](TempDesc* copy) {
      copy->selected = T->selected;
      Cards::CopyStack(*C, T, copy);
    });
  } else {
    Cards::StackHandler(T, M);
  }
}

void DepotHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<DepotDesc*>(obj);
  if (D == nullptr) return;
  if (auto* F = AS<FitMsg*>(&M)) {
    // Each depot that takes the card overwrites the field, so for an ace with several empty depots
    // the last one asked gets it.
    if (F->card != nullptr && DepotTakes(D, *F->card)) F->stack = D;
  } else {
    Cards::CardsOnlyHandler<DepotDesc>(D, M, "Freecell.NewDepot");
  }
}

void ColumnHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* C = AS<Column>(obj);
  if (C == nullptr) return;
  if (auto* D = AS<DistributeMsg*>(&M)) {
    // All columns draw from the same ring, each removing its nr cards before the next is asked.
    Cards::Deal(D->cards, C, C->nr, true);
    Gadgets::Update(C);
  } else if (auto* F = AS<FreeMsg*>(&M)) {
    if (Cards::IsEmpty(C->cards)) ++F->columns;
  } else if (Cards::AnswerGen(M, "Freecell.NewColumn")) {
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    // nr lies ahead of the stack's own data in the stored form; loading and storing must keep this
    // order or stored documents become unreadable.
    if (Fi->id == Objects::store) Files::WriteInt(Fi->R, C->nr);
    else Files::ReadInt(Fi->R, C->nr);
    Cards::StackHandler(C, M);
  } else if (auto* Cp = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ColumnDesc>(C, *Cp, [&](ColumnDesc* copy) {
      copy->nr = C->nr;
      copy->selected = C->selected;
      Cards::CopyStack(*Cp, C, copy);
    });
  } else {
    Cards::StackHandler(C, M);
  }
}

void PanelHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* P = AS<Panel>(obj);
  if (P == nullptr) return;
  if (auto* S = AS<SetSelectMsg*>(&M)) {
    // The message is broadcast, so panels that don't hold the stack must ignore it.
    if (!Panels::IsChild(P, S->stack)) return;
    P->sel = S->sel;
    if (P->sel != nullptr && !Cards::IsEmpty(P->sel->cards)) P->card = *P->sel->cards->next;
  } else if (Cards::AnswerGen(M, "Freecell.NewPanel")) {
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<PanelDesc>(P, *C, [&](PanelDesc* copy) { CopyPanel(*C, P, copy); });
  } else {
    Panels::PanelHandler(P, M);
  }
}

// ---------------------------------------------------------------------------
// Generators, the game and the document

namespace {

constexpr INTEGER kPanelW = 430;

Objects::Object Build() {
  Objects::Object list = nullptr;
  // Only lends its ring as the deck; it isn't added to the list and never appears in the panel.
  auto* deck = AS<Stack>(Gadgets::CreateObject("Cards.NewStack"));
  if (deck == nullptr) return list;
  // Counts through the suits: k = 27 gives suit 2 and number 1.
  for (INTEGER k = 0; k < 52; ++k) Cards::AppendCard(deck->cards, Cards::NewCard(k / 13, k % 13, true));
  Cards::Shuffle(deck->cards);
  for (INTEGER j = 0; j < 4; ++j) Cards::AddStack("Freecell.NewTemp", I16(52 * j), -73, list);
  for (INTEGER j = 0; j < 4; ++j) Cards::AddStack("Freecell.NewDepot", I16(kPanelW - 56 - 52 * j), -73, list);
  for (INTEGER i = 1; i <= 8; ++i) {
    auto* C = AS<Column>(Cards::AddStack("Freecell.NewColumn", I16(4 + 52 * (i - 1)), -271, list));
    if (C == nullptr) continue;
    // Four columns of 7 and four of 6 use up the 52 cards. nr is kept in the column for later
    // deals.
    C->nr = i <= 4 ? 7 : 6;
    Cards::Deal(deck->cards, C, C->nr, true);
  }
  return list;
}

const Cards::GameDesc kGame = {"Freecell.NewDoc",
                               "Icons2.Freecell",
                               "Cards.Undo[Undo] Freecell.New[New] Desktops.StoreDoc[Store]",
                               "Freecell.NewPanel",
                               kPanelW,
                               272,
                               3,
                               -271,
                               &Build};

}  // namespace

// tempMethods is passed by reference, so it is read only after Body has filled it; by value it
// would still be null on the first call.
void NewTemp() { Cards::MakeGameStack<TempDesc>(&Body, &TempHandler, tempMethods); }

void NewDepot() { Cards::MakeGameStack<DepotDesc>(&Body, &DepotHandler, depotMethods); }

void NewColumn() { Cards::MakeGameStack<ColumnDesc>(&Body, &ColumnHandler, columnMethods)->H = kColumnH; }

void NewPanel() {
  Body();
  auto* P = new PanelDesc();
  Panels::InitPanel(P);
  P->handle = &PanelHandler;
  P->sel = nullptr;
  P->count = 0;
  Objects::NewObj = P;
}

void LoadDocument(Documents::Document D) { Cards::LoadGame(D, &kGame); }

void StoreDocument(Documents::Document D) { Cards::StoreGame(D, &kGame); }

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) { Cards::GameDocHandler(obj, M, &kGame); }

void NewDoc() {
  Body();
  Cards::NewGameDoc(&kGame, &DocHandler, &LoadDocument, &StoreDocument);
}

// A new deal also drops the selection, so that no move is made from a
// selection that no longer matches its stack.
void StartGame(Display::Frame F) {
  if (auto* P = AS<Panel>(F)) {
    P->sel = nullptr;
    P->count = 0;
    for (Display::Frame f = P->dsc; f != nullptr; f = f->next)
      if (auto* S = AS<Stack>(f)) Deselect(S);
  }
  Cards::Card cards = Cards::CollectShuffled(F);
  DistributeMsg D{};
  D.cards = cards;
  Cards::ToStacks(F, D);
}

void New() {
  if (Display::Frame P = Cards::CurrentPanel()) StartGame(P);
}

void Body() {
  if (done) return;
  // Set before the work begins, so that a nested call returns at once.
  done = true;
  Cards::Body();
  Out::String("Freecell, the Tavlin card games V 1.0");
  Out::Ln();
  // Rows are empty columns 0..4, entries within a row free cells 0..4.
  static const INTEGER table[5][5] = {{1, 2, 3, 4, 5},
                                      {2, 4, 6, 8, 10},
                                      {4, 8, 12, 13, 13},
                                      {7, 12, 13, 13, 13},
                                      {11, 13, 13, 13, 13}};
  for (int c = 0; c < 5; ++c)
    for (int t = 0; t < 5; ++t) rowSize[c][t] = table[c][t];
  // Cards::Body, called above, must come first, because the default operations are taken from
  // here.
  Cards::MethodBlock d = Cards::methods;
  // Filled by position in the order of the fields; the leading {} is the base class.
  tempMethods = new Cards::MethodBlockDesc{
      {}, d->canDrop, d->dropCard, &TempMoveCard, &UndoMove, &DrawTemp, &TrackTemp};
  depotMethods = new Cards::MethodBlockDesc{
      {}, d->canDrop, d->dropCard, d->moveCard, d->undoMove, d->drawStack, &TrackDepot};
  columnMethods = new Cards::MethodBlockDesc{
      {}, d->canDrop, d->dropCard, &ColumnMoveCard, &UndoMove, &DrawColumn, &TrackColumn};
}

namespace {
// Holds only the procedures that make an object. New deals a game in the current panel and so
// appears only among the commands; a further generator belongs in both tables.
const char* const generators[] = {"NewTemp", "NewDepot", "NewColumn", "NewPanel", "NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewTemp", &NewTemp},   {"NewDepot", &NewDepot}, {"NewColumn", &NewColumn},
                                   {"NewPanel", &NewPanel}, {"NewDoc", &NewDoc},     {"New", &New}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace Freecell
