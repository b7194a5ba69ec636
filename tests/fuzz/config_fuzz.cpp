// The configuration text: the file read anew and the keys the system asks
// for looked up, each value's group scanned to its end. Keys are found
// through the entries met by the lookups before them: each answer is checked
// against a lookup on the text read anew, where nothing was met before.
#include <cstdlib>
#include <cstring>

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

// What a lookup gives and the item after it, where the caller scans on (at
// the end of the text, the lookup's end; what a scan past it reads is left
// open).
struct Answer {
  INTEGER cls = 0, next = 0;
  LONGINT i = 0;
  char s[64] = {}, nextS[64] = {};
  BOOLEAN eot = false;
};

void Take(const Texts::Scanner& S, INTEGER& cls, LONGINT* i, char* s) {
  cls = S.class_;
  if (i != nullptr && S.class_ == Texts::Int) *i = S.i;
  if (S.class_ == Texts::Name || S.class_ == Texts::String) std::memcpy(s, S.s, sizeof S.s);
}

Answer Ask(const char* key) {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, key);
  Answer a;
  Take(S, a.cls, &a.i, a.s);
  a.eot = S.eot;
  if (!S.eot) {
    Texts::Scan(S);
    Take(S, a.next, nullptr, a.nextS);
  }
  return a;
}

bool Same(const Answer& a, const Answer& b) {
  return a.cls == b.cls && a.i == b.i && std::memcmp(a.s, b.s, sizeof a.s) == 0 &&
         a.next == b.next && std::memcmp(a.nextS, b.nextS, sizeof a.nextS) == 0 && a.eot == b.eot;
}

const char* const kKeys[] = {"System.InitCommands", "System.TimeDiff", "System.DateFormat",
                             "System.TimeFormat",   "System",          "Fuzz.A.B.C",
                             "",                    "A",               "A.B",
                             "A.B.C",               "B",               "B.A",
                             "Gadgets.Aliases",     "Gadgets.Verbose", "Printer.Default",
                             "A.A",                 "B.B.B",           "C"};

}  // namespace

TAVLIN_FUZZ_TARGET(data, size) {
  FuzzHarness::HostFile("Tavlin.Text", data, size);
  Tavlin::conftime = -1;  // read the file again
  for (const char* key : {"System.InitCommands", "System.TimeDiff", "System.DateFormat",
                          "System.TimeFormat", "System", "Fuzz.A.B.C", ""}) {
    Lookup(key);
  }
  // The keys in an order taken from the data, then each alone.
  constexpr size_t n = sizeof kKeys / sizeof kKeys[0];
  Answer indexed[n];
  bool asked[n] = {};
  for (size_t k = 0; k < n; ++k) {
    size_t j = size > 0 ? (data[k % size] + k) % n : k;
    indexed[j] = Ask(kKeys[j]);
    asked[j] = true;
  }
  for (size_t j = 0; j < n; ++j) {
    if (!asked[j]) indexed[j] = Ask(kKeys[j]);
    Texts::Open(Tavlin::conftext, "Tavlin.Text");  // nothing met before
    if (!Same(indexed[j], Ask(kKeys[j]))) std::abort();
  }
}
