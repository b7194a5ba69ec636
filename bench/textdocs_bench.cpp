// Searching a text document: TextDocs.Search for a pattern near the end of a
// 50 MB text shown in a document viewer, run as its menu button runs it,
// against memmem over the same bytes in memory in the same run ("ratio";
// aim: within 10x). A second case searches for a pattern whose first
// character is frequent, so that the search cannot skip ahead.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/BenchSupport.hpp"
#include "desktops/Desktops.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "textgadgets/TextDocs.hpp"
#include "texts/Tavlin.hpp"

namespace {

using Bench::Clock;
using Bench::Seconds;

const std::string kLine = "The quick brown fox jumps over the lazy dog; 0123456789 and more.\r";

std::string bytes;
Documents::Document doc;

// The document of a file of about 50 MB of lines ending with "needle here".
void Prepare() {
  if (doc != nullptr) return;
  bytes.reserve((50u << 20) + 64);
  while (bytes.size() < (50u << 20)) bytes += kLine;
  bytes += "needle here\r";
  std::ofstream("Search.Text", std::ios::binary | std::ios::trunc) << bytes;
  doc = Documents::Open("Search.Text");
  Desktops::ShowDoc(doc);
}

// Runs TextDocs.Search with the pattern as its string parameter, from the
// document's menu.
void SearchFor(const char* pattern) {
  auto* P = new Tavlin::ParRec();
  P->text = new Texts::TextDesc();
  Texts::Open(P->text, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::Write(W, '"');
  Texts::WriteString(W, pattern);
  Texts::Write(W, '"');
  Texts::Append(P->text, W.buf);
  P->pos = 0;
  Tavlin::Par = P;
  Gadgets::context = doc;
  TextDocs::Search();
}

void Search(benchmark::State& state, const char* pattern) {
  Prepare();
  auto* F = static_cast<TextGadgets0::Frame>(doc->dsc);
  size_t n = std::strlen(pattern);
  size_t at = bytes.find(pattern);
  Bench::Times t = Bench::Alternate(
      state,
      [&] {
        TextGadgets0::RemoveCaret(F);
        SearchFor(pattern);
      },
      [&] { benchmark::DoNotOptimize(memmem(bytes.data(), bytes.size(), pattern, n)); });
  if (!F->caretShown || F->caret.pos != static_cast<LONGINT>(at + n)) state.SkipWithError("not found");
  Bench::Report(state, t, "search_ms", "memmem_ms", 1e3);
}

void Rare(benchmark::State& state) { Search(state, "needle"); }
void Frequent(benchmark::State& state) { Search(state, "e here"); }

}  // namespace

BENCHMARK(Rare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Frequent)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char dir[] = "/tmp/textdocs-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  std::ofstream("Tavlin.Text") << "System = { InitCommands = { } }\n";
  // The headless layer reads its script from standard input: give it none.
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  if (Runtime::LoadModule("Tavlin") == nullptr || Runtime::LoadModule("TextDocs") == nullptr) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* f : {"Search.Text", "Tavlin.Text"}) unlink(f);
  rmdir(dir);
  return 0;
}
