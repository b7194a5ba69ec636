// Writes "Calculator.Panel", the pocket calculator: a panel document with an
// engine as the model of a text field that shows its "Value", calculator
// buttons for the digits of bases up to 16, the point, the operators, the
// brackets, the memory, undo and clearing keys and three functions, and radio
// buttons for the angle unit and the number base.
//
// The document is made by the system's own modules, run on the headless layer
// in a scratch directory, so that it holds exactly what they store.
//
// Usage: makecalculatorpanel HEADLESS_DIR OUT_DIR...

#include <cstdio>
#include <cstdlib>

#include "assets/AssetMaker.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/TextFields.hpp"
#include "texts/Attributes.hpp"
#include "tools/CalculatorGadgets.hpp"

namespace {

constexpr INTEGER kLeft = 10, kPitchX = 40, kPitchY = 25;
constexpr INTEGER kKeyW = 36, kKeyH = 22;
constexpr INTEGER kColumns = 6;
constexpr INTEGER kFieldY = -35, kFirstRow = -65;
constexpr INTEGER kRows = 7;  // the radio buttons and six rows of keys

// One key of the grid: its caption and the key it presses.
struct Key {
  const char* caption;
  const char* key;
};

// The rows below the display, six keys a row.
const Key keys[][kColumns] = {
    {{"sin", "sin"}, {"cos", "cos"}, {"sqrt", "sqrt"}, {"(", "("}, {")", ")"}, {"<-", "BACK"}},
    {{"7", "7"}, {"8", "8"}, {"9", "9"}, {"/", "/"}, {"Clr", "CLEAR"}, {"AC", "CLEARALL"}},
    {{"4", "4"}, {"5", "5"}, {"6", "6"}, {"*", "*"}, {"MS", "STORE"}, {"MR", "RESTORE"}},
    {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"-", "-"}, {"Undo", "UNDO"}, {"+/-", "NEG"}},
    {{"0", "0"}, {".", "POINT"}, {"=", "="}, {"+", "+"}, {"^", "^"}, {"", ""}},
    {{"A", "A"}, {"B", "B"}, {"C", "C"}, {"D", "D"}, {"E", "E"}, {"F", "F"}},
};

// The radio buttons: the engine's integer field and the value each sets.
struct Choice {
  const char* caption;
  const char* field;
  INTEGER value;
};
const Choice choices[kColumns] = {
    {"Deg", "Angle", CalculatorGadgets::degrees}, {"Rad", "Angle", CalculatorGadgets::radians},
    {"Grad", "Angle", CalculatorGadgets::grads},  {"Bin", "Base", 2},
    {"Dec", "Base", 10},                          {"Hex", "Base", 16},
};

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

INTEGER Column(int c) { return static_cast<INTEGER>(kLeft + kPitchX * c); }
INTEGER Row(int r) { return static_cast<INTEGER>(kFirstRow - kPitchY * r); }

void Place(Panels::Panel P, Gadgets::Frame f, Objects::Object model, INTEGER x, INTEGER y) {
  f->obj = model;
  f->W = kKeyW;
  f->H = kKeyH;
  P->methods->InsertChild(P, f, x, y);
}

Panels::Panel MakePanel() {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  P->W = static_cast<INTEGER>(kLeft + kPitchX * kColumns);
  P->H = static_cast<INTEGER>(-Row(kRows - 1) + kLeft);
  CalculatorGadgets::NewEngine();
  Objects::Object engine = Objects::NewObj;

  TextFields::NewTextField();
  auto* display = static_cast<Gadgets::Frame>(Objects::NewObj);
  display->obj = engine;
  SetString(display, "Field", "Value");
  display->W = static_cast<INTEGER>(kPitchX * kColumns - (kPitchX - kKeyW));
  Gadgets::NameObj(display, "Display");
  P->methods->InsertChild(P, display, kLeft, kFieldY);

  for (int c = 0; c < kColumns; ++c) {
    BasicGadgets::NewButton();
    auto* B = static_cast<BasicGadgets::Button>(Objects::NewObj);
    SetString(B, "Caption", choices[c].caption);
    SetString(B, "Field", choices[c].field);
    SetInt(B, "SetVal", choices[c].value);
    Place(P, B, engine, Column(c), Row(0));
  }
  int r = 1;
  for (const auto& row : keys) {
    for (int c = 0; c < kColumns; ++c) {
      if (row[c].key[0] == 0) continue;
      CalculatorGadgets::NewButton();
      auto* B = static_cast<CalculatorGadgets::Button>(Objects::NewObj);
      SetString(B, "Caption", row[c].caption);
      SetString(B, "Field", row[c].key);
      Place(P, B, engine, Column(c), Row(r));
    }
    ++r;
  }
  return P;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: makecalculatorpanel HEADLESS_DIR OUT_DIR...\n");
    return 2;
  }
  GC_INIT();
  char scratch[] = "/tmp/makecalculatorpanel.XXXXXX";
  if (!AssetMaker::Start("makecalculatorpanel", scratch,
                         "System = { InitCommands = { } }\nGadgets = { Aliases = { } }\n", argv[1])) {
    return 1;
  }
  for (const char* m : {"Panels", "TextFields", "BasicGadgets", "CalculatorGadgets", "PanelDocs"}) {
    if (Runtime::LoadModule(m) == nullptr) {
      std::fprintf(stderr, "makecalculatorpanel: cannot load %s\n", m);
      return 1;
    }
  }
  Panels::Panel P = MakePanel();
  auto* D = new Documents::DocumentDesc();
  PanelDocs::InitDoc(D, P->W, P->H);
  Documents::Init(D, P);
  COPY("Calculator.Panel", D->name);
  PanelDocs::StorePanel(D);
  if (!AssetMaker::CopyOut("makecalculatorpanel", "Calculator.Panel", argv + 2, argc - 2)) return 1;
  AssetMaker::Finish(scratch, {"Calculator.Panel", "Calculator.Panel.Bak"});
  return 0;
}
