// Plain files opened with their line ends: any bytes opened by
// EditTools.OpenUnix or EditTools.OpenAscii (the first byte picks), shown as
// a text document, and closed.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Runtime.hpp"
#include "textgadgets/EditTools.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("EditTools") != nullptr && Runtime::LoadModule("Desktops") != nullptr;
  if (!up) std::abort();
  if (size == 0) return;
  FuzzHarness::HostFile("Fuzz.Text", data + 1, size - 1);
  FuzzHarness::RunCommand(data[0] % 2 == 0 ? &EditTools::OpenUnix : &EditTools::OpenAscii, "Fuzz.Text");
}
