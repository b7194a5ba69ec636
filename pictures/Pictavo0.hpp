// Pictavo0: the paint colour of the whole paint editor and the tools around
// the display palette (a colour model object, a colour patch gadget, commands
// that choose, set, reset, lighten and darken colours, a nearest-colour
// search), and the picture helpers the editor and its tools share:
// Floyd-Steinberg dithering onto the display palette through a colour cube,
// brightness and saturation changes, RGB and HSV, a uniform random
// generator, picture allocation with a failure report, and block copies and
// fills that drop what lies at negative coordinates.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"

namespace Pictavo0 {

// The paint colour: one object for the whole run.
struct ColorDesc : Gadgets::ObjDesc {
  INTEGER col = 0;  // a palette index
};
using Color = ColorDesc*;

// A patch that shows the paint colour; col is its attribute "Color" only.
struct ColFrameDesc : Gadgets::FrameDesc {
  INTEGER col = 0;
};
using ColFrame = ColFrameDesc*;

struct RGB {
  INTEGER r = 0, g = 0, b = 0;
};

// The dithering tables. The error rows are as wide as the picture being
// dithered; the cube maps each cell of 16 levels a component to the
// nearest display colour.
constexpr int cubeCells = 4096, clampSize = 1024, clampBias = 512;
struct FloydDesc : gc {
  LONGINT* errR = nullptr;  // indexed by column + 1
  LONGINT* errG = nullptr;
  LONGINT* errB = nullptr;
  LONGINT errLen = 0;
  LONGINT clamp[clampSize] = {};  // clamp[v + clampBias]: v held in 0 .. 255
  CHAR cube[cubeCells] = {};
};
using Floyd_ = FloydDesc*;

constexpr INTEGER paletteEntries = 256;
constexpr const char* paletteFile = "Pictavo0.Pal";
constexpr const char* defaultPalette = "Default.Pal";

extern Color color;
extern RGB coltable[256];
extern INTEGER maxnoc;  // entries the palette commands handle
extern INTEGER noc;     // entries NearestColor searches
extern Floyd_ floyd;
extern INTEGER rpal[256], gpal[256], bpal[256];  // the display palette of the tables
extern INTEGER r[256], g[256], b[256];           // the picture being dithered
extern LONGINT Z;                                // the random seed

// Colours.
INTEGER Gamma(INTEGER c, REAL gamma);
INTEGER NearestColor(INTEGER r, INTEGER g, INTEGER b);
void HandleColor(Objects::Object obj, Objects::ObjMsg& M);
void HandleColFrame(Objects::Object obj, Objects::ObjMsg& M);

// Dithering and colour reduction.
void InitFloyd();
void Floyd(Pictures::Picture src, Pictures::Picture dst);
void Reduce(Pictures::Picture src, Pictures::Picture dst, REAL a, REAL b);
void RGBtoHSV(REAL r, REAL g, REAL b, REAL& h, REAL& s, REAL& v);
void HSVtoRGB(REAL h, REAL s, REAL v, REAL& r, REAL& g, REAL& b);
REAL Uniform();
void InitSeed(LONGINT s);

// Pictures. AllocatePictureMem refuses sizes beyond the bound of every
// picture before it allocates ("Not enough free memory", P := NIL).
void AllocatePictureMem(Pictures::Picture& P, INTEGER w, INTEGER h, INTEGER depth);
void CopyBlock(Pictures::Picture src, Pictures::Picture dst, INTEGER sx, INTEGER sy, INTEGER w,
               INTEGER h, INTEGER dx, INTEGER dy, INTEGER mode);
void ReplConst(Pictures::Picture P, INTEGER col, INTEGER x, INTEGER y, INTEGER w, INTEGER h);

// Commands.
void SetColor();
void ChangeColor();
void ResetAll();
void ResetOne();
void Lighten();
void Darken();
void NewColorObj();
void NewColFrame();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Pictavo0
