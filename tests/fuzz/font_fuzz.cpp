// Fonts: a font file opened by name, and every character of it drawn.
#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Display.hpp"
#include "kernel/Fonts.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  FuzzHarness::HostFile("Fuzz.Scn.Fnt", data, size);
  Fonts::Font F = Fonts::This("Fuzz.Scn.Fnt");
  if (F == nullptr) return;
  for (int ch = 0; ch < 256; ++ch) {
    INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
    Display::Pattern pat = nullptr;
    Fonts::GetChar(F, CHR(ch), dx, x, y, w, h, pat);
    if (pat != nullptr) Display::CopyPattern(15, pat, 16 * (ch % 32) + x, 400 + 24 * (ch / 32) + y, Display::replace);
  }
}
