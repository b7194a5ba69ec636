// The URL database, each line against the yardstick named in it and measured
// in the same run:
// - RegisterAndLookUpAgainstMap/n: n URLs registered and then looked up by URL
//   and by key, against the same on a std::map from URL to key whose contents
//   are then written to a file ("ratio": how many times slower the database
//   is; aim: within 2 times), for 200,000, 400,000 and 1,000,000 URLs: a
//   browser's history reaches a million links.
// - CostPerURLAt1000000AgainstAt1000: the time per URL of the same work for
//   1,000,000 URLs against that for 1,000 ("ratio": 1 where the cost of a URL
//   does not grow with their number; aim: within 1.5), beside the same for
//   the std::map, its list made in memory ("map_ratio"): the floor that the
//   memory of this machine sets, as a million of anything no longer fits its
//   caches and each look-up meets memory that is not in them.
// - SharedPrefixAgainstDistinct: 100,000 URLs that agree in their first 63
//   characters (a long site's index), registered and registered again,
//   against 100,000 URLs of the same length that differ within their first
//   63 characters ("ratio"; aim: within 2).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "hypertext/BTrees.hpp"
#include "hypertext/HyperDocs.hpp"
#include "kernel/Files.hpp"
#include "kernel/Runtime.hpp"

namespace {

constexpr int kURLs = 1000000;
constexpr int kPrefixed = 100000;
std::vector<std::string> urls, shared, distinct;

// The database before is let go and collected: its cost is not the next
// one's. The next use opens a new, empty database.
void FreshDatabase() {
  HyperDocs::FreeMod();
  GC_gcollect();
}

// Registers the first n URLs in a new database, looks each up and closes the
// database, which writes what waits to be written.
void Fill(int n) {
  for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(HyperDocs::RegisterLink(urls[size_t(i)].c_str()));
  char back[HyperDocs::linkLen];
  for (int i = 0; i < n; ++i) {
    if (HyperDocs::RegisterLink(urls[size_t(i)].c_str()) != i + 1) std::abort();
    HyperDocs::RetrieveLink(i + 1, back);
  }
  HyperDocs::FreeMod();
}

// The std::map's part of the work: the URLs registered under keys, looked up
// by URL and by key, and their list put into out as the file holds it.
template <class Out>
void MapInto(int n, Out& out) {
  std::map<std::string, int> keys;
  std::map<int, std::string> byKey;
  int next = 0;
  for (int i = 0; i < n; ++i) {
    auto [it, fresh] = keys.emplace(urls[size_t(i)], next + 1);
    if (fresh) byKey.emplace(++next, urls[size_t(i)]);
  }
  for (int i = 0; i < n; ++i) {
    if (keys.find(urls[size_t(i)])->second != i + 1) std::abort();
    benchmark::DoNotOptimize(byKey.find(i + 1)->second.size());
  }
  for (const auto& [u, k] : keys) out << k << ' ' << u << '\n';
}

// The std::map that also writes its file.
void Map(int n) {
  std::ofstream out("map.dat", std::ios::binary);
  MapInto(n, out);
}

void RegisterAndLookUpAgainstMap(benchmark::State& state) {
  const int n = int(state.range(0));
  double db = 0, map = 0;
  for (auto _ : state) {
    FreshDatabase();
    auto t0 = Bench::Clock::now();
    Fill(n);
    auto t1 = Bench::Clock::now();
    Map(n);
    auto t2 = Bench::Clock::now();
    db += Bench::Seconds(t0, t1);
    map += Bench::Seconds(t1, t2);
  }
  Bench::Report(state, Bench::Times{db, map}, "database_ms", "map_ms", 1e3);
}

void CostPerURLAt1000000AgainstAt1000(benchmark::State& state) {
  constexpr int few = 1000, many = kURLs;
  auto database = [](int n) {
    FreshDatabase();
    auto t0 = Bench::Clock::now();
    Fill(n);
    return Bench::Seconds(t0, Bench::Clock::now());
  };
  // The list is made in memory: opening a file would cost a thousand URLs
  // of the map's work, and that is no cost of a URL.
  auto map = [](int n) {
    auto t0 = Bench::Clock::now();
    std::ostringstream out;
    MapInto(n, out);
    benchmark::DoNotOptimize(out.tellp());
    return Bench::Seconds(t0, Bench::Clock::now());
  };
  double dbFew = 0, dbMany = 0, mapFew = 0, mapMany = 0;
  for (auto _ : state) {
    dbFew += database(few);
    mapFew += map(few);
    dbMany += database(many);
    mapMany += map(many);
  }
  const double n = double(state.iterations());
  auto growth = [](double tFew, double tMany) { return tFew > 0 ? (tMany / many) / (tFew / few) : 0; };
  state.counters["ratio"] = growth(dbFew, dbMany);
  state.counters["map_ratio"] = growth(mapFew, mapMany);
  state.counters["us_per_url_1000"] = dbFew * 1e6 / (few * n);
  state.counters["us_per_url_1000000"] = dbMany * 1e6 / (many * n);
  state.counters["map_us_per_url_1000"] = mapFew * 1e6 / (few * n);
  state.counters["map_us_per_url_1000000"] = mapMany * 1e6 / (many * n);
}

// Registers every URL of list twice in a new database (the second time each
// is found) and closes it.
double RegisterTwice(const std::vector<std::string>& list) {
  FreshDatabase();
  auto t0 = Bench::Clock::now();
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < list.size(); ++i)
      if (HyperDocs::RegisterLink(list[i].c_str()) != LONGINT(i + 1)) std::abort();
  HyperDocs::FreeMod();
  return Bench::Seconds(t0, Bench::Clock::now());
}

void SharedPrefixAgainstDistinct(benchmark::State& state) {
  Bench::Times t;
  for (auto _ : state) {
    t.op += RegisterTwice(shared);
    t.base += RegisterTwice(distinct);
  }
  Bench::Report(state, t, "shared_ms", "distinct_ms", 1e3);
}

}  // namespace

BENCHMARK(RegisterAndLookUpAgainstMap)
    ->Arg(200000)
    ->Arg(400000)
    ->Arg(kURLs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(CostPerURLAt1000000AgainstAt1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SharedPrefixAgainstDistinct)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char tmpl[] = "/tmp/tavlin-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
  for (int i = 0; i < kURLs; ++i)
    urls.push_back("file:Docs/" + std::to_string(int64_t(i) * 7919 % kURLs) + "/page" + std::to_string(i) +
                   ".html");
  // 63 characters that the index's pages share; the distinct URLs put their
  // number in the place of the scheme's end, so that they differ early.
  const std::string prefix = "http://www.example.org/archive/index/of/the/whole/site/pages/p=";
  if (prefix.size() != 63) return 1;
  for (int i = 0; i < kPrefixed; ++i) {
    const std::string num = std::to_string(int64_t(i) * 7919 % kPrefixed);
    shared.push_back(prefix + num + ".html");
    distinct.push_back("http://" + num + prefix.substr(7) + ".html");
  }
  Files::Body();
  BTrees::Body();
  HyperDocs::keepurls = false;  // a scratch database of the run
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  HyperDocs::FreeMod();
  unlink("map.dat");
  if (chdir("/") == 0) rmdir(tmpl);
  return 0;
}
