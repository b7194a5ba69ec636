// Picture files opened by name, as panels and documents open them: any
// bytes, in the system's format or not (then the converters are asked), and
// what opens drawn on the screen.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Runtime.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Pictures") != nullptr;
  if (!up) std::abort();
  FuzzHarness::HostFile("Fuzz.Pict", data, size);
  auto* P = new Pictures::PictureDesc();
  Pictures::Open(P, "Fuzz.Pict", size % 2 == 0);
  if (P->width < 0 || P->height < 0) std::abort();
  Pictures::DisplayBlock(P, 0, 0, P->width, P->height, 20, 20, Display::replace);
}
