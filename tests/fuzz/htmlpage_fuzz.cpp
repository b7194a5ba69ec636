// The HTML page builder: any bytes laid out synchronously as a page that came
// over the network (so it loads no local documents and runs nothing), with or
// without its header lines as the first byte says; the page ends, leaves no
// parse task behind, and its text is drawn.
#include <cstdlib>
#include <string>

#include "hypertext/HTMLDocs.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HyperFuzz.hpp"
#include "texts/TextStreams.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("HTMLDocs") != nullptr && Runtime::LoadModule("HTMLTables") != nullptr;
  if (!up || size == 0) return;
  static LONGINT key = HyperDocs::RegisterLink("http://fuzz.example/dir/page.html");
  Texts::Text src = HyperFuzz::TextOf(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  auto* D = AS<Documents::DocumentDesc>(Gadgets::CreateObject("HTMLDocs.NewDoc"));
  if (D == nullptr) std::abort();
  HTMLDocs::Parse(D, key, TextStreams::OpenReader(src, 0), (data[0] & 1) != 0, false, true);
  if (HTMLDocs::pages != nullptr) std::abort();
  auto* F = AS<TextGadgets0::FrameDesc>(D->dsc);
  if (F == nullptr || F->text == nullptr) std::abort();
  HyperFuzz::Draw(F->text);
  HTTPDocs0::StopAll();
  while (HTTPDocs0::entries != nullptr) {
    HTTPDocs0::Entry e = HTTPDocs0::entries;
    if (e->worker != nullptr) HTTPDocs0::RemoveWorker(e->worker);
    else HTTPDocs0::entries = e->next;
  }
}
