// Panels in a viewer for whole runs of the headless program, loaded as a
// module of its own:
//   TestPanels.Open [gen]          opens a viewer in the user track whose frame is
//                                  a new panel (made by gen, "Panels.NewPanel" when none)
//   TestPanels.Add gen u v         inserts a new gadget made by gen into that panel
//                                  with its lower left corner at (u, v)
//   TestPanels.Flag name Yes|No    sets a boolean attribute of the panel and redraws it
//   TestPanels.AddView u v w h vx vy gen
//                                  inserts a view of w by h showing a new gadget made
//                                  by gen, scrolled to (vx, vy)
//   TestPanels.Dump FILE           writes the panel's caret and, one line each, its
//                                  children: generator, X, Y, W, H, selected, text
//   TestPanels.DumpAtExit FILE     the same when the program ends
#include <cstdio>
#include <string>

#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/TextFrames.hpp"

namespace TestPanels {

namespace {

Panels::Panel current = nullptr;
char exitFile[64];

bool OpenPar(Texts::Scanner& S) {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return false;
  Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Texts::Scan(S);
  return true;
}

bool Name(Texts::Scanner& S, char* s, int cap) {
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return false;
  COPY(S.s, s, cap);
  Texts::Scan(S);
  return true;
}

bool Int(Texts::Scanner& S, INTEGER& v) {
  if (S.class_ != Texts::Int) return false;
  v = static_cast<INTEGER>(S.i);
  Texts::Scan(S);
  return true;
}

void Insert(Objects::Object obj, INTEGER u, INTEGER v) {
  if (current == nullptr || obj == nullptr) return;
  obj->slink = nullptr;
  current->methods->InsertFrames(current, u, v, obj);
}

std::string TextOf(Objects::Object o) {
  auto* g = AS<Gadgets::Frame>(o);
  auto* T = g != nullptr ? AS<Texts::Text>(g->obj) : nullptr;
  if (T == nullptr) return "";
  std::string s;
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  for (LONGINT i = 0; i < T->len; ++i) {
    CHAR ch;
    Texts::Read(R, ch);
    s += ch == 0x0D ? '|' : ch;
  }
  return s;
}

}  // namespace

void Open() {
  Texts::Scanner S;
  char gen[64] = "Panels.NewPanel";
  if (OpenPar(S)) Name(S, gen, 64);
  current = AS<Panels::Panel>(Gadgets::CreateObject(gen));
  if (current == nullptr) return;
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(0, X, Y);
  MenuViewers::New(TextFrames::NewMenu("TestPanels", "System.Close"), current, TextFrames::menuH, X, Y);
  Objects::NewObj = nullptr;
}

void Add() {
  Texts::Scanner S;
  char gen[64];
  INTEGER u = 0, v = 0;
  if (!OpenPar(S) || !Name(S, gen, 64) || !Int(S, u) || !Int(S, v)) return;
  Insert(Gadgets::CreateObject(gen), u, v);
}

void Flag() {
  Texts::Scanner S;
  char name[32], value[8];
  if (current == nullptr || !OpenPar(S) || !Name(S, name, 32) || !Name(S, value, 8)) return;
  Attributes::SetBool(current, name, STREQ(value, "Yes"));
  Gadgets::Update(current);
}

void AddView() {
  Texts::Scanner S;
  INTEGER u, v, w, h, vx, vy;
  char gen[64];
  if (!OpenPar(S) || !Int(S, u) || !Int(S, v) || !Int(S, w) || !Int(S, h) || !Int(S, vx) || !Int(S, vy) ||
      !Name(S, gen, 64))
    return;
  auto* model = AS<Display::Frame>(Gadgets::CreateObject(gen));
  if (model == nullptr) return;
  Views::View V = Views::ViewOf(model);
  V->W = w;
  V->H = h;
  V->vx = vx;
  V->vy = vy;
  Insert(V, u, v);
}

void DumpTo(const char* file) {
  FILE* f = std::fopen(file, "w");
  if (f == nullptr) return;
  std::fprintf(f, "caret %d %d %d\n", current->focused ? 1 : 0, current->focusX, current->focusY);
  for (Display::Frame c = current->dsc; c != nullptr; c = c->next) {
    char gen[64] = "";
    Attributes::GetString(c, "Gen", gen);
    auto* g = AS<Gadgets::Frame>(c);
    bool sel = g != nullptr && IN(Gadgets::selected, g->state);
    std::fprintf(f, "%s %d %d %d %d %d %s\n", gen, c->X, c->Y, c->W, c->H, sel ? 1 : 0, TextOf(c).c_str());
  }
  std::fclose(f);
}

void Dump() {
  Texts::Scanner S;
  char file[64];
  if (current == nullptr || !OpenPar(S) || !Name(S, file, 64)) return;
  DumpTo(file);
}

void AtExit() {
  if (current != nullptr) DumpTo(exitFile);
}

void DumpAtExit() {
  Texts::Scanner S;
  if (!OpenPar(S) || !Name(S, exitFile, 64)) return;
  Modules::InstallTermHandler(&AtExit);
}

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Panels::Body();
  Views::Body();
  TextFrames::Body();
}

}  // namespace TestPanels

extern "C" PROC TestPanels$cmd$(const char* name) {
  static const CmdEntry table[] = {{"Open", &TestPanels::Open},       {"Add", &TestPanels::Add},
                                   {"Flag", &TestPanels::Flag},       {"AddView", &TestPanels::AddView},
                                   {"Dump", &TestPanels::Dump},
                                   {"DumpAtExit", &TestPanels::DumpAtExit}};
  return CommandLookup(name, &TestPanels::Body, table);
}
