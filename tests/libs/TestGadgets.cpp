// Small gadgets built only for the tests, loaded as a module of its own:
//   TestGadgets.NewModel   a model whose attributes are its list
//   TestGadgets.NewFrame   an opaque frame, 40 by 30, filled with its "Color"
//   TestGadgets.NewGlass   a transparent frame that draws only its outline
#include "gadgets/Gadgets.hpp"

namespace TestGadgets {

namespace {

bool AnswerGen(Objects::ObjMsg& M, const char* gen) {
  auto* A = dynamic_cast<Objects::AttrMsg*>(&M);
  if (A == nullptr || A->id != Objects::get || !STREQ(A->name, "Gen")) return false;
  A->class_ = Objects::String;
  COPY(gen, A->s);
  A->res = 0;
  return true;
}

// Redraws F where it is shown when its model changed.
bool ModelChanged(Gadgets::Frame F, Objects::ObjMsg& M) {
  auto* U = dynamic_cast<Gadgets::UpdateMsg*>(&M);
  if (U == nullptr || U->obj == nullptr || U->obj != F->obj) return false;
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = F;
  D.x = U->x;
  D.y = U->y;
  D.dlink = U->dlink;
  D.res = -1;
  F->handle(F, D);
  return true;
}

}  // namespace

void ModelHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (AnswerGen(M, "TestGadgets.NewModel")) return;
  Gadgets::objecthandle(obj, M);
}

void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = dynamic_cast<Gadgets::Frame>(obj);
  if (F == nullptr) return;
  if (AnswerGen(M, IN(Gadgets::transparent, F->state) ? "TestGadgets.NewGlass" : "TestGadgets.NewFrame"))
    return;
  if (ModelChanged(F, M)) return;
  Gadgets::framehandle(F, M);
}

void NewModel() {
  auto* m = new Gadgets::ObjDesc();
  m->handle = &ModelHandler;
  Objects::NewObj = m;
}

Gadgets::Frame MakeFrame(SET state) {
  auto* F = new Gadgets::FrameDesc();
  F->handle = &FrameHandler;
  F->W = 40;
  F->H = 30;
  F->state = state;
  return F;
}

void NewFrame() { Objects::NewObj = MakeFrame(0); }
void NewGlass() { Objects::NewObj = MakeFrame(SETOF(Gadgets::transparent)); }

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Gadgets::Body();
}

}  // namespace TestGadgets

extern "C" PROC TestGadgets$cmd$(const char* name) {
  static const CmdEntry table[] = {{"NewModel", &TestGadgets::NewModel},
                                   {"NewFrame", &TestGadgets::NewFrame},
                                   {"NewGlass", &TestGadgets::NewGlass}};
  return CommandLookup(name, &TestGadgets::Body, table);
}

extern "C" BOOLEAN TestGadgets$gen$(const char* name) {
  static const char* const generators[] = {"NewModel", "NewFrame", "NewGlass"};
  return GeneratorLookup(name, generators);
}
