// Falling blocks: one step of the game in which the falling figure lands and
// two full rows go, with the well, preview and score table of a shown game
// redrawn as the game's messages ask, as a ratio to filling the whole screen
// (aim: within 0.2).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "tests/ShownFrame.hpp"
#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "games/Tetris.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"

namespace {

Display::Frame shown = nullptr;

// Messages broadcast by the game reach the shown panel alone, at (0, 100).
void ToShown(Display::FrameMsg& M) {
  M.x = 0;
  M.y = 100;
  shown->handle(shown, M);
}

// A new game in a document of the standard size, its panel's mask the screen.
Tetris::Field Game() {
  Tetris::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  COPY("Bench.Tet", D->name);
  D->Load(D);
  shown = D->dsc;
  Shown::ShowWhole(shown);
  Display::Broadcast = &ToShown;
  return Tetris::Model(shown);
}

// Two rows full but for their first place, and the upright bar above that
// place, one row from landing.
void TwoRowsToGo(Tetris::Field F) {
  Tetris::InitPot(F->pot);
  for (int r = 4; r <= 5; ++r)
    for (int c = Tetris::wellLeft + 1; c <= Tetris::wellRight; ++c) F->pot[r][c] = CHR(3);
  F->fig = 2;
  F->rot = 0;
  F->row = 7;
  F->col = 3;
  F->interval = 500;
  Tetris::FieldFigure(F, true);
}

void LandingTwoRowsAgainstScreenFill(benchmark::State& state) {
  Tetris::Field F = Game();
  Bench::Report(
      state,
      Bench::Alternate(
          state,
          [&] {
            TwoRowsToGo(F);
            Tetris::Drop(F);
          },
          [&] { Display::ReplConst(8, 0, 0, Display::Width, Display::Height, Display::replace); }),
      "step_us", "fill_us", 1e6);
}

}  // namespace

BENCHMARK(LandingTwoRowsAgainstScreenFill)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  Tetris::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
