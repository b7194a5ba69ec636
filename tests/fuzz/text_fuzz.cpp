// Stored texts: a file opened as a text (a document, a text block or plain
// characters), read through with a reader and a scanner, then stored and
// loaded again, which must give a text of the same length.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "texts/Texts.hpp"

namespace {

void ReadAll(Texts::Text T) {
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch = 0;
  for (LONGINT i = 0; i < T->len; ++i) Texts::Read(R, ch);
  Texts::Scanner S;
  Texts::OpenScanner(S, T, 0);
  for (Texts::Scan(S); !S.eot; Texts::Scan(S)) {
  }
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  FuzzHarness::HostFile("Fuzz.Text", data, size);
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "Fuzz.Text");
  ReadAll(T);
  Files::File g = FuzzHarness::ScratchFile();
  LONGINT len = 0;
  Texts::Store(T, g, 0, len);
  Texts::Text U = new Texts::TextDesc();
  Texts::Open(U, "");
  Texts::Load(U, g, 1, len);
  if (U->len != T->len) std::abort();  // a stored text lost or gained characters
  ReadAll(U);
}
