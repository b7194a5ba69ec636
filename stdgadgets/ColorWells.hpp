// Colour wells: small squares that show one palette colour and hand it on.
// The left key chooses the colour from a popup grid of the 256 palette
// colours; the middle key runs "Cmd", or, with a right-key interclick,
// carries the colour to the gadget under the mouse (into its "Color", or the
// attribute the well names in "TargetAttr"); a gadget dropped onto the well
// gives it its colour. A well with a model keeps its colour in the model's
// attribute named by "Field" ("Value" by default).
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "texts/Tavlin.hpp"

namespace ColorWells {

struct ColorWellDesc : Gadgets::FrameDesc {
  INTEGER col = 0;  // the palette index shown
};
using ColorWell = ColorWellDesc*;

constexpr INTEGER wellSize = 20;
constexpr LONGINT version = 1;  // of the stored data
// The popup grid: 16 by 16 cells of 6 pixels in a block of 102 pixels.
constexpr INTEGER cell = 6, gridSide = 96, blockSide = 102;

extern Tavlin::Marker DragColor;  // shown while a colour is carried
extern Display::Pattern FGPattern, BGPattern;

void NewColorWell();
void InitColorWell(ColorWell F, INTEGER col);
void Copy(Objects::CopyMsg& M, ColorWell from, ColorWell to);
void Field(ColorWell F, char* name, int cap);
void SetModel(ColorWell F);
void UpdateModel(ColorWell F);
void HandleAttr(ColorWell F, Objects::AttrMsg& M);
void Restore(ColorWell F, INTEGER x, INTEGER y, Display3::Mask R);
void DisplayWell(ColorWell F, INTEGER x, INTEGER y, Display::DisplayMsg& M);
void TrackMiddle(ColorWell F, INTEGER x, INTEGER y, Tavlin::InputMsg& M);
void TrackColor(ColorWell F, INTEGER x, INTEGER y, Tavlin::InputMsg& M);
// Where TrackColor puts the grid for the mouse at (X, Y) and the colour col
// in the usable area (L, B, W, H): the grid's corner X0, Y0 and the saved
// block's corner bx, by.
void GridPlace(INTEGER X, INTEGER Y, INTEGER col, INTEGER L, INTEGER B, INTEGER W, INTEGER H,
               INTEGER& X0, INTEGER& Y0, INTEGER& bx, INTEGER& by);
void DrawMarker(INTEGER x, INTEGER y);
void FadeMarker(INTEGER x, INTEGER y);
void Handle(Objects::Object F, Objects::ObjMsg& M);

void InitMarker();  // command

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace ColorWells
