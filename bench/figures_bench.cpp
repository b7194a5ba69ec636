// A closed spline of 250 points converted to its polyline and drawn, as a
// ratio to drawing that polyline with Display3.Poly in the same run (aim:
// within 3x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/BasicFigures.hpp"

namespace {

// 250 points on a wavy ring in the middle of the screen.
BasicFigures::Figure Ring() {
  auto* F = new BasicFigures::FigureDesc();
  BasicFigures::InitSpline(F);
  F->points = nullptr;
  for (int i = 0; i < 250; ++i) {
    double a = 2 * M_PI * i / 250, r = 250 + 30 * std::sin(7 * a);
    BasicFigures::AddPoint(F, static_cast<INTEGER>(r * std::cos(a)), static_cast<INTEGER>(r * std::sin(a)));
  }
  F->flags = INCL(F->flags, BasicFigures::closed);
  return F;
}

void ClosedSpline(benchmark::State& state) {
  BasicFigures::Figure F = Ring();
  const INTEGER x = static_cast<INTEGER>(Display::Width / 2), y = static_cast<INTEGER>(Display::Height / 2);
  INTEGER n = 0;
  BasicFigures::SplineToPoly(F->points, true, BasicFigures::u, BasicFigures::v, n);
  std::vector<INTEGER> X(BasicFigures::u, BasicFigures::u + n), Y(BasicFigures::v, BasicFigures::v + n);
  for (INTEGER i = 0; i < n; ++i) {
    X[i] = static_cast<INTEGER>(X[i] + x);
    Y[i] = static_cast<INTEGER>(Y[i] + y);
  }
  Bench::Report(state,
                Bench::Alternate(
                    state, [&] { F->methods->Draw(F, nullptr, x, y, nullptr, Display::replace); },
                    [&] { Display3::Poly(nullptr, 15, Display::solid, X.data(), Y.data(), n, 1, 0, Display::replace); }),
                "spline_us", "poly_us", 1e6);
  state.counters["points"] = n;
}

}  // namespace

BENCHMARK(ClosedSpline)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  Display::Body();
  BasicFigures::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
