// The space shooter: one step of a field of 40 objects (asteroids of the
// three sizes, enemies, bullets and detonations), drawn as the timer draws it
// by a view of the document's size (292 pixels square) and by one as large as
// the screen, as a ratio to filling the whole screen (aim: within 0.2).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "tests/ShownFrame.hpp"
#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "games/Asteroids.hpp"
#include "kernel/RandomNumbers.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"

namespace {

void Keep40(Asteroids::Field F);

// A view of W by H of a field with 40 objects, its mask the whole view.
Asteroids::Starfield View(INTEGER W, INTEGER H) {
  Asteroids::NewStarfield();
  auto* S = static_cast<Asteroids::Starfield>(Objects::NewObj);
  Asteroids::NewField();
  auto* F = static_cast<Asteroids::Field>(Objects::NewObj);
  S->obj = F;
  S->W = W;
  S->H = H;
  S->scaleX = REAL(W) / Display::Width;
  S->scaleY = REAL(H) / Display::Height;
  RandomNumbers::InitSeed(3);
  Asteroids::NewRound(F, 12);
  F->started = true;
  Asteroids::NewShip(F, 500, 400);
  for (int i = 0; i < 3; ++i) Asteroids::NewEnemy(F);
  LONGINT delay = 0;
  Asteroids::StepField(F, delay);
  // Split some asteroids into halves and quarters, and fire.
  int n = 0;
  for (Asteroids::SpaceObj o = F->first; o != nullptr && n < 6; o = o->next)
    if (auto* a = AS<Asteroids::Asteroid>(o)) {
      Asteroids::SplitAsteroid(F, a, a->px[0], a->py[0]);
      ++n;
    }
  for (int i = 0; i < 5; ++i) Asteroids::SFire(F, F->ship);
  for (int i = 0; i < 4; ++i) Asteroids::Hit(F, REAL(100 * i), 300);
  Keep40(F);
  Shown::ShowWhole(S);
  return S;
}

// Keeps the first 40 objects of the list.
void Keep40(Asteroids::Field F) {
  int count = 0;
  for (Asteroids::SpaceObj o = F->first; o != nullptr; o = o->next) ++count;
  for (; count > 40; --count) F->first = F->first->next;
}

// One step as the timer makes it, drawn by the view alone: the status line is
// drawn again when the score changed or an outline reached it, and the step
// ends by taking the status as shown. The field keeps its 40 objects: nothing
// dies, bullets do not run out, rings start again, and what a hit made is
// dropped.
__attribute__((noinline)) void Step(Asteroids::Starfield S) {
  auto* F = static_cast<Asteroids::Field>(S->obj);
  for (Asteroids::SpaceObj o = F->first; o != nullptr; o = o->next) {
    if (auto* b = AS<Asteroids::Bullet>(o)) b->life = 100;
    if (auto* d = AS<Asteroids::Detonation>(o); d != nullptr && d->size >= 30) d->size = 0;
    Asteroids::Step1(F, o);
  }
  Gadgets::UpdateMsg U{};
  U.obj = F;
  U.F = nullptr;
  U.x = 0;
  U.y = 0;
  U.res = -1;
  Objects::Stamp(U);
  S->handle(S, U);
  Asteroids::SpaceObj prev = nullptr;
  for (Asteroids::SpaceObj o = F->first; o != nullptr; o = o->next) {
    o->alive = true;
    Asteroids::Step2(F, o, prev);
  }
  Asteroids::UpdateStatus(F);
  Keep40(F);
}

// The yardstick: the whole screen filled with one colour.
__attribute__((noinline)) void FillScreen() {
  Display::ReplConst(8, 0, 0, Display::Width, Display::Height, Display::replace);
}

void StepOf40AgainstScreenFill(benchmark::State& state) {
  Asteroids::Starfield S = View(INTEGER(state.range(0)), INTEGER(state.range(1)));
  Bench::Report(
      state,
      Bench::Alternate(
          state, [&] { Step(S); },
          [&] { FillScreen(); }),
      "step_us", "fill_us", 1e6);
}

}  // namespace

BENCHMARK(StepOf40AgainstScreenFill)->Args({292, 292})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  Asteroids::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
