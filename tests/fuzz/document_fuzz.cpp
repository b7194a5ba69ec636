// Document files: any bytes written as a file and opened as a document, which
// is chosen by its header, its service prefix or its extension; a damaged
// header, attachment or library opens without what is damaged, or not at all.
// A document that opens is shown in a viewer, drawn and closed, as a person
// opening the file sees it; every other one is stored as well and opened,
// shown and closed once more.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "kernel/Runtime.hpp"

namespace {

// Opens the document of the file, shows and closes it; the document, or none.
Documents::Document ShowAndClose(const char* name) {
  Documents::Document D = Documents::Open(name);
  if (D == nullptr || D->dsc == nullptr) return nullptr;
  Desktops::ShowDoc(D);
  Desktops::CloseThisDoc(D);
  return D;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Desktops") != nullptr;
  if (!up) std::abort();
  // The first byte picks the extension, the rest is the file.
  static const char* const names[] = {"Fuzz.Panel", "Fuzz.Text", "Fuzz.Pict", "Fuzz.Doc"};
  const uint8_t pick = size == 0 ? 0 : data[0];
  const char* name = names[pick % 4];
  if (size > 0) {
    ++data;
    --size;
  }
  FuzzHarness::HostFile(name, data, size);
  Documents::Document D = ShowAndClose(name);
  if (D != nullptr && D->Store != nullptr && pick % 8 < 4) {
    D->Store(D);
    ShowAndClose(name);
  }
  // Games start a timer with every load: none is left for the next input.
  static PROC stopAsteroids = Runtime::LoadCommand("Asteroids", "StopTimers");
  if (stopAsteroids != nullptr) stopAsteroids();
}
