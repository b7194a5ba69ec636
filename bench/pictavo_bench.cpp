// The paint frame, each reported as a ratio to a baseline measured in the
// same run ("ratio": how many times slower): redrawing a 1024 by 768 picture
// at zoom 1 against a memset of the screen's frame buffer (aim: within 3x),
// at zoom 4 against storing the pixel values of the same runs of equal
// colour into the frame buffer by plain loops, and one save for undo against
// a memcpy of the area's rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Display.hpp"
#include "kernel/Displays.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "pictures/Pictavo.hpp"

namespace {

constexpr int W = 1024, H = 768;

// A picture of runs of a few to some tens of pixels, as drawings have.
Pictures::Picture Drawing() {
  std::mt19937 rnd(5);
  Pictures::Picture P = new Pictures::PictureDesc();
  Pictures::Create(P, W, H, 8);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W;) {
      int n = 2 + int(rnd() % 40);
      Pictures::ReplConst(P, INTEGER(rnd() % 256), INTEGER(x), INTEGER(y), INTEGER(std::min(n, W - x)), 1,
                          Display::replace);
      x += n;
    }
  return P;
}

Display3::Mask Screen() {
  auto* M = new Display3::MaskDesc();
  Display3::Open(M);
  Display3::Add(M, 0, 0, INTEGER(Display::Width), INTEGER(Display::Height));
  return M;
}

Pictavo::Frame FrameOn(Pictures::Picture P, int zoom) {
  auto* F = new Pictavo::FrameDesc();
  F->handle = &Pictavo::Handle;
  Pictavo::NewP(F, P);
  F->border = false;
  F->ox = F->oy = 0;
  F->zoom = INTEGER(zoom);
  F->W = INTEGER(Display::Width);
  F->H = INTEGER(Display::Height);
  return F;
}

void RedrawAtZoomOne(benchmark::State& state) {
  Pictures::Picture P = Drawing();
  Pictavo::Frame F = FrameOn(P, 1);
  Display3::Mask M = Screen();
  Displays::Display d = Displays::main;
  Bench::Times t = Bench::Alternate(
      state, [&] { Pictavo::RestorePict(F, M, 0, 0, F->W, F->H, 0, 0, W, H); },
      [&] {
        std::memset(d->fb, 8, size_t(d->bpl) * size_t(d->height));
        benchmark::ClobberMemory();
      });
  Bench::Report(state, t, "frame_ms", "memset_ms", 1e3);
}

void RedrawAtZoomFour(benchmark::State& state) {
  Pictures::Picture P = Drawing();
  Pictavo::Frame F = FrameOn(P, 4);
  Display3::Mask M = Screen();
  // The runs that the visible part holds, found beforehand: the baseline
  // only stores their pixel values, four rows each.
  struct Run {
    INTEGER x, y, w, col;
  };
  Displays::Display d = Displays::main;
  std::vector<Run> runs;
  int cols = F->W / 4, rows = F->H / 4;
  for (int r = 0; r < rows; ++r) {
    int py = H - 1 - r;
    for (int c = 0; c < cols;) {
      int s = c, col = Pictures::Get(P, INTEGER(c), INTEGER(py));
      while (c < cols && Pictures::Get(P, INTEGER(c), INTEGER(py)) == col) ++c;
      runs.push_back({INTEGER(4 * s), INTEGER(F->H - 4 * (r + 1)), INTEGER(4 * (c - s)), INTEGER(col)});
    }
  }
  uint32_t values[256];
  d->PixelValues(Display::palette, values, 256);
  Bench::Times t = Bench::Alternate(
      state, [&] { Pictavo::RestorePict(F, M, 0, 0, F->W, F->H, 0, 0, W, H); },
      [&] {
        for (const Run& r : runs)
          for (int row = d->height - r.y - 4; row < d->height - r.y; ++row) {
            auto* p = reinterpret_cast<uint32_t*>(d->fb + int64_t(row) * d->bpl) + r.x;
            std::fill(p, p + r.w, values[r.col]);
          }
        benchmark::ClobberMemory();
      });
  Bench::Report(state, t, "frame_ms", "fill_ms", 1e3);
}

void SaveForUndo(benchmark::State& state) {
  Pictures::Picture P = Drawing();
  constexpr int x = 100, y = 100, w = 600, h = 400;
  std::vector<BYTE> copy(size_t(w) * h);
  Bench::Times t = Bench::Alternate(
      state, [&] { Pictavo::SavePicture(P, x, y, w, h); },
      [&] {
        for (int r = 0; r < h; ++r) std::memcpy(&copy[size_t(r) * w], P->pixels + size_t(y + r) * W + x, w);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      });
  Bench::Report(state, t, "save_us", "memcpy_us", 1e6);
}

}  // namespace

BENCHMARK(RedrawAtZoomOne)->Unit(benchmark::kMillisecond);
BENCHMARK(RedrawAtZoomFour)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveForUndo)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  Startup::RegisterModules();
  Runtime::LoadModule("Pictavo");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
