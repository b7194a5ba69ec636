// Outlines: stored data loaded within the length given, stored and loaded
// again, which must give the same bytes; then the outline is put into a text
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
    if (dynamic_cast<Outlines::Outline>(o) != nullptr) return true;
  }
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Outlines") != nullptr;
  if (!up) std::abort();
  Outlines::Outline O = Loaded(data, size);
  const std::string once = FuzzHarness::StoredObject(O);
  const std::string twice =
      FuzzHarness::StoredObject(Loaded(reinterpret_cast<const uint8_t*>(once.data()), once.size()));
  if (once != twice) std::abort();  // the stored form changed on its way through a load
  auto* T = new Texts::TextDesc;
  Texts::Open(T, "");
  Outlines::Ins(T, 0, O);
  Outlines::ExpandAll(T, 0, false);
  Outlines::CollapseAll(T, SETOF(Outlines::modeOpen));
  Outlines::RemoveAll(T);
  if (HasOutline(T)) std::abort();  // every fold came open and every outline went
}
