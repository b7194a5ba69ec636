// What the PostScript driver reads while it prints: the header text copied
// into every print file, and the raster and metric fonts of the printer. The
// first byte picks the file the rest replaces; then a page with text in that
// font is printed into a file.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/PSPrinter.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Runtime.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("PSPrinter") != nullptr;
  if (!up) std::abort();
  static const char* const names[] = {"PSHeader.Text", "Tavlin10.Pr3.Fnt", "Tavlin10.Md3.Fnt"};
  if (size == 0) return;
  const char* name = names[data[0] % 3];
  FuzzHarness::HostFile(name, data + 1, size - 1);
  Printer::Install(PSPrinter::NewPrinter());
  Printer::Open("Fuzz.ps", "");
  Fonts::Font F = Fonts::This("Tavlin10.Scn.Fnt");
  Printer::String(100, 200, "Printed words 0123456789", F);
  Printer::UseListFont("Tavlin10.Scn.Fnt");
  Printer::String(100, 300, "A listing line", F);
  Printer::Page(1);
  Printer::Close();
}
