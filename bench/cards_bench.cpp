// Card games: redrawing a Spider game in mid-play (19 stacks, 104 cards) as a
// ratio to filling the whole screen (aim: within 1), and one step of dragging
// a pile of twelve cards (its outline removed and drawn again) as a ratio to
// that redraw (aim: within a tenth).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "tests/ShownFrame.hpp"
#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "games/Cards.hpp"
#include "games/Spider.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"

namespace {

// A Spider game after two deals from the talon, with its panel's mask the screen.
Display::Frame Game() {
  Spider::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  COPY("Bench.Spi", D->name);
  D->Load(D);
  Display::Frame P = D->dsc;
  Cards::Stack talon = nullptr;
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next)
    if (IS<Spider::TalonDesc>(f)) talon = static_cast<Cards::Stack>(f);
  for (int i = 0; i < 2 && talon != nullptr; ++i) {
    Spider::DistributeMsg M{};
    M.cards = talon->cards;
    Cards::ToStacks(P, M);
  }
  Shown::ShowWhole(P);
  return P;
}

void Redraw(Display::Frame P) { Shown::DrawWhole(P); }

void SpiderRedrawAgainstScreenFill(benchmark::State& state) {
  state.SetLabel("floor: a fill of the whole screen");
  Display::Frame P = Game();

  Bench::Report(
      state,
      Bench::Alternate(
          state, [&] { Redraw(P); },
          [&] { Display::ReplConst(8, 0, 0, Display::Width, Display::Height, Display::replace); }),
      "redraw_us", "fill_us", 1e6);
}

// The floor of the redraw set by its pixels alone: the panel's area filled
// in one rectangle, against the same fill of the whole screen. The redraw
// writes each pixel of the panel once, in some 150 pieces of up to fifty
// pixels a row (stacks, their grounds and the gaps between them); what it
// takes above this floor is the cost of the pieces and their rows.
void SpiderAreaFillAgainstScreenFill(benchmark::State& state) {
  state.SetLabel("the panel's area in one fill");
  Display::Frame P = Game();
  Bench::Report(
      state,
      Bench::Alternate(
          state, [&] { Display::ReplConst(8, 0, 0, P->W, P->H, Display::replace); },
          [&] { Display::ReplConst(8, 0, 0, Display::Width, Display::Height, Display::replace); }),
      "area_us", "fill_us", 1e6);
}

void DragStepAgainstRedraw(benchmark::State& state) {
  Display::Frame P = Game();
  Cards::Card ring = Cards::NewTail();
  for (INTEGER n = 12; n >= 1; --n) Cards::AppendCard(ring, Cards::NewCard(0, n, true));
  Cards::Card pile = ring->prev;  // the king at the bottom, eleven cards on it
  INTEGER x = 100, y = 100;
  Cards::DrawPileOutline(x, y, pile);
  Bench::Report(state,
                Bench::Alternate(
                    state,
                    [&] {
                      Cards::DrawPileOutline(x, y, pile);
                      x = INTEGER(x == 100 ? 103 : 100);
                      Cards::DrawPileOutline(x, y, pile);
                    },
                    [&] { Redraw(P); }),
                "step_us", "redraw_us", 1e6);
}

}  // namespace

BENCHMARK(SpiderRedrawAgainstScreenFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpiderAreaFillAgainstScreenFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(DragStepAgainstRedraw)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  Spider::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
