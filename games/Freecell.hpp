// Freecell: a free-cell patience on the card library, played by selection.
// All 52 cards lie face up in eight columns; four free cells hold one card
// each and four depots are built up by suit from the ace. A click selects a
// free cell or a column, a click on another stack moves cards there; a run
// moves as a whole up to a limit set by the empty cells and columns. The game
// is a document whose main gadget is a locked panel of sixteen stacks.
#pragma once

#include "gadgets/Panels.hpp"
#include "games/Cards.hpp"

namespace Freecell {

struct TempDesc : Cards::StackDesc {
  BOOLEAN selected = false;
};
using Temp = TempDesc*;

struct DepotDesc : Cards::StackDesc {};

struct ColumnDesc : Cards::StackDesc {
  INTEGER topY = 0;  // parent y of the top card's upper edge, set when drawn
  INTEGER nr = 0;    // the cards it receives in a deal, 7 or 6
  BOOLEAN selected = false;
};
using Column = ColumnDesc*;

struct PanelDesc : Panels::PanelDesc {
  Cards::Stack sel = nullptr;  // the selected free cell or column
  INTEGER count = 0;           // the cards of its movable run
  Cards::CardDesc card;        // its top card when it was selected
};
using Panel = PanelDesc*;

struct FreeMsg : Display::FrameMsg {
  INTEGER temps = 0, columns = 0;
};
struct FitMsg : Display::FrameMsg {
  Cards::Card card = nullptr;
  Cards::Stack stack = nullptr;
};
struct SetSelectMsg : Display::FrameMsg {
  Cards::Stack stack = nullptr;
  Cards::Stack sel = nullptr;
};
struct DistributeMsg : Display::FrameMsg {
  Cards::Card cards = nullptr;
};

extern Cards::MethodBlock tempMethods, depotMethods, columnMethods;
// The most cards moved at once, by [empty columns][empty free cells].
extern INTEGER rowSize[5][5];

INTEGER GetRowSize(INTEGER columns, INTEGER temps);

void TempMoveCard(Cards::Stack from, Cards::Stack to, Cards::Card card, BOOLEAN undo);
void ColumnMoveCard(Cards::Stack from, Cards::Stack to, Cards::Card card, BOOLEAN undo);
// The undo of the free cells and columns: the default undo, and a stack that
// was selected loses its selection, since its top card changes.
void UndoMove(Cards::Stack S, Cards::Move move);
void DrawTemp(Cards::Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void DrawColumn(Cards::Stack S, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void TrackTemp(Cards::Stack S, Tavlin::InputMsg& M);
void TrackDepot(Cards::Stack S, Tavlin::InputMsg& M);
void TrackColumn(Cards::Stack S, Tavlin::InputMsg& M);
void WaitMouseRelease(Tavlin::InputMsg& M);

void TempHandler(Objects::Object obj, Objects::ObjMsg& M);
void DepotHandler(Objects::Object obj, Objects::ObjMsg& M);
void ColumnHandler(Objects::Object obj, Objects::ObjMsg& M);
void PanelHandler(Objects::Object obj, Objects::ObjMsg& M);
void DocHandler(Objects::Object obj, Objects::ObjMsg& M);
void LoadDocument(Documents::Document D);
void StoreDocument(Documents::Document D);
void StartGame(Display::Frame P);

void NewTemp();
void NewDepot();
void NewColumn();
void NewPanel();
void NewDoc();
void New();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Freecell
