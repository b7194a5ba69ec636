// The groups of the configuration text beyond the System keys, read as the
// modules read them: the gadget aliases, the document kinds and services,
// the finder's templates, the picture converters (a picture of a foreign
// format opened) and the printer's settings.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "desktops/Finder.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/PSPrinter.hpp"
#include "gadgets/Pictures.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Runtime.hpp"
#include "texts/Tavlin.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Finder") != nullptr && Runtime::LoadModule("PSPrinter") != nullptr;
  if (!up) std::abort();
  static const uint8_t foreign[] = {'B', 'M', 0, 0, 0, 0};
  FuzzHarness::HostFile("Fuzz.BMP", foreign, sizeof foreign);
  FuzzHarness::HostFile("Tavlin.Text", data, size);
  Tavlin::conftime = -1;  // read the file again
  Gadgets::LoadAliases();
  Objects::Object o = Gadgets::CreateObject("Button");
  (void)o;
  Documents::InitM();
  Finder::UpdateTemplates();
  auto* P = new Pictures::PictureDesc();
  Pictures::Open(P, "Fuzz.BMP", true);
  Printer::Printer Q = PSPrinter::NewPrinter();
  Q->InitMetrics(Q);
  for (INTEGER port = 0; port <= 4; ++port) {
    LONGINT baud = 0, bits = 0, parity = 0, stop = 0;
    Printer::SerialSettings(port, baud, bits, parity, stop);
  }
}
