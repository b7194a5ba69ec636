// Tetris: the falling-blocks game. Seven figures of four blocks fall into a
// well ten places wide and twenty rows high; the player moves, rotates and
// drops them, full rows disappear and the game ends when a new figure finds
// no room. One non-visual field holds the whole game; the well view, the
// preview, the score table and two buttons are children of the document's
// main panel and follow the field's messages. A timer task per field makes
// the figure fall.
#pragma once

#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/TextFields.hpp"
#include "texts/Tavlin.hpp"

namespace Tetris {

constexpr int figures = 7, rotations = 4, levels = 10, scoreRows = 5;
constexpr int potRows = 24, potCols = 18;   // the pot: rows from the bottom, places from the left
constexpr int wellLeft = 4, wellRight = 13, wellBottom = 4;
constexpr CHAR wall = '$', empty = '-';
constexpr INTEGER docW = 385, docH = 215;

using Line = char[5];
using Shape = Line[4];           // line 0 is the top line of the 4 x 4 box
using Pot = char[potRows][potCols + 1];

struct Score {
  char name[32] = {};
  LONGINT score = 0;
  INTEGER level = 0;  // 0..9, shown as level + 1
  INTEGER rows = 0;
};

struct FieldDesc;
using Field = FieldDesc*;

struct TimerDesc : Tavlin::TaskDesc {
  Field field = nullptr;
  LONGINT due = 0;           // when the figure falls next
  TimerDesc* link = nullptr;  // the next timer of the list timers
};
using Timer = TimerDesc*;

struct FieldDesc : Gadgets::ObjDesc {
  Score table[scoreRows];
  SHORTINT fig = 0, nextFig = 0, rot = 0, row = 0, col = 0;
  SHORTINT cur = 4;     // the running game's row of the table
  SHORTINT factor = 1;  // 1, or 2 while the preview is hidden
  INTEGER interval = 0;  // fall interval in ms; -1 while a drop is in progress
  INTEGER count = 0;     // figures dealt in this game
  BOOLEAN focus = false, running = false, preview = false, pause = false;
  LONGINT levelStart = 0, pauseStart = -1;
  Timer timer = nullptr;
  Pot pot = {};
};

// How the falling figure changed.
constexpr INTEGER entered = 0, moved = 1, fell = 2, removedEnd = 3, removedEntered = 4;
struct FigureMsg : Display::FrameMsg {
  Field model = nullptr;
  INTEGER id = 0;  // entered, moved, fell, removedEnd, removedEntered
  SHORTINT fig = 0, rot = 0, row = 0, col = 0, newRot = 0, newRow = 0, newCol = 0;
  // After removing rows: the highest row they may have changed (rows above
  // it were empty and stay empty).
  INTEGER changedTop = potRows - 1;
};

// The running game reached a level: the main panel changes its backdrop.
struct BackdropMsg : Display::FrameMsg {
  Field model = nullptr;
  INTEGER level = 0;
};

// The well view and the preview.
struct FrameDesc : Panels::PanelDesc {
  INTEGER size = 0;        // side of one block in pixels
  BOOLEAN hidden = false;  // the well shows empty while the game is paused
};
using Frame = FrameDesc*;

// One cell of the score table.
struct ScoreFieldDesc : TextFields::TextFieldDesc {
  INTEGER line = -1;   // -1 the headings, 0..4 the rows
  INTEGER offset = 0;  // its column's distance from the table's left
};
using ScoreField = ScoreFieldDesc*;

// The main panel's new place and size, sent to every child on a resize.
struct AlignMsg : Objects::ObjMsg {
  INTEGER X = 0, Y = 0, W = 0, H = 0;
};

extern Shape figure[figures][rotations];
extern SHORTINT color[figures], xofs[figures], yofs[figures];
extern INTEGER delay[levels];
extern char backdrop[levels][32];
extern Pot clrpot;
extern Timer timers;  // the timers in the task ring, newest first

// The field and its rules.
void InitPot(Pot pot);
INTEGER CheckPot(Pot pot);
BOOLEAN MatchFigure(Field F, const Shape& shape, INTEGER col, INTEGER row);
void SetFigure(Field F, const Shape& shape, INTEGER col, INTEGER row, CHAR ch);
void FieldFigure(Field F, BOOLEAN on);
void ResetScore(Score& s);
void ResetField(Field F);
void NextFigure(Field F);
BOOLEAN Move(Field F, CHAR ch);
void Drop(Field F);
void IncScore(Field F, LONGINT a, LONGINT b);
void IncRows(Field F, INTEGER n);
void IncLevel(Field F);
void TimerHandler(Tavlin::Task me);
void RemoveTimer(Timer t);
void FieldAttr(Field F, Objects::AttrMsg& M);
void FieldFile(Field F, Objects::FileMsg& M);
void FieldHandler(Objects::Object obj, Objects::ObjMsg& M);

// Views.
Field Model(Display::Frame F);
BOOLEAN OtherFrame(Display::Frame F, Objects::ObjMsg& M);
INTEGER PX(Frame F, INTEGER x, INTEGER a, INTEGER b);
INTEGER PY(Frame F, INTEGER y, INTEGER a, INTEGER b);
void UpdSelection(Display3::Mask mask, SET state, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void DrawBlock(Frame F, INTEGER colour, INTEGER x, INTEGER y);
void DrawLine(Frame F, const char* line, INTEGER x, INTEGER y, INTEGER r);
void DrawPot(Frame F, INTEGER x, INTEGER y, const Pot pot);
// The rows of the well from its bottom up to row top.
void DrawPotRows(Frame F, INTEGER x, INTEGER y, const Pot pot, INTEGER top);
void DrawFigure(Frame F, const Shape& shape, INTEGER x, INTEGER y, INTEGER colour, INTEGER col, INTEGER row);
void DrawDrop(Frame F, const Shape& shape, INTEGER x, INTEGER y, INTEGER colour, INTEGER col, INTEGER row);
void DrawPreview(Frame F, const Shape& shape, INTEGER xofs, INTEGER yofs, INTEGER colour);
void PotHandler(Objects::Object obj, Objects::ObjMsg& M);
void PreviewHandler(Objects::Object obj, Objects::ObjMsg& M);
void ScoreHandler(Objects::Object obj, Objects::ObjMsg& M);
void PreviewButtonHandler(Objects::Object obj, Objects::ObjMsg& M);
void PauseButtonHandler(Objects::Object obj, Objects::ObjMsg& M);
void MainHandler(Objects::Object obj, Objects::ObjMsg& M);

// The document.
void DocHandler(Objects::Object obj, Objects::ObjMsg& M);
void LoadDocument(Documents::Document D);
void OldDocument(Files::File f, Documents::Document D, Display::Frame& main);
void NewDocument(Documents::Document D, Display::Frame& main);
void StoreDocument(Documents::Document D);
Objects::Object ScoreArray(Field field);

// Generators and commands.
void NewField();
void NewView();
void NewPreview();
void NewScoreField();
void NewPreviewButton();
void NewPauseButton();
void NewDoc();
void NewGame();
void Delay();
void Backdrop();
void StopTimers();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Tetris
