// Placeholders of page pictures: stored data loaded within the length given
// (the paint frame's part, the two links, the load request), stored again and
// loaded again, which must give the same bytes; then the placeholder is drawn
// in a text.
#include <cstdlib>
#include <string>

#include "hypertext/HTMLImages.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HyperFuzz.hpp"

namespace {

Objects::Object Loaded(const uint8_t* data, size_t size) {
  HTMLImages::NewIcon();
  Objects::Object I = Objects::NewObj;
  FuzzHarness::LoadObject(I, data, size);
  return I;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("HTMLImages") != nullptr;
  if (!up) std::abort();
  Objects::Object I = Loaded(data, size);
  const std::string once = FuzzHarness::StoredObject(I);
  const std::string twice =
      FuzzHarness::StoredObject(Loaded(reinterpret_cast<const uint8_t*>(once.data()), once.size()));
  if (once != twice) std::abort();  // the stored form changed on its way through a load
  Texts::Text T = HyperFuzz::TextOf("a picture ");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::WriteObj(W, I);
  Texts::Append(T, W.buf);
  HyperFuzz::Draw(T);
}
