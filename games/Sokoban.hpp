// Sokoban: the box-pushing puzzle, played in one gadget. The man walks the
// board with the cursor keys and pushes boxes (never pulls them) until every
// box stands on a parking place; then the next level of "Sokoban.Data" is
// loaded at once. A status bar along the bottom shows the level, the steps,
// the seconds played and the player's name; the best result of each level
// is kept in "Sokoban.Score". The game is a document whose main gadget is
// the frame.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"
#include "texts/Tavlin.hpp"

namespace Sokoban {

// Cell codes: a cell's code is the sum of what it holds.
constexpr SHORTINT none = 0, floor = 1, wall = 2, park = 4, box = 8, boxOnPark = 12, man = 16,
                   manOnPark = 20;
constexpr INTEGER maxSize = 32;        // columns and rows of a level at most
constexpr INTEGER boardSize = maxSize + 2;  // with the border of walls
constexpr INTEGER cell = 16;           // pixels of a cell in a new frame
constexpr INTEGER nameLen = 32;        // the name and picture fields with their 0X
constexpr INTEGER version = 0;         // of the stored frame data
constexpr INTEGER scoreSize = 40;      // one record of the score file
constexpr CHAR takeBack = 'b';

extern INTEGER statusBarH;  // twice the height of the default font

struct TaskDesc;
using Task = TaskDesc*;
struct FrameDesc;
using Frame = FrameDesc*;

struct FrameDesc : Gadgets::FrameDesc {
  INTEGER level = 1;
  SHORTINT board[boardSize][boardSize] = {};  // [column x][row y], row 1 the top
  INTEGER manX = 0, manY = 0;
  INTEGER lastX = -1, lastY = -1;  // the man's cell before the last step; -1: none to take back
  INTEGER columns = 0, rows = 0;
  INTEGER moves = 0;  // steps in this level, take-backs included
  char backName[nameLen] = {}, wallName[nameLen] = {}, parkName[nameLen] = {};
  char player[nameLen] = {};
  Pictures::Picture backPict = nullptr, wallPict = nullptr, parkPict = nullptr;
  BOOLEAN running = false;   // takes keys; false: paused
  BOOLEAN editing = false;   // typed characters go into the name
  BOOLEAN finished = true;   // solved, or no level
  BOOLEAN lastPush = false;  // the last step pushed a box
  LONGINT start = 0;         // clock value at which elapsed would have been 0
  LONGINT elapsed = 0;       // milliseconds played in this level
  Task task = nullptr;       // the clock while it runs
};

// The one-second clock of a frame.
struct TaskDesc : Tavlin::TaskDesc {
  Frame frame = nullptr;
};

struct Pos {
  INTEGER x = 0, y = 0;
};

// Asks every view of the destination frame to redraw parts of itself; a view
// that redraws a status box sets res to -2.
struct UpdateMsg : Display::FrameMsg {
  BOOLEAN showName = false, showMoves = false, showTime = false;
  INTEGER n = -1;  // cells to redraw
  Pos cells[4];
};

// The board and its moves.
void LoadLevel(Frame F);
void MoveMan(Frame F, CHAR ch);
void CheckDone(Frame F);
void Restart();

// Display and messages.
void CalcSize(Frame F, INTEGER x, INTEGER y, INTEGER& bx, INTEGER& by, INTEGER& cw, INTEGER& ch);
void RestoreField(Frame F, INTEGER code, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void ShowStatus(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN level,
                BOOLEAN moves, BOOLEAN time, BOOLEAN name);
void Restore(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F1);
void Handle(Objects::Object obj, Objects::ObjMsg& M);

// Clock, scores and name.
void StartTask(Frame F);
void StopTask(Frame F);
void Timer(Tavlin::Task T);
void CheckScore(Frame F);
void ShowHighScores();
void Consume(Frame F, CHAR ch);
void UpdateName(Frame F);

// The document.
void DocHandler(Objects::Object obj, Objects::ObjMsg& M);
void LoadDoc(Documents::Document D);
void StoreDoc(Documents::Document D);

void NewFrame();
void NewDoc();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Sokoban
