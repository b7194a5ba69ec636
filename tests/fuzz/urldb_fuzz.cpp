// The URL database: any bytes as "URL.DB" at the start of a run (kept, as the
// shipped configuration says): opened or moved aside, its links read back,
// visited, registered anew (short links and chained long ones) and the
// database closed; the links read are drawn as a text. Registering a link
// read back must give its own key.
#include <cstdlib>
#include <string>

#include "hypertext/HyperDocs.hpp"
#include "kernel/Runtime.hpp"
#include "tests/fuzz/FuzzHarness.hpp"
#include "tests/fuzz/HyperFuzz.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  static bool up = Runtime::LoadModule("HyperDocs") != nullptr;
  if (!up) std::abort();
  HyperDocs::FreeMod();
  FuzzHarness::HostFile("URL.DB", data, size);
  HyperDocs::ClearCache();  // opens the database again
  std::string shown;
  const LONGINT n = HyperDocs::curKey < 64 ? HyperDocs::curKey : 64;
  for (LONGINT k = 1; k <= n; ++k) {
    char url[HyperDocs::linkLen];
    HyperDocs::RetrieveLink(k, url);
    HyperDocs::Visited(k);
    HyperDocs::SetVisited(k);
    shown += url;
    shown += "\n";
  }
  // Short links, and long ones that meet the seed's chain and each other's.
  const std::string site = "http://www.example.org/a/long/site/with/an/index/of/its/pages/p";
  const std::string links[] = {"file:a.Text", "file:b.Text", "file:a.Text", site + "2.html", site + "9.html",
                               site + "9.html"};
  for (const std::string& link : links) {
    const char* l = link.c_str();
    LONGINT key = HyperDocs::RegisterLink(l);
    char back[HyperDocs::linkLen];
    HyperDocs::RetrieveLink(key, back);
    if (key != HyperDocs::noKey && std::string(back) != l) std::abort();  // a key names another URL
  }
  HyperDocs::FreeMod();
  HyperFuzz::Draw(HyperFuzz::TextOf(shown));
}
