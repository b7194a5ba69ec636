// The commands of the graphics editor: opening a graph in a viewer, storing
// it with a backup, printing graphs, the line width, colour, width and font
// of the selection, a frame's background and grid, and the macro commands.
#pragma once

#include "editors/GraphicFrames.hpp"
#include "kernel/Lang.hpp"
#include "texts/Texts.hpp"
#include "texts/Viewers.hpp"

namespace Draw {

extern INTEGER BackCol;  // background of new graph frames
extern Texts::Writer W;

// The graphic frame of a viewer: a menu viewer whose main frame shows a
// graph; nullptr for any other.
GraphicFrames::Frame MainFrame(Viewers::Viewer V);

void Open();
void Delete();
void SetWidth();
void ChangeColor();
void ChangeWidth();
void ChangeFont();
void ChangeBackgroundColor();
void ToggleTicks();
void Store();
void Print();
void Macro();
void OpenMacro();
void MakeMacro();
void LoadLibrary();
void StoreLibrary();

void Body();
PROC Commands(const char* name);

}  // namespace Draw
