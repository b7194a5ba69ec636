// Shanghai: the tile-matching solitaire. 144 tiles lie in five layers; the
// player removes pairs of matching tiles that are free (nothing lies on them
// and they are open to the left or to the right) until the board is empty or
// no free pair is left. The game is a document whose main gadget is the
// board; a stored game deals anew when it is opened.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "texts/Tavlin.hpp"

namespace Shanghai {

constexpr INTEGER nofTiles = 144;      // tiles 1..144; 0 stands for none
constexpr INTEGER noTile = 145;     // what the finders answer for none
constexpr INTEGER tileSize = 64;
constexpr INTEGER frameW = 966, frameH = 518;
constexpr INTEGER boardW = 960, boardH = 512;
constexpr INTEGER firstFace = 32, lastFace = 73;
constexpr INTEGER lastPairFace = 65;  // faces up to here match their equals only
constexpr INTEGER flashColour = 12;
constexpr LONGINT flashMs = 1000;

extern LONGINT seed;         // the generator's state, 1..2147483646
extern LONGINT DoubleClick;  // milliseconds
extern Fonts::Font faceFnt, textFnt;
extern Texts::Writer W;

struct Tile {
  INTEGER x = 0, y = 0;  // lower left corner relative to the board origin
  INTEGER left = 0, right = 0, above = 0;
  INTEGER face = 0;
  INTEGER colour = 0;
  BOOLEAN present = false;
};

struct FrameDesc : Gadgets::FrameDesc {
  LONGINT lastClick = 0;
  INTEGER count = 0;  // tiles on the board
  INTEGER first = 0, second = 0;
  BOOLEAN over = false;
  INTEGER removed[nofTiles] = {};  // removed[count], removed[count + 1]: the pair removed last
  Tile tiles[nofTiles + 1];
};
using Frame = FrameDesc*;

// Asks a frame to put its last removed pair back.
struct UndoMsg : Display::FrameMsg {};

// The board and its rules.
void InitBoard(Frame F);
void NewGame(Frame F);
INTEGER Random(INTEGER n);
BOOLEAN IsFree(Frame F, INTEGER t);
INTEGER FindTile(Frame F, INTEGER x0, INTEGER y0, INTEGER X, INTEGER Y);
INTEGER GetTile(Frame F, INTEGER x0, INTEGER y0, INTEGER X, INTEGER Y);
BOOLEAN IsSame(INTEGER a, INTEGER b);
void FindSame(Frame F, INTEGER t, INTEGER (&list)[4], INTEGER& n);
BOOLEAN IsOver(Frame F);

// Drawing and the mouse.
void DrawTile(Display3::Mask M, INTEGER colour, INTEGER x0, INTEGER y0, const Tile& tile);
void DrawCount(Display3::Mask M, INTEGER x0, INTEGER y0, INTEGER n);
void DrawGameOver(Frame F, Display3::Mask M, INTEGER x0, INTEGER y0);
void FlashTiles(Frame F, Display3::Mask M, INTEGER x0, INTEGER y0, INTEGER (&list)[4], INTEGER n);
void RemoveTiles(Frame F, Display3::Mask M, INTEGER x0, INTEGER y0);
void Restore(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void Track(Frame F, Tavlin::InputMsg& M);
void Print(Frame F, Display::DisplayMsg& M);
void Attributes(Frame F, Objects::AttrMsg& M);
void Copy(Objects::CopyMsg& M, Frame F, Frame F1);
void Handler(Objects::Object obj, Objects::ObjMsg& M);
void Init(Frame F);

// The document.
void DocHandler(Objects::Object obj, Objects::ObjMsg& M);
void Load(Documents::Document D);
void Store(Documents::Document D);

void New();
void NewDoc();
void Start();
void Undo();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Shanghai
