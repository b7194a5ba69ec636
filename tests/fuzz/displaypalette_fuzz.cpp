// The palette of a one-byte-per-pixel display: any bytes read as its file,
// and every colour index it maps looked up.
#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/DisplayLinear.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  FuzzHarness::HostFile("Displays.Pal", data, size);
  auto* d = new DisplayLinear::DisplayDesc();
  d->format = 1;
  DisplayLinear::InitPalette(d);
  for (LONGINT i = 0; i < 256; ++i) d->ColorToIndex(d->IndexToColor(i));
}
