// List views, scroll bars and string lists in a panel for whole runs of the
// headless program, loaded as a module of its own:
//   TestLists.Open          opens a viewer whose panel holds a tree view named
//                           "tree" over a filled tree model, with a vertical bar
//                           on its "VPos"/"VRange" models and a horizontal one on
//                           "HPos"/"HRange", a string list "fruits" of 25 names
//                           and an empty string list "files"; a click on an item
//                           of the tree without a sub-list runs its "Cmd"
//   TestLists.Cmd text...   sets the tree view's "Cmd" to the rest of the line
//   TestLists.Dump FILE     writes the tree view's lines (number, level, key, fold
//                           state, selection, text), its top, caret and scroll
//                           models, and the items of both string lists
//   TestLists.DumpAtExit FILE   the same when the program ends
//   TestLists.Print FILE    prints the panel's gadgets on one page into FILE
#include <cstdio>
#include <string>

#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Modules.hpp"
#include "stdgadgets/ListGadgets.hpp"
#include "stdgadgets/ListModels.hpp"
#include "stdgadgets/Lists.hpp"
#include "stdgadgets/Scrollbars.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/TextFrames.hpp"

namespace TestLists {

namespace {

Panels::Panel panel = nullptr;
ListGadgets::Frame tree = nullptr;
Lists::List fruits = nullptr, files = nullptr;
char exitFile[64];

ListRiders::Data Str(const char* s) {
  auto* d = new ListRiders::StringDesc();
  COPY(s, d->s);
  return d;
}

// Writes names into R's ring; a name followed by a list in braces owns it.
void Fill(ListRiders::Rider R, const char*& items) {
  char name[64];
  while (*items != 0 && *items != '}') {
    while (*items == ' ') ++items;
    if (*items == '}' || *items == 0) break;
    int n = 0;
    while (*items != 0 && *items != ' ' && *items != '{' && *items != '}' && n < 63) name[n++] = *items++;
    name[n] = 0;
    R->ops->Set(R, -2);  // at the end: appended
    R->ops->Write(R, Str(name));
    while (*items == ' ') ++items;
    if (*items == '{') {
      ++items;
      R->ops->Set(R, 0);
      while (!R->atEnd && std::strcmp(AS<ListRiders::StringDesc*>(R->item)->s, name) != 0) {
        R->ops->Set(R, R->ops->Pos(R) + 1);
      }
      ListRiders::Rider S = R->ops->Desc(R, nullptr);
      Fill(S, items);
      if (*items == '}') ++items;
    }
  }
}

Gadgets::Frame Make(const char* gen, INTEGER w, INTEGER h) {
  auto* f = AS<Gadgets::Frame>(Gadgets::CreateObject(gen));
  if (f != nullptr) {
    f->W = w;
    f->H = h;
  }
  return f;
}

void Insert(Objects::Object obj, INTEGER u, INTEGER v) {
  obj->slink = nullptr;
  panel->methods->InsertFrames(panel, u, v, obj);
}

std::string Text(ListRiders::Rider R) {
  char s[64];
  ListGadgets::ValueToStr(R == nullptr ? nullptr : R->item, s);
  return s;
}

void DumpList(FILE* f, const char* name, Lists::List L) {
  if (L == nullptr) return;
  std::fprintf(f, "%s count %d position %d total %d visible %d top %s focus %d\n", name, L->count,
               L->bar.position, L->bar.total, L->bar.visible, L->top != nullptr ? L->top->s : "-",
               L->focus ? 1 : 0);
  for (Lists::Item i = L->items; i != nullptr; i = i->next) std::fprintf(f, "  %s %d\n", i->s, i->sel ? 1 : 0);
}

void DumpTo(const char* file) {
  FILE* f = std::fopen(file, "w");
  if (f == nullptr || tree == nullptr) return;
  LONGINT vpos = -1, vrange = -1, hpos = -1, hrange = -1;
  Attributes::GetInt(tree->vPos, "Value", vpos);
  Attributes::GetInt(tree->vRange, "Value", vrange);
  Attributes::GetInt(tree->hPos, "Value", hpos);
  Attributes::GetInt(tree->hRange, "Value", hrange);
  char cmd[64] = "";
  Attributes::GetString(tree, "Cmd", cmd);
  std::fprintf(f, "cmd %s\n", cmd);
  std::fprintf(f, "tree top %d caret %d %d vpos %d vrange %d hpos %d hrange %d hoffset %d\n",
               tree->top->lineNo, tree->caretOn ? 1 : 0,
               tree->caretOn && tree->caret.line != nullptr ? tree->caret.line->lineNo : -2, vpos, vrange,
               hpos, hrange, tree->hOffset);
  ListRiders::Rider R = ListGadgets::GetStandardRider(tree, true);
  for (ListGadgets::Line L = tree->lines->next; L != tree->lines; L = L->next) {
    R->ops->Seek(R, L->key);
    std::fprintf(f, "  %d %d %s %s%s%s state %d\n", L->lineNo, L->level, Text(R).c_str(),
                 L->hasSub ? (L->folded ? "+" : "-") : ".", L->selected ? " sel" : "", "", R->ops->State(R));
  }
  DumpList(f, "fruits", fruits);
  DumpList(f, "files", files);
  std::fclose(f);
}

bool OpenPar(Texts::Scanner& S) {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return false;
  Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Texts::Scan(S);
  return true;
}

void AtExit() {
  if (exitFile[0] != 0) DumpTo(exitFile);
}

}  // namespace

void Open() {
  panel = AS<Panels::Panel>(Gadgets::CreateObject("Panels.NewPanel"));
  if (panel == nullptr) return;
  panel->W = 400;
  panel->H = 300;
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(0, X, Y);
  MenuViewers::New(TextFrames::NewMenu("TestLists", "System.Close"), panel, TextFrames::menuH, X, Y);
  Objects::NewObj = nullptr;

  Objects::Object model = Gadgets::CreateObject("ListModels.NewTree");
  if (model == nullptr) return;
  ListRiders::ConnectMsg C{};
  Objects::Stamp(C);
  model->handle(model, C);
  const char* items =
      "Alpha { One Two { Deep Deeper { Deepest } } Three } Beta Gamma { G1 G2 } Delta Epsilon Zeta "
      "Eta Theta Iota Kappa Lambda Mu Nu Xi Omicron Pi Rho Sigma Tau Upsilon";
  Fill(C.rider, items);

  tree = AS<ListGadgets::Frame>(Make("ListGadgets.NewFrame", 160, 150));
  auto* vbar = Make("Scrollbars.New", 18, 150);
  auto* hbar = Make("Scrollbars.New", 18, 100);
  if (tree == nullptr || vbar == nullptr || hbar == nullptr) return;
  for (const char* link : {"VPos", "VRange", "HPos", "HRange"}) {
    Links::SetLink(tree, link, Gadgets::CreateObject("Integer"));
  }
  Links::SetLink(tree, "Model", model);
  Attributes::SetInt(tree, "PointCol", Display3::red);
  Gadgets::NameObj(tree, "tree");
  Links::SetLink(vbar, "Min", tree->vRange);
  Links::SetLink(vbar, "Model", tree->vPos);
  Attributes::SetInt(vbar, "Max", 0);
  Attributes::SetBool(vbar, "HeavyDrag", true);
  Attributes::SetBool(hbar, "Vertical", false);
  hbar->W = 160;
  hbar->H = 18;
  Attributes::SetInt(hbar, "Min", 0);
  Links::SetLink(hbar, "Max", tree->hRange);
  Links::SetLink(hbar, "Model", tree->hPos);
  Attributes::SetBool(hbar, "HeavyDrag", true);

  fruits = AS<Lists::List>(Make("Lists.NewList", 110, 150));
  files = AS<Lists::List>(Make("Lists.NewList", 300, 95));
  if (fruits == nullptr || files == nullptr) return;
  for (const char* s : {"plum", "apple", "cherry", "date", "fig", "grape", "kiwi", "lemon", "lime", "mango",
                        "melon", "nectarine", "orange", "papaya", "peach", "pear", "quince", "raisin",
                        "banana", "sloe", "tangerine", "ugli", "vanilla", "walnut", "yam"}) {
    Lists::InsertItem(fruits, s);
  }
  fruits->top = fruits->items;
  Gadgets::NameObj(fruits, "fruits");
  Gadgets::NameObj(files, "files");
  Insert(tree, 10, -170);
  Insert(vbar, 170, -170);
  Insert(hbar, 10, -188);
  Insert(fruits, 200, -170);
  Insert(files, 10, -290);
}

void Cmd() {
  if (tree == nullptr || Tavlin::Par == nullptr) return;
  Texts::Reader R;
  Texts::OpenReader(R, Tavlin::Par->text, Tavlin::Par->pos);
  std::string s;
  CHAR ch = 0;
  Texts::Read(R, ch);
  while (ch == ' ') Texts::Read(R, ch);
  while (!R.eot && ch != 0x0D && ch != '}' && s.size() < 63) {
    s += ch;
    Texts::Read(R, ch);
  }
  Attributes::SetString(tree, "Cmd", s.c_str());
}

void Dump() {
  Texts::Scanner S;
  if (!OpenPar(S) || (S.class_ != Texts::Name && S.class_ != Texts::String)) return;
  DumpTo(S.s);
}

void DumpAtExit() {
  Texts::Scanner S;
  if (!OpenPar(S) || (S.class_ != Texts::Name && S.class_ != Texts::String)) return;
  COPY(S.s, exitFile);
  Modules::InstallTermHandler(&AtExit);
}

void Print() {
  Texts::Scanner S;
  if (panel == nullptr || !OpenPar(S) || (S.class_ != Texts::Name && S.class_ != Texts::String)) return;
  Printer::Body();
  Printer::Open(S.s, "");
  if (Printer::res != 0) return;
  // Each gadget at its place in the panel, measured from the panel's bottom.
  for (Display::Frame F = panel->dsc; F != nullptr; F = F->next) {
    Display::DisplayMsg M{};
    M.device = Display::printer;
    M.id = Display::full;
    M.F = F;
    M.x = static_cast<INTEGER>(Printer::FrameX + Gadgets::P(F->X));
    M.y = static_cast<INTEGER>(Printer::FrameY + Gadgets::P(F->Y + panel->H));
    M.res = -1;
    F->handle(F, M);
  }
  Printer::Page(1);
  Printer::Close();
}

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Panels::Body();
  TextFrames::Body();
  ListGadgets::Body();
  ListModels::Body();
  Lists::Body();
  Scrollbars::Body();
}

}  // namespace TestLists

extern "C" PROC TestLists$cmd$(const char* name) {
  static const CmdEntry table[] = {{"Open", &TestLists::Open},
                                   {"Cmd", &TestLists::Cmd},
                                   {"Dump", &TestLists::Dump},
                                   {"DumpAtExit", &TestLists::DumpAtExit},
                                   {"Print", &TestLists::Print}};
  return CommandLookup(name, &TestLists::Body, table);
}
