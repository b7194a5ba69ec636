// Scrolling: one 10-pixel knob step of a scroll view over a 3000 by 3000
// panel of gadgets, as a ratio to redrawing the view's whole content area in
// the same run (aim: at most a fifth). The step moves what stays visible by a
// block copy and draws only the uncovered strip through the model; the
// copy alone costs about as much as filling the content area once, so the
// ratio depends on how much the gadgets cost to draw: boxes that only fill
// their rectangle, or buttons with captions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench/BenchSupport.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "texts/Attributes.hpp"
#include "stdgadgets/ScrollViews.hpp"
#include "texts/Tavlin.hpp"

namespace {

constexpr INTEGER kSide = 3000, kCell = 50, kW = 40, kH = 30;
constexpr INTEGER kViewW = 600, kViewH = 600;

void BoxHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = static_cast<Gadgets::Frame>(obj);
  if (auto* D = AS<Display::DisplayMsg*>(&M);
      D != nullptr && D->res < 0 && D->device == Display::screen && (D->F == nullptr || D->F == F)) {
    INTEGER x = INTEGER(D->x + F->X), y = INTEGER(D->y + F->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, D->dlink, R);
    if (D->id == Display::area && D->F == F)
      Display3::AdjustMask(R, INTEGER(x + D->u), INTEGER(y + F->H - 1 + D->v), D->w, D->h);
    Display3::FilledRect3D(R, Display3::topC, Display3::bottomC, LONGINT(16 + (F->ref & 0x7F)), x, y, F->W,
                           F->H, 1, Display::replace);
    return;
  }
  Gadgets::framehandle(obj, M);
}

// A 3000 by 3000 panel with a gadget in every 50 by 50 cell, inserted at once.
template <typename Make>
Panels::Panel Field(Make make) {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  P->W = kSide;
  P->H = kSide;
  int i = 0;
  Objects::Object list = nullptr, last = nullptr;
  INTEGER top = 0, left = kSide;
  for (INTEGER v = -kCell; v >= -kSide + 1; v = INTEGER(v - kCell))
    for (INTEGER u = 5; u + kW < kSide; u = INTEGER(u + kCell)) {
      Gadgets::Frame f = make(i++);
      f->W = kW;
      f->H = kH;
      f->X = u;
      f->Y = INTEGER(v + 10);
      f->slink = nullptr;
      if (last == nullptr) list = f;
      else last->slink = f;
      last = f;
      top = f->Y;
      left = std::min(left, u);
    }
  P->methods->InsertFrames(P, left, top, list);
  return P;
}

Gadgets::Frame Box(int i) {
  auto* f = new Gadgets::FrameDesc();
  f->handle = &BoxHandler;
  f->ref = INTEGER(i);
  return f;
}

// Buttons with captions: gadgets that draw text, as panels of a user
// interface hold them.
Gadgets::Frame Button(int i) {
  BasicGadgets::NewButton();
  auto* f = static_cast<Gadgets::Frame>(Objects::NewObj);
  char caption[16];
  std::snprintf(caption, sizeof caption, "B%d", i);
  Attributes::SetString(f, "Caption", caption);
  return f;
}

// The display of the benchmark is the view alone, at the screen's origin:
// what is broadcast goes to it, so that the panel and its gadgets find the
// masks they draw through.
ScrollViews::View shown = nullptr;
void ToView(Display::FrameMsg& M) {
  if (shown == nullptr) return;
  if (M.stamp == 0) Objects::Stamp(M);
  M.x = M.y = 0;
  M.dlink = nullptr;
  shown->handle(shown, M);
}

// One 10-pixel step of the vertical knob, alternately down and up, against
// an area redraw of the whole content area.
void Steps(benchmark::State& state, Panels::Panel P) {
  ScrollViews::NewView();
  auto* V = static_cast<ScrollViews::View>(Objects::NewObj);
  shown = V;
  Display::Broadcast = &ToView;
  V->X = 100;
  V->Y = 100;
  V->W = kViewW;
  V->H = kViewH;
  V->obj = P;
  V->vx = 1 + ScrollViews::barW;
  V->vy = INTEGER(600 - 1);  // 600 rows of the panel hidden above the content area
  ScrollViews::UpdateBars(V);
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = V;
  D.res = -1;
  V->handle(V, D);
  INTEGER bx = 101, by = 101, bw = ScrollViews::barW, bh = INTEGER(kViewH - 2);
  LONGINT step = 10;
  auto redraw = [&] {
    Display::DisplayMsg A{};
    A.device = Display::screen;
    A.id = Display::area;
    A.F = V;
    A.res = -1;
    A.u = INTEGER(1 + ScrollViews::barW);
    A.v = INTEGER(-(kViewH - 2 - ScrollViews::barW));
    A.w = INTEGER(kViewW - 2 - ScrollViews::barW);
    A.h = INTEGER(kViewH - 2 - ScrollViews::barW);
    V->handle(V, A);
  };
  Bench::Times times = Bench::Alternate(
      state,
      [&] {
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(V, V->X, V->Y, nullptr, R);
        V->vBar.value += step;
        ScrollViews::MoveContent(V->vBar, R, bx, by, bw, bh, V, nullptr);
        step = -step;
      },
      redraw);
  Bench::Report(state, times, "step_us", "redraw_us", 1e6);
  // The step's block copy alone, after the same redraw: the part of the
  // step that does not depend on the gadgets, as a share of the redraw.
  constexpr int kCopies = 400;
  INTEGER cx = INTEGER(101 + ScrollViews::barW), cy = cx, cw = INTEGER(kViewW - 2 - ScrollViews::barW),
          keep = INTEGER(kViewH - 2 - ScrollViews::barW - 10);
  double copy = 0;
  for (int i = 0; i < kCopies; ++i) {
    redraw();
    auto t0 = Bench::Clock::now();
    if (i % 2 == 0) Display::CopyBlock(cx, cy, cw, keep, cx, INTEGER(cy + 10), Display::replace);
    else Display::CopyBlock(cx, INTEGER(cy + 10), cw, keep, cx, cy, Display::replace);
    copy += Bench::Seconds(t0, Bench::Clock::now());
  }
  double n = double(state.iterations());
  state.counters["copy_us"] = copy * 1e6 / kCopies;
  state.counters["copy_ratio"] = times.base > 0 ? copy / kCopies / (times.base / n) : 0;
  shown = nullptr;
}

void KnobStep(benchmark::State& state) { Steps(state, Field(&Box)); }
void KnobStepOverButtons(benchmark::State& state) { Steps(state, Field(&Button)); }

}  // namespace

BENCHMARK(KnobStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(KnobStepOverButtons)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  Panels::Body();
  ScrollViews::Body();
  BasicGadgets::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
