// Keyboard macro texts: the input read as a definition file (its commands
// left out, as for a text from elsewhere), every definition expanded for its
// effects, and the longest-name search run over the input's own characters.
#include <cstdlib>
#include <vector>

#include "tests/fuzz/FuzzHarness.hpp"
#include "kernel/Runtime.hpp"
#include "textgadgets/EditKeys.hpp"

namespace EK = EditKeys;

namespace {

// The names of the definitions in the store.
void Names(std::vector<std::string>& names) {
  std::vector<EK::Definition, traceable_allocator<EK::Definition>> todo{EK::defs->right};
  while (!todo.empty()) {
    EK::Definition d = todo.back();
    todo.pop_back();
    if (d == nullptr) continue;
    char nm[EK::nameLen];
    EK::Flip(d->key, nm);
    names.push_back(nm);
    todo.push_back(d->left);
    todo.push_back(d->right);
  }
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("EditKeys") != nullptr;
  if (!up) std::abort();
  EK::ResetDefs();
  FuzzHarness::HostFile("Fuzz.Keys", data, size);
  auto* T = new Texts::TextDesc;
  Texts::Open(T, "Fuzz.Keys");
  EK::ReadText(T, "Fuzz.Keys", 0, false);
  std::vector<std::string> names;
  Names(names);
  char rn[EK::nameLen];
  for (const std::string& n : names) {
    EK::Definition d = EK::Find(n.c_str(), rn, false);
    if (d == nullptr || d->expanding) std::abort();  // every name is found, none left expanding
    EK::InitialExec(n.c_str());
    if (d->expanding) std::abort();
    if (EK::Trigger(rn) != d) std::abort();  // a whole name is its own longest suffix
  }
  char s[EK::nameLen];
  size_t n = size < EK::nameLen - 1 ? size : EK::nameLen - 1;
  for (size_t i = 0; i < n; ++i) s[i] = data[size - 1 - i] == 0 ? ' ' : char(data[size - 1 - i]);
  s[n] = 0;
  EK::Trigger(s);
  EK::ResetDefs();
}
