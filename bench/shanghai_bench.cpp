// The tile game: redrawing the whole board of 144 tiles as a ratio to
// filling the whole screen (aim: within 1).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "tests/ShownFrame.hpp"
#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "games/Shanghai.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"

namespace {

Shanghai::Frame Game() {
  Shanghai::New();
  auto* F = static_cast<Shanghai::Frame>(Objects::NewObj);
  Shown::ShowWhole(F);
  return F;
}

void BoardRedrawAgainstScreenFill(benchmark::State& state) {
  state.SetLabel("floor: a fill of the whole screen");
  Shanghai::Frame F = Game();
  Bench::Report(state,
                Bench::Alternate(
                    state,
                    [&] {
                      Display::DisplayMsg M{};
                      M.device = Display::screen;
                      M.id = Display::full;
                      M.F = F;
                      M.res = -1;
                      Objects::Stamp(M);
                      F->handle(F, M);
                    },
                    [&] { Display::ReplConst(8, 0, 0, Display::Width, Display::Height, Display::replace); }),
                "redraw_us", "fill_us", 1e6);
}

// The floor of the redraw set by its pixels alone: the frame's area filled
// in one rectangle, against the same fill of the whole screen. The redraw
// writes each pixel once, the tiles' faces from their patterns, in bands of
// a few dozen pieces of at most a tile's width a row.
void BoardAreaFillAgainstScreenFill(benchmark::State& state) {
  state.SetLabel("the frame's area in one fill");
  Shanghai::Frame F = Game();
  Bench::Report(state,
                Bench::Alternate(
                    state, [&] { Display::ReplConst(8, 0, 0, F->W, F->H, Display::replace); },
                    [&] { Display::ReplConst(8, 0, 0, Display::Width, Display::Height, Display::replace); }),
                "area_us", "fill_us", 1e6);
}

}  // namespace

BENCHMARK(BoardRedrawAgainstScreenFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoardAreaFillAgainstScreenFill)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  Shanghai::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
