// Link controls: stored data loaded within the length given (the control's
// part, then its URL), stored again and loaded again, which must give the
// same bytes; then the control is drawn in a text after a coloured label.
#include <cstdlib>
#include <string>

#include "hypertext/HyperDocs.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HyperFuzz.hpp"

namespace {

Objects::Object Loaded(const uint8_t* data, size_t size) {
  HyperDocs::NewLinkControl();
  Objects::Object C = Objects::NewObj;
  FuzzHarness::LoadObject(C, data, size);
  return C;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("HyperDocs") != nullptr;
  if (!up) std::abort();
  Objects::Object C = Loaded(data, size);
  const std::string once = FuzzHarness::StoredObject(C);
  const std::string twice =
      FuzzHarness::StoredObject(Loaded(reinterpret_cast<const uint8_t*>(once.data()), once.size()));
  if (once != twice) std::abort();  // the stored form changed on its way through a load
  Texts::Text T = HyperFuzz::TextOf("see ");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::SetColor(W, BYTE(HyperDocs::linkC));
  Texts::WriteString(W, "the link");
  Texts::WriteObj(W, C);
  Texts::Append(T, W.buf);
  HyperFuzz::Draw(T);
}
