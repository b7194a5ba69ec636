// Rider reads and writes of a 50 MB file, byte by byte and by blocks, each
// reported as a ratio to reading the same file with a plain buffered C++ loop
// measured in the same run ("ratio": how many times slower than reading it
// with std::ifstream::get one character at a time; "ratio_streambuf": than
// walking the stream buffer with std::istreambuf_iterator). Storing a file
// of that size through a rider, byte by byte and by blocks of 4 KB, is
// compared with writing it through std::ofstream put and write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "kernel/Files.hpp"
#include "kernel/Runtime.hpp"

namespace {

using Bench::Clock;

constexpr LONGINT kSize = 50 * 1024 * 1024;
const char* kName = "bench.dat";

// The plain loop: a buffered file stream read one character at a time.
unsigned PlainRead() {
  std::ifstream in(kName, std::ios::binary);
  unsigned sum = 0;
  char c;
  while (in.get(c)) sum += static_cast<unsigned char>(c);
  return sum;
}

// The fastest plain form of the loop, on the stream buffer itself.
unsigned BufferRead() {
  std::ifstream in(kName, std::ios::binary);
  unsigned sum = 0;
  for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) sum += static_cast<unsigned char>(*it);
  return sum;
}

// Runs op and the plain loop alternately, timing each, and reports op's time
// over the loop's.
template <typename Op>
void CompareWithPlainRead(benchmark::State& state, Op op) {
  double opTime = 0, baseTime = 0, bufTime = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    op();
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(PlainRead());
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(BufferRead());
    auto t3 = Clock::now();
    opTime += std::chrono::duration<double>(t1 - t0).count();
    baseTime += std::chrono::duration<double>(t2 - t1).count();
    bufTime += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["ratio"] = baseTime > 0 ? opTime / baseTime : 0;
  state.counters["ratio_streambuf"] = bufTime > 0 ? opTime / bufTime : 0;
  state.counters["op_ms"] = opTime * 1e3 / double(state.iterations());
  state.counters["base_ms"] = baseTime * 1e3 / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void RiderReadBytes(benchmark::State& state) {
  CompareWithPlainRead(state, [] {
    Files::File f = Files::Old(kName);
    Files::Rider r{};
    Files::Set(r, f, 0);
    unsigned sum = 0;
    CHAR ch;
    for (LONGINT i = 0; i < kSize; ++i) {
      Files::Read(r, ch);
      sum += static_cast<unsigned char>(ch);
    }
    benchmark::DoNotOptimize(sum);
    Files::Close(f);
  });
}

void RiderReadBlocks(benchmark::State& state) {
  static BYTE block[4096];
  CompareWithPlainRead(state, [] {
    Files::File f = Files::Old(kName);
    Files::Rider r{};
    Files::Set(r, f, 0);
    unsigned sum = 0;
    for (LONGINT i = 0; i < kSize; i += 4096) {
      Files::ReadBytes(r, block, 4096);
      sum += block[i & 4095];
    }
    benchmark::DoNotOptimize(sum);
    Files::Close(f);
  });
}

void RiderWriteBytes(benchmark::State& state) {
  CompareWithPlainRead(state, [] {
    Files::File f = Files::New("");
    Files::Rider r{};
    Files::Set(r, f, 0);
    for (LONGINT i = 0; i < kSize; ++i) Files::Write(r, static_cast<CHAR>(i));
    Files::Close(f);
  });
}

void RiderWriteBlocks(benchmark::State& state) {
  static BYTE block[4096];
  for (int i = 0; i < 4096; ++i) block[i] = static_cast<BYTE>(i * 3);
  CompareWithPlainRead(state, [] {
    Files::File f = Files::New("");
    Files::Rider r{};
    Files::Set(r, f, 0);
    for (LONGINT i = 0; i < kSize; i += 4096) Files::WriteBytes(r, block, 4096);
    Files::Close(f);
  });
}

// Writes through riders against the plain C++ stream writes, both making a
// named file of kSize bytes on disk: a new file written and registered, and
// a std::ofstream written and closed. "ratio": how many times slower than
// the stream doing the same (put for bytes, write for blocks of 4 KB).
const char* kOut = "bench.out";
BYTE outBlock[4096];

template <typename Op, typename Base>
void CompareWith(benchmark::State& state, Op op, Base base) {
  Bench::Report(state, Bench::Alternate(state, op, base), "op_ms", "base_ms", 1e3);
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void StoreByBytesVsPut(benchmark::State& state) {
  CompareWith(
      state,
      [] {
        Files::File f = Files::New(kOut);
        Files::Rider r{};
        Files::Set(r, f, 0);
        for (LONGINT i = 0; i < kSize; ++i) Files::Write(r, static_cast<CHAR>(i));
        Files::Register(f);
      },
      [] {
        std::ofstream out(kOut, std::ios::binary);
        for (LONGINT i = 0; i < kSize; ++i) out.put(static_cast<char>(i));
      });
}

void StoreByBlocksVsWrite(benchmark::State& state) {
  CompareWith(
      state,
      [] {
        Files::File f = Files::New(kOut);
        Files::Rider r{};
        Files::Set(r, f, 0);
        for (LONGINT i = 0; i < kSize; i += 4096) Files::WriteBytes(r, outBlock, 4096);
        Files::Register(f);
      },
      [] {
        std::ofstream out(kOut, std::ios::binary);
        for (LONGINT i = 0; i < kSize; i += 4096) {
          out.write(reinterpret_cast<const char*>(outBlock), 4096);
        }
      });
}

}  // namespace

BENCHMARK(StoreByBytesVsPut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StoreByBlocksVsWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RiderReadBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RiderReadBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RiderWriteBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RiderWriteBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char tmpl[] = "/tmp/tavlin-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
  {
    std::vector<char> data(kSize);
    for (LONGINT i = 0; i < kSize; ++i) data[i] = static_cast<char>(i * 31 + (i >> 11));
    std::ofstream out(kName, std::ios::binary);
    out.write(data.data(), kSize);
  }
  Files::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(kName);
  unlink(kOut);
  if (chdir("/") == 0) rmdir(tmpl);
  return 0;
}
