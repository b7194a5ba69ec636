// ColorModels: named colours of the configuration in the models RGB, HSV and
// CMY, conversions between the models and to 8-bit components, and the
// nearest entry of the display palette for a colour.
#pragma once

#include "kernel/Lang.hpp"

namespace ColorModels {

struct ColorSymDesc;
using ColorSym = ColorSymDesc*;

// RGB and CMY components, saturation and value lie in 0..1; hue in degrees.
struct ColorSymDesc : gc {
  char name[32];
  REAL a = 0, b = 0, c = 0;  // r, g, b or h, s, v or c, m, y
  ColorSym next = nullptr;
};

extern ColorSym RGBcolor, HSVcolor, CMYcolor;
extern INTEGER dr[256], dg[256], db[256];
extern INTEGER depth;  // the highest palette index, -1 until the palette was copied

void LoadColorSymbols(ColorSym& list, const char* model);
ColorSym FindColorSymbol(ColorSym list, const char* name);
void StrToRGB(const char* name, REAL& r, REAL& g, REAL& b, BOOLEAN& found);
void StrToHSV(const char* name, REAL& h, REAL& s, REAL& v, BOOLEAN& found);
void StrToCMY(const char* name, REAL& c, REAL& m, REAL& y, BOOLEAN& found);
void RGBToHSV(REAL r, REAL g, REAL b, REAL& h, REAL& s, REAL& v);
void HSVToRGB(REAL h, REAL s, REAL v, REAL& r, REAL& g, REAL& b);
void RGBToCMY(REAL r, REAL g, REAL b, REAL& c, REAL& m, REAL& y);
void CMYToRGB(REAL c, REAL m, REAL y, REAL& r, REAL& g, REAL& b);
void RGBToColor(REAL r, REAL g, REAL b, INTEGER& R, INTEGER& G, INTEGER& B);
void RGBToPalette(REAL r, REAL g, REAL b, INTEGER& index, INTEGER& R, INTEGER& G, INTEGER& B,
                  BOOLEAN reload);
void LoadPalette(INTEGER& depth);

void Body();
PROC Commands(const char* name);

}  // namespace ColorModels
