// Panels:
// - moving one child among 200 overlapping opaque ones, as a ratio to
//   redrawing the whole panel in the same run (aim: within a quarter). The
//   move redraws the child, what it uncovered and what lies in front of it;
//   the whole redraw paints the background and every child once;
// - inserting 4,000 buttons one at a time in rows, as a library view does:
//   the time per child against that of inserting 400 in the same run (aim:
//   within 2x), so that what grows with the number of children shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench/BenchSupport.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "texts/Tavlin.hpp"

namespace {

constexpr int kChildren = 200;
constexpr INTEGER kW = 60, kH = 40;

void BoxHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = static_cast<Gadgets::Frame>(obj);
  if (auto* D = AS<Display::DisplayMsg*>(&M);
      D != nullptr && D->res < 0 && D->device == Display::screen && (D->F == nullptr || D->F == F)) {
    INTEGER x = INTEGER(D->x + F->X), y = INTEGER(D->y + F->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, D->dlink, R);
    if (D->id == Display::area && D->F == F)
      Display3::AdjustMask(R, INTEGER(x + D->u), INTEGER(y + F->H - 1 + D->v), D->w, D->h);
    Display3::ReplConst(R, LONGINT(F->ref & 0xFF), x, y, F->W, F->H, Display::replace);
    return;
  }
  Gadgets::framehandle(obj, M);
}

// A panel over the whole screen with children scattered over it, overlapping.
Panels::Panel Crowd() {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  P->W = Display::Width;
  P->H = Display::Height;
  uint32_t r = 4321;
  for (int i = 0; i < kChildren; ++i) {
    r = r * 1103515245u + 12345u;
    auto* f = new Gadgets::FrameDesc();
    f->handle = &BoxHandler;
    f->W = kW;
    f->H = kH;
    f->ref = INTEGER(16 + i % 200);
    f->slink = nullptr;
    INTEGER u = INTEGER((r >> 8) % uint32_t(P->W - kW - 8) + 4);
    INTEGER v = INTEGER(-int((r >> 20) % uint32_t(P->H - kH - 8)) - kH - 4);
    P->methods->InsertFrames(P, u, v, f);
  }
  return P;
}

void Redraw(Panels::Panel P) {
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = P;
  D.res = -1;
  P->handle(P, D);
}

void MoveChildAmongOverlapping(benchmark::State& state) {
  Panels::Panel P = Crowd();
  Redraw(P);
  Display::Frame c = P->dsc;
  for (int i = 0; i < kChildren / 2; ++i) c = c->next;
  INTEGER step = 3;
  Bench::Report(
      state,
      Bench::Alternate(
          state,
          [&] {
            Display::ModifyMsg M{};
            Objects::Stamp(M);
            M.F = c;
            M.id = Display::move;
            M.mode = Display::display;
            M.dX = step;
            M.dY = INTEGER(-step);
            M.X = INTEGER(c->X + step);
            M.Y = INTEGER(c->Y - step);
            M.W = c->W;
            M.H = c->H;
            M.res = -1;
            P->handle(P, M);
            step = INTEGER(-step);
          },
          [&] { Redraw(P); }),
      "move_us", "redraw_us", 1e6);
}

// Seconds to insert n buttons one at a time into a new panel, in rows.
double InsertRows(int n) {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  P->W = 400;
  P->H = INTEGER(std::min(20 * n + 10, 32000));
  auto t0 = Bench::Clock::now();
  for (int i = 0; i < n; ++i) {
    BasicGadgets::NewButton();
    auto* b = static_cast<Gadgets::Frame>(Objects::NewObj);
    b->W = 80;
    b->H = 18;
    P->methods->InsertFrames(P, INTEGER(10 + (i % 4) * 90), INTEGER(-20 - 20 * (i / 4) % 30000), b);
  }
  return Bench::Seconds(t0, Bench::Clock::now());
}

void InsertManyChildren(benchmark::State& state) { Bench::PerUnit(state, 400, 4000, "child", InsertRows); }

}  // namespace

BENCHMARK(MoveChildAmongOverlapping)->Unit(benchmark::kMicrosecond);
BENCHMARK(InsertManyChildren)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  Panels::Body();
  BasicGadgets::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
