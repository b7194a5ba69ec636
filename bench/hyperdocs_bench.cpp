// The URL database: 100,000 URLs registered and then looked up by URL and by
// key, reported as a ratio to the same on a std::map from URL to key whose
// contents are then written to a file, measured in the same run ("ratio":
// how many times slower the database is; aim: within 2 times). And the time
// per URL of the same work for 100,000 URLs against that for 1,000 ("ratio":
// 1 where the cost of a URL does not grow with their number; aim: within
// 1.5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "hypertext/BTrees.hpp"
#include "hypertext/HyperDocs.hpp"
#include "kernel/Files.hpp"
#include "kernel/Runtime.hpp"

namespace {

constexpr int kURLs = 100000;
std::vector<std::string> urls;

// Registers the first n URLs in a new database and looks each up.
void Fill(int n) {
  for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(HyperDocs::RegisterLink(urls[size_t(i)].c_str()));
  char back[HyperDocs::linkLen];
  for (int i = 0; i < n; ++i) {
    if (HyperDocs::RegisterLink(urls[size_t(i)].c_str()) != i + 1) std::abort();
    HyperDocs::RetrieveLink(i + 1, back);
  }
}

void Map() {
  std::map<std::string, int> keys;
  std::map<int, std::string> byKey;
  int next = 0;
  for (const std::string& u : urls) {
    auto [it, fresh] = keys.emplace(u, next + 1);
    if (fresh) byKey.emplace(++next, u);
  }
  for (int i = 0; i < kURLs; ++i) {
    if (keys.find(urls[size_t(i)])->second != i + 1) std::abort();
    benchmark::DoNotOptimize(byKey.find(i + 1)->second.size());
  }
  std::ofstream out("map.dat", std::ios::binary);
  for (const auto& [u, k] : keys) out << k << ' ' << u << '\n';
}

void Database(int n) {
  HyperDocs::FreeMod();  // the next use opens a new, empty database
  Fill(n);
}

void RegisterAndLookUp(benchmark::State& state) {
  Bench::Report(state, Bench::Alternate(state, [] { Database(kURLs); }, Map), "database_ms", "map_ms",
                1e3);
}

void CostPerURL(benchmark::State& state) {
  Bench::PerUnit(state, 1000, kURLs, "url", [](int n) {
    HyperDocs::FreeMod();  // the database before is flushed and let go,
    GC_gcollect();         // and collected: its cost is not this one's
    auto t0 = Bench::Clock::now();
    Fill(n);
    return Bench::Seconds(t0, Bench::Clock::now());
  });
}

}  // namespace

BENCHMARK(RegisterAndLookUp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CostPerURL)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char tmpl[] = "/tmp/tavlin-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
  for (int i = 0; i < kURLs; ++i)
    urls.push_back("file:Docs/" + std::to_string(i * 7919 % kURLs) + "/page" + std::to_string(i) + ".html");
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
