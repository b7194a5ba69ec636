// The pocket calculator's engine: stored data loaded within the length given,
// stored again and loaded again, which must give the same bytes; then keys
// are pressed on what was loaded and its display is read.
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Runtime.hpp"
#include "tools/CalculatorGadgets.hpp"

namespace {

using CalculatorGadgets::Engine;

Engine Loaded(const uint8_t* data, size_t size) {
  CalculatorGadgets::NewEngine();
  Engine E = AS<Engine>(Objects::NewObj);
  Files::File f = FuzzHarness::MemoryFile(data, size);
  Objects::FileMsg M{};
  M.id = Objects::load;
  Files::Set(M.R, f, 0);
  M.len = static_cast<LONGINT>(size);
  E->handle(E, M);
  return E;
}

std::string Stored(Engine E) {
  Files::File f = FuzzHarness::ScratchFile();
  Objects::FileMsg M{};
  M.id = Objects::store;
  Files::Set(M.R, f, 0);
  E->handle(E, M);
  return FuzzHarness::Contents(f);
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("CalculatorGadgets") != nullptr;
  if (!up) std::abort();
  Engine E = Loaded(data, size);
  const std::string once = Stored(E);
  const std::string twice = Stored(Loaded(reinterpret_cast<const uint8_t*>(once.data()), once.size()));
  if (once != twice) std::abort();  // the stored form changed on its way through a load
  for (const char* key : {"7", "POINT", "5", "+", "(", "BACK", ")", "sin", "UNDO", "=", "RESTORE"}) {
    CalculatorGadgets::Press(E, key);
    char s[64];
    CalculatorGadgets::OperandToDisplay(E->op[0], s, sizeof s);
  }
}
