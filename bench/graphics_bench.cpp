// The graphics editor, each as a ratio to a baseline of the same run:
//   Redraw      a frame as large as the screen showing 10,000 lines, half of
//               them horizontal and half vertical, restored, to a plain loop
//               that lays the frame's ground and stores the same pixels of
//               the lines row by row (aim: within 1.25x); a memset of the
//               screen's frame buffer is measured beside it;
//   Culling     a graph of 100,000 lines with 1,000 in the frame, restored, to
//               filling the frame's ground and those 1,000 lines by plain
//               stores into the frame buffer (aim: within 2x);
//   StoreLoad   storing and loading the 100,000 lines as a graph file, to
//               one write and one read of the same bytes through the file
//               layer (aim: within 3x);
//   Circles     200 circles drawn dot by dot, to setting the same pixels in
//               the frame buffer with one screen update (aim: within 3x).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "editors/Curves.hpp"
#include "editors/GraphicFrames.hpp"
#include "editors/Graphics.hpp"
#include "kernel/Display.hpp"
#include "kernel/Displays.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"

namespace {

constexpr int kAll = 100000, kShown = 1000;

INTEGER I(int v) { return static_cast<INTEGER>(v); }

// Lines in rows of 50 inside a frame of 640 x 700, and the rest far to the
// right of it.
Graphics::Graph Lines(int n, int shown) {
  auto* G = new Graphics::GraphDesc();
  for (int i = 0; i < n; ++i) {
    auto* l = new Graphics::LineDesc();
    l->methods = Graphics::LineMethod;
    const bool in = i < shown;
    l->x = I(in ? 10 + (i % 50) * 12 : 2000 + (i % 1000) * 20);
    l->y = I(in ? -20 - (i / 50) * 30 : -20 - (i / 1000) * 7);
    l->w = 10, l->h = 1, l->col = 15;
    l->next = G->first;
    G->first = l;
  }
  return G;
}

GraphicFrames::Frame Frame(Graphics::Graph G) {
  auto* F = new GraphicFrames::FrameDesc();
  GraphicFrames::Open(F, G, -1, 0, 14, false);
  F->X = 0, F->Y = 60, F->W = 640, F->H = 700;
  return F;
}

// n lines of lengths 8 to 67 in rows over the whole screen, every other one
// vertical.
Graphics::Graph Crossed(int n) {
  auto* G = new Graphics::GraphDesc();
  for (int i = 0; i < n; ++i) {
    auto* l = new Graphics::LineDesc();
    l->methods = Graphics::LineMethod;
    const int len = 8 + i * 7 % 60;
    l->x = I(4 + i * 37 % 940);
    l->y = I(-760 + i * 53 % 690);
    if (i % 2 == 0) l->w = I(len), l->h = 1;
    else l->w = 1, l->h = I(len);
    l->col = I(1 + i % 15);
    l->next = G->first;
    G->first = l;
  }
  return G;
}

// The frame-buffer rectangles of the lines of G that lie in F, each filled
// with its colour's pixel value by plain stores.
struct Rects {
  struct Rect {
    LONGINT x, y, w, h;
    uint32_t v;
  };
  std::vector<Rect> r;
  void Fill(Displays::Display d) const {
    for (const Rect& q : r)
      for (LONGINT row = q.y; row < q.y + q.h; ++row) {
        auto* p = reinterpret_cast<uint32_t*>(d->fb + int64_t(row) * d->bpl) + q.x;
        std::fill(p, p + q.w, q.v);
      }
    benchmark::ClobberMemory();
  }
};

// The rectangles that restoring F fills, in the order it fills them: its
// ground, then its lines that lie in it, cut to it.
Rects FramePixels(GraphicFrames::Frame F, Displays::Display d) {
  Rects rects;
  auto pixel = [d](INTEGER col) { return d->PixelValue(Display::palette[col] & 0xFFFFFF); };
  rects.r.push_back({F->X, d->height - F->Y - F->H, F->W, F->H, pixel(F->col)});
  const LONGINT X = F->x, Y = F->y;
  Graphics::EachInArea(F->graph, F->X - X, F->Y - Y, F->X + F->W - X, F->Y + F->H - Y, [&](Graphics::Object o) {
    LONGINT x = X + o->x, y = Y + o->y, x1 = x + o->w, y1 = y + o->h;
    x = std::max<LONGINT>(x, F->X), y = std::max<LONGINT>(y, F->Y);
    x1 = std::min<LONGINT>(x1, F->X + F->W), y1 = std::min<LONGINT>(y1, F->Y + F->H);
    if (x < x1 && y < y1) rects.r.push_back({x, d->height - y1, x1 - x, y1 - y, pixel(o->col)});
  });
  return rects;
}

// The same rectangles as pieces of rows, row by row of the frame buffer in
// the order they are filled within each row.
struct RowSpans {
  struct Span {
    LONGINT x, w;
    uint32_t v;
  };
  std::vector<size_t> start;  // row r's spans are [start[r], start[r + 1])
  std::vector<Span> spans;
  explicit RowSpans(const Rects& rects, LONGINT height) {
    std::vector<std::vector<Span>> rows(static_cast<size_t>(height));
    for (const Rects::Rect& q : rects.r)
      for (LONGINT row = q.y; row < q.y + q.h; ++row) rows[size_t(row)].push_back({q.x, q.w, q.v});
    for (const auto& r : rows) {
      start.push_back(spans.size());
      spans.insert(spans.end(), r.begin(), r.end());
    }
    start.push_back(spans.size());
  }
  // Each row in turn: its spans stored by plain stores, in loops the
  // compiler may vectorise.
  __attribute__((optimize("O3"))) void Fill(Displays::Display d) const {
    for (size_t row = 0; row + 1 < start.size(); ++row) {
      auto* p = reinterpret_cast<uint32_t*>(d->fb + int64_t(row) * d->bpl);
      for (size_t k = start[row]; k < start[row + 1]; ++k) {
        const Span& s = spans[k];
        std::fill(p + s.x, p + s.x + s.w, s.v);
      }
    }
    benchmark::ClobberMemory();
  }
};

void Redraw(benchmark::State& state) {
  state.SetLabel("floor: plain loop of the ground and the same pixels row by row");
  GraphicFrames::Frame F = Frame(Crossed(10000));
  F->X = 0, F->Y = 0, F->W = I(Display::Width), F->H = I(Display::Height);
  Displays::Display d = Displays::main;
  GraphicFrames::Restore(F);
  const RowSpans plain(FramePixels(F, d), d->height);
  double redraw = 0, loop = 0, memset = 0;
  for (auto _ : state) {
    auto t0 = Bench::Clock::now();
    GraphicFrames::Restore(F);
    auto t1 = Bench::Clock::now();
    plain.Fill(d);
    auto t2 = Bench::Clock::now();
    std::memset(d->fb, 8, size_t(d->bpl) * size_t(d->height));
    benchmark::ClobberMemory();
    auto t3 = Bench::Clock::now();
    redraw += Bench::Seconds(t0, t1), loop += Bench::Seconds(t1, t2), memset += Bench::Seconds(t2, t3);
  }
  const double n = double(state.iterations());
  state.counters["ratio"] = loop > 0 ? redraw / loop : 0;
  state.counters["memset_ratio"] = memset > 0 ? redraw / memset : 0;
  state.counters["redraw_ms"] = redraw * 1e3 / n;
  state.counters["loop_ms"] = loop * 1e3 / n;
  state.counters["memset_ms"] = memset * 1e3 / n;
}

void Culling(benchmark::State& state) {
  GraphicFrames::Frame all = Frame(Lines(kAll, kShown));
  GraphicFrames::Restore(all);
  Displays::Display d = Displays::main;
  Rects rects;
  auto pixel = [d](INTEGER col) { return d->PixelValue(Display::palette[col] & 0xFFFFFF); };
  rects.r.push_back({all->X, d->height - all->Y - all->H, all->W, all->H, pixel(all->col)});  // the ground
  for (Graphics::Object o = all->graph->first; o != nullptr; o = o->next) {
    const LONGINT x = all->x + o->x, y = all->y + o->y;
    if (x + o->w <= all->X || x >= all->X1 || y + o->h <= all->Y || y >= all->Y1) continue;
    rects.r.push_back({x, d->height - y - o->h, o->w, o->h, pixel(o->col)});
  }
  Bench::Report(state, Bench::Alternate(state, [&] { GraphicFrames::Restore(all); }, [&] { rects.Fill(d); }),
                "all_ms", "fills_ms", 1e3);
  state.counters["shown"] = double(rects.r.size() - 1);
}

void StoreLoad(benchmark::State& state) {
  state.SetLabel("floor: one write and one read of the graph file's bytes");
  Graphics::Graph G = Lines(kAll, kShown);
  Graphics::WriteFile(G, "Bench.Graph");
  Files::File stored = Files::Old("Bench.Graph");
  if (stored == nullptr) std::abort();
  std::vector<BYTE> bytes(size_t(Files::Length(stored)));
  Files::Rider R{};
  Files::Set(R, stored, 0);
  Files::ReadBytes(R, bytes.data(), LONGINT(bytes.size()));
  Files::Close(stored);
  const LONGINT n = LONGINT(bytes.size());
  Bench::Report(state,
                Bench::Alternate(
                    state,
                    [&] {
                      Graphics::WriteFile(G, "Bench.Graph");
                      auto* H = new Graphics::GraphDesc();
                      Graphics::Open(H, "Bench.Graph");
                      benchmark::DoNotOptimize(H->first);
                    },
                    [&] {
                      Files::File f = Files::New("Bench.Bytes");
                      Files::Rider W{};
                      Files::Set(W, f, 0);
                      Files::WriteBytes(W, bytes.data(), n);
                      Files::Register(f);
                      Files::File g = Files::Old("Bench.Bytes");
                      Files::Set(W, g, 0);
                      Files::ReadBytes(W, bytes.data(), n);
                      benchmark::DoNotOptimize(bytes[0]);
                    }),
                "graph_ms", "bytes_ms", 1e3);
  state.counters["bytes"] = double(n);
}

struct Points {
  std::vector<std::pair<LONGINT, LONGINT>> p;
};

void Collect(void* data, LONGINT x, LONGINT y) { static_cast<Points*>(data)->p.push_back({x, y}); }

void Circles(benchmark::State& state) {
  auto* G = new Graphics::GraphDesc();
  for (int i = 0; i < 200; ++i) {
    Curves::New();
    auto* c = AS<Curves::CurveDesc>(Graphics::new_);
    c->kind = Curves::circle;
    c->x = I(20 + (i % 20) * 30), c->y = I(-60 - (i / 20) * 60), c->w = c->h = I(41 + i % 7 * 2);
    c->col = 15;
    c->next = G->first;
    G->first = c;
  }
  Graphics::new_ = nullptr;
  GraphicFrames::Frame F = Frame(G);
  GraphicFrames::Restore(F);
  GraphicFrames::DrawMsg M{};
  M.f = F, M.x = F->X - 1, M.y = F->Y + F->H, M.mode = GraphicFrames::asSelected;
  Points pts;
  for (Graphics::Object o = G->first; o != nullptr; o = o->next) {
    Curves::Dots(Curves::circle, M.x + o->x, M.y + o->y, o->w, o->h, &Collect, &pts);
  }
  Displays::Display d = Displays::main;
  const uint32_t ink = d->PixelValue(15);
  Bench::Report(state,
                Bench::Alternate(
                    state, [&] { Graphics::Draw(G, M); },
                    [&] {
                      for (auto [x, y] : pts.p) {
                        Displays::StorePixel(d->fb + (d->height - 1 - y) * d->bpl + x * d->format, ink, d->format);
                      }
                      QyxPal::update(0, 0, d->width, d->height);
                    }),
                "dots_us", "pixels_us", 1e6);
  state.counters["dots"] = static_cast<double>(pts.p.size());
}

}  // namespace

BENCHMARK(Redraw)->Unit(benchmark::kMillisecond);
BENCHMARK(Culling)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(Circles)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char dir[] = "/tmp/graphics-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  std::ofstream("Tavlin.Text") << "System = { InitCommands = { } }\n";
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  if (Runtime::LoadModule("Tavlin") == nullptr || Runtime::LoadModule("Curves") == nullptr) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* f : {"Bench.Graph", "Bench.Bytes", "Tavlin.Text"}) unlink(f);
  rmdir(dir);
  return 0;
}
