// The palette of a one-byte-per-pixel display: any bytes read as its file,
// as the display reads it, and every colour index looked up. (The search
// table the display then makes from the colours takes seconds and reads
// nothing more: it is left out.)
#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/CLUTs.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  FuzzHarness::HostFile("Displays.Pal", data, size);
  Files::File f = Files::Old("Displays.Pal");
  if (f == nullptr) return;
  Files::Rider R{};
  Files::Set(R, f, 0);
  auto* clut = new CLUTs::CLUTDesc();
  CLUTs::Read(R, clut, 256);
  for (LONGINT i = 0; i < 256; ++i) {
    LONGINT col = 0;
    CLUTs::Get(clut, i, col);
  }
}
