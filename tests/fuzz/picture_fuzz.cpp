// Picture files: any bytes given to the picture loader, which keeps what it
// can read and refuses the rest; a picture that loads stores and loads again
// to the same bytes.
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzHarness.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Runtime.hpp"

namespace {

Pictures::Picture Loaded(const uint8_t* data, size_t size, LONGINT& len) {
  Pictures::NewPicture();
  auto* P = AS<Pictures::Picture>(Objects::NewObj);
  if (P == nullptr) std::abort();
  Files::File f = FuzzHarness::MemoryFile(data, size);
  len = 0;
  Pictures::Load(P, f, 0, len);
  return P;
}

std::string Stored(Pictures::Picture P) {
  Files::File f = FuzzHarness::ScratchFile();
  LONGINT len = 0;
  Pictures::Store(P, f, 0, len);
  return FuzzHarness::Contents(f);
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("Pictures") != nullptr;
  if (!up) std::abort();
  LONGINT len = 0;
  Pictures::Picture P = Loaded(data, size, len);
  if (len < 0 || static_cast<size_t>(len) > size) std::abort();  // read beyond the data
  const std::string once = Stored(P);
  Pictures::Picture Q = Loaded(reinterpret_cast<const uint8_t*>(once.data()), once.size(), len);
  if (Stored(Q) != once) std::abort();
}
