// Outlines: stored data loaded within the length given, stored and loaded
// again until the stored form stays the same; then the outline is put into a text
// whose folds are expanded, collapsed and removed, which must leave the
// characters of the text and no outline in it.
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Runtime.hpp"
#include "textgadgets/Outlines.hpp"

namespace {

Outlines::Outline Loaded(const uint8_t* data, size_t size) {
  Outlines::NewOutline();
  auto* O = static_cast<Outlines::Outline>(Objects::NewObj);
  FuzzHarness::LoadObject(O, data, size);
  return O;
}

bool HasOutline(Texts::Text T) {
  Texts::Finder F;
  Texts::OpenFinder(F, T, 0);
  for (;;) {
    Objects::Object o = nullptr;
    Texts::FindObj(F, o);
    if (F.eot) return false;
    if (AS<Outlines::Outline>(o) != nullptr) return true;
  }
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Outlines") != nullptr;
  if (!up) std::abort();
  Outlines::Outline O = Loaded(data, size);
  // The first way through may change the stored form (runs of equal looks
  // in the hidden text are read as one); after that it stays.
  auto again = [](const std::string& s) {
    return FuzzHarness::StoredObject(Loaded(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  };
  const std::string twice = again(FuzzHarness::StoredObject(O));
  if (again(twice) != twice) std::abort();
  auto* T = new Texts::TextDesc;
  Texts::Open(T, "");
  Outlines::Ins(T, 0, O);
  Outlines::ExpandAll(T, 0, false);
  Outlines::CollapseAll(T, SETOF(Outlines::modeOpen));
  Outlines::RemoveAll(T);
  if (HasOutline(T)) std::abort();  // every fold came open and every outline went
}
