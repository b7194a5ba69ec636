// The list view over flat models of 100,000 items measured against the same
// view over 1,000 items in the same run: "ratio" is how many times longer
// the big list takes. Each operation runs with the first line at the top and
// near the end of the list: a redraw of the whole frame, a scroll by one line
// (there and back, each a block copy and a strip), and a scroll by a page
// (there and back). Only the visible part should cost: aim within 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/BenchSupport.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "stdgadgets/ListGadgets.hpp"
#include "stdgadgets/ListModels.hpp"
#include "texts/Links.hpp"
#include "texts/Tavlin.hpp"

namespace {

constexpr INTEGER kX = 100, kY = 100, kW = 200, kH = 400;
constexpr LONGINT kNearEnd = 100;  // lines before the end for "near the end"

ListGadgets::Frame small, big;

ListGadgets::Frame MakeView(int items) {
  ListModels::NewList();
  Objects::Object model = Objects::NewObj;
  ListRiders::ConnectMsg C{};
  Objects::Stamp(C);
  model->handle(model, C);
  ListRiders::Rider R = C.rider;
  for (int i = 0; i < items; ++i) {
    auto* d = new ListRiders::StringDesc();
    std::snprintf(d->s, sizeof d->s, "item %06d", i);
    R->ops->Write(R, d);
  }
  ListGadgets::NewFrame();
  auto* F = AS<ListGadgets::Frame>(Objects::NewObj);
  F->X = kX;
  F->Y = kY;
  F->W = kW;
  F->H = kH;
  Links::SetLink(F, "Model", model);
  return F;
}

// Puts the first line at the top (near: near the end of the list).
void Place(ListGadgets::Frame F, bool near) {
  LONGINT dy = 0;
  ListGadgets::ScrollSilent(F, -F->lines->prev->lineNo, false, dy);
  if (near) ListGadgets::ScrollSilent(F, F->lines->prev->lineNo - kNearEnd, false, dy);
}

void Redraw(ListGadgets::Frame F) {
  Display::DisplayMsg M{};
  M.device = Display::screen;
  M.id = Display::full;
  M.F = F;
  M.res = -1;
  F->handle(F, M);
}

void ScrollBy(ListGadgets::Frame F, LONGINT n) {
  Display3::Mask M = nullptr;
  Gadgets::MakeMask(F, kX, kY, nullptr, M);
  LONGINT dy = 0;
  ListGadgets::Scroll(F, M, kX, kY, n, nullptr, dy);
  ListGadgets::Scroll(F, M, kX, kY, -n, nullptr, dy);
}

LONGINT PageLines(ListGadgets::Frame F) { return (kH - F->topMargin - F->bottomMargin) / F->lines->next->h; }

template <typename Op>
void Compare(benchmark::State& state, Op op) {
  bool near = state.range(0) != 0;
  Place(small, near);
  Place(big, near);
  Bench::Report(state, Bench::Alternate(state, [&] { op(big); }, [&] { op(small); }), "big_us", "small_us",
                1e6);
}

void RedrawList(benchmark::State& state) { Compare(state, Redraw); }
void ScrollOneLine(benchmark::State& state) {
  Compare(state, [](ListGadgets::Frame F) { ScrollBy(F, 1); });
}
void ScrollOnePage(benchmark::State& state) {
  Compare(state, [](ListGadgets::Frame F) { ScrollBy(F, PageLines(F)); });
}

}  // namespace

BENCHMARK(RedrawList)->ArgName("near_end")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollOneLine)->ArgName("near_end")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollOnePage)->ArgName("near_end")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  ListModels::Body();
  ListGadgets::Body();
  small = MakeView(1000);
  big = MakeView(100000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
