// Gadgets that hold a reference to one object of any kind: a reference model
// offering it as its link "Value", and a reference well, a small square that
// shows whether it holds a frame or a model. Objects are dropped into a
// well, taken from the selection, deleted, dragged out (moved or copied into
// another frame) or inserted at the caret; a middle click runs its "Cmd".
// A well whose model is a reference model holds the same object as it.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "texts/Tavlin.hpp"

namespace RefGadgets {

// A model holding one shared object, never owned: copies share it.
struct ReferenceDesc : Gadgets::ObjDesc {
  Objects::Object held = nullptr;
};
using Reference = ReferenceDesc*;

struct FrameDesc : Gadgets::FrameDesc {
  Objects::Object held = nullptr;
  BOOLEAN locked = false;  // refuses drops, deletion and taking the selection
  BOOLEAN drag = true;     // the object may be dragged or copied out
};
using Frame = FrameDesc*;

constexpr INTEGER wellSize = 20;

void InitReference(Reference obj);
void CopyReference(Objects::CopyMsg& M, Reference from, Reference to);
void ReferenceHandler(Objects::Object obj, Objects::ObjMsg& M);

void InitFrame(Frame F);
void CopyFrame(Objects::CopyMsg& M, Frame from, Frame to);
void SetFrameModel(Frame F);     // the well's object into its reference model
void UpdateFrameModel(Frame F);  // the reference model's object into the well
void FrameAttrs(Frame F, Objects::AttrMsg& M);
void FrameLinks(Frame F, Objects::LinkMsg& M);
void Restore(Frame F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN down);
void Print(Frame F, Display::DisplayMsg& M);
// Drops obj (or a copy of it) into the frame under X, Y.
void DropObject(Objects::Object obj, INTEGER X, INTEGER Y, BOOLEAN copy);
void TrackLeft(Frame F, Tavlin::InputMsg& M);
void TrackMiddle(Frame F, Tavlin::InputMsg& M);
void TrackRight(Frame F, Tavlin::InputMsg& M);
void FrameHandle(Objects::Object F, Objects::ObjMsg& M);

// Commands.
void NewReference();
void NewFrame();
void Create();
void ToLog();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace RefGadgets
