// Macro-library files: any bytes loaded as a library, every macro of it put
// into a graph as an instance and drawn in a frame in every look; the library
// stored, loaded (which reverses its macros) and stored again twice gives the
// bytes of its first store.
#include "tests/fuzz/GraphFrame.hpp"

namespace {

std::string StoredLib(Graphics::Library L, const char* name) {
  if (!Graphics::StoreLib(L, name)) return std::string();
  Files::File f = Files::Old(name);
  return f != nullptr ? FuzzHarness::Contents(f) : std::string();
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  GraphFrame::Begin();
  FuzzHarness::HostFile("Fuzz.Lib", data, size);
  Graphics::Library L = Graphics::ThisLib("Fuzz", false);
  if (L == nullptr) return;
  auto* G = new Graphics::GraphDesc();
  INTEGER x = 0;
  for (Graphics::MacHead m = L->first; m != nullptr; m = m->next) {
    auto* inst = new Graphics::MacroDesc();
    inst->methods = Graphics::MacMethod;
    inst->mac = m;
    inst->x = x;
    inst->y = -400;
    inst->w = m->w;
    inst->h = m->h;
    x = static_cast<INTEGER>(x + 16);
    Graphics::Add(G, inst);
  }
  GraphFrame::Show(G);
  GraphFrame::Stored(G);
  const std::string once = StoredLib(L, "Once.Lib");
  if (once.empty()) return;
  Graphics::Library M = Graphics::ThisLib("Once", false);
  if (M == nullptr) std::abort();
  StoredLib(M, "Twice.Lib");
  Graphics::Library N = Graphics::ThisLib("Twice", false);
  if (N == nullptr || StoredLib(N, "Thrice.Lib") != once) std::abort();
}
