// The popup menu file: any bytes read as the menu text, the section of an
// extension chosen by the first byte; the items built are matched again.
#include <cstdlib>

#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Runtime.hpp"
#include "textgadgets/TextPopups.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("TextPopups") != nullptr;
  if (!up) std::abort();
  static const char* const exts[] = {"Text", "Tool", "Mod", ""};
  const char* ext = exts[size == 0 ? 0 : data[0] % 4];
  if (size > 0) {
    ++data;
    --size;
  }
  static bool history = false;
  if (!history) {
    for (const char* name : {"One.Text", "Two.Tool"}) {
      auto* D = new Documents::DocumentDesc();
      COPY(name, D->name);
      TextPopups::InsertIntoHistory(D);
    }
    history = true;
  }
  FuzzHarness::HostFile(TextPopups::menuFile, data, size);
  auto* T = new Texts::TextDesc();
  Texts::Open(T, TextPopups::menuFile);
  TextPopups::ReadMenu(T, ext);
  for (TextPopups::MenuItem m = TextPopups::itemList->next; m != nullptr; m = m->next) {
    if (LEN0(m->text, TextPopups::lineLen) >= TextPopups::lineLen) std::abort();  // a line not cut
    char shown[64];
    COPY(m->text, shown);
    // What the list shows of a short line is chosen again.
    if (LEN0(m->text) < 64 && TextPopups::Match(shown) == nullptr) std::abort();
  }
}
