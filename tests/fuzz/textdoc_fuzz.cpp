// Text documents: any bytes written as a file and read as a text document
// and as a log document (a document header, attachments, a text block or
// plain characters). A text document read is stored again and read back
// (for one input in eight), which must give the same characters.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Runtime.hpp"
#include "textgadgets/TextDocs.hpp"

namespace {

Texts::Text TextOf(Documents::Document D) {
  auto* F = AS<TextGadgets0::Frame>(D->dsc);
  return F != nullptr ? F->text : nullptr;
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("TextDocs") != nullptr;
  if (!up) std::abort();
  FuzzHarness::HostFile("Fuzz.Text", data, size);
  auto* L = new Documents::DocumentDesc();
  COPY("Fuzz.Text", L->name);
  TextDocs::InitLog(L);
  if (TextOf(L) != Tavlin::Log) std::abort();  // a log document shows the log
  auto* D = new Documents::DocumentDesc();
  COPY("Fuzz.Text", D->name);
  TextDocs::InitDoc(D);
  Texts::Text T = TextOf(D);
  if (T == nullptr) return;  // refused like an unreadable file
  if (D->W <= 0 || D->H <= 0) std::abort();
  // Storing writes, renames and reads back files: one input in eight does it.
  if (size % 8 != 0) return;
  TextDocs::StoreTextDocument(D);
  auto* E = new Documents::DocumentDesc();
  COPY("Fuzz.Text", E->name);
  TextDocs::InitDoc(E);
  Texts::Text U = TextOf(E);
  if (U == nullptr || U->len != T->len) std::abort();  // the stored document lost or gained characters
}
