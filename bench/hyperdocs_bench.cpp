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
//   caches and each look-up meets memory that is not in them; and beside the
//   same for a plain B-tree in memory of the database's shape, pages of 28
//   keys of 64 bytes, doing the work of the database's tree of URLs (a
//   search, an insertion and a replacement of each URL, then a search of
//   each) and nothing else ("tree_ratio"): what the pages of that shape alone
//   cost on this machine at a million.
// - SharedPrefixAgainstDistinct: 100,000 URLs that agree in their first 63
//   characters (a long site's index), registered and registered again,
//   against 100,000 URLs of the same length that differ within their first
//   63 characters ("ratio"; aim: within 2).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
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

// A B-tree in memory with the pages of the database's tree of URLs: up to 28
// keys of at most 63 characters, in order, with their values and the pages
// between them; a full page splits into halves and passes its middle key up.
class PlainTree {
 public:
  PlainTree() { root_ = NewPage(); }

  // The value under key; -1 when there is none.
  int Find(const char* key) const {
    for (const Page* p = root_; p != nullptr;) {
      const int i = Place(p, key);
      if (i < p->m && std::strcmp(p->key[i], key) == 0) return p->value[i];
      p = p->child[i];
    }
    return -1;
  }

  void Put(const char* key, int value) {
    Entry e;
    std::strncpy(e.key, key, kKey - 1);
    e.key[kKey - 1] = 0;
    e.value = value;
    if (!Insert(root_, e)) return;
    Page* r = NewPage();
    r->m = 1;
    std::memcpy(r->key[0], e.key, kKey);
    r->value[0] = e.value;
    r->child[0] = root_;
    r->child[1] = e.right;
    root_ = r;
  }

 private:
  static constexpr int kKeys = 28, kKey = 64;
  struct Page {
    int m = 0;
    int value[kKeys] = {};
    Page* child[kKeys + 1] = {};
    char key[kKeys][kKey] = {};
  };
  struct Entry {
    char key[kKey];
    int value;
    Page* right = nullptr;  // the page of the keys above it
  };

  Page* NewPage() {
    pages_.push_back(std::make_unique<Page>());
    return pages_.back().get();
  }

  // The first key at least key; m when every key is below it.
  static int Place(const Page* p, const char* key) {
    int lo = 0, hi = p->m;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (std::strcmp(p->key[mid], key) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // Puts e into the tree below p; true when p split, the key passed up then
  // left in e.
  bool Insert(Page* p, Entry& e) {
    const int i = Place(p, e.key);
    if (i < p->m && std::strcmp(p->key[i], e.key) == 0) {
      p->value[i] = e.value;
      return false;
    }
    if (p->child[i] != nullptr && !Insert(p->child[i], e)) return false;
    Entry all[kKeys + 1];
    Page* below[kKeys + 2];
    below[0] = p->child[0];
    for (int j = 0, k = 0; j <= p->m; ++j, ++k) {
      if (j == i) {
        all[k] = e;
        below[k + 1] = e.right;
        ++k;
      }
      if (j == p->m) break;
      std::memcpy(all[k].key, p->key[j], kKey);
      all[k].value = p->value[j];
      below[k + 1] = p->child[j + 1];
    }
    const int n = p->m + 1;
    auto fill = [&](Page* q, int from, int to) {
      q->m = to - from;
      q->child[0] = below[from];
      for (int j = from; j < to; ++j) {
        std::memcpy(q->key[j - from], all[j].key, kKey);
        q->value[j - from] = all[j].value;
        q->child[j - from + 1] = below[j + 1];
      }
    };
    if (n <= kKeys) {
      fill(p, 0, n);
      return false;
    }
    const int half = n / 2;
    Page* right = NewPage();
    fill(right, half + 1, n);
    fill(p, 0, half);
    e = all[half];
    e.right = right;
    return true;
  }

  Page* root_;
  std::vector<std::unique_ptr<Page>> pages_;
};

// The plain tree's part of the database's work on its tree of URLs.
void PlainTreeOf(int n) {
  PlainTree t;
  for (int i = 0; i < n; ++i) {
    const char* u = urls[size_t(i)].c_str();
    if (t.Find(u) >= 0) std::abort();
    t.Put(u, -1);
    t.Put(u, i + 1);
  }
  for (int i = 0; i < n; ++i)
    if (t.Find(urls[size_t(i)].c_str()) != i + 1) std::abort();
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
  auto tree = [](int n) {
    auto t0 = Bench::Clock::now();
    PlainTreeOf(n);
    return Bench::Seconds(t0, Bench::Clock::now());
  };
  double dbFew = 0, dbMany = 0, mapFew = 0, mapMany = 0, treeFew = 0, treeMany = 0;
  for (auto _ : state) {
    dbFew += database(few);
    mapFew += map(few);
    treeFew += tree(few);
    dbMany += database(many);
    mapMany += map(many);
    treeMany += tree(many);
  }
  const double n = double(state.iterations());
  auto growth = [](double tFew, double tMany) { return tFew > 0 ? (tMany / many) / (tFew / few) : 0; };
  state.counters["ratio"] = growth(dbFew, dbMany);
  state.counters["map_ratio"] = growth(mapFew, mapMany);
  state.counters["us_per_url_1000"] = dbFew * 1e6 / (few * n);
  state.counters["us_per_url_1000000"] = dbMany * 1e6 / (many * n);
  state.counters["map_us_per_url_1000"] = mapFew * 1e6 / (few * n);
  state.counters["map_us_per_url_1000000"] = mapMany * 1e6 / (many * n);
  state.counters["tree_ratio"] = growth(treeFew, treeMany);
  state.counters["tree_us_per_url_1000"] = treeFew * 1e6 / (few * n);
  state.counters["tree_us_per_url_1000000"] = treeMany * 1e6 / (many * n);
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
