// Link lists: a stored list loaded in a library of three objects whose
// dictionary names the library itself and a font, then stored and loaded
// again; storing what was loaded back must give the same bytes each time.
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Objects.hpp"
#include "texts/Links.hpp"

namespace {

Objects::Library lib;

std::string Stored(Links::Link list) {
  Files::File f = FuzzHarness::ScratchFile();
  Files::Rider w{};
  Files::Set(w, f, 0);
  Links::StoreLinks(w, lib, list);
  return FuzzHarness::Contents(f);
}

Links::Link Loaded(const std::string& bytes) {
  Files::File f = FuzzHarness::MemoryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Files::Rider r{};
  Files::Set(r, f, 0);
  Links::Link list = nullptr;
  Links::LoadLinks(r, lib, list);
  return list;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  if (lib == nullptr) lib = FuzzHarness::LinkLibrary();
  std::string once = Stored(Loaded(std::string(reinterpret_cast<const char*>(data), size)));
  std::string twice = Stored(Loaded(once));
  if (once != twice) std::abort();  // the stored form changed on its way through a load
}
