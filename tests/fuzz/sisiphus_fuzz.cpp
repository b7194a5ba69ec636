// The figures of the animated icon: any bytes read as its data file, and
// every figure it gives drawn; a file it cannot read gives the empty figure.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/Sisiphus.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Sisiphus") != nullptr;
  if (!up) std::abort();
  FuzzHarness::HostFile("Fuzz.Data", data, size);
  Sisiphus::LoadFig("Fuzz.Data");
  if (Sisiphus::N < 1 || Sisiphus::N > Sisiphus::MaxFigures) std::abort();
  Display3::Mask R = FuzzHarness::ScreenMask();
  for (LONGINT k = 0; k < Sisiphus::N; ++k) Sisiphus::Draw(R, k, 10, 10, Display3::black);
}
