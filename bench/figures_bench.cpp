// A closed spline of 250 points converted to its polyline and drawn, as a
// ratio to a plain polyline of the same points in the same run: each side
// stepped from point to point and its pixels stored straight into the frame
// buffer, with one screen update (aim: within 3x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "kernel/Displays.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/BasicFigures.hpp"

namespace {

// The polyline through the n points (screen coordinates, origin at the
// bottom left) in the pixel value ink, side by side with the usual integer
// line steps, straight into the frame buffer.
void PlainPolyline(const INTEGER* X, const INTEGER* Y, INTEGER n, uint32_t ink) {
  Displays::Display d = Display::disp;
  auto plot = [d, ink](int x, int y) {
    if (x >= 0 && x < d->width && y >= 0 && y < d->height)
      Displays::StorePixel(d->fb + int64_t(d->height - 1 - y) * d->bpl + int64_t(x) * d->format, ink, d->format);
  };
  for (INTEGER i = 1; i < n; ++i) {
    int x = X[i - 1], y = Y[i - 1];
    const int x1 = X[i], y1 = Y[i];
    const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y), sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    for (int e = dx + dy;;) {
      plot(x, y);
      if (x == x1 && y == y1) break;
      const int e2 = 2 * e;
      if (e2 >= dy) e += dy, x += sx;
      if (e2 <= dx) e += dx, y += sy;
    }
  }
  QyxPal::update(0, 0, d->width, d->height);
}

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
  state.SetLabel("floor: plain polyline of the same points into the frame buffer");
  BasicFigures::Figure F = Ring();
  const INTEGER x = static_cast<INTEGER>(Display::Width / 2), y = static_cast<INTEGER>(Display::Height / 2);
  INTEGER n = 0;
  BasicFigures::SplineToPoly(F->points, true, BasicFigures::u, BasicFigures::v, n);
  std::vector<INTEGER> X(BasicFigures::u, BasicFigures::u + n), Y(BasicFigures::v, BasicFigures::v + n);
  for (INTEGER i = 0; i < n; ++i) {
    X[i] = static_cast<INTEGER>(X[i] + x);
    Y[i] = static_cast<INTEGER>(Y[i] + y);
  }
  const uint32_t ink = Display::disp->PixelValue(Display::palette[15] & 0xFFFFFF);
  Bench::Report(state,
                Bench::Alternate(
                    state, [&] { F->methods->Draw(F, nullptr, x, y, nullptr, Display::replace); },
                    [&] {
                      PlainPolyline(X.data(), Y.data(), n, ink);
                      benchmark::ClobberMemory();
                    }),
                "spline_us", "polyline_us", 1e6);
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
