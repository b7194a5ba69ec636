// Cards: the library of the card games. Cards lie in rings closed by a
// sentinel; a stack gadget shows one ring, stores and copies it, and leaves
// its rules, moves, drawing and mouse tracking to a method block shared by all
// stacks of one kind. Every move is recorded on a stack with a number that
// grows with each move, so that an undo of the whole document takes back the
// latest move of all stacks. Also the shuffle, the card images of "Cards.Pict",
// the moves and the document shell the three games share, and the reader of
// the document header of every game.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Messages.hpp"
#include "texts/Tavlin.hpp"

namespace Cards {

constexpr INTEGER cardW = 50, cardH = 68;  // one card, and one cell of "Cards.Pict"
constexpr INTEGER designs = 9;             // card backs 0..8 in the bottom row
constexpr LONGINT seedMax = 2147483646;    // the generator's seed stays in 1..seedMax

struct CardDesc;
using Card = CardDesc*;

struct CardDesc : gc {
  Card next = nullptr;  // toward the bottom; from the sentinel the top card
  Card prev = nullptr;  // toward the top; from the sentinel the bottom card
  INTEGER suit = -1;    // 0..3; -1 in a sentinel
  INTEGER number = -1;  // 0 ace .. 12 king; -1 in a sentinel
  BOOLEAN faceUp = false;
};

struct MoveDesc;
using Move = MoveDesc*;
struct MethodBlockDesc;
using MethodBlock = MethodBlockDesc*;
struct StackDesc;
using Stack = StackDesc*;

struct MoveDesc : gc {
  virtual ~MoveDesc() = default;
  Move next = nullptr;  // the next older move
  LONGINT time = 0;     // the move's number: later moves have larger numbers
};

struct SimpleMoveDesc : MoveDesc {
  Stack to = nullptr;   // where the pile went
  Card card = nullptr;  // its deepest card
};

struct StackDesc : Gadgets::FrameDesc {
  Move moves = nullptr;  // newest first
  Card cards = nullptr;  // the sentinel of the ring
  MethodBlock methods = nullptr;
  INTEGER background = 0;  // the back design, 0..8
};

using DrawProc = void (*)(INTEGER x, INTEGER y, Card card);

struct MethodBlockDesc : gc {
  BOOLEAN (*canDrop)(Stack S, Card card);
  void (*dropCard)(Stack S, Card card);
  void (*moveCard)(Stack from, Stack to, Card card, BOOLEAN undo);
  void (*undoMove)(Stack S, Move move);
  void (*drawStack)(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
  void (*trackMouse)(Stack S, Tavlin::InputMsg& M);
};

struct UndoMsg : Display::FrameMsg {
  LONGINT time = -1;
  Stack stack = nullptr;
};

struct BGMsg : Display::FrameMsg {
  INTEGER background = 0;
};

struct CollectMsg : Display::FrameMsg {
  Card cards = nullptr;
};

extern MethodBlock methods;
extern LONGINT seed;
extern Pictures::Picture cardPicts;
// Set by a stack whose stored data could not be read; a game that loads a
// document clears it first and deals a new game when it was set.
extern BOOLEAN damaged;

// Cards and rings.
Card NewCard(INTEGER suit, INTEGER number, BOOLEAN faceUp);
Card CloneCard(Card card);
Card NewTail();
BOOLEAN IsEmpty(Card sentinel);
void RemoveCard(Card sentinel, Card card);
void AppendCard(Card sentinel, Card card);
INTEGER CountCards(Card sentinel);
// The card k places below the top (0 the top card), or none.
Card NthCard(Card sentinel, INTEGER k);
void WriteCard(Files::Rider& R, Card card);
void ReadCard(Files::Rider& R, Card& card);
// A card read from stored data: ReadCard, with suit and number in range.
BOOLEAN ValidCard(Card card);

// Moves and undo.
void AppendMove(Stack S, Move move);
void ClearMoves(Stack S);

// Random order.
INTEGER Random(INTEGER n);
void Shuffle(Card sentinel);

// Drawing.
void DrawCard(Display3::Mask M, Card card, INTEGER x, INTEGER ytop, INTEGER w, INTEGER h,
              INTEGER design);
void DrawEmpty(Display3::Mask M, INTEGER x, INTEGER ytop);
void DrawSelected(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
// The strips of a fanned column: face-down cards down pixels high, face-up
// ones up pixels, narrowed (never below 1) so that the top card stays whole
// within h.
void StripHeights(Card sentinel, INTEGER h, INTEGER& down, INTEGER& up);
// Draws a column of overlapping cards downward from the frame's top and
// answers topY, the parent y of the top card's upper edge; the selection is
// the caller's to paint.
void DrawFanned(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER down,
                INTEGER up, INTEGER& topY);
// The deepest card of the pile pointed at by the mouse at screen height Y on
// a fanned column whose top card's upper edge is at top: one card further down
// for every strip of height up the mouse lies above that edge, at most span.
Card PointedCard(Stack S, INTEGER Y, INTEGER top, INTEGER up, INTEGER span);

// The outline of a dragged pile whose deepest card is card, its lower edge at
// (x, y): 55 pixels of the card's lower part and a 13-pixel band for each card,
// drawn inverted so that drawing it twice removes it.
void DrawPileOutline(INTEGER x, INTEGER y, Card card);

// The default operations.
BOOLEAN CanDropCard(Stack S, Card card);
void DropCard(Stack S, Card card);
void MoveCard(Stack from, Stack to, Card card, BOOLEAN undo);
void UndoMove(Stack S, Move move);
void DrawStack(Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void TrackMouse(Stack S, Tavlin::InputMsg& M);

// Mouse.
void TrackMove(Tavlin::InputMsg& M, INTEGER x, INTEGER y, Stack from, Card card, DrawProc draw,
               DrawProc erase);
void WaitMouseRelease(Tavlin::InputMsg& M);

// Stacks.
void InitStack(Stack S);
void NewStack();
void CopyStack(Objects::CopyMsg& M, Stack from, Stack to);
void StackHandler(Objects::Object obj, Objects::ObjMsg& M);
// Sends M to the panel P with result -1, so that every stack takes it.
void ToStacks(Objects::Object P, Display::FrameMsg& M);
// Takes every card of the panel's stacks into one ring and shuffles it.
Card CollectShuffled(Objects::Object P);

// A new stack of a game's own kind, with its handler and methods, made the
// generator's object.
template <typename Desc>
Desc* MakeStack(Objects::Handler handle, MethodBlock methods) {
  auto* S = new Desc();
  InitStack(S);
  S->handle = handle;
  S->methods = methods;
  Objects::NewObj = S;
  return S;
}

// MakeStack after the game's module is up, so that its methods are made.
template <typename Desc>
Desc* MakeGameStack(PROC body, Objects::Handler handle, const MethodBlock& methods) {
  body();
  return MakeStack<Desc>(handle, methods);
}

// Answers the attribute "Gen" with gen; false for any other message.
BOOLEAN AnswerGen(Objects::ObjMsg& M, const char* gen);

// The handler of a game's stack that holds nothing but its cards: "Gen" is
// gen, a copy is a Desc, the rest goes to StackHandler.
template <typename Desc>
void CardsOnlyHandler(Stack S, Objects::ObjMsg& M, const char* gen) {
  if (AnswerGen(M, gen)) return;
  if (auto* C = AS<Objects::CopyMsg*>(&M))
    Messages::CopyOnce<Desc>(S, *C, [&](Desc* copy) { CopyStack(*C, S, copy); });
  else
    StackHandler(S, M);
}

// Deals the n top cards of ring, or all when fewer are left, onto S as one
// pile; the top card is turned face up, or every dealt card when allUp.
void Deal(Card ring, Stack S, INTEGER n, BOOLEAN allUp);
// Puts every card of ring onto S in their order.
void TakeAll(Stack S, Card ring);

// Offers card with a game's fit message (fields card and stack) to the stacks
// of the panel the mouse is in and moves the pile from from onto the stack
// that takes it; then waits for the keys to be released.
template <typename FitMsg>
void DropOnFittingStack(Tavlin::InputMsg& M, Card card, Stack from) {
  FitMsg F{};
  F.card = card;
  F.stack = nullptr;
  ToStacks(M.dlink, F);
  if (F.stack != nullptr) from->methods->moveCard(from, F.stack, card, false);
  WaitMouseRelease(M);
}

// A new game of a patience with a talon: every card is collected and
// shuffled, the columns are dealt, the talon takes what is left.
template <typename DistributeMsg, typename TakeCardMsg>
void DealWithTalon(Display::Frame P) {
  Card cards = CollectShuffled(P);
  DistributeMsg D{};
  D.cards = cards;
  ToStacks(P, D);
  TakeCardMsg T{};
  T.cards = cards;
  ToStacks(P, T);
}

// The document shell of a card game.
struct GameDesc {
  const char* gen;       // the document generator
  const char* icon;
  const char* menu;
  const char* panelGen;
  INTEGER W, H;          // the panel's size before the stacks are placed
  INTEGER u, v;          // where the stacks' bounding box goes
  // Makes the stacks of a new game, chained through slink, front first.
  Objects::Object (*build)();
};
using Game = const GameDesc*;

void InitGameDoc(Documents::Document D, Game G, Objects::Handler handle, Documents::LoadProc load,
                 Documents::LoadProc store);
// A new document of the game, made the generator's object.
void NewGameDoc(Game G, Objects::Handler handle, Documents::LoadProc load, Documents::LoadProc store);
Display::Frame NewGame(Game G);
void LoadGame(Documents::Document D, Game G);
void StoreGame(Documents::Document D, Game G);
// Writes the file of the document D with its main gadget: the header with the
// generator gen and, when there is one, a version text, then the library of
// the main gadget; the old file becomes "<name>.Bak" once the new one is
// complete. False when the file could not be written or registered.
BOOLEAN WriteGameFile(Documents::Document D, const char* gen, const char* version);
// The header of a game's document file up to its library: the generator, a
// version text or a reference to the main gadget where the game's kind of
// header has one, the document's place and size, and the byte after them,
// which begins the library.
constexpr INTEGER plainHeader = 0;    // generator, X, Y, W, H
constexpr INTEGER versionHeader = 1;  // generator, version, X, Y, W, H
constexpr INTEGER refHeader = 2;      // generator, X, Y, W, H, reference
struct GameHeader {
  char gen[64] = {};
  char version[32] = {};
  INTEGER X = 0, Y = 0, W = 0, H = 0;
  INTEGER ref = 0;
  CHAR next = 0;
};
// Reads the header of the kind given from the start of R. False for a file
// that is no document or ends within the header.
BOOLEAN ReadGameHeader(Files::Rider& R, INTEGER kind, GameHeader& h);
// Reads a header with a version text and gives D its place and size. False
// as ReadGameHeader, when no library follows, and, with "Unmatching" and the
// version logged, for a version other than version or older (none if null).
BOOLEAN ReadVersionedHeader(Files::Rider& R, const char* version, const char* older, Documents::Document D,
                            GameHeader& h);
// The object ref of the library of f that begins at R, or none when the
// library could not be read.
Objects::Object LoadGameObject(Files::File f, Files::Rider& R, INTEGER ref);
// A main gadget in place of one whose generator is missing: an empty area of
// W by H that keeps the stored object and stores it back as it came. Logs
// "Discarding " and the generator name.
Display::Frame KeepDummy(Objects::Dummy d, INTEGER W, INTEGER H);
// The handler steps the games share; false when M goes to Documents.Handler.
BOOLEAN GameDocMsg(Documents::Document D, Objects::ObjMsg& M, Game G);
// The document handler of a card game: GameDocMsg, else Documents.Handler.
void GameDocHandler(Objects::Object obj, Objects::ObjMsg& M, Game G);
// The main gadget of the current document, or none.
Display::Frame CurrentPanel();
// Makes a stack with the generator gen at (X, Y) and puts it in front of list.
Stack AddStack(const char* gen, INTEGER X, INTEGER Y, Objects::Object& list);

// Makes f, written in full, the file name; the old file becomes
// "<name>.Bak". False when the new file could not be registered.
BOOLEAN Commit(Files::File f, const char* name);

// Takes back the latest move of all stacks of the game panel P.
void UndoIn(Display::Frame P);

// Commands.
void SetBG();
void Undo();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Cards
