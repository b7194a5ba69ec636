// Document files: any bytes written as a file and opened as a document, which
// is chosen by its header, its service prefix or its extension; a damaged
// header, attachment or library opens without what is damaged, or not at all.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/Documents.hpp"
#include "kernel/Runtime.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Documents") != nullptr;
  if (!up) std::abort();
  // The first byte picks the extension, the rest is the file.
  static const char* const names[] = {"Fuzz.Panel", "Fuzz.Text", "Fuzz.Pict", "Fuzz.Doc"};
  const char* name = names[size == 0 ? 0 : data[0] % 4];
  if (size > 0) {
    ++data;
    --size;
  }
  FuzzHarness::HostFile(name, data, size);
  Documents::Open(name);
}
