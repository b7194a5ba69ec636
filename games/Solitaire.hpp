// Solitaire: a one-deck patience on the card library. A talon turns one to
// three cards at a time onto its waste, four depots are built up by suit from
// the ace, seven columns down in alternating colours; a face-down card on top
// of a column is turned up by a click. The game is a document whose main
// gadget is a locked panel of twelve stacks.
#pragma once

#include "games/Cards.hpp"

namespace Solitaire {

constexpr INTEGER maxGroups = 52;

struct TalonDesc : Cards::StackDesc {
  Cards::Card waste = nullptr;  // the sentinel of the turned-up cards
  SHORTINT counts[maxGroups] = {};  // cards of each draw group still on the waste
  INTEGER group = -1;               // the newest draw group, -1 when the waste is empty
  INTEGER drawNum = 3;              // cards turned up per draw, 1..3
};
using Talon = TalonDesc*;

struct DepotDesc : Cards::StackDesc {};

struct ColumnDesc : Cards::StackDesc {
  INTEGER topY = 0;  // parent y of the top card's upper edge, set when drawn
  INTEGER nr = 0;    // the column's number, the cards it receives in a deal
};
using Column = ColumnDesc*;

struct FlipMoveDesc : Cards::MoveDesc {};

struct SwapMoveDesc : Cards::MoveDesc {
  SHORTINT counts[maxGroups] = {};
  INTEGER group = -1;
};

struct FitMsg : Display::FrameMsg {
  Cards::Card card = nullptr;
  Cards::Stack stack = nullptr;
};
struct DistributeMsg : Display::FrameMsg {
  Cards::Card cards = nullptr;
};
struct TakeCardMsg : Display::FrameMsg {
  Cards::Card cards = nullptr;
};
struct SetDrawMsg : Display::FrameMsg {
  INTEGER drawNum = 3;
};

extern Cards::MethodBlock talonMethods, depotMethods, columnMethods;

BOOLEAN DepotCanDrop(Cards::Stack S, Cards::Card card);
BOOLEAN ColumnCanDrop(Cards::Stack S, Cards::Card card);
void TalonDrop(Cards::Stack S, Cards::Card card);
void TalonMove(Cards::Stack from, Cards::Stack to, Cards::Card card, BOOLEAN undo);
void TalonUndoMove(Cards::Stack S, Cards::Move move);
void ColumnUndoMove(Cards::Stack S, Cards::Move move);
void DrawTalon(Cards::Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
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
void SetDraw();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Solitaire
