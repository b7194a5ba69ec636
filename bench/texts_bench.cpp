// Texts on large inputs, each reported as a ratio to a baseline measured in
// the same run ("ratio"):
// - opening a 50 MB plain file as a text and reading it to the end with a
//   reader, against the plain loop: read(2) of 64 KB blocks, every byte
//   summed;
// - 100,000 single-character inserts at random positions into texts of 1 MB
//   and 10 MB: the ratio of the cost per insert at 10 MB to that at 1 MB
//   (near 1 when the cost does not grow with the text's size);
// - scanning a 10 MB text of mixed tokens with the scanner, against the plain
//   loop over the same file ("ratio") and against reading the text's
//   characters with a reader ("ratio_reader").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

#include "bench/BenchSupport.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Texts.hpp"

namespace {

using Bench::Clock;

using Bench::Seconds;

// A file of about size bytes made of lines of text.
void MakePlainFile(const char* name, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  const std::string line = "The quick brown fox jumps over the lazy dog; 0123456789 and more.\r";
  for (size_t n = 0; n < size; n += line.size()) out << line;
}

// A file of about size bytes of mixed tokens: names, integers, hexadecimal
// numbers, reals, long reals, strings and characters.
void MakeTokenFile(const char* name, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  const std::string line =
      "Edit.Open Desktops.OpenDoc 12345 -678 0FFH 3.14159 2.5E-3 1.0D100 \"a string\" ~ * ^\r";
  for (size_t n = 0; n < size; n += line.size()) out << line;
}

// The plain loop: the file read by 64 KB blocks, every byte summed.
LONGINT PlainLoop(const char* name) {
  static BYTE buf[64 * 1024];
  int fd = open(name, O_RDONLY);
  LONGINT sum = 0;
  for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
    for (ssize_t i = 0; i < n; ++i) sum += buf[i];
  if (fd >= 0) close(fd);
  return sum;
}

// Reads T with a reader from its start to its end.
LONGINT ReadToEnd(Texts::Text T) {
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch;
  LONGINT sum = 0;
  Texts::Read(R, ch);
  while (!R.eot) {
    sum += ORD(ch);
    Texts::Read(R, ch);
  }
  return sum;
}

Texts::Text NewText() {
  Texts::New();
  return static_cast<Texts::Text>(Objects::NewObj);
}

void OpenAndRead(benchmark::State& state) {
  state.SetLabel("yardstick: read(2) of 64 KB blocks, every byte summed");
  MakePlainFile("Big.Text", 50u << 20);
  double opTime = 0, baseTime = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Texts::Text T = NewText();
    Texts::Open(T, "Big.Text");
    benchmark::DoNotOptimize(ReadToEnd(T));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(PlainLoop("Big.Text"));
    auto t2 = Clock::now();
    opTime += Seconds(t0, t1);
    baseTime += Seconds(t1, t2);
  }
  state.counters["ratio"] = baseTime > 0 ? opTime / baseTime : 0;
  state.counters["text_ms"] = opTime * 1e3 / double(state.iterations());
  state.counters["plain_ms"] = baseTime * 1e3 / double(state.iterations());
}

// Seconds for n single-character inserts at random positions into a text
// loaded from a plain file of size bytes.
double Inserts(size_t size, int n) {
  MakePlainFile("Insert.Text", size);
  Texts::Text T = NewText();
  Texts::Open(T, "Insert.Text");
  Texts::Writer W;
  Texts::OpenWriter(W);
  std::mt19937 rng(42);
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    Texts::Write(W, static_cast<CHAR>('a' + i % 26));
    Texts::Insert(T, static_cast<LONGINT>(rng() % static_cast<uint32_t>(T->len + 1)), W.buf);
  }
  auto t1 = Clock::now();
  Files::File f = Files::Old("Insert.Text");
  if (f != nullptr) Files::Close(f);
  return Seconds(t0, t1);
}

void RandomInserts(benchmark::State& state) {
  const int n = 100000;
  double small = 0, large = 0;
  for (auto _ : state) {
    small += Inserts(1u << 20, n);
    large += Inserts(10u << 20, n);
  }
  state.counters["ratio"] = small > 0 ? large / small : 0;
  state.counters["ns_per_insert_1MB"] = small * 1e9 / (double(n) * double(state.iterations()));
  state.counters["ns_per_insert_10MB"] = large * 1e9 / (double(n) * double(state.iterations()));
}

void ScanTokens(benchmark::State& state) {
  state.SetLabel("yardstick: read(2) of 64 KB blocks, every byte summed");
  MakeTokenFile("Tokens.Text", 10u << 20);
  double opTime = 0, baseTime = 0, readTime = 0;
  LONGINT tokens = 0;
  for (auto _ : state) {
    Texts::Text T = NewText();
    Texts::Open(T, "Tokens.Text");
    auto t0 = Clock::now();
    Texts::Scanner S;
    Texts::OpenScanner(S, T, 0);
    Texts::Scan(S);
    tokens = 0;
    while (!S.eot) {
      ++tokens;
      Texts::Scan(S);
    }
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(PlainLoop("Tokens.Text"));
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(ReadToEnd(T));
    auto t3 = Clock::now();
    opTime += Seconds(t0, t1);
    baseTime += Seconds(t1, t2);
    readTime += Seconds(t2, t3);
  }
  state.counters["ratio"] = baseTime > 0 ? opTime / baseTime : 0;
  state.counters["ratio_reader"] = readTime > 0 ? opTime / readTime : 0;
  state.counters["scan_ms"] = opTime * 1e3 / double(state.iterations());
  state.counters["plain_ms"] = baseTime * 1e3 / double(state.iterations());
  state.counters["tokens"] = double(tokens);
}

}  // namespace

BENCHMARK(OpenAndRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RandomInserts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ScanTokens)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char dir[] = "/tmp/texts-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  Startup::RegisterModules();
  Texts::Body();
  Fonts::Default = Fonts::This("Tavlin10.Scn.Fnt");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* f : {"Big.Text", "Insert.Text", "Tokens.Text"}) unlink(f);
  rmdir(dir);
  return 0;
}
