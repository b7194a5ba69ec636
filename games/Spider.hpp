// Spider: a two-deck patience on the card library. Ten columns build runs of
// one suit downward, a talon deals one card face up onto every column, and
// eight depots each take one complete suit from king to ace at once; a card
// uncovered in a column turns face up by itself. The game is a document whose
// main gadget is a locked panel of nineteen stacks.
#pragma once

#include "games/Cards.hpp"

namespace Spider {

constexpr int maxColumns = 10;  // the columns a deal reaches

struct TalonDesc : Cards::StackDesc {};
struct DepotDesc : Cards::StackDesc {};

struct ColumnDesc : Cards::StackDesc {
  INTEGER topY = 0;       // parent y of the top card's upper edge, set when drawn
  INTEGER nr = 0;         // the cards of the first deal, 4 or 5
  BOOLEAN dealAll = true; // the next deal gives nr cards instead of one
};
using Column = ColumnDesc*;

struct SimpleMoveDesc : Cards::SimpleMoveDesc {
  BOOLEAN flipped = false;  // the uncovered card was turned up, or the column emptied
};

struct DistribMoveDesc : Cards::MoveDesc {
  Column columns[maxColumns] = {};  // in the order they received their card
};

struct FitMsg : Display::FrameMsg {
  Cards::Card card = nullptr;
  Cards::Stack stack = nullptr;
};
struct CanDistrMsg : Display::FrameMsg {
  BOOLEAN ok = true;
  BOOLEAN clean = true;
};
struct DistributeMsg : Display::FrameMsg {
  Cards::Card cards = nullptr;
  Column columns[maxColumns] = {};
  INTEGER count = 0;
};
struct TakeCardMsg : Display::FrameMsg {
  Cards::Card cards = nullptr;
};

extern Cards::MethodBlock talonMethods, depotMethods, columnMethods;

BOOLEAN CanDropColumn(Cards::Stack S, Cards::Card card);
BOOLEAN DepotCanDrop(Cards::Stack S, Cards::Card card);
void ColumnMoveCard(Cards::Stack from, Cards::Stack to, Cards::Card card, BOOLEAN undo);
void ColumnUndoMove(Cards::Stack S, Cards::Move move);
void TalonUndoMove(Cards::Stack S, Cards::Move move);
void DrawColumn(Cards::Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void TrackTalon(Cards::Stack S, Tavlin::InputMsg& M);
void TrackColumn(Cards::Stack S, Tavlin::InputMsg& M);

void TalonHandler(Objects::Object obj, Objects::ObjMsg& M);
void DepotHandler(Objects::Object obj, Objects::ObjMsg& M);
void ColumnHandler(Objects::Object obj, Objects::ObjMsg& M);
void DocHandler(Objects::Object obj, Objects::ObjMsg& M);
void LoadDocument(Documents::Document D);
void StoreDocument(Documents::Document D);
void StartGame(Display::Frame P);

void NewTalon();
void NewDepot();
void NewColumn();
void NewDoc();
void New();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Spider
