// Rider reads and writes of a 50 MB file, byte by byte and by blocks of
// 4 KB, each reported as a ratio to its floor measured in the same run
// ("ratio"). The yardsticks: for bytes, a buffered byte loop of the C library
// (getc_unlocked to read, putc_unlocked to write a new file); for blocks,
// read(2) and write(2) of 64 KB blocks, the fastest plain way to move the
// same 50 MB (4 KB blocks take about twice as long). The rider writes make a
// named file on disk, registered, as the yardsticks do.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "kernel/Files.hpp"
#include "kernel/Runtime.hpp"

namespace {

constexpr LONGINT kSize = 50 * 1024 * 1024;
constexpr LONGINT kBlock = 4096;
constexpr LONGINT kPlainBlock = 64 * 1024;  // the yardsticks' blocks
const char* kName = "bench.dat";
const char* kOut = "bench.out";
BYTE block[kBlock];
BYTE plainBlock[kPlainBlock];

template <typename Op, typename Base>
void CompareWith(benchmark::State& state, Op op, Base base) {
  Bench::Report(state, Bench::Alternate(state, op, base), "op_ms", "base_ms", 1e3);
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// The buffered byte loop of the C library.
unsigned GetcLoop() {
  FILE* in = std::fopen(kName, "rb");
  unsigned sum = 0;
  for (int c; in != nullptr && (c = getc_unlocked(in)) != EOF;) sum += unsigned(c);
  if (in != nullptr) std::fclose(in);
  return sum;
}

unsigned ReadLoop() {
  int fd = open(kName, O_RDONLY);
  unsigned sum = 0;
  // One byte of every 4 KB is summed, as the rider loop sums.
  for (ssize_t n; fd >= 0 && (n = read(fd, plainBlock, kPlainBlock)) > 0;)
    for (ssize_t i = kBlock - 1; i < n; i += kBlock) sum += plainBlock[i];
  if (fd >= 0) close(fd);
  return sum;
}

// Reads the file through a rider with read(r), which returns a sum of what
// it read.
template <typename Read>
void ThroughRider(Read read) {
  Files::File f = Files::Old(kName);
  Files::Rider r{};
  Files::Set(r, f, 0);
  benchmark::DoNotOptimize(read(r));
  Files::Close(f);
}

void RiderReadBytes(benchmark::State& state) {
  CompareWith(
      state,
      [] {
        ThroughRider([](Files::Rider& r) {
          unsigned sum = 0;
          CHAR ch;
          for (LONGINT i = 0; i < kSize; ++i) {
            Files::Read(r, ch);
            sum += static_cast<unsigned char>(ch);
          }
          return sum;
        });
      },
      [] { benchmark::DoNotOptimize(GetcLoop()); });
}

void RiderReadBlocks(benchmark::State& state) {
  state.SetLabel("yardstick: read(2) of 64 KB blocks");
  CompareWith(
      state,
      [] {
        ThroughRider([](Files::Rider& r) {
          unsigned sum = 0;
          for (LONGINT i = 0; i < kSize; i += kBlock) {
            Files::ReadBytes(r, block, kBlock);
            sum += block[kBlock - 1];
          }
          return sum;
        });
      },
      [] { benchmark::DoNotOptimize(ReadLoop()); });
}

void RiderWriteBytes(benchmark::State& state) {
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
        FILE* out = std::fopen(kOut, "wb");
        for (LONGINT i = 0; out != nullptr && i < kSize; ++i) putc_unlocked(static_cast<char>(i), out);
        if (out != nullptr) std::fclose(out);
      });
}

void RiderWriteBlocks(benchmark::State& state) {
  state.SetLabel("yardstick: write(2) of 64 KB blocks");
  for (int i = 0; i < kBlock; ++i) block[i] = static_cast<BYTE>(i * 3);
  for (LONGINT i = 0; i < kPlainBlock; ++i) plainBlock[i] = block[i % kBlock];
  CompareWith(
      state,
      [] {
        Files::File f = Files::New(kOut);
        Files::Rider r{};
        Files::Set(r, f, 0);
        for (LONGINT i = 0; i < kSize; i += kBlock) Files::WriteBytes(r, block, kBlock);
        Files::Register(f);
      },
      [] {
        int fd = open(kOut, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (LONGINT i = 0; fd >= 0 && i < kSize; i += kPlainBlock)
          benchmark::DoNotOptimize(write(fd, plainBlock, kPlainBlock));
        if (fd >= 0) close(fd);
      });
}

}  // namespace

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
