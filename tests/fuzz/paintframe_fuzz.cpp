// The paint frame's stored data: the first byte sets the zoom, the grid and
// whether the frame is drawn locked; the rest is loaded as the frame's data
// within its length. What loads is drawn at that zoom with the grid, stored
// and loaded again, copied deep and shallow, and bound into a library.
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Display.hpp"
#include "kernel/Runtime.hpp"
#include "pictures/Pictavo.hpp"

namespace {

Pictavo::Frame Loaded(const uint8_t* data, size_t size) {
  Pictavo::New();
  auto* F = AS<Pictavo::Frame>(Objects::NewObj);
  if (F == nullptr) std::abort();
  FuzzHarness::LoadObject(F, data, size);
  if (F->pict == nullptr) std::abort();  // a blank picture at the least
  return F;
}

// Draws F with its origin at the screen's corner, as a container would.
void Draw(Pictavo::Frame F) {
  Display3::OverlapMsg O{};
  O.F = F;
  O.M = FuzzHarness::ScreenMask();
  O.res = -1;
  F->handle(F, O);
  Display::DisplayMsg M{};
  M.device = Display::screen;
  M.id = Display::full;
  M.F = F;
  M.x = 0;
  M.y = 0;
  M.res = -1;
  Objects::Stamp(M);
  F->handle(F, M);
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Pictavo") != nullptr;
  if (!up) std::abort();
  if (size == 0) return;
  const uint8_t how = data[0];
  Pictavo::Frame F = Loaded(data + 1, size - 1);
  F->zoom = INTEGER(1 + how % 16);
  F->grid = (how & 0x10) != 0;
  if ((how & 0x20) != 0) Pictavo::SetLocked(F, true);
  Draw(F);
  Pictavo::DrawGridMsg G{};
  G.F = F;
  G.w = F->pict->width;
  G.h = F->pict->height;
  G.res = -1;
  F->handle(F, G);
  const std::string once = FuzzHarness::StoredObject(F);
  Pictavo::Frame again = Loaded(reinterpret_cast<const uint8_t*>(once.data()), once.size());
  Draw(again);
  for (INTEGER id : {Objects::deep, Objects::shallow}) {
    Objects::CopyMsg C{};
    C.id = id;
    Objects::Stamp(C);
    F->handle(F, C);
    if (AS<Pictavo::Frame>(C.obj) == nullptr) std::abort();
  }
  Objects::BindMsg B{};
  B.lib = Objects::NewLibrary();
  F->handle(F, B);
}
