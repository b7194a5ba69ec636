// Writes the two panels of the paint editor: "PictavoTools.Panel", the tool
// panel (a button for every painting tool on one tool selector, check boxes
// for the symmetry, the double stroke and filled shapes, sliders for the
// brush width and the selector, a patch of the paint colour, and buttons for
// the selection tools and the picture commands), and "FontEditor.Panel", the
// font editor's panel (the font table, the preview, the new-viewer check box
// and a button for each command).
//
// The documents are made by the system's own modules, run on the headless
// layer in a scratch directory, so that they hold exactly what they store.
//
// Usage: makepaintpanels HEADLESS_DIR OUT_DIR...

#include <cstdio>

#include "assets/AssetMaker.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Runtime.hpp"
#include "pictures/FontEditor.hpp"
#include "pictures/Pictavo0.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/TextFields.hpp"
#include "texts/Texts.hpp"

namespace {

constexpr INTEGER kLeft = 10, kKeyW = 56, kKeyH = 22, kPitchX = 62, kPitchY = 28;

void SetString(Objects::Object obj, const char* name, const char* value) {
  Objects::AttrMsg M{};
  M.id = Objects::set;
  COPY(name, M.name);
  M.class_ = Objects::String;
  COPY(value, M.s);
  M.res = -1;
  Objects::Stamp(M);
  obj->handle(obj, M);
}

void SetInt(Objects::Object obj, const char* name, LONGINT value) {
  Objects::AttrMsg M{};
  M.id = Objects::set;
  COPY(name, M.name);
  M.class_ = Objects::Int;
  M.i = value;
  M.res = -1;
  Objects::Stamp(M);
  obj->handle(obj, M);
}

INTEGER Column(int c) { return INTEGER(kLeft + kPitchX * c); }
INTEGER Row(int r) { return INTEGER(-30 - kPitchY * r); }

void Insert(Panels::Panel P, Display::Frame f, INTEGER x, INTEGER y) { P->methods->InsertChild(P, f, x, y); }

Gadgets::Frame Button(const char* caption, const char* cmd) {
  BasicGadgets::NewButton();
  auto* B = static_cast<Gadgets::Frame>(Objects::NewObj);
  SetString(B, "Caption", caption);
  SetString(B, "Cmd", cmd);
  B->W = kKeyW;
  B->H = kKeyH;
  return B;
}

void Label(Panels::Panel P, const char* text, INTEGER x, INTEGER y) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteString(W, text);
  Texts::Append(T, W.buf);
  auto* C = new TextFields::CaptionDesc();
  TextFields::InitCaption(C, T);
  Insert(P, C, x, y);
}

// A check box named name with a label after it.
void Box(Panels::Panel P, const char* name, const char* label, const char* cmd, INTEGER x, INTEGER y) {
  BasicGadgets::NewCheckBox();
  auto* B = static_cast<Gadgets::Frame>(Objects::NewObj);
  Gadgets::NameObj(B, name);
  SetString(B, "Cmd", cmd);
  Insert(P, B, x, y);
  Label(P, label, INTEGER(x + B->W + 4), y);
}

Gadgets::Frame Slider(const char* name, LONGINT min, LONGINT max, INTEGER w) {
  BasicGadgets::NewSlider();
  auto* S = static_cast<Gadgets::Frame>(Objects::NewObj);
  Gadgets::NameObj(S, name);
  SetInt(S, "Min", min);
  SetInt(S, "Max", max);
  S->W = w;
  S->H = 18;
  return S;
}

struct Tool {
  const char* caption;
  const char* cmd;
};
const Tool tools[] = {
    {"Pencil", "PictavoTools.Points"}, {"Lines", "PictavoTools.Lines"},   {"Rect", "PictavoTools.Rectangles"},
    {"Circle", "PictavoTools.Circles"}, {"Fill", "PictavoTools.Fill"},    {"Spray", "PictavoTools.Spray"},
    {"Smear", "PictavoTools.Smear"},   {"Clone", "PictavoTools.Clone"},   {"Erase", "PictavoTools.Erease"},
    {"DelCol", "PictavoTools.SpecialDel"},
};
const Tool commands[] = {
    {"Pick", "PictavoTools.PickColor"}, {"Rotate", "PictavoTools.Rotate"}, {"Scale", "PictavoTools.Scale"},
    {"Move", "Pictavo.Move"},           {"Undo", "Pictavo.Undo"},          {"FlipH", "PictavoTools.FlipH"},
    {"FlipV", "PictavoTools.FlipV"},    {"Reduce", "PictavoTools.Reduce"}, {"Icon", "PictavoTools.MakeIcon"},
    {"LoadCol", "PictavoTools.LoadColors"}, {"StoreCol", "PictavoTools.StoreColors"},
};

Panels::Panel ToolPanel() {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  P->W = INTEGER(kLeft + 5 * kPitchX + 4);
  P->H = INTEGER(-Row(7) + 6);
  BasicGadgets::NewInteger();
  Objects::Object tool = Objects::NewObj;
  // The paint frames have no tool until a button chooses one: the buttons
  // share a value that none of them sets, so none is shown as chosen.
  SetInt(tool, "Value", -1);
  for (int i = 0; i < 10; ++i) {
    Gadgets::Frame B = Button(tools[i].caption, tools[i].cmd);
    B->obj = tool;
    SetInt(B, "SetVal", i);
    Insert(P, B, Column(i % 5), Row(i / 5));
  }
  const INTEGER third = INTEGER((P->W - kLeft) / 3);
  Box(P, "yaxis", "Y axis", "PictavoTools.SetSymmYaxis", kLeft, Row(2));
  Box(P, "xaxis", "X axis", "PictavoTools.SetSymmXaxis", INTEGER(kLeft + third), Row(2));
  Box(P, "deg45", "Diagonal", "PictavoTools.SetSymmDeg45", INTEGER(kLeft + 2 * third), Row(2));
  Box(P, "double", "Double", "PictavoTools.SetDouble", kLeft, Row(3));
  Box(P, "filled", "Filled", "PictavoTools.SetFilled", INTEGER(kLeft + third), Row(3));
  Label(P, "Width", Column(0), Row(4));
  Gadgets::Frame width = Slider("width", 1, 24, INTEGER(2 * kPitchX));
  SetInt(width, "Value", 1);
  SetString(width, "Cmd", "PictavoTools.SetWidth #Value");
  Insert(P, width, INTEGER(Column(0) + 44), Row(4));
  Label(P, "Tool", Column(3), Row(4));
  Gadgets::Frame selector = Slider("drawingtool", 0, 9, INTEGER(kPitchX + 10));
  selector->obj = tool;
  Insert(P, selector, INTEGER(Column(3) + 36), Row(4));
  Pictavo0::NewColFrame();
  auto* patch = static_cast<Gadgets::Frame>(Objects::NewObj);
  patch->obj = Pictavo0::color;
  patch->W = INTEGER(kKeyW / 2);
  patch->H = kKeyH;
  Insert(P, patch, INTEGER(Column(4) + kKeyW / 2 + 2), Row(4));
  int i = 0;
  for (const Tool& t : commands) {
    Insert(P, Button(t.caption, t.cmd), Column(i % 5), Row(5 + i / 5));
    ++i;
  }
  return P;
}

const Tool fontCommands[] = {
    {"Load", "FontEditor.Load Tavlin10.Scn.Fnt"},  {"Store", "FontEditor.Store Tavlin10.Scn.Fnt"},
    {"Store char", "FontEditor.StoreCharacter"},    {"Test", "FontEditor.ShowTeststring Tavlin"},
    {"FlipH", "FontEditor.FlipH"},                 {"FlipV", "FontEditor.FlipV"},
    {"Turn", "FontEditor.Turn"},                   {"Metric", "FontEditor.MoveMetric"},
    {"Pixels", "FontEditor.EditPixels"},
};

Panels::Panel FontPanel() {
  constexpr INTEGER tableSide = 2 + 16 * FontEditor::cellSize, wide = 74;
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  FontEditor::NewFonttable();
  auto* T = static_cast<Gadgets::Frame>(Objects::NewObj);
  Gadgets::NameObj(T, "table");
  T->W = T->H = tableSide;
  Insert(P, T, kLeft, INTEGER(-10 - tableSide));
  const INTEGER x = INTEGER(kLeft + tableSide + 10);
  int i = 0;
  for (const Tool& t : fontCommands) {
    Gadgets::Frame B = Button(t.caption, t.cmd);
    B->W = wide;
    Insert(P, B, x, INTEGER(-10 - kKeyH - kPitchY * i));
    ++i;
  }
  // The preview and the new-viewer box in a column of their own.
  const INTEGER x2 = INTEGER(x + wide + 10);
  FontEditor::NewPreview();
  auto* V = static_cast<Gadgets::Frame>(Objects::NewObj);
  Gadgets::NameObj(V, "preview");
  Insert(P, V, x2, INTEGER(-10 - V->H));
  Box(P, "newviewer", "New viewer", "", x2, INTEGER(-10 - V->H - 10 - kKeyH));
  P->W = INTEGER(x2 + 100);
  P->H = INTEGER(tableSide + 20);
  return P;
}

bool StoreDoc(Panels::Panel P, const char* name) {
  auto* D = new Documents::DocumentDesc();
  PanelDocs::InitDoc(D, P->W, P->H);
  Documents::Init(D, P);
  COPY(name, D->name);
  PanelDocs::StorePanel(D);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: makepaintpanels HEADLESS_DIR OUT_DIR...\n");
    return 2;
  }
  GC_INIT();
  char scratch[] = "/tmp/makepaintpanels.XXXXXX";
  if (!AssetMaker::Start("makepaintpanels", scratch,
                         "System = { InitCommands = { } }\nGadgets = { Aliases = { } }\n", argv[1])) {
    return 1;
  }
  for (const char* m : {"Panels", "TextFields", "BasicGadgets", "Pictavo0", "FontEditor", "PanelDocs"}) {
    if (Runtime::LoadModule(m) == nullptr) {
      std::fprintf(stderr, "makepaintpanels: cannot load %s\n", m);
      return 1;
    }
  }
  StoreDoc(ToolPanel(), "PictavoTools.Panel");
  StoreDoc(FontPanel(), "FontEditor.Panel");
  for (const char* f : {"PictavoTools.Panel", "FontEditor.Panel"}) {
    if (!AssetMaker::CopyOut("makepaintpanels", f, argv + 2, argc - 2)) return 1;
  }
  AssetMaker::Finish(scratch, {"PictavoTools.Panel", "PictavoTools.Panel.Bak", "FontEditor.Panel",
                               "FontEditor.Panel.Bak"});
  return 0;
}
