// Scramble: the sliding picture puzzle. A picture is cut into N x M tiles
// (2 to 6 each way), the bottom-right one missing; the player slides tiles
// into the hole with the cursor keys or a middle click until every tile is
// home. The board shows the picture or the tiles' numbers. One gadget holds
// the whole game, normally the main gadget of a document.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Scramble {

constexpr INTEGER maxSize = 6, minSize = 2, version = 0;

struct Place {
  INTEGER x = 0, y = 0;  // column from the left, row from the top
};

struct FrameDesc : Gadgets::FrameDesc {
  Pictures::Picture pict = nullptr;  // always the frame's model
  INTEGER N = 4, M = 4;              // columns and rows
  Place tile[maxSize][maxSize];      // tile[i][j]: the home of the tile at column i, row j
  Place hole;
  BOOLEAN focus = false;    // the cursor keys move the hole (shown red)
  BOOLEAN done = false;     // every tile is home
  BOOLEAN numbers = false;  // the tiles show numbers instead of the picture
};
using Frame = FrameDesc*;

// The places of columns left..right and rows top..bottom to redraw.
struct UpdateMsg : Display::FrameMsg {
  INTEGER left = 0, right = 0, top = 0, bottom = 0;
};

extern Texts::Writer W;

void Arrange(Frame F, BOOLEAN scramble);
void CheckDone(Frame F);
void CalcSize(Frame F, INTEGER x, INTEGER y, INTEGER& x0, INTEGER& y0, INTEGER& tw, INTEGER& th);
void DrawRect(Frame F, Display3::Mask mask, INTEGER left, INTEGER right, INTEGER top, INTEGER bottom, INTEGER x0,
              INTEGER y0, INTEGER tw, INTEGER th);
void Restore(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void Update(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, UpdateMsg& M);
void Consume(Frame F, Tavlin::InputMsg& M);
void Track(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& M);
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy);
void Env(Texts::Scanner& S, Frame& F);
void Handle(Objects::Object obj, Objects::ObjMsg& M);

void DocHandler(Objects::Object obj, Objects::ObjMsg& M);
void LoadDoc(Documents::Document D);
void StoreDoc(Documents::Document D);

void NewFrame();
void NewDoc();
void Scramble();
void Num();
void ChangeSize();
void ChangePict();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Scramble
