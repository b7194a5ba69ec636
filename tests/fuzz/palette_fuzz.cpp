// The palette: the colour file read as the system reads it at start-up.
#include "tests/fuzz/FuzzHarness.hpp"
#include "texts/Tavlin.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  FuzzHarness::HostFile("Default.Pal", data, size);
  Tavlin::ResetPalette();
}
