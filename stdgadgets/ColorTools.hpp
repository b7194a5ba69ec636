// The colour picker: a small swatch of the palette. A middle-key press opens
// a larger grid of colour cells over the screen; releasing the key over a
// cell makes its colour the picker's "Col" and runs the picker's command, by
// default "ColorTools.ChangeColor #Col ~", which gives the colour to the
// newer of the gadget and the text selection. The cells show the entries of
// a colour map, the identity by default, set through "Colors".
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "texts/Tavlin.hpp"

namespace ColorTools {

constexpr int MapSize = 256;
constexpr LONGINT version = 2;  // of the stored data
constexpr INTEGER pickerSize = 36;

struct ColorPickerDesc : Gadgets::FrameDesc {
  char cmd[64] = {};
  INTEGER colors[MapSize] = {};  // the palette index shown in cell i
  INTEGER col = 0;               // the last colour picked
};
using ColorPicker = ColorPickerDesc*;

void NewColorPicker();
void InitColorPicker(ColorPicker F);
void CopyColorPicker(Objects::CopyMsg& M, ColorPicker from, ColorPicker to);
void ColorPickerAttr(ColorPicker F, Objects::AttrMsg& M);
void ColorPickerHandler(Objects::Object F, Objects::ObjMsg& M);
// The grid: columns and highest row index for the display's depth.
void GridSize(INTEGER& columns, INTEGER& highest);
void Grid(ColorPicker F, Display3::Mask R, INTEGER a, INTEGER x, INTEGER y);
void RestoreColorPicker(Display3::Mask R, ColorPicker F, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void PrintColorPicker(ColorPicker F, Display::DisplayMsg& M);
void PickColor(ColorPicker F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M);
// Where the popup of side S goes for the picker at (x, y, h) in the usable
// area (L, B, W, H).
void PlacePopup(INTEGER x, INTEGER y, INTEGER h, INTEGER S, INTEGER L, INTEGER B, INTEGER W,
                INTEGER H, INTEGER& px, INTEGER& py);
void ClipAgainst(INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H, INTEGER x, INTEGER y, INTEGER w,
                 INTEGER h);
// Colour numbers as text: Parse reads at most cap numbers into values; Unparse
// writes whole numbers only, as many as fit into s.
void Parse(const char* s, INTEGER& n, INTEGER* values, int cap);
void Unparse(INTEGER n, const INTEGER* values, char* s, int cap);
void WriteVersion(Files::Rider& R);

// Commands.
void ChangeColor();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace ColorTools
