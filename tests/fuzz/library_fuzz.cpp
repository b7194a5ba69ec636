// Object libraries: a library block loaded as a library file is (after its tag;
// without the tag the block is read from the start, as a block of the older
// format is), every object of it loaded, then the library stored and loaded
// again.
#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Objects.hpp"

namespace {

void LoadAll(Objects::Library L) {
  for (INTEGER ref = 0; ref <= L->maxref && ref >= 0; ++ref) {
    Objects::Object obj = nullptr;
    L->GetObj(L, ref, obj);
  }
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  Files::File f = FuzzHarness::MemoryFile(data, size);
  Objects::Library L = Objects::NewLibrary();
  LONGINT len = 0;
  Objects::LoadLibrary(L, f, size > 0 && static_cast<CHAR>(data[0]) == Objects::LibBlockId ? 1 : 0, len);
  LoadAll(L);
  Files::File g = FuzzHarness::ScratchFile();
  Objects::StoreLibrary(L, g, 0, len);
  Objects::Library M = Objects::NewLibrary();
  Objects::LoadLibrary(M, g, 1, len);
  LoadAll(M);
}
