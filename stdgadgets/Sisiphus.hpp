// The animated icon: a gadget that plays a loop of 62 by 64 black-and-white
// figures loaded once from "Sisiphus.Data", one step per tick of a background
// task, and whose middle click starts a screen saver in which the figure walks
// across the blackened screen column until a key is typed.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "texts/Tavlin.hpp"

namespace Sisiphus {

constexpr int Rows = 64;        // rows of a figure, the bottom one first
constexpr int HalfWidth = 31;   // columns of one half of a figure
constexpr int MaxFigures = 64;  // figures the table holds
constexpr LONGINT Magic = 753;  // the first number of the data file
constexpr INTEGER Side = 52;    // width and height of a new icon
constexpr LONGINT TickMs = 100; // milliseconds between two figures

// One half of a figure: its rows (bits 0 to 30 used) and the pattern made of them.
struct Icon {
  Display::Pattern pat = nullptr;
  SET row[Rows] = {};
};

struct FrameDesc : Gadgets::FrameDesc {
  INTEGER col = 0;  // background colour
  LONGINT age = 0;  // animation counter; the figure shown is age MOD N
};
using Frame = FrameDesc*;

// Broadcast by the task: every visible, unselected icon shows its next figure.
struct NotifyMsg : Display::FrameMsg {};
// Sets the selected icons back to the first figure.
struct SyncMsg : Display::FrameMsg {};

extern Icon Fig[2 * MaxFigures];
extern LONGINT N;
extern Tavlin::Task Task;

void FrameHandler(Objects::Object F, Objects::ObjMsg& M);
void FrameAttr(Frame F, Objects::AttrMsg& M);
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F1);
void RestoreFrame(Frame F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void Print(Frame F, Display::DisplayMsg& M);
void Draw(Display3::Mask R, LONGINT figure, INTEGER x, INTEGER y, INTEGER col);
INTEGER P(LONGINT v);
void LoadFig(const char* name);
void Step(Tavlin::Task me);
void SaveScreen(INTEGER x, INTEGER y, SET keys, INTEGER col, LONGINT& age);
void HotSpot(INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER cx, INTEGER cy);

// Commands.
void EmptyFig();
void New();
void Sync();
void Cleanup();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Sisiphus
