// Picture documents: any bytes written as a file and opened as a picture
// document, whatever the header or the picture format says. One that opens
// is shown in a viewer at a zoom the first byte picks, with the grid, closed,
// stored, and opened and shown once more; one that does not keeps no frame.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "kernel/Runtime.hpp"
#include "pictures/Pictavo.hpp"
#include "pictures/PictavoDocs.hpp"

namespace {

constexpr const char* kName = "Fuzz.Pict";

Documents::Document Opened() {
  PictavoDocs::NewDoc();
  auto* D = AS<Documents::Document>(Objects::NewObj);
  if (D == nullptr) std::abort();
  COPY(kName, D->name);
  D->Load(D);
  return D;
}

void ShowAndClose(Documents::Document D, INTEGER zoom, bool grid) {
  auto* F = AS<Pictavo::Frame>(D->dsc);
  if (F == nullptr) return;
  Desktops::ShowDoc(D);
  Pictavo::SetZoom(F, zoom);
  if (grid) Pictavo::SetGrid(F, true);
  Desktops::CloseThisDoc(D);
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("PictavoDocs") != nullptr && Runtime::LoadModule("Desktops") != nullptr;
  if (!up) std::abort();
  const uint8_t how = size == 0 ? 0 : data[0];
  if (size > 0) {
    ++data;
    --size;
  }
  FuzzHarness::HostFile(kName, data, size);
  Documents::Document D = Opened();
  if (D->dsc == nullptr) return;
  ShowAndClose(D, INTEGER(1 + how % 16), (how & 0x10) != 0);
  D->Store(D);
  ShowAndClose(Opened(), 4, true);
}
