// Painting tools on large pictures, each reported as a ratio to a baseline
// measured in the same run ("ratio": how many times slower): flood filling
// the corridor of a 1024 by 768 spiral against a plain breadth-first fill of
// a byte array, flood filling a whole 1024 by 768 picture of one colour
// against a memset of its pixels (aim: within 3x), and turning a 512 by 512 picture by 30 degrees against three
// plain shear passes over byte arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "pictures/PictavoTools.hpp"

namespace {

constexpr int W = 1024, H = 768;

// A wall of colour 1 winding inwards with a corridor one pixel wide.
std::vector<uint8_t> Spiral() {
  std::vector<uint8_t> p(size_t(W) * H, 0);
  int x = 0, y = 0, l = 0, b = 0, r = W - 1, t = H - 1;
  auto line = [&](int tx, int ty) {
    for (;;) {
      p[size_t(y) * W + x] = 1;
      if (x == tx && y == ty) return;
      x += (tx > x) - (tx < x);
      y += (ty > y) - (ty < y);
    }
  };
  for (;;) {
    line(r, y);
    line(r, t);
    line(l, t);
    b += 2;
    if (b >= t) break;
    line(l, b);
    l += 2;
    r -= 2;
    t -= 2;
    if (l >= r || b >= t) break;
  }
  return p;
}

// Breadth-first fill of the 4-connected area around (x, y).
void PlainFill(std::vector<uint8_t>& p, std::vector<int>& queue, int x, int y, uint8_t col) {
  const uint8_t f = p[size_t(y) * W + x];
  size_t head = 0, tail = 0;
  queue[tail++] = y * W + x;
  p[size_t(y) * W + x] = col;
  while (head < tail) {
    const int i = queue[head++], cx = i % W, cy = i / W;
    auto visit = [&](int j) {
      if (p[size_t(j)] == f) {
        p[size_t(j)] = col;
        queue[tail++] = j;
      }
    };
    if (cx > 0) visit(i - 1);
    if (cx < W - 1) visit(i + 1);
    if (cy > 0) visit(i - W);
    if (cy < H - 1) visit(i + W);
  }
}

void FillSpiralAgainstBreadthFirst(benchmark::State& state) {
  const std::vector<uint8_t> spiral = Spiral();
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, W, H, 8);
  std::vector<uint8_t> plain(spiral.size());
  std::vector<int> queue(spiral.size());
  Bench::Times t = Bench::Alternate(
      state,
      [&] {
        std::memcpy(P->pixels, spiral.data(), spiral.size());
        PictavoTools::Fillarea(P, 1, 1, 7);
        benchmark::DoNotOptimize(P->pixels[W + 1]);
      },
      [&] {
        std::memcpy(plain.data(), spiral.data(), spiral.size());
        PlainFill(plain, queue, 1, 1, 7);
        benchmark::DoNotOptimize(plain[W + 1]);
      });
  Bench::Report(state, t, "fill_ms", "plain_ms", 1e3);
}

void FillWholeAgainstMemset(benchmark::State& state) {
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, W, H, 8);
  std::memset(P->pixels, 0, size_t(W) * H);
  std::vector<uint8_t> plain(size_t(W) * H);
  // Each fill turns the whole picture to the other colour.
  INTEGER col = 7;
  Bench::Times t = Bench::Alternate(
      state,
      [&] {
        PictavoTools::Fillarea(P, W / 2, H / 2, col);
        col = INTEGER(7 - col);
        benchmark::DoNotOptimize(P->pixels[0]);
      },
      [&] {
        std::memset(plain.data(), col, plain.size());
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
      });
  Bench::Report(state, t, "fill_ms", "memset_ms", 1e3);
}

// Three shears of whole rows and columns over byte arrays, offsets from the
// same tangent and sine, each array as large as its shear needs.
int PlainRotate(const std::vector<uint8_t>& src, int w, int h, double deg, std::vector<uint8_t>& a,
                std::vector<uint8_t>& b, std::vector<uint8_t>& c) {
  const float s = float(std::sin(deg * M_PI / 180)), t = float(std::tan(deg * M_PI / 360));
  const int w1 = w + int(t * float(h)) + 1;
  a.assign(size_t(w1) * h, 0);
  for (int y = 0; y < h; ++y) {
    const int off = int(t * (float(h - y) - 0.5f));
    std::memcpy(&a[size_t(y) * w1 + off], &src[size_t(y) * w], size_t(w));
  }
  const int h2 = h + int(s * float(w1)) + 1;
  b.assign(size_t(w1) * h2, 0);
  for (int x = 0; x < w1; ++x) {
    const int off = int(s * (float(x) + 0.5f));
    for (int y = 0; y < h; ++y) b[size_t(y + off) * w1 + x] = a[size_t(y) * w1 + x];
  }
  const int w3 = w1 + int(t * float(h2)) + 1;
  c.assign(size_t(w3) * h2, 0);
  for (int y = 0; y < h2; ++y) {
    const int off = int(t * (float(h2 - y) - 0.5f));
    std::memcpy(&c[size_t(y) * w3 + off], &b[size_t(y) * w1], size_t(w1));
  }
  return w3;
}

void RotateAgainstPlainShears(benchmark::State& state) {
  constexpr int N = 512;
  auto* P = new Pictures::PictureDesc();
  Pictures::Create(P, N, N, 8);
  std::vector<uint8_t> src(size_t(N) * N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) src[size_t(y) * N + x] = uint8_t(1 + (x / 8 + y / 8) % 200);
  std::memcpy(P->pixels, src.data(), src.size());
  std::vector<uint8_t> a, b, c;
  Bench::Times t = Bench::Alternate(
      state, [&] { benchmark::DoNotOptimize(PictavoTools::Rotation(P, 30)); },
      [&] { benchmark::DoNotOptimize(PlainRotate(src, N, N, 30, a, b, c)); });
  Bench::Report(state, t, "rotate_ms", "plain_ms", 1e3);
}

BENCHMARK(FillSpiralAgainstBreadthFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(FillWholeAgainstMemset)->Unit(benchmark::kMillisecond);
BENCHMARK(RotateAgainstPlainShears)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  Startup::RegisterModules();
  Pictures::Body();
  PictavoTools::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
