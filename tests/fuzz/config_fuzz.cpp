// The configuration text: the file read anew and the keys the system asks
// for looked up, each value's group scanned to its end.
#include "tests/fuzz/FuzzHarness.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace {

void Lookup(const char* key) {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, key);
  if (S.class_ == Texts::Char && S.c == '{') Tavlin::SkipGroup(S);
  for (int i = 0; i < 64 && !S.eot; ++i) Texts::Scan(S);
}

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  FuzzHarness::HostFile("Tavlin.Text", data, size);
  Tavlin::conftime = -1;  // read the file again
  for (const char* key : {"System.InitCommands", "System.TimeDiff", "System.DateFormat",
                          "System.TimeFormat", "System", "Fuzz.A.B.C", ""}) {
    Lookup(key);
  }
}
