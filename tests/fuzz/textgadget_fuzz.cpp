// Text gadgets, paragraph styles and command controls: stored data loaded
// within the length given (the first byte picks the kind), stored again and
// loaded again, which must give the same bytes; then the gadget is laid out.
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Runtime.hpp"
#include "textgadgets/TextGadgets.hpp"

namespace {

Objects::Object Made(uint8_t kind) {
  switch (kind % 3) {
    case 0: TextGadgets::New(); break;
    case 1: TextGadgets::NewStyleProc(); break;
    default: TextGadgets::NewControl(); break;
  }
  return Objects::NewObj;
}

Objects::Object Loaded(uint8_t kind, const uint8_t* data, size_t size) {
  Objects::Object o = Made(kind);
  FuzzHarness::LoadObject(o, data, size);
  return o;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("TextGadgets") != nullptr;
  if (!up) std::abort();
  if (size == 0) return;
  const uint8_t kind = data[0];
  Objects::Object o = Loaded(kind, data + 1, size - 1);
  const std::string once = FuzzHarness::StoredObject(o);
  const std::string twice =
      FuzzHarness::StoredObject(Loaded(kind, reinterpret_cast<const uint8_t*>(once.data()), once.size()));
  if (once != twice) std::abort();  // the stored form changed on its way through a load
  if (auto* F = AS<TextGadgets::Frame>(o)) {
    TextGadgets0::FormatFrame(F);  // an origin past the end of the text reads as 0
    if (F->org < 0 || F->org > F->text->len) std::abort();
  }
}
