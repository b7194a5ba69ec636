// Drawing through masks and storing pictures, each as a ratio to a baseline
// measured in the same run: a full-screen fill through a mask of 100
// rectangles against the same fill unclipped (aim: within 2x), and storing
// and loading a 1024 by 768 picture against a memcpy and a plain write and
// read of its bytes (aim: within 3x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Runtime.hpp"

namespace {

using Bench::Clock;

// Runs op and base alternately, timing each, and reports op's time over base's.
template <typename Op, typename Base>
void Compare(benchmark::State& state, Op op, Base base) {
  Bench::Report(state, Bench::Alternate(state, op, base), "op_us", "base_us", 1e6);
}

// A mask of a 10 by 10 grid of rectangles over the screen, two pixels apart.
Display3::Mask GridMask() {
  Display3::Mask M = new Display3::MaskDesc();
  Display3::Open(M);
  int cw = Display::Width / 10, ch = Display::Height / 10;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i)
      Display3::Add(M, INTEGER(i * cw), INTEGER(j * ch), INTEGER(cw - 2), INTEGER(ch - 2));
  return M;
}

void FillThroughMask(benchmark::State& state) {
  Display3::Mask M = GridMask();
  int c = 0;
  Compare(
      state,
      [&] { Display3::ReplConst(M, c++ & 0xFF, 0, 0, Display::Width, Display::Height, Display::replace); },
      [&] { Display::ReplConst(c & 0xFF, 0, 0, Display::Width, Display::Height, Display::replace); });
  int bands = 0;
  for (Display3::ScanLine b = M->sl; b != nullptr; b = b->next) ++bands;
  state.counters["bands"] = bands;
}

// A picture with long runs and noisy stretches, as scanned pictures have.
Pictures::Picture Sample() {
  Pictures::Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, 1024, 768, 8);
  uint32_t r = 12345;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      r = r * 1103515245u + 12345u;
      int v = (x / 64 + y / 48) % 16;
      if ((x / 128 + y / 96) % 3 == 0) v = int(r >> 24);
      P->pixels[y * 1024 + x] = BYTE(v);
    }
  return P;
}

void StoreAndLoadPicture(benchmark::State& state) {
  Pictures::Picture P = Sample();
  Pictures::Picture Q = new Pictures::PictureDesc();
  const size_t n = 1024 * 768;
  std::vector<BYTE> copy(n);
  LONGINT stored = 0;
  Compare(
      state,
      [&] {
        Files::File f = Files::New("");
        Pictures::Store(P, f, 0, stored);
        LONGINT len = 0;
        Pictures::Load(Q, f, 2, len);
        benchmark::DoNotOptimize(Q->pixels);
      },
      [&] {
        std::memcpy(copy.data(), P->pixels, n);
        Files::File f = Files::New("");
        Files::Rider R{};
        Files::Set(R, f, 0);
        Files::WriteBytes(R, copy.data(), LONGINT(n));
        Files::Set(R, f, 0);
        Files::ReadBytes(R, copy.data(), LONGINT(n));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      });
  state.counters["stored_bytes"] = stored;
}

}  // namespace

BENCHMARK(FillThroughMask)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreAndLoadPicture)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  Display::Body();
  Bitmaps::Body();
  Files::Body();
  Pictures::Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
