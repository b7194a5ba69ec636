// Desktop files: any bytes opened as a desktop (its header, then the panel
// document it holds), shown in a viewer and closed again.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "desktops/Desktops.hpp"
#include "kernel/Runtime.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Desktops") != nullptr;
  if (!up) std::abort();
  FuzzHarness::HostFile("Fuzz.Desk", data, size);
  FuzzHarness::RunCommand(&Desktops::Open, "Fuzz.Desk");
}
