// The stored data of the standard gadgets, panels, views, document gadgets,
// name plates, directory models
// and lists, finders and navigators: the first byte
// picks the kind, the rest is loaded within the length given; a gadget that
// is a frame is shown in a panel document and drawn (for one input in four);
// it is stored and loaded again, then copied and bound. The stored form may
// change on its first way through (a caption takes the size of its text).
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "desktops/Desktops.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Runtime.hpp"

namespace {

// Generators whose objects read stored data of their own.
const char* const kKinds[] = {
    "Gadgets.NewObj",          "Panels.NewPanel",         "Views.NewView",
    "BasicGadgets.NewBoolean", "BasicGadgets.NewInteger", "BasicGadgets.NewReal",
    "BasicGadgets.NewString",  "BasicGadgets.NewButton",  "BasicGadgets.NewCheckBox",
    "BasicGadgets.NewSlider",  "TextFields.NewTextField", "TextFields.NewCaption",
    "ProgressMeters.NewFrame", "ListModels.NewList",      "ListModels.NewTree",
    "ListGadgets.NewFrame",    "Scrollbars.New",          "Lists.NewList",
    "ScrollViews.NewView",     "NoteBooks.New",           "Icons.NewIcon",
    "Icons.NewIconizer",       "BasicFigures.NewLine",    "BasicFigures.NewSpline",
    "BasicFigures.NewRect3D",  "Clocks.NewClock",         "Clocks.NewCalendar",
    "RefGadgets.NewReference", "RefGadgets.NewFrame",     "ColorWells.NewColorWell",
    "ColorTools.NewColorPicker", "Pictures.NewPicture",     "Desktops.NewDocGadget",
    "NamePlates.NewNamePlate", "Directories.New",         "Directories.NewDirList",
    "Finder.NewFrame",         "Navigators.NewNavigator", "Vantor.NewPanel"};
constexpr size_t kCount = sizeof kKinds / sizeof kKinds[0];

Objects::Object Loaded(uint8_t kind, const uint8_t* data, size_t size) {
  Objects::Object o = Gadgets::CreateObject(kKinds[kind % kCount]);
  if (o == nullptr || o->handle == nullptr) return nullptr;
  FuzzHarness::LoadObject(o, data, size);
  return o;
}

// Shows a loaded frame in a new panel document, drawn in a viewer, and
// closes the viewer again.
void Show(Objects::Object o) {
  auto* f = AS<Display::Frame>(o);
  if (f == nullptr) return;
  PanelDocs::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  auto* P = AS<Panels::Panel>(D->dsc);
  if (P == nullptr || Gadgets::Recursive(f, P)) return;
  Panels::InsertChild(P, f, 4, static_cast<INTEGER>(-4 - f->H));
  Desktops::ShowDoc(D);
  Desktops::CloseThisDoc(D);
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Gadgets") != nullptr && Runtime::LoadModule("PanelDocs") != nullptr &&
                   Runtime::LoadModule("Desktops") != nullptr;
  if (!up) std::abort();
  if (size == 0) return;
  const uint8_t kind = data[0];
  Objects::Object o = Loaded(kind, data + 1, size - 1);
  if (o == nullptr) return;
  // Showing takes a viewer, a document and a redraw: one input in four.
  if (size % 4 == 0) Show(o);
  const std::string once = FuzzHarness::StoredObject(o);
  Objects::Object again = Loaded(kind, reinterpret_cast<const uint8_t*>(once.data()), once.size());
  if (again == nullptr) std::abort();
  FuzzHarness::StoredObject(again);
  Objects::CopyMsg C{};
  C.id = Objects::deep;
  Objects::Stamp(C);
  o->handle(o, C);
  Objects::BindMsg B{};
  B.lib = Objects::NewLibrary();
  Objects::Stamp(B);
  o->handle(o, B);
}
