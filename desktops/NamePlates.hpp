// Name plates: a one-line text field at the left of a menu bar that shows the
// name of the document it sits in, and renames the document when edited.
#pragma once

#include "gadgets/Gadgets.hpp"

namespace NamePlates {

constexpr int valueLen = 128;  // the value holds at most 127 characters
constexpr int version = 1;

// caret -1: the plate shows its document's name; 0 or more: it is edited.
// selBeg -1: no selection. The model (obj) is the document once found.
struct NamePlateDesc : Gadgets::FrameDesc {
  INTEGER selBeg = -1, selEnd = -1;
  LONGINT selTime = 0;
  INTEGER carpos = -1, carx = 0, cary = 0;
  char value[valueLen] = {};
  INTEGER start = 0;
};
using NamePlate = NamePlateDesc*;

extern Texts::Writer W;
extern INTEGER invTF;

void InitNamePlate(NamePlate F);
void NewNamePlate();
void NamePlateHandler(Objects::Object F, Objects::ObjMsg& M);
void CopyNamePlate(Objects::CopyMsg& M, NamePlate from, NamePlate to);
void Update(Objects::Object obj);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace NamePlates
