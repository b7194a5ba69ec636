// Attribute lists: a stored list loaded, copied, stored and loaded again;
// storing what was loaded back must give the same bytes each time.
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "texts/Attributes.hpp"

namespace {

std::string Stored(Attributes::Attr list) {
  Files::File f = FuzzHarness::ScratchFile();
  Files::Rider w{};
  Files::Set(w, f, 0);
  Attributes::StoreAttributes(w, list);
  return FuzzHarness::Contents(f);
}

Attributes::Attr Loaded(const std::string& bytes) {
  Files::File f = FuzzHarness::MemoryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Files::Rider r{};
  Files::Set(r, f, 0);
  Attributes::Attr list = nullptr;
  Attributes::LoadAttributes(r, list);
  return list;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  Attributes::Attr list = Loaded(std::string(reinterpret_cast<const char*>(data), size));
  Attributes::Attr copy = nullptr;
  Attributes::CopyAttributes(list, copy);
  std::string once = Stored(copy);
  std::string twice = Stored(Loaded(once));
  if (once != twice) std::abort();  // the stored form changed on its way through a load
}
