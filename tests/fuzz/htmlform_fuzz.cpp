// Forms of stored pages: a file opened as a text, every form embedded in it
// composes its query and resets its fields; the text is stored and loaded
// again, which must give a text of the same length whose forms do the same,
// and is drawn in a text gadget.
#include <cstdlib>

#include "hypertext/HTMLDocs.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HyperFuzz.hpp"

namespace {

// Composes and resets every form of T.
void Forms(Texts::Text T) {
  Texts::Finder F;
  Texts::OpenFinder(F, T, 0);
  Objects::Object o = nullptr;
  Texts::FindObj(F, o);
  while (o != nullptr) {
    if (auto* form = AS<HTMLDocs::Form>(o)) {
      Texts::Text Q = nullptr;
      HTMLDocs::ComposeQuery(form, nullptr, Q);
      HTMLDocs::ResetValues(form);
    }
    Texts::FindObj(F, o);
  }
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("HTMLDocs") != nullptr && Runtime::LoadModule("HTMLForms") != nullptr &&
                   Runtime::LoadModule("PasswordFields") != nullptr;
  if (!up) std::abort();
  FuzzHarness::HostFile("Fuzz.Text", data, size);
  auto* T = new Texts::TextDesc();
  Texts::Open(T, "Fuzz.Text");
  Forms(T);
  Files::File g = FuzzHarness::ScratchFile();
  LONGINT len = 0;
  Texts::Store(T, g, 0, len);
  auto* U = new Texts::TextDesc();
  Texts::Open(U, "");
  Texts::Load(U, g, 1, len);
  if (U->len != T->len) std::abort();  // a stored text lost or gained characters
  Forms(U);
  HyperFuzz::Draw(U);
}
